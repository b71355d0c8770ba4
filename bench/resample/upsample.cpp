// Two-times up-sampling beside OpenCV's exact bilinear resize to the same
// size (which computes the same samples), at the same thread count, and
// memcpy of the same bytes. The up-sampling runs on the caller's thread.
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// xf and yf are the growth factors per axis and channels the bytes per pixel. fn is told no
// destination size, so these fields alone decide how much room it gets.
struct Shape {
    const char* subject;
    uint32_t channels, xf, yf;
    void (*fn)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);
};
// The wrappers below pick entries by index, so a new shape belongs at the end; inserting one
// earlier would pair wrappers with the wrong function.
const Shape kShapes[] = {
    {"orvUpsample2Du8", 1, 2, 2, orvUpsample2Du8},
    {"orvUpsampleHorizontalu8", 1, 2, 1, orvUpsampleHorizontalu8},
    {"orvUpsampleVerticalu8", 1, 1, 2, orvUpsampleVerticalu8},
    {"orvUpsample2DInterleavedu8", 2, 2, 2, orvUpsample2DInterleavedu8},
};

// px counts source bytes, and the output is xf * yf times that. The 2D shape moves 5 bytes per
// source byte, 10368000 for a 1920x1080 plane, and the one-axis shapes move 3.
size_t bytesOf(benchmark::State& s, const Shape& k) {
    const size_t px = size_t(s.range(0)) * size_t(s.range(1)) * k.channels;
    return px + px * k.xf * k.yf;
}

void run(benchmark::State& s, const Shape& k) {
    orvb::label(s, k.subject, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    // Only the width carries the channel count, as rows are measured in bytes. The call in the
    // loop still passes w in pixels.
    orvb::Plane a(w * k.channels, h, 1), d(w * k.channels * k.xf, h * k.yf, 2);
    for (auto _ : s) {
        k.fn(a.data, w, h, a.stride, d.data, d.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s, k));
}
void orvUpsample2Du8_(benchmark::State& s) { run(s, kShapes[0]); }
void orvUpsampleHorizontalu8_(benchmark::State& s) { run(s, kShapes[1]); }
void orvUpsampleVerticalu8_(benchmark::State& s) { run(s, kShapes[2]); }
void orvUpsample2DInterleavedu8_(benchmark::State& s) { run(s, kShapes[3]); }
BENCHMARK(orvUpsample2Du8_)->Apply(orvb::sizes);
BENCHMARK(orvUpsampleHorizontalu8_)->Apply(orvb::sizes);
BENCHMARK(orvUpsampleVerticalu8_)->Apply(orvb::sizes);
BENCHMARK(orvUpsample2DInterleavedu8_)->Apply(orvb::sizes);

// Copies the byte count of the one-channel 2D shape, the only one with a memcpy row.
void memcpy_upsample2D(benchmark::State& s) {
    orvb::label(s, kShapes[0].subject, "memcpy");
    orvb::memcpyReference(s, bytesOf(s, kShapes[0]));
}
BENCHMARK(memcpy_upsample2D)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// The Mat type follows from channels, with anything other than 1 treated as two channels; a shape
// with more would need its own type here.
void cvPeer(benchmark::State& s, const Shape& k) {
    orvb::label(s, k.subject, "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(uint32_t(w) * k.channels, uint32_t(h), 1);
    const cv::Mat m(h, w, k.channels == 1 ? CV_8UC1 : CV_8UC2, a.data, a.stride);
    // Starts empty, so the first resize allocates it and later iterations, asking for the same
    // size and type, reuse the buffer.
    cv::Mat d;
    for (auto _ : s) {
        // An explicit size with zero factors lets OpenCV derive the scale, including a factor of 1
        // on the axis that a one-axis shape leaves alone.
        cv::resize(m, d, cv::Size(w * int(k.xf), h * int(k.yf)), 0, 0, cv::INTER_LINEAR_EXACT);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s, k));
}
void cv_resize_linear_exact_2D(benchmark::State& s) { cvPeer(s, kShapes[0]); }
void cv_resize_linear_exact_horizontal(benchmark::State& s) { cvPeer(s, kShapes[1]); }
void cv_resize_linear_exact_vertical(benchmark::State& s) { cvPeer(s, kShapes[2]); }
void cv_resize_linear_exact_2D_c2(benchmark::State& s) { cvPeer(s, kShapes[3]); }
BENCHMARK(cv_resize_linear_exact_2D)->Apply(orvb::sizes);
BENCHMARK(cv_resize_linear_exact_horizontal)->Apply(orvb::sizes);
BENCHMARK(cv_resize_linear_exact_vertical)->Apply(orvb::sizes);
BENCHMARK(cv_resize_linear_exact_2D_c2)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
