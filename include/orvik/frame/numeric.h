/* Scalar numerics: the two-word software floating point (dspfloat) and the
 * fixed-point approximation routines. None keeps state or reports errors.
 *
 * "Qn" means n fraction bits. */
#ifndef ORVIK_FRAME_NUMERIC_H
#define ORVIK_FRAME_NUMERIC_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* ---- dspfloat ----
 * Software floating point: value = m * 2^(e - 31). A normalised non-zero
 * number has |m| in [2^30, 2^31); zero is {0, -2^29}. The arithmetic
 * routines expect normalised operands and return normalised results
 * (int_to_dspfloat_asm of a negative power of two gives m = -2^31). */
typedef struct dspfloat {
    int32_t m;
    int32_t e;
} dspfloat;

/* Unsigned mantissa with an exponent; each routine states the scale. */
typedef struct orvUMantExp {
    uint32_t mantissa;
    int32_t exponent;
} orvUMantExp;

/* Signed mantissa with an exponent; each routine states the scale. */
typedef struct orvSMantExp {
    int32_t mantissa;
    int32_t exponent;
} orvSMantExp;

/* Normalisation shift of an argument and a mantissa. */
typedef struct orvShiftMant {
    int32_t shift;
    int32_t mantissa;
} orvShiftMant;

/* 256 bytes: entry i = round(256 * (sqrt(2 / (1 + (i + 0.5) / 256)) - 1)),
 * the seed of dspfloat_recipsqrt_asm. */
ORVIK_API extern const uint8_t dspfloat_invsqrt_tbl[256];

/* Zero and denormals give zero; infinities and NaNs convert as ordinary
 * numbers with e = 129. Exact. */
ORVIK_API dspfloat float_to_dspfloat_asm(float f);
/* Exact. */
ORVIK_API dspfloat int_to_dspfloat_asm(int32_t i);
/* Rounds half away from zero at the float's last bit (a mantissa that would
 * round up to the next power of two is held just below it); overflow gives
 * an infinity of the sign, underflow and a zero mantissa +0. */
ORVIK_API float dspfloat_to_float_asm(dspfloat a);
/* Rounds toward -infinity for |a| >= 0.5 (e >= 0), gives 0 for e < 0;
 * saturates to int32. */
ORVIK_API int32_t dspfloat_to_int_asm(dspfloat a);
/* Sum and difference: the operand with the smaller exponent is truncated to
 * the other's last bit, the result to the bit above it (toward -infinity);
 * x + (-x) and x - x give zero. */
ORVIK_API dspfloat dspfloat_add_asm(dspfloat a, dspfloat b);
ORVIK_API dspfloat dspfloat_sub_asm(dspfloat a, dspfloat b);
/* Product, truncated to 31 bits; exponents below -2^29 give zero, those
 * of 2^29 and above are held at 2^29. */
ORVIK_API dspfloat dspfloat_mpy_asm(dspfloat a, dspfloat b);
/* acc + a * b; acc unchanged when the product is zero or underflows. */
ORVIK_API dspfloat dspfloat_mac_asm(dspfloat acc, dspfloat a, dspfloat b);
/* 1 when a < b, else 0. */
ORVIK_API int32_t dspfloat_less_asm(dspfloat a, dspfloat b);
ORVIK_API dspfloat dspfloat_abs_asm(dspfloat a);
ORVIK_API dspfloat dspfloat_negate_asm(dspfloat a);
/* 1 / sqrt(a) for a positive a; relative error below 1e-8. Zero and
 * negative numbers give the largest number {0x7FFFFFFF, 2^29}. */
ORVIK_API dspfloat dspfloat_recipsqrt_asm(dspfloat a);
/* approx_uinv_newt(u, 3). */
ORVIK_API orvUMantExp dspfloat_uinv_newt(uint32_t u);

/* ---- float helpers ---- */

/* 1 / sqrt(x) from the bit-level seed and two Newton steps (fused);
 * relative error below 5e-6 for positive normal x. */
ORVIK_API float fastInvSqrtf32(float x);
/* x to the power n by square-and-multiply; n < 0 gives 1 / x^|n|, or
 * +infinity when x^|n| is 0; n = 0 gives 1. */
ORVIK_API float powiFloat(float x, int32_t n);

/* ---- unsigned reciprocals ----
 * 1/x ~ mantissa * 2^-(exponent + 32), with exponent = 30 - clz(x) and the
 * mantissa in [2^30, 2^31) (saturated below 2^31); x = 0 gives
 * {0xFFFFFFFF, 0}. */

