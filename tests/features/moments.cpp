// Image moments, mean shift and adaptive mean-shift tracking: every path and
// worker count against the caller's-thread form bit for bit, the tile kernels
// against the plain tiles, the moments against an exact reference, the
// trackers against OpenCV.
#include <cmath>
#include <cstring>
#include <vector>

#include "features/moments/moments.h"
#include "orvik/features/moments.h"
#include "orvt.h"
#include "path_support.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#endif

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// The raw moments in double precision (exact for the u8 and s32 images
// drawn here up to the rounding of the largest sums).
std::vector<double> exactRaw(const GuardedImage& img, uint32_t w, uint32_t h, uint32_t e) {
    // The ten slots run 1, x, y, x*x, x*y, y*y, x*x*x, x*x*y, x*y*y, y*y*y. The tests below
    // compare them by index with ten floats read from m00 on, so this order and the field order of
    // orvMoments have to stay the same.
    std::vector<double> m(10, 0.0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // The callers pass the element size in bytes as e: 1 reads unsigned bytes, anything
            // else reads int32_t. A float image must not come through here, because its bits would
            // be taken as integers; the f32 test sums its own m00 instead.
            const double v = e == 1 ? double(img.row(y)[x]) : double(img.row<int32_t>(y)[x]);
            const double X = x, Y = y;
            // For x = 2, y = 3 the terms are 1, 2, 3, 4, 6, 9, 8, 12, 18, 27, so a pixel of value
            // 10 adds 20 to the x sum and 180 to the x*y*y sum.
            const double t[10] = {1, X, Y, X * X, X * Y, Y * Y, X * X * X, X * X * Y, X * Y * Y, Y * Y * Y};
            for (int i = 0; i < 10; ++i) m[i] += t[i] * v;
        }
    return m;
}

// Moments with guard words on both sides.
struct Guarded {
    uint32_t front[8];
    orvMoments m;
    uint32_t back[8];
    Guarded() {
        // One fill covers the guards and the moments alike: intact() relies on it for the two
        // guard arrays and untouched() for the whole object. It writes raw bytes over the members,
        // so they have to stay plain types.
        std::memset(this, 0xA7, sizeof(*this));
    }
    bool intact() const {
        for (int i = 0; i < 8; ++i)
            if (front[i] != 0xA7A7A7A7u || back[i] != 0xA7A7A7A7u) return false;
        return true;
    }
    // Looks at the moments as well as the guards, so it suits a call that has to refuse its
    // arguments; after a call that stores a result, intact() is the one to use.
    bool untouched() const {
        const auto* p = reinterpret_cast<const uint8_t*>(this);
        for (size_t i = 0; i < sizeof(*this); ++i)
            if (p[i] != 0xA7) return false;
        return true;
    }
};

