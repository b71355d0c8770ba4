// Depth conversions between u8 and s16.
//   s16 → u8: t = Im >> shiftFactor (arithmetic; shifts past 15 give the
//             sign), then the low 8 bits (policy 0) or t clamped to 0..255
//             (any other policy).
//   u8 → s16: Im × 2^shiftFactor saturated to 32767.
#include "frame/halide/pipeline_common.h"
#include "pipelines.def"

namespace orvgen {

template <>
void PipelineGenerator<ConvertDepths16u8>::generate() {
    const Expr t = Im(x, y) >> cast<int16_t>(min(shiftFactor, 15));
    output(x, y) = select(policy == 0, cast<uint8_t>(t), cast<uint8_t>(clamp(t, 0, 255)));
    declareLayout(Im, aligned, 2);
    declareLayout(output, aligned, 1);
    scheduleStrips(output, x, y, Im);
    output.specialize(policy == 0);
}

template <>
void PipelineGenerator<ConvertDepthu8s16>::generate() {
    // Below 8 the shifted value always fits: 16-bit lanes, no saturation.
    const Expr narrow = cast<int16_t>(cast<uint16_t>(Im(x, y)) << cast<uint16_t>(min(shiftFactor, 7)));
    const Expr wide = cast<int16_t>(min(u32(Im(x, y)) << min(u32(shiftFactor), u32(16u)), u32(32767u)));
    output(x, y) = select(shiftFactor < 8, narrow, wide);
    declareLayout(Im, aligned, 1);
    declareLayout(output, aligned, 2);
    scheduleStrips(output, x, y, Im);
    output.specialize(shiftFactor < 8);
}

}  // namespace orvgen

HALIDE_REGISTER_GENERATOR(orvgen::PipelineGenerator<orvgen::ConvertDepths16u8>, orvikConvertDepths16u8)
HALIDE_REGISTER_GENERATOR(orvgen::PipelineGenerator<orvgen::ConvertDepthu8s16>, orvikConvertDepthu8s16)
