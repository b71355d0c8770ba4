#ifndef ORVIK_GEOMETRY_JACOBIAN_H
#define ORVIK_GEOMETRY_JACOBIAN_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Gauss-Newton normal equations of aligning a warped image onto a target
 * under a planar rigid motion (translations x and y, rotation about the
 * image centre), with the efficient second-order gradient: for every pixel
 * (x, y) of the centre rows 1 .. height-2 whose 3x3 neighbourhood lies in the
 * valid part of the warped image,
 *   e = W(x, y) - T(x, y),
 *   gx = (s16)(targetDX(x, y) + W(x+1, y) - W(x-1, y)),
 *   gy = (s16)(targetDY(x, y) + W(x, y+1) - W(x, y-1))  (16-bit wrap-around),
 *   jt = xc gy - yc gx, xc = x - width/2, yc = y - height/2 (integer halves),
 * and J = (gx, gy, jt). The sums of the products of J's entries, of e J and
 * of |e| are exact 64-bit integers, scaled on output by 1/255^2 (sumJTJ, the
 * upper triangle of J^T J row-major, zeros below; sumJTE) and 1/255
 * (sumError), each total converted to float before the product; numPixels
 * counts the pixels used.
 *
 * jt is kept whole and every sum is 64-bit: a 16-bit jt and 32-bit per-row
 * sums would wrap on ordinary images (xc = 300, gy = 120 give 36000; a
 * 640-pixel row of |jt| near 2000 sums past 2^31), which made J^T J plainly
 * wrong. The sums are exact (before scaling) on ordinary images; sums that
 * would leave 64 bits (images of far more than 2^15 columns with extreme
 * gradients) are taken modulo 2^64.
 *
 * Row y's valid columns are [warpedBorder[2y], warpedBorder[2y+1]); a pixel
 * is used when x-1 .. x+1 lie in row y's range and x in rows y-1 and y+1's
 * (columns from max(L(y)+1, L(y-1), L(y+1)) to below min(R(y)-1, R(y-1),
 * R(y+1)), and never beyond width-1). Images are u8 with a row stride of
 * `stride` bytes; targetDX and targetDY are s16 with a row stride of `stride`
 * elements. Null pointers are reported in the log; an odd width or height
 * writes nothing, silently. Heights above 9 share their centre rows among the
 * pool's workers in one static range each; every path gives the same
 * result. */
ORVIK_API void orvJacobianSE2f32(const uint8_t *warpedImage, const uint16_t *warpedBorder, const uint8_t *targetImage,
                                 const int16_t *targetDX, const int16_t *targetDY, uint32_t width, uint32_t height,
                                 uint32_t stride, float *sumJTJ, float *sumJTE, float *sumError, uint32_t *numPixels);

/* The band kernel: the centre rows 1 .. rows-2 of the band whose row 0 the
 * pointers address (firstRow is the absolute index of centre row 1, height
 * the image's), unscaled: jtj receives the six J^T J sums (gx gx, gx gy,
 * gx jt, gy gy, gy jt, jt jt), jte the three e J sums, err the sum of |e|,
 * *count the pixels used. No checks. */
ORVIK_API void JacobianSE2f32Z(const uint8_t *warped, const uint16_t *border, const uint8_t *target, const int16_t *dx,
                               const int16_t *dy, uint32_t width, uint32_t rows, uint32_t stride, int64_t *jtj,
                               int64_t *jte, uint32_t *count, uint32_t height, int64_t *err, uint32_t firstRow);

ORVIK_EXTERN_C_END

#endif
