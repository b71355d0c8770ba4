// Sub-pixel refinement: corners of synthetic images with known sub-pixel
// positions, against cv::cornerSubPix where installed; the same result on
// the caller's thread and the pool; the patch sampling against its
// bilinear definition; checks, drift and the stop rule.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::Rng;

// A checkerboard of `cell` pixels whose crossings lie at (ox + i cell, oy +
// j cell), anti-aliased by supersampling: the crossings are sub-pixel.
std::vector<uint8_t> board(uint32_t w, uint32_t h, double ox, double oy, double cell) {
    std::vector<uint8_t> img(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            int on = 0;
            for (int sy = 0; sy < 8; ++sy)
                for (int sx = 0; sx < 8; ++sx) {
                    const double px = x + (sx + 0.5) / 8 - ox, py = y + (sy + 0.5) / 8 - oy;
                    on += (int(std::floor(px / cell)) + int(std::floor(py / cell))) & 1;
                }
            img[size_t(y) * w + x] = uint8_t(30 + on * 190 / 64);
        }
    return img;
}

class SubPixTest : public orvt::PlatformTest {};

struct Crossings {
    std::vector<uint32_t> start;  // integer starts, up to one pixel off
    std::vector<double> truth;
};

// Crossings (x, y) = (ox + i cell, oy + j cell) of a 200 x 160 board, in
// pixel-centre coordinates (pixel x covers x - 0.5 .. x + 0.5).
Crossings crossings(double ox, double oy, double cell, Rng& rng) {
    Crossings c;
    for (double y = oy + cell; y < 160 - 12; y += cell)
        for (double x = ox + cell; x < 200 - 12; x += cell) {
            c.truth.insert(c.truth.end(), {x - 0.5, y - 0.5});
            c.start.push_back(uint32_t(std::lround(x - 0.5) + rng.range(-1, 1)));
            c.start.push_back(uint32_t(std::lround(y - 0.5) + rng.range(-1, 1)));
        }
    return c;
}

TEST_F(SubPixTest, CheckerboardCrossingsOnEveryPath) {
    Rng rng(34201);
    const auto img = board(200, 160, 10.3, 7.6, 16);
    const Crossings c = crossings(10.3, 7.6, 16, rng);
    const uint32_t n = uint32_t(c.start.size() / 2);
    ASSERT_GT(n, 10u);
    std::vector<float> ref(2 * n);
    ASSERT_EQ(orvCornerRefineSubPixu8(img.data(), 200, 160, 200, 5, 5, 40, 0.001f, c.start.data(), n, ref.data()), 0);
    // Within the bias of a 5-pixel half-window on anti-aliased edges (the
    // comparison with cv::cornerSubPix below is the tight one), and much
    // nearer than the start.
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_NEAR(ref[2 * i], c.truth[2 * i], 0.15) << i;
        EXPECT_NEAR(ref[2 * i + 1], c.truth[2 * i + 1], 0.15) << i;
    }
    // The pool and the caller's thread (10 corners or fewer) alike.
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        for (uint32_t count : {n, 10u, 11u, 1u}) {
            std::vector<float> got(2 * count + 4, -1.f);
            ASSERT_EQ(orvCornerRefineSubPixu8(img.data(), 200, 160, 0, 5, 5, 40, 0.001f, c.start.data(), count,
                                              got.data()),
                      0);
            for (uint32_t i = 0; i < 2 * count; ++i) ASSERT_EQ(got[i], ref[i]) << path.name << " " << i;
            for (uint32_t i = 2 * count; i < got.size(); ++i) ASSERT_EQ(got[i], -1.f);
        }
    });
}

