// Camera model: the vector kernels on every target against the float form
// (a kernel on one point runs the float form; on many, vector lanes), the
// pool paths on 1 to 16 workers against one kernel call, the reference forms
// against a double-precision model and OpenCV, bit for bit where the paths
// must agree, with guard slots around and between the output points; the
// documented zero-depth, behind-the-camera, empty, null and trace cases.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#endif

namespace {

using orvt::Rng;

constexpr float kMarker = -777.0f;

// A float array with guard slots before and after it, every slot a marker
// until written; holds a calibration record or pose at a chosen offset too.
class Slots {
public:
    static constexpr size_t kGuard = 16;
    // n floats whose first lies `offset` floats past an 8-byte boundary.
    explicit Slots(size_t n, size_t offset = 0) : n_(n), off_(offset), v_(n + 2 * kGuard + 2, kMarker) {
        base_ = v_.data() + kGuard;
        if (reinterpret_cast<uintptr_t>(base_) & 7) ++base_;
        base_ += offset;
    }
    float* data() { return base_; }
    float& operator[](size_t i) { return base_[i]; }
    // Every slot outside the written ones (set by `written`) still a marker.
    bool guardsIntact(const std::vector<bool>& written) const {
        for (size_t i = 0; i < v_.size(); ++i) {
            const ptrdiff_t k = &v_[i] - base_;
            const bool w = k >= 0 && size_t(k) < n_ && written[size_t(k)];
            if (!w && std::memcmp(&v_[i], &kMarker, 4) != 0) return false;
        }
        return true;
    }

private:
    size_t n_, off_;
    std::vector<float> v_;
    float* base_;
};

// Bits equal, any NaN matching any NaN (which NaN of two a sum carries is
// not fixed).
bool sameFloat(float a, float b) { return std::memcmp(&a, &b, 4) == 0 || (std::isnan(a) && std::isnan(b)); }

::testing::AssertionResult samePoints(const float* want, const float* got, size_t n, size_t strideFloats,
                                      int dims = 2) {
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < dims; ++k) {
            const float a = want[i * strideFloats + k], b = got[i * strideFloats + k];
            if (!sameFloat(a, b))
                return ::testing::AssertionFailure() << "point " << i << " coordinate " << k << ": want " << a
                                                     << " got " << b;
        }
    return ::testing::AssertionSuccess();
}

// Which floats of an array of n points at a stride (in floats) are written.
std::vector<bool> pointSlots(size_t n, size_t strideFloats, size_t total, int dims = 2) {
    std::vector<bool> w(total, false);
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < dims; ++k) w[i * strideFloats + k] = true;
    return w;
}

orvCameraCalibration randomLens(Rng& rng, bool withCoefficients = true) {
    orvCameraCalibration c;
    c.fx = rng.f32(200, 900), c.fy = rng.f32(200, 900), c.cx = rng.f32(100, 400), c.cy = rng.f32(100, 300);
    c.k1 = withCoefficients ? rng.f32(-0.3f, 0.3f) : 0.f, c.k2 = withCoefficients ? rng.f32(-0.1f, 0.1f) : 0.f;
    c.p1 = withCoefficients ? rng.f32(-0.01f, 0.01f) : 0.f, c.p2 = withCoefficients ? rng.f32(-0.01f, 0.01f) : 0.f;
    return c;
}

// A rotation about a random axis and a translation that keeps a unit cube
// around the origin in front of the camera.
void randomPose(Rng& rng, float* P) {
    const double ax = rng.f32(-1, 1), ay = rng.f32(-1, 1), az = rng.f32(-1, 1);
    const double n = std::sqrt(ax * ax + ay * ay + az * az) + 1e-9, a = rng.f32(-0.6f, 0.6f);
    const double x = ax / n, y = ay / n, z = az / n, c = std::cos(a), s = std::sin(a), C = 1 - c;
    const double R[9] = {c + x * x * C,     x * y * C - z * s, x * z * C + y * s, y * x * C + z * s, c + y * y * C,
                         y * z * C - x * s, z * x * C - y * s, z * y * C + x * s, c + z * z * C};
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) P[4 * r + k] = float(R[3 * r + k]);
        P[4 * r + 3] = r == 2 ? rng.f32(3, 6) : rng.f32(-0.5f, 0.5f);
    }
}

