// Staging buffers and multithreaded 2-D copies.
//
// A function whose kernels need aligned rows, or a width that is a multiple
// of some unit, acquires an orvAlignedBuffer for its source and destination
// and runs its kernels on buf.src / buf.srcStride -> buf.dst / buf.dstStride
// over buf.paddedWidth elements per row. A source that is not aligned is
// copied into aligned rows; a destination that is not aligned gets aligned
// rows that the release copies back. When the width is padded and the
// destination is used in place, the bytes that a padded row overwrites
// behind each destination row are saved and the release restores them.
//
// The caller's images end with their last row's width: the padded elements
// of the last row lie outside them, so a kernel must not write (or read)
// them in place; nothing is saved or restored there. The caller finishes a
// last row of an in-place image that is not a whole multiple of the width
// unit by its own means (element by element, or through a staged row).
#pragma once

#include <cstdint>

namespace orv {

struct orvAlignedBuffer {
    const void* src;     // the source the kernels read (the caller's or the staged copy)
    void* dst;           // the destination the kernels write (the caller's or the staged copy)
    uint32_t srcStride;  // stride of src, bytes
    uint32_t dstStride;  // stride of dst, bytes
    void* padSave;       // the saved bytes behind each destination row, or null
    void* block;         // the one allocation to free, or null
    uint32_t pad;        // elements from the width up to the next multiple of the width unit
    uint32_t paddedWidth;  // the width rounded up to that multiple
    uint8_t dstStaged;   // non-zero when dst is a staged copy
};

// Fills buf for the pair. align is a power of two, widthAlign at least 1.
// Returns 1 on success, 0 when an argument is bad (a null pointer, a zero
// size, a stride below its row bytes, an alignment of 0) or a block is
// refused; nothing stays allocated on failure.
int alignedBuffer_acquire(orvAlignedBuffer* buf, const void* src, uint32_t srcElemSize, uint32_t width,
                          uint32_t height, uint32_t srcStride, void* dst, uint32_t dstElemSize, uint32_t dstStride,
                          uint32_t align, uint32_t widthAlign);

// Restores the saved bytes, copies a staged destination back into dst
// (width * dstElemSize bytes of each row) and frees the block.
void alignedBuffer_release(orvAlignedBuffer* buf, uint32_t width, uint32_t height, void* dst, uint32_t dstElemSize,
                           uint32_t dstStride);

// 2-D copy of height rows of widthBytes bytes, on the pool from 20 rows on.
void memcpy2D_MT(const void* src, void* dst, uint32_t widthBytes, uint32_t height, uint32_t srcStride,
                 uint32_t dstStride);

// 2-D copy with the WMU when units are reserved and src, dst and both strides
// are multiples of 128; else memcpy2D_MT. Every row is always copied.
void WMU_2Dmemcpy_MT(const void* src, uint32_t widthBytes, uint32_t height, uint32_t srcStride, void* dst,
                     uint32_t dstStride);

// Rows per chunk of the two pool copies: memcpy2D_MT over `workers` jobs and
// WMU_2Dmemcpy_MT over `jobs` jobs.
uint32_t memcpy2DChunkRows(uint32_t height, uint32_t workers);
uint32_t wmuCopyChunkRows(uint32_t height, uint32_t jobs);

}  // namespace orv
