// Lucas-Kanade optical flow: every tracker on synthetic motions of a smooth
// texture (shifts, rotation, scale) against the true displacement, the
// floating-point tracker against OpenCV's pyramidal tracker on the same
// pyramid, the fixed-point tracker bit for bit across its entries, worker
// counts and level copies, its kernels against the floating-point forms,
// statuses at the border and on flat images, the stop rules, the mended
// even windows, thresholds and level copies, logs and refusals.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "features/lkflow/lkflow.h"
#include "features/lkflow/lkflow_wmu.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

#ifdef ORVIK_HAVE_OPENCV
#include <opencv2/video/tracking.hpp>
#endif

namespace {

using orvt::GuardedImage;
using orvt::Rng;

class LkFlow : public orvt::PlatformTest {};

// A smooth texture at any real position: low frequencies only, so that
// every level of a 3-level pyramid still carries it.
double texture(double x, double y) {
    // Sixteen waves in directions a golden angle apart: no direction
    // dominates any window (no aperture problem).
    double v = 128;
    for (int k = 0; k < 16; ++k) {
        const double dir = k * 2.39996, f = 0.06 + 0.01 * k, ph = 0.7 * k;
        v += 11 * std::sin(f * (std::cos(dir) * x + std::sin(dir) * y) + ph);
    }
    return v;
}

// A motion: q = A (p - c) + c + t, the second image showing the texture
// moved by it.
struct Motion {
    double a00 = 1, a01 = 0, a10 = 0, a11 = 1, tx = 0, ty = 0;
    double cx = 0, cy = 0;
    void apply(double x, double y, double& qx, double& qy) const {
        qx = a00 * (x - cx) + a01 * (y - cy) + cx + tx;
        qy = a10 * (x - cx) + a11 * (y - cy) + cy + ty;
    }
    void inverse(double qx, double qy, double& x, double& y) const {
        const double det = a00 * a11 - a01 * a10;
        const double u = qx - cx - tx, v = qy - cy - ty;
        x = (a11 * u - a01 * v) / det + cx;
        y = (-a10 * u + a00 * v) / det + cy;
    }
};
Motion shift(double tx, double ty) {
    Motion m;
    m.tx = tx;
    m.ty = ty;
    return m;
}
Motion rotateScale(double degrees, double s, double cx, double cy) {
    Motion m;
    const double r = degrees * M_PI / 180;
    m.a00 = s * std::cos(r), m.a01 = -s * std::sin(r), m.a10 = s * std::sin(r), m.a11 = s * std::cos(r);
    m.cx = cx, m.cy = cy;
    return m;
}

void render(GuardedImage& img, uint32_t w, uint32_t h, const Motion* m) {
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            double sx = x, sy = y;
            if (m) m->inverse(x, y, sx, sy);
            img.row(y)[x] = uint8_t(std::lround(std::clamp(texture(sx, sy), 0.0, 255.0)));
        }
}

// An 8-bit pyramid of the library's builder (strides of the row, packed).
struct Pyramid {
    std::vector<orvPyrLevel_v2> v2;
    std::vector<orvPyrLevel> v1;
    uint32_t levels;
    Pyramid(const GuardedImage& img, uint32_t w, uint32_t h, uint32_t levels) : v2(levels), v1(levels), levels(levels) {
        EXPECT_EQ(orvPyramidAllocate_v2(v2.data(), w, h, img.stride(), 1, levels, 0), 0);
        EXPECT_EQ(orvPyramidCreateu8_v2(img.data(), w, h, img.stride(), levels, v2.data()), 0);
        v2[0].stride = img.stride();
        for (uint32_t l = 0; l < levels; ++l) v1[l] = {v2[l].ptr, v2[l].width, v2[l].height};
    }
    ~Pyramid() { orvPyramidDelete_v2(v2.data(), levels, 1); }
};

// Two images of a motion and their pyramids.
struct Scene {
    uint32_t w, h;
    GuardedImage i1, i2;
    Pyramid p1, p2;
    Scene(uint32_t w, uint32_t h, const Motion& m, uint32_t offset = 0, uint32_t levels = 3, bool flat = false)
        : w(w), h(h), i1(w, h, w, offset), i2(w, h, w, offset), p1(prepare(i1, w, h, nullptr, flat), w, h, levels),
          p2(prepare(i2, w, h, &m, flat), w, h, levels) {}
    static const GuardedImage& prepare(GuardedImage& img, uint32_t w, uint32_t h, const Motion* m, bool flat) {
        if (flat)
            img.fill(90);
        else
            render(img, w, h, m);
        return img;
    }
};

// Features on a grid inside the image, kept `margin` pixels from the border.
std::vector<float> grid(uint32_t w, uint32_t h, uint32_t margin, uint32_t step, float jitter = 0.37f) {
    std::vector<float> f;
    for (uint32_t y = margin; y + margin < h; y += step)
        for (uint32_t x = margin; x + margin < w; x += step) {
            f.push_back(float(x) + jitter);
            f.push_back(float(y) + jitter * 0.5f);
        }
    return f;
}

struct Track {
    std::vector<float> out;
    std::vector<int32_t> status;
    int rc = 0;
};