// Points of a plane array: mostly ordinary values, some that matter (zero,
// NaN, infinities, huge).
void fillPoints(Rng& rng, float* p, size_t n, size_t strideFloats, int dims, float range, bool special) {
    static const float kSpecial[] = {0.0f, -0.0f, NAN, INFINITY, -INFINITY, 3e38f, -1e-30f};
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < dims; ++k)
            p[i * strideFloats + k] = special && rng.range(0, 15) == 0 ? kSpecial[rng.range(0, 6)] : rng.f32(-range, range);
}

const uint32_t kStrides2[] = {0, 8, 12, 16, 24, 36};  // bytes between plane points
const uint32_t kStrides3[] = {0, 12, 16, 20, 24, 32};

// ---- kernels on every target ----

// Distortion: the kernel over n points equals the reference form (the same
// arithmetic), lane for lane, on every target.
TEST(CameraKernels, DistortionEqualsReferenceOnEveryTarget) {
    Rng rng(1);
    orvt::forEachTarget([&](const char* target) {
        for (int it = 0; it < 60; ++it) {
            const uint32_t n = uint32_t(it < 40 ? rng.range(1, 70) : rng.range(1, 600));
            const uint32_t ss = kStrides2[rng.range(1, 5)], ds = kStrides2[rng.range(1, 5)];
            const orvCameraCalibration cal = randomLens(rng);
            Slots src(n * ss / 4 + 4);
            fillPoints(rng, src.data(), n, ss / 4, 2, 1.5f, true);
            Slots want(n * ds / 4 + 4), got(n * ds / 4 + 4);
            orvGeomDistortPoint2xNf32C(&cal, src.data(), ss, n, want.data(), ds);
            GeomDistortPoint2xN_asm(&cal, n, src.data(), ss, got.data(), ds);
            ASSERT_TRUE(samePoints(want.data(), got.data(), n, ds / 4)) << target << " n " << n << " strides " << ss
                                                                        << "/" << ds;
            ASSERT_TRUE(got.guardsIntact(pointSlots(n, ds / 4, n * ds / 4 + 4))) << target << " n " << n;
        }
    });
}

