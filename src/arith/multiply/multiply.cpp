// Element-wise multiply: entries, staging and pool split, scalar-unit
// kernels and reference forms.
#include <algorithm>

#include "orv_buffer.h"
#include "orv_check.h"
#include "orv_halide.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orv_mtjob.h"
#include "multiply.h"
#include "orv_rowdrv.h"

ORV_LOG_FILE("orvikArithmZ");

// ---- scalar-unit kernels ----

#define ORV_MULTIPLY_KERNEL(name, S, D, rowsFn, saturate)                                                           \
    extern "C" ORVIK_API void name(const S* src1, uint32_t width, uint32_t height, uint32_t src1Stride,            \
                                   const S* src2, uint32_t src2Stride, int8_t scaleFactor, D* dst,                 \
                                   uint32_t dstStride) {                                                           \
        orv::rowsFn(src1, src1Stride, src2, src2Stride, dst, dstStride, width, height, scaleFactor, saturate);     \
    }
ORV_MULTIPLY_KERNEL(elementMultiplyu8_wrap_asm, uint8_t, uint8_t, multiplyScaledRowsu8, false)
ORV_MULTIPLY_KERNEL(elementMultiplyu8_sat_scaleDown_asm, uint8_t, uint8_t, multiplyScaledRowsu8, true)
ORV_MULTIPLY_KERNEL(elementMultiplyu8_sat_scaleUp_asm, uint8_t, uint8_t, multiplyScaledRowsu8, true)
ORV_MULTIPLY_KERNEL(elementMultiplyu8s16_wrap_asm, uint8_t, int16_t, multiplyScaledRowsu8s16, false)
ORV_MULTIPLY_KERNEL(elementMultiplyu8s16_sat_scaleUp_asm, uint8_t, int16_t, multiplyScaledRowsu8s16, true)
ORV_MULTIPLY_KERNEL(elementMultiplys16_wrap_asm, int16_t, int16_t, multiplyScaledRowss16, false)
ORV_MULTIPLY_KERNEL(elementMultiplys16_sat_asm, int16_t, int16_t, multiplyScaledRowss16, true)
#undef ORV_MULTIPLY_KERNEL

extern "C" ORVIK_API void RowElementMultiplyu8u16_asm(const uint8_t* src1, uint32_t width, const uint8_t* src2,
                                                      uint16_t* dst) {
    orv::multiplyRowsu8u16(src1, 0, src2, 0, dst, 0, width, 1);
}

extern "C" ORVIK_API void RowElementMultiplyf32_asm(const float* src1, uint32_t width, const float* src2, float* dst) {
    orv::multiplyRowsf32(src1, 0, src2, 0, dst, 0, width, 1);
}

// ---- reference forms ----

extern "C" ORVIK_API orvStatus orvElementMultiplyu8C(const uint8_t* src1, uint32_t width, uint32_t height,
                                                     uint32_t src1Stride, const uint8_t* src2, uint32_t src2Stride,
                                                     int32_t scaleFactor, orvOverflowPolicy policy, uint8_t* dst,
                                                     uint32_t dstStride) {
    return orv::scaledMultiplyC(src1, width, height, src1Stride, src2, src2Stride, scaleFactor, policy, dst,
                                dstStride);
}

extern "C" ORVIK_API orvStatus orvElementMultiplys16C(const int16_t* src1, uint32_t width, uint32_t height,
                                                      uint32_t src1Stride, const int16_t* src2, uint32_t src2Stride,
                                                      int32_t scaleFactor, orvOverflowPolicy policy, int16_t* dst,
                                                      uint32_t dstStride) {
    return orv::scaledMultiplyC(src1, width, height, src1Stride, src2, src2Stride, scaleFactor, policy, dst,
                                dstStride);
}

