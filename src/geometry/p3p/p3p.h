// The integer arithmetic of the three-point pose: 32-bit fixed point (Q30
// inputs and unit vectors, Q28 products, Q29 angles) and block-floating
// numbers (a 32-bit mantissa with its own exponent) for every quantity whose
// range is not bounded. Pure functions; no state, no allocation.
#ifndef ORV_GEOMETRY_P3P_H
#define ORV_GEOMETRY_P3P_H

#include <cstdint>

namespace orv {

// 2^29 · atan(2^−(j+1)), rounded to nearest, j = 0 … 27: the angle of the
// CORDIC step with shift j + 1.
extern const int32_t atanTab28Q29[28];

constexpr int32_t kPiQ29 = 0x6487ED51;
constexpr int32_t kHalfPiQ29 = 0x3243F6A9;

inline int32_t sat32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

// floor(a·b / 2^32), built from the 16-bit halves of a and b.
inline int32_t p3pHiMul(int32_t a, int32_t b) {
    const int32_t ah = a >> 16, bh = b >> 16;
    const uint32_t al = uint32_t(a) & 0xFFFF, bl = uint32_t(b) & 0xFFFF;
    const uint32_t t1 = al * bl;
    const int32_t t2 = int32_t(al) * bh + int32_t(t1 >> 16);
    int32_t r = ah * bh + (t2 >> 16);
    const int32_t t3 = (t2 & 0xFFFF) + ah * int32_t(bl);
    return r + (t3 >> 16);
}

// Redundant sign bits of v (0 for 0 and −1 … left to the caller: zero is
// tested first everywhere).
inline int p3pNorm(int32_t v) { return v == 0 ? 0 : __builtin_clrsb(v); }

// 1/x for a normalised positive mantissa x = hi·2^16 + lo, 2^30 ≤ x < 2^31
// read as Q31: y ≈ 2^61 / x in Q30, |y − 2^61/x| ≤ 64 (saturated to
// 2^31 − 1 at x = 2^30). Four Newton steps from 4/3.
int32_t p3pRecipQ30(int16_t hi, uint16_t lo);

struct SqrtRem {
    uint32_t root;
    uint64_t rem;
};
// root = floor(sqrt(x·2^16)), rem = x·2^16 − root², digit by digit.
SqrtRem p3pSqrtQ24(uint32_t x);

// Vectoring CORDIC from step i0 + 1 to step 28 over table[0 …]: z0 plus the
// angle of (x, y) in Q29. Needs 0 ≤ |y| ≤ x < 2^29 (the gain of 1.65 then
// stays inside 32 bits).
int32_t p3pCordicAtanQ29(const int32_t *table, int i0, int32_t z0, int32_t y, int32_t x);

// atan2(Y, X) in Q29, (−π, π], for Y and X at one scale; (0, 0) gives 0.
int32_t p3pAtan2Q29(int32_t Y, int32_t X);

// Cosine in Q31 of a table angle (steps of π/256 above bit 15, 15 bits of
// fraction), interpolated linearly in the Q15 cosine column.
int32_t p3pCosTableQ31(uint32_t tableAngle);
// cos(φ/3) in Q31 of a Q29 angle φ.
int32_t p3pCosThirdQ31(int32_t phiQ29);

// Block-floating number m·2^−e; normalised when m = 0 or m has no
// redundant sign bit.
struct Bf {
    int32_t m = 0;
    int32_t e = 0;
};

inline Bf bfNorm(int32_t m, int32_t e) {
    if (m == 0) return {0, 0};
    const int n = __builtin_clrsb(m);
    return {int32_t(uint32_t(m) << n), e + n};
}
// A 64-bit mantissa brought to 32 bits: shifted right until it fits (each
// shift lowering the exponent by one) or left until normalised.
inline Bf bfNorm64(int64_t m, int32_t e) {
    if (m == 0) return {0, 0};
    const int n = __builtin_clrsbll(m);
    if (n >= 32) return bfNorm(int32_t(m), e);
    const int k = 32 - n;
    return {int32_t(m >> k), e - k};
}
inline Bf bfFromQ(int32_t v, int q) { return bfNorm(v, q); }
inline Bf bfFromInt64Q(int64_t v, int q) { return bfNorm64(v, q); }

inline Bf bfAdd(Bf a, Bf b) {
    if (a.m == 0) return b;
    if (b.m == 0) return a;
    if (a.e > b.e) {
        const Bf t = a;
        a = b;
        b = t;
    }
    // a has the smaller exponent (the coarser scale): brought to b's scale.
    const int d = b.e - a.e;
    if (d > 31) return a;
    return bfNorm64(int64_t(uint64_t(int64_t(a.m)) << d) + b.m, b.e);
}

inline Bf bfNeg(Bf a) { return a.m == INT32_MIN ? Bf{1 << 30, a.e - 1} : Bf{-a.m, a.e}; }
inline Bf bfSub(Bf a, Bf b) { return bfAdd(a, bfNeg(b)); }
inline Bf bfMul(Bf a, Bf b) { return a.m == 0 || b.m == 0 ? Bf{} : bfNorm(p3pHiMul(a.m, b.m), a.e + b.e - 32); }
// a·2^k
inline Bf bfLdexp(Bf a, int k) { return a.m == 0 ? a : Bf{a.m, a.e - k}; }
// 1/a within a unit of its last bit; 0 for a = 0 (callers test first).
Bf bfRecip(Bf a);
inline Bf bfDiv(Bf a, Bf b) { return bfMul(a, bfRecip(b)); }
// sqrt(a) rounded to nearest at 31 bits; 0 for a ≤ 0.
Bf bfSqrt(Bf a);
// The real cube root, exact to its last bit.
Bf bfCbrt(Bf a);
// The value in single precision: 0 for m = 0 or e > 117, ±1e38 for
// e ≤ −96, else m·2^−e.
float bfToFloat(Bf a);
// Rounded to a fixed-point integer v·2^−q (saturated).
int32_t bfToQ(Bf a, int q);

}  // namespace orv

#endif
