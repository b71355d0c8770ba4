// Warps: entries of the perspective, affine patch and clipped affine warps,
// their checks, thresholds and the row blocks on the pool.
#include <algorithm>
#include <cstring>

#include "karvo.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_numeric.h"
#include "orvik/frame/numeric.h"
#include "resample/warp/warp.h"

extern "C" {
// __wrap_malloc and __wrap_free are called by name for the padded source of
// orvWarpPerspectiveu8_v4; a block taken from the first has to go back through the second.
void* __wrap_malloc(size_t size);
void __wrap_free(void* p);
}

ORV_LOG_FILE("orvikWarpZ");

namespace orv {
namespace {

// Multiplied by the worker count in inlineRows and held against the source height, not the
// destination height.
constexpr uint32_t kRowsPerWorkerInline = 40;  // perspective: up to 40 rows per worker on the caller's thread
// Held against the destination height alone, whatever the number of workers: 79 rows run on the
// caller's thread, 80 go to the pool.
constexpr uint32_t kTwoPlaneMinRows = 80;      // two planes: from this many destination rows on the pool
// Tested by orvWarpPerspectiveu8_v3 together with an even-width rule, so 18 is the narrowest width
// that reaches the kernel from there.
constexpr uint32_t kMinWidthNearest = 17;      // nearest neighbour: narrower sources take the C form
constexpr uint32_t kPatchMaxRowsInline = 30;   // affine patches: taller ones on the pool
// Serves as the threshold as well: a destination of 19 rows skips the pool, one of 20 goes through
// clippedChunks.
constexpr uint32_t kClipChunk = 20;            // clipped warps: rows per chunk

// ---- perspective ----

// The checks of the one- and three-channel entries, in their order; w the
// bytes per pixel. Strides are defaulted in place.
bool checkPersp(const char* name, uint32_t w, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                uint32_t& srcStride, const uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t& dstStride,
                const float* M) {
    // The products are 64-bit because three bytes times a 32-bit width can pass UINT32_MAX, and a
    // wrapped row length would slip past the stride tests below.
    const uint64_t dstRow = uint64_t(w) * dstWidth, srcRow = uint64_t(w) * srcWidth;
    // A zero stride means tightly packed rows. If the row does not fit 32 bits the stride stays 0
    // and the next test rejects it: w = 3 and dstWidth = 1431655766 give 4294967298 bytes.
    if (!dstStride && dstRow <= UINT32_MAX) dstStride = uint32_t(dstRow);
    // The comma expression reports first and then yields false. Each test passes its own __LINE__,
    // so the line number tells the failed tests apart.
    if (dstRow > dstStride) return orv_err_printf(name, __LINE__), false;
    if (!srcStride && srcRow <= UINT32_MAX) srcStride = uint32_t(srcRow);
    if (srcRow > srcStride) return orv_err_printf(name, __LINE__), false;
    // Zero sizes get this far because a row of 0 bytes passes the stride tests even with a stride
    // of 0.
    if (!dstHeight || !dstWidth || !srcHeight || !srcWidth) return orv_err_printf(name, __LINE__), false;
    if (!src || !dst || !M) return orv_err_printf(name, __LINE__), false;
    return true;
}

// The 16.16 kernels address sources up to 32768 pixels wide and high.
inline bool fixedFits(uint32_t srcWidth, uint32_t srcHeight) {
    // In 16.16 the pixel index 32767 becomes 2147418112, which still fits a signed 32-bit
    // position; index 32768 would be 2^31 and would not.
    return srcWidth <= kMaxFixedSource && srcHeight <= kMaxFixedSource;
}

// All rows as one block on the caller's thread, or on the pool in blocks of
// one vector group of rows (every row starts from its own index, so the
// result does not depend on the blocks); small blocks keep the workers
// evenly loaded.
void runPersp(const PerspCall& c, bool inlineCall) {
    // The inline way hands over rows 0 to dstHeight in one call, so no band plan is made.
    if (inlineCall) {
        perspBlock(c, 0, c.dstHeight);
        return;
    }
    // The bands refer to c, which is often a temporary of the caller, and orvWarpPerspectiveu8_v4
    // frees its padded source right after this call. Both rely on runBands returning only when the
    // last band is done.
    runBands(poolPlan(kOrvLogFile, c.dstHeight, kPerspRows), [&](const Band& b) { perspBlock(c, b.first, b.count); });
}

// Fills the first slot of each plane pair and leaves the second null with stride 0. The modes
// passed by the callers are 1 for the plain one-channel warp, 2 for nearest neighbour, 3 for three
// interleaved channels and 4 for the padded source.
PerspCall onePlaneCall(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dst,
                       uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride, const float* M, uint32_t mode,
                       uint32_t borderValue) {
    // The initialiser is positional, so its order must follow the members of PerspCall; the
    // closing false is true in the two-plane entry.
    return PerspCall{{src, nullptr}, {srcStride, 0}, {dst, nullptr}, {dstStride, 0}, srcWidth, srcHeight,
                     dstWidth, dstHeight, M, mode, borderValue, false};
}

// Used ahead of the checks, so rejected calls are traced too and a stride left at 0 is shown as 0.
// Sizes are cast to int for %d, and values above INT32_MAX print as negative.
#define ORV_PERSP_TRACE(name, src, sw, sh, ss, dst, dw, dh, ds)                                                   \
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstWidth=%d, dstHeight=%d, "        \
                  "dstStride=%d",                                                                                  \
               name, (const void*)(src), (int)(sw), (int)(sh), (int)(ss), (const void*)(dst), (int)(dw), (int)(dh), \
               (int)(ds))
// The first-version entries have no strides to print. They forward to the second version, which
// traces the call again with the strides filled in.
#define ORV_PERSP_V1_TRACE(name, src, sw, sh, dst, dw, dh, k)                                                     \
    ORV_LOG_RT(1, "%s:src=%p, srcwidth=%d, srcheight=%d, dst=%p, dstwidth=%d, dstheight=%d, kernel=%p", name,      \
               (const void*)(src), (int)(sw), (int)(sh), (const void*)(dst), (int)(dw), (int)(dh), (const void*)(k))

inline bool inlineRows(uint32_t srcHeight) {
    // With 4 workers, sources of up to 160 rows stay on the caller's thread. The product is taken
    // in 64 bits so that it cannot wrap.
    return uint64_t(srcHeight) <= uint64_t(kRowsPerWorkerInline) * poolWorkers();
}

// The nearest-neighbour kernel path of versions 3 and 4: like every other
// path, one block up to 40 rows per worker and the pool above (the result
// is the same either way).
void perspNearest(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dst,
                  uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride, const float* M, uint8_t outside) {
    // Mode 2 carries outside in the borderValue slot: version 3 passes 0, version 4 passes its
    // borderValue whatever the border type is.
    const PerspCall c =
        onePlaneCall(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, M, 2, outside);
    runPersp(c, inlineRows(srcHeight));
}

// ---- affine patch ----

// dspfloat rounding of a * b to an integer, halves up.
int32_t roundProduct(dspfloat a, dspfloat b) {
    // The added half is what turns the integer conversion into rounding. Matrix entries and patch
    // positions both pass through here and so round alike.
    return dspfloat_to_int_asm(dspfloat_add_asm(dspfloat_mpy_asm(a, b), float_to_dspfloat_asm(0.5f)));
}

// ---- clipped affine ----

bool checkClipped(const char* name, uint32_t w, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                  uint32_t& srcStride, const float* M, const uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight,
                  uint32_t& dstStride) {
    // The same stride rules as in checkPersp: 64-bit row lengths, zero meaning packed, and a row
    // too long for 32 bits leaving the stride at 0 to be rejected.
    const uint64_t dstRow = uint64_t(w) * dstWidth, srcRow = uint64_t(w) * srcWidth;
    if (!dstStride && dstRow <= UINT32_MAX) dstStride = uint32_t(dstRow);
    if (dstRow > dstStride) return orv_err_printf(name, __LINE__), false;
    if (!srcStride && srcRow <= UINT32_MAX) srcStride = uint32_t(srcRow);
    if (srcRow > srcStride) return orv_err_printf(name, __LINE__), false;
    if (!dstHeight || !dstWidth || !srcHeight || !srcWidth) return orv_err_printf(name, __LINE__), false;
    // dstBorder is not among the arguments, so the one-channel entries accept a null one and the
    // three-channel entry tests it by itself.
    if (!M || !src || !dst) return orv_err_printf(name, __LINE__), false;
    return true;
}

// Chunks of 20 rows on the pool; each chunk's translation is recomputed
// from its first row.
void clippedChunks(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, const float* M,
                   uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride, uint32_t* dstBorder,
                   uint32_t interpolation, bool bicubic) {
    // M[1] and M[4] are the source movement per destination row, taken here as 16.16 integers. For
    // M[1] = 0.5 the step dxRow is 32768.
    const int32_t dxRow = truncSat(M[1] * 65536.f), dyRow = truncSat(M[4] * 65536.f);
    runBands(poolPlan(kOrvLogFile, dstHeight, kClipChunk), [&](const Band& b) {
        float Mc[6];
        // Each band changes the translation in its own copy; M is shared by the bands and has to
        // stay as it is.
        std::memcpy(Mc, M, sizeof Mc);
        // A chunk starting at row 20 with dxRow = 32768 gets 655360 / 65536 = 10 added to M[2].
        // The product is formed unsigned, where wrapping is defined, and the cast to int32_t
        // brings negative steps back: -32768 gives -10. The fused form rounds the scaling and the
        // addition once.
        Mc[2] = std::fma(float(int32_t(b.first * uint32_t(dxRow))), 1.f / 65536.f, M[2]);
        Mc[5] = std::fma(float(int32_t(b.first * uint32_t(dyRow))), 1.f / 65536.f, M[5]);
        // dst and dstBorder are moved to the chunk's first row, since the block counts rows from
        // 0. The border table holds two values per row, so row 40 starts at entry 80; a null table
        // stays null and is not offset.
        clippedBlock(src, srcWidth, srcHeight, srcStride, Mc, rowAt(dst, b.first, dstStride), dstWidth, b.count,
                     dstStride, dstBorder ? dstBorder + 2 * size_t(b.first) : nullptr, interpolation, 0, bicubic);
    });
}

#define ORV_CLIPPED_TRACE(name, src, sw, sh, ss, M, dst, dw, dh)                                                    \
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, affineMatrix=%p, dst=%p, dstWidth=%d, "       \
                  "dstHeight=%d",                                                                                    \
               name, (const void*)(src), (int)(sw), (int)(sh), (int)(ss), (const void*)(M), (const void*)(dst),      \
               (int)(dw), (int)(dh))

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// ---- perspective ----

ORVIK_API void orvWarpPerspectiveu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint8_t* dst,
                                    uint32_t dstWidth, uint32_t dstHeight, const float* kernel) {
    ORV_PERSP_V1_TRACE("orvWarpPerspectiveu8", src, srcWidth, srcHeight, dst, dstWidth, dstHeight, kernel);
    // The widths serve as strides, meaning packed rows. Nothing is checked here: a zero width
    // gives a zero stride, which the second version rejects by its size test.
    orvWarpPerspectiveu8_v2(src, srcWidth, srcHeight, srcWidth, dst, dstWidth, dstHeight, dstWidth, kernel);
}

ORVIK_API void orvWarpPerspectiveu8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                       const float* warpmatrix) {
    ORV_PERSP_TRACE("orvWarpPerspectiveu8_v2", src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight,
                    dstStride);
    ORV_LOG_RT(1, "%s:warpmatrix=%p", "orvWarpPerspectiveu8_v2", (const void*)warpmatrix);
    // The strides are changed in place, so the code after this check works with the real values
    // and no longer meets 0.
    if (!checkPersp("orvWarpPerspectiveu8_v2", 1, src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight,
                    dstStride, warpmatrix))
        return;
    // Odd widths on either side, and sources beyond the 16.16 range, go to the C form. Its result
    // is dropped because this entry returns nothing.
    if ((srcWidth & 1) || (dstWidth & 1) || !fixedFits(srcWidth, srcHeight)) {
        orvWarpPerspectiveu8C(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, warpmatrix,
                              ORV_INTERP_BILINEAR, ORV_BORDER_UNDEFINED, 0);
        return;
    }
    runPersp(onePlaneCall(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, warpmatrix, 1, 0),
             inlineRows(srcHeight));
}

