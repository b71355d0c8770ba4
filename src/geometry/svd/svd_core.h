// The decomposition's kernels and Jacobi core, dispatched per CPU target.
#pragma once

#include <cstdint>

namespace orv {

float svdDot(const float* a, const float* b, uint32_t n);
void svdGivens(float* x, float* y, uint32_t n, float c, float s);
void svdGivensx(float* x, float* y, uint32_t n, float c, float s, float* px, float* py);
float svdHypot(float x, float y);
void svdMatrAXPY(uint32_t rows, uint32_t cols, const float* X, uint32_t strideX, const float* alpha,
                 uint32_t alphaStride, float* Y, uint32_t strideY);
// The Jacobi core: a is M x k column-major (M >= k >= 1), v the k x k
// accumulator; ncu output columns of a are made unit (k, or M in the full
// form).
void svdJacobi(float* a, uint32_t M, uint32_t k, float* w, float* v, uint32_t ncu);

}  // namespace orv
