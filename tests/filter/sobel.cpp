// Sobel derivative filters: every entry and reference on every platform
// path and Highway target against a direct sum of the definition (each
// border rule, the frame rules of each size), sources against inaccessible
// pages, guard bytes around both planes; OpenCV's Sobel; the 5-tap row
// kernels; values, statuses and bad arguments.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "filter/sobel/sobel.h"
#include "hostile.h"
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

// Starts from [1] and convolves it with [1 1] until n taps stand, so the taps are the binomial row
// and add up to 2^(n-1): n = 3 gives 1 2 1, n = 5 gives 1 4 6 4 1. For n = 0 or 1 the loop does
// not run and [1] comes back.
std::vector<int64_t> smooth(uint32_t n) {
    std::vector<int64_t> t(1, 1);
    while (t.size() < n) {
        std::vector<int64_t> u(t.size() + 1, 0);
        // Adding each tap to its own slot and to the next one is the convolution with [1 1]: 1 2 1
        // becomes 1 3 3 1.
        for (size_t i = 0; i < t.size(); ++i) u[i] += t[i], u[i + 1] += t[i];
        t = u;
    }
    return t;
}
// The derivative: the smoothing of size n - 2 convolved with [-1 0 1].
std::vector<int64_t> deriv(uint32_t n) {
    // n must be at least 3: n - 2 is unsigned and would wrap for n = 1, and for n = 2 the write to
    // d[i + 2] would leave the vector.
    const std::vector<int64_t> s = smooth(n - 2);
    std::vector<int64_t> d(n, 0);
    // For n = 5 the smoothing 1 2 1 is subtracted at slots 0 to 2 and added at slots 2 to 4, which
    // gives -1 -2 0 2 1; the middle tap cancels to zero.
    for (size_t i = 0; i < s.size(); ++i) d[i] -= s[i], d[i + 2] += s[i];
    return d;
}

// What a call writes: every pixel with the border rule, or the interior only.
enum class Rule { Interior, Constant, Replicate };

// The definition at (x, y); rule Constant takes `value` outside.
int64_t sobelAt(const GuardedImage& src, uint32_t w, uint32_t h, uint32_t n, bool isDx, int64_t x, int64_t y,
                Rule rule, int64_t value) {
    // Built once on the first call. The index n / 2 - 1 takes 3, 5 and 7 to 0, 1 and 2, so no
    // other n may be passed.
    static const std::vector<int64_t> ss[3] = {smooth(3), smooth(5), smooth(7)}, dd[3] = {deriv(3), deriv(5), deriv(7)};
    const std::vector<int64_t>& s = ss[n / 2 - 1];
    const std::vector<int64_t>& d = dd[n / 2 - 1];
    // The radius is signed 64-bit so that y - r and x - r go below zero near the edge instead of
    // wrapping.
    const int64_t r = n / 2;
    int64_t sum = 0;
    for (int64_t j = 0; j < n; ++j)
        for (int64_t i = 0; i < n; ++i) {
            // The kernel is applied as a correlation, not flipped: tap (j, i) meets pixel (y - r +
            // j, x - r + i), so dx is positive where brightness rises to the right.
            int64_t yy = y - r + j, xx = x - r + i, v;
            if (yy < 0 || xx < 0 || yy >= h || xx >= w) {
                if (rule == Rule::Constant) {
                    v = value;
                } else {
                    // Interior lands here as well as Replicate. What it yields for frame pixels
                    // has no meaning, and checkSobel compares those pixels with their old content
                    // instead.
                    yy = std::clamp<int64_t>(yy, 0, h - 1);
                    xx = std::clamp<int64_t>(xx, 0, w - 1);
                    v = src.row(uint32_t(yy))[xx];
                }
            } else {
                v = src.row(uint32_t(yy))[xx];
            }
            // dx smooths down the columns and differentiates along the row; dy swaps the two
            // factors.
            sum += (isDx ? s[j] * d[i] : d[j] * s[i]) * v;
        }
    // With 8-bit pixels only the 7x7 size reaches these limits: its smoothing adds up to 64 and
    // its positive derivative taps to 10, so a sum can reach 64 * 10 * 255 = 163200. The 5x5 stops
    // at 16 * 3 * 255 = 12240.
    return std::clamp<int64_t>(sum, -32768, 32767);
}

using SobelFn = std::function<int(const uint8_t*, uint32_t, uint32_t, uint32_t, int16_t*, int16_t*, uint32_t, uint32_t,
                                  uint32_t)>;

