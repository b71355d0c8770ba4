// Scaling by two and four: every entry, C form and scalar-unit kernel on
// every platform path and Highway target against the definitions (box
// means, renormalised Gaussian borders, the expansion's edge rule), sources
// against inaccessible pages and guard bytes around every destination; the
// row kernels in the kernel harness; OpenCV where it computes the same;
// values, logs and bad arguments.
#include <atomic>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "kernels.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"
#include "resample/by2and4/by2and4.h"
#include "resample_refs.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// Checks image halving, quartering and doubling functions by running each through a table of
// adapters with one common signature and comparing the result with a slow model. A case of size,
// strides and offsets comes from a random generator or a fixed list; checkCase builds the images
// from it and, per platform path, computes the expectation, applies the path, calls the function
// and resets the platform before asserting. The Scale2Values tests pin hand-computed pixels, log
// lines, error returns and threaded use. The registrar at the end pairs single-row kernels with
// reference lambdas that read the same block of rows.
enum class Kind { Down2, Down4, Gauss5, Up5, Gauss3 };

struct Dims {
    uint32_t w, h;
};
// Box means drop an incomplete last block, while the Gaussian halvings keep a pixel for an odd
// last column or row. A width of 5 gives 2 for Down2, 1 for Down4, 10 for Up5 and 3 for the
// Gaussian kinds. Test buffers and strides are sized from this, so it must agree with what the
// functions write.
Dims outOf(Kind k, uint32_t w, uint32_t h) {
    switch (k) {
    case Kind::Down2: return {w / 2, h / 2};
    case Kind::Down4: return {w / 4, h / 4};
    case Kind::Up5: return {2 * w, 2 * h};
    default: return {(w + 1) / 2, (h + 1) / 2};
    }
}

// The whole output by the definition. quarterRounds: the scalar-unit
// rounding of the down-by-four kernel.
void reference(Kind k, const GuardedImage& s, uint32_t w, uint32_t h, GuardedImage& d, bool quarterRounds) {
    const Dims o = outOf(k, w, h);
    for (uint32_t y = 0; y < o.h; ++y) {
        // Five entries cover the tallest window. A null entry stands for a row outside the image,
        // which the Gaussian row functions receive as it is.
        const uint8_t* rows[5] = {};
        uint8_t* out = d.row(y);
        switch (k) {
        case Kind::Down2:
        case Kind::Down4: {
            const uint32_t n = k == Kind::Down2 ? 2 : 4;
            for (uint32_t j = 0; j < n; ++j) rows[j] = s.row(n * y + j);
            // The rounding flag is masked by the kind, so a caller passing true cannot change the
            // halving, whose mean is truncated.
            for (uint32_t x = 0; x < o.w; ++x) out[x] = rref::box(rows, n, x, k == Kind::Down4 && quarterRounds);
            break;
        }
        case Kind::Gauss5:
        case Kind::Gauss3: {
            const int r = k == Kind::Gauss5 ? 2 : 1;
            for (int j = 0; j <= 2 * r; ++j) {
                // The window is centred on source row 2y. The arithmetic is signed and 64 bits
                // wide because the first rows go negative: for y = 0 and r = 2 the rows are -2,
                // -1, 0, 1, 2, so the first two entries become null. Unsigned arithmetic would
                // wrap instead.
                const int64_t yy = 2 * int64_t(y) - r + j;
                rows[j] = yy < 0 || yy >= int64_t(h) ? nullptr : s.row(uint32_t(yy));
            }
            for (uint32_t x = 0; x < o.w; ++x) out[x] = r == 2 ? rref::gauss5(rows, w, x) : rref::gauss3(rows, w, x);
            break;
        }
        case Kind::Up5:
            // One source row yields two output rows, both written on the even y. The output height
            // is 2h, so row y + 1 exists whenever y is even.
            if (y % 2) break;
            {
                const uint32_t i = y / 2;
                // The edge rule in the vertical direction: above the first row stands row 1
                // (mirrored), below the last row stands the last row itself (repeated). With h =
                // 4, i = 0 uses rows 1, 0, 1 and i = 3 uses rows 2, 3, 3. An image of one row uses
                // row 0 three times.
                const uint32_t a = i ? i - 1 : (h > 1 ? 1 : 0), c = i + 1 < h ? i + 1 : h - 1;
                rref::up(s.row(a), s.row(i), s.row(c), w, d.row(y), d.row(y + 1));
            }
            break;
        }
    }
}

using FormFn = std::function<int(const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds)>;
// One function under test together with what a case generator must know about it. The name is also
// the key by which BadArguments finds an entry and the text it expects in the log.
struct Form {
    const char* name;
    Kind kind;
    // A packed function takes no strides, so its adapter ignores ss and ds and the images must be
    // laid out with strides equal to their widths.
    bool packed;
    // Smallest width and height that randomCase may choose. Below it the box kinds have an empty
    // output, and the halving even returns an error, which checkCase would report as a failure.
    uint32_t minSize;
    FormFn fn;
};

// The call is written with the parameter names s, w, h, ss, d and ds, which the macro's lambda
// supplies. The casts to void keep packed calls, which do not mention the strides, free of
// unused-parameter warnings.
#define ORVT_STATUS(call) [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) { \
        (void)ss; (void)ds; return int(call); }
// For functions without a result. The constant 0 lets checkCase assert success uniformly, but it
// also means that a rejected argument cannot be seen in the return value of these forms.
#define ORVT_VOID(call) [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) { \
        (void)ss; (void)ds; call; return 0; }

