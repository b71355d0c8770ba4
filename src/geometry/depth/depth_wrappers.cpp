// Registration of a depth image into a second camera: an entry that traces,
// checks the strides and pointers and runs the body. Pixels are visited in
// row-major order; a grid of the colour image's size holds, per colour
// pixel, the depth of the nearest pixel that has reached it so far (0: none
// yet). The projections of a row come from a row kernel (the reference form
// uses its float form, with the same bits), the grid is then updated in
// column order.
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

// The body of both forms: per row, the colour pixels and depths of its
// pixels (the row kernel, or its float form), then the z-buffer in column
// order.
int registerDepth(const float* src, uint32_t width, uint32_t height, uint32_t srcStride, const float* Kdinv,
                  const float* Kc, const float* Rd2c, const float* Td2c, float* dst, uint32_t dstStride, bool kernel) {
    if (width == 0 || height == 0) return 0;
    const uint64_t cells = uint64_t(width) * height;
    const uint64_t bytes = cells * sizeof(float) + 3 * uint64_t(width) * 4;  // the grid, then a row's cells and depths
    if (bytes > UINT32_MAX) return 5;  // more than the allocator can describe
    ScopedBlock block(uint32_t(bytes), 16);
    if (!block) return 5;
    float* nearest = reinterpret_cast<float*>(block.get());
    int32_t* cx = reinterpret_cast<int32_t*>(nearest + cells);
    int32_t* cy = cx + width;
    float* pz = reinterpret_cast<float*>(cy + width);
    std::memset(nearest, 0, size_t(cells) * sizeof(float));
    depth::RegisterParams p;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            p.M[3 * i + j] = Rd2c[3 * i] * Kdinv[j] + Rd2c[3 * i + 1] * Kdinv[3 + j] + Rd2c[3 * i + 2] * Kdinv[6 + j];
    std::memcpy(p.Kc, Kc, sizeof p.Kc);
    std::memcpy(p.T, Td2c, sizeof p.T);
    p.width = width;
    p.height = height;
    const size_t ss = srcStride / 4, ds = dstStride / 4;
    for (uint32_t y = 0; y < height; ++y) {
        const float* s = src + y * ss;
        if (kernel)
            depth::registerRow(p, s, y, cx, cy, pz);
        else
            depth::registerRowC(p, s, float(y), cx, cy, pz, 0);
        float* o = dst + y * ds;
        for (uint32_t x = 0; x < width; ++x) {
            float r = depth::kInvalid;
            if (cx[x] >= 0) {
                float& z = nearest[size_t(cy[x]) * width + size_t(cx[x])];
                if (z == 0.0f || pz[x] < z) r = z = pz[x];
            }
            o[x] = r;
        }
    }
    return 0;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API int orvRegisterDepthImagef32C(const float* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                        const float* Kdinv, const float* Kc, const float* Rd2c, const float* Td2c,
                                        float* dst, uint32_t dstStride) {
    return registerDepth(src, srcWidth, srcHeight, srcStride, Kdinv, Kc, Rd2c, Td2c, dst, dstStride, false);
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
    return registerDepth(src, srcWidth, srcHeight, srcStride, Kdinv, Kc, Rd2c, Td2c, dst, dstStride, true);
}

}  // extern "C"
