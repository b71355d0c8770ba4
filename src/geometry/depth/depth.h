// Depth images: the pixel arithmetic of the float forms, and the row kernels
// dispatched per CPU target, which give the same bits.
#pragma once

#include <cstdint>
#include <cstring>

namespace orv {
namespace depth {

inline constexpr float kInvalid = -10000.0f;
inline constexpr float kLog2e = 1.442695f;
inline constexpr float kExpBias = 126.942696f;
inline constexpr float kTwo23 = 8388608.0f;
// The bits of +infinity as a float count: larger counts would make NaNs and
// negative values.
inline constexpr float kExpCap = 2139095040.0f;

// e^z by the bit pattern of 2^(z log2 e): the count (y + bias) 2^23, y at
// least -126, is the result's bit pattern; at most that of +infinity.
inline float fastExp(float z) {
    float y = z * kLog2e;
    y = y > -126.0f ? y : -126.0f;  // NaN too
    float t = (y + kExpBias) * kTwo23;
    t = t < kExpCap ? t : kExpCap;
    const int32_t bits = static_cast<int32_t>(t);  // 0 < t <= 2^31 - 2^23
    float r;
    std::memcpy(&r, &bits, 4);
    return r;
}

struct DisparityParams {
    float a0, a1;      // exponent a0 - a1 d
    bool convert;      // then depth = 1 / (c0 d' + c1)
    float c0, c1;
};

inline float disparityPixel(const DisparityParams& p, float d, float distortion) {
    float v = d + distortion * fastExp(p.a0 - p.a1 * d);
    if (p.convert) v = 1.0f / (p.c0 * v + p.c1);
    return v;
}

// Columns x0 .. width-1 of one row, the float form.
inline void disparityRowC(const DisparityParams& p, const float* src, const uint8_t* mask, const float* dist,
                          float* dst, uint32_t x0, uint32_t width) {
    for (uint32_t x = x0; x < width; ++x) dst[x] = mask[x] ? disparityPixel(p, src[x], dist[x]) : 0.0f;
}

inline void cloudRowC(const float* K, const float* src, float fy, float* dst, uint32_t x0, uint32_t width) {
    for (uint32_t x = x0; x < width; ++x) {
        const float d = src[x];
        float* o = dst + 3 * size_t(x);
        if (d <= 0.0f) {
            o[0] = o[1] = o[2] = kInvalid;
            continue;
        }
        const float fx = float(x);
        for (int i = 0; i < 3; ++i) o[i] = d * (K[3 * i] * fx + K[3 * i + 1] * fy + K[3 * i + 2]);
    }
}

// Registration into a second camera: M = Rd2c Kdinv, the colour camera's
// intrinsics Kc and the translation T; the colour image has the depth
// image's size.
struct RegisterParams {
    float M[9], Kc[9], T[3];
    uint32_t width, height;
};

// Truncation toward zero of a colour-image coordinate, saturated to 32 bits;
// false for NaN or a value outside 0 .. size-1.
inline bool colourCell(float v, uint32_t size, int32_t& out) {
    if (!(v > -2147483648.0f)) return false;  // NaN, or below the 32-bit range
    const int32_t i = v >= 2147483648.0f ? INT32_MAX : int32_t(v);
    if (i < 0 || uint32_t(i) >= size) return false;
    out = i;
    return true;
}

// Columns x0 .. width-1 of row `fy` of the registration: the depth pz[x] of
// the pixel in the colour camera's frame and the colour pixel (cx[x],
// cy[x]) it lands on, or cx[x] = -1 when it has none (no depth, behind the
// colour camera or outside its image).
inline void registerRowC(const RegisterParams& p, const float* src, float fy, int32_t* cx, int32_t* cy, float* pz,
                         uint32_t x0) {
    for (uint32_t x = x0; x < p.width; ++x) {
        const float d = src[x];
        cx[x] = -1;
        if (d <= 0.0f) continue;
        const float fx = float(x);
        float P[3];
        for (int i = 0; i < 3; ++i) P[i] = d * (p.M[3 * i] * fx + p.M[3 * i + 1] * fy + p.M[3 * i + 2]) + p.T[i];
        if (P[2] <= 0.0f) continue;
        float q[3];
        for (int i = 0; i < 3; ++i) q[i] = p.Kc[3 * i] * P[0] + p.Kc[3 * i + 1] * P[1] + p.Kc[3 * i + 2] * P[2];
        int32_t ix, iy;
        if (!colourCell(q[0] / q[2], p.width, ix) || !colourCell(q[1] / q[2], p.height, iy)) continue;
        cx[x] = ix;
        cy[x] = iy;
        pz[x] = P[2];
    }
}

// The row kernels.
void disparityRow(const DisparityParams& p, const float* src, const uint8_t* mask, const float* dist, float* dst,
                  uint32_t width);
// Row y of the point cloud.
void cloudRow(const float* K, const float* src, uint32_t y, float* dst, uint32_t width);
void registerRow(const RegisterParams& p, const float* src, uint32_t y, int32_t* cx, int32_t* cy, float* pz);

}  // namespace depth
}  // namespace orv
