/* Resampling and warping. */
#ifndef ORVIK_RESAMPLE_H
#define ORVIK_RESAMPLE_H

#include "types.h"
#include "resample/warp.h"
#include "resample/affine.h"
#include "resample/rotate.h"

#endif
