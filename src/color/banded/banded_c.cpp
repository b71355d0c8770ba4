// The banded colour conversions' C rows and references, the exported row
// kernels on the vector rows, and the row handlers the bands run.
#include <cstddef>

#include "color/banded/banded.h"
#include "orv_kit.h"
#include "orv_log.h"

// Scalar rows convert pixels with the inline formulas, and templates walk them over strided
// images, packed runs, 4:2:0 frames or vector counts. The exported functions settle zero sizes and
// pointers first, then hand such a walker either a C row or its vector twin, which gives the same
// bytes. The row handlers called on bands choose between these exports by width, alignment and
// stride. Strides may arrive as zero and are filled in by the plane checks, so those checks have
// to run before any address is worked out from a stride. Apart from the constant reciprocal table,
// no state is shared, so bands can run side by side.
ORV_LOG_FILE("orvikColorZ");

namespace orv::color {

// No clamp is needed: the weights in greyOf add up to 65535, so white gives (255 * 65535 + 32768)
// >> 16 = 255.
void greyRowC(const uint8_t* src, uint8_t* dst, uint32_t w) {
    for (uint32_t x = 0; x < w; ++x, src += 3) dst[x] = greyOf(src[0], src[1], src[2]);
}
// yCrCbOf loads all three source bytes before it writes, so src and dst may be the same row.
void yCrCbRowC(const uint8_t* src, uint8_t* dst, uint32_t pixels) {
    for (uint32_t x = 0; x < pixels; ++x, src += 3, dst += 3) yCrCbOf(src, dst);
}
void rgb565RowC(const uint8_t* y, const uint8_t* c, uint8_t* dst, uint32_t w) {
    for (uint32_t x = 0; x < w; ++x) {
        // Two neighbouring pixels share one chroma pair: x = 4 and x = 5 both read c[4] and c[5].
        // With an odd w the last pixel still reads a whole pair, so the chroma row must hold w + 1
        // bytes.
        const uint16_t v = rgb565Of(y[x], c[x & ~1u], c[x | 1u]);
        // The low byte goes first whatever the host's byte order, and dst needs no 16-bit
        // alignment.
        dst[2 * x] = uint8_t(v);
        dst[2 * x + 1] = uint8_t(v >> 8);
    }
}
void rgba8888RowC(const uint8_t* y, const uint8_t* c, uint8_t* dst, uint32_t w) {
    for (uint32_t x = 0; x < w; ++x) {
        const uint32_t v = rgba8888Of(y[x], c[x & ~1u], c[x | 1u]);
        // Byte by byte from the low end gives R, G, B, then the constant 255 alpha, on any host
        // and at any dst alignment.
        for (int k = 0; k < 4; ++k) dst[4 * x + k] = uint8_t(v >> 8 * k);
    }
}
void rgb888From420RowC(const uint8_t* y, const uint8_t* c, uint8_t* dst, uint32_t w) {
    for (uint32_t x = 0; x < w; ++x) {
        const uint32_t v = rgba8888Of(y[x], c[x & ~1u], c[x | 1u]);
        // The pixel is computed as for RGBA8888; stopping at three bytes drops the alpha.
        for (int k = 0; k < 3; ++k) dst[3 * size_t(x) + k] = uint8_t(v >> 8 * k);
    }
}
void jpegRowC(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dst, uint32_t n) {
    for (uint32_t x = 0; x < n; ++x) jpegPixelOf(y[x], cb[x], cr[x], dst + 3 * size_t(x));
}
void jpegHalfRowC(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dst, uint32_t n) {
    for (uint32_t x = 0; x < n; ++x) jpegPixelOf(y[x], cb[x / 2], cr[x / 2], dst + 3 * size_t(x));
}
void jpegMcuRowC(const uint8_t* y, const uint8_t* cb, uint32_t mcuBytes, uint8_t* dst, uint32_t n) {
    for (uint32_t x = 0; x < n; ++x) {
        // With mcuBytes = 192, pixel 19 lies in the third MCU: 19 / 8 * 192 + 19 % 8 = 387. The
        // same offset serves luma and Cb, and Cr is read at 387 + 64 = 451 from cb.
        const size_t at = x / 8 * size_t(mcuBytes) + x % 8;
        jpegPixelOf(y[at], cb[at], cb[64 + at], dst + 3 * size_t(x));
    }
}
// Traced through hsvOf, the pixel (255, 128, 0) has dd = 255 and inv = 257, so h = 128 * 257 =
// 32896 and the result is (21, 255, 255).
void hsvRowC(const uint8_t* src, uint8_t* dst, uint32_t w) {
    for (uint32_t x = 0; x < w; ++x) hsvOf(src + 3 * size_t(x), dst + 3 * size_t(x));
}

// Adding i / 2 before dividing rounds to nearest: entry 6 is 65539 / 6 = 10923, where plain
// division would give 10922. Entry 0 must stay 0, as hsvOf looks it up for grey pixels (dd = 0)
// and for black (mx = 0) and so gets hue and saturation 0 without a branch. The header's extern
// declaration is what gives this const array external linkage.
const uint32_t orvHSVInvTable[256] = {
#define ORV_INV(i) (i) ? (65536u + (i) / 2) / ((i) ? (i) : 1) : 0u
#define ORV_INV8(i) ORV_INV(i), ORV_INV(i + 1), ORV_INV(i + 2), ORV_INV(i + 3), ORV_INV(i + 4), ORV_INV(i + 5), \
                    ORV_INV(i + 6), ORV_INV(i + 7)
#define ORV_INV64(i) ORV_INV8(i), ORV_INV8(i + 8), ORV_INV8(i + 16), ORV_INV8(i + 24), ORV_INV8(i + 32), \
                     ORV_INV8(i + 40), ORV_INV8(i + 48), ORV_INV8(i + 56)
    ORV_INV64(0), ORV_INV64(64), ORV_INV64(128), ORV_INV64(192)
#undef ORV_INV64
#undef ORV_INV8
#undef ORV_INV
};

void swapRowC(const uint8_t* src, uint8_t* dst, uint32_t pairs) {
    for (uint32_t i = 0; i < pairs; ++i) {
        // Both bytes are read before either is written, so a row can be swapped in place.
        const uint8_t a = src[2 * i], b = src[2 * i + 1];
        dst[2 * i] = b;
        dst[2 * i + 1] = a;
    }
}

namespace {

// The planes of an exported kernel or reference: nothing to do for a zero
// size; a null plane or a stride below its row (zero strides take the
// packed row) is reported under `name`.
bool rowsToDo(const char* name, uint32_t w, uint32_t h, const uint8_t* src, uint32_t& ss, uint32_t srcPixel,
              uint8_t* dst, uint32_t& ds, uint32_t dstPixel) {
    // The size test comes first so that an empty image returns quietly, even with null planes.
    // Strides are references: a zero one is replaced in the caller's own variable, which the
    // caller then passes to eachRow.
    return w && h && checkPlanes(name, w, h, {{src, &ss, srcPixel}, {dst, &ds, dstPixel}});
}

// Rows of a per-row function at 64-bit offsets.
template <class Row>
void eachRow(const uint8_t* src, uint32_t rows, uint32_t srcStride, uint8_t* dst, uint32_t dstStride, Row row) {
    for (uint32_t y = 0; y < rows; ++y) row(src + size_t(y) * srcStride, dst + size_t(y) * dstStride);
}

// RGB2YCbCr's run of pixels, in pieces a 32-bit row count holds.
template <class Row>
void eachPixelRun(const uint8_t* src, uint64_t pixels, uint8_t* dst, Row row) {
    // Pixels are independent, so the cuts cannot show in the output. An image of 70000 x 70000
    // (4.9e9 pixels) takes four full pieces and a last one of 605032704.
    constexpr uint64_t kPiece = uint64_t(1) << 30;
    for (uint64_t done = 0; done < pixels;) {
        const uint32_t n = uint32_t(pixels - done < kPiece ? pixels - done : kPiece);
        row(src + 3 * done, dst + 3 * done, n);
        done += n;
    }
}

// Rows of a 4:2:0 frame from absolute row `first` on: luma rows at ys, the
// chroma row of each row pair at cs (c is the chroma row of row `first`).
template <class Row>
void frameRows(const uint8_t* y, size_t ys, const uint8_t* c, size_t cs, uint8_t* dst, size_t ds, uint32_t w,
               uint32_t rows, uint32_t first, Row row) {
    // Chroma rows advance on even absolute rows, not on even r. For first = 5 the offsets run 0,
    // 1, 1, 2: row 5 ends the pair begun by row 4, and rows 6 and 7 share the next. Using r / 2
    // would wrongly pair rows 5 and 6 in a band that starts on an odd row.
    for (uint32_t r = 0; r < rows; ++r)
        row(y + r * ys, c + ((first + r) / 2 - first / 2) * cs, dst + r * ds, w);
}

// The frame of a YUV 4:2:0 kernel: sizes, pointers and an even width.
bool frameToDo(const char* name, uint32_t w, uint32_t h, const void* src, const void* dst) {
    // An empty frame is no error and is not reported, but an odd width is. An odd height passes:
    // the last luma row then has a chroma row to itself.
    if (!w || !h) return false;
    ORV_CHECK(src && dst && w % 2 == 0, name, false);
    return true;
}

// A WMU kernel's row of nVec * vlen + rem pixels, in pieces a 32-bit width holds.
template <class Row>
void vectorsRow(const uint8_t* y, const uint8_t* c, uint8_t* dst, uint32_t nVec, uint32_t rem, uint32_t vlen,
                uint32_t outBytes, Row row) {
    // For example, nVec = 3, vlen = 32 and rem = 5 make 101 pixels. The sum is 64-bit because the
    // product of two 32-bit counts may not fit in 32 bits.
    const uint64_t pixels = uint64_t(nVec) * vlen + rem;
    // An even piece keeps c + done at the start of a chroma pair; after an odd one the row
    // function would take the two chroma bytes in the wrong roles.
    constexpr uint64_t kPiece = uint64_t(1) << 30;  // even
    for (uint64_t done = 0; done < pixels;) {
        const uint32_t n = uint32_t(pixels - done < kPiece ? pixels - done : kPiece);
        // Luma and chroma share the offset, since two chroma bytes cover two pixels.
        row(y + done, c + done, dst + outBytes * done, n);
        done += n;
    }
}

// ORV_LOG_RT takes this as its format string, so it must contain no percent sign.
constexpr char kStridedNote[] =
    "orvColorRGB888toYCrCbu8Z doesn't have a strided Z6 implementation. So, calling the C-implementaion.";

}  // namespace

bool pseudo420PlanesFit(const char* name, const void* src, uint32_t width, uint32_t& ys, uint32_t& cs, const void* dst,
                        uint32_t& ds) {
    // Width 5 needs 6 chroma bytes and 20 destination bytes. Both sums are 64-bit so that a huge
    // width cannot wrap to a small requirement.
    const uint64_t pairBytes = 2 * ((uint64_t(width) + 1) / 2), out = 4 * uint64_t(width);
    if (!ys) ys = width;
    // A packed row too long for 32 bits leaves the stride at 0, which then fails the check below
    // instead of passing truncated. The same holds for ds.
    if (!cs && pairBytes <= UINT32_MAX) cs = uint32_t(pairBytes);
    if (!ds && out <= UINT32_MAX) ds = uint32_t(out);
    // The destination stride is judged after rounding down, as pseudo420RgbaRows will use it: for
    // width 5, a stride of 23 counts as 20 and passes, while 19 counts as 16 and fails.
    ORV_CHECK(src && dst && width && ys >= width && cs >= pairBytes && ds / 4 * uint64_t(4) >= out, name, false);
    return true;
}

void pseudo420RgbaRows(const uint8_t* y, uint32_t ys, const uint8_t* c, uint32_t cs, uint8_t* dst, uint32_t ds,
                       uint32_t width, uint32_t rows, uint32_t first, bool fast) {
    // The rounding must match the band driver's, which places a band at 4 * first * (dstStride /
    // 4); otherwise bands would not meet.
    frameRows(y, ys, c, cs, dst, ds / 4 * size_t(4), width, rows, first, fast ? rgba8888RowFast : rgba8888RowC);
}

void ColorRGB888ToGray_rows(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                            uint32_t dstStride) {
    if (!rows || !width || !src || !dst) return;
    // These cases go to the C rows, which yield the same bytes. Only the first row's address is
    // tested, so bands of one image may take different paths without a visible seam.
    if (width < 8 || width % 4 || reinterpret_cast<uintptr_t>(src) % 4) {
        orvColorRGB888ToGrayu8C(src, width, rows, srcStride, dst, dstStride);
        return;
    }
    ColorRGB888ToGrayu8Z(src, width, rows, srcStride, dst, dstStride);
}

void ColorRGB888toYCrCb_rows(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                             uint32_t dstStride) {
    // Only when neither plane has gaps can the rows be treated as one run of pixels: width 10
    // needs both strides to be 30. The 64-bit product keeps a wrapped row size from looking
    // packed.
    if (srcStride == 3 * uint64_t(width) && dstStride == srcStride) {
        RGB2YCbCr(src, width, rows, dst);
        return;
    }
    // Logged on each call, so a banded image repeats it for each band.
    ORV_LOG_RT(2, kStridedNote);
    orvColorRGB888toYCrCbu8C(src, width, rows, srcStride, dst, dstStride);
}

// Strides are used as given, with no default for zero, so callers must settle them first.
void ColorRGB888ToHSV_rows(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                           uint32_t dstStride) {
    eachRow(src, rows, srcStride, dst, dstStride, [&](const uint8_t* s, uint8_t* d) { rgb8882hsv_asm(s, d, width); });
}

// Here width counts two-byte pairs, not bytes, and strides must already be settled.
void CbCrSwap_rows(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                   uint32_t dstStride) {
    eachRow(src, rows, srcStride, dst, dstStride, [&](const uint8_t* s, uint8_t* d) { CbCrSwap_asm(s, d, width); });
}

}  // namespace orv::color

