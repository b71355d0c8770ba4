// Remapping: every entry and kernel against a reference of the sampling
// rules written here, on every platform path (pool bands, refused
// submissions, 1..16 workers) and alignment, with guard bytes around every
// destination; OpenCV's remap where it computes the same (coordinates on
// its 1/32 grid, off exact halves for nearest); values, logs, bad arguments.
#include <cmath>
#include <limits>
#include <vector>

#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// ---- the reference ----

// Half away from zero, exact.
int64_t roundAway(double v) { return int64_t(v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5)); }

// Non-owning view of a source image, with stride in bytes and ch bytes per pixel. It must not
// outlive the buffer that p points into.
struct Img {
    const uint8_t* p;
    uint32_t w, h, stride, ch;
    // Widening to 64 bits keeps the comparison signed: a coordinate of -1 stays below 0 instead of
    // wrapping to a large unsigned number that would need its own check.
    bool in(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    // Makes no bounds check, so callers either test in() first or clamp the coordinates.
    int px(int64_t x, int64_t y, uint32_t c) const { return p[size_t(y) * stride + size_t(x) * ch + c]; }
};

// mode: 0 outside = value, 2 replicate.
int refNearest(const Img& s, float x, float y, int border, uint8_t value) {
    // One NaN coordinate is enough to make the whole sample the border value, even if the other
    // coordinate is inside. Only replicate goes on with it.
    if (std::isnan(x) || std::isnan(y)) {
        if (border != 2) return value;
    }
    // A NaN gets here only under replicate, where -1 is then clamped to 0, so that axis samples
    // the first column or row.
    double dx = std::isnan(x) ? -1 : double(x), dy = std::isnan(y) ? -1 : double(y);
    // Converting an infinity to an integer is undefined in C++, so it is replaced by the 32-bit
    // limit of the same sign. That lies outside any image tested here and clamps to the matching
    // edge. Finite values such as 3e9 fit in int64_t and take the normal rounding.
    int64_t c = std::isinf(dx) ? (dx > 0 ? INT32_MAX : INT32_MIN) : roundAway(dx);
    int64_t r = std::isinf(dy) ? (dy > 0 ? INT32_MAX : INT32_MIN) : roundAway(dy);
    if (border == 2) {
        // Rounding comes before clamping. The subtraction is unsigned, so this needs a source of
        // at least one pixel on each axis.
        c = std::clamp<int64_t>(c, 0, s.w - 1);
        r = std::clamp<int64_t>(r, 0, s.h - 1);
    } else if (!s.in(c, r)) {
        return value;
    }
    return s.px(c, r, 0);
}

// Single-channel bilinear sampling in which each neighbour outside the image is replaced by the
// border value on its own, so edge samples blend image and border. The arithmetic is done in float
// in a set order, because results are compared for equality and another order may round
// differently.
int refBilinear(const Img& s, float x, float y, int border, uint8_t value) {
    // Replicate clamps the coordinate, not the neighbours. At x = w - 1 the fraction is 0, so the
    // neighbour at w, which reads as the border value, has no effect on the result.
    if (border == 2) {
        x = std::isnan(x) ? 0.f : std::clamp(x, 0.f, float(s.w - 1));
        y = std::isnan(y) ? 0.f : std::clamp(y, 0.f, float(s.h - 1));
    }
    if (std::isnan(x) || std::isnan(y) || std::isinf(x) || std::isinf(y)) return value;
    const double fx0 = std::floor(double(x)), fy0 = std::floor(double(y));
    // A floor of -1 is kept because its right or lower neighbour is still in the image, while -2
    // has none. For a width of 4, x = 3.5 still blends column 3 with the border, and x = 4 is all
    // border.
    if (fx0 < -1 || fy0 < -1 || fx0 >= s.w || fy0 >= s.h) return value;
    const int64_t ix = int64_t(fx0), iy = int64_t(fy0);
    const float fx = x - float(fx0), fy = y - float(fy0);
    auto P = [&](int64_t cx, int64_t cy) { return float(s.in(cx, cy) ? s.px(cx, cy, 0) : value); };
    // Interpolates along x in both rows, then along y between them. With neighbours 40 and 200 and
    // fx = 0.5 the row gives 40 + 0.5 * 160 = 120.
    const float top = std::fma(fx, P(ix + 1, iy) - P(ix, iy), P(ix, iy));
    const float bot = std::fma(fx, P(ix + 1, iy + 1) - P(ix, iy + 1), P(ix, iy + 1));
    return int(roundAway(double(std::fma(fy, bot - top, top)))) & 255;
}

// The other bilinear rule: four products of pixel and weight are summed and a neighbour outside
// the image simply adds nothing, which equals a border of 0. It takes a channel index, and has
// neither a border mode nor a border value.
int refFourWeight(const Img& s, float x, float y, uint32_t c) {
    if (std::isnan(x) || std::isnan(y) || std::isinf(x) || std::isinf(y)) return 0;
    const double fx0 = std::floor(double(x)), fy0 = std::floor(double(y));
    // This range is wider than the coordinates that can reach a pixel. The extra ones fail each
    // in() test below and leave the sum at 0; the early return keeps far-off values out of the
    // integer conversion.
    if (fx0 < -2 || fy0 < -2 || fx0 > s.w || fy0 > s.h) return 0;
    const int64_t ix = int64_t(fx0), iy = int64_t(fy0);
    const float fx = x - float(fx0), fy = y - float(fy0);
    float a = 0;
    // The first term is a plain product and the later ones are fused onto it in the order top
    // left, top right, bottom left, bottom right. Reordering them can change the last bits and so
    // the rounded byte.
    if (s.in(ix, iy)) a = float(s.px(ix, iy, c)) * ((1 - fx) * (1 - fy));
    if (s.in(ix + 1, iy)) a = std::fma(float(s.px(ix + 1, iy, c)), fx * (1 - fy), a);
    if (s.in(ix, iy + 1)) a = std::fma(float(s.px(ix, iy + 1, c)), (1 - fx) * fy, a);
    if (s.in(ix + 1, iy + 1)) a = std::fma(float(s.px(ix + 1, iy + 1, c)), fx * fy, a);
    return int(roundAway(double(a))) & 255;
}

// ---- maps ----

struct Maps {
    // The x and y coordinates of each destination pixel, held as floats in two images of equal
    // size.
    GuardedImage x, y;
    // In bytes, and shared by both images, since the remap entries take one stride for the two
    // maps.
    uint32_t stride;
};

// Coordinates over [-2, size + 1]: random floats, the 1/32 grid, exact
// halves, and one in twenty a value that matters (NaN, infinities, huge).
Maps randomMaps(Rng& rng, uint32_t w, uint32_t h, uint32_t sw, uint32_t sh, bool grid) {
    // Drawn once and used for both maps; two separate draws could differ, and then one of the maps
    // would be read at the wrong rows.
    const uint32_t stride = orvt::randomStride(rng, 4 * w, 4);
    Maps m{GuardedImage(4 * w, h, stride, orvt::randomOffset(rng, 4)),
           GuardedImage(4 * w, h, stride, orvt::randomOffset(rng, 4)), stride};
    // The small values sit on both sides of a decision: -0.5 rounds to -1 but -0.49 to 0, and -1
    // has floor -1, which still touches column 0, while -1.0001 has floor -2 and does not.
    const float special[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 3e9f, -3e9f, -0.5f, -0.49f, -1.f, -1.0001f};
    for (int k = 0; k < 2; ++k) {
        GuardedImage& g = k ? m.y : m.x;
        const uint32_t size = k ? sh : sw;
        for (uint32_t r = 0; r < h; ++r)
            for (uint32_t c = 0; c < w; ++c) {
                float v;
                // Out of 20 picks, 0 is a special value, 1 and 2 are exact halves, 3 to 7 lie on
                // the 1/32 grid and 8 to 19 are arbitrary floats. With grid set, pick 0 joins the
                // halves and all the rest use the grid.
                const uint32_t pick = rng.u32() % 20;
                if (pick == 0 && !grid) v = special[rng.u32() % 9];
                else if (pick < 3) v = float(rng.range(-2, size + 1)) + 0.5f;
                else if (grid || pick < 8) v = float(rng.range(-64, 32 * (size + 1))) / 32.f;
                else v = rng.f32(-2.f, float(size) + 1.f);
                // Moves a half one grid step up, for example 2.5 to 2.53125. Multiples of 1/32 of
                // this size are exact in float, so the equality test is reliable.
                if (grid && v - std::floor(v) == 0.5f) v += 1.f / 32;
                g.row<float>(r)[c] = v;
            }
    }
    return m;
}

// ---- entries ----

enum class Fn { U8, U8v2, RgbaNN, RgbaBL, U8v2C, RgbaNNC, RgbaBLC };

// Pairs an entry with the name printed when one of its checks fails.
struct Case {
    const char* name;
    Fn fn;
};
// The list that the every-path test runs through. A new entry also needs a case in call() and, if
// it has four channels, a place in rgba().
const Case kCases[] = {{"orvRemapu8", Fn::U8},          {"orvRemapu8_v2", Fn::U8v2},
                       {"orvRemapRGBA8888NNu8", Fn::RgbaNN}, {"orvRemapRGBA8888BLu8", Fn::RgbaBL},
                       {"orvRemapu8_v2C", Fn::U8v2C},    {"orvRemapRGBA8888NNu8C", Fn::RgbaNNC},
                       {"orvRemapRGBA8888BLu8C", Fn::RgbaBLC}};

// Decides both the buffer sizes (4 bytes per pixel or 1) and which reference rules apply.
bool rgba(Fn f) { return f == Fn::RgbaNN || f == Fn::RgbaBL || f == Fn::RgbaNNC || f == Fn::RgbaBLC; }

// The source as a pointer and a stride (a plane against a page fence, too).
struct Src {
    const uint8_t* p;
    uint32_t stride;
};

// Declared ahead because the overload for GuardedImage, defined next, forwards to it.
int call(Fn f, Src s, uint32_t sw, uint32_t sh, GuardedImage& d, uint32_t dw, uint32_t dh, const Maps& m,
         int interp, int border, uint8_t value);
int call(Fn f, const GuardedImage& s, uint32_t sw, uint32_t sh, GuardedImage& d, uint32_t dw, uint32_t dh,
         const Maps& m, int interp, int border, uint8_t value) {
    return call(f, Src{s.data(), s.stride()}, sw, sh, d, dw, dh, m, interp, border, value);
}
int call(Fn f, Src src, uint32_t sw, uint32_t sh, GuardedImage& d, uint32_t dw, uint32_t dh, const Maps& m,
         int interp, int border, uint8_t value) {
    // Gives the raw source the same data() and stride() calls as a GuardedImage, so the source and
    // destination arguments below read alike.
    struct {
        const uint8_t* p;
        uint32_t ss;
        const uint8_t* data() const { return p; }
        uint32_t stride() const { return ss; }
    } s{src.p, src.stride};
    // Arguments an entry has no parameter for are dropped: orvRemapu8 gets no border or value, and
    // the RGBA entries get no interpolation either. expectReference() makes the matching choices
    // when it works out the expected pixels.
    switch (f) {
    case Fn::U8:
        return orvRemapu8(s.data(), sw, sh, s.stride(), d.data(), dw, dh, d.stride(), m.x.as<float>(),
                          m.y.as<float>(), m.stride, interp);
    case Fn::U8v2:
        return orvRemapu8_v2(s.data(), sw, sh, s.stride(), d.data(), dw, dh, d.stride(), m.x.as<float>(),
                             m.y.as<float>(), m.stride, interp, border, value);
    case Fn::U8v2C:
        return orvRemapu8_v2C(s.data(), sw, sh, s.stride(), d.data(), dw, dh, d.stride(), m.x.as<float>(),
                              m.y.as<float>(), m.stride, interp, border, value);
    // The RGBA entries return no status, so the 0 reported for them says nothing about success;
    // only the pixels they wrote can.
    case Fn::RgbaNN:
        orvRemapRGBA8888NNu8(s.data(), sw, sh, s.stride(), d.data(), dw, dh, d.stride(), m.x.as<float>(),
                             m.y.as<float>(), m.stride);
        return 0;
    case Fn::RgbaBL:
        orvRemapRGBA8888BLu8(s.data(), sw, sh, s.stride(), d.data(), dw, dh, d.stride(), m.x.as<float>(),
                             m.y.as<float>(), m.stride);
        return 0;
    case Fn::RgbaNNC:
        orvRemapRGBA8888NNu8C(s.data(), sw, sh, s.stride(), d.data(), dw, dh, d.stride(), m.x.as<float>(),
                              m.y.as<float>(), m.stride);
        return 0;
    case Fn::RgbaBLC:
        orvRemapRGBA8888BLu8C(s.data(), sw, sh, s.stride(), d.data(), dw, dh, d.stride(), m.x.as<float>(),
                              m.y.as<float>(), m.stride);
        return 0;
    }
    // Reached only by an Fn value without a case. It differs from each status the tests expect.
    return -1;
}

// Compares each destination pixel with the reference and stops at the first mismatch, so a broken
// kernel gives one message and not thousands. The failure is non-fatal and does not stop the
// caller, which has to look at HasFailure() itself.
void expectReference(Fn f, const GuardedImage& s, uint32_t sw, uint32_t sh, const GuardedImage& d, uint32_t dw,
                     uint32_t dh, const Maps& m, int interp, int border, uint8_t value) {
    const uint32_t ch = rgba(f) ? 4 : 1;
    const Img img{s.data(), sw, sh, s.stride(), ch};
    // The caller's value counts only with border 1; border 0 is a constant 0 whatever value was
    // passed.
    const uint8_t v = f == Fn::U8 ? 0 : border == 1 ? value : 0;
    // Any nonzero interpolation counts as bilinear here, 3 included. Callers have to handle 2
    // before they get here, because it writes no pixels.
    const bool bl = f == Fn::RgbaBL || f == Fn::RgbaBLC || (ch == 1 && interp != 0);
    for (uint32_t r = 0; r < dh; ++r)
        for (uint32_t c = 0; c < dw; ++c) {
            const float x = m.x.row<float>(r)[c], y = m.y.row<float>(r)[c];
            for (uint32_t k = 0; k < ch; ++k) {
                int e;
                if (ch == 4) {
                    if (bl) {
                        e = refFourWeight(img, x, y, k);
                    } else {
                        // RGBA nearest has no border mode: NaN and both infinities become -1,
                        // which is outside, and outside pixels are 0 in all four channels.
                        const int64_t cx = std::isnan(x) ? -1 : std::isinf(x) ? -1 : roundAway(x);
                        const int64_t cy = std::isnan(y) ? -1 : std::isinf(y) ? -1 : roundAway(y);
                        e = img.in(cx, cy) ? img.px(cx, cy, k) : 0;
                    }
                } else {
                    const int b = f == Fn::U8 ? 0 : border;
                    e = bl ? refBilinear(img, x, y, b, v) : refNearest(img, x, y, b, v);
                }
                const int got = d.row(r)[c * ch + k];
                if (got != e) {
                    ADD_FAILURE() << "at (" << c << ", " << r << ") channel " << k << " x=" << x << " y=" << y
                                  << ": expected " << e << ", got " << got;
                    return;
                }
            }
        }
}

// Fixture for the tests that are not parameterised by target.
class Remap : public orvt::PlatformTest {};

}  // namespace

