// Line segments: the detector against a reference written here from the
// definition (gradients, chains, the move to level 0, the fit and end
// points) on small images; synthetic scenes of bars at several angles, each
// edge found; 1 to 16 workers and a refused submission; empty and all-edge
// levels, capacities, guard slots, a refused allocation; the vector gradient
// row against its C form on every target.
#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "orvik.h"
#include "orvt.h"
#include "platform_control.h"
#include "shape/linesegment/linesegment.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::Rng;

struct Image {
    // Counts are in pixels except stride, which is bytes from one row to the next. A stride wider
    // than w leaves padding that the detector must skip.
    uint32_t w = 0, h = 0, stride = 0;
    std::vector<uint8_t> px;
    uint8_t at(uint32_t x, uint32_t y) const { return px[size_t(y) * stride + x]; }
    // The descriptor points into px and owns nothing, so the Image must stay alive and its vector
    // unresized while the descriptor is in use.
    orvPyrLevel_v2 level() { return {px.data(), w, h, stride}; }
};

// pad widens the stride, and the padding bytes get the fill value too. With pad 0 the rows are
// packed.
Image blank(uint32_t w, uint32_t h, uint32_t pad = 0, uint8_t v = 0) {
    Image m;
    m.w = w;
    m.h = h;
    m.stride = w + pad;
    m.px.assign(size_t(m.stride) * h, v);
    return m;
}

// Mean of 2x2 blocks.
Image half(const Image& a) {
    // An odd last column or row is dropped: 81x63 gives 40x31. The padding of 3 makes this level's
    // stride differ from its width as well.
    Image m = blank(a.w / 2, a.h / 2, 3);
    for (uint32_t y = 0; y < m.h; ++y)
        for (uint32_t x = 0; x < m.w; ++x)
            m.px[size_t(y) * m.stride + x] = uint8_t(
                (a.at(2 * x, 2 * y) + a.at(2 * x + 1, 2 * y) + a.at(2 * x, 2 * y + 1) + a.at(2 * x + 1, 2 * y + 1) + 2) / 4);
    return m;
}

// Bright bars on a dark ground with a little noise: bar k through (cx, cy)
// at angle th, half-width hw, half-length hl.
struct Bar {
    float cx, cy, th, hw, hl;
};
// Ground is 40 and full bar 200. Noise is drawn from rng in raster order, so a picture depends on
// every draw made before it, and a test case inserted ahead of others changes the later images.
Image scene(uint32_t w, uint32_t h, const std::vector<Bar>& bars, Rng& rng, int noise) {
    Image m = blank(w, h, 5);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Edges a pixel wide (the area of the pixel inside the bar).
            float cover = 0.f;
            for (const Bar& b : bars) {
                const float dx = float(x) - b.cx, dy = float(y) - b.cy;
                // u runs along the bar and n across it, both measured from the centre.
                const float u = dx * std::cos(b.th) + dy * std::sin(b.th), n = -dx * std::sin(b.th) + dy * std::cos(b.th);
                // Coverage falls linearly over one pixel: with hw 2, a pixel at n 2.25 has 0.25
                // and becomes 40 + 40 = 80. The maximum over the bars keeps overlaps from adding
                // up.
                cover = std::max(cover, std::clamp(b.hl - std::fabs(u) + 0.5f, 0.f, 1.f) *
                                            std::clamp(b.hw - std::fabs(n) + 0.5f, 0.f, 1.f));
            }
            int v = 40 + int(160.f * cover + 0.5f);
            if (noise) v += int(rng.range(-noise, noise));
            m.px[size_t(y) * m.stride + x] = uint8_t(std::clamp(v, 0, 255));
        }
    return m;
}

// ---- the reference ----

struct Params {
    uint32_t pyrLevel = 0, doBlur = 0;
    float angleCos = 0.95f;
    uint32_t minLength = 10, gradThreshold = 30, maxLines = 50;
};

// map is 0 for a pixel that cannot join a chain, 2 for a free candidate and 1 for one already
// taken.
struct Px {
    int angle = 0, mag = 0, map = 0;
};

