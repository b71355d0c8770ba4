/* Halide pipelines, compiled ahead of time into the library.
 *
 * Each pipeline P exists as an aligned variant (orvik<op>ZH_wmu128: every host
 * pointer and row stride a multiple of 128 bytes) and an unaligned one
 * (orvik<op>ZH_UnAlign_wmu128) with the same arguments and values. Images are
 * halide_buffer_t descriptors: dimension 0 is x (stride 1), dimension 1 is y
 * (the row stride in elements); only host and dim are read. The output sets
 * the work (W x H, at least 128 x 2) and every input covers it. Each entry
 * returns 0, or a negative Halide error code (reported through halide_error)
 * for descriptors the pipeline cannot serve.
 *
 * Besides P: P_argv(args) takes one pointer per argument in order (the
 * descriptor for an image, the value's address for a scalar); P_metadata()
 * describes P (version 0 record); P_old_buffer_t takes every image as a
 * legacy buffer_t.
 */
#ifndef ORVIK_ARITH_HALIDE_H
#define ORVIK_ARITH_HALIDE_H

#include "../types.h"

struct halide_buffer_t;
struct halide_filter_metadata_t;
struct buffer_t;

ORVIK_EXTERN_C_BEGIN

/* u8 x u8 -> u8: p = Im1 x Im2; scaleFactor >= 1 divides p by 2^scaleFactor
 * rounding halves upward, scaleFactor <= 0 multiplies it by 2^-scaleFactor; policy 0
 * keeps the low 8 bits, any other policy saturates to 0..255. */
ORVIK_API int orvikElementMultiplyu8ZH_wmu128(struct halide_buffer_t *Im1, struct halide_buffer_t *Im2, int8_t scaleFactor, uint8_t policy, struct halide_buffer_t *output);
ORVIK_API int orvikElementMultiplyu8ZH_wmu128_argv(void **args);
ORVIK_API const struct halide_filter_metadata_t *orvikElementMultiplyu8ZH_wmu128_metadata(void);
ORVIK_API int orvikElementMultiplyu8ZH_wmu128_old_buffer_t(struct buffer_t *Im1, struct buffer_t *Im2, int8_t scaleFactor, uint8_t policy, struct buffer_t *output);
ORVIK_API int orvikElementMultiplyu8ZH_UnAlign_wmu128(struct halide_buffer_t *Im1, struct halide_buffer_t *Im2, int8_t scaleFactor, uint8_t policy, struct halide_buffer_t *output);
ORVIK_API int orvikElementMultiplyu8ZH_UnAlign_wmu128_argv(void **args);
ORVIK_API const struct halide_filter_metadata_t *orvikElementMultiplyu8ZH_UnAlign_wmu128_metadata(void);
ORVIK_API int orvikElementMultiplyu8ZH_UnAlign_wmu128_old_buffer_t(struct buffer_t *Im1, struct buffer_t *Im2, int8_t scaleFactor, uint8_t policy, struct buffer_t *output);

/* u8 x u8 -> s16: as above, the low 16 bits or saturated to -32768..32767. */
ORVIK_API int orvikElementMultiplyu8s16ZH_wmu128(struct halide_buffer_t *Im1, struct halide_buffer_t *Im2, int8_t scaleFactor, uint8_t policy, struct halide_buffer_t *output);
ORVIK_API int orvikElementMultiplyu8s16ZH_wmu128_argv(void **args);
ORVIK_API const struct halide_filter_metadata_t *orvikElementMultiplyu8s16ZH_wmu128_metadata(void);
ORVIK_API int orvikElementMultiplyu8s16ZH_wmu128_old_buffer_t(struct buffer_t *Im1, struct buffer_t *Im2, int8_t scaleFactor, uint8_t policy, struct buffer_t *output);
ORVIK_API int orvikElementMultiplyu8s16ZH_UnAlign_wmu128(struct halide_buffer_t *Im1, struct halide_buffer_t *Im2, int8_t scaleFactor, uint8_t policy, struct halide_buffer_t *output);
ORVIK_API int orvikElementMultiplyu8s16ZH_UnAlign_wmu128_argv(void **args);
ORVIK_API const struct halide_filter_metadata_t *orvikElementMultiplyu8s16ZH_UnAlign_wmu128_metadata(void);
ORVIK_API int orvikElementMultiplyu8s16ZH_UnAlign_wmu128_old_buffer_t(struct buffer_t *Im1, struct buffer_t *Im2, int8_t scaleFactor, uint8_t policy, struct buffer_t *output);

