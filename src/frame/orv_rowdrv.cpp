// Unaligned-row drivers: one WMU row kernel call per row, with the rows that
// the kernel cannot take in place staged through the worker's scratch (or
// none, without scratch).
#include <cstddef>

#include "orv_check.h"
#include "orv_rowdrv.h"
#include "orvik/frame/copy.h"

namespace orv {

void wmuCopyRowToAligned(const void* src, uint32_t widthBytes, uint32_t srcStride, uint32_t vlen, void* dst,
                         uint32_t dstStride) {
    WMU_2Dmemcpy_to_aligned_no_prefetch(src, widthBytes, 1, srcStride, vlen, dst, dstStride);
}

void wmuCopyRowFromAligned(const void* src, uint32_t widthBytes, uint32_t srcStride, uint32_t vlen, void* dst,
                           uint32_t dstStride) {
    WMU_2Dmemcpy_from_aligned_no_prefetch(src, widthBytes, 1, srcStride, vlen, dst, dstStride);
}

namespace {
// A multiple of both vector lengths a worker may hold, 64 and 128, so one alignment test and one
// scratch layout serve either vlen.
constexpr uint32_t kAlign = 128;
constexpr uint64_t kMaxRunScratch = UINT32_MAX;
constexpr uint64_t kMaxWorkers = 16;  // slices of one run at the most
}  // namespace

// The 384 is itself a multiple of 128, so an image counts for its staged stride plus exactly 384
// bytes: a stride of 1000 gives 1384, rounded up to 1408, against a staged stride of 1024.
uint32_t rowdrvScratchBytes(std::initializer_list<uint32_t> strides) {
    uint64_t bytes = 0;
    for (uint32_t s : strides) bytes += (uint64_t(s) + 384 + kAlign - 1) & ~uint64_t(kAlign - 1);
    // The product is taken in 64 bits, so the limit is tested before narrowing. A sum of 2^28
    // bytes per worker already gives 0, because sixteen of them make 2^32, one more than the
    // limit.
    return bytes * kMaxWorkers <= kMaxRunScratch ? uint32_t(bytes) : 0;
}

namespace {

// One image of a driver: its current row, its stride, the step between its
// rows, the bytes of a row and its staging area.
struct Plane {
    // Const for destinations too, so that one type serves both; runRows casts it away for the
    // destination only.
    const uint8_t* row;
    uint32_t stride;
    // Differs from stride only for an odd stride under evenStep. The pointers move by step, while
    // the alignment test and the copies use stride.
    uint32_t step;
    // Must not exceed the staged stride, since the areas lie back to back and a longer row would
    // run into the next one.
    uint32_t bytes;
    uint8_t* area = nullptr;
    uint32_t areaStride = 0;
    bool inPlace = false;  // pointer and stride multiples of 128
};

// A staged row's area: the stride rounded up to 128 (only a row's bytes are
// ever staged, so a stride beyond the last multiple of 128 keeps its value).
inline uint32_t stagedStride(uint32_t stride) {
    // Widened first, because the addition would wrap in 32 bits for strides close to UINT32_MAX.
    const uint64_t up = (uint64_t(stride) + kAlign - 1) & ~uint64_t(kAlign - 1);
    return up > UINT32_MAX ? stride : uint32_t(up);
}

// evenStep is for 16-bit rows: a stride of 1001 advances by 1000, so each row keeps the parity of
// the first row's address.
inline Plane plane(const void* p, uint32_t stride, uint32_t bytes, bool evenStep = false) {
    return Plane{static_cast<const uint8_t*>(p), stride, evenStep ? stride & ~1u : stride, bytes};
}

// The row loop shared by every driver. call(rows[N], stride, d) runs the
// kernel on one row. Without scratch every row is the caller's. Prefetching
// is left to the hardware on this host.
template <size_t N, class Call>
void runRows(Plane (&src)[N], Plane dst, uint32_t rows, uint32_t vlen, uint8_t* scratch, Call&& call) {
    const bool staging = scratch != nullptr;
    if (staging) {
        // Areas are packed without gaps, so the 384 spare bytes of each image gather behind the
        // destination's area. A kernel reading past a staged source row meets the next area or
        // that spare room.
        uint8_t* area = scratch;
        for (Plane& s : src) {
            s.area = area;
            s.areaStride = stagedStride(s.stride);
            // Tested once for the band: with both the first row and the stride multiples of 128,
            // every later row is aligned as well, and step equals stride.
            s.inPlace = aligned(s.row, kAlign) && aligned(s.stride, kAlign);
            area += s.areaStride;
        }
        dst.area = area;
        dst.areaStride = stagedStride(dst.stride);
    }
    uint8_t* dRow = const_cast<uint8_t*>(dst.row);

    for (uint32_t y = 0; y < rows; ++y) {
        const bool last = y + 1 == rows;
        const uint8_t* use[N];
        for (size_t i = 0; i < N; ++i) {
            Plane& s = src[i];
            // Decided per source, so one call may mix a caller's row with a staged one. With three
            // rows of an aligned source, rows 0 and 1 go in directly and row 2 is copied.
            if (!staging || (s.inPlace && !last)) {
                use[i] = s.row;
            } else {
                wmuCopyRowToAligned(s.row, s.bytes, s.stride, vlen, s.area, s.areaStride);
                use[i] = s.area;
            }
        }
        // The pointer tells whether source 0 was staged in this round, as its area is never its
        // own row.
        const uint32_t stride = use[0] == src[0].row ? src[0].stride : src[0].areaStride;
        // Tested per row, unlike the sources: from an aligned start with a stride of 192, even
        // rows are written in place and odd ones go through the area.
        const bool stageDst = staging && !aligned(dRow, kAlign);
        call(use, stride, stageDst ? dst.area : dRow);
        if (stageDst) wmuCopyRowFromAligned(dst.area, dst.bytes, dst.areaStride, vlen, dRow, dst.stride);
        // Leaves before the pointers advance, so none is formed a whole step beyond the band's
        // last row.
        if (last) break;
        for (Plane& s : src) s.row += s.step;
        dRow += dst.step;
    }
}

}  // namespace

void rowdrv_oneSrcOneDst(const void* src, uint32_t width, uint32_t rows, uint32_t srcStride, void* dst,
                         uint32_t dstStride, uint32_t vlen, uint8_t* scratch, WmuRowKernel kernel) {
    Plane s[] = {plane(src, srcStride, width)};
    runRows(s, plane(dst, dstStride, width), rows, vlen, scratch,
            [&](const uint8_t* const* r, uint32_t stride, uint8_t* d) { kernel(r[0], r[0], width, stride, d, vlen); });
}

void rowdrv_oneSrcScalarOneDst(const void* src, uint32_t width, uint32_t rows, uint32_t srcStride, int32_t scalar,
                               void* dst, uint32_t dstStride, uint32_t vlen, uint8_t* scratch,
                               WmuRowScalarKernel kernel) {
    Plane s[] = {plane(src, srcStride, width)};
    runRows(s, plane(dst, dstStride, width), rows, vlen, scratch,
            [&](const uint8_t* const* r, uint32_t stride, uint8_t* d) { kernel(r[0], scalar, width, stride, d, vlen); });
}

void rowdrv_twoSrcOneDst(const void* src1, uint32_t width, uint32_t rows, uint32_t src1Stride, const void* src2,
                         uint32_t src2Stride, void* dst, uint32_t dstStride, uint32_t vlen, uint8_t* scratch,
                         WmuRowKernel kernel) {
    Plane s[] = {plane(src1, src1Stride, width), plane(src2, src2Stride, width)};
    runRows(s, plane(dst, dstStride, width), rows, vlen, scratch,
            [&](const uint8_t* const* r, uint32_t stride, uint8_t* d) { kernel(r[0], r[1], width, stride, d, vlen); });
}

void rowdrv_twoSrcOneDstCtx(const void* src1, uint32_t width, uint32_t rows, uint32_t src1Stride, const void* src2,
                            uint32_t src2Stride, void* dst, uint32_t dstStride, uint32_t vlen, uint8_t* scratch,
                            WmuRowCtxKernel kernel, const void* ctx) {
    // The kernel type has no stride parameter, so the lambda drops the one runRows supplies.
    Plane s[] = {plane(src1, src1Stride, width), plane(src2, src2Stride, width)};
    runRows(s, plane(dst, dstStride, width), rows, vlen, scratch,
            [&](const uint8_t* const* r, uint32_t, uint8_t* d) { kernel(ctx, r[0], r[1], width, d, vlen); });
}

void rowdrv_twoSrcOneWideDst(const void* src1, uint32_t width, uint32_t rows, uint32_t src1Stride, const void* src2,
                             uint32_t src2Stride, void* dst, uint32_t dstStride, uint32_t vlen, uint8_t* scratch,
                             WmuRowKernel kernel) {
    // Only the destination is doubled: a width of 100 stages 100 bytes per source and copies 200
    // back. The doubling is done in 32 bits, so width must stay below 2^31.
    Plane s[] = {plane(src1, src1Stride, width), plane(src2, src2Stride, width)};
    runRows(s, plane(dst, dstStride, 2 * width, true), rows, vlen, scratch,
            [&](const uint8_t* const* r, uint32_t stride, uint8_t* d) { kernel(r[0], r[1], width, stride, d, vlen); });
}

void rowdrv_twoMixedSrcOneDst(const void* src1, uint32_t width, uint32_t rows, uint32_t src1Stride,
                              const void* src2, uint32_t src2Stride, void* dst, uint32_t dstStride, uint32_t vlen,
                              uint8_t* scratch, WmuRowKernel kernel) {
    Plane s[] = {plane(src1, src1Stride, 2 * width, true), plane(src2, src2Stride, width)};
    runRows(s, plane(dst, dstStride, 2 * width, true), rows, vlen, scratch,
            [&](const uint8_t* const* r, uint32_t stride, uint8_t* d) {
                // The row length counts bytes of the 16-bit rows. For a width of 100 the kernel
                // gets 200, though only 100 bytes of src2 are staged, so it has to halve the
                // length for that source.
                kernel(r[0], r[1], 2 * width, stride, d, vlen);
            });
}

void rowdrv_threeSrcOneDst(const void* src1, uint32_t width, uint32_t rows, uint32_t src1Stride, const void* src2,
                           uint32_t src2Stride, const void* src3, uint32_t src3Stride, void* dst, uint32_t dstStride,
                           uint32_t vlen, uint8_t* scratch, WmuRow3Kernel kernel, uint32_t src3Bytes) {
    // src3Bytes changes only how much of the third source is staged. The kernel still receives
    // width and must work out the shorter row itself, for instance 100 mask bytes beside 400 bytes
    // of 4-byte elements.
    Plane s[] = {plane(src1, src1Stride, width), plane(src2, src2Stride, width),
                 plane(src3, src3Stride, src3Bytes ? src3Bytes : width)};
    runRows(s, plane(dst, dstStride, width), rows, vlen, scratch,
            [&](const uint8_t* const* r, uint32_t, uint8_t* d) { kernel(r[0], r[1], width, r[2], d, vlen); });
}

}  // namespace orv
