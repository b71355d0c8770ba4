// Hough circles: the detector against a reference of its definition on small
// images (over the same Canny edges and Sobel gradients); every pool path
// and worker count equal to the caller's thread; synthetic discs found at
// their centres and radii through noise; the radius rules, thresholds,
// caps and the scratch check; the descending sort and the block sequences;
// bad arguments, refused blocks and guard bytes; OpenCV's HoughCircles as a
// sanity check.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "orvik.h"
#include "orvt.h"
#include "platform_control.h"
#include "shape/houghcircle/houghcircle.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::Rng;
namespace hc = orv::houghcircle;

// One set of detector arguments. The high Canny threshold is canny, and half of it serves as the
// low one. An rMax of 0 is not an empty range but a search up to the larger image side.
struct Params {
    uint32_t maxCircle = 16, minDist = 10, canny = 100, acc = 15, rMin = 5, rMax = 0;
};

struct Circle {
    int32_t x, y, r;
    bool operator==(const Circle& o) const { return x == o.x && y == o.y && r == o.r; }
};

std::string str(const std::vector<Circle>& v) {
    std::string s;
    for (const auto& c : v) s += "(" + std::to_string(c.x) + "," + std::to_string(c.y) + " r" + std::to_string(c.r) + ")";
    return s;
}

// The detector with a scratch of 16 w h bytes followed by guard bytes, and
// guard records after the caller's capacity.
std::vector<Circle> detect(const std::vector<uint8_t>& img, uint32_t w, uint32_t h, uint32_t stride, const Params& p,
                           size_t dataBytes = 0) {
    const size_t bytes = dataBytes ? dataBytes : size_t(16) * w * h;
    // Sixty-four bytes of 0xC3 follow the scratch, so a write past its end shows up as a changed
    // byte after the call.
    std::vector<uint8_t> data(bytes + 64, 0xC3);
    // The three spare records catch writes past maxCircle. They also keep the pointer non-null
    // when maxCircle is 0, which would otherwise run into the detector's null argument check. The
    // fill of -9 cannot be mistaken for a centre, since centres are cell indices and never
    // negative.
    std::vector<orvHoughCircle> out(p.maxCircle + 3, orvHoughCircle{-9, -9, -9});
    // The preset exceeds the maxCircle values used here, so a call that returns without writing
    // the count fails the limit check below.
    uint32_t n = 999;
    orvHoughCircleu8(img.data(), w, h, stride, out.data(), &n, p.maxCircle, p.minDist, p.canny, p.acc, p.rMin, p.rMax,
                     data.data());
    for (size_t i = bytes; i < data.size(); ++i) EXPECT_EQ(data[i], 0xC3) << "scratch guard byte " << i - bytes;
    EXPECT_LE(n, p.maxCircle);
    // The start is clamped to the array size, so a wrong count is reported by the check above and
    // does not lead to reads outside the vector.
    for (size_t i = std::min<size_t>(n, out.size()); i < out.size(); ++i) EXPECT_EQ(out[i].x, -9) << "record " << i;
    std::vector<Circle> v;
    for (uint32_t i = 0; i < n && i < out.size(); ++i) v.push_back({out[i].x, out[i].y, out[i].radius});
    return v;
}

// ---- reference of the definition ----

int32_t roundAway(double v) { return int32_t(v + (v >= 0 ? 0.5 : -0.5)); }

