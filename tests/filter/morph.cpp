// Erosion and dilation: every entry, reference form and kernel on every
// platform path and Highway target against the window extrema written
// here (the 3x3 fill rule, the clipped N x N window), sources against
// inaccessible pages, guard bytes around every destination; OpenCV's erode
// and dilate; the kernels' row contracts; values, statuses and bad
// arguments.
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "filter/morph/morph.h"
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

inline uint8_t ext(bool dilate, uint8_t a, uint8_t b) { return dilate ? std::max(a, b) : std::min(a, b); }

// 3x3: the extremum of the window, pixels outside the image taking `fill`.
void ref3x3(bool dilate, const GuardedImage& src, GuardedImage& dst, uint32_t w, uint32_t h, uint8_t fill) {
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t v = dilate ? 0 : 255;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int64_t yy = int64_t(y) + dy, xx = int64_t(x) + dx;
                    const bool in = yy >= 0 && xx >= 0 && yy < int64_t(h) && xx < int64_t(w);
                    v = ext(dilate, v, in ? src.row(uint32_t(yy))[xx] : fill);
                }
            dst.row(y)[x] = v;
        }
}

// The extremum of each window of radius r along a line of len pixels,
// clipped to the line: get(i) is pixel i, put(i, v) takes output i. A queue
// holds the positions, oldest first, whose pixel no later one in the window
// matches or beats; its head is the window's extremum.
template <class Get, class Put>
void lineWindow(bool dilate, uint32_t len, uint32_t r, const Get& get, const Put& put) {
    std::vector<uint32_t> q(len);
    size_t head = 0, tail = 0;
    uint32_t next = 0;
    for (uint32_t x = 0; x < len; ++x) {
        for (; next < len && next <= uint64_t(x) + r; ++next) {
            const uint8_t v = get(next);
            while (tail > head && (dilate ? get(q[tail - 1]) <= v : get(q[tail - 1]) >= v)) --tail;
            q[tail++] = next;
        }
        while (uint64_t(q[head]) + r < x) ++head;
        put(x, get(q[head]));
    }
}

// N x N: the extremum of the window of radius r clipped to the image, by
// rows then columns.
void refNxN(bool dilate, const GuardedImage& src, GuardedImage& dst, uint32_t w, uint32_t h, uint32_t r) {
    const orvt::UncheckedByTsan unchecked;
    std::vector<uint8_t> tmp(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* s = src.row(y);
        uint8_t* t = tmp.data() + size_t(y) * w;
        lineWindow(dilate, w, r, [&](uint32_t x) { return s[x]; }, [&](uint32_t x, uint8_t v) { t[x] = v; });
    }
    for (uint32_t x = 0; x < w; ++x)
        lineWindow(
            dilate, h, r, [&](uint32_t y) { return tmp[size_t(y) * w + x]; },
            [&](uint32_t y, uint8_t v) { dst.row(y)[x] = v; });
}

// A form: its call and which rows it writes (first, last-exclusive given h).
struct Form3 {
    const char* name;
    bool dilate;
    bool packed;
    std::vector<int> types;
    uint32_t minH;
    std::function<int(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, int, uint32_t)> fn;
    std::function<std::pair<uint32_t, uint32_t>(uint32_t h)> rows = [](uint32_t h) { return std::make_pair(0u, h); };
    bool defaultsFill = false;  // versions 1 and 2: the neutral fill
};

using F3 = std::function<int(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, int, uint32_t)>;

std::vector<Form3> forms3() {
    std::vector<Form3> v;
    for (bool dil : {false, true}) {
        auto v3 = dil ? orvFilterDilate3x3u8_v3 : orvFilterErode3x3u8_v3;
        auto v3c = dil ? orvFilterDilate3x3u8_v3C : orvFilterErode3x3u8_v3C;
        auto v2 = dil ? orvFilterDilate3x3u8_v2 : orvFilterErode3x3u8_v2;
        auto v1 = dil ? orvFilterDilate3x3u8 : orvFilterErode3x3u8;
        auto band = dil ? FilterDilate3x3u8Z : FilterErode3x3u8Z;
        auto four = dil ? FilterDilate3x3u8Z_wmuAlgn : FilterErode3x3u8Z_wmuAlgn;
        auto two = dil ? FilterDilate3x3u8Z_wmuAlgn2R : FilterErode3x3u8Z_wmuAlgn2R;
        v.push_back({dil ? "orvFilterDilate3x3u8_v3" : "orvFilterErode3x3u8_v3", dil, false, {0, 1, 2, 7}, 1,
                     F3([v3](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int t,
                             uint32_t b) { return int(v3(s, w, h, ss, d, ds, t, b)); })});
        v.push_back({dil ? "orvFilterDilate3x3u8_v3C" : "orvFilterErode3x3u8_v3C", dil, false, {0, 1}, 1,
                     F3([v3c](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int t,
                              uint32_t b) { return int(v3c(s, w, h, ss, d, ds, t, b)); })});
        Form3 f2{dil ? "orvFilterDilate3x3u8_v2" : "orvFilterErode3x3u8_v2", dil, false, {0}, 1,
                 F3([v2](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int,
                         uint32_t) { return int(v2(s, w, h, ss, d, ds)); })};
        f2.defaultsFill = true;
        v.push_back(f2);
        Form3 f1{dil ? "orvFilterDilate3x3u8" : "orvFilterErode3x3u8", dil, true, {0}, 1,
                 F3([v1](const uint8_t* s, uint32_t w, uint32_t h, uint32_t, uint8_t* d, uint32_t, int, uint32_t) {
                     return int(v1(s, w, h, d));
                 })};
        f1.defaultsFill = true;
        v.push_back(f1);
        // Kernels: the fill is the value (type 1).
        Form3 k{dil ? "FilterDilate3x3u8Z" : "FilterErode3x3u8Z", dil, false, {1}, 3,
                F3([band](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int,
                          uint32_t b) {
                    band(s, ss, w, d, ds, h, b);
                    return 0;
                }),
                [](uint32_t h) { return std::make_pair(1u, h - 1); }};
        v.push_back(k);
        Form3 k4{dil ? "FilterDilate3x3u8Z_wmuAlgn" : "FilterErode3x3u8Z_wmuAlgn", dil, false, {1}, 6,
                 F3([four](const uint8_t* s, uint32_t w, uint32_t, uint32_t ss, uint8_t* d, uint32_t ds, int,
                           uint32_t b) {
                     four(s + ss, ss, w, d + ds, ds, 0, b, 128);
                     return 0;
                 }),
                 [](uint32_t) { return std::make_pair(1u, 5u); }};
        v.push_back(k4);
        Form3 k2{dil ? "FilterDilate3x3u8Z_wmuAlgn2R" : "FilterErode3x3u8Z_wmuAlgn2R", dil, false, {1}, 4,
                 F3([two](const uint8_t* s, uint32_t w, uint32_t, uint32_t ss, uint8_t* d, uint32_t ds, int,
                          uint32_t b) {
                     two(s + ss, ss, w, d + ds, ds, 0, b, 64);
                     return 0;
                 }),
                 [](uint32_t) { return std::make_pair(1u, 3u); }};
        v.push_back(k2);
    }
    return v;
}

