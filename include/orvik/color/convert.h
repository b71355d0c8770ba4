/*
 * Lets a caller convert whole images between packed RGB, YCbCr in planar or pseudo-planar form,
 * and LAB. The function name fixes both formats and no argument repeats them, so choosing the
 * wrong function compiles and yields wrong colours. The caller supplies the source and destination
 * planes with a width, a height and strides, and gets no status back. Byte order differs between
 * the groups: the packed RGB inputs are blue-first, while the YCbCr to RGB group writes red-first,
 * so feeding the output of one into the other needs a red/blue exchange in between, which the
 * packed RGB group provides.
 */
#ifndef ORVIK_COLOR_CONVERT_H
#define ORVIK_COLOR_CONVERT_H

#include "../types.h"

/* The integer types and the ORVIK_ macros used below have to come from types.h, the one header
   included here, so that include must stay above this line. ORVIK_EXTERN_C_END near the bottom
   closes the block, and new declarations belong between the two. Functions with C linkage cannot
   be overloaded, so a new pair of formats needs a function name of its own. */
ORVIK_EXTERN_C_BEGIN

/* Colour conversions between packed RGB and YCbCr layouts, within each, and to LAB.
 *
 * Layouts. Packed RGB is one plane of 2, 3 or 4 bytes per pixel. A YCbCr image has a luma plane
 * (one byte per pixel) and its chroma either in separate Cb and Cr planes (Planar) or in one plane
 * of (Cb, Cr) byte pairs (PseudoPlanar), sampled 4:4:4 (a sample per pixel), 4:2:2 (a sample per
 * two horizontal pixels: ceil(width / 2) per row) or 4:2:0 (a sample per 2 x 2 block:
 * ceil(width / 2) per row, ceil(height / 2) rows). Width and height count luma pixels.
 *
 * Strides are in bytes; 0 means packed rows: 2, 3 or 4 x width for packed RGB and LAB, width for
 * luma, width (4:4:4) or (width + 1) >> 1 (4:2:2, 4:2:0) for planar chroma, 2 x width (4:4:4) or
 * 2 x ceil(width / 2) (4:2:2, 4:2:0) for pseudo-planar chroma. A zero width or height writes
 * nothing. Otherwise a null plane or a stride below its plane's row is reported through the
 * library's assertion message and nothing is written. The conversions return nothing, run on the
 * caller's thread (large images share their rows with the pool's workers) and may be called
 * concurrently on different images. */

/* ---- Packed RGB to YCbCr ----
 * Sources are blue-first: RGB565 is a little-endian word with R in bits 15..11 and B in bits 4..0
 * (unpacked without bit replication: R = hi & 0xF8, G = ((hi << 5) | (lo >> 3)) & 0xFC,
 * B = (lo << 3) & 0xF8); RGB888 is the bytes B, G, R; RGBA8888 the bytes B, G, R, A (alpha ignored).
 * Full-range matrix, arithmetic shifts, each result clamped to 0..255:
 *   Y  = (77 R + 150 G + 29 B + 128) >> 8
 *   Cb = ((-43 R - 85 G + 128 B + 128) >> 8) + 128
 *   Cr = ((128 R - 107 G - 21 B + 128) >> 8) + 128
 * A sub-sampled chroma sample is the chroma of its block's left (4:2:2) or top-left (4:2:0) pixel.
 * 4:2:2 rows of an odd width are not written at all; for 4:2:0 and an odd width only the odd rows'
 * luma is written. An odd 4:2:0 height converts the last row with its chroma. */
ORVIK_API void orvColorRGB565ToYCbCr444Planaru8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                uint32_t srcStride, uint8_t *dstY, uint8_t *dstCb,
                                                uint8_t *dstCr, uint32_t dstYStride, uint32_t dstCbStride,
                                                uint32_t dstCrStride);
/* Chroma is picked from columns 0, 2, 4 and so on, not averaged: when a red pixel is followed by a
   blue one in the same pair, both end up with the red pixel's Cb and Cr and differ in luma alone.
   An even width is a precondition for getting output. At width 6 a luma row takes 6 bytes, a Cb
   row 3 and a Cr row 3. */
ORVIK_API void orvColorRGB565ToYCbCr422Planaru8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                uint32_t srcStride, uint8_t *dstY, uint8_t *dstCb,
                                                uint8_t *dstCr, uint32_t dstYStride, uint32_t dstCbStride,
                                                uint32_t dstCrStride);
/* For a 6 x 4 image with packed rows the three planes take 24, 6 and 6 bytes, 36 in all against 48
   for the source. Chroma comes from rows 0 and 2, so the colour of rows 1 and 3 survives in luma
   alone. At a height of 5, row 4 has no partner but still fills chroma row 2, so the chroma planes
   must have room for 3 rows. */
ORVIK_API void orvColorRGB565ToYCbCr420Planaru8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                uint32_t srcStride, uint8_t *dstY, uint8_t *dstCb,
                                                uint8_t *dstCr, uint32_t dstYStride, uint32_t dstCbStride,
                                                uint32_t dstCrStride);
/* Pure red, the bytes 0, 0, 255, gives Y = (19635 + 128) >> 8 = 77, Cb = (-10837 >> 8) + 128 = -43
   + 128 = 85 and Cr = (32768 >> 8) + 128 = 256, which the clamp brings down to 255. Without the
   clamp 256 would wrap to 0 in a byte, the opposite end of the Cr scale. */
ORVIK_API void orvColorRGB888ToYCbCr444Planaru8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                uint32_t srcStride, uint8_t *dstY, uint8_t *dstCb,
                                                uint8_t *dstCr, uint32_t dstYStride, uint32_t dstCbStride,
                                                uint32_t dstCrStride);
/* Greys keep neutral chroma because the Cb weights and the Cr weights each sum to 0: with R = G =
   B the products cancel, (0 + 128) >> 8 is 0, and the result is 128. The Y weights sum to 256, so
   a grey of 200 gives (51200 + 128) >> 8 = 200. Changing a single weight breaks these sums and
   tints greys or shifts their brightness. */
ORVIK_API void orvColorRGB888ToYCbCr422Planaru8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                uint32_t srcStride, uint8_t *dstY, uint8_t *dstCb,
                                                uint8_t *dstCr, uint32_t dstYStride, uint32_t dstCbStride,
                                                uint32_t dstCrStride);
