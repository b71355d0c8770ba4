// Minimum and maximum with locations: every path against the C forms on
// every vector target, first occurrences across bands and vector lanes, the
// kernels' contracts against fenced rows, the multi-location forms, failures,
// hostile strides and bad arguments.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "arith/minmax/minmax.h"
#include "../filter/hostile.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::Rng;

// ---- per-type table of the functions under test ----

template <class T>
using CformFn = orvStatus (*)(const T*, uint32_t, uint32_t, uint32_t, T*, T*, uint32_t*, uint32_t*, uint32_t*,
                              uint32_t*);

template <class T>
struct Fns;

#define ORVT_FNS(T, S)                                         \
    static constexpr const char* name = "orvMinMaxLoc" #S;     \
    static constexpr auto entry = orvMinMaxLoc##S;             \
    static constexpr auto kernel = orvMinMaxLoc##S##_asm;      \
    static constexpr auto v2 = orvMinMaxLoc##S##_v2;           \
    static constexpr auto v2C = orvMinMaxLoc##S##_v2C;
#define ORVT_INT_FNS(T, S)                                     \
    template <>                                                \
    struct Fns<T> {                                            \
        ORVT_FNS(T, S)                                         \
        static constexpr CformFn<T> cform = orvMinMaxLoc##S##C; \
        static constexpr auto vector = minmaxloc##S##_wmu_asm; \
    };
ORVT_INT_FNS(uint8_t, u8)
ORVT_INT_FNS(uint16_t, u16)
ORVT_INT_FNS(int16_t, s16)
ORVT_INT_FNS(uint32_t, u32)
ORVT_INT_FNS(int32_t, s32)
template <>
struct Fns<float> {
    ORVT_FNS(float, f32)
};
#undef ORVT_INT_FNS
#undef ORVT_FNS

// The integer element types as a test parameter, so that every (target,
// type) pair is a test case of its own.
enum class Elem { u8, u16, s16, u32, s32 };
void PrintTo(Elem e, std::ostream* os) {
    static const char* const names[] = {"u8", "u16", "s16", "u32", "s32"};
    *os << names[int(e)];
}
const auto kIntElems = ::testing::Values(Elem::u8, Elem::u16, Elem::s16, Elem::u32, Elem::s32);

// Calls f with a value of the element type.
template <class F>
void withElem(Elem e, F&& f) {
    switch (e) {
    case Elem::u8: return f(uint8_t{});
    case Elem::u16: return f(uint16_t{});
    case Elem::s16: return f(int16_t{});
    case Elem::u32: return f(uint32_t{});
    case Elem::s32: return f(int32_t{});
    }
}

// ---- images ----