ORVIK_API orvStatus orvWarpPerspectiveu8_v3(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight,
                                            uint32_t dstStride, const float* projectionMatrix,
                                            orvInterpolationMode interpolation) {
    ORV_PERSP_TRACE("orvWarpPerspectiveu8_v3", src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight,
                    dstStride);
    ORV_LOG_RT(1, "%s:projectionMatrix=%p, interpolation=%d", "orvWarpPerspectiveu8_v3",
               (const void*)projectionMatrix, (int)interpolation);
    if (!checkPersp("orvWarpPerspectiveu8_v3", 1, src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight,
                    dstStride, projectionMatrix))
        return ORV_BAD_ARGUMENT;
    if (interpolation == ORV_INTERP_NEAREST) {
        // The destination width is not tested for being even here, while the bilinear way below
        // gets that test inside the second version.
        if (srcWidth < kMinWidthNearest || (srcWidth & 1) || !fixedFits(srcWidth, srcHeight))
            return orvWarpPerspectiveu8C(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride,
                                         projectionMatrix, ORV_INTERP_NEAREST, ORV_BORDER_UNDEFINED, 0);
        perspNearest(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, projectionMatrix, 0);
        return ORV_SUCCESS;
    }
    if (interpolation == ORV_INTERP_BILINEAR) {
        // The second version returns no status and repeats the checks. They have passed above with
        // the same values, strides included, so success can be reported here.
        orvWarpPerspectiveu8_v2(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride,
                                projectionMatrix);
        return ORV_SUCCESS;
    }
    // Other interpolation values are not judged here; the C form gets them as they are and its
    // status is returned.
    return orvWarpPerspectiveu8C(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride,
                                 projectionMatrix, interpolation, ORV_BORDER_UNDEFINED, 0);
}