// Works in the detector's stages but in the plainest form: edge pixels vote along their gradient,
// local maxima of the votes become candidates sorted by count, and each candidate takes the radius
// best supported by the edge points around it. Edges, gradients and the sort come from the
// library, so a mismatch points at voting, peak search or radius estimation. If edgePoints is
// given it receives the number of edge pixels with a nonzero gradient.
std::vector<Circle> reference(const std::vector<uint8_t>& img, uint32_t w, uint32_t h, uint32_t stride, const Params& p,
                              size_t* edgePoints = nullptr) {
    std::vector<uint8_t> edge(size_t(w) * h, 0);
    std::vector<int16_t> gx(size_t(w) * h, 0), gy(size_t(w) * h, 0);
    // The low threshold is half the high one but at least 1: canny 100 gives 50, while 0 and 1
    // both give 1.
    orvFilterCanny3x3u8_v2(img.data(), w, h, stride, edge.data(), w, std::max<int32_t>(int32_t(p.canny >> 1), 1),
                           int32_t(p.canny));
    // The gradient stride is in bytes, hence 2 * w for rows of w 16-bit values.
    orvImageGradientSobelPlanars16_v3(img.data(), w, h, stride, gx.data(), gy.data(), 2 * w);
    // An rMax above rMin is taken as it is, a nonzero one at or below rMin becomes rMin + 2, and 0
    // becomes the larger side. So 24 and 20 search 24 to 26, and 10 and 0 on a 120x100 image
    // search 10 to 120.
    const uint32_t rMin = p.rMin, rMax = p.rMax > p.rMin ? p.rMax : p.rMax ? p.rMin + 2 : std::max(w, h);
    const uint32_t pitch = w + 2;
    // Rows are two cells wider than the image. Votes land in the first w columns, and an index
    // divides back into row and column by this pitch, not by w.
    std::vector<int32_t> acc(size_t(pitch) * (h + 2), 0);
    std::vector<std::pair<uint32_t, uint32_t>> pts;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const int32_t dx = gx[y * w + x], dy = gy[y * w + x];
            // A zero gradient has no direction, and its length would be a division by zero below.
            if (!edge[y * w + x] || (!dx && !dy)) continue;
            const float m = std::sqrt(float(dx * dx + dy * dy));
            // The unit direction in fixed point with 10 fraction bits. A gradient of (30, 40) has
            // length 50 and gives 614 and 819; ten steps along it from x = 20 reach 20480 + 6140 =
            // 26620, which is column 25 after the shift.
            const int32_t sx = roundAway(double(float(dx) * 1024.f / m)), sy = roundAway(double(float(dy) * 1024.f / m));
            // The centre may lie on either side of the edge, since a disc can be brighter or
            // darker than its surroundings, so both directions vote.
            for (int sgn : {1, -1})
                for (uint32_t r = rMin; r <= rMax; ++r) {
                    // Position after (r - rMin) steps from the start at rMin.
                    const int64_t X = int64_t(x) * 1024 + int64_t(r) * sgn * sx, Y = int64_t(y) * 1024 + int64_t(r) * sgn * sy;
                    // The shift rounds down, so a position just left of or above the image becomes
                    // -1 and ends the ray. A division would round it to 0 and add a vote to the
                    // border.
                    const int64_t c = X >> 10, rw = Y >> 10;
                    // A ray starts from a pixel inside the image and runs straight, so once it is
                    // outside it cannot come back and the larger radii need no test.
                    if (c < 0 || rw < 0 || c >= int64_t(w) || rw >= int64_t(h)) break;
                    ++acc[size_t(rw) * pitch + size_t(c)];
                }
            // A point is kept once even though it casts two rays, and even if neither ray leaves a
            // vote. The radius step below measures distances to these points.
            pts.emplace_back(x, y);
        }
    if (edgePoints) *edgePoints = pts.size();
    std::vector<uint32_t> cand;
    // Border cells are not candidates, so the four neighbours read below always exist. Writing r +
    // 1 < h instead of r < h - 1 avoids unsigned wraparound.
    for (uint32_t r = 1; r + 1 < h; ++r)
        for (uint32_t c = 1; c + 1 < w; ++c) {
            const size_t i = size_t(r) * pitch + c;
            const int32_t v = acc[i];
            // The count must exceed the threshold and beat all four direct neighbours strictly.
            // Two equal cells side by side therefore cancel each other, while diagonal neighbours
            // are not compared.
            if (v > int32_t(p.acc) && v > acc[i - 1] && v > acc[i + 1] && v > acc[i - pitch] && v > acc[i + pitch])
                cand.push_back(uint32_t(i));
        }
    // The visiting order among equal counts is the sort's (tested on its own).
    hc::_houghSortDescent32s(cand.data(), int32_t(cand.size()), acc.data());
    for (size_t i = 1; i < cand.size(); ++i) EXPECT_GE(acc[cand[i - 1]], acc[cand[i]]);
    std::vector<Circle> out;
    // The squared minimum distance, so the comparison needs no root. It is multiplied in 64 bits
    // because a large minDist would overflow 32. Values 0 and 1 both give 1.
    const float D = p.minDist <= 1 ? 1.f : float(uint64_t(p.minDist) * p.minDist);
    for (uint32_t idx : cand) {
        if (out.size() >= p.maxCircle) break;
        // With w = 120 the pitch is 122, so index 6160 is row 50, column 60.
        const uint32_t row = idx / pitch, col = idx % pitch;
        // A candidate is measured from the middle of its cell, but accepted circles are stored
        // with whole coordinates. The distance test is therefore not symmetric: with D = 1 and a
        // circle at (10, 10), cell (9, 9) is at squared distance 0.5 and is dropped, while (11,
        // 11) is at 4.5 and stays. Moving the half pixel changes which circles survive.
        const float cx = float(col) + 0.5f, cy = float(row) + 0.5f;
        bool near = false;
        for (const auto& c : out)
            near = near || (float(c.x) - cx) * (float(c.x) - cx) + (float(c.y) - cy) * (float(c.y) - cy) < D;
        if (near) continue;
        std::vector<float> d;
        for (auto [ex, ey] : pts) {
            const float a = cy - float(ey), b = cx - float(ex), d2 = a * a + b * b;
            // Both ends of the radius range are included. Comparing squares leaves the root to the
            // points that are kept.
            if (d2 >= float(rMin) * float(rMin) && d2 <= float(rMax) * float(rMax)) d.push_back(std::sqrt(d2));
        }
        if (d.size() < 2) continue;
        // Largest first, so the loop below walks from the end of the array towards its start to
        // see growing distances.
        std::sort(d.begin(), d.end(), std::greater<float>());
        const int64_t n = int64_t(d.size());
        // Here q is the index of the nearest distance in the current group and s its value. A
        // group grows while distances stay within 1 pixel of s, not of the previous distance.
        int64_t q = n - 1;
        float s = d[size_t(q)], best = 0.f;
        uint32_t k = 0;
        for (int64_t i = n - 2; i >= 0; --i) {
            if (d[size_t(i)] > float(rMax)) break;
            if (d[size_t(i)] - s <= 1.0f) continue;
            // A distance more than 1 above s closes the group, which is entries i + 1 to q. For
            // 22.0, 20.6, 20.3, 20.0 the group closes at i = 0 with 3 points and radius d[(3 + 0)
            // / 2] = 20.6. The 22.0 then opens a group that no farther distance closes, so it is
            // never weighed.
            const uint32_t cnt = uint32_t(q - i);
            const float r = d[size_t((q + i) / 2)];
            // Compares points per unit of radius, cross-multiplied to avoid dividing by zero, so a
            // large circle does not win merely by its longer rim. With 30 points at radius 10, a
            // group of 50 at radius 20 loses, as 10 * 50 is below 20 * 30. A tie goes to the
            // later, larger radius.
            if (best * float(cnt) >= r * float(k) || (best < 1.1920929e-7f && k <= cnt)) best = r, k = cnt;
            q = i;
            s = d[size_t(i)];
        }
        // The vote threshold applies a second time, now to the number of edge points behind the
        // radius. A strong centre without such support yields no circle.
        if (k > p.acc) out.push_back({int32_t(col), int32_t(row), roundAway(double(best))});
    }
    return out;
}

