// Histograms, equalisation and spatial histograms: entries and paths. The
// intensity histogram counts on the pool into per-worker partial histograms,
// merged by the coordinator; small rectangles stay on the caller's thread.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "arith/histogram/histogram.h"
#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"

ORV_LOG_FILE("orvikImageIntensityZ");

namespace orv {
namespace {

// Rectangles of at most this many rows per thread stay on the caller's thread.
constexpr uint32_t kRowsPerThread = 30;

// A rectangle inside an image; the stride is in bytes, which for these 8-bit images equals pixels.
struct Rect {
    const uint8_t* src;
    uint32_t stride, xBegin, yBegin, width, height;
    // The row index is widened before the addition and the product, so neither wraps at 32 bits
    // for large images.
    const uint8_t* row(uint32_t y) const { return src + (uint64_t(yBegin) + y) * stride + xBegin; }
};

// The pooled histogram. With a reservation (vector path) workers lock a
// context and take chunks of `vectorChunk` rows; without, chunks that make
// the jobs a multiple of the threads. Every worker counts its chunks into
// partials of its own (one on the vector path, three on the scalar one; on
// the scalar path the coordinator counts chunks beside the workers), which
// the coordinator merges. False when the partials could not be had
// (nothing written).
bool pooledHistogram(const Rect& r, uint32_t* histogram, uint32_t jobs, const WmuReservation* wmu,
                     uint32_t vectorChunk) {
    const bool useWmu = wmu != nullptr;
    // Sized from jobs, which is also forced on the plan below, so that each value of b.worker has
    // a slot.
    const uint32_t slots = jobs + 1;  // the coordinator's leftovers take the last
    // A slot holds one table of 256 counters on the vector path and three on the scalar one. With
    // 4 jobs there are 5 slots: 5120 bytes for vectors, 15360 for scalars.
    const uint32_t perSlot = useWmu ? 256 : 768;
    const uint64_t bytes = uint64_t(slots) * perSlot * 4;
    // The block's size is passed as 32 bits and would be cut off beyond this. Returning false
    // makes the callers count on their own thread instead.
    if (bytes > UINT32_MAX) return false;
    ScopedBlock block(uint32_t(bytes), 128);
    if (!block) return false;
    auto* partials = reinterpret_cast<uint32_t*>(block.get());
    // The whole block is cleared, because the merge reads every slot, including that of a worker
    // that received no chunk.
    std::memset(block.get(), 0, size_t(bytes));

    // Scalar chunks number a multiple of the jobs once there are 60 rows for each job. With 4 jobs
    // and 1080 rows, split is 4 * (1080 / 240) = 16 and a chunk is 1095 / 16 = 68 rows, the last
    // one 60. With 200 rows split is 4 and a chunk is 50 rows.
    const uint32_t split = r.height >= 60 * jobs ? jobs * (r.height / (60 * jobs)) : jobs;
    BandPlan plan = useWmu ? BandPlan::wmu(kOrvLogFile, *wmu, r.height, vectorChunk,
                                           "Warning - WMU could not be locked. Will run scalar version!")
                           : poolPlan(kOrvLogFile, r.height, (r.height + split - 1) / split);
    // Must equal the count the slots were sized for; a larger one could send b.worker past the end
    // of the partials.
    plan.jobs = jobs;
    plan.coordinatorHelps = !useWmu;  // it counts into the leftovers' partials
    runBands(plan, [&](const Band& b) {
        // Each worker adds only to its own slot, so counting needs no locks or atomics.
        countBlock(r.row(b.first), r.stride, r.width, b.count, partials + size_t(b.worker) * perSlot);
    });
    // The number of tables differs by path: one per slot here, three per slot for SumHistograms.
    // Nothing is written to histogram before this point, which is what lets callers fall back
    // after a false result.
    if (useWmu)
        mergeHistograms_WMU(partials, slots, histogram, &wmu->info);
    else
        SumHistograms(partials, 3 * slots, histogram);
    return true;
}

// The rows a vector pool chunk takes: 48 KiB of pixels, at least one row.
inline uint32_t vectorChunkRows(uint32_t recWidth) { return std::max<uint32_t>(1, 49152 / recWidth); }

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void imageIntensityHistogram_scalar(const uint8_t* src, uint32_t srcWidth, uint32_t xBegin,
                                              uint32_t yBegin, uint32_t recWidth, uint32_t recHeight,
                                              uint32_t* histogram) {
    // Narrow rectangles, strides that are not multiples of 8 and empty rectangles go to the plain
    // C version. Only the stride is tested here; the alignment of src is tested by the public
    // entries.
    if (recWidth < 24 || !aligned(srcWidth, 8) || !recHeight) {
        orvImageIntensityHistogramC(src, srcWidth, xBegin, yBegin, recWidth, recHeight, histogram);
        return;
    }
    // Three tables, matching the scalar slot size in pooledHistogram, which are summed into one
    // afterwards.
    uint32_t partials[3 * 256] = {};
    ImageIntensityHistogramZ(src + uint64_t(yBegin) * srcWidth + xBegin, recWidth, recHeight, srcWidth, partials);
    SumHistograms(partials, 3, histogram);
}

ORVIK_API void Histogram_WMU(const uint8_t* src, uint32_t srcWidth, uint32_t xBegin, uint32_t yBegin,
                             uint32_t recWidth, uint32_t recHeight, uint32_t* histogram, uint32_t stage) {
    // Mode 2 is tried first and mode 1 only if that fails. A result above zero counts as success
    // and is passed on to the block kernel.
    int vlen = karvo_wmu_lock(2, 0);
    if (vlen <= 0) vlen = karvo_wmu_lock(1, 0);
    if (vlen <= 0) {
        ORV_LOG(3, "orvImageIntensityHistogram: WMU could not be locked");
        // No lock is held on this path, so it returns without unlocking.
        imageIntensityHistogram_scalar(src, srcWidth, xBegin, yBegin, recWidth, recHeight, histogram);
        return;
    }
    const Rect r{src, srcWidth, xBegin, yBegin, recWidth, recHeight};
    // Counts gather here across all blocks and are copied out once at the end, so an empty
    // rectangle yields an all-zero histogram.
    uint32_t counts[256] = {};
    // Blocks hold about 8192 pixels but at least one row: width 640 gives 12 rows, width 10000
    // gives 1. The division needs recWidth to be nonzero, which orvImageIntensityHistogram checks
    // beforehand. The last block is cut to the rows left.
    const uint32_t block = std::max<uint32_t>(1, 8192 / recWidth);
    for (uint32_t y = 0; y < recHeight; y += block)
        histogramPerBlockWMU(r.row(y), srcWidth, recWidth, std::min(block, recHeight - y), counts, uint32_t(vlen));
    std::memcpy(histogram, counts, sizeof counts);
    karvo_wmu_unlock();
}

// Sums the tables in place: the first one doubles as the destination and is then copied out, so
// the partials are used up by this call.
ORVIK_API void mergeHistograms_WMU(uint32_t* partials, uint32_t count, uint32_t* histogram,
                                   const struct orvWmuInfo* info) {
    const int vlen = karvo_wmu_lock(2, 0);
    if (vlen <= 0) ORV_LOG(3, "Warning - WMU could not be locked in 128B mode. using scalar!");
    addHistograms(partials, count, partials);
    std::memcpy(histogram, partials, 256 * sizeof(uint32_t));
    // Unlocks only a lock that was obtained; the sum above is made either way.
    if (vlen > 0) karvo_wmu_unlock();
}

ORVIK_API void orvImageIntensityHistogram(const uint8_t* src, uint32_t srcWidth, uint32_t xBegin, uint32_t yBegin,
                                          uint32_t recWidth, uint32_t recHeight, uint32_t* histogram) {
    static const char* const name = "orvImageIntensityHistogram";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, xBegin=%d, yBegin=%d, recWidth=%d, recHeight=%d, histogram=%p", name,
               (const void*)src, (int)srcWidth, (int)xBegin, (int)yBegin, (int)recWidth, (int)recHeight,
               (void*)histogram);
    // The width must be nonzero because the chunk and block sizes are divided by it. A height of 0
    // is allowed and ends in the single-thread paths.
    ORV_CHECK(recWidth, name);
    ORV_CHECK(src, name);
    ORV_CHECK(histogram, name);
    // Added in 64 bits, so a large xBegin cannot wrap around and pass.
    ORV_CHECK(uint64_t(xBegin) + recWidth <= srcWidth, name);
    ORV_CHECK(uint64_t(yBegin) + recHeight <= uint64_t(UINT32_MAX) + 1, name);  // rows a 32-bit index reaches

