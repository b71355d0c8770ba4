// MSER beside OpenCV's detector with its default parameters (delta 5, areas
// 60 .. 14400, variation 0.25, diversity 0.2) at the same thread count, on a
// photograph-like scene (smooth blobs over a gradient, with texture): the
// 4-connected orvMseru8_v2 and the 8-connected orvMserNN8u8 (OpenCV has no
// 8-connected detector; its 4-connected one is the peer of both), each with
// its context made once, as a caller does.
#include <cmath>

#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/features2d.hpp>
#endif

namespace {

// Times region detection on a generated scene, with one orvik runner for the 4- and 8-connected
// detectors and one OpenCV runner used under both names. Each runner draws the scene, creates its
// detector once outside the timed loop, then detects repeatedly into reused storage. The region
// count of the last iteration is reported as a counter, so that speed can be read beside the
// amount of work found. The constants here feed both libraries and must stay shared for the
// comparison to hold.
constexpr uint32_t kDelta = 5, kMinArea = 60, kMaxArea = 14400;
constexpr float kMaxVariation = 0.25f, kMinDiversity = 0.2f;

// Sums gradient and blobs in float and converts to bytes just once at the end, so overlapping
// blobs may pass 0 or 255 on the way without being clipped early.
void scene(orvb::Plane& p, uint32_t w, uint32_t h) {
    // The fixed seed gives both libraries the same image for a given size. The order of the draws
    // is part of that: adding or moving a g() call changes the scene.
    std::mt19937 g(7);
    std::vector<float> f(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) f[size_t(y) * w + x] = 60.f + 80.f * float(x) / float(w) + 40.f * float(y) / float(h);
    for (int b = 0; b < 120; ++b) {
        const float cx = float(g() % w), cy = float(g() % h), r = 4.f + float(g() % 60);
        // The cast to int comes before the subtraction because g() is unsigned and would wrap. The
        // amplitude lies in -120 to 119, so blobs may darken or brighten.
        const float a = float(int(g() % 240) - 120);
        // The box is cut at three radii, where the blob has faded to exp(-9), about 0.0001 of its
        // amplitude, and clipped to the image so the writes below stay in bounds.
        const int x0 = std::max(0, int(cx - 3 * r)), x1 = std::min(int(w), int(cx + 3 * r));
        const int y0 = std::max(0, int(cy - 3 * r)), y1 = std::min(int(h), int(cy + 3 * r));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const float d2 = ((float(x) - cx) * (float(x) - cx) + (float(y) - cy) * (float(y) - cy)) / (r * r);
                f[size_t(y) * w + x] += a * std::exp(-d2);
            }
    }
    // The grain adds -3 to 3 grey levels, and the clamp brings the sum back into byte range before
    // the cast.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            p.data[size_t(y) * p.stride + x] = uint8_t(std::clamp(int(std::lround(f[size_t(y) * w + x])) + int(g() % 7) - 3, 0, 255));
}

// Output storage for one orvik run, allocated once. The 1 << 16 entries of numPts and rects must
// match the limit passed in run(). The points get room for 16 times the pixel count, since nested
// regions can list the same pixel repeatedly; 640 x 480 gives 4,915,200 entries.
struct Buffers {
    std::vector<uint32_t> numPts, pts;
    std::vector<mserRect> rects;
    uint32_t count = 0;
    explicit Buffers(uint32_t w, uint32_t h) : numPts(1 << 16), pts(size_t(w) * h * 16), rects(1 << 16) {}
};

void run(benchmark::State& s, const char* subject, bool nn8) {
    orvb::label(s, subject, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1);
    scene(a, w, h);
    orvMserHandle* m = nullptr;
    // The context is made for exactly this width and height, and the init function must belong to
    // the same family as the detect function chosen in the loop.
    const int made = nn8 ? orvMserNN8Init(w, h, kDelta, kMinArea, kMaxArea, kMaxVariation, kMinDiversity, &m)
                         : orvMserInit(w, h, kDelta, kMinArea, kMaxArea, kMaxVariation, kMinDiversity, &m);
    // A zero result means there is no context to run or release, so the benchmark reports an error
    // and leaves before its timed loop.
    if (!made) {
        s.SkipWithError("no context");
        return;
    }
    Buffers b(w, h);
    for (auto _ : s) {
        // Both detect functions share one signature, so a single pointer and a single argument
        // list serve either connectivity.
        const auto fn = nn8 ? orvMserNN8u8 : orvMseru8_v2;
        fn(m, a.data, w, h, a.stride, 1 << 16, &b.count, b.rects.data(), b.numPts.data(), uint32_t(b.pts.size()),
           b.pts.data());
        benchmark::ClobberMemory();
    }
    s.counters["regions"] = double(b.count);
    orvMserRelease(m);
    orvb::setBytes(s, size_t(w) * h);
}
void orvMseru8_v2_bench(benchmark::State& s) { run(s, "orvMseru8_v2", false); }
void orvMserNN8u8_bench(benchmark::State& s) { run(s, "orvMserNN8u8", true); }
BENCHMARK(orvMseru8_v2_bench)->Apply(orvb::sizes);
BENCHMARK(orvMserNN8u8_bench)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cvMser(benchmark::State& s, const char* subject) {
    orvb::label(s, subject, "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(uint32_t(w), uint32_t(h), 1);
    scene(a, uint32_t(w), uint32_t(h));
    cv::Mat ma(h, w, CV_8U, a.data, a.stride);
    auto mser = cv::MSER::create(int(kDelta), int(kMinArea), int(kMaxArea), double(kMaxVariation), double(kMinDiversity));
    std::vector<std::vector<cv::Point>> regions;
    std::vector<cv::Rect> boxes;
    for (auto _ : s) {
        mser->detectRegions(ma, regions, boxes);
        benchmark::ClobberMemory();
    }
    s.counters["regions"] = double(regions.size());
    orvb::setBytes(s, size_t(w) * h);
}
void cv_MSER_detectRegions(benchmark::State& s) { cvMser(s, "orvMseru8_v2"); }
// Runs the same OpenCV detector again, under the other subject name, so that the 8-connected
// results also have a row to stand beside.
void cv_MSER_detectRegions_beside_NN8(benchmark::State& s) { cvMser(s, "orvMserNN8u8"); }
BENCHMARK(cv_MSER_detectRegions)->Apply(orvb::sizes);
BENCHMARK(cv_MSER_detectRegions_beside_NN8)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
