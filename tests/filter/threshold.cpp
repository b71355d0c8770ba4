// Thresholds: every entry, reference form and kernel on every platform path
// and Highway target against the per-pixel rules written here, in place and
// out of place, sources against inaccessible pages, guard bytes around
// every destination; the row kernels in the kernel harness; the Otsu level
// against OpenCV; the values, logs, statuses and bad arguments the
// definitions fix.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "kernels.h"
#include "orvik.h"
#include "orvt.h"
#include "hostile.h"
#include "path_support.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// One bag of arguments for all the forms; each call and rule reads just the members it needs. They
// are 32 bits wide so that thresholds past 255 and output values with high bits set reach the code
// under test uncut.
struct Params {
    uint32_t t = 0, lo = 0, hi = 0, tv = 0, fv = 0, type = 0;
};

using FormFn = std::function<int(const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds,
                                 const Params& p)>;
// The output pixel for a source pixel (the Otsu forms get the level in t).
using RuleFn = std::function<uint8_t(uint8_t s, const Params& p)>;

// Pairs a call with the per-pixel rule that predicts its output. A new function is covered by the
// three ThresholdTargets tests as soon as it has a row in forms().
struct Form {
    const char* name;
    // Such a form takes no strides and its wrapper drops ss and ds, so the test must lay its
    // images out with stride w.
    bool packed;   // version 1: packed rows
    bool otsu;     // t is the image's Otsu level
    // checkCase passes stride 0 only to these, and only when the real stride equals w; the other
    // forms get the stride spelled out.
    bool checked;  // an entry (zero strides default)
    FormFn fn;
    RuleFn rule;
};

// The argument is an expression over the lambda's own parameter names (s, w, h, ss, d, ds, p), so
// those names are part of the macro's contract. The result -1 marks a form without a status and
// passes the same "at most 0" check as success. The void casts quiet warnings for forms that
// ignore a parameter.
#define ORVT_VOID(call)                                                                                      \
    [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, const Params& p) { \
        (void)ss; (void)ds; (void)p; call; return -1;                                                        \
    }
// Same contract as ORVT_VOID, but the form's own status is handed on: 0 for success, a positive
// number for a refusal.
#define ORVT_STATUS(call)                                                                                    \
    [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, const Params& p) { \
        (void)ss; (void)ds; (void)p; return int(call);                                                       \
    }

// The comparison is made at full width, so a threshold past 255 is not cut to 8 bits: with t = 256
// no pixel passes, where a truncated 0 would let all of them through.
uint8_t atLeast(uint8_t s, const Params& p) { return s >= uint64_t(p.t) ? 255 : 0; }
uint8_t below(uint8_t s, const Params& p) { return s < uint64_t(p.t) ? 255 : 0; }
// Strictly above, unlike atLeast: a pixel equal to t gets fv. Only the low byte of the chosen
// value is kept, so tv = 0x1FF writes 0xFF.
uint8_t above(uint8_t s, const Params& p) { return uint8_t(s > uint64_t(p.t) ? p.tv : p.fv); }
uint8_t belowV(uint8_t s, const Params& p) { return uint8_t(s < uint64_t(p.t) ? p.tv : p.fv); }
// Both ends belong to the range. With lo > hi no pixel can satisfy both tests and the whole image
// becomes fv, which is a valid result and not an error.
uint8_t inRange(uint8_t s, const Params& p) { return uint8_t(s >= p.lo && s <= p.hi ? p.tv : p.fv); }
uint8_t inRange255(uint8_t s, const Params& p) { return s >= p.lo && s <= p.hi ? 255 : 0; }
// Only type 1 inverts; 0 and 2 both give 255 above the level. p.t must already hold the image's
// level, which expected() puts there.
uint8_t otsu(uint8_t s, const Params& p) { return (p.type == 1 ? s <= p.t : s > p.t) ? 255 : 0; }

// One kernel row call per row.
template <class F>
void perRow(const uint8_t* s, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, F f) {
    // The row index is widened before the multiplication, since y * ss in 32 bits could wrap for a
    // tall image with a large stride.
    for (uint32_t y = 0; y < h; ++y) f(s + size_t(y) * ss, d + size_t(y) * ds);
}