// Under a refused heap a call may fail (status 5, nothing written) but
// never write wrong pixels.
::testing::AssertionResult outcome(int rc, bool refused, const GuardedImage& want, const GuardedImage& prior,
                                   const GuardedImage& got) {
    if (refused && rc == 5 && orvt::sameRows(prior, got)) return ::testing::AssertionSuccess();
    if (rc != 0) return ::testing::AssertionFailure() << "status " << rc;
    return orvt::sameRows(want, got);
}

void check3x3(Rng& rng, const Form3& f, int type, uint32_t w, uint32_t h, uint32_t ss, uint32_t ds, uint32_t so,
              uint32_t dso, const char* target, bool fewPaths) {
    if (h < f.minH) return;
    const uint32_t b = f.defaultsFill ? 0 : rng.range(0, 3) ? uint32_t(rng.range(0, 255)) : 300u;
    const uint8_t fill = type == 1 ? uint8_t(b) : f.dilate ? 0 : 255;
    GuardedImage src(w, h, ss, so), prior(w, h, ds, dso), want(w, h, ds, dso), full(w, h);
    if (rng.range(0, 1)) src.fillRandom(rng);
    else
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) src.row(y)[x] = uint8_t(rng.range(0, 3) * 80);
    prior.fillRandom(rng);
    want.copyRowsFrom(prior);
    ref3x3(f.dilate, src, full, w, h, fill);
    const auto rows = f.rows(h);
    for (uint32_t y = rows.first; y < rows.second; ++y) std::memcpy(want.row(y), full.row(y), w);
    const orvt::EdgePlane fenced =
        orvt::fencedCopy(src, rng.range(0, 1) ? orvt::EdgePlane::kEndAtPage : orvt::EdgePlane::kStartAtPage);
    for (const auto& path : orvt::pathsWithFailures(fewPaths ? orvt::kRowRunnerPaths : orvt::kEveryPath)) {
        GuardedImage got(w, h, ds, dso);
        got.copyRowsFrom(prior);
        path.apply();
        const int rc = f.fn(fenced.data(), w, h, ss, got.data(), ds, type, b);
        platform_reset();
        const auto ctx = ::testing::Message() << f.name << " " << target << " " << path.name << " type=" << type
                                              << " b=" << b << " w=" << w << " h=" << h << " ss=" << ss
                                              << " ds=" << ds << " off=" << so << "/" << dso;
        ASSERT_TRUE(outcome(rc, path.id == orvt::kScratchRefused, want, prior, got)) << ctx;
        ASSERT_TRUE(orvt::intact(got)) << ctx;
    }
}

const std::vector<uint32_t>& heights() {
    static const std::vector<uint32_t> v = {1, 2, 3, 4, 5, 6, 7, 19, 20, 21, 40, 41, 80, 130};
    return v;
}

HWY_BEFORE_TEST(MorphTargets);

// The targets and the best of them, taken before any test narrows the
// supported targets to its own (inside a test the list holds that target
// alone).
const std::vector<int64_t> kTargets = hwy::SupportedAndGeneratedTargets();
const int64_t kFirstTarget = kTargets.front();

// Whether an N x N case runs on this target: under ThreadSanitizer the large
// cases run on one target only, since their per-pixel reference dominates
// the run there and the targets' bits are compared by the other builds.
bool runsHere(uint64_t n, uint64_t w, uint64_t h, int64_t target) {
#if defined(__SANITIZE_THREAD__)
    return target == kFirstTarget || n * w * h <= (uint64_t(1) << 22);
#else
    (void)n, (void)w, (void)h, (void)target;
    return true;
#endif
}

// The targets an N x N case runs on.
uint32_t targetsRunning(uint64_t n, uint64_t w, uint64_t h) {
    uint32_t k = 0;
    for (int64_t t : kTargets) k += runsHere(n, w, h, t);
    return k;
}

