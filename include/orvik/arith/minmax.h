#ifndef ORVIK_ARITH_MINMAX_H
#define ORVIK_ARITH_MINMAX_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Minimum and maximum of an image with the location of each: the first
 * occurrence in row-major order (smallest row, then smallest column), the
 * same on every path. Strides are in bytes (0: packed rows); locations are
 * element coordinates. Result 0, or 3 for a null pointer, a zero size or a
 * stride below the row size (nothing is written then).
 *
 * Floating point: elements compare as IEEE values (-0 equals +0, the first
 * of them wins); NaN elements are never reported unless every element is
 * NaN, in which case both results are the element at (0, 0). */
ORVIK_API orvStatus orvMinMaxLocu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                   uint8_t *minVal, uint8_t *maxVal, uint32_t *minLocX, uint32_t *minLocY,
                                   uint32_t *maxLocX, uint32_t *maxLocY);
ORVIK_API orvStatus orvMinMaxLocu16(const uint16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint16_t *minVal, uint16_t *maxVal, uint32_t *minLocX, uint32_t *minLocY,
                                    uint32_t *maxLocX, uint32_t *maxLocY);
ORVIK_API orvStatus orvMinMaxLocs16(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    int16_t *minVal, int16_t *maxVal, uint32_t *minLocX, uint32_t *minLocY,
                                    uint32_t *maxLocX, uint32_t *maxLocY);
ORVIK_API orvStatus orvMinMaxLocu32(const uint32_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint32_t *minVal, uint32_t *maxVal, uint32_t *minLocX, uint32_t *minLocY,
                                    uint32_t *maxLocX, uint32_t *maxLocY);
ORVIK_API orvStatus orvMinMaxLocs32(const int32_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    int32_t *minVal, int32_t *maxVal, uint32_t *minLocX, uint32_t *minLocY,
                                    uint32_t *maxLocX, uint32_t *maxLocY);
ORVIK_API orvStatus orvMinMaxLocf32(const float *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    float *minVal, float *maxVal, uint32_t *minLocX, uint32_t *minLocY,
                                    uint32_t *maxLocX, uint32_t *maxLocY);

/* Plain C forms: the same checks and results. Rows advance by the stride in
 * whole elements (srcStride / element size). */
ORVIK_API orvStatus orvMinMaxLocu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint8_t *minVal, uint8_t *maxVal, uint32_t *minLocX, uint32_t *minLocY,
                                    uint32_t *maxLocX, uint32_t *maxLocY);
ORVIK_API orvStatus orvMinMaxLocu16C(const uint16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     uint16_t *minVal, uint16_t *maxVal, uint32_t *minLocX, uint32_t *minLocY,
                                     uint32_t *maxLocX, uint32_t *maxLocY);
ORVIK_API orvStatus orvMinMaxLocs16C(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     int16_t *minVal, int16_t *maxVal, uint32_t *minLocX, uint32_t *minLocY,
                                     uint32_t *maxLocX, uint32_t *maxLocY);
ORVIK_API orvStatus orvMinMaxLocu32C(const uint32_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     uint32_t *minVal, uint32_t *maxVal, uint32_t *minLocX, uint32_t *minLocY,
                                     uint32_t *maxLocX, uint32_t *maxLocY);
ORVIK_API orvStatus orvMinMaxLocs32C(const int32_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     int32_t *minVal, int32_t *maxVal, uint32_t *minLocX, uint32_t *minLocY,
                                     uint32_t *maxLocX, uint32_t *maxLocY);

/* Scalar-unit kernels over height rows of width elements (both >= 1), stride
 * in bytes. Each result holds the element (zero-extended for unsigned types,
 * sign-extended for signed ones, the bit pattern for f32) and its index:
 * 2 * (y * stride + x) for u8, the byte offset y * stride + size * x for the
 * 16- and 32-bit types, 4 * (y * width + x) for f32. u8 needs src and stride
 * at multiples of 4, the 16- and 32-bit types multiples of 8. */
typedef struct orvMinMaxKernelResult {
    uint32_t value;
    uint32_t index;
} orvMinMaxKernelResult;

ORVIK_API void orvMinMaxLocu8_asm(const uint8_t *src, uint32_t width, uint32_t height, uint32_t stride,
                                  orvMinMaxKernelResult *minResult, orvMinMaxKernelResult *maxResult);