// Works in two stages: chains are grown on the chosen level in raster order, then each is moved to
// level 0 if needed, fitted and given end points. The tests compare results bit for bit, so the
// order of the float operations and the raster order of the seeds are part of the definition. idx
// is overwritten.
std::vector<orvLineSegment> reference(const Image& l0, const Image* l1, const Params& p, std::vector<uint32_t>& idx) {
    const Image& lv = p.pyrLevel > 1 ? *l1 : l0;
    const int w = int(lv.w), h = int(lv.h);
    std::vector<Px> g(size_t(w) * h);
    auto G = [&](int x, int y) -> Px& { return g[size_t(y) * w + x]; };
    // Squared in 64 bits and clamped, so a large threshold does not wrap to a small one.
    // Magnitudes reach at most 2 * 255 * 255 = 130050, so the clamped value simply leaves no
    // candidates.
    const int64_t thr = std::min<int64_t>(int64_t(p.gradThreshold) * p.gradThreshold, INT32_MAX);
    // Columns are handled in whole steps of four, and each needs its right neighbour. Width 65
    // stops at 64 and width 64 at 63; columns beyond keep a map of 0.
    const int last = std::min(w / 4 * 4, w - 1);
    // The three rows at the top and the three at the bottom keep a map of 0, so no chain can enter
    // them.
    for (int y = 3; y <= h - 4; ++y)
        for (int x = 0; x < last; ++x) {
            const int A0 = lv.at(x, y), A1 = lv.at(x + 1, y), B0 = lv.at(x, y + 1), B1 = lv.at(x + 1, y + 1);
            const int gx = (A1 - A0 + B1 - B0) >> 1, gy = (B0 + B1 - A0 - A1) >> 1;
            Px& q = G(x, y);
            q.mag = gx * gx + gy * gy;
            q.map = q.mag >= thr ? 2 : 0;
            // The angle from the table's definition: atan2 of the halved
            // magnitudes, 4096 a radian, then the quadrant at 12717 a half turn.
            int a = int(std::atan2(float(std::abs(gy) >> 1), float(std::abs(gx) >> 1)) * 4096.f);
            if (gx < 0) a -= 12717;
            // With gx negative the angle is now a - 12717, right for gy negative too; for gy
            // positive the sign flip makes it 12717 - a. With gx positive and gy negative it
            // becomes -a. The result spans about -12717 to 12717.
            if ((gx < 0) != (gy < 0)) a = -a;
            q.angle = a;
        }
    // The tolerance, the half turn and the later sine and cosine use 4048 units a radian, while
    // the angle inside a quadrant uses 4096. Both scales must stay for exact agreement. A cosine
    // of 0.95 gives a tolerance of 1285.
    const float tf = std::acos(p.angleCos) * 4048.f + 0.5f;
    // A cosine outside -1 to 1 makes acos return NaN, which fails the comparison and leaves a
    // tolerance of 0: just pixels exactly at the mean angle join.
    const int64_t tol = tf >= 0 ? int64_t(tf) : 0;
    // Index entries reserved per line, counted on level 0 even when the chains come from the
    // half-size level.
    const uint32_t slot = l0.w + l0.h;
    struct Chain {
        orvLineSegment r;
        std::vector<std::pair<int, int>> pts;
    };
    std::vector<Chain> chains;
    const uint64_t minLen2 = uint64_t(p.minLength) * p.minLength;
    if (w > 8 && h > 8)
        for (int y = 4; y <= h - 5; ++y)
            for (int x = 4; x <= w - 5; ++x) {
                // At most maxLines - 1 chains are taken: with maxLines 4 the search ends once
                // three are stored. The test for less than 2 comes first because the unsigned
                // subtraction would otherwise wrap.
                if (p.maxLines < 2 || chains.size() > p.maxLines - 2) goto chainsDone;
                if (G(x, y).map != 2) continue;
                Chain c{};
                c.pts.push_back({x, y});
                // Taken pixels stay taken even if the chain is later found too short, so a
                // rejected chain is not grown again from another of its pixels.
                G(x, y).map = 1;
                int64_t sum = G(x, y).angle;
                uint32_t strength = 0;
                const uint64_t cap = std::min<uint64_t>(uint64_t(w) + h, slot);
                // Breadth-first growth: pts is both the result and the queue, and i walks over
                // points while new ones are appended. Growth also ends when the cap is reached,
                // which keeps a chain within its share of the index list.
                for (size_t i = 0; i < c.pts.size() && c.pts.size() < cap; ++i) {
                    const auto [px, py] = c.pts[i];
                    // A point on this border may belong to a chain but is not expanded. That keeps
                    // the neighbour reads below inside the image.
                    if (px <= 3 || py <= 3 || px >= w - 4 || py >= h - 4) continue;
                    for (int dy = -1; dy <= 1 && c.pts.size() < cap; ++dy)
                        for (int dx = -1; dx <= 1 && c.pts.size() < cap; ++dx) {
                            if (!dx && !dy) continue;
                            Px& q = G(px + dx, py + dy);
                            const int64_t n = int64_t(c.pts.size());
                            // Compares the angle with the running mean without dividing. With n 4,
                            // sum 4000 and tolerance 1285, an angle of 2285 gives 5140 against
                            // 5140 and joins; 2300 gives 5200 and does not. The mean moves with
                            // each pixel, so the neighbour order affects the outcome.
                            if (q.map != 2 || std::llabs(int64_t(q.angle) * n - sum) > tol * n) continue;
                            q.map = 1;
                            c.pts.push_back({px + dx, py + dy});
                            sum += q.angle;
                            // The seed's own magnitude is not counted, so a chain of one pixel has
                            // strength 0.
                            strength += uint32_t(q.mag);
                        }
                }
                c.r.numPoints = uint32_t(c.pts.size());
                c.r.strength = strength;
                // The direction is that of the seed pixel's gradient, not the mean of the chain,
                // and it points across the edge rather than along it.
                c.r.cosTheta = std::cos(float(G(x, y).angle) / 4048.f);
                c.r.sinTheta = std::sin(float(G(x, y).angle) / 4048.f);
                const int64_t ex = c.pts.back().first - x, ey = c.pts.back().second - y;
                // Measured from the seed to the last pixel added, in pixels of the working level:
                // at level 2 a minimum of 16 asks for more than about 32 pixels of level 0. The
                // comparison is strict, so with a minimum of 0 a single pixel is still dropped.
                if (uint64_t(ex * ex + ey * ey) > minLen2) chains.push_back(c);
            }
chainsDone:
    std::vector<orvLineSegment> out;
    // Entries after the last listed point must be 0, because the tests compare the whole list with
    // what the detector wrote over its prefilled buffer.
    idx.assign(size_t(p.maxLines) * slot, 0);
    size_t written = 0;
    for (Chain& c : chains) {
        // Chains dropped from here on are not replaced by new ones, so fewer than maxLines - 1
        // lines can come out even where more candidates existed.
        if (p.pyrLevel > 1) {
            uint32_t refined = 0;
            for (auto& pt : c.pts) {
                const int X = 2 * pt.first + 1, Y = 2 * pt.second + 1;
                pt = {X, Y};
                if (X >= int(l0.w) || Y >= int(l0.h)) continue;
                const float m = std::max(std::fabs(c.r.cosTheta), std::fabs(c.r.sinTheta));
                // Scaled so that the larger component is 1: a direction of (0.8, 0.6) steps by (1,
                // 0.75). The three candidates are thus one pixel back across the edge, the point
                // itself, and one pixel forward.
                const float ux = c.r.cosTheta / m, uy = c.r.sinTheta / m;
                const int cand[3][2] = {{int(std::floor(float(X) - ux + 0.5f)), int(std::floor(float(Y) - uy + 0.5f))},
                                        {X, Y},
                                        {int(std::floor(float(X) + ux + 0.5f)), int(std::floor(float(Y) + uy + 0.5f))}};
                int best = 0, k = -1;
                for (int j = 0; j < 3; ++j) {
                    const int cx = cand[j][0], cy = cand[j][1];
                    // The 3x3 gradient below needs a neighbour on each side.
                    if (cx < 1 || cy < 1 || cx > int(l0.w) - 2 || cy > int(l0.h) - 2) continue;
                    auto I = [&](int dx, int dy) { return int(l0.at(cx + dx, cy + dy)); };
                    const int gx = I(1, -1) + 2 * I(1, 0) + I(1, 1) - I(-1, -1) - 2 * I(-1, 0) - I(-1, 1);
                    const int gy = I(-1, 1) + 2 * I(0, 1) + I(1, 1) - I(-1, -1) - 2 * I(0, -1) - I(1, -1);
                    const float al = c.r.cosTheta * float(gx) + c.r.sinTheta * float(gy);
                    // Takes the strongest gradient within about 39 degrees of the chain's
                    // direction, of either sign since al is squared. A tie keeps the earlier
                    // candidate, and a zero gradient is never taken.
                    if (gx * gx + gy * gy > best && al * al > 0.6f * float(gx * gx + gy * gy)) {
                        best = gx * gx + gy * gy;
                        k = j;
                    }
                }
                if (k >= 0) {
                    pt = {cand[k][0], cand[k][1]};
                    ++refined;
                }
            }
            // At least a fifth of the points must have been refined: a chain of 20 passes with 4
            // and is dropped with 3. Points that found no candidate stay at 2x + 1, 2y + 1 and
            // still enter the fit.
            if (uint64_t(c.r.numPoints) > 5ull * refined) continue;
        }
        // The fit.
        const size_t n = c.pts.size();
        // Sums are exact in 64 bits and turn to float just once, so the order of the points does
        // not influence the fitted axes.
        int64_t Sx = 0, Sy = 0, Sxy = 0, Sxx = 0, Syy = 0;
        for (auto [x, y] : c.pts) {
            Sx += x, Sy += y, Sxy += int64_t(x) * y, Sxx += int64_t(x) * x, Syy += int64_t(y) * y;
        }
        const float mx = float(Sx) / float(n), my = float(Sy) / float(n);
        const float cxy = float(Sxy) - float(Sx) * my, sxx = float(Sxx) - float(Sx) * mx, syy = float(Syy) - float(Sy) * my;
        float L[2][3];
        const float t = (sxx - syy) / cxy;
        // Without correlation between x and y, or with t very large, the axes are the vertical and
        // the horizontal through the mean. This also catches the division by a zero cxy above.
        if (std::fabs(cxy / 64.f) < 0.001f || std::fabs(t) > 10000.f) {
            const float v[2][3] = {{1, 0, -mx}, {0, 1, -my}};
            std::copy(&v[0][0], &v[0][0] + 6, &L[0][0]);
        } else {
            // One root of m * m + t * m - 1 = 0; the other is -1 / m, the perpendicular axis. For
            // (0,0), (1,1), (2,2) t is 0 and m is -1, so the second line has slope 1 and fits with
            // no error.
            const float m = (-t - std::sqrt(t * t + 4.f)) / 2.f;
            for (int k = 0; k < 2; ++k) {
                const float s = k ? -1.f / m : m, nn = std::sqrt(s * s + 1.f);
                L[k][0] = s / nn;
                L[k][1] = -1.f / nn;
                L[k][2] = -(L[k][0] * mx + L[k][1] * my);
            }
        }
        float e[2] = {0, 0};
        for (int k = 0; k < 2; ++k)
            for (auto [x, y] : c.pts) e[k] += std::fabs(L[k][0] * float(x) + L[k][1] * float(y) + L[k][2]);
        // Of the two perpendicular axes, the one with the smaller sum of distances is the line. A
        // tie goes to the first.
        const float* l = e[1] < e[0] ? L[1] : L[0];
        // A point can serve as an end if it lies less than half a pixel from the line and its
        // projection falls inside level 0. The projection moves along one axis and divides by the
        // larger coefficient, which is at least about 0.7, so the division is sound.
        auto end = [&](size_t i, float& ox, float& oy) {
            const float x = float(c.pts[i].first), y = float(c.pts[i].second);
            const float r = l[0] * x + l[1] * y + l[2];
            if (!(r * r < 0.25f)) return false;
            if (l[0] * l[0] >= l[1] * l[1]) ox = (-l[1] * y - l[2]) / l[0], oy = y;
            else ox = x, oy = (-l[0] * x - l[2]) / l[1];
            return ox >= 0 && oy >= 0 && ox <= float(l0.w - 1) && oy <= float(l0.h - 1);
        };
        // Ends are sought in the order of growth, from the first point forward and from the last
        // one backward. A chain with fewer than two usable points gives no line.
        size_t i1 = 0;
        while (i1 < n && !end(i1, c.r.x1, c.r.y1)) ++i1;
        if (i1 == n) continue;
        size_t i2 = n - 1;
        while (i2 > i1 && !end(i2, c.r.x2, c.r.y2)) --i2;
        if (i2 == i1) continue;
        const float dx = c.r.x1 - c.r.x2, dy = c.r.y1 - c.r.y2;
        // A second length test, now between the fitted ends in level 0 pixels. Here a length equal
        // to the minimum is kept.
        if (dx * dx + dy * dy < float(minLen2)) continue;
        // Advances for kept lines alone, so their points lie back to back in the list. An entry is
        // x + width * y, counted with the width and not the stride.
        c.r.pointOffset = int32_t(written);
        for (auto [x, y] : c.pts) idx[written++] = uint32_t(x) + l0.w * uint32_t(y);
        out.push_back(c.r);
    }
    return out;
}

