// Line segments of a 1920x1080 scene of bars, level 0 and level 1 (moved to
// level 0), beside OpenCV's line-segment detector (no refinement, no
// rescaling) at the same thread count.
#include <vector>

#include "bench_util.h"
#include "orvik.h"
#include "scenes.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times line-segment detection on a scene of bars, with one and four workers. Wall-clock time is
// used because work on other threads would not show in the main thread's CPU time. The orvik run
// builds a half-size plane from the full one and hands both over as a pyramid; the OpenCV run gets
// the full-size image alone. Planes, result arrays and the OpenCV detector are set up before
// timing.
void hd(benchmark::internal::Benchmark* b) {
    for (int n : {1, 4}) b->Args({1920, 1080, n});
    b->ArgNames({"w", "h", "workers"});
    b->UseRealTime();
}

template <uint32_t Level>
void orvik_segments(benchmark::State& s) {
    orvb::label(s, "orvImageDetectLineSegmentsu8", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane l0(w, h), l1(w / 2, h / 2);
    orvb::barScene(l0, w, h);
    for (uint32_t y = 0; y < h / 2; ++y)
        for (uint32_t x = 0; x < w / 2; ++x) {
            // Points at the top left of a 2x2 block. As y < h / 2 and x < w / 2, the block stays
            // inside the image even for odd sizes.
            const uint8_t* a = l0.data + size_t(2 * y) * l0.stride + 2 * x;
            // Mean of the block, with 2 added to round to nearest: 10, 10, 11 and 11 sum to 42,
            // and 44 / 4 gives 11 where 42 / 4 would give 10.
            l1.data[size_t(y) * l1.stride + x] = uint8_t((a[0] + a[1] + a[l0.stride] + a[l0.stride + 1] + 2) / 4);
        }
    // The entries hold pointers into l0 and l1, so both planes must outlive the loop.
    orvPyrLevel_v2 pyr[2] = {{l0.data, w, h, l0.stride}, {l1.data, w / 2, h / 2, l1.stride}};
    const uint32_t maxLines = 500;
    std::vector<orvLineSegment> lines(maxLines);
    // Room for w + h entries for each of the 500 lines: 500 x 3000 = 1,500,000.
    std::vector<uint32_t> idx(size_t(maxLines) * (w + h));
    uint32_t n = 0;
    for (auto _ : s) {
        orvImageDetectLineSegmentsu8(pyr, Level, 0, 0.95f, 10, 20, maxLines, idx.data(), lines.data(), &n);
        benchmark::ClobberMemory();
    }
    s.counters["segments"] = double(n);
    orvb::setBytes(s, size_t(w) * h);
}
BENCHMARK(orvik_segments<0>)->Name("orvik_segments_level0")->Apply(hd);
BENCHMARK(orvik_segments<2>)->Name("orvik_segments_level1")->Apply(hd);

#if ORVIK_HAVE_OPENCV
void cv_lsd(benchmark::State& s) {
    orvb::label(s, "orvImageDetectLineSegmentsu8", "opencv");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane l0(w, h);
    orvb::barScene(l0, w, h);
    cv::Mat img(int(h), int(w), CV_8UC1, l0.data, l0.stride);
    auto lsd = cv::createLineSegmentDetector(cv::LSD_REFINE_NONE, 1.0);
    std::vector<cv::Vec4f> lines;
    for (auto _ : s) {
        lsd->detect(img, lines);
        benchmark::ClobberMemory();
    }
    s.counters["segments"] = double(lines.size());
    orvb::setBytes(s, size_t(w) * h);
}
BENCHMARK(cv_lsd)->Name("cv_lsd_level0")->Apply(hd);
#endif

}  // namespace

BENCHMARK_MAIN();