ORVIK_API void orvMinMaxLocu16_asm(const uint16_t *src, uint32_t width, uint32_t height, uint32_t stride,
                                   orvMinMaxKernelResult *minResult, orvMinMaxKernelResult *maxResult);
ORVIK_API void orvMinMaxLocs16_asm(const int16_t *src, uint32_t width, uint32_t height, uint32_t stride,
                                   orvMinMaxKernelResult *minResult, orvMinMaxKernelResult *maxResult);
ORVIK_API void orvMinMaxLocu32_asm(const uint32_t *src, uint32_t width, uint32_t height, uint32_t stride,
                                   orvMinMaxKernelResult *minResult, orvMinMaxKernelResult *maxResult);
ORVIK_API void orvMinMaxLocs32_asm(const int32_t *src, uint32_t width, uint32_t height, uint32_t stride,
                                   orvMinMaxKernelResult *minResult, orvMinMaxKernelResult *maxResult);
ORVIK_API void orvMinMaxLocf32_asm(const float *src, uint32_t width, uint32_t height, uint32_t stride,
                                   orvMinMaxKernelResult *minResult, orvMinMaxKernelResult *maxResult);

/* Vector kernels: per lane, the first occurrence of the lane's minimum and
 * maximum over `rows` rows of `width` elements. Lane i (of 64 for the 8- and
 * 16-bit types, 32 for the 32-bit ones) sees the columns c with
 * c mod lanes = i; a lane's record changes only on a strictly smaller
 * (larger) element and starts at column laneIndexTable[i], row 0. partialOut
 * receives four arrays of the lane count, in this order: column and row of
 * each lane's minimum, column and row of its maximum (16-bit entries for the
 * 8- and 16-bit types, 32-bit for the others; 512 bytes in all). data and
 * stride are multiples of 128, width is at least 128 bytes' worth of
 * elements; columns and rows must fit the entries. */
ORVIK_API void minmaxlocu8_wmu_asm(const uint8_t *data, uint32_t rows, uint32_t width, uint32_t stride,
                                   const uint16_t *laneIndexTable, uint16_t *partialOut);
ORVIK_API void minmaxlocu16_wmu_asm(const uint16_t *data, uint32_t rows, uint32_t width, uint32_t stride,
                                    const uint16_t *laneIndexTable, uint16_t *partialOut);
ORVIK_API void minmaxlocs16_wmu_asm(const int16_t *data, uint32_t rows, uint32_t width, uint32_t stride,
                                    const uint16_t *laneIndexTable, uint16_t *partialOut);
ORVIK_API void minmaxlocu32_wmu_asm(const uint32_t *data, uint32_t rows, uint32_t width, uint32_t stride,
                                    const uint32_t *laneIndexTable, uint32_t *partialOut);
ORVIK_API void minmaxlocs32_wmu_asm(const int32_t *data, uint32_t rows, uint32_t width, uint32_t stride,
                                    const uint32_t *laneIndexTable, uint32_t *partialOut);

/* Minimum and maximum with their counts and up to a capacity of locations:
 * minCount (maxCount) receives the number of elements equal to the minimum
 * (maximum), which may exceed the capacity; minLocX/minLocY receive the
 * first min(minCount, nMinLocSize) of their positions in row-major order,
 * and likewise for the maximum. minLocX and minLocY hold at least
 * nMinLocSize entries each, maxLocX and maxLocY nMaxLocSize (any capacity:
 * no more entries than there are elements are written); they may be null
 * when their capacity is 0. An image without elements stores counts of 0 and
 * leaves the values untouched. Result 0, or 3 as below. The entry points trace their arguments and
 * refuse a stride below the row size (a row past 2^32 - 1 bytes included;
 * such rows overlap, and are no image): they report it and return 3 with
 * nothing written. The _v2C forms check
 * nothing. Rows advance by the stride in whole elements. Float
 * elements compare as IEEE values. */
ORVIK_API orvStatus orvMinMaxLocf32_v2(const float *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       float *minVal, float *maxVal, uint32_t *minLocX, uint32_t *minLocY,
                                       uint32_t *maxLocX, uint32_t *maxLocY, uint32_t *minCount, uint32_t *maxCount,
                                       uint32_t nMinLocSize, uint32_t nMaxLocSize);