// Built on the first call and kept for the whole run, so the references the tests loop over stay
// valid. The lambdas nested in perRow hold commas, but these sit inside the call's parentheses, so
// the macro still sees a single argument.
const std::vector<Form>& forms() {
    static const std::vector<Form> f = {
        {"orvFilterThresholdu8", true, false, true, ORVT_VOID(orvFilterThresholdu8(s, w, h, d, p.t)), atLeast},
        {"orvFilterThresholdu8_v2", false, false, true,
         ORVT_VOID(orvFilterThresholdu8_v2(s, w, h, ss, d, ds, p.t)), atLeast},
        {"orvFilterThresholdu8_v3", false, false, true,
         ORVT_STATUS(orvFilterThresholdu8_v3(s, w, h, ss, d, ds, p.t, p.tv, p.fv)), above},
        {"orvFilterThresholdRangeu8", false, false, true,
         ORVT_STATUS(orvFilterThresholdRangeu8(s, w, h, ss, d, ds, p.lo, p.hi)), inRange255},
        {"orvFilterThresholdRangeu8_v2", false, false, true,
         ORVT_STATUS(orvFilterThresholdRangeu8_v2(s, w, h, ss, d, ds, p.lo, p.hi, p.tv, p.fv)), inRange},
        {"orvFilterThresholdOtsuu8", false, true, true,
         ORVT_VOID(orvFilterThresholdOtsuu8(s, w, h, ss, d, ds, p.type)), otsu},
        {"orvFilterThresholdu8_v2C", false, false, false,
         ORVT_VOID(orvFilterThresholdu8_v2C(s, w, h, ss, d, ds, p.t)), atLeast},
        {"orvFilterThresholdinvu8_v2C", false, false, false,
         ORVT_VOID(orvFilterThresholdinvu8_v2C(s, w, h, ss, d, ds, p.t)), below},
        {"orvFilterThresholdu8_v3C", false, false, false,
         ORVT_STATUS(orvFilterThresholdu8_v3C(s, w, h, ss, d, ds, p.t, p.tv, p.fv)), above},
        {"orvFilterThresholdRangeu8_v2C", false, false, false,
         ORVT_STATUS(orvFilterThresholdRangeu8_v2C(s, w, h, ss, d, ds, p.lo, p.hi, p.tv, p.fv)), inRange},
        {"orvFilterThresholdOtsuu8C", false, true, false,
         ORVT_VOID(orvFilterThresholdOtsuu8C(s, w, h, ss, d, ds, p.type)), otsu},
        {"FilterThresholdu8Z_v2", false, false, false,
         ORVT_VOID(FilterThresholdu8Z_v2(s, w, h, d, p.t, ss, ds)), atLeast},
        {"FilterThresholdu8invZ_v2", false, false, false,
         ORVT_VOID(FilterThresholdu8invZ_v2(s, w, h, d, p.t, ss, ds)), below},
        {"FilterThresholdu8Z_v3", false, false, false,
         ORVT_VOID(FilterThresholdu8Z_v3(s, w, h, d, p.t, ss, ds, p.tv, p.fv)), above},
        {"FilterThresholdu8invZ_v3", false, false, false,
         ORVT_VOID(FilterThresholdu8invZ_v3(s, w, h, d, p.t, ss, ds, p.tv, p.fv)), belowV},
        {"thresholdRangeu8", false, false, false,
         ORVT_VOID(thresholdRangeu8(s, w, h, ss, d, ds, p.lo, p.hi, p.tv, p.fv)), inRange},
        {"FilterThresholdu8Z_v2_wmuAlgn", false, false, false,
         ORVT_VOID(perRow(s, h, ss, d, ds,
                          [&](const uint8_t* a, uint8_t* b) { FilterThresholdu8Z_v2_wmuAlgn(a, w, b, p.t, 128); })),
         atLeast},
        {"FilterThresholdinvu8Z_v2_wmuAlgn", false, false, false,
         ORVT_VOID(perRow(s, h, ss, d, ds,
                          [&](const uint8_t* a, uint8_t* b) { FilterThresholdinvu8Z_v2_wmuAlgn(a, w, b, p.t, 64); })),
         below},
        {"FilterThresholdu8Z_v3_wmuAlgn", false, false, false,
         ORVT_VOID(perRow(s, h, ss, d, ds,
                          [&](const uint8_t* a, uint8_t* b) {
                              // This kernel takes the strides even though it is called for one row
                              // at a time; the harness entry below passes 0 for both and expects
                              // the same per-pixel rule.
                              FilterThresholdu8Z_v3_wmuAlgn(a, w, b, p.t, 128, ss, ds, p.tv, p.fv);
                          })),
         above},
        {"FilterThresholdRangeu8Z_v2_wmuAlgn", false, false, false,
         ORVT_VOID(perRow(s, h, ss, d, ds,
                          [&](const uint8_t* a, uint8_t* b) {
                              FilterThresholdRangeu8Z_v2_wmuAlgn(a, w, b, 128, p.lo, p.hi, ss, ds, p.tv, p.fv);
                          })),
         inRange},
    };
    return f;
}

// Thresholds that matter (both ends, past the 8-bit range, the sign bit)
// and random ones.
uint32_t randomThreshold(Rng& rng) {
    // The index drawn below runs from 0 to 12, so its upper bound has to change along with the
    // number of entries here.
    static const uint32_t edges[] = {0, 1, 2, 127, 128, 129, 254, 255, 256, 257, 1000, 0x80000000u, 0xFFFFFFFFu};
    return rng.range(0, 2) ? edges[rng.range(0, 12)] : uint32_t(rng.range(0, 255));
}

// The draws come from a seeded generator, so adding, dropping or reordering one changes each later
// case of the test that calls this.
Params randomParams(Rng& rng) {
    Params p;
    p.t = randomThreshold(rng);
    p.lo = randomThreshold(rng);
    // Three times in four hi is drawn from lo upwards, so that most ranges hold some pixels: lo =
    // 100 gives hi in 100..300. Capping the lower bound at 255 keeps it under the upper bound 300
    // even when lo is 0xFFFFFFFF. The remaining draws are independent of lo and may give an empty
    // range.
    p.hi = rng.range(0, 3) ? uint32_t(rng.range(std::min<uint32_t>(p.lo, 255), 300)) : randomThreshold(rng);
    // One time in four the value has bits above the low byte. 0x1FF must come out as 0xFF, and
    // 0x300 + k in the next line as k.
    p.tv = rng.range(0, 3) ? uint32_t(rng.range(0, 255)) : 0x1FFu;
    p.fv = rng.range(0, 3) ? uint32_t(rng.range(0, 255)) : 0x300u + uint32_t(rng.range(0, 255));
    // Type 2 is included to check that a value other than 0 and 1 behaves like 0.
    p.type = uint32_t(rng.range(0, 2));
    return p;
}

