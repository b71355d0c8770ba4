// Bilateral filters: the windowed entries on every platform path and Highway
// target against a definition written here (the disc, the 16-bit tables,
// the exact border division, the fixed-point and float interior divisions),
// sources against inaccessible pages, guard bytes; the fixed-point division
// against the exact quotient; OpenCV's bilateralFilter within a tolerance;
// the recursive filter against a double-precision evaluation, its paths
// against each other and its reference; values, statuses and bad arguments.
#include <algorithm>
#include <array>
#include <bit>
#include <map>
#include <memory>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "filter/bilateral/bilateral.h"
#include "orvik.h"
#include "orvt.h"
#include "hostile.h"
#include "kernels.h"
#include "path_support.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// ---- the definition ----

struct Ref {
    // The taps of one window: dy, dx and spatial run in parallel, one entry per pixel of the disc,
    // in row order from the top left. Weights are 16-bit fractions capped at 65535, so that the
    // product of a spatial and a range weight still fits 32 bits.
    int r;
    std::vector<int> dy, dx;
    std::vector<uint32_t> spatial;
    // Indexed by the absolute difference between a neighbour and the centre, 0 to 255.
    uint32_t range[256];
};

// A fast e^t in 16 bits. The factor 1.4427 turns t into a power of two, and the biased sum scaled
// by 2^23 is read back as float bits, so the mantissa is only a straight line between powers of
// two. For t = 0 the bits give 0.97135 and the weight 63658, not 65535; for t = -0.5 it is about
// 40021 where the true value is 39750. Results must equal this approximation, so a more accurate
// exponential would break the comparison.
uint32_t refWeight(float t) {
    float x = t * 1.44269502f;
    // The floor keeps the sum positive before the unsigned conversion, also for t of minus
    // infinity. At -126 the bits form a subnormal float and the weight comes out as 0.
    x = std::max(x, -126.0f);
    const float f = std::bit_cast<float>(uint32_t((x + 126.942696f) * 8388608.0f));
    return uint32_t(std::min(std::fma(f, 65536.0f, 0.5f), 65535.0f));
}

// Builds the disc and both weight tables for radius r. The exact default sigmas select the rounded
// true Gaussian; any other pair, even 50 with 1.0001, goes through refWeight, and the two kinds of
// table differ already at weight zero distance.
Ref makeRef(int r, float sc, float ss) {
    Ref d;
    d.r = r;
    const float defSpace = r == 2 ? 1.0f : r == 3 ? 1.5f : 2.0f;
    const bool defaults = sc == 50.0f && ss == defSpace;
    for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x)
            if (x * x + y * y <= r * r) {
                // Only offsets with x * x + y * y <= r * r take part: 13 taps for r = 2, 29 for r
                // = 3 and 49 for r = 4.
                d.dy.push_back(y);
                d.dx.push_back(x);
                const int d2 = x * x + y * y;
                if (defaults) {
                    // Gaussian of sigma 1, 1.5, 2 in 16 bits, as the constants hold them.
                    static const std::map<int, std::array<uint32_t, 3>> tab = {
                        {0, {65535, 65535, 65535}}, {1, {39750, 52477, 57835}}, {2, {24109, 42020, 51040}},
                        {4, {8869, 26943, 39750}},  {5, {0, 21574, 35079}},     {8, {0, 11076, 24109}},
                        {9, {0, 8869, 21276}},      {10, {0, 0, 18776}},        {13, {0, 0, 12905}},
                        {16, {0, 0, 8869}}};
                    // The column is r - 2. The zeros in the table stand at squared distances
                    // outside the smaller discs, such as 5 for r = 2, so they are never looked up;
                    // at() would throw for a distance that has no row.
                    d.spatial.push_back(tab.at(d2)[r - 2]);
                } else {
                    // The usual -d2 / (2 ss^2) exponent. The grouping of the float operations is
                    // part of the definition, since another order may round to another weight.
                    d.spatial.push_back(refWeight(-0.5f / (ss * ss) * float(d2)));
                }
            }
    for (int i = 0; i < 256; ++i) {
        if (defaults) {
            // Here 5000 is 2 * 50^2, so i = 50 gives 65536 * e^-0.5, rounded to 39750, and i = 0
            // gives 65536, which the cap lowers to 65535.
            d.range[i] = uint32_t(std::min(65535.0, std::floor(65536.0 * std::exp(-i * i / 5000.0) + 0.5)));
            // These entries of the default table lie one above the rounded formula, and the one at
            // 134 lies one below it. The comparison is exact, so the single steps matter.
            for (int e : {8, 22, 23, 31, 49, 76, 90}) d.range[i] += i == e;
            d.range[i] -= i == 134;
        } else {
            d.range[i] = refWeight(float(i * i) * (-0.5f / (sc * sc)));
        }
    }
    return d;
}