// Calls of the three entries.
enum class Entry { V1, F32, V3 };
Track track(Entry e, const Scene& s, const std::vector<float>& f, int32_t win, int32_t winH = -1, int32_t levels = 3,
            int32_t crit = 0, int32_t iters = 20, float eps = 0.f, const float* estimate = nullptr) {
    if (winH < 0) winH = win;
    const int32_t n = int32_t(f.size() / 2);
    Track t;
    t.out.assign(f.size() + 2, -7.f);  // one guard point
    t.status.assign(size_t(n) + 1, 77);
    switch (e) {
    case Entry::V1:
        orvTrackLKOpticalFlowu8(s.i1.data(), s.i2.data(), s.w, s.h, s.p1.v1.data(), s.p2.v1.data(), nullptr, nullptr,
                                f.data(), t.out.data(), t.status.data(), n, win, winH, iters, levels, 0, 0, 0, 0);
        break;
    case Entry::F32:
        orvTrackLKOpticalFlowf32(s.i1.data(), s.i2.data(), s.w, s.h, s.p1.v1.data(), s.p2.v1.data(), nullptr,
                                 nullptr, f.data(), t.out.data(), t.status.data(), n, win, winH, iters, levels, 0, 0,
                                 0, 0);
        break;
    case Entry::V3:
        t.rc = orvTrackLKOpticalFlowu8_v3(s.i1.data(), s.i2.data(), s.w, s.h, s.i1.stride(), s.p1.v2.data(),
                                          s.p2.v2.data(), f.data(), estimate, t.out.data(), t.status.data(), n, win,
                                          winH, levels, crit, iters, eps, estimate != nullptr);
        break;
    }
    EXPECT_EQ(t.out.back(), -7.f) << "guard point written";
    EXPECT_EQ(t.status.back(), 77) << "guard status written";
    t.out.resize(f.size());
    t.status.resize(size_t(n));
    return t;
}

// Every feature tracked (status `ok`) to within tol of the motion.
void expectTracked(const Track& t, const std::vector<float>& f, const Motion& m, double tol, int32_t ok,
                   const std::string& what) {
    int bad = 0;
    for (size_t i = 0; i < t.status.size(); ++i) {
        double qx, qy;
        m.apply(f[2 * i], f[2 * i + 1], qx, qy);
        const double ex = t.out[2 * i] - qx, ey = t.out[2 * i + 1] - qy;
        if (t.status[i] != ok || std::fabs(ex) > tol || std::fabs(ey) > tol) {
            if (++bad <= 3)
                ADD_FAILURE() << what << ": feature " << i << " at (" << f[2 * i] << ", " << f[2 * i + 1]
                              << ") status " << t.status[i] << " error (" << ex << ", " << ey << ")";
        }
    }
    EXPECT_EQ(bad, 0) << what;
}

bool sameBits(const Track& a, const Track& b) {
    return a.rc == b.rc && a.status == b.status &&
           std::memcmp(a.out.data(), b.out.data(), sizeof(float) * a.out.size()) == 0;
}

const Motion kMotions[] = {shift(0.3, -0.2), shift(2.7, 1.4),  shift(-5.25, 3.6), shift(0.0, 0.0),
                           shift(9.1, -7.4), rotateScale(0.6, 1.0, 160, 120), rotateScale(0, 1.01, 160, 120),
                           rotateScale(-0.5, 0.992, 150, 110)};

// How close a tracked point comes to the truth. The estimator itself is
// biased on an 8-bit texture: a sub-pixel shift changes how the Scharr
// smoothing and the bilinear samples see the texture's curvature, and
// OpenCV's tracker shows the same bias at the same points (about 0.07 px at
// the worst of them). So: 0.1 px for a translation seen through 15 x 15 or
// larger windows; 7 x 7 and 9 x 9 windows average too few samples (0.25 px);
// a rotation or scale change warps every window, which the translation
// model lacks (0.25 px).
double tolerance(const Motion& m, int32_t win) {
    const bool translation = m.a00 == 1 && m.a11 == 1 && m.a01 == 0 && m.a10 == 0;
    return translation && win >= 15 ? 0.1 : 0.25;
}

TEST_F(LkFlow, FloatTrackerRecoversMotions) {
    for (const Motion& m : kMotions) {
        SCOPED_TRACE(&m - kMotions);
        Scene s(320, 240, m, 4);  // not 128-aligned: the floating-point path of every entry
        const auto f = grid(320, 240, 28, 23);
        for (int32_t win : {15, 21}) {
            const Track v3 = track(Entry::V3, s, f, win);
            EXPECT_EQ(v3.rc, 0);
            expectTracked(v3, f, m, tolerance(m, win), 1, "float window " + std::to_string(win));
            // The first version and the f32 entry are the same tracker.
            EXPECT_TRUE(sameBits(track(Entry::V1, s, f, win), v3));
            EXPECT_TRUE(sameBits(track(Entry::F32, s, f, win), v3));
        }
    }
}

TEST_F(LkFlow, FixedPointTrackerRecoversMotions) {
    for (const Motion& m : kMotions) {
        SCOPED_TRACE(&m - kMotions);
        Scene s(320, 240, m, 0);  // 8-aligned: the first version takes the fixed-point tracker
        const auto f = grid(320, 240, 28, 23);
        for (int32_t win : {7, 9}) {
            const Track fx = track(Entry::V1, s, f, win);
            // 7 x 7 and 9 x 9 windows hold too little of this texture for the
            // truth at every point; the tracker's own claim is the one below.
            expectTracked(fx, f, m, 1.0, 1, "fixed window " + std::to_string(win));
            // Within the fixed-point rounding of the floating-point tracker.
            const Track fl = track(Entry::F32, s, f, win);
            for (size_t k = 0; k < f.size(); ++k) EXPECT_NEAR(fx.out[k], fl.out[k], 0.02) << k;
        }
    }
}

