// The integer routines of the three-point pose: Newton reciprocal, digit
// square and cube roots, CORDIC arctangent, table cosine and the
// block-floating arithmetic built on them.
#include <cmath>

#include "geometry/p3p/p3p.h"
#include "orvik/geometry/angles.h"

namespace orv {

const int32_t atanTab28Q29[28] = {
    248918915, 131521918, 66762579, 33510843, 16771758, 8387925, 4194219, 2097141, 1048575, 524288,
    262144,    131072,    65536,    32768,    16384,    8192,    4096,    2048,    1024,    512,
    256,       128,       64,       32,       16,       8,       4,       2,
};

namespace {

// round(a·b / 2^s) for non-negative a, b, saturated to 32 bits.
inline int32_t mulRound(uint32_t a, uint32_t b, int s) {
    const uint64_t p = uint64_t(a) * b + (uint64_t(1) << (s - 1));
    return sat32(int64_t(p >> s));
}

}  // namespace

// x in Q31 and y in Q30: x·y is formed in Q30 (near 1 as y converges), the
// correction 2 − x·y in Q30, and y·(2 − x·y) in Q30, each rounded to nearest.
int32_t p3pRecipQ30(int16_t hi, uint16_t lo) {
    const uint32_t x = (uint32_t(int32_t(hi)) << 16) | lo;
    int32_t y = 0x55555555;
    for (int k = 0; k < 4; ++k) {
        const int32_t xy = mulRound(x, uint32_t(y), 31);
        const uint32_t e = 0x80000000u - uint32_t(xy);
        y = mulRound(uint32_t(y), e, 30);
    }
    return y;
}

namespace {

// floor(sqrt(v)) for v < 2^62, exactly: the double root corrected by at
// most a few units.
inline uint64_t isqrt(uint64_t v) {
    uint64_t r = uint64_t(std::sqrt(double(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

}  // namespace

// The root of the digit-by-digit method (its bits are fixed: the floor of
// the exact root), found from the double root.
SqrtRem p3pSqrtQ24(uint32_t x) {
    const uint64_t v = uint64_t(x) << 16, r = isqrt(v);
    return {uint32_t(r), v - r * r};
}

int32_t p3pCordicAtanQ29(const int32_t *table, int i0, int32_t z0, int32_t y, int32_t x) {
    int32_t z = z0;
    for (int i = i0 + 1; i <= 28; ++i) {
        const int32_t a = *table++;
        const int32_t xs = x >> i, ys = y >> i;
        if (y >= 0) {
            x += ys;
            y -= xs;
            z += a;
        } else {
            x -= ys;
            y += xs;
            z -= a;
        }
    }
    return z;
}

int32_t p3pAtan2Q29(int32_t Y, int32_t X) {
    if (Y == 0 && X == 0) return 0;
    // Both at the scale of the larger one, 29 significant bits at most.
    const int ny = Y == 0 ? 31 : __builtin_clrsb(Y), nx = X == 0 ? 31 : __builtin_clrsb(X);
    const int n = ny < nx ? ny : nx;
    const int32_t y = int32_t(uint32_t(Y) << n) >> 2, x = int32_t(uint32_t(X) << n) >> 2;
    const int32_t ay = y < 0 ? -y : y, ax = x < 0 ? -x : x;
    const int32_t phi0 = ax > ay ? p3pCordicAtanQ29(atanTab28Q29, 0, 0, ay, ax)
                                 : kHalfPiQ29 - p3pCordicAtanQ29(atanTab28Q29, 0, 0, ax, ay);
    if (X >= 0) return Y >= 0 ? phi0 : -phi0;
    return Y >= 0 ? kPiQ29 - phi0 : phi0 - kPiQ29;
}

int32_t p3pCosTableQ31(uint32_t tableAngle) {
    const uint32_t v = tableAngle, k = v >> 15;
    const uint32_t i = k & 0xFF, f = v & 0x7FFF;
    const int32_t c0 = cosSinTab257Q15[2 * i], c1 = cosSinTab257Q15[2 * i + 2];
    const int16_t d = int16_t(c1 - c0);
    int32_t c = sat32(int64_t(c0) * 65536 + sat32(2 * int64_t(d) * int32_t(f)));
    if (k & 0x100) c = c == INT32_MIN ? INT32_MAX : -c;
    return c;
}

int32_t p3pCosThirdQ31(int32_t phiQ29) {
    // 0x06CA657A = 2^32 / (12π): φ/3 in steps of π/256 with 15 fraction bits.
    const int32_t t = sat32(2 * int64_t(p3pHiMul(phiQ29, 0x06CA657A))) >> 5;
    const uint32_t v = t == INT32_MIN ? uint32_t(INT32_MAX) : uint32_t(t < 0 ? -t : t);
    return p3pCosTableQ31(v);
}

Bf bfRecip(Bf a) {
    if (a.m == 0) return {};
    const bool neg = a.m < 0;
    uint32_t mag = neg ? uint32_t(0) - uint32_t(a.m) : uint32_t(a.m);
    int32_t e = a.e;
    if (mag >= 0x80000000u) {  // −2^31: its magnitude is halved
        mag >>= 1;
        e -= 1;
    }
    // mag·2^−e = (mag/2^31)·2^(31−e); 1/(mag/2^31) = y·2^−30. The Newton
    // value (within 64 units) gets one more step in exact arithmetic, which
    // leaves it within a unit of 2^61/mag (2^31 itself at mag = 2^30).
    const int64_t y0 = p3pRecipQ30(int16_t(mag >> 16), uint16_t(mag & 0xFFFF));
    const int64_t err = (int64_t(1) << 61) - y0 * int64_t(mag);  // |err| < 2^37
    const int64_t y1 = y0 + int64_t((__int128(err) * y0 + (int64_t(1) << 60)) >> 61);
    return bfNorm64(neg ? -y1 : y1, 61 - e);
}

Bf bfSqrt(Bf a) {
    if (a.m <= 0) return {};
    // Normalised mantissa; an odd exponent is made even by one more right
    // shift. The 24-bit root of m·2^16 carried on for seven more bits:
    // r = floor(sqrt(m·2^30)), then rounded to nearest (r + 1 when the
    // remainder exceeds r); sqrt(m·2^−e) = sqrt(m·2^30)·2^−(e/2 + 15).
    uint32_t m = uint32_t(a.m);
    int32_t e = a.e;
    if (e & 1) {
        m >>= 1;
        e -= 1;
    }
    const uint64_t v = uint64_t(m) << 30, root = isqrt(v);
    const uint64_t r = root + (v - root * root > root ? 1 : 0);
    return bfNorm64(int64_t(r), e / 2 + 15);
}

Bf bfCbrt(Bf a) {
    if (a.m == 0) return {};
    // e = 3q + r with q = e/3 toward zero; m·2^−e = (m·2^−r)·2^−3q.
    int32_t q = p3pHiMul(a.e, 0x55555556);
    if (q < 0) q += 1;
    const int r = a.e - 3 * q;
    const bool neg = a.m < 0;
    uint64_t mag = neg ? uint64_t(-int64_t(a.m)) : uint64_t(a.m);
    // M = |m|·2^(60 − r) < 2^93: its cube root (below 2^31) carries 2^20.
    using u128 = unsigned __int128;
    const u128 M = u128(mag) << (60 - r);
    u128 rem = 0;
    uint64_t y = 0;
    // Three operand bits per step from the top (bit groups of 3 covering
    // 93 bits: 31 steps).
    for (int i = 30; i >= 0; --i) {
        rem = (rem << 3) | u128((M >> (3 * i)) & 7);
        y <<= 1;
        const u128 trial = u128(3) * y * (y + 1) + 1;
        if (rem >= trial) {
            rem -= trial;
            y |= 1;
        }
    }
    const int32_t root = int32_t(y);
    return bfNorm(neg ? -root : root, q + 20);
}

float bfToFloat(Bf a) {
    if (a.m == 0 || a.e > 117) return 0.0f;
    if (a.e <= -96) return a.m > 0 ? 1.0e38f : -1.0e38f;
    return std::ldexp(float(a.m), -a.e);
}

int32_t bfToQ(Bf a, int q) {
    if (a.m == 0) return 0;
    const int s = a.e - q;  // v = m·2^−s
    if (s <= 0) return s < -31 ? (a.m > 0 ? INT32_MAX : INT32_MIN) : sat32(int64_t(uint64_t(int64_t(a.m)) << -s));
    if (s > 32) return 0;
    return sat32((int64_t(a.m) + (int64_t(1) << (s - 1))) >> s);
}

}  // namespace orv