// Undistortion and projection: the kernel over n points (vector lanes and
// tail) equals the kernel on one point at a time (the float form), on
// every target; the projection's camera points and flags and, through the
// entry's pool path, its device points.
TEST(CameraKernels, UndistortionAndProjectionLanesEqualOnePointForm) {
    Rng rng(2);
    orvt::forEachTarget([&](const char* target) {
        for (int it = 0; it < 50; ++it) {
            const uint32_t n = uint32_t(it < 30 ? rng.range(1, 70) : rng.range(1, 500));
            const orvCameraCalibration lens = randomLens(rng);
            orvCameraCalibration inv = lens;
            inv.fx = 1.0f / lens.fx, inv.fy = 1.0f / lens.fy;
            {
                const uint32_t ss = kStrides2[rng.range(1, 5)], ds = kStrides2[rng.range(1, 5)];
                Slots src(n * ss / 4 + 4), want(n * ds / 4 + 4), got(n * ds / 4 + 4);
                fillPoints(rng, src.data(), n, ss / 4, 2, 700.f, true);
                for (uint32_t i = 0; i < n; ++i)
                    GeomUnDistortPoint2xN_asm(&inv, 1, src.data() + i * ss / 4, 8, want.data() + i * ds / 4, 8);
                GeomUnDistortPoint2xN_asm(&inv, n, src.data(), ss, got.data(), ds);
                ASSERT_TRUE(samePoints(want.data(), got.data(), n, ds / 4)) << target << " undistort n " << n;
                ASSERT_TRUE(got.guardsIntact(pointSlots(n, ds / 4, n * ds / 4 + 4))) << target;
            }
            {
                const uint32_t ss = kStrides3[rng.range(1, 5)], ds = kStrides2[rng.range(1, 5)];
                float pose[12];
                randomPose(rng, pose);
                Slots src(n * ss / 4 + 4), want(n * ds / 4 + 4), got(n * ds / 4 + 4);
                fillPoints(rng, src.data(), n, ss / 4, 3, 2.0f, true);
                // Some points on the plane Zc = 0 (pose row 2 is 0 there) and behind.
                for (uint32_t i = 0; i < n; i += 7) {
                    float* p = src.data() + i * ss / 4;
                    p[0] = p[1] = p[2] = 0.0f;
                    pose[11] = 0.0f;
                }
                std::vector<uint32_t> wantFlags(n + 2, 9), gotFlags(n + 2, 9);
                for (uint32_t i = 0; i < n; ++i)
                    ProjectPoint3xN_asm(src.data() + i * ss / 4, want.data() + i * ds / 4, 12, 8, pose,
                                        wantFlags.data() + i, 1);
                ProjectPoint3xN_asm(src.data(), got.data(), ss, ds, pose, gotFlags.data(), n);
                ASSERT_TRUE(samePoints(want.data(), got.data(), n, ds / 4)) << target << " project n " << n;
                ASSERT_EQ(wantFlags, gotFlags) << target;
                ASSERT_TRUE(got.guardsIntact(pointSlots(n, ds / 4, n * ds / 4 + 4))) << target;
            }
        }
    });
}

// ---- entries on every path ----

struct ProjectOut {
    Slots cam, dev;
    std::vector<uint32_t> flags;
    ProjectOut(size_t floats, size_t n) : cam(floats), dev(floats), flags(n + 1, 9) {}
};