// ---- scenes ----

struct Disc {
    // Centre and radius are fractional so that scenes can place discs between pixels; v is the
    // grey value inside.
    float cx, cy, r;
    uint8_t v;
};

// Bytes between w and the stride keep the plain background without noise.
std::vector<uint8_t> scene(uint32_t w, uint32_t h, uint32_t stride, const std::vector<Disc>& discs, uint8_t bg,
                           int noise, Rng& rng) {
    std::vector<uint8_t> img(size_t(stride) * h, bg);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Anti-aliased: a pixel on the rim takes its covered share.
            float v = bg;
            // Discs are painted in list order, a later one over an earlier one. A smaller disc
            // after a larger one with the same centre makes a ring.
            for (const Disc& d : discs) {
                // Full cover up to r - 0.5, none from r + 0.5 on, and one half at exactly r.
                const float cover = std::clamp(d.r + 0.5f - std::hypot(float(x) - d.cx, float(y) - d.cy), 0.f, 1.f);
                v += (float(d.v) - v) * cover;
            }
            if (noise) v += float(rng.range(-noise, noise));
            img[size_t(y) * stride + x] = uint8_t(std::clamp(std::lround(v), 0l, 255l));
        }
    return img;
}

TEST(HoughCircleTest, EqualsTheDefinitionOnSmallImages) {
    ORVT_NOT_UNDER_TSAN("single-threaded references");
    Rng rng(8111);
    platform_set_workers(1);
    size_t circles = 0;
    for (int iter = 0; iter < 30; ++iter) {
        // The heights fall on both sides of 20 and 40 rows, where the detector changes between the
        // caller's thread and the pool.
        const uint32_t w = uint32_t(rng.range(24, 90)), h = uint32_t(rng.range(8, 70));
        const uint32_t stride = w + uint32_t(rng.range(0, 5));
        std::vector<Disc> discs;
        for (int n = int(rng.range(1, 3)); n > 0; --n)
            discs.push_back({rng.f32(0, float(w)), rng.f32(0, float(h)), rng.f32(4, 25), uint8_t(rng.range(120, 255))});
        const auto img = scene(w, h, stride, discs, uint8_t(rng.range(0, 60)), int(rng.range(0, 12)), rng);
        Params p;
        p.maxCircle = uint32_t(rng.range(1, 12));
        p.minDist = uint32_t(rng.range(0, 12));
        p.canny = uint32_t(rng.range(20, 160));
        p.acc = uint32_t(rng.range(2, 20));
        p.rMin = uint32_t(rng.range(0, 8));
        // Every third case passes 0. The others draw freely and may fall at or below rMin, so the
        // three radius rules all come up.
        p.rMax = iter % 3 == 0 ? 0 : uint32_t(rng.range(0, 30));
        const auto ref = reference(img, w, h, stride, p);
        for (uint32_t workers : {1u, 3u, 16u}) {
            platform_set_workers(workers);
            const auto got = detect(img, w, h, stride, p);
            EXPECT_EQ(got, ref) << w << "x" << h << " iter " << iter << " workers " << workers << "\n got " << str(got)
                                << "\n ref " << str(ref);
        }
        // Back to one worker before the next reference, which itself calls the library's edge and
        // gradient functions.
        platform_set_workers(1);
        if (HasFailure()) return;
        circles += ref.size();
    }
    // Without a minimum, comparing empty lists would also pass.
    EXPECT_GE(circles, 30u) << "the cases find circles";
}