// The table is built on first use and stays unchanged, so pointers and references into it remain
// valid for the whole run. Initialisation of a local static is thread-safe, which matters because
// the threaded test reads it from its callers.
const std::vector<Form>& forms() {
    static const std::vector<Form> f = {
        {"orvScaleDownBy2u8", Kind::Down2, true, 2, ORVT_STATUS(orvScaleDownBy2u8(s, w, h, d))},
        {"orvScaleDownBy2u8_v2", Kind::Down2, false, 2, ORVT_STATUS(orvScaleDownBy2u8_v2(s, w, h, ss, d, ds))},
        {"orvScaleDownBy2u8C", Kind::Down2, false, 2, ORVT_STATUS(orvScaleDownBy2u8C(s, w, h, ss, d, ds))},
        {"downby2_wmuAlgn", Kind::Down2, false, 2, ORVT_VOID(downby2_wmuAlgn(s, w, h, ss, d, ds, 128))},
        {"orvScaleDownBy4u8", Kind::Down4, true, 4, ORVT_STATUS(orvScaleDownBy4u8(s, w, h, d))},
        {"orvScaleDownBy4u8_v2", Kind::Down4, false, 4, ORVT_STATUS(orvScaleDownBy4u8_v2(s, w, h, ss, d, ds))},
        {"orvScaleDownBy4u8C", Kind::Down4, false, 4, ORVT_STATUS(orvScaleDownBy4u8C(s, w, h, ss, d, ds))},
        {"orvScaleDownBy2Gaussian5x5u8", Kind::Gauss5, true, 1, ORVT_VOID(orvScaleDownBy2Gaussian5x5u8(s, w, h, d))},
        {"orvScaleDownBy2Gaussian5x5u8_v2", Kind::Gauss5, false, 1,
         ORVT_VOID(orvScaleDownBy2Gaussian5x5u8_v2(s, w, h, ss, d, ds))},
        {"orvScaleDownBy2Gaussian5x5u8C", Kind::Gauss5, false, 1,
         ORVT_VOID(orvScaleDownBy2Gaussian5x5u8C(s, w, h, ss, d, ds))},
        {"orvScaleUpBy2Gaussian5x5u8", Kind::Up5, true, 1, ORVT_VOID(orvScaleUpBy2Gaussian5x5u8(s, w, h, d))},
        {"orvScaleUpBy2Gaussian5x5u8_v2", Kind::Up5, false, 1,
         ORVT_VOID(orvScaleUpBy2Gaussian5x5u8_v2(s, w, h, ss, d, ds))},
        {"orvScaleUpBy2Gaussian5x5u8C", Kind::Up5, false, 1, ORVT_VOID(orvScaleUpBy2Gaussian5x5u8C(s, w, h, ss, d, ds))},
        {"orvScaleDownBy2Gaussian3x3u8", Kind::Gauss3, false, 1,
         ORVT_STATUS(orvScaleDownBy2Gaussian3x3u8(s, w, h, ss, d, ds))},
        {"orvScaleDownBy2Gaussian3x3u8C", Kind::Gauss3, false, 1,
         ORVT_STATUS(orvScaleDownBy2Gaussian3x3u8C(s, w, h, ss, d, ds))},
    };
    return f;
}

// Small heights make border rows a large share of the output; the larger ones sit just below, at
// and above 20, 40 and 80, with a few beyond.
const std::vector<uint32_t>& heights() {
    static const std::vector<uint32_t> v = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 19, 20, 21, 39, 40, 41, 79, 80,
                                            81, 82, 84, 161, 166};
    return v;
}

struct Case {
    uint32_t w, h, ss, ds, srcOff, dstOff;
};

// Draws a case that the form accepts. The order matters: the width is clamped and the height
// chosen before the output size is taken, and the destination stride depends on that output size.
Case randomCase(Rng& rng, const Form& f) {
    Case c;
    switch (rng.range(0, 3)) {
    case 0: c.w = uint32_t(rng.range(1, 20)); break;
    // Widths within 4 of a multiple of 128, so that the kernels' 128-pixel blocks meet a tail that
    // is empty, very short or nearly full.
    case 1: c.w = uint32_t(rng.range(1, 4)) * 128 + uint32_t(rng.range(-4, 4)); break;
    default: c.w = uint32_t(rng.range(21, 300)); break;
    }
    c.w = std::max(c.w, f.minSize);
    // Draws again until the height suits the form. The loop ends because the list holds many
    // heights above the largest minimum, 4.
    do c.h = heights()[size_t(rng.range(0, int64_t(heights().size()) - 1))];
    while (c.h < f.minSize);
    const Dims o = outOf(f.kind, c.w, c.h);
    // Aligned cases often enough for the scalar-unit and vector gates.
    const bool tidy = rng.range(0, 2) == 0;
    // A tidy stride is the width rounded up to a multiple of 128, for example 130 becomes 256 and
    // 128 stays 128. Packed forms must take the width itself, since no stride reaches the
    // function.
    c.ss = f.packed ? c.w : tidy ? (c.w + 127) / 128 * 128 : orvt::randomStride(rng, c.w);
    c.ds = f.packed ? o.w : tidy ? (o.w + 127) / 128 * 128 : orvt::randomStride(rng, o.w);
    c.srcOff = tidy ? 0 : orvt::randomOffset(rng);
    c.dstOff = tidy ? 0 : orvt::randomOffset(rng);
    return c;
}

