// Integral images, patch and line integrals: every path against direct
// 64-bit references (and cv::integral where OpenCV is installed), bit for
// bit, with canaries around every output; the limits of the sums; bad
// arguments; the pooled two-phase path under every worker count and refused
// submissions.
#include <cstring>
#include <vector>

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

#include "arith/integral/integral.h"
#include "../filter/hostile.h"
#include "kernels.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// ---- references: exact sums, compared modulo the entry width ----

struct Table {
    // cols and rows count table entries, not pixels: the zero-border table of a w x h image is (w
    // + 1) x (h + 1), with entry (x, y) covering the pixels left of column x and above row y.
    uint32_t cols = 0, rows = 0;
    std::vector<uint64_t> v;
    // The size is multiplied as size_t so that a large table does not wrap at 32 bits. The vector
    // starts at zero, and the builders below rely on that for the border entries they never
    // assign.
    Table(uint32_t c, uint32_t r) : cols(c), rows(r), v(size_t(c) * r) {}
    uint64_t& at(uint32_t x, uint32_t y) { return v[size_t(y) * cols + x]; }
    uint64_t at(uint32_t x, uint32_t y) const { return v[size_t(y) * cols + x]; }
};

// Zero-border integral of w x h pixels read by px(x, y); squared when sq.
template <class Px>
Table zeroBorder(uint32_t w, uint32_t h, Px px, bool sq = false) {
    // Both loops start at 1, so row 0 and column 0 keep the zeros from the constructor.
    Table t(w + 1, h + 1);
    for (uint32_t y = 1; y <= h; ++y)
        for (uint32_t x = 1; x <= w; ++x) {
            // The pixel is widened to 64 bits before it is squared and summed, so the table holds
            // exact totals. Reduction to the width of an output entry happens later, in
            // sameEntries.
            const uint64_t p = px(x - 1, y - 1);
            // The left and upper rectangles overlap in the upper-left one, which is therefore
            // subtracted once. For the one-row image {3, 5}, entry (1, 1) is 0 + 0 - 0 + 3 = 3 and
            // entry (2, 1) is 3 + 0 - 0 + 5 = 8. The unsigned subtraction is harmless, since the
            // first two terms together are never smaller than the third.
            t.at(x, y) = t.at(x - 1, y) + t.at(x, y - 1) - t.at(x - 1, y - 1) + (sq ? p * p : p);
        }
    return t;
}

// Pixels are read through s.row(y), so the reference does not depend on the stride and offset that
// the tested call has to handle.
Table zeroBorderOf(const GuardedImage& s, uint32_t w, uint32_t h, bool sq = false) {
    return zeroBorder(w, h, [&](uint32_t x, uint32_t y) { return s.row(y)[x]; }, sq);
}

// The tilted integral from its definition.
Table tiltedOf(const GuardedImage& s, uint32_t w, uint32_t h) {
    // Brute force: each entry scans the rows above it over the full width, so the cost grows with
    // the square of the pixel count. Callers must keep the images small; the test that uses it
    // stays within 40 x 30.
    Table t(w + 1, h + 1);
    for (uint32_t Y = 1; Y <= h; ++Y)
        for (uint32_t X = 0; X <= w; ++X) {
            // Entry (X, Y) sums a triangle whose apex is pixel (X - 1, Y - 1) and which widens by
            // one column on both sides for each row upwards. For X = 1, Y = 2 it takes pixel 0 of
            // row 1 and pixels 0 and 1 of row 0. The test is done in signed 64-bit because x - X +
            // 1 can be negative.
            uint64_t sum = 0;
            for (uint32_t y = 0; y < Y; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    if (std::abs(int64_t(x) - int64_t(X) + 1) <= int64_t(Y) - 1 - int64_t(y)) sum += s.row(y)[x];
            // Column 0 is computed like the others and is not a zero border: for X = 0, Y = 2 the
            // condition admits pixel 0 of row 0. Row 0 alone keeps the constructor's zeros.
            t.at(X, Y) = sum;
        }
    return t;
}

// Entries of type T in rows of `img`, from column `x0` and row `y0` of the table.
template <class T>
::testing::AssertionResult sameEntries(const Table& want, const GuardedImage& img, uint32_t x0 = 0, uint32_t y0 = 0) {
    // Table entry (x0, y0) is matched with the first entry of img. Inclusive integrals have no
    // border in memory, so they are compared with x0 = y0 = 1, which skips the border of the
    // reference.
    for (uint32_t y = y0; y < want.rows; ++y)
        for (uint32_t x = x0; x < want.cols; ++x) {
            T got;
            // Copied bytewise because a destination may start at an odd offset or use a stride
            // that leaves its rows off T's alignment, where reading through a T pointer would be
            // undefined.
            std::memcpy(&got, img.row(y - y0) + sizeof(T) * (x - x0), sizeof got);
            // The exact 64-bit reference is cut to T, which is reduction modulo 2^32 for u32
            // entries: an exact sum of 2^32 + 5 must appear as 5.
            if (got != T(want.at(x, y)))
                return ::testing::AssertionFailure() << "entry (" << x << ", " << y << "): expected "
                                                     << uint64_t(T(want.at(x, y))) << ", got " << uint64_t(got);
        }
    // The guard bytes are examined after the entries, so a wrong value is reported first and a
    // write outside the rows still fails a table whose entries are right.
    if (!img.damage().empty()) return ::testing::AssertionFailure() << img.damage();
    return ::testing::AssertionSuccess();
}

// A random source of w x h with a random stride and offset.
GuardedImage source(Rng& rng, uint32_t w, uint32_t h) {
    // The generator is taken by reference, so one seed at the top of a test fixes its whole
    // sequence of sizes, strides, offsets and pixels. Adding a draw anywhere changes all the cases
    // after it.
    GuardedImage s(w, h, orvt::randomStride(rng, w), orvt::randomOffset(rng));
    s.fillRandom(rng);
    return s;
}

// An integral destination: entries of `entry` bytes at a stride that keeps
// them whole (or not, when `odd`), at an offset from 128-byte alignment.
GuardedImage integral(Rng& rng, uint32_t cols, uint32_t rows, uint32_t entry, bool anyOffset = true) {
    // The row width is given in bytes, cols * entry, and the entry size is passed on to the stride
    // choice.
    const uint32_t stride = orvt::randomStride(rng, cols * entry, entry);
    // With anyOffset, about one image in six starts 1 to 7 bytes off, which can break even 4-byte
    // alignment. Pass false where the entry point is to be given aligned pointers. In that case
    // the first draw is skipped by the short circuit.
    const uint32_t offset = anyOffset && rng.range(0, 5) == 0 ? uint32_t(rng.range(1, 7)) : orvt::randomOffset(rng, entry);
    return GuardedImage(cols * entry, rows, stride, offset);
}

// Heights lie on both sides of 32 as well as at the small and large ends. InclusiveWithSquares
// indexes this list with a literal 0..9, so it must keep at least ten values.
const std::vector<uint32_t> kHeights = {1, 2, 3, 31, 32, 33, 34, 40, 79, 150};

uint32_t randomWidth(Rng& rng) {
    // The listed widths sit at and next to powers of two and other multiples of 8, where a vector
    // loop hands over to its tail.
    static const uint32_t w[] = {1, 2, 7, 8, 23, 24, 31, 32, 33, 34, 100, 127, 128, 129, 255, 256, 257, 300, 513};
    // Half of the draws come from the list and half from 1..300. The bounds are inclusive, so 18
    // is the index of the last of the 19 entries and has to grow with the list.
    return rng.range(0, 1) ? w[rng.range(0, 18)] : uint32_t(rng.range(1, 300));
}

// TEST_P cases named after this suite run once for each target it is instantiated with. Plain TEST
// cases in this file run once.
HWY_BEFORE_TEST(IntegralTargets);

// Zero-border integral: the C form, the caller's-thread kernels and the
// pooled phases, with destinations away from 8-byte alignment, strides that
// are or are not multiples of 8, on every platform path.
TEST_P(IntegralTargets, ZeroBorderEveryPath) {
    // The generator lives outside the path loop, so each path gets different images instead of a
    // repeat of the first path's.
    Rng rng(113);
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        for (int i = 0; i < 6; ++i) {
            const uint32_t w = randomWidth(rng), h = kHeights[rng.range(0, kHeights.size() - 1)];
            GuardedImage s = source(rng, w, h);
            GuardedImage d = integral(rng, w + 1, h + 1, 4);
            // The destination starts with random bytes, so a border entry that the call fails to
            // zero shows up as a mismatch instead of passing on fresh memory.
            d.fillRandom(rng);
            orvIntegrateImageu8_v2(s.data(), w, h, s.stride(), d.as<uint32_t>(), d.stride());
            ASSERT_TRUE(sameEntries<uint32_t>(zeroBorderOf(s, w, h), d))
                << path.name << " w=" << w << " h=" << h << " srcStride=" << s.stride() << " dstStride=" << d.stride()
                << " dst%128=" << (reinterpret_cast<uintptr_t>(d.data()) % 128);
            // The source has guards of its own, and these must also be undamaged after the call.
            ASSERT_TRUE(orvt::intact(s));
        }
    });
}

