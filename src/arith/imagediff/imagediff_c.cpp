// Image difference: the scalar-unit block kernels and the reference forms.
#include <cstdint>
#include <cstring>

#include "arith/imagediff/imagediff.h"
#include "orv_check.h"

namespace orv {
namespace {

// A block of rows of a row function; strides in bytes, rows placed in 64 bits.
template <class S, class D>
void blockRows(void (*row)(const S*, const S*, uint32_t, D*), const S* a, const S* b, uint32_t w, uint32_t rows,
               size_t ss, D* d, size_t ds) {
    for (size_t y = 0; y < rows; ++y)
        row(reinterpret_cast<const S*>(bytes(a) + y * ss), reinterpret_cast<const S*>(bytes(b) + y * ss), w,
            reinterpret_cast<D*>(bytes(d) + y * ds));
}

// A scalar-unit kernel: its rows, run only when src1, src2, dst and both
// strides are multiples of 8 (else nothing is written).
template <class S, class D>
void whenWords8(void (*row)(const S*, const S*, uint32_t, D*), const S* a, const S* b, uint32_t w, uint32_t rows,
                uint32_t ss, D* d, uint32_t ds) {
    if (allAligned(8, a, b, d, ss, ds)) blockRows(row, a, b, w, rows, ss, d, ds);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// ---- scalar-unit kernels ----
// On this host the scalar unit runs the dispatched vector rows behind the
// kernels' alignment gates; the rows read and write exactly their bytes.

ORVIK_API void imageDiffu8Z(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t rows,
                            uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    whenWords8(imageDiffu8Row, src1, src2, width, rows, srcStride, dst, dstStride);
}

ORVIK_API void imageDiffs16Z(const int16_t* src1, const int16_t* src2, uint32_t width, uint32_t rows,
                             uint32_t srcStride, int16_t* dst, uint32_t dstStride) {
    whenWords8(imageDiffs16Row, src1, src2, width, rows, srcStride, dst, dstStride);
}

ORVIK_API void imageDiffu8s8Z(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t rows,
                              uint32_t srcStride, int8_t* dst, uint32_t dstStride) {
    whenWords8(imageDiffu8s8Row, src1, src2, width, rows, srcStride, dst, dstStride);
}

// Strides in elements: the rows are placed in 64 bits (four times a stride
// may not fit 32).
ORVIK_API void ImageDifff32Z_asm(const float* src1, const float* src2, uint32_t width, uint32_t rows,
                                 uint32_t srcStride, float* dst, uint32_t dstStride) {
    blockRows(imageDifff32Row, src1, src2, width, rows, size_t(srcStride) * 4, dst, size_t(dstStride) * 4);
}

ORVIK_API void ImageDiffu8f32Z_asm(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t rows,
                                   uint32_t srcStride, float* dst, uint32_t dstStride) {
    blockRows(imageDiffu8f32Row, src1, src2, width, rows, srcStride, dst, size_t(dstStride) * 4);
}

ORVIK_API void ImageDifffV32Z_asm(const float* src1, const dspfloat* src2, uint32_t width, uint32_t rows,
                                  uint32_t srcStride, uint32_t* dst, uint32_t dstStride, uint32_t circBytes,
                                  uint32_t mask) {
    const uint32_t count = circBytes / sizeof(dspfloat);
    if (!count) return;
    uint32_t k = 0;  // next number of the circular buffer, continuing across rows
    for (uint32_t y = 0; y < rows; ++y) {
        const float* a = src1 + size_t(y) * srcStride;
        uint32_t* d = dst + size_t(y) * dstStride;
        for (uint32_t x = 0; x < width; ++x) {
            const float r = dspfloat_to_float_asm(dspfloat_sub_asm(float_to_dspfloat_asm(a[x]), src2[k]));
            k = k + 1 == count ? 0 : k + 1;
            uint32_t bits;
            std::memcpy(&bits, &r, sizeof bits);
            d[x] = bits & mask;
        }
    }
}

// ---- reference forms ----

ORVIK_API void orvImageDiffu8C(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t height,
                               uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    binaryRows<uint8_t>(src1, src2, width, height, srcStride, srcStride, dst, dstStride, ImageDiffU8Op{});
}

ORVIK_API void orvImageDiffs16C(const int16_t* src1, const int16_t* src2, uint32_t width, uint32_t height,
                                uint32_t srcStride, int16_t* dst, uint32_t dstStride) {
    binaryRows<int16_t>(src1, src2, width, height, srcStride, srcStride, dst, dstStride, ImageDiffS16Op{});
}

ORVIK_API void orvImageDiffu8s8C(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t height,
                                 uint32_t srcStride, int8_t* dst, uint32_t dstStride) {
    binaryRows<uint8_t, int8_t>(src1, src2, width, height, srcStride, srcStride, dst, dstStride, ImageDiffU8S8Op{});
}

ORVIK_API void orvImageDifff32C(const float* src1, const float* src2, uint32_t width, uint32_t height,
                                uint32_t srcStride, float* dst, uint32_t dstStride) {
    binaryRows<float>(src1, src2, width, height, srcStride, srcStride, dst, dstStride, ImageDiffF32Op{});
}

ORVIK_API void orvImageDiffu8f32C(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t height,
                                  uint32_t srcStride, float* dst, uint32_t dstStride) {
    binaryRows<uint8_t, float>(src1, src2, width, height, srcStride, srcStride, dst, dstStride, ImageDiffU8F32Op{});
}

}  // extern "C"
