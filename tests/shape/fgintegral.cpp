// Foreground integral: the entry on every pool path and its C form against
// a definition written here (box sums from the planes themselves, the
// probe walk, the three scales), on frames whose current picture differs
// from the background in random blocks; the exact cases; guard bytes and
// bad arguments.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "orvik.h"
#include "orvt.h"
#include "platform_control.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// One image plane, row-major without padding: the sample at (x, y) is px[y * w + x]. Box sums are
// added up sample by sample, independent of the integral images under test.
struct Plane {
    uint32_t w, h;
    std::vector<uint8_t> px;
    // Adds the half-open box [x, x + bw) by [y, y + bh). Bounds are not checked, so callers keep
    // the box inside the plane. An empty box sums to 0, which happens for chroma when a luma box
    // is one pixel wide.
    uint32_t sum(uint32_t x, uint32_t y, uint32_t bw, uint32_t bh) const {
        uint32_t s = 0;
        for (uint32_t r = y; r < y + bh; ++r)
            for (uint32_t c = x; c < x + bw; ++c) s += px[size_t(r) * w + c];
        return s;
    }
};

// An integral image in a guarded buffer of the given stride (bytes).
GuardedImage integral(const Plane& p, uint32_t stride) {
    // Row 0 and column 0 hold zeros, hence one extra row and column; entry (x, y) is the sum of
    // the x by y samples above and to the left. Each entry is summed anew from the origin,
    // affordable only for small frames.
    GuardedImage g(4 * (p.w + 1), p.h + 1, stride);
    for (uint32_t y = 0; y <= p.h; ++y)
        for (uint32_t x = 0; x <= p.w; ++x) g.row<uint32_t>(y)[x] = y && x ? p.sum(0, 0, x, y) : 0;
    return g;
}

struct Yuv {
    Plane y, cb, cr;
};

Yuv randomFrame(Rng& rng, uint32_t w, uint32_t h) {
    Yuv f{{w, h, {}}, {w / 2, h / 2, {}}, {w / 2, h / 2, {}}};
    for (Plane* p : {&f.y, &f.cb, &f.cr}) {
        p->px.resize(size_t(p->w) * p->h);
        for (auto& v : p->px) v = uint8_t(rng.range(0, 255));
    }
    return f;
}

// The definition, from the planes' own sums.
std::vector<uint8_t> reference(const Yuv& bg, const Yuv& fg, uint32_t w, uint32_t h, uint32_t ow, uint32_t oh,
                               float threshold) {
    // Starts as all background. Cells that no whole box covers at scale 4 keep this 0, since the
    // finer scales only revisit cells marked 255. With ow = 10 and w = 40, boxes are 16 wide, two
    // fit, and columns 8 and 9 stay 0.
    std::vector<uint8_t> m(size_t(ow) * oh, 0);
    const uint32_t cw = w / ow, ch = h / oh;
    for (uint32_t s : {4u, 2u, 1u}) {
        const uint32_t bw = s * cw, bh = s * ch, nx = w / bw, ny = h / bh;
        // For 4x4 cells and threshold 1, thrY comes to 64, 32 and 16 at scales 4, 2 and 1, and
        // thrC to 16, 8 and 4. The test a > 0 keeps a negative float from being converted to
        // unsigned, which would be undefined.
        float a = float(cw * ch) * threshold;
        a = a * float(s);
        a = a * float(s);
        const uint32_t thrY = (a > 0 ? uint32_t(a) : 0) / s, thrC = thrY / 4;
        for (uint32_t cy = 0; cy < ny; ++cy)
            for (uint32_t cx = 0; cx < nx; ++cx) {
                // Leftover pixels can give more boxes than output cells: w = 7 with ow = 4 has cw
                // = 1 and seven boxes at scale 1, of which the last three are dropped.
                if (cx * s >= ow || cy * s >= oh) continue;
                // The top-left cell speaks for the whole block: the coarser pass wrote aligned
                // blocks that contain this one, so its cells share one value.
                if (s < 4 && !m[size_t(cy * s) * ow + cx * s]) continue;
                const uint32_t x0 = cx * bw, y0 = cy * bh;
                const uint32_t fy = fg.y.sum(x0, y0, bw, bh), fcb = fg.cb.sum(x0 / 2, y0 / 2, bw / 2, bh / 2),
                               fcr = fg.cr.sum(x0 / 2, y0 / 2, bw / 2, bh / 2);
                // The comparison is strict, so a threshold of 0 matches nothing, not even equal
                // sums. Widening to 64 bits keeps the difference of the unsigned sums signed.
                auto close = [](uint32_t p, uint32_t q, uint32_t t) { return std::abs(int64_t(p) - int64_t(q)) < t; };
                // At scale 1 the two outermost boxes on each side are background without a search.
                // The far limits count boxes (nx, ny), not output cells, so they can differ from
                // ow and oh when pixels are left over.
                bool bgd = s == 1 && (cx < 2 || cy < 2 || cx + 3 > nx || cy + 3 > ny);
                int64_t X = x0, Y = y0;
                // The walk zigzags through the box's own place in legs of 1 to 7 steps with
                // alternating sign, each step moving 4 * s in x and s in y. At scale 1 the first
                // probes are offsets (4, 0), (4, 1), (0, 1) and (0, 0), so an unmoved box is met
                // at the fourth.
                for (int k = 1; k <= 7 && !bgd; ++k) {
                    const int64_t sg = k % 2 ? 1 : -1;
                    for (int r = 0; r < k && !bgd; ++r) {
                        const int64_t px = X + 4 * s * sg;
                        for (int twice = 0; twice < 2 && !bgd; ++twice) {
                            // Y moves between the two probes of a step and before the bounds test,
                            // so a probe outside the frame is skipped without bending the rest of
                            // the walk.
                            if (twice) Y += s * sg;
                            if (px < 0 || Y < 0 || px > int64_t(w - bw) || Y > int64_t(h - bh)) continue;
                            const uint32_t x = uint32_t(px), y = uint32_t(Y);
                            bgd = close(fy, bg.y.sum(x, y, bw, bh), thrY) &&
                                  close(fcb, bg.cb.sum(x / 2, y / 2, bw / 2, bh / 2), thrC) &&
                                  close(fcr, bg.cr.sum(x / 2, y / 2, bw / 2, bh / 2), thrC);
                        }
                        X += 4 * s * sg;
                    }
                }
                if (bgd && s == 4) continue;
                for (uint32_t yy = cy * s; yy < std::min(cy * s + s, oh); ++yy)
                    for (uint32_t xx = cx * s; xx < std::min(cx * s + s, ow); ++xx) m[size_t(yy) * ow + xx] = bgd ? 0 : 255;
            }
    }
    return m;
}