// The scalar-unit down-by-four kernel rounds: it runs without vector units
// on aligned images of a width of 32 or more and a height that is a
// multiple of 4.
bool quarterRounds(const Form& f, const Case& c, const uint8_t* src, const uint8_t* dst, const orvt::PathConfig& p) {
    // Rounding concerns the dispatching quarter entries. The C form is excluded by name because it
    // truncates on every path.
    if (f.kind != Kind::Down4 || !std::string(f.name).starts_with("orvScaleDownBy4u8") ||
        std::string(f.name) == "orvScaleDownBy4u8C")
        return false;
    auto a8 = [](uint64_t v) { return v % 8 == 0; };
    // The addresses tested here must be the ones handed to the function, not those of another copy
    // of the image, because their alignment takes part in the choice of kernel. The predicate has
    // to follow the library's own gate: if that gate moves, the expectation flips between
    // truncation and rounding.
    return p.units == 0 && c.w >= 32 && c.h % 4 == 0 && a8(reinterpret_cast<uintptr_t>(src)) &&
           a8(reinterpret_cast<uintptr_t>(dst)) && a8(c.w) && a8(c.ss) && a8(c.ds);
}

// Runs one case on every path against the model. ASSERT leaves just this function, so a caller
// that loops has to look at HasFatalFailure itself to stop.
void checkCase(Rng& rng, const Form& f, const Case& c, const char* target) {
    const Dims o = outOf(f.kind, c.w, c.h);
    GuardedImage src(c.w, c.h, c.ss, c.srcOff);
    src.fillRandom(rng);
    // Random bytes that both the result and the expectation start from. A pixel that the model
    // leaves alone must then keep its old value, and a pixel the function forgets to write shows
    // up as a leftover.
    GuardedImage prior(o.w, o.h, c.ds, c.dstOff);
    prior.fillRandom(rng);
    // One side is picked per case: a source that ends at the inaccessible page catches reads past
    // the end, one that starts there catches reads before the beginning.
    const auto side = rng.range(0, 1) ? orvt::EdgePlane::kEndAtPage : orvt::EdgePlane::kStartAtPage;
    const orvt::EdgePlane fenced = orvt::fencedCopy(src, side);

    for (const auto& path : orvt::pathsWithFailures()) {
        GuardedImage got(o.w, o.h, c.ds, c.dstOff), want(o.w, o.h, c.ds, c.dstOff);
        got.copyRowsFrom(prior);
        want.copyRowsFrom(prior);
        // Computed before the path is applied and from the plain source, while the function reads
        // the fenced copy. It is redone per path because the quarter rounding depends on the path.
        reference(f.kind, src, c.w, c.h, want, quarterRounds(f, c, fenced.data(), got.data(), path.path));
        path.apply();
        const int rc = f.fn(fenced.data(), c.w, c.h, c.ss, got.data(), c.ds);
        // Must come before the assertions: a failing ASSERT returns at once and would leave this
        // path's settings in force for later tests.
        platform_reset();
        const auto ctx = ::testing::Message() << f.name << " " << target << " " << path.name << " w=" << c.w
                                              << " h=" << c.h << " ss=" << c.ss << " ds=" << c.ds
                                              << " off=" << c.srcOff << "/" << c.dstOff;
        ASSERT_EQ(rc, 0) << ctx;
        ASSERT_TRUE(orvt::sameRows(want, got)) << ctx;
        // Equal rows say nothing about bytes outside the pixels, so the guard bytes are checked
        // separately.
        ASSERT_TRUE(orvt::intact(got)) << ctx;
    }
}

// Highway's macro makes the suite parameterised by target: each TEST_P runs once per target the
// machine supports, with dispatch limited to that target, and GetParam() is the target's bit.
HWY_BEFORE_TEST(Scale2Targets);

TEST_P(Scale2Targets, EveryPathEqualsDefinition) {
    // The seed is fixed, so a failure repeats with the same cases, and each target sees the same
    // sequence.
    Rng rng(0x5ca1e2);
    const char* target = hwy::TargetName(GetParam());
    for (const Form& f : forms())
        for (int i = 0; i < 6; ++i) {
            checkCase(rng, f, randomCase(rng, f), target);
            if (HasFatalFailure()) return;
        }
}

// The vector and scalar-unit gates: widths 127/128, heights 4/5/6, 80/81,
// aligned and off by one byte, a stride of its own.
TEST_P(Scale2Targets, GateEdges) {
    Rng rng(0x5ca1e3);
    const char* target = hwy::TargetName(GetParam());
    // The fields are w, h, ss, ds, srcOff and dstOff. Heights 2 and 3 leave the quarter forms
    // without an output row; they must still return 0 and leave the guard bytes intact.
    const Case cases[] = {
        {128, 6, 128, 128, 0, 0},   {128, 5, 128, 128, 0, 0},  {127, 6, 128, 128, 0, 0}, {128, 6, 128, 128, 1, 0},
        {128, 6, 128, 128, 0, 1},   {256, 2, 256, 256, 0, 0},  {64, 80, 64, 64, 0, 0},   {64, 84, 64, 64, 0, 0},
        {32, 84, 40, 16, 0, 8},     {16, 4, 16, 8, 0, 0},      {8, 3, 8, 4, 0, 0},       {8, 4, 8, 4, 0, 0},
        {260, 41, 384, 256, 0, 0},  {1920 / 4, 11, 512, 512, 0, 0},
    };
    for (const Form& f : forms()) {
        // These cases set their own strides, which a packed function could not be told about.
        if (f.packed) continue;
        for (Case c : cases) {
            const uint32_t outW = outOf(f.kind, c.w, c.h).w;
            // The listed strides fit the halvings; doubling needs more. For w = 128 the output is
            // 256 wide, so a stride of 128 becomes 256. The loop copies the case, so the change
            // does not carry over to the next form.
            if (c.ds < outW) c.ds = (outW + 127) / 128 * 128;
            checkCase(rng, f, c, target);
            if (HasFatalFailure()) return;
        }
    }
}

