#ifndef ORVIK_GEOMETRY_ICP_H
#define ORVIK_GEOMETRY_ICP_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* One point-to-plane ICP step's data, by projective association: each of the
 * numPoints records (x, y, z, nx, ny, nz) of refPointsNormals is moved into
 * the depth camera's frame by refPose (row-major [R | t]: Pc = R P + t,
 * Nc = R N), projected (column trunc(fx Pc.x / Pc.z + cx + 0.5), the same for
 * the row) and paired with the back-projection Pd of the u16 depth sample
 * there (millimetres, 0 = none; depthStride in bytes). camera: fx, fy, cx,
 * cy, 1/fx, 1/fy. Point i writes sqDists[i] = |Pd - Pc|^2, and when below
 * sqDistThreshold errors[i] = (Pd - Pc) . Nc and the Jacobian row
 * jacobian[6i .. 6i+5] = (Nc, Pc x Nc); otherwise errors[i] and the row are
 * 0. A point outside the image or without depth gets sqDists[i] =
 * sqDistThreshold + 1, errors[i] = 0 and a zero row. More than 30 points are
 * shared among the pool's workers; the result does not depend on it. Always
 * returns 0; null pointers (with points to process) write nothing. */
ORVIK_API int orvICPJacobianErrorSE3f32(const uint16_t *depthData, uint32_t depthWidth, uint32_t depthHeight,
                                        uint32_t depthStride, const float *refPointsNormals, uint32_t numPoints,
                                        const float *refPose, const float *camera, float sqDistThreshold,
                                        float *sqDists, float *errors, float *jacobian);

ORVIK_EXTERN_C_END

#endif