using namespace orv::color;

extern "C" {

ORVIK_API void ColorRGB888ToGrayu8Z(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                    uint8_t* dst, uint32_t dstStride) {
    // After this line the local strides are final; eachRow must not run before it.
    if (!rowsToDo("ColorRGB888ToGrayu8Z", width, height, src, srcStride, 3, dst, dstStride, 1)) return;
    eachRow(src, height, srcStride, dst, dstStride, [&](const uint8_t* s, uint8_t* d) { greyRowFast(s, d, width); });
}

ORVIK_API void RGB2YCbCr(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst) {
    if (!width || !height) return;
    ORV_CHECK(src && dst, "RGB2YCbCr");
    // There are no strides: rows must be packed in both planes, and the row boundaries vanish into
    // one 64-bit pixel count.
    eachPixelRun(src, uint64_t(width) * height, dst, yCrCbRowFast);
}

ORVIK_API void orvColorRGB888ToGrayu8C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                       uint8_t* dst, uint32_t dstStride) {
    if (!rowsToDo("orvColorRGB888ToGrayu8C", width, height, src, srcStride, 3, dst, dstStride, 1)) return;
    eachRow(src, height, srcStride, dst, dstStride, [&](const uint8_t* s, uint8_t* d) { greyRowC(s, d, width); });
}