// ---- the call ----

constexpr uint32_t kGuard = 6;
// Far above any pixel index of the test images, so it cannot be mistaken for a written entry.
constexpr uint32_t kCanary = 0xC0FFEE11;

struct Result {
    // A status and count that no test expects, so a Result that was never filled in stands out.
    int32_t status = -7;
    uint32_t n = 0;
    std::vector<orvLineSegment> lines;
    std::vector<uint32_t> idx;
};

// Runs the detector on buffers with prefilled guards and checks that nothing was written beyond
// the reported lines or the index capacity. Without an l1, level 0 fills both pyramid slots.
Result detect(Image& l0, Image* l1, const Params& p, bool withIndices = true) {
    orvPyrLevel_v2 pyr[2] = {l0.level(), l1 ? l1->level() : l0.level()};
    Result r;
    std::vector<orvLineSegment> lines(size_t(p.maxLines) + kGuard);
    std::memset(lines.data(), 0xEE, lines.size() * sizeof(orvLineSegment));
    std::vector<uint32_t> idx(size_t(p.maxLines) * (l0.w + l0.h) + kGuard, kCanary);
    r.n = 0xABCD;
    r.status = orvImageDetectLineSegmentsu8(pyr, p.pyrLevel, p.doBlur, p.angleCos, p.minLength, p.gradThreshold,
                                            p.maxLines, withIndices ? idx.data() : nullptr, lines.data(), &r.n);
    const size_t listed = size_t(p.maxLines) * (l0.w + l0.h);
    for (size_t i = listed; i < idx.size(); ++i) EXPECT_EQ(idx[i], kCanary) << "index guard " << i - listed;
    if (!withIndices)
        for (uint32_t v : idx) EXPECT_EQ(v, kCanary);
    // After a refusal no record counts as written, so the loop below demands that the whole buffer
    // is untouched. The minimum keeps a wrong count from reading past the buffer.
    const size_t got = r.status == 0 ? std::min<size_t>(r.n, lines.size()) : 0;
    for (size_t i = got; i < lines.size(); ++i) {
        const auto* b = reinterpret_cast<const uint8_t*>(&lines[i]);
        for (size_t k = 0; k < sizeof(orvLineSegment); ++k)
            if (b[k] != 0xEE) {
                ADD_FAILURE() << "record " << i << " written beyond the " << got << " lines";
                break;
            }
    }
    r.lines.assign(lines.begin(), lines.begin() + got);
    r.idx.assign(idx.begin(), idx.begin() + listed);
    return r;
}