// One filter under test with its kernel size. Besides the strides, entry decides how checkSobel
// reads the border value, which platform paths it runs and whether a refused scratch may end the
// call with status 5.
struct Form {
    const char* name;
    uint32_t n;
    bool entry;  // defaults zero strides
    SobelFn fn;
};

const std::vector<Form>& forms() {
    static const std::vector<Form> f = {
        {"orvFilterSobel3x3u8s16", 3, true, orvFilterSobel3x3u8s16},
        {"orvFilterSobel5x5u8s16", 5, true, orvFilterSobel5x5u8s16},
        {"orvFilterSobel7x7u8s16", 7, true, orvFilterSobel7x7u8s16},
        {"orvFilterSobel3x3u8s16C", 3, false, orvFilterSobel3x3u8s16C},
        {"orvFilterSobel5x5u8s16C", 5, false, orvFilterSobel5x5u8s16C},
        {"orvFilterSobel7x7u8s16C", 7, false, orvFilterSobel7x7u8s16C},
    };
    return f;
}

// The rule and status of a form for a border type: the 3x3 forms write the
// interior only for type 0 and refuse types above 2; the 5x5 and 7x7
// entries take every other type as a zero border. (The 5x5 and 7x7
// references are not run with other types: their frame is undefined.)
bool ruleOf(const Form& f, uint32_t type, Rule& rule, int& status) {
    // Returns false when the form must not be run for this type. As an example, type 3 gives
    // status 3 for a 3x3 form, a zero border for the 5x5 entry, and false for the 5x5 reference.
    status = 0;
    if (type == 1 || type == 2) {
        rule = type == 1 ? Rule::Constant : Rule::Replicate;
        return true;
    }
    if (f.n == 3) {
        rule = Rule::Interior;
        // Type 3 also gets the rule Interior, but its nonzero status already makes checkSobel
        // expect every pixel unchanged.
        status = type == 0 ? 0 : 3;
        return true;
    }
    rule = Rule::Constant;
    return f.entry;
}