// Declares the suite whose TEST_P bodies run once for each Highway target that is compiled in and
// supported by the CPU.
HWY_BEFORE_TEST(RemapTargets);
TEST_P(RemapTargets, EveryEntryEqualsTheDefinitionOnEveryPath) {
    // A constant seed gives the same sizes, maps and fills on each run, so a failure can be
    // reproduced.
    Rng rng(17);
    for (const Case& cs : kCases) {
        const uint32_t ch = rgba(cs.fn) ? 4 : 1;
        for (int round = 0; round < 6; ++round) {
            const uint32_t sw = uint32_t(rng.range(1, 70)), sh = uint32_t(rng.range(1, 50));
            // Odd rounds add 40 pixels, so that both narrow and wide rows come up for each entry.
            const uint32_t dw = uint32_t(rng.range(1, 90)) + (round % 2 ? 40 : 0);
            const uint32_t dh = std::vector<uint32_t>{1, 7, 79, 80, 81, 161}[rng.u32() % 6];
            const uint32_t unit = rng.u32() % 2 ? 8 : 1;
            GuardedImage src(sw * ch, sh, orvt::randomStride(rng, sw * ch, unit), orvt::randomOffset(rng, unit));
            src.fillRandom(rng);
            const Maps m = randomMaps(rng, dw, dh, sw, sh, false);
            // Three quarters of the rounds use 0 or 1, the rest 2 or 3. The RGBA entries ignore
            // this value.
            const int interp = int(rng.u32() % 2) + (rng.u32() % 4 == 0 ? 2 : 0);  // 0, 1, or 2, 3
            const int border = int(rng.u32() % 3);
            const uint8_t value = uint8_t(rng.u32());
            orvt::forEachPath([&](const orvt::PathConfig& p) {
                for (int refuse = 0; refuse < 2; ++refuse) {
                    // Set again before each second pass. The expected status and pixels do not
                    // change: refused submissions must not alter the result.
                    if (refuse) platform_refuse_submit(2);
                    GuardedImage dst(dw * ch, dh, orvt::randomStride(rng, dw * ch, unit),
                                     orvt::randomOffset(rng, unit));
                    // A known byte everywhere makes skipped pixels visible and lets the branch for
                    // interpolation 2 prove that nothing was written.
                    dst.fill(0x3C);
                    const int st = call(cs.fn, src, sw, sh, dst, dw, dh, m, interp, border, value);
                    SCOPED_TRACE(std::string(cs.name) + " path " + p.name + " " + std::to_string(sw) + "x" +
                                 std::to_string(sh) + " -> " + std::to_string(dw) + "x" + std::to_string(dh) +
                                 " interp " + std::to_string(interp) + " border " + std::to_string(border));
                    // Single-channel entries turn down interpolation 2 with status 6. The RGBA
                    // entries never see the value, so they are checked as usual.
                    if (ch == 1 && interp == 2) {
                        EXPECT_EQ(st, 6);
                        for (uint32_t r = 0; r < dh; ++r)
                            for (uint32_t c = 0; c < dw; ++c) ASSERT_EQ(dst.row(r)[c], 0x3C);
                    } else {
                        EXPECT_EQ(st, 0);
                        expectReference(cs.fn, src, sw, sh, dst, dw, dh, m, interp, border, value);
                    }
                    ASSERT_TRUE(orvt::intact(dst));
                }
            }, {orvt::k1Worker, orvt::k4Workers, orvt::k16Workers});
            // A failed ASSERT inside the lambda only leaves the lambda, and expectReference()
            // fails without stopping, so the rounds are ended here.
            ASSERT_FALSE(HasFailure());
        }
    }
}