// Pixels: random, or a few grey levels (the Otsu threshold's usual case).
void fillSource(Rng& rng, GuardedImage& img, uint32_t w, uint32_t h) {
    // Kind 0 is noise. Kind 1 mixes two levels about three to one, and is a constant image when a
    // happens to equal b. Kind 2 has four levels 60 apart: with a = 37 the offset is 5 and the
    // pixels are 5, 65, 125 and 185.
    const int kind = int(rng.range(0, 2));
    const uint8_t a = uint8_t(rng.range(0, 255)), b = uint8_t(rng.range(0, 255));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            img.row(y)[x] = kind == 0 ? uint8_t(rng.u32()) : kind == 1 ? (rng.range(0, 3) ? a : b)
                                                                       : uint8_t(rng.range(0, 3) * 60 + a % 16);
}

// Params comes by value because the Otsu forms need t replaced by the level of this very source;
// the caller's copy, which is also handed to the form, keeps its random t.
void expected(const Form& f, Params p, const GuardedImage& src, GuardedImage& want, uint32_t w, uint32_t h) {
    if (f.otsu) p.t = orvOtsuThresholdu8C(src.data(), w, h, src.stride());
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) want.row(y)[x] = f.rule(src.row(y)[x], p);
}

const std::vector<uint32_t>& heights() {
    // The caller picks an index from size(), so heights can be added or removed here without
    // touching it.
    static const std::vector<uint32_t> v = {1, 2, 7, 20, 40, 41, 59, 60, 80, 161, 163, 170, 321, 330};
    return v;
}

// One geometry through every path: out of place with the source against an
// inaccessible page, and in place. Under a refused heap an entry may fail
// with nothing written (status 5 where it returns one), never write wrong
// pixels.
void checkCase(Rng& rng, const Form& f, uint32_t w, uint32_t h, uint32_t ss, uint32_t ds, uint32_t so, uint32_t dso,
               const char* target, bool fewPaths) {
    // Arguments and images are drawn once and shared by all the paths of the case, so the expected
    // images are computed once and a failure on one path can be compared with the others.
    const Params p = randomParams(rng);
    // prior gives the destination random contents before the call. A pixel the form leaves out
    // then shows up as a mismatch instead of passing on a lucky zero.
    GuardedImage src(w, h, ss, so), prior(w, h, ds, dso), want(w, h, ds, dso);
    fillSource(rng, src, w, h);
    prior.fillRandom(rng);
    expected(f, p, src, want, w, h);
    // A coin toss chooses the side that touches the page, so over many cases both reads past the
    // end and reads before the start would fault. The copy is passed on with the stride of src, so
    // the two must share one layout.
    const orvt::EdgePlane fenced =
        orvt::fencedCopy(src, rng.range(0, 1) ? orvt::EdgePlane::kEndAtPage : orvt::EdgePlane::kStartAtPage);
    // In place the output has the source's stride and offset, so it needs its own expected image
    // beside want, which has the destination's.
    GuardedImage wantInPlace(w, h, ss, so);
    expected(f, p, src, wantInPlace, w, h);
    // Half of the cases with tight rows pass 0 to a checked entry, to exercise the default. In
    // place the same value also serves as the destination stride.
    const uint32_t passS = f.packed ? w : (f.checked && ss == w && rng.range(0, 1) ? 0 : ss);

    // The refused heap stays in the short set, so the tall and the edge cases also reach the
    // refusal branch below.
    const orvt::PathSet few = {orvt::k4Workers, orvt::kNoUnits, orvt::kAllLocksFail, orvt::k1Worker,
                               orvt::kScratchRefused};
    for (const auto& path : orvt::pathsWithFailures(fewPaths ? few : orvt::kEveryPath)) {
        const bool refused = path.id == orvt::kScratchRefused;
        const auto ctx = ::testing::Message() << f.name << " " << target << " " << path.name << " w=" << w
                                              << " h=" << h << " ss=" << ss << " ds=" << ds << " off=" << so << "/"
                                              << dso << " t=" << p.t << " lo=" << p.lo << " hi=" << p.hi
                                              << " tv=" << p.tv << " fv=" << p.fv << " type=" << p.type;
        {
            GuardedImage got(w, h, ds, dso);
            got.copyRowsFrom(prior);
            path.apply();
            // The path is in force for this one call only: apply() runs once the buffers are
            // ready, and platform_reset() comes before the checks, so that an early return from a
            // failed ASSERT leaves no setting behind.
            const int rc = f.fn(fenced.data(), w, h, passS, got.data(), f.packed ? w : ds, p);
            platform_reset();
            // Out of place a refused heap is no excuse: a status of 5 fails here on that path too.
            ASSERT_LE(rc, 0) << ctx;  // -1: a form without a status
            ASSERT_TRUE(orvt::sameRows(want, got)) << ctx;
            ASSERT_TRUE(orvt::intact(got)) << ctx;
        }
        if (f.packed && ss != ds) continue;
        {
            GuardedImage img(w, h, ss, so);
            img.copyRowsFrom(src);
            path.apply();
            const int rc = f.fn(img.data(), w, h, passS, img.data(), passS, p);
            platform_reset();
            // The guard bytes are checked before the refusal branch, so a call that reports
            // failure must have left them alone as well.
            ASSERT_TRUE(orvt::intact(img)) << ctx << " in place";
            // An unchanged image counts as a refusal only if it differs from the right answer;
            // where the two are the same, the normal checks apply. A half-written image equals
            // neither the source nor the expected result, so it falls through and fails below.
            if (refused && orvt::sameRows(src, img) && !orvt::sameRows(wantInPlace, img)) {
                // Failed without its temporary: reported, nothing written.
                ASSERT_TRUE(rc == 5 || rc == -1) << ctx << " in place";
                continue;
            }
            ASSERT_LE(rc, 0) << ctx << " in place";
            ASSERT_TRUE(orvt::sameRows(wantInPlace, img)) << ctx << " in place";
        }
    }
}