ORVIK_API orvStatus orvWarpPerspectiveu8_v4(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight,
                                            uint32_t dstStride, const float* warpmatrix,
                                            orvInterpolationMode interpolation, orvBorderType borderType,
                                            uint8_t borderValue) {
    if (!checkPersp("orvWarpPerspectiveu8_v4", 1, src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight,
                    dstStride, warpmatrix))
        return ORV_BAD_ARGUMENT;
    // Rejects values outside 0 to 2. What passes and is not nearest shares the code below, where
    // the value of interpolation plays no further part.
    if (interpolation < 0 || interpolation > 2) return ORV_BAD_ARGUMENT;
    const bool fits = fixedFits(srcWidth, srcHeight);
    if (interpolation == ORV_INTERP_NEAREST) {
        // Sources too large for 16.16 keep the constant border by handing borderValue to the C
        // form, whose status is returned.
        if (!fits)
            return orvWarpPerspectiveu8C(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride,
                                         warpmatrix, ORV_INTERP_NEAREST, ORV_BORDER_CONSTANT, borderValue);
        perspNearest(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, warpmatrix,
                     borderValue);
        return ORV_SUCCESS;
    }
    // Border types other than the constant one are not told apart: they take the same way with the
    // same arguments.
    if (borderType != ORV_BORDER_CONSTANT) {
        if (!fits) {
            // One call covers rows 0 to dstHeight without going through runPersp and its split
            // into bands.
            perspFloatRows(src, srcWidth, srcHeight, srcStride, dst, dstWidth, 0, dstHeight, dstStride, warpmatrix,
                           false, false, borderValue, false);
            return ORV_SUCCESS;
        }
        runPersp(onePlaneCall(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, warpmatrix, 1,
                              borderValue),
                 inlineRows(srcHeight));
        return ORV_SUCCESS;
    }
    // The constant border: the source inside a ring of borderValue.
    const uint64_t stride = uint64_t(srcWidth) + 2, bytes = stride * (uint64_t(srcHeight) + 2);
    // The stride test comes first for a reason: with a stride of at most 2^32 - 1 and at most 2^32
    // + 1 rows the product ends at 2^64 - 1, so bytes cannot have wrapped when it is compared. The
    // stride is also narrowed to uint32_t below.
    if (stride > UINT32_MAX || bytes > SIZE_MAX / 2) return ORV_OUT_OF_MEMORY;
    auto* block = static_cast<uint8_t*>(__wrap_malloc(size_t(bytes)));
    // On a failed allocation the call ends before anything is written to dst.
    if (!block) return ORV_OUT_OF_MEMORY;
    // The kernel gets the address returned here with the size of the source without its ring,
    // while the release below needs block itself.
    const uint8_t* padded = fillPadded(block, src, srcWidth, srcHeight, srcStride, borderValue);
    runPersp(onePlaneCall(padded, srcWidth, srcHeight, uint32_t(stride), dst, dstWidth, dstHeight,
                          dstStride, warpmatrix, 4, borderValue),
             inlineRows(srcHeight));
    // Only after runPersp has returned, because the bands read from the block.
    __wrap_free(block);
    return ORV_SUCCESS;
}

