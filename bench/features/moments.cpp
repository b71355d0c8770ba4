// Image moments (u8, f32), mean shift and adaptive tracking of a moving
// blob, beside cv::moments, cv::meanShift and cv::CamShift.
#include <cmath>
#include <vector>

#include "bench_util.h"
#include "orvik.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#endif

namespace {

// Times image moments on single planes, and two window trackers on a shared sequence of 100
// frames, each beside its OpenCV counterpart when that is built in. The moment benchmarks take
// width, height and thread count from the ranges that orvb::sizes applies, while the trackers take
// just a worker count as range 0. Both libraries' trackers start from kStart and feed the window
// found in one frame into the next. The label's first string pairs results, so an OpenCV or memcpy
// run carries the name of the orvik function it is compared with.
void Momentsu8(benchmark::State& s) {
    orvb::label(s, "orvImageMomentsu8", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1);
    orvMoments m;
    for (auto _ : s) {
        orvImageMomentsu8(a.data, w, h, a.stride, &m, 0);
        benchmark::DoNotOptimize(m);
    }
    orvb::setBytes(s, orvb::callBytes(w, h, {1}, 0));
}
BENCHMARK(Momentsu8)->Apply(orvb::sizes);

void Momentsf32(benchmark::State& s) {
    orvb::label(s, "orvImageMomentsf32", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    // The plane is sized in bytes, hence four per float, and a.stride is a byte distance too. The
    // fill below then writes real floats into it, w of them per row.
    orvb::Plane a(w * 4, h, 1);
    a.fillF32(w, h, 2);
    orvMoments m;
    for (auto _ : s) {
        orvImageMomentsf32(reinterpret_cast<const float*>(a.data), w, h, a.stride, &m, 0);
        benchmark::DoNotOptimize(m);
    }
    orvb::setBytes(s, orvb::callBytes(w, h, {4}, 0));
}
BENCHMARK(Momentsf32)->Apply(orvb::sizes);

// 100 frames of a blob moving along a circle, 640 x 480: the tracker
// follows it frame by frame from the last window.
struct Frames {
    static constexpr int kW = 640, kH = 480, kN = 100;
    std::vector<std::vector<uint8_t>> f;
    // Renders the whole sequence up front, so drawing costs nothing inside a timed loop as long as
    // frames() is called before it.
    Frames() {
        for (int i = 0; i < kN; ++i) {
            std::vector<uint8_t> img(kW * kH);
            // Frame 0 has its centre at (470, 240), inside the start window. A step of 0.06
            // radians moves the blob at most 9 pixels per frame, and the last angle, 99 * 0.06 =
            // 5.94, stops just short of a full turn.
            const double cx = 320 + 150 * std::cos(i * 0.06), cy = 240 + 120 * std::sin(i * 0.06);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const double dx = (x - cx) / 30, dy = (y - cy) / 18;
                    // A Gaussian with sigma 30 across and 18 down. The exponential never exceeds
                    // 1, so the rounded value stays within 0 to 255 and the cast loses nothing.
                    img[y * kW + x] = uint8_t(std::lround(255 * std::exp(-(dx * dx + dy * dy) / 2)));
                }
            f.push_back(std::move(img));
        }
    }
};
const Frames& frames() {
    // Built on the first call and shared by the tracking benchmarks in this program, which must
    // treat it as read-only.
    static const Frames f;
    return f;
}
// Spans x 440 to 520 and y 210 to 270, so its centre (480, 240) lies 10 pixels from the blob's in
// frame 0.
constexpr orvWindowRect kStart{440, 210, 80, 60};

void MeanShiftTrack(benchmark::State& s) {
    orvb::label(s, "orvMeanShiftu8", "orvik");
    orvb::setThreads(int(s.range(0)));
    const Frames& fr = frames();
    for (auto _ : s) {
        // The window is reset here, outside the frame loop, so each iteration tracks the same
        // path. Within the loop it is both input and result, which makes the frames
        // order-dependent.
        orvWindowRect r = kStart;
        for (const auto& f : fr.f) orvMeanShiftu8(f.data(), Frames::kW, Frames::kH, Frames::kW, &r, {10, 1.f});
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(MeanShiftTrack)->Arg(1)->Arg(4)->ArgName("workers")->UseRealTime();

void CamShiftTrack(benchmark::State& s) {
    orvb::label(s, "orvConAdaTracku8", "orvik");
    orvb::setThreads(int(s.range(0)));
    const Frames& fr = frames();
    for (auto _ : s) {
        orvWindowRect r = kStart;
        orvCircuBox box;
        // Same window hand-over as in MeanShiftTrack. The box is passed again for each frame, and
        // the one left after the last frame is what the benchmark keeps alive.
        for (const auto& f : fr.f) orvConAdaTracku8(f.data(), Frames::kW, Frames::kH, Frames::kW, &r, {10, 1.f}, &box);
        benchmark::DoNotOptimize(box);
    }
}
BENCHMARK(CamShiftTrack)->Arg(1)->Arg(4)->ArgName("workers")->UseRealTime();

#if ORVIK_HAVE_OPENCV
void cv_moments_u8(benchmark::State& s) {
    orvb::label(s, "orvImageMomentsu8", "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1);
    // A header over the plane's memory, not a copy, so the plane must outlive it and its stride
    // must be passed as the row step.
    cv::Mat m(h, w, CV_8U, a.data, a.stride);
    // With false, pixel values act as weights instead of being reduced to zero and non-zero.
    for (auto _ : s) benchmark::DoNotOptimize(cv::moments(m, false));
    orvb::setBytes(s, orvb::callBytes(w, h, {1}, 0));
}
BENCHMARK(cv_moments_u8)->Apply(orvb::sizes);

void cv_moments_f32(benchmark::State& s) {
    orvb::label(s, "orvImageMomentsf32", "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w * 4, h, 1);
    a.fillF32(w, h, 2);
    cv::Mat m(h, w, CV_32F, a.data, a.stride);
    for (auto _ : s) benchmark::DoNotOptimize(cv::moments(m, false));
    orvb::setBytes(s, orvb::callBytes(w, h, {4}, 0));
}
BENCHMARK(cv_moments_f32)->Apply(orvb::sizes);

void cv_meanShift(benchmark::State& s) {
    orvb::label(s, "orvMeanShiftu8", "opencv");
    orvb::setThreads(int(s.range(0)));
    const Frames& fr = frames();
    for (auto _ : s) {
        cv::Rect r(kStart.x, kStart.y, int(kStart.width), int(kStart.height));
        // The const_cast is there because cv::Mat takes a non-const pointer; the shared frames are
        // just read. Criteria type 3 is COUNT plus EPS, so a search ends after 10 iterations or a
        // move below 1, the same numbers the orvik call gets.
        for (const auto& f : fr.f)
            cv::meanShift(cv::Mat(Frames::kH, Frames::kW, CV_8U, const_cast<uint8_t*>(f.data())), r,
                          cv::TermCriteria(3, 10, 1.0));
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(cv_meanShift)->Arg(1)->Arg(4)->ArgName("workers")->UseRealTime();

void cv_CamShift(benchmark::State& s) {
    orvb::label(s, "orvConAdaTracku8", "opencv");
    orvb::setThreads(int(s.range(0)));
    const Frames& fr = frames();
    for (auto _ : s) {
        cv::Rect r(kStart.x, kStart.y, int(kStart.width), int(kStart.height));
        cv::RotatedRect box;
        // CamShift also updates r in place, so the next frame starts from the window found in this
        // one.
        for (const auto& f : fr.f)
            box = cv::CamShift(cv::Mat(Frames::kH, Frames::kW, CV_8U, const_cast<uint8_t*>(f.data())), r,
                               cv::TermCriteria(3, 10, 1.0));
        benchmark::DoNotOptimize(box);
    }
}
BENCHMARK(cv_CamShift)->Arg(1)->Arg(4)->ArgName("workers")->UseRealTime();
#endif

void memcpy_moments(benchmark::State& s) {
    orvb::label(s, "orvImageMomentsu8", "memcpy");
    orvb::memcpyReference(s, orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 0));
}
BENCHMARK(memcpy_moments)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