// refNxN once per source: the tests draw the same sources on every target
// (their draws do not depend on it), and the reference does not depend on the
// target either. The first of the `askers` targets to ask computes it; the
// entry goes with the last.
void refNxNOnce(bool dilate, const GuardedImage& src, GuardedImage& dst, uint32_t w, uint32_t h, uint32_t r,
                uint32_t askers) {
    struct Entry {
        std::vector<uint8_t> rows;  // packed
        int64_t askers = 0;         // targets still to ask
    };
    static std::map<std::tuple<bool, uint32_t, uint32_t, uint32_t, uint64_t>, Entry> cache;
    uint64_t hash = 0;
    for (uint32_t y = 0; y < h; ++y)
        hash = hash * 0x100000001b3ull ^
               std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(src.row(y)), w));
    const auto key = std::make_tuple(dilate, w, h, r, hash);
    auto it = cache.find(key);
    if (it == cache.end()) {
        GuardedImage full(w, h);
        refNxN(dilate, src, full, w, h, r);
        Entry e;
        for (uint32_t y = 0; y < h; ++y) e.rows.insert(e.rows.end(), full.row(y), full.row(y) + w);
        e.askers = askers;
        it = cache.emplace(key, std::move(e)).first;
    }
    for (uint32_t y = 0; y < h; ++y) std::memcpy(dst.row(y), it->second.rows.data() + size_t(y) * w, w);
    if (--it->second.askers <= 0) cache.erase(it);
}

TEST_P(MorphTargets, ThreeByThreeEveryPath) {
    Rng rng(0x3e3);
    const char* target = hwy::TargetName(GetParam());
    for (const Form3& f : forms3())
        for (int type : f.types)
            for (int i = 0; i < 4; ++i) {
                const uint32_t w = rng.range(0, 2) ? uint32_t(rng.range(1, 300))
                                                   : uint32_t(rng.range(1, 3)) * 128 + uint32_t(rng.range(-3, 3));
                const uint32_t h = heights()[size_t(rng.range(0, int64_t(heights().size()) - 1))];
                const bool eight = rng.range(0, 1);
                const uint32_t we = eight ? std::max<uint32_t>(8, w / 8 * 8) : w;
                const uint32_t ss = f.packed ? we : orvt::randomStride(rng, we, eight ? 8 : 1);
                const uint32_t ds = f.packed ? we : orvt::randomStride(rng, we, eight ? 8 : 1);
                check3x3(rng, f, type, we, h, ss, ds, orvt::randomOffset(rng, eight ? 8 : 1),
                         orvt::randomOffset(rng, eight ? 8 : 1), target, false);
                if (HasFatalFailure()) return;
            }
}

TEST_P(MorphTargets, ThreeByThreeVectorEdges) {
    Rng rng(0x3e4);
    const char* target = hwy::TargetName(GetParam());
    for (const Form3& f : forms3())
        for (uint32_t w : {1u, 2u, 3u, 8u, 63u, 64u, 65u, 127u, 128u, 129u})
            for (uint32_t h : {1u, 2u, 5u, 6u, 20u}) {
                const uint32_t st = f.packed ? w : 256;
                check3x3(rng, f, f.types.back(), w, h, st, st, 0, 0, target, true);
                if (!f.packed) check3x3(rng, f, f.types.front(), w, h, w + 1, w + 3, 1, 5, target, true);
                if (HasFatalFailure()) return;
            }
}

// ---- N x N ----

struct FormN {
    const char* name;
    bool dilate;
    bool oddOnly;  // the reference form: even N is its block steps' own result
    orvStatus (*fn)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);
};

const FormN kFormsN[] = {
    {"orvFilterErodeNxNu8", false, false, orvFilterErodeNxNu8},
    {"orvFilterDilateNxNu8", true, false, orvFilterDilateNxNu8},
    {"orvFilterErodeNxNu8C", false, true, orvFilterErodeNxNu8C},
    {"orvFilterDilateNxNu8C", true, true, orvFilterDilateNxNu8C},
};

// askers: the targets that run the case (the reference is computed once for
// them all).
void checkNxN(Rng& rng, const FormN& f, uint32_t n, uint32_t w, uint32_t h, uint32_t ss, uint32_t ds, uint32_t so,
              uint32_t dso, const char* target, bool fewPaths, uint32_t askers) {
    GuardedImage src(w, h, ss, so), prior(w, h, ds, dso), want(w, h, ds, dso);
    src.fillRandom(rng);
    prior.fillRandom(rng);
    refNxNOnce(f.dilate, src, want, w, h, n / 2, askers);
    const bool check = !(f.oddOnly && n % 2 == 0);
    const orvt::EdgePlane fenced =
        orvt::fencedCopy(src, rng.range(0, 1) ? orvt::EdgePlane::kEndAtPage : orvt::EdgePlane::kStartAtPage);
    const orvt::PathSet few = {orvt::k4Workers, orvt::kNoUnits, orvt::kAllLocksFail, orvt::kScratchRefused};
    for (const auto& path : orvt::pathsWithFailures(fewPaths ? few : orvt::kEveryPath)) {
        const auto ctx = ::testing::Message() << f.name << " " << target << " " << path.name << " N=" << n
                                              << " w=" << w << " h=" << h << " ss=" << ss << " ds=" << ds
                                              << " off=" << so << "/" << dso;
        const bool refused = path.id == orvt::kScratchRefused;
        GuardedImage got(w, h, ds, dso);
        got.copyRowsFrom(prior);
        path.apply();
        const int rc = f.fn(fenced.data(), w, h, ss, n, got.data(), ds);
        platform_reset();
        ASSERT_TRUE(orvt::intact(got)) << ctx;
        if (check) {
            ASSERT_TRUE(outcome(rc, refused, want, prior, got)) << ctx;
        }
        if (f.oddOnly) continue;
        // In place.
        GuardedImage img(w, h, ss, so);
        img.copyRowsFrom(src);
        path.apply();
        const int rc2 = f.fn(img.data(), w, h, ss, n, img.data(), ss);
        platform_reset();
        GuardedImage wantIn(w, h, ss, so);
        wantIn.copyRowsFrom(want);
        ASSERT_TRUE(outcome(rc2, refused, wantIn, src, img)) << ctx << " in place";
        ASSERT_TRUE(orvt::intact(img)) << ctx;
    }
}

