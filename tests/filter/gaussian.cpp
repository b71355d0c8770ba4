// Gaussian blurs: every entry, C form, scalar path and scalar-unit kernel on
// every platform path and Highway target against the definition (frames,
// border types, rounding), sources against inaccessible pages and guard
// bytes around every destination; the WMU row kernels in the kernel harness;
// OpenCV where it computes the same; values, logs and bad arguments.
#include <functional>
#include <vector>

#include "filter/gaussian/gaussian.h"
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

// How a form's argument shapes its frame.
enum class Arg {
    BlurBorder,  // 1 renormalises, any other value leaves the frame
    BorderType,  // 1 constant, 2 replicate, any other value renormalises
    None,        // interior only (the scalar-unit kernels)
};

using FormFn = std::function<int(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds,
                                 int arg, uint8_t value)>;

// One row of the table the tests run over. The function takes one common signature for the whole
// table: strides are in bytes, the argument is read according to the kind in arg, and the result
// is a status, 0 for success. The element size also picks the pixel type of the definition: 1 for
// uint8_t, 2 for int16_t, anything else for int32_t.
struct Form {
    const char* name;
    // The window is 2 * radius + 1 pixels on a side and its weights add up to 2 to the power 4 *
    // radius, so radius 2 means 5 x 5 and a shift by 8.
    int radius;
    uint32_t elem;
    Arg arg;
    uint32_t minSize;  // smallest width and height it takes
    // Such a form has no stride parameter, so any stride handed to its function is dropped; the
    // caller has to lay the images out with rows back to back.
    bool packed;       // version 1: packed rows only
    FormFn fn;
};

// A plain cast with no alignment check: the pointer must already be aligned for T, which is why
// offsets and strides are drawn with the element size as a parameter.
template <class T>
const T* as(const uint8_t* p) {
    return reinterpret_cast<const T*>(p);
}
template <class T>
T* as(uint8_t* p) {
    return reinterpret_cast<T*>(p);
}

// Wraps an entry that returns nothing. The call is pasted into the lambda body, so a table row may
// use exactly the names s, w, h, ss, d, ds, a and v; the void casts keep the compiler quiet about
// those it leaves out. The result is a constant 0, so a status check on such a form cannot fail.
#define ORVT_VOID(call) \
    [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int a, uint8_t v) { \
        (void)ss; (void)ds; (void)a; (void)v; call; return 0; }
// Wraps an entry that returns a status and passes it on, so that 0 can be demanded for good
// arguments and 3 for bad ones.
#define ORVT_STATUS(call) \
    [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int a, uint8_t v) { \
        return int(call); }

// The table is built once, on the first call, and then shared. Names must stay unique and spelled
// as they are, because the bad-argument test looks forms up by name. A minimum size of 1 lets
// images smaller than the window through, where the whole image is frame.
const std::vector<Form>& forms() {
    // Strides are passed on in bytes except to the two kernels ending in Z, which count in
    // elements and therefore get ss / 2 or ss / 4.
    static const std::vector<Form> f = {
        {"orvFilterGaussian3x3u8", 1, 1, Arg::BlurBorder, 2, true, ORVT_VOID(orvFilterGaussian3x3u8(s, w, h, d, a))},
        {"orvFilterGaussian3x3u8_v2", 1, 1, Arg::BlurBorder, 2, false,
         ORVT_VOID(orvFilterGaussian3x3u8_v2(s, w, h, ss, d, ds, a))},
        {"orvFilterGaussian3x3u8_v3", 1, 1, Arg::BorderType, 2, false,
         ORVT_STATUS(orvFilterGaussian3x3u8_v3(s, w, h, ss, d, ds, a, v))},
        {"orvFilterGaussian3x3u8C", 1, 1, Arg::BlurBorder, 2, false,
         ORVT_VOID(orvFilterGaussian3x3u8C(s, w, h, ss, d, ds, a))},
        {"FilterGaussian3x3u8_v3_wrapper_scalar", 1, 1, Arg::BorderType, 2, false,
         ORVT_STATUS(FilterGaussian3x3u8_v3_wrapper_scalar(s, w, h, ss, d, ds, a, v))},
        {"blur_3x3Gaussian", 1, 1, Arg::None, 1, false, ORVT_VOID(blur_3x3Gaussian(s, w, h, ss, d, ds))},
        {"orvFilterGaussian5x5u8", 2, 1, Arg::BlurBorder, 5, true, ORVT_VOID(orvFilterGaussian5x5u8(s, w, h, d, a))},
        {"orvFilterGaussian5x5u8_v2", 2, 1, Arg::BlurBorder, 5, false,
         ORVT_VOID(orvFilterGaussian5x5u8_v2(s, w, h, ss, d, ds, a))},
        {"orvFilterGaussian5x5u8_v2C", 2, 1, Arg::BlurBorder, 1, false,
         ORVT_VOID(orvFilterGaussian5x5u8_v2C(s, w, h, ss, d, ds, a))},
        {"FilterGaussian5x5u8_wrapper_scalar", 2, 1, Arg::BlurBorder, 1, false,
         ORVT_VOID(FilterGaussian5x5u8_wrapper_scalar(s, w, h, ss, d, ds, a))},
        {"blur_5x5Gaussian_v2", 2, 1, Arg::None, 1, false, ORVT_VOID(blur_5x5Gaussian_v2(s, w, h, ss, d, ds))},
        {"orvFilterGaussian11x11u8", 5, 1, Arg::BlurBorder, 11, true,
         ORVT_VOID(orvFilterGaussian11x11u8(s, w, h, d, a))},
        {"orvFilterGaussian11x11u8_v2", 5, 1, Arg::BlurBorder, 11, false,
         ORVT_VOID(orvFilterGaussian11x11u8_v2(s, w, h, ss, d, ds, a))},
        {"orvFilterGaussian11x11u8_v2C", 5, 1, Arg::BlurBorder, 1, false,
         ORVT_VOID(orvFilterGaussian11x11u8_v2C(s, w, h, ss, d, ds, a))},
        {"blur_11x11Gaussian", 5, 1, Arg::None, 1, false, ORVT_VOID(blur_11x11Gaussian(s, w, h, ss, d, ds))},
        {"orvFilterGaussian5x5s16", 2, 2, Arg::BlurBorder, 5, true,
         ORVT_VOID(orvFilterGaussian5x5s16(as<int16_t>(s), w, h, as<int16_t>(d), a))},
        {"orvFilterGaussian5x5s16_v2", 2, 2, Arg::BlurBorder, 5, false,
         ORVT_VOID(orvFilterGaussian5x5s16_v2(as<int16_t>(s), w, h, ss, as<int16_t>(d), ds, a))},
        {"orvFilterGaussian5x5s16_v2C", 2, 2, Arg::BlurBorder, 1, false,
         ORVT_VOID(orvFilterGaussian5x5s16_v2C(as<int16_t>(s), w, h, ss, as<int16_t>(d), ds, a))},
        {"FilterGaussian5x5s16Z", 2, 2, Arg::None, 1, false,
         ORVT_VOID(FilterGaussian5x5s16Z(as<int16_t>(s), w, h, as<int16_t>(d), ss / 2, ds / 2))},
        {"orvFilterGaussian5x5s32", 2, 4, Arg::BlurBorder, 5, true,
         ORVT_VOID(orvFilterGaussian5x5s32(as<int32_t>(s), w, h, as<int32_t>(d), a))},
        {"orvFilterGaussian5x5s32_v2", 2, 4, Arg::BlurBorder, 5, false,
         ORVT_VOID(orvFilterGaussian5x5s32_v2(as<int32_t>(s), w, h, ss, as<int32_t>(d), ds, a))},
        {"orvFilterGaussian5x5s32_v2C", 2, 4, Arg::BlurBorder, 1, false,
         ORVT_VOID(orvFilterGaussian5x5s32_v2C(as<int32_t>(s), w, h, ss, as<int32_t>(d), ds, a))},
        {"FilterGaussian5x5s32Z", 2, 4, Arg::None, 1, false,
         ORVT_VOID(FilterGaussian5x5s32Z(as<int32_t>(s), w, h, as<int32_t>(d), ss / 4, ds / 4))},
    };
    return f;
}

