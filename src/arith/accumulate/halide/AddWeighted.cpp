// Weighted sum of two u8 images with Q8 weights:
// output = clamp((alpha·Im1 + beta·Im2 + 128) >> 8, 0, 255), the sum in 32 bits.
#include "frame/halide/pipeline_common.h"
#include "pipelines.def"

namespace orvgen {

template <>
void PipelineGenerator<AddWeightedu8>::generate() {
    const Expr sum = i32(Im1(x, y)) * i32(alpha) + i32(Im2(x, y)) * i32(beta) + 128;
    output(x, y) = cast<uint8_t>(clamp(sum >> 8, 0, 255));
    declareLayout(Im1, aligned, 1);
    declareLayout(Im2, aligned, 1);
    declareLayout(output, aligned, 1);
    scheduleStrips(output, x, y, Im1, Im2);
}

}  // namespace orvgen

HALIDE_REGISTER_GENERATOR(orvgen::PipelineGenerator<orvgen::AddWeightedu8>, orvikAddWeightedu8)