// Computes both planes from the definition once, then calls the form on each path and compares
// pixel by pixel. Its assertions only return from this function, so callers must test
// HasFatalFailure before going on.
void checkSobel(Rng& rng, const Form& f, uint32_t type, uint32_t w, uint32_t h, uint32_t ss, uint32_t ds,
                uint32_t so, uint32_t dso, bool wantDx, bool wantDy, const char* target, bool fewPaths) {
    Rule rule;
    int status;
    if (!ruleOf(f, type, rule, status)) return;
    // Values above 255 tell the low-byte rule apart from the value as given: under type 1, 300
    // counts as 44 for the 5x5 entry and as 300 for its reference.
    const uint32_t value = uint32_t(rng.range(0, 300));
    // The 5x5 and 7x7 entries take the value's low byte, or 0 for the zero
    // border; the others the value as given.
    const int64_t outside = f.n == 3 || !f.entry ? int64_t(value) : type == 1 ? int64_t(value & 0xff) : 0;
    GuardedImage src(w, h, ss, so);
    src.fillRandom(rng);
    if (rng.range(0, 2) == 0)  // saturating 7x7 sums: extremes only
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) src.row(y)[x] = rng.range(0, 1) ? 255 : 0;
    // The form reads this copy while the expectation is computed from src. The page lies after or
    // before the pixels, so a read beyond that side faults instead of passing unnoticed.
    const orvt::EdgePlane fenced =
        orvt::fencedCopy(src, rng.range(0, 1) ? orvt::EdgePlane::kEndAtPage : orvt::EdgePlane::kStartAtPage);
    const uint32_t r = f.n / 2;
    // Widths and strides of the output planes are in bytes, hence 2 * w for 16-bit pixels. The
    // random content makes a pixel that was left alone recognisable.
    GuardedImage prior(2 * w, h, ds, dso);
    prior.fillRandom(rng);
    std::vector<int16_t> want[2];
    for (int p = 0; p < 2; ++p) {
        want[p].resize(size_t(w) * h);
        // Plane 0 is dx and plane 1 is dy. Both are computed even when one is not requested, and
        // the cast loses nothing because sobelAt has already clamped.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                want[p][size_t(y) * w + x] = int16_t(sobelAt(src, w, h, f.n, p == 0, x, y, rule, outside));
    }
    // The references run on the caller's thread: one path and the refused
    // heap.
    const orvt::PathSet paths = !f.entry ? orvt::PathSet{orvt::k4Workers, orvt::kScratchRefused}
                                : fewPaths ? orvt::PathSet{orvt::k4Workers, orvt::kScratchRefused, orvt::k1Worker,
                                                           orvt::k16Workers, orvt::kSecondSubmissionRefused}
                                           : orvt::kEveryPath;
    for (const auto& path : orvt::pathsWithFailures(paths)) {
        // Fresh planes with the same old content for each path: reused ones would still hold the
        // previous path's correct result and hide a missing write.
        GuardedImage gx(2 * w, h, ds, dso), gy(2 * w, h, ds, dso);
        gx.copyRowsFrom(prior);
        gy.copyRowsFrom(prior);
        path.apply();
        const int rc = f.fn(fenced.data(), w, h, ss, wantDx ? gx.as<int16_t>() : nullptr,
                            wantDy ? gy.as<int16_t>() : nullptr, ds, type, value);
        // The platform is reset before the first assertion, because a failing ASSERT leaves the
        // function and would carry the path's refusals into later tests.
        platform_reset();
        const auto ctx = ::testing::Message() << f.name << " " << target << " " << path.name << " type=" << type
                                              << " value=" << value << " w=" << w << " h=" << h << " ss=" << ss
                                              << " ds=" << ds << " off=" << so << "/" << dso << " dx=" << wantDx
                                              << " dy=" << wantDy;
        // Guard bytes are checked ahead of the status, so they also cover a call that was refused.
        // A plane that was passed as null is checked too.
        ASSERT_TRUE(orvt::intact(gx)) << ctx;
        ASSERT_TRUE(orvt::intact(gy)) << ctx;
        if (path.id == orvt::kScratchRefused && rc == 5 && !f.entry) {
            // The references' engine refused its scratch: 5 with nothing
            // written (the entries need none).
            ASSERT_TRUE(orvt::sameRows(prior, gx)) << ctx;
            ASSERT_TRUE(orvt::sameRows(prior, gy)) << ctx;
            continue;
        }
        ASSERT_EQ(rc, status) << ctx;
        for (int p = 0; p < 2; ++p) {
            const bool given = p == 0 ? wantDx : wantDy;
            const GuardedImage& got = p == 0 ? gx : gy;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const int16_t g = got.row<int16_t>(y)[x], before = prior.row<int16_t>(y)[x];
                    // Written as x + r < w because w - r would wrap for images narrower than the
                    // radius. With w = 4 and r = 2 no x qualifies, so the image is all frame.
                    const bool inside = x >= r && y >= r && x + r < w && y + r < h;
                    // Old content is expected in three cases: the plane was not requested, the
                    // call was refused, or the rule leaves the frame alone.
                    if (!given || status || (rule == Rule::Interior && !inside)) {
                        ASSERT_EQ(g, before) << ctx << " plane " << p << " x=" << x << " y=" << y;
                        continue;
                    }
                    ASSERT_EQ(g, want[p][size_t(y) * w + x])
                        << ctx << " plane " << p << " x=" << x << " y=" << y;
                }
        }
    }
}

// The 5-tap row kernels against their C form over n = width - 4 outputs:
// the Sobel taps; large taps whose row sums stay inside 32 bits (the
// vector stage); row taps beyond that (the C form again).
struct Taps5 {
    // Column taps run down the five source rows, row taps along the row; the column taps must fit
    // 8 bits, the row taps 16.
    int8_t col[5];
    int16_t row[5];
};
// The same taps as smooth(5) and deriv(5): x smooths down the columns and differentiates along the
// row, y the reverse.
const Taps5 kSobel5x{{1, 4, 6, 4, 1}, {-1, -2, 0, 2, 1}}, kSobel5y{{-1, -2, 0, 2, 1}, {1, 4, 6, 4, 1}};
// The row taps' magnitudes add up to 64770, and 64770 * 32768 = 2122383360 still lies below 2^31.
const Taps5 kLarge5{{127, -128, 100, -3, 55}, {32767, -20000, 9000, 3, -3000}};
// Here the magnitudes add up to 132070, and 132070 * 32768 = 4327669760 is beyond even an unsigned
// 32-bit range.
const Taps5 kHuge5{{-128, 127, -128, 127, 90}, {32767, -32768, 32767, -32768, 1000}};

