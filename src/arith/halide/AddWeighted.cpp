// Weighted sum of two u8 images with Q8 weights:
// output = clamp((alpha·Im1 + beta·Im2 + 128) >> 8, 0, 255), the sum in 32 bits.
#include "pipeline_common.h"

namespace orvgen {
namespace {

class AddWeightedu8 : public Generator<AddWeightedu8> {
public:
    GeneratorParam<bool> aligned{"aligned", false};
    Input<Buffer<uint8_t>> Im1{"Im1", 2};
    Input<Buffer<uint8_t>> Im2{"Im2", 2};
    Input<int16_t> alpha{"alpha"};
    Input<int16_t> beta{"beta"};
    Output<Buffer<uint8_t>> output{"output", 2};
    Var x{"x"}, y{"y"};

    void generate() {
        const Expr sum = i32(Im1(x, y)) * i32(alpha) + i32(Im2(x, y)) * i32(beta) + 128;
        output(x, y) = cast<uint8_t>(clamp(sum >> 8, 0, 255));
        declareLayout(Im1, aligned, 1);
        declareLayout(Im2, aligned, 1);
        declareLayout(output, aligned, 1);
        scheduleStrips(output, x, y, Im1, Im2);
    }
};

}  // namespace
}  // namespace orvgen

HALIDE_REGISTER_GENERATOR(orvgen::AddWeightedu8, orvikAddWeightedu8)