TEST_P(IntegralTargets, InclusiveWithSquares) {
    Rng rng(64);
    orvt::forEachPath(
        [&](const orvt::PathConfig& path) {
            for (int i = 0; i < 8; ++i) {
                // The first three passes fix the heights at 1, 2 and 3, so the shortest images are
                // covered on each path whatever the generator draws.
                const uint32_t w = randomWidth(rng), h = i < 3 ? uint32_t(i + 1) : kHeights[rng.range(0, 9)];
                GuardedImage s = source(rng, w, h);
                // Sums are u32 and squares u64, so the two outputs have different row sizes and
                // independent strides and offsets. Both offsets are drawn for the entry size
                // alone, without the 1 to 7 byte case.
                GuardedImage d = integral(rng, w, h, 4, false), q = integral(rng, w, h, 8, false);
                orvIntegrateImageu8u64(s.data(), w, h, s.stride(), d.as<uint32_t>(), q.as<uint64_t>(), d.stride(),
                                       q.stride());
                // Output entry (0, 0) already includes pixel (0, 0), which makes it entry (1, 1)
                // of the zero-border reference.
                ASSERT_TRUE(sameEntries<uint32_t>(zeroBorderOf(s, w, h), d, 1, 1)) << path.name << " w=" << w << " h=" << h;
                ASSERT_TRUE(sameEntries<uint64_t>(zeroBorderOf(s, w, h, true), q, 1, 1)) << path.name << " w=" << w << " h=" << h;
            }
        },
        {orvt::k4Workers});
}

// The tilted recurrence runs on the scalar unit only.
TEST(IntegralTilted, FromItsDefinition) {
    Rng rng(45);
    for (int i = 0; i < 40; ++i) {
        // The first four passes take widths 1 to 4 with heights 1, 2, 1, 2, where the triangles
        // are cut by the image edges on both sides.
        const uint32_t w = i < 4 ? uint32_t(i + 1) : uint32_t(rng.range(1, 40));
        const uint32_t h = i < 4 ? 1u + uint32_t(i % 2) : uint32_t(rng.range(1, 30));
        GuardedImage s = source(rng, w, h);
        GuardedImage d = integral(rng, w + 1, h + 1, 4);
        orvTiltedIntegralu8s32(s.data(), w, h, s.stride(), d.as<int32_t>(), d.stride());
        // The output is int32_t but is compared as uint32_t. The bits are the same, and the
        // reference is then reduced modulo 2^32 as for the other tables.
        ASSERT_TRUE(sameEntries<uint32_t>(tiltedOf(s, w, h), d)) << "w=" << w << " h=" << h;
    }
}

TEST_P(IntegralTargets, YCbCr420BothPaths) {
    Rng rng(420);
    for (int i = 0; i < 40; ++i) {
        // Two passes in three use a multiple of 8 up to 320, the third any width up to 301, odd
        // ones included. The alignment choice below alternates with i, so both kinds of width meet
        // both kinds of layout.
        const uint32_t w = i % 3 ? uint32_t(8 * rng.range(1, 40)) : uint32_t(rng.range(1, 301));
        const uint32_t h = uint32_t(rng.range(1, 41));
        const bool aligned = i % 2;
        // Rounded up to a multiple of 4: w = 21 gives (21 + 3) / 4 * 4 = 24.
        const uint32_t ys = aligned ? (w + 3) / 4 * 4 : orvt::randomStride(rng, w);
        // Chroma rows hold w / 2 pairs and thus need no more bytes than luma rows. The aligned
        // stride adds 0, 4 or 8 bytes so that it can differ from the luma stride.
        const uint32_t cs = aligned ? (w + 3) / 4 * 4 + 4 * uint32_t(rng.range(0, 2)) : orvt::randomStride(rng, w);
        // At h = 1 there are no chroma rows, but the image is still given one so that it has
        // memory to point at.
        GuardedImage y(w, h, ys, aligned ? 0 : orvt::randomOffset(rng)), c(w, std::max(1u, h / 2), cs, aligned ? 4 : 1);
        y.fillRandom(rng);
        c.fillRandom(rng);
        // Whole pairs plus the border: w = 21 has 10 pairs and so 11 entries. An odd last column
        // or row of luma has no chroma sample.
        const uint32_t cw = w / 2 + 1, ch = h / 2 + 1;
        // Passing 8 as the entry size in the aligned case makes the rows 8 * (w + 1) bytes, of
        // which the u32 entries compared below take the first half.
        GuardedImage iy = integral(rng, w + 1, h + 1, aligned ? 8 : 4, !aligned);
        GuardedImage icb = integral(rng, cw, ch, aligned ? 8 : 4, !aligned), icr = integral(rng, cw, ch, aligned ? 8 : 4, !aligned);
        orvIntegrateImageYCbCr420PseudoPlanaru8(y.data(), c.data(), w, h, y.stride(), c.stride(), iy.as<uint32_t>(),
                                                icb.as<uint32_t>(), icr.as<uint32_t>(), iy.stride(), icb.stride(),
                                                icr.stride());
        const auto ctx = ::testing::Message() << "w=" << w << " h=" << h << " aligned=" << aligned;
        ASSERT_TRUE(sameEntries<uint32_t>(zeroBorderOf(y, w, h), iy)) << ctx;
        // The chroma plane interleaves its two samples: pair x of a row lies at bytes 2x and 2x +
        // 1. The even bytes belong to icb and the odd ones to icr.
        ASSERT_TRUE(sameEntries<uint32_t>(zeroBorder(w / 2, h / 2, [&](uint32_t x, uint32_t r) { return c.row(r)[2 * x]; }), icb)) << ctx;
        ASSERT_TRUE(sameEntries<uint32_t>(zeroBorder(w / 2, h / 2, [&](uint32_t x, uint32_t r) { return c.row(r)[2 * x + 1]; }), icr)) << ctx;
    }
}

// Patch integrals: outputs aligned to 4 only, to 8 with narrow or short
// patches (caller's thread) and wide, tall ones (pool), every path.
TEST_P(IntegralTargets, PatchEveryPath) {
    Rng rng(114);
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        for (int i = 0; i < 6; ++i) {
            // The widths step across 24 and the heights across 30, one below and one above, so
            // both sides of the choice between the caller's thread and the pool are taken.
            static const uint32_t pw[] = {1, 23, 24, 25, 100, 257}, ph[] = {1, 29, 30, 31, 100};
            const uint32_t patchW = pw[rng.range(0, 5)], patchH = ph[rng.range(0, 4)];
            // The image is 0 to 20 pixels larger than the patch each way, so a patch may fill the
            // image exactly, touch an edge or lie inside.
            const uint32_t w = patchW + uint32_t(rng.range(0, 20)), h = patchH + uint32_t(rng.range(0, 20));
            // The upper bounds are inclusive and keep px + patchW <= w and py + patchH <= h. A
            // larger offset would be refused and not integrated.
            const uint32_t px = uint32_t(rng.range(0, w - patchW)), py = uint32_t(rng.range(0, h - patchH));
            GuardedImage s = source(rng, w, h);
            // Both outputs hold u32 entries here, unlike the inclusive entry with its u64 squares.
            GuardedImage d = integral(rng, patchW + 1, patchH + 1, 4, false), q = integral(rng, patchW + 1, patchH + 1, 4, false);
            const int32_t rc = orvIntegratePatchu8_v3(s.data(), w, h, s.stride(), px, py, patchW, patchH,
                                                      d.as<uint32_t>(), d.stride(), q.as<uint32_t>(), q.stride());
            // Reads the patch through its origin, so the same reference builder serves for patches
            // and whole images.
            const auto px_ = [&](uint32_t x, uint32_t y) { return s.row(py + y)[px + x]; };
            const auto ctx = ::testing::Message() << path.name << " patch " << patchW << "x" << patchH << " strides "
                                                  << d.stride() << "/" << q.stride();
            // The return code is checked before the entries: after a refusal the outputs would
            // hold unrelated bytes and the mismatch would hide the cause.
            ASSERT_EQ(rc, 0) << ctx;
            ASSERT_TRUE(sameEntries<uint32_t>(zeroBorder(patchW, patchH, px_), d)) << ctx;
            ASSERT_TRUE(sameEntries<uint32_t>(zeroBorder(patchW, patchH, px_, true), q)) << ctx;
        }
    });
}