// Pairs the C form with the assembly kernel over the same source rows. The slot, 0 for gx and 1
// for gy, picks both the half of each output pair the C form writes and the assembly function that
// must match it.
orvt::KernelEntry pairs5(const char* name, const Taps5& t, uint32_t slot) {
    auto rows = [](const uint8_t* const* s, uint32_t w, const uint8_t** r) {
        // The five source rows lie in one buffer, spaced by kernelRowStride, and both forms derive
        // their pointers this way so that they read the same pixels.
        for (uint32_t k = 0; k < 5; ++k) r[k] = s[0] + size_t(k) * orvt::kernelRowStride(w, 1);
    };
    // Capturing by value copies the taps into the entry, so it does not depend on the lifetime of
    // the reference t.
    return {name, {1}, 4,
            [=](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                const uint8_t* r[5];
                rows(s, w, r);
                std::memset(d, 0, size_t(w) * 4);  // the other slot of each pair, and the last four pairs
                // Five taps need four pixels more than there are outputs, so w pixels give w - 4
                // results.
                orv::sobel5x5RowC(r, t.col, t.row, reinterpret_cast<int16_t*>(d), w - 4, slot);
            },
            [=](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                const uint8_t* r[5];
                rows(s, w, r);
                // The same zero fill as before the C form, so bytes that neither form writes
                // compare equal. The output count is then split into whole blocks of 128 and a
                // rest: w = 300 gives 296 outputs, that is 2 blocks and 40.
                std::memset(d, 0, size_t(w) * 4);
                (slot ? sobel5x5_wmu_asm_gy : sobel5x5_wmu_asm_gx)(r, t.col, t.row, reinterpret_cast<int16_t*>(d),
                                                                   (w - 4) / 128, (w - 4) % 128);
            },
            5, 1, 2, false, 5};  // s16 pairs: rows at even addresses
}

// A namespace-scope object, constructed before the tests run. It must stay below the tap
// constants, which are initialised in order of definition within this file.
const orvt::KernelRegistrar kKernels({
    pairs5("sobel5x5_wmu_asm_gx (Sobel taps)", kSobel5x, 0),
    pairs5("sobel5x5_wmu_asm_gy (Sobel taps)", kSobel5y, 1),
    pairs5("sobel5x5_wmu_asm_gx (large taps)", kLarge5, 0),
    pairs5("sobel5x5_wmu_asm_gy (taps beyond 32-bit sums)", kHuge5, 1),
});

// Highway's macro declares the parameterised fixture and instantiates it for the targets the
// machine supports, so each TEST_P below runs once per target with dispatch held to it.
HWY_BEFORE_TEST(SobelTargets);

TEST_P(SobelTargets, EveryPathEqualsDefinition) {
    // The fixed seed gives every target the same sequence of cases and makes a failure repeatable.
    Rng rng(0x50b);
    const char* target = hwy::TargetName(GetParam());
    // Heights below 7 leave the 7x7 kernel no interior at all, and 7 leaves it exactly one row.
    static const uint32_t heights[] = {1, 2, 3, 5, 7, 8, 20, 63, 64, 69, 70, 71, 100};
    for (const Form& f : forms())
        for (uint32_t type : {0u, 1u, 2u, 3u})
            for (int i = 0; i < 4; ++i) {
                // Either any width up to 300 or one within 3 of a multiple of 128, the block
                // length at which the 5x5 row kernels split their work.
                const uint32_t w = rng.range(0, 2) ? uint32_t(rng.range(1, 300))
                                                   : uint32_t(rng.range(1, 3)) * 128 + uint32_t(rng.range(-3, 3));
                const uint32_t h = heights[rng.range(0, std::size(heights) - 1)];
                // 0 asks for dx alone, 1 for dy alone and 2 for both.
                const int planes = int(rng.range(0, 2));
                checkSobel(rng, f, type, w, h, orvt::randomStride(rng, w), orvt::randomStride(rng, 2 * w, 2),
                           orvt::randomOffset(rng), orvt::randomOffset(rng, 2), planes != 1, planes != 0, target,
                           false);
                // A failed ASSERT in checkSobel returns only from there; without this line the
                // loops would go on and pile up failures.
                if (HasFatalFailure()) return;
            }
}

