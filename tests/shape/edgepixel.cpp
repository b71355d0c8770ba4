// Edge pixels: the entry against a reference written here from the
// detection and scan rules (both scans, node marks, the limit, the pass
// order) over random regions and grids, on 1 to 16 workers and with a
// refused submission; the vector line scans against their C form on every
// target; bad arguments and refused allocations.
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "orvik.h"
#include "orvt.h"
#include "platform_control.h"
#include "shape/edgepixel/edgepixel.h"

namespace {

using orvt::Rng;

// Gradient planes of cols x rows pixels at a stride of S pixels.
struct Planes {
    // S counts pixels, not bytes. A pixel has one magnitude but two gradient values side by side,
    // so its gx sits at 2 * (y * S + x) and its gy one further on.
    uint32_t S = 0, rows = 0;
    std::vector<int16_t> gxgy;
    std::vector<uint32_t> mag;
    uint32_t m(uint32_t x, uint32_t y) const { return mag[size_t(y) * S + x]; }
    int gx(uint32_t x, uint32_t y) const { return gxgy[2 * (size_t(y) * S + x)]; }
    int gy(uint32_t x, uint32_t y) const { return gxgy[2 * (size_t(y) * S + x) + 1]; }
};

// Magnitudes mostly small with scattered peaks, a few with the top bit set;
// gradient pairs over the whole s16 range.
Planes randomPlanes(Rng& rng, uint32_t S, uint32_t rows, uint32_t peakOdds = 6) {
    Planes p;
    p.S = S;
    p.rows = rows;
    p.mag.resize(size_t(S) * rows);
    p.gxgy.resize(2 * size_t(S) * rows);
    for (auto& v : p.mag) {
        const uint32_t r = uint32_t(rng.range(0, 99));
        // peakOdds is a percentage. Peaks start at 500 while the background reaches 599, so the
        // two overlap a little. One value in a hundred gets the top bit, which reads as negative
        // when compared as signed; with peakOdds at 100 that branch would never be reached.
        v = r < peakOdds ? uint32_t(rng.range(500, 3000)) : r == 99 ? 0x80000000u + rng.u32() % 1000 : rng.u32() % 600;
    }
    for (auto& v : p.gxgy) v = int16_t(rng.u32());
    return p;
}

struct Call {
    uint32_t tlx, tly, w, h, g;
    float t;
    uint32_t maxn;
};

// The definition: rows y0, y0 + g, ... then (below N points) columns
// x0, x0 + g, ...; a found pixel skips the next g of its line; the plain
// scan of the columns passes over nodes its rows found.
std::vector<orvPointu32> reference(const Planes& p, const Call& c) {
    // Clamping to 2 moves the region without shrinking it: w and h still count from the moved
    // corner. The scans therefore read up to column x0 + w and row y0 + h as neighbours.
    const uint32_t x0 = std::max(c.tlx, 2u), y0 = std::max(c.tly, 2u), g = c.g;
    const uint32_t N = std::min(c.maxn, 256u);
    // Whole-number division decides the form: a height of 441 with grid 21 gives 21 and takes the
    // fast one, while 440 gives 20 and stays plain. The two differ in threshold rounding, in
    // signedness and in how nodes are treated.
    const bool fast = c.h / g > 20;
    const double ti = c.t > 0 ? std::trunc(double(c.t)) : 0.0;
    // The larger gradient component picks the neighbours, left and right or above and below; a tie
    // goes to above and below. The pixel must be strictly greater than both, so a flat top is not
    // found.
    auto ok = [&](uint32_t x, uint32_t y) {
        const uint32_t m = p.m(x, y);
        const bool hor = std::abs(p.gx(x, y)) > std::abs(p.gy(x, y));
        const uint32_t a = hor ? p.m(x - 1, y) : p.m(x, y - 1), b = hor ? p.m(x + 1, y) : p.m(x, y + 1);
        // With t = 2999.9 this form accepts a magnitude of 2999, which the plain form rejects. The
        // signed comparison also means that a magnitude with its top bit set loses to an ordinary
        // neighbour.
        if (fast) return double(m) >= ti && int32_t(m) > int32_t(a) && int32_t(m) > int32_t(b);
        return float(m) >= c.t && m > a && m > b;
    };
    // Only whole grid cells hold nodes. For a width of 10 and a grid of 3 the node columns are at
    // offsets 0, 3 and 6; the line at offset 9 is scanned too, but its crossings are not marked,
    // so both passes can report a point there.
    const uint32_t nodeRows = std::max(c.h / g, 1u), nodeCols = std::max(c.w / g, 1u);
    auto isNode = [&](uint32_t x, uint32_t y) {
        return (x - x0) % g == 0 && (y - y0) % g == 0 && (x - x0) / g < nodeCols && (y - y0) / g < nodeRows;
    };
    std::set<std::pair<uint32_t, uint32_t>> found;
    std::vector<orvPointu32> out;
    // The counters are 64 bits wide so that start plus length cannot wrap.
    for (uint64_t y = y0; y < uint64_t(y0) + c.h; y += g)
        for (uint64_t x = x0; x < uint64_t(x0) + c.w;) {
            if (out.size() == N) return out;
            if (ok(uint32_t(x), uint32_t(y))) {
                out.push_back({uint32_t(x), uint32_t(y)});
                if (!fast && isNode(uint32_t(x), uint32_t(y))) found.insert({uint32_t(x), uint32_t(y)});
                // With a grid of 2, a hit at column 5 continues at column 8: columns 6 and 7 are
                // passed over.
                x += g + 1;
            } else {
                ++x;
            }
        }
    if (out.size() == N) return out;
    for (uint64_t x = x0; x < uint64_t(x0) + c.w; x += g)
        for (uint64_t y = y0; y < uint64_t(y0) + c.h;) {
            if (out.size() == N) return out;
            // A pixel the rows already reported as a node counts as no hit at all: it is not added
            // again and does not trigger the skip, so the scan goes on with the very next row. In
            // the fast form the set stays empty and such points can appear twice.
            if (ok(uint32_t(x), uint32_t(y)) && !found.count({uint32_t(x), uint32_t(y)})) {
                out.push_back({uint32_t(x), uint32_t(y)});
                y += g + 1;
            } else {
                ++y;
            }
        }
    return out;
}

constexpr uint32_t kGuardSlots = 8;
constexpr uint32_t kCanary = 0xDEADBEEF;

// The entry into a list of 256 points and guard slots; checks the guards.
std::vector<orvPointu32> detect(const Planes& p, const Call& c, uint32_t* countOut = nullptr) {
    // The list always has room for 256 points, the upper bound whatever maxn says, and the slots
    // behind them must keep their fill value.
    std::vector<orvPointu32> buf(256 + kGuardSlots, orvPointu32{kCanary, kCanary});
    // A start value larger than a valid count can be. If it is still there after the call, the
    // entry gave up before writing the count, and an empty list is returned without a look at the
    // guards.
    uint32_t n = 12345;
    orvImageDetectEdgePixelsu8(p.gxgy.data(), p.mag.data(), p.S, c.tlx, c.tly, c.w, c.h, c.g, c.t, c.maxn, &n,
                               buf.data());
    if (countOut) *countOut = n;
    if (n == 12345) return {};
    EXPECT_LE(n, std::min(c.maxn, 256u));
    for (size_t i = n; i < buf.size(); ++i)
        if (buf[i].x != kCanary || buf[i].y != kCanary) {
            ADD_FAILURE() << "slot " << i << " written beyond the " << n << " points";
            break;
        }
    // The check on n above does not stop the function, so the size is capped here; otherwise a
    // count that is too large would grow the list with zero points.
    buf.resize(std::min<size_t>(n, buf.size()));
    return buf;
}

::testing::AssertionResult samePoints(const std::vector<orvPointu32>& want, const std::vector<orvPointu32>& got) {
    if (want.size() != got.size())
        return ::testing::AssertionFailure() << "count " << got.size() << ", expected " << want.size();
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i].x != got[i].x || want[i].y != got[i].y)
            return ::testing::AssertionFailure() << "point " << i << " (" << got[i].x << ", " << got[i].y
                                                 << "), expected (" << want[i].x << ", " << want[i].y << ")";
    return ::testing::AssertionSuccess();
}

