// Colour conversions that share a tall image's rows among the pool's
// workers in bands: the band driver and its selectors, the row handlers,
// and the vector and C rows they run.
#pragma once

#include <cstdint>
#include <type_traits>

#include "orvik/color/banded.h"

namespace orv::color {

// The conversion a band-driver call runs on each band.
enum ColorBandSelector : uint8_t {
    kBandGrey = 0,           // ColorRGB888ToGray_rows
    kBandYCrCbStrided = 1,   // ColorRGB888toYCrCb_rows
    kBandYCrCbPacked = 2,    // RGB2YCbCr over each band's pixels
    kBandPseudo420Rgba = 3,  // the pseudo-planar 4:2:0 rows to RGBA8888
    kBandH1V1 = 4,           // the block-stream rows to RGB888, per arrangement
    kBandH2V1 = 5,
    kBandH1V2 = 6,
    kBandH2V2 = 7,
};

// Rows of a block stream's band (selectors 4 to 7): src at the band's MCU
// row, dst at its first pixel, rows of 3 x width bytes.
void jpegBandRows(ColorBandSelector selector, const uint8_t* src, uint32_t width, uint32_t rows, uint8_t* dst);

// Bands of a call: `jobs` bands (a multiple of the worker count), or as many
// as the height needs for bands of about `rowsPerWorkerBand` rows each.
uint32_t colorBandCount(uint32_t height, uint32_t rowsPerWorkerBand);

// Runs fn(first, rows) over bands of `rowsPerBand` rows (the last one
// shorter) on the pool's workers and the caller's thread, which take them
// one at a time; returns when every band is done.
void runColorBands(const char* file, uint32_t height, uint32_t rowsPerBand, void (*fn)(void*, uint32_t, uint32_t),
                   void* ctx);
template <class F>
void runColorBands(const char* file, uint32_t height, uint32_t rowsPerBand, F&& f) {
    runColorBands(
        file, height, rowsPerBand,
        [](void* c, uint32_t first, uint32_t rows) { (*static_cast<std::remove_reference_t<F>*>(c))(first, rows); },
        const_cast<void*>(static_cast<const void*>(&f)));
}

// The band driver: the selector's row handler over the whole image in
// bands of height / bands rows (bands from colorBandCount with 80 rows a
// worker band).
void Color_bandDriver(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint32_t srcCStride,
                      uint8_t* dst, uint32_t dstStride, ColorBandSelector selector);

// ---- row handlers ----

void ColorRGB888ToGray_rows(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                            uint32_t dstStride);
void ColorRGB888toYCrCb_rows(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                             uint32_t dstStride);
void CbCrSwap_rows(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                   uint32_t dstStride);
void ColorRGB888ToHSV_rows(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                           uint32_t dstStride);

// Pseudo-planar 4:2:0 (Cr, Cb) rows to RGBA8888 from absolute row `first`
// on: luma rows at ys, c the chroma row of row `first` (the pairing follows
// the image's rows, also from an odd first row), destination rows at ds
// rounded down to a multiple of 4.
void pseudo420RgbaRows(const uint8_t* y, uint32_t ys, const uint8_t* c, uint32_t cs, uint8_t* dst, uint32_t ds,
                       uint32_t width, uint32_t rows, uint32_t first, bool fast);
// The planes of a pseudo-planar 4:2:0 conversion to RGBA8888: zero strides
// defaulted (width, 2 ceil(width / 2), 4 width), then every pointer set, the
// luma stride at least width, the chroma stride at least 2 ceil(width / 2)
// (the last pixel of an odd width has its pair) and the destination stride
// rounded down to 4 at least 4 width; a failure is reported under `name`.
bool pseudo420PlanesFit(const char* name, const void* src, uint32_t width, uint32_t& ys, uint32_t& cs, const void* dst,
                        uint32_t& ds);

// ---- rows ----

// Per-pixel forms, shared by the references and the vector rows' tails.
inline uint8_t greyOf(int r, int g, int b) { return uint8_t((19595 * r + 38469 * g + 7471 * b + 32768) >> 16); }
inline uint8_t clampHigh255(int v) { return uint8_t(v > 255 ? 255 : v); }
inline void yCrCbOf(const uint8_t* s, uint8_t* d) {
    const int r = s[0], g = s[1], b = s[2];
    d[0] = uint8_t((9798 * r + 19235 * g + 3736 * b + 16384) >> 15);
    d[1] = clampHigh255(128 + ((16384 * r - 13720 * g - 2664 * b + 16384) >> 15));
    d[2] = clampHigh255(128 + ((-5529 * r - 10855 * g + 16384 * b + 16384) >> 15));
}

// 4:2:0 chroma rows: (U, V) pairs for RGB565, (Cr, Cb) pairs for RGBA8888.
inline int clampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
inline uint16_t rgb565Of(int y, int u, int v) {
    const int c = 298 * (y - 16);
    const int r = clampByte((c + 409 * (v - 128)) >> 8);
    const int g = clampByte((c - 100 * (u - 128) - 208 * (v - 128)) >> 8);
    const int b = clampByte((c + 517 * (u - 128)) >> 8);
    return uint16_t((b >> 3) << 11 | (g >> 2) << 5 | (r >> 3));
}
inline uint32_t rgba8888Of(int y, int cr, int cb) {
    const int yy = 1192 * (y > 16 ? y - 16 : 0);
    const int r = clampByte((yy + 1634 * (cr - 128)) >> 10);
    const int g = clampByte((yy - 833 * (cr - 128) - 400 * (cb - 128)) >> 10);
    const int b = clampByte((yy + 2066 * (cb - 128)) >> 10);
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | 0xFF000000u;
}

// The division-free HSV: orvHSVInvTable[i] is the integer nearest to
// 65536 / i (entry 0 is 0).
extern const uint32_t orvHSVInvTable[256];
inline void hsvOf(const uint8_t* s, uint8_t* d) {
    const int b0 = s[0], b1 = s[1], b2 = s[2];
    const int mx = b0 > b1 ? (b0 > b2 ? b0 : b2) : (b1 > b2 ? b1 : b2);
    const int mn = b0 < b1 ? (b0 < b2 ? b0 : b2) : (b1 < b2 ? b1 : b2);
    const int dd = mx - mn, inv = int(orvHSVInvTable[dd]);
    int h;
    if (b0 == mx)
        h = (b1 - b2) * inv + (b1 < b2 ? 6 * 65536 : 0);
    else if (b1 == mx)
        h = (b2 - b0) * inv + 2 * 65536;
    else
        h = (b0 - b1) * inv + 4 * 65536;
    d[0] = uint8_t((((85 * h) >> 1) + 32768) >> 16);
    d[1] = uint8_t((255 * dd * int(orvHSVInvTable[mx]) + 32768) >> 16);
    d[2] = uint8_t(mx);
}

void greyRowC(const uint8_t* src, uint8_t* dst, uint32_t w);
void rgb565RowC(const uint8_t* y, const uint8_t* c, uint8_t* dst, uint32_t w);
void rgba8888RowC(const uint8_t* y, const uint8_t* c, uint8_t* dst, uint32_t w);
void hsvRowC(const uint8_t* src, uint8_t* dst, uint32_t w);
// Block-stream pixels from planar luma and chroma bytes:
// cb2 = 2 Cb - 255, cr2 = 2 Cr - 255, R = Y + ((22970 cr2 + 16384) >> 15),
// G = Y + ((-5638 cb2 - 11700 cr2 + 16384) >> 15), B = Y + ((29032 cb2 + 16384) >> 15).
inline void jpegPixelOf(int y, int cb, int cr, uint8_t* d) {
    const int cb2 = 2 * cb - 255, cr2 = 2 * cr - 255;
    d[0] = uint8_t(clampByte(y + ((22970 * cr2 + 16384) >> 15)));
    d[1] = uint8_t(clampByte(y + ((-5638 * cb2 - 11700 * cr2 + 16384) >> 15)));
    d[2] = uint8_t(clampByte(y + ((29032 * cb2 + 16384) >> 15)));
}
void jpegRowC(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dst, uint32_t n);
// The same with chroma halved across: pixel x takes cb[x / 2] and cr[x / 2].
void jpegHalfRowC(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dst, uint32_t n);
// The same from a pixel row's 8-pixel block rows in MCUs of mcuBytes that
// are 8 pixels wide: y at the first MCU's luma row, cb at its Cb row (Cr 64
// bytes on); pixel x at x / 8 MCUs on, x % 8 into the block row.
void jpegMcuRowC(const uint8_t* y, const uint8_t* cb, uint32_t mcuBytes, uint8_t* dst, uint32_t n);
void rgb888From420RowC(const uint8_t* y, const uint8_t* c, uint8_t* dst, uint32_t w);
void yCrCbRowC(const uint8_t* src, uint8_t* dst, uint32_t pixels);
void swapRowC(const uint8_t* src, uint8_t* dst, uint32_t pairs);

// The vector rows (dispatched per CPU); the same bytes as the C rows.
void greyRowFast(const uint8_t* src, uint8_t* dst, uint32_t w);
void yCrCbRowFast(const uint8_t* src, uint8_t* dst, uint32_t pixels);
void swapRowFast(const uint8_t* src, uint8_t* dst, uint32_t pairs);
void rgb565RowFast(const uint8_t* y, const uint8_t* c, uint8_t* dst, uint32_t w);
void rgba8888RowFast(const uint8_t* y, const uint8_t* c, uint8_t* dst, uint32_t w);
void hsvRowFast(const uint8_t* src, uint8_t* dst, uint32_t w);
void jpegRowFast(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dst, uint32_t n);
void jpegHalfRowFast(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dst, uint32_t n);
void jpegMcuRowFast(const uint8_t* y, const uint8_t* cb, uint32_t mcuBytes, uint8_t* dst, uint32_t n);
void rgb888From420RowFast(const uint8_t* y, const uint8_t* c, uint8_t* dst, uint32_t w);

}  // namespace orv::color
