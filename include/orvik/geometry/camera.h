#ifndef ORVIK_GEOMETRY_CAMERA_H
#define ORVIK_GEOMETRY_CAMERA_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* A pinhole camera with two radial (k1, k2) and two tangential (p1, p2)
 * lens coefficients, eight floats in this order. Distortion and projection
 * map a normalised point (x, y) to the device point
 *   r2 = x x + y y, radial = 1 + k1 r2 + k2 r2 r2,
 *   xd = x radial + 2 p1 x y + p2 (r2 + 2 x x),
 *   yd = y radial + p1 (r2 + 2 y y) + 2 p2 x y,
 *   (u, v) = (fx xd + cx, fy yd + cy).
 * Undistortion also multiplies by fx and fy: x0 = fx (u - cx),
 * y0 = fy (v - cy), then exactly two iterations
 *   (x, y) <- ((x0 - tx) / radial, (y0 - ty) / radial)
 * with the radial factor and tangential terms of the current (x, y); so the
 * inverse of a distortion with focal factors fx, fy takes a record holding
 * 1/fx and 1/fy. No convergence test and no guard against radial = 0. */
typedef struct orvCameraCalibration {
    float fx, fy, cx, cy, k1, k2, p1, p2;
} orvCameraCalibration;

/* Points: a plane point is two floats (x, y), a world point three (X, Y, Z);
 * in the N-point functions consecutive points lie a stride apart in bytes,
 * rounded down to a multiple of 4 (0 puts every point in the same place),
 * and only the first two (three) floats of each are read or written.
 * Poses are twelve floats, row-major [R | t]: Xc = R X + t.
 *
 * Each function has an optimised path (the kernels below, taken when the
 * record, the arrays and strides it names are multiples of 8) and a
 * reference path; they agree up to rounding: the kernels multiply by one
 * reciprocal where the references divide (undistortion, the camera point of
 * a projection). N-point calls of 10 points or more on the optimised path
 * share the points among the pool's workers, one contiguous range each;
 * every worker count gives the same bits. A null pointer is reported in the
 * log and nothing is written; a count of 0 writes nothing. */
ORVIK_API void orvGeomDistortPoint2x1f32(const orvCameraCalibration *cameraCalibration, const float *xyCamera,
                                         float *xyDevice);
ORVIK_API void orvGeomUndistortPoint2x1f32(const orvCameraCalibration *cameraCalibration, const float *xyDevice,
                                           float *xyCamera);
ORVIK_API void orvGeomDistortPoint2xNf32(const orvCameraCalibration *cameraCalibration, const float *xyCamera,
                                         uint32_t srcStride, uint32_t xySize, float *xyDevice, uint32_t dstStride);
ORVIK_API void orvGeomUndistortPoint2xNf32(const orvCameraCalibration *cameraCalibration, const float *xyDevice,
                                           uint32_t srcStride, uint32_t xySize, float *xyCamera, uint32_t dstStride);
/* Projection of one world point: Zc = 0 returns 0 and writes nothing;
 * otherwise writes the camera point (Xc/Zc, Yc/Zc) and its distortion and
 * returns 1 when Zc > 0 (in front), 0 behind; -1 for a null argument. */
ORVIK_API int orvGeomProjectPoint3x1f32(const float *pose, const orvCameraCalibration *cameraCalibration,
                                        const float *xyz, float *xyCamera, float *xyDevice);
/* N world points: camera and device points at dstStride (the same for both
 * outputs), inFront[k] = 1 when Zc > 0, else 0 (u32 entries, packed). A
 * point with Zc = 0 gets flag 0 and, on the reference path, untouched
 * outputs; on the optimised path camera point (0, 0) and device point
 * (cx, cy). xyz and srcStride need no alignment. */
ORVIK_API void orvGeomProjectPoint3xNf32(const float *pose, const orvCameraCalibration *cameraCalibration,
                                         const float *xyz, uint32_t srcStride, uint32_t xyzSize, float *xyCamera,
                                         float *xyDevice, uint32_t dstStride, uint32_t *inFront);

/* The kernels of the optimised path; they check nothing. Points at any
 * 4-byte alignment and strides (multiples of 4) are handled; every CPU
 * target gives the same bits. n >= 1 (0 writes nothing). */
ORVIK_API void GeomDistortPoint2x1_asm(const orvCameraCalibration *cameraCalibration, const float *xyCamera,
                                       float *xyDevice);
ORVIK_API void GeomDistortPoint2xN_asm(const orvCameraCalibration *cameraCalibration, uint32_t n, const float *src,
                                       uint32_t srcStride, float *dst, uint32_t dstStride);
/* One reciprocal of the radial factor per iteration, multiplied into both
 * coordinates. */
ORVIK_API void GeomUnDistortPoint2xN_asm(const orvCameraCalibration *cameraCalibration, uint32_t n, const float *src,
                                         uint32_t srcStride, float *dst, uint32_t dstStride);
/* Camera points (Xc, Yc times one reciprocal of Zc; (0, 0) when Zc = 0) and
 * front flags only. */
ORVIK_API void ProjectPoint3xN_asm(const float *xyz, float *xyCamera, uint32_t srcStride, uint32_t dstStride,
                                   const float *pose, uint32_t *inFront, uint32_t n);

/* The reference forms: the same arguments, no checks; they divide. The
 * projection's reference leaves both outputs of a Zc = 0 point untouched
 * and distorts each point through orvGeomDistortPoint2x1f32. */
ORVIK_API void orvGeomDistortPoint2x1f32C(const orvCameraCalibration *cameraCalibration, const float *xyCamera,
                                          float *xyDevice);
ORVIK_API void orvGeomUndistortPoint2x1f32C(const orvCameraCalibration *cameraCalibration, const float *xyDevice,
                                            float *xyCamera);
ORVIK_API void orvGeomDistortPoint2xNf32C(const orvCameraCalibration *cameraCalibration, const float *xyCamera,
                                          uint32_t srcStride, uint32_t xySize, float *xyDevice, uint32_t dstStride);
ORVIK_API void orvGeomUndistortPoint2xNf32C(const orvCameraCalibration *cameraCalibration, const float *xyDevice,
                                            uint32_t srcStride, uint32_t xySize, float *xyCamera, uint32_t dstStride);
ORVIK_API void orvGeomProjectPoint3xNf32C(const float *pose, const orvCameraCalibration *cameraCalibration,
                                          const float *xyz, uint32_t srcStride, uint32_t xyzSize, float *xyCamera,
                                          float *xyDevice, uint32_t dstStride, uint32_t *inFront);

ORVIK_EXTERN_C_END

#endif
