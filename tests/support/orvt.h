// Test support: guarded images, seeded random fill, first-mismatch compare,
// path forcing, log capture and the platform checks made around every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "platform_control.h"

namespace orvt {

// ---- random ----

class Rng {
public:
    explicit Rng(uint64_t seed) : g_(seed) {}
    uint32_t u32() { return static_cast<uint32_t>(g_()); }
    uint64_t u64() { return g_(); }
    // Uniform in [lo, hi].
    int64_t range(int64_t lo, int64_t hi) { return lo + static_cast<int64_t>(g_() % uint64_t(hi - lo + 1)); }
    float f32(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(g_); }
    void fill(void* p, size_t n) {
        auto* b = static_cast<uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(g_() >> 24);
    }
    std::mt19937_64& engine() { return g_; }

private:
    std::mt19937_64 g_;
};

// ---- guarded images ----

// A plane of height rows of rowBytes bytes at a stride, whose first byte lies
// `offset` bytes past a 128-byte boundary. Canary bytes surround the buffer
// and fill every row's padding; intact() checks them after a call.
class GuardedImage {
public:
    static constexpr size_t kGuard = 256;

    GuardedImage(uint32_t rowBytes, uint32_t height, uint32_t stride = 0, uint32_t offset = 0, uint8_t canary = 0xA5);
    GuardedImage(const GuardedImage&) = delete;
    GuardedImage& operator=(const GuardedImage&) = delete;
    GuardedImage(GuardedImage&&) noexcept;
    GuardedImage& operator=(GuardedImage&&) noexcept;
    ~GuardedImage();

    uint8_t* data() const { return data_; }
    template <typename T>
    T* as() const { return reinterpret_cast<T*>(data_); }
    uint8_t* row(uint32_t y) const { return data_ + size_t(y) * stride_; }
    template <typename T>
    T* row(uint32_t y) const { return reinterpret_cast<T*>(row(y)); }
    uint32_t stride() const { return stride_; }
    uint32_t rowBytes() const { return rowBytes_; }
    uint32_t height() const { return height_; }

    void fillRandom(Rng& rng);
    void fill(uint8_t v);
    // Copies the row contents (not the padding) of another image of the same shape.
    void copyRowsFrom(const GuardedImage& o);