TEST_F(SubPixTest, DriftStopAndBorders) {
    // A flat window: singular from the first step, reported at its start.
    std::vector<uint8_t> flat(64 * 64, 90);
    const uint32_t s2[2] = {20, 21};
    float out[4];
    ASSERT_EQ(orvCornerRefineSubPixu8(flat.data(), 64, 64, 64, 4, 4, 10, 0.1f, s2, 1, out), 0);
    EXPECT_EQ(out[0], 20.f);
    EXPECT_EQ(out[1], 21.f);
    // A start 4 pixels from a crossing with a half-window of 2: the estimate
    // runs to the crossing, beyond the half-window, and the start is reported.
    const auto b = board(120, 100, 10.4, 10.7, 20);
    const uint32_t far[2] = {34, 34};  // the crossing at about (29.9, 30.2)
    ASSERT_EQ(orvCornerRefineSubPixu8(b.data(), 120, 100, 120, 6, 6, 50, 0.001f, far, 1, out), 0);
    EXPECT_NEAR(out[0], 29.9, 0.1);
    ASSERT_EQ(orvCornerRefineSubPixu8(b.data(), 120, 100, 120, 2, 2, 50, 0.001f, far, 1, out), 0);
    EXPECT_TRUE((out[0] == 34.f && out[1] == 34.f) || (std::fabs(out[0] - 34.f) <= 2 && std::fabs(out[1] - 34.f) <= 2));
    // A corner at the image corner samples replicated pixels (no fault).
    Rng rng(34202);
    std::vector<uint8_t> noise(40 * 30);
    rng.fill(noise.data(), noise.size());
    const uint32_t s3[4] = {0, 0, 39, 29};
    ASSERT_EQ(orvCornerRefineSubPixu8(noise.data(), 40, 30, 40, 4, 4, 5, 0.01f, s3, 2, out), 0);
    for (float v : out) EXPECT_TRUE(std::isfinite(v));
    // A large stop distance stops after one step: as maxIterations 1.
    const uint32_t s4[2] = {30, 30};
    float one[2], big[2];
    ASSERT_EQ(orvCornerRefineSubPixu8(b.data(), 120, 100, 120, 5, 5, 1, 0.5f, s4, 1, one), 0);
    ASSERT_EQ(orvCornerRefineSubPixu8(b.data(), 120, 100, 120, 5, 5, 30, 100.f, s4, 1, big), 0);
    EXPECT_EQ(one[0], big[0]);
    EXPECT_EQ(one[1], big[1]);
}

TEST_F(SubPixTest, ChecksInOrder) {
    std::vector<uint8_t> img(40 * 30, 1);
    const uint32_t s[2] = {10, 10};
    float out[2] = {-1, -1};
    EXPECT_EQ(orvCornerRefineSubPixu8(nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, nullptr), 0);  // no corners
    struct Bad {
        const uint8_t* src;
        uint32_t w, h, stride, bw, bh, it;
        float stop;
        const uint32_t* in;
        float* o;
    };
    const Bad bads[] = {{img.data(), 40, 30, 40, 37, 4, 5, 0.1f, s, out},  {img.data(), 40, 30, 39, 4, 4, 5, 0.1f, s, out},
                        {img.data(), 40, 30, 40, 4, 4, 5, 0.1f, s, nullptr}, {img.data(), 40, 30, 40, 4, 4, 5, 0.1f, nullptr, out},
                        {img.data(), 40, 30, 40, 4, 4, 5, 0.f, s, out},      {img.data(), 40, 30, 40, 4, 4, 0, 0.1f, s, out},
                        {img.data(), 40, 30, 40, 4, 0, 5, 0.1f, s, out},     {img.data(), 40, 30, 40, 0, 4, 5, 0.1f, s, out},
                        {nullptr, 40, 30, 40, 4, 4, 5, 0.1f, s, out},        {img.data(), 40, 0, 40, 4, 4, 5, 0.1f, s, out},
                        {img.data(), 40, 30, 40, 4, 27, 5, 0.1f, s, out},    {img.data(), 40, 30, 40, 4, 4, 5, -1.f, s, out},
                        {img.data(), 40, 30, 40, 4, 4, 5, NAN, s, out}};
    for (size_t i = 0; i < std::size(bads); ++i) {
        const Bad& b = bads[i];
        orvt::LogCapture log;
        EXPECT_EQ(orvCornerRefineSubPixu8(b.src, b.w, b.h, b.stride, b.bw, b.bh, b.it, b.stop, b.in, 1, b.o), 3) << i;
        EXPECT_TRUE(log.has("in: orvCornerRefineSubPixu8", 2)) << i;
        EXPECT_EQ(out[0], -1.f);
    }
    // The limits themselves are accepted.
    EXPECT_EQ(orvCornerRefineSubPixu8(img.data(), 40, 30, 40, 36, 26, 2, 0.1f, s, 1, out), 0);
    platform_heap_refuse_all(1);
    EXPECT_EQ(orvCornerRefineSubPixu8(img.data(), 40, 30, 40, 4, 4, 2, 0.1f, s, 1, out), 5);
    platform_heap_refuse_all(0);
}