// Defines the fixture and instantiates its TEST_P tests once for each Highway target that is built
// in and supported by this CPU. GetParam() is that target.
HWY_BEFORE_TEST(ThresholdTargets);

TEST_P(ThresholdTargets, EveryPathEqualsTheRule) {
    // The seed is fixed inside the test, so each target sees the same sequence of shapes, pixels
    // and arguments.
    Rng rng(0x7e5);
    const char* target = hwy::TargetName(GetParam());
    for (const Form& f : forms())
        for (int i = 0; i < 6; ++i) {
            // Two times in three a width of 1..300, otherwise one within 3 of 128, 256 or 384,
            // where a row ends just before, on or just after a multiple of 128.
            const uint32_t w = rng.range(0, 2) ? uint32_t(rng.range(1, 300))
                                               : uint32_t(rng.range(1, 3)) * 128 + uint32_t(rng.range(-3, 3));
            const uint32_t h = heights()[size_t(rng.range(0, int64_t(heights().size()) - 1))];
            const bool eight = rng.range(0, 1);  // the scalar-unit kernels' 8-byte multiples
            // Rounds down to a multiple of 8, but not below 16: 45 becomes 40 and 9 becomes 16.
            // From here on we is the width, and strides and offsets must be drawn for it and not
            // for w.
            const uint32_t we = eight ? std::max<uint32_t>(16, w / 8 * 8) : w;
            const uint32_t ss = f.packed ? we : eight ? orvt::randomStride(rng, we, 8) : orvt::randomStride(rng, we);
            const uint32_t ds = f.packed ? we : eight ? orvt::randomStride(rng, we, 8) : orvt::randomStride(rng, we);
            const uint32_t so = eight ? orvt::randomOffset(rng, 8) : orvt::randomOffset(rng);
            const uint32_t dso = eight ? orvt::randomOffset(rng, 8) : orvt::randomOffset(rng);
            checkCase(rng, f, we, h, ss, ds, so, dso, target, false);
            // A failed ASSERT leaves only checkCase, so without this test the loop would run on
            // and bury the first failure under later ones.
            if (HasFatalFailure()) return;
        }
}

// Tall images: more pool chunks than one call hands back to the threads
// that took them before.
TEST_P(ThresholdTargets, TallImages) {
    Rng rng(0x7e7);
    const char* target = hwy::TargetName(GetParam());
    for (const Form& f : forms())
        for (uint32_t w : {16u, 129u}) {
            // The strides equal the width, so the checked entries may get stride 0 here as well.
            checkCase(rng, f, w, 5300, w, w, 0, 0, target, true);
            if (HasFatalFailure()) return;
        }
}

// Rows of one vector and around it, at and off 128-byte alignment.
TEST_P(ThresholdTargets, VectorEdges) {
    Rng rng(0x7e6);
    const char* target = hwy::TargetName(GetParam());
    for (const Form& f : forms())
        for (uint32_t w : {1u, 7u, 8u, 15u, 16u, 63u, 64u, 65u, 127u, 128u, 129u, 256u})
            for (uint32_t h : {1u, 3u, 170u}) {
                // With a stride of 256 the rows keep the alignment of the first one, and the
                // largest width in the list, 256, still fits.
                const uint32_t st = f.packed ? w : 256;
                checkCase(rng, f, w, h, st, st, 0, 0, target, true);
                // The offsets and strides of source and destination differ, so their alignments
                // drift apart from row to row: for w = 127 the source advances by 128 bytes and
                // the destination by 130. Packed forms cannot express such strides.
                if (!f.packed) checkCase(rng, f, w, h, w + 1, w + 3, 1, 5, target, true);
                if (HasFatalFailure()) return;
            }
}

// ---- the row kernels in the harness ----

const orvt::KernelRegistrar kKernels({
    {"FilterThresholdu8Z_v2_wmuAlgn", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // The first lambda of an entry is the reference and the second calls the kernel. The
         // constants are written out in both, so a changed threshold has to be changed twice.
         for (uint32_t x = 0; x < w; ++x) d[x] = s[0][x] >= 100 ? 255 : 0;
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { FilterThresholdu8Z_v2_wmuAlgn(s[0], w, d, 100, 128); },
     1, 1, 1, true},
    {"FilterThresholdinvu8Z_v2_wmuAlgn", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         for (uint32_t x = 0; x < w; ++x) d[x] = s[0][x] < 100 ? 255 : 0;
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { FilterThresholdinvu8Z_v2_wmuAlgn(s[0], w, d, 100, 128); },
     1, 1, 1, true},
    {"FilterThresholdu8Z_v3_wmuAlgn", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // Pixel 200 itself must give 9 and 201 must give 7. Two values other than 0 and 255 show
         // that the kernel really uses its arguments.
         for (uint32_t x = 0; x < w; ++x) d[x] = s[0][x] > 200 ? 7 : 9;
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         FilterThresholdu8Z_v3_wmuAlgn(s[0], w, d, 200, 128, 0, 0, 7, 9);
     },
     1, 1, 1, true},
    {"FilterThresholdRangeu8Z_v2_wmuAlgn", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // Both ends are inside: 30 and 90 give 1, while 29 and 91 give 2.
         for (uint32_t x = 0; x < w; ++x) d[x] = s[0][x] >= 30 && s[0][x] <= 90 ? 1 : 2;
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         FilterThresholdRangeu8Z_v2_wmuAlgn(s[0], w, d, 128, 30, 90, 0, 0, 1, 2);
     },
     1, 1, 1, true},
    {"FilterThresholdu8Z_v2", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // At 255 just one pixel value passes, the last threshold for which that is so; 256 would
         // let none through.
         for (uint32_t x = 0; x < w; ++x) d[x] = s[0][x] >= 255 ? 255 : 0;
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { FilterThresholdu8Z_v2(s[0], w, 1, d, 255, w, w); }, 8, 8,
     8, false},
    {"thresholdRangeu8", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // With both bounds at 5 the range test comes down to equality, so an end wrongly taken as
         // exclusive would leave nothing in range.
         for (uint32_t x = 0; x < w; ++x) d[x] = s[0][x] == 5 ? 0xEE : 0x11;
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { thresholdRangeu8(s[0], w, 1, w, d, w, 5, 5, 0xEE, 0x11); },
     16, 8, 8, false},
});