#ifdef ORVIK_HAVE_OPENCV
// OpenCV centres its window on the point where ours covers the pixels half a
// pixel up and left, and samples with 14-bit weights: on a translation the
// window's placement moves the solution only through the texture's
// curvature across half a pixel, so interior features agree to 0.08 px.
TEST_F(LkFlow, FloatTrackerAgreesWithOpenCV) {
    for (const Motion& m : {shift(0.3, -0.2), shift(2.7, 1.4), shift(-5.25, 3.6), shift(9.1, -7.4)}) {
        Scene s(320, 240, m, 4);
        const auto f = grid(320, 240, 28, 23);
        const Track ours = track(Entry::V3, s, f, 15);
        // Our levels, framed as OpenCV wants them (a border of a window).
        std::vector<cv::Mat> py1, py2;
        for (uint32_t l = 0; l < 3; ++l)
            for (auto [pyr, out] : {std::pair{&s.p1, &py1}, std::pair{&s.p2, &py2}}) {
                const orvPyrLevel_v2& r = pyr->v2[l];
                const cv::Mat level(int(r.height), int(r.width), CV_8UC1, r.ptr, size_t(r.stride));
                cv::Mat framed;
                cv::copyMakeBorder(level, framed, 15, 15, 15, 15, cv::BORDER_REFLECT_101);
                out->push_back(framed(cv::Rect(15, 15, int(r.width), int(r.height))));
            }
        std::vector<cv::Point2f> p0, p1;
        for (size_t i = 0; i < f.size(); i += 2) p0.emplace_back(f[i], f[i + 1]);
        std::vector<uchar> st;
        std::vector<float> err;
        cv::calcOpticalFlowPyrLK(py1, py2, p0, p1, st, err, cv::Size(15, 15), 2,
                                 cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.03));
        for (size_t i = 0; i < p0.size(); ++i) {
            ASSERT_EQ(st[i], 1) << i;
            EXPECT_EQ(ours.status[i], 1) << i;
            EXPECT_NEAR(ours.out[2 * i], p1[i].x, 0.08) << i;
            EXPECT_NEAR(ours.out[2 * i + 1], p1[i].y, 0.08) << i;
        }
    }
}
#endif

// The fixed-point tracker of the third version: every worker count and
// platform path, below and at the pool threshold, gives the bits of the
// first version's single-threaded run on the same pyramid.
TEST_F(LkFlow, FixedPointPathsAgreeBitForBit) {
    const Motion m = shift(2.3, -1.6);
    Scene s(384, 256, m, 0);
    for (uint32_t count : {1u, 19u, 20u, 79u, 80u, 81u, 200u}) {
        std::vector<float> f = grid(384, 256, 6, 7);
        f.resize(2 * size_t(count));
        for (int32_t win : {7, 9}) {
            const Track ref = track(Entry::V1, s, f, win);
            orvt::forEachPath(
                [&](const orvt::PathConfig& p) {
                    platform_set_units(0);  // no 128-byte units: the fixed-point path
                    const Track t = track(Entry::V3, s, f, win);
                    EXPECT_TRUE(sameBits(t, ref)) << p.name << " count " << count << " window " << win;
                },
                {orvt::k1Worker, orvt::k2Workers, orvt::k4Workers, orvt::k7Workers, orvt::k16Workers,
                 orvt::kNoUnits});
        }
    }
}

TEST_F(LkFlow, LostFeaturesAndBorders) {
    const Motion m = shift(1.6, 0.9);
    Scene s(256, 192, m, 0);
    // Outside the image (also NaN and huge positions), at the border, just inside.
    const std::vector<float> f = {-40.f, 50.f, 300.f, 20.f, 50.f, 900.f, NAN, 10.f, 1e30f, -1e30f,
                                  2.5f,  60.f, 60.f,  2.2f, 253.f, 100.f, 120.f, 189.5f};
    // The floating-point tracker (f32 entry) and the fixed-point one (the
    // first version on 8-aligned images).
    for (Entry e : {Entry::F32, Entry::V1}) {
        for (int32_t win : {7, 9, 15}) {
            const bool fixed = e == Entry::V1 && win != 15;
            const Track t = track(e, s, f, win);
            const int32_t lost = fixed ? 0 : -4;
            for (int i = 0; i < 5; ++i) EXPECT_EQ(t.status[size_t(i)], lost) << i << " window " << win;
            for (int i = 5; i < 9; ++i) {
                // Border windows are clipped and still tracked.
                EXPECT_EQ(t.status[size_t(i)], 1) << i << " window " << win;
                double qx, qy;
                m.apply(f[2 * size_t(i)], f[2 * size_t(i) + 1], qx, qy);
                // The fixed-point tracker places a clipped window's first patch half
                // the clipped width over, which biases border features.
                const double tol = win == 15 ? 0.35 : 1.5;
                EXPECT_NEAR(t.out[2 * size_t(i)], qx, tol) << i << " window " << win;
                EXPECT_NEAR(t.out[2 * size_t(i) + 1], qy, tol) << i << " window " << win;
            }
        }
    }
    // A feature lost before its first iteration keeps its start position.
    const Track t = track(Entry::V3, s, f, 15);
    EXPECT_EQ(t.out[0], -40.f);
    EXPECT_EQ(t.out[1], 50.f);
}

TEST_F(LkFlow, FlatImages) {
    Scene s(128, 96, shift(1, 1), 0, 3, true);
    const auto f = grid(128, 96, 20, 17);
    const Track fl = track(Entry::F32, s, f, 15);
    for (int32_t st : fl.status) EXPECT_EQ(st, -2);
    const Track fx = track(Entry::V1, s, f, 7);
    for (int32_t st : fx.status) EXPECT_EQ(st, 0);
    const Track vec = track(Entry::V3, s, f, 15);  // aligned, with units: the vector tracker
    for (int32_t st : vec.status) EXPECT_EQ(st, 0);
}

