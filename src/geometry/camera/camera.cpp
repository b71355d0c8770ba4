// The camera model: distortion, undistortion and projection of one or N
// points. Each entry traces, checks its pointers and picks the kernels when
// the record, the arrays and strides they name are multiples of 8, the
// reference forms otherwise; N points on the kernels, from 10 on, are
// shared among the pool's workers in one contiguous range each (every point
// costs the same).
#include <cstddef>
#include <cstdint>

#include "geometry/camera/camera-inl.h"
#include "geometry/camera/camera.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orvik/geometry/camera.h"

namespace orv {
namespace camera {
#include "geometry/camera/camera_lens-inl.h"
}  // namespace camera
}  // namespace orv

// Maps world points to camera points, and camera points to device points and back, under a
// calibration record and a 3x4 pose. The lens entries share two bodies, one for a single point and
// one for N, told apart by a direction number; each body traces, checks, then hands over to a
// kernel or a reference form. Projection brings a point into the camera frame, divides by its
// depth and feeds the result to the distortion, so the camera point comes before the device point.
// In undistortion and projection the kernels multiply by a reciprocal where the references divide,
// so the last bits can depend on the path taken.
ORV_LOG_FILE("orvikCalibrateZ");

namespace orv {
namespace {

// N-point calls up to this count run on the caller's thread.
constexpr uint32_t kInlinePoints = 9;

// The first index is 0 for one point and 1 for N, the second 0 for distort and 1 for undistort, so
// the direction number picks the traced name as well as the arithmetic.
const char* const kDistortNames[2][2] = {{"orvGeomDistortPoint2x1f32", "orvGeomUndistortPoint2x1f32"},
                                         {"orvGeomDistortPoint2xNf32", "orvGeomUndistortPoint2xNf32"}};

// The record is read as eight consecutive floats from fx on, in the order fx, fy, cx, cy, k1, k2,
// p1, p2 that calOf expects. Moving or inserting a field among them would change the model without
// a compile error.
const float* rec(const orvCameraCalibration* c) { return &c->fx; }

camera::Cal<float> calOf(const orvCameraCalibration* c) { return camera::calOf<float>(rec(c), camera::same); }
camera::Pose<float> poseOf(const float* p) { return camera::poseOf<float>(p, camera::same); }

// Strides are whole floats.
inline size_t floats4(uint32_t stride) { return stride & ~3u; }
using camera::at;

// Reference forms of N points: one point after the other, dividing.
template <bool kUndistort>
void lensPointsC(const orvCameraCalibration* cal, const float* src, uint32_t srcStride, uint32_t n, float* dst,
                 uint32_t dstStride) {
    const camera::Cal<float> c = calOf(cal);
    // Rounded here because the exported C forms pass the caller's strides straight through: a
    // stride of 14 is walked as 12.
    const size_t ss = floats4(srcStride), ds = floats4(dstStride);
    for (size_t i = 0; i < n; ++i) {
        const float* s = at(src, ss, i);
        float a, b;
        // The direction is a template argument, so the unused branch is dropped at compile time
        // and the loop makes no choice per point.
        if constexpr (kUndistort)
            camera::undistort<false>(c, s[0], s[1], a, b);
        else
            camera::distort(c, s[0], s[1], a, b);
        // Both results wait in a and b until the input point has been read, so src and dst may be
        // the same array at the same stride.
        float* d = at(dst, ds, i);
        d[0] = a;
        d[1] = b;
    }
}

// The kernels of one direction over n points, the caller's thread.
void lensKernel(bool undistort, const orvCameraCalibration* cal, uint32_t n, const float* src, size_t ss, float* dst,
                size_t ds) {
    (undistort ? undistortPoints : distortPoints)(rec(cal), n, src, ss, dst, ds);
}

// The one-point body of both directions (0 distort, 1 undistort).
void lensPoint1(int dir, const orvCameraCalibration* cal, const float* in, float* out) {
    const char* name = kDistortNames[0][dir];
    // The trace precedes the checks, so a call with a null pointer still shows its arguments.
    if (dir == 0)
        ORV_LOG_RT(1, "%s:cameraCalibration=%p, xyCamera=%p, xyDevice=%p", name, (const void*)cal, (const void*)in,
                   (void*)out);
    else
        ORV_LOG_RT(1, "%s:cameraCalibration=%p, xyDevice=%p, xyCamera=%p", name, (const void*)cal, (const void*)in,
                   (void*)out);
    ORV_CHECK(cal, name);
    ORV_CHECK(in, name);
    ORV_CHECK(out, name);
    if (dir == 0) {
        // The record's alignment alone decides here: the one-point kernel reads and writes its
        // coordinates as single floats, so in and out need no more than float alignment.
        if (aligned(cal, 8))
            GeomDistortPoint2x1_asm(cal, in, out);
        else
            orvGeomDistortPoint2x1f32C(cal, in, out);
    } else {
        // Undistortion has no kernel for a single point, so the N-point one runs with n = 1 and
        // strides of 8 bytes, one packed x, y pair.
        if (allAligned(8, cal, in, out))
            GeomUnDistortPoint2xN_asm(cal, 1, in, 8, out, 8);
        else
            orvGeomUndistortPoint2x1f32C(cal, in, out);
    }
}

// The N-point body of both directions.
void lensPointsN(int dir, const orvCameraCalibration* cal, const float* src, uint32_t srcStride, uint32_t n,
                 float* dst, uint32_t dstStride) {
    const char* name = kDistortNames[1][dir];
    if (dir == 0)
        ORV_LOG_RT(1, "%s:cameraCalibration=%p, xyCamera=%p, srcStride=%d, xySize=%d, xyDevice=%p, dstStride=%d",
                   name, (const void*)cal, (const void*)src, (int)srcStride, (int)n, (void*)dst, (int)dstStride);
    else
        ORV_LOG_RT(1, "%s:cameraCalibration=%p, xyDevice=%p, srcStride=%d, xySize=%d, xyCamera=%p, dstStride=%d",
                   name, (const void*)cal, (const void*)src, (int)srcStride, (int)n, (void*)dst, (int)dstStride);
    ORV_CHECK(cal, name);
    ORV_CHECK(src, name);
    ORV_CHECK(dst, name);
    const size_t ss = floats4(srcStride), ds = floats4(dstStride);
    const bool undistort = dir != 0;
    // One test covers both strides: 8 | 12 is 12, and 12 & 7 leaves 4, so the references run. The
    // rounded strides are tested, so 18 counts as 16 and passes.
    if (!allAligned(8, cal, src, dst) || (ss | ds) & 7) {
        if (undistort)
            lensPointsC<true>(cal, src, srcStride, n, dst, dstStride);
        else
            lensPointsC<false>(cal, src, srcStride, n, dst, dstStride);
        return;
    }
    // A count of 0 also ends here, where the kernel loops do nothing, so the pool is not asked to
    // plan an empty range.
    if (n <= kInlinePoints) {
        lensKernel(undistort, cal, n, src, ss, dst, ds);
        return;
    }
    // Jobs of no points (more workers than points) are not run.
    runBands(BandPlan::pool(kOrvLogFile, n, 0), [&](const Band& b) {
        // Each band moves both pointers to its own first point and keeps the strides: with first =
        // 250 and a stride of 8 it starts 2000 bytes in. The split decides which points fall in a
        // whole vector and which in the tail, but both give the same bits, so the number of
        // workers does not show in the output.
        lensKernel(undistort, cal, b.count, at(src, ss, b.first), ss, at(dst, ds, b.first), ds);
    });
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// ---- kernels ----

ORVIK_API void GeomDistortPoint2x1_asm(const orvCameraCalibration* cameraCalibration, const float* xyCamera,
                                       float* xyDevice) {
    float u, v;
    // One point runs the float form directly. It performs the operations of a vector lane in the
    // same order, so the result matches the N-point kernel bit for bit.
    camera::distort(calOf(cameraCalibration), xyCamera[0], xyCamera[1], u, v);
    xyDevice[0] = u;
    xyDevice[1] = v;
}

ORVIK_API void GeomDistortPoint2xN_asm(const orvCameraCalibration* cameraCalibration, uint32_t n, const float* src,
                                       uint32_t srcStride, float* dst, uint32_t dstStride) {
    // Runs on the caller's thread without a trace, a null check or an alignment test; those belong
    // to the entries.
    distortPoints(rec(cameraCalibration), n, src, floats4(srcStride), dst, floats4(dstStride));
}

ORVIK_API void GeomUnDistortPoint2xN_asm(const orvCameraCalibration* cameraCalibration, uint32_t n, const float* src,
                                         uint32_t srcStride, float* dst, uint32_t dstStride) {
    undistortPoints(rec(cameraCalibration), n, src, floats4(srcStride), dst, floats4(dstStride));
}

ORVIK_API void ProjectPoint3xN_asm(const float* xyz, float* xyCamera, uint32_t srcStride, uint32_t dstStride,
                                   const float* pose, uint32_t* inFront, uint32_t n) {
    // The calibration is not read without device points.
    static constexpr float kUnused[8] = {};
    // projectPoints spreads all eight calibration values into lanes before it looks at xyDevice,
    // so this must point at eight readable floats and cannot be null. With no device points the
    // values reach no output.
    projectPoints(pose, kUnused, xyz, floats4(srcStride), n, xyCamera, nullptr, floats4(dstStride), inFront);
}

// ---- references ----

ORVIK_API void orvGeomDistortPoint2x1f32C(const orvCameraCalibration* cameraCalibration, const float* xyCamera,
                                          float* xyDevice) {
    // With n = 1 only point 0 is addressed, so the stride of 8 is never stepped over.
    lensPointsC<false>(cameraCalibration, xyCamera, 8, 1, xyDevice, 8);
}

ORVIK_API void orvGeomUndistortPoint2x1f32C(const orvCameraCalibration* cameraCalibration, const float* xyDevice,
                                            float* xyCamera) {
    lensPointsC<true>(cameraCalibration, xyDevice, 8, 1, xyCamera, 8);
}

ORVIK_API void orvGeomDistortPoint2xNf32C(const orvCameraCalibration* cameraCalibration, const float* xyCamera,
                                          uint32_t srcStride, uint32_t xySize, float* xyDevice, uint32_t dstStride) {
    lensPointsC<false>(cameraCalibration, xyCamera, srcStride, xySize, xyDevice, dstStride);
}

ORVIK_API void orvGeomUndistortPoint2xNf32C(const orvCameraCalibration* cameraCalibration, const float* xyDevice,
                                            uint32_t srcStride, uint32_t xySize, float* xyCamera, uint32_t dstStride) {
    lensPointsC<true>(cameraCalibration, xyDevice, srcStride, xySize, xyCamera, dstStride);
}

ORVIK_API void orvGeomProjectPoint3xNf32C(const float* pose, const orvCameraCalibration* cameraCalibration,
                                          const float* xyz, uint32_t srcStride, uint32_t xyzSize, float* xyCamera,
                                          float* xyDevice, uint32_t dstStride, uint32_t* inFront) {
    const camera::Pose<float> p = poseOf(pose);
    const size_t ss = floats4(srcStride), ds = floats4(dstStride);
    for (size_t i = 0; i < xyzSize; ++i) {
        const float* s = at(xyz, ss, i);
        float Xc, Yc, Zc;
        camera::toCamera(p, s[0], s[1], s[2], Xc, Yc, Zc);
        // A point in the camera plane has no projection: its flag is cleared and its camera and
        // device points keep their old contents. The kernel path differs, writing (0, 0) as the
        // camera point.
        if (Zc == 0.0f) {
            inFront[i] = 0;
            continue;
        }
        float* cam = at(xyCamera, ds, i);
        cam[0] = Xc / Zc;
        cam[1] = Yc / Zc;
        // This goes through the public entry, not the C form, so each point is traced and the
        // record's alignment picks the form again. It reads the camera point from where it was
        // just stored.
        orvGeomDistortPoint2x1f32(cameraCalibration, cam, at(xyDevice, ds, i));
        inFront[i] = Zc > 0.0f ? 1u : 0u;
    }
}

// ---- entries ----

ORVIK_API void orvGeomDistortPoint2x1f32(const orvCameraCalibration* cameraCalibration, const float* xyCamera,
                                         float* xyDevice) {
    lensPoint1(0, cameraCalibration, xyCamera, xyDevice);
}

// The record's fx and fy must hold the reciprocals of the focal lengths, because undistort
// multiplies by them. For a focal length of 500 fx is 0.002, and with cx = 320 a device u of 420
// starts the iteration at x0 = 0.002 * 100 = 0.2.
ORVIK_API void orvGeomUndistortPoint2x1f32(const orvCameraCalibration* cameraCalibration, const float* xyDevice,
                                           float* xyCamera) {
    lensPoint1(1, cameraCalibration, xyDevice, xyCamera);
}

ORVIK_API void orvGeomDistortPoint2xNf32(const orvCameraCalibration* cameraCalibration, const float* xyCamera,
                                         uint32_t srcStride, uint32_t xySize, float* xyDevice, uint32_t dstStride) {
    lensPointsN(0, cameraCalibration, xyCamera, srcStride, xySize, xyDevice, dstStride);
}

ORVIK_API void orvGeomUndistortPoint2xNf32(const orvCameraCalibration* cameraCalibration, const float* xyDevice,
                                           uint32_t srcStride, uint32_t xySize, float* xyCamera, uint32_t dstStride) {
    lensPointsN(1, cameraCalibration, xyDevice, srcStride, xySize, xyCamera, dstStride);
}

// Returns 1 for a point in front of the camera and 0 for one in its plane or behind it; the checks
// carry -1 to keep a refused call apart from both.
ORVIK_API int orvGeomProjectPoint3x1f32(const float* pose, const orvCameraCalibration* cameraCalibration,
                                        const float* xyz, float* xyCamera, float* xyDevice) {
    static constexpr char kName[] = "orvGeomProjectPoint3x1f32";
    ORV_LOG_RT(1, "%s:pose=%p, cameraCalibration=%p, xyz=%p, xyCamera=%p, xyDevice=%p", kName, (const void*)pose,
               (const void*)cameraCalibration, (const void*)xyz, (void*)xyCamera, (void*)xyDevice);
    ORV_CHECK(pose, kName, -1);
    ORV_CHECK(cameraCalibration, kName, -1);
    ORV_CHECK(xyz, kName, -1);
    ORV_CHECK(xyCamera, kName, -1);
    ORV_CHECK(xyDevice, kName, -1);
    float Xc, Yc, Zc;
    camera::toCamera(poseOf(pose), xyz[0], xyz[1], xyz[2], Xc, Yc, Zc);
    // Leaves before the division, so neither output is written for a depth of 0.
    if (Zc == 0.0f) return 0;
    xyCamera[0] = Xc / Zc;
    xyCamera[1] = Yc / Zc;
    orvGeomDistortPoint2x1f32(cameraCalibration, xyCamera, xyDevice);
    // A point behind the camera is still projected and written: Xc = 2 with Zc = -4 stores x =
    // -0.5, and only the 0 returned tells it apart. A NaN depth also returns 0, since the
    // comparison fails.
    return Zc > 0.0f ? 1 : 0;
}

ORVIK_API void orvGeomProjectPoint3xNf32(const float* pose, const orvCameraCalibration* cameraCalibration,
                                         const float* xyz, uint32_t srcStride, uint32_t xyzSize, float* xyCamera,
                                         float* xyDevice, uint32_t dstStride, uint32_t* inFront) {
    static constexpr char kName[] = "orvGeomProjectPoint3xNf32";
    ORV_LOG_RT(1,
               "%s:pose=%p, cameraCalibration=%p, xyz=%p, srcStride=%d, xyzSize=%d, xyCamera=%p, xyDevice=%p, "
               "dstStride=%d",
               kName, (const void*)pose, (const void*)cameraCalibration, (const void*)xyz, (int)srcStride,
               (int)xyzSize, (void*)xyCamera, (void*)xyDevice, (int)dstStride);
    ORV_LOG_RT(1, "%s:inFront=%p", kName, (void*)inFront);
    ORV_CHECK(pose, kName);
    ORV_CHECK(cameraCalibration, kName);
    ORV_CHECK(xyz, kName);
    ORV_CHECK(xyCamera, kName);
    ORV_CHECK(xyDevice, kName);
    ORV_CHECK(inFront, kName);
    const size_t ss = floats4(srcStride), ds = floats4(dstStride);
    // xyz and its stride are left out of the test because packed world points lie 12 bytes apart,
    // which is no multiple of 8. The flags are left out too, as the kernel stores them unaligned.
    if (!allAligned(8, cameraCalibration, xyCamera, xyDevice, pose) || ds & 7) {
        orvGeomProjectPoint3xNf32C(pose, cameraCalibration, xyz, srcStride, xyzSize, xyCamera, xyDevice, dstStride,
                                   inFront);
        return;
    }
    if (xyzSize <= kInlinePoints) {
        // Two steps for short calls: the camera points are stored first, then distorted from that
        // array, which is why dstStride is also the source stride of the second call.
        ProjectPoint3xN_asm(xyz, xyCamera, srcStride, dstStride, pose, inFront, xyzSize);
        orvGeomDistortPoint2xNf32(cameraCalibration, xyCamera, dstStride, xyzSize, xyDevice, dstStride);
        return;
    }
    // Each job projects and distorts its own range in one pass.
    runBands(BandPlan::pool(kOrvLogFile, xyzSize, 0), [&](const Band& b) {
        // The point arrays advance in bytes through at, the flags in elements, because they are
        // packed one uint32_t per point whatever dstStride is. The kernel distorts each camera
        // point while it still holds it, without reading xyCamera back.
        projectPoints(pose, rec(cameraCalibration), at(xyz, ss, b.first), ss, b.count,
                      at(xyCamera, ds, b.first), at(xyDevice, ds, b.first), ds, inFront + b.first);
    });
}

}  // extern "C"
