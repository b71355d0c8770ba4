// Bilateral filters: the disc and its tables, the divisions of the interior
// kernels, the exact border formula, the recursive filter's reference and
// row kernels.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "filter/bilateral/bilateral.h"
#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"

// Builds the discs and weight tables of the windowed filters, gives the scalar arithmetic that the
// vector kernels reproduce, and runs one complete recursive filter in plain C. For a windowed
// filter bilateralTables comes first, interiorTaps turns its tables into byte offsets with
// combined lookup tables, and symTaps derives the half-disc form from those taps.
// bilateralExactPixel works straight from the tables and checks bounds, while
// bilateralInteriorPixel trusts its taps to stay inside the image. The recursive filter takes its
// feedback from differences of source pixels, along rows and then along columns, and averages the
// two directions of each.
ORV_LOG_FILE("orvikSmoothZ");

namespace orv {

// Scanning top to bottom and left to right makes positions k and count - 1 - k mirrors about the
// centre, which symTaps relies on. For r = 2 the rows hold 1, 3, 5, 3 and 1 positions, so the
// centre is index 6 of 13. r must not exceed 4, whose 49 positions fill the arrays.
Disc makeDisc(uint32_t r) {
    Disc d;
    d.r = r;
    const int ir = int(r);
    for (int dy = -ir; dy <= ir; ++dy)
        for (int dx = -ir; dx <= ir; ++dx)
            if (dx * dx + dy * dy <= ir * ir) {
                if (!dx && !dy) d.centre = d.count;
                d.dy[d.count] = int8_t(dy);
                d.dx[d.count] = int8_t(dx);
                d.d2[d.count] = uint8_t(dx * dx + dy * dy);
                ++d.count;
            }
    return d;
}

// Taps of equal spatial weight share a table, so the default 5x5 filter needs four tables for 13
// taps. Weights up to 65535 keep the product within 32 bits: 65535 * 65535 >> 16 is 65534.
void addTap(DiscTaps& t, ptrdiff_t offset, uint32_t spatial, const uint16_t* range) {
    uint32_t c = 0;
    while (c < t.classes && t.spatialOf[c] != spatial) ++c;
    if (c == t.classes) {
        for (uint32_t d = 0; d < 256; ++d) t.table[c][d] = (uint32_t(range[d]) * spatial) >> 16;
        t.spatialOf[c] = spatial;
        ++t.classes;
    }
    t.offset[t.count] = offset;
    t.cls[t.count] = uint8_t(c);
    ++t.count;
}

// The reciprocal is approximate, so a true division would change some outputs. For num 10 and den
// 4, s is 28 and x ends at 32767, giving 12 * 32767 >> 17 = 2 where 12 / 4 is 3. den must stay
// below 2^31 for the shift to be valid.
uint8_t bilateralFixedDivide(uint32_t num, uint32_t den) {
    if (!den) return 0;
    num += den >> 1;
    const int s = std::countl_zero(den) - 1;  // the highest set bit to bit 30
    const int32_t h = int32_t((den << s) >> 16);
    int32_t x = 0x5555;
    for (int i = 0; i < 5; ++i) {
        // A Newton step x = x * (2 - x * h / 2^29), which settles near 2^29 / h. The 2^15 here and
        // the + 1 below round the two shifts.
        const int32_t t = (int32_t(1) << 30) + (int32_t(1) << 15) - x * h;
        const int32_t u = x * (t >> 16);
        x = ((u >> 12) + 1) >> 1;
    }
    const int64_t q = (int64_t(x) * int64_t(num)) >> (45 - s);
    return uint8_t(std::clamp<int64_t>(q, 0, 255));
}

uint8_t bilateralFloatDivide(uint32_t num, uint32_t den) {
    if (!den) return 0;
    // The reciprocal and the product round separately. Dividing num by den directly could give
    // another byte than the vector form.
    const float q = float(num) * (1.0f / float(den));
    return uint8_t(uint32_t(std::nearbyint(q)));
}

// Every tap offset must land on readable memory, as no bounds are checked. The sums stay within 32
// bits: 49 weights of at most 65534 times 255 is below 2^30.
uint8_t bilateralInteriorPixel(const DiscTaps& t, const uint8_t* centre) {
    const uint32_t c = *centre;
    uint32_t num = 0, den = 0;
    if (t.centreFixed) {
        num = 65534u * c;
        den = 65534u;
    }
    for (uint32_t k = 0; k < t.count; ++k) {
        const uint32_t p = centre[t.offset[k]];
        const uint32_t w = t.table[t.cls[k]][p > c ? p - c : c - p];
        num += w * p;
        den += w;
    }
    return t.floatDivide ? bilateralFloatDivide(num, den) : bilateralFixedDivide(num, den);
}

// ---- windowed: tables and the exact formula ----

namespace {

// The default range weights (sigmaColor 50): 65536 e^(-i^2 / 5000) rounded,
// as the constant tables hold them.
constexpr uint16_t kDefaultRange[256] = {
    65535, 65523, 65484, 65418, 65327, 65209, 65066, 64897, 64703, 64483, 64238, 63969,
    63675, 63358, 63017, 62652, 62265, 61855, 61424, 60971, 60497, 60003, 59490, 58957,
    58405, 57835, 57248, 56645, 56025, 55390, 54740, 54077, 53399, 52710, 52008, 51295,
    50572, 49839, 49097, 48347, 47589, 46824, 46053, 45277, 44496, 43711, 42923, 42132,
    41339, 40545, 39750, 38955, 38160, 37367, 36576, 35788, 35002, 34220, 33442, 32668,
    31900, 31137, 30380, 29630, 28887, 28151, 27423, 26704, 25992, 25290, 24596, 23912,
    23238, 22574, 21920, 21276, 20644, 20021, 19410, 18810, 18221, 17644, 17078, 16524,
    15981, 15450, 14930, 14423, 13927, 13442, 12970, 12508, 12059, 11621, 11194, 10779,
    10375, 9982, 9600, 9229, 8869, 8520, 8181, 7852, 7534, 7225, 6927, 6638,
    6359, 6088, 5828, 5576, 5332, 5098, 4871, 4653, 4443, 4241, 4046, 3859,
    3679, 3506, 3339, 3180, 3026, 2879, 2738, 2603, 2474, 2350, 2231, 2118,
    2009, 1906, 1806, 1712, 1622, 1535, 1453, 1375, 1300, 1229, 1162, 1097,
    1036, 978, 923, 870, 820, 773, 728, 686, 645, 607, 571, 537,
    504, 474, 445, 417, 392, 367, 344, 323, 302, 283, 265, 248,
    232, 217, 202, 189, 177, 165, 154, 143, 134, 125, 116, 108,
    101, 94, 87, 81, 75, 70, 65, 60, 56, 52, 48, 44,
    41, 38, 35, 33, 30, 28, 26, 24, 22, 20, 19, 17,
    16, 15, 14, 12, 11, 11, 10, 9, 8, 8, 7, 6,
    6, 5, 5, 4, 4, 4, 3, 3, 3, 3, 2, 2,
    2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0,
};

// The default spatial weights by squared distance of each size.
struct SpatialDefault {
    uint8_t d2;
    uint16_t w5, w7, w9;
};
// Zeros mark distances outside the disc of that size. An entry is 65536 e^(-d2 / (2 sigma^2))
// rounded: for w7, sigma 1.5 and d2 4 give 26943.
constexpr SpatialDefault kDefaultSpatial[] = {
    {0, 65535, 65535, 65535}, {1, 39750, 52477, 57835}, {2, 24109, 42020, 51040}, {4, 8869, 26943, 39750},
    {5, 0, 21574, 35079},     {8, 0, 11076, 24109},     {9, 0, 8869, 21276},      {10, 0, 0, 18776},
    {13, 0, 0, 12905},        {16, 0, 0, 8869},
};

// The weight of exponent t (t <= 0): 65536 * 2^(t log2 e) through the float
// exponent trick, rounded and capped at 65535.
uint16_t fastWeight(float t) {
    float x = t * 1.44269502f;
    // The negated comparison sends NaN to -126 too, where the result is so small that the weight
    // becomes 0.
    if (!(x >= -126.0f)) x = -126.0f;
    // The integer part lands in the exponent field and the fraction in the mantissa. For t = 0
    // this gives about 0.9713, a weight near 63658 and not 65535.
    const float f = std::bit_cast<float>(uint32_t((x + 126.942696f) * 8388608.0f));
    float v = std::fma(f, 65536.0f, 0.5f);
    v = v < 65535.0f ? v : 65535.0f;
    return uint16_t(v);
}

}  // namespace

bool bilateralTables(uint32_t r, float sigmaColor, float sigmaSpace, BilateralTables& t) {
    t.disc = makeDisc(r);
    const float defaultSpace = r == 2 ? 1.0f : r == 3 ? 1.5f : 2.0f;
    // More than a shortcut: the computed path would give different weights for the same sigmas,
    // since fastWeight is approximate.
    if (sigmaColor == 50.0f && sigmaSpace == defaultSpace) {
        std::memcpy(t.range, kDefaultRange, sizeof t.range);
        for (uint32_t k = 0; k < t.disc.count; ++k)
            for (const SpatialDefault& e : kDefaultSpatial)
                if (e.d2 == t.disc.d2[k]) t.spatial[k] = r == 2 ? e.w5 : r == 3 ? e.w7 : e.w9;
        return true;
    }
    // Sigmas must be positive and finite. A sigma so small that its square
    // underflows gives an infinite factor: the centre (distance 0) keeps the
    // weight of a zero exponent and every other distance weighs nothing.
    if (!(sigmaColor > 0.0f) || !(sigmaSpace > 0.0f) || !std::isfinite(sigmaColor) || !std::isfinite(sigmaSpace))
        return false;
    const float kRange = -0.5f / (sigmaColor * sigmaColor), kSpace = -0.5f / (sigmaSpace * sigmaSpace);
    // Without the test on d2 an infinite factor times 0 would be NaN, which fastWeight turns into
    // weight 0, and the centre would vanish.
    auto exponent = [](float k, uint32_t d2) { return d2 ? k * float(d2) : 0.0f; };
    for (uint32_t k = 0; k < t.disc.count; ++k) t.spatial[k] = fastWeight(exponent(kSpace, t.disc.d2[k]));
    for (uint32_t i = 0; i < 256; ++i) t.range[i] = fastWeight(exponent(kRange, i * i));
    return true;
}

// The combined weight is formed per position from this pixel's own spatial entry, with no shared
// tables, so it serves pixels whose disc crosses the image edge.
uint8_t bilateralExactPixel(const BilateralTables& t, const uint8_t* src, uint32_t width, uint32_t height,
                            uint32_t srcStride, uint32_t x, uint32_t y) {
    const uint32_t c = src[size_t(y) * srcStride + x];
    uint32_t num = 0, den = 0;
    for (uint32_t k = 0; k < t.disc.count; ++k) {
        const int64_t yy = int64_t(y) + t.disc.dy[k], xx = int64_t(x) + t.disc.dx[k];
        if (yy >= 0 && xx >= 0 && yy < int64_t(height) && xx < int64_t(width)) {
            const uint32_t p = src[size_t(yy) * srcStride + size_t(xx)];
            const uint32_t w = (uint32_t(t.range[p > c ? p - c : c - p]) * t.spatial[k]) >> 16;
            num += w * p;
            den += w;
        } else {
            // Its difference from the centre is c itself. With default 5x5 tables and c = 100, a
            // missing neighbour at distance 1 adds 8869 * 39750 >> 16 = 5379 to den and nothing to
            // num, which darkens the edge.
            den += (uint32_t(t.range[c]) * t.spatial[k]) >> 16;  // a pixel of 0 outside
        }
    }
    const int32_t q = den ? (int32_t(num) + int32_t(den / 2)) / int32_t(den) : 0;
    return uint8_t(q > 255 ? 255 : q);
}

void interiorTaps(const BilateralTables& t, ptrdiff_t srcStride, DiscTaps& taps) {
    taps = DiscTaps();
    const Disc& d = t.disc;
    // Radius 4 alone fixes the centre weight and divides in float; its other taps keep their own
    // spatial entries.
    taps.centreFixed = taps.floatDivide = d.r == 4;
    for (uint32_t k = 0; k < d.count; ++k) {
        if (taps.centreFixed && k == d.centre) continue;
        // The 5x5 and 7x7 kernels read one spatial entry per distance: the
        // first of the disc at that distance.
        uint32_t e = k;
        if (!taps.centreFixed)
            for (uint32_t j = 0; j < k; ++j)
                if (d.d2[j] == d.d2[k]) {
                    e = j;
                    break;
                }
        // Offsets are bound to srcStride, so the taps must be rebuilt for an image with another
        // stride.
        addTap(taps, ptrdiff_t(d.dy[k]) * srcStride + d.dx[k], t.spatial[e], t.range);
    }
}

// d must be the disc the taps were built from, in the same order. On false, s is left partly
// filled and must not be used.
bool symTaps(const Disc& d, const DiscTaps& t, SymTaps& s) {
    s = SymTaps();
    s.r = d.r;
    // DiscTaps holds the disc's positions in order, the centre among them
    // unless its weight is fixed.
    auto tapOf = [&](uint32_t k) { return t.centreFixed && k > d.centre ? k - 1 : k; };
    for (uint32_t c = 0; c < t.classes; ++c)
        for (uint32_t i = 0; i < 256; ++i) {
            // The ring of SymRow stores weights as uint16_t, so a larger one would be cut.
            if (t.table[c][i] > 0xFFFF) return false;
            s.table16[c][i] = uint16_t(t.table[c][i]);
        }
    s.classes = t.classes;
    s.centreWeight = t.centreFixed ? 65534u : t.table[t.cls[tapOf(d.centre)]][0];
    for (uint32_t k = d.centre + 1; k < d.count; ++k) {
        // With 13 positions and the centre at 6, k = 7 pairs with 5. Both must weigh alike for a
        // stored weight to serve either end.
        const uint32_t mirror = d.count - 1 - k;  // the disc is symmetric about its centre
        const uint32_t a = t.cls[tapOf(k)], b = t.cls[tapOf(mirror)];
        for (uint32_t i = 0; i < 256 && a != b; ++i)
            if (t.table[a][i] != t.table[b][i]) return false;
        s.fy[s.forward] = d.dy[k];
        s.fx[s.forward] = d.dx[k];
        s.cls[s.forward] = t.cls[tapOf(k)];
        ++s.forward;
    }
    return true;
}

// ---- recursive ----

float bilateralFastExp(float x) {
    float t = x * 1.44269502f;
    if (!(t >= -126.0f)) t = -126.0f;  // NaN counts as the smallest
    // At 128 the exponent field is 254, the largest of a finite float; larger values would give
    // infinity, NaN or an undefined conversion.
    if (t > 128.0f) t = 128.0f;        // (exponents of refused sigmas)
    return std::bit_cast<float>(uint32_t((t + 126.942696f) * 8388608.0f));
}

namespace {

inline float rangeOf(const float* range, uint32_t a, uint32_t b) { return range[a > b ? a - b : b - a]; }

// Rounded to nearest, ties to even; the values stay within 0 .. 255.
inline uint8_t nearestByte(float v) { return v == v ? uint8_t(std::clamp(std::nearbyint(v), 0.0f, 255.0f)) : 0; }

}  // namespace

// v is the downward pass: vPrev is the finished row above, and similar source pixels pull v
// towards it. The top row has none and starts as a copy of h.
void recursiveVertTop(const uint8_t* srcPrev, const uint8_t* src, const float* h, const float* vPrev, float* v,
                      const float* range, float alpha, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) {
        const float a = alpha * rangeOf(range, src[x], srcPrev[x]);
        v[x] = std::fma(a, vPrev[x] - h[x], h[x]);
    }
}

