#ifndef ORVIK_GEOMETRY_RECORDS_H
#define ORVIK_GEOMETRY_RECORDS_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* A set of point correspondences: pairs of points held in two arrays and a
 * list of the pairs an operation works on.
 *
 * Correspondence k (0 <= k < numIndices) is pair j = indices[k]: its first
 * point starts at element j * fromStride of `from`, its second at element
 * j * toStride of `to` (strides in floats, not bytes); element 0 of a point
 * is x, 1 is y, 2 (3-D points) is z, and elements beyond a point's dimension
 * are left out. A pair may be listed more than once and then counts once per
 * entry. numCorrespondences (the number of pairs the arrays hold) is read
 * only by the robust homography fit, which draws among all pairs. The
 * library reads these sets and never writes them. */
typedef struct orvCorrespondences {
    const float *from;
    const float *to;
    uint32_t fromStride;
    uint32_t toStride;
    uint32_t numCorrespondences;
    const uint16_t *indices;
    uint32_t numIndices;
} orvCorrespondences;

/* Transform records, all plain float arrays owned by the caller:
 *   homography: nine floats h0..h8, row-major 3x3; (x, y) maps to
 *     ((h0 x + h1 y + h2) / w, (h3 x + h4 y + h5) / w), w = h6 x + h7 y + h8.
 *     Fits write h8 = 1; the evaluations use all nine values.
 *   affine, read form: six floats a0..a5, (x, y) -> (a0 x + a1 y + a2,
 *     a3 x + a4 y + a5); written form: nine floats, the read form followed
 *     by 0, 0, 1, so a written record can be passed on as a read one.
 * The evaluations write inlier lists of u16 pair numbers (indices[k], not k)
 * in list order. */

ORVIK_EXTERN_C_END

#endif