// ---- values, logs, statuses ----

class ThresholdValues : public orvt::PlatformTest {};

TEST_F(ThresholdValues, ValuesOfTheDefinition) {
    GuardedImage src(256, 1), got(256, 1);
    // A ramp holding each 8-bit value once, so count(v) below tells how many source values map to
    // v, and column x shows the result for value x.
    for (uint32_t x = 0; x < 256; ++x) src.row(0)[x] = uint8_t(x);
    auto count = [&](uint8_t v) { return std::count(got.row(0), got.row(0) + 256, v); };
    orvFilterThresholdu8_v2(src.data(), 256, 1, 0, got.data(), 0, 0);
    EXPECT_EQ(count(255), 256);
    orvFilterThresholdu8_v2(src.data(), 256, 1, 0, got.data(), 0, 255);
    EXPECT_EQ(count(255), 1);
    EXPECT_EQ(got.row(0)[255], 255);
    // None of these fits in 8 bits. Cut to a byte, 256 would act as 0 and turn the whole ramp to
    // 255.
    for (uint32_t t : {256u, 1000u, 0x80000000u, 0xFFFFFFFFu}) {
        orvFilterThresholdu8_v2(src.data(), 256, 1, 0, got.data(), 0, t);
        EXPECT_EQ(count(0), 256) << t;
        // The reference forms agree: nothing passes, everything is below.
        orvFilterThresholdu8_v2C(src.data(), 256, 1, 256, got.data(), 256, t);
        EXPECT_EQ(count(0), 256) << t;
        orvFilterThresholdinvu8_v2C(src.data(), 256, 1, 256, got.data(), 256, t);
        EXPECT_EQ(count(255), 256) << t;
        EXPECT_EQ(orvFilterThresholdu8_v3(src.data(), 256, 1, 0, got.data(), 0, t, 1, 0x1FE), 0);
        EXPECT_EQ(count(0xFE), 256) << t;
    }
    // The 0/128/255 map at 129.
    const uint8_t map[3] = {0, 128, 255};
    uint8_t out[3];
    // 128 lies one below the threshold and must drop to 0, which a comparison off by one would
    // miss.
    orvFilterThresholdu8_v2(map, 3, 1, 0, out, 0, 129);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 255);
    // Strictly above, with the low byte of the values.
    EXPECT_EQ(orvFilterThresholdu8_v3(src.data(), 256, 1, 0, got.data(), 0, 100, 0x1FF, 3), 0);
    // Pixel 100 equals the threshold and is not above it, so it takes fv; 101 takes tv, whose
    // 0x1FF is stored as 0xFF.
    EXPECT_EQ(got.row(0)[100], 3);
    EXPECT_EQ(got.row(0)[101], 0xFF);
    // Range: one value, and an empty range.
    EXPECT_EQ(orvFilterThresholdRangeu8_v2(src.data(), 256, 1, 0, got.data(), 0, 77, 77, 9, 4), 0);
    EXPECT_EQ(count(9), 1);
    EXPECT_EQ(got.row(0)[77], 9);
    // Reversed bounds are accepted with status 0 and simply select nothing.
    EXPECT_EQ(orvFilterThresholdRangeu8(src.data(), 256, 1, 0, got.data(), 0, 90, 80), 0);
    EXPECT_EQ(count(0), 256);
    // 10 to 19 with both ends included is ten values.
    EXPECT_EQ(orvFilterThresholdRangeu8(src.data(), 256, 1, 0, got.data(), 0, 10, 19), 0);
    EXPECT_EQ(count(255), 10);
}

TEST_F(ThresholdValues, OtsuLevels) {
    GuardedImage img(64, 64), got(64, 64);
    // Half 0 and half 255: level 0.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) img.row(y)[x] = x < 32 ? 0 : 255;
    // At level 0 the test s > 0 already separates the halves, so type 0 reproduces the image and
    // type 1 gives its inverse.
    EXPECT_EQ(iorvComputeOtsuThresholdu8C(img.data(), 64, 64, 64), 0u);
    orvFilterThresholdOtsuu8(img.data(), 64, 64, 0, got.data(), 0, 0);
    for (uint32_t x = 0; x < 64; ++x) EXPECT_EQ(got.row(5)[x], x < 32 ? 0 : 255);
    orvFilterThresholdOtsuu8(img.data(), 64, 64, 0, got.data(), 0, 1);
    for (uint32_t x = 0; x < 64; ++x) EXPECT_EQ(got.row(5)[x], x < 32 ? 255 : 0);
    // Two levels a < b: the level lies in a .. b-1.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) img.row(y)[x] = (x * 7 + y) % 5 ? 40 : 170;
    // One pixel in five is 170 and the rest are 40. Because the rule is s > t, each level from 40
    // to 169 splits them the same way, so the test accepts the whole interval.
    const uint32_t t = orvOtsuThresholdu8C(img.data(), 64, 64, 64);
    EXPECT_GE(t, 40u);
    EXPECT_LT(t, 170u);
    // Constant images: level 0, so 0 stays 0 and anything else becomes 255.
    for (uint8_t v : {0, 1, 200}) {
        img.fill(v);
        EXPECT_EQ(iorvComputeOtsuThresholdu8C(img.data(), 64, 64, 64), 0u);
        for (uint32_t type : {0u, 1u}) {
            orvFilterThresholdOtsuu8(img.data(), 64, 64, 0, got.data(), 0, type);
            // The level is 0, so "above" means v >= 1, and type 1 flips the outcome. For v = 0
            // this gives 0 with type 0 and 255 with type 1; for v = 200 it is the other way round.
            const uint8_t want = (v >= 1) == (type == 0) ? 255 : 0;
            EXPECT_EQ(got.row(63)[63], want) << int(v) << " " << type;
            EXPECT_EQ(got.row(0)[0], want);
        }
    }
}