TEST_F(LkFlow, WindowSizesAndLevels) {
    Scene s(256, 192, shift(1.3, -0.6), 4);
    const auto f = grid(256, 192, 30, 31);
    // An even window tracks with the next odd one.
    EXPECT_TRUE(sameBits(track(Entry::V3, s, f, 16), track(Entry::V3, s, f, 17)));
    EXPECT_TRUE(sameBits(track(Entry::V1, s, f, 10, 12), track(Entry::V1, s, f, 11, 13)));
    // Windows below 4 x 4 track nothing: start positions, statuses kept.
    for (int32_t win : {3, 2, 0, -5}) {
        const Track t = track(Entry::V3, s, f, win);
        EXPECT_EQ(t.rc, 0);
        EXPECT_EQ(t.out, f);
        for (int32_t st : t.status) EXPECT_EQ(st, 77);
    }
    // A negative level count declines on every tracker.
    Scene al(256, 192, shift(1.3, -0.6), 0);
    for (auto [e, win] : {std::pair{Entry::V3, 15}, std::pair{Entry::V1, 7}, std::pair{Entry::V1, 15}}) {
        const Track t = track(e, al, f, win, win, -1);
        // The fixed-point path hands back its 16.16 start positions.
        for (size_t k = 0; k < f.size(); ++k) EXPECT_NEAR(t.out[k], f[k], 2e-5) << k;
        for (int32_t st : t.status) EXPECT_EQ(st, 77);
    }
    // No levels: every status 1, start positions.
    const Track none = track(Entry::V3, s, f, 15, 15, 0);
    EXPECT_EQ(none.out, f);
    for (int32_t st : none.status) EXPECT_EQ(st, 1);
    // One level tracks small shifts too.
    expectTracked(track(Entry::V3, s, f, 15, 15, 1), f, shift(1.3, -0.6), 0.1, 1, "one level");
}

TEST_F(LkFlow, EstimatesAndTheSecondVersion) {
    const Motion m = shift(6.4, 4.1);
    Scene s(256, 192, m, 0);
    const auto f = grid(256, 192, 30, 31);
    std::vector<float> est = f;
    for (size_t i = 0; i < est.size(); i += 2) est[i] += 6, est[i + 1] += 4;
    for (int32_t win : {15, 7}) {
        platform_set_units(0);
        // An estimate next to the answer: one level suffices.
        const Track t = track(Entry::V3, s, f, win, win, 1, 0, 20, 0.f, est.data());
        expectTracked(t, f, m, win == 15 ? 0.1 : 1.0, 1, "estimate");
        // The second version is the third with criterion 0 and no estimate.
        std::vector<float> out(f.size());
        std::vector<int32_t> st(f.size() / 2);
        EXPECT_EQ(orvTrackLKOpticalFlowu8_v2(s.i1.data(), s.i2.data(), s.w, s.h, s.i1.stride(), s.p1.v2.data(),
                                             s.p2.v2.data(), f.data(), out.data(), st.data(), int32_t(st.size()), win,
                                             win, 20, 3),
                  0);
        const Track v3 = track(Entry::V3, s, f, win);
        EXPECT_EQ(std::memcmp(out.data(), v3.out.data(), sizeof(float) * out.size()), 0);
        EXPECT_EQ(st, v3.status);
    }
}

TEST_F(LkFlow, StopThresholds) {
    // Criterion 0: 0.0009 px^2 in Q32; others from maxEpsilon, in 64 bits.
    EXPECT_EQ(orv::lkFixedStop(0, 500, 5.f).threshold, 3865471);
    EXPECT_EQ(orv::lkFixedStop(0, 500, 5.f).cap, 100);
    EXPECT_EQ(orv::lkFixedStop(0, -3, 5.f).cap, 1);
    EXPECT_EQ(orv::lkFixedStop(1, 7, 1.f).cap, 30);
    EXPECT_EQ(orv::lkFixedStop(2, 7, 1.f).cap, 7);
    EXPECT_EQ(orv::lkFixedStop(2, 7, 1.f).threshold, int64_t(1) << 32);
    EXPECT_EQ(orv::lkFixedStop(2, 7, 4.f).threshold, int64_t(1) << 34);  // no longer cut to 2^31 - 1
    EXPECT_EQ(orv::lkFixedStop(2, 7, 0.25f).threshold, int64_t(1) << 30);  // + 1 lost in single precision
    EXPECT_EQ(orv::lkFixedStop(1, 7, 20.f).threshold, 0);
    EXPECT_EQ(orv::lkFixedStop(1, 7, -1.f).threshold, 1);
    EXPECT_EQ(orv::lkFixedStop(1, 7, NAN).threshold, 1);
    // Conversions: half away from zero, saturated.
    EXPECT_EQ(orv::lkToFixed(1.5f), 98304);
    EXPECT_EQ(orv::lkToFixed(-0.5f / 65536), -1);
    EXPECT_EQ(orv::lkToFixed(0.4f / 65536), 0);
    EXPECT_EQ(orv::lkToFixed(1e20f), INT32_MAX);
    EXPECT_EQ(orv::lkToFixed(-1e20f), INT32_MIN);
    EXPECT_EQ(orv::lkToFixed(NAN), INT32_MIN);  // far outside every level
}

