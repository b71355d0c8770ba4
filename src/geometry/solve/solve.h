// The dense solvers' arithmetic, dispatched per CPU target (the entries
// trace and check, then call these).
#pragma once

#include <cstdint>

namespace orv {

// The Cholesky solver after its argument checks (N >= 1, valid pointers).
int solveCholesky(float* A, const float* b, float* diag, uint32_t N, float* x);
// The LU solver (N <= 256).
int solveLU(float* A, float* b, int32_t N, uint8_t* pivot, float* x);
// The LDL solver (no argument is tested).
int solveLDL(float* A, const float* b, float* diag, uint32_t N, float* x);

}  // namespace orv