/* The chroma strides are checked against the chroma row, not the luma row. At width 640 a Cb or Cr
   row needs 320 bytes; a stride of 640 is accepted too and leaves 320 bytes between rows, whereas
   300 is reported and stops the whole conversion, luma included. */
ORVIK_API void orvColorRGB888ToYCbCr420Planaru8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                uint32_t srcStride, uint8_t *dstY, uint8_t *dstCb,
                                                uint8_t *dstCr, uint32_t dstYStride, uint32_t dstCbStride,
                                                uint32_t dstCrStride);
/* Alpha takes no part in the sums, so a fully transparent pixel converts like an opaque one with
   the same B, G and R. Colours already multiplied by their alpha are not divided back first. */
ORVIK_API void orvColorRGBA8888ToYCbCr444Planaru8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                  uint32_t srcStride, uint8_t *dstY, uint8_t *dstCb,
                                                  uint8_t *dstCr, uint32_t dstYStride, uint32_t dstCbStride,
                                                  uint32_t dstCrStride);
/* The shift of a negative sum has to round towards minus infinity. Pure green gives a Cb sum of
   -21675 + 128 = -21547, which shifts to -85, so Cb = 43. A division by 256 that truncates towards
   zero would give -84 and Cb = 44. */
ORVIK_API void orvColorRGBA8888ToYCbCr422Planaru8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                  uint32_t srcStride, uint8_t *dstY, uint8_t *dstCb,
                                                  uint8_t *dstCr, uint32_t dstYStride, uint32_t dstCbStride,
                                                  uint32_t dstCrStride);
/* The destination pointers and their strides both run in the order Y, Cb, Cr. Neighbouring
   arguments have the same type, so the compiler accepts exchanged ones: passing the Cr buffer as
   dstCb simply fills it with Cb. */
ORVIK_API void orvColorRGBA8888ToYCbCr420Planaru8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                  uint32_t srcStride, uint8_t *dstY, uint8_t *dstCb,
                                                  uint8_t *dstCr, uint32_t dstYStride, uint32_t dstCbStride,
                                                  uint32_t dstCrStride);
/* Pixel x stores its Cb at byte 2x of the chroma row and its Cr at 2x + 1, so at width 6 a chroma
   row takes 12 bytes against 6 for luma. The white word 0xFFFF unpacks to 248, 252, 248 and
   becomes Y 250, Cb 127, Cr 126: a 565 white reaches neither full luma nor exactly neutral chroma. */
ORVIK_API void orvColorRGB565ToYCbCr444PseudoPlanaru8(const uint8_t *src, uint32_t srcWidth,
                                                      uint32_t srcHeight, uint32_t srcStride, uint8_t *dstY,
                                                      uint8_t *dstC, uint32_t dstYStride,
                                                      uint32_t dstCStride);
/* For an even x, the pair shared by pixels x and x + 1 starts at byte x of the chroma row. With an
   even width a chroma row is therefore as long as a luma row, although it holds half as many
   pairs. */
ORVIK_API void orvColorRGB565ToYCbCr422PseudoPlanaru8(const uint8_t *src, uint32_t srcWidth,
                                                      uint32_t srcHeight, uint32_t srcStride, uint8_t *dstY,
                                                      uint8_t *dstC, uint32_t dstYStride,
                                                      uint32_t dstCStride);
/* A half-size plane with Cb ahead of Cr is the arrangement widely called NV12. A 6 x 4 image needs
   24 bytes of luma and 12 of chroma. The red word 0xF800 unpacks to R = 248 and gives Y = (19096 +
   128) >> 8 = 75, Cb = (-10536 >> 8) + 128 = 86 and Cr = (31872 >> 8) + 128 = 252. */
ORVIK_API void orvColorRGB565ToYCbCr420PseudoPlanaru8(const uint8_t *src, uint32_t srcWidth,
                                                      uint32_t srcHeight, uint32_t srcStride, uint8_t *dstY,
                                                      uint8_t *dstC, uint32_t dstYStride,
                                                      uint32_t dstCStride);
/* Pure blue, the bytes 255, 0, 0, gives Y = (7395 + 128) >> 8 = 29 and the chroma pair 255, 107.
   Here it is Cb that sums to 256 and depends on the clamp, as Cr does for pure red. */
ORVIK_API void orvColorRGB888ToYCbCr444PseudoPlanaru8(const uint8_t *src, uint32_t srcWidth,
                                                      uint32_t srcHeight, uint32_t srcStride, uint8_t *dstY,
                                                      uint8_t *dstC, uint32_t dstYStride,
                                                      uint32_t dstCStride);
/* dstCStride counts bytes, not pairs. At width 640 a chroma row holds 320 pairs but takes 640
   bytes, so a stride of 320 is below the row and is reported. */
ORVIK_API void orvColorRGB888ToYCbCr422PseudoPlanaru8(const uint8_t *src, uint32_t srcWidth,
                                                      uint32_t srcHeight, uint32_t srcStride, uint8_t *dstY,
                                                      uint8_t *dstC, uint32_t dstYStride,
                                                      uint32_t dstCStride);
/* The chroma plane has half the luma rows, rounded up: 540 for a height of 1080 and 541 for 1081.
   Allocating height / 2 rows with the fraction dropped leaves no room for the chroma of an odd
   last row. */
ORVIK_API void orvColorRGB888ToYCbCr420PseudoPlanaru8(const uint8_t *src, uint32_t srcWidth,
                                                      uint32_t srcHeight, uint32_t srcStride, uint8_t *dstY,
                                                      uint8_t *dstC, uint32_t dstYStride,
                                                      uint32_t dstCStride);
ORVIK_API void orvColorRGBA8888ToYCbCr444PseudoPlanaru8(const uint8_t *src, uint32_t srcWidth,
                                                        uint32_t srcHeight, uint32_t srcStride,
                                                        uint8_t *dstY, uint8_t *dstC, uint32_t dstYStride,
                                                        uint32_t dstCStride);
ORVIK_API void orvColorRGBA8888ToYCbCr422PseudoPlanaru8(const uint8_t *src, uint32_t srcWidth,
                                                        uint32_t srcHeight, uint32_t srcStride,
                                                        uint8_t *dstY, uint8_t *dstC, uint32_t dstYStride,
                                                        uint32_t dstCStride);
