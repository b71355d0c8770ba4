// Magnitude and phase of s16 vector planes: the entries and the shared
// driver.
#include "arith/magphase/magphase.h"
#include "orv_buffer.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"

ORV_LOG_FILE("orvikArithmZ");

namespace orv {

namespace {

constexpr uint32_t kMinRowsPool = 20;

template <class D>
orvStatus entry(const char* name, ORV_MAGPHASE_PARAMS(D)) {
    ORV_LOG_RT(1, "%s:src1=%p, width=%d, height=%d, src1Stride=%d, src2=%p, src2Stride=%d, dst=%p, dstStride=%d",
               name, (const void*)src1, (int)width, (int)height, (int)src1Stride, (const void*)src2, (int)src2Stride,
               (void*)dst, (int)dstStride);
    return PhaseMagWrapper(src1, width, height, src1Stride, src2, src2Stride, dst, dstStride, sizeof(D) == 2);
}

}  // namespace

orvStatus PhaseMagWrapper(const int16_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                          const int16_t* src2, uint32_t src2Stride, void* dst, uint32_t dstStride, int magnitude) {
    const char* name = "PhaseMagWrapper";
    const uint32_t e = magnitude ? 2 : 1;  // destination element size
    if (!checkPlanes(name, width, height, {{src1, &src1Stride, 2}, {src2, &src2Stride, 2}, {dst, &dstStride, e}}))
        return ORV_BAD_ARGUMENT;

    // 8-byte-aligned rows for the kernels, the width counted in groups of 4.
    // The kernels finish every row at the caller's width, so nothing past a
    // row (nor past the last row) is read or written.
    orvAlignedBuffer first, second;
    if (!alignedBuffer_acquire(&first, src1, 2, width, height, src1Stride, dst, e, dstStride, 8, 4)) {
        orv_err_printf(name, __LINE__);
        return ORV_OUT_OF_MEMORY;
    }
    if (!alignedBuffer_acquire(&second, src2, 2, width, height, src2Stride, first.dst, e, first.dstStride, 8, 4)) {
        if (first.block) _memAlignFree(first.block);
        orv_err_printf(name, __LINE__);
        return ORV_OUT_OF_MEMORY;
    }
    const auto* a = static_cast<const int16_t*>(first.src);
    const auto* b = static_cast<const int16_t*>(second.src);
    auto* d = static_cast<uint8_t*>(first.dst);
    const uint32_t as = first.srcStride, bs = second.srcStride, ds = first.dstStride;
    auto rows = [&](const Band& band) {
        const int16_t* ra = rowAt(a, band.first, as);
        const int16_t* rb = rowAt(b, band.first, bs);
        uint8_t* rd = rowAt(d, band.first, ds);
        if (magnitude)
            Magnitudes16(ra, width, band.count, as, rb, bs, reinterpret_cast<int16_t*>(rd), ds);
        else
            Phases16(ra, width, band.count, as, rb, bs, rd, ds);
    };
    if (height >= kMinRowsPool) {
        // MagnitudePhases16_worker: at most 12 jobs of rows, shared by every pool worker.
        BandPlan plan = poolPlan(kOrvLogFile, height, phaseMagRowsPerJob(height));
        plan.coordinatorHelps = true;
        runBands(plan, rows);
    } else {
        runInline(height, rows);
    }
    alignedBuffer_release(&second, width, height, first.dst, e, first.dstStride);
    alignedBuffer_release(&first, width, height, dst, e, dstStride);
    return ORV_SUCCESS;
}

}  // namespace orv

using orv::entry;

extern "C" {

ORVIK_API orvStatus orvMagnitudes16(ORV_MAGPHASE_PARAMS(int16_t)) {
    return entry("orvMagnitudes16", ORV_MAGPHASE_ARGS);
}
ORVIK_API orvStatus orvPhases16(ORV_MAGPHASE_PARAMS(uint8_t)) { return entry("orvPhases16", ORV_MAGPHASE_ARGS); }

}  // extern "C"
