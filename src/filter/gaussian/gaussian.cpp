// Gaussian blurs: entries, path choice and the band plans.
#include <algorithm>

#include "filter/gaussian/gaussian.h"
#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"

// Checks the arguments of the Gaussian entries and picks how each image is computed: the C form,
// one band on the caller's thread, bands on the pool, or bands on reserved WMU units. An entry
// replaces zero strides, tests sizes and pointers, then fills a GaussRow with radius, border rule
// and columns. blurCall or imageCall turns that GaussRow into an NbhdCall, and a runner splits its
// rows into bands. The NbhdCall keeps a pointer to the GaussRow, so the GaussRow has to stay in
// scope until the runner returns.
ORV_LOG_FILE("orvikBlurZ");

namespace orv {
namespace {

constexpr uint32_t kMaxRowsInline3x3 = 40;    // 3x3 versions 1 and 2: more rows run on the pool
constexpr uint32_t kMaxRowsInline11x11 = 64;  // 11x11
constexpr uint32_t kMaxRowsInlineS32 = 43;    // 5x5 s32
constexpr uint32_t kChunkWide = 40;           // rows per band of the 16- and 32-bit filters
constexpr uint32_t kMinRowsWmu = 20;          // vector paths: at least this many rows
constexpr uint32_t kMinWidthWmu3x3 = 128;     // and columns
constexpr uint32_t kMinWidthWmu5x5 = 64;
constexpr uint32_t kMinRowsScalar5x5 = 40;    // 5x5 scalar path: smaller images run the C form
constexpr uint32_t kMinWidthScalar5x5 = 64;

// The call of a Gaussian over an image: every pixel when its frame is
// computed (renormalised, or by the border rule g describes), else the
// interior rows and columns only. g lives as long as the call.
NbhdCall imageCall(GaussRow& g, uint32_t elemBytes, const void* src, uint32_t width, uint32_t height,
                   uint32_t srcStride, void* dst, uint32_t dstStride, bool frame, Edge rowEdge) {
    const uint32_t r = g.radius;
    g.width = width;
    g.height = height;
    // An image no larger than the window in either direction has no interior. The ranges then
    // collapse to [r, r), which is empty, instead of letting width - r or height - r wrap below
    // zero. With radius 2, width 10 gives columns 2 to 7, while width 4 gives x0 = x1 = 2.
    const bool fits = width > 2 * r && height > 2 * r;
    g.x0 = frame ? 0 : r;
    g.x1 = frame ? width : fits ? width - r : r;
    const uint32_t first = frame ? 0 : r, end = frame ? height : fits ? height - r : r;
    return gaussianCall(g, elemBytes, src, srcStride, dst, dstStride, first, end, rowEdge);
}

// A Gaussian renormalising its frame when blurBorder is 1, leaving it
// otherwise.
NbhdCall blurCall(GaussRow& g, uint32_t elemBytes, const void* src, uint32_t width, uint32_t height,
                  uint32_t srcStride, void* dst, uint32_t dstStride, uint32_t blurBorder) {
    // One flag decides both how the frame is finished and whether it is written at all, so the two
    // cannot disagree. Any blurBorder other than 1 restricts the call to interior rows and
    // columns, where no window reaches outside the image and the edge rule has no effect.
    g.renorm = blurBorder == 1;
    return imageCall(g, elemBytes, src, width, height, srcStride, dst, dstStride, g.renorm, Edge::Constant);
}

// Rows per band of the 5x5 scalar path: (height - 1) / m + 2 with m the
// workers (80n > height) or n * floor(height / 80n) bands.
uint32_t bandRows5x5(uint32_t height, uint32_t n) {
    // n must be at least 1, as it divides here. The 64-bit products keep 80 * n from wrapping.
    // (height - 1) / m + 1 is height / m rounded up, and the band gets one row more than that. For
    // height 1000 and 4 workers, m = 4 * (1000 / 320) = 12 and a band is 999 / 12 + 2 = 85 rows;
    // for height 200, m = 4 and a band is 51 rows.
    const uint64_t m = 80ull * n > height ? n : uint64_t(n) * (height / (80ull * n));
    return uint32_t((height - 1) / m + 2);
}

void gaussian3x3WMU(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                    uint32_t dstStride, uint32_t mode, uint8_t value) {
    ORV_LOG_RT(1,
               "%s:srcImgConst=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dstImg=%p, dstStride=%d, blurBorder=%d",
               "orvFilterGaussian3x3u8_WMU", (const void*)src, (int)width, (int)height, (int)srcStride,
               (const void*)dst, (int)dstStride, (int)value);
    // Images of 2 to 4 columns or rows, too small for the vector path, are
    // computed whole on the scalar path.
    if (width < 5 || height < 5) {
        // This test stands before the reservation so that tiny images never ask for units. The
        // scalar path accepts sizes down to 2x2 and sends the smallest ones on to the C form.
        FilterGaussian3x3u8_v3_wrapper_scalar(src, width, height, srcStride, dst, dstStride, mode, value);
        return;
    }
    // The reservation has to outlive the run below, which takes it by reference and sizes its
    // bands from its job count. The scalar fallback returns while it is still held.
    WmuReservation res;
    if (height < kMinRowsWmu || width < kMinWidthWmu3x3 || !res.hasUnits()) {
        FilterGaussian3x3u8_v3_wrapper_scalar(src, width, height, srcStride, dst, dstStride, mode, value);
        return;
    }
    // The vector path's modes: 1 constant, 2 replicate, anything else the
    // renormalised frame.
    GaussRow g;
    g.radius = 1;
    Edge edge = Edge::Constant;
    if (mode == 2) {
        // The edge rule lives in two places: g.colEdge governs the columns beyond the image and
        // the edge handed to imageCall governs the rows. Both must change together, or the corners
        // would mix two rules. The other modes keep Edge::Constant for both.
        edge = g.colEdge = Edge::Replicate;
    } else if (mode == 1) {
        g.value = value;
    } else {
        // g.value stays 0 here, so rows and columns outside add nothing to the sum and only the
        // divisor changes.
        g.renorm = true;
    }
    // All three modes define the frame pixels, so the call covers every row and column.
    NbhdCall c = imageCall(g, 1, src, width, height, srcStride, dst, dstStride, true, edge);
    c.coordinatorHelps = true;  // more jobs: the caller takes bands beside them
    nbhdRunWmuOrPool(kOrvLogFile, c, res, bandRowsWmu(height, res.jobs()), "orvFilterGaussian3x3 out of memory");
}

// The casts are needed because the arguments travel as variadic ones: %d wants an int and %p a
// void pointer.
#define ORV_GAUSS_CONST_TRACE(name, src, w, h, ss, dst, ds, b)                                                 \
    ORV_LOG_RT(1, "%s:srcImgConst=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dstImg=%p, dstStride=%d, "     \
                  "blurBorder=%d",                                                                            \
               name, (const void*)(src), (int)(w), (int)(h), (int)(ss), (const void*)(dst), (int)(ds), (int)(b))
#define ORV_GAUSS_V1_TRACE(name, src, w, h, dst, b)                                                      \
    ORV_LOG_RT(1, "%s:srcImgConst=%p, width=%d, height=%d, dstImg=%p, blurBorder=%d", name, (const void*)(src), \
               (int)(w), (int)(h), (const void*)(dst), (int)(b))
// The do/while wrapper makes the two log calls a single statement, so the macro can stand under an
// unbraced if.
#define ORV_GAUSS_V3_TRACE(name, src, w, h, ss, dst, ds, type, value)                                         \
    do {                                                                                                      \
        ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name,       \
                   (const void*)(src), (int)(w), (int)(h), (int)(ss), (const void*)(dst), (int)(ds));          \
        ORV_LOG_RT(1, "%s:borderType=%d, borderValue=%d", name, (int)(type), (int)(value));                  \
    } while (0)

// The 16- and 32-bit filters: the C form below 6 rows (s16) or on images
// lower than the kernel; bands of 40 rows on the pool, or one band on the
// caller's thread up to maxRowsInline rows.
template <class T>
void gaussian5x5Wide(const char* name, const T* src, uint32_t width, uint32_t height, uint32_t srcStride, T* dst,
                     uint32_t dstStride, uint32_t blurBorder, uint32_t maxRowsInline,
                     void (*cform)(const T*, uint32_t, uint32_t, uint32_t, T*, uint32_t, uint32_t)) {
    // The strides go in by address, so the values checkPlanes leaves in them are the ones the
    // later calls use. The entries without stride parameters arrive here with 0 for both.
    if (!checkPlanes(name, width, height, {{src, &srcStride, sizeof(T)}, {dst, &dstStride, sizeof(T)}},
                     Strides::WholeElements))
        return;
    ORV_CHECK(width >= 5 && height >= 5, name);
    // The check above leaves 5 as the only height that can match, an image with a single interior
    // row, y = 2. The C form handles it without any banding.
    if (height <= 5) {
        cform(src, width, height, srcStride, dst, dstStride, blurBorder);
        return;
    }
    // The call built from g points back at it, so g is declared at function level and not inside a
    // branch.
    GaussRow g;
    g.radius = 2;
    const NbhdCall c = blurCall(g, sizeof(T), src, width, height, srcStride, dst, dstStride, blurBorder);
    // Heights from 6 rows up reach this test. The s16 entry passes a limit of 0 and so goes to the
    // pool every time; the s32 entry passes 43, so 43 rows run inline and 44 go to the pool.
    if (height <= maxRowsInline)
        nbhdRunInline(c);
    else
        nbhdRunPool(kOrvLogFile, c, kChunkWide);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// ---- 3x3 ----

ORVIK_API void orvFilterGaussian3x3u8(const uint8_t* srcImg, uint32_t width, uint32_t height, uint8_t* dstImg,
                                      uint32_t blurBorder) {
    ORV_GAUSS_V1_TRACE("orvFilterGaussian3x3u8", srcImg, width, height, dstImg, blurBorder);
    // The width serves as both strides, which for one-byte pixels means rows packed without gaps.
    orvFilterGaussian3x3u8_v2(srcImg, width, height, width, dstImg, width, blurBorder);
}

ORVIK_API void orvFilterGaussian3x3u8_v2(const uint8_t* srcImg, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint8_t* dstImg, uint32_t dstStride,
                                         uint32_t blurBorder) {
    ORV_LOG_RT(1, "%s:srcImg=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dstImg=%p, dstStride=%d, blurBorder=%d",
               "orvFilterGaussian3x3u8_v2", (const void*)srcImg, (int)srcWidth, (int)srcHeight, (int)srcStride,
               (const void*)dstImg, (int)dstStride, (int)blurBorder);
    // A stride of 0 stands for packed rows. The replacement has to come before the check, which
    // would otherwise refuse 0 as smaller than the width.
    if (!dstStride) dstStride = srcWidth;
    if (!srcStride) srcStride = srcWidth;
    // The limit is 2 and not the kernel's 3, because a renormalised or bordered frame is still
    // defined on an image without interior pixels.
    ORV_CHECK(srcWidth <= dstStride && srcWidth <= srcStride && srcHeight >= 2 && srcWidth >= 2 && srcImg && dstImg,
              "orvFilterGaussian3x3u8_v2");
    // Given the check above, this selects widths 2 and 3 and height 2. On an image 2 wide or 2
    // high every pixel belongs to the frame, so with blurBorder other than 1 the C form writes
    // nothing there.
    if (srcWidth < 4 || srcHeight <= 2) {
        orvFilterGaussian3x3u8C(srcImg, srcWidth, srcHeight, srcStride, dstImg, dstStride, blurBorder);
        return;
    }
    GaussRow g;
    g.radius = 1;
    const NbhdCall c = blurCall(g, 1, srcImg, srcWidth, srcHeight, srcStride, dstImg, dstStride, blurBorder);
    if (srcHeight > kMaxRowsInline3x3)
        nbhdRunPool(kOrvLogFile, c, bandRows80(srcHeight, poolWorkers()));
    else
        nbhdRunInline(c);
}

orvStatus FilterGaussian3x3u8_v3_wrapper_scalar(const uint8_t* src, uint32_t width, uint32_t height,
                                                uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                                uint32_t borderType, uint8_t borderValue) {
    ORV_GAUSS_V3_TRACE("FilterGaussian3x3u8_v3_wrapper_scalar", src, width, height, srcStride, dst, dstStride,
                       borderType, borderValue);
    // Every mode besides 1 and 2 is the renormalised frame, which version 2 computes together with
    // the interior in a single pass.
    if (borderType != 1 && borderType != 2) {
        orvFilterGaussian3x3u8_v2(src, width, height, srcStride, dst, dstStride, 1);
        return ORV_SUCCESS;
    }
    // The constant and replicate borders take two passes: version 2 with blurBorder 0 writes the
    // interior, then gaussianC with interior false writes just the frame, so no pixel is computed
    // twice. Both passes read src, so dst must be a separate image; sharing it would feed blurred
    // pixels into the frame sums.
    orvFilterGaussian3x3u8_v2(src, width, height, srcStride, dst, dstStride, 0);
    gaussianC(1, 1, src, width, height, srcStride, dst, dstStride, false, GaussFrame::Border,
              borderType == 2 ? Edge::Replicate : Edge::Constant, borderValue);
    return ORV_SUCCESS;
}

ORVIK_API orvStatus orvFilterGaussian3x3u8_v3(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                              uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                              orvBorderType borderType, uint8_t borderValue) {
    ORV_GAUSS_V3_TRACE("FilterGaussian3x3u8_v3_wrapper_WMU", src, srcWidth, srcHeight, srcStride, dst, dstStride,
                       borderType, borderValue);
    if (!dstStride) dstStride = srcWidth;
    if (!srcStride) srcStride = srcWidth;
    // These are the same limits version 2 applies, so a call that falls back to the scalar path
    // meets its check again with arguments that already passed.
    ORV_CHECK(srcWidth <= dstStride && srcWidth <= srcStride && srcHeight >= 2 && srcWidth >= 2 && src && dst,
              "FilterGaussian3x3u8_v3_wrapper_WMU", ORV_BAD_ARGUMENT);
    // The border value has a meaning in modes 1 and 2 only; for the renormalised frame 0 is handed
    // on instead.
    const bool typed = borderType == 1 || borderType == 2;
    gaussian3x3WMU(src, srcWidth, srcHeight, srcStride, dst, dstStride, uint32_t(borderType),
                   typed ? borderValue : 0);
    return ORV_SUCCESS;
}

// ---- 5x5 ----

ORVIK_API void orvFilterGaussian5x5u8(const uint8_t* srcImg, uint32_t width, uint32_t height, uint8_t* dstImg,
                                      uint32_t blurBorder) {
    ORV_GAUSS_V1_TRACE("orvFilterGaussian5x5u8", srcImg, width, height, dstImg, blurBorder);
    orvFilterGaussian5x5u8_v2(srcImg, width, height, width, dstImg, width, blurBorder);
}

void FilterGaussian5x5u8_wrapper_scalar(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                        uint8_t* dst, uint32_t dstStride, uint32_t blurBorder) {
    // Either dimension below its limit is enough: an image of 39 rows takes the C form however
    // wide it is.
    if (height < kMinRowsScalar5x5 || width < kMinWidthScalar5x5) {
        orvFilterGaussian5x5u8_v2C(src, width, height, srcStride, dst, dstStride, blurBorder);
        return;
    }
    GaussRow g;
    g.radius = 2;
    const NbhdCall c = blurCall(g, 1, src, width, height, srcStride, dst, dstStride, blurBorder);
    const uint32_t n = poolWorkers();
    // The pool is used above 30 rows per worker, multiplied in 64 bits. With 8 workers, 240 rows
    // stay on the caller's thread; 241 rows go to the pool in bands of 240 / 8 + 2 = 32 rows.
    if (uint64_t(height) > 30ull * n)
        nbhdRunPool(kOrvLogFile, c, bandRows5x5(height, n));
    else
        nbhdRunInline(c);
}

ORVIK_API void orvFilterGaussian5x5u8_v2(const uint8_t* srcImg, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint8_t* dstImg, uint32_t dstStride,
                                         uint32_t blurBorder) {
    ORV_GAUSS_CONST_TRACE("orvFilterGaussian5x5u8_v2", srcImg, srcWidth, srcHeight, srcStride, dstImg, dstStride,
                          blurBorder);
    if (!srcStride) srcStride = srcWidth;
    if (!dstStride) dstStride = srcWidth;
    // Unlike the 3x3 filter, this one refuses images smaller than its kernel, so at least one
    // interior pixel exists on every path below.
    ORV_CHECK(srcWidth <= srcStride && srcHeight && srcWidth && srcImg && dstImg && srcWidth >= 5 &&
                  srcHeight >= 5 && srcWidth <= dstStride,
              "orvFilterGaussian5x5u8_v2");
    WmuReservation res;
    // The units are asked for before the size is looked at, so a small image falls back to the
    // scalar wrapper with the reservation still held. A 100x30 image runs here when units are
    // available and in the C form when they are not.
    if (srcHeight < kMinRowsWmu || srcWidth < kMinWidthWmu5x5 || !res.hasUnits()) {
        FilterGaussian5x5u8_wrapper_scalar(srcImg, srcWidth, srcHeight, srcStride, dstImg, dstStride, blurBorder);
        return;
    }
    GaussRow g;
    g.radius = 2;
    const NbhdCall c = blurCall(g, 1, srcImg, srcWidth, srcHeight, srcStride, dstImg, dstStride, blurBorder);
    nbhdRunWmuOrPool(kOrvLogFile, c, res, bandRowsWmu(srcHeight, res.jobs()), "orvFilterGaussian5x5 out of memory");
}

// ---- 11x11 ----

ORVIK_API void orvFilterGaussian11x11u8(const uint8_t* srcImg, uint32_t width, uint32_t height, uint8_t* dstImg,
                                        uint32_t blurBorder) {
    orvFilterGaussian11x11u8_v2(srcImg, width, height, width, dstImg, width, blurBorder);
}

ORVIK_API void orvFilterGaussian11x11u8_v2(const uint8_t* srcImg, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint8_t* dstImg, uint32_t dstStride,
                                           uint32_t blurBorder) {
    ORV_GAUSS_CONST_TRACE("orvFilterGaussian11x11u8_v2", srcImg, srcWidth, srcHeight, srcStride, dstImg, dstStride,
                          blurBorder);
    if (!srcStride) srcStride = srcWidth;
    if (!dstStride) dstStride = srcWidth;
    // At least 11 rows and columns are required, so the radius 5 window fits inside the image at
    // least once.
    ORV_CHECK(srcHeight && srcWidth >= 11 && srcImg && dstImg && srcHeight >= 11 && srcWidth <= srcStride &&
                  srcWidth <= dstStride,
              "orvFilterGaussian11x11u8_v2");
    GaussRow g;
    g.radius = 5;
    const NbhdCall c = blurCall(g, 1, srcImg, srcWidth, srcHeight, srcStride, dstImg, dstStride, blurBorder);
    if (srcHeight <= kMaxRowsInline11x11) {
        nbhdRunInline(c);
        return;
    }
    // One band per worker.
    const uint32_t n = poolWorkers();
    // This divides srcHeight - 1 by the workers, rounding up, in 64 bits so that the additions
    // cannot wrap. For 100 rows and 8 workers it gives (99 + 7) / 8 = 13 rows per band.
    nbhdRunPool(kOrvLogFile, c, uint32_t((uint64_t(srcHeight) - 1 + n - 1) / n));
}

// ---- 16- and 32-bit ----

ORVIK_API void orvFilterGaussian5x5s16(const int16_t* src, uint32_t width, uint32_t height, int16_t* dst,
                                       uint32_t blurBorder) {
    // Strides are in bytes while width counts elements, so passing the width, as the 8-bit entries
    // do, would be too small. Zero leaves the default to the shared path.
    orvFilterGaussian5x5s16_v2(src, width, height, 0, dst, 0, blurBorder);
}

ORVIK_API void orvFilterGaussian5x5s16_v2(const int16_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, int16_t* dst, uint32_t dstStride,
                                          uint32_t blurBorder) {
    // The inline limit of 0 sends every image of 6 or more rows to the pool.
    gaussian5x5Wide<int16_t>("orvFilterGaussian5x5s16_v2", src, srcWidth, srcHeight, srcStride, dst, dstStride,
                             blurBorder, 0, orvFilterGaussian5x5s16_v2C);
}

ORVIK_API void orvFilterGaussian5x5s32(const int32_t* src, uint32_t width, uint32_t height, int32_t* dst,
                                       uint32_t blurBorder) {
    orvFilterGaussian5x5s32_v2(src, width, height, 0, dst, 0, blurBorder);
}

ORVIK_API void orvFilterGaussian5x5s32_v2(const int32_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, int32_t* dst, uint32_t dstStride,
                                          uint32_t blurBorder) {
    // Differs from the s16 entry in its element type, its C form and its inline limit of 43 rows.
    gaussian5x5Wide<int32_t>("orvFilterGaussian5x5s32_v2", src, srcWidth, srcHeight, srcStride, dst, dstStride,
                             blurBorder, kMaxRowsInlineS32, orvFilterGaussian5x5s32_v2C);
}

}  // extern "C"
