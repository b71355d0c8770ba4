/* Geometry and matching. */
#ifndef ORVIK_GEOMETRY_H
#define ORVIK_GEOMETRY_H

#include "types.h"
#include "geometry/records.h"
#include "geometry/solve.h"
#include "geometry/svd.h"
#include "geometry/homography.h"
#include "geometry/affinefit.h"
#include "geometry/jacobian.h"
#include "geometry/angles.h"
#include "geometry/pose.h"

/* ---- dot, hamming, sad, ssd, matmul ---- */
#include "geometry/dot.h"
#include "geometry/hamming.h"
#include "geometry/sad.h"
#include "geometry/ssd.h"
#include "geometry/matmul.h"
#include "geometry/cluster.h"
#include "geometry/svm.h"

/* ---- camera, depth ---- */
#include "geometry/camera.h"
#include "geometry/depth.h"

/* ---- kdtree, linsearch ---- */
#include "geometry/kdtree.h"
#include "geometry/linsearch.h"
/* ---- p3p ---- */
#include "geometry/p3p.h"
/* ---- fusion, icp ---- */
#include "geometry/fusion.h"
#include "geometry/icp.h"

#endif
