// Canny detectors: every entry on every platform path and Highway target
// against an independent definition of its edge map (and gradient planes),
// sources against inaccessible pages, guard bytes around every output; the
// strip kernels against each other and the definition's maps; values,
// logs and bad arguments.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "filter/canny/canny.h"
#include "orv_kit.h"
#include "orvik.h"
#include "orvt.h"
#include "hostile.h"
#include "path_support.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// ---- the 3x3 detector by its definition ----

struct Canny3x3Ref {
    // Holds 0 or 255. Pixel (x, y) of all three arrays is at y * width + x.
    std::vector<uint8_t> edges;   // width * height
    std::vector<int16_t> dx, dy;  // width * height
};

// thresholds: exact (a^2 M) >> 16, or the reference's single-precision
// product; walks: through local maxima at or above either threshold (the
// kernels) or t_low only (the reference).
Canny3x3Ref canny3x3ByDefinition(const GuardedImage& src, uint32_t w, uint32_t h, int32_t low, int32_t high,
                                 bool floatThresholds, bool walkEither) {
    Canny3x3Ref r;
    r.edges.assign(size_t(w) * h, 0);
    r.dx.assign(size_t(w) * h, 0);
    r.dy.assign(size_t(w) * h, 0);
    // With fewer than 5 rows or columns no pixel has a margin of two on both sides, so the map and
    // both planes stay zero.
    if (w < 5 || h < 5) return r;
    auto S = [&](int64_t x, int64_t y) { return int64_t(src.row(uint32_t(y))[x]); };
    // B is the blurred image and m the squared gradient. Both are zero where nothing is computed,
    // so the later stages can read the margin as flat.
    std::vector<int64_t> B(size_t(w) * h, 0), m(size_t(w) * h, 0);
    std::vector<int> code(size_t(w) * h, 0);
    const int64_t g[3] = {1, 2, 1};
    for (uint32_t y = 1; y + 1 < h; ++y)
        for (uint32_t x = 1; x + 1 < w; ++x) {
            int64_t s = 0;
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) s += g[j] * g[i] * S(x - 1 + i, y - 1 + j);
            // The weights add up to 16, and the shift cuts instead of rounding: a window of 100s
            // gives 1600 >> 4 = 100, a sum of 1599 gives 99.
            B[size_t(y) * w + x] = s >> 4;
        }
    // Columns and rows 2 .. size-3. The blur starts at 1 and the backward difference needs a
    // blurred pixel before it, which is why 2 is the first usable index.
    auto inRegion = [&](int64_t x, int64_t y) { return x >= 2 && y >= 2 && x + 2 < w && y + 2 < h; };
    int64_t M = 0;
    for (uint32_t y = 2; y + 2 < h; ++y)
        for (uint32_t x = 2; x + 2 < w; ++x) {
            const size_t i = size_t(y) * w + x;
            // Differences to the left and upper blurred neighbour, not centred ones. Two
            // neighbouring blurred pixels differ by at most 128, so the squared magnitude is at
            // most 2 * 128 * 128 = 32768 and fits the 16-bit maps of the strip kernels.
            const int64_t gx = B[i] - B[i - 1], gy = B[i] - B[i - w];
            r.dx[i] = int16_t(gx);
            r.dy[i] = int16_t(gy);
            m[i] = gx * gx + gy * gy;
            // The largest squared magnitude of the image. Both thresholds are fractions of it, so
            // they can be formed only after this pass has finished.
            M = std::max(M, m[i]);
            const int64_t ax = std::llabs(gx), ay = std::llabs(gy);
            // Code 0 is no gradient, 1 mostly horizontal, 2 mostly vertical, 3 and 4 the diagonals
            // with equal and opposite signs. gx = 10 with gy = 4 is code 1; with gy = 5 it is code
            // 3, as 10 > 2 * 5 fails. A zero component always ends in code 0, 1 or 2, so the sign
            // test sees two non-zero values.
            code[i] = !gx && !gy ? 0 : ax > 2 * ay ? 1 : ay > 2 * ax ? 2 : (gx > 0) == (gy > 0) ? 3 : 4;
        }
    // The argument counts in 1/256 of the largest magnitude, and squares are compared: 256 gives M
    // itself, 128 gives M / 4. For M = 1000 and a = 128 the result is 16384 * 1000 >> 16 = 250.
    // Zero and negative arguments give 0, and values above 65535 are held there.
    auto threshold = [&](int32_t a) -> int64_t {
        if (a <= 0) return 0;
        const int64_t c = std::min<int64_t>(a, 65535);
        if (!floatThresholds) return (c * c * M) >> 16;
        // The order of the operations is part of the definition. Squares and products beyond the
        // 24 bits of a float are rounded, so the floor can differ from the exact form, and a pixel
        // right at the threshold can change sides.
        return int64_t(std::floor(float(uint64_t(c * c)) / 256.f * (float(M) / 256.f)));
    };
    const int64_t tl = threshold(low), th = threshold(high);
    // Magnitudes outside the region count as 0, so a pixel on its rim can still be a local
    // maximum.
    auto mAt = [&](int64_t x, int64_t y) { return inRegion(x, y) ? m[size_t(y) * w + x] : 0; };
    // Forward neighbour offsets (column, row) by code; the backward one mirrors it.
    const int fx[5] = {0, 1, 0, 1, -1}, fy[5] = {0, 0, 1, 1, 1};
    auto localMax = [&](int64_t x, int64_t y) {
        if (!inRegion(x, y)) return false;
        const int c = code[size_t(y) * w + x];
        if (!c) return false;
        const int64_t v = m[size_t(y) * w + x];
        // At least the forward neighbour but more than the backward one, so a tie keeps one pixel:
        // of the magnitudes 0, 9, 9, 0 along the gradient the first 9 stays and the second fails
        // against it.
        return v >= mAt(x + fx[c], y + fy[c]) && v > mAt(x - fx[c], y - fy[c]);
    };
    // Walk steps along the edge (column, row) by code.
    const int sx[5] = {0, 0, 1, -1, 1}, sy[5] = {0, 1, 0, 1, 1};
    // The raster order matters. A walk stops at a pixel that is already marked, so visiting the
    // seeds in another order could end walks elsewhere and give another map.
    for (uint32_t y = 2; y + 2 < h; ++y)
        for (uint32_t x = 2; x + 2 < w; ++x) {
            const size_t i = size_t(y) * w + x;
            // On a flat image M and both thresholds are 0, but code 0 is no local maximum, so no
            // edge appears.
            if (!localMax(x, y) || m[i] < th) continue;
            r.edges[i] = 255;
            // The seed's direction holds for the whole walk in both senses; the codes of the
            // pixels passed do not turn it.
            const int c = code[i];
            for (int sign : {1, -1}) {
                int64_t px = x, py = y;
                for (;;) {
                    px += sign * sx[c];
                    py += sign * sy[c];
                    // This also bounds the walk: localMax is false outside the region, so the
                    // indexing below stays inside the arrays.
                    if (!localMax(px, py)) break;
                    const int64_t v = m[size_t(py) * w + px];
                    // The second condition matters when low exceeds high. A pixel between the two
                    // is then below tl but at or above th, and the kernels' form walks through it
                    // while the reference's form stops.
                    if (!(v >= tl || (walkEither && v >= th))) break;
                    uint8_t& e = r.edges[size_t(py) * w + px];
                    if (e == 255) break;
                    e = 255;
                }
            }
        }
    return r;
}

// Images with structure: rectangles and discs of random levels over a
// random background, with noise, plain noise, or a white quadrant on black
// (the 7x7 derivatives saturate at its corner, both to -32768).
void structuredImage(GuardedImage& img, uint32_t w, uint32_t h, Rng& rng) {
    // Kind 0 is plain noise, 4 the white quadrant, 1 and 2 shapes without noise and 3 shapes with
    // noise.
    const int kind = int(rng.range(0, 4));
    if (kind == 0) {
        img.fillRandom(rng);
        return;
    }
    if (kind == 4) {
        // The corner may fall on 0 or on the full width or height, so an all-black or all-white
        // image can occur as well.
        const uint32_t cx = uint32_t(rng.range(0, w)), cy = uint32_t(rng.range(0, h));
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) img.row(y)[x] = x < cx && y < cy ? 255 : 0;
        return;
    }
    std::vector<uint8_t> a(size_t(w) * h, uint8_t(rng.range(0, 255)));
    // Later shapes paint over earlier ones, and each is clipped to the image, so cut shapes along
    // the border are common.
    const int shapes = int(rng.range(1, 12));
    for (int s = 0; s < shapes; ++s) {
        const int64_t cx = rng.range(0, w - 1), cy = rng.range(0, h - 1), rr = rng.range(2, 40);
        const uint8_t v = uint8_t(rng.range(0, 255));
        const bool disc = rng.range(0, 1);
        for (int64_t y = std::max<int64_t>(0, cy - rr); y < std::min<int64_t>(h, cy + rr); ++y)
            for (int64_t x = std::max<int64_t>(0, cx - rr); x < std::min<int64_t>(w, cx + rr); ++x)
                if (!disc || (x - cx) * (x - cx) + (y - cy) * (y - cy) < rr * rr) a[size_t(y) * w + x] = v;
    }
    const int noise = kind == 3 ? int(rng.range(1, 20)) : 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const int v = a[size_t(y) * w + x] + (noise ? int(rng.range(-noise, noise)) : 0);
            // The noise can take a level below 0 or above 255; without the clamp the cast would
            // wrap dark to bright.
            img.row(y)[x] = uint8_t(std::clamp(v, 0, 255));
        }
}

