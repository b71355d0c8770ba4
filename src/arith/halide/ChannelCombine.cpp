// Interleaves three or four u8 planes into one image of 3- or 4-byte pixels:
// o(x, y, c) = plane c (x, y), the channels of a pixel adjacent bytes.
#include "pipeline_common.h"

namespace orvgen {
namespace {

template <class Gen, class Out, class... Plane>
void combine(Gen& g, Out& o, Plane&... planes) {
    constexpr int n = sizeof...(Plane);
    std::vector<Expr> values{planes(g.x, g.y)...};
    o(g.x, g.y, g.c) = mux(g.c, values);
    (declareLayout(planes, g.aligned, 1), ...);
    declareLayout(o, g.aligned, 1, n);
    o.dim(2).set_bounds(0, n).set_stride(1);
    o.reorder(g.c, g.x, g.y).bound(g.c, 0, n).vectorize(g.c);
    // Interleaved stores are shuffles of n vectors: groups of 32 pixels keep
    // them within the registers.
    scheduleStripsGrouped(o, g.x, g.y, n == 4 ? 16 : 32, planes...);
}

class ChannelCombine3Planesu8 : public Generator<ChannelCombine3Planesu8> {
public:
    GeneratorParam<bool> aligned{"aligned", false};
    Input<Buffer<uint8_t>> r{"r", 2};
    Input<Buffer<uint8_t>> g{"g", 2};
    Input<Buffer<uint8_t>> b{"b", 2};
    Output<Buffer<uint8_t>> o{"o", 3};
    Var x{"x"}, y{"y"}, c{"c"};

    void generate() { combine(*this, o, r, g, b); }
};

class ChannelCombine4Planesu8 : public Generator<ChannelCombine4Planesu8> {
public:
    GeneratorParam<bool> aligned{"aligned", false};
    Input<Buffer<uint8_t>> r{"r", 2};
    Input<Buffer<uint8_t>> g{"g", 2};
    Input<Buffer<uint8_t>> b{"b", 2};
    Input<Buffer<uint8_t>> a{"a", 2};
    Output<Buffer<uint8_t>> o{"o", 3};
    Var x{"x"}, y{"y"}, c{"c"};

    void generate() { combine(*this, o, r, g, b, a); }
};

}  // namespace
}  // namespace orvgen

HALIDE_REGISTER_GENERATOR(orvgen::ChannelCombine3Planesu8, orvikChannelCombine3Planesu8)
HALIDE_REGISTER_GENERATOR(orvgen::ChannelCombine4Planesu8, orvikChannelCombine4Planesu8)