/* A stride of 0 means rows that follow each other without a gap, here 4 x width. To convert a
   100-pixel-wide region of a 640-pixel-wide image, pass 2560 as srcStride; with 0 the second row
   would be read 400 bytes after the first, still inside the first row of the larger image. */
ORVIK_API void orvColorRGBA8888ToYCbCr420PseudoPlanaru8(const uint8_t *src, uint32_t srcWidth,
                                                        uint32_t srcHeight, uint32_t srcStride,
                                                        uint8_t *dstY, uint8_t *dstC, uint32_t dstYStride,
                                                        uint32_t dstCStride);

/* ---- Packed RGB to packed RGB (both blue-first) ----
 * RGB888 is the bytes B, G, R and BGR888 R, G, B; RGBA8888 is B, G, R, A and BGRA8888 R, G, B, A;
 * RGB565 carries R in bits 15..11, BGR565 B. 565 values unpack by a plain shift (0xFFFF gives
 * 248, 252, 248) and pack by dropping the low bits; a destination alpha byte is 255 unless the
 * source has one (RGBA8888 to BGRA8888 keeps it). */
ORVIK_API void orvColorRGB565ToRGB888u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                        uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
/* The word 0x1234 unpacks to R = 16, G = 68 and B = 160, and is written as the bytes 16, 68, 160.
   The RGB888 variant writes the same values as 160, 68, 16. The low three bits of red and blue and
   the low two of green come out as 0, since the unpacking does not replicate bits. */
ORVIK_API void orvColorRGB565ToBGR888u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                        uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
/* The row doubles from 2 to 4 bytes per pixel. The word 0x1234 becomes 160, 68, 16, 255; a 565
   word has no alpha field, so the pixel is made opaque. */
ORVIK_API void orvColorRGB565ToRGBA8888u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
/* Same values as the RGBA8888 variant with bytes 0 and 2 exchanged: 0x1234 becomes 16, 68, 160,
   255. The alpha byte stays last in both orders. */
ORVIK_API void orvColorRGB565ToBGRA8888u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
/* The two 5-bit fields change places and the 6-bit green field stays put, so no precision is lost.
   0x1234 holds R = 2, G = 17, B = 20 and becomes 20 << 11 | 17 << 5 | 2 = 0xA222. A second pass
   over the result restores the first word, so this also serves the opposite direction. */
ORVIK_API void orvColorRGB565ToBGR565u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                        uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
/* The bytes 200, 100, 50 (B, G, R) pack to 50 >> 3 = 6, 100 >> 2 = 25 and 200 >> 3 = 25, hence 6
   << 11 | 25 << 5 | 25 = 0x3339. Expanding that word again gives 200, 100, 48: bits are dropped,
   not rounded, so a channel never comes back larger than it went in. */
ORVIK_API void orvColorRGB888ToRGB565u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                        uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
/* The fields are cut as for RGB565 but blue goes to the top: the bytes 200, 100, 50 become 25 <<
   11 | 25 << 5 | 6 = 0xCB26. */
ORVIK_API void orvColorRGB888ToBGR565u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                        uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
/* Packed rows grow by a third, for example from 15 to 20 bytes at width 5, so a destination sized
   for the source is too small. The added alpha is 255, which keeps the pixels opaque for a later
   alpha blend. */
ORVIK_API void orvColorRGB888ToRGBA8888u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvColorRGB888ToBGRA8888u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
/* Exchanges bytes 0 and 2 of a pixel, so running it twice gives back the first image. It is also
   the link between the groups: the YCbCr to RGB888 functions write red first, and this turns their
   output into the blue-first order that the RGB888 to YCbCr functions read. */
ORVIK_API void orvColorRGB888ToBGR888u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                        uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
/* Alpha is dropped and the pixel is not blended with anything. Packing lowers red and blue by at
   most 7 and green by at most 3, so a dark pixel such as 7, 3, 7 becomes the word 0. */
ORVIK_API void orvColorRGBA8888ToRGB565u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvColorRGBA8888ToBGR565u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
/* Alpha is lost here: converting the result back with orvColorRGB888ToRGBA8888u8 sets it to 255.
   Colour bytes are unchanged, so an image that was opaque to begin with survives the round trip
   exactly. */
ORVIK_API void orvColorRGBA8888ToRGB888u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
/* Drops alpha and reverses the colour bytes in one pass: 10, 20, 30, 40 becomes 30, 20, 10. */
ORVIK_API void orvColorRGBA8888ToBGR888u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
/* Bytes 0 and 2 change places while green and alpha stay: 10, 20, 30, 40 becomes 30, 20, 10, 40.
   The exchange is its own inverse, so it also turns the red-first RGBA8888 written by the YCbCr
   group into the blue-first order that the RGBA8888 to YCbCr and LAB functions read. */
ORVIK_API void orvColorRGBA8888ToBGRA8888u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint8_t *dst, uint32_t dstStride);

/* ---- YCbCr to packed RGB (red-first output) ----
 * RGB888 is written as the bytes R, G, B, RGBA8888 as R, G, B, 255, RGB565 as the little-endian word
 * (B >> 3) << 11 | (G >> 2) << 5 | (R >> 3). With Cb' = Cb - 128, Cr' = Cr - 128:
 *   R = (256 Y + 128 + 359 Cr') >> 8,  G = (256 Y + 128 - 88 Cb' - 183 Cr') >> 8,
 *   B = (256 Y + 128 + 454 Cb') >> 8, each clamped to 0..255.
 * A chroma sample serves every pixel of its block (an odd width's last pixel takes sample
 * (width - 1) / 2). The 4:2:2 and 4:2:0 forms need a width of at least 2: below it every row
 * reports a failed check (under the row's own name, for example "yyuvp2bgr888"; at most 4096
 * reports a call) and nothing is written. An odd 4:2:0 height converts the last row with the last chroma row. */
ORVIK_API void orvColorYCbCr444PlanarToRGB565u8(const uint8_t *srcY, const uint8_t *srcCb,
                                                const uint8_t *srcCr, uint32_t srcWidth, uint32_t srcHeight,
                                                uint32_t srcYStride, uint32_t srcCbStride,
                                                uint32_t srcCrStride, uint8_t *dst, uint32_t dstStride);
