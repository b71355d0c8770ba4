// The fast edge-pixel line scans, dispatched per CPU: the detection rule of
// a vector of pixels at once (loads along a row, gathers down a column) into
// a bit mask, which the scan walks with its jumps; the pixels after the last
// whole vector take the C form.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "shape/edgepixel/edgepixel_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "shape/edgepixel/edgepixel.h"
#include "orv_mem.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The rule over a vector of pixels: m their magnitudes, load(k) the
// vectors of the gradient pairs (k = 0) and of the left, right, upper and
// lower magnitudes (k = 1 .. 4), asked only when a pixel reaches the
// threshold (most do not).
template <class D, class V, class Load>
HWY_INLINE uint64_t QualifyBits(D d, V m, V thr, const Load& load) {
    const V sign = hn::Set(d, int32_t(INT32_MIN));
    const auto below = hn::Gt(hn::Xor(thr, sign), hn::Xor(m, sign));  // unsigned m < threshold
    if (hn::AllTrue(d, below)) return 0;
    const V gg = load(0);
    const V gx = hn::ShiftRight<16>(hn::ShiftLeft<16>(gg)), gy = hn::ShiftRight<16>(gg);
    const auto horiz = hn::Gt(hn::Abs(gx), hn::Abs(gy));
    const V n1 = hn::IfThenElse(horiz, load(1), load(3)), n2 = hn::IfThenElse(horiz, load(2), load(4));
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
            const int32_t* at[5] = {g32 + p, mp - 1, mp + 1, mp - S, mp + S};
            bits = QualifyBits(d, hn::GatherIndex(d, mp, idx), thr, [&](int k) { return hn::GatherIndex(d, at[k], idx); });
        } else {
            const int32_t* mp = m32 + p;
            const int32_t* at[5] = {g32 + p, mp - 1, mp + 1, mp - S, mp + S};
            bits = QualifyBits(d, hn::LoadU(d, mp), thr, [&](int k) { return hn::LoadU(d, at[k]); });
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

// The qualifying pixels of `cols` grid columns (x, x + g, ...) of `rows`
// rows from the pixel gxgy / mag point at, as one bit per pixel in `bits`
// (column k's rows in words k * words ..., zeroed by the caller): a vector
// of columns at a time, row after row, so the planes are read in memory
// order (a column's own pixels lie a row apart).
void MarkColumns(const int16_t* gxgy, const uint32_t* mag, uint32_t cols, uint32_t rows, uint32_t srcStride,
                 uint32_t threshold, uint32_t gridSize, uint64_t* bits, size_t words) {
    const hn::ScalableTag<int32_t> d;
    const size_t L = hn::Lanes(d);
    const size_t S = srcStride, g = gridSize;
    const int32_t* m32 = reinterpret_cast<const int32_t*>(mag);
    const int32_t* g32 = reinterpret_cast<const int32_t*>(gxgy);
    const auto thr = hn::Set(d, int32_t(threshold));
    const auto idx = hn::Mul(hn::Iota(d, 0), hn::Set(d, int32_t(g)));
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t k0 = 0; k0 < cols; k0 += uint32_t(L)) {
            const uint32_t lanes = uint32_t(std::min<size_t>(L, cols - k0));
            const size_t p = size_t(k0) * g + size_t(r) * S;
            const int32_t* mp = m32 + p;
            // Lanes beyond the last column read the chunk's first column again.
            const auto ix = lanes == L ? idx : hn::IfThenElseZero(hn::Lt(hn::Iota(d, 0), hn::Set(d, int32_t(lanes))), idx);
            const int32_t* at[5] = {g32 + p, mp - 1, mp + 1, mp - S, mp + S};
            uint64_t q = QualifyBits(d, hn::GatherIndex(d, mp, ix), thr, [&](int k) { return hn::GatherIndex(d, at[k], ix); });
            q &= lanes >= 64 ? ~uint64_t(0) : (uint64_t(1) << lanes) - 1;
            while (q) {
                const unsigned j = unsigned(__builtin_ctzll(q));
                q &= q - 1;
                bits[size_t(k0 + j) * words + r / 64] |= uint64_t(1) << (r % 64);
            }
        }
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
HWY_EXPORT(MarkColumns);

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

void edgeScanColumnsVec(const int16_t* gxgy, const uint32_t* mag, uint32_t cols, uint32_t rows, uint32_t srcStride,
                        uint32_t threshold, uint32_t maxPoints, uint32_t* count, orvPointu32* out, uint32_t x,
                        uint32_t firstRow, uint32_t gridSize) {
    const size_t words = (size_t(rows) + 63) / 64;
    const uint64_t bytes = uint64_t(cols) * words * 8;
    const bool vec = uint64_t(HWY_MAX_BYTES / 4) * gridSize <= uint64_t(INT32_MAX) && bytes && bytes <= UINT32_MAX;
    ScopedBlock block(vec ? uint32_t(bytes) : 0, 64);
    if (!vec || !block) {
        // Column after column.
        for (uint32_t k = 0; k < cols && *count < maxPoints && rows; ++k) {
            const size_t p = size_t(k) * gridSize;
            vertical_scanline(gxgy + 2 * p, mag + p, rows - 1, srcStride, threshold, maxPoints, count, out,
                              uint32_t(x + k * gridSize), firstRow, gridSize);
        }
        return;
    }
    auto* bits = reinterpret_cast<uint64_t*>(block.get());
    std::memset(bits, 0, size_t(bytes));
    HWY_DYNAMIC_DISPATCH(MarkColumns)(gxgy, mag, cols, rows, srcStride, threshold, gridSize, bits, words);
    // Each column's points with its jumps, column after column.
    uint32_t c = *count;
    for (uint32_t k = 0; k < cols && c < maxPoints; ++k) {
        const uint64_t* col = bits + size_t(k) * words;
        uint64_t r = 0;
        while (r < rows && c < maxPoints) {
            size_t w = size_t(r / 64);
            uint64_t v = col[w] & (~uint64_t(0) << (r % 64));
            while (!v && ++w < words) v = col[w];
            if (!v) break;
            const uint64_t at = uint64_t(w) * 64 + unsigned(__builtin_ctzll(v));
            out[c].x = uint32_t(x + k * gridSize);
            out[c].y = uint32_t(firstRow + at);
            ++c;
            r = at + gridSize + 1;
        }
    }
    *count = c;
}

}  // namespace orv
#endif  // HWY_ONCE