// Images around the kernel sizes and the stack segment of the row kernel.
TEST_P(SobelTargets, SizesAroundTheKernel) {
    Rng rng(0x50c);
    const char* target = hwy::TargetName(GetParam());
    for (const Form& f : forms())
        for (uint32_t w : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 1030u, 1031u})
            for (uint32_t h : {1u, 3u, 6u, 7u, 8u}) {
                // First tight strides with the replicated border, then padded rows and shifted
                // starts with the constant one. The destination's padding of 6 and offset of 2 are
                // even, which keeps the 16-bit pixels aligned.
                checkSobel(rng, f, 2, w, h, w, 2 * w, 0, 0, true, true, target, true);
                checkSobel(rng, f, 1, w, h, w + 3, 2 * w + 6, 1, 2, true, rng.range(0, 1), target, true);
                if (HasFatalFailure()) return;
            }
}

// ---- without a bordered copy ----

// The 5x5 and 7x7 filters' no-copy form against the references: the frame
// by the border rule (any value), the interior by the N x N correlation of
// the Sobel kernels; type 0 leaves the frame, other types 3 with nothing
// written; its correlation's scratch refused, 5 with only the frame written.
// The entries under the same refusals: every pixel, status 0.
TEST_P(SobelTargets, NoCopyFormEqualsReference) {
    Rng rng(0x50e);
    for (int iter = 0; iter < 60; ++iter) {
        const uint32_t n = rng.range(0, 1) ? 5 : 7, r = n / 2;
        const std::vector<int64_t> s = smooth(n), d = deriv(n);
        // Room for the 7x7 kernel; the 5x5 one fills the first 25 elements, with rows n apart.
        int8_t kx[49], ky[49];
        // The products fit a signed byte: the largest is 20 * 5 = 100, in the 7x7 kernels.
        for (uint32_t j = 0; j < n; ++j)
            for (uint32_t i = 0; i < n; ++i) kx[j * n + i] = int8_t(s[j] * d[i]), ky[j * n + i] = int8_t(d[j] * s[i]);
        // Narrow widths are drawn on purpose: with w below n there is no interior and the border
        // rule has to supply the whole image.
        const uint32_t w = uint32_t(rng.range(1, 3) == 1 ? rng.range(1, 12) : rng.range(12, 300));
        const uint32_t h = uint32_t(rng.range(1, 40));
        const uint32_t type = uint32_t(rng.range(0, 3));
        // Values beyond 8 and even 16 bits check that this form takes the value whole, as the
        // references do.
        const uint32_t value = uint32_t(rng.range(0, 1) ? rng.range(0, 255) : rng.range(256, 70000));
        const int planes = int(rng.range(0, 2));
        const uint32_t ss = orvt::randomStride(rng, w), ds = orvt::randomStride(rng, 2 * w, 2);
        GuardedImage src(w, h, ss, orvt::randomOffset(rng));
        src.fillRandom(rng);
        if (rng.range(0, 2) == 0)
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) src.row(y)[x] = rng.range(0, 1) ? 255 : 0;
        GuardedImage prior(2 * w, h, ds), want[2] = {GuardedImage(2 * w, h, ds), GuardedImage(2 * w, h, ds)};
        prior.fillRandom(rng);
        // Planes that are not requested keep this old content, so they can be compared like the
        // others.
        for (auto& g : want) g.copyRowsFrom(prior);
        // Null for a plane the case does not request. The same choice applies to want, got and
        // full, so expectation and result agree on which planes are written.
        auto planeOf = [&](GuardedImage* g, int p) {
            return (p == 0 ? planes != 1 : planes != 0) ? g[p].as<int16_t>() : nullptr;
        };
        const auto ref = n == 5 ? orvFilterSobel5x5u8s16C : orvFilterSobel7x7u8s16C;
        // Types 0 and 3 skip the reference, which has no defined frame for them. Type 0 is checked
        // against sobelAt and the old content instead.
        if (type == 1 || type == 2) {
            ASSERT_EQ(0, ref(src.data(), w, h, ss, planeOf(want, 0), planeOf(want, 1), ds, type, value));
        }
        for (const uint32_t refusal : {0u, 1u, 2u}) {  // none, the first request, every request
            GuardedImage got[2] = {GuardedImage(2 * w, h, ds), GuardedImage(2 * w, h, ds)};
            for (auto& g : got) g.copyRowsFrom(prior);
            if (refusal == 1) platform_heap_refuse_nth(1);
            if (refusal == 2) platform_heap_refuse_all(1);
            const int rc = iorvFilterSobelNxNu8s16NoPad(src.data(), w, h, ss, planeOf(got, 0), planeOf(got, 1), ds,
                                                        type, value, kx, ky, n);
            platform_reset();
            const auto ctx = ::testing::Message() << hwy::TargetName(GetParam()) << " iter " << iter << " n " << n
                                                  << " w " << w << " h " << h << " type " << type << " value "
                                                  << value << " planes " << planes << " refusal " << refusal;
            ASSERT_TRUE(orvt::intact(got[0]) && orvt::intact(got[1])) << ctx;
            // Type 3 must be turned away before anything is written, whichever refusal is in
            // force.
            if (type == 3) {
                ASSERT_EQ(rc, 3) << ctx;
                ASSERT_TRUE(orvt::sameRows(prior, got[0]) && orvt::sameRows(prior, got[1])) << ctx;
                continue;
            }
            // Status 5 is accepted only when the heap refused something, but a refusal does not
            // demand it: a call that still returns 0 must then have a correct interior too.
            ASSERT_TRUE(rc == 0 || (rc == 5 && refusal)) << ctx << " status " << rc;
            for (int p = 0; p < 2; ++p)
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x) {
                        const bool frame = x < r || y < r || x + r >= w || y + r >= h;
                        const bool given = planeOf(got, p) != nullptr;
                        // The frame without a rule and the interior whose
                        // correlation was refused keep what was there.
                        const bool kept = !given || (frame ? type == 0 : rc == 5);
                        const int16_t g = got[p].row<int16_t>(y)[x];
                        if (kept) {
                            ASSERT_EQ(g, prior.row<int16_t>(y)[x]) << ctx << " plane " << p << " x " << x << " y " << y;
                        } else if (!frame || type != 0) {
                            // Type 0: the interior equals the definition's.
                            const int16_t e = type == 0
                                                  ? int16_t(sobelAt(src, w, h, n, p == 0, x, y, Rule::Replicate, 0))
                                                  : want[p].row<int16_t>(y)[x];
                            // The Replicate rule passed for type 0 has no effect, since an
                            // interior window lies wholly inside the image.
                            ASSERT_EQ(g, e) << ctx << " plane " << p << " x " << x << " y " << y;
                        }
                    }
        }
        // The entries under the same refusals (a zero border for types 0 and 3).
        const auto entry = n == 5 ? orvFilterSobel5x5u8s16 : orvFilterSobel7x7u8s16;
        // Translates the entry's arguments into what the reference needs for the same result: type
        // 1 with value 300 becomes value 44, types 0 and 3 become type 1 with value 0, and type 2
        // stays as it is.
        const uint32_t et = type == 1 || type == 2 ? type : 1, ev = type == 1 ? value & 0xff : type == 2 ? value : 0;
        GuardedImage full[2] = {GuardedImage(2 * w, h, ds), GuardedImage(2 * w, h, ds)};
        for (auto& g : full) g.copyRowsFrom(prior);
        ASSERT_EQ(0, ref(src.data(), w, h, ss, planeOf(full, 0), planeOf(full, 1), ds, et, ev));
        for (const uint32_t refusal : {1u, 2u}) {
            GuardedImage got[2] = {GuardedImage(2 * w, h, ds), GuardedImage(2 * w, h, ds)};
            for (auto& g : got) g.copyRowsFrom(prior);
            if (refusal == 1) platform_heap_refuse_nth(1);
            else platform_heap_refuse_all(1);
            // The entry gets the original type and value, not the translated pair, so its own
            // reading of them is under test.
            const int rc = entry(src.data(), w, h, ss, planeOf(got, 0), planeOf(got, 1), ds, type, value);
            platform_reset();
            ASSERT_EQ(rc, 0) << "entry, iter " << iter << " refusal " << refusal;
            ASSERT_TRUE(orvt::sameRows(full[0], got[0]) && orvt::sameRows(full[1], got[1])) << "entry, iter " << iter;
        }
    }
}

