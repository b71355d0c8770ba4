// Lucas-Kanade trackers beside OpenCV's pyramidal tracker: 640x480 and
// 1920x1080, 3-level pyramids, 500 and 2000 features, 1 and 4 workers; the
// floating-point and vector trackers with 15x15 windows, the fixed-point
// tracker with 9x9 windows (the largest it takes), OpenCV with each window,
// the same levels, 20 iterations and a 0.03 px stop.
#include <cmath>
#include <vector>

#include "bench_util.h"
#include "orvik.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/video/tracking.hpp>
#endif

namespace {

// Times feature trackers on a synthetic image pair with a known shift. Frames builds both images,
// their pyramids and the feature grid before timing starts, and each benchmark then tracks all the
// features once per iteration. Runs that share a window size share a label, which sets the
// library's variants beside OpenCV's. No byte rate is reported, so the results are times per call.
// kLevels fixes the pyramid depth for the library and OpenCV alike.
constexpr uint32_t kLevels = 3;

// Two frames of a smooth texture, the second moved by (1.7, -1.2), their
// pyramids and a grid of features.
struct Frames {
    uint32_t w, h;
    orvb::Plane a, b;
    std::vector<orvPyrLevel_v2> p1, p2;
    std::vector<orvPyrLevel> q1, q2;
    std::vector<float> xy;
    Frames(uint32_t w, uint32_t h, uint32_t n) : w(w), h(h), a(w, h), b(w, h), p1(kLevels), p2(kLevels), q1(kLevels), q2(kLevels) {
        // Sums 16 sine waves around mid-grey 128, each in a different direction and with
        // frequencies from 0.06 to 0.21 radians per pixel. Their joint swing can reach 176, so the
        // sum is clamped to 0..255 before rounding.
        auto tex = [](double x, double y) {
            double v = 128;
            for (int k = 0; k < 16; ++k) {
                const double d = k * 2.39996, f = 0.06 + 0.01 * k;
                v += 11 * std::sin(f * (std::cos(d) * x + std::sin(d) * y) + 0.7 * k);
            }
            return uint8_t(std::lround(std::fmin(std::fmax(v, 0.0), 255.0)));
        };
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                a.data[size_t(y) * a.stride + x] = tex(x, y);
                // The texture is a function of real coordinates, so the shift is exact and needs
                // no interpolation. What lies at (20.3, 20.6) in a appears at (22.0, 19.4) in b,
                // since 22.0 - 1.7 = 20.3 and 19.4 + 1.2 = 20.6.
                b.data[size_t(y) * b.stride + x] = tex(x - 1.7, y + 1.2);
            }
        // The tuples hold pointers because an initializer list copies its elements; with plain
        // values the loop would fill copies and leave the members untouched.
        for (auto [img, p, q] : {std::tuple{&a, &p1, &q1}, std::tuple{&b, &p2, &q2}}) {
            orvPyramidAllocate_v2(p->data(), w, h, img->stride, 1, kLevels, 0);
            orvPyramidCreateu8_v2(img->data, w, h, img->stride, kLevels, p->data());
            (*p)[0].stride = img->stride;
            for (uint32_t l = 0; l < kLevels; ++l) (*q)[l] = {(*p)[l].ptr, (*p)[l].width, (*p)[l].height};
        }
        // Picks a grid with roughly the image's aspect ratio and at least n places. For 500
        // features at 640x480, the square root of 666.7 is 25.8, giving 26 columns and (500 + 25)
        // / 26 = 20 rows, or 520 places.
        const uint32_t cols = uint32_t(std::sqrt(double(n) * w / h)) + 1;
        const uint32_t rows = (n + cols - 1) / cols;
        for (uint32_t i = 0; i < n; ++i) {
            // Features start 20 pixels in from the left and top and stop short of the same margin
            // on the far sides. The added 0.3 and 0.6 start the grid between pixels, so trackers
            // must work at fractional positions.
            xy.push_back(20.f + float(i % cols) * float(w - 40) / float(cols) + 0.3f);
            xy.push_back(20.f + float(i / cols) * float(h - 40) / float(rows) + 0.6f);
        }
    }
    // The pyramid levels are raw pointers released here, so a Frames must not be copied: both
    // copies would release the same levels.
    ~Frames() {
        orvPyramidDelete_v2(p1.data(), kLevels, 1);
        orvPyramidDelete_v2(p2.data(), kLevels, 1);
    }
};

// Registers eight runs: two feature counts, two worker counts and two sizes. Wall time is used
// because the calling thread's CPU time would leave out work done by other workers.
void args(benchmark::internal::Benchmark* b) {
    for (int n : {500, 2000})
        for (int wk : {1, 4}) {
            b->Args({640, 480, wk, n});
            b->Args({1920, 1080, wk, n});
        }
    b->ArgNames({"w", "h", "workers", "features"});
    b->UseRealTime();
}