/* Y 77, Cb 85, Cr 255, the encoding of pure red, gives Cb' = -43 and Cr' = 127. Then R = (19712 +
   128 + 45593) >> 8 = 255, G = (19840 + 3784 - 23241) >> 8 = 1 and B = (19840 - 19522) >> 8 = 1.
   Encoding and decoding therefore returns 255, 1, 1, not 255, 0, 0, and a test of the round trip
   needs a tolerance. */
ORVIK_API void orvColorYCbCr444PlanarToRGB888u8(const uint8_t *srcY, const uint8_t *srcCb,
                                                const uint8_t *srcCr, uint32_t srcWidth, uint32_t srcHeight,
                                                uint32_t srcYStride, uint32_t srcCbStride,
                                                uint32_t srcCrStride, uint8_t *dst, uint32_t dstStride);
/* YCbCr carries no alpha, so it is the constant 255. The byte order written here is the one the
   packed RGB group calls BGRA8888; the RGBA8888 of that group has red and blue the other way
   round. */
ORVIK_API void orvColorYCbCr444PlanarToRGBA8888u8(const uint8_t *srcY, const uint8_t *srcCb,
                                                  const uint8_t *srcCr, uint32_t srcWidth,
                                                  uint32_t srcHeight, uint32_t srcYStride,
                                                  uint32_t srcCbStride, uint32_t srcCrStride, uint8_t *dst,
                                                  uint32_t dstStride);
/* Pixel x takes chroma sample x >> 1, so at width 5 the samples used are 0, 0, 1, 1, 2. Samples
   are repeated, not interpolated. Because blue lands in bits 15..11, the word has the layout that
   the packed RGB group calls BGR565: pure red decodes to 0x001F, not 0xF800. */
ORVIK_API void orvColorYCbCr422PlanarToRGB565u8(const uint8_t *srcY, const uint8_t *srcCb,
                                                const uint8_t *srcCr, uint32_t srcWidth, uint32_t srcHeight,
                                                uint32_t srcYStride, uint32_t srcCbStride,
                                                uint32_t srcCrStride, uint8_t *dst, uint32_t dstStride);
/* The clamps matter in both directions, since many Y, Cb, Cr triples lie outside the RGB cube. Y
   255 with Cr 255 gives R = (65280 + 128 + 45593) >> 8 = 433, held to 255; Y 0 with Cb 0 gives B =
   (128 - 58112) >> 8 = -227, held to 0. */
ORVIK_API void orvColorYCbCr422PlanarToRGB888u8(const uint8_t *srcY, const uint8_t *srcCb,
                                                const uint8_t *srcCr, uint32_t srcWidth, uint32_t srcHeight,
                                                uint32_t srcYStride, uint32_t srcCbStride,
                                                uint32_t srcCrStride, uint8_t *dst, uint32_t dstStride);
/* At width 5 the packed default strides are 5 for luma, 3 for Cb, 3 for Cr and 20 for the
   destination. Luma and chroma strides are independent, so planes cut from one buffer with padded
   rows need their own values here. */
ORVIK_API void orvColorYCbCr422PlanarToRGBA8888u8(const uint8_t *srcY, const uint8_t *srcCb,
                                                  const uint8_t *srcCr, uint32_t srcWidth,
                                                  uint32_t srcHeight, uint32_t srcYStride,
                                                  uint32_t srcCbStride, uint32_t srcCrStride, uint8_t *dst,
                                                  uint32_t dstStride);
/* Row y takes its chroma from row y >> 1, so rows 0 and 1 share one chroma row and a height of 5
   uses chroma rows 0, 0, 1, 1, 2. Vertical blending is not done, so a colour edge between two
   source rows falls on an even output row. */
ORVIK_API void orvColorYCbCr420PlanarToRGB565u8(const uint8_t *srcY, const uint8_t *srcCb,
                                                const uint8_t *srcCr, uint32_t srcWidth, uint32_t srcHeight,
                                                uint32_t srcYStride, uint32_t srcCbStride,
                                                uint32_t srcCrStride, uint8_t *dst, uint32_t dstStride);
/* The width check fails row by row, not once per image: a width of 1 and a height of 10 leads to
   ten reports, and the cap limits a height of 5000 to 4096. The 4:4:4 functions have no such
   minimum width. */
ORVIK_API void orvColorYCbCr420PlanarToRGB888u8(const uint8_t *srcY, const uint8_t *srcCb,
                                                const uint8_t *srcCr, uint32_t srcWidth, uint32_t srcHeight,
                                                uint32_t srcYStride, uint32_t srcCbStride,
                                                uint32_t srcCrStride, uint8_t *dst, uint32_t dstStride);
/* Moving from 4:2:0 to 4 bytes per pixel expands the data a lot: a 6 x 4 image goes from 36 bytes
   over three planes to 96. The destination has to be sized from its own format, not from the
   source planes. */
ORVIK_API void orvColorYCbCr420PlanarToRGBA8888u8(const uint8_t *srcY, const uint8_t *srcCb,
                                                  const uint8_t *srcCr, uint32_t srcWidth,
                                                  uint32_t srcHeight, uint32_t srcYStride,
                                                  uint32_t srcCbStride, uint32_t srcCrStride, uint8_t *dst,
                                                  uint32_t dstStride);
/* The 8-bit results are cut to 5, 6 and 5 bits after the clamp. A grey of Y 200 with Cb and Cr at
   128 gives 200 in the three channels, then 25 << 11 | 50 << 5 | 25 = 0xCE59. Cutting before the
   clamp would let an out-of-range value spill into the neighbouring field. */
ORVIK_API void orvColorYCbCr444PseudoPlanarToRGB565u8(const uint8_t *srcY, const uint8_t *srcC,
                                                      uint32_t srcWidth, uint32_t srcHeight,
                                                      uint32_t srcYStride, uint32_t srcCStride, uint8_t *dst,
                                                      uint32_t dstStride);
/* With Cb = Cr = 128 the chroma terms vanish and R = G = B = (256 Y + 128) >> 8 = Y, so greys
   decode exactly. Y is used over its full range: 16 stays 16 and is not stretched to black, so
   video-range material needs its range expanded beforehand. */
ORVIK_API void orvColorYCbCr444PseudoPlanarToRGB888u8(const uint8_t *srcY, const uint8_t *srcC,
                                                      uint32_t srcWidth, uint32_t srcHeight,
                                                      uint32_t srcYStride, uint32_t srcCStride, uint8_t *dst,
                                                      uint32_t dstStride);
