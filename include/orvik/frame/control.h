#ifndef ORVIK_FRAME_CONTROL_H
#define ORVIK_FRAME_CONTROL_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Copies the version text "1.7.1" into buffer (length >= 6), or zeroes the
 * first length bytes when the buffer is shorter. */
ORVIK_API void orvGetVersion(char *buffer, uint32_t length);
/* Accepted for compatibility: every mode is accepted and changes nothing
 * (the library picks its paths per call); the call is traced (runtime log,
 * level 1) and returns 0. */
ORVIK_API orvStatus orvSetOperationMode(uint32_t mode);
/* option 0 calls orvSetOperationMode(0x80000400), option 1
 * orvSetOperationMode(0x80000020); both return 0. Any other option logs three
 * level-2 lines naming the options and returns 1. */
ORVIK_API orvStatus orvSetOperationModeExt(uint32_t option);
/* Traces the call and does nothing else: the library keeps no state between
 * calls (each call prepares and releases its own WMU reservation and
 * buffers), so there is nothing to release. */
ORVIK_API void orvCleanUp(void);

/* A block of size bytes from the platform heap, aligned to alignment bytes
 * (the stand-in raises an alignment that is not a power of two, or below a
 * pointer's size, to the next power of two). Null when the heap refuses,
 * logged at level 2 ("_memAlign => Allocation failed: ..."). */
ORVIK_API void *orvMemAlloc(uint32_t size, uint32_t alignment);
/* Returns a block of orvMemAlloc to the platform heap; a null block is
 * logged at level 2 ("ERROR: _memAlignFree => Attempting to free null ptr")
 * and nothing else happens. */
ORVIK_API void orvMemFree(void *block);
/* Does nothing: the library keeps no allocation record to report (the
 * stand-in counts live heap blocks for the tests instead). */
ORVIK_API void orvShowleak(void);

/* Logs the argument-assertion report of a failed check: "Assert failure
 * encountered at line no. <line> in: <functionName>" at level 2. */
ORVIK_API void orv_err_printf(const char *functionName, int line);

ORVIK_EXTERN_C_END

#endif
