// The Sobel filters' interior row kernel, dispatched per CPU: a column pass
// of the window's rows into 16-bit sums over a stack segment, then a row pass
// into 16-bit sums where they cannot overflow, saturated 32-bit sums
// otherwise. The exported 5x5 WMU row kernels run on it.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter/sobel/sobel_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "filter/sobel/sobel.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Output columns per stack segment.
constexpr size_t kSegment = 2048;
constexpr size_t kMaxTaps = 7;

HWY_INLINE int16_t Sat16(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); }

// One segment of at most kSegment outputs: the column sums over m + N - 1
// columns into col, then the row sums, the taps held in registers.
template <size_t N>
HWY_INLINE void ValidSegment(const uint8_t* const* rows, size_t x0, const int16_t* colTaps, const int16_t* rowTaps,
                             size_t m, bool exact16, int16_t* col, int16_t* o) {
    const hn::ScalableTag<int16_t> d;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const hn::ScalableTag<int32_t> d32;
    const hn::Rebind<int16_t, decltype(d32)> dh;
    const size_t L = hn::Lanes(d), L32 = hn::Lanes(d32);
    const size_t cols = m + N - 1;
    hn::Vec<decltype(d)> ct[N], rt[N];
    for (size_t j = 0; j < N; ++j) {
        ct[j] = hn::Set(d, colTaps[j]);
        rt[j] = hn::Set(d, rowTaps[j]);
    }
    // Whole vectors; the last one overlaps its predecessor when the row is
    // not a multiple of the lanes (the sums are the same).
    auto column = [&](size_t c) HWY_ATTR {
        hn::Vec<decltype(d)> p[N];
        for (size_t j = 0; j < N; ++j) p[j] = hn::Mul(ct[j], hn::PromoteTo(d, hn::LoadU(d8, rows[j] + x0 + c)));
        for (size_t step = 1; step < N; step *= 2)
            for (size_t j = 0; j + step < N; j += 2 * step) p[j] = hn::Add(p[j], p[j + step]);
        hn::StoreU(p[0], d, col + c);
    };
    size_t c = 0;
    for (; c + L <= cols; c += L) column(c);
    if (c < cols && cols >= L) {
        column(cols - L);
        c = cols;
    }
    for (; c < cols; ++c) {
        int32_t sum = 0;
        for (size_t j = 0; j < N; ++j) sum += colTaps[j] * rows[j][x0 + c];
        col[c] = int16_t(sum);
    }
    size_t x = 0;
    if (exact16) {
        auto row = [&](size_t x) HWY_ATTR {
            hn::Vec<decltype(d)> p[N];
            for (size_t i = 0; i < N; ++i) p[i] = hn::Mul(rt[i], hn::LoadU(d, col + x + i));
            for (size_t step = 1; step < N; step *= 2)
                for (size_t i = 0; i + step < N; i += 2 * step) p[i] = hn::Add(p[i], p[i + step]);
            hn::StoreU(p[0], d, o + x);
        };
        for (; x + L <= m; x += L) row(x);
        if (x < m && m >= L) {
            row(m - L);
            x = m;
        }
    } else {
        hn::Vec<decltype(d32)> rt32[N];
        for (size_t i = 0; i < N; ++i) rt32[i] = hn::Set(d32, rowTaps[i]);
        auto row = [&](size_t x) HWY_ATTR {
            hn::Vec<decltype(d32)> p[N];
            for (size_t i = 0; i < N; ++i) p[i] = hn::Mul(rt32[i], hn::PromoteTo(d32, hn::LoadU(dh, col + x + i)));
            for (size_t step = 1; step < N; step *= 2)
                for (size_t i = 0; i + step < N; i += 2 * step) p[i] = hn::Add(p[i], p[i + step]);
            hn::StoreU(hn::DemoteTo(dh, p[0]), dh, o + x);
        };
        for (; x + L32 <= m; x += L32) row(x);
        if (x < m && m >= L32) {
            row(m - L32);
            x = m;
        }
    }
    for (; x < m; ++x) {
        int32_t sum = 0;
        for (size_t i = 0; i < N; ++i) sum += rowTaps[i] * col[x + i];
        o[x] = Sat16(sum);
    }
}

template <size_t N>
void ValidRowN(const uint8_t* const* rows, const int16_t* colTaps, const int16_t* rowTaps, uint32_t count,
               int16_t* out) {
    int64_t colAbs = 0, rowAbs = 0;
    for (size_t i = 0; i < N; ++i) {
        colAbs += colTaps[i] < 0 ? -colTaps[i] : colTaps[i];
        rowAbs += rowTaps[i] < 0 ? -rowTaps[i] : rowTaps[i];
    }
    // The column sums are exact in 16 bits for taps of at most 128 in all
    // (the Sobel taps reach 64); the row sums where 255 * colAbs * rowAbs
    // fits.
    const bool exact16 = 255 * colAbs * rowAbs <= 32767;
    HWY_ALIGN int16_t col[kSegment + kMaxTaps + HWY_MAX_BYTES / 2];
    for (size_t x0 = 0; x0 < count; x0 += kSegment)
        ValidSegment<N>(rows, x0, colTaps, rowTaps, std::min<size_t>(kSegment, count - x0), exact16, col, out + x0);
}

void ValidRow(const uint8_t* const* rows, const int16_t* colTaps, const int16_t* rowTaps, uint32_t n,
              uint32_t count, int16_t* out) {
    switch (n) {
    case 3: return ValidRowN<3>(rows, colTaps, rowTaps, count, out);
    case 5: return ValidRowN<5>(rows, colTaps, rowTaps, count, out);
    default: return ValidRowN<7>(rows, colTaps, rowTaps, count, out);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(ValidRow);

void sobelValidRow(const uint8_t* const* rows, const int16_t* colTaps, const int16_t* rowTaps, uint32_t n,
                   uint32_t count, int16_t* out) {
    if (count && (n == 3 || n == 5 || n == 7)) HWY_DYNAMIC_DISPATCH(ValidRow)(rows, colTaps, rowTaps, n, count, out);
}

}  // namespace orv

#endif  // HWY_ONCE