// Every pool path (voting above 20 rows, centres above 40) equals one worker.
TEST(HoughCircleTest, PoolPathsEqualOneWorker) {
    Rng rng(20);
    // 21 is the first height whose voting uses the pool, and 40 and 41 sit on either side of the
    // limit for the centres.
    for (uint32_t h : {21u, 40u, 41u, 97u, 160u}) {
        const uint32_t w = uint32_t(rng.range(60, 200)), stride = w + uint32_t(rng.range(0, 20));
        std::vector<Disc> discs;
        for (int n = 0; n < 4; ++n)
            discs.push_back({rng.f32(0, float(w)), rng.f32(0, float(h)), rng.f32(6, 40), uint8_t(rng.range(100, 255))});
        const auto img = scene(w, h, stride, discs, 30, 10, rng);
        Params p;
        p.acc = 6;
        p.minDist = 3;
        p.maxCircle = 40;
        platform_set_workers(1);
        // The expected result is the detector's own on one worker; its correctness is the concern
        // of the comparison with the reference.
        const auto ref = detect(img, w, h, stride, p);
        for (const auto& path : orvt::pathsWithFailures({orvt::k2Workers, orvt::k4Workers, orvt::k7Workers,
                                                         orvt::k16Workers, orvt::kSecondSubmissionRefused})) {
            path.apply();
            EXPECT_EQ(detect(img, w, h, stride, p), ref) << path.name << " " << w << "x" << h;
        }
    }
}

// The pool's rays refused: the jobs vote with atomic increments by rows of
// edge pixels instead, with the same circles.
TEST(HoughCircleTest, RefusedRaysVoteAtomically) {
    Rng rng(21);
    const uint32_t w = 150, h = 130;
    const auto img = scene(w, h, w, {{50, 50, 30, 220}, {110, 80, 25, 150}, {75, 100, 12, 250}}, 30, 6, rng);
    Params p;
    p.acc = 6;
    p.maxCircle = 30;
    size_t ne = 0;
    const auto ref = reference(img, w, h, w, p, &ne);
    ASSERT_FALSE(ref.empty());
    platform_set_workers(4);
    int hits = 0;
    // Which allocation holds the rays depends on what is allocated before them, so the refusal
    // moves on by one block per round until the log shows a refused size that fits. For 500 edge
    // points that is 32000 to 48000 bytes. Rounds that hit another block are not compared.
    for (uint32_t nth = 1; nth <= 20 && !hits; ++nth) {
        orvt::LogCapture log;
        platform_heap_refuse_nth(nth);
        const auto got = detect(img, w, h, 0, p);
        // The refusal ends before the log is examined, so the checks themselves can allocate.
        platform_heap_refuse_all(0);
        // The rays are two records of at least 32 bytes per edge point.
        for (const auto& r : log.records()) {
            unsigned bytes = 0, al = 0;
            if (std::sscanf(r.text, "_memAlign => Allocation failed: %u bytes, %u aligned", &bytes, &al) == 2 &&
                bytes >= 64 * ne && bytes <= 96 * ne) {
                ++hits;
                EXPECT_EQ(got, ref) << "refused block " << nth;
            }
        }
    }
    EXPECT_EQ(hits, 1) << "the rays' block was refused once";
}