// The pooled zero-border and patch integrals with 1..16 workers and with
// refused submissions: the coordinator does a refused worker's share.
TEST(IntegralPool, EveryWorkerCountAndRefusals) {
    Rng rng(16);
    const uint32_t w = 301, h = 157;
    GuardedImage s = source(rng, w, h);
    // The references depend on the source alone, so one pair serves the 64 combinations of worker
    // count and refusal below.
    const Table want = zeroBorderOf(s, w, h), wantSq = zeroBorderOf(s, w, h, true);
    for (uint32_t n = 1; n <= 16; ++n)
        for (uint32_t refuse : {0u, 1u, 2u, 5u}) {
            // The reset comes before the settings, so that each pass starts from a known state and
            // the worker count and refusal chosen here are the ones in force for the call.
            platform_reset();
            platform_set_workers(n);
            platform_refuse_submit(refuse);
            // A row is 4 * 302 = 1208 bytes, a multiple of 8, and the padding is 0, 8 or 16, so
            // the stride stays a multiple of 8 while it varies with n.
            GuardedImage d(4 * (w + 1), h + 1, 4 * (w + 1) + 8 * uint32_t(n % 3), 0);
            orvIntegrateImageu8_v2(s.data(), w, h, s.stride(), d.as<uint32_t>(), d.stride());
            ASSERT_TRUE(sameEntries<uint32_t>(want, d)) << n << " workers, refusing submission " << refuse;
            // Set again so that the patch call meets a refusal of its own, whatever the first call
            // used up.
            platform_refuse_submit(refuse);
            // The two outputs get different strides, 1216 and 1224 bytes, so using one stride for
            // both would be noticed.
            GuardedImage a(4 * (w + 1), h + 1, 4 * (w + 1) + 8, 8), b(4 * (w + 1), h + 1, 4 * (w + 1) + 16, 8);
            // The patch is the whole image, which is why the whole-image tables serve as its
            // reference.
            orvIntegratePatchu8_v3(s.data(), w, h, s.stride(), 0, 0, w, h, a.as<uint32_t>(), a.stride(),
                                   b.as<uint32_t>(), b.stride());
            ASSERT_TRUE(sameEntries<uint32_t>(want, a)) << n << " workers, refusing " << refuse;
            ASSERT_TRUE(sameEntries<uint32_t>(wantSq, b)) << n << " workers, refusing " << refuse;
        }
    // Drops the last refusal and the counts gathered in the loop, so the numbers checked below
    // belong to a single call.
    platform_reset();
    // One pass of two phases: a job per worker for each.
    platform_set_workers(4);
    GuardedImage d(4 * (w + 1), h + 1, 4 * (w + 1) + 8, 0);
    orvIntegrateImageu8_v2(s.data(), w, h, s.stride(), d.as<uint32_t>(), d.stride());
    // Two phases with 4 workers make 2 * 4 = 8 submissions.
    EXPECT_EQ(orvt::counts().submits, 8u);
    EXPECT_EQ(orvt::counts().prepares, 0u);
    EXPECT_EQ(orvt::counts().locks, 0u);
}

// Wide images: every band's rows from the totals of the bands above it, in
// two pool runs of a job per worker (none with one worker).
TEST(IntegralPool, WideRowsInTwoRuns) {
    Rng rng(8191);
    // 8191 pixels make 8192 entries a row, or 32768 bytes, and the destination below has no
    // padding between its rows.
    const uint32_t w = 8191, h = 600;
    GuardedImage s = source(rng, w, h);
    const Table want = zeroBorderOf(s, w, h);
    for (uint32_t n : {1u, 3u})
        for (uint32_t refuse : {0u, 3u}) {
            platform_reset();
            platform_set_workers(n);
            platform_refuse_submit(refuse);
            GuardedImage d(4 * (w + 1), h + 1, 4 * (w + 1), 0);
            orvIntegrateImageu8_v2(s.data(), w, h, s.stride(), d.as<uint32_t>(), d.stride());
            ASSERT_TRUE(sameEntries<uint32_t>(want, d)) << n << " workers, refusing " << refuse;
            // A refused submission is counted apart from the accepted ones, so the sum is the
            // number attempted: 0 with one worker, 2 * 3 = 6 with three, whether or not one was
            // refused.
            EXPECT_EQ(orvt::counts().submits + orvt::counts().refused, n == 1 ? 0u : 2 * n) << n;
        }
}

// The pooled bands of every entry that shares them, over random sizes,
// destination strides that are multiples of 4 but not of 8 (and, for the
// patch, of nothing; 4:2:0 on its kernel's multiples of 8), worker counts, refused submissions and the bands'
// scratch refused (one band on the caller's thread): each equal to its
// reference, nothing written outside its rows.
TEST(IntegralPool, EveryEntryEveryStride) {
    Rng rng(4242);
    for (int i = 0; i < 60; ++i) {
        const uint32_t w = uint32_t(rng.range(1, 700)), h = uint32_t(rng.range(1, 300));
        // Fault 1 refuses one of the first three submissions and fault 2 the heap. 0 and 3 both
        // mean no fault, so about half of the passes run undisturbed.
        const uint32_t n = uint32_t(rng.range(1, 9)), fault = uint32_t(rng.range(0, 3));
        GuardedImage s = source(rng, w, h);
        const Table sums = zeroBorderOf(s, w, h), squares = zeroBorderOf(s, w, h, true);
        // Called right before each entry point, after its images are built, so that the faults
        // strike the call under test and each call starts with a fresh refusal.
        const auto setUp = [&] {
            platform_reset();
            platform_set_workers(n);
            if (fault == 1) platform_refuse_submit(uint32_t(rng.range(1, 3)));
            if (fault == 2) platform_heap_refuse_all(1);
        };
        const auto ctx = ::testing::Message() << "w=" << w << " h=" << h << " workers=" << n << " fault=" << fault;
        // The multiplication binds first: 0, 4, 8 and 12 become 4, 4, 12 and 12 once bit 2 is set.
        const uint32_t pad4 = 4 * uint32_t(rng.range(0, 3)) | 4;  // 4 or 12: never a multiple of 8 beyond the row
        {
            // The stride is always 4 modulo 8. With w = 10 the row is 44 bytes and is left alone;
            // with w = 9 it is 40 and becomes 44 or 52. Every second row therefore starts off
            // 8-byte alignment.
            const uint32_t stride = 4 * (w + 1) + ((4 * (w + 1)) % 8 ? 0 : pad4);
            GuardedImage d(4 * (w + 1), h + 1, stride, 0);
            setUp();
            orvIntegrateImageu8_v2(s.data(), w, h, s.stride(), d.as<uint32_t>(), d.stride());
            // The heap refusal is lifted as soon as the call returns, so it does not reach the
            // comparison or the next images.
            platform_heap_refuse_all(0);
            ASSERT_TRUE(sameEntries<uint32_t>(sums, d)) << ctx << " stride " << stride;
        }
        {
            // The squares are u64, so their padding is 0, 8 or 16 bytes and their rows stay 8-byte
            // aligned, while the sums use the padding in steps of 4.
            GuardedImage d(4 * w, h, 4 * w + pad4, 0), q(8 * w, h, 8 * w + 8 * uint32_t(rng.range(0, 2)), 8);
            setUp();
            orvIntegrateImageu8u64(s.data(), w, h, s.stride(), d.as<uint32_t>(), q.as<uint64_t>(), d.stride(), q.stride());
            platform_heap_refuse_all(0);
            ASSERT_TRUE(sameEntries<uint32_t>(sums, d, 1, 1)) << ctx;
            ASSERT_TRUE(sameEntries<uint64_t>(squares, q, 1, 1)) << ctx;
        }
        {
            // One to three bytes past a multiple of 4, so most rows of b start off 4-byte
            // alignment and the patch entry has to store its words there.
            const uint32_t odd = 4 * (w + 1) + uint32_t(rng.range(1, 3));
            GuardedImage a(4 * (w + 1), h + 1, 4 * (w + 1) + pad4, 0), b(4 * (w + 1), h + 1, odd, 4);
            setUp();
            // The code must be 0 under the faults too: a refused submission or refused scratch
            // changes how the work is done, not its result.
            ASSERT_EQ(orvIntegratePatchu8_v3(s.data(), w, h, s.stride(), 0, 0, w, h, a.as<uint32_t>(), a.stride(),
                                             b.as<uint32_t>(), b.stride()),
                      0);
            platform_heap_refuse_all(0);
            ASSERT_TRUE(sameEntries<uint32_t>(sums, a)) << ctx;
            ASSERT_TRUE(sameEntries<uint32_t>(squares, b)) << ctx << " odd stride " << odd;
        }
        {
            // 4:2:0 on its kernel's strides, odd heights too.
            const uint32_t wy = (w + 7) / 8 * 8, cw = wy / 2 + 1, ch = h / 2 + 1;
            GuardedImage y(wy, h, wy + 8 * uint32_t(rng.range(0, 2)), 0), c(wy, std::max(1u, h / 2), wy + 8, 4);
            y.fillRandom(rng);
            c.fillRandom(rng);
            // 4 * (wy + 1) is always 4 modulo 8, so rounding adds 4 bytes: wy = 8 gives 36 and
            // then 40.
            GuardedImage iy(4 * (wy + 1), h + 1, (4 * (wy + 1) + 7) / 8 * 8, 0);
            // One more step of 8 for icb keeps the two chroma strides different.
            GuardedImage icb(4 * cw, ch, (4 * cw + 7) / 8 * 8 + 8, 0), icr(4 * cw, ch, (4 * cw + 7) / 8 * 8, 0);
            setUp();
            orvIntegrateImageYCbCr420PseudoPlanaru8(y.data(), c.data(), wy, h, y.stride(), c.stride(),
                                                    iy.as<uint32_t>(), icb.as<uint32_t>(), icr.as<uint32_t>(),
                                                    iy.stride(), icb.stride(), icr.stride());
            platform_heap_refuse_all(0);
            ASSERT_TRUE(sameEntries<uint32_t>(zeroBorderOf(y, wy, h), iy)) << ctx;
            // k selects the byte of each pair and the table it belongs to: 0 for the even bytes
            // and icb, 1 for the odd bytes and icr.
            for (uint32_t k = 0; k < 2; ++k)
                ASSERT_TRUE(sameEntries<uint32_t>(
                    zeroBorder(wy / 2, h / 2, [&](uint32_t x, uint32_t r) { return c.row(r)[2 * x + k]; }),
                    k ? icr : icb))
                    << ctx << " chroma " << k;
        }
    }
    // Later tests must not inherit this one's worker count or faults.
    platform_reset();
}

