// Vector row kernels of the image differences, dispatched per CPU.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/imagediff/imagediff_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "arith/imagediff/imagediff.h"
#include "orv_rowloop-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// a - b clamped to [0, 255] on u8 lanes; saturated to s16 on s16 lanes.
struct DiffSatV {
    template <class D, class V>
    HWY_INLINE V operator()(D, V a, V b) const { return hn::SaturatedSub(a, b); }
};
// (a >> 1) - (b >> 1): both halves lie in [0, 127], so the byte difference
// is the s8 result.
struct DiffU8S8V {
    template <class D, class V>
    HWY_INLINE V operator()(D, V a, V b) const { return hn::Sub(hn::ShiftRight<1>(a), hn::ShiftRight<1>(b)); }
};

void DiffU8Row(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* d) {
    LanewiseRow<uint8_t>(n, DiffSatV(), d, a, b);
}
void DiffS16Row(const int16_t* a, const int16_t* b, uint32_t n, int16_t* d) {
    LanewiseRow<int16_t>(n, DiffSatV(), d, a, b);
}
void DiffU8S8Row(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* d) {
    LanewiseRow<uint8_t>(n, DiffU8S8V(), d, a, b);
}
void DiffF32Row(const float* a, const float* b, uint32_t n, float* d) {
    LanewiseRow<float>(n, [](auto, auto x, auto y) { return hn::Sub(x, y); }, d, a, b);
}

// float(a - b) of u8 sources: each lane's bytes widened to 32 bits.
struct DiffU8F32Op {
    hn::ScalableTag<float> df;
    hn::RebindToSigned<decltype(df)> di;
    hn::Rebind<uint8_t, decltype(df)> d8;
    size_t lanes() const { return hn::Lanes(df); }
    HWY_INLINE void operator()(float* out, const uint8_t* a, const uint8_t* b) const {
        const auto diff = hn::Sub(hn::PromoteTo(di, hn::LoadU(d8, a)), hn::PromoteTo(di, hn::LoadU(d8, b)));
        hn::StoreU(hn::ConvertTo(df, diff), df, out);
    }
};

void DiffU8F32Row(const uint8_t* a, const uint8_t* b, uint32_t n, float* d) { RowLoop(n, DiffU8F32Op(), d, a, b); }

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(DiffU8Row);
HWY_EXPORT(DiffS16Row);
HWY_EXPORT(DiffU8S8Row);
HWY_EXPORT(DiffF32Row);
HWY_EXPORT(DiffU8F32Row);

void imageDiffu8Row(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* d) {
    HWY_DYNAMIC_DISPATCH(DiffU8Row)(a, b, n, d);
}
void imageDiffs16Row(const int16_t* a, const int16_t* b, uint32_t n, int16_t* d) {
    HWY_DYNAMIC_DISPATCH(DiffS16Row)(a, b, n, d);
}
void imageDiffu8s8Row(const uint8_t* a, const uint8_t* b, uint32_t n, int8_t* d) {
    HWY_DYNAMIC_DISPATCH(DiffU8S8Row)(a, b, n, reinterpret_cast<uint8_t*>(d));
}
void imageDifff32Row(const float* a, const float* b, uint32_t n, float* d) {
    HWY_DYNAMIC_DISPATCH(DiffF32Row)(a, b, n, d);
}
void imageDiffu8f32Row(const uint8_t* a, const uint8_t* b, uint32_t n, float* d) {
    HWY_DYNAMIC_DISPATCH(DiffU8F32Row)(a, b, n, d);
}
}  // namespace orv

extern "C" {

// The row bytes only are read and written, so the vector length and the
// alignment of the rows choose nothing here.
ORVIK_API void ImageDiffu8ZAligned_wmu_asm(const uint8_t* src1, const uint8_t* src2, uint32_t width,
                                           uint32_t src1Stride, uint8_t* dst, uint32_t vlen) {
    orv::imageDiffu8Row(src1, src2, width, dst);
}

// width bytes: whole elements, then an odd last byte as the low byte of the
// difference of the elements it starts (their high bytes taken as 0).
ORVIK_API void ImageDiffs16ZAligned_wmu_asm(const int16_t* src1, const int16_t* src2, uint32_t width,
                                            uint32_t src1Stride, int16_t* dst, uint32_t vlen) {
    orv::imageDiffs16Row(src1, src2, width / 2, dst);
    if (width % 2) {
        const uint32_t last = width - 1;
        const int16_t d = orv::ImageDiffS16Op{}(orv::bytes(src1)[last], orv::bytes(src2)[last]);
        orv::bytes(dst)[last] = uint8_t(d);
    }
}

ORVIK_API void ImageDiffu8s8ZAligned_wmu_asm(const uint8_t* src1, const uint8_t* src2, uint32_t width,
                                             uint32_t src1Stride, int8_t* dst, uint32_t vlen) {
    orv::imageDiffu8s8Row(src1, src2, width, dst);
}

}  // extern "C"
#endif  // HWY_ONCE