::testing::AssertionResult sameLines(const std::vector<orvLineSegment>& want, const Result& got) {
    if (got.status != 0) return ::testing::AssertionFailure() << "status " << got.status;
    if (got.n != want.size()) return ::testing::AssertionFailure() << got.n << " lines, expected " << want.size();
    for (size_t i = 0; i < want.size(); ++i) {
        const orvLineSegment &a = want[i], &b = got.lines[i];
        // The six floats starting at x1 are compared as bytes: there is no tolerance, and even 0
        // and -0 differ.
        if (std::memcmp(&a.x1, &b.x1, 6 * sizeof(float)) != 0 || a.numPoints != b.numPoints || a.strength != b.strength ||
            a.pointOffset != b.pointOffset)
            return ::testing::AssertionFailure()
                   << "line " << i << ": (" << b.x1 << "," << b.y1 << ")-(" << b.x2 << "," << b.y2 << ") n " << b.numPoints
                   << " s " << b.strength << " off " << b.pointOffset << "; expected (" << a.x1 << "," << a.y1 << ")-("
                   << a.x2 << "," << a.y2 << ") n " << a.numPoints << " s " << a.strength << " off " << a.pointOffset;
    }
    return ::testing::AssertionSuccess();
}

class LineSegmentTest : public orvt::PlatformTest {};

