// The exported entries of the Halide pipelines.
//
// For each pipeline variant P the build generates hl_P from its generator;
// this file gives the four entries callers see:
//   P               checks that the descriptors fit the compiled pipeline,
//                   then runs hl_P;
//   P_argv          P with its arguments passed as an array of pointers;
//   P_metadata      the pipeline's fixed description (version 0);
//   P_old_buffer_t  P with every image as a legacy buffer_t.
//
// The generated code validates nothing (no assertions, no bounds queries).
// P rejects, with a Halide error code and a message through halide_error,
// the descriptors the code would otherwise read or write outside: a missing
// buffer or host, dimensions or x strides other than the compiled ones, an
// output narrower than one 128-pixel group or shorter than 2 rows, inputs
// that do not cover the output, and for the aligned variant a host pointer
// or row stride that is not a multiple of 128 bytes. Descriptors that pass
// run unchanged.
#include <array>
#include <cstdint>
#include <utility>

#include "arith/halide/runtime_hooks.h"
#include "orvik/arith/halide.h"
#include "orvik/types.h"

#include "hl_orvikAddSquaredu8u16ZH_UnAlign_wmu128.h"
#include "hl_orvikAddSquaredu8u16ZH_wmu128.h"
#include "hl_orvikAddWeightedu8ZH_UnAlign_wmu128.h"
#include "hl_orvikAddWeightedu8ZH_wmu128.h"
#include "hl_orvikChannelCombine3Planesu8ZH_UnAlign_wmu128.h"
#include "hl_orvikChannelCombine3Planesu8ZH_wmu128.h"
#include "hl_orvikChannelCombine4Planesu8ZH_UnAlign_wmu128.h"
#include "hl_orvikChannelCombine4Planesu8ZH_wmu128.h"
#include "hl_orvikConvertDepths16u8ZH_UnAlign_wmu128.h"
#include "hl_orvikConvertDepths16u8ZH_wmu128.h"
#include "hl_orvikConvertDepthu8s16ZH_UnAlign_wmu128.h"
#include "hl_orvikConvertDepthu8s16ZH_wmu128.h"
#include "hl_orvikElementMultiplys16ZH_UnAlign_wmu128.h"
#include "hl_orvikElementMultiplys16ZH_wmu128.h"
#include "hl_orvikElementMultiplyu8ZH_UnAlign_wmu128.h"
#include "hl_orvikElementMultiplyu8ZH_wmu128.h"
#include "hl_orvikElementMultiplyu8s16ZH_UnAlign_wmu128.h"
#include "hl_orvikElementMultiplyu8s16ZH_wmu128.h"

