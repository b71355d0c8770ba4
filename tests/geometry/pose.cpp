// Poses: the evaluations against a double-precision projection on both forms
// (and the kernel form on every target), the inlier list and its strict
// threshold, the information block's layout; the robust step's normal
// equations against a double-precision sum of the derivative rows, its
// increment against the double-precision exponential map, the sort; Gauss-
// Newton from perturbed starts converging to the true pose of synthetic
// scenes (OpenCV's Levenberg-Marquardt refinement as a second opinion), the
// refinement's stopping rule and best-pose return; refusals, bad arguments,
// guard slots.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if ORVIK_HAVE_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#endif

#include "geom_support.h"
#include "geometry/pose/pose.h"
#include "orvik.h"
#include "orvt.h"

namespace {

using geomt::Guarded;
using orvt::Rng;

// ---- double-precision reference ----

struct Mat3 {
    double a[3][3];
};

// Rotation of the rotation vector w (Rodrigues' formula).
Mat3 rodrigues(const double w[3]) {
    const double th = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    Mat3 R{};
    double K[3][3] = {{0, -w[2], w[1]}, {w[2], 0, -w[0]}, {-w[1], w[0], 0}};
    double K2[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) K2[i][j] += K[i][k] * K[k][j];
    const double A = th > 0 ? std::sin(th) / th : 1, B = th > 0 ? (1 - std::cos(th)) / (th * th) : 0.5;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) R.a[i][j] = (i == j) + A * K[i][j] + B * K2[i][j];
    return R;
}

// A pose in double precision and its float record.
struct PoseD {
    double R[3][3], t[3];
    std::vector<float> record() const {
        std::vector<float> p(12);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) p[i * 4 + j] = float(R[i][j]);
            p[i * 4 + 3] = float(t[i]);
        }
        return p;
    }
};

PoseD randomPose(Rng& rng, double angle = 0.6) {
    const double w[3] = {rng.f32(-1, 1) * angle, rng.f32(-1, 1) * angle, rng.f32(-1, 1) * angle};
    const Mat3 R = rodrigues(w);
    PoseD p;
    std::memcpy(p.R, R.a, sizeof p.R);
    p.t[0] = rng.f32(-0.5f, 0.5f), p.t[1] = rng.f32(-0.5f, 0.5f), p.t[2] = rng.f32(4.f, 6.f);
    return p;
}

// The pose moved by a small rotation of about `rot` radians and a shift of
// about `shift`.
PoseD perturb(const PoseD& p, Rng& rng, double rot, double shift) {
    const double w[3] = {rng.f32(-1, 1) * rot, rng.f32(-1, 1) * rot, rng.f32(-1, 1) * rot};
    const Mat3 D = rodrigues(w);
    PoseD q{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) q.R[i][j] += D.a[i][k] * p.R[k][j];
        q.t[i] = p.t[i] + rng.f32(-1, 1) * shift;
    }
    return q;
}

// The projection of (X, Y, Z) through a float record, in double precision.
void projectD(const float* P, const float* X, double& u, double& v, double& zc) {
    double c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = double(P[i * 4]) * X[0] + double(P[i * 4 + 1]) * X[1] + double(P[i * 4 + 2]) * X[2] + P[i * 4 + 3];
    zc = c[2];
    u = c[0] / c[2];
    v = c[1] / c[2];
}

// Largest difference of the rotations and translations of two records.
double poseDiff(const float* a, const PoseD& b) {
    double e = 0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) e = std::fmax(e, std::fabs(a[i * 4 + j] - b.R[i][j]));
        e = std::fmax(e, std::fabs(a[i * 4 + 3] - b.t[i]));
    }
    return e;
}

// A synthetic scene: 3-D points in a box in front of the camera, their
// normalised image points through the true pose (double precision) plus
// noise; `outliers` of them moved far off.
struct Scene {
    uint32_t fromStride = 3, toStride = 2;
    PoseD truth;
    std::vector<float> from, to;
    std::vector<uint16_t> indices;
    orvCorrespondences get() const {
        return orvCorrespondences{from.data(), to.data(), fromStride, toStride, uint32_t(from.size() / fromStride),
                                  indices.data(), uint32_t(indices.size())};
    }
};

Scene makeScene(Rng& rng, uint32_t n, double noise, uint32_t outliers = 0, uint32_t fs = 3, uint32_t ts = 2) {
    Scene s;
    s.fromStride = fs, s.toStride = ts;
    s.truth = randomPose(rng);
    const std::vector<float> P = s.truth.record();
    s.from.assign(size_t(n) * fs, 1e30f);
    s.to.assign(size_t(n) * ts, 1e30f);
    for (uint32_t j = 0; j < n; ++j) {
        float* X = &s.from[size_t(j) * fs];
        for (int i = 0; i < 3; ++i) X[i] = rng.f32(-1, 1);
        double c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = s.truth.R[i][0] * X[0] + s.truth.R[i][1] * X[1] + s.truth.R[i][2] * X[2] + s.truth.t[i];
        s.to[size_t(j) * ts] = float(c[0] / c[2] + noise * rng.f32(-1, 1));
        s.to[size_t(j) * ts + 1] = float(c[1] / c[2] + noise * rng.f32(-1, 1));
        if (j < outliers) s.to[size_t(j) * ts] += rng.f32(0.05f, 0.2f);
        s.indices.push_back(uint16_t(j));
    }
    std::shuffle(s.indices.begin(), s.indices.end(), rng.engine());
    (void)P;
    return s;
}

// A record placed at a chosen address modulo 8 (4: not 8-aligned, so the
// plain form runs).
struct PlacedPose {
    alignas(16) float buf[20];
    float* p;
    PlacedPose(const float* src, int offset) : p(buf + offset) { std::memcpy(p, src, 48); }
};

