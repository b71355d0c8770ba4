/* Filtering and edges. */
#ifndef ORVIK_FILTER_H
#define ORVIK_FILTER_H

#include "types.h"
#include "filter/gaussian.h"
#include "filter/median.h"
#include "filter/box.h"
#include "filter/adaptive.h"
#include "filter/gradient.h"
#include "filter/bilateral.h"
#include "filter/normalize.h"
#include "filter/threshold.h"
#include "filter/morph.h"
#include "filter/separable.h"
#include "filter/corr.h"
#include "filter/sobel.h"
#include "filter/canny.h"

#endif
