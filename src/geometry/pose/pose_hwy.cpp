// The pose family's per-correspondence arithmetic and loops, compiled once
// per CPU target: the same scalar operations everywhere (every fused step is
// std::fma, so each target gives the same bits); on targets with fused
// multiply-add the compiler issues the instruction in place of a library
// call. The plain evaluation form (no fused step) lives here too.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#undef HWY_TARGET_INCLUDE
// Projects points through a pose, compares them with their observations and accumulates the
// weighted normal equations of a pose step. Highway's foreach_target includes this path again for
// each enabled CPU target, so the code between the namespace macros is compiled repeatedly, while
// the part under HWY_ONCE is compiled once and picks a target at run time. Each evaluation first
// runs whole vectors where the target offers them and then a scalar loop from the index the vector
// part returns. Both must do the same operations in the same order, or the results would depend on
// the CPU and on the list length.
#define HWY_TARGET_INCLUDE "geometry/pose/pose_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "geometry/pose/pose.h"

// Everything up to HWY_AFTER_NAMESPACE is compiled with the current target's instruction set, so
// it must sit in HWY_NAMESPACE to keep the copies apart.
HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace pose {


// One correspondence through the pose: projection (u, v), error (ex, ey),
// inverse depth q and squared error s.
struct Projection {
    // The error is observation minus projection, which fixes the signs of g in jacobianLoop.
    float u, v, ex, ey, q, s;
};

// Fused: each row product a chain of fused multiply-adds from t, and
// s = fma(ey, ey, ex ex). Plain: rounded products summed left to right, then
// t; s = ex ex + ey ey.
template <bool Fused>
inline Projection projectOne(const float* from, const float* to, uint32_t fromStride, uint32_t toStride,
                             const float* P, const uint16_t* indices, uint32_t k) {
    // Widened to size_t so that j times a 32-bit stride cannot overflow.
    const size_t j = indices[k];
    // Strides count floats, not bytes. Three floats are read from each source point and two from
    // each observation.
    const float* X = from + j * fromStride;
    const float* o = to + j * toStride;
    float xc, yc, zc;
    if constexpr (Fused) {
        // The innermost step starts from the translation P[3]; projectLanes nests its MulAdd calls
        // the same way, and changing the order in one place only would break the equality of bits.
        xc = std::fma(P[2], X[2], std::fma(P[1], X[1], std::fma(P[0], X[0], P[3])));
        yc = std::fma(P[6], X[2], std::fma(P[5], X[1], std::fma(P[4], X[0], P[7])));
        zc = std::fma(P[10], X[2], std::fma(P[9], X[1], std::fma(P[8], X[0], P[11])));
    } else {
        // The sum runs left to right with the translation last, so its rounding differs from the
        // fused form.
        xc = P[0] * X[0] + P[1] * X[1] + P[2] * X[2] + P[3];
        yc = P[4] * X[0] + P[5] * X[1] + P[6] * X[2] + P[7];
        zc = P[8] * X[0] + P[9] * X[1] + P[10] * X[2] + P[11];
    }
    Projection r;
    // A depth of 0 makes q infinite; the projection is then infinite or NaN, s cannot fall below a
    // bound, and the correspondence is counted as an outlier.
    r.q = 1.0f / zc;
    r.u = xc * r.q;
    r.v = yc * r.q;
    // No camera matrix is applied, so the observations have to be in normalised image coordinates.
    // With xc = 2 and zc = 4, q = 0.25 and u = 0.5; an observation of 0.75 gives ex = 0.25.
    r.ex = o[0] - r.u;
    r.ey = o[1] - r.v;
    if constexpr (Fused)
        r.s = std::fma(r.ey, r.ey, r.ex * r.ex);
    else
        r.s = r.ex * r.ex + r.ey * r.ey;
    return r;
}

#if HWY_TARGET <= HWY_AVX2 && !defined(HWY_DISABLE_BMI2_FMA)
// Whole vectors of correspondences, lane by lane the operations of
// projectOne<true> (MulAdd is a fused multiply-add on these targets, the
// division correctly rounded): the same bits. The points are gathered with
// 32-bit element offsets, so the strides must keep j * stride + 2 within
// them for every pair number j.
namespace hn = hwy::HWY_NAMESPACE;
using DF = hn::ScalableTag<float>;
using VF = hn::Vec<DF>;

// Pair numbers are 16-bit, so the largest offset is 65535 · stride + 2. The limit works out to
// 32768: 65535 · 32768 + 2 = 2147450882 still fits in an int32_t, while a stride of 32769 would
// not. Larger strides go wholly through the scalar loop.
inline bool vectorStrides(uint32_t fromStride, uint32_t toStride) {
    return std::max(fromStride, toStride) <= (uint32_t(INT32_MAX) - 2) / 65535;
}

// The fields of Projection, one vector each.
struct Lanes {
    VF u, v, ex, ey, q, s;
};

// The twelve pose entries, each broadcast to a whole vector once, so the loops don't repeat it for
// every group.
struct PoseVectors {
    VF r[12];
    explicit PoseVectors(const float* P) {
        const DF d;
        for (int i = 0; i < 12; ++i) r[i] = hn::Set(d, P[i]);
    }
};

// Reads exactly one vector's worth of indices starting at k, so the caller must make sure that k
// plus the lane count stays within the list.
HWY_INLINE Lanes projectLanes(const float* from, const float* to, uint32_t fromStride, uint32_t toStride,
                              const PoseVectors& P, const uint16_t* indices, size_t k) {
    const DF d;
    const hn::RebindToSigned<DF> di;
    const hn::Rebind<uint16_t, DF> du16;
    // The 16-bit indices are zero-extended to 32 bits, which keeps pair numbers above 32767
    // positive.
    const auto j = hn::PromoteTo(di, hn::LoadU(du16, indices + k));
    const auto fo = hn::Mul(j, hn::Set(di, int32_t(fromStride)));
    const auto to0 = hn::Mul(j, hn::Set(di, int32_t(toStride)));
    // GatherIndex counts in floats, as the strides do, so y and z are reached by moving the base
    // pointer by 1 and 2.
    const VF X = hn::GatherIndex(d, from, fo), Y = hn::GatherIndex(d, from + 1, fo);
    const VF Z = hn::GatherIndex(d, from + 2, fo);
    const VF ox = hn::GatherIndex(d, to, to0), oy = hn::GatherIndex(d, to + 1, to0);
    const auto* r = P.r;
    const VF xc = hn::MulAdd(r[2], Z, hn::MulAdd(r[1], Y, hn::MulAdd(r[0], X, r[3])));
    const VF yc = hn::MulAdd(r[6], Z, hn::MulAdd(r[5], Y, hn::MulAdd(r[4], X, r[7])));
    const VF zc = hn::MulAdd(r[10], Z, hn::MulAdd(r[9], Y, hn::MulAdd(r[8], X, r[11])));
    Lanes l;
    l.q = hn::Div(hn::Set(d, 1.0f), zc);
    l.u = hn::Mul(xc, l.q);
    l.v = hn::Mul(yc, l.q);
    l.ex = hn::Sub(ox, l.u);
    l.ey = hn::Sub(oy, l.v);
    // Same shape as the scalar s: ex · ex is rounded first, then ey · ey is fused onto it.
    l.s = hn::MulAdd(l.ey, l.ey, hn::Mul(l.ex, l.ex));
    return l;
}

// The vector part of the evaluation: the correspondences up to the last
// whole vector; returns where the scalar tail starts.
inline size_t evalVectors(const float* from, const float* to, uint32_t fromStride, uint32_t toStride,
                          const float* pose, const uint16_t* indices, uint32_t numIndices, float maxSquErr,
                          uint16_t* inliers, uint32_t& count, int& result) {
    const DF d;
    const size_t N = hn::Lanes(d);
    if (!vectorStrides(fromStride, toStride)) return 0;
    const PoseVectors P(pose);
    const VF bound = hn::Set(d, maxSquErr);
    size_t k = 0;
    // Only whole vectors are taken. With 8 lanes and 20 correspondences this handles 16 and
    // returns 16, and the scalar loop finishes the last 4.
    for (; k + N <= numIndices; k += N) {
        const Lanes l = projectLanes(from, to, fromStride, toStride, P, indices, k);
        // The strict comparison matches the scalar loop: an error equal to the bound fails, and so
        // does a NaN.
        const auto pass = hn::Gt(bound, l.s);
        // When all lanes pass, their indices are copied in one block, which keeps list order as
        // the lane-by-lane path does.
        if (hn::AllTrue(d, pass)) {
            std::memcpy(inliers + count, indices + k, N * sizeof(uint16_t));
            count += uint32_t(N);
            continue;
        }
        // At least one lane failed, so the whole evaluation reports -1, whatever the later groups
        // give.
        result = -1;
        // StoreMaskBits may write up to 8 bytes, hence the fixed size. Lane i ends up in bit i % 8
        // of byte i / 8, so a mask of 00100101 appends indices[k], indices[k + 2] and indices[k +
        // 5].
        uint8_t bits[8] = {};
        hn::StoreMaskBits(d, pass, bits);
        for (size_t i = 0; i < N; ++i)
            if (bits[i / 8] >> (i % 8) & 1) inliers[count++] = indices[k + i];
    }
    return k;
}

// The vector part of the information block; the sum in list order.
inline size_t evalErrorVectors(const float* from, const float* to, uint32_t fromStride, uint32_t toStride,
                               const float* pose, const uint16_t* indices, uint32_t n, float* projected, float* err,
                               float* invz, float* var, float& sum) {
    const DF d;
    const size_t N = hn::Lanes(d);
    if (!vectorStrides(fromStride, toStride)) return 0;
    const PoseVectors P(pose);
    // MaxLanes is the compile-time upper bound of the lane count, needed for an array size, and
    // Store requires the vector alignment that HWY_ALIGN gives.
    HWY_ALIGN float s[hn::MaxLanes(d)];
    size_t k = 0;
    for (; k + N <= n; k += N) {
        const Lanes l = projectLanes(from, to, fromStride, toStride, P, indices, k);
        hn::StoreU(l.u, d, projected + k);
        // Two-component arrays are stored as n first components followed by n second ones, so v
        // and ey start n floats in.
        hn::StoreU(l.v, d, projected + n + k);
        hn::StoreU(l.ex, d, err + k);
        hn::StoreU(l.ey, d, err + n + k);
        hn::StoreU(l.q, d, invz + k);
        hn::StoreU(l.s, d, var + k);
        hn::Store(l.s, d, s);
        // Added lane by lane instead of by a vector reduction: float addition is not associative,
        // and another order would give a sum different from the scalar one.
        for (size_t i = 0; i < N; ++i) sum = sum + s[i];
    }
    return k;
}
#else
// Targets without the vector form report that nothing was done, so the scalar loops start at 0 and
// cover the whole list.
inline size_t evalVectors(const float*, const float*, uint32_t, uint32_t, const float*, const uint16_t*, uint32_t,
                          float, uint16_t*, uint32_t&, int&) {
    return 0;
}
inline size_t evalErrorVectors(const float*, const float*, uint32_t, uint32_t, const float*, const uint16_t*,
                               uint32_t, float*, float*, float*, float*, float&) {
    return 0;
}
#endif

// Keeps the correspondences whose squared error is strictly below maxSquErr, in list order.
// inliers needs room for numIndices entries, since all may pass. The plain form skips the vector
// part, whose arithmetic is fused.
template <bool Fused>
inline int evalLoop(const float* from, const float* to, uint32_t fromStride, uint32_t toStride, const float* pose,
                    const uint16_t* indices, uint32_t numIndices, float maxSquErr, uint16_t* inliers,
                    uint32_t* numInliers) {
    int result = 0;
    uint32_t count = 0;
    uint32_t k = 0;
    if constexpr (Fused)
        k = uint32_t(evalVectors(from, to, fromStride, toStride, pose, indices, numIndices, maxSquErr, inliers, count,
                                 result));
    for (; k < numIndices; ++k) {
        const Projection p = projectOne<Fused>(from, to, fromStride, toStride, pose, indices, k);
        // Written so that a NaN error falls into the else branch and counts as an outlier.
        if (maxSquErr > p.s)
            inliers[count++] = indices[k];
        else
            result = -1;
    }
    *numInliers = count;
    return result;
}

// Writes the information block of a list of n and returns the sum of the s
// in list order.
template <bool Fused>
inline float evalErrorLoop(const float* from, const float* to, uint32_t fromStride, uint32_t toStride,
                           const float* pose, const uint16_t* indices, uint32_t n, float* projected, float* err,
                           float* invz, float* var) {
    // The vector part continues this same running sum, and the scalar tail adds on from there.
    float sum = 0.0f;
    uint32_t k = 0;
    if constexpr (Fused)
        k = uint32_t(evalErrorVectors(from, to, fromStride, toStride, pose, indices, n, projected, err, invz, var, sum));
    for (; k < n; ++k) {
        const Projection p = projectOne<Fused>(from, to, fromStride, toStride, pose, indices, k);
        projected[k] = p.u;
        projected[size_t(n) + k] = p.v;
        err[k] = p.ex;
        err[size_t(n) + k] = p.ey;
        invz[k] = p.q;
        var[k] = p.s;
        sum = sum + p.s;
    }
    return sum;
}

// The copy reads the bits without breaking the aliasing rules. For floats with a clear sign bit,
// integer order equals float order, which is what jacobianLoop relies on.
inline int32_t bitsOf(float f) {
    int32_t i;
    std::memcpy(&i, &f, 4);
    return i;
}

// The weighted normal equations (see PoseUpdate_PrepareJacobian).
inline void jacobianLoop(const float* projected, const float* err, const float* invz, const float* var, uint32_t n,
                         float c2, float invC2, float* H, float* g) {
    // H is a row-major 6x6 matrix with the rotation unknowns at 0 to 2 and the translation ones at
    // 3 to 5. Only entries on or above the diagonal are read or written.
    auto at = [H](int i, int j) -> float& { return H[i * 6 + j]; };
    // Sums start from the present contents and are held in locals, so H and g are stored once,
    // after the loop.
    float h00 = at(0, 0), h01 = at(0, 1), h02 = at(0, 2), h04 = at(0, 4), h05 = at(0, 5);
    float h11 = at(1, 1), h12 = at(1, 2), h13 = at(1, 3), h14 = at(1, 4), h15 = at(1, 5);
    float h22 = at(2, 2), h23 = at(2, 3), h24 = at(2, 4);
    float h33 = at(3, 3), h35 = at(3, 5), h45 = at(4, 5), h55 = at(5, 5);
    float g0 = g[0], g1 = g[1], g2 = g[2], g3 = g[3], g4 = g[4], g5 = g[5];
    const int32_t c2Bits = bitsOf(c2);
    for (uint32_t k = 0; k < n; ++k) {
        const float s = var[k];
        // Beyond the cut-off the Tukey weight is zero, so the correspondence is skipped; an
        // infinite s goes the same way.
        if (bitsOf(s) > c2Bits) continue;
        // The biweight (1 - s/c²)²: with c2 = 4, an s of 1 gives d = 0.75 and w = 0.5625, and the
        // weight falls to 0 as s nears c2.
        const float d = std::fma(-s, invC2, 1.0f);
        const float w = d * d;
        const float u = projected[k], v = projected[size_t(n) + k], q = invz[k];
        const float ex = err[k], ey = err[size_t(n) + k];
        const float uu = u * u, vv = v * v, uv = u * v, qq = q * q;
        const float p = 1.0f + uu, r = 1.0f + vv, s2 = uu + vv, t3 = p + vv;
        const float qu = q * u, qv = q * v;
        // The derivative of u by the six unknowns is (-uv, 1 + u², -v, q, 0, -qu) and that of v is
        // (-(1 + v²), uv, u, 0, q, -qv). Each h is the weighted sum of the products of two
        // columns, already simplified: h02 = uv · v - (1 + v²) · u = -u.
        h00 = std::fma(w, r * r + uv * uv, h00);
        h01 = std::fma(w, -(uv * (t3 + 1.0f)), h01);
        h02 = std::fma(w, -u, h02);
        h04 = std::fma(w, -(q * r), h04);
        h05 = std::fma(w, qv * t3, h05);
        h11 = std::fma(w, p * p + uv * uv, h11);
        h12 = std::fma(w, -v, h12);
        h13 = std::fma(w, q * p, h13);
        h14 = std::fma(w, q * uv, h14);
        h15 = std::fma(w, -(qu * t3), h15);
        h22 = std::fma(w, s2, h22);
        h23 = std::fma(w, -qv, h23);
        h24 = std::fma(w, qu, h24);
        h33 = std::fma(w, qq, h33);
        h35 = std::fma(w, -(qq * u), h35);
        h45 = std::fma(w, -(qq * v), h45);
        h55 = std::fma(w, qq * s2, h55);
        // The right-hand side is the same two rows multiplied by (ex, ey), so solving H x = g
        // gives the motion that reduces the error.
        g0 = std::fma(w, -(uv * ex + r * ey), g0);
        g1 = std::fma(w, p * ex + uv * ey, g1);
        g2 = std::fma(w, u * ey - v * ex, g2);
        g3 = std::fma(w, q * ex, g3);
        g4 = std::fma(w, q * ey, g4);
        g5 = std::fma(w, -(q * (u * ex + v * ey)), g5);
    }
    // Entry (0, 3) is -q · uv, the negative of (1, 4), so no sum of its own is kept. It is
    // overwritten, not accumulated, which agrees with the other entries when H starts at zero.
    at(0, 0) = h00, at(0, 1) = h01, at(0, 2) = h02, at(0, 3) = -h14, at(0, 4) = h04, at(0, 5) = h05;
    at(1, 1) = h11, at(1, 2) = h12, at(1, 3) = h13, at(1, 4) = h14, at(1, 5) = h15;
    at(2, 2) = h22, at(2, 3) = h23, at(2, 4) = h24;
    at(3, 3) = h33, at(3, 5) = h35;
    // Both (3, 3) and (4, 4) are the weighted sum of q². The entries (2, 5) and (3, 4) cancel to
    // zero for every correspondence and are left untouched.
    at(4, 4) = h33, at(4, 5) = h45;
    at(5, 5) = h55;
    g[0] = g0, g[1] = g1, g[2] = g2, g[3] = g3, g[4] = g4, g[5] = g5;
}


}  // namespace pose