// The four information arrays of n correspondences, guarded.
struct Block {
    uint32_t n;
    Guarded<float> proj, err, invz, var;
    explicit Block(uint32_t n_) : n(n_), proj(2 * n_), err(2 * n_), invz(n_), var(n_) {}
    bool intact() const { return proj.intact() && err.intact() && invz.intact() && var.intact(); }
    bool untouched() const { return proj.untouched() && err.untouched() && invz.untouched() && var.untouched(); }
    bool same(const Block& o) const {
        return std::memcmp(proj.data(), o.proj.data(), 8 * n) == 0 && std::memcmp(err.data(), o.err.data(), 8 * n) == 0 &&
               std::memcmp(invz.data(), o.invz.data(), 4 * n) == 0 && std::memcmp(var.data(), o.var.data(), 4 * n) == 0;
    }
};

float evalError(const orvCorrespondences& c, const float* pose, Block& b) {
    return orvGeomPoseEvaluateErrorf32(&c, reinterpret_cast<const orvPose3x4*>(pose), b.proj.data(), b.err.data(),
                                       b.invz.data(), b.var.data());
}

// ---- evaluation ----

// Both forms (pose 8-aligned and not) against the double-precision
// projection: a relative error of a few float steps of |u| + 1; the kernel
// form is the same on every target, the plain form equals its own loop.
TEST(PoseEvaluate, BothFormsAgainstDoubleProjection) {
    Rng rng(1801);
    for (int it = 0; it < 40; ++it) {
        // The first sets have strides too wide for 32-bit element offsets
        // of every pair number (the vector form gathers with those).
        const bool wide = it < 2;
        const uint32_t n = wide ? 40 : uint32_t(rng.range(1, 300));
        const uint32_t fs = wide ? 40000 : uint32_t(rng.range(3, 5)), ts = wide ? 33000 : uint32_t(rng.range(2, 4));
        Scene s = makeScene(rng, n, 0.01, n / 10, fs, ts);
        // A list with repeats and a shorter length than the pairs.
        s.indices.resize(std::max<size_t>(1, n - n / 4));
        s.indices.push_back(s.indices[0]);
        const orvCorrespondences c = s.get();
        const uint32_t m = c.numIndices;
        const std::vector<float> P = perturb(s.truth, rng, 0.01, 0.05).record();
        std::vector<Block> results;
        std::vector<float> rms;
        for (int offset : {0, 1}) {
            PlacedPose pp(P.data(), offset);
            results.emplace_back(m);
            rms.push_back(evalError(c, pp.p, results.back()));
            ASSERT_TRUE(results.back().intact());
        }
        for (const Block& b : results) {
            double sum = 0;
            for (uint32_t k = 0; k < m; ++k) {
                const float* X = &s.from[size_t(s.indices[k]) * fs];
                const float* o = &s.to[size_t(s.indices[k]) * ts];
                double u, v, zc;
                projectD(P.data(), X, u, v, zc);
                const double tol = 4e-7 * (std::fabs(u) + std::fabs(v) + 1) * 8;
                EXPECT_NEAR(b.proj.data()[k], u, tol) << k;
                EXPECT_NEAR(b.proj.data()[m + k], v, tol) << k;
                EXPECT_NEAR(b.err.data()[k], o[0] - u, tol) << k;
                EXPECT_NEAR(b.err.data()[m + k], o[1] - v, tol) << k;
                EXPECT_NEAR(b.invz.data()[k], 1 / zc, 1e-6 / zc) << k;
                const double ex = b.err.data()[k], ey = b.err.data()[m + k];
                EXPECT_NEAR(b.var.data()[k], ex * ex + ey * ey, 1e-6 * (ex * ex + ey * ey)) << k;
                sum += ex * ex + ey * ey;
            }
            EXPECT_NEAR(rms[&b - results.data()], std::sqrt(sum / m), 1e-5 * std::sqrt(sum / m));
        }
        // The plain form is the unaligned path; the kernel form the aligned
        // one, and the same bits on every target.
        Block plain(m), z(m);
        const float sumC = orv::poseEvalErrorC(c.from, c.to, fs, ts, P.data(), c.indices, m, plain.proj.data(),
                                               plain.err.data(), plain.invz.data(), plain.var.data());
        EXPECT_TRUE(plain.same(results[1]));
        EXPECT_EQ(std::sqrt(sumC / float(m)), rms[1]);
        float sumZ = 0;
        PoseEvalErrorZ(c.from, c.to, fs, ts, P.data(), c.indices, m, z.proj.data(), z.err.data(), z.invz.data(),
                       z.var.data());
        EXPECT_TRUE(z.same(results[0]));
        orvt::forEachTarget([&](const char* target) {
            Block t(m);
            const float st = PoseEvalErrorZ(c.from, c.to, fs, ts, P.data(), c.indices, m, t.proj.data(),
                                            t.err.data(), t.invz.data(), t.var.data());
            if (sumZ == 0) sumZ = st;
            EXPECT_EQ(st, sumZ) << target;
            EXPECT_TRUE(t.same(z)) << target;
            // The inlier lists of both forms at a threshold from the errors.
            for (const float thr : {z.var.data()[m / 2], 1e30f})
            for (int offset : {0, 1}) {
                PlacedPose pp(P.data(), offset);
                Guarded<uint16_t> in(m);
                uint32_t num = 12345;
                const int r = orvGeomPoseEvaluatef32(&c, reinterpret_cast<const orvPose3x4*>(pp.p), thr, in.data(),
                                                     &num);
                const Block& ref = offset ? plain : z;
                uint32_t want = 0;
                for (uint32_t k = 0; k < m; ++k)
                    if (thr > ref.var.data()[k]) {
                        ASSERT_LT(want, num);
                        EXPECT_EQ(in[want], s.indices[k]) << target << " " << k;
                        ++want;
                    }
                EXPECT_EQ(num, want) << target;
                EXPECT_EQ(r, want == m ? 0 : -1);
                EXPECT_TRUE(in.intact());
            }
        });
    }
}