// The bands' column totals on every target: blocks of rows past the 16-bit
// (257 rows) and 32-bit (66051 rows of squares) lanes, tail columns.
TEST_P(IntegralTargets, ColumnTotalsOverRowBlocks) {
    Rng rng(257);
    // 257 * 255 = 65,535 just fits 16 bits and 258 rows do not. 515 = 2 * 257 + 1 begins a third
    // block. 66,051 * 65,025 = 4,294,966,275 just fits 32 bits, and one row more does not.
    for (uint32_t rows : {1u, 2u, 256u, 257u, 258u, 515u, 66051u, 66052u}) {
        // Tall cases keep to 40 columns, which bounds the memory and the time of the reference
        // loop below.
        const uint32_t w = rows > 1000 ? uint32_t(rng.range(1, 40)) : uint32_t(rng.range(1, 200));
        const uint32_t stride = w + uint32_t(rng.range(0, 9));
        std::vector<uint8_t> src(size_t(stride) * rows);
        rng.fill(src.data(), src.size());
        // The lane limits are reached only when the pixels are 255, so the tall cases replace the
        // random bytes. The short ones keep them.
        if (rows > 1000) std::fill(src.begin(), src.end(), uint8_t(255));
        // One entry beyond the width keeps its pattern and is checked at the end, so a store past
        // the last column is caught.
        std::vector<uint32_t> s32(w + 1, 0xA5A5A5A5u), q32(w + 1, 0xA5A5A5A5u);
        std::vector<uint64_t> q64(w + 1, 0xA5A5A5A5A5A5A5A5ull);
        orv::columnTotals(src.data(), stride, rows, w, s32.data());
        // The u32 form wraps where the u64 form stays exact: 66,052 rows of 255 give 4,295,031,300
        // in 64 bits and 64,004 in 32.
        orv::columnSquareSums(src.data(), stride, rows, w, q32.data());
        orv::columnSquareSums(src.data(), stride, rows, w, q64.data());
        for (uint32_t x = 0; x < w; ++x) {
            uint64_t s = 0, q = 0;
            for (uint32_t y = 0; y < rows; ++y) {
                const uint64_t p = src[size_t(y) * stride + x];
                s += p;
                q += p * p;
            }
            ASSERT_EQ(s32[x], uint32_t(s)) << "rows " << rows << " column " << x;
            ASSERT_EQ(q32[x], uint32_t(q)) << "rows " << rows << " column " << x;
            ASSERT_EQ(q64[x], q) << "rows " << rows << " column " << x;
        }
        // The extra entry must still hold the pattern it was given above.
        EXPECT_EQ(s32[w], 0xA5A5A5A5u);
        EXPECT_EQ(q32[w], 0xA5A5A5A5u);
        EXPECT_EQ(q64[w], 0xA5A5A5A5A5A5A5A5ull);
    }
}

TEST(IntegralValues, SinglePixel) {
    const uint8_t p = 200;
    // Starts with nines so that the three border zeros have to be written by the call.
    uint32_t zb[4] = {9, 9, 9, 9};
    orvIntegrateImageu8(&p, 1, 1, zb);
    EXPECT_EQ(std::vector<uint32_t>(zb, zb + 4), (std::vector<uint32_t>{0, 0, 0, 200}));
    uint32_t s = 0;
    uint64_t q = 0;
    // Zero strides stand for packed rows. The inclusive form of one pixel is one entry, with no
    // border around it.
    orvIntegrateImageu8u64(&p, 1, 1, 0, &s, &q, 0, 0);
    EXPECT_EQ(s, 200u);
    EXPECT_EQ(q, 40000u);
    int32_t t[4] = {9, 9, 9, 9};
    // For a single pixel the tilted table equals the upright one: the triangle of entry (0, 1) has
    // its apex left of the image and is empty.
    orvTiltedIntegralu8s32(&p, 1, 1, 0, t, 0);
    EXPECT_EQ(std::vector<int32_t>(t, t + 4), (std::vector<int32_t>{0, 0, 0, 200}));
    uint32_t a[4], b[4];
    orvIntegratePatchu8(&p, 1, 1, 0, 0, 1, 1, a, b);
    EXPECT_EQ(std::vector<uint32_t>(a, a + 4), (std::vector<uint32_t>{0, 0, 0, 200}));
    EXPECT_EQ(std::vector<uint32_t>(b, b + 4), (std::vector<uint32_t>{0, 0, 0, 40000}));
}

// The unchecked kernels at width 0: the integral of no columns is its zero
// border column, one entry per row (row 0 too where the kernel writes it),
// and no source byte or further entry is touched. The tilted kernel's
// scratch holds its width + 1 words and no more.
TEST(IntegralKernels, ZeroWidthWritesTheBorderColumnOnly) {
    struct Case {
        const char* what;
        uint32_t entry;  // bytes
        // False for kernels that take row 0 as given. The loop below then zeroes it for them,
        // since their later rows build on it.
        bool writesRow0;
        // Gives the kernels, with their different entry types and parameters, one signature with
        // byte pointers and a stride in bytes.
        std::function<void(const uint8_t*, uint32_t, uint8_t*, uint32_t)> call;  // (src, h, dst, dstStride)
    };
    const std::vector<Case> cases = {
        {"orvIntegrateImageu8C", 4, true,
         [](const uint8_t* s, uint32_t h, uint8_t* d, uint32_t ds) {
             orvIntegrateImageu8C(s, 0, h, 0, reinterpret_cast<uint32_t*>(d), ds);
         }},
        {"iimg_intgImg", 4, false,
         [](const uint8_t* s, uint32_t h, uint8_t* d, uint32_t ds) {
             iimg_intgImg(s, 0, h, 0, reinterpret_cast<uint32_t*>(d), ds);
         }},
        {"iimg_intgImg16", 2, false,
         [](const uint8_t* s, uint32_t h, uint8_t* d, uint32_t ds) {
             iimg_intgImg16(s, 0, h, 0, reinterpret_cast<uint16_t*>(d), ds);
         }},
        {"iimg_IntegrateImageAddBorder", 4, true,
         [](const uint8_t* s, uint32_t h, uint8_t* d, uint32_t) {
             iimg_IntegrateImageAddBorder(s, 0, h, reinterpret_cast<uint32_t*>(d));
         }},
        {"tiltedIntegralu8s32", 4, true,
         [](const uint8_t* s, uint32_t h, uint8_t* d, uint32_t ds) {
             std::vector<uint32_t> scratch(1, 0x77777777u);
             tiltedIntegralu8s32(s, 0, h, 0, reinterpret_cast<int32_t*>(d), ds, scratch.data());
         }},
    };
    const uint8_t src[1] = {200};
    for (const Case& c : cases)
        for (uint32_t h : {0u, 1u, 2u, 3u, 7u}) {
            // One entry a row with no padding: at width 0 that is the packed layout, which the
            // kernel without a stride argument assumes.
            GuardedImage d(c.entry, h + 1, c.entry, 0);
            // Any nonzero fill would do; an entry the kernel skips then reads as nonzero below.
            d.fill(0xEE);
            if (!c.writesRow0) std::memset(d.row(0), 0, c.entry);
            c.call(src, h, d.data(), d.stride());
            for (uint32_t y = 0; y <= h; ++y) {
                // Cleared first because a 2-byte entry fills just part of v, and the remaining
                // bytes must not affect the comparison.
                uint32_t v = 0;
                std::memcpy(&v, d.row(y), c.entry);
                EXPECT_EQ(v, 0u) << c.what << " h=" << h << " row " << y;
            }
            EXPECT_TRUE(orvt::intact(d)) << c.what << " h=" << h;
        }
}

