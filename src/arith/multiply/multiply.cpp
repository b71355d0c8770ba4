// Element-wise multiply: entries, staging and pool split, the row
// operations of the exact products.
#include <algorithm>

#include "multiply.h"
#include "orv_buffer.h"
#include "orv_check.h"
#include "frame/halide/orv_halide.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"

// Multiplies two images element by element. The scaled products (u8, u8 to s16, s16) check
// strides, sizes, pointers and policy, pick a kernel by policy and scale direction, and usually
// pass through ElementMultiply_split, which aligns the images and spreads bands of rows over the
// pool. The two u8 variants first offer the call to a Halide pipeline. The exact products (u8 to
// u16, f32) instead describe their kernels in a RowOp table and let the shared row driver run it
// over bands. Strides are in bytes throughout.
ORV_LOG_FILE("orvikArithmZ");

namespace orv {
namespace {

// A height of 39 stays on the calling thread; 40 goes through ElementMultiply_split.
constexpr uint32_t kMinRowsPoolS16 = 40;  // orvElementMultiplys16: fewer rows run on the caller's thread
constexpr uint32_t kMinRowsPoolF32 = 40;
constexpr uint32_t kChunkRowsF32 = 40;
constexpr uint32_t kRowsPerJobU8U16 = 40;

// The scale factor is 8 bits wide here, while the entries take 32 bits, so callers must pass it
// through kernelScale first.
template <class S, class D>
using ScaledKernel = void (*)(const S* src1, uint32_t width, uint32_t height, uint32_t src1Stride, const S* src2,
                              uint32_t src2Stride, int8_t scaleFactor, D* dst, uint32_t dstStride);

// The kernels carry the scale factor in 8 bits; beyond +-32 every result is
// that of +-32 (see scaledProduct), so the clamp keeps them equal to the
// reference form.
inline int8_t kernelScale(int32_t s) { return int8_t(std::clamp(s, -32, 32)); }

// Called before the entries replace zero strides or round odd ones, so the log shows what the
// caller passed.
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
    // first covers src1 and the destination, second covers src2. Both may hold memory until
    // released, so an exit between the acquires must give back the first.
    orvAlignedBuffer first, second;
    if (!alignedBuffer_acquire(&first, src1, sizeof(S), width, height, src1Stride, dst, sizeof(D), dstStride, 8, 1)) {
        ORV_LOG(2, "ERROR: Something went wrong with scratch buffer initialization\n");
        return ORV_OUT_OF_MEMORY;
    }
    // The second source against the destination the first staging chose.
    if (!alignedBuffer_acquire(&second, src2, sizeof(S), width, height, src2Stride, first.dst, sizeof(D),
                               first.dstStride, 8, 1)) {
        // No kernel has run yet, so there is no result to hand back and freeing the block is
        // enough.
        if (first.block) _memAlignFree(first.block);
        ORV_LOG(2, "ERROR: Something went wrong with scratch buffer initialization\n");
        return ORV_OUT_OF_MEMORY;
    }
    // Pointers and strides are read back from the buffers because staging may have replaced the
    // caller's. From here on the original src1, src2, dst and their strides must not be used for
    // rows.
    const S* a = static_cast<const S*>(first.src);
    const S* b = static_cast<const S*>(second.src);
    D* d = static_cast<D*>(first.dst);
    const uint32_t as = first.srcStride, bs = second.srcStride, ds = first.dstStride;
    // A factor of 40 becomes 32 and -100 becomes -32; a bare cast to 8 bits would turn 256 into 0.
    const int8_t s8 = kernelScale(scaleFactor);

    BandPlan plan = poolPlan(kOrvLogFile, height, multiplyChunkRows(height, poolWorkers()));
    plan.coordinatorHelps = true;
    // Bands write disjoint rows, each starting band.first strides into its image. The lambda
    // captures locals by reference and the staging is released right after, so runBands must not
    // return before the last band is done.
    runBands(plan, [&](const Band& band) {
        kernel(rowAt(a, band.first, as), width, band.count, as, rowAt(b, band.first, bs), bs, s8,
               rowAt(d, band.first, ds), ds);
    });

