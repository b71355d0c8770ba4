// Medians: the 3x3 entries, C forms and kernels on every platform path and
// Highway target against the sorted window (interior and every frame rule),
// sources against inaccessible pages, guard bytes around every destination;
// the row kernels in the kernel harness; the M x N median against
// nth_element; OpenCV's medianBlur; values, logs, statuses and bad
// arguments.
#include <algorithm>
#include <functional>
#include <vector>

#include "filter/median/median.h"
#include "filter_refs.h"
#include "kernels.h"
#include "orvik.h"
#include "orvt.h"
#include "hostile.h"
#include "path_support.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using fref::Frame;
using orvt::GuardedImage;
using orvt::Rng;

using FormFn = std::function<int(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds,
                                 int type, uint8_t value)>;

struct Form {
    const char* name;
    std::vector<int> types;  // border types (or modes) it is run with
    bool packed;             // version 1: packed rows
    bool staged;             // its vector path returns 5 without its scratch
    uint32_t minWidth;
    FormFn fn;
    // What it writes for a type: the frame rule, and whether the first and
    // last rows are written.
    std::function<Frame(int)> frame;
    bool edgeRows = true;
};

Frame v3Frame(int type) { return type == 2 ? Frame::Replicate : Frame::Constant; }

const std::vector<Form>& forms() {
    static const std::vector<Form> f = {
        // Version 1 falls back to the C form where version 3 reports 5.
        {"orvFilterMedian3x3u8", {0}, true, false, 1,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t, uint8_t* d, uint32_t, int, uint8_t) {
             orvFilterMedian3x3u8(s, w, h, d);
             return 0;
         },
         v3Frame},
        {"orvFilterMedian3x3u8_v2", {0}, false, false, 1,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int, uint8_t) {
             orvFilterMedian3x3u8_v2(s, w, h, ss, d, ds);
             return 0;
         },
         [](int) { return Frame::Untouched; }},
        {"orvFilterMedian3x3u8_v3", {0, 1, 2, 7}, false, true, 1,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int t, uint8_t v) {
             return int(orvFilterMedian3x3u8_v3(s, w, h, ss, d, ds, t, v));
         },
         v3Frame},
        {"orvFilterMedian3x3u8_v3C", {0, 1, 2}, false, false, 1,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int t, uint8_t v) {
             return int(orvFilterMedian3x3u8_v3C(s, w, h, ss, d, ds, t, v));
         },
         [](int t) { return t == 1 ? Frame::Constant : t == 2 ? Frame::Replicate : Frame::Untouched; }},
        // The scalar-unit kernel over the interior rows: every column, the
        // columns beyond replicated (mode 2) or the value.
        {"median3x3", {0, 2}, false, false, 16,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int t, uint8_t v) {
             median3x3(s, w, int32_t(h) - 2, ss, d + ds, ds, v, uint8_t(t));
             return 0;
         },
         [](int t) { return t == 2 ? Frame::Replicate : Frame::Constant; }, false},
    };
    return f;
}

// The expected result: the frame by the rule (median3x3: the columns only).
void reference(const Form& f, int type, const GuardedImage& src, GuardedImage& want, uint32_t w, uint32_t h,
               uint8_t value) {
    const Frame frame = f.frame(type);
    if (f.edgeRows) {
        fref::median3x3(src, want, w, h, frame, value);
        return;
    }
    // Rows 1 .. h-2, every column: the column rule applied to the rows of
    // the image.
    GuardedImage full(w, h);
    fref::median3x3(src, full, w, h, frame, value);
    for (uint32_t y = 1; y + 1 < h; ++y) std::memcpy(want.row(y), full.row(y), w);
}

const std::vector<uint32_t>& heights() {
    static const std::vector<uint32_t> v = {1, 2, 3, 4, 5, 7, 19, 20, 21, 39, 40, 41, 80, 81, 130};
    return v;
}

