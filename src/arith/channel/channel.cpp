// Channel combine and extract: entries, checks and the pool paths.
#include "orv_buffer.h"
#include "channel.h"
#include "orv_check.h"
#include "frame/halide/orv_halide.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"

// Interleaves two to four byte planes into packed pixels, and pulls a single channel out of
// packed, semi-planar or planar images. The combine entries check their planes first, since that
// step also settles the strides that later steps read, and then choose between pool chunks,
// Halide, the caller's thread and a job according to size and layout. Extraction reduces each
// format to a start byte, a stride, a size and a step, so one helper can either copy a plane whole
// or gather every step-th byte. Small strided extractions stay on the caller's thread, larger ones
// are split into bands of rows.
ORV_LOG_FILE("orvikChannelZ");

namespace orv {
namespace {

constexpr uint32_t kCombineChunkRows = 40;   // chunks of the combinations' pool paths
// One below the chunk size, so the pool is first used at 40 rows, a full chunk.
constexpr uint32_t kCombine3MaxInline = 39;  // combine3: rows run on the caller's thread
constexpr uint32_t kExtractMaxInline = 80;   // strided extraction: rows run on the caller's thread

// The images of a combination, with the strides already defaulted.
struct CombineArgs {
    // Number of planes in use; entries of src and srcStride from n on are not read.
    uint32_t n;
    const uint8_t* src[4];
    uint32_t srcStride[4];
    uint32_t width, height;
    uint8_t* dst;
    uint32_t dstStride;
    // Filled by setAligned8 once the strides are final; the entries start it as false.
    bool aligned8;  // every pointer and stride a multiple of 8

