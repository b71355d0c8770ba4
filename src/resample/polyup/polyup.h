// Polyphase up-scaling: the geometry of a call and its one-row routine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvik/resample/polyup.h"

namespace orv {
namespace polyup {

// Tap selection of a Q17 position: the first tap index k - 2 and the phase.
struct TapAt {
    int64_t first;
    uint32_t phase;
};
inline TapAt tapAt(int64_t pos) {
    const int64_t t = pos >> 11, u = (t + 1) >> 1;
    return TapAt{(u >> 5) - 2, uint32_t(u & 31)};
}

// One filtered sample: ((sum >> 8) + 1) >> 1 clamped to 0..255.
inline uint8_t filtered(int32_t s) {
    const int32_t v = ((s >> 8) + 1) >> 1;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The column taps of a call: per destination column its first tap and
// phase, its four weights one array each, and its first tap less the first
// tap of its block of 16 (modulo 256), for the vector column pass.
struct Columns {
    const TapAt* taps;
    const int32_t* w[4];
    const uint8_t* rel;
};

// The column taps of dstWidth columns at startX + j stepX with the phases
// of `phases`, laid out in `buffer` (columnBytes(dstWidth) bytes, 8-byte
// aligned).
constexpr uint64_t columnBytes(uint32_t dstWidth) { return uint64_t(sizeof(TapAt) + 4 * sizeof(int32_t) + 1) * dstWidth; }
Columns buildColumns(uint8_t* buffer, uint32_t dstWidth, int64_t startX, int64_t stepX, const int16_t (*phases)[4]);

struct Call {
    const uint8_t* src;
    uint32_t srcWidth, srcHeight, srcStride;  // widths in pixels
    uint8_t* dst;
    uint32_t dstWidth, dstHeight, dstStride;
    uint32_t channels;                        // bytes per pixel, 1 or 2
    int64_t startY, stepY;
    Columns cols;
    const int16_t (*phases)[4];               // the 32 phases' taps (polyCubicQ9)
};

// The vector kernels: the row pass over n bytes of four rows; the column
// pass of one channel (taps outside the row clamped to it).
void polyVertical(const uint8_t* const* rows, const int16_t* w, uint8_t* out, uint32_t n);
void polyHorizontal(const uint8_t* inter, uint32_t width, const Columns& cols, uint8_t* out, uint32_t n);

// Output row y, with an intermediate row of srcWidth * channels bytes.
void polyRow(const Call& c, uint32_t y, uint8_t* inter);

// A checked call: the column taps, then every row (in 80-row bands on the
// pool when `pool`); allocation failures are reported under `name`.
void polyScale(const char* name, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
               uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride, uint32_t channels,
               bool pool);

// The checks of both entries (strides already defaulted).
bool polyChecks(const char* name, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                const uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride, uint32_t channels);

// Q17 steps and starts.
inline int64_t stepOf(uint32_t src, uint32_t dst) { return int64_t((uint64_t(src) << 17) / dst); }
inline int64_t startOf(int64_t step) { return (step + (int64_t(1) << 17)) / 2; }

}  // namespace polyup
}  // namespace orv