// Compares bits, not numbers: 0 and -0 differ here although == calls them equal, and two NaNs with
// the same bits match. A path that adds in another order and rounds differently shows up as a
// mismatch.
bool same(const orvMoments& a, const orvMoments& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

GuardedImage randomU8(Rng& rng, uint32_t w, uint32_t h, uint32_t stride = 0, uint32_t offset = 0) {
    GuardedImage img(w, h, stride, offset);
    for (uint32_t y = 0; y < h; ++y) rng.fill(img.row(y), w);
    return img;
}

TEST(Moments, EveryPathAndWorkerCountGivesTheCallersThreadBits) {
    Rng rng(17);
    struct Shape {
        uint32_t w, h;
    };
    // The sizes sit around multiples of 32, the largest tile side the kernel test below uses: 31 x
    // 31 stays under one tile, 30 x 33 goes one row past it, 64 x 65 one row past two. 1 x 500 and
    // 641 x 70 add a very narrow and a wide image.
    const Shape shapes[] = {{1, 1}, {28, 32}, {30, 33}, {31, 31}, {64, 65}, {97, 100}, {300, 257}, {1, 500}, {641, 70}};
    for (const Shape s : shapes) {
        for (uint32_t offset : {0u, 1u, 3u, 4u}) {
            // Offsets 1 and 3 take the fixed stride w + 5, so the row starts keep shifting against
            // any power-of-two alignment; offsets 0 and 4 take their stride from randomStride.
            const uint32_t stride = offset & 1 ? s.w + 5 : orvt::randomStride(rng, s.w, 4);
            GuardedImage img = randomU8(rng, s.w, s.h, stride, offset);
            for (uint8_t binary : {0, 1}) {
                orvMoments ref;
                orvImageMomentsu8C(img.data(), s.w, s.h, img.stride(), &ref, binary);
                orvt::forEachTargetAndPath([&](const char* target, const orvt::PathConfig& path) {
                    // A fresh object for each run: with a shared one, a path that wrote nothing
                    // would pass on the result left by the path before it.
                    Guarded g;
                    orvImageMomentsu8(img.data(), s.w, s.h, img.stride(), &g.m, binary);
                    ASSERT_TRUE(g.intact());
                    ASSERT_TRUE(same(g.m, ref)) << target << " " << path.name << " " << s.w << "x" << s.h
                                                << " offset " << offset << " binary " << int(binary);
                }, {orvt::k1Worker, orvt::k4Workers, orvt::k7Workers, orvt::k16Workers});
            }
        }
    }
}

TEST(Moments, RawMomentsMatchTheExactSums) {
    Rng rng(5);
    for (uint32_t w : {1u, 17u, 64u, 333u})
        for (uint32_t h : {1u, 32u, 33u, 190u}) {
            GuardedImage img = randomU8(rng, w, h);
            orvMoments m;
            orvImageMomentsu8(img.data(), w, h, img.stride(), &m, 0);
            const auto ex = exactRaw(img, w, h, 1);
            // Reads the ten raw moments as an array, which needs m00 and the nine floats after it
            // to lie in the struct without a gap.
            const float* got = &m.m00;
            // Unsigned pixels make each sum zero or positive, so a relative bound works. The added
            // 1e-3 covers sums that are exactly 0, such as the y sums when h is 1, where the
            // relative part vanishes.
            for (int i = 0; i < 10; ++i)
                EXPECT_NEAR(got[i], ex[i], 2e-6 * ex[i] + 1e-3) << "field " << i << " " << w << "x" << h;
            // Central moments from the exact sums.
            const double cx = ex[1] / ex[0];
            // The second central moment is m20 - (m10 / m00) * m10. Unit weights at x = 0 and x =
            // 2 give m00 = 2, m10 = 2, m20 = 4, hence 4 - 1 * 2 = 2. The subtraction cancels most
            // of m20, so the tolerance is scaled by m20 and not by the smaller result.
            EXPECT_NEAR(m.mu20, ex[3] - cx * ex[1], 1e-5 * ex[3]);
            EXPECT_FLOAT_EQ(m.inv_sqrt_m00, float(1 / std::sqrt(ex[0])));
        }
}

TEST(Moments, S32UsesTheFullValues) {
    Rng rng(9);
    for (uint32_t w : {2u, 31u, 32u, 70u})
        for (uint32_t h : {3u, 40u}) {
            GuardedImage img(w * 4, h);
            // Halving a random 32-bit value gives both signs with magnitudes up to 2^30, far
            // beyond what a narrowing to 8 or 16 bits could carry.
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) img.row<int32_t>(y)[x] = int32_t(rng.u32()) / 2;
            orvMoments m;
            orvImageMomentss32(img.as<int32_t>(), w, h, img.stride(), &m, 0);
            const auto ex = exactRaw(img, w, h, 4);
            const float* got = &m.m00;
            // Sums of both signs cancel: the tolerance follows the magnitudes.
            std::vector<double> mag(10, 0.0);
            // The same ten sums over absolute values. The weights built from x and y are not
            // negative, so taking the absolute value of the pixel alone is enough.
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const double v = std::fabs(double(img.row<int32_t>(y)[x])), X = x, Y = y;
                    const double t[10] = {1, X, Y, X * X, X * Y, Y * Y, X * X * X, X * X * Y, X * Y * Y, Y * Y * Y};
                    for (int i = 0; i < 10; ++i) mag[i] += t[i] * v;
                }
            // Two pixels of 2^30 and -2^30 can sum to 0 while the float rounding on the way is of
            // the order of 2^30 * 1e-7. A bound relative to ex[i] would demand an exact 0 there;
            // mag[i] allows for the size of the terms.
            for (int i = 0; i < 10; ++i) EXPECT_NEAR(got[i], ex[i], 1e-6 * mag[i] + 1) << "field " << i;
        }
}

