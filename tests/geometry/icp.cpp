// ICP Jacobian and error: every path (the caller's thread up to 30 points,
// 1 to 16 workers, refused submissions) and every CPU target against the C
// form, bit for bit, with guard slots around every output; the C form against
// a double-precision reference of the definition; the documented cases at
// the image's edges, without depth and at the threshold; traces and
// arguments.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "geom_support.h"
#include "geometry/icp/icp.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using geomt::Guarded;
using orvt::Rng;

struct Scene {
    uint32_t w = 1, h = 1, stride = 2;  // stride in bytes
    std::vector<uint16_t> depth;
    std::vector<float> points;  // six floats a point
    float pose[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    float camera[6] = {};
    float threshold = 0.01f;
    uint32_t n() const { return uint32_t(points.size() / 6); }
    uint16_t& at(uint32_t x, uint32_t y) { return depth[x + size_t(stride / 2) * y]; }
};

struct Out {
    Guarded<float> sq, err, jac;
    explicit Out(uint32_t n) : sq(n, -3.f), err(n, -5.f), jac(6 * size_t(n), -9.f) {}
    bool intact() const { return sq.intact() && err.intact() && jac.intact(); }
    bool same(const Out& o) const {
        auto eq = [](const Guarded<float>& a, const Guarded<float>& b) {
            return std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
        };
        return eq(sq, o.sq) && eq(err, o.err) && eq(jac, o.jac);
    }
};

Out run(const Scene& s) {
    Out o(s.n());
    EXPECT_EQ(orvICPJacobianErrorSE3f32(s.depth.data(), s.w, s.h, s.stride, s.points.data(), s.n(), s.pose, s.camera,
                                        s.threshold, o.sq.data(), o.err.data(), o.jac.data()),
              0);
    EXPECT_TRUE(o.intact());
    return o;
}

// The C form over all points on the caller's thread.
Out runC(const Scene& s) {
    Out o(s.n());
    orv::IcpArgs a{s.depth.data(), s.w,        s.h,          size_t(s.stride >> 1), s.points.data(), s.pose,
                   s.camera,       s.threshold, s.threshold + 1.0f, o.sq.data(), o.err.data(),   o.jac.data()};
    orv::icpPointsC(a, 0, s.n());
    return o;
}

// A depth camera looking at a bumpy surface; reference points near it (with
// noise, some far off, some behind the camera or outside the image) under a
// pose near the identity.
Scene randomScene(Rng& rng, uint32_t n) {
    Scene s;
    s.w = uint32_t(rng.range(8, 160));
    s.h = uint32_t(rng.range(6, 120));
    s.stride = 2 * (s.w + uint32_t(rng.range(0, 5))) + uint32_t(rng.range(0, 1));  // odd strides halve down
    s.depth.assign(size_t(s.stride / 2) * (s.h - 1) + s.w, 0);
    const float f = rng.f32(0.8f, 1.2f) * float(s.w);
    s.camera[0] = f, s.camera[1] = f * rng.f32(0.95f, 1.05f), s.camera[2] = 0.5f * float(s.w) + rng.f32(-2, 2);
    s.camera[3] = 0.5f * float(s.h) + rng.f32(-2, 2), s.camera[4] = 1.0f / s.camera[0], s.camera[5] = 1.0f / s.camera[1];
    for (uint32_t y = 0; y < s.h; ++y)
        for (uint32_t x = 0; x < s.w; ++x)
            s.at(x, y) = rng.range(0, 12) ? uint16_t(1500 + 300 * std::sin(0.1 * x) + 200 * std::cos(0.13 * y)) : 0;
    const float a = rng.f32(-0.05f, 0.05f), b = rng.f32(-0.05f, 0.05f);
    const float R[9] = {std::cos(a), -std::sin(a), 0, std::sin(a) * std::cos(b), std::cos(a) * std::cos(b), -std::sin(b),
                        std::sin(a) * std::sin(b), std::cos(a) * std::sin(b), std::cos(b)};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) s.pose[4 * r + c] = R[3 * r + c];
        s.pose[4 * r + 3] = rng.f32(-0.03f, 0.03f);
    }
    s.threshold = rng.range(0, 3) ? rng.f32(1e-3f, 0.05f) : 1e30f;
    for (uint32_t i = 0; i < n; ++i) {
        const float z = rng.range(0, 30) ? rng.f32(1.1f, 2.1f) : rng.f32(-1.f, 0.05f);
        const float spread = rng.range(0, 5) ? 0.55f : 1.5f;
        const float p[3] = {z * rng.f32(-spread, spread) * float(s.w) / f, z * rng.f32(-spread, spread) * float(s.h) / f, z};
        float nrm[3] = {rng.f32(-0.5f, 0.5f), rng.f32(-0.5f, 0.5f), -1.0f};
        const float len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
        for (float& v : nrm) v /= len;
        s.points.insert(s.points.end(), {p[0], p[1], p[2], nrm[0], nrm[1], nrm[2]});
    }
    return s;
}

