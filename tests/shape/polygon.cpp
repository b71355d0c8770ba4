// Polygons: the convex fill against OpenCV's fillConvexPoly and its lines
// against cv::line (8-connected, clipped), the point test against
// pointPolygonTest (flag exact, distance within float rounding), the hull's
// vertex set against convexHull on simple chains; the exact cases, large
// coordinates, refused work blocks and bad arguments.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "orvik.h"
#include "orvt.h"
#include "platform_control.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// Drives the polygon fill, the point test and the hull, first on small inputs worked by hand, then
// on seeded random polygons compared with OpenCV. Points travel as flat uint32_t words, x then y,
// and the fill takes its count in points while the point test and the hull take it in words.
// Outputs are preset to odd values before many calls, so the checks can tell a written result from
// an untouched one. The OpenCV half shares the polygon makers and toWords, and builds only when
// ORVIK_HAVE_OPENCV is set.
class PolygonTest : public orvt::PlatformTest {};

// Gives the coordinates an owner: keep the result in a variable, since the calls take its bare
// data() pointer.
std::vector<uint32_t> words(std::initializer_list<uint32_t> v) { return v; }

TEST_F(PolygonTest, FillExactCases) {
    // Rows hold 8 bytes at a stride of 16, so a fill that runs past a row's end lands in the gap.
    GuardedImage img(8, 8, 16, 3);
    img.fill(0);
    const auto tri = words({0, 0, 4, 0, 0, 4});
    const uint8_t nine = 9;
    orvFillConvexPolyu8(3, tri.data(), 1, &nine, img.data(), 8, 8, 16);
    // The slanted edge from (4, 0) to (0, 4) belongs to the fill, hence <= and not <: rows 0 to 4
    // get 5, 4, 3, 2 and 1 pixels.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(img.row(y)[x], x + y <= 4 ? 9 : 0) << x << "," << y;
    EXPECT_TRUE(img.damage().empty());
    // Two points: a segment only.
    img.fill(0);
    // From (1, 1) to (5, 3) x moves 4 and y only 2, so an 8-connected line sets one pixel per
    // column, 5 in all.
    const auto seg = words({1, 1, 5, 3});
    orvFillConvexPolyu8(2, seg.data(), 1, &nine, img.data(), 8, 8, 16);
    uint32_t set = 0;
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) set += img.row(y)[x] == 9;
    EXPECT_EQ(set, 5u);
    // A vertex at 2^31: the outline is clipped and drawn, nothing filled.
    img.fill(0);
    // Pixel (3, 1) is on the top edge and (4, 4) on the diagonal towards the far vertex. Pixel (5,
    // 3) is inside the corner (1, 1), (6, 1), (6, 6) but on no edge, so it shows whether anything
    // was filled.
    const auto big = words({1, 1, 6, 1, 6, 6, 0x80000000u, 0x80000000u});
    orvFillConvexPolyu8(4, big.data(), 1, &nine, img.data(), 8, 8, 16);
    EXPECT_EQ(img.row(1)[3], 9);
    EXPECT_EQ(img.row(4)[4], 9);
    EXPECT_EQ(img.row(3)[5], 0);
    EXPECT_TRUE(img.damage().empty());
}

