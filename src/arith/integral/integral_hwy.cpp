// Integral rows with the host's vectors, dispatched per CPU: prefix sums of
// four pixels at a time (two lane shifts inside a 128-bit vector, then the
// running total broadcast from the last lane), the row above added on the way
// out.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/integral/integral_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "arith/integral/integral.h"
#include "orv_rowloop-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR
using D32 = hn::FixedTag<uint32_t, 4>;
using D8 = hn::Rebind<uint8_t, D32>;
using D64 = hn::FixedTag<uint64_t, 2>;

// Inclusive prefix of the four lanes.
HWY_INLINE hn::Vec<D32> Prefix4(D32 d, hn::Vec<D32> v) {
    v = hn::Add(v, hn::ShiftLeftLanes<1>(d, v));
    return hn::Add(v, hn::ShiftLeftLanes<2>(d, v));
}
#endif

uint32_t PrefixRow(const uint8_t* src, size_t n, const uint32_t* above, uint32_t* out, uint32_t carry) {
    size_t x = 0;
#if HWY_TARGET != HWY_SCALAR
    const D32 d;
    const D8 d8;
    auto c = hn::Set(d, carry);
    if (above) {
        for (; x + 4 <= n; x += 4) {
            const auto v = hn::Add(Prefix4(d, hn::PromoteTo(d, hn::LoadU(d8, src + x))), c);
            c = hn::Broadcast<3>(v);
            hn::StoreU(hn::Add(v, hn::LoadU(d, above + x)), d, out + x);
        }
    } else {
        for (; x + 4 <= n; x += 4) {
            const auto v = hn::Add(Prefix4(d, hn::PromoteTo(d, hn::LoadU(d8, src + x))), c);
            c = hn::Broadcast<3>(v);
            hn::StoreU(v, d, out + x);
        }
    }
    carry = hn::GetLane(c);
#endif
    for (; x < n; ++x) {
        carry += src[x];
        storeAt<uint32_t>(out + x, carry + (above ? loadAt<uint32_t>(above + x) : 0u));
    }
    return carry;
}

template <class TQ>
void PrefixRowSqT(const uint8_t* src, size_t n, const uint32_t* aboveS, uint32_t* outS, const TQ* aboveQ, TQ* outQ) {
    size_t x = 0;
    uint32_t s = 0;
    TQ q = 0;
#if HWY_TARGET != HWY_SCALAR
    const D32 d;
    const D8 d8;
    auto cs = hn::Zero(d);
    if constexpr (sizeof(TQ) == 4) {
        auto cq = hn::Zero(d);
        for (; x + 4 <= n; x += 4) {
            const auto p = hn::PromoteTo(d, hn::LoadU(d8, src + x));
            auto vs = hn::Add(Prefix4(d, p), cs);
            auto vq = hn::Add(Prefix4(d, hn::Mul(p, p)), cq);
            cs = hn::Broadcast<3>(vs);
            cq = hn::Broadcast<3>(vq);
            if (aboveS) {
                vs = hn::Add(vs, hn::LoadU(d, aboveS + x));
                vq = hn::Add(vq, hn::LoadU(d, aboveQ + x));
            }
            hn::StoreU(vs, d, outS + x);
            hn::StoreU(vq, d, outQ + x);
        }
        q = hn::GetLane(cq);
    } else {
        const D64 d64;
        const hn::Half<D32> dh;
        auto cq = hn::Zero(d64);
        for (; x + 4 <= n; x += 4) {
            const auto p = hn::PromoteTo(d, hn::LoadU(d8, src + x));
            auto vs = hn::Add(Prefix4(d, p), cs);
            const auto sq = Prefix4(d, hn::Mul(p, p));  // at most 4 * 65025
            auto lo = hn::Add(hn::PromoteTo(d64, hn::LowerHalf(dh, sq)), cq);
            auto hi = hn::Add(hn::PromoteTo(d64, hn::UpperHalf(dh, sq)), cq);
            cs = hn::Broadcast<3>(vs);
            cq = hn::Broadcast<1>(hi);
            if (aboveS) {
                vs = hn::Add(vs, hn::LoadU(d, aboveS + x));
                lo = hn::Add(lo, hn::LoadU(d64, aboveQ + x));
                hi = hn::Add(hi, hn::LoadU(d64, aboveQ + x + 2));
            }
            hn::StoreU(vs, d, outS + x);
            hn::StoreU(lo, d64, outQ + x);
            hn::StoreU(hi, d64, outQ + x + 2);
        }
        q = hn::GetLane(cq);
    }
    s = hn::GetLane(cs);
#endif
    for (; x < n; ++x) {
        s += src[x];
        q += TQ(uint32_t(src[x]) * src[x]);
        storeAt<uint32_t>(outS + x, s + (aboveS ? loadAt<uint32_t>(aboveS + x) : 0u));
        storeAt<TQ>(outQ + x, TQ(q + (aboveQ ? loadAt<TQ>(aboveQ + x) : TQ(0))));
    }
}

void PrefixRowSq32(const uint8_t* src, size_t n, const uint32_t* aboveS, uint32_t* outS, const uint32_t* aboveQ,
                   uint32_t* outQ) {
    PrefixRowSqT(src, n, aboveS, outS, aboveQ, outQ);
}
void PrefixRowSq64(const uint8_t* src, size_t n, const uint32_t* aboveS, uint32_t* outS, const uint64_t* aboveQ,
                   uint64_t* outQ) {
    PrefixRowSqT(src, n, aboveS, outS, aboveQ, outQ);
}

void AddRow(uint32_t* row, const uint32_t* above, size_t n) {
    LanewiseRow<uint32_t>(n, [](auto d, auto a, auto b) { return hn::Add(a, b); }, row, row, above);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(PrefixRow);
HWY_EXPORT(PrefixRowSq32);
HWY_EXPORT(PrefixRowSq64);
HWY_EXPORT(AddRow);

uint32_t prefixRow(const uint8_t* src, size_t n, const uint32_t* above, uint32_t* out, uint32_t carry) {
    return HWY_DYNAMIC_DISPATCH(PrefixRow)(src, n, above, out, carry);
}
void prefixRowSq(const uint8_t* src, size_t n, const uint32_t* aboveS, uint32_t* outS, const uint32_t* aboveQ,
                 uint32_t* outQ) {
    HWY_DYNAMIC_DISPATCH(PrefixRowSq32)(src, n, aboveS, outS, aboveQ, outQ);
}
void prefixRowSq(const uint8_t* src, size_t n, const uint32_t* aboveS, uint32_t* outS, const uint64_t* aboveQ,
                 uint64_t* outQ) {
    HWY_DYNAMIC_DISPATCH(PrefixRowSq64)(src, n, aboveS, outS, aboveQ, outQ);
}
void addRow(uint32_t* row, const uint32_t* above, size_t n) { HWY_DYNAMIC_DISPATCH(AddRow)(row, above, n); }
}  // namespace orv
#endif
