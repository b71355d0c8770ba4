// Weighted and squared accumulation: the row kernels and the plain loops.
#include "accumulate.h"
#include "orv_elementwise.h"
#include "orv_kit.h"

namespace orv {
namespace {

// One row of the squared sum (u16 rows at any address).
inline void addSquaredRow(const uint8_t* a, const uint16_t* b, uint16_t* d, int32_t s, uint32_t width) {
    // The u16 rows are handled as bytes through loadAt and storeAt, so neither b nor d has to be
    // even; element x lies at byte 2 * x.
    const uint8_t* pb = bytes(b);
    uint8_t* pd = bytes(d);
    for (uint32_t x = 0; x < width; ++x)
        storeAt<uint16_t>(pd + 2 * x, addSquared(a[x], loadAt<uint16_t>(pb + 2 * x), s));
}

}  // namespace

// ---- plain loops ----

void addWeightedu8C(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride, const uint8_t* src2,
                    uint32_t src2Stride, int16_t A, int16_t B, uint8_t* dst, uint32_t dstStride) {
    binaryRows<uint8_t>(src1, src2, width, height, src1Stride, src2Stride, dst, dstStride,
                        [=](uint8_t a, uint8_t b) { return addWeighted(a, b, A, B); });
}

void addSquaredu8u16C(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride, const uint16_t* src2,
                      uint32_t src2Stride, int32_t scaleFactor, uint16_t* dst, uint32_t dstStride) {
    // Bounding once before the rows keeps the shifts in addSquared below 32. A factor of 40
    // becomes 17, and the largest square then gives (65025 + 65536) >> 17 = 0.
    const int32_t s = boundSquaredScale(scaleFactor);
    for (uint32_t y = 0; y < height; ++y)
        addSquaredRow(rowAt(src1, y, src1Stride), rowAt(src2, y, u16RowBytes(src2Stride)),
                      rowAt(dst, y, u16RowBytes(dstStride)), s, width);
}

}  // namespace orv

// ---- kernels ----

extern "C" ORVIK_API void AddWeightedu8_asm(const uint8_t* src1, const uint8_t* src2, uint8_t* dst, uint32_t width,
                                            int32_t A, int32_t B) {
    // Only the low 16 bits of each weight count: 0x10100 acts as 256, a weight of 1.0.
    const int16_t a16 = int16_t(A), b16 = int16_t(B);
    // Columns are written in whole groups of four: width 10 stops after column 7, and a width
    // below 4 writes nothing.
    const uint32_t n = width & ~3u;
    for (uint32_t x = 0; x < n; ++x) dst[x] = orv::addWeighted(src1[x], src2[x], a16, b16);
}

extern "C" ORVIK_API void RowAddSquaredu8u16SRight(const uint8_t* src1, const uint16_t* src2, uint16_t* dst,
                                                   int32_t shift, uint32_t width) {
    // The low byte of shift is the count, so 256 acts as 0 and adds the plain square. From 17 on
    // the square rounds to 0 and dst equals src2.
    orv::addSquaredRow(src1, src2, dst, std::min<int32_t>(shift & 0xff, orv::kSquaredScaleMax), width);
}

extern "C" ORVIK_API void RowAddSquaredu8u16SLeft(const uint8_t* src1, const uint16_t* src2, uint16_t* dst,
                                                  int32_t shift, uint32_t width) {
    // Negated because addSquared shifts left for s <= 0: shift 2 with a = 10 adds 400. At the cap
    // of 16 a nonzero square already saturates.
    orv::addSquaredRow(src1, src2, dst, -std::min<int32_t>(shift & 0xff, -orv::kSquaredScaleMin), width);
}
