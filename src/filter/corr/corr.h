// Correlation and convolution: what the family's entries (corr_nxn.cpp,
// convolve.cpp, conv_valid.cpp, corr_sep16.cpp, corr_sep_u8.cpp,
// conv_sep.cpp, corr3x3.cpp), its C forms and exported kernels (corr_c.cpp)
// and its vector passes (corr_hwy.cpp) share. No other family includes it.
// Include as "filter/corr/corr.h".
#pragma once

#include <algorithm>
#include <cstdint>

#include "orvik/filter/corr.h"
#include "orv_saturate.h"

namespace orv {

// ---- what the entries share ----

inline constexpr uint32_t kCorrChunk = 80;  // output rows per chunk of the NxN and the separable s16 correlations

// An integer filter's shift of its 32-bit sum: (sum + 2^(s-1)) >> s for
// s > 0 (arithmetic), sum << -s otherwise, both modulo 2^32; amounts beyond
// 31 act as 31.
inline int32_t corrShift(uint32_t sum, int32_t shift) {
    if (shift > 0) {
        const int s = std::min(shift, 31);
        return int32_t(sum + (1u << (s - 1))) >> s;
    }
    const int s = shift < -31 ? 31 : -shift;
    return int32_t(sum << s);
}

// Q15 rounding of the separable 16-bit correlation: low 16 bits of
// (sum + 2^14) >> 15, never saturated.
inline int16_t round15(uint32_t sum) { return int16_t(uint16_t(uint32_t(int32_t(sum + 16384u) >> 15))); }

// The bordered copy of an 8-bit image for a kernel of M columns and N rows:
// `pitch` bytes per row (at least srcWidth + 2*(M/2)), srcHeight + 2*(N/2)
// rows, the image at row N/2 and column M/2; borderType 2 repeats the edge
// pixels (columns first, then whole rows), 1 fills with the low byte of
// borderValue, anything else with 0. Every byte of every pitch row is set.
void FilterMakeBorderu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* buf,
                        uint32_t pitch, uint32_t M, uint32_t N, orvBorderType borderType, uint32_t borderValue);
// The MxN convolution entries fill it at this pitch or more (the row
// rounded up to 8 bytes); their C forms, through iorvFilterPadBorderu8C, at
// srcWidth + 2*(M/2).
inline uint64_t borderPitch(uint32_t srcWidth, uint32_t M) { return (uint64_t(srcWidth) + 2 * (M / 2) + 7) & ~uint64_t(7); }

// The NxN u8-to-s16 correlation after the entry's checks, without its trace
// (orvFilterCorrNxNu8s16 runs it): rows N/2 .. height-1-N/2 and columns
// N/2 .. width-1-N/2 written, nothing else. Returns 0, or 5 when its kernel
// copy cannot be had (after reporting under its own name).
uint32_t orvFilterCorrNxNu8s16_internal(const int8_t* knl, uint32_t N, int32_t shift, const uint8_t* src,
                                        uint32_t width, uint32_t height, uint32_t srcStride, int16_t* dst,
                                        uint32_t dstStride);

// One row of each pass of the separable 16-bit correlation: row y of the
// column pass, and the row pass of one intermediate row t (zero border); by
// the vector window sums (vec: the pool path of corr_sep16.cpp) or by plain
// loops (the C form, orvFilterCorrSepNxNs16C).
void corrSepColumnRow(const int16_t* knl, uint32_t knlN, const int16_t* src, uint32_t w, uint32_t h,
                      uint32_t srcStride, uint32_t y, int16_t* out, bool vec);
void corrSepRowRow(const int16_t* knl, uint32_t knlN, const int16_t* t, uint32_t w, int16_t* out, bool vec);

// The vector passes (corr_hwy.cpp, dispatched per CPU), at any alignment,
// reading only the pixels they use:
//   corr3x3RowsVec: columns 1 .. width-2 of `rows` output rows of the 3x3
//     s8 correlation (src and dst at column 0 of the first output row; the
//     rows above and below are read); the 3x3 entry's bands and the
//     exported corr_3x3_wmu_* kernels run it;
//   convByRow16Vec: columns 0 .. width-1 of `rows` (1 or 2) rows of the
//     16-bit column pass, out_o = sum_k tap_k * src row (o + k), taps the
//     low bytes of the table's words, 16-bit lanes wrapping;
//   convByCol16Vec: columns r .. width-1-r (r = rowTaps/2) of `rows` rows of
//     the row pass, low 16 bits of the sum over k of tap_k * in(x - r + k)
//     accumulated in 32 bits saturating at each step, taps the low halves;
//     these two run the interior of orvFilterConvSepMxNs16 and the exported
//     sobelConvBy*16 and ConvByRowCol16 kernels.
// Window sums along a row (corr_hwy.cpp; the NxN, MxN and separable passes
// and the C forms' row kernels in corr_c.cpp run on them): dst[x] = finish(sum over
// i < rows, j < cols of k[i*kRow + j*kCol] * src(i, x + j)) for x < count,
// source rows (u8 or s16, srcBytes) srcStride bytes apart, taps s8 or s16
// (kBytes), 32-bit sums. U8 and S16 shift and saturate, Wrap16 shifts and
// keeps the low 16 bits, Round15 rounds Q15 and wraps, Raw32 keeps the sum.
// srcBound, when not 0, bounds the magnitudes of 16-bit sources (small
// enough sums then go in 16-bit lanes).
enum class WinFinish : uint8_t { U8, S16, Wrap16, Round15, Raw32 };
void windowSums(const void* k, uint32_t kBytes, int64_t kRow, int64_t kCol, uint32_t rows, uint32_t cols,
                const void* src, uint32_t srcBytes, uint32_t srcStride, uint32_t count, WinFinish fin, int32_t shift,
                void* dst, uint32_t srcBound = 0);
inline void windowU8(const void* k, uint32_t kBytes, int64_t kRow, int64_t kCol, uint32_t rows, uint32_t cols,
                     const uint8_t* src, uint32_t srcStride, uint32_t count, WinFinish fin, int32_t shift, void* dst) {
    windowSums(k, kBytes, kRow, kCol, rows, cols, src, 1, srcStride, count, fin, shift, dst);
}
inline void windowS16(const int16_t* k, int64_t kRow, int64_t kCol, uint32_t rows, uint32_t cols, const int16_t* src,
                      uint32_t srcStride, uint32_t count, WinFinish fin, void* dst) {
    windowSums(k, 2, kRow, kCol, rows, cols, src, 2, srcStride, count, fin, 0, dst);
}
// The float correlation of count pixels: per pixel an fma chain over the N x N
// taps in row-major order from 0.
void windowF32(const float* k, uint32_t n, const uint8_t* src, uint32_t srcStride, float* dst, uint32_t count);

void corr3x3RowsVec(const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride, uint32_t width,
                    const int8_t* table, uint32_t rows);
void convByRow16Vec(const uint8_t* src, uint32_t width, uint32_t srcStride, uint32_t colTaps, const int32_t* table,
                    int16_t* dst, uint32_t dstStride, uint32_t rows);
void convByCol16Vec(const int16_t* src, const int32_t* table, int16_t* dst, uint32_t rowTaps, uint32_t srcStride,
                    uint32_t width, uint32_t dstStride, uint32_t rows);

}  // namespace orv
