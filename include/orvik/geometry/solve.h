#ifndef ORVIK_GEOMETRY_SOLVE_H
#define ORVIK_GEOMETRY_SOLVE_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Direct solvers of small dense systems A x = b in single precision, on the
 * caller's thread, without allocation, in place on the caller's matrix.
 * A is N x N row-major (A[i][j] = A[i * N + j]), b and x hold N floats.
 * Every update a - b * c of the factorisations and substitutions is one
 * fused multiply-subtract, term by term in increasing index order; scalings
 * by a reciprocal and divisions are separate roundings. */

/* Symmetric positive-definite systems, A = U^T U from the upper triangle
 * (nothing below the diagonal is read or written). Returns 1 when solved:
 * diag then holds the reciprocals 1 / U[k][k], the strict upper triangle of
 * A holds U and its diagonal the pivots; b is not written. Returns 0 for
 * N = 0 or a null pointer (reported in the log), and silently for a diagonal
 * element <= 0, for diagonal square roots whose ratio exceeds 10000 (a
 * diagonal spread above 1e8, refused although the system may be well
 * posed), or for a pivot <= 0; x is then not written, A and diag are partly
 * overwritten. */
ORVIK_API int orvSolveCholeskyf32(float *A, const float *b, float *diag, uint32_t N, float *x);

/* General systems, LU with partial pivoting by rows (a row replaces the
 * pivot only when its magnitude is strictly larger; rows are exchanged
 * whole). pivot[k] receives the row exchanged with row k at step k. Returns
 * 0 when solved or N <= 0; b is exchanged during the substitutions and back
 * in its order on return. Returns 1 for an exactly zero pivot, with A partly
 * factored and x not written. N above 256 (pivot rows would not fit the u8
 * entries) is refused: reported in the log, 1 returned, nothing written.
 * Pointers are not tested. */
ORVIK_API int orvSolveLUf32(float *A, float *b, int32_t N, uint8_t *pivot, float *x);

/* Symmetric systems, definite or not, A = L D L^T from the lower triangle
 * (nothing above the diagonal is read or written), without pivoting. Step k
 * forms diag[j] = L[k][j] * D[j] (j < k), then d = A[k][k] - dot and
 * L[i][k] = (A[i][k] - dot_i) * (1 / d), each dot one call of
 * orvDotProductf32 (row of A, diag, k) and so summed in the order that call
 * takes for the alignment of those rows and of diag; the subtractions are
 * plain. Returns 1 when solved or N = 0: the strict lower triangle of A then
 * holds L (unit diagonal implied), its diagonal D, and diag holds
 * D^-1 L^-1 b; b is not written. Returns 0 for a pivot d exactly zero
 * (negative pivots are accepted), with A and diag partly overwritten and x
 * not written. Pointers are not tested. */
ORVIK_API int orvSolveLDLf32(float *A, const float *b, float *diag, uint32_t N, float *x);

ORVIK_EXTERN_C_END

#endif
