// Bitwise logic: entries, row functions, scalar-unit kernels and the
// reference forms.
#include <cstdint>

#include "bitwise.h"
#include "orv_check.h"
#include "orv_log.h"
#include "orv_mtjob.h"
#include "orv_rowdrv.h"

ORV_LOG_FILE("orvikBitwiseOpZ");

namespace orv {
namespace {

// Staged bytes of an image in a worker's scratch: its stride plus 384,
// rounded up to a multiple of 128.
constexpr uint64_t stagedBytes(uint32_t stride) { return (uint64_t(stride) + 511u) & ~uint64_t(127); }

// Argument block of every bitwise job (Not uses src1 only; the OR functions
// give both sources one stride and may give a mask).
struct BitArgs {
    const uint8_t* src1;
    const uint8_t* src2;
    const uint8_t* mask;
    uint32_t width;
    uint32_t height;
    uint32_t src1Stride;
    uint32_t src2Stride;
    uint32_t maskStride;
    uint8_t* dst;
    uint32_t dstStride;
};

// The rows of one job as a row function sees them.
struct JobRows {
    const BitArgs* args;
    uint32_t rows;
    const uint8_t* s1;
    const uint8_t* s2;
    const uint8_t* m;  // null without a mask
    uint8_t* d;
    uint8_t* scratch;
    uint32_t vlen;     // 0 without a WMU context
    // The WMU path: a held context and the framework's scratch.
    bool wmu() const { return scratch && vlen; }
};

// Clears the worker's status and finds its rows; false when it has none.
bool jobRows(orvMTjob* job, uint32_t id, JobRows& r) {
    job->workerStatus[id] = 0;
    const BitArgs& a = *static_cast<const BitArgs*>(job->args);
    uint32_t first, end;
    orvMTjobRows(job, id, &first, &end);
    if (first >= end) return false;
    r.args = &a;
    r.rows = end - first;
    r.s1 = a.src1 + size_t(first) * a.src1Stride;
    r.s2 = a.src2 ? a.src2 + size_t(first) * a.src2Stride : nullptr;
    r.m = a.mask ? a.mask + size_t(first) * a.maskStride : nullptr;
    r.d = a.dst + size_t(first) * a.dstStride;
    r.scratch = orvMTjobScratch(job, id);
    r.vlen = job->lockResult[id] > 0 ? uint32_t(job->lockResult[id]) : 0;
    return true;
}

// And and Xor: one row function, the operation as its parameter.
struct AndKind {
    static constexpr WmuRowKernel wmu = BitwiseAndu8ZAligned_wmu_asm;
    static constexpr auto kernel = BitWiseAnd;
    static constexpr auto cform = orvBitwiseAndu8C;
};
struct XorKind {
    static constexpr WmuRowKernel wmu = BitwiseXoru8ZAligned_wmu_asm;
    static constexpr auto kernel = BitWiseXor;
    static constexpr auto cform = orvBitwiseXoru8C;
};

template <class Kind>
void andXorRows(orvMTjob* job, uint32_t id) {
    JobRows r;
    if (!jobRows(job, id, r)) return;
    const BitArgs& a = *r.args;
    if (r.wmu())
        rowdrv_twoSrcOneDst(r.s1, a.width, r.rows, a.src1Stride, r.s2, a.src2Stride, r.d, a.dstStride, r.vlen,
                            r.scratch, Kind::wmu);
    else if (allAligned(8, r.s1, r.s2, r.d, a.src1Stride, a.src2Stride, a.dstStride, a.width))
        Kind::kernel(r.s1, a.width, r.rows, a.src1Stride, r.s2, a.src2Stride, r.d, a.dstStride);
    else
        Kind::cform(r.s1, a.width, r.rows, a.src1Stride, r.s2, a.src2Stride, r.d, a.dstStride);
}

void notRows(orvMTjob* job, uint32_t id) {
    JobRows r;
    if (!jobRows(job, id, r)) return;
    const BitArgs& a = *r.args;
    if (r.wmu())
        rowdrv_oneSrcOneDst(r.s1, a.width, r.rows, a.src1Stride, r.d, a.dstStride, r.vlen, r.scratch,
                            BitwiseNotu8ZAligned_wmu_asm);
    else if (allAligned(8, r.s1, r.d, a.src1Stride, a.dstStride, a.width))
        BitWiseNot(r.s1, a.width, r.rows, a.src1Stride, r.d, a.dstStride);
    else
        orvBitwiseNotu8C(r.s1, a.width, r.rows, a.src1Stride, r.d, a.dstStride);
}

void orU8Rows(orvMTjob* job, uint32_t id) {
    JobRows r;
    if (!jobRows(job, id, r)) return;
    const BitArgs& a = *r.args;
    const uint32_t w = a.width, ss = a.src1Stride, ms = a.maskStride, ds = a.dstStride;
    if (r.wmu()) {
        if (r.m)
            rowdrv_threeSrcOneDst(r.s1, w, r.rows, ss, r.s2, ss, r.m, ms, r.d, ds, r.vlen, r.scratch,
                                  BitwiseOru8withMaskZAligned_wmu_asm);
        else
            rowdrv_twoSrcOneDst(r.s1, w, r.rows, ss, r.s2, ss, r.d, ds, r.vlen, r.scratch,
                                BitwiseOru8ZAligned_wmu_asm);
    } else if (r.m ? w >= 32 && allAligned(8, r.s1, r.s2, r.d, r.m, ss, ds, ms)
                   : w >= 16 && allAligned(8, r.s1, r.s2, r.d, ss, ds)) {
        if (r.m)
            BitwiseOru8ZMaskAligned(r.s1, r.s2, w, r.rows, ss, r.d, ds, r.m, ms);
        else
            BitwiseOru8ZNoMaskAligned(r.s1, r.s2, w, r.rows, ss, r.d, ds);
    } else {
        orvBitwiseOru8C(r.s1, r.s2, w, r.rows, ss, r.d, ds, r.m, ms);
    }
}

void orS32Rows(orvMTjob* job, uint32_t id) {
    JobRows r;
    if (!jobRows(job, id, r)) return;
    const BitArgs& a = *r.args;
    const uint32_t w = a.width, ss = a.src1Stride, ms = a.maskStride, ds = a.dstStride;
    const auto* s1 = reinterpret_cast<const int32_t*>(r.s1);
    const auto* s2 = reinterpret_cast<const int32_t*>(r.s2);
    auto* d = reinterpret_cast<int32_t*>(r.d);
    if (r.wmu()) {
        // The mask has one byte per element: its rows are w bytes long.
        if (r.m)
            rowdrv_threeSrcOneDst(r.s1, 4 * w, r.rows, ss, r.s2, ss, r.m, ms, r.d, ds, r.vlen, r.scratch,
                                  [](const uint8_t* x, const uint8_t* y, uint32_t n, const uint8_t* m, uint8_t* o,
                                     uint32_t vlen) {
                                      BitwiseOrs32withMaskZAligned_wmu_asm(reinterpret_cast<const int32_t*>(x),
                                                                           reinterpret_cast<const int32_t*>(y), n, m,
                                                                           reinterpret_cast<int32_t*>(o), vlen);
                                  },
                                  w);
        else  // a byte-wise OR is the 32-bit OR
            rowdrv_twoSrcOneDst(r.s1, 4 * w, r.rows, ss, r.s2, ss, r.d, ds, r.vlen, r.scratch,
                                BitwiseOru8ZAligned_wmu_asm);
    } else if (r.m ? w >= 8 && allAligned(8, r.s1, r.s2, r.d, ss, ds)
                   : w >= 4 && allAligned(8, r.s1, r.s2, r.d, ss, ds)) {
        if (r.m)
            BitwiseOrs32ZMaskAligned(s1, s2, w, r.rows, ss, d, ds, r.m, ms);
        else
            BitwiseOrs32ZNoMaskAligned(s1, s2, w, r.rows, ss, d, ds);
    } else {
        orvBitwiseOrs32C(s1, s2, w, r.rows, ss, d, ds, r.m, ms);
    }
}

// Runs one job over the rows; returns its status. Strides too large for a
// 32-bit scratch size leave the job without scratch: every worker then
// takes the scalar dispatch.
orvStatus runJob(const char* name, BitArgs& args, orvMTrowFn rows, uint64_t scratchBytesPerWorker) {
    orvMTjob job;
    orvMTjobInit(&job, args.height);
    orvMTjobSetName(&job, name);
    job.args = &args;
    job.fptr = rows;
    job.lockPolicy = 2;
    job.forceSingleThread = 0;
    job.userIsWMUoptimized = 1;
    job.needScratch = scratchBytesPerWorker <= UINT32_MAX;
    job.scratchBytesPerWorker = job.needScratch ? uint32_t(scratchBytesPerWorker) : 0;
    orvMTjobRun(&job);
    return job.status;
}

// A stride of 0 means packed rows; every stride must hold its row.
inline bool strideHolds(uint32_t& stride, uint64_t rowBytes) {
    if (!stride) stride = uint32_t(rowBytes);
    return rowBytes <= UINT32_MAX && stride >= rowBytes;
}

template <class Kind>
orvStatus andXor(const char* name, const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                 const uint8_t* src2, uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, src1Stride=%d,src2Stride=%d, dst=%p, dstStride=%d",
               name, (const void*)src1, (const void*)src2, (int)width, (int)height, (int)src1Stride, (int)src2Stride,
               (void*)dst, (int)dstStride);
    ORV_CHECK(src1 && src2 && dst, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(width && height, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(strideHolds(src1Stride, width), name, ORV_BAD_ARGUMENT);
    ORV_CHECK(strideHolds(src2Stride, width), name, ORV_BAD_ARGUMENT);
    ORV_CHECK(strideHolds(dstStride, width), name, ORV_BAD_ARGUMENT);
    BitArgs args{src1, src2, nullptr, width, height, src1Stride, src2Stride, 0, dst, dstStride};
    return runJob(name, args, andXorRows<Kind>,
                  stagedBytes(src1Stride) + stagedBytes(src2Stride) + stagedBytes(dstStride));
}

constexpr char kOrTrace[] =
    "%s:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d, mask=%p, maskStride=%d";

// The OR functions over elements of elemBytes bytes.
void bitwiseOr(const char* name, const void* src1, const void* src2, uint32_t width, uint32_t height,
               uint32_t srcStride, void* dst, uint32_t dstStride, const uint8_t* mask, uint32_t maskStride,
               uint32_t elemBytes, orvMTrowFn rows) {
    ORV_LOG_RT(1, kOrTrace, name, src1, src2, (int)width, (int)height, (int)srcStride, dst, (int)dstStride,
               (const void*)mask, (int)maskStride);
    ORV_CHECK(src1 && src2 && dst, name);
    ORV_CHECK(width && height, name);
    ORV_CHECK(strideHolds(srcStride, uint64_t(elemBytes) * width), name);
    ORV_CHECK(strideHolds(dstStride, uint64_t(elemBytes) * width), name);
    ORV_CHECK(strideHolds(maskStride, width), name);  // also without a mask
    // Rows of wider elements start at whole elements on every path.
    srcStride -= srcStride % elemBytes;
    dstStride -= dstStride % elemBytes;
    BitArgs args{bytes(src1), bytes(src2), mask, width, height, srcStride, srcStride, maskStride, bytes(dst), dstStride};
    runJob(name, args, rows,
           2 * stagedBytes(srcStride) + stagedBytes(maskStride) + stagedBytes(dstStride));
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// ---- entries ----

ORVIK_API orvStatus orvBitwiseAndu8(const uint8_t* src1, uint32_t srcWidth, uint32_t srcHeight, uint32_t src1Stride,
                                    const uint8_t* src2, uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
    return andXor<AndKind>("orvBitwiseAndu8", src1, srcWidth, srcHeight, src1Stride, src2, src2Stride, dst,
                           dstStride);
}

ORVIK_API orvStatus orvBitwiseXoru8(const uint8_t* src1, uint32_t srcWidth, uint32_t srcHeight, uint32_t src1Stride,
                                    const uint8_t* src2, uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
    return andXor<XorKind>("orvBitwiseXoru8", src1, srcWidth, srcHeight, src1Stride, src2, src2Stride, dst,
                           dstStride);
}

ORVIK_API orvStatus orvBitwiseNotu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint8_t* dst, uint32_t dstStride) {
    static constexpr char kName[] = "orvBitwiseNotu8";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", kName,
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (void*)dst, (int)dstStride);
    ORV_CHECK(src && dst, kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(srcWidth && srcHeight, kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(strideHolds(srcStride, srcWidth), kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(strideHolds(dstStride, srcWidth), kName, ORV_BAD_ARGUMENT);
    BitArgs args{src, nullptr, nullptr, srcWidth, srcHeight, srcStride, 0, 0, dst, dstStride};
    return runJob(kName, args, notRows, stagedBytes(srcStride) + stagedBytes(dstStride));
}

ORVIK_API void orvBitwiseOru8(const uint8_t* src1, const uint8_t* src2, uint32_t srcWidth, uint32_t srcHeight,
                              uint32_t srcStride, uint8_t* dst, uint32_t dstStride, const uint8_t* mask,
                              uint32_t maskStride) {
    bitwiseOr("orvBitwiseOru8", src1, src2, srcWidth, srcHeight, srcStride, dst, dstStride, mask, maskStride, 1,
              orU8Rows);
}

ORVIK_API void orvBitwiseOrs32(const int32_t* src1, const int32_t* src2, uint32_t srcWidth, uint32_t srcHeight,
                               uint32_t srcStride, int32_t* dst, uint32_t dstStride, const uint8_t* mask,
                               uint32_t maskStride) {
    bitwiseOr("orvBitwiseOrs32", src1, src2, srcWidth, srcHeight, srcStride, dst, dstStride, mask, maskStride, 4,
              orS32Rows);
}

// ---- scalar-unit kernels ----
// On this host the scalar unit's 8-byte words are the reference loops behind
// the kernels' alignment rules; the loops read and write exactly the rows.

ORVIK_API void BitWiseAnd(const uint8_t* src1, uint32_t width, uint32_t rows, uint32_t src1Stride,
                          const uint8_t* src2, uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
    orvBitwiseAndu8C(src1, width, rows, src1Stride, src2, src2Stride, dst, dstStride);
}

ORVIK_API void BitWiseXor(const uint8_t* src1, uint32_t width, uint32_t rows, uint32_t src1Stride,
                          const uint8_t* src2, uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
    orvBitwiseXoru8C(src1, width, rows, src1Stride, src2, src2Stride, dst, dstStride);
}

ORVIK_API void BitWiseNot(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                          uint32_t dstStride) {
    orvBitwiseNotu8C(src, width, rows, srcStride, dst, dstStride);
}

ORVIK_API void BitwiseOru8ZNoMaskAligned(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t rows,
                                         uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    if (allAligned(8, src1, src2, dst, srcStride, dstStride))
        orvBitwiseOru8C(src1, src2, width, rows, srcStride, dst, dstStride, nullptr, 0);
}

ORVIK_API void BitwiseOrs32ZNoMaskAligned(const int32_t* src1, const int32_t* src2, uint32_t width, uint32_t rows,
                                          uint32_t srcStride, int32_t* dst, uint32_t dstStride) {
    if (allAligned(8, src1, src2, dst, srcStride, dstStride))
        orvBitwiseOrs32C(src1, src2, width, rows, srcStride, dst, dstStride, nullptr, 0);
}

ORVIK_API void BitwiseOru8ZMaskAligned(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t rows,
                                       uint32_t srcStride, uint8_t* dst, uint32_t dstStride, const uint8_t* mask,
                                       uint32_t maskStride) {
    orvBitwiseOru8C(src1, src2, width, rows, srcStride, dst, dstStride, mask, maskStride);
}

ORVIK_API void BitwiseOrs32ZMaskAligned(const int32_t* src1, const int32_t* src2, uint32_t width, uint32_t rows,
                                        uint32_t srcStride, int32_t* dst, uint32_t dstStride, const uint8_t* mask,
                                        uint32_t maskStride) {
    orvBitwiseOrs32C(src1, src2, width, rows, srcStride, dst, dstStride, mask, maskStride);
}

// ---- reference forms ----

ORVIK_API void orvBitwiseAndu8C(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                const uint8_t* src2, uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
    binaryRows<uint8_t>(src1, src2, width, height, src1Stride, src2Stride, dst, dstStride, BitAndOp{});
}

ORVIK_API void orvBitwiseXoru8C(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                const uint8_t* src2, uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
    binaryRows<uint8_t>(src1, src2, width, height, src1Stride, src2Stride, dst, dstStride, BitXorOp{});
}

ORVIK_API void orvBitwiseNotu8C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                uint8_t* dst, uint32_t dstStride) {
    binaryRows<uint8_t>(src, src, width, height, srcStride, srcStride, dst, dstStride, BitNotOp{});
}

ORVIK_API void orvBitwiseOru8C(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t height,
                               uint32_t srcStride, uint8_t* dst, uint32_t dstStride, const uint8_t* mask,
                               uint32_t maskStride) {
    orMaskedRows<uint8_t>(src1, src2, mask, width, height, srcStride, maskStride, dst, dstStride);
}

ORVIK_API void orvBitwiseOrs32C(const int32_t* src1, const int32_t* src2, uint32_t width, uint32_t height,
                                uint32_t srcStride, int32_t* dst, uint32_t dstStride, const uint8_t* mask,
                                uint32_t maskStride) {
    orMaskedRows<uint32_t>(src1, src2, mask, width, height, srcStride, maskStride, dst, dstStride);
}

}  // extern "C"
