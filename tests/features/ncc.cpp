// NCC patch search on circle and square: every entry and both searches
// against a brute-force model written here (sums per window, no integrals),
// the kernels against plain loops, the refusals and borders, and the scores
// and best offsets beside OpenCV's normalised correlation.
#include <cmath>
#include <cstring>
#include <vector>

#include "orvik/features/ncc.h"
#include "orvt.h"
#include "platform_control.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::Rng;

// Defaulted equality compares the float offsets exactly, so the model has to repeat the float
// operations in the same order as the search it mirrors; a tolerance would have to be added here
// by hand.
struct Out {
    int32_t st = 0;
    uint16_t x = 0, y = 0;
    int32_t ncc = 0;
    float sx = 0, sy = 0;
    bool operator==(const Out&) const = default;
};

// Lets a failed EXPECT_EQ print both results field by field.
std::ostream& operator<<(std::ostream& o, const Out& r) {
    return o << "{st " << r.st << " at " << r.x << "," << r.y << " ncc " << r.ncc << " sub " << r.sx << ","
             << r.sy << "}";
}

// Raw sums for one 8 x 8 window: pixels, squared pixels, and products with the patch. They are
// kept uncentred; crossOf and varOf remove the means afterwards.
struct Win {
    int64_t S, SS, D;
};

// Model of the search. exact: the packed search (exact ratios, its score
// and return rules); else the scalar search.
Out model(const uint8_t* p, const std::vector<uint8_t>& img, uint32_t W, uint32_t H, uint32_t cx, uint32_t cy,
          int r, bool circle, bool exact, uint32_t filter, bool sub) {
    Out o;
    // The window reaches 4 pixels left of its centre and the search moves it by up to r, so m = r
    // + 4. The far side uses the same margin: for W = 40 and r = 3 the accepted cx run from 7 to
    // 32, because 33 + 7 is no longer below 40.
    const int m = r + 4;
    if (!(m <= int64_t(cx) && cx + m < W && m <= int64_t(cy) && cy + m < H)) return {2, 0, 0, 0, 0, 0};
    int64_t S = 0, SS = 0;
    for (int i = 0; i < 64; ++i) S += p[i], SS += p[i] * p[i];
    // This is 64 times the patch variance, with S * S / 64 truncated to an integer. A flat patch
    // of 90s has S = 5760 and SS = 518400, giving exactly 0.
    const int64_t pv = SS - S * S / 64;
    // The scalar search rejects a low-variance patch before looking at any window, so it reports
    // position 0,0. The packed rules make the same test after the search, further down, and report
    // the best position with it.
    if (!exact && filter && filter > pv) return {4, 0, 0, -127, 0, 0};
    const auto win = [&](int dx, int dy) {
        Win w{0, 0, 0};
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) {
                // Adding a negative dy or dx to the unsigned centre wraps and then wraps back. The
                // border test above guarantees a non-negative final index: with cy = 7, dy = -3
                // and i = 0 the row is 0.
                const int64_t q = img[size_t(cy + dy - 4 + i) * W + (cx + dx - 4 + j)];
                w.S += q, w.SS += q * q, w.D += p[8 * i + j] * q;
            }
        return w;
    };
    // A circle keeps offsets up to and including distance r. With r = 2, offset (1, 1) is inside
    // because 2 <= 4, while (2, 1) is outside because 5 > 4.
    const auto inShape = [&](int dx, int dy) { return !circle || dx * dx + dy * dy <= r * r; };
    // The centred cross term, scaled by 64 like the variances so the factors cancel in the score.
    // The division truncates, and that integer result is part of what is being compared; computing
    // it in floating point could move a value across the zero test.
    const auto crossOf = [&](const Win& w) { return w.D - S * w.S / 64; };
    const auto varOf = [&](const Win& w) { return w.SS - w.S * w.S / 64; };
    bool found = false;
    // Starting from 0/1 means the first window with a positive cross term beats the initial best,
    // and bc stays 0 when no window qualifies.
    int64_t bc = 0, bv = 1;
    float fc2 = 0, fv = 1;
    int bx = 0, by = 0;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            if (!inShape(dx, dy)) continue;
            const Win w = win(dx, dy);
            const int64_t c = crossOf(w), v = varOf(w);
            // The comparison below squares c and would lose its sign, so without this skip a
            // strongly inverted window could win the search.
            if (c <= 0) continue;
            bool better;
            if (exact) {
                // Compares c*c/v with bc*bc/bv by cross-multiplying, which avoids division and
                // rounding. For c = 10, v = 4 against bc = 9, bv = 3 it tests 300 > 324 and keeps
                // the old best. The strict sign also leaves ties with the earlier offset.
                better = (__int128)c * c * bv > (__int128)bc * bc * v;
            } else {
                // A float holds 24 significant bits, so squares of c above 4096 may round. Two
                // close ratios can therefore be ordered differently here than in the exact branch,
                // and that is why the scalar search needs its own rule.
                const float fcc = float(c) * float(c);
                better = !found || fcc * fv > fc2 * float(v);
                if (better) fc2 = fcc, fv = float(v);
            }
            if (better) found = true, bc = c, bv = v, bx = dx, by = dy;
        }
    // Both branches scale a perfect match to 128 and round half away from zero, but they order the
    // float operations differently. The exact branch multiplies by a reciprocal root and rounds in
    // double; the scalar one divides and rounds in float. Merging them could change the last bit
    // and so a rounded score.
    const auto score = [&](int64_t c, int64_t v) -> int32_t {
        if (exact) {
            const float s = (1.f / std::sqrt(float(pv) * float(v))) * float(c) * 128.f;
            return int32_t(s > 0 ? double(s) + 0.5 : double(s) - 0.5);
        }
        float s = float(c * 128) / std::sqrt(float(pv) * float(v));
        s += s > 0 ? 0.5f : -0.5f;
        const int32_t t = int32_t(s);
        // Only the scalar rules replace a score outside -128..128 with -1.
        return t < -128 || t > 128 ? -1 : t;
    };
    if (exact) {
        // The position is set before the status checks, so the packed results 3 and 4 carry one.
        // With no candidate, bx and by are still 0 and the position is the centre itself.
        o.x = uint16_t(cx + bx), o.y = uint16_t(cy + by);
        // True for a best cross term of 0 or 1. This comes before the variance test, so a flat
        // patch with a filter set yields 3 here, not 4.
        if (bc * bc < 2) return {3, o.x, o.y, 0, 0, 0};
        if (filter && filter > pv) return {4, o.x, o.y, -127, 0, 0};
    } else {
        // The scalar search also treats a cross term of 1 as no match, but reports position 0,0.
        if (!found || bc == 1) return {3, 0, 0, 0, 0, 0};
        o.x = uint16_t(cx + bx), o.y = uint16_t(cy + by);
    }
    // The window test is inclusive while the patch test is strict: with filter 50, a patch value
    // of 50 passes and a best-window value of 50 gives status 5. The position is still reported,
    // next to the score -127.
    if (filter && bv <= filter) return {5, o.x, o.y, -127, 0, 0};
    o.ncc = score(bc, bv);
    if (sub) {
        // Fits a parabola through the scores on either side of the best and returns its vertex.
        // The best must lie strictly inside the range and both neighbours inside the shape, so r =
        // 0 never refines. Scores 100, 120, 110 give den = 480 - 420 = 60 and an offset of 10 /
        // 60, about 0.17 towards the higher neighbour.
        const auto axis = [&](int d, int lx, int ly, int rx, int ry) -> float {
            if (!(-r < d && d < r) || !inShape(lx, ly) || !inShape(rx, ry)) return 0.f;
            const Win wl = win(lx, ly), wr = win(rx, ry);
            if (crossOf(wl) <= 0 || crossOf(wr) <= 0) return 0.f;
            const int16_t sl = int16_t(score(crossOf(wl), varOf(wl))), sr = int16_t(score(crossOf(wr), varOf(wr)));
            const int16_t b = int16_t(o.ncc);
            // The centre must be at least as high as both neighbours, or at least as low as both.
            // On a slope the vertex would fall away from the best pixel. Three equal scores pass
            // this test and are caught by den == 0.
            if (!((sl <= b && sr <= b) || (sl >= b && sr >= b))) return 0.f;
            const int16_t den = int16_t(4 * b - 2 * (sl + sr));
            if (den == 0) return 0.f;
            const float f = float(int16_t(sr - sl)) / float(den);
            return f > -1.f && f < 1.f ? f : 0.f;
        };
        // Each axis is refined separately with the other coordinate held at the best offset, so
        // one can be 0 while the other is not.
        o.sx = axis(bx, bx - 1, by, bx + 1, by);
        o.sy = axis(by, bx, by - 1, bx, by + 1);
    }
    return o;
}