void checkCase(Rng& rng, const Form& f, int type, uint32_t w, uint32_t h, uint32_t ss, uint32_t ds, uint32_t so,
               uint32_t dso, const char* target, bool fewPaths = false) {
    if (!f.edgeRows && h < 3) return;
    const uint8_t value = f.packed ? 0 : uint8_t(rng.u32());  // version 1 runs version 3 with value 0
    GuardedImage src(w, h, ss, so), prior(w, h, ds, dso), want(w, h, ds, dso);
    // Few distinct values make ties, the hard case of a median.
    if (rng.range(0, 1)) {
        src.fillRandom(rng);
    } else {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) src.row(y)[x] = uint8_t(rng.range(0, 2) * 100);
    }
    prior.fillRandom(rng);
    want.copyRowsFrom(prior);
    reference(f, type, src, want, w, h, value);
    const orvt::EdgePlane fenced =
        orvt::fencedCopy(src, rng.range(0, 1) ? orvt::EdgePlane::kEndAtPage : orvt::EdgePlane::kStartAtPage);

    for (const auto& path : orvt::pathsWithFailures(fewPaths ? orvt::kRowRunnerPaths : orvt::kEveryPath)) {
        GuardedImage got(w, h, ds, dso);
        got.copyRowsFrom(prior);
        path.apply();
        const int rc = f.fn(fenced.data(), w, h, ss, got.data(), ds, type, value);
        platform_reset();
        const auto ctx = ::testing::Message() << f.name << " " << target << " " << path.name << " type=" << type
                                              << " value=" << int(value) << " w=" << w << " h=" << h << " ss=" << ss
                                              << " ds=" << ds << " off=" << so << "/" << dso;
        // Without the scratch its unaligned rows need, the vector path
        // reports 5 and writes nothing.
        const bool aligned = ss % 128 == 0 && ds % 128 == 0 && uintptr_t(fenced.data()) % 128 == 0 &&
                             uintptr_t(got.data()) % 128 == 0;
        const bool refused = f.staged && !aligned && path.id == orvt::kScratchRefused;
        ASSERT_EQ(rc, refused && !f.packed ? 5 : 0) << ctx;
        ASSERT_TRUE(orvt::sameRows(refused ? prior : want, got)) << ctx;
        ASSERT_TRUE(orvt::intact(got)) << ctx;
    }
}

HWY_BEFORE_TEST(MedianTargets);

TEST_P(MedianTargets, EveryPathEqualsSortedWindow) {
    Rng rng(0x3ed);
    const char* target = hwy::TargetName(GetParam());
    for (const Form& f : forms())
        for (int type : f.types)
            for (int i = 0; i < 5; ++i) {
                uint32_t w = rng.range(0, 2) ? uint32_t(rng.range(1, 300))
                                             : uint32_t(rng.range(1, 3)) * 128 + uint32_t(rng.range(-3, 3));
                w = std::max(w, f.minWidth);
                const uint32_t h = heights()[size_t(rng.range(0, int64_t(heights().size()) - 1))];
                const uint32_t ss = f.packed ? w : orvt::randomStride(rng, w);
                const uint32_t ds = f.packed ? w : orvt::randomStride(rng, w);
                checkCase(rng, f, type, w, h, ss, ds, orvt::randomOffset(rng), orvt::randomOffset(rng), target);
                if (HasFatalFailure()) return;
            }
}

// Widths of one vector and less, one more; heights 1 and 2 (the frame
// rows are all there is); aligned and misaligned rows; a row of several
// column blocks; rows computed two at a time in place, with bands of an odd
// number of rows, and a destination stride that leaves every other row off
// a whole line (those rows staged one by one).
TEST_P(MedianTargets, SmallAndVectorEdges) {
    Rng rng(0x3ee);
    const char* target = hwy::TargetName(GetParam());
    for (const Form& f : forms())
        for (int type : f.types)
            for (uint32_t w : {1u, 2u, 3u, 16u, 63u, 64u, 65u, 127u, 128u, 129u})
                for (uint32_t h : {1u, 2u, 3u, 20u}) {
                    if (w < f.minWidth) continue;
                    const uint32_t st = f.packed ? w : 256;
                    checkCase(rng, f, type, w, h, st, st, 0, 0, target, true);
                    if (!f.packed) checkCase(rng, f, type, w, h, w + 1, w + 3, 1, 5, target, true);
                    if (HasFatalFailure()) return;
                }
    for (const Form& f : forms())
        for (int type : f.types) {
            checkCase(rng, f, type, 4227, 6, f.packed ? 4227 : 4300, f.packed ? 4227 : 4229, f.packed ? 0 : 3,
                      f.packed ? 0 : 1, target, true);
            checkCase(rng, f, type, 1920, 23, 1920, 1920, 0, 0, target, true);
            if (!f.packed) checkCase(rng, f, type, 640, 45, 640, 704, 0, 64, target, true);
            if (HasFatalFailure()) return;
        }
}

