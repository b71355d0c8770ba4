/* Shapes and segmentation. */
#ifndef ORVIK_SHAPE_H
#define ORVIK_SHAPE_H

#include "types.h"
#include "shape/boundrect.h"
#include "shape/codebook.h"
#include "shape/contour.h"
#include "shape/drawcontour.h"
#include "shape/edgepixel.h"
#include "shape/fgintegral.h"
#include "shape/fgmask.h"
#include "shape/floodfill.h"
#include "shape/houghcircle.h"
#include "shape/houghline.h"
#include "shape/linesegment.h"
#include "shape/polygon.h"
#include "shape/regiongrow.h"

#endif
