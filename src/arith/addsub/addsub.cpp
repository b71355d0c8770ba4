// Element-wise add and subtract, scalar add and multiply: entries, band
// callbacks of the generic job and the pool paths.
#include <array>
#include <initializer_list>

#include "addsub.h"
#include "orv_check.h"
#include "orv_elementwise.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orv_mtjob.h"
#include "orv_rowdrv.h"
#include "orvik/frame/copy.h"

ORV_LOG_FILE("orvikArithmZ");

namespace orv {
namespace {

constexpr uint32_t kAddf32PoolRows = 40;     // orvAddf32: pool from this height, chunks of this many rows
constexpr uint32_t kScalarF32InlineRows = 30;  // float scalar functions: up to this height on the caller's thread
constexpr uint32_t kScalarF32MinChunk = 60;
constexpr uint32_t kMultiplyS16BandRows = 40;

// ---- arguments ----

struct PlaneArg {
    const void* ptr;
    uint32_t* stride;
    uint32_t elemSize;
};

// Applies the zero-stride defaults and checks the pointers, the size and
// every stride against its row size; a failure is reported under `name`.
// Accepted strides are then rounded down to whole elements, so that every
// path places the rows alike.
bool validPlanes(const char* name, uint32_t width, uint32_t height, std::initializer_list<PlaneArg> planes) {
    for (const PlaneArg& p : planes)
        if (!*p.stride) *p.stride = width * p.elemSize;
    for (const PlaneArg& p : planes) ORV_CHECK(p.ptr, name, false);
    ORV_CHECK(width, name, false);
    ORV_CHECK(height, name, false);
    for (const PlaneArg& p : planes) ORV_CHECK(uint64_t(*p.stride) >= uint64_t(width) * p.elemSize, name, false);
    for (const PlaneArg& p : planes) *p.stride -= *p.stride % p.elemSize;
    return true;
}

// L2 prefetch of `rows` rows from row y of a block of `left` rows, no
// further than the block.
inline void prefetchRows(const uint8_t* base, uint32_t y, uint32_t rows, uint32_t left, uint32_t rowBytes,
                         uint32_t stride) {
    if (y < left) dspcache_box_l2fetch(base + size_t(y) * stride, rowBytes, std::min(rows, left - y), stride);
}

// Scratch per worker of a generic job over the given strides; 0 (no scratch,
// so no vector path) when the run's block would not fit 32 bits.
template <class... S>
uint32_t jobScratch(S... strides) {
    const uint64_t bytes = (uint64_t(stagedScratch(strides)) + ...);
    const bool wraps = ((strides > UINT32_MAX - 511u) || ...);
    return !wraps && bytes * ORV_MTJOB_MAX_WORKERS <= UINT32_MAX ? uint32_t(bytes) : 0;
}

// A generic job over `rows` rows with the row function fn, lock policy 2 and
// per-worker scratch; returns its status.
uint8_t runJob(const char* name, uint32_t rows, void* args, orvMTrowFn fn, uint32_t scratchPerWorker) {
    orvMTjob job;
    orvMTjobInit(&job, rows);
    orvMTjobSetName(&job, name);
    job.args = args;
    job.fptr = fn;
    job.lockPolicy = 2;
    job.forceSingleThread = 0;
    job.userIsWMUoptimized = 1;
    job.needScratch = scratchPerWorker != 0;
    job.scratchBytesPerWorker = scratchPerWorker;
    orvMTjobRun(&job);
    return job.status;
}

// The worker's rows [first, end) and its scratch and vector length.
struct JobBand {
    uint32_t first, rows;
    uint8_t* scratch;
    int32_t vlen;
};
JobBand jobBand(orvMTjob* job, uint32_t id) {
    job->workerStatus[id] = 0;
    uint32_t first, end;
    orvMTjobRows(job, id, &first, &end);
    return JobBand{first, end - first, orvMTjobScratch(job, id), job->lockResult[id]};
}

// ---- image-image operations on the generic job ----

struct AddSubArgs {
    const void* src1;
    const void* src2;
    uint32_t width, height, src1Stride, src2Stride;
    void* dst;
    uint32_t dstStride;
};

inline void RowAddu8u16(const uint8_t* a, const uint8_t* b, uint16_t* d, uint32_t w) { RowAddu8u16_asm(a, w, b, d); }

// Per operation: the WMU kernel, the scalar-unit kernel and the prefetch
// before each of its rows (source 1 or 2, number of rows).
template <AddSub K>
struct Kernels;
#define ORV_KERNELS(op, wmuKernel, unitKernel, pfSource, pfRows)       \
    template <>                                                        \
    struct Kernels<AddSub::op> {                                       \
        static constexpr auto wmu = wmuKernel;                         \
        static constexpr auto unit = unitKernel;                       \
        static constexpr int prefetchSource = pfSource;                \
        static constexpr uint32_t prefetchRows = pfRows;               \
    };
ORV_KERNELS(AddWrapu8, addWrapu8ZAligned_wmu_asm, RowAddu8Wrap, 2, 2)
ORV_KERNELS(AddSaturateu8, addSaturateu8ZAligned_wmu_asm, RowAddu8Saturate, 2, 2)
ORV_KERNELS(SubtractWrapu8, subtractWrapu8ZAligned_wmu_asm, RowSubtractu8Wrap, 2, 2)
ORV_KERNELS(SubtractSaturateu8, subtractSaturateu8ZAligned_wmu_asm, RowSubtractu8Saturate, 2, 2)
ORV_KERNELS(AddWraps16, addWraps16ZAligned_wmu_asm, RowPolicyAdds16Wrap, 2, 4)
ORV_KERNELS(AddSaturates16, addSaturates16ZAligned_wmu_asm, RowPolicyAdds16Saturate, 2, 4)
ORV_KERNELS(SubtractWraps16, subtractWraps16ZAligned_wmu_asm, RowPolicySubtracts16Wrap, 2, 4)
ORV_KERNELS(SubtractSaturates16, subtractSaturates16ZAligned_wmu_asm, RowPolicySubtracts16Saturate, 2, 4)
ORV_KERNELS(AddWrapu16u8u16, addWrapu16u8u16ZAligned_wmu_asm, RowPolicyAddu16u8u16Wrap, 1, 4)
ORV_KERNELS(AddSaturateu16u8u16, addSaturateu16u8u16ZAligned_wmu_asm, RowPolicyAddu16u8u16Saturate, 1, 4)
ORV_KERNELS(Subtractu8s16, subtractu8s16ZAligned_wmu_asm, RowSubtractu8s16, 1, 3)
ORV_KERNELS(Addu8u16, Addu8u16ZAligned_wmu_asm, RowAddu8u16, 2, 4)
#undef ORV_KERNELS

// Band callback: the WMU kernel through the row driver when the worker holds
// a context and has scratch; else the scalar-unit kernel on 8-aligned rows;
// else the reference loop.
template <AddSub K>
void addSubBand(orvMTjob* job, uint32_t id) {
    using A = typename Op<K>::A;
    using B = typename Op<K>::B;
    using D = typename Op<K>::D;
    using Ks = Kernels<K>;
    const AddSubArgs& g = *static_cast<const AddSubArgs*>(job->args);
    const JobBand band = jobBand(job, id);
    if (!band.rows) return;
    const uint32_t w = g.width;
    const uint8_t* s1 = bytes(g.src1) + size_t(band.first) * g.src1Stride;
    const uint8_t* s2 = bytes(g.src2) + size_t(band.first) * g.src2Stride;
    uint8_t* d = bytes(g.dst) + size_t(band.first) * g.dstStride;

    if (band.scratch && band.vlen > 0) {
        constexpr WmuRowKernel kernel = [](const uint8_t* a, const uint8_t* b, uint32_t n, uint32_t stride,
                                           uint8_t* out, uint32_t vlen) {
            Ks::wmu(reinterpret_cast<const A*>(a), reinterpret_cast<const B*>(b), n, stride,
                    reinterpret_cast<D*>(out), vlen);
        };
        const uint32_t vlen = uint32_t(band.vlen);
        if constexpr (sizeof(A) > sizeof(B))
            rowdrv_twoMixedSrcOneDst(s1, w, band.rows, g.src1Stride, s2, g.src2Stride, d, g.dstStride, vlen,
                                     band.scratch, kernel);
        else if constexpr (sizeof(D) > sizeof(A))
            rowdrv_twoSrcOneWideDst(s1, w, band.rows, g.src1Stride, s2, g.src2Stride, d, g.dstStride, vlen,
                                    band.scratch, kernel);
        else
            rowdrv_twoSrcOneDst(s1, w * uint32_t(sizeof(A)), band.rows, g.src1Stride, s2, g.src2Stride, d,
                                g.dstStride, vlen, band.scratch, kernel);
        return;
    }

    constexpr uint32_t minWidth = K == AddSub::Addu8u16 ? 8 : 1;
    if (w >= minWidth && allAligned(8, s1, s2, d, g.src1Stride, g.src2Stride, g.dstStride)) {
        constexpr bool first = Ks::prefetchSource == 1;
        const uint8_t* pf = first ? s1 : s2;
        const uint32_t pfStride = first ? g.src1Stride : g.src2Stride;
        const uint32_t pfBytes = w * uint32_t(first ? sizeof(A) : sizeof(B));
        for (uint32_t y = 0; y < band.rows; ++y) {
            prefetchRows(pf, y, Ks::prefetchRows, band.rows, pfBytes, pfStride);
            Ks::unit(reinterpret_cast<const A*>(s1 + size_t(y) * g.src1Stride),
                     reinterpret_cast<const B*>(s2 + size_t(y) * g.src2Stride),
                     reinterpret_cast<D*>(d + size_t(y) * g.dstStride), w);
        }
        return;
    }
    addSubRowsC(K, s1, s2, w, band.rows, g.src1Stride, g.src2Stride, d, g.dstStride);
}

// The band callbacks of the operations on the generic job (all but Addf32,
// the last operation).
template <size_t... I>
constexpr std::array<orvMTrowFn, sizeof...(I)> bandTable(std::index_sequence<I...>) {
    return {addSubBand<AddSub(I)>...};
}
constexpr auto kAddSubBands = bandTable(std::make_index_sequence<size_t(AddSub::Addf32)>{});

// The shared body of the image-image functions on the generic job. `op` is
// the operation's wrap form when the function takes a policy (hasPolicy),
// the operation itself otherwise.
template <class A, class B, class D>
orvStatus addSubImages(const char* name, AddSub op, bool hasPolicy, const A* src1, uint32_t width, uint32_t height,
                       uint32_t src1Stride, const B* src2, uint32_t src2Stride, orvOverflowPolicy policy, D* dst,
                       uint32_t dstStride) {
    if (hasPolicy) {
        ORV_LOG_RT(1, "%s:src1=%p, width=%d, height=%d, src1Stride=%d, src2=%p, src2Stride=%d, policy=%d, dst=%p",
                   name, (const void*)src1, (int)width, (int)height, (int)src1Stride, (const void*)src2,
                   (int)src2Stride, (int)policy, (void*)dst);
        ORV_LOG_RT(1, "%s:dstStride=%d", name, (int)dstStride);
    } else {
        ORV_LOG_RT(1, "%s:src1=%p, width=%d, height=%d, src1Stride=%d, src2=%p, src2Stride=%d, dst=%p, dstStride=%d",
                   name, (const void*)src1, (int)width, (int)height, (int)src1Stride, (const void*)src2,
                   (int)src2Stride, (void*)dst, (int)dstStride);
    }
    if (!validPlanes(name, width, height,
                     {{src1, &src1Stride, sizeof(A)}, {src2, &src2Stride, sizeof(B)}, {dst, &dstStride, sizeof(D)}}))
        return ORV_BAD_ARGUMENT;
    ORV_CHECK(!hasPolicy || uint32_t(policy) <= 1, name, ORV_BAD_ARGUMENT);

    AddSubArgs args{src1, src2, width, height, src1Stride, src2Stride, dst, dstStride};
    const size_t k = size_t(op) + (hasPolicy ? size_t(policy) : 0);
    return runJob(name, height, &args, kAddSubBands[k], jobScratch(src1Stride, src2Stride, dstStride));
}

// ---- scalar add on the generic job ----

struct AddScalarArgs {
    const int16_t* src;
    uint32_t width, height, srcStride;
    int16_t* dst;
    uint32_t dstStride;
    int16_t scalar;
};

// Before row y of a block of `rows` rows, while at least 5 rows remain from
// it: the 4 rows that start 4 rows further on.
inline void prefetchAhead(const uint8_t* base, uint32_t y, uint32_t rows, uint32_t rowBytes, uint32_t stride) {
    if (rows - y >= 5) prefetchRows(base, y + 4, 4, rows, rowBytes, stride);
}

void addScalars16Band(orvMTjob* job, uint32_t id) {
    const AddScalarArgs& g = *static_cast<const AddScalarArgs*>(job->args);
    const JobBand band = jobBand(job, id);
    if (!band.rows) return;
    const uint32_t w = g.width;
    const uint8_t* s = bytes(g.src) + size_t(band.first) * g.srcStride;
    uint8_t* d = bytes(g.dst) + size_t(band.first) * g.dstStride;

    if (band.scratch && band.vlen > 0) {
        constexpr WmuRowScalarKernel kernel = [](const uint8_t* a, int32_t scalar, uint32_t n, uint32_t stride,
                                                 uint8_t* out, uint32_t vlen) {
            addScalars16ZAligned_wmu_asm(reinterpret_cast<const int16_t*>(a), scalar, n, stride,
                                         reinterpret_cast<int16_t*>(out), vlen);
        };
        rowdrv_oneSrcScalarOneDst(s, 2 * w, band.rows, g.srcStride, g.scalar, d, g.dstStride, uint32_t(band.vlen),
                                  band.scratch, kernel);
        return;
    }
    const bool unit = allAligned(8, s, d, g.srcStride, g.dstStride);
    for (uint32_t y = 0; y < band.rows; ++y) {
        prefetchAhead(s, y, band.rows, 2 * w, g.srcStride);
        const auto* sr = reinterpret_cast<const int16_t*>(s + size_t(y) * g.srcStride);
        auto* dr = reinterpret_cast<int16_t*>(d + size_t(y) * g.dstStride);
        if (unit)
            addscalars16_asm(sr, w / 8, w % 8, dr, g.scalar);
        else
            addScalars16RowsC(sr, w, 1, g.srcStride, g.scalar, dr, g.dstStride);
    }
}

// ---- float scalar functions ----

orvStatus scalarF32(bool multiply, const float* src, uint32_t width, uint32_t height, uint32_t srcStride,
                    float scalar, float* dst, uint32_t dstStride) {
    const char* name = multiply ? "orvMultiplyScalarf32" : "orvAddScalarf32";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, scalar=%f, dst=%p, dstStride=%d", name,
               (const void*)src, (int)width, (int)height, (int)srcStride, (double)scalar, (void*)dst,
               (int)dstStride);
    if (!validPlanes(name, width, height, {{src, &srcStride, 4}, {dst, &dstStride, 4}})) return ORV_BAD_ARGUMENT;