TEST(Moments, F32PathsAgreeAndMatchDouble) {
    Rng rng(21);
    for (uint32_t h : {5u, 32u, 33u, 129u}) {
        const uint32_t w = 77;
        // Twelve bytes of padding follow the 308 bytes of each row, so a kernel that treats the
        // rows as contiguous reads the wrong pixels.
        GuardedImage img(w * 4, h, w * 4 + 12);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) img.row<float>(y)[x] = rng.f32(0.f, 4.f);
        orvMoments one;
        // The single-worker result is the reference for the other counts. The worker count is
        // platform state that stays set until the next call, which is why it is set before each
        // group of runs.
        platform_set_workers(1);
        orvImageMomentsf32(img.as<float>(), w, h, img.stride(), &one, 1);
        for (uint32_t workers : {2u, 5u, 16u}) {
            platform_set_workers(workers);
            orvMoments m;
            orvImageMomentsf32(img.as<float>(), w, h, img.stride(), &m, 1);
            EXPECT_TRUE(same(m, one)) << workers;
        }
        double m00 = 0;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) m00 += img.row<float>(y)[x];
        // With the last argument 1 the float moments are expected to be scaled by 1/255, although
        // these pixels lie between 0 and 4: a pixel sum of 510 has to give m00 = 2.
        EXPECT_NEAR(one.m00, m00 * (1.0 / 255), 1e-5 * m00 / 255);
    }
}

TEST(Moments, SmallCases) {
    // All zeros.
    {
        GuardedImage img(40, 40);
        std::memset(img.data(), 0, size_t(img.stride()) * 40);
        orvMoments m;
        // A pattern that is not zero goes in first, so the zeros checked below must have been
        // written by the call and cannot be left over.
        std::memset(&m, 0x55, sizeof m);
        orvImageMomentsu8(img.data(), 40, 40, img.stride(), &m, 0);
        const float* f = &m.m00;
        for (int i = 0; i < 18; ++i) EXPECT_EQ(f[i], 0.f) << i;
    }
    // One pixel of value v at (x, y); with binary and 255, a unit mass.
    {
        GuardedImage img(50, 45);
        std::memset(img.data(), 0, size_t(img.stride()) * 45);
        // Column 41 and row 37 lie past 32 in both directions, so a result built from 32-wide
        // tiles must shift its local sums by the tile origin. The expected values, 41 * 200 = 8200
        // and 37 * 200 = 7400, are exact in float.
        img.row(37)[41] = 200;
        orvMoments m;
        orvImageMomentsu8(img.data(), 50, 45, img.stride(), &m, 0);
        EXPECT_EQ(m.m00, 200.f);
        EXPECT_EQ(m.m10, 41.f * 200);
        EXPECT_EQ(m.m01, 37.f * 200);
        // A single pixel has no spread about its own centre: m20 is 41 * 41 * 200 = 336200 and
        // (m10 / m00) * m10 is 41 * 8200 = 336200, so the difference has to be exactly 0.
        EXPECT_EQ(m.mu20, 0.f);
        EXPECT_EQ(m.mu11, 0.f);
        EXPECT_EQ(m.mu03, 0.f);
        EXPECT_FLOAT_EQ(m.inv_sqrt_m00, 1 / std::sqrt(200.f));
        img.row(37)[41] = 255;
        orvImageMomentsu8(img.data(), 50, 45, img.stride(), &m, 1);
        EXPECT_NEAR(m.m00, 1.f, 1e-6);
    }
    // Empty regions give zeros.
    {
        // Width 0 leaves no pixel to read, yet it counts as a valid call: the result is written as
        // zeros, and inv_sqrt_m00 is 0 where 1 / sqrt(0) would be infinite.
        uint8_t px = 9;
        orvMoments m;
        std::memset(&m, 0x55, sizeof m);
        orvImageMomentsu8(&px, 0, 5, 1, &m, 0);
        EXPECT_EQ(m.m00, 0.f);
        EXPECT_EQ(m.inv_sqrt_m00, 0.f);
    }
}

