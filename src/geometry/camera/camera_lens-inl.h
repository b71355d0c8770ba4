// The camera model's arithmetic, written once for a lane type V that is
// either float (the C forms) or a Highway vector (the kernels): the same
// operations in the same order on every path, so a vector lane and the
// scalar form of the same point give the same bits.
//
// Nothing here is fused: the build keeps contractions off, and Highway's
// operators are plain multiplies and adds.
//
// No include guard: included inside a namespace, once for the float forms
// and once per CPU target of the kernels (which compile it with the
// target's instructions).

// The calibration record, each value in every lane; two_p1 and two_p2 are
// 2 p1 and 2 p2 (exact).
template <class V>
struct Cal {
    V fx, fy, cx, cy, k1, k2, p1, p2, two_p1, two_p2, one, two;
};

template <class V>
struct Pose {
    V r[12];
};

// The records in lanes: set(v) puts v in every lane.
template <class V>
inline Cal<V> calOf(const float* c, V (*set)(float)) {
    return Cal<V>{set(c[0]), set(c[1]), set(c[2]),         set(c[3]),         set(c[4]), set(c[5]),
                  set(c[6]), set(c[7]), set(2.0f * c[6]), set(2.0f * c[7]), set(1.0f), set(2.0f)};
}
template <class V>
inline Pose<V> poseOf(const float* p, V (*set)(float)) {
    Pose<V> r;
    for (int i = 0; i < 12; ++i) r.r[i] = set(p[i]);
    return r;
}

// The tangential terms and the radial factor of a normalised point.
template <class V>
inline void lensTerms(const Cal<V>& c, V x, V y, V& radial, V& tx, V& ty) {
    const V xy = x * y;
    const V r2 = x * x + y * y;
    const V r4 = r2 * r2;
    radial = c.one + c.k1 * r2 + c.k2 * r4;
    tx = c.two_p1 * xy + c.p2 * (r2 + c.two * x * x);
    ty = c.p1 * (r2 + c.two * y * y) + c.two_p2 * xy;
}

// Normalised camera point (x, y) to device point (u, v).
template <class V>
inline void distort(const Cal<V>& c, V x, V y, V& u, V& v) {
    V radial, tx, ty;
    lensTerms(c, x, y, radial, tx, ty);
    const V xd = x * radial + tx;
    const V yd = y * radial + ty;
    u = c.fx * xd + c.cx;
    v = c.fy * yd + c.cy;
}

// Device point (u, v) back to a normalised point (x, y): two fixed-point
// iterations. Fields fx and fy multiply (the caller passes 1/fx and 1/fy).
// kReciprocal: one reciprocal of the radial factor per iteration,
// multiplied into both coordinates (the kernels); else two divisions (the
// references).
template <bool kReciprocal, class V>
inline void undistort(const Cal<V>& c, V u, V v, V& x, V& y) {
    const V x0 = c.fx * (u - c.cx);
    const V y0 = c.fy * (v - c.cy);
    x = x0;
    y = y0;
    for (int it = 0; it < 2; ++it) {
        V radial, tx, ty;
        lensTerms(c, x, y, radial, tx, ty);
        if constexpr (kReciprocal) {
            const V inv = c.one / radial;
            x = (x0 - tx) * inv;
            y = (y0 - ty) * inv;
        } else {
            x = (x0 - tx) / radial;
            y = (y0 - ty) / radial;
        }
    }
}

// Camera-frame coordinates of a world point under [R | t].
template <class V>
inline void toCamera(const Pose<V>& p, V X, V Y, V Z, V& Xc, V& Yc, V& Zc) {
    Xc = p.r[0] * X + p.r[1] * Y + p.r[2] * Z + p.r[3];
    Yc = p.r[4] * X + p.r[5] * Y + p.r[6] * Z + p.r[7];
    Zc = p.r[8] * X + p.r[9] * Y + p.r[10] * Z + p.r[11];
}