extern "C" ORVIK_API void orvElementMultiplyu8u16C(const uint8_t* src1, uint32_t width, uint32_t height,
                                                   uint32_t src1Stride, const uint8_t* src2, uint32_t src2Stride,
                                                   uint16_t* dst, uint32_t dstStride) {
    orv::binaryRows<uint8_t, uint16_t>(src1, src2, width, height, src1Stride, src2Stride, dst, dstStride & ~1u,
                                       [](uint8_t a, uint8_t b) { return uint16_t(a * b); });
}

extern "C" ORVIK_API void orvElementMultiplyf32C(const float* src1, uint32_t width, uint32_t height,
                                                 uint32_t src1Stride, const float* src2, uint32_t src2Stride,
                                                 float* dst, uint32_t dstStride) {
    orv::binaryRows<float>(src1, src2, width, height, src1Stride & ~3u, src2Stride & ~3u, dst, dstStride & ~3u,
                           [](float a, float b) { return a * b; });
}

namespace orv {
namespace {

constexpr uint32_t kMinRowsPoolS16 = 40;  // orvElementMultiplys16: fewer rows run on the caller's thread
constexpr uint32_t kMinRowsPoolF32 = 40;
constexpr uint32_t kChunkRowsF32 = 40;
constexpr uint32_t kRowsPerJobU8U16 = 40;

template <class S, class D>
using ScaledKernel = void (*)(const S* src1, uint32_t width, uint32_t height, uint32_t src1Stride, const S* src2,
                              uint32_t src2Stride, int8_t scaleFactor, D* dst, uint32_t dstStride);

template <class T>
inline T* rowAt(T* base, uint32_t y, uint32_t stride) {
    using B = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
    return reinterpret_cast<T*>(reinterpret_cast<B*>(base) + size_t(y) * stride);
}

// The kernels carry the scale factor in 8 bits; beyond +-32 every result is
// that of +-32 (see scaledProduct), so the clamp keeps them equal to the
// reference form.
inline int8_t kernelScale(int32_t s) { return int8_t(std::clamp(s, -32, 32)); }

void traceScaled(const char* name, const void* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                 const void* src2, uint32_t src2Stride, int32_t scaleFactor, int32_t policy, const void* dst,
                 uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src1=%p, width=%d, height=%d, src1Stride=%d, src2=%p, src2Stride=%d, scaleFactor=%d, policy=%d",
               name, src1, (int)width, (int)height, (int)src1Stride, src2, (int)src2Stride, (int)scaleFactor,
               (int)policy);
    ORV_LOG_RT(1, "%s:dst=%p, dstStride=%d", name, dst, (int)dstStride);
}

// Stages the images into 8-byte-aligned rows where they are not, runs the
// kernel over the pool in chunks of rows and releases the staging.
template <class S, class D>
orvStatus ElementMultiply_split(const S* src1, uint32_t width, uint32_t height, uint32_t src1Stride, const S* src2,
                                uint32_t src2Stride, int32_t scaleFactor, D* dst, uint32_t dstStride,
                                ScaledKernel<S, D> kernel) {
    orvAlignedBuffer first, second;
    if (!alignedBuffer_acquire(&first, src1, sizeof(S), width, height, src1Stride, dst, sizeof(D), dstStride, 8, 1)) {
        ORV_LOG(2, "ERROR: Something went wrong with scratch buffer initialization\n");
        return ORV_OUT_OF_MEMORY;
    }
    // The second source against the destination the first staging chose.
    if (!alignedBuffer_acquire(&second, src2, sizeof(S), width, height, src2Stride, first.dst, sizeof(D),
                               first.dstStride, 8, 1)) {
        if (first.block) _memAlignFree(first.block);
        ORV_LOG(2, "ERROR: Something went wrong with scratch buffer initialization\n");
        return ORV_OUT_OF_MEMORY;
    }
    const S* a = static_cast<const S*>(first.src);
    const S* b = static_cast<const S*>(second.src);
    D* d = static_cast<D*>(first.dst);
    const uint32_t as = first.srcStride, bs = second.srcStride, ds = first.dstStride;
    const int8_t s8 = kernelScale(scaleFactor);

    BandPlan plan = poolPlan(kOrvLogFile, height, multiplyChunkRows(height, poolWorkers()));
    runBands(plan, [&](const Band& band) {
        kernel(rowAt(a, band.first, as), width, band.count, as, rowAt(b, band.first, bs), bs, s8,
               rowAt(d, band.first, ds), ds);
    });

    alignedBuffer_release(&second, width, height, first.dst, sizeof(D), first.dstStride);
    alignedBuffer_release(&first, width, height, dst, sizeof(D), dstStride);
    return ORV_SUCCESS;
}

inline bool knownPolicy(int32_t policy) { return policy == 0 || policy == 1; }

// ---- orvElementMultiplyu8u16 on the generic framework ----

struct U8U16Args {
    const uint8_t* src1;
    uint32_t width, height, src1Stride;
    const uint8_t* src2;
    uint32_t src2Stride, dstStride;
    uint16_t* dst;
};

void rowMultiplyu8u16Wmu(const uint8_t* s1, const uint8_t* s2, uint32_t width, uint32_t stride, uint8_t* d,
                         uint32_t vlen) {
    RowElementMultiplyu8u16_wmu_asm(s1, s2, width, stride, reinterpret_cast<uint16_t*>(d), vlen);
}

void ElementMultiplyu8u16_rowWorker(orvMTjob* job, uint32_t workerIndex) {
    job->workerStatus[workerIndex] = 0;
    const U8U16Args& a = *static_cast<const U8U16Args*>(job->args);
    uint32_t first, end;
    orvMTjobRows(job, workerIndex, &first, &end);
    if (first >= end) return;
    const uint32_t rows = end - first;
    const uint32_t ds = a.dstStride & ~1u;  // the u16 rows step by the stride rounded down to even
    const uint8_t* s1 = a.src1 + size_t(first) * a.src1Stride;
    const uint8_t* s2 = a.src2 + size_t(first) * a.src2Stride;
    uint16_t* d = rowAt(a.dst, first, ds);
    uint8_t* scratch = orvMTjobScratch(job, workerIndex);
    const int32_t vlen = job->lockResult[workerIndex];
    if (scratch && vlen > 0) {
        rowdrv_twoSrcOneWideDst(s1, a.width, rows, a.src1Stride, s2, a.src2Stride, d, a.dstStride, uint32_t(vlen),
                                scratch, rowMultiplyu8u16Wmu);
    } else if (a.width >= 8 && allAligned(8, s1, s2, d, a.src1Stride, a.src2Stride, ds)) {
        for (uint32_t y = 0; y < rows; ++y)
            RowElementMultiplyu8u16_asm(s1 + size_t(y) * a.src1Stride, a.width, s2 + size_t(y) * a.src2Stride,
                                        rowAt(d, y, ds));
    } else {
        orvElementMultiplyu8u16C(s1, a.width, rows, a.src1Stride, s2, a.src2Stride, d, ds);
    }
}

// Per-worker scratch of the unaligned-row driver: R(s) per image.
inline uint32_t driverScratch(uint32_t stride) { return (stride + 511) & ~127u; }

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API orvStatus orvElementMultiplyu8(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                         const uint8_t* src2, uint32_t src2Stride, int32_t scaleFactor,
                                         orvOverflowPolicy policy, uint8_t* dst, uint32_t dstStride) {
    if (halideGate(width, height))
        return ORV_HALIDE_REPORT(halideElementMultiplyu8(src1, width, height, src1Stride, src2, src2Stride,
                                                         scaleFactor, policy, dst, dstStride));
    traceScaled("orvElementMultiplyu8", src1, width, height, src1Stride, src2, src2Stride, scaleFactor, policy, dst,
                dstStride);
    if (width > src1Stride || width > src2Stride || width > dstStride) return ORV_BAD_ARGUMENT;
    if (!width || !height) return ORV_SUCCESS;
    if (!src1 || !src2 || !dst) return ORV_BAD_ARGUMENT;
    if (scaleFactor > 8)
        return orvElementMultiplyu8C(src1, width, height, src1Stride, src2, src2Stride, scaleFactor, policy, dst,
                                     dstStride);
    if (!knownPolicy(policy)) return ORV_BAD_ARGUMENT;
    const ScaledKernel<uint8_t, uint8_t> kernel = policy == 0        ? elementMultiplyu8_wrap_asm
                                                  : scaleFactor >= 1 ? elementMultiplyu8_sat_scaleDown_asm
                                                                     : elementMultiplyu8_sat_scaleUp_asm;
    return ElementMultiply_split(src1, width, height, src1Stride, src2, src2Stride, scaleFactor, dst, dstStride,
                                 kernel);
}

ORVIK_API orvStatus orvElementMultiplyu8s16(const uint8_t* src1, uint32_t width, uint32_t height,
                                            uint32_t src1Stride, const uint8_t* src2, uint32_t src2Stride,
                                            int32_t scaleFactor, orvOverflowPolicy policy, int16_t* dst,
                                            uint32_t dstStride) {
    if (halideGate(width, height))
        return ORV_HALIDE_REPORT(halideElementMultiplyu8s16(src1, width, height, src1Stride, src2, src2Stride,
                                                            scaleFactor, policy, dst, dstStride));
    traceScaled("orvElementMultiplyu8s16", src1, width, height, src1Stride, src2, src2Stride, scaleFactor, policy,
                dst, dstStride);
    if (width > src1Stride || width > src2Stride || 2 * width > dstStride) return ORV_BAD_ARGUMENT;
    if (!width || !height) return ORV_SUCCESS;
    if (!src1 || !src2 || !dst) return ORV_BAD_ARGUMENT;
    // Quotients (scaleFactor >= 1) fit whatever the policy; scaling up needs a known one.
    if (scaleFactor <= 0 && !knownPolicy(policy)) return ORV_BAD_ARGUMENT;
    const ScaledKernel<uint8_t, int16_t> kernel = scaleFactor <= 0 && policy == 1
                                                      ? elementMultiplyu8s16_sat_scaleUp_asm
                                                      : elementMultiplyu8s16_wrap_asm;
    return ElementMultiply_split(src1, width, height, src1Stride, src2, src2Stride, scaleFactor, dst,
                                 dstStride & ~1u, kernel);
}

ORVIK_API orvStatus orvElementMultiplys16(const int16_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                          const int16_t* src2, uint32_t src2Stride, int32_t scaleFactor,
                                          orvOverflowPolicy policy, int16_t* dst, uint32_t dstStride) {
    traceScaled("orvElementMultiplys16", src1, width, height, src1Stride, src2, src2Stride, scaleFactor, policy, dst,
                dstStride);
    if (2 * width > src1Stride || 2 * width > src2Stride || 2 * width > dstStride) return ORV_BAD_ARGUMENT;
    if (!width || !height) return ORV_SUCCESS;
    if (!src1 || !src2 || !dst) return ORV_BAD_ARGUMENT;
    if (!knownPolicy(policy)) return ORV_BAD_ARGUMENT;
    // 16-bit rows step by their stride rounded down to even on every path.
    src1Stride &= ~1u;
    src2Stride &= ~1u;
    dstStride &= ~1u;
    const ScaledKernel<int16_t, int16_t> kernel = policy == 0 ? elementMultiplys16_wrap_asm : elementMultiplys16_sat_asm;
    if (height < kMinRowsPoolS16) {
        // ElementMultiplys16_singleThread: the kernel in place when everything is 8-byte aligned.
        if (!allAligned(8, src1, src2, dst, src1Stride, src2Stride, dstStride))
            return orvElementMultiplys16C(src1, width, height, src1Stride, src2, src2Stride, scaleFactor, policy, dst,
                                          dstStride);
        kernel(src1, width, height, src1Stride, src2, src2Stride, kernelScale(scaleFactor), dst, dstStride);
        return ORV_SUCCESS;
    }
    return ElementMultiply_split(src1, width, height, src1Stride, src2, src2Stride, scaleFactor, dst, dstStride,
                                 kernel);
}

ORVIK_API void orvElementMultiplyu8u16(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                       const uint8_t* src2, uint32_t src2Stride, uint16_t* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src1=%p, width=%d, height=%d, src1Stride=%d, src2=%p, src2Stride=%d, dst=%p, dstStride=%d",
               "orvElementMultiplyu8u16", (const void*)src1, (int)width, (int)height, (int)src1Stride,
               (const void*)src2, (int)src2Stride, (void*)dst, (int)dstStride);
    if (!dstStride) dstStride = 2 * width;
    if (!src2Stride) src2Stride = width;
    if (!src1Stride) src1Stride = width;
    ORV_CHECK(2 * width <= dstStride, "orvElementMultiplyu8u16");
    ORV_CHECK(width <= src2Stride, "orvElementMultiplyu8u16");
    ORV_CHECK(width <= src1Stride, "orvElementMultiplyu8u16");
    ORV_CHECK(height, "orvElementMultiplyu8u16");
    ORV_CHECK(width, "orvElementMultiplyu8u16");
    ORV_CHECK(src1 && src2 && dst, "orvElementMultiplyu8u16");

