// Two-channel 8-bit interleave and deinterleave: entries and drivers (the
// kernels and the shared row routines are vector code, in interleave_hwy.cpp;
// the C forms in interleave_c.cpp).
#include "arith/interleave/interleave.h"
#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"

ORV_LOG_FILE("orvikArithmZ");

namespace orv {
namespace {

constexpr uint32_t kMinDriverWidth = 64;

using DeinterleaveRowKernel = void (*)(const uint8_t* src, uint32_t n, uint8_t* dst0, uint8_t* dst1);

// One row kernel over `rows` rows (the drivers' row workers).
void deinterleaveRows(DeinterleaveRowKernel kernel, const uint8_t* src, uint32_t width, uint32_t rows,
                      uint32_t srcStride, uint8_t* dst0, uint32_t dst0Stride, uint8_t* dst1, uint32_t dst1Stride) {
    for (uint32_t y = 0; y < rows; ++y)
        kernel(rowAt(src, y, srcStride), width, rowAt(dst0, y, dst0Stride), rowAt(dst1, y, dst1Stride));
}

constexpr char kLockWarning[] = "Warning - WMU could not be locked. Worker bailing!";

// Rows per band of the deinterleave driver: ceil(height / (3 jobs)), lowest
// bit cleared, at least 2.
uint32_t rowsPerBand(uint32_t height, uint32_t jobs) {
    const uint64_t parts = 3 * uint64_t(jobs);
    const uint32_t r = uint32_t((height + parts - 1) / parts) & ~1u;
    return r ? r : 2;
}

// Runs wholly on the caller's thread, as one chunk. The WMU is locked only
// for the vector kernel; when the lock fails, the scalar-unit kernel writes
// the rows.
void Interleaveu8_driver(const uint8_t* src0, const uint8_t* src1, uint32_t width, uint32_t height,
                         uint32_t src0Stride, uint32_t src1Stride, uint8_t* dst, uint32_t dstStride) {
    WmuReservation res;
    BandPlan plan = BandPlan::wmu(kOrvLogFile, res, height, height, kLockWarning, 2);
    plan.jobs = 1;
    plan.lock = allAligned(128, src0, src1, src0Stride, src1Stride, dst, dstStride) ? Lock::Prepared : Lock::None;
    runBands(plan, [&](const Band& b) {
        if (choosePath(b) == Path::Vector)
            Interleaveu8_wmu(src0, src1, width, b.count, src0Stride, src1Stride, dst, dstStride,
                             uint32_t(res.info.VLEN));
        else
            Interleaveu8C(src0, src1, width, b.count, src0Stride, src1Stride, dst, dstStride);
    });
}

// Bands of rows on the pool. The vector row kernel needs a context; a job
// that cannot lock one writes its bands with the scalar-unit kernel.
void Deinterleaveu8_driver(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst0,
                           uint32_t dst0Stride, uint8_t* dst1, uint32_t dst1Stride) {
    WmuReservation res;
    const bool vectorRows =
        res.hasUnits() && width > 255 && allAligned(256, width, srcStride, dst0Stride, dst1Stride);
    BandPlan plan = BandPlan::wmu(kOrvLogFile, res, height, rowsPerBand(height, poolWorkers()), kLockWarning, 2);
    plan.jobs = poolWorkers();
    plan.lock = vectorRows ? Lock::Prepared : Lock::None;
    runBands(plan, [&](const Band& b) {
        const bool vector = vectorRows && choosePath(b) == Path::Vector;
        deinterleaveRows(vector ? Deinterleaveu8_wmu : Deinterleaveu8, rowAt(src, b.first, srcStride), width, b.count,
                         srcStride, rowAt(dst0, b.first, dst0Stride), dst0Stride, rowAt(dst1, b.first, dst1Stride),
                         dst1Stride);
    });
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvInterleaveu8(const uint8_t* src0, const uint8_t* src1, uint32_t width, uint32_t height,
                               uint32_t src0Stride, uint32_t src1Stride, uint8_t* dst, uint32_t dstStride) {
    ORV_CHECK(2 * uint64_t(width) <= UINT32_MAX, "orvInterleaveu8");
    if (!src0Stride) src0Stride = width;
    if (!src1Stride) src1Stride = width;
    if (!dstStride) dstStride = 2 * width;
    if (width < kMinDriverWidth || !allAligned(8, src0, src1, src0Stride, src1Stride, dst, dstStride))
        orvInterleaveu8C(src0, src1, width, height, src0Stride, src1Stride, dst, dstStride);
    else
        Interleaveu8_driver(src0, src1, width, height, src0Stride, src1Stride, dst, dstStride);
}

ORVIK_API void orvDeinterleaveu8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                 uint8_t* dst0, uint32_t dst0Stride, uint8_t* dst1, uint32_t dst1Stride) {
    ORV_CHECK(2 * uint64_t(width) <= UINT32_MAX, "orvDeinterleaveu8");
    if (!srcStride) srcStride = 2 * width;
    if (!dst0Stride) dst0Stride = width;
    if (!dst1Stride) dst1Stride = width;
    // Rows that overlap their neighbours are written in order by the C form;
    // the pool's jobs would write them concurrently.
    const bool rowsFit = width <= dst0Stride && width <= dst1Stride && 2 * uint64_t(width) <= srcStride;
    if (!rowsFit || width < kMinDriverWidth || !allAligned(8, src, dst0, dst1, srcStride, dst0Stride, dst1Stride))
        orvDeinterleaveu8C(src, width, height, srcStride, dst0, dst0Stride, dst1, dst1Stride);
    else
        Deinterleaveu8_driver(src, width, height, srcStride, dst0, dst0Stride, dst1, dst1Stride);
}
}  // extern "C"
