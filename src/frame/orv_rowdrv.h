// Unaligned-row drivers: run a WMU row kernel over a band of rows, one row at
// a time, staging through the worker's scratch every row that the kernel
// cannot take in place.
//
// Row kernels take rows that start on multiples of the vector length, write
// exactly the row's bytes and may read up to one vector past the end of each
// source row. A driver therefore hands the kernel a caller's source row only
// when that source's pointer and stride are multiples of 128 and the row is
// not the band's last; every other source row is first copied into the
// scratch (so the over-read of the last row stays inside the scratch). A
// destination row whose address is not a multiple of 128 is computed in the
// scratch and its row bytes are copied back. Only the row bytes of the
// caller's destination rows are written.
//
// Scratch layout (from the scratch pointer, a multiple of 128): one staged
// row per source in argument order, then the staged destination row; each
// area is its image's stride rounded up to a multiple of 128. Callers size it
// per worker as the sum, over the images involved, of stride + 384 rounded up
// to a multiple of 128.
//
// A null scratch stages nothing: every row is handed to the kernel where it
// lies, for kernels that take rows at any address and read and write
// exactly their bytes (on this host, every Highway row kernel).
//
// Widths are in elements of the first source; vlen is the vector length of
// the context the calling worker holds (64 or 128). The drivers keep no state
// and log nothing; rows == 0 does nothing.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace orv {

// Scratch bytes per worker of a driver over images of these strides (its
// sources and its destination): per image, its stride + 384 rounded up to a
// multiple of 128, summed in 64 bits. 0 when the scratch of a whole run
// (ORV_MTJOB_MAX_WORKERS slices) would not fit one allocation: the caller
// then has no vector path.
uint32_t rowdrvScratchBytes(std::initializer_list<uint32_t> strides);

// Row kernels. They work on bytes of rows; a kernel over 16-bit elements is
// passed through a captureless lambda that casts its row pointers.
//   (s1, s2, rowLen, stride, d, vlen): stride is the first source's stride
//   (the staged one when that row was staged); kernels do not read it.
using WmuRowKernel = void (*)(const uint8_t* s1, const uint8_t* s2, uint32_t rowLen, uint32_t stride, uint8_t* d,
                              uint32_t vlen);
//   (s, scalar, rowLen, stride, d, vlen)
using WmuRowScalarKernel = void (*)(const uint8_t* s, int32_t scalar, uint32_t rowLen, uint32_t stride, uint8_t* d,
                                    uint32_t vlen);
//   (s1, s2, rowLen, s3, d, vlen): the third source's row in place of the stride
using WmuRow3Kernel = void (*)(const uint8_t* s1, const uint8_t* s2, uint32_t rowLen, const uint8_t* s3, uint8_t* d,
                               uint32_t vlen);

//   (ctx, s1, s2, rowLen, d, vlen): with the caller's parameters at ctx
using WmuRowCtxKernel = void (*)(const void* ctx, const uint8_t* s1, const uint8_t* s2, uint32_t rowLen, uint8_t* d,
                                 uint32_t vlen);

// One row of widthBytes bytes into a row that starts at a multiple of vlen,
// and back (the strides are not used for a single row).
void wmuCopyRowToAligned(const void* src, uint32_t widthBytes, uint32_t srcStride, uint32_t vlen, void* dst,
                         uint32_t dstStride);
void wmuCopyRowFromAligned(const void* src, uint32_t widthBytes, uint32_t srcStride, uint32_t vlen, void* dst,
                           uint32_t dstStride);

// Kernel call per row: (s, s, width, stride, d, vlen). Rows: width bytes in and out.
void rowdrv_oneSrcOneDst(const void* src, uint32_t width, uint32_t rows, uint32_t srcStride, void* dst,
                         uint32_t dstStride, uint32_t vlen, uint8_t* scratch, WmuRowKernel kernel);

// (s, scalar, width, stride, d, vlen). Rows: width bytes in and out.
void rowdrv_oneSrcScalarOneDst(const void* src, uint32_t width, uint32_t rows, uint32_t srcStride, int32_t scalar,
                               void* dst, uint32_t dstStride, uint32_t vlen, uint8_t* scratch,
                               WmuRowScalarKernel kernel);

// (s1, s2, width, stride, d, vlen). Rows: width bytes of each source, width out.
void rowdrv_twoSrcOneDst(const void* src1, uint32_t width, uint32_t rows, uint32_t src1Stride, const void* src2,
                         uint32_t src2Stride, void* dst, uint32_t dstStride, uint32_t vlen, uint8_t* scratch,
                         WmuRowKernel kernel);

// (ctx, s1, s2, width, d, vlen). Rows: width bytes of each source, width
// out; the destination may be either source.
void rowdrv_twoSrcOneDstCtx(const void* src1, uint32_t width, uint32_t rows, uint32_t src1Stride, const void* src2,
                            uint32_t src2Stride, void* dst, uint32_t dstStride, uint32_t vlen, uint8_t* scratch,
                            WmuRowCtxKernel kernel, const void* ctx);

// (s1, s2, width, stride, d, vlen). Rows: width bytes of each source,
// 2 * width bytes out; the 16-bit destination advances by its stride rounded
// down to even.
void rowdrv_twoSrcOneWideDst(const void* src1, uint32_t width, uint32_t rows, uint32_t src1Stride, const void* src2,
                             uint32_t src2Stride, void* dst, uint32_t dstStride, uint32_t vlen, uint8_t* scratch,
                             WmuRowKernel kernel);

// src1 and dst 16-bit, src2 8-bit; (s1, s2, 2 * width, stride, d, vlen).
// Rows: 2 * width bytes of src1, width of src2, 2 * width out; src1 and dst
// advance by their strides rounded down to even.
void rowdrv_twoMixedSrcOneDst(const void* src1, uint32_t width, uint32_t rows, uint32_t src1Stride,
                              const void* src2, uint32_t src2Stride, void* dst, uint32_t dstStride, uint32_t vlen,
                              uint8_t* scratch, WmuRowKernel kernel);

// (s1, s2, width, s3, d, vlen). Rows: width bytes of each source, width out.
// src3Bytes, when not 0, is the third source's row length in bytes instead
// (a mask of one byte per element beside wider elements); only that many
// bytes of each of its rows are read or staged.
void rowdrv_threeSrcOneDst(const void* src1, uint32_t width, uint32_t rows, uint32_t src1Stride, const void* src2,
                           uint32_t src2Stride, const void* src3, uint32_t src3Stride, void* dst, uint32_t dstStride,
                           uint32_t vlen, uint8_t* scratch, WmuRow3Kernel kernel, uint32_t src3Bytes = 0);

}  // namespace orv
