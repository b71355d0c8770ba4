// Gradients (central differences, Sobel, Scharr), the Sobel edge image and
// the edge weighting: every entry, reference and kernel on every platform
// path and Highway target against the definition written out here, sources
// against inaccessible pages and guard bytes around every destination; the
// row kernels in the kernel harness; OpenCV where it computes the same;
// values, logs and bad arguments.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "HalideRuntime.h"
#include "filter/gradient/gradient.h"
#include "hostile.h"
#include "frame/halide/runtime_hooks.h"
#include "kernels.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"
#include "platform_control.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// ---- the definition ----

enum class Op { Central, Sobel, Scharr };
// How the two integer sums of a pixel become output: S16 and F32 keep them as they are, S16Norm
// and S8Norm divide by 8 rounding down, F32Eighth divides by 8 exactly, and Edge merges both into
// one clamped byte.
enum class Out { S16, S16Norm, S8Norm, F32, F32Eighth, Edge };

// Bytes of one component, not of one pixel: a pair takes twice this, and a plane pixel takes this
// much in each plane. The default covers S8Norm and Edge, which are single bytes.
uint32_t outBytes(Out o) {
    switch (o) {
    case Out::S16:
    case Out::S16Norm: return 2;
    case Out::F32:
    case Out::F32Eighth: return 4;
    default: return 1;
    }
}

// The two derivative sums of pixel (x, y): weights down the rows of the
// column difference, across the columns of the row difference.
void defSums(Op op, const GuardedImage& src, uint32_t x, uint32_t y, int64_t& gx, int64_t& gy) {
    // Indexed by int(op), so the rows must stay in the order of the enumerators of Op. The weights
    // add up to 1, 4 and 16, which bounds the sums at 255, 1020 and 4080, well inside int16_t.
    static const int64_t kW[3][3] = {{0, 1, 0}, {1, 2, 1}, {3, 10, 3}};
    const int64_t* w = kW[int(op)];
    // Coordinates are taken as int64_t and pixels widened before subtraction, so differences can
    // go negative. The caller must pass an interior pixel: at x = 0 or y = 0 the neighbour would
    // lie outside the image.
    auto p = [&](int64_t xx, int64_t yy) { return int64_t(src.row(uint32_t(yy))[xx]); };
    gx = gy = 0;
    // One pass gathers both directions: k steps down the rows for gx and along the columns for gy.
    // With the central weights {0, 1, 0} the terms at k = -1 and k = 1 vanish, leaving gx = p(x+1,
    // y) - p(x-1, y).
    for (int k = -1; k <= 1; ++k) {
        gx += w[k + 1] * (p(x + 1, y + k) - p(int64_t(x) - 1, y + k));
        gy += w[k + 1] * (p(x + k, y + 1) - p(x + k, int64_t(y) - 1));
    }
}

// Rounds towards minus infinity, as an arithmetic shift right by 3 does, where plain division
// would round towards zero. For -1020 it gives -((1020 + 7) / 8) = -128, while -1020 / 8 is -127;
// for 1020 both give 127.
int64_t floorDiv8(int64_t v) { return v >= 0 ? v / 8 : -((-v + 7) / 8); }

// Stores one component through memcpy, so the destination address needs no alignment. The
// normalised Sobel range is -128 to 127, which fits int8_t exactly. Edge is left out because
// definition() writes that byte itself.
void putValue(Out o, uint8_t* at, int64_t v) {
    switch (o) {
    case Out::S16: { const int16_t t = int16_t(v); std::memcpy(at, &t, 2); break; }
    case Out::S16Norm: { const int16_t t = int16_t(floorDiv8(v)); std::memcpy(at, &t, 2); break; }
    case Out::S8Norm: { const int8_t t = int8_t(floorDiv8(v)); std::memcpy(at, &t, 1); break; }
    case Out::F32: { const float t = float(v); std::memcpy(at, &t, 4); break; }
    // An integer this small divided by 8 is exact in float, so 1020 gives 127.5 and the comparison
    // with the implementations can be bit for bit.
    case Out::F32Eighth: { const float t = float(double(v) / 8.0); std::memcpy(at, &t, 4); break; }
    case Out::Edge: break;
    }
}

// The interior of the definition into want: pairs (row y-1, pair x-1) or
// the planes' pixels (x, y); the edge image into dx.
void definition(Op op, Out o, bool pairs, const GuardedImage& src, uint32_t w, uint32_t h, GuardedImage& dx,
                GuardedImage* dy) {
    const uint32_t e = outBytes(o);
    // Written as y + 1 < h because h - 1 would wrap for an unsigned height of 0. Heights and
    // widths of 1 or 2 have no interior, so the loops write nothing and the destination keeps its
    // prior bytes.
    for (uint32_t y = 1; y + 1 < h; ++y)
        for (uint32_t x = 1; x + 1 < w; ++x) {
            int64_t gx, gy;
            defSums(op, src, x, y, gx, gy);
            if (o == Out::Edge) {
                // The sum of magnitudes can reach well over a byte, so it is clamped: a full
                // vertical step gives 1020 + 0 and is stored as 255. This branch leaves dy alone,
                // which is why edge callers may pass null for it.
                dx.row(y)[x] = uint8_t(std::min<int64_t>(std::llabs(gx) + std::llabs(gy), 255));
            } else if (pairs) {
                // Pair images hold just the interior, hence the shift by one row and one pair. For
                // int16_t and x = 3 the pair starts at byte 2 * 2 * 2 = 8, with gx there and gy at
                // byte 10.
                putValue(o, dx.row(y - 1) + size_t(x - 1) * 2 * e, gx);
                putValue(o, dx.row(y - 1) + size_t(x - 1) * 2 * e + e, gy);
            } else {
                // Planes have the geometry of the source, so there is no shift and the one-pixel
                // frame stays as it was. Here dy must not be null.
                putValue(o, dx.row(y) + size_t(x) * e, gx);
                putValue(o, dy->row(y) + size_t(x) * e, gy);
            }
        }
}

// ---- the forms ----

// Pairs or planes of an 8-bit image. A form with `fixedStride` computes its
// output stride itself (the packed row).
using PairsFn = std::function<void(const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* g, uint32_t gs)>;
using PlanesFn = std::function<void(const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dx, uint8_t* dy,
                                    uint32_t ds)>;

// One row of the table of implementations: what it computes (op, out), how it lays the result out
// (pairs, fixedStride) and how to call it. checkCase needs nothing else to build the expected
// image and run the form.
struct Form {
    const char* name;
    Op op;
    Out out;
    // Decides both the destination geometry and which callable is used: pairsFn when true,
    // planesFn when false. The other one is left empty, and calling an empty std::function throws.
    bool pairs;
    bool fixedStride;
    bool checks;  // reports bad arguments (not the references)
    PairsFn pairsFn;
    PlanesFn planesFn;
};

// Gives the byte buffers of the test the element type an implementation expects. Nothing is
// converted or checked here; strides and offsets are chosen with the element size in mind by the
// callers.
template <class T>
T* as(uint8_t* p) {
    return reinterpret_cast<T*>(p);
}

// Wraps a call in a lambda with the PairsFn signature. The call text refers to the lambda's own
// names (s, w, h, ss, gp, gs), so these are part of the macro's contract and can't be renamed
// alone. The casts to void quiet warnings for forms that take no output stride.
#define ORVT_PAIRS(call, T)                                                                         \
    [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* g, uint32_t gs) {            \
        (void)gs;                                                                                   \
        auto* gp = as<T>(g);                                                                        \
        (void)gp;                                                                                   \
        call;                                                                                       \
    }
// The same for two planes: px and py are the typed destinations and ds is the stride they share.
// Forms without an output stride simply leave ds out of the call.
#define ORVT_PLANES(call, T)                                                                                    \
    [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dx, uint8_t* dy, uint32_t ds) {           \
        (void)ds;                                                                                               \
        auto* px = as<T>(dx);                                                                                   \
        auto* py = as<T>(dy);                                                                                   \
        call;                                                                                                   \
    }

// The table is built at first use and then shared. Fields follow the order of Form, and the {}
// entries leave the callable of the other layout empty. The name is used in failure messages, so
// it should match the function in the call.
const std::vector<Form>& forms() {
    // The suffix alone doesn't tell the scaling: among the int16_t Sobel forms the _v2 entries are
    // expected to be divided by 8 and the _v3 entries to hold raw sums. The Out value is what the
    // comparison goes by.
    static const std::vector<Form> f = {
        // central differences
        {"orvImageGradientInterleaveds16", Op::Central, Out::S16, true, true, true,
         ORVT_PAIRS(orvImageGradientInterleaveds16(s, w, h, ss, gp), int16_t), {}},
        {"orvImageGradientInterleaveds16_v2", Op::Central, Out::S16, true, false, true,
         ORVT_PAIRS(orvImageGradientInterleaveds16_v2(s, w, h, ss, gp, gs), int16_t), {}},
        {"orvImageGradientInterleaveds16C", Op::Central, Out::S16, true, false, false,
         ORVT_PAIRS(orvImageGradientInterleaveds16C(s, w, h, ss, gp, gs), int16_t), {}},
        {"orvImageGradientInterleavedf32", Op::Central, Out::F32, true, true, false,
         ORVT_PAIRS(orvImageGradientInterleavedf32(s, w, h, ss, gp), float), {}},
        {"orvImageGradientInterleavedf32_v2", Op::Central, Out::F32, true, false, true,
         ORVT_PAIRS(orvImageGradientInterleavedf32_v2(s, w, h, ss, gp, gs), float), {}},
        {"orvImageGradientInterleavedf32C", Op::Central, Out::F32, true, false, false,
         ORVT_PAIRS(orvImageGradientInterleavedf32C(s, w, h, ss, gp, gs), float), {}},
        {"orvImageGradientPlanars16", Op::Central, Out::S16, false, true, true, {},
         ORVT_PLANES(orvImageGradientPlanars16(s, w, h, ss, px, py), int16_t)},
        {"orvImageGradientPlanars16_v2", Op::Central, Out::S16, false, false, true, {},
         ORVT_PLANES(orvImageGradientPlanars16_v2(s, w, h, ss, px, py, ds), int16_t)},
        {"orvImageGradientPlanars16C", Op::Central, Out::S16, false, false, false, {},
         ORVT_PLANES(orvImageGradientPlanars16C(s, w, h, ss, px, py, ds), int16_t)},
        {"orvImageGradientPlanarf32", Op::Central, Out::F32, false, true, false, {},
         ORVT_PLANES(orvImageGradientPlanarf32(s, w, h, ss, px, py), float)},
        {"orvImageGradientPlanarf32_v2", Op::Central, Out::F32, false, false, true, {},
         ORVT_PLANES(orvImageGradientPlanarf32_v2(s, w, h, ss, px, py, ds), float)},
        {"orvImageGradientPlanarf32C", Op::Central, Out::F32, false, false, false, {},
         ORVT_PLANES(orvImageGradientPlanarf32C(s, w, h, ss, px, py, ds), float)},
        // Sobel
        {"orvImageGradientSobelInterleaveds16", Op::Sobel, Out::S16Norm, true, true, true,
         ORVT_PAIRS(orvImageGradientSobelInterleaveds16(s, w, h, ss, gp), int16_t), {}},
        {"orvImageGradientSobelInterleaveds16_v2", Op::Sobel, Out::S16Norm, true, false, true,
         ORVT_PAIRS(orvImageGradientSobelInterleaveds16_v2(s, w, h, ss, gp, gs), int16_t), {}},
        {"orvImageGradientSobelInterleaveds16_v3", Op::Sobel, Out::S16, true, false, true,
         ORVT_PAIRS(orvImageGradientSobelInterleaveds16_v3(s, w, h, ss, gp, gs), int16_t), {}},
        {"orvImageGradientSobelInterleaveds16_v2C", Op::Sobel, Out::S16Norm, true, false, false,
         ORVT_PAIRS(orvImageGradientSobelInterleaveds16_v2C(s, w, h, ss, gp, gs), int16_t), {}},
        {"orvImageGradientSobelInterleaveds16_v3C", Op::Sobel, Out::S16, true, false, false,
         ORVT_PAIRS(orvImageGradientSobelInterleaveds16_v3C(s, w, h, ss, gp, gs), int16_t), {}},
        {"orvImageGradientSobelPlanars16", Op::Sobel, Out::S16Norm, false, true, true, {},
         ORVT_PLANES(orvImageGradientSobelPlanars16(s, w, h, ss, px, py), int16_t)},
        {"orvImageGradientSobelPlanars16_v2", Op::Sobel, Out::S16Norm, false, false, true, {},
         ORVT_PLANES(orvImageGradientSobelPlanars16_v2(s, w, h, ss, px, py, ds), int16_t)},
        {"orvImageGradientSobelPlanars16_v3", Op::Sobel, Out::S16, false, false, true, {},
         ORVT_PLANES(orvImageGradientSobelPlanars16_v3(s, w, h, ss, px, py, ds), int16_t)},
        {"orvImageGradientSobelPlanars16_v2C", Op::Sobel, Out::S16Norm, false, false, false, {},
         ORVT_PLANES(orvImageGradientSobelPlanars16_v2C(s, w, h, ss, px, py, ds), int16_t)},
        {"orvImageGradientSobelPlanars16_v3C", Op::Sobel, Out::S16, false, false, false, {},
         ORVT_PLANES(orvImageGradientSobelPlanars16_v3C(s, w, h, ss, px, py, ds), int16_t)},
        {"orvImageGradientSobelPlanars8", Op::Sobel, Out::S8Norm, false, true, true, {},
         ORVT_PLANES(orvImageGradientSobelPlanars8(s, w, h, ss, px, py), int8_t)},
        {"orvImageGradientSobelPlanars8_v2", Op::Sobel, Out::S8Norm, false, false, true, {},
         ORVT_PLANES(orvImageGradientSobelPlanars8_v2(s, w, h, ss, px, py, ds), int8_t)},
        {"orvImageGradientSobelPlanars8_v2C", Op::Sobel, Out::S8Norm, false, false, false, {},
         ORVT_PLANES(orvImageGradientSobelPlanars8_v2C(s, w, h, ss, px, py, ds), int8_t)},
        {"orvImageGradientSobelInterleavedf32", Op::Sobel, Out::F32Eighth, true, true, true,
         ORVT_PAIRS(orvImageGradientSobelInterleavedf32(s, w, h, ss, gp), float), {}},
        {"orvImageGradientSobelInterleavedf32_v2", Op::Sobel, Out::F32Eighth, true, false, true,
         ORVT_PAIRS(orvImageGradientSobelInterleavedf32_v2(s, w, h, ss, gp, gs), float), {}},
        {"orvImageGradientSobelInterleavedf32C", Op::Sobel, Out::F32Eighth, true, false, false,
         ORVT_PAIRS(orvImageGradientSobelInterleavedf32C(s, w, h, ss, gp, gs), float), {}},
        {"orvImageGradientSobelPlanarf32", Op::Sobel, Out::F32Eighth, false, true, true, {},
         ORVT_PLANES(orvImageGradientSobelPlanarf32(s, w, h, ss, px, py), float)},
        {"orvImageGradientSobelPlanarf32_v2", Op::Sobel, Out::F32Eighth, false, false, true, {},
         ORVT_PLANES(orvImageGradientSobelPlanarf32_v2(s, w, h, ss, px, py, ds), float)},
        {"orvImageGradientSobelPlanarf32C", Op::Sobel, Out::F32Eighth, false, false, false, {},
         ORVT_PLANES(orvImageGradientSobelPlanarf32C(s, w, h, ss, px, py, ds), float)},
        // Scharr
        {"orvImageGradientScharrInterleaveds16", Op::Scharr, Out::S16, true, false, true,
         ORVT_PAIRS(orvImageGradientScharrInterleaveds16(s, w, h, ss, gp, gs), int16_t), {}},
        {"orvImageGradientScharrInterleaveds16C", Op::Scharr, Out::S16, true, false, false,
         ORVT_PAIRS(orvImageGradientScharrInterleaveds16C(s, w, h, ss, gp, gs), int16_t), {}},
    };
    return f;
}