// Non-template entry points such as this one give the dispatch tables below a plain function name
// per target.
int PoseEvalRows(const float* from, const float* to, uint32_t fromStride, uint32_t toStride, const float* pose,
                 const uint16_t* indices, uint32_t numIndices, float maxSquErr, uint16_t* inliers,
                 uint32_t* numInliers) {
    return pose::evalLoop<true>(from, to, fromStride, toStride, pose, indices, numIndices, maxSquErr, inliers,
                                numInliers);
}

float PoseEvalErrorRows(const float* from, const float* to, uint32_t fromStride, uint32_t toStride,
                        const float* pose, const uint16_t* indices, uint32_t n, float* projected, float* err,
                        float* invz, float* var) {
    return pose::evalErrorLoop<true>(from, to, fromStride, toStride, pose, indices, n, projected, err, invz, var);
}

int PoseEvalRowsC(const float* from, const float* to, uint32_t fromStride, uint32_t toStride, const float* pose,
                  const uint16_t* indices, uint32_t numIndices, float maxSquErr, uint16_t* inliers,
                  uint32_t* numInliers) {
    return pose::evalLoop<false>(from, to, fromStride, toStride, pose, indices, numIndices, maxSquErr, inliers,
                                 numInliers);
}

float PoseEvalErrorRowsC(const float* from, const float* to, uint32_t fromStride, uint32_t toStride,
                         const float* pose, const uint16_t* indices, uint32_t n, float* projected, float* err,
                         float* invz, float* var) {
    return pose::evalErrorLoop<false>(from, to, fromStride, toStride, pose, indices, n, projected, err, invz, var);
}

