// The fixed-point Fourier transform's tables, computed by the compiler:
// the parts of the twiddle table and the entries of the quarter-wave table
// (the library's exported tables are made of them), and the twiddle table
// as doubles for the vector engine.
#pragma once

#include <cstdint>

namespace orv {
namespace fft {

constexpr double kPi = 3.14159265358979323846;

// sin and cos of pi t / 2048 for 0 <= t <= 512 (at most pi / 4), by their
// series to well below a double's last bit.
constexpr void sinCosOctant(int t, double& s, double& c) {
    const double x = kPi * t / 2048, x2 = x * x;
    double ts = x, tc = 1;
    s = x;
    c = 1;
    for (int k = 1; k < 14; ++k) {
        ts *= -x2 / ((2 * k) * (2 * k + 1));
        tc *= -x2 / ((2 * k - 1) * (2 * k));
        s += ts;
        c += tc;
    }
}

struct SinCos {
    double s, c;
};
// sin and cos of 2 pi m / 4096 for any m.
constexpr SinCos sinCos(int64_t m) {
    m %= 4096;
    if (m < 0) m += 4096;
    const int q = int(m / 1024), r = int(m % 1024);
    double s = 0, c = 0;
    if (r <= 512)
        sinCosOctant(r, s, c);
    else
        sinCosOctant(1024 - r, c, s);
    switch (q) {
        case 0: return {s, c};
        case 1: return {c, -s};
        case 2: return {-s, -c};
        default: return {-c, s};
    }
}

constexpr int64_t nearest(double v) { return v < 0 ? -int64_t(-v + 0.5) : int64_t(v + 0.5); }
constexpr int16_t q15(double v) {
    const int64_t q = nearest(32768 * v);
    return int16_t(q > 32767 ? 32767 : q < -32768 ? -32768 : q);
}

// Component p (0..5) of twiddle triple j: W^2b, -i W^b, -i W^3b, W = e^(-2 pi i /
// 4096), b = j with its 10 bits reversed; -i W^m = (-sin, -cos).
constexpr int16_t twiddlePart(uint32_t j, int p) {
    uint32_t b = 0;
    for (int i = 0; i < 10; ++i) b |= ((j >> i) & 1) << (9 - i);
    const int k = p / 2;
    const SinCos a = sinCos(int64_t(k == 0 ? 2 * b : k == 1 ? b : 3 * b));
    if (k == 0) return q15(p % 2 ? -a.s : a.c);
    return q15(p % 2 ? -a.c : -a.s);
}

constexpr uint32_t sinCosEntry(uint32_t k) {
    const SinCos a = sinCos(k);
    return uint32_t(nearest(32767 * a.s)) | uint32_t(nearest(32767 * a.c)) << 16;
}

// The twiddle table as the factors w / 32768 of the vector engine.
struct TwiddleFactors {
    alignas(64) double v[6144];
};
constexpr TwiddleFactors twiddleFactors() {
    TwiddleFactors f{};
    for (uint32_t j = 0; j < 1024; ++j)
        for (int p = 0; p < 6; ++p) f.v[6 * j + p] = twiddlePart(j, p) / 32768.0;
    return f;
}
inline constexpr TwiddleFactors kTwiddleFactors = twiddleFactors();

}  // namespace fft
}  // namespace orv
