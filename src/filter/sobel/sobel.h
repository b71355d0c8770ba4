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
inline constexpr int16_t kSobelSmooth3[3] = {1, 2, 1}, kSobelDeriv3[3] = {-1, 0, 1};
inline constexpr int16_t kSobelSmooth5[5] = {1, 4, 6, 4, 1}, kSobelDeriv5[5] = {-1, -2, 0, 2, 1};
inline constexpr int16_t kSobelSmooth7[7] = {1, 6, 15, 20, 15, 6, 1}, kSobelDeriv7[7] = {-1, -4, -5, 0, 5, 4, 1};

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

// The frame of width n/2 of the planes of size n (a null plane is not
// written), the rows and columns outside the image the edge pixel
// (replicate) or `value` (as the separable engine forms its sums, for any
// value), on the caller's thread.
void sobelFrame(uint32_t n, const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dx, int16_t* dy,
                uint32_t dxyStride, bool replicate, uint32_t value);

// Columns [x0, x1) of one output row of the n x n filter's dx plane (the
// smoothing down the columns, the derivative along the rows) or dy plane
// (the reverse), dispatched per CPU: rows[k] is source row y - n/2 + k (null:
// a row of `value`); the columns outside the image's `width` are the edge
// column (replicate) or `value`; only the image's pixels are read. The 3x3
// and 5x5 sums are exact, the 7x7 ones saturated to s16.
void sobelRow(const uint8_t* const* rows, uint32_t n, bool dx, uint32_t width, uint32_t x0, uint32_t x1,
              bool replicate, uint8_t value, int16_t* out);

// The 5-tap derivative rows of sobel5x5_wmu_asm_gx (slot 0) and _gy (slot
// 1) for x < n: the C form (sobel_c.cpp), and the kernel on the vector stage
// where the row sums are exact in 32 bits (the magnitudes of the row taps
// summing below 2^16), the C form elsewhere.
void sobel5x5RowC(const uint8_t* const* rows, const int8_t* colTaps, const int16_t* rowTaps, int16_t* dst, uint64_t n,
                  uint32_t slot);
void sobel5x5Row(const uint8_t* const* rows, const int8_t* colTaps, const int16_t* rowTaps, int16_t* dst, uint64_t n,
                 uint32_t slot);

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

// The 5x5 and 7x7 filters without a bordered copy of the source (n 5 or 7):
// the frame of width n/2 of the given planes by the border type (0: not
// written; 1, 2: constant borderValue, replicate; other: 3 before anything
// is written), with the Sobel taps, on the caller's thread; then the
// interior by the n x n correlation of kernelX (dx) and kernelY (dy), row-
// major signed 8-bit taps, its status (5 without its kernel's scratch)
// returned at once. Both planes null: 1; another n: 3. Strides as given.
orvStatus iorvFilterSobelNxNu8s16NoPad(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       int16_t* dx, int16_t* dy, uint32_t dxyStride, uint32_t borderType,
                                       uint32_t borderValue, const int8_t* kernelX, const int8_t* kernelY, uint32_t n);

}  // extern "C"

namespace orv {

// The separable filter engine over the given planes (dx first) with the
// Sobel taps of size n in its convolution order; the first non-zero status.
uint32_t sobelByEngine(uint32_t n, const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dx,
                       int16_t* dy, uint32_t dxyStride, uint32_t borderType, uint32_t borderValue,
                       uint32_t region);

}  // namespace orv
