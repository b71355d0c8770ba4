// The ICP Jacobian and error: more than 30 points shared among the pool's
// workers in ranges of about 80 points or more from a shared counter, a few
// thousand points a take.
#include <algorithm>
#include <cstdint>

#include "geometry/icp/icp.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orvik/geometry/icp.h"

ORV_LOG_FILE("orvikGeomZ");

namespace orv {
namespace {

// Up to this many points run on the caller's thread.
constexpr uint32_t kInlinePoints = 30;
// A worker takes whole ranges, at least this many points at a time: ranges
// of 80 points, each taken from the shared counter, leave the workers
// trading the counter's and the outputs' cache lines instead of computing
// (on 4 workers no faster than on 1). The outputs do not depend on it.
constexpr uint32_t kPointsPerTake = 2048;

}  // namespace

uint32_t icpPointsPerJob(uint32_t n, uint32_t W) {
    const uint64_t per = 80ull * W;
    const uint64_t d = per > n ? W : uint64_t(W) * (n / per);
    return uint32_t((uint64_t(n) + d - 1) / d);
}

}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API int orvICPJacobianErrorSE3f32(const uint16_t* depthData, uint32_t depthWidth, uint32_t depthHeight,
                                        uint32_t depthStride, const float* refPointsNormals, uint32_t numPoints,
                                        const float* refPose, const float* camera, float sqDistThreshold,
                                        float* sqDists, float* errors, float* jacobian) {
    static constexpr char kName[] = "orvICPJacobianErrorSE3f32";
    ORV_LOG_RT(1,
               "%s:depthData=%p, depthWidth=%d, depthHeight=%d, depthStride=%d, refPointsNormals=%p, numPoints=%d, "
               "refPose=%p, camera=%p",
               kName, (const void*)depthData, (int)depthWidth, (int)depthHeight, (int)depthStride,
               (const void*)refPointsNormals, (int)numPoints, (const void*)refPose, (const void*)camera);
    ORV_LOG_RT(1, "%s:sqDistThreshold:%f, sqDists:%p, errors:%p, jacobian:%p", kName, double(sqDistThreshold),
               (void*)sqDists, (void*)errors, (void*)jacobian);
    if (!numPoints) return 0;
    if (!depthData || !refPointsNormals || !refPose || !camera || !sqDists || !errors || !jacobian) return 0;
    IcpArgs a;
    a.depth = depthData;
    a.width = depthWidth;
    a.height = depthHeight;
    a.strideElems = depthStride >> 1;
    a.points = refPointsNormals;
    a.pose = refPose;
    a.camera = camera;
    a.threshold = sqDistThreshold;
    a.farAway = sqDistThreshold + 1.0f;
    a.sqDists = sqDists;
    a.errors = errors;
    a.jacobian = jacobian;
    if (numPoints <= kInlinePoints) {
        icpPoints(a, 0, numPoints);
        return 0;
    }
    BandPlan plan = BandPlan::pool(kOrvLogFile, numPoints, 1);
    const uint32_t range = icpPointsPerJob(numPoints, plan.jobs);
    plan.chunk = range * std::max(1u, kPointsPerTake / range);
    plan.inlineOneJob = false;
    runBands(plan, [&](const Band& band) { icpPoints(a, band.first, band.count); });
    return 0;
}

}  // extern "C"