// A structured source of w x h at the stride and offset, and a copy of it
// against an inaccessible page at the end or (one time in `startOdds`
// + 1 at the most, chosen at random) at the start; the entries read the
// fenced copy when the offset is 0.
struct CannySource {
    // Must stay declared before fenced. Members are initialised in declaration order, and the
    // initialiser of fenced fills img and then copies it.
    GuardedImage img;
    orvt::EdgePlane fenced;
    const uint8_t* data;

    CannySource(Rng& rng, uint32_t w, uint32_t h, uint32_t stride, uint32_t offset, int64_t startOdds)
        : img(w, h, stride, offset), fenced(orvt::fencedCopy(img, sideFor(rng, img, w, h, startOdds))) {
        // With an offset, img itself is read, since it is the one built at that offset. data
        // points into one of the two members, so it is valid for as long as this object lives.
        data = offset == 0 ? fenced.data() : img.data();
    }

private:
    // The image filled first (the draws in that order).
    static orvt::EdgePlane::Side sideFor(Rng& rng, GuardedImage& img, uint32_t w, uint32_t h, int64_t startOdds) {
        structuredImage(img, w, h, rng);
        return rng.range(0, startOdds) ? orvt::EdgePlane::kStartAtPage : orvt::EdgePlane::kEndAtPage;
    }
};

// ---- 3x3 entries ----

struct Canny3x3Case {
    // Strides are in bytes, and ps and po apply to both gradient planes alike.
    uint32_t w, h, ss, ds, ps;  // ps: plane stride in bytes
    uint32_t so, dso, po;       // offsets from 128-byte alignment
    bool planes;
    // In 1/256 of the image's largest gradient magnitude. low may exceed high, and both may be
    // negative or very large.
    int32_t low, high;
};

// Tells which definition applies: true selects single-precision thresholds and walks by low alone.
// Source address and both image strides must be multiples of 8, the planes' offset and stride
// multiples of 4 when planes are given. The real pointer is tested, not so, because a copy that
// ends at a page may start at an odd address even with offset 0.
bool referencePath(const Canny3x3Case& c, const uint8_t* src) {
    const bool srcOk = uintptr_t(src) % 8 == 0 && c.ss % 8 == 0 && c.ds % 8 == 0;
    const bool planesOk = !c.planes || (c.po % 4 == 0 && c.ps % 4 == 0);
    return !(srcOk && planesOk);
}

void checkCanny3x3(Rng& rng, const Canny3x3Case& c, const char* target, bool fewPaths) {
    const CannySource source(rng, c.w, c.h, c.ss, c.so, 3);
    const GuardedImage& src = source.img;
    const uint8_t* s = source.data;
    const bool ref = referencePath(c, s);
    // The two flags go together: the reference rounds thresholds in float and walks by low, the
    // kernels use exact thresholds and walk by either.
    const Canny3x3Ref want = canny3x3ByDefinition(src, c.w, c.h, c.low, c.high, ref, !ref);

    // Random bytes the outputs hold before the call. A pixel that a path forgets keeps its old
    // value and is likely to fail, and after a refused allocation the same bytes show that nothing
    // was written.
    GuardedImage prior(c.w, c.h, c.ds, c.dso), pdx(2 * c.w, c.h, c.ps, c.po), pdy(2 * c.w, c.h, c.ps, c.po);
    prior.fillRandom(rng);
    pdx.fillRandom(rng);
    pdy.fillRandom(rng);
    const orvt::PathSet few = {orvt::k4Workers, orvt::kNoUnits, orvt::kAllLocksFail, orvt::kSomeWorkersCannotLock,
                               orvt::kScratchRefused};
    for (const auto& path : orvt::pathsWithFailures(fewPaths ? few : orvt::kEveryPath)) {
        GuardedImage got(c.w, c.h, c.ds, c.dso), gx(2 * c.w, c.h, c.ps, c.po), gy(2 * c.w, c.h, c.ps, c.po);
        // Restored for each path, so one path's result cannot hide what the next leaves out.
        got.copyRowsFrom(prior);
        gx.copyRowsFrom(pdx);
        gy.copyRowsFrom(pdy);
        path.apply();
        orvFilterCanny3x3u8_v3(s, c.w, c.h, c.ss, got.data(), c.ds, c.planes ? gx.as<int16_t>() : nullptr,
                               c.planes ? gy.as<int16_t>() : nullptr, c.ps, c.low, c.high);
        // Reset before the assertions, since a failing ASSERT leaves this function at once.
        platform_reset();
        const auto ctx = ::testing::Message()
                         << target << " " << path.name << " w=" << c.w << " h=" << c.h << " ss=" << c.ss
                         << " ds=" << c.ds << " ps=" << c.ps << " off=" << c.so << "/" << c.dso << "/" << c.po
                         << " planes=" << c.planes << " low=" << c.low << " high=" << c.high;
        ASSERT_TRUE(orvt::intact(got)) << ctx;
        ASSERT_TRUE(orvt::intact(gx)) << ctx;
        ASSERT_TRUE(orvt::intact(gy)) << ctx;
        const bool small = c.w < 5 || c.h < 5;
        // Small images are left out of this branch: they must come out as zeros even when scratch
        // memory is refused, so they go on to the comparison below.
        if (path.id == orvt::kScratchRefused && !small) {
            // Every path writes nothing: the map and the planes keep their bytes.
            ASSERT_TRUE(orvt::sameRows(prior, got)) << ctx;
            ASSERT_TRUE(orvt::sameRows(pdx, gx)) << ctx;
            ASSERT_TRUE(orvt::sameRows(pdy, gy)) << ctx;
            continue;
        }
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x) {
                ASSERT_EQ(got.row(y)[x], want.edges[size_t(y) * c.w + x]) << ctx << " x=" << x << " y=" << y;
                if (c.planes) {
                    ASSERT_EQ(gx.row<int16_t>(y)[x], want.dx[size_t(y) * c.w + x]) << ctx << " dx x=" << x << " y=" << y;
                    ASSERT_EQ(gy.row<int16_t>(y)[x], want.dy[size_t(y) * c.w + x]) << ctx << " dy x=" << x << " y=" << y;
                } else {
                    // The call got null planes although ps was still passed, so this buffer must
                    // keep its earlier bytes.
                    ASSERT_EQ(gx.row<int16_t>(y)[x], pdx.row<int16_t>(y)[x]) << ctx;
                }
            }
    }
}

// Seven draws in ten are ordinary fractions from 1 to 160. The others cover zero and negative
// values, fractions from the full maximum up past the clamp at 65535, and arbitrary 32-bit
// patterns.
int32_t randomFraction(Rng& rng) {
    switch (rng.range(0, 9)) {
    case 0: return int32_t(rng.range(-300, 0));
    case 1: return int32_t(rng.range(256, 70000));
    case 2: return int32_t(rng.u32());
    default: return int32_t(rng.range(1, 160));
    }
}

Canny3x3Case randomCase(Rng& rng, uint32_t w, uint32_t h) {
    Canny3x3Case c{};
    c.w = w;
    c.h = h;
    const bool aligned = rng.range(0, 2) != 0;
    // Aligned cases round up to 128 bytes and sometimes add a spare block: w = 300 gives 384 or
    // 512. Two cases in three are aligned, so the vector path is reached whenever width and height
    // allow it as well.
    c.ss = aligned ? (w + 127) / 128 * 128 + 128 * uint32_t(rng.range(0, 1)) : orvt::randomStride(rng, w);
    c.ds = aligned ? (w + 127) / 128 * 128 : orvt::randomStride(rng, w);
    c.ps = aligned ? (2 * w + 127) / 128 * 128 : orvt::randomStride(rng, 2 * w, 2);
    c.so = aligned ? 0 : orvt::randomOffset(rng);
    c.dso = aligned ? 0 : orvt::randomOffset(rng);
    c.po = aligned ? 0 : orvt::randomOffset(rng, 2);
    c.planes = rng.range(0, 1);
    c.low = randomFraction(rng);
    c.high = rng.range(0, 3) ? int32_t(rng.range(20, 200)) : randomFraction(rng);
    // One case in four swaps the thresholds, which tends to put low above high, where the two
    // walking rules can part.
    if (!rng.range(0, 3)) std::swap(c.low, c.high);
    return c;
}

