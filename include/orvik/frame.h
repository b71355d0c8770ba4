/* Runtime frame: control calls, aligned memory, copy and cache routines,
 * software floating point and scalar math routines. */
#ifndef ORVIK_FRAME_H
#define ORVIK_FRAME_H

#include "types.h"
#include "frame/control.h"
#include "frame/copy.h"
#include "frame/numeric.h"

#endif