ORVIK_API void orvColorYCbCr444PseudoPlanarToRGBA8888u8(const uint8_t *srcY, const uint8_t *srcC,
                                                        uint32_t srcWidth, uint32_t srcHeight,
                                                        uint32_t srcYStride, uint32_t srcCStride,
                                                        uint8_t *dst, uint32_t dstStride);
/* Pixel x reads Cb at byte 2 x (x >> 1) of the chroma row and Cr one byte further on. At width 5
   the last pixel reads bytes 4 and 5, so the row has to hold 6 bytes. */
ORVIK_API void orvColorYCbCr422PseudoPlanarToRGB565u8(const uint8_t *srcY, const uint8_t *srcC,
                                                      uint32_t srcWidth, uint32_t srcHeight,
                                                      uint32_t srcYStride, uint32_t srcCStride, uint8_t *dst,
                                                      uint32_t dstStride);
/* With an odd width the chroma row is longer than the luma row. At width 5 it takes 3 pairs, or 6
   bytes, so reusing the luma stride of 5 for srcCStride is reported as too small; 0 selects 6. */
ORVIK_API void orvColorYCbCr422PseudoPlanarToRGB888u8(const uint8_t *srcY, const uint8_t *srcC,
                                                      uint32_t srcWidth, uint32_t srcHeight,
                                                      uint32_t srcYStride, uint32_t srcCStride, uint8_t *dst,
                                                      uint32_t dstStride);
ORVIK_API void orvColorYCbCr422PseudoPlanarToRGBA8888u8(const uint8_t *srcY, const uint8_t *srcC,
                                                        uint32_t srcWidth, uint32_t srcHeight,
                                                        uint32_t srcYStride, uint32_t srcCStride,
                                                        uint8_t *dst, uint32_t dstStride);
/* Reads Cb from the first byte of a pair, which matches NV12 input. A 6 x 4 image supplies 24 luma
   bytes and two chroma rows of 6 bytes. */
ORVIK_API void orvColorYCbCr420PseudoPlanarToRGB565u8(const uint8_t *srcY, const uint8_t *srcC,
                                                      uint32_t srcWidth, uint32_t srcHeight,
                                                      uint32_t srcYStride, uint32_t srcCStride, uint8_t *dst,
                                                      uint32_t dstStride);
/* Input with Cr first, as in NV21, cannot be put right afterwards by exchanging red and blue in
   the output. The exchanged samples would also meet the wrong weights: 359 and 454 differ, and
   green uses 88 for Cb but 183 for Cr. The chroma order has to be corrected before this call. */
ORVIK_API void orvColorYCbCr420PseudoPlanarToRGB888u8(const uint8_t *srcY, const uint8_t *srcC,
                                                      uint32_t srcWidth, uint32_t srcHeight,
                                                      uint32_t srcYStride, uint32_t srcCStride, uint8_t *dst,
                                                      uint32_t dstStride);
/* The chroma plane is read for ceil(height / 2) rows. A height of 5 reads three of them, the third
   serving row 4 alone, so a source plane with 2 rows would be read past its end. */
ORVIK_API void orvColorYCbCr420PseudoPlanarToRGBA8888u8(const uint8_t *srcY, const uint8_t *srcC,
                                                        uint32_t srcWidth, uint32_t srcHeight,
                                                        uint32_t srcYStride, uint32_t srcCStride,
                                                        uint8_t *dst, uint32_t dstStride);

/* ---- RGBA8888 (bytes B, G, R, A) to CIE L*a*b* (D65) ----
 * Four bytes per pixel: L* (0..100), a* and b* as signed bytes, and 0. Integer arithmetic only: sRGB
 * decoding through a Q14 table (a linear branch up to 10), the XYZ matrix, the companding function
 * through a cube-root table; alpha is ignored. */
ORVIK_API void orvColorRGBA8888ToLABu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                       uint32_t srcStride, uint8_t *dst, uint32_t dstStride);

/* ---- YCbCr layout to YCbCr layout ----
 * Luma is copied (not at all when dstY == srcY); chroma is rebuilt in the destination's sampling:
 * down-sampling keeps the even columns and rows (no averaging); 4:2:0 rows up-sample by
 * duplication; 4:2:2 and 4:2:0 to 4:4:4 interpolate 2x bilinearly, (3a + b + 2) >> 2, when both
 * sides are planar or both pseudo-planar, and replicate each sample when the layout changes; a
 * change of layout alone interleaves or de-interleaves (Cb first). For an odd width every chroma
 * sample of the destination is written, the last from the source's last sample. An odd height
 * with a 4:2:0 side converts the last row without a partner. */
ORVIK_API void orvColorYCbCr444PlanarToYCbCr422Planaru8(const uint8_t *srcY, const uint8_t *srcCb,
                                                        const uint8_t *srcCr, uint32_t srcWidth,
                                                        uint32_t srcHeight, uint32_t srcYStride,
                                                        uint32_t srcCbStride, uint32_t srcCrStride,
                                                        uint8_t *dstY, uint8_t *dstCb, uint8_t *dstCr,
                                                        uint32_t dstYStride, uint32_t dstCbStride,
                                                        uint32_t dstCrStride);
/* At 5 x 5 the chroma kept comes from columns 0, 2, 4 of rows 0, 2, 4, which makes 3 x 3 samples
   per plane. A single-pixel colour detail on an odd column or row vanishes from chroma altogether,
   because nothing is averaged into its neighbour. */
ORVIK_API void orvColorYCbCr444PlanarToYCbCr420Planaru8(const uint8_t *srcY, const uint8_t *srcCb,
                                                        const uint8_t *srcCr, uint32_t srcWidth,
                                                        uint32_t srcHeight, uint32_t srcYStride,
                                                        uint32_t srcCbStride, uint32_t srcCrStride,
                                                        uint8_t *dstY, uint8_t *dstCb, uint8_t *dstCr,
                                                        uint32_t dstYStride, uint32_t dstCbStride,
                                                        uint32_t dstCrStride);
/* Sampling stays the same, so this loses nothing: the bytes Cb 10, 11 and Cr 20, 21 become 10, 20,
   11, 21. The function for the opposite layout change restores both planes exactly. */