HWY_BEFORE_TEST(CannyTargets);

TEST_P(CannyTargets, Canny3x3EveryPathEqualsDefinition) {
    Rng rng(0xca3);
    const char* target = hwy::TargetName(GetParam());
    // The values 60, 61 and 62 lie around the 61 rows that the vector path needs, and 5 is the
    // smallest height with a pixel to compute.
    static const uint32_t heights[] = {5, 6, 7, 20, 60, 61, 62, 84, 85, 130, 171};
    for (int i = 0; i < 24; ++i) {
        const uint32_t w = rng.range(0, 2) ? uint32_t(rng.range(5, 300))
                                           : uint32_t(rng.range(1, 3)) * 128 + uint32_t(rng.range(-3, 3));
        const uint32_t h = heights[rng.range(0, std::size(heights) - 1)];
        checkCanny3x3(rng, randomCase(rng, w, h), target, false);
        // A fatal assertion in a helper returns from the helper alone, so the test has to ask for
        // the failure and stop by itself.
        if (HasFatalFailure()) return;
    }
    // Rows of more than 4096 elements (the seed blocks of a row in two
    // words), on the caller's thread and on the pool, the vector path at 4224.
    for (const auto& [w, h] : {std::pair{4096u + uint32_t(rng.range(1, 120)), 20u}, std::pair{4224u, 64u},
                              std::pair{4097u + uint32_t(rng.range(0, 300)), 62u}}) {
        Canny3x3Case c = randomCase(rng, w, h);
        // A width that is a multiple of 128 is forced to packed, aligned rows. 4224 = 33 * 128
        // with 64 rows then meets all conditions of the vector path, while a random case might
        // miss them by its strides or offsets.
        if (w % 128 == 0) {
            c.ss = c.ds = w;
            c.ps = 2 * w;
            c.so = c.dso = c.po = 0;
        }
        checkCanny3x3(rng, c, target, true);
        if (HasFatalFailure()) return;
    }
}

// The vector path's gates (width a multiple of 128, every row and plane at
// 128 bytes, 61 rows), small images, the reference's alignment gates.
TEST_P(CannyTargets, Canny3x3Gates) {
    Rng rng(0xca4);
    const char* target = hwy::TargetName(GetParam());
    for (uint32_t w : {1u, 4u, 5u, 8u, 9u, 127u, 128u, 200u, 256u})
        for (uint32_t h : {1u, 4u, 5u, 60u, 61u, 300u}) {
            // The tall images run for widths 200 and 256 alone, one that is not a multiple of 128
            // and one that is.
            if (h == 300 && w != 256 && w != 200) continue;
            // Variant 0 runs without planes, 1 with them, and 2 with them and a source moved by 8
            // bytes.
            for (int variant = 0; variant < 3; ++variant) {
                Canny3x3Case c = randomCase(rng, w, h);
                c.ss = c.ds = (w + 127) / 128 * 128;
                c.ps = (2 * w + 127) / 128 * 128;
                c.so = c.dso = c.po = 0;
                c.planes = variant != 0;
                if (variant == 2) c.so = 8;  // scalar-unit kernels, not the vector path
                checkCanny3x3(rng, c, target, true);
                if (HasFatalFailure()) return;
            }
        }
}

// The versions without planes, on the packed and the strided rows.
TEST_P(CannyTargets, Canny3x3Versions) {
    Rng rng(0xca5);
    for (uint32_t h : {20u, 100u}) {
        const uint32_t w = 256;
        GuardedImage src(w, h);
        structuredImage(src, w, h, rng);
        // Both calls are held to the exact thresholds, since their addresses and strides are
        // multiples of 8. The heights 20 and 100 lie on either side of the 61-row limit.
        const Canny3x3Ref want = canny3x3ByDefinition(src, w, h, 40, 120, false, true);
        // The stride 320 is a multiple of 8 but not of 128, so the second call has a strided
        // output that misses the vector path's condition.
        GuardedImage a(w, h), b(w, h, 320);
        orvFilterCanny3x3u8(src.data(), w, h, a.data(), 40, 120);
        orvFilterCanny3x3u8_v2(src.data(), w, h, 0, b.data(), 320, 40, 120);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                ASSERT_EQ(a.row(y)[x], want.edges[size_t(y) * w + x]);
                ASSERT_EQ(b.row(y)[x], want.edges[size_t(y) * w + x]);
            }
        EXPECT_TRUE(orvt::intact(a));
        EXPECT_TRUE(orvt::intact(b));
    }
}

// ---- 3x3 strip kernels ----

// The scalar-unit and the WMU kernels on one strip: the same maps, the same
// maximum, the maps of the definition (B, backward differences, codes).
TEST_P(CannyTargets, Canny3x3StripKernelsAgree) {
    Rng rng(0xca6);
    for (uint32_t w : {128u, 256u, 384u}) {
        // The pitch is 128 wider than the image, which leaves room in the maps to see writes
        // beyond the width.
        const uint32_t rows = uint32_t(rng.range(5, 40)), pitch = w + 128;
        GuardedImage src(w, rows, pitch);
        structuredImage(src, w, rows, rng);
        // The fill marks what was not written: codes go up to 4 and magnitudes to 32768, so
        // neither 0x77 nor 0x7777 in the spare columns or rows can be taken for untouched by
        // chance in a written cell with a small value.
        std::vector<uint8_t> dirA(size_t(pitch) * rows, 0x77), dirB(dirA), tmp(pitch * 2);
        std::vector<uint16_t> magA(size_t(pitch) * rows, 0x7777), magB(magA);
        std::vector<int16_t> pxA(size_t(pitch) * rows, 99), pyA(pxA), pxB(pxA), pyB(pxA);
        // The two kernels take their outputs differently. This one gets the maps one row down and
        // the planes two rows down and one column in, while the other gets the start of each
        // buffer. Comparing whole buffers also checks that these offsets lead to the same cells.
        const uint32_t mA = FilterCanny3x3u8_mag3_dxy(src.data(), w, rows, tmp.data(), dirA.data() + pitch,
                                                      magA.data() + pitch, pitch, pitch, pxA.data() + 2 * pitch + 1,
                                                      pyA.data() + 2 * pitch + 1, pitch);
        const uint32_t mB = ComputeGradientMag_wmu_v3(src.data(), w, rows, tmp.data(), dirB.data(), magB.data(),
                                                      pitch, pitch, 128, pitch, pxB.data(), pyB.data());
        ASSERT_EQ(mA, mB);
        ASSERT_EQ(dirA, dirB);
        ASSERT_EQ(magA, magB);
        ASSERT_EQ(pxA, pxB);
        ASSERT_EQ(pyA, pyB);
        // Without planes: the same maps and maximum.
        std::vector<uint8_t> dirC(size_t(pitch) * rows, 0x77), dirD(dirC);
        std::vector<uint16_t> magC(size_t(pitch) * rows, 0x7777), magD(magC);
        ASSERT_EQ(FilterCanny3x3u8_mag3(src.data(), w, rows, tmp.data(), dirC.data() + pitch, magC.data() + pitch,
                                        pitch, pitch),
                  mA);
        ASSERT_EQ(ComputeGradientMag_wmu(src.data(), w, rows, tmp.data(), dirD.data(), magD.data(), pitch, pitch, 128),
                  mA);
        ASSERT_EQ(dirC, dirA);
        ASSERT_EQ(magC, magA);
        ASSERT_EQ(dirD, dirA);
        ASSERT_EQ(magD, magA);
        // The maps by the definition, rows 2 .. rows-3; untouched elsewhere.
        const Canny3x3Ref def = canny3x3ByDefinition(src, w, rows, 0, 0, false, true);
        uint32_t M = 0;
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t j = 0; j < pitch; ++j) {
                const size_t i = size_t(r) * pitch + j;
                // The maps cover the full width in each row that is computed, including columns
                // without a gradient, which must be written as 0 and not left at the fill.
                const bool written = r >= 2 && r + 2 < rows && j < w;
                if (!written) {
                    ASSERT_EQ(dirA[i], 0x77) << r << " " << j;
                    ASSERT_EQ(magA[i], 0x7777) << r << " " << j;
                    continue;
                }
                // The maps are shifted by one column: cell j belongs to pixel j + 1. Cell 0 is
                // pixel 1, which lies outside the region and holds 0, and the first cell with a
                // gradient is 1, for pixel 2.
                const uint32_t x = j + 1;
                const bool region = x >= 2 && x + 2 < w;
                const int32_t gx = region ? def.dx[size_t(r) * w + x] : 0, gy = region ? def.dy[size_t(r) * w + x] : 0;
                ASSERT_EQ(magA[i], uint32_t(gx * gx + gy * gy)) << r << " " << j;
                M = std::max(M, uint32_t(gx * gx + gy * gy));
                const int ax = std::abs(gx), ay = std::abs(gy);
                // Testing < 0 here and > 0 in the reference gives the same code, as both
                // components are non-zero once the first three cases are ruled out.
                const int code = !gx && !gy ? 0 : ax > 2 * ay ? 1 : ay > 2 * ax ? 2 : (gx < 0) == (gy < 0) ? 3 : 4;
                ASSERT_EQ(dirA[i], code) << r << " " << j;
            }
        ASSERT_EQ(mA, M);
        // Suppression: the same flags from both kernels.
        const int32_t tl = int32_t(rng.range(0, M)), th = int32_t(rng.range(0, M));
        // Both kernels change the direction map in place, so the comparison with the definition
        // has to come before this call.
        FilterCanny3x3u8_dir3(rows, w, dirA.data() + pitch, magA.data() + pitch, tl, th, pitch);
        NonMaxSuppression_wmu(tl, th, w, rows, dirB.data(), magB.data(), pitch, 128);
        ASSERT_EQ(dirA, dirB);
    }
}

