#ifndef ORVIK_GEOMETRY_SVD_H
#define ORVIK_GEOMETRY_SVD_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Singular value decomposition of a small dense matrix by one-sided Jacobi
 * rotations, and least squares through its truncated pseudo-inverse.
 * Matrices are row-major floats with a row stride equal to their column
 * count. All on the caller's thread; nothing survives a call. */

/* Thin decomposition of the m x n matrix A (not written): with k = min(m, n)
 * and M = max(m, n), w receives the k singular values in decreasing order,
 * U (m x k) the left singular vectors as columns and V (k x n) the right
 * ones as rows, A = U diag(w) V. U and V are written only when both are
 * non-null. s1 (m * n floats) and s2 (k * k) are working storage. At most
 * min(M, 30) sweeps run. A zero singular value's column of the factor taken
 * from the working matrix (U when m >= n, V otherwise) is completed to a
 * unit vector orthogonal to the earlier ones. m or n = 0 writes nothing.
 * Checks nothing; returns 0. */
ORVIK_API int orvSVDf32(const float *A, uint32_t m, uint32_t n, float *w, float *U, float *V, float *s1, float *s2);

/* The decomposition driver: flag 0 is orvSVDf32's thin form; flag 1 the full
 * form, U m x m and V n x n, s1 holding max(m, n)^2 floats, every column
 * beyond k completed to an orthonormal basis. Returns 0. */
ORVIK_API int SVD_decompose(const float *A, uint32_t m, uint32_t n, float *w, float *U, float *V, float *s1,
                            float *s2, int flag);

/* Least-squares solution x (numCols) of A x ~ b, A numRows x numCols with
 * numCols <= numRows, through the pseudo-inverse that drops the singular
 * values at or below 1.2e-6 times their sum (the minimum-norm solution of a
 * rank-deficient system; x = 0 for a zero A). Products of U columns and b
 * are rounded to float and summed in double; x accumulates in double,
 * rounded to float per step. Note the argument order (numCols first).
 * numCols > numRows, a zero size or a null pointer is reported in the log
 * and x is not written, as when the work block (about 8 n (m + n) bytes) is
 * refused or would not fit 32 bits. */
ORVIK_API void orvSolvef32(const float *A, uint32_t numCols, uint32_t numRows, const float *b, float *x);
/* The same without trace or checks (sizes as orvSolvef32 requires; a null
 * b writes nothing); six allocations instead of one, a refused one skipping
 * the solve. */
ORVIK_API void orvSolvef32C(const float *A, uint32_t numCols, uint32_t numRows, const float *b, float *x);

/* ---- kernels (counts at least 1) ---- */

/* sum a[i] * b[i]: one fused chain from 0 in index order. */
ORVIK_API float orvVBLASDot_32f_asm(const float *a, const float *b, uint32_t n);
/* Plane rotation in place: x[i] <- fma(y[i], s, x[i] c), y[i] <- fma(-x[i], s,
 * y[i] c), both from the old values. */
ORVIK_API void orvVBLASGivens_32f_asm(float *x, float *y, uint32_t n, float c, float s);
/* The same rotation; *px and *py receive the sums of squares of the rotated
 * x and y (fused chains from 0). */
ORVIK_API void orvVBLASGivensx_32f_asm(float *x, float *y, uint32_t n, float c, float s, float *px, float *py);
/* h sqrt(1 + (a / h)^2), a = min(|x|, |y|), h = max(|x|, |y|); 0 for two
 * zeros (where the quotient would be 0 / 0). */
ORVIK_API float SVD_hypot_asm(float x, float y);
/* sqrtf(x), correctly rounded. */
ORVIK_API float SVD_sqrt_asm(float x);
/* Y[r * strideY + c] <- fma(alpha[r * alphaStride], X[r * strideX + c],
 * Y[r * strideY + c]) for r < rows, c < cols; strides in elements. */
ORVIK_API void orvMatrAXPYZ_32f_asm(uint32_t rows, uint32_t cols, const float *X, uint32_t strideX,
                                    const float *alpha, uint32_t alphaStride, float *Y, uint32_t strideY);

ORVIK_EXTERN_C_END

#endif
