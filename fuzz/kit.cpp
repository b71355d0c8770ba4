// The fuzz targets' kit: values, sizes and strides, fenced buffers, the
// platform's state around a call and the checks after it.
#include "kit.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include <hwy/targets.h>

#include "platform_control.h"

namespace fz {

namespace {

constexpr uint64_t kMaxBytes = uint64_t(64) << 20;      // the most bytes the buffers of a call take
constexpr uint32_t kMaxRows = 1u << 18;                   // and rows an image has (each costs microseconds)
constexpr uint64_t kMaxSnapshot = uint64_t(16) << 20;   // outputs compared after the call up to this size
constexpr size_t kPage = 4096;
constexpr size_t kBaseAlign = 128;

const Entry* g_entry = nullptr;

}  // namespace

void fail(const char* fmt, ...) {
    std::fprintf(stderr, "\n==orvik-fuzz== %s: ", g_entry ? g_entry->name : "?");
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "\n");
    std::abort();
}

namespace {

uint64_t roundUp(uint64_t v, uint64_t a) { return a > 1 ? (v + a - 1) / a * a : v; }

uint32_t clamp32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : uint32_t(v); }

// Sizes: mostly 1..300 and around multiples of 128 (widths up to 16 of them,
// heights mostly small), sometimes 0 or 1..8 and, for checked functions
// (hostile), values whose products with element and pixel sizes wrap 32 bits
// (*drawn tells).
uint32_t drawSize(Input& in, bool hostile, bool height, bool* drawn) {
    static const uint32_t kHostile[] = {1u << 30,    0x55555556u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x80000000u,
                                        0x40000001u, 0x80000001u, 0xAAAAAAABu, 0x10000001u, 0x20000001u,
                                        0x15555556u, 0x2AAAAAABu, 65536u,      0x01000001u};
    const uint8_t k = in.byte();
    if (height) {
        if (k < 110) return 1 + in.below(40);
        if (k < 160) return 1 + in.below(300);
        if (k < 175) return 128 * in.range(1, 2) + in.below(7) - 3;
    } else {
        if (k < 110) return 1 + in.below(300);
        if (k < 175) return 128 * in.range(1, 16) + in.below(7) - 3;
    }
    if (k < 205) return 1 + in.below(8);
    if (k < 220) return 0;
    if (!hostile) return 1 + in.below(40);
    *drawn = true;
    return kHostile[in.below(sizeof kHostile / sizeof kHostile[0])];
}

// xorshift fill: cheap bytes for inputs and the bytes outputs start from.
void fill(uint8_t* p, uint64_t n, uint64_t seed) {
    uint64_t x = seed | 1;
    uint64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(p + i, &x, 8);
    }
    for (; i < n; ++i) p[i] = uint8_t(x >> (8 * (i & 7)));
}

bool g_tracing = std::getenv("ORVIK_FUZZ_TRACE") != nullptr;
// ORVIK_FUZZ_ONLY=name (or prefix*): only that entry (those entries) are fuzzed.
const char* g_only = std::getenv("ORVIK_FUZZ_ONLY");
// ORVIK_FUZZ_KNOWN set: the known faults are not left out (to reproduce them);
// a number leaves in only the kinds of its Known:: bits.
const uint8_t g_known = [] {
    const char* v = std::getenv("ORVIK_FUZZ_KNOWN");
    if (!v) return 0;
    const unsigned long bits = std::strtoul(v, nullptr, 0) & 15;
    return int(bits ? bits : 15);
}();

bool selected(const char* name) {
    if (!g_only) return true;
    const size_t n = std::strlen(g_only);
    if (n && g_only[n - 1] == '*') return std::strncmp(name, g_only, n - 1) == 0;
    return std::strcmp(name, g_only) == 0;
}

}  // namespace

// ---- values ----

