// Contour drawing: the exact cases of small contours (the half-open fill,
// the line rule, merged edges, hole fills), found contours drawn against
// OpenCV's drawContours (the fill inside OpenCV's and short of it only on
// border pixels; outlines inside OpenCV's), the colour forms against the
// grey one channel by channel, points outside the image, refused work
// blocks and bad arguments.
#include <algorithm>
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

// Contours by hand: point lists, a hierarchy and hole flags.
struct Set {
    // Each inner vector is one contour laid flat as x, y, x, y, so a contour of n points holds 2n
    // numbers.
    std::vector<std::vector<uint32_t>> pts;
    std::vector<orvContourHierarchy> hier = {};
    std::vector<uint32_t> hole = {};
    std::vector<uint32_t> counts = {};
    std::vector<uint32_t*> starts = {};
    // Has to run after the last change to pts and before a draw: starts holds raw pointers into
    // the inner vectors, which go stale when a point list reallocates or is replaced. Counts are
    // in points, so a list of 16 numbers counts as 8.
    void finish() {
        counts.clear();
        starts.clear();
        for (auto& p : pts) {
            counts.push_back(uint32_t(p.size() / 2));
            starts.push_back(p.data());
        }
        // Without a given hierarchy, the contours become siblings in one chain, in the order next,
        // previous, child, parent. Three contours give {1, -1, -1, -1}, {2, 0, -1, -1} and {-1, 1,
        // -1, -1}. The chain is built only while hier is empty, so contours added after a first
        // finish() would not be linked in.
        if (hier.empty())
            for (size_t i = 0; i < pts.size(); ++i)
                hier.push_back({i + 1 < pts.size() ? int32_t(i + 1) : -1, int32_t(i) - 1, -1, -1});
        if (hole.empty()) hole.assign(pts.size(), 0);
    }
};

// Runs finish() itself, which is why the set is not const; tests that call the library directly
// must do that first. With holes false the hole flags go in as null, which is a different case
// from an array of zeros.
void drawGrey(GuardedImage& img, uint32_t w, uint32_t h, Set& s, int32_t thickness, int32_t color, int32_t hcolor,
              bool holes = true) {
    s.finish();
    orvDrawContouru8(img.data(), w, h, img.stride(), uint32_t(s.pts.size()), holes ? s.hole.data() : nullptr,
                     s.counts.data(), s.starts.data(), 0, nullptr, s.hier.data(), 0, thickness, color, hcolor);
}

// Collects the pixels equal to v exactly, so the image must be filled with some other value
// beforehand, or untouched background would count as painted.
std::set<std::pair<uint32_t, uint32_t>> painted(const GuardedImage& img, uint32_t w, uint32_t h, uint8_t v) {
    std::set<std::pair<uint32_t, uint32_t>> r;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            if (img.row(y)[x] == v) r.insert({x, y});
    return r;
}
using Pixels = std::set<std::pair<uint32_t, uint32_t>>;

class DrawContourTest : public orvt::PlatformTest {};

