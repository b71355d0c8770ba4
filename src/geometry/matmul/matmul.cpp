// Block dot products of two equally sized blocks, and the matrix products
// dst = src1 · src2 (s8 to s32, f32) on the pool in chunks of 80 rows of
// dst: entries and kernels.
#include <cstring>

#include "geometry/dot/dot.h"
#include "geometry/matmul/matmul.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/frame/copy.h"
#include "orvik/geometry/matmul.h"

// Sums products over blocks of 8-bit or float values, and multiplies matrices. The checked block
// entries fill in zero strides, test the arguments and pick a kernel by size or alignment. The
// matrix entries keep a fixed order: check, copy src2 into packed column panels in one allocated
// block, let the pool's workers compute bands of dst rows from src1 and those panels, then free
// the block. The workers share the panels for reading only. Strides are in bytes, and a stride of
// 0 means tightly packed rows to the checked entries.
ORV_LOG_FILE("orvikDotZ");

namespace orv {
namespace {

// A full chunk splits into 20 whole groups of the four rows that the s8 product handles at a time.
constexpr uint32_t kChunkRows = 80;
// Exact s8 sums: 131071 products of −128·−128 stay below 2^31.
constexpr uint32_t kMaxS8Width = 131071;

// Steps by bytes, not elements, and in 64 bits: row 70000 at a stride of 70000 starts at byte
// 4900000000, past the 32-bit range.
template <class T>
const T* rowOf(const T* p, uint64_t stride, uint64_t r) {
    return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(p) + r * stride);
}
template <class T>
T* rowOf(T* p, uint64_t stride, uint64_t r) {
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(p) + r * stride);
}

void traceProduct(const char* name, const void* src1, uint32_t w1, uint32_t h1, uint32_t s1, const void* src2,
                  uint32_t w2, uint32_t s2, const void* dst, uint32_t ds) {
    ORV_LOG_RT(1, "%s:src1=%p, src1Width=%d, src1Height=%d, src1Stride=%d, src2=%p, src2Width=%d, src2Stride=%d, dst=%p",
               name, src1, (int)w1, (int)h1, (int)s1, src2, (int)w2, (int)s2, dst);
    ORV_LOG_RT(1, "%s:dstStride=%d", name, (int)ds);
}

