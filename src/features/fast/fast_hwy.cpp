// FAST row kernels, dispatched per CPU: for a vector of centres, the
// minimum (maximum) of each arc of 9 (10) circle pixels, formed from the
// runs of 8 (9) that start at even circle positions and one pixel beside
// them, its maximum (minimum) over the arcs compared once with c + t
// (c − t); the result OR-ed into the row's mask bytes.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "features/fast/fast_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "features/fast/fast.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The extreme over the arcs of N circle pixels of each arc's other extreme:
// Inner = Min, Outer = Max gives, per lane, the largest value that some arc
// of N lies wholly above (a bright arc exists where it exceeds c + t);
// Inner = Max, Outer = Min the smallest value some arc lies wholly below.
// Every arc of 9 (10) holds a run of 8 (9) from an even circle position
// and one pixel beside it.
template <int N, class V, class Inner, class Outer>
HWY_INLINE V ArcExtreme(const V* v, Inner inner, Outer outer) {
    V pair[8], quad[8], res;
    for (int k = 0; k < 8; ++k) pair[k] = inner(v[2 * k], v[2 * k + 1]);
    for (int k = 0; k < 8; ++k) quad[k] = inner(pair[k], pair[(k + 1) & 7]);
    for (int k = 0; k < 8; ++k) {
        V run = inner(quad[k], quad[(k + 2) & 7]);  // circle pixels 2k .. 2k + 7
        if (N == 10) run = inner(run, v[(2 * k + 8) & 15]);
        const V arc = inner(run, outer(v[(2 * k + 15) & 15], v[(2 * k + N - 1) & 15]));
        res = k == 0 ? arc : outer(res, arc);
    }
    return res;
}

// The corner lanes of the L centres from p: bright where some arc lies
// above c + t, dark where some arc lies below c − t (both clamped to
// 0..255, so a clamped bound admits no arc), compared without sign as
// non-zero saturated differences. With strength, the lanes' strengths
// (the larger of max(0, B − c) and max(0, c − D)) are stored there too,
// unless no lane can hold a corner.
template <int N, class DU, class V = hn::Vec<DU>>
HWY_INLINE hn::Mask<DU> CornerLanes(DU du, const uint8_t* p, const ptrdiff_t* off, V tv,
                                    uint8_t* strength = nullptr) {
    const auto c = hn::LoadU(du, p);
    const auto hi = hn::SaturatedAdd(c, tv), lo = hn::SaturatedSub(c, tv);
    const auto zero = hn::Zero(du);
    const auto mn = [](V a, V b) { return hn::Min(a, b); };
    const auto mx = [](V a, V b) { return hn::Max(a, b); };
    V v[16];
    // The compass points first: every arc of 9 or more holds two
    // neighbouring ones, so lanes that pass neither polarity hold no corner.
    for (int k = 0; k < 16; k += 4) v[k] = hn::LoadU(du, p + off[k]);
    const auto upper = hn::Min(hn::Max(v[0], v[8]), hn::Max(v[4], v[12]));
    const auto lower = hn::Max(hn::Min(v[0], v[8]), hn::Min(v[4], v[12]));
    if (hn::AllTrue(du, hn::Eq(hn::Or(hn::SaturatedSub(upper, hi), hn::SaturatedSub(lo, lower)), zero)))
        return hn::Ne(zero, zero);
    for (int k = 0; k < 16; ++k)
        if (k % 4) v[k] = hn::LoadU(du, p + off[k]);
    const auto above = ArcExtreme<N>(v, mn, mx), below = ArcExtreme<N>(v, mx, mn);
    if (strength) hn::StoreU(hn::Max(hn::SaturatedSub(above, c), hn::SaturatedSub(c, below)), du, strength);
    return hn::Ne(hn::Or(hn::SaturatedSub(above, hi), hn::SaturatedSub(lo, below)), zero);
}