// A plane of exactly (h - 1) * stride + w * e bytes whose first byte lies
// `offset` bytes past a 128-byte boundary, so that a read past the last row
// leaves the allocation (caught by ASan). A zero stride packs the rows.
template <class T>
struct Image {
    uint32_t w, h, stride, offset;
    uint8_t* block = nullptr;
    Image(uint32_t w_, uint32_t h_, uint32_t stride_, uint32_t offset_)
        : w(w_), h(h_), stride(stride_ ? stride_ : uint32_t(sizeof(T)) * w_), offset(offset_) {
        const size_t n = offset + size_t(stride) * (h - 1) + size_t(w) * sizeof(T);
        void* p = nullptr;
        if (posix_memalign(&p, 128, n)) std::abort();
        block = static_cast<uint8_t*>(p);
        std::memset(block, 0xA5, n);
    }
    ~Image() { std::free(block); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    uint8_t* base() { return block + offset; }
    const T* ptr() { return reinterpret_cast<const T*>(base()); }
    T at(uint32_t x, uint32_t y) {
        T v;
        std::memcpy(&v, base() + size_t(y) * stride + size_t(x) * sizeof(T), sizeof v);
        return v;
    }
    void set(uint32_t x, uint32_t y, T v) {
        std::memcpy(base() + size_t(y) * stride + size_t(x) * sizeof(T), &v, sizeof v);
    }
};

// Planes against the page after their last row and before their first, by
// turns.
orvt::EdgePlane::Side fenceSide(int i) { return i % 2 ? orvt::EdgePlane::kEndAtPage : orvt::EdgePlane::kStartAtPage; }

// Values drawn from a few levels, so that extremes repeat across rows, bands
// and lanes; now and then the type's own limits.
template <class T>
T drawValue(Rng& rng, int levels) {
    using L = std::numeric_limits<T>;
    const int r = int(rng.range(0, 99));
    if (r == 0) return L::max();
    if (r == 1) return L::lowest();
    if constexpr (std::is_floating_point_v<T>) {
        static const float specials[] = {-0.0f, 0.0f, INFINITY, -INFINITY, NAN, 1e30f, -1e30f};
        if (r < 6) return specials[rng.range(0, 6)];
        return T(rng.range(0, levels - 1)) - T(levels / 2);
    } else {
        const int64_t lo = std::max<int64_t>(int64_t(L::lowest()), -int64_t(levels / 2));
        return T(lo + rng.range(0, levels - 1));
    }
}

template <class T>
void fillLevels(Image<T>& img, Rng& rng, int levels) {
    for (uint32_t y = 0; y < img.h; ++y)
        for (uint32_t x = 0; x < img.w; ++x) img.set(x, y, drawValue<T>(rng, levels));
}

template <class T>
struct Result {
    orvStatus status = -99;
    T minV{}, maxV{};
    uint32_t minX = 77, minY = 77, maxX = 77, maxY = 77;
    bool operator==(const Result& o) const {
        return status == o.status && std::memcmp(&minV, &o.minV, sizeof(T)) == 0 &&
               std::memcmp(&maxV, &o.maxV, sizeof(T)) == 0 && minX == o.minX && minY == o.minY && maxX == o.maxX &&
               maxY == o.maxY;
    }
};

template <class T>
std::ostream& operator<<(std::ostream& o, const Result<T>& r) {
    return o << "{status " << r.status << ", min " << +r.minV << " at (" << r.minX << "," << r.minY << "), max "
             << +r.maxV << " at (" << r.maxX << "," << r.maxY << ")}";
}

template <class T, class F>
Result<T> call(F f, const T* src, uint32_t w, uint32_t h, uint32_t stride) {
    Result<T> r;
    r.status = f(src, w, h, stride, &r.minV, &r.maxV, &r.minX, &r.minY, &r.maxX, &r.maxY);
    return r;
}

// The documented result, computed directly: the first occurrence of the
// smallest and the largest element in row-major order; floats compare as
// IEEE values and NaN elements count only when every element is NaN.
template <class T>
Result<T> expected(Image<T>& img) {
    Result<T> r;
    r.status = 0;
    bool any = false;
    for (uint32_t y = 0; y < img.h; ++y)
        for (uint32_t x = 0; x < img.w; ++x) {
            const T v = img.at(x, y);
            if constexpr (std::is_floating_point_v<T>) {
                if (std::isnan(v)) continue;
            }
            if (!any || v < r.minV) r.minV = v, r.minX = x, r.minY = y;
            if (!any || v > r.maxV) r.maxV = v, r.maxX = x, r.maxY = y;
            any = true;
        }
    if (!any) r.minV = r.maxV = img.at(0, 0), r.minX = r.minY = r.maxX = r.maxY = 0;
    return r;
}

// Heights around the thresholds of the drivers (one kernel call up to 30
// rows, one vector band below 32) and around band splits.
const std::vector<uint32_t> kHeights = {1, 2, 3, 29, 30, 31, 32, 33, 34, 47, 64, 65, 100, 129};

// A source of random geometry (widths 1..300 and around multiples of 128,
// strides and offsets in whole elements), filled with values from a few
// levels.
template <class T>
struct RandomImage {
    orvt::Geometry g;
    Image<T> img;
    uint32_t stride;  // as passed: now and then 0 for packed rows
    RandomImage(Rng& rng, int levels)
        : g(orvt::randomGeometry(rng, {{uint32_t(sizeof(T)), uint32_t(sizeof(T))}}, kHeights)),
          img(g.w, g.h, g.stride[0], g.offset[0]),
          stride(g.stride[0] == g.w * sizeof(T) && rng.range(0, 1) ? 0 : g.stride[0]) {
        fillLevels(img, rng, levels);
    }
    Result<T> run(CformFn<T> f) { return call(f, img.ptr(), g.w, g.h, stride); }
    friend std::ostream& operator<<(std::ostream& o, const RandomImage& r) {
        return o << "w=" << r.g.w << " h=" << r.g.h << " stride=" << r.stride << " off=" << r.g.offset[0];
    }
};

// Per (vector target, element type): the tests of paths that reach the
// vector kernels.
class MinMaxTargets : public hwy::TestWithParamTargetAndT<Elem> {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P_T(MinMaxTargets, kIntElems);

// Every path (vector, scalar driver, one kernel call, C form; every worker
// count, lock and unit configuration, a refused heap or submission) gives
// the C form's values and locations, which are the documented first
// occurrences.
template <class T>
void everyPathEqualsCForm() {
    Rng rng(1000 + sizeof(T) * 7 + std::is_signed_v<T>);
    for (const auto& path : orvt::pathsWithFailures()) {
        for (int i = 0; i < 6; ++i) {
            RandomImage<T> r(rng, int(rng.range(2, 6)));
            const Result<T> want = r.run(Fns<T>::cform);
            path.apply();
            const Result<T> got = r.run(Fns<T>::entry);
            platform_reset();
            const auto ctx = ::testing::Message() << Fns<T>::name << " " << path.name << " " << r;
            ASSERT_EQ(want, got) << ctx;
            ASSERT_EQ(expected(r.img), want) << ctx;
        }
    }
}
TEST_P(MinMaxTargets, EveryPathEqualsCForm) {
    withElem(GetParam(), [](auto t) { everyPathEqualsCForm<decltype(t)>(); });
}

// Equal extremes placed at a few random positions (often on band starts,
// band ends and the first and last lanes): the first in row-major order is
// reported on every path.
template <class T>
void firstOccurrenceAcrossBandsAndLanes() {
    using L = std::numeric_limits<T>;
    constexpr uint32_t lanes = orv::kMinMaxLanes<T>;
    Rng rng(77);
    const auto& paths = orvt::standardPaths();
    for (int i = 0; i < 150; ++i) {
        const auto& path = paths[i % paths.size()];
        const uint32_t w = uint32_t(rng.range(128, 400));
        const uint32_t h = uint32_t(rng.range(1, 90));
        const uint32_t stride = (w * sizeof(T) + 127) / 128 * 128 * uint32_t(rng.range(1, 2));
        Image<T> img(w, h, stride, 0);  // aligned: the vector path needs no staging
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) img.set(x, y, T(L::lowest() + 1 + T(rng.range(0, 5))));
        const uint32_t n = h < 32 ? 1 : path.threads ? uint32_t(path.threads) : path.workers;
        auto pickRow = [&] {
            const uint32_t per = h / n ? h / n : 1;
            switch (rng.range(0, 3)) {
            case 0: return std::min(h - 1, per * uint32_t(rng.range(0, n)));      // a band's first row
            case 1: return std::min(h - 1, per * uint32_t(rng.range(1, n)) - 1);  // a band's last row
            default: return uint32_t(rng.range(0, h - 1));
            }
        };
        auto pickCol = [&] {
            switch (rng.range(0, 3)) {
            case 0: return std::min(w - 1, lanes * uint32_t(rng.range(0, w / lanes)));          // lane 0
            case 1: return std::min(w - 1, lanes * uint32_t(rng.range(1, w / lanes + 1)) - 1);  // the last lane
            default: return uint32_t(rng.range(0, w - 1));
            }
        };
        std::vector<std::pair<uint32_t, uint32_t>> mins, maxs;  // (y, x)
        for (int k = int(rng.range(1, 4)); k-- > 0;) mins.push_back({pickRow(), pickCol()});
        for (int k = int(rng.range(1, 4)); k-- > 0;) maxs.push_back({pickRow(), pickCol()});
        for (auto [y, x] : mins) img.set(x, y, L::lowest());
        for (auto [y, x] : maxs) img.set(x, y, L::max());
        // A later maximum may have overwritten a minimum.
        std::erase_if(mins, [&](auto p) { return img.at(p.second, p.first) != L::lowest(); });
        path.apply();
        const Result<T> got = call(Fns<T>::entry, img.ptr(), w, h, stride);
        platform_reset();
        const auto ctx = ::testing::Message() << Fns<T>::name << " " << path.name << " w=" << w << " h=" << h;
        ASSERT_EQ(got.maxV, L::max()) << ctx;
        const auto firstMax = *std::min_element(maxs.begin(), maxs.end());
        ASSERT_EQ(got.maxY, firstMax.first) << ctx;
        ASSERT_EQ(got.maxX, firstMax.second) << ctx;
        if (!mins.empty()) {
            const auto firstMin = *std::min_element(mins.begin(), mins.end());
            ASSERT_EQ(got.minV, L::lowest()) << ctx;
            ASSERT_EQ(got.minY, firstMin.first) << ctx;
            ASSERT_EQ(got.minX, firstMin.second) << ctx;
        }
    }
}
TEST_P(MinMaxTargets, FirstOccurrenceAcrossBandsAndLanes) {
    withElem(GetParam(), [](auto t) { firstOccurrenceAcrossBandsAndLanes<decltype(t)>(); });
}

// The vector kernel against the lane rule itself: lane i sees the columns
// c with c mod lanes = i row by row and keeps the first strictly smaller or
// larger element, starting from its index-table column at row 0. The rows
// lie against inaccessible pages (after the last row, or before the first):
// the kernel reads nothing outside them.
template <class T>
void vectorKernelLanes() {
    using Idx = orv::MinMaxIdx<T>;
    using L = std::numeric_limits<T>;
    constexpr uint32_t lanes = orv::kMinMaxLanes<T>;
    constexpr uint32_t e = sizeof(T);
    Rng rng(5);
    for (int i = 0; i < 40; ++i) {
        const uint32_t minW = 128 / e;
        const uint32_t w = uint32_t(rng.range(minW, minW * 3 + 5));
        const uint32_t rows = uint32_t(rng.range(1, 40));
        const uint32_t stride = (w * e + 127) / 128 * 128;
        // Rows at multiples of 128: the fence after the last row starts at
        // most 127 bytes after its end.
        const orvt::EdgePlane plane(stride, rows, stride, fenceSide(i));
        Image<T> img(w, rows, stride, 0);
        fillLevels(img, rng, int(rng.range(2, 300)));
        for (uint32_t y = 0; y < rows; ++y) std::memcpy(plane.row(y), img.base() + size_t(y) * stride, w * e);
        Idx table[128];
        for (uint32_t k = 0; k < 128; ++k) table[k] = Idx(rng.range(0, 0xffff));
        Idx out[4 * lanes + 8];
        std::fill(std::begin(out), std::end(out), Idx(0x5a5a));
        Fns<T>::vector(reinterpret_cast<const T*>(plane.data()), rows, w, stride, table, out);
        for (uint32_t lane = 0; lane < lanes; ++lane) {
            T mn = L::max(), mx = L::lowest();
            uint32_t mnC = table[lane], mnR = 0, mxC = table[lane], mxR = 0;
            for (uint32_t y = 0; y < rows; ++y)
                for (uint32_t c = lane; c < w; c += lanes) {
                    const T v = img.at(c, y);
                    if (v < mn) mn = v, mnC = c, mnR = y;
                    if (v > mx) mx = v, mxC = c, mxR = y;
                }
            const auto ctx = ::testing::Message() << Fns<T>::name << " w=" << w << " rows=" << rows << " lane=" << lane;
            ASSERT_EQ(out[lane], mnC) << ctx;
            ASSERT_EQ(out[lanes + lane], mnR) << ctx;
            ASSERT_EQ(out[2 * lanes + lane], mxC) << ctx;
            ASSERT_EQ(out[3 * lanes + lane], mxR) << ctx;
        }
        for (uint32_t k = 4 * lanes; k < 4 * lanes + 8; ++k) ASSERT_EQ(out[k], Idx(0x5a5a)) << "past the block";
    }
}
TEST_P(MinMaxTargets, VectorKernelLanes) {
    withElem(GetParam(), [](auto t) { vectorKernelLanes<decltype(t)>(); });
}

template <class T>
class MinMaxTyped : public orvt::PlatformTest {};
using IntTypes = ::testing::Types<uint8_t, uint16_t, int16_t, uint32_t, int32_t>;
TYPED_TEST_SUITE(MinMaxTyped, IntTypes);

// Unaligned sources are staged for the vector kernel; when the staging
// copy, the partial block or the completion flag cannot be allocated the
// scalar driver computes the same result and says why.
TYPED_TEST(MinMaxTyped, AllocationFailuresFallBackToScalar) {
    using T = TypeParam;
    Rng rng(21);
    const std::string name = Fns<T>::name;
    struct Case {
        uint32_t nth;
        const char* text;
    } cases[] = {
        {1, " : Memory allocation failed for WMU processing, re-directing to Scalar Implementation!"},
        {2, " WMU impl: Failure in memory allocation! Using Scalar path."},
        {3, " WMU impl: Failure in memory allocation! Using Scalar path."},
        {4, " WMU impl: Failure in memory allocation! Using Scalar path."},
    };
    for (const Case& c : cases) {
        const uint32_t w = 300, h = 70, stride = w * sizeof(T) + 8;  // unaligned stride: staged
        Image<T> img(w, h, stride, 8);
        fillLevels(img, rng, 3);
        const Result<T> want = call(Fns<T>::cform, img.ptr(), w, h, stride);
        platform_reset();
        orvt::LogCapture log;
        platform_heap_refuse_nth(c.nth);
        const Result<T> got = call(Fns<T>::entry, img.ptr(), w, h, stride);
        platform_heap_refuse_nth(0);
        EXPECT_EQ(want, got) << "refused request " << c.nth;
        EXPECT_EQ(log.count(name + c.text, 3), 1u) << log.dump();
        EXPECT_EQ(orvt::counts().locks, 0u) << "no vector band ran";
    }
}

// A worker that cannot lock logs its warning; the coordinator then
// recomputes everything on the scalar path.
TYPED_TEST(MinMaxTyped, LockFailureRecomputesOnScalarPath) {
    using T = TypeParam;
    Rng rng(3);
    const std::string warning =
        std::string("[orvMinmaxLoc") + (Fns<T>::name + 12) + "] : Warning - WMU could not be locked. Worker bailing!";
    const uint32_t w = 256, h = 64;
    Image<T> img(w, h, 0, 0);
    fillLevels(img, rng, 4);
    const T* src = img.ptr();
    const Result<T> want = call(Fns<T>::cform, src, w, h, 0);
    {  // Every 128-byte lock fails: four warnings, four scalar bands after the four vector jobs.
        platform_reset();
        orvt::LogCapture log;
        platform_fail_lock_modes(1u << 2);
        EXPECT_EQ(want, call(Fns<T>::entry, src, w, h, 0));
        EXPECT_EQ(log.count(warning, 3), 4u) << log.dump();
        const platform_counts k = orvt::counts();
        EXPECT_EQ(k.lockRequests[1], 0u) << "128-byte requests only";
        EXPECT_EQ(k.lockRequests[2], 4u);
        EXPECT_EQ(k.submits, 4u + 4u);
    }
    for (uint32_t failThreads : {0x1u, 0x6u}) {  // some pool threads cannot lock
        platform_reset();
        orvt::LogCapture log;
        platform_fail_lock_threads(failThreads);
        EXPECT_EQ(want, call(Fns<T>::entry, src, w, h, 0));
        EXPECT_LE(log.count(warning, 3), 4u);
    }
}

// Widths and heights that the 16-bit lane positions of the 8- and 16-bit
// kernels cannot hold are computed on the scalar path.
TEST(MinMaxLimits, SixteenBitLanePositionsNeverOverflow) {
    {
        const uint32_t w = 70000, h = 2;
        Image<uint8_t> img(w, h, 0, 0);
        for (uint32_t x = 0; x < w; ++x) img.set(x, 0, 100), img.set(x, 1, 100);
        img.set(66000, 1, 3);
        img.set(69999, 0, 200);
        const Result<uint8_t> got = call(orvMinMaxLocu8, img.ptr(), w, h, 0);
        EXPECT_EQ(got, expected(img));
    }
    {
        const uint32_t w = 128, h = 66000;
        Image<uint16_t> img(w, h, 0, 0);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) img.set(x, y, 500);
        img.set(5, 65800, 2);
        img.set(127, 65537, 900);
        platform_set_threads(1);  // one band of all the rows
        const Result<uint16_t> got = call(orvMinMaxLocu16, img.ptr(), w, h, 0);
        EXPECT_EQ(got, expected(img));
    }
}