// Divides num by den with a reciprocal in 32-bit integers, the way the 5x5 and 7x7 interiors are
// defined. den must be positive, because a zero never reaches 2^30 in the loop below. For 100 *
// 65534 over 65534 the shift is 15, h is 32767, x settles near 16384 and the result is 100.
uint8_t refFixed(int64_t num, int64_t den) {
    // Half the divisor is added first, so the final truncating shift rounds to nearest.
    num += den / 2;
    int s = 0;
    while ((den << s) < (int64_t(1) << 30)) ++s;
    // With den scaled into [2^30, 2^31), h keeps its top bits and lies in [2^14, 2^15).
    const int32_t h = int32_t((den << s) >> 16);
    int32_t x = 21845;
    // Newton steps towards x = 2^29 / h. The start 21845 is within a third of the answer at both
    // ends of the range of h, and the relative error is roughly squared by each step, so five
    // steps reach the limit of the integer precision. The intermediate products stay below 2^31.
    for (int i = 0; i < 5; ++i) x = (((x * (((1 << 30) + (1 << 15) - x * h) >> 16)) >> 12) + 1) >> 1;
    // Since x is close to 2^45 / (den << s), shifting x * num right by 45 - s leaves num / den.
    return uint8_t(std::clamp<int64_t>((int64_t(x) * num) >> (45 - s), 0, 255));
}

// Plain evaluation of the filter, one pixel at a time. Interior pixels, whose whole window lies
// inside the image, and border pixels differ in how they divide, and the interior of the 9x9 also
// differs in its centre weight. src and dst must be separate images, as neighbours are read after
// earlier pixels were written.
void refFilter(const Ref& d, const GuardedImage& src, GuardedImage& dst, uint32_t w, uint32_t h) {
    const int r = d.r;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const int64_t c = src.row(y)[x];
            // At the smallest permitted size, 2r + 1 on a side, exactly one pixel passes this
            // test.
            const bool interior = int(x) >= r && int(y) >= r && x + r < w && y + r < h;
            int64_t num = 0, den = 0;
            const bool nine = interior && r == 4;
            if (nine) {
                // The 9x9 interior gives its centre the fixed weight 65534. That equals 65535 *
                // 65535 >> 16 from the default tables, but with computed tables the product would
                // be 63658 * 63658 >> 16 = 61833, so here the centre must not come from the
                // tables.
                num = 65534 * c;
                den = 65534;
            }
            for (size_t k = 0; k < d.dy.size(); ++k) {
                // The centre was already counted above; taking it again would double its weight.
                if (nine && !d.dy[k] && !d.dx[k]) continue;
                const int64_t yy = int64_t(y) + d.dy[k], xx = int64_t(x) + d.dx[k];
                if (yy < 0 || xx < 0 || yy >= h || xx >= w) {
                    // A tap outside the image acts as a pixel of value 0: its difference from the
                    // centre is c itself, and it adds to den but nothing to num. This darkens
                    // borders of middling grey, while a bright centre hardly notices because
                    // range[c] is close to 0.
                    den += (d.range[c] * d.spatial[k]) >> 16;
                    continue;
                }
                const int64_t p = src.row(uint32_t(yy))[xx];
                const int64_t wt = (d.range[std::abs(p - c)] * d.spatial[k]) >> 16;
                num += wt * p;
                den += wt;
            }
            uint8_t out;
            // The border uses the exact quotient, rounded half up. den cannot be 0, since the
            // centre tap is always inside and weighs at least 61833.
            if (!interior) out = uint8_t(std::min<int64_t>(255, (num + den / 2) / den));
            else if (r == 4) out = uint8_t(std::nearbyint(float(num) * (1.0f / float(den))));
            else out = refFixed(num, den);
            dst.row(y)[x] = out;
        }
}

using Fn = std::function<int(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, float, float)>;
// One entry point under a common signature. plain marks the forms without sigma arguments, which
// must be compared with the default tables of their radius.
struct Form {
    const char* name;
    int r;
    bool plain;
    Fn fn;
};
const std::vector<Form>& forms() {
    static const std::vector<Form> f = {
        {"orvBilateralFilter5x5u8", 2, true,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, float, float) {
             // The entry returns nothing, so the wrapper ignores the sigmas and reports 0; a
             // refusal would show only as a wrong image.
             orvBilateralFilter5x5u8(s, w, h, ss, d, ds);
             return 0;
         }},
        {"orvBilateralFilter7x7u8", 3, true,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, float, float) {
             orvBilateralFilter7x7u8(s, w, h, ss, d, ds);
             return 0;
         }},
        {"orvBilateralFilter9x9u8", 4, true,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, float, float) {
             orvBilateralFilter9x9u8(s, w, h, ss, d, ds);
             return 0;
         }},
        {"orvBilateralFilter5x5u8_v2", 2, false, orvBilateralFilter5x5u8_v2},
        {"orvBilateralFilter7x7u8_v2", 3, false, orvBilateralFilter7x7u8_v2},
        {"orvBilateralFilter9x9u8_v2", 4, false, orvBilateralFilter9x9u8_v2},
    };
    return f;
}

// Runs the suite once for each Highway target that is built in and supported by this CPU, with
// GetParam naming the target.
HWY_BEFORE_TEST(BilateralTargets);