TEST(HoughCircleTest, DiscsAreFound) {
    struct Scene {
        uint32_t w, h;
        std::vector<Disc> discs;
    };
    const Scene scenes[] = {
        {160, 120, {{80, 60, 30, 200}}},
        {320, 240, {{70, 80, 40, 220}, {230, 150, 55, 160}, {150, 200, 18, 250}}},
        {200, 19, {{100, 9, 7, 255}}},  // short image: the caller's thread throughout
        {257, 181, {{60.5f, 60.5f, 12, 230}, {180, 100, 70, 190}}},
    };
    Rng rng(5);
    for (const Scene& sc : scenes)
        for (int noise : {0, 8, 20}) {
            const auto img = scene(sc.w, sc.h, sc.w, sc.discs, 40, noise, rng);
            Params p;
            p.minDist = 20;
            p.acc = 8;
            p.rMin = 5;
            // The range 5 to 80 encloses the radii of the scenes, which run from 7 to 70.
            p.rMax = 80;
            p.canny = 120;
            const auto got = detect(img, sc.w, sc.h, 0, p);
            for (const Disc& d : sc.discs) {
                bool found = false;
                // The centre is the strongest cell of votes along Sobel
                // directions, the radius the middle of a 1-pixel group of
                // distances: within 3 pixels, 5 % of large radii.
                const float tol = std::max(3.f, 0.05f * d.r);
                // One match is enough and further circles are allowed. The tolerance is 3 up to
                // radius 60, then grows, to 3.5 at radius 70.
                for (const Circle& c : got)
                    found = found || (std::hypot(float(c.x) - d.cx, float(c.y) - d.cy) <= tol &&
                                      std::fabs(float(c.r) - d.r) <= tol);
                EXPECT_TRUE(found) << "disc " << d.cx << "," << d.cy << " r" << d.r << " noise " << noise << " in "
                                   << sc.w << "x" << sc.h << ": " << str(got);
            }
        }
}

// The same disc in an image of at most 20 rows and in a taller one.
TEST(HoughCircleTest, ShortAndTallImagesAgree) {
    Rng rng(1);
    const auto shortImg = scene(64, 20, 64, {{30, 10, 7, 220}}, 20, 0, rng);
    // Filled with the scene's background of 20, so the rows added below bring no edges. The disc
    // ends above the last short row, so there is none at the seam either.
    std::vector<uint8_t> tall(64 * 120, 20);
    std::memcpy(tall.data(), shortImg.data(), shortImg.size());
    Params p;
    p.acc = 5;
    p.rMin = 3;
    // The range must be explicit here: an rMax of 0 would search up to 64 in one image and 120 in
    // the other.
    p.rMax = 12;
    const auto a = detect(shortImg, 64, 20, 0, p);
    const auto b = detect(tall, 64, 120, 0, p);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}

TEST(HoughCircleTest, RulesAndEdgeCases) {
    Rng rng(2);
    const uint32_t w = 120, h = 100;
    const auto img = scene(w, h, w, {{60, 50, 25, 230}}, 30, 0, rng);
    Params p;
    p.acc = 6;
    const auto base = reference(img, w, h, w, p);
    ASSERT_FALSE(base.empty());
    // Flat image: no circle.
    EXPECT_TRUE(detect(std::vector<uint8_t>(size_t(w) * h, 77), w, h, 0, p).empty());
    // maxCircle 0: none written.
    Params z = p;
    z.maxCircle = 0;
    EXPECT_TRUE(detect(img, w, h, 0, z).empty());
    // Radius ranges: maxRadius 0 searches up to max(w, h); maxRadius <= minRadius means minRadius + 2.
    for (auto [rMin, rMax] : {std::pair{10u, 0u}, std::pair{10u, 10u}, std::pair{24u, 20u}, std::pair{26u, 26u},
                              std::pair{0u, 1u}, std::pair{30u, 29u}}) {
        Params q = p;
        q.rMin = rMin;
        q.rMax = rMax;
        EXPECT_EQ(detect(img, w, h, 0, q), reference(img, w, h, w, q)) << rMin << " " << rMax;
    }
    // Canny thresholds low 1 and high 1 or 0.
    for (uint32_t canny : {0u, 1u}) {
        Params c = p;
        c.canny = canny;
        EXPECT_EQ(detect(img, w, h, 0, c), reference(img, w, h, w, c)) << "canny " << canny;
    }
    // minDist <= 1 merges only candidates closer than one pixel.
    for (uint32_t md : {0u, 1u, 2u}) {
        Params c = p;
        c.minDist = md;
        c.acc = 3;
        c.maxCircle = 50;
        EXPECT_EQ(detect(img, w, h, 0, c), reference(img, w, h, w, c)) << "minDist " << md;
    }
    // Two concentric circles (a ring): the centre is reported once.
    const auto ring = scene(w, h, w, {{60, 50, 40, 200}, {60, 50, 20, 40}}, 30, 0, rng);
    Params c = p;
    c.minDist = 5;
    const auto rc = detect(ring, w, h, 0, c);
    int atCentre = 0;
    // Two pixels of slack each way. With minDist 5, a second report this close to the first would
    // mean that the merging of candidates failed.
    for (const auto& e : rc) atCentre += std::abs(e.x - 60) <= 2 && std::abs(e.y - 50) <= 2;
    EXPECT_EQ(atCentre, 1) << str(rc);
}

