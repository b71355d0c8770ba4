// Element-wise products with a power-of-two scale and an overflow policy:
// u8 × u8 → u8, u8 × u8 → s16 and s16 × s16 → s16.
//
// With p the exact product and s the signed scale factor:
//   s >= 1: v = p / 2^s rounded to nearest, halves upward (0 once 2^s
//           exceeds every product);
//   s <= 0: v = p × 2^-s;
// policy 0 writes the low bits of v, any other policy v saturated to the
// output type. Every value is exact: no intermediate wraps.
#include "pipeline_common.h"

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

// One generator for the three products. The s16 product has no aligned
// form of its own: both of its variants are the unaligned code.
template <class In, class Out, bool Alignable>
class ElementMultiply : public Generator<ElementMultiply<In, Out, Alignable>> {
public:
    GeneratorParam<bool> aligned{"aligned", false};
    GeneratorInput<Buffer<In>> Im1{"Im1", 2};
    GeneratorInput<Buffer<In>> Im2{"Im2", 2};
    GeneratorInput<int8_t> scaleFactor{"scaleFactor"};
    GeneratorInput<uint8_t> policy{"policy"};
    GeneratorOutput<Buffer<Out>> output{"output", 2};
    Var x{"x"}, y{"y"};

    void generate() {
        const Type in = type_of<In>();
        const Expr p = in.is_int() ? i32(Im1(x, y)) * i32(Im2(x, y)) : u32(Im1(x, y)) * u32(Im2(x, y));
        const Expr s = i32(scaleFactor);
        output(x, y) = scaledProduct(p, s, policy, type_of<Out>());
        const bool alignedLayout = Alignable && aligned;
        declareLayout(Im1, alignedLayout, sizeof(In));
        declareLayout(Im2, alignedLayout, sizeof(In));
        declareLayout(output, alignedLayout, sizeof(Out));
        // One fixed instruction sequence per call: the four cases specialise
        // (specialisations copy the schedule set before them).
        scheduleStrips(output, x, y, Im1, Im2);
        const Expr wrap = policy == 0;
        output.specialize(s >= 1 && wrap);
        output.specialize(s >= 1);
        output.specialize(wrap);
    }
};

using ElementMultiplyu8 = ElementMultiply<uint8_t, uint8_t, true>;
using ElementMultiplyu8s16 = ElementMultiply<uint8_t, int16_t, true>;
using ElementMultiplys16 = ElementMultiply<int16_t, int16_t, false>;

}  // namespace
}  // namespace orvgen

HALIDE_REGISTER_GENERATOR(orvgen::ElementMultiplyu8, orvikElementMultiplyu8)
HALIDE_REGISTER_GENERATOR(orvgen::ElementMultiplyu8s16, orvikElementMultiplyu8s16)
HALIDE_REGISTER_GENERATOR(orvgen::ElementMultiplys16, orvikElementMultiplys16)
