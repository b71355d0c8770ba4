// Box filters: every entry on every platform path and Highway target against
// the definition ((S * K + 32768) >> 16 with each border rule), sources
// against inaccessible pages, guard bytes around every destination;
// OpenCV's boxFilter; values of the definition, logs and bad arguments.
#include <cmath>
#include <functional>
#include <vector>

#include "filter/box/box.h"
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

// One filter behind a common call shape, so a single test loop can drive void and status-returning
// functions alike. n is the window side handed to the reference, types lists the border numbers to
// run, and fn returns the status, with 0 standing in for functions that return nothing.
struct Form {
    const char* name;
    int n;
    std::vector<int> types;
    // Smallest width and height the test passes. BadArguments expects a 3x3 call with width 1, a
    // 5x5 call with width 4 and an 11x11 call with height 10 to be turned away. boxFilterC has 1
    // here, so images smaller than its window are covered there.
    uint32_t minSize;
    std::function<int(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, int, uint8_t)> fn;
};

// Built once, on first use. An adapter whose filter has no border argument drops t and v, and its
// types list holds just 0, the zero border. Type 7 of the v2 entry is expected to act as a zero
// border, because frameOf turns it into Constant and the reference gets the value 0.
const std::vector<Form>& forms() {
    static const std::vector<Form> f = {
        {"orvBoxFilter3x3u8", 3, {0}, 2,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int, uint8_t) {
             orvBoxFilter3x3u8(s, w, h, ss, d, ds);
             return 0;
         }},
        {"orvBoxFilter3x3u8_v2", 3, {0, 1, 2, 7}, 2,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int t, uint8_t v) {
             return int(orvBoxFilter3x3u8_v2(s, w, h, ss, d, ds, t, v));
         }},
        {"orvBoxFilter5x5u8", 5, {0}, 5,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int, uint8_t) {
             orvBoxFilter5x5u8(s, w, h, ss, d, ds);
             return 0;
         }},
        {"orvBoxFilter11x11u8", 11, {0}, 11,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int, uint8_t) {
             orvBoxFilter11x11u8(s, w, h, ss, d, ds);
             return 0;
         }},
        {"boxFilterC", 5, {0, 1, 2}, 1,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int t, uint8_t v) {
             // The border number is translated to the enum: 2 becomes Replicate, 0 and 1 become
             // Constant, and v passes through for 1 alone. Type 0 must send 0, or the random value
             // drawn by the test would fill the border.
             orv::boxFilterC(5, s, w, h, ss, d, ds, t == 2 ? orv::Edge::Replicate : orv::Edge::Constant,
                             t == 1 ? v : 0);
             return 0;
         }},
    };
    return f;
}

// Numbers other than 1 and 2 end as Constant; the caller then supplies 0 as the constant, which
// makes them the zero border.
Frame frameOf(int type) { return type == 1 ? Frame::Constant : type == 2 ? Frame::Replicate : Frame::Constant; }

// Highway's macro declares the fixture with a target as its parameter, so a TEST_P on it repeats
// for each target that can run here and GetParam() gives the one in force.
HWY_BEFORE_TEST(BoxTargets);

// For checks that run once instead of once per Highway target.
class BoxValues : public orvt::PlatformTest {};

