// Flood fill: both entries on every pool path, aligned and unaligned, 4- and
// 8-connected, against a breadth-first fill written here and OpenCV's
// floodFill (region, area, rectangle); the three-band path (large aligned
// images with tall regions, 1..16 workers, refused submissions) equal to
// the single fill; queues that must grow, and refused growth; the
// conditional copy kernel on every Highway target; bad arguments, refused
// work memory and guard bytes.
#include <algorithm>
#include <cstring>
#include <deque>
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

struct Expect {
    std::vector<uint8_t> mask;  // w * h, 1 on the region
    orvConnectedComponent cc;
};

// Breadth-first fill over pixels equal to the seed value. A pixel is marked when it is queued, not
// when it is taken out, so it enters the queue once and the number of pops is the area. The seed
// must lie inside the image.
Expect reference(const GuardedImage& src, uint32_t w, uint32_t h, uint32_t x, uint32_t y, bool eight) {
    Expect e;
    e.mask.assign(size_t(w) * h, 0);
    const uint8_t v = src.row(y)[x];
    std::deque<std::pair<uint32_t, uint32_t>> q{{x, y}};
    e.mask[size_t(y) * w + x] = 1;
    uint64_t area = 0;
    uint32_t x0 = x, x1 = x, y0 = y, y1 = y;
    while (!q.empty()) {
        auto [cx, cy] = q.front();
        q.pop_front();
        ++area;
        x0 = std::min(x0, cx), x1 = std::max(x1, cx), y0 = std::min(y0, cy), y1 = std::max(y1, cy);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if ((!dx && !dy) || (!eight && dx && dy)) continue;
                // Signed 64-bit coordinates let a neighbour at -1 be seen as outside; in uint32_t
                // it would wrap around.
                const int64_t nx = int64_t(cx) + dx, ny = int64_t(cy) + dy;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                uint8_t& m = e.mask[size_t(ny) * w + size_t(nx)];
                if (m || src.row(uint32_t(ny))[nx] != v) continue;
                m = 1;
                q.emplace_back(uint32_t(nx), uint32_t(ny));
            }
    }
    // The bounding box is tracked by inclusive corners, hence the + 1. The mean is the seed value
    // itself, since the region holds no other value.
    e.cc = {uint32_t(area), v, x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    return e;
}

// Images of few grey values: blobs, stripes and a maze-like noise, so that
// regions are large, tall and ragged.
void paint(GuardedImage& img, uint32_t w, uint32_t h, Rng& rng, int kind) {
    // Only kinds 0 and 1 draw from rng. In kind 2 cells of one value touch only at corners, so a
    // 4-connected region is one pixel while an 8-connected one can take half the image. In kind 3
    // each seventh column from x = 3 is cut into pieces of 20 rows with every third piece missing:
    // column 3 is 0 in rows 0 to 19, 9 in rows 20 to 59, then 0 again.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t v = 0;
            switch (kind % 4) {
            case 0: v = rng.range(0, 9) == 0 ? 1 : 0; break;              // open field, obstacles
            case 1: v = uint8_t(rng.range(0, 2)); break;                   // three-valued noise
            case 2: v = (x + y) % 2 ? 5 : 0; break;                        // checkerboard
            default: v = (x % 7 == 3 && (y / 20 + x / 7) % 3) ? 9 : 0; break;  // combs crossing bands
            }
            img.row(y)[x] = v;
        }
}

// Outside the region Merged keeps the source pixel while the simple fills write 0. Stops at the
// first mismatch and describes it in why, which is left alone on success.
bool equalsExpected(const GuardedImage& dst, uint32_t w, uint32_t h, const Expect& e, uint8_t nv, bool merged,
                    const GuardedImage& src, std::string& why) {
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t want = e.mask[size_t(y) * w + x] ? nv : merged ? src.row(y)[x] : 0;
            if (dst.row(y)[x] != want) {
                why = "at (" + std::to_string(x) + ", " + std::to_string(y) + ") got " +
                      std::to_string(dst.row(y)[x]) + " want " + std::to_string(want);
                return false;
            }
        }
    return true;
}

bool sameCc(const orvConnectedComponent& a, const orvConnectedComponent& b) {
    return a.area == b.area && a.mean == b.mean && a.x == b.x && a.y == b.y && a.width == b.width &&
           a.height == b.height;
}

