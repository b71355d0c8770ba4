// The exported entries of the Halide pipelines.
//
// This file includes every family's pipeline list (pipeline_list.h gives the
// form of a line) and gives each variant P of each pipeline the four entries
// callers see:
//   P               checks that the descriptors fit the compiled pipeline,
//                   then runs hl_P;
//   P_argv          P with its arguments passed as an array of pointers;
//   P_metadata      the pipeline's fixed description (version 0);
//   P_old_buffer_t  P with every image as a legacy buffer_t.
// They are declared from the same lists in orv_halide_entries.h, which the
// launchers include; their declarations in the areas' public headers must
// match hl_P too: the Halide test states it, and its build stops where one
// does not.
//
// The generated code validates nothing (no assertions, no bounds queries).
// P rejects, with a Halide error code and a message through halide_error,
// the descriptors the code would otherwise read or write outside: a missing
// buffer or host, dimensions or x strides other than the compiled ones, an
// output narrower than one 128-pixel group or shorter than 2 rows, inputs
// that do not cover the output (a stencil input: the output's pixels and
// their one-pixel frame), and for the aligned variant a host pointer
// or row stride that is not a multiple of 128 bytes. Descriptors that pass
// run unchanged.
#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "orv_halide_entries.h"
#include "orvik/types.h"
#include "pipeline_list.h"
#include "runtime_hooks.h"

#include "orv_halide_functions.h"  // generated: every hl_P