// Heights around every threshold: the kernels' 3 and 4 rows, the planar
// Sobel's 20, the bands' 30, 60 rows per worker.
const std::vector<uint32_t>& heights() {
    // Heights 1 and 2 have no interior and so check that nothing is written. Most of the others
    // come as neighbours, such as 29, 30 and 31, so that both sides of a threshold are met.
    static const std::vector<uint32_t> v = {1,  2,  3,  4,  5,  6,  7,  8,  19, 20,  21,  28,  29,
                                            30, 31, 32, 59, 60, 61, 62, 64, 121, 122, 241, 243};
    return v;
}

// The geometry of one run. Strides and offsets are in bytes, for float destinations too, and ds
// applies to both planes when there are two.
struct Case {
    uint32_t w, h, ss, ds, srcOff, dstOff;
};

// Draws a size and a layout for a form. The width is at least 3 in every branch, so that c.w - 2,
// the number of pairs in a row, is at least 1 and the unsigned subtraction can't wrap.
Case randomCase(Rng& rng, const Form& f, uint32_t minW = 3) {
    Case c;
    switch (rng.range(0, 3)) {
    case 0: c.w = uint32_t(rng.range(3, 16)); break;
    // Widths within 4 of 128, 256 or 384, where a kernel working in groups of 128 pixels changes
    // between whole groups and a rest.
    case 1: c.w = uint32_t(rng.range(1, 3)) * 128 + uint32_t(rng.range(-4, 4)); break;
    // Multiples of 8 up to 160.
    case 2: c.w = uint32_t(rng.range(1, 20)) * 8; break;
    default: c.w = uint32_t(rng.range(17, 300)); break;
    }
    c.w = std::max(c.w, minW);
    c.h = heights()[size_t(rng.range(0, int64_t(heights().size()) - 1))];
    const uint32_t e = outBytes(f.out);
    // The bytes of a destination row that belong to the image. For w = 10 and int16_t, pairs take
    // 8 * 2 * 2 = 32 bytes and a plane takes 20.
    const uint32_t outRow = f.pairs ? (c.w - 2) * 2 * e : c.w * e;
    // Mostly aligned layouts, which the kernel paths take, sometimes any.
    const bool alignedCase = rng.range(0, 2) > 0;
    // Rounds the width up to a multiple of 4 and adds up to 12 spare bytes: w = 10 gives a stride
    // of 12, 16, 20 or 24. The other layouts take whatever randomStride returns for the width.
    c.ss = alignedCase ? (c.w + 3) / 4 * 4 + 4 * uint32_t(rng.range(0, 3)) : orvt::randomStride(rng, c.w);
    // A fixed-stride form works out its own packed stride, so the test's images must use exactly
    // outRow or its rows would land elsewhere. Otherwise aligned cases round up to 8 bytes: an
    // outRow of 20 gives 24, 32 or 40.
    c.ds = f.fixedStride ? outRow
                         : alignedCase ? (outRow + 7) / 8 * 8 + 8 * uint32_t(rng.range(0, 2))
                                       : orvt::randomStride(rng, outRow, e);
    // Aligned cases start the source at offset 0, 4 or 8 and the destination at 0 or 8, which
    // keeps the alignment that the strides were given.
    c.srcOff = alignedCase ? 4 * uint32_t(rng.range(0, 2)) : orvt::randomOffset(rng);
    c.dstOff = alignedCase ? 8 * uint32_t(rng.range(0, 1)) : orvt::randomOffset(rng, e);
    return c;
}

// One form on one case, every path: the interior equal to the definition,
// every other byte of the destinations as it was, nothing read outside the
// source (its rows end or start at an inaccessible page).
void checkCase(Rng& rng, const Form& f, const Case& c, const char* target) {
    // The ASSERT macros below return from this function alone, so callers must look at
    // HasFatalFailure() before going on.
    const uint32_t e = outBytes(f.out);
    const uint32_t outRow = f.pairs ? (c.w - 2) * 2 * e : c.w * e;
    // A pair image of a source with 2 rows or fewer has no rows. One row is still allotted, so
    // there is a destination to watch, and the test also avoids the wrap of h - 2 at h = 1.
    const uint32_t outRows = f.pairs ? (c.h > 2 ? c.h - 2 : 1) : c.h;
    GuardedImage src(c.w, c.h, c.ss, c.srcOff);
    src.fillRandom(rng);
    // Random prior contents shared by the expected and the actual images. Anything written outside
    // the interior then shows up as a difference, which a destination cleared to zero could hide.
    GuardedImage priorX(outRow, outRows, c.ds, c.dstOff), priorY(outRow, outRows, c.ds, c.dstOff);
    priorX.fillRandom(rng);
    priorY.fillRandom(rng);
    GuardedImage wantX(outRow, outRows, c.ds, c.dstOff), wantY(outRow, outRows, c.ds, c.dstOff);
    // The expected image is the prior with the interior laid over it, so one comparison of rows
    // covers both the values and the untouched frame.
    wantX.copyRowsFrom(priorX);
    wantY.copyRowsFrom(priorY);
    definition(f.op, f.out, f.pairs, src, c.w, c.h, wantX, &wantY);
    // The side is drawn at random, so over many cases both reads past the end and reads before the
    // start are met.
    const auto side = rng.range(0, 1) ? orvt::EdgePlane::kEndAtPage : orvt::EdgePlane::kStartAtPage;
    // The implementations read this copy, while the definition has read src itself. Both hold the
    // same pixels, and the case's stride applies to both.
    const orvt::EdgePlane fenced = orvt::fencedCopy(src, side);

    for (const auto& path : orvt::pathsWithFailures()) {
        GuardedImage gotX(outRow, outRows, c.ds, c.dstOff), gotY(outRow, outRows, c.ds, c.dstOff);
        // Each path starts from the prior contents again, so a path that writes nothing can't pass
        // on the results of the one before.
        gotX.copyRowsFrom(priorX);
        gotY.copyRowsFrom(priorY);
        // Changes platform state shared by the process, so the call under test has to come between
        // this and platform_reset().
        path.apply();
        if (f.pairs) f.pairsFn(fenced.data(), c.w, c.h, c.ss, gotX.data(), c.ds);
        else f.planesFn(fenced.data(), c.w, c.h, c.ss, gotX.data(), gotY.data(), c.ds);
        // Must come before the assertions: a failing ASSERT returns at once and would leave the
        // path's settings in force for later tests.
        platform_reset();
        const auto ctx = ::testing::Message() << f.name << " " << target << " " << path.name << " w=" << c.w
                                              << " h=" << c.h << " ss=" << c.ss << " ds=" << c.ds
                                              << " off=" << c.srcOff << "/" << c.dstOff;
        ASSERT_TRUE(orvt::sameRows(wantX, gotX, e)) << ctx;
        // A pairs form is never given gotY, so there both sides still hold the prior contents. For
        // planes this is the check of dy.
        ASSERT_TRUE(orvt::sameRows(wantY, gotY, e)) << ctx;
        // sameRows compares the rows of the image; this adds the guard bytes around them, which
        // the definition doesn't describe.
        ASSERT_TRUE(orvt::intact(gotX)) << ctx;
        ASSERT_TRUE(orvt::intact(gotY)) << ctx;
    }
}

// Declares the fixture and instantiates its TEST_P tests once for each Highway target that this
// build and processor support. GetParam() is the target in force during the run.
HWY_BEFORE_TEST(GradientTargets);

TEST_P(GradientTargets, EveryPathEqualsDefinition) {
    // The seed is fixed and the generator local, so every target sees the same series of cases and
    // a failure can be repeated.
    Rng rng(0x96ad);
    const char* target = hwy::TargetName(GetParam());
    for (const Form& f : forms())
        for (int i = 0; i < 4; ++i) {
            checkCase(rng, f, randomCase(rng, f), target);
            // Stops at the first failing case; without it the remaining forms would go on and bury
            // the first message.
            if (HasFatalFailure()) return;
        }
}

// The kernel paths' edges: heights at the single-thread and band gates,
// odd heights, widths of 4 and 8 multiples and not, a stride of 4 bytes
// (a 4-pixel packed image, whose rows the kernels must not read past).
TEST_P(GradientTargets, KernelPathEdges) {
    Rng rng(0x96ae);
    const char* target = hwy::TargetName(GetParam());
    for (const Form& f : forms()) {
        const uint32_t e = outBytes(f.out);
        // Width 4 leaves 2 interior pixels, 8 is a plain multiple of 8, and 36 and 132 are
        // multiples of 4 but not of 8.
        for (uint32_t w : {4u, 8u, 36u, 132u}) {
            for (uint32_t h : {3u, 4u, 5u, 19u, 20u, 29u, 30u, 61u}) {
                // Recomputed here because this case is built by hand and not by randomCase; the
                // formula must agree with the one in checkCase.
                const uint32_t outRow = f.pairs ? (w - 2) * 2 * e : w * e;
                // The source is packed (stride w) at offset 0. The destination stride is rounded
                // up to 8 unless the form fixes it: int8_t planes at w = 36 get 40, int16_t pairs
                // at w = 36 have 34 * 4 = 136 already.
                checkCase(rng, f, Case{w, h, w, f.fixedStride ? outRow : (outRow + 7) / 8 * 8, 0, 0}, target);
                if (HasFatalFailure()) return;
            }
        }
    }
}