// ---- values of the definitions ----

class Scale2Values : public orvt::PlatformTest {};

TEST_F(Scale2Values, DownBy4RoundingByPath) {
    // One pixel 8 in a 4x4 block: 0 when truncated, 1 on the scalar-unit kernel.
    GuardedImage src(64, 64), got(16, 16);
    src.fill(0);
    // Pixel (4, 4) lies in block (1, 1), whose sum is then 8: 8 >> 4 is 0, and (8 + 8) >> 4 is 1.
    // The sizes meet the rounding kernel's gate: width 64, height a multiple of 4, strides 64 and
    // 16 multiples of 8.
    src.row(4)[4] = 8;
    orvt::forEachPath([&](const orvt::PathConfig& p) {
        // Refilled for each path, so that an expected 0 cannot come from an earlier path or from a
        // call that wrote nothing.
        got.fill(0x77);
        EXPECT_EQ(orvScaleDownBy4u8_v2(src.data(), 64, 64, 64, got.data(), 16), 0);
        EXPECT_EQ(got.row(1)[1], p.units == 0 ? 1 : 0) << p.name;
        EXPECT_EQ(got.row(0)[0], 0) << p.name;
    });
}

TEST_F(Scale2Values, SizesOfOneAndOddStrides) {
    GuardedImage src(8, 8), got(4, 4);
    src.fill(9);
    got.fill(0x77);
    orvt::LogCapture log;
    // The halving treats a width or height of 1 as an error and logs it, whereas the quarter entry
    // below accepts sizes under 4 and produces nothing. The untouched 0x77 bytes checked
    // afterwards cover all four calls.
    EXPECT_EQ(orvScaleDownBy2u8_v2(src.data(), 1, 8, 8, got.data(), 4), 3);
    EXPECT_EQ(orvScaleDownBy2u8_v2(src.data(), 8, 1, 8, got.data(), 4), 3);
    EXPECT_EQ(log.count("in: orvScaleDownBy2u8_v2", 2), 2u) << log.dump();
    EXPECT_EQ(orvScaleDownBy4u8_v2(src.data(), 1, 8, 8, got.data(), 4), 0);
    EXPECT_EQ(orvScaleDownBy4u8_v2(src.data(), 8, 3, 8, got.data(), 4), 0);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(got.row(y)[x], 0x77);

    // A packed image of an odd width (stride 0) is read at its own width.
    const uint32_t w = 5, h = 4;
    // Stride 0 must mean 5 bytes per source row, although the fifth column is dropped from the
    // output. The first output is (0 + 11 + 55 + 66) >> 2 = 33; with rows taken as 4 bytes apart
    // it would be (0 + 11 + 44 + 55) >> 2 = 27.
    uint8_t packed[w * h], out[2 * 2];
    for (uint32_t i = 0; i < w * h; ++i) packed[i] = uint8_t(i * 11);
    EXPECT_EQ(orvScaleDownBy2u8_v2(packed, w, h, 0, out, 0), 0);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x) {
            const uint8_t* r0 = packed + 2 * y * w;
            const uint8_t* r1 = r0 + w;
            EXPECT_EQ(out[2 * y + x], (r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1]) >> 2);
        }
}

TEST_F(Scale2Values, GaussianBorderValues) {
    // Uniform images stay uniform, borders included, on every path.
    for (const Form& f : forms()) {
        if (f.kind == Kind::Down2 || f.kind == Kind::Down4) continue;
        const uint32_t w = 256, h = 64;
        const Dims o = outOf(f.kind, w, h);
        GuardedImage src(w, h), got(o.w, o.h), want(o.w, o.h);
        // Where part of the window falls outside, dividing by the full weight would darken the
        // border. Getting 200 everywhere shows that the divisor shrinks with the window.
        src.fill(200);
        want.fill(200);
        orvt::forEachPath([&](const orvt::PathConfig& p) {
            got.fill(0);
            f.fn(src.data(), w, h, w, got.data(), o.w);
            EXPECT_TRUE(orvt::sameRows(want, got)) << f.name << " " << p.name;
        });
    }
    // A sum of 6 at a pixel of weight 12 gives 0 (the half goes down), 18 gives 1.
    for (uint8_t v : {3, 9}) {
        GuardedImage src(8, 8), got(4, 4);
        src.fill(0);
        // Output (1, 0) is centred on source column 2 of the top row. The row above is missing, so
        // the weight is 4 * (2 + 1) = 12, and column 3 of the centre row counts 1 * 2 = 2. With v
        // = 3 that is 6 / 12, with v = 9 it is 18 / 12.
        src.row(0)[3] = v;
        orvScaleDownBy2Gaussian3x3u8(src.data(), 8, 8, 8, got.data(), 4);
        EXPECT_EQ(got.row(0)[1], v == 3 ? 0 : 1);
    }
    // The expansion mirrors the left edge and repeats the right one.
    for (bool last : {false, true}) {
        const uint32_t w = 16, h = 4;
        GuardedImage src(w, h), got(2 * w, 2 * h);
        src.fill(0);
        // The whole column is set, so the vertical pass changes nothing and the expected values
        // show the horizontal rule alone.
        for (uint32_t y = 0; y < h; ++y) src.row(y)[last ? w - 1 : 0] = 64;
        orvt::forEachPath([&](const orvt::PathConfig& p) {
            orvScaleUpBy2Gaussian5x5u8_v2(src.data(), w, h, w, got.data(), 2 * w);
            const uint8_t* r = got.row(2);
            if (last) {
                // Even outputs weigh neighbours 1, 6, 1 over 8 and odd ones average two pixels. At
                // the right edge the missing neighbour is the pixel itself: (0 + 6 * 64 + 64) / 8
                // = 56 and (64 + 64) / 2 = 64.
                EXPECT_EQ(r[2 * w - 2], 56) << p.name;
                EXPECT_EQ(r[2 * w - 1], 64) << p.name;
            } else {
                // At the left edge the missing neighbour is column 1, which is 0: (0 + 6 * 64 + 0)
                // / 8 = 48, and the odd output is (64 + 0) / 2 = 32.
                EXPECT_EQ(r[0], 48) << p.name;
                EXPECT_EQ(r[1], 32) << p.name;
            }
        });
    }
}

