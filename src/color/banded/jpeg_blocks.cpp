// Block streams of a JPEG-style decoder (MCUs of 8 x 8 blocks in the H1V1,
// H2V1, H1V2 and H2V2 arrangements) to RGB888. Every routine walks the
// stream the same way: MCU rows of ceil(width / MCU width) MCUs, each pixel
// row's luma and chroma gathered from its blocks into planar runs, then
// converted a run at a time (the vector row or the C row, the same bytes).
// Rows are 3 x width bytes apart on every path.
#include "color/banded/banded.h"

#include <cstring>

#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"

ORV_LOG_FILE("orvikColorZ");

namespace orv::color {
namespace {

// An arrangement: MCU size in pixels and bytes, the offset of its Cb block
// (Cr follows 64 bytes later), and whether chroma is halved across (h2) or
// down (v2). A second luma block across lies 64 bytes after the first; the
// blocks of the lower half of a 16-row MCU start at 128 (H2V2) or 64 (H1V2).
struct Form {
    uint32_t w, h, bytes, cb;
    bool h2, v2;
};
constexpr Form kH1V1{8, 8, 192, 64, false, false};
constexpr Form kH2V1{16, 8, 256, 128, true, false};
constexpr Form kH1V2{8, 16, 256, 128, false, true};
constexpr Form kH2V2{16, 16, 384, 256, true, true};

inline uint64_t mcusPerRow(const Form& f, uint32_t width) { return (uint64_t(width) + f.w - 1) / f.w; }

// The luma row and the Cb row of pixel row py inside an MCU.
inline const uint8_t* lumaRowIn(const Form& f, const uint8_t* mcu, uint32_t py) {
    return mcu + (f.h2 && py >= 8 ? 128 : 0) + 8 * size_t(f.h2 ? py % 8 : py);
}
inline const uint8_t* cbRowIn(const Form& f, const uint8_t* mcu, uint32_t py) {
    return mcu + f.cb + 8 * size_t(f.v2 ? py / 2 : py);
}

inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// Pixels gathered at a time: a multiple of every MCU width, and few enough
// MCUs (at most 16 KiB of the stream) that the rows of an MCU row read them
// from the first-level cache one after the other.
constexpr uint32_t kRun = 512;

// Pixels x0 to x0 + n - 1 (n <= kRun, x0 a multiple of kRun) of one pixel
// row: yRow and cRow in its first MCU, the pixels at dst. The vector row
// of 8-pixel MCUs reads their block rows where they are; otherwise luma and
// chroma are gathered into planar runs, MCU by MCU (whole ones by their
// 8-byte block rows; chroma halved across stays so, a byte for two
// pixels), then converted.
template <bool H2>
void runOf(const Form& f, const uint8_t* yRow, const uint8_t* cRow, uint32_t x0, uint32_t n, uint8_t* dst, bool fast) {
    constexpr uint32_t kW = H2 ? 16 : 8;
    constexpr uint32_t kC = H2 ? kRun / 2 : kRun;
    const uint8_t* mcuY = yRow + size_t(x0 / kW) * f.bytes;
    const uint8_t* mcuC = cRow + size_t(x0 / kW) * f.bytes;
    if (!H2 && fast) {  // the vector row reads 8-pixel block rows in place
        jpegMcuRowFast(mcuY, mcuC, f.bytes, dst, n);
        return;
    }
    uint8_t y[kRun], cb[kC], cr[kC];
    uint32_t x = 0;
    for (; x + kW <= n; x += kW, mcuY += f.bytes, mcuC += f.bytes) {
        store64(y + x, load64(mcuY));
        if constexpr (H2) store64(y + x + 8, load64(mcuY + 64));
        store64(cb + x / (kW / 8), load64(mcuC));
        store64(cr + x / (kW / 8), load64(mcuC + 64));
    }
    for (uint32_t px = 0; x + px < n; ++px) {  // the last MCU of the row, in part
        y[x + px] = mcuY[px < 8 ? px : 56 + px];
        const uint32_t cx = H2 ? px / 2 : px;
        cb[(x + px) / (kW / 8)] = mcuC[cx];
        cr[(x + px) / (kW / 8)] = mcuC[64 + cx];
    }
    if constexpr (H2)
        (fast ? jpegHalfRowFast : jpegHalfRowC)(y, cb, cr, dst, n);
    else
        (fast ? jpegRowFast : jpegRowC)(y, cb, cr, dst, n);
}
void runOfRow(const Form& f, const uint8_t* yRow, const uint8_t* cRow, uint32_t x0, uint32_t n, uint8_t* dst,
              bool fast) {
    (f.h2 ? runOf<true> : runOf<false>)(f, yRow, cRow, x0, n, dst, fast);
}

// One pixel row: yRow and cRow in its first MCU, width pixels at dst.
void pixelRow(const Form& f, const uint8_t* yRow, const uint8_t* cRow, uint32_t width, uint8_t* dst, bool fast) {
    for (uint32_t x0 = 0; x0 < width; x0 += kRun)
        runOfRow(f, yRow, cRow, x0, width - x0 < kRun ? width - x0 : kRun, dst + 3 * size_t(x0), fast);
}

// `rows` pixel rows from the MCU row at src: each MCU row a run of columns
// at a time, through all its pixel rows.
void mcuRows(const Form& f, const uint8_t* src, uint32_t width, uint32_t rows, uint8_t* dst, bool fast) {
    const size_t mcuRowBytes = size_t(mcusPerRow(f, width)) * f.bytes;
    for (uint32_t r0 = 0; r0 < rows; r0 += f.h) {
        const uint8_t* mcu = src + size_t(r0 / f.h) * mcuRowBytes;
        const uint32_t r1 = rows - r0 < f.h ? rows : r0 + f.h;
        for (uint32_t x0 = 0; x0 < width; x0 += kRun) {
            const uint32_t n = width - x0 < kRun ? width - x0 : kRun;
            for (uint32_t r = r0; r < r1; ++r)
                runOfRow(f, lumaRowIn(f, mcu, r - r0), cbRowIn(f, mcu, r - r0), x0, n,
                         dst + 3 * (size_t(r) * width + x0), fast);
        }
    }
}

bool toDo(const char* name, const void* src, uint32_t width, uint32_t rows, const void* dst) {
    ORV_CHECK(src && dst && width && rows, name, false);
    return true;
}

// The row handlers of H2V1, H1V2 and H2V2: the kernel on rows at multiples
// of 4; the V2 forms' kernel takes row pairs, the last row of an odd count
// goes alone.
void formRows(const Form& f, const uint8_t* src, uint32_t width, uint32_t rows, uint8_t* dst,
              void (*kernel)(const uint8_t*, uint32_t, uint32_t, uint8_t*),
              void (*unhandled)(const uint8_t*, uint32_t, uint32_t, uint8_t*),
              void (*oddheight)(const uint8_t*, const uint8_t*, uint32_t, uint32_t, uint8_t*)) {
    if (!allAligned(4, src, width, static_cast<const uint8_t*>(dst))) {
        unhandled(src, width, rows, dst);
        return;
    }
    if (!f.v2) {
        kernel(src, width, rows, dst);
        return;
    }
    const uint32_t even = rows & ~1u;
    if (even) kernel(src, width, even, dst);
    if (rows & 1) {
        const uint8_t* mcu = src + size_t(even / f.h) * size_t(mcusPerRow(f, width)) * f.bytes;
        oddheight(lumaRowIn(f, mcu, even % f.h), cbRowIn(f, mcu, even % f.h), width, 1,
                  dst + 3 * size_t(width) * even);
    }
}

// Stream bytes per pixel row, or 0 when they do not fit 32 bits.
uint32_t streamStride(const Form& f, uint32_t width) {
    const uint64_t s = mcusPerRow(f, width) * f.bytes / f.h;
    return s > UINT32_MAX ? 0 : uint32_t(s);
}

}  // namespace
}  // namespace orv::color