std::vector<Bar> someBars(Rng& rng, uint32_t w, uint32_t h, int count) {
    std::vector<Bar> v;
    for (int i = 0; i < count; ++i)
        v.push_back({rng.f32(0.2f, 0.8f) * float(w), rng.f32(0.2f, 0.8f) * float(h), rng.f32(0.f, 3.14159f),
                     rng.f32(2.f, 8.f), rng.f32(0.1f, 0.4f) * float(std::min(w, h))});
    return v;
}

TEST_F(LineSegmentTest, EqualsTheDefinitionOnSmallImages) {
    Rng rng(8112);
    struct Case {
        uint32_t w, h;
        Params p;
        int noise;
    };
    // The fields are width, height, the parameters in their declared order, and noise. Beside
    // ordinary scenes there are odd sizes, a 9x9 image with the single seed position (4,4), line
    // limits of 1 and 2, cosines of 2 and -1, and a minimum of 300 that exceeds the 127 pixel
    // diagonal.
    const Case cases[] = {
        {64, 48, {0, 0, 0.95f, 10, 30, 50}, 4},     {65, 47, {0, 1, 0.9f, 8, 20, 50}, 6},
        {80, 60, {2, 0, 0.95f, 8, 15, 50}, 3},      {81, 63, {2, 1, 0.8f, 6, 10, 40}, 8},
        {96, 40, {1, 0, 0.99f, 5, 25, 4}, 2},       {40, 96, {0, 0, 0.7f, 0, 5, 30}, 10},
        {120, 100, {0, 0, 0.95f, 12, 30, 2}, 4},    {50, 50, {0, 0, 0.95f, 1, 30, 1}, 4},
        {9, 9, {0, 0, 0.5f, 0, 1, 10}, 30},         {12, 30, {0, 0, 0.5f, 0, 1, 10}, 30},
        {160, 120, {2, 0, 0.9f, 16, 12, 100}, 5},   {70, 70, {0, 0, 2.f, 4, 20, 40}, 4},
        {70, 70, {0, 0, -1.f, 4, 20, 40}, 4},       {101, 77, {0, 0, 0.95f, 300, 20, 40}, 2},
    };
    for (const Case& c : cases) {
        Image l0 = scene(c.w, c.h, someBars(rng, c.w, c.h, 3), rng, c.noise);
        Image l1 = half(l0);
        // The blurred level comes from the library's Gaussian (border type
        // 0); refinement reads the unblurred level 0.
        Image* lv = c.p.pyrLevel > 1 ? &l1 : &l0;
        Image blurred = *lv;
        if (c.p.doBlur == 1)
            orvFilterGaussian3x3u8_v3(lv->px.data(), lv->w, lv->h, lv->stride, blurred.px.data(), lv->stride, 0, 0);
        std::vector<uint32_t> idx;
        const auto want = c.p.pyrLevel > 1 ? reference(l0, &blurred, c.p, idx)
                                           : reference(c.p.doBlur == 1 ? blurred : l0, nullptr, c.p, idx);
        // The detector gets the unblurred image and does the blur itself; the reference was handed
        // the blurred copy.
        const Result got = detect(l0, &l1, c.p);
        EXPECT_TRUE(sameLines(want, got)) << c.w << "x" << c.h << " level " << c.p.pyrLevel << " blur " << c.p.doBlur;
        EXPECT_TRUE(got.idx == idx) << c.w << "x" << c.h << " point index list";
        EXPECT_LE(got.n, c.p.maxLines ? c.p.maxLines - 1 : 0);
    }
}