// ---- OpenCV ----

#if ORVIK_HAVE_OPENCV
TEST(SobelOpenCV, SameAsCvSobel) {
    Rng rng(0x50d);
    for (uint32_t n : {3u, 5u, 7u})
        for (uint32_t type : {1u, 2u}) {
            const uint32_t w = uint32_t(rng.range(20, 300)), h = uint32_t(rng.range(20, 120));
            GuardedImage src(w, h);
            src.fillRandom(rng);
            // Kept to 8 bits because the padded OpenCV image is 8-bit and could not hold a larger
            // border value.
            const uint8_t value = uint8_t(rng.range(0, 255));
            GuardedImage gx(2 * w, h), gy(2 * w, h);
            auto fn = n == 3 ? orvFilterSobel3x3u8s16 : n == 5 ? orvFilterSobel5x5u8s16 : orvFilterSobel7x7u8s16;
            ASSERT_EQ(fn(src.data(), w, h, 0, gx.as<int16_t>(), gy.as<int16_t>(), 0, type, value), 0);
            // This Mat wraps the source pixels without copying them, so src must outlive it and
            // its stride has to be given.
            cv::Mat s(int(h), int(w), CV_8U, src.data(), src.stride()), padded, cx, cy;
            const int r = int(n / 2);
            // The border is added by hand because cv::Sobel takes no constant border value. With r
            // extra pixels on every side, the window of each original pixel lies inside padded.
            cv::copyMakeBorder(s, padded, r, r, r, r, type == 1 ? cv::BORDER_CONSTANT : cv::BORDER_REPLICATE,
                               cv::Scalar(value));
            // The border rule given here affects only results in the added margin, which are not
            // compared. The CV_16S output saturates as the filters do.
            cv::Sobel(padded, cx, CV_16S, 1, 0, int(n), 1, 0, cv::BORDER_REPLICATE);
            cv::Sobel(padded, cy, CV_16S, 0, 1, int(n), 1, 0, cv::BORDER_REPLICATE);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    // The shift by r skips the margin: source pixel (0, 0) is at (r, r) in the
                    // padded result.
                    ASSERT_EQ(gx.row<int16_t>(y)[x], cx.at<int16_t>(int(y) + r, int(x) + r)) << n << " " << x << " " << y;
                    ASSERT_EQ(gy.row<int16_t>(y)[x], cy.at<int16_t>(int(y) + r, int(x) + r)) << n << " " << x << " " << y;
                }
        }
}
#endif

