// Colour conversions between packed RGB, the six YCbCr layouts and LAB: the
// layout descriptions every entry is driven by, the row operations, and the
// image walkers shared by the C forms and the fast paths.
#pragma once

#include <cstdint>

#include "orvik/color/convert.h"

namespace orv::color {

// ---- layouts ----

// Chroma sampling of a YCbCr image.
enum class Sub : uint8_t { S444, S422, S420 };

// A YCbCr layout: its sampling, and whether its chroma is one plane of
// (Cb, Cr) pairs (pseudo-planar) or two planes.
struct Ycc {
    Sub sub;
    bool pseudo;
};

// A packed RGB pixel: 2 bytes (a little-endian 565 word, `redHigh` telling
// whether red or blue sits in bits 15..11), or 3 or 4 bytes with the byte of
// each channel (a < 0: no alpha byte).
struct Packed {
    uint8_t bytes;
    bool redHigh;
    int8_t r, g, b, a;
};

// The blue-first packings of the conversion names; the red-first outputs of
// the YCbCr to RGB conversions are the blue-first BGR forms.
inline constexpr Packed kRGB565{2, true, 0, 0, 0, -1};
inline constexpr Packed kBGR565{2, false, 0, 0, 0, -1};
inline constexpr Packed kRGB888{3, false, 2, 1, 0, -1};
inline constexpr Packed kBGR888{3, false, 0, 1, 2, -1};
inline constexpr Packed kRGBA8888{4, false, 2, 1, 0, 3};
inline constexpr Packed kBGRA8888{4, false, 0, 1, 2, 3};

inline constexpr uint32_t chromaSamples(Sub s, uint32_t w) { return s == Sub::S444 ? w : (w >> 1) + (w & 1); }
inline constexpr uint32_t chromaRows(Sub s, uint32_t h) { return s == Sub::S420 ? (h >> 1) + (h & 1) : h; }
// Bytes of a chroma row of one plane (a planar plane, or the plane of pairs).
inline constexpr uint64_t chromaRowBytes(Ycc l, uint32_t w) {
    return uint64_t(chromaSamples(l.sub, w)) * (l.pseudo ? 2 : 1);
}

// ---- pixels ----

// 8-bit channels of an RGB565 word whose low byte is lo: no bit
// replication, so white gives 248, 252, 248.
inline constexpr int unpack565High(uint8_t hi) { return hi & 0xF8; }
inline constexpr int unpack565Green(uint8_t lo, uint8_t hi) { return ((hi << 5) | (lo >> 3)) & 0xFC; }
inline constexpr int unpack565Low(uint8_t lo) { return (lo << 3) & 0xF8; }
// The 565 word of three 8-bit channels: the top bits of each.
inline constexpr uint16_t pack565(int high, int green, int low) {
    return uint16_t(((high & 0xF8) << 8) | ((green & 0xFC) << 3) | ((low & 0xFF) >> 3));
}
inline constexpr uint8_t clamp255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

struct Rgba {
    int r, g, b, a;  // a < 0: the source has no alpha
};
inline Rgba readPixel(const Packed& p, const uint8_t* s) {
    if (p.bytes == 2) {
        const int hi = unpack565High(s[1]), g = unpack565Green(s[0], s[1]), lo = unpack565Low(s[0]);
        return p.redHigh ? Rgba{hi, g, lo, -1} : Rgba{lo, g, hi, -1};
    }
    return Rgba{s[p.r], s[p.g], s[p.b], p.a >= 0 ? s[p.a] : -1};
}
// Writes a pixel; a destination alpha byte takes the source's alpha, or 255.
inline void writePixel(const Packed& p, uint8_t* d, const Rgba& c) {
    if (p.bytes == 2) {
        const uint16_t v = p.redHigh ? pack565(c.r, c.g, c.b) : pack565(c.b, c.g, c.r);
        d[0] = uint8_t(v);
        d[1] = uint8_t(v >> 8);
        return;
    }
    d[p.r] = uint8_t(c.r);
    d[p.g] = uint8_t(c.g);
    d[p.b] = uint8_t(c.b);
    if (p.a >= 0) d[p.a] = uint8_t(c.a >= 0 ? c.a : 255);
}

// The full-range matrices (8 fractional bits, arithmetic shifts, clamped).
inline uint8_t lumaOf(int r, int g, int b) { return clamp255((77 * r + 150 * g + 29 * b + 128) >> 8); }
inline uint8_t cbOf(int r, int g, int b) { return clamp255(((-43 * r - 85 * g + 128 * b + 128) >> 8) + 128); }
inline uint8_t crOf(int r, int g, int b) { return clamp255(((128 * r - 107 * g - 21 * b + 128) >> 8) + 128); }
inline Rgba rgbOf(int y, int cb, int cr) {
    const int u = cb - 128, v = cr - 128, base = 256 * y + 128;
    return Rgba{clamp255((base + 359 * v) >> 8), clamp255((base - 88 * u - 183 * v) >> 8),
                clamp255((base + 454 * u) >> 8), -1};
}

// ---- row operations ----

// Which pixels of an RGB row give chroma: every pixel (4:4:4), the even
// pixels of an even-width row (4:2:2 and the even rows of 4:2:0; an odd
// width writes nothing), or none (the odd rows of 4:2:0).
enum class ChromaPick : uint8_t { All, Even, None };

// One RGB row of w pixels into luma and chroma; chroma sample k goes to
// cb[k * cStep] and cr[k * cStep] (cStep 2 and cr = cb + 1 for pairs).
using RgbToYccRowFn = void (*)(const Packed& p, const uint8_t* src, uint8_t* y, uint8_t* cb, uint8_t* cr,
                               uint32_t cStep, uint32_t w, ChromaPick pick);
void rgbToYccRowC(const Packed& p, const uint8_t* src, uint8_t* y, uint8_t* cb, uint8_t* cr, uint32_t cStep,
                  uint32_t w, ChromaPick pick);
void rgbToYccRowFast(const Packed& p, const uint8_t* src, uint8_t* y, uint8_t* cb, uint8_t* cr, uint32_t cStep,
                     uint32_t w, ChromaPick pick);

// One output row of w pixels from luma and chroma samples (sample k at
// cb[k * cStep]), each sample serving `1 << shift` pixels (shift 0 or 1).
using YccToRgbRowFn = void (*)(const Packed& p, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                               uint32_t cStep, uint32_t shift, uint8_t* dst, uint32_t w);
void yccToRgbRowC(const Packed& p, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t cStep,
                  uint32_t shift, uint8_t* dst, uint32_t w);
void yccToRgbRowFast(const Packed& p, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t cStep,
                     uint32_t shift, uint8_t* dst, uint32_t w);
// The output rows of one chroma row: luma row y0 into d0 and, when y1 is not
// null, y1 into d1 (the two rows of a 4:2:0 pair), each as the row above.
using YccToRgbPairFn = void (*)(const Packed& p, const uint8_t* y0, const uint8_t* y1, const uint8_t* cb,
                                const uint8_t* cr, uint32_t cStep, uint32_t shift, uint8_t* d0, uint8_t* d1,
                                uint32_t w);
void yccToRgbPairC(const Packed& p, const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr,
                   uint32_t cStep, uint32_t shift, uint8_t* d0, uint8_t* d1, uint32_t w);
void yccToRgbPairFast(const Packed& p, const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr,
                      uint32_t cStep, uint32_t shift, uint8_t* d0, uint8_t* d1, uint32_t w);

// One packed row into another.
using RepackRowFn = void (*)(const Packed& s, const Packed& d, const uint8_t* src, uint8_t* dst, uint32_t w);
void repackRowC(const Packed& s, const Packed& d, const uint8_t* src, uint8_t* dst, uint32_t w);
void repackRowFast(const Packed& s, const Packed& d, const uint8_t* src, uint8_t* dst, uint32_t w);

// One RGBA8888 row to LAB.
using LabRowFn = void (*)(const uint8_t* src, uint8_t* dst, uint32_t w);
void labRow(const uint8_t* src, uint8_t* dst, uint32_t w);
void labRowFast(const uint8_t* src, uint8_t* dst, uint32_t w);
extern const uint16_t kLabGamma[256];
extern const int16_t kLabCubeRoot[258];
// The companding function in Q14 of a Q15 value t, and its values for every
// t below kLabCompandEntries (all whose cube-root entries the table holds;
// a row's values reach 32769, at white), each in [0, 16384].
int labCompand(uint16_t t);
inline constexpr uint32_t kLabCompandEntries = 257u << 7;
const uint16_t* labCompandTable();

// The layout conversions' own rows (each runs exactly its count).
void downsampleRowHorizontalu8(const uint8_t* src, uint8_t* dst, uint32_t width);
void downsampleRowHorizontalInterleavedu8(const uint8_t* src, uint8_t* dst, uint32_t width);
void interleaveRowEvenu8(const uint8_t* srcCb, const uint8_t* srcCr, uint8_t* dst, uint32_t width);
void interleaveRowReplicateu8(const uint8_t* srcCb, const uint8_t* srcCr, uint8_t* dst, uint32_t n);
void deinterleaveRowEvenu8(const uint8_t* src, uint8_t* dstCb, uint8_t* dstCr, uint32_t width);
void deinterleaveRowReplicateu8(const uint8_t* src, uint8_t* dstCb, uint8_t* dstCr, uint32_t n);

// The twelve conversions that change the pixel size and the three swaps,
// by their numbers: each replaces a zero stride by its default and converts
// the rows on the caller's thread.
void colorRGBConvertRows(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                         uint32_t dstStride, uint32_t conversion);
void colorRGBSwapRows(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                      uint32_t dstStride, uint32_t swap);

// ---- images ----

// The planes of a YCbCr image: luma, and Cb and Cr (planar) or the plane
// of pairs in cb (pseudo-planar; cr unused).
template <class T>
struct YccPlanes {
    T* y;
    T* cb;
    T* cr;
    uint32_t yStride, cbStride, crStride;
};

// Walkers over row units [first, first + count): rows, or for a 4:2:0 side
// pairs of rows (the last of an odd height alone). `units` gives their
// number for an image.
uint32_t rowUnits(bool pairs, uint32_t h);

void rgbToYccRows(RgbToYccRowFn row, const Packed& p, Ycc l, const uint8_t* src, uint32_t srcStride,
                  const YccPlanes<uint8_t>& d, uint32_t w, uint32_t h, uint32_t first, uint32_t count);
// The 4:2:2 and 4:2:0 rows report a width below 2 under `rowName`, once a
// row, and write nothing.
void yccToRgbRows(YccToRgbPairFn row, const Packed& p, Ycc l, const YccPlanes<const uint8_t>& s, uint8_t* dst,
                  uint32_t dstStride, uint32_t w, uint32_t h, uint32_t first, uint32_t count, const char* rowName);
void repackRows(RepackRowFn row, const Packed& s, const Packed& d, const uint8_t* src, uint32_t srcStride,
                uint8_t* dst, uint32_t dstStride, uint32_t w, uint32_t first, uint32_t count);
void labRows(LabRowFn row, const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride, uint32_t w, uint32_t first,
             uint32_t count);
void layoutRows(Ycc sl, Ycc dl, const YccPlanes<const uint8_t>& s, const YccPlanes<uint8_t>& d, uint32_t w,
                uint32_t h, uint32_t first, uint32_t count);

}  // namespace orv::color

