// Scaling by two and four beside OpenCV (resize with INTER_AREA to a half
// and a quarter, pyrDown, pyrUp) at the same thread count, and memcpy of the
// same bytes (the source read and the destination written).
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Output size of each operation.
enum class Op { Half, Quarter, Gauss5Down, Gauss5Up, Gauss3Down };
// Integer division sets the rounding. Half and Quarter floor, while the default branch, shared by
// Gauss5Down and Gauss3Down, rounds up: a 5x5 source gives 2x2 for Half, 1x1 for Quarter and 3x3
// for the Gaussian reductions. A new Op without its own case would silently take the rounded-up
// half.
void outSize(Op op, uint32_t w, uint32_t h, uint32_t& ow, uint32_t& oh) {
    switch (op) {
    case Op::Half: ow = w / 2; oh = h / 2; return;
    case Op::Quarter: ow = w / 4; oh = h / 4; return;
    case Op::Gauss5Up: ow = 2 * w; oh = 2 * h; return;
    default: ow = (w + 1) / 2; oh = (h + 1) / 2; return;
    }
}
// One-byte pixels, so areas are byte counts; the cast to size_t comes first so the products are
// not cut to 32 bits. Half at 1920x1080 counts 2073600 + 518400 = 2592000 bytes. The orvik, memcpy
// and OpenCV rows all use this figure, which keeps their rates comparable.
size_t bytesOf(benchmark::State& s, Op op) {
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    uint32_t ow, oh;
    outSize(op, w, h, ow, oh);
    return size_t(w) * h + size_t(ow) * oh;
}

// f receives (src, w, h, srcStride, dst, dstStride) and no output size, so the destination plane
// relies on outSize agreeing with what the scaler writes for that Op.
template <class F>
void run(benchmark::State& s, const char* subject, Op op, F&& f) {
    orvb::label(s, subject, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    uint32_t ow, oh;
    outSize(op, w, h, ow, oh);
    // Set before the timed loop, from the third benchmark argument, so changing the worker count
    // is not part of the measurement.
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), d(ow, oh, 2);
    for (auto _ : s) {
        f(a.data, w, h, a.stride, d.data, d.stride);
        // Makes the compiler treat the destination as read, so that the stores of each iteration
        // cannot be optimised away.
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s, op));
}

// The generic lambda passes the six arguments from run straight on, so a wrapper just has to pair
// the function with the Op that has its output size.
void orvScaleDownBy2u8_v2_(benchmark::State& s) {
    run(s, "orvScaleDownBy2u8_v2", Op::Half, [](auto... a) { orvScaleDownBy2u8_v2(a...); });
}
void orvScaleDownBy4u8_v2_(benchmark::State& s) {
    run(s, "orvScaleDownBy4u8_v2", Op::Quarter, [](auto... a) { orvScaleDownBy4u8_v2(a...); });
}
void orvScaleDownBy2Gaussian5x5u8_v2_(benchmark::State& s) {
    run(s, "orvScaleDownBy2Gaussian5x5u8_v2", Op::Gauss5Down, [](auto... a) { orvScaleDownBy2Gaussian5x5u8_v2(a...); });
}
void orvScaleUpBy2Gaussian5x5u8_v2_(benchmark::State& s) {
    run(s, "orvScaleUpBy2Gaussian5x5u8_v2", Op::Gauss5Up, [](auto... a) { orvScaleUpBy2Gaussian5x5u8_v2(a...); });
}
void orvScaleDownBy2Gaussian3x3u8_(benchmark::State& s) {
    run(s, "orvScaleDownBy2Gaussian3x3u8", Op::Gauss3Down, [](auto... a) { orvScaleDownBy2Gaussian3x3u8(a...); });
}
BENCHMARK(orvScaleDownBy2u8_v2_)->Apply(orvb::sizes);
BENCHMARK(orvScaleDownBy4u8_v2_)->Apply(orvb::sizes);
BENCHMARK(orvScaleDownBy2Gaussian5x5u8_v2_)->Apply(orvb::sizes);
BENCHMARK(orvScaleUpBy2Gaussian5x5u8_v2_)->Apply(orvb::sizes);
BENCHMARK(orvScaleDownBy2Gaussian3x3u8_)->Apply(orvb::sizes);

