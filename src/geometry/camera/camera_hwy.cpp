// The camera model's point kernels over N points, dispatched per CPU: each
// vector holds one coordinate of as many points as it has lanes. Packed
// points (8 bytes apart in the plane, 12 in space) are loaded and stored
// interleaved; points at other strides pass through a small buffer. The
// points left after the last whole vector run the float form of the same
// arithmetic.
#include <cstddef>
#include <cstdint>
#include <cstring>

#undef HWY_TARGET_INCLUDE
// Runs distortion, undistortion and projection over whole vectors of points, then finishes the
// remainder one point at a time. Highway includes this source again for each CPU target, so the
// code between the namespace macros is compiled several times, while the exported wrappers at the
// end are compiled once and pick a target at run time. Each kernel loads coordinates into separate
// vectors, applies the shared lens arithmetic and stores the result, then passes its index to a
// tail function. The vector and tail forms must change together, or a point's bits would depend on
// its position in the array.
#define HWY_TARGET_INCLUDE "geometry/camera/camera_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "geometry/camera/camera-inl.h"
#include "geometry/camera/camera.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using camera::at;
using camera::same;

#include "geometry/camera/camera_lens-inl.h"

// The float forms, point by point.
inline void distortTail(const Cal<float>& c, size_t i, size_t n, const float* src, size_t ss, float* dst,
                        size_t ds) {
    // Starts at the index where the vector loop stopped: of 10 points with 4 lanes, the vectors
    // take 0 to 7 and this loop 8 and 9.
    for (; i < n; ++i) {
        const float* s = at(src, ss, i);
        float u, v;
        distort(c, s[0], s[1], u, v);
        float* d = at(dst, ds, i);
        d[0] = u;
        d[1] = v;
    }
}
inline void undistortTail(const Cal<float>& c, size_t i, size_t n, const float* src, size_t ss, float* dst,
                          size_t ds) {
    for (; i < n; ++i) {
        const float* s = at(src, ss, i);
        float x, y;
        // The reciprocal form is needed here to match the vector loop; the dividing form could
        // round differently.
        undistort<true>(c, s[0], s[1], x, y);
        float* d = at(dst, ds, i);
        d[0] = x;
        d[1] = y;
    }
}
inline void projectTail(const Pose<float>& p, const Cal<float>& c, size_t i, size_t n, const float* xyz, size_t ss,
                        float* cam, float* dev, size_t ds, uint32_t* inFront) {
    for (; i < n; ++i) {
        const float* s = at(xyz, ss, i);
        float Xc, Yc, Zc;
        toCamera(p, s[0], s[1], s[2], Xc, Yc, Zc);
        // For a depth of 0 this is an infinity, which the two tests below keep out of the result;
        // negative zero compares equal to 0 and is caught as well.
        const float inv = 1.0f / Zc;
        const float x = Zc == 0.0f ? 0.0f : Xc * inv;
        const float y = Zc == 0.0f ? 0.0f : Yc * inv;
        float* o = at(cam, ds, i);
        o[0] = x;
        o[1] = y;
        inFront[i] = Zc > 0.0f ? 1u : 0u;
        if (dev) {
            float u, v;
            distort(c, x, y, u, v);
            float* q = at(dev, ds, i);
            q[0] = u;
            q[1] = v;
        }
    }
}



using DF = hn::ScalableTag<float>;
using VF = hn::Vec<DF>;
// An upper bound known at compile time, used to size the buffers. The actual lane count comes from
// hn::Lanes and may be smaller on targets with scalable vectors.
constexpr size_t kMaxLanes = HWY_MAX_BYTES / sizeof(float);

// A plain function, so its address fits the set parameter of calOf and poseOf.
HWY_INLINE VF setF(float v) { return hn::Set(DF(), v); }

// Points i .. i+N-1 of a plane array as two coordinate vectors.
HWY_INLINE void load2(const float* base, size_t stride, size_t i, VF& x, VF& y) {
    const DF d;
    // Packed points only: base counts floats, so point i lies at 2 * i, which is 8 * i bytes.
    if (stride == 8) {
        hn::LoadInterleaved2(d, base + 2 * i, x, y);
        return;
    }
    // The aligned Load below requires the HWY_ALIGN on these buffers.
    HWY_ALIGN float bx[kMaxLanes], by[kMaxLanes];
    const size_t N = hn::Lanes(d);
    for (size_t k = 0; k < N; ++k) {
        const float* p = at(base, stride, i + k);
        bx[k] = p[0];
        by[k] = p[1];
    }
    x = hn::Load(d, bx);
    y = hn::Load(d, by);
}

HWY_INLINE void store2(float* base, size_t stride, size_t i, VF x, VF y) {
    const DF d;
    if (stride == 8) {
        hn::StoreInterleaved2(x, y, d, base + 2 * i);
        return;
    }
    HWY_ALIGN float bx[kMaxLanes], by[kMaxLanes];
    hn::Store(x, d, bx);
    hn::Store(y, d, by);
    const size_t N = hn::Lanes(d);
    // Writes just the two floats of each point, so whatever lies between points survives: at a
    // stride of 16 the other 8 bytes keep their contents.
    for (size_t k = 0; k < N; ++k) {
        float* p = at(base, stride, i + k);
        p[0] = bx[k];
        p[1] = by[k];
    }
}