// Planes holding the region of c and its margin, with some stride padding.
Planes planesFor(Rng& rng, const Call& c, uint32_t peakOdds = 6) {
    const uint32_t x0 = std::max(c.tlx, 2u), y0 = std::max(c.tly, 2u);
    // The stride leaves one column to the right of the region for the neighbour reads and is
    // rounded up to a multiple of 4, which the entry insists on. A width of 40 from column 2 needs
    // 43 columns and gets at least 44.
    const uint32_t S = (x0 + c.w + 1 + uint32_t(rng.range(0, 9)) + 3) / 4 * 4;
    return randomPlanes(rng, S, y0 + c.h + 1, peakOdds);
}

// Grids, region sizes and thresholds around the scan and pool thresholds:
// height / g around 20 (fast or plain), g around 20 and heights around 40
// per worker (pool or not), grids 1 and wider than the region.
std::vector<Call> cases(Rng& rng) {
    std::vector<Call> v = {
        {0, 0, 40, 30, 1, 700.f, 256},    {1, 3, 60, 41, 2, 800.5f, 300},  {5, 2, 33, 61, 3, 1000.f, 100},
        {2, 1, 90, 84, 4, 2999.9f, 256},  {3, 3, 100, 85, 4, 10.f, 256},   {0, 0, 200, 441, 21, 900.f, 256},
        {0, 7, 500, 462, 21, 900.f, 256}, {4, 0, 300, 300, 21, 650.7f, 40}, {2, 2, 257, 679, 22, 600.f, 256},
        {0, 0, 700, 200, 25, 550.f, 256}, {9, 9, 64, 64, 70, 500.f, 256},  {0, 0, 10, 700, 30, 500.f, 256},
        {3, 3, 30, 30, 1, 0.f, 256},      {0, 0, 50, 50, 5, -3.f, 17},     {2, 2, 40, 40, 3, 4e9f, 256},
        {0, 0, 1, 1, 1, 0.f, 256},        {0, 0, 0, 20, 2, 0.f, 256},      {0, 0, 700, 660, 21, 0.f, 256},
        {0, 0, 120, 90, 2, 1000.f, 0},
    };
    for (int i = 0; i < 12; ++i)
        v.push_back(Call{uint32_t(rng.range(0, 6)), uint32_t(rng.range(0, 6)), uint32_t(rng.range(1, 400)),
                         uint32_t(rng.range(1, 800)), uint32_t(rng.range(1, 40)), rng.f32(0.f, 2000.f),
                         uint32_t(rng.range(0, 300))});
    return v;
}