TEST_P(BilateralTargets, EveryPathEqualsDefinition) {
    Rng rng(0xb11a);
    const char* target = hwy::TargetName(GetParam());
    // A second value of 0 means the default spatial sigma of the radius, chosen below. The pair 50
    // and 1.0001 keeps the default colour sigma but still has to take the computed tables.
    const float sigmas[][2] = {{50.0f, 0.0f}, {20.0f, 1.3f}, {50.0f, 1.0001f}, {120.0f, 3.0f}};
    for (const Form& f : forms())
        for (int i = 0; i < 3; ++i) {
            const uint32_t n = 2 * f.r + 1;
            // Sizes are raised to at least the window, since smaller images are refused. The first
            // round uses few rows, so that border rows make up much or all of the image.
            const uint32_t w = std::max<uint32_t>(n, uint32_t(rng.range(1, 200)));
            const uint32_t h = std::max<uint32_t>(n, uint32_t(i == 0 ? rng.range(1, 12) : rng.range(80, 170)));
            const float* sg = sigmas[f.plain ? 0 : rng.range(0, 3)];
            const float sc = sg[0], ss = sg[1] ? sg[1] : (f.r == 2 ? 1.0f : f.r == 3 ? 1.5f : 2.0f);
            // got and want share stride and offset, so the two images have the same layout.
            const uint32_t sst = orvt::randomStride(rng, w), dst = orvt::randomStride(rng, w);
            const uint32_t dso = orvt::randomOffset(rng);
            GuardedImage src(w, h, sst), want(w, h, dst, dso);
            src.fillRandom(rng);
            // Smooth areas as well as noise.
            for (uint32_t y = 0; y < h / 2; ++y)
                for (uint32_t x = 0; x < w; ++x) src.row(y)[x] = uint8_t(100 + (x + y) / 8 + (src.row(y)[x] & 15));
            // The reference reads src itself, while the entries below read the fenced copy of the
            // same pixels.
            refFilter(makeRef(f.r, sc, ss), src, want, w, h);
            // Alternating the side on which the inaccessible page lies catches reads past the end
            // in odd rounds and reads before the start in even ones.
            const orvt::EdgePlane fenced =
                orvt::fencedCopy(src, i % 2 ? orvt::EdgePlane::kEndAtPage : orvt::EdgePlane::kStartAtPage);
            // Every path, the heap refusing the ring of weights and the pool
            // refusing a submission among them.
            for (const auto& path : orvt::pathsWithFailures()) {
                GuardedImage got(w, h, dst, dso);
                path.apply();
                const int rc = f.fn(fenced.data(), w, h, sst, got.data(), dst, sc, ss);
                // The reset comes before the checks, because a failing ASSERT leaves the function
                // at once and would keep the forced path for later tests.
                platform_reset();
                const auto ctx = ::testing::Message() << f.name << " " << target << " " << path.name << " w=" << w
                                                      << " h=" << h << " sigmas " << sc << " " << ss;
                ASSERT_EQ(rc, 0) << ctx;
                ASSERT_TRUE(orvt::sameRows(want, got)) << ctx;
                ASSERT_TRUE(orvt::intact(got)) << ctx;
            }
        }
}


class BilateralValues : public orvt::PlatformTest {};

// Expected values for the 5x5 with its default tables, where taps outside count as black. For 128
// at the corner, the inside weights sum to about 186900 and the outside ones to about 6400,
// because range[128] is only some 4 percent: 128 * 186900 / 193300 is 124. On the top edge fewer
// taps fall outside, which gives 126.
TEST_F(BilateralValues, ConstantImagesAndTheirBorders) {
    const uint32_t w = 40, h = 30;
    GuardedImage src(w, h), got(w, h);
    struct Case {
        // An edge of 0 means that the edge pixel is not checked for this value.
        uint8_t v, corner, edge;
    };
    for (const Case c : {Case{128, 124, 126}, Case{50, 32, 0}, Case{200, 200, 200}, Case{255, 255, 255}}) {
        src.fill(c.v);
        orvBilateralFilter5x5u8(src.data(), w, h, 0, got.data(), 0);
        EXPECT_EQ(got.row(0)[0], c.corner) << int(c.v);
        if (c.edge) {
            EXPECT_EQ(got.row(0)[10], c.edge) << int(c.v);
        }
        EXPECT_EQ(got.row(10)[10], c.v);
    }
    // Every size keeps a constant interior, a single 255 on zeros keeps its value.
    src.fill(0);
    // The default range weight for a difference of 255 rounds to 0, so neither the bright pixel
    // nor its dark neighbours influence each other.
    src.row(15)[20] = 255;
    for (auto fn : {orvBilateralFilter5x5u8, orvBilateralFilter7x7u8, orvBilateralFilter9x9u8}) {
        fn(src.data(), w, h, 0, got.data(), 0);
        EXPECT_EQ(got.row(15)[20], 255);
        EXPECT_EQ(got.row(15)[19], 0);
    }
}

// The fixed-point division: exact whenever every tap has one value, within
// one of the rounded quotient otherwise.
TEST_F(BilateralValues, FixedPointDivision) {
    // The computed tables' weight of a zero exponent.
    EXPECT_EQ(refWeight(0.0f), 63658u);
    Rng rng(3);
    for (int i = 0; i < 200000; ++i) {
        // The lower bound 61833 is the computed centre weight alone, 63658 * 63658 >> 16, and the
        // upper one is 49 taps of full weight. Even 255 times the largest den is about 819 million
        // and fits 32 bits.
        const uint32_t den = uint32_t(rng.range(61833, 49 * 65535));
        const uint32_t c = uint32_t(rng.range(0, 255));
        ASSERT_EQ(orv::bilateralFixedDivide(c * den, den), c) << den;
        const uint32_t num = uint32_t(rng.range(0, int64_t(255) * den));
        const int64_t exact = (int64_t(num) + den / 2) / den;
        ASSERT_LE(std::abs(int64_t(orv::bilateralFixedDivide(num, den)) - exact), 1) << num << "/" << den;
    }
}

