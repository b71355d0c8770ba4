// The Halide pipelines: every variant against its per-element definition on
// every code target, the descriptor checks of the entries, the _argv,
// _metadata and _old_buffer_t entries, and the strip loop of the runtime
// hooks (order, WMU lock per strip, errors). The build of this test checks
// that every exported variant is declared in its area's public header as its
// pipeline is built.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "HalideRuntime.h"
#include "frame/halide/orv_halide.h"
#include "frame/halide/runtime_hooks.h"
#include "orvik.h"
#include "orvt.h"

#include "orv_halide_functions.h"  // generated: every hl_P

// Every variant P of every family's list, declared as hl_P is.
#define ORV_DECLARED_AS_BUILT(P) \
    static_assert(std::is_same_v<decltype(P), decltype(hl_##P)>, #P " is not declared as its pipeline is built");
// The included lists expand this once per pipeline. Just the first parameter is used, to build the
// names of the aligned and the UnAlign variant; the remaining ones are accepted and ignored. A
// mismatch between the public declaration and the built one stops the compilation.
#define ORV_PIPELINE(Op, generator, form, ...)     \
    ORV_DECLARED_AS_BUILT(orvik##Op##ZH_wmu128) \
    ORV_DECLARED_AS_BUILT(orvik##Op##ZH_UnAlign_wmu128)
#include "orv_halide_lists.inc"  // generated: every family's pipelines.def
#undef ORV_PIPELINE
#undef ORV_DECLARED_AS_BUILT

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// ---- code targets of the multi-target pipelines ----

// A pipeline picks its code target once per process, through
// halide_can_use_target_features. Level 0 lets it take its best target; each
// further level bans one more feature group: AVX-512, then AVX/AVX2, then
// SSE4.1 (the baseline remains). Levels above 0 run in a child process.
int g_level = 0;
// Lets the child process tell a restricted run from one in which the hook was never called and the
// ban had no effect.
int g_consulted = 0;  // calls of the hook below

// The features form a bit set in 64-bit words: feature 70 is bit 6 of word 1. A feature beyond the
// `count` words given is taken as not required, which also keeps the read inside the array.
bool hasFeature(const uint64_t* features, int count, int f) {
    return f / 64 < count && (features[f / 64] >> (f % 64)) & 1;
}

// Answers 0 for a target that needs a banned feature, so the pipeline has to try its next one;
// otherwise the default check against the real processor decides. The row is chosen by g_level,
// and a row has room for four features and the -1 that ends it, so a fifth ban needs a wider
// table.
int restrictedTargets(int count, const uint64_t* features) {
    ++g_consulted;
    static const int banned[][5] = {
        {-1},
        {halide_target_feature_avx512, halide_target_feature_avx512_skylake, -1},
        {halide_target_feature_avx512, halide_target_feature_avx512_skylake, halide_target_feature_avx2,
         halide_target_feature_avx, -1},
        {halide_target_feature_avx512, halide_target_feature_avx2, halide_target_feature_avx,
         halide_target_feature_sse41, -1},
    };
    for (int f : banned[g_level]) {
        if (f < 0) break;
        if (hasFeature(features, count, f)) return 0;
    }
    return halide_default_can_use_target_features(count, features);
}

// ---- descriptors ----

struct Desc {
    // Zero-initialised, so there is no device allocation and no dirty flag. The constructors do
    // not set the element type either; it stays zero.
    halide_buffer_t buf{};
    halide_dimension_t dim[3]{};
    // A plane of width × height elements of elemBytes at a byte stride.
    Desc(void* host, int32_t width, int32_t height, uint32_t strideBytes, uint32_t elemBytes) {
        buf.host = static_cast<uint8_t*>(host);
        buf.dimensions = 2;
        buf.dim = dim;
        dim[0] = {0, width, 1};
        // Halide strides count elements, not bytes: 512 bytes between rows of 2-byte elements
        // become 256. The byte stride must therefore be a multiple of the element size, or the
        // division would move the later rows.
        dim[1] = {0, height, int32_t(strideBytes / elemBytes)};
    }
    // An interleaved u8 image of n channels.
    Desc(void* host, int32_t width, int32_t height, uint32_t strideBytes, int n, bool) {
        // Channel c of pixel (x, y) lies at y * strideBytes + x * n + c. The byte stride can be
        // used as it is because the elements are single bytes. The unnamed bool is not read; it
        // sets this overload apart from the one for planes.
        buf.host = static_cast<uint8_t*>(host);
        buf.dimensions = 3;
        buf.dim = dim;
        dim[0] = {0, width, n};
        dim[1] = {0, height, int32_t(strideBytes)};
        dim[2] = {0, n, 1};
    }
    // buf.dim points at the dim array of the same object. A copied Desc would keep pointing into
    // the original, so copying is ruled out.
    Desc(const Desc&) = delete;
    halide_buffer_t* get() { return &buf; }
};

// ---- per-element definitions, exact in 64 bits ----

int64_t roundShift(int64_t p, int s) {  // round(p / 2^s), halves upward, s >= 1
    // The products here are at most 2^30 in magnitude, so a shift of 40 or more rounds to 0. The
    // early return also keeps the shifts below within the 64-bit range, since s can be as large as
    // 255.
    if (s >= 40) return 0;
    // Adds half the divisor and then shifts, which rounds down: 15 with s = 3 gives (15 + 4) >> 3
    // = 2, and -12 gives (-12 + 4) >> 3 = -1, so -1.5 goes up to -1.
    return (p + (int64_t(1) << (s - 1))) >> s;
}

// Brings a value into a range of `bits` bits. Saturating clamps it to the ends, so 65025 becomes
// 32767 in signed 16 bits. Wrapping keeps the low bits and, for a signed range, subtracts 2^bits
// when the top bit is set: 65025 - 65536 = -511.
int64_t satOrWrap(int64_t v, bool wrap, int bits, bool isSigned) {
    const int64_t lo = isSigned ? -(int64_t(1) << (bits - 1)) : 0;
    const int64_t hi = isSigned ? (int64_t(1) << (bits - 1)) - 1 : (int64_t(1) << bits) - 1;
    if (!wrap) return std::clamp(v, lo, hi);
    const uint64_t low = uint64_t(v) & ((uint64_t(1) << bits) - 1);
    return isSigned && low >> (bits - 1) ? int64_t(low) - (int64_t(1) << bits) : int64_t(low);
}

// p × 2^k, then wrapped or saturated; exact for any k.
int64_t scaleUp(int64_t p, int k, bool wrap, int bits, bool isSigned) {
    // With k >= bits the low bits are all zero, so the wrapped result is 0 whatever p is. The
    // shift is done on an unsigned number because a negative product may be shifted too.
    if (wrap) return k >= bits ? 0 : satOrWrap(int64_t(uint64_t(p) << k), true, bits, isSigned);
    if (p == 0) return 0;
    // From k = 32 on, a non-zero product is outside the ranges used here, so a huge number of the
    // same sign stands in for it and saturates. Below 32 the exact product still fits 64 bits:
    // 2^30 * 2^31 = 2^61. Zero was handled before, as it must not saturate.
    if (k >= 32) return satOrWrap(p > 0 ? INT64_MAX / 2 : INT64_MIN / 2, false, bits, isSigned);
    return satOrWrap(p * (int64_t(1) << k), false, bits, isSigned);
}

// Reference for the three multiply pipelines. A positive s divides by 2^s with rounding; zero or a
// negative s multiplies by 2^-s. Policy 0 wraps and every other value saturates. For 200 * 2 with
// s = -1 the scaled product is 800, which gives 255 in saturated u8 and 800 - 768 = 32 in wrapped
// u8.
int64_t multiply(int64_t a, int64_t b, int s, int policy, int bits, bool isSigned) {
    const int64_t p = a * b;
    if (s >= 1) return satOrWrap(roundShift(p, s), policy == 0, bits, isSigned);
    return scaleUp(p, -s, policy == 0, bits, isSigned);
}

// ---- the cases ----

struct Scalars {
    // The meaning of the two numbers depends on the pipeline: a shift and a policy, two weights,
    // or a shift and a flag. Entries that a pipeline does not use stay 0.
    int v[2] = {0, 0};
};

// Ties one pipeline to its reference. `scalars` draws parameters, `call` runs the chosen variant
// on the descriptors, and `ref` computes one output element in 64 bits. The number of entries in
// inBytes is the number of input planes, so the output descriptor sits right after them in the
// list given to `call`.
struct PipelineCase {
    const char* name;
    std::vector<uint32_t> inBytes;  // element bytes of each input plane
    uint32_t outBytes;
    int channels;  // > 1: interleaved u8 output
    bool signedIn, signedOut;
    std::function<Scalars(Rng&)> scalars;
    // The pipeline variant on the descriptors (inputs, then output).
    std::function<int(bool aligned, std::vector<halide_buffer_t*>&, const Scalars&)> call;
    // Output element from the input elements at the same (x, y), channel c.
    std::function<int64_t(const int64_t* in, int c, const Scalars&)> ref;
};

// Three times in four the shift comes from the list, which gathers values around 0, 8, 16 and 32,
// where element and register widths change the outcome. Otherwise it is any value of an int8_t.
// The index limit 18 must follow the length of the list.
int pickShift(Rng& rng) {
    static const int common[] = {-17, -16, -15, -9, -8, -7, -1, 0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33};
    return rng.range(0, 3) ? common[rng.range(0, 18)] : int(rng.range(-128, 127));
}
// The values 2 and 255 are there because any policy other than 0 has to saturate, not just 1.
int pickPolicy(Rng& rng) {
    static const int p[] = {0, 1, 0, 1, 2, 255};
    return p[rng.range(0, 5)];
}

// Reads a variable named `aligned` from the place where it is used, so each `call` lambda must
// keep that parameter name.
#define ORV_VARIANTS(P) (aligned ? P##ZH_wmu128 : P##ZH_UnAlign_wmu128)

// The order of the entries matters: the table of exact values further down picks its pipeline by
// index, from 0 for ElementMultiplyu8 to 8 for ChannelCombine4Planesu8. Inserting an entry in the
// middle would shift those numbers.
const std::vector<PipelineCase>& cases() {
    static const std::vector<PipelineCase> all = {
        {"ElementMultiplyu8",
         {1, 1},
         1,
         1,
         false,
         false,
         [](Rng& r) {
             return Scalars{{pickShift(r), pickPolicy(r)}};
         },
         [](bool aligned, auto& b, const Scalars& s) {
             return ORV_VARIANTS(orvikElementMultiplyu8)(b[0], b[1], int8_t(s.v[0]), uint8_t(s.v[1]), b[2]);
         },
         [](const int64_t* in, int, const Scalars& s) { return multiply(in[0], in[1], s.v[0], s.v[1], 8, false); }},
        {"ElementMultiplyu8s16",
         {1, 1},
         2,
         1,
         false,
         true,
         [](Rng& r) {
             return Scalars{{pickShift(r), pickPolicy(r)}};
         },
         [](bool aligned, auto& b, const Scalars& s) {
             return ORV_VARIANTS(orvikElementMultiplyu8s16)(b[0], b[1], int8_t(s.v[0]), uint8_t(s.v[1]), b[2]);
         },
         [](const int64_t* in, int, const Scalars& s) { return multiply(in[0], in[1], s.v[0], s.v[1], 16, true); }},
        {"ElementMultiplys16",
         {2, 2},
         2,
         1,
         true,
         true,
         [](Rng& r) {
             return Scalars{{pickShift(r), pickPolicy(r)}};
         },
         [](bool aligned, auto& b, const Scalars& s) {
             return ORV_VARIANTS(orvikElementMultiplys16)(b[0], b[1], int8_t(s.v[0]), uint8_t(s.v[1]), b[2]);
         },
         [](const int64_t* in, int, const Scalars& s) { return multiply(in[0], in[1], s.v[0], s.v[1], 16, true); }},
        {"AddWeightedu8",
         {1, 1},
         1,
         1,
         false,
         false,
         [](Rng& r) {
             // Weights count in 1/256, so 256 stands for 1.0 and 128 for one half. The list adds
             // zero, both signs and the two ends of int16_t; half of the draws are uniform over
             // the whole int16_t range instead.
             static const int w[] = {0, 1, -1, 128, 256, -256, 32767, -32768, 77, -300};
             auto pick = [&] { return r.range(0, 1) ? w[r.range(0, 9)] : int(r.range(-32768, 32767)); };
             return Scalars{{pick(), pick()}};
         },
         [](bool aligned, auto& b, const Scalars& s) {
             return ORV_VARIANTS(orvikAddWeightedu8)(b[0], b[1], int16_t(s.v[0]), int16_t(s.v[1]), b[2]);
         },
         [](const int64_t* in, int, const Scalars& s) {
             // Adding 128 before the shift rounds to the nearest whole number. For 100 and 101
             // with weights 128 and 128 this is (12800 + 12928 + 128) >> 8 = 101. The clamp comes
             // last, so a negative sum gives 0.
             return std::clamp<int64_t>((in[0] * s.v[0] + in[1] * s.v[1] + 128) >> 8, 0, 255);
         }},
        {"AddSquaredu8u16",
         {1, 2},
         2,
         1,
         false,
         false,
         [](Rng& r) {
             // The second scalar acts as a flag: 0 selects a right shift and any other value a
             // left shift. The 7 checks that values other than 1 count as set.
             const int c = r.range(0, 2) ? int(r.range(0, 1)) : 7;
             const int sf = r.range(0, 2) ? int(r.range(0, 20)) : int(r.range(0, 255));
             // For the left shift the amount is passed negated in a byte, so a shift by 16 becomes
             // 240. For the right shift it is passed as it is.
             return Scalars{{c ? int(uint8_t(-int(r.range(0, 20)))) : sf, c}};
         },
         [](bool aligned, auto& b, const Scalars& s) {
             return ORV_VARIANTS(orvikAddSquaredu8u16)(b[0], b[1], uint8_t(s.v[0]), uint8_t(s.v[1]), b[2]);
         },
         [](const int64_t* in, int, const Scalars& s) {
             // The square is at most 65025. A right shift by 0 skips the rounding, because
             // roundShift needs s >= 1. For the left shift, (256 - 240) & 255 gives back 16, and a
             // byte of 0 means no shift. The shifted term is capped at 17 bits, or 131071, which
             // is still above 65535, so the cap cannot hide the saturation of the final sum.
             const int64_t q = in[0] * in[0];
             int64_t t;
             if (s.v[1] == 0)
                 t = s.v[0] == 0 ? q : roundShift(q, s.v[0]);
             else
                 t = scaleUp(q, (256 - s.v[0]) & 255, false, 17, false);
             return std::min<int64_t>(in[1] + t, 65535);
         }},
        {"ConvertDepths16u8",
         {2},
         1,
         1,
         true,
         false,
         [](Rng& r) {
             return Scalars{{int(r.range(0, 3) ? r.range(0, 16) : r.range(0, 255)), pickPolicy(r)}};
         },
         [](bool aligned, auto& b, const Scalars& s) {
             return ORV_VARIANTS(orvikConvertDepths16u8)(b[0], uint8_t(s.v[0]), uint8_t(s.v[1]), b[1]);
         },
         [](const int64_t* in, int, const Scalars& s) {
             // Shifting an int16_t by 15 leaves 0 or -1, and larger shifts change nothing more, so
             // the amount is capped there. For -17 and a shift of 4 the value is -2, which policy
             // 0 turns into 254 and the others into 0.
             const int64_t t = in[0] >> std::min(s.v[0], 15);
             return s.v[1] == 0 ? t & 0xff : std::clamp<int64_t>(t, 0, 255);
         }},
        {"ConvertDepthu8s16",
         {1},
         2,
         1,
         false,
         true,
         [](Rng& r) {
             // This pipeline takes no policy and always saturates; the second scalar is just a
             // placeholder. Shifts of 0 to 9 are drawn most often because 255 still fits at 7
             // (32640) and saturates at 8.
             return Scalars{{int(r.range(0, 3) ? r.range(0, 9) : r.range(0, 255)), 0}};
         },
         [](bool aligned, auto& b, const Scalars& s) {
             return ORV_VARIANTS(orvikConvertDepthu8s16)(b[0], uint8_t(s.v[0]), b[1]);
         },
         [](const int64_t* in, int, const Scalars& s) { return scaleUp(in[0], s.v[0], false, 16, true); }},
        {"ChannelCombine3Planesu8",
         {1, 1, 1},
         1,
         3,
         false,
         false,
         [](Rng&) { return Scalars{}; },
         [](bool aligned, auto& b, const Scalars&) {
             return ORV_VARIANTS(orvikChannelCombine3Planesu8)(b[0], b[1], b[2], b[3]);
         },
         [](const int64_t* in, int c, const Scalars&) { return in[c]; }},
        {"ChannelCombine4Planesu8",
         {1, 1, 1, 1},
         1,
         4,
         false,
         false,
         [](Rng&) { return Scalars{}; },
         [](bool aligned, auto& b, const Scalars&) {
             return ORV_VARIANTS(orvikChannelCombine4Planesu8)(b[0], b[1], b[2], b[3], b[4]);
         },
         [](const int64_t* in, int c, const Scalars&) { return in[c]; }},
    };
    return all;
}

// The two-byte case goes through memcpy because the images can start at odd offsets, where reading
// through a uint16_t pointer would not be allowed. The sign is applied after the load, so the same
// bytes serve signed and unsigned planes.
int64_t loadElem(const uint8_t* p, uint32_t bytes, bool isSigned) {
    if (bytes == 1) return isSigned ? int64_t(int8_t(*p)) : int64_t(*p);
    uint16_t v;
    std::memcpy(&v, p, 2);
    return isSigned ? int64_t(int16_t(v)) : int64_t(v);
}
// Keeps the low bits and needs no signedness: -32768 is stored as 0x8000, and loadElem turns it
// back when asked for a signed element.
void storeElem(uint8_t* p, uint32_t bytes, int64_t v) {
    if (bytes == 1) {
        *p = uint8_t(v);
    } else {
        const uint16_t u = uint16_t(v);
        std::memcpy(p, &u, 2);
    }
}

// A stride for a row of rowBytes: aligned variant multiples of 128 bytes,
// otherwise any whole number of elements at or above the row.
uint32_t pickStride(Rng& rng, uint32_t rowBytes, uint32_t elem, bool aligned) {
    // A row of 130 bytes gets 256, 384 or 512 bytes here: the next multiple of 128 plus up to two
    // more vectors of padding.
    if (aligned) return (rowBytes + 127) / 128 * 128 + 128 * uint32_t(rng.range(0, 2));
    switch (rng.range(0, 2)) {
        case 0:
            return rowBytes;
        case 1:
            return rowBytes + elem * uint32_t(rng.range(1, 70));
        default:
            return (rowBytes + 127) / 128 * 128;
    }
}

// Holds the images after runCase returns, so that the caller can compare the output and look for
// damage around the inputs and the output.
struct CaseRun {
    std::vector<GuardedImage> in;
    std::unique_ptr<GuardedImage> out, expected;
};

// One call of the case on a random geometry: images, descriptors, result,
// expected output. Returns the pipeline's result.
int runCase(const PipelineCase& pc, bool aligned, uint32_t w, uint32_t h, Rng& rng, CaseRun& run, const Scalars& s) {
    const uint32_t outRow = w * pc.outBytes * pc.channels;
    const uint32_t outStride = pickStride(rng, outRow, pc.outBytes, aligned);
    // The unaligned variant starts at a random byte offset three times in four; the aligned one
    // needs offset 0.
    auto offset = [&] { return aligned ? 0u : uint32_t(rng.range(0, 3) ? rng.range(0, 127) : 0); };
    run.in.clear();
    std::vector<Desc*> descs;
    std::vector<halide_buffer_t*> bufs;
    for (uint32_t eb : pc.inBytes) {
        run.in.emplace_back(w * eb, h, pickStride(rng, w * eb, eb, aligned), offset());
        run.in.back().fillRandom(rng);
    }
    run.out = std::make_unique<GuardedImage>(outRow, h, outStride, offset());
    // A known filler makes an element that the pipeline left unwritten differ from the reference,
    // unless the expected bytes happen to be the filler.
    run.out->fill(0x3c);
    run.expected = std::make_unique<GuardedImage>(outRow, h, outStride, 0);
    // The descriptors are made after all inputs are in the vector, because the vector may move its
    // elements while it grows. The position of `im` in the vector finds its element size.
    for (auto& im : run.in)
        descs.push_back(new Desc(im.data(), int32_t(w), int32_t(h), im.stride(), pc.inBytes[&im - &run.in[0]]));
    if (pc.channels > 1)
        descs.push_back(new Desc(run.out->data(), int32_t(w), int32_t(h), outStride, pc.channels, true));
    else
        descs.push_back(new Desc(run.out->data(), int32_t(w), int32_t(h), outStride, pc.outBytes));
    for (Desc* d : descs) bufs.push_back(d->get());
    const int result = pc.call(aligned, bufs, s);
    for (Desc* d : descs) delete d;

    // Room for the four planes of the widest pipeline; a case with more inputs needs a larger
    // array.
    int64_t vals[4];
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            for (size_t i = 0; i < run.in.size(); ++i)
                vals[i] = loadElem(run.in[i].row(y) + x * pc.inBytes[i], pc.inBytes[i], pc.signedIn);
            // The channel is passed to the reference, which the combining pipelines use to pick
            // the input plane. The other pipelines have one channel and ignore it.
            for (int c = 0; c < pc.channels; ++c)
                storeElem(run.expected->row(y) + (x * pc.channels + c) * pc.outBytes, pc.outBytes, pc.ref(vals, c, s));
        }
    return result;
}

class HalidePipelines : public orvt::PlatformTest {};

// Returns the message from the enclosing function, so it works just in functions that return a
// string. Reporting by string lets the same checks run in the test itself and in a child process,
// which prints the text and turns it into an exit code.
#define ORVT_CHECK(cond, what)                                          \
    do {                                                                \
        if (!(cond)) return (::testing::Message() << what).GetString(); \
    } while (0)

// Every variant: widths at and just above one group and not multiples of
// 128, odd and even heights, padded rows with canaries. Returns the first
// failure, or nothing.
std::string checkEveryVariant(uint64_t seed) {
    // 128 columns and 2 rows are the smallest output tried, since the entries refuse 127 columns
    // and 1 row. Widths such as 129 and 257 leave a single column after whole groups of 128, and
    // 383 falls one short of three groups.
    static const uint32_t widths[] = {128, 129, 130, 200, 255, 256, 257, 383, 515};
    static const uint32_t heights[] = {2, 3, 4, 5, 20, 21, 33};
    Rng rng(seed);
    for (const PipelineCase& pc : cases())
        for (bool aligned : {true, false})
            for (int k = 0; k < 8; ++k) {
                const uint32_t w = widths[rng.range(0, 8)], h = heights[rng.range(0, 6)];
                // Drawn from the same generator as the geometry, so a fixed seed replays the same
                // series of cases.
                const Scalars s = pc.scalars(rng);
                CaseRun run;
                const int result = runCase(pc, aligned, w, h, rng, run, s);
                const std::string ctx = (::testing::Message() << pc.name << (aligned ? " aligned " : " UnAlign ") << w
                                                              << "x" << h << " scalars " << s.v[0] << "," << s.v[1])
                                            .GetString();
                ORVT_CHECK(result == 0, ctx << ": result " << result);
                const auto same = orvt::sameRows(*run.expected, *run.out, pc.outBytes);
                ORVT_CHECK(same, ctx << ": " << same.message());
                for (auto& im : run.in) ORVT_CHECK(orvt::intact(im), ctx << ": input damaged");
                const auto kept = orvt::intact(*run.out);
                ORVT_CHECK(kept, ctx << ": " << kept.message());
            }
    return "";
}

// Memory of `bytes` bytes between two inaccessible pages: starting at the
// first accessible byte (head) or ending at the last one (tail).
class Fenced {
public:
    // Rounds the size up to whole pages and adds one page on each side. With 4096-byte pages, 2688
    // bytes need one inner page, 12288 bytes are mapped in all, and the tail form starts 4096 -
    // 2688 = 1408 bytes into the inner page, so its last byte touches the fence.
    Fenced(size_t bytes, bool tail) {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t inner = (bytes + page - 1) / page * page;
        len_ = inner + 2 * page;
        base_ = static_cast<uint8_t*>(mmap(nullptr, len_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(base_, page, PROT_NONE);
        mprotect(base_ + page + inner, page, PROT_NONE);
        data_ = tail ? base_ + page + inner - bytes : base_ + page;
    }
    ~Fenced() { munmap(base_, len_); }
    // The destructor unmaps the range, so a second owner of the same pointers would unmap it
    // twice.
    Fenced(const Fenced&) = delete;
    uint8_t* data() const { return data_; }

private:
    uint8_t* base_;
    uint8_t* data_;
    size_t len_;
};

// No pipeline reads or writes a byte outside its images: packed rows whose
// first byte follows, or whose last byte precedes, an inaccessible page (the
// aligned variant needs 128-byte rows, so only its first rows are fenced).
std::string checkNothingOutside(uint64_t seed) {
    Rng rng(seed);
    for (const PipelineCase& pc : cases())
        for (bool aligned : {true, false})
            for (bool tail : {false, true}) {
                // Memory that ends at the fence rarely starts at a multiple of 128. For 130
                // columns of u8 in 21 rows it would be 20 * 256 + 130 = 5250 bytes, which is 2
                // more than 41 vectors.
                if (aligned && tail) continue;
                for (uint32_t w : {128u, 130u, 257u}) {
                    const uint32_t h = 21;
                    auto strideOf = [&](uint32_t rowBytes) {
                        return aligned ? (rowBytes + 127) / 128 * 128 : rowBytes;
                    };
                    std::vector<std::unique_ptr<Fenced>> mem;
                    std::vector<std::unique_ptr<Desc>> descs;
                    std::vector<halide_buffer_t*> bufs;
                    for (uint32_t eb : pc.inBytes) {
                        const uint32_t stride = strideOf(w * eb);
                        // The last row counts without its padding. Including the padding would put
                        // a gap between the last element and the fence, and a small overrun would
                        // go unnoticed.
                        const size_t bytes = size_t(h - 1) * stride + w * eb;
                        mem.push_back(std::make_unique<Fenced>(bytes, tail));
                        rng.fill(mem.back()->data(), bytes);
                        descs.push_back(std::make_unique<Desc>(mem.back()->data(), int32_t(w), int32_t(h), stride, eb));
                    }
                    const uint32_t outRow = w * pc.outBytes * pc.channels, outStride = strideOf(outRow);
                    // The output is fenced like the inputs, so stray writes are caught as well as
                    // stray reads.
                    mem.push_back(std::make_unique<Fenced>(size_t(h - 1) * outStride + outRow, tail));
                    uint8_t* out = mem.back()->data();
                    descs.push_back(
                        pc.channels > 1
                            ? std::make_unique<Desc>(out, int32_t(w), int32_t(h), outStride, pc.channels, true)
                            : std::make_unique<Desc>(out, int32_t(w), int32_t(h), outStride, pc.outBytes));
                    for (auto& d : descs) bufs.push_back(d->get());
                    // An access to a fenced page ends the process with a signal, so just the
                    // result code is looked at here; the values themselves are compared in
                    // checkEveryVariant.
                    const int result = pc.call(aligned, bufs, pc.scalars(rng));
                    ORVT_CHECK(result == 0, pc.name << " " << w << ": result " << result);
                }
            }
    return "";
}

// The hook that bans features is not installed here, so the pipelines take the best target of the
// machine. The other targets need processes of their own.
TEST_F(HalidePipelines, EveryVariantMatchesItsDefinition) {
    EXPECT_EQ(checkEveryVariant(0x4a11de), "");
    EXPECT_EQ(checkNothingOutside(0xfe), "");
}

// The same on the other code targets, each in a fresh process where the
// pipelines have not chosen yet.
void checkAtLevel(int level) {
    // The level and the hook must be in place before the first pipeline call, because the choice
    // of target is made once and then kept for the life of the process.
    g_level = level;
    halide_set_custom_can_use_target_features(restrictedTargets);
    std::string failure = checkEveryVariant(0x4a11de + level);
    if (failure.empty()) failure = checkNothingOutside(0xfe + level);
    // Without this check a child whose pipelines never called the hook would pass while testing
    // the default target again.
    if (failure.empty() && g_consulted == 0) failure = "the pipelines did not ask which target to take";
    // The text goes to stderr, where the death test collects it and shows it if the exit code is
    // not the expected one. _Exit then leaves at once, without running destructors or exit
    // handlers.
    std::fprintf(stderr, "%s", failure.c_str());
    std::_Exit(failure.empty() ? 0 : 1);
}

TEST(HalidePipelinesDeathTest, EveryCodeTarget) {
    // The threadsafe style starts the test program anew for each child. A plain fork would inherit
    // the targets already chosen by tests that ran earlier in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Levels 1 to 3 index the rows of the banned table; a new row there needs a higher limit here.
    for (int level = 1; level <= 3; ++level)
        EXPECT_EXIT(checkAtLevel(level), ::testing::ExitedWithCode(0), "") << "level " << level;
}

// The values the definitions single out.
TEST_F(HalidePipelines, ExactValues) {
    // The lists may be shorter than four entries; the rest is zero and is not used, because the
    // loops stop at the number of input planes and channels.
    struct Value {
        int pipeline;  // index into cases()
        Scalars s;
        int64_t in[4];
        int64_t out[4];  // per channel
    };
    // Some of the values traced: 16 * 8 = 128 with a shift of 8 is exactly one half and rounds up
    // to 1. 255 * 255 = 65025 with a shift of 8 gives (65025 + 128) >> 8 = 254. -32768 squared
    // with a shift of 15 is 32768, which saturates to 32767 or wraps to -32768. For
    // AddSquaredu8u16 with a shift of 15, (65025 + 16384) >> 15 = 2, and adding 100 gives 102.
    static const Value values[] = {
        {0, {{8, 0}}, {1, 1}, {0}},
        {0, {{8, 0}}, {16, 8}, {1}},
        {0, {{0, 0}}, {255, 255}, {1}},
        {0, {{0, 1}}, {255, 255}, {255}},
        {0, {{-1, 1}}, {200, 2}, {255}},
        {0, {{-1, 0}}, {200, 2}, {32}},
        {0, {{8, 1}}, {255, 255}, {254}},
        {0, {{3, 2}}, {255, 255}, {255}},  // any policy but 0 saturates the rounded quotient
        {0, {{3, 2}}, {3, 5}, {2}},
        {2, {{15, 1}}, {-32768, -32768}, {32767}},
        {2, {{15, 0}}, {-32768, -32768}, {-32768}},
        {1, {{0, 1}}, {255, 255}, {32767}},
        {1, {{0, 0}}, {255, 255}, {-511}},
        {1, {{2, 2}}, {255, 255}, {16256}},  // scale >= 1: the rounded quotient whatever the policy
        {3, {{128, 128}}, {100, 101}, {101}},
        {3, {{-256, 0}}, {200, 7}, {0}},
        {4, {{8, 0}}, {255, 0}, {254}},
        {4, {{9, 0}}, {16, 0}, {1}},     // 256 / 512 rounds up
        {4, {{10, 0}}, {255, 0}, {64}},  // the rounding term never wraps
        {4, {{15, 0}}, {255, 100}, {102}},
        {4, {{0, 1}}, {255, 65535}, {65535}},
        {4, {{0, 1}}, {3, 10}, {19}},
        {4, {{uint8_t(-16), 1}}, {1, 0}, {65535}},
        {5, {{0, 0}}, {-1}, {255}},
        {5, {{0, 1}}, {-1}, {0}},
        {5, {{0, 0}}, {300}, {44}},
        {5, {{0, 1}}, {300}, {255}},
        {5, {{4, 0}}, {-17}, {254}},
        {5, {{4, 1}}, {-17}, {0}},
        {5, {{4, 0}}, {-256}, {240}},
        {6, {{7, 0}}, {255}, {32640}},
        {6, {{8, 0}}, {255}, {32767}},
        {6, {{8, 0}}, {127}, {32512}},
        {6, {{31, 0}}, {0}, {0}},
        {8, {}, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Value& v : values) {
        const PipelineCase& pc = cases()[v.pipeline];
        // The reference is checked against the literal first. If it is wrong the failure names it,
        // and is not mistaken for an error of the pipeline. Channel 0 is enough here, since the
        // loop below compares all channels of the real output.
        EXPECT_EQ(pc.ref(v.in, 0, v.s), v.out[0]) << pc.name << " reference, scalars " << v.s.v[0] << "," << v.s.v[1];
        // The same value in every element of a 130 × 3 image, both variants.
        for (bool aligned : {true, false}) {
            std::vector<GuardedImage> in;
            std::vector<Desc*> descs;
            std::vector<halide_buffer_t*> bufs;
            for (size_t i = 0; i < pc.inBytes.size(); ++i) {
                // 384 is a multiple of 128 and holds 130 elements of either size, 130 or 260
                // bytes. Offset 3 puts the rows of the unaligned variant at odd addresses, even
                // for 2-byte elements.
                in.emplace_back(130 * pc.inBytes[i], 3, 384, aligned ? 0 : 3);
                for (uint32_t y = 0; y < 3; ++y)
                    for (uint32_t x = 0; x < 130; ++x)
                        storeElem(in[i].row(y) + x * pc.inBytes[i], pc.inBytes[i], v.in[i]);
                descs.push_back(new Desc(in[i].data(), 130, 3, 384, pc.inBytes[i]));
            }
            // 640 is five times 128 and holds the widest row, 130 pixels of four channels, which
            // is 520 bytes.
            GuardedImage out(130 * pc.outBytes * pc.channels, 3, 640, aligned ? 0 : 5);
            descs.push_back(pc.channels > 1 ? new Desc(out.data(), 130, 3, 640, pc.channels, true)
                                            : new Desc(out.data(), 130, 3, 640, pc.outBytes));
            for (Desc* d : descs) bufs.push_back(d->get());
            ASSERT_EQ(pc.call(aligned, bufs, v.s), 0);
            for (Desc* d : descs) delete d;
            for (uint32_t y = 0; y < 3; ++y)
                for (uint32_t x = 0; x < 130; ++x)
                    for (int c = 0; c < pc.channels; ++c)
                        ASSERT_EQ(loadElem(out.row(y) + (x * pc.channels + c) * pc.outBytes, pc.outBytes, pc.signedOut),
                                  v.out[c])
                            << pc.name << " at " << x << "," << y << " scalars " << v.s.v[0] << "," << v.s.v[1];
            ASSERT_TRUE(orvt::intact(out));
        }
    }
}

// ---- descriptor checks ----

struct WeightedFixture {
    // A geometry that both variants accept: 256 columns, 20 rows and 256 bytes from row to row.
    // The images are declared before the descriptors because members are initialised in that order
    // and the descriptors take the image addresses.
    GuardedImage a{256, 20, 256}, b{256, 20, 256}, o{256, 20, 256};
    Desc da{a.data(), 256, 20, 256, 1}, db{b.data(), 256, 20, 256, 1}, dout{o.data(), 256, 20, 256, 1};
    WeightedFixture() { o.fill(0x11); }
    // The weights 256 and 0 stand for 1.0 and 0.0, so an accepted call copies the first input: (v
    // * 256 + 128) >> 8 = v.
    int call(bool aligned) {
        return (aligned ? orvikAddWeightedu8ZH_wmu128 : orvikAddWeightedu8ZH_UnAlign_wmu128)(da.get(), db.get(), 256, 0,
                                                                                             dout.get());
    }
    bool untouched() const {
        for (uint32_t y = 0; y < 20; ++y)
            for (uint32_t x = 0; x < 256; ++x)
                if (o.row(y)[x] != 0x11) return false;
        return true;
    }
};

TEST_F(HalidePipelines, EntriesRejectDescriptorsTheCodeCannotServe) {
    // One defect per entry. `spoil` changes a single field of a valid fixture, so the expected
    // code can be traced to that field.
    struct Bad {
        const char* what;
        bool aligned;
        std::function<void(WeightedFixture&)> spoil;
        int code;
    };
    static const Bad bad[] = {
        {"null input", false, [](WeightedFixture& f) { f.da.buf.host = nullptr; }, halide_error_code_host_is_null},
        {"output of 127 columns", false, [](WeightedFixture& f) { f.dout.dim[0].extent = 127; },
         halide_error_code_bad_dimensions},
        {"output of 1 row", false, [](WeightedFixture& f) { f.dout.dim[1].extent = 1; },
         halide_error_code_bad_dimensions},
        {"input narrower than the output", false, [](WeightedFixture& f) { f.db.dim[0].extent = 255; },
         halide_error_code_access_out_of_bounds},
        {"input shorter than the output", false, [](WeightedFixture& f) { f.da.dim[1].extent = 19; },
         halide_error_code_access_out_of_bounds},
        {"input starting at row 1", false, [](WeightedFixture& f) { f.da.dim[1].min = 1; },
         halide_error_code_access_out_of_bounds},
        {"x stride 2", false, [](WeightedFixture& f) { f.da.dim[0].stride = 2; },
         halide_error_code_constraint_violated},
        {"three dimensions", false, [](WeightedFixture& f) { f.db.buf.dimensions = 3; },
         halide_error_code_bad_dimensions},
        {"aligned variant, host off by one", true, [](WeightedFixture& f) { f.db.buf.host += 1; },
         halide_error_code_unaligned_host_ptr},
        {"aligned variant, rows 200 bytes apart", true, [](WeightedFixture& f) { f.dout.dim[1].stride = 200; },
         halide_error_code_constraint_violated},
    };
    for (const Bad& c : bad) {
        // A new fixture per entry, so that the change made for one defect does not carry over into
        // the next.
        WeightedFixture f;
        c.spoil(f);
        orvt::LogCapture log;
        EXPECT_EQ(f.call(c.aligned), c.code) << c.what;
        EXPECT_TRUE(log.has("Halide error", 4)) << c.what << "\n" << log.dump();
        // A refusal has to come before any output is written, so the filler from the constructor
        // must still be there.
        EXPECT_TRUE(f.untouched()) << c.what;
    }
    WeightedFixture ok;
    // A null descriptor has a code of its own, different from that of a descriptor whose host
    // pointer is null.
    EXPECT_EQ(orvikAddWeightedu8ZH_UnAlign_wmu128(nullptr, ok.db.get(), 1, 1, ok.dout.get()),
              halide_error_code_buffer_argument_is_null);
    // The unspoiled fixture must pass in both variants. Otherwise the refusals above could have
    // come from the geometry and not from the defects.
    EXPECT_EQ(ok.call(true), 0);
    EXPECT_EQ(ok.call(false), 0);
}

// ---- _argv, _metadata, _old_buffer_t ----

TEST_F(HalidePipelines, ArgvRunsThePipeline) {
    Rng rng(7);
    GuardedImage a(200, 21, 256), b(200, 21, 256), viaArgv(400, 21, 512), direct(400, 21, 512);
    a.fillRandom(rng);
    b.fillRandom(rng);
    Desc da(a.data(), 200, 21, 256, 1), db(b.data(), 200, 21, 256, 1);
    // The outputs hold 16-bit elements: rows of 400 bytes, 512 bytes apart, which the descriptors
    // turn into a stride of 256 elements.
    Desc d1(viaArgv.data(), 200, 21, 512, 2), d2(direct.data(), 200, 21, 512, 2);
    int8_t scale = 3;
    uint8_t policy = 1;
    // The array follows the order of the parameters. Buffers go in as their descriptor pointers,
    // scalars as pointers to their values, so `scale` and `policy` must outlive the call and have
    // exactly the types the pipeline reads.
    void* args[] = {da.get(), db.get(), &scale, &policy, d1.get()};
    EXPECT_EQ(orvikElementMultiplyu8s16ZH_wmu128_argv(args), 0);
    EXPECT_EQ(orvikElementMultiplyu8s16ZH_wmu128(da.get(), db.get(), scale, policy, d2.get()), 0);
    EXPECT_TRUE(orvt::sameRows(direct, viaArgv, 2));
    // A missing scalar pointer must give a negative result and not be read.
    args[2] = nullptr;
    EXPECT_LT(orvikElementMultiplyu8s16ZH_wmu128_argv(args), 0);
}

TEST_F(HalidePipelines, MetadataRecords) {
    // The numbers are those of the Halide runtime. For kind, 0 is an input scalar, 1 an input
    // buffer and 2 an output buffer; for code, 0 is a signed and 1 an unsigned integer. Scalars
    // have 0 dimensions.
    struct Arg {
        const char* name;
        int kind, dims, code, bits;
    };
    struct Meta {
        const halide_filter_metadata_t* (*fn)();
        const char* name;
        std::vector<Arg> args;
    };
    // One variant of each of the nine pipelines, aligned for some and UnAlign for others. The
    // outputs of the combining pipelines have three dimensions because the channel is one of them.
    const std::vector<Meta> metas = {
        {orvikElementMultiplyu8ZH_wmu128_metadata,
         "orvikElementMultiplyu8ZH_wmu128",
         {{"Im1", 1, 2, 1, 8},
          {"Im2", 1, 2, 1, 8},
          {"scaleFactor", 0, 0, 0, 8},
          {"policy", 0, 0, 1, 8},
          {"output", 2, 2, 1, 8}}},
        {orvikElementMultiplys16ZH_UnAlign_wmu128_metadata,
         "orvikElementMultiplys16ZH_UnAlign_wmu128",
         {{"Im1", 1, 2, 0, 16},
          {"Im2", 1, 2, 0, 16},
          {"scaleFactor", 0, 0, 0, 8},
          {"policy", 0, 0, 1, 8},
          {"output", 2, 2, 0, 16}}},
        {orvikElementMultiplyu8s16ZH_UnAlign_wmu128_metadata,
         "orvikElementMultiplyu8s16ZH_UnAlign_wmu128",
         {{"Im1", 1, 2, 1, 8},
          {"Im2", 1, 2, 1, 8},
          {"scaleFactor", 0, 0, 0, 8},
          {"policy", 0, 0, 1, 8},
          {"output", 2, 2, 0, 16}}},
        {orvikAddWeightedu8ZH_UnAlign_wmu128_metadata,
         "orvikAddWeightedu8ZH_UnAlign_wmu128",
         {{"Im1", 1, 2, 1, 8},
          {"Im2", 1, 2, 1, 8},
          {"alpha", 0, 0, 0, 16},
          {"beta", 0, 0, 0, 16},
          {"output", 2, 2, 1, 8}}},
        {orvikAddSquaredu8u16ZH_wmu128_metadata,
         "orvikAddSquaredu8u16ZH_wmu128",
         {{"Im1", 1, 2, 1, 8},
          {"Im2", 1, 2, 1, 16},
          {"scaleFactor", 0, 0, 1, 8},
          {"c", 0, 0, 1, 8},
          {"output", 2, 2, 1, 16}}},
        {orvikConvertDepths16u8ZH_wmu128_metadata,
         "orvikConvertDepths16u8ZH_wmu128",
         {{"Im", 1, 2, 0, 16}, {"shiftFactor", 0, 0, 1, 8}, {"policy", 0, 0, 1, 8}, {"output", 2, 2, 1, 8}}},
        {orvikConvertDepthu8s16ZH_UnAlign_wmu128_metadata,
         "orvikConvertDepthu8s16ZH_UnAlign_wmu128",
         {{"Im", 1, 2, 1, 8}, {"shiftFactor", 0, 0, 1, 8}, {"output", 2, 2, 0, 16}}},
        {orvikChannelCombine3Planesu8ZH_wmu128_metadata,
         "orvikChannelCombine3Planesu8ZH_wmu128",
         {{"r", 1, 2, 1, 8}, {"g", 1, 2, 1, 8}, {"b", 1, 2, 1, 8}, {"o", 2, 3, 1, 8}}},
        {orvikChannelCombine4Planesu8ZH_UnAlign_wmu128_metadata,
         "orvikChannelCombine4Planesu8ZH_UnAlign_wmu128",
         {{"r", 1, 2, 1, 8}, {"g", 1, 2, 1, 8}, {"b", 1, 2, 1, 8}, {"a", 1, 2, 1, 8}, {"o", 2, 3, 1, 8}}},
    };
    for (const Meta& m : metas) {
        const halide_filter_metadata_t* md = m.fn();
        ASSERT_NE(md, nullptr);
        EXPECT_EQ(md->version, 0) << m.name;
        EXPECT_STREQ(md->name, m.name);
        EXPECT_STREQ(md->target, "korrin-32-noos-wmu_128-wmu_v66-no_asserts-no_bounds_query");
        // Must hold before the loop, which indexes the argument array by the length of the
        // expected list.
        ASSERT_EQ(md->num_arguments, int(m.args.size())) << m.name;
        // The records are read through the version 0 layout of the argument structure, which fits
        // the version number checked above.
        const auto* args = reinterpret_cast<const halide_filter_argument_t_v0*>(md->arguments);
        for (size_t i = 0; i < m.args.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << m.name << " argument " << i);
            EXPECT_STREQ(args[i].name, m.args[i].name);
            EXPECT_EQ(args[i].kind, m.args[i].kind);
            EXPECT_EQ(args[i].dimensions, m.args[i].dims);
            EXPECT_EQ(args[i].type.code, m.args[i].code);
            EXPECT_EQ(args[i].type.bits, m.args[i].bits);
            EXPECT_EQ(args[i].type.lanes, 1);
            EXPECT_EQ(args[i].min, nullptr);
            EXPECT_EQ(args[i].max, nullptr);
            // Scalars carry a default value, expected to be zero across all 64 bits whatever the
            // scalar's own width. Buffers carry none. The pointer is asserted first because the
            // next line reads through it.
            if (m.args[i].kind == 0) {
                ASSERT_NE(args[i].def, nullptr);
                EXPECT_EQ(args[i].def->u.u64, 0u);
            } else {
                EXPECT_EQ(args[i].def, nullptr);
            }
        }
    }
}

// Describes an image in the older buffer_t form. Strides count elements here too, so 640 bytes
// between rows of 2-byte elements become 320. The fields not set, among them the device handle and
// the minimum coordinates, stay zero.
buffer_t legacyPlane(GuardedImage& im, int32_t w, int32_t h, int32_t elem) {
    buffer_t b{};
    b.host = im.data();
    b.extent[0] = w;
    b.extent[1] = h;
    b.stride[0] = 1;
    b.stride[1] = int32_t(im.stride()) / elem;
    b.elem_size = elem;
    return b;
}

TEST_F(HalidePipelines, OldBufferEntryRunsThePipelineAndWritesBack) {
    Rng rng(11);
    GuardedImage src(300 * 2, 21, 640), viaLegacy(300, 21, 384), direct(300, 21, 384);
    src.fillRandom(rng);
    buffer_t in = legacyPlane(src, 300, 21, 2), out = legacyPlane(viaLegacy, 300, 21, 1);
    out.host_dirty = false;
    EXPECT_EQ(orvikConvertDepths16u8ZH_UnAlign_wmu128_old_buffer_t(&in, 3, 1, &out), 0);
    // The same conversion is run through the current descriptors, with the same shift of 3 and
    // policy of 1, to give the expected rows.
    Desc di(src.data(), 300, 21, 640, 2), dd(direct.data(), 300, 21, 384, 1);
    EXPECT_EQ(orvikConvertDepths16u8ZH_UnAlign_wmu128(di.get(), 3, 1, dd.get()), 0);
    EXPECT_TRUE(orvt::sameRows(direct, viaLegacy));
    // The device fields came back; the shape is the caller's.
    EXPECT_EQ(out.host, viaLegacy.data());
    EXPECT_EQ(out.dev, 0u);
    EXPECT_EQ(out.extent[0], 300);
    EXPECT_EQ(out.elem_size, 1);

    // Element sizes other than the pipeline's, device handles and missing
    // host memory are refused before anything is written.
    viaLegacy.fill(0x5a);
    // A second image with the same filler serves as the expected state after each refused call.
    GuardedImage untouched(300, 21, 384);
    untouched.fill(0x5a);
    buffer_t wrongSize = legacyPlane(src, 300, 21, 2);
    // The pipeline reads 2-byte elements, so a buffer that claims 1 byte does not match it, though
    // its memory is the same.
    wrongSize.elem_size = 1;
    buffer_t device = legacyPlane(src, 300, 21, 2);
    device.dev = 42;
    buffer_t noHost = legacyPlane(src, 300, 21, 2);
    noHost.host = nullptr;
    for (buffer_t* b : {&wrongSize, &device, &noHost}) {
        orvt::LogCapture log;
        // Rebuilt in each round because the entry may write fields back into the caller's buffer.
        out = legacyPlane(viaLegacy, 300, 21, 1);
        EXPECT_LT(orvikConvertDepths16u8ZH_wmu128_old_buffer_t(b, 3, 1, &out), 0);
        EXPECT_TRUE(log.has("Halide error", 4));
        EXPECT_TRUE(orvt::sameRows(untouched, viaLegacy));
    }
    // A buffer with neither host nor device is written back whole.
    noHost.extent[0] = 7;
    out = legacyPlane(viaLegacy, 300, 21, 1);
    orvikConvertDepths16u8ZH_wmu128_old_buffer_t(&noHost, 3, 1, &out);
    EXPECT_EQ(noHost.host, nullptr);
    EXPECT_EQ(noHost.extent[0], 7);
    EXPECT_EQ(noHost.elem_size, 2);
}

TEST_F(HalidePipelines, LegacyConversionsRoundTrip) {
    // The memory is never accessed; just its address is carried through both conversions.
    uint8_t pixels[64];
    buffer_t old{};
    old.host = pixels;
    old.extent[0] = 4;
    old.extent[1] = 3;
    old.extent[2] = 2;
    old.stride[0] = 1;
    old.stride[1] = 4;
    old.stride[2] = 12;
    // A minimum other than zero in one dimension, together with different extents and strides,
    // makes swapped or dropped fields visible.
    old.min[1] = 5;
    old.elem_size = 2;
    old.host_dirty = true;
    halide_buffer_t nb{};
    halide_dimension_t dims[3];
    nb.dimensions = 3;
    nb.dim = dims;
    // The type is 16 bits wide to match the old buffer's elem_size of 2. The old form has a size
    // but no type, so the new descriptor must bring its own.
    nb.type = halide_type_t(halide_type_int, 16);
    ASSERT_EQ(halide_upgrade_buffer_t(nullptr, "x", &old, &nb, 16), 0);
    EXPECT_EQ(nb.host, pixels);
    EXPECT_EQ(nb.dim[1].min, 5);
    EXPECT_EQ(nb.dim[2].stride, 12);
    EXPECT_TRUE(nb.host_dirty());
    EXPECT_FALSE(nb.device_dirty());
    buffer_t back{};
    ASSERT_EQ(halide_downgrade_buffer_t(nullptr, "x", &nb, &back), 0);
    // Compares all fields up to the trailing padding, whose contents carry no meaning.
    EXPECT_EQ(std::memcmp(&back, &old, offsetof(buffer_t, _padding)), 0);
    // The old form has room for four dimensions, so a descriptor that asks for five cannot be
    // filled from it.
    nb.dimensions = 5;
    EXPECT_LT(halide_upgrade_buffer_t(nullptr, "x", &old, &nb, 16), 0);
    EXPECT_LT(halide_upgrade_buffer_t(nullptr, "x", nullptr, &nb, 16), 0);
}

// ---- strips ----

struct StripLog {
    // The vectors are filled without a lock. That works because the strips run one after another
    // on one thread, which the test checks through the recorded thread ids.
    std::vector<int> order;
    std::vector<int> vlen;
    std::vector<std::thread::id> thread;
    // Strip numbers in these tests start at 0 or above, so -1 means that no strip fails.
    int failAt = -1;
};

// The loop passes the closure on without looking into it, so the test can hand over its own log as
// a byte pointer. The code -7 is an arbitrary failure that the loop should return unchanged.
int recordStrip(void*, int i, uint8_t* closure) {
    auto* log = reinterpret_cast<StripLog*>(closure);
    log->order.push_back(i);
    log->vlen.push_back(platform_held_vlen());
    log->thread.push_back(std::this_thread::get_id());
    return i == log->failAt ? -7 : 0;
}

TEST_F(HalidePipelines, StripsRunInOrderOnTheCallerUnderTheLock) {
    StripLog log;
    const platform_counts before = orvt::counts();
    // Starts at 3 and runs 4 strips, so the numbers must be 3 to 6. A start other than 0 shows
    // that the third argument is a first index and the fourth a count, not an end.
    EXPECT_EQ(halide_do_par_for(nullptr, recordStrip, 3, 4, reinterpret_cast<uint8_t*>(&log)), 0);
    EXPECT_EQ(log.order, (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(log.vlen, (std::vector<int>(4, 128)));
    for (auto id : log.thread) EXPECT_EQ(id, std::this_thread::get_id());
    const platform_counts after = orvt::counts();
    // Slot 2 counts the requests for 128-byte mode. Four requests and four locks mean that each
    // strip takes the lock anew and the loop does not hold one across all strips.
    EXPECT_EQ(after.lockRequests[2] - before.lockRequests[2], 4u);
    EXPECT_EQ(after.locks - before.locks, 4u);
    EXPECT_EQ(platform_held_vlen(), 0);

    // A failing strip ends the loop with its code.
    StripLog failing;
    failing.failAt = 1;
    EXPECT_EQ(halide_do_par_for(nullptr, recordStrip, 0, 3, reinterpret_cast<uint8_t*>(&failing)), -7);
    // Strip 2 is absent: the loop stops right after the failing one. The lock must be released on
    // this path as well, which the next check shows.
    EXPECT_EQ(failing.order, (std::vector<int>{0, 1}));
    EXPECT_EQ(platform_held_vlen(), 0);
}

TEST_F(HalidePipelines, StripWithoutTheLockStillRunsAndIsLogged) {
    // The argument is a bit mask of lock modes; bit 2 makes the 128-byte mode fail.
    platform_fail_lock_modes(1u << 2);
    StripLog log;
    orvt::LogCapture capture;
    EXPECT_EQ(halide_do_par_for(nullptr, recordStrip, 0, 2, reinterpret_cast<uint8_t*>(&log)), 0);
    // The strips see no held vector length, yet the loop still returns 0. The failure appears just
    // as one log record per strip.
    EXPECT_EQ(log.vlen, (std::vector<int>{0, 0}));
    EXPECT_EQ(capture.count("WMU could not be locked in 128-byte mode", 4), 2u) << capture.dump();
}

// A pipeline takes one lock per strip: two strips for an even height, three
// for an odd one, whatever the variant.
TEST_F(HalidePipelines, OneLockPerStrip) {
    for (uint32_t h : {20u, 21u, 2u, 3u})
        for (bool aligned : {true, false}) {
            GuardedImage a(256, h, 256), o(256 * 2, h, 512);
            a.fill(3);
            Desc da(a.data(), 256, int32_t(h), 256, 1), dout(o.data(), 256, int32_t(h), 512, 2);
            const platform_counts before = orvt::counts();
            EXPECT_EQ((aligned ? orvikConvertDepthu8s16ZH_wmu128 : orvikConvertDepthu8s16ZH_UnAlign_wmu128)(da.get(), 2,
                                                                                                            dout.get()),
                      0);
            const platform_counts after = orvt::counts();
            EXPECT_EQ(after.locks - before.locks, h % 2 ? 3u : 2u) << h;
            // The unlock count must match the lock count, or a pipeline would leave the unit
            // locked for the code that runs next.
            EXPECT_EQ(after.unlocks - before.unlocks, h % 2 ? 3u : 2u) << h;
        }
}

// ---- the exported functions with rows far apart ----

// An image whose rows are real but `stride` bytes apart, in an address range
// the kernel reserves nothing for (MAP_NORESERVE): only the pages of the rows
// are ever touched.
class SparseImage {
public:
    // The length counts the last row without its padding. For 21 rows that are 0xFFFFFFF0 bytes
    // apart this is about 80 GiB of address space, so the product is computed in size_t; in 32
    // bits it would overflow.
    SparseImage(uint32_t rowBytes, uint32_t height, uint32_t stride)
        : rowBytes_(rowBytes), stride_(stride), len_(size_t(height - 1) * stride + rowBytes) {
        void* m = mmap(nullptr, len_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        // A refused mapping leaves a null base and does not fail here. Callers must ask mapped()
        // before they use row().
        base_ = m == MAP_FAILED ? nullptr : static_cast<uint8_t*>(m);
    }
    ~SparseImage() {
        if (base_) munmap(base_, len_);
    }
    SparseImage(const SparseImage&) = delete;
    bool mapped() const { return base_ != nullptr; }
    // The cast comes before the multiplication: with a stride of 0xFFFFFFF0 already row 2 lies
    // beyond 32 bits.
    uint8_t* row(uint32_t y) const { return base_ + size_t(y) * stride_; }
    uint32_t rowBytes() const { return rowBytes_; }
    uint32_t stride() const { return stride_; }

private:
    uint32_t rowBytes_, stride_;
    size_t len_;
    uint8_t* base_ = nullptr;
};

// A function of the Halide gate over images of the given bytes per pixel
// (sources, then the destination).
struct GatedCall {
    // `fn` receives the image pointers and their byte strides in the order of pixelBytes, with the
    // destination last. The tests rely on that position to find the output.
    const char* name;
    std::vector<uint32_t> pixelBytes;
    std::function<orvStatus(uint8_t* const* img, const uint32_t* stride)> fn;
};

// The lambdas capture the width and height by value, so the returned list stays valid after this
// function ends. The two helpers cast the byte pointers to the element types of the public
// functions; the strides remain in bytes.
std::vector<GatedCall> gatedCalls(uint32_t w, uint32_t h) {
    auto i16 = [](uint8_t* p) { return reinterpret_cast<int16_t*>(p); };
    auto u16 = [](uint8_t* p) { return reinterpret_cast<uint16_t*>(p); };
    return {
        {"orvAddWeightedu8", {1, 1, 1},
         [=](uint8_t* const* m, const uint32_t* s) {
             return orvAddWeightedu8(m[0], w, h, s[0], m[1], s[1], 0.3f, 0.6f, m[2], s[2]);
         }},
        {"orvAddSquaredu8u16", {1, 2, 2},
         [=](uint8_t* const* m, const uint32_t* s) {
             return orvAddSquaredu8u16(m[0], w, h, s[0], u16(m[1]), s[1], 2, u16(m[2]), s[2]);
         }},
        {"orvConvertDepthu8s16", {1, 2},
         [=](uint8_t* const* m, const uint32_t* s) { return orvConvertDepthu8s16(m[0], w, h, s[0], 3, i16(m[1]), s[1]); }},
        {"orvConvertDepths16u8", {2, 1},
         [=](uint8_t* const* m, const uint32_t* s) {
             return orvConvertDepths16u8(i16(m[0]), w, h, s[0], 3, 1, m[1], s[1]);
         }},
        {"orvChannelCombine3Planesu8", {1, 1, 1, 3},
         [=](uint8_t* const* m, const uint32_t* s) {
             return orvChannelCombine3Planesu8(m[0], w, h, s[0], m[1], s[1], m[2], s[2], m[3], s[3]);
         }},
        {"orvChannelCombine4Planesu8", {1, 1, 1, 1, 4},
         [=](uint8_t* const* m, const uint32_t* s) {
             return orvChannelCombine4Planesu8(m[0], w, h, s[0], m[1], s[1], m[2], s[2], m[3], s[3], m[4], s[4]);
         }},
        {"orvElementMultiplyu8", {1, 1, 1},
         [=](uint8_t* const* m, const uint32_t* s) {
             return orvElementMultiplyu8(m[0], w, h, s[0], m[1], s[1], 2, 1, m[2], s[2]);
         }},
        {"orvElementMultiplyu8s16", {1, 1, 2},
         [=](uint8_t* const* m, const uint32_t* s) {
             return orvElementMultiplyu8s16(m[0], w, h, s[0], m[1], s[1], -1, 1, i16(m[2]), s[2]);
         }},
    };
}

// Strides the pipelines' 32-bit element offsets cannot reach across the
// image (2^31 bytes and more, or fewer bytes but rows enough to pass 2^31
// elements): legal arguments, computed as with packed rows. The sources
// take the stride, and the destination too or packed rows.
TEST_F(HalidePipelines, FunctionsWithRowsBeyondThePipelinesReach) {
    // A stride of 0x80000000 bytes is above the largest int32_t even before it is multiplied by a
    // row number. 0x10000000 fits, but over 20 row steps it reaches 5 * 2^30 bytes, or 2.5 * 2^30
    // two-byte elements, which is more than 2^31.
    const uint32_t w = 129, h = 21;
    Rng rng(0x5ca1e);
    for (const GatedCall& call : gatedCalls(w, h))
        for (const uint32_t stride : {0xFFFFFFF0u, 0x80000000u, 0x10000000u})
            for (const bool sparseDst : {true, false}) {
                const size_t n = call.pixelBytes.size();
                // Two sets of images with equal contents: one with rows far apart, one packed. The
                // packed call gives the expected output for the sparse one.
                std::vector<std::unique_ptr<SparseImage>> sparse;
                std::vector<std::unique_ptr<GuardedImage>> packed;
                std::vector<uint8_t*> sparseRows, packedRows;
                std::vector<uint32_t> sparseStrides, packedStrides;
                for (size_t i = 0; i < n; ++i) {
                    const uint32_t row = w * call.pixelBytes[i];
                    const bool dst = i == n - 1;
                    // The last image is the destination. When sparseDst is false it is packed, so
                    // that distant rows in the sources are also tried alone.
                    sparse.push_back(std::make_unique<SparseImage>(row, h, dst && !sparseDst ? row : stride));
                    // The address range may be unavailable on some machines. That ends the whole
                    // test as skipped and not as failed.
                    if (!sparse.back()->mapped()) GTEST_SKIP() << "no address range of " << stride << " x " << h;
                    packed.push_back(std::make_unique<GuardedImage>(row, h));
                    for (uint32_t y = 0; y < h; ++y) {
                        rng.fill(packed.back()->row(y), row);
                        // The destination is filled with the same bytes in both sets as well, so
                        // the images start out equal before either call.
                        std::memcpy(sparse.back()->row(y), packed.back()->row(y), row);
                    }
                    sparseRows.push_back(sparse.back()->row(0));
                    packedRows.push_back(packed.back()->data());
                    sparseStrides.push_back(sparse.back()->stride());
                    packedStrides.push_back(row);
                }
                ASSERT_EQ(call.fn(packedRows.data(), packedStrides.data()), 0) << call.name;
                orvt::LogCapture log;
                ASSERT_EQ(call.fn(sparseRows.data(), sparseStrides.data()), 0)
                    << call.name << " stride " << stride << log.dump();
                // The result must not come from a pipeline that was tried, failed and was then
                // replaced: no such message may appear in the log.
                EXPECT_FALSE(log.has("Halide returned")) << call.name << log.dump();
                // back() is the destination in both sets. Just the row bytes are compared, as the
                // gaps between sparse rows are never written by the test.
                for (uint32_t y = 0; y < h; ++y)
                    ASSERT_EQ(std::memcmp(sparse.back()->row(y), packed.back()->row(y), sparse.back()->rowBytes()), 0)
                        << call.name << " stride " << stride << " row " << y;
            }
}

// The launchers refuse such images themselves, before preparing anything.
TEST_F(HalidePipelines, LaunchersRefuseImagesBeyondTheirReach) {
    // Rows of 3 * 129 bytes let one image serve as a byte source in the first call and as the
    // three-channel destination in the second.
    const SparseImage a(3 * 129, 21, 0xFFFFFFF0u);
    if (!a.mapped()) GTEST_SKIP() << "no address range for 21 rows 0xFFFFFFF0 bytes apart";
    GuardedImage d(129, 21);
    // Here the sources are out of reach and the destination is packed; the next call is the other
    // way round, so both sides of the check are covered.
    EXPECT_EQ(orv::halideAddWeightedu8(a.row(0), 129, 21, a.stride(), a.row(0), a.stride(), 256, 0, d.data(), 129),
              halide_error_code_buffer_extents_too_large);
    EXPECT_EQ(orv::halideChannelCombine3Planesu8(d.data(), 129, 21, 129, d.data(), 129, d.data(), 129, a.row(0),
                                                 a.stride()),
              halide_error_code_buffer_extents_too_large);
    // No prepare may have been counted, which shows that the refusal comes before the work starts.
    EXPECT_EQ(orvt::counts().prepares, 0u);
    EXPECT_TRUE(orvt::intact(d));
}

}  // namespace
