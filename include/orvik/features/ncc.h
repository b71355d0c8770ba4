#ifndef ORVIK_FEATURES_NCC_H
#define ORVIK_FEATURES_NCC_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Normalised cross-correlation search of an 8x8 patch (64 packed pixels)
 * around (srchX, srchY) in an image whose row stride is imgW. At offset
 * (dx, dy) the patch's top-left pixel lies at (srchX + dx - 4, srchY + dy - 4).
 * The circle searches dx^2 + dy^2 <= r^2 (r <= 5), the square |dx|, |dy| <=
 * srchW / 2 (srchW <= 11). The best window maximises cross / sqrt(var) over
 * windows with a positive cross term (the first in row-major order among
 * equals); bestNCC is 128 x NCC rounded half away from zero. With doSubPixel
 * the parabola through the scores of the two neighbours gives subX and subY
 * in (-1, 1) for a best offset with -r < d < r (0 otherwise).
 * Returns -1 for a bad argument (null pointer, zero size, radius or width
 * too large; subX and subY must be non-null), 2 when the windows do not lie
 * inside the image with a column and a row to spare, 3 when no window has a
 * cross term above 1, 4 (the _v2 forms) when the patch's spread is below
 * filterLowVariance, 5 when the best window's spread is at or below it (both
 * with bestNCC = -127), 6 when the search tables could not be had, else 0.
 * An aligned patch (8 bytes) with imgW a multiple of 8 takes the packed
 * search; the first forms otherwise take the scalar search, the _v2 forms a
 * staged copy of the neighbourhood. */
ORVIK_API int32_t orvNCCPatchOnCircle8x8u8(const uint8_t *patch, const uint8_t *img, uint16_t imgW, uint16_t imgH,
                                           uint16_t srchX, uint16_t srchY, uint16_t nRadius, uint16_t *bestX,
                                           uint16_t *bestY, int32_t *bestNCC, int32_t doSubPixel, float *subX,
                                           float *subY);
ORVIK_API int32_t orvNCCPatchOnCircle8x8u8_v2(const uint8_t *ptch8x8, const uint8_t *img, uint32_t imgW,
                                              uint32_t imgH, uint32_t srchX, uint32_t srchY, uint32_t srchR,
                                              uint32_t filterLowVariance, uint16_t *bestX, uint16_t *bestY,
                                              int32_t *bestNCC, int32_t doSubPixel, float *subX, float *subY);
ORVIK_API int32_t orvNCCPatchOnSquare8x8u8(const uint8_t *patch, const uint8_t *img, uint16_t imgW, uint16_t imgH,
                                           uint16_t srchX, uint16_t srchY, uint16_t srchW, uint16_t *bestX,
                                           uint16_t *bestY, int32_t *bestNCC, int32_t doSubPixel, float *subX,
                                           float *subY);
ORVIK_API int32_t orvNCCPatchOnSquare8x8u8_v2(const uint8_t *ptch8x8, const uint8_t *img, uint32_t imgW,
                                              uint32_t imgH, uint32_t srchX, uint32_t srchY, uint32_t srchW,
                                              uint32_t filterLowVariance, uint16_t *bestX, uint16_t *bestY,
                                              int32_t *bestNCC, int32_t doSubPixel, float *subX, float *subY);

/* The scalar searches (no argument checks, no alignment needs). Candidate
 * ratios are compared in single precision; returns as above, with bestX =
 * bestY = bestNCC = 0 on 2 and 3, and -1 when the radius exceeds 5 (1 beyond
 * 9, or srchW beyond 19) or the scratch could not be had. */
ORVIK_API int32_t orvNCCPatchOnCircle8x8u8C(const uint8_t *patch, const uint8_t *img, uint32_t imgW, uint32_t imgH,
                                            uint32_t srchX, uint32_t srchY, uint32_t r, uint32_t filterLowVariance,
                                            uint16_t *bestX, uint16_t *bestY, int32_t *bestNCC, int32_t doSubPixel,
                                            float *subX, float *subY);
ORVIK_API int32_t orvNCCPatchOnSquare8x8u8C(const uint8_t *patch, const uint8_t *img, uint32_t imgW,
                                            uint32_t imgH, uint32_t srchX, uint32_t srchY, uint32_t srchW,
                                            uint32_t filterLowVariance, uint16_t *bestX, uint16_t *bestY,
                                            int32_t *bestNCC, int32_t doSubPixel, float *subX, float *subY);