TEST(PoseEvaluate, ExactCasesListsAndThreshold) {
    const float I[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    // Four pairs; (2, 4, 2) projects onto (1, 2) exactly.
    std::vector<float> from = {2, 4, 2, 1, 1, 1, 0, 0, 1, 2, 4, 2};
    std::vector<float> to = {1, 2, 5, 5, 0, 0, 1, 2};
    for (int offset : {0, 1}) {
        PlacedPose pp(I, offset);
        const auto* pose = reinterpret_cast<const orvPose3x4*>(pp.p);
        uint16_t list[2] = {3, 1};
        orvCorrespondences c{from.data(), to.data(), 3, 2, 4, list, 2};
        Guarded<uint16_t> in(2);
        uint32_t num = 9;
        // Pair 1 projects onto (1, 1) against (5, 5): s = 32.
        EXPECT_EQ(orvGeomPoseEvaluatef32(&c, pose, 33.f, in.data(), &num), 0);
        EXPECT_EQ(num, 2u);
        EXPECT_EQ(in[0], 3);
        EXPECT_EQ(in[1], 1);
        // s equal to the bound is not an inlier.
        EXPECT_EQ(orvGeomPoseEvaluatef32(&c, pose, 32.f, in.data(), &num), -1);
        EXPECT_EQ(num, 1u);
        EXPECT_EQ(in[0], 3);
        // Pair 3 an outlier: only pair 1 listed.
        to[6] = 100;
        EXPECT_EQ(orvGeomPoseEvaluatef32(&c, pose, 33.f, in.data(), &num), -1);
        EXPECT_EQ(num, 1u);
        EXPECT_EQ(in[0], 1);
        to[6] = 1;
        // An empty list: nothing evaluated, count 0, result 0.
        c.numIndices = 0;
        num = 9;
        EXPECT_EQ(orvGeomPoseEvaluatef32(&c, pose, 1.f, in.data(), &num), 0);
        EXPECT_EQ(num, 0u);
        // A point at zc = 0 never passes, however large the bound.
        uint16_t zero[1] = {0};
        std::vector<float> flat = {0, 0, 0};
        orvCorrespondences cz{flat.data(), to.data(), 3, 2, 1, zero, 1};
        EXPECT_EQ(orvGeomPoseEvaluatef32(&cz, pose, INFINITY, in.data(), &num), -1);
        EXPECT_EQ(num, 0u);
        EXPECT_TRUE(in.intact());
        // The information block of pair 0: u = 1, v = 2, error 0, q = 0.5.
        c.numIndices = 1;
        list[0] = 0;
        Block b(1);
        EXPECT_EQ(evalError(c, pp.p, b), 0.f);
        EXPECT_EQ(b.proj[0], 1.f);
        EXPECT_EQ(b.proj[1], 2.f);
        EXPECT_EQ(b.err[0], 0.f);
        EXPECT_EQ(b.err[1], 0.f);
        EXPECT_EQ(b.invz[0], 0.5f);
        EXPECT_EQ(b.var[0], 0.f);
        // Errors (3, 4) and (0, 0): RMS sqrt(25 / 2); entries planar.
        to[6] = 4, to[7] = 6;
        uint16_t two[2] = {3, 0};
        orvCorrespondences c2{from.data(), to.data(), 3, 2, 4, two, 2};
        Block b2(2);
        EXPECT_EQ(evalError(c2, pp.p, b2), std::sqrt(12.5f));
        const float ex[4] = {3, 0, 4, 0};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(b2.err[i], ex[i]) << i;
        EXPECT_EQ(b2.var[0], 25.f);
        EXPECT_EQ(b2.var[1], 0.f);
        EXPECT_TRUE(b2.intact());
        to[6] = 1, to[7] = 2;
    }
}

TEST(PoseEvaluate, BadArguments) {
    std::vector<float> from = {0, 0, 1}, to = {0, 0}, P = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    uint16_t list[1] = {0};
    const auto* pose = reinterpret_cast<const orvPose3x4*>(P.data());
    const orvCorrespondences good{from.data(), to.data(), 3, 2, 1, list, 1};
    orvt::LogCapture log;
    Guarded<uint16_t> in(1);
    uint32_t num = 77;
    const orvCorrespondences* none = nullptr;
    EXPECT_EQ(orvGeomPoseEvaluatef32(&good, pose, 1.f, nullptr, &num), -1);
    EXPECT_EQ(orvGeomPoseEvaluatef32(none, pose, 1.f, in.data(), &num), -1);
    EXPECT_EQ(orvGeomPoseEvaluatef32(&good, nullptr, 1.f, in.data(), &num), -1);
    EXPECT_EQ(orvGeomPoseEvaluatef32(&good, pose, 1.f, in.data(), nullptr), -1);
    Block b(1);
    EXPECT_EQ(orvGeomPoseEvaluateErrorf32(none, pose, b.proj.data(), b.err.data(), b.invz.data(), b.var.data()), -1.f);
    EXPECT_EQ(orvGeomPoseEvaluateErrorf32(&good, nullptr, b.proj.data(), b.err.data(), b.invz.data(), b.var.data()),
              -1.f);
    float* arrays[4] = {b.proj.data(), b.err.data(), b.invz.data(), b.var.data()};
    for (int i = 0; i < 4; ++i) {
        float* a[4] = {arrays[0], arrays[1], arrays[2], arrays[3]};
        a[i] = nullptr;
        EXPECT_EQ(orvGeomPoseEvaluateErrorf32(&good, pose, a[0], a[1], a[2], a[3]), -1.f);
    }
    for (int f = 0; f < 4; ++f) {
        orvCorrespondences c = good;
        if (f == 0) c.from = nullptr;
        if (f == 1) c.to = nullptr;
        if (f == 2) c.indices = nullptr;
        if (f == 3) c.numIndices = 0;
        if (f < 3) { EXPECT_EQ(orvGeomPoseEvaluatef32(&c, pose, 1.f, in.data(), &num), -1); }
        EXPECT_EQ(orvGeomPoseEvaluateErrorf32(&c, pose, arrays[0], arrays[1], arrays[2], arrays[3]), -1.f);
    }
    EXPECT_EQ(log.count("in: orvGeomPoseEvaluatef32", 2), 7u);
    EXPECT_EQ(log.count("in: orvGeomPoseEvaluateErrorf32", 2), 10u);
    EXPECT_EQ(num, 77u);
    EXPECT_TRUE(in.untouched());
    EXPECT_TRUE(b.untouched());
    // The entry traces.
    EXPECT_EQ(orvGeomPoseEvaluatef32(&good, pose, 0.5f, in.data(), &num), 0);
    EXPECT_TRUE(log.has("orvGeomPoseEvaluatef32:corrs=", 1)) << log.dump();
    EXPECT_TRUE(log.has("maxSquErr=0.500000, inliers=", 1));
    EXPECT_TRUE(log.has("orvGeomPoseEvaluateErrorf32:corrs=", 1));
}

// ---- the step's pieces ----

TEST(PoseUpdate, SortMatchesStableSort) {
    Rng rng(1802);
    for (uint32_t n = 0; n < 120; ++n) {
        std::vector<int32_t> v(n + 2);
        for (auto& x : v) x = int32_t(rng.u32() % 7) - 3 + (rng.u32() % 5 == 0 ? int32_t(rng.u32()) : 0);
        std::vector<int32_t> want(v.begin() + 1, v.end() - 1);
        std::stable_sort(want.begin(), want.end());
        const int32_t lo = v.front(), hi = v.back();
        Insertion_Sort_asm(v.data() + 1, n);
        EXPECT_EQ(v.front(), lo);
        EXPECT_EQ(v.back(), hi);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), v.begin() + 1)) << n;
    }
    int32_t three[3] = {3, 1, 2};
    Insertion_Sort_asm(three, 3);
    EXPECT_EQ(three[0], 1);
    EXPECT_EQ(three[1], 2);
    EXPECT_EQ(three[2], 3);
}