TEST_F(DrawContourTest, ExactCases) {
    // The eight border pixels of a 3x3 square with its corners at (1, 1) and (3, 3), listed down
    // the left side first; the centre (2, 2) is not in the list.
    const std::vector<uint32_t> square{1, 1, 1, 2, 1, 3, 2, 3, 3, 3, 3, 2, 3, 1, 2, 1};
    {
        GuardedImage img(6, 6);
        img.fill(0);
        Set s{{square}};
        drawGrey(img, 6, 6, s, 0, 7, 0);
        // Seven of the nine pixels: row 1 is painted across columns 1 to 3, while rows 2 and 3
        // stop before column 3. The right-hand edge is therefore exclusive except along the top
        // edge.
        EXPECT_EQ(painted(img, 6, 6, 7), (Pixels{{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}}));
        EXPECT_TRUE(img.damage().empty());
    }
    // Thickness 7 must give the same eight pixels as thickness 1: a positive value selects the
    // outline and does not widen it.
    for (int32_t t : {1, 7}) {  // outlines: the border itself
        GuardedImage img(6, 6);
        img.fill(0);
        Set s{{square}};
        drawGrey(img, 6, 6, s, t, 7, 0);
        Pixels want;
        for (size_t i = 0; i < square.size(); i += 2) want.insert({square[i], square[i + 1]});
        EXPECT_EQ(painted(img, 6, 6, 7), want) << t;
    }
    // A line walked down column 5 and back up again, eight points over five distinct pixels. The
    // fill is expected to keep the top pixel only and the outline the top two, so neither mode
    // promises to paint each listed point.
    const std::vector<uint32_t> spike{5, 1, 5, 2, 5, 3, 5, 4, 5, 5, 5, 4, 5, 3, 5, 2};
    for (int32_t t : {0, 1}) {
        GuardedImage img(8, 8);
        img.fill(0);
        Set s{{spike}};
        drawGrey(img, 8, 8, s, t, 9, 0);
        EXPECT_EQ(painted(img, 8, 8, 9), t ? (Pixels{{5, 1}, {5, 2}}) : (Pixels{{5, 1}})) << t;
    }
    for (int32_t t : {0, 1}) {  // one point
        GuardedImage img(4, 4);
        img.fill(0);
        Set s{{{2, 2}}};
        drawGrey(img, 4, 4, s, t, 9, 0);
        EXPECT_EQ(painted(img, 4, 4, 9).size(), t ? 1u : 0u);
    }
    {  // nContours 0 draws nothing
        GuardedImage img(4, 4);
        img.fill(0);
        Set s{{square}};
        s.finish();
        orvDrawContouru8(img.data(), 4, 4, 0, 0, nullptr, s.counts.data(), s.starts.data(), 0, nullptr,
                         s.hier.data(), 0, 0, 9, 0);
        EXPECT_TRUE(painted(img, 4, 4, 9).empty());
    }
    // A ring: a 7x7 outer border and a hole border around a 3x3 hole. The
    // hole fill happens in outline mode too; without hole flags the
    // even-odd fill still leaves the hole unpainted.
    std::vector<uint32_t> outer, hole;
    // The outer border runs down, right, up and then left, and each loop starts one past the
    // corner already added, so no corner is doubled: 7 + 6 + 6 + 5 = 24 points.
    for (uint32_t y = 1; y <= 7; ++y) outer.insert(outer.end(), {1, y});
    for (uint32_t x = 2; x <= 7; ++x) outer.insert(outer.end(), {x, 7});
    for (uint32_t y = 6; y >= 1; --y) outer.insert(outer.end(), {7, y});
    for (uint32_t x = 6; x >= 2; --x) outer.insert(outer.end(), {x, 1});
    // The hole's border (the foreground pixels around the 3x3 hole at 3..5).
    for (uint32_t x = 2; x <= 6; ++x) hole.insert(hole.end(), {x, 2});
    // The hole's border turns the other way, right along the top first and then down, and has 5 +
    // 4 + 4 + 3 = 16 points.
    for (uint32_t y = 3; y <= 6; ++y) hole.insert(hole.end(), {6, y});
    for (uint32_t x = 5; x >= 2; --x) hole.insert(hole.end(), {x, 6});
    for (uint32_t y = 5; y >= 3; --y) hole.insert(hole.end(), {2, y});
    for (int32_t t : {0, 1}) {
        GuardedImage img(9, 9);
        img.fill(0);
        // Contour 0 names contour 1 as its child and contour 1 names 0 as its parent; the flags
        // {0, 1} mark the second one as a hole. The centre (4, 4) must then take the hole colour 4
        // in both modes.
        Set s{{outer, hole}, {{-1, -1, 1, -1}, {-1, -1, -1, 0}}, {0, 1}};
        drawGrey(img, 9, 9, s, t, 9, 4);
        EXPECT_EQ(img.row(4)[4], 4) << "the hole filled with its colour, thickness " << t;
        // The same ring without flags, filled whatever t is. A row through the centre crosses the
        // outer and the hole border, so the centre stays 0, while (2, 1) on the ring itself gets
        // 9.
        GuardedImage plain(9, 9);
        plain.fill(0);
        Set s2{{outer, hole}, {{-1, -1, 1, -1}, {-1, -1, -1, 0}}, {0, 1}};
        drawGrey(plain, 9, 9, s2, 0, 9, 4, false);
        EXPECT_EQ(plain.row(4)[4], 0);
        EXPECT_EQ(plain.row(1)[2], 9);
    }
}