/* Kernels of the packed search (no checks). */
/* Summed-area table: 19 x 19 entries of {sum, sum of squares} (u32 pairs,
 * rows of 19 entries); entry (x, y) holds the sums over columns x0 .. x0 + x
 * - 1 and rows y0 .. y0 + y - 1, for x <= x1 - x0 and y <= y1 - y0 (both at
 * most 18); the first row and column are zero. Other entries are not
 * written. */
ORVIK_API void BuildSummedAreaTables(const uint8_t *img, uint32_t stride, uint32_t x0, uint32_t y0, uint32_t x1,
                                     uint32_t y1, uint32_t *table);
/* out[k] = sum over i, j < 8 of patch[8 i + j] * imgRow[i stride + k + j],
 * for k < count (at most 12); exactly count words are written and only the
 * bytes of the windows are read. No alignment needs. */
ORVIK_API void corr8x8(const uint8_t *patch, const uint8_t *imgRow, uint32_t stride, uint32_t count, uint32_t *out);

typedef struct NCCSearchResult {
    uint64_t bestCross2;
    int32_t bestCross;
    uint32_t bestVar;
} NCCSearchResult;
typedef struct NCCCandidate {
    int32_t cross;
    uint32_t var;
} NCCCandidate;
/* The candidate loop over offsets |dx|, |dy| <= r (shape 0: the circle,
 * 1: the square) of the windows whose (0, 0) origin is imgAt, with the sums
 * of a table built for the neighbourhood starting r columns and rows before
 * imgAt. Ratios are compared exactly. Returns (dy << 16) | (dx & 0xFFFF) of
 * the best offset (0 when none) and fills result; with doSubPixel the
 * candidate table (19 x 19, entry (dx + r) + 19 (dy + r)) receives
 * {max(cross, 0), var} of every searched offset and cross = -128 for the
 * offsets of a row outside the circle. */
ORVIK_API uint32_t nccsrch(const uint8_t *patch, const uint8_t *imgAt, uint32_t stride, uint32_t r,
                           const uint32_t *table, NCCSearchResult *result, uint32_t shape,
                           NCCCandidate *candidates, int32_t doSubPixel);

/* numSearches searches of patchWidth x patchHeight patches (stored one after
 * another, rows packed) on rectangles of (2 (searchWidth / 2) + 1) x
 * (2 (searchHeight / 2) + 1) offsets around their own centres in one image,
 * shared among pool jobs. At offset (dx, dy) the patch's top-left pixel lies
 * at (cx + dx - patchWidth / 2, cy + dy - patchHeight / 2). Scores, the
 * candidate rule and the sub-pixel step (-r < d < r) are those of the 8x8
 * searches, with single-precision means; patch sums are 32-bit. Returns 3
 * (before any search) when a centre lies within its half-size of a border,
 * 5 when the job scratch could not be had, 1 when no job ran (numSearches 0
 * or no workers) or a search met a degenerate window, no positive
 * correlation or a best window at or below filterLowVariance, 3 when a
 * patch's spread is below filterLowVariance (its bestNCC -127), else 0. A
 * failed search keeps zero outputs; the others are all done. Arguments are
 * not tested for null or zero. */
ORVIK_API int32_t orvNCCPatchesOnRectu8(const uint8_t *patches, uint32_t patchWidth, uint32_t patchHeight,
                                        const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                        uint32_t srcStride, const uint32_t *searchCenterX,
                                        const uint32_t *searchCenterY, uint32_t searchWidth, uint32_t searchHeight,
                                        uint32_t filterLowVariance, uint32_t *bestX, uint32_t *bestY,
                                        int32_t *bestNCC, int32_t findSubPixel, float *subX, float *subY,
                                        uint32_t numSearches);
/* acc[k] += sum over c < n of a[c] * b[k + c], for k < count (u32); any
 * length and alignment. */
ORVIK_API void dotProductN_asm(const uint8_t *a, const uint8_t *b, uint32_t n, uint32_t *acc, uint32_t count);

ORVIK_EXTERN_C_END

#endif