TEST_F(BilateralValues, BadArguments) {
    GuardedImage src(32, 32), got(32, 32), untouched(32, 32);
    src.fill(9);
    got.fill(0x77);
    untouched.fill(0x77);
    orvt::LogCapture log;
    const float bad[] = {0.0f, -1.0f, NAN, INFINITY};
    for (float s : bad) {
        EXPECT_EQ(orvBilateralFilter5x5u8_v2(src.data(), 32, 32, 0, got.data(), 0, s, 1.0f), 3) << s;
        EXPECT_EQ(orvBilateralFilter9x9u8_v2(src.data(), 32, 32, 0, got.data(), 0, 50.0f, s), 3) << s;
        // Unlike the windowed forms, the recursive filter accepts an infinite sigma; NaN fails
        // both comparisons and is expected to be refused.
        EXPECT_EQ(orvBilateralFilterRecursiveu8(src.data(), 32, 32, 0, got.data(), 0, s, 0.5f), s == INFINITY || s > 0 ? 0 : 3)
            << s;
        // The accepted infinite sigma writes the output, so the pattern is restored for the
        // comparison at the end.
        got.fill(0x77);
    }
    // Three refusals of one entry: a width of 6 below the window of 7, a null source, and a stride
    // of 31 below a row of 32 bytes. The log must then hold three lines for it.
    EXPECT_EQ(orvBilateralFilter7x7u8_v2(src.data(), 6, 32, 0, got.data(), 0, 50.0f, 1.5f), 3);
    EXPECT_EQ(orvBilateralFilter7x7u8_v2(nullptr, 32, 32, 0, got.data(), 0, 50.0f, 1.5f), 3);
    EXPECT_EQ(orvBilateralFilter7x7u8_v2(src.data(), 32, 32, 31, got.data(), 0, 50.0f, 1.5f), 3);
    orvBilateralFilter9x9u8(src.data(), 8, 32, 0, got.data(), 0);
    EXPECT_EQ(orvBilateralFilterRecursiveu8(src.data(), 0, 32, 0, got.data(), 0, 1.0f, 1.0f), 3);
    EXPECT_EQ(log.count("in: orvBilateralFilter7x7u8_v2", 2), 3u) << log.dump();
    EXPECT_EQ(log.count("in: orvBilateralFilter9x9u8_v2", 2), 4u);
    // Five, because the searched text is also the beginning of the _v2 name: four lines come from
    // the loop above and one from the plain call.
    EXPECT_EQ(log.count("in: orvBilateralFilter9x9u8", 2), 5u);
    EXPECT_TRUE(orvt::sameRows(untouched, got));
}

// Positive, finite sigmas whose squares underflow are accepted: only the
// centre weighs, every pixel keeps its value.
TEST_F(BilateralValues, SigmaWhoseSquareUnderflows) {
    // In floats the square of 1e-30 is 0 and that of 1e-20 is subnormal, so -0.5 / (s * s) is
    // minus infinity in both cases. Multiplied by a distance of 0 this would give NaN, which is
    // why the centre weight is the delicate one here.
    Rng rng(26);
    const uint32_t w = 41, h = 23;
    GuardedImage src(w, h);
    src.fillRandom(rng);
    using V2 = orvStatus (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, float, float);
    for (V2 f : {orvBilateralFilter5x5u8_v2, orvBilateralFilter7x7u8_v2, orvBilateralFilter9x9u8_v2})
        for (float tiny : {1e-30f, 1e-20f, 1e-45f})
            for (bool colour : {true, false}) {
                GuardedImage got(w, h);
                // With a tiny colour sigma, neighbours equal to the centre may still weigh, but
                // averaging equal values changes nothing. The other sigma stays ordinary, so each
                // table is driven to its limit alone.
                ASSERT_EQ(f(src.data(), w, h, 0, got.data(), 0, colour ? tiny : 50.0f, colour ? 2.0f : tiny), 0)
                    << tiny;
                EXPECT_TRUE(orvt::sameRows(src, got)) << tiny << " colour " << colour;
                EXPECT_TRUE(orvt::intact(got));
            }
}

// In place gives the result of separate buffers.
TEST_F(BilateralValues, InPlace) {
    Rng rng(5);
    const uint32_t w = 150, h = 97;
    GuardedImage src(w, h), want(w, h), same(w, h);
    src.fillRandom(rng);
    same.copyRowsFrom(src);
    orvBilateralFilter7x7u8(src.data(), w, h, 0, want.data(), 0);
    orvBilateralFilter7x7u8(same.data(), w, h, 0, same.data(), 0);
    EXPECT_TRUE(orvt::sameRows(want, same));
    // Without the copy of the source an in-place call writes nothing.
    same.copyRowsFrom(src);
    platform_heap_refuse_all(1);
    // Status 5 reports the refused allocation. The refusal is lifted before the next call, which
    // needs memory again.
    EXPECT_EQ(orvBilateralFilter5x5u8_v2(same.data(), w, h, 0, same.data(), 0, 50.0f, 1.0f), 5);
    platform_reset();
    EXPECT_TRUE(orvt::sameRows(src, same));
    same.copyRowsFrom(src);
    ASSERT_EQ(orvBilateralFilterRecursiveu8(src.data(), w, h, 0, want.data(), 0, 0.3f, 0.2f), 0);
    ASSERT_EQ(orvBilateralFilterRecursiveu8(same.data(), w, h, 0, same.data(), 0, 0.3f, 0.2f), 0);
    EXPECT_TRUE(orvt::sameRows(want, same));
}