// ---- values, statuses, bad arguments ----

class SobelValues : public orvt::PlatformTest {};

TEST_F(SobelValues, RampAndSaturation) {
    const uint32_t w = 40, h = 30;
    GuardedImage ramp(w, h), white(w, h), gx(2 * w, h), gy(2 * w, h);
    // The ramp rises by 1 per column and is the same in every row, so dx is constant in the
    // interior and dy is zero.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) ramp.row(y)[x] = uint8_t(x), white.row(y)[x] = 255;
    // Each interior value is the smoothing sum times the derivative taps weighted by their
    // offsets: 4 * 2 = 8, 16 * 8 = 128 and 64 * 32 = 2048.
    const struct {
        SobelFn fn;
        int16_t interior;
    } sizes[] = {{orvFilterSobel3x3u8s16, 8}, {orvFilterSobel5x5u8s16, 128}, {orvFilterSobel7x7u8s16, 2048}};
    for (const auto& s : sizes) {
        ASSERT_EQ(s.fn(ramp.data(), w, h, 0, gx.as<int16_t>(), gy.as<int16_t>(), 0, 2, 0), 0);
        EXPECT_EQ(gx.row<int16_t>(15)[20], s.interior);
        EXPECT_EQ(gy.row<int16_t>(15)[20], 0);
    }
    ASSERT_EQ(orvFilterSobel3x3u8s16(ramp.data(), w, h, 0, gx.as<int16_t>(), nullptr, 0, 2, 0), 0);
    // At the edge the replicated pixel halves the difference: the taps see 0 0 1 on the left and
    // 38 39 39 on the right, so both give 1 * 4 = 4 instead of 8.
    EXPECT_EQ(gx.row<int16_t>(10)[0], 4);
    EXPECT_EQ(gx.row<int16_t>(10)[w - 1], 4);
    ASSERT_EQ(orvFilterSobel7x7u8s16(white.data(), w, h, 0, gx.as<int16_t>(), nullptr, 0, 1, 0), 0);
    // Beyond the left edge are zeros, so only the positive taps meet white: 10 * 64 * 255 =
    // 163200, clamped to 32767. On the right the sign turns and the sum clamps to -32768.
    EXPECT_EQ(gx.row<int16_t>(15)[0], 32767);
    EXPECT_EQ(gx.row<int16_t>(15)[w - 1], -32768);
    EXPECT_TRUE(orvt::intact(gx));
}