// Scratch at any address: the accumulator starts at its first 4-byte
// boundary; a zero stride means the width.
TEST(HoughCircleTest, ScratchAtAnyAddressAndZeroStride) {
    Rng rng(9);
    const uint32_t w = 90, h = 70;
    const auto img = scene(w, h, w, {{45, 35, 20, 220}}, 30, 4, rng);
    Params p;
    p.acc = 6;
    const auto base = detect(img, w, h, w, p);
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(detect(img, w, h, 0, p), base);
    // Offsets 1 to 3 cover the misalignments of a 4-byte cell, and 5 moves past a whole cell. The
    // results must not depend on the bytes skipped to reach the boundary.
    for (size_t offset : {1, 2, 3, 5}) {
        std::vector<uint8_t> data(size_t(16) * w * h + 16 + offset, 0x3C);
        std::vector<orvHoughCircle> out(p.maxCircle);
        uint32_t n = 0;
        orvHoughCircleu8(img.data(), w, h, 0, out.data(), &n, p.maxCircle, p.minDist, p.canny, p.acc, p.rMin, p.rMax,
                         data.data() + offset);
        std::vector<Circle> got;
        for (uint32_t i = 0; i < n; ++i) got.push_back({out[i].x, out[i].y, out[i].radius});
        EXPECT_EQ(got, base) << "offset " << offset;
        for (size_t i = 0; i < offset; ++i) EXPECT_EQ(data[i], 0x3C) << "before the scratch";
        for (size_t i = offset + size_t(16) * w * h; i < data.size(); ++i) EXPECT_EQ(data[i], 0x3C) << "after it";
    }
}

// The scratch of 16 w h bytes cannot hold the areas of tiny images or of
// strides far above the width: refused before anything is written.
TEST(HoughCircleTest, ScratchTooSmallIsRefused) {
    Rng rng(3);
    for (auto [w, h, stride] : {std::tuple{4u, 4u, 4u}, std::tuple{3u, 40u, 3u}, std::tuple{64u, 64u, 400u}}) {
        const auto img = scene(w, h, stride, {{float(w) / 2, float(h) / 2, 2, 200}}, 0, 0, rng);
        const size_t bytes = size_t(16) * w * h;
        std::vector<uint8_t> data(bytes, 0x5A);
        orvHoughCircle out[2];
        uint32_t n = 999;
        orvt::LogCapture log;
        orvHoughCircleu8(img.data(), w, h, stride, out, &n, 2, 1, 50, 1, 1, 0, data.data());
        // A scratch that is too small sets the count to 0, unlike a bad argument, which leaves it
        // untouched.
        EXPECT_EQ(n, 0u);
        EXPECT_TRUE(log.has("please allocate larger buffer", 4)) << w << "x" << h << log.dump();
        EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](uint8_t b) { return b == 0x5A; })) << w << "x" << h;
    }
    // A dense image whose candidate and distance arrays overflow 16 w h.
    const uint32_t w = 24, h = 24;
    std::vector<uint8_t> img(size_t(w) * h);
    rng.fill(img.data(), img.size());
    Params p;
    p.acc = 0;
    p.canny = 1;
    p.rMin = 0;
    orvt::LogCapture log;
    const auto got = detect(img, w, h, 0, p);
    // Whether this image overflows depends on its random content, so the refusal is not demanded.
    // If it happens no circle may come back, and in both cases detect checks the guard bytes.
    if (log.has("please allocate larger buffer")) {
        EXPECT_TRUE(got.empty());
    }
}