TEST_P(MorphTargets, NxNEveryPath) {
    Rng rng(0x3e5);
    const char* target = hwy::TargetName(GetParam());
    const uint32_t ns[] = {1, 2, 3, 4, 5, 7, 9, 15, 31, 63, 127, 128, 255, 1000};
    for (const FormN& f : kFormsN)
        for (uint32_t n : ns) {
            const uint32_t w = rng.range(0, 2) ? uint32_t(rng.range(1, 300))
                                               : uint32_t(rng.range(1, 2)) * 128 + uint32_t(rng.range(-3, 3));
            const uint32_t h = heights()[size_t(rng.range(0, int64_t(heights().size()) - 1))];
            const bool eight = rng.range(0, 1);
            const uint32_t ss = orvt::randomStride(rng, w, eight ? 8 : 1);
            const uint32_t ds = orvt::randomStride(rng, w, eight ? 8 : 1);
            checkNxN(rng, f, n, w, h, ss, ds, orvt::randomOffset(rng, eight ? 8 : 1), orvt::randomOffset(rng), target,
                     false, uint32_t(kTargets.size()));
            if (HasFatalFailure()) return;
        }
}

// Wide windows across (by doubling, and from N = 257 through transposed
// tiles), in bands and in spans across, in place and out of place, with
// each allocation of the call refused in turn: the call gives the right
// pixels or fails with nothing written.
TEST_P(MorphTargets, NxNEachAllocationRefused) {
    Rng rng(0x3e7);
    struct C {
        uint32_t n, w, h, workers;
    };
    const C cases[] = {{65, 200, 100, 4},  {255, 600, 300, 4}, {301, 1000, 90, 1},
                       {129, 3000, 200, 1}, {201, 500, 700, 7}, {261, 600, 300, 4}};
    for (const C& c : cases)
        for (const FormN& f : kFormsN) {
            if (f.oddOnly || !runsHere(c.n, c.w, c.h, GetParam())) continue;
            GuardedImage src(c.w, c.h), prior(c.w, c.h), want(c.w, c.h);
            src.fillRandom(rng);
            prior.fillRandom(rng);
            refNxNOnce(f.dilate, src, want, c.w, c.h, c.n / 2, targetsRunning(c.n, c.w, c.h));
            for (uint32_t nth = 0; nth <= 4; ++nth)
                for (bool inPlace : {false, true}) {
                    GuardedImage got(c.w, c.h);
                    got.copyRowsFrom(inPlace ? src : prior);
                    platform_set_workers(c.workers);
                    if (nth) platform_heap_refuse_nth(nth);
                    const int rc = f.fn(inPlace ? got.data() : src.data(), c.w, c.h, 0, c.n, got.data(), 0);
                    platform_reset();
                    const auto ctx = ::testing::Message() << f.name << " N=" << c.n << " " << c.w << "x" << c.h
                                                          << " refused #" << nth << (inPlace ? " in place" : "");
                    ASSERT_TRUE(orvt::intact(got)) << ctx;
                    ASSERT_TRUE(outcome(rc, nth > 0, want, inPlace ? src : prior, got)) << ctx;
                }
        }
}

// Sizes that are multiples of N (the block steps' last block), images
// smaller than the window, the vector gate's edges, wide images in many
// bands (whole chunks of the window down, or a band a job ending in part
// of one), tall windows over wide images and rings of rows too wide for the
// cache (bands cut across into tiles, some narrower than the window's reach
// across), windows down of more than 4096 rows.
TEST_P(MorphTargets, NxNBlockEdges) {
    Rng rng(0x3e6);
    const char* target = hwy::TargetName(GetParam());
    struct C {
        uint32_t n, w, h;
    };
    const C cases[] = {{3, 9, 9},     {3, 10, 12},  {7, 10, 14},  {7, 140, 21}, {5, 128, 6}, {5, 128, 5},
                       {127, 130, 128}, {127, 254, 130}, {129, 300, 140}, {3, 1, 1}, {9, 1, 40}, {9, 200, 1},
                       {15, 128, 19}, {15, 128, 20}, {3, 4096, 200}, {9, 3000, 320}, {63, 1100, 300}, {127, 700, 260},
                       {1001, 600, 100}, {31, 8500, 200}, {4097, 1, 4100}, {129, 300, 150}, {255, 1100, 70},
                       {201, 700, 400}, {129, 64, 300}, {301, 3000, 40}};
    for (const FormN& f : kFormsN)
        for (const C& c : cases) {
            // The reference forms hold no vector code: every target would
            // run the same instructions on the same sources.
            if (f.oddOnly && GetParam() != kFirstTarget) continue;
            if (!runsHere(c.n, c.w, c.h, GetParam())) continue;
            const uint32_t askers = f.oddOnly ? 1 : targetsRunning(c.n, c.w, c.h);
            checkNxN(rng, f, c.n, c.w, c.h, c.w, c.w, 0, 0, target, true, askers);
            checkNxN(rng, f, c.n, c.w, c.h, (c.w + 127) / 128 * 128, c.w + 5, 0, 3, target, true, askers);
            if (HasFatalFailure()) return;
        }
}

