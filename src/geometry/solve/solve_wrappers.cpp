// LU solver: an entry that traces the call and forwards to its scalar body.
#include <cmath>
#include <utility>

#include "orv_check.h"
#include "orv_log.h"
#include "orvik/geometry/solve.h"

ORV_LOG_FILE("wrappers");

namespace {

// Pivot rows are recorded in u8 entries.
constexpr int32_t kMaxLUSize = 256;

int solveLU(float* A, float* b, int32_t N, uint8_t* pivot, float* x) {
    if (N <= 0) return 0;
    const size_t n = size_t(N);
    auto at = [&](size_t i, size_t j) -> float& { return A[i * n + j]; };
    for (size_t k = 0; k < n; ++k) {
        size_t best = k;
        float mag = std::fabs(at(k, k));
        pivot[k] = uint8_t(k);
        for (size_t i = k + 1; i < n; ++i)
            if (std::fabs(at(i, k)) > mag) {
                mag = std::fabs(at(i, k));
                best = i;
                pivot[k] = uint8_t(i);
            }
        if (best != k)
            for (size_t j = 0; j < n; ++j) std::swap(at(k, j), at(best, j));
        const float p = at(k, k);
        if (p == 0.0f) return 1;
        for (size_t j = k + 1; j < n; ++j) at(k, j) = at(k, j) / p;
        for (size_t i = k + 1; i < n; ++i) {
            const float m = at(i, k);
            for (size_t j = k + 1; j < n; ++j) at(i, j) = std::fma(-m, at(k, j), at(i, j));
        }
    }
    for (size_t i = 0; i < n; ++i) {
        if (pivot[i] != i) std::swap(b[i], b[pivot[i]]);
        float t = b[i];
        for (size_t j = 0; j < i; ++j) t = std::fma(-at(i, j), x[j], t);
        x[i] = t / at(i, i);
    }
    for (size_t i = n; i-- > 0;) {
        if (pivot[i] != i) std::swap(b[i], b[pivot[i]]);
        float t = x[i];
        for (size_t j = i + 1; j < n; ++j) t = std::fma(-at(i, j), x[j], t);
        x[i] = t;
    }
    return 0;
}

}  // namespace

extern "C" ORVIK_API int orvSolveLUf32(float* A, float* b, int32_t N, uint8_t* pivot, float* x) {
    ORV_LOG_RT(1, "%s:A=%p, b=%p, N=%d, pivot=%p, x=%p", "orvSolveLUf32", (void*)A, (void*)b, (int)N,
               (void*)pivot, (void*)x);
    ORV_CHECK(N <= kMaxLUSize, "orvSolveLUf32", 1);
    return solveLU(A, b, N, pivot, x);
}