    // Empty when every canary is intact; else where the first one changed.
    std::string damage() const;

private:
    uint8_t* block_ = nullptr;
    size_t blockBytes_ = 0;
    uint8_t* data_ = nullptr;
    uint32_t rowBytes_ = 0, height_ = 0, stride_ = 0;
    uint8_t canary_ = 0;
};

// Row contents equal; names the first differing element (x in elements of
// elemSize bytes, y), with both values in hex.
::testing::AssertionResult sameRows(const GuardedImage& expected, const GuardedImage& got, uint32_t elemSize = 1);
// The canaries of every image intact.
::testing::AssertionResult intact(const GuardedImage& img);

// Random geometry pieces: a stride for rows of rowBytes (packed, the next
// multiple of 128, one more 128, or padded by 1..40 units), and an offset
// from 128-byte alignment (0, 1, 4, 8, 12 or 64, rounded down to the unit).
uint32_t randomStride(Rng& rng, uint32_t rowBytes, uint32_t unit = 1);
uint32_t randomOffset(Rng& rng, uint32_t unit = 1);

// Random floats in [-range, range], one in six of them a value that matters
// (NaN, infinities, -0, denormals, the largest magnitudes).
void sprinkleFloats(uint8_t* p, uint32_t count, Rng& rng, float range = 1000.f);
void sprinkleFloats(GuardedImage& img, Rng& rng, float range = 1000.f);
// Which NaN a sum or product of two NaNs carries is not fixed by IEEE 754
// (the compiler may swap the operands): makes every NaN of the rows the same.
void canonicalNaNs(GuardedImage& img);

// ---- paths ----

// Every path of the tests, by value: a set of them selects the paths a test
// runs, and a misspelt path does not compile (a misspelt name selected none).
enum Path : uint32_t {
    k4Workers,
    k1Worker,
    k2Workers,
    k7Workers,
    k16Workers,
    kNoUnits,
    k128ByteLocksFail,
    kAllLocksFail,
    kSomeWorkersCannotLock,
    k64ByteGrant,
    k2ContextsFor6Workers,
    k3ReservedThreads,
    // The failures applied after the standard paths (pathsWithFailures).
    kScratchRefused,
    kSecondSubmissionRefused,
    kPathCount
};

class PathSet {
public:
    constexpr PathSet(Path p) : bits_(uint32_t(1) << p) {}
    constexpr PathSet(std::initializer_list<Path> paths) {
        for (Path p : paths) bits_ |= uint32_t(1) << p;
    }
    constexpr bool has(Path p) const { return bits_ >> p & 1; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr PathSet operator|(PathSet o) const { return fromBits(bits_ | o.bits_); }
    constexpr PathSet operator-(PathSet o) const { return fromBits(bits_ & ~o.bits_); }
    static constexpr PathSet fromBits(uint32_t bits) {
        PathSet s{};
        s.bits_ = bits;
        return s;
    }

private:
    constexpr PathSet() = default;
    uint32_t bits_ = 0;
};
constexpr PathSet kStandardPaths = PathSet::fromBits((uint32_t(1) << kScratchRefused) - 1);
constexpr PathSet kEveryPath = PathSet::fromBits((uint32_t(1) << kPathCount) - 1);
// The few paths that differ in what runs a row: the vector unit, the scalar
// path without units, no context, a 64-byte context, no scratch.
constexpr PathSet kRowRunnerPaths = {k4Workers, kNoUnits, kAllLocksFail, k64ByteGrant, kScratchRefused};

// One configuration of the platform, applied before a call.
struct PathConfig {
    Path id = kPathCount;  // kPathCount: a configuration of the test's own
    const char* name = "default";
    uint32_t workers = 4;
    int32_t units = 4;        // 0: no units reserved
    int32_t threads = 0;      // reservation's thread count; 0: the worker count
    uint32_t grantedMode = 2; // mode granted when no preference
    uint32_t failModes = 0;   // bit 1: 64-byte locks fail, bit 2: 128-byte locks fail
    uint32_t failThreads = 0; // pool threads whose locks fail
    uint32_t contexts = 16;
    void apply() const;
};
// The standard set: 1, 2, 4, 7 and 16 workers; no units; 128-byte locks
// failing; all locks failing; some workers failing; 64-byte grant; fewer
// contexts than workers; a reservation of fewer threads. In the order of
// Path.
const std::vector<PathConfig>& standardPaths();
// Those of `only`, in the same order.
std::vector<PathConfig> standardPaths(PathSet only);

// The standard paths plus two failures applied after them: the heap refusing
// every block (no scratch), and the second submission refused.
struct FailurePath {
    std::string name;
    PathConfig path;
    std::function<void()> extra;  // null for the standard paths
    Path id = kPathCount;         // kPathCount: a path of the test's own
    void apply() const {
        path.apply();
        if (extra) extra();
    }
};
// Those of `only`, in the order of Path.
std::vector<FailurePath> pathsWithFailures(PathSet only = kEveryPath);

// Runs fn once for every Highway target this CPU supports (and restores the
// default afterwards); fn receives the target's name.
void forEachTarget(const std::function<void(const char*)>& fn);

// ---- log ----

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<platform_log_record> records() const;
    // Records whose text contains `text` (and whose level is `level` unless level < 0).
    size_t count(const std::string& text, int level = -1) const;
    bool has(const std::string& text, int level = -1) const { return count(text, level) > 0; }
    void clear();
    std::string dump() const;
};

platform_counts counts();

// ---- sanitizers ----

// Skips the rest of a test under ThreadSanitizer: for work on one thread
// that is too large for it (it shadows every byte read and slows every
// access many times), which the release and AddressSanitizer builds run.
#if defined(__SANITIZE_THREAD__)
#define ORVT_NOT_UNDER_TSAN(why) GTEST_SKIP() << "not under ThreadSanitizer: " << (why)
#else
#define ORVT_NOT_UNDER_TSAN(why) static_cast<void>(0)
#endif

// A scope of a test's own work on its thread while no call of the library
// is in flight (a reference of the definition): ThreadSanitizer does not
// check this thread's memory accesses in it, which have no race to find and
// whose checks of every byte would dominate the run. Nothing in other builds.
class UncheckedByTsan {
public:
    UncheckedByTsan() { begin(); }
    ~UncheckedByTsan() { end(); }
    UncheckedByTsan(const UncheckedByTsan&) = delete;
    UncheckedByTsan& operator=(const UncheckedByTsan&) = delete;

private:
#if defined(__SANITIZE_THREAD__)
    static void begin();
    static void end();
#else
    static void begin() {}
    static void end() {}
#endif
};

// ---- fixture ----

// The fixture of the platform tests. The test main resets the platform
// before every test and requires, after it, the heap, the reservations and
// the WMU locks to balance, fixture or not.
class PlatformTest : public ::testing::Test {};

// ---- random geometry ----

// One image of a call: bytes per pixel of the call's width, and the unit its
// stride and offset keep (an element size).
struct PlaneShape {
    uint32_t pixelBytes = 1;
    uint32_t unit = 1;
};

// A call's geometry: width and height, and per image its stride and its
// offset from 128-byte alignment.
struct Geometry {
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> stride, offset;
};

// Heights around the pool's thresholds and chunk sizes (16, 20, 40, 80).
const std::vector<uint32_t>& thresholdHeights();

// Widths: 1..300 or around 128 * (1..maxMultiple) (within +-3); heights from
// the list; strides and offsets from randomStride and randomOffset.
Geometry randomGeometry(Rng& rng, std::initializer_list<PlaneShape> planes,
                        const std::vector<uint32_t>& heights = thresholdHeights(), uint32_t maxMultiple = 3);

// A guarded image of plane i of the geometry, with rows of w * pixelBytes.
GuardedImage planeOf(const Geometry& g, size_t i, uint32_t pixelBytes);

}  // namespace orvt
