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

// Source rows per strip of the exported WMU strip kernels; four strips fill
// a 128-byte destination line, two a 64-byte one.
constexpr uint32_t kTransposeStrip = 32;

// Source rows of a u8 tile: 64 bytes of each destination row.
constexpr uint32_t kTransposeTileRows = 64;

// The u8 vector band routine: `rows` source rows of srcWidth bytes become
// destination columns, at any alignment. Tiles of 64 rows are transposed in
// place, 16 columns a step, each destination row receiving its 64 bytes of
// a tile in one store where vectors hold 64 bytes; a last partial tile or
// step overlaps its predecessor. Only images of fewer than 64 rows or 16
// columns are staged, through `blocks` (kTransposeBlocksBytes, two 64 x 64
// blocks).
constexpr uint32_t kTransposeBlocksBytes = 2 * kTransposeTileRows * 64;
void transposeTilesu8(const uint8_t* src, uint32_t srcWidth, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                      uint32_t dstStride, uint8_t* blocks);

// u8 band routines of the pool's vector path: `rows` source rows starting at
// src become destination columns starting at dst.
//   Transposeu8_tile: aligned buffers (src, dst and both strides multiples
//     of 128), staging blocks on the stack; mode is the held context (1:
//     128-byte, otherwise 64-byte), which the tiles' 64-byte stores fit
//     either way. Transposeu8_tileWorker is mode 1.
//   Transposeu8_tileWorker128: any buffers, the staging blocks in the
//     worker's slice (transposeu8ScratchBytes).
void Transposeu8_tile(const uint8_t* src, uint32_t srcWidth, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                      uint32_t dstStride, uint32_t mode);
inline void Transposeu8_tileWorker(const uint8_t* src, uint32_t srcWidth, uint32_t rows, uint32_t srcStride,
                                   uint8_t* dst, uint32_t dstStride) {
    Transposeu8_tile(src, srcWidth, rows, srcStride, dst, dstStride, 1);
}
void Transposeu8_tileWorker128(const uint8_t* src, uint32_t srcWidth, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                               uint32_t dstStride, uint8_t* slice);
// Bytes of the slice Transposeu8_tileWorker128 needs (the same for every
// width; 64-bit as every scratch size).
inline uint64_t transposeu8ScratchBytes(uint32_t /*srcWidth*/) { return kTransposeBlocksBytes; }

// Byte tiles whose short side is 64 bytes, for filters that run along image
// rows in the lanes of the transposed rows. To lanes: `rows` (<= 64) source
// rows of width bytes become width rows of 64 bytes at dst (byte r of row c
// from source row r, column c; bytes from `rows` on undefined). From lanes:
// count rows of 64 bytes become `rows` (<= 64) rows of count bytes at dst,
// from the first `rows` bytes of each. `blocks` holds kTransposeBlocksBytes.
void transposeToLanesu8(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                        uint8_t* blocks);
void transposeFromLanesu8(const uint8_t* src, uint32_t count, uint32_t rows, uint8_t* dst, uint32_t dstStride,
                          uint8_t* blocks);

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