TEST(HoughCircleTest, BadArgumentsAndRefusedBlocks) {
    Rng rng(4);
    const uint32_t w = 80, h = 60;
    const auto img = scene(w, h, w, {{40, 30, 15, 220}}, 20, 0, rng);
    std::vector<uint8_t> data(16 * w * h);
    orvHoughCircle out[4];
    uint32_t n = 999;
    struct Case {
        const char* what;
        const uint8_t* src;
        uint32_t w, h;
        orvHoughCircle* c;
        uint32_t* pn;
        void* d;
    };
    const Case cases[] = {{"src", nullptr, w, h, out, &n, data.data()},   {"width", img.data(), 0, h, out, &n, data.data()},
                          {"height", img.data(), w, 0, out, &n, data.data()}, {"circles", img.data(), w, h, nullptr, &n, data.data()},
                          {"count", img.data(), w, h, out, nullptr, data.data()}, {"data", img.data(), w, h, out, &n, nullptr}};
    for (const Case& c : cases) {
        orvt::LogCapture log;
        orvHoughCircleu8(c.src, c.w, c.h, 0, c.c, c.pn, 4, 5, 100, 5, 5, 0, c.d);
        EXPECT_EQ(log.count("in: orvHoughCircleu8"), 1u) << c.what;
        // The count keeps its preset value, so the arguments are rejected before any output is
        // written.
        EXPECT_EQ(n, 999u) << c.what;
    }
    Params p;
    p.acc = 5;
    // Shows that the scene has a circle when memory is available; otherwise the empty result at
    // the end would prove nothing.
    ASSERT_FALSE(detect(img, w, h, 0, p).empty());
    // Any one block refused (the edge functions' own, a sequence block, the
    // sort's stack): the call still ends with every block released.
    for (uint32_t workers : {1u, 4u})
        for (uint32_t nth = 1; nth <= 12; ++nth) {
            platform_set_workers(workers);
            platform_heap_refuse_nth(nth);
            // The circles are ignored because they depend on which block was refused. The count
            // limit and guard checks inside detect still apply.
            detect(img, w, h, 0, p);
            platform_heap_refuse_all(0);
        }
    // Every block refused: no circle.
    platform_heap_refuse_all(1);
    // The count must also be written, since detect's preset of 999 would break its limit check.
    EXPECT_TRUE(detect(img, w, h, 0, p).empty());
    platform_heap_refuse_all(0);
}

TEST(HoughCircleTest, SortOrdersDescending) {
    Rng rng(6);
    for (int iter = 0; iter < 300; ++iter) {
        // The first 60 rounds take the lengths 0 to 59 in turn, so empty, single and very short
        // arrays are certain to occur; later ones are random up to 5000.
        const int32_t n = int32_t(iter < 60 ? iter : rng.range(0, 5000));
        // At least one key, so the key pointer stays non-null for n = 0.
        std::vector<int32_t> keys(size_t(std::max(n, 1)));
        const int kind = iter % 5;
        for (int32_t i = 0; i < n; ++i)
            keys[size_t(i)] = kind == 0   ? int32_t(rng.u32())
                              : kind == 1 ? int32_t(rng.range(-3, 3))
                              : kind == 2 ? i
                              : kind == 3 ? -i
                                          : int32_t(rng.range(0, 40));
        std::vector<uint32_t> idx(static_cast<size_t>(n));
        std::iota(idx.begin(), idx.end(), 0u);
        std::shuffle(idx.begin(), idx.end(), rng.engine());
        // Equal counts have no prescribed order, but it must repeat: it decides which of two close
        // candidates is accepted first, and the reference relies on the same order.
        auto again = idx;
        hc::_houghSortDescent32s(idx.data(), n, keys.data());
        hc::_houghSortDescent32s(again.data(), n, keys.data());
        EXPECT_EQ(idx, again) << "same input, same order";
        for (size_t i = 1; i < idx.size(); ++i) ASSERT_GE(keys[idx[i - 1]], keys[idx[i]]) << n << " at " << i;
        auto sortedIdx = idx;
        std::sort(sortedIdx.begin(), sortedIdx.end());
        // Descending keys alone would also hold if an index were lost and another doubled; sorted,
        // the indices must be exactly 0 to n - 1.
        for (size_t i = 0; i < sortedIdx.size(); ++i) ASSERT_EQ(sortedIdx[i], i) << "a permutation";
    }
    // Its stack refused: reported, the array left as it was.
    std::vector<int32_t> keys = {1, 5, 3};
    std::vector<uint32_t> idx = {0, 1, 2};
    orvt::LogCapture log;
    platform_heap_refuse_all(1);
    hc::_houghSortDescent32s(idx.data(), 3, keys.data());
    platform_heap_refuse_all(0);
    EXPECT_TRUE(log.has("in: _houghSortDescent32s"));
    EXPECT_EQ(idx, (std::vector<uint32_t>{0, 1, 2}));
}

