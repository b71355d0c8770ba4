// Gaussian blurs beside OpenCV's GaussianBlur (the same binomial kernels for
// 3x3 and 5x5; OpenCV's 11x11 kernel for sigma 0 is its own) at the same
// thread count, and memcpy of the same bytes (the source read and the
// destination written). Borders: the replicated border of version 3 and
// OpenCV's BORDER_REPLICATE; the renormalised frame of the other filters.
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times four orvik Gaussian blurs, each with a memcpy and an OpenCV counterpart. The lambdas only
// adapt a filter's signature to the plane callback, while the shared helpers take the state, the
// subject and the element size and do the rest. The three rows of a filter must agree on subject
// and element size, or they would compare different amounts of data.
void orvFilterGaussian3x3u8_v3_replicate(benchmark::State& s) {
    orvb::runPlaneFilter(s, "orvFilterGaussian3x3u8_v3", 1,
        [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds) {
            orvFilterGaussian3x3u8_v3(a, w, h, as, d, ds, ORV_BORDER_REPLICATE, 0);
        });
}
void orvFilterGaussian5x5u8_v2_renorm(benchmark::State& s) {
    orvb::runPlaneFilter(s, "orvFilterGaussian5x5u8_v2", 1,
        [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds) {
            orvFilterGaussian5x5u8_v2(a, w, h, as, d, ds, 1);
        });
}
void orvFilterGaussian11x11u8_v2_renorm(benchmark::State& s) {
    orvb::runPlaneFilter(s, "orvFilterGaussian11x11u8_v2", 1,
        [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds) {
            orvFilterGaussian11x11u8_v2(a, w, h, as, d, ds, 1);
        });
}
void orvFilterGaussian5x5s16_v2_renorm(benchmark::State& s) {
    orvb::runPlaneFilter(s, "orvFilterGaussian5x5s16_v2", 2,
        [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds) {
            // Only the pointers are cast; the strides pass through as received. The 2 given to
            // runPlaneFilter has to match sizeof(int16_t).
            orvFilterGaussian5x5s16_v2(reinterpret_cast<int16_t*>(a), w, h, as, reinterpret_cast<int16_t*>(d), ds, 1);
        });
}
BENCHMARK(orvFilterGaussian3x3u8_v3_replicate)->Apply(orvb::sizes);
BENCHMARK(orvFilterGaussian5x5u8_v2_renorm)->Apply(orvb::sizes);
BENCHMARK(orvFilterGaussian11x11u8_v2_renorm)->Apply(orvb::sizes);
BENCHMARK(orvFilterGaussian5x5s16_v2_renorm)->Apply(orvb::sizes);

// The three 8-bit baselines have equal element sizes and differ only in subject, which gives each
// filter a memcpy row of its own.
void memcpy_gaussian3x3u8(benchmark::State& s) { orvb::memcpyPlaneFilter(s, "orvFilterGaussian3x3u8_v3", 1); }
void memcpy_gaussian5x5u8(benchmark::State& s) { orvb::memcpyPlaneFilter(s, "orvFilterGaussian5x5u8_v2", 1); }
void memcpy_gaussian11x11u8(benchmark::State& s) { orvb::memcpyPlaneFilter(s, "orvFilterGaussian11x11u8_v2", 1); }
void memcpy_gaussian5x5s16(benchmark::State& s) { orvb::memcpyPlaneFilter(s, "orvFilterGaussian5x5s16_v2", 2); }
BENCHMARK(memcpy_gaussian3x3u8)->Apply(orvb::sizes);
BENCHMARK(memcpy_gaussian5x5u8)->Apply(orvb::sizes);
BENCHMARK(memcpy_gaussian11x11u8)->Apply(orvb::sizes);
BENCHMARK(memcpy_gaussian5x5s16)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// type and elem describe the same pixel twice, once for OpenCV and once for the byte count, so
// they must change together. k must be odd and positive, as GaussianBlur requires.
void cvGaussian(benchmark::State& s, const char* subject, int type, uint32_t elem, int k) {
    orvb::opencvPeer(s, subject, type, elem, orvb::planeFilterBytes(s, elem), [k](const cv::Mat& a, cv::Mat& d) {
        // With both sigmas 0, OpenCV derives them from the size as 0.3 * ((k - 1) * 0.5 - 1) +
        // 0.8, so k = 11 gives 2.0. For the small sizes 3 and 5 it uses fixed binomial taps
        // instead.
        cv::GaussianBlur(a, d, cv::Size(k, k), 0, 0, cv::BORDER_REPLICATE);
    });
}
void cv_GaussianBlur_3x3_u8(benchmark::State& s) { cvGaussian(s, "orvFilterGaussian3x3u8_v3", CV_8U, 1, 3); }
void cv_GaussianBlur_5x5_u8(benchmark::State& s) { cvGaussian(s, "orvFilterGaussian5x5u8_v2", CV_8U, 1, 5); }
void cv_GaussianBlur_11x11_u8(benchmark::State& s) { cvGaussian(s, "orvFilterGaussian11x11u8_v2", CV_8U, 1, 11); }
// The one signed 16-bit peer: CV_16S goes with 2 bytes a pixel, as in the orvik and memcpy cases
// of this subject.
void cv_GaussianBlur_5x5_s16(benchmark::State& s) { cvGaussian(s, "orvFilterGaussian5x5s16_v2", CV_16S, 2, 5); }
BENCHMARK(cv_GaussianBlur_3x3_u8)->Apply(orvb::sizes);
BENCHMARK(cv_GaussianBlur_5x5_u8)->Apply(orvb::sizes);
BENCHMARK(cv_GaussianBlur_11x11_u8)->Apply(orvb::sizes);
BENCHMARK(cv_GaussianBlur_5x5_s16)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