TEST(ICPJacobian, EveryPathEqualsCForm) {
    Rng rng(3301);
    static const uint32_t counts[] = {1, 7, 30, 31, 32, 33, 79, 80, 161, 321, 1000, 4099, 30011};
    std::vector<Scene> scenes;
    for (uint32_t n : counts) scenes.push_back(randomScene(rng, n));
    std::vector<Out> want;
    for (const Scene& s : scenes) want.push_back(runC(s));
    orvt::forEachPath(
        [&](const orvt::PathConfig& path) {
            for (size_t c = 0; c < scenes.size(); ++c) {
                platform_counts before, after;
                platform_get_counts(&before);
                EXPECT_TRUE(run(scenes[c]).same(want[c])) << path.name << " points " << scenes[c].n();
                platform_get_counts(&after);
                // Up to 30 points on the caller's thread, else one submission a worker.
                EXPECT_EQ(after.submits - before.submits, scenes[c].n() > 30 ? platform_get_workers() : 0u)
                    << path.name << " points " << scenes[c].n();
            }
        },
        {orvt::k4Workers, orvt::k1Worker, orvt::k2Workers, orvt::k7Workers, orvt::k16Workers});
    for (uint32_t nth : {1u, 3u}) {
        platform_set_workers(4);
        platform_refuse_submit(nth);
        EXPECT_TRUE(run(scenes.back()).same(want.back())) << "refused submission " << nth;
        platform_reset();
    }
}

TEST(ICPJacobian, EveryTargetEqualsCForm) {
    Rng rng(3302);
    std::vector<Scene> scenes;
    for (int it = 0; it < 12; ++it) scenes.push_back(randomScene(rng, uint32_t(rng.range(1, 30))));
    scenes.push_back(randomScene(rng, 30));
    std::vector<Out> want;
    for (const Scene& s : scenes) want.push_back(runC(s));
    orvt::forEachTarget([&](const char* target) {
        for (size_t c = 0; c < scenes.size(); ++c)
            EXPECT_TRUE(run(scenes[c]).same(want[c])) << target << " points " << scenes[c].n();
    });
}