// A smooth random image (sums of a few blurred blobs) with noise: NCC has
// clear, well-separated peaks and smooth neighbours for the parabola.
std::vector<uint8_t> scene(Rng& rng, uint32_t W, uint32_t H, int noise) {
    std::vector<uint8_t> img(size_t(W) * H);
    // Random frequencies and phase vary the scene from call to call, while the last wave runs
    // along the diagonal with a fixed frequency.
    const float fx = rng.f32(0.15f, 0.6f), fy = rng.f32(0.15f, 0.6f), ph = rng.f32(0, 6);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            // The waves add at most 60 + 40 around 128, so v stays within 28..228. Even the
            // largest noise used in these tests, 25, leaves pixels between 3 and 253, and the
            // clamp does not flatten peaks.
            const float v = 128 + 60 * std::sin(fx * x + ph) * std::cos(fy * y) + 40 * std::sin(0.37f * (x + y));
            img[size_t(y) * W + x] = uint8_t(std::clamp<int>(int(v) + int(rng.range(-noise, noise)), 0, 255));
        }
    return img;
}

// Arguments for one search. The pointers are borrowed, so patch and image must outlive the call.
// size is the radius for a circle and the side length for a square; filter has no effect with kV1,
// whose functions take no such argument.
struct Call {
    const uint8_t* p;
    const std::vector<uint8_t>* img;
    uint32_t W, H, cx, cy, size, filter;
    int sub;
};

// The tests expect kV2 to follow the exact rules and kC the scalar ones. kV1 is expected to follow
// either, depending on patch alignment and image width.
enum Entry { kV1, kV2, kC };

