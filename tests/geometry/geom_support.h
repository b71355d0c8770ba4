// Shared pieces of the geometry tests: guarded float and byte arrays,
// double-precision references.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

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

}  // namespace geomt
