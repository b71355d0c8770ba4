// Colour conversions between packed RGB, the YCbCr layouts and LAB: every
// entry against a per-pixel model of its definition written here, over
// random sizes (odd ones, widths 1 and 2), strides (defaults and padded),
// offsets, worker counts and Highway targets, with guard bytes around every
// plane; the vector rows in the kernel harness; the exact values, traces and
// refusals; OpenCV where it computes the same thing.
#include <array>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "color/convert/convert.h"
#include "kernels.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

#ifdef ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// ---- the model ----

// A layout of the test: packed RGB of a byte order, or YCbCr.
enum class Fmt { RGB565, BGR565, RGB888, BGR888, RGBA8888, BGRA8888, LAB, YCC };

// sub and pseudo have a meaning for YCC alone; packed formats and LAB leave both at their
// defaults, and planesOf does not look at them there.
struct Layout {
    Fmt fmt;
    int sub = 0;  // YCbCr: 0 4:4:4, 1 4:2:2, 2 4:2:0
    // True when Cb and Cr share one plane as byte pairs, Cb first; false when each has a plane of
    // its own.
    bool pseudo = false;
};

// Bytes per pixel of a packed format. The default covers the two 8888 orders and LAB, which is
// written as four bytes. YCC would also land there, so planesOf handles it before asking.
uint32_t bytesOf(Fmt f) {
    switch (f) {
    case Fmt::RGB565: case Fmt::BGR565: return 2;
    case Fmt::RGB888: case Fmt::BGR888: return 3;
    default: return 4;
    }
}
// Chroma samples in a row of w pixels, rounded up so that the last column of an odd width still
// has one: w = 7 gives 4 for both 4:2:2 and 4:2:0.
uint32_t cw(const Layout& l, uint32_t w) { return l.sub ? (w + 1) / 2 : w; }
// Rows are halved for 4:2:0 alone, again rounded up: h = 5 gives 3 chroma rows.
uint32_t chh(const Layout& l, uint32_t h) { return l.sub == 2 ? (h + 1) / 2 : h; }

// Row bytes and rows of each plane.
struct PlaneDim {
    // rowBytes counts the bytes that carry data, without padding, so it is also the stride that a
    // passed 0 stands for.
    uint32_t rowBytes, rows;
};
// The order of the result is the order of the plane arguments in the calls, and s(), d() and the
// stride vectors index by it. For w = 7, h = 5 in 4:2:0, the planar layout gives 7x5, 4x3 and 4x3;
// the pseudo-planar one gives 7x5 and 8x3, since a pair takes two bytes.
std::vector<PlaneDim> planesOf(const Layout& l, uint32_t w, uint32_t h) {
    if (l.fmt != Fmt::YCC) return {{w * bytesOf(l.fmt), h}};
    std::vector<PlaneDim> p{{w, h}};
    if (l.pseudo)
        p.push_back({2 * cw(l, w), chh(l, h)});
    else
        p.insert(p.end(), 2, PlaneDim{cw(l, w), chh(l, h)});
    return p;
}

// Blue-first channel bytes (the conversion names): B at byte 0 of RGB888.
struct Px {
    // a is -1 when the source format carries no alpha, which packBlueFirst turns into 255. That
    // keeps a missing alpha distinct from a real alpha of 0.
    int r, g, b, a;
};
// Reads one pixel into 8-bit channels. The 565 forms are little-endian words whose fields are
// shifted up with zero bits below them, not widened by repeating their top bits: a full 5-bit
// field becomes 248 and a full 6-bit field 252.
Px unpackBlueFirst(Fmt f, const uint8_t* s) {
    switch (f) {
    case Fmt::RGB565: {
        const int v = s[0] | s[1] << 8;
        return {(v >> 11) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3, -1};
    }
    case Fmt::BGR565: {
        const int v = s[0] | s[1] << 8;
        return {(v & 31) << 3, ((v >> 5) & 63) << 2, (v >> 11) << 3, -1};
    }
    // The byte order is the reverse of what the format's name suggests: red is read from byte 2.
    // The BGR forms below read it from byte 0.
    case Fmt::RGB888: return {s[2], s[1], s[0], -1};
    case Fmt::BGR888: return {s[0], s[1], s[2], -1};
    case Fmt::RGBA8888: return {s[2], s[1], s[0], s[3]};
    case Fmt::BGRA8888: return {s[0], s[1], s[2], s[3]};
    default: return {};
    }
}
// The inverse of unpackBlueFirst for the formats it knows. Packing to 565 truncates and does not
// round, so a channel value of 7 gives a 5-bit field of 0, and a word that was unpacked comes back
// unchanged.
void packBlueFirst(Fmt f, uint8_t* d, Px p) {
    const int a = p.a < 0 ? 255 : p.a;
    switch (f) {
    case Fmt::RGB565: {
        const int v = (p.r >> 3) << 11 | (p.g >> 2) << 5 | (p.b >> 3);
        d[0] = uint8_t(v), d[1] = uint8_t(v >> 8);
        break;
    }
    case Fmt::BGR565: {
        const int v = (p.b >> 3) << 11 | (p.g >> 2) << 5 | (p.r >> 3);
        d[0] = uint8_t(v), d[1] = uint8_t(v >> 8);
        break;
    }
    case Fmt::RGB888: d[0] = uint8_t(p.b), d[1] = uint8_t(p.g), d[2] = uint8_t(p.r); break;
    case Fmt::BGR888: d[0] = uint8_t(p.r), d[1] = uint8_t(p.g), d[2] = uint8_t(p.b); break;
    case Fmt::RGBA8888: d[0] = uint8_t(p.b), d[1] = uint8_t(p.g), d[2] = uint8_t(p.r), d[3] = uint8_t(a); break;
    case Fmt::BGRA8888: d[0] = uint8_t(p.r), d[1] = uint8_t(p.g), d[2] = uint8_t(p.b), d[3] = uint8_t(a); break;
    default: break;
    }
}
// The red-first outputs of the YCbCr conversions, spelled as in their names.
void packRedFirst(Fmt f, uint8_t* d, int r, int g, int b) {
    switch (f) {
    case Fmt::RGB565: {
        // Red sits in the low five bits here and blue in the high five, the mirror of RGB565 in
        // packBlueFirst. The same format name therefore means two different words, depending on
        // which of the two functions writes it.
        const int v = (b >> 3) << 11 | (g >> 2) << 5 | (r >> 3);
        d[0] = uint8_t(v), d[1] = uint8_t(v >> 8);
        break;
    }
    case Fmt::RGB888: d[0] = uint8_t(r), d[1] = uint8_t(g), d[2] = uint8_t(b); break;
    // YCbCr has no alpha to carry over, so the fourth byte is the constant 255.
    default: d[0] = uint8_t(r), d[1] = uint8_t(g), d[2] = uint8_t(b), d[3] = 255; break;
    }
}

int clampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
// Division by 256 rounding towards minus infinity, spelled out because the / operator rounds
// towards zero. -1 gives -1, -256 gives -1 and -257 gives -2. The chroma sums are often negative,
// and rounding towards zero would put such samples one too high.
int floorShift8(int v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); }

// A call's planes: the source's and the destination's, in argument order.
struct Planes {
    // Indexed as planesOf lists them: luma, then Cb and Cr or the pairs; a packed image has the
    // single index 0.
    std::vector<GuardedImage> src, dst;
    std::vector<uint32_t> srcStride, dstStride;  // as passed (0: default)
    // The index of the plane to replace by a null pointer, or -1 for none. The image itself still
    // exists, so its contents can be checked after the call.
    int nullSrc = -1, nullDst = -1;              // a plane passed as a null pointer
};

// The expected destination of a conversion from the source planes,
// starting from the destination's contents (what a conversion leaves alone
// stays).
using Model = std::function<void(const Layout& sl, const Layout& dl, const Planes& p, uint32_t w, uint32_t h,
                                 std::vector<std::vector<uint8_t>>& out)>;

// x counts bytes, not pixels, so callers multiply by the pixel size or by 2 for chroma pairs.
const uint8_t* at(const GuardedImage& img, uint32_t x, uint32_t y) { return img.row(y) + x; }

// Chroma is picked, not averaged: a sub-sampled sample comes from the left pixel of its pair, and
// in 4:2:0 from the even row. With an odd width, 4:2:2 writes nothing at all, while 4:2:0 skips
// its even rows and still writes the luma of its odd ones.
void modelRgbToYcc(const Layout& sl, const Layout& dl, const Planes& p, uint32_t w, uint32_t h,
                   std::vector<std::vector<uint8_t>>& out) {
    const uint32_t bpp = bytesOf(sl.fmt);
    // The expected planes hold their rows back to back, so the row step is rowBytes and not the
    // stride of the guarded image.
    auto put = [&](size_t plane, uint32_t x, uint32_t y, int v) {
        out[plane][size_t(y) * p.dst[plane].rowBytes() + x] = uint8_t(clampByte(v));
    };
    for (uint32_t y = 0; y < h; ++y) {
        const bool chromaRow = dl.sub != 2 || y % 2 == 0;
        // Odd rows of 4:2:0 contribute luma alone. This is also what exempts them from the
        // odd-width skip in the next statement.
        const bool lumaOnly = dl.sub == 2 && y % 2 == 1;
        if (dl.sub && !lumaOnly && (w & 1)) continue;  // an odd 4:2:x row is not written
        for (uint32_t x = 0; x < w; ++x) {
            const Px c = unpackBlueFirst(sl.fmt, at(p.src[0], x * bpp, y));
            // The weights add up to 256, so a grey pixel keeps its value: 255 gives (65280 + 128)
            // >> 8 = 255.
            put(0, x, y, (77 * c.r + 150 * c.g + 29 * c.b + 128) >> 8);
            if (!chromaRow || (dl.sub && x % 2)) continue;
            // The weights of each chroma sum add up to 0, so grey gives 128 in both. Pure blue
            // gives (128 * 255 + 128) / 256 + 128 = 256, one more than a byte holds, which is why
            // put clamps.
            const int cb = floorShift8(-43 * c.r - 85 * c.g + 128 * c.b + 128) + 128;
            const int cr = floorShift8(128 * c.r - 107 * c.g - 21 * c.b + 128) + 128;
            // x and y are even here whenever the matching direction is sub-sampled, because the
            // test above has skipped the odd ones; the halving loses nothing.
            const uint32_t k = dl.sub ? x / 2 : x, j = dl.sub == 2 ? y / 2 : y;
            if (dl.pseudo) {
                put(1, 2 * k, j, cb);
                put(1, 2 * k + 1, j, cr);
            } else {
                put(1, k, j, cb);
                put(2, k, j, cr);
            }
        }
    }
}