// 16,843,009 pixels of 255 sum to 2^32 - 1 exactly; a further pixel wraps.
TEST(IntegralValues, LargestExactSum) {
    const uint32_t w = 65537, h = 258;  // 65537 * 257 = 16,843,009
    std::vector<uint8_t> src(size_t(w) * h, 255);
    // The last row is zero but for a single 1 in its first column, so it adds exactly one to the
    // total of the 257 white rows above.
    std::memset(src.data() + size_t(w) * 257, 0, w);
    src[size_t(w) * 257] = 1;
    std::vector<uint32_t> d(size_t(w + 1) * (h + 1));
    for (uint32_t workers : {1u, 4u}) {
        platform_set_workers(workers);
        orvIntegrateImageu8_v2(src.data(), w, h, 0, d.data(), 0);
        // Table row 257 covers source rows 0 to 256: 16,843,009 * 255 = 4,294,967,295.
        EXPECT_EQ(d[size_t(257) * (w + 1) + w], 4294967295u);
        // The extra 1 brings the total to 2^32, which is stored as 0.
        EXPECT_EQ(d[size_t(258) * (w + 1) + w], 0u);
        // Column 1 holds the first pixel column alone, 257 * 255 + 1 = 65,536, so the wrap in the
        // last column must not disturb its neighbours.
        EXPECT_EQ(d[size_t(258) * (w + 1) + 1], uint32_t(255u * 257u + 1u));
    }
}

TEST(IntegralValues, PatchSquaresLimit) {
    std::vector<uint8_t> src(300 * 300, 255);
    for (uint32_t n : {257u, 258u}) {
        std::vector<uint32_t> a((n + 1) * (n + 1)), b((n + 1) * (n + 1));
        // The patch starts at (1, 2), so even n = 258 ends at column 259 and row 260 and fits the
        // 300 x 300 image.
        orvIntegratePatchu8_v2(src.data(), 300, 300, 0, 1, 2, n, n, a.data(), b.data());
        // 257 * 257 * 65,025 = 4,294,836,225 fits 32 bits. 258 * 258 * 65,025 = 4,328,324,100 does
        // not and is stored as 33,356,804.
        const uint64_t exact = uint64_t(n) * n * 65025;
        EXPECT_EQ(b.back(), uint32_t(exact)) << n;
        // Checks the reference itself: the limit must lie between the two sizes, or the case would
        // no longer exercise a wrap.
        EXPECT_EQ(exact < (uint64_t(1) << 32), n == 257) << n;
        EXPECT_EQ(a.back(), n * n * 255u);
    }
}

TEST(IntegralValues, LineSums) {
    // Aligned to 8 so that the offsets 0, 1 and 4 used below are the true alignments of the
    // pointers passed.
    alignas(8) uint8_t buf[300];
    Rng rng(7);
    rng.fill(buf, sizeof buf);
    // Nonzero at the start, so the call with length 0 must store zeros and not merely return.
    uint32_t s = 1, q = 1;
    orvIntegrateImageLineu8(buf, 0, &s, &q);
    EXPECT_EQ(s, 0u);
    EXPECT_EQ(q, 0u);
    // Lengths fall on and beside multiples of 8. The longest reaches byte 290 + 4 = 294 of the 300
    // available.
    for (uint32_t n : {1u, 7u, 8u, 9u, 16u, 17u, 64u, 255u, 290u})
        for (uint32_t off : {0u, 1u, 4u}) {
            uint32_t ws = 0, wq = 0;
            for (uint32_t i = 0; i < n; ++i) ws += buf[off + i], wq += buf[off + i] * buf[off + i];
            orvIntegrateImageLineu8(buf + off, n, &s, &q);
            EXPECT_EQ(s, ws) << n << " at " << off;
            EXPECT_EQ(q, wq) << n << " at " << off;
        }
    alignas(8) uint8_t white[258];
    std::memset(white, 255, sizeof white);
    uint16_t s16 = 0;
    for (uint32_t off : {0u, 1u}) {
        // The fixed-length form covers 64 pixels: 64 * 255 = 16,320 fits its 16-bit sum and 64 *
        // 65,025 = 4,161,600.
        orvIntegrateImageLine64u8(white + off, &s16, &q);
        EXPECT_EQ(s16, 16320);
        EXPECT_EQ(q, 4161600u);
    }
    // Here the 16-bit sum wraps while the 32-bit square sum stays exact.
    integrateImageLine_asm(white, 258, &s16, &q);
    EXPECT_EQ(s16, 254);  // 65,790 modulo 65,536
    EXPECT_EQ(q, 258u * 65025u);
    // The kernel returns the pixels it leaves over: of 21 it sums 16 and reports 5, so a caller
    // has to add the tail itself.
    EXPECT_EQ(integrateImageLineu8asm(white, 21, &s, &q), 5u);
    EXPECT_EQ(s, 16u * 255u);
}

TEST(IntegralValues, FixedPatches) {
    Rng rng(18);
    const uint32_t w = 40, h = 30;
    GuardedImage s(w, h, 48, 0);
    s.fillRandom(rng);
    for (uint32_t n : {12u, 18u}) {
        // The reference reads the patch at (3, 5) from the padded image. The packed copy holds the
        // same pixels, so both stride cases share it; even the 18 x 18 patch ends at column 21 and
        // row 23 of 40 x 30.
        const auto px = [&](uint32_t x, uint32_t y) { return s.row(y + 5)[x + 3]; };
        std::vector<uint32_t> a((n + 1) * (n + 1)), b((n + 1) * (n + 1));
        for (uint32_t stride : {48u, 0u}) {  // 0: packed rows, which 48 is not
            if (stride == 0) {
                GuardedImage packed(w, h, w, 0);
                packed.copyRowsFrom(s);
                (n == 12 ? orvIntegratePatch12x12u8_v2 : orvIntegratePatch18x18u8_v2)(packed.data(), w, h, 0, 3, 5, a.data(), b.data());
            } else {
                (n == 12 ? orvIntegratePatch12x12u8_v2 : orvIntegratePatch18x18u8_v2)(s.data(), w, h, stride, 3, 5, a.data(), b.data());
            }
            const Table wa = zeroBorder(n, n, px), wb = zeroBorder(n, n, px, true);
            for (uint32_t i = 0; i < a.size(); ++i) {
                ASSERT_EQ(a[i], uint32_t(wa.v[i])) << n << " stride " << stride << " entry " << i;
                ASSERT_EQ(b[i], uint32_t(wb.v[i])) << n << " stride " << stride << " entry " << i;
            }
        }
    }
}

