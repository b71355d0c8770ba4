// Box filters beside OpenCV's blur (zero border, BORDER_CONSTANT) at the
// same thread count, and memcpy of the same bytes (the source read and the
// destination written). The float filter at N = 5 and N = 15.
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times box filters on byte planes at three sizes and on float planes at two, handing each to a
// shared plane-filter runner as a small lambda. The runner is told the element size, 1 or 4 bytes,
// and passes raw byte pointers with strides, which the float version casts back. OpenCV's blur and
// plain copies are registered under the same labels and sizes, so results line up by subject name.
void orvBoxFilter3x3u8_zero(benchmark::State& s) {
    orvb::runPlaneFilter(s, "orvBoxFilter3x3u8", 1,
        [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds) {
            orvBoxFilter3x3u8(a, w, h, as, d, ds);
        });
}
void orvBoxFilter5x5u8_zero(benchmark::State& s) {
    orvb::runPlaneFilter(s, "orvBoxFilter5x5u8", 1,
        [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds) {
            orvBoxFilter5x5u8(a, w, h, as, d, ds);
        });
}
void orvBoxFilter11x11u8_zero(benchmark::State& s) {
    orvb::runPlaneFilter(s, "orvBoxFilter11x11u8", 1,
        [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds) {
            orvBoxFilter11x11u8(a, w, h, as, d, ds);
        });
}
// The kernel size is a template parameter, so the lambda can use N without capturing it.
template <uint32_t N>
void orvBoxFilterNxNf32_zero(benchmark::State& s) {
    // The label tests just for 5 and calls anything else N=15, so another instantiation would need
    // a label of its own. The text must equal the one given to the OpenCV peer. The 4 is the
    // element size in bytes.
    orvb::runPlaneFilter(s, N == 5 ? "orvBoxFilterNxNf32 N=5" : "orvBoxFilterNxNf32 N=15", 4,
        [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds) {
            // The pointers become float pointers but the strides are passed on unchanged.
            orvBoxFilterNxNf32(reinterpret_cast<const float*>(a), w, h, as, N, reinterpret_cast<float*>(d), ds);
        });
}
BENCHMARK(orvBoxFilter3x3u8_zero)->Apply(orvb::sizes);
BENCHMARK(orvBoxFilter5x5u8_zero)->Apply(orvb::sizes);
BENCHMARK(orvBoxFilter11x11u8_zero)->Apply(orvb::sizes);
BENCHMARK_TEMPLATE(orvBoxFilterNxNf32_zero, 5)->Apply(orvb::sizes);
BENCHMARK_TEMPLATE(orvBoxFilterNxNf32_zero, 15)->Apply(orvb::sizes);

// The copy helper is given an element size and no kernel size, so one byte run and one float run
// cover the sizes above. They appear under the 3x3 and N=5 labels.
void memcpy_box_u8(benchmark::State& s) { orvb::memcpyPlaneFilter(s, "orvBoxFilter3x3u8", 1); }
void memcpy_box_f32(benchmark::State& s) { orvb::memcpyPlaneFilter(s, "orvBoxFilterNxNf32 N=5", 4); }
BENCHMARK(memcpy_box_u8)->Apply(orvb::sizes);
BENCHMARK(memcpy_box_f32)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// The type and elem arguments describe the same element twice and must agree: CV_8U goes with 1
// and CV_32F with 4. The first shapes the matrices, the second enters the byte count.
void cvBox(benchmark::State& s, const char* subject, int type, uint32_t elem, int k) {
    orvb::opencvPeer(s, subject, type, elem, orvb::planeFilterBytes(s, elem), [k](const cv::Mat& a, cv::Mat& d) {
        // The anchor (-1, -1) stands for the kernel centre. BORDER_CONSTANT makes pixels outside
        // the image count as zero, where the default would reflect the image at its edges.
        cv::blur(a, d, cv::Size(k, k), cv::Point(-1, -1), cv::BORDER_CONSTANT);
    });
}
void cv_blur_3x3_u8(benchmark::State& s) { cvBox(s, "orvBoxFilter3x3u8", CV_8U, 1, 3); }
void cv_blur_5x5_u8(benchmark::State& s) { cvBox(s, "orvBoxFilter5x5u8", CV_8U, 1, 5); }
void cv_blur_11x11_u8(benchmark::State& s) { cvBox(s, "orvBoxFilter11x11u8", CV_8U, 1, 11); }
void cv_boxFilter_5x5_f32(benchmark::State& s) { cvBox(s, "orvBoxFilterNxNf32 N=5", CV_32F, 4, 5); }
void cv_boxFilter_15x15_f32(benchmark::State& s) { cvBox(s, "orvBoxFilterNxNf32 N=15", CV_32F, 4, 15); }
BENCHMARK(cv_blur_3x3_u8)->Apply(orvb::sizes);
BENCHMARK(cv_blur_5x5_u8)->Apply(orvb::sizes);
BENCHMARK(cv_blur_11x11_u8)->Apply(orvb::sizes);
BENCHMARK(cv_boxFilter_5x5_f32)->Apply(orvb::sizes);
BENCHMARK(cv_boxFilter_15x15_f32)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
