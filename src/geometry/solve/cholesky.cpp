// Cholesky solver of the symmetric positive-definite systems of the fits.
#include "geometry/solve/solve.h"
#include "orv_check.h"
#include "orv_log.h"
#include "orvik/geometry/solve.h"

// Traces and checks a Cholesky solve, then passes it to the dispatched solver, which factors in
// A's upper triangle and leaves reciprocal pivot roots in diag.
ORV_LOG_FILE("orvikSVDZ");

extern "C" ORVIK_API int orvSolveCholeskyf32(float* A, const float* b, float* diag, uint32_t N, float* x) {
    ORV_LOG_RT(1, "%s:A=%p, b=%p, diag=%p, N=%d, x=%p", "orvSolveCholeskyf32", (void*)A, (const void*)b,
               (void*)diag, (int)N, (void*)x);
    // The solver reads diag[0] whatever N is.
    ORV_CHECK(N != 0, "orvSolveCholeskyf32", 0);
    ORV_CHECK(A, "orvSolveCholeskyf32", 0);
    ORV_CHECK(b, "orvSolveCholeskyf32", 0);
    ORV_CHECK(diag, "orvSolveCholeskyf32", 0);
    ORV_CHECK(x, "orvSolveCholeskyf32", 0);
    return orv::solveCholesky(A, b, diag, N, x);
}