// Bad arguments: only the assertion report; the outputs keep their bytes.
TEST(IntegralErrors, BadArgumentsWriteNothing) {
    std::vector<uint8_t> src(64 * 64, 1);
    // The outputs are larger than the tables the small cases would produce and are filled with
    // known patterns, so a partial write would show.
    std::vector<uint32_t> d(70 * 70, 0xDEADBEEF), e(70 * 70, 0xDEADBEEF);
    std::vector<uint64_t> q(70 * 70, 7);
    const uint8_t* s = src.data();
    uint32_t* D = d.data();
    uint32_t* E = e.data();
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        // The patch entries that return a code answer 3 to bad arguments. Entries without a return
        // value are wrapped to give 0, so for them the log report is the evidence of refusal.
        int32_t rc;
    };
    // Short strides fall just below the row: at width 8 a zero-border row needs 4 * 9 = 36 bytes
    // and is offered 35, an inclusive row needs 32 and is offered 31. The huge values would pass
    // if computed in 32 bits: 0xFFFFFFFF + 1 wraps to 0, 4 * (2^30 + 1) wraps to 4, and a patch at
    // 0xFFFFFFFF of width 2 would end at 1.
    const std::vector<Case> cases = {
        {"zero-border null src", [&] { orvIntegrateImageu8_v2(nullptr, 8, 8, 0, D, 0); return 0; }, 0},
        {"zero-border zero width", [&] { orvIntegrateImageu8_v2(s, 0, 8, 0, D, 0); return 0; }, 0},
        {"zero-border short source stride", [&] { orvIntegrateImageu8_v2(s, 8, 8, 7, D, 0); return 0; }, 0},
        {"zero-border short dst stride", [&] { orvIntegrateImageu8_v2(s, 8, 8, 0, D, 35); return 0; }, 0},
        {"zero-border huge width", [&] { orvIntegrateImageu8_v2(s, 0xFFFFFFFFu, 1, 0, D, 0); return 0; }, 0},
        {"zero-border 2^30 width", [&] { orvIntegrateImageu8_v2(s, 1u << 30, 1, 0, D, 0xFFFFFFF0u); return 0; }, 0},
        {"packed zero height", [&] { orvIntegrateImageu8(s, 8, 0, D); return 0; }, 0},
        {"inclusive null dst2", [&] { orvIntegrateImageu8u64(s, 8, 8, 0, D, nullptr, 0, 0); return 0; }, 0},
        {"inclusive short stride", [&] { orvIntegrateImageu8u64(s, 8, 8, 0, D, q.data(), 31, 0); return 0; }, 0},
        {"inclusive huge width", [&] { orvIntegrateImageu8u64(s, 0x80000000u, 1, 0, D, q.data(), 0, 0); return 0; }, 0},
        {"tilted null dst", [&] { orvTiltedIntegralu8s32(s, 8, 8, 0, nullptr, 0); return 0; }, 0},
        {"tilted short stride", [&] { orvTiltedIntegralu8s32(s, 8, 8, 0, reinterpret_cast<int32_t*>(D), 32); return 0; }, 0},
        {"ycbcr null chroma", [&] { orvIntegrateImageYCbCr420PseudoPlanaru8(s, nullptr, 8, 8, 8, 8, D, E, E, 36, 20, 20); return 0; }, 0},
        {"ycbcr short chroma stride", [&] { orvIntegrateImageYCbCr420PseudoPlanaru8(s, s, 8, 8, 8, 8, D, E, E, 36, 19, 20); return 0; }, 0},
        {"patch outside", [&] { return orvIntegratePatchu8_v3(s, 64, 64, 0, 60, 0, 5, 5, D, 0, E, 0); }, 3},
        {"patch below", [&] { return orvIntegratePatchu8_v3(s, 64, 64, 0, 0, 63, 5, 2, D, 0, E, 0); }, 3},
        {"patch wrapping offset", [&] { return orvIntegratePatchu8_v3(s, 64, 64, 0, 0xFFFFFFFFu, 0, 2, 2, D, 0, E, 0); }, 3},
        {"patch null output", [&] { return orvIntegratePatchu8_v3(s, 64, 64, 0, 0, 0, 5, 5, D, 0, nullptr, 0); }, 3},
        {"patch short stride", [&] { return orvIntegratePatchu8_v3(s, 64, 64, 0, 0, 0, 5, 5, D, 20, E, 0); }, 3},
        {"patch v2 outside", [&] { return orvIntegratePatchu8_v2(s, 64, 64, 64, 0, 0, 65, 1, D, E); }, 3},
        {"patch zero height", [&] { orvIntegratePatchu8(s, 64, 64, 0, 0, 5, 0, D, E); return 0; }, 0},
        {"fixed patch outside", [&] { orvIntegratePatch18x18u8(s, 64, 64, 50, 0, D, E); return 0; }, 0},
        {"fixed v2 patch outside", [&] { orvIntegratePatch12x12u8_v2(s, 64, 64, 100, 60, 0, D, E); return 0; }, 0},
        {"line null sum", [&] { orvIntegrateImageLineu8(s, 8, nullptr, E); return 0; }, 0},
        {"line64 null src", [&] { orvIntegrateImageLine64u8(nullptr, reinterpret_cast<uint16_t*>(D), E); return 0; }, 0},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so a report from an earlier case cannot satisfy this one.
        orvt::LogCapture log;
        EXPECT_EQ(c.call(), c.rc) << c.what;
        EXPECT_TRUE(log.has("Assert failure encountered at line no.", 2)) << c.what << "\n" << log.dump();
        // The three buffers are checked after each case, whichever of them the call was given, so
        // the first case to write is the one named.
        EXPECT_TRUE(std::all_of(d.begin(), d.end(), [](uint32_t v) { return v == 0xDEADBEEF; })) << c.what;
        EXPECT_TRUE(std::all_of(e.begin(), e.end(), [](uint32_t v) { return v == 0xDEADBEEF; })) << c.what;
        EXPECT_TRUE(std::all_of(q.begin(), q.end(), [](uint64_t v) { return v == 7; })) << c.what;
    }
}

TEST(IntegralErrors, TiltedScratchRefused) {
    std::vector<uint8_t> src(16 * 16, 3);
    std::vector<int32_t> d(17 * 17, 5);
    // Turned on after the buffers exist and off again before the checks, so the refusal covers the
    // tilted call alone.
    platform_heap_refuse_all(1);
    orvt::LogCapture log;
    orvTiltedIntegralu8s32(src.data(), 16, 16, 0, d.data(), 0);
    platform_heap_refuse_all(0);
    EXPECT_TRUE(log.has("Allocation failed")) << log.dump();
    EXPECT_TRUE(log.has("Assert failure encountered at line no.")) << log.dump();
    // The output is untouched, so the scratch must be obtained before the first store to the
    // destination.
    EXPECT_TRUE(std::all_of(d.begin(), d.end(), [](int32_t v) { return v == 5; }));
}

TEST(IntegralLog, Traces) {
    std::vector<uint8_t> src(8 * 8, 3);
    std::vector<uint32_t> d(9 * 9);
    orvt::LogCapture log;
    orvIntegrateImageu8(src.data(), 8, 8, d.data());
    // One call of the packed form has to leave both traces, its own and that of the v2 form, once
    // each.
    EXPECT_EQ(log.count("orvIntegrateImageu8:imageIn=", 1), 1u) << log.dump();
    EXPECT_EQ(log.count("orvIntegrateImageu8_v2:src=", 1), 1u) << log.dump();
    for (const auto& r : log.records()) EXPECT_STREQ(r.file, "orvikIntegrateImageZ.cpp");
}

#if ORVIK_HAVE_OPENCV
// cv::integral as a second oracle on real-sized images, random and all 255:
// sums, squared sums and the tilted sums, and the 4:2:0 planes.
TEST(IntegralOpenCV, MatchesCvIntegral) {
    Rng rng(1920);
    for (int white = 0; white < 2; ++white) {
        const uint32_t w = 1920, h = 1080;
        GuardedImage s(w, h, 1920 + 64, 0);
        if (white)
            s.fill(255);
        else
            s.fillRandom(rng);
        // The matrix wraps the guarded image without copying, so both libraries read the same
        // bytes at the same stride.
        cv::Mat m(int(h), int(w), CV_8U, s.data(), s.stride()), sum, sq, tilted;
        // The largest sum, 1920 * 1080 * 255 = 528,768,000, fits a signed 32-bit entry. Squares
        // reach about 1.35e11, which a double holds exactly, so comparing for equality is sound.
        cv::integral(m, sum, sq, tilted, CV_32S, CV_64F);
        for (uint32_t workers : {1u, 4u, 16u}) {
            platform_set_workers(workers);
            std::vector<uint32_t> d(size_t(w + 1) * (h + 1)), in(size_t(w) * h);
            std::vector<uint64_t> q(size_t(w) * h);
            std::vector<int32_t> t(size_t(w + 1) * (h + 1));
            orvIntegrateImageu8_v2(s.data(), w, h, s.stride(), d.data(), 0);
            orvIntegrateImageu8u64(s.data(), w, h, s.stride(), in.data(), q.data(), 0, 0);
            orvTiltedIntegralu8s32(s.data(), w, h, s.stride(), t.data(), 0);
            for (uint32_t y = 0; y <= h; ++y)
                for (uint32_t x = 0; x <= w; ++x) {
                    ASSERT_EQ(d[size_t(y) * (w + 1) + x], uint32_t(sum.at<int32_t>(int(y), int(x)))) << x << "," << y;
                    ASSERT_EQ(t[size_t(y) * (w + 1) + x], tilted.at<int32_t>(int(y), int(x))) << x << "," << y;
                    // The inclusive tables have no border, so entry (x - 1, y - 1) there answers
                    // to (x, y) in OpenCV's table.
                    if (x && y) {
                        ASSERT_EQ(in[size_t(y - 1) * w + x - 1], uint32_t(sum.at<int32_t>(int(y), int(x))));
                        ASSERT_EQ(q[size_t(y - 1) * w + x - 1], uint64_t(sq.at<double>(int(y), int(x))));
                    }
                }
        }
    }
    // 4:2:0: the chroma planes split by OpenCV and integrated there.
    const uint32_t w = 1280, h = 720;
    GuardedImage y(w, h, w, 0), c(w, h / 2, w, 0);
    y.fillRandom(rng);
    c.fillRandom(rng);
    std::vector<uint32_t> iy(size_t(w + 1) * (h + 1)), icb(size_t(w / 2 + 1) * (h / 2 + 1)), icr(icb.size());
    orvIntegrateImageYCbCr420PseudoPlanaru8(y.data(), c.data(), w, h, w, w, iy.data(), icb.data(), icr.data(),
                                            4 * (w + 1), 4 * (w / 2 + 1), 4 * (w / 2 + 1));
    cv::Mat planes[2], cy, ccb, ccr;
    // Viewed as a two-channel image of half the width, the chroma plane splits into its even and
    // odd bytes.
    cv::split(cv::Mat(int(h / 2), int(w / 2), CV_8UC2, c.data(), c.stride()), planes);
    cv::integral(cv::Mat(int(h), int(w), CV_8U, y.data(), y.stride()), cy, CV_32S);
    cv::integral(planes[0], ccb, CV_32S);
    cv::integral(planes[1], ccr, CV_32S);
    // Whole tables can be compared as bytes: both sides are packed, with the same border and
    // 32-bit entries.
    EXPECT_EQ(0, std::memcmp(cy.data, iy.data(), iy.size() * 4));
    EXPECT_EQ(0, std::memcmp(ccb.data, icb.data(), icb.size() * 4));
    EXPECT_EQ(0, std::memcmp(ccr.data, icr.data(), icr.size() * 4));
}
#endif

