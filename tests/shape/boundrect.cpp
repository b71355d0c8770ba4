// Bounding rectangle: the entry on every pool path (point counts around
// the kernel and pool thresholds, aligned and unaligned lists) and the
// kernel on every Highway target against the extremes computed here and
// OpenCV's boundingRect; the exact cases; bad arguments.
#include <algorithm>
#include <vector>

#include "orvik.h"
#include "orvt.h"
#include "platform_control.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::Rng;

// Holds x and y as the smallest coordinates and w and h as largest minus smallest, not as pixel
// counts: a lone point has w and h of 0.
struct Rect {
    uint32_t x, y, w, h;
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// Computes the expected rectangle by a plain scan over interleaved x, y words with unsigned
// comparisons. The empty list returns early because the first point is read unconditionally to
// seed the extremes.
Rect reference(const uint32_t* xy, uint32_t n) {
    if (!n) return {0, 0, 0, 0};
    uint32_t x0 = xy[0], x1 = xy[0], y0 = xy[1], y1 = xy[1];
    for (uint32_t i = 1; i < n; ++i) {
        x0 = std::min(x0, xy[2 * i]);
        x1 = std::max(x1, xy[2 * i]);
        y0 = std::min(y0, xy[2 * i + 1]);
        y1 = std::max(y1, xy[2 * i + 1]);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect entry(const uint32_t* xy, uint32_t n) {
    // Four distinct non-zero values, so that an output left unwritten, even for an empty list that
    // should give zeros, shows up in the comparison.
    Rect r{1, 2, 3, 4};
    orvBoundingRectangle(xy, n, &r.x, &r.y, &r.w, &r.h);
    return r;
}

// Points in a buffer whose list starts one word in (unaligned) or not;
// coordinates small, full-range, or clustered near 2^31.
std::vector<uint32_t> randomPoints(Rng& rng, uint32_t n, uint32_t kind) {
    // One word more than n points need, so a caller may start one word in and still have n full
    // pairs: n = 3 gives 7 words, and a skip of 1 reads words 1 to 6.
    std::vector<uint32_t> v(2 * size_t(n) + 1);
    for (auto& c : v) {
        switch (kind % 3) {
        case 0: c = uint32_t(rng.range(0, 2000)); break;
        case 1: c = rng.u32(); break;
        // The negative offsets wrap modulo 2^32, so values run from 0x7FFFFFCE to 0x80000032. They
        // straddle the sign bit, where a signed comparison would order them wrongly.
        default: c = 0x80000000u + uint32_t(rng.range(-50, 50)); break;
        }
    }
    return v;
}

std::vector<uint32_t> counts() {
    std::vector<uint32_t> n{0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 998, 999, 1000, 1001, 1017, 4099};
    return n;
}

class BoundRectTest : public orvt::PlatformTest {};

TEST_F(BoundRectTest, EveryPathEqualsTheExtremes) {
    Rng rng(3811);
    for (const auto& path : orvt::standardPaths()) {
        path.apply();
        for (uint32_t n : counts())
            for (uint32_t kind = 0; kind < 3; ++kind)
                for (uint32_t skip : {0u, 1u}) {
                    const auto v = randomPoints(rng, n, kind);
                    const uint32_t* xy = v.data() + skip;
                    EXPECT_TRUE(entry(xy, n) == reference(xy, n)) << path.name << " n " << n << " skip " << skip;
                }
    }
}

TEST_F(BoundRectTest, KernelAndReferenceOnEveryTarget) {
    Rng rng(3812);
    orvt::forEachTarget([&](const char* target) {
        for (uint32_t n = 2; n < 200; ++n) {
            // Passing n as the kind rotates through the three coordinate ranges as the count
            // grows.
            const auto v = randomPoints(rng, n, n);
            Rect k{}, c{};
            BoundingRectAligned(v.data(), n, &k.x, &k.y, &k.w, &k.h);
            orvBoundingRectangleC(v.data() + 1, n, &c.x, &c.y, &c.w, &c.h);
            EXPECT_TRUE(k == reference(v.data(), n)) << target << " n " << n;
            EXPECT_TRUE(c == reference(v.data() + 1, n)) << target << " n " << n;
        }
    });
    // Null outputs are skipped by the kernel and the reference form.
    const uint32_t xy[4] = {5, 6, 1, 9};
    // The points are (5, 6) and (1, 9), so the width is 5 - 1 = 4. The same variable then receives
    // the smallest y, 6.
    uint32_t w = 0;
    BoundingRectAligned(xy, 2, nullptr, nullptr, &w, nullptr);
    EXPECT_EQ(w, 4u);
    orvBoundingRectangleC(xy, 2, nullptr, &w, nullptr, nullptr);
    EXPECT_EQ(w, 6u);
}

TEST_F(BoundRectTest, ExactCases) {
    const uint32_t none[2] = {9, 9};
    EXPECT_TRUE(entry(none, 0) == (Rect{0, 0, 0, 0}));
    const uint32_t one[2] = {7, 9};
    EXPECT_TRUE(entry(one, 1) == (Rect{7, 9, 0, 0}));
    const uint32_t two[4] = {1, 5, 4, 2};
    EXPECT_TRUE(entry(two, 2) == (Rect{1, 2, 3, 3}));
    // As unsigned values the smallest x is 1 and the width 0x7FFFFFFF; a signed minimum would pick
    // 0x80000000 instead.
    const uint32_t big[4] = {0x80000000u, 0, 1, 0};
    EXPECT_TRUE(entry(big, 2) == (Rect{1, 0, 0x7FFFFFFFu, 0}));
}

TEST_F(BoundRectTest, PoolFromAThousandPoints) {
    Rng rng(3813);
    platform_set_workers(4);
    for (uint32_t n : {999u, 1000u}) {
        const auto v = randomPoints(rng, n, 0);
        // The counter runs on across calls, so the difference isolates this one: no submissions at
        // 999 points, one per worker at 1000.
        const uint64_t before = orvt::counts().submits;
        entry(v.data(), n);
        EXPECT_EQ(orvt::counts().submits - before, n < 1000 ? 0u : 4u) << n;
    }
    // A refused submission: the caller computes that worker's points.
    const auto v = randomPoints(rng, 5000, 1);
    platform_refuse_submit(2);
    EXPECT_TRUE(entry(v.data(), 5000) == reference(v.data(), 5000));
}

TEST_F(BoundRectTest, BadArguments) {
    const uint32_t xy[2] = {1, 1};
    uint32_t a = 11, b = 11, c = 11, d = 11;
    uint32_t* outs[4] = {&a, &b, &c, &d};
    // Round -1 passes a null list with all outputs valid; rounds 0 to 3 pass a valid list with one
    // output null.
    for (int i = -1; i < 4; ++i) {
        orvt::LogCapture log;
        uint32_t* o[4] = {outs[0], outs[1], outs[2], outs[3]};
        if (i >= 0) o[i] = nullptr;
        orvBoundingRectangle(i < 0 ? nullptr : xy, 1, o[0], o[1], o[2], o[3]);
        EXPECT_EQ(log.count("Assert failure encountered"), 1u);
        // Four untouched values of 11 add up to 44, so a rejected call must not have written the
        // outputs that were valid.
        EXPECT_EQ(a + b + c + d, 44u);
    }
}

#if ORVIK_HAVE_OPENCV
TEST_F(BoundRectTest, EqualsOpenCv) {
    Rng rng(3814);
    for (uint32_t n : {1u, 3u, 50u, 999u, 1000u, 20000u}) {
        std::vector<cv::Point> pts;
        std::vector<uint32_t> xy;
        for (uint32_t i = 0; i < n; ++i) {
            const int x = int(rng.range(0, 1919)), y = int(rng.range(0, 1079));
            pts.emplace_back(x, y);
            xy.push_back(uint32_t(x));
            xy.push_back(uint32_t(y));
        }
        const cv::Rect r = cv::boundingRect(pts);
        // OpenCV counts both end pixels in its size: x from 3 to 7 is a width of 5 there and 4
        // here, hence the minus 1.
        EXPECT_TRUE(entry(xy.data(), n) == (Rect{uint32_t(r.x), uint32_t(r.y), uint32_t(r.width - 1),
                                                 uint32_t(r.height - 1)}))
            << n;
    }
}
#endif

}  // namespace
