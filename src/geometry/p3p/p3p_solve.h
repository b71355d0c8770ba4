// The three-point pose by the direct parametrisation of Kneip, Scaramuzza
// and Siegwart (CVPR 2011): intermediate frames from the first two rays and
// from the three points, one quartic in the cosine of the angle between
// the plane of the first two points and that of the first two rays, and
// the pose from each real root by back-substitution.
//
// Written once over a number type T (the block-floating Fx of the library,
// or double for the tests' reference) that supplies + − × /, sqrtN, cbrtN,
// sgn, isZero, ldexpN, fromInt, recipInt and trigCubic (the three-real-root branch of
// the resolvent cubic).
#ifndef ORV_GEOMETRY_P3P_SOLVE_H
#define ORV_GEOMETRY_P3P_SOLVE_H

#include <cmath>
#include <utility>

#include "geometry/p3p/p3p.h"

namespace orv {
namespace p3p {

template <class T>
T fromInt(int n);
template <class T>
T recipInt(int n);

// The reference number type.
template <>
inline double fromInt<double>(int n) {
    return n;
}
template <>
inline double recipInt<double>(int n) {
    return 1.0 / n;
}
inline double sqrtN(double v) { return v > 0 ? std::sqrt(v) : 0.0; }
inline double cbrtN(double v) { return std::cbrt(v); }
inline int sgn(double v) { return (v > 0) - (v < 0); }
inline bool isZero(double v) { return v == 0; }
inline double ldexpN(double v, int k) { return std::ldexp(v, k); }
inline double trigCubic(double P, double H, double Delta) {
    return 2 * std::sqrt(-P / 3) * std::cos(std::atan2(std::sqrt(-Delta), -H / 2) / 3);
}

template <class T>
struct V3 {
    T x, y, z;
};
template <class T>
V3<T> operator-(const V3<T>& a, const V3<T>& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
template <class T>
V3<T> operator+(const V3<T>& a, const V3<T>& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
template <class T>
V3<T> operator*(const V3<T>& a, const T& s) {
    return {a.x * s, a.y * s, a.z * s};
}
template <class T>
T dot(const V3<T>& a, const V3<T>& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
template <class T>
V3<T> cross(const V3<T>& a, const V3<T>& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// v / |v|; false (and v unchanged) when |v|² is exactly 0.
template <class T>
bool normalise(V3<T>& v) {
    const T sq = dot(v, v);
    if (isZero(sq)) return false;
    v = v * (fromInt<T>(1) / sqrtN(sq));
    return true;
}

// One solution: R maps world points into the camera frame (row-major),
// C is the camera centre in world coordinates.
template <class T>
struct Solution {
    T R[9];
    V3<T> C;
};

// Real roots of a4 x⁴ + a3 x³ + a2 x² + a1 x + a0 (a4 ≠ 0) by Ferrari's
// method on the depressed quartic; at most four.
template <class T>
int quarticRoots(const T a[5], T roots[4]) {
    const T a4 = a[0], a3 = a[1], a2 = a[2], a1 = a[3], a0 = a[4];
    const T one = fromInt<T>(1), three = fromInt<T>(3);
    const T ia4 = one / a4;
    const T r3 = a3 * ia4, r2 = a2 * ia4, r1 = a1 * ia4, r0 = a0 * ia4;  // a3/a4 …
    const T r3sq = r3 * r3;
    // α = −3a3²/(8a4²) + a2/a4; β = a3³/(8a4³) − a3a2/(2a4²) + a1/a4;
    // γ = −3a3⁴/(256a4⁴) + a3²a2/(16a4³) − a3a1/(4a4²) + a0/a4.
    const T alpha = r2 - ldexpN(three * r3sq, -3);
    const T beta = ldexpN(r3sq * r3, -3) - ldexpN(r3 * r2, -1) + r1;
    const T gamma = r0 - ldexpN(three * r3sq * r3sq, -8) + ldexpN(r3sq * r2, -4) - ldexpN(r3 * r1, -2);
    const T alpha2 = alpha * alpha;
    // P = −α²/12 − γ, H = −α³/108 + αγ/3 − β²/8, Δ = P³/27 + H²/4.
    const T P = fromInt<T>(0) - alpha2 * recipInt<T>(12) - gamma;
    const T H = alpha * gamma * recipInt<T>(3) - alpha2 * alpha * recipInt<T>(108) - ldexpN(beta * beta, -3);
    const T Delta = P * P * P * recipInt<T>(27) + ldexpN(H * H, -2);
    const T c56 = fromInt<T>(5) * recipInt<T>(6);
    T y;
    if (sgn(Delta) >= 0) {
        const T U = cbrtN(sqrtN(Delta) - ldexpN(H, -1));
        if (isZero(U))
            y = fromInt<T>(0) - c56 * alpha - cbrtN(H);
        else
            y = U - c56 * alpha - P / (three * U);
    } else {
        y = trigCubic(P, H, Delta) - c56 * alpha;
    }
    // w² = α + 2y is a difference of nearly equal values when β is small
    // (the quartic nearly biquadratic): it is refined as the root z of the
    // resolvent written in w² itself, z³ + 2αz² + (α² − 4γ)z − β² = 0,
    // whose small root carries its own relative precision.
    const T c1 = alpha2 - ldexpN(gamma, 2), c0 = beta * beta;
    T z = alpha + ldexpN(y, 1);
    if (sgn(z) <= 0 && sgn(c1) > 0) z = c0 / c1;
    for (int it = 0; it < 4 && sgn(z) > 0; ++it) {
        const T fz = ((z + ldexpN(alpha, 1)) * z + c1) * z - c0;
        const T dz = (three * z + ldexpN(alpha, 2)) * z + c1;
        if (isZero(dz)) break;
        const T next = z - fz / dz;
        if (sgn(next) <= 0) break;
        z = next;
    }
    const T t = fromInt<T>(0) - ldexpN(r3, -2);
    int n = 0;
    if (sgn(z) <= 0) {
        // No positive root: only a biquadratic (β = 0) still has real
        // roots, u² = (−α ± sqrt(α² − 4γ))/2.
        if (!isZero(beta) || sgn(c1) < 0) return 0;
        const T sq = sqrtN(c1);
        for (int side = 0; side < 2; ++side) {
            const T u2 = ldexpN(side == 0 ? sq - alpha : fromInt<T>(0) - sq - alpha, -1);
            if (sgn(u2) < 0) continue;
            const T u = sqrtN(u2);
            roots[n++] = t + u;
            roots[n++] = t - u;
        }
        return n;
    }
    const T w = sqrtN(z);
    // 3α + 2y ± 2β/w with 2y = z − α.
    const T base = ldexpN(alpha, 1) + z, bw = ldexpN(beta / w, 1);
    for (int side = 0; side < 2; ++side) {
        const T ws = side == 0 ? w : fromInt<T>(0) - w;
        const T d = side == 0 ? base + bw : base - bw;
        if (sgn(d) > 0) continue;
        const T sq = sqrtN(fromInt<T>(0) - d);
        roots[n++] = t + ldexpN(ws + sq, -1);
        roots[n++] = t + ldexpN(ws - sq, -1);
    }
    return n;
}

// f: unit viewing rays; P: world points. Returns the number of solutions
// whose first two points lie in front of the camera.
template <class T>
int solveKneip(V3<T> f[3], V3<T> P[3], Solution<T> out[4]) {
    const T zero = fromInt<T>(0), one = fromInt<T>(1);
    // Camera frame: tx along ray 0, tz normal to rays 0 and 1. A third ray
    // on the positive side of it swaps the first two correspondences, so
    // that θ lies in [0, π].
    V3<T> tx, ty, tz, f3t;
    for (int pass = 0;; ++pass) {
        tx = f[0];
        tz = cross(f[0], f[1]);
        if (!normalise(tz)) return 0;
        ty = cross(tz, tx);
        f3t = {dot(tx, f[2]), dot(ty, f[2]), dot(tz, f[2])};
        if (pass == 1 || sgn(f3t.z) <= 0) break;
        std::swap(f[0], f[1]);
        std::swap(P[0], P[1]);
    }
    if (isZero(f3t.z)) return 0;
    // World frame: nx along P1 − P0, nz normal to the plane of the points.
    const V3<T> D1 = P[1] - P[0], D2 = P[2] - P[0];
    const T d12sq = dot(D1, D1);
    if (isZero(d12sq)) return 0;
    const T d12 = sqrtN(d12sq);
    const V3<T> nx = D1 * (one / d12);
    V3<T> nz = cross(nx, D2);
    if (!normalise(nz)) return 0;
    const V3<T> ny = cross(nz, nx);
    const T p1 = dot(nx, D2), p2 = dot(ny, D2);
    const T iz = one / f3t.z;
    const T phi1 = f3t.x * iz, phi2 = f3t.y * iz;
    const T cosb = dot(f[0], f[1]);
    const T sin2b = one - cosb * cosb;
    if (sgn(sin2b) <= 0) return 0;
    T b = sqrtN(one / sin2b - one);
    if (sgn(cosb) < 0) b = zero - b;

    // The coefficients of the published parametrisation, gathered around
    // u = d12 − p1 and v = φ2·d12·b − φ1·p1 so that few large terms cancel.
    const T p2s = p2 * p2, p2q = p2s * p2s, f1s = phi1 * phi1, f2s = phi2 * phi2, d12b = d12 * b;
    const T u = d12 - p1, v = phi2 * d12b - phi1 * p1, pu = p1 * u;
    const T K = f2s * u * u + v * v;
    T a[5];
    a[0] = zero - p2q * (f1s + f2s + one);
    a[1] = ldexpN(p2s * p2 * d12 * (b * (one + f2s) - phi1 * phi2), 1);
    a[2] = p2q * (f1s + f2s) - p2s * (K - ldexpN(pu, 1) + d12b * d12b);
    a[3] = ldexpN(p2 * d12 * (p2s * phi2 * (phi1 - phi2 * b) - b * pu), 1);
    a[4] = p2s * K - pu * pu;
    if (isZero(a[0])) return 0;
    T roots[4];
    const int nr = quarticRoots(a, roots);
    // Newton steps on the quartic itself polish each root.
    for (int k = 0; k < nr; ++k) {
        for (int it = 0; it < 3; ++it) {
            const T x = roots[k];
            const T p = (((a[0] * x + a[1]) * x + a[2]) * x + a[3]) * x + a[4];
            const T dp = ((fromInt<T>(4) * a[0] * x + fromInt<T>(3) * a[1]) * x + ldexpN(a[2], 1)) * x + a[3];
            if (isZero(dp)) break;
            roots[k] = x - p / dp;
        }
    }

    int n = 0;
    for (int k = 0; k < nr && n < 4; ++k) {
        const T ct = roots[k];
        const T s2t = one - ct * ct;
        const T sAbs = sgn(s2t) > 0 ? sqrtN(s2t) : zero;
        // cot α, with the ratio φ1/φ2 multiplied out.
        const T den = phi1 * ct * p2 - phi2 * p1 + phi2 * d12;
        if (isZero(den)) continue;
        const T cota = (phi1 * p1 + phi2 * ct * p2 - phi2 * d12b) / den;
        const T sa = one / sqrtN(cota * cota + one), ca = cota * sa;
        // g is the distance of point 0 along its ray (point 1's, d12·sin α /
        // sin β, is positive): the first two points in front when g > 0.
        const T g = d12 * (sa * b + ca);
        if (sgn(g) <= 0) continue;
        // The quartic holds sin²θ. With the third point in front, θ lies in
        // [0, π]; with it behind the camera (its ray the other way) the
        // solution has sin θ < 0. The third point in the intermediate camera
        // frame, (g − p1 cos α − p2 sin α cos θ, p1 sin α − p2 cos α cos θ,
        // −p2 sin θ), must lie on the line of its ray: a root taken with the
        // wrong sign leaves it off by far more than the 1% of angle allowed.
        const T x3 = g - ca * p1 - sa * ct * p2, y3 = sa * p1 - ca * ct * p2;
        for (int branch = 0; branch < (isZero(sAbs) ? 1 : 2) && n < 4; ++branch) {
            const T st = branch == 0 ? sAbs : zero - sAbs;
            const V3<T> c3 = {x3, y3, zero - st * p2};
            const V3<T> off = cross(c3, f3t);
            if (sgn(dot(c3, c3) * recipInt<T>(10000) - dot(off, off)) < 0) continue;
            // Q maps the world frame to the camera frame; R = Tᵀ·Q·N, and
            // the centre is g·(cos α, sin α cos θ, sin α sin θ) in the world
            // frame.
            const T Q[9] = {zero - ca, zero - sa * ct, zero - sa * st,  //
                            sa,        zero - ca * ct, zero - ca * st,  //
                            zero,      zero - st,      ct};
            const V3<T> T3[3] = {tx, ty, tz}, N3[3] = {nx, ny, nz};
            T QN[9];
            for (int i = 0; i < 3; ++i) {
                const V3<T> row = N3[0] * Q[3 * i] + N3[1] * Q[3 * i + 1] + N3[2] * Q[3 * i + 2];
                QN[3 * i] = row.x, QN[3 * i + 1] = row.y, QN[3 * i + 2] = row.z;
            }
            Solution<T>& s = out[n++];
            for (int c = 0; c < 3; ++c) {
                const V3<T> col = {QN[c], QN[3 + c], QN[6 + c]};
                s.R[c] = T3[0].x * col.x + T3[1].x * col.y + T3[2].x * col.z;
                s.R[3 + c] = T3[0].y * col.x + T3[1].y * col.y + T3[2].y * col.z;
                s.R[6 + c] = T3[0].z * col.x + T3[1].z * col.y + T3[2].z * col.z;
            }
            s.C = P[0] + nx * (ca * g) + ny * (sa * ct * g) + nz * (sa * st * g);
        }
    }
    return n;
}

// The library's number type: block-floating numbers with the integer
// routines.
struct Fx {
    Bf v;
};
inline Fx operator+(Fx a, Fx b) { return {bfAdd(a.v, b.v)}; }
inline Fx operator-(Fx a, Fx b) { return {bfSub(a.v, b.v)}; }
inline Fx operator*(Fx a, Fx b) { return {bfMul(a.v, b.v)}; }
inline Fx operator/(Fx a, Fx b) { return {bfDiv(a.v, b.v)}; }
inline Fx sqrtN(Fx a) { return {bfSqrt(a.v)}; }
inline Fx cbrtN(Fx a) { return {bfCbrt(a.v)}; }
inline int sgn(Fx a) { return (a.v.m > 0) - (a.v.m < 0); }
inline bool isZero(Fx a) { return a.v.m == 0; }
inline Fx ldexpN(Fx a, int k) { return {bfLdexp(a.v, k)}; }
template <>
inline Fx fromInt<Fx>(int n) {
    return {bfFromQ(n, 0)};
}
template <>
inline Fx recipInt<Fx>(int n) {
    return {bfRecip(bfFromQ(n, 0))};
}

// The mantissa of a at the scale 2^−e (e no greater than a's exponent).
inline int32_t atScale(Bf a, int32_t e) {
    if (a.m == 0) return 0;
    const int32_t d = a.e - e;
    return a.m >> (d > 31 ? 31 : d);
}

// 2·sqrt(−P/3)·cos(φ/3), φ = atan2(sqrt(−Δ), −H/2): the three-real-root
// branch of the resolvent cubic (Δ < 0, so P < 0).
inline Fx trigCubic(Fx P, Fx H, Fx Delta) {
    const Fx r = sqrtN(Fx{} - P * recipInt<Fx>(3));
    const Bf Y = bfSqrt(bfNeg(Delta.v)), X = bfNeg(bfLdexp(H.v, -1));
    const int32_t e = X.m == 0 || Y.e < X.e ? Y.e : X.e;
    const int32_t phi = p3pAtan2Q29(atScale(Y, e), atScale(X, e));
    return ldexpN(r * Fx{bfFromQ(p3pCosThirdQ31(phi), 31)}, 1);
}

}  // namespace p3p
}  // namespace orv

#endif
