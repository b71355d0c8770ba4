#ifndef ORVIK_GEOMETRY_P3P_H
#define ORVIK_GEOMETRY_P3P_H

#include "../types.h"
#include "records.h"

ORVIK_EXTERN_C_BEGIN

/* Camera poses from three 3-D points and their normalised image points: the
 * first three pairs of corrs (from[i·fromStride + 0..2] and
 * to[i·toStride + 0..1], i = 0, 1, 2, strides of at least 3 and 2; the index
 * list must be set but is not read, nor are the counts). Every pose (up to four) under which the three
 * points project onto the image points and the first two lie in front of
 * the camera is written to poses (room for four records of twelve floats,
 * row-major [R | t], Xc = R·X + t), one after the other, and their number
 * to numPoses; the third point may lie behind the camera. The arithmetic is
 * 32-bit fixed point throughout: results typically carry errors of 1e−6 of
 * the point spread, and where two solutions nearly coincide (or the image
 * points are nearly collinear) one of them may come out rough or be lost.
 *
 * A null argument (checked in the order corrs, from, to, numPoses, poses,
 * indices) is logged and nothing is written. Otherwise numPoses is 0 and
 * poses untouched when the image points are collinear or two coincide (a
 * scaled image triangle of twice its area below about 3.5e−4), the first
 * two rays are parallel, the world points are collinear or two coincide,
 * a coordinate is not finite, or no root of the quartic gives a pose;
 * solutions whose translation leaves the single-precision range are left
 * out. */
ORVIK_API void orvGeom3PointPoseEstimatef32(const orvCorrespondences *corrs, float *poses, uint32_t *numPoses);

ORVIK_EXTERN_C_END

#endif
