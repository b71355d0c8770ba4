// The fast edge-pixel line scans, dispatched per CPU: the detection rule of
// a vector of pixels at once (loads along a row, gathers down a column) into
// a bit mask, which the scan walks with its jumps; the pixels after the last
// whole vector take the C form.
#include <cstddef>
#include <cstdint>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "shape/edgepixel/edgepixel_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "shape/edgepixel/edgepixel.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <class D, class V>
HWY_INLINE uint64_t QualifyBits(D d, V m, V gg, V l, V r, V u, V dn, V thr) {
    const V sign = hn::Set(d, int32_t(INT32_MIN));
    const V gx = hn::ShiftRight<16>(hn::ShiftLeft<16>(gg)), gy = hn::ShiftRight<16>(gg);
    const auto horiz = hn::Gt(hn::Abs(gx), hn::Abs(gy));
    const V n1 = hn::IfThenElse(horiz, l, u), n2 = hn::IfThenElse(horiz, r, dn);
    const auto below = hn::Gt(hn::Xor(thr, sign), hn::Xor(m, sign));  // unsigned m < threshold
    const auto q = hn::AndNot(below, hn::And(hn::Gt(m, n1), hn::Gt(m, n2)));
    uint8_t bytes[8] = {};
    hn::StoreMaskBits(d, q, bytes);
    uint64_t bits;
    std::memcpy(&bits, bytes, 8);
    return bits;
}

// kColumn: pixels srcStride elements apart, else adjacent.
template <bool kColumn>
void ScanLine(const int16_t* gxgy, const uint32_t* mag, uint32_t lastIndex, uint32_t srcStride, uint32_t threshold,
              uint32_t maxPoints, uint32_t* count, orvPointu32* out, uint32_t fixed, uint32_t first,
              uint32_t gridSize) {
    const hn::ScalableTag<int32_t> d;
    using V = hn::Vec<decltype(d)>;
    const size_t L = hn::Lanes(d);
    const size_t S = srcStride;
    const size_t step = kColumn ? S : 1;
    const uint64_t n = uint64_t(lastIndex) + 1, jump = uint64_t(gridSize) + 1;
    // Down a column, gathers take 32-bit element indices k * S for k <= L.
    const bool whole = !kColumn || uint64_t(L + 1) * S <= uint64_t(INT32_MAX);
    const int32_t* m32 = reinterpret_cast<const int32_t*>(mag);
    const int32_t* g32 = reinterpret_cast<const int32_t*>(gxgy);
    const V thr = hn::Set(d, int32_t(threshold));
    auto idx = hn::Zero(d);
    if (kColumn && whole) idx = hn::Mul(hn::Iota(d, 0), hn::Set(d, int32_t(S)));
    uint32_t c = *count;
    uint64_t i = 0;
    while (i < n && c < maxPoints) {
        if (!whole || i + L > n) {
            // The rest, one pixel at a time.
            uint32_t cc = c;
            edgeScanLineC(gxgy + 2 * i * step, mag + i * step, uint32_t(n - 1 - i), S, kColumn, threshold, maxPoints,
                          &cc, out, kColumn ? fixed : uint32_t(first + i), kColumn ? uint32_t(first + i) : fixed,
                          gridSize);
            c = cc;
            break;
        }
        const size_t p = size_t(i) * step;
        uint64_t bits;
        if constexpr (kColumn) {
            const int32_t* mp = m32 + p;
            bits = QualifyBits(d, hn::GatherIndex(d, mp, idx), hn::GatherIndex(d, g32 + p, idx),
                               hn::GatherIndex(d, mp - 1, idx), hn::GatherIndex(d, mp + 1, idx),
                               hn::GatherIndex(d, mp - S, idx), hn::GatherIndex(d, mp + S, idx), thr);
        } else {
            const int32_t* mp = m32 + p;
            bits = QualifyBits(d, hn::LoadU(d, mp), hn::LoadU(d, g32 + p), hn::LoadU(d, mp - 1), hn::LoadU(d, mp + 1),
                               hn::LoadU(d, mp - S), hn::LoadU(d, mp + S), thr);
        }
        uint64_t next = i + L;
        while (bits) {
            const unsigned k = unsigned(__builtin_ctzll(bits));
            if (c >= maxPoints) break;
            const uint64_t pos = i + k;
            const uint32_t along = uint32_t(first + pos);
            out[c].x = kColumn ? fixed : along;
            out[c].y = kColumn ? along : fixed;
            ++c;
            const uint64_t after = pos + jump;
            if (after >= i + L) {
                next = after;
                break;
            }
            bits &= ~uint64_t(0) << (after - i);
        }
        i = next;
    }
    *count = c;
}

void ScanRow(const int16_t* gxgy, const uint32_t* mag, uint32_t lastIndex, uint32_t srcStride, uint32_t threshold,
             uint32_t maxPoints, uint32_t* count, orvPointu32* out, uint32_t row, uint32_t firstCol,
             uint32_t gridSize) {
    ScanLine<false>(gxgy, mag, lastIndex, srcStride, threshold, maxPoints, count, out, row, firstCol, gridSize);
}

void ScanColumn(const int16_t* gxgy, const uint32_t* mag, uint32_t lastIndex, uint32_t srcStride, uint32_t threshold,
                uint32_t maxPoints, uint32_t* count, orvPointu32* out, uint32_t col, uint32_t firstRow,
                uint32_t gridSize) {
    ScanLine<true>(gxgy, mag, lastIndex, srcStride, threshold, maxPoints, count, out, col, firstRow, gridSize);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(ScanRow);
HWY_EXPORT(ScanColumn);

void edgeScanRowVec(const int16_t* gxgy, const uint32_t* mag, uint32_t lastIndex, uint32_t srcStride,
                    uint32_t threshold, uint32_t maxPoints, uint32_t* count, orvPointu32* out, uint32_t row,
                    uint32_t firstCol, uint32_t gridSize) {
    HWY_DYNAMIC_DISPATCH(ScanRow)(gxgy, mag, lastIndex, srcStride, threshold, maxPoints, count, out, row, firstCol,
                                  gridSize);
}

void edgeScanColumnVec(const int16_t* gxgy, const uint32_t* mag, uint32_t lastIndex, uint32_t srcStride,
                       uint32_t threshold, uint32_t maxPoints, uint32_t* count, orvPointu32* out, uint32_t col,
                       uint32_t firstRow, uint32_t gridSize) {
    HWY_DYNAMIC_DISPATCH(ScanColumn)(gxgy, mag, lastIndex, srcStride, threshold, maxPoints, count, out, col,
                                     firstRow, gridSize);
}

}  // namespace orv
#endif  // HWY_ONCE