    // Rows [first, first + rows) with the row kernel or the plain loop.
    void combineRows(uint32_t first, uint32_t rows, bool rowKernel) const {
        const uint8_t* s[4] = {};
        // The row offset is widened before the multiplication, because row 40000 at a stride of
        // 120000 lies 4.8e9 bytes in, beyond 32 bits.
        for (uint32_t c = 0; c < n; ++c) s[c] = src[c] + size_t(first) * srcStride[c];
        uint8_t* d = dst + size_t(first) * dstStride;
        if (!rowKernel) {
            // The pointers already stand at row `first`, so the plain loop gets just the number of
            // rows in the band.
            combinePlanesC(n, s, srcStride, d, dstStride, width, rows);
            return;
        }
        // The row kernel takes one row per call, so the plane pointers are worked out afresh from
        // the band's start for each y.
        for (uint32_t y = 0; y < rows; ++y) {
            const uint8_t* r[4] = {};
            for (uint32_t c = 0; c < n; ++c) r[c] = s[c] + size_t(y) * srcStride[c];
            combineRow(n, r, d + size_t(y) * dstStride, width);
        }
    }
};

// The rows in chunks on every pool worker: the vector rows (at any alignment)
// or, for the small images of combine3, the row kernel where aligned8 holds.
// The caller's thread takes chunks beside the workers (with one worker it
// takes them all).
void combineOnPool(const CombineArgs& a, bool vectorRows) {
    BandPlan plan = BandPlan::pool(kOrvLogFile, a.height, kCombineChunkRows);
    plan.coordinatorHelps = true;
    // vectorRows forces the row kernel whatever the alignment; otherwise aligned8 decides for the
    // whole image, so every band takes the same path. The lambda refers to the caller's
    // CombineArgs, which has to stay alive until the bands are done.
    runBands(plan, [&](const Band& b) { a.combineRows(b.first, b.count, vectorRows || a.aligned8); });
}

// Every pointer and stride a multiple of 8: the row kernels take the rows.
void setAligned8(CombineArgs& a) {
    // A single misfit clears the flag: strides of 640, 640 and 644 fail because 644 leaves 4 over.
    // The loop stops at n, so unused planes do not count.
    a.aligned8 = aligned(a.dst, 8) && aligned(a.dstStride, 8);
    for (uint32_t c = 0; c < a.n; ++c) a.aligned8 = a.aligned8 && aligned(a.src[c], 8) && aligned(a.srcStride[c], 8);
}

// The two-plane combination as a row operation: the WMU row (at any
// address) through the wide-destination driver, else the row kernel on rows at multiples of 8
// (prefetching two rows of src2), else the plain loop.
void combine2Row(const RowArgs& a, const uint8_t* const* s, uint8_t* d) { RowCombine2Planesu8(s[0], s[1], d, a.width); }
// Fallback without alignment needs, taking a block of rows instead of one.
void combine2Rows(const RowArgs& a, const uint8_t* const* s, uint8_t* d, uint32_t rows) {
    combinePlanesC(2, s, a.srcStride, d, a.dstStride, a.width, rows);
}
// The shared description of the operation is constant; orvChannelCombine2Planesu8 changes a copy
// when a call cannot use the vector row.
constexpr RowOp kCombine2 = {.shape = RowShape::TwoSrcWideDst,
                             .sources = 2,
                             .vector = channelCombine2PlaneZAligned_wmu_asm,
                             .vectorAnyAddress = true,
                             .unit = combine2Row,
                             .prefetchSource = 2,
                             .prefetchRows = 2,
                             .cform = combine2Rows};

// Band function of the four-plane combination (no WMU).
void channelCombine4Plane_slice(orvMTjob* job, uint32_t workerID) {
    ORV_LOG_RT(1, "%s, %d", "channelCombine4Plane_slice", __LINE__);
    // args is the untyped pointer set by orvChannelCombine4Planesu8, so the type here has to match
    // the one stored there.
    const CombineArgs& a = *static_cast<const CombineArgs*>(job->args);
    // Each worker derives its own range of rows from the job and its ID, and combineRows offsets
    // the planes to that range.
    const JobBand b = jobBand(job, workerID);
    a.combineRows(b.first, b.rows, a.aligned8);
}

// ---- extraction ----

// A plane to copy whole (step 1) or every step-th byte of.
struct ExtractSource {
    // Address of the first wanted byte, with the channel's offset already added.
    const uint8_t* src;
    // width counts the bytes written per row, not the source pixels' bytes; step is the distance
    // in bytes between two samples.
    uint32_t stride, width, height, step;
};

void extract(const ExtractSource& s, uint8_t* dst, uint32_t dstStride) {
    // Adjacent samples make a plain 2D copy, so step 1 goes to the multi-threaded memcpy and other
    // steps are gathered byte by byte.
    if (s.step == 1)
        WMU_2Dmemcpy_MT(s.src, s.width, s.height, s.stride, dst, dstStride);
    else
        channelExtractStrided(s.src, s.width, s.height, s.stride, dst, dstStride, s.step);
}

// A zero stride takes the packed row of w pixels of n bytes; true when the
// stride holds that row (compared in 64 bits: a row may not fit 32).
inline bool holdsRow(uint32_t& stride, uint32_t w, uint32_t n) {
    // The stride is a reference, so the default also reaches the caller's later use of it.
    if (!stride) stride = rowBytes(w, n);
    // With w = 1431655766 and n = 3 the row is 4294967298 bytes, which would wrap to 2 in 32 bits
    // and let almost any stride pass. In 64 bits no 32-bit stride can hold it and the call is
    // refused.
    return uint64_t(stride) >= uint64_t(w) * n;
}

// Channel index of a YUV layout's channel value (0, 1, 2 or 8, 9, 10), or -1.
inline int yuvChannel(uint32_t ch) { return ch <= 2 ? int(ch) : ch >= 8 && ch <= 10 ? int(ch - 8) : -1; }

orvStatus iorvChannelExtractFromRGB_Z(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t stride, uint32_t ch,
                                      uint8_t* dst, uint32_t dstStride) {
    const char* name = "iorvChannelExtractFromRGB_Z";
    ORV_CHECK(src1 && dst, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(holdsRow(stride, w, 3), name, ORV_BAD_ARGUMENT);
    // Unlike the source stride, the destination stride has no default: 0 is refused for any
    // non-empty width.
    ORV_CHECK(dstStride >= w, name, ORV_BAD_ARGUMENT);
    // Channels 0 to 2 and 4 to 6 are accepted. 3 and 7 are left out because the mask below would
    // turn both into offset 3, which is already the next pixel.
    ORV_CHECK(ch <= 6 && ch != 3, name, ORV_BAD_ARGUMENT);
    // The low two bits give the byte within the pixel: channel 5 becomes offset 1 and reads bytes
    // 1, 4, 7 and so on.
    extract({src1 + (ch & 3), stride, w, h, 3}, dst, dstStride);
    return ORV_SUCCESS;
}

orvStatus iorvChannelExtractFromRGBA_Z(const uint8_t* src1, uint32_t w, uint32_t h, uint32_t stride, uint32_t ch,
                                       uint8_t* dst, uint32_t dstStride) {
    const char* name = "iorvChannelExtractFromRGBA_Z";
    ORV_CHECK(src1 && dst, name, ORV_BAD_ARGUMENT);
    // All eight values are usable here, since the low two bits give an offset of 0 to 3 and the
    // pixel has four bytes.
    ORV_CHECK(ch <= 7, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(holdsRow(stride, w, 4), name, ORV_BAD_ARGUMENT);
    ORV_CHECK(dstStride >= w, name, ORV_BAD_ARGUMENT);
    extract({src1 + (ch & 3), stride, w, h, 4}, dst, dstStride);
    return ORV_SUCCESS;
}

// NV12 (first chroma sample at even offsets) and NV21 (at odd ones).
orvStatus iorvChannelExtractFromNV_Z(bool nv21, const uint8_t* src1, uint32_t w, uint32_t h, uint32_t src1Stride,
                                     const uint8_t* src2, uint32_t src2Stride, uint32_t ch, uint8_t* dst,
                                     uint32_t dstStride) {
    const char* name = nv21 ? "iorvChannelExtractFromNV21_Z" : "iorvChannelExtractFromNV12_Z";
    ORV_CHECK(src1 && dst, name, ORV_BAD_ARGUMENT);
    // The chroma plane has half the width and half the height, so odd sizes would lose a column or
    // row in the divisions below.
    ORV_CHECK(w % 2 == 0 && h % 2 == 0, name, ORV_BAD_ARGUMENT);
    if (!src1Stride) src1Stride = w;
    ORV_CHECK(src1Stride >= w, name, ORV_BAD_ARGUMENT);
    // The chroma plane is required even when luma is asked for and src2 is not read.
    ORV_CHECK(src2, name, ORV_BAD_ARGUMENT);
    // A chroma row holds w / 2 pairs of two bytes, so its packed length is w again.
    if (!src2Stride) src2Stride = w;
    ORV_CHECK(src2Stride >= w, name, ORV_BAD_ARGUMENT);
    const int idx = yuvChannel(ch);
    ORV_CHECK(idx >= 0, name, ORV_BAD_ARGUMENT);
    // A chroma result is half as wide: for w = 640 a destination stride of 320 is enough, while
    // luma needs 640.
    ORV_CHECK(dstStride >= (idx ? w / 2 : w), name, ORV_BAD_ARGUMENT);
    if (idx == 0) {
        if (nv21)
            ORV_LOG_RT(2, "orvChannelExtractFromNV21 using WMU implementation for Y channel: width = %d", (int)w);
        else
            ORV_LOG_RT(2, "orvChannelExtractFromNV12 using WMU implementation for Y channel: width = %d", (int)w);
        extract({src1, src1Stride, w, h, 1}, dst, dstStride);
    } else {
        // The two layouts swap the chroma order. Index 1 starts at byte 0 in NV12 and byte 1 in
        // NV21, index 2 the other way round; step 2 then skips the other sample of each pair.
        extract({src2 + (nv21 ? 2 - idx : idx - 1), src2Stride, w / 2, h / 2, 2}, dst, dstStride);
    }
    return ORV_SUCCESS;
}

// UYVY (chroma, luma, chroma, luma) and YUYV (luma, chroma, luma, chroma).
orvStatus iorvChannelExtractFromPacked_Z(bool yuyv, const uint8_t* src1, uint32_t w, uint32_t h, uint32_t stride,
                                         uint32_t ch, uint8_t* dst, uint32_t dstStride) {
    const char* name = yuyv ? "iorvChannelExtractFromYUYV_Z" : "iorvChannelExtractFromUYVY_Z";
    ORV_CHECK(src1 && dst, name, ORV_BAD_ARGUMENT);
    // Two pixels share one chroma pair, so the width has to be even. The height is free, as each
    // row carries its own chroma.
    ORV_CHECK(w % 2 == 0, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(holdsRow(stride, w, 2), name, ORV_BAD_ARGUMENT);
    const int idx = yuvChannel(ch);
    ORV_CHECK(idx >= 0, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(dstStride >= (idx ? w / 2 : w), name, ORV_BAD_ARGUMENT);
    // Luma is every second byte, from byte 1 in UYVY and byte 0 in YUYV. Each chroma channel comes
    // once in four bytes: indexes 1 and 2 start at 0 and 2 in UYVY, at 1 and 3 in YUYV, and give w
    // / 2 samples on each of the h rows.
    if (idx == 0)
        extract({src1 + (yuyv ? 0 : 1), stride, w, h, 2}, dst, dstStride);
    else
        extract({src1 + 2 * (idx - 1) + (yuyv ? 1 : 0), stride, w / 2, h, 4}, dst, dstStride);
    return ORV_SUCCESS;
}

// IYUV (4:2:0 chroma planes) and YUV 4:4:4 (full chroma planes).
orvStatus iorvChannelExtractFromPlanar_Z(bool yuv4, const uint8_t* src1, uint32_t w, uint32_t h,
                                         uint32_t src1Stride, const uint8_t* src2, uint32_t src2Stride,
                                         const uint8_t* src3, uint32_t src3Stride, uint32_t ch, uint8_t* dst,
                                         uint32_t dstStride) {
    const char* name = yuv4 ? "iorvChannelExtractFromYUV4_Z" : "iorvChannelExtractFromIYUV_Z";
    const uint32_t cw = yuv4 ? w : w / 2;  // chroma plane width
    ORV_CHECK(src1 && dst, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(src2, name, ORV_BAD_ARGUMENT);
    if (!src1Stride) src1Stride = w;
    ORV_CHECK(src1Stride >= w, name, ORV_BAD_ARGUMENT);
    // The even size is asked of both layouts, including 4:4:4, where the chroma planes are not
    // halved.
    ORV_CHECK(w % 2 == 0 && h % 2 == 0, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(src3, name, ORV_BAD_ARGUMENT);
    // The chroma defaults follow the plane width, so they depend on the layout: w for 4:4:4, w / 2
    // for IYUV.
    if (!src2Stride) src2Stride = cw;
    if (!src3Stride) src3Stride = cw;
    if (yuv4) {
        ORV_CHECK(src2Stride >= w && src3Stride >= w, name, ORV_BAD_ARGUMENT);
    } else {
        // Doubling in 64 bits cannot wrap. As w is even here, the test equals stride >= w / 2.
        ORV_CHECK(2 * uint64_t(src2Stride) >= w && 2 * uint64_t(src3Stride) >= w, name, ORV_BAD_ARGUMENT);
    }
    const int idx = yuvChannel(ch);
    ORV_CHECK(idx >= 0, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(dstStride >= (idx ? cw : w), name, ORV_BAD_ARGUMENT);
    if (yuv4)
        ORV_LOG_RT(2, "orvChannelExtractFromYUV4 using WMU implementation: width = %d", (int)w);
    else if (idx == 0)
        ORV_LOG_RT(2, "orvChannelExtractFromIYUV using WMU implementation for Y channel: width = %d", (int)w);
    else
        ORV_LOG_RT(2, "orvChannelExtractFromIYUV using WMU implementation: width = %d", (int)w);
    // Each channel has a plane of its own, so the three cases copy with step 1. For a 640 by 480
    // IYUV image luma copies 640 by 480 and chroma 320 by 240.
    if (idx == 0)
        extract({src1, src1Stride, w, h, 1}, dst, dstStride);
    else if (idx == 1)
        extract({src2, src2Stride, cw, yuv4 ? h : h / 2, 1}, dst, dstStride);
    else
        extract({src3, src3Stride, cw, yuv4 ? h : h / 2, 1}, dst, dstStride);
    return ORV_SUCCESS;
}

}  // namespace

// Gathers width bytes per row, step bytes apart, into dst. The same row lambda serves both paths:
// up to 80 rows, none included, run on the caller's thread, and from 81 on the pool shares them.
// src has to point at the first wanted byte already.
void channelExtractStrided(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                           uint32_t dstStride, uint32_t step) {
    auto rows = [&](const Band& b) {
        // Band rows are absolute image rows, so each offset is taken from the image start, widened
        // to avoid a 32-bit wrap.
        for (uint32_t y = b.first; y < b.first + b.count; ++y)
            iorvChannelExtract_N_row(src + size_t(y) * srcStride, dst + size_t(y) * dstStride, width, step);
    };
    if (height <= kExtractMaxInline) {
        runInline(height, rows);
        return;
    }
    // The chunk size is worked out from the height and the number of pool workers instead of being
    // fixed as in the combinations.
    BandPlan plan = poolPlan(kOrvLogFile, height, extractChunkRows(height, poolWorkers()));
    plan.coordinatorHelps = true;
    runBands(plan, rows);
}

}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API orvStatus orvChannelCombine2Planesu8(const uint8_t* src1, uint32_t width, uint32_t height,
                                               uint32_t src1Stride, const uint8_t* src2, uint32_t src2Stride,
                                               uint8_t* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src1=%p, width=%d, height=%d, src1Stride=%d, src2=%p, src2Stride=%d, dst=%p, dstStride=%d",
               "orvChannelCombine2Planesu8", (const void*)src1, (int)width, (int)height, (int)src1Stride,
               (const void*)src2, (int)src2Stride, (void*)dst, (int)dstStride);
    // The strides go in by address so that a default can be written back; RowArgs must therefore
    // be built after this call. The last number of each entry is the bytes per pixel, 2 for the
    // interleaved destination.
    if (!checkPlanes("orvChannelCombine2Planesu8", width, height,
                     {{src1, &src1Stride, 1}, {src2, &src2Stride, 1}, {dst, &dstStride, 2}}))
        return ORV_BAD_ARGUMENT;
    // Works on a copy, as kCombine2 is constant and the vector row may have to be dropped for this
    // call.
    RowOp op = kCombine2;
    // The driver steps a wide destination by its stride rounded down to
    // even: an odd stride has no vector path.
    if (dstStride % 2) op.vector = nullptr;
    const RowArgs a{.src = {src1, src2}, .srcStride = {src1Stride, src2Stride}, .dst = dst, .dstStride = dstStride,
                    .width = width, .height = height};
    return runRowOpJob("orvChannelCombine2Planesu8", op, a);
}

ORVIK_API orvStatus orvChannelCombine3Planesu8(const uint8_t* src1, uint32_t width, uint32_t height,
                                               uint32_t src1Stride, const uint8_t* src2, uint32_t src2Stride,
                                               const uint8_t* src3, uint32_t src3Stride, uint8_t* dst,
                                               uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src1=%p, width=%d, height=%d, src1Stride=%d, src2=%p, src2Stride=%d, src3=%p, src3Stride=%d",
               "orvChannelCombine3Planesu8", (const void*)src1, (int)width, (int)height, (int)src1Stride,
               (const void*)src2, (int)src2Stride, (const void*)src3, (int)src3Stride);
    ORV_LOG_RT(1, "%s:dst=%p, dstStride=%d", "orvChannelCombine3Planesu8", (void*)dst, (int)dstStride);
    if (!checkPlanes("orvChannelCombine3Planesu8", width, height,
                     {{src1, &src1Stride, 1}, {src2, &src2Stride, 1}, {src3, &src3Stride, 1}, {dst, &dstStride, 3}}))
        return ORV_BAD_ARGUMENT;
    CombineArgs a{3, {src1, src2, src3}, {src1Stride, src2Stride, src3Stride}, width, height, dst, dstStride, false};
    // Has to follow checkPlanes, because the flag depends on the final strides.
    setAligned8(a);

    // Large images go straight to the pool with the row kernel forced on, before Halide is
    // considered.
    if (combineLarge(width, height)) {
        combineOnPool(a, true);
        return ORV_SUCCESS;
    }
    if (halidePath(width, height, {{src1Stride, 1}, {src2Stride, 1}, {src3Stride, 1}, {dstStride, 1, 3}}))
        return ORV_HALIDE_REPORT(halideChannelCombine3Planesu8(a.src[0], width, height, a.srcStride[0], a.src[1],
                                                               a.srcStride[1], a.src[2], a.srcStride[2], dst,
                                                               a.dstStride));
    // What is left is small: up to 39 rows run here, more go to the pool. In both cases the row
    // kernel is used if aligned8 holds, otherwise the plain loop.
    if (height <= kCombine3MaxInline)
        a.combineRows(0, height, a.aligned8);
    else
        combineOnPool(a, false);
    return ORV_SUCCESS;
}

ORVIK_API orvStatus orvChannelCombine4Planesu8(const uint8_t* src1, uint32_t width, uint32_t height,
                                               uint32_t src1Stride, const uint8_t* src2, uint32_t src2Stride,
                                               const uint8_t* src3, uint32_t src3Stride, const uint8_t* src4,
                                               uint32_t src4Stride, uint8_t* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src1=%p, width=%d, height=%d, src1Stride=%d, src2=%p, src2Stride=%d, src3=%p, src3Stride=%d",
               "orvChannelCombine4Planesu8", (const void*)src1, (int)width, (int)height, (int)src1Stride,
               (const void*)src2, (int)src2Stride, (const void*)src3, (int)src3Stride);
    ORV_LOG_RT(1, "%s:src4=%p, src4Stride=%d, dst=%p, dstStride=%d", "orvChannelCombine4Planesu8", (const void*)src4,
               (int)src4Stride, (void*)dst, (int)dstStride);
    if (!checkPlanes("orvChannelCombine4Planesu8", width, height,
                     {{src1, &src1Stride, 1},
                      {src2, &src2Stride, 1},
                      {src3, &src3Stride, 1},
                      {src4, &src4Stride, 1},
                      {dst, &dstStride, 4}}))
        return ORV_BAD_ARGUMENT;
    CombineArgs a{4,     {src1, src2, src3, src4}, {src1Stride, src2Stride, src3Stride, src4Stride}, width, height,
                  dst,   dstStride,                false};
    // The choices follow the order of the three-plane entry, but what remains after Halide becomes
    // a job instead of an inline run.
    setAligned8(a);

    if (combineLarge(width, height)) {
        combineOnPool(a, true);
        return ORV_SUCCESS;
    }
    if (halidePath(width, height,
                   {{src1Stride, 1}, {src2Stride, 1}, {src3Stride, 1}, {src4Stride, 1}, {dstStride, 1, 4}}))
        return ORV_HALIDE_REPORT(halideChannelCombine4Planesu8(a.src[0], width, height, a.srcStride[0], a.src[1],
                                                               a.srcStride[1], a.src[2], a.srcStride[2], a.src[3],
                                                               a.srcStride[3], dst, a.dstStride));
    // The job keeps the framework's default name and takes no WMU; its
    // scratch is asked for but not used.
    JobSetup setup;
    setup.rows = height;
    // The job keeps a pointer to this local, so a must outlive the workers' use of it; runJob is
    // called while it is still in scope.
    setup.args = &a;
    setup.fn = channelCombine4Plane_slice;
    setup.wmuOptimized = false;
    setup.scratchPerWorker = rowdrvScratchBytes({src1Stride, src2Stride, src3Stride, src4Stride, dstStride});
    // The job's own status is returned, whereas the large path above reports success once the
    // bands have run.
    return runJob(setup);
}

ORVIK_API orvStatus orvChannelExtractu8(const uint8_t* src1, uint32_t srcWidth, uint32_t srcHeight,
                                        uint32_t src1Stride, const uint8_t* src2, uint32_t src2Stride,
                                        const uint8_t* src3, uint32_t src3Stride, int srcChannel, int srcFormat,
                                        uint8_t* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src1=%p, srcWidth=%d, srcHeight=%d, src1Stride=%d, src2=%p, src2Stride=%d, src3=%p, src3Stride=%d",
               "orvChannelExtractu8", (const void*)src1, (int)srcWidth, (int)srcHeight, (int)src1Stride,
               (const void*)src2, (int)src2Stride, (const void*)src3, (int)src3Stride);
    ORV_LOG_RT(1, "%s:srcChannel=%d, srcFormat=%d, dst=%p, dstStride=%d", "orvChannelExtractu8", srcChannel, srcFormat,
               (void*)dst, (int)dstStride);
    // A negative channel turns into a huge unsigned value and fails the range tests of each
    // format: -1 becomes 4294967295, for which yuvChannel gives -1.
    const uint32_t ch = uint32_t(srcChannel);
    const uint32_t w = srcWidth, h = srcHeight;
    // The unsigned switch sends negative formats to the default case, as it does those above 7,
    // before any pointer or size is looked at.
    switch (uint32_t(srcFormat)) {
    case 0: return iorvChannelExtractFromRGB_Z(src1, w, h, src1Stride, ch, dst, dstStride);
    case 1: return iorvChannelExtractFromRGBA_Z(src1, w, h, src1Stride, ch, dst, dstStride);
    // Formats come in pairs that share a function; the odd one of each pair sets its flag, here 3
    // for NV21.
    case 2:
    case 3:
        return iorvChannelExtractFromNV_Z(srcFormat == 3, src1, w, h, src1Stride, src2, src2Stride, ch, dst,
                                          dstStride);
    case 4:
    // Packed 4:2:2 has one plane, so src2 and src3 are not passed on and may be anything.
    case 5: return iorvChannelExtractFromPacked_Z(srcFormat == 5, src1, w, h, src1Stride, ch, dst, dstStride);
    case 6:
    case 7:
        return iorvChannelExtractFromPlanar_Z(srcFormat == 7, src1, w, h, src1Stride, src2, src2Stride, src3,
                                              src3Stride, ch, dst, dstStride);
    default: return ORV_BAD_ARGUMENT;
    }
}

}  // extern "C"
