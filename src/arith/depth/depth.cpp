// Depth conversion and table lookup: entries and pool paths.
#include <algorithm>
#include <cstddef>

#include "orv_buffer.h"
#include "orv_check.h"
#include "orv_elementwise.h"
#include "frame/halide/orv_halide.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orvik/arith/depth.h"

// Converts images between 8-bit and 16-bit depth and maps bytes through a table, splitting the
// rows into bands for a worker pool. A conversion first offers the call to the Halide pipeline; if
// that is not taken, it checks its arguments, stages both planes, runs a row kernel over the bands
// and releases the staging. The lookup has neither a pipeline branch nor staging, so its bands
// work straight on the caller's memory. The checks come before any address arithmetic because they
// fill in zero strides. Bands need no locking among themselves, as each writes only its own
// destination rows.
ORV_LOG_FILE("orvikRemapZ");

namespace orv {
namespace {

constexpr uint32_t kMinRowsPool = 40;  // depth conversions: fewer rows run on the caller's thread
constexpr uint32_t kMaxDepthJobs = 12;
constexpr uint32_t kLookupBandRows = 80;

// Depth conversions: bands of ceil(h / 12) rows (at most 12 of them) from
// 40 rows on, else one run on the caller's thread.
template <class F>
void depthRows(uint32_t height, F&& rows) {
    auto band = [&](const Band& b) { rows(b.first, b.count); };
    // The chunk is rounded up so that the bands never number more than 12: 1080 rows give 1091 /
    // 12 = 90 rows a band and 12 bands, 40 rows give 51 / 12 = 4 and 10 bands. Rounding down would
    // cut 40 rows into 14 bands of at most 3.
    if (height >= kMinRowsPool)
        runBands(BandPlan{.file = kOrvLogFile,
                          .rows = height,
                          .chunk = (height + kMaxDepthJobs - 1) / kMaxDepthJobs,
                          .jobs = poolWorkers(),
                          .coordinatorHelps = true},
                 band);
    else
        runInline(height, band);
}

// Lookup bands hold 80 to about 160 rows, their number close to a multiple
// of the worker count; fewer than 80 rows a worker give one band each.
uint32_t lookupBandRows(uint32_t height, uint32_t workers) {
    // With 100 rows and 8 workers, 640 > 100 gives bands of 12 rows. The floor of 1 keeps the
    // chunk from being zero when there are fewer rows than workers. The worker count is a divisor
    // on both paths, so it must not be zero.
    if (kLookupBandRows * workers > height) return std::max(height / workers, 1u);
    // k is the number of bands per worker, at least 1 here. For 2160 rows on 4 workers, k = 2160 /
    // 320 = 6, which makes 24 bands of 90 rows. Rounding k down is what keeps a band from falling
    // below 80 rows.
    const uint32_t k = height / (kLookupBandRows * workers);
    return height / (k * workers);
}

using DepthKernel = void (*)(const void* src, uint32_t width, uint32_t rows, uint32_t srcStride, void* dst,
                             uint32_t dstStride, uint32_t shift);

// Stages the pair (8-aligned rows), runs the kernel over all rows and
// releases the staging. Returns 5 when the staging memory is refused.
orvStatus stagedDepth(const char* name, const void* src, uint32_t srcElem, uint32_t width, uint32_t height,
                      uint32_t srcStride, void* dst, uint32_t dstElem, uint32_t dstStride, uint32_t shift,
                      DepthKernel kernel) {
    orvAlignedBuffer buf;
    if (!alignedBuffer_acquire(&buf, src, srcElem, width, height, srcStride, dst, dstElem, dstStride, 8, 1)) {
        orv_err_printf(name, __LINE__);
        return ORV_OUT_OF_MEMORY;
    }
    // From here on the pointers and strides must both come from buf, since a staged plane's stride
    // can differ from the caller's. The size_t cast makes the row offset a 64-bit product on
    // 64-bit targets, where a 32-bit one would wrap on large planes.
    depthRows(height, [&](uint32_t first, uint32_t count) {
        kernel(bytes(buf.src) + size_t(first) * buf.srcStride, width, count, buf.srcStride,
               bytes(buf.dst) + size_t(first) * buf.dstStride, buf.dstStride, shift);
    });
    // Release copies a staged destination back to dst, so it has to follow the last band; before
    // that the caller's plane may still lack the result.
    alignedBuffer_release(&buf, width, height, dst, dstElem, dstStride);
    return ORV_SUCCESS;
}

// The checks of both conversions off the pipeline: the shift, then the
// planes (their zero strides defaulted).
bool depthChecks(const char* name, uint32_t shift, uint32_t width, uint32_t height, PlaneArg src, PlaneArg dst) {
    // The limit is tighter than what the scalar kernels accept, as they clamp larger shifts
    // themselves. A shift of 8 passes and 9 is refused.
    ORV_CHECK(shift <= 8, name, false);
    return checkPlanes(name, width, height, {src, dst});
}

// Gives kernels of different element types one untyped signature, so that stagedDepth can take any
// of them as a plain function pointer. S and D must match the element sizes passed along with it,
// because the casts hide a mismatch from the compiler.
template <auto Kernel, class S, class D>
void asDepthKernel(const void* src, uint32_t width, uint32_t rows, uint32_t srcStride, void* dst, uint32_t dstStride,
                   uint32_t shift) {
    Kernel(static_cast<const S*>(src), width, rows, srcStride, static_cast<D*>(dst), dstStride, shift);
}

}  // namespace
}  // namespace orv