ORVIK_API void orvColorRGB888toYCrCbu8C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                        uint8_t* dst, uint32_t dstStride) {
    if (!rowsToDo("orvColorRGB888toYCrCbu8C", width, height, src, srcStride, 3, dst, dstStride, 3)) return;
    eachRow(src, height, srcStride, dst, dstStride, [&](const uint8_t* s, uint8_t* d) { yCrCbRowC(s, d, width); });
}

ORVIK_API void CbCrSwap_asm(const uint8_t* src, uint8_t* dst, uint32_t width) {
    // Zero width is settled before the pointers, so an empty row may come with null ones.
    if (!width) return;
    ORV_CHECK(src && dst, "CbCrSwap_asm");
    swapRowFast(src, dst, width);
}

ORVIK_API void orvColorCbCrSwapu8C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                   uint8_t* dst, uint32_t dstStride) {
    if (!rowsToDo("orvColorCbCrSwapu8C", width, height, src, srcStride, 2, dst, dstStride, 2)) return;
    eachRow(src, height, srcStride, dst, dstStride, [&](const uint8_t* s, uint8_t* d) { swapRowC(s, d, width); });
}

ORVIK_API void color_YUV420toRGB565(const uint8_t* y, uint32_t width, uint32_t rows, uint8_t* dst, const uint8_t* c) {
    if (!frameToDo("color_YUV420toRGB565", width, rows, y, dst)) return;
    // frameToDo sees only the luma and destination pointers, so the separate chroma plane is
    // checked here.
    ORV_CHECK(c, "color_YUV420toRGB565");
    // The width is even by now, so a chroma row of width / 2 pairs takes exactly width bytes and
    // can share the luma stride.
    frameRows(y, width, c, width, dst, 2 * size_t(width), width, rows, 0, rgb565RowFast);
}