    U8U16Args args{src1, width, height, src1Stride, src2, src2Stride, dstStride, dst};
    orvMTjob job;
    orvMTjobInit(&job, height);
    orvMTjobSetName(&job, "orvElementMultiplyu8u16");
    job.args = &args;
    job.fptr = ElementMultiplyu8u16_rowWorker;
    job.lockPolicy = 2;
    job.userIsWMUoptimized = 1;
    job.needScratch = 1;
    job.scratchBytesPerWorker = driverScratch(src1Stride) + driverScratch(src2Stride) + driverScratch(dstStride);
    job.rowsPerJobRequest = kRowsPerJobU8U16;
    orvMTjobRun(&job);
}

ORVIK_API void orvElementMultiplyf32(const float* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                     const float* src2, uint32_t src2Stride, float* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src1=%p, width=%d, height=%d, src1Stride=%d, src2=%p, src2Stride=%d, dst=%p, dstStride=%d",
               "orvElementMultiplyf32", (const void*)src1, (int)width, (int)height, (int)src1Stride,
               (const void*)src2, (int)src2Stride, (void*)dst, (int)dstStride);
    ORV_CHECK(height, "orvElementMultiplyf32");
    ORV_CHECK(width, "orvElementMultiplyf32");
    ORV_CHECK(src1 && src2 && dst, "orvElementMultiplyf32");
    const uint32_t rowBytes = 4 * width;
    if (!src1Stride) src1Stride = rowBytes;
    if (!src2Stride) src2Stride = rowBytes;
    if (!dstStride) dstStride = rowBytes;
    ORV_CHECK(src1Stride >= rowBytes, "orvElementMultiplyf32");
    ORV_CHECK(src2Stride >= rowBytes, "orvElementMultiplyf32");
    ORV_CHECK(dstStride >= rowBytes, "orvElementMultiplyf32");

    if (!allAligned(8, src1, src2, dst, src1Stride, src2Stride, dstStride)) {
        orvElementMultiplyf32C(src1, width, height, src1Stride, src2, src2Stride, dst, dstStride);
        return;
    }
    auto rows = [&](const Band& b) {
        for (uint32_t y = b.first; y < b.first + b.count; ++y)
            RowElementMultiplyf32_asm(rowAt(src1, y, src1Stride), width, rowAt(src2, y, src2Stride),
                                      rowAt(dst, y, dstStride));
    };
    if (height < kMinRowsPoolF32) {
        runInline(height, rows);
        return;
    }
    ORV_LOG_RT(2, "Multi-threaded implementation of orvElementMultiplyf32");
    // AddMulf32_launch: 40-row chunks on every pool worker, no WMU.
    BandPlan plan = poolPlan(kOrvLogFile, height, kChunkRowsF32);
    runBands(plan, rows);
}

}  // extern "C"