// ---- values, logs and statuses ----

class MedianValues : public orvt::PlatformTest {};

TEST_F(MedianValues, ValuesOfTheDefinition) {
    Rng rng(1);
    // A 3 x 3 image: the reference writes only the centre, the median of all nine.
    GuardedImage src(3, 3), got(3, 3);
    src.fillRandom(rng);
    got.fill(0x5A);
    orvFilterMedian3x3u8_v2C(src.data(), 3, 3, 3, got.data(), 3);
    std::vector<uint8_t> all;
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x) all.push_back(src.row(y)[x]);
    std::sort(all.begin(), all.end());
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(got.row(y)[x], x == 1 && y == 1 ? all[4] : 0x5A);
    // Constant border 7: the corners are 7 whatever the image; on a
    // constant image of 200 the rest of the frame is 200.
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        GuardedImage img(150, 30), out(150, 30);
        img.fill(200);
        EXPECT_EQ(orvFilterMedian3x3u8_v3(img.data(), 150, 30, 0, out.data(), 0, 1, 7), 0);
        for (uint32_t y = 0; y < 30; ++y)
            for (uint32_t x = 0; x < 150; ++x) {
                const bool corner = (x == 0 || x == 149) && (y == 0 || y == 29);
                ASSERT_EQ(out.row(y)[x], corner ? 7 : 200) << path.name << " " << x << "," << y;
            }
        EXPECT_EQ(orvFilterMedian3x3u8_v3(img.data(), 150, 30, 0, out.data(), 0, 2, 7), 0);
        EXPECT_TRUE(orvt::sameRows(img, out)) << path.name;
    });
}

TEST_F(MedianValues, LogsAndStatuses) {
    Rng rng(2);
    const uint32_t w = 200, h = 40;
    GuardedImage src(w, h, 0, 3), got(w, h), prior(w, h);
    src.fillRandom(rng);
    prior.fillRandom(rng);
    got.copyRowsFrom(prior);
    {
        orvt::LogCapture log;
        EXPECT_EQ(orvFilterMedian3x3u8_v3(src.data(), w, h, 0, got.data(), 0, 1, 0), 0);
        EXPECT_TRUE(log.has("orvFilterMedian3x3u8_v3:src=", 1)) << log.dump();
        EXPECT_TRUE(log.has("orvFilterMedian3x3u8 using WMU implementation: width = 200", 2)) << log.dump();
    }
    {
        got.copyRowsFrom(prior);
        orvt::LogCapture log;
        platform_heap_refuse_all(1);
        EXPECT_EQ(orvFilterMedian3x3u8_v3(src.data(), w, h, 0, got.data(), 0, 1, 0), 5);
        platform_heap_refuse_all(0);
        EXPECT_EQ(log.count("orvFilterMedian3x3u8 out of memory", 3), 1u) << log.dump();
        EXPECT_TRUE(orvt::sameRows(prior, got));
    }
    {
        // No worker locks: every row is still computed, without the WMU.
        orvt::LogCapture log;
        platform_fail_lock_modes(6);
        EXPECT_EQ(orvFilterMedian3x3u8_v3(src.data(), w, h, 0, got.data(), 0, 2, 0), 0);
        EXPECT_TRUE(log.has("Warning - WMU could not be locked. Worker bailing!", 3)) << log.dump();
        GuardedImage want(w, h);
        fref::median3x3(src, want, w, h, Frame::Replicate);
        EXPECT_TRUE(orvt::sameRows(want, got));
    }
    {
        orvt::LogCapture log;
        EXPECT_EQ(orvFilterMedian3x3u8_v3(src.data(), 0, h, 0, got.data(), 0, 1, 0), 3);
        EXPECT_EQ(orvFilterMedian3x3u8_v3(src.data(), w, h, w - 1, got.data(), 0, 1, 0), 3);
        EXPECT_EQ(orvFilterMedian3x3u8_v3(nullptr, w, h, 0, got.data(), 0, 1, 0), 3);
        orvFilterMedian3x3u8_v2(src.data(), w, h, 0, nullptr, 0);
        orvFilterMedian3x3u8(src.data(), w, 0, got.data());
        EXPECT_EQ(log.count("in: orvFilterMedian3x3u8_v3", 2), 4u) << log.dump();
        EXPECT_EQ(log.count("in: orvFilterMedian3x3u8_v2", 2), 1u) << log.dump();
    }
}