// The N-point entries on 1 to 16 workers, around the caller's-thread limit
// and far above it, equal one kernel call over all points (aligned) or the
// reference (misaligned record or stride), bit for bit; the projection's
// device points equal the distortion of its camera points.
TEST(CameraEntries, EveryPathEqualsOneCall) {
    Rng rng(3);
    static const uint32_t kCounts[] = {0, 1, 5, 9, 10, 11, 15, 16, 17, 33, 100, 1001};
    orvt::forEachTarget([&](const char* target) {
        orvt::forEachPath(
            [&](const orvt::PathConfig& path) {
                for (uint32_t n : kCounts) {
                    const bool misaligned = rng.range(0, 3) == 0;
                    const uint32_t ds = misaligned && rng.range(0, 1) ? 12 : kStrides2[rng.range(1, 5)] & ~7u;
                    const uint32_t ss = kStrides2[rng.range(1, 5)] & ~7u;
                    const size_t outFloats = n * ds / 4 + 4;
                    Slots calSlot(8, misaligned ? 1 : 0);
                    const orvCameraCalibration lens = randomLens(rng);
                    std::memcpy(calSlot.data(), &lens, sizeof lens);
                    const auto* cal = reinterpret_cast<const orvCameraCalibration*>(calSlot.data());
                    const bool kernelPath = !misaligned && ds % 8 == 0;
                    for (int dir = 0; dir < 2; ++dir) {
                        Slots src(n * ss / 4 + 4), want(outFloats), got(outFloats);
                        fillPoints(rng, src.data(), n, ss / 4, 2, dir ? 600.f : 1.5f, true);
                        if (dir == 0) {
                            if (kernelPath)
                                GeomDistortPoint2xN_asm(cal, n, src.data(), ss, want.data(), ds);
                            else
                                orvGeomDistortPoint2xNf32C(cal, src.data(), ss, n, want.data(), ds);
                            orvGeomDistortPoint2xNf32(cal, src.data(), ss, n, got.data(), ds);
                        } else {
                            if (kernelPath)
                                GeomUnDistortPoint2xN_asm(cal, n, src.data(), ss, want.data(), ds);
                            else
                                orvGeomUndistortPoint2xNf32C(cal, src.data(), ss, n, want.data(), ds);
                            orvGeomUndistortPoint2xNf32(cal, src.data(), ss, n, got.data(), ds);
                        }
                        ASSERT_TRUE(samePoints(want.data(), got.data(), n, ds / 4))
                            << target << " " << path.name << " dir " << dir << " n " << n << " misaligned "
                            << misaligned;
                        ASSERT_TRUE(got.guardsIntact(pointSlots(n, ds / 4, outFloats))) << path.name << " n " << n;
                    }
                    // Projection: srcStride and xyz need no alignment.
                    const uint32_t ps = kStrides3[rng.range(1, 5)];
                    Slots xyz(n * ps / 4 + 4, rng.range(0, 1));
                    float pose[12];
                    randomPose(rng, pose);
                    fillPoints(rng, xyz.data(), n, ps / 4, 3, 2.0f, true);
                    ProjectOut want(outFloats, n), got(outFloats, n);
                    if (kernelPath) {
                        ProjectPoint3xN_asm(xyz.data(), want.cam.data(), ps, ds, pose, want.flags.data(), n);
                        if (n) GeomDistortPoint2xN_asm(cal, n, want.cam.data(), ds, want.dev.data(), ds);
                    } else {
                        orvGeomProjectPoint3xNf32C(pose, cal, xyz.data(), ps, n, want.cam.data(), want.dev.data(), ds,
                                                   want.flags.data());
                    }
                    orvGeomProjectPoint3xNf32(pose, cal, xyz.data(), ps, n, got.cam.data(), got.dev.data(), ds,
                                              got.flags.data());
                    ASSERT_TRUE(samePoints(want.cam.data(), got.cam.data(), n, ds / 4)) << path.name << " n " << n;
                    ASSERT_TRUE(samePoints(want.dev.data(), got.dev.data(), n, ds / 4)) << path.name << " n " << n;
                    ASSERT_EQ(want.flags, got.flags) << path.name << " n " << n;
                    ASSERT_TRUE(got.cam.guardsIntact(pointSlots(n, ds / 4, outFloats)));
                    ASSERT_TRUE(got.dev.guardsIntact(pointSlots(n, ds / 4, outFloats)));
                }
            },
            {orvt::k1Worker, orvt::k2Workers, orvt::k4Workers, orvt::k7Workers, orvt::k16Workers});
    });
}

// Up to 9 points run on the caller's thread; from 10 on, one job a worker.
TEST(CameraEntries, PoolFromTenPoints) {
    const orvCameraCalibration lens{500, 500, 320, 240, 0.1f, 0.01f, 0.001f, 0.002f};
    std::vector<float> src(2 * 20, 0.25f), dst(2 * 20);
    for (const uint32_t n : {9u, 10u, 20u}) {
        platform_reset();
        platform_set_workers(4);
        orvGeomUndistortPoint2xNf32(&lens, src.data(), 8, n, dst.data(), 8);
        EXPECT_EQ(orvt::counts().submits, n <= 9 ? 0u : 4u) << n;
    }
    // A refused submission: its range is computed all the same.
    const float pose[12] = {1, 0, 0, 0.1f, 0, 1, 0, 0, 0, 0, 1, 3};
    std::vector<float> xyz(3 * 1000), cam1(2 * 1000), dev1(2 * 1000), cam(2 * 1000), dev(2 * 1000);
    std::vector<uint32_t> f1(1000), f(1000);
    for (size_t i = 0; i < xyz.size(); ++i) xyz[i] = float(int(i % 17) - 8) * 0.1f;
    platform_reset();
    platform_set_workers(1);
    orvGeomProjectPoint3xNf32(pose, &lens, xyz.data(), 12, 1000, cam1.data(), dev1.data(), 8, f1.data());
    platform_set_workers(4);
    platform_refuse_submit(2);
    orvGeomProjectPoint3xNf32(pose, &lens, xyz.data(), 12, 1000, cam.data(), dev.data(), 8, f.data());
    EXPECT_EQ(orvt::counts().refused, 1u);
    EXPECT_EQ(cam, cam1);
    EXPECT_EQ(dev, dev1);
    EXPECT_EQ(f, f1);
}

