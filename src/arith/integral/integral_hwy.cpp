// Integral rows with the host's vectors, dispatched per CPU: prefix sums of
// a whole vector of pixels at a time, in 16-bit lanes for the sums and 32-bit
// ones where squares are summed too (lane shifts inside each 128-bit block,
// then block totals moved up across blocks); the running total broadcast from
// the last lane; the row above added on the way out.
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
using D32 = hn::ScalableTag<uint32_t>;
using D8 = hn::Rebind<uint8_t, D32>;
using D64 = hn::Repartition<uint64_t, D32>;
using D16 = hn::Repartition<uint16_t, D32>;
using Idx32 = decltype(hn::SetTableIndices(D32(), static_cast<const int32_t*>(nullptr)));
using Idx64 = decltype(hn::SetTableIndices(D64(), static_cast<const int64_t*>(nullptr)));

// Inclusive prefix sums across all lanes of a vector: two lane shifts inside
// each 128-bit block; then, where the vector has more blocks, the running
// block totals (lane 3 of each block) added from 4 and then 8 lanes down; and
// the broadcast of the last lane (the carry).
struct LanePrefix {
    D32 d;
    D64 d64;
    size_t steps = 0;
    Idx32 up[2];
    hn::Mask<D32> keep[2];
    Idx32 last;
    Idx64 last64;
    Idx32 blockUp[2];  // whole 32-bit lanes k lanes down, for 16-bit prefixes

    LanePrefix() {
        const size_t N = hn::Lanes(d);
        HWY_ALIGN int32_t idx[HWY_MAX_BYTES / 4];
        HWY_ALIGN int64_t idx64[HWY_MAX_BYTES / 8];
        for (size_t k = 4; k < N; k *= 2, ++steps) {
            for (size_t i = 0; i < N; ++i) idx[i] = int32_t(i >= k ? ((i - k) | 3) : 0);  // lane 3 of the block k lanes down
            up[steps] = hn::SetTableIndices(d, idx);
            for (size_t i = 0; i < N; ++i) idx[i] = int32_t(i >= k ? i - k : 0);
            blockUp[steps] = hn::SetTableIndices(d, idx);
            keep[steps] = hn::Not(hn::FirstN(d, k));
        }
        for (size_t i = 0; i < N; ++i) idx[i] = int32_t(N - 1);
        last = hn::SetTableIndices(d, idx);
        for (size_t i = 0; i < N / 2; ++i) idx64[i] = int64_t(N / 2 - 1);
        last64 = hn::SetTableIndices(d64, idx64);
    }
    HWY_INLINE hn::Vec<D32> operator()(hn::Vec<D32> v) const {
        v = hn::Add(v, hn::ShiftLeftLanes<1>(d, v));
        v = hn::Add(v, hn::ShiftLeftLanes<2>(d, v));
        for (size_t s = 0; s < steps; ++s) v = hn::Add(v, hn::IfThenElseZero(keep[s], hn::TableLookupLanes(v, up[s])));
        return v;
    }
    // The same over 16-bit lanes (eight to a block): three shifts inside each
    // block, then the block totals moved up whole blocks.
    HWY_INLINE hn::Vec<D16> operator()(hn::Vec<D16> v) const {
        const D16 d16;
        v = hn::Add(v, hn::ShiftLeftLanes<1>(d16, v));
        v = hn::Add(v, hn::ShiftLeftLanes<2>(d16, v));
        v = hn::Add(v, hn::ShiftLeftLanes<4>(d16, v));
        for (size_t s = 0; s < steps; ++s) {
            const auto t = hn::BitCast(d, hn::Broadcast<7>(v));
            v = hn::Add(v, hn::BitCast(d16, hn::IfThenElseZero(keep[s], hn::TableLookupLanes(t, blockUp[s]))));
        }
        return v;
    }
    HWY_INLINE hn::Vec<D32> Last(hn::Vec<D32> v) const { return hn::TableLookupLanes(v, last); }
    HWY_INLINE hn::Vec<D64> Last(hn::Vec<D64> v) const { return hn::TableLookupLanes(v, last64); }
};
#endif

