// The ICP Jacobian's points in vector lanes, dispatched per CPU: the point
// records de-interleaved into lanes, the same products, sums, divisions and fused
// multiply-adds as the C form in the same order, the depth samples read one
// by one, and the results written back point by point. Targets without fused
// multiply-adds run the C form.
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometry/icp/icp_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "geometry/icp/icp.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void IcpPoints(const IcpArgs& a, size_t first, size_t count) {
#if !(HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2)
    icpPointsC(a, first, count);
#else
    // Pixel indices are 32-bit lanes; point offsets too.
    if (a.width > 0x7FFFFFFFu || a.height > 0x7FFFFFFFu) {
        icpPointsC(a, first, count);
        return;
    }
    const hn::CappedTag<float, 16> df;
    const hn::RebindToSigned<decltype(df)> di;
    using VF = hn::Vec<decltype(df)>;
    constexpr size_t kMax = 16;
    const size_t N = hn::Lanes(df);
    const float* R = a.pose;
    VF r[12];
    for (int e = 0; e < 12; ++e) r[e] = hn::Set(df, R[e]);
    const VF fx = hn::Set(df, a.camera[0]), fy = hn::Set(df, a.camera[1]);
    const VF cx = hn::Set(df, a.camera[2]), cy = hn::Set(df, a.camera[3]);
    const VF invFx = hn::Set(df, a.camera[4]), invFy = hn::Set(df, a.camera[5]);
    const VF half = hn::Set(df, 0.5f), minusOne = hn::Set(df, -1.0f), limit = hn::Set(df, 2147483648.0f);
    const VF milli = hn::Set(df, 0.001f), zero = hn::Zero(df);
    const VF threshold = hn::Set(df, a.threshold), farAway = hn::Set(df, a.farAway);
    const auto wi = hn::Set(di, int32_t(a.width)), hi = hn::Set(di, int32_t(a.height));
    HWY_ALIGN int32_t cols[kMax], rows[kMax];
    HWY_ALIGN int32_t samples[kMax];
    HWY_ALIGN float out[6][kMax];
    // Column or row: trunc(fma(f, q, c) + 0.5) where it lies inside.
    auto pixel = [&](VF f, VF q, VF c, decltype(wi) n, hn::Vec<decltype(di)>& index) HWY_ATTR {
        const VF h = hn::Add(hn::MulAdd(f, q, c), half);
        const auto in = hn::And(hn::Gt(h, minusOne), hn::Lt(h, limit));
        index = hn::ConvertTo(di, hn::IfThenElseZero(in, h));
        return hn::And(in, hn::RebindMask(df, hn::Lt(index, n)));
    };
    size_t i = first;
    for (; i + N <= first + count; i += N) {
        const float* p = a.points + 6 * i;
        // A record is two triples, the point's and the normal's: the triples
        // of the points' two halves, de-interleaved, then split by parity.
        VF P[6], first[3], second[3];
        hn::LoadInterleaved3(df, p, first[0], first[1], first[2]);
        hn::LoadInterleaved3(df, p + 3 * N, second[0], second[1], second[2]);
        for (int c = 0; c < 3; ++c)
            P[c] = hn::ConcatEven(df, second[c], first[c]), P[3 + c] = hn::ConcatOdd(df, second[c], first[c]);
        VF pc[3], nc[3];
        for (int k = 0; k < 3; ++k) {
            pc[k] = hn::Add(hn::Add(hn::Add(hn::Mul(r[4 * k], P[0]), hn::Mul(r[4 * k + 1], P[1])),
                                    hn::Mul(r[4 * k + 2], P[2])),
                            r[4 * k + 3]);
            nc[k] = hn::Add(hn::Add(hn::Mul(r[4 * k], P[3]), hn::Mul(r[4 * k + 1], P[4])), hn::Mul(r[4 * k + 2], P[5]));
        }
        hn::Vec<decltype(di)> col, row;
        auto in = pixel(fx, hn::Div(pc[0], pc[2]), cx, wi, col);
        in = hn::And(in, pixel(fy, hn::Div(pc[1], pc[2]), cy, hi, row));
        hn::Store(col, di, cols);
        hn::Store(row, di, rows);
        uint8_t bits[8] = {};
        hn::StoreMaskBits(df, in, bits);
        for (size_t l = 0; l < N; ++l)
            samples[l] = (bits[l >> 3] >> (l & 7) & 1)
                             ? a.depth[size_t(uint32_t(rows[l])) * a.strideElems + uint32_t(cols[l])]
                             : 0;
        const VF d = hn::Mul(hn::ConvertTo(df, hn::Load(di, samples)), milli);
        const auto has = hn::Gt(d, zero);
        const VF ex = hn::Sub(hn::Mul(d, hn::Mul(hn::Sub(hn::ConvertTo(df, col), cx), invFx)), pc[0]);
        const VF ey = hn::Sub(hn::Mul(d, hn::Mul(hn::Sub(hn::ConvertTo(df, row), cy), invFy)), pc[1]);
        const VF ez = hn::Sub(d, pc[2]);
        const VF sq = hn::Add(hn::Add(hn::Mul(ex, ex), hn::Mul(ey, ey)), hn::Mul(ez, ez));
        hn::StoreU(hn::IfThenElse(has, sq, farAway), df, a.sqDists + i);
        const auto near = hn::And(has, hn::Gt(threshold, sq));
        const VF e = hn::Add(hn::Add(hn::Mul(ex, nc[0]), hn::Mul(ey, nc[1])), hn::Mul(ez, nc[2]));
        hn::StoreU(hn::IfThenElseZero(near, e), df, a.errors + i);
        hn::Store(hn::IfThenElseZero(near, nc[0]), df, out[0]);
        hn::Store(hn::IfThenElseZero(near, nc[1]), df, out[1]);
        hn::Store(hn::IfThenElseZero(near, nc[2]), df, out[2]);
        hn::Store(hn::IfThenElseZero(near, hn::MulSub(pc[1], nc[2], hn::Mul(pc[2], nc[1]))), df, out[3]);
        hn::Store(hn::IfThenElseZero(near, hn::MulSub(pc[2], nc[0], hn::Mul(pc[0], nc[2]))), df, out[4]);
        hn::Store(hn::IfThenElseZero(near, hn::MulSub(pc[0], nc[1], hn::Mul(pc[1], nc[0]))), df, out[5]);
        float* jac = a.jacobian + 6 * i;
        for (size_t l = 0; l < N; ++l)
            for (int c = 0; c < 6; ++c) jac[6 * l + c] = out[c][l];
    }
    if (i < first + count) icpPointsC(a, i, first + count - i);
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {

HWY_EXPORT(IcpPoints);

void icpPoints(const IcpArgs& a, size_t first, size_t count) { HWY_DYNAMIC_DISPATCH(IcpPoints)(a, first, count); }

}  // namespace orv
#endif