// ---- the float-image Sobel ----

float fget(const GuardedImage& img, uint32_t x, uint32_t y) {
    float v;
    // Goes through memcpy because the images are byte buffers; x counts floats, while the rows are
    // stepped in bytes.
    std::memcpy(&v, img.row(y) + 4 * size_t(x), 4);
    return v;
}
void fput(GuardedImage& img, uint32_t x, uint32_t y, float v) { std::memcpy(img.row(y) + 4 * size_t(x), &v, 4); }

// The reference's rounding order, or the kernel's.
void sobelFloatDefinition(bool kernelOrder, const GuardedImage& src, uint32_t w, uint32_t h, GuardedImage& dx,
                          GuardedImage& dy, uint32_t firstRow, uint32_t endRow) {
    // Rows run from firstRow up to but not including endRow, cut down to the interior: 0 and h
    // select every interior row. Widths and heights under 3 write nothing.
    for (uint32_t y = std::max(firstRow, 1u); y + 1 < h && y < endRow; ++y)
        for (uint32_t x = 1; x + 1 < w; ++x) {
            auto p = [&](uint32_t xx, uint32_t yy) { return fget(src, xx, yy); };
            // The difference below minus above in one column, used for gy in both orders.
            auto d = [&](uint32_t xx) { return p(xx, y + 1) - p(xx, y - 1); };
            float gx, gy;
            // Both orders compute the same sums on paper but round at different points. With 1e8
            // at the top of both side columns and 1 in the middle of the right one, the kernel's
            // order loses the 1 and gives 0, while the reference gives 2 * 0.125 = 0.25.
            if (kernelOrder) {
                // Kernel order for gx: each column is smoothed first (twice the middle plus above
                // in one fused step, then below) and the two smoothed columns are subtracted
                // afterwards.
                auto s = [&](uint32_t xx) { return std::fma(p(xx, y), 2.0f, p(xx, y - 1)) + p(xx, y + 1); };
                gx = (s(x + 1) - s(x - 1)) * 0.125f;
                // The left neighbour is added inside the fused step and the right one after it.
                // The reference does it the other way round, and float addition isn't associative,
                // so the two lines can't be merged.
                gy = (std::fma(d(x), 2.0f, d(x - 1)) + d(x + 1)) * 0.125f;
            } else {
                // Reference order for gx: differences along each row first, a above, c at the
                // pixel's own row and b below; then 2c + a fused, then b.
                const float a = p(x + 1, y - 1) - p(x - 1, y - 1), c = p(x + 1, y) - p(x - 1, y),
                            b = p(x + 1, y + 1) - p(x - 1, y + 1);
                gx = (std::fma(c, 2.0f, a) + b) * 0.125f;
                gy = (std::fma(d(x), 2.0f, d(x + 1)) + d(x - 1)) * 0.125f;
            }
            fput(dx, x, y, gx);
            fput(dy, x, y, gy);
        }
}

// Integer-valued float images: every path equals the definition; any
// values: the kernel and the reference each in their own rounding order.
TEST_P(GradientTargets, FloatImageSobel) {
    Rng rng(0xf32f);
    const char* target = hwy::TargetName(GetParam());
    for (int i = 0; i < 24; ++i) {
        // The first four rounds take the small widths 4, 8, 12 and 16; the rest are random from 3
        // to 300.
        const uint32_t w = i < 4 ? 4 * uint32_t(i + 1) : uint32_t(rng.range(3, 300));
        const uint32_t h = heights()[size_t(rng.range(0, int64_t(heights().size()) - 1))];
        // Even rounds use whole numbers. Within 1000 either way the sums stay at or below 8000,
        // which float holds exactly, as it does an eighth of them, so the rounding order can't
        // show.
        const bool integral = i % 2 == 0;
        // Strides are in bytes: half the time tightly packed at 4 * w, otherwise random.
        const uint32_t ss = rng.range(0, 1) ? 4 * w : orvt::randomStride(rng, 4 * w, 4);
        const uint32_t ds = rng.range(0, 1) ? 4 * w : orvt::randomStride(rng, 4 * w, 4);
        GuardedImage src(4 * w, h, ss);
        if (integral) {
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) fput(src, x, y, float(rng.range(-1000, 1000)));
        } else {
            orvt::sprinkleFloats(src, rng, 100.f);
        }
        GuardedImage prior(4 * w, h, ds);
        prior.fillRandom(rng);
        // Checks one function: the expected planes are built once in the given rounding order,
        // then the call is repeated on each path. It captures the round's source, sizes and prior
        // contents by reference.
        auto run = [&](const char* name, const std::function<void(float*, float*)>& call, bool kernelOrder) {
            GuardedImage wantX(4 * w, h, ds), wantY(4 * w, h, ds), gotX(4 * w, h, ds), gotY(4 * w, h, ds);
            for (GuardedImage* g : {&wantX, &wantY, &gotX, &gotY}) g->copyRowsFrom(prior);
            sobelFloatDefinition(kernelOrder, src, w, h, wantX, wantY, 0, h);
            // NaNs of the same meaning may differ in their bits, which a byte comparison would
            // report. The random prior bytes in the frame can form NaNs as well, so the expected
            // and the actual planes must both be treated.
            for (GuardedImage* g : {&wantX, &wantY}) orvt::canonicalNaNs(*g);
            orvt::forEachPath([&](const orvt::PathConfig& path) {
                // The two result images are reused from path to path and have been altered by
                // canonicalNaNs, so they are filled afresh before each call.
                gotX.copyRowsFrom(prior);
                gotY.copyRowsFrom(prior);
                call(gotX.as<float>(), gotY.as<float>());
                orvt::canonicalNaNs(gotX);
                orvt::canonicalNaNs(gotY);
                const auto ctx = ::testing::Message()
                                 << name << " " << target << " " << path.name << " w=" << w << " h=" << h;
                // A failure here leaves just the inner lambda; the check at the end of the round
                // is what ends the test.
                ASSERT_TRUE(orvt::sameRows(wantX, gotX, 4)) << ctx;
                ASSERT_TRUE(orvt::sameRows(wantY, gotY, 4)) << ctx;
                ASSERT_TRUE(orvt::intact(gotX) && orvt::intact(gotY)) << ctx;
            });
        };
        const float* s = src.as<float>();
        // The reference function is held to its own rounding order for any values, whole or not.
        run("orvImageGradientSobelPlanarf32f32C",
            [&](float* x, float* y) { orvImageGradientSobelPlanarf32f32C(s, w, h, ss, x, y, ds); }, false);
        // The kernel is called directly and held to the kernel's order, so it is covered whatever
        // the public entry would choose for this size.
        run("GradientSobelPlanarf32f32Z", [&](float* x, float* y) { GradientSobelPlanarf32f32Z(s, w, h, ss, x, y, ds); },
            true);
        // The public entries may reach either order depending on the path, so they are compared on
        // whole numbers alone, where both orders agree.
        if (integral) {
            run("orvImageGradientSobelPlanarf32f32_v2",
                [&](float* x, float* y) { orvImageGradientSobelPlanarf32f32_v2(s, w, h, ss, x, y, ds); }, false);
            // This form takes no destination stride, so it is comparable just when the rows are
            // packed.
            if (ds == 4 * w)
                run("orvImageGradientSobelPlanarf32f32",
                    [&](float* x, float* y) { orvImageGradientSobelPlanarf32f32(s, w, h, ss, x, y); }, false);
        }
        if (HasFatalFailure()) return;
    }
}

// ---- the Sobel edge image ----

using EdgeFn = std::function<void(const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds)>;

// An implementation of the edge image. With packed set, the callable ignores both strides it is
// handed, so the cases for it must have ss and ds equal to the width.
struct EdgeForm {
    const char* name;
    bool packed;
    EdgeFn fn;
};

// Built at first use like forms(). One signature serves all the entries, so checkEdgeCase needs no
// special case for the packed one; keeping its strides equal to w is up to the test that picks the
// cases.
const std::vector<EdgeForm>& edgeForms() {
    static const std::vector<EdgeForm> f = {
        {"orvFilterSobel3x3u8", true,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t, uint8_t* d, uint32_t) { orvFilterSobel3x3u8(s, w, h, d); }},
        {"orvFilterSobel3x3u8_v2", false,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) {
             orvFilterSobel3x3u8_v2(s, w, h, ss, d, ds);
         }},
        {"orvFilterSobel3x3u8_v2C", false,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) {
             orvFilterSobel3x3u8_v2C(s, w, h, ss, d, ds);
         }},
    };
    return f;
}

// The counterpart of checkCase for a single byte plane. Patches 5 wide and 7 high are laid over
// the noise: pixels 0 to 4 of rows 0 to 6 become 0, and pixels 5 to 9 of rows 14 to 20 become 255,
// since (1 + 2) % 3 is 0 and 1 is odd.
void checkEdgeCase(Rng& rng, const EdgeForm& f, const Case& c, const char* target) {
    GuardedImage src(c.w, c.h, c.ss, c.srcOff);
    src.fillRandom(rng);
    // Strong edges as well as noise: flat patches of 0 and 255.
    for (uint32_t y = 0; y < c.h; ++y)
        for (uint32_t x = 0; x < c.w; ++x)
            if ((x / 5 + y / 7) % 3 == 0) src.row(y)[x] = (x / 5) % 2 ? 255 : 0;
    GuardedImage prior(c.w, c.h, c.ds, c.dstOff), want(c.w, c.h, c.ds, c.dstOff);
    prior.fillRandom(rng);
    want.copyRowsFrom(prior);
    // Null is allowed for dy because the edge output goes into the first image alone. The want
    // image already holds the prior frame, which definition() leaves as it is.
    definition(Op::Sobel, Out::Edge, false, src, c.w, c.h, want, nullptr);
    const auto side = rng.range(0, 1) ? orvt::EdgePlane::kEndAtPage : orvt::EdgePlane::kStartAtPage;
    const orvt::EdgePlane fenced = orvt::fencedCopy(src, side);
    for (const auto& path : orvt::pathsWithFailures()) {
        GuardedImage got(c.w, c.h, c.ds, c.dstOff);
        // Starts from the same prior bytes as want, so the frame is part of the comparison on each
        // path.
        got.copyRowsFrom(prior);
        path.apply();
        f.fn(fenced.data(), c.w, c.h, c.ss, got.data(), c.ds);
        // As in checkCase, the platform is restored before an assertion can return.
        platform_reset();
        const auto ctx = ::testing::Message() << f.name << " " << target << " " << path.name << " w=" << c.w
                                              << " h=" << c.h << " ss=" << c.ss << " ds=" << c.ds
                                              << " off=" << c.srcOff << "/" << c.dstOff;
        ASSERT_TRUE(orvt::sameRows(want, got)) << ctx;
        ASSERT_TRUE(orvt::intact(got)) << ctx;
    }
}

// Every path: the WMU bands (aligned rows and staged ones, the odd last
// row), the scalar-unit bands, the reference; lock and scratch failures.
TEST_P(GradientTargets, SobelEdgeImage) {
    Rng rng(0x50be1);
    const char* target = hwy::TargetName(GetParam());
    // Fields are w, h, ss, ds, srcOff, dstOff. The last two cases have a width or a height of 2
    // and so no interior; there the whole destination must survive.
    const Case fixed[] = {
        {128, 3, 128, 128, 0, 0},   {128, 4, 128, 128, 0, 0},   {128, 5, 128, 128, 0, 0},
        {130, 21, 131, 133, 1, 3},  {256, 81, 256, 256, 0, 0},  {64, 16, 64, 64, 0, 0},
        {64, 17, 72, 80, 0, 0},     {127, 66, 128, 128, 0, 0},  {200, 161, 256, 384, 0, 0},
        {300, 163, 301, 303, 5, 7}, {2, 5, 2, 2, 0, 0},         {9, 2, 9, 9, 0, 0},
    };
    for (const EdgeForm& f : edgeForms()) {
        for (const Case& c : fixed) {
            // The packed entry can run just those cases whose strides both equal the width, such
            // as 256 x 81 with strides of 256.
            if (f.packed && (c.ss != c.w || c.ds != c.w)) continue;
            checkEdgeCase(rng, f, c, target);
            if (HasFatalFailure()) return;
        }
        for (int i = 0; i < 6; ++i) {
            Case c;
            // Half the widths are anything from 3 to 300, the other half lie within 3 of 128, 256
            // or 384.
            c.w = uint32_t(rng.range(0, 1) ? rng.range(3, 300) : 128 * rng.range(1, 3) + rng.range(-3, 3));
            c.h = heights()[size_t(rng.range(0, int64_t(heights().size()) - 1))];
            const bool al = rng.range(0, 1);
            // A packed form gets the width as its stride whatever al says. Aligned cases round up
            // to 128, so w = 130 gives 256; al also sets both offsets to 0 below.
            c.ss = f.packed ? c.w : al ? (c.w + 127) / 128 * 128 : orvt::randomStride(rng, c.w);
            c.ds = f.packed ? c.w : al ? (c.w + 127) / 128 * 128 : orvt::randomStride(rng, c.w);
            c.srcOff = al ? 0 : orvt::randomOffset(rng);
            c.dstOff = al ? 0 : orvt::randomOffset(rng);
            checkEdgeCase(rng, f, c, target);
            if (HasFatalFailure()) return;
        }
    }
}


