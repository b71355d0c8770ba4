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

// Counts the base as well, so loops over reductions start at 1 and make three steps.
constexpr uint32_t kLevels = 4;

// Each step adds the level it reads and the level it writes, with odd sizes rounded up. The base
// and the last level therefore count once and the middle ones twice: 1920x1080 goes through
// 960x540 and 480x270 to 240x135, which makes 3402000 bytes.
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

// The builder on a pyramid of the allocator's buffers; level 0 is the
// caller's image on every build.
template <class Build>
void build(benchmark::State& s, const char* subject, Build b) {
    orvb::label(s, subject, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1);
    orvPyrLevel_v2 pyr[kLevels] = {};
    // Allocated once before the loop, so the timing covers the building of the levels and not the
    // allocation of their buffers.
    orvPyramidAllocate_v2(pyr, w, h, a.stride, 1, kLevels, 0);
    for (auto _ : s) {
        b(a.data, w, h, a.stride, pyr);
        // Level 0 refers to the pixels of plane a, which owns them. Clearing the pointer after
        // each build keeps that borrowed address out of the next build and out of the delete after
        // the loop.
        pyr[0].ptr = nullptr;
        benchmark::ClobberMemory();
    }
    // Comes after the last build, since every iteration writes into the same level buffers.
    orvPyramidDelete_v2(pyr, kLevels, 1);
    orvb::setBytes(s, bytesOf(s));
}
void orvPyramidCreateu8_v2_4levels(benchmark::State& s) {
    build(s, "orvPyramidCreateu8_v2", [](const uint8_t* a, uint32_t w, uint32_t h, uint32_t st, orvPyrLevel_v2* p) {
        orvPyramidCreateu8_v2(a, w, h, st, kLevels, p);
    });
}
void orvPyramidCreateu8_v3_4levels(benchmark::State& s) {
    build(s, "orvPyramidCreateu8_v3", [](const uint8_t* a, uint32_t w, uint32_t h, uint32_t st, orvPyrLevel_v2* p) {
        orvPyramidCreateu8_v3(a, w, h, st, kLevels, 0, p);
    });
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
        // OpenCV's argument is the index of the last level, not the number of levels, hence 3 for
        // four levels. The vector lives outside the loop, so later iterations can reuse the level
        // buffers of the first.
        cv::buildPyramid(m, levels, int(kLevels) - 1);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s));
}
BENCHMARK(cv_buildPyramid_4levels)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
