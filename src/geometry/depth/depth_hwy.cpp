// Depth-image row kernels, dispatched per CPU: the disparity correction
// (with its bit-level exponential) and the point-cloud back-projection over
// whole vectors of pixels, the columns after the last whole vector by the
// float form. Every operation is the float form's, in its order.
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each further target, so the path must
// resolve to this source and be defined before that include.
#define HWY_TARGET_INCLUDE "geometry/depth/depth_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "geometry/depth/depth.h"

// Turns one image row at a time into corrected disparities, 3D points, or pixel positions and
// depths in a second camera. The kernels are compiled per Highway target, and the wrappers at the
// end, compiled once, choose a target's version at run time. Each kernel moves x over whole
// vectors and then passes x to its scalar counterpart, which finishes the row. If the vector loop
// is skipped, x is still 0 and the scalar form does the whole row. Nothing is kept between calls,
// so rows are independent.
HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using namespace orv::depth;

void DisparityRow(const DisparityParams& p, const float* src, const uint8_t* mask, const float* dist, float* dst,
                  uint32_t width) {
    uint32_t x = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<float> d;
    const hn::RebindToSigned<decltype(d)> di;
    const hn::RebindToUnsigned<decltype(d)> du;
    // Has as many lanes as d, so a mask load reads exactly N bytes, one per pixel.
    const hn::Rebind<uint8_t, decltype(d)> d8;
    using V = hn::Vec<decltype(d)>;
    const uint32_t N = uint32_t(hn::Lanes(d));
    const V a0 = hn::Set(d, p.a0), a1 = hn::Set(d, p.a1), c0 = hn::Set(d, p.c0), c1 = hn::Set(d, p.c1);
    const V log2e = hn::Set(d, kLog2e), floor = hn::Set(d, -126.0f), bias = hn::Set(d, kExpBias);
    const V two23 = hn::Set(d, kTwo23), cap = hn::Set(d, kExpCap), one = hn::Set(d, 1.0f);
    // Stops before a load could pass the row's end: width 10 with 4 lanes leaves x at 8, and
    // columns 8 and 9 go to the scalar form.
    for (; x + N <= width; x += N) {
        const V s = hn::LoadU(d, src + x);
        V y = (a0 - a1 * s) * log2e;
        // Written as a compare and select so that a NaN y fails the test and becomes the floor;
        // -126 is the smallest exponent of a normal float.
        y = hn::IfThenElse(hn::Gt(y, floor), y, floor);
        V t = (y + bias) * two23;
        t = hn::IfThenElse(hn::Lt(t, cap), t, cap);
        // The integer value of t is reinterpreted as the bits of a float, which yields the
        // exponential without a library call. The cap has to come before this conversion to bound
        // the integer.
        const V e = hn::BitCast(d, hn::ConvertTo(di, t));
        V v = s + hn::LoadU(d, dist + x) * e;
        if (p.convert) v = one / (c0 * v + c1);
        // Mask bytes are widened to 32 bits to give one flag per float lane. Any nonzero byte
        // keeps the pixel; a zero byte writes 0, after the optional conversion.
        const auto keep = hn::RebindMask(d, hn::Ne(hn::PromoteTo(du, hn::LoadU(d8, mask + x)), hn::Zero(du)));
        hn::StoreU(hn::IfThenElseZero(keep, v), d, dst + x);
    }
#endif
    disparityRowC(p, src, mask, dist, dst, x, width);
}

void CloudRow(const float* K, const float* src, uint32_t row, float* dst, uint32_t width) {
    uint32_t x = 0;
    const float fy = float(row);
#if HWY_TARGET != HWY_SCALAR
    // Column numbers are exact floats up to 2^24.
    if (width <= (1u << 24)) {
        const hn::ScalableTag<float> d;
        using V = hn::Vec<decltype(d)>;
        const uint32_t N = uint32_t(hn::Lanes(d));
        V k[9];
        for (int i = 0; i < 9; ++i) k[i] = hn::Set(d, K[i]);
        const V vy = hn::Set(d, fy), zero = hn::Zero(d), invalid = hn::Set(d, kInvalid);
        for (; x + N <= width; x += N) {
            const V fx = hn::Iota(d, float(x));
            const V s = hn::LoadU(d, src + x);
            // Zero and negative depths give kInvalid in all three coordinates. A NaN compares
            // false here and so comes out as a NaN point.
            const auto bad = hn::Le(s, zero);
            V o[3];
            for (int i = 0; i < 3; ++i) o[i] = hn::IfThenElse(bad, invalid, s * (k[3 * i] * fx + k[3 * i + 1] * vy + k[3 * i + 2]));
            // Points are stored as x, y, z triples, so dst needs 3 * width floats.
            hn::StoreInterleaved3(o[0], o[1], o[2], d, dst + 3 * size_t(x));
        }
    }
#endif
    cloudRowC(K, src, fy, dst, x, width);
}

