// Scaling kernels dispatched per CPU: the two-tap producer's passes (a
// source row widened to floats, its columns interpolated, two rows blended
// into bytes). Fused multiply-adds are fused on every target: targets
// without a fused vector multiply-add run the same loop one column at a
// time with std::fma.
#include <cmath>
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "resample/scale/scale_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "resample/scale/scale.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void WidenRow(const uint8_t* src, float* out, uint32_t n) {
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const hn::Rebind<uint8_t, decltype(df)> d8;
    const size_t N = hn::Lanes(df);
    size_t x = 0;
    for (; x + N <= n; x += N) hn::StoreU(hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(d8, src + x))), df, out + x);
    for (; x < n; ++x) out[x] = src[x];
}

void InterpolateColumns(const float* row, const scale::ColTaps& t, float* out, uint32_t c0, uint32_t c1) {
    // Gathers are slower than scalar loads on several x86 cores: one column
    // at a time, the multiply-add fused wherever the target has it.
    for (uint32_t j = c0; j < c1; ++j) out[j] = std::fma(t.w0[j], row[t.i0[j]], t.w1[j] * row[t.i1[j]]);
}

// Truncated to a byte: NaN 255, clamped to 0..255.
inline uint8_t byteOf(float v) {
    if (!(v >= 0.f)) return v != v ? 255 : 0;
    return v >= 255.f ? 255 : uint8_t(v);
}

void BlendRows(const float* top, const float* bottom, float w0, float w1, float offset, bool oneRow, uint8_t* out,
               uint32_t c0, uint32_t c1) {
    size_t j = c0;
#if HWY_NATIVE_FMA
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const hn::Rebind<uint8_t, decltype(df)> d8;
    const size_t N = hn::Lanes(df);
    const auto vw0 = hn::Set(df, w0), vw1 = hn::Set(df, w1), voff = hn::Set(df, offset);
    const auto zero = hn::Zero(df), top255 = hn::Set(df, 255.f);
    for (; j + N <= c1; j += N) {
        const auto b = hn::LoadU(df, bottom + j);
        auto v = oneRow ? hn::Add(b, voff) : hn::MulAdd(vw0, hn::LoadU(df, top + j), hn::Add(hn::Mul(vw1, b), voff));
        const auto nan = hn::Ne(v, v);
        v = hn::IfThenElse(nan, top255, hn::Min(hn::Max(v, zero), top255));
        hn::StoreU(hn::DemoteTo(d8, hn::ConvertTo(di, v)), d8, out + j);
    }
#endif
    for (; j < c1; ++j) out[j] = byteOf(oneRow ? bottom[j] + offset : std::fma(w0, top[j], w1 * bottom[j] + offset));
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(WidenRow);
HWY_EXPORT(InterpolateColumns);
HWY_EXPORT(BlendRows);
void scale::widenRow(const uint8_t* src, float* out, uint32_t n) { HWY_DYNAMIC_DISPATCH(WidenRow)(src, out, n); }
void scale::interpolateColumns(const float* row, const ColTaps& t, float* out, uint32_t c0, uint32_t c1) {
    HWY_DYNAMIC_DISPATCH(InterpolateColumns)(row, t, out, c0, c1);
}
void scale::blendRows(const float* top, const float* bottom, float w0, float w1, float offset, bool oneRow,
                      uint8_t* out, uint32_t c0, uint32_t c1) {
    HWY_DYNAMIC_DISPATCH(BlendRows)(top, bottom, w0, w1, offset, oneRow, out, c0, c1);
}
}  // namespace orv
#endif  // HWY_ONCE
