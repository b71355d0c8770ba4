// Cholesky solver of the symmetric positive-definite systems of the fits.
#include <cmath>

#include "orv_check.h"
#include "orv_log.h"
#include "orvik/geometry/solve.h"

ORV_LOG_FILE("orvikSVDZ");

namespace {

// Diagonal square roots whose ratio exceeds this are refused.
constexpr float kMaxRootRatio = 10000.0f;

}  // namespace

extern "C" ORVIK_API int orvSolveCholeskyf32(float* A, const float* b, float* diag, uint32_t N, float* x) {
    ORV_LOG_RT(1, "%s:A=%p, b=%p, diag=%p, N=%d, x=%p", "orvSolveCholeskyf32", (void*)A, (const void*)b,
               (void*)diag, (int)N, (void*)x);
    ORV_CHECK(N != 0, "orvSolveCholeskyf32", 0);
    ORV_CHECK(A, "orvSolveCholeskyf32", 0);
    ORV_CHECK(b, "orvSolveCholeskyf32", 0);
    ORV_CHECK(diag, "orvSolveCholeskyf32", 0);
    ORV_CHECK(x, "orvSolveCholeskyf32", 0);
    const size_t n = N;
    auto at = [&](size_t i, size_t j) -> float& { return A[i * n + j]; };

    for (size_t i = 0; i < n; ++i) {
        if (!(at(i, i) > 0.0f)) return 0;
        diag[i] = std::sqrt(at(i, i));
    }
    // Some ratio diag[i] / diag[j] exceeds the bound exactly when the largest
    // over the smallest does (rounded division is monotonic).
    float lo = diag[0], hi = diag[0];
    for (size_t i = 1; i < n; ++i) {
        lo = std::fmin(lo, diag[i]);
        hi = std::fmax(hi, diag[i]);
    }
    if (hi / lo > kMaxRootRatio) return 0;

    for (size_t k = 0; k < n; ++k) {
        const float p = at(k, k);
        if (!(p > 0.0f)) return 0;
        const float r = 1.0f / std::sqrt(p);
        diag[k] = r;
        for (size_t j = k + 1; j < n; ++j) at(k, j) = at(k, j) * r;
        for (size_t i = k + 1; i < n; ++i) {
            const float ki = at(k, i);
            for (size_t j = i; j < n; ++j) at(i, j) = std::fma(-ki, at(k, j), at(i, j));
        }
    }
    for (size_t i = 0; i < n; ++i) {
        float t = b[i];
        for (size_t j = 0; j < i; ++j) t = std::fma(-at(j, i), x[j], t);
        x[i] = t * diag[i];
    }
    for (size_t i = n; i-- > 0;) {
        float t = x[i];
        for (size_t j = i + 1; j < n; ++j) t = std::fma(-at(i, j), x[j], t);
        x[i] = t * diag[i];
    }
    return 1;
}