TEST(Moments, BadArgumentsWriteNothing) {
    uint8_t px[64] = {};
    int32_t wide[16] = {};
    orvt::LogCapture log;
    Guarded g;
    // Four calls that must leave g alone: a null source, a stride of 7 for 8-byte rows, a stride
    // of 15 for four int32_t (16 bytes), and a width of 2^30 floats whose row size, 2^32 bytes,
    // wraps to 0 in 32 bits and would then look covered by any stride.
    orvImageMomentsu8(nullptr, 4, 4, 4, &g.m, 0);
    orvImageMomentsu8(px, 8, 4, 7, &g.m, 0);
    orvImageMomentss32(wide, 4, 4, 15, &g.m, 0);
    orvImageMomentsf32(reinterpret_cast<float*>(wide), 0x40000000u, 1, 0, &g.m, 0);
    EXPECT_TRUE(g.untouched());
    orvImageMomentsu8(px, 4, 4, 4, nullptr, 0);
    EXPECT_EQ(log.count("Assert failure"), 5u) << log.dump();
}

TEST(Moments, TileKernelsGiveThePlainTiles) {
    Rng rng(3);
    const auto& t = orv::moments::kTables;
    orvt::forEachTarget([&](const char* target) {
        for (int it = 0; it < 200; ++it) {
            // The u8 kernel is driven with widths that are multiples of 4 from 4 to 32, and with
            // heights from 1 to 32.
            const uint32_t w = 4 * uint32_t(rng.range(1, 8)), h = uint32_t(rng.range(1, 32));
            GuardedImage img = randomU8(rng, w, h, orvt::randomStride(rng, w), orvt::randomOffset(rng));
            float a[12], b[12];
            // Both arrays start equal and are compared over all 12 floats, so a slot that one form
            // writes and the other leaves at -1 counts as a difference too.
            std::fill(a, a + 12, -1.f);
            std::fill(b, b + 12, -1.f);
            MomentsInTileu8Z_asm(img.data(), w, h, img.stride(), a, t.sq16, t.cu16, t.k16);
            orv::moments::tileU8(img.data(), w, h, img.stride(), b, t.sq16, t.cu16, t.k16);
            ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << target << " " << w << "x" << h;
            ASSERT_TRUE(orvt::intact(img));
        }
    });
    // The s32 and f32 kernels on even widths; the f32 tile's vector rows on every target.
    for (uint32_t w : {2u, 16u, 32u}) {
        // Here the pixels span the whole int32_t range, not the halved one used above. This block
        // runs once, outside forEachTarget, unlike the u8 and f32 loops around it.
        GuardedImage img(w * 4, 32);
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < w; ++x) img.row<int32_t>(y)[x] = int32_t(rng.u32());
        float a[10], b[10];
        MomentsInTiles32Z_asm(img.as<int32_t>(), w, 32, img.stride(), a, t.sq32, t.cu32);
        orv::moments::tileS32(img.as<int32_t>(), w, 32, img.stride(), b, t.sq32, t.cu32);
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
    }
    orvt::forEachTarget([&](const char* target) {
        for (int it = 0; it < 100; ++it) {
            const uint32_t w = uint32_t(rng.range(1, 32)), h = uint32_t(rng.range(1, 32));
            GuardedImage img(w * 4, h, orvt::randomStride(rng, w * 4, 4), orvt::randomOffset(rng, 4));
            // Values of both signs cancel, so the low bits of a sum depend on the order of the
            // additions. Matching bits therefore mean that the kernel adds in the same order as
            // the plain tile, not merely that both are accurate.
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) img.row<float>(y)[x] = rng.f32(-300.f, 300.f);
            float a[10], b[10];
            MomentsInTilef32Z_asm(img.as<float>(), w, h, img.stride(), a, t.sqf, t.cuf);
            orv::moments::tileF32(img.as<float>(), w, h, img.stride(), b, t.sqf, t.cuf);
            ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << target << " " << w << "x" << h;
        }
    });
}