ORVIK_API void orvColorYCbCr444PlanarToYCbCr444PseudoPlanaru8(const uint8_t *srcY, const uint8_t *srcCb,
                                                              const uint8_t *srcCr, uint32_t srcWidth,
                                                              uint32_t srcHeight, uint32_t srcYStride,
                                                              uint32_t srcCbStride, uint32_t srcCrStride,
                                                              uint8_t *dstY, uint8_t *dstC,
                                                              uint32_t dstYStride, uint32_t dstCStride);
/* Keeps the even columns and interleaves what remains. With Cb 10, 11, 12, 13 and Cr 20, 21, 22,
   23 the output row is 10, 20, 12, 22. All rows are kept, so the chroma plane is as high as the
   luma plane. */
ORVIK_API void orvColorYCbCr444PlanarToYCbCr422PseudoPlanaru8(const uint8_t *srcY, const uint8_t *srcCb,
                                                              const uint8_t *srcCr, uint32_t srcWidth,
                                                              uint32_t srcHeight, uint32_t srcYStride,
                                                              uint32_t srcCbStride, uint32_t srcCrStride,
                                                              uint8_t *dstY, uint8_t *dstC,
                                                              uint32_t dstYStride, uint32_t dstCStride);
/* Combines three steps on chroma: odd rows are skipped, odd columns are skipped, and the samples
   left over are interleaved. For 6 x 4 the two 24-byte chroma planes shrink to one plane of 12
   bytes. */
ORVIK_API void orvColorYCbCr444PlanarToYCbCr420PseudoPlanaru8(const uint8_t *srcY, const uint8_t *srcCb,
                                                              const uint8_t *srcCr, uint32_t srcWidth,
                                                              uint32_t srcHeight, uint32_t srcYStride,
                                                              uint32_t srcCbStride, uint32_t srcCrStride,
                                                              uint8_t *dstY, uint8_t *dstC,
                                                              uint32_t dstYStride, uint32_t dstCStride);
/* In (3a + b + 2) >> 2 the nearer sample is a and the farther one b. Between neighbours 100 and
   200 the two new values are (300 + 200 + 2) >> 2 = 125 and (600 + 100 + 2) >> 2 = 175. Equal
   neighbours give (4a + 2) >> 2 = a, so flat areas do not drift. */
ORVIK_API void orvColorYCbCr422PlanarToYCbCr444Planaru8(const uint8_t *srcY, const uint8_t *srcCb,
                                                        const uint8_t *srcCr, uint32_t srcWidth,
                                                        uint32_t srcHeight, uint32_t srcYStride,
                                                        uint32_t srcCbStride, uint32_t srcCrStride,
                                                        uint8_t *dstY, uint8_t *dstCb, uint8_t *dstCr,
                                                        uint32_t dstYStride, uint32_t dstCbStride,
                                                        uint32_t dstCrStride);
/* Both samplings have ceil(width / 2) samples per row, so columns pass through unchanged and just
   the rows are thinned. A height of 5 keeps chroma rows 0, 2 and 4. */
ORVIK_API void orvColorYCbCr422PlanarToYCbCr420Planaru8(const uint8_t *srcY, const uint8_t *srcCb,
                                                        const uint8_t *srcCr, uint32_t srcWidth,
                                                        uint32_t srcHeight, uint32_t srcYStride,
                                                        uint32_t srcCbStride, uint32_t srcCrStride,
                                                        uint8_t *dstY, uint8_t *dstCb, uint8_t *dstCr,
                                                        uint32_t dstYStride, uint32_t dstCbStride,
                                                        uint32_t dstCrStride);
/* The change of layout switches this to plain repetition: Cb samples 100, 200 become 100, 100,
   200, 200, where the planar to planar function would smooth the step. The two paths to 4:4:4
   therefore give different pixels for the same source. */
ORVIK_API void orvColorYCbCr422PlanarToYCbCr444PseudoPlanaru8(const uint8_t *srcY, const uint8_t *srcCb,
                                                              const uint8_t *srcCr, uint32_t srcWidth,
                                                              uint32_t srcHeight, uint32_t srcYStride,
                                                              uint32_t srcCbStride, uint32_t srcCrStride,
                                                              uint8_t *dstY, uint8_t *dstC,
                                                              uint32_t dstYStride, uint32_t dstCStride);
/* The number of samples is unchanged; at width 5 the 3 bytes of a Cb row and the 3 of a Cr row
   merge into one row of 6. */
ORVIK_API void orvColorYCbCr422PlanarToYCbCr422PseudoPlanaru8(const uint8_t *srcY, const uint8_t *srcCb,
                                                              const uint8_t *srcCr, uint32_t srcWidth,
                                                              uint32_t srcHeight, uint32_t srcYStride,
                                                              uint32_t srcCbStride, uint32_t srcCrStride,
                                                              uint8_t *dstY, uint8_t *dstC,
                                                              uint32_t dstYStride, uint32_t dstCStride);
/* Interleaves the even chroma rows and skips the odd ones, without touching the columns. At a
   height of 4 the destination's chroma rows 0 and 1 come from source rows 0 and 2. */
ORVIK_API void orvColorYCbCr422PlanarToYCbCr420PseudoPlanaru8(const uint8_t *srcY, const uint8_t *srcCb,
                                                              const uint8_t *srcCr, uint32_t srcWidth,
                                                              uint32_t srcHeight, uint32_t srcYStride,
                                                              uint32_t srcCbStride, uint32_t srcCrStride,
                                                              uint8_t *dstY, uint8_t *dstC,
                                                              uint32_t dstYStride, uint32_t dstCStride);
/* The two directions are treated differently: across a row the samples are interpolated, while
   down the image a chroma row is used twice. Because interpolation replaces the original samples,
   going back to 4:2:0 by keeping even columns does not in general return the same chroma. */
ORVIK_API void orvColorYCbCr420PlanarToYCbCr444Planaru8(const uint8_t *srcY, const uint8_t *srcCb,
                                                        const uint8_t *srcCr, uint32_t srcWidth,
                                                        uint32_t srcHeight, uint32_t srcYStride,
                                                        uint32_t srcCbStride, uint32_t srcCrStride,
                                                        uint8_t *dstY, uint8_t *dstCb, uint8_t *dstCr,
                                                        uint32_t dstYStride, uint32_t dstCbStride,
                                                        uint32_t dstCrStride);
