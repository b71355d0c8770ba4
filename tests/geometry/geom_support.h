// Shared pieces of the geometry tests: guarded float and byte arrays,
// double-precision references.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "orvik.h"

namespace geomt {

// An array of n values with guard slots before and after it, filled with a
// marker; intact() tells whether the guards survived, untouched() whether the
// whole array did.
template <class T>
class Guarded {
public:
    static constexpr size_t kGuard = 8;
    explicit Guarded(size_t n, T marker = T(-7)) : n_(n), marker_(marker), v_(n + 2 * kGuard, marker) {}
    T* data() { return v_.data() + kGuard; }
    const T* data() const { return v_.data() + kGuard; }
    T& operator[](size_t i) { return data()[i]; }
    size_t size() const { return n_; }
    bool intact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (!same(v_[i]) || !same(v_[kGuard + n_ + i])) return false;
        return true;
    }
    bool untouched() const {
        for (const T& t : v_)
            if (!same(t)) return false;
        return true;
    }

private:
    bool same(const T& t) const { return std::memcmp(&t, &marker_, sizeof(T)) == 0; }
    size_t n_;
    T marker_;
    std::vector<T> v_;
};

// x of A x = b in double precision (Gaussian elimination with partial
// pivoting); A row-major n x n. Empty for a singular A.
inline std::vector<double> solveDouble(std::vector<double> A, std::vector<double> b, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        size_t p = k;
        for (size_t i = k + 1; i < n; ++i)
            if (std::fabs(A[i * n + k]) > std::fabs(A[p * n + k])) p = i;
        if (A[p * n + k] == 0) return {};
        for (size_t j = 0; j < n; ++j) std::swap(A[k * n + j], A[p * n + j]);
        std::swap(b[k], b[p]);
        for (size_t i = k + 1; i < n; ++i) {
            const double f = A[i * n + k] / A[k * n + k];
            for (size_t j = k; j < n; ++j) A[i * n + j] -= f * A[k * n + j];
            b[i] -= f * b[k];
        }
    }
    std::vector<double> x(n);
    for (size_t i = n; i-- > 0;) {
        double s = b[i];
        for (size_t j = i + 1; j < n; ++j) s -= A[i * n + j] * x[j];
        x[i] = s / A[i * n + i];
    }
    return x;
}

inline double maxAbs(const std::vector<double>& v) {
    double m = 0;
    for (double d : v) m = std::fmax(m, std::fabs(d));
    return m;
}

// A correspondence set owning its arrays: points at the given strides (the
// elements beyond x and y hold a marker), an identity list unless one is set.
struct CorrSet {
    uint32_t fromStride = 2, toStride = 2;
    std::vector<float> from, to;
    std::vector<uint16_t> indices;
    CorrSet(uint32_t fs = 2, uint32_t ts = 2) : fromStride(fs), toStride(ts) {}
    void add(double x, double y, double u, double v) {
        const size_t j = from.size() / fromStride;
        from.resize(from.size() + fromStride, 1e30f);
        to.resize(to.size() + toStride, 1e30f);
        from[j * fromStride] = float(x), from[j * fromStride + 1] = float(y);
        to[j * toStride] = float(u), to[j * toStride + 1] = float(v);
        indices.push_back(uint16_t(j));
    }
    uint32_t pairs() const { return uint32_t(from.size() / fromStride); }
    orvCorrespondences get() const {
        return orvCorrespondences{from.data(), to.data(), fromStride, toStride, pairs(), indices.data(),
                                  uint32_t(indices.size())};
    }
};

// (x, y) through a row-major 3x3 homography, in double precision.
inline void project(const double H[9], double x, double y, double& u, double& v) {
    const double w = H[6] * x + H[7] * y + H[8];
    u = (H[0] * x + H[1] * y + H[2]) / w;
    v = (H[3] * x + H[4] * y + H[5]) / w;
}

}  // namespace geomt