std::string ccText(const orvConnectedComponent& c) {
    return std::to_string(c.area) + " " + std::to_string(c.mean) + " " + std::to_string(c.x) + "," +
           std::to_string(c.y) + " " + std::to_string(c.width) + "x" + std::to_string(c.height);
}

// One call of either entry on guarded images; cc at a multiple of 4 or not.
struct FillRun {
    // Selects the entry: merged wins over block in check(), and with neither set
    // orvFloodfillSimpleu8 runs.
    bool merged;
    bool alignedCc = true;
    bool withCc = true;
    bool block = false;  // the one-band fill (not merged)
};

void check(const FillRun& r, const GuardedImage& src, uint32_t w, uint32_t h, uint32_t x, uint32_t y, bool eight,
           uint32_t dstStride, uint32_t dstOffset, const std::string& what) {
    // Stays within 1 to 255, as 0 is refused as a new value: seed (3, 88) gives 1 + 181 = 182.
    const uint8_t nv = uint8_t(1 + (x * 31 + y) % 255);
    GuardedImage dst(w, h, dstStride, dstOffset);
    // A fill that skips the pixels outside the region would leave 0x77 where 0 or the source value
    // is due.
    dst.fill(0x77);
    alignas(16) uint8_t ccMem[32] = {};
    // An offset of 2 from a 16-byte boundary gives a record address that is not a multiple of 4.
    // The fill must cope with it, and the record is copied out with memcpy below instead of being
    // read in place.
    auto* cc = reinterpret_cast<orvConnectedComponent*>(ccMem + (r.alignedCc ? 0 : 2));
    std::vector<uint8_t> lineMem(48 * size_t(std::max(w, h)) + 16);
    // Rounds up to a multiple of 16: a remainder of 4 adds 12, and the outer % 16 turns the 16 for
    // a remainder of 0 into 0. The 16 spare bytes cover the shift, leaving 48 bytes per pixel of
    // the longer side.
    void* line = lineMem.data() + (16 - reinterpret_cast<uintptr_t>(lineMem.data()) % 16) % 16;
    if (r.merged) {
        const orvStatus s = orvFloodfillMergedu8(src.data(), w, h, src.stride(), dst.data(), dst.stride(), x, y, nv,
                                                 r.withCc ? cc : nullptr, eight ? 8 : 4);
        // Without a record Merged returns 1, yet the fill must be complete, as the pixel
        // comparison below still applies.
        EXPECT_EQ(s, r.withCc ? 0 : 1) << what;
    } else if (r.block) {
        orvFloodfillSimpleu8_block(src.data(), w, h, src.stride(), dst.data(), dst.stride(), x, y, nv,
                                   r.withCc ? cc : nullptr, eight ? 8 : 4, line);
    } else {
        orvFloodfillSimpleu8(src.data(), w, h, src.stride(), dst.data(), dst.stride(), x, y, nv,
                             r.withCc ? cc : nullptr, eight ? 8 : 4, line);
    }
    const Expect e = reference(src, w, h, x, y, eight);
    std::string why;
    EXPECT_TRUE(equalsExpected(dst, w, h, e, nv, r.merged, src, why)) << what << ": " << why;
    EXPECT_TRUE(dst.damage().empty()) << what << ": " << dst.damage();
    if (r.withCc) {
        orvConnectedComponent got;
        std::memcpy(&got, cc, sizeof got);
        EXPECT_TRUE(sameCc(got, e.cc)) << what << ": got " << ccText(got) << " want " << ccText(e.cc);
    }
}

class FloodFillTest : public orvt::PlatformTest {};

