// Weighted and squared accumulation: entries, the bands on the pool and the
// weighted block routine.
#include <cstddef>

#include "accumulate.h"
#include "orv_check.h"
#include "frame/halide/orv_halide.h"
#include "orv_kit.h"
#include "orv_log.h"

// Blends two u8 images by weights, or accumulates a u8 image into a u16 one under a scale factor.
// Each entry traces its arguments, checks the planes, and hands the image to Halide if halidePath
// accepts its size and strides. Otherwise it picks between row kernels and a C form by alignment,
// and for the squared entry also by scale. Work split by overRows may run on several threads at
// once, so a callback must write only the rows of its own band.
ORV_LOG_FILE("orvikArithmZ");

namespace orv {
namespace {

// Serves as both the band size and the threshold, so an image of exactly 40 rows already goes to
// the pool and one of 39 does not.
constexpr uint32_t kBandRows = 40;  // rows per band; fewer rows run on the caller's thread

// Runs rows(first, count) over the image: in 40-row bands on every pool
// worker from 40 rows on, else once on the caller's thread.
template <class F>
void overRows(uint32_t height, F&& rows) {
    // Adapts a Band to the plain (first, count) pair, so the same callback serves the pool and the
    // inline run.
    auto band = [&](const Band& b) { rows(b.first, b.count); };
    if (height >= kBandRows)
        runBands(BandPlan::pool(kOrvLogFile, height, kBandRows), band);
    else
        runInline(height, band);
}

// The weighted block routine: kernel over the first width & ~3 elements of
// rows of 8 or more, the formula for the rest.
void addWeightedBlock(const uint8_t* src1, uint32_t width, uint32_t rows, uint32_t src1Stride, const uint8_t* src2,
                      uint32_t src2Stride, int16_t A, int16_t B, uint8_t* dst, uint32_t dstStride) {
    // Rounds down to a multiple of 4, with 0 meaning no kernel call: width 11 gives 8 and leaves
    // elements 8 to 10 to the formula, while width 7 gives 0 and leaves all seven.
    const uint32_t kernelWidth = width >= 8 ? width & ~3u : 0;
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* a = rowAt(src1, y, src1Stride);
        const uint8_t* b = rowAt(src2, y, src2Stride);
        uint8_t* d = rowAt(dst, y, dstStride);
        if (kernelWidth) AddWeightedu8_asm(a, b, d, kernelWidth, A, B);
        // Starts where the kernel stopped, so the formula must agree with the kernel or a seam
        // would show at that column.
        for (uint32_t x = kernelWidth; x < width; ++x) d[x] = addWeighted(a[x], b[x], A, B);
    }
}

}  // namespace
}  // namespace orv

// ---- entries ----

