// Absolute difference, a second look: how each entry uses the platform
// (reservation, pool, lock requests, warnings, notes), when the u8 entry asks
// for scratch, the exact entry traces, exact-size buffers on every path (so
// that the sanitizer sees any byte read or written outside them), in-place
// calls, and the staging scratch for very wide strides.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "arith/absdiff/absdiff.h"
#include "orvik.h"
#include "orvt.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// Every entry in one shape: s2 is the second image of the image forms,
// values the per-channel operands of the value forms (read as the element
// type).
using Call = std::function<void(const void* s1, const void* s2, const uint8_t* values, uint32_t w, uint32_t h,
                                uint32_t ss, void* d, uint32_t ds)>;

struct Form {
    const char* name;
    uint32_t elem, ch;
    bool image;
    Call fn, ref;
};

template <class T>
Call img(void (*f)(const T*, const T*, uint32_t, uint32_t, uint32_t, T*, uint32_t)) {
    return [f](const void* a, const void* b, const uint8_t*, uint32_t w, uint32_t h, uint32_t ss, void* d,
               uint32_t ds) { f(static_cast<const T*>(a), static_cast<const T*>(b), w, h, ss, static_cast<T*>(d), ds); };
}
template <class T>
T val(const uint8_t* v, int i) {
    T x;
    std::memcpy(&x, v + i * sizeof(T), sizeof x);
    return x;
}
// A value form with N per-channel operands.
template <class T, size_t N, class F>
Call valueCall(F f) {
    return [f](const void* a, const void*, const uint8_t* v, uint32_t w, uint32_t h, uint32_t ss, void* d,
               uint32_t ds) {
        [&]<size_t... I>(std::index_sequence<I...>) {
            f(static_cast<const T*>(a), val<T>(v, int(I))..., w, h, ss, static_cast<T*>(d), ds);
        }(std::make_index_sequence<N>{});
    };
}

const std::vector<Form>& forms() {
    static const std::vector<Form> f = {
        {"orvAbsDiffu8", 1, 1, true, img(orvAbsDiffu8), img(orvAbsDiffu8C)},
        {"orvAbsDiffs32", 4, 1, true, img(orvAbsDiffs32), img(orvAbsDiffs32C)},
        {"orvAbsDifff32", 4, 1, true, img(orvAbsDifff32), img(orvAbsDifff32C)},
        {"orvAbsDiffVu8", 1, 1, false, valueCall<uint8_t, 1>(orvAbsDiffVu8), valueCall<uint8_t, 1>(orvAbsDiffVu8C)},
        {"orvAbsDiffVc3u8", 1, 3, false, valueCall<uint8_t, 3>(orvAbsDiffVc3u8), valueCall<uint8_t, 3>(orvAbsDiffVc3u8C)},
        {"orvAbsDiffVc4u8", 1, 4, false, valueCall<uint8_t, 4>(orvAbsDiffVc4u8), valueCall<uint8_t, 4>(orvAbsDiffVc4u8C)},
        {"orvAbsDiffVs32", 4, 1, false, valueCall<int32_t, 1>(orvAbsDiffVs32), valueCall<int32_t, 1>(orvAbsDiffVs32C)},
        {"orvAbsDiffVc3s32", 4, 3, false, valueCall<int32_t, 3>(orvAbsDiffVc3s32), valueCall<int32_t, 3>(orvAbsDiffVc3s32C)},
        {"orvAbsDiffVc4s32", 4, 4, false, valueCall<int32_t, 4>(orvAbsDiffVc4s32), valueCall<int32_t, 4>(orvAbsDiffVc4s32C)},
        {"orvAbsDiffVf32", 4, 1, false, valueCall<float, 1>(orvAbsDiffVf32), valueCall<float, 1>(orvAbsDiffVf32C)},
        {"orvAbsDiffVc3f32", 4, 3, false, valueCall<float, 3>(orvAbsDiffVc3f32), valueCall<float, 3>(orvAbsDiffVc3f32C)},
        {"orvAbsDiffVc4f32", 4, 4, false, valueCall<float, 4>(orvAbsDiffVc4f32), valueCall<float, 4>(orvAbsDiffVc4f32C)},
    };
    return f;
}

const Form& form(const std::string& name) {
    for (const Form& f : forms())
        if (name == f.name) return f;
    throw std::runtime_error("no form " + name);
}

bool isFloat(const Form& f) { return std::strstr(f.name, "f32") != nullptr; }

