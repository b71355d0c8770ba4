// Image moments: the tile routines, the shift of a tile into its region and
// the central moments. Every path of every entry adds the same terms in the
// same order, so the result does not depend on the path or the workers.
#include <cmath>
#include <type_traits>

#include "features/moments/moments.h"

namespace orv::moments {

namespace {
constexpr Tables makeTables() {
    Tables t{};
    for (uint32_t k = 0; k < kTile; ++k) {
        t.k16[k] = uint16_t(k);
        t.sq16[k] = uint16_t(k * k);
        t.cu16[k] = uint16_t(k * k * k);
        t.sq32[k] = k * k;
        t.cu32[k] = k * k * k;
        t.sqf[k] = float(k * k);
        t.cuf[k] = float(k * k * k);
    }
    return t;
}

// Adds one row's sums into the ten tile moments: s0 = sum I, s1 = sum x I,
// s2 = sum x^2 I, s3 = sum x^3 I; y, y^2, y^3 the row's powers. Integer sums
// are multiplied exactly and rounded once.
template <class S>
inline void addRow(float* out, S s0, S s1, S s2, S s3, S y, S y2, S y3) {
    if constexpr (std::is_floating_point_v<S>) {
        out[0] += s0;
        out[1] += s1;
        out[2] += s0 * y;
        out[3] += s2;
        out[4] += s1 * y;
        out[5] += s0 * y2;
        out[6] += s3;
        out[7] += s2 * y;
        out[8] += s1 * y2;
        out[9] += s0 * y3;
    } else {
        // Products modulo 2^64 (exact for every image and the library's tables).
        const auto f = [](S a, S b) { return float(S(uint64_t(a) * uint64_t(b))); };
        out[0] += float(s0);
        out[1] += float(s1);
        out[2] += f(s0, y);
        out[3] += float(s2);
        out[4] += f(s1, y);
        out[5] += f(s0, y2);
        out[6] += float(s3);
        out[7] += f(s2, y);
        out[8] += f(s1, y2);
        out[9] += f(s0, y3);
    }
}

inline const uint8_t* rowOf(const void* p, uint32_t y, uint32_t stride) {
    return static_cast<const uint8_t*>(p) + size_t(y) * stride;
}

void clear(float* out) {
    for (int i = 0; i < 10; ++i) out[i] = 0.f;
}
}  // namespace

constinit const Tables kTables = makeTables();

void tileU8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride, float* out, const uint16_t* sq,
            const uint16_t* cu, const uint16_t* k) {
    clear(out);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* r = rowOf(src, y, stride);
        uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (uint32_t x = 0; x < width; ++x) {
            s0 += r[x];
            s1 += uint64_t(k[x]) * r[x];
            s2 += uint64_t(sq[x]) * r[x];
            s3 += uint64_t(cu[x]) * r[x];
        }
        addRow<uint64_t>(out, s0, s1, s2, s3, k[y], sq[y], cu[y]);
    }
}

void tileS32(const int32_t* src, uint32_t width, uint32_t height, uint32_t stride, float* out, const uint32_t* sq,
             const uint32_t* cu) {
    clear(out);
    for (uint32_t y = 0; y < height; ++y) {
        const auto* r = reinterpret_cast<const int32_t*>(rowOf(src, y, stride));
        // Sums modulo 2^64 in two's complement: exact for full 32-bit values.
        uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (uint32_t x = 0; x < width; ++x) {
            const uint64_t v = uint64_t(int64_t(r[x]));
            s0 += v;
            s1 += x * v;
            s2 += sq[x] * v;
            s3 += cu[x] * v;
        }
        addRow<int64_t>(out, int64_t(s0), int64_t(s1), int64_t(s2), int64_t(s3), y, sq[y], cu[y]);
    }
}

void tileF32(const float* src, uint32_t width, uint32_t height, uint32_t stride, float* out, const float* sq,
             const float* cu) {
    clear(out);
    for (uint32_t y = 0; y < height; ++y) {
        const auto* r = reinterpret_cast<const float*>(rowOf(src, y, stride));
        float s0 = 0.f, s1 = 0.f, s2 = 0.f, s3 = 0.f;
        for (uint32_t x = 0; x < width; ++x) {
            s0 += r[x];
            s1 += float(x) * r[x];
            s2 += sq[x] * r[x];
            s3 += cu[x] * r[x];
        }
        addRow<float>(out, s0, s1, s2, s3, float(y), sq[y], cu[y]);
    }
}

void addShifted(float* m, const float* tile, uint32_t x0i, uint32_t y0i, bool binary) {
    float t[10];
    for (int i = 0; i < 10; ++i) t[i] = binary ? tile[i] * 0.003921569f : tile[i];
    const float x0 = float(x0i), y0 = float(y0i);
    m[0] += t[0];
    m[1] += t[1] + x0 * t[0];
    m[2] += t[2] + y0 * t[0];
    m[3] += t[3] + 2 * x0 * t[1] + x0 * x0 * t[0];
    m[4] += t[4] + x0 * t[2] + y0 * t[1] + x0 * y0 * t[0];
    m[5] += t[5] + 2 * y0 * t[2] + y0 * y0 * t[0];
    m[6] += t[6] + 3 * x0 * t[3] + 3 * x0 * x0 * t[1] + x0 * x0 * x0 * t[0];
    m[7] += t[7] + 2 * x0 * t[4] + y0 * t[3] + x0 * x0 * t[2] + 2 * x0 * y0 * t[1] + x0 * x0 * y0 * t[0];
    m[8] += t[8] + 2 * y0 * t[4] + x0 * t[5] + y0 * y0 * t[1] + 2 * x0 * y0 * t[2] + x0 * y0 * y0 * t[0];
    m[9] += t[9] + 3 * y0 * t[5] + 3 * y0 * y0 * t[2] + y0 * y0 * y0 * t[0];
}

void finish(orvMoments* m) {
    float cx = 0.f, cy = 0.f;
    m->inv_sqrt_m00 = 0.f;
    if (std::fabs(double(m->m00)) > 1.19209e-7) {
        cx = m->m10 / m->m00;
        cy = m->m01 / m->m00;
        m->inv_sqrt_m00 = std::sqrt(std::fabs(1.f / m->m00));
    }
    m->mu20 = m->m20 - cx * m->m10;
    m->mu11 = m->m11 - cx * m->m01;
    m->mu02 = m->m02 - cy * m->m01;
    m->mu30 = m->m30 - 3 * cx * m->m20 + 2 * cx * cx * m->m10;
    m->mu21 = m->m21 - 2 * cx * m->m11 - cy * m->m20 + 2 * cx * cx * m->m01;
    m->mu12 = m->m12 - 2 * cy * m->m11 - cx * m->m02 + 2 * cy * cy * m->m10;
    m->mu03 = m->m03 - 3 * cy * m->m02 + 2 * cy * cy * m->m01;
}

}  // namespace orv::moments