Out run(Entry e, bool circle, const Call& c) {
    // Sentinels that differ from the values the model returns, so an output the function failed to
    // write shows up as a mismatch. expectSame relies on 0x7777 to recognise an untouched score;
    // change both together.
    Out o{0, 0xEEEE, 0xEEEE, 0x7777, -9.f, -9.f};
    const uint8_t* im = c.img->data();
    if (e == kV1)
        o.st = circle ? orvNCCPatchOnCircle8x8u8(c.p, im, uint16_t(c.W), uint16_t(c.H), uint16_t(c.cx),
                                                 uint16_t(c.cy), uint16_t(c.size), &o.x, &o.y, &o.ncc, c.sub, &o.sx,
                                                 &o.sy)
                      : orvNCCPatchOnSquare8x8u8(c.p, im, uint16_t(c.W), uint16_t(c.H), uint16_t(c.cx),
                                                 uint16_t(c.cy), uint16_t(c.size), &o.x, &o.y, &o.ncc, c.sub, &o.sx,
                                                 &o.sy);
    else if (e == kV2)
        o.st = (circle ? orvNCCPatchOnCircle8x8u8_v2 : orvNCCPatchOnSquare8x8u8_v2)(
            c.p, im, c.W, c.H, c.cx, c.cy, c.size, c.filter, &o.x, &o.y, &o.ncc, c.sub, &o.sx, &o.sy);
    else
        o.st = (circle ? orvNCCPatchOnCircle8x8u8C : orvNCCPatchOnSquare8x8u8C)(
            c.p, im, c.W, c.H, c.cx, c.cy, c.size, c.filter, &o.x, &o.y, &o.ncc, c.sub, &o.sx, &o.sy);
    return o;
}

// Outputs the model leaves unset are compared only where the entry defines
// them: the packed search leaves the score unchanged on 2 and 3, and the
// sub-pixel offsets are defined only after a successful refinement request.
void expectSame(Out got, Out want, bool sub, bool packed, const std::string& what) {
    // First proves the score was left alone, then copies the model's value over it so the
    // whole-struct comparison below can still check status and position.
    if (packed && (want.st == 2 || want.st == 3)) {
        EXPECT_EQ(got.ncc, 0x7777) << what;
        got.ncc = want.ncc;
    }
    // Offsets that are not defined are overwritten with the expected ones instead of being
    // compared. Position and status stay under test in all cases.
    if (!sub || want.st != 0) got.sx = want.sx, got.sy = want.sy;
    EXPECT_EQ(got, want) << what;
}

TEST(NCCPatch, EveryEntryMatchesTheModel) {
    Rng rng(37);
    // Counts successful searches and non-zero refinements. The checks after the loop stop the test
    // from passing on refusals alone if the random ranges are changed.
    int refined = 0, searched = 0;
    for (int it = 0; it < 1500; ++it) {
        const bool circle = it % 2;
        // About half the widths are multiples of 8, from 24 to 64. Without them kV1 would almost
        // never meet the width condition for the packed rules.
        const uint32_t W = uint32_t(rng.range(0, 1) ? 8 * rng.range(3, 8) : rng.range(20, 70));
        const uint32_t H = uint32_t(rng.range(20, 50));
        auto img = scene(rng, W, H, int(rng.range(0, 20)));
        const int r = int(rng.range(0, 5));
        // A square's side is halved to get its reach, so sides 6 and 7 must both search offsets
        // -3..3. At r = 5 the side is held at 10.
        const uint32_t size = circle ? uint32_t(r) : uint32_t(2 * r + rng.range(0, 1 - (r == 5)));
        // The range runs two pixels past the accepted centres on each side, r + 4 to W - r - 5, so
        // status 2 is exercised along with real searches.
        const uint32_t cx = uint32_t(rng.range(r + 2, int64_t(W) - r - 3)), cy = uint32_t(rng.range(r + 2, H - r - 3));
        // The patch: a window near the centre (plus noise), at an aligned
        // or odd address.
        alignas(64) uint8_t buf[80];
        // An offset of up to 7 plus 64 patch bytes ends at 71, inside the 80-byte buffer.
        uint8_t* p = buf + (rng.range(0, 1) ? 0 : rng.range(1, 7));
        const int ox = int(rng.range(-r, r)), oy = int(rng.range(-r, r));
        const int noise = int(rng.range(0, 12));
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) {
                // A centre that will be refused can put the source window outside the image, so
                // coordinates are clamped and edge pixels repeat.
                const int64_t xx = std::clamp<int64_t>(int64_t(cx) + ox - 4 + j, 0, W - 1);
                const int64_t yy = std::clamp<int64_t>(int64_t(cy) + oy - 4 + i, 0, H - 1);
                p[8 * i + j] = uint8_t(std::clamp<int64_t>(img[size_t(yy) * W + xx] + rng.range(-noise, noise), 0, 255));
            }
        const uint32_t filter = rng.range(0, 3) == 0 ? uint32_t(rng.range(1, 20000)) : 0;
        const int sub = int(rng.range(0, 1));
        const Call c{p, &img, W, H, cx, cy, size, filter, sub};
        // The condition under which kV1 is held to the exact model: patch on an 8-byte boundary
        // and width divisible by 8. It selects both the model and the treatment of unset scores.
        const bool packed = (reinterpret_cast<uintptr_t>(p) % 8 == 0) && W % 8 == 0;
        const std::string what = "it " + std::to_string(it) + (circle ? " circle" : " square") + " W " +
                                 std::to_string(W) + " r " + std::to_string(r) + " at " + std::to_string(cx) + "," +
                                 std::to_string(cy) + " filter " + std::to_string(filter);
        // The filter passed here is 0 whatever was drawn, since kV1 cannot receive one.
        const Out v1 = model(p, img, W, H, cx, cy, r, circle, packed, 0, sub);
        expectSame(run(kV1, circle, c), v1, sub, packed, what + " v1");
        expectSame(run(kV2, circle, c), model(p, img, W, H, cx, cy, r, circle, true, filter, sub), sub, true, what + " v2");
        expectSame(run(kC, circle, c), model(p, img, W, H, cx, cy, r, circle, false, filter, sub), sub, false, what + " C");
        searched += v1.st == 0;
        refined += v1.st == 0 && sub && (v1.sx != 0 || v1.sy != 0);
    }
    EXPECT_GT(searched, 700);
    EXPECT_GT(refined, 200);
}

