// Remapping: the sampling rules every path of the family shares, and the
// row loops the entries run on the caller's thread or in bands on the pool.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "orvik/resample/remap.h"

namespace orv {
namespace remap {

// A source plane; pixelBytes 1 or 4.
struct Source {
    const uint8_t* p;
    uint32_t w, h, stride;
    const uint8_t* at(int64_t x, int64_t y, uint32_t pixelBytes) const {
        return p + size_t(y) * stride + size_t(x) * pixelBytes;
    }
    bool inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < int64_t(w) && y < int64_t(h); }
};

// A map value rounded half away from zero (the +-0.5 added exactly); a NaN
// gives -1 (outside), values beyond 32 bits the nearest limit.
inline int64_t nearestIndex(float v) {
    if (v != v) return -1;
    const double d = v >= 0 ? double(v) + 0.5 : double(v) - 0.5;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return int64_t(int32_t(d));
}

// floor(v) and v - floor(v); false for a NaN. Infinite and huge values give
// an index far outside every image.
inline bool floorOf(float v, int64_t& i, float& f) {
    if (v != v) return false;
    const float fl = std::floor(v);
    if (fl >= 2147483647.f) {
        i = INT32_MAX;
        f = 0.f;
    } else if (fl <= -2147483648.f) {
        i = INT32_MIN;
        f = 0.f;
    } else {
        i = int64_t(fl);
        f = v - fl;
    }
    return true;
}

// The stored byte of a sample v: v rounded half away from zero (exactly),
// its low byte.
inline uint8_t roundedByte(float v) {
    const double d = v >= 0 ? double(v) + 0.5 : double(v) - 0.5;
    return uint8_t(int32_t(d));
}

// The outside rule of the 8-bit functions.
struct Border {
    bool replicate;  // clamp coordinates into the image
    uint8_t fill;    // the outside value otherwise
};

inline uint8_t sampleNearest8(const Source& s, float x, float y, const Border& b) {
    int64_t c = nearestIndex(x), r = nearestIndex(y);
    if (b.replicate) {
        c = c < 0 ? 0 : c >= int64_t(s.w) ? s.w - 1 : c;
        r = r < 0 ? 0 : r >= int64_t(s.h) ? s.h - 1 : r;
    } else if (!s.inside(c, r)) {
        return b.fill;
    }
    return *s.at(c, r, 1);
}

// Interpolation-form bilinear: positions whose 2x2 neighbourhood touches
// the image read the outside value for its missing pixels.
inline uint8_t sampleBilinear8(const Source& s, float x, float y, const Border& b) {
    if (b.replicate) {
        x = std::fmin(std::fmax(x, 0.f), float(s.w - 1));  // a NaN becomes 0
        y = std::fmin(std::fmax(y, 0.f), float(s.h - 1));
    }
    int64_t ix, iy;
    float fx, fy;
    if (!floorOf(x, ix, fx) || !floorOf(y, iy, fy)) return b.fill;
    if (ix < -1 || iy < -1 || ix >= int64_t(s.w) || iy >= int64_t(s.h)) return b.fill;
    float p00, p01, p10, p11;
    if (ix >= 0 && iy >= 0 && ix + 1 < int64_t(s.w) && iy + 1 < int64_t(s.h)) {
        const uint8_t* q = s.at(ix, iy, 1);
        p00 = q[0];
        p01 = q[1];
        p10 = q[s.stride];
        p11 = q[s.stride + 1];
    } else {
        auto P = [&](int64_t cx, int64_t cy) { return s.inside(cx, cy) ? float(*s.at(cx, cy, 1)) : float(b.fill); };
        p00 = P(ix, iy);
        p01 = P(ix + 1, iy);
        p10 = P(ix, iy + 1);
        p11 = P(ix + 1, iy + 1);
    }
    const float top = std::fma(fx, p01 - p00, p00);
    const float bottom = std::fma(fx, p11 - p10, p10);
    return roundedByte(std::fma(fy, bottom - top, top));
}

// Four-weight bilinear of `channels` bytes per pixel: corners outside add
// nothing.
inline void sampleFourWeight(const Source& s, float x, float y, uint32_t channels, uint8_t* out) {
    int64_t ix, iy;
    float fx, fy;
    if (!floorOf(x, ix, fx) || !floorOf(y, iy, fy)) {
        for (uint32_t c = 0; c < channels; ++c) out[c] = 0;
        return;
    }
    const float w00 = (1.f - fx) * (1.f - fy), w01 = fx * (1.f - fy), w10 = (1.f - fx) * fy, w11 = fx * fy;
    const bool in00 = s.inside(ix, iy), in01 = s.inside(ix + 1, iy), in10 = s.inside(ix, iy + 1),
               in11 = s.inside(ix + 1, iy + 1);
    for (uint32_t c = 0; c < channels; ++c) {
        float a = 0.f;
        if (in00) a = float(s.at(ix, iy, channels)[c]) * w00;
        if (in01) a = std::fma(float(s.at(ix + 1, iy, channels)[c]), w01, a);
        if (in10) a = std::fma(float(s.at(ix, iy + 1, channels)[c]), w10, a);
        if (in11) a = std::fma(float(s.at(ix + 1, iy + 1, channels)[c]), w11, a);
        out[c] = roundedByte(a);
    }
}

// One call's rows: the destination, the maps and the sampling.
struct Rows {
    Source s;
    uint8_t* dst;
    uint32_t dstStride, dstWidth;
    const float* mapX;
    const float* mapY;
    uint32_t mapStep;  // bytes between map rows (mapStride with its two low bits cleared)
    bool bilinear;
    Border border;     // 8-bit functions
    uint32_t channels; // 1, or 4 for RGBA8888
    const float* mapRow(const float* m, uint32_t r) const {
        return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(m) + size_t(r) * mapStep);
    }
};

// One destination row of `width` pixels, a vector at a time where the
// target allows (the same bytes as the per-pixel rules above).
void bilinear8Row(const Source& s, const float* mx, const float* my, uint32_t width, const Border& b, uint8_t* out);
void nearest8Row(const Source& s, const float* mx, const float* my, uint32_t width, const Border& b, uint8_t* out);
void fourWeightRow(const Source& s, const float* mx, const float* my, uint32_t width, uint8_t* out);

// Rows [first, first + count) of a call.
void remapRows(const Rows& r, uint32_t first, uint32_t count);

}  // namespace remap
}  // namespace orv
