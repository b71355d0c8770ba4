// Image difference: entries, row functions, scalar-unit kernels and the
// reference forms.
#include <cstdint>
#include <cstring>

#include "orv_check.h"
#include "arith/imagediff/imagediff.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orv_mtjob.h"
#include "orv_rowdrv.h"

ORV_LOG_FILE("orvikImageDiffZ");

namespace orv {
namespace {

constexpr uint32_t kChunkRowsF32 = 80;     // rows per chunk of orvImageDifff32
constexpr uint32_t kMinRowsPoolU8F32 = 16; // orvImageDiffu8f32: fewer rows run on the caller's thread

// Staged bytes of an image in a worker's scratch: its stride plus 384,
// rounded up to a multiple of 128.
constexpr uint64_t stagedBytes(uint32_t stride) { return (uint64_t(stride) + 511u) & ~uint64_t(127); }

constexpr char kTrace[] = "%s:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d";

// Argument block of the framework functions.
struct DiffArgs {
    const uint8_t* src1;
    uint32_t width;
    uint32_t height;
    uint32_t src1Stride;
    const uint8_t* src2;
    uint32_t src2Stride;
    uint8_t* dst;
    uint32_t dstStride;
};

// One framework function: its source and destination elements, vector row
// kernel, scalar-unit kernel with the width it needs (at least MinWidth, a
// multiple of 8 when Words8), and reference form. The scalar dispatch takes
// the scalar-unit kernel where its rules hold, else the reference loop.
template <class S, class D, auto Wmu, auto Kernel, auto CForm, uint32_t MinWidth, bool Words8>
struct DiffKind {
    static constexpr uint32_t kElem = sizeof(S);
    static void wmu(const uint8_t* a, const uint8_t* b, uint32_t n, uint32_t s, uint8_t* d, uint32_t vlen) {
        Wmu(reinterpret_cast<const S*>(a), reinterpret_cast<const S*>(b), n, s, reinterpret_cast<D*>(d), vlen);
    }
    static void scalar(const uint8_t* a, const uint8_t* b, uint32_t w, uint32_t rows, uint32_t ss, uint8_t* d,
                       uint32_t ds) {
        const auto* x = reinterpret_cast<const S*>(a);
        const auto* y = reinterpret_cast<const S*>(b);
        auto* o = reinterpret_cast<D*>(d);
        if (w >= MinWidth && (!Words8 || w % 8 == 0) && allAligned(8, a, b, ss, d, ds))
            Kernel(x, y, w, rows, ss, o, ds);
        else
            CForm(x, y, w, rows, ss, o, ds);
    }
};
using DiffU8 = DiffKind<uint8_t, uint8_t, ImageDiffu8ZAligned_wmu_asm, imageDiffu8Z, orvImageDiffu8C, 16, false>;
using DiffU8S8 =
    DiffKind<uint8_t, int8_t, ImageDiffu8s8ZAligned_wmu_asm, imageDiffu8s8Z, orvImageDiffu8s8C, 16, true>;
using DiffS16 = DiffKind<int16_t, int16_t, ImageDiffs16ZAligned_wmu_asm, imageDiffs16Z, orvImageDiffs16C, 8, false>;

// Row function: the worker's band through the row driver when it holds a
// context and has scratch, else through the scalar dispatch.
template <class Kind>
void diffRows(orvMTjob* job, uint32_t id) {
    job->workerStatus[id] = 0;
    const DiffArgs& a = *static_cast<const DiffArgs*>(job->args);
    uint32_t first, end;
    orvMTjobRows(job, id, &first, &end);
    if (first >= end) return;
    const uint8_t* s1 = a.src1 + size_t(first) * a.src1Stride;
    const uint8_t* s2 = a.src2 + size_t(first) * a.src2Stride;
    uint8_t* d = a.dst + size_t(first) * a.dstStride;
    uint8_t* scratch = orvMTjobScratch(job, id);
    if (scratch && job->lockResult[id] > 0)
        rowdrv_twoSrcOneDst(s1, Kind::kElem * a.width, end - first, a.src1Stride, s2, a.src2Stride, d, a.dstStride,
                            uint32_t(job->lockResult[id]), scratch, Kind::wmu);
    else
        Kind::scalar(s1, s2, a.width, end - first, a.src1Stride, d, a.dstStride);
}

// Entry checks after the stride defaults; false on a failure (reported).
bool diffChecks(const char* name, const void* src1, const void* src2, uint32_t width, uint32_t height,
                uint32_t& srcStride, uint32_t srcElem, void* dst, uint32_t& dstStride, uint32_t dstElem) {
    const uint64_t srcRow = uint64_t(srcElem) * width, dstRow = uint64_t(dstElem) * width;
    if (!srcStride) srcStride = uint32_t(srcRow);
    if (!dstStride) dstStride = uint32_t(dstRow);
    ORV_CHECK(src1, name, false);
    ORV_CHECK(src2, name, false);
    ORV_CHECK(width, name, false);
    ORV_CHECK(height, name, false);
    ORV_CHECK(dst, name, false);
    ORV_CHECK(srcRow <= UINT32_MAX && srcStride >= srcRow, name, false);
    ORV_CHECK(dstRow <= UINT32_MAX && dstStride >= dstRow, name, false);
    return true;
}

// The framework functions: trace, checks, then one job over the rows.
template <class Kind>
void imageDiffJob(const char* name, const void* src1, const void* src2, uint32_t width, uint32_t height,
                  uint32_t srcStride, void* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, kTrace, name, src1, src2, (int)width, (int)height, (int)srcStride, dst, (int)dstStride);
    if (!diffChecks(name, src1, src2, width, height, srcStride, Kind::kElem, dst, dstStride, Kind::kElem)) return;
    // Rows of wider elements start at whole elements on every path.
    srcStride -= srcStride % Kind::kElem;
    dstStride -= dstStride % Kind::kElem;