    // Declared before both paths because its job count also sets the number of jobs when no units
    // were reserved.
    WmuReservation wmu;
    const uint32_t n = wmu.jobs();
    const Rect r{src, srcWidth, xBegin, yBegin, recWidth, recHeight};
    if (!wmu.hasUnits()) {
        // Three choices, in order: the C version for misaligned arguments, the caller's thread for
        // few rows, otherwise the pool. With 4 jobs, 120 rows stay on the caller's thread and 121
        // go to the pool. A pool attempt that returns false ends in the scalar version too.
        if (!allAligned(8, src, srcWidth, histogram))
            orvImageIntensityHistogramC(src, srcWidth, xBegin, yBegin, recWidth, recHeight, histogram);
        else if (recHeight <= kRowsPerThread * n || !pooledHistogram(r, histogram, n, nullptr, 0))
            imageIntensityHistogram_scalar(src, srcWidth, xBegin, yBegin, recWidth, recHeight, histogram);
        return;
    }
    ORV_LOG_RT(2, "orvImageIntensityHistogram using WMU implementation: width = %d", (int)srcWidth);
    const uint8_t* start = r.row(0);
    const uint32_t stage = recWidth <= 127 && !allAligned(128, start, srcWidth);
    const uint32_t chunk = vectorChunkRows(recWidth);
    // The pool is used only if there is a full chunk for every job. At width 1000 a chunk is 49152
    // / 1000 = 49 rows, so 2 jobs need at least 98 rows; below that, or without memory for the
    // partials, one thread counts everything.
    if (uint64_t(n) * chunk > recHeight || !pooledHistogram(r, histogram, n, &wmu, chunk))
        Histogram_WMU(src, srcWidth, xBegin, yBegin, recWidth, recHeight, histogram, stage);
}

ORVIK_API void orvImageHistogramEqualizeu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    static const char* const name = "orvImageHistogramEqualizeu8";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name, (const void*)src,
               (int)srcWidth, (int)srcHeight, (int)srcStride, (void*)dst, (int)dstStride);
    // A stride of 0 means tightly packed rows. It is replaced before the check, which would
    // otherwise refuse it. The destination's default is the width too, not the source stride.
    if (!srcStride) srcStride = srcWidth;
    ORV_CHECK(srcWidth <= srcStride, name);
    if (!dstStride) dstStride = srcWidth;
    ORV_CHECK(srcWidth <= dstStride, name);
    ORV_CHECK(srcHeight && srcWidth && src && dst, name);

    if (!allAligned(8, src, srcStride, dst, dstStride)) {
        orvImageHistogramEqualizeu8C(src, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    const uint32_t n = poolWorkers();
    // Decided once for both passes. If the partials cannot be had, only the counting falls back to
    // the caller's thread, while the mapping still uses the pool.
    const bool pooled = srcHeight > kRowsPerThread * n;
    alignas(32) uint32_t hist[256];
    if (!pooled || !pooledHistogram(Rect{src, srcStride, 0, 0, srcWidth, srcHeight}, hist, n, nullptr, 0))
        imageIntensityHistogram_scalar(src, srcStride, 0, 0, srcWidth, srcHeight, hist);

    alignas(32) float cdf[256];
    ImageHistogramEqualizeu8_scale(hist, cdf);
    alignas(8) uint8_t lut[256];
    // The factor 255 / cdf[255] brings the last entry to 255 whatever the pixel count, so cdf must
    // be filled first.
    ImageHistogramEqualizeu8_scaleHist(cdf, 255.0f / cdf[255], lut);

    // Bands cover separate rows of dst and only read the table, so they can run at the same time.
    const auto mapRows = [&](uint32_t first, uint32_t rows) {
        TableLookup(src + uint64_t(first) * srcStride, srcWidth, rows, srcStride, dst + uint64_t(first) * dstStride, lut,
                    dstStride);
    };
    if (!pooled) {
        mapRows(0, srcHeight);
        return;
    }
    BandPlan plan = poolPlan(kOrvLogFile, srcHeight, 80);
    // The calling thread maps bands as well instead of only waiting for the workers.
    plan.coordinatorHelps = true;
    runBands(plan, [&](const Band& b) { mapRows(b.first, b.count); });
}

ORVIK_API orvStatus orvImageSpatialHistogramu8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                  uint32_t srcStride, uint32_t numPatterns, uint32_t grid_x,
                                                  uint32_t grid_y, float* histogram, float normalize_factor) {
    ORV_LOG_RT(1,
               "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, numPatterns=%d, grid_x=%d, grid_y=%d, "
               "histogram=%p, normalize_factor=%f",
               "orvImageSpatialHistogramu8_v2", (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride,
               (int)numPatterns, (int)grid_x, (int)grid_y, (void*)histogram, (double)normalize_factor);
    // Status 3 stands for refused arguments and 0 for success. The grid counts must be nonzero
    // before the divisions below.
    if (!src || !srcHeight || !srcWidth || !histogram || !grid_x || !grid_y) return 3;
    if (!srcStride) srcStride = srcWidth;
    if (srcStride < srcWidth) return 3;  // rows would overlap
    // Rounded down, so leftover pixels at the right and bottom are not counted: a width of 100
    // with 8 columns gives cells of 12 and leaves out the last 4 columns. A grid finer than the
    // image gives cells of size 0.
    const uint32_t cellW = srcWidth / grid_x, cellH = srcHeight / grid_y;
    const uint64_t cells = uint64_t(grid_x) * grid_y;
    if (cells > UINT32_MAX) return 3;  // more cells than any image has pixels
    // No array holds more than PTRDIFF_MAX bytes (cells * numPatterns < 2^64
    // always; times 4 bytes it may not be).
    if (cells * numPatterns > uint64_t(PTRDIFF_MAX) / sizeof(float)) return 3;
    // No values to write: nothing to walk (up to 2^32 cells otherwise).
    if (numPatterns == 0) return 0;
    // Without a factor, counts are divided by the cell's pixels, so a 12 x 10 cell scales by 1 /
    // 120.
    const uint64_t area = uint64_t(cellW) * cellH;
    // A cell of no pixels has no counts to normalise: it stays all zeros.
    const float scale = normalize_factor != 0.f ? 1.0f / normalize_factor : area ? 1.0f / float(area) : 0.f;
    // One cell per chunk. Each cell writes only its own numPatterns floats, so the bands never
    // share output.
    runBands(poolPlan(kOrvLogFile, uint32_t(cells), 1), [&](const Band& b) {
        for (uint32_t c = b.first; c < b.first + b.count; ++c) {
            float* h = histogram + uint64_t(c) * numPatterns;
            std::fill(h, h + numPatterns, 0.f);
            // Cells are numbered row by row: with 8 columns, cell 10 is row 1, column 2, and
            // starts cellH rows down and 2 * cellW pixels across.
            const uint8_t* cell = src + uint64_t(c / grid_x) * cellH * srcStride + uint64_t(c % grid_x) * cellW;
            for (uint32_t y = 0; y < cellH; ++y)
                ImageSpatialHistogramu8_patch(cell + size_t(y) * srcStride, cellW, h, numPatterns);
            // Scaling waits until all rows of the cell are counted; doing it per row would shrink
            // the earlier counts again each time.
            ImageSpatialHistogramu8_scale(h, scale, numPatterns);
        }
    });
    return 0;
}

ORVIK_API orvStatus orvImageSpatialHistogramu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                               uint32_t srcStride, uint32_t numPatterns, uint32_t grid_x,
                                               uint32_t grid_y, float* histogram) {
    ORV_LOG_RT(1,
               "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, numPatterns=%d, grid_x=%d, grid_y=%d, "
               "histogram=%p",
               "orvImageSpatialHistogramu8", (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride,
               (int)numPatterns, (int)grid_x, (int)grid_y, (void*)histogram);
    // A factor of 0 selects the division by cell area in the v2 entry.
    return orvImageSpatialHistogramu8_v2(src, srcWidth, srcHeight, srcStride, numPatterns, grid_x, grid_y, histogram,
                                         0.f);
}

}  // extern "C"