// Random contents; float images get finite values so that NaN payloads do
// not matter to the byte compare.
void fillFor(const Form& f, GuardedImage& img, Rng& rng) {
    img.fillRandom(rng);
    if (!isFloat(f)) return;
    for (uint32_t y = 0; y < img.height(); ++y)
        for (uint32_t x = 0; x + 4 <= img.rowBytes(); x += 4) {
            const float v = rng.f32(-500.f, 500.f);
            std::memcpy(img.row(y) + x, &v, 4);
        }
}

void fillValues(const Form& f, uint8_t* values, Rng& rng) {
    rng.fill(values, 16);
    if (!isFloat(f)) return;
    for (int i = 0; i < 4; ++i) {
        const float v = rng.f32(-500.f, 500.f);
        std::memcpy(values + 4 * i, &v, 4);
    }
}

class AbsDiffReview : public orvt::PlatformTest {};

// ---- how each entry uses the platform ----
//
// Only orvAbsDiffu8 prepares a reservation (on every path past its checks,
// the caller's-thread path included) and only its workers ask for a context:
// 128-byte first, 64-byte after a refusal, one warning per worker that gets
// neither. The s32 image form shares rows on the pool whatever the
// alignment; the s32 and f32 value forms and the f32 image form run the
// reference form on the caller's thread when a pointer or stride is not a
// multiple of 4. The f32 image form notes its pool path.

struct UseCase {
    const char* form;
    uint32_t h, off;  // height; byte offset of the first source from a 128-byte boundary
    int32_t units;
    uint32_t failModes;
    uint64_t prepares, submits, req128, req64;
    size_t warnings, notes;
};

class AbsDiffPlatformUse : public orvt::PlatformTest, public ::testing::WithParamInterface<UseCase> {};

TEST_P(AbsDiffPlatformUse, ReservationPoolLocksAndLog) {
    const UseCase c = GetParam();
    const Form& f = form(c.form);
    const uint32_t w = 64, row = w * f.elem * f.ch;
    Rng rng(c.h * 131 + c.off);
    GuardedImage a(row, c.h, row, c.off), b(row, c.h), want(row, c.h), got(row, c.h);
    fillFor(f, a, rng);
    fillFor(f, b, rng);
    alignas(16) uint8_t values[16];
    fillValues(f, values, rng);
    f.ref(a.data(), b.data(), values, w, c.h, row, want.data(), row);
    platform_reset();
    platform_set_workers(3);
    platform_set_units(c.units);
    platform_fail_lock_modes(c.failModes);
    orvt::LogCapture log;
    f.fn(a.data(), b.data(), values, w, c.h, 0, got.data(), 0);
    const platform_counts k = orvt::counts();
    const auto ctx = ::testing::Message() << c.form << " h=" << c.h << " off=" << c.off << " units=" << c.units
                                          << " failModes=" << c.failModes << "\n"
                                          << log.dump();
    EXPECT_EQ(k.prepares, c.prepares) << ctx;
    EXPECT_EQ(k.cleanups, c.prepares) << ctx;
    EXPECT_EQ(k.submits, c.submits) << ctx;
    EXPECT_EQ(k.lockRequests[2], c.req128) << ctx;
    EXPECT_EQ(k.lockRequests[1], c.req64) << ctx;
    EXPECT_EQ(k.lockRequests[0], 0u) << ctx;
    EXPECT_EQ(k.flaggedLocks, 0u) << ctx;
    EXPECT_EQ(log.count("Warning - WMU could not be locked. Worker bailing! lockresult=", 3), c.warnings) << ctx;
    EXPECT_EQ(log.count("orvAbsDifff32 Multi threaded implemenation ", 2), c.notes) << ctx;
    if (c.h) {
        EXPECT_TRUE(orvt::sameRows(want, got, f.elem)) << ctx;
    } else {
        EXPECT_EQ(log.count("Assert failure encountered at line no. ", 2), 1u) << ctx;
    }
    EXPECT_TRUE(orvt::intact(got)) << ctx;
}

constexpr uint32_t k128Fails = 1u << 2, kBothFail = (1u << 1) | (1u << 2);