TEST_F(LkFlow, EpsilonAndIterationCaps) {
    const Motion m = shift(2.2, 1.7);
    Scene s(256, 192, m, 0);
    const auto f = grid(256, 192, 30, 31);
    platform_set_units(0);
    // One iteration per level cannot converge; a large epsilon stops early.
    const Track one = track(Entry::V3, s, f, 7, 7, 3, 2, 1, 0.f);
    const Track many = track(Entry::V3, s, f, 7, 7, 3, 2, 50, 0.f);
    const Track loose = track(Entry::V3, s, f, 7, 7, 3, 2, 50, 8.f);
    expectTracked(many, f, m, 1.0, 1, "50 iterations");
    double e1 = 0, e8 = 0;
    for (size_t i = 0; i < f.size(); i += 2) {
        e1 = std::max(e1, std::fabs(one.out[i] - (f[i] + 2.2)));
        e8 = std::max(e8, std::fabs(loose.out[i] - (f[i] + 2.2)));
    }
    EXPECT_GT(e1, 0.05);
    EXPECT_GT(e8, 0.05);  // 8 px^2 stops after the first step of every level
    // Epsilon above 10 disables the rule: the cap or the step-back ends it.
    expectTracked(track(Entry::V3, s, f, 7, 7, 1, 1, 50, 20.f), f, m, 1.0, 1, "no epsilon");
    // Criterion 256 is criterion 0 on every path (its low 8 bits).
    EXPECT_TRUE(sameBits(track(Entry::V3, s, f, 7, 7, 3, 256, 20, 3.f), track(Entry::V3, s, f, 7, 7, 3, 0, 20, 3.f)));
}

TEST_F(LkFlow, LevelCopiesForUnalignedStrides) {
    const Motion m = shift(1.7, 2.1);
    Scene s(256, 192, m, 0);
    const auto f = grid(256, 192, 20, 29);
    platform_set_units(0);
    // The same levels 1 and 2 at strides that are not multiples of 8.
    std::vector<std::vector<uint8_t>> keep;
    std::vector<orvPyrLevel_v2> a = s.p1.v2, b = s.p2.v2;
    for (auto* lv : {&a, &b})
        for (uint32_t l = 1; l < 3; ++l) {
            orvPyrLevel_v2& r = (*lv)[l];
            const uint32_t st = r.width + 5;
            keep.emplace_back(size_t(st) * r.height, 0xEE);
            for (uint32_t y = 0; y < r.height; ++y) std::memcpy(keep.back().data() + size_t(y) * st, r.ptr + size_t(y) * r.stride, r.width);
            r = {keep.back().data(), r.width, r.height, st};
        }
    for (uint32_t count : {2u, 40u}) {  // caller's thread and pool
        std::vector<float> g(f.begin(), f.begin() + 2 * count);
        std::vector<float> out(g.size());
        std::vector<int32_t> st(count);
        const Track want = track(Entry::V3, s, g, 9);
        EXPECT_EQ(orvTrackLKOpticalFlowu8_v3(s.i1.data(), s.i2.data(), s.w, s.h, s.i1.stride(), a.data(), b.data(),
                                             g.data(), nullptr, out.data(), st.data(), int32_t(count), 9, 9, 3, 0, 20,
                                             0.f, 0),
                  0);
        EXPECT_EQ(std::memcmp(out.data(), want.out.data(), sizeof(float) * out.size()), 0);
        EXPECT_EQ(st, want.status);
    }
}

TEST_F(LkFlow, ChecksAndRefusals) {
    Scene s(128, 96, shift(1, 1), 0);
    const auto f = grid(128, 96, 20, 17);
    const int32_t n = int32_t(f.size() / 2);
    std::vector<float> out(f.size(), -3.f);
    std::vector<int32_t> st(size_t(n), 9);
    auto v3 = [&](const uint8_t* a, uint32_t stride, const float* xy, int32_t len, int32_t win, uint32_t w = 128) {
        return orvTrackLKOpticalFlowu8_v3(a, s.i2.data(), w, s.h, stride, s.p1.v2.data(), s.p2.v2.data(), xy,
                                          nullptr, out.data(), st.data(), len, win, win, 3, 0, 20, 0.f, 0);
    };
    platform_set_units(0);
    {
        orvt::LogCapture log;
        EXPECT_EQ(v3(s.i1.data(), 128, f.data(), n, 7, 256), 3);  // stride below the width
        EXPECT_EQ(v3(s.i1.data(), 0, f.data(), 0, 7), 3);
        EXPECT_EQ(v3(s.i1.data(), 0, nullptr, n, 9), 3);
        EXPECT_EQ(log.count("in: orvTrackLKOpticalFlowu8_v3", 2), 3u) << log.dump();
    }
    for (float v : out) EXPECT_EQ(v, -3.f);
    for (int32_t v : st) EXPECT_EQ(v, 9);
    // Refused memory: 5, nothing written, on the fixed-point and float paths.
    for (int32_t win : {7, 15})
        for (uint32_t nth : {1u, 2u, 3u}) {
            orvt::LogCapture log;
            std::fill(out.begin(), out.end(), -3.f);
            std::fill(st.begin(), st.end(), 9);
            platform_heap_refuse_nth(nth);
            const int rc = v3(s.i1.data(), 0, f.data(), n, win);
            platform_heap_refuse_nth(0);
            if (rc == 0) continue;  // fewer allocations than nth
            EXPECT_EQ(rc, 5) << win << " " << nth;
            if (win == 7) {
                EXPECT_TRUE(log.has(" orvTrackLKOpticalFlowu8_v3: Malloc Failure!", 4)) << log.dump();
            }
            for (float v : out) EXPECT_EQ(v, -3.f);
            for (int32_t v : st) EXPECT_EQ(v, 9);
        }
    // The first version: featureLen 0 is silent, a null pointer reported.
    std::fill(out.begin(), out.end(), -3.f);
    {
        orvt::LogCapture log;
        orvTrackLKOpticalFlowu8(s.i1.data(), s.i2.data(), s.w, s.h, s.p1.v1.data(), s.p2.v1.data(), nullptr, nullptr,
                                f.data(), out.data(), st.data(), 0, 7, 7, 20, 3, 0, 0, 0, 0);
        EXPECT_EQ(log.count("Assert failure"), 0u);
        orvTrackLKOpticalFlowu8(s.i1.data(), s.i2.data(), s.w, s.h, nullptr, s.p2.v1.data(), nullptr, nullptr,
                                f.data(), out.data(), st.data(), n, 7, 7, 20, 3, 0, 0, 0, 0);
        EXPECT_EQ(log.count("in: orvTrackLKOpticalFlowu8", 2), 1u) << log.dump();
    }
    for (float v : out) EXPECT_EQ(v, -3.f);
    // A refused buffer on the first version's float path: start positions, lost.
    platform_heap_refuse_all(1);
    orvTrackLKOpticalFlowf32(s.i1.data(), s.i2.data(), s.w, s.h, s.p1.v1.data(), s.p2.v1.data(), nullptr, nullptr,
                             f.data(), out.data(), st.data(), n, 15, 15, 20, 3, 0, 0, 0, 0);
    platform_heap_refuse_all(0);
    EXPECT_EQ(out, f);
    for (int32_t v : st) EXPECT_EQ(v, -4);
}