#if ORVIK_HAVE_OPENCV
// cv::bilateralFilter uses the same Gaussian model in floats (e^(-i^2 / 5000)
// for sigmaColor 50) but reflects the border: the interior agrees within 2
// grey levels for nearly every pixel.
TEST_F(BilateralValues, OpenCVBilateralFilter) {
    Rng rng(11);
    const int w = 200, h = 90;
    GuardedImage src(w, h), got(w, h);
    src.fillRandom(rng);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) src.row(y)[x] = uint8_t(60 + x / 3 + (src.row(y)[x] & 31));
    // The Mat wraps the pixels without copying them, so src must outlive it, and the stride has to
    // be passed because rows may be padded.
    const cv::Mat m(h, w, CV_8U, src.data(), src.stride());
    struct Size {
        int d;
        float ss;
        void (*fn)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);
    };
    for (const Size s : {Size{5, 1.0f, orvBilateralFilter5x5u8}, Size{7, 1.5f, orvBilateralFilter7x7u8},
                         Size{9, 2.0f, orvBilateralFilter9x9u8}}) {
        cv::Mat want;
        cv::bilateralFilter(m, want, s.d, 50.0, s.ss);
        s.fn(src.data(), w, h, 0, got.data(), 0);
        int far = 0, total = 0;
        // The margin of a full diameter is wider than the radius, so the differing border
        // treatment cannot reach the compared pixels.
        for (int y = s.d; y < h - s.d; ++y)
            for (int x = s.d; x < w - s.d; ++x, ++total) far += std::abs(int(want.at<uint8_t>(y, x)) - got.row(y)[x]) > 2;
        // At most one pixel in a hundred may differ by more than 2.
        EXPECT_LE(far * 100, total) << "d=" << s.d;
    }
}
#endif

// ---- recursive ----

// The filter in double precision from the same range table and factors.
std::vector<double> refRecursive(const GuardedImage& src, uint32_t w, uint32_t h, float sc, float ss) {
    // The same bit-level exponential as refWeight, without the 16-bit rounding. It gives 0.97135
    // for 0, so even between equal pixels the factor stays below 1.
    auto fexp = [](float x) {
        float t = std::max(x * 1.44269502f, -126.0f);
        return double(std::bit_cast<float>(uint32_t((t + 126.942696f) * 8388608.0f)));
    };
    double range[256];
    for (int k = 0; k < 256; ++k) range[k] = fexp((1.0f / (sc * 255.0f)) * float(-k));
    // The spatial factors depend on the image size, so ss is a fraction of the width and of the
    // height: a wider image smooths over more pixels.
    const double ah = fexp(-1.4142f / (float(w) * ss)), av = fexp(-1.4142f / (float(h) * ss));
    auto p = [&](uint32_t x, uint32_t y) { return double(src.row(y)[x]); };
    auto rw = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) { return range[std::abs(int(p(x0, y0) - p(x1, y1)))]; };
    std::vector<double> H(size_t(w) * h), V(H.size()), U(H.size());
    for (uint32_t y = 0; y < h; ++y) {
        std::vector<double> c(w), q(w);
        c[0] = p(0, y);
        for (uint32_t x = 1; x < w; ++x) {
            const double a = ah * rw(x, y, x - 1, y);
            c[x] = p(x, y) + a * (c[x - 1] - p(x, y));
        }
        q[w - 1] = p(w - 1, y);
        // The unsigned counter is tested before it is decremented: the loop runs from w - 2 down
        // to 0 and not at all when w is 1.
        for (uint32_t x = w - 1; x-- > 0;) {
            const double a = ah * rw(x, y, x + 1, y);
            q[x] = p(x, y) + a * (q[x + 1] - p(x, y));
        }
        for (uint32_t x = 0; x < w; ++x) H[size_t(y) * w + x] = 0.5 * (c[x] + q[x]);
    }
    for (uint32_t x = 0; x < w; ++x) {
        V[x] = H[x];
        for (uint32_t y = 1; y < h; ++y) {
            // The column weights still come from the source pixels; only the smoothed values are
            // taken from H.
            const double a = av * rw(x, y, x, y - 1), hv = H[size_t(y) * w + x];
            V[size_t(y) * w + x] = hv + a * (V[size_t(y - 1) * w + x] - hv);
        }
        U[size_t(h - 1) * w + x] = H[size_t(h - 1) * w + x];
        for (uint32_t y = h - 1; y-- > 0;) {
            const double a = av * rw(x, y, x, y + 1), hv = H[size_t(y) * w + x];
            U[size_t(y) * w + x] = hv + a * (U[size_t(y + 1) * w + x] - hv);
        }
    }
    // The downward and the upward pass are averaged only after both are complete, since each
    // recursion needs its own unaveraged values.
    for (size_t i = 0; i < V.size(); ++i) V[i] = 0.5 * (V[i] + U[i]);
    return V;
}