// The argument values worth running for a form. For BlurBorder the 2 stands for any value that is
// neither 0 nor 1; for BorderType the 7 does the same beyond the two types with a meaning of their
// own. A form without an argument still needs one value, so that the loops over this list run
// once.
std::vector<int> argsOf(const Form& f) {
    switch (f.arg) {
    case Arg::BlurBorder: return {0, 1, 2};
    case Arg::BorderType: return {0, 1, 2, 7};
    case Arg::None: break;
    }
    return {0};
}

// The frame a form's argument asks for.
Frame frameOf(Arg kind, int arg) {
    // The same number means different things to the two kinds: 1 is Renorm for a BlurBorder form
    // but Constant for a BorderType form, and 0 is Untouched for the first but Renorm for the
    // second.
    switch (kind) {
    case Arg::BlurBorder: return arg == 1 ? Frame::Renorm : Frame::Untouched;
    case Arg::BorderType: return arg == 1 ? Frame::Constant : arg == 2 ? Frame::Replicate : Frame::Renorm;
    case Arg::None: break;
    }
    return Frame::Untouched;
}

// Computes the expected image, interior always included. The choice of pixel type matters beyond
// its size: signed types make the shift round down and the frame's division round towards zero,
// and the 4-byte type also brings in the wrap modulo 2^32.
void reference(const Form& f, const GuardedImage& src, GuardedImage& dst, uint32_t w, uint32_t h, Frame frame,
               uint8_t value) {
    switch (f.elem) {
    case 1: fref::gaussian<uint8_t>(src, dst, w, h, f.radius, true, frame, value); break;
    case 2: fref::gaussian<int16_t>(src, dst, w, h, f.radius, true, frame, value); break;
    default: fref::gaussian<int32_t>(src, dst, w, h, f.radius, true, frame, value); break;
    }
}

// Heights around every threshold: the 5x5 and 11x11 windows, the vector
// paths' 20 rows, the pool's 40, 43, 64 and 80.
const std::vector<uint32_t>& heights() {
    // The list must keep at least one height no smaller than the largest minSize in the table, now
    // 11, or the random pick below would have nothing to choose from.
    static const std::vector<uint32_t> v = {1,  2,  3,  4,  5,  6,  7,  10, 11, 12, 19, 20, 21,
                                            39, 40, 41, 43, 44, 64, 65, 66, 81, 82, 130};
    return v;
}

// Draws from three groups: tiny widths, widths within 3 of 128, 256 or 384, and ordinary ones,
// which take both remaining values of the draw. A negative offset works through unsigned
// wrap-around: 128 + uint32_t(-3) is 125.
uint32_t randomWidth(Rng& rng, uint32_t minW) {
    uint32_t w;
    switch (rng.range(0, 3)) {
    case 0: w = uint32_t(rng.range(1, 16)); break;
    case 1: w = uint32_t(rng.range(1, 3)) * 128 + uint32_t(rng.range(-3, 3)); break;
    default: w = uint32_t(rng.range(17, 300)); break;
    }
    // Raises a width that is too small instead of drawing again, so a draw of 4 for an 11 x 11
    // form becomes 11.
    return std::max(w, minW);
}

// Unlike the width, a height is never raised: the list is cut down to those the form takes and one
// of them is picked, so the heights tested are exactly the listed thresholds.
uint32_t randomHeight(Rng& rng, uint32_t minH) {
    std::vector<uint32_t> ok;
    for (uint32_t h : heights())
        if (h >= minH) ok.push_back(h);
    return ok[size_t(rng.range(0, int64_t(ok.size()) - 1))];
}

// Width and height are in pixels; the strides and the offsets of the first pixel within its buffer
// are in bytes.
struct Case {
    uint32_t w, h, ss, ds, srcOff, dstOff;
};

// Draws a shape the form must accept. The stride and offset helpers are given the element size,
// and the row length they start from is in bytes, not pixels.
Case randomCase(Rng& rng, const Form& f) {
    Case c;
    c.w = randomWidth(rng, f.minSize);
    c.h = randomHeight(rng, f.minSize);
    const uint32_t row = c.w * f.elem;
    // A packed form steps by the row length whatever is passed, so any other stride here would
    // make the definition and the filter read different pixels.
    c.ss = f.packed ? row : orvt::randomStride(rng, row, f.elem);
    c.ds = f.packed ? row : orvt::randomStride(rng, row, f.elem);
    c.srcOff = orvt::randomOffset(rng, f.elem);
    c.dstOff = orvt::randomOffset(rng, f.elem);
    return c;
}

