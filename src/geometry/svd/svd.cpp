// Singular value decomposition by one-sided Jacobi rotations and its scalar
// kernels.
//
// The matrix to decompose is held column by column with at least as many
// rows as columns (A itself, or A transposed when it is wide); pairs of
// columns are rotated until they are mutually orthogonal, the rotations
// accumulated in a k x k matrix. The column norms are then the singular
// values, the normalised columns one factor and the accumulated rotations
// the other.
#include <cmath>
#include <cstring>

#include "geometry/svd/svd_core.h"
#include "orvik/geometry/svd.h"

extern "C" {

ORVIK_API float orvVBLASDot_32f_asm(const float* a, const float* b, uint32_t n) { return orv::svdDot(a, b, n); }
ORVIK_API void orvVBLASGivens_32f_asm(float* x, float* y, uint32_t n, float c, float s) {
    orv::svdGivens(x, y, n, c, s);
}
ORVIK_API void orvVBLASGivensx_32f_asm(float* x, float* y, uint32_t n, float c, float s, float* px, float* py) {
    orv::svdGivensx(x, y, n, c, s, px, py);
}
ORVIK_API float SVD_hypot_asm(float x, float y) { return orv::svdHypot(x, y); }
ORVIK_API float SVD_sqrt_asm(float x) { return std::sqrt(x); }
ORVIK_API void orvMatrAXPYZ_32f_asm(uint32_t rows, uint32_t cols, const float* X, uint32_t strideX,
                                    const float* alpha, uint32_t alphaStride, float* Y, uint32_t strideY) {
    orv::svdMatrAXPY(rows, cols, X, strideX, alpha, alphaStride, Y, strideY);
}

ORVIK_API int SVD_decompose(const float* A, uint32_t m, uint32_t n, float* w, float* U, float* V, float* s1,
                            float* s2, int flag) {
    if (m == 0 || n == 0) return 0;
    const bool wide = n > m;
    const uint32_t M = wide ? n : m, k = wide ? m : n;
    const uint32_t ncu = flag ? M : k;
    if (wide) {
        std::memcpy(s1, A, sizeof(float) * size_t(m) * n);
    } else {
        for (uint32_t c = 0; c < n; ++c)
            for (uint32_t r = 0; r < m; ++r) s1[size_t(c) * m + r] = A[size_t(r) * n + c];
    }
    orv::svdJacobi(s1, M, k, w, s2, ncu);
    if (!U || !V) return 0;
    if (!wide) {
        for (uint32_t r = 0; r < m; ++r)
            for (uint32_t j = 0; j < ncu; ++j) U[size_t(r) * ncu + j] = s1[size_t(j) * M + r];
        std::memcpy(V, s2, sizeof(float) * size_t(k) * k);
    } else {
        for (uint32_t r = 0; r < m; ++r)
            for (uint32_t j = 0; j < k; ++j) U[size_t(r) * k + j] = s2[size_t(j) * k + r];
        std::memcpy(V, s1, sizeof(float) * size_t(ncu) * n);
    }
    return 0;
}

ORVIK_API int orvSVDf32(const float* A, uint32_t m, uint32_t n, float* w, float* U, float* V, float* s1, float* s2) {
    return SVD_decompose(A, m, n, w, U, V, s1, s2, 0);
}

}  // extern "C"
