/* Features and tracking. */
#ifndef ORVIK_FEATURES_H
#define ORVIK_FEATURES_H

#include "types.h"

#include "features/bmflow.h"
#include "features/lkflow.h"

#endif