using namespace orv;
using namespace orv::color;

extern "C" {

// ---- kernels and scalar routines ----

#define ORV_JPEG_ROWS(name, form, fast)                                                       \
    ORVIK_API void name(const uint8_t* src, uint32_t width, uint32_t rows, uint8_t* dst) {   \
        if (toDo(#name, src, width, rows, dst)) mcuRows(form, src, width, rows, dst, fast);  \
    }
ORV_JPEG_ROWS(ColorYCrCbH1V1toRGB888u8Z, kH1V1, true)
ORV_JPEG_ROWS(ColorYCrCbH2V1toRGB888u8Z, kH2V1, true)
ORV_JPEG_ROWS(ColorYCrCbH1V2toRGB888u8Z, kH1V2, true)
ORV_JPEG_ROWS(ColorYCrCbH2V2toRGB888u8Z, kH2V2, true)
ORV_JPEG_ROWS(orvColorYCrCbH1V1toRGB888u8C, kH1V1, false)
ORV_JPEG_ROWS(orvColorYCrCbH2V1toRGB888u8_unhandled, kH2V1, false)
ORV_JPEG_ROWS(orvColorYCrCbH1V2toRGB888u8_unhandled, kH1V2, false)
ORV_JPEG_ROWS(orvColorYCrCbH2V2toRGB888u8_unhandled, kH2V2, false)
#undef ORV_JPEG_ROWS

#define ORV_JPEG_ODDHEIGHT(name, form)                                                                         \
    ORVIK_API void name(const uint8_t* yRow, const uint8_t* cRow, uint32_t width, uint32_t count, uint8_t* dst) { \
        ORV_CHECK(yRow && cRow && dst && width && count, #name);                                              \
        pixelRow(form, yRow, cRow, width, dst, false);                                                         \
    }
ORV_JPEG_ODDHEIGHT(orvColorYCrCbH1V2toRGB888u8_oddheight, kH1V2)
ORV_JPEG_ODDHEIGHT(orvColorYCrCbH2V2toRGB888u8_oddheight, kH2V2)
#undef ORV_JPEG_ODDHEIGHT

}  // extern "C"

namespace orv::color {
namespace {

void ColorYCrCbH2V1toRGB888_rows(const uint8_t* src, uint32_t width, uint32_t rows, uint8_t* dst) {
    formRows(kH2V1, src, width, rows, dst, ColorYCrCbH2V1toRGB888u8Z, orvColorYCrCbH2V1toRGB888u8_unhandled, nullptr);
}
void ColorYCrCbH1V2toRGB888_rows(const uint8_t* src, uint32_t width, uint32_t rows, uint8_t* dst) {
    formRows(kH1V2, src, width, rows, dst, ColorYCrCbH1V2toRGB888u8Z, orvColorYCrCbH1V2toRGB888u8_unhandled,
             orvColorYCrCbH1V2toRGB888u8_oddheight);
}
void ColorYCrCbH2V2toRGB888_rows(const uint8_t* src, uint32_t width, uint32_t rows, uint8_t* dst) {
    formRows(kH2V2, src, width, rows, dst, ColorYCrCbH2V2toRGB888u8Z, orvColorYCrCbH2V2toRGB888u8_unhandled,
             orvColorYCrCbH2V2toRGB888u8_oddheight);
}

// H1V1's rows: the kernel where src is a multiple of 4 and dst of 8 (and a
// band holds more than 7 rows), else the reference.
void h1v1Rows(const uint8_t* src, uint32_t width, uint32_t rows, uint8_t* dst) {
    if (rows > 7 && aligned(src, 4) && aligned(dst, 8))
        ColorYCrCbH1V1toRGB888u8Z(src, width, rows, dst);
    else
        orvColorYCrCbH1V1toRGB888u8C(src, width, rows, dst);
}

using RowsFn = void (*)(const uint8_t*, uint32_t, uint32_t, uint8_t*);

// An entry: its checks, then bands of 80 rows above 80 rows, else its rows
// on the caller's thread.
void blockEntry(const char* name, const Form& f, ColorBandSelector selector, RowsFn rowsFn, const uint8_t* src,
                uint32_t width, uint32_t height, uint8_t* dst, bool bandsAllowed) {
    ORV_CHECK(height && width && src && dst, name);
    const uint32_t ss = streamStride(f, width), ds = rowBytes(width, 3);
    if (height > 80 && bandsAllowed && ss && ds)
        Color_bandDriver(src, width, height, ss, 0, dst, ds, selector);
    else
        rowsFn(src, width, height, dst);
}

}  // namespace

void jpegBandRows(ColorBandSelector selector, const uint8_t* src, uint32_t width, uint32_t rows, uint8_t* dst) {
    switch (selector) {
    case kBandH1V1: h1v1Rows(src, width, rows, dst); break;
    case kBandH2V1: ColorYCrCbH2V1toRGB888_rows(src, width, rows, dst); break;
    case kBandH1V2: ColorYCrCbH1V2toRGB888_rows(src, width, rows, dst); break;
    default: ColorYCrCbH2V2toRGB888_rows(src, width, rows, dst); break;
    }
}

}  // namespace orv::color

extern "C" {

ORVIK_API void orvColorYCrCbH1V1toRGB888u8(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst) {
    const bool kernelFits = aligned(src, 4) && aligned(dst, 8);
    blockEntry("orvColorYCrCbH1V1toRGB888u8", kH1V1, kBandH1V1,
               kernelFits ? ColorYCrCbH1V1toRGB888u8Z : orvColorYCrCbH1V1toRGB888u8C, src, width, height, dst,
               kernelFits);
}

ORVIK_API void orvColorYCrCbH2V1toRGB888u8(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst) {
    blockEntry("orvColorYCrCbH2V1toRGB888u8", kH2V1, kBandH2V1, ColorYCrCbH2V1toRGB888_rows, src, width, height, dst,
               true);
}

ORVIK_API void orvColorYCrCbH1V2toRGB888u8(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst) {
    static constexpr char name[] = "orvColorYCrCbH1V2toRGB888u8";
    ORV_LOG_RT(1, "%s:pYCrCbconst=%p, width=%d, height=%d, rgb888=%p", name, (const void*)src, (int)width, (int)height,
               (void*)dst);
    blockEntry(name, kH1V2, kBandH1V2, ColorYCrCbH1V2toRGB888_rows, src, width, height, dst, true);
}

ORVIK_API void orvColorYCrCbH2V2toRGB888u8(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst) {
    static constexpr char name[] = "orvColorYCrCbH2V2toRGB888u8";
    ORV_LOG_RT(1, "%s:pYCrCbconst=%p, width=%d, height=%d, rgb888=%p", name, (const void*)src, (int)width, (int)height,
               (void*)dst);
    blockEntry(name, kH2V2, kBandH2V2, ColorYCrCbH2V2toRGB888_rows, src, width, height, dst, true);
}

}  // extern "C"