struct Call {
    GuardedImage by, bcb, bcr, fy, fcb, fcr;
};

// Current and background tables of a plane share a stride because the entry takes only one per
// plane. The padding is in whole uint32_t entries.
Call integrals(const Yuv& bg, const Yuv& fg, Rng& rng) {
    auto st = [&](uint32_t w) { return 4 * (w + 1) + 4 * uint32_t(rng.range(0, 3)); };
    const uint32_t sy = st(bg.y.w), sc = st(bg.cb.w);
    return {integral(bg.y, sy), integral(bg.cb, sc), integral(bg.cr, sc),
            integral(fg.y, sy), integral(fg.cb, sc), integral(fg.cr, sc)};
}

void run(bool cForm, const Call& c, uint32_t w, uint32_t h, GuardedImage& mask, uint32_t ow, uint32_t oh, float t) {
    (cForm ? orvFindForegroundIntegrateImageYCbCr420u32C : orvFindForegroundIntegrateImageYCbCr420u32)(
        c.by.as<uint32_t>(), c.bcb.as<uint32_t>(), c.bcr.as<uint32_t>(), c.fy.as<uint32_t>(), c.fcb.as<uint32_t>(),
        c.fcr.as<uint32_t>(), w, h, c.by.stride(), c.bcb.stride(), c.bcr.stride(), mask.data(), ow, oh, mask.stride(),
        t);
}

class FGIntegralTest : public orvt::PlatformTest {};

TEST_F(FGIntegralTest, EveryPathEqualsTheDefinition) {
    ORVT_NOT_UNDER_TSAN("references of box sums");
    Rng rng(3861);
    const auto paths = orvt::standardPaths({orvt::k1Worker, orvt::k2Workers, orvt::k4Workers, orvt::k7Workers,
                                            orvt::k16Workers});
    for (int iter = 0; iter < 24; ++iter) {
        const uint32_t ow = uint32_t(rng.range(4, 40)), oh = uint32_t(rng.range(4, 30));
        // The remainder of at most 3 is below the smallest ow and oh of 4, so w / ow gives back
        // exactly the drawn cell size.
        const uint32_t w = ow * uint32_t(rng.range(1, 4)) + uint32_t(rng.range(0, 3));
        const uint32_t h = oh * uint32_t(rng.range(1, 4)) + uint32_t(rng.range(0, 3));
        const Yuv bg = randomFrame(rng, w, h);
        Yuv fg = bg;
        // Blocks of the current frame shifted or replaced.
        for (int k = int(rng.range(0, 6)); k > 0; --k) {
            // Only luma is altered; chroma stays equal in both frames. The 12x12 block is clipped
            // at the right and bottom edges.
            const uint32_t x0 = uint32_t(rng.range(0, w - 1)), y0 = uint32_t(rng.range(0, h - 1));
            for (uint32_t y = y0; y < std::min(h, y0 + 12); ++y)
                for (uint32_t x = x0; x < std::min(w, x0 + 12); ++x) fg.y.px[size_t(y) * w + x] = uint8_t(rng.range(0, 255));
        }
        const float t = float(rng.range(0, 40)) / 4.f;
        const Call c = integrals(bg, fg, rng);
        const auto want = reference(bg, fg, w, h, ow, oh, t);
        // The last round, p == paths.size(), applies no path and calls the C form instead.
        for (size_t p = 0; p <= paths.size(); ++p) {
            if (p < paths.size()) paths[p].apply();
            GuardedImage mask(ow, oh, ow + uint32_t(rng.range(0, 5)), uint32_t(rng.range(0, 3)));
            // 0x5A is neither 0 nor 255, so a pixel left unwritten fails the comparison.
            mask.fill(0x5A);
            run(p == paths.size(), c, w, h, mask, ow, oh, t);
            ASSERT_TRUE(mask.damage().empty()) << iter;
            for (uint32_t y = 0; y < oh; ++y)
                ASSERT_EQ(0, std::memcmp(mask.row(y), want.data() + size_t(y) * ow, ow))
                    << "iter " << iter << " path " << p << " row " << y << " " << w << "x" << h << " -> " << ow << "x" << oh;
        }
    }
}