// One form on one case, every path: equal to the definition, the frame
// untouched where it should be, no byte outside the destination's rows
// written, no byte outside the source's read (its rows end or start at an
// inaccessible page).
void checkCase(Rng& rng, const Form& f, const Case& c, int arg, const char* target) {
    // Drawn for every form, though it affects the expected image only where the frame is Constant;
    // elsewhere it is merely printed with a failure.
    const uint8_t value = uint8_t(rng.u32());
    const uint32_t row = c.w * f.elem;
    GuardedImage src(row, c.h, c.ss, c.srcOff);
    src.fillRandom(rng);
    GuardedImage prior(row, c.h, c.ds, c.dstOff), want(row, c.h, c.ds, c.dstOff);
    prior.fillRandom(rng);
    // The expected image and each result start from the same random bytes. The definition writes
    // just the pixels the form should write, so a stray write into an untouched frame, or a
    // missing write in the interior, shows up as a difference in the same comparison.
    want.copyRowsFrom(prior);
    const Frame frame = frameOf(f.arg, arg);
    // Forms without an argument write the interior alone. When width or height is at most 2 *
    // radius there is no interior: at width 4 and radius 2, column 2 already fails because 2 + 2
    // >= 4, and the expected image stays equal to the prior one.
    if (f.arg == Arg::None) {
        switch (f.elem) {
        case 1: fref::gaussian<uint8_t>(src, want, c.w, c.h, f.radius, true, Frame::Untouched); break;
        case 2: fref::gaussian<int16_t>(src, want, c.w, c.h, f.radius, true, Frame::Untouched); break;
        default: fref::gaussian<int32_t>(src, want, c.w, c.h, f.radius, true, Frame::Untouched); break;
        }
    } else {
        reference(f, src, want, c.w, c.h, frame, value);
    }
    const auto side = rng.range(0, 1) ? orvt::EdgePlane::kEndAtPage : orvt::EdgePlane::kStartAtPage;
    // One fenced copy serves all the paths. The definition above reads the ordinary image, so a
    // fault on the fenced one can only come from the filter under test.
    const orvt::EdgePlane fenced = orvt::fencedCopy(src, side);

    // Each path gets a fresh destination with the prior contents, so a path that writes nothing
    // cannot pass on the result of the one before it.
    for (const auto& path : orvt::pathsWithFailures()) {
        GuardedImage got(row, c.h, c.ds, c.dstOff);
        got.copyRowsFrom(prior);
        path.apply();
        const int rc = f.fn(fenced.data(), c.w, c.h, c.ss, got.data(), c.ds, arg, value);
        // The reset has to come before the assertions: they return from this function on failure
        // and would otherwise leave the path's settings in force for the tests that follow.
        platform_reset();
        const auto ctx = ::testing::Message() << f.name << " " << target << " " << path.name << " arg=" << arg
                                              << " value=" << int(value) << " w=" << c.w << " h=" << c.h
                                              << " ss=" << c.ss << " ds=" << c.ds << " off=" << c.srcOff << "/"
                                              << c.dstOff;
        ASSERT_EQ(rc, 0) << ctx;
        ASSERT_TRUE(orvt::sameRows(want, got, f.elem)) << ctx;
        ASSERT_TRUE(orvt::intact(got)) << ctx;
    }
}

// Highway's macro declares the parameterised suite and instantiates it for the targets available;
// GetParam() is the target that dispatch is limited to while a test runs.
HWY_BEFORE_TEST(GaussianTargets);

TEST_P(GaussianTargets, EveryPathEqualsDefinition) {
    // The generator starts from a fixed seed inside the test, so a failing case comes back on the
    // next run and each target is given the same sequence of cases.
    Rng rng(0x6a055);
    const char* target = hwy::TargetName(GetParam());
    for (const Form& f : forms())
        for (int arg : argsOf(f))
            for (int i = 0; i < 3; ++i) {
                checkCase(rng, f, randomCase(rng, f), arg, target);
                // A failed ASSERT inside checkCase leaves only checkCase. Without this test the
                // loops would carry on and bury the first failure under later ones.
                if (HasFatalFailure()) return;
            }
}

// Sizes at the vector path's edges with every alignment and stride the
// staging meets: 128 x 20 (vector path), 127 x 20 and 128 x 19 (scalar),
// 64 x 20 for the 5x5, misaligned sources and destinations, distinct
// strides; a row of several column blocks; rows computed several at a time
// in place, with bands short of a whole step, and destination strides that
// leave every other row off a whole line (those rows staged one by one).
TEST_P(GaussianTargets, VectorPathEdges) {
    Rng rng(0x6a056);
    const char* target = hwy::TargetName(GetParam());
    // The fields are width, height, source stride, destination stride, source offset and
    // destination offset. {255, 41, 300, 256, 12, 64} is thus a 255 x 41 image with 45 spare bytes
    // after each source row and 1 after each destination row, starting 12 and 64 bytes in.
    const Case cases[] = {
        {128, 20, 128, 128, 0, 0},  {127, 20, 127, 127, 0, 0},  {128, 19, 128, 128, 0, 0},
        {128, 20, 256, 384, 0, 0},  {128, 20, 128, 128, 1, 0},  {128, 20, 128, 128, 0, 3},
        {64, 20, 64, 64, 0, 0},     {65, 21, 67, 130, 1, 5},    {255, 41, 300, 256, 12, 64},
        {300, 81, 301, 303, 1, 1},  {129, 66, 256, 256, 64, 0},  {4227, 21, 4300, 4229, 3, 1},
        {1920, 23, 1920, 1920, 0, 0}, {640, 45, 640, 704, 0, 64},
    };
    for (const Form& f : forms()) {
        // The strides above are written for one-byte pixels: 128 bytes would be half a row of a
        // 128-pixel 16-bit image. Packed forms are left out because they cannot take the strides
        // at all. A new case must also be at least 11 on each side, since no minimum size is
        // applied here.
        if (f.packed || f.elem != 1) continue;
        for (const Case& c : cases)
            for (int arg : argsOf(f)) {
                checkCase(rng, f, c, arg, target);
                if (HasFatalFailure()) return;
            }
    }
}

// ---- values of the definition ----

class GaussianValues : public orvt::PlatformTest {};

// A uniform image stays uniform wherever the frame is computed, on every
// path; with a constant border of another value only the frame changes.
TEST_F(GaussianValues, UniformStaysUniform) {
    // Why equality is exact: with every pixel v, an interior sum is v * 2^(4r) and the shift gives
    // v back, while a renormalised sum is v times the weights it is divided by. For -1 and radius
    // 2 that is -256 >> 8 = -1.
    for (const Form& f : forms()) {
        if (f.arg == Arg::None) continue;
        for (int arg : argsOf(f)) {
            const Frame frame = frameOf(f.arg, arg);
            // An untouched frame would keep whatever the destination held, and the border value
            // passed below is 0, so neither kind of frame would equal the source.
            if (frame == Frame::Untouched || frame == Frame::Constant) continue;
            const uint32_t w = 150, h = 45;
            GuardedImage src(w * f.elem, h), got(w * f.elem, h);
            src.fill(0xFF);  // 255, or -1 on the signed images
            orvt::forEachPath([&](const orvt::PathConfig& path) {
                f.fn(src.data(), w, h, w * f.elem, got.data(), w * f.elem, arg, 0);
                EXPECT_TRUE(orvt::sameRows(src, got, f.elem)) << f.name << " arg=" << arg << " " << path.name;
            });
        }
    }
}