    const bool unit = allAligned(8, src, dst, srcStride, dstStride);
    const auto kernel = multiply ? multiplyscalarf32_asm : addscalarf32_asm;
    const auto plain = multiply ? multiplyScalarf32RowsC : addScalarf32RowsC;
    auto rows = [&](const Band& b) {
        const uint8_t* s = bytes(src) + size_t(b.first) * srcStride;
        uint8_t* d = bytes(dst) + size_t(b.first) * dstStride;
        if (!unit) {
            plain(reinterpret_cast<const float*>(s), width, b.count, srcStride, scalar, reinterpret_cast<float*>(d),
                  dstStride);
            return;
        }
        for (uint32_t y = 0; y < b.count; ++y) {
            prefetchAhead(s, y, b.count, 4 * width, srcStride);
            kernel(reinterpret_cast<const float*>(s + size_t(y) * srcStride), width / 4, width % 4,
                   reinterpret_cast<float*>(d + size_t(y) * dstStride), scalar);
        }
    };
    if (height <= kScalarF32InlineRows)
        runInline(height, rows);
    else
        runBands(poolPlan(kOrvLogFile, height, scalarF32ChunkRows(height, poolWorkers())), rows);
    return ORV_SUCCESS;
}

}  // namespace

uint32_t scalarF32ChunkRows(uint32_t height, uint32_t n) {
    const uint64_t d =
        uint64_t(kScalarF32MinChunk) * n > height ? n : uint64_t(n) * (height / (kScalarF32MinChunk * n));
    return uint32_t((height + d - 1) / d);
}

}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API orvStatus orvAddu8(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                             const uint8_t* src2, uint32_t src2Stride, orvOverflowPolicy policy, uint8_t* dst,
                             uint32_t dstStride) {
    return addSubImages("orvAddu8", AddSub::AddWrapu8, true, src1, width, height, src1Stride, src2, src2Stride,
                        policy, dst, dstStride);
}