// The floating-point tracker (v3 without 128-byte units on a window the
// fixed-point tracker does not take): on the caller's thread.
void orvTrackLKOpticalFlowu8_v3_float15(benchmark::State& s) {
    orvb::label(s, "orvTrackLKOpticalFlowu8_v3 15x15", "orvik float");
    orvb::setThreads(int(s.range(2)));
    platform_set_units(0);
    Frames f(uint32_t(s.range(0)), uint32_t(s.range(1)), uint32_t(s.range(3)));
    const int32_t n = int32_t(f.xy.size() / 2);
    std::vector<float> out(f.xy.size());
    std::vector<int32_t> st(static_cast<size_t>(n));
    for (auto _ : s) {
        orvTrackLKOpticalFlowu8_v3(f.a.data, f.b.data, f.w, f.h, f.a.stride, f.p1.data(), f.p2.data(), f.xy.data(),
                                   nullptr, out.data(), st.data(), n, 15, 15, int32_t(kLevels), 0, 20, 0.f, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(orvTrackLKOpticalFlowu8_v3_float15)->Apply(args);

// The vector tracker: v3 on 128-byte aligned images with units (pool by
// features), with a 15 x 15 and a 9 x 9 window.
template <int Win>
void orvTrackLKOpticalFlowu8_v3_vector(benchmark::State& s) {
    orvb::label(s, Win == 15 ? "orvTrackLKOpticalFlowu8_v3 15x15" : "orvTrackLKOpticalFlowu8_v3 9x9", "orvik vector");
    orvb::setThreads(int(s.range(2)));
    Frames f(uint32_t(s.range(0)), uint32_t(s.range(1)), uint32_t(s.range(3)));
    const int32_t n = int32_t(f.xy.size() / 2);
    std::vector<float> out(f.xy.size());
    std::vector<int32_t> st(static_cast<size_t>(n));
    for (auto _ : s) {
        orvTrackLKOpticalFlowu8_v3(f.a.data, f.b.data, f.w, f.h, f.a.stride, f.p1.data(), f.p2.data(), f.xy.data(),
                                   nullptr, out.data(), st.data(), n, Win, Win, int32_t(kLevels), 0, 20, 0.f, 0);
        benchmark::ClobberMemory();
    }
}
// The explicit name replaces the one made from the template instance, which would contain angle
// brackets.
BENCHMARK(orvTrackLKOpticalFlowu8_v3_vector<15>)->Name("orvTrackLKOpticalFlowu8_v3_vector15")->Apply(args);
BENCHMARK(orvTrackLKOpticalFlowu8_v3_vector<9>)->Name("orvTrackLKOpticalFlowu8_v3_vector9")->Apply(args);

// The fixed-point tracker: v3 without 128-byte units (pool by features).
void orvTrackLKOpticalFlowu8_v3_fixed9(benchmark::State& s) {
    orvb::label(s, "orvTrackLKOpticalFlowu8_v3 9x9", "orvik fixed");
    orvb::setThreads(int(s.range(2)));
    platform_set_units(0);
    Frames f(uint32_t(s.range(0)), uint32_t(s.range(1)), uint32_t(s.range(3)));
    const int32_t n = int32_t(f.xy.size() / 2);
    std::vector<float> out(f.xy.size());
    std::vector<int32_t> st(static_cast<size_t>(n));
    for (auto _ : s) {
        orvTrackLKOpticalFlowu8_v3(f.a.data, f.b.data, f.w, f.h, f.a.stride, f.p1.data(), f.p2.data(), f.xy.data(),
                                   nullptr, out.data(), st.data(), n, 9, 9, int32_t(kLevels), 0, 20, 0.f, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(orvTrackLKOpticalFlowu8_v3_fixed9)->Apply(args);

#if ORVIK_HAVE_OPENCV
template <int Win>
void cv_calcOpticalFlowPyrLK(benchmark::State& s) {
    orvb::label(s, Win == 15 ? "orvTrackLKOpticalFlowu8_v3 15x15" : "orvTrackLKOpticalFlowu8_v3 9x9", "opencv");
    orvb::setThreads(int(s.range(2)));
    Frames f(uint32_t(s.range(0)), uint32_t(s.range(1)), uint32_t(s.range(3)));
    std::vector<cv::Mat> py1, py2;
    for (uint32_t l = 0; l < kLevels; ++l)
        for (auto [p, out] : {std::pair{&f.p1, &py1}, std::pair{&f.p2, &py2}}) {
            const orvPyrLevel_v2& r = (*p)[l];
            cv::Mat framed;
            // Given a ready-made pyramid, OpenCV's tracker expects at least a window's width of
            // real pixels around each level. With a window of 15, a 640x480 level is copied into a
            // 670x510 buffer.
            cv::copyMakeBorder(cv::Mat(int(r.height), int(r.width), CV_8U, r.ptr, r.stride), framed, Win, Win, Win,
                               Win, cv::BORDER_REFLECT_101);
            // Stores a view of the level inside its frame. The view shares ownership of the
            // buffer, so the pixels survive when framed goes out of scope.
            out->push_back(framed(cv::Rect(Win, Win, int(r.width), int(r.height))));
        }
    std::vector<cv::Point2f> p0, p1;
    for (size_t i = 0; i < f.xy.size(); i += 2) p0.emplace_back(f.xy[i], f.xy[i + 1]);
    std::vector<uchar> st;
    std::vector<float> err;
    for (auto _ : s) {
        // OpenCV's level argument is the index of the top level, not a count, so 3 levels are
        // passed as 2.
        cv::calcOpticalFlowPyrLK(py1, py2, p0, p1, st, err, cv::Size(Win, Win), int(kLevels) - 1,
                                 cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.03));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(cv_calcOpticalFlowPyrLK<15>)->Apply(args);
BENCHMARK(cv_calcOpticalFlowPyrLK<9>)->Apply(args);
#endif

}  // namespace

BENCHMARK_MAIN();