ORVIK_API void orvColorYUV420toRGB565u8C(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst) {
    if (!frameToDo("orvColorYUV420toRGB565u8C", width, height, src, dst)) return;
    // The chroma plane follows the luma directly: for 640 x 480 it starts at byte 307200.
    frameRows(src, width, src + size_t(width) * height, width, dst, 2 * size_t(width), width, height, 0, rgb565RowC);
}

ORVIK_API void color_YUV420toRGB8888(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst) {
    if (!width || !height) return;
    ORV_CHECK(src && dst, "color_YUV420toRGB8888");
    // Odd sizes are cut to even ones, but strides and the chroma start keep the full size. For 641
    // x 481, 640 x 480 pixels are converted with a luma step of 641, chroma from byte 308321 and a
    // destination step of 2564; the last column and row of dst are left unwritten.
    frameRows(src, width, src + size_t(width) * height, width, dst, 4 * size_t(width), width & ~1u, height & ~1u, 0,
              rgba8888RowFast);
}

ORVIK_API void orvColorYCrCb420PseudoPlanarToRGB8888u8C(const uint8_t* src, uint32_t width, uint32_t height,
                                                        uint32_t srcYStride, uint32_t srcCStride, uint8_t* dst,
                                                        uint32_t dstStride) {
    if (!width || !height) return;
    if (!pseudo420PlanesFit("orvColorYCrCb420PseudoPlanarToRGB8888u8C", src, width, srcYStride, srcCStride, dst,
                            dstStride))
        return;
    // The chroma address depends on srcYStride, which may have been 0 until the check above filled
    // it in.
    pseudo420RgbaRows(src, srcYStride, src + size_t(srcYStride) * height, srcCStride, dst, dstStride, width, height, 0,
                      false);
}