template <int N>
void DetectRowN(const uint8_t* rowPtr, uint32_t width, uint32_t stride, uint32_t barrier, uint8_t* maskOut,
                uint32_t b) {
    const hn::ScalableTag<uint8_t> du;
    const uint32_t L = uint32_t(hn::Lanes(du));
    const uint32_t colStart = fastVectorColStart(b), span = width - b - 3 - colStart;
    const uint32_t groups = (span + 1023) / 1024;
    std::memset(maskOut, 0, size_t(groups) * 128);
    const int t = barrier & 0xFF;
    const uint8_t* c0 = rowPtr + 3;
    ptrdiff_t off[16];
    for (int k = 0; k < 16; ++k) off[k] = ptrdiff_t(kFastCircle[k][1]) * ptrdiff_t(stride) + kFastCircle[k][0];
    const auto tv = hn::Set(du, uint8_t(t));
    const uint32_t iStart = (b - 3) - colStart;
    HWY_ALIGN uint8_t lanes[HWY_MAX_BYTES];
    for (uint32_t i = iStart / L * L; i < span; i += L) {
        const uint8_t bit = uint8_t(1u << (i / 128 % 8));
        uint8_t* m = maskOut + (i / 1024) * 128 + i % 128;
        if (i >= iStart && i + L <= span) {
            const auto corner = CornerLanes<N>(du, c0 + i, off, tv);
            const auto cur = hn::LoadU(du, m);
            hn::StoreU(hn::Or(cur, hn::IfThenElseZero(corner, hn::Set(du, bit))), du, m);
            continue;
        }
        // A vector at an end of the tested centres: the whole vector of
        // centres from j, inside them, its lanes for [q0, q1) taken.
        const uint32_t q0 = std::max(i, iStart), q1 = std::min(i + L, span);
        if (span - iStart < L) {
            for (uint32_t q = q0; q < q1; ++q)
                if (fastIsCorner(c0 + q, stride, t, N)) m[q - i] |= bit;
            continue;
        }
        const uint32_t j = std::min(q0, span - L);
        const auto corner = CornerLanes<N>(du, c0 + j, off, tv);
        hn::Store(hn::IfThenElseZero(corner, hn::Set(du, bit)), du, lanes);
        for (uint32_t q = q0; q < q1; ++q) m[q - i] |= lanes[q - j];
    }
}

// The compass pretest of the columns [lo, hi) of nCols from rowPtr, a bit
// per column: whole vectors of 8-column groups where they lie inside the
// range, the groups at its ends column by column.
void CoarseRange(const uint8_t* rowPtr, uint32_t nCols, uint32_t stride, uint32_t barrier, uint8_t* maskOut,
                 uint32_t lo, uint32_t hi) {
    const hn::ScalableTag<int8_t> d;
    const hn::RebindToUnsigned<decltype(d)> du;
    const uint32_t L = uint32_t(hn::Lanes(d));
    const int t = barrier & 0xFF;
    const ptrdiff_t s3 = ptrdiff_t(3) * ptrdiff_t(stride);
    const auto bias = hn::Set(du, 0x80);
    const auto tv = hn::Set(du, uint8_t(t));
    for (uint32_t k = 0; k < nCols / 8;) {
        const uint32_t col = 8 * k;
        if (L >= 8 && col >= lo && uint64_t(col) + L <= hi && uint64_t(col) + L <= nCols) {
            const uint8_t* p = rowPtr + col;
            const auto c = hn::LoadU(du, p);
            const auto up = hn::BitCast(d, hn::Xor(hn::SaturatedAdd(c, tv), bias));
            const auto dn = hn::BitCast(d, hn::Xor(hn::SaturatedSub(c, tv), bias));
            const auto top = hn::BitCast(d, hn::Xor(hn::LoadU(du, p - s3), bias));
            const auto bot = hn::BitCast(d, hn::Xor(hn::LoadU(du, p + s3), bias));
            const auto lft = hn::BitCast(d, hn::Xor(hn::LoadU(du, p - 3), bias));
            const auto rgt = hn::BitCast(d, hn::Xor(hn::LoadU(du, p + 3), bias));
            const auto bright = hn::And(hn::Or(hn::Gt(top, up), hn::Gt(bot, up)), hn::Or(hn::Gt(lft, up), hn::Gt(rgt, up)));
            const auto dark = hn::And(hn::Or(hn::Lt(top, dn), hn::Lt(bot, dn)), hn::Or(hn::Lt(lft, dn), hn::Lt(rgt, dn)));
            hn::StoreMaskBits(d, hn::Or(bright, dark), maskOut + k);
            k += L / 8;
            continue;
        }
        uint8_t byte = 0;
        for (uint32_t j = 0; j < 8; ++j)
            if (col + j >= lo && col + j < hi) byte |= uint8_t(fastCoarsePixel(rowPtr + col + j, stride, t)) << j;
        maskOut[k++] = byte;
    }
}