    DiffArgs args{bytes(src1), width, height, srcStride, bytes(src2), srcStride, bytes(dst), dstStride};
    orvMTjob job;
    orvMTjobInit(&job, height);
    orvMTjobSetName(&job, name);
    job.args = &args;
    job.fptr = diffRows<Kind>;
    job.lockPolicy = 2;
    job.forceSingleThread = 0;
    job.userIsWMUoptimized = 1;
    // Strides too large for a 32-bit scratch size leave the job without
    // scratch: every worker then takes the scalar dispatch.
    const uint64_t scratch = 2 * stagedBytes(srcStride) + stagedBytes(dstStride);
    job.needScratch = scratch <= UINT32_MAX;
    job.scratchBytesPerWorker = job.needScratch ? uint32_t(scratch) : 0;
    orvMTjobRun(&job);
}

// A scalar-unit kernel: the reference loop, run only when src1, src2, dst
// and both strides are multiples of 8 (else nothing is written).
template <auto CForm, class S, class D>
void whenWords8(const S* a, const S* b, uint32_t w, uint32_t rows, uint32_t ss, D* d, uint32_t ds) {
    if (allAligned(8, a, b, d, ss, ds)) CForm(a, b, w, rows, ss, d, ds);
}

template <class T>
const T* rowAt(const T* p, uint32_t y, uint32_t strideElems) {
    return p + size_t(y) * strideElems;
}

}  // namespace

}  // namespace orv

using namespace orv;