TEST_P(BoxTargets, EveryPathEqualsDefinition) {
    Rng rng(0xb0c5);
    const char* target = hwy::TargetName(GetParam());
    // rng.range includes both ends, so the range(0, 13) below reaches all 14 heights. A change in
    // the length of this list needs the same change there.
    const uint32_t heights[] = {1, 2, 4, 5, 11, 12, 19, 20, 21, 41, 59, 60, 61, 161};
    for (const Form& f : forms())
        for (int type : f.types)
            for (int i = 0; i < 5; ++i) {
                // The last case a row of several column blocks.
                uint32_t w = rng.range(0, 2) ? uint32_t(rng.range(1, 300)) : uint32_t(rng.range(1, 2)) * 128 + 4 -
                                                                                 uint32_t(rng.range(0, 8));
                uint32_t h = heights[rng.range(0, 13)];
                // Past 4096 columns the height is held to 21, which bounds the cost: at most 8500
                // x 21 pixels per path.
                if (i == 4) {
                    w = uint32_t(rng.range(4097, 8500));
                    h = std::min<uint32_t>(h, 21);
                }
                // The clamp comes after the draws, so a height of 1 or 2 becomes 11 for the 11x11
                // filter and the call stays within the accepted sizes.
                w = std::max(w, f.minSize);
                h = std::max(h, f.minSize);
                // The expected and the actual image share ds and dso, while the source has a
                // stride and offset of its own.
                const uint32_t ss = orvt::randomStride(rng, w), ds = orvt::randomStride(rng, w);
                const uint32_t so = orvt::randomOffset(rng), dso = orvt::randomOffset(rng);
                // Drawn for each border type although the reference uses it for type 1 alone. With
                // types 0, 2 and 7 the v2 entry receives a random value that must leave the result
                // unchanged.
                const uint8_t value = uint8_t(rng.u32());
                GuardedImage src(w, h, ss, so), want(w, h, ds, dso);
                src.fillRandom(rng);
                // Computed once per case and before a path is applied, so the paths are all held
                // to one and the same image.
                fref::box(src, want, w, h, f.n, frameOf(type), type == 1 ? value : 0);
                // The side alternates with i: a read past the end faults in odd cases, a read
                // before the start in even ones. The copy is passed with the stride ss of the
                // original.
                const orvt::EdgePlane fenced =
                    orvt::fencedCopy(src, i % 2 ? orvt::EdgePlane::kEndAtPage : orvt::EdgePlane::kStartAtPage);
                for (const auto& path : orvt::pathsWithFailures()) {
                    // A new destination per path, so rows that a path leaves out cannot pass on
                    // the previous path's output.
                    GuardedImage got(w, h, ds, dso);
                    path.apply();
                    const int rc = f.fn(fenced.data(), w, h, ss, got.data(), ds, type, value);
                    // The reset comes before the assertions because a failed ASSERT returns from
                    // the test at once and would leave the path's settings in force.
                    platform_reset();
                    const auto ctx = ::testing::Message() << f.name << " " << target << " " << path.name
                                                          << " type=" << type << " w=" << w << " h=" << h;
                    ASSERT_EQ(rc, 0) << ctx;
                    ASSERT_TRUE(orvt::sameRows(want, got)) << ctx;
                    ASSERT_TRUE(orvt::intact(got)) << ctx;
                }
            }
}


// ---- the exported kernels ----

const uint8_t* rowOf(const uint8_t* const* s, uint32_t w, int k) { return s[0] + size_t(k) * orvt::kernelRowStride(w, 64); }
// Must give the same step as rowOf: the kernels find neighbouring rows by this stride, the
// references by rowOf.
uint32_t strideOf(uint32_t w) { return orvt::kernelRowStride(w, 64); }

// Columns [x0, x1) of one output row of the n x n mean from the window's
// rows (null: a row of v), zero beyond the row's ends; the other columns
// keep the harness's canaries.
void rowRef(int n, const uint8_t* const* rows, uint32_t w, uint32_t x0, uint32_t x1, uint8_t v, uint8_t* d) {
    const int r = n / 2;
    // 65536 / n^2 to the nearest integer: 7281.8 gives 7282, 2621.4 gives 2621 and 541.6 gives
    // 542. Rounding up or down decides on which side of a rounded division a sum near one half
    // falls.
    const int64_t k = n == 3 ? 7282 : n == 5 ? 2621 : 542;
    std::memset(d, 0xA5, w);
    // The test against w is needed besides x1: callers pass w - 1 or w - 2 unsigned, and for w = 1
    // the latter wraps to 4294967295. x then starts at 2 and the loop ends at once.
    for (uint32_t x = x0; x < x1 && x < w; ++x) {
        int64_t s = 0;
        for (int j = 0; j < n; ++j)
            for (int i = -r; i <= r; ++i) {
                // Signed 64-bit, so the column left of 0 is -1 and fails the range test instead of
                // wrapping to a large index.
                const int64_t xx = int64_t(x) + i;
                if (xx >= 0 && xx < w) s += rows[j] ? rows[j][xx] : v;
            }
        d[x] = uint8_t((s * k + 32768) >> 16);
    }
}