HWY_BEFORE_TEST(RecursiveTargets);

TEST_P(RecursiveTargets, PathsAgreeAndFollowTheDefinition) {
    Rng rng(0x7ec);
    const char* target = hwy::TargetName(GetParam());
    for (int i = 0; i < 6; ++i) {
        // The first two rounds force a single column and a single row, where one of the two
        // directions has no recursion at all.
        const uint32_t w = uint32_t(i == 0 ? 1 : rng.range(1, 300)), h = uint32_t(i == 1 ? 1 : rng.range(1, 200));
        const float sc = rng.f32(0.05f, 2.0f), ss = rng.f32(0.01f, 1.0f);
        // The stride is rounded up to a multiple of 8, so that sst + 1 further down is certain to
        // be odd.
        const uint32_t sst = (uint32_t(orvt::randomStride(rng, w)) + 7) & ~7u, dst = orvt::randomStride(rng, w);
        GuardedImage src(w, h, sst), first(w, h, dst), ref(w, h, dst, 1);
        src.fillRandom(rng);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) src.row(y)[x] = x < w / 2 ? uint8_t(20 + (src.row(y)[x] & 7)) : src.row(y)[x];
        ASSERT_EQ(orvBilateralFilterRecursiveu8(src.data(), w, h, sst, first.data(), dst, sc, ss), 0);
        const std::vector<double> want = refRecursive(src, w, h, sc, ss);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                ASSERT_LE(std::abs(double(first.row(y)[x]) - want[size_t(y) * w + x]), 0.5 + 1e-3)
                    << target << " x=" << x << " y=" << y << " w=" << w << " h=" << h;
        ASSERT_EQ(orvBilateralFilterRecursiveu8C(src.data(), w, h, sst, ref.data(), dst, sc, ss), 0);
        // The C form may differ from the fast paths by one level, whereas the fast paths must
        // match each other exactly.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) ASSERT_LE(std::abs(int(ref.row(y)[x]) - int(first.row(y)[x])), 1);
        orvt::forEachPath([&](const orvt::PathConfig& path) {
            GuardedImage got(w, h, dst);
            ASSERT_EQ(orvBilateralFilterRecursiveu8(src.data(), w, h, sst, got.data(), dst, sc, ss), 0);
            ASSERT_TRUE(orvt::sameRows(first, got)) << target << " " << path.name;
            ASSERT_TRUE(orvt::intact(got));
        });
        // An odd stride takes the reference.
        if (w > 1) {
            GuardedImage odd(w, h, sst + 1), got(w, h, dst);
            odd.copyRowsFrom(src);
            ASSERT_EQ(orvBilateralFilterRecursiveu8(odd.data(), w, h, sst + 1, got.data(), dst, sc, ss), 0);
            // Compared with ref and not with first, as those two are allowed to differ by one.
            ASSERT_TRUE(orvt::sameRows(ref, got));
        }
    }
}