namespace orv {
namespace {

// Both limits are enforced in checkBuffers on the output alone. Inputs only have to cover the
// output, so they inherit the limits.
constexpr int kGroup = 128;      // pixels per vector group: the narrowest output
constexpr int kMinRows = 2;      // a strip holds floor(H / 2) >= 1 rows
constexpr int kAlignment = 128;  // bytes, aligned variant

// ---- argument descriptions (the metadata's records) ----

constexpr halide_type_t kU8(halide_type_uint, 8), kU16(halide_type_uint, 16);
constexpr halide_type_t kI8(halide_type_int, 8), kI16(halide_type_int, 16);

// The default of every scalar: zero. (A union member, so that the record is
// constant data: the runtime's scalar type has no constant constructor.)
union ZeroScalar {
    // Must stay the first member: the braces in kZero initialise the first member of a union, and
    // an integer there keeps the initialiser constant.
    uint64_t raw;
    halide_scalar_value_t value;
};
// One zero shared by the scalar records. They store its address, so it needs static storage, and
// constinit turns any loss of constant initialisation into a compile error.
constinit const ZeroScalar kZero{0};

// The three trailing nulls are the default, minimum and maximum of the record, which have no
// meaning for a buffer. Dimensions default to 2; only the interleaved outputs pass 3.
constexpr halide_filter_argument_t_v0 input(const char* name, halide_type_t t, int dims = 2) {
    return {name, halide_argument_kind_input_buffer, dims, t, nullptr, nullptr, nullptr};
}
// A scalar has 0 dimensions and a default of zero, but no minimum or maximum, so the metadata
// announces no range for it.
constexpr halide_filter_argument_t_v0 scalar(const char* name, halide_type_t t) {
    return {name, halide_argument_kind_input_scalar, 0, t, &kZero.value, nullptr, nullptr};
}
constexpr halide_filter_argument_t_v0 output(const char* name, halide_type_t t, int dims = 2) {
    return {name, halide_argument_kind_output_buffer, dims, t, nullptr, nullptr, nullptr};
}

template <size_t N>
using Args = std::array<halide_filter_argument_t_v0, N>;

// Records follow the parameter order of the generated function, with the output last. legacyAt
// indexes them by parameter position and checkBuffers takes the last one as the output, so a
// reordered record would check or upgrade the wrong argument. The aligned and unaligned variants
// share one array.
constinit const Args<5> kArgsElementMultiplyu8{
    {input("Im1", kU8), input("Im2", kU8), scalar("scaleFactor", kI8), scalar("policy", kU8), output("output", kU8)}};
constinit const Args<5> kArgsElementMultiplyu8s16{
    {input("Im1", kU8), input("Im2", kU8), scalar("scaleFactor", kI8), scalar("policy", kU8), output("output", kI16)}};
constinit const Args<5> kArgsElementMultiplys16{{input("Im1", kI16), input("Im2", kI16), scalar("scaleFactor", kI8),
                                                 scalar("policy", kU8), output("output", kI16)}};
constinit const Args<5> kArgsAddWeightedu8{
    {input("Im1", kU8), input("Im2", kU8), scalar("alpha", kI16), scalar("beta", kI16), output("output", kU8)}};
constinit const Args<5> kArgsAddSquaredu8u16{
    {input("Im1", kU8), input("Im2", kU16), scalar("scaleFactor", kU8), scalar("c", kU8), output("output", kU16)}};
constinit const Args<4> kArgsConvertDepths16u8{
    {input("Im", kI16), scalar("shiftFactor", kU8), scalar("policy", kU8), output("output", kU8)}};
constinit const Args<3> kArgsConvertDepthu8s16{{input("Im", kU8), scalar("shiftFactor", kU8), output("output", kI16)}};
// The output has 3 dimensions, which is what makes checkBuffer treat it as interleaved and
// checkBuffers derive a channel count from the number of inputs.
constinit const Args<4> kArgsChannelCombine3Planesu8{
    {input("r", kU8), input("g", kU8), input("b", kU8), output("o", kU8, 3)}};
constinit const Args<5> kArgsChannelCombine4Planesu8{
    {input("r", kU8), input("g", kU8), input("b", kU8), input("a", kU8), output("o", kU8, 3)}};

constexpr const char kTarget[] = "korrin-32-noos-wmu_128-wmu_v66-no_asserts-no_bounds_query";

// What an entry needs to know about its pipeline at run time. The metadata's address is handed out
// by P_metadata, so these objects must live as long as the program; the aligned flag stays beside
// it and only switches on the 128-byte checks.
struct Pipeline {
    halide_filter_metadata_t metadata;
    bool aligned;
};

// ---- descriptor checks ----

struct Shape {
    // Taken from the output descriptor; each buffer of the call, the output included, is then
    // measured against it.
    int32_t width, height;  // the output's x and y extents
    int32_t minX, minY;
    int channels;  // interleaved output channels, 1 for planes
};

// Returns 0 or the Halide error of the first mismatch. The order matters: the descriptor is tested
// before its fields are read, and the dimension count and dim pointer before any dim[] entry is
// used.
int checkBuffer(const halide_filter_argument_t_v0& arg, const halide_buffer_t* buf, const Shape& out, bool aligned) {
    if (!buf) return halide_error_buffer_argument_is_null(nullptr, arg.name);
    if (!buf->host) return halide_error_host_is_null(nullptr, arg.name);
    if (buf->dimensions != arg.dimensions || !buf->dim)
        return halide_error_bad_dimensions(nullptr, arg.name, buf->dimensions, arg.dimensions);
    // Interleaved pixels lie side by side with their channels together: with 3 channels, channel c
    // of pixel x is element 3 * x + c of the row. Hence an x stride of 3 and a channel stride of
    // 1, where a plane has an x stride of 1.
    const bool interleaved = arg.dimensions == 3;
    const int xStride = interleaved ? out.channels : 1;
    if (buf->dim[0].stride != xStride)
        return halideFail(nullptr, halide_error_code_constraint_violated, "%s: x stride %d, the pipeline needs %d",
                          arg.name, buf->dim[0].stride, xStride);
    // The channel dimension must match exactly, not just cover the range, since it is tied to the
    // x stride checked above.
    if (interleaved && (buf->dim[2].min != 0 || buf->dim[2].extent != out.channels || buf->dim[2].stride != 1))
        return halideFail(nullptr, halide_error_code_constraint_violated,
                          "%s: channels {min %d, extent %d, stride %d}, the pipeline needs {0, %d, 1}", arg.name,
                          buf->dim[2].min, buf->dim[2].extent, buf->dim[2].stride, out.channels);
    // Inputs cover the output's columns and rows.
    const int32_t want[2][2] = {{out.minX, out.width}, {out.minY, out.height}};
    // Coverage is tested on half-open ranges in 64 bits, so min + extent cannot wrap in the
    // comparison. For an output of min 0 and width 200, an input of min -4 and extent 204 spans
    // [-4, 200) and passes; extent 203 ends at 199 and is refused. The output compared with itself
    // passes.
    for (int d = 0; d < 2; ++d) {
        const int64_t lo = buf->dim[d].min, hi = lo + buf->dim[d].extent;
        if (lo > want[d][0] || hi < int64_t(want[d][0]) + want[d][1])
            return halide_error_access_out_of_bounds(nullptr, arg.name, d, want[d][0], want[d][0] + want[d][1] - 1,
                                                     buf->dim[d].min, int32_t(hi - 1));
    }
    // Only the aligned variants make these demands; the unaligned ones accept any host address and
    // row stride.
    if (aligned) {
        if (reinterpret_cast<uintptr_t>(buf->host) % kAlignment)
            return halide_error_unaligned_host_ptr(nullptr, arg.name, kAlignment);
        // The stride counts elements, so it is turned into bytes first, in 64 bits. A stride of 64
        // passes for 16-bit elements (128 bytes) but fails for 8-bit ones (64 bytes). Negative
        // strides pass too if they are multiples of 128 bytes.
        if ((int64_t(buf->dim[1].stride) * arg.type.bytes()) % kAlignment)
            return halideFail(nullptr, halide_error_code_constraint_violated,
                              "Rows of %s are %d elements apart, not a multiple of %d bytes", arg.name,
                              buf->dim[1].stride, kAlignment);
    }
    return 0;
}

// Checks every buffer of a call against the pipeline; the output is last.
template <size_t N>
int checkBuffers(const Pipeline& p, const std::array<const halide_buffer_t*, N>& bufs) {
    // Undoes the cast made in ORV_PIPELINE, where the v0 records are stored under the metadata's
    // own argument type.
    const halide_filter_argument_t_v0* args =
        reinterpret_cast<const halide_filter_argument_t_v0*>(p.metadata.arguments);
    const halide_filter_argument_t_v0& outArg = args[p.metadata.num_arguments - 1];
    const halide_buffer_t* out = bufs[N - 1];
    // The output is looked at first because its extents define the shape for all other checks.
    // Only what is needed to read dim[0] and dim[1] is tested here; its host, strides and
    // alignment follow in the loop, where it is checked like any other buffer.
    if (!out) return halide_error_buffer_argument_is_null(nullptr, outArg.name);
    if (out->dimensions != outArg.dimensions || !out->dim)
        return halide_error_bad_dimensions(nullptr, outArg.name, out->dimensions, outArg.dimensions);
    // N counts the buffers with the output, so an interleaved output has N - 1 channels, one per
    // input plane: ChannelCombine3Planes has 4 buffers and thus 3 channels.
    const Shape shape{out->dim[0].extent, out->dim[1].extent, out->dim[0].min, out->dim[1].min,
                      outArg.dimensions == 3 ? int(N) - 1 : 1};
    if (shape.width < kGroup || shape.height < kMinRows)
        return halideFail(nullptr, halide_error_code_bad_dimensions,
                          "%s: output of %d x %d, the pipeline needs at least %d x %d", p.metadata.name, shape.width,
                          shape.height, kGroup, kMinRows);
    // b runs over buffers while i runs over arguments, because bufs has no entries for scalars.
    // For ElementMultiply, arguments 0, 1 and 4 pair with bufs 0, 1 and 2; advancing b on a scalar
    // would shift the output out of place.
    size_t b = 0;
    for (int i = 0; i < p.metadata.num_arguments; ++i) {
        if (args[i].kind == halide_argument_kind_input_scalar) continue;
        if (const int r = checkBuffer(args[i], bufs[b++], shape, p.aligned)) return r;
    }
    return 0;
}

// ---- the entries, from the generated function's signature ----

template <class T>
constexpr bool isBuffer = std::is_same_v<T, halide_buffer_t*>;

// Maps a parameter type of the generated function to that of its legacy entry: scalars stay as
// they are, the specialisation below replaces descriptors by buffer_t pointers.
template <class T>
struct Legacy {
    using type = T;
};
template <>
struct Legacy<halide_buffer_t*> {
    using type = buffer_t*;
};

// Keyed on the generated function itself. The specialisation deduces the parameter list A from its
// type, so argument handling follows the generated header and needs no second description here.
template <auto Gen>
struct Entry;

template <class... A, int (*Gen)(A...)>
struct Entry<Gen> {
    static constexpr size_t kBuffers = (size_t(isBuffer<A>) + ...);

