/* Features and tracking. */
#ifndef ORVIK_FEATURES_H
#define ORVIK_FEATURES_H

#include "types.h"
#include "features/fast.h"
#include "features/harris.h"
#include "features/goodfeatures.h"
#include "features/subpixel.h"

#include "features/bmflow.h"
#include "features/lkflow.h"

#endif