ORVIK_API void orv3ChannelWarpPerspectiveu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint8_t* dst,
                                            uint32_t dstWidth, uint32_t dstHeight, const float* kernel) {
    ORV_PERSP_V1_TRACE("orv3ChannelWarpPerspectiveu8", src, srcWidth, srcHeight, dst, dstWidth, dstHeight, kernel);
    // Strides count bytes, so packed rows of three-channel pixels are three times the width: 640
    // pixels take 1920 bytes.
    orv3ChannelWarpPerspectiveu8_v2(src, srcWidth, srcHeight, rowBytes(srcWidth, 3), dst, dstWidth, dstHeight,
                                    rowBytes(dstWidth, 3), kernel);
}

ORVIK_API void orv3ChannelWarpPerspectiveu8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                               uint32_t srcStride, uint8_t* dst, uint32_t dstWidth,
                                               uint32_t dstHeight, uint32_t dstStride, const float* warpmatrix) {
    ORV_PERSP_TRACE("orv3ChannelWarpPerspectiveu8_v2", src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight,
                    dstStride);
    ORV_LOG_RT(1, "%s:warpmatrix=%p", "orv3ChannelWarpPerspectiveu8_v2", (const void*)warpmatrix);
    // The 3 is the bytes per pixel: a zero stride with a width of 100 becomes 300, and an explicit
    // stride below 300 is rejected.
    if (!checkPersp("orv3ChannelWarpPerspectiveu8_v2", 3, src, srcWidth, srcHeight, srcStride, dst, dstWidth,
                    dstHeight, dstStride, warpmatrix))
        return;
    if ((srcWidth & 1) || (dstWidth & 1) || !fixedFits(srcWidth, srcHeight)) {
        orv3ChannelWarpPerspectiveu8C(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride,
                                      warpmatrix);
        return;
    }
    // Mode 3 still uses a single plane, since the three channels lie side by side in each pixel.
    runPersp(onePlaneCall(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, warpmatrix, 3, 0),
             inlineRows(srcHeight));
}