// Random sizes, strides and offsets (aligned ones take the block path),
// seeds, connectivity, both entries.
TEST_F(FloodFillTest, BothEntriesEqualTheReference) {
    Rng rng(3821);
    for (int iter = 0; iter < 300; ++iter) {
        const bool big = iter % 5 == 0;
        const uint32_t w = uint32_t(big ? rng.range(120, 400) : rng.range(1, 150));
        const uint32_t h = uint32_t(big ? rng.range(80, 300) : rng.range(1, 100));
        const bool al = rng.range(0, 1);
        // An aligned width of 13 gets source strides of 16, 24 or 32 and a destination stride of
        // 16, both at offset 0; otherwise strides and offsets are arbitrary.
        const uint32_t ss = al ? (w + 7) / 8 * 8 + 8 * uint32_t(rng.range(0, 2)) : w + uint32_t(rng.range(0, 5));
        const uint32_t ds = al ? (w + 7) / 8 * 8 : w + uint32_t(rng.range(0, 5));
        GuardedImage src(w, h, ss, al ? 0 : uint32_t(rng.range(0, 7)));
        paint(src, w, h, rng, iter);
        const uint32_t x = uint32_t(rng.range(0, w - 1)), y = uint32_t(rng.range(0, h - 1));
        // The divisors used on iter (2, 3, 5, 7, 11) share no factor, so entry, connectivity,
        // size, record alignment and record presence meet in changing combinations.
        const FillRun r{iter % 2 == 1, iter % 7 != 3, iter % 11 != 5};
        const std::string what = std::string(r.merged ? "merged " : "simple ") + std::to_string(w) + "x" +
                                 std::to_string(h) + " seed " + std::to_string(x) + "," + std::to_string(y) +
                                 " iter " + std::to_string(iter);
        const uint32_t dstOffset = al ? 0 : uint32_t(rng.range(0, 7));
        check(r, src, w, h, x, y, iter % 3 == 0, ds, dstOffset, what);
        // The one-band fill of the same image.
        if (!r.merged) check({false, r.alignedCc, r.withCc, true}, src, w, h, x, y, iter % 3 == 0, ds, dstOffset, what + " block");
        if (HasFailure()) return;
    }
}

// The three-band path: large aligned images whose region is tall, on
// every pool path, equal to the single fill.
TEST_F(FloodFillTest, ThreeBandsEqualTheSingleFillOnEveryPath) {
    ORVT_NOT_UNDER_TSAN("large single-threaded references");
    Rng rng(3822);
    for (const auto& path : orvt::pathsWithFailures({orvt::k1Worker, orvt::k2Workers, orvt::k4Workers,
                                                     orvt::k7Workers, orvt::k16Workers,
                                                     orvt::kSecondSubmissionRefused})) {
        for (int kind = 0; kind < 4; ++kind)
            for (bool eight : {false, true}) {
                path.apply();
                // Widths run from 256 to 280 in steps of 8, which keeps both strides, w and w + 8,
                // multiples of 8.
                const uint32_t w = 256 + uint32_t(rng.range(0, 3)) * 8, h = 160 + uint32_t(rng.range(0, 40));
                GuardedImage src(w, h, w + 8);
                paint(src, w, h, rng, kind);
                // A seed row and the middle column of the region's value: a
                // region spanning every band.
                const uint32_t x = (w - 1) / 2, y = h / 2;
                // Row y and column x are set to 0 and cross at the seed, so the region reaches
                // every row whatever the pattern.
                std::memset(src.row(y), 0, w);
                for (uint32_t r = 0; r < h; ++r) src.row(r)[x] = 0;
                // Refused submissions are counted too, since a refused job still shows that the
                // bands were tried. The bound of 6 below is two fills, simple and merged, with
                // three jobs each.
                const uint64_t submits = orvt::counts().submits + orvt::counts().refused;
                for (bool merged : {false, true})
                    check({merged}, src, w, h, x, y, eight, w, 0,
                          path.name + " kind " + std::to_string(kind) + (eight ? " 8" : " 4"));
                EXPECT_GE(orvt::counts().submits + orvt::counts().refused - submits, 6u)
                        << "three band jobs per fill";
            }
        if (HasFailure()) return;
    }
}