TEST_F(PolygonTest, PointTestExactCases) {
    const auto sq = words({0, 0, 4, 0, 4, 4, 0, 4});
    // The flag is 1 inside, -1 outside and 0 on an edge or a corner, and the distance carries the
    // same sign. In the square of side 4, (2, 2) is 2 from its nearest side, and (6, 2) is 2
    // beyond x = 4.
    struct Case {
        uint32_t x, y;
        int16_t flag;
        float dist;
    } cases[] = {{2, 2, 1, 2.f}, {6, 2, -1, -2.f}, {4, 2, 0, 0.f}, {0, 0, 0, 0.f}, {2, 4, 0, 0.f}};
    for (const Case& c : cases) {
        int16_t f = 7;
        // A null distance pointer asks for the flag alone. The second call asks for both, and the
        // flag must not depend on which form is used.
        orvPointPolygonTest(8, sq.data(), c.x, c.y, nullptr, &f);
        EXPECT_EQ(f, c.flag) << c.x << "," << c.y;
        float d = 99;
        orvPointPolygonTest(8, sq.data(), c.x, c.y, &d, &f);
        EXPECT_EQ(f, c.flag) << c.x << "," << c.y;
        EXPECT_EQ(d, c.dist) << c.x << "," << c.y;
    }
    // Not even one whole point: both outputs are still written, with a fixed distance and the
    // outside flag. The distance is a multiple of 256, which a float of this size holds exactly,
    // so EXPECT_EQ is enough.
    for (uint32_t n : {0u, 1u}) {
        float d = 0;
        int16_t f = 0;
        orvPointPolygonTest(n, sq.data(), 1, 1, &d, &f);
        EXPECT_EQ(d, -3037000448.0f);
        EXPECT_EQ(f, -1);
    }
}