// The Otsu level is computed on the heap-free histogram: a refused heap
// never binarises with a made-up level.
TEST_F(ThresholdValues, OtsuWithoutHeap) {
    Rng rng(4);
    GuardedImage img(200, 100), got(200, 100), want(200, 100);
    for (uint32_t y = 0; y < 100; ++y)
        for (uint32_t x = 0; x < 200; ++x) img.row(y)[x] = uint8_t(rng.range(0, 1) * 100 + rng.range(0, 30));
    // The reference is computed before the heap is refused. The pixels form two groups, 0..30 and
    // 100..130, so a wrong level would move many of them to the other side.
    orvFilterThresholdOtsuu8C(img.data(), 200, 100, 200, want.data(), 200, 0);
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        // Refusal starts inside the callback, on top of the path's own setting, and is lifted
        // before the comparison.
        platform_heap_refuse_all(1);
        orvFilterThresholdOtsuu8(img.data(), 200, 100, 0, got.data(), 0, 0);
        platform_heap_refuse_all(0);
        EXPECT_TRUE(orvt::sameRows(want, got)) << path.name;
    });
}

#if ORVIK_HAVE_OPENCV
// OpenCV computes the same rules: binary at t - 1, inverse, range, and the
// Otsu level with the same double-precision search.
TEST_F(ThresholdValues, AgreesWithOpenCV) {
    Rng rng(5);
    for (int i = 0; i < 40; ++i) {
        const uint32_t w = uint32_t(rng.range(1, 400)), h = uint32_t(rng.range(1, 200));
        GuardedImage src(w, h), got(w, h);
        fillSource(rng, src, w, h);
        // The Mat is a view of src's pixels and copies nothing, so src must outlive it; o gets its
        // own memory from OpenCV.
        cv::Mat s(int(h), int(w), CV_8U, src.data(), src.stride()), o;
        // Starts at 1 because t - 1 is handed to OpenCV, and an unsigned 0 would wrap.
        const uint32_t t = uint32_t(rng.range(1, 255));
        auto same = [&](const cv::Mat& m) {
            for (uint32_t y = 0; y < h; ++y)
                if (std::memcmp(m.ptr(int(y)), got.row(y), w)) return false;
            return true;
        };
        // THRESH_BINARY keeps s > thresh, so passing t - 1 turns it into s >= t for whole numbers:
        // with t = 100 both sides keep 100 and drop 99.
        cv::threshold(s, o, t - 1, 255, cv::THRESH_BINARY);
        orvFilterThresholdu8_v2(src.data(), w, h, 0, got.data(), 0, t);
        EXPECT_TRUE(same(o)) << "binary " << t;
        cv::threshold(s, o, t - 1, 255, cv::THRESH_BINARY_INV);
        orvFilterThresholdinvu8_v2C(src.data(), w, h, w, got.data(), w, t);
        EXPECT_TRUE(same(o)) << "inverse " << t;
        // At most 200 + 55 = 255, so hi stays an 8-bit value. cv::inRange includes both bounds, as
        // the range entries do.
        const uint32_t lo = uint32_t(rng.range(0, 200)), hi = lo + uint32_t(rng.range(0, 55));
        cv::inRange(s, cv::Scalar(lo), cv::Scalar(hi), o);
        EXPECT_EQ(orvFilterThresholdRangeu8(src.data(), w, h, 0, got.data(), 0, lo, hi), 0);
        EXPECT_TRUE(same(o)) << "range " << lo << ".." << hi;
        for (uint32_t type : {0u, 1u}) {
            // With THRESH_OTSU OpenCV ignores the threshold of 0 and returns the level it found,
            // so both the level and the binarised image can be compared.
            const double level =
                cv::threshold(s, o, 0, 255, (type == 1 ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY) | cv::THRESH_OTSU);
            EXPECT_EQ(uint32_t(level), orvOtsuThresholdu8C(src.data(), w, h, src.stride())) << w << "x" << h;
            orvFilterThresholdOtsuu8(src.data(), w, h, 0, got.data(), 0, type);
            EXPECT_TRUE(same(o)) << "otsu " << type << " " << w << "x" << h;
        }
    }
}
#endif

