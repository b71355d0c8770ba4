// dspfloat: software floating point on integers, value = m * 2^(e - 31).

#include <bit>
#include <cstdint>

#include "orv_numeric.h"
#include "orvik/frame/numeric.h"

namespace orv {
namespace {

constexpr int32_t kZeroExp = -(1 << 29);  // exponent of zero; products at or below it underflow
constexpr int32_t kMaxExp = 1 << 29;      // exponent at which products are held
constexpr dspfloat kZero = {0, kZeroExp};

// Shifts a mantissa left by its redundant sign bits; zero gives zero.
dspfloat normalise(int32_t m, int64_t e) {
    if (m == 0) return kZero;
    const int n = clrsb32(m);
    return {int32_t(uint32_t(m) << n), int32_t(e - n)};
}

// a + b or a - b: the operand with the smaller exponent (b on equal ones)
// aligned to the other by an arithmetic shift, the exact sum halved, the
// exponent the larger one + 1, normalised.
dspfloat addOrSub(dspfloat a, dspfloat b, bool subtract) {
    int64_t ma = a.m, mb = b.m;
    const int64_t d = int64_t(a.e) - b.e;
    int64_t e;
    if (d >= 0) {
        mb >>= d < 31 ? d : 31;
        e = a.e;
    } else {
        ma >>= -d < 31 ? -d : 31;
        e = b.e;
    }
    return normalise(int32_t((subtract ? ma - mb : ma + mb) >> 1), e + 1);
}

// The product, or false when it is zero or underflows.
bool product(dspfloat a, dspfloat b, dspfloat& p) {
    const int32_t m = sat32((int64_t(a.m) * b.m) >> 31);
    const int32_t s = sat32(int64_t(a.e) + b.e);
    if (m == 0 || s <= kZeroExp) return false;
    p = normalise(m, s);
    if (s >= kMaxExp) p.e = kMaxExp;
    return true;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

const uint8_t dspfloat_invsqrt_tbl[256] = {
    106, 105, 104, 104, 103, 102, 102, 101, 100, 100, 99, 98, 98, 97, 96, 96,
    95,  94,  94,  93,  92,  92,  91,  90,  90,  89,  89, 88, 87, 87, 86, 86,
    85,  84,  84,  83,  83,  82,  82,  81,  80,  80,  79, 79, 78, 78, 77, 77,
    76,  75,  75,  74,  74,  73,  73,  72,  72,  71,  71, 70, 70, 69, 69, 68,
    68,  67,  67,  66,  66,  65,  65,  64,  64,  63,  63, 62, 62, 61, 61, 60,
    60,  59,  59,  58,  58,  57,  57,  57,  56,  56,  55, 55, 54, 54, 53, 53,
    53,  52,  52,  51,  51,  50,  50,  50,  49,  49,  48, 48, 47, 47, 47, 46,
    46,  45,  45,  45,  44,  44,  43,  43,  43,  42,  42, 41, 41, 41, 40, 40,
    39,  39,  39,  38,  38,  38,  37,  37,  36,  36,  36, 35, 35, 35, 34, 34,
    33,  33,  33,  32,  32,  32,  31,  31,  31,  30,  30, 30, 29, 29, 29, 28,
    28,  27,  27,  27,  26,  26,  26,  25,  25,  25,  24, 24, 24, 24, 23, 23,
    23,  22,  22,  22,  21,  21,  21,  20,  20,  20,  19, 19, 19, 18, 18, 18,
    18,  17,  17,  17,  16,  16,  16,  15,  15,  15,  15, 14, 14, 14, 13, 13,
    13,  12,  12,  12,  12,  11,  11,  11,  10,  10,  10, 10, 9,  9,  9,  9,
    8,   8,   8,   7,   7,   7,   7,   6,   6,   6,   6,  5,  5,  5,  4,  4,
    4,   4,   3,   3,   3,   3,   2,   2,   2,   2,   1,  1,  1,  1,  0,  0,
};

ORVIK_API dspfloat float_to_dspfloat_asm(float f) {
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    const int32_t biased = int32_t(bits >> 23 & 0xFF);
    if (biased == 0) return kZero;
    const int32_t m = int32_t(0x40000000u | (bits & 0x7FFFFFu) << 7);
    return {bits >> 31 ? -m : m, biased - 126};
}

ORVIK_API dspfloat int_to_dspfloat_asm(int32_t i) { return normalise(i, 31); }

ORVIK_API float dspfloat_to_float_asm(dspfloat a) {
    if (a.m == 0) return 0.0f;
    const uint32_t sign = a.m < 0 ? 0x80000000u : 0;
    const int64_t biased = int64_t(a.e) + 126;
    const int64_t mag = a.m < 0 ? -int64_t(a.m) : int64_t(a.m);
    const uint32_t r = uint32_t(sat32(mag + 64));  // half a unit of bit 7
    if (biased > 254) return std::bit_cast<float>(sign | 0x7F800000u);
    if (biased <= 0) return 0.0f;
    return std::bit_cast<float>(sign | uint32_t(biased) << 23 | (r >> 7 & 0x7FFFFFu));
}

ORVIK_API int32_t dspfloat_to_int_asm(dspfloat a) {
    if (a.e < 0) return 0;
    const int s = a.e > 62 ? 31 : a.e - 31;
    if (s < 0) return a.m >> -s;  // floor
    return sat32(int64_t(a.m) << s);
}

ORVIK_API dspfloat dspfloat_add_asm(dspfloat a, dspfloat b) { return addOrSub(a, b, false); }

ORVIK_API dspfloat dspfloat_sub_asm(dspfloat a, dspfloat b) { return addOrSub(a, b, true); }

ORVIK_API dspfloat dspfloat_mpy_asm(dspfloat a, dspfloat b) {
    dspfloat p;
    return product(a, b, p) ? p : kZero;
}

ORVIK_API dspfloat dspfloat_mac_asm(dspfloat acc, dspfloat a, dspfloat b) {
    dspfloat p;
    return product(a, b, p) ? addOrSub(acc, p, false) : acc;
}

ORVIK_API int32_t dspfloat_less_asm(dspfloat a, dspfloat b) {
    if (a.e == b.e || (a.m <= 0) != (b.m <= 0)) return b.m > a.m;
    return a.m > 0 ? a.e < b.e : a.e > b.e;
}

ORVIK_API dspfloat dspfloat_abs_asm(dspfloat a) {
    return {sat32(a.m < 0 ? -int64_t(a.m) : int64_t(a.m)), a.e};
}

ORVIK_API dspfloat dspfloat_negate_asm(dspfloat a) { return {sat32(-int64_t(a.m)), a.e}; }

// The seed from the table approximates sqrt(2 / mantissa); two Newton steps
// in Q30 refine it to 1/sqrt(m / 2^31); an odd exponent takes a factor sqrt(2).
// Not normalised positive mantissas are normalised first; zero and negative
// numbers give the largest number.
ORVIK_API dspfloat dspfloat_recipsqrt_asm(dspfloat a) {
    if (a.m <= 0) return {INT32_MAX, kMaxExp};
    const int n = clrsb32(a.m);
    const int64_t m = int64_t(a.m) << n;
    const int64_t e = int64_t(a.e) - n;
    int64_t y = (int64_t(1) << 30) + (int64_t(dspfloat_invsqrt_tbl[m >> 22 & 0xFF]) << 22);
    for (int step = 0; step < 2; ++step) {
        const int64_t ay2 = (m * ((y * y) >> 30)) >> 31;  // a * y^2, Q30
        y = (y * ((int64_t(3) << 30) - ay2)) >> 31;       // y * (3 - a y^2) / 2
    }
    const int64_t k = 2 - e;
    if (k & 1) y = sat32((y * 0x5A82799A) >> 30);  // y * sqrt(2)
    return {int32_t(y), int32_t(k >> 1)};
}

ORVIK_API orvUMantExp dspfloat_uinv_newt(uint32_t u) { return approx_uinv_newt(u, 3); }

}  // extern "C"