INSTANTIATE_TEST_SUITE_P(
    All, AbsDiffPlatformUse,
    ::testing::Values(
        // form, h, off, units, failModes -> prepares, submits, 128-byte and 64-byte requests, warnings, notes
        UseCase{"orvAbsDiffu8", 19, 0, 4, 0, 1, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDiffu8", 19, 0, 4, kBothFail, 1, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDiffu8", 20, 0, 4, 0, 1, 3, 3, 0, 0, 0},
        UseCase{"orvAbsDiffu8", 20, 0, 0, 0, 1, 3, 0, 0, 0, 0},
        UseCase{"orvAbsDiffu8", 20, 0, 4, k128Fails, 1, 3, 3, 3, 0, 0},
        UseCase{"orvAbsDiffu8", 41, 1, 4, kBothFail, 1, 3, 3, 3, 3, 0},
        UseCase{"orvAbsDiffu8", 0, 0, 4, 0, 0, 0, 0, 0, 0, 0},  // a failed check comes before the reservation
        UseCase{"orvAbsDiffs32", 19, 0, 4, kBothFail, 0, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDiffs32", 20, 0, 4, kBothFail, 0, 3, 0, 0, 0, 0},
        UseCase{"orvAbsDiffs32", 40, 2, 4, 0, 0, 3, 0, 0, 0, 0},
        UseCase{"orvAbsDifff32", 15, 0, 4, 0, 0, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDifff32", 16, 0, 4, kBothFail, 0, 3, 0, 0, 0, 1},
        UseCase{"orvAbsDifff32", 40, 2, 4, 0, 0, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVu8", 20, 1, 4, kBothFail, 0, 3, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVc3u8", 20, 1, 4, 0, 0, 3, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVc4u8", 19, 0, 4, 0, 0, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVc4u8", 20, 0, 4, 0, 0, 3, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVs32", 20, 0, 4, kBothFail, 0, 3, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVs32", 40, 2, 4, 0, 0, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVc3s32", 19, 0, 4, 0, 0, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVc3s32", 20, 4, 4, 0, 0, 3, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVc4s32", 40, 2, 4, 0, 0, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVf32", 16, 0, 4, kBothFail, 0, 3, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVf32", 40, 2, 4, 0, 0, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVc3f32", 40, 1, 4, 0, 0, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVc4f32", 15, 0, 4, 0, 0, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVc4f32", 16, 4, 4, 0, 0, 3, 0, 0, 0, 0}),
    [](const auto& info) {
        const UseCase& c = info.param;
        return std::string(c.form).substr(10) + "_h" + std::to_string(c.h) + "_off" + std::to_string(c.off) + "_u" +
               std::to_string(c.units) + "_f" + std::to_string(c.failModes);
    });

// ---- when orvAbsDiffu8 asks for scratch ----
//
// With the heap refusing every request, a call that needs scratch shows it
// in the log (and still computes every row); one that needs none must not
// have asked.

struct ScratchCase {
    const char* what;
    uint32_t off1, off2, offd, ss, ds, h;
    int32_t units;
    bool asks;
};

TEST_F(AbsDiffReview, ScratchOnlyWhenUnitsAndSomethingUnaligned) {
    const ScratchCase cases[] = {
        {"everything 128-aligned", 0, 0, 0, 256, 256, 40, 4, false},
        {"src2 one byte off", 0, 1, 0, 256, 256, 40, 4, true},
        {"src1 one byte off", 1, 0, 0, 256, 256, 40, 4, true},
        {"dst 64 bytes off", 0, 0, 64, 256, 256, 40, 4, true},
        {"source stride 200", 0, 0, 0, 200, 256, 40, 4, true},
        {"destination stride 264", 0, 0, 0, 256, 264, 40, 4, true},
        {"no units", 0, 1, 0, 256, 256, 40, 0, false},
        {"19 rows", 0, 1, 0, 256, 256, 19, 4, false},
    };
    Rng rng(21);
    const uint32_t w = 200;
    for (const ScratchCase& c : cases) {
        GuardedImage a(w, c.h, c.ss, c.off1), b(w, c.h, c.ss, c.off2), want(w, c.h, c.ds, c.offd),
            got(w, c.h, c.ds, c.offd);
        a.fillRandom(rng);
        b.fillRandom(rng);
        orvAbsDiffu8C(a.data(), b.data(), w, c.h, c.ss, want.data(), c.ds);
        platform_reset();
        platform_set_units(c.units);
        orvt::LogCapture log;
        platform_heap_refuse_all(1);
        orvAbsDiffu8(a.data(), b.data(), w, c.h, c.ss, got.data(), c.ds);
        platform_heap_refuse_all(0);
        EXPECT_EQ(log.count("_memAlign => Allocation failed", 2), c.asks ? 1u : 0u) << c.what << "\n" << log.dump();
        EXPECT_EQ(log.count("Failed to allocate memory for scratch buffer for orvAbsDiffU8", 3), c.asks ? 1u : 0u)
            << c.what;
        EXPECT_TRUE(orvt::sameRows(want, got)) << c.what;
        EXPECT_TRUE(orvt::intact(got)) << c.what;
    }
}

// ---- entry traces: exact texts, arguments as passed ----

std::string ptr(const void* p) {
    char b[32];
    std::snprintf(b, sizeof b, "%p", p);
    return b;
}

std::string expand(std::string t, const void* s, const void* s2, const void* d) {
    const std::pair<const char*, std::string> subs[] = {{"{s}", ptr(s)}, {"{t}", ptr(s2)}, {"{d}", ptr(d)}};
    for (const auto& [key, v] : subs)
        for (size_t at; (at = t.find(key)) != std::string::npos;) t.replace(at, std::strlen(key), v);
    return t;
}

struct TraceCase {
    const char* what;
    std::function<void(uint8_t* s, uint8_t* t, uint8_t* d)> call;
    std::vector<const char*> lines;
};

TEST_F(AbsDiffReview, EntryTraces) {
#define S32(p) reinterpret_cast<int32_t*>(p)
#define F32(p) reinterpret_cast<float*>(p)
    const TraceCase cases[] = {
        {"s32", [](uint8_t* s, uint8_t* t, uint8_t* d) { orvAbsDiffs32(S32(s), S32(t), 5, 2, 0, S32(d), 0); },
         {"orvAbsDiffs32:src1={s}, src2={t}, srcWidth=5, srcHeight=2, srcStride=0, dst={d}, dstStride=0"}},
        {"f32", [](uint8_t* s, uint8_t* t, uint8_t* d) { orvAbsDifff32(F32(s), F32(t), 3, 1, 12, F32(d), 16); },
         {"orvAbsDifff32:src1={s}, src2={t}, srcWidth=3, srcHeight=1, srcStride=12, dst={d}, dstStride=16"}},
        {"Vu8", [](uint8_t* s, uint8_t*, uint8_t* d) { orvAbsDiffVu8(s, 200, 7, 3, 0, d, 0); },
         {"orvAbsDiffVu8:src={s}, value=200, srcWidth=7, srcHeight=3, srcStride=0, dst={d}, dstStride=0"}},
        {"Vs32", [](uint8_t* s, uint8_t*, uint8_t* d) { orvAbsDiffVs32(S32(s), -5, 4, 2, 0, S32(d), 20); },
         {"orvAbsDiffVs32:src={s}, value=-5, srcWidth=4, srcHeight=2, srcStride=0, dst={d}, dstStride=20"}},
        {"Vf32", [](uint8_t* s, uint8_t*, uint8_t* d) { orvAbsDiffVf32(F32(s), 1.5f, 4, 2, 16, F32(d), 0); },
         {"orvAbsDiffVf32:src={s}, value=1.500000, srcWidth=4, srcHeight=2, srcStride=16, dst={d}, dstStride=0"}},
        {"Vc4u8", [](uint8_t* s, uint8_t*, uint8_t* d) { orvAbsDiffVc4u8(s, 1, 2, 3, 250, 5, 2, 0, d, 0); },
         {"orvAbsDiffVc4u8:src={s}, value1=1, value2=2, value3=3, value4=250, srcWidth=5, srcHeight=2, srcStride=0",
          "orvAbsDiffVc4u8:dst={d}, dstStride=0"}},
        {"Vc4s32",
         [](uint8_t* s, uint8_t*, uint8_t* d) { orvAbsDiffVc4s32(S32(s), -1, 2, -3, 4, 5, 2, 0, S32(d), 80); },
         {"orvAbsDiffVc4s32:src={s}, value1=-1, value2=2, value3=-3, value4=4, srcWidth=5, srcHeight=2, srcStride=0",
          "orvAbsDiffVc4s32:dst={d}, dstStride=80"}},
        {"Vc4f32",
         [](uint8_t* s, uint8_t*, uint8_t* d) { orvAbsDiffVc4f32(F32(s), 0.5f, -2.f, 3.25f, 100.f, 5, 2, 0, F32(d), 0); },
         {"orvAbsDiffVc4f32:src={s}, value1=0.500000, value2=-2.000000, value3=3.250000, value4=100.000000, "
          "srcWidth=5, srcHeight=2, srcStride=0",
          "orvAbsDiffVc4f32:dst={d}, dstStride=0"}},
        {"Vc3u8", [](uint8_t* s, uint8_t*, uint8_t* d) { orvAbsDiffVc3u8(s, 9, 8, 7, 5, 2, 0, d, 0); },
         {"orvAbsDiffVc3u8:src={s}, value1=9, value2=8, value3=7, srcWidth=5, srcHeight=2, srcStride=0, dst={d}",
          "orvAbsDiffVc3u8:dstStride=0"}},
        {"Vc3s32",
         [](uint8_t* s, uint8_t*, uint8_t* d) { orvAbsDiffVc3s32(S32(s), INT32_MIN, 0, 7, 5, 2, 0, S32(d), 0); },
         {"orvAbsDiffVc3s32:src={s}, value1=-2147483648, value2=0, value3=7, srcWidth=5, srcHeight=2, srcStride=0, "
          "dst={d}",
          "orvAbsDiffVc3s32:dstStride=0"}},
        {"Vc3f32",
         [](uint8_t* s, uint8_t*, uint8_t* d) { orvAbsDiffVc3f32(F32(s), -0.25f, 1e3f, 0.f, 5, 2, 60, F32(d), 0); },
         {"orvAbsDiffVc3f32:src={s}, value1=-0.250000, value2=1000.000000, value3=0.000000, srcWidth=5, "
          "srcHeight=2, srcStride=60, dst={d}",
          "orvAbsDiffVc3f32:dstStride=0"}},
        // A call that fails its checks is traced first, as passed.
        {"Vc4u8 null source", [](uint8_t*, uint8_t*, uint8_t* d) { orvAbsDiffVc4u8(nullptr, 0, 0, 0, 0, 5, 2, 0, d, 0); },
         {"orvAbsDiffVc4u8:src={n}, value1=0, value2=0, value3=0, value4=0, srcWidth=5, srcHeight=2, srcStride=0",
          "orvAbsDiffVc4u8:dst={d}, dstStride=0"}},
    };
#undef S32
#undef F32
    alignas(128) uint8_t s[512] = {}, t[512] = {}, d[512];
    for (const TraceCase& c : cases) {
        orvt::LogCapture log;
        c.call(s, t, d);
        std::vector<std::string> traces;
        for (const auto& r : log.records())
            if (r.level == 1) {
                traces.push_back(r.text);
                EXPECT_STREQ(r.file, "orvikAbsDiffZ.cpp") << c.what;
            }
        std::vector<std::string> want;
        for (const char* l : c.lines) {
            std::string e = expand(l, s, t, d);
            for (size_t at; (at = e.find("{n}")) != std::string::npos;) e.replace(at, 3, ptr(nullptr));
            want.push_back(e);
        }
        EXPECT_EQ(traces, want) << c.what << "\n" << log.dump();
    }
}

// ---- exact-size buffers ----
//
// Images allocated to the byte: (h - 1) * stride + row bytes, nothing before
// or after but the allocator's red zones. Under the address sanitizer any
// read or write outside them (a whole-vector load past the last row, a
// staging copy that reads before a row) is reported.

struct Exact {
    uint8_t* block = nullptr;
    uint8_t* data = nullptr;
    size_t bytes = 0;
    Exact(size_t n, uint32_t off) : bytes(n) {
        void* p = nullptr;
        if (posix_memalign(&p, 128, off + n + (off + n == 0)) != 0) throw std::bad_alloc();
        block = static_cast<uint8_t*>(p);
        data = block + off;
    }
    ~Exact() { std::free(block); }
    Exact(const Exact&) = delete;
    Exact& operator=(const Exact&) = delete;
};

size_t planeBytes(uint32_t row, uint32_t h, uint32_t stride) { return h ? size_t(h - 1) * stride + row : 0; }

bool sameRowsExact(const Exact& a, const Exact& b, uint32_t row, uint32_t h, uint32_t stride) {
    for (uint32_t y = 0; y < h; ++y)
        if (std::memcmp(a.data + size_t(y) * stride, b.data + size_t(y) * stride, row)) return false;
    return true;
}

TEST_F(AbsDiffReview, ExactBuffersOnEveryPath) {
    const orvt::PathConfig* paths[4];
    const auto& std_paths = orvt::standardPaths();
    int np = 0;
    for (const auto& p : std_paths) {
        const std::string n = p.name;
        if (n == "4 workers" || n == "no units" || n == "64-byte grant" || n == "all locks fail") paths[np++] = &p;
    }
    ASSERT_EQ(np, 4);
    Rng rng(0xE7AC7);
    static const uint32_t widths[] = {1, 3, 33, 127, 128, 129, 261};
    static const uint32_t heights[] = {1, 15, 16, 19, 20, 23};
    static const uint32_t offs[] = {0, 0, 1, 4};
    for (int it = 0; it < 700; ++it) {
        const Form& f = forms()[rng.range(0, forms().size() - 1)];
        const orvt::PathConfig& path = *paths[rng.range(0, 3)];
        const uint32_t w = widths[rng.range(0, 6)], h = heights[rng.range(0, 5)];
        const uint32_t row = w * f.elem * f.ch;
        const uint32_t ss = rng.range(0, 1) ? row : (row + 127) / 128 * 128;
        const uint32_t ds = rng.range(0, 1) ? row : (row + 127) / 128 * 128;
        const uint32_t o1 = offs[rng.range(0, 3)], o2 = offs[rng.range(0, 3)], od = offs[rng.range(0, 3)];
        Exact a(planeBytes(row, h, ss), o1), b(planeBytes(row, h, ss), o2);
        Exact want(planeBytes(row, h, ds), od), got(planeBytes(row, h, ds), od);
        rng.fill(a.data, a.bytes);
        rng.fill(b.data, b.bytes);
        if (isFloat(f))
            for (Exact* e : {&a, &b})
                for (size_t i = 0; i + 4 <= e->bytes; i += 4) {
                    const float v = rng.f32(-100.f, 100.f);
                    std::memcpy(e->data + i, &v, 4);
                }
        alignas(16) uint8_t values[16];
        fillValues(f, values, rng);
        platform_reset();
        f.ref(a.data, b.data, values, w, h, ss, want.data, ds);
        path.apply();
        f.fn(a.data, b.data, values, w, h, ss, got.data, ds);
        ASSERT_TRUE(sameRowsExact(want, got, row, h, ds))
            << f.name << " " << path.name << " w=" << w << " h=" << h << " ss=" << ss << " ds=" << ds << " off=" << o1
            << "/" << o2 << "/" << od;
    }
}

// The vector kernel over a row that ends where its buffer ends, for every
// target and every width up to 300.
TEST_F(AbsDiffReview, VectorKernelReadsNothingPastTheRow) {
    Rng rng(17);
    orvt::forEachTarget([&](const char* target) {
        for (uint32_t w = 1; w <= 300; ++w) {
            Exact a(w, 0), b(w, 0), want(w, 0), got(w, 0);
            rng.fill(a.data, w);
            rng.fill(b.data, w);
            orvAbsDiffu8C(a.data, b.data, w, 1, w, want.data, w);
            for (uint32_t vlen : {64u, 128u}) {
                AbsDiffu8ZAligned_wmu_asm(a.data, b.data, w, w, got.data, vlen);
                ASSERT_EQ(std::memcmp(want.data, got.data, w), 0) << target << " w=" << w << " vlen=" << vlen;
            }
        }
    });
}

// The staging row function with a scratch block of exactly the size the
// entry allocates per worker, rows of every alignment.
TEST_F(AbsDiffReview, RowFunctionStaysInsideItsScratch) {
    Rng rng(23);
    for (int it = 0; it < 200; ++it) {
        const uint32_t w = uint32_t(rng.range(0, 1) ? rng.range(1, 300) : 128 * rng.range(1, 3) + rng.range(-2, 2));
        const uint32_t h = uint32_t(rng.range(1, 4));
        const uint32_t ss = rng.range(0, 1) ? w + uint32_t(rng.range(0, 70)) : (w + 127) / 128 * 128;
        const uint32_t ds = rng.range(0, 1) ? w + uint32_t(rng.range(0, 70)) : (w + 127) / 128 * 128;
        const uint32_t o1 = rng.range(0, 1) ? 0 : uint32_t(rng.range(1, 127));
        const uint32_t o2 = rng.range(0, 1) ? 0 : uint32_t(rng.range(1, 127));
        const uint32_t od = rng.range(0, 1) ? 0 : uint32_t(rng.range(1, 127));
        Exact a(planeBytes(w, h, ss), o1), b(planeBytes(w, h, ss), o2);
        Exact want(planeBytes(w, h, ds), od), got(planeBytes(w, h, ds), od);
        Exact scratch(orv::absDiffScratchBytes(ss, ds), 0);
        rng.fill(a.data, a.bytes);
        rng.fill(b.data, b.bytes);
        orvAbsDiffu8C(a.data, b.data, w, h, ss, want.data, ds);
        const uint32_t vlen = rng.range(0, 1) ? 64 : 128;
        orv::AbsDiffu8_wmuRows(a.data, b.data, w, h, ss, got.data, ds, vlen, scratch.data);
        ASSERT_TRUE(sameRowsExact(want, got, w, h, ds))
            << "w=" << w << " h=" << h << " ss=" << ss << " ds=" << ds << " off=" << o1 << "/" << o2 << "/" << od;
    }
}

// ---- in place ----
//
// The destination may be one of the sources (same stride): every path gives
// the reference result of the original data.

TEST_F(AbsDiffReview, InPlaceOnEveryPath) {
    Rng rng(31);
    const char* pathNames[] = {"4 workers", "1 worker", "no units", "all locks fail", "64-byte grant"};
    static const uint32_t heights[] = {5, 20, 41};
    static const uint32_t offs[] = {0, 0, 1, 4};
    for (const auto& path : orvt::standardPaths()) {
        if (std::find_if(std::begin(pathNames), std::end(pathNames),
                         [&](const char* n) { return std::string(n) == path.name; }) == std::end(pathNames))
            continue;
        for (const Form& f : forms()) {
            for (int variant = 0; variant < (f.image ? 2 : 1); ++variant) {
                const uint32_t w = uint32_t(rng.range(0, 1) ? rng.range(1, 200) : 128 * rng.range(1, 2) + rng.range(-1, 1));
                const uint32_t h = heights[rng.range(0, 2)];
                const uint32_t row = w * f.elem * f.ch;
                const uint32_t stride = rng.range(0, 1) ? row : (row + 127) / 128 * 128;
                const uint32_t o = offs[rng.range(0, 3)], o2 = offs[rng.range(0, 3)];
                GuardedImage a(row, h, stride, o), b(row, h, stride, o2), want(row, h, stride, o);
                fillFor(f, a, rng);
                fillFor(f, b, rng);
                alignas(16) uint8_t values[16];
                fillValues(f, values, rng);
                platform_reset();
                f.ref(a.data(), b.data(), values, w, h, stride, want.data(), stride);
                path.apply();
                // variant 0: dst is the first source; variant 1: dst is the second.
                GuardedImage& inout = variant == 0 ? a : b;
                f.fn(a.data(), b.data(), values, w, h, stride, inout.data(), stride);
                const auto ctx = ::testing::Message() << f.name << " " << path.name << " dst=src" << variant + 1
                                                      << " w=" << w << " h=" << h << " stride=" << stride;
                ASSERT_TRUE(orvt::sameRows(want, inout, f.elem)) << ctx;
                ASSERT_TRUE(orvt::intact(inout)) << ctx;
            }
        }
    }
}

// ---- staging scratch for wide strides ----
//
// The scratch of one worker holds two staged source rows at
// roundup(srcStride, 128) apart and a destination row after them; its size
// must not wrap in 32 bits (a wrapped size is a small block that the staging
// copies overrun). A size of 0 would mean "cannot be had".

TEST(AbsDiffScratch, SizeCoversTheStagedRowsForWideStrides) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {1000, 256},         {1u << 20, 1u << 20}, {1u << 28, 256},   {1000, 1u << 31},
        {(1u << 30) - 128, 256}, {1u << 30, 256}, {0xC0000000u, 256}, {0xFFFFFF00u, 0xFFFFFF00u},
    };
    for (const auto& [ss, ds] : cases) {
        const uint64_t got = uint64_t(orv::absDiffScratchBytes(ss, ds));
        const uint64_t staged = (uint64_t(ss) + 127) / 128 * 128;
        const uint64_t need = 2 * staged + std::min(ss, ds);  // a row is at most min(ss, ds) bytes
        EXPECT_TRUE(got == 0 || got >= need) << "srcStride=" << ss << " dstStride=" << ds << ": " << got
                                             << " bytes for " << need << " needed";
    }
}

}  // namespace