/* s16 x s16 -> s16: as above (both variants accept any alignment). */
ORVIK_API int orvikElementMultiplys16ZH_wmu128(struct halide_buffer_t *Im1, struct halide_buffer_t *Im2, int8_t scaleFactor, uint8_t policy, struct halide_buffer_t *output);
ORVIK_API int orvikElementMultiplys16ZH_wmu128_argv(void **args);
ORVIK_API const struct halide_filter_metadata_t *orvikElementMultiplys16ZH_wmu128_metadata(void);
ORVIK_API int orvikElementMultiplys16ZH_wmu128_old_buffer_t(struct buffer_t *Im1, struct buffer_t *Im2, int8_t scaleFactor, uint8_t policy, struct buffer_t *output);
ORVIK_API int orvikElementMultiplys16ZH_UnAlign_wmu128(struct halide_buffer_t *Im1, struct halide_buffer_t *Im2, int8_t scaleFactor, uint8_t policy, struct halide_buffer_t *output);
ORVIK_API int orvikElementMultiplys16ZH_UnAlign_wmu128_argv(void **args);
ORVIK_API const struct halide_filter_metadata_t *orvikElementMultiplys16ZH_UnAlign_wmu128_metadata(void);
ORVIK_API int orvikElementMultiplys16ZH_UnAlign_wmu128_old_buffer_t(struct buffer_t *Im1, struct buffer_t *Im2, int8_t scaleFactor, uint8_t policy, struct buffer_t *output);

/* u8: clamp((alpha x Im1 + beta x Im2 + 128) >> 8, 0, 255), Q8 weights. */
ORVIK_API int orvikAddWeightedu8ZH_wmu128(struct halide_buffer_t *Im1, struct halide_buffer_t *Im2, int16_t alpha, int16_t beta, struct halide_buffer_t *output);
ORVIK_API int orvikAddWeightedu8ZH_wmu128_argv(void **args);
ORVIK_API const struct halide_filter_metadata_t *orvikAddWeightedu8ZH_wmu128_metadata(void);
ORVIK_API int orvikAddWeightedu8ZH_wmu128_old_buffer_t(struct buffer_t *Im1, struct buffer_t *Im2, int16_t alpha, int16_t beta, struct buffer_t *output);
ORVIK_API int orvikAddWeightedu8ZH_UnAlign_wmu128(struct halide_buffer_t *Im1, struct halide_buffer_t *Im2, int16_t alpha, int16_t beta, struct halide_buffer_t *output);
ORVIK_API int orvikAddWeightedu8ZH_UnAlign_wmu128_argv(void **args);
ORVIK_API const struct halide_filter_metadata_t *orvikAddWeightedu8ZH_UnAlign_wmu128_metadata(void);
ORVIK_API int orvikAddWeightedu8ZH_UnAlign_wmu128_old_buffer_t(struct buffer_t *Im1, struct buffer_t *Im2, int16_t alpha, int16_t beta, struct buffer_t *output);

/* u16: min(Im2 + t, 65535), q = Im1^2; c = 0: t = (q + 2^(scaleFactor-1)) >> scaleFactor
 * (rounded); c != 0: t = q << ((-scaleFactor) mod 256), saturating. */
ORVIK_API int orvikAddSquaredu8u16ZH_wmu128(struct halide_buffer_t *Im1, struct halide_buffer_t *Im2, uint8_t scaleFactor, uint8_t c, struct halide_buffer_t *output);
ORVIK_API int orvikAddSquaredu8u16ZH_wmu128_argv(void **args);
ORVIK_API const struct halide_filter_metadata_t *orvikAddSquaredu8u16ZH_wmu128_metadata(void);
ORVIK_API int orvikAddSquaredu8u16ZH_wmu128_old_buffer_t(struct buffer_t *Im1, struct buffer_t *Im2, uint8_t scaleFactor, uint8_t c, struct buffer_t *output);
ORVIK_API int orvikAddSquaredu8u16ZH_UnAlign_wmu128(struct halide_buffer_t *Im1, struct halide_buffer_t *Im2, uint8_t scaleFactor, uint8_t c, struct halide_buffer_t *output);
ORVIK_API int orvikAddSquaredu8u16ZH_UnAlign_wmu128_argv(void **args);
ORVIK_API const struct halide_filter_metadata_t *orvikAddSquaredu8u16ZH_UnAlign_wmu128_metadata(void);
ORVIK_API int orvikAddSquaredu8u16ZH_UnAlign_wmu128_old_buffer_t(struct buffer_t *Im1, struct buffer_t *Im2, uint8_t scaleFactor, uint8_t c, struct buffer_t *output);

/* s16 -> u8: t = Im >> shiftFactor (arithmetic); policy 0 keeps the low 8 bits,
 * any other policy clamps t to 0..255. */
ORVIK_API int orvikConvertDepths16u8ZH_wmu128(struct halide_buffer_t *Im, uint8_t shiftFactor, uint8_t policy, struct halide_buffer_t *output);
ORVIK_API int orvikConvertDepths16u8ZH_wmu128_argv(void **args);
ORVIK_API const struct halide_filter_metadata_t *orvikConvertDepths16u8ZH_wmu128_metadata(void);
ORVIK_API int orvikConvertDepths16u8ZH_wmu128_old_buffer_t(struct buffer_t *Im, uint8_t shiftFactor, uint8_t policy, struct buffer_t *output);
ORVIK_API int orvikConvertDepths16u8ZH_UnAlign_wmu128(struct halide_buffer_t *Im, uint8_t shiftFactor, uint8_t policy, struct halide_buffer_t *output);
ORVIK_API int orvikConvertDepths16u8ZH_UnAlign_wmu128_argv(void **args);
ORVIK_API const struct halide_filter_metadata_t *orvikConvertDepths16u8ZH_UnAlign_wmu128_metadata(void);
ORVIK_API int orvikConvertDepths16u8ZH_UnAlign_wmu128_old_buffer_t(struct buffer_t *Im, uint8_t shiftFactor, uint8_t policy, struct buffer_t *output);