// The Q16 patch sampling, bit for bit, against its definition pixel by
// pixel: whole and fractional offsets in each direction, inside the level
// and over its edges (replicated).
TEST_F(LkFlow, FixedPatchSamplingIsItsDefinition) {
    Rng rng(3501);
    GuardedImage img(40, 30, 48);
    img.fillRandom(rng);
    const auto rnd16 = [](int64_t a) { return int32_t(std::clamp<int64_t>((a + 32768) >> 16, INT32_MIN, INT32_MAX)); };
    orvt::forEachTarget([&](const char* target) {
    for (int trial = 0; trial < 600; ++trial) {
        const int32_t n = 7 + 2 * (trial % 3);
        int32_t cx = int32_t(rng.range(-12 * 65536, 52 * 65536)), cy = int32_t(rng.range(-12 * 65536, 42 * 65536));
        if (trial % 4 == 1) cx &= ~0xffff;
        if (trial % 4 == 2) cy &= ~0xffff;
        if (trial % 8 == 3) cx &= ~0xffff, cy &= ~0xffff;
        std::vector<int32_t> q(size_t(n) * (n + 1), 0x5A5A5A5A);
        getRectSubPix_asm(img.data(), q.data(), 40, 30, uint32_t(n), uint32_t(n), cx, cy, img.stride());
        const int64_t tx = int64_t(cx) - int64_t((n - 1) / 2) * 65536, ty = int64_t(cy) - int64_t((n - 1) / 2) * 65536;
        const int64_t ix = tx >> 16, iy = ty >> 16;
        const uint32_t fx = uint32_t(tx & 0xffff), fy = uint32_t(ty & 0xffff);
        const auto px = [&](int64_t x, int64_t y) {
            return uint32_t(img.data()[size_t(std::clamp<int64_t>(y, 0, 29)) * img.stride() + size_t(std::clamp<int64_t>(x, 0, 39))]);
        };
        const int64_t wx1 = (65536 - fx) >> 1, wx2 = fx >> 1, wy1 = (65536 - fy) >> 1, wy2 = fy >> 1;
        for (int32_t r = 0; r < n; ++r)
            for (int32_t c = 0; c < n; ++c) {
                const int64_t x = ix + c, y = iy + r;
                int32_t want;
                if (fx == 0 && fy == 0)
                    want = int32_t(px(x, y) << 16);
                else if (fx == 0)
                    want = int32_t((65536 - fy) * px(x, y) + fy * px(x, y + 1));
                else if (fy == 0)
                    want = int32_t(2 * (wx1 * px(x, y) + wx2 * px(x + 1, y)));
                else
                    want = int32_t(uint32_t(uint64_t(int64_t(rnd16(4 * (wx1 * px(x, y) + wx2 * px(x + 1, y)) * wy1)) +
                                                     rnd16(4 * (wx1 * px(x, y + 1) + wx2 * px(x + 1, y + 1)) * wy2))));
                ASSERT_EQ(q[size_t(r) * (n + 1) + c], want) << target << " " << trial << " " << c << "," << r;
            }
        for (int32_t r = 0; r < n; ++r) ASSERT_EQ(q[size_t(r) * (n + 1) + n], 0x5A5A5A5A) << target << " spare " << r;
    }
    });
}

