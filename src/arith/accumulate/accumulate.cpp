// Weighted and squared accumulation: entries, band road, block routines,
// kernels and plain loops.
#include <cstddef>
#include <type_traits>

#include "accumulate.h"
#include "orv_check.h"
#include "orv_elementwise.h"
#include "orv_halide.h"
#include "orv_job.h"
#include "orv_log.h"

ORV_LOG_FILE("orvikArithmZ");

namespace orv {
namespace {

constexpr uint32_t kBandRows = 40;  // rows per band; fewer rows run on the caller's thread

// Runs rows(first, count) over the image: in 40-row bands on every pool
// worker from 40 rows on, else once on the caller's thread.
template <class F>
void overRows(uint32_t height, F&& rows) {
    auto band = [&](const Band& b) { rows(b.first, b.count); };
    if (height >= kBandRows)
        runBands(BandPlan{.file = kOrvLogFile, .rows = height, .chunk = kBandRows, .jobs = poolWorkers()}, band);
    else
        runInline(height, band);
}

// Rows of a u16 image lie at the stride rounded down to even.
inline uint32_t u16RowBytes(uint32_t stride) { return stride & ~1u; }

template <class T>
inline T* row(T* base, uint32_t y, uint32_t stride) {
    return reinterpret_cast<T*>(
        reinterpret_cast<std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>*>(base) + size_t(y) * stride);
}

// One row of the squared sum (u16 rows at any address).
inline void addSquaredRow(const uint8_t* a, const uint16_t* b, uint16_t* d, int32_t s, uint32_t width) {
    const uint8_t* pb = bytes(b);
    uint8_t* pd = bytes(d);
    for (uint32_t x = 0; x < width; ++x)
        storeAt<uint16_t>(pd + 2 * x, addSquared(a[x], loadAt<uint16_t>(pb + 2 * x), s));
}

// The weighted block routine: kernel over the first width & ~3 elements of
// rows of 8 or more, the formula for the rest.
void addWeightedBlock(const uint8_t* src1, uint32_t width, uint32_t rows, uint32_t src1Stride, const uint8_t* src2,
                      uint32_t src2Stride, int16_t A, int16_t B, uint8_t* dst, uint32_t dstStride) {
    const uint32_t kernelWidth = width >= 8 ? width & ~3u : 0;
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* a = src1 + size_t(y) * src1Stride;
        const uint8_t* b = src2 + size_t(y) * src2Stride;
        uint8_t* d = dst + size_t(y) * dstStride;
        if (kernelWidth) AddWeightedu8_asm(a, b, d, kernelWidth, A, B);
        for (uint32_t x = kernelWidth; x < width; ++x) d[x] = addWeighted(a[x], b[x], A, B);
    }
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
    const int32_t s = boundSquaredScale(scaleFactor);
    for (uint32_t y = 0; y < height; ++y)
        addSquaredRow(row(src1, y, src1Stride), row(src2, y, u16RowBytes(src2Stride)),
                      row(dst, y, u16RowBytes(dstStride)), s, width);
}

}  // namespace orv

// ---- kernels ----

extern "C" ORVIK_API void AddWeightedu8_asm(const uint8_t* src1, const uint8_t* src2, uint8_t* dst, uint32_t width,
                                            int32_t A, int32_t B) {
    const int16_t a16 = int16_t(A), b16 = int16_t(B);
    const uint32_t n = width & ~3u;
    for (uint32_t x = 0; x < n; ++x) dst[x] = orv::addWeighted(src1[x], src2[x], a16, b16);
}

extern "C" ORVIK_API void RowAddSquaredu8u16SRight(const uint8_t* src1, const uint16_t* src2, uint16_t* dst,
                                                   int32_t shift, uint32_t width) {
    orv::addSquaredRow(src1, src2, dst, std::min<int32_t>(shift & 0xff, orv::kSquaredScaleMax), width);
}

extern "C" ORVIK_API void RowAddSquaredu8u16SLeft(const uint8_t* src1, const uint16_t* src2, uint16_t* dst,
                                                  int32_t shift, uint32_t width) {
    orv::addSquaredRow(src1, src2, dst, -std::min<int32_t>(shift & 0xff, -orv::kSquaredScaleMin), width);
}

// ---- entries ----

