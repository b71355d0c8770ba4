// Minimum and maximum with locations beside OpenCV and memcpy of the same
// bytes.
#include "bench_util.h"
#include "orvik.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// The index order follows the arguments set by orvb::sizes: width, height, workers.
uint32_t W(const benchmark::State& s) { return uint32_t(s.range(0)); }
uint32_t H(const benchmark::State& s) { return uint32_t(s.range(1)); }

// The call reads one plane and writes no image.
size_t bytes(const benchmark::State& s, uint32_t elem) { return orvb::callBytes(W(s), H(s), {elem}, 0); }

// One pointer type for the u8 and f32 functions, so that minMaxLoc can time either: source, width,
// height and stride, then pointers for the two values and four location numbers.
template <class T>
using MinMaxLocFn = orvStatus (*)(const T*, uint32_t, uint32_t, uint32_t, T*, T*, uint32_t*, uint32_t*, uint32_t*,
                                  uint32_t*);

// Fills one plane outside the timing, then calls fn on it once per iteration. T sets the row size,
// the fill and the byte count together.
template <class T>
void minMaxLoc(benchmark::State& s, MinMaxLocFn<T> fn) {
    orvb::setThreads(int(s.range(2)));
    // Plane takes row bytes, not pixels: 1920 floats need 7680 bytes, already a multiple of 128,
    // so the stride is 7680 too.
    orvb::Plane src(uint32_t(sizeof(T)) * W(s), H(s));
    // Random bytes read as floats could be NaN, which has no order and would leave minimum and
    // maximum ill-defined. The u8 plane keeps the constructor's random bytes.
    if constexpr (std::is_floating_point_v<T>) src.fillF32(W(s), H(s), 3);
    T mn, mx;
    uint32_t a, b, c, d;
    for (auto _ : s) {
        fn(reinterpret_cast<const T*>(src.data), W(s), H(s), src.stride, &mn, &mx, &a, &b, &c, &d);
        // The results land in locals that nothing else reads; this makes the compiler treat one as
        // used.
        benchmark::DoNotOptimize(a);
    }
    orvb::setBytes(s, bytes(s, sizeof(T)));
}

void BM_orvMinMaxLocu8(benchmark::State& s) {
    orvb::label(s, "orvMinMaxLocu8", "orvik");
    minMaxLoc<uint8_t>(s, orvMinMaxLocu8);
}
void BM_memcpy_orvMinMaxLocu8(benchmark::State& s) {
    orvb::label(s, "orvMinMaxLocu8", "memcpy");
    // The element size must equal the sizeof(T) counted in minMaxLoc: 1 for u8, which is 307200
    // bytes at 640x480, and 4 for f32 below, which is 1228800.
    orvb::memcpyReference(s, bytes(s, 1));
}
void BM_orvMinMaxLocf32(benchmark::State& s) {
    orvb::label(s, "orvMinMaxLocf32", "orvik");
    minMaxLoc<float>(s, orvMinMaxLocf32);
}
void BM_memcpy_orvMinMaxLocf32(benchmark::State& s) {
    orvb::label(s, "orvMinMaxLocf32", "memcpy");
    orvb::memcpyReference(s, bytes(s, 4));
}
BENCHMARK(BM_orvMinMaxLocu8)->Apply(orvb::sizes);
BENCHMARK(BM_memcpy_orvMinMaxLocu8)->Apply(orvb::sizes);
BENCHMARK(BM_orvMinMaxLocf32)->Apply(orvb::sizes);
BENCHMARK(BM_memcpy_orvMinMaxLocf32)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cvMinMaxLoc(benchmark::State& s, int type, uint32_t elem) {
    orvb::setThreads(int(s.range(2)));
    orvb::Plane src(elem * W(s), H(s));
    // The same seeds as in minMaxLoc, so OpenCV searches the same pixels as the library function.
    if (type == CV_32FC1) src.fillF32(W(s), H(s), 3);
    // A header over the plane without a copy; the stride has to be passed because rows may end in
    // padding.
    cv::Mat m(int(H(s)), int(W(s)), type, src.data, src.stride);
    double mn, mx;
    cv::Point a, b;
    for (auto _ : s) {
        cv::minMaxLoc(m, &mn, &mx, &a, &b);
        benchmark::DoNotOptimize(a);
    }
    orvb::setBytes(s, bytes(s, elem));
}
void BM_cv_minMaxLoc_u8(benchmark::State& s) {
    orvb::label(s, "orvMinMaxLocu8", "opencv");
    cvMinMaxLoc(s, CV_8UC1, 1);
}
void BM_cv_minMaxLoc_f32(benchmark::State& s) {
    orvb::label(s, "orvMinMaxLocf32", "opencv");
    cvMinMaxLoc(s, CV_32FC1, 4);
}
BENCHMARK(BM_cv_minMaxLoc_u8)->Apply(orvb::sizes);
BENCHMARK(BM_cv_minMaxLoc_f32)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