// Where the rows go: one kernel call up to 30 rows, bands from 31; one vector
// band below 32 rows (on the caller's thread, under its lock), the
// reservation's count from 32; scalar below 128 columns.
TEST(MinMaxThresholds, PathByHeightAndWidth) {
    struct Case {
        uint32_t w, h;
        int32_t units;
        uint64_t submits, locks;
    } cases[] = {
        {128, 30, 0, 0, 0}, {128, 31, 0, 4, 0}, {127, 31, 4, 4, 0}, {127, 30, 4, 0, 0},
        {128, 30, 4, 0, 1}, {128, 31, 4, 0, 1}, {128, 32, 4, 4, 4},
    };
    for (const Case& c : cases) {
        Image<uint8_t> img(c.w, c.h, 128, 0);
        Rng rng(c.w * 1000 + c.h);
        fillLevels(img, rng, 50);
        platform_reset();
        platform_set_units(c.units);
        const Result<uint8_t> got = call(orvMinMaxLocu8, img.ptr(), c.w, c.h, 128);
        const platform_counts k = orvt::counts();
        const auto ctx = ::testing::Message() << "w=" << c.w << " h=" << c.h << " units=" << c.units;
        EXPECT_EQ(got, expected(img)) << ctx;
        EXPECT_EQ(k.submits, c.submits) << ctx;
        EXPECT_EQ(k.locks, c.locks) << ctx;
    }
}

