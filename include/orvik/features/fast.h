#ifndef ORVIK_FEATURES_FAST_H
#define ORVIK_FEATURES_FAST_H

#include "../types.h"

struct orvWmuInfo;

ORVIK_EXTERN_C_BEGIN

/* FAST corners of 8-bit grey images.
 *
 * A pixel is a FAST-9 (FAST-10) corner when, on the circle of 16 pixels at
 * radius 3 around it (numbered clockwise from the top: (0,-3), (1,-3),
 * (2,-2), (3,-1), (3,0), (3,1), (2,2), (1,3), (0,3), (-1,3), (-2,2), (-3,1),
 * (-3,0), (-3,-1), (-2,-2), (-1,-3)), at least 9 (10) contiguous pixels are
 * all brighter than centre + t or all darker than centre - t, t being the
 * low byte of `barrier`. Corners are reported for columns and rows b to
 * size - b - 1, b = max(border, 3), as u32 pairs (x, y) in raster order; the
 * count never exceeds the maximum (the first corners in raster order are
 * kept). A score is strength - 1, the strength being the largest, over the
 * arcs of 9 (10) contiguous circle pixels, of the arc's smallest difference
 * to the centre in the arc's direction: the largest threshold at which the
 * pixel is still a corner.
 *
 * Checks: non-null image, list, count (and scores, mask); non-zero sizes;
 * stride (0: the width) at least the width; width and height above 2b; the
 * mask forms non-zero mask sizes (but orvCornerFast10InMasku8). A failed
 * check is reported and writes nothing. With nmsEnabled non-zero a null
 * tempBuf is a failed check as well.
 *
 * Masks: one bit per mask pixel, rows of ceil(maskWidth / 8) bytes, most
 * significant bit first; a set bit excludes the image pixels it covers. The
 * mask is the image scaled by 2^s (s = -3 .. 3) in both directions exactly;
 * a mask of no such size gives no corners.
 *
 * Suppression (nmsEnabled non-zero): corners are detected into tempBuf,
 * which holds 12 * maximum + 4 * (height - b) bytes (32-bit aligned), and
 * only those whose eight neighbours in that list all have lower scores are
 * kept, in the same order. */

ORVIK_API void orvCornerFast9u8(const uint8_t *im, uint32_t xsize, uint32_t ysize, uint32_t stride,
                                uint32_t barrier, uint32_t border, uint32_t *xyoutput, uint32_t maxnumcorners,
                                uint32_t *numcorners);
ORVIK_API void orvCornerFast9Scoreu8(const uint8_t *im, uint32_t xsize, uint32_t ysize, uint32_t stride,
                                     uint32_t barrier, uint32_t border, uint32_t *xyoutput, uint32_t *scores,
                                     uint32_t maxnumcorners, uint32_t *numcorners);
ORVIK_API void orvCornerFast9Scoreu8_v2(const uint8_t *im, uint32_t xsize, uint32_t ysize, uint32_t stride,
                                        uint32_t barrier, uint32_t border, uint32_t *xy, uint32_t *scores,
                                        uint32_t maxnumcorners, uint32_t *numcorners, uint32_t nmsEnabled,
                                        uint32_t *tempBuf);
ORVIK_API void orvCornerFast9InMasku8(const uint8_t *im, uint32_t xsize, uint32_t ysize, uint32_t stride,
                                      uint32_t barrier, uint32_t border, uint32_t *xyoutput,
                                      uint32_t maxnumcorners, uint32_t *numcorners, const uint8_t *bitMask,
                                      uint32_t maskWidth, uint32_t maskHeight);
ORVIK_API void orvCornerFast9InMaskScoreu8(const uint8_t *im, uint32_t xsize, uint32_t ysize, uint32_t stride,
                                           uint32_t barrier, uint32_t border, uint32_t *xyoutput, uint32_t *scores,
                                           uint32_t maxnumcorners, uint32_t *numcorners, const uint8_t *bitMask,
                                           uint32_t maskWidth, uint32_t maskHeight);