TEST_F(FGIntegralTest, ExactCases) {
    Rng rng(3862);
    const uint32_t w = 64, h = 32, ow = 16, oh = 8;
    const Yuv bg = randomFrame(rng, w, h);
    const Call c = integrals(bg, bg, rng);
    GuardedImage mask(ow, oh, 20);
    // Identical frames, thrC >= 1 at scale 4: all background.
    run(false, c, w, h, mask, ow, oh, 1.f);
    for (uint32_t y = 0; y < oh; ++y)
        for (uint32_t x = 0; x < ow; ++x) EXPECT_EQ(mask.row(y)[x], 0);
    // threshold 0: all foreground but the border cells of the finest scale.
    run(false, c, w, h, mask, ow, oh, 0.f);
    for (uint32_t y = 0; y < oh; ++y)
        for (uint32_t x = 0; x < ow; ++x)
            EXPECT_EQ(mask.row(y)[x], (x < 2 || y < 2 || x + 3 > ow || y + 3 > oh) ? 0 : 255) << x << "," << y;
    EXPECT_TRUE(mask.damage().empty());
}

TEST_F(FGIntegralTest, BadArguments) {
    Rng rng(3863);
    const Yuv bg = randomFrame(rng, 32, 16);
    const Call c = integrals(bg, bg, rng);
    GuardedImage mask(8, 4);
    mask.fill(0x5A);
    const uint32_t* y = c.by.as<uint32_t>();
    const uint32_t sy = c.by.stride(), sc = c.bcb.stride();
    // Each row departs from a valid call, 32x16 to 8x4. The short strides lack one entry: 4 * 32
    // where Y needs 4 * 33, and 4 * 16 where chroma needs 4 * 17. The outW > w case widens the
    // mask stride to 40, so that the stride is not what gets refused.
    struct Case {
        const char* what;
        uint32_t w, h, sy, sc, ow, oh, ms;
        bool nullY, nullMask;
    } cases[] = {
        {"Y stride", 32, 16, 4 * 32, sc, 8, 4, 8, false, false}, {"height", 32, 0, sy, sc, 8, 4, 8, false, false},
        {"width", 0, 16, sy, sc, 8, 4, 8, false, false},        {"null Y", 32, 16, sy, sc, 8, 4, 8, true, false},
        {"null mask", 32, 16, sy, sc, 8, 4, 8, false, true},    {"Cb stride", 32, 16, sy, 4 * 16, 8, 4, 8, false, false},
        {"outW", 32, 16, sy, sc, 0, 4, 8, false, false},       {"outH", 32, 16, sy, sc, 8, 0, 8, false, false},
        {"mask stride", 32, 16, sy, sc, 8, 4, 7, false, false}, {"outW > w", 32, 16, sy, sc, 33, 4, 40, false, false},
        {"outH > h", 32, 16, sy, sc, 8, 17, 8, false, false},
    };
    for (const Case& k : cases) {
        orvt::LogCapture log;
        orvFindForegroundIntegrateImageYCbCr420u32(k.nullY ? nullptr : y, c.bcb.as<uint32_t>(), c.bcr.as<uint32_t>(),
                                                   y, c.fcb.as<uint32_t>(), c.fcr.as<uint32_t>(), k.w, k.h, k.sy, k.sc,
                                                   k.sc, k.nullMask ? nullptr : mask.data(), k.ow, k.oh, k.ms, 1.f);
        // Exactly one message is due, even where a row breaks two rules: width 0 is also smaller
        // than outW.
        EXPECT_EQ(log.count("Assert failure encountered"), 1u) << k.what;
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t x = 0; x < 8; ++x) ASSERT_EQ(mask.row(r)[x], 0x5A) << k.what;
    }
}

}  // namespace