// One row at a stride near 2^32: every path reads and writes that row only
// (the rows beyond are the border's).
TEST_F(MedianValues, SingleRowAtHugeStride) {
    Rng rng(8);
    const uint32_t w = 300, stride = 0xFFFFFF80u;
    GuardedImage src(w, 1, stride), want(w, 1, stride);
    src.fillRandom(rng);
    for (int type : {1, 2}) {
        fref::median3x3(src, want, w, 1, type == 2 ? Frame::Replicate : Frame::Constant, 5);
        orvt::forEachPath([&](const orvt::PathConfig& path) {
            GuardedImage got(w, 1, stride);
            EXPECT_EQ(orvFilterMedian3x3u8_v3(src.data(), w, 1, stride, got.data(), stride, type, 5), 0);
            EXPECT_TRUE(orvt::sameRows(want, got)) << path.name;
            EXPECT_TRUE(orvt::intact(got));
        });
    }
    GuardedImage s16(2 * w, 1, stride), d16(2 * w, 1, stride);
    s16.fillRandom(rng);
    EXPECT_EQ(orvFilterMedianMxNs16(reinterpret_cast<const int16_t*>(s16.data()), w, 1, stride, 3, 3,
                                    reinterpret_cast<int16_t*>(d16.data()), stride),
              0);
    EXPECT_TRUE(orvt::sameRows(s16, d16));
}

// ---- the M x N median ----

// The definition: the element of rank (MN - 1) / 2 of each window inside
// the image; every other pixel copied.
void mxnByDefinition(const GuardedImage& src, GuardedImage& dst, uint32_t w, uint32_t h, uint32_t m, uint32_t n) {
    std::vector<int16_t> win;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const bool inside = x >= m / 2 && x + m / 2 < w && y >= n / 2 && y + n / 2 < h;
            if (!inside) {
                fref::put<int16_t>(dst, x, y, fref::px<int16_t>(src, x, y));
                continue;
            }
            win.clear();
            for (uint32_t j = 0; j < n; ++j)
                for (uint32_t i = 0; i < m; ++i)
                    win.push_back(int16_t(fref::px<int16_t>(src, x - m / 2 + i, y - n / 2 + j)));
            std::nth_element(win.begin(), win.begin() + (win.size() - 1) / 2, win.end());
            fref::put<int16_t>(dst, x, y, win[(win.size() - 1) / 2]);
        }
}

TEST_F(MedianValues, MxNEqualsDefinition) {
    Rng rng(3);
    struct C {
        uint32_t w, h, m, n;
    };
    const C cases[] = {{5, 5, 3, 3},   {40, 40, 5, 3},  {41, 41, 3, 7},  {37, 90, 7, 5},   {12, 45, 13, 3},
                       {30, 44, 3, 45}, {3, 50, 5, 5},   {60, 2, 3, 3},   {2, 1, 3, 3},     {100, 81, 9, 9},
                       {33, 17, 33, 17}, {20, 300, 3, 255}, {20, 300, 3, 257}};
    for (const C& c : cases) {
        GuardedImage src(2 * c.w, c.h, 2 * c.w + 6, 2), want(2 * c.w, c.h, 2 * c.w + 2, 4);
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x) fref::put<int16_t>(src, x, y, rng.range(-40, 40) * 800);
        mxnByDefinition(src, want, c.w, c.h, c.m, c.n);
        for (const auto& path : orvt::pathsWithFailures(orvt::kEveryPath - orvt::kScratchRefused)) {
            GuardedImage got(2 * c.w, c.h, 2 * c.w + 2, 4);
            path.apply();
            const int rc = orvFilterMedianMxNs16(reinterpret_cast<const int16_t*>(src.data()), c.w, c.h, src.stride(),
                                                 c.m, c.n, reinterpret_cast<int16_t*>(got.data()), got.stride());
            platform_reset();
            ASSERT_EQ(rc, 0) << path.name;
            ASSERT_TRUE(orvt::sameRows(want, got, 2)) << path.name << " " << c.w << "x" << c.h << " " << c.m << "x"
                                                      << c.n;
            ASSERT_TRUE(orvt::intact(got));
        }
    }
}