// Scales the ray M * (x, row, 1) by the depth, adds T, projects with Kc and divides by the third
// component. A rejected pixel has cx = -1; its cy and pz are still written but carry no meaning,
// so test cx first.
void RegisterRow(const RegisterParams& p, const float* src, uint32_t row, int32_t* cx, int32_t* cy, float* pz) {
    uint32_t x = 0;
    const float fy = float(row);
#if HWY_TARGET != HWY_SCALAR
    // Column and row numbers are exact floats, and the image's sizes
    // positive 32-bit integers, up to 2^24.
    if (p.width <= (1u << 24) && p.height <= (1u << 24)) {
        const hn::ScalableTag<float> d;
        const hn::RebindToSigned<decltype(d)> di;
        using V = hn::Vec<decltype(d)>;
        const uint32_t N = uint32_t(hn::Lanes(d));
        V M[9], K[9], T[3];
        for (int i = 0; i < 9; ++i) M[i] = hn::Set(d, p.M[i]), K[i] = hn::Set(d, p.Kc[i]);
        for (int i = 0; i < 3; ++i) T[i] = hn::Set(d, p.T[i]);
        const V vy = hn::Set(d, fy), zero = hn::Zero(d), low = hn::Set(d, -2147483648.0f);
        const V high = hn::Set(d, 2147483648.0f);
        const auto w = hn::Set(di, int32_t(p.width)), h = hn::Set(di, int32_t(p.height));
        // Serves as the reject marker and as the lower bound: "> -1" on integers means ">= 0".
        const auto none = hn::Set(di, -1);
        for (; x + N <= p.width; x += N) {
            const V s = hn::LoadU(d, src + x);
            const V fx = hn::Iota(d, float(x));
            V P[3], q[3];
            for (int i = 0; i < 3; ++i) P[i] = s * (M[3 * i] * fx + M[3 * i + 1] * vy + M[3 * i + 2]) + T[i];
            for (int i = 0; i < 3; ++i) q[i] = K[3 * i] * P[0] + K[3 * i + 1] * P[1] + K[3 * i + 2] * P[2];
            // A zero q[2] gives an infinity or NaN, which the range tests below turn away.
            const V u = q[0] / q[2], v = q[1] / q[2];
            // Ordered compares: a NaN depth passes "not <= 0" as in the float
            // form, and a NaN coordinate fails "> -2^31". Coordinates outside
            // the 32-bit range (saturated there, then outside the image) are
            // not converted.
            const auto inU = hn::And(hn::Gt(u, low), hn::Lt(u, high)), inV = hn::And(hn::Gt(v, low), hn::Lt(v, high));
            auto ok = hn::And(hn::Not(hn::Le(s, zero)), hn::Not(hn::Le(P[2], zero)));
            ok = hn::And(ok, hn::And(inU, inV));
            // Conversion truncates toward zero, so 639.9 becomes 639 and -0.5 becomes column 0,
            // inside the image. Lanes out of range are converted as 0, but ok already excludes
            // them, so they are not taken for column 0.
            const auto iu = hn::ConvertTo(di, hn::IfThenElseZero(inU, u));
            const auto iv = hn::ConvertTo(di, hn::IfThenElseZero(inV, v));
            const auto inside = hn::And(hn::And(hn::Gt(iu, none), hn::Lt(iu, w)), hn::And(hn::Gt(iv, none), hn::Lt(iv, h)));
            const auto keep = hn::And(hn::RebindMask(di, ok), inside);
            hn::StoreU(hn::IfThenElse(keep, iu, none), di, cx + x);
            hn::StoreU(iv, di, cy + x);
            hn::StoreU(P[2], d, pz + x);
        }
    }
#endif
    registerRowC(p, src, fy, cx, cy, pz, x);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {

// Builds the table of per-target function pointers that HWY_DYNAMIC_DISPATCH reads below, so each
// export must precede its wrapper.
HWY_EXPORT(DisparityRow);
HWY_EXPORT(CloudRow);
HWY_EXPORT(RegisterRow);

void depth::disparityRow(const DisparityParams& p, const float* src, const uint8_t* mask, const float* dist, float* dst,
                  uint32_t width) {
    HWY_DYNAMIC_DISPATCH(DisparityRow)(p, src, mask, dist, dst, width);
}
void depth::cloudRow(const float* K, const float* src, uint32_t y, float* dst, uint32_t width) {
    HWY_DYNAMIC_DISPATCH(CloudRow)(K, src, y, dst, width);
}
void depth::registerRow(const RegisterParams& p, const float* src, uint32_t y, int32_t* cx, int32_t* cy, float* pz) {
    HWY_DYNAMIC_DISPATCH(RegisterRow)(p, src, y, cx, cy, pz);
}

}  // namespace orv
#endif
