// LU and LDL solvers: entries that trace the call and forward to their
// scalar bodies.
#include "geometry/solve/solve.h"
#include "orv_check.h"
#include "orv_log.h"
#include "orvik/geometry/solve.h"

ORV_LOG_FILE("wrappers");

namespace {

// Pivot rows are recorded in u8 entries.
constexpr int32_t kMaxLUSize = 256;

}  // namespace

extern "C" ORVIK_API int orvSolveLUf32(float* A, float* b, int32_t N, uint8_t* pivot, float* x) {
    ORV_LOG_RT(1, "%s:A=%p, b=%p, N=%d, pivot=%p, x=%p", "orvSolveLUf32", (void*)A, (void*)b, (int)N,
               (void*)pivot, (void*)x);
    ORV_CHECK(N <= kMaxLUSize, "orvSolveLUf32", 1);
    return orv::solveLU(A, b, N, pivot, x);
}

extern "C" ORVIK_API int orvSolveLDLf32(float* A, const float* b, float* diag, uint32_t N, float* x) {
    ORV_LOG_RT(1, "%s:A=%p, b=%p, diag=%p, N=%d, x=%p", "orvSolveLDLf32", (void*)A, (const void*)b, (void*)diag,
               (int)N, (void*)x);
    return orv::solveLDL(A, b, diag, N, x);
}
