// Least squares through the truncated pseudo-inverse of the decomposition.
#include <cmath>
#include <cstdint>

#include "orv_check.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/geometry/svd.h"

ORV_LOG_FILE("orvikSolveZ");

namespace {

// Singular values at or below this fraction of their sum are dropped.
constexpr double kRankTolerance = 1.2000000424450263e-6;

struct LsqBuffers {
    float *U, *w, *V, *s1, *s2;
};

// x from the decomposition of A (m x n) and b.
void solveThrough(const float* A, uint32_t n, uint32_t m, const float* b, float* x, const LsqBuffers& t) {
    orvSVDf32(A, m, n, t.w, t.U, t.V, t.s1, t.s2);
    double total = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        x[i] = 0.0f;
        total += double(t.w[i]);
    }
    const double tau = kRankTolerance * total;
    for (uint32_t i = 0; i < n; ++i) {
        if (!(double(std::fabs(t.w[i])) > tau)) continue;
        double r = 0.0;
        for (uint32_t k = 0; k < m; ++k) r += double(t.U[size_t(k) * n + i] * b[k]);
        const double g = (1.0 / double(t.w[i])) * r;
        const float* vi = t.V + size_t(i) * n;
        for (uint32_t j = 0; j < n; ++j) x[j] = float(double(x[j]) + g * double(vi[j]));
    }
}

size_t floatsAt16(size_t count) { return (count * sizeof(float) + 15) / 16 * 16; }

}  // namespace

extern "C" {

ORVIK_API void orvSolvef32(const float* A, uint32_t numCols, uint32_t numRows, const float* b, float* x) {
    ORV_LOG_RT(1, "%s:A=%p, numCols=%d, numRows=%d, b=%p, x=%p", "orvSolvef32", (const void*)A, (int)numCols,
               (int)numRows, (const void*)b, (void*)x);
    ORV_CHECK(numCols <= numRows, "orvSolvef32");
    ORV_CHECK(numCols != 0, "orvSolvef32");
    ORV_CHECK(numRows != 0, "orvSolvef32");
    ORV_CHECK(A, "orvSolvef32");
    ORV_CHECK(b, "orvSolvef32");
    ORV_CHECK(x, "orvSolvef32");
    const size_t n = numCols, m = numRows;
    // U, w, V, s1, s2 and a scratch row, each from a 16-byte boundary of a
    // block that is 8-byte aligned: 2 (4 n^2 + 4 n m) + 4 n + 4 m + 83 bytes.
    // n <= m < 2^32, so the size fits 64 bits; it must fit 32.
    const size_t bytes = 2 * (4 * n * n + 4 * n * m) + 4 * n + 4 * m + 83;
    ORV_CHECK(bytes <= UINT32_MAX, "orvSolvef32");
    orv::ScopedBlock block(uint32_t(bytes), 8);
    ORV_CHECK(block, "orvSolvef32");
    uint8_t* p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block.get()) + 15) & ~uintptr_t(15));
    auto carve = [&](size_t count) {
        float* f = reinterpret_cast<float*>(p);
        p += floatsAt16(count);
        return f;
    };
    LsqBuffers t;
    t.U = carve(m * n);
    t.w = carve(n);
    t.V = carve(n * n);
    t.s1 = carve(m * n);
    t.s2 = carve(n * n);
    solveThrough(A, numCols, numRows, b, x, t);
}

ORVIK_API void orvSolvef32C(const float* A, uint32_t numCols, uint32_t numRows, const float* b, float* x) {
    if (!b) return;
    const size_t n = numCols, m = numRows;
    auto bytes = [](size_t count) {
        const size_t v = count * sizeof(float);
        return v <= UINT32_MAX ? uint32_t(v) : 0u;
    };
    LsqBuffers t;
    t.U = static_cast<float*>(orv::_memAlign(bytes(m * n), 16));
    t.w = static_cast<float*>(orv::_memAlign(bytes(n), 16));
    t.V = static_cast<float*>(orv::_memAlign(bytes(n * n), 16));
    t.s1 = static_cast<float*>(orv::_memAlign(bytes(m * n), 16));
    t.s2 = static_cast<float*>(orv::_memAlign(bytes(n * n), 16));
    void* row = orv::_memAlign(bytes(m), 4);
    const bool sizesFit = bytes(m * n) && bytes(n * n);
    if (sizesFit && t.U && t.w && t.V && t.s1 && t.s2 && row) solveThrough(A, numCols, numRows, b, x, t);
    orv::_memAlignFree(t.U);
    orv::_memAlignFree(t.w);
    orv::_memAlignFree(t.V);
    orv::_memAlignFree(t.s1);
    orv::_memAlignFree(t.s2);
    orv::_memAlignFree(row);
}

}  // extern "C"
