// Good features to track: the fixed-point minimum-eigenvalue kernels and
// the segment square root.
#include <cstdint>

#include "orvik/features/goodfeatures.h"

namespace {

// 32768 sqrt(i / 32) at the segment starts i = 8 .. 31 and the slopes to the
// next start (the last one's to 32768).
constexpr uint16_t kSqrtStart[24] = {16389, 17382, 18322, 19215, 20069, 20888, 21676, 22437,
                                     23172, 23885, 24578, 25251, 25907, 26546, 27171, 27782,
                                     28379, 28964, 29538, 30100, 30652, 31195, 31728, 32253};
constexpr uint16_t slope(int i) { return i == 23 ? 516 : uint16_t(kSqrtStart[i + 1] - kSqrtStart[i]); }

uint32_t segmentSqrt(uint32_t x) {
    if (x == 0) return 0;
    const int m = 31 - __builtin_clz(x);  // x in [2^m, 2^(m+1))
    const int e = (19 - m) & 1 ? 19 - m : 20 - m;  // odd: x 2^e in [2^19, 2^21)
    const uint32_t xn = e >= 0 ? x << e : x >> -e;
    const int i = int(xn >> 16) - 8;
    const uint32_t t = kSqrtStart[i] + ((uint32_t(slope(i)) * (xn & 0xFFFF)) >> 16);
    // 65536 sqrt(x) = t 2^(11 - k) for e = 2k + 1.
    const int sh = 11 - (e - 1) / 2;
    if (sh >= 0) {
        const uint64_t r = uint64_t(t) << sh;
        return r > UINT32_MAX ? UINT32_MAX : uint32_t(r);
    }
    return t >> -sh;
}

}  // namespace

extern "C" {

ORVIK_API void minEigenDiscriminant_wmu(const int16_t* a, const int16_t* b, const int16_t* c, uint32_t width,
                                        int32_t* out, uint32_t) {
    for (uint32_t x = 0; x < width; ++x) {
        const int32_t d = int16_t(a[x] - b[x]);
        out[x] = d * d + 4 * int32_t(c[x]) * c[x];
    }
}

ORVIK_API void wmusqrt(const uint32_t* in, uint32_t width, uint32_t* out, uint32_t) {
    for (uint32_t x = 0; x < width; ++x) out[x] = segmentSqrt(in[x]);
}

ORVIK_API void minEigenFromSqrt_wmu(const int16_t* a, const int16_t* b, const uint32_t* q, uint32_t width,
                                    int32_t* out, uint32_t) {
    for (uint32_t x = 0; x < width; ++x)
        out[x] = int32_t(uint32_t(int32_t(a[x]) + b[x]) << 15) - int32_t(q[x] >> 1);
}

ORVIK_API void minEigenRow_wmu(const int16_t* a, const int16_t* b, const int16_t* c, uint32_t width,
                               uint32_t* scratch0, uint32_t* scratch1, int32_t* out, uint32_t vectorLength) {
    minEigenDiscriminant_wmu(a, b, c, width, reinterpret_cast<int32_t*>(scratch0), vectorLength);
    wmusqrt(scratch0, width, scratch1, vectorLength);
    minEigenFromSqrt_wmu(a, b, scratch1, width, out, vectorLength);
}

}  // extern "C"