namespace orv {
namespace {

constexpr int kGroup = 128;      // pixels per vector group: the narrowest output
constexpr int kMinRows = 2;      // a strip holds floor(H / 2) >= 1 rows
constexpr int kAlignment = 128;  // bytes, aligned variant

// ---- argument descriptions (the metadata's records) ----

// The default of every scalar: zero. (A union member, so that the record is
// constant data: the runtime's scalar type has no constant constructor.)
union ZeroScalar {
    uint64_t raw;
    halide_scalar_value_t value;
};
constinit const ZeroScalar kZero{0};

constexpr halide_filter_argument_t_v0 argument(int32_t kind, const char* name, halide_type_t type, int32_t dims) {
    const halide_scalar_value_t* def = kind == halide_argument_kind_input_scalar ? &kZero.value : nullptr;
    return {name, kind, dims, type, def, nullptr, nullptr};
}

constexpr const char kTarget[] = "korrin-32-noos-wmu_128-wmu_v66-no_asserts-no_bounds_query";

struct Pipeline {
    halide_filter_metadata_t metadata;
    bool aligned;
    const bool* stencil = nullptr;  // per argument: a stencil input (null: none)
};

// ---- descriptor checks ----

struct Shape {
    int32_t width, height;  // the output's x and y extents
    int32_t minX, minY;
    int channels;  // interleaved output channels, 1 for planes
};

int checkBuffer(const halide_filter_argument_t_v0& arg, const halide_buffer_t* buf, const Shape& out, bool aligned,
                bool stencil = false) {
    if (!buf) return halide_error_buffer_argument_is_null(nullptr, arg.name);
    if (!buf->host) return halide_error_host_is_null(nullptr, arg.name);
    if (buf->dimensions != arg.dimensions || !buf->dim)
        return halide_error_bad_dimensions(nullptr, arg.name, buf->dimensions, arg.dimensions);
    const bool interleaved = arg.dimensions == 3;
    const int xStride = interleaved ? out.channels : 1;
    if (buf->dim[0].stride != xStride)
        return halideFail(nullptr, halide_error_code_constraint_violated, "%s: x stride %d, the pipeline needs %d",
                          arg.name, buf->dim[0].stride, xStride);
    if (interleaved && (buf->dim[2].min != 0 || buf->dim[2].extent != out.channels || buf->dim[2].stride != 1))
        return halideFail(nullptr, halide_error_code_constraint_violated,
                          "%s: channels {min %d, extent %d, stride %d}, the pipeline needs {0, %d, 1}", arg.name,
                          buf->dim[2].min, buf->dim[2].extent, buf->dim[2].stride, out.channels);
    if (stencil && out.minX % 2)
        return halideFail(nullptr, halide_error_code_constraint_violated, "%s: pairs from element %d", arg.name,
                          out.minX);
    // Inputs cover the output's columns and rows; a stencil input the
    // pixels of the output's pairs and the frame around them.
    const int32_t want[2][2] = {
        {stencil ? out.minX / 2 : out.minX, stencil ? out.width / 2 + out.width % 2 + 2 : out.width},
        {out.minY, stencil ? out.height + 2 : out.height}};
    for (int d = 0; d < 2; ++d) {
        const int64_t lo = buf->dim[d].min, hi = lo + buf->dim[d].extent;
        if (lo > want[d][0] || hi < int64_t(want[d][0]) + want[d][1])
            return halide_error_access_out_of_bounds(nullptr, arg.name, d, want[d][0], want[d][0] + want[d][1] - 1,
                                                     buf->dim[d].min, int32_t(hi - 1));
    }
    if (aligned) {
        if (reinterpret_cast<uintptr_t>(buf->host) % kAlignment)
            return halide_error_unaligned_host_ptr(nullptr, arg.name, kAlignment);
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
    const halide_filter_argument_t_v0* args =
        reinterpret_cast<const halide_filter_argument_t_v0*>(p.metadata.arguments);
    const halide_filter_argument_t_v0& outArg = args[p.metadata.num_arguments - 1];
    const halide_buffer_t* out = bufs[N - 1];
    if (!out) return halide_error_buffer_argument_is_null(nullptr, outArg.name);
    if (out->dimensions != outArg.dimensions || !out->dim)
        return halide_error_bad_dimensions(nullptr, outArg.name, out->dimensions, outArg.dimensions);
    const Shape shape{out->dim[0].extent, out->dim[1].extent, out->dim[0].min, out->dim[1].min,
                      outArg.dimensions == 3 ? int(N) - 1 : 1};
    if (shape.width < kGroup || shape.height < kMinRows)
        return halideFail(nullptr, halide_error_code_bad_dimensions,
                          "%s: output of %d x %d, the pipeline needs at least %d x %d", p.metadata.name, shape.width,
                          shape.height, kGroup, kMinRows);
    size_t b = 0;
    for (int i = 0; i < p.metadata.num_arguments; ++i) {
        if (args[i].kind == halide_argument_kind_input_scalar) continue;
        if (const int r = checkBuffer(args[i], bufs[b++], shape, p.aligned, p.stencil && p.stencil[i])) return r;
    }
    return 0;
}

// ---- the entries, from the generated function's signature ----

template <class T>
constexpr bool isBuffer = std::is_same_v<T, halide_buffer_t*>;

template <class T>
struct Legacy {
    using type = T;
};
template <>
struct Legacy<halide_buffer_t*> {
    using type = buffer_t*;
};

template <auto Gen>
struct Entry;

template <class... A, int (*Gen)(A...)>
struct Entry<Gen> {
    static constexpr size_t kBuffers = (size_t(isBuffer<A>) + ...);

    static int run(const Pipeline& p, A... a) {
        std::array<const halide_buffer_t*, kBuffers> bufs{};
        size_t b = 0;
        ((isBuffer<A> ? void(bufs[b++] = bufferOf(a)) : void()), ...);
        if (const int r = checkBuffers(p, bufs)) return r;
        return Gen(a...);
    }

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
    template <class T>
    static const halide_buffer_t* bufferOf(T v) {
        if constexpr (isBuffer<T>)
            return v;
        else
            return nullptr;
    }

    template <size_t... I>
    static int argvAt(const Pipeline& p, void** args, std::index_sequence<I...>) {
        if (((!args[I]) || ...)) return halide_error_buffer_is_null(nullptr, p.metadata.name);
        return run(p, unpack<A>(args[I])...);
    }
    template <class T>
    static T unpack(void* arg) {
        if constexpr (isBuffer<T>)
            return static_cast<halide_buffer_t*>(arg);
        else
            return *static_cast<const T*>(arg);
    }

    template <size_t... I>
    static int legacyAt(const Pipeline& p, std::index_sequence<I...>, typename Legacy<A>::type... a) {
        const auto* meta = reinterpret_cast<const halide_filter_argument_t_v0*>(p.metadata.arguments);
        halide_buffer_t bufs[sizeof...(A)] = {};
        halide_dimension_t dims[sizeof...(A)][3] = {};
        bool upgraded[sizeof...(A)] = {};
        int result = 0;
        auto upgrade = [&](size_t i, const buffer_t* old) {
            halide_buffer_t& nb = bufs[i];
            nb.type = meta[i].type;
            nb.dimensions = meta[i].dimensions;
            nb.dim = dims[i];
            if (result) return;
            result = halide_upgrade_buffer_t(nullptr, meta[i].name, old, &nb, meta[i].type.bits);
            upgraded[i] = !result;
        };
        (void(upgradeIf<A>(upgrade, I, a)), ...);
        if (!result) result = run(p, argOf<A>(a, bufs[I])...);
        // Only the buffers that were upgraded are written back.
        auto downgrade = [&](size_t i, buffer_t* old) {
            if (!upgraded[i]) return;
            const halide_buffer_t& nb = bufs[i];
            const int r = !nb.host && !nb.device
                              ? halide_downgrade_buffer_t(nullptr, meta[i].name, &nb, old)
                              : halide_downgrade_buffer_t_device_fields(nullptr, meta[i].name, &nb, old);
            if (!result) result = r;
        };
        (void(upgradeIf<A>(downgrade, I, a)), ...);
        return result;
    }
    // f(i, legacy buffer) for the buffer arguments.
    template <class T, class F, class V>
    static void upgradeIf(F& f, size_t i, V v) {
        if constexpr (isBuffer<T>) f(i, v);
    }
    template <class T, class V>
    static T argOf(V v, halide_buffer_t& nb) {
        if constexpr (isBuffer<T>)
            return &nb;
        else
            return v;
    }
};

}  // namespace
}  // namespace orv

// ---- the entries, from the families' lists ----

// What each entry takes of an argument.
#define ORV_RECORD(kind, name, T, dims) orv::argument(halide_argument_kind_##kind, #name, halide_type_of<T>(), dims)
#define ORV_PARAM(kind, name, T, dims) orv::ArgType<halide_argument_kind_##kind, T, halide_buffer_t> name
#define ORV_LEGACY_PARAM(kind, name, T, dims) orv::ArgType<halide_argument_kind_##kind, T, buffer_t> name
#define ORV_NAME(kind, name, T, dims) name
#define ORV_STENCIL(kind, name, T, dims) ORV_STENCIL_##kind
#define ORV_STENCIL_input_buffer false
#define ORV_STENCIL_input_stencil true
#define ORV_STENCIL_input_scalar false
#define ORV_STENCIL_output_buffer false

#define ORV_FORM_aligned true
#define ORV_FORM_unaligned false

// The record and the four entries of variant P; aligned says whether P
// assumes the aligned layout, stencil which arguments are stencil inputs.
#define ORV_VARIANT(P, record, aligned, stencil, ...)                                                               \
    namespace orv {                                                                                                 \
    namespace {                                                                                                     \
    const Pipeline k_##P{                                                                                           \
        {0, int32_t(record.size()), reinterpret_cast<const halide_filter_argument_t*>(record.data()), kTarget, #P}, \
        aligned, stencil.data()};                                                                                   \
    }                                                                                                               \
    }                                                                                                               \
    extern "C" ORVIK_API int P(ORV_LIST(ORV_PARAM, __VA_ARGS__)) {                                                  \
        return orv::Entry<&hl_##P>::run(orv::k_##P, ORV_LIST(ORV_NAME, __VA_ARGS__));                               \
    }                                                                                                               \
    extern "C" ORVIK_API int P##_argv(void** args) { return orv::Entry<&hl_##P>::argv(orv::k_##P, args); }          \
    extern "C" ORVIK_API const halide_filter_metadata_t* P##_metadata(void) { return &orv::k_##P.metadata; }        \
    extern "C" ORVIK_API int P##_old_buffer_t(ORV_LIST(ORV_LEGACY_PARAM, __VA_ARGS__)) {                            \
        return orv::Entry<&hl_##P>::legacy(orv::k_##P, ORV_LIST(ORV_NAME, __VA_ARGS__));                            \
    }

// One line of a list: the argument record both variants share, then the
// variants.
#define ORV_PIPELINE(Op, generator, form, ...)                                                              \
    namespace orv {                                                                                         \
    namespace {                                                                                             \
    constexpr std::array kArgs##Op{ORV_LIST(ORV_RECORD, __VA_ARGS__)};                                      \
    constexpr std::array kStencil##Op{ORV_LIST(ORV_STENCIL, __VA_ARGS__)};                                  \
    static_assert(kArgs##Op.back().kind == halide_argument_kind_output_buffer, #Op ": the output is last"); \
    }                                                                                                       \
    }                                                                                                       \
    ORV_VARIANT(orvik##Op##ZH_wmu128, orv::kArgs##Op, ORV_FORM_##form, orv::kStencil##Op, __VA_ARGS__)      \
    ORV_VARIANT(orvik##Op##ZH_UnAlign_wmu128, orv::kArgs##Op, false, orv::kStencil##Op, __VA_ARGS__)

#include "orv_halide_lists.inc"  // generated: every family's pipelines.def