TEST_F(LineSegmentTest, BarsAtSeveralAnglesAreFound) {
    Rng rng(8113);
    for (int k = 0; k < 12; ++k) {
        // Off the axes: a band of two columns fitted by its mean column lies
        // half a pixel from both, which the end-point rule does not take.
        const float th = float(k) * 3.14159265f / 12.f + 0.05f;
        Image l0 = scene(320, 240, {{160.f, 120.f, th, 12.f, 80.f}}, rng, 3);
        Image l1 = half(l0);
        for (uint32_t level : {0u, 2u}) {
            const Params p{level, 0, 0.95f, 40, 20, 64};
            const Result r = detect(l0, &l1, p);
            ASSERT_EQ(r.status, 0);
            // The long edges: lines parallel to the bar, 12 px either side
            // of its axis, at least 100 px long.
            int found[2] = {0, 0};
            for (const auto& s : r.lines) {
                const float dx = s.x2 - s.x1, dy = s.y2 - s.y1, len = std::sqrt(dx * dx + dy * dy);
                const float cross = std::fabs(dx * std::sin(th) - dy * std::cos(th)) / len;  // sine of the angle to the bar
                if (len < 100.f || cross > 0.05f) continue;
                const float mxp = (s.x1 + s.x2) / 2 - 160.f, myp = (s.y1 + s.y2) / 2 - 120.f;
                // Signed distance of the segment's middle from the bar's axis, along the same
                // normal as n in scene().
                const float off = -mxp * std::sin(th) + myp * std::cos(th);
                // Slot 0 is the side with gradient (-sin th, cos th), which points left for these
                // angles; slot 1 has the opposite one. At k 6 the first is about (-1, -0.05),
                // right at the jump from 12717 to -12717.
                if (std::fabs(std::fabs(off) - 12.f) < 2.5f) ++found[off > 0];
            }
            // The edge whose gradient points left (angles about a half turn,
            // where the chain's running mean angle does not wrap) is not
            // followed within 30 degrees of it.
            if (k < 5 || k > 7) EXPECT_GE(found[0], 1) << "angle " << k << "/12 level " << level;
            EXPECT_GE(found[1], 1) << "angle " << k << "/12 level " << level;
        }
    }
}

TEST_F(LineSegmentTest, EveryWorkerCountGivesTheSameLines) {
    Rng rng(8114);
    Image l0 = scene(400, 300, someBars(rng, 400, 300, 6), rng, 6);
    Image l1 = half(l0);
    for (uint32_t level : {0u, 2u}) {
        const Params p{level, 1, 0.93f, 10, 15, 200};
        platform_set_workers(1);
        const Result one = detect(l0, &l1, p);
        ASSERT_EQ(one.status, 0);
        // Asks for several lines, so that the comparisons below are not between empty results.
        ASSERT_GT(one.n, 4u);
        for (uint32_t workers : {2u, 3u, 4u, 7u, 16u}) {
            platform_set_workers(workers);
            const Result r = detect(l0, &l1, p);
            EXPECT_TRUE(sameLines(one.lines, r)) << workers << " workers level " << level;
            EXPECT_TRUE(r.idx == one.idx) << workers << " workers";
        }
        platform_set_workers(4);
        platform_refuse_submit(2);
        EXPECT_TRUE(sameLines(one.lines, detect(l0, &l1, p))) << "a refused submission";
    }
}