extern "C" {

// ---- entries ----

ORVIK_API void orvImageDiffu8_v2(const uint8_t* src1, const uint8_t* src2, uint32_t srcWidth, uint32_t srcHeight,
                                 uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    imageDiffJob<DiffU8>("orvImageDiffu8_v2", src1, src2, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API void orvImageDiffu8(const uint8_t* src1, const uint8_t* src2, uint32_t srcWidth, uint32_t srcHeight,
                              uint8_t* dst) {
    ORV_LOG_RT(1, "%s:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, dst=%p", "orvImageDiffu8", (const void*)src1,
               (const void*)src2, (int)srcWidth, (int)srcHeight, (void*)dst);
    orvImageDiffu8_v2(src1, src2, srcWidth, srcHeight, srcWidth, dst, srcWidth);
}

ORVIK_API void orvImageDiffs16(const int16_t* src1, const int16_t* src2, uint32_t srcWidth, uint32_t srcHeight,
                               uint32_t srcStride, int16_t* dst, uint32_t dstStride) {
    imageDiffJob<DiffS16>("orvImageDiffs16", src1, src2, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API void orvImageDiffu8s8(const uint8_t* src1, const uint8_t* src2, uint32_t srcWidth, uint32_t srcHeight,
                                uint32_t srcStride, int8_t* dst, uint32_t dstStride) {
    imageDiffJob<DiffU8S8>("orvImageDiffu8s8", src1, src2, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API void orvImageDifff32(const float* src1, const float* src2, uint32_t srcWidth, uint32_t srcHeight,
                               uint32_t srcStride, float* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, kTrace, "orvImageDifff32", (const void*)src1, (const void*)src2, (int)srcWidth, (int)srcHeight,
               (int)srcStride, (void*)dst, (int)dstStride);
    if (!diffChecks("orvImageDifff32", src1, src2, srcWidth, srcHeight, srcStride, 4, dst, dstStride, 4)) return;
    const uint32_t ss = srcStride / 4, ds = dstStride / 4;  // whole elements
    const bool kernel = srcWidth > 3 && allAligned(8, src1, src2, dst, 4 * ss, 4 * ds);
    BandPlan plan = poolPlan(kOrvLogFile, srcHeight, kChunkRowsF32);
    runBands(plan, [&](const Band& b) {
        const float* a = rowAt(src1, b.first, ss);
        const float* c = rowAt(src2, b.first, ss);
        float* d = dst + size_t(b.first) * ds;
        if (kernel)
            ImageDifff32Z_asm(a, c, srcWidth, b.count, ss, d, ds);
        else
            orvImageDifff32C(a, c, srcWidth, b.count, 4 * ss, d, 4 * ds);
    });
}

ORVIK_API void orvImageDiffu8f32(const uint8_t* src1, const uint8_t* src2, uint32_t srcWidth, uint32_t srcHeight,
                                 uint32_t srcStride, float* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, kTrace, "orvImageDiffu8f32", (const void*)src1, (const void*)src2, (int)srcWidth, (int)srcHeight,
               (int)srcStride, (void*)dst, (int)dstStride);
    if (!diffChecks("orvImageDiffu8f32", src1, src2, srcWidth, srcHeight, srcStride, 1, dst, dstStride, 4)) return;
    const uint32_t ds = dstStride / 4;  // whole elements
    auto band = [&](const Band& b) {
        orvImageDiffu8f32C(rowAt(src1, b.first, srcStride), rowAt(src2, b.first, srcStride), srcWidth, b.count,
                           srcStride, dst + size_t(b.first) * ds, 4 * ds);
    };
    if (srcHeight >= kMinRowsPoolU8F32) {
        ORV_LOG_RT(2, "orvImageDiffu8f32 Multi threaded implemenation ");
        BandPlan plan = poolPlan(kOrvLogFile, srcHeight, 1);
        runBands(plan, band);
    } else {
        ORV_LOG_RT(2, "orvImageDiffu8f32 Single threaded implemenation ");
        runInline(srcHeight, band);
    }
}

// ---- scalar-unit kernels ----
// On this host the scalar unit's 8-byte words are the reference loops behind
// the kernels' alignment gates; the loops read and write exactly the rows.

ORVIK_API void imageDiffu8Z(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t rows,
                            uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    whenWords8<orvImageDiffu8C>(src1, src2, width, rows, srcStride, dst, dstStride);
}

ORVIK_API void imageDiffs16Z(const int16_t* src1, const int16_t* src2, uint32_t width, uint32_t rows,
                             uint32_t srcStride, int16_t* dst, uint32_t dstStride) {
    whenWords8<orvImageDiffs16C>(src1, src2, width, rows, srcStride, dst, dstStride);
}

ORVIK_API void imageDiffu8s8Z(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t rows,
                              uint32_t srcStride, int8_t* dst, uint32_t dstStride) {
    whenWords8<orvImageDiffu8s8C>(src1, src2, width, rows, srcStride, dst, dstStride);
}

ORVIK_API void ImageDifff32Z_asm(const float* src1, const float* src2, uint32_t width, uint32_t rows,
                                 uint32_t srcStride, float* dst, uint32_t dstStride) {
    orvImageDifff32C(src1, src2, width, rows, 4 * srcStride, dst, 4 * dstStride);
}

ORVIK_API void ImageDiffu8f32Z_asm(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t rows,
                                   uint32_t srcStride, float* dst, uint32_t dstStride) {
    orvImageDiffu8f32C(src1, src2, width, rows, srcStride, dst, 4 * dstStride);
}

ORVIK_API void ImageDifffV32Z_asm(const float* src1, const dspfloat* src2, uint32_t width, uint32_t rows,
                                  uint32_t srcStride, uint32_t* dst, uint32_t dstStride, uint32_t circBytes,
                                  uint32_t mask) {
    const uint32_t count = circBytes / sizeof(dspfloat);
    if (!count) return;
    uint32_t k = 0;  // next number of the circular buffer, continuing across rows
    for (uint32_t y = 0; y < rows; ++y) {
        const float* a = src1 + size_t(y) * srcStride;
        uint32_t* d = dst + size_t(y) * dstStride;
        for (uint32_t x = 0; x < width; ++x) {
            const float r = dspfloat_to_float_asm(dspfloat_sub_asm(float_to_dspfloat_asm(a[x]), src2[k]));
            k = k + 1 == count ? 0 : k + 1;
            uint32_t bits;
            std::memcpy(&bits, &r, sizeof bits);
            d[x] = bits & mask;
        }
    }
}

// ---- reference forms ----

ORVIK_API void orvImageDiffu8C(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t height,
                               uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    binaryRows<uint8_t>(src1, src2, width, height, srcStride, srcStride, dst, dstStride, ImageDiffU8Op{});
}

ORVIK_API void orvImageDiffs16C(const int16_t* src1, const int16_t* src2, uint32_t width, uint32_t height,
                                uint32_t srcStride, int16_t* dst, uint32_t dstStride) {
    binaryRows<int16_t>(src1, src2, width, height, srcStride, srcStride, dst, dstStride, ImageDiffS16Op{});
}

ORVIK_API void orvImageDiffu8s8C(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t height,
                                 uint32_t srcStride, int8_t* dst, uint32_t dstStride) {
    binaryRows<uint8_t, int8_t>(src1, src2, width, height, srcStride, srcStride, dst, dstStride, ImageDiffU8S8Op{});
}

ORVIK_API void orvImageDifff32C(const float* src1, const float* src2, uint32_t width, uint32_t height,
                                uint32_t srcStride, float* dst, uint32_t dstStride) {
    binaryRows<float>(src1, src2, width, height, srcStride, srcStride, dst, dstStride, ImageDiffF32Op{});
}

ORVIK_API void orvImageDiffu8f32C(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t height,
                                  uint32_t srcStride, float* dst, uint32_t dstStride) {
    binaryRows<uint8_t, float>(src1, src2, width, height, srcStride, srcStride, dst, dstStride, ImageDiffU8F32Op{});
}

}  // extern "C"