// The normal equations against the sum, in double precision, of w J^T J and
// w J^T e over the rows Ju = (-uv, 1 + u^2, -v, q, 0, -uq) and
// Jv = (-(1 + v^2), uv, u, 0, q, -vq); correspondences above c2 are left
// out, the lower triangle and H25, H34 keep what they held.
TEST(PoseUpdate, NormalEquationsAgainstDoubleSum) {
    Rng rng(1803);
    for (int it = 0; it < 30; ++it) {
        const uint32_t n = uint32_t(rng.range(0, 400));
        Block b(n);
        for (uint32_t k = 0; k < n; ++k) {
            b.proj[k] = rng.f32(-0.5f, 0.5f), b.proj[n + k] = rng.f32(-0.5f, 0.5f);
            b.err[k] = rng.f32(-0.01f, 0.01f), b.err[n + k] = rng.f32(-0.01f, 0.01f);
            b.invz[k] = rng.f32(0.1f, 1.f);
            b.var[k] = b.err[k] * b.err[k] + b.err[n + k] * b.err[n + k];
        }
        const float c2 = n ? b.var[n / 2] * 2 : 1.f, invC2 = 1 / c2;
        // One correspondence exactly at the bound (weight 0, kept) and the
        // sums of the others unchanged by it.
        if (n > 2) b.var[1] = c2;
        float H[36], g[6] = {};
        for (int i = 0; i < 36; ++i) H[i] = (i / 6 > i % 6 || i == 2 * 6 + 5 || i == 3 * 6 + 4) ? 123.f : 0.f;
        PoseUpdate_PrepareJacobian(b.proj.data(), b.err.data(), b.invz.data(), b.var.data(), n, c2, invC2, H, g);
        double Hd[6][6] = {}, gd[6] = {}, scale = 0;
        for (uint32_t k = 0; k < n; ++k) {
            const double s = b.var[k];
            if (s > c2) continue;
            const double w = (1 - s / c2) * (1 - s / c2);
            const double u = b.proj[k], v = b.proj[n + k], q = b.invz[k], ex = b.err[k], ey = b.err[n + k];
            const double Ju[6] = {-u * v, 1 + u * u, -v, q, 0, -u * q};
            const double Jv[6] = {-(1 + v * v), u * v, u, 0, q, -v * q};
            for (int i = 0; i < 6; ++i) {
                gd[i] += w * (Ju[i] * ex + Jv[i] * ey);
                for (int j = 0; j < 6; ++j) Hd[i][j] += w * (Ju[i] * Ju[j] + Jv[i] * Jv[j]);
            }
            scale += w;
        }
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j) {
                if (i > j || (i == 2 && j == 5) || (i == 3 && j == 4)) {
                    EXPECT_EQ(H[i * 6 + j], 123.f) << i << j;
                    if (i <= j) { EXPECT_NEAR(Hd[i][j], 0, 1e-12); }
                    continue;
                }
                EXPECT_NEAR(H[i * 6 + j], Hd[i][j], 1e-5 * (scale * 3 + 1)) << "n=" << n << " " << i << j;
            }
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(g[i], gd[i], 1e-7 * (scale + 1)) << i;
        // The same bits on every target.
        orvt::forEachTarget([&](const char* target) {
            float H2[36], g2[6] = {};
            for (int i = 0; i < 36; ++i) H2[i] = (i / 6 > i % 6 || i == 17 || i == 22) ? 123.f : 0.f;
            PoseUpdate_PrepareJacobian(b.proj.data(), b.err.data(), b.invz.data(), b.var.data(), n, c2, invC2, H2,
                                       g2);
            EXPECT_EQ(std::memcmp(H, H2, sizeof H), 0) << target;
            EXPECT_EQ(std::memcmp(g, g2, sizeof g), 0) << target;
        });
    }
}

