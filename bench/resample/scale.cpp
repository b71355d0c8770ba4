// General and fixed-method scaling beside OpenCV's resize at the same thread
// count (INTER_NEAREST, INTER_LINEAR, INTER_AREA to the same size), and
// memcpy of the same bytes (the source read and the destination written).
// Sizes: a 0.7 scaling for nearest and bilinear, 1 / 2.5 for area; bilinear
// also to 2 / 3 (1080p to 720p) and nearest down-scaling to 3 / 10.
#include "orvik.h"
#include "resize_bench.h"

namespace {

using orvb::Ratio;
// The ratio is applied as w * num / den in integers, multiplying first and flooring. From
// 1920x1080, kLinear gives 1344x756, kArea 768x432, kThird 1280x720, kQuarter 480x270 and
// kNearSmall 576x324.
constexpr Ratio kLinear{7, 10}, kArea{2, 5}, kThird{2, 3}, kQuarter{1, 4}, kNearSmall{3, 10};

// Defines one benchmark function and registers it, so a use needs no BENCHMARK line or semicolon
// of its own. The call text is pasted into the lambda and must use its parameter names: a, w, h,
// as for the source and d, ow, oh, ds for the destination. Commas inside the call's parentheses do
// not split the macro argument.
#define ORVB_SCALE(fn, subject, ratio, call)                                                                  \
    void fn(benchmark::State& s) {                                                                          \
        orvb::runResize(s, subject, ratio, [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d,   \
                                              uint32_t ow, uint32_t oh, uint32_t ds) { call; });            \
    }                                                                                                       \
    BENCHMARK(fn)->Apply(orvb::sizes);

// For orvScaleu8 the last argument picks the method: 0 nearest, 1 bilinear, 2 area.
// orvScaleDown3To2u8 takes no output size, so its ratio has to stay at kThird for the destination
// plane and the byte count to fit.
ORVB_SCALE(orvScaleu8_nearest, "orvScaleu8 nearest", kLinear, orvScaleu8(a, w, h, as, d, ow, oh, ds, 0))
ORVB_SCALE(orvScaleu8_bilinear, "orvScaleu8 bilinear", kLinear, orvScaleu8(a, w, h, as, d, ow, oh, ds, 1))
ORVB_SCALE(orvScaleu8_bilinear_2_3, "orvScaleu8 bilinear 2/3", kThird, orvScaleu8(a, w, h, as, d, ow, oh, ds, 1))
ORVB_SCALE(orvScaleu8_area, "orvScaleu8 area", kArea, orvScaleu8(a, w, h, as, d, ow, oh, ds, 2))
ORVB_SCALE(orvScaleDownu8_v2_quarter, "orvScaleDownu8_v2 1/4", kQuarter,
           orvScaleDownu8_v2(a, w, h, as, d, ow, oh, ds))
ORVB_SCALE(orvScaleDownNNu8_, "orvScaleDownNNu8", kLinear, orvScaleDownNNu8(a, w, h, as, d, ow, oh, ds))
ORVB_SCALE(orvScaleDownNNu8_3_10, "orvScaleDownNNu8 3/10", kNearSmall, orvScaleDownNNu8(a, w, h, as, d, ow, oh, ds))
ORVB_SCALE(orvScaleDownBLu8_, "orvScaleDownBLu8", kLinear, orvScaleDownBLu8(a, w, h, as, d, ow, oh, ds))
ORVB_SCALE(orvScaleDown3To2u8_, "orvScaleDown3To2u8", kThird, orvScaleDown3To2u8(a, w, h, as, d, ds))

void memcpyOf(benchmark::State& s, const char* subject, Ratio r) {
    orvb::label(s, subject, "memcpy");
    // resizeBytes is also what runResize and cvResize report, so the same Ratio gives the same
    // byte count in all three kinds of row.
    orvb::memcpyReference(s, orvb::resizeBytes(s, r));
}
// Nearest at 7/10 moves the same bytes as bilinear, so this row can stand for both.
void memcpy_linear(benchmark::State& s) { memcpyOf(s, "orvScaleu8 bilinear", kLinear); }
void memcpy_area(benchmark::State& s) { memcpyOf(s, "orvScaleu8 area", kArea); }
BENCHMARK(memcpy_linear)->Apply(orvb::sizes);
BENCHMARK(memcpy_area)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// Some OpenCV rows below run the same resize under another subject: this one matches cv_resize_nn,
// cv_resize_linear matches cv_resize_bl, and cv_resize_linear_2_3 matches cv_resize_3to2. Each
// orvik subject thus gets a peer row with its own name.
void cv_resize_nearest(benchmark::State& s) { orvb::cvResize(s, "orvScaleu8 nearest", kLinear, cv::INTER_NEAREST); }
void cv_resize_linear(benchmark::State& s) { orvb::cvResize(s, "orvScaleu8 bilinear", kLinear, cv::INTER_LINEAR); }
void cv_resize_linear_2_3(benchmark::State& s) {
    orvb::cvResize(s, "orvScaleu8 bilinear 2/3", kThird, cv::INTER_LINEAR);
}
void cv_resize_nn_3_10(benchmark::State& s) { orvb::cvResize(s, "orvScaleDownNNu8 3/10", kNearSmall, cv::INTER_NEAREST); }
void cv_resize_area(benchmark::State& s) { orvb::cvResize(s, "orvScaleu8 area", kArea, cv::INTER_AREA); }
void cv_resize_area_quarter(benchmark::State& s) { orvb::cvResize(s, "orvScaleDownu8_v2 1/4", kQuarter, cv::INTER_AREA); }
void cv_resize_nn(benchmark::State& s) { orvb::cvResize(s, "orvScaleDownNNu8", kLinear, cv::INTER_NEAREST); }
void cv_resize_bl(benchmark::State& s) { orvb::cvResize(s, "orvScaleDownBLu8", kLinear, cv::INTER_LINEAR); }
void cv_resize_3to2(benchmark::State& s) { orvb::cvResize(s, "orvScaleDown3To2u8", kThird, cv::INTER_LINEAR); }
BENCHMARK(cv_resize_nearest)->Apply(orvb::sizes);
BENCHMARK(cv_resize_linear)->Apply(orvb::sizes);
BENCHMARK(cv_resize_linear_2_3)->Apply(orvb::sizes);
BENCHMARK(cv_resize_nn_3_10)->Apply(orvb::sizes);
BENCHMARK(cv_resize_area)->Apply(orvb::sizes);
BENCHMARK(cv_resize_area_quarter)->Apply(orvb::sizes);
BENCHMARK(cv_resize_nn)->Apply(orvb::sizes);
BENCHMARK(cv_resize_bl)->Apply(orvb::sizes);
BENCHMARK(cv_resize_3to2)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