#if ORVIK_HAVE_OPENCV
// OpenCV's pyrDown agrees inside (its borders reflect, these renormalise);
// its pyrUp agrees everywhere; its 3x3 Gaussian sampled at even pixels
// agrees inside.
TEST_F(Scale2Values, OpenCV) {
    Rng rng(0xc7);
    for (uint32_t w : {64u, 131u, 300u}) {
        // Gives heights 51, 55 and 56, so odd and even sizes both occur in each direction.
        const uint32_t h = 50 + w % 7;
        GuardedImage src(w, h);
        src.fillRandom(rng);
        // The Mat refers to the guarded image's memory without copying it, so src has to outlive
        // it.
        cv::Mat s(int(h), int(w), CV_8U, src.data(), src.stride());
        const Dims o = outOf(Kind::Gauss5, w, h);
        GuardedImage down(o.w, o.h);
        orvScaleDownBy2Gaussian5x5u8_v2(src.data(), w, h, src.stride(), down.data(), down.stride());
        cv::Mat pd;
        cv::pyrDown(s, pd, cv::Size(int(o.w), int(o.h)));
        // The bounds keep the 5x5 window inside the source, away from the borders where the two
        // definitions differ.
        for (uint32_t y = 1; y + 2 < o.h; ++y)
            for (uint32_t x = 1; x + 2 < o.w; ++x) ASSERT_EQ(down.row(y)[x], pd.at<uint8_t>(int(y), int(x))) << x << "," << y;
        GuardedImage up(2 * w, 2 * h);
        orvScaleUpBy2Gaussian5x5u8_v2(src.data(), w, h, src.stride(), up.data(), up.stride());
        cv::Mat pu;
        cv::pyrUp(s, pu, cv::Size(int(2 * w), int(2 * h)));
        for (uint32_t y = 0; y < 2 * h; ++y)
            for (uint32_t x = 0; x < 2 * w; ++x) ASSERT_EQ(up.row(y)[x], pu.at<uint8_t>(int(y), int(x))) << x << "," << y;
        GuardedImage g3(o.w, o.h);
        orvScaleDownBy2Gaussian3x3u8(src.data(), w, h, src.stride(), g3.data(), g3.stride());
        cv::Mat gb;
        // With a sigma of 0 and a size of 3, OpenCV uses the weights 1/4, 1/2, 1/4, the same as
        // the 3x3 halving. Its full-size result is then read at even coordinates.
        cv::GaussianBlur(s, gb, cv::Size(3, 3), 0, 0);
        for (uint32_t y = 1; 2 * y + 1 < h; ++y)
            for (uint32_t x = 1; 2 * x + 1 < w; ++x)
                ASSERT_EQ(g3.row(y)[x], gb.at<uint8_t>(int(2 * y), int(2 * x))) << x << "," << y;
    }
}
#endif

// ---- logs, lock failures and bad arguments ----

TEST_F(Scale2Values, LogsAndLockFailures) {
    Rng rng(3);
    const uint32_t w = 256, h = 40;
    // Large enough for the widest and tallest use below: doubling 256x20 gives 512x40. A
    // destination stride of 0 stands for packed rows.
    GuardedImage src(w, h), got(2 * w, h);
    src.fillRandom(rng);
    {
        orvt::LogCapture log;
        orvScaleDownBy2u8_v2(src.data(), w, h, w, got.data(), 0);
        EXPECT_TRUE(log.has("orvScaleDownBy2u8_v2:imgSrc=", 1)) << log.dump();
        EXPECT_TRUE(log.has("orvScaleDownBy2u8 using WMU implementation: width = 256", 2)) << log.dump();
        orvScaleDownBy4u8_v2(src.data(), w, h, w, got.data(), 0);
        EXPECT_TRUE(log.has("orvScaleDownBy4u8 using WMU implementation: width = 256", 2));
        orvScaleDownBy2Gaussian5x5u8_v2(src.data(), w, h, w, got.data(), 0);
        EXPECT_TRUE(log.has("orvScaleDownBy2Gaussian5x5u8 using WMU implementation: width = 256", 2));
        orvScaleUpBy2Gaussian5x5u8_v2(src.data(), w, h / 2, w, got.data(), 0);
        EXPECT_TRUE(log.has("orvScaleUpBy2Gaussian5x5u8 using WMU implementation: width = 256", 2));
        EXPECT_TRUE(log.has("orvScaleUpBy2Gaussian5x5u8_v2:srcImg=", 1));
    }
    // No worker locks: each says so and the caller computes every band.
    for (const Form& f : forms()) {
        if (f.packed) continue;
        const Dims o = outOf(f.kind, w, h / 2);
        GuardedImage out(o.w, o.h), ref(o.w, o.h);
        // The expectation is the truncated quarter mean, although this size would also suit the
        // rounding kernel. The fallback without worker locks must therefore give the same pixels
        // as the normal vector path.
        reference(f.kind, src, w, h / 2, ref, false);
        orvt::LogCapture log;
        platform_fail_lock_modes(6);
        f.fn(src.data(), w, h / 2, w, out.data(), o.w);
        // Locking is restored before the comparison, so the next form computes its reference and
        // starts from a normal state.
        platform_fail_lock_modes(0);
        EXPECT_TRUE(orvt::sameRows(ref, out)) << f.name;
    }
    {
        orvt::LogCapture log;
        platform_fail_lock_modes(6);
        orvScaleDownBy2u8_v2(src.data(), w, h, w, got.data(), 0);
        // The pixels alone cannot show that a worker gave up, since the caller makes up for it;
        // the warning is the evidence that the failure really happened.
        EXPECT_TRUE(log.has("Warning - WMU could not be locked. Worker bailing!", 3)) << log.dump();
    }
}