// The increment: omega = 0 gives R = I and t = nu exactly; a quarter turn
// about z; otherwise the double-precision exponential map of SE(3)
// (Rodrigues' rotation, t = V nu).
TEST(PoseUpdate, IncrementIsTheExponentialMap) {
    float D[12];
    const float zero[6] = {0, 0, 0, 0.25f, -1.5f, 3.f};
    orv::poseExp(zero, D);
    const float want[12] = {1, 0, 0, 0.25f, 0, 1, 0, -1.5f, 0, 0, 1, 3.f};
    EXPECT_EQ(std::memcmp(D, want, sizeof D), 0);
    const float quarter[6] = {0, 0, float(M_PI / 2), 0, 0, 0};
    orv::poseExp(quarter, D);
    const float turn[12] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(D[i], turn[i], 1e-6) << i;
    Rng rng(1804);
    for (int it = 0; it < 200; ++it) {
        const double sc = it < 100 ? 1e-3 : 1.5;
        float x[6];
        for (float& v : x) v = float(rng.f32(-1, 1) * sc);
        orv::poseExp(x, D);
        const double w[3] = {x[0], x[1], x[2]};
        const Mat3 R = rodrigues(w);
        const double th = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        const double B = (1 - std::cos(th)) / (th * th), C = (th - std::sin(th)) / (th * th * th);
        const double nu[3] = {x[3], x[4], x[5]};
        const double wn[3] = {w[1] * nu[2] - w[2] * nu[1], w[2] * nu[0] - w[0] * nu[2], w[0] * nu[1] - w[1] * nu[0]};
        const double wwn[3] = {w[1] * wn[2] - w[2] * wn[1], w[2] * wn[0] - w[0] * wn[2],
                               w[0] * wn[1] - w[1] * wn[0]};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(D[i * 4 + j], R.a[i][j], 1e-6) << it;
            // C is a difference of nearly equal values for small angles: its
            // single-precision form holds only for rotations well above 1e-3.
            const double tol = sc < 1 ? 1e-6 : 2e-6;
            EXPECT_NEAR(D[i * 4 + 3], nu[i] + B * wn[i] + C * wwn[i], tol) << it;
        }
    }
}

// The whole step against its double-precision definition: the upper median
// of the squared errors, the scale, the Tukey weights, the normal equations,
// their solution and the exponential map; over information blocks of scenes
// with outliers (which the weights cut off) and counts from the smallest
// accepted. The Tukey weight falls to 0 at the cut-off, so rounding near it
// moves the answer only a little.
TEST(PoseUpdate, StepAgainstDoubleDefinition) {
    Rng rng(1813);
    int compared = 0;
    for (int it = 0; it < 60; ++it) {
        const uint32_t n = it < 10 ? 4 + it : uint32_t(rng.range(14, 300));
        const Scene s = makeScene(rng, n, 2e-3, n / 5);
        const std::vector<float> P = perturb(s.truth, rng, 0.01, 0.02).record();
        Block b(n);
        evalError(s.get(), P.data(), b);
        std::vector<double> v(b.var.data(), b.var.data() + n);
        std::sort(v.begin(), v.end());
        const double f = 1 + 5 / (2.0 * n - 6), c = 4.6851 * f * 1.4826 * std::sqrt(v[n / 2]), c2 = c * c;
        std::vector<double> H(36, 0), g(6, 0);
        for (uint32_t k = 0; k < n; ++k) {
            const double sk = b.var[k];
            if (sk > c2) continue;
            const double w = (1 - sk / c2) * (1 - sk / c2);
            const double u = b.proj[k], vv = b.proj[n + k], q = b.invz[k], ex = b.err[k], ey = b.err[n + k];
            const double Ju[6] = {-u * vv, 1 + u * u, -vv, q, 0, -u * q};
            const double Jv[6] = {-(1 + vv * vv), u * vv, u, 0, q, -vv * q};
            for (int i = 0; i < 6; ++i) {
                g[i] += w * (Ju[i] * ex + Jv[i] * ey);
                for (int j = 0; j < 6; ++j) H[i * 6 + j] += w * (Ju[i] * Ju[j] + Jv[i] * Jv[j]);
            }
        }
        const std::vector<double> x = geomt::solveDouble(H, g, 6);
        ASSERT_EQ(x.size(), 6u);
        Guarded<float> D(12);
        ASSERT_EQ(orvGeomPoseUpdatef32(b.proj.data(), b.err.data(), b.invz.data(), b.var.data(), int(n), D.data()), 0)
            << n;
        EXPECT_TRUE(D.intact());
        const Mat3 R = rodrigues(x.data());
        const double th = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
        const double B = (1 - std::cos(th)) / (th * th), C = (th - std::sin(th)) / (th * th * th);
        const double* w = x.data();
        const double* nu = x.data() + 3;
        const double wn[3] = {w[1] * nu[2] - w[2] * nu[1], w[2] * nu[0] - w[0] * nu[2], w[0] * nu[1] - w[1] * nu[0]};
        const double wwn[3] = {w[1] * wn[2] - w[2] * wn[1], w[2] * wn[0] - w[0] * wn[2], w[0] * wn[1] - w[1] * wn[0]};
        // The step's size sets the scale of what rounding can move.
        const double tol = 2e-3 * geomt::maxAbs(x) + 1e-6;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(D[i * 4 + j], R.a[i][j], tol) << n << " " << i << j;
            EXPECT_NEAR(D[i * 4 + 3], nu[i] + B * wn[i] + C * wwn[i], tol) << n << " " << i;
        }
        ++compared;
    }
    EXPECT_EQ(compared, 60);
}