// A 5 x 5 and an 11 x 11 image have one interior pixel, the weighted sum
// shifted right; with blurBorder 1 every other pixel is renormalised.
TEST_F(GaussianValues, SingleInteriorPixel) {
    Rng rng(5);
    for (int r : {2, 5}) {
        const uint32_t n = 2 * r + 1;
        GuardedImage src(n, n), got(n, n), want(n, n);
        src.fillRandom(rng);
        // With argument 0 the frame is left alone, so both images start from the same filler and
        // the expected one then changes in a single pixel.
        got.fill(0x11);
        want.fill(0x11);
        const std::vector<int64_t> t = fref::binomial(r);
        int64_t s = 0;
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x) s += t[y] * t[x] * src.row(y)[x];
        // For n = 5 only x = 2 passes the frame test, as 2 + 2 < 5 but 3 + 2 >= 5, and likewise
        // for y. The cast loses nothing: the weights add up to 2^(4r), so the shifted sum is at
        // most 255.
        want.row(r)[r] = uint8_t(s >> (4 * r));
        if (r == 2)
            orvFilterGaussian5x5u8_v2(src.data(), n, n, n, got.data(), n, 0);
        else
            orvFilterGaussian11x11u8_v2(src.data(), n, n, n, got.data(), n, 0);
        EXPECT_TRUE(orvt::sameRows(want, got)) << r;
    }
}

// Signed images: an interior weighted sum of -1 gives -1 (the shift), a
// frame numerator of -1 gives 0 (the division towards zero).
TEST_F(GaussianValues, SignedRounding) {
    const uint32_t w = 5, h = 5;
    GuardedImage src(2 * w, h), got(2 * w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) fref::put<int16_t>(src, x, y, 0);
    // The taps are 1 4 6 4 1. At (2, 2) this pixel has weight 1, and -1 >> 8 is -1. At (0, 0) its
    // weight is 6 * 6 = 36 and the taps inside add up to 11 * 11 = 121, so -36 / 121 is 0. At (1,
    // 1) it is -16 / 225, again 0.
    fref::put<int16_t>(src, 0, 0, -1);  // weight 1 in the window of (2, 2)
    // A stride of 0 stands for rows packed without a gap, which is how both images are laid out
    // here.
    orvFilterGaussian5x5s16_v2(as<int16_t>(src.data()), w, h, 0, as<int16_t>(got.data()), 0, 1);
    EXPECT_EQ(fref::px<int16_t>(got, 2, 2), -1);
    EXPECT_EQ(fref::px<int16_t>(got, 0, 0), 0);
    EXPECT_EQ(fref::px<int16_t>(got, 1, 1), 0);
}

// 32-bit sums wrap modulo 2^32 alike on every path.
TEST_F(GaussianValues, S32SumsWrap) {
    // Example: a window holding INT32_MAX throughout sums to 256 * (2^31 - 1) = 2^39 - 256. Modulo
    // 2^32 that is -256, and the shift by 8 gives -1. In the frame the wrap likewise comes first
    // and the division by the weights after it, so a path that summed in 64 bits would differ.
    const uint32_t w = 64, h = 50;
    GuardedImage src(4 * w, h), want(4 * w, h), got(4 * w, h);
    Rng rng(32);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            fref::put<int32_t>(src, x, y, rng.range(0, 1) ? INT32_MAX - int64_t(rng.range(0, 9)) : INT32_MIN + 3);
    fref::gaussian<int32_t>(src, want, w, h, 2, true, Frame::Renorm);
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        orvFilterGaussian5x5s32_v2(as<int32_t>(src.data()), w, h, 0, as<int32_t>(got.data()), 0, 1);
        EXPECT_TRUE(orvt::sameRows(want, got, 4)) << path.name;
    });
}

// Strides of the 16- and 32-bit filters that are not whole elements are
// used rounded down, on every path alike.
TEST_F(GaussianValues, WideStridesRoundedDown) {
    Rng rng(33);
    for (uint32_t elem : {2u, 4u}) {
        // With 2-byte pixels a row is 140 bytes and the true strides are 144 and 142; the calls
        // pass 145 and 143. With 4-byte pixels the row is 280, the strides 288 and 284, and the
        // calls pass 291 and 287. Rounding down to whole elements restores the true strides.
        const uint32_t w = 70, h = 48, ss = w * elem + 2 * elem, ds = w * elem + elem;
        GuardedImage src(w * elem, h, ss), want(w * elem, h, ds), got(w * elem, h, ds);
        src.fillRandom(rng);
        if (elem == 2) fref::gaussian<int16_t>(src, want, w, h, 2, true, Frame::Renorm);
        else fref::gaussian<int32_t>(src, want, w, h, 2, true, Frame::Renorm);
        // The same rows, given with strides elem - 1 bytes longer.
        orvt::forEachPath([&](const orvt::PathConfig& path) {
            if (elem == 2)
                orvFilterGaussian5x5s16_v2(as<int16_t>(src.data()), w, h, ss + 1, as<int16_t>(got.data()), ds + 1, 1);
            else
                orvFilterGaussian5x5s32_v2(as<int32_t>(src.data()), w, h, ss + 3, as<int32_t>(got.data()), ds + 3, 1);
            EXPECT_TRUE(orvt::sameRows(want, got, elem)) << elem << " " << path.name;
            // Stepping by the unrounded destination stride would shift each row further than the
            // last: with 143 for 142, row 47 would start 47 bytes too late and run into bytes
            // outside the image's rows.
            EXPECT_TRUE(orvt::intact(got));
        });
    }
}

// ---- logs and bad arguments ----