ORVIK_API orvStatus orv2PlaneWarpPerspectiveu8(const uint8_t* src1, const uint8_t* src2, uint32_t srcWidth,
                                               uint32_t srcHeight, uint32_t src1Stride, uint32_t src2Stride,
                                               uint8_t* dst1, uint8_t* dst2, uint32_t dstWidth, uint32_t dstHeight,
                                               uint32_t dst1Stride, uint32_t dst2Stride, const float* warpmatrix) {
    static const char kName[] = "orv2PlaneWarpPerspectiveu8";
    ORV_LOG_RT(1, "%s:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, src1Stride=%d", kName, (const void*)src1,
               (const void*)src2, (int)srcWidth, (int)srcHeight, (int)src1Stride);
    ORV_LOG_RT(1, "%s:src2Stride=%d, dst1=%p, dst2=%p, dstWidth=%d, dstHeight=%d", kName, (int)src2Stride,
               (const void*)dst1, (const void*)dst2, (int)dstWidth, (int)dstHeight);
    ORV_LOG_RT(1, "%s:dst1Stride=%d, dst2Stride=%d, warpmatrix=%p", kName, (int)dst1Stride, (int)dst2Stride,
               (const void*)warpmatrix);
    // Each plane has its own stride and its own default: with a width of 640, src1Stride = 1024
    // stays and src2Stride = 0 becomes 640. One byte per pixel means the width needs no 64-bit
    // product.
    if (!src1Stride) src1Stride = srcWidth;
    if (!src2Stride) src2Stride = srcWidth;
    if (!dst1Stride) dst1Stride = dstWidth;
    if (!dst2Stride) dst2Stride = dstWidth;
    ORV_CHECK(dstWidth <= dst2Stride, kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(srcWidth <= src2Stride, kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(dstWidth <= dst1Stride, kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(srcWidth <= src1Stride, kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(dstHeight && dstWidth && srcHeight && srcWidth, kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(dst2 && src2 && src1 && dst1 && warpmatrix, kName, ORV_BAD_ARGUMENT);
    // Both planes share one size and one matrix, so a single test picks the C form for the pair.
    if ((srcWidth & 1) || (dstWidth & 1) || !fixedFits(srcWidth, srcHeight))
        return orv2PlaneWarpPerspectiveu8C(src1, src2, srcWidth, srcHeight, src1Stride, src2Stride, dst1, dst2,
                                           dstWidth, dstHeight, dst1Stride, dst2Stride, warpmatrix);
    // Both slots of each pair are filled and the last member is true, which sets this call apart
    // from those built by onePlaneCall.
    const PerspCall c{{src1, src2}, {src1Stride, src2Stride}, {dst1, dst2}, {dst1Stride, dst2Stride}, srcWidth,
                      srcHeight, dstWidth, dstHeight, warpmatrix, 1, 0, true};
    runPersp(c, dstHeight < kTwoPlaneMinRows);
    return ORV_SUCCESS;
}

// ---- affine patch ----

ORVIK_API int32_t orvTransformAffineu8(const uint8_t* nImage, uint32_t imageWidth, uint32_t imageHeight,
                                       const float* nPos, const float* nAffine, uint8_t* nPatch,
                                       uint32_t patchWidth, uint32_t patchHeight) {
    ORV_LOG_RT(1,
               "%s:nImage=%p, imageWidth=%d, imageHeight=%d, nPos=%p, nAffine=%p, nPatch=%p, patchWidth=%d, "
               "patchHeight=%d",
               "orvTransformAffineu8", (const void*)nImage, (int)imageWidth, (int)imageHeight, (const void*)nPos,
               (const void*)nAffine, (const void*)nPatch, (int)patchWidth, (int)patchHeight);
    return orvTransformAffineu8_v2(nImage, imageWidth, imageHeight, imageWidth, nPos, nAffine, nPatch, patchWidth,
                                   patchHeight, patchWidth);
}

// Returns -1 for bad arguments, 1 when the matrix cannot be scaled or a corner of the patch falls
// outside the image, and 0 when the patch was made. With -1 and 1 the patch is left untouched.
ORVIK_API int32_t orvTransformAffineu8_v2(const uint8_t* nImage, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, const float* nPos, const float* nAffine,
                                          uint8_t* nPatch, uint32_t patchWidth, uint32_t patchHeight,
                                          uint32_t patchStride) {
    static const char kName[] = "orvTransformAffineu8_v2";
    ORV_LOG_RT(1, "%s:nImage=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, nPos=%p, nAffine=%p, nPatch=%p, "
                  "patchWidth=%d",
               kName, (const void*)nImage, (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)nPos,
               (const void*)nAffine, (const void*)nPatch, (int)patchWidth);
    ORV_LOG_RT(1, "%s:patchHeight=%d, patchStride=%d", kName, (int)patchHeight, (int)patchStride);
    if (!patchStride) patchStride = patchWidth;
    ORV_CHECK(patchWidth <= patchStride, kName, -1);
    if (!srcStride) srcStride = srcWidth;
    ORV_CHECK(srcWidth <= srcStride, kName, -1);
    ORV_CHECK(patchHeight && patchWidth && srcHeight && srcWidth, kName, -1);
    ORV_CHECK(nImage && nPatch && nPos && nAffine, kName, -1);

    // The scale: the largest entry rounded up to an integer n; s puts it
    // below 2^15.
    dspfloat A[4], largest = {0, 0};
    for (int k = 0; k < 4; ++k) {
        A[k] = float_to_dspfloat_asm(nAffine[k]);
        const dspfloat a = dspfloat_abs_asm(A[k]);
        // The first entry is taken without a comparison, so the search starts from a real value.
        if (k == 0 || dspfloat_less_asm(largest, a)) largest = a;
    }
    int64_t n = dspfloat_to_int_asm(largest);
    const dspfloat back = int_to_dspfloat_asm(int32_t(n));
    // Converting back shows whether a fraction was lost: 1.25 gives 1, which differs, so n becomes
    // 2, while 2.0 stays 2. n is 64-bit so that the increment cannot overflow.
    if (back.m != largest.m || back.e != largest.e) ++n;
    // n = 0 means that the four entries are zero. From 32768 on, no shift s of zero or more could
    // bring the entries into 16 bits.
    if (n <= 0 || n >= 32768) return 1;
    // n = 2 has 29 spare sign bits, so s = 13 and n * 2^s = 16384; n = 32767 gives s = 0. Over the
    // accepted range s runs from 0 to 14.
    const int s = clrsb32(int32_t(n)) - 16;
    const dspfloat scale = int_to_dspfloat_asm(1 << s);
    int32_t a[4];  // a0, a1, a2, a3
    // With s = 13 an entry of 1.25 becomes 10240. No entry exceeds n in size, so the product stays
    // within n * 2^s < 2^15 and the cast to int16_t loses nothing.
    for (int k = 0; k < 4; ++k) a[k] = int16_t(roundProduct(A[k], scale));
    const dspfloat q16 = float_to_dspfloat_asm(65536.f);
    // The patch centre in 16.16: a position of 10.5 becomes 688128.
    const int32_t px = roundProduct(float_to_dspfloat_asm(nPos[0]), q16);
    const int32_t py = roundProduct(float_to_dspfloat_asm(nPos[1]), q16);

    // The corners in 16.16, computed wide: (k / 2) A in image units.
    const int u = 15 - s;
    // For 1.25 with s = 13 and k = 8 this is 8 * 10240 * 4 = 327680, that is 5 pixels or (8 / 2) *
    // 1.25. A factor is used instead of a shift because ak can be negative; the result stays below
    // 2^62 in size.
    auto c = [&](int32_t ak, int64_t k) { return (k * ak) * (int64_t(1) << u); };
    // Signed 64-bit, since a patch one pixel wide makes pw - 2 equal to -1.
    const int64_t pw = patchWidth, ph = patchHeight;
    // In order the first and last column of the first row, then of the last row. Columns run from
    // -pw / 2 to pw / 2 - 1 around the centre, hence pw - 2 in half pixels: 8 columns span -4 to
    // 3.
    const int64_t cx[4] = {px - (c(a[0], pw) + c(a[1], ph)), px + c(a[0], pw - 2) - c(a[1], ph),
                           px + c(a[1], ph - 2) - c(a[0], pw), px + c(a[0], pw - 2) + c(a[1], ph - 2)};
    const int64_t cy[4] = {py - (c(a[2], pw) + c(a[3], ph)), py + c(a[2], pw - 2) - c(a[3], ph),
                           py + c(a[3], ph - 2) - c(a[2], pw), py + c(a[2], pw - 2) + c(a[3], ph - 2)};
    // Positions are 32-bit: images beyond 32767 pixels are addressed up to there.
    const int64_t limX = std::min<int64_t>(int64_t(srcWidth) * 65536, int64_t(INT32_MAX) + 1);
    const int64_t limY = std::min<int64_t>(int64_t(srcHeight) * 65536, int64_t(INT32_MAX) + 1);
    // Four corners are enough: an affine map turns the patch into a parallelogram, and the
    // positions between corners inside the image are inside too.
    for (int k = 0; k < 4; ++k) {
        if (cx[k] < 0 || cy[k] >= limY || cx[k] >= limX || cy[k] < 0) {
            ORV_LOG(3, " Coordinates of the warped square are NOT inside the image !!!");
            return 1;
        }
    }
    // Steps in 16.16, x then y: the first pair per patch column, the second per patch row. 10240
    // with s = 13 becomes 81920, which is 1.25 * 65536.
    const int32_t step[4] = {a[0] << (16 - s), a[2] << (16 - s), a[1] << (16 - s), a[3] << (16 - s)};
    // The narrowing keeps the value because the corner test has confined it to 0 up to below 2^31.
    const int32_t start[2] = {int32_t(cx[0]), int32_t(cy[0])};
    if (patchHeight <= kPatchMaxRowsInline) {
        trnsAffineBounded(nImage, srcWidth, srcHeight, start, srcStride, nPatch, patchWidth, patchHeight,
                          patchStride, step);
        return 0;
    }
    // Blocks of patch rows on the pool; the WMU units reserved for the call
    // are not locked.
    WmuReservation res;
    const uint32_t t = res.jobs();
    // With t = 4 and 4 workers, 100 rows are fewer than 120 and give 4 blocks of 25 rows; 300 rows
    // give 4 * (300 / 120) = 8 blocks of up to 38. t is a divisor and must not be 0.
    const uint64_t jobs = patchHeight < uint64_t(kPatchMaxRowsInline) * t
                              ? t
                              : uint64_t(poolWorkers()) * (patchHeight / (uint64_t(kPatchMaxRowsInline) * t));
    BandPlan plan = poolPlan(kOrvLogFile, patchHeight, uint32_t((patchHeight + jobs - 1) / jobs));
    // Replaces the job count of the plan by that of the reservation.
    plan.jobs = t;
    runBands(plan, [&](const Band& b) {
        // The first pixel of the block's first row. Unsigned arithmetic may wrap on the way with
        // negative steps, but the true position lies between the left corners checked above, so
        // the result as int32_t is exact.
        const int32_t bs[2] = {int32_t(uint32_t(start[0]) + b.first * uint32_t(step[2])),
                               int32_t(uint32_t(start[1]) + b.first * uint32_t(step[3]))};
        trnsAffineBounded(nImage, srcWidth, srcHeight, bs, srcStride, rowAt(nPatch, b.first, patchStride),
                          patchWidth, b.count, patchStride, step);
    });
    return 0;
}

// ---- clipped affine ----

ORVIK_API void orvTransformAffineClippedu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, const float* affineMatrix, uint8_t* dst,
                                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                          uint32_t* dstBorder) {
    static const char kName[] = "orvTransformAffineClippedu8";
    ORV_CLIPPED_TRACE(kName, src, srcWidth, srcHeight, srcStride, affineMatrix, dst, dstWidth, dstHeight);
    ORV_LOG_RT(1, "%s:dstStride=%d, dstBorder=%p", kName, (int)dstStride, (const void*)dstBorder);
    if (!checkClipped(kName, 1, src, srcWidth, srcHeight, srcStride, affineMatrix, dst, dstWidth, dstHeight,
                      dstStride))
        return;
    // Small destinations are done in one call with the caller's own matrix; the others have their
    // translation worked out per chunk. Both ways use interpolation 1.
    if (dstHeight < kClipChunk)
        clippedBlock(src, srcWidth, srcHeight, srcStride, affineMatrix, dst, dstWidth, dstHeight, dstStride,
                     dstBorder, 1, 0, false);
    else
        clippedChunks(src, srcWidth, srcHeight, srcStride, affineMatrix, dst, dstWidth, dstHeight, dstStride,
                      dstBorder, 1, false);
}

ORVIK_API orvStatus orvTransformAffineClippedu8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                   uint32_t srcStride, const float* affineMatrix, uint8_t* dst,
                                                   uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                                   uint32_t* dstBorder, orvInterpolationMode interpolation) {
    static const char kName[] = "orvTransformAffineClippedu8_v2";
    ORV_CLIPPED_TRACE(kName, src, srcWidth, srcHeight, srcStride, affineMatrix, dst, dstWidth, dstHeight);
    ORV_LOG_RT(1, "%s:dstStride=%d, dstBorder=%p, interpolation=%d", kName, (int)dstStride, (const void*)dstBorder,
               (int)interpolation);
    // Comes ahead of the argument checks, and keeps a negative value from turning into a huge one
    // in the cast to uint32_t below.
    ORV_CHECK(interpolation >= 0 && interpolation <= 2, kName, ORV_BAD_ARGUMENT);
    if (!checkClipped(kName, 1, src, srcWidth, srcHeight, srcStride, affineMatrix, dst, dstWidth, dstHeight,
                      dstStride))
        return ORV_BAD_ARGUMENT;
    // Below 20 rows this version uses the C entry and returns its status, while the first version
    // calls clippedBlock directly.
    if (dstHeight < kClipChunk)
        return orvTransformAffineClippedu8C(src, srcWidth, srcHeight, srcStride, affineMatrix, dst, dstWidth,
                                            dstHeight, dstStride, dstBorder, interpolation, ORV_BORDER_UNDEFINED, 0);
    clippedChunks(src, srcWidth, srcHeight, srcStride, affineMatrix, dst, dstWidth, dstHeight, dstStride, dstBorder,
                  uint32_t(interpolation), false);
    return ORV_SUCCESS;
}

ORVIK_API void orv3ChannelTransformAffineClippedBCu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                    uint32_t srcStride, const float* affineMatrix, uint8_t* dst,
                                                    uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                                    uint32_t* dstBorder) {
    static const char kName[] = "orv3ChannelTransformAffineClippedBCu8";
    ORV_CLIPPED_TRACE(kName, src, srcWidth, srcHeight, srcStride, affineMatrix, dst, dstWidth, dstHeight);
    ORV_LOG_RT(1, "%s:dstStride=%d, dstBorder=%p", kName, (int)dstStride, (const void*)dstBorder);
    if (!checkClipped(kName, 3, src, srcWidth, srcHeight, srcStride, affineMatrix, dst, dstWidth, dstHeight,
                      dstStride))
        return;
    // This entry needs the border table, unlike the one-channel ones, so a null pointer ends the
    // call before a pixel is written.
    ORV_CHECK(dstBorder, kName);
    // The split at 20 rows is the same as for one channel; the closing true selects the
    // three-channel form in clippedBlock.
    if (dstHeight < kClipChunk)
        orv3ChannelTransformAffineClippedBCu8C(src, srcWidth, srcHeight, srcStride, affineMatrix, dst, dstWidth,
                                               dstHeight, dstStride, dstBorder);
    else
        clippedChunks(src, srcWidth, srcHeight, srcStride, affineMatrix, dst, dstWidth, dstHeight, dstStride,
                      dstBorder, 1, true);
}

}  // extern "C"