// Wide windows on 2 to 5 workers (the plan that runs down first, in bands
// of whole rows, and the band plan), with windows down taller than a band,
// than the image, even N, strides and offsets drawn at random, in place and
// out of place.
TEST_P(MorphTargets, NxNWorkerCounts) {
    Rng rng(0x3e9);
    struct C {
        uint32_t n, w, h;
    };
    const C cases[] = {{65, 300, 200}, {130, 257, 300}, {301, 200, 150}, {1001, 333, 97}, {99, 128, 17},
                       {41, 190, 64}};
    for (const C& c : cases)
        for (const FormN& f : kFormsN) {
            if (f.oddOnly || !runsHere(c.n, c.w, c.h, GetParam())) continue;
            const uint32_t ss = orvt::randomStride(rng, c.w), ds = orvt::randomStride(rng, c.w);
            const uint32_t so = orvt::randomOffset(rng), dso = orvt::randomOffset(rng);
            GuardedImage src(c.w, c.h, ss, so), prior(c.w, c.h, ds, dso), want(c.w, c.h, ds, dso);
            src.fillRandom(rng);
            prior.fillRandom(rng);
            refNxNOnce(f.dilate, src, want, c.w, c.h, c.n / 2, targetsRunning(c.n, c.w, c.h));
            for (uint32_t workers = 2; workers <= 5; ++workers) {
                const auto ctx = ::testing::Message() << f.name << " N=" << c.n << " " << c.w << "x" << c.h
                                                      << " workers=" << workers << " ss=" << ss << " ds=" << ds;
                GuardedImage got(c.w, c.h, ds, dso);
                got.copyRowsFrom(prior);
                platform_set_workers(workers);
                const int rc = f.fn(src.data(), c.w, c.h, ss, c.n, got.data(), ds);
                GuardedImage img(c.w, c.h, ss, so);
                img.copyRowsFrom(src);
                const int rc2 = f.fn(img.data(), c.w, c.h, ss, c.n, img.data(), ss);
                platform_reset();
                ASSERT_EQ(rc, 0) << ctx;
                ASSERT_TRUE(orvt::sameRows(want, got)) << ctx;
                ASSERT_TRUE(orvt::intact(got)) << ctx;
                GuardedImage wantIn(c.w, c.h, ss, so);
                wantIn.copyRowsFrom(want);
                ASSERT_EQ(rc2, 0) << ctx << " in place";
                ASSERT_TRUE(orvt::sameRows(wantIn, img)) << ctx << " in place";
                ASSERT_TRUE(orvt::intact(img)) << ctx << " in place";
            }
        }
}

// ---- the kernels ----

// The row kernels in the harness: sources of kernelRowStride(width, 1)
// between rows.
uint8_t windowAt(bool dil, const uint8_t* const* s, uint32_t w, uint32_t rows, uint32_t x, int reach, int b) {
    uint8_t v = dil ? 0 : 255;
    for (uint32_t y = 0; y < rows; ++y)
        for (int dx = -reach; dx <= reach; ++dx) {
            const int64_t c = int64_t(x) + dx;
            v = ext(dil, v, c < 0 || c >= int64_t(w) ? uint8_t(b) : s[0][size_t(y) * w + size_t(c)]);
        }
    return v;
}

orvt::KernelEntry band3x3Kernel(bool dil) {
    return {dil ? "FilterDilate3x3u8Z" : "FilterErode3x3u8Z", {1}, 1,
            [dil](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                for (uint32_t x = 0; x < w; ++x) d[x] = windowAt(dil, s, w, 3, x, 1, 0x2C);
            },
            // One output row (row 1 of a band of three, at the stride 0).
            [dil](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                (dil ? FilterDilate3x3u8Z : FilterErode3x3u8Z)(s[0], w, w, d, 0, 3, 0x12C);
            },
            1, 1, 1, false, 3};
}

orvt::KernelEntry vertKernel(bool dil) {
    return {dil ? "DilateNxNVertWMU" : "ErodeNxNVertWMU", {1}, 1,
            [dil](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                for (uint32_t x = 0; x < w; ++x) d[x] = windowAt(dil, s, w, 5, x, 0, 0);
            },
            [dil](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                (dil ? DilateNxNVertWMU : ErodeNxNVertWMU)(s[0], w, w, 5, d, 128);
            },
            1, 1, 1, false, 5};
}

orvt::KernelEntry processRowKernel(bool dil) {
    return {dil ? "FilterDilateNxNu8_process_rowZ" : "FilterErodeNxNu8_process_rowZ", {1}, 1,
            [dil](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                for (uint32_t x = 0; x < w; ++x) d[x] = x < w / 8 * 8 ? windowAt(dil, s, w, 5, x, 0, 0) : 0xA5;
            },
            [dil](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                (dil ? FilterDilateNxNu8_process_rowZ : FilterErodeNxNu8_process_rowZ)(s[0] + 2 * size_t(w), w, w,
                                                                                      d, 1, 2);
            },
            1, 1, 1, false, 5};
}

// The scratch of the kernels below, kept between the harness's calls (one
// thread runs them).
uint8_t* kernelScratch(size_t bytes) {
    static std::vector<uint8_t> buf;
    if (buf.size() < bytes) buf.resize(bytes);
    return buf.data();
}

// The window down of the wide-window plan straight over 9 source rows,
// output row 4 (radius 2: the rows taken straight; 3: around a pivot, the
// suffix rows no output reads left out; 6: every window all rows).
orvt::KernelEntry vertStripKernel(bool dil, uint32_t rv) {
    return {std::string(dil ? "morphVertStrip dilate rv=" : "morphVertStrip erode rv=") + std::to_string(rv), {1}, 1,
            [dil, rv](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                for (uint32_t x = 0; x < w; ++x) {
                    uint8_t v = dil ? 0 : 255;
                    for (uint32_t y = rv >= 4 ? 0 : 4 - rv; y <= std::min(8u, 4 + rv); ++y)
                        v = ext(dil, v, s[0][size_t(y) * w + x]);
                    d[x] = v;
                }
            },
            [dil, rv](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                orv::morphVertStrip(dil, s[0], w, 9, rv, 4, 5, 0, w, d, 0, kernelScratch(orv::morphVertStripBytes(w, rv)));
            },
            1, 1, 1, false, 9};
}