// Smooth maps (rotations, scalings, shifts, a wobble), whose neighbouring
// pixels sample neighbouring source rows, on sources whose last byte ends at
// an inaccessible page: the vector rows pick such runs of pixels from a few
// rows' bytes where they fit and gather them elsewhere (near the image's
// edges and ends, steep angles, strong zooms, non-monotone runs).
TEST_P(RemapTargets, SmoothMapsEqualTheDefinition) {
    // A map from destination to source: a rotation, a scale in source pixels per destination step
    // (2.5 skips pixels, 0.4 repeats them), a shift in source pixels and the height of a sine wave
    // added to x.
    struct Warp {
        float degrees, scale, ox, oy, wobble;
    };
    // The wobble of 3 makes x run backwards in places: a column step adds about 1 from the
    // rotation, while the sine term can take away about 2.
    const Warp warps[] = {{0, 1, 0.3f, 0.2f, 0},  {10, 1, 0, 0, 0},     {-10, 1, 0.5f, -0.25f, 0}, {45, 1, 0, 0, 0},
                          {80, 1, 0, 0, 0},       {180, 1, 0, 0, 0},    {3, 2.5f, 0, 0, 0},        {0, 3.9f, 0, 0, 0},
                          {0, 5.f, 0, 0, 0},      {-7, 0.4f, 0, 0, 0},  {5, 1, 0, 0, 3.f},         {10, 1, -30.f, 12.f, 0}};
    // From wider than the 130-pixel destination down to 8 x 9, where most unscaled samples fall
    // outside the source.
    const uint32_t sources[][2] = {{152, 90}, {72, 40}, {32, 20}, {8, 9}};
    Rng rng(29);
    for (const uint32_t ch : {1u, 4u})
        for (const auto& z : sources)
            for (const Warp& wp : warps) {
                const uint32_t sw = z[0], sh = z[1], dw = 130, dh = 23;
                orvt::EdgePlane src(sw * ch, sh, 0, orvt::EdgePlane::kEndAtPage);
                rng.fill(src.data(), size_t(sw) * ch * sh);
                // expectReference() takes a GuardedImage, so it reads this copy of the same
                // pixels. Copying by rows allows the two strides to differ.
                GuardedImage copy(sw * ch, sh);
                for (uint32_t y = 0; y < sh; ++y) std::memcpy(copy.row(y), src.row(y), sw * ch);
                Maps m{GuardedImage(4 * dw, dh), GuardedImage(4 * dw, dh), 0};
                // The stride is known only once the image exists. Both maps have the same size, so
                // the stride of x serves for y as well.
                m.stride = m.x.stride();
                const float a = wp.degrees * 3.14159265f / 180, cs = std::cos(a) * wp.scale,
                            sn = std::sin(a) * wp.scale;
                for (uint32_t r = 0; r < dh; ++r)
                    for (uint32_t c = 0; c < dw; ++c) {
                        // Offsets from the destination's centre. Rows are spaced 4 apart so that
                        // 23 of them sweep about 90 source rows: with the first warp on the 152 x
                        // 90 source, pixel (0, 0) samples x = -65 + 76 + 0.3 = 11.3 and y = -46 +
                        // 45 + 0.2 = -0.8, just above the image.
                        const float u = float(c) - dw / 2.f, v = float(r) * 4 - dh * 2.f;
                        m.x.row<float>(r)[c] = cs * u - sn * v + sw / 2.f + wp.ox + wp.wobble * std::sin(0.7f * c);
                        m.y.row<float>(r)[c] = sn * u + cs * v + sh / 2.f + wp.oy;
                    }
                const std::vector<Fn> fns = ch == 1 ? std::vector<Fn>{Fn::U8, Fn::U8v2, Fn::U8v2C}
                                                    : std::vector<Fn>{Fn::RgbaBL, Fn::RgbaBLC, Fn::RgbaNN};
                orvt::forEachPath([&](const orvt::PathConfig& p) {
                    for (const Fn f : fns)
                        for (int interp : {0, 1})
                            for (int border : {0, 1, 2}) {
                                if (ch == 4 && (interp || border)) continue;  // one sampling each
                                GuardedImage dst(dw * ch, dh);
                                ASSERT_EQ(call(f, Src{src.data(), src.stride()}, sw, sh, dst, dw, dh, m, interp,
                                               border, 91),
                                          0);
                                expectReference(f, copy, sw, sh, dst, dw, dh, m, interp, border, 91);
                                ASSERT_TRUE(orvt::intact(dst));
                                ASSERT_FALSE(HasFailure()) << "path " << p.name << " " << sw << "x" << sh << "x"
                                                           << ch << " angle " << wp.degrees << " scale "
                                                           << wp.scale << " interp " << interp << " border "
                                                           << border;
                            }
                }, {orvt::k1Worker, orvt::k4Workers});
            }
}