// A checkerboard filled 8-connected from its centre keeps more runs
// pending than 2 * max(w, h) records: the queue grows (the result stays
// exact), and when it cannot grow the fill leaves dst all 0 (Simple) or
// returns 5 (Merged).
TEST_F(FloodFillTest, QueuesGrowAndRefusedGrowthIsReported) {
    for (uint32_t n : {100u, 240u}) {
        GuardedImage src(n, n, n + 8 - n % 8);
        Rng rng(1);
        // The seed has an even coordinate sum, so it lies on a 0 cell, and all 0 cells are joined
        // through their corners: 5000 pixels for n = 100, 28800 for n = 240.
        paint(src, n, n, rng, 2);
        check({false}, src, n, n, n / 2, n / 2, true, 0, 0, "grow " + std::to_string(n));
        check({true}, src, n, n, n / 2, n / 2, true, 0, 0, "grow merged " + std::to_string(n));
        std::vector<uint8_t> line(48 * n + 16);
        void* lb = line.data() + (16 - reinterpret_cast<uintptr_t>(line.data()) % 16) % 16;
        GuardedImage dst(n, n, n + 8 - n % 8);
        // Filled with 0x33 so that zeros found after the failed fill must have been written by it.
        dst.fill(0x33);
        // The caller's aligned line buffer serves as the first work memory, so the refusal strikes
        // when a queue has to grow; dst must then be all 0, not partly filled.
        platform_heap_refuse_all(1);
        orvFloodfillSimpleu8(src.data(), n, n, src.stride(), dst.data(), dst.stride(), n / 2, n / 2, 9, nullptr, 8,
                             lb);
        platform_heap_refuse_all(0);
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x) ASSERT_EQ(dst.row(y)[x], 0) << n << " (" << x << ", " << y << ")";
        EXPECT_TRUE(dst.damage().empty());
        // The one-band fill: its queue cannot grow either.
        dst.fill(0x33);
        platform_heap_refuse_all(1);
        orvFloodfillSimpleu8_block(src.data(), n, n, src.stride(), dst.data(), dst.stride(), n / 2, n / 2, 9, nullptr,
                                   8, lb);
        platform_heap_refuse_all(0);
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x) ASSERT_EQ(dst.row(y)[x], 0) << "block " << n << " (" << x << ", " << y << ")";
        // Merged: its first block granted, the growth refused.
        platform_heap_refuse_nth(2);
        // Only the status is checked here; the content of dst after a refused merge is left open.
        EXPECT_EQ(orvFloodfillMergedu8(src.data(), n, n, src.stride(), dst.data(), dst.stride(), n / 2, n / 2, 9,
                                       nullptr, 8),
                  5);
        platform_heap_refuse_all(0);
    }
}

TEST_F(FloodFillTest, ExactCases) {
    // A uniform image: all of it.
    GuardedImage u(130, 90, 136);
    u.fill(42);
    for (bool merged : {false, true}) check({merged}, u, 130, 90, 3, 88, false, 136, 0, "uniform");
    orvConnectedComponent cc{};
    std::vector<uint8_t> dst(130 * 90);
    // Seeded at the corner, all 130 * 90 = 11700 pixels form the region and the record spans the
    // image. A dst stride of 0 is passed for tightly packed rows.
    EXPECT_EQ(orvFloodfillMergedu8(u.data(), 130, 90, 136, dst.data(), 0, 0, 0, 7, &cc, 4), 0);
    EXPECT_TRUE(sameCc(cc, {130 * 90, 42, 0, 0, 130, 90})) << ccText(cc);
    EXPECT_EQ(orvFloodfillMergedu8(u.data(), 130, 90, 136, dst.data(), 0, 0, 0, 7, nullptr, 4), 1);
    // A diagonal chain: one region with 8-connectivity, single pixels with 4.
    GuardedImage d(6, 6);
    d.fill(0);
    for (uint32_t i = 0; i < 6; ++i) d.row(i)[i] = 3;
    // From (2, 2) all six diagonal pixels join through corners, giving a 6x6 box; with 4
    // neighbours the seed stays alone, a 1x1 box at (2, 2).
    EXPECT_EQ(orvFloodfillMergedu8(d.data(), 6, 6, 0, dst.data(), 0, 2, 2, 9, &cc, 8), 0);
    EXPECT_TRUE(sameCc(cc, {6, 3, 0, 0, 6, 6})) << ccText(cc);
    EXPECT_EQ(orvFloodfillMergedu8(d.data(), 6, 6, 0, dst.data(), 0, 2, 2, 9, &cc, 4), 0);
    EXPECT_TRUE(sameCc(cc, {1, 3, 2, 2, 1, 1})) << ccText(cc);
}

// A misaligned line buffer: Simple takes a block of its own and leaves the
// caller's buffer as it was.
TEST_F(FloodFillTest, MisalignedLineBufferIsNotUsed) {
    GuardedImage src(64, 40, 64);
    Rng rng(3823);
    paint(src, 64, 40, rng, 1);
    // Holds 48 bytes for each of 64 pixels plus 32 to spare, and is passed one byte in. The check
    // below reads all of it, including the bytes around the passed part.
    std::vector<uint8_t> line(48 * 64 + 32, 0x5A);
    GuardedImage dst(64, 40, 64);
    orvFloodfillSimpleu8(src.data(), 64, 40, 64, dst.data(), 64, 5, 5, 1, nullptr, 4, line.data() + 1);
    for (uint8_t b : line) ASSERT_EQ(b, 0x5A);
    const Expect e = reference(src, 64, 40, 5, 5, false);
    std::string why;
    EXPECT_TRUE(equalsExpected(dst, 64, 40, e, 1, false, src, why)) << why;
}