class EdgePixelTest : public orvt::PlatformTest {};

TEST_F(EdgePixelTest, EveryWorkerCountEqualsTheDefinition) {
    Rng rng(8113);
    const auto all = cases(rng);
    std::vector<Planes> planes;
    std::vector<std::vector<orvPointu32>> want;
    for (const Call& c : all) {
        // A wide grid scans few lines, so a larger share of peaks is used there to give those
        // lines something to find. Planes and expected points are made once and reused for each
        // worker count, so only the number of workers changes.
        planes.push_back(planesFor(rng, c, c.g > 20 ? 40 : 6));
        want.push_back(reference(planes.back(), c));
    }
    for (uint32_t workers : {1u, 2u, 3u, 4u, 7u, 16u}) {
        platform_set_workers(workers);
        for (size_t i = 0; i < all.size(); ++i)
            EXPECT_TRUE(samePoints(want[i], detect(planes[i], all[i])))
                << "case " << i << " (" << all[i].w << "x" << all[i].h << " grid " << all[i].g << ") workers "
                << workers;
    }
}

TEST_F(EdgePixelTest, ThreeBandJobsAndARefusedOne) {
    Rng rng(8114);
    const Call c{0, 0, 640, 480, 21, 2500.f, 256};
    const Planes p = planesFor(rng, c, 2);
    const auto want = reference(p, c);
    // A full list would end the work after the row pass and spoil the submission count below.
    ASSERT_LT(want.size(), 256u);  // both passes run
    ASSERT_GT(want.size(), 60u);
    platform_set_workers(4);
    const uint64_t before = orvt::counts().submits;
    EXPECT_TRUE(samePoints(want, detect(p, c)));
    // Two passes over 480 rows with 4 workers make 2 * 3 submissions.
    EXPECT_EQ(orvt::counts().submits - before, 6u);  // three jobs a pass
    // Submissions 1 to 3 belong to the row pass and 5 to the column pass. Losing one may not lose
    // or reorder points: the result must still match the definition exactly.
    for (uint32_t nth : {1u, 2u, 3u, 5u}) {
        platform_refuse_submit(nth);
        EXPECT_TRUE(samePoints(want, detect(p, c))) << "submission " << nth << " refused";
    }
    // 40 rows a worker or fewer: the caller's thread.
    platform_set_workers(16);
    // 480 rows over 16 workers are 30 each, below the limit of 40, so nothing may be submitted;
    // with 4 workers it was 120 each.
    const uint64_t b2 = orvt::counts().submits;
    EXPECT_TRUE(samePoints(want, detect(p, c)));
    EXPECT_EQ(orvt::counts().submits - b2, 0u);
}