// The tracing of the scalar-unit kernel and of the vector scan, over every
// column and over the seed blocks, on maps of any values (bits above 4
// included, which the suppression never leaves): the same edges, nothing
// written outside the rows. Rows 0, 1, height-2, height-1 and the columns
// outside 2 .. W-3 hold 0 and bound every walk.
TEST_P(CannyTargets, Canny3x3TraceScalarEqualsVector) {
    Rng rng(0xca7);
    for (int i = 0; i < 60; ++i) {
        const int64_t size = rng.range(0, 7);
        // One draw in eight gives a narrow map of 5 to 24 columns, and one a width around 4096,
        // where the block bits of a row pass from one word to two.
        const uint32_t W = uint32_t(size == 0 ? rng.range(5, 24) : size == 1 ? rng.range(4090, 4300) : rng.range(5, 300));
        const uint32_t h = uint32_t(rng.range(5, 30)), stride = W + uint32_t(rng.range(0, 40));
        std::vector<uint8_t> map(size_t(stride) * h, 0);
        // Dense or sparse: seeds in most blocks, or in few.
        const int64_t top = rng.range(0, 1) ? 31 : 255, odds = rng.range(0, 1) ? 2 : 80;
        for (uint32_t y = 2; y + 2 < h; ++y)
            for (uint32_t x = 2; x + 2 < W; ++x)
                map[size_t(y) * stride + x] = uint8_t(rng.range(0, odds) ? rng.range(0, 7) : rng.range(0, top));
        // Block b of a row: columns 64b+1 .. 64b+64.
        const uint32_t words = orv::canny3x3SeedWords(W);
        std::vector<uint64_t> blocks(size_t(words) * h, 0);
        // One bit per block of 64 columns and one word per 4096, counted from column 1. A seed in
        // column 65 sets bit 1 of word 0, one in column 4097 bit 0 of word 1. A missing bit could
        // hide a seed from the scan that relies on the blocks.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 1; x < W; ++x)
                if (map[size_t(y) * stride + x] & 16)
                    blocks[size_t(y) * words + (x - 1) / 4096] |= 1ull << ((x - 1) / 64 % 64);
        GuardedImage a(W, h, stride), b(W, h, stride), c(W, h, stride);
        a.fill(0);
        b.fill(0);
        c.fill(0);
        // Three runs on the same map: the scalar kernel, the vector scan of all columns, and the
        // vector scan led by the block bits. Each has its own zeroed output, since they mark edges
        // and the comparison expects 0 elsewhere.
        HysteresisProcessing(W, h, map.data(), a.data(), stride);
        orv::canny3x3TraceVector(W, h, map.data(), stride, b.data(), stride);
        orv::canny3x3TraceVector(W, h, map.data(), stride, c.data(), stride, blocks.data(), words);
        ASSERT_TRUE(orvt::intact(a));
        ASSERT_TRUE(orvt::intact(b));
        ASSERT_TRUE(orvt::intact(c));
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                ASSERT_EQ(a.row(y)[x], b.row(y)[x]) << "W=" << W << " h=" << h << " x=" << x << " y=" << y;
                ASSERT_EQ(a.row(y)[x], c.row(y)[x]) << "blocks W=" << W << " h=" << h << " x=" << x << " y=" << y;
            }
    }
}

// Seeds are the elements with bit 4 set: 33 (bits 5 and 0) beside a seed in
// one 8-byte group, and in the last columns, starts no walk; 48 does.
TEST(CannyKernels, HysteresisSeedsAreBit4) {
    // Three groups of 8 columns. Column 3 shares the first group with the seed in column 5, and W
    // - 4 = 20 lies in the last group, so a test made for a whole group at once would show up as a
    // wrong seed.
    const uint32_t W = 24, h = 7;
    std::vector<uint8_t> map(size_t(W) * h, 0);
    uint8_t* r3 = map.data() + 3 * W;
    r3[3] = 33;  // code 1: a walk would go up and down
    // 17 is 16 + 1, a seed with code 1. The cells above and below it are 0, so its walk marks
    // column 5 alone.
    r3[5] = 17;
    // 48 is 32 + 16: bit 4 is set, and bit 5 beside it must not matter.
    r3[9] = 48;
    r3[W - 4] = 33;
    map[2 * W + 3] = map[4 * W + 3] = 9;  // what a walk from column 3 would mark
    GuardedImage dst(W, h);
    dst.fill(0);
    HysteresisProcessing(W, h, map.data(), dst.data(), W);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < W; ++x)
            EXPECT_EQ(dst.row(y)[x], y == 3 && (x == 5 || x == 9) ? 255 : 0) << x << " " << y;
}

TEST(CannyKernels, Blur3x3Gaussian2IsTheBinomialBlur) {
    Rng rng(7);
    // The stride leaves 8 columns after the 16 computed ones, which hold the marker 0xEE and also
    // give the window its two extra source columns.
    const uint32_t w = 16, stride = 24;
    std::vector<uint8_t> src(stride * 3), dst(stride * 3, 0xEE);
    rng.fill(src.data(), src.size());
    blur_3x3Gaussian2(src.data(), w, 3, dst.data(), stride);
    for (uint32_t j = 0; j < stride; ++j) {
        if (j >= w) {
            EXPECT_EQ(dst[stride + j], 0xEE);
            continue;
        }
        // The output is shifted like the maps: element j blurs source columns j .. j+2 and so
        // belongs to pixel j + 1. With three source rows just the middle one is produced.
        uint32_t s = 0;
        for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t i = 0; i < 3; ++i) s += (r == 1 ? 2 : 1) * (i == 1 ? 2 : 1) * src[r * stride + j + i];
        EXPECT_EQ(dst[stride + j], s >> 4) << j;
    }
    for (uint32_t j = 0; j < stride; ++j) EXPECT_EQ(dst[j], 0xEE);
}


// ---- the general detector by its definition ----

struct CannyRef {
    // Signed derivatives after saturation to 16 bits, stored row by row without padding.
    std::vector<int16_t> gx, gy;
    std::vector<uint8_t> edges;
};

// Builds a row of Pascal's triangle by adding each row to itself shifted by one: 1, then 1 1, then
// 1 2 1. n = 5 gives 1 4 6 4 1. n must be at least 1, as the row starts with one element.
std::vector<int64_t> binomialTaps(uint32_t n) {
    std::vector<int64_t> t(1, 1);
    while (t.size() < n) {
        std::vector<int64_t> u(t.size() + 1, 0);
        for (size_t i = 0; i < t.size(); ++i) u[i] += t[i], u[i + 1] += t[i];
        t = u;
    }
    return t;
}