// ---- the step and the refinement ----

// Runs the information block of a pose over a scene.
struct Evaluated {
    Block b;
    float rms;
    Evaluated(const Scene& s, const float* pose) : b(uint32_t(s.indices.size())) {
        rms = evalError(s.get(), pose, b);
    }
};

TEST(PoseOptimize, StepMovesTowardTheTruthAndComposesOnTheLeft) {
    Rng rng(1805);
    for (int it = 0; it < 20; ++it) {
        const Scene s = makeScene(rng, uint32_t(rng.range(6, 200)), 0.0);
        const PoseD start = perturb(s.truth, rng, 0.03, 0.1);
        std::vector<float> P = start.record();
        Evaluated e(s, P.data());
        const int n = int(s.indices.size());
        Guarded<float> D(12), pose(12);
        std::memcpy(pose.data(), P.data(), 48);
        ASSERT_EQ(orvGeomPoseUpdatef32(e.b.proj.data(), e.b.err.data(), e.b.invz.data(), e.b.var.data(), n, D.data()),
                  0);
        ASSERT_EQ(orvGeomPoseOptimizeGNf32(e.b.proj.data(), e.b.err.data(), e.b.invz.data(), e.b.var.data(), n,
                                           pose.data()),
                  0);
        EXPECT_TRUE(D.intact() && pose.intact());
        // pose = D P, within rounding of the double product.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j) {
                double want = j == 3 ? D[i * 4 + 3] : 0;
                for (int k = 0; k < 3; ++k) want += double(D[i * 4 + k]) * P[k * 4 + j];
                EXPECT_NEAR(pose[i * 4 + j], want, 4e-6 * (std::fabs(want) + 1)) << i << j;
            }
        // One step from a close start: the error falls by a large factor.
        Evaluated after(s, pose.data());
        EXPECT_LT(after.rms, e.rms * 0.2f) << it;
        EXPECT_LT(poseDiff(pose.data(), s.truth), poseDiff(P.data(), s.truth) * 0.2) << it;
    }
}

TEST(PoseOptimize, StepsRefused) {
    Rng rng(1806);
    const Scene s = makeScene(rng, 40, 0.001);
    const std::vector<float> P = perturb(s.truth, rng, 0.02, 0.05).record();
    Evaluated e(s, P.data());
    const float* a[4] = {e.b.proj.data(), e.b.err.data(), e.b.invz.data(), e.b.var.data()};
    Guarded<float> D(12), pose(12);
    orvt::LogCapture log;
    // Fewer than four correspondences: no step, nothing written.
    for (int n : {-5, 0, 1, 3}) {
        EXPECT_EQ(orvGeomPoseUpdatef32(a[0], a[1], a[2], a[3], n, D.data()), 1) << n;
        EXPECT_EQ(orvGeomPoseOptimizeGNf32(a[0], a[1], a[2], a[3], n, pose.data()), 1) << n;
    }
    EXPECT_EQ(orvGeomPoseUpdatef32(a[0], a[1], a[2], a[3], 4, D.data()), 0);
    std::memset(D.data(), 0, 48);
    D = Guarded<float>(12);
    // Every error zero: a zero scale, no step.
    std::vector<float> zeros(40, 0.f);
    EXPECT_EQ(orvGeomPoseUpdatef32(a[0], a[1], a[2], zeros.data(), 40, D.data()), 1);
    // All points at the optical axis: H is rank-deficient, the solver refuses.
    std::vector<float> axis(80, 0.f);
    EXPECT_EQ(orvGeomPoseUpdatef32(axis.data(), a[1], a[2], a[3], 40, D.data()), 1);
    // The sort's temporary refused: logged at level 4, no step.
    platform_heap_refuse_nth(1);
    EXPECT_EQ(orvGeomPoseUpdatef32(a[0], a[1], a[2], a[3], 40, D.data()), 1);
    platform_heap_refuse_nth(0);
    EXPECT_EQ(log.count("Could not allocate memory for nErrorsSquared", 4), 1u);
    platform_heap_refuse_all(1);
    EXPECT_EQ(orvGeomPoseOptimizeGNf32(a[0], a[1], a[2], a[3], 40, pose.data()), 1);
    platform_heap_refuse_all(0);
    EXPECT_TRUE(D.untouched());
    EXPECT_TRUE(pose.untouched());
    // Null pointers, in each position.
    for (int i = 0; i < 5; ++i) {
        const float* b[4] = {a[0], a[1], a[2], a[3]};
        if (i < 4) b[i] = nullptr;
        float* out = i == 4 ? nullptr : D.data();
        EXPECT_EQ(orvGeomPoseUpdatef32(b[0], b[1], b[2], b[3], 40, out), -1) << i;
        EXPECT_EQ(orvGeomPoseOptimizeGNf32(b[0], b[1], b[2], b[3], 40, i == 4 ? nullptr : pose.data()), -1) << i;
    }
    EXPECT_EQ(log.count("in: orvGeomPoseUpdatef32", 2), 5u);
    EXPECT_EQ(log.count("in: orvGeomPoseOptimizeGNf32", 2), 5u);
    EXPECT_TRUE(D.untouched());
    EXPECT_TRUE(pose.untouched());
    EXPECT_TRUE(log.has("orvGeomPoseUpdatef32:corrInfoProjected=", 1));
    EXPECT_TRUE(log.has(", numpts=40, diffPose=", 1));
}