TEST_F(GaussianValues, TracesAndMessages) {
    Rng rng(7);
    const uint32_t w = 200, h = 30;
    // The size is above the vector path's 128 x 20, and the source starts one byte off, so that
    // the vector path has to stage its rows and therefore needs the scratch memory refused further
    // down.
    GuardedImage src(w, h, 0, 1), got(w, h);
    src.fillRandom(rng);
    {
        orvt::LogCapture log;
        // The last two arguments are border type 1 and border value 9. The inner routine prints
        // that same 9 under the label blurBorder, which is why the last check below looks for it
        // there.
        orvFilterGaussian3x3u8_v3(src.data(), w, h, 0, got.data(), 0, 1, 9);
        EXPECT_TRUE(log.has("FilterGaussian3x3u8_v3_wrapper_WMU:src=", 1)) << log.dump();
        EXPECT_TRUE(log.has("FilterGaussian3x3u8_v3_wrapper_WMU:borderType=1, borderValue=9", 1));
        EXPECT_TRUE(log.has("orvFilterGaussian3x3u8_WMU:srcImgConst=", 1));
        EXPECT_TRUE(log.has(", blurBorder=9", 1));
    }
    {
        // Without scratch for its staging the vector path says so and the
        // blur is computed on the pool.
        GuardedImage want(w, h);
        fref::gaussian<uint8_t>(src, want, w, h, 1, true, Frame::Constant, 9);
        orvt::LogCapture log;
        platform_heap_refuse_all(1);
        orvFilterGaussian3x3u8_v3(src.data(), w, h, 0, got.data(), 0, 1, 9);
        platform_heap_refuse_all(0);
        EXPECT_EQ(log.count("orvFilterGaussian3x3 out of memory", 3), 1u) << log.dump();
        EXPECT_TRUE(orvt::sameRows(want, got));
        log.clear();
        platform_heap_refuse_all(1);
        orvFilterGaussian5x5u8_v2(src.data(), w, h, 0, got.data(), 0, 1);
        platform_heap_refuse_all(0);
        EXPECT_EQ(log.count("orvFilterGaussian5x5 out of memory", 3), 1u) << log.dump();
    }
    {
        orvt::LogCapture log;
        platform_fail_lock_modes(6);
        orvFilterGaussian5x5u8_v2(src.data(), w, h, 0, got.data(), 0, 1);
        // A worker that cannot lock its unit gives up, but its rows must still be computed: the
        // image is compared with the definition below as after an ordinary run.
        EXPECT_TRUE(log.has("Warning - WMU could not be locked. Worker bailing!", 3)) << log.dump();
        GuardedImage want(w, h);
        fref::gaussian<uint8_t>(src, want, w, h, 2, true, Frame::Renorm);
        EXPECT_TRUE(orvt::sameRows(want, got));
    }
    {
        orvt::LogCapture log;
        const int16_t s16[25] = {};
        int16_t d16[25];
        // This call has to stay silent. The loop below wants each record's text to begin with the
        // name of the 11x11 version 2, as a find result of 0 means, so a record from the 5x5
        // filter would fail it, and so would one the 11x11 wrote under its version 1 name.
        orvFilterGaussian5x5s16_v2(s16, 5, 5, 0, d16, 0, 1);
        orvFilterGaussian11x11u8(src.data(), 11, 11, got.data(), 1);
        for (const auto& r : log.records()) EXPECT_EQ(std::string(r.text).find("orvFilterGaussian11x11u8_v2:"), 0u);
    }
}

// Every bad argument is reported under the checking routine's name and
// leaves the destination untouched (status 3 from version 3).
TEST_F(GaussianValues, BadArguments) {
    GuardedImage src(64, 32), got(64, 32);
    src.fill(1);
    got.fill(0x77);
    GuardedImage untouched(64, 32);
    untouched.fill(0x77);
    struct Bad {
        const char* form;
        // The name expected in the log, which is that of the routine doing the check. It differs
        // from the form called for version 3, whose arguments are checked one level down.
        const char* name;
        uint32_t w, h, ss, ds;
        bool nullSrc, nullDst;
    };
    // The strides are chosen against the row in bytes. A 10-pixel 16-bit row needs 20, so 19 is
    // one short; a 10-pixel 32-bit row needs 40, so 39 is; and a width of 65 is one more than both
    // strides of 64 allow. The sizes are one below the smallest accepted: 1, 4 and 10.
    const Bad bad[] = {
        {"orvFilterGaussian3x3u8_v2", "orvFilterGaussian3x3u8_v2", 1, 10, 64, 64, false, false},
        {"orvFilterGaussian3x3u8_v2", "orvFilterGaussian3x3u8_v2", 10, 1, 64, 64, false, false},
        {"orvFilterGaussian3x3u8_v2", "orvFilterGaussian3x3u8_v2", 65, 10, 64, 64, false, false},
        {"orvFilterGaussian3x3u8_v2", "orvFilterGaussian3x3u8_v2", 10, 10, 64, 64, true, false},
        {"orvFilterGaussian3x3u8_v3", "FilterGaussian3x3u8_v3_wrapper_WMU", 1, 10, 64, 64, false, false},
        {"orvFilterGaussian3x3u8_v3", "FilterGaussian3x3u8_v3_wrapper_WMU", 10, 10, 64, 9, false, false},
        {"orvFilterGaussian3x3u8_v3", "FilterGaussian3x3u8_v3_wrapper_WMU", 10, 10, 64, 64, false, true},
        {"orvFilterGaussian5x5u8_v2", "orvFilterGaussian5x5u8_v2", 4, 10, 64, 64, false, false},
        {"orvFilterGaussian5x5u8_v2", "orvFilterGaussian5x5u8_v2", 10, 4, 64, 64, false, false},
        {"orvFilterGaussian5x5u8_v2", "orvFilterGaussian5x5u8_v2", 10, 10, 9, 64, false, false},
        {"orvFilterGaussian11x11u8_v2", "orvFilterGaussian11x11u8_v2", 10, 20, 64, 64, false, false},
        {"orvFilterGaussian11x11u8_v2", "orvFilterGaussian11x11u8_v2", 20, 10, 64, 64, false, false},
        {"orvFilterGaussian11x11u8_v2", "orvFilterGaussian11x11u8_v2", 20, 20, 64, 19, false, false},
        {"orvFilterGaussian5x5s16_v2", "orvFilterGaussian5x5s16_v2", 4, 10, 64, 64, false, false},
        {"orvFilterGaussian5x5s16_v2", "orvFilterGaussian5x5s16_v2", 10, 10, 19, 64, false, false},
        {"orvFilterGaussian5x5s16_v2", "orvFilterGaussian5x5s16_v2", 10, 10, 64, 64, true, false},
        {"orvFilterGaussian5x5s32_v2", "orvFilterGaussian5x5s32_v2", 10, 4, 64, 64, false, false},
        {"orvFilterGaussian5x5s32_v2", "orvFilterGaussian5x5s32_v2", 10, 10, 64, 39, false, false},
    };
    for (const Bad& b : bad) {
        const Form* f = nullptr;
        for (const Form& x : forms())
            if (!std::strcmp(x.name, b.form)) f = &x;
        // A form name in the table above that matches no entry stops the test here instead of
        // calling through a null pointer.
        ASSERT_TRUE(f);
        orvt::LogCapture log;
        // Argument 1 makes each of these forms compute its frame as well, so a call that went
        // ahead by mistake would overwrite the 0x77 filler over the whole image, not just inside.
        const int rc = f->fn(b.nullSrc ? nullptr : src.data(), b.w, b.h, b.ss, b.nullDst ? nullptr : got.data(), b.ds,
                             1, 0);
        // The 0 comes from the wrapper of entries that return nothing; only the BorderType form
        // reports a real status.
        EXPECT_EQ(rc, f->arg == Arg::BorderType ? 3 : 0) << b.form;
        EXPECT_EQ(log.count(std::string("in: ") + b.name, 2), 1u) << b.form << " w=" << b.w << "\n" << log.dump();
        EXPECT_TRUE(orvt::sameRows(untouched, got)) << b.form;
    }
}

// ---- the WMU row kernels ----