ORVIK_API orvStatus orvMinMaxLocu8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                      uint8_t *minVal, uint8_t *maxVal, uint32_t *minLocX, uint32_t *minLocY,
                                      uint32_t *maxLocX, uint32_t *maxLocY, uint32_t *minCount, uint32_t *maxCount,
                                      uint32_t nMinLocSize, uint32_t nMaxLocSize);
ORVIK_API orvStatus orvMinMaxLocu16_v2(const uint16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       uint16_t *minVal, uint16_t *maxVal, uint32_t *minLocX, uint32_t *minLocY,
                                       uint32_t *maxLocX, uint32_t *maxLocY, uint32_t *minCount, uint32_t *maxCount,
                                       uint32_t nMinLocSize, uint32_t nMaxLocSize);
ORVIK_API orvStatus orvMinMaxLocs16_v2(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       int16_t *minVal, int16_t *maxVal, uint32_t *minLocX, uint32_t *minLocY,
                                       uint32_t *maxLocX, uint32_t *maxLocY, uint32_t *minCount, uint32_t *maxCount,
                                       uint32_t nMinLocSize, uint32_t nMaxLocSize);
ORVIK_API orvStatus orvMinMaxLocu32_v2(const uint32_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       uint32_t *minVal, uint32_t *maxVal, uint32_t *minLocX, uint32_t *minLocY,
                                       uint32_t *maxLocX, uint32_t *maxLocY, uint32_t *minCount, uint32_t *maxCount,
                                       uint32_t nMinLocSize, uint32_t nMaxLocSize);
ORVIK_API orvStatus orvMinMaxLocs32_v2(const int32_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       int32_t *minVal, int32_t *maxVal, uint32_t *minLocX, uint32_t *minLocY,
                                       uint32_t *maxLocX, uint32_t *maxLocY, uint32_t *minCount, uint32_t *maxCount,
                                       uint32_t nMinLocSize, uint32_t nMaxLocSize);
ORVIK_API orvStatus orvMinMaxLocf32_v2C(const float *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                        float *minVal, float *maxVal, uint32_t *minLocX, uint32_t *minLocY,
                                        uint32_t *maxLocX, uint32_t *maxLocY, uint32_t *minCount, uint32_t *maxCount,
                                        uint32_t nMinLocSize, uint32_t nMaxLocSize);
ORVIK_API orvStatus orvMinMaxLocu8_v2C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       uint8_t *minVal, uint8_t *maxVal, uint32_t *minLocX, uint32_t *minLocY,
                                       uint32_t *maxLocX, uint32_t *maxLocY, uint32_t *minCount, uint32_t *maxCount,
                                       uint32_t nMinLocSize, uint32_t nMaxLocSize);
ORVIK_API orvStatus orvMinMaxLocu16_v2C(const uint16_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                        uint32_t srcStride, uint16_t *minVal, uint16_t *maxVal, uint32_t *minLocX,
                                        uint32_t *minLocY, uint32_t *maxLocX, uint32_t *maxLocY, uint32_t *minCount,
                                        uint32_t *maxCount, uint32_t nMinLocSize, uint32_t nMaxLocSize);
ORVIK_API orvStatus orvMinMaxLocs16_v2C(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                        int16_t *minVal, int16_t *maxVal, uint32_t *minLocX, uint32_t *minLocY,
                                        uint32_t *maxLocX, uint32_t *maxLocY, uint32_t *minCount, uint32_t *maxCount,
                                        uint32_t nMinLocSize, uint32_t nMaxLocSize);
ORVIK_API orvStatus orvMinMaxLocu32_v2C(const uint32_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                        uint32_t srcStride, uint32_t *minVal, uint32_t *maxVal, uint32_t *minLocX,
                                        uint32_t *minLocY, uint32_t *maxLocX, uint32_t *maxLocY, uint32_t *minCount,
                                        uint32_t *maxCount, uint32_t nMinLocSize, uint32_t nMaxLocSize);
ORVIK_API orvStatus orvMinMaxLocs32_v2C(const int32_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                        int32_t *minVal, int32_t *maxVal, uint32_t *minLocX, uint32_t *minLocY,
                                        uint32_t *maxLocX, uint32_t *maxLocY, uint32_t *minCount, uint32_t *maxCount,
                                        uint32_t nMinLocSize, uint32_t nMaxLocSize);

ORVIK_EXTERN_C_END

#endif