template <class T>
T Input::value() {
    if constexpr (std::is_floating_point_v<T>) {
        static const T kEdges[] = {T(0),
                                   -T(0),
                                   T(1),
                                   T(-1),
                                   T(0.5),
                                   T(2.5),
                                   T(255),
                                   T(256),
                                   T(-32768.5),
                                   T(65535),
                                   std::numeric_limits<T>::max(),
                                   std::numeric_limits<T>::lowest(),
                                   std::numeric_limits<T>::min(),
                                   std::numeric_limits<T>::denorm_min(),
                                   std::numeric_limits<T>::infinity(),
                                   -std::numeric_limits<T>::infinity(),
                                   std::numeric_limits<T>::quiet_NaN(),
                                   T(1e-7),
                                   T(3e9)};
        const uint8_t k = byte();
        if (k < 100) return kEdges[below(sizeof kEdges / sizeof kEdges[0])];
        if (k < 180) return T(int32_t(u16()) - 32768) / T(1 << (byte() & 7));
        if constexpr (sizeof(T) == 4) {
            const uint32_t bits = u32();
            T v;
            std::memcpy(&v, &bits, 4);
            return v;
        } else {
            const uint64_t bits = u64();
            T v;
            std::memcpy(&v, &bits, 8);
            return v;
        }
    } else {
        using L = std::numeric_limits<T>;
        const uint8_t k = byte();
        if (k < 90) return T(int(byte() % 9) - 4);
        if (k < 150) {
            const T edges[] = {T(0), T(1), L::min(), L::max(), T(L::min() + 1), T(L::max() - 1), T(-1), T(2)};
            return edges[below(8)];
        }
        if (k < 200) return T(byte());
        return T(u64());
    }
}
template int8_t Input::value<int8_t>();
template uint8_t Input::value<uint8_t>();
template int16_t Input::value<int16_t>();
template uint16_t Input::value<uint16_t>();
template int32_t Input::value<int32_t>();
template uint32_t Input::value<uint32_t>();
template int64_t Input::value<int64_t>();
template uint64_t Input::value<uint64_t>();
template float Input::value<float>();
template double Input::value<double>();

namespace {
const int32_t kBadPolicies[] = {2, -1, 255, 256, 0x7FFFFFFF, int32_t(0x80000000), 3};
}

int32_t Policy::draw(Call& c) {
    if (!c.chance(6)) return int32_t(c.in.byte() & 1);
    c.reject();
    return kBadPolicies[c.in.below(7)];
}

int32_t AnyPolicy::draw(Call& c) {
    if (!c.chance(6)) return int32_t(c.in.byte() & 1);
    return kBadPolicies[c.in.below(7)];
}

// ---- sizes and strides ----

uint32_t Call::size(uint32_t min, uint32_t step, bool height) {
    bool hostile = false;
    uint64_t v = drawSize(in, checked(), height, &hostile);
    if (hostile && (leftOut & Known::HostileSizes)) skip_ = true;
    if (v < min) v = min;
    return clamp32(roundUp(v, step));
}
uint32_t Call::width() { return size(entry.req.minWidth, entry.req.widthStep); }
uint32_t Call::height() { return size(entry.req.minHeight, 1, true); }

uint32_t Call::stride(uint64_t rowBytes, uint32_t unit) {
    const uint8_t k = in.byte();
    if (checked()) {
        if (k < 24) return 0;
        if (k < 38) return clamp32(rowBytes ? (rowBytes - 1) / unit : 0);
        // Hostile strides: near 2^32, where a stride plus a little wraps 32
        // bits. (Not the 2^31 .. 2^32 - 512 between: a library may take a
        // single row with such a stride and size its scratch by it, gigabytes.)
        static const uint32_t kHostile[] = {0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFF81u, 0xFFFFFE80u, 0xFFFFFE01u};
        if (k < 52) {
            if (leftOut & Known::HostileStrides) skip_ = true;
            return k < 48 ? kHostile[0] : kHostile[in.below(5)];
        }
    } else if (k < 24 && (entry.zero == Zero::Packed || entry.zero == Zero::AsGiven)) {
        return 0;
    }
    uint64_t s = rowBytes;
    if (k >= 140 && k < 170)
        s = rowBytes + 1;
    else if (k >= 170 && k < 220)
        s = roundUp(rowBytes, 128) + 128 * in.below(3);
    else if (k >= 220)
        s = rowBytes + in.below(300);
    s = roundUp(s, entry.req.align ? entry.req.align : 1);
    return clamp32((s + unit - 1) / unit);
}