TEST_F(SubPixTest, PatchKernelIsBilinear) {
    Rng rng(34203);
    std::vector<uint8_t> img(50 * 20);
    rng.fill(img.data(), img.size());
    for (float a : {0.0001f, 0.25f, 0.5f, 0.9f})
        for (float b : {0.f, 0.3f, 0.75f}) {
            std::vector<float> out(12 * 5);
            getRectSubPix_float_asm(img.data() + 50 + 3, 50, out.data(), 12, 5, a, 1 - b, b, a * (1 - b), a * b, (1 - a) / a);
            for (uint32_t r = 0; r < 5; ++r)
                for (uint32_t c = 0; c < 12; ++c) {
                    const auto p = [&](uint32_t x, uint32_t y) { return double(img[size_t(1 + y) * 50 + 3 + x]); };
                    const double want = (1 - a) * ((1 - b) * p(c, r) + b * p(c, r + 1)) + a * ((1 - b) * p(c + 1, r) + b * p(c + 1, r + 1));
                    EXPECT_NEAR(out[r * 12 + c], want, 1e-3) << a << " " << b;
                }
        }
    std::vector<float> rows(3 * 8), d(2 * 8, 7.f);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = float(i * i % 17);
    const float k[3] = {-1.f, 0.f, 1.f};
    sepConvKernel3X_asm(rows.data(), 8 * 4, 6, 2, d.data(), k, 8 * 4);
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(d[r * 8 + x], rows[r * 8 + x + 2] - rows[r * 8 + x]);
}

// The refinement as defined, one element at a time: products and sums
// rounded one by one in row-major order, the derivative's multiply-adds
// fused.
void refineReference(const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride, uint32_t bw, uint32_t bh,
                     uint32_t maxIt, float stop, uint32_t cx, uint32_t cy, float* out) {
    const uint32_t winW = 2 * bw + 1, winH = 2 * bh + 1, pw = winW + 2, ph = winH + 2;
    const auto gauss = [](uint32_t b, int64_t i) { return std::exp(float(-(i * i)) * (1.0f / float(uint64_t(b) * b))); };
    std::vector<float> patch(size_t(pw) * ph), ix(size_t(winW) * winH);
    const float eps = stop * stop, x0 = float(cx), y0 = float(cy);
    float x = x0, y = y0;
    for (uint32_t k = 0;;) {
        const float left = x - float((winW + 1) / 2), top = y - float((winH + 1) / 2);
        const float fx = std::floor(left), fy = std::floor(top);
        const float a = std::max(left - fx, 0.0001f), b = top - fy, ra = (1 - a) / a;
        const int64_t px0 = int64_t(fx), py0 = int64_t(fy);
        const auto at = [&](int64_t xx, int64_t yy) {
            return float(src[size_t(std::clamp<int64_t>(yy, 0, height - 1)) * stride + size_t(std::clamp<int64_t>(xx, 0, width - 1))]);
        };
        for (uint32_t r = 0; r < ph; ++r) {
            const auto col = [&](int64_t xx) { return (1 - b) * at(xx, py0 + r) + b * at(xx, py0 + r + 1); };
            float prev = (1 - a) * col(px0);
            for (uint32_t c = 0; c < pw; ++c) {
                const float t = a * col(px0 + c + 1);
                patch[size_t(r) * pw + c] = prev + t;
                prev = t * ra;
            }
        }
        for (uint32_t r = 0; r < winH; ++r)
            for (uint32_t c = 0; c < winW; ++c) {
                const float* s = &patch[size_t(r + 1) * pw + c];
                ix[size_t(r) * winW + c] = std::fma(s[1], 0.f, std::fma(s[2], 1.f, s[0] * -1.f));
            }
        float A = 0, B = 0, C = 0, U = 0, V = 0;
        for (uint32_t r = 0; r < winH; ++r)
            for (uint32_t c = 0; c < winW; ++c) {
                const float m = gauss(bw, int64_t(c) - bw) * gauss(bh, int64_t(r) - bh);
                const float gx = ix[size_t(r) * winW + c];
                const float gy = patch[size_t(r + 2) * pw + c + 1] - patch[size_t(r) * pw + c + 1];
                const float px = float(int64_t(c) - bw), py = float(int64_t(r) - bh);
                const float gxx = m * gx * gx, gxy = m * gx * gy, gyy = m * gy * gy;
                A += gxx;
                B += gxy;
                C += gyy;
                U += gxx * px + gxy * py;
                V += gxy * px + gyy * py;
            }
        const float D = A * C - B * B;
        if (std::fabs(D) > 1.4210855e-14f) {
            const float q = 1.0f / D;
            const float nx = x + C * q * U - B * q * V;
            y = y - B * q * U + A * q * V;
            x = nx;
        }
        if (++k >= maxIt) break;
        const float dx = x - x0, dy = y - y0;
        if (!(dx * dx + dy * dy > eps)) break;
    }
    const bool near = std::fabs(x - x0) <= float(bw) && std::fabs(y - y0) <= float(bh);
    out[0] = near ? x : x0;
    out[1] = near ? y : y0;
}

