/* Features and tracking. */
#ifndef ORVIK_FEATURES_H
#define ORVIK_FEATURES_H

#include "types.h"
#include "features/moments.h"
#include "features/motion.h"
#include "features/maxima.h"
#include "features/lbp.h"
#include "features/meanvar.h"
#include "features/descriptor.h"
#include "features/hog.h"
#include "features/fast.h"
#include "features/harris.h"
#include "features/goodfeatures.h"
#include "features/subpixel.h"
#include "features/mser.h"
#include "features/ncc.h"

#include "features/bmflow.h"
#include "features/lkflow.h"

#endif