CannyRef cannyByDefinition(const GuardedImage& src, uint32_t w, uint32_t h, uint32_t k, int32_t lo, int32_t hi,
                           bool l2) {
    CannyRef r;
    const size_t n = size_t(w) * h;
    r.gx.assign(n, 0);
    r.gy.assign(n, 0);
    r.edges.assign(n, 0);
    const std::vector<int64_t> s = binomialTaps(k), sm = binomialTaps(k - 2);
    std::vector<int64_t> d(k, 0);
    // The derivative taps are the smaller binomial row subtracted at its place and added two
    // places on. k = 3 gives -1 0 1, and k = 5 gives -1 -2 0 2 1.
    for (size_t i = 0; i < sm.size(); ++i) d[i] -= sm[i], d[i + 2] += sm[i];
    const int64_t rad = k / 2;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            int64_t sx = 0, sy = 0;
            for (int64_t j = 0; j < k; ++j)
                for (int64_t i = 0; i < k; ++i) {
                    // Coordinates are clamped to the image, so border pixels repeat outwards and a
                    // 1 x 1 image works with all three kernel sizes.
                    const int64_t v = src.row(uint32_t(std::clamp<int64_t>(y - rad + j, 0, h - 1)))
                                          [std::clamp<int64_t>(x - rad + i, 0, w - 1)];
                    sx += s[j] * d[i] * v;
                    sy += d[j] * s[i] * v;
                }
            // Saturation matters for 7x7 alone. Its largest sum is 64 * 10 * 255 = 163200, while
            // 5x5 reaches 16 * 3 * 255 = 12240 and 3x3 reaches 1020.
            r.gx[size_t(y) * w + x] = int16_t(std::clamp<int64_t>(sx, -32768, 32767));
            r.gy[size_t(y) * w + x] = int16_t(std::clamp<int64_t>(sy, -32768, 32767));
        }
    auto G = [&](const std::vector<int16_t>& g, int64_t x, int64_t y) { return int64_t(g[size_t(y) * w + x]); };
    auto M = [&](int64_t x, int64_t y) -> int64_t {
        // Neighbours outside the image count as 0 and never suppress a pixel on the border.
        if (x < 0 || y < 0 || x >= w || y >= h) return 0;
        const int64_t a = G(r.gx, x, y), b = G(r.gy, x, y);
        // The squared form keeps 32 bits. With both derivatives at -32768 the sum is 2^31, which
        // reads as -2^31 when signed, so such a pixel fails the low threshold and is no candidate.
        return int64_t(int32_t(uint32_t(l2 ? a * a + b * b : std::llabs(a) + std::llabs(b))));
    };
    // The sign of a threshold is dropped, so -5 acts as 5. For L2 it is squared to match the
    // squared magnitude, and it is capped at 32767 first, which keeps the square within 32 bits;
    // L1 uses the same cap unsquared.
    auto T = [&](int32_t t) -> int64_t {
        const int64_t a = std::llabs(int64_t(t));
        return l2 ? (a <= 32766 ? a * a : 32767ll * 32767) : std::min<int64_t>(a, 32767);
    };
    const int64_t tl = T(lo), th = T(hi);
    std::vector<uint8_t> map(n, 0);
    std::vector<size_t> strong;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const int64_t m = M(x, y), a = G(r.gx, x, y), b = G(r.gy, x, y);
            // The low threshold is exclusive: a magnitude equal to it is dropped. The test for
            // strong pixels against th below is strict as well.
            if (m <= tl) continue;
            const int64_t ax = std::llabs(a), ay = std::llabs(b);
            bool isMax;
            // The factors are tan 22.5 and tan 67.5 degrees times 32768, so the angle is sorted
            // without a division. Along rows and columns a tie keeps the left or upper pixel,
            // because one side uses > and the other >=. On the diagonals both sides use >, so a
            // tie drops both pixels.
            if (13573 * ax > 32768 * ay) isMax = m > M(x - 1, y) && m >= M(x + 1, y);
            else if (32768 * ay > 79109 * ax) isMax = m > M(x, y - 1) && m >= M(x, y + 1);
            else if (a * b >= 0) isMax = m > M(x - 1, y - 1) && m > M(x + 1, y + 1);
            else isMax = m > M(x + 1, y - 1) && m > M(x - 1, y + 1);
            if (!isMax) continue;
            // 1 is a candidate that needs a strong neighbour, 2 a pixel that is already on the
            // stack. 0 stays for everything else.
            map[size_t(y) * w + x] = m > th ? 2 : 1;
            if (m > th) strong.push_back(size_t(y) * w + x);
        }
    // Every candidate 8-connected through candidates to a strong pixel.
    while (!strong.empty()) {
        const size_t p = strong.back();
        strong.pop_back();
        r.edges[p] = 255;
        const int64_t px = int64_t(p % w), py = int64_t(p / w);
        for (int64_t dy = -1; dy <= 1; ++dy)
            for (int64_t dx = -1; dx <= 1; ++dx) {
                const int64_t qx = px + dx, qy = py + dy;
                if (qx < 0 || qy < 0 || qx >= w || qy >= h) continue;
                uint8_t& q = map[size_t(qy) * w + qx];
                if (q == 1) {
                    // Raised to 2 before it is pushed, so a pixel enters the stack once at most
                    // and the loop ends after at most w * h rounds.
                    q = 2;
                    strong.push_back(size_t(qy) * w + qx);
                }
            }
    }
    return r;
}

struct CannyCase {
    // Strides and offsets are in bytes; gs and go hold for both gradient planes, and k is the
    // Sobel size.
    uint32_t w, h, ss, ds, gs, so, dso, go, k;
    // norm 1 selects squared L2 magnitudes, other values the L1 sum.
    int32_t lo, hi, norm;
};

void checkCanny(Rng& rng, const CannyCase& c, const char* target, bool fewPaths) {
    const CannySource source(rng, c.w, c.h, c.ss, c.so, 1);
    const GuardedImage& src = source.img;
    const uint8_t* s = source.data;
    const CannyRef want = cannyByDefinition(src, c.w, c.h, c.k, c.lo, c.hi, c.norm == 1);
    GuardedImage prior(c.w, c.h, c.ds, c.dso);
    // The destination starts from these bytes on each path, which shows pixels left out and lets
    // the refused case prove that the map was not touched.
    prior.fillRandom(rng);
    // The shorter list still holds both failure cases: scratch memory refused, and a second
    // submission refused, after which the full result is expected all the same.
    const orvt::PathSet few = {orvt::k4Workers, orvt::k1Worker, orvt::k7Workers, orvt::kScratchRefused,
                               orvt::kSecondSubmissionRefused};
    for (const auto& path : orvt::pathsWithFailures(fewPaths ? few : orvt::kEveryPath)) {
        GuardedImage got(c.w, c.h, c.ds, c.dso), gx(2 * c.w, c.h, c.gs, c.go), gy(2 * c.w, c.h, c.gs, c.go);
        got.copyRowsFrom(prior);
        path.apply();
        const int rc = orvFilterCannyu8(s, c.w, c.h, c.ss, c.k, c.lo, c.hi, c.norm, got.data(), c.ds,
                                        gx.as<int16_t>(), gy.as<int16_t>(), c.gs);
        platform_reset();
        const auto ctx = ::testing::Message()
                         << target << " " << path.name << " w=" << c.w << " h=" << c.h << " k=" << c.k
                         << " ss=" << c.ss << " ds=" << c.ds << " gs=" << c.gs << " off=" << c.so << "/" << c.dso
                         << "/" << c.go << " lo=" << c.lo << " hi=" << c.hi << " norm=" << c.norm;
        ASSERT_TRUE(orvt::intact(got)) << ctx;
        ASSERT_TRUE(orvt::intact(gx)) << ctx;
        ASSERT_TRUE(orvt::intact(gy)) << ctx;
        // On a refused allocation the status is 5 and the map keeps its bytes. The planes are
        // checked for their guard bytes alone, since the derivatives may already have been written
        // there.
        if (path.id == orvt::kScratchRefused) {
            ASSERT_EQ(rc, 5) << ctx;
            ASSERT_TRUE(orvt::sameRows(prior, got)) << ctx;
            continue;
        }
        ASSERT_EQ(rc, 0) << ctx;
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x) {
                const size_t i = size_t(y) * c.w + x;
                ASSERT_EQ(gx.row<int16_t>(y)[x], want.gx[i]) << ctx << " gx x=" << x << " y=" << y;
                ASSERT_EQ(gy.row<int16_t>(y)[x], want.gy[i]) << ctx << " gy x=" << x << " y=" << y;
                ASSERT_EQ(got.row(y)[x], want.edges[i]) << ctx << " x=" << x << " y=" << y;
            }
    }
}

CannyCase randomCannyCase(Rng& rng, uint32_t w, uint32_t h) {
    CannyCase c{};
    c.w = w;
    c.h = h;
    const bool aligned = rng.range(0, 2) != 0;
    c.ss = orvt::randomStride(rng, w);
    // Aligned cases round the strides up to 8 and drop the offsets: w = 13 gives a map stride of
    // 16 and a plane stride of 32.
    c.ds = aligned ? (w + 7) / 8 * 8 : orvt::randomStride(rng, w);
    c.gs = aligned ? (2 * w + 7) / 8 * 8 : orvt::randomStride(rng, 2 * w, 2);
    c.so = rng.range(0, 1) ? 0 : orvt::randomOffset(rng);
    c.dso = aligned ? 0 : orvt::randomOffset(rng);
    c.go = aligned ? 0 : orvt::randomOffset(rng, 2);
    static const uint32_t ks[] = {3, 5, 7};
    c.k = ks[rng.range(0, 2)];
    c.norm = int32_t(rng.range(0, 2));  // 1 is L2, the others L1
    // Larger kernels give larger derivatives, so the thresholds are scaled with them. Without this
    // nearly all pixels of a 5x5 or 7x7 case would pass both thresholds and the growth of weak
    // edges would hardly be tested.
    const int64_t scale = c.k == 3 ? 1 : c.k == 5 ? 8 : 100;
    c.lo = int32_t(rng.range(0, 300) * scale);
    c.hi = int32_t(rng.range(0, 600) * scale);
    // Negative low thresholds must act by their absolute value, and the arbitrary 32-bit high ones
    // below mostly fall on the cap.
    if (!rng.range(0, 5)) c.lo = -c.lo;
    if (!rng.range(0, 7)) c.hi = int32_t(rng.u32());
    return c;
}

