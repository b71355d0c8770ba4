#ifndef ORVIK_FRAME_COPY_H
#define ORVIK_FRAME_COPY_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

ORVIK_EXTERN_C_END

#endif
