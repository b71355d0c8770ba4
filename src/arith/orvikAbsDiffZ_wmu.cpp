// Vector kernel of the 8-bit absolute difference, dispatched per CPU.
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/orvikAbsDiffZ_wmu.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "orv_absdiff.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// One row: whole native vectors, then the tail through a stack vector so
// that nothing outside the row is read or written.
void AbsDiffRowU8(const uint8_t* a, const uint8_t* b, uint32_t width, uint8_t* d) {
    const hn::ScalableTag<uint8_t> du8;
    const size_t N = hn::Lanes(du8);
    size_t x = 0;
    for (; x + 2 * N <= width; x += 2 * N) {
        const auto a0 = hn::LoadU(du8, a + x), b0 = hn::LoadU(du8, b + x);
        const auto a1 = hn::LoadU(du8, a + x + N), b1 = hn::LoadU(du8, b + x + N);
        hn::StoreU(hn::Or(hn::SaturatedSub(a0, b0), hn::SaturatedSub(b0, a0)), du8, d + x);
        hn::StoreU(hn::Or(hn::SaturatedSub(a1, b1), hn::SaturatedSub(b1, a1)), du8, d + x + N);
    }
    for (; x + N <= width; x += N) {
        const auto va = hn::LoadU(du8, a + x), vb = hn::LoadU(du8, b + x);
        hn::StoreU(hn::Or(hn::SaturatedSub(va, vb), hn::SaturatedSub(vb, va)), du8, d + x);
    }
    if (x < width) {
        HWY_ALIGN uint8_t ta[HWY_MAX_BYTES] = {}, tb[HWY_MAX_BYTES] = {};
        const size_t n = width - x;
        std::memcpy(ta, a + x, n);
        std::memcpy(tb, b + x, n);
        const auto va = hn::Load(du8, ta), vb = hn::Load(du8, tb);
        hn::Store(hn::Or(hn::SaturatedSub(va, vb), hn::SaturatedSub(vb, va)), du8, ta);
        std::memcpy(d + x, ta, n);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(AbsDiffRowU8);
}  // namespace orv

extern "C" ORVIK_API void AbsDiffu8ZAligned_wmu_asm(const uint8_t* src1, const uint8_t* src2, uint32_t width,
                                                    uint32_t stride, uint8_t* dst, uint32_t vlen) {
    (void)stride;
    (void)vlen;
    HWY_DYNAMIC_DISPATCH(orv::AbsDiffRowU8)(src1, src2, width, dst);
}
#endif