TEST_F(FloodFillTest, BadArgumentsAndRefusedMemory) {
    GuardedImage src(20, 10);
    src.fill(1);
    std::vector<uint8_t> line(48 * 20, 0);
    // Each row spoils one argument of a valid 20x10 call. The limits are tight: strides of 19 for
    // 20 pixels, and seeds at x = 20 or y = 10, one past the last column or row.
    struct Case {
        const char* what;
        uint32_t w, h, ss, ds, x, y;
        uint8_t nv;
        bool nullSrc, nullDst, nullLine;
    };
    const Case cases[] = {
        {"src", 20, 10, 20, 20, 0, 0, 1, true, false, false},  {"dst", 20, 10, 20, 20, 0, 0, 1, false, true, false},
        {"line", 20, 10, 20, 20, 0, 0, 1, false, false, true}, {"width", 0, 10, 20, 20, 0, 0, 1, false, false, false},
        {"height", 20, 0, 20, 20, 0, 0, 1, false, false, false},
        {"src stride", 20, 10, 19, 20, 0, 0, 1, false, false, false},
        {"dst stride", 20, 10, 20, 19, 0, 0, 1, false, false, false},
        {"seed x", 20, 10, 20, 20, 20, 0, 1, false, false, false},
        {"seed y", 20, 10, 20, 20, 0, 10, 1, false, false, false},
        {"newVal 0", 20, 10, 20, 20, 0, 0, 0, false, false, false},
    };
    for (const Case& c : cases)
        for (int entry = 0; entry < 3; ++entry) {  // simple, merged, one band
            const bool merged = entry == 1;
            // Merged has no line parameter, so that case does not exist for it.
            if (merged && c.nullLine) continue;
            GuardedImage dst(20, 10);
            dst.fill(0x44);
            orvt::LogCapture log;
            const uint8_t* s = c.nullSrc ? nullptr : src.data();
            uint8_t* d = c.nullDst ? nullptr : dst.data();
            // Merged answers a bad argument with status 3; the two simple entries are judged by
            // the log and the untouched dst alone.
            if (merged)
                EXPECT_EQ(orvFloodfillMergedu8(s, c.w, c.h, c.ss, d, c.ds, c.x, c.y, c.nv, nullptr, 4), 3) << c.what;
            else if (entry == 2)
                orvFloodfillSimpleu8_block(s, c.w, c.h, c.ss, d, c.ds, c.x, c.y, c.nv, nullptr, 4,
                                           c.nullLine ? nullptr : line.data());
            else
                orvFloodfillSimpleu8(s, c.w, c.h, c.ss, d, c.ds, c.x, c.y, c.nv, nullptr, 4,
                                     c.nullLine ? nullptr : line.data());
            EXPECT_EQ(log.count("Assert failure encountered"), 1u) << c.what << log.dump();
            // The one-band entry must report under its own name.
            if (entry == 2) {
                EXPECT_TRUE(log.has("orvFloodfillSimpleu8_block")) << c.what;
            }
            for (uint32_t y = 0; y < 10; ++y)
                for (uint32_t x = 0; x < 20; ++x) ASSERT_EQ(dst.row(y)[x], 0x44) << c.what;
        }
    // Refused work memory: nothing written.
    GuardedImage dst(20, 10, 24, 1);
    dst.fill(0x44);
    platform_heap_refuse_all(1);
    orvFloodfillSimpleu8(src.data(), 20, 10, 20, dst.data(), 24, 1, 1, 9, nullptr, 4, line.data());
    EXPECT_EQ(orvFloodfillMergedu8(src.data(), 20, 10, 20, dst.data(), 24, 1, 1, 9, nullptr, 4), 5);
    platform_heap_refuse_all(0);
    for (uint32_t y = 0; y < 10; ++y)
        for (uint32_t x = 0; x < 20; ++x) ASSERT_EQ(dst.row(y)[x], 0x44);
}