// Points far outside the image, an edge's column difference past 32 bits
// (3 * 2^30; its slope 3 is exact in single precision, its crossings near
// the image round to column 0): the triangle right of that edge covers the
// whole image. The sanitizer run checks the differences' arithmetic.
TEST_F(DrawContourTest, PointsFarOutside) {
    // The point lists are unsigned but carry signed coordinates, so a negative value travels as
    // its two's complement bits.
    auto u = [](int64_t v) { return uint32_t(int32_t(v)); };
    const int64_t X = 1610612736, Y = 536870912;
    // The long edge goes from (-X, -Y) to (X, Y), so its column difference is 3221225472, above
    // the int32 maximum of 2147483647. The first point is repeated at the end, which makes the
    // closing edge empty.
    const std::vector<uint32_t> tri{u(-X), u(-Y), u(X), u(Y), u(X), u(-Y), u(-X), u(-Y)};
    GuardedImage img(8, 8);
    img.fill(0);
    Set s{{tri}};
    drawGrey(img, 8, 8, s, 0, 7, 0);
    // Computed exactly, the edge would cross row y at column 3y and leave pixels to its left
    // unpainted. Floats near 1.6e9 are 128 apart, so those small offsets vanish and all 64 pixels
    // are expected. A more precise slope calculation would change this number.
    EXPECT_EQ(painted(img, 8, 8, 7).size(), 64u);
    EXPECT_TRUE(img.damage().empty());
}

TEST_F(DrawContourTest, ColourFormsEqualTheGreyOne) {
    Rng rng(3841);
    for (int iter = 0; iter < 40; ++iter) {
        const uint32_t w = uint32_t(rng.range(5, 60)), h = uint32_t(rng.range(5, 40));
        Set s;
        for (int k = int(rng.range(1, 4)); k > 0; --k) {
            std::vector<uint32_t> p;
            for (int n = int(rng.range(1, 12)); n > 0; --n)
                p.insert(p.end(), {uint32_t(rng.range(0, w + 3)), uint32_t(rng.range(0, h + 3))});
            s.pts.push_back(p);
        }
        // The two colour calls below bypass drawGrey, so the pointers and the default hierarchy
        // must be ready here. The later finish() calls in drawGrey only rebuild the same values.
        s.finish();
        const int32_t t = int32_t(rng.range(0, 1));
        const int32_t col[3] = {11, 22, 33}, hc[3] = {44, 55, 66};
        // Both strides are wider than the row, by 6 bytes and by 2, so a routine that took rows as
        // packed would put pixels in the wrong place.
        GuardedImage il(3 * w, h, 3 * w + 6), pl(w, 3 * h, w + 2);
        il.fill(0);
        pl.fill(0);
        orvDrawContourInterleavedu8(il.data(), w, h, il.stride(), uint32_t(s.pts.size()), s.hole.data(),
                                    s.counts.data(), s.starts.data(), 0, nullptr, s.hier.data(), 0, t, col[0], col[1],
                                    col[2], hc[0], hc[1], hc[2]);
        // Planar: three planes of h rows at the stride, one buffer.
        orvDrawContourPlanaru8(pl.data(), w, h, pl.stride(), uint32_t(s.pts.size()), s.hole.data(), s.counts.data(),
                               s.starts.data(), 0, nullptr, s.hier.data(), 0, t, col[0], col[1], col[2], hc[0], hc[1],
                               hc[2]);
        ASSERT_TRUE(il.damage().empty());
        ASSERT_TRUE(pl.damage().empty());
        for (int c = 0; c < 3; ++c) {
            GuardedImage g(w, h);
            g.fill(0);
            drawGrey(g, w, h, s, t, col[c], hc[c]);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    ASSERT_EQ(il.row(y)[3 * x + c], g.row(y)[x]) << iter << " interleaved " << c;
                    // Plane c begins at row c * h of the shared buffer: with h = 10, row 3 of the
                    // third plane is row 23.
                    ASSERT_EQ(pl.row(uint32_t(c) * h + y)[x], g.row(y)[x]) << iter << " planar " << c;
                }
        }
    }
}