// The definition of one row from its window's rows (null: a row of `value`),
// columns beyond by replication or `value`; each pixel the sum finished.
enum class Fin { Shift, Recip372, Recip273, Raw };
// Takes 2 * r + 1 row pointers, top to bottom, so the caller settles what lies above and below the
// image: a repeated pointer replicates a row, a null one stands for a row of constant pixels. Only
// columns x0 to x1 - 1 are written, and the rest of the output is left as it was.
void rowByDefinition(int r, const uint8_t* const* rows, uint32_t w, bool replicate, uint8_t value, Fin fin,
                     uint32_t x0, uint32_t x1, uint8_t* out) {
    const std::vector<int64_t> t = fref::binomial(r);
    for (uint32_t x = x0; x < x1; ++x) {
        int64_t s = 0;
        for (int j = 0; j <= 2 * r; ++j)
            for (int i = -r; i <= r; ++i) {
                const int64_t xx = int64_t(x) + i;
                const bool inside = xx >= 0 && xx < w;
                // The null test must come first, since the row is dereferenced in the cases after
                // it. It also means that a null row gives the constant even when columns are
                // replicated.
                const int64_t v = !rows[j] ? value
                                  : inside  ? rows[j][xx]
                                  : replicate ? rows[j][std::clamp<int64_t>(xx, 0, w - 1)]
                                              : value;
                s += t[j] * t[i + r] * v;
            }
        switch (fin) {
        case Fin::Shift: out[x] = uint8_t(s >> (4 * r)); break;
        // A rounded fixed-point division by 176, as 65536 / 176 is about 372.4. That is the weight
        // left when two outer rows of the 5x5 window are missing: (6 + 4 + 1) * 16. Uniform 255
        // gives 44880 * 372 + 32768, and the shift returns 255.
        case Fin::Recip372: out[x] = uint8_t((s * 372 + 32768) >> 16); break;
        // The same for one missing outer row: the weights are (4 + 6 + 4 + 1) * 16 = 240, and
        // 65536 / 240 is about 273.1.
        case Fin::Recip273: out[x] = uint8_t((s * 273 + 32768) >> 16); break;
        case Fin::Raw: {
            // For the 5x5 window the sum is at most 255 * 256 = 65280, so 16 bits hold it. Each
            // pixel takes two output bytes, hence the offset 2 * x.
            const uint16_t v16 = uint16_t(s);
            std::memcpy(out + 2 * x, &v16, 2);
            break;
        }
        }
    }
}

// Rows k of a kernel's source block.
const uint8_t* rowOf(const uint8_t* const* s, uint32_t w, int k) { return s[0] + size_t(k) * orvt::kernelRowStride(w, 64); }
// Must stay the same stride that rowOf steps by: a kernel receives one row pointer and this stride
// and reaches the neighbouring rows itself, while the definition gets them from rowOf.
uint32_t strideOf(uint32_t w) { return orvt::kernelRowStride(w, 64); }

// Destination columns a kernel does not write are the canaries the harness
// expects there: the reference keeps them.
void keep(uint8_t* d, uint32_t from, uint32_t to) { std::memset(d + from, 0xA5, to - from); }

// The 3x3 rows of one step of the band driver (kGauss3RowsPerStep rows from
// two rows more), output row k at d + k * w: against the definition row by
// row.
orvt::KernelEntry stepKernel(bool replicate, uint8_t value) {
    // K output rows need K + 2 source rows, one above and one below the block. Here the source
    // rows follow each other every w bytes, not at the padded stride the single-row kernels use.
    constexpr uint32_t K = orv::kGauss3RowsPerStep;
    // The third field is the destination's bytes per column: K here, because K rows of w bytes are
    // written, and 2 for the kernels below that produce 16-bit sums.
    orvt::KernelEntry e{replicate ? "gaussianRowsU8 (replicate)" : "gaussianRowsU8 (constant)", {1}, K,
                        [=](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                            const uint8_t* rows[K + 2];
                            for (uint32_t k = 0; k < K + 2; ++k) rows[k] = s[0] + size_t(k) * w;
                            for (uint32_t k = 0; k < K; ++k)
                                rowByDefinition(1, rows + k, w, replicate, value, Fin::Shift, 0, w, d + size_t(k) * w);
                        },
                        [=](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                            orv::GaussRow g;
                            g.width = g.x1 = w;
                            g.height = K + 2;
                            // Only the columns meet the edge rule. Each output row has real rows
                            // above and below it in the block, so no row edge is exercised by this
                            // entry.
                            g.colEdge = replicate ? orv::Edge::Replicate : orv::Edge::Constant;
                            g.value = value;
                            const uint8_t* rows[K + 2];
                            uint8_t* out[K];
                            for (uint32_t k = 0; k < K + 2; ++k) rows[k] = s[0] + size_t(k) * w;
                            for (uint32_t k = 0; k < K; ++k) out[k] = d + size_t(k) * w;
                            orv::gaussianRowsU8(&g, rows, out, 1);
                        }};
    e.minWidth = 2;
    e.rows = K + 2;
    return e;
}

