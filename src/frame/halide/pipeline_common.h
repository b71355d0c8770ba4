// What every pipeline generator shares: its class, its arguments from the
// family's list, the layout each variant may assume of its buffers and the
// row-strip schedule.
//
// A generator file includes this header, then its family's pipelines.def:
// each line of the list declares orvgen::<Op>, the pipeline's arguments as
// generator inputs and output, named and typed as the list says and in its
// order. The generator of <Op> is PipelineGenerator<Op>; the file defines
// its generate() and registers it under the list's generator name.
//
// Each generator builds both variants of its pipeline; the generator
// parameter `aligned` selects which. The output sets the work: W columns by
// H rows, cut into strips of floor(H / 2) rows (the last strip shifted inward
// so that it ends at the last row) which run through halide_do_par_for, and
// each row into groups of 128 output pixels (the last group shifted inward
// so that it ends at the last column; W is at least 128).
#pragma once

#include "Halide.h"
#include "pipeline_list.h"

namespace orvgen {

using namespace Halide;

// The generator of pipeline Op: the arguments of Op, the variant parameter
// and the coordinates. (No argument is named aligned, x or y.)
template <class Op>
class PipelineGenerator : public Generator<PipelineGenerator<Op>>, public Op {
public:
    GeneratorParam<bool> aligned{"aligned", false};
    Var x{"x"}, y{"y"};

    void generate();  // defined by the pipeline's generator file
};

inline constexpr int kGroup = 128;      // output pixels per vector group
inline constexpr int kAlignment = 128;  // bytes, host pointers and row strides of the aligned variant

// x stride `xStride` elements; for the aligned variant also the host on
// 128 bytes and rows a multiple of 128 bytes apart.
template <class Buf>
void declareLayout(Buf& buf, bool aligned, int elementBytes, int xStride = 1) {
    buf.dim(0).set_stride(xStride);
    if (aligned) {
        const int perRow = kAlignment / elementBytes;
        buf.set_host_alignment(kAlignment);
        buf.dim(1).set_stride((buf.dim(1).stride() / perRow) * perRow);
    }
}

// The strip schedule with `group` output pixels per vector group.
template <class Out, class... In>
void scheduleStripsGrouped(Out& out, const Var& x, const Var& y, int group, In&... inputs) {
    Var yo("yo"), yi("yi");
    out.split(y, yo, yi, out.dim(1).extent() / 2, TailStrategy::ShiftInwards)
        .parallel(yo)
        .vectorize(x, group, TailStrategy::ShiftInwards);
    (out.prefetch(inputs, yi, yi, 2), ...);
}

// The strip schedule of an output Func over (x, y); each listed input is
// prefetched two rows ahead of the row being computed.
template <class Out, class... In>
void scheduleStrips(Out& out, const Var& x, const Var& y, In&... inputs) {
    scheduleStripsGrouped(out, x, y, kGroup, inputs...);
}

// Widening of an 8- or 16-bit value.
inline Expr u32(Expr e) { return cast<uint32_t>(e); }
inline Expr i32(Expr e) { return cast<int32_t>(e); }
// A u32 constant.
inline Expr u32(uint32_t v) { return Internal::make_const(UInt(32), v); }

}  // namespace orvgen

// One line of the list: the arguments of Op as members.
#define ORV_MEMBER(kind, name, T, dims) ORV_MEMBER_##kind(name, T, dims);
#define ORV_MEMBER_input_buffer(name, T, dims) Halide::GeneratorInput<Halide::Buffer<T>> name{#name, dims}
#define ORV_MEMBER_input_stencil(name, T, dims) ORV_MEMBER_input_buffer(name, T, dims)
#define ORV_MEMBER_input_scalar(name, T, dims) Halide::GeneratorInput<T> name{#name}
#define ORV_MEMBER_output_buffer(name, T, dims) Halide::GeneratorOutput<Halide::Buffer<T>> name{#name, dims}
#define ORV_PIPELINE(Op, generator, form, ...)        \
    namespace orvgen {                                \
    struct Op {                                       \
        ORV_MAP(ORV_NOTHING, ORV_MEMBER, __VA_ARGS__) \
    };                                                \
    }
