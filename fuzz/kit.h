// What the fuzz targets share: the reader of the fuzzer's bytes, page-fenced
// buffers, the environment a call runs in and the checks made after it.
//
// A target is a table of entries, one per exported function of its area;
// an entry names the function, the adapter of its signature shape and what
// the function documents (its checks, its results, the alignment and sizes
// it requires). An adapter draws the call's sizes, strides and values,
// declares its images and other buffers, and makes the call through
// Call::call, which places the buffers, sets up the platform, calls and
// checks:
//   - every buffer sits against an inaccessible page (after its last byte and
//     before its first page), and ASan poisons the bytes of those pages that
//     the buffer does not cover; a call the function must reject gets
//     images without a single accessible byte;
//   - the platform heap holds as many blocks after the call as before, every
//     WMU lock and job preparation is released, no WMEM stays held;
//   - a status is one the function documents;
//   - no output byte outside the rows it describes changes, and nothing at
//     all changes when the function reports a bad argument.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace fz {

using u8 = uint8_t;
using s8 = int8_t;
using u16 = uint16_t;
using s16 = int16_t;
using u32 = uint32_t;
using s32 = int32_t;
using f32 = float;

// ---- the fuzzer's bytes, read front to back; past the end every read is 0 ----

class Input {
public:
    Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    uint16_t u16() { return uint16_t(byte() | byte() << 8); }
    uint32_t u32() { return u16() | uint32_t(u16()) << 16; }
    uint64_t u64() { return u32() | uint64_t(u32()) << 32; }
    // [0, n), n > 0; as few bytes as n needs.
    uint32_t below(uint32_t n) { return n <= 256 ? byte() % n : n <= 65536 ? u16() % n : u32() % n; }
    // [lo, hi]
    uint32_t range(uint32_t lo, uint32_t hi) { return lo + below(hi - lo + 1); }
    bool oneIn(uint32_t n) { return byte() % n == 0; }
    template <class T>
    T value();

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// ---- what an entry documents ----

enum class Checks : uint8_t {
    None,    // checks nothing: only calls within its contract are made
    Skip,    // checks nothing: the calls its adapter or Planes would reject are not made
    Planes,  // rejects null pointers, empty images and strides below the row size
};

// What a zero stride means to a function.
enum class Zero : uint8_t {
    Packed,   // the packed row size (a row too long for 32 bits keeps 0 and is rejected)
    AsGiven,  // rows at the same address
    Bad,      // a stride below the row size like any other
    Avoid,    // unknown: never passed
};

// What a function requires of the calls it does not check.
struct Req {
    uint16_t align = 0;      // pointers and strides: multiples of this
    uint16_t minWidth = 0;   // width at least this,
    uint16_t widthStep = 1;  // and a multiple of this
    uint16_t minHeight = 0;
};

// The most operations an accepted call of an entry with a cost is given:
// under coverage instrumentation larger ones take tens of seconds.
constexpr uint64_t kWorkPerCall = 1ull << 26;

// Results: bit n allows status n; kNegative allows every negative value.
constexpr uint32_t kNegative = 1u << 31;
constexpr uint32_t statuses(std::initializer_list<int> s) {
    uint32_t m = 0;
    for (int v : s) m |= 1u << v;
    return m;
}

class Call;

struct Entry {
    const char* name;
    void (*adapter)(Call&);
    Checks checks = Checks::None;
    uint32_t results = 0;  // 0: the function returns no status
    Req req{};
    Zero zero = Zero::Avoid;
    bool nulls = true;     // a checked entry rejects null pointers
    uint32_t minW = 0, minH = 0;  // a checked entry rejects a first image narrower or lower than this
    uint32_t cost = 0;     // operations per pixel of the first image: calls past kWorkPerCall are left out

    constexpr Entry window(uint32_t w, uint32_t h) const {
        Entry e = *this;
        e.minW = w;
        e.minH = h;
        return e;
    }

