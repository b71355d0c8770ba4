// Sobel derivative filters beside OpenCV's Sobel into CV_16S with the
// replicated border (the same kernels), one plane per call (dx or dy), at
// the same thread count, and memcpy of the same bytes (the source read and
// the plane written).
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using SobelFn = orvStatus (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, int16_t*, int16_t*, uint32_t, uint32_t,
                              uint32_t);

// Counts one source byte and two destination bytes per pixel. The kernel size does not enter, so
// the figure is the same for 3x3, 5x5 and 7x7.
size_t bytesOf(benchmark::State& s) { return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 2); }

// Times one Sobel routine for one derivative. The routines share a signature, so the kernel size
// comes in through fn, while dx picks the output plane.
void run(benchmark::State& s, const char* subject, SobelFn fn, bool dx) {
    orvb::label(s, subject, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    // A single 16-bit plane is enough, since a call writes either dx or dy. Its width is given in
    // bytes, hence 2 * w.
    orvb::Plane a(w, h, 1), d(2 * w, h, 2);
    int16_t* p = reinterpret_cast<int16_t*>(d.data);
    for (auto _ : s) {
        // Just one of the two output pointers is non-null: dx = true passes (p, nullptr) and dx =
        // false passes (nullptr, p). The timing therefore covers one derivative, as in the OpenCV
        // peer.
        fn(a.data, w, h, a.stride, dx ? p : nullptr, dx ? nullptr : p, d.stride, ORV_BORDER_REPLICATE, 0);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s));
}

// The subject string names both the routine and the direction. The OpenCV wrappers below repeat
// these strings exactly to be matched with them, so a renamed subject has to change in both
// places.
void orvFilterSobel3x3u8s16_dx(benchmark::State& s) { run(s, "orvFilterSobel3x3u8s16 dx", orvFilterSobel3x3u8s16, true); }
void orvFilterSobel3x3u8s16_dy(benchmark::State& s) { run(s, "orvFilterSobel3x3u8s16 dy", orvFilterSobel3x3u8s16, false); }
void orvFilterSobel5x5u8s16_dx(benchmark::State& s) { run(s, "orvFilterSobel5x5u8s16 dx", orvFilterSobel5x5u8s16, true); }
void orvFilterSobel5x5u8s16_dy(benchmark::State& s) { run(s, "orvFilterSobel5x5u8s16 dy", orvFilterSobel5x5u8s16, false); }
void orvFilterSobel7x7u8s16_dx(benchmark::State& s) { run(s, "orvFilterSobel7x7u8s16 dx", orvFilterSobel7x7u8s16, true); }
void orvFilterSobel7x7u8s16_dy(benchmark::State& s) { run(s, "orvFilterSobel7x7u8s16 dy", orvFilterSobel7x7u8s16, false); }
BENCHMARK(orvFilterSobel3x3u8s16_dx)->Apply(orvb::sizes);
BENCHMARK(orvFilterSobel3x3u8s16_dy)->Apply(orvb::sizes);
BENCHMARK(orvFilterSobel5x5u8s16_dx)->Apply(orvb::sizes);
BENCHMARK(orvFilterSobel5x5u8s16_dy)->Apply(orvb::sizes);
BENCHMARK(orvFilterSobel7x7u8s16_dx)->Apply(orvb::sizes);
BENCHMARK(orvFilterSobel7x7u8s16_dy)->Apply(orvb::sizes);

// Labelled with the 3x3 dx subject alone, but the byte count is the same for the other sizes and
// for dy, so the figure serves as their reference too.
void memcpy_sobel(benchmark::State& s) {
    orvb::label(s, "orvFilterSobel3x3u8s16 dx", "memcpy");
    orvb::memcpyReference(s, bytesOf(s));
}
BENCHMARK(memcpy_sobel)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// The OpenCV side of run: k is the aperture (3, 5 or 7) and dx has the same meaning as there.
void cvSobel(benchmark::State& s, const char* subject, int k, bool dx) {
    orvb::label(s, subject, "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(uint32_t(w), uint32_t(h), 1), d(2 * uint32_t(w), uint32_t(h), 2);
    // Headers over the planes, with no copy. As md already has the size and type that Sobel
    // produces, the output goes into d and no allocation is timed.
    cv::Mat ma(h, w, CV_8U, a.data, a.stride), md(h, w, CV_16S, d.data, d.stride);
    for (auto _ : s) {
        // The derivative orders are (1, 0) for dx and (0, 1) for dy. Scale 1 and delta 0 leave the
        // kernel sums unnormalised, and CV_16S saturates those that don't fit.
        cv::Sobel(ma, md, CV_16S, dx ? 1 : 0, dx ? 0 : 1, k, 1, 0, cv::BORDER_REPLICATE);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s));
}
// The number in the name is the aperture passed on as k, and it has to agree with the size in the
// subject string.
void cv_Sobel_3_dx(benchmark::State& s) { cvSobel(s, "orvFilterSobel3x3u8s16 dx", 3, true); }
void cv_Sobel_3_dy(benchmark::State& s) { cvSobel(s, "orvFilterSobel3x3u8s16 dy", 3, false); }
void cv_Sobel_5_dx(benchmark::State& s) { cvSobel(s, "orvFilterSobel5x5u8s16 dx", 5, true); }
void cv_Sobel_5_dy(benchmark::State& s) { cvSobel(s, "orvFilterSobel5x5u8s16 dy", 5, false); }
void cv_Sobel_7_dx(benchmark::State& s) { cvSobel(s, "orvFilterSobel7x7u8s16 dx", 7, true); }
void cv_Sobel_7_dy(benchmark::State& s) { cvSobel(s, "orvFilterSobel7x7u8s16 dy", 7, false); }
BENCHMARK(cv_Sobel_3_dx)->Apply(orvb::sizes);
BENCHMARK(cv_Sobel_3_dy)->Apply(orvb::sizes);
BENCHMARK(cv_Sobel_5_dx)->Apply(orvb::sizes);
BENCHMARK(cv_Sobel_5_dy)->Apply(orvb::sizes);
BENCHMARK(cv_Sobel_7_dx)->Apply(orvb::sizes);
BENCHMARK(cv_Sobel_7_dy)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