// The documented examples, for every integer type and the float one.
template <class T>
void checkExamples() {
    const auto ctxName = Fns<T>::name;
    {  // A constant image: both at (0, 0), on every path.
        for (const auto& path : orvt::standardPaths()) {
            Image<T> img(256, 40, 0, 0);
            for (uint32_t y = 0; y < 40; ++y)
                for (uint32_t x = 0; x < 256; ++x) img.set(x, y, T(7));
            path.apply();
            const Result<T> r = call(Fns<T>::entry, img.ptr(), 256, 40, 0);
            EXPECT_EQ(r.minV, T(7));
            EXPECT_EQ(r.maxV, T(7));
            EXPECT_TRUE(r.minX == 0 && r.minY == 0 && r.maxX == 0 && r.maxY == 0) << ctxName << " " << path.name;
            platform_reset();
        }
    }
    struct Case {
        uint32_t x0, y0, x1, y1, wantX, wantY;
    } cases[] = {{10, 2, 138, 2, 10, 2}, {138, 3, 10, 5, 138, 3}};
    for (const Case& c : cases) {
        Image<T> img(256, 40, 0, 0);
        for (uint32_t y = 0; y < 40; ++y)
            for (uint32_t x = 0; x < 256; ++x) img.set(x, y, T(7));
        img.set(c.x0, c.y0, T(1));
        img.set(c.x1, c.y1, T(1));
        img.set(c.x0, c.y0 + 1, T(9));
        img.set(c.x1, c.y1 + 1, T(9));
        const Result<T> r = call(Fns<T>::entry, img.ptr(), 256, 40, 0);
        EXPECT_EQ(r.minX, c.wantX) << ctxName;
        EXPECT_EQ(r.minY, c.wantY) << ctxName;
        EXPECT_EQ(r.maxX, c.wantX) << ctxName;
        EXPECT_EQ(r.maxY, c.wantY + 1) << ctxName;
    }
}

TEST(MinMaxExamples, ConstantImageAndTies) {
    checkExamples<uint8_t>();
    checkExamples<uint16_t>();
    checkExamples<int16_t>();
    checkExamples<uint32_t>();
    checkExamples<int32_t>();
    checkExamples<float>();
}

// ---- f32: one scalar-unit path, its vector lanes and its NaN rule ----

// f32 on every vector target: the scalar-unit path of every band runs the
// lane scan.
HWY_BEFORE_TEST(MinMaxFloatTargets);

TEST_P(MinMaxFloatTargets, EveryPathEqualsFirstOccurrence) {
    Rng rng(31);
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        for (int i = 0; i < 5; ++i) {
            RandomImage<float> r(rng, int(rng.range(2, 9)));
            const Result<float> got = r.run(orvMinMaxLocf32);
            ASSERT_EQ(expected(r.img), got) << path.name << " " << r;
        }
    });
}

// The f32 scalar-unit kernel's result words against the first occurrence,
// on rows against inaccessible pages.
TEST_P(MinMaxFloatTargets, UnitKernelOnFencedRows) {
    Rng rng(32);
    for (int i = 0; i < 60; ++i) {
        RandomImage<float> r(rng, int(rng.range(2, 9)));
        const uint32_t w = r.g.w, h = r.g.h, stride = r.img.stride;
        const orvt::EdgePlane plane(4 * w, h, stride, fenceSide(i));
        for (uint32_t y = 0; y < h; ++y) std::memcpy(plane.row(y), r.img.base() + size_t(y) * stride, 4 * w);
        orvMinMaxKernelResult mn, mx;
        orvMinMaxLocf32_asm(reinterpret_cast<const float*>(plane.data()), w, h, stride, &mn, &mx);
        const Result<float> want = expected(r.img);
        uint32_t minBits, maxBits;
        std::memcpy(&minBits, &want.minV, 4);
        std::memcpy(&maxBits, &want.maxV, 4);
        const auto ctx = ::testing::Message() << r;
        ASSERT_EQ(mn.value, minBits) << ctx;
        ASSERT_EQ(mx.value, maxBits) << ctx;
        ASSERT_EQ(mn.index, 4 * (want.minY * w + want.minX)) << ctx;
        ASSERT_EQ(mx.index, 4 * (want.maxY * w + want.maxX)) << ctx;
    }
}

