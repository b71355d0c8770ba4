// Weighted and squared accumulation beside OpenCV's addWeighted and a memcpy
// of the same bytes. From 128 x 20 on both functions run their pipeline's
// strips on the caller's thread whatever the worker count; the
// *_pipelineOnPool row measures what that rule costs: the same pipeline
// called on row bands by every pool worker.
#include "arith/call_planes.h"
#include "arith/pipeline_bands.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

using orvb::CallPlanes;

// Times a weighted sum and a squared accumulation of two planes against memcpy, and the weighted
// sum against OpenCV as well. CallPlanes builds the buffers from the per-pixel sizes and timeCall
// runs the loop and reports the bytes. The sizes in braces given to a memcpy row must match those
// of the row it stands beside, or the two would be measured over different amounts of data.
void AddWeightedu8(benchmark::State& s) {
    orvb::label(s, "orvAddWeightedu8", "orvik");
    const CallPlanes p(s, {1, 1}, 1);
    orvb::timeCall(s, p, [&] {
        orvAddWeightedu8(p.src(0), p.w, p.h, p.srcStride(0), p.src(1), p.srcStride(1), 0.7f, 0.3f, p.dst(),
                         p.dstStride());
    });
}
void AddWeightedu8_pipelineOnPool(benchmark::State& s) {
    orvb::label(s, "orvAddWeightedu8 (pipeline on pool)", "orvik");
    const CallPlanes p(s, {1, 1}, 1);
    // Handles count rows from row first. Each pointer advances by whole strides, so with a stride
    // of 128 a band starting at row 5 begins at byte 640. The wrappers are local to the call, so
    // concurrent bands share none.
    const std::function<void(uint32_t, uint32_t)> band = [&](uint32_t first, uint32_t count) {
        orvb::PipelinePlane a(p.src(0) + size_t(first) * p.srcStride(0), p.w, count, p.srcStride(0), 1),
            b(p.src(1) + size_t(first) * p.srcStride(1), p.w, count, p.srcStride(1), 1),
            d(p.dst() + size_t(first) * p.dstStride(), p.w, count, p.dstStride(), 1);
        // The weights here are integers in 256ths: 0.7 * 256 = 179.2 and 0.3 * 256 = 76.8, rounded
        // to 179 and 77, which sum to 256. Change them together with the 0.7f and 0.3f above.
        orvikAddWeightedu8ZH_wmu128(&a.buf, &b.buf, 179, 77, &d.buf);
    };
    orvb::timeCall(s, p, [&] { orvb::onPool(p.h, band); });
}
void memcpy_weighted(benchmark::State& s) {
    orvb::label(s, "orvAddWeightedu8,orvAddWeightedu8 (pipeline on pool)", "memcpy");
    orvb::memcpyCall(s, {1, 1}, 1);
}
BENCHMARK(AddWeightedu8)->Apply(orvb::sizes);
BENCHMARK(AddWeightedu8_pipelineOnPool)->Apply(orvb::sizes);
BENCHMARK(memcpy_weighted)->Apply(orvb::sizes);

void AddSquaredu8u16(benchmark::State& s) {
    orvb::label(s, "orvAddSquaredu8u16", "orvik");
    // A u8 source, a u16 source and a u16 destination: 1 + 2 + 2 bytes per pixel.
    const CallPlanes p(s, {1, 2}, 2);
    orvb::timeCall(s, p, [&] {
        orvAddSquaredu8u16(p.src(0), p.w, p.h, p.srcStride(0), p.src<uint16_t>(1), p.srcStride(1), 3,
                           p.dst<uint16_t>(), p.dstStride());
    });
}
void memcpy_squared(benchmark::State& s) {
    orvb::label(s, "orvAddSquaredu8u16", "memcpy");
    orvb::memcpyCall(s, {1, 2}, 2);
}
BENCHMARK(AddSquaredu8u16)->Apply(orvb::sizes);
BENCHMARK(memcpy_squared)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cv_addWeighted(benchmark::State& s) {
    orvb::label(s, "orvAddWeightedu8,orvAddWeightedu8 (pipeline on pool)", "opencv");
    const CallPlanes p(s, {1, 1}, 1);
    const int w = int(p.w), h = int(p.h);
    cv::Mat a(h, w, CV_8U, p.src(0), p.srcStride(0)), b(h, w, CV_8U, p.src(1), p.srcStride(1)),
        d(h, w, CV_8U, p.dst(), p.dstStride());
    orvb::timeCall(s, p, [&] { cv::addWeighted(a, 0.7, b, 0.3, 0.0, d); });
}
BENCHMARK(cv_addWeighted)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