TEST_F(MedianValues, MxNStatuses) {
    GuardedImage src(64, 50), got(64, 50), prior(64, 50);
    src.fill(1);
    prior.fill(0x33);
    got.copyRowsFrom(prior);
    const int16_t* s = reinterpret_cast<const int16_t*>(src.data());
    int16_t* d = reinterpret_cast<int16_t*>(got.data());
    orvt::LogCapture log;
    EXPECT_EQ(orvFilterMedianMxNs16(s, 32, 50, 0, 4, 3, d, 0), 3);
    EXPECT_EQ(orvFilterMedianMxNs16(s, 32, 50, 0, 3, 2, d, 0), 3);
    EXPECT_EQ(orvFilterMedianMxNs16(s, 32, 50, 0, 1, 3, d, 0), 3);
    EXPECT_EQ(orvFilterMedianMxNs16(s, 32, 50, 63, 3, 3, d, 0), 3);
    EXPECT_EQ(orvFilterMedianMxNs16(s, 32, 0, 0, 3, 3, d, 0), 3);
    EXPECT_EQ(orvFilterMedianMxNs16(nullptr, 32, 50, 0, 3, 3, d, 0), 3);
    EXPECT_EQ(log.count("in: orvFilterMedianMxNs16", 2), 6u) << log.dump();
    for (uint32_t h : {30u, 50u}) {
        log.clear();
        platform_heap_refuse_all(1);
        EXPECT_EQ(orvFilterMedianMxNs16(s, 32, h, 0, 3, 3, d, 0), 5);
        platform_heap_refuse_all(0);
        EXPECT_EQ(log.count("orvFilterMedianMxNs16Z: Unable to allocate tempArray", 4), 1u) << log.dump();
    }
    EXPECT_TRUE(orvt::sameRows(prior, got));
    EXPECT_FALSE(log.has("orvFilterMedianMxNs16:")) << "no entry trace: " << log.dump();
}

TEST_F(MedianValues, SelectionRanks) {
    Rng rng(4);
    for (uint32_t n : {1u, 2u, 3u, 9u, 10u, 25u, 121u, 1000u})
        for (int rep = 0; rep < 20; ++rep) {
            std::vector<int16_t> v(n);
            for (auto& x : v) x = int16_t(rng.range(rep % 2 ? -3 : -32768, rep % 2 ? 3 : 32767));
            std::vector<int16_t> sorted = v;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(iorvMedianSelects16(v.data(), n), sorted[(n - 1) / 2]) << n;
        }
}

// ---- row kernels ----

// The definition of one row: rows above, centre, below (null: the value),
// columns beyond replicated or the value.
void medianRow(const uint8_t* const* rows, uint32_t w, bool replicate, uint8_t value, uint8_t* out) {
    for (uint32_t x = 0; x < w; ++x) {
        uint8_t v[9];
        int n = 0;
        for (int j = 0; j < 3; ++j)
            for (int i = -1; i <= 1; ++i) {
                const int64_t xx = int64_t(x) + i;
                const bool inside = xx >= 0 && xx < w;
                v[n++] = !rows[j] ? value : inside ? rows[j][xx] : replicate ? rows[j][std::clamp<int64_t>(xx, 0, w - 1)] : value;
            }
        std::sort(v, v + 9);
        out[x] = v[4];
    }
}
// Row k of a kernel's source block, rows at the stride the harness gives
// kernels of this alignment.
const uint8_t* rowOf(const uint8_t* const* s, uint32_t w, int k, uint32_t align = 64) {
    return s[0] + size_t(k) * orvt::kernelRowStride(w, align);
}
uint32_t strideOf(uint32_t w, uint32_t align = 64) { return orvt::kernelRowStride(w, align); }