TEST(MinMaxFloat, SpecialValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = INFINITY;
    struct Case {
        std::vector<float> px;
        uint32_t w;
        float minV, maxV;
        uint32_t minI, maxI;  // y * w + x
    } cases[] = {
        {{nan, nan, nan, nan}, 2, nan, nan, 0, 0},    // only NaN: the first element
        {{nan, 3, 1, nan}, 2, 1, 3, 2, 1},            // NaN skipped, also at (0, 0)
        {{0.0f, -0.0f, 5, -0.0f}, 2, 0.0f, 5, 0, 2},  // -0 equals +0: the first wins
        {{-0.0f, 0.0f}, 1, -0.0f, -0.0f, 0, 0},      {{inf, nan, inf, -inf}, 4, -inf, inf, 3, 0},
        {{nan, inf, nan, inf}, 2, inf, inf, 1, 1},  // a lone +inf after NaN is found
        {{nan, -inf}, 1, -inf, -inf, 1, 1},
    };
    for (const Case& c : cases) {
        const uint32_t h = uint32_t(c.px.size()) / c.w;
        for (uint32_t workers : {1u, 4u}) {
            platform_set_workers(workers);
            // Repeat the pattern under rows of NaN so the bands and lanes see it at several places.
            for (uint32_t pad : {0u, 40u}) {
                Image<float> img(c.w + pad, h + pad, 0, 0);
                for (uint32_t y = 0; y < img.h; ++y)
                    for (uint32_t x = 0; x < img.w; ++x) img.set(x, y, nan);
                for (uint32_t i = 0; i < c.px.size(); ++i) img.set(pad + i % c.w, pad + i / c.w, c.px[i]);
                const Result<float> r = call(orvMinMaxLocf32, img.ptr(), img.w, img.h, 0);
                const auto ctx = ::testing::Message() << "case " << (&c - cases) << " pad=" << pad;
                const bool allNaN = std::all_of(c.px.begin(), c.px.end(), [](float v) { return std::isnan(v); });
                const uint32_t mi = allNaN ? 0 : c.minI, ma = allNaN ? 0 : c.maxI;
                const uint32_t off = allNaN ? 0 : pad;
                EXPECT_EQ(std::memcmp(&r.minV, &c.minV, 4) == 0 || (std::isnan(r.minV) && std::isnan(c.minV)), true)
                    << ctx;
                EXPECT_EQ(std::memcmp(&r.maxV, &c.maxV, 4) == 0 || (std::isnan(r.maxV) && std::isnan(c.maxV)), true)
                    << ctx;
                EXPECT_EQ(r.minX, off + mi % c.w) << ctx;
                EXPECT_EQ(r.minY, off + mi / c.w) << ctx;
                EXPECT_EQ(r.maxX, off + ma % c.w) << ctx;
                EXPECT_EQ(r.maxY, off + ma / c.w) << ctx;
            }
        }
        platform_reset();
    }
}

// ---- scalar-unit kernels: result words ----

TEST(MinMaxKernels, ResultValueAndIndexEncoding) {
    orvMinMaxKernelResult mn{}, mx{};
    {
        Image<uint8_t> img(20, 3, 64, 0);
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 20; ++x) img.set(x, y, 50);
        img.set(3, 2, 1);
        img.set(19, 1, 250);
        orvMinMaxLocu8_asm(img.ptr(), 20, 3, 64, &mn, &mx);
        EXPECT_EQ(mn.value, 1u);
        EXPECT_EQ(mn.index, 2u * (2 * 64 + 3));
        EXPECT_EQ(mx.value, 250u);
        EXPECT_EQ(mx.index, 2u * (1 * 64 + 19));
    }
    {
        Image<int16_t> img(9, 2, 24, 0);
        for (uint32_t x = 0; x < 9; ++x) img.set(x, 0, 0), img.set(x, 1, 0);
        img.set(7, 1, -5);
        img.set(2, 0, 300);
        orvMinMaxLocs16_asm(img.ptr(), 9, 2, 24, &mn, &mx);
        EXPECT_EQ(mn.value, 0xFFFFFFFBu) << "sign-extended";
        EXPECT_EQ(mn.index, 24u + 2 * 7);
        EXPECT_EQ(mx.value, 300u);
        EXPECT_EQ(mx.index, 2u * 2);
    }
    {
        Image<uint32_t> img(3, 2, 16, 0);
        for (uint32_t x = 0; x < 3; ++x) img.set(x, 0, 10), img.set(x, 1, 10);
        img.set(1, 1, 0xF0000000u);
        orvMinMaxLocu32_asm(img.ptr(), 3, 2, 16, &mn, &mx);
        EXPECT_EQ(mx.value, 0xF0000000u);
        EXPECT_EQ(mx.index, 16u + 4);
        EXPECT_EQ(mn.index, 0u);
    }
    {
        Image<float> img(5, 3, 32, 0);  // the f32 index counts over the width, not the stride
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 5; ++x) img.set(x, y, 1.0f);
        img.set(4, 2, -2.5f);
        img.set(0, 1, 8.0f);
        orvMinMaxLocf32_asm(img.ptr(), 5, 3, 32, &mn, &mx);
        const float m = -2.5f;
        uint32_t bits;
        std::memcpy(&bits, &m, 4);
        EXPECT_EQ(mn.value, bits);
        EXPECT_EQ(mn.index, 4u * (2 * 5 + 4));
        EXPECT_EQ(mx.index, 4u * 5);
    }
}

// Every type's scalar-unit kernel: the first occurrence of each extreme in
// its result words, on rows against inaccessible pages.
TYPED_TEST(MinMaxTyped, UnitKernelOnFencedRows) {
    using T = TypeParam;
    constexpr uint32_t e = sizeof(T);
    Rng rng(33);
    for (int i = 0; i < 60; ++i) {
        const uint32_t w = uint32_t(rng.range(1, 300)), h = uint32_t(rng.range(1, 40));
        const uint32_t rowBytes = (w * e + 7) / 8 * 8;  // pointers and strides at multiples of 8
        const uint32_t stride = rowBytes + 8 * uint32_t(rng.range(0, 3));
        Image<T> img(w, h, stride, 0);
        fillLevels(img, rng, int(rng.range(2, 9)));
        const orvt::EdgePlane plane(rowBytes, h, stride, fenceSide(i));
        for (uint32_t y = 0; y < h; ++y) std::memcpy(plane.row(y), img.base() + size_t(y) * stride, w * e);
        orvMinMaxKernelResult mn, mx;
        Fns<T>::kernel(reinterpret_cast<const T*>(plane.data()), w, h, stride, &mn, &mx);
        const Result<T> want = expected(img);
        auto bits = [](T v) { return std::is_signed_v<T> ? uint32_t(int32_t(v)) : uint32_t(v); };
        auto index = [&](uint32_t x, uint32_t y) { return e == 1 ? 2 * (y * stride + x) : y * stride + e * x; };
        const auto ctx = ::testing::Message() << Fns<T>::name << "_asm w=" << w << " h=" << h << " stride=" << stride;
        ASSERT_EQ(mn.value, bits(want.minV)) << ctx;
        ASSERT_EQ(mx.value, bits(want.maxV)) << ctx;
        ASSERT_EQ(mn.index, index(want.minX, want.minY)) << ctx;
        ASSERT_EQ(mx.index, index(want.maxX, want.maxY)) << ctx;
    }
}