namespace {

// The row kernels: exactly dstWidth pixels, the same sampling.
TEST_F(Remap, RowKernelsWriteTheirRowsOnly) {
    // Calls the kernels directly, without the public entries, so neither argument checks nor bands
    // are involved. Each call gets the whole source but only one row of the maps and of the
    // destination.
    Rng rng(5);
    for (int round = 0; round < 30; ++round) {
        const uint32_t sw = uint32_t(rng.range(1, 40)), sh = uint32_t(rng.range(1, 40));
        const uint32_t dw = uint32_t(rng.range(1, 60)), rows = uint32_t(rng.range(1, 5));
        GuardedImage s1(sw, sh), s4(4 * sw, sh), d1(dw, rows), d4(4 * dw, rows);
        s1.fillRandom(rng);
        s4.fillRandom(rng);
        const Maps m = randomMaps(rng, dw, rows, sw, sh, false);
        const uint8_t fill = uint8_t(rng.u32());
        for (uint32_t r = 0; r < rows; ++r) {
            RemapNN(s1.data(), sw, sh, s1.stride(), d1.row(r), dw, m.x.row<float>(r), m.y.row<float>(r), fill);
            RemapRGBA8888BLu8Z(s4.data(), dw, m.x.row<float>(r), m.y.row<float>(r), sw, sh, s4.stride(), d4.row(r));
        }
        const Img i1{s1.data(), sw, sh, s1.stride(), 1}, i4{s4.data(), sw, sh, s4.stride(), 4};
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < dw; ++c) {
                const float x = m.x.row<float>(r)[c], y = m.y.row<float>(r)[c];
                // Border 0 makes refNearest() return the value it is given, here the random fill,
                // for pixels outside.
                ASSERT_EQ(d1.row(r)[c], refNearest(i1, x, y, 0, fill)) << c << "," << r;
                for (uint32_t k = 0; k < 4; ++k) ASSERT_EQ(d4.row(r)[4 * c + k], refFourWeight(i4, x, y, k));
            }
        // Reuses d1, so the nearest-neighbour results have to be compared before this loop
        // overwrites them.
        for (uint32_t r = 0; r < rows; ++r) {
            RemapBL(s1.data(), dw, m.x.row<float>(r), m.y.row<float>(r), sw, sh, s1.stride(), d1.row(r));
            // RemapBL has no fill argument and follows the four-weight rule, where outside
            // neighbours add nothing, so refBilinear() is not the reference for it.
            for (uint32_t c = 0; c < dw; ++c)
                ASSERT_EQ(d1.row(r)[c], refFourWeight(i1, m.x.row<float>(r)[c], m.y.row<float>(r)[c], 0));
        }
        // Overwrites d4, whose bilinear pixels were compared above. This kernel takes all rows in
        // one call and is held against the C entry, which the every-path test compares with the
        // reference.
        RemapRGBA8888NNu8Z(s4.data(), sw, sh, s4.stride(), d4.data(), dw, rows, d4.stride(), m.x.as<float>(),
                           m.y.as<float>(), m.stride);
        GuardedImage e4(4 * dw, rows);
        orvRemapRGBA8888NNu8C(s4.data(), sw, sh, s4.stride(), e4.data(), dw, rows, e4.stride(), m.x.as<float>(),
                              m.y.as<float>(), m.stride);
        ASSERT_TRUE(orvt::sameRows(e4, d4));
        ASSERT_TRUE(orvt::intact(d1) && orvt::intact(d4));
    }
}