// The 3x3 rows of one step of the band driver (kMedianRowsPerStep rows from
// two rows more), output row k at d + k * w: against the definition row by
// row.
orvt::KernelEntry stepKernel(bool replicate, uint8_t value) {
    constexpr uint32_t K = orv::kMedianRowsPerStep;
    orvt::KernelEntry e{replicate ? "median 3x3 step (replicate)" : "median 3x3 step (constant)", {1}, K,
                        [=](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                            for (uint32_t k = 0; k < K; ++k) {
                                const uint8_t* r[3] = {rowOf(s, w, int(k), 1), rowOf(s, w, int(k) + 1, 1),
                                                       rowOf(s, w, int(k) + 2, 1)};
                                medianRow(r, w, replicate, value, d + size_t(k) * w);
                            }
                        },
                        [=](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                            orv::MedianRow m;
                            m.width = m.x1 = w;
                            m.colEdge = replicate ? orv::Edge::Replicate : orv::Edge::Constant;
                            m.value = value;
                            const orv::NbhdCall c =
                                orv::median3x3Call(m, s[0], w, d, w, K + 2, 1, K + 1, orv::Edge::Replicate);
                            const uint8_t* rows[K + 2];
                            uint8_t* out[K];
                            for (uint32_t k = 0; k < K + 2; ++k) rows[k] = rowOf(s, w, int(k), 1);
                            for (uint32_t k = 0; k < K; ++k) out[k] = d + size_t(k) * w;
                            c.rowsFn(c.ctx, rows, out, 1);
                        }};
    e.rows = K + 2;
    return e;
}

