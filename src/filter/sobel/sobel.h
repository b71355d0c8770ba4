// Sobel derivative filters (8-bit source, signed 16-bit planes): the taps,
// the interior row kernel (dispatched per CPU) and the C forms.
#pragma once

#include <cstdint>

#include "orvik/filter/sobel.h"

namespace orv {

// The taps of size N = 3, 5, 7 in correlation order (tap i applies to the
// offset i - N/2): the smoothing s and the derivative d. dx applies s down
// the columns and d along the rows, dy the reverse.
struct SobelTaps {
    uint32_t n;
    const int16_t* s;
    const int16_t* d;
};
SobelTaps sobelTaps(uint32_t n);

// The trace of the filters' entries (two lines, the arguments as passed).
void sobelTrace(const char* name, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                const int16_t* dx, const int16_t* dy, uint32_t dxyStride, uint32_t borderType, uint32_t borderValue);

// Rows [first, first + count) of the planes of size n with the replicated
// border, as the entries compute them with border type 2, for images wider
// and taller than n - 1 (sobelRowsServe); row y at dx, dy + (y - row0)
// strides (bytes, even); a null plane is not written.
void sobelReplicatedRows(uint32_t n, const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dx,
                         int16_t* dy, uint32_t dxyStride, uint32_t row0, uint32_t first, uint32_t count);
inline bool sobelRowsServe(uint32_t n, uint32_t w, uint32_t h) { return w > n - 1 && h > n - 1; }

// One output row of a separable correlation over the columns where the
// window fits: out[x] = sat16(sum_j col[j] * sum_i row[i] * rows[j][x + i])
// for x < count, from n rows (reads columns 0 .. count + n - 2 of each).
void sobelValidRow(const uint8_t* const* rows, const int16_t* colTaps, const int16_t* rowTaps, uint32_t n,
                   uint32_t count, int16_t* out);

}  // namespace orv

extern "C" {

// The reference forms (strides in bytes, used as given). The 3x3 form: the
// frame by the border type (0: not written; 1, 2: constant, replicate;
// other: 3 with nothing written) and the interior; the 5x5 and 7x7 forms
// every pixel by the border type. Both planes null: 3.
orvStatus orvFilterSobel3x3u8s16C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  int16_t* dx, int16_t* dy, uint32_t dxyStride, uint32_t borderType,
                                  uint32_t borderValue);
orvStatus orvFilterSobel5x5u8s16C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  int16_t* dx, int16_t* dy, uint32_t dxyStride, uint32_t borderType,
                                  uint32_t borderValue);
orvStatus orvFilterSobel7x7u8s16C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  int16_t* dx, int16_t* dy, uint32_t dxyStride, uint32_t borderType,
                                  uint32_t borderValue);

}  // extern "C"

namespace orv {

// The separable filter engine over the given planes (dx first) with the
// Sobel taps of size n in its convolution order; the first non-zero status.
uint32_t sobelByEngine(uint32_t n, const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dx,
                       int16_t* dy, uint32_t dxyStride, uint32_t borderType, uint32_t borderValue,
                       uint32_t region);

}  // namespace orv