// ---- the row kernels in the harness ----

// A kernel over three source rows: its output row 1 into dst (pairs), or
// the planes' row 1 as dx then dy.
template <class Call>
orvt::KernelRow planarKernel(uint32_t e, Call call) {
    // The harness hands over one output row and compares it, while these kernels write row 1 of
    // two separate planes. This adapter gives the kernel two small planes and carries row 1 of
    // each in and out. It captures by value, because the returned function outlives this call.
    return [=](const uint8_t* const* src, uint8_t* dst, uint32_t width) {
        // Bytes of one row of one plane, also used as the planes' stride, so row 1 starts at
        // offset row.
        const uint32_t row = width * e;
        // Room for row 0 and row 1 plus 8 spare bytes. The kernel gets three source rows, so row 1
        // is the one interior row and no row 2 is needed.
        std::vector<uint8_t> dx(2 * size_t(row) + 8), dy(2 * size_t(row) + 8);
        // The harness's bytes are copied in first, so the pixels that the kernel leaves alone, the
        // first and the last, come back unchanged and can be compared.
        std::memcpy(dx.data() + row, dst, row);
        std::memcpy(dy.data() + row, dst + row, row);
        // The kernel gets src[0] and a stride instead of three row pointers, so it relies on the
        // harness having laid the rows out at kernelRowStride apart.
        call(src[0], width, orvt::kernelRowStride(width, 1), dx.data(), dy.data(), row);
        // Back into the layout that planesRef uses: dx in the first half of dst, dy in the second.
        std::memcpy(dst, dx.data() + row, row);
        std::memcpy(dst + row, dy.data() + row, row);
    };
}

// Translates the test's own enumerations into the library's. The test keeps its own so that the
// definition above doesn't depend on library types. S16Norm and S8Norm map to the Shift3 outputs,
// an arithmetic shift by 3 being the same as floorDiv8.
orv::GradKind kindOf(Op op, Out o, bool pairs) {
    const orv::GradOp gop = op == Op::Central ? orv::GradOp::Central : op == Op::Sobel ? orv::GradOp::Sobel : orv::GradOp::Scharr;
    orv::GradOut go = orv::GradOut::S16;
    switch (o) {
    case Out::S16: go = orv::GradOut::S16; break;
    case Out::S16Norm: go = orv::GradOut::S16Shift3; break;
    case Out::S8Norm: go = orv::GradOut::S8Shift3; break;
    case Out::F32: go = orv::GradOut::F32; break;
    case Out::F32Eighth: go = orv::GradOut::F32Eighth; break;
    case Out::Edge: go = orv::GradOut::EdgeU8; break;
    }
    return {gop, go, pairs};
}

// Makes the harness reference for a pairs kernel from the library's scalar code, which the tests
// above hold to the definition through the public reference entries.
orvt::KernelRow pairsRef(Op op, Out o) {
    const orv::GradKind k = kindOf(op, o, true);
    const uint32_t e = outBytes(o);
    return [=](const uint8_t* const* src, uint8_t* dst, uint32_t width) {
        // A row of width pixels yields width - 2 pairs, so the last two pairs of dst, 8 bytes for
        // int16_t, are not written. They must read as the harness's fill value, or reference and
        // kernel would differ there.
        std::memset(dst, 0xA5, size_t(width) * 2 * e);  // what the kernel leaves: the harness's canary
        // Three source rows give a single row of pairs, so the output stride is never stepped and
        // 0 will do. The second plane is null because pairs go into one image.
        orv::gradientC(k, src[0], width, 3, orvt::kernelRowStride(width, 1), dst, nullptr, 0);
    };
}
// The same for planes, with dy placed right behind dx in dst. Here the first and the last pixel of
// each half keep the fill value.
orvt::KernelRow planesRef(Op op, Out o) {
    const orv::GradKind k = kindOf(op, o, false);
    const uint32_t e = outBytes(o);
    return [=](const uint8_t* const* src, uint8_t* dst, uint32_t width) {
        std::memset(dst, 0xA5, size_t(width) * 2 * e);
        // The interior row of a plane is row 1, not row 0. With a stride of 0 it falls on dst
        // itself, which is where the harness looks.
        orv::gradientC(k, src[0], width, 3, orvt::kernelRowStride(width, 1), dst, dst + size_t(width) * e, 0);
    };
}

// Adapts a pairs kernel: three rows starting at src[0], output straight into dst. With height 3
// just one row is written, so the output stride of 0 isn't stepped.
#define ORVT_PAIRS_KERNEL(fn, T)                                                           \
    [](const uint8_t* const* src, uint8_t* dst, uint32_t width) {                          \
        fn(src[0], width, 3, orvt::kernelRowStride(width, 1), reinterpret_cast<T*>(dst), 0); \
    }
// Adapts a planes kernel through planarKernel, which passes a real stride and scratch planes.
// sizeof(T) has to match outBytes() of the reference registered beside it, or the two halves of
// dst wouldn't line up.
#define ORVT_PLANES_KERNEL(fn, T)                                                                  \
    planarKernel(sizeof(T), [](const uint8_t* s, uint32_t w, uint32_t ss, uint8_t* dx, uint8_t* dy, \
                               uint32_t ds) { fn(s, w, 3, ss, reinterpret_cast<T*>(dx), reinterpret_cast<T*>(dy), ds); })

// A namespace-scope object, so the kernels are registered during static initialisation, before the
// tests run. The number after {1} is the output bytes per source pixel with both components
// counted: 4 for int16_t, 8 for float, 2 for int8_t and 1 for the edge image. It must agree with
// what the reference fills.
const orvt::KernelRegistrar kKernels({
    {"GradientSobelInterleaveds16Z", {1}, 4, pairsRef(Op::Sobel, Out::S16Norm),
     ORVT_PAIRS_KERNEL(GradientSobelInterleaveds16Z, int16_t), 3, 1, 1, false, 3},
    {"GradientSobelInterleaveds16_v3Z", {1}, 4, pairsRef(Op::Sobel, Out::S16),
     ORVT_PAIRS_KERNEL(GradientSobelInterleaveds16_v3Z, int16_t), 3, 1, 1, false, 3},
    {"GradientScharrInterleaveds16Z", {1}, 4, pairsRef(Op::Scharr, Out::S16),
     ORVT_PAIRS_KERNEL(GradientScharrInterleaveds16Z, int16_t), 3, 1, 1, false, 3},
    {"GradientSobelInterleavedf32Z", {1}, 8, pairsRef(Op::Sobel, Out::F32Eighth),
     ORVT_PAIRS_KERNEL(GradientSobelInterleavedf32Z, float), 3, 1, 1, false, 3},
    {"ImageGradientInterleaveds16Z", {1}, 4, pairsRef(Op::Central, Out::S16),
     ORVT_PAIRS_KERNEL(ImageGradientInterleaveds16Z, int16_t), 3, 1, 1, false, 3},
    {"ImageGradientInterleavedf32Z", {1}, 8, pairsRef(Op::Central, Out::F32),
     ORVT_PAIRS_KERNEL(ImageGradientInterleavedf32Z, float), 3, 1, 1, false, 3},
    {"GradientSobelPlanars16Z", {1}, 4, planesRef(Op::Sobel, Out::S16Norm),
     ORVT_PLANES_KERNEL(GradientSobelPlanars16Z, int16_t), 3, 1, 1, false, 3},
    {"GradientSobelPlanars16_v3Z", {1}, 4, planesRef(Op::Sobel, Out::S16),
     ORVT_PLANES_KERNEL(GradientSobelPlanars16_v3Z, int16_t), 3, 1, 1, false, 3},
    {"GradientSobelPlanars8Z", {1}, 2, planesRef(Op::Sobel, Out::S8Norm),
     ORVT_PLANES_KERNEL(GradientSobelPlanars8Z, int8_t), 3, 1, 1, false, 3},
    {"GradientSobelPlanarf32Z", {1}, 8, planesRef(Op::Sobel, Out::F32Eighth),
     ORVT_PLANES_KERNEL(GradientSobelPlanarf32Z, float), 3, 1, 1, false, 3},
    {"ImageGradientPlanarf32Z", {1}, 8, planesRef(Op::Central, Out::F32),
     ORVT_PLANES_KERNEL(ImageGradientPlanarf32Z, float), 3, 1, 1, false, 3},
    {"ImageGradientPlanars16Z", {1}, 4, planesRef(Op::Central, Out::S16),
     ORVT_PLANES_KERNEL(ImageGradientPlanars16Z, int16_t), 3, 1, 1, false, 3},
    {"sobel_v2", {1}, 1,
     [](const uint8_t* const* src, uint8_t* dst, uint32_t width) {
         // The edge image has one byte per pixel, so the fill is width bytes; the first and the
         // last of them stay.
         std::memset(dst, 0xA5, width);
         orv::gradientC({orv::GradOp::Sobel, orv::GradOut::EdgeU8, false}, src[0], width, 3,
                        orvt::kernelRowStride(width, 1), dst, nullptr, 0);
     },
     [](const uint8_t* const* src, uint8_t* dst, uint32_t width) {
         sobel_v2(src[0], width, 3, orvt::kernelRowStride(width, 1), dst, 0);
     },
     3, 1, 1, false, 3},
    {"sobel3x3s16", {1}, 4, planesRef(Op::Sobel, Out::S16),
     [](const uint8_t* const* src, uint8_t* dst, uint32_t width) {
         // Called without planarKernel: as in planesRef, the stride of 0 puts row 1 at dst, and dy
         // starts 2 * width bytes further on, behind the int16_t row of dx.
         sobel3x3s16(src[0], width, 3, orvt::kernelRowStride(width, 1), reinterpret_cast<int16_t*>(dst),
                     reinterpret_cast<int16_t*>(dst + 2 * size_t(width)), 0);
     },
     3, 1, 1, false, 3},
});

// ---- values ----

class GradientValues : public orvt::PlatformTest {};

