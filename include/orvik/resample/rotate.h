#ifndef ORVIK_RESAMPLE_ROTATE_H
#define ORVIK_RESAMPLE_ROTATE_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Rotation by a multiple of 90 degrees, rows running downwards:
 * degree 1 = 90 degrees clockwise, dst(x, y) = src(y, srcHeight - 1 - x);
 * 2 = 180 degrees; 3 = 270 degrees clockwise, dst(x, y) = src(srcWidth - 1 - y, x).
 * Codes 1 and 3 give a srcHeight x srcWidth image, code 2 the source's size.
 * Quarter turns run in tiles through WMEM on the workers holding a WMU
 * context; without WMEM or units the same bytes come from a transpose and
 * a flip. A zero srcStride means packed rows, a zero dstStride packed rows
 * of the destination. The source must not overlap the destination.
 * Returns 0; 3 for bad arguments or another code; the interleaved form 5
 * when the fallback's temporary cannot be allocated. */
ORVIK_API int32_t orvRotateImageu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                   uint8_t *dst, uint32_t dstStride, int32_t degree);
/* Two interleaved 8-bit channels, each 2-byte pixel rotated as one unit. */
ORVIK_API int32_t orvRotateImageInterleavedu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                              uint32_t srcStride, uint8_t *dst, uint32_t dstStride, int32_t degree);

/* Byte offsets into a tile of rows 130 bytes apart: 90H (127 - i) * 130,
 * 90L (63 - i) * 130, 270L 126 + 130 i, 270H 64 * 130 + 126 + 130 i; the
 * 64-byte-mode tables hold 32 such offsets (rows of 64) and 32 zeros. */
ORVIK_API extern const uint16_t rotateOffsetsTab90H[64];
ORVIK_API extern const uint16_t rotateOffsetsTab90L[64];
ORVIK_API extern const uint16_t rotateOffsetsTab270L[64];
ORVIK_API extern const uint16_t rotateOffsetsTab270H[64];
ORVIK_API extern const uint16_t rotateOffsetsTab90H_64B[64];
ORVIK_API extern const uint16_t rotateOffsetsTab90L_64B[64];
ORVIK_API extern const uint16_t rotateOffsetsTab270L_64B[64];
ORVIK_API extern const uint16_t rotateOffsetsTab270H_64B[64];

/* Tile kernels: the tile is vlen rows (128 or 64) of tileWidth bytes
 * (tileWidth = vlen) at byte 512 of wmem, rows 130 bytes apart. They write
 * tileWidth / bpp output rows from out, dstStride bytes apart, each of
 * vlen * bpp bytes, or `tail` bytes when tail is not 0 (a short tile).
 * 90 degrees: output row i is tile column i read from tile row vlen - 1 up;
 * 270 degrees: tile column tileWidth / bpp - 1 - i read from row 0 down. */
ORVIK_API void rotateImageu8_90_wmu(uint8_t *out, uint32_t tileWidth, uint32_t dstStride, uint32_t vlen,
                                    uint32_t tail, const uint8_t *wmem);
ORVIK_API void rotateImageu8_270_wmu(uint8_t *out, uint32_t tileWidth, uint32_t dstStride, uint32_t vlen,
                                     uint32_t tail, const uint8_t *wmem);
ORVIK_API void rotateImageInterleavedu8_90_wmu(uint8_t *out, uint32_t tileWidth, uint32_t dstStride, uint32_t vlen,
                                               uint32_t tail, const uint8_t *wmem);
ORVIK_API void rotateImageInterleavedu8_270_wmu(uint8_t *out, uint32_t tileWidth, uint32_t dstStride,
                                                uint32_t vlen, uint32_t tail, const uint8_t *wmem);

/* The u8 tile kernel of both turns: code 1 the 90-degree kernel, 3 the
 * 270-degree one, any other code writes nothing. */
ORVIK_API void rotateImageu8_wmu(uint8_t *out, uint32_t tileWidth, uint32_t dstStride, uint32_t vlen, uint32_t tail,
                                 const uint8_t *wmem, int32_t code);
/* Block rotations without WMEM: a block of vlen rows (64 or 128) of vlen
 * bytes at src (vlen pixels, or vlen / 2 two-byte pixels for the
 * interleaved forms) rotated into dst, whose rows are vlen bytes (vlen / 2
 * output rows of 2 * vlen bytes for the interleaved forms). */
ORVIK_API void rotate90_wmuAlgn(const uint8_t *src, uint32_t srcStride, uint8_t *dst, uint32_t dstStride, uint32_t vlen);
ORVIK_API void rotate270_wmuAlgn(const uint8_t *src, uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                 uint32_t vlen);
ORVIK_API void rotateIntlv90_wmuAlgn(const uint8_t *src, uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                     uint32_t vlen);
ORVIK_API void rotateIntlv270_wmuAlgn(const uint8_t *src, uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                      uint32_t vlen);

ORVIK_EXTERN_C_END

#endif
