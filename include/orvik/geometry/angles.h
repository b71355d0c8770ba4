#ifndef ORVIK_GEOMETRY_ANGLES_H
#define ORVIK_GEOMETRY_ANGLES_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* cos and sin of k·π/256, k = 0 … 256, in Q15 (value × 32768, 32767 at most),
 * interleaved: cosSinTab257Q15[2k] = cos, [2k + 1] = sin (byte offset 4k).
 * Entries 514 … 1023 are zero. Entry 0 is (32767, 0), 128 is (0, 32767),
 * 256 is (−32768, 0). */
ORVIK_API extern const int16_t cosSinTab257Q15[1024];
/* atan2(c, r) × 4096 in single precision, truncated toward zero, at
 * atanTab128Q12[128·r + c] for r, c in 0 … 127 (r the horizontal, c the
 * vertical magnitude); values 0 … 6433. */
ORVIK_API extern const int16_t atanTab128Q12[128 * 128];

ORVIK_EXTERN_C_END

#endif