// The window across of that plan, in place over one row: radius 40 by
// doubling; radius 130 through tiles where the row is wider than the
// window, whole-row windows where it is not, and rows of up to 128 pixels
// by doubling.
orvt::KernelEntry acrossInPlaceKernel(bool dil, uint32_t r) {
    return {std::string(dil ? "morphAcrossInPlace dilate r=" : "morphAcrossInPlace erode r=") + std::to_string(r),
            {1}, 1,
            [dil, r](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                for (uint32_t x = 0; x < w; ++x) d[x] = windowAt(dil, s, w, 1, x, int(r), dil ? 0 : 255);
            },
            [dil, r](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                if (d != s[0]) std::memcpy(d, s[0], w);
                const uint32_t rh = std::min(r, w - 1);
                if (!rh) return;
                orv::morphAcrossInPlace(dil, d, w, w, rh, 0, 1, kernelScratch(orv::morphAcrossInPlaceBytes(w, rh)));
            },
            1, 1, 1, true, 1};
}

const orvt::KernelRegistrar kKernels({band3x3Kernel(false), band3x3Kernel(true), vertKernel(false), vertKernel(true),
                                      processRowKernel(false), processRowKernel(true), vertStripKernel(false, 2),
                                      vertStripKernel(true, 3), vertStripKernel(false, 3), vertStripKernel(true, 6),
                                      acrossInPlaceKernel(false, 40), acrossInPlaceKernel(true, 40),
                                      acrossInPlaceKernel(false, 130), acrossInPlaceKernel(true, 130)});

TEST_P(MorphTargets, NxNKernels) {
    Rng rng(0x3e7);
    for (bool dil : {false, true})
        for (uint32_t w : {1u, 7u, 8u, 63u, 64u, 127u, 128u, 129u, 300u, 1100u})
            for (uint32_t n : {1u, 3u, 5u, 15u, 63u, 127u}) {
                const uint32_t rows = 5;
                GuardedImage src(w, rows, w + 3, 1);
                src.fillRandom(rng);
                GuardedImage want(w, rows);
                refNxN(dil, src, want, w, 1, n / 2);  // row 0 alone: the horizontal window
                // Horizontal: ceil(w / vlen) vectors, the bytes past w included.
                for (uint32_t vlen : {64u, 128u}) {
                    const uint32_t out = (w + vlen - 1) / vlen * vlen;
                    GuardedImage got(out, 1, 0, 0);
                    (dil ? DilateNxNHorizWMU : ErodeNxNHorizWMU)(src.data(), w, n, got.data(), vlen);
                    ASSERT_EQ(0, std::memcmp(got.data(), want.data(), w)) << dil << " " << w << " " << n;
                    ASSERT_TRUE(orvt::intact(got));
                }
                // Vertical: the rows folded.
                GuardedImage vgot(w, 1, 0, 3);
                (dil ? DilateNxNVertWMU : ErodeNxNVertWMU)(src.data(), w, src.stride(), rows, vgot.data(), 128);
                for (uint32_t x = 0; x < w; ++x) {
                    uint8_t v = src.row(0)[x];
                    for (uint32_t y = 1; y < rows; ++y) v = ext(dil, v, src.row(y)[x]);
                    ASSERT_EQ(vgot.row(0)[x], v) << x;
                }
                ASSERT_TRUE(orvt::intact(vgot));
                // The transposing row kernel: columns of whole groups of 8.
                const uint32_t w8 = w / 8 * 8;
                if (!w8) continue;
                GuardedImage tgot(4, w8, 4, 0);
                tgot.fill(0);
                (dil ? FilterDilateNxNu8_process_rowZ : FilterErodeNxNu8_process_rowZ)(
                    src.row(2), w, src.stride(), tgot.data() + 1, tgot.stride(), 2);
                for (uint32_t x = 0; x < w8; ++x) {
                    uint8_t v = src.row(0)[x];
                    for (uint32_t y = 1; y < rows; ++y) v = ext(dil, v, src.row(y)[x]);
                    ASSERT_EQ(tgot.row(x)[1], v) << x;
                    ASSERT_EQ(tgot.row(x)[0], 0);
                }
                ASSERT_TRUE(orvt::intact(tgot));
            }
}

// ---- values, statuses ----

class MorphValues : public orvt::PlatformTest {};

// Spans so wide that their tiles would take too much scratch filter across
// by doubling, whatever the radius.
TEST_F(MorphValues, VeryWideRowsAcrossEveryRadius) {
    Rng rng(0x3e8);
    const uint32_t w = 600000, h = 3;
    GuardedImage src(w, h), want(w, h), got(w, h);
    src.fillRandom(rng);
    for (uint32_t n : {65u, 129u}) {
        refNxN(n % 2, src, want, w, h, n / 2);
        for (uint32_t workers : {1u, 4u}) {
            platform_set_workers(workers);
            ASSERT_EQ((n % 2 ? orvFilterDilateNxNu8 : orvFilterErodeNxNu8)(src.data(), w, h, 0, n, got.data(), 0), 0);
            platform_reset();
            ASSERT_TRUE(orvt::sameRows(want, got)) << n << " " << workers;
            ASSERT_TRUE(orvt::intact(got));
        }
    }
}

