// The Scharr gradient's Halide path: the call's WMU job, the two
// descriptors and the variant by alignment.
#include "HalideRuntime.h"
#include "filter/gradient/gradient.h"
#include "frame/halide/orv_halide.h"
#include "orv_check.h"
#include "orv_job.h"

namespace orv {

// Decides whether an image can take the Halide Scharr pipeline and runs it, describing source and
// output to it as two-dimensional buffers. The aligned variant is chosen only when both pointers
// and both strides pass the 128-byte test.
bool scharrHalidePath(uint32_t width, uint32_t height, uint32_t srcStride, uint32_t gradStride) {
    // The output's rows are 2 (width - 2) elements of 2 bytes.
    return halidePath(width, height, {{srcStride, 1}}) && halideReaches(width, height - 2, {gradStride, 2, 2});
}

int32_t halideImageGradientScharrInterleaveds16(const uint8_t* src, uint32_t width, uint32_t height,
                                                uint32_t srcStride, int16_t* gradients, uint32_t gradStride) {
    const bool alignedLayout = allAligned(128, src, srcStride, gradients, gradStride);
    WmuReservation job;
    halide_buffer_t in{}, out{};
    // Each dimension holds minimum, extent, stride and flags, with strides counted in elements;
    // for bytes that equals the byte stride.
    halide_dimension_t inDims[2] = {{0, int32_t(width), 1, 0}, {0, int32_t(height), int32_t(srcStride), 0}};
    // A pair counts as two neighbouring elements, so width 130 gives 256 per row, and the byte
    // stride is halved for 16-bit elements.
    halide_dimension_t outDims[2] = {{0, int32_t(2 * (width - 2)), 1, 0},
                                     {0, int32_t(height - 2), int32_t(gradStride / 2), 0}};
    in.host = const_cast<uint8_t*>(src);
    in.type = halide_type_t(halide_type_uint, 8);
    in.dimensions = 2;
    in.dim = inDims;
    out.host = reinterpret_cast<uint8_t*>(gradients);
    out.type = halide_type_t(halide_type_int, 16);
    out.dimensions = 2;
    out.dim = outDims;
    return alignedLayout ? orvikFilterScharrInterleavedZH_wmu128(&in, &out)
                         : orvikFilterScharrInterleavedZH_UnAlign_wmu128(&in, &out);
}

}  // namespace orv