// Chroma sample k of chroma row j of a YCbCr image: (Cb, Cr).
std::pair<int, int> sampleOf(const Layout& l, const std::vector<GuardedImage>& planes, uint32_t k, uint32_t j) {
    // A pair occupies bytes 2k and 2k + 1, Cb before Cr. The caller has to halve its pixel
    // coordinates first, since k and j count chroma samples.
    if (l.pseudo) return {at(planes[1], 2 * k, j)[0], at(planes[1], 2 * k + 1, j)[0]};
    return {at(planes[1], k, j)[0], at(planes[2], k, j)[0]};
}

// Sub-sampled chroma is repeated over the pixels it covers, with no interpolation. An odd width is
// converted in full, unlike in modelRgbToYcc: at w = 7 the last pixel, x = 6, uses sample 3, the
// fourth and last of its row.
void modelYccToRgb(const Layout& sl, const Layout& dl, const Planes& p, uint32_t w, uint32_t h,
                   std::vector<std::vector<uint8_t>>& out) {
    // A sub-sampled row narrower than one pair is not converted, so the expected bytes stay as the
    // caller passed them in.
    if (sl.sub && w < 2) return;
    const uint32_t bpp = bytesOf(dl.fmt);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const auto [cb, cr] = sampleOf(sl, p.src, sl.sub ? x / 2 : x, sl.sub == 2 ? y / 2 : y);
            // u and v are signed, from -128 to 127, which lets all three sums below go negative or
            // past 255 before the clamp.
            const int Y = at(p.src[0], x, y)[0], u = cb - 128, v = cr - 128;
            // The factors are in 1/256 and the 128 rounds to nearest. For Y 255, Cb 128, Cr 255, v
            // is 127: red is clamped to 255, green is (65280 + 128 - 183 * 127) / 256 = 164 after
            // the floor, and blue is 255.
            const int r = clampByte(floorShift8(256 * Y + 128 + 359 * v));
            const int g = clampByte(floorShift8(256 * Y + 128 - 88 * u - 183 * v));
            const int b = clampByte(floorShift8(256 * Y + 128 + 454 * u));
            packRedFirst(dl.fmt, &out[0][size_t(y) * p.dst[0].rowBytes() + size_t(x) * bpp], r, g, b);
        }
}

// Each pixel goes through Px, so one pair of switches covers all format pairs. Alpha passes from
// one four-byte format to another and is dropped for the smaller ones.
void modelRepack(const Layout& sl, const Layout& dl, const Planes& p, uint32_t w, uint32_t h,
                 std::vector<std::vector<uint8_t>>& out) {
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            packBlueFirst(dl.fmt, &out[0][size_t(y) * p.dst[0].rowBytes() + size_t(x) * bytesOf(dl.fmt)],
                          unpackBlueFirst(sl.fmt, at(p.src[0], x * bytesOf(sl.fmt), y)));
}

// The 2x bilinear up-sampling of n samples, output i.
int upsampled(const std::vector<int>& s, uint32_t i) {
    // s must hold at least one sample. The first and the last output copy the end samples; those
    // between mix two neighbours 3 to 1, the nearer one weighing more. {10, 30} gives 10, (30 + 30
    // + 2) >> 2 = 15, (10 + 90 + 2) >> 2 = 25, 30.
    const uint32_t n = uint32_t(s.size());
    if (i == 0) return s[0];
    if (i >= 2 * n - 1) return s[n - 1];
    // Outputs 2k + 1 and 2k + 2 lie between samples k and k + 1. The odd one is nearer to k and
    // the even one to k + 1, which decides where the weight 3 goes.
    const uint32_t k = (i - 1) / 2;
    return i % 2 ? (3 * s[k] + s[k + 1] + 2) >> 2 : (s[k] + 3 * s[k + 1] + 2) >> 2;
}

// Luma is copied and chroma is resampled a row at a time. Rows are picked or repeated, never
// blended, and columns are interpolated just where 4:2:2 or 4:2:0 becomes 4:4:4 within the same
// layout.
void modelLayout(const Layout& sl, const Layout& dl, const Planes& p, uint32_t w, uint32_t h,
                 std::vector<std::vector<uint8_t>>& out) {
    // When source and destination luma are the same buffer, the expected luma is what the buffer
    // already holds. LayoutValues exercises that case through a direct call.
    const bool inPlaceLuma = p.src[0].data() == p.dst[0].data();
    if (!inPlaceLuma)
        for (uint32_t y = 0; y < h; ++y)
            std::memcpy(&out[0][size_t(y) * p.dst[0].rowBytes()], p.src[0].row(y), w);
    const uint32_t dcw = cw(dl, w);
    for (uint32_t j = 0; j < chh(dl, h); ++j) {
        // The luma row to which destination chroma row j belongs; for 4:2:0 that is the even row
        // of the pair.
        const uint32_t lumaRow = dl.sub == 2 ? 2 * j : j;
        // From 4:2:0 to 4:4:4, rows 0 and 1 both read chroma row 0. From 4:2:2 to 4:2:0, row j
        // reads row 2j. From 4:2:0 to 4:2:0 the two halvings cancel out and row j reads row j.
        const uint32_t sj = sl.sub == 2 ? lumaRow / 2 : lumaRow;
        std::vector<int> cbRow, crRow;
        // The whole row is gathered first because the interpolation needs the neighbours of a
        // sample and must know where the row ends.
        for (uint32_t k = 0; k < cw(sl, w); ++k) {
            const auto [cb, cr] = sampleOf(sl, p.src, k, sj);
            cbRow.push_back(cb);
            crRow.push_back(cr);
        }
        for (uint32_t k = 0; k < dcw; ++k) {
            int cb, cr;
            if (!sl.sub) {  // every column, or the even ones
                // 2k stays inside the row for odd widths too: at w = 7, k runs to 3 and x to 6.
                const uint32_t x = dl.sub ? 2 * k : k;
                cb = cbRow[x], cr = crRow[x];
            } else if (dl.sub) {
                // Both sides have the same number of chroma columns, so a sample moves across
                // unchanged, whether or not the layout changes.
                cb = cbRow[k], cr = crRow[k];
            } else if (sl.pseudo != dl.pseudo) {  // replication across layouts
                cb = cbRow[k / 2], cr = crRow[k / 2];
            } else if (sl.pseudo) {  // the first w of the up-sampling of ceil(w / 2)
                // At w = 7 the four samples would give eight outputs and the eighth is not used.
                // Output 5 still blends samples 2 and 3, which is where this differs from the
                // planar rule below.
                cb = upsampled(cbRow, k), cr = upsampled(crRow, k);
            } else {  // the up-sampling of floor(w / 2), then the last sample
                // At w = 7, half is 3: outputs 0 to 5 come from samples 0 to 2 alone, so output 5
                // is sample 2 unblended, and output 6 copies sample 3. At w = 1, half is 0 and the
                // single output is sample 0, so upsampled is not called with an empty row.
                const uint32_t half = w / 2;
                if (k < 2 * half) {
                    std::vector<int> b(cbRow.begin(), cbRow.begin() + half), r(crRow.begin(), crRow.begin() + half);
                    cb = upsampled(b, k), cr = upsampled(r, k);
                } else {
                    cb = cbRow[half], cr = crRow[half];
                }
            }
            if (dl.pseudo) {
                out[1][size_t(j) * p.dst[1].rowBytes() + 2 * k] = uint8_t(cb);
                out[1][size_t(j) * p.dst[1].rowBytes() + 2 * k + 1] = uint8_t(cr);
            } else {
                out[1][size_t(j) * p.dst[1].rowBytes() + k] = uint8_t(cb);
                out[2][size_t(j) * p.dst[2].rowBytes() + k] = uint8_t(cr);
            }
        }
    }
}

// LAB from the definition, the tables computed here in double precision.
void modelLab(const Layout&, const Layout&, const Planes& p, uint32_t w, uint32_t h,
              std::vector<std::vector<uint8_t>>& out) {
    // Built once, on the first call, and shared by the later ones.
    static const auto tables = [] {
        std::pair<std::array<int, 256>, std::array<int, 258>> t;
        // Linear light scaled to 16384, rounded down. Entries up to 10 are filled but not read,
        // because lin takes its straight line there.
        for (int v = 0; v < 256; ++v) t.first[v] = int(std::floor(16384 * std::pow((v / 255.0 + 0.055) / 1.055, 2.4)));
        // Cube roots of i / 256 scaled to 16384, rounded to nearest: i = 32 is the root of 1/8, so
        // 8192.
        for (int i = 0; i <= 256; ++i) t.second[i] = int(std::lround(16384 * std::cbrt(i / 256.0)));
        // The interpolation reads entry i + 1, and i can reach 256. With all three linear values
        // at 16384, X comes to 32769, so i = 256 and u = 1; repeating 16384 here keeps the result
        // at full scale.
        t.second[257] = 16384;
        return t;
    }();
    const auto& [gamma, cube] = tables;
    // The linear part near black, rounded to nearest: 10 gives (203690 + 2048) >> 12 = 50, and the
    // table takes over at 11 with 54.
    auto lin = [&](int v) { return v <= 10 ? (v * 20369 + 2048) >> 12 : gamma[v]; };
    // t is on a scale where 32768 is 1.0, and the result on one where 16384 is 1.0. A short
    // straight line serves the smallest values, where linear steps through a cube-root table would
    // be coarse.
    auto f = [&](int t) {
        if (t < 146) return ((t * 31896 + 4096) >> 13) + 2260;
        const int i = t >> 7, u = t & 127;
        // The two weights add up to 128, and 128 * 512 is 65536, so the shift by 16 brings the
        // value back to the scale of the table; 32768 rounds to nearest.
        return (((128 - u) * cube[i] + u * cube[i + 1]) * 512 + 32768) >> 16;
    };
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Blue is byte 0, as in unpackBlueFirst for RGBA8888. The alpha byte is not read.
            const uint8_t* px = at(p.src[0], 4 * x, y);
            const int bl = lin(px[0]), gl = lin(px[1]), rl = lin(px[2]);
            const int X = ((((13515 * rl + 11717 * gl + 5913 * bl + 16384) >> 15) & 0xFFFF) * 17238 + 4096) >> 13;
            // The shift is one less than for X and Z, which doubles the scale without a second
            // multiplication, and the mask clears the lowest bit. At full scale the sum gives
            // 32769, which the mask makes 32768.
            const int Y = ((6969 * rl + 23434 * gl + 2365 * bl + 16384) >> 14) & 0xFFFE;
            const int Z = ((((634 * rl + 3906 * gl + 31140 * bl + 16384) >> 15) & 0xFFFF) * 15047 + 4096) >> 13;
            const int fx = f(X & 0xFFFF), fy = f(Y & 0xFFFF), fz = f(Z & 0xFFFF);
            uint8_t* o = &out[0][size_t(y) * p.dst[0].rowBytes() + 4 * size_t(x)];
            // Adding 240 is subtracting 16 modulo 256. Black has fy = 2260, which gives 16 + 240 =
            // 256 and wraps to 0; full scale gives 116 + 240 = 356 and wraps to 100. Without the
            // cast to a byte neither would come out right.
            o[0] = uint8_t(((116 * fy + 8192) >> 14) + 240);
            // Signed values stored as two's complement bytes: -86 is stored as 170. Readers have
            // to cast to int8_t, as LabValues does.
            o[1] = uint8_t((500 * (fx - fy) + 8192) >> 14);
            o[2] = uint8_t((200 * (fy - fz) + 8192) >> 14);
            // The fourth byte is a constant 0, whatever the source alpha was.
            o[3] = 0;
        }
}