const orvt::KernelRegistrar kKernels({
    {"median3x3PerRow (replicate)", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         const uint8_t* r[3] = {rowOf(s, w, 0), rowOf(s, w, 1), rowOf(s, w, 2)};
         medianRow(r, w, true, 0, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { median3x3PerRow(rowOf(s, w, 1), strideOf(w), w, d, 64, 9, 1); },
     1, 1, 64, false, 3},
    {"median3x3PerRow (constant)", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         const uint8_t* r[3] = {rowOf(s, w, 0), rowOf(s, w, 1), rowOf(s, w, 2)};
         medianRow(r, w, false, 0xC8, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         median3x3PerRow(rowOf(s, w, 1), strideOf(w), w, d, 64, 0xC8, 0);
     },
     1, 1, 64, false, 3},
    {"median3x3Top_WMU (constant)", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         const uint8_t* r[3] = {nullptr, rowOf(s, w, 0), rowOf(s, w, 1)};
         medianRow(r, w, false, 0x80, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { median3x3Top_WMU(s[0], strideOf(w), w, d, 64, 0x80, 0); }, 1,
     1, 64, false, 2},
    {"median3x3Bottom_WMU (replicate)", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         const uint8_t* r[3] = {rowOf(s, w, 0), rowOf(s, w, 1), rowOf(s, w, 1)};
         medianRow(r, w, true, 0, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         median3x3Bottom_WMU(rowOf(s, w, 1), strideOf(w), w, d, 64, 0x80, 2);
     },
     1, 1, 64, false, 2},
    {"median3x3 (one row)", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         const uint8_t* r[3] = {rowOf(s, w, 0, 1), rowOf(s, w, 1, 1), rowOf(s, w, 2, 1)};
         medianRow(r, w, false, 3, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { median3x3(s[0], w, 1, strideOf(w, 1), d, w, 3, 0); }, 16, 1,
     1, false, 3},
    {"median3x3Top (replicate, rowSelect 1)", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         const uint8_t* r[3] = {rowOf(s, w, 0, 1), rowOf(s, w, 1, 1), rowOf(s, w, 1, 1)};
         medianRow(r, w, true, 0, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { median3x3Top(s[0], w, 1, strideOf(w, 1), d, w, 0, 2); }, 1, 1,
     1, false, 2},
    {"median3x3Bottom (constant, rowSelect 0)", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         const uint8_t* r[3] = {rowOf(s, w, 0, 1), rowOf(s, w, 0, 1), nullptr};
         medianRow(r, w, false, 0x11, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { median3x3Bottom(s[0], w, 0, strideOf(w, 1), d, w, 0x11, 1); },
     1, 1, 1, false, 2},
    // The rows computed a step of rows at once, output row k at d + k * w.
    stepKernel(false, 0x5C), stepKernel(true, 0),
});

#if ORVIK_HAVE_OPENCV
// cv::medianBlur (3) replicates the border: it equals border type 2
// everywhere, and the constant border through a padded copy.
TEST_F(MedianValues, OpenCVMedianBlur) {
    Rng rng(6);
    for (uint32_t w : {5u, 127u, 300u}) {
        const uint32_t h = 61;
        GuardedImage src(w, h), got(w, h);
        src.fillRandom(rng);
        const cv::Mat m(int(h), int(w), CV_8U, src.data(), src.stride());
        cv::Mat want;
        cv::medianBlur(m, want, 3);
        orvFilterMedian3x3u8_v3(src.data(), w, h, 0, got.data(), 0, 2, 0);
        for (uint32_t y = 0; y < h; ++y) ASSERT_EQ(std::memcmp(want.ptr(int(y)), got.row(y), w), 0) << "row " << y;
        cv::Mat padded, pw;
        cv::copyMakeBorder(m, padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(37));
        cv::medianBlur(padded, pw, 3);
        orvFilterMedian3x3u8_v3(src.data(), w, h, 0, got.data(), 0, 1, 37);
        for (uint32_t y = 0; y < h; ++y)
            ASSERT_EQ(std::memcmp(pw.ptr(int(y) + 1) + 1, got.row(y), w), 0) << "constant row " << y;
    }
}
#endif

// Every stride one below its row: refused (status 3 where the entry returns
// one) with nothing written.
std::vector<orvt::hostile::Entry> medianHostileEntries(uint32_t w, uint32_t h) {
    using orvt::hostile::srcDst;
    return std::vector<orvt::hostile::Entry>{
        srcDst("orvFilterMedian3x3u8_v2", w, h, 1, 1, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            orvFilterMedian3x3u8_v2(s, w, h, ss, d, ds);
            return -1;
        }),
        srcDst("orvFilterMedian3x3u8_v3", w, h, 1, 1, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            return int(orvFilterMedian3x3u8_v3(s, w, h, ss, d, ds, orvBorderType(2), 0));
        }),
        srcDst("orvFilterMedianMxNs16", w, h, 2, 2, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            return int(orvFilterMedianMxNs16(reinterpret_cast<int16_t*>(s), w, h, ss, 3, 5,
                                             reinterpret_cast<int16_t*>(d), ds));
        }),
    };
}

TEST_F(MedianValues, StrideBelowRowRefused) { orvt::hostile::expectStrideBelowRowRefused(medianHostileEntries(40, 24)); }

// The heap refused at each request in turn, on one worker and on the pool:
// the whole result or a refusal with nothing written.
TEST_F(MedianValues, EachAllocationRefusedWholeOrUntouched) {
    for (auto [w, h] : {std::pair{40u, 24u}, {300u, 200u}, {256u, 130u}})
        orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(medianHostileEntries(w, h));
}

// The window sizes: odd and at least 3, any larger than the image copying
// the source; others refused with nothing written.
TEST_F(MedianValues, WindowSizesHeldOrRefused) {
    constexpr uint32_t w = 40, h = 24;
    for (bool across : {true, false}) {
        const uint32_t side = across ? w : h;
        orvt::hostile::expectSizeArgument(
            across ? "orvFilterMedianMxNs16 M" : "orvFilterMedianMxNs16 N", {{2 * w, h, 0, false}, {2 * w, h, 1, true}},
            [across](uint8_t* const* p, const uint32_t* s, uint32_t v) {
                return int(orvFilterMedianMxNs16(reinterpret_cast<const int16_t*>(p[0]), w, h, s[0], across ? v : 3,
                                                 across ? 3 : v, reinterpret_cast<int16_t*>(p[1]), s[1]));
            },
            [side](uint32_t v) { return v < 3 || v % 2 == 0 ? 0u : std::min(v, side + 1); },
            orvt::hostile::sizeValues(side + 2));
    }
}

}  // namespace