TEST(NCCPatch, BordersRefusalsAndDegenerateSearches) {
    Rng rng(5);
    const uint32_t W = 40, H = 32;
    auto img = scene(rng, W, H, 5);
    alignas(8) uint8_t p[64];
    for (int i = 0; i < 64; ++i) p[i] = img[size_t(10 + i / 8) * W + 10 + i % 8];
    const int r = 3;
    for (Entry e : {kV1, kV2, kC})
        for (bool circle : {true, false}) {
            // With r = 3 the square side is 7, which halves back to 3, so both shapes share the
            // same borders.
            const uint32_t size = circle ? r : 2 * r + 1;
            const auto at = [&](uint32_t cx, uint32_t cy) { return run(e, circle, {p, &img, W, H, cx, cy, size, 0, 1}); };
            // Both sides of each x border are probed: centres 7 and 32 are accepted, 6 and 33
            // refused. In y only the first refused centres, 6 and 25, are tried.
            EXPECT_NE(at(r + 4, 16).st, 2);
            EXPECT_EQ(at(r + 3, 16).st, 2);
            EXPECT_EQ(at(W - r - 4, 16).st, 2);
            EXPECT_NE(at(W - r - 5, 16).st, 2);
            EXPECT_EQ(at(16, r + 3).st, 2);
            EXPECT_EQ(at(16, H - r - 4).st, 2);
            // A flat patch has no positive cross term.
            alignas(8) uint8_t flat[64];
            // For a constant patch D is 90 times the window sum, and so is S * w.S / 64, so the
            // cross term is 0 everywhere.
            std::memset(flat, 90, 64);
            Out o = run(e, circle, {flat, &img, W, H, 16, 16, size, 0, 0});
            EXPECT_EQ(o.st, 3);
            // With filterLowVariance 1 the scalar search tests the patch
            // first, the packed one finds no candidate first.
            if (e != kV1) {
                o = run(e, circle, {flat, &img, W, H, 16, 16, size, 1, 0});
                // The patch variance is 0 and the filter 1, so both refusals apply and the status
                // reveals which test ran first.
                EXPECT_EQ(o.st, e == kC ? 4 : 3);
                if (e == kC) {
                    EXPECT_EQ(o.ncc, -127);
                }
            }
        }
    // Interface refusals: -1 with the outputs untouched.
    uint16_t bx = 7, by = 7;
    int32_t n = 7;
    float sx = 7, sy = 7;
    const uint8_t* im = img.data();
    // Radius 6 and side 12 both mean a reach of 6, one more than the largest reach searched
    // successfully in these tests; the centre itself is well inside the image.
    EXPECT_EQ(orvNCCPatchOnCircle8x8u8(p, im, W, H, 16, 16, 6, &bx, &by, &n, 0, &sx, &sy), -1);
    EXPECT_EQ(orvNCCPatchOnSquare8x8u8(p, im, W, H, 16, 16, 12, &bx, &by, &n, 0, &sx, &sy), -1);
    EXPECT_EQ(orvNCCPatchOnCircle8x8u8_v2(p, im, W, H, 16, 16, 6, 0, &bx, &by, &n, 0, &sx, &sy), -1);
    EXPECT_EQ(orvNCCPatchOnSquare8x8u8_v2(p, im, W, H, 16, 16, 12, 0, &bx, &by, &n, 0, &sx, &sy), -1);
    EXPECT_EQ(orvNCCPatchOnCircle8x8u8(nullptr, im, W, H, 16, 16, 2, &bx, &by, &n, 0, &sx, &sy), -1);
    EXPECT_EQ(orvNCCPatchOnCircle8x8u8(p, nullptr, W, H, 16, 16, 2, &bx, &by, &n, 0, &sx, &sy), -1);
    EXPECT_EQ(orvNCCPatchOnSquare8x8u8(p, im, 0, H, 16, 16, 2, &bx, &by, &n, 0, &sx, &sy), -1);
    EXPECT_EQ(orvNCCPatchOnSquare8x8u8_v2(p, im, W, H, 16, 16, 2, 0, &bx, &by, &n, 0, nullptr, &sy), -1);
    EXPECT_EQ(orvNCCPatchOnCircle8x8u8_v2(p, im, W, H, 16, 16, 2, 0, &bx, &by, nullptr, 0, &sx, &sy), -1);
    EXPECT_EQ(bx, 7);
    EXPECT_EQ(by, 7);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(sx, 7.f);
}

