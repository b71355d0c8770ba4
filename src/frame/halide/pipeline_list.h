// The form of a family's pipeline list, src/<area>/<family>/halide/
// pipelines.def: one line a pipeline,
//
//   ORV_PIPELINE(Op, generator, form, argument, ...)
//
//   Op         the pipeline: its variants are orvik<Op>ZH_wmu128 and
//              orvik<Op>ZH_UnAlign_wmu128, each generated as hl_<variant>;
//   generator  the name its generator is registered under;
//   form       aligned: the aligned variant assumes 128-byte host pointers
//              and row strides; unaligned: both variants are the unaligned
//              code and accept any layout;
//   argument   the pipeline's arguments in order, inputs first and the
//              output last: in(name, T) a 2-D input of T, scalar(name, T)
//              a T, out(name, T) a 2-D output, out_interleaved(name, T) an
//              output of one channel per input, the channels of a pixel
//              adjacent (x stride = channels), in_stencil(name, T) a 2-D
//              input read with a one-pixel frame around the pixels of an
//              output of (dx, dy) pairs (output element x of row y belongs
//              to input pixel (x / 2 + 1, y + 1)).
//
// cmake/halide.cmake reads the first three fields of every line (the
// variants to build and their generator); pipeline_common.h, entries.cpp,
// orv_halide_entries.h and the Halide test define ORV_PIPELINE and include
// the lists, for the generators' arguments, the exported entries and their
// metadata, the entries' declarations for the launchers, and the check of
// the public headers' declarations. Adding a pipeline is a
// line in its family's list and its generate() in the family's halide/
// folder, and its entries declared in the public header of its area
// (include/orvik/arith/halide.h for arith).
#pragma once

// Each argument as its kind, name, type and dimensions.
#define ORV_ARG_in(name, T) input_buffer, name, T, 2
#define ORV_ARG_scalar(name, T) input_scalar, name, T, 0
#define ORV_ARG_out(name, T) output_buffer, name, T, 2
#define ORV_ARG_out_interleaved(name, T) output_buffer, name, T, 3
#define ORV_ARG_in_stencil(name, T) input_stencil, name, T, 2
// A stencil input is an input buffer to the generator and in the metadata.
#define halide_argument_kind_input_stencil halide_argument_kind_input_buffer
#define ORV_ARG_APPLY(use, ...) use(__VA_ARGS__)
#define ORV_ARG(use, a) ORV_ARG_APPLY(use, ORV_ARG_##a)

// ORV_MAP(sep, use, a, b, ...) is use(kind, name, T, dims of a) sep()
// use(... of b) sep() ...; ORV_LIST separates by commas.
#define ORV_COMMA() ,
#define ORV_NOTHING()
#define ORV_PARENS ()
#define ORV_RESCAN(...) ORV_RESCAN3(ORV_RESCAN3(ORV_RESCAN3(ORV_RESCAN3(__VA_ARGS__))))
#define ORV_RESCAN3(...) ORV_RESCAN2(ORV_RESCAN2(ORV_RESCAN2(ORV_RESCAN2(__VA_ARGS__))))
#define ORV_RESCAN2(...) ORV_RESCAN1(ORV_RESCAN1(ORV_RESCAN1(ORV_RESCAN1(__VA_ARGS__))))
#define ORV_RESCAN1(...) __VA_ARGS__
#define ORV_MAP(sep, use, ...) __VA_OPT__(ORV_RESCAN(ORV_MAP_STEP(sep, use, __VA_ARGS__)))
#define ORV_MAP_STEP(sep, use, a, ...) ORV_ARG(use, a) __VA_OPT__(sep() ORV_MAP_AGAIN ORV_PARENS(sep, use, __VA_ARGS__))
#define ORV_MAP_AGAIN() ORV_MAP_STEP
#define ORV_LIST(use, ...) ORV_MAP(ORV_COMMA, use, __VA_ARGS__)