float refine(const Scene& s, const float* init, float* out, int minIt = 1, int maxIt = 30) {
    const orvCorrespondences c = s.get();
    return orvGeomPoseRefineGNf32(&c, minIt, maxIt, 0.01f, init, out);
}

// Gauss-Newton from perturbed starts reaches the true pose: to float
// precision on exact data, within the noise's reach on noisy data.
TEST(PoseRefine, ConvergesToTheTruePose) {
    Rng rng(1807);
    struct Case {
        uint32_t n;
        double noise;
        uint32_t outliers;
        double rot, shift, tol;
    };
    const Case cases[] = {
        {6, 0, 0, 0.02, 0.05, 1e-4},     {12, 0, 0, 0.1, 0.3, 1e-4},      {200, 0, 0, 0.2, 0.5, 1e-4},
        {500, 1e-3, 0, 0.1, 0.3, 3e-3},  {40, 1e-3, 0, 0.05, 0.2, 5e-3},
    };
    for (const Case& k : cases) {
        for (int it = 0; it < 8; ++it) {
            const Scene s = makeScene(rng, k.n, k.noise, k.outliers);
            const std::vector<float> P = perturb(s.truth, rng, k.rot, k.shift).record();
            Guarded<float> out(12);
            const float e = refine(s, P.data(), out.data(), 1, 40);
            EXPECT_TRUE(out.intact());
            EXPECT_LT(poseDiff(out.data(), s.truth), k.tol) << "n=" << k.n << " it=" << it;
            // The result is the RMS error of the returned pose.
            Evaluated ev(s, out.data());
            EXPECT_EQ(e, ev.rms);
            EXPECT_LT(e, k.noise + 1e-5);
        }
    }
}

// The steps' Tukey weights reject outliers: repeated steps from a perturbed
// start reach the true pose within the inliers' noise although a fifth of
// the points lie far off (the RMS error over all points then rises: the
// refinement, which keeps the pose of the smallest RMS error, stops short
// of it on such data).
TEST(PoseOptimize, RepeatedStepsRejectOutliers) {
    Rng rng(1812);
    for (int it = 0; it < 8; ++it) {
        const Scene s = makeScene(rng, 300, 1e-3, 60);
        std::vector<float> P = perturb(s.truth, rng, 0.05, 0.2).record();
        const orvCorrespondences c = s.get();
        Block b(300);
        for (int k = 0; k < 12; ++k) {
            evalError(c, P.data(), b);
            ASSERT_EQ(orvGeomPoseOptimizeGNf32(b.proj.data(), b.err.data(), b.invz.data(), b.var.data(), 300,
                                               P.data()),
                      0);
        }
        EXPECT_LT(poseDiff(P.data(), s.truth), 3e-3) << it;
    }
}

#if ORVIK_HAVE_OPENCV
// On noisy inlier-only data the robust weights are all near 1: the answer
// is the least-squares pose, which OpenCV's Levenberg-Marquardt reaches too.
TEST(PoseRefine, AgreesWithOpenCVOnInliers) {
    Rng rng(1808);
    for (int it = 0; it < 10; ++it) {
        const Scene s = makeScene(rng, 300, 2e-3);
        const PoseD start = perturb(s.truth, rng, 0.05, 0.1);
        const std::vector<float> P = start.record();
        float out[12];
        refine(s, P.data(), out, 1, 50);
        std::vector<cv::Point3f> obj;
        std::vector<cv::Point2f> img;
        for (uint16_t j : s.indices)
            obj.emplace_back(s.from[3 * j], s.from[3 * j + 1], s.from[3 * j + 2]),
                img.emplace_back(s.to[2 * j], s.to[2 * j + 1]);
        cv::Mat R(3, 3, CV_64F), rvec, tvec(3, 1, CV_64F);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) R.at<double>(i, j) = start.R[i][j];
            tvec.at<double>(i) = start.t[i];
        }
        cv::Rodrigues(R, rvec);
        cv::solvePnPRefineLM(obj, img, cv::Mat::eye(3, 3, CV_64F), cv::Mat(), rvec, tvec,
                             cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 50, 1e-12));
        cv::Rodrigues(rvec, R);
        PoseD cvPose;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) cvPose.R[i][j] = R.at<double>(i, j);
            cvPose.t[i] = tvec.at<double>(i);
        }
        EXPECT_LT(poseDiff(out, cvPose), 2e-3) << it;
    }
}
#endif