TEST_F(LineSegmentTest, EmptyFullAndSmallLevels) {
    Rng rng(8115);
    Image flat = blank(100, 80, 0, 77);
    EXPECT_TRUE(sameLines({}, detect(flat, nullptr, Params{})));
    // Every pixel a candidate: chains fill the records, at most maxLines - 1.
    Image noise = blank(100, 80, 2);
    for (auto& v : noise.px) v = uint8_t(rng.u32());
    for (uint32_t maxLines : {0u, 1u, 2u, 3u, 17u}) {
        // A threshold of 0 admits pixels of any gradient, and a cosine of 0 allows a quarter turn
        // from the mean.
        const Params p{0, 0, 0.0f, 0, 0, maxLines};
        std::vector<uint32_t> idx;
        const auto want = reference(noise, nullptr, p, idx);
        const Result r = detect(noise, nullptr, p);
        EXPECT_TRUE(sameLines(want, r)) << maxLines;
        EXPECT_LE(r.n, maxLines > 0 ? maxLines - 1 : 0);
    }
    // A stride of 0: packed rows, blurred or not, on both levels.
    {
        Image l0 = scene(120, 90, someBars(rng, 120, 90, 3), rng, 3);
        Image l1 = half(l0);
        Image p0 = blank(120, 90), p1 = blank(60, 45);
        for (uint32_t y = 0; y < 90; ++y) std::memcpy(&p0.px[size_t(y) * 120], &l0.px[size_t(y) * l0.stride], 120);
        for (uint32_t y = 0; y < 45; ++y) std::memcpy(&p1.px[size_t(y) * 60], &l1.px[size_t(y) * l1.stride], 60);
        for (uint32_t level : {0u, 2u})
            for (uint32_t blur : {0u, 1u}) {
                const Params p{level, blur, 0.9f, 6, 15, 30};
                const Result want = detect(l0, &l1, p);
                // The same pixels as l0 and l1 but packed, with the stride given as 0; the results
                // must match those from the padded images.
                orvPyrLevel_v2 pyr[2] = {{p0.px.data(), 120, 90, 0}, {p1.px.data(), 60, 45, 0}};
                std::vector<orvLineSegment> rec(30);
                uint32_t n = 99;
                ASSERT_EQ(orvImageDetectLineSegmentsu8(pyr, level, blur, p.angleCos, p.minLength, p.gradThreshold,
                                                       p.maxLines, nullptr, rec.data(), &n), 0);
                ASSERT_EQ(n, want.n) << level << " " << blur;
                for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(std::memcmp(&rec[i], &want.lines[i], 6 * sizeof(float)), 0);
            }
    }
    // Levels of 8 pixels or fewer on a side.
    for (uint32_t w : {8u, 9u, 40u})
        for (uint32_t h : {1u, 8u}) {
            // At width 8 the height grows to 33 or 40, so that the width alone is too small. At
            // widths 9 and 40 it is the height.
            Image m = blank(w, h + (w == 8 ? 32 : 0));
            for (auto& v : m.px) v = uint8_t(rng.u32());
            EXPECT_TRUE(sameLines({}, detect(m, nullptr, Params{0, 0, 0.f, 0, 0, 10}))) << w << "x" << m.h;
        }
}

TEST_F(LineSegmentTest, WithoutAnIndexListAndLongMinimum) {
    Rng rng(8116);
    Image l0 = scene(200, 150, someBars(rng, 200, 150, 4), rng, 3);
    const Params p{0, 0, 0.95f, 8, 20, 40};
    const Result with = detect(l0, nullptr, p);
    const Result without = detect(l0, nullptr, p, false);
    ASSERT_EQ(without.status, 0);
    ASSERT_EQ(with.n, without.n);
    ASSERT_GT(with.n, 0u);
    for (size_t i = 0; i < with.lines.size(); ++i) {
        // Without a list the offset is -1, while the point count is still reported.
        EXPECT_EQ(without.lines[i].pointOffset, -1);
        EXPECT_EQ(without.lines[i].numPoints, with.lines[i].numPoints);
    }
    // 256 and more is a long minimum, not a wrapped small one.
    for (uint32_t m : {256u, 65536u, 0xFFFFFFFFu})
        EXPECT_TRUE(sameLines({}, detect(l0, nullptr, Params{0, 0, 0.95f, m, 20, 40}))) << m;
}

TEST_F(LineSegmentTest, RefusalsWriteNothing) {
    Rng rng(8117);
    Image l0 = scene(120, 90, someBars(rng, 120, 90, 2), rng, 3);
    platform_heap_refuse_nth(1);
    const Result r = detect(l0, nullptr, Params{});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.n, 0xABCDu);
    for (uint32_t v : r.idx) EXPECT_EQ(v, kCanary);
    // Work memory beyond 32 bits, and levels beyond 16-bit coordinates.
    orvPyrLevel_v2 pyr[2] = {l0.level(), l0.level()};
    uint32_t n = 0xABCD;
    orvLineSegment rec[2];
    // rec holds two records and the image is 120 wide, so both this call and the one with width
    // 70000 must refuse before they touch records or pixels.
    EXPECT_EQ(orvImageDetectLineSegmentsu8(pyr, 0, 0, 0.9f, 5, 20, 0x40000000u, nullptr, rec, &n), 1);
    pyr[0].width = 70000;
    EXPECT_EQ(orvImageDetectLineSegmentsu8(pyr, 0, 0, 0.9f, 5, 20, 2, nullptr, rec, &n), 1);
    EXPECT_EQ(n, 0xABCDu);
}