TEST_F(FloodFillTest, CondCopyOnEveryTarget) {
    Rng rng(3824);
    orvt::forEachTarget([&](const char* target) {
        for (int iter = 0; iter < 60; ++iter) {
            // Widths are multiples of 8, from 8 to 320, and the strides and the offset of d keep
            // that alignment.
            const uint32_t w = 8 * uint32_t(rng.range(1, 40)), h = uint32_t(rng.range(1, 5));
            GuardedImage s(w, h, w + 8), d(w, h, w + 16, 8);
            s.fillRandom(rng);
            d.fillRandom(rng);
            // Plants the key value 200 in about a third of the pixels, so both outcomes are met; a
            // 200 that came from fillRandom counts the same.
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    if (rng.range(0, 2) == 0) d.row(y)[x] = 200;
            // Worked out before the call, because d is both input and output: where it holds 200
            // it keeps it, elsewhere it takes the source pixel.
            GuardedImage want(w, h);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) want.row(y)[x] = d.row(y)[x] == 200 ? 200 : s.row(y)[x];
            CondCopy2D(s.data(), w, h, s.stride(), d.data(), d.stride(), 200);
            ASSERT_TRUE(d.damage().empty()) << target;
            for (uint32_t y = 0; y < h; ++y) ASSERT_EQ(0, std::memcmp(d.row(y), want.row(y), w)) << target;
        }
    });
}

#if ORVIK_HAVE_OPENCV
TEST_F(FloodFillTest, EqualsOpenCv) {
    Rng rng(3825);
    for (int iter = 0; iter < 60; ++iter) {
        const uint32_t w = uint32_t(rng.range(1, 300)), h = uint32_t(rng.range(1, 200));
        GuardedImage src(w, h, (w + 7) / 8 * 8);
        paint(src, w, h, rng, iter);
        const uint32_t x = uint32_t(rng.range(0, w - 1)), y = uint32_t(rng.range(0, h - 1));
        const bool eight = iter % 2;
        // OpenCV wants a mask one pixel larger on each side, so image pixel (x, y) is at (x + 1, y
        // + 1) in it.
        cv::Mat img(int(h), int(w), CV_8UC1), mask = cv::Mat::zeros(int(h) + 2, int(w) + 2, CV_8UC1);
        for (uint32_t r = 0; r < h; ++r) std::memcpy(img.ptr(int(r)), src.row(r), w);
        cv::Rect rect;
        // Zero tolerances admit only equal neighbours, FLOODFILL_MASK_ONLY leaves img as it is,
        // and 255 << 8 sets the value written to the mask, the same 255 that is passed as the new
        // value below.
        const int area = cv::floodFill(img, mask, cv::Point(int(x), int(y)), 0, &rect, 0, 0,
                                       (eight ? 8 : 4) | cv::FLOODFILL_MASK_ONLY | (255 << 8));
        std::vector<uint8_t> dst(size_t(w) * h);
        orvConnectedComponent cc{};
        ASSERT_EQ(orvFloodfillMergedu8(src.data(), w, h, src.stride(), dst.data(), w, x, y, 255, &cc, eight ? 8 : 4),
                  0);
        EXPECT_EQ(cc.area, uint32_t(area)) << iter;
        EXPECT_EQ(cc.x, uint32_t(rect.x)) << iter;
        EXPECT_EQ(cc.y, uint32_t(rect.y)) << iter;
        EXPECT_EQ(cc.width, uint32_t(rect.width)) << iter;
        EXPECT_EQ(cc.height, uint32_t(rect.height)) << iter;
        std::vector<uint8_t> simple(size_t(w) * h);
        std::vector<uint8_t> line(48 * size_t(std::max(w, h)) + 16);
        orvFloodfillSimpleu8(src.data(), w, h, src.stride(), simple.data(), w, x, y, 255, nullptr, eight ? 8 : 4,
                             line.data());
        // The simple fill writes 0 outside the region, as the mask holds there, so the two can be
        // compared directly.
        for (uint32_t r = 0; r < h; ++r)
            for (uint32_t c = 0; c < w; ++c)
                ASSERT_EQ(simple[size_t(r) * w + c], mask.at<uint8_t>(int(r) + 1, int(c) + 1)) << iter;
    }
}
#endif

}  // namespace