// The Q16 kernels approximate the floating-point sampling and derivatives.
TEST_F(LkFlow, FixedKernelsFollowTheFloatForms) {
    Rng rng(35);
    GuardedImage img(40, 30, 48);
    img.fillRandom(rng);
    for (int trial = 0; trial < 400; ++trial) {
        const int32_t n = trial % 3 == 0 ? 7 : trial % 3 == 1 ? 9 : 11;
        const int32_t cx = int32_t(rng.range(-12 * 65536, 52 * 65536)), cy = int32_t(rng.range(-12 * 65536, 42 * 65536));
        std::vector<int32_t> q(size_t(n) * (n + 1), 0x5A5A5A5A);
        getRectSubPix_asm(img.data(), q.data(), 40, 30, uint32_t(n), uint32_t(n), cx, cy, img.stride());
        std::vector<float> r(size_t(n) * n);
        ASSERT_EQ(orv::getRectSubPixC(img.data(), 40, 30, img.stride(), r.data(), n, n, float(cx) / 65536.f,
                                      float(cy) / 65536.f),
                  0);
        for (int32_t y = 0; y < n; ++y) {
            for (int32_t x = 0; x < n; ++x)
                ASSERT_NEAR(q[size_t(y) * (n + 1) + x] / 65536.0, r[size_t(y) * n + x], 0.02)
                    << trial << " " << x << " " << y;
            EXPECT_EQ(q[size_t(y) * (n + 1) + n], 0x5A5A5A5A);  // the row's spare value
        }
    }
    for (uint32_t winW : {7u, 9u}) {
        const uint32_t P = winW + 2;
        std::vector<int32_t> patch(size_t(P) * (winW + 3));
        std::vector<float> fp(size_t(P) * P);
        for (uint32_t y = 0; y < P; ++y)
            for (uint32_t x = 0; x < P; ++x) {
                const int32_t v = int32_t(rng.range(0, 255 * 65536));
                patch[size_t(y) * (winW + 3) + x] = v;
                fp[size_t(y) * P + x] = float(v) / 65536.f;
            }
        std::vector<int32_t> ix(size_t(winW) * (winW + 1)), iy(ix.size());
        std::vector<float> fx(size_t(winW) * winW), fy(fx.size()), tmp(2 * P);
        calcIxIy_asm(patch.data(), ix.data(), iy.data(), winW);
        orv::calcIxIyC(fp.data(), fx.data(), fy.data(), tmp.data(), int32_t(P), int32_t(P));
        for (uint32_t y = 0; y < winW; ++y)
            for (uint32_t x = 0; x < winW; ++x) {
                EXPECT_NEAR(ix[y * (winW + 1) + x] / 65536.0, fx[y * winW + x], 0.01);
                EXPECT_NEAR(iy[y * (winW + 1) + x] / 65536.0, fy[y * winW + x], 0.01);
            }
        // The sums: exact 64-bit sums rounded by 2^-24.
        std::vector<int32_t> J(size_t(winW) * (winW + 1));
        for (auto& v : J) v = int32_t(rng.range(0, 255 * 65536));
        int64_t s[5] = {};
        const uint32_t w = winW - 2, h = winW - 1;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const int64_t d = int64_t(patch[(y + 1) * (winW + 3) + x + 1]) - J[y * (winW + 1) + x];
                const int64_t gx = ix[y * (winW + 1) + x], gy = iy[y * (winW + 1) + x];
                s[0] += d * gx, s[1] += d * gy, s[2] += gx * gx, s[3] += gx * gy, s[4] += gy * gy;
            }
        std::vector<int32_t> J2 = J;
        calcbxbyGxGy_asm(patch.data() + winW + 4, J.data(), ix.data(), iy.data(), w - 1, h - 1, winW + 3, winW + 1);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(J[size_t(k)], int32_t((s[k] + (1 << 23)) >> 24)) << k;
        calcbxby_asm(patch.data() + winW + 4, J2.data(), ix.data(), iy.data(), w - 1, h - 1, winW + 3, winW + 1);
        EXPECT_EQ(J2[0], J[0]);
        EXPECT_EQ(J2[1], J[1]);
    }
}

// ---- the vector tracker ----

TEST_F(LkFlow, VectorTrackerRecoversMotions) {
    for (const Motion& m : kMotions) {
        SCOPED_TRACE(&m - kMotions);
        Scene s(384, 256, m, 0);  // 128-aligned with units: the vector tracker
        const auto f = grid(384, 256, 28, 23);
        for (int32_t win : {15, 21, 29}) {
            orvt::LogCapture log;
            const Track v = track(Entry::V3, s, f, win);
            EXPECT_EQ(v.rc, 0);
            EXPECT_TRUE(log.has("orvTrackLKOpticalFlowu8_v3 using WMU implementation: width = 384", 2)) << log.dump();
            // Q7 samples add their rounding to the estimator's bias.
            expectTracked(v, f, m, 1.5 * tolerance(m, win), 1, "vector window " + std::to_string(win));
            // Within the Q7 rounding of the floating-point tracker.
            const Track fl = track(Entry::F32, s, f, win);
            for (size_t k = 0; k < f.size(); ++k) EXPECT_NEAR(v.out[k], fl.out[k], 0.03) << k;
        }
    }
}

// Every worker count and reservation, below and at the pool
// threshold, on every Highway target: the bits of one run.
TEST_F(LkFlow, VectorPathsAgreeBitForBit) {
    Scene s(384, 256, shift(2.3, -1.6), 0);
    for (uint32_t count : {3u, 19u, 20u, 80u, 200u}) {
        std::vector<float> f = grid(384, 256, 6, 7);
        f.resize(2 * size_t(count));
        for (int32_t win : {15, 28}) {
            const Track ref = track(Entry::V3, s, f, win);
            orvt::forEachTarget([&](const char* target) {
                orvt::forEachPath(
                    [&](const orvt::PathConfig& p) {
                        EXPECT_TRUE(sameBits(track(Entry::V3, s, f, win), ref))
                            << target << " " << p.name << " count " << count << " window " << win;
                    },
                    {orvt::k1Worker, orvt::k2Workers, orvt::k4Workers, orvt::k7Workers, orvt::k16Workers,
                     orvt::k3ReservedThreads});
            });
        }
    }
}

// Without a context the scalar fallbacks run (the tracker asks for the
// 128-byte mode only, so a platform that grants only 64-byte contexts gives
// none): their own bits on every worker count, still tracking (at one
// sixteenth of the determinant's scale).
TEST_F(LkFlow, VectorTrackerWithoutContexts) {
    const Motion m = shift(1.4, 2.2);
    Scene s(256, 192, m, 0);
    const auto f = grid(256, 192, 30, 19);
    platform_fail_lock_modes(4);
    const Track ref = track(Entry::V3, s, f, 15);
    expectTracked(ref, f, m, 0.25, 1, "fallbacks");
    for (uint32_t wk : {1u, 3u, 16u}) {
        platform_set_workers(wk);
        platform_fail_lock_modes(4);
        EXPECT_TRUE(sameBits(track(Entry::V3, s, f, 15), ref)) << wk;
    }
    // Some workers without a context: every feature still tracked.
    platform_reset();
    platform_fail_lock_threads(0x5);
    expectTracked(track(Entry::V3, s, f, 15), f, m, 0.25, 1, "some fallbacks");
}