TEST_F(EdgePixelTest, LimitAndPassOrder) {
    Rng rng(8115);
    // Dense peaks: the row pass alone fills the list, and the columns add nothing.
    const Call c{0, 0, 300, 100, 2, 1.f, 1000};
    Planes p = planesFor(rng, c, 60);
    const auto want = reference(p, c);
    ASSERT_EQ(want.size(), 256u);
    const auto got = detect(p, c);
    EXPECT_TRUE(samePoints(want, got));
    for (const auto& q : got) EXPECT_EQ((q.y - 2) % 2, 0u);  // every point on a grid row
}

TEST_F(EdgePixelTest, NodesFoundByRowsAreNotRepeated) {
    // One peak exactly on a node, dominant vertical, found by its row and
    // its column; the plain scan reports it once.
    Planes p = randomPlanes(*std::make_unique<Rng>(1).get(), 16, 16, 0);
    // The random content is wiped, so only the plane sizes of the call above matter. Zero
    // gradients are a tie, which sends the comparison to the pixels above and below.
    std::fill(p.mag.begin(), p.mag.end(), 0u);
    std::fill(p.gxgy.begin(), p.gxgy.end(), int16_t(0));
    const uint32_t x = 5, y = 5;  // node (1, 1) of a grid of 3 from (2, 2)
    p.mag[size_t(y) * p.S + x] = 100;
    // Height 10 over grid 3 is 3, so the plain form runs, the one that keeps node marks. Row 5
    // finds the peak first and column 5 then has to pass over it.
    const Call c{0, 0, 10, 10, 3, 50.f, 256};
    const auto got = detect(p, c);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].x, x);
    EXPECT_EQ(got[0].y, y);
}

TEST_F(EdgePixelTest, LineScansEqualTheirCFormOnEveryTarget) {
    Rng rng(8116);
    orvt::forEachTarget([&](const char* target) {
        for (int it = 0; it < 400; ++it) {
            const bool column = it & 1;
            const uint32_t len = uint32_t(rng.range(1, 200)), g = uint32_t(rng.range(0, 12));
            // The scanned line is len pixels long with one more pixel at each end, and one line on
            // each side, so every neighbour read stays inside the planes.
            const uint32_t cols = column ? uint32_t(rng.range(3, 9)) : len + 2, rows = column ? len + 2 : 3;
            const uint32_t S = cols + uint32_t(rng.range(0, 5));
            const Planes p = randomPlanes(rng, S, rows, uint32_t(rng.range(5, 60)));
            const uint32_t t = rng.u32() % 4 == 0 ? 0 : uint32_t(rng.range(0, 2500));
            const uint32_t maxn = uint32_t(rng.range(0, 80)), start = uint32_t(rng.range(0, 3));
            // Both directions start at pixel (1, 1), the first with a full set of neighbours; it
            // also matches the origin 1, 1 handed to the scans.
            const size_t at = column ? size_t(S) + 1 : size_t(S) + 1;
            std::vector<orvPointu32> a(100, {kCanary, kCanary}), b = a;
            // The list may already hold points from earlier lines, so the scan has to append after
            // them and stop at maxn in total. maxn is at most 80 and the buffers have 100 slots,
            // which leaves 20 or more that must stay untouched.
            uint32_t na = std::min(start, maxn), nb = na;
            if (column) {
                // The line scans take the length less one, so a line of a single pixel is passed
                // as 0.
                vertical_scanline(p.gxgy.data() + 2 * at, p.mag.data() + at, len - 1, S, t, maxn, &na, a.data(), 1, 1, g);
                orv::edgeScanLineC(p.gxgy.data() + 2 * at, p.mag.data() + at, len - 1, S, true, t, maxn, &nb, b.data(),
                                   1, 1, g);
            } else {
                horizontal_scanline(p.gxgy.data() + 2 * at, p.mag.data() + at, len - 1, S, t, maxn, &na, a.data(), 1, 1,
                                    g);
                orv::edgeScanLineC(p.gxgy.data() + 2 * at, p.mag.data() + at, len - 1, S, false, t, maxn, &nb, b.data(),
                                   1, 1, g);
            }
            ASSERT_EQ(na, nb) << target << " it " << it;
            ASSERT_TRUE(samePoints(b, a)) << target << " it " << it;  // guards included
        }
    });
}