TEST(NCCPatch, EqualRatiosKeepTheFirstOffset) {
    // A pattern of period 4 in x: windows 4 apart are identical, so the
    // first in row-major order must win on every path.
    const uint32_t W = 48, H = 32;
    std::vector<uint8_t> img(size_t(W) * H);
    // Rows repeat every 5 lines as well. With a reach of 5, the x offsets -4, 0, 4 and y offsets
    // -5, 0, 5 give nine identical windows.
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) img[size_t(y) * W + x] = uint8_t(40 * (x % 4) + 13 * (y % 5) + 7);
    alignas(8) uint8_t p[64];
    for (int i = 0; i < 64; ++i) p[i] = img[size_t(16 - 4 + i / 8) * W + 20 - 4 + i % 8];
    for (Entry e : {kV1, kV2, kC}) {
        const Out o = run(e, false, {p, &img, W, H, 20, 16, 11, 0, 0});
        EXPECT_EQ(o.st, 0);
        EXPECT_EQ(o.x, 20 - 4);  // (-4, -5) is the first perfect match in row-major order
        EXPECT_EQ(o.y, 16 - 5);
        EXPECT_EQ(o.ncc, 128);
    }
}

TEST(NCCPatch, KernelsMatchPlainLoops) {
    Rng rng(11);
    for (int it = 0; it < 200; ++it) {
        const uint32_t count = uint32_t(rng.range(1, 12)), stride = uint32_t(rng.range(count + 7, 64));
        // The rows end exactly at the last byte a window reads.
        const size_t bytes = size_t(7) * stride + count + 7;
        std::vector<uint8_t> img(bytes);
        rng.fill(img.data(), bytes);
        uint8_t p[64];
        rng.fill(p, 64);
        // At most 12 results are requested, so at least two marked slots remain to expose a write
        // past the count.
        uint32_t out[14];
        for (auto& v : out) v = 0xDEADBEEF;
        corr8x8(p, img.data(), stride, count, out);
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t want = 0;
            for (int i = 0; i < 8; ++i)
                for (int j = 0; j < 8; ++j) want += p[8 * i + j] * img[size_t(i) * stride + k + j];
            EXPECT_EQ(out[k], want) << k;
        }
        for (uint32_t k = count; k < 14; ++k) EXPECT_EQ(out[k], 0xDEADBEEF) << "written past the count";

        // Zero widths and heights are drawn too; the extra byte in src keeps the vector non-empty
        // for them.
        const uint32_t w = uint32_t(rng.range(0, 18)), h = uint32_t(rng.range(0, 18));
        const uint32_t x0 = uint32_t(rng.range(0, 5)), y0 = uint32_t(rng.range(0, 5)), ist = x0 + w + uint32_t(rng.range(0, 4));
        std::vector<uint8_t> src(size_t(ist) * (y0 + h) + 1);
        rng.fill(src.data(), src.size());
        // Pairs of sum and squared sum, with a fixed 19 entries per row whatever the width. A
        // width of 18 fills a row, because the table has one more column than the source.
        std::vector<uint32_t> t(19 * 19 * 2, 0xABABABAB);
        BuildSummedAreaTables(src.data(), ist, x0, y0, x0 + w, y0 + h, t.data());
        for (uint32_t y = 0; y < 19; ++y)
            for (uint32_t x = 0; x < 19; ++x) {
                const uint32_t* e = &t[2 * (19 * y + x)];
                // Entries beyond the requested area must keep their marker, which shows that
                // narrow areas do not spill into the rest of the row.
                if (x > w || y > h) {
                    EXPECT_EQ(e[0], 0xABABABABu);
                    continue;
                }
                // Entry (x, y) covers the first x columns and y rows, excluding pixel (x, y), so
                // row 0 and column 0 are zero. If the first two pixels are 3 and 4, entry (2, 1)
                // holds 7 and 25.
                uint32_t s = 0, ss = 0;
                for (uint32_t yy = 0; yy < y; ++yy)
                    for (uint32_t xx = 0; xx < x; ++xx) {
                        const uint32_t v = src[size_t(y0 + yy) * ist + x0 + xx];
                        s += v, ss += v * v;
                    }
                EXPECT_EQ(e[0], s);
                EXPECT_EQ(e[1], ss);
            }
    }
}