// ---- accuracy ----

// Double-precision model of the distortion (the header's formula).
void distortDouble(const orvCameraCalibration& c, double x, double y, double& u, double& v) {
    const double r2 = x * x + y * y, radial = 1 + c.k1 * r2 + c.k2 * r2 * r2;
    const double xd = x * radial + 2 * c.p1 * x * y + c.p2 * (r2 + 2 * x * x);
    const double yd = y * radial + c.p1 * (r2 + 2 * y * y) + 2 * c.p2 * x * y;
    u = c.fx * xd + c.cx, v = c.fy * yd + c.cy;
}

// Projection through a pose: every path near the double model; points
// behind the camera flagged 0 and still projected.
TEST(CameraAccuracy, ProjectionNearDoubleModel) {
    Rng rng(4);
    const uint32_t n = 400;
    for (int rep = 0; rep < 4; ++rep) {
        const orvCameraCalibration lens = randomLens(rng);
        float pose[12];
        randomPose(rng, pose);
        std::vector<float> xyz(3 * n);
        fillPoints(rng, xyz.data(), n, 3, 3, 1.0f, false);
        for (uint32_t i = 0; i < n; i += 9) xyz[3 * i + 2] = -pose[11] * 3.0f;  // behind (the pose is near upright)
        for (int aligned = 0; aligned < 2; ++aligned) {
            Slots cam(2 * n, aligned ? 0 : 1), dev(2 * n, aligned ? 0 : 1);
            std::vector<uint32_t> flags(n);
            orvGeomProjectPoint3xNf32(pose, &lens, xyz.data(), 12, n, cam.data(), dev.data(), 8, flags.data());
            for (uint32_t i = 0; i < n; ++i) {
                const double X = xyz[3 * i], Y = xyz[3 * i + 1], Z = xyz[3 * i + 2];
                const double Xc = pose[0] * X + pose[1] * Y + pose[2] * Z + pose[3];
                const double Yc = pose[4] * X + pose[5] * Y + pose[6] * Z + pose[7];
                const double Zc = pose[8] * X + pose[9] * Y + pose[10] * Z + pose[11];
                const double x = Xc / Zc, y = Yc / Zc;
                double u, v;
                distortDouble(lens, x, y, u, v);
                ASSERT_EQ(flags[i], Zc > 0 ? 1u : 0u) << i;
                const double scale = 1 + std::fabs(x) + std::fabs(y);
                ASSERT_NEAR(cam[2 * i], x, 1e-5 * scale) << i;
                ASSERT_NEAR(cam[2 * i + 1], y, 1e-5 * scale) << i;
                const double du = 1e-4 * (std::fabs(u) + std::fabs(lens.fx) * scale * scale * scale * scale);
                ASSERT_NEAR(dev[2 * i], u, du) << i;
                ASSERT_NEAR(dev[2 * i + 1], v, du) << i;
            }
        }
    }
}