ORVIK_API void YCrCb420PseudoPlanarToRGB8888u8Z(const uint8_t* y, uint32_t width, uint32_t height, uint32_t srcYStride,
                                                uint32_t srcCStride, uint8_t* dst, uint32_t dstStride,
                                                const uint8_t* c) {
    if (!width || !height) return;
    // The chroma plane has its own pointer and need not adjoin the luma; pseudo420PlanesFit does
    // not see it, so it is tested here.
    ORV_CHECK(c, "YCrCb420PseudoPlanarToRGB8888u8Z");
    if (!pseudo420PlanesFit("YCrCb420PseudoPlanarToRGB8888u8Z", y, width, srcYStride, srcCStride, dst, dstStride))
        return;
    pseudo420RgbaRows(y, srcYStride, c, srcCStride, dst, dstStride, width, height, 0, true);
}

ORVIK_API void YCrCb420PseudoPlanarToRGB8888_wmu_asm(const uint8_t* y, const uint8_t* c, uint8_t* dst, uint32_t nVec,
                                                     uint32_t rem, uint32_t VLEN) {
    // There is no early return for an empty row, so null pointers are reported even when the count
    // is zero.
    ORV_CHECK(y && c && dst, "YCrCb420PseudoPlanarToRGB8888_wmu_asm");
    vectorsRow(y, c, dst, nVec, rem, VLEN, 4, rgba8888RowFast);
}

ORVIK_API void YCrCb420PseudoPlanarToRGB888_wmu_asm(const uint8_t* y, const uint8_t* c, uint8_t* dst, uint32_t nVec,
                                                    uint32_t rem, uint32_t VLEN, const uint8_t* perm0,
                                                    const uint8_t* perm1) {
    (void)perm0;  // the packing to R, G, B is fixed here: no control vectors are read
    (void)perm1;
    ORV_CHECK(y && c && dst, "YCrCb420PseudoPlanarToRGB888_wmu_asm");
    // Three output bytes a pixel: this must agree with what the row function writes, or later
    // pieces would land at the wrong place.
    vectorsRow(y, c, dst, nVec, rem, VLEN, 3, rgb888From420RowFast);
}

ORVIK_API void rgb8882hsv_asm(const uint8_t* src, uint8_t* dst, uint32_t width) {
    if (!width) return;
    ORV_CHECK(src && dst, "rgb8882hsv_asm");
    hsvRowFast(src, dst, width);
}

}  // extern "C"