TEST_F(ThresholdValues, LogsAndStatuses) {
    Rng rng(6);
    const uint32_t w = 200, h = 300;
    GuardedImage src(w, h), got(w, h), prior(w, h);
    src.fillRandom(rng);
    prior.fillRandom(rng);
    {
        orvt::LogCapture log;
        orvFilterThresholdu8_v2(src.data(), w, h, 0, got.data(), 0, 9);
        EXPECT_TRUE(log.has("orvFilterThresholdu8_v2:src=", 1)) << log.dump();
        EXPECT_TRUE(log.has("orvFilterThresholdu8 using WMU implementation: width = 200", 2)) << log.dump();
        EXPECT_EQ(orvFilterThresholdu8_v3(src.data(), w, h, 0, got.data(), 0, 9, 1, 0), 0);
        EXPECT_TRUE(log.has("orvFilterThresholdu8_v3 using WMU implementation: width = 200", 2)) << log.dump();
        EXPECT_EQ(orvFilterThresholdRangeu8_v2(src.data(), w, h, 0, got.data(), 0, 9, 90, 1, 0), 0);
        EXPECT_TRUE(log.has("orvFilterThresholdRangeu8_v2 using WMU implementation: width = 200", 2)) << log.dump();
    }
    {
        // Rows not at 8-byte multiples on the caller's thread: the note, once.
        orvt::LogCapture log;
        // The source stride of 200 is a multiple of 8, so the one-byte shift gives all five rows
        // the same misalignment. The last row ends 1 + 4 * 200 + 37 = 838 bytes in, well inside
        // the image.
        orvFilterThresholdu8_v2(src.data() + 1, 37, 5, w, got.data(), 0, 9);
        EXPECT_EQ(log.count("Calling the C-implementaion.", 2), 1u) << log.dump();
    }
    {
        // No worker locks: the rows are computed all the same.
        orvt::LogCapture log;
        platform_fail_lock_modes(6);
        orvFilterThresholdu8_v2(src.data(), w, h, 0, got.data(), 0, 100);
        EXPECT_TRUE(log.has("Warning - WMU could not be locked.", 3)) << log.dump();
        GuardedImage want(w, h);
        // The reference form supplies the expected rows, so the warning alone is not enough: the
        // pixels have to be right too.
        orvFilterThresholdu8_v2C(src.data(), w, h, w, want.data(), w, 100);
        EXPECT_TRUE(orvt::sameRows(want, got));
        EXPECT_EQ(orvFilterThresholdRangeu8_v2(src.data(), w, h, 0, got.data(), 0, 9, 90, 1, 0), 0);
        orvFilterThresholdRangeu8_v2C(src.data(), w, h, w, want.data(), w, 9, 90, 1, 0);
        EXPECT_TRUE(orvt::sameRows(want, got));
    }
    {
        // In place on few rows without a temporary: nothing written.
        GuardedImage img(w, 10);
        img.fillRandom(rng);
        GuardedImage before(w, 10);
        before.copyRowsFrom(img);
        orvt::LogCapture log;
        platform_heap_refuse_all(1);
        // Status 5 is the refusal for want of a temporary. The plain threshold two lines down
        // returns nothing, so there only the log line and the untouched image show it.
        EXPECT_EQ(orvFilterThresholdu8_v3(img.data(), w, 10, 0, img.data(), 0, 9, 1, 0), 5);
        EXPECT_EQ(orvFilterThresholdRangeu8_v2(img.data(), w, 10, 0, img.data(), 0, 9, 90, 1, 0), 5);
        orvFilterThresholdu8_v2(img.data(), w, 10, 0, img.data(), 0, 9);
        platform_heap_refuse_all(0);
        EXPECT_TRUE(orvt::sameRows(before, img));
        EXPECT_EQ(log.count("in: orvFilterThresholdu8_v3", 2), 1u) << log.dump();
        EXPECT_EQ(log.count("in: orvFilterThresholdRangeu8_v2", 2), 1u) << log.dump();
        EXPECT_EQ(log.count("in: orvFilterThresholdu8_v2", 2), 1u) << log.dump();
    }
}

TEST_F(ThresholdValues, BadArguments) {
    GuardedImage src(50, 10), got(50, 10), prior(50, 10);
    Rng rng(7);
    src.fillRandom(rng);
    prior.fillRandom(rng);
    got.copyRowsFrom(prior);
    orvt::LogCapture log;
    const uint8_t* s = src.data();
    uint8_t* d = got.data();
    orvFilterThresholdu8_v2(nullptr, 50, 10, 0, d, 0, 9);
    orvFilterThresholdu8_v2(s, 0, 10, 0, d, 0, 9);
    orvFilterThresholdu8_v2(s, 50, 0, 0, d, 0, 9);
    orvFilterThresholdu8_v2(s, 50, 10, 49, d, 0, 9);
    orvFilterThresholdu8_v2(s, 50, 10, 0, nullptr, 0, 9);
    // The packed entry reports under the name of orvFilterThresholdu8_v2, which makes the count
    // for that name below 6: five direct calls and this one.
    orvFilterThresholdu8(s, 50, 10, nullptr, 9);
    EXPECT_EQ(orvFilterThresholdu8_v3(s, 50, 10, 0, d, 49, 9, 1, 0), 3);
    EXPECT_EQ(orvFilterThresholdu8_v3(nullptr, 50, 10, 0, d, 0, 9, 1, 0), 3);
    EXPECT_EQ(orvFilterThresholdRangeu8_v2(nullptr, 50, 10, 0, d, 0, 9, 90, 1, 0), 3);
    EXPECT_EQ(orvFilterThresholdRangeu8_v2(s, 50, 10, 0xFFFFFFF0u, nullptr, 0, 9, 90, 1, 0), 3);
    EXPECT_EQ(orvFilterThresholdRangeu8(s, 50, 10, 20, d, 0, 9, 90), 3);
    orvFilterThresholdOtsuu8(nullptr, 50, 10, 0, d, 0, 0);
    orvFilterThresholdOtsuu8(s, 50, 0, 0, d, 0, 0);
    orvFilterThresholdOtsuu8(s, 50, 10, 0, d, 3, 1);
    EXPECT_EQ(log.count("in: orvFilterThresholdu8_v2", 2), 6u) << log.dump();
    EXPECT_EQ(log.count("in: orvFilterThresholdu8_v3", 2), 2u);
    // Two calls of the _v2 entry plus the one of orvFilterThresholdRangeu8, which logs under the
    // _v2 name.
    EXPECT_EQ(log.count("in: orvFilterThresholdRangeu8_v2", 2), 3u);
    EXPECT_EQ(log.count("in: orvFilterThresholdOtsuu8", 2), 3u);
    // got still holds the noise copied in at the start, so one stray pixel from any of the calls
    // above would show.
    EXPECT_TRUE(orvt::sameRows(prior, got));
    EXPECT_TRUE(orvt::intact(got));
}