extern "C" ORVIK_API orvStatus orvAddWeightedu8(const uint8_t* src1, uint32_t srcWidth, uint32_t srcHeight,
                                                uint32_t src1Stride, const uint8_t* src2, uint32_t src2Stride,
                                                float alpha, float beta, uint8_t* dst, uint32_t dstStride) {
    static constexpr char kName[] = "orvAddWeightedu8";
    ORV_LOG_RT(1, "%s:src1=%p, srcWidth=%d, srcHeight=%d, src1Stride=%d, src2=%p, src2Stride=%d, alpha=%f, beta=%f",
               kName, src1, srcWidth, srcHeight, src1Stride, src2, src2Stride, double(alpha), double(beta));
    ORV_LOG_RT(1, "%s:dst=%p, dstStride=%d", kName, dst, dstStride);
    if (!src1Stride) src1Stride = srcWidth;
    if (!src2Stride) src2Stride = srcWidth;
    if (!dstStride) dstStride = srcWidth;
    ORV_CHECK(src1 && src2 && dst, kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(srcWidth && srcHeight, kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(src1Stride >= srcWidth && src2Stride >= srcWidth && dstStride >= srcWidth, kName, ORV_BAD_ARGUMENT);

    const int16_t A = orv::q8Weight(alpha), B = orv::q8Weight(beta);
    if (orv::halideGate(srcWidth, srcHeight))
        return ORV_HALIDE_REPORT(
            orv::halideAddWeightedu8(src1, srcWidth, srcHeight, src1Stride, src2, src2Stride, A, B, dst, dstStride));

    if (!orv::allAligned(4, src1, src1Stride, src2, src2Stride)) {
        orv::addWeightedu8C(src1, srcWidth, srcHeight, src1Stride, src2, src2Stride, A, B, dst, dstStride);
        return ORV_SUCCESS;
    }
    orv::overRows(srcHeight, [&](uint32_t first, uint32_t count) {
        orv::addWeightedBlock(src1 + size_t(first) * src1Stride, srcWidth, count, src1Stride,
                              src2 + size_t(first) * src2Stride, src2Stride, A, B, dst + size_t(first) * dstStride,
                              dstStride);
    });
    return ORV_SUCCESS;
}

extern "C" ORVIK_API orvStatus orvAddSquaredu8u16(const uint8_t* src1, uint32_t width, uint32_t height,
                                                  uint32_t src1Stride, const uint16_t* src2, uint32_t src2Stride,
                                                  int32_t scaleFactor, uint16_t* dst, uint32_t dstStride) {
    static constexpr char kName[] = "orvAddSquaredu8u16";
    ORV_LOG_RT(1, "%s:src1=%p, width=%d, height=%d, src1Stride=%d, src2=%p, src2Stride=%d, scaleFactor=%d, dst=%p",
               kName, src1, width, height, src1Stride, src2, src2Stride, scaleFactor, dst);
    ORV_LOG_RT(1, "%s:dstStride=%d", kName, dstStride);
    if (!src1Stride) src1Stride = width;
    if (!src2Stride) src2Stride = 2 * width;
    if (!dstStride) dstStride = 2 * width;
    ORV_CHECK(src1 && src2 && dst, kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(width && height, kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(src1Stride >= width, kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(src2Stride >= 2 * width && dstStride >= 2 * width, kName, ORV_BAD_ARGUMENT);

    if (orv::halideGate(width, height))
        return ORV_HALIDE_REPORT(
            orv::halideAddSquaredu8u16(src1, width, height, src1Stride, src2, src2Stride, scaleFactor, dst, dstStride));

    // The kernels need 8-aligned rows and a scale above -16.
    const int32_t s = orv::boundSquaredScale(scaleFactor);
    const bool kernels = s > -16 && orv::allAligned(8, src1, src2, dst, src1Stride, src2Stride, dstStride);
    const uint32_t s2Row = orv::u16RowBytes(src2Stride), dRow = orv::u16RowBytes(dstStride);
    orv::overRows(height, [&](uint32_t first, uint32_t count) {
        const uint8_t* a = orv::row(src1, first, src1Stride);
        const uint16_t* b = orv::row(src2, first, s2Row);
        uint16_t* d = orv::row(dst, first, dRow);
        if (!kernels) {
            orv::addSquaredu8u16C(a, width, count, src1Stride, b, src2Stride, s, d, dstStride);
            return;
        }
        for (uint32_t y = 0; y < count; ++y) {
            const uint8_t* ar = orv::row(a, y, src1Stride);
            const uint16_t* br = orv::row(b, y, s2Row);
            uint16_t* dr = orv::row(d, y, dRow);
            if (s >= 0)
                RowAddSquaredu8u16SRight(ar, br, dr, s, width);
            else
                RowAddSquaredu8u16SLeft(ar, br, dr, -s, width);
        }
    });
    return ORV_SUCCESS;
}
