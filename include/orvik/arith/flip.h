#ifndef ORVIK_ARITH_FLIP_H
#define ORVIK_ARITH_FLIP_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

ORVIK_EXTERN_C_END

#endif
