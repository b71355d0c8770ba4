#ifndef ORVIK_FILTER_CORR_H
#define ORVIK_FILTER_CORR_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

ORVIK_EXTERN_C_END

#endif
