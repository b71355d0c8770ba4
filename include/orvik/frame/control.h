#ifndef ORVIK_FRAME_CONTROL_H
#define ORVIK_FRAME_CONTROL_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Copies the version text "1.7.1" into buffer (length >= 6), or zeroes the
 * first length bytes when the buffer is shorter. */
ORVIK_API void orvGetVersion(char *buffer, uint32_t length);
ORVIK_API orvStatus orvSetOperationMode(uint32_t mode);
ORVIK_API orvStatus orvSetOperationModeExt(uint32_t option);
ORVIK_API void orvCleanUp(void);

ORVIK_API void *orvMemAlloc(uint32_t size, uint32_t alignment);
ORVIK_API void orvMemFree(void *block);
ORVIK_API void orvShowleak(void);

/* Logs the argument-assertion report of a failed check. */
ORVIK_API void orv_err_printf(const char *functionName, int line);

ORVIK_EXTERN_C_END

#endif
