// Canny edge detectors: the 3x3 detector's strip kernels (dispatched per
// CPU), its C form, and the pieces its entries share.
//
// The 3x3 detector's kernel maps, `height` rows each at `pitch` bytes (the
// magnitude map at 2 * pitch): element j of a row holds image column j + 1.
//   direction map  u8: the code 0..4 (0: no gradient, 1 horizontal,
//                  2 vertical, 3 diagonal with equal signs, 4 with opposite
//                  signs); after the suppression + 8 for a local maximum at
//                  or above t_low and + 16 for one at or above t_high;
//   magnitude map  u16: dx^2 + dy^2 of the blurred image's backward
//                  differences.
// A strip of `rows` source rows writes its map rows 2 .. rows-3; elements 0
// and width-3 .. W-1 of every written row are 0 (no gradient) so the region
// is image columns 2 .. width-3.
#pragma once

#include <cstdint>

#include "orvik/filter/canny.h"

namespace orv {

// One strip of the gradient stage: the maps at the strip's row 1, the
// planes at column 0 of its row 2.
struct Canny3x3GradStrip {
    const uint8_t* src = nullptr;
    uint32_t srcStride = 0;
    uint32_t width = 0;  // image columns
    uint32_t W = 0;      // map elements written per row (at least width - 2)
    uint32_t rows = 0;   // source rows, at least 5
    uint8_t* tmp = nullptr;  // one blurred row: width bytes
    uint16_t* vsum = nullptr;  // a row of width vertical sums, or null (computed where used)
    uint8_t* dir = nullptr;
    uint16_t* mag = nullptr;
    uint32_t pitch = 0;  // direction map bytes per row; the magnitude map has 2 * pitch
    int16_t* dx = nullptr;  // planes, or null
    int16_t* dy = nullptr;
    uint32_t planePitch = 0;  // elements
};

// The maps (and planes) of rows 2 .. rows-3 of the strip; returns the
// largest magnitude of those rows.
uint32_t canny3x3GradientStrip(const Canny3x3GradStrip& s);

// The strip stage row by row: the blurred image row y (columns 2 ..
// width-3) from the source rows y-1, y, y+1 into tmp, and row y's maps (and
// planes) from the source rows around it with the blurred row above in tmp,
// which it replaces by row y's.
void canny3x3BlurRow(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint32_t width, uint8_t* tmp,
                     uint16_t* vsum);
struct Canny3x3GradRow {
    const uint8_t* r0 = nullptr;  // source rows y-1, y, y+1
    const uint8_t* r1 = nullptr;
    const uint8_t* r2 = nullptr;
    uint32_t width = 0, W = 0;     // as the strip's
    uint8_t* tmp = nullptr;
    uint16_t* vsum = nullptr;
    uint8_t* dir = nullptr;        // row y of the maps
    uint16_t* mag = nullptr;
    int16_t* dx = nullptr;         // row y of the planes, or null
    int16_t* dy = nullptr;
};
// Returns the row's largest magnitude.
uint32_t canny3x3GradientRow(const Canny3x3GradRow& g);

// Suppression of rows 2 .. rows-3 of a strip (the maps at its row 1),
// elements [j0, j1) (1 <= j0, j1 < the row's elements: every neighbour read
// lies in the maps). With seed blocks (`words` u64 per row, the strip's row 1
// at `seeds`), each suppressed row writes all its words: bit b set where
// elements 64b .. 64b+63 may hold a strong local maximum, clear where they
// hold none.
void canny3x3SuppressStrip(uint8_t* dir, const uint16_t* mag, uint32_t pitch, uint32_t rows, uint32_t j0,
                           uint32_t j1, int32_t tLow, int32_t tHigh, uint64_t* seeds = nullptr,
                           uint32_t words = 0);
// The suppression of one map row (dir, and the magnitude rows above, of and
// below it), elements [j0, j1), its seed blocks with `words`.
void canny3x3SuppressRow(uint8_t* dir, const uint16_t* up, const uint16_t* cu, const uint16_t* dn, uint32_t j0,
                         uint32_t j1, int32_t tLow, int32_t tHigh, uint64_t* seeds, uint32_t words);
// The CPU's row kernels of the two phases (canny3x3GradientRow, and
// canny3x3SuppressRow for j1 > j0), chosen once for the many rows of a call.
struct Canny3x3RowKernels {
    uint32_t (*gradient)(const Canny3x3GradRow&);
    void (*suppress)(uint8_t*, const uint16_t*, const uint16_t*, const uint16_t*, uint32_t, uint32_t, int32_t, int32_t,
                     uint64_t*, uint32_t);
};
Canny3x3RowKernels canny3x3RowKernels();
// The words of seed blocks for rows of W elements.
inline uint32_t canny3x3SeedWords(uint32_t W) { return uint32_t((uint64_t(W) + 4095) / 4096); }

// Tracing over the image: `map` is the direction map minus one byte (its
// column c is image column c), W the elements of its rows; the seeds in
// row order: every element with bit 4 set (a strong local maximum, whatever
// the bits above it hold, on maps not left by the suppression).
void canny3x3Trace(uint32_t W, uint32_t height, const uint8_t* map, uint32_t mapPitch, uint8_t* dst,
                   uint32_t dstStride);
// The vector form scans only the seed blocks of each row when given (map
// row y's words at seeds + y * words; block b holds columns 64b+1 .. 64b+64),
// every column otherwise.
void canny3x3TraceVector(uint32_t W, uint32_t height, const uint8_t* map, uint32_t mapPitch, uint8_t* dst,
                         uint32_t dstStride, const uint64_t* seeds = nullptr, uint32_t words = 0);
// The two walks from the seed at map element m (dst element seed), each
// step perpendicular to the seed's class, until an element of code only
// (at most 7) or an edge already set.
void canny3x3Walks(const uint8_t* m, uint32_t mapPitch, uint8_t* seed, uint32_t dstStride);

// The kernel paths' thresholds: (a^2 * M) >> 16 with a = low clamped to
// 0 .. 65535 (every a from 256 on already puts t at or above M), exact.
inline int32_t canny3x3Threshold(int32_t fraction, uint32_t maxMag) {
    const uint64_t a = fraction <= 0 ? 0 : fraction > 65535 ? 65535 : uint64_t(fraction);
    return int32_t((a * a * maxMag) >> 16);
}

// ---- the general detector ----
//
// Magnitude rows of width + 3 u32: two zeros, the magnitudes of pixels
// 0 .. width-1 (L1 |gx| + |gy|, L2 gx^2 + gy^2 modulo 2^32, compared as
// signed values), one zero. Map rows: 8 zero bytes, the results (0, 128
// candidate, 255 strong), one zero byte. The pixel stack holds each pixel's
// map byte as an offset from the map's base.

// One magnitude row from gradient rows of width elements.
void cannyMagRow(const int16_t* gx, const int16_t* gy, uint32_t width, bool l2, uint32_t* out);

// The suppression of one image row: up, cur and dn are the magnitude rows
// above, of and below it; writes the map row (pixel x at byte 8 + x) and
// pushes the strong pixels (none with a null stack); returns the new stack
// top.
uint32_t* cannySuppressRow(const int16_t* gx, const int16_t* gy, uint32_t width, const uint32_t* up,
                           const uint32_t* cur, const uint32_t* dn, int32_t tLow, int32_t tHigh, uint8_t* mapRow,
                           uint32_t* top, const uint8_t* mapBase);

// The strong (255) pixels of `rows` map rows of width pixels pushed in row
// order (offsets from mapBase).
uint32_t* cannyPushStrong(const uint8_t* map, uint32_t mapPitch, uint32_t width, uint32_t rows,
                          const uint8_t* mapBase, uint32_t* top);

// The growth of the strong pixels on the stack [base, top) through the
// candidates 8-connected to them (map offsets from the map's base, rows
// mapPitch apart): only into the offsets [lo, hi); or everywhere, each pixel
// made strong also set to 255 in dst (the map's row y + 1, byte 8 + x, is
// pixel x of dst's row y). The stack holds every pixel the growth makes
// strong.
void cannyGrowWithin(uint32_t* base, uint32_t* top, uint8_t* map, uint32_t mapPitch, uint32_t lo, uint32_t hi);
void cannyGrowInto(uint32_t* base, uint32_t* top, uint8_t* map, uint32_t mapPitch, uint8_t* dst, uint32_t dstStride);

// The thresholds of the general detector from |t|: L1 min(|t|, 32767), L2
// |t|^2 up to 32766 and 32767^2 above.
inline int32_t cannyThreshold(int32_t t, bool l2) {
    const int64_t a = t < 0 ? -int64_t(t) : int64_t(t);
    if (!l2) return int32_t(a < 32767 ? a : 32767);
    return int32_t(a <= 32766 ? a * a : 32767 * 32767);
}

}  // namespace orv

extern "C" {

// The general detector's reference (arguments as the entry's, strides as
// given): 0, 3 for a kernel size other than 3, 5, 7, 5 without its working
// buffers, or the status of the Sobel step.
orvStatus orvFilterCannyu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                            uint32_t kernelSize, int32_t lowThresh, int32_t highThresh, int32_t normType, uint8_t* dst,
                            uint32_t dstStride, int16_t* gx, int16_t* gy, uint32_t gradStride);
void iorvCannyMagnitudeL1RowC(const int16_t* gx, const int16_t* gy, uint32_t* out, uint32_t first, uint32_t end);
void iorvCannyMagnitudeL2RowC(const int16_t* gx, const int16_t* gy, uint32_t* out, uint32_t first, uint32_t end);

// The reference (strides defaulted and validated by the entry).
void orvFilterCanny3x3u8_v3C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                             uint32_t dstStride, int16_t* dx, int16_t* dy, uint32_t dxyStride, int32_t low,
                             int32_t high);

}  // extern "C"