TEST_F(SobelValues, StatusesAndBadArguments) {
    GuardedImage src(16, 16), gx(32, 16);
    gx.fill(0x11);
    for (auto fn : {orvFilterSobel3x3u8s16, orvFilterSobel5x5u8s16, orvFilterSobel7x7u8s16}) {
        // With both outputs null there is nothing to compute, and the call answers 3 rather than
        // 0.
        EXPECT_EQ(fn(src.data(), 16, 16, 0, nullptr, nullptr, 0, 2, 0), 3);
        struct Bad {
            bool nullSrc;
            uint32_t w, h, ss, ds;
        };
        // In turn: a null source, zero width, zero height, a source stride one byte short, a
        // destination stride one byte short, and a width whose doubled byte count, 2^32, wraps to
        // 0 in 32 bits.
        for (const Bad& b : {Bad{true, 16, 16, 16, 32}, Bad{false, 0, 16, 16, 32}, Bad{false, 16, 0, 16, 32},
                             Bad{false, 16, 16, 15, 32}, Bad{false, 16, 16, 16, 31},
                             Bad{false, 0x80000000u, 16, 0, 0}}) {
            // A new capture for each call, so the count of one below belongs to that call alone.
            orvt::LogCapture log;
            EXPECT_EQ(fn(b.nullSrc ? nullptr : src.data(), b.w, b.h, b.ss, gx.as<int16_t>(), nullptr, b.ds, 2, 0), 3);
            EXPECT_EQ(log.count("Assert failure", 2), 1u) << log.dump();
        }
        // Checked after the whole list of bad calls: had any of them written to the destination,
        // the 0x11 fill would be broken.
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 32; ++x) ASSERT_EQ(gx.row(y)[x], 0x11);
    }
    orvt::LogCapture log;
    orvFilterSobel5x5u8s16(src.data(), 16, 16, 0, gx.as<int16_t>(), nullptr, 0, 2, 9);
    EXPECT_TRUE(log.has("orvFilterSobel5x5u8s16:src=", 1)) << log.dump();
    EXPECT_TRUE(log.has("orvFilterSobel5x5u8s16:borderValue=9", 1)) << log.dump();
}


// ---- hostile calls ----

// The entries with strides: the derivative filters (both planes at one
// stride, every border rule) and the edge image.
std::vector<orvt::hostile::Entry> sobelHostileEntries(uint32_t w, uint32_t h) {
    using orvt::hostile::Entry;
    using Fn = orvStatus (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, int16_t*, int16_t*, uint32_t, uint32_t,
                             uint32_t);
    const std::pair<const char*, Fn> derivs[] = {{"orvFilterSobel3x3u8s16", orvFilterSobel3x3u8s16},
                                                 {"orvFilterSobel5x5u8s16", orvFilterSobel5x5u8s16},
                                                 {"orvFilterSobel7x7u8s16", orvFilterSobel7x7u8s16}};
    std::vector<Entry> e;
    // The lambda below names fn = fn because a structured binding cannot be captured by default
    // before C++20.
    for (auto [name, fn] : derivs)
        for (uint32_t bt : {0u, 1u, 2u})
            e.push_back(Entry{std::string(name) + " border " + std::to_string(bt),
                              {{w, h, 0, false}, {2 * w, h, 1, true}, {2 * w, h, 1, true}},
                              [=, fn = fn](uint8_t* const* p, const uint32_t* s) {
                                  // Both derivative planes take s[1], since the filters have a
                                  // single destination stride; that is why both are declared with
                                  // stride index 1.
                                  return int(fn(p[0], w, h, s[0], reinterpret_cast<int16_t*>(p[1]),
                                                reinterpret_cast<int16_t*>(p[2]), s[1], bt, 9));
                              }});
    e.push_back(orvt::hostile::srcDst("orvFilterSobel3x3u8_v2", w, h, 1, 1,
                                      [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
                                          // No status is taken from this call, so the wrapper
                                          // returns -1, a value distinct from the 0, 3 and 5 used
                                          // elsewhere.
                                          orvFilterSobel3x3u8_v2(s, w, h, ss, d, ds);
                                          return -1;
                                      }));
    return e;
}

TEST(SobelHostile, StrideBelowRowRefused) { orvt::hostile::expectStrideBelowRowRefused(sobelHostileEntries(40, 24)); }

// The heap refused at each request in turn, on one worker and on the pool:
// the whole result or a refusal with nothing written.
TEST(SobelHostile, EachAllocationRefusedWholeOrUntouched) {
    // The lists are rebuilt for each size because the entries capture w and h by value. The widths
    // include one that is a whole multiple of 128 and two that are not.
    for (auto [w, h] : {std::pair{40u, 24u}, {300u, 200u}, {256u, 130u}})
        orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(sobelHostileEntries(w, h));
}

}  // namespace
