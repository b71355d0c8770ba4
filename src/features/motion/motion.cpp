// Motion history: entries, checks and the row plan.
#include "features/motion/motion.h"

#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orvik/features/motion.h"

// Updates a motion-history image from a silhouette mask: a history pixel takes the time stamp, is
// cleared, or keeps its value. The entries reduce time stamp and history length to one Rule and
// walk the image row by row, either pixel by pixel or through rowVector. The checked entry
// validates first, uses the scalar rows for unaligned images and splits tall images into bands for
// the pool; the other two go straight to the rows.
ORV_LOG_FILE("orvikMotionZ");

namespace orv::motion {
namespace {

inline const uint8_t* srcRow(const uint8_t* src, uint32_t y, uint32_t stride) { return src + size_t(y) * stride; }
// The stride counts bytes, so the step is taken on a byte pointer; added to an int32_t pointer it
// would move four times too far.
inline int32_t* dstRow(int32_t* dst, uint32_t y, uint64_t strideBytes) {
    return reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(dst) + size_t(y) * strideBytes);
}

void rowsC(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, int32_t* dst,
           uint32_t dstStride, const Rule& r) {
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = srcRow(src, y, srcStride);
        int32_t* d = dstRow(dst, y, dstStride);
        for (uint32_t x = 0; x < width; ++x) d[x] = update(r, s[x], d[x]);
    }
}

void rowsVector(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, int32_t* dst,
                uint64_t dstStride, const Rule& r) {
    for (uint32_t y = 0; y < height; ++y) rowVector(srcRow(src, y, srcStride), dstRow(dst, y, dstStride), width, r);
}

// Rows per chunk: the whole image on the caller's thread up to 40 rows a
// worker; else about 80 rows a chunk, at least one chunk a worker.
uint32_t chunkRows(uint32_t height, uint32_t workers) {
    // workers must be nonzero, as it divides. With 4 workers, 240 rows give 60 a chunk, while 1080
    // rows give 1080 / 320 = 3 chunks a worker and 1080 / 12 = 90 rows each.
    const uint64_t w = workers;
    if (80 * w > height) return uint32_t(height / w);
    return uint32_t(height / (w * (height / (80 * w))));
}

}  // namespace
}  // namespace orv::motion

using namespace orv;
using namespace orv::motion;

extern "C" {

ORVIK_API void orvUpdateMotionHistoryu8s32C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, int32_t* dst, uint32_t dstStride, int32_t timeStamp,
                                            int32_t maxHistory) {
    // Rounds the stride down to whole int32 values, so 1026 bytes become 1024.
    rowsC(src, srcWidth, srcHeight, srcStride, dst, dstStride & ~3u, ruleOf(timeStamp, maxHistory));
}

ORVIK_API void Motion(const uint8_t* src, uint32_t width, uint32_t height, int32_t* dst, uint32_t srcStride,
                      uint32_t dstStride, int32_t timeStamp, int32_t maxHistory) {
    // dstStride counts int32 values here, not bytes; the product is taken in 64 bits because a
    // large stride times 4 would wrap in 32.
    rowsVector(src, width, height, srcStride, dst, uint64_t(dstStride) * 4, ruleOf(timeStamp, maxHistory));
}

ORVIK_API void orvUpdateMotionHistoryu8s32(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, int32_t* dst, uint32_t dstStride, int32_t timeStamp,
                                           int32_t maxHistory) {
    static constexpr char kName[] = "orvUpdateMotionHistoryu8s32";
    ORV_LOG_RT(1,
               "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d, timeStamp=%d, "
               "maxHistory=%d",
               kName, static_cast<const void*>(src), (int)srcWidth, (int)srcHeight, (int)srcStride,
               static_cast<void*>(dst), (int)dstStride, (int)timeStamp, (int)maxHistory);
    if (!checkPlanes(kName, srcWidth, srcHeight, {{src, &srcStride, 1}, {dst, &dstStride, 4}},
                     Strides::WholeElements))
        return;
    const Rule r = ruleOf(timeStamp, maxHistory);
    if (!allAligned(8, src, srcStride, dst, dstStride)) {
        rowsC(src, srcWidth, srcHeight, srcStride, dst, dstStride, r);
        return;
    }
    const uint32_t workers = poolWorkers();
    if (uint64_t(srcHeight) <= 40ull * workers) {
        rowsVector(src, srcWidth, srcHeight, srcStride, dst, dstStride, r);
        return;
    }
    // A band writes just its own rows, so no lock is taken. The captured references require
    // runBands to return only after its last band.
    runBands(BandPlan::pool(kOrvLogFile, srcHeight, chunkRows(srcHeight, workers)), [&](const Band& b) {
        rowsVector(srcRow(src, b.first, srcStride), srcWidth, b.count, srcStride, dstRow(dst, b.first, dstStride),
                   dstStride, r);
    });
}

}  // extern "C"
