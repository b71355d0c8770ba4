// Pyramids beside OpenCV's buildPyramid (four levels: the base and three
// reductions) at the same thread count, and memcpy of the same bytes (every
// level read once and written once).
#include <vector>

#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr uint32_t kLevels = 4;

size_t bytesOf(benchmark::State& s) {
    size_t b = 0;
    uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    for (uint32_t i = 1; i < kLevels; ++i) {
        b += size_t(w) * h;
        w = (w + 1) / 2;
        h = (h + 1) / 2;
        b += size_t(w) * h;
    }
    return b;
}

void orvPyramidCreateu8_v2_4levels(benchmark::State& s) {
    orvb::label(s, "orvPyramidCreateu8_v2", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1);
    orvPyrLevel_v2 pyr[kLevels] = {};
    orvPyramidAllocate_v2(pyr, w, h, a.stride, 1, kLevels, 0);
    for (auto _ : s) {
        orvPyramidCreateu8_v2(a.data, w, h, a.stride, kLevels, pyr);
        benchmark::ClobberMemory();
    }
    orvPyramidDelete_v2(pyr, kLevels, 1);
    orvb::setBytes(s, bytesOf(s));
}
void orvPyramidCreateu8_v3_4levels(benchmark::State& s) {
    orvb::label(s, "orvPyramidCreateu8_v3", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1);
    orvPyrLevel_v2 pyr[kLevels] = {};
    orvPyramidAllocate_v2(pyr, w, h, a.stride, 1, kLevels, 0);
    for (auto _ : s) {
        orvPyramidCreateu8_v3(a.data, w, h, a.stride, kLevels, 0, pyr);
        pyr[0].ptr = nullptr;
        benchmark::ClobberMemory();
    }
    orvPyramidDelete_v2(pyr, kLevels, 1);
    orvb::setBytes(s, bytesOf(s));
}
BENCHMARK(orvPyramidCreateu8_v2_4levels)->Apply(orvb::sizes);
BENCHMARK(orvPyramidCreateu8_v3_4levels)->Apply(orvb::sizes);

void memcpy_pyramid(benchmark::State& s) {
    orvb::label(s, "orvPyramidCreateu8_v2", "memcpy");
    orvb::memcpyReference(s, bytesOf(s));
}
BENCHMARK(memcpy_pyramid)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cv_buildPyramid_4levels(benchmark::State& s) {
    orvb::label(s, "orvPyramidCreateu8_v2", "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(uint32_t(w), uint32_t(h), 1);
    const cv::Mat m(h, w, CV_8U, a.data, a.stride);
    std::vector<cv::Mat> levels;
    for (auto _ : s) {
        cv::buildPyramid(m, levels, int(kLevels) - 1);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s));
}
BENCHMARK(cv_buildPyramid_4levels)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