    // All entries end up here, so no path reaches the generated code without the checks. The comma
    // fold runs left to right, which gives bufs the order of the buffer arguments that
    // checkBuffers relies on.
    static int run(const Pipeline& p, A... a) {
        std::array<const halide_buffer_t*, kBuffers> bufs{};
        size_t b = 0;
        ((isBuffer<A> ? void(bufs[b++] = bufferOf(a)) : void()), ...);
        if (const int r = checkBuffers(p, bufs)) return r;
        return Gen(a...);
    }

    // The array itself is tested here and its elements in argvAt, before anything is read through
    // them.
    static int argv(const Pipeline& p, void** args) {
        if (!args) return halide_error_buffer_is_null(nullptr, p.metadata.name);
        return argvAt(p, args, std::index_sequence_for<A...>{});
    }

    // Each legacy buffer is upgraded into a descriptor of the type and
    // dimension count the pipeline expects, the pipeline runs, and each is
    // written back: whole when it has neither host nor device memory,
    // otherwise its device fields only.
    static int legacy(const Pipeline& p, typename Legacy<A>::type... a) {
        return legacyAt(p, std::index_sequence_for<A...>{}, a...);
    }

private:
    // Needed because both branches of the conditional in run must compile for each parameter type,
    // scalars included; for those the null result is never stored.
    template <class T>
    static const halide_buffer_t* bufferOf(T v) {
        if constexpr (isBuffer<T>)
            return v;
        else
            return nullptr;
    }

