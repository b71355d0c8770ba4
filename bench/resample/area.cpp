// M x N area down-scaling (to 1 / 2.5 and to a half) beside OpenCV's
// INTER_AREA resize, and the polyphase up-scaling (1.5 times) beside
// INTER_CUBIC (a different cubic: a benchmark peer only), at the same thread
// count; memcpy of the same bytes.
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

struct Ratio {
    uint32_t num, den;
};
constexpr Ratio kArea{2, 5}, kHalf{1, 2}, kUp{3, 2};

size_t bytesOf(benchmark::State& s, Ratio r) {
    const size_t w = size_t(s.range(0)), h = size_t(s.range(1));
    return w * h + (w * r.num / r.den) * (h * r.num / r.den);
}

template <class F>
void run(benchmark::State& s, const char* subject, Ratio r, F&& f) {
    orvb::label(s, subject, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    const uint32_t ow = w * r.num / r.den, oh = h * r.num / r.den;
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), d(ow, oh, 2);
    for (auto _ : s) {
        f(a.data, w, h, a.stride, d.data, ow, oh, d.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s, r));
}

void orvScaleDownMNu8_area(benchmark::State& s) {
    run(s, "orvScaleDownMNu8 1/2.5", kArea, [](auto... a) { orvScaleDownMNu8(a...); });
}
void orvScaleDownMNu8_half(benchmark::State& s) {
    run(s, "orvScaleDownMNu8 1/2", kHalf, [](auto... a) { orvScaleDownMNu8(a...); });
}
void orvScaleUpPolyu8_(benchmark::State& s) {
    run(s, "orvScaleUpPolyu8 1.5", kUp, [](auto... a) { orvScaleUpPolyu8(a...); });
}
BENCHMARK(orvScaleDownMNu8_area)->Apply(orvb::sizes);
BENCHMARK(orvScaleDownMNu8_half)->Apply(orvb::sizes);
BENCHMARK(orvScaleUpPolyu8_)->Apply(orvb::sizes);

void memcpy_area(benchmark::State& s) {
    orvb::label(s, "orvScaleDownMNu8 1/2.5", "memcpy");
    orvb::memcpyReference(s, bytesOf(s, kArea));
}
BENCHMARK(memcpy_area)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cvResize(benchmark::State& s, const char* subject, Ratio r, int interp) {
    orvb::label(s, subject, "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(uint32_t(w), uint32_t(h), 1);
    cv::Mat ma(h, w, CV_8U, a.data, a.stride), md;
    const cv::Size out(int(w * r.num / r.den), int(h * r.num / r.den));
    for (auto _ : s) {
        cv::resize(ma, md, out, 0, 0, interp);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s, r));
}
void cv_resize_area(benchmark::State& s) { cvResize(s, "orvScaleDownMNu8 1/2.5", kArea, cv::INTER_AREA); }
void cv_resize_half(benchmark::State& s) { cvResize(s, "orvScaleDownMNu8 1/2", kHalf, cv::INTER_AREA); }
void cv_resize_cubic(benchmark::State& s) { cvResize(s, "orvScaleUpPolyu8 1.5", kUp, cv::INTER_CUBIC); }
BENCHMARK(cv_resize_area)->Apply(orvb::sizes);
BENCHMARK(cv_resize_half)->Apply(orvb::sizes);
BENCHMARK(cv_resize_cubic)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