// The subject is that of the orvik row being compared, so both rows carry the same name and differ
// in the implementation label. The bytes come from the same Op.
void memcpyOf(benchmark::State& s, const char* subject, Op op) {
    orvb::label(s, subject, "memcpy");
    orvb::memcpyReference(s, bytesOf(s, op));
}
void memcpy_half(benchmark::State& s) { memcpyOf(s, "orvScaleDownBy2u8_v2", Op::Half); }
void memcpy_quarter(benchmark::State& s) { memcpyOf(s, "orvScaleDownBy4u8_v2", Op::Quarter); }
void memcpy_gauss5down(benchmark::State& s) { memcpyOf(s, "orvScaleDownBy2Gaussian5x5u8_v2", Op::Gauss5Down); }
void memcpy_gauss5up(benchmark::State& s) { memcpyOf(s, "orvScaleUpBy2Gaussian5x5u8_v2", Op::Gauss5Up); }
BENCHMARK(memcpy_half)->Apply(orvb::sizes);
BENCHMARK(memcpy_quarter)->Apply(orvb::sizes);
BENCHMARK(memcpy_gauss5down)->Apply(orvb::sizes);
BENCHMARK(memcpy_gauss5up)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// The output size is worked out here and handed to f as a cv::Size, so OpenCV produces the
// dimensions the orvik call is given room for, rounding included. The lambda holds ow and oh by
// reference; both live until opencvPeer returns.
template <class F>
void cvPeer(benchmark::State& s, const char* subject, Op op, F&& f) {
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    uint32_t ow, oh;
    outSize(op, w, h, ow, oh);
    orvb::opencvPeer(s, subject, CV_8U, 1, bytesOf(s, op), [&](const cv::Mat& a, cv::Mat& d) {
        f(a, d, cv::Size(int(ow), int(oh)));
    });
}
// The scale factors are 0 because OpenCV derives them from the explicit size z.
void cv_resize_half_area(benchmark::State& s) {
    cvPeer(s, "orvScaleDownBy2u8_v2", Op::Half,
           [](const cv::Mat& a, cv::Mat& d, cv::Size z) { cv::resize(a, d, z, 0, 0, cv::INTER_AREA); });
}
void cv_resize_quarter_area(benchmark::State& s) {
    cvPeer(s, "orvScaleDownBy4u8_v2", Op::Quarter,
           [](const cv::Mat& a, cv::Mat& d, cv::Size z) { cv::resize(a, d, z, 0, 0, cv::INTER_AREA); });
}
// The rounded-up half in z is also the size pyrDown picks by default, which keeps it within the
// limits OpenCV puts on that argument.
void cv_pyrDown(benchmark::State& s) {
    cvPeer(s, "orvScaleDownBy2Gaussian5x5u8_v2", Op::Gauss5Down,
           [](const cv::Mat& a, cv::Mat& d, cv::Size z) { cv::pyrDown(a, d, z); });
}
void cv_pyrUp(benchmark::State& s) {
    cvPeer(s, "orvScaleUpBy2Gaussian5x5u8_v2", Op::Gauss5Up,
           [](const cv::Mat& a, cv::Mat& d, cv::Size z) { cv::pyrUp(a, d, z); });
}
BENCHMARK(cv_resize_half_area)->Apply(orvb::sizes);
BENCHMARK(cv_resize_quarter_area)->Apply(orvb::sizes);
BENCHMARK(cv_pyrDown)->Apply(orvb::sizes);
BENCHMARK(cv_pyrUp)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