TEST(HoughCircleTest, SequencesOverBlocks) {
    orvMemStorage st{nullptr, nullptr, hc::kStorageBlockSize, 0};
    hc::MemSeq seq = hc::makeSeq(&st, 8, hc::kPointsPerBlock);
    // Two full blocks and a partly filled third, so the copy crosses two block boundaries and has
    // to stop inside the last block.
    const uint32_t n = 2 * hc::kPointsPerBlock + 17;
    for (uint32_t i = 0; i < n; ++i) {
        // The second word is the complement of the first, so an element copied by half or shifted
        // by one word is noticed.
        const uint32_t e[2] = {i, ~i};
        hc::orvMemSeqPush(&seq, e);
    }
    EXPECT_EQ(seq.count, n);
    EXPECT_EQ(st.freeSpace, 0u);
    std::vector<uint32_t> out(2 * size_t(n));
    hc::seqCopyOut(seq, out.data());
    for (uint32_t i = 0; i < n; ++i) ASSERT_TRUE(out[2 * i] == i && out[2 * i + 1] == ~i) << i;
    // A refused block drops the element and says so.
    hc::MemSeq other = hc::makeSeq(&st, 4, hc::kCentresPerBlock);
    orvt::LogCapture log;
    platform_heap_refuse_all(1);
    const uint32_t v = 5;
    hc::orvMemSeqPush(&other, &v);
    platform_heap_refuse_all(0);
    EXPECT_EQ(other.count, 0u);
    EXPECT_TRUE(log.has("cannot allocate new block", 4));
    EXPECT_TRUE(log.has("NULL storage pointer", 4));
    log.clear();
    // Four bytes above the largest element area, then a negative size: both are reported as too
    // large and return null.
    EXPECT_EQ(hc::orvAllocateMemBlock(&st, int32_t(hc::kElemAreaBytes + 4)), nullptr);
    EXPECT_EQ(hc::orvAllocateMemBlock(&st, -1), nullptr);
    EXPECT_EQ(log.count("Too large memory block is requested", 4), 2u);
    EXPECT_EQ(hc::orvAllocateMemBlock(nullptr, 8), nullptr);
    hc::orvReleaseMemStorage(nullptr);
    EXPECT_EQ(log.count("NULL storage pointer", 4), 2u);
    hc::orvReleaseMemStorage(&st);
    // Releasing clears the block pointers and the free space but keeps the block size.
    EXPECT_TRUE(st.firstBlock == nullptr && st.currentBlock == nullptr && st.freeSpace == 0);
    EXPECT_EQ(st.blockSize, hc::kStorageBlockSize);
}

#if ORVIK_HAVE_OPENCV
// OpenCV's gradient transform finds the same discs (a sanity check: its
// Canny thresholds and radius estimate differ).
TEST(HoughCircleTest, OpenCvFindsTheSameDiscs) {
    // OpenCV on the test's thread (its thread pool is not ours to check).
    const int cvThreads = cv::getNumThreads();
    cv::setNumThreads(0);
    Rng rng(7);
    const uint32_t w = 320, h = 240;
    const std::vector<Disc> discs = {{80, 80, 40, 220}, {230, 150, 50, 160}};
    const auto img = scene(w, h, w, discs, 40, 4, rng);
    Params p;
    p.minDist = 20, p.acc = 10, p.rMin = 10, p.rMax = 80, p.canny = 120;
    const auto ours = detect(img, w, h, 0, p);
    // The matrix refers to the image without copying it, so img must outlive it. The cast is
    // needed because the constructor takes a non-const pointer; the transform only reads its
    // input.
    cv::Mat m(int(h), int(w), CV_8U, const_cast<uint8_t*>(img.data()));
    std::vector<cv::Vec3f> theirs;
    cv::HoughCircles(m, theirs, cv::HOUGH_GRADIENT, 1, 20, 100, 20, 10, 80);
    for (const Disc& d : discs) {
        bool a = false, b = false;
        for (const auto& c : ours) a = a || (std::hypot(c.x - d.cx, c.y - d.cy) <= 2.f && std::fabs(c.r - d.r) <= 2.f);
        for (const auto& c : theirs) b = b || (std::hypot(c[0] - d.cx, c[1] - d.cy) <= 2.f && std::fabs(c[2] - d.r) <= 2.f);
        EXPECT_TRUE(a) << d.cx << "," << d.cy;
        // A disc OpenCV misses is printed and does not fail the test, as its result depends on its
        // own thresholds.
        if (!b) std::printf("OpenCV missed the disc at %.0f,%.0f r%.0f\n", d.cx, d.cy, d.r);
    }
    // The thread count is global to OpenCV, so it is put back for the tests that follow.
    cv::setNumThreads(cvThreads);
}
#endif

}  // namespace