// A single row at a stride near 2^32: only the first row is touched, and
// an unaligned row is staged in a copy of its own bytes, so the vector path
// still runs.
TEST(MinMaxLimits, SingleRowAtHugeStride) {
    for (uint32_t stride : {0xFFFFFF80u, 0xFFFFFFF0u})
        for (uint32_t w : {40u, 128u, 300u})
            for (uint32_t offset : {0u, 4u}) {
                Image<uint8_t> img(w, 1, stride, offset);  // w bytes: the only row
                Rng rng(w + offset);
                fillLevels(img, rng, 50);
                platform_reset();
                orvt::LogCapture log;
                const auto ctx = ::testing::Message() << "w=" << w << " stride=" << stride << " offset=" << offset;
                EXPECT_EQ(call(orvMinMaxLocu8, img.ptr(), w, 1, stride), expected(img)) << ctx;
                EXPECT_EQ(call(orvMinMaxLocu8C, img.ptr(), w, 1, stride), expected(img)) << ctx;
                // The staged copy of a row at a 128-aligned stride takes its w
                // bytes; a staged stride of 2^32 cannot be had.
                const bool vector = w >= 128 && stride % 128 == 0;
                EXPECT_EQ(orvt::counts().locks, vector ? 1u : 0u) << ctx << log.dump();
                EXPECT_EQ(log.has("Failure in memory allocation"), w >= 128 && stride % 128 != 0) << ctx;
            }
}

// ---- bad arguments ----

TEST(MinMaxArguments, RejectedWithStatus3AndNothingWritten) {
    alignas(128) static uint8_t pixels[64 * 4];
    uint8_t mn = 11, mx = 12;
    uint32_t a = 1, b = 2, c = 3, d = 4;
    struct Case {
        const char* what;
        const uint8_t* src;
        uint32_t w, h, stride;
        bool nullOut;
    } cases[] = {
        {"null src", nullptr, 64, 4, 0, false},   {"zero width", pixels, 0, 4, 64, false},
        {"zero height", pixels, 64, 0, 0, false}, {"short stride", pixels, 64, 4, 63, false},
        {"null output", pixels, 64, 4, 0, true},
    };
    for (const Case& k : cases) {
        for (auto [fn, name] : {std::pair<CformFn<uint8_t>, const char*>{orvMinMaxLocu8, "orvMinMaxLocu8"},
                                std::pair<CformFn<uint8_t>, const char*>{orvMinMaxLocu8C, "orvMinMaxLocu8C"}}) {
            orvt::LogCapture log;
            const orvStatus s = fn(k.src, k.w, k.h, k.stride, &mn, &mx, &a, &b, k.nullOut ? nullptr : &c, &d);
            EXPECT_EQ(s, 3) << k.what << " " << name;
            EXPECT_EQ(log.count(std::string("Assert failure encountered at line no."), 2), 1u) << k.what;
            EXPECT_EQ(log.count(std::string("in: ") + name, 2), 1u) << log.dump();
        }
        EXPECT_TRUE(mn == 11 && mx == 12 && a == 1 && b == 2 && c == 3 && d == 4) << k.what;
    }
    // The other types check in bytes: a u32 row of 10 needs a stride of 40.
    static uint32_t words[40];
    uint32_t wn, wx;
    EXPECT_EQ(orvMinMaxLocu32(words, 10, 4, 39, &wn, &wx, &a, &b, &c, &d), 3);
    EXPECT_EQ(orvMinMaxLocu32(words, 10, 4, 40, &wn, &wx, &a, &b, &c, &d), 0);
    float fn_, fx;
    EXPECT_EQ(orvMinMaxLocf32(reinterpret_cast<float*>(words), 10, 4, 39, &fn_, &fx, &a, &b, &c, &d), 3);
}

// The same locations for a packed stride given as 0 and for a padded one,
// in element coordinates.
TEST(MinMaxArguments, StrideZeroAndPaddedStrideAgree) {
    Rng rng(8);
    for (uint32_t h : {5u, 40u}) {
        Image<float> packed(37, h, 0, 0), padded(37, h, 37 * 4 + 24, 0);
        Image<uint16_t> p16(37, h, 0, 0), q16(37, h, 37 * 2 + 8, 0);
        fillLevels(packed, rng, 5);
        fillLevels(p16, rng, 5);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < 37; ++x) padded.set(x, y, packed.at(x, y)), q16.set(x, y, p16.at(x, y));
        EXPECT_EQ(call(orvMinMaxLocf32, packed.ptr(), 37, h, 0),
                  call(orvMinMaxLocf32, padded.ptr(), 37, h, padded.stride));
        EXPECT_EQ(call(orvMinMaxLocu16, p16.ptr(), 37, h, 0), call(orvMinMaxLocu16, q16.ptr(), 37, h, q16.stride));
    }
}

// ---- multi-location forms ----

template <class T>
struct V2Result {
    orvStatus status;
    T minV, maxV;
    uint32_t minCount, maxCount;
    std::vector<uint32_t> minX, minY, maxX, maxY;  // capacity + 2 guard entries each
};

template <class F, class T>
V2Result<T> callV2(F f, const T* src, uint32_t w, uint32_t h, uint32_t stride, uint32_t nMin, uint32_t nMax) {
    V2Result<T> r{};
    r.minV = r.maxV = T(99);
    r.minCount = r.maxCount = 12345;
    r.minX.assign(nMin + 2, 0xEEEE);
    r.minY.assign(nMin + 2, 0xEEEE);
    r.maxX.assign(nMax + 2, 0xEEEE);
    r.maxY.assign(nMax + 2, 0xEEEE);
    r.status = f(src, w, h, stride, &r.minV, &r.maxV, r.minX.data(), r.minY.data(), r.maxX.data(), r.maxY.data(),
                 &r.minCount, &r.maxCount, nMin, nMax);
    return r;
}

