// M x N area down-scaling (to 1 / 2.5 and to a half) beside OpenCV's
// INTER_AREA resize at the same thread count; memcpy of the same bytes.
#include "orvik.h"
#include "resize_bench.h"

namespace {

using orvb::Ratio;
constexpr Ratio kArea{2, 5}, kHalf{1, 2};

void orvScaleDownMNu8_area(benchmark::State& s) {
    orvb::runResize(s, "orvScaleDownMNu8 1/2.5", kArea, [](auto... a) { orvScaleDownMNu8(a...); });
}
void orvScaleDownMNu8_half(benchmark::State& s) {
    orvb::runResize(s, "orvScaleDownMNu8 1/2", kHalf, [](auto... a) { orvScaleDownMNu8(a...); });
}
BENCHMARK(orvScaleDownMNu8_area)->Apply(orvb::sizes);
BENCHMARK(orvScaleDownMNu8_half)->Apply(orvb::sizes);

void memcpy_area(benchmark::State& s) {
    orvb::label(s, "orvScaleDownMNu8 1/2.5", "memcpy");
    orvb::memcpyReference(s, orvb::resizeBytes(s, kArea));
}
BENCHMARK(memcpy_area)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cv_resize_area(benchmark::State& s) { orvb::cvResize(s, "orvScaleDownMNu8 1/2.5", kArea, cv::INTER_AREA); }
void cv_resize_half(benchmark::State& s) { orvb::cvResize(s, "orvScaleDownMNu8 1/2", kHalf, cv::INTER_AREA); }
BENCHMARK(cv_resize_area)->Apply(orvb::sizes);
BENCHMARK(cv_resize_half)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