// ---- the entries ----

using Call = std::function<void(const Planes& p, uint32_t w, uint32_t h, bool body)>;

// One exported conversion with what is needed to test it: the layouts from which makePlanes sizes
// the planes, the call that spreads those planes over the function's arguments, and the model that
// predicts the result. The body flag of the call picks the C form over the public function.
struct Entry {
    const char* name;
    Layout src, dst;
    Call call;
    Model model;
};

// The call lambdas fetch their arguments through these four helpers. That is how a test can turn
// one plane into a null pointer, or change one stride, without knowing the signature of the entry.
const uint8_t* s(const Planes& p, size_t i) { return int(i) == p.nullSrc ? nullptr : p.src[i].data(); }
uint8_t* d(const Planes& p, size_t i) { return int(i) == p.nullDst ? nullptr : p.dst[i].data(); }
uint32_t ss(const Planes& p, size_t i) { return p.srcStride[i]; }
uint32_t ds(const Planes& p, size_t i) { return p.dstStride[i]; }

// Finds the format by comparing fields, so a copy of a constant is recognised as well as the
// constant. These four fields are enough to tell the six formats apart; LAB is the answer when
// nothing matches.
Fmt fmtOf(const orv::color::Packed& k) {
    using namespace orv::color;
    const std::pair<const Packed*, Fmt> all[] = {{&kRGB565, Fmt::RGB565},   {&kBGR565, Fmt::BGR565},
                                                 {&kRGB888, Fmt::RGB888},   {&kBGR888, Fmt::BGR888},
                                                 {&kRGBA8888, Fmt::RGBA8888}, {&kBGRA8888, Fmt::BGRA8888}};
    for (auto [p, f] : all)
        if (p->bytes == k.bytes && p->redHigh == k.redHigh && p->r == k.r && p->a == k.a) return f;
    return Fmt::LAB;
}
// The cast relies on the numbering of Sub being that of Layout::sub: 0 for 4:4:4, 1 for 4:2:2, 2
// for 4:2:0.
int subOf(orv::color::Sub s) { return int(s); }
// The red-first outputs are listed by their blue-first BGR forms.
Fmt redFirstName(const orv::color::Packed& k) {
    // The pixel size alone decides, since packRedFirst has one byte order for each size.
    return k.bytes == 2 ? Fmt::RGB565 : k.bytes == 3 ? Fmt::RGB888 : Fmt::RGBA8888;
}