// Distortion and undistortion (with 1/fx, 1/fy) round trip: exactly
// without coefficients up to float rounding, within the two iterations'
// residual with them; the identity calibration returns its input.
TEST(CameraAccuracy, RoundTrips) {
    Rng rng(5);
    const uint32_t n = 300;
    for (int withCoeffs = 0; withCoeffs < 2; ++withCoeffs) {
        const orvCameraCalibration lens = randomLens(rng, withCoeffs != 0);
        orvCameraCalibration inv = lens;
        inv.fx = 1.0f / lens.fx, inv.fy = 1.0f / lens.fy;
        std::vector<float> pts(2 * n), dev(2 * n), back(2 * n), back1(2 * n);
        fillPoints(rng, pts.data(), n, 2, 2, withCoeffs ? 0.3f : 1.0f, false);
        orvGeomDistortPoint2xNf32(&lens, pts.data(), 8, n, dev.data(), 8);
        orvGeomUndistortPoint2xNf32(&inv, dev.data(), 8, n, back.data(), 8);
        orvGeomUndistortPoint2xNf32C(&inv, dev.data(), 8, n, back1.data(), 8);
        for (uint32_t i = 0; i < 2 * n; ++i) {
            const double tol = withCoeffs ? 2e-3 : 2e-5 * (1 + std::fabs(pts[i]));
            ASSERT_NEAR(back[i], pts[i], tol) << i;
            ASSERT_NEAR(back1[i], back[i], 1e-5 * (1 + std::fabs(back[i]))) << i;  // reciprocal against divisions
        }
    }
    const orvCameraCalibration identity{1, 1, 0, 0, 0, 0, 0, 0};
    std::vector<float> pts(2 * 50), out(2 * 50);
    fillPoints(rng, pts.data(), 50, 2, 2, 100.f, false);
    for (int dir = 0; dir < 2; ++dir) {
        (dir ? orvGeomUndistortPoint2xNf32 : orvGeomDistortPoint2xNf32)(&identity, pts.data(), 8, 50, out.data(), 8);
        EXPECT_EQ(out, pts) << dir;
    }
}

#if ORVIK_HAVE_OPENCV
// OpenCV's projection (rotation vector from the same matrix, k3 = 0) and its
// fixed two-iteration undistortion agree with ours.
TEST(CameraAccuracy, AgreesWithOpenCV) {
    Rng rng(6);
    const int n = 500;
    const orvCameraCalibration lens = randomLens(rng);
    float pose[12];
    randomPose(rng, pose);
    std::vector<float> xyz(3 * n);
    fillPoints(rng, xyz.data(), n, 3, 3, 1.0f, false);
    cv::Mat R(3, 3, CV_64F), rvec, t(3, 1, CV_64F);
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) R.at<double>(r, k) = pose[4 * r + k];
        t.at<double>(r) = pose[4 * r + 3];
    }
    cv::Rodrigues(R, rvec);
    const cv::Matx33d K(lens.fx, 0, lens.cx, 0, lens.fy, lens.cy, 0, 0, 1);
    const std::vector<double> dist{lens.k1, lens.k2, lens.p1, lens.p2, 0.0};
    std::vector<cv::Point3f> obj(n);
    for (int i = 0; i < n; ++i) obj[i] = {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
    std::vector<cv::Point2f> img;
    cv::projectPoints(obj, rvec, t, K, dist, img);
    std::vector<float> cam(2 * n), dev(2 * n), back(2 * n);
    std::vector<uint32_t> flags(n);
    orvGeomProjectPoint3xNf32(pose, &lens, xyz.data(), 12, n, cam.data(), dev.data(), 8, flags.data());
    for (int i = 0; i < n; ++i) {
        ASSERT_NEAR(dev[2 * i], img[i].x, 2e-3 * (1 + std::fabs(img[i].x))) << i;
        ASSERT_NEAR(dev[2 * i + 1], img[i].y, 2e-3 * (1 + std::fabs(img[i].y))) << i;
    }
    std::vector<cv::Point2f> und;
    cv::undistortPoints(img, und, K, dist, cv::noArray(), cv::noArray(),
                            cv::TermCriteria(cv::TermCriteria::COUNT, 2, 0));
    orvCameraCalibration inv = lens;
    inv.fx = 1.0f / lens.fx, inv.fy = 1.0f / lens.fy;
    orvGeomUndistortPoint2xNf32(&inv, dev.data(), 8, n, back.data(), 8);
    for (int i = 0; i < n; ++i) {
        ASSERT_NEAR(back[2 * i], und[i].x, 1e-4) << i;
        ASSERT_NEAR(back[2 * i + 1], und[i].y, 1e-4) << i;
    }
}
#endif

