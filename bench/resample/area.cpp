// M x N area down-scaling (to 1 / 2.5 and to a half) beside OpenCV's
// INTER_AREA resize, and the polyphase up-scaling (1.5 times) beside
// INTER_CUBIC (a different cubic: a benchmark peer only), at the same thread
// count; memcpy of the same bytes.
#include "orvik.h"
#include "resize_bench.h"

namespace {

using orvb::Ratio;
constexpr Ratio kArea{2, 5}, kHalf{1, 2}, kUp{3, 2};

void orvScaleDownMNu8_area(benchmark::State& s) {
    orvb::runResize(s, "orvScaleDownMNu8 1/2.5", kArea, [](auto... a) { orvScaleDownMNu8(a...); });
}
void orvScaleDownMNu8_half(benchmark::State& s) {
    orvb::runResize(s, "orvScaleDownMNu8 1/2", kHalf, [](auto... a) { orvScaleDownMNu8(a...); });
}
void orvScaleUpPolyu8_(benchmark::State& s) {
    orvb::runResize(s, "orvScaleUpPolyu8 1.5", kUp, [](auto... a) { orvScaleUpPolyu8(a...); });
}
BENCHMARK(orvScaleDownMNu8_area)->Apply(orvb::sizes);
BENCHMARK(orvScaleDownMNu8_half)->Apply(orvb::sizes);
BENCHMARK(orvScaleUpPolyu8_)->Apply(orvb::sizes);

void memcpy_area(benchmark::State& s) {
    orvb::label(s, "orvScaleDownMNu8 1/2.5", "memcpy");
    orvb::memcpyReference(s, orvb::resizeBytes(s, kArea));
}
BENCHMARK(memcpy_area)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cv_resize_area(benchmark::State& s) { orvb::cvResize(s, "orvScaleDownMNu8 1/2.5", kArea, cv::INTER_AREA); }
void cv_resize_half(benchmark::State& s) { orvb::cvResize(s, "orvScaleDownMNu8 1/2", kHalf, cv::INTER_AREA); }
void cv_resize_cubic(benchmark::State& s) { orvb::cvResize(s, "orvScaleUpPolyu8 1.5", kUp, cv::INTER_CUBIC); }
BENCHMARK(cv_resize_area)->Apply(orvb::sizes);
BENCHMARK(cv_resize_half)->Apply(orvb::sizes);
BENCHMARK(cv_resize_cubic)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