/* Linear seed and Newton iterations (at most 31); 3 iterations are within
 * 16 units of the mantissa. */
ORVIK_API orvUMantExp approx_uinv_newt(uint32_t x, uint32_t iterations);
/* 8-segment linear table: relative error below 2e-3. */
ORVIK_API orvUMantExp approx_uinv_linlut8(uint32_t x);
/* 8-segment cubic table: relative error below 2e-6. */
ORVIK_API orvUMantExp approx_uinv_cubelut8(uint32_t x);
/* Linear seed and a Taylor series: within 4 units of the mantissa. */
ORVIK_API orvUMantExp approx_uinv_tylr(uint32_t x);

/* ---- decibels ----
 * dB_to_ulin: gain = 10^(dB / 10) for dB in Q24, as
 * mantissa * 2^(exponent - 30) with the mantissa in [2^30, 2^31).
 * ulin_to_dB: 10 * log10(x * 2^-q) in Q24 (saturated); x = 0 gives
 * 0x80000000. */

/* Relative error below 6e-4. */
ORVIK_API orvUMantExp approx_dB_to_ulin_linlut8(int32_t dB);
/* Relative error below 1.2e-4. */
ORVIK_API orvUMantExp approx_dB_to_ulin_cubefit(int32_t dB);
/* Relative error below 1e-5. */
ORVIK_API orvUMantExp approx_dB_to_ulin_quadlut8(int32_t dB);
/* Within 0.005 dB. */
ORVIK_API int32_t approx_ulin_to_dB_linlut8(uint32_t x, int32_t q);
/* Within 1e-5 dB. */
ORVIK_API int32_t approx_ulin_to_dB_cubelut8(uint32_t x, int32_t q);

/* ---- angles ---- */

/* Angle of (x, y) counter-clockwise from +x as a fraction of a turn
 * (2^32 = one turn); within 1.2e-4 rad; x = y = 0 gives 0. */
ORVIK_API uint32_t approx_atan2_poly7(int32_t y, int32_t x);
/* Q15 sine and cosine of x, one turn = 2^24; within 2 units. */
ORVIK_API int32_t dsplib_sin(int32_t x);
ORVIK_API int32_t dsplib_cos(int32_t x);
/* Arctangent of a Q15 x (|x| <= 1) in Q15 radians; within 7e-4 rad. */
ORVIK_API int32_t dsplib_atan(int32_t x);

/* ---- signed fixed point ----
 * The reciprocals and the quotient give value ~ mantissa * 2^(exponent - 15);
 * a reciprocal's mantissa lies in [2^14, 2^15]. Arguments <= 0 (a
 * denominator <= 0) give {-1, -1}. */

/* 10 * log10(x) in Q23 for x > 0 (Q0); within 0.005 dB; x <= 0 gives -1. */
ORVIK_API int32_t dsplib_log10(int32_t x);
/* 1/x, x in Q0: 9-entry table, linear interpolation; relative error
 * below 5e-3. */
ORVIK_API orvSMantExp dsplib_approx_invert(int32_t x);
/* The same from the packed value/slope table. */
ORVIK_API orvSMantExp dsplib_approx_invert_simple(int32_t x);
/* num / den (Q0 both): the table reciprocal of den times num normalised to
 * Q15; relative error below 6e-3; num = 0 gives {0, 0}. */
ORVIK_API orvSMantExp dsplib_approx_divide(int32_t num, int32_t den);
/* 1/x for x in Q15 by restoring division, 15 quotient bits (truncated;
 * a power of two gives 0x7FFF). */
ORVIK_API orvSMantExp dsplib_invert(int32_t x);
/* 1/x, x in Q0, by 5 Newton iterations from 0x5555: x << shift lies in
 * [2^30, 2^31) and 1/x ~ mantissa * 2^(shift - 45), the mantissa within
 * one unit. */
ORVIK_API orvShiftMant dsplib_newtons_invert(int32_t x);
/* acc + sqrt(x), x and the result in Q16 (saturated); relative error below
 * 1e-3; x = 0 gives 0, x < 0 gives -1. */
ORVIK_API int32_t dsplib_sqrt_lut(int32_t x, int32_t acc);
/* acc + 2^30 / sqrt(x), x in Q0 (saturated); relative error below 2e-3;
 * x <= 0 gives -1. */
ORVIK_API int32_t dsplib_inv_sqrt_lut(int32_t x, int32_t acc);
/* 2^15 * 10^(x / 2^26), saturated to int64; relative error below 3e-3. */
ORVIK_API int64_t dsplib_exp10(int32_t x);

ORVIK_EXTERN_C_END

#endif
