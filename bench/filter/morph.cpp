// Erosion and dilation beside OpenCV's erode and dilate with a square
// window (3x3, 7x7, 15x15, and erosion up to 4001x4001) at the same thread
// count, and memcpy of the same bytes.
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times erosion and dilation over square windows, with OpenCV peers and one memcpy baseline.
// Window size N travels as the fourth benchmark argument, and at N = 3 the general cases switch to
// the fixed 3x3 functions. Further erosion cases stay on the NxN function at all sizes, so its
// cost can be followed over N without a change of algorithm entry. The byte count ignores N.
size_t bytesOf(benchmark::State& s) { return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 1); }

// Args {w, h, workers, N}.
void sizesN(benchmark::internal::Benchmark* b) {
    for (int n : {3, 7, 15})
        for (int w : {1, 4}) {
            b->Args({640, 480, w, n});
            b->Args({1920, 1080, w, n});
        }
    b->ArgNames({"w", "h", "workers", "N"});
    // Rates use wall-clock time, because CPU time is by default that of the main thread and would
    // miss work done on other threads.
    b->UseRealTime();
}

template <bool kDilate>
void orvik(benchmark::State& s) {
    const uint32_t n = uint32_t(s.range(3));
    // The choice must mirror the branch inside the loop, or the label would name a function that
    // was not called.
    const char* subject = n == 3 ? (kDilate ? "orvFilterDilate3x3u8_v3" : "orvFilterErode3x3u8_v3")
                                 : (kDilate ? "orvFilterDilateNxNu8" : "orvFilterErodeNxNu8");
    orvb::label(s, subject, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), d(w, h, 2);
    for (auto _ : s) {
        // The two families have different signatures, so n selects the call and kDilate the
        // function within it.
        if (n == 3)
            (kDilate ? orvFilterDilate3x3u8_v3 : orvFilterErode3x3u8_v3)(a.data, w, h, a.stride, d.data, d.stride, 0,
                                                                         0);
        else
            (kDilate ? orvFilterDilateNxNu8 : orvFilterErodeNxNu8)(a.data, w, h, a.stride, n, d.data, d.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s));
}
void orvFilterErode_u8(benchmark::State& s) { orvik<false>(s); }
void orvFilterDilate_u8(benchmark::State& s) { orvik<true>(s); }
BENCHMARK(orvFilterErode_u8)->Apply(sizesN);
BENCHMARK(orvFilterDilate_u8)->Apply(sizesN);

// N x N with N = 3 through the block-extrema passes, for the flatness in N.
void orvFilterErodeNxNu8_3(benchmark::State& s) {
    orvb::label(s, "orvFilterErodeNxNu8", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), d(w, h, 2);
    for (auto _ : s) {
        // The literal 3 keeps this on the NxN function, where orvik<false> would take the 3x3 one.
        orvFilterErodeNxNu8(a.data, w, h, a.stride, 3, d.data, d.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s));
}
BENCHMARK(orvFilterErodeNxNu8_3)->Apply(orvb::sizes);

// Wide windows, for the flatness in N: args {w, h, workers, N}.
void orvFilterErodeNxNu8_wide(benchmark::State& s) {
    orvb::label(s, "orvFilterErodeNxNu8", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1)), n = uint32_t(s.range(3));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), d(w, h, 2);
    for (auto _ : s) {
        orvFilterErodeNxNu8(a.data, w, h, a.stride, n, d.data, d.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s));
}
void sizesWide(benchmark::internal::Benchmark* b) {
    for (int w : {1, 4})
        for (int n : {3, 5, 7, 15, 31, 63, 127, 255, 1001, 4001}) b->Args({1920, 1080, w, n});
    b->ArgNames({"w", "h", "workers", "N"});
    b->UseRealTime();
}
BENCHMARK(orvFilterErodeNxNu8_wide)->Apply(sizesWide);

// One baseline serves all windows and both operations, as they read and write one byte a pixel.
void memcpy_morph_u8(benchmark::State& s) {
    orvb::label(s, "orvFilterErode3x3u8_v3", "memcpy");
    orvb::memcpyReference(s, bytesOf(s));
}
BENCHMARK(memcpy_morph_u8)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// kNxN: the peer of the N x N entry at every N.
template <bool kDilate, bool kNxN = false>
void cvPeer(benchmark::State& s) {
    const int n = int(s.range(3));
    // With n = 3 the default peer is filed under the 3x3 function; kNxN = true files it under the
    // NxN one, to match orvFilterErodeNxNu8_wide.
    const char* subject = n == 3 && !kNxN ? (kDilate ? "orvFilterDilate3x3u8_v3" : "orvFilterErode3x3u8_v3")
                                 : (kDilate ? "orvFilterDilateNxNu8" : "orvFilterErodeNxNu8");
    // Built once before timing. MORPH_RECT sets all n x n elements, the plain minimum or maximum
    // over the square.
    const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(n, n));
    orvb::opencvPeer(s, subject, CV_8U, 1, bytesOf(s), [&](const cv::Mat& a, cv::Mat& d) {
        if (kDilate) cv::dilate(a, d, k);
        else cv::erode(a, d, k);
    });
}
void cv_erode_u8(benchmark::State& s) { cvPeer<false>(s); }
void cv_dilate_u8(benchmark::State& s) { cvPeer<true>(s); }
BENCHMARK(cv_erode_u8)->Apply(sizesN);
BENCHMARK(cv_dilate_u8)->Apply(sizesN);
// Beside orvFilterErodeNxNu8_wide.
void cv_erode_u8_wide(benchmark::State& s) { cvPeer<false, true>(s); }
BENCHMARK(cv_erode_u8_wide)->Apply(sizesWide);
#endif

}  // namespace

BENCHMARK_MAIN();