// One source of 100s, 3 x 1: the values the rules fix.
TEST_F(Remap, FixedValues) {
    // Four pixels in one row, each 10 above the last, so a bilinear sample at x inside the image
    // is 10 + 10x before rounding.
    const uint8_t src[4] = {10, 20, 30, 40};
    struct V {
        float x;
        int interp, border;
        int expect;
    };
    // Nearest at 2.5 gives column 3, so 40; rounding halves to even would give 30. Bilinear at
    // -0.5 is 200 + 0.5 * (10 - 200) = 105 with border 200 and 0.5 * 10 = 5 with border 0.
    // Interpolation 3 at 1.25 acts as bilinear: 22.5 rounds up to 23.
    const V cases[] = {
        {-0.5f, 0, 0, 0},   {-0.49f, 0, 0, 10}, {2.5f, 0, 0, 40},   {3.5f, 0, 1, 200}, {-7.f, 0, 2, 10},
        {2.f, 1, 0, 30},    {3.f, 1, 0, 40},    {3.5f, 1, 0, 20},   {3.5f, 1, 1, 120}, {-0.5f, 1, 1, 105},
        {-0.5f, 1, 0, 5},   {-0.5f, 1, 2, 10},  {4.f, 1, 1, 200},   {-1.5f, 1, 1, 200}, {9.f, 1, 2, 40},
        {1.25f, 3, 0, 23},  {std::numeric_limits<float>::quiet_NaN(), 0, 1, 200},
        {std::numeric_limits<float>::quiet_NaN(), 1, 2, 10},
    };
    for (const V& v : cases) {
        // The destination is one pixel wide; the second byte must keep 0x77, which shows that
        // nothing is written past it.
        uint8_t dst[2] = {0, 0x77};
        const float mx[1] = {v.x}, my[1] = {0.f};
        EXPECT_EQ(orvRemapu8_v2(src, 4, 1, 4, dst, 1, 1, 1, mx, my, 4, v.interp, v.border, 200), 0);
        EXPECT_EQ(dst[0], v.expect) << "x=" << v.x << " interp " << v.interp << " border " << v.border;
        EXPECT_EQ(dst[1], 0x77);
    }
    // A uniform 100 at x = -0.5: 150 with border 200, 50 with border 0.
    const uint8_t u[4] = {100, 100, 100, 100};
    // Half of the sample lies on the border: 200 + 0.5 * (100 - 200) = 150, and 0.5 * 100 = 50. A
    // border value of 200 must raise a uniform image and 0 must lower it.
    const float mx[2] = {-0.5f, -0.5f}, my[2] = {0.f, 0.f};
    uint8_t d[2];
    ASSERT_EQ(orvRemapu8_v2(u, 4, 1, 0, d, 2, 1, 0, mx, my, 0, 1, 1, 200), 0);
    EXPECT_EQ(d[0], 150);
    ASSERT_EQ(orvRemapu8(u, 4, 1, 0, d, 2, 1, 0, mx, my, 0, 1), 0);
    EXPECT_EQ(d[0], 50);
}

