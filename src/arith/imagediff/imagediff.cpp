// Image difference: entries, checks, thresholds and the family's row
// operations.
#include <cstdint>

#include "arith/imagediff/imagediff.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"

ORV_LOG_FILE("orvikImageDiffZ");

namespace orv {
namespace {

constexpr uint32_t kChunkRowsF32 = 80;      // fewest rows per chunk of orvImageDifff32
constexpr uint32_t kMinRowsPoolU8F32 = 16;  // orvImageDiffu8f32: fewer rows run on the caller's thread
constexpr uint32_t kChunkRowsU8F32 = 8;     // fewest rows per chunk of orvImageDiffu8f32 on the pool

constexpr char kTrace[] = "%s:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d";

// The block kernels and reference forms (strides in bytes) in the row
// operations' shape.
template <class S, class D>
using BlockFn = void (*)(const S*, const S*, uint32_t, uint32_t, uint32_t, D*, uint32_t);

template <class S, class D, BlockFn<S, D> F>
void blockRows(const RowArgs& a, const uint8_t* const* s, uint8_t* d, uint32_t rows) {
    F(reinterpret_cast<const S*>(s[0]), reinterpret_cast<const S*>(s[1]), a.width, rows, a.srcStride[0],
      reinterpret_cast<D*>(d), a.dstStride);
}
template <class S, class D, BlockFn<S, D> F>
void blockRow(const RowArgs& a, const uint8_t* const* s, uint8_t* d) {
    blockRows<S, D, F>(a, s, d, 1);
}
// The u8s8 kernel takes rows of whole 8-byte words; other widths take the
// reference loop.
void u8s8Row(const RowArgs& a, const uint8_t* const* s, uint8_t* d) {
    if (a.width % 8)
        blockRows<uint8_t, int8_t, orvImageDiffu8s8C>(a, s, d, 1);
    else
        blockRows<uint8_t, int8_t, imageDiffu8s8Z>(a, s, d, 1);
}
// The f32 kernel takes strides in elements.
void f32Row(const RowArgs& a, const uint8_t* const* s, uint8_t* d) {
    ImageDifff32Z_asm(reinterpret_cast<const float*>(s[0]), reinterpret_cast<const float*>(s[1]), a.width, 1,
                      a.srcStride[0] / 4, reinterpret_cast<float*>(d), a.dstStride / 4);
}

// The vector row kernels on bytes.
template <class S, class D, void (*K)(const S*, const S*, uint32_t, uint32_t, D*, uint32_t)>
void wmuRow(const uint8_t* a, const uint8_t* b, uint32_t bytes, uint32_t stride, uint8_t* d, uint32_t vlen) {
    K(reinterpret_cast<const S*>(a), reinterpret_cast<const S*>(b), bytes, stride, reinterpret_cast<D*>(d), vlen);
}

// Two sources of `elem`-byte elements; the vector kernels take rows at any
// address, and packed rows join.
constexpr RowOp diffOp(uint8_t elem, WmuRowKernel vector, RowOp::UnitRow unit, uint32_t minWidth,
                       RowOp::CRows cform) {
    RowOp op;
    op.shape = RowShape::TwoSrc;
    op.sources = 2;
    op.elem = elem;
    op.vector = vector;
    op.vectorAnyAddress = true;
    op.unit = unit;
    op.unitMinWidth = minWidth;
    op.unitAlign = 8;
    op.cform = cform;
    op.joinPackedRows = true;
    return op;
}

// The scalar-unit kernels take rows at multiples of 8 from the widths given
// here (u8s8: of whole words); other rows take the reference loop.
constexpr RowOp kDiffu8 = diffOp(1, ImageDiffu8ZAligned_wmu_asm, blockRow<uint8_t, uint8_t, imageDiffu8Z>, 16,
                                 blockRows<uint8_t, uint8_t, orvImageDiffu8C>);
constexpr RowOp kDiffs16 = diffOp(2, wmuRow<int16_t, int16_t, ImageDiffs16ZAligned_wmu_asm>,
                                  blockRow<int16_t, int16_t, imageDiffs16Z>, 8,
                                  blockRows<int16_t, int16_t, orvImageDiffs16C>);
constexpr RowOp kDiffu8s8 = diffOp(1, wmuRow<uint8_t, int8_t, ImageDiffu8s8ZAligned_wmu_asm>, u8s8Row, 16,
                                   blockRows<uint8_t, int8_t, orvImageDiffu8s8C>);
constexpr RowOp kDifff32 = diffOp(4, nullptr, f32Row, 4, blockRows<float, float, orvImageDifff32C>);
// u8f32 rows take the host's vector row at any alignment.
void u8f32Row(const RowArgs& a, const uint8_t* const* s, uint8_t* d) {
    imageDiffu8f32Row(s[0], s[1], a.width, reinterpret_cast<float*>(d));
}
constexpr RowOp kDiffu8f32 = [] {
    RowOp op = diffOp(1, nullptr, u8f32Row, 1, blockRows<uint8_t, float, orvImageDiffu8f32C>);
    op.unitAlign = 1;
    op.dstElem = 4;
    return op;
}();

// Trace, checks (strides used in whole elements), the call's planes.
bool entry(const char* name, const void* src1, const void* src2, uint32_t width, uint32_t height, uint32_t srcStride,
           uint32_t srcElem, void* dst, uint32_t dstStride, uint32_t dstElem, RowArgs& a) {
    ORV_LOG_RT(1, kTrace, name, src1, src2, (int)width, (int)height, (int)srcStride, dst, (int)dstStride);
    if (!checkPlanes(name, width, height,
                     {{src1, &srcStride, srcElem}, {src2, &srcStride, srcElem}, {dst, &dstStride, dstElem}},
                     Strides::WholeElements))
        return false;
    a = RowArgs{.src = {src1, src2}, .srcStride = {srcStride, srcStride}, .dst = dst, .dstStride = dstStride,
                .width = width, .height = height};
    return true;
}

// The functions on the generic job: rows in jobs of 20, each through the row
// driver where its worker holds a context and scratch, else the scalar-unit
// kernel or the reference loop.
void imageDiffJob(const char* name, const RowOp& op, const void* src1, const void* src2, uint32_t width,
                  uint32_t height, uint32_t srcStride, void* dst, uint32_t dstStride) {
    RowArgs a;
    if (entry(name, src1, src2, width, height, srcStride, op.elem, dst, dstStride, op.elem, a))
        runRowOpJob(name, op, a, true);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvImageDiffu8_v2(const uint8_t* src1, const uint8_t* src2, uint32_t srcWidth, uint32_t srcHeight,
                                 uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    imageDiffJob("orvImageDiffu8_v2", kDiffu8, src1, src2, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API void orvImageDiffu8(const uint8_t* src1, const uint8_t* src2, uint32_t srcWidth, uint32_t srcHeight,
                              uint8_t* dst) {
    ORV_LOG_RT(1, "%s:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, dst=%p", "orvImageDiffu8", (const void*)src1,
               (const void*)src2, (int)srcWidth, (int)srcHeight, (void*)dst);
    orvImageDiffu8_v2(src1, src2, srcWidth, srcHeight, srcWidth, dst, srcWidth);
}

ORVIK_API void orvImageDiffs16(const int16_t* src1, const int16_t* src2, uint32_t srcWidth, uint32_t srcHeight,
                               uint32_t srcStride, int16_t* dst, uint32_t dstStride) {
    imageDiffJob("orvImageDiffs16", kDiffs16, src1, src2, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API void orvImageDiffu8s8(const uint8_t* src1, const uint8_t* src2, uint32_t srcWidth, uint32_t srcHeight,
                                uint32_t srcStride, int8_t* dst, uint32_t dstStride) {
    imageDiffJob("orvImageDiffu8s8", kDiffu8s8, src1, src2, srcWidth, srcHeight, srcStride, dst, dstStride);
}

// On the pool in chunks of at least 80 rows, whatever the height.
ORVIK_API void orvImageDifff32(const float* src1, const float* src2, uint32_t srcWidth, uint32_t srcHeight,
                               uint32_t srcStride, float* dst, uint32_t dstStride) {
    RowArgs a;
    if (entry("orvImageDifff32", src1, src2, srcWidth, srcHeight, srcStride, 4, dst, dstStride, 4, a))
        runRowOpBands(poolPlan(kOrvLogFile, srcHeight, sharedRows(kDifff32, a, kChunkRowsF32)), kDifff32, a);
}

// On the pool in chunks of at least 8 rows from 16 rows.
ORVIK_API void orvImageDiffu8f32(const uint8_t* src1, const uint8_t* src2, uint32_t srcWidth, uint32_t srcHeight,
                                 uint32_t srcStride, float* dst, uint32_t dstStride) {
    RowArgs a;
    if (!entry("orvImageDiffu8f32", src1, src2, srcWidth, srcHeight, srcStride, 1, dst, dstStride, 4, a)) return;
    if (srcHeight >= kMinRowsPoolU8F32) {
        ORV_LOG_RT(2, "orvImageDiffu8f32 Multi threaded implemenation ");
        runRowOpBands(poolPlan(kOrvLogFile, srcHeight, sharedRows(kDiffu8f32, a, kChunkRowsU8F32)), kDiffu8f32,
                      a);
    } else {
        ORV_LOG_RT(2, "orvImageDiffu8f32 Single threaded implemenation ");
        runRowOpBand(kDiffu8f32, a, 0, srcHeight, 0, nullptr);
    }
}

}  // extern "C"
