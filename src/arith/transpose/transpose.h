// Transpose: band routines of the pool paths, the scalar-path kernels' core
// and the shared vector core.
#pragma once

#include <cstdint>

#include "orv_kit.h"
#include "orvik/arith/transpose.h"

namespace orv {

// Stride defaults and the checks of a transpose's planes: source rows of
// srcWidth elements, destination rows of srcHeight. False after a failed
// check (reported under `name`).
inline bool transposePlanes(const char* name, const void* src, uint32_t srcWidth, uint32_t srcHeight,
                            uint32_t& srcStride, const void* dst, uint32_t& dstStride, uint32_t elemBytes) {
    return checkPlanes(name, srcWidth, srcHeight, {{src, &srcStride, elemBytes}}) &&
           checkPlanes(name, srcHeight, srcWidth, {{dst, &dstStride, elemBytes}});
}

// Source rows per vector strip; four strips fill a 128-byte destination
// line, two a 64-byte one.
constexpr uint32_t kTransposeStrip = 32;

// u8 band routines: `rows` source rows starting at src become destination
// columns starting at dst. Band starts are multiples of 128 rows, so a
// strip's quarter is its place in the destination line.
//
// Every one runs 32-row strips of the vector-width columns by a WMU strip
// kernel and the remaining columns and rows by the scalar edge routines.
//   Transposeu8_tile: aligned buffers (src, dst and both strides multiples
//     of 128); mode 1: the 128-byte kernel and quarters, otherwise the
//     64-byte kernel and halves. Transposeu8_tileWorker is mode 1.
//   Transposeu8_tileWorker128: any buffers, 128-byte mode: strips whose
//     source rows are not aligned are staged into the slice, strips whose
//     destination is not where the kernel writes go through the slice's
//     destination lines.
void Transposeu8_tile(const uint8_t* src, uint32_t srcWidth, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                      uint32_t dstStride, uint32_t mode);
inline void Transposeu8_tileWorker(const uint8_t* src, uint32_t srcWidth, uint32_t rows, uint32_t srcStride,
                                   uint8_t* dst, uint32_t dstStride) {
    Transposeu8_tile(src, srcWidth, rows, srcStride, dst, dstStride, 1);
}
void Transposeu8_tileWorker128(const uint8_t* src, uint32_t srcWidth, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                               uint32_t dstStride, uint8_t* slice);
// Bytes of the slice Transposeu8_tileWorker128 needs: 32 staged source rows
// of roundup(srcWidth, 128) bytes, then srcWidth destination lines of 128
// bytes. 64-bit, since it exceeds 32 bits for very wide images.
uint64_t transposeu8ScratchBytes(uint32_t srcWidth);

// Scalar edge routines of the tile routines: the columns right of the
// strips' width and the rows below the last whole strip.
void Transposeu8_tailColumns(const uint8_t* src, uint32_t srcWidth, uint32_t vecW, uint32_t full, uint32_t srcStride,
                             uint8_t* dst, uint32_t dstStride);
void Transposeu8_tailRows(const uint8_t* src, uint32_t srcWidth, uint32_t rows, uint32_t full, uint32_t srcStride,
                          uint8_t* dst, uint32_t dstStride);

// RGB888 band: 4-row groups by the 4x4-pixel kernel when aligned4 (src, dst
// and both strides multiples of 4), everything else by the reference form.
void TransposeRGB888_band(const uint8_t* src, uint32_t srcWidth, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                          uint32_t dstStride, bool aligned4);

// Vector blocks of the scalar-path kernels: `groups` groups of 32 bytes'
// worth of source rows (32 / elemBytes rows each) over the columns that fill
// whole vector steps, written to the destination at any alignment. Returns
// the number of columns done; the caller transposes the others.
uint32_t transposeGroups(uint32_t elemBytes, const uint8_t* src, uint32_t width, uint32_t groups, uint32_t srcStride,
                         uint8_t* dst, uint32_t dstStride);

}  // namespace orv