#if ORVIK_HAVE_OPENCV
// Scores within 1 of 128 NCC and the best offset exact where the best
// NCC leads the next by a margin.
TEST(NCCPatch, MatchesOpenCVNormedCorrelation) {
    Rng rng(2024);
    int compared = 0;
    for (int it = 0; it < 600; ++it) {
        const bool circle = it % 2;
        const uint32_t W = 64, H = 48;
        auto img = scene(rng, W, H, int(rng.range(2, 25)));
        const int r = int(rng.range(1, 5));
        // These bounds match the accepted centres exactly, so every call can be required to return
        // 0.
        const uint32_t cx = uint32_t(rng.range(r + 4, W - r - 5)), cy = uint32_t(rng.range(r + 4, H - r - 5));
        alignas(8) uint8_t p[64];
        const int ox = int(rng.range(-r, r)), oy = int(rng.range(-r, r));
        for (int i = 0; i < 64; ++i)
            p[i] = uint8_t(std::clamp<int64_t>(img[size_t(cy + oy - 4 + i / 8) * W + cx + ox - 4 + i % 8] +
                                                   rng.range(-15, 15), 0, 255));
        // An 8-pixel template over 2r + 8 pixels gives 2r + 1 positions per axis, one per offset.
        // Offset (dx, dy) therefore sits at column dx + r and row dy + r of res.
        const int n = 2 * r + 8;
        cv::Mat area(n, n, CV_8U);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) area.at<uint8_t>(y, x) = img[size_t(cy - r - 4 + y) * W + cx - r - 4 + x];
        cv::Mat tpl(8, 8, CV_8U, p), res;
        cv::matchTemplate(area, tpl, res, cv::TM_CCOEFF_NORMED);
        float best = -2, second = -2;
        int bx = 0, by = 0;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                if (circle && dx * dx + dy * dy > r * r) continue;
                const float v = res.at<float>(dy + r, dx + r);
                if (v > best) {
                    // The old best becomes the runner-up, so best - second is the lead over all
                    // other offsets in the shape.
                    second = best, best = v, bx = dx, by = dy;
                } else if (v > second) {
                    second = v;
                }
            }
        // The patch is aligned and W is 64, so kV1 is on the exact rules here and kC covers the
        // scalar ones.
        for (Entry e : {kV1, kC}) {
            const Out o = run(e, circle, {p, &img, W, H, cx, cy, circle ? uint32_t(r) : uint32_t(2 * r + 1), 0, 0});
            ASSERT_EQ(o.st, 0);
            // Reads the OpenCV score at the offset the search returned, not at OpenCV's own best,
            // so the score check holds even when two offsets nearly tie.
            const float ocv = res.at<float>(o.y - cy + r, o.x - cx + r);
            EXPECT_LE(std::abs(o.ncc - 128.f * ocv), 1.f + 1e-3f) << it;
            if (best - second > 2e-3f) {
                EXPECT_EQ(int(o.x) - int(cx), bx) << it;
                EXPECT_EQ(int(o.y) - int(cy), by) << it;
                ++compared;
            }
        }
    }
    // Up to 1200 comparisons are possible, two per iteration. The bound makes sure the margin test
    // does not discard most of them.
    EXPECT_GT(compared, 800);
}
#endif

// ---- searches on rectangles ----

struct RectOut {
    uint32_t x = 0, y = 0;
    int32_t ncc = 0;
    float sx = 0, sy = 0;
    bool operator==(const RectOut&) const = default;
};
std::ostream& operator<<(std::ostream& o, const RectOut& r) {
    return o << "{" << r.x << "," << r.y << " ncc " << r.ncc << " sub " << r.sx << "," << r.sy << "}";
}

// Model of one search on a rectangle (single-precision means as the
// definition fixes them, window sums per window); status 0, 1 or 3.
int rectModel(const uint8_t* p, uint32_t pw, uint32_t ph, const std::vector<uint8_t>& img, uint32_t stride,
              uint32_t cx, uint32_t cy, int rx, int ry, uint32_t filter, bool sub, RectOut& o) {
    o = {};
    const uint32_t N = pw * ph;
    const float invN = 1.f / float(N);
    uint32_t S = 0, SS = 0;
    for (uint32_t k = 0; k < N; ++k) S += p[k], SS += p[k] * p[k];
    // The order of multiplication is fixed: reciprocal times S, then times S again, truncated to
    // an integer. Products above 2^24 are rounded, so a regrouped or integer version could give
    // another variance.
    const uint32_t pv = SS - uint32_t((invN * float(S)) * float(S));
    if (filter && filter > pv) {
        o.ncc = -127;
        return 3;
    }
    struct W {
        uint32_t s, ss, d;
    };
    const auto win = [&](int dx, int dy) {
        W w{0, 0, 0};
        for (uint32_t i = 0; i < ph; ++i)
            for (uint32_t j = 0; j < pw; ++j) {
                // Halves are truncated: a width of 9 covers 4 pixels on each side of the centre, a
                // width of 8 covers 4 to the left and 3 to the right.
                const uint32_t q = img[size_t(cy + dy - ph / 2 + i) * stride + cx + dx - pw / 2 + j];
                w.s += q, w.ss += q * q, w.d += p[i * pw + j] * q;
            }
        return w;
    };
    // The unsigned difference may wrap when the mean product is larger; the cast to int32_t turns
    // it back into a negative number.
    const auto crossOf = [&](const W& w) { return int32_t(w.d - uint32_t((invN * float(S)) * float(w.s))); };
    const auto score = [&](const W& w, uint32_t flt) -> int32_t {
        // The score uses the exact integer variance, while the search loop below uses the float
        // one. The two can differ slightly for the same window, so they must not be shared.
        const uint32_t var = uint32_t(w.ss - uint64_t(w.s) * w.s / N);
        if (flt && var <= flt) return -127;
        const int32_t c = std::max(crossOf(w), 0);
        float v = (float(c) * 128.f) / std::sqrt(float(pv) * float(var));
        v += v > 0 ? 0.5f : -0.5f;
        const int32_t t = int32_t(v);
        return t < -128 || t > 128 ? -1 : t;
    };
    bool found = false;
    float bc2 = 0, bv = 1;
    int32_t bc = 0, bx = 0, by = 0;
    for (int dy = -ry; dy <= ry; ++dy)
        for (int dx = -rx; dx <= rx; ++dx) {
            const W w = win(dx, dy);
            const int32_t c = crossOf(w);
            if (c <= 0) continue;
            const int32_t v = int32_t(w.ss - uint32_t((invN * float(w.s)) * float(w.s)));
            // A window with a positive cross term but no positive variance ends the whole search
            // with status 1, leaving the outputs at zero.
            if (v <= 0) return 1;
            const float cf = float(c);
            if (!found || (cf * cf) * bv > bc2 * float(v)) found = true, bc2 = cf * cf, bv = float(v), bc = c, bx = dx, by = dy;
        }
    if (!found || bc == 1) return 1;
    o.ncc = score(win(bx, by), filter);
    // The best cross term is at least 2 here, so -127 can only have come from the variance filter.
    // The position is assigned after this return and stays 0,0, with -127 kept as the score.
    if (filter && o.ncc == -127) return 1;
    o.x = cx + bx, o.y = cy + by;
    if (sub) {
        const auto axis = [&](int d, int r, int lx, int ly, int qx, int qy) -> float {
            if (!(-r < d && d < r)) return 0.f;
            const W wl = win(lx, ly), wr = win(qx, qy);
            if (crossOf(wl) <= 0 || crossOf(wr) <= 0) return 0.f;
            // Neighbours are scored with filter 0, otherwise a low-variance neighbour would put
            // -127 into the parabola.
            const int16_t sl = int16_t(score(wl, 0)), sr = int16_t(score(wr, 0)), b = int16_t(o.ncc);
            if (!((sl <= b && sr <= b) || (sl >= b && sr >= b))) return 0.f;
            const int16_t den = int16_t(4 * b - 2 * (sl + sr));
            if (den == 0) return 0.f;
            const float f = float(int16_t(sr - sl)) / float(den);
            return f > -1.f && f < 1.f ? f : 0.f;
        };
        // Each axis has its own reach, so a search one pixel wide and nine high can still refine
        // in y.
        o.sx = axis(bx, rx, bx - 1, by, bx + 1, by);
        o.sy = axis(by, ry, bx, by - 1, bx, by + 1);
    }
    return 0;
}