TEST_F(PolygonTest, HullExactCases) {
    std::vector<uint32_t> hull(16, 0xEE), tmp(64);
    uint32_t n = 77;
    const auto tri = words({0, 0, 4, 0, 0, 4});
    orvFindConvexHull(tri.data(), 6, hull.data(), &n, tmp.data());
    EXPECT_EQ(n, 8u);
    // The hull comes back as a closed ring, its first point repeated at the end, and the count is
    // in words: 3 corners plus the repeat make 4 points, 8 words.
    EXPECT_EQ(std::vector<uint32_t>(hull.begin(), hull.begin() + 8), words({0, 4, 4, 0, 0, 0, 0, 4}));
    // Collinear and too few points: no hull, a count of 0.
    for (auto pts : {words({0, 0, 1, 1, 2, 2}), words({0, 0, 3, 1}), words({5, 5, 5, 5, 5, 5, 5, 5})}) {
        // Both outputs are reset on each turn, so the 0 must come from this call and the 0xEE
        // shows that hull[0] was left alone.
        n = 77;
        std::fill(hull.begin(), hull.end(), 0xEE);
        orvFindConvexHull(pts.data(), uint32_t(pts.size()), hull.data(), &n, tmp.data());
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(hull[0], 0xEEu);
    }
    // Last points strictly inside the hull of the earlier ones.
    const auto chain = words({0, 0, 10, 0, 10, 10, 0, 10, 5, 5, 4, 6});
    orvFindConvexHull(chain.data(), 12, hull.data(), &n, tmp.data());
    ASSERT_EQ(n, 10u);
    // Compared as a set, so the test does not fix the starting corner or the direction. The loop
    // stops at word 8 to leave out the repeat, which is checked on its own below.
    std::set<std::pair<uint32_t, uint32_t>> got;
    for (uint32_t i = 0; i < 8; i += 2) got.insert({hull[i], hull[i + 1]});
    EXPECT_EQ(got, (std::set<std::pair<uint32_t, uint32_t>>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    EXPECT_EQ(hull[0], hull[8]);
    EXPECT_EQ(hull[1], hull[9]);
    // Coordinates near 2^32: the cross products do not overflow.
    const auto far = words({0, 0, 0xFFFFFFF0u, 0, 0xFFFFFFF0u, 0xFFFFFFF0u, 0, 0xFFFFFFF0u});
    orvFindConvexHull(far.data(), 8, hull.data(), &n, tmp.data());
    EXPECT_EQ(n, 10u);
}

TEST_F(PolygonTest, RefusedBlocksAndBadArguments) {
    const auto tri = words({0, 0, 4, 0, 0, 4});
    std::vector<uint32_t> hull(16), tmp(64);
    for (uint32_t nth : {1u, 2u}) {
        orvt::LogCapture log;
        uint32_t n = 77;
        // Set right before the call and lifted right after it. The two turns fail different
        // allocations, and both must end in the same message and a count of 0.
        platform_heap_refuse_nth(nth);
        orvFindConvexHull(tri.data(), 6, hull.data(), &n, tmp.data());
        platform_heap_refuse_all(0);
        EXPECT_EQ(n, 0u);
        EXPECT_TRUE(log.has("orvFindConvexHullC - malloc failed")) << log.dump();
    }
    {
        orvt::LogCapture log;
        uint32_t n = 77;
        // A null hull is refused before the count is touched, so n keeps its 77 here, unlike the
        // failed allocation above, which sets it to 0.
        orvFindConvexHull(tri.data(), 6, nullptr, &n, tmp.data());
        EXPECT_EQ(n, 77u);
        orvFindConvexHull(tri.data(), 6, hull.data(), &n, nullptr);
        orvFindConvexHull(nullptr, 6, hull.data(), &n, tmp.data());
        orvFindConvexHull(tri.data(), 6, hull.data(), nullptr, tmp.data());
        int16_t f = 5;
        orvPointPolygonTest(6, nullptr, 1, 1, nullptr, &f);
        EXPECT_EQ(f, 5);
        orvPointPolygonTest(6, tri.data(), 1, 1, nullptr, nullptr);
        // Four hull calls and two point tests, one message for each.
        EXPECT_EQ(log.count("Assert failure encountered"), 6u) << log.dump();
    }
    GuardedImage img(8, 8);
    img.fill(1);
    const uint8_t color[4] = {9, 9, 9, 9};
    // Each row has one bad value and is otherwise valid. The last asks for 2 channels, so a row
    // needs 16 bytes and the stride of 8 is too short.
    struct Case {
        const uint32_t* poly;
        uint32_t n, nch;
        const uint8_t* color;
        uint8_t* dst;
        uint32_t w, h, stride;
    } cases[] = {
        {nullptr, 3, 1, color, img.data(), 8, 8, 8},      {tri.data(), 3, 0, color, img.data(), 8, 8, 8},
        {tri.data(), 3, 1, nullptr, img.data(), 8, 8, 8}, {tri.data(), 3, 1, color, nullptr, 8, 8, 8},
        {tri.data(), 3, 1, color, img.data(), 0, 8, 8},   {tri.data(), 3, 1, color, img.data(), 8, 0, 8},
        {tri.data(), 3, 2, color, img.data(), 8, 8, 8},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the count at 1 instead of adding up over the table.
        orvt::LogCapture log;
        orvFillConvexPolyu8(c.n, c.poly, c.nch, c.color, c.dst, c.w, c.h, c.stride);
        EXPECT_EQ(log.count("Assert failure encountered"), 1u);
    }
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(img.row(y)[x], 1);
}

#if ORVIK_HAVE_OPENCV
// A convex polygon: the hull of random points, as OpenCV orders it.
std::vector<cv::Point> convexPolygon(Rng& rng, int cx, int cy, int r) {
    std::vector<cv::Point> pts, hull;
    const int n = int(rng.range(3, 30));
    // Points can be negative here, and with r = 0 they all coincide, so the hull may have fewer
    // than 3 points. The caller has to deal with both.
    for (int i = 0; i < n; ++i) pts.emplace_back(cx + int(rng.range(-r, r)), cy + int(rng.range(-r, r)));
    cv::convexHull(pts, hull);
    return hull;
}

// A negative coordinate would wrap to a huge word, so callers must pass points at or above 0. The
// fill test clamps its points, and the other makers stay in range.
std::vector<uint32_t> toWords(const std::vector<cv::Point>& p) {
    std::vector<uint32_t> v;
    for (const auto& q : p) v.push_back(uint32_t(q.x)), v.push_back(uint32_t(q.y));
    return v;
}

TEST_F(PolygonTest, FillEqualsOpenCv) {
    Rng rng(3831);
    for (int iter = 0; iter < 400; ++iter) {
        const uint32_t w = uint32_t(rng.range(1, 120)), h = uint32_t(rng.range(1, 90));
        const uint32_t nch = uint32_t(rng.range(1, 4));
        // Centres inside, radii sometimes reaching past the right and bottom.
        const int cx = int(rng.range(0, w - 1)), cy = int(rng.range(0, h - 1));
        const int r = int(rng.range(0, 80));
        std::vector<cv::Point> poly = convexPolygon(rng, cx, cy, r);
        // Clamping follows the hull, so corners may now coincide. Both fills get this same list,
        // which keeps the comparison fair.
        for (auto& p : poly) p.x = std::max(p.x, 0), p.y = std::max(p.y, 0);
        if (poly.size() < 3) continue;
        const auto xy = toWords(poly);
        uint8_t color[4];
        // Colours start at 1, so a painted byte differs from the zero background.
        for (auto& c : color) c = uint8_t(rng.range(1, 255));
        GuardedImage img(w * nch, h, w * nch + uint32_t(rng.range(0, 9)), uint32_t(rng.range(0, 5)));
        img.fill(0);
        orvFillConvexPolyu8(uint32_t(poly.size()), xy.data(), nch, color, img.data(), w, h, img.stride());
        ASSERT_TRUE(img.damage().empty()) << iter;
        cv::Mat m = cv::Mat::zeros(int(h), int(w), CV_8UC(int(nch)));
        cv::fillConvexPoly(m, poly, cv::Scalar(color[0], color[1], color[2], color[3]), cv::LINE_8, 0);
        // Only the w * nch pixel bytes are compared; the damage check above covers what lies
        // around them.
        for (uint32_t y = 0; y < h; ++y)
            ASSERT_EQ(0, std::memcmp(img.row(y), m.ptr(int(y)), w * nch))
                << "iter " << iter << " row " << y << " of " << w << "x" << h << " points " << poly.size();
    }
}

TEST_F(PolygonTest, LinesEqualOpenCv) {
    Rng rng(3832);
    for (int iter = 0; iter < 500; ++iter) {
        const uint32_t w = uint32_t(rng.range(1, 60)), h = uint32_t(rng.range(1, 60));
        // Ends reach 100 while the image is at most 60 by 60, so many lines need clipping and some
        // miss the image.
        const cv::Point a(int(rng.range(0, 100)), int(rng.range(0, 100))), b(int(rng.range(0, 100)), int(rng.range(0, 100)));
        const auto xy = toWords({a, b});
        GuardedImage img(w, h);
        img.fill(0);
        const uint8_t c = 200;
        // A stride of 0 means packed rows.
        orvFillConvexPolyu8(2, xy.data(), 1, &c, img.data(), w, h, 0);
        cv::Mat m = cv::Mat::zeros(int(h), int(w), CV_8UC1);
        cv::line(m, a, b, cv::Scalar(200), 1, cv::LINE_8);
        for (uint32_t y = 0; y < h; ++y)
            ASSERT_EQ(0, std::memcmp(img.row(y), m.ptr(int(y)), w))
                << "iter " << iter << " (" << a.x << "," << a.y << ")-(" << b.x << "," << b.y << ") in " << w << "x" << h
                << " row " << y;
    }
}

// Star-shaped simple polygons: points in order of angle around a centre,
// no two more than half a turn apart.
std::vector<cv::Point> simplePolygon(Rng& rng, int n) {
    std::vector<std::pair<double, cv::Point>> v;
    for (int i = 0; i < n; ++i) {
        // Point i stays in the first 0.9 of its own slice of the circle, so neighbours are less
        // than 1.9 slices apart. For n = 4 that is 1.9 * 1.571 = 2.98, just under half a turn
        // (3.14); with n = 3 it would not hold, so callers pass at least 4.
        const double a = 6.2831853 * (i + rng.f32(0, 0.9f)) / n, r = rng.f32(50, 500);
        // With the centre at 1000 and a radius of at most 500, coordinates stay positive.
        v.push_back({a, cv::Point(1000 + int(r * std::cos(a)), 1000 + int(r * std::sin(a)))});
    }
    std::sort(v.begin(), v.end(), [](auto& p, auto& q) { return p.first < q.first; });
    std::vector<cv::Point> out;
    // Neighbours that round to the same pixel are merged, as they would form an edge of no length.
    for (auto& p : v)
        if (out.empty() || out.back() != p.second) out.push_back(p.second);
    return out;
}

// Two edges of the closed polygon cross (rounding can make a star cross).
bool crosses(const std::vector<cv::Point>& p) {
    // Sign of the cross product: which side of the line a-b holds c, or 0 when c is on it. For (0,
    // 0), (4, 0), (0, 4) it is 4 * 4 - 0 * 0 = 16, so 1.
    auto o = [](cv::Point a, cv::Point b, cv::Point c) {
        const int64_t v = int64_t(b.x - a.x) * (c.y - a.y) - int64_t(b.y - a.y) * (c.x - a.x);
        return (v > 0) - (v < 0);
    };
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 2; j < n; ++j) {
            // The closing edge and edge 0 share p[0], so they are neighbours, like the pairs that
            // starting j at i + 2 leaves out.
            if (i == 0 && j == n - 1) continue;
            const cv::Point a = p[i], b = p[(i + 1) % n], c = p[j], d = p[(j + 1) % n];
            // Each edge must have the other's ends strictly on opposite sides. An end that only
            // touches gives 0 and does not count.
            if (o(a, b, c) * o(a, b, d) < 0 && o(c, d, a) * o(c, d, b) < 0) return true;
        }
    return false;
}

TEST_F(PolygonTest, HullAndPointTestEqualOpenCv) {
    Rng rng(3833);
    for (int iter = 0; iter < 300; ++iter) {
        const auto poly = simplePolygon(rng, int(rng.range(4, 200)));
        if (crosses(poly)) continue;
        const auto xy = toWords(poly);
        // The hull may keep all points and adds the repeated first one, hence 2 more words.
        std::vector<uint32_t> hull(xy.size() + 2), tmp(2 * xy.size());
        uint32_t n = 0;
        orvFindConvexHull(xy.data(), uint32_t(xy.size()), hull.data(), &n, tmp.data());
        std::vector<cv::Point> cvHull;
        cv::convexHull(poly, cvHull);
        std::set<std::pair<int, int>> want, got;
        for (auto& p : cvHull) want.insert({p.x, p.y});
        if (want.size() >= 3) {
            // Three corners and the repeat take 8 words. ASSERT stops here because hull[n - 2]
            // below needs a real count.
            ASSERT_GE(n, 8u) << iter;
            EXPECT_EQ(hull[0], hull[n - 2]) << iter;
            EXPECT_EQ(hull[1], hull[n - 1]) << iter;
            for (uint32_t i = 0; i + 2 < n; i += 2) got.insert({int(hull[i]), int(hull[i + 1])});
            EXPECT_EQ(got, want) << iter;


        }
        for (int k = 0; k < 20; ++k) {
            const cv::Point2f p(float(rng.range(400, 1600)), float(rng.range(400, 1600)));
            // The first three queries sit on a vertex, where the flag must be 0, a case random
            // points would seldom hit. The rest range over 400 to 1600, past the polygon's 500 to
            // 1500.
            const cv::Point q = k < 3 ? poly[size_t(rng.range(0, int64_t(poly.size()) - 1))] : cv::Point(int(p.x), int(p.y));
            int16_t f = 9;
            float d = 0;
            orvPointPolygonTest(uint32_t(xy.size()), xy.data(), uint32_t(q.x), uint32_t(q.y), nullptr, &f);
            const double cf = cv::pointPolygonTest(poly, cv::Point2f(float(q.x), float(q.y)), false);
            EXPECT_EQ(f, int16_t(cf)) << iter;
            orvPointPolygonTest(uint32_t(xy.size()), xy.data(), uint32_t(q.x), uint32_t(q.y), &d, &f);
            const double cd = cv::pointPolygonTest(poly, cv::Point2f(float(q.x), float(q.y)), true);
            // The tolerance grows with the distance: at 600 it is about 0.0006, while neighbouring
            // floats there are about 0.00006 apart.
            EXPECT_NEAR(d, cd, std::abs(cd) * 1e-6 + 1e-6) << iter;
            EXPECT_EQ(f, cd > 0 ? 1 : cd < 0 ? -1 : 0) << iter;
        }
        // EXPECT does not stop the test, so this ends it after the first bad polygon.
        if (HasFailure()) return;
    }
}
#endif

}  // namespace