// ---- mean shift ----

// A blob of weights around (cx, cy).
std::vector<uint8_t> blob(uint32_t w, uint32_t h, double cx, double cy, double sx, double sy, double angle = 0) {
    std::vector<uint8_t> img(size_t(w) * h);
    const double c = std::cos(angle), s = std::sin(angle);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // u runs along the axis turned by angle and v across it, so sx is the spread along
            // that axis and sy the spread across it. One sx away along u the weight is 255 *
            // exp(-0.5), stored as 155.
            const double dx = x - cx, dy = y - cy, u = c * dx + s * dy, v = -s * dx + c * dy;
            img[size_t(y) * w + x] = uint8_t(std::lround(255 * std::exp(-(u * u / (2 * sx * sx) + v * v / (2 * sy * sy)))));
        }
    return img;
}

TEST(MeanShift, CountsStepsAndStops) {
    const uint32_t W = 200, H = 150;
    auto img = blob(W, H, 120.3, 80.7, 12, 9);
    struct Case {
        orvWindowRect start;
        orvMeanShiftCriteria crit;
    };
    // In turn: an ordinary search, one with at most 2 iterations, one with an epsilon of 0.5, a
    // window starting off the top left corner, and one reaching past the right and bottom edges
    // (190 + 40 > 200).
    const Case cases[] = {{{80, 50, 40, 40}, {20, 1.f}}, {{80, 50, 40, 40}, {2, 1.f}}, {{150, 100, 30, 20}, {50, 0.5f}},
                          {{-20, -5, 60, 60}, {10, 1.f}}, {{190, 140, 40, 40}, {10, 2.f}}};
    for (const Case& c : cases) {
        orvWindowRect r = c.start;
        const uint32_t n = orvMeanShiftu8(img.data(), W, H, W, &r, c.crit);
        EXPECT_LE(n, c.crit.maxIterations);
        // The window ends inside the image, no larger than it started.
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.x + int64_t(r.width), int64_t(W));
        EXPECT_LE(r.width, std::max(c.start.width, 1u));
        // Applies to the third case alone. With an epsilon of 0.5 the search is expected to use up
        // its 50 iterations and not to stop early.
        if (c.crit.epsilon < 0.71f) {
            EXPECT_EQ(n, c.crit.maxIterations);
        }
#if ORVIK_HAVE_OPENCV
        // The first two cases pass this test: the third has too small an epsilon, and the last two
        // start partly outside the image.
        if (c.start.x >= 0 && c.start.y >= 0 && c.start.x + c.start.width <= W && c.start.y + c.start.height <= H &&
            c.crit.epsilon >= 1.f) {  // interior windows
            cv::Mat m(H, W, CV_8U, img.data());
            cv::Rect cr(c.start.x, c.start.y, c.start.width, c.start.height);
            const int cn = cv::meanShift(m, cr, cv::TermCriteria(cv::TermCriteria::MAX_ITER | cv::TermCriteria::EPS,
                                                                 c.crit.maxIterations, c.crit.epsilon));
            // OpenCV stops after the step that meets the rule and counts it.
            EXPECT_EQ(r.x, cr.x);
            EXPECT_EQ(r.y, cr.y);
            // The counts may be equal or OpenCV's may be one higher, since it also counts the step
            // on which it stops; the final windows have to agree exactly either way.
            EXPECT_TRUE(int(n) == cn || int(n) + 1 == cn) << n << " " << cn;
        }
#endif
    }
}

