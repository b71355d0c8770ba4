// Polyphase up-scaling (1.5 times) beside OpenCV's INTER_CUBIC resize (a
// different cubic: a benchmark peer only) at the same thread count; memcpy
// of the same bytes.
#include "orvik.h"
#include "resize_bench.h"

namespace {

using orvb::Ratio;
constexpr Ratio kUp{3, 2};

void orvScaleUpPolyu8_(benchmark::State& s) {
    orvb::runResize(s, "orvScaleUpPolyu8 1.5", kUp, [](auto... a) { orvScaleUpPolyu8(a...); });
}
BENCHMARK(orvScaleUpPolyu8_)->Apply(orvb::sizes);

void memcpy_polyup(benchmark::State& s) {
    orvb::label(s, "orvScaleUpPolyu8 1.5", "memcpy");
    orvb::memcpyReference(s, orvb::resizeBytes(s, kUp));
}
BENCHMARK(memcpy_polyup)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cv_resize_cubic(benchmark::State& s) { orvb::cvResize(s, "orvScaleUpPolyu8 1.5", kUp, cv::INTER_CUBIC); }
BENCHMARK(cv_resize_cubic)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
