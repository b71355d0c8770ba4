/* Resampling and warping. */
#ifndef ORVIK_RESAMPLE_H
#define ORVIK_RESAMPLE_H

#include "types.h"
#include "resample/warp.h"
#include "resample/affine.h"
#include "resample/rotate.h"
#include "resample/by2and4.h"
#include "resample/pyramid.h"
#include "resample/upsample.h"
#include "resample/remap.h"
#include "resample/scale.h"
#include "resample/area.h"
#include "resample/polyup.h"

#endif
