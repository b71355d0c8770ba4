#ifndef ORVIK_GEOMETRY_DEPTH_H
#define ORVIK_GEOMETRY_DEPTH_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Depth images: f32 planes with strides in bytes (0: the packed row),
 * used as whole elements (rounded down). Pixel (x, y) is the homogeneous
 * point (x, y, 1), no half-pixel offset. Pixels without a valid result hold
 * -10000.0f.
 *
 * Disparity correction: where mask(x, y) != 0,
 *   dst = d + pixelDistortion(x, y) * fastexp(imageDistortion[0] - imageDistortion[1] d),
 * and with convertDepth != 0 then dst = 1 / (depthParam[0] dst + depthParam[1]);
 * 0 where the mask is 0. fastexp(z) is the bit-level approximation: y = z
 * 1.442695, at least -126 (NaN: -126), t = (y + 126.942696) 2^23 truncated
 * to an integer, whose bits are the float result; results beyond the
 * largest finite value are +infinity (t is capped at the bits of +inf).
 * Point cloud: dst(x, y) holds three floats, d (Kdinv row i . (x, y, 1)) for
 * i = 0, 1, 2, or the marker three times where d <= 0; a packed row is
 * 12 width bytes.
 * Both return 0, or 3 for a bad argument (logged, nothing written); images
 * of 40 rows or more are computed in chunks of 40 rows on the pool's
 * workers, with the bits of the reference forms below. */
ORVIK_API int orvUndistortDisparityConvertDepthf32(const float *src, uint32_t srcWidth, uint32_t srcHeight,
                                                   uint32_t srcStride, const uint8_t *mask, uint32_t maskStride,
                                                   const float *pixelDistortion, uint32_t pixelDistortionStride,
                                                   int convertDepth, const float *imageDistortion,
                                                   const float *depthParam, float *dst, uint32_t dstStride);
ORVIK_API int orvConvertDepthImageToPointCloudf32(const float *src, uint32_t srcWidth, uint32_t srcHeight,
                                                  uint32_t srcStride, const float *Kdinv, float *dst,
                                                  uint32_t dstStride);
/* Registration into a second camera: for each depth pixel with d > 0,
 * P = d (Rd2c Kdinv)(x, y, 1) + Td2c; where P.z > 0 and Kc P lands (by
 * truncation toward zero of u'/w', v'/w') inside the image (the colour
 * image has the depth image's size), dst(x, y) = P.z, else the marker. The
 * first pixel to reach a colour pixel keeps its depth; a later one keeps
 * its own only when it is nearer than every pixel that reached it before
 * (a z-buffer beside the occupancy grid), else it gets the marker. The
 * output is aligned with the depth image.
 * Returns 0; 3 when a stride is below 4 srcWidth (after the assertion
 * message: rows would overlap) or a pointer is null with a non-empty image;
 * 5 when the grid cannot be allocated (dst untouched). */
ORVIK_API int orvRegisterDepthImagef32(const float *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       const float *Kdinv, const float *Kc, const float *Rd2c, const float *Td2c,
                                       float *dst, uint32_t dstStride);

/* The reference forms: the arguments after the stride defaults, no checks;
 * 0 (the registration: 0 or 5). */
ORVIK_API int orvUndistortDisparityConvertDepthf32C(const float *src, uint32_t srcWidth, uint32_t srcHeight,
                                                    uint32_t srcStride, const uint8_t *mask, uint32_t maskStride,
                                                    const float *pixelDistortion, uint32_t pixelDistortionStride,
                                                    int convertDepth, const float *imageDistortion,
                                                    const float *depthParam, float *dst, uint32_t dstStride);
ORVIK_API int orvConvertDepthImageToPointCloudf32C(const float *src, uint32_t srcWidth, uint32_t srcHeight,
                                                   uint32_t srcStride, const float *Kdinv, float *dst,
                                                   uint32_t dstStride);
ORVIK_API int orvRegisterDepthImagef32C(const float *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                        const float *Kdinv, const float *Kc, const float *Rd2c, const float *Td2c,
                                        float *dst, uint32_t dstStride);

ORVIK_EXTERN_C_END

#endif