    constexpr Entry costs(uint32_t perPixel) const {
        Entry e = *this;
        e.cost = perPixel;
        return e;
    }
    constexpr Entry need(Req r) const {
        Entry e = *this;
        e.req = r;
        return e;
    }
    constexpr Entry zeros(Zero z) const {
        Entry e = *this;
        e.zero = z;
        return e;
    }
    constexpr Entry returns(uint32_t r) const {
        Entry e = *this;
        e.results = r;
        return e;
    }
    constexpr Entry noNulls() const {
        Entry e = *this;
        e.nulls = false;
        return e;
    }
};

// A checked function: rejects what Checks::Planes says, zero strides packed.
#define FZ_CHECKED(F, results, ...) \
    ::fz::Entry { #F, &__VA_ARGS__::template call<&F>, ::fz::Checks::Planes, results, {}, ::fz::Zero::Packed }
// A function that checks nothing.
#define FZ_PLAIN(F, ...) ::fz::Entry { #F, &__VA_ARGS__::template call<&F> }
// A function that checks nothing, drawn by the adapter of a checked one: the
// calls that adapter rejects are outside its contract and not made.
#define FZ_UNCHECKED(F, ...) ::fz::Entry { #F, &__VA_ARGS__::template call<&F>, ::fz::Checks::Skip }

// Reports a failed check of the current call and aborts.
[[noreturn]] __attribute__((format(printf, 1, 2))) void fail(const char* fmt, ...);

// A known fault, left out until it is mended: the function's calls with
// hostile sizes, with hostile strides (near 2^32), the calls it must reject,
// or all its calls.
struct Known {
    enum : uint8_t { HostileSizes = 1, HostileStrides = 2, Rejections = 4, Calls = 8 };
    const char* name;
    uint8_t what;
};

// Runs one input against a table, leaving out the known faults.
int runOne(const Entry* entries, size_t count, const Known* known, size_t knownCount, const uint8_t* data,
           size_t size);
template <size_t N, size_t K>
int runOne(const Entry (&entries)[N], const Known (&known)[K], const uint8_t* data, size_t size) {
    return runOne(entries, N, known, K, data, size);
}

// ---- buffers ----

struct Plane {
    size_t index = 0;  // in the call's list
    // as declared
    uint64_t rowBytes = 0;
    uint32_t rows = 0;
    uint64_t strideBytes = 0;  // the stride argument in bytes
    uint32_t elemBytes = 1;
    uint32_t align = 1;
    bool strideIsZero = false;
    Zero zero = Zero::Avoid;
    bool image = true;  // an image (withheld from a rejected call), else other memory
    bool out = false;
    bool exact = true;  // bytes between its rows must not change
    bool nullable = false;
    bool null = false;  // passed as a null pointer
    Plane* alias = nullptr;  // the same memory as this plane (in place)
    // as placed
    uint8_t* ptr = nullptr;
    uint64_t bytes = 0;
    std::vector<uint8_t> before;  // outputs: the bytes before the call
};

template <class T>
struct Ref {
    Plane* plane = nullptr;
    T* p() const { return reinterpret_cast<T*>((plane->alias ? plane->alias : plane)->ptr); }
};

// Options of one image.
struct Img {
    uint32_t unit = 1;   // bytes per unit of the stride argument
    uint32_t align = 0;  // pointer alignment beyond the element's and the entry's
    bool exact = true;
    int zero = -1;       // a Zero overriding the entry's, or -1
    bool optional = false;  // the function takes a null pointer for it (with its stride still checked),
    bool null = false;      // and this call passes one
};

// Pixel of N interleaved elements of T, for the adapters' type lists.
template <class T, unsigned N>
struct Px {
    using type = T;
    static constexpr unsigned n = N;
};
template <class T>
struct PxOf {
    using type = T;
    static constexpr unsigned n = 1;
};
template <class T, unsigned N>
struct PxOf<Px<T, N>> {
    using type = T;
    static constexpr unsigned n = N;
};
template <class P>
using Elem = typename PxOf<P>::type;
template <class P>
constexpr unsigned kPx = PxOf<P>::n;

// ---- a call ----

class Call {
public:
    Call(Input& in, const Entry& e) : in(in), entry(e) {}
    ~Call();
    Input& in;
    const Entry& entry;

    // Sizes: mostly 1..300 and around multiples of 128, sometimes 0, 1..8 and,
    // for checked functions, hostile (2^30, 0x55555556, 2^31 - 1, 2^32 - 1, ...).
    uint32_t width();
    uint32_t height();
    uint32_t size(uint32_t min = 0, uint32_t step = 1, bool height = false);
    // A stride for rows of rowBytes: 0, exact, row - 1, row + 1, padded or
    // near 2^32 (0xFFFFFFF0, ...) for checked functions; for the others only
    // strides that hold the row and a zero the entry allows. `unit`: bytes
    // per unit of the argument.
    uint32_t stride(uint64_t rowBytes, uint32_t unit = 1);
    // An aligned stride of at least rowBytes (a multiple of align).
    uint32_t alignedStride(uint64_t rowBytes, uint32_t align);
    template <class T>
    T value() { return in.value<T>(); }
    uint32_t vlen() { return in.byte() & 1 ? 64 : 128; }
    bool chance(uint32_t n) { return in.oneIn(n); }
    // The call must not touch its images (a documented rejection).
    void reject(bool cond = true, const char* why = "a value it rejects") {
        if (cond && !rejected_) why_ = why;
        rejected_ |= cond;
    }
    void reject(const char* why) { reject(true, why); }
    // The call must be refused with `status` before it touches its images: a
    // size argument no buffer the call could be given backs (its other
    // buffers are then tiny). Its images are withheld as for a rejection, the
    // call is made for forms that check nothing too, nothing it was given
    // may change, and it must return that status (or 3 when it is also
    // rejected).
    void refuse(bool cond, int status, const char* why) {
        if (cond && refusal_ < 0) refusal_ = status, refusalWhy_ = why;
    }
    bool refused() const { return refusal_ >= 0; }
    bool checked() const { return entry.checks == Checks::Planes; }
    bool rejected() const { return rejected_; }
    uint8_t leftOut = 0;  // Known:: bits of the function's known faults

    // Images: `rows` rows of `cols` elements of T at the stride `stride` (in
    // units of opt.unit bytes).
    template <class T>
    Ref<const T> src(uint64_t cols, uint32_t rows, uint32_t stride, Img opt = {}) {
        return {image(cols * sizeof(T), rows, stride, alignof(T), sizeof(T), false, opt)};
    }
    template <class T>
    Ref<T> dst(uint64_t cols, uint32_t rows, uint32_t stride, Img opt = {}) {
        return {image(cols * sizeof(T), rows, stride, alignof(T), sizeof(T), true, opt)};
    }
    // An output in the memory of an input (in place).
    template <class T, class S>
    Ref<T> alias(Ref<S> s) {
        Plane& p = add();
        p.alias = s.plane;
        s.plane->out = true;
        return {&p};
    }
    // Other memory: n elements of T (a table, a result, a location array).
    template <class T>
    Ref<T> array(size_t n, bool out, uint32_t align = 0) {
        Plane& p = add();
        p.rowBytes = n * sizeof(T);
        p.rows = n ? 1 : 0;
        p.elemBytes = sizeof(T);
        p.align = align > alignof(T) ? align : alignof(T);
        p.image = false;
        p.out = out;
        p.exact = false;
        p.nullable = checked() && entry.nulls;
        return {&p};
    }
    // Other memory the function must not have null.
    template <class T>
    Ref<T> array(size_t n, bool out, uint32_t align, bool nullable) {
        Ref<T> r = array<T>(n, out, align);
        r.plane->nullable = nullable;
        return r;
    }

    // Calls f(args...) with every Ref replaced by its pointer, and checks.
    template <class F, class... A>
    void call(F f, const A&... a) {
        invoke([&] { return f(resolve(a)...); }, [&] { trace(a...); });
    }
    // Calls g() once the buffers are placed (g reads them through Ref::p),
    // and checks; g returns what the function returns.
    template <class G>
    void callWith(G g) {
        invoke(g, [&] {
            traceBegin();
            traceEnd();
        });
    }

    // The platform's state for the call, drawn before the adapter runs.
    struct Env {
        uint32_t workers = 4;
        uint32_t refusals = 0;  // bits: which refusals are set
        uint32_t heapNth = 0, submitNth = 0, lockModes = 0, lockThreads = 0, contexts = 16, threads = 0;
        int64_t target = 0;  // a Highway target to restrict dispatch to, 0: the best
        bool capture = false;
    } env;
    void drawEnv();

    // ORVIK_FUZZ_TRACE set: each call is printed before it is made.
    static bool tracing();

private:
    Plane& add() {
        Plane& p = planes_.emplace_back();
        p.index = planes_.size() - 1;
        return p;
    }
    Plane* image(uint64_t rowBytes, uint32_t rows, uint32_t stride, uint32_t elemAlign, uint32_t elemBytes, bool out,
                 const Img& opt);
    bool place();  // false: skip the call
    uint8_t* fenced(size_t bytes, size_t align, size_t offset);
    uint8_t* inaccessible();
    void checkOutputs(bool rejected);
    void before();
    void after(bool hasStatus, int64_t status);

    template <class G, class T>
    void invoke(G g, T tr) {
        if (!place()) return;
        if (tracing()) tr();
        before();
        if constexpr (std::is_integral_v<decltype(g())>) {
            const auto r = g();
            after(entry.results != 0, int64_t(r));
        } else {
            g();
            after(false, 0);
        }
    }

    template <class T>
    static T* resolve(const Ref<T>& r) { return r.p(); }
    template <class T>
    static const T& resolve(const T& v) { return v; }

    template <class... A>
    void trace(const A&... a) {
        traceBegin();
        (traceArg(a), ...);
        traceEnd();
    }
    template <class T>
    void traceArg(const Ref<T>& r) { tracePtr(r.p(), r.plane); }
    template <class T>
    void traceArg(const T& v) {
        if constexpr (std::is_floating_point_v<T>)
            traceDouble(double(v));
        else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
            traceInt(int64_t(v));
        else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
            traceUint(uint64_t(v));
        else if constexpr (std::is_pointer_v<T>)
            tracePtr(v, nullptr);
        else
            traceOther(sizeof(T));
    }
    void traceBegin();
    void traceEnd();
    void tracePtr(const void* p, const Plane* pl);
    void traceInt(int64_t v);
    void traceUint(uint64_t v);
    void traceDouble(double v);
    void traceOther(size_t bytes);

    std::deque<Plane> planes_;
    std::vector<std::pair<void*, size_t>> maps_;
    bool rejected_ = false;
    int refusal_ = -1;  // the status a refused call must return
    const char* refusalWhy_ = "";
    bool skip_ = false;  // the call meets a known fault
    const char* why_ = "";
    bool withheld_ = false;
    int64_t heapBefore_ = 0;
};

// Reads the adapter's values into a tuple in order (a braced list is
// evaluated left to right), for calls that spread them among other arguments.
template <class... X>
std::tuple<typename X::type...> draw(Call& c) {
    return std::tuple<typename X::type...>{X::draw(c)...};
}

// ---- images of the adapters: pixels of P, strides drawn for them ----

template <class P>
constexpr uint64_t colsOf(uint64_t w) {
    return w * kPx<P>;
}
template <class P>
constexpr uint64_t rowOf(uint64_t w) {
    return colsOf<P>(w) * sizeof(Elem<P>);
}
template <class P>
Ref<const Elem<P>> srcOf(Call& c, uint32_t w, uint32_t h, uint32_t stride, Img o = {}) {
    return c.src<Elem<P>>(colsOf<P>(w), h, stride, o);
}
template <class P>
Ref<Elem<P>> dstOf(Call& c, uint32_t w, uint32_t h, uint32_t stride, Img o = {}) {
    return c.dst<Elem<P>>(colsOf<P>(w), h, stride, o);
}

// An image of a call with the stride it is passed.
template <class T>
struct Image {
    Ref<T> img;
    uint32_t stride;
};
// h rows of w pixels of P at a stride drawn for them.
template <class P>
Image<const Elem<P>> in(Call& c, uint32_t w, uint32_t h, Img o = {}) {
    const uint32_t s = c.stride(rowOf<P>(w), o.unit);
    return {srcOf<P>(c, w, h, s, o), s};
}
template <class P>
Image<Elem<P>> out(Call& c, uint32_t w, uint32_t h, Img o = {}) {
    const uint32_t s = c.stride(rowOf<P>(w), o.unit);
    return {dstOf<P>(c, w, h, s, o), s};
}

// Draws the values of X... in order and passes them to g.
template <class... X, class G>
void withValues(Call& c, G g) {
    std::apply(g, fz::draw<X...>(c));
}

// N values of T drawn in order (one per channel).
template <class T, size_t N>
std::array<T, N> drawEach(Call& c) {
    std::array<T, N> v;
    for (T& x : v) x = c.value<T>();
    return v;
}
// g(a[0], .., a[N - 1]).
template <class T, size_t N, class G>
void spread(const std::array<T, N>& a, G g) {
    [&]<size_t... I>(std::index_sequence<I...>) { g(a[I]...); }(std::make_index_sequence<N>{});
}

// c.call(f, ...) with the first N of the arguments a...: the shorter forms
// of an adapter that leave out trailing arguments.
template <size_t N, class F, class... A>
void callFirst(Call& c, F f, const A&... a) {
    static_assert(N <= sizeof...(A), "more arguments than given");
    const auto args = std::forward_as_tuple(a...);
    [&]<size_t... I>(std::index_sequence<I...>) { c.call(f, std::get<I>(args)...); }(std::make_index_sequence<N>{});
}

// The destination of a call that may run in place: when inPlace allows it,
// one call in four the source's memory at its stride, else w x h pixels of
// D at a stride drawn for them.
template <class D, class T>
Image<Elem<D>> outOrInPlace(Call& c, const Image<const T>& s, uint32_t w, uint32_t h, bool inPlace = true) {
    if (inPlace && c.chance(4)) return {c.alias<Elem<D>>(s.img), s.stride};
    return out<D>(c, w, h);
}

// ---- shapes every area has ----

// F(src, w, h, srcStride, X..., dst, dstStride).
template <class S, class D, class... X>
struct OneSrc {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<S>(c, w, h);
        auto d = out<D>(c, w, h);
        withValues<X...>(c, [&](auto... v) { c.call(F, s.img, w, h, s.stride, v..., d.img, d.stride); });
    }
};

// F(src, w, h, srcStride, dst, dstStride, X...); InPlace: sometimes dst = src.
template <class S, class D, bool InPlace, class... X>
struct OneSrcTail {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<S>(c, w, h);
        const Image<Elem<D>> d = outOrInPlace<D>(c, s, w, h, InPlace);
        withValues<X...>(c, [&](auto... v) { c.call(F, s.img, w, h, s.stride, d.img, d.stride, v...); });
    }
};