TEST_F(MorphValues, BorderRules) {
    GuardedImage img(150, 30), out(150, 30);
    img.fill(100);
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        // A constant 255 dilation frame, a constant 0 erosion frame.
        EXPECT_EQ(orvFilterDilate3x3u8_v3(img.data(), 150, 30, 0, out.data(), 0, 1, 255), 0);
        for (uint32_t y = 0; y < 30; ++y)
            for (uint32_t x = 0; x < 150; ++x)
                ASSERT_EQ(out.row(y)[x], x == 0 || y == 0 || x == 149 || y == 29 ? 255 : 100) << path.name;
        EXPECT_EQ(orvFilterErode3x3u8_v3(img.data(), 150, 30, 0, out.data(), 0, 1, 0x100), 0);
        EXPECT_EQ(out.row(0)[7], 0);
        EXPECT_EQ(out.row(7)[7], 100);
        // 300: the low byte, 44.
        EXPECT_EQ(orvFilterErode3x3u8_v3(img.data(), 150, 30, 0, out.data(), 0, 1, 300), 0);
        EXPECT_EQ(out.row(29)[149], 44);
        for (int t : {0, 2, 5})
            EXPECT_EQ(orvFilterDilate3x3u8_v3(img.data(), 150, 30, 0, out.data(), 0, t, 255), 0);
        EXPECT_TRUE(orvt::sameRows(img, out)) << path.name;
    });
    // 1x1 and 2x2: op of the pixels and the fill.
    uint8_t one = 9, res = 0;
    EXPECT_EQ(orvFilterDilate3x3u8_v3(&one, 1, 1, 0, &res, 0, 1, 20), 0);
    EXPECT_EQ(res, 20);
    const uint8_t four[4] = {5, 60, 7, 8};
    uint8_t out4[4];
    EXPECT_EQ(orvFilterErode3x3u8_v3C(four, 2, 2, 2, out4, 2, 1, 6), 0);
    for (uint8_t v : out4) EXPECT_EQ(v, 5);
}

#if ORVIK_HAVE_OPENCV
TEST_F(MorphValues, AgreesWithOpenCV) {
    Rng rng(11);
    for (int i = 0; i < 24; ++i) {
        const uint32_t w = uint32_t(rng.range(1, 400)), h = uint32_t(rng.range(1, 200));
        const uint32_t n = uint32_t(rng.range(0, 8)) * 2 + 1;
        GuardedImage src(w, h), got(w, h);
        src.fillRandom(rng);
        cv::Mat s(int(h), int(w), CV_8U, src.data(), src.stride()), o;
        const bool dil = i % 2;
        auto same = [&] {
            for (uint32_t y = 0; y < h; ++y)
                if (std::memcmp(o.ptr(int(y)), got.row(y), w)) return false;
            return true;
        };
        const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(int(n), int(n)));
        if (dil) cv::dilate(s, o, k);
        else cv::erode(s, o, k);
        EXPECT_EQ((dil ? orvFilterDilateNxNu8 : orvFilterErodeNxNu8)(src.data(), w, h, 0, n, got.data(), 0), 0);
        EXPECT_TRUE(same()) << n << " " << w << "x" << h;
        const uint8_t b = uint8_t(rng.u32());
        const cv::Mat k3 = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
        if (dil) cv::dilate(s, o, k3, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(b));
        else cv::erode(s, o, k3, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(b));
        EXPECT_EQ((dil ? orvFilterDilate3x3u8_v3 : orvFilterErode3x3u8_v3)(src.data(), w, h, 0, got.data(), 0, 1, b), 0);
        EXPECT_TRUE(same()) << "3x3 " << w << "x" << h << " b=" << int(b);
    }
}
#endif

TEST_F(MorphValues, StatusesAndBadArguments) {
    Rng rng(12);
    const uint32_t w = 200, h = 40;
    GuardedImage src(w, h, 0, 3), got(w, h), prior(w, h);
    src.fillRandom(rng);
    prior.fillRandom(rng);
    got.copyRowsFrom(prior);
    {
        orvt::LogCapture log;
        EXPECT_EQ(orvFilterDilate3x3u8_v3(src.data(), w, h, 0, got.data(), 0, 0, 0), 0);
        EXPECT_TRUE(log.has("orvFilterDilate3x3u8_v3:src=", 1)) << log.dump();
        EXPECT_TRUE(log.has("orvFilterDilate3x3u8 using WMU implementation: width = 200", 2)) << log.dump();
        EXPECT_EQ(orvFilterErodeNxNu8(src.data(), w, h, 0, 5, got.data(), 0), 0);
        EXPECT_TRUE(log.has("orvFilterErodeNxNu8 using WMU implementation: width = 200", 2)) << log.dump();
    }
    {
        // No worker locks: every row is computed all the same.
        orvt::LogCapture log;
        platform_fail_lock_modes(6);
        EXPECT_EQ(orvFilterDilateNxNu8(src.data(), w, h, 0, 7, got.data(), 0), 0);
        EXPECT_TRUE(log.has("ERROR - WMU unexpectedly failed to lock. bailing!", 2)) << log.dump();
        GuardedImage want(w, h);
        refNxN(true, src, want, w, h, 3);
        EXPECT_TRUE(orvt::sameRows(want, got));
    }
    {
        got.copyRowsFrom(prior);
        orvt::LogCapture log;
        platform_heap_refuse_all(1);
        EXPECT_EQ(orvFilterErode3x3u8_v3(src.data(), w, h, 0, got.data(), 0, 0, 0), 5);
        EXPECT_EQ(orvFilterErodeNxNu8(src.data(), w, h, 0, 5, got.data(), 0), 5);
        EXPECT_EQ(orvFilterErodeNxNu8C(src.data(), w, h, w, 5, got.data(), w), 5);
        platform_set_units(0);
        EXPECT_EQ(orvFilterDilateNxNu8(src.data() - 3, w, h, w, 6, got.data(), 0), 5);
        platform_heap_refuse_all(0);
        EXPECT_TRUE(log.has("orvFilterDilateNxNu8Z: Unable to allocate tmp", 4)) << log.dump();
        EXPECT_TRUE(orvt::sameRows(prior, got));
    }
    {
        orvt::LogCapture log;
        EXPECT_EQ(orvFilterErode3x3u8_v3(nullptr, w, h, 0, got.data(), 0, 0, 0), 3);
        EXPECT_EQ(orvFilterErode3x3u8_v3(src.data(), w, h, w - 1, got.data(), 0, 0, 0), 3);
        EXPECT_EQ(orvFilterDilate3x3u8_v2(src.data(), w, 0, 0, got.data(), 0), 3);
        EXPECT_EQ(orvFilterDilate3x3u8(src.data(), w, h, nullptr), 3);
        EXPECT_EQ(orvFilterErodeNxNu8(src.data(), w, h, 0, 0, got.data(), 0), 3);
        EXPECT_EQ(orvFilterErodeNxNu8(src.data(), w, h, 0, 3, got.data(), 7), 3);
        EXPECT_EQ(orvFilterDilateNxNu8(src.data(), w, h, 0xFFFFFFF0u, 3, nullptr, 0), 3);
        EXPECT_EQ(log.count("in: orvFilterErode3x3u8_v3", 2), 2u) << log.dump();
        EXPECT_EQ(log.count("in: orvFilterDilate3x3u8_v3", 2), 2u) << log.dump();
        EXPECT_EQ(log.count("in: orvFilterErodeNxNu8", 2), 2u) << log.dump();
        EXPECT_EQ(log.count("in: orvFilterDilateNxNu8", 2), 1u) << log.dump();
        EXPECT_TRUE(orvt::sameRows(prior, got));
    }
    {
        // One row at a source stride near 2^32: the reference's scratch is
        // the packed image (it was sized by the stride, 4 GiB).
        const uint8_t row[4] = {9, 3, 7, 5};
        uint8_t out[4] = {};
        EXPECT_EQ(orvFilterErodeNxNu8C(row, 4, 1, 0xFFFFFE80u, 51, out, 0), 0);
        for (uint8_t v : out) EXPECT_EQ(v, 3);
    }
}