// A vertical step from 0 to 255: the Sobel sums 1020 (127 normalised,
// 127.5 as float), Scharr 4080, central differences 255, and 0 across; the
// opposite step gives -1020 and -128.
TEST_F(GradientValues, StepEdges) {
    const uint32_t w = 64, h = 40;
    // Both directions are needed because the normalised results aren't mirror images: rounding
    // down makes 127.5 into 127 but -127.5 into -128.
    for (bool rising : {true, false}) {
        GuardedImage src(w, h);
        // The step lies between pixels 31 and 32. Those two see it in their left or right
        // neighbour; pixel 30 and pixel 33 have equal neighbours on both sides and give 0.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) src.row(y)[x] = (x >= 32) == rising ? 255 : 0;
        // Room for the packed interior pairs: 62 pairs of two values in each of 38 rows.
        std::vector<int16_t> g(size_t(w - 2) * 2 * (h - 2));
        std::vector<int16_t> dx(size_t(w) * h), dy(size_t(w) * h);
        std::vector<float> f(size_t(w) * h), fy(size_t(w) * h);
        const int s = rising ? 1 : -1;
        // An output stride of 0 asks for packed rows, here 62 * 4 = 248 bytes.
        orvImageGradientSobelInterleaveds16_v3(src.data(), w, h, w, g.data(), 0);
        // Pair x - 1 = 30 belongs to pixel 31: (1 + 2 + 1) * 255 = 1020, with the sign of the
        // step.
        EXPECT_EQ(g[2 * 30], s * 1020);  // pixel 31 of the first row
        EXPECT_EQ(g[2 * 30 + 1], 0);
        orvImageGradientSobelPlanars16(src.data(), w, h, w, dx.data(), dy.data());
        // Planes are indexed by the source pixel itself, here column 31 of row 5, with no shift by
        // one.
        EXPECT_EQ(dx[w * 5 + 31], rising ? 127 : -128);
        EXPECT_EQ(dx[w * 5 + 32], rising ? 127 : -128);
        EXPECT_EQ(dx[w * 5 + 30], 0);
        orvImageGradientSobelPlanarf32(src.data(), w, h, w, f.data(), fy.data());
        // The float form keeps the half that the integer form rounds away, so the two directions
        // are symmetric here.
        EXPECT_EQ(f[w * 7 + 32], s * 127.5f);
        EXPECT_EQ(fy[w * 7 + 32], 0.f);
        orvImageGradientScharrInterleaveds16(src.data(), w, h, w, g.data(), 0);
        // Pixel 32 this time, so pair 31: (3 + 10 + 3) * 255 = 4080. The buffer g is used again,
        // which works because the pair layout is the same.
        EXPECT_EQ(g[2 * 31], s * 4080);
        orvImageGradientInterleaveds16(src.data(), w, h, w, g.data());
        EXPECT_EQ(g[2 * 31], s * 255);
        // Filled with 7, a value that the checks below don't expect in the interior, so the
        // untouched frame can be told from a computed 0.
        std::vector<uint8_t> edge(size_t(w) * h, 7);
        orvFilterSobel3x3u8_v2(src.data(), w, h, w, edge.data(), w);
        // 1020 is clamped to 255, and pixel 29 lies in the flat part. The direction of the step
        // drops out with the magnitude, so neither line needs the sign.
        EXPECT_EQ(edge[w * 3 + 31], 255);
        EXPECT_EQ(edge[w * 3 + 29], 0);
        EXPECT_EQ(edge[w * 3 + 0], 7);  // the frame untouched
    }
}

// A ramp I = 5x gives central differences of 10; I = x + y gives Scharr 32
// in both directions.
TEST_F(GradientValues, Ramps) {
    const uint32_t w = 40, h = 33;
    GuardedImage src(w, h);
    // The largest value is 5 * 39 = 195, so the cast doesn't wrap and the ramp has the same slope
    // all the way across.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) src.row(y)[x] = uint8_t(5 * x);
    std::vector<float> g(size_t(w - 2) * 2 * (h - 2));
    // A source stride of 0 stands for packed rows, here 40 bytes.
    orvImageGradientInterleavedf32(src.data(), w, h, 0, g.data());
    // Even places hold gx and odd ones gy: 5(x + 1) - 5(x - 1) = 10 across and 0 down.
    for (size_t i = 0; i < g.size(); i += 2) {
        ASSERT_EQ(g[i], 10.f) << i;
        ASSERT_EQ(g[i + 1], 0.f) << i;
    }
    // Now the slope is 1 in both directions, with a largest value of 39 + 32 = 71. Each difference
    // over two pixels is 2, and the Scharr weights add up to 16, so both components are 32 and one
    // loop can check them together.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) src.row(y)[x] = uint8_t(x + y);
    std::vector<int16_t> s(size_t(w - 2) * 2 * (h - 2));
    orvImageGradientScharrInterleaveds16(src.data(), w, h, 0, s.data(), 0);
    for (int16_t v : s) ASSERT_EQ(v, 32);
}

// Bad arguments: reported under the entry's name, nothing written.
TEST_F(GradientValues, BadArgumentsWriteNothing) {
    const uint32_t w = 16, h = 8;
    std::vector<uint8_t> src(w * h, 9);
    // Larger than any output a 16 x 8 source could produce here (two float values per pixel take
    // 1024 bytes), so even a call that wrongly went ahead would stay in the buffer and be noticed.
    std::vector<uint8_t> out(4096, 0x5A);
    auto untouched = [&] { return std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 0x5A; }); };
    int16_t* o16 = reinterpret_cast<int16_t*>(out.data());
    float* of = reinterpret_cast<float*>(out.data());
    struct Bad {
        const char* name;
        std::function<void()> call;
    };
    // The strides are just too small. A row of int16_t pairs takes 14 * 4 = 56 bytes, so 4 * w - 9
    // = 55 is one byte short; a row of an int16_t plane takes 32, so 2 * w - 1 = 31 is; 4 * w - 4
    // is one float short. The other rows pass null pointers or a zero size.
    const Bad bad[] = {
        {"orvImageGradientSobelInterleaveds16_v2", [&] { orvImageGradientSobelInterleaveds16_v2(nullptr, w, h, w, o16, 0); }},
        {"orvImageGradientSobelInterleaveds16_v3", [&] { orvImageGradientSobelInterleaveds16_v3(src.data(), w, h, w, o16, 4 * w - 9); }},
        {"orvImageGradientSobelInterleaveds16_v2", [&] { orvImageGradientSobelInterleaveds16_v2(src.data(), w, h, w - 1, o16, 0); }},
        {"orvImageGradientSobelPlanars16_v2", [&] { orvImageGradientSobelPlanars16_v2(src.data(), w, h, w, o16, nullptr, 0); }},
        {"orvImageGradientSobelPlanars16_v2", [&] { orvImageGradientSobelPlanars16_v2(src.data(), w, h, w, o16, o16, 2 * w - 1); }},
        {"orvImageGradientSobelPlanars16_v3", [&] { orvImageGradientSobelPlanars16_v3(src.data(), 0, h, w, o16, o16, 0); }},
        {"orvImageGradientSobelPlanars8_v2", [&] { orvImageGradientSobelPlanars8_v2(src.data(), w, 0, w, (int8_t*)o16, (int8_t*)o16, 0); }},
        {"orvImageGradientSobelPlanarf32_v2", [&] { orvImageGradientSobelPlanarf32_v2(src.data(), w, h, w, of, of, 4 * w - 4); }},
        {"orvImageGradientSobelPlanarf32f32_v2", [&] { orvImageGradientSobelPlanarf32f32_v2((const float*)src.data(), w, h, 4 * w - 1, of, of, 0); }},
        {"orvImageGradientSobelInterleavedf32_v2", [&] { orvImageGradientSobelInterleavedf32_v2(src.data(), w, h, w, nullptr, 0); }},
        {"orvImageGradientSobelPlanarf32", [&] { orvImageGradientSobelPlanarf32(src.data(), 6, h, 0, of, nullptr); }},
        {"orvImageGradientInterleaveds16_v2", [&] { orvImageGradientInterleaveds16_v2(src.data(), w, h, w, o16, 4 * w - 9); }},
        {"orvImageGradientInterleavedf32_v2", [&] { orvImageGradientInterleavedf32_v2(src.data(), w, h, 0, nullptr, 0); }},
        {"orvImageGradientPlanars16_v2", [&] { orvImageGradientPlanars16_v2(nullptr, w, h, w, o16, o16, 0); }},
        {"orvImageGradientPlanarf32_v2", [&] { orvImageGradientPlanarf32_v2(src.data(), w, h, w, nullptr, of, 0); }},
        {"orvImageGradientScharrInterleaveds16", [&] { orvImageGradientScharrInterleaveds16(src.data(), w, h, w, o16, 4 * w - 9); }},
        {"orvFilterSobel3x3u8_v2", [&] { orvFilterSobel3x3u8_v2(src.data(), w, h, w, out.data(), w - 1); }},
        {"orvFilterSobel3x3u8_v2", [&] { orvFilterSobel3x3u8_v2(src.data(), w, h, w, nullptr, 0); }},
    };
    // A new capture for each call, so a message from an earlier entry can't stand in for a missing
    // one. The output is checked each time too, which ties a stray write to the call that made it.
    for (const Bad& b : bad) {
        orvt::LogCapture log;
        b.call();
        EXPECT_TRUE(untouched()) << b.name;
        EXPECT_TRUE(log.has(std::string("Assert failure encountered at line no."), 2)) << b.name << log.dump();
        // The name expected is that of the entry that was called, including its suffix.
        EXPECT_TRUE(log.has(b.name)) << b.name << log.dump();
    }
    // The unnormalised Sobel's plane routine: both planes null is a bad
    // argument, one null plane skips it.
    EXPECT_EQ(iorvSobelPlanars16C(src.data(), w, h, w, nullptr, nullptr, 2 * w), 3u);
    EXPECT_EQ(iorvSobelPlanars16C(src.data(), w, h, w, o16, nullptr, 2 * w), 0u);
}

// Entry traces name the function and its arguments as passed.
TEST_F(GradientValues, Traces) {
    const uint32_t w = 8, h = 4;
    std::vector<uint8_t> src(w * h);
    std::vector<int16_t> g(1024);
    orvt::LogCapture log;
    orvImageGradientSobelInterleaveds16(src.data(), w, h, 0, g.data());
    EXPECT_TRUE(log.has("orvImageGradientSobelInterleaveds16:srcImgConst=")) << log.dump();
    // The entry without a suffix is expected to trace itself and then the _v2 entry, so one call
    // leaves both lines in the log.
    EXPECT_TRUE(log.has("orvImageGradientSobelInterleaveds16_v2:src=")) << log.dump();
    // The int16_t buffer serves as a byte image here; 8 x 4 bytes fit easily, and the values don't
    // matter to this test.
    orvFilterSobel3x3u8(src.data(), w, h, reinterpret_cast<uint8_t*>(g.data()));
    EXPECT_TRUE(log.has("orvFilterSobel3x3u8:src=")) << log.dump();
    // Cleared so that the count below concerns the Scharr call alone: that entry is expected to
    // leave no line with its name.
    log.clear();
    orvImageGradientScharrInterleaveds16(src.data(), w, h, 0, g.data(), 0);
    EXPECT_EQ(log.count("orvImageGradientScharrInterleaveds16"), 0u) << log.dump();
}

// The edge image's paths say what they do: the WMU note, the lock warning
// of workers without a context, the scratch refusal (then the reference);
// the interior is right on each.
TEST_F(GradientValues, SobelEdgeImageLogs) {
    Rng rng(0x10c);
    const uint32_t w = 200, h = 90;
    GuardedImage src(w, h, 256), want(w, h, 256);
    src.fillRandom(rng);
    definition(Op::Sobel, Out::Edge, false, src, w, h, want, nullptr);
    // Runs the entry under one induced condition, then checks the log text and the image. The text
    // shows which way was taken; the image shows that the result is right whichever it was.
    auto run = [&](const char* text, int level, const std::function<void()>& setup) {
        GuardedImage got(w, h, 256);
        // The frame is taken from the expected image and just the interior is blanked, so the rows
        // can match in full only if the call fills the interior again and leaves the frame alone.
        got.copyRowsFrom(want);
        for (uint32_t y = 1; y + 1 < h; ++y) std::memset(got.row(y) + 1, 0, w - 2);
        // Comes after the images are prepared, so the induced failure is aimed at the library call
        // and not at the test's own set-up.
        setup();
        orvt::LogCapture log;
        orvFilterSobel3x3u8_v2(src.data(), w, h, 256, got.data(), 256);
        // The answer is taken first and judged after platform_reset(), so the failure mode is
        // already off when the expectations run.
        const bool seen = log.has(text, level);
        platform_reset();
        EXPECT_TRUE(seen) << text << "\n" << log.dump();
        EXPECT_TRUE(orvt::sameRows(want, got)) << text;
    };
    run("orvFilterSobel3x3u8_v2 using WMU implementation: width = 200", -1, [] {});
    run("Warning - WMU could not be locked. Worker bailing!", 3, [] { platform_fail_lock_modes(6); });
    run("Failed to allocate scratch. bailing.", 3, [] { platform_heap_refuse_all(1); });
}

// ---- the Scharr pipeline ----

// A plane descriptor: width x height elements of elemBytes at a byte stride.
halide_buffer_t planeDesc(halide_dimension_t* dim, void* host, int32_t width, int32_t height, uint32_t strideBytes,
                          uint32_t elemBytes) {
    // Fills a two-dimensional descriptor over memory it doesn't own. The dim array belongs to the
    // caller and must live as long as the returned descriptor, which points at it.
    halide_buffer_t b{};
    b.host = static_cast<uint8_t*>(host);
    // One-byte elements are the uint8_t source; any other size is described as int16_t, the type
    // of the output.
    b.type = elemBytes == 1 ? halide_type_t(halide_type_uint, 8) : halide_type_t(halide_type_int, 16);
    b.dimensions = 2;
    b.dim = dim;
    // Each dimension is minimum, extent, stride and flags. For pairs the width counts int16_t
    // values, so an image w pixels wide passes 2 * (w - 2).
    dim[0] = {0, width, 1, 0};
    // Halide strides are in elements, not bytes: 768 bytes of int16_t become 384. The byte stride
    // therefore has to be a multiple of elemBytes.
    dim[1] = {0, height, int32_t(strideBytes / elemBytes), 0};
    return b;
}