// Callers on several threads at once share the pool and each gets its own
// result.
TEST_F(Scale2Values, ConcurrentCallers) {
    Rng rng(21);
    const uint32_t w = 300, h = 90;
    GuardedImage src(w, h);
    src.fillRandom(rng);
    std::vector<std::thread> callers;
    std::atomic<int> bad{0};
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                // The starting index is shifted by 3 per thread, so at any one step the threads
                // tend to run different operations against each other.
                const Form& f = forms()[size_t(t * 3 + i) % forms().size()];
                if (f.packed) continue;
                const Dims o = outOf(f.kind, w, h);
                GuardedImage got(o.w, o.h), want(o.w, o.h);
                // No rounding is expected on any path here: a width of 300 is not a multiple of 8
                // and a height of 90 is not a multiple of 4, so the scalar-unit quarter kernel
                // does not qualify.
                reference(f.kind, src, w, h, want, false);
                f.fn(src.data(), w, h, w, got.data(), o.w);
                // Threads just count mismatches in an atomic; the assertion is made once on the
                // main thread after all have been joined.
                if (!orvt::sameRows(want, got)) ++bad;
            }
        });
    for (auto& c : callers) c.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST_F(Scale2Values, BadArguments) {
    GuardedImage src(64, 16), got(128, 32), untouched(128, 32);
    src.fill(1);
    got.fill(0x77);
    untouched.fill(0x77);
    struct Bad {
        const char* form;
        uint32_t w, h, ss, ds;
        bool nullSrc, nullDst;
    };
    // Strides are one byte short of the row they must hold: 63 for 64 source pixels, 31, 15 and
    // 127 for outputs of 32, 16 and 128. Width 63 with stride 31 checks that the Gaussian output
    // width is rounded up to 32. Doubling a width of 0x80000000 gives 0 in 32 bits, so it must be
    // refused rather than treated as a small size.
    const Bad bad[] = {
        {"orvScaleDownBy2u8_v2", 64, 16, 63, 0, false, false}, {"orvScaleDownBy2u8_v2", 64, 16, 64, 31, false, false},
        {"orvScaleDownBy2u8_v2", 0, 16, 64, 0, false, false},  {"orvScaleDownBy2u8_v2", 64, 16, 64, 0, true, false},
        {"orvScaleDownBy2u8_v2", 64, 16, 64, 0, false, true},  {"orvScaleDownBy4u8_v2", 64, 16, 63, 0, false, false},
        {"orvScaleDownBy4u8_v2", 64, 16, 64, 15, false, false}, {"orvScaleDownBy4u8_v2", 64, 0, 64, 0, false, false},
        {"orvScaleDownBy4u8_v2", 64, 16, 64, 0, true, false},  {"orvScaleDownBy2Gaussian5x5u8_v2", 64, 16, 63, 0, false, false},
        {"orvScaleDownBy2Gaussian5x5u8_v2", 63, 16, 64, 31, false, false},
        {"orvScaleDownBy2Gaussian5x5u8_v2", 64, 0, 64, 0, false, false},
        {"orvScaleDownBy2Gaussian5x5u8_v2", 64, 16, 64, 0, false, true},
        {"orvScaleUpBy2Gaussian5x5u8_v2", 64, 16, 63, 0, false, false},
        {"orvScaleUpBy2Gaussian5x5u8_v2", 64, 16, 64, 127, false, false},
        {"orvScaleUpBy2Gaussian5x5u8_v2", 64, 16, 64, 0, true, false},
        {"orvScaleUpBy2Gaussian5x5u8_v2", 0x80000000u, 16, 0, 0, false, false},
        {"orvScaleDownBy2Gaussian3x3u8", 64, 16, 63, 0, false, false},
        {"orvScaleDownBy2Gaussian3x3u8", 64, 16, 64, 31, false, false},
        {"orvScaleDownBy2Gaussian3x3u8", 64, 0, 64, 0, false, false},
        {"orvScaleDownBy2Gaussian3x3u8", 64, 16, 64, 0, false, true},
    };
    for (const Bad& b : bad) {
        const Form* f = nullptr;
        for (const Form& x : forms())
            if (!std::strcmp(x.name, b.form)) f = &x;
        ASSERT_TRUE(f);
        orvt::LogCapture log;
        const int rc = f->fn(b.nullSrc ? nullptr : src.data(), b.w, b.h, b.ss, b.nullDst ? nullptr : got.data(), b.ds);
        const bool status = f->kind == Kind::Down2 || f->kind == Kind::Down4 || f->kind == Kind::Gauss3;
        // The Gaussian 5x5 forms return nothing and their adapters yield 0. For them the rejection
        // shows in the single log line and the unchanged destination.
        EXPECT_EQ(rc, status ? 3 : 0) << b.form;
        EXPECT_EQ(log.count(std::string("in: ") + b.form, 2), 1u) << b.form << " w=" << b.w << "\n" << log.dump();
        EXPECT_TRUE(orvt::sameRows(untouched, got)) << b.form;
    }
}