// Every stride one below its row: refused (status 3 where the entry returns
// one) with nothing written.
std::vector<orvt::hostile::Entry> morphHostileEntries(uint32_t w, uint32_t h) {
    using orvt::hostile::srcDst;
    using V3 = orvStatus (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, orvBorderType, uint32_t);
    using V2 = orvStatus (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);
    using VN = orvStatus (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);
    std::vector<orvt::hostile::Entry> e;
    for (auto [name, fn] : {std::pair<const char*, V3>{"orvFilterErode3x3u8_v3", orvFilterErode3x3u8_v3},
                            {"orvFilterDilate3x3u8_v3", orvFilterDilate3x3u8_v3},
                            {"orvFilterErode3x3u8_v3C", orvFilterErode3x3u8_v3C},
                            {"orvFilterDilate3x3u8_v3C", orvFilterDilate3x3u8_v3C}})
        e.push_back(srcDst(name, w, h, 1, 1, [=, fn = fn](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            return int(fn(s, w, h, ss, d, ds, orvBorderType(1), 7));
        }));
    for (auto [name, fn] : {std::pair<const char*, V2>{"orvFilterErode3x3u8_v2", orvFilterErode3x3u8_v2},
                            {"orvFilterDilate3x3u8_v2", orvFilterDilate3x3u8_v2}})
        e.push_back(srcDst(name, w, h, 1, 1, [=, fn = fn](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            return int(fn(s, w, h, ss, d, ds));
        }));
    for (auto [name, fn] : {std::pair<const char*, VN>{"orvFilterErodeNxNu8", orvFilterErodeNxNu8},
                            {"orvFilterDilateNxNu8", orvFilterDilateNxNu8},
                            {"orvFilterErodeNxNu8C", orvFilterErodeNxNu8C},
                            {"orvFilterDilateNxNu8C", orvFilterDilateNxNu8C}})
        e.push_back(srcDst(name, w, h, 1, 1, [=, fn = fn](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            return int(fn(s, w, h, ss, 5, d, ds));
        }));
    return e;
}

TEST_F(MorphValues, StrideBelowRowRefused) { orvt::hostile::expectStrideBelowRowRefused(morphHostileEntries(40, 24)); }

// The heap refused at each request in turn, on one worker and on the pool:
// the whole result or a refusal with nothing written.
TEST_F(MorphValues, EachAllocationRefusedWholeOrUntouched) {
    for (auto [w, h] : {std::pair{40u, 24u}, {300u, 200u}, {256u, 130u}})
        orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(morphHostileEntries(w, h));
}

// N of the N x N forms: any N >= 1, a window reaching past every edge the
// whole image; 0 refused with nothing written.
TEST_F(MorphValues, WindowSizeHeldOrRefused) {
    constexpr uint32_t w = 40, h = 24;
    using VN = orvStatus (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);
    for (auto [name, fn] : {std::pair<const char*, VN>{"orvFilterErodeNxNu8", orvFilterErodeNxNu8},
                            {"orvFilterDilateNxNu8", orvFilterDilateNxNu8},
                            {"orvFilterErodeNxNu8C", orvFilterErodeNxNu8C},
                            {"orvFilterDilateNxNu8C", orvFilterDilateNxNu8C}})
        orvt::hostile::expectSizeArgument(
            name, {{w, h, 0, false}, {w, h, 1, true}},
            [fn = fn](uint8_t* const* p, const uint32_t* s, uint32_t n) { return int(fn(p[0], w, h, s[0], n, p[1], s[1])); },
            [](uint32_t n) { return n == 0 ? 0u : n / 2 >= w ? 2 * w + 1 : n; }, orvt::hostile::sizeValues(2 * w + 2));
}

}  // namespace