using PipelineFn = int (*)(halide_buffer_t*, halide_buffer_t*);

// Both variants (the aligned one on aligned layouts only) and the entry
// point over the Halide gate's edges: strips of 9 rows, two or three of
// them, rows of 126 to 515 pixels, whole groups of 128 pixels and not.
TEST_F(GradientValues, ScharrPipelineVariants) {
    Rng rng(0x5c4a);
    struct Size {
        uint32_t w, h;
    };
    // The smallest sizes sit right at the gate of 128 x 20 that the last part of this test probes
    // from below. 128 and 258 pixels give 126 and 256 pairs in a row, and 517 gives 515.
    const Size sizes[] = {{128, 20}, {128, 21}, {129, 22}, {130, 20}, {200, 33}, {258, 40}, {517, 41}};
    for (const Size& sz : sizes)
        for (bool alignedLayout : {true, false}) {
            const uint32_t w = sz.w, h = sz.h, outRow = 4 * (w - 2);
            // The aligned layout rounds up to 128 bytes, so w = 129 gets 256. The other one uses w
            // + 3 together with an offset of 1, so that neither the start nor the rows are
            // aligned.
            const uint32_t ss = alignedLayout ? (w + 127) / 128 * 128 : w + 3;
            // The spare 6 bytes and the offset of 2 are even: the output may be unaligned for
            // vectors but must still be aligned for int16_t, and planeDesc needs a whole number of
            // elements.
            const uint32_t gs = alignedLayout ? (outRow + 127) / 128 * 128 : outRow + 6;
            GuardedImage src(w, h, ss, alignedLayout ? 0 : 1);
            src.fillRandom(rng);
            GuardedImage prior(outRow, h - 2, gs, alignedLayout ? 0 : 2), want(outRow, h - 2, gs, alignedLayout ? 0 : 2);
            prior.fillRandom(rng);
            want.copyRowsFrom(prior);
            definition(Op::Scharr, Out::S16, true, src, w, h, want, nullptr);
            // Both variants must give the same result where both apply; the aligned one is added
            // for the aligned layout alone, as it refuses others.
            std::vector<std::pair<const char*, PipelineFn>> variants = {
                {"UnAlign", orvikFilterScharrInterleavedZH_UnAlign_wmu128}};
            if (alignedLayout) variants.push_back({"aligned", orvikFilterScharrInterleavedZH_wmu128});
            for (const auto& [name, fn] : variants) {
                GuardedImage got(outRow, h - 2, gs, alignedLayout ? 0 : 2);
                got.copyRowsFrom(prior);
                halide_dimension_t di[2], dout[2];
                halide_buffer_t in = planeDesc(di, src.data(), int32_t(w), int32_t(h), ss, 1);
                halide_buffer_t out = planeDesc(dout, got.data(), int32_t(2 * (w - 2)), int32_t(h - 2), gs, 2);
                // Zero is success. The pipeline is called directly here, so a result from the
                // entry's reference code can't be taken for its own.
                EXPECT_EQ(fn(&in, &out), 0) << name;
                EXPECT_TRUE(orvt::sameRows(want, got, 2)) << name << " " << w << "x" << h;
                EXPECT_TRUE(orvt::intact(got)) << name;
            }
            GuardedImage got(outRow, h - 2, gs, alignedLayout ? 0 : 2);
            got.copyRowsFrom(prior);
            orvt::LogCapture log;
            // The same image through the public entry. Exactly one status line shows that the
            // pipeline was really used, and used once, which equal pixels alone wouldn't prove.
            orvImageGradientScharrInterleaveds16(src.data(), w, h, ss, got.as<int16_t>(), gs);
            EXPECT_EQ(log.count("Halide returned with status: 0"), 1u) << log.dump();
            EXPECT_TRUE(orvt::sameRows(want, got, 2)) << w << "x" << h;
            EXPECT_TRUE(orvt::intact(got));
        }
    // Below the gate: no pipeline, no message.
    for (const Size& sz : {Size{127, 20}, Size{128, 19}}) {
        // A constant image has zero gradients everywhere, so the expected output needs no
        // definition() here.
        std::vector<uint8_t> src(sz.w * sz.h, 3);
        std::vector<int16_t> g(size_t(sz.w - 2) * 2 * (sz.h - 2));
        orvt::LogCapture log;
        orvImageGradientScharrInterleaveds16(src.data(), sz.w, sz.h, 0, g.data(), 0);
        EXPECT_FALSE(log.has("Halide returned")) << sz.w << "x" << sz.h;
        EXPECT_TRUE(std::all_of(g.begin(), g.end(), [](int16_t v) { return v == 0; }));
    }
}

// Each code target of the pipeline: a child process bans the best feature
// groups one by one (AVX-512, then AVX, then SSE4.1) before the pipeline
// first picks its target, and compares both variants with the definition.
int g_banned = 0;
// The hook that Halide asks whether the processor has a set of features. It answers no if the set
// contains one of the first g_banned groups and otherwise leaves the answer to the default, so
// features that the processor lacks are still refused.
int bannedTargets(int count, const uint64_t* features) {
    // Ordered from the best down, because g_banned counts from the front: 1 bans AVX-512, 2 also
    // AVX, 3 also SSE4.1.
    static const int kGroups[] = {halide_target_feature_avx512, halide_target_feature_avx, halide_target_feature_sse41};
    // The features are a bit set in 64-bit words: word kGroups[i] / 64, bit kGroups[i] % 64. The
    // comparison with count comes first so that no word past the end is read.
    for (int i = 0; i < g_banned; ++i)
        if (kGroups[i] / 64 < count && (features[kGroups[i] / 64] >> (kGroups[i] % 64)) & 1) return 0;
    return halide_default_can_use_target_features(count, features);
}

// Returns a bool instead of using EXPECT, because it runs in a child process whose one message to
// the parent is its exit code.
bool scharrVariantsMatch(uint64_t seed) {
    Rng rng(seed);
    for (uint32_t w : {128u, 130u, 301u}) {
        // Fixed strides that are multiples of 128 and hold the widest case: 384 for 301 source
        // bytes and 1280 for 299 * 4 = 1196 output bytes. So the aligned variant can run on every
        // width here.
        const uint32_t h = 21, ss = 384, gs = 1280, outRow = 4 * (w - 2);
        GuardedImage src(w, h, ss), want(outRow, h - 2, gs);
        src.fillRandom(rng);
        // No prior contents are needed, since a pair image is all interior and definition() fills
        // each of its rows completely.
        definition(Op::Scharr, Out::S16, true, src, w, h, want, nullptr);
        for (PipelineFn fn : {orvikFilterScharrInterleavedZH_wmu128, orvikFilterScharrInterleavedZH_UnAlign_wmu128}) {
            GuardedImage got(outRow, h - 2, gs);
            halide_dimension_t di[2], dout[2];
            halide_buffer_t in = planeDesc(di, src.data(), int32_t(w), int32_t(h), ss, 1);
            halide_buffer_t out = planeDesc(dout, got.data(), int32_t(2 * (w - 2)), int32_t(h - 2), gs, 2);
            if (fn(&in, &out) != 0 || !orvt::sameRows(want, got, 2) || !orvt::intact(got)) return false;
        }
    }
    return true;
}

