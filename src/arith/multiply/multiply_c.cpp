// Element-wise multiply: the scalar-unit kernels and the reference forms.
#include "multiply.h"

// ---- scalar-unit kernels ----

#define ORV_MULTIPLY_KERNEL(name, S, D, rowsFn, saturate)                                                           \
    extern "C" ORVIK_API void name(const S* src1, uint32_t width, uint32_t height, uint32_t src1Stride,            \
                                   const S* src2, uint32_t src2Stride, int8_t scaleFactor, D* dst,                 \
                                   uint32_t dstStride) {                                                           \
        orv::rowsFn(src1, src1Stride, src2, src2Stride, dst, dstStride, width, height, scaleFactor, saturate);     \
    }
// The last argument picks wrapping or saturation; the sign of scaleFactor is handled inside the
// row function, so the scaleDown and scaleUp names for saturated u8 run the same code and accept
// either sign. With 20 * 20 = 400 and scaleFactor 0, the wrap kernel stores 400 & 255 = 144 and
// the sat kernels store 255. Strides are passed on in bytes as given, without the rounding to even
// of the reference forms.
ORV_MULTIPLY_KERNEL(elementMultiplyu8_wrap_asm, uint8_t, uint8_t, multiplyScaledRowsu8, false)
ORV_MULTIPLY_KERNEL(elementMultiplyu8_sat_scaleDown_asm, uint8_t, uint8_t, multiplyScaledRowsu8, true)
ORV_MULTIPLY_KERNEL(elementMultiplyu8_sat_scaleUp_asm, uint8_t, uint8_t, multiplyScaledRowsu8, true)
ORV_MULTIPLY_KERNEL(elementMultiplyu8s16_wrap_asm, uint8_t, int16_t, multiplyScaledRowsu8s16, false)
ORV_MULTIPLY_KERNEL(elementMultiplyu8s16_sat_scaleUp_asm, uint8_t, int16_t, multiplyScaledRowsu8s16, true)
ORV_MULTIPLY_KERNEL(elementMultiplys16_wrap_asm, int16_t, int16_t, multiplyScaledRowss16, false)
ORV_MULTIPLY_KERNEL(elementMultiplys16_sat_asm, int16_t, int16_t, multiplyScaledRowss16, true)
#undef ORV_MULTIPLY_KERNEL

extern "C" ORVIK_API void RowElementMultiplyu8u16_asm(const uint8_t* src1, uint32_t width, const uint8_t* src2,
                                                      uint16_t* dst) {
    // A single row starts at offset 0, so the strides have no effect and are passed as 0. The
    // largest product, 255 * 255 = 65025, fits uint16_t, so no overflow policy is needed.
    orv::multiplyRowsu8u16(src1, 0, src2, 0, dst, 0, width, 1);
}

// Here width counts floats, not bytes.
extern "C" ORVIK_API void RowElementMultiplyf32_asm(const float* src1, uint32_t width, const float* src2, float* dst) {
    orv::multiplyRowsf32(src1, 0, src2, 0, dst, 0, width, 1);
}

// ---- reference forms ----

extern "C" ORVIK_API orvStatus orvElementMultiplyu8C(const uint8_t* src1, uint32_t width, uint32_t height,
                                                     uint32_t src1Stride, const uint8_t* src2, uint32_t src2Stride,
                                                     int32_t scaleFactor, orvOverflowPolicy policy, uint8_t* dst,
                                                     uint32_t dstStride) {
    // Both element types are deduced as uint8_t, so odd strides are kept as they are. For 15 * 15
    // = 225 and scaleFactor 1 the result is (225 + 1) >> 1 = 113.
    return orv::scaledMultiplyC(src1, width, height, src1Stride, src2, src2Stride, scaleFactor, policy, dst,
                                dstStride);
}

extern "C" ORVIK_API orvStatus orvElementMultiplys16C(const int16_t* src1, uint32_t width, uint32_t height,
                                                      uint32_t src1Stride, const int16_t* src2, uint32_t src2Stride,
                                                      int32_t scaleFactor, orvOverflowPolicy policy, int16_t* dst,
                                                      uint32_t dstStride) {
    // The int16_t pointers make the byte strides round down to even, 101 to 100. Halves round up
    // for negative products too: -3 * 1 with scaleFactor 1 gives (-3 + 1) >> 1 = -1.
    return orv::scaledMultiplyC(src1, width, height, src1Stride, src2, src2Stride, scaleFactor, policy, dst,
                                dstStride);
}

extern "C" ORVIK_API void orvElementMultiplyu8u16C(const uint8_t* src1, uint32_t width, uint32_t height,
                                                   uint32_t src1Stride, const uint8_t* src2, uint32_t src2Stride,
                                                   uint16_t* dst, uint32_t dstStride) {
    // Only the destination holds 16-bit elements, so only its stride is made even. The product is
    // formed in int, and the cast back loses nothing.
    orv::binaryRows<uint8_t, uint16_t>(src1, src2, width, height, src1Stride, src2Stride, dst, dstStride & ~1u,
                                       [](uint8_t a, uint8_t b) { return uint16_t(a * b); });
}

extern "C" ORVIK_API void orvElementMultiplyf32C(const float* src1, uint32_t width, uint32_t height,
                                                 uint32_t src1Stride, const float* src2, uint32_t src2Stride,
                                                 float* dst, uint32_t dstStride) {
    // Clearing the low two bits makes each stride a multiple of sizeof(float), 4099 becoming 4096,
    // so every row keeps the alignment of the first.
    orv::binaryRows<float>(src1, src2, width, height, src1Stride & ~3u, src2Stride & ~3u, dst, dstStride & ~3u,
                           [](float a, float b) { return a * b; });
}