// A map stride of 0 means packed maps, on every entry.
TEST_F(Remap, ZeroMapStrideIsPacked) {
    const uint8_t src[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Read as packed 2 x 2 maps, these name the points (0, 0), (1, 0), (2, 3) and (3, 3), which
    // hold 1, 2, 15 and 16 in the 4 x 4 source. Any other row step would change the second row of
    // results.
    const float mx[4] = {0, 1, 2, 3}, my[4] = {0, 0, 3, 3};
    uint8_t d[4] = {};
    ASSERT_EQ(orvRemapu8(src, 4, 4, 0, d, 2, 2, 0, mx, my, 0, 0), 0);
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[1], 2);
    EXPECT_EQ(d[2], 15);
    EXPECT_EQ(d[3], 16);
    uint8_t d4[16] = {};
    // The same 16 bytes taken as a source one RGBA pixel wide and four high.
    orvRemapRGBA8888NNu8(src, 1, 4, 0, d4, 2, 2, 0, mx, my, 0);
    EXPECT_EQ(d4[0], 1);
    EXPECT_EQ(d4[4], 0);  // x = 1 is outside a one-pixel-wide source
}

TEST_F(Remap, BadArguments) {
    uint8_t src[64] = {}, dst[64];
    float m[16] = {};
    struct B {
        const uint8_t* s;
        uint32_t sw, sh, ss;
        uint8_t* d;
        uint32_t dw, dh, ds;
        const float *mx, *my;
        uint32_t ms;
    };
    // Each row spoils one thing in an otherwise valid 4 x 4 call: a null pointer, a zero size, or
    // a stride one byte too short. In the last row the width itself is the problem, as a packed
    // map row of 0x40000000 floats takes 2^32 bytes, one more than 32 bits can hold.
    const B bad[] = {
        {nullptr, 4, 4, 4, dst, 4, 4, 4, m, m, 16},  {src, 4, 4, 4, nullptr, 4, 4, 4, m, m, 16},
        {src, 4, 4, 4, dst, 4, 4, 4, nullptr, m, 16}, {src, 4, 4, 4, dst, 4, 4, 4, m, nullptr, 16},
        {src, 0, 4, 4, dst, 4, 4, 4, m, m, 16},       {src, 4, 0, 4, dst, 4, 4, 4, m, m, 16},
        {src, 4, 4, 4, dst, 0, 4, 4, m, m, 16},       {src, 4, 4, 4, dst, 4, 0, 4, m, m, 16},
        {src, 4, 4, 3, dst, 4, 4, 4, m, m, 16},       {src, 4, 4, 4, dst, 4, 4, 3, m, m, 16},
        {src, 4, 4, 4, dst, 4, 4, 4, m, m, 15},       {src, 4, 4, 4, dst, 0x40000000u, 4, 0, m, m, 0},
    };
    for (const B& b : bad) {
        // Created anew for each row, so a message logged for an earlier row cannot satisfy the
        // check.
        orvt::LogCapture log;
        std::memset(dst, 0x11, sizeof dst);
        EXPECT_EQ(orvRemapu8(b.s, b.sw, b.sh, b.ss, b.d, b.dw, b.dh, b.ds, b.mx, b.my, b.ms, 1), 3);
        EXPECT_EQ(orvRemapu8_v2(b.s, b.sw, b.sh, b.ss, b.d, b.dw, b.dh, b.ds, b.mx, b.my, b.ms, 1, 1, 9), 3);
        EXPECT_TRUE(log.has("Assert failure encountered")) << log.dump();
        // Strides grow by 4 for four-byte pixels, which keeps a short one short (12 of 16 bytes).
        // A map element stays 4 bytes, so 15 is passed unchanged: times 4 it would be 60, enough
        // for a 16-byte map row, and the call would become valid.
        orvRemapRGBA8888BLu8(b.s, b.sw, b.sh, b.ss * 4, b.d, b.dw, b.dh, b.ds * 4, b.mx, b.my, b.ms == 15 ? 15 : b.ms * 4);
        orvRemapRGBA8888NNu8(b.s, b.sw, b.sh, b.ss * 4, b.d, b.dw, b.dh, b.ds * 4, b.mx, b.my, b.ms == 15 ? 15 : b.ms * 4);
        // With no status from the RGBA entries, an untouched destination is the evidence that they
        // refused the call.
        for (uint8_t v : dst) ASSERT_EQ(v, 0x11);
    }
    // Border types beyond replicate are refused.
    EXPECT_EQ(orvRemapu8_v2(src, 4, 4, 4, dst, 4, 4, 4, m, m, 16, 0, 3, 0), 3);
    // Interpolation 2: 6 with nothing written.
    std::memset(dst, 0x11, sizeof dst);
    EXPECT_EQ(orvRemapu8(src, 4, 4, 4, dst, 4, 4, 4, m, m, 16, 2), 6);
    EXPECT_EQ(dst[0], 0x11);
}