// ---- the scalar bodies of the entries (the entry's name and C) ----

#include "color/convert/convert_list.h"

#define ORV_DECL_RGB_TO_PLANAR(name, ...)                                                                       \
    void name##C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dstY,    \
                 uint8_t* dstCb, uint8_t* dstCr, uint32_t dstYStride, uint32_t dstCbStride, uint32_t dstCrStride);
#define ORV_DECL_RGB_TO_PSEUDO(name, ...)                                                                       \
    void name##C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dstY,    \
                 uint8_t* dstC, uint32_t dstYStride, uint32_t dstCStride);
#define ORV_DECL_PLANAR_TO_RGB(name, ...)                                                                       \
    void name##C(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t srcWidth,              \
                 uint32_t srcHeight, uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* dst,  \
                 uint32_t dstStride);
#define ORV_DECL_PSEUDO_TO_RGB(name, ...)                                                                       \
    void name##C(const uint8_t* srcY, const uint8_t* srcC, uint32_t srcWidth, uint32_t srcHeight,                 \
                 uint32_t srcYStride, uint32_t srcCStride, uint8_t* dst, uint32_t dstStride);
#define ORV_DECL_PACKED(name, ...)                                                                              \
    void name##C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dst,     \
                 uint32_t dstStride);
#define ORV_DECL_PLANAR_TO_PLANAR(name, ...)                                                                    \
    void name##C(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t srcWidth,              \
                 uint32_t srcHeight, uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride,              \
                 uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, uint32_t dstYStride, uint32_t dstCbStride,          \
                 uint32_t dstCrStride);
