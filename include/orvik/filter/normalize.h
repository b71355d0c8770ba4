#ifndef ORVIK_FILTER_NORMALIZE_H
#define ORVIK_FILTER_NORMALIZE_H
#include "../types.h"
#endif
