// Element-wise products with a power-of-two scale and an overflow policy:
// u8 × u8 → u8, u8 × u8 → s16 and s16 × s16 → s16.
//
// With p the exact product and s the signed scale factor:
//   s >= 1: v = p / 2^s rounded to nearest, halves upward (0 once 2^s
//           exceeds every product);
//   s <= 0: v = p × 2^-s;
// policy 0 writes the low bits of v, any other policy v saturated to the
// output type. Every value is exact: no intermediate wraps.
#include "frame/halide/pipeline_common.h"
#include "pipelines.def"

namespace orvgen {
namespace {

// The scaled product of a u32 (unsigned inputs) or i32 (signed inputs) p.
Expr scaledProduct(Expr p, Expr s, Expr policy, Type out) {
    const bool signedP = p.type().is_int();
    const Expr pu = reinterpret<uint32_t>(p);
    const Expr zero = Internal::make_zero(p.type());

    // s >= 1: (p >> s) + bit s-1 of p equals (p + 2^(s-1)) >> s without
    // the sum's overflow; beyond 31 every product rounds to 0.
    const Expr sd = cast(p.type(), clamp(s, 1, 31));
    const Expr down = select(s >= 32, zero, (p >> sd) + ((p >> (sd - 1)) & Internal::make_one(p.type())));

    // s <= 0: the low bits of p × 2^k are 0 once k reaches the output width;
    // saturation compares p with the largest (smallest) value that scales
    // into range, so the shifted value never overflows.
    const Expr k = cast<uint32_t>(clamp(-s, 0, out.bits()));
    const Expr upWrap = cast(out, pu << k);
    Expr upSat;
    if (out.is_uint()) {
        const Expr hi = u32(out.max());
        upSat = cast(out, select(pu > (hi >> k), hi, pu << k));
    } else {
        const Expr kk = min(k, u32(uint32_t(out.bits() - 1)));
        const Expr hi = i32(out.max()), lo = i32(out.min());
        const Expr pi = signedP ? p : i32(p);
        upSat = cast(out, select(pi > (hi >> cast<int32_t>(kk)), hi, pi < (lo >> cast<int32_t>(kk)), lo,
                                 reinterpret<int32_t>(reinterpret<uint32_t>(pi) << kk)));
    }

    const Expr downWrap = cast(out, down);
    const Expr downSat = saturating_cast(out, down);
    return select(s >= 1, select(policy == 0, downWrap, downSat), select(policy == 0, upWrap, upSat));
}

// The three products: one definition, the types from the list.
template <class Op>
void product(PipelineGenerator<Op>& g) {
    const Type in = g.Im1.type(), out = g.output.type();
    const Expr a = g.Im1(g.x, g.y), b = g.Im2(g.x, g.y);
    const Expr p = in.is_int() ? i32(a) * i32(b) : u32(a) * u32(b);
    const Expr s = i32(g.scaleFactor);
    g.output(g.x, g.y) = scaledProduct(p, s, g.policy, out);
    declareLayout(g.Im1, g.aligned, in.bytes());
    declareLayout(g.Im2, g.aligned, in.bytes());
    declareLayout(g.output, g.aligned, out.bytes());
    // One fixed instruction sequence per call: the four cases specialise
    // (specialisations copy the schedule set before them).
    scheduleStrips(g.output, g.x, g.y, g.Im1, g.Im2);
    const Expr wrap = g.policy == 0;
    g.output.specialize(s >= 1 && wrap);
    g.output.specialize(s >= 1);
    g.output.specialize(wrap);
}

}  // namespace

template <>
void PipelineGenerator<ElementMultiplyu8>::generate() {
    product(*this);
}

template <>
void PipelineGenerator<ElementMultiplyu8s16>::generate() {
    product(*this);
}

template <>
void PipelineGenerator<ElementMultiplys16>::generate() {
    product(*this);
}

}  // namespace orvgen

HALIDE_REGISTER_GENERATOR(orvgen::PipelineGenerator<orvgen::ElementMultiplyu8>, orvikElementMultiplyu8)
HALIDE_REGISTER_GENERATOR(orvgen::PipelineGenerator<orvgen::ElementMultiplyu8s16>, orvikElementMultiplyu8s16)
HALIDE_REGISTER_GENERATOR(orvgen::PipelineGenerator<orvgen::ElementMultiplys16>, orvikElementMultiplys16)