// The packed panels of the second matrix: one aligned block for the call.
// A size past 32 bits is a refused allocation.
template <class E>
E* panelBlock(uint64_t elems, void** block) {
    // Computed in 64 bits so that an oversized request is seen before the cast could cut it down.
    // A refusal leaves both the block and the result null, so the caller has nothing to free.
    const uint64_t bytes = elems * sizeof(E);
    *block = bytes <= UINT32_MAX ? _memAlign(uint32_t(bytes ? bytes : 64), 64) : nullptr;
    return static_cast<E*>(*block);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// ---- block dot products ----

ORVIK_API uint32_t dot_BlockDotProductu8(const uint8_t* src1, const uint8_t* src2, uint32_t blockWidth,
                                         uint32_t blockHeight, uint32_t src1Stride, uint32_t src2Stride) {
    // Nothing is checked in this entry: a zero stride is used as it stands, and the sum is kept
    // modulo 2^32.
    dspcache_box_l2fetch(src1, blockWidth, blockHeight, src1Stride);
    uint32_t s = 0;
    for (uint64_t r = 0; r < blockHeight; ++r)
        s += dotU8(src1 + r * src1Stride, src2 + r * src2Stride, blockWidth);
    return s;
}

ORVIK_API uint32_t orvBlockDotProductu8(const uint8_t* src1, uint32_t blockWidth, uint32_t blockHeight,
                                        uint32_t src1Stride, const uint8_t* src2, uint32_t src2Stride) {
    const char* name = "orvBlockDotProductu8";
    ORV_LOG_RT(1, "%s:src1=%p, blockWidth=%d, blockHeight=%d, src1Stride=%d, src2=%p, src2Stride=%d", name,
               (const void*)src1, (int)blockWidth, (int)blockHeight, (int)src1Stride, (const void*)src2,
               (int)src2Stride);
    // Must come before the stride check, which a stride left at 0 would fail for any non-zero
    // width.
    if (src1Stride == 0) src1Stride = blockWidth;
    if (src2Stride == 0) src2Stride = blockWidth;
    ORV_CHECK(blockWidth <= src2Stride && blockWidth <= src1Stride, name, 0u);
    ORV_CHECK(blockHeight && blockWidth, name, 0u);
    ORV_CHECK(src1 && src2, name, 0u);
    // 65536 products of 255·255 add up to 4261478400, still below 2^32 = 4294967296, so the 32-bit
    // sum is exact for any accepted block.
    ORV_CHECK(uint64_t(blockWidth) * blockHeight <= 65536, name, 0u);
    // A block of 16×3 takes the prefetching form, while 15×100 or 64×2 takes the plain loop below.
    if (blockWidth >= 16 && blockHeight >= 3)
        return dot_BlockDotProductu8(src1, src2, blockWidth, blockHeight, src1Stride, src2Stride);
    uint32_t s = 0;
    for (uint64_t r = 0; r < blockHeight; ++r) s += dotU8C(src1 + r * src1Stride, src2 + r * src2Stride, blockWidth);
    return s;
}

ORVIK_API float dot_BlockDotProductf32Z_aligned(const float* src1, const float* src2, uint32_t blockWidth,
                                                uint32_t blockHeight, uint32_t src1Stride, uint32_t src2Stride) {
    // The width counts floats but the prefetch box is in bytes, hence the factor 4; the stride is
    // in bytes already.
    dspcache_box_l2fetch(src1, blockWidth * 4u, blockHeight, src1Stride);
    return blockF32Aligned(src1, src2, blockWidth, blockHeight, src1Stride, src2Stride);
}
ORVIK_API float dot_BlockDotProductf32Z_unaligned(const float* src1, const float* src2, uint32_t blockWidth,
                                                  uint32_t blockHeight, uint32_t src1Stride, uint32_t src2Stride) {
    dspcache_box_l2fetch(src1, blockWidth * 4u, blockHeight, src1Stride);
    return blockF32Unaligned(src1, src2, blockWidth, blockHeight, src1Stride, src2Stride);
}
ORVIK_API float dot_BlockDotProductf32Z_generic(const float* src1, const float* src2, uint32_t blockWidth,
                                                uint32_t blockHeight, uint32_t src1Stride, uint32_t src2Stride) {
    dspcache_box_l2fetch(src1, blockWidth * 4u, blockHeight, src1Stride);
    return blockF32Generic(src1, src2, blockWidth, blockHeight, src1Stride, src2Stride);
}

ORVIK_API float orvBlockDotProductf32(const float* src1, uint32_t blockWidth, uint32_t blockHeight, uint32_t src1Stride,
                                      const float* src2, uint32_t src2Stride) {
    const char* name = "orvBlockDotProductf32";
    ORV_LOG_RT(1, "%s:src1=%p, blockWidth=%d, blockHeight=%d, src1Stride=%d, src2=%p, src2Stride=%d", name,
               (const void*)src1, (int)blockWidth, (int)blockHeight, (int)src1Stride, (const void*)src2,
               (int)src2Stride);
    const uint64_t row = 4 * uint64_t(blockWidth);
    // A width of 2^30 or more makes a row of at least 2^32 bytes, which no 32-bit stride can hold.
    // The stride then stays 0 and the next check refuses the call, where a truncated value might
    // have passed.
    if (src1Stride == 0 && row <= UINT32_MAX) src1Stride = uint32_t(row);
    if (src2Stride == 0 && row <= UINT32_MAX) src2Stride = uint32_t(row);
    ORV_CHECK(row <= src2Stride && row <= src1Stride, name, 0.f);
    ORV_CHECK(blockHeight && blockWidth, name, 0.f);
    ORV_CHECK(src1 && src2, name, 0.f);
    if (allAligned(8, src1)) {
        // The strides are tested along with the pointers, because an aligned base with a stride of
        // 12 puts every second row off the 8-byte grid.
        if (allAligned(8, src1Stride, src2, src2Stride) && blockWidth >= 2)
            return dot_BlockDotProductf32Z_aligned(src1, src2, blockWidth, blockHeight, src1Stride, src2Stride);
        return dot_BlockDotProductf32Z_generic(src1, src2, blockWidth, blockHeight, src1Stride, src2Stride);
    }
    // Here src1 is off the 8-byte grid. The unaligned form needs src2 off it as well and strides
    // that keep both so in every row; with 4-byte aligned floats, one leading element then brings
    // both rows onto the grid. A width of 3 has room for that element and one pair.
    if (allAligned(8, src2) || !allAligned(8, src1Stride, src2Stride) || blockWidth < 3)
        return dot_BlockDotProductf32Z_generic(src1, src2, blockWidth, blockHeight, src1Stride, src2Stride);
    return dot_BlockDotProductf32Z_unaligned(src1, src2, blockWidth, blockHeight, src1Stride, src2Stride);
}

// ---- matrix products ----

ORVIK_API void orvMatrixMultiplys8s32(const int8_t* src1, uint32_t src1Width, uint32_t src1Height, uint32_t src1Stride,
                                      const int8_t* src2, uint32_t src2Width, uint32_t src2Stride, int32_t* dst,
                                      uint32_t dstStride) {
    const char* name = "orvMatrixMultiplys8s32";
    traceProduct(name, src1, src1Width, src1Height, src1Stride, src2, src2Width, src2Stride, dst, dstStride);
    ORV_CHECK(src2Width && src1Height && src1Width && src1 && src2 && dst, name);
    const uint64_t dstRow = 4 * uint64_t(src2Width);
    if (src1Stride == 0) src1Stride = src1Width;
    if (src2Stride == 0) src2Stride = src2Width;
    if (dstStride == 0 && dstRow <= UINT32_MAX) dstStride = uint32_t(dstRow);
    ORV_CHECK(src1Width <= src1Stride && src2Width <= src2Stride && dstRow <= dstStride, name);
    ORV_CHECK(src1Width <= kMaxS8Width, name);
    const uint64_t K = src1Width, N2 = src2Width;
    // Rounded up, so a last panel that is only partly filled still gets the space of a full one.
    const uint64_t panels = (N2 + kPanelCols - 1) / kPanelCols;
    void* block;
    // The row count of a panel is rounded up to even: K = 5 reserves 6 rows, as three pairs.
    int16_t* packed = panelBlock<int16_t>(panels * ((K + 1) / 2) * 2 * kPanelCols, &block);
    // A refused allocation ends the call with dst untouched.
    if (!packed) return;
    // Packing has to be complete before the bands start, since the workers read the panels without
    // any further synchronisation here.
    packPanelsS8(src2, K, N2, src2Stride, packed);
    BandPlan plan = BandPlan::pool(kOrvLogFile, src1Height, kChunkRows);
    plan.inlineOneJob = false;  // the rows are always the workers'
    runBands(plan, [&](const Band& b) {
        for (uint32_t r = b.first; r < b.first + b.count; r += 4) {
            const int8_t* a[4];
            int32_t* d[4];
            // A band of 10 rows gives groups of 4, 4 and 2. Only the first n entries of a and d
            // are set, which is why n goes to the kernel.
            const uint32_t n = b.first + b.count - r < 4 ? b.first + b.count - r : 4;
            for (uint32_t i = 0; i < n; ++i) {
                a[i] = src1 + uint64_t(r + i) * src1Stride;
                // The stride is rounded down to whole elements, so 18 becomes 16. It cannot drop
                // below the row size, which is itself a multiple of 4 and has passed the stride
                // check.
                d[i] = rowOf(dst, 4 * uint64_t(dstStride / 4), r + i);
            }
            productRowsS8(a, d, n, packed, K, N2);
        }
    });
    // The bands read the panels, so the block may be released only after runBands has returned.
    _memAlignFree(block);
}

ORVIK_API void orvMatrixMultiplyf32(const float* src1, uint32_t src1Width, uint32_t src1Height, uint32_t src1Stride,
                                    const float* src2, uint32_t src2Width, uint32_t src2Stride, float* dst,
                                    uint32_t dstStride) {
    const char* name = "orvMatrixMultiplyf32";
    traceProduct(name, src1, src1Width, src1Height, src1Stride, src2, src2Width, src2Stride, dst, dstStride);
    ORV_CHECK(src2Width && src1Height && src1Width && src1 && src2 && dst, name);
    const uint64_t row1 = 4 * uint64_t(src1Width), row2 = 4 * uint64_t(src2Width);
    if (src1Stride == 0 && row1 <= UINT32_MAX) src1Stride = uint32_t(row1);
    if (src2Stride == 0 && row2 <= UINT32_MAX) src2Stride = uint32_t(row2);
    if (dstStride == 0 && row2 <= UINT32_MAX) dstStride = uint32_t(row2);
    // Passing this also keeps both widths below 2^30, because a row must fit a 32-bit stride; the
    // 64-bit panel size below therefore does not wrap.
    ORV_CHECK(row1 <= src1Stride && row2 <= src2Stride && row2 <= dstStride, name);
    const uint64_t K = src1Width, N2 = src2Width;
    const uint64_t panels = (N2 + kPanelCols - 1) / kPanelCols;
    void* block;
    // Unlike the s8 panels, these reserve exactly K rows, with no rounding to even.
    float* packed = panelBlock<float>(panels * K * kPanelCols, &block);
    if (!packed) return;
    packPanelsF32(src2, K, N2, src2Stride, packed);
    // Rows of src1 and dst are stepped by whole floats, with a stride of 18 acting as 16;
    // src2Stride went to the packing as given.
    const uint64_t s1 = 4 * uint64_t(src1Stride / 4), sd = 4 * uint64_t(dstStride / 4);
    BandPlan plan = BandPlan::pool(kOrvLogFile, src1Height, kChunkRows);
    plan.inlineOneJob = false;  // the rows are always the workers'
    runBands(plan, [&](const Band& b) {
        // Rows in groups of three of the same order (8-byte aligned rows of
        // two or more elements: two chains; the others: one).
        for (int mode = 0; mode < 2; ++mode) {
            const float* a[3];
            float* d[3];
            uint32_t n = 0;
            for (uint32_t r = b.first; r < b.first + b.count; ++r) {
                const float* ar = rowOf(src1, s1, r);
                // Decided row by row: with an aligned base and a stride of 12, rows 0 and 2 are
                // aligned and rows 1 and 3 are not.
                const bool pairs = K >= 2 && allAligned(8, ar);
                // A row matches exactly one of the two modes, so the two passes together compute
                // each row of the band once, though not in ascending order.
                if (pairs != (mode == 1)) continue;
                a[n] = ar;
                d[n] = rowOf(dst, sd, r);
                // The group is handed over as soon as it is full; its rows need not be neighbours,
                // since a and d carry a pointer for each.
                if (++n == 3) {
                    productRowsF32(a, d, n, pairs, packed, K, N2);
                    n = 0;
                }
            }
            // One or two rows may be left at the end of a pass. They must go out before the next
            // mode, which starts again at n = 0 and would lose them.
            if (n) productRowsF32(a, d, n, mode == 1, packed, K, N2);
        }
    });
    _memAlignFree(block);
}

}  // extern "C"
