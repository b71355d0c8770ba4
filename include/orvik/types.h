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

/* Result of the functions that report one. */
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