// Registered during static initialisation by the constructor. An entry pairs a reference with the
// kernel call it must match, and both take their rows from the same block. The last number equals
// the count of source rows the reference reads, for example 3 for a middle 3x3 row and 2 for a top
// one.
const orvt::KernelRegistrar kKernels({
    {"box3x3PerRow_WMU", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // The window starts at row 0, while the kernel gets row 1, its centre, and reaches the
         // other two by the stride.
         const uint8_t* rows[3] = {rowOf(s, w, 0), rowOf(s, w, 1), rowOf(s, w, 2)};
         rowRef(3, rows, w, 1, w - 1, 0, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { box3x3PerRow_WMU(rowOf(s, w, 1), w, strideOf(w), d, 64); },
     1, 1, 64, false, 3},
    {"box3x3TopRow_WMU (constant)", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // The null row stands for the border above and adds 0x31 for each of three columns. Over
         // zero pixels that is 3 * 49 = 147, and (147 * 7282 + 32768) >> 16 = 16.
         const uint8_t* rows[3] = {nullptr, rowOf(s, w, 0), rowOf(s, w, 1)};
         rowRef(3, rows, w, 1, w - 1, 0x31, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { box3x3TopRow_WMU(s[0], w, strideOf(w), d, 64, 0x31, 1); },
     1, 1, 64, false, 2},
    {"box3x3TopRow_WMU (replicate)", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // Row 0 counts twice, once for itself and once as the row above. The kernel still gets
         // 0x31, which must have no effect with border 2.
         const uint8_t* rows[3] = {rowOf(s, w, 0), rowOf(s, w, 0), rowOf(s, w, 1)};
         rowRef(3, rows, w, 1, w - 1, 0, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { box3x3TopRow_WMU(s[0], w, strideOf(w), d, 64, 0x31, 2); },
     1, 1, 64, false, 2},
    {"box3x3BottomRow_WMU (zero)", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // The row below adds 0 here although the kernel is handed 0x31, so border 0 must ignore
         // the value.
         const uint8_t* rows[3] = {rowOf(s, w, 0), rowOf(s, w, 1), nullptr};
         rowRef(3, rows, w, 1, w - 1, 0, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         box3x3BottomRow_WMU(rowOf(s, w, 1), w, strideOf(w), d, 64, 0x31, 0);
     },
     1, 1, 64, false, 2},
    {"box5x5u8PerRow_wmu", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         const uint8_t* rows[5];
         for (int k = 0; k < 5; ++k) rows[k] = rowOf(s, w, k);
         // Columns 2 .. w-3 are those whose window stays inside the row. The two at either end
         // stay canaries, so a kernel that writes them fails.
         rowRef(5, rows, w, 2, w - 2, 0, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { box5x5u8PerRow_wmu(rowOf(s, w, 2), strideOf(w), w, d, 64, w % 64); },
     1, 1, 64, false, 5},
    {"box5x5u8TopRow_wmu (row 0)", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // Two rows of the window lie above row 0 and add nothing. The kernel's last argument is 1
         // for row 0, and the 11x11 entry for row 2 passes 3.
         const uint8_t* rows[5] = {nullptr, nullptr, rowOf(s, w, 0), rowOf(s, w, 1), rowOf(s, w, 2)};
         rowRef(5, rows, w, 2, w - 2, 0, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { box5x5u8TopRow_wmu(s[0], strideOf(w), w, d, 64, w % 64, 1); },
     1, 1, 64, false, 3},
    {"box5x5u8BottomRow_wmu (row h-2)", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // For row h-2 one row of the window lies below the image. The centre is rows[2], and the
         // last argument 2 counts this row and the one after it; the 11x11 entry for the last row
         // passes 1.
         const uint8_t* rows[5] = {rowOf(s, w, 0), rowOf(s, w, 1), rowOf(s, w, 2), rowOf(s, w, 3), nullptr};
         rowRef(5, rows, w, 2, w - 2, 0, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         box5x5u8BottomRow_wmu(rowOf(s, w, 2), strideOf(w), w, d, 64, w % 64, 2);
     },
     1, 1, 64, false, 4},
    {"box11x11u8PerRow_wmu", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         const uint8_t* rows[11];
         for (int k = 0; k < 11; ++k) rows[k] = rowOf(s, w, k);
         // Unlike the 3x3 and 5x5 row kernels, the 11x11 ones fill the whole row, so columns 0 ..
         // w-1 are expected with zeros beyond the ends.
         rowRef(11, rows, w, 0, w, 0, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         box11x11u8PerRow_wmu(rowOf(s, w, 5), strideOf(w), w, d, 64, w % 64);
     },
     1, 1, 64, false, 11},
    {"box11x11u8TopRow_wmu (row 2)", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         const uint8_t* rows[11] = {nullptr, nullptr, nullptr};
         // The window of row 2 starts at row -3, so index 3 is image row 0 and the centre, index
         // 5, is row 2. Eight rows are read.
         for (int k = 3; k < 11; ++k) rows[k] = rowOf(s, w, k - 3);
         rowRef(11, rows, w, 0, w, 0, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         box11x11u8TopRow_wmu(rowOf(s, w, 2), strideOf(w), w, d, 64, w % 64, 3);
     },
     1, 1, 64, false, 8},
    {"box11x11u8BottomRow_wmu (last row)", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         const uint8_t* rows[11] = {};
         // Indices 0 .. 5 are the six rows up to the last one; the five below stay null and add 0.
         for (int k = 0; k < 6; ++k) rows[k] = rowOf(s, w, k);
         rowRef(11, rows, w, 0, w, 0, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         box11x11u8BottomRow_wmu(rowOf(s, w, 5), strideOf(w), w, d, 64, w % 64, 1);
     },
     1, 1, 64, false, 6},
});

// The band kernels on a band of an image against the definition: rows
// outside the band read from memory unless the band starts or ends the
// image; nothing outside the band written.
TEST_P(BoxTargets, BandKernelsEqualDefinition) {
    Rng rng(0xba4d);
    using Kernel = void (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, uint8_t*, uint32_t,
                            uint32_t);
    const std::pair<int, Kernel> kernels[] = {{3, box_3x3_asm}, {5, box_5x5_asm}, {11, box_11x11_asm}};
    auto check = [&](int n, Kernel fn, uint32_t w) {
        const uint32_t h = uint32_t(rng.range(1, 40));
        // A band that does not start or end the image has its window's
        // rows above or below it in the image.
        const uint32_t r = uint32_t(n / 2);
        // b1 is drawn from b0 + 1 upwards, so the band has at least one row.
        uint32_t b0 = uint32_t(rng.range(0, h - 1)), b1 = uint32_t(rng.range(b0 + 1, h));
        // A band edge closer than r rows to the image's edge is moved onto it. With n = 11 and h =
        // 20, the band 3..17 becomes 0..20: row 3 lacks five rows above it, and 17 + 5 passes 20.
        // Without this the flags would say that rows exist where the image has none.
        if (b0 < r) b0 = 0;
        if (b1 + r > h) b1 = h;
        const uint32_t ss = orvt::randomStride(rng, w), ds = orvt::randomStride(rng, w);
        GuardedImage src(w, h, ss, orvt::randomOffset(rng)), want(w, h, ds), got(w, h, ds);
        src.fillRandom(rng);
        fref::box(src, want, w, h, n, Frame::Constant, 0);
        // The byte that rows outside the band must still hold afterwards.
        got.fill(0x3C);
        // Both pointers start at the band's first row while the strides stay the image's, so rows
        // above b0 are reached at negative offsets. The last two arguments say whether the band
        // starts and ends the image.
        fn(src.row(b0), w, b1 - b0, ss, got.row(b0), ds, nullptr, b0 == 0, b1 == h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                ASSERT_EQ(got.row(y)[x], y >= b0 && y < b1 ? want.row(y)[x] : 0x3C)
                    << "n=" << n << " x=" << x << " y=" << y << " w=" << w << " band " << b0 << ".." << b1;
        ASSERT_TRUE(orvt::intact(got));
    };
    for (const auto& [n, fn] : kernels)
        for (int i = 0; i < 13; ++i) {
            // The last band a row of several column blocks.
            const uint32_t w = uint32_t(i < 3 ? rng.range(1, 12) : i < 12 ? rng.range(1, 2200) : rng.range(4097, 8500));
            check(n, fn, w);
        }
    // Widths just past whole blocks of columns: the last block holds a few
    // vectors of columns or less than one.
    for (const auto& [n, fn] : kernels)
        for (const uint32_t w : {4097u, 4107u, 4160u, 4172u, 4231u, 8195u}) check(n, fn, w);
}

// ---- float N x N ----

// The window sum of (x, y) in double, times 1 / N^2.
double floatRef(const GuardedImage& src, uint32_t w, uint32_t h, uint32_t n, uint32_t x, uint32_t y) {
    // An even window leans to the left and up: n = 4 gives l = 2 and r = 1, columns x-2 .. x+1.
    // For n = 3 both are 1.
    const int64_t l = n / 2, r = n - 1 - l;
    double s = 0;
    for (int64_t yy = int64_t(y) - l; yy <= int64_t(y) + r; ++yy)
        for (int64_t xx = int64_t(x) - l; xx <= int64_t(x) + r; ++xx)
            if (yy >= 0 && xx >= 0 && yy < h && xx < w) s += src.row<float>(uint32_t(yy))[xx];
    // The divisor stays N^2 at the borders, so missing pixels count as zeros and the mean falls
    // there.
    return s / (double(n) * n);
}

TEST_P(BoxTargets, FloatPathsAgreeAndFollowTheDefinition) {
    Rng rng(0xf1a7);
    const char* target = hwy::TargetName(GetParam());
    for (int i = 0; i < 10; ++i) {
        // Sizes 1 and 2 come first by hand, and the third case below makes the image exactly as
        // high as the window.
        const uint32_t n = uint32_t(i == 0 ? 1 : i == 1 ? 2 : rng.range(1, 24));
        const uint32_t w = std::max<uint32_t>(n, uint32_t(rng.range(1, 260)));
        const uint32_t h = std::max<uint32_t>(n, uint32_t(i == 2 ? n : rng.range(1, 150)));
        // Source strides are rounded up to a multiple of 8, for example 44 to 48, and the offset
        // is a multiple of 8 too. This gives the aligned source that the unaligned one further
        // down is set against.
        const uint32_t ss = (orvt::randomStride(rng, w * 4, 4) + 7) & ~7u, ds = orvt::randomStride(rng, w * 4, 4);
        GuardedImage src(w * 4, h, ss, (orvt::randomOffset(rng, 8) / 8) * 8), first(w * 4, h, ds), ref(w * 4, h, ds);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) src.row<float>(y)[x] = rng.f32(-100.f, 100.f);
        orvBoxFilterNxNf32(src.as<float>(), w, h, ss, n, first.as<float>(), ds);
        orvBoxFilterNxNf32C(src.as<float>(), w, h, ss, n, ref.as<float>(), ds);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const double want = floatRef(src, w, h, n, x, y);
                // The tolerance grows with the window, as more rounded additions enter the sum: n
                // = 24 allows about 0.0024.
                ASSERT_NEAR(first.row<float>(y)[x], want, 1e-4 * n + 1e-5) << "n=" << n << " x=" << x << " y=" << y;
                ASSERT_NEAR(ref.row<float>(y)[x], want, 1e-4 * n + 1e-5) << "reference n=" << n;
            }
        orvt::forEachPath([&](const orvt::PathConfig& path) {
            GuardedImage got(w * 4, h, ds);
            orvBoxFilterNxNf32(src.as<float>(), w, h, ss, n, got.as<float>(), ds);
            // The paths are compared with the first run instead of the definition, which was
            // already checked within its tolerance.
            ASSERT_TRUE(orvt::sameRows(first, got, 4)) << target << " " << path.name << " n=" << n;
            ASSERT_TRUE(orvt::intact(got));
        });
        // In place, and an unaligned source (the reference's result).
        GuardedImage same(w * 4, h, ss);
        same.copyRowsFrom(src);
        // Source and destination are one buffer, so they share the stride ss. The result must
        // match the separate-buffer run byte for byte.
        orvBoxFilterNxNf32(same.as<float>(), w, h, ss, n, same.as<float>(), ss);
        for (uint32_t y = 0; y < h; ++y)
            ASSERT_EQ(std::memcmp(same.row(y), first.row(y), size_t(w) * 4), 0) << "in place, row " << y;
        GuardedImage odd(w * 4, h, ss + 4, 4), got(w * 4, h, ds);
        odd.copyRowsFrom(src);
        orvBoxFilterNxNf32(odd.as<float>(), w, h, ss + 4, n, got.as<float>(), ds);
        // Four bytes of offset and of extra stride leave the rows off 8-byte alignment. For
        // windows above 1 the C form's result is expected then, for n = 1 that of the first run.
        if (n > 1) ASSERT_TRUE(orvt::sameRows(ref, got, 4));
        else ASSERT_TRUE(orvt::sameRows(first, got, 4));
    }
}

TEST_F(BoxValues, FloatValuesAndKernels) {
    // A constant 1.0 with N = 3: 4/9 in the corners, 1 inside.
    const uint32_t w = 20, h = 9;
    GuardedImage src(w * 4, h), got(w * 4, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) src.row<float>(y)[x] = 1.0f;
    // A stride of 0 stands for packed rows.
    orvBoxFilterNxNf32(src.as<float>(), w, h, 0, 3, got.as<float>(), 0);
    EXPECT_NEAR(got.row<float>(0)[0], 4.0f / 9.0f, 1e-6f);
    EXPECT_NEAR(got.row<float>(4)[7], 1.0f, 1e-6f);
    // The column-sum kernels update exactly the width's elements.
    for (uint32_t n : {5u, 6u}) {
        float a[8], b[8], acc[8];
        for (int i = 0; i < 8; ++i) a[i] = float(i), b[i] = 1.0f, acc[i] = 100.0f;
        // The update is acc += a - b, as when a window moves down by taking in row a and dropping
        // row b. Element 3 goes from 100 to 100 + 3 - 1 = 102, and elements n .. 7 stay at 100.
        box_NxNf32_tmp_prep(a, b, acc, n);
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(acc[i], i < n ? 100.0f + float(i) - 1.0f : 100.0f);
    }
    // The row kernel with width = N (no middle columns) and width - N odd.
    for (uint32_t width : {7u, 10u}) {
        float acc[10], out[10];
        for (int i = 0; i < 10; ++i) acc[i] = float(i + 1);
        BoxFilterNxNf32_asm(acc, out, width, 3, 0.5f, 3);
        for (uint32_t x = 0; x < width; ++x) {
            float s = 0;
            for (int64_t c = int64_t(x) - 3; c <= int64_t(x) + 3; ++c)
                if (c >= 0 && c < width) s += acc[c];
            // Exact equality holds because the sums are small integers and half of them is exact
            // in float. At x = 0 the columns 0 .. 3 give 0.5 * (1 + 2 + 3 + 4) = 5.
            EXPECT_EQ(out[x], 0.5f * s) << width << " " << x;
        }
    }
    // Bad arguments and a refused buffer write nothing.
    orvt::LogCapture log;
    got.fill(0x11);
    GuardedImage untouched(w * 4, h);
    untouched.fill(0x11);
    orvBoxFilterNxNf32(src.as<float>(), w, h, 0, 0, got.as<float>(), 0);
    // The window 10 exceeds the height 9; the next call has a source stride one float short of the
    // row.
    orvBoxFilterNxNf32(src.as<float>(), w, h, 0, 10, got.as<float>(), 0);
    orvBoxFilterNxNf32(src.as<float>(), w, h, 4 * w - 4, 3, got.as<float>(), 0);
    orvBoxFilterNxNf32(nullptr, w, h, 0, 3, got.as<float>(), 0);
    // Stays in force for the next two calls, up to platform_reset().
    platform_heap_refuse_all(1);
    orvBoxFilterNxNf32(src.as<float>(), w, h, 0, 3, got.as<float>(), 0);
    orvBoxFilterNxNf32C(src.as<float>(), w, h, 4 * w, 3, got.as<float>(), 4 * w);
    // The name without C is also found in the report of the C form, so this counts all six calls
    // and the next check the one C call.
    EXPECT_EQ(log.count("in: orvBoxFilterNxNf32", 2), 6u) << log.dump();
    EXPECT_EQ(log.count("in: orvBoxFilterNxNf32C", 2), 1u);
    platform_reset();
    EXPECT_TRUE(orvt::sameRows(untouched, got));
}


TEST_F(BoxValues, ValuesOfTheDefinition) {
    const uint32_t w = 140, h = 30;
    GuardedImage src(w, h), got(w, h);
    // A uniform 90: 90 inside, 60 on the edges, 40 in the corners.
    src.fill(90);
    orvBoxFilter3x3u8(src.data(), w, h, 0, got.data(), 0);
    // Four pixels give 360, and (360 * 7282 + 32768) >> 16 = 40; six give 540 and 60, nine give
    // 810 and 90.
    EXPECT_EQ(got.row(0)[0], 40);
    EXPECT_EQ(got.row(0)[5], 60);
    EXPECT_EQ(got.row(5)[0], 60);
    EXPECT_EQ(got.row(5)[5], 90);
    // Replicate leaves a uniform image as it is.
    EXPECT_EQ(orvBoxFilter3x3u8_v2(src.data(), w, h, 0, got.data(), 0, 2, 0), 0);
    EXPECT_TRUE(orvt::sameRows(src, got));
    // Constant 255 around zeros: 142 in the corners, 85 on the edges, 0 inside.
    src.fill(0);
    EXPECT_EQ(orvBoxFilter3x3u8_v2(src.data(), w, h, 0, got.data(), 0, 1, 255), 0);
    // Five of the nine cells lie outside: 5 * 255 = 1275 gives 142. On an edge three do, and 765
    // gives 85.
    EXPECT_EQ(got.row(h - 1)[w - 1], 142);
    EXPECT_EQ(got.row(0)[70], 85);
    EXPECT_EQ(got.row(10)[70], 0);
    // The reciprocals: a 5x5 sum of 2988 gives 119, an 11x11 sum of 786 gives 7.
    GuardedImage five(5, 5), eleven(11, 11), out5(5, 5), out11(11, 11);
    five.fill(119);
    five.row(0)[0] = 119 + 13;  // 25 * 119 + 13 = 2988
    orvBoxFilter5x5u8(five.data(), 5, 5, 0, out5.data(), 0);
    // 2988 * 2621 + 32768 = 7864316, four short of 120 * 65536, hence 119. A rounded division
    // gives 120, as 2988 / 25 = 119.52.
    EXPECT_EQ(out5.row(2)[2], 119);
    eleven.fill(6);
    for (uint32_t i = 0; i < 60; ++i) eleven.row(i / 11)[i % 11] = 7;  // 121 * 6 + 60 = 786
    orvBoxFilter11x11u8(eleven.data(), 11, 11, 0, out11.data(), 0);
    // 786 * 542 + 32768 = 458780 just passes 7 * 65536 = 458752. A rounded division gives 6, as
    // 786 / 121 is about 6.496.
    EXPECT_EQ(out11.row(5)[5], 7);
}

// Workers refused a context: the 3x3 ones leave their rows to the others,
// the 5x5 and 11x11 ones compute them all the same with a note; every row
// is the definition's.
TEST_F(BoxValues, WorkersWithoutAContext) {
    Rng rng(0x10c);
    const uint32_t w = 200, h = 90;
    GuardedImage src(w, h, 0, 3), want(w, h), got(w, h);
    src.fillRandom(rng);
    for (int n : {3, 5, 11}) {
        fref::box(src, want, w, h, n, Frame::Constant, 0);
        got.fill(0x77);
        orvt::LogCapture log;
        platform_set_units(4);
        platform_fail_lock_modes(6);
        (n == 3 ? orvBoxFilter3x3u8 : n == 5 ? orvBoxFilter5x5u8 : orvBoxFilter11x11u8)(src.data(), w, h, 0,
                                                                                         got.data(), 0);
        EXPECT_TRUE(orvt::sameRows(want, got)) << n;
        EXPECT_TRUE(orvt::intact(got)) << n;
        EXPECT_TRUE(log.has("Warning - WMU could not be locked. Worker bailing!", 3)) << n << log.dump();
        // The note about the scalar form must appear for 5x5 and 11x11 and must be absent for 3x3.
        EXPECT_EQ(log.has("Switching to Scalar Implementation as WMU couldnot be locked!!!", 2), n != 3)
            << n << log.dump();
        // Both the unit count and the failing locks last until this reset, so it belongs inside
        // the loop.
        platform_reset();
    }
}

TEST_F(BoxValues, BadArguments) {
    GuardedImage src(64, 32), got(64, 32), untouched(64, 32);
    src.fill(1);
    got.fill(0x77);
    untouched.fill(0x77);
    orvt::LogCapture log;
    // Width 1 is below the least size 2; the next call has a stride of 9 for a row of 10.
    EXPECT_EQ(orvBoxFilter3x3u8_v2(src.data(), 1, 10, 0, got.data(), 0, 0, 0), 3);
    EXPECT_EQ(orvBoxFilter3x3u8_v2(src.data(), 10, 10, 9, got.data(), 0, 0, 0), 3);
    orvBoxFilter3x3u8(nullptr, 10, 10, 0, got.data(), 0);
    orvBoxFilter5x5u8(src.data(), 4, 32, 0, got.data(), 0);
    orvBoxFilter11x11u8(src.data(), 20, 10, 0, got.data(), 0);
    // Reports carry the name of the function that checks the arguments. The two v2 refusals appear
    // under the wrapper's name, so the count for orvBoxFilter3x3u8 below comes from the null
    // source alone.
    EXPECT_EQ(log.count("in: BoxFilter3x3u8_wrapper_WMU", 2), 2u) << log.dump();
    EXPECT_EQ(log.count("in: orvBoxFilter3x3u8", 2), 1u);
    EXPECT_EQ(log.count("in: orvBoxFilter5x5u8_v2", 2), 1u);
    EXPECT_EQ(log.count("in: orvBoxFilter11x11u8_wrapper", 2), 1u);
    EXPECT_TRUE(orvt::sameRows(untouched, got));
}

#if ORVIK_HAVE_OPENCV
// cv::boxFilter with the zero border (BORDER_CONSTANT) divides by 9 and
// rounds: the same as the 3x3 reciprocal for every sum. The 5x5 and 11x11
// reciprocals differ from a rounded division for some sums (2988, 786).
TEST_F(BoxValues, OpenCVBoxFilter3x3) {
    Rng rng(9);
    const int w = 233, h = 77;
    GuardedImage src(w, h), got(w, h);
    src.fillRandom(rng);
    // The Mat wraps src's pixels without a copy, so src must outlive it and its stride must be
    // passed as the step.
    const cv::Mat m(h, w, CV_8U, src.data(), src.stride());
    cv::Mat want;
    cv::boxFilter(m, want, -1, cv::Size(3, 3), cv::Point(-1, -1), true, cv::BORDER_CONSTANT);
    orvBoxFilter3x3u8(src.data(), w, h, 0, got.data(), 0);
    for (int y = 0; y < h; ++y) ASSERT_EQ(std::memcmp(want.ptr(y), got.row(y), w), 0) << "row " << y;
}

// The unnormalised sums of cv::boxFilter (CV_32S, zero border) with the
// reciprocal applied here give every size bit for bit.
TEST_F(BoxValues, OpenCVBoxSums) {
    Rng rng(10);
    const int w = 301, h = 97;
    GuardedImage src(w, h), got(w, h);
    src.fillRandom(rng);
    const cv::Mat m(h, w, CV_8U, src.data(), src.stride());
    for (int n : {3, 5, 11}) {
        cv::Mat sums;
        // With normalize false and a 32-bit depth OpenCV returns the plain window sums, up to 121
        // * 255 = 30855, which an 8-bit output would clip.
        cv::boxFilter(m, sums, CV_32S, cv::Size(n, n), cv::Point(-1, -1), false, cv::BORDER_CONSTANT);
        (n == 3 ? orvBoxFilter3x3u8 : n == 5 ? orvBoxFilter5x5u8 : orvBoxFilter11x11u8)(src.data(), w, h, 0, got.data(), 0);
        const int64_t k = n == 3 ? 7282 : n == 5 ? 2621 : 542;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(got.row(y)[x], uint8_t((sums.at<int32_t>(y, x) * k + 32768) >> 16)) << n << " " << x << "," << y;
    }
}
#endif

// Every stride one below its row: refused (status 3 where the entry returns
// one) with nothing written.
std::vector<orvt::hostile::Entry> boxHostileEntries(uint32_t w, uint32_t h) {
    using orvt::hostile::srcDst;
    auto f32 = [](uint8_t* p) { return reinterpret_cast<float*>(p); };
    return std::vector<orvt::hostile::Entry>{
        srcDst("orvBoxFilter3x3u8", w, h, 1, 1, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            // The -1 stands for a function without a status; the v2 entry returns its real one.
            orvBoxFilter3x3u8(s, w, h, ss, d, ds);
            return -1;
        }),
        srcDst("orvBoxFilter3x3u8_v2", w, h, 1, 1, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            return int(orvBoxFilter3x3u8_v2(s, w, h, ss, d, ds, orvBorderType(2), 0));
        }),
        srcDst("orvBoxFilter5x5u8", w, h, 1, 1, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            orvBoxFilter5x5u8(s, w, h, ss, d, ds);
            return -1;
        }),
        srcDst("orvBoxFilter11x11u8", w, h, 1, 1, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            orvBoxFilter11x11u8(s, w, h, ss, d, ds);
            return -1;
        }),
        srcDst("orvBoxFilterNxNf32", w, h, 4, 4, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            orvBoxFilterNxNf32(f32(s), w, h, ss, 5, f32(d), ds);
            return -1;
        }),
        srcDst("orvBoxFilterNxNf32C", w, h, 4, 4, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            orvBoxFilterNxNf32C(f32(s), w, h, ss, 5, f32(d), ds);
            return -1;
        }),
    };
}