ORVIK_API orvStatus orvSubtractu8(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                  const uint8_t* src2, uint32_t src2Stride, orvOverflowPolicy policy, uint8_t* dst,
                                  uint32_t dstStride) {
    return addSubImages("orvSubtractu8", AddSub::SubtractWrapu8, true, src1, width, height, src1Stride, src2,
                        src2Stride, policy, dst, dstStride);
}

ORVIK_API orvStatus orvAdds16_v2(const int16_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                 const int16_t* src2, uint32_t src2Stride, orvOverflowPolicy policy, int16_t* dst,
                                 uint32_t dstStride) {
    return addSubImages("orvAdds16_v2", AddSub::AddWraps16, true, src1, width, height, src1Stride, src2, src2Stride,
                        policy, dst, dstStride);
}

ORVIK_API orvStatus orvSubtracts16(const int16_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                   const int16_t* src2, uint32_t src2Stride, orvOverflowPolicy policy, int16_t* dst,
                                   uint32_t dstStride) {
    return addSubImages("orvSubtracts16", AddSub::SubtractWraps16, true, src1, width, height, src1Stride, src2,
                        src2Stride, policy, dst, dstStride);
}

ORVIK_API orvStatus orvAdds16(const int16_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                              const int16_t* src2, uint32_t src2Stride, int16_t* dst, uint32_t dstStride) {
    return orvAdds16_v2(src1, width, height, src1Stride, src2, src2Stride, ORV_OVERFLOW_SATURATE, dst, dstStride);
}

