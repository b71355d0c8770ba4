// Depth images: disparity correction and depth conversion, and the point
// cloud of a depth image. Images of 40 rows or more are computed in chunks
// of 40 rows that the pool's workers take from a shared counter, with the
// row kernels; smaller ones by the reference forms on the caller's thread.
// Each pixel's result depends on that pixel alone, so the depth conversion
// follows the correction in the same pass over a row.
#include <cstddef>
#include <cstdint>

#include "geometry/depth/depth.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orvik/geometry/depth.h"

ORV_LOG_FILE("orvikCalib3DZ");

namespace orv {
namespace {

// Images of at least this many rows go to the pool, in chunks of as many.
constexpr uint32_t kChunkRows = 40;

struct DisparityCall {
    const float* src;
    size_t srcStride;  // elements
    const uint8_t* mask;
    size_t maskStride;  // bytes
    const float* dist;
    size_t distStride;
    float* dst;
    size_t dstStride;
    uint32_t width;
    depth::DisparityParams p;

    void rows(uint32_t first, uint32_t count, bool kernel) const {
        for (size_t y = first; y < size_t(first) + count; ++y) {
            const float* s = src + y * srcStride;
            const uint8_t* m = mask + y * maskStride;
            const float* d = dist + y * distStride;
            float* o = dst + y * dstStride;
            if (kernel)
                depth::disparityRow(p, s, m, d, o, width);
            else
                depth::disparityRowC(p, s, m, d, o, 0, width);
        }
    }
};

DisparityCall disparityCall(const float* src, uint32_t srcWidth, size_t srcStride, const uint8_t* mask,
                            size_t maskStride, const float* pixelDistortion, size_t pixelDistortionStride,
                            int convertDepth, const float* imageDistortion, const float* depthParam, float* dst,
                            size_t dstStride) {
    return DisparityCall{src,
                         srcStride / 4,
                         mask,
                         maskStride,
                         pixelDistortion,
                         pixelDistortionStride / 4,
                         dst,
                         dstStride / 4,
                         srcWidth,
                         {imageDistortion[0], imageDistortion[1], convertDepth != 0, depthParam[0], depthParam[1]}};
}

struct CloudCall {
    const float* src;
    size_t srcStride;  // elements
    const float* K;
    float* dst;
    size_t dstStride;  // elements
    uint32_t width;