/* Writes each chroma row for two luma rows and leaves the samples within a row alone. Returning to
   4:2:0 keeps the even rows, which are exact copies, so that round trip is lossless. At a height
   of 5 the last chroma row is written once. */
ORVIK_API void orvColorYCbCr420PlanarToYCbCr422Planaru8(const uint8_t *srcY, const uint8_t *srcCb,
                                                        const uint8_t *srcCr, uint32_t srcWidth,
                                                        uint32_t srcHeight, uint32_t srcYStride,
                                                        uint32_t srcCbStride, uint32_t srcCrStride,
                                                        uint8_t *dstY, uint8_t *dstCb, uint8_t *dstCr,
                                                        uint32_t dstYStride, uint32_t dstCbStride,
                                                        uint32_t dstCrStride);
/* One source sample is repeated over its block, so an interior Cb and Cr value appears in four
   destination pairs. Unlike the interpolating planar form, this can be undone exactly by a
   conversion back to 4:2:0, since the even columns and rows hold the original samples. */
ORVIK_API void orvColorYCbCr420PlanarToYCbCr444PseudoPlanaru8(const uint8_t *srcY, const uint8_t *srcCb,
                                                              const uint8_t *srcCr, uint32_t srcWidth,
                                                              uint32_t srcHeight, uint32_t srcYStride,
                                                              uint32_t srcCbStride, uint32_t srcCrStride,
                                                              uint8_t *dstY, uint8_t *dstC,
                                                              uint32_t dstYStride, uint32_t dstCStride);
/* Rows are doubled while their samples are interleaved. For 6 x 4 the two 6-byte planes become one
   plane of 24 bytes, 6 per row over 4 rows. */
ORVIK_API void orvColorYCbCr420PlanarToYCbCr422PseudoPlanaru8(const uint8_t *srcY, const uint8_t *srcCb,
                                                              const uint8_t *srcCr, uint32_t srcWidth,
                                                              uint32_t srcHeight, uint32_t srcYStride,
                                                              uint32_t srcCbStride, uint32_t srcCrStride,
                                                              uint8_t *dstY, uint8_t *dstC,
                                                              uint32_t dstYStride, uint32_t dstCStride);
/* A lossless change of layout, from the three-plane form often called I420 to NV12. Exchanging the
   srcCb and srcCr pointers, together with their strides, would place Cr first in the pairs
   instead. dstY may not be null even when luma is not wanted; passing srcY is the way to skip the
   copy. */
ORVIK_API void orvColorYCbCr420PlanarToYCbCr420PseudoPlanaru8(const uint8_t *srcY, const uint8_t *srcCb,
                                                              const uint8_t *srcCr, uint32_t srcWidth,
                                                              uint32_t srcHeight, uint32_t srcYStride,
                                                              uint32_t srcCbStride, uint32_t srcCrStride,
                                                              uint8_t *dstY, uint8_t *dstC,
                                                              uint32_t dstYStride, uint32_t dstCStride);
/* Splits the pairs: the even bytes of a chroma row go to dstCb and the odd ones to dstCr. At width
   6 a 12-byte row yields two rows of 6. */
ORVIK_API void orvColorYCbCr444PseudoPlanarToYCbCr444Planaru8(const uint8_t *srcY, const uint8_t *srcC,
                                                              uint32_t srcWidth, uint32_t srcHeight,
                                                              uint32_t srcYStride, uint32_t srcCStride,
                                                              uint8_t *dstY, uint8_t *dstCb, uint8_t *dstCr,
                                                              uint32_t dstYStride, uint32_t dstCbStride,
                                                              uint32_t dstCrStride);
/* Keeps the pairs of even columns, which start at bytes 0, 4, 8 and so on of the source row, and
   splits them. At width 5 the last pair kept starts at byte 8, the source's final pair. */
ORVIK_API void orvColorYCbCr444PseudoPlanarToYCbCr422Planaru8(const uint8_t *srcY, const uint8_t *srcC,
                                                              uint32_t srcWidth, uint32_t srcHeight,
                                                              uint32_t srcYStride, uint32_t srcCStride,
                                                              uint8_t *dstY, uint8_t *dstCb, uint8_t *dstCr,
                                                              uint32_t dstYStride, uint32_t dstCbStride,
                                                              uint32_t dstCrStride);
/* Of a 4 x 4 source, the pairs at columns 0 and 2 of rows 0 and 2 survive, giving 2 x 2 samples in
   each destination plane. */
ORVIK_API void orvColorYCbCr444PseudoPlanarToYCbCr420Planaru8(const uint8_t *srcY, const uint8_t *srcC,
                                                              uint32_t srcWidth, uint32_t srcHeight,
                                                              uint32_t srcYStride, uint32_t srcCStride,
                                                              uint8_t *dstY, uint8_t *dstCb, uint8_t *dstCr,
                                                              uint32_t dstYStride, uint32_t dstCbStride,
                                                              uint32_t dstCrStride);
/* Whole pairs are kept or skipped, never single bytes: 10, 20, 11, 21, 12, 22, 13, 23 becomes 10,
   20, 12, 22. Stepping by one byte instead of by pairs would mix Cb into Cr. */
ORVIK_API void orvColorYCbCr444PseudoPlanarToYCbCr422PseudoPlanaru8(const uint8_t *srcY, const uint8_t *srcC,
                                                                    uint32_t srcWidth, uint32_t srcHeight,
                                                                    uint32_t srcYStride, uint32_t srcCStride,
                                                                    uint8_t *dstY, uint8_t *dstC,
                                                                    uint32_t dstYStride, uint32_t dstCStride);
/* Pairs are thinned as for 4:2:2, and odd rows are skipped as well, so the chroma plane falls to
   about a quarter of its size: 48 bytes become 12 for a 6 x 4 image. */
ORVIK_API void orvColorYCbCr444PseudoPlanarToYCbCr420PseudoPlanaru8(const uint8_t *srcY, const uint8_t *srcC,
                                                                    uint32_t srcWidth, uint32_t srcHeight,
                                                                    uint32_t srcYStride, uint32_t srcCStride,
                                                                    uint8_t *dstY, uint8_t *dstC,
                                                                    uint32_t dstYStride, uint32_t dstCStride);
/* The layout changes, so samples are repeated and not interpolated. The pairs 100, 50 and 200, 90
   become Cb 100, 100, 200, 200 and Cr 50, 50, 90, 90. */
