#ifndef ORVIK_ARITH_ADDSUB_H
#define ORVIK_ARITH_ADDSUB_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* dst = src1 + src2 or src1 - src2 element by element. Each image has its
 * own stride in bytes (0: packed rows). policy 0 keeps the low bits of the
 * result (wrap), 1 clamps it to the destination's range (saturate); any
 * other value is rejected. Returns 0, or 3 on a bad argument (nothing is
 * written then). */
ORVIK_API orvStatus orvAddu8(const uint8_t *src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                             const uint8_t *src2, uint32_t src2Stride, orvOverflowPolicy policy, uint8_t *dst,
                             uint32_t dstStride);
ORVIK_API orvStatus orvSubtractu8(const uint8_t *src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                  const uint8_t *src2, uint32_t src2Stride, orvOverflowPolicy policy, uint8_t *dst,
                                  uint32_t dstStride);
ORVIK_API orvStatus orvAdds16_v2(const int16_t *src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                 const int16_t *src2, uint32_t src2Stride, orvOverflowPolicy policy, int16_t *dst,
                                 uint32_t dstStride);
ORVIK_API orvStatus orvSubtracts16(const int16_t *src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                   const int16_t *src2, uint32_t src2Stride, orvOverflowPolicy policy, int16_t *dst,
                                   uint32_t dstStride);
/* orvAdds16_v2 with saturation; it traces and reports as orvAdds16_v2. */
ORVIK_API orvStatus orvAdds16(const int16_t *src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                              const int16_t *src2, uint32_t src2Stride, int16_t *dst, uint32_t dstStride);
/* u16 + u8 -> u16. */
ORVIK_API orvStatus orvAddu16u8u16(const uint16_t *src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                   const uint8_t *src2, uint32_t src2Stride, orvOverflowPolicy policy, uint16_t *dst,
                                   uint32_t dstStride);
/* Widening forms: exact, no policy. */
ORVIK_API orvStatus orvSubtractu8s16(const uint8_t *src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                     const uint8_t *src2, uint32_t src2Stride, int16_t *dst, uint32_t dstStride);
ORVIK_API void orvAddu8u16(const uint8_t *src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                           const uint8_t *src2, uint32_t src2Stride, uint16_t *dst, uint32_t dstStride);
/* One IEEE single-precision addition per element. */
ORVIK_API void orvAddf32(const float *src1, uint32_t width, uint32_t height, uint32_t src1Stride, const float *src2,
                         uint32_t src2Stride, float *dst, uint32_t dstStride);

/* Vector row kernels: one row of rowLen (u8 and s16 kernels: bytes of the
 * row; u16 + u8: bytes of the u16 row; u8 -> 16-bit: elements). stride is not
 * read; vlen is the vector length of the caller's WMU context. Exactly the
 * row is written and nothing outside the source rows is read. */
ORVIK_API void addWrapu8ZAligned_wmu_asm(const uint8_t *src1, const uint8_t *src2, uint32_t rowLen, uint32_t stride,
                                         uint8_t *dst, uint32_t vlen);
ORVIK_API void addSaturateu8ZAligned_wmu_asm(const uint8_t *src1, const uint8_t *src2, uint32_t rowLen,
                                             uint32_t stride, uint8_t *dst, uint32_t vlen);
ORVIK_API void subtractWrapu8ZAligned_wmu_asm(const uint8_t *src1, const uint8_t *src2, uint32_t rowLen,
                                              uint32_t stride, uint8_t *dst, uint32_t vlen);
ORVIK_API void subtractSaturateu8ZAligned_wmu_asm(const uint8_t *src1, const uint8_t *src2, uint32_t rowLen,
                                                  uint32_t stride, uint8_t *dst, uint32_t vlen);
ORVIK_API void addWraps16ZAligned_wmu_asm(const int16_t *src1, const int16_t *src2, uint32_t rowLen, uint32_t stride,
                                          int16_t *dst, uint32_t vlen);
ORVIK_API void addSaturates16ZAligned_wmu_asm(const int16_t *src1, const int16_t *src2, uint32_t rowLen,
                                              uint32_t stride, int16_t *dst, uint32_t vlen);
ORVIK_API void subtractWraps16ZAligned_wmu_asm(const int16_t *src1, const int16_t *src2, uint32_t rowLen,
                                               uint32_t stride, int16_t *dst, uint32_t vlen);