    template <size_t... I>
    static int argvAt(const Pipeline& p, void** args, std::index_sequence<I...>) {
        // Every slot is tested before the first is unpacked, since unpack reads scalars through
        // their pointers. A null buffer is therefore reported here with the buffer_is_null error,
        // not by checkBuffer.
        if (((!args[I]) || ...)) return halide_error_buffer_is_null(nullptr, p.metadata.name);
        return run(p, unpack<A>(args[I])...);
    }
    // A buffer's slot is the descriptor pointer itself, whereas a scalar's slot points at its
    // value and is read with the parameter's exact type, such as int8_t for scaleFactor.
    template <class T>
    static T unpack(void* arg) {
        if constexpr (isBuffer<T>)
            return static_cast<halide_buffer_t*>(arg);
        else
            return *static_cast<const T*>(arg);
    }

    template <size_t... I>
    static int legacyAt(const Pipeline& p, std::index_sequence<I...>, typename Legacy<A>::type... a) {
        // The arrays below are indexed by parameter position, like the metadata, so the slots of
        // scalars simply stay unused. Three dimensions per buffer are enough for every argument
        // record above. They are locals that the descriptors point into, so descriptors must not
        // outlive this call.
        const auto* meta = reinterpret_cast<const halide_filter_argument_t_v0*>(p.metadata.arguments);
        halide_buffer_t bufs[sizeof...(A)] = {};
        halide_dimension_t dims[sizeof...(A)][3] = {};
        bool upgraded[sizeof...(A)] = {};
        int result = 0;
        // Type, dimension count and dim storage are filled in before the conversion, because a
        // buffer_t records only an element size and not which type is meant.
        auto upgrade = [&](size_t i, const buffer_t* old) {
            halide_buffer_t& nb = bufs[i];
            nb.type = meta[i].type;
            nb.dimensions = meta[i].dimensions;
            nb.dim = dims[i];
            // After the first failure the remaining buffers are skipped and keep upgraded false,
            // so the first error is the one returned.
            if (result) return;
            result = halide_upgrade_buffer_t(nullptr, meta[i].name, old, &nb, meta[i].type.bits);
            upgraded[i] = !result;
        };
        (void(upgradeIf<A>(upgrade, I, a)), ...);
        // Runs only if every buffer was upgraded. A failure in here does not skip the write-back
        // below.
        if (!result) result = run(p, argOf<A>(a, bufs[I])...);
        // Only the buffers that were upgraded are written back.
        auto downgrade = [&](size_t i, buffer_t* old) {
            // If Im2 fails to upgrade, Im1 is still written back, while Im2 and the output are
            // left as the caller passed them.
            if (!upgraded[i]) return;
            const halide_buffer_t& nb = bufs[i];
            const int r = !nb.host && !nb.device
                              ? halide_downgrade_buffer_t(nullptr, meta[i].name, &nb, old)
                              : halide_downgrade_buffer_t_device_fields(nullptr, meta[i].name, &nb, old);
            // An earlier error takes precedence over one from the write-back, and the loop goes on
            // so that the other buffers are still written back.
            if (!result) result = r;
        };
        (void(upgradeIf<A>(downgrade, I, a)), ...);
        return result;
    }
    // f(i, legacy buffer) for the buffer arguments.
    template <class T, class F, class V>
    static void upgradeIf(F& f, size_t i, V v) {
        // The test is made at compile time because f takes a buffer_t pointer and a call with a
        // scalar would not compile. Both the upgrade and the downgrade pass go through here.
        if constexpr (isBuffer<T>) f(i, v);
    }
    template <class T, class V>
    static T argOf(V v, halide_buffer_t& nb) {
        // The generated function receives the address of the upgraded descriptor in place of the
        // caller's legacy buffer; scalars pass through.
        if constexpr (isBuffer<T>)
            return &nb;
        else
            return v;
    }
};

// Defines the constant k_P for one row of the table. SIG is unused here; it is present because the
// same rows also feed ORV_ENTRIES. The stringised name ends up in the metadata and in error
// messages.
#define ORV_PIPELINE(P, ARGS, ALIGNED, SIG)                                                                     \
    const Pipeline k_##P{                                                                                       \
        {0, int32_t(ARGS.size()), reinterpret_cast<const halide_filter_argument_t*>(ARGS.data()), kTarget, #P}, \
        ALIGNED};

// One row per variant: exported name, argument records, alignment demand and signature tag. Both
// ElementMultiplys16 rows pass false because its generator is instantiated with Alignable false:
// the code needs no alignment, and demanding it would refuse usable buffers.
#define ORV_PIPELINES(X)                                                                            \
    X(orvikElementMultiplyu8ZH_wmu128, kArgsElementMultiplyu8, true, MULTIPLY)                      \
    X(orvikElementMultiplyu8ZH_UnAlign_wmu128, kArgsElementMultiplyu8, false, MULTIPLY)             \
    X(orvikElementMultiplyu8s16ZH_wmu128, kArgsElementMultiplyu8s16, true, MULTIPLY)                \
    X(orvikElementMultiplyu8s16ZH_UnAlign_wmu128, kArgsElementMultiplyu8s16, false, MULTIPLY)       \
    X(orvikElementMultiplys16ZH_wmu128, kArgsElementMultiplys16, false, MULTIPLY)                   \
    X(orvikElementMultiplys16ZH_UnAlign_wmu128, kArgsElementMultiplys16, false, MULTIPLY)           \
    X(orvikAddWeightedu8ZH_wmu128, kArgsAddWeightedu8, true, WEIGHTED)                              \
    X(orvikAddWeightedu8ZH_UnAlign_wmu128, kArgsAddWeightedu8, false, WEIGHTED)                     \
    X(orvikAddSquaredu8u16ZH_wmu128, kArgsAddSquaredu8u16, true, SQUARED)                           \
    X(orvikAddSquaredu8u16ZH_UnAlign_wmu128, kArgsAddSquaredu8u16, false, SQUARED)                  \
    X(orvikConvertDepths16u8ZH_wmu128, kArgsConvertDepths16u8, true, NARROW)                        \
    X(orvikConvertDepths16u8ZH_UnAlign_wmu128, kArgsConvertDepths16u8, false, NARROW)               \
    X(orvikConvertDepthu8s16ZH_wmu128, kArgsConvertDepthu8s16, true, WIDEN)                         \
    X(orvikConvertDepthu8s16ZH_UnAlign_wmu128, kArgsConvertDepthu8s16, false, WIDEN)                \
    X(orvikChannelCombine3Planesu8ZH_wmu128, kArgsChannelCombine3Planesu8, true, COMBINE3)          \
    X(orvikChannelCombine3Planesu8ZH_UnAlign_wmu128, kArgsChannelCombine3Planesu8, false, COMBINE3) \
    X(orvikChannelCombine4Planesu8ZH_wmu128, kArgsChannelCombine4Planesu8, true, COMBINE4)          \
    X(orvikChannelCombine4Planesu8ZH_UnAlign_wmu128, kArgsChannelCombine4Planesu8, false, COMBINE4)

ORV_PIPELINES(ORV_PIPELINE)

}  // namespace
}  // namespace orv