TEST_P(CannyTargets, GeneralEveryPathEqualsDefinition) {
    Rng rng(0xc9e);
    const char* target = hwy::TargetName(GetParam());
    static const uint32_t heights[] = {1, 2, 3, 8, 20, 59, 60, 61, 97};
    for (int i = 0; i < 20; ++i) {
        const uint32_t w = uint32_t(rng.range(1, 200));
        const uint32_t h = heights[rng.range(0, std::size(heights) - 1)];
        // Even cases run the whole list of paths and odd ones the short list.
        checkCanny(rng, randomCannyCase(rng, w, h), target, i % 2 == 1);
        if (HasFatalFailure()) return;
    }
    // Tall images: several ranges per worker, edges crossing between them.
    for (uint32_t h : {128u, 257u, 400u}) {
        // The tallest image alone gets the whole list of paths.
        checkCanny(rng, randomCannyCase(rng, uint32_t(rng.range(8, 120)), h), target, h != 400);
        if (HasFatalFailure()) return;
    }
}

// The general detector's exported row kernels by name, run as the
// single-range driver runs them (the magnitudes of row 0, the suppression of
// rows 0 .. h-2 adding each next row's magnitudes to the ring, the last row
// with a zero row below, the growth, the map at 129) over the C form's own
// gradient planes: the C form's edge map. The magnitude rows of a whole plane
// against the C form's row function, with guard bytes after each row.
TEST_P(CannyTargets, GeneralRowKernelsByName) {
    Rng rng(0xc9f);
    const char* target = hwy::TargetName(GetParam());
    for (int i = 0; i < 24; ++i) {
        // Widths are even throughout, and the first four cases take the narrow ones 2, 4, 6 and 8.
        const uint32_t w = 2 * uint32_t(i < 4 ? i + 1 : rng.range(1, 150));
        // Each fourth case has a single row, where the suppression of rows 0 .. h-2 has nothing to
        // do and the last-row kernel does the whole work.
        const uint32_t h = uint32_t(i % 4 == 0 ? 1 : rng.range(2, 50));
        const bool l2 = i % 2;
        const int32_t lo = int32_t(rng.range(0, 300)), hi = int32_t(rng.range(0, 600));
        const uint32_t gs = (2 * w + 7) / 8 * 8 + 8 * uint32_t(rng.range(0, 2));
        GuardedImage src(w, h), want(w, h), gx(2 * w, h, gs), gy(2 * w, h, gs);
        structuredImage(src, w, h, rng);
        // One call gives both the expected map and the planes that the row kernels read below, so
        // a difference can come only from the stages after the gradients.
        ASSERT_EQ(orvFilterCannyu8C(src.data(), w, h, w, 3, lo, hi, l2 ? 1 : 0, want.data(), w, gx.as<int16_t>(),
                                    gy.as<int16_t>(), gs),
                  0);
        const auto ctx = ::testing::Message() << target << " w=" << w << " h=" << h << " l2=" << l2 << " lo=" << lo
                                              << " hi=" << hi;
        const int16_t* gxr = gx.as<int16_t>();
        const int16_t* gyr = gy.as<int16_t>();
        auto gradRow = [&](const int16_t* p, uint32_t y) { return orv::rowAt(p, y, gs); };
        const auto mag = l2 ? cannyu8_mag_L2 : cannyu8_mag_L1;
        const auto nonmax = l2 ? cannyu8_nonmax_surpression_L2 : cannyu8_nonmax_surpression_L1;

        // Magnitude rows: two zeros, the magnitudes, a zero.
        const uint32_t magRowBytes = (4 * (w + 3) + 7) / 8 * 8;
        // The 8 bytes added to the stride lie between the rows and serve as their guard.
        GuardedImage mags(4 * (w + 3), h, magRowBytes + 8);
        mag(w, h, gxr, gyr, gs, mags.stride(), mags.as<uint32_t>());
        ASSERT_TRUE(orvt::intact(mags)) << ctx;
        for (uint32_t y = 0; y < h; ++y) {
            // Starts as zeros and gets the magnitudes from element 2 on, so the comparison also
            // covers the two zeros before and the one after.
            std::vector<uint32_t> row(w + 3, 0);
            (l2 ? iorvCannyMagnitudeL2RowC : iorvCannyMagnitudeL1RowC)(gradRow(gxr, y), gradRow(gyr, y), row.data() + 2,
                                                                       0, w);
            ASSERT_EQ(0, std::memcmp(row.data(), mags.row(y), 4 * (size_t(w) + 3))) << ctx << " y=" << y;
        }

        // The detector from the row kernels, on a map and a ring of any
        // values.
        const int32_t tl = orv::cannyThreshold(lo, l2), th = orv::cannyThreshold(hi, l2);
        // Pixel x of image row y lies at mapRow(y + 1)[8 + x]. The pitch leaves at least nine
        // bytes beside the w pixels, and one map row above and one below the image form the border
        // that stops the growth.
        const uint32_t mapPitch = (w + 9 + 7) / 8 * 8;
        GuardedImage mapImg(8 + mapPitch * (h + 2), 1), ringImg(3 * magRowBytes, 1);
        // Map and ring start with random bytes, so a kernel that relies on memory it did not set
        // itself shows up. What the caller has to clear is cleared by hand below.
        mapImg.fillRandom(rng);
        ringImg.fillRandom(rng);
        uint8_t* map = mapImg.data();
        uint32_t* ring = ringImg.as<uint32_t>();
        auto mapRow = [&](uint32_t r) { return map + size_t(r) * mapPitch; };
        // One entry per pixel is enough as long as no pixel is pushed twice by the suppression;
        // the assertion after the last row checks this bound.
        std::vector<uint32_t> stack(size_t(w) * h);
        std::memset(mapRow(0), 0, mapPitch);
        std::memset(mapRow(h + 1), 0, mapPitch + 8);
        // The first ring row stands for the magnitudes above the image, which are all zero.
        std::memset(ring, 0, magRowBytes);
        mag(w, 1, gxr, gyr, gs, magRowBytes, orv::rowAt(ring, 1, magRowBytes));
        // The row above, the current row and the next one. The array itself is handed to the
        // suppression and then to the last-row kernel, so both work from the same three pointers.
        uint32_t* rows[3] = {ring, orv::rowAt(ring, 1, magRowBytes), orv::rowAt(ring, 2, magRowBytes)};
        uint32_t* top = stack.data();
        // The gradient pointers start at row 1 and not 0: each step computes the magnitudes of the
        // row after the one it suppresses. Row 0 was computed above, and with h = 1 there is no
        // next row.
        if (h > 1)
            top = nonmax(w, h - 1, gradRow(gxr, 1), gradRow(gyr, 1), gs, magRowBytes, top, mapRow(1), tl, th, ring,
                         mapPitch, rows, map);
        // The last image row has none below it, so the third ring row is cleared, all w + 3
        // elements, before that row is suppressed.
        std::memset(rows[2], 0, 4 * (size_t(w) + 3));
        top = cannyu8_stack(gradRow(gxr, h - 1), gradRow(gyr, h - 1), w, rows, tl, th, top, mapRow(h), map);
        ASSERT_LE(size_t(top - stack.data()), stack.size()) << ctx;
        // Runs after the last row has been pushed, because growth may move up as well as down and
        // needs the whole map.
        cannyu8_hysteris_process(stack.data(), top, mapPitch, map);
        ASSERT_TRUE(orvt::intact(mapImg) && orvt::intact(ringImg)) << ctx;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                ASSERT_EQ(mapRow(y + 1)[8 + x] >= 129 ? 255 : 0, want.row(y)[x]) << ctx << " x=" << x << " y=" << y;
    }
}

// ---- values, logs, statuses ----

class CannyValues : public orvt::PlatformTest {};

// A step edge strong only in its first rows and a candidate below: the
// growth carries it down the whole image, across every range of rows the
// workers take.
TEST_F(CannyValues, GeneralEdgeGrowsAcrossRanges) {
    for (uint32_t h : {200u, 600u}) {
        const uint32_t w = 64;
        GuardedImage src(w, h);
        // The boundary moves right by one column each 50 rows. With the 3x3 kernel a straight
        // stretch gives 4 * 200 = 800 in the first rows, above 500, and 4 * 100 = 400 further
        // down, between 100 and 500.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) src.row(y)[x] = x < 20 + y / 50 ? 0 : y < 5 ? 200 : 100;
        const CannyRef want = cannyByDefinition(src, w, h, 3, 100, 500, false);
        // Checks the expected map itself: without an edge in the last row the comparison would
        // prove nothing about growth. The column is the left one of the two tied ones, for h = 200
        // it is 20 + 3 - 1 = 22.
        ASSERT_EQ(want.edges[size_t(h - 1) * w + 20 + (h - 1) / 50 - 1], 255);
        for (const auto& path : orvt::standardPaths()) {
            GuardedImage dst(w, h), gx(2 * w, h), gy(2 * w, h);
            path.apply();
            ASSERT_EQ(orvFilterCannyu8(src.data(), w, h, 0, 3, 100, 500, 0, dst.data(), 0, gx.as<int16_t>(),
                                       gy.as<int16_t>(), 0),
                      0);
            platform_reset();
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    ASSERT_EQ(dst.row(y)[x], want.edges[size_t(y) * w + x]) << path.name << " h=" << h << " x=" << x
                                                                             << " y=" << y;
        }
    }
}

