/* Filtering and edges. */
#ifndef ORVIK_FILTER_H
#define ORVIK_FILTER_H

#include "types.h"
#include "filter/gaussian.h"
#include "filter/median.h"
#include "filter/box.h"
#include "filter/adaptive.h"
#include "filter/separable.h"
#include "filter/corr.h"
#include "filter/sobel.h"
#include "filter/canny.h"

#endif