    void rows(uint32_t first, uint32_t count, bool kernel) const {
        for (size_t y = first; y < size_t(first) + count; ++y) {
            if (kernel)
                depth::cloudRow(K, src + y * srcStride, uint32_t(y), dst + y * dstStride, width);
            else
                depth::cloudRowC(K, src + y * srcStride, float(y), dst + y * dstStride, 0, width);
        }
    }
};

// The rows of a call: the reference form below the pool's threshold, else
// chunks of rows on the pool with the kernels.
template <class Call>
void runRows(const Call& call, uint32_t height) {
    if (height < kChunkRows) {
        call.rows(0, height, false);
        return;
    }
    // The caller takes chunks beside the workers it has submitted.
    BandPlan plan = BandPlan::pool(kOrvLogFile, height, kChunkRows);
    plan.coordinatorHelps = true;
    runBands(plan, [&](const Band& b) { call.rows(b.first, b.count, true); });
}

// A zero stride is the packed row; a packed row past 32 bits has no 32-bit
// stride and keeps its low bits, which the stride check then refuses.
inline size_t orDefault(uint32_t stride, uint64_t packed) { return stride ? stride : uint32_t(packed); }

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API int orvUndistortDisparityConvertDepthf32C(const float* src, uint32_t srcWidth, uint32_t srcHeight,
                                                    uint32_t srcStride, const uint8_t* mask, uint32_t maskStride,
                                                    const float* pixelDistortion, uint32_t pixelDistortionStride,
                                                    int convertDepth, const float* imageDistortion,
                                                    const float* depthParam, float* dst, uint32_t dstStride) {
    disparityCall(src, srcWidth, srcStride, mask, maskStride, pixelDistortion, pixelDistortionStride, convertDepth,
                  imageDistortion, depthParam, dst, dstStride)
        .rows(0, srcHeight, false);
    return 0;
}

ORVIK_API int orvConvertDepthImageToPointCloudf32C(const float* src, uint32_t srcWidth, uint32_t srcHeight,
                                                   uint32_t srcStride, const float* Kdinv, float* dst,
                                                   uint32_t dstStride) {
    CloudCall{src, srcStride / 4, Kdinv, dst, dstStride / 4, srcWidth}.rows(0, srcHeight, false);
    return 0;
}

ORVIK_API int orvUndistortDisparityConvertDepthf32(const float* src, uint32_t srcWidth, uint32_t srcHeight,
                                                   uint32_t srcStride, const uint8_t* mask, uint32_t maskStride,
                                                   const float* pixelDistortion, uint32_t pixelDistortionStride,
                                                   int convertDepth, const float* imageDistortion,
                                                   const float* depthParam, float* dst, uint32_t dstStride) {
    static constexpr char kName[] = "orvUndistortDisparityConvertDepthf32";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, mask=%p, maskStride=%d", kName,
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)mask, (int)maskStride);
    ORV_LOG_RT(1, "%s:pixelDistortion=%p, pixelDistortionStride=%d, convertDepth=%d, imageDistortion=%p, "
               "depthParam=%p, dst=%p",
               kName, (const void*)pixelDistortion, (int)pixelDistortionStride, convertDepth,
               (const void*)imageDistortion, (const void*)depthParam, (void*)dst);
    ORV_LOG_RT(1, "%s:dstStride=%d", kName, (int)dstStride);
    // Row sizes in 64 bits: a row of 2^30 floats or more has no 32-bit size.
    const uint64_t row = 4 * uint64_t(srcWidth);
    const size_t ss = orDefault(srcStride, row), ms = orDefault(maskStride, srcWidth),
                 ps = orDefault(pixelDistortionStride, row), ds = orDefault(dstStride, row);
    ORV_CHECK(src, kName, 3);
    ORV_CHECK(srcWidth != 0, kName, 3);
    ORV_CHECK(srcHeight != 0, kName, 3);
    ORV_CHECK(mask, kName, 3);
    ORV_CHECK(ss >= row, kName, 3);
    ORV_CHECK(pixelDistortion, kName, 3);
    ORV_CHECK(ms >= srcWidth, kName, 3);
    ORV_CHECK(ps >= row, kName, 3);
    ORV_CHECK(imageDistortion, kName, 3);
    ORV_CHECK(depthParam, kName, 3);
    ORV_CHECK(dst, kName, 3);
    ORV_CHECK(ds >= row, kName, 3);
    runRows(disparityCall(src, srcWidth, ss, mask, ms, pixelDistortion, ps, convertDepth, imageDistortion,
                          depthParam, dst, ds),
            srcHeight);
    return 0;
}

ORVIK_API int orvConvertDepthImageToPointCloudf32(const float* src, uint32_t srcWidth, uint32_t srcHeight,
                                                  uint32_t srcStride, const float* Kdinv, float* dst,
                                                  uint32_t dstStride) {
    static constexpr char kName[] = "orvConvertDepthImageToPointCloudf32";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, Kdinv=%p, dst=%p", kName, (const void*)src,
               (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)Kdinv, (void*)dst);
    ORV_LOG_RT(1, "%s:dstStride=%d", kName, (int)dstStride);
    const uint64_t row = 4 * uint64_t(srcWidth), cloudRow = 12 * uint64_t(srcWidth);
    const size_t ds = orDefault(dstStride, cloudRow), ss = orDefault(srcStride, row);
    ORV_CHECK(src, kName, 3);
    ORV_CHECK(srcWidth != 0, kName, 3);
    ORV_CHECK(srcHeight != 0, kName, 3);
    ORV_CHECK(ds >= cloudRow, kName, 3);
    ORV_CHECK(dst, kName, 3);
    ORV_CHECK(Kdinv, kName, 3);
    ORV_CHECK(ss >= row, kName, 3);
    runRows(CloudCall{src, ss / 4, Kdinv, dst, ds / 4, srcWidth}, srcHeight);
    return 0;
}

}  // extern "C"
