// The generic separable filter engine (8-bit source, signed 16-bit result):
// what other families call to filter an image, or only its frame, with a
// separable kernel under a border rule. Include as "filter/separable/separable.h".
//
// The engine runs on the caller's thread, takes no lock and keeps no state;
// it allocates its intermediate and a row-pointer window per call (status 5
// when they cannot be had, nothing written then).
#pragma once

#include <cstdint>

#include "orv_mem.h"
#include "orvik/filter/separable.h"

namespace orv {

// The kernel statistics the engine chooses its intermediate by: colGain is
// the larger of the sums of the positive and of the magnitudes of the
// negative column taps, colSum their difference, rowAbs the sum of the
// magnitudes of the row taps.
struct SepGains {
    int64_t colPos = 0, colNeg = 0, colGain = 0, colSum = 0, rowAbs = 0;
};
SepGains sepGains(const int16_t* rowKernel, uint32_t rowKernelSize, const int16_t* colKernel,
                  uint32_t colKernelSize);

// An exact 16-bit intermediate (255 * colGain <= 32767), and row sums that
// cannot leave 16 bits (255 * colGain * rowAbs <= 32767).
inline bool sepIntermediate16(const SepGains& g) { return 255 * g.colGain <= 32767; }
// (Kernels of thousands of taps take the product past 64 bits: divided instead.)
inline bool sepRowExact16(const SepGains& g) {
    const int64_t t = 255 * g.colGain;
    return t == 0 || (t <= 32767 && g.rowAbs <= 32767 / t);
}

// The border types and kernel shapes the engine accepts for a region: the
// status it returns for them (0 or 3) before computing anything.
uint32_t sepCheckShapes(orvBorderType borderType, orvSepKernelType rowKernelType,
                        orvSepKernelType colKernelType, orvSepFilterRegion region);

// The engine's working memory: the intermediate of width x height elements
// (32-bit when wide) and the column pass's table of colKernelSize rows. A
// caller that writes part of the output before the engine runs has it first,
// so that a refusal leaves nothing written. reserve gives false when either
// cannot be had.
struct SepScratch {
    ScopedBlock tmp, win;
    bool reserve(uint32_t width, uint32_t height, uint32_t colKernelSize, bool wide);
};

// The engine's computation with its arithmetic chosen by the caller: a
// 32-bit intermediate with saturated row sums (wide), or a 16-bit one whose
// row sums are saturated or kept to 16 bits. The shapes and the border type
// must already be accepted for the region (sepCheckShapes); with borderType
// 0 only the interior is produced. Returns 0 or 5 (scratch refused, nothing
// written); with `reserved` (had for these sizes and this `wide`) it takes
// no memory and returns 0.
uint32_t sepFilterRun(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, const int16_t* rowKernel,
                      uint32_t rowKernelSize, orvSepKernelType rowKernelType, const int16_t* colKernel,
                      uint32_t colKernelSize, orvSepKernelType colKernelType, int16_t* dst, uint32_t dstStride,
                      orvBorderType borderType, uint32_t borderValue, orvSepFilterRegion region, bool wide,
                      bool saturate, SepScratch* reserved = nullptr);

// The engine's inner loops on the vector stage (separable_hwy.cpp,
// dispatched per CPU), the sums formed modulo 2^32 and kept to the
// element's width as the C loops keep them; n and m odd, at most
// kSepVecTaps:
//   sepColumnsVec: out[x] = sum over k < n of taps[k] * rows[k][x], x < width;
//   sepRowsVec: out[x] = finish(sum over i < m of taps[i] * t[x + i - m/2])
//     for x < count, finished by saturating to s16 (saturate, and always for
//     32-bit t) or keeping the low 16 bits.
inline constexpr uint32_t kSepVecTaps = 15;
void sepColumnsVec(const uint8_t* const* rows, const int32_t* taps, uint32_t n, uint32_t width, int16_t* out);
void sepColumnsVec(const uint8_t* const* rows, const int32_t* taps, uint32_t n, uint32_t width, int32_t* out);
void sepRowsVec(const int16_t* t, const int32_t* taps, uint32_t m, uint32_t count, bool saturate, int16_t* out);
void sepRowsVec(const int32_t* t, const int32_t* taps, uint32_t m, uint32_t count, bool saturate, int16_t* out);

}  // namespace orv