HWY_INLINE void load3(const float* base, size_t stride, size_t i, VF& x, VF& y, VF& z) {
    const DF d;
    if (stride == 12) {
        hn::LoadInterleaved3(d, base + 3 * i, x, y, z);
        return;
    }
    // Reading point by point touches three floats each, so at a stride of 16 the fourth float of
    // the last point need not exist.
    HWY_ALIGN float bx[kMaxLanes], by[kMaxLanes], bz[kMaxLanes];
    const size_t N = hn::Lanes(d);
    for (size_t k = 0; k < N; ++k) {
        const float* p = at(base, stride, i + k);
        bx[k] = p[0];
        by[k] = p[1];
        bz[k] = p[2];
    }
    x = hn::Load(d, bx);
    y = hn::Load(d, by);
    z = hn::Load(d, bz);
}

void DistortPoints(const float* cal, uint32_t n, const float* src, size_t ss, float* dst, size_t ds) {
    const DF d;
    const size_t N = hn::Lanes(d);
    const Cal<VF> c = calOf<VF>(cal, setF);
    size_t i = 0;
    // Goes on only while a full vector fits, so nothing past point n - 1 is read or written. With
    // fewer points than lanes the tail does all the work.
    for (; i + N <= n; i += N) {
        VF x, y, u, v;
        load2(src, ss, i, x, y);
        distort(c, x, y, u, v);
        store2(dst, ds, i, u, v);
    }
    distortTail(calOf<float>(cal, same), i, n, src, ss, dst, ds);
}

void UndistortPoints(const float* cal, uint32_t n, const float* src, size_t ss, float* dst, size_t ds) {
    const DF d;
    const size_t N = hn::Lanes(d);
    const Cal<VF> c = calOf<VF>(cal, setF);
    size_t i = 0;
    for (; i + N <= n; i += N) {
        VF u, v, x, y;
        load2(src, ss, i, u, v);
        undistort<true>(c, u, v, x, y);
        store2(dst, ds, i, x, y);
    }
    undistortTail(calOf<float>(cal, same), i, n, src, ss, dst, ds);
}

void ProjectPoints(const float* pose, const float* cal, const float* xyz, size_t ss, uint32_t n, float* cam,
                   float* dev, size_t ds, uint32_t* inFront) {
    const DF d;
    const hn::RebindToUnsigned<DF> du;
    const size_t N = hn::Lanes(d);
    const Cal<VF> c = calOf<VF>(cal, setF);
    const Pose<VF> p = poseOf<VF>(pose, setF);
    const VF zero = hn::Zero(d);
    const auto one = hn::Set(du, 1u);
    size_t i = 0;
    for (; i + N <= n; i += N) {
        VF X, Y, Z, Xc, Yc, Zc;
        load3(xyz, ss, i, X, Y, Z);
        toCamera(p, X, Y, Z, Xc, Yc, Zc);
        const VF inv = c.one / Zc;
        // Zc = 0 only (a NaN depth projects to NaN, as in the float form).
        const auto onPlane = hn::Eq(Zc, zero);
        // The product is computed in every lane and then cleared where the depth is 0, since lanes
        // cannot branch one by one. This gives the same (0, 0) as the test in projectTail.
        const VF x = hn::IfThenZeroElse(onPlane, Xc * inv);
        const VF y = hn::IfThenZeroElse(onPlane, Yc * inv);
        store2(cam, ds, i, x, y);
        // The comparison yields a mask over float lanes, rebound to the unsigned lanes of the same
        // width to choose 1 or 0. StoreU is used because inFront may start at any uint32_t, such
        // as the first flag of a pool band.
        hn::StoreU(hn::IfThenElseZero(hn::RebindMask(du, hn::Gt(Zc, zero)), one), du, inFront + i);
        if (dev) {
            VF u, v;
            // Lanes cleared to (0, 0) are distorted too: all lens terms vanish there, so their
            // device point is (cx, cy).
            distort(c, x, y, u, v);
            store2(dev, ds, i, u, v);
        }
    }
    projectTail(poseOf<float>(pose, same), calOf<float>(cal, same), i, n, xyz, ss, cam, dev, ds, inFront);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {

// HWY_EXPORT builds the table of per-target versions that the dispatch below reads, so it must
// stand in the HWY_ONCE part, after all targets have been compiled.
HWY_EXPORT(DistortPoints);
HWY_EXPORT(UndistortPoints);
HWY_EXPORT(ProjectPoints);

void distortPoints(const float* cal, uint32_t n, const float* src, size_t ss, float* dst, size_t ds) {
    // Picks the version for the running CPU, once per call and not per point.
    HWY_DYNAMIC_DISPATCH(DistortPoints)(cal, n, src, ss, dst, ds);
}
void undistortPoints(const float* cal, uint32_t n, const float* src, size_t ss, float* dst, size_t ds) {
    HWY_DYNAMIC_DISPATCH(UndistortPoints)(cal, n, src, ss, dst, ds);
}
void projectPoints(const float* pose, const float* cal, const float* xyz, size_t ss, uint32_t n, float* cam,
                   float* dev, size_t ds, uint32_t* inFront) {
    HWY_DYNAMIC_DISPATCH(ProjectPoints)(pose, cal, xyz, ss, n, cam, dev, ds, inFront);
}

}  // namespace orv
#endif