TEST(MeanShift, EdgeCases) {
    const uint32_t W = 64, H = 48;
    std::vector<uint8_t> zeros(W * H, 0);
    orvWindowRect r{100, -7, 10, 10};
    EXPECT_EQ(orvMeanShiftu8(zeros.data(), W, H, 0, &r, {0, 1.f}), 0u);
    EXPECT_EQ(r.x, 100);  // maxIterations 0: untouched
    // The same window goes in again, now with iterations allowed. It is pulled into the image
    // before the search: x = 100 becomes 63, y = -7 becomes 0, and 64 - 63 leaves a width of 1.
    // Zero weights give no move, so the count is 0.
    EXPECT_EQ(orvMeanShiftu8(zeros.data(), W, H, 0, &r, {5, 1.f}), 0u);
    EXPECT_EQ(r.x, int(W) - 1);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 1u);  // shrunk to srcWidth - x
    r = {3, 3, 0, 0};
    EXPECT_EQ(orvMeanShiftu8(zeros.data(), W, H, 0, &r, {5, 1.f}), 0u);
    EXPECT_EQ(r.width, 1u);
    EXPECT_EQ(r.height, 1u);
    // A symmetric blob centred under the window: no move.
    // (The window's centre is at half its width from its first column.)
    auto img = blob(W, H, 32, 24, 5, 5);
    // 22 + 20 / 2 = 32 and 14 + 20 / 2 = 24, exactly the centre of the blob.
    r = {22, 14, 20, 20};
    EXPECT_EQ(orvMeanShiftu8(img.data(), W, H, W, &r, {10, 1.f}), 0u);
    EXPECT_EQ(r.x, 22);
    // Bad arguments.
    orvt::LogCapture log;
    // UINT32_MAX marks a refusal, as 0 is a valid count. The strides used are one byte short for
    // u8 (63 of 64) and one element short for s32 (60 of 64 bytes). The window must come through
    // unchanged.
    r = {1, 2, 3, 4};
    EXPECT_EQ(orvMeanShiftu8(nullptr, W, H, W, &r, {5, 1.f}), UINT32_MAX);
    EXPECT_EQ(orvMeanShiftu8(img.data(), W, H, W - 1, &r, {5, 1.f}), UINT32_MAX);
    EXPECT_EQ(orvMeanShifts32(reinterpret_cast<int32_t*>(img.data()), W / 4, 2, W / 4 * 4 - 4, &r, {5, 1.f}),
              UINT32_MAX);
    EXPECT_EQ(orvMeanShiftf32(reinterpret_cast<float*>(img.data()), 0, 2, 0, &r, {5, 1.f}), UINT32_MAX);
    EXPECT_EQ(orvMeanShiftu8(img.data(), W, H, W, nullptr, {5, 1.f}), UINT32_MAX);
    EXPECT_EQ(r.x, 1);
    EXPECT_EQ(r.height, 4u);
    EXPECT_EQ(log.count("Assert failure"), 5u);
}

TEST(MeanShift, TypesAgree) {
    const uint32_t W = 96, H = 80;
    auto img = blob(W, H, 60.2, 41.9, 8, 6);
    std::vector<int32_t> s(W * H);
    std::vector<float> f(W * H);
    // The values 0 to 255 are exact in int32_t and in float, so the three searches see the same
    // weights and must agree in both count and window.
    for (size_t i = 0; i < img.size(); ++i) s[i] = img[i], f[i] = img[i];
    orvWindowRect a{30, 20, 30, 30}, b = a, c = a;
    const uint32_t na = orvMeanShiftu8(img.data(), W, H, 0, &a, {20, 1.f});
    const uint32_t nb = orvMeanShifts32(s.data(), W, H, 0, &b, {20, 1.f});
    const uint32_t nc = orvMeanShiftf32(f.data(), W, H, 0, &c, {20, 1.f});
    EXPECT_EQ(na, nb);
    EXPECT_EQ(na, nc);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(std::memcmp(&a, &c, sizeof a), 0);
}

// ---- adaptive tracking ----