ORVIK_API void orvCornerFast9InMaskScoreu8_v2(const uint8_t *im, uint32_t xsize, uint32_t ysize, uint32_t stride,
                                              uint32_t barrier, uint32_t border, uint32_t *xy, uint32_t *scores,
                                              uint32_t maxnumcorners, uint32_t *numcorners,
                                              const uint8_t *bitMask, uint32_t maskWidth, uint32_t maskHeight,
                                              uint32_t nmsEnabled, uint32_t *tempBuf);
ORVIK_API void orvCornerFast10u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                 uint32_t barrier, uint32_t border, uint32_t *xy, uint32_t nCornersMax,
                                 uint32_t *nCorners);
ORVIK_API void orvCornerFast10Scoreu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                      uint32_t srcStride, uint32_t barrier, uint32_t border, uint32_t *xy,
                                      uint32_t *scores, uint32_t nCornersMax, uint32_t *nCorners,
                                      uint32_t nmsEnabled, uint32_t *tempBuf);
ORVIK_API void orvCornerFast10InMasku8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                       uint32_t srcStride, uint32_t barrier, uint32_t border, uint32_t *xy,
                                       uint32_t nCornersMax, uint32_t *nCorners, const uint8_t *mask,
                                       uint32_t maskWidth, uint32_t maskHeight);
ORVIK_API void orvCornerFast10InMaskScoreu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint32_t barrier, uint32_t border, uint32_t *xy,
                                            uint32_t *scores, uint32_t nCornersMax, uint32_t *nCorners,
                                            const uint8_t *mask, uint32_t maskWidth, uint32_t maskHeight,
                                            uint32_t nmsEnabled, uint32_t *tempBuf);

/* ---- the detectors behind them ---- */

/* Working record of the scalar detectors: coordinates relative to the image
 * handed to the row detector, the strength, one byte never written. */
typedef struct fastCornerRec {
    uint16_t x;
    uint16_t y;
    uint8_t strength;
    uint8_t unused;
} fastCornerRec;

/* Records written and columns consumed (a multiple of 32) by a fine kernel. */
typedef struct fastFineResult {
    uint32_t numRecords;
    uint32_t numCols;
} fastFineResult;

/* The image the scalar detector scans: the caller's when pointer and stride
 * are multiples of 8, else an 8-aligned copy (free it with _memAlignFree
 * through orvMemFree) whose stride is the padded width; the padded width is
 * the width when pointer, width and stride are multiples of 8, else the next
 * multiple of 8 above it, extra the difference. Null when a copy is refused. */
ORVIK_API const uint8_t *fast_SrcBuf_Align(const uint8_t *src, uint32_t width, uint32_t height, uint32_t stride,
                                           uint32_t *paddedWidth, uint32_t *stagedStride, uint32_t *extra);

/* Band drivers of the scalar detector: the corners (and scores = strength
 * - 1, when scores is not null) of the staged image, bands on the pool above
 * 80 rows. mask may be null. b is the effective border (at least 3). */
ORVIK_API void fast9_detect_bands(const uint8_t *src, uint32_t paddedWidth, uint32_t height, uint32_t barrier,
                                  uint32_t b, uint32_t *xy, uint32_t *scores, uint32_t maxCorners, uint32_t *count,
                                  uint32_t stride, const uint8_t *mask, uint32_t maskWidth, uint32_t maskHeight,
                                  uint32_t width, uint32_t extra);
ORVIK_API void fast10_detect_bands(const uint8_t *src, uint32_t paddedWidth, uint32_t height, uint32_t barrier,
                                   uint32_t b, uint32_t *xy, uint32_t *scores, uint32_t maxCorners,
                                   uint32_t *count, uint32_t stride, const uint8_t *mask, uint32_t maskWidth,
                                   uint32_t maskHeight, uint32_t width, uint32_t extra);

/* Row detectors: the records of rows firstRow .. firstRow + numRows - 1 of
 * src (a block of the platform heap, __wrap_free), their number through
 * count; null on failure. mask (null: none) is addressed with image row
 * bandStart + y at scale s. */