// The segment test of the columns [lo, hi) of nCols from rowPtr, a bit
// per column as the pretest writes them: whole vectors of 8-column groups
// where they lie inside the range, the groups at its ends column by column.
template <int N>
void CornerBitsN(const uint8_t* rowPtr, uint32_t nCols, uint32_t stride, uint32_t barrier, uint8_t* maskOut,
                 uint32_t lo, uint32_t hi, uint8_t* strength) {
    const hn::ScalableTag<uint8_t> du;
    const uint32_t L = uint32_t(hn::Lanes(du));
    const int t = barrier & 0xFF;
    ptrdiff_t off[16];
    for (int k = 0; k < 16; ++k) off[k] = ptrdiff_t(kFastCircle[k][1]) * ptrdiff_t(stride) + kFastCircle[k][0];
    const auto tv = hn::Set(du, uint8_t(t));
    for (uint32_t k = 0; k < nCols / 8;) {
        const uint32_t col = 8 * k;
        if (L >= 8 && col >= lo && uint64_t(col) + L <= hi && uint64_t(col) + L <= nCols) {
            hn::StoreMaskBits(du, CornerLanes<N>(du, rowPtr + col, off, tv, strength ? strength + col : nullptr),
                              maskOut + k);
            k += L / 8;
            continue;
        }
        // A group at an end of the range: a whole vector of centres inside
        // the range from j, its lanes for the group's columns taken.
        uint8_t byte = 0;
        const uint32_t q0 = std::max(col, lo), q1 = std::min(col + 8, hi);
        if (L >= 8 && hi - lo >= L && q0 < q1) {
            const uint32_t j = std::min(q0, hi - L);
            HWY_ALIGN uint8_t bits[HWY_MAX_BYTES / 8 + 8] = {};
            HWY_ALIGN uint8_t st[HWY_MAX_BYTES];
            hn::StoreMaskBits(du, CornerLanes<N>(du, rowPtr + j, off, tv, strength ? st : nullptr), bits);
            for (uint32_t q = q0; q < q1; ++q)
                if (bits[(q - j) / 8] >> ((q - j) % 8) & 1) {
                    byte |= uint8_t(1u << (q - col));
                    if (strength) strength[q] = st[q - j];
                }
        } else {
            for (uint32_t q = q0; q < q1; ++q)
                if (fastIsCorner(rowPtr + q, stride, t, N)) {
                    byte |= uint8_t(1u << (q - col));
                    if (strength) strength[q] = uint8_t(fastStrength(rowPtr + q, stride, N));
                }
        }
        maskOut[k++] = byte;
    }
}
void CornerBits9(const uint8_t* r, uint32_t n, uint32_t s, uint32_t t, uint8_t* m, uint32_t lo, uint32_t hi,
                 uint8_t* st) {
    CornerBitsN<9>(r, n, s, t, m, lo, hi, st);
}
void CornerBits10(const uint8_t* r, uint32_t n, uint32_t s, uint32_t t, uint8_t* m, uint32_t lo, uint32_t hi,
                  uint8_t* st) {
    CornerBitsN<10>(r, n, s, t, m, lo, hi, st);
}

void DetectRow9(const uint8_t* r, uint32_t w, uint32_t s, uint32_t t, uint8_t* m, uint32_t b) {
    DetectRowN<9>(r, w, s, t, m, b);
}
void DetectRow10(const uint8_t* r, uint32_t w, uint32_t s, uint32_t t, uint8_t* m, uint32_t b) {
    DetectRowN<10>(r, w, s, t, m, b);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(DetectRow9);
HWY_EXPORT(DetectRow10);
HWY_EXPORT(CoarseRange);
HWY_EXPORT(CornerBits9);
HWY_EXPORT(CornerBits10);

void fastCornerBits(const uint8_t* rowPtr, uint32_t nCols, uint32_t stride, uint32_t barrier, uint8_t* maskOut,
                    uint32_t lo, uint32_t hi, int n, uint8_t* strength) {
    if (n == 10)
        HWY_DYNAMIC_DISPATCH(CornerBits10)(rowPtr, nCols, stride, barrier, maskOut, lo, hi, strength);
    else
        HWY_DYNAMIC_DISPATCH(CornerBits9)(rowPtr, nCols, stride, barrier, maskOut, lo, hi, strength);
}

void fastCoarseRange(const uint8_t* rowPtr, uint32_t nCols, uint32_t stride, uint32_t barrier, uint8_t* maskOut,
                     uint32_t lo, uint32_t hi) {
    HWY_DYNAMIC_DISPATCH(CoarseRange)(rowPtr, nCols, stride, barrier, maskOut, lo, hi);
}

void fastDetectRow(const uint8_t* rowPtr, uint32_t width, uint32_t stride, uint32_t barrier, uint8_t* maskOut,
                   uint32_t b, int n) {
    if (n == 10)
        HWY_DYNAMIC_DISPATCH(DetectRow10)(rowPtr, width, stride, barrier, maskOut, b);
    else
        HWY_DYNAMIC_DISPATCH(DetectRow9)(rowPtr, width, stride, barrier, maskOut, b);
}

}  // namespace orv

extern "C" {

ORVIK_API void fast9_detect(const uint8_t* rowPtr, uint32_t width, uint32_t stride, uint32_t barrier,
                            uint8_t* maskOut, uint32_t b) {
    orv::fastDetectRow(rowPtr, width, stride, barrier, maskOut, b, 9);
}

ORVIK_API void fast10_detect(const uint8_t* rowPtr, uint32_t width, uint32_t stride, uint32_t barrier,
                             uint8_t* maskOut, uint32_t b) {
    orv::fastDetectRow(rowPtr, width, stride, barrier, maskOut, b, 10);
}

}  // extern "C"
#endif  // HWY_ONCE
