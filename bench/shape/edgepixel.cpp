// Edge pixels from the Sobel gradients of a 1920x1080 scene of bars, grids
// of 16 (one pass on the caller's thread) and 32 (three band jobs a pass
// with 4 workers), beside OpenCV's Canny from the same derivatives as a
// rough peer (it keeps every edge pixel, not a sparse set).
#include <cmath>
#include <vector>

#include "bench_util.h"
#include "orvik.h"
#include "scenes.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

void hd(benchmark::internal::Benchmark* b) {
    for (int g : {16, 32})
        for (int n : {1, 4}) b->Args({1920, 1080, n, g});
    b->ArgNames({"w", "h", "workers", "grid"});
    b->UseRealTime();
}

struct Gradients {
    uint32_t w, h;
    std::vector<int16_t> dx, dy, gxgy;
    std::vector<uint32_t> mag;
    Gradients(uint32_t w_, uint32_t h_) : w(w_), h(h_), dx(size_t(w) * h), dy(dx.size()), gxgy(2 * dx.size()), mag(dx.size()) {
        orvb::Plane img(w, h);
        orvb::barScene(img, w, h);
        for (uint32_t y = 1; y + 1 < h; ++y)
            for (uint32_t x = 1; x + 1 < w; ++x) {
                auto I = [&](int ox, int oy) { return int(img.data[size_t(y + oy) * img.stride + x + ox]); };
                const int gx = I(1, -1) + 2 * I(1, 0) + I(1, 1) - I(-1, -1) - 2 * I(-1, 0) - I(-1, 1);
                const int gy = I(-1, 1) + 2 * I(0, 1) + I(1, 1) - I(-1, -1) - 2 * I(0, -1) - I(1, -1);
                const size_t i = size_t(y) * w + x;
                dx[i] = int16_t(gx);
                dy[i] = int16_t(gy);
                gxgy[2 * i] = int16_t(gx);
                gxgy[2 * i + 1] = int16_t(gy);
                mag[i] = uint32_t(gx * gx + gy * gy);
            }
    }
};

void orvik_edges(benchmark::State& s) {
    orvb::label(s, "orvImageDetectEdgePixelsu8", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1)), g = uint32_t(s.range(3));
    orvb::setThreads(int(s.range(2)));
    static const Gradients grad(w, h);
    std::vector<orvPointu32> pts(256);
    uint32_t n = 0;
    for (auto _ : s) {
        // A high threshold: few pixels qualify, so every grid line is scanned.
        orvImageDetectEdgePixelsu8(grad.gxgy.data(), grad.mag.data(), w, 2, 2, w - 4, h - 4, g, 600000.f, 256, &n,
                                   pts.data());
        benchmark::ClobberMemory();
    }
    s.counters["points"] = double(n);
    orvb::setBytes(s, size_t(w) * h * 8);
}
BENCHMARK(orvik_edges)->Name("orvik_edgePixels")->Apply(hd);

#if ORVIK_HAVE_OPENCV
void cv_canny(benchmark::State& s) {
    orvb::label(s, "orvImageDetectEdgePixelsu8", "opencv");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    static Gradients grad(w, h);
    cv::Mat dx(int(h), int(w), CV_16SC1, grad.dx.data()), dy(int(h), int(w), CV_16SC1, grad.dy.data()), edges;
    for (auto _ : s) {
        cv::Canny(dx, dy, edges, 400, 775);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, size_t(w) * h * 8);
}
BENCHMARK(cv_canny)->Name("cv_canny_fromGradients")->Apply(hd);
#endif

}  // namespace

BENCHMARK_MAIN();