ORVIK_API fastCornerRec *fast9_detect_rows_in_mask(const uint8_t *mask, uint32_t maskRowBytes, int32_t s,
                                                   const uint8_t *src, uint32_t paddedWidth, int32_t numRows,
                                                   uint32_t stride, uint32_t barrier, uint32_t *count,
                                                   uint32_t firstRow, uint32_t b, uint32_t bandStart,
                                                   uint32_t extra);
ORVIK_API fastCornerRec *fast10_detect_rows_in_mask(const uint8_t *mask, uint32_t maskRowBytes, int32_t s,
                                                    const uint8_t *src, uint32_t paddedWidth, int32_t numRows,
                                                    uint32_t stride, uint32_t barrier, uint32_t *count,
                                                    uint32_t firstRow, uint32_t b, uint32_t bandStart,
                                                    uint32_t extra);

/* Pretest of nCols columns (a multiple of 8) from rowPtr, one bit per
 * column, one byte per 8 columns: set when (top or bottom compass point
 * bright) and (left or right bright), or the same for dark. Reads the row
 * from 3 before its first column to 3 after its last and rows +-3 over the
 * columns. Never removes a corner. */
ORVIK_API void fast9_detect_coarse(const uint8_t *rowPtr, uint32_t nCols, uint32_t stride, uint32_t barrier,
                                   uint8_t *maskOut);
/* Clears every candidate bit (column colStart + 32w + j) whose mask bit
 * (column x >> s, or x << -s) is set in maskRow. */
ORVIK_API void fast9_mask(uint32_t *bits, uint32_t nCols, uint32_t colStart, const uint8_t *maskRow, int32_t s);
/* Full test of the candidates: records (x0 + column, y, strength) for the
 * corners, stopping before a non-zero word once room - 33 records are
 * written. rowPtr is the bits' column 0. */
ORVIK_API fastFineResult fast9_detect_fine_v5(const uint8_t *rowPtr, uint32_t nCols, uint32_t stride,
                                              uint32_t barrier, const uint32_t *bits, fastCornerRec *records,
                                              uint32_t room, uint32_t x0, uint32_t y);
ORVIK_API fastFineResult fast10_detect_fine_v5(const uint8_t *rowPtr, uint32_t nCols, uint32_t stride,
                                               uint32_t barrier, const uint32_t *bits, fastCornerRec *records,
                                               uint32_t room, uint32_t x0, uint32_t y);
/* The same as fast9_detect_fine_v5, the test formed from the arc strengths. */
ORVIK_API fastFineResult fast9_detect_fine(const uint8_t *rowPtr, uint32_t nCols, uint32_t stride,
                                           uint32_t barrier, const uint32_t *bits, fastCornerRec *records,
                                           uint32_t room, uint32_t x0, uint32_t y);
/* The pretest of the columns from the 8-column group holding `border` up
 * to width - border - 1 of the row at rowPtr (its column 0); bits of
 * columns left of border and from width - border on are clear. */
ORVIK_API void fast9_detect_coarse_boundary(const uint8_t *rowPtr, uint32_t width, uint32_t stride,
                                            uint32_t barrier, uint8_t *maskOut, uint32_t border);
/* A second pretest on the diagonal points (+-2, +-2), ANDed into bits. */
ORVIK_API void fast9_detect_coarse_refine(const uint8_t *rowPtr, uint32_t nCols, uint32_t stride,
                                          uint32_t barrier, uint32_t *bits);
/* 3x3 suppression of a raster-ordered record array: a record is dropped
 * when a neighbour's strength is at least its own. Returns the survivors
 * in a block of the platform heap (null when refused). */
ORVIK_API fastCornerRec *nonmax_suppression(const fastCornerRec *records, uint32_t n, uint32_t *count);
/* The same rule for one row against the rows above and below (any may be
 * empty); returns the survivors written to out. */
ORVIK_API uint32_t nonmax_suppression_row(const fastCornerRec *rowRecords, const fastCornerRec *rowAbove,
                                          const fastCornerRec *rowBelow, uint32_t n, uint32_t nAbove,
                                          uint32_t nBelow, fastCornerRec *out);
/* Suppression of a scored raster-ordered list (n pairs and scores) into
 * xyOut and scoresOut; rowStart holds one word per row up to the last
 * corner's. Writes the survivors' number through count. */