uint32_t Call::alignedStride(uint64_t rowBytes, uint32_t align) {
    return clamp32(roundUp(rowBytes ? rowBytes : 1, align) + uint64_t(align) * (in.byte() < 192 ? 0 : in.below(3)));
}

// ---- the environment ----

void Call::drawEnv() {
    env.workers = 1 + in.below(16);
    const uint8_t k = in.byte();
    if (k >= 112) {
        // One or two of: a heap request refused, a submission refused, locks
        // of a mode or of some threads failing, no units, 64-byte contexts,
        // few contexts, another thread count.
        const uint32_t n = k >= 224 ? 2 : 1;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t r = in.below(8);
            env.refusals |= 1u << r;
            switch (r) {
            case 0: env.heapNth = 1 + in.below(6); break;
            case 1: env.submitNth = 1 + in.below(4); break;
            case 2: env.lockModes = 2u << in.below(2) | (in.byte() & 1 ? 6u : 0u); break;
            case 3: env.lockThreads = in.u32(); break;
            case 4: break;  // no units
            case 5: break;  // 64-byte contexts granted
            case 6: env.contexts = in.below(4); break;
            case 7: env.threads = 1 + in.below(16); break;
            }
        }
    }
    const uint8_t t = in.byte();
    if (t >= 160) {
        const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
        if (!targets.empty()) env.target = targets[t % targets.size()];
    }
    env.capture = (in.byte() & 3) == 0;
}

// ---- buffers ----

Call::~Call() {
    for (auto& m : maps_) {
        ASAN_UNPOISON_MEMORY_REGION(m.first, m.second);
        munmap(m.first, m.second);
    }
}

uint8_t* Call::fenced(size_t bytes, size_t align, size_t offset) {
    const size_t base = align > kBaseAlign ? align : kBaseAlign;
    const size_t span = roundUp(bytes + offset + base, kPage);
    const size_t total = span + 2 * kPage;
    void* m = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) fail("mmap of %zu bytes failed", total);
    uint8_t* lo = static_cast<uint8_t*>(m);
    maps_.emplace_back(m, total);
    mprotect(lo, kPage, PROT_NONE);
    uint8_t* end = lo + kPage + span;
    mprotect(end, kPage, PROT_NONE);
    const uintptr_t at = (reinterpret_cast<uintptr_t>(end) - bytes - offset) & ~uintptr_t(base - 1);
    uint8_t* start = reinterpret_cast<uint8_t*>(at) + offset;
    // The bytes of the pages around the buffer that it does not cover are
    // poisoned: ASan reports any access to them (to the granule before the
    // first byte, 8 bytes, where the first byte is not at a multiple of 8).
    uint8_t* first = lo + kPage;
    const size_t head = size_t(start - first) & ~size_t(7);
    if (head) ASAN_POISON_MEMORY_REGION(first, head);
    if (end > start + bytes) ASAN_POISON_MEMORY_REGION(start + bytes, size_t(end - (start + bytes)));
    return start;
}

uint8_t* Call::inaccessible() {
    void* m = mmap(nullptr, kPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) fail("mmap failed");
    maps_.emplace_back(m, kPage);
    return static_cast<uint8_t*>(m);
}

Plane* Call::image(uint64_t rowBytes, uint32_t rows, uint32_t stride, uint32_t elemAlign, uint32_t elemBytes,
                   bool out, const Img& opt) {
    Plane& p = add();
    p.rowBytes = rowBytes;
    p.rows = rows;
    p.strideBytes = uint64_t(stride) * opt.unit;
    p.strideIsZero = stride == 0;
    p.elemBytes = elemBytes;
    p.align = elemAlign;
    if (entry.req.align > p.align) p.align = entry.req.align;
    if (opt.align > p.align) p.align = opt.align;
    p.zero = opt.zero >= 0 ? Zero(opt.zero) : entry.zero;
    p.out = out;
    p.exact = opt.exact;
    p.nullable = checked() && entry.nulls && !opt.optional;
    p.null = opt.null;
    return &p;
}