#define ORV_DECL_PLANAR_TO_PSEUDO(name, ...)                                                                    \
    void name##C(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint32_t srcWidth,              \
                 uint32_t srcHeight, uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride,              \
                 uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride, uint32_t dstCStride);
#define ORV_DECL_PSEUDO_TO_PSEUDO(name, ...)                                                                    \
    void name##C(const uint8_t* srcY, const uint8_t* srcC, uint32_t srcWidth, uint32_t srcHeight,                 \
                 uint32_t srcYStride, uint32_t srcCStride, uint8_t* dstY, uint8_t* dstC, uint32_t dstYStride,      \
                 uint32_t dstCStride);
#define ORV_DECL_PSEUDO_TO_PLANAR(name, ...)                                                                    \
    void name##C(const uint8_t* srcY, const uint8_t* srcC, uint32_t srcWidth, uint32_t srcHeight,                 \
                 uint32_t srcYStride, uint32_t srcCStride, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr,          \
                 uint32_t dstYStride, uint32_t dstCbStride, uint32_t dstCrStride);

ORV_COLOR_RGB_TO_PLANAR(ORV_DECL_RGB_TO_PLANAR)
ORV_COLOR_RGB_TO_PSEUDO(ORV_DECL_RGB_TO_PSEUDO)
ORV_COLOR_PLANAR_TO_RGB(ORV_DECL_PLANAR_TO_RGB)
ORV_COLOR_PSEUDO_TO_RGB(ORV_DECL_PSEUDO_TO_RGB)
ORV_COLOR_REPACK(ORV_DECL_PACKED)
ORV_DECL_PACKED(orvColorRGBA8888ToLABu8)
ORV_COLOR_PLANAR_TO_PLANAR(ORV_DECL_PLANAR_TO_PLANAR)
ORV_COLOR_PLANAR_TO_PSEUDO(ORV_DECL_PLANAR_TO_PSEUDO)
ORV_COLOR_PSEUDO_TO_PSEUDO(ORV_DECL_PSEUDO_TO_PSEUDO)
ORV_COLOR_PSEUDO_TO_PLANAR(ORV_DECL_PSEUDO_TO_PLANAR)