// ---- exported entries ----

#define ORV_SIG_MULTIPLY(B) B Im1, B Im2, int8_t scaleFactor, uint8_t policy, B output
// Each ORV_USE list must repeat the names of its ORV_SIG in the same order. Arguments are
// forwarded by position and the integer scalars convert silently, so swapping scaleFactor and
// policy would compile and give wrong pixels.
#define ORV_USE_MULTIPLY Im1, Im2, scaleFactor, policy, output
#define ORV_SIG_WEIGHTED(B) B Im1, B Im2, int16_t alpha, int16_t beta, B output
// alpha and beta share one type, so nothing but the order here keeps them apart.
#define ORV_USE_WEIGHTED Im1, Im2, alpha, beta, output
#define ORV_SIG_SQUARED(B) B Im1, B Im2, uint8_t scaleFactor, uint8_t c, B output
#define ORV_USE_SQUARED Im1, Im2, scaleFactor, c, output
#define ORV_SIG_NARROW(B) B Im, uint8_t shiftFactor, uint8_t policy, B output
#define ORV_USE_NARROW Im, shiftFactor, policy, output
#define ORV_SIG_WIDEN(B) B Im, uint8_t shiftFactor, B output
#define ORV_USE_WIDEN Im, shiftFactor, output
#define ORV_SIG_COMBINE3(B) B r, B g, B b, B o
#define ORV_USE_COMBINE3 r, g, b, o
#define ORV_SIG_COMBINE4(B) B r, B g, B b, B a, B o
#define ORV_USE_COMBINE4 r, g, b, a, o