// Counts and the first positions of the extremes, in raster order; entries
// beyond the capacity are never written.
TEST(MinMaxV2, CountsAndFirstPositions) {
    Rng rng(12);
    auto run = [&](auto tag) {
        using T = decltype(tag);
        for (int i = 0; i < 60; ++i) {
            const uint32_t w = uint32_t(rng.range(1, 40)), h = uint32_t(rng.range(1, 12));
            const uint32_t stride = w * sizeof(T) + sizeof(T) * uint32_t(rng.range(0, 3));
            Image<T> img(w, h, stride, 0);
            fillLevels(img, rng, int(rng.range(1, 4)));
            const uint32_t nMin = uint32_t(rng.range(0, 5)), nMax = uint32_t(rng.range(0, 5));
            const auto got = callV2(Fns<T>::v2, img.ptr(), w, h, stride, nMin, nMax);
            // Oracle: IEEE comparisons from the first element.
            T mn = img.at(0, 0), mx = mn;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const T v = img.at(x, y);
                    if (v < mn) mn = v;
                    if (v > mx) mx = v;
                }
            std::vector<uint32_t> minPos, maxPos;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    if (img.at(x, y) == mn) minPos.push_back(y << 16 | x);
                    if (img.at(x, y) == mx) maxPos.push_back(y << 16 | x);
                }
            const auto ctx = ::testing::Message()
                             << Fns<T>::name << "_v2 w=" << w << " h=" << h << " caps " << nMin << "/" << nMax;
            ASSERT_EQ(got.status, 0) << ctx;
            ASSERT_EQ(got.minCount, minPos.size()) << ctx;
            ASSERT_EQ(got.maxCount, maxPos.size()) << ctx;
            if (!std::is_floating_point_v<T> || !std::isnan(float(mn))) {
                ASSERT_EQ(got.minV, mn) << ctx;
            }
            // The first min(count, capacity) entries hold the first positions;
            // entries beyond the capacity are never written.
            auto checkList = [&](const std::vector<uint32_t>& xs, const std::vector<uint32_t>& ys,
                                 const std::vector<uint32_t>& pos, uint32_t cap, const char* which) {
                for (uint32_t k = 0; k < cap && k < pos.size(); ++k) {
                    ASSERT_EQ(xs[k], pos[k] & 0xffff) << ctx << " " << which << " entry " << k;
                    ASSERT_EQ(ys[k], pos[k] >> 16) << ctx << " " << which << " entry " << k;
                }
                for (uint32_t k = cap; k < cap + 2; ++k) {
                    ASSERT_EQ(xs[k], 0xEEEEu) << ctx << " " << which << " entry " << k;
                    ASSERT_EQ(ys[k], 0xEEEEu) << ctx << " " << which << " entry " << k;
                }
            };
            checkList(got.minX, got.minY, minPos, nMin, "min");
            checkList(got.maxX, got.maxY, maxPos, nMax, "max");
            // The C form on its own: the same counts and positions.
            const auto body = callV2(Fns<T>::v2C, img.ptr(), w, h, stride, nMin, nMax);
            ASSERT_EQ(body.status, 0) << ctx;
            ASSERT_EQ(body.minCount, minPos.size()) << ctx;
            ASSERT_EQ(body.maxCount, maxPos.size()) << ctx;
            checkList(body.minX, body.minY, minPos, nMin, "C form min");
            checkList(body.maxX, body.maxY, maxPos, nMax, "C form max");
        }
    };
    run(uint8_t{});
    run(uint16_t{});
    run(int16_t{});
    run(uint32_t{});
    run(int32_t{});
    run(float{});
}

TEST(MinMaxV2, DocumentedExamples) {
    const uint8_t px[4] = {5, 3, 3, 9};
    auto r = callV2(orvMinMaxLocu8_v2, px, 4, 1, 0, 1, 1);
    EXPECT_EQ(r.minV, 3);
    EXPECT_EQ(r.minCount, 2u);
    EXPECT_EQ(r.minX[0], 1u);
    EXPECT_EQ(r.minX[1], 0xEEEEu);
    EXPECT_EQ(r.maxV, 9);
    EXPECT_EQ(r.maxCount, 1u);
    EXPECT_EQ(r.maxX[0], 3u);
    r = callV2(orvMinMaxLocu8_v2, px, 4, 1, 0, 2, 1);
    EXPECT_EQ(r.minX[0], 1u);
    EXPECT_EQ(r.minX[1], 2u);

    // A new minimum after several equal ones restarts the list.
    const int16_t q[8] = {4, 4, 4, 2, 7, 2, 4, 7};
    auto s = callV2(orvMinMaxLocs16_v2, q, 4, 2, 8, 3, 3);
    EXPECT_EQ(s.minV, 2);
    EXPECT_EQ(s.minCount, 2u);
    EXPECT_EQ(s.minX[0], 3u);
    EXPECT_EQ(s.minY[0], 0u);
    EXPECT_EQ(s.minX[1], 1u);
    EXPECT_EQ(s.minY[1], 1u);
    EXPECT_EQ(s.minX[3], 0xEEEEu) << "beyond the capacity";
    EXPECT_EQ(s.maxCount, 2u);

    // Capacity 0: counts only; the arrays may be null.
    uint8_t mn, mx;
    uint32_t cMin = 0, cMax = 0;
    std::vector<uint8_t> flat(12 * 3, 6);
    EXPECT_EQ(
        orvMinMaxLocu8_v2(flat.data(), 12, 3, 0, &mn, &mx, nullptr, nullptr, nullptr, nullptr, &cMin, &cMax, 0, 0), 0);
    EXPECT_EQ(cMin, 36u);
    EXPECT_EQ(cMax, 36u);
    // A constant image with small capacities: the first positions of row 0.
    auto c = callV2(orvMinMaxLocu8_v2, flat.data(), 12, 3, 12, 3, 2);
    EXPECT_EQ(c.minCount, 36u);
    EXPECT_EQ(c.minX, (std::vector<uint32_t>{0, 1, 2, 0xEEEE, 0xEEEE}));
    EXPECT_EQ(c.minY, (std::vector<uint32_t>{0, 0, 0, 0xEEEE, 0xEEEE}));

    // An image without elements reads nothing and stores counts of 0.
    auto e = callV2(orvMinMaxLocu16_v2, static_cast<const uint16_t*>(nullptr), 0, 5, 0, 1, 1);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.minCount, 0u);
    EXPECT_EQ(e.maxCount, 0u);
    EXPECT_EQ(e.minV, 99);
}

TEST(MinMaxV2, TraceAndStrideAssertion) {
    uint16_t px16[10] = {};
    uint8_t px8[3 * 10] = {};
    {
        orvt::LogCapture log;
        callV2(orvMinMaxLocu16_v2, px16, 10, 1, 0, 1, 1);
        EXPECT_EQ(log.count("orvMinMaxLocu16_v2:src=", 1), 1u) << log.dump();
        EXPECT_EQ(log.count("srcWidth=10, srcHeight=1, srcStride=20,", 1), 1u) << log.dump();
        EXPECT_EQ(log.count("orvMinMaxLocu16_v2:minLocX=", 1), 1u);
        EXPECT_EQ(log.count("orvMinMaxLocu16_v2:nMinLocSize=1, nMaxLocSize=1", 1), 1u);
        EXPECT_EQ(log.count("srcStride>=", 2), 0u);
    }
    {
        orvt::LogCapture log;
        const auto r = callV2(orvMinMaxLocu8_v2, px8, 10, 3, 8, 1, 1);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.minCount, 12345u) << "nothing stored";
        EXPECT_EQ(r.minV, 99);
        EXPECT_EQ(r.minX[0], 0xEEEEu);
        EXPECT_EQ(log.count("(srcStride>=srcWidth*sizeof(uint8_t))", 2), 1u) << log.dump();
        for (const auto& rec : log.records())
            if (std::strstr(rec.text, "srcStride>=")) {
                EXPECT_STREQ(rec.file, "wrappers.cpp");
            }
    }
    {
        orvt::LogCapture log;
        float f[4] = {};
        callV2(orvMinMaxLocf32_v2, f, 4, 1, 12, 1, 1);
        EXPECT_EQ(log.count("srcStride==0 || (srcStride>=srcWidth*sizeof(float32_t))", 2), 1u) << log.dump();
    }
}