    // Released in reverse order: second was acquired against first.dst, which has to exist until
    // this call is over. The release of first then names the caller's own destination.
    alignedBuffer_release(&second, width, height, first.dst, sizeof(D), first.dstStride);
    alignedBuffer_release(&first, width, height, dst, sizeof(D), dstStride);
    return ORV_SUCCESS;
}

// 0 keeps the low bits of the scaled product, 1 saturates it.
inline bool knownPolicy(int32_t policy) { return policy == 0 || policy == 1; }

// Rows of width elements of elemBytes bytes fit a stride (64-bit product).
inline bool rowFits(uint32_t width, uint32_t elemBytes, uint32_t stride) {
    // In 32 bits a width of 0x80000000 with 2-byte elements would wrap to 0 and appear to fit any
    // stride.
    return uint64_t(width) * elemBytes <= stride;
}

// The strides of the u8 and u8s16 products, a zero one taken as packed rows
// before any path is chosen (a row that does not fit 32 bits keeps 0, which
// holds no row).
struct ScaledStrides {
    uint32_t src1, src2, dst;
};
// For width 100, dstBytes 2 and strides 0, 128, 0 the result is 100, 128, 200. The source strides
// default to the plain width because these sources are bytes.
inline ScaledStrides packedRows(uint32_t width, uint32_t dstBytes, uint32_t src1, uint32_t src2, uint32_t dst) {
    return {src1 ? src1 : width, src2 ? src2 : width, dst ? dst : rowBytes(width, dstBytes)};
}

// ---- the exact products ----

// u8 x u8 -> u16: the WMU kernel (rows at any address) through the widening
// row driver, the scalar-unit kernel from 8 columns, the C form.
constexpr RowOp kMultiplyu8u16 = [] {
    RowOp op;
    op.shape = RowShape::TwoSrcWideDst;
    op.vector = [](const uint8_t* s1, const uint8_t* s2, uint32_t width, uint32_t stride, uint8_t* d, uint32_t vlen) {
        RowElementMultiplyu8u16_wmu_asm(s1, s2, width, stride, reinterpret_cast<uint16_t*>(d), vlen);
    };
    // Lets the driver hand over rows without regard to their alignment.
    op.vectorAnyAddress = true;
    // Handles a single row, so it takes no strides, whereas the C form below receives a row count
    // and steps through the rows itself.
    op.unit = [](const RowArgs& a, const uint8_t* const* s, uint8_t* d) {
        RowElementMultiplyu8u16_asm(s[0], a.width, s[1], reinterpret_cast<uint16_t*>(d));
    };
    op.unitMinWidth = 8;
    op.cform = [](const RowArgs& a, const uint8_t* const* s, uint8_t* d, uint32_t rows) {
        orvElementMultiplyu8u16C(s[0], a.width, rows, a.srcStride[0], s[1], a.srcStride[1],
                                 reinterpret_cast<uint16_t*>(d), a.dstStride);
    };
    return op;
}();

// f32: the scalar-unit kernel on 8-aligned rows, else the C form.
constexpr RowOp kMultiplyf32 = [] {
    // No vector kernel is set, which is why orvElementMultiplyf32 can pass a vector length of 0
    // and no scratch.
    RowOp op;
    op.elem = 4;
    op.unit = [](const RowArgs& a, const uint8_t* const* s, uint8_t* d) {
        RowElementMultiplyf32_asm(reinterpret_cast<const float*>(s[0]), a.width,
                                  reinterpret_cast<const float*>(s[1]), reinterpret_cast<float*>(d));
    };
    op.cform = [](const RowArgs& a, const uint8_t* const* s, uint8_t* d, uint32_t rows) {
        orvElementMultiplyf32C(reinterpret_cast<const float*>(s[0]), a.width, rows, a.srcStride[0],
                               reinterpret_cast<const float*>(s[1]), a.srcStride[1], reinterpret_cast<float*>(d),
                               a.dstStride);
    };
    return op;
}();

// A worker's band of orvElementMultiplyu8u16's generic job.
void multiplyu8u16Band(orvMTjob* job, uint32_t workerIndex) {
    // job->args points at the RowArgs on the stack of orvElementMultiplyu8u16; bands read it and
    // share it without copying.
    const JobBand b = jobBand(job, workerIndex);
    runRowOpBand(kMultiplyu8u16, *static_cast<const RowArgs*>(job->args), b.first, b.rows, b.vlen, b.scratch);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API orvStatus orvElementMultiplyu8(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                         const uint8_t* src2, uint32_t src2Stride, int32_t scaleFactor,
                                         orvOverflowPolicy policy, uint8_t* dst, uint32_t dstStride) {
    // Kept apart from the parameters so that traceScaled below still logs the caller's strides,
    // zeros included.
    const ScaledStrides st = packedRows(width, 1, src1Stride, src2Stride, dstStride);
    if (halidePath(width, height, {{st.src1, 1}, {st.src2, 1}, {st.dst, 1}}))
        return ORV_HALIDE_REPORT(halideElementMultiplyu8(src1, width, height, st.src1, src2, st.src2, scaleFactor,
                                                         policy, dst, st.dst, multiplyScaledRowsu8));
    traceScaled("orvElementMultiplyu8", src1, width, height, src1Stride, src2, src2Stride, scaleFactor, policy, dst,
                dstStride);
    src1Stride = st.src1;
    src2Stride = st.src2;
    dstStride = st.dst;
    // The order of the checks fixes the result when several apply: a short stride is refused
    // before the empty-image test, and an empty image succeeds even with null pointers.
    if (!rowFits(width, 1, src1Stride) || !rowFits(width, 1, src2Stride) || !rowFits(width, 1, dstStride))
        return ORV_BAD_ARGUMENT;
    if (!width || !height) return ORV_SUCCESS;
    if (!src1 || !src2 || !dst) return ORV_BAD_ARGUMENT;
    // From 9 up the policy makes no difference: the largest product, 255 * 255 = 65025, divided by
    // 512 rounds to 127. The test therefore comes before knownPolicy, and other policy values are
    // accepted here.
    if (scaleFactor > 8)
        return orvElementMultiplyu8C(src1, width, height, src1Stride, src2, src2Stride, scaleFactor, policy, dst,
                                     dstStride);
    if (!knownPolicy(policy)) return ORV_BAD_ARGUMENT;
    // One wrapping kernel serves both directions, while saturation has a kernel for each; a factor
    // of 0 counts as scaling up.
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
    // The destination has 2-byte elements, so a zero dstStride becomes twice the width.
    const ScaledStrides st = packedRows(width, 2, src1Stride, src2Stride, dstStride);
    if (halidePath(width, height, {{st.src1, 1}, {st.src2, 1}, {st.dst, 2}}))
        return ORV_HALIDE_REPORT(halideElementMultiplyu8s16(src1, width, height, st.src1, src2, st.src2, scaleFactor,
                                                            policy, dst, st.dst, multiplyScaledRowsu8s16));
    traceScaled("orvElementMultiplyu8s16", src1, width, height, src1Stride, src2, src2Stride, scaleFactor, policy,
                dst, dstStride);
    src1Stride = st.src1;
    src2Stride = st.src2;
    dstStride = st.dst;
    if (!rowFits(width, 1, src1Stride) || !rowFits(width, 1, src2Stride) || !rowFits(width, 2, dstStride))
        return ORV_BAD_ARGUMENT;
    if (!width || !height) return ORV_SUCCESS;
    if (!src1 || !src2 || !dst) return ORV_BAD_ARGUMENT;
    // Quotients (scaleFactor >= 1) fit whatever the policy; scaling up needs a known one.
    if (scaleFactor <= 0 && !knownPolicy(policy)) return ORV_BAD_ARGUMENT;
    // The wrapping kernel also serves quotients, since even a factor of 1 takes the largest
    // product to 32513, below the s16 limit of 32767. Saturation matters from 0 down, where 65025
    // itself no longer fits.
    const ScaledKernel<uint8_t, int16_t> kernel = scaleFactor <= 0 && policy == 1
                                                      ? elementMultiplyu8s16_sat_scaleUp_asm
                                                      : elementMultiplyu8s16_wrap_asm;
    // An odd destination stride is rounded down, 201 to 200. The rows still fit, because width * 2
    // is even and was checked against the unrounded stride.
    return ElementMultiply_split(src1, width, height, src1Stride, src2, src2Stride, scaleFactor, dst,
                                 dstStride & ~1u, kernel);
}

// Unlike the u8 entries, this one has no Halide path and no default for a zero stride, which is
// refused unless the width is 0.
ORVIK_API orvStatus orvElementMultiplys16(const int16_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                          const int16_t* src2, uint32_t src2Stride, int32_t scaleFactor,
                                          orvOverflowPolicy policy, int16_t* dst, uint32_t dstStride) {
    traceScaled("orvElementMultiplys16", src1, width, height, src1Stride, src2, src2Stride, scaleFactor, policy, dst,
                dstStride);
    if (!rowFits(width, 2, src1Stride) || !rowFits(width, 2, src2Stride) || !rowFits(width, 2, dstStride))
        return ORV_BAD_ARGUMENT;
    if (!width || !height) return ORV_SUCCESS;
    if (!src1 || !src2 || !dst) return ORV_BAD_ARGUMENT;
    // Needed for every scale factor: -32768 * -32768 is 2^30, and halving it still leaves far more
    // than s16 holds, so quotients can overflow too.
    if (!knownPolicy(policy)) return ORV_BAD_ARGUMENT;
    // 16-bit rows step by their stride rounded down to even on every path.
    src1Stride &= ~1u;
    src2Stride &= ~1u;
    dstStride &= ~1u;
    // One saturating kernel covers both scale directions here.
    const ScaledKernel<int16_t, int16_t> kernel = policy == 0 ? elementMultiplys16_wrap_asm : elementMultiplys16_sat_asm;
    // Small images avoid staging altogether. The strides are tested along with the pointers, since
    // an aligned first row keeps later rows aligned only if the stride is a multiple of 8. The C
    // form gets the unclamped factor; the kernel needs it narrowed.
    if (height < kMinRowsPoolS16) {
        // ElementMultiplys16_singleThread: the kernel in place when everything is 8-byte aligned.
        if (!allAligned(8, src1, src2, dst, src1Stride, src2Stride, dstStride))
            return orvElementMultiplys16C(src1, width, height, src1Stride, src2, src2Stride, scaleFactor, policy, dst,
                                          dstStride);
        kernel(src1, width, height, src1Stride, src2, src2Stride, kernelScale(scaleFactor), dst, dstStride);
        return ORV_SUCCESS;
    }
    // Alignment is not tested on this path because the staging provides it.
    return ElementMultiply_split(src1, width, height, src1Stride, src2, src2Stride, scaleFactor, dst, dstStride,
                                 kernel);
}

ORVIK_API void orvElementMultiplyu8u16(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                       const uint8_t* src2, uint32_t src2Stride, uint16_t* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src1=%p, width=%d, height=%d, src1Stride=%d, src2=%p, src2Stride=%d, dst=%p, dstStride=%d",
               "orvElementMultiplyu8u16", (const void*)src1, (int)width, (int)height, (int)src1Stride,
               (const void*)src2, (int)src2Stride, (void*)dst, (int)dstStride);
    // The strides go in by address, so the RowArgs below must be filled from them after this call.
    // With no status to return, a refusal simply ends the function.
    if (!checkPlanes("orvElementMultiplyu8u16", width, height,
                     {{src1, &src1Stride, 1}, {src2, &src2Stride, 1}, {dst, &dstStride, 2}}))
        return;
    // The u16 rows step by the stride rounded down to even on every path.
    RowArgs a{.src = {src1, src2}, .srcStride = {src1Stride, src2Stride}, .dst = dst, .dstStride = dstStride & ~1u,
               .width = width, .height = height};
    // The scratch size comes from the same RowOp and arguments that multiplyu8u16Band later runs
    // with; change them together. Since args is a local, runJob has to finish its workers before
    // returning.
    runJob(JobSetup{.name = "orvElementMultiplyu8u16",
                   .rows = height,
                   .args = &a,
                   .fn = multiplyu8u16Band,
                   .scratchPerWorker = rowOpScratchBytes(kMultiplyu8u16, a),
                   .rowsPerJob = kRowsPerJobU8U16});
}

// The pool (AddMulf32_launch: 40-row chunks on every worker, no WMU) only
// for rows the scalar-unit kernel takes; others run on the caller's thread
// in the C form.
ORVIK_API void orvElementMultiplyf32(const float* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                     const float* src2, uint32_t src2Stride, float* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src1=%p, width=%d, height=%d, src1Stride=%d, src2=%p, src2Stride=%d, dst=%p, dstStride=%d",
               "orvElementMultiplyf32", (const void*)src1, (int)width, (int)height, (int)src1Stride,
               (const void*)src2, (int)src2Stride, (void*)dst, (int)dstStride);
    if (!checkPlanes("orvElementMultiplyf32", width, height,
                     {{src1, &src1Stride, 4}, {src2, &src2Stride, 4}, {dst, &dstStride, 4}}))
        return;
    const RowArgs a{.src = {src1, src2}, .srcStride = {src1Stride, src2Stride}, .dst = dst, .dstStride = dstStride,
                     .width = width, .height = height};
    // Pointers and strides must all meet the kernel's alignment, otherwise some row would miss it;
    // a height below 40 is not split either.
    if (height >= kMinRowsPoolF32 && allAligned(kMultiplyf32.unitAlign, src1, src2, dst, src1Stride, src2Stride,
                                                dstStride)) {
        ORV_LOG_RT(2, "Multi-threaded implementation of orvElementMultiplyf32");
        runRowOpBands(poolPlan(kOrvLogFile, height, kChunkRowsF32), kMultiplyf32, a);
    } else {
        // Runs the whole image as one band from row 0, with neither vector length nor scratch, as
        // kMultiplyf32 has no vector kernel.
        runRowOpBand(kMultiplyf32, a, 0, height, 0, nullptr);
    }
}

}  // extern "C"