// ---- documented cases ----

TEST(CameraCases, ZeroDepthAndBehindTheCamera) {
    const orvCameraCalibration lens{400, 300, 320, 240, 0.1f, 0.01f, 0.001f, 0.002f};
    const float pose[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};  // Zc = Z
    const float onPlane[3] = {1, 2, 0}, behind[3] = {1, 2, -2};
    float cam[2] = {kMarker, kMarker}, dev[2] = {kMarker, kMarker};
    EXPECT_EQ(orvGeomProjectPoint3x1f32(pose, &lens, onPlane, cam, dev), 0);
    EXPECT_EQ(cam[0], kMarker);
    EXPECT_EQ(dev[1], kMarker);
    EXPECT_EQ(orvGeomProjectPoint3x1f32(pose, &lens, behind, cam, dev), 0);
    EXPECT_FLOAT_EQ(cam[0], -0.5f);
    EXPECT_FLOAT_EQ(cam[1], -1.0f);
    EXPECT_NE(dev[0], kMarker);
    EXPECT_EQ(orvGeomProjectPoint3x1f32(pose, &lens, onPlane, nullptr, dev), -1);

    // N points with a Zc = 0 point in the middle: untouched on the reference
    // path (misaligned outputs), (0, 0) and (cx, cy) on the kernels; flag 0
    // either way and the next point projected.
    const float xyz[9] = {1, 1, 2, 3, 4, 0, -1, 1, -4};
    for (int aligned = 0; aligned < 2; ++aligned) {
        for (const uint32_t n : {3u, 12u}) {
            std::vector<float> pts(3 * n);
            for (uint32_t i = 0; i < n; ++i) std::memcpy(&pts[3 * i], &xyz[3 * (i % 3)], 12);
            Slots c(2 * n, aligned ? 0 : 1), d(2 * n, aligned ? 0 : 1);
            std::vector<uint32_t> flags(n, 9);
            orvGeomProjectPoint3xNf32(pose, &lens, pts.data(), 12, n, c.data(), d.data(), 8, flags.data());
            for (uint32_t i = 0; i < n; ++i) {
                EXPECT_EQ(flags[i], i % 3 == 0 ? 1u : 0u) << i;
                if (i % 3 == 1) {
                    EXPECT_EQ(c[2 * i], aligned ? 0.0f : kMarker) << i;
                    EXPECT_EQ(d[2 * i], aligned ? lens.cx : kMarker) << i;
                    EXPECT_EQ(d[2 * i + 1], aligned ? lens.cy : kMarker) << i;
                } else {
                    EXPECT_FLOAT_EQ(c[2 * i], xyz[3 * (i % 3)] / xyz[3 * (i % 3) + 2]) << i;
                }
            }
        }
    }
}