void PoseJacobianRows(const float* projected, const float* err, const float* invz, const float* var, uint32_t n,
                      float c2, float invC2, float* H, float* g) {
    pose::jacobianLoop(projected, err, invz, var, n, c2, invC2, H, g);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
// Restores the compiler's default target, so code after this line must not use the vector types
// above.
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {

// Each export builds a table with one function pointer per compiled target, and
// HWY_DYNAMIC_DISPATCH indexes it by the CPU found at run time. A new kernel needs its entry here
// before it can be dispatched.
HWY_EXPORT(PoseEvalRows);
HWY_EXPORT(PoseEvalErrorRows);
HWY_EXPORT(PoseJacobianRows);
HWY_EXPORT(PoseEvalRowsC);
HWY_EXPORT(PoseEvalErrorRowsC);

// Even the plain form is dispatched, since it is compiled in each target's namespace alongside the
// fused one.
int poseEvalC(const float* from, const float* to, uint32_t fromStride, uint32_t toStride, const float* pose,
              const uint16_t* indices, uint32_t numIndices, float maxSquErr, uint16_t* inliers,
              uint32_t* numInliers) {
    return HWY_DYNAMIC_DISPATCH(PoseEvalRowsC)(from, to, fromStride, toStride, pose, indices, numIndices, maxSquErr,
                                               inliers, numInliers);
}
float poseEvalErrorC(const float* from, const float* to, uint32_t fromStride, uint32_t toStride, const float* pose,
                     const uint16_t* indices, uint32_t n, float* projected, float* err, float* invz, float* var) {
    return HWY_DYNAMIC_DISPATCH(PoseEvalErrorRowsC)(from, to, fromStride, toStride, pose, indices, n, projected, err,
                                                    invz, var);
}

int poseEvalZ(const float* from, const float* to, uint32_t fromStride, uint32_t toStride, const float* pose,
              const uint16_t* indices, uint32_t numIndices, float maxSquErr, uint16_t* inliers,
              uint32_t* numInliers) {
    return HWY_DYNAMIC_DISPATCH(PoseEvalRows)(from, to, fromStride, toStride, pose, indices, numIndices, maxSquErr,
                                              inliers, numInliers);
}
float poseEvalErrorZ(const float* from, const float* to, uint32_t fromStride, uint32_t toStride, const float* pose,
                     const uint16_t* indices, uint32_t n, float* projected, float* err, float* invz, float* var) {
    return HWY_DYNAMIC_DISPATCH(PoseEvalErrorRows)(from, to, fromStride, toStride, pose, indices, n, projected, err,
                                                   invz, var);
}
void poseJacobian(const float* projected, const float* err, const float* invz, const float* var, uint32_t n,
                  float c2, float invC2, float* H, float* g) {
    HWY_DYNAMIC_DISPATCH(PoseJacobianRows)(projected, err, invz, var, n, c2, invC2, H, g);
}

}  // namespace orv
#endif
