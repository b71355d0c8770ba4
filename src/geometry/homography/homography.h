// The homography family's internal pieces, shared by its files and tests.
#pragma once

#include <cstdint>

#include "orvik/geometry/homography.h"

namespace orv {

// The double-precision normal-equation fit, the fallback of the
// single-precision one (checks reported under its own name).
void orvGeomHomographyFitDPf32(const orvCorrespondences* corrs, float* homography);

// The kernels' loops, dispatched per CPU target.
void homographyPopulate(const float* from, const float* to, uint32_t fromStride, uint32_t toStride,
                        const uint16_t* indices, uint32_t numIndices, float* N, float* g);
int homographyEvaluate(const float* from, const float* to, uint32_t fromStride, uint32_t toStride, const float* h,
                       const uint16_t* indices, uint32_t numIndices, float maxsqerr, uint16_t* inliers,
                       uint32_t* numinliers, float* errinliers);

// The Park-Miller minimal-standard generator of the robust fit, one per
// call: n > 0 seeds it (returning 0), n <= 0 advances it by
// s <- 16807 s mod (2^31 - 1) with Schrage's method and returns s.
class ParkMiller {
public:
    int32_t operator()(int32_t n);

private:
    int32_t s_ = 1;
};

// Trials needed for confidence p when a fraction eps of the correspondences
// are inliers and samples hold m of them, given the current bound N.
int32_t iterationBound(float p, float eps, int32_t m, int32_t N);

// The robust fit (both entries) and the fit with a choice of method.
int homographyRobustFit(const orvCorrespondences* corr, float* homography, float reprojThreshold, int mode);
int homographyFitMode(const orvCorrespondences* corrs, float* homography, int mode);

}  // namespace orv