// 40 x 24 is large enough for the 11x11 window, so the short stride is the sole ground for
// refusal.
TEST_F(BoxValues, StrideBelowRowRefused) { orvt::hostile::expectStrideBelowRowRefused(boxHostileEntries(40, 24)); }

// The heap refused at each request in turn, on one worker and on the pool:
// the whole result or a refusal with nothing written.
TEST_F(BoxValues, EachAllocationRefusedWholeOrUntouched) {
    for (auto [w, h] : {std::pair{40u, 24u}, {300u, 200u}, {256u, 130u}})
        orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(boxHostileEntries(w, h));
}

// The window size of the float filter: 1 .. the smaller image side, any
// other refused with nothing written.
TEST_F(BoxValues, WindowSizeHeldOrRefused) {
    constexpr uint32_t w = 40, h = 24;
    using Fn = void (*)(const float*, uint32_t, uint32_t, uint32_t, uint32_t, float*, uint32_t);
    // Both forms have one signature and go through the same check. The height 24 is the smaller
    // side, so it sets the largest window allowed.
    for (auto [name, fn] : {std::pair<const char*, Fn>{"orvBoxFilterNxNf32", orvBoxFilterNxNf32},
                            {"orvBoxFilterNxNf32C", orvBoxFilterNxNf32C}})
        orvt::hostile::expectSizeArgument(
            name, {{4 * w, h, 0, false}, {4 * w, h, 1, true}},
            [fn = fn](uint8_t* const* p, const uint32_t* s, uint32_t n) {
                fn(reinterpret_cast<const float*>(p[0]), w, h, s[0], n, reinterpret_cast<float*>(p[1]), s[1]);
                return -1;
            },
            [](uint32_t n) { return n >= 1 && n <= h ? n : 0u; }, orvt::hostile::sizeValues(h + 1));
}

}  // namespace
