/* Types and constants shared by the whole interface. */
#ifndef ORVIK_TYPES_H
#define ORVIK_TYPES_H

#include <stddef.h>
#include <stdint.h>

#if defined(ORVIK_BUILD)
#define ORVIK_API __attribute__((visibility("default")))
#else
#define ORVIK_API
#endif

#ifdef __cplusplus
#define ORVIK_EXTERN_C_BEGIN extern "C" {
#define ORVIK_EXTERN_C_END }
#else
#define ORVIK_EXTERN_C_BEGIN
#define ORVIK_EXTERN_C_END
#endif

/* Result of the functions that report one.
 *
 *   0   ORV_SUCCESS        the outputs are written.
 *   1   ORV_FAILURE        the work could not be done as asked: the pool
 *                          refused it (orvMultiplyScalars16, channel
 *                          combine), a Halide pipeline returned an error
 *                          (multiply, depth, accumulate, channel combine),
 *                          a level 0 that does not match its source
 *                          (orvPyramidCreateu8_v3), an affine patch with a
 *                          corner outside the image or a degenerate matrix,
 *                          an unknown option (orvSetOperationModeExt).
 *   3   ORV_BAD_ARGUMENT   a failed argument check; nothing is written.
 *   5   ORV_OUT_OF_MEMORY  a work buffer or a caller's buffer the function
 *                          needs is missing or refused; what the header of the
 *                          function says is written (mostly nothing).
 *   6   ORV_UNSUPPORTED    a mode the function does not offer (area
 *                          interpolation in the remaps).
 *   -1                     the pyramid allocation and creation functions
 *                          (all but orvPyramidCreateu8_v3, which uses the
 *                          codes above) report any failure as -1;
 *                          orvTransformAffine8x8u8 and _v2 report bad
 *                          arguments as -1.
 *
 * Many entries return nothing (void): the absolute differences, averages,
 * flips, transposes, wavelets, integral images, set-elements, histograms,
 * Gaussian, box, median, bilateral and adaptive filters, gradients, Canny,
 * the scaling, up-sampling, remapping and warping entries declared void, and
 * the row and block kernels. They report a failure only in the log. The
 * header of each family says what each of its entries returns.
 *
 * Conventions of the checked entries: strides are in bytes and a stride of 0
 * stands for packed rows (the row's bytes) unless the header says otherwise.
 * A failed check logs "Assert failure encountered at line no. <line> in:
 * <function>" (level 2) and returns before anything is written: status 3, or
 * nothing for a void entry. The kernels, and the reference forms (names
 * ending in C) unless their header says otherwise, check nothing and take
 * every stride as given. */
typedef int32_t orvStatus;
enum {
    ORV_SUCCESS = 0,
    ORV_FAILURE = 1,
    ORV_BAD_ARGUMENT = 3,
    ORV_OUT_OF_MEMORY = 5,
    ORV_UNSUPPORTED = 6
};

/* Overflow policy of the add, subtract, multiply and depth-conversion
 * functions. */
typedef int32_t orvOverflowPolicy;
enum { ORV_OVERFLOW_WRAP = 0, ORV_OVERFLOW_SATURATE = 1 };

/* Flip direction. */
typedef int32_t orvFlipDir;
enum { ORV_FLIP_HORIZ = 1, ORV_FLIP_VERT = 2, ORV_FLIP_BOTH = 3 };

/* Border handling of filters and warps. */
typedef int32_t orvBorderType;
enum { ORV_BORDER_UNDEFINED = 0, ORV_BORDER_CONSTANT = 1, ORV_BORDER_REPLICATE = 2 };

/* Interpolation of resampling and warps. */
typedef int32_t orvInterpolationMode;
enum { ORV_INTERP_NEAREST = 0, ORV_INTERP_BILINEAR = 1, ORV_INTERP_AREA = 2 };

/* One level of an image pyramid: its pixels, width and height; rows are
 * packed (the row step is the width times the bytes per pixel). Built by the
 * pyramid functions of the resampling area, read by the trackers. */
typedef struct orvPyrLevel {
    uint8_t *ptr;
    uint32_t width;
    uint32_t height;
} orvPyrLevel;

/* One level of an image pyramid with a row stride in bytes. */
typedef struct orvPyrLevel_v2 {
    uint8_t *ptr;
    uint32_t width;
    uint32_t height;
    uint32_t stride;
} orvPyrLevel_v2;

#endif