// A vertical step edge: only column k is a local maximum; with low 1 and
// high 256 the whole line from row 2 to height-3 is an edge, on every path.
TEST_F(CannyValues, Canny3x3StepEdge) {
    // Across the step the blur gives 0, 63, 191, 255, so the differences are 63, 128 and 64 and
    // the largest square is 128 * 128 = 16384, at column k. high = 256 makes the threshold equal
    // to that maximum, and the test is inclusive, so exactly this column passes.
    for (uint32_t h : {10u, 70u})
        for (uint32_t k : {5u, 100u}) {
            const uint32_t w = 128;
            GuardedImage src(w, h, 128), dst(w, h, 128);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) src.row(y)[x] = x < k ? 0 : 255;
            // Taking one column off makes the width 127, which is no multiple of 128 and so rules
            // out the vector path for the same picture.
            for (uint32_t misaligned : {0u, 1u}) {
                dst.fill(7);
                orvFilterCanny3x3u8_v3(src.data(), w - misaligned, h, 128, dst.data(), 128, nullptr, nullptr, 0, 1,
                                       256);
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w - misaligned; ++x)
                        ASSERT_EQ(dst.row(y)[x], x == k && y >= 2 && y + 2 < h ? 255 : 0) << x << " " << y;
            }
        }
}

// Images below 5 rows or columns: an all-zero map and all-zero planes, the
// bytes beyond each row's width untouched.
TEST_F(CannyValues, Canny3x3SmallImagesClearRowByRow) {
    for (auto [w, h] : {std::pair{4u, 100u}, std::pair{100u, 4u}, std::pair{1u, 1u}}) {
        // Each output row has spare bytes, 9 after the map and 6 after a plane, so clearing a
        // whole block at once instead of row by row would damage the guards.
        GuardedImage src(w, h), dst(w, h, w + 9), px(2 * w, h, 2 * w + 6), py(2 * w, h, 2 * w + 6);
        dst.fill(9);
        px.fill(9);
        py.fill(9);
        orvFilterCanny3x3u8_v3(src.data(), w, h, 0, dst.data(), w + 9, px.as<int16_t>(), py.as<int16_t>(), 2 * w + 6,
                               10, 20);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                ASSERT_EQ(dst.row(y)[x], 0);
                ASSERT_EQ(px.row<int16_t>(y)[x], 0);
                ASSERT_EQ(py.row<int16_t>(y)[x], 0);
            }
        EXPECT_TRUE(orvt::intact(dst));
        EXPECT_TRUE(orvt::intact(px));
        EXPECT_TRUE(orvt::intact(py));
    }
}

// One plane alone: neither is written, the edge map is the same.
TEST_F(CannyValues, Canny3x3OnePlaneWritesNone) {
    Rng rng(3);
    const uint32_t w = 256, h = 80;
    GuardedImage src(w, h), dst(w, h), px(2 * w, h);
    structuredImage(src, w, h, rng);
    px.fill(0x33);
    const Canny3x3Ref want = canny3x3ByDefinition(src, w, h, 30, 90, false, true);
    for (int which = 0; which < 2; ++which) {
        // A plane stride of 0 goes with the one plane that is given; which picks whether it is
        // passed as dx or as dy.
        orvFilterCanny3x3u8_v3(src.data(), w, h, w, dst.data(), w, which ? px.as<int16_t>() : nullptr,
                               which ? nullptr : px.as<int16_t>(), 0, 30, 90);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                ASSERT_EQ(dst.row(y)[x], want.edges[size_t(y) * w + x]);
                // Looks at the first byte of each 16-bit element, which must still hold the fill.
                ASSERT_EQ(px.row(y)[2 * x], 0x33);
            }
    }
}

TEST_F(CannyValues, Canny3x3TracesAndPaths) {
    Rng rng(4);
    const uint32_t w = 256, h = 300;
    GuardedImage src(w, h), dst(w, h);
    structuredImage(src, w, h, rng);
    {
        orvt::LogCapture log;
        orvFilterCanny3x3u8_v3(src.data(), w, h, w, dst.data(), w, nullptr, nullptr, 0, 10, 20);
        EXPECT_TRUE(log.has("orvFilterCanny3x3u8_v3:srcImgConst=", 1)) << log.dump();
        EXPECT_TRUE(log.has("orvFilterCanny3x3u8_v3:dxyStride=0, low=10, high=20", 1)) << log.dump();
        // 256 columns, packed, and 300 rows meet the conditions of the vector path, which
        // announces itself in the log.
        EXPECT_TRUE(log.has("orvFilterCanny3x3u8 using WMU implementation: width = 256", 2)) << log.dump();
    }
    {
        // A new capture per block, so the messages looked for come from the calls in that block.
        orvt::LogCapture log;
        platform_fail_lock_modes(6);
        orvFilterCanny3x3u8_v3(src.data(), w, h, w, dst.data(), w, nullptr, nullptr, 0, 10, 20);
        EXPECT_TRUE(log.has("Warning - WMU could not be locked. Worker bailing!", 3)) << log.dump();
        // Ends the failing locks before the next block, whose calls should run undisturbed.
        platform_reset();
    }
    {
        orvt::LogCapture log;
        orvFilterCanny3x3u8(src.data(), w, h, dst.data(), 1, 2);
        EXPECT_TRUE(log.has("orvFilterCanny3x3u8:srcImgConst=", 1)) << log.dump();
        orvFilterCanny3x3u8_v2(src.data(), w, h, w, dst.data(), w, 1, 2);
        EXPECT_TRUE(log.has("orvFilterCanny3x3u8_v2:srcImgConst=", 1)) << log.dump();
    }
}

// Bad arguments: the assertion report and nothing written.
TEST_F(CannyValues, Canny3x3BadArguments) {
    GuardedImage src(64, 64), dst(64, 64);
    dst.fill(0x42);
    struct Bad {
        bool nullSrc, nullDst;
        uint32_t w, h, ss, ds, ps;
    };
    // Each case breaks one rule: a null pointer, a zero size or a stride one byte short. The plane
    // stride 127 is refused although no planes are passed. In the last case the width is 2^31, so
    // twice the width, the length of a plane row in bytes, no longer fits 32 bits.
    const Bad bad[] = {
        {true, false, 64, 64, 64, 64, 128},   {false, true, 64, 64, 64, 64, 128},
        {false, false, 0, 64, 64, 64, 128},   {false, false, 64, 0, 64, 64, 128},
        {false, false, 64, 64, 63, 64, 128},  {false, false, 64, 64, 64, 63, 128},
        {false, false, 64, 64, 64, 64, 127},  {false, false, 0x80000000u, 2, 0, 0, 0},
    };
    for (const Bad& b : bad) {
        orvt::LogCapture log;
        orvFilterCanny3x3u8_v3(b.nullSrc ? nullptr : src.data(), b.w, b.h, b.ss, b.nullDst ? nullptr : dst.data(),
                               b.ds, nullptr, nullptr, b.ps, 1, 2);
        // Exactly one report per call, so a bad argument must not be reported again further in.
        EXPECT_EQ(log.count("in: orvFilterCanny3x3u8_v3", 2), 1u) << b.w << " " << log.dump();
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(dst.row(y)[x], 0x42);
    }
}

// A working set that cannot be had: the assertion report and nothing
// written.
TEST_F(CannyValues, Canny3x3HugeWorkingSetRefused) {
    const uint32_t w = 64, h = 70;
    GuardedImage src(w, h), dst(w, h);
    dst.fill(1);
    orvt::LogCapture log;
    // Refuses the first heap request, so a small image can stand in for one too large to serve.
    platform_heap_refuse_nth(1);
    orvFilterCanny3x3u8_v3(src.data(), w, h, w, dst.data(), w, nullptr, nullptr, 0, 1, 2);
    EXPECT_EQ(log.count("in: orvFilterCanny3x3u8_v3", 2), 1u) << log.dump();
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) ASSERT_EQ(dst.row(y)[x], 1);
    EXPECT_TRUE(orvt::intact(dst));
}

