// Bitwise logic: entries and the row operations of the five functions.
#include <cstdint>

#include "orv_kit.h"
#include "orv_log.h"
#include "orvik/arith/bitwise.h"

ORV_LOG_FILE("orvikBitwiseOpZ");

namespace orv {
namespace {

// ---- row operations ----
// The scalar-unit kernels run one row per call; the C forms a band.

template <class T>
const T* as(const uint8_t* p) { return reinterpret_cast<const T*>(p); }
template <class T>
T* as(uint8_t* p) { return reinterpret_cast<T*>(p); }

// And, Xor: (src1, width, rows, src1Stride, src2, src2Stride, dst, dstStride).
template <auto Fn>
void pairRows(const RowArgs& a, const uint8_t* const* s, uint8_t* d, uint32_t rows) {
    Fn(s[0], a.width, rows, a.srcStride[0], s[1], a.srcStride[1], d, a.dstStride);
}
template <auto Fn>
void pairRow(const RowArgs& a, const uint8_t* const* s, uint8_t* d) { pairRows<Fn>(a, s, d, 1); }

// Not: (src, width, rows, srcStride, dst, dstStride).
template <auto Fn>
void notRows(const RowArgs& a, const uint8_t* const* s, uint8_t* d, uint32_t rows) {
    Fn(s[0], a.width, rows, a.srcStride[0], d, a.dstStride);
}
template <auto Fn>
void notRow(const RowArgs& a, const uint8_t* const* s, uint8_t* d) { notRows<Fn>(a, s, d, 1); }

// The ORs over elements of T: (src1, src2, width, rows, srcStride, dst,
// dstStride), then the mask and its stride for the masked kernels and the C
// forms (s[2] is null without a mask).
template <class T, auto Fn, bool kMask>
void orRows(const RowArgs& a, const uint8_t* const* s, uint8_t* d, uint32_t rows) {
    if constexpr (kMask)
        Fn(as<T>(s[0]), as<T>(s[1]), a.width, rows, a.srcStride[0], as<T>(d), a.dstStride, s[2], a.srcStride[2]);
    else
        Fn(as<T>(s[0]), as<T>(s[1]), a.width, rows, a.srcStride[0], as<T>(d), a.dstStride);
}
template <class T, auto Fn, bool kMask>
void orRow(const RowArgs& a, const uint8_t* const* s, uint8_t* d) { orRows<T, Fn, kMask>(a, s, d, 1); }

// The s32 masked vector row: rows of 4 * width bytes, width mask bytes.
void orS32MaskedVector(const uint8_t* a, const uint8_t* b, uint32_t bytes, const uint8_t* m, uint8_t* d,
                       uint32_t vlen) {
    BitwiseOrs32withMaskZAligned_wmu_asm(as<int32_t>(a), as<int32_t>(b), bytes, m, as<int32_t>(d), vlen);
}

enum Op : uint8_t { kAnd, kXor, kNot, kOrU8, kOrU8Masked, kOrS32, kOrS32Masked, kOps };

// The vector kernels take rows at any address; packed rows join (not under a
// mask). The scalar-unit kernels take pointers and strides at multiples of 8
// and, for And, Xor and Not, widths at multiples of 8 (rowOp drops the kernel
// for other widths); the ORs from a smallest width.
constexpr RowOp kRowOps[kOps] = {
    {.shape = RowShape::TwoSrc, .sources = 2, .vector = BitwiseAndu8ZAligned_wmu_asm,
     .vectorAnyAddress = true,
     .unit = pairRow<BitWiseAnd>, .cform = pairRows<orvBitwiseAndu8C>, .joinPackedRows = true},
    {.shape = RowShape::TwoSrc, .sources = 2, .vector = BitwiseXoru8ZAligned_wmu_asm,
     .vectorAnyAddress = true,
     .unit = pairRow<BitWiseXor>, .cform = pairRows<orvBitwiseXoru8C>, .joinPackedRows = true},
    {.shape = RowShape::OneSrc, .sources = 1, .vector = BitwiseNotu8ZAligned_wmu_asm,
     .vectorAnyAddress = true,
     .unit = notRow<BitWiseNot>, .cform = notRows<orvBitwiseNotu8C>, .joinPackedRows = true},
    {.shape = RowShape::TwoSrc, .sources = 2, .vector = BitwiseOru8ZAligned_wmu_asm,
     .vectorAnyAddress = true,
     .unit = orRow<uint8_t, BitwiseOru8ZNoMaskAligned, false>, .unitMinWidth = 16,
     .cform = orRows<uint8_t, orvBitwiseOru8C, true>, .joinPackedRows = true},
    {.shape = RowShape::ThreeSrc, .sources = 3, .vector3 = BitwiseOru8withMaskZAligned_wmu_asm,
     .vectorAnyAddress = true,
     .unit = orRow<uint8_t, BitwiseOru8ZMaskAligned, true>, .unitMinWidth = 32,
     .cform = orRows<uint8_t, orvBitwiseOru8C, true>},
    // A byte-wise OR is the 32-bit OR.
    {.shape = RowShape::TwoSrc, .sources = 2, .elem = 4, .vector = BitwiseOru8ZAligned_wmu_asm,
     .vectorAnyAddress = true,
     .unit = orRow<int32_t, BitwiseOrs32ZNoMaskAligned, false>, .unitMinWidth = 4,
     .cform = orRows<int32_t, orvBitwiseOrs32C, true>, .joinPackedRows = true},
    {.shape = RowShape::ThreeSrc, .sources = 3, .elem = 4, .vector3 = orS32MaskedVector,
     .vectorAnyAddress = true,
     .unit = orRow<int32_t, BitwiseOrs32ZMaskAligned, true>, .unitMinWidth = 8,
     .cform = orRows<int32_t, orvBitwiseOrs32C, true>},
};

RowOp rowOp(Op op, uint32_t width) {
    RowOp r = kRowOps[op];
    if (op <= kNot && width % 8) r.unit = nullptr;
    return r;
}

// And, Xor and Not; Not passes no second source.
orvStatus runLogic(const char* name, Op op, const uint8_t* src1, uint32_t width, uint32_t height,
                   uint32_t src1Stride, const uint8_t* src2, uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
    const bool two = op != kNot;
    if (two)
        ORV_LOG_RT(1, "%s:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, src1Stride=%d,src2Stride=%d, dst=%p, dstStride=%d",
                   name, (const void*)src1, (const void*)src2, (int)width, (int)height, (int)src1Stride,
                   (int)src2Stride, (void*)dst, (int)dstStride);
    else
        ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name,
                   (const void*)src1, (int)width, (int)height, (int)src1Stride, (void*)dst, (int)dstStride);
    const bool valid =
        two ? checkPlanes(name, width, height, {{src1, &src1Stride, 1}, {src2, &src2Stride, 1}, {dst, &dstStride, 1}})
            : checkPlanes(name, width, height, {{src1, &src1Stride, 1}, {dst, &dstStride, 1}});
    if (!valid) return ORV_BAD_ARGUMENT;
    const RowArgs a{.src = {src1, src2}, .srcStride = {src1Stride, src2Stride}, .dst = dst, .dstStride = dstStride,
                    .width = width, .height = height};
    return runRowOpJob(name, rowOp(op, width), a, true);
}

// The OR functions: the generic job over a row operation, with staging
// scratch (where the vector kernel needs it) for both sources, the mask and
// the destination also without a mask.
struct OrJob {
    RowOp op;
    RowArgs a;
};

void orBand(orvMTjob* job, uint32_t workerID) {
    const OrJob& j = *static_cast<const OrJob*>(job->args);
    const JobBand b = jobBand(job, workerID);
    runRowOpBand(j.op, j.a, b.first, b.rows, b.vlen, b.scratch);
}

constexpr char kOrTrace[] =
    "%s:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d, mask=%p, maskStride=%d";

// Over elements of elemBytes bytes (1 or 4).
void runOr(const char* name, const void* src1, const void* src2, uint32_t width, uint32_t height, uint32_t srcStride,
           void* dst, uint32_t dstStride, const uint8_t* mask, uint32_t maskStride, uint32_t elemBytes) {
    ORV_LOG_RT(1, kOrTrace, name, src1, src2, (int)width, (int)height, (int)srcStride, dst, (int)dstStride,
               (const void*)mask, (int)maskStride);
    // Both sources take srcStride; rows of wider elements start at whole
    // elements on every path.
    if (!checkPlanes(name, width, height,
                     {{src1, &srcStride, elemBytes}, {src2, &srcStride, elemBytes}, {dst, &dstStride, elemBytes}},
                     Strides::WholeElements))
        return;
    // The mask stride is checked also without a mask.
    if (!maskStride) maskStride = width;
    ORV_CHECK(maskStride >= width, name);
    const bool four = elemBytes == 4;
    OrJob j{kRowOps[mask ? (four ? kOrS32Masked : kOrU8Masked) : (four ? kOrS32 : kOrU8)],
            {.src = {src1, src2, mask},
             .srcStride = {srcStride, srcStride, maskStride},
             .dst = dst,
             .dstStride = dstStride,
             .width = width,
             .height = height,
             .src3Bytes = four ? width : 0}};  // one mask byte per element
    JobSetup setup;
    setup.name = name;
    setup.rows = height;
    setup.args = &j;
    setup.fn = orBand;
    setup.scratchPerWorker =
        j.op.vectorAnyAddress ? 0 : rowdrvScratchBytes({srcStride, srcStride, maskStride, dstStride});
    setup.coordinatorHelps = setup.affinity = true;
    setup.sharedRowsPerJob = sharedRows(j.op, j.a, 0);
    runJob(setup);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API orvStatus orvBitwiseAndu8(const uint8_t* src1, uint32_t srcWidth, uint32_t srcHeight, uint32_t src1Stride,
                                    const uint8_t* src2, uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
    return runLogic("orvBitwiseAndu8", kAnd, src1, srcWidth, srcHeight, src1Stride, src2, src2Stride, dst, dstStride);
}

ORVIK_API orvStatus orvBitwiseXoru8(const uint8_t* src1, uint32_t srcWidth, uint32_t srcHeight, uint32_t src1Stride,
                                    const uint8_t* src2, uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
    return runLogic("orvBitwiseXoru8", kXor, src1, srcWidth, srcHeight, src1Stride, src2, src2Stride, dst, dstStride);
}

ORVIK_API orvStatus orvBitwiseNotu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint8_t* dst, uint32_t dstStride) {
    return runLogic("orvBitwiseNotu8", kNot, src, srcWidth, srcHeight, srcStride, nullptr, 0, dst, dstStride);
}

ORVIK_API void orvBitwiseOru8(const uint8_t* src1, const uint8_t* src2, uint32_t srcWidth, uint32_t srcHeight,
                              uint32_t srcStride, uint8_t* dst, uint32_t dstStride, const uint8_t* mask,
                              uint32_t maskStride) {
    runOr("orvBitwiseOru8", src1, src2, srcWidth, srcHeight, srcStride, dst, dstStride, mask, maskStride, 1);
}

ORVIK_API void orvBitwiseOrs32(const int32_t* src1, const int32_t* src2, uint32_t srcWidth, uint32_t srcHeight,
                               uint32_t srcStride, int32_t* dst, uint32_t dstStride, const uint8_t* mask,
                               uint32_t maskStride) {
    runOr("orvBitwiseOrs32", src1, src2, srcWidth, srcHeight, srcStride, dst, dstStride, mask, maskStride, 4);
}

}  // extern "C"