std::vector<Entry> allEntries() {
    using namespace orv::color;
    // The macros below are handed to the ORV_COLOR_ lists, which expand them once for each
    // conversion they name. A conversion added to a list is thus tested without further code here,
    // but the count in EveryEntryMatchesItsDefinition has to follow.
    std::vector<Entry> e;
// name##C is the C form of the conversion. It must have exactly the signature of the public
// function, because the conditional expression picks one of the two and calls it with a single
// argument list.
#define RGB_TO_PLANAR(name, src, smp)                                                                          \
    e.push_back({#name, {fmtOf(src)}, {Fmt::YCC, subOf(Sub::smp), false},                                      \
                 [](const Planes& p, uint32_t w, uint32_t h, bool body) {                                      \
                     (body ? name##C : name)(s(p, 0), w, h, ss(p, 0), d(p, 0), d(p, 1), d(p, 2), ds(p, 0), ds(p, 1), \
                                             ds(p, 2));                                                        \
                 },                                                                                            \
                 modelRgbToYcc});
// The pairs fill one destination plane, so there are two destination pointers and two strides
// instead of three.
#define RGB_TO_PSEUDO(name, src, smp)                                                                          \
    e.push_back({#name, {fmtOf(src)}, {Fmt::YCC, subOf(Sub::smp), true},                                       \
                 [](const Planes& p, uint32_t w, uint32_t h, bool body) {                                      \
                     (body ? name##C : name)(s(p, 0), w, h, ss(p, 0), d(p, 0), d(p, 1), ds(p, 0), ds(p, 1));   \
                 },                                                                                            \
                 modelRgbToYcc});
// The list supplies a fourth argument, row, which the macro has to accept although the entry is
// described by the first three.
#define PLANAR_TO_RGB(name, smp, out, row)                                                                     \
    e.push_back({#name, {Fmt::YCC, subOf(Sub::smp), false}, {redFirstName(out)},                               \
                 [](const Planes& p, uint32_t w, uint32_t h, bool body) {                                      \
                     (body ? name##C : name)(s(p, 0), s(p, 1), s(p, 2), w, h, ss(p, 0), ss(p, 1), ss(p, 2), d(p, 0), \
                                             ds(p, 0));                                                        \
                 },                                                                                            \
                 modelYccToRgb});
#define PSEUDO_TO_RGB(name, smp, out, row)                                                                     \
    e.push_back({#name, {Fmt::YCC, subOf(Sub::smp), true}, {redFirstName(out)},                                \
                 [](const Planes& p, uint32_t w, uint32_t h, bool body) {                                      \
                     (body ? name##C : name)(s(p, 0), s(p, 1), w, h, ss(p, 0), ss(p, 1), d(p, 0), ds(p, 0));   \
                 },                                                                                            \
                 modelYccToRgb});
// One plane on each side. Both formats come from fmtOf, so they keep the blue-first reading of
// modelRepack.
#define REPACK(name, src, dst)                                                                                 \
    e.push_back({#name, {fmtOf(src)}, {fmtOf(dst)},                                                            \
                 [](const Planes& p, uint32_t w, uint32_t h, bool body) {                                      \
                     (body ? name##C : name)(s(p, 0), w, h, ss(p, 0), d(p, 0), ds(p, 0));                      \
                 },                                                                                            \
                 modelRepack});
// P stands for planar and Q for pseudo-planar in the names of these four macros, source first.
// They share modelLayout, which tells the cases apart by the pseudo flags set here.
#define P2P(name, a, b)                                                                                        \
    e.push_back({#name, {Fmt::YCC, subOf(Sub::a), false}, {Fmt::YCC, subOf(Sub::b), false},                    \
                 [](const Planes& p, uint32_t w, uint32_t h, bool body) {                                      \
                     (body ? name##C : name)(s(p, 0), s(p, 1), s(p, 2), w, h, ss(p, 0), ss(p, 1), ss(p, 2), d(p, 0), \
                                             d(p, 1), d(p, 2), ds(p, 0), ds(p, 1), ds(p, 2));                  \
                 },                                                                                            \
                 modelLayout});
#define P2Q(name, a, b)                                                                                        \
    e.push_back({#name, {Fmt::YCC, subOf(Sub::a), false}, {Fmt::YCC, subOf(Sub::b), true},                     \
                 [](const Planes& p, uint32_t w, uint32_t h, bool body) {                                      \
                     (body ? name##C : name)(s(p, 0), s(p, 1), s(p, 2), w, h, ss(p, 0), ss(p, 1), ss(p, 2), d(p, 0), \
                                             d(p, 1), ds(p, 0), ds(p, 1));                                     \
                 },                                                                                            \
                 modelLayout});
// Two planes on both sides, so the two chroma strides are those of index 1 and cover whole pairs.
#define Q2Q(name, a, b)                                                                                        \
    e.push_back({#name, {Fmt::YCC, subOf(Sub::a), true}, {Fmt::YCC, subOf(Sub::b), true},                      \
                 [](const Planes& p, uint32_t w, uint32_t h, bool body) {                                      \
                     (body ? name##C : name)(s(p, 0), s(p, 1), w, h, ss(p, 0), ss(p, 1), d(p, 0), d(p, 1), ds(p, 0), \
                                             ds(p, 1));                                                        \
                 },                                                                                            \
                 modelLayout});
#define Q2P(name, a, b)                                                                                        \
    e.push_back({#name, {Fmt::YCC, subOf(Sub::a), true}, {Fmt::YCC, subOf(Sub::b), false},                     \
                 [](const Planes& p, uint32_t w, uint32_t h, bool body) {                                      \
                     (body ? name##C : name)(s(p, 0), s(p, 1), w, h, ss(p, 0), ss(p, 1), d(p, 0), d(p, 1), d(p, 2), \
                                             ds(p, 0), ds(p, 1), ds(p, 2));                                    \
                 },                                                                                            \
                 modelLayout});
    ORV_COLOR_RGB_TO_PLANAR(RGB_TO_PLANAR)
    ORV_COLOR_RGB_TO_PSEUDO(RGB_TO_PSEUDO)
    ORV_COLOR_PLANAR_TO_RGB(PLANAR_TO_RGB)
    ORV_COLOR_PSEUDO_TO_RGB(PSEUDO_TO_RGB)
    ORV_COLOR_REPACK(REPACK)
    ORV_COLOR_PLANAR_TO_PLANAR(P2P)
    ORV_COLOR_PLANAR_TO_PSEUDO(P2Q)
    ORV_COLOR_PSEUDO_TO_PSEUDO(Q2Q)
    ORV_COLOR_PSEUDO_TO_PLANAR(Q2P)
    e.push_back({"orvColorRGBA8888ToLABu8", {Fmt::RGBA8888}, {Fmt::LAB},
                 [](const Planes& p, uint32_t w, uint32_t h, bool body) {
                     (body ? orvColorRGBA8888ToLABu8C : orvColorRGBA8888ToLABu8)(s(p, 0), w, h, ss(p, 0), d(p, 0),
                                                                                 ds(p, 0));
                 },
                 modelLab});
    return e;
}

// Built on first use and then kept, so references to entries and their indices hold for the whole
// run. LargeImagesOnThePoolAsTheCForm picks its share of the work by index.
const std::vector<Entry>& entries() {
    static const std::vector<Entry> e = allEntries();
    return e;
}

// Random planes for a call: each stride passed as 0 one time in four (the
// plane then has its default stride), else padded; offsets from alignment.
Planes makePlanes(const Entry& e, uint32_t w, uint32_t h, Rng& rng) {
    Planes p;
    auto add = [&](const Layout& l, std::vector<GuardedImage>& imgs, std::vector<uint32_t>& strides) {
        for (const PlaneDim& pd : planesOf(l, w, h)) {
            // Whether this plane uses the default stride is drawn separately for each plane, so
            // one call can mix defaults with padded strides.
            const bool zero = rng.range(0, 3) == 0;
            const uint32_t stride = zero ? 0 : orvt::randomStride(rng, pd.rowBytes);
            // The image is laid out with the stride that a 0 should be taken to mean, while the 0
            // itself goes into strides. A conversion that works out another default would then
            // write to the wrong place and fail the comparison.
            imgs.emplace_back(pd.rowBytes, pd.rows, zero ? pd.rowBytes : stride, orvt::randomOffset(rng));
            imgs.back().fillRandom(rng);
            strides.push_back(stride);
        }
    };
    // Destinations are filled with random bytes as well, so a byte left alone by mistake is very
    // unlikely to equal the expected one.
    add(e.src, p.src, p.srcStride);
    add(e.dst, p.dst, p.dstStride);
    return p;
}

// Copies the data bytes of each plane with the rows back to back. Strides and offsets drop out, so
// planes laid out differently can be compared, and the models index by rowBytes alone.
std::vector<std::vector<uint8_t>> contents(const std::vector<GuardedImage>& imgs) {
    std::vector<std::vector<uint8_t>> out;
    for (const GuardedImage& img : imgs) {
        std::vector<uint8_t> v(size_t(img.rowBytes()) * img.height());
        for (uint32_t y = 0; y < img.height(); ++y) std::memcpy(&v[size_t(y) * img.rowBytes()], img.row(y), img.rowBytes());
        out.push_back(std::move(v));
    }
    return out;
}

::testing::AssertionResult matches(const Entry& e, const Planes& p, const std::vector<std::vector<uint8_t>>& want,
                                   uint32_t w, uint32_t h) {
    // Compares the destination with want, after checking its guard bytes. A write outside a plane
    // is reported first, since it explains more than a wrong byte would.
    const auto got = contents(p.dst);
    for (size_t i = 0; i < want.size(); ++i) {
        if (!p.dst[i].damage().empty())
            return ::testing::AssertionFailure() << e.name << " plane " << i << ": " << p.dst[i].damage();
        // rb is in bytes, so the x of the message is a byte offset in the row and not a pixel
        // number.
        const uint32_t rb = p.dst[i].rowBytes();
        for (size_t k = 0; k < want[i].size(); ++k)
            if (want[i][k] != got[i][k])
                return ::testing::AssertionFailure() << e.name << " w=" << w << " h=" << h << " plane " << i << " x="
                                                     << k % rb << " y=" << k / rb << ": want " << int(want[i][k])
                                                     << ", got " << int(got[i][k]);
    }
    // Of the sources, the guard bytes alone are checked here, not the contents.
    for (size_t i = 0; i < p.src.size(); ++i)
        if (!p.src[i].damage().empty()) return ::testing::AssertionFailure() << e.name << " source " << i;
    return ::testing::AssertionSuccess();
}

// One random case of an entry (or of its C body) against the model.
void checkCase(const Entry& e, uint32_t w, uint32_t h, Rng& rng, bool body) {
    Planes p = makePlanes(e, w, h, rng);
    if (body)  // the bodies take their strides with the defaults applied
        for (auto* v : {&p.srcStride, &p.dstStride})
            for (size_t i = 0; i < v->size(); ++i)
                if (!(*v)[i]) (*v)[i] = (v == &p.srcStride ? p.src : p.dst)[i].stride();
    // The snapshot has to come before the call: the model changes only what the conversion should
    // write, and the rest of want must hold the bytes that were there before.
    auto want = contents(p.dst);
    e.model(e.src, e.dst, p, w, h, want);
    e.call(p, w, h, body);
    // A failed ASSERT returns from this function but not from its caller, so the loops that call
    // it test HasFatalFailure themselves.
    ASSERT_TRUE(matches(e, p, want, w, h)) << (body ? " (C form)" : "");
}

// A quarter of the widths are from 1 to 9, a quarter from 10 to 300, and half lie within two of a
// multiple of 32, from 30 to 386, where a vector loop hands over to its tail.
uint32_t randomSize(Rng& rng) {
    switch (rng.range(0, 3)) {
    case 0: return uint32_t(rng.range(1, 9));
    case 1: return uint32_t(rng.range(10, 300));
    // A negative draw wraps when made unsigned and the addition wraps it back: 32 plus -2 is 30.
    default: return 32 * uint32_t(rng.range(1, 12)) + uint32_t(rng.range(-2, 2));
    }
}

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// Set from the macros that GCC defines under its thread and address sanitizers.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

class ColorConvert : public orvt::PlatformTest {};

TEST_F(ColorConvert, EveryEntryMatchesItsDefinition) {
    // Fails when a list gains or loses a conversion, so that the change is noticed here and the
    // number is updated on purpose.
    ASSERT_EQ(entries().size(), 82u);  // every exported conversion
    // A fixed seed for each test, so a failing case comes back on the next run.
    Rng rng(1);
    orvt::forEachTarget([&](const char*) {
        for (const Entry& e : entries())
            for (int i = 0; i < 12; ++i) {
                const uint32_t w = randomSize(rng), h = uint32_t(rng.range(1, 12));
                checkCase(e, w, h, rng, false);
                // Leaves the lambda at the first failure, which keeps one broken conversion from
                // filling the log with a message for each further case.
                if (HasFatalFailure()) return;
            }
    });
}

// The C forms are called directly, so there is no loop over the targets.
TEST_F(ColorConvert, CFormsMatchTheirDefinition) {
    Rng rng(2);
    for (const Entry& e : entries())
        for (int i = 0; i < 8; ++i) {
            checkCase(e, randomSize(rng), uint32_t(rng.range(1, 9)), rng, true);
            if (HasFatalFailure()) return;
        }
}

// Images large enough to be shared among the pool's workers, at several
// worker counts and odd sizes: the same bytes as the C form.
TEST_F(ColorConvert, LargeImagesOnThePoolAsTheCForm) {
    // The C form serves as the reference instead of the per-pixel model, which would be slow at
    // this size. That is sound because the C forms are held to the model by
    // CFormsMatchTheirDefinition.
    Rng rng(3);
    for (uint32_t workers : {4u, 1u, 2u, 7u}) {
        platform_set_workers(workers);
        for (size_t i = 0; i < entries().size(); ++i) {
            // Every entry at 4 workers, a third of them at each other count;
            // under the sanitizers (whose runs are many times slower) one
            // entry in fourteen, which still has every walker share rows.
            if (workers != 4 && i % 3 != workers % 3) continue;
            // This adds to the condition above. At 4 workers the entries 4, 18, 32, 46, 60 and 74
            // remain; at 1, 2 and 7 workers two entries each, such as 1 and 43 for a single
            // worker.
            if (kSanitized && i % 14 != workers % 14) continue;
            const Entry& e = entries()[i];
            // Widths from 640 to 649 and heights from 360 to 369, so odd sizes and rows that do
            // not divide evenly among the workers both occur.
            const uint32_t w = 640 + uint32_t(rng.range(0, 9)), h = 360 + uint32_t(rng.range(0, 9));
            Planes p = makePlanes(e, w, h, rng);
            // ref draws its own strides and offsets, so the two calls see the same pixels in
            // different memory layouts. The inner loops reuse the name i, which is harmless
            // because e is already bound.
            Planes ref = makePlanes(e, w, h, rng);
            for (size_t i = 0; i < p.src.size(); ++i) ref.src[i].copyRowsFrom(p.src[i]);
            // Destinations have to start out equal too. An odd width leaves 4:2:x rows unwritten,
            // and the random bytes remaining there would otherwise differ between the two images.
            for (size_t i = 0; i < p.dst.size(); ++i) ref.dst[i].copyRowsFrom(p.dst[i]);
            // The C forms take real strides and do not read 0 as a default, so the zeros in ref
            // are replaced, as in checkCase. p keeps its zeros for the public function.
            for (auto* v : {&ref.srcStride, &ref.dstStride})
                for (size_t i = 0; i < v->size(); ++i) (*v)[i] = (v == &ref.srcStride ? ref.src : ref.dst)[i].stride();
            e.call(ref, w, h, true);
            e.call(p, w, h, false);
            ASSERT_TRUE(matches(e, p, contents(ref.dst), w, h)) << workers << " workers";
        }
    }
}

TEST_F(ColorConvert, ZeroSizesWriteNothing) {
    Rng rng(4);
    for (const Entry& e : entries())
        for (auto [w, h] : {std::pair{0u, 5u}, std::pair{6u, 0u}, std::pair{0u, 0u}}) {
            // The planes are at least one pixel in each direction, so the pointers are valid and
            // there are bytes to watch; the call still gets the zero size.
            Planes p = makePlanes(e, w ? w : 1, h ? h : 1, rng);
            const auto before = contents(p.dst);
            e.call(p, w, h, false);
            ASSERT_TRUE(matches(e, p, before, w, h));
        }
}

// Null planes and strides below their rows are refused before anything is
// written.
TEST_F(ColorConvert, RefusedPlanesWriteNothing) {
    Rng rng(5);
    for (const Entry& e : entries()) {
        const uint32_t w = 9, h = 4;
        // One index runs over source and destination planes together; below, k is the index within
        // its own side.
        const size_t planes = planesOf(e.src, w, h).size() + planesOf(e.dst, w, h).size();
        for (size_t i = 0; i < planes; ++i)
            for (int kind = 0; kind < 2; ++kind) {
                Planes p = makePlanes(e, w, h, rng);
                const bool inSrc = i < p.src.size();
                auto& strides = inSrc ? p.srcStride : p.dstStride;
                auto& imgs = inSrc ? p.src : p.dst;
                const size_t k = inSrc ? i : i - p.src.size();
                const auto before = contents(p.dst);
                // The capture has to exist before the call, or the report would go past it.
                orvt::LogCapture log;
                // One byte short of a row. At w = 9 the shortest row is a chroma row of 5 bytes,
                // so the stride stays above 0 and cannot be mistaken for the default.
                if (kind == 0)
                    strides[k] = imgs[k].rowBytes() - 1;
                else
                    (inSrc ? p.nullSrc : p.nullDst) = int(k);
                e.call(p, w, h, false);
                // At this odd width, RGB to 4:2:2 leaves its planes alone even when the arguments
                // are good, so the report is what tells a refusal from a normal call.
                EXPECT_TRUE(log.has("Assert failure encountered")) << e.name << " plane " << i;
                ASSERT_TRUE(matches(e, p, before, w, h)) << (kind ? " null" : " stride below row of") << " plane " << i;
            }
    }
}

// Throws on an unknown name, so a misspelled one fails its test at once with the name as the
// message.
const Entry& entry(const std::string& name) {
    for (const Entry& e : entries())
        if (name == e.name) return e;
    throw std::runtime_error(name);
}

// ---- exact values ----

TEST_F(ColorConvert, RgbToYccValues) {
    struct Case {
        // Blue comes first in memory. The number of bytes also selects which of the three
        // conversions runs; the entry field only labels the messages.
        std::vector<uint8_t> px;  // the source pixel's bytes
        const char* entry;
        uint8_t y, cb, cr;
    } cases[] = {
        {{0xFF, 0xFF}, "orvColorRGB565ToYCbCr444Planaru8", 250, 127, 126},  // white unpacks to 248, 252, 248
        {{255, 0, 0}, "orvColorRGB888ToYCbCr444Planaru8", 29, 255, 107},    // pure blue: Cb 256 clamped
        {{0, 0, 0}, "orvColorRGB888ToYCbCr444Planaru8", 0, 128, 128},
        {{255, 255, 255}, "orvColorRGB888ToYCbCr444Planaru8", 255, 128, 128},
        {{0, 0, 255, 7}, "orvColorRGBA8888ToYCbCr444Planaru8", 77, 85, 255},  // pure red: Cr 255 from the clamp
        {{0, 0, 255, 200}, "orvColorRGBA8888ToYCbCr444Planaru8", 77, 85, 255},  // alpha has no effect
    };
    for (const Case& c : cases) {
        // The outputs start at 1, a value that no case expects, so an output that is not written
        // shows up.
        uint8_t y = 1, cb = 1, cr = 1;
        if (c.px.size() == 2)
            orvColorRGB565ToYCbCr444Planaru8(c.px.data(), 1, 1, 0, &y, &cb, &cr, 0, 0, 0);
        else if (c.px.size() == 3)
            orvColorRGB888ToYCbCr444Planaru8(c.px.data(), 1, 1, 0, &y, &cb, &cr, 0, 0, 0);
        else
            orvColorRGBA8888ToYCbCr444Planaru8(c.px.data(), 1, 1, 0, &y, &cb, &cr, 0, 0, 0);
        EXPECT_EQ(y, c.y) << c.entry;
        EXPECT_EQ(cb, c.cb) << c.entry;
        EXPECT_EQ(cr, c.cr) << c.entry;
    }
    // A 4:2:2 pair takes its left pixel's chroma; an odd width writes nothing.
    const uint8_t pair[6] = {255, 0, 0, 0, 0, 255};  // blue, then red
    uint8_t y[3] = {9, 9, 9}, c[2] = {9, 9};
    orvColorRGB888ToYCbCr422PseudoPlanaru8(pair, 2, 1, 0, y, c, 0, 0);
    // Both values are those of the blue pixel on the left: Cb 255 from the clamp, and Cr from (-21
    // * 255 + 128) / 256, which the floor makes -21, plus 128 = 107. The red pixel contributes
    // luma alone.
    EXPECT_EQ(c[0], 255);
    EXPECT_EQ(c[1], 107);
    uint8_t y3[3] = {9, 9, 9}, c3[4] = {9, 9, 9, 9};
    const uint8_t three[9] = {};
    orvColorRGB888ToYCbCr422PseudoPlanaru8(three, 3, 1, 0, y3, c3, 0, 0);
    // At width 3 the luma is left out as well as the chroma, so both arrays keep their 9.
    EXPECT_EQ(y3[0], 9);
    EXPECT_EQ(c3[0], 9);
}

TEST_F(ColorConvert, YccToRgbValues) {
    // The last two cases reach the ends of the range. With Y 0 and Cr 0, v is -128: red goes
    // negative and is clamped to 0, and green is (128 + 183 * 128) / 256 = 92.
    struct Case {
        uint8_t y, cb, cr, r, g, b;
    } cases[] = {{0, 128, 128, 0, 0, 0}, {255, 128, 128, 255, 255, 255}, {128, 128, 128, 128, 128, 128},
                 {255, 128, 255, 255, 164, 255}, {0, 128, 0, 0, 92, 0}};
    for (const Case& c : cases) {
        uint8_t rgb[3], rgba[4], w565[2];
        orvColorYCbCr444PlanarToRGB888u8(&c.y, &c.cb, &c.cr, 1, 1, 0, 0, 0, rgb, 0);
        orvColorYCbCr444PlanarToRGBA8888u8(&c.y, &c.cb, &c.cr, 1, 1, 0, 0, 0, rgba, 0);
        orvColorYCbCr444PlanarToRGB565u8(&c.y, &c.cb, &c.cr, 1, 1, 0, 0, 0, w565, 0);
        EXPECT_EQ(rgb[0], c.r);  // red first
        EXPECT_EQ(rgb[1], c.g);
        EXPECT_EQ(rgb[2], c.b);
        EXPECT_EQ(0, std::memcmp(rgb, rgba, 3));
        EXPECT_EQ(rgba[3], 255);
        // The 565 word must be the truncated form of the same three channels, with blue in the
        // high field.
        EXPECT_EQ(w565[0] | w565[1] << 8, (c.b >> 3) << 11 | (c.g >> 2) << 5 | (c.r >> 3));
    }
    // Y 128 as RGB565: the fields B 16, G 32, R 16.
    const uint8_t y = 128, n = 128;
    uint8_t w[2];
    orvColorYCbCr444PlanarToRGB565u8(&y, &n, &n, 1, 1, 0, 0, 0, w, 0);
    EXPECT_EQ(w[0] | w[1] << 8, 16 << 11 | 32 << 5 | 16);
}

TEST_F(ColorConvert, RepackValues) {
    // The word 0x0821 has a 1 in each of its three fields, so unpacking shows the step of each: 8
    // for the 5-bit fields and 4 for the 6-bit one.
    const uint8_t white[2] = {0xFF, 0xFF}, ones[2] = {0x21, 0x08};
    uint8_t o[3];
    orvColorRGB565ToRGB888u8(white, 1, 1, 0, o, 0);
    EXPECT_EQ((std::vector<int>{o[0], o[1], o[2]}), (std::vector<int>{248, 252, 248}));
    orvColorRGB565ToRGB888u8(ones, 1, 1, 0, o, 0);
    EXPECT_EQ((std::vector<int>{o[0], o[1], o[2]}), (std::vector<int>{8, 4, 8}));
    const uint8_t low[3] = {7, 3, 7};
    uint8_t w[2] = {1, 1};
    orvColorRGB888ToRGB565u8(low, 1, 1, 0, w, 0);
    // 7, 3 and 7 are the largest values that truncate to an empty field. w starts as ones, so a
    // result of 0 also proves that both bytes were written.
    EXPECT_EQ(w[0] | w[1], 0);
    // The 565 exchange: lo' = (lo & 0xE0) | (hi >> 3), hi' = ((lo << 3) & 0xF8) | (hi & 7), twice the identity.
    Rng rng(6);
    std::vector<uint8_t> a(2 * 1000), b(a.size()), c(a.size());
    rng.fill(a.data(), a.size());
    orvColorRGB565ToBGR565u8(a.data(), 1000, 1, 0, b.data(), 0);
    for (size_t i = 0; i < 1000; ++i) {
        EXPECT_EQ(b[2 * i], (a[2 * i] & 0xE0) | (a[2 * i + 1] >> 3));
        EXPECT_EQ(b[2 * i + 1], ((a[2 * i] << 3) & 0xF8) | (a[2 * i + 1] & 7));
    }
    orvColorRGB565ToBGR565u8(b.data(), 1000, 1, 0, c.data(), 0);
    EXPECT_EQ(a, c);
    // Unpacking to RGB888 and packing back gives the words.
    std::vector<uint8_t> rgb(3 * 1000);
    orvColorRGB565ToRGB888u8(a.data(), 1000, 1, 0, rgb.data(), 0);
    orvColorRGB888ToRGB565u8(rgb.data(), 1000, 1, 0, c.data(), 0);
    // Unpacking puts zero bits under each field and packing drops just those bits, so no word is
    // changed by the two steps.
    EXPECT_EQ(a, c);
}

TEST_F(ColorConvert, LabValues) {
    struct Case {
        // The greys 10 and 11 lie on either side of the switch from the linear branch to the gamma
        // table.
        uint8_t b, g, r;
        int L, A, B;
    } cases[] = {{0, 0, 0, 0, 0, 0},        {255, 255, 255, 100, 0, 0}, {128, 128, 128, 54, 0, 0},
                 {0, 0, 255, 53, 80, 67},   {0, 255, 0, 88, -86, 83},   {255, 0, 0, 32, 79, -108},
                 {10, 10, 10, 3, 0, 0},     {11, 11, 11, 3, 0, 0},      {20, 20, 20, 6, 0, 0},
                 {40, 40, 40, 16, 0, 0}};
    for (const Case& c : cases) {
        // The alpha of 77 must have no effect; the fourth output byte is expected to be 0.
        const uint8_t px[4] = {c.b, c.g, c.r, 77};
        uint8_t o[4] = {9, 9, 9, 9};
        orvColorRGBA8888ToLABu8(px, 1, 1, 0, o, 0);
        EXPECT_EQ(o[0], c.L) << int(c.b) << "," << int(c.g) << "," << int(c.r);
        EXPECT_EQ(int8_t(o[1]), c.A) << int(c.b) << "," << int(c.g) << "," << int(c.r);
        EXPECT_EQ(int8_t(o[2]), c.B) << int(c.b) << "," << int(c.g) << "," << int(c.r);
        EXPECT_EQ(o[3], 0);
    }
    // A few fixed points of the library's own tables. Entry 32 of the cube root is the root of
    // 1/8, half of 16384, and entry 257 is the repeated last value that the interpolation needs.
    EXPECT_EQ(orv::color::kLabGamma[11], 54);
    EXPECT_EQ(orv::color::kLabGamma[128], 3536);
    EXPECT_EQ(orv::color::kLabCubeRoot[1], 2580);
    EXPECT_EQ(orv::color::kLabCubeRoot[32], 8192);
    EXPECT_EQ(orv::color::kLabCubeRoot[257], 16384);
}

// Every colour through the vector row and the C row (alpha varying too), on
// every target, and the companding table against its function over its
// whole domain.
TEST_F(ColorConvert, LabRowEveryColour) {
    const uint16_t* table = orv::color::labCompandTable();
    // ASSERT stops at the first wrong entry, since labRowFast could not be judged against a bad
    // table.
    for (uint32_t t = 0; t < orv::color::kLabCompandEntries; ++t)
        ASSERT_EQ(table[t], orv::color::labCompand(uint16_t(t))) << t;
    constexpr uint32_t kRow = 4096 + 3;  // a partial vector at the end of every row
    std::vector<uint8_t> src(4 * kRow), want(4 * kRow), got(4 * kRow);
    orvt::forEachTarget([&](const char* target) {
        for (uint32_t first = 0; first < (1u << 24); first += kRow) {
            // The last row is short: 4093 full rows of 4099 cover all but 9 of the 2^24 colours.
            const uint32_t n = std::min(kRow, (1u << 24) - first);
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t c = first + i;
                // The number of the colour is the pixel itself, blue in its low byte, then green,
                // then red, so counting through all numbers visits each colour once.
                src[4 * i] = uint8_t(c);
                src[4 * i + 1] = uint8_t(c >> 8);
                src[4 * i + 2] = uint8_t(c >> 16);
                src[4 * i + 3] = uint8_t(c * 7);
            }
            orv::color::labRow(src.data(), want.data(), n);
            orv::color::labRowFast(src.data(), got.data(), n);
            // Only the first n pixels are compared, because the short last row leaves bytes of the
            // row before it in both buffers.
            ASSERT_TRUE(std::equal(want.begin(), want.begin() + 4 * n, got.begin())) << target << " from " << first;
        }
    });
}

TEST_F(ColorConvert, LayoutValues) {
    // 4:4:4 planar to 4:2:2 planar keeps the even columns.
    const uint8_t y4[4] = {1, 2, 3, 4}, cb4[4] = {10, 20, 30, 40}, cr4[4] = {50, 60, 70, 80};
    uint8_t y[4], cb[4] = {}, cr[4] = {};
    orvColorYCbCr444PlanarToYCbCr422Planaru8(y4, cb4, cr4, 4, 1, 0, 0, 0, y, cb, cr, 0, 0, 0);
    EXPECT_EQ((std::vector<int>{cb[0], cb[1], cr[0], cr[1]}), (std::vector<int>{10, 30, 50, 70}));
    // 4:2:2 to 4:4:4 within a layout interpolates, across layouts replicates.
    const uint8_t cb2[2] = {10, 30}, cr2[2] = {50, 70}, pairs[4] = {10, 50, 30, 70};
    orvColorYCbCr422PlanarToYCbCr444Planaru8(y4, cb2, cr2, 4, 1, 0, 0, 0, y, cb, cr, 0, 0, 0);
    // Interpolated 3 to 1 between 10 and 30, with the end samples kept. The pseudo-planar call
    // gives the same numbers, while the two that change the layout repeat 10, 10, 30, 30.
    EXPECT_EQ((std::vector<int>(cb, cb + 4)), (std::vector<int>{10, 15, 25, 30}));
    uint8_t pp[8];
    orvColorYCbCr422PseudoPlanarToYCbCr444PseudoPlanaru8(y4, pairs, 4, 1, 0, 0, y, pp, 0, 0);
    EXPECT_EQ((std::vector<int>(pp, pp + 8)), (std::vector<int>{10, 50, 15, 55, 25, 65, 30, 70}));
    orvColorYCbCr422PlanarToYCbCr444PseudoPlanaru8(y4, cb2, cr2, 4, 1, 0, 0, 0, y, pp, 0, 0);
    EXPECT_EQ((std::vector<int>(pp, pp + 8)), (std::vector<int>{10, 50, 10, 50, 30, 70, 30, 70}));
    orvColorYCbCr422PseudoPlanarToYCbCr444Planaru8(y4, pairs, 4, 1, 0, 0, y, cb, cr, 0, 0, 0);
    EXPECT_EQ((std::vector<int>(cb, cb + 4)), (std::vector<int>{10, 10, 30, 30}));
    EXPECT_EQ((std::vector<int>(cr, cr + 4)), (std::vector<int>{50, 50, 70, 70}));
    // dstY == srcY: no luma byte written, whatever the strides.
    uint8_t luma[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const uint8_t c2[4] = {1, 2, 3, 4};
    uint8_t dcb[2], dcr[2];
    orvColorYCbCr420PseudoPlanarToYCbCr420Planaru8(luma, c2, 4, 2, 4, 4, luma, dcb, dcr, 6, 0, 0);
    EXPECT_EQ((std::vector<int>(luma, luma + 12)), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ((std::vector<int>{dcb[0], dcb[1], dcr[0], dcr[1]}), (std::vector<int>{1, 3, 2, 4}));
}

// A round trip through 4:2:2 keeps what the sub-sampling keeps: the even
// columns' chroma, and luma.
TEST_F(ColorConvert, RoundTripThrough422KeepsTheEvenColumns) {
    Rng rng(7);
    const uint32_t w = 37, h = 5;
    std::vector<uint8_t> y(w * h), cb(w * h), cr(w * h), y2(w * h), y3(w * h), cb3(w * h), cr3(w * h);
    rng.fill(y.data(), y.size());
    rng.fill(cb.data(), cb.size());
    rng.fill(cr.data(), cr.size());
    // One row of pairs for w = 37 takes 19 pairs, or 38 bytes, one more than the width.
    std::vector<uint8_t> c((w + 1) / 2 * 2 * h);
    orvColorYCbCr444PlanarToYCbCr422PseudoPlanaru8(y.data(), cb.data(), cr.data(), w, h, 0, 0, 0, y2.data(), c.data(),
                                                   0, 0);
    orvColorYCbCr422PseudoPlanarToYCbCr444Planaru8(y2.data(), c.data(), w, h, 0, 0, y3.data(), cb3.data(), cr3.data(),
                                                   0, 0, 0);
    EXPECT_EQ(y, y3);
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t x = 0; x < w; ++x) {
            // x & ~1u is the even column of the pair, so columns 6 and 7 both expect the sample of
            // column 6. Exact equality holds because the way back changes the layout, which
            // replicates; staying pseudo-planar would interpolate the odd columns.
            EXPECT_EQ(cb3[r * w + x], cb[r * w + (x & ~1u)]) << x << "," << r;
            EXPECT_EQ(cr3[r * w + x], cr[r * w + (x & ~1u)]) << x << "," << r;
        }
}

// ---- traces and reports ----

TEST_F(ColorConvert, TracesShowTheDefaultStrides) {
    // Height 0 keeps the conversions from touching any pixel, so a single small buffer can stand
    // for all the planes while the strides are still worked out and traced.
    std::vector<uint8_t> buf(4096);
    uint8_t* b = buf.data();
    {
        orvt::LogCapture log;
        orvColorYCbCr420PlanarToYCbCr444PseudoPlanaru8(b, b, b, 6, 0, 0, 0, 0, b, b, 0, 0);
        // Six pixels of 4:2:0 have 3 samples in each chroma row, and six pairs of 4:4:4 take 12
        // bytes.
        EXPECT_TRUE(log.has("srcWidth=6, srcHeight=0, srcYStride=6, srcCbStride=3, srcCrStride=3")) << log.dump();
        EXPECT_TRUE(log.has("dstYStride=6, dstCStride=12")) << log.dump();
    }
    {
        orvt::LogCapture log;
        orvColorYCbCr444PseudoPlanarToYCbCr422Planaru8(b, b, 7, 0, 0, 0, b, b, b, 0, 0, 0);
        EXPECT_TRUE(log.has("srcYStride=7, srcCStride=14")) << log.dump();
        // The default planar chroma stride rounds up: 7 pixels need 4 samples.
        EXPECT_TRUE(log.has("dstYStride=7, dstCbStride=4, dstCrStride=4")) << log.dump();
    }
    {
        // An odd width's pairs: the default pseudo-planar 4:2:x stride holds ceil(w / 2) pairs.
        orvt::LogCapture log;
        orvColorYCbCr422PlanarToYCbCr420PseudoPlanaru8(b, b, b, 7, 0, 0, 0, 0, b, b, 0, 0);
        EXPECT_TRUE(log.has("srcCbStride=4, srcCrStride=4")) << log.dump();
        EXPECT_TRUE(log.has("dstCStride=8")) << log.dump();
    }
    {
        orvt::LogCapture log;
        orvColorYCbCr420PlanarToYCbCr420PseudoPlanaru8(b, b, b, 8, 0, 0, 16, 0, b, b, 0, 0);
        // A stride other than 0 is shown as it was passed, even where it is wider than the row of
        // 4 samples.
        EXPECT_TRUE(log.has("srcCbStride=16")) << log.dump();
    }
    {
        // The one entry that shows the stride it was given.
        orvt::LogCapture log;
        orvColorYCbCr444PlanarToRGB565u8(b, b, b, 5, 0, 0, 0, 0, b, 0);
        EXPECT_TRUE(log.has("orvColorYCbCr444PlanarToRGB565u8:dst=")) << log.dump();
        EXPECT_TRUE(log.has("dstStride=0")) << log.dump();
        orvColorYCbCr444PlanarToRGB888u8(b, b, b, 5, 0, 0, 0, 0, b, 0);
        // The RGB888 conversion shows the stride it worked out, 5 * 3 = 15, where the RGB565 one
        // above shows the 0.
        EXPECT_TRUE(log.has("dstStride=15")) << log.dump();
    }
    {
        orvt::LogCapture log;
        orvColorRGB565ToYCbCr444PseudoPlanaru8(b, 3, 0, 0, b, b, 0, 0);
        EXPECT_TRUE(log.has("orvColorRGB565ToYCbCr444PseudoPlanaru8:src=")) << log.dump();
        EXPECT_TRUE(log.has("`, srcWidth=3, srcHeight=0, srcStride=6")) << log.dump();
    }
    {
        orvt::LogCapture log;
        orvColorRGBA8888ToLABu8(b, 3, 0, 0, b, 20);
        // The call leaves two lines, one with the source stride as passed and one with it filled
        // in, 3 * 4 = 12. The destination stride of 20 is the same in both.
        EXPECT_EQ(log.count("srcStr=0,dstStr=20", 2), 1u) << log.dump();
        EXPECT_EQ(log.count("srcStr=12,dstStr=20", 2), 1u) << log.dump();
    }
}

// The 4:2:x rows need two pixels: one report a row, named after the row,
// and nothing written.
TEST_F(ColorConvert, NarrowSubsampledRowsReportEachRow) {
    struct Case {
        uint32_t w, h;
    } cases[] = {{1, 3}, {0, 4}, {1, 5}};
    for (const Case& c : cases) {
        uint8_t y[8] = {}, ch[8] = {}, dst[64];
        // A fill pattern that the zeroed sources are not likely to produce, so any write to dst is
        // seen below.
        std::memset(dst, 0x5A, sizeof dst);
        orvt::LogCapture log;
        orvColorYCbCr422PlanarToRGB888u8(y, ch, ch, c.w, c.h, 0, 0, 0, dst, 0);
        // The expected count is the height, for width 0 as well as width 1. The two conversions
        // log different row names, so the second call does not disturb the first count.
        EXPECT_EQ(log.count("yyuvp2bgr888"), c.h);
        orvColorYCbCr420PseudoPlanarToRGBA8888u8(y, ch, c.w, c.h, 0, 0, dst, 0);
        EXPECT_EQ(log.count("yyuv2bgra"), c.h);
        for (uint8_t v : dst) EXPECT_EQ(v, 0x5A);
    }
    // A hostile height reports at most 4096 rows.
    {
        orvt::LogCapture log;
        uint8_t b[4] = {};
        // With width 0 no pixel is read or written, so four bytes are enough for any height. The
        // limit on the reports is also what lets this call finish quickly.
        orvColorYCbCr420PlanarToRGB888u8(b, b, b, 0, 0xFFFFFFFFu, 0, 0, 0, b, 0);
        EXPECT_EQ(log.count("yyuvp2bgr888"), 4096u);
    }
    // Height 0: no report.
    orvt::LogCapture log;
    uint8_t b[4] = {};
    orvColorYCbCr422PlanarToRGB565u8(b, b, b, 1, 0, 0, 0, 0, b, 0);
    EXPECT_FALSE(log.has("yyuvp2bgr565"));
    // Width 1 at 4:4:4 converts.
    const uint8_t one = 255, mid = 128;
    uint8_t o[3] = {};
    orvColorYCbCr444PlanarToRGB888u8(&one, &mid, &mid, 1, 1, 0, 0, 0, o, 0);
    EXPECT_EQ(o[0], 255);
}

#ifdef ORVIK_HAVE_OPENCV
// The repacks are OpenCV's conversions of the same (blue-first) data: every
// 565 word, and a sample of RGB888.
TEST_F(ColorConvert, RepacksAreOpenCvExactly) {
    // One two-channel pixel for each 16-bit value, low byte first, so 256 x 256 pixels hold all
    // the 565 words.
    cv::Mat words(256, 256, CV_8UC2);
    for (int i = 0; i < 65536; ++i) {
        words.data[2 * i] = uint8_t(i);
        words.data[2 * i + 1] = uint8_t(i >> 8);
    }
    Rng rng(8);
    cv::Mat rgb(256, 256, CV_8UC3), rgba(256, 256, CV_8UC4);
    rng.fill(rgb.data, rgb.total() * 3);
    rng.fill(rgba.data, rgba.total() * 4);
    struct Case {
        // The entry names say RGB where the OpenCV codes say BGR, because these entries have blue
        // at byte 0. Pairing RGB888 with COLOR_RGB2 codes would swap red and blue.
        const char* entry;
        const cv::Mat* src;
        int code;
        int dstType;
    } cases[] = {
        {"orvColorRGB565ToRGB888u8", &words, cv::COLOR_BGR5652BGR, CV_8UC3},
        {"orvColorRGB565ToBGR888u8", &words, cv::COLOR_BGR5652RGB, CV_8UC3},
        {"orvColorRGB565ToRGBA8888u8", &words, cv::COLOR_BGR5652BGRA, CV_8UC4},
        {"orvColorRGB565ToBGRA8888u8", &words, cv::COLOR_BGR5652RGBA, CV_8UC4},
        {"orvColorRGB888ToRGB565u8", &rgb, cv::COLOR_BGR2BGR565, CV_8UC2},
        {"orvColorRGB888ToBGR565u8", &rgb, cv::COLOR_RGB2BGR565, CV_8UC2},
        {"orvColorRGB888ToRGBA8888u8", &rgb, cv::COLOR_BGR2BGRA, CV_8UC4},
        {"orvColorRGB888ToBGRA8888u8", &rgb, cv::COLOR_BGR2RGBA, CV_8UC4},
        {"orvColorRGB888ToBGR888u8", &rgb, cv::COLOR_BGR2RGB, CV_8UC3},
        {"orvColorRGBA8888ToRGB565u8", &rgba, cv::COLOR_BGRA2BGR565, CV_8UC2},
        {"orvColorRGBA8888ToBGR565u8", &rgba, cv::COLOR_RGBA2BGR565, CV_8UC2},
        {"orvColorRGBA8888ToRGB888u8", &rgba, cv::COLOR_BGRA2BGR, CV_8UC3},
        {"orvColorRGBA8888ToBGR888u8", &rgba, cv::COLOR_BGRA2RGB, CV_8UC3},
        {"orvColorRGBA8888ToBGRA8888u8", &rgba, cv::COLOR_RGBA2BGRA, CV_8UC4},
    };
    for (const Case& c : cases) {
        cv::Mat want, got(256, 256, c.dstType);
        cv::cvtColor(*c.src, want, c.code);
        Planes p;
        const Entry& e = entry(c.entry);
        // The row size and the stride are both the step of the Mat, so the rows are contiguous and
        // a single memcpy moves the whole image. The strides of 0 passed below then mean the same
        // layout.
        p.src.emplace_back(uint32_t(c.src->step[0]), 256u, uint32_t(c.src->step[0]));
        std::memcpy(p.src[0].data(), c.src->data, c.src->total() * c.src->elemSize());
        p.dst.emplace_back(uint32_t(got.step[0]), 256u, uint32_t(got.step[0]));
        p.srcStride = {0};
        p.dstStride = {0};
        e.call(p, 256, 256, false);
        std::memcpy(got.data, p.dst[0].data(), got.total() * got.elemSize());
        // The infinity norm is the largest difference of any byte, so 0 means that the images are
        // identical.
        EXPECT_EQ(cv::norm(want, got, cv::NORM_INF), 0) << c.entry;
    }
}

// Within one of OpenCV's full-range YCrCb: the matrices, pixel by pixel.
TEST_F(ColorConvert, MatricesWithinOneOfOpenCv) {
    Rng rng(9);
    cv::Mat bgr(512, 512, CV_8UC3);
    rng.fill(bgr.data, bgr.total() * 3);
    cv::Mat ycrcb;
    cv::cvtColor(bgr, ycrcb, cv::COLOR_BGR2YCrCb);
    const uint32_t n = 512 * 512;
    std::vector<uint8_t> y(n), cb(n), cr(n);
    orvColorRGB888ToYCbCr444Planaru8(bgr.data, 512, 512, 0, y.data(), cb.data(), cr.data(), 0, 0, 0);
    size_t differ = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // OpenCV stores Y, Cr, Cb, so its second and third bytes are compared with cr and cb in
        // that order.
        const int d[3] = {y[i] - ycrcb.data[3 * i], cr[i] - ycrcb.data[3 * i + 1], cb[i] - ycrcb.data[3 * i + 2]};
        for (int v : d) {
            ASSERT_LE(std::abs(v), 1) << i;
            differ += v != 0;
        }
    }
    // Records how many samples differ without failing on them; the bound of 1 above is the actual
    // test.
    RecordProperty("to YCbCr samples differing by 1", std::to_string(differ));
    // Back: OpenCV's Y, Cr, Cb order; ours writes red first.
    std::vector<uint8_t> rgb(3 * n);
    orvColorYCbCr444PlanarToRGB888u8(y.data(), cb.data(), cr.data(), 512, 512, 0, 0, 0, rgb.data(), 0);
    cv::Mat mine(512, 512, CV_8UC3);
    for (uint32_t i = 0; i < n; ++i) {
        // Both inverse conversions start from the library's own samples, so a difference on the
        // way there does not count again on the way back.
        mine.data[3 * i] = y[i];
        mine.data[3 * i + 1] = cr[i];
        mine.data[3 * i + 2] = cb[i];
    }
    cv::Mat back;
    cv::cvtColor(mine, back, cv::COLOR_YCrCb2RGB);
    for (uint32_t i = 0; i < 3 * n; ++i) ASSERT_LE(std::abs(int(rgb[i]) - back.data[i]), 1) << i;
}

// LAB near OpenCV's 8-bit L*a*b* (L scaled by 255 / 100, a and b offset by 128).
TEST_F(ColorConvert, LabNearOpenCv) {
    Rng rng(10);
    cv::Mat bgr(256, 256, CV_8UC3), bgra;
    rng.fill(bgr.data, bgr.total() * 3);
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    cv::Mat lab;
    cv::cvtColor(bgr, lab, cv::COLOR_BGR2Lab);
    std::vector<uint8_t> out(4 * bgr.total());
    // The source is the same image with an alpha byte added, since the LAB entry reads four-byte
    // pixels.
    orvColorRGBA8888ToLABu8(bgra.data, 256, 256, 0, out.data(), 0);
    // The fixed-point pipeline (its Q14 tables, its linear branch and its
    // companding threshold) stays within a few units of OpenCV's floats.
    double worst[3] = {};
    for (size_t i = 0; i < bgr.total(); ++i) {
        // L runs to 100 here and to 255 in OpenCV, so one unit of ours is 2.55 of theirs, and
        // rounding alone can account for more than one. That is why the bounds below are wider
        // than for the matrices.
        const double d[3] = {std::abs(out[4 * i] * 255.0 / 100.0 - lab.data[3 * i]),
                             std::abs(int8_t(out[4 * i + 1]) + 128.0 - lab.data[3 * i + 1]),
                             std::abs(int8_t(out[4 * i + 2]) + 128.0 - lab.data[3 * i + 2])};
        for (int k = 0; k < 3; ++k) worst[k] = std::max(worst[k], d[k]);
    }
    std::printf("LAB against OpenCV, largest differences: L %.2f, a %.0f, b %.0f\n", worst[0], worst[1], worst[2]);
    EXPECT_LE(worst[0], 4.0);
    EXPECT_LE(worst[1], 6.0);
    EXPECT_LE(worst[2], 6.0);
}
#endif

}  // namespace

namespace {

// ---- the vector rows in the kernel harness ----
// Rows with several outputs write them one after the other into the
// harness's destination (luma, then Cb, then Cr, or the pairs).

using orv::color::ChromaPick;
using orv::color::Packed;

// kAllNames has to keep the order of this array, because the registration loop uses one index for
// both. The array must also stay above kRowKernels, whose constructor reads it, since
// initialisation follows the order in the file.
const Packed kAll[6] = {orv::color::kRGB565,   orv::color::kBGR565,   orv::color::kRGB888,
                        orv::color::kBGR888,   orv::color::kRGBA8888, orv::color::kBGRA8888};
const char* kAllNames[6] = {"RGB565", "BGR565", "RGB888", "BGR888", "RGBA8888", "BGRA8888"};

// Wraps a row function in the harness's signature. Row is a template parameter so that the C row
// and the vector row pass through the same code and see the same arguments.
template <class Row>
orvt::KernelRow rgbToYccRow(Row row, const Packed& p, ChromaPick pick, bool pseudo) {
    return [row, p, pick, pseudo](const uint8_t* const* s, uint8_t* d, uint32_t w) {
        // The number of chroma samples: w for all columns, w / 2 for the even ones. It places Cr
        // behind Cb when the planes are separate.
        const uint32_t c = pick == ChromaPick::All ? w : w / 2;
        uint8_t* cb = d + w;
        // With pairs, Cr starts one byte after Cb and both advance by 2; with planes, Cr starts c
        // bytes later and both advance by 1. One row function can so serve both layouts.
        row(p, s[0], d, cb, pseudo ? cb + 1 : cb + c, pseudo ? 2 : 1, w, pick);
    };
}

template <class Row>
orvt::KernelRow yccToRgbRow(Row row, const Packed& p, uint32_t shift, bool pseudo) {
    // shift is 0 when there is a chroma sample for each pixel and 1 when two pixels share one. As
    // above, the pointer and the step of 1 or 2 express the layout.
    return [row, p, shift, pseudo](const uint8_t* const* s, uint8_t* d, uint32_t w) {
        row(p, s[0], s[1], pseudo ? s[1] + 1 : s[2], pseudo ? 2 : 1, shift, d, w);
    };
}

// Both rows of a pair: two luma rows in the first source, the two output
// rows one after the other.
template <class Row>
orvt::KernelRow yccToRgbPair(Row row, const Packed& p, uint32_t shift, bool pseudo) {
    return [row, p, shift, pseudo](const uint8_t* const* s, uint8_t* d, uint32_t w) {
        // The second luma row starts w bytes into the first source and the second output row w *
        // p.bytes into the destination. The registrations therefore ask for twice the luma and
        // twice the output.
        row(p, s[0], s[0] + w, s[1], pseudo ? s[1] + 1 : s[2], pseudo ? 2 : 1, shift, d, d + size_t(w) * p.bytes, w);
    };
}

// The object exists for its constructor, which registers the rows at program start, before the
// harness runs them.
const struct RowKernels {
    RowKernels() {
        using namespace orv::color;
        // The repacks of the entries.
        struct Pair {
            const char* name;
            Packed s, t;
        };
// Turns the list of repack entries into initialisers, each with the comma that separates it from
// the next, so each exported repack gets a row test of its own.
#define ORV_PAIR(name, src, dst) Pair{#name, src, dst},
        static const Pair kPairs[] = {ORV_COLOR_REPACK(ORV_PAIR)};
#undef ORV_PAIR
        for (const Pair& q : kPairs) {
            // The lambdas capture these copies by value, because they are called long after the
            // constructor has returned.
            const Packed s = q.s, t = q.t;
            orvt::registerKernels({{std::string("repackRow of ") + q.name, {s.bytes}, t.bytes,
                                    [s, t](const uint8_t* const* src, uint8_t* d, uint32_t w) { repackRowC(s, t, src[0], d, w); },
                                    [s, t](const uint8_t* const* src, uint8_t* d, uint32_t w) { repackRowFast(s, t, src[0], d, w); }}});
        }
        // Six formats in two chroma layouts. The format and the layout both go into the name, so
        // that a failure points to one combination.
        for (int a = 0; a < 6; ++a)
            for (bool pseudo : {false, true}) {
                const Packed p = kAll[a];
                const std::string n = std::string(kAllNames[a]) + (pseudo ? " pairs" : " planes");
                // The braces give the bytes per pixel of each source and the number after them
                // that of the destination: luma with full chroma makes 3, luma with half as many
                // samples of each chroma makes 2. Sub-sampled planes are listed with 1 byte per
                // pixel, more than the row reads; sub-sampled pairs use exactly that.
                orvt::registerKernels({
                    {"rgbToYccRow 4:4:4 " + n, {p.bytes}, 3, rgbToYccRow(rgbToYccRowC, p, ChromaPick::All, pseudo),
                     rgbToYccRow(rgbToYccRowFast, p, ChromaPick::All, pseudo)},
                    {"rgbToYccRow even " + n, {p.bytes}, 2, rgbToYccRow(rgbToYccRowC, p, ChromaPick::Even, pseudo),
                     rgbToYccRow(rgbToYccRowFast, p, ChromaPick::Even, pseudo), 2, 2},
                    {"yccToRgbRow 4:4:4 " + n, pseudo ? std::vector<uint32_t>{1, 2} : std::vector<uint32_t>{1, 1, 1},
                     p.bytes, yccToRgbRow(yccToRgbRowC, p, 0, pseudo), yccToRgbRow(yccToRgbRowFast, p, 0, pseudo)},
                    {"yccToRgbRow 4:2:x " + n, pseudo ? std::vector<uint32_t>{1, 1} : std::vector<uint32_t>{1, 1, 1},
                     p.bytes, yccToRgbRow(yccToRgbRowC, p, 1, pseudo), yccToRgbRow(yccToRgbRowFast, p, 1, pseudo), 2,
                     2},
                    {"yccToRgbPair 4:4:4 " + n, pseudo ? std::vector<uint32_t>{2, 2} : std::vector<uint32_t>{2, 1, 1},
                     2u * p.bytes, yccToRgbPair(yccToRgbPairC, p, 0, pseudo), yccToRgbPair(yccToRgbPairFast, p, 0, pseudo)},
                    {"yccToRgbPair 4:2:0 " + n, pseudo ? std::vector<uint32_t>{2, 1} : std::vector<uint32_t>{2, 1, 1},
                     2u * p.bytes, yccToRgbPair(yccToRgbPairC, p, 1, pseudo), yccToRgbPair(yccToRgbPairFast, p, 1, pseudo),
                     2, 2},
                });
            }
        // Both forms take four bytes in and give four bytes out. labRow is the reference, as in
        // LabRowEveryColour.
        orvt::registerKernels({{"labRow", {4}, 4, [](const uint8_t* const* s, uint8_t* d, uint32_t w) { labRow(s[0], d, w); },
                                [](const uint8_t* const* s, uint8_t* d, uint32_t w) { labRowFast(s[0], d, w); }}});
        // Luma without chroma, which is what the odd rows of 4:2:0 need. The destination therefore
        // has one byte per pixel.
        orvt::registerKernels({{"rgbToYccRow luma only RGB888", {3}, 1,
                                rgbToYccRow(rgbToYccRowC, kRGB888, ChromaPick::None, false),
                                rgbToYccRow(rgbToYccRowFast, kRGB888, ChromaPick::None, false)}});
    }
} kRowKernels;

}  // namespace