// ---- the row kernels ----

const uint8_t* rowOf(const uint8_t* const* s, uint32_t bytes, uint32_t k) { return s[0] + size_t(k) * bytes; }

// A window of n rows of `bytes` bytes from the harness's block, with `skip`
// leading null rows (rows above the image) and `nulls` rows after them.
void window(const uint8_t* const* s, uint32_t bytes, uint32_t lead, uint32_t present, const uint8_t** rows,
            uint32_t n) {
    // For n = 5, lead 2 and present 3 give null, null, 0, 1, 2: the window of the first output
    // row. Lead 0 and present 4 give 0, 1, 2, 3, null: the last output row of an image of even
    // height, whose centre is the last row but one.
    for (uint32_t k = 0; k < n; ++k)
        rows[k] = k < lead || k >= lead + present ? nullptr : rowOf(s, bytes, k - lead);
}

void refGauss5(const uint8_t* const* s, uint8_t* d, uint32_t dstW, uint32_t lead, uint32_t present) {
    const uint8_t* rows[5];
    window(s, 2 * dstW, lead, present, rows, 5);
    for (uint32_t x = 0; x < dstW; ++x) d[x] = rref::gauss5(rows, 2 * dstW, x);
}
// The row spacing here is the odd width itself, 2 * dstW - odd. That differs from a block whose
// rows lie 2 * dstW apart, which is why the odd-width kernel below brings its own reference.
void refGauss3(const uint8_t* const* s, uint8_t* d, uint32_t dstW, uint32_t odd, uint32_t lead, uint32_t present) {
    const uint8_t* rows[3];
    window(s, 2 * dstW - odd, lead, present, rows, 3);
    for (uint32_t x = 0; x < dstW; ++x) d[x] = rref::gauss3(rows, 2 * dstW - odd, x);
}
// The expansion produces two rows at once, while the harness compares one destination. Both are
// computed into scratch and the requested one is copied out. Rows 0, 1 and 2 are the one above,
// the centre and the one below.
void refUp(const uint8_t* const* s, uint8_t* d, uint32_t w, bool second) {
    std::vector<uint8_t> o0(2 * w), o1(2 * w);
    rref::up(rowOf(s, w, 0), rowOf(s, w, 1), rowOf(s, w, 2), w, o0.data(), o1.data());
    std::memcpy(d, second ? o1.data() : o0.data(), 2 * w);
}
// Counterpart of refUp for the kernels: the row under test goes straight to the harness's
// destination, so its bounds checks apply, and the other row goes to scratch.
void upKernel(const uint8_t* const* s, uint8_t* d, uint32_t w, bool second, bool vec) {
    std::vector<uint8_t> other(2 * w);
    uint8_t* d0 = second ? other.data() : d;
    uint8_t* d1 = second ? d : other.data();
    if (vec)
        scale_UpBy2Gaussian5x5_wmu(rowOf(s, w, 0), rowOf(s, w, 1), rowOf(s, w, 2), d0, d1, w / 128, w % 128, 128);
    else
        ScaleUp1RowBy2(rowOf(s, w, 0), rowOf(s, w, 1), rowOf(s, w, 2), w, d0, d1);
}
// Source rows are n * outW bytes, so every box is complete and no remainder column exists.
void refBox(const uint8_t* const* s, uint8_t* d, uint32_t outW, uint32_t n, bool round) {
    const uint8_t* rows[4];
    for (uint32_t k = 0; k < n; ++k) rows[k] = rowOf(s, n * outW, k);
    for (uint32_t x = 0; x < outW; ++x) d[x] = rref::box(rows, n, x, round);
}
// Number of four-pixel groups passed to the 3x3 kernels, leaving out four pixels that are counted
// neither here nor in w % 4. A width of 10 gives 1 group and a remainder of 2: 4 + 4 + 2 = 10.
// Widths below 4 would wrap round to a huge count, so they must not be used.
uint32_t groupsOf(uint32_t dstW) { return (dstW - 4) >> 2; }