// Runs upwards, with uPrev the u of the row below, and needs v of this row from the downward pass.
// dst is the average of the two directions.
void recursiveVertBottom(const uint8_t* srcNext, const uint8_t* src, const float* h, const float* uPrev, float* u,
                         const float* range, const float* v, uint8_t* dst, float alpha, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) {
        const float b = alpha * rangeOf(range, srcNext[x], src[x]);
        u[x] = std::fma(b, uPrev[x] - h[x], h[x]);
        dst[x] = nearestByte(0.5f * (v[x] + u[x]));
    }
}

// The upward pass starts at the bottom row with u equal to h, so no feedback is needed here.
void recursiveLastRow(const float* v, const float* h, uint8_t* dst, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) dst[x] = nearestByte(0.5f * (v[x] + h[x]));
}

}  // namespace orv

using namespace orv;

extern "C" {

// The feedback factors depend on the image size: sigmaSpace is scaled by the width for rows and by
// the height for columns, and sigmaColor by 255.
ORVIK_API orvStatus orvBilateralFilterRecursiveu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                   uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                                   float sigmaColor, float sigmaSpace) {
    if (!src || !dst || !srcWidth || !srcHeight || srcStride < srcWidth || dstStride < srcWidth)
        return ORV_BAD_ARGUMENT;
    const uint32_t w = srcWidth, h = srcHeight;
    const float alphaH = bilateralFastExp(-1.4142f / (float(w) * sigmaSpace));
    const float inv = 1.0f / (sigmaColor * 255.0f);
    float table[256];
    // A sigmaColor of 0 makes inv infinite and entry 0 NaN, which bilateralFastExp maps to its
    // smallest value. The feedback then vanishes and the source comes through.
    for (int k = 0; k < 256; ++k) table[k] = bilateralFastExp(inv * float(-k));
    // Sizes are formed in 64 bits and refused above 32, because the blocks are requested with
    // 32-bit sizes.
    const uint64_t plane = uint64_t(w) * h * sizeof(float), rows = uint64_t(w) * 2 * sizeof(float);
    if (plane > UINT32_MAX || rows > UINT32_MAX) return ORV_OUT_OF_MEMORY;
    ScopedBlock hb(uint32_t(plane), 16);
    if (!hb) return ORV_OUT_OF_MEMORY;
    ScopedBlock vb(uint32_t(plane), 16);
    if (!vb) return ORV_OUT_OF_MEMORY;
    ScopedBlock rb(uint32_t(rows), 16);
    if (!rb) return ORV_OUT_OF_MEMORY;
    float* H = reinterpret_cast<float*>(hb.get());
    float* V = reinterpret_cast<float*>(vb.get());
    float* z = reinterpret_cast<float*>(rb.get());
    float* z2 = z + w;
    auto at = [&](float* p, uint32_t y) { return p + size_t(y) * w; };
    auto px = [&](uint32_t y, uint32_t x) { return src[size_t(y) * srcStride + x]; };
    for (uint32_t y = 0; y < h; ++y) {
        float* row = at(H, y);
        row[0] = px(y, 0);
        for (uint32_t x = 1; x < w; ++x) {
            const float a = rangeOf(table, px(y, x), px(y, x - 1)) * alphaH;
            // A weighted sum of the previous output and the pixel. The row kernels write the same
            // recursion as p + a * (y - p), which may round differently.
            row[x] = std::fma(row[x - 1], a, (1.0f - a) * float(px(y, x)));
        }
        // q carries the leftward pass on its own, so averaging into row does not feed back into
        // the recursion.
        float q = px(y, w - 1);
        row[w - 1] = (row[w - 1] + q) * 0.5f;
        for (uint32_t x = w - 1; x-- > 0;) {
            const float a = rangeOf(table, px(y, x), px(y, x + 1)) * alphaH;
            q = std::fma(q, a, (1.0f - a) * float(px(y, x)));
            row[x] = (row[x] + q) * 0.5f;
        }
    }
    const float alphaV = bilateralFastExp(-1.4142f / (float(h) * sigmaSpace));
    std::memcpy(V, H, size_t(w) * sizeof(float));
    // The differences come from the source rows, while the values being smoothed are the
    // row-filtered ones in H.
    for (uint32_t y = 1; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float a = rangeOf(table, px(y, x), px(y - 1, x)) * alphaV;
            at(V, y)[x] = std::fma(at(H, y)[x], 1.0f - a, a * at(V, y - 1)[x]);
        }
    std::memcpy(z, at(H, h - 1), size_t(w) * sizeof(float));
    for (uint32_t x = 0; x < w; ++x) at(V, h - 1)[x] = (at(V, h - 1)[x] + z[x]) * 0.5f;
    // z holds the upward pass of row y + 1 and z2 receives that of row y; the swap hands it on. V
    // can be overwritten since the downward pass is complete.
    for (uint32_t y = h - 1; y-- > 0;) {
        for (uint32_t x = 0; x < w; ++x) {
            const float a = rangeOf(table, px(y, x), px(y + 1, x)) * alphaV;
            z2[x] = std::fma(at(H, y)[x], 1.0f - a, a * z[x]);
            at(V, y)[x] = (at(V, y)[x] + z2[x]) * 0.5f;
        }
        std::swap(z, z2);
    }
    // Halves round up here, whereas nearestByte rounds them to even: 2.5 gives 3 here and 2 there.
    // NaN becomes 0.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            dst[size_t(y) * dstStride + x] = at(V, y)[x] == at(V, y)[x] ? uint8_t(std::clamp(at(V, y)[x] + 0.5f, 0.0f, 255.0f)) : 0;
    return ORV_SUCCESS;
}

}  // extern "C"