TEST(GradientPipelineDeathTest, EveryCodeTarget) {
    // In this style the child runs the test program anew instead of carrying on from a fork. The
    // pipeline's choice of target, made at its first call, is then still open in each child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int level = 1; level <= 3; ++level)
        EXPECT_EXIT(
            {
                g_banned = level;
                halide_set_custom_can_use_target_features(bannedTargets);
                std::_Exit(scharrVariantsMatch(0x7a + level) ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << "level " << level;
}

// Rows of the output far apart, source rows overlapping (a stride below
// the row): only the output's rows are written. Outputs too low for the
// library's own calls.
TEST_F(GradientValues, ScharrPipelineStrides) {
    Rng rng(0x5c4b);
    // Strides equal to the width, below it, and down to a single byte, where each row is the one
    // above shifted by one pixel.
    for (uint32_t ss : {276u, 194u, 1u}) {
        // A row of output has 274 * 4 = 1096 bytes but rows are 2236 apart, so 1140 bytes between
        // them must stay untouched, more than a whole further row.
        const uint32_t w = 276, h = 22, outRow = 4 * (w - 2), gs = 2236;
        GuardedImage src(ss >= w ? w : ss, h, ss);
        // The last row starts at ss * (h - 1) and is read for w bytes, which gives the size: for
        // ss = 1 that is 21 + 276 = 297 bytes. Allotting ss * h would be too little when rows
        // overlap.
        std::vector<uint8_t> srcMem(size_t(ss) * (h - 1) + w);
        for (auto& v : srcMem) v = uint8_t(rng.u32());
        GuardedImage got(outRow, h - 2, gs);
        halide_dimension_t di[2], dout[2];
        halide_buffer_t in = planeDesc(di, srcMem.data(), int32_t(w), int32_t(h), ss, 1);
        halide_buffer_t out = planeDesc(dout, got.data(), int32_t(2 * (w - 2)), int32_t(h - 2), gs, 2);
        EXPECT_EQ(orvikFilterScharrInterleavedZH_UnAlign_wmu128(&in, &out), 0);
        // Just the guard bytes are checked here; the values are covered by the other pipeline
        // tests.
        EXPECT_TRUE(orvt::intact(got)) << "ss=" << ss << " " << got.damage();
    }
    // Outputs of 2 to 9 rows (strips of 1 to 4 rows) through both variants.
    for (uint32_t h = 4; h <= 11; ++h) {
        // An output row takes 186 * 4 = 744 bytes, which fits the stride of 768. That and the
        // source stride of 256 are multiples of 128, so the aligned variant accepts the layout
        // too.
        const uint32_t w = 188, outRow = 4 * (w - 2);
        GuardedImage src(w, h, 256), want(outRow, h - 2, 768);
        src.fillRandom(rng);
        definition(Op::Scharr, Out::S16, true, src, w, h, want, nullptr);
        for (PipelineFn fn : {orvikFilterScharrInterleavedZH_wmu128, orvikFilterScharrInterleavedZH_UnAlign_wmu128}) {
            GuardedImage got(outRow, h - 2, 768);
            halide_dimension_t di[2], dout[2];
            halide_buffer_t in = planeDesc(di, src.data(), int32_t(w), int32_t(h), 256, 1);
            halide_buffer_t out = planeDesc(dout, got.data(), int32_t(2 * (w - 2)), int32_t(h - 2), 768, 2);
            EXPECT_EQ(fn(&in, &out), 0) << h;
            EXPECT_TRUE(orvt::sameRows(want, got, 2)) << h;
            EXPECT_TRUE(orvt::intact(got)) << h;
        }
    }
}

// The entries refuse descriptors the code would read or write outside of,
// and the aligned variant an unaligned layout.
TEST_F(GradientValues, ScharrPipelineRefusals) {
    const uint32_t w = 200, h = 30;
    GuardedImage src(w, h, 256), out(4 * (w - 2), h - 2, 1024);
    halide_dimension_t di[2], dout[2];
    // Strides and the output address stay the same from call to call, so each call below differs
    // from the valid one in a single extent or in the source address.
    auto run = [&](PipelineFn fn, int32_t iw, int32_t ih, int32_t ow, int32_t oh, uint8_t* inHost) {
        halide_buffer_t in = planeDesc(di, inHost, iw, ih, 256, 1);
        halide_buffer_t o = planeDesc(dout, out.data(), ow, oh, 1024, 2);
        return fn(&in, &o);
    };
    // The output extents that fit the source exactly: 396 values for 198 pairs, and 28 rows.
    const int32_t ow = int32_t(2 * (w - 2)), oh = int32_t(h - 2);
    // The valid call comes first. It shows that the layout itself is acceptable, so each refusal
    // below comes from the one thing changed.
    EXPECT_EQ(run(orvikFilterScharrInterleavedZH_wmu128, w, h, ow, oh, src.data()), 0);
    // One byte further on the source is no longer aligned, which the aligned variant must refuse
    // with a negative code instead of loading from it.
    EXPECT_LT(run(orvikFilterScharrInterleavedZH_wmu128, w, h, ow, oh, src.data() + 1), 0);
    // An output of 198 pairs needs 198 + 2 = 200 source columns, so 199 is one too few. In the
    // same way the next call offers 29 of the 30 rows needed.
    EXPECT_LT(run(orvikFilterScharrInterleavedZH_UnAlign_wmu128, w - 1, h, ow, oh, src.data()), 0);
    EXPECT_LT(run(orvikFilterScharrInterleavedZH_UnAlign_wmu128, w, h - 1, ow, oh, src.data()), 0);
    // Here the source is large enough, and it is the output row of 126 values, or 63 pairs, that
    // is refused.
    EXPECT_LT(run(orvikFilterScharrInterleavedZH_UnAlign_wmu128, w, h, 126, oh, src.data()), 0);
    EXPECT_LT(orvikFilterScharrInterleavedZH_UnAlign_wmu128(nullptr, nullptr), 0);
    // Covers all the calls above: neither the valid one nor the refused ones may touch the guard
    // bytes.
    EXPECT_TRUE(orvt::intact(out));
}

TEST_F(GradientValues, ScharrPipelineEntries) {
    // Both variants must describe the same interface: one uint8 input and one int16 output, in
    // this order, which is also the order that the argv entry uses.
    for (auto* md : {orvikFilterScharrInterleavedZH_wmu128_metadata(),
                     orvikFilterScharrInterleavedZH_UnAlign_wmu128_metadata()}) {
        ASSERT_NE(md, nullptr);
        EXPECT_EQ(md->num_arguments, 2);
        // The arguments are read with the older v0 layout of Halide's argument record, so the
        // fields checked below are found where that layout has them.
        const auto* a = reinterpret_cast<const halide_filter_argument_t_v0*>(md->arguments);
        EXPECT_STREQ(a[0].name, "im");
        EXPECT_EQ(a[0].kind, halide_argument_kind_input_buffer);
        EXPECT_EQ(a[0].dimensions, 2);
        EXPECT_EQ(a[0].type.code, halide_type_uint);
        EXPECT_EQ(a[0].type.bits, 8);
        EXPECT_STREQ(a[1].name, "output");
        EXPECT_EQ(a[1].kind, halide_argument_kind_output_buffer);
        EXPECT_EQ(a[1].type.code, halide_type_int);
        EXPECT_EQ(a[1].type.bits, 16);
    }
    EXPECT_STREQ(orvikFilterScharrInterleavedZH_wmu128_metadata()->name, "orvikFilterScharrInterleavedZH_wmu128");
    EXPECT_STREQ(orvikFilterScharrInterleavedZH_UnAlign_wmu128_metadata()->name,
                 "orvikFilterScharrInterleavedZH_UnAlign_wmu128");

    Rng rng(0xa9);
    // 148 pairs make 592 bytes in a stride of 640. This and the source stride of 256 are multiples
    // of 128, as the aligned variant needs at the end of the test.
    const uint32_t w = 150, h = 24, outRow = 4 * (w - 2);
    GuardedImage src(w, h, 256), want(outRow, h - 2, 640), viaArgv(outRow, h - 2, 640), viaLegacy(outRow, h - 2, 640);
    src.fillRandom(rng);
    definition(Op::Scharr, Out::S16, true, src, w, h, want, nullptr);
    halide_dimension_t di[2], dout[2];
    halide_buffer_t in = planeDesc(di, src.data(), w, h, 256, 1);
    halide_buffer_t o = planeDesc(dout, viaArgv.data(), int32_t(2 * (w - 2)), int32_t(h - 2), 640, 2);
    // The argv form takes an array of pointers to the arguments, not the arguments themselves:
    // first the input descriptor, then the output.
    void* args[] = {&in, &o};
    EXPECT_EQ(orvikFilterScharrInterleavedZH_UnAlign_wmu128_argv(args), 0);
    EXPECT_TRUE(orvt::sameRows(want, viaArgv, 2));
    // A null descriptor inside a valid array must come back as a negative status.
    args[0] = nullptr;
    EXPECT_LT(orvikFilterScharrInterleavedZH_wmu128_argv(args), 0);

    // The legacy descriptor, set up by hand over the same source but with an output image of its
    // own, so that this result can't be mistaken for that of the argv call. The minimums stay 0
    // from the empty initialiser.
    buffer_t lin{}, lout{};
    lin.host = src.data();
    lin.extent[0] = int32_t(w);
    lin.extent[1] = int32_t(h);
    lin.stride[0] = 1;
    lin.stride[1] = 256;
    lin.elem_size = 1;
    lout.host = viaLegacy.data();
    lout.extent[0] = int32_t(2 * (w - 2));
    lout.extent[1] = int32_t(h - 2);
    lout.stride[0] = 1;
    // In elements as well: 640 bytes of int16_t are 320.
    lout.stride[1] = 320;
    lout.elem_size = 2;
    EXPECT_EQ(orvikFilterScharrInterleavedZH_UnAlign_wmu128_old_buffer_t(&lin, &lout), 0);
    EXPECT_TRUE(orvt::sameRows(want, viaLegacy, 2));
    EXPECT_EQ(orvikFilterScharrInterleavedZH_wmu128_old_buffer_t(&lin, &lout), 0);
}

// ---- edge weighting ----

// The definition: gradients of the low band smoothed across, differenced
// forward, with the band reflected at the top and left and repeated at the
// bottom and right.
void edgeWeightingDefinition(std::vector<int16_t>& map, uint32_t W, uint32_t H, uint32_t stride, int32_t weight,
                             int32_t limit, int32_t hlT, int32_t hhT, int32_t factor) {
    // A limit of 0 switches the weighting off altogether; the thresholds are not applied either.
    if (limit == 0) return;
    // The low band takes the larger half of an odd size: W = 5 gives w2 = 3 low columns and 2 high
    // ones. The low band lies top left, with the high bands to its right, below it and diagonally
    // opposite.
    const int64_t w2 = (W + 1) / 2, h2 = (H + 1) / 2;
    // Coefficients and gradients are read from this copy, so the order in which the bands are
    // updated can't matter.
    const std::vector<int16_t> old = map;
    // Reads the low band with its border rule: index -1 reflects to 1, and index h2 or w2 repeats
    // the last one. The reflection needs at least two low rows and columns, which sizes of 3 and
    // up provide.
    auto L = [&](int64_t i, int64_t j) -> int64_t {
        if (i == -1) i = 1;
        if (j == -1) j = 1;
        if (i == h2) i = h2 - 1;
        if (j == w2) j = w2 - 1;
        return old[size_t(i * stride + j)];
    };
    // One coefficient c with local gradient g and threshold t: the magnitude is scaled and
    // thresholded, then the sign is put back.
    auto update = [&](int16_t c, int64_t g, int32_t t) {
        const int64_t a = std::llabs(int64_t(c));
        // The gain has 15 fraction bits, so 32768 stands for 1. The gradient is capped at limit
        // before it is multiplied, and the unsigned arithmetic wraps for huge parameters, where
        // signed overflow would be undefined.
        const uint32_t gain = uint32_t(weight) + uint32_t(int32_t(std::min<int64_t>(g, limit))) * uint32_t(factor);
        // Rounds to nearest: with gain 32768 and a = 100 this is (16384 + 3276800) >> 15 = 100,
        // and with gain 0 it is 0.
        const uint32_t p = (16384u + gain * uint32_t(a)) >> 15;
        // The larger of the scaled magnitude and the magnitude less the threshold. With gain 0 and
        // t = 10, a = 50 gives 40 and a = 6 gives 0, which is soft thresholding.
        const int32_t r = std::max<int32_t>(int32_t(p), int32_t(uint32_t(a) - uint32_t(t)));
        // Zero takes the negative branch. That shows just for a negative threshold: c = 0 with t =
        // -7 and a small gain gives r = 7 and so -7.
        return int16_t(c > 0 ? r : -int64_t(r));
    };
    for (int64_t i = 0; i < h2; ++i)
        for (int64_t j = 0; j < w2; ++j) {
            // sv0 and sv1 are columns j and j + 1 smoothed 1 2 1 downwards; sh0 and sh1 are rows i
            // and i + 1 smoothed across.
            const int64_t sv0 = L(i - 1, j) + 2 * L(i, j) + L(i + 1, j), sv1 = L(i - 1, j + 1) + 2 * L(i, j + 1) + L(i + 1, j + 1);
            const int64_t sh0 = L(i, j - 1) + 2 * L(i, j) + L(i, j + 1), sh1 = L(i + 1, j - 1) + 2 * L(i + 1, j) + L(i + 1, j + 1);
            // The gradients are forward differences of neighbouring sums. At the last column or
            // row the neighbour would be the repeated edge, and the difference 0.
            const int64_t gx = j == w2 - 1 ? 0 : std::llabs(sv0 - sv1), gy = i == h2 - 1 ? 0 : std::llabs(sh0 - sh1);
            // The band on the right uses the horizontal gradient. With an odd H the last low row
            // has no partner below and is skipped: at W = H = 5, row 2 keeps its coefficients in
            // columns 3 and 4.
            if (w2 + j < W && !(H % 2 && i == h2 - 1)) map[size_t(i * stride + w2 + j)] = update(old[size_t(i * stride + w2 + j)], gx, hlT);
            // The band below uses the vertical gradient with the same threshold, and by the same
            // rule skips the last low column when W is odd.
            if (h2 + i < H && !(W % 2 && j == w2 - 1)) map[size_t((h2 + i) * stride + j)] = update(old[size_t((h2 + i) * stride + j)], gy, hlT);
            // The diagonal band takes the mean of both gradients, rounded down, and has a
            // threshold of its own.
            if (w2 + j < W && h2 + i < H) map[size_t((h2 + i) * stride + w2 + j)] = update(old[size_t((h2 + i) * stride + w2 + j)], (gx + gy) >> 1, hhT);
        }
}

TEST_F(GradientValues, EdgeWeightingDefinition) {
    Rng rng(0xed9e);
    struct Params {
        int32_t weight, limit, hl, hh, factor;
    };
    // Chosen corners for the first six rounds: unit gain, zero gain, a negative limit, a negative
    // threshold, and parameters so large that the 32-bit products wrap, which the implementation
    // has to do in the same way.
    const Params fixed[] = {{32768, 100, 0, 0, 0},  {0, 100, 20, 30, 0},       {20000, 50, 10, 15, 40},
                            {16384, -5, 3, 4, 100}, {40000, 1000, -7, 9, 300}, {1 << 30, 2000, 0, 0, 1 << 20}};
    for (int i = 0; i < 60; ++i) {
        const uint32_t W = uint32_t(rng.range(3, 41)), H = uint32_t(rng.range(3, 41));
        const uint32_t stride = W + uint32_t(rng.range(0, 5));
        Params p = i < 6 ? fixed[i] : Params{int32_t(rng.range(0, 65536)), int32_t(rng.range(-10, 3000)),
                                             int32_t(rng.range(-50, 200)), int32_t(rng.range(-50, 200)),
                                             int32_t(rng.range(0, 500))};
        std::vector<int16_t> map(size_t(stride) * H);
        // Three values in four are moderate; the rest span the full int16_t range, including
        // -32768, whose magnitude doesn't fit int16_t.
        for (auto& v : map) v = int16_t(rng.range(0, 3) ? rng.range(-300, 300) : rng.range(-32768, 32767));
        std::vector<int16_t> want = map, got = map;
        edgeWeightingDefinition(want, W, H, stride, p.weight, p.limit, p.hl, p.hh, p.factor);
        // The entry takes its stride in bytes, hence 2 * stride, while the definition above counts
        // elements.
        orvEdgeWeightings16(got.data(), W, H, 2 * stride, p.weight, p.limit, p.hl, p.hh, p.factor);
        // Compares the whole buffers, so the columns between W and the stride have to be unchanged
        // as well.
        ASSERT_EQ(want, got) << "W=" << W << " H=" << H << " i=" << i;
    }
    // edge_limit 0 and the unit gain change nothing; gain 0 is soft
    // thresholding.
    std::vector<int16_t> map(20 * 12);
    // Values spread over -100 to 100, of both signs and on either side of the threshold of 10 used
    // below.
    for (size_t i = 0; i < map.size(); ++i) map[i] = int16_t(int(i * 37 % 201) - 100);
    std::vector<int16_t> got = map;
    orvEdgeWeightings16C(got.data(), 20, 12, 0, 5000, 0, 3, 3, 7);
    EXPECT_EQ(got, map);
    // Weight 32768 with factor 0 is a gain of exactly 1 whatever the gradient, and thresholds of 0
    // take nothing away, so each coefficient returns to itself.
    orvEdgeWeightings16(got.data(), 20, 12, 0, 32768, 77, 0, 0, 0);
    EXPECT_EQ(got, map);
    // The result of the call before equals map, so got can be used again without a new copy. With
    // no gain at all just the threshold of 10 remains: 25 becomes 15, -25 becomes -15 and 7
    // becomes 0.
    orvEdgeWeightings16(got.data(), 20, 12, 40, 0, 77, 10, 10, 0);
    for (uint32_t y = 0; y < 12; ++y)
        for (uint32_t x = 0; x < 20; ++x) {
            const int16_t c = map[y * 20 + x], g = got[y * 20 + x];
            // The low band, 10 x 6 of the 20 x 12 map, steers the weighting but is not changed by
            // it.
            if (x < 10 && y < 6) EXPECT_EQ(g, c);
            else EXPECT_EQ(g, std::abs(c) <= 10 ? 0 : c > 0 ? c - 10 : c + 10) << x << "," << y;
        }
    // Maps under 3 x 3 are left as they are.
    std::vector<int16_t> tiny = {1, 2, 3, 4}, tinyWas = tiny;
    orvEdgeWeightings16(tiny.data(), 2, 2, 0, 0, 10, 1, 1, 0);
    orvEdgeWeightings16(tiny.data(), 1, 4, 0, 0, 10, 1, 1, 0);
    // A null map of a valid size must simply return; the values compared afterwards belong to the
    // two small calls.
    orvEdgeWeightings16(nullptr, 8, 8, 0, 0, 10, 1, 1, 0);
    EXPECT_EQ(tiny, tinyWas);
}

// The 5-tap row kernels: with the 5x5 Sobel taps, the pairs equal cv::Sobel
// at ksize 5 (checked below when OpenCV is there) and the sums written out.
TEST_F(GradientValues, Sobel5x5RowKernels) {
    Rng rng(55);
    // One group of 128 pixels and a rest of 37, the numbers passed to the kernels below, so both
    // the main loop and the tail are compared.
    const uint32_t n = 128 + 37;
    // Four more bytes than outputs: the five taps for output x read from x to x + 4.
    std::vector<std::vector<uint8_t>> rows(5, std::vector<uint8_t>(n + 4));
    for (auto& r : rows)
        for (auto& v : r) v = uint8_t(rng.u32());
    const uint8_t* rp[5] = {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data(), rows[4].data()};
    // The taps run down the rows as int8_t and, in the next line, across as int16_t, because each
    // kernel takes one set of each type. The gx kernel smooths down and differentiates across, the
    // gy kernel the reverse.
    const int8_t smooth[5] = {1, 4, 6, 4, 1}, deriv[5] = {-1, -2, 0, 2, 1};
    const int16_t smoothH[5] = {1, 4, 6, 4, 1}, derivH[5] = {-1, -2, 0, 2, 1};
    // Two values more than the kernels should write, filled with a marker that is checked at the
    // end.
    std::vector<int16_t> pairs(2 * n + 2, 0x7777);
    // Both kernels write into the same buffer: this one fills the even places and the next one the
    // odd, so neither may disturb the other's results.
    sobel5x5_wmu_asm_gx(rp, smooth, derivH, pairs.data(), 1, 37);
    sobel5x5_wmu_asm_gy(rp, deriv, smoothH, pairs.data(), 1, 37);
    for (uint32_t x = 0; x < n; ++x) {
        int64_t gx = 0, gy = 0;
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 5; ++i) {
                gx += int64_t(smooth[j]) * derivH[i] * rows[j][x + i];
                gy += int64_t(deriv[j]) * smoothH[i] * rows[j][x + i];
            }
        // The bound shows the expected saturation to int16_t. These taps can't reach it: the
        // largest sum is 16 * 3 * 255 = 12240.
        ASSERT_EQ(pairs[2 * x], std::clamp<int64_t>(gx, -32768, 32767)) << x;
        ASSERT_EQ(pairs[2 * x + 1], std::clamp<int64_t>(gy, -32768, 32767)) << x;
    }
    EXPECT_EQ(pairs[2 * n], 0x7777);
}

// ---- OpenCV ----

#if ORVIK_HAVE_OPENCV
// cv::Sobel and cv::Scharr over the interior (the border is the library's
// own: it writes none), the Part's shift or scale applied.
TEST_F(GradientValues, MatchesOpenCV) {
    Rng rng(0xcf);
    const uint32_t w = 173, h = 67;
    // A matrix allotted this way has its rows back to back, so img.data can be passed to the
    // library with a stride of w.
    cv::Mat img(int(h), int(w), CV_8U);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) img.at<uint8_t>(int(y), int(x)) = uint8_t(rng.u32());
    cv::Mat sx, sy, cx, cy, kx, ky;
    cv::Sobel(img, sx, CV_16S, 1, 0, 3);
    cv::Sobel(img, sy, CV_16S, 0, 1, 3);
    cv::Scharr(img, cx, CV_16S, 1, 0);
    cv::Scharr(img, cy, CV_16S, 0, 1);
    // With a kernel size of 1 cv::Sobel does no smoothing and takes the plain difference of the
    // two neighbours, which is the central difference of this library.
    cv::Sobel(img, kx, CV_16S, 1, 0, 1);
    cv::Sobel(img, ky, CV_16S, 0, 1, 1);
    std::vector<int16_t> sobel(size_t(w - 2) * 2 * (h - 2)), scharr(sobel.size()), central(sobel.size());
    std::vector<int16_t> px(size_t(w) * h), py(size_t(w) * h);
    std::vector<float> fx(size_t(w) * h), fy(size_t(w) * h);
    std::vector<uint8_t> edge(size_t(w) * h);
    orvImageGradientSobelInterleaveds16_v3(img.data, w, h, w, sobel.data(), 0);
    orvImageGradientScharrInterleaveds16(img.data, w, h, w, scharr.data(), 0);
    orvImageGradientInterleaveds16_v2(img.data, w, h, w, central.data(), 0);
    orvImageGradientSobelPlanars16(img.data, w, h, w, px.data(), py.data());
    orvImageGradientSobelPlanarf32(img.data, w, h, w, fx.data(), fy.data());
    orvFilterSobel3x3u8_v2(img.data, w, h, w, edge.data(), w);
    for (uint32_t y = 1; y + 1 < h; ++y)
        for (uint32_t x = 1; x + 1 < w; ++x) {
            // Two indices for one pixel: p into the packed pairs, where row and column shift by
            // one and each pixel takes two values, and q into the planes of full size. For x = y =
            // 1, p is 0 and q is 174.
            const size_t p = (size_t(y - 1) * (w - 2) + (x - 1)) * 2, q = size_t(y) * w + x;
            const int gx = sx.at<int16_t>(int(y), int(x)), gy = sy.at<int16_t>(int(y), int(x));
            ASSERT_EQ(sobel[p], gx);
            ASSERT_EQ(sobel[p + 1], gy);
            // The shift rounds down for negative sums, as floorDiv8 does; a division by 8 would
            // differ there.
            ASSERT_EQ(px[q], gx >> 3);
            ASSERT_EQ(py[q], gy >> 3);
            ASSERT_EQ(fx[q], float(gx) * 0.125f);
            ASSERT_EQ(fy[q], float(gy) * 0.125f);
            ASSERT_EQ(edge[q], std::min(std::abs(gx) + std::abs(gy), 255));
            ASSERT_EQ(scharr[p], cx.at<int16_t>(int(y), int(x)));
            ASSERT_EQ(scharr[p + 1], cy.at<int16_t>(int(y), int(x)));
            ASSERT_EQ(central[p], kx.at<int16_t>(int(y), int(x)));
            ASSERT_EQ(central[p + 1], ky.at<int16_t>(int(y), int(x)));
        }
}
#endif


// ---- hostile calls ----

// The entries with strides: pairs of the interior (width - 2 pairs by
// height - 2 rows) or two planes of the source geometry at one stride.
template <class D, class S = uint8_t>
orvt::hostile::Entry gradPairs(const char* name, uint32_t w, uint32_t h,
                               void (*fn)(const S*, uint32_t, uint32_t, uint32_t, D*, uint32_t)) {
    // The braces describe the source and then the output: bytes in a row, rows, which of the
    // strides in s applies, and whether it is written. Width and height must be at least 3, since
    // w - 2 and h - 2 are unsigned.
    return orvt::hostile::Entry{name,
                                {{uint32_t(w * sizeof(S)), h, 0, false}, {uint32_t(2 * (w - 2) * sizeof(D)), h - 2, 1, true}},
                                [=](uint8_t* const* p, const uint32_t* s) {
                                    // The lambda turns the harness's byte pointers and strides
                                    // back into a typed call. The functions wrapped here return
                                    // nothing, so it hands back a fixed -1.
                                    fn(reinterpret_cast<const S*>(p[0]), w, h, s[0], reinterpret_cast<D*>(p[1]), s[1]);
                                    return -1;
                                }};
}
// The same for two planes. Both outputs refer to stride 1 because these functions take a single
// stride for dx and dy, so the harness can't vary them apart.
template <class D, class S = uint8_t>
orvt::hostile::Entry gradPlanes(const char* name, uint32_t w, uint32_t h,
                                void (*fn)(const S*, uint32_t, uint32_t, uint32_t, D*, D*, uint32_t)) {
    const uint32_t row = uint32_t(w * sizeof(D));
    return orvt::hostile::Entry{name,
                                {{uint32_t(w * sizeof(S)), h, 0, false}, {row, h, 1, true}, {row, h, 1, true}},
                                [=](uint8_t* const* p, const uint32_t* s) {
                                    fn(reinterpret_cast<const S*>(p[0]), w, h, s[0], reinterpret_cast<D*>(p[1]),
                                       reinterpret_cast<D*>(p[2]), s[1]);
                                    return -1;
                                }};
}

// The types D and S follow from the function pointer, so the row sizes can't disagree with the
// signature; the float source of the last entry makes S float. The names have to be kept in step
// by hand.
std::vector<orvt::hostile::Entry> gradientHostileEntries(uint32_t w, uint32_t h) {
    return {
        gradPairs("orvImageGradientInterleaveds16_v2", w, h, orvImageGradientInterleaveds16_v2),
        gradPairs("orvImageGradientInterleavedf32_v2", w, h, orvImageGradientInterleavedf32_v2),
        gradPairs("orvImageGradientSobelInterleaveds16_v2", w, h, orvImageGradientSobelInterleaveds16_v2),
        gradPairs("orvImageGradientSobelInterleaveds16_v3", w, h, orvImageGradientSobelInterleaveds16_v3),
        gradPairs("orvImageGradientSobelInterleavedf32_v2", w, h, orvImageGradientSobelInterleavedf32_v2),
        gradPairs("orvImageGradientScharrInterleaveds16", w, h, orvImageGradientScharrInterleaveds16),
        gradPlanes("orvImageGradientPlanars16_v2", w, h, orvImageGradientPlanars16_v2),
        gradPlanes("orvImageGradientPlanarf32_v2", w, h, orvImageGradientPlanarf32_v2),
        gradPlanes("orvImageGradientSobelPlanars16_v2", w, h, orvImageGradientSobelPlanars16_v2),
        gradPlanes("orvImageGradientSobelPlanars16_v3", w, h, orvImageGradientSobelPlanars16_v3),
        gradPlanes("orvImageGradientSobelPlanars8_v2", w, h, orvImageGradientSobelPlanars8_v2),
        gradPlanes("orvImageGradientSobelPlanarf32_v2", w, h, orvImageGradientSobelPlanarf32_v2),
        gradPlanes("orvImageGradientSobelPlanarf32f32_v2", w, h, orvImageGradientSobelPlanarf32f32_v2),
    };
}

TEST(GradientHostile, StrideBelowRowRefused) {
    // One width below 128 and one above, so both small images and those wide enough for a group of
    // 128 pixels are refused the bad stride.
    for (auto [w, h] : {std::pair{40u, 24u}, {160u, 24u}})
        orvt::hostile::expectStrideBelowRowRefused(gradientHostileEntries(w, h));
}

// The heap refused at each request in turn, on one worker and on the pool:
// the whole result or a refusal with nothing written.
TEST(GradientHostile, EachAllocationRefusedWholeOrUntouched) {
    // From a small image to one of 300 x 200, which has a rest beyond whole groups of 128 pixels,
    // and one of 256 x 130, which has none.
    for (auto [w, h] : {std::pair{40u, 24u}, {300u, 200u}, {256u, 130u}})
        orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(gradientHostileEntries(w, h));
}

}  // namespace