ORVIK_API void subtractSaturates16ZAligned_wmu_asm(const int16_t *src1, const int16_t *src2, uint32_t rowLen,
                                                   uint32_t stride, int16_t *dst, uint32_t vlen);
ORVIK_API void addWrapu16u8u16ZAligned_wmu_asm(const uint16_t *src1, const uint8_t *src2, uint32_t rowLen,
                                               uint32_t stride, uint16_t *dst, uint32_t vlen);
ORVIK_API void addSaturateu16u8u16ZAligned_wmu_asm(const uint16_t *src1, const uint8_t *src2, uint32_t rowLen,
                                                   uint32_t stride, uint16_t *dst, uint32_t vlen);
ORVIK_API void subtractu8s16ZAligned_wmu_asm(const uint8_t *src1, const uint8_t *src2, uint32_t rowLen,
                                             uint32_t stride, int16_t *dst, uint32_t vlen);
ORVIK_API void Addu8u16ZAligned_wmu_asm(const uint8_t *src1, const uint8_t *src2, uint32_t rowLen, uint32_t stride,
                                        uint16_t *dst, uint32_t vlen);

/* Scalar-unit row kernels (pointers multiples of 8; exactly the row). */
ORVIK_API void RowAddu8u16_asm(const uint8_t *src1, uint32_t width, const uint8_t *src2, uint16_t *dst);
ORVIK_API void RowAddf32_asm(const float *src1, uint32_t width, const float *src2, float *dst);
/* Saturating s16 addition. */
ORVIK_API void RowAdds16_asm(const int16_t *src1, uint32_t width, const int16_t *src2, int16_t *dst);

/* ---- an image and a scalar ---- */

/* dst = src (op) scalar element by element; source and destination have
 * their own strides in bytes (0: packed rows). Return 0, or 3 on a bad
 * argument (nothing is written then). */

/* src + scalar, clamped to [-32768, 32767]. */
ORVIK_API orvStatus orvAddScalars16(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    int16_t scalar, int16_t *dst, uint32_t dstStride);
/* src + scalar and src * scalar, IEEE single precision. */
ORVIK_API orvStatus orvAddScalarf32(const float *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    float scalar, float *dst, uint32_t dstStride);
ORVIK_API orvStatus orvMultiplyScalarf32(const float *src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, float scalar, float *dst, uint32_t dstStride);
/* p = src * scalar; shift k > 0: (p + 2^(k-1)) >> k (halves round up);
 * k <= 0: p << -k in 32-bit arithmetic; then clamped to [-32768, 32767].
 * Shifts of 32 or more either way give 0. Returns 1 when the worker pool
 * refused a job (the result is still complete). */
ORVIK_API orvStatus orvMultiplyScalars16(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, int8_t scalar, int8_t shift, int16_t *dst,
                                         uint32_t dstStride);

/* Vector row kernel: rowLen bytes of s16, saturating addition of the low 16
 * bits of scalar; stride is not read. */
ORVIK_API void addScalars16ZAligned_wmu_asm(const int16_t *src, int32_t scalar, uint32_t rowLen, uint32_t stride,
                                            int16_t *dst, uint32_t vlen);
/* Vector row kernel of orvMultiplyScalars16's formula (factor: the low 16
 * bits of scalar): vectors whole vectors of the calling thread's WMU context
 * (128 bytes when it holds none), then remainingBytes bytes. */
ORVIK_API void multiplyscalars16_asm_wmu(const int16_t *src, uint32_t vectors, uint32_t remainingBytes, int16_t *dst,
                                         int32_t scalar, int32_t shift);

/* Scalar-unit row kernels: groups of 8 (s16 add) or 4 elements, then
 * remainder single elements; pointers multiples of 8. */
ORVIK_API void addscalars16_asm(const int16_t *src, uint32_t groups, uint32_t remainder, int16_t *dst,
                                int32_t scalar);
ORVIK_API void addscalarf32_asm(const float *src, uint32_t groups, uint32_t remainder, float *dst, float scalar);
ORVIK_API void multiplyscalarf32_asm(const float *src, uint32_t groups, uint32_t remainder, float *dst,
                                     float scalar);
ORVIK_API void multiplyscalars16_asm(const int16_t *src, uint32_t groups, uint32_t remainder, int16_t *dst,
                                     int32_t scalar, int32_t shift);

ORVIK_EXTERN_C_END

#endif