/* u8 -> s16: min(Im << shiftFactor, 32767). */
ORVIK_API int orvikConvertDepthu8s16ZH_wmu128(struct halide_buffer_t *Im, uint8_t shiftFactor, struct halide_buffer_t *output);
ORVIK_API int orvikConvertDepthu8s16ZH_wmu128_argv(void **args);
ORVIK_API const struct halide_filter_metadata_t *orvikConvertDepthu8s16ZH_wmu128_metadata(void);
ORVIK_API int orvikConvertDepthu8s16ZH_wmu128_old_buffer_t(struct buffer_t *Im, uint8_t shiftFactor, struct buffer_t *output);
ORVIK_API int orvikConvertDepthu8s16ZH_UnAlign_wmu128(struct halide_buffer_t *Im, uint8_t shiftFactor, struct halide_buffer_t *output);
ORVIK_API int orvikConvertDepthu8s16ZH_UnAlign_wmu128_argv(void **args);
ORVIK_API const struct halide_filter_metadata_t *orvikConvertDepthu8s16ZH_UnAlign_wmu128_metadata(void);
ORVIK_API int orvikConvertDepthu8s16ZH_UnAlign_wmu128_old_buffer_t(struct buffer_t *Im, uint8_t shiftFactor, struct buffer_t *output);

/* o(x, y, c) = plane c (x, y), c < 3: o has dimensions {x, stride 3},
 * {y, row stride}, {c, extent 3, stride 1}. */
ORVIK_API int orvikChannelCombine3Planesu8ZH_wmu128(struct halide_buffer_t *r, struct halide_buffer_t *g, struct halide_buffer_t *b, struct halide_buffer_t *o);
ORVIK_API int orvikChannelCombine3Planesu8ZH_wmu128_argv(void **args);
ORVIK_API const struct halide_filter_metadata_t *orvikChannelCombine3Planesu8ZH_wmu128_metadata(void);
ORVIK_API int orvikChannelCombine3Planesu8ZH_wmu128_old_buffer_t(struct buffer_t *r, struct buffer_t *g, struct buffer_t *b, struct buffer_t *o);
ORVIK_API int orvikChannelCombine3Planesu8ZH_UnAlign_wmu128(struct halide_buffer_t *r, struct halide_buffer_t *g, struct halide_buffer_t *b, struct halide_buffer_t *o);
ORVIK_API int orvikChannelCombine3Planesu8ZH_UnAlign_wmu128_argv(void **args);
ORVIK_API const struct halide_filter_metadata_t *orvikChannelCombine3Planesu8ZH_UnAlign_wmu128_metadata(void);
ORVIK_API int orvikChannelCombine3Planesu8ZH_UnAlign_wmu128_old_buffer_t(struct buffer_t *r, struct buffer_t *g, struct buffer_t *b, struct buffer_t *o);

/* o(x, y, c) = plane c (x, y), c < 4: o has dimensions {x, stride 4},
 * {y, row stride}, {c, extent 4, stride 1}. */
ORVIK_API int orvikChannelCombine4Planesu8ZH_wmu128(struct halide_buffer_t *r, struct halide_buffer_t *g, struct halide_buffer_t *b, struct halide_buffer_t *a, struct halide_buffer_t *o);
ORVIK_API int orvikChannelCombine4Planesu8ZH_wmu128_argv(void **args);
ORVIK_API const struct halide_filter_metadata_t *orvikChannelCombine4Planesu8ZH_wmu128_metadata(void);
ORVIK_API int orvikChannelCombine4Planesu8ZH_wmu128_old_buffer_t(struct buffer_t *r, struct buffer_t *g, struct buffer_t *b, struct buffer_t *a, struct buffer_t *o);
ORVIK_API int orvikChannelCombine4Planesu8ZH_UnAlign_wmu128(struct halide_buffer_t *r, struct halide_buffer_t *g, struct halide_buffer_t *b, struct halide_buffer_t *a, struct halide_buffer_t *o);
ORVIK_API int orvikChannelCombine4Planesu8ZH_UnAlign_wmu128_argv(void **args);
ORVIK_API const struct halide_filter_metadata_t *orvikChannelCombine4Planesu8ZH_UnAlign_wmu128_metadata(void);
ORVIK_API int orvikChannelCombine4Planesu8ZH_UnAlign_wmu128_old_buffer_t(struct buffer_t *r, struct buffer_t *g, struct buffer_t *b, struct buffer_t *a, struct buffer_t *o);

ORVIK_EXTERN_C_END

#endif