// The signature macro is expanded twice, with halide_buffer_t* for the plain entry and buffer_t*
// for the legacy one. The argument lists must agree with the generated hl_P, or the call to run or
// legacy fails to compile.
#define ORV_ENTRIES(P, ARGS, ALIGNED, SIG)                                                                   \
    extern "C" ORVIK_API int P(ORV_SIG_##SIG(halide_buffer_t*)) {                                            \
        return orv::Entry<&hl_##P>::run(orv::k_##P, ORV_USE_##SIG);                                          \
    }                                                                                                        \
    extern "C" ORVIK_API int P##_argv(void** args) { return orv::Entry<&hl_##P>::argv(orv::k_##P, args); }   \
    extern "C" ORVIK_API const halide_filter_metadata_t* P##_metadata(void) { return &orv::k_##P.metadata; } \
    extern "C" ORVIK_API int P##_old_buffer_t(ORV_SIG_##SIG(buffer_t*)) {                                    \
        return orv::Entry<&hl_##P>::legacy(orv::k_##P, ORV_USE_##SIG);                                       \
    }

// Expands to 72 functions, four for each of the 18 rows. A new pipeline needs its generated
// header, an argument array, a row in ORV_PIPELINES and, for a new parameter list, a SIG and USE
// pair.
ORV_PIPELINES(ORV_ENTRIES)