ORVIK_API void fast_nonmax_suppression_list(const uint32_t *xy, const uint32_t *scores, uint32_t n,
                                            uint32_t *rowStart, uint32_t *xyOut, uint32_t *scoresOut,
                                            uint32_t *count);

/* ---- the vector detector ---- */

/* Vector drivers of orvCornerFast9u8 / orvCornerFast10u8: src, width,
 * height, stride, barrier, effective border, list, maximum, count, the
 * call's reservation. */
ORVIK_API void ORVIKFASTZ_fast9WMU(const uint8_t *src, uint32_t width, uint32_t height, uint32_t stride,
                                   uint32_t barrier, uint32_t b, uint32_t *xy, uint32_t maxnumcorners,
                                   uint32_t *count, const struct orvWmuInfo *wmuInfo);
ORVIK_API void ORVIKFASTZ_fast10WMU(const uint8_t *src, uint32_t width, uint32_t height, uint32_t stride,
                                    uint32_t barrier, uint32_t b, uint32_t *xy, uint32_t maxnumcorners,
                                    uint32_t *count, const struct orvWmuInfo *wmuInfo);
/* One row: rowPtr is the row's pixel at colStart = (b - 3) rounded down to
 * a multiple of 128; tests x = colStart + 3 .. width - b - 1 and writes
 * G = ceil((width - b - 3 - colStart) / 1024) mask vectors of 128 bytes:
 * bit r of byte q of group g is pixel colStart + 3 + 1024g + 128r + q.
 * Rows at any address; reads only pixels of the tested circles. */
ORVIK_API void fast9_detect(const uint8_t *rowPtr, uint32_t width, uint32_t stride, uint32_t barrier,
                            uint8_t *maskOut, uint32_t b);
ORVIK_API void fast10_detect(const uint8_t *rowPtr, uint32_t width, uint32_t stride, uint32_t barrier,
                             uint8_t *maskOut, uint32_t b);
/* x values of the set bits of nWords words of such a mask (word by word,
 * least significant bit first): xOffset + (p & ~1023) + 128 (p & 7) +
 * ((p >> 3) & 127). Returns their number. */
ORVIK_API uint32_t fast9_coord(const uint32_t *mask, uint32_t nWords, uint32_t xOffset, uint16_t *xOut);
/* Sorts n values ascending in place. */
ORVIK_API void fast_sortRowX(uint16_t *values, uint32_t n);
/* One row, centres x = 3 .. 3 + (width / vectorLength - 1) * vectorLength - 1:
 * strength - barrier (at least 0) per pixel into scratch, then a pair (x, y)
 * for every non-zero entry appended at xy + 2 * *count, the count raised. */
ORVIK_API void fast9_row_wmu(const uint8_t *rowPtr, uint32_t stride, uint32_t width, uint32_t *xy,
                             uint32_t *count, uint32_t vectorLength, uint32_t barrier, uint8_t *scratch,
                             uint32_t y);
/* The pretest for pixels offset .. offset + 64 nVectors - 1 of the row at
 * rowPtr, in 64-lane groups: bit r of byte q of group g is pixel offset +
 * 512g + 64r + q; the first and the last of the ceil(nVectors / 8) mask
 * vectors of 64 bytes are ANDed with edgeMasks[0..63] and [64..127].
 * Pixels closer than 3 to the row start are never candidates. */
ORVIK_API void fast9_detect_coarse_wmu(const uint8_t *rowPtr, uint32_t nVectors, uint32_t stride,
                                       uint32_t barrier, uint8_t *maskOut, uint32_t offset,
                                       const uint8_t *edgeMasks);
/* The FAST-9 test at column xOffset + x of every set bit p of nWords words
 * (x = (p & ~511) + 64 (p & 7) + ((p >> 3) & 63)); xOffset + x of each
 * corner in bit order; returns their number. */
ORVIK_API uint32_t fast9_detect_fine_wmu(const uint8_t *rowPtr, uint32_t nWords, uint32_t stride,
                                         uint32_t barrier, const uint32_t *candidates, uint16_t *xOut,
                                         uint32_t xOffset);

ORVIK_EXTERN_C_END

#endif