// ---- the vector row kernels in the harness ----

void prefixRef(const uint8_t* const* s, uint8_t* d, uint32_t w) {
    // c is the running sum of this row and s[1] is the finished row above, so an output entry is
    // the entry above plus the pixels up to its column. Pixels {3, 5} under {10, 20} give {13,
    // 28}.
    uint32_t c = 0;
    for (uint32_t x = 0; x < w; ++x) {
        uint32_t a;
        // The harness passes rows as bytes, and copying them avoids any assumption about their
        // alignment.
        std::memcpy(&a, s[1] + 4 * x, 4);
        c += s[0][x];
        a += c;
        std::memcpy(d + 4 * x, &a, 4);
    }
}

template <class TQ>
void squaresRef(const uint8_t* const* s, uint8_t* d, uint32_t w) {
    // The running sum has the type of the entries, so for u32 the reference wraps exactly as the
    // stored value does.
    TQ c = 0;
    for (uint32_t x = 0; x < w; ++x) {
        TQ a;
        std::memcpy(&a, s[1] + sizeof(TQ) * x, sizeof a);
        c += TQ(uint32_t(s[0][x]) * s[0][x]);
        a += c;
        std::memcpy(d + sizeof(TQ) * x, &a, sizeof a);
    }
}

template <class TQ>
void squaresImpl(const uint8_t* const* s, uint8_t* d, uint32_t w) {
    // The kernel produces plain sums along with the squares. The harness compares one output, so
    // the sums go to a scratch row and are dropped; their row above is zero.
    std::vector<uint32_t> sums(w), above(w, 0);
    orv::prefixRowSq(s[0], w, above.data(), sums.data(), reinterpret_cast<const TQ*>(s[1]), reinterpret_cast<TQ*>(d));
}

void addRef(const uint8_t* const* s, uint8_t* d, uint32_t w) {
    for (uint32_t x = 0; x < w; ++x) {
        uint32_t a, b;
        std::memcpy(&a, s[0] + 4 * x, 4);
        std::memcpy(&b, s[1] + 4 * x, 4);
        a += b;
        std::memcpy(d + 4 * x, &a, 4);
    }
}

// Registered during static initialisation, before the tests run. The braces give the bytes per
// element of the two sources and the number after them that of the output, which must match how
// the reference and the kernel read their byte pointers.
const orvt::KernelRegistrar kKernels({
    {"prefixRow", {1, 4}, 4, prefixRef,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         orv::prefixRow(s[0], w, reinterpret_cast<const uint32_t*>(s[1]), reinterpret_cast<uint32_t*>(d), 0);
     },
     1, 1, 4},
    {"prefixRowSq u32", {1, 4}, 4, squaresRef<uint32_t>, squaresImpl<uint32_t>, 1, 1, 4},
    {"prefixRowSq u64", {1, 8}, 8, squaresRef<uint64_t>, squaresImpl<uint64_t>, 1, 1, 8},
    {"addRow", {4, 4}, 4, addRef,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // addRow adds into its first argument in place, so the first source is copied to the
         // output before the call.
         std::memcpy(d, s[0], 4 * size_t(w));
         orv::addRow(reinterpret_cast<uint32_t*>(d), reinterpret_cast<const uint32_t*>(s[1]), w);
     },
     1, 1, 4},
});

// Two inclusive integral rows from the row above them: each entry the
// entry above plus the row's pixels (squares) up to and including its
// column; nothing past the width.
TEST(IntegralKernels, IntegratePatchTwoRowsFromTheRowAbove) {
    Rng rng(62);
    for (int it = 0; it < 40; ++it) {
        const uint32_t w = uint32_t(rng.range(1, 300)), ss = w + uint32_t(rng.range(0, 9));
        // These strides count entries, not bytes: the row pointers below are formed by adding them
        // to typed pointers.
        const uint32_t is = w + uint32_t(rng.range(0, 5)), qs = w + uint32_t(rng.range(0, 5));
        std::vector<uint8_t> src(size_t(2) * ss);
        rng.fill(src.data(), src.size());
        // Row 0 is the given row above, and rows 1 and 2 are the outputs.
        std::vector<uint32_t> I(size_t(3) * is, 0xA5A5A5A5u);
        std::vector<uint64_t> Q(size_t(3) * qs, 0xA5A5A5A5A5A5A5A5ull);
        // The sums are kept below 2^28 so that two more rows cannot wrap them, and the squares
        // reach past 32 bits so that the upper half of the u64 entries takes part. Padding keeps
        // its pattern.
        for (uint32_t x = 0; x < w; ++x) I[x] = rng.u32() >> 4, Q[x] = uint64_t(rng.u32()) << 4;
        // The expected tables start as copies that include the padding, so comparing whole vectors
        // also catches a store past the width.
        std::vector<uint32_t> wantI(I);
        std::vector<uint64_t> wantQ(Q);
        for (uint32_t r = 1; r <= 2; ++r) {
            uint32_t s = 0;
            uint64_t q = 0;
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t v = src[size_t(r - 1) * ss + x];
                s += v, q += uint64_t(v) * v;
                // The second output row builds on the first, so an error in row 1 carries into row
                // 2.
                wantI[size_t(r) * is + x] = wantI[size_t(r - 1) * is + x] + s;
                wantQ[size_t(r) * qs + x] = wantQ[size_t(r - 1) * qs + x] + q;
            }
        }
        // The kernel is handed row 1 and finds the row above one stride before it, so the pointer
        // must always have a valid row in front.
        integratePatchu8u64_asm(src.data(), w, I.data() + is, Q.data() + qs, ss, is, qs);
        ASSERT_EQ(I, wantI) << "w=" << w;
        ASSERT_EQ(Q, wantQ) << "w=" << w;
    }
}

}  // namespace