TEST_F(EdgePixelTest, ColumnBlocksEqualColumnAfterColumnOnEveryTarget) {
    Rng rng(8120);
    orvt::forEachTarget([&](const char* target) {
        for (int it = 0; it < 300; ++it) {
            const uint32_t g = uint32_t(rng.range(1, 9)), cols = uint32_t(rng.range(1, 40));
            const uint32_t rows = uint32_t(rng.range(1, 120));
            // The last column lies (cols - 1) * g to the right of the first; the 3 added cover the
            // first column itself and a margin on both sides.
            const uint32_t S = ((cols - 1) * g + 3 + uint32_t(rng.range(0, 6)) + 3) / 4 * 4;
            const Planes p = randomPlanes(rng, S, rows + 2, uint32_t(rng.range(2, 50)));
            const uint32_t t = uint32_t(rng.range(0, 2500)), maxn = uint32_t(rng.range(0, 300));
            const uint32_t start = std::min(uint32_t(rng.range(0, 5)), std::min(maxn, 256u));
            const size_t at = size_t(S) + 1;
            std::vector<orvPointu32> a(300, {kCanary, kCanary}), b = a;
            uint32_t na = start, nb = start;
            // Unlike the line scans, this one takes the full number of rows. It must deliver the
            // points as if the columns had been scanned one after the other.
            orv::edgeScanColumnsVec(p.gxgy.data() + 2 * at, p.mag.data() + at, cols, rows, S, t, maxn, &na, a.data(),
                                    1, 1, g);
            // The C form runs over the columns with one shared count, so the limit carries over
            // from column to column. Column k starts at x = 1 + k * g, for example 13 for k = 3
            // and a grid of 4.
            for (uint32_t k = 0; k < cols; ++k)
                orv::edgeScanLineC(p.gxgy.data() + 2 * (at + k * g), p.mag.data() + at + k * g, rows - 1, S, true, t,
                                   maxn, &nb, b.data(), 1 + k * g, 1, g);
            ASSERT_EQ(na, nb) << target << " it " << it;
            ASSERT_TRUE(samePoints(b, a)) << target << " it " << it;
        }
    });
}

TEST_F(EdgePixelTest, BadArgumentsWriteNothing) {
    Rng rng(8117);
    const Call c{0, 0, 20, 20, 2, 100.f, 256};
    Planes p = planesFor(rng, c);
    std::vector<orvPointu32> out(260);
    struct Bad {
        const char* what;
        const int16_t* gxgy;
        const uint32_t* mag;
        uint32_t S, tlx, w, g;
        bool nullCount;
        orvPointu32* out;
    };
    const int16_t* gg = p.gxgy.data();
    const uint32_t* mm = p.mag.data();
    // The shifted pointers test alignment to a whole element: 2 bytes off splits a gradient pair,
    // 1 byte off splits a magnitude, and 4 bytes off splits a point of two 32-bit numbers. In the
    // margin case 2 + 22 columns plus one neighbour make 25, one more than the stride of 24.
    const Bad bad[] = {
        {"null gxgy", nullptr, mm, p.S, 0, 20, 2, false, out.data()},
        {"null mag", gg, nullptr, p.S, 0, 20, 2, false, out.data()},
        {"null count", gg, mm, p.S, 0, 20, 2, true, out.data()},
        {"null list", gg, mm, p.S, 0, 20, 2, false, nullptr},
        {"odd gxgy", reinterpret_cast<const int16_t*>(reinterpret_cast<const uint8_t*>(gg) + 2), mm, p.S, 0, 20, 2,
         false, out.data()},
        {"odd mag", gg, reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(mm) + 1), p.S, 0, 20, 2,
         false, out.data()},
        {"odd list", gg, mm, p.S, 0, 20, 2, false, reinterpret_cast<orvPointu32*>(reinterpret_cast<uint8_t*>(out.data()) + 4)},
        {"odd stride", gg, mm, p.S + 2, 0, 20, 2, false, out.data()},
        {"grid 0", gg, mm, p.S, 0, 20, 0, false, out.data()},
        {"margin beyond the stride", gg, mm, 24, 2, 22, 2, false, out.data()},
        {"width near 2^32", gg, mm, p.S, 0, 0xFFFFFFF0u, 2, false, out.data()},
    };
    for (const Bad& b : bad) {
        orvt::LogCapture log;
        // The count must still be 77 afterwards: a refused call does not even set it to zero.
        uint32_t n = 77;
        std::fill(out.begin(), out.end(), orvPointu32{kCanary, kCanary});
        orvImageDetectEdgePixelsu8(b.gxgy, b.mag, b.S, b.tlx, 0, b.w, 20, b.g, 100.f, 256, b.nullCount ? nullptr : &n,
                                   b.out);
        EXPECT_EQ(n, 77u) << b.what;
        EXPECT_EQ(log.count("Assert failure encountered"), 1u) << b.what;
        EXPECT_EQ(out[1].x, kCanary) << b.what;
    }
    // Height near 2^32 from the top row.
    orvt::LogCapture log;
    uint32_t n = 77;
    // Row 5 plus this height is 2^32 + 1, which would wrap to 1 in 32 bits and look like a tiny
    // region, so the entry has to notice the overflow itself.
    orvImageDetectEdgePixelsu8(gg, mm, p.S, 0, 5, 20, 0xFFFFFFFCu, 2, 100.f, 256, &n, out.data());
    EXPECT_EQ(n, 77u);
    EXPECT_EQ(log.count("Assert failure encountered"), 1u);
}