TEST(NCCPatchesOnRect, EverySearchMatchesTheModelOnEveryPath) {
    Rng rng(127);
    for (int it = 0; it < 40; ++it) {
        const uint32_t W = uint32_t(rng.range(40, 90)), H = uint32_t(rng.range(40, 70)), stride = W + uint32_t(rng.range(0, 9));
        auto full = scene(rng, stride, H, int(rng.range(0, 15)));
        const uint32_t pw = uint32_t(rng.range(3, 12)), ph = uint32_t(rng.range(3, 12));
        const uint32_t sw = uint32_t(rng.range(1, 9)), sh = uint32_t(rng.range(1, 9));
        const int rx = int(sw / 2), ry = int(sh / 2);
        const uint32_t hx = rx + pw / 2, hy = ry + ph / 2, n = uint32_t(rng.range(1, 30));
        const uint32_t filter = rng.range(0, 4) == 0 ? uint32_t(rng.range(1, 3000)) : 0;
        const int sub = int(rng.range(0, 1));
        std::vector<uint32_t> cx(n), cy(n);
        std::vector<uint8_t> patches(size_t(n) * pw * ph);
        for (uint32_t i = 0; i < n; ++i) {
            // The centres keep an extra rx and ry beyond the border margin, so no search is
            // refused for its position and status 3 can only come from the patch filter.
            cx[i] = uint32_t(rng.range(hx + rx, W - hx - 1 - rx));
            cy[i] = uint32_t(rng.range(hy + ry, H - hy - 1 - ry));
            const int ox = int(rng.range(-rx, rx)), oy = int(rng.range(-ry, ry));
            for (uint32_t k = 0; k < pw * ph; ++k)
                patches[i * pw * ph + k] = uint8_t(std::clamp<int64_t>(
                    full[size_t(cy[i] + oy - ph / 2 + k / pw) * stride + cx[i] + ox - pw / 2 + k % pw] + rng.range(-6, 6), 0, 255));
            if (rng.range(0, 9) == 0) std::memset(&patches[i * pw * ph], 77, pw * ph);  // flat: no correlation
        }
        std::vector<RectOut> want(n);
        int wantSt = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const int st = rectModel(&patches[i * pw * ph], pw, ph, full, stride, cx[i], cy[i], rx, ry, filter, sub, want[i]);
            if (st && !wantSt) wantSt = st;
        }
        for (const auto& path : orvt::pathsWithFailures({orvt::k1Worker, orvt::k2Workers, orvt::k4Workers, orvt::k7Workers,
                                                          orvt::k16Workers, orvt::kScratchRefused,
                                                          orvt::kSecondSubmissionRefused})) {
            path.apply();
            // Starting at 9 shows whether the call really clears the results of a failed search,
            // since the model expects zeros there.
            std::vector<uint32_t> bx(n, 9), by(n, 9);
            std::vector<int32_t> nc(n, 9);
            std::vector<float> sx(n, 0.f), sy(n, 0.f);
            const int32_t st = orvNCCPatchesOnRectu8(patches.data(), pw, ph, full.data(), W, H, stride, cx.data(), cy.data(),
                                                     sw, sh, filter, bx.data(), by.data(), nc.data(), sub, sx.data(),
                                                     sy.data(), n);
            const std::string what = "it " + std::to_string(it) + " " + path.name;
            if (path.id == orvt::kScratchRefused) {
                platform_heap_refuse_all(0);
                EXPECT_EQ(st, 5) << what;
                // When scratch memory is refused, status 5 comes with all positions and scores set
                // to zero, not left at 9.
                for (uint32_t i = 0; i < n; ++i) EXPECT_TRUE(bx[i] == 0 && by[i] == 0 && nc[i] == 0) << what;
                continue;
            }
            // With one job the first failing status is the model's; with
            // several, any job's first failure.
            if (wantSt == 0) {
                EXPECT_EQ(st, 0) << what;
            } else {
                EXPECT_TRUE(st == 1 || st == 3) << what << " " << st;
            }
            // The results are checked even when the call reports a failure: one failed search must
            // not disturb or skip the others.
            for (uint32_t i = 0; i < n; ++i) {
                RectOut got{bx[i], by[i], nc[i], sub ? sx[i] : 0.f, sub ? sy[i] : 0.f};
                EXPECT_EQ(got, want[i]) << what << " search " << i;
            }
        }
        // Puts the four-worker setup back so the next iteration and later tests do not inherit the
        // last path's setting.
        orvt::standardPaths({orvt::k4Workers})[0].apply();
    }
}