// ---- value drawers for the adapters' type lists ----

template <class T>
struct Any {
    using type = T;
    static T draw(Call& c) { return c.value<T>(); }
};
// An overflow policy: 0 or 1, sometimes another value, which is rejected.
struct Policy {
    using type = int32_t;
    static int32_t draw(Call& c);
};
// A policy a function takes whatever its value.
struct AnyPolicy {
    using type = int32_t;
    static int32_t draw(Call& c);
};
// A size or count argument over the full 32-bit range: one near 2^32 or
// 2^31 (where a size plus a little, or twice it, wraps 32 bits), any value,
// or one of any magnitude (the bits above a random one cleared), so that the
// sizes a call can still back come up as often as those it must refuse.
inline uint32_t anySize(Call& c) {
    const uint8_t k = c.in.byte();
    if (k < 40) return 0xFFFFFFFFu - c.in.below(16);
    if (k < 64) return 0x80000008u - c.in.below(16);
    const uint32_t v = c.in.u32();
    return k & 1 ? v : v >> c.in.below(32);
}

// A value in [Lo, Hi], sometimes (when Strict is false) outside.
template <class T, int Lo, int Hi, bool Strict = false>
struct In {
    using type = T;
    static T draw(Call& c) {
        if (!Strict && c.chance(10)) return c.value<T>();
        return T(Lo + int(c.in.below(uint32_t(Hi - Lo + 1))));
    }
};

}  // namespace fz
