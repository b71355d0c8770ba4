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
constexpr size_t kSegment = 1024;
constexpr size_t kMaxTaps = 7;

HWY_INLINE int16_t Sat16(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); }

void ValidRow(const uint8_t* const* rows, const int16_t* colTaps, const int16_t* rowTaps, uint32_t n,
              uint32_t count, int16_t* out) {
    const hn::ScalableTag<int16_t> d;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const hn::ScalableTag<int32_t> d32;
    const hn::Rebind<int16_t, decltype(d32)> dh;
    const size_t N = hn::Lanes(d), N32 = hn::Lanes(d32);
    int64_t colAbs = 0, rowAbs = 0;
    for (uint32_t i = 0; i < n; ++i) {
        colAbs += colTaps[i] < 0 ? -colTaps[i] : colTaps[i];
        rowAbs += rowTaps[i] < 0 ? -rowTaps[i] : rowTaps[i];
    }
    // The column sums are exact in 16 bits for the Sobel taps (at most
    // 64 * 255); the row sums where 255 * colAbs * rowAbs fits.
    const bool exact16 = 255 * colAbs * rowAbs <= 32767;
    HWY_ALIGN int16_t col[kSegment + kMaxTaps + HWY_MAX_BYTES / 2];
    for (size_t x0 = 0; x0 < count; x0 += kSegment) {
        const size_t m = std::min<size_t>(kSegment, count - x0), cols = m + n - 1;
        size_t c = 0;
        for (; c + N <= cols; c += N) {
            auto acc = hn::Zero(d);
            for (uint32_t j = 0; j < n; ++j)
                if (colTaps[j])
                    acc = hn::Add(acc, hn::Mul(hn::Set(d, colTaps[j]), hn::PromoteTo(d, hn::LoadU(d8, rows[j] + x0 + c))));
            hn::StoreU(acc, d, col + c);
        }
        for (; c < cols; ++c) {
            int32_t s = 0;
            for (uint32_t j = 0; j < n; ++j) s += colTaps[j] * rows[j][x0 + c];
            col[c] = int16_t(s);
        }
        int16_t* o = out + x0;
        size_t x = 0;
        if (exact16) {
            for (; x + N <= m; x += N) {
                auto acc = hn::Zero(d);
                for (uint32_t i = 0; i < n; ++i)
                    if (rowTaps[i]) acc = hn::Add(acc, hn::Mul(hn::Set(d, rowTaps[i]), hn::LoadU(d, col + x + i)));
                hn::StoreU(acc, d, o + x);
            }
        } else {
            for (; x + N32 <= m; x += N32) {
                auto acc = hn::Zero(d32);
                for (uint32_t i = 0; i < n; ++i)
                    if (rowTaps[i])
                        acc = hn::Add(acc, hn::Mul(hn::Set(d32, rowTaps[i]), hn::PromoteTo(d32, hn::LoadU(dh, col + x + i))));
                hn::StoreU(hn::DemoteTo(dh, acc), dh, o + x);
            }
        }
        for (; x < m; ++x) {
            int32_t s = 0;
            for (uint32_t i = 0; i < n; ++i) s += rowTaps[i] * col[x + i];
            o[x] = Sat16(s);
        }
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
    if (count && n && n <= HWY_NAMESPACE::kMaxTaps) HWY_DYNAMIC_DISPATCH(ValidRow)(rows, colTaps, rowTaps, n, count, out);
}

namespace {

// The 5-tap row kernels: byte taps widened; null tables are the Sobel taps
// of the derivative (gx: smoothing down, derivative along).
void sobel5x5Row(const uint8_t* const* rows, int16_t* out, const int8_t* colTaps, const int8_t* rowTaps,
                 uint32_t nVectors, uint32_t tail, uint32_t vlen, bool gx) {
    const SobelTaps t = sobelTaps(5);
    int16_t c[5], r[5];
    for (int i = 0; i < 5; ++i) {
        c[i] = colTaps ? colTaps[i] : gx ? t.s[i] : t.d[i];
        r[i] = rowTaps ? rowTaps[i] : gx ? t.d[i] : t.s[i];
    }
    const uint64_t count = uint64_t(nVectors) * vlen + tail;
    if (count <= UINT32_MAX) sobelValidRow(rows, c, r, 5, uint32_t(count), out);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void sobel5x5_wmu_asm_gx(const uint8_t* const* rows, int16_t* out, const int8_t* colTaps,
                                   const int8_t* rowTaps, uint32_t nVectors, uint32_t tail, uint32_t vlen) {
    sobel5x5Row(rows, out, colTaps, rowTaps, nVectors, tail, vlen, true);
}

ORVIK_API void sobel5x5_wmu_asm_gy(const uint8_t* const* rows, int16_t* out, const int8_t* colTaps,
                                   const int8_t* rowTaps, uint32_t nVectors, uint32_t tail, uint32_t vlen) {
    sobel5x5Row(rows, out, colTaps, rowTaps, nVectors, tail, vlen, false);
}

}  // extern "C"
#endif  // HWY_ONCE