// The recursive filter's exported kernels against their C forms bit for bit
// (the column steps and the last row against the frame's, the row passes
// against the recursion written here), over widths around the vector
// lengths, rows off alignment, source runs of equal values and guard bytes
// after every output.
TEST_P(RecursiveTargets, ExportedKernelsEqualTheirCForms) {
    Rng rng(0x4e5);
    const char* target = hwy::TargetName(GetParam());
    const uint32_t widths[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200, 300};
    for (const uint32_t w : widths) {
        const float sc = rng.f32(0.05f, 2.0f), alpha = rng.f32(0.0f, 1.0f);
        float range[256];
        for (int k = 0; k < 256; ++k) range[k] = orv::bilateralFastExp(-float(k) / (sc * 255.0f));
        // A multiple of four, so that float rows stay aligned to their elements while starting off
        // vector alignment; byte rows add 1 or 3 to it.
        const uint32_t off = uint32_t(rng.range(0, 3)) * 4;
        auto bytes = [&](uint32_t o) {
            GuardedImage g(w, 1, 0, o);
            g.fillRandom(rng);
            for (uint32_t x = 1; x < w; ++x)
                if (rng.range(0, 2) == 0) g.row(0)[x] = g.row(0)[x - 1];
            return g;
        };
        auto floats = [&](uint32_t o) {
            GuardedImage g(4 * w, 1, 0, o);
            for (uint32_t x = 0; x < w; ++x) g.row<float>(0)[x] = rng.f32(0.0f, 255.0f);
            return g;
        };
        const GuardedImage s0 = bytes(off + 1), s1 = bytes(off), h = floats(off), prev = floats(0), v = floats(off);
        const auto ctx = ::testing::Message() << target << " w=" << w << " off=" << off << " alpha=" << alpha;

        // vert_top: row y of V.
        GuardedImage wantV(4 * w, 1), gotV(4 * w, 1, 0, off);
        orv::recursiveVertTop(s0.row(0), s1.row(0), h.row<float>(0), prev.row<float>(0), wantV.row<float>(0), range,
                              alpha, w);
        BilateralRecursive_vert_top_asm(s0.row(0), s1.row(0), h.row<float>(0), prev.row<float>(0), gotV.row<float>(0),
                                        range, alpha, w);
        ASSERT_TRUE(orvt::sameRows(wantV, gotV, 4)) << ctx;
        ASSERT_TRUE(orvt::intact(gotV)) << ctx;

        // vert_bot_2: row y of U and the output row.
        GuardedImage wantU(4 * w, 1), gotU(4 * w, 1, 0, off), wantD(w, 1), gotD(w, 1, 0, off + 3);
        orv::recursiveVertBottom(s0.row(0), s1.row(0), h.row<float>(0), prev.row<float>(0), wantU.row<float>(0), range,
                                 v.row<float>(0), wantD.row(0), alpha, w);
        BilateralRecursive_vert_bot_asm_2(s0.row(0), s1.row(0), h.row<float>(0), prev.row<float>(0),
                                          gotU.row<float>(0), range, v.row<float>(0), gotD.row(0), alpha, w);
        // This kernel has two outputs, the float row carried to the next step and the bytes, and
        // both have to match.
        ASSERT_TRUE(orvt::sameRows(wantU, gotU, 4)) << ctx;
        ASSERT_TRUE(orvt::sameRows(wantD, gotD)) << ctx;
        ASSERT_TRUE(orvt::intact(gotU) && orvt::intact(gotD)) << ctx;

        // vert_bot_1: the last row.
        GuardedImage wantL(w, 1), gotL(w, 1, 0, off + 1);
        orv::recursiveLastRow(v.row<float>(0), h.row<float>(0), wantL.row(0), w);
        BilateralRecursive_vert_bot_asm_1(v.row<float>(0), h.row<float>(0), gotL.row(0), w);
        ASSERT_TRUE(orvt::sameRows(wantL, gotL)) << ctx;
        ASSERT_TRUE(orvt::intact(gotL)) << ctx;

        // horiz, then horiz_rev over its result: y = p + a (y - p) with
        // a = alpha * range[|p - q|], one fused multiply-add, from either end;
        // the anti-causal one averaged into the causal one.
        const uint8_t* p = s1.row(0);
        auto a = [&](uint32_t x, uint32_t n) { return alpha * range[std::abs(int(p[x]) - int(p[n]))]; };
        GuardedImage wantH(4 * w, 1), gotH(4 * w, 1, 0, off);
        float* wh = wantH.row<float>(0);
        wh[0] = p[0];
        // The fused form rounds once. Writing it as a separate product and sum would change the
        // last bits and fail the exact comparison.
        for (uint32_t x = 1; x < w; ++x) wh[x] = std::fma(a(x, x - 1), wh[x - 1] - float(p[x]), float(p[x]));
        BilateralRecursive_horiz_asm(p, range, gotH.row<float>(0), alpha, w);
        ASSERT_TRUE(orvt::sameRows(wantH, gotH, 4)) << ctx;
        ASSERT_TRUE(orvt::intact(gotH)) << ctx;
        float q = p[w - 1];
        wh[w - 1] = std::fma(0.5f, q, 0.5f * wh[w - 1]);
        for (uint32_t x = w - 1; x-- > 0;) {
            // q carries the pure right-to-left recursion, while wh receives the average; feeding
            // the averaged value back would change every pixel further left.
            q = std::fma(a(x, x + 1), q - float(p[x]), float(p[x]));
            wh[x] = std::fma(0.5f, q, 0.5f * wh[x]);
        }
        // The reverse kernel is given pointers to the last pixel and the last float and walks down
        // from there. It averages into what the forward kernel left in gotH, so it must run after
        // it.
        BilateralRecursive_horiz_asm_rev(p + (w - 1), range, gotH.row<float>(0) + (w - 1), alpha, w);
        ASSERT_TRUE(orvt::sameRows(wantH, gotH, 4)) << ctx;
        ASSERT_TRUE(orvt::intact(gotH)) << ctx;
    }
}


TEST_F(BilateralValues, RecursiveConstantAndFailures) {
    GuardedImage src(64, 40), got(64, 40);
    src.fill(77);
    // In a constant image every step adds a * 0, so the value survives exactly, whatever the
    // factors are.
    ASSERT_EQ(orvBilateralFilterRecursiveu8(src.data(), 64, 40, 0, got.data(), 0, 0.5f, 0.5f), 0);
    EXPECT_TRUE(orvt::sameRows(src, got));
    GuardedImage one(1, 1), oneOut(1, 1);
    one.row(0)[0] = 201;
    ASSERT_EQ(orvBilateralFilterRecursiveu8(one.data(), 1, 1, 0, oneOut.data(), 0, 0.5f, 0.5f), 0);
    EXPECT_EQ(oneOut.row(0)[0], 201);
    // Without the work buffer nothing is written.
    got.fill(0x3C);
    GuardedImage before(64, 40);
    before.copyRowsFrom(got);
    platform_heap_refuse_all(1);
    EXPECT_EQ(orvBilateralFilterRecursiveu8(src.data(), 64, 40, 0, got.data(), 0, 0.5f, 0.5f), 5);
    EXPECT_TRUE(orvt::sameRows(before, got));
    // The C form is given its strides explicitly and has to refuse in the same way.
    EXPECT_EQ(orvBilateralFilterRecursiveu8C(src.data(), 64, 40, 64, got.data(), 64, 0.5f, 0.5f), 5);
    EXPECT_TRUE(orvt::sameRows(before, got));
    platform_reset();
}

