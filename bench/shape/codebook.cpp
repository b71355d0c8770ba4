// Code-book update and diff at 1920x1080 on a noisy static background,
// beside OpenCV's BackgroundSubtractorMOG2::apply (a different model: a
// peer of the same job, not of the same rules).
#include <random>
#include <vector>

#include "bench_util.h"
#include "orvik.h"
#include "shape_masks.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/video/background_segm.hpp>
#endif


namespace {

// Builds eight noisy copies of one random three-channel background and times a per-pixel
// background model over them. Each benchmark feeds all eight frames to its model before the timed
// loop, so the timing covers a model that already holds the background, then cycles through the
// same frames. The generator has a fixed seed, so both libraries get identical input. Noise is -3
// to 3 a byte and clamped: 254 + 3 gives 255 instead of wrapping to 1.
std::vector<std::vector<uint8_t>> frames(uint32_t w, uint32_t h) {
    std::mt19937 g(11);
    std::vector<uint8_t> base(size_t(w) * h * 3);
    for (auto& v : base) v = uint8_t(g() >> 24);
    std::vector<std::vector<uint8_t>> f(8, base);
    for (auto& fr : f)
        for (auto& v : fr) v = uint8_t(std::min(255, std::max(0, int(v) + int(g() % 7) - 3)));
    return f;
}

template <bool Diff>
void orvik_codebook(benchmark::State& s) {
    orvb::label(s, Diff ? "orvBGCodeBookDiffu8" : "orvBGCodeBookUpdateu8", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    const auto f = frames(w, h);
    void* model = nullptr;
    // The create call returns the map and also fills model; the later calls take both, and the
    // single release after the loop is given only model.
    orvBGCodeWord** map = orvCreateBGCodeBookModel(w, h, &model);
    int32_t out = 0;
    for (const auto& fr : f) orvBGCodeBookUpdateu8(model, fr.data(), w, h, 0, nullptr, 0, map, &out);
    std::vector<uint8_t> mask(size_t(w) * h);
    size_t i = 0;
    for (auto _ : s) {
        const auto& fr = f[i++ % f.size()];
        // Diff is a template constant, so each instantiation runs one of the two calls. Only the
        // diff passes the mask; the update passes null there.
        if (Diff)
            orvBGCodeBookDiffu8(model, fr.data(), w, h, 0, mask.data(), 0, map, &out);
        else
            orvBGCodeBookUpdateu8(model, fr.data(), w, h, 0, nullptr, 0, map, &out);
        benchmark::DoNotOptimize(out);
    }
    orvReleaseBGCodeBookModel(&model);
    orvb::setBytes(s, size_t(w) * h * 4);
}
BENCHMARK(orvik_codebook<false>)->Name("orvik_codebookUpdate")->Apply(orvb::hdSizes);
BENCHMARK(orvik_codebook<true>)->Name("orvik_codebookDiff")->Apply(orvb::hdSizes);


#if ORVIK_HAVE_OPENCV
void cv_mog2(benchmark::State& s) {
    orvb::label(s, "orvBGCodeBookUpdateu8", "opencv");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    auto f = frames(w, h);
    auto mog = cv::createBackgroundSubtractorMOG2();
    cv::Mat mask;
    // The Mat wraps the frame's bytes without copying them, and its constructor takes a non-const
    // pointer, which is why f is not const here.
    for (auto& fr : f) mog->apply(cv::Mat(int(h), int(w), CV_8UC3, fr.data()), mask);
    size_t i = 0;
    for (auto _ : s) {
        auto& fr = f[i++ % f.size()];
        mog->apply(cv::Mat(int(h), int(w), CV_8UC3, fr.data()), mask);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, size_t(w) * h * 4);
}
BENCHMARK(cv_mog2)->Name("cv_mog2_apply")->Apply(orvb::hdSizes);
#endif

}  // namespace

BENCHMARK_MAIN();