uint32_t PrefixRow(const uint8_t* src, size_t n, const uint32_t* above, uint32_t* out, uint32_t carry) {
    size_t x = 0;
#if HWY_TARGET != HWY_SCALAR
    const LanePrefix prefix;
    const D32 d;
    const size_t N = hn::Lanes(d);
    // Pixels one by one up to a whole vector of entries: stores then never
    // straddle cache lines.
    if (n >= 4 * N && (reinterpret_cast<uintptr_t>(out) & 3) == 0) {
        const size_t head = ((0 - reinterpret_cast<uintptr_t>(out)) & (N * 4 - 1)) / 4;
        for (; x < head; ++x) {
            carry += src[x];
            out[x] = carry + (above ? above[x] : 0u);
        }
    }
    // Pixels in 16-bit lanes (a vector of them sums to at most 32 * 255),
    // widened to two vectors of entries.
    const D16 d16;
    const hn::Rebind<uint8_t, D16> d8;
    const hn::Half<D16> dh;
    const size_t N16 = hn::Lanes(d16);
    auto c = hn::Set(d, carry);
    for (; x + N16 <= n; x += N16) {
        const auto p = prefix(hn::PromoteTo(d16, hn::LoadU(d8, src + x)));
        auto lo = hn::Add(hn::PromoteTo(d, hn::LowerHalf(dh, p)), c);
        auto hi = hn::Add(hn::PromoteTo(d, hn::UpperHalf(dh, p)), c);
        c = prefix.Last(hi);
        if (above) {
            lo = hn::Add(lo, hn::LoadU(d, above + x));
            hi = hn::Add(hi, hn::LoadU(d, above + x + N));
        }
        hn::StoreU(lo, d, out + x);
        hn::StoreU(hi, d, out + x + N);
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
    const LanePrefix prefix;
    const D32 d;
    const D8 d8;
    const size_t N = hn::Lanes(d);
    auto cs = hn::Zero(d);
    if constexpr (sizeof(TQ) == 4) {
        auto cq = hn::Zero(d);
        for (; x + N <= n; x += N) {
            const auto p = hn::PromoteTo(d, hn::LoadU(d8, src + x));
            auto vs = hn::Add(prefix(p), cs);
            auto vq = hn::Add(prefix(hn::Mul(p, p)), cq);
            cs = prefix.Last(vs);
            cq = prefix.Last(vq);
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
        const size_t H = hn::Lanes(d64);
        auto cq = hn::Zero(d64);
        for (; x + N <= n; x += N) {
            const auto p = hn::PromoteTo(d, hn::LoadU(d8, src + x));
            auto vs = hn::Add(prefix(p), cs);
            const auto sq = prefix(hn::Mul(p, p));  // at most 16 * 65025
            auto lo = hn::Add(hn::PromoteTo(d64, hn::LowerHalf(dh, sq)), cq);
            auto hi = hn::Add(hn::PromoteTo(d64, hn::UpperHalf(dh, sq)), cq);
            cs = prefix.Last(vs);
            cq = prefix.Last(hi);
            if (aboveS) {
                vs = hn::Add(vs, hn::LoadU(d, aboveS + x));
                lo = hn::Add(lo, hn::LoadU(d64, aboveQ + x));
                hi = hn::Add(hi, hn::LoadU(d64, aboveQ + x + H));
            }
            hn::StoreU(vs, d, outS + x);
            hn::StoreU(lo, d64, outQ + x);
            hn::StoreU(hi, d64, outQ + x + H);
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

#if HWY_TARGET != HWY_SCALAR
// Column totals of a vector of columns at a time down blocks of kFit rows,
// the terms (term(p): a vector of them from the pixels at p) summed in the
// lanes of dn, which kFit rows of them keep inside; each block widened into
// the two halves of the totals (kept modulo their width). Totals as wide as
// dn's lanes are summed down all rows at once. Returns the first column not
// done.
template <uint32_t kFit, class DN, class Term, class TW>
HWY_INLINE size_t BlockedColumns(DN dn, Term term, const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t n,
                                 TW* sums) {
    using TN = hn::TFromD<DN>;
    const hn::Half<DN> dh;
    const hn::Rebind<TW, hn::Half<DN>> dw;
    const size_t N = hn::Lanes(dn);
    size_t x = 0;
    for (; x + N <= n; x += N) {
        if constexpr (sizeof(TW) == sizeof(TN)) {
            auto acc = hn::Zero(dn);
            for (uint32_t y = 0; y < rows; ++y) acc = hn::Add(acc, term(src + size_t(y) * stride + x));
            hn::StoreU(acc, dn, sums + x);
        } else {
            auto lo = hn::Zero(dw), hi = hn::Zero(dw);
            for (uint32_t y0 = 0; y0 < rows; y0 += kFit) {
                auto acc = hn::Zero(dn);
                const uint32_t y1 = rows - y0 < kFit ? rows : y0 + kFit;
                for (uint32_t y = y0; y < y1; ++y) acc = hn::Add(acc, term(src + size_t(y) * stride + x));
                lo = hn::Add(lo, hn::PromoteTo(dw, hn::LowerHalf(dh, acc)));
                hi = hn::Add(hi, hn::PromoteTo(dw, hn::UpperHalf(dh, acc)));
            }
            hn::StoreU(lo, dw, sums + x);
            hn::StoreU(hi, dw, sums + x + hn::Lanes(dw));
        }
    }
    return x;
}
#endif

// Column totals of pixels (Squares: of their squares): in 16-bit lanes over
// blocks of 257 rows (257 of 255 fit them), squares in 32-bit lanes over
// blocks of 66051 rows (66051 of 255 squared fit them); the tail columns one
// by one.
template <bool Squares, class T>
void ColumnTotalsT(const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t n, T* sums) {
    size_t x = 0;
#if HWY_TARGET != HWY_SCALAR
    if constexpr (Squares) {
        const D32 d;
        const D8 d8;
        x = BlockedColumns<66051>(d, [&](const uint8_t* p) {
            const auto v = hn::PromoteTo(d, hn::LoadU(d8, p));
            return hn::Mul(v, v);
        }, src, stride, rows, n, sums);
    } else {
        const D16 d16;
        const hn::Rebind<uint8_t, D16> d8;
        x = BlockedColumns<257>(d16, [&](const uint8_t* p) { return hn::PromoteTo(d16, hn::LoadU(d8, p)); }, src,
                                stride, rows, n, sums);
    }
#endif
    for (; x < n; ++x) {
        T s = 0;
        for (uint32_t y = 0; y < rows; ++y) {
            const uint32_t p = src[size_t(y) * stride + x];
            s = T(s + (Squares ? p * p : p));
        }
        sums[x] = s;
    }
}
void ColumnTotals(const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t n, uint32_t* sums) {
    ColumnTotalsT<false>(src, stride, rows, n, sums);
}
void ColumnSquareSums32(const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t n, uint32_t* sums) {
    ColumnTotalsT<true>(src, stride, rows, n, sums);
}
void ColumnSquareSums64(const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t n, uint64_t* sums) {
    ColumnTotalsT<true>(src, stride, rows, n, sums);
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
HWY_EXPORT(ColumnTotals);
HWY_EXPORT(ColumnSquareSums32);
HWY_EXPORT(ColumnSquareSums64);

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
void columnTotals(const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t n, uint32_t* sums) {
    HWY_DYNAMIC_DISPATCH(ColumnTotals)(src, stride, rows, n, sums);
}
void columnSquareSums(const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t n, uint32_t* sums) {
    HWY_DYNAMIC_DISPATCH(ColumnSquareSums32)(src, stride, rows, n, sums);
}
void columnSquareSums(const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t n, uint64_t* sums) {
    HWY_DYNAMIC_DISPATCH(ColumnSquareSums64)(src, stride, rows, n, sums);
}
}  // namespace orv
#endif