// ---- entries ----

extern "C" ORVIK_API orvStatus orvConvertDepthu8s16(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                    uint32_t srcStride, uint32_t shift, int16_t* dst,
                                                    uint32_t dstStride) {
    if (orv::halidePath(srcWidth, srcHeight, {{srcStride, 1}, {dstStride, 2}}))
        return ORV_HALIDE_REPORT(
            orv::halideConvertDepthu8s16(src, srcWidth, srcHeight, srcStride, shift, dst, dstStride));

    static constexpr char kName[] = "orvConvertDepthu8s16";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, shift=%d, dst=%p, dstStride=%d", kName, src,
               srcWidth, srcHeight, srcStride, shift, dst, dstStride);
    // The strides go in by address: a zero is replaced in this function's own parameter, and the
    // staging call below then reads the corrected value.
    if (!orv::depthChecks(kName, shift, srcWidth, srcHeight, {src, &srcStride, 1}, {dst, &dstStride, 2}))
        return ORV_BAD_ARGUMENT;
    return orv::stagedDepth(kName, src, 1, srcWidth, srcHeight, srcStride, dst, 2, dstStride, shift,
                            orv::asDepthKernel<ConvertDepthu8s16, uint8_t, int16_t>);
}

extern "C" ORVIK_API orvStatus orvConvertDepths16u8(const int16_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                    uint32_t srcStride, uint32_t shift, orvOverflowPolicy policy,
                                                    uint8_t* dst, uint32_t dstStride) {
    if (orv::halidePath(srcWidth, srcHeight, {{srcStride, 2}, {dstStride, 1}}))
        return ORV_HALIDE_REPORT(
            orv::halideConvertDepths16u8(src, srcWidth, srcHeight, srcStride, shift, policy, dst, dstStride));

    static constexpr char kName[] = "orvConvertDepths16u8";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, shift=%d, policy=%d, dst=%p, dstStride=%d",
               kName, src, srcWidth, srcHeight, srcStride, shift, policy, dst, dstStride);
    if (!orv::depthChecks(kName, shift, srcWidth, srcHeight, {src, &srcStride, 2}, {dst, &dstStride, 1}))
        return ORV_BAD_ARGUMENT;
    // The policy is settled before anything is staged, so the return for an unknown value has no
    // buffer to release.
    orv::DepthKernel kernel;
    if (policy == ORV_OVERFLOW_WRAP)
        kernel = orv::asDepthKernel<ConvertDepths16u8_wrap, int16_t, uint8_t>;
    else if (policy == ORV_OVERFLOW_SATURATE)
        kernel = orv::asDepthKernel<ConvertDepths16u8_sat, int16_t, uint8_t>;
    else
        return ORV_BAD_ARGUMENT;
    return orv::stagedDepth(kName, src, 2, srcWidth, srcHeight, srcStride, dst, 1, dstStride, shift, kernel);
}

extern "C" ORVIK_API orvStatus orvTableLookupu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                uint32_t srcStride, const uint8_t* lut, uint8_t* dst,
                                                uint32_t dstStride) {
    static constexpr char kName[] = "orvTableLookupu8";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, lut=%p, dst=%p, dstStride=%d", kName, src,
               srcWidth, srcHeight, srcStride, lut, dst, dstStride);
    if (!orv::checkPlanes(kName, srcWidth, srcHeight, {{src, &srcStride, 1}, {dst, &dstStride, 1}}))
        return ORV_BAD_ARGUMENT;
    // A source byte can be anything from 0 to 255, so lut must have 256 readable bytes; only null
    // is caught here. Vector code may load the whole table even if the image uses few of its
    // entries.
    ORV_CHECK(lut, kName, ORV_BAD_ARGUMENT);

    // The vector rows take any width and alignment: every image goes to the
    // pool.
    const uint32_t workers = orv::poolWorkers();
    const orv::BandPlan plan{
        .file = kOrvLogFile, .rows = srcHeight, .chunk = orv::lookupBandRows(srcHeight, workers), .jobs = workers,
        .coordinatorHelps = true};
    // The table is only read and is shared by the bands. The lambda's references to locals stay
    // valid because runBands returns after the last band is done.
    orv::runBands(plan, [&](const orv::Band& b) {
        TableLookup(src + size_t(b.first) * srcStride, srcWidth, b.count, srcStride, dst + size_t(b.first) * dstStride,
                    lut, dstStride);
    });
    return ORV_SUCCESS;
}
