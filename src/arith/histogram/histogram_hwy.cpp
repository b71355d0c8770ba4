// Sums of 256-entry histograms and 256-entry table lookups with the host's
// vectors, dispatched per CPU.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/histogram/histogram_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "arith/histogram/histogram.h"
#include "orv_rowloop-inl.h"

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

// dst[x] = lut[src[x]]: sixteen 16-entry byte shuffles, one per high nibble,
// each kept where the pixel's high nibble selects it (zero elsewhere).
void LookupRow(const uint8_t* src, size_t n, const uint8_t* lut, uint8_t* dst) {
    const hn::ScalableTag<uint8_t> d;
    if (hn::Lanes(d) < 32) {  // sixteen shuffles per 16 pixels cost more than the loads
        for (size_t x = 0; x < n; ++x) dst[x] = lut[src[x]];
        return;
    }
#if HWY_TARGET != HWY_SCALAR
    using V = hn::Vec<decltype(d)>;
    V tables[16];
    for (int t = 0; t < 16; ++t) tables[t] = hn::LoadDup128(d, lut + 16 * t);
    LanewiseRow<uint8_t>(
        n,
        [&tables](auto du, V v) {
            const V lo = hn::And(v, hn::Set(du, 0x0F));
            const V hi = hn::ShiftRight<4>(v);
            // Four selections in flight instead of one chain of sixteen.
            V r[4] = {hn::Zero(du), hn::Zero(du), hn::Zero(du), hn::Zero(du)};
            for (int t = 0; t < 16; ++t)
                r[t % 4] = hn::IfThenElse(hn::Eq(hi, hn::Set(du, uint8_t(t))), hn::TableLookupBytes(tables[t], lo),
                                          r[t % 4]);
            return hn::Or(hn::Or(r[0], r[1]), hn::Or(r[2], r[3]));
        },
        dst, src);
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(AddHistograms);
HWY_EXPORT(LookupRow);
HWY_EXPORT(FlushPairs);
void flushPairs(uint16_t* table, uint32_t* hist) { HWY_DYNAMIC_DISPATCH(FlushPairs)(table, hist); }
void addHistograms(const uint32_t* partials, uint32_t count, uint32_t* out) {
    HWY_DYNAMIC_DISPATCH(AddHistograms)(partials, count, out);
}
void lookupRow(const uint8_t* src, size_t n, const uint8_t* lut, uint8_t* dst) {
    HWY_DYNAMIC_DISPATCH(LookupRow)(src, n, lut, dst);
}
}  // namespace orv
#endif