// A count of 0 and every null argument write nothing; misaligned records
// give the distortion's bits and the undistortion's up to rounding; a 16-byte
// stride leaves the two floats after each point alone.
TEST(CameraCases, EmptyNullMisalignedAndStrides) {
    Rng rng(7);
    const orvCameraCalibration lens = randomLens(rng);
    Slots in(64), out(64);
    fillPoints(rng, in.data(), 16, 4, 4, 1.0f, false);
    using Fn = void (*)(const orvCameraCalibration*, const float*, uint32_t, uint32_t, float*, uint32_t);
    for (Fn f : {Fn(orvGeomDistortPoint2xNf32), Fn(orvGeomUndistortPoint2xNf32)}) {
        f(&lens, in.data(), 8, 0, out.data(), 8);
        f(&lens, in.data() + 1, 8, 0, out.data() + 1, 12);
        f(nullptr, in.data(), 8, 5, out.data(), 8);
        f(&lens, nullptr, 8, 5, out.data(), 8);
        f(&lens, in.data(), 8, 5, nullptr, 8);
        EXPECT_TRUE(out.guardsIntact(std::vector<bool>(64, false)));
    }
    uint32_t flags[4] = {9, 9, 9, 9};
    const float pose[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 5};
    orvGeomProjectPoint3xNf32(pose, &lens, in.data(), 12, 4, out.data(), out.data() + 32, 8, nullptr);
    orvGeomProjectPoint3xNf32(nullptr, &lens, in.data(), 12, 4, out.data(), out.data() + 32, 8, flags);
    orvGeomProjectPoint3xNf32(pose, &lens, in.data(), 12, 0, out.data(), out.data() + 32, 8, flags);
    orvGeomDistortPoint2x1f32(&lens, nullptr, out.data());
    orvGeomUndistortPoint2x1f32(nullptr, in.data(), out.data());
    EXPECT_TRUE(out.guardsIntact(std::vector<bool>(64, false)));
    EXPECT_EQ(flags[0], 9u);

    Slots misCal(8, 1);
    std::memcpy(misCal.data(), &lens, sizeof lens);
    const auto* mis = reinterpret_cast<const orvCameraCalibration*>(misCal.data());
    const float p[2] = {0.2f, -0.1f}, d[2] = {350.f, 170.f};
    float a[2], b[2];
    orvGeomDistortPoint2x1f32(&lens, p, a);
    orvGeomDistortPoint2x1f32(mis, p, b);
    EXPECT_TRUE(samePoints(a, b, 1, 2));
    orvGeomUndistortPoint2x1f32(&lens, d, a);
    orvGeomUndistortPoint2x1f32(mis, d, b);
    EXPECT_NEAR(a[0], b[0], 1e-6 * (1 + std::fabs(a[0])));
    EXPECT_NEAR(a[1], b[1], 1e-6 * (1 + std::fabs(a[1])));

    Slots wide(4 * 12);
    orvGeomDistortPoint2xNf32(&lens, in.data(), 16, 12, wide.data(), 16);
    std::vector<bool> w(48, false);
    for (int i = 0; i < 12; ++i) w[4 * i] = w[4 * i + 1] = true;
    EXPECT_TRUE(wide.guardsIntact(w));
}

TEST(CameraCases, Traces) {
    orvt::LogCapture log;
    const orvCameraCalibration lens{1, 1, 0, 0, 0, 0, 0, 0};
    const float pose[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 5};
    float xyz[3 * 4] = {}, cam[8], dev[8];
    uint32_t flags[4];
    orvGeomProjectPoint3xNf32(pose, &lens, xyz, 12, 4, cam, dev, 8, flags);
    EXPECT_TRUE(log.has("orvGeomProjectPoint3xNf32:pose=")) << log.dump();
    EXPECT_TRUE(log.has("orvGeomProjectPoint3xNf32:inFront=")) << log.dump();
    // Four points on the caller's thread: the distortion entry's own trace.
    EXPECT_TRUE(log.has("orvGeomDistortPoint2xNf32:cameraCalibration=")) << log.dump();
    EXPECT_TRUE(log.has("xySize=4")) << log.dump();
    log.clear();
    orvGeomUndistortPoint2x1f32(&lens, xyz, nullptr);
    EXPECT_TRUE(log.has("orvGeomUndistortPoint2x1f32:cameraCalibration=")) << log.dump();
    EXPECT_TRUE(log.has("Assert failure encountered at line no.")) << log.dump();
    EXPECT_TRUE(log.has("orvGeomUndistortPoint2x1f32", 2)) << log.dump();
}

}  // namespace