namespace {

// Bytes from the first byte of the first row to the last byte of the last;
// UINT64_MAX when that is beyond any buffer.
uint64_t spanOf(const Plane& p, uint64_t step) {
    if (!p.rows || !p.rowBytes) return 0;
    const uint64_t r = p.rows - 1;
    if (step && r > (UINT64_MAX / 2) / step) return UINT64_MAX;
    return r * step + p.rowBytes;
}

uint64_t stepOf(const Plane& p) {
    if (!p.strideIsZero) return p.strideBytes;
    return p.zero == Zero::Packed ? p.rowBytes : 0;
}

}  // namespace

bool Call::place() {
    // A checked function sometimes gets one null pointer.
    if (checked() && entry.nulls && in.oneIn(24)) {
        std::vector<Plane*> nullable;
        for (Plane& p : planes_)
            if (!p.alias && p.nullable) nullable.push_back(&p);
        if (!nullable.empty()) {
            nullable[in.below(uint32_t(nullable.size()))]->null = true;
            reject("a null pointer");
        }
    }
    if (checked() || entry.checks == Checks::Skip) {
        bool first = true;
        for (const Plane& p : planes_) {
            if (p.alias || !p.image) continue;
            if (first && p.rows && p.rowBytes)
                reject(p.rows < entry.minH || p.rowBytes / p.elemBytes < entry.minW, "an image below the window");
            first = false;
            if (!p.rows || !p.rowBytes)
                reject("an empty image");
            else if (p.strideIsZero)
                reject(p.zero == Zero::Bad || (p.zero == Zero::Packed && p.rowBytes > UINT32_MAX), "a zero stride");
            else
                reject(p.strideBytes < p.rowBytes, "a stride below the row");
        }
    }
    // Accepted calls past the entry's work budget are left out.
    if (entry.cost && !rejected_)
        for (const Plane& p : planes_) {
            if (p.alias || !p.image) continue;
            if (uint64_t(p.rows) * (p.rowBytes / p.elemBytes) > kWorkPerCall / entry.cost) return false;
            break;
        }
    // Calls that meet a known fault are left out (drawn as they would be
    // otherwise, so that an input means the same call either way).
    if (skip_ || ((rejected_ || refused()) && (leftOut & Known::Rejections))) return false;
    if (rejected_ && entry.checks == Checks::Skip) return false;
    withheld_ = rejected_ || refused();
    if (!rejected_ && refused()) why_ = refusalWhy_;
    const uint64_t seed = in.u64();
    uint64_t total = 0;
    for (Plane& p : planes_) {
        if (p.alias) continue;
        if (p.null) {
            p.ptr = nullptr;
            p.bytes = 0;
            continue;
        }
        if (p.image && withheld_) {
            p.ptr = inaccessible();
            p.bytes = 0;
            continue;
        }
        p.bytes = spanOf(p, stepOf(p));
        if (p.bytes > kMaxBytes || (total += p.bytes) > kMaxBytes || (p.image && p.rows > kMaxRows)) return false;
        // Offsets: mostly at a multiple of 128, sometimes +1 or +3 elements or
        // anywhere the alignment allows.
        size_t offset = 0;
        const size_t a = p.align ? p.align : 1;
        if (a < kBaseAlign) {
            const uint8_t k = in.byte();
            if (k >= 140 && k < 180)
                offset = p.elemBytes;
            else if (k >= 180 && k < 215)
                offset = 3 * p.elemBytes;
            else if (k >= 215)
                offset = in.below(kBaseAlign);
            offset = roundUp(offset, a) % kBaseAlign;
        }
        p.ptr = fenced(p.bytes, a, offset);
        fill(p.ptr, p.bytes, seed + uint64_t(p.index) * 0x9E3779B97F4A7C15ull);
    }
    for (Plane& p : planes_)
        if (!p.alias && p.out && p.bytes <= kMaxSnapshot) p.before.assign(p.ptr, p.ptr + p.bytes);
    return true;
}

// ---- the call ----

bool Call::tracing() { return g_tracing; }

