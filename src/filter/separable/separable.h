// The generic separable filter engine (8-bit source, signed 16-bit result):
// what other families call to filter an image, or only its frame, with a
// separable kernel under a border rule. Include as "filter/separable/separable.h".
//
// The engine runs on the caller's thread, takes no lock and keeps no state;
// it allocates its intermediate and a row-pointer window per call (status 5
// when they cannot be had, nothing written then).
#pragma once

#include <cstdint>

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
inline bool sepRowExact16(const SepGains& g) { return 255 * g.colGain * g.rowAbs <= 32767; }

// The border types and kernel shapes the engine accepts for a region: the
// status it returns for them (0 or 3) before computing anything.
uint32_t sepCheckShapes(orvBorderType borderType, orvSepKernelType rowKernelType,
                        orvSepKernelType colKernelType, orvSepFilterRegion region);

}  // namespace orv