TEST(ConAdaTrack, AnglesAndSizesOfBlobs) {
    const uint32_t W = 240, H = 200;
    struct Case {
        double sx, sy, angle;
        int expectAngle;
    };
    // The angle belongs to the long side and comes out as 90 degrees plus the direction of that
    // side, modulo 180: along x gives 90, along y gives 180 and so 0, +45 gives 135, -30 gives 60.
    const Case cases[] = {{20, 6, 0, 90}, {6, 20, 0, 0}, {18, 6, M_PI / 4, 135}, {18, 6, -M_PI / 6, 60}};
    for (const Case& c : cases) {
        auto img = blob(W, H, 118, 97, c.sx, c.sy, c.angle);
        orvWindowRect r{95, 80, 40, 40};
        orvCircuBox box{};
        const int n = orvConAdaTracku8(img.data(), W, H, W, &r, {10, 1.f}, &box);
        EXPECT_GE(n, 0);
        EXPECT_NEAR(box.angle, c.expectAngle, 2) << c.sx << " " << c.sy << " " << c.angle;
        EXPECT_NEAR(box.centerX, 118, 2);
        EXPECT_NEAR(box.centerY, 97, 2);
        EXPECT_LE(box.width, box.height);
#if ORVIK_HAVE_OPENCV
        cv::Mat m(H, W, CV_8U, img.data());
        cv::Rect cr(95, 80, 40, 40);
        const cv::RotatedRect rr = cv::CamShift(m, cr, cv::TermCriteria(3, 10, 1.0));
        EXPECT_NEAR(r.x, cr.x, 1);
        EXPECT_NEAR(r.y, cr.y, 1);
        EXPECT_NEAR(r.width, cr.width, 2);
        EXPECT_NEAR(r.height, cr.height, 2);
        // OpenCV may return the two sides in either order, while the box here keeps width as the
        // shorter one, hence min and max.
        EXPECT_NEAR(box.width, std::min(rr.size.width, rr.size.height), 1.5);
        EXPECT_NEAR(box.height, std::max(rr.size.width, rr.size.height), 1.5);
#endif
    }
}

TEST(ConAdaTrack, NoMassAndBadArguments) {
    const uint32_t W = 64, H = 64;
    std::vector<uint8_t> zeros(W * H, 0);
    orvWindowRect r{5, 5, 10, 10};
    orvCircuBox box{7, 7, 7, 7, 7};
    // The weights are all zero, so the call returns -1 and leaves the box at its 7s, but the
    // window has changed: 10 more on both sides turns x = 5, width 10 into x = -5, width 30, and x
    // is then held at 0.
    EXPECT_EQ(orvConAdaTracku8(zeros.data(), W, H, 0, &r, {10, 1.f}, &box), -1);
    EXPECT_EQ(r.x, 0);  // enlarged from the corner
    EXPECT_EQ(r.width, 30u);
    EXPECT_EQ(box.angle, 7);
    // No iteration allowed: the caller's window, far outside, is held inside the image first.
    std::vector<uint8_t> ones(W * H, 1);
    r = {1000, -1000, 5000, 5000};
    EXPECT_EQ(orvConAdaTracku8(ones.data(), W, H, W, &r, {0, 1.f}, &box), 0);
    EXPECT_LE(r.x + int64_t(r.width), int64_t(W));
    EXPECT_LE(r.y + int64_t(r.height), int64_t(H));
    // The call above succeeded and may have stored an angle, so the marker is set again before the
    // refusals are checked.
    box.angle = 7;
    orvt::LogCapture log;
    EXPECT_EQ(orvConAdaTracku8(zeros.data(), W, H, W, &r, {10, 1.f}, nullptr), -1);
    EXPECT_EQ(orvConAdaTracks32(reinterpret_cast<int32_t*>(zeros.data()), W, 2, W, &r, {10, 1.f}, &box), -1);
    EXPECT_EQ(orvConAdaTrackf32(nullptr, 4, 4, 0, &r, {10, 1.f}, &box), -1);
    EXPECT_EQ(log.count("Assert failure"), 3u);
    EXPECT_EQ(box.angle, 7);
}

}  // namespace