TEST(PoseRefine, StoppingRuleAndBestPose) {
    Rng rng(1809);
    const Scene s = makeScene(rng, 50, 2e-3);
    const std::vector<float> T = s.truth.record();
    Evaluated atTruth(s, T.data());
    Guarded<float> out(12);
    orvt::LogCapture log;
    // No iteration: the initial pose and its error.
    EXPECT_EQ(refine(s, T.data(), out.data(), 1, 0), atTruth.rms);
    EXPECT_EQ(std::memcmp(out.data(), T.data(), 48), 0);
    EXPECT_EQ(log.count("orvGeomPoseOptimizeGNf32:", 1), 0u);
    // From the truth on noisy data each step gains far less than 5 %: the
    // loop ends after minIterations steps (and runs them all).
    for (int minIt : {1, 3, 7}) {
        log.clear();
        const float e = refine(s, T.data(), out.data(), minIt, 20);
        EXPECT_EQ(log.count("orvGeomPoseOptimizeGNf32:", 1), size_t(minIt)) << minIt;
        EXPECT_LE(e, atTruth.rms);
        Evaluated ev(s, out.data());
        EXPECT_EQ(ev.rms, e);
    }
    // A start far off converges in fewer than the allowed steps.
    const std::vector<float> P = perturb(s.truth, rng, 0.05, 0.2).record();
    log.clear();
    refine(s, P.data(), out.data(), 1, 30);
    EXPECT_LT(log.count("orvGeomPoseOptimizeGNf32:", 1), 30u);
    // A first step that fails (every error zero): the initial pose and error.
    std::vector<float> from, to;
    std::vector<uint16_t> list;
    for (int j = 0; j < 8; ++j) {
        from.insert(from.end(), {float(2 * j), 4, 2});
        to.insert(to.end(), {float(j), 2});
        list.push_back(uint16_t(j));
    }
    const float I[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    orvCorrespondences c{from.data(), to.data(), 3, 2, 8, list.data(), 8};
    EXPECT_EQ(orvGeomPoseRefineGNf32(&c, 1, 10, 0.f, I, out.data()), 0.f);
    EXPECT_EQ(std::memcmp(out.data(), I, 48), 0);
    // In place: initpose and refinedpose the same record.
    std::vector<float> same = P;
    Guarded<float> sep(12);
    EXPECT_EQ(refine(s, same.data(), same.data()), refine(s, P.data(), sep.data()));
    EXPECT_EQ(std::memcmp(same.data(), sep.data(), 48), 0);
    EXPECT_TRUE(out.intact() && sep.intact());
}

// The best pose, not the last, is returned: a scene where the steps
// oscillate (the start far off, a few points, outliers) gives a result equal
// to the smallest RMS error seen along the way.
TEST(PoseRefine, ReturnsTheBestPoseSeen) {
    Rng rng(1810);
    int checked = 0;
    for (int it = 0; it < 60; ++it) {
        const Scene s = makeScene(rng, 10, 5e-3, 3);
        const std::vector<float> P = perturb(s.truth, rng, 0.3, 1.0).record();
        const orvCorrespondences c = s.get();
        float out[12];
        const float e = orvGeomPoseRefineGNf32(&c, 12, 12, 0.f, P.data(), out);
        // Replay the same loop through the exported steps.
        std::vector<float> pose = P;
        Evaluated first(s, pose.data());
        float best = first.rms;
        Block b = first.b;
        for (int k = 0; k < 12; ++k) {
            if (orvGeomPoseOptimizeGNf32(b.proj.data(), b.err.data(), b.invz.data(), b.var.data(), 10, pose.data()))
                break;
            const float r = evalError(c, pose.data(), b);
            if (best > r) best = r;
        }
        EXPECT_EQ(e, best) << it;
        checked += e < evalError(c, pose.data(), b);
    }
    EXPECT_GT(checked, 0);  // some runs ended worse than their best
}

TEST(PoseRefine, RefusalsAndWorkers) {
    Rng rng(1811);
    const Scene s = makeScene(rng, 40, 1e-3);
    const std::vector<float> P = perturb(s.truth, rng, 0.02, 0.05).record();
    orvCorrespondences c = s.get();
    Guarded<float> out(12);
    orvt::LogCapture log;
    EXPECT_EQ(orvGeomPoseRefineGNf32(nullptr, 1, 5, 0.f, P.data(), out.data()), -1.f);
    EXPECT_EQ(orvGeomPoseRefineGNf32(&c, 1, 5, 0.f, nullptr, out.data()), -1.f);
    EXPECT_EQ(orvGeomPoseRefineGNf32(&c, 1, 5, 0.f, P.data(), nullptr), -1.f);
    for (int f = 0; f < 4; ++f) {
        orvCorrespondences b = c;
        if (f == 0) b.from = nullptr;
        if (f == 1) b.to = nullptr;
        if (f == 2) b.indices = nullptr;
        if (f == 3) b.numIndices = 5;
        EXPECT_EQ(orvGeomPoseRefineGNf32(&b, 1, 5, 0.f, P.data(), out.data()), -1.f);
    }
    platform_heap_refuse_nth(1);
    EXPECT_EQ(orvGeomPoseRefineGNf32(&c, 1, 5, 0.f, P.data(), out.data()), -1.f);
    platform_heap_refuse_nth(0);
    EXPECT_EQ(log.count("in: orvGeomPoseRefineGNf32", 2), 8u);
    EXPECT_TRUE(out.untouched());
    // Six correspondences run.
    c.numIndices = 6;
    EXPECT_GE(orvGeomPoseRefineGNf32(&c, 1, 5, 0.f, P.data(), out.data()), 0.f);
    EXPECT_TRUE(log.has("orvGeomPoseRefineGNf32:corrs=", 1));
    EXPECT_TRUE(log.has("minIterations=1, maxIterations=5, stopCriteria=0.000000, initpose=", 1));
    // Everything on the caller's thread: the same bits at any worker count,
    // and no submission.
    c.numIndices = 40;
    float ref[12];
    const float e = orvGeomPoseRefineGNf32(&c, 2, 10, 0.f, P.data(), ref);
    const platform_counts before = orvt::counts();
    for (uint32_t w = 1; w <= 16; ++w) {
        platform_set_workers(w);
        float o[12];
        EXPECT_EQ(orvGeomPoseRefineGNf32(&c, 2, 10, 0.f, P.data(), o), e);
        EXPECT_EQ(std::memcmp(o, ref, 48), 0) << w;
    }
    EXPECT_EQ(orvt::counts().submits, before.submits);
}

}  // namespace