extern "C" ORVIK_API orvStatus orvAddWeightedu8(const uint8_t* src1, uint32_t srcWidth, uint32_t srcHeight,
                                                uint32_t src1Stride, const uint8_t* src2, uint32_t src2Stride,
                                                float alpha, float beta, uint8_t* dst, uint32_t dstStride) {
    static constexpr char kName[] = "orvAddWeightedu8";
    // Traced ahead of the checks, so a rejected call is still logged, with the strides as the
    // caller passed them.
    ORV_LOG_RT(1, "%s:src1=%p, srcWidth=%d, srcHeight=%d, src1Stride=%d, src2=%p, src2Stride=%d, alpha=%f, beta=%f",
               kName, src1, srcWidth, srcHeight, src1Stride, src2, src2Stride, double(alpha), double(beta));
    ORV_LOG_RT(1, "%s:dst=%p, dstStride=%d", kName, dst, dstStride);
    // Strides go in by address, so the check can adjust them; everything after this must use the
    // variables as they stand then.
    if (!orv::checkPlanes(kName, srcWidth, srcHeight,
                          {{src1, &src1Stride, 1}, {src2, &src2Stride, 1}, {dst, &dstStride, 1}}))
        return ORV_BAD_ARGUMENT;

    // Weights are converted once, before a path is chosen, so Halide, the C form and the kernel
    // all work from the same A and B.
    const int16_t A = orv::q8Weight(alpha), B = orv::q8Weight(beta);
    if (orv::halidePath(srcWidth, srcHeight, {{src1Stride, 1}, {src2Stride, 1}, {dstStride, 1}}))
        return ORV_HALIDE_REPORT(
            orv::halideAddWeightedu8(src1, srcWidth, srcHeight, src1Stride, src2, src2Stride, A, B, dst, dstStride));

    // Only the sources decide here; dst and dstStride may have any alignment on the kernel path.
    // Failing the test runs the C form over the whole image on the caller's thread, whatever its
    // height.
    if (!orv::allAligned(4, src1, src1Stride, src2, src2Stride)) {
        orv::addWeightedu8C(src1, srcWidth, srcHeight, src1Stride, src2, src2Stride, A, B, dst, dstStride);
        return ORV_SUCCESS;
    }
    orv::overRows(srcHeight, [&](uint32_t first, uint32_t count) {
        // Pointers are moved to the band's first row because the block routine counts from 0: in a
        // band starting at row 40, its y = 2 is image row 42.
        orv::addWeightedBlock(orv::rowAt(src1, first, src1Stride), srcWidth, count, src1Stride,
                              orv::rowAt(src2, first, src2Stride), src2Stride, A, B, orv::rowAt(dst, first, dstStride),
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
    // The last number of each plane is its element size in bytes, 1 for the u8 source and 2 for
    // the u16 planes; the halidePath call repeats the same sizes.
    if (!orv::checkPlanes(kName, width, height, {{src1, &src1Stride, 1}, {src2, &src2Stride, 2}, {dst, &dstStride, 2}}))
        return ORV_BAD_ARGUMENT;

    if (orv::halidePath(width, height, {{src1Stride, 1}, {src2Stride, 2}, {dstStride, 2}}))
        return ORV_HALIDE_REPORT(
            orv::halideAddSquaredu8u16(src1, width, height, src1Stride, src2, src2Stride, scaleFactor, dst, dstStride));

    // The kernels need 8-aligned rows and a scale above -16.
    const int32_t s = orv::boundSquaredScale(scaleFactor);
    // Decided once for the whole image, so all bands take the same path. A bounded scale of -15
    // can still use the kernels, while -16 takes the C form.
    const bool kernels = s > -16 && orv::allAligned(8, src1, src2, dst, src1Stride, src2Stride, dstStride);
    // These row steps are for rowAt only; the C form is given src2Stride and dstStride themselves,
    // and the two kinds must not be swapped.
    const uint32_t s2Row = orv::u16RowBytes(src2Stride), dRow = orv::u16RowBytes(dstStride);
    orv::overRows(height, [&](uint32_t first, uint32_t count) {
        const uint8_t* a = orv::rowAt(src1, first, src1Stride);
        const uint16_t* b = orv::rowAt(src2, first, s2Row);
        uint16_t* d = orv::rowAt(dst, first, dRow);
        // Unlike the weighted entry, the C form runs inside the bands, so unaligned images of 40
        // rows or more still use the pool. The return leaves only this band's callback.
        if (!kernels) {
            orv::addSquaredu8u16C(a, width, count, src1Stride, b, src2Stride, s, d, dstStride);
            return;
        }
        for (uint32_t y = 0; y < count; ++y) {
            const uint8_t* ar = orv::rowAt(a, y, src1Stride);
            const uint16_t* br = orv::rowAt(b, y, s2Row);
            uint16_t* dr = orv::rowAt(d, y, dRow);
            // The sign picks the kernel and the count is passed as non-negative: s = 3 calls the
            // right form with 3, s = -3 the left form with 3. The kernels test above keeps -s
            // within 1 to 15.
            if (s >= 0)
                RowAddSquaredu8u16SRight(ar, br, dr, s, width);
            else
                RowAddSquaredu8u16SLeft(ar, br, dr, -s, width);
        }
    });
    return ORV_SUCCESS;
}
