// Registration of a depth image into a second camera: an entry that traces,
// checks the strides and forwards to the scalar body. Pixels are visited in
// row-major order; a grid of the colour image's size holds, per colour
// pixel, the depth of the nearest pixel that has reached it so far (0: none
// yet).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "geometry/depth/depth.h"
#include "orv_check.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/geometry/depth.h"
#include "wrappers/wrappers.h"

ORV_LOG_FILE("wrappers");

namespace orv {
namespace {

// Truncation toward zero of a colour-image coordinate, saturated to 32 bits;
// false for NaN or a value outside 0 .. size-1.
inline bool cell(float v, uint32_t size, uint32_t& out) {
    if (!(v > -2147483648.0f)) return false;  // NaN, or below the 32-bit range
    const int32_t i = v >= 2147483648.0f ? INT32_MAX : int32_t(v);
    if (i < 0 || uint32_t(i) >= size) return false;
    out = uint32_t(i);
    return true;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API int orvRegisterDepthImagef32C(const float* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                        const float* Kdinv, const float* Kc, const float* Rd2c, const float* Td2c,
                                        float* dst, uint32_t dstStride) {
    if (srcWidth == 0 || srcHeight == 0) return 0;
    const uint64_t cells = uint64_t(srcWidth) * srcHeight;
    if (cells > UINT32_MAX / sizeof(float)) return 5;  // more than the allocator can describe
    ScopedBlock grid(uint32_t(cells * sizeof(float)), 16);
    if (!grid) return 5;
    float* nearest = reinterpret_cast<float*>(grid.get());
    std::memset(nearest, 0, size_t(cells) * sizeof(float));
    float M[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            M[3 * i + j] = Rd2c[3 * i] * Kdinv[j] + Rd2c[3 * i + 1] * Kdinv[3 + j] + Rd2c[3 * i + 2] * Kdinv[6 + j];
    const size_t ss = srcStride / 4, ds = dstStride / 4;
    for (uint32_t y = 0; y < srcHeight; ++y) {
        const float* s = src + y * ss;
        float* o = dst + y * ds;
        const float fy = float(y);
        for (uint32_t x = 0; x < srcWidth; ++x) {
            const float d = s[x];
            o[x] = depth::kInvalid;
            if (d <= 0.0f) continue;
            const float fx = float(x);
            float P[3];
            for (int i = 0; i < 3; ++i) P[i] = d * (M[3 * i] * fx + M[3 * i + 1] * fy + M[3 * i + 2]) + Td2c[i];
            if (P[2] <= 0.0f) continue;
            float q[3];
            for (int i = 0; i < 3; ++i) q[i] = Kc[3 * i] * P[0] + Kc[3 * i + 1] * P[1] + Kc[3 * i + 2] * P[2];
            uint32_t ix, iy;
            if (!cell(q[0] / q[2], srcWidth, ix) || !cell(q[1] / q[2], srcHeight, iy)) continue;
            float& z = nearest[size_t(iy) * srcWidth + ix];
            if (z == 0.0f || P[2] < z) {
                z = P[2];
                o[x] = P[2];
            }
        }
    }
    return 0;
}

ORVIK_API int orvRegisterDepthImagef32(const float* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       const float* Kdinv, const float* Kc, const float* Rd2c, const float* Td2c,
                                       float* dst, uint32_t dstStride) {
    static constexpr char kName[] = "orvRegisterDepthImagef32";
    const uint64_t row = 4 * uint64_t(srcWidth);
    // A packed row past 32 bits keeps no 32-bit stride: refused below.
    if (!srcStride) srcStride = uint32_t(row);
    if (!dstStride) dstStride = uint32_t(row);
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, Kdinv=%p, Kc=%p", kName, (const void*)src,
               (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)Kdinv, (const void*)Kc);
    ORV_LOG_RT(1, "%s:Rd2c=%p, Td2c=%p, dst=%p, dstStride=%d", kName, (const void*)Rd2c, (const void*)Td2c,
               (void*)dst, (int)dstStride);
    // Rows closer than a row's size would overlap (and the last run past
    // the plane): the assertion, then nothing written.
    if (srcStride < row || dstStride < row) {
        wrappersAssertAtLeast(0, 1, __LINE__,
                              "(srcStride>=srcWidth*sizeof(float32_t)) && (dstStride>=srcWidth*sizeof(float32_t))");
        return 3;
    }
    if (srcWidth == 0 || srcHeight == 0) return 0;
    ORV_CHECK(src, kName, 3);
    ORV_CHECK(Kdinv, kName, 3);
    ORV_CHECK(Kc, kName, 3);
    ORV_CHECK(Rd2c, kName, 3);
    ORV_CHECK(Td2c, kName, 3);
    ORV_CHECK(dst, kName, 3);
    return orvRegisterDepthImagef32C(src, srcWidth, srcHeight, srcStride, Kdinv, Kc, Rd2c, Td2c, dst, dstStride);
}

}  // extern "C"