TEST_F(LkFlow, VectorChecksAndRefusals) {
    Scene s(128, 96, shift(1, 1), 0);
    const auto f = grid(128, 96, 20, 17);
    const int32_t n = int32_t(f.size() / 2);
    std::vector<float> out(f.size(), -3.f);
    std::vector<int32_t> st(size_t(n), 9);
    auto v3 = [&](uint32_t w, uint32_t stride, const float* xy, int32_t len) {
        return orvTrackLKOpticalFlowu8_v3(s.i1.data(), s.i2.data(), w, s.h, stride, s.p1.v2.data(), s.p2.v2.data(),
                                          xy, nullptr, out.data(), st.data(), len, 15, 15, 3, 0, 20, 0.f, 0);
    };
    {
        orvt::LogCapture log;
        EXPECT_EQ(v3(256, 128, f.data(), n), 3);
        EXPECT_EQ(v3(128, 0, f.data(), 0), 3);
        EXPECT_EQ(v3(128, 0, nullptr, n), 3);
        EXPECT_EQ(log.count("in: orvTrackLKOpticalFlowu8_v3_WMU", 2), 3u) << log.dump();
    }
    for (uint32_t nth : {1u, 2u, 3u}) {
        orvt::LogCapture log;
        platform_heap_refuse_nth(nth);
        const int rc = v3(128, 0, f.data(), n);
        platform_heap_refuse_nth(0);
        if (rc == 0) continue;
        EXPECT_EQ(rc, 5);
        EXPECT_TRUE(log.has(" orvTrackLKOpticalFlowu8_v3: Malloc Failure!", 4)) << log.dump();
        for (float v : out) EXPECT_EQ(v, -3.f);
        for (int32_t v : st) EXPECT_EQ(v, 9);
    }
    const platform_counts c = orvt::counts();
    EXPECT_EQ(c.prepares, c.cleanups);
}

TEST_F(LkFlow, VectorKernelsFollowTheirCForms) {
    Rng rng(3513);
    GuardedImage img(45, 33, 52);
    img.fillRandom(rng);
    orvt::forEachTarget([&](const char* target) {
        for (int t = 0; t < 300; ++t) {
            const uint32_t pitch = t % 2 ? 32 : 16;
            const uint32_t W = 1 + 2 * uint32_t(rng.range(0, pitch == 32 ? 15 : 7)), H = 1 + 2 * uint32_t(rng.range(0, 15));
            const int32_t cx = int32_t(rng.range(-10 * 65536, 55 * 65536)), cy = int32_t(rng.range(-10 * 65536, 43 * 65536));
            std::vector<int16_t> a(size_t(H + 1) * pitch, 0x1234), b = a;
            if (pitch == 32)
                getRectSubPix16_asm_128(img.data(), a.data(), 45, 33, W, H, cx, cy, img.stride());
            else
                getRectSubPix16_asm_64(img.data(), a.data(), 45, 33, W, H, cx, cy, img.stride());
            orv::lkSample16C(img.data(), b.data(), 45, 33, W, H, cx, cy, img.stride(), pitch);
            ASSERT_EQ(a, b) << target << " " << W << "x" << H;
            // Derivatives of a patch of Q7 values, sums over a part of it.
            const uint32_t win = pitch == 32 ? 1 + 2 * uint32_t(rng.range(1, 14)) : 1 + 2 * uint32_t(rng.range(1, 6));
            std::vector<int16_t> P(size_t(win + 3) * pitch), ix(size_t(win + 1) * pitch, 7), iy(ix), cx2(ix), cy2(ix);
            for (auto& v : P) v = int16_t(rng.range(0, 255 * 128));
            if (pitch == 32)
                calcIxIy16_asm_128(P.data(), ix.data(), iy.data(), win);
            else
                calcIxIy16_asm_64(P.data(), ix.data(), iy.data(), win);
            orv::lkIxIy16C(P.data(), cx2.data(), cy2.data(), win, pitch);
            ASSERT_EQ(ix, cx2) << target << " window " << win;
            ASSERT_EQ(iy, cy2) << target << " window " << win;
            const uint32_t w = uint32_t(rng.range(1, win)), h = uint32_t(rng.range(1, win));
            int32_t r1[5] = {}, r2[5] = {}, r3[2] = {};
            const int16_t* I = P.data() + pitch + 1;
            if (pitch == 32) {
                calcbxbyGxGy16_asm_128(I, b.data(), ix.data(), iy.data(), w, std::min(h, H), r1);
                calcbxby16_asm_128(I, b.data(), ix.data(), iy.data(), w, std::min(h, H), r3);
            } else {
                calcbxbyGxGy16_asm_64(I, b.data(), ix.data(), iy.data(), std::min(w, W), std::min(h, H), r1);
                calcbxby16_asm_64(I, b.data(), ix.data(), iy.data(), std::min(w, W), std::min(h, H), r3);
            }
            orv::lkSums16C(I, b.data(), ix.data(), iy.data(), pitch == 32 ? w : std::min(w, W), std::min(h, H), pitch,
                           true, r2);
            for (int k = 0; k < 5; ++k) ASSERT_EQ(r1[k], r2[k]) << target << " sum " << k;
            ASSERT_EQ(r3[0], r2[0]);
            ASSERT_EQ(r3[1], r2[1]);
        }
    });
    EXPECT_TRUE(orvt::intact(img));
}

}  // namespace
