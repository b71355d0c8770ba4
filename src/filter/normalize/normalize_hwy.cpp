// Local box normalisation: the float integral rows, dispatched per CPU so
// that the squares accumulate with the target's fused multiply-add.
#include <cmath>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter/normalize/normalize_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "filter/normalize/normalize.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// q + v * v rounded once.
HWY_INLINE float SquareAdd(float v, float q) {
#if HWY_NATIVE_FMA
    const hn::CappedTag<float, 1> d1;
    const auto x = hn::Set(d1, v);
    return hn::GetLane(hn::MulAdd(x, x, hn::Set(d1, q)));
#else
    return std::fma(v, v, q);
#endif
}

// Running sums of a row and of its squares, added to the rows above when
// there are some.
void IntegralRow(const float* src, const float* prevI, const float* prevJ, float* I, float* J, uint32_t count) {
    float s = 0.0f, q = 0.0f;
    for (uint32_t x = 0; x < count; ++x) {
        s = s + src[x];
        q = SquareAdd(src[x], q);
        I[x] = prevI ? prevI[x] + s : s;
        J[x] = prevJ ? prevJ[x] + q : q;
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(IntegralRow);
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvIntegratePatchf32_firstrow_asm(const float* src, float* intgrlRow, float* intgrlSqRow,
                                                 uint32_t count) {
    HWY_DYNAMIC_DISPATCH(IntegralRow)(src, nullptr, nullptr, intgrlRow, intgrlSqRow, count);
}

ORVIK_API void orvIntegratePatchf32_row_asm(const float* src, const float* prevIntgrlRow, const float* prevIntgrlSqRow,
                                            float* intgrlRow, float* intgrlSqRow, uint32_t count) {
    HWY_DYNAMIC_DISPATCH(IntegralRow)(src, prevIntgrlRow, prevIntgrlSqRow, intgrlRow, intgrlSqRow, count);
}

}  // extern "C"
#endif  // HWY_ONCE
