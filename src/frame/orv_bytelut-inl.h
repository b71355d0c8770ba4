// Lookups of 256-entry byte tables by a vector of byte indices, included
// once per Highway target by a kernel file (after <hwy/highway.h>, inside no
// namespace), for every target but the scalar one:
//
//   ByteTables<N> t(luts);        // N tables of 256 bytes
//   t.Lookup(idx, out);           // out[i] = luts[i][idx] lane by lane
//
// The low nibble of the index looks up each 16-byte sixteenth of a table
// (one shuffle per 128-bit block, the sixteenth repeated in every block),
// and bits 7, 6, 5 and 4 pick among the sixteen results in a tree of blends
// walked depth first, so that few results are live. The tables of one call
// share the index's nibble and the blends' masks (a 16-bit table looked up
// as its low and its high bytes).
#if defined(ORV_FRAME_BYTELUT_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORV_FRAME_BYTELUT_INL_H_
#undef ORV_FRAME_BYTELUT_INL_H_
#else
#define ORV_FRAME_BYTELUT_INL_H_
#endif

#include <cstddef>
#include <cstdint>

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR

template <size_t N>
struct ByteTables {
    using D = hn::ScalableTag<uint8_t>;
    using V = hn::Vec<D>;
    D d;
    V part[N][16];
    explicit ByteTables(const uint8_t* const* luts) {
        for (size_t t = 0; t < N; ++t)
            for (int i = 0; i < 16; ++i) part[t][i] = hn::LoadDup128(d, luts[t] + 16 * i);
    }
    size_t lanes() const { return hn::Lanes(d); }
    // The entries among sixteenths kFirst .. kFirst + kCount - 1.
    template <int kFirst, int kCount>
    HWY_INLINE void Pick(V idx, V low, V* out) const {
        if constexpr (kCount == 1) {
            for (size_t t = 0; t < N; ++t) out[t] = hn::TableLookupBytes(part[t][kFirst], low);
        } else {
            constexpr int kHalf = kCount / 2;
            const auto upper = hn::TestBit(idx, hn::Set(d, uint8_t(16 * kHalf)));
            V hi[N], lo[N];
            Pick<kFirst + kHalf, kHalf>(idx, low, hi);
            Pick<kFirst, kHalf>(idx, low, lo);
            for (size_t t = 0; t < N; ++t) out[t] = hn::IfThenElse(upper, hi[t], lo[t]);
        }
    }
    HWY_INLINE void Lookup(V idx, V* out) const { Pick<0, 16>(idx, hn::And(idx, hn::Set(d, 0x0F)), out); }
};

#endif  // HWY_TARGET != HWY_SCALAR

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#endif  // per-target include guard