TEST_F(DrawContourTest, RefusedBlocksAndBadArguments) {
    const std::vector<uint32_t> square{1, 1, 1, 2, 1, 3, 2, 3, 3, 3, 3, 2, 3, 1, 2, 1};
    GuardedImage img(6, 6);
    img.fill(0);
    Set s{{square}};
    s.finish();
    {
        orvt::LogCapture log;
        // Refusal stays on until it is switched off, so it is lifted straight after the call,
        // before anything else needs the heap.
        platform_heap_refuse_all(1);
        orvDrawContouru8(img.data(), 6, 6, 0, 1, nullptr, s.counts.data(), s.starts.data(), 0, nullptr, s.hier.data(),
                         0, 0, 9, 0);
        platform_heap_refuse_all(0);
        EXPECT_TRUE(log.has("orvDrawContouru8C - malloc failed")) << log.dump();
    }
    {
        orvt::LogCapture log;
        // Here the first block is granted and the second refused, so the failure comes from a
        // later step, and the log must name that step instead of the entry.
        platform_heap_refuse_nth(2);
        orvDrawContouru8(img.data(), 6, 6, 0, 1, nullptr, s.counts.data(), s.starts.data(), 0, nullptr, s.hier.data(),
                         0, 0, 9, 0);
        platform_heap_refuse_all(0);
        EXPECT_TRUE(log.has("iorvFillEgdeBuffer")) << log.dump();
    }
    EXPECT_TRUE(painted(img, 6, 6, 9).empty());
    // Four calls, each wrong in one way: no image, a stride of 5 for 6 columns, no counts, and an
    // interleaved stride of 4 where 2 pixels need 6 bytes. One assert each makes the total of 4.
    // Stride 0 is no error, as the accepted calls show.
    orvt::LogCapture log;
    orvDrawContouru8(nullptr, 6, 6, 0, 1, nullptr, s.counts.data(), s.starts.data(), 0, nullptr, s.hier.data(), 0, 0,
                     9, 0);
    orvDrawContouru8(img.data(), 6, 6, 5, 1, nullptr, s.counts.data(), s.starts.data(), 0, nullptr, s.hier.data(), 0,
                     0, 9, 0);
    orvDrawContouru8(img.data(), 6, 6, 0, 1, nullptr, nullptr, s.starts.data(), 0, nullptr, s.hier.data(), 0, 0, 9,
                     0);
    orvDrawContourInterleavedu8(img.data(), 2, 6, 4, 1, nullptr, s.counts.data(), s.starts.data(), 0, nullptr,
                                s.hier.data(), 0, 0, 9, 9, 9, 0, 0, 0);
    EXPECT_EQ(log.count("Assert failure encountered"), 4u) << log.dump();
    EXPECT_TRUE(painted(img, 6, 6, 9).empty());
    // A hierarchy pointing past nContours and at itself ends its chain.
    std::vector<orvContourHierarchy> loop{{0, -1, 5, -1}};
    // The entry is its own next contour, and its child 5 is out of range for a single contour. The
    // call must return, with the eight border pixels drawn.
    orvDrawContouru8(img.data(), 6, 6, 0, 1, nullptr, s.counts.data(), s.starts.data(), 0, nullptr, loop.data(), 0, 1,
                     9, 0);
    EXPECT_EQ(painted(img, 6, 6, 9).size(), 8u);
}