namespace {

using orvt::hostile::Entry;
using orvt::hostile::Plane;

uint32_t* u32(uint8_t* p) { return reinterpret_cast<uint32_t*>(p); }

// A packed array of `entries` u32 written by a call that takes no stride for
// it: one entry a row, placed by the source's stride argument (which it
// never lowers below 4).
Plane packed(uint32_t entries) { return Plane{4, entries, 0, true}; }

// Every integral entry with a stride, on one small image (odd width, so that
// the chroma rows of the 4:2:0 entry end in half a pair).
std::vector<Entry> integralEntries(uint32_t w, uint32_t h) {
    // Widths are in bytes and heights in rows. For w = 21, iw is 88 and cw is 44, since the odd
    // column adds no chroma entry.
    const uint32_t iw = 4 * (w + 1), ih = h + 1, cw = 4 * (w / 2 + 1), ch = h / 2 + 1;
    // The patch sits at (1, 2) in the entries below, so the image must be at least 6 x 6 for it.
    // The 18 x 18 patch at (0, 1) raises that to 18 x 19.
    const uint32_t pw = 5, ph = 4, pr = 4 * (pw + 1);
    // A plane gives its row bytes, its rows, the index of its stride in s and whether the call
    // writes it. The lambdas capture by value because the returned entries outlive this function's
    // locals.
    return {
        Entry{"orvIntegrateImageu8_v2",
              {{w, h, 0, false}, {iw, ih, 1, true}},
              [=](uint8_t* const* p, const uint32_t* s) {
                  orvIntegrateImageu8_v2(p[0], w, h, s[0], u32(p[1]), s[1]);
                  // -1 stands for a call that returns no code.
                  return -1;
              }},
        Entry{"orvIntegrateImageu8u64",
              {{w, h, 0, false}, {4 * w, h, 1, true}, {8 * w, h, 2, true}},
              [=](uint8_t* const* p, const uint32_t* s) {
                  orvIntegrateImageu8u64(p[0], w, h, s[0], u32(p[1]), reinterpret_cast<uint64_t*>(p[2]), s[1], s[2]);
                  return -1;
              }},
        Entry{"orvTiltedIntegralu8s32",
              {{w, h, 0, false}, {iw, ih, 1, true}},
              [=](uint8_t* const* p, const uint32_t* s) {
                  orvTiltedIntegralu8s32(p[0], w, h, s[0], reinterpret_cast<int32_t*>(p[1]), s[1]);
                  return -1;
              }},
        Entry{"orvIntegrateImageYCbCr420PseudoPlanaru8",
              {{w, h, 0, false}, {w, h / 2, 1, false}, {iw, ih, 2, true}, {cw, ch, 3, true}, {cw, ch, 4, true}},
              [=](uint8_t* const* p, const uint32_t* s) {
                  orvIntegrateImageYCbCr420PseudoPlanaru8(p[0], p[1], w, h, s[0], s[1], u32(p[2]), u32(p[3]), u32(p[4]),
                                                          s[2], s[3], s[4]);
                  return -1;
              }},
        Entry{"orvIntegratePatchu8_v3",
              {{w, h, 0, false}, {pr, ph + 1, 1, true}, {pr, ph + 1, 2, true}},
              [=](uint8_t* const* p, const uint32_t* s) {
                  // This entry reports a code, which is passed on instead of -1.
                  return int(orvIntegratePatchu8_v3(p[0], w, h, s[0], 1, 2, pw, ph, u32(p[1]), s[1], u32(p[2]), s[2]));
              }},
        Entry{"orvIntegratePatchu8_v2",
              {{w, h, 0, false}, packed((pw + 1) * (ph + 1)), packed((pw + 1) * (ph + 1))},
              [=](uint8_t* const* p, const uint32_t* s) {
                  return int(orvIntegratePatchu8_v2(p[0], w, h, s[0], 1, 2, pw, ph, u32(p[1]), u32(p[2])));
              }},
        Entry{"orvIntegratePatch12x12u8_v2",
              {{w, h, 0, false}, packed(13 * 13), packed(13 * 13)},
              [=](uint8_t* const* p, const uint32_t* s) {
                  orvIntegratePatch12x12u8_v2(p[0], w, h, s[0], 1, 0, u32(p[1]), u32(p[2]));
                  return -1;
              }},
        Entry{"orvIntegratePatch18x18u8_v2",
              {{w, h, 0, false}, packed(19 * 19), packed(19 * 19)},
              [=](uint8_t* const* p, const uint32_t* s) {
                  orvIntegratePatch18x18u8_v2(p[0], w, h, s[0], 0, 1, u32(p[1]), u32(p[2]));
                  return -1;
              }},
    };
}

}  // namespace

TEST(IntegralHostile, StrideBelowItsRowRefused) {
    orvt::LogCapture log;
    // 21 x 22 is large enough for the 18 x 18 patch at row 1 and has the odd width that the 4:2:0
    // entry needs here.
    orvt::hostile::expectStrideBelowRowRefused(integralEntries(21, 22));
}

TEST(IntegralHostile, EachAllocationRefusedWholeOrUntouched) {
    orvt::LogCapture log;
    orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(integralEntries(21, 22));
}

// The odd-width 4:2:0 call with its chroma stride one below the width: refused,
// as its header says, though the last chroma byte would not be read.
TEST(IntegralHostile, YCbCr420ChromaStrideBelowTheWidthRefused) {
    const uint32_t w = 21, h = 6;
    orvt::Rng rng(21);
    // The chroma image has 20 bytes a row, exactly the 10 whole pairs that a width of 21 contains.
    GuardedImage y(w, h), c(w - 1, h / 2);
    y.fillRandom(rng);
    c.fillRandom(rng);
    GuardedImage iy(4 * (w + 1), h + 1), icb(4 * (w / 2 + 1), h / 2 + 1), icr(4 * (w / 2 + 1), h / 2 + 1);
    // A second set of images keeps the bytes the outputs held before the call, so the test can
    // show that nothing was written, not merely that the guards survived.
    GuardedImage py(4 * (w + 1), h + 1), pcb(4 * (w / 2 + 1), h / 2 + 1), pcr(4 * (w / 2 + 1), h / 2 + 1);
    for (GuardedImage* g : {&iy, &icb, &icr}) g->fillRandom(rng);
    py.copyRowsFrom(iy);
    pcb.copyRowsFrom(icb);
    pcr.copyRowsFrom(icr);
    orvt::LogCapture log;
    orvIntegrateImageYCbCr420PseudoPlanaru8(y.data(), c.data(), w, h, w, w - 1, iy.as<uint32_t>(), icb.as<uint32_t>(),
                                            icr.as<uint32_t>(), iy.stride(), icb.stride(), icr.stride());
    EXPECT_TRUE(log.has("Assert failure encountered at line no.")) << log.dump();
    for (GuardedImage* g : {&iy, &icb, &icr}) EXPECT_TRUE(orvt::intact(*g));
    EXPECT_TRUE(orvt::sameRows(py, iy));
    EXPECT_TRUE(orvt::sameRows(pcb, icb));
    EXPECT_TRUE(orvt::sameRows(pcr, icr));
}

// Patch sizes over their whole 32-bit range on a 40 x 30 image, the patch at
// (3, 2): a patch that does not fit is refused with nothing written, one that
// fits is the patch of that size. Outputs at their packed strides (0).
TEST(IntegralHostile, PatchSizesOverTheirRange) {
    const uint32_t w = 40, h = 30, x = 3, y = 2;
    // The largest patch that fits at (3, 2) is 37 x 28.
    const uint32_t maxW = w - x, maxH = h - y;
    // Outputs are sized for the largest patch, 38 * 29 = 1102 entries, so any size that is
    // accepted has room.
    const std::vector<Plane> planes{{w, h, 0, false}, packed((maxW + 1) * (maxH + 1)), packed((maxW + 1) * (maxH + 1))};
    struct Form {
        const char* name;
        // Gives the three forms one signature, with the form that has no return code reporting -1.
        std::function<int(uint8_t* const*, uint32_t, uint32_t)> call;  // planes, patchW, patchH
    };
    const std::vector<Form> forms{
        {"orvIntegratePatchu8_v3",
         [=](uint8_t* const* p, uint32_t pw, uint32_t ph) {
             return int(orvIntegratePatchu8_v3(p[0], w, h, w, x, y, pw, ph, u32(p[1]), 0, u32(p[2]), 0));
         }},
        {"orvIntegratePatchu8_v2",
         [=](uint8_t* const* p, uint32_t pw, uint32_t ph) {
             return int(orvIntegratePatchu8_v2(p[0], w, h, w, x, y, pw, ph, u32(p[1]), u32(p[2])));
         }},
        {"orvIntegratePatchu8", [=](uint8_t* const* p, uint32_t pw, uint32_t ph) {
             orvIntegratePatchu8(p[0], w, h, x, y, pw, ph, u32(p[1]), u32(p[2]));
             return -1;
         }}};
    orvt::LogCapture log;
    for (const Form& f : forms) {
        // Maps a requested size to the size expected to be integrated: itself while it fits,
        // otherwise 0 for a refusal. A request of 0 also maps to 0.
        const auto fits = [](uint32_t limit) { return [limit](uint32_t v) { return v <= limit ? v : 0u; }; };
        // One dimension varies while the other stays at a size that fits, 5 rows here and 7
        // columns below, so a refusal can come only from the value under test.
        orvt::hostile::expectSizeArgument(
            std::string(f.name) + " patchW", planes,
            [&](uint8_t* const* p, const uint32_t*, uint32_t v) { return f.call(p, v, 5); }, fits(maxW),
            orvt::hostile::sizeValues(maxW + 1));
        orvt::hostile::expectSizeArgument(
            std::string(f.name) + " patchH", planes,
            [&](uint8_t* const* p, const uint32_t*, uint32_t v) { return f.call(p, 7, v); }, fits(maxH),
            orvt::hostile::sizeValues(maxH + 1));
    }
}