// Registration happens while the program's static objects are built, ahead of the tests. In each
// entry the first lambda is the reference and the second runs the kernel on the same block; the
// last number equals the count of source rows they read. Changing which rows an adapter reads
// means changing that number too.
const orvt::KernelRegistrar kKernels({
    {"downby2_wmuAlgn", {2}, 1, [](const uint8_t* const* s, uint8_t* d, uint32_t w) { refBox(s, d, w, 2, false); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { downby2_wmuAlgn(s[0], 2 * w, 2, 2 * w, d, w, 128); }, 1, 1,
     1, false, 2},
    {"scale_DownSampleToHalf", {2}, 1, [](const uint8_t* const* s, uint8_t* d, uint32_t w) { refBox(s, d, w, 2, false); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { scale_DownSampleToHalf(s[0], 2 * w, 2, 2 * w, d, w); }, 8,
     1, 1, false, 2},
    {"ScaleDownBy4u8_v2_wmu_asm", {4}, 1, [](const uint8_t* const* s, uint8_t* d, uint32_t w) { refBox(s, d, w, 4, false); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // The output width is passed as whole blocks of 128 and a tail: w = 300 becomes 2 and 44.
         ScaleDownBy4u8_v2_wmu_asm(rowOf(s, 4 * w, 0), rowOf(s, 4 * w, 1), rowOf(s, 4 * w, 2), rowOf(s, 4 * w, 3), d,
                                   w / 128, w % 128, 128);
     },
     1, 1, 1, false, 4},
    {"scale_DownSampleToQuarter", {4}, 1, [](const uint8_t* const* s, uint8_t* d, uint32_t w) { refBox(s, d, w, 4, true); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { scale_DownSampleToQuarter(s[0], 4 * w, 4, 4 * w, d, w); }, 2,
     2, 1, false, 4},
    {"downby2gaussian5x5_wmuAlgn", {2}, 1, [](const uint8_t* const* s, uint8_t* d, uint32_t w) { refGauss5(s, d, w, 0, 5); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         const uint32_t b = 2 * w;
         downby2gaussian5x5_wmuAlgn(rowOf(s, b, 0), rowOf(s, b, 1), rowOf(s, b, 2), rowOf(s, b, 3), rowOf(s, b, 4), d,
                                    w / 128, w % 128, 64);
     },
     2, 2, 1, false, 5},
    {"ScaleDownBy2Gaussian5x5u8_asm", {2}, 1, [](const uint8_t* const* s, uint8_t* d, uint32_t w) { refGauss5(s, d, w, 0, 5); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         const uint32_t b = 2 * w;
         // The count is in pairs of output pixels and leaves two pixels out: w = 10 gives 4. The
         // width must be even, or the last pixel would be lost in the division.
         ScaleDownBy2Gaussian5x5u8_asm(rowOf(s, b, 0), rowOf(s, b, 1), rowOf(s, b, 2), rowOf(s, b, 3), rowOf(s, b, 4), d,
                                       (w - 2) / 2);
     },
     2, 2, 1, false, 5},
    {"ScaleDownBy2Gaussian5x5u8_topRow_asm", {2}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { refGauss5(s, d, w, 2, 3); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // The kernel gets just the three rows that exist; the reference describes the same
         // situation with two leading null rows.
         ScaleDownBy2Gaussian5x5u8_topRow_asm(rowOf(s, 2 * w, 0), rowOf(s, 2 * w, 1), rowOf(s, 2 * w, 2), d, (w - 2) / 2);
     },
     2, 2, 1, false, 3},
    {"ScaleDownBy2Gaussian5x5u8_lastRow_asm", {2}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { refGauss5(s, d, w, 0, 4); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         const uint32_t b = 2 * w;
         // Four rows are passed, and the reference has a null fifth row in place of the one below
         // the image.
         ScaleDownBy2Gaussian5x5u8_lastRow_asm(rowOf(s, b, 0), rowOf(s, b, 1), rowOf(s, b, 2), rowOf(s, b, 3), d,
                                               (w - 2) / 2);
     },
     2, 2, 1, false, 4},
    {"scale_UpBy2Gaussian5x5_wmu (row 2i)", {1}, 2, [](const uint8_t* const* s, uint8_t* d, uint32_t w) { refUp(s, d, w, false); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { upKernel(s, d, w, false, true); }, 1, 1, 1, false, 3},
    {"scale_UpBy2Gaussian5x5_wmu (row 2i+1)", {1}, 2, [](const uint8_t* const* s, uint8_t* d, uint32_t w) { refUp(s, d, w, true); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { upKernel(s, d, w, true, true); }, 1, 1, 1, false, 3},
    {"ScaleUp1RowBy2", {1}, 2, [](const uint8_t* const* s, uint8_t* d, uint32_t w) { refUp(s, d, w, false); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { upKernel(s, d, w, false, false); }, 1, 1, 1, false, 3},
    {"ScaleDownBy2Gaussian3x3_top (even width)", {2}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { refGauss3(s, d, w, 0, 1, 2); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         ScaleDownBy2Gaussian3x3_top(rowOf(s, 2 * w, 0), rowOf(s, 2 * w, 1), d, groupsOf(w), w % 4, 0);
     },
     4, 1, 1, false, 2},
    {"ScaleDownBy2Gaussian3x3_central (odd width)", {2}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // rows of 2w - 1 pixels, laid out 2w bytes apart by the harness
         const uint8_t* rows[3] = {rowOf(s, 2 * w, 0), rowOf(s, 2 * w, 1), rowOf(s, 2 * w, 2)};
         // The width given to the model is 2w - 1, so the last output pixel has no right
         // neighbour, while the rows keep their spacing of 2w bytes. The spare byte at the end of
         // each row must not influence the result.
         for (uint32_t x = 0; x < w; ++x) d[x] = rref::gauss3(rows, 2 * w - 1, x);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // The final argument 1 tells the kernel that the source width is odd; the even-width
         // entry above passes 0.
         ScaleDownBy2Gaussian3x3_central(rowOf(s, 2 * w, 0), rowOf(s, 2 * w, 1), rowOf(s, 2 * w, 2), d, groupsOf(w),
                                         w % 4, 1);
     },
     4, 1, 1, false, 3},
});

}  // namespace
