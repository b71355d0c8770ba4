#ifndef ORVIK_ARITH_SETELEMENTS_H
#define ORVIK_ARITH_SETELEMENTS_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Set elements: every pixel of the image becomes the value, or, when the
 * mask applies, exactly the pixels whose mask byte is non-zero (the others
 * keep their contents). The mask applies when mask is non-null and dstWidth
 * <= maskStride; otherwise it is ignored. dstStride is in bytes, 0 meaning
 * dstWidth times the bytes per pixel; floats are written as their bit
 * patterns. Multi-channel values are in memory order. Bad arguments (null
 * dst, zero sizes, a stride below the row) are reported in the log and
 * nothing is written. Staging memory that cannot be had is reported and the
 * elements are set on the scalar path all the same. */
ORVIK_API void orvSetElementsu8(uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                uint8_t value, const uint8_t *mask, uint32_t maskStride);
ORVIK_API void orvSetElementss32(int32_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                 int32_t value, const uint8_t *mask, uint32_t maskStride);
ORVIK_API void orvSetElementsf32(float *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride, float value,
                                 const uint8_t *mask, uint32_t maskStride);
ORVIK_API void orvSetElementsc4u8(uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                  uint8_t value1, uint8_t value2, uint8_t value3, uint8_t value4,
                                  const uint8_t *mask, uint32_t maskStride);
ORVIK_API void orvSetElementsc4s32(int32_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                   int32_t value1, int32_t value2, int32_t value3, int32_t value4,
                                   const uint8_t *mask, uint32_t maskStride);
ORVIK_API void orvSetElementsc4f32(float *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                   float value1, float value2, float value3, float value4, const uint8_t *mask,
                                   uint32_t maskStride);
ORVIK_API void orvSetElementsc3u8(uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                  uint8_t value1, uint8_t value2, uint8_t value3, const uint8_t *mask,
                                  uint32_t maskStride);
ORVIK_API void orvSetElementsc3s32(int32_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                   int32_t value1, int32_t value2, int32_t value3, const uint8_t *mask,
                                   uint32_t maskStride);
ORVIK_API void orvSetElementsc3f32(float *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                   float value1, float value2, float value3, const uint8_t *mask,
                                   uint32_t maskStride);

/* Scalar-unit row kernels (no checks; width >= 1, height >= 1). The fills
 * write nBytes bytes of each row, byte k from pattern[k % 16] (or % 12); the
 * masked kernels write the pixels whose mask byte is non-zero and nothing
 * else. The word kernels take 4-byte aligned rows. */
ORVIK_API void set_elem_16byte(uint8_t *dst, uint32_t nBytes, uint32_t height, uint32_t dstStride,
                               const uint8_t *pattern);
ORVIK_API void set_elem_12byte(uint8_t *dst, uint32_t nBytes, uint32_t height, uint32_t dstStride,
                               const uint8_t *pattern);
ORVIK_API void set_elem_masked_1byte(uint8_t *dst, uint32_t width, uint32_t height, uint32_t dstStride,
                                     uint8_t value, const uint8_t *mask, uint32_t maskStride);
/* value: channel 0 in bits 0..7, 1 in 8..15, 2 in 16..23. */
ORVIK_API void set_elem_masked_3bytes(uint8_t *dst, uint32_t width, uint32_t height, uint32_t dstStride,
                                      uint32_t value, const uint8_t *mask, uint32_t maskStride);
ORVIK_API void set_elem_masked_4bytes(uint8_t *dst, uint32_t width, uint32_t height, uint32_t dstStride,
                                      uint32_t value, const uint8_t *mask, uint32_t maskStride);
ORVIK_API void set_elem_masked_1word(uint32_t *dst, uint32_t width, uint32_t height, uint32_t dstStride,
                                     uint32_t value, const uint8_t *mask, uint32_t maskStride);
ORVIK_API void set_elem_masked_3words(uint32_t *dst, uint32_t width, uint32_t height, uint32_t dstStride,
                                      const uint32_t *words, const uint8_t *mask, uint32_t maskStride);
ORVIK_API void set_elem_masked_4words(uint32_t *dst, uint32_t width, uint32_t height, uint32_t dstStride,
                                      const uint32_t *words, const uint8_t *mask, uint32_t maskStride);

/* Vector row kernels for a held WMU context of VLEN bytes (64 or 128): dst
 * VLEN-aligned, n bytes of the row, full = n / VLEN >= 1 whole vectors. The
 * value vectors are VLEN bytes. Where a mask byte is zero the element keeps
 * its contents. */
ORVIK_API void SetElementsu8ZAligned_wmu_maskSet_asm(uint8_t *dst, uint32_t n, const uint8_t *valueVector,
                                                     uint32_t VLEN, const uint8_t *mask, uint32_t full);
ORVIK_API void SetElementsu8ZAligned_wmu_maskUnSet_asm(uint8_t *dst, uint32_t n, const uint8_t *valueVector,
                                                       uint32_t VLEN, uint32_t full);
/* One mask byte per 32-bit word. */
ORVIK_API void SetElementss32ZAligned_wmu_maskSet_asm(uint8_t *dst, uint32_t n, const uint8_t *valueVector,
                                                      uint32_t VLEN, const uint8_t *mask, uint32_t full);