ORVIK_API orvStatus orvAddu16u8u16(const uint16_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                   const uint8_t* src2, uint32_t src2Stride, orvOverflowPolicy policy, uint16_t* dst,
                                   uint32_t dstStride) {
    return addSubImages("orvAddu16u8u16", AddSub::AddWrapu16u8u16, true, src1, width, height, src1Stride, src2,
                        src2Stride, policy, dst, dstStride);
}

ORVIK_API orvStatus orvSubtractu8s16(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                     const uint8_t* src2, uint32_t src2Stride, int16_t* dst, uint32_t dstStride) {
    return addSubImages("orvSubtractu8s16", AddSub::Subtractu8s16, false, src1, width, height, src1Stride, src2,
                        src2Stride, 0, dst, dstStride);
}

ORVIK_API void orvAddu8u16(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                           const uint8_t* src2, uint32_t src2Stride, uint16_t* dst, uint32_t dstStride) {
    addSubImages("orvAddu8u16", AddSub::Addu8u16, false, src1, width, height, src1Stride, src2, src2Stride, 0, dst,
                 dstStride);
}

ORVIK_API void orvAddf32(const float* src1, uint32_t width, uint32_t height, uint32_t src1Stride, const float* src2,
                         uint32_t src2Stride, float* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src1=%p, width=%d, height=%d, src1Stride=%d, src2=%p, src2Stride=%d, dst=%p, dstStride=%d",
               "orvAddf32", (const void*)src1, (int)width, (int)height, (int)src1Stride, (const void*)src2,
               (int)src2Stride, (void*)dst, (int)dstStride);
    if (!validPlanes("orvAddf32", width, height, {{src1, &src1Stride, 4}, {src2, &src2Stride, 4}, {dst, &dstStride, 4}}))
        return;
    if (width < 4 || !allAligned(8, src1, src2, dst, src1Stride, src2Stride, dstStride)) {
        addSubRowsC(AddSub::Addf32, src1, src2, width, height, src1Stride, src2Stride, dst, dstStride);
        return;
    }
    auto rows = [&](const Band& b) {
        const uint8_t* s1 = bytes(src1) + size_t(b.first) * src1Stride;
        const uint8_t* s2 = bytes(src2) + size_t(b.first) * src2Stride;
        uint8_t* d = bytes(dst) + size_t(b.first) * dstStride;
        for (uint32_t y = 0; y < b.count; ++y) {
            prefetchRows(s2, y, 4, b.count, 4 * width, src2Stride);
            RowAddf32_asm(reinterpret_cast<const float*>(s1 + size_t(y) * src1Stride), width,
                          reinterpret_cast<const float*>(s2 + size_t(y) * src2Stride),
                          reinterpret_cast<float*>(d + size_t(y) * dstStride));
        }
    };
    if (height >= kAddf32PoolRows) {
        ORV_LOG_RT(2, "Multi-threaded implementation of orvAddf32");
        runBands(poolPlan(kOrvLogFile, height, kAddf32PoolRows), rows);
    } else {
        runInline(height, rows);
    }
}

