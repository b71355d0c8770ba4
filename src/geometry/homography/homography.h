// The homography family's internal pieces, shared by its files and tests.
#pragma once

#include "orvik/geometry/homography.h"

namespace orv {

// The double-precision normal-equation fit, the fallback of the
// single-precision one (checks reported under its own name).
void orvGeomHomographyFitDPf32(const orvCorrespondences* corrs, float* homography);

}  // namespace orv