ORVIK_API void SetElementss32ZAligned_wmu_maskUnSet_asm(uint8_t *dst, uint32_t n, const uint8_t *valueVector,
                                                        uint32_t VLEN, uint32_t full);

/* Three-channel mask expansion: for each VLEN-byte vector v of the count mask
 * bytes (ceil(count / VLEN) vectors, at least one) three vectors, byte i of
 * vector k being mask byte control_k[i] of v; with the controls below, mask
 * byte (k * VLEN + i) / 3. Only the count mask bytes are read (bytes past
 * them expand as zeros). */
ORVIK_API extern const uint8_t setElementsc3ExpandCtl128[3][128];
ORVIK_API extern const uint8_t setElementsc3ExpandCtl64[3][64];
ORVIK_API void setExpandedMaskc3_128B(const uint8_t *mask, uint8_t *out, uint32_t count, uint32_t VLEN,
                                      const uint8_t *control0, const uint8_t *control1, const uint8_t *control2);
ORVIK_API void setExpandedMaskc3s32_64B(const uint8_t *mask, uint8_t *out, uint32_t count, uint32_t VLEN,
                                        const uint8_t *control0, const uint8_t *control1, const uint8_t *control2);

/* Three-channel rows from the phase vectors P0, P1, P2 (the pixel pattern
 * starting at channel 0, 1 and 2): n / VLEN >= 1 whole vectors, cycling
 * P0, P2, P1 for 128-byte vectors and P0, P1, P2 for 64-byte ones. The
 * masked forms take one expanded mask byte per byte (c3u8) or per word
 * (c3s32). */
ORVIK_API void SetElementsc3u8ZAligned_wmu128B_maskSet_asm(uint8_t *dst, uint32_t n, const uint8_t *P0,
                                                           const uint8_t *P1, const uint8_t *P2,
                                                           const uint8_t *expandedMask, uint32_t unused);
ORVIK_API void SetElementsc3u8ZAligned_wmu64B_maskSet_asm(uint8_t *dst, uint32_t n, const uint8_t *P0,
                                                          const uint8_t *P1, const uint8_t *P2, uint32_t VLEN,
                                                          const uint8_t *expandedMask);
ORVIK_API void SetElementsc3s32ZAligned_wmu128B_maskSet_asm(uint8_t *dst, uint32_t n, const uint8_t *P0,
                                                            const uint8_t *P1, const uint8_t *P2, uint32_t VLEN,
                                                            const uint8_t *expandedMask);
ORVIK_API void SetElementsc3s32ZAligned_wmu64B_maskSet_asm(uint8_t *dst, uint32_t n, const uint8_t *P0,
                                                           const uint8_t *P1, const uint8_t *P2, uint32_t VLEN,
                                                           const uint8_t *expandedMask);
ORVIK_API void SetElementsc3s32ZAligned_wmu128B_maskUnSet_asm(uint8_t *dst, uint32_t n, const uint8_t *P0,
                                                              const uint8_t *P1, const uint8_t *P2, uint32_t VLEN);
ORVIK_API void SetElementsc3s32ZAligned_wmu64B_maskUnSet_asm(uint8_t *dst, uint32_t n, const uint8_t *P0,
                                                             const uint8_t *P1, const uint8_t *P2, uint32_t VLEN);
ORVIK_API void SetElementsc3u8ZAligned_wmu64B_maskUnSet_asm(uint8_t *dst, uint32_t n, const uint8_t *P0,
                                                            const uint8_t *P1, const uint8_t *P2, uint32_t VLEN);
/* Hands P0, P1, P2 to the next SetElementsc3u8ZAligned_wmu128B_maskUnSet_asm
 * on the same thread, which writes the whole row of n bytes: groups of
 * three vectors, then by selector (n / VLEN % 3, or 3 when that is 0) the
 * remaining whole vectors and the last n % VLEN bytes. */
ORVIK_API void setVDeltaRegisters(const uint8_t *P0, const uint8_t *P1, const uint8_t *P2);
ORVIK_API void SetElementsc3u8ZAligned_wmu128B_maskUnSet_asm(uint8_t *dst, uint32_t n, uint32_t VLEN,
                                                             uint32_t selector, uint32_t groups);
/* The first r < VLEN bytes of one vector: from the value vector where the
 * VLEN-aligned expanded mask selects them (one byte per byte, or per word),
 * or all of them. */
ORVIK_API void SetElementsc3u8ZAligned_wmu_maskSet_asm_setPredicate(uint8_t *dst, uint32_t r,
                                                                    const uint8_t *valueVector, uint32_t VLEN,
                                                                    const uint8_t *expandedMask);
ORVIK_API void SetElementsc3s32ZAligned_wmu_maskSet_asm_setPredicate(uint8_t *dst, uint32_t r,
                                                                     const uint8_t *valueVector, uint32_t VLEN,
                                                                     const uint8_t *expandedMask);
ORVIK_API void SetElementsc3u8ZAligned_wmu_maskUnSet_asm_setPredicate(uint8_t *dst, uint32_t r,
                                                                      const uint8_t *valueVector);
ORVIK_API void SetElementsc3s32ZAligned_wmu_maskUnSet_asm_setPredicate(uint8_t *dst, uint32_t r,
                                                                       const uint8_t *valueVector);

ORVIK_EXTERN_C_END

#endif