// The definition in double precision; points whose pixel or threshold test
// lies within rounding of a boundary are not compared. Single precision errs
// by a few units of 6e-8 of the coordinates' size per operation: 2e-6 of
// |Pc| + |Pd| bounds the error of the difference vector, hence of its length,
// of the point-to-plane error and of the cross product.
TEST(ICPJacobian, CFormNearDoubleReference) {
    Rng rng(3303);
    size_t compared = 0, near = 0;
    for (int it = 0; it < 20; ++it) {
        const Scene s = randomScene(rng, 400);
        Out o = runC(s);
        const float* R = s.pose;
        const double fx = s.camera[0], fy = s.camera[1], cx = s.camera[2], cy = s.camera[3];
        for (uint32_t i = 0; i < s.n(); ++i) {
            const float* p = &s.points[6 * i];
            double pc[3], nc[3];
            for (int r = 0; r < 3; ++r) {
                pc[r] = double(R[4 * r]) * p[0] + double(R[4 * r + 1]) * p[1] + double(R[4 * r + 2]) * p[2] + R[4 * r + 3];
                nc[r] = double(R[4 * r]) * p[3] + double(R[4 * r + 1]) * p[4] + double(R[4 * r + 2]) * p[5];
            }
            const double a = fx * pc[0] / pc[2] + cx + 0.5, b = fy * pc[1] / pc[2] + cy + 0.5;
            const double fa = std::floor(a), fb = std::floor(b);
            if (std::fabs(a - std::round(a)) < 1e-3 || std::fabs(b - std::round(b)) < 1e-3) continue;
            const bool inside = a > -1 && b > -1 && a < s.w && b < s.h;
            const uint32_t col = a < 0 ? 0 : uint32_t(fa), row = b < 0 ? 0 : uint32_t(fb);
            const double D = inside ? s.depth[col + size_t(s.stride / 2) * row] * 0.001 : 0.0;
            if (D <= 0) {
                EXPECT_EQ(o.sq[i], s.threshold + 1.0f) << i;
                ++compared;
                continue;
            }
            const double pd[3] = {D * (col - cx) / fx, D * (row - cy) / fy, D};
            const double e[3] = {pd[0] - pc[0], pd[1] - pc[1], pd[2] - pc[2]};
            const double sq = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
            const double tol = 2e-6 * (std::hypot(pc[0], pc[1], pc[2]) + std::hypot(pd[0], pd[1], pd[2]));
            ASSERT_NEAR(std::sqrt(double(o.sq[i])), std::sqrt(sq), tol) << i;
            if (std::fabs(std::sqrt(sq) - std::sqrt(double(s.threshold))) < 2 * tol) continue;
            ++compared;
            if (sq >= s.threshold) {
                EXPECT_EQ(o.err[i], 0.f);
                for (int c = 0; c < 6; ++c) EXPECT_EQ(o.jac[6 * i + c], 0.f);
                continue;
            }
            ++near;
            EXPECT_NEAR(o.err[i], e[0] * nc[0] + e[1] * nc[1] + e[2] * nc[2], tol) << i;
            const double J[6] = {nc[0], nc[1], nc[2], pc[1] * nc[2] - pc[2] * nc[1], pc[2] * nc[0] - pc[0] * nc[2],
                                 pc[0] * nc[1] - pc[1] * nc[0]};
            for (int c = 0; c < 6; ++c) EXPECT_NEAR(o.jac[6 * i + c], J[c], tol) << i << " " << c;
        }
    }
    EXPECT_GT(compared, 6000u);
    EXPECT_GT(near, 1500u);
}

// The camera of the documented cases: fx = fy = 500, (cx, cy) = (320, 240),
// 1/fx = 1/fy = 0.002, identity pose, threshold 0.01; one point (0, 0, 1)
// with normal (0, 0, 1) and a sample at (320, 240).
Scene axisScene(uint16_t sample) {
    Scene s;
    s.w = 640, s.h = 480, s.stride = 1280;
    s.depth.assign(640 * 480, 0);
    s.at(320, 240) = sample;
    const float cam[6] = {500, 500, 320, 240, 0.002f, 0.002f};
    std::memcpy(s.camera, cam, sizeof cam);
    s.points = {0, 0, 1, 0, 0, 1};
    return s;
}