TEST(NCCPatchesOnRect, BordersAndEmptyCalls) {
    Rng rng(3);
    const uint32_t W = 60, H = 50;
    auto img = scene(rng, W, H, 3);
    std::vector<uint8_t> p(2 * 9 * 8, 50);  // two patches
    for (size_t k = 0; k < p.size(); ++k) p[k] = uint8_t(k * 7);
    uint32_t cx[2] = {30, 0}, cy[2] = {25, 25}, bx[2] = {9, 9}, by[2] = {9, 9};
    int32_t nc[2] = {9, 9};
    float sx[2], sy[2];
    // Patch 9 x 8, search 5 x 3: halfX = 2 + 4, halfY = 1 + 4.
    for (uint32_t c : {6u, 5u, W - 7, W - 6}) {
        cx[1] = c;
        const int32_t st = orvNCCPatchesOnRectu8(p.data(), 9, 8, img.data(), W, H, W, cx, cy, 5, 3, 0, bx, by, nc, 1, sx, sy, 2);
        EXPECT_EQ(st == 3, c == 5 || c == W - 6) << c;
    }
    // A call with zero patches returns 1.
    EXPECT_EQ(orvNCCPatchesOnRectu8(p.data(), 9, 8, img.data(), W, H, W, cx, cy, 5, 3, 0, bx, by, nc, 1, sx, sy, 0), 1);
}

TEST(NCCPatchesOnRect, LargeNeighbourhoodsNestTheirIntegralsInThePool) {
    // Integrals large enough to go to the pool from inside a pool job.
    Rng rng(9);
    const uint32_t W = 400, H = 300, pw = 64, ph = 64, n = 12;
    auto img = scene(rng, W, H, 8);
    std::vector<uint8_t> patches(size_t(n) * pw * ph);
    std::vector<uint32_t> cx(n), cy(n), bx(n), by(n);
    std::vector<int32_t> nc(n);
    std::vector<float> sx(n), sy(n);
    for (uint32_t i = 0; i < n; ++i) {
        // The reach is 20 for the search plus 32 for the patch. Centres run from 100 to 265 in x
        // and 80 to 190 in y, so the 52 pixels fit on all sides of the 400 x 300 image.
        cx[i] = 100 + 15 * i, cy[i] = 80 + 10 * i;
        // Each patch is an unaltered copy of the window one pixel left and two down, so the exact
        // answer is known: offset (-1, 2) with a score of 128.
        for (uint32_t k = 0; k < pw * ph; ++k) patches[i * pw * ph + k] = img[size_t(cy[i] + 2 - 32 + k / pw) * W + cx[i] - 1 - 32 + k % pw];
    }
    for (const auto& path : orvt::standardPaths({orvt::k4Workers, orvt::k16Workers})) {
        path.apply();
        EXPECT_EQ(orvNCCPatchesOnRectu8(patches.data(), pw, ph, img.data(), W, H, W, cx.data(), cy.data(), 41, 41, 0,
                                        bx.data(), by.data(), nc.data(), 0, sx.data(), sy.data(), n), 0);
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(bx[i], cx[i] - 1);
            EXPECT_EQ(by[i], cy[i] + 2);
            EXPECT_EQ(nc[i], 128);
        }
    }
    orvt::standardPaths({orvt::k4Workers})[0].apply();
}

TEST(NCCPatchesOnRect, DotProductKernelAccumulates) {
    Rng rng(4);
    for (int it = 0; it < 100; ++it) {
        const uint32_t n = uint32_t(rng.range(1, 40)), count = uint32_t(rng.range(1, 30));
        // The last position starts at count - 1 and reads n bytes, so b ends exactly there.
        std::vector<uint8_t> a(n), b(n + count - 1);
        rng.fill(a.data(), n);
        rng.fill(b.data(), b.size());
        // The non-zero start tells adding from overwriting. With a = 1, 2 and b = 3, 4, 5, two
        // positions must give 5 + 11 = 16 and 5 + 14 = 19; the slot after them must still be 5.
        std::vector<uint32_t> acc(count + 2, 5);
        dotProductN_asm(a.data(), b.data(), n, acc.data(), count);
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t want = 5;
            for (uint32_t c = 0; c < n; ++c) want += a[c] * b[k + c];
            EXPECT_EQ(acc[k], want);
        }
        EXPECT_EQ(acc[count], 5u);
    }
}

}  // namespace