TEST_F(EdgePixelTest, RefusedAllocations) {
    Rng rng(8118);
    const Call c{0, 0, 640, 480, 21, 2500.f, 256};
    const Planes p = planesFor(rng, c, 2);
    const auto want = reference(p, c);
    ASSERT_LT(want.size(), 256u);
    platform_set_workers(4);
    {
        // The node marks: nothing written, the count included.
        orvt::LogCapture log;
        // The entry asks for its blocks in a fixed order, node marks, row lists, column lists, and
        // the three parts of this test refuse the first, second and third. A new allocation ahead
        // of these would shift the numbers.
        platform_heap_refuse_nth(1);
        uint32_t n = 0;
        EXPECT_TRUE(detect(p, c, &n).empty());
        EXPECT_EQ(n, 12345u);
        EXPECT_TRUE(log.has("orvImageDetectEdgePixelsu8 - malloc failed. bailing out", 1)) << log.dump();
    }
    {
        // The row pass's lists: the row points are missing, the columns still run.
        orvt::LogCapture log;
        platform_heap_refuse_nth(2);
        const auto got = detect(p, c);
        EXPECT_TRUE(log.has("orvImageDetectEdgePixelsu8_horizontal - malloc failed. bailing out", 3)) << log.dump();
        EXPECT_GT(got.size(), 0u);
        // Column lines start at 2 and are 21 apart, so a point from the row pass would almost
        // surely show up here with another remainder.
        for (const auto& q : got) EXPECT_EQ((q.x - 2) % 21, 0u) << q.x << "," << q.y;  // column points only
    }
    {
        orvt::LogCapture log;
        platform_heap_refuse_nth(3);
        const auto got = detect(p, c);
        EXPECT_TRUE(log.has("orvImageDetectEdgePixelsu8_vertical - malloc failed. bailing out", 3)) << log.dump();
        // The expected list has the row points first, so its leading run of points on grid rows is
        // taken as the row pass's share, and that alone must be returned.
        size_t rows = 0;
        while (rows < want.size() && (want[rows].y - 2) % 21 == 0) ++rows;
        EXPECT_TRUE(samePoints(std::vector<orvPointu32>(want.begin(), want.begin() + rows), got));
    }
}

TEST_F(EdgePixelTest, EntryTrace) {
    orvt::LogCapture log;
    Rng rng(8119);
    const Call c{0, 0, 20, 20, 2, 100.f, 256};
    const Planes p = planesFor(rng, c);
    // The points are ignored here; the call is made only for the lines it logs, so the capture has
    // to exist beforehand.
    detect(p, c);
    EXPECT_TRUE(log.has("orvImageDetectEdgePixelsu8:gxgy=")) << log.dump();
    EXPECT_TRUE(log.has("orvImageDetectEdgePixelsu8:threshold=100.000000, maxnumEdgePixels=256")) << log.dump();
}

}  // namespace
