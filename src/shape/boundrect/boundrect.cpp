// Bounding rectangle: the entry, its path choice and the pool split.
#include "shape/boundrect/boundrect.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_log.h"

ORV_LOG_FILE("orvikBoundingRectZ");

namespace orv {
namespace {

constexpr uint32_t kPoolPoints = 1000;    // the pool from this many points
constexpr uint32_t kKernelPoints = 4;     // the kernel on the caller's thread from this many

void writeRect(const PointBounds& b, uint32_t* x, uint32_t* y, uint32_t* w, uint32_t* h) {
    const bool e = b.empty();
    if (x) *x = e ? 0 : b.minX;
    if (y) *y = e ? 0 : b.minY;
    if (w) *w = e ? 0 : b.maxX - b.minX;
    if (h) *h = e ? 0 : b.maxY - b.minY;
}

PointBounds referenceBounds(const uint32_t* xy, uint32_t n) {
    PointBounds b;
    for (uint32_t i = 0; i < n; ++i) b.add(PointBounds{xy[2 * i], xy[2 * i + 1], xy[2 * i], xy[2 * i + 1]});
    return b;
}

PointBounds runBounds(const uint32_t* xy, uint32_t n) {
    return n >= kKernelPoints && aligned(xy, 8) ? pointBounds(xy, n) : referenceBounds(xy, n);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvBoundingRectangleC(const uint32_t* xy, uint32_t numPoints, uint32_t* x, uint32_t* y, uint32_t* w,
                                     uint32_t* h) {
    writeRect(referenceBounds(xy, numPoints), x, y, w, h);
}

ORVIK_API void BoundingRectAligned(const uint32_t* xy, uint32_t numPoints, uint32_t* x, uint32_t* y, uint32_t* w,
                                   uint32_t* h) {
    writeRect(numPoints ? pointBounds(xy, numPoints) : PointBounds{}, x, y, w, h);
}

ORVIK_API void orvBoundingRectangle(const uint32_t* xy, uint32_t numPoints, uint32_t* rectTopLeftX,
                                    uint32_t* rectTopLeftY, uint32_t* rectWidth, uint32_t* rectHeight) {
    static const char kName[] = "orvBoundingRectangle";
    ORV_LOG_RT(1, "%s:xy=%p, numPoints=%d, rectTopLeftX=%p, rectTopLeftY=%p, rectWidth=%p, rectHeight=%p", kName,
               (const void*)xy, (int)numPoints, (void*)rectTopLeftX, (void*)rectTopLeftY, (void*)rectWidth,
               (void*)rectHeight);
    ORV_CHECK(xy && rectTopLeftX && rectTopLeftY && rectWidth && rectHeight, kName);
    if (numPoints < kPoolPoints) {
        writeRect(runBounds(xy, numPoints), rectTopLeftX, rectTopLeftY, rectWidth, rectHeight);
        return;
    }
    // One static run of points per worker, the remainder to the last; each
    // worker (or the caller, for a refused job) keeps the extremes of its run.
    BandPlan plan = BandPlan::pool(kOrvLogFile, numPoints, 0);
    PointBounds part[17];
    runBands(plan, [&](const Band& b) {
        part[b.worker < 16 ? b.worker : 16].add(runBounds(xy + size_t(b.first) * 2, b.count));
    });
    PointBounds all;
    for (const PointBounds& p : part) all.add(p);
    writeRect(all, rectTopLeftX, rectTopLeftY, rectWidth, rectHeight);
}

}  // extern "C"