ORVIK_API orvStatus orvAddScalars16(const int16_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    int16_t scalar, int16_t* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, scalar=%d, dst=%p, dstStride=%d",
               "orvAddScalars16", (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (int)scalar,
               (void*)dst, (int)dstStride);
    if (!validPlanes("orvAddScalars16", srcWidth, srcHeight, {{src, &srcStride, 2}, {dst, &dstStride, 2}}))
        return ORV_BAD_ARGUMENT;
    AddScalarArgs args{src, srcWidth, srcHeight, srcStride, dst, dstStride, scalar};
    return runJob("orvAddScalars16", srcHeight, &args, addScalars16Band, jobScratch(srcStride, dstStride));
}

ORVIK_API orvStatus orvAddScalarf32(const float* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    float scalar, float* dst, uint32_t dstStride) {
    return scalarF32(false, src, srcWidth, srcHeight, srcStride, scalar, dst, dstStride);
}

ORVIK_API orvStatus orvMultiplyScalarf32(const float* src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, float scalar, float* dst, uint32_t dstStride) {
    return scalarF32(true, src, srcWidth, srcHeight, srcStride, scalar, dst, dstStride);
}

ORVIK_API orvStatus orvMultiplyScalars16(const int16_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, int8_t scalar, int8_t shift, int16_t* dst,
                                         uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, scalar=%d, shift=%d, dst=%p, dstStride=%d",
               "orvMultiplyScalars16", (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (int)scalar,
               (int)shift, (void*)dst, (int)dstStride);
    if (!validPlanes("orvMultiplyScalars16", srcWidth, srcHeight, {{src, &srcStride, 2}, {dst, &dstStride, 2}}))
        return ORV_BAD_ARGUMENT;

    const bool unit = allAligned(8, src, dst, srcStride, dstStride);
    auto rows = [&](const Band& b) {
        const uint8_t* s = bytes(src) + size_t(b.first) * srcStride;
        uint8_t* d = bytes(dst) + size_t(b.first) * dstStride;
        if (unit) prefetchRows(s, 0, 1, b.count, 2 * srcWidth, srcStride);
        for (uint32_t y = 0; y < b.count; ++y) {
            if (unit) prefetchRows(s, y + 1, 1, b.count, 2 * srcWidth, srcStride);
            const auto* sr = reinterpret_cast<const int16_t*>(s + size_t(y) * srcStride);
            auto* dr = reinterpret_cast<int16_t*>(d + size_t(y) * dstStride);
            if (unit)
                multiplyscalars16_asm(sr, srcWidth / 4, srcWidth % 4, dr, scalar, shift);
            else
                multiplyScalars16RowsC(sr, srcWidth, 1, srcStride, scalar, shift, dr, dstStride);
        }
    };
    // Jobs the pool refuses are computed here after the wait; the call still
    // reports the refusal.
    if (runBands(poolPlan(kOrvLogFile, srcHeight, kMultiplyS16BandRows), rows).refused) {
        ORV_LOG(3, "Job couldn't be submitted to the worker pool!");
        return ORV_FAILURE;
    }
    return ORV_SUCCESS;
}

}  // extern "C"
