/* Colour conversion. */
#ifndef ORVIK_COLOR_H
#define ORVIK_COLOR_H

#include "types.h"
#include "color/convert.h"
#include "color/banded.h"

#endif
