// Sums of 256-entry histograms and of pair tables with the host's vectors,
// dispatched per CPU.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/histogram/histogram_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "arith/histogram/histogram.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void AddHistograms(const uint32_t* partials, uint32_t count, uint32_t* out) {
    const hn::ScalableTag<uint32_t> d;
    const size_t N = hn::Lanes(d);  // divides 256 on every target
    for (size_t b = 0; b < 256; b += N) {
        auto acc = hn::Zero(d);
        for (uint32_t k = 0; k < count; ++k) acc = hn::Add(acc, hn::LoadU(d, partials + size_t(k) * 256 + b));
        hn::StoreU(acc, d, out + b);
    }
}

// Row r of the table holds the pairs whose second pixel is r: its sum is
// the count of r as second pixel, and the rows' sum, lane by lane, the
// counts as first pixel. No sum exceeds the table's 65535 pairs, so all of
// them are 16-bit.
void FlushPairs(uint16_t* table, uint32_t* hist) {
    const hn::ScalableTag<uint16_t> d;
    const size_t N = hn::Lanes(d);  // divides 256 on every target
    HWY_ALIGN uint16_t first[256] = {};
    for (size_t r = 0; r < 256; ++r) {
        uint16_t* row = table + r * 256;
        auto sum = hn::Zero(d);
        for (size_t c = 0; c < 256; c += N) {
            const auto v = hn::Load(d, row + c);
            sum = hn::Add(sum, v);
            hn::Store(hn::Add(hn::Load(d, first + c), v), d, first + c);
            hn::Store(hn::Zero(d), d, row + c);
        }
        hist[r] += hn::GetLane(hn::SumOfLanes(d, sum));
    }
    for (size_t c = 0; c < 256; ++c) hist[c] += first[c];
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(AddHistograms);
HWY_EXPORT(FlushPairs);
void flushPairs(uint16_t* table, uint32_t* hist) { HWY_DYNAMIC_DISPATCH(FlushPairs)(table, hist); }
void addHistograms(const uint32_t* partials, uint32_t count, uint32_t* out) {
    HWY_DYNAMIC_DISPATCH(AddHistograms)(partials, count, out);
}
}  // namespace orv
#endif