// Each entry pairs the definition of a row with the kernel call that must match it. The definition
// is given every row of its window explicitly; the kernel is given the row being computed and
// finds the others by stride. The last number of an entry is how many source rows it reads, and
// must cover the highest row index used in either lambda.
const orvt::KernelRegistrar kKernels({
    {"gaussian3x3PerRow_WMU", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         const uint8_t* rows[3] = {rowOf(s, w, 0), rowOf(s, w, 1), rowOf(s, w, 2)};
         rowByDefinition(1, rows, w, true, 0, Fin::Shift, 0, w, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { gaussian3x3PerRow_WMU(rowOf(s, w, 1), w, strideOf(w), d, 64); },
     1, 1, 64, false, 3},
    {"gaussian3x3TopRow_WMU (replicate)", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // Row 0 stands in for the missing row above it. The kernel is also handed a border value
         // of 7, which must have no effect when the border is replicated.
         const uint8_t* rows[3] = {rowOf(s, w, 0), rowOf(s, w, 0), rowOf(s, w, 1)};
         rowByDefinition(1, rows, w, true, 0, Fin::Shift, 0, w, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { gaussian3x3TopRow_WMU(s[0], w, strideOf(w), d, 64, 7, 2); },
     1, 1, 64, false, 2},
    {"gaussian3x3TopRow_WMU (constant)", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         const uint8_t* rows[3] = {nullptr, rowOf(s, w, 0), rowOf(s, w, 1)};
         rowByDefinition(1, rows, w, false, 0xE1, Fin::Shift, 0, w, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // The value is deliberately wider than a byte: only its low byte may count, and 0x3E1 &
         // 0xFF is the 0xE1 given to the definition.
         gaussian3x3TopRow_WMU(s[0], w, strideOf(w), d, 64, 0x3E1, 1);
     },
     1, 1, 64, false, 2},
    {"gaussian3x3BottomRow_WMU (replicate)", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // The last row appears twice, the second time as the row below the image.
         const uint8_t* rows[3] = {rowOf(s, w, 0), rowOf(s, w, 1), rowOf(s, w, 1)};
         rowByDefinition(1, rows, w, true, 0, Fin::Shift, 0, w, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         gaussian3x3BottomRow_WMU(rowOf(s, w, 1), w, strideOf(w), d, 64, 0, 2);
     },
     1, 1, 64, false, 2},
    {"gaussian3x3BottomRow_WMU (constant)", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         const uint8_t* rows[3] = {rowOf(s, w, 0), rowOf(s, w, 1), nullptr};
         rowByDefinition(1, rows, w, false, 0x40, Fin::Shift, 0, w, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // The final argument is 0 here, where the top row's constant entry passes 1; both are
         // held to the constant definition.
         gaussian3x3BottomRow_WMU(rowOf(s, w, 1), w, strideOf(w), d, 64, 0x40, 0);
     },
     1, 1, 64, false, 2},
    {"Gaussian5x5u8PerRow_wmu", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         const uint8_t* rows[5] = {rowOf(s, w, 0), rowOf(s, w, 1), rowOf(s, w, 2), rowOf(s, w, 3), rowOf(s, w, 4)};
         keep(d, 0, w);
         // The two columns at either end belong to the frame and must keep their canaries. At the
         // minimum width of 5 this leaves column 2 alone; for a width below 2 the unsigned w - 2
         // would wrap, so the entry's minimum width matters.
         rowByDefinition(2, rows, w, true, 0, Fin::Shift, 2, w - 2, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         std::memset(d, 0xA5, w);
         // The last argument is the number of columns after the last whole block of 64: 2 for a
         // width of 130, 0 for 128.
         Gaussian5x5u8PerRow_wmu(rowOf(s, w, 2), strideOf(w), w, d, 64, w % 64);
     },
     5, 1, 64, false, 5},
    {"Gaussian5x5u8TopRowPerf_wmu (row 0)", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // For image row 0 the two rows above are absent and count as zeros, so the sum is divided
         // by the remaining weight of 176.
         const uint8_t* rows[5] = {nullptr, nullptr, rowOf(s, w, 0), rowOf(s, w, 1), rowOf(s, w, 2)};
         keep(d, 0, w);
         rowByDefinition(2, rows, w, false, 0, Fin::Recip372, 2, w - 2, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         std::memset(d, 0xA5, w);
         Gaussian5x5u8TopRowPerf_wmu(s[0], strideOf(w), w, d, 64, w % 64, 1);
     },
     5, 1, 64, false, 3},
    {"Gaussian5x5u8BottomRowPerf_wmu (row height-2)", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // Row height - 2 lacks just the lowest row of its window, which leaves a weight of 240.
         const uint8_t* rows[5] = {rowOf(s, w, 0), rowOf(s, w, 1), rowOf(s, w, 2), rowOf(s, w, 3), nullptr};
         keep(d, 0, w);
         rowByDefinition(2, rows, w, false, 0, Fin::Recip273, 2, w - 2, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         std::memset(d, 0xA5, w);
         Gaussian5x5u8BottomRowPerf_wmu(rowOf(s, w, 2), strideOf(w), w, d, 64, w % 64, 2);
     },
     5, 1, 64, false, 4},
    {"Gaussian5x5u8TopRow_wmu (row 1)", {1}, 2,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // The sums are compared before any division. Columns outside the image count as zero, so
         // all w columns are written, no canaries are needed and a width of 1 is allowed.
         const uint8_t* rows[5] = {nullptr, rowOf(s, w, 0), rowOf(s, w, 1), rowOf(s, w, 2), rowOf(s, w, 3)};
         rowByDefinition(2, rows, w, false, 0, Fin::Raw, 0, w, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         Gaussian5x5u8TopRow_wmu(rowOf(s, w, 1), strideOf(w), w, reinterpret_cast<uint16_t*>(d), 64, w % 64, 2);
     },
     1, 1, 64, false, 4},
    {"Gaussian5x5u8BottomRow_wmu (row height-1)", {1}, 2,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         const uint8_t* rows[5] = {rowOf(s, w, 0), rowOf(s, w, 1), rowOf(s, w, 2), nullptr, nullptr};
         rowByDefinition(2, rows, w, false, 0, Fin::Raw, 0, w, d);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         Gaussian5x5u8BottomRow_wmu(rowOf(s, w, 2), strideOf(w), w, reinterpret_cast<uint16_t*>(d), 64, w % 64, 1);
     },
     1, 1, 64, false, 3},
    // The 3x3 rows computed a step of rows at once (the band driver's step
    // function), output row k at d + k * w.
    stepKernel(false, 0x5C), stepKernel(true, 0),
});

// ---- OpenCV ----

#if ORVIK_HAVE_OPENCV
// The blurs equal OpenCV's separable filter in double precision with the
// same integer taps, floored as the definition does: with replicated and
// constant borders, and the renormalised frame as the ratio of the
// zero-bordered sums of the image and of an image of ones. cv::GaussianBlur
// itself rounds to nearest where the definition truncates: it is 0 or 1
// above ours (3x3 and 5x5, whose OpenCV kernels are these binomials; the
// 11x11 kernel of OpenCV is not binomial).
class GaussianOpenCV : public orvt::PlatformTest {};

// The taps stay whole numbers and are not scaled to add up to 1, so the sums in double are exact:
// even for radius 5 an 8-bit image stays below 2^28.
cv::Mat taps(int r) {
    const std::vector<int64_t> t = fref::binomial(r);
    cv::Mat k(int(t.size()), 1, CV_64F);
    for (size_t i = 0; i < t.size(); ++i) k.at<double>(int(i)) = double(t[i]);
    return k;
}

// Weighted sums under a chosen border rule. The image is first padded by r pixels, because
// sepFilter2D offers no way to give a constant border value. The filter's own border then affects
// only the padding, which the final crop removes.
cv::Mat sep(const cv::Mat& src, int r, int border, double value = 0) {
    cv::Mat padded, out;
    cv::copyMakeBorder(src, padded, r, r, r, r, border, cv::Scalar(value));
    cv::Mat d;
    padded.convertTo(d, CV_64F);
    cv::sepFilter2D(d, out, CV_64F, taps(r), taps(r), cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
    return out(cv::Rect(r, r, src.cols, src.rows)).clone();
}

TEST_F(GaussianOpenCV, SeparableFilterOracle) {
    Rng rng(0xc5);
    for (int r : {1, 2, 5}) {
        const int w = 203, h = 97;
        GuardedImage src(w, h), got(w, h);
        src.fillRandom(rng);
        // The matrix is a view of the image's memory, so the filter and OpenCV read the same
        // pixels without a copy.
        const cv::Mat m(h, w, CV_8U, src.data(), src.stride());
        const cv::Mat ones = cv::Mat::ones(h, w, CV_8U);
        const cv::Mat zr = sep(m, r, cv::BORDER_CONSTANT), zo = sep(ones, r, cv::BORDER_CONSTANT);
        const cv::Mat rep = sep(m, r, cv::BORDER_REPLICATE), con = sep(m, r, cv::BORDER_CONSTANT, 77);
        const double scale = std::pow(2.0, 4 * r);
        // An ASSERT in a lambda returns from the lambda alone: a mismatch ends this one comparison
        // and the test goes on to the next.
        auto check = [&](const char* what, const std::function<double(int, int)>& want) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(int(got.row(y)[x]), int(want(x, y))) << what << " r=" << r << " (" << x << ", " << y
                                                                   << ")";
        };
        // Renormalised: the ratio of the zero-bordered sums.
        if (r == 1) orvFilterGaussian3x3u8_v3(src.data(), w, h, 0, got.data(), 0, 0, 0);
        // These two entries renormalise on argument 1, whereas version 3 of the 3x3 does so on
        // border type 0.
        if (r == 2) orvFilterGaussian5x5u8_v2(src.data(), w, h, 0, got.data(), 0, 1);
        if (r == 5) orvFilterGaussian11x11u8_v2(src.data(), w, h, 0, got.data(), 0, 1);
        check("renormalised", [&](int x, int y) {
            // This holds for the interior too, where the image of ones sums to the full weight.
            // For radius 1 the divisor is 9 in a corner, 12 along a side and 16 inside, and for
            // unsigned pixels dividing by 16 and flooring equals the shift.
            return std::floor(zr.at<double>(y, x) / (zo.at<double>(y, x)));
        });
        // Among the forms here only the 3x3 has a border type argument, so the replicated and
        // constant borders can be compared for radius 1 alone.
        if (r != 1) continue;
        orvFilterGaussian3x3u8_v3(src.data(), w, h, 0, got.data(), 0, 2, 0);
        check("replicate", [&](int x, int y) { return std::floor(rep.at<double>(y, x) / scale); });
        orvFilterGaussian3x3u8_v3(src.data(), w, h, 0, got.data(), 0, 1, 77);
        check("constant", [&](int x, int y) { return std::floor(con.at<double>(y, x) / scale); });
        cv::Mat blur;
        cv::GaussianBlur(m, blur, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE);
        orvFilterGaussian3x3u8_v3(src.data(), w, h, 0, got.data(), 0, 2, 0);
        // The result is compared with itself when the difference is allowed and with -1, which no
        // pixel can equal, when it is not. A sum of 28 shows the difference of 1: 28 / 16 = 1.75
        // is 2 to the nearest and 1 when floored.
        check("GaussianBlur", [&](int x, int y) {
            const int d = int(blur.at<uint8_t>(y, x)) - int(got.row(y)[x]);
            return d == 0 || d == 1 ? got.row(y)[x] : -1;
        });
    }
}

TEST_F(GaussianOpenCV, S16SeparableFilterOracle) {
    Rng rng(16);
    const int w = 150, h = 60;
    GuardedImage src(2 * w, h), got(2 * w, h);
    src.fillRandom(rng);
    const cv::Mat m(h, w, CV_16S, src.data(), src.stride());
    const cv::Mat zr = sep(m, 2, cv::BORDER_CONSTANT), zo = sep(cv::Mat::ones(h, w, CV_16S), 2, cv::BORDER_CONSTANT);
    orvFilterGaussian5x5s16_v2(as<int16_t>(src.data()), w, h, 0, as<int16_t>(got.data()), 0, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool frame = fref::inFrame(x, y, 2, w, h);
            const double q = zr.at<double>(y, x) / zo.at<double>(y, x);
            // Signed pixels need the two roundings kept apart. A sum of -300 is floored to -2 in
            // the interior, from -1.17, and truncated to -2 in a corner, from -300 / 121 = -2.48,
            // where flooring would give -3.
            const double want = frame ? std::trunc(q) : std::floor(zr.at<double>(y, x) / 256.0);
            ASSERT_EQ(fref::px<int16_t>(got, x, y), int64_t(want)) << x << ", " << y;
        }
}
#endif

// Every stride one below its row: refused (status 3 where the entry returns
// one) with nothing written.
std::vector<orvt::hostile::Entry> gaussianHostileEntries(uint32_t w, uint32_t h) {
    using orvt::hostile::srcDst;
    using V2 = void (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, uint32_t);
    std::vector<orvt::hostile::Entry> e;
    // The lambda captures fn again under its own name because C++17 does not let a structured
    // binding be captured directly. Everything is captured by value, as the entries are used after
    // this function has returned.
    for (auto [name, fn] : {std::pair<const char*, V2>{"orvFilterGaussian3x3u8_v2", orvFilterGaussian3x3u8_v2},
                            {"orvFilterGaussian5x5u8_v2", orvFilterGaussian5x5u8_v2},
                            {"orvFilterGaussian11x11u8_v2", orvFilterGaussian11x11u8_v2}})
        for (uint32_t border : {0u, 1u})
            e.push_back(srcDst(name, w, h, 1, 1, [=, fn = fn](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
                fn(s, w, h, ss, d, ds, border);
                // Marks an entry that has no status to report, so that only the destination can be
                // judged.
                return -1;
            }));
    e.push_back(srcDst("orvFilterGaussian3x3u8_v3", w, h, 1, 1, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
        return int(orvFilterGaussian3x3u8_v3(s, w, h, ss, d, ds, orvBorderType(2), 0));
    }));
    // The two numbers after the size are the bytes per pixel of source and destination; they have
    // to match the pixel type, since the smallest valid stride follows from them.
    e.push_back(srcDst("orvFilterGaussian5x5s16_v2", w, h, 2, 2, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
        orvFilterGaussian5x5s16_v2(reinterpret_cast<int16_t*>(s), w, h, ss, reinterpret_cast<int16_t*>(d), ds, 1);
        return -1;
    }));
    e.push_back(srcDst("orvFilterGaussian5x5s32_v2", w, h, 4, 4, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
        orvFilterGaussian5x5s32_v2(reinterpret_cast<int32_t*>(s), w, h, ss, reinterpret_cast<int32_t*>(d), ds, 1);
        return -1;
    }));
    return e;
}

// 40 x 24 is larger than each entry's minimum size, so a refusal here cannot be due to the size.
TEST_F(GaussianValues, StrideBelowRowRefused) { orvt::hostile::expectStrideBelowRowRefused(gaussianHostileEntries(40, 24)); }

// The heap refused at each request in turn, on one worker and on the pool:
// the whole result or a refusal with nothing written.
TEST_F(GaussianValues, EachAllocationRefusedWholeOrUntouched) {
    // The first size is narrower than the vector paths' 64 and 128 columns; the other two are wide
    // and high enough for them.
    for (auto [w, h] : {std::pair{40u, 24u}, {300u, 200u}, {256u, 130u}})
        orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(gaussianHostileEntries(w, h));
}

}  // namespace