TEST_F(Remap, Traces) {
    orvt::LogCapture log;
    uint8_t s[4] = {}, d[4];
    // One zero array serves as both maps, large enough for 2 x 2 floats at a stride of 8 bytes.
    const float m[4] = {};
    orvRemapu8_v2(s, 2, 2, 2, d, 2, 2, 2, m, m, 8, 1, 1, 7);
    // The tests match the literal trace text, so changing the wording or field order of a trace
    // breaks them. The patterns with a map pointer end at the equals sign, because the address
    // differs from run to run.
    EXPECT_TRUE(log.has("orvRemapu8_v2:borderType=1, borderValue=7", 1)) << log.dump();
    EXPECT_TRUE(log.has("orvRemapu8_v2:dstHeight=2, dstStride=2, mapX=", 1));
    orvRemapRGBA8888NNu8(s, 1, 1, 4, d, 1, 1, 4, m, m, 4);
    EXPECT_TRUE(log.has("orvRemapRGBA8888NNu8:mapX=", 1));
}

#if ORVIK_HAVE_OPENCV
// cv::remap with float maps: bilinear on its 1/32 grid is exact there, as
// here (constant and replicated borders; RGBA with border 0); nearest off
// exact halves (OpenCV rounds halves to even).
TEST_F(Remap, AgreesWithOpenCV) {
    Rng rng(3);
    for (int round = 0; round < 20; ++round) {
        const uint32_t sw = uint32_t(rng.range(2, 60)), sh = uint32_t(rng.range(2, 60));
        const uint32_t dw = uint32_t(rng.range(1, 60)), dh = uint32_t(rng.range(1, 60));
        GuardedImage src(4 * sw, sh);
        src.fillRandom(rng);
        // The grid flag leaves out NaN, infinities and exact halves, so only coordinates on which
        // both libraries agree remain.
        const Maps m = randomMaps(rng, dw, dh, sw, sh, true);
        // These cv::Mat headers refer to the existing buffers without copying, with steps in
        // bytes, so the maps and the source must outlive them.
        cv::Mat mx(int(dh), int(dw), CV_32F, m.x.data(), m.stride), my(int(dh), int(dw), CV_32F, m.y.data(), m.stride);
        // Treats the first sw bytes of each RGBA row as a gray image. Passing the full stride
        // keeps the rows lined up with those the tested entry reads.
        cv::Mat s1(int(sh), int(sw), CV_8U, src.data(), src.stride());
        cv::Mat s4(int(sh), int(sw), CV_8UC4, src.data(), src.stride());
        const uint8_t value = uint8_t(rng.u32());
        for (int border : {1, 2}) {
            for (int interp : {0, 1}) {
                GuardedImage d(dw, dh);
                ASSERT_EQ(orvRemapu8_v2(src.data(), sw, sh, src.stride(), d.data(), dw, dh, d.stride(),
                                        m.x.as<float>(), m.y.as<float>(), m.stride, interp, border, value),
                          0);
                cv::Mat e;
                // A Scalar built from one number sets only the first channel, which is enough for
                // a single-channel image.
                cv::remap(s1, e, mx, my, interp ? cv::INTER_LINEAR : cv::INTER_NEAREST,
                          border == 1 ? cv::BORDER_CONSTANT : cv::BORDER_REPLICATE, cv::Scalar(value));
                for (uint32_t r = 0; r < dh; ++r)
                    for (uint32_t c = 0; c < dw; ++c)
                        ASSERT_EQ(d.row(r)[c], e.at<uint8_t>(int(r), int(c)))
                            << "border " << border << " interp " << interp << " at " << c << "," << r
                            << " x=" << m.x.row<float>(r)[c] << " y=" << m.y.row<float>(r)[c];
            }
        }
        GuardedImage d4(4 * dw, dh);
        orvRemapRGBA8888BLu8(src.data(), sw, sh, src.stride(), d4.data(), dw, dh, d4.stride(), m.x.as<float>(),
                             m.y.as<float>(), m.stride);
        cv::Mat e4;
        // The four-weight rule drops outside neighbours, which is the same as a constant border of
        // 0 in all channels.
        cv::remap(s4, e4, mx, my, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        // Compared row by row over the pixel bytes only, because the two images may have different
        // strides.
        for (uint32_t r = 0; r < dh; ++r)
            ASSERT_EQ(std::memcmp(d4.row(r), e4.ptr(int(r)), 4 * dw), 0) << "row " << r;
    }
}
#endif

}  // namespace