ORVIK_API void orvColorYCbCr422PseudoPlanarToYCbCr444Planaru8(const uint8_t *srcY, const uint8_t *srcC,
                                                              uint32_t srcWidth, uint32_t srcHeight,
                                                              uint32_t srcYStride, uint32_t srcCStride,
                                                              uint8_t *dstY, uint8_t *dstCb, uint8_t *dstCr,
                                                              uint32_t dstYStride, uint32_t dstCbStride,
                                                              uint32_t dstCrStride);
/* De-interleaves without resampling, so nothing is lost. Exchanging dstCb and dstCr, with their
   strides, would split a source that stores Cr first. */
ORVIK_API void orvColorYCbCr422PseudoPlanarToYCbCr422Planaru8(const uint8_t *srcY, const uint8_t *srcC,
                                                              uint32_t srcWidth, uint32_t srcHeight,
                                                              uint32_t srcYStride, uint32_t srcCStride,
                                                              uint8_t *dstY, uint8_t *dstCb, uint8_t *dstCr,
                                                              uint32_t dstYStride, uint32_t dstCbStride,
                                                              uint32_t dstCrStride);
/* Chroma rows 1, 3 and so on are never represented in the result; the even ones are split into the
   two planes at their full ceil(width / 2) samples. */
ORVIK_API void orvColorYCbCr422PseudoPlanarToYCbCr420Planaru8(const uint8_t *srcY, const uint8_t *srcC,
                                                              uint32_t srcWidth, uint32_t srcHeight,
                                                              uint32_t srcYStride, uint32_t srcCStride,
                                                              uint8_t *dstY, uint8_t *dstCb, uint8_t *dstCr,
                                                              uint32_t dstYStride, uint32_t dstCbStride,
                                                              uint32_t dstCrStride);
/* Interpolation runs on Cb and Cr separately, so the neighbour of a byte is two bytes away, not
   one. Between the pairs 100, 50 and 200, 90 the new pairs are 125, 60 and 175, 80, where 60 is
   (150 + 90 + 2) >> 2 and 80 is (270 + 50 + 2) >> 2. */
ORVIK_API void orvColorYCbCr422PseudoPlanarToYCbCr444PseudoPlanaru8(const uint8_t *srcY, const uint8_t *srcC,
                                                                    uint32_t srcWidth, uint32_t srcHeight,
                                                                    uint32_t srcYStride, uint32_t srcCStride,
                                                                    uint8_t *dstY, uint8_t *dstC,
                                                                    uint32_t dstYStride, uint32_t dstCStride);
/* Pairs are copied as they are and just the even chroma rows are taken, so an image whose chroma
   already repeats in row pairs loses nothing. */
ORVIK_API void orvColorYCbCr422PseudoPlanarToYCbCr420PseudoPlanaru8(const uint8_t *srcY, const uint8_t *srcC,
                                                                    uint32_t srcWidth, uint32_t srcHeight,
                                                                    uint32_t srcYStride, uint32_t srcCStride,
                                                                    uint8_t *dstY, uint8_t *dstC,
                                                                    uint32_t dstYStride, uint32_t dstCStride);
/* Combines splitting with repetition in both directions. At 5 x 5 the third pair of the third
   chroma row ends up in the destination pixel at column 4, row 4 alone, since its block is cut off
   on both sides. */
ORVIK_API void orvColorYCbCr420PseudoPlanarToYCbCr444Planaru8(const uint8_t *srcY, const uint8_t *srcC,
                                                              uint32_t srcWidth, uint32_t srcHeight,
                                                              uint32_t srcYStride, uint32_t srcCStride,
                                                              uint8_t *dstY, uint8_t *dstCb, uint8_t *dstCr,
                                                              uint32_t dstYStride, uint32_t dstCbStride,
                                                              uint32_t dstCrStride);
/* Each plane receives a split chroma row for both luma rows of a block. The step changes rows and
   layout but not the number of samples per row. */
ORVIK_API void orvColorYCbCr420PseudoPlanarToYCbCr422Planaru8(const uint8_t *srcY, const uint8_t *srcC,
                                                              uint32_t srcWidth, uint32_t srcHeight,
                                                              uint32_t srcYStride, uint32_t srcCStride,
                                                              uint8_t *dstY, uint8_t *dstCb, uint8_t *dstCr,
                                                              uint32_t dstYStride, uint32_t dstCbStride,
                                                              uint32_t dstCrStride);
/* Turns NV12 into three planes without loss. For 6 x 4, a 12-byte chroma plane becomes two planes
   of 6 bytes. */
ORVIK_API void orvColorYCbCr420PseudoPlanarToYCbCr420Planaru8(const uint8_t *srcY, const uint8_t *srcC,
                                                              uint32_t srcWidth, uint32_t srcHeight,
                                                              uint32_t srcYStride, uint32_t srcCStride,
                                                              uint8_t *dstY, uint8_t *dstCb, uint8_t *dstCr,
                                                              uint32_t dstYStride, uint32_t dstCbStride,
                                                              uint32_t dstCrStride);
/* Gives the same chroma as going through 4:2:2 pseudo-planar first: that step duplicates rows, and
   the second interpolates along them. Vertical edges in colour are softened, horizontal ones stay
   in steps of two rows. */
ORVIK_API void orvColorYCbCr420PseudoPlanarToYCbCr444PseudoPlanaru8(const uint8_t *srcY, const uint8_t *srcC,
                                                                    uint32_t srcWidth, uint32_t srcHeight,
                                                                    uint32_t srcYStride, uint32_t srcCStride,
                                                                    uint8_t *dstY, uint8_t *dstC,
                                                                    uint32_t dstYStride, uint32_t dstCStride);
/* Copies each chroma row to both luma rows of its block, pairs intact. Chroma rows keep their
   length, so the plane doubles in height alone, except that an odd last row is written once. */
ORVIK_API void orvColorYCbCr420PseudoPlanarToYCbCr422PseudoPlanaru8(const uint8_t *srcY, const uint8_t *srcC,
                                                                    uint32_t srcWidth, uint32_t srcHeight,
                                                                    uint32_t srcYStride, uint32_t srcCStride,
                                                                    uint8_t *dstY, uint8_t *dstC,
                                                                    uint32_t dstYStride, uint32_t dstCStride);

ORVIK_EXTERN_C_END

#endif