void Call::before() {
    platform_reset();
    platform_set_workers(env.workers);
    if (env.refusals & 1) platform_heap_refuse_nth(env.heapNth);
    if (env.refusals & 2) platform_refuse_submit(env.submitNth);
    if (env.refusals & 4) platform_fail_lock_modes(env.lockModes);
    if (env.refusals & 8) platform_fail_lock_threads(env.lockThreads);
    if (env.refusals & 16) platform_set_units(0);
    if (env.refusals & 32) platform_set_granted_mode(1);
    if (env.refusals & 64) platform_set_contexts(env.contexts);
    if (env.refusals & 128) platform_set_threads(int32_t(env.threads));
    if (env.capture) platform_log_capture(1);
    if (env.target) hwy::SetSupportedTargetsForTest(env.target);
    heapBefore_ = platform_heap_live_blocks();
}

namespace {

// The first byte of [from, to) that differs from before, or to.
uint64_t firstChange(const Plane& p, uint64_t from, uint64_t to) {
    if (to <= from || !std::memcmp(p.ptr + from, p.before.data() + from, size_t(to - from))) return to;
    while (p.ptr[from] == p.before[from]) ++from;
    return from;
}

}  // namespace

void Call::checkOutputs(bool rejected) {
    for (const Plane& p : planes_) {
        if (p.alias || !p.out || p.before.size() != p.bytes || !p.bytes) continue;
        if (rejected) {
            const uint64_t i = firstChange(p, 0, p.bytes);
            if (i < p.bytes)
                fail("buffer %zu: byte %" PRIu64 " written by a call that reported a bad argument", p.index, i);
            continue;
        }
        if (!p.image || !p.exact) continue;
        // Bytes outside every row stay: rows at the stride, or at the stride
        // rounded down to whole elements, which some functions step by.
        const uint64_t step = stepOf(p);
        if (p.rows < 2 || step <= p.rowBytes) continue;
        const uint64_t whole = step - step % p.elemBytes;
        for (uint64_t y = 0; y + 1 < p.rows; ++y) {
            // The gap after row y under both placements.
            uint64_t from = y * step + p.rowBytes, to = (y + 1) * step;
            if (whole != step) {
                // Rows at the whole-element step fall behind by y * (step -
                // whole) bytes; once that closes the gap, no gap is left.
                if (whole <= p.rowBytes || y * (step - whole) >= whole - p.rowBytes) break;
                to = (y + 1) * whole;
            }
            const uint64_t i = firstChange(p, from, std::min(to, p.bytes));
            if (i < std::min(to, p.bytes))
                fail("buffer %zu: padding byte %" PRIu64 " (after row %" PRIu64 ") written; rows of %" PRIu64
                     " bytes, %" PRIu64 " apart",
                     p.index, i, y, p.rowBytes, step);
        }
    }
}

void Call::after(bool hasStatus, int64_t status) {
    if (g_tracing && hasStatus) std::fprintf(stderr, "  returned %" PRId64 "\n", status);
    const int64_t heapAfter = platform_heap_live_blocks();
    platform_counts n{};
    platform_get_counts(&n);
    const int held = platform_held_vlen();
    const int64_t wmem = platform_wmem_live();
    if (env.target) hwy::SetSupportedTargetsForTest(0);
    platform_reset();
    if (heapAfter != heapBefore_)
        fail("platform heap: %" PRId64 " blocks before the call, %" PRId64 " after", heapBefore_, heapAfter);
    if (n.locks != n.unlocks)
        fail("%" PRIu64 " WMU locks granted, %" PRIu64 " released", uint64_t(n.locks), uint64_t(n.unlocks));
    if (n.prepares != n.cleanups)
        fail("%" PRIu64 " job preparations, %" PRIu64 " clean-ups", uint64_t(n.prepares), uint64_t(n.cleanups));
    if (held) fail("the caller's thread still holds a WMU context of %d bytes", held);
    if (wmem) fail("%" PRId64 " WMEM blocks held after the call", wmem);
    bool rejected = false;
    if (hasStatus) {
        const uint32_t allowed = entry.results;
        const bool ok = status < 0 ? (allowed & kNegative) != 0 : status < 31 && (allowed >> status & 1);
        if (!ok) fail("returned %" PRId64 ", not a documented result", status);
        rejected = status == 3 || status < 0;
        if (refused() && status != refusal_ && !(rejected_ && status == 3))
            fail("returned %" PRId64 " where it must refuse with %d (%s)", status, refusal_, refusalWhy_);
    }
    rejected |= refused();
    checkOutputs(rejected);
}