// A row at a stride near 2^32: only the row's bytes are touched.
TEST_F(ThresholdValues, HugeStride) {
    Rng rng(8);
    // The stride is 2^32 - 128, so adding 128 or more to it in 32 bits wraps round to a small
    // number. With a single row it must never be needed to reach a pixel.
    const uint32_t w = 300, stride = 0xFFFFFF80u;
    GuardedImage src(w, 1, stride), want(w, 1, stride);
    src.fillRandom(rng);
    orvFilterThresholdu8_v2C(src.data(), w, 1, stride, want.data(), stride, 77);
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        GuardedImage got(w, 1, stride);
        orvFilterThresholdu8_v2(src.data(), w, 1, stride, got.data(), stride, 77);
        EXPECT_TRUE(orvt::sameRows(want, got)) << path.name;
        EXPECT_TRUE(orvt::intact(got));
    });
}

// Every stride one below its row: refused (status 3 where the entry returns
// one) with nothing written.
std::vector<orvt::hostile::Entry> thresholdHostileEntries(uint32_t w, uint32_t h) {
    using orvt::hostile::srcDst;
    using orvt::hostile::Entry;
    // The lambdas capture w and h by value because they are called after this function has
    // returned. Those around a void function return -1, the mark for "no status" used throughout
    // this test.
    return std::vector<orvt::hostile::Entry>{
        srcDst("orvFilterThresholdu8_v2", w, h, 1, 1, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            orvFilterThresholdu8_v2(s, w, h, ss, d, ds, 100);
            return -1;
        }),
        srcDst("orvFilterThresholdu8_v3", w, h, 1, 1, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            return int(orvFilterThresholdu8_v3(s, w, h, ss, d, ds, 100, 200, 10));
        }),
        srcDst("orvFilterThresholdRangeu8", w, h, 1, 1, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            return int(orvFilterThresholdRangeu8(s, w, h, ss, d, ds, 50, 150));
        }),
        srcDst("orvFilterThresholdRangeu8_v2", w, h, 1, 1, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            return int(orvFilterThresholdRangeu8_v2(s, w, h, ss, d, ds, 50, 150, 200, 10));
        }),
        srcDst("orvFilterThresholdOtsuu8", w, h, 1, 1, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            orvFilterThresholdOtsuu8(s, w, h, ss, d, ds, 0);
            return -1;
        }),
        srcDst("orvFilterThresholdu8_v2C", w, h, 1, 1, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            orvFilterThresholdu8_v2C(s, w, h, ss, d, ds, 100);
            return -1;
        }),
        srcDst("orvFilterThresholdinvu8_v2C", w, h, 1, 1, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            orvFilterThresholdinvu8_v2C(s, w, h, ss, d, ds, 100);
            return -1;
        }),
        srcDst("orvFilterThresholdu8_v3C", w, h, 1, 1, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            return int(orvFilterThresholdu8_v3C(s, w, h, ss, d, ds, 100, 200, 10));
        }),
        srcDst("orvFilterThresholdRangeu8_v2C", w, h, 1, 1, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            return int(orvFilterThresholdRangeu8_v2C(s, w, h, ss, d, ds, 50, 150, 200, 10));
        }),
        srcDst("orvFilterThresholdOtsuu8C", w, h, 1, 1, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            orvFilterThresholdOtsuu8C(s, w, h, ss, d, ds, 0);
            return -1;
        }),
    };
}

TEST_F(ThresholdValues, StrideBelowRowRefused) { orvt::hostile::expectStrideBelowRowRefused(thresholdHostileEntries(40, 24)); }

// The heap refused at each request in turn, on one worker and on the pool:
// the whole result or a refusal with nothing written.
TEST_F(ThresholdValues, EachAllocationRefusedWholeOrUntouched) {
    // The size is baked into the entries, so the list is built anew for each of the three shapes.
    for (auto [w, h] : {std::pair{40u, 24u}, {300u, 200u}, {256u, 130u}})
        orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(thresholdHostileEntries(w, h));
}

// The Otsu level's reader: a source stride one below its row, a null
// source or a zero size is refused (level 0, logged) before any read.
TEST_F(ThresholdValues, OtsuLevelRefusesBadPlanes) {
    GuardedImage img(40, 24);
    img.fill(200);
    // The upper half becomes 10 and the lower half stays 200, which gives a level other than 0.
    // The check in the next line matters because 0 is also the refusal value: without it the
    // results below would prove nothing.
    for (uint32_t y = 0; y < 12; ++y) std::memset(img.row(y), 10, 40);
    ASSERT_NE(orvOtsuThresholdu8C(img.data(), 40, 24, 40), 0u);
    orvt::LogCapture log;
    EXPECT_EQ(orvOtsuThresholdu8C(img.data(), 40, 24, 39), 0u);
    EXPECT_EQ(iorvComputeOtsuThresholdu8C(nullptr, 40, 24, 40), 0u);
    EXPECT_EQ(iorvComputeOtsuThresholdu8C(img.data(), 0, 24, 40), 0u);
    // The first refused call went through orvOtsuThresholdu8C but is logged under the inner
    // function's name, hence 3.
    EXPECT_EQ(log.count("in: iorvComputeOtsuThresholdu8C", 2), 3u) << log.dump();
}

}  // namespace
