// Interleaves three or four u8 planes into one image of 3- or 4-byte pixels:
// o(x, y, c) = plane c (x, y), the channels of a pixel adjacent bytes.
#include "frame/halide/pipeline_common.h"
#include "pipelines.def"

namespace orvgen {
namespace {

template <class Gen, class Out, class... Plane>
void combine(Gen& g, Out& o, Plane&... planes) {
    constexpr int n = sizeof...(Plane);
    Var c("c");
    std::vector<Expr> values{planes(g.x, g.y)...};
    o(g.x, g.y, c) = mux(c, values);
    (declareLayout(planes, g.aligned, 1), ...);
    declareLayout(o, g.aligned, 1, n);
    o.dim(2).set_bounds(0, n).set_stride(1);
    o.reorder(c, g.x, g.y).bound(c, 0, n).vectorize(c);
    // Interleaved stores are shuffles of n vectors: groups of 32 pixels keep
    // them within the registers.
    scheduleStripsGrouped(o, g.x, g.y, n == 4 ? 16 : 32, planes...);
}

}  // namespace

template <>
void PipelineGenerator<ChannelCombine3Planesu8>::generate() {
    combine(*this, o, r, g, b);
}

template <>
void PipelineGenerator<ChannelCombine4Planesu8>::generate() {
    combine(*this, o, r, g, b, a);
}

}  // namespace orvgen

HALIDE_REGISTER_GENERATOR(orvgen::PipelineGenerator<orvgen::ChannelCombine3Planesu8>, orvikChannelCombine3Planesu8)
HALIDE_REGISTER_GENERATOR(orvgen::PipelineGenerator<orvgen::ChannelCombine4Planesu8>, orvikChannelCombine4Planesu8)