#if ORVIK_HAVE_OPENCV
TEST_F(DrawContourTest, FoundContoursAgainstOpenCv) {
    Rng rng(3842);
    for (int iter = 0; iter < 60; ++iter) {
        const uint32_t w = uint32_t(rng.range(10, 80)), h = uint32_t(rng.range(10, 60));
        cv::Mat mask = cv::Mat::zeros(int(h), int(w), CV_8UC1);
        for (int k = int(rng.range(1, 6)); k > 0; --k)
            cv::ellipse(mask, cv::Point(int(rng.range(0, w)), int(rng.range(0, h))),
                        cv::Size(int(rng.range(2, 20)), int(rng.range(2, 15))), double(rng.range(0, 180)), 0, 360,
                        cv::Scalar(k % 3 ? 255 : 0), -1);
        // Clearing the outermost rows and columns keeps the foreground, and with it each contour
        // point, off the image's edge.
        mask.row(0).setTo(0), mask.row(int(h) - 1).setTo(0), mask.col(0).setTo(0), mask.col(int(w) - 1).setTo(0);
        std::vector<std::vector<cv::Point>> cvc;
        std::vector<cv::Vec4i> cvh;
        // The clone keeps the mask intact for the copy into src below. CHAIN_APPROX_NONE stores
        // each border pixel, which the border set needs; a shortened chain would leave gaps in it.
        cv::findContours(mask.clone(), cvc, cvh, cv::RETR_TREE, cv::CHAIN_APPROX_NONE);
        if (cvc.empty() || cvc.size() > 126) continue;
        // Our contours of the same mask.
        GuardedImage src(w, h);
        for (uint32_t y = 0; y < h; ++y) std::memcpy(src.row(y), mask.ptr(int(y)), w);
        void* handle = orvFindContoursAllocate(w);
        std::vector<uint32_t> buf(8 * w * h), counts(126), hole(126);
        std::vector<uint32_t*> starts(126);
        std::vector<orvContourHierarchy> hier(126);
        uint32_t n = 0;
        orvFindContoursTreeu8(src.data(), w, h, 0, 126, &n, hole.data(), counts.data(), starts.data(), buf.data(),
                              uint32_t(buf.size()), hier.data(), handle);
        // The handle can go before drawing, because the draw calls work from the caller's own
        // arrays.
        orvFindContoursDelete(handle);
        ASSERT_EQ(n, cvc.size());
        // Only the number of contours is compared with OpenCV; after that each library draws its
        // own list. This set gives the pixels where the fills may differ.
        Pixels border;
        for (auto& c : cvc)
            for (auto& p : c) border.insert({uint32_t(p.x), uint32_t(p.y)});
        for (int32_t t : {0, 1}) {
            GuardedImage img(w, h);
            img.fill(0);
            orvDrawContouru8(img.data(), w, h, 0, n, nullptr, counts.data(), starts.data(), 0, nullptr, hier.data(), 0,
                             t, 200, 0);
            cv::Mat ref = cv::Mat::zeros(int(h), int(w), CV_8UC1);
            // Index -1 with the largest level draws the contours at each depth of the tree. On our
            // side the hole flags are null, so nested holes rest on the even-odd fill.
            cv::drawContours(ref, cvc, -1, cv::Scalar(200), t ? 1 : cv::FILLED, cv::LINE_8, cvh, INT32_MAX);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const bool ours = img.row(y)[x] == 200, theirs = ref.at<uint8_t>(int(y), int(x)) == 200;
                    // Holds in both modes: nothing may be painted that OpenCV leaves out. The
                    // reverse is checked for fills only, and a missing pixel is accepted there if
                    // it lies on a border.
                    ASSERT_FALSE(ours && !theirs) << iter << " t " << t << " (" << x << ", " << y << ") beyond OpenCV";
                    if (!t) {
                        ASSERT_FALSE(theirs && !ours && !border.count({x, y}))
                            << iter << " (" << x << ", " << y << ") missing inside";
                    }
                }
        }
    }
}
#endif

}  // namespace