// Every stride one below its row: refused (status 3 where the entry returns
// one) with nothing written.
std::vector<orvt::hostile::Entry> bilateralHostileEntries(uint32_t w, uint32_t h) {
    using orvt::hostile::srcDst;
    using V1 = void (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);
    using V2 = orvStatus (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, float, float);
    std::vector<orvt::hostile::Entry> e;
    for (auto [name, fn] : {std::pair<const char*, V1>{"orvBilateralFilter5x5u8", orvBilateralFilter5x5u8},
                            {"orvBilateralFilter7x7u8", orvBilateralFilter7x7u8},
                            {"orvBilateralFilter9x9u8", orvBilateralFilter9x9u8}})
        e.push_back(srcDst(name, w, h, 1, 1, [=, fn = fn](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            fn(s, w, h, ss, d, ds);
            // There is no status to hand back from a void entry, and -1 cannot be mistaken for 0
            // or 3.
            return -1;
        }));
    for (auto [name, fn] : {std::pair<const char*, V2>{"orvBilateralFilter5x5u8_v2", orvBilateralFilter5x5u8_v2},
                            {"orvBilateralFilter7x7u8_v2", orvBilateralFilter7x7u8_v2},
                            {"orvBilateralFilter9x9u8_v2", orvBilateralFilter9x9u8_v2},
                            {"orvBilateralFilterRecursiveu8", orvBilateralFilterRecursiveu8},
                            {"orvBilateralFilterRecursiveu8C", orvBilateralFilterRecursiveu8C}})
        e.push_back(srcDst(name, w, h, 1, 1, [=, fn = fn](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            return int(fn(s, w, h, ss, d, ds, 30.0f, 1.2f));
        }));
    return e;
}

// ---- the kernel harness: the symmetric interior row against the C form ----

// Row r of a window of 2r + 1 rows (rows w bytes apart): the interior
// columns by the vector row (fresh ring) or pixel by pixel; the r columns at
// each end are left as the harness's canaries.
orvt::KernelEntry symRowKernel(const char* name, uint32_t r, float sc, float ss) {
    using namespace orv;
    struct Setup {
        BilateralTables tb;
        DiscTaps taps;
        SymTaps sym;
    };
    // The tables of each width made once (the rows are w bytes apart).
    auto setup = [=](uint32_t w) -> const Setup& {
        static std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<Setup>> made;
        // One map serves every kernel made here and its key holds only radius and width, not the
        // sigmas. This relies on each registered radius having a single pair of sigmas.
        auto& st = made[{r, w}];
        if (!st) {
            st = std::make_unique<Setup>();
            EXPECT_TRUE(bilateralTables(r, sc, ss, st->tb));
            // The taps become byte offsets for rows w apart, so a setup is valid for that one
            // width only.
            interiorTaps(st->tb, ptrdiff_t(w), st->taps);
            EXPECT_TRUE(symTaps(st->tb.disc, st->taps, st->sym));
        }
        return *st;
    };
    // Both forms fill the r bytes at each end with the same value, so the comparison judges the
    // interior columns alone. It needs w of at least 2r, which minWidth ensures.
    auto keepEnds = [=](uint8_t* d, uint32_t w) {
        std::memset(d, 0xA5, r);
        std::memset(d + w - r, 0xA5, r);
    };
    orvt::KernelEntry e{name, {1}, 1,
                        [=](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                            const Setup& st = setup(w);
                            keepEnds(d, w);
                            for (uint32_t x = r; x + r < w; ++x)
                                d[x] = bilateralInteriorPixel(st.taps, s[0] + size_t(r) * w + x);
                        },
                        [=](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                            const Setup& st = setup(w);
                            std::vector<const uint8_t*> rows(2 * r + 1);
                            for (uint32_t k = 0; k <= 2 * r; ++k) rows[k] = s[0] + size_t(k) * w;
                            // The ring size is given in bytes, hence the halving for 16-bit
                            // elements. A new ring is made for each call, and the true passed
                            // below says that no weights from an earlier row can be reused.
                            std::vector<uint16_t> ring(symRingBytes(st.sym, w) / 2);
                            keepEnds(d, w);
                            bilateralSymRow(st.sym, st.taps, rows.data(), w, r, true, d, ring.data());
                        }};
    e.minWidth = 2 * r + 1;
    e.rows = 2 * r + 1;
    return e;
}

// One kernel per radius: the 5x5 with its default tables, the other two with computed ones.
const orvt::KernelRegistrar kKernels({symRowKernel("bilateralSymRow 5x5 (default tables)", 2, 50.0f, 1.0f),
                                      symRowKernel("bilateralSymRow 7x7 (sigmas 20, 1.3)", 3, 20.0f, 1.3f),
                                      symRowKernel("bilateralSymRow 9x9 (sigmas 120, 3)", 4, 120.0f, 3.0f)});

TEST_F(BilateralValues, StrideBelowRowRefused) { orvt::hostile::expectStrideBelowRowRefused(bilateralHostileEntries(40, 24)); }

// The heap refused at each request in turn, on one worker and on the pool:
// the whole result or a refusal with nothing written.
TEST_F(BilateralValues, EachAllocationRefusedWholeOrUntouched) {
    // A small image and two larger ones, so that requests depending on the size are met as well.
    for (auto [w, h] : {std::pair{40u, 24u}, {300u, 200u}, {256u, 130u}})
        orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(bilateralHostileEntries(w, h));
}

}  // namespace