// Every target against the definition, bit for bit: boards and noise,
// window sizes whose rows are and are not whole vectors, corners inside
// and at the borders (replicated edges).
TEST_F(SubPixTest, EveryTargetGivesTheDefinitionsBits) {
    Rng rng(34205);
    const std::vector<uint8_t> img = board(97, 83, 10.3, 7.6, 13);
    std::vector<uint8_t> noisy = img;
    for (auto& v : noisy) v = uint8_t(std::clamp<int>(v + rng.range(-20, 20), 0, 255));
    struct Win { uint32_t bw, bh; };
    orvt::forEachTarget([&](const char* target) {
        for (const std::vector<uint8_t>* im : {&img, static_cast<const std::vector<uint8_t>*>(&noisy)})
            for (Win win : {Win{1, 1}, Win{2, 3}, Win{5, 5}, Win{7, 4}, Win{9, 9}, Win{12, 6}})
                for (int i = 0; i < 12; ++i) {
                    const uint32_t xy[2] = {uint32_t(rng.range(0, 96)), uint32_t(rng.range(0, 82))};
                    float got[2], want[2];
                    ASSERT_EQ(orvCornerRefineSubPixu8(im->data(), 97, 83, 97, win.bw, win.bh, 12, 0.001f, xy, 1, got), 0);
                    refineReference(im->data(), 97, 83, 97, win.bw, win.bh, 12, 0.001f, xy[0], xy[1], want);
                    ASSERT_EQ(std::memcmp(got, want, sizeof got), 0)
                        << target << " win " << win.bw << "x" << win.bh << " at " << xy[0] << "," << xy[1] << ": "
                        << got[0] << "," << got[1] << " vs " << want[0] << "," << want[1];
                }
    });
}

#if ORVIK_HAVE_OPENCV
// cv::cornerSubPix on the same crossings: the same algorithm, its own
// sampling and stop rule; converged corners agree closely.
TEST_F(SubPixTest, AgreesWithOpenCV) {
    Rng rng(34204);
    for (double ox : {5.2, 9.75})
        for (double oy : {6.5, 11.1}) {
            const auto img = board(200, 160, ox, oy, 18);
            const Crossings c = crossings(ox, oy, 18, rng);
            const uint32_t n = uint32_t(c.start.size() / 2);
            std::vector<float> got(2 * n);
            ASSERT_EQ(orvCornerRefineSubPixu8(img.data(), 200, 160, 200, 5, 5, 100, 0.0005f, c.start.data(), n, got.data()), 0);
            std::vector<cv::Point2f> pts;
            for (uint32_t i = 0; i < n; ++i) pts.emplace_back(float(c.start[2 * i]), float(c.start[2 * i + 1]));
            const cv::Mat m(160, 200, CV_8U, const_cast<uint8_t*>(img.data()));
            cv::cornerSubPix(m, pts, cv::Size(5, 5), cv::Size(-1, -1),
                             cv::TermCriteria(cv::TermCriteria::EPS | cv::TermCriteria::COUNT, 100, 1e-6));
            for (uint32_t i = 0; i < n; ++i) {
                EXPECT_NEAR(got[2 * i], pts[i].x, 0.01) << i;
                EXPECT_NEAR(got[2 * i + 1], pts[i].y, 0.01) << i;
            }
        }
}
#endif

}  // namespace