TEST(ICPJacobian, DocumentedCases) {
    Scene s = axisScene(1000);
    Out o = run(s);
    EXPECT_EQ(o.sq[0], 0.f);
    EXPECT_EQ(o.err[0], 0.f);
    const float row[6] = {0, 0, 1, 0, 0, 0};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(o.jac[c], row[c]);

    s = axisScene(1010);
    o = run(s);
    EXPECT_NEAR(o.sq[0], 1e-4f, 1e-8f);
    EXPECT_NEAR(o.err[0], 0.01f, 1e-6f);
    EXPECT_EQ(o.jac[2], 1.f);

    // A pair exactly at the threshold's distance: far (strict test).
    const float dz = 1010 * 0.001f - 1.0f;
    s.threshold = dz * dz;
    o = run(s);
    EXPECT_EQ(o.sq[0], s.threshold);
    EXPECT_EQ(o.err[0], 0.f);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(o.jac[c], 0.f);

    // Without depth, projecting at column 640, or at a + 0.5 = -1 (cx = -1.5
    // and x = 0) or below: only the far marker, errors and the row cleared;
    // a + 0.5 = -0.75 truncates to column 0.
    struct Edge {
        float px, cx;  // x of the point at z = 1; the principal point's x
        uint32_t col;  // column holding the sample
        bool far;
    } edges[] = {{0.0f, 320, 321, true},    {0.638f, 320, 639, false}, {0.64f, 320, 639, true},
                 {-0.6431f, 320, 0, true},  {-0.6425f, 320, 0, false}, {0.0f, -1.5f, 0, true},
                 {0.0f, -1.25f, 0, false}};
    for (const Edge& e : edges) {
        Scene t = axisScene(0);
        t.at(e.col, 240) = 1000;
        t.points[0] = e.px;
        t.camera[2] = e.cx;
        Out r = run(t);
        if (e.far) {
            EXPECT_EQ(r.sq[0], t.threshold + 1.0f) << e.px << " " << e.cx;
            EXPECT_EQ(r.err[0], 0.f) << e.px;
            for (int c = 0; c < 6; ++c) EXPECT_EQ(r.jac[c], 0.f) << e.px;
        } else {
            EXPECT_LT(r.sq[0], 1.0f) << e.px << " " << e.cx;
        }
    }
}

TEST(ICPJacobian, TracesAndArguments) {
    Scene s = axisScene(1000);
    {
        orvt::LogCapture log;
        run(s);
        EXPECT_EQ(log.count("orvICPJacobianErrorSE3f32:depthData=", 1), 1u);
        EXPECT_EQ(log.count("orvICPJacobianErrorSE3f32:sqDistThreshold:0.010000, sqDists:", 1), 1u);
    }
    Guarded<float> sq(1), err(1), jac(6);
    EXPECT_EQ(orvICPJacobianErrorSE3f32(s.depth.data(), s.w, s.h, s.stride, s.points.data(), 0, s.pose, s.camera,
                                        s.threshold, sq.data(), err.data(), jac.data()),
              0);
    EXPECT_EQ(orvICPJacobianErrorSE3f32(nullptr, s.w, s.h, s.stride, s.points.data(), 1, s.pose, s.camera, s.threshold,
                                        sq.data(), err.data(), jac.data()),
              0);
    EXPECT_EQ(orvICPJacobianErrorSE3f32(s.depth.data(), s.w, s.h, s.stride, s.points.data(), 1, nullptr, s.camera,
                                        s.threshold, sq.data(), err.data(), jac.data()),
              0);
    EXPECT_EQ(orvICPJacobianErrorSE3f32(s.depth.data(), s.w, s.h, s.stride, s.points.data(), 1, s.pose, s.camera,
                                        s.threshold, sq.data(), nullptr, jac.data()),
              0);
    EXPECT_TRUE(sq.untouched() && err.untouched() && jac.untouched());
    // An empty image: every point far, nothing read.
    EXPECT_EQ(orvICPJacobianErrorSE3f32(s.depth.data(), 0, 0, 0, s.points.data(), 1, s.pose, s.camera, s.threshold,
                                        sq.data(), err.data(), jac.data()),
              0);
    EXPECT_EQ(sq[0], s.threshold + 1.0f);
}

// Ranges of points: ceil(n / W) below 80 points a job, else ranges of 80 or
// more in a whole multiple of W.
TEST(ICPJacobian, RangeSizes) {
    const struct {
        uint32_t points, workers, range;
    } cases[] = {{31, 4, 8}, {31, 16, 2}, {31, 1, 31}, {319, 4, 80}, {320, 4, 80}, {640, 4, 80}, {700, 4, 88},
                 {307200, 4, 80}, {307200, 1, 80}, {4294967295u, 16, 81}};
    for (const auto& c : cases)
        EXPECT_EQ(orv::icpPointsPerJob(c.points, c.workers), c.range) << c.points << " points, " << c.workers << " workers";
}

}  // namespace