// Widths whose rows need more than 32 bits of bytes, for the entries and the
// C forms of every multi-byte type, with a zero stride and with the stride a
// caller computing the row size in 32 bits passes: 3 after one report,
// nothing read, nothing stored. (u8 rows always fit.)
TEST(MinMaxArguments, HostileWidthsAreRefused) {
    const orvt::EdgePlane plane(64, 1, 0, orvt::EdgePlane::kEndAtPage);
    auto refuse = [&](auto zero, const char* name, auto fn) {
        using T = decltype(zero);
        const T* src = reinterpret_cast<const T*>(plane.data());
        for (const uint32_t w : {0x40000000u, 0x55555556u, 0x80000001u, 0xFFFFFFFFu}) {
            if (uint64_t(sizeof(T)) * w <= UINT32_MAX) continue;  // a row that fits: a call with real rows
            for (const uint32_t h : {1u, 64u})
                for (const uint32_t stride : {0u, uint32_t(sizeof(T)) * w}) {
                    T mn{}, mx{};
                    uint32_t loc[4] = {7, 7, 7, 7};
                    orvt::LogCapture log;
                    EXPECT_EQ(fn(src, w, h, stride, &mn, &mx, &loc[0], &loc[1], &loc[2], &loc[3]), 3)
                        << name << " w=" << w << " h=" << h << " stride=" << stride;
                    EXPECT_EQ(log.count(std::string("in: ") + name, 2), 1u) << log.dump();
                    EXPECT_TRUE(mn == T{} && mx == T{} && loc[0] == 7 && loc[1] == 7 && loc[2] == 7 && loc[3] == 7);
                }
        }
    };
    refuse(uint16_t{}, Fns<uint16_t>::name, Fns<uint16_t>::entry);
    refuse(uint16_t{}, "orvMinMaxLocu16C", Fns<uint16_t>::cform);
    refuse(int16_t{}, Fns<int16_t>::name, Fns<int16_t>::entry);
    refuse(int16_t{}, "orvMinMaxLocs16C", Fns<int16_t>::cform);
    refuse(uint32_t{}, Fns<uint32_t>::name, Fns<uint32_t>::entry);
    refuse(uint32_t{}, "orvMinMaxLocu32C", Fns<uint32_t>::cform);
    refuse(int32_t{}, Fns<int32_t>::name, Fns<int32_t>::entry);
    refuse(int32_t{}, "orvMinMaxLocs32C", Fns<int32_t>::cform);
    refuse(float{}, Fns<float>::name, Fns<float>::entry);
    for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(plane.row(0)[x], 0x5A) << x;
}

}  // namespace

namespace {

using orvt::hostile::Entry;

// Min, max and the four locations are planes of one element each, placed by
// the source's stride argument.
template <class T, class F>
Entry minMaxEntry(const char* name, uint32_t w, uint32_t h, F f) {
    const uint32_t e = sizeof(T);
    return Entry{name,
                 {{w * e, h, 0, false}, {e, 1, 0, true}, {e, 1, 0, true}, {4, 1, 0, true}, {4, 1, 0, true}, {4, 1, 0, true}, {4, 1, 0, true}},
                 [=](uint8_t* const* p, const uint32_t* s) {
                     auto u = [&](int i) { return reinterpret_cast<uint32_t*>(p[i]); };
                     return int(f(reinterpret_cast<const T*>(p[0]), w, h, s[0], reinterpret_cast<T*>(p[1]),
                                  reinterpret_cast<T*>(p[2]), u(3), u(4), u(5), u(6)));
                 }};
}

// The multi-location form with room for three positions of each extreme.
template <class T, class F>
Entry minMaxV2Entry(const char* name, uint32_t w, uint32_t h, F f) {
    const uint32_t e = sizeof(T), cap = 3;
    return Entry{name,
                 {{w * e, h, 0, false}, {e, 1, 0, true}, {e, 1, 0, true}, {4, cap, 0, true}, {4, cap, 0, true},
                  {4, cap, 0, true}, {4, cap, 0, true}, {4, 1, 0, true}, {4, 1, 0, true}},
                 [=](uint8_t* const* p, const uint32_t* s) {
                     auto u = [&](int i) { return reinterpret_cast<uint32_t*>(p[i]); };
                     return int(f(reinterpret_cast<const T*>(p[0]), w, h, s[0], reinterpret_cast<T*>(p[1]),
                                  reinterpret_cast<T*>(p[2]), u(3), u(4), u(5), u(6), u(7), u(8), cap, cap));
                 }};
}

std::vector<Entry> minMaxEntries(uint32_t w, uint32_t h) {
    return {minMaxEntry<uint8_t>("orvMinMaxLocu8", w, h, orvMinMaxLocu8),
            minMaxEntry<uint16_t>("orvMinMaxLocu16", w, h, orvMinMaxLocu16),
            minMaxEntry<int16_t>("orvMinMaxLocs16", w, h, orvMinMaxLocs16),
            minMaxEntry<uint32_t>("orvMinMaxLocu32", w, h, orvMinMaxLocu32),
            minMaxEntry<int32_t>("orvMinMaxLocs32", w, h, orvMinMaxLocs32),
            minMaxEntry<float>("orvMinMaxLocf32", w, h, orvMinMaxLocf32),
            minMaxV2Entry<uint8_t>("orvMinMaxLocu8_v2", w, h, orvMinMaxLocu8_v2),
            minMaxV2Entry<uint16_t>("orvMinMaxLocu16_v2", w, h, orvMinMaxLocu16_v2),
            minMaxV2Entry<int16_t>("orvMinMaxLocs16_v2", w, h, orvMinMaxLocs16_v2),
            minMaxV2Entry<uint32_t>("orvMinMaxLocu32_v2", w, h, orvMinMaxLocu32_v2),
            minMaxV2Entry<int32_t>("orvMinMaxLocs32_v2", w, h, orvMinMaxLocs32_v2),
            minMaxV2Entry<float>("orvMinMaxLocf32_v2", w, h, orvMinMaxLocf32_v2)};
}

}  // namespace

TEST(MinMaxHostile, StrideBelowItsRowRefused) {
    orvt::LogCapture log;
    for (uint32_t w : {21u, 300u}) orvt::hostile::expectStrideBelowRowRefused(minMaxEntries(w, 40));
}

TEST(MinMaxHostile, EachAllocationRefusedWholeOrUntouched) {
    orvt::LogCapture log;
    for (uint32_t w : {21u, 300u}) orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(minMaxEntries(w, 40));
}
