// A u16 image plus the square of a u8 image scaled by a power of two,
// saturated: output = min(Im2 + t, 65535) with q = Im1² and
//   c = 0: t = (q + 2^(scaleFactor-1)) >> scaleFactor, rounded, formed in 32
//          bits (0 once the shift passes 16; scaleFactor 0 gives t = q);
//   c != 0: t = q << ((-scaleFactor) mod 256), scaleFactor being the low byte
//          of a non-positive scale; shifts of 16 or more saturate.
#include "frame/halide/pipeline_common.h"
#include "pipelines.def"

namespace orvgen {

template <>
void PipelineGenerator<AddSquaredu8u16>::generate() {
    const Expr q = u32(Im1(x, y)) * u32(Im1(x, y));
    const Expr right = min(u32(scaleFactor), u32(17u));
    const Expr round = select(right == 0, u32(0u), u32(1u) << (max(right, u32(1u)) - 1));
    const Expr left = min(u32(cast<uint8_t>(0 - scaleFactor)), u32(16u));
    const Expr t = select(c == 0, (q + round) >> right, q << left);
    output(x, y) = cast<uint16_t>(min(u32(Im2(x, y)) + t, u32(65535u)));
    declareLayout(Im1, aligned, 1);
    declareLayout(Im2, aligned, 2);
    declareLayout(output, aligned, 2);
    scheduleStrips(output, x, y, Im1, Im2);
    output.specialize(c == 0);
}

}  // namespace orvgen

HALIDE_REGISTER_GENERATOR(orvgen::PipelineGenerator<orvgen::AddSquaredu8u16>, orvikAddSquaredu8u16)
