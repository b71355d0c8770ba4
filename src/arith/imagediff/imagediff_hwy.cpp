// Vector row kernels of the image differences, dispatched per CPU.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/imagediff/imagediff_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "arith/orv_wmu_rows-inl.h"
#include "arith/imagediff/imagediff.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// a - b clamped to [0, 255] (on u8 lanes); on s16 lanes, saturated.
struct DiffSatV {
    template <class D, class V>
    HWY_INLINE V operator()(D, V a, V b) const { return hn::SaturatedSub(a, b); }
};
// a - b saturated to s16 (on s16 lanes).
// (a >> 1) - (b >> 1): both halves lie in [0, 127], so the byte difference
// is the s8 result.
struct DiffU8S8V {
    template <class D, class V>
    HWY_INLINE V operator()(D, V a, V b) const { return hn::Sub(hn::ShiftRight<1>(a), hn::ShiftRight<1>(b)); }
};

void DiffU8Row(const uint8_t* a, const uint8_t* b, uint32_t bytes, uint8_t* d) { TwoSrcRow<uint8_t>(a, b, bytes, d, DiffSatV()); }
void DiffS16Row(const uint8_t* a, const uint8_t* b, uint32_t bytes, uint8_t* d) { TwoSrcRow<int16_t>(a, b, bytes, d, DiffSatV()); }
void DiffU8S8Row(const uint8_t* a, const uint8_t* b, uint32_t bytes, uint8_t* d) { TwoSrcRow<uint8_t>(a, b, bytes, d, DiffU8S8V()); }

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(DiffU8Row);
HWY_EXPORT(DiffS16Row);
HWY_EXPORT(DiffU8S8Row);
}  // namespace orv

using orv::bytes;

extern "C" {

ORVIK_API void ImageDiffu8ZAligned_wmu_asm(const uint8_t* src1, const uint8_t* src2, uint32_t width,
                                           uint32_t src1Stride, uint8_t* dst, uint32_t vlen) {
    HWY_DYNAMIC_DISPATCH(orv::DiffU8Row)(src1, src2, width, dst);
}

ORVIK_API void ImageDiffs16ZAligned_wmu_asm(const int16_t* src1, const int16_t* src2, uint32_t width,
                                            uint32_t src1Stride, int16_t* dst, uint32_t vlen) {
    HWY_DYNAMIC_DISPATCH(orv::DiffS16Row)(bytes(src1), bytes(src2), width, bytes(dst));
}

ORVIK_API void ImageDiffu8s8ZAligned_wmu_asm(const uint8_t* src1, const uint8_t* src2, uint32_t width,
                                             uint32_t src1Stride, int8_t* dst, uint32_t vlen) {
    HWY_DYNAMIC_DISPATCH(orv::DiffU8S8Row)(src1, src2, width, bytes(dst));
}

}  // extern "C"
#endif  // HWY_ONCE