namespace {

// Tiny sources against an inaccessible page: no vector load passes them.
TEST_F(Remap, TinySourcesAtThePageEnd) {
    Rng rng(13);
    const uint32_t sizes[][2] = {{1, 1}, {2, 2}, {3, 1}, {1, 3}, {2, 1}, {4, 2}};
    for (const auto& z : sizes)
        for (uint32_t ch : {1u, 4u}) {
            // The width of 67 is odd, so a row never divides evenly into vectors of two or more
            // pixels and a remainder has to be handled too.
            const uint32_t sw = z[0], sh = z[1], dw = 67, dh = 3;
            orvt::EdgePlane src(sw * ch, sh, 0, orvt::EdgePlane::kEndAtPage);
            rng.fill(src.data(), size_t(sw) * ch * sh);
            GuardedImage copy(sw * ch, sh);
            for (uint32_t y = 0; y < sh; ++y) std::memcpy(copy.row(y), src.row(y), sw * ch);
            const Maps m = randomMaps(rng, dw, dh, sw, sh, false);
            for (int interp : {0, 1})
                for (int border : {0, 1, 2}) {
                    GuardedImage dst(dw * ch, dh);
                    const Fn f = ch == 4 ? (interp ? Fn::RgbaBL : Fn::RgbaNN) : Fn::U8v2;
                    // The entries are called directly, not through call(), so that a source stride
                    // of 0, meaning packed rows, is exercised as well.
                    if (ch == 4)
                        (interp ? orvRemapRGBA8888BLu8 : orvRemapRGBA8888NNu8)(
                            src.data(), sw, sh, 0, dst.data(), dw, dh, dst.stride(), m.x.as<float>(), m.y.as<float>(),
                            m.stride);
                    else
                        ASSERT_EQ(orvRemapu8_v2(src.data(), sw, sh, 0, dst.data(), dw, dh, dst.stride(),
                                                m.x.as<float>(), m.y.as<float>(), m.stride, interp, border, 77),
                                  0);
                    // Reads the copy, whose own stride goes with it. For RGBA the border and value
                    // have no influence, so the three border rounds expect equal pixels.
                    expectReference(f, copy, sw, sh, dst, dw, dh, m, interp, border, 77);
                    ASSERT_FALSE(HasFailure()) << sw << "x" << sh << " ch " << ch << " interp " << interp;
                }
        }
}

}  // namespace
