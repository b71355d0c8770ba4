/* orvik: image processing and computer vision, C interface. */
#ifndef ORVIK_H
#define ORVIK_H

#include "orvik/types.h"
#include "orvik/frame.h"
#include "orvik/arith.h"
#include "orvik/filter.h"
#include "orvik/resample.h"
#include "orvik/color.h"
#include "orvik/geometry.h"
#include "orvik/features.h"
#include "orvik/shape.h"

#endif
