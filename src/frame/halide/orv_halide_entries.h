// Declarations of the exported entries of every family's pipelines, read
// from the families' lists as entries.cpp defines them: the launchers inside
// the library call the entries through these, and so include no family
// header. (That each area's public header declares them alike is checked by
// the build of the Halide test.)
#pragma once

#include <cstdint>
#include <type_traits>

#include "HalideRuntime.h"
#include "orvik/types.h"
#include "pipeline_list.h"

namespace orv {

// The type of an argument in an entry's signature: a scalar's own type,
// otherwise a pointer to the descriptor.
template <int32_t Kind, class T, class Buffer>
using ArgType = std::conditional_t<Kind == halide_argument_kind_input_scalar, T, Buffer*>;

}  // namespace orv

#define ORV_ENTRY_PARAM(kind, name, T, dims) ::orv::ArgType<halide_argument_kind_##kind, T, halide_buffer_t> name
#define ORV_PIPELINE(Op, generator, form, ...)                                                    \
    extern "C" ORVIK_API int orvik##Op##ZH_wmu128(ORV_LIST(ORV_ENTRY_PARAM, __VA_ARGS__));        \
    extern "C" ORVIK_API int orvik##Op##ZH_UnAlign_wmu128(ORV_LIST(ORV_ENTRY_PARAM, __VA_ARGS__));
#include "orv_halide_lists.inc"  // generated: every family's pipelines.def
#undef ORV_PIPELINE
#undef ORV_ENTRY_PARAM