// ---- the trace ----

namespace {
bool g_firstArg = true;
}

void Call::traceBegin() {
    std::fprintf(stderr, "call %s(", entry.name);
    g_firstArg = true;
}
void Call::traceEnd() {
    std::fprintf(stderr, ")  [workers %u, refusals 0x%x, heap #%u, submit #%u, lock modes 0x%x, lock threads 0x%x, "
                         "contexts %u, threads %u, target 0x%" PRIx64 "%s%s%s]\n",
                 env.workers, env.refusals, env.heapNth, env.submitNth, env.lockModes, env.lockThreads, env.contexts,
                 env.threads, uint64_t(env.target), env.capture ? ", log captured" : "",
                 withheld_ ? ", images withheld: " : "", withheld_ ? why_ : "");
    for (const Plane& p : planes_) {
        const Plane& q = p.alias ? *p.alias : p;
        std::fprintf(stderr, "  buffer %zu: %s%s %p, %" PRIu64 " bytes: %u rows of %" PRIu64 " bytes, stride %" PRIu64
                             " bytes%s\n",
                     p.index, p.alias ? "in place of an input, " : "",
                     q.image ? (q.out ? "output image" : "input image") : (q.out ? "output" : "input"),
                     static_cast<const void*>(q.ptr), q.bytes, q.rows, q.rowBytes, q.strideBytes,
                     q.strideIsZero ? " (0 given)" : "");
    }
}
void Call::tracePtr(const void* p, const Plane* pl) {
    std::fprintf(stderr, "%s%p", g_firstArg ? "" : ", ", p);
    if (pl) std::fprintf(stderr, "{#%zu}", pl->index);
    g_firstArg = false;
}
void Call::traceInt(int64_t v) {
    std::fprintf(stderr, "%s%" PRId64, g_firstArg ? "" : ", ", v);
    g_firstArg = false;
}
void Call::traceUint(uint64_t v) {
    std::fprintf(stderr, "%s%" PRIu64, g_firstArg ? "" : ", ", v);
    g_firstArg = false;
}
void Call::traceDouble(double v) {
    std::fprintf(stderr, "%s%a (%g)", g_firstArg ? "" : ", ", v, v);
    g_firstArg = false;
}
void Call::traceOther(size_t bytes) {
    std::fprintf(stderr, "%s<%zu bytes>", g_firstArg ? "" : ", ", bytes);
    g_firstArg = false;
}

// ---- one input ----

int runOne(const Entry* entries, size_t count, const Known* known, size_t knownCount, const uint8_t* data,
           size_t size) {
    static const bool ready = [&] {
        platform_log_threshold(g_tracing ? 2 : 100);
        platform_heap_fill(1);  // reads of memory never written show in the results
        if (std::getenv("ORVIK_FUZZ_LIST")) {  // the table, for the corpus script
            for (size_t i = 0; i < count; ++i) std::printf("%zu %s\n", i, entries[i].name);
            std::fflush(stdout);
            std::_Exit(0);
        }
        return true;
    }();
    (void)ready;
    if (!count) return -1;
    Input in(data, size);
    const Entry& e = entries[in.u16() % count];
    if (!selected(e.name)) return -1;  // not added to the corpus
    uint8_t leftOut = 0;
    for (size_t i = 0; i < knownCount; ++i)
        if (known[i].name && std::strcmp(known[i].name, e.name) == 0) leftOut |= known[i].what & ~g_known;
    if (leftOut & Known::Calls) return -1;
    g_entry = &e;
    Call c(in, e);
    c.leftOut = leftOut;
    c.drawEnv();
    e.adapter(c);
    g_entry = nullptr;
    return 0;
}

}  // namespace fz
