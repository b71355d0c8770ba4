#ifndef ORVIK_ARITH_HISTOGRAM_H
#define ORVIK_ARITH_HISTOGRAM_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

struct orvWmuInfo;

/* 256 u32 counts indexed by pixel value; every function overwrites all 256. */
typedef uint32_t orvIntensityHistogram[256];

/* Histogram of the recWidth x recHeight rectangle at (xBegin, yBegin) of an
 * image whose row stride is srcWidth bytes. The rectangle must lie inside the
 * image; a null pointer, a zero recWidth, a rectangle past the end of the
 * row or one whose rows run past row 2^32 - 1 is reported in the log and
 * nothing is written. recHeight 0 gives 256 zeros. */
ORVIK_API void orvImageIntensityHistogram(const uint8_t *src, uint32_t srcWidth, uint32_t xBegin, uint32_t yBegin,
                                          uint32_t recWidth, uint32_t recHeight, uint32_t *histogram);
/* Equalisation through the cumulative histogram: with cdf the running
 * counts, scale = 255.0f / cdf[255] and lut[v] the truncation of
 * scale * cdf[v] + 0.5, dst = lut[src]. Images whose pointers and strides
 * are multiples of 8 form scale * cdf[v] + 0.5 with one single-precision
 * fused multiply-add; the others (and orvImageHistogramEqualizeu8C) round the
 * product to single precision and add 0.5 in double precision, so a table
 * entry may differ by one between the two where the product lies within a
 * rounding step of a half-integer. Strides 0 mean srcWidth. */
ORVIK_API void orvImageHistogramEqualizeu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
/* Spatial histograms of an image of pattern codes: grid_x * grid_y cells of
 * (srcWidth / grid_x) x (srcHeight / grid_y) pixels, cell c at cell row
 * c / grid_x and column c % grid_x; cell c's numPatterns counts of the values
 * below numPatterns start at histogram[c * numPatterns], each multiplied by
 * 1 / normalize_factor, or by 1 / (cell area) when normalize_factor is 0 (a
 * cell of no pixels is all zeros). Pixels right of or below the grid and
 * values of numPatterns or more are not counted. srcStride is in bytes, 0
 * meaning srcWidth. histogram holds grid_x * grid_y * numPatterns floats.
 * Returns 0, or 3 (silently, nothing written) when src, srcWidth, srcHeight,
 * histogram, grid_x or grid_y is zero, when srcStride is below srcWidth,
 * when grid_x * grid_y exceeds 2^32 - 1, or when the histogram would be
 * larger than any array (more than PTRDIFF_MAX bytes). */
ORVIK_API orvStatus orvImageSpatialHistogramu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                               uint32_t srcStride, uint32_t numPatterns, uint32_t grid_x,
                                               uint32_t grid_y, float *histogram);
ORVIK_API orvStatus orvImageSpatialHistogramu8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                  uint32_t srcStride, uint32_t numPatterns, uint32_t grid_x,
                                                  uint32_t grid_y, float *histogram, float normalize_factor);

/* C forms, internal routines and kernels (no checks). */
ORVIK_API void orvImageIntensityHistogramC(const uint8_t *src, uint32_t srcWidth, uint32_t xBegin, uint32_t yBegin,
                                           uint32_t recWidth, uint32_t recHeight, uint32_t *histogram);
ORVIK_API void orvImageHistogramEqualizeu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
/* The single-threaded histogram on the scalar unit. */
ORVIK_API void imageIntensityHistogram_scalar(const uint8_t *src, uint32_t srcWidth, uint32_t xBegin,
                                              uint32_t yBegin, uint32_t recWidth, uint32_t recHeight,
                                              uint32_t *histogram);
/* The single-threaded vector histogram (holds a WMU context while counting;
 * without one, the scalar-unit histogram). stage is kept for callers and has
 * no effect: rows are counted in place at any alignment. */
ORVIK_API void Histogram_WMU(const uint8_t *src, uint32_t srcWidth, uint32_t xBegin, uint32_t yBegin,
                             uint32_t recWidth, uint32_t recHeight, uint32_t *histogram, uint32_t stage);
/* histogram = the sum of count 256-entry partials (added into partial 0). */
ORVIK_API void mergeHistograms_WMU(uint32_t *partials, uint32_t count, uint32_t *histogram,
                                   const struct orvWmuInfo *info);
/* Adds the pixels of the width x height block to three 256-entry partials. */
ORVIK_API void ImageIntensityHistogramZ(const uint8_t *start, uint32_t width, uint32_t height, uint32_t stride,
                                        uint32_t *partials);
/* Adds the counts of the width x height block to histogram (any alignment,
 * any block size; VLEN is the caller's vector length and chooses nothing). */
ORVIK_API void histogramPerBlockWMU(const uint8_t *start, uint32_t stride, uint32_t width, uint32_t height,
                                    uint32_t *histogram, uint32_t VLEN);
/* out[b] = sum of partials[k * 256 + b] over k < count. */
ORVIK_API void SumHistograms(const uint32_t *partials, uint32_t count, uint32_t *out);
/* cdf[i] = (f32) of the signed running sum hist[0] + ... + hist[i]; cdf may
 * be hist itself. */
ORVIK_API void ImageHistogramEqualizeu8_scale(const uint32_t *hist, float *cdf);
/* lut[i] = truncation of fmaf(scale, cdf[i], 0.5f). */
ORVIK_API void ImageHistogramEqualizeu8_scaleHist(const float *cdf, float scale, uint8_t *lut);
/* dstRow[x] = lut[srcRow[x]]. */
ORVIK_API void ImageHistogramEqualizeu8_dst(const uint8_t *srcRow, uint32_t width, const uint8_t *lut,
                                            uint8_t *dstRow);
/* hist[v] += 1 for each of the n pixels of value v < numPatterns. */
ORVIK_API void ImageSpatialHistogramu8_patch(const uint8_t *row, uint32_t n, float *hist, uint32_t numPatterns);
/* hist[i] *= scale, i < n. */
ORVIK_API void ImageSpatialHistogramu8_scale(float *hist, float scale, uint32_t n);

ORVIK_EXTERN_C_END

#endif