TEST_F(LineSegmentTest, GradientRowEqualsItsCFormOnEveryTarget) {
    Rng rng(8118);
    orvt::forEachTarget([&](const char* target) {
        for (uint32_t n = 0; n <= 300; n += (n < 40 ? 1 : 7)) {
            // One byte more than n, since the last column also reads its right neighbour.
            std::vector<uint8_t> A(n + 1), B(n + 1);
            rng.fill(A.data(), A.size());
            rng.fill(B.data(), B.size());
            if (n % 3 == 0)  // smooth rows: steps of four below the threshold
                for (uint32_t i = 0; i <= n; ++i) A[i] = B[i] = uint8_t(i / 8);
            const int32_t thr = int32_t(rng.range(0, 20000));
            // Eight spare elements keep their fill pattern, so comparing the whole vectors also
            // shows a write past n by one of the two forms.
            std::vector<int16_t> a1(n + 8, 0x5555), a2 = a1;
            std::vector<int32_t> m1(n + 8, 0x12345678), m2 = m1;
            std::vector<uint8_t> p1(n + 8, 0x33), p2 = p1;
            orv::gradientRowVec(A.data(), B.data(), a1.data(), m1.data(), p1.data(), n, thr);
            orv::gradientRowC(A.data(), B.data(), a2.data(), m2.data(), p2.data(), 0, n, thr);
            ASSERT_TRUE(a1 == a2 && m1 == m2 && p1 == p2) << target << " n " << n;
        }
        // The exported kernel takes whole steps of four.
        std::vector<uint8_t> A(16, 0), B(16, 200);
        std::vector<int16_t> a(16, 0);
        std::vector<int32_t> m(16, -1);
        std::vector<uint8_t> p(16, 0);
        // Of 11 columns the kernel handles 8, so m[8] keeps its -1. Each gy is (200 + 200) >> 1 =
        // 200 and gx is 0, hence the magnitude of 40000 and the angle int(atan2(100, 0) * 4096) =
        // 6433.
        ImageGradient2x2_fixed_asm(A.data(), B.data(), a.data(), m.data(), p.data(), 11, 1);
        EXPECT_EQ(m[7], 200 * 200) << target;
        EXPECT_EQ(m[8], -1) << target;
        EXPECT_EQ(a[0], 6433) << target;  // straight down: a quarter turn
    });
}

TEST_F(LineSegmentTest, GrowthKernel) {
    // A 3-pixel-wide diagonal band of candidates of one angle and a stray
    // pixel of another: the band joins, the stray does not.
    const uint32_t w = 20, h = 20;
    std::vector<int32_t> mag(w * h, 5);
    std::vector<int16_t> ang(w * h, 1000);
    std::vector<uint8_t> map(w * h, 0);
    // One candidate per row, (4,4) to (15,15), each touching the next by a corner. The stray at
    // (5,6) touches the band too, so its angle of 3000 against 1000 is what keeps it out.
    for (uint32_t i = 4; i < 16; ++i) map[i * w + i] = 2;
    map[6 * w + 5] = 2;
    ang[6 * w + 5] = 3000;
    std::vector<uint16_t> pts(2 * (w + h), 0xFFFF);
    pts[0] = 4;
    pts[1] = 4;
    // The caller stores the seed as the first point and marks it taken before the call. The count
    // includes it, but the strength does not: 11 * 5 for 12 points.
    map[4 * w + 4] = 1;
    uint32_t count = 0, strength = 0;
    followEdge_core_asm(mag.data(), pts.data(), ang.data(), map.data(), w, h, 100, 1000, &count, &strength);
    EXPECT_EQ(count, 12u);  // (4,4) .. (15,15)
    EXPECT_EQ(strength, 11u * 5);
    EXPECT_EQ(map[6 * w + 5], 2);
    EXPECT_EQ(pts[2 * 11], 15);
    EXPECT_EQ(pts[2 * 12], 0xFFFF);
}

#if ORVIK_HAVE_OPENCV
// OpenCV's detector as a sanity peer: on a scene of bars both find
// segments (reported, not compared).
TEST_F(LineSegmentTest, OpenCvPeerFindsSegmentsToo) {
    Rng rng(8119);
    Image l0 = scene(320, 240, someBars(rng, 320, 240, 5), rng, 3);
    const Result r = detect(l0, nullptr, Params{0, 0, 0.95f, 20, 20, 100});
    cv::Mat m(int(l0.h), int(l0.w), CV_8U, l0.px.data(), l0.stride);
    std::vector<cv::Vec4f> cvLines;
    cv::createLineSegmentDetector()->detect(m, cvLines);
    RecordProperty("orvik_segments", int(r.n));
    RecordProperty("opencv_segments", int(cvLines.size()));
    EXPECT_GT(r.n, 0u);
    EXPECT_GT(cvLines.size(), 0u);
}
#endif

}  // namespace