// The general detector's values: a vertical step edge, the kernel size and
// bad arguments.
TEST_F(CannyValues, GeneralStepEdgeAndStatuses) {
    const uint32_t w = 32, h = 16;
    GuardedImage src(w, h), dst(w, h), gx(2 * w, h), gy(2 * w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) src.row(y)[x] = x < 10 ? 0 : 255;
    ASSERT_EQ(orvFilterCannyu8(src.data(), w, h, 0, 3, 0, 100, 0, dst.data(), 0, gx.as<int16_t>(), gy.as<int16_t>(), 0),
              0);
    // Across the step the smoothing weights 1 2 1 give 4 * 255 = 1020, at column 9 and at column
    // 10. The tie keeps the left one, which is why the map below expects column 9 alone.
    EXPECT_EQ(gx.row<int16_t>(5)[9], 1020);
    EXPECT_EQ(gx.row<int16_t>(5)[10], 1020);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) ASSERT_EQ(dst.row(y)[x], x == 9 ? 255 : 0) << x << " " << y;
    dst.fill(3);
    // An even Sobel size gives status 3. The map was filled with 3 just before, and the loop at
    // the end checks it after this call and the three that follow.
    EXPECT_EQ(orvFilterCannyu8(src.data(), w, h, 0, 4, 0, 100, 0, dst.data(), 0, gx.as<int16_t>(), gy.as<int16_t>(), 0),
              3);
    for (int16_t* nullPlane : {static_cast<int16_t*>(nullptr)}) {
        orvt::LogCapture log;
        EXPECT_EQ(orvFilterCannyu8(src.data(), w, h, 0, 3, 0, 100, 0, dst.data(), 0, nullPlane, gy.as<int16_t>(), 0),
                  3);
        // The plane stride is one 16-bit element short of a row.
        EXPECT_EQ(orvFilterCannyu8(src.data(), w, h, 0, 3, 0, 100, 0, dst.data(), 0, gx.as<int16_t>(), gy.as<int16_t>(),
                                   2 * w - 2),
                  3);
        EXPECT_EQ(orvFilterCannyu8(nullptr, w, h, 0, 3, 0, 100, 0, dst.data(), 0, gx.as<int16_t>(), gy.as<int16_t>(), 0),
                  3);
        EXPECT_EQ(log.count("in: orvFilterCannyu8", 2), 3u) << log.dump();
    }
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) ASSERT_EQ(dst.row(y)[x], 3);
}

#if ORVIK_HAVE_OPENCV
// OpenCV's Canny with the same aperture and norm: the agreement rate over
// structured images (exact expected for apertures 3 and 5 with
// 0 <= low <= high; OpenCV scales the 7x7 derivative, so 7 is not compared).
TEST(CannyOpenCV, GeneralAgreesWithCvCanny) {
    Rng rng(0xc9f);
    // The oracle on the calling thread (its thread pool is not ours to
    // check under ThreadSanitizer).
    const int cvThreads = cv::getNumThreads();
    // 0 makes OpenCV run on the calling thread. The setting is global, so the earlier count is put
    // back at the end.
    cv::setNumThreads(0);
    for (uint32_t k : {3u, 5u})
        for (int norm : {0, 1}) {
            uint64_t same = 0, total = 0;
            for (int i = 0; i < 6; ++i) {
                const uint32_t w = 2 * uint32_t(rng.range(16, 160)), h = uint32_t(rng.range(16, 160));
                GuardedImage src(w, h), dst(w, h), gx(2 * w, h), gy(2 * w, h);
                structuredImage(src, w, h, rng);
                const int32_t scale = k == 3 ? 1 : 8;
                // high is built on top of low, so low <= high holds, and both are scaled by 8 for
                // the 5x5 kernel with its larger derivatives.
                const int32_t lo = int32_t(rng.range(10, 100)) * scale, hi = lo + int32_t(rng.range(0, 200)) * scale;
                ASSERT_EQ(orvFilterCannyu8(src.data(), w, h, 0, k, lo, hi, norm, dst.data(), 0, gx.as<int16_t>(),
                                           gy.as<int16_t>(), 0),
                          0);
                cv::Mat s(int(h), int(w), CV_8U, src.data(), src.stride()), e;
                cv::Canny(s, e, lo, hi, int(k), norm == 1);
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x) same += dst.row(y)[x] == e.at<uint8_t>(int(y), int(x));
                // Agreement is summed over the six images and judged once per aperture and norm,
                // so a small image does not weigh as much as a large one.
                total += uint64_t(w) * h;
            }
            const double rate = double(same) / double(total);
            std::printf("cv::Canny aperture %u %s: %.5f of %llu pixels agree\n", k, norm == 1 ? "L2" : "L1", rate,
                        (unsigned long long)total);
            // At most one pixel in a thousand may differ.
            EXPECT_GE(rate, 0.999) << k << " " << norm;
        }
    cv::setNumThreads(cvThreads);
}
#endif

}  // namespace


// ---- hostile calls ----

std::vector<orvt::hostile::Entry> cannyEntries(uint32_t w, uint32_t h) {
    using orvt::hostile::Entry;
    // Plane rows are counted in bytes, two for each 16-bit value.
    const uint32_t pw = 2 * w;
    auto i16 = [](uint8_t* p) { return reinterpret_cast<int16_t*>(p); };
    return {
        Entry{"orvFilterCanny3x3u8", {{w, h, 0, false}, {w, h, 0, true}},
              [=](uint8_t* const* p, const uint32_t*) {
                  // This entry has no stride arguments, so its strides are ignored and both images
                  // are packed.
                  orvFilterCanny3x3u8(p[0], w, h, p[1], 30, 90);
                  return -1;
              }},
        Entry{"orvFilterCanny3x3u8_v2", {{w, h, 0, false}, {w, h, 1, true}},
              [=](uint8_t* const* p, const uint32_t* s) {
                  orvFilterCanny3x3u8_v2(p[0], w, h, s[0], p[1], s[1], 30, 90);
                  return -1;
              }},
        Entry{"orvFilterCanny3x3u8_v3",
              {{w, h, 0, false}, {w, h, 1, true}, {pw, h, 2, true}, {pw, h, 2, true}},
              [=](uint8_t* const* p, const uint32_t* s) {
                  // Both planes take their stride from s[2], which is why their two descriptions
                  // carry the same index.
                  orvFilterCanny3x3u8_v3(p[0], w, h, s[0], p[1], s[1], i16(p[2]), i16(p[3]), s[2], 30, 90);
                  return -1;
              }},
        Entry{"orvFilterCannyu8",
              {{w, h, 0, false}, {w, h, 1, true}, {pw, h, 2, true}, {pw, h, 2, true}},
              [=](uint8_t* const* p, const uint32_t* s) {
                  // Returns a real status, where the three entries before give -1 for having none.
                  return int(orvFilterCannyu8(p[0], w, h, s[0], 3, 40, 120, 1, p[1], s[1], i16(p[2]), i16(p[3]),
                                              s[2]));
              }},
    };
}

// Every stride one below its row: refused, nothing written.
TEST_F(CannyValues, StrideBelowRowRefused) {
    std::vector<orvt::hostile::Entry> e = cannyEntries(64, 24);
    e.erase(e.begin());  // packed rows only
    orvt::hostile::expectStrideBelowRowRefused(e);
}

// The heap refused at each request in turn, on the caller's thread, the
// pool and the vector path: the whole map or nothing written (the general
// detector: its derivatives in the planes and status 5 with dst untouched).
TEST_F(CannyValues, EachAllocationRefusedWholeOrUntouched) {
    // The first size stays below 61 rows, the second has enough rows but only 64 columns, and the
    // third with 128 columns and 70 rows can take the vector path.
    for (auto [w, h] : {std::pair{64u, 24u}, {64u, 70u}, {128u, 70u}}) {
        std::vector<orvt::hostile::Entry> e = cannyEntries(w, h);
        // Just the three 3x3 entries are passed. The general detector may leave derivatives in its
        // planes when it is refused, so it cannot meet the rule that nothing is written.
        orvt::hostile::expectEachAllocationRefusedWholeOrUntouched({e.begin(), e.begin() + 3});
    }
}

// The Sobel size of the general detector: 3, 5 or 7, any other refused with
// nothing written.
TEST_F(CannyValues, GeneralKernelSizeHeldOrRefused) {
    constexpr uint32_t w = 40, h = 24;
    auto i16 = [](uint8_t* p) { return reinterpret_cast<int16_t*>(p); };
    orvt::hostile::expectSizeArgument(
        "orvFilterCannyu8", {{w, h, 0, false}, {w, h, 1, true}, {2 * w, h, 2, true}, {2 * w, h, 2, true}},
        [=](uint8_t* const* p, const uint32_t* s, uint32_t k) {
            // The other arguments are valid, so the Sobel size alone decides between a result and
            // a refusal.
            return int(orvFilterCannyu8(p[0], w, h, s[0], k, 40, 120, 1, p[1], s[1], i16(p[2]), i16(p[3]), s[2]));
        },
        [](uint32_t k) { return k == 3 || k == 5 || k == 7 ? k : 0u; }, orvt::hostile::sizeValues(9));
}
