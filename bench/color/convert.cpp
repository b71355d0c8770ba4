// Colour conversions beside OpenCV's nearest conversion and memcpy of the
// same bytes.
#include "bench_util.h"
#include "orvik.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvb::Plane;

uint32_t W(const benchmark::State& s) { return uint32_t(s.range(0)); }
uint32_t H(const benchmark::State& s) { return uint32_t(s.range(1)); }

// A conversion's bytes: its source planes read and destination planes
// written, in bytes per luma pixel times 2 (4:2:0 chroma is half a byte).
size_t bytesOf(const benchmark::State& s, uint32_t srcHalfBytes, uint32_t dstHalfBytes) {
    return size_t(W(s)) * H(s) * (srcHalfBytes + dstHalfBytes) / 2;
}

// One benchmark of a conversion, and its memcpy reference.
#define ORV_COLOR_BENCH(fn, srcHalf, dstHalf, ...)                     \
    void BM_##fn(benchmark::State& s) {                                 \
        orvb::label(s, #fn, "orvik");                                   \
        orvb::setThreads(int(s.range(2)));                              \
        const uint32_t w = W(s), h = H(s);                              \
        __VA_ARGS__                                                     \
        orvb::setBytes(s, bytesOf(s, srcHalf, dstHalf));                \
    }                                                                   \
    void BM_memcpy_##fn(benchmark::State& s) {                          \
        orvb::label(s, #fn, "memcpy");                                  \
        orvb::memcpyReference(s, bytesOf(s, srcHalf, dstHalf));         \
    }                                                                   \
    BENCHMARK(BM_##fn)->Apply(orvb::sizes);                             \
    BENCHMARK(BM_memcpy_##fn)->Apply(orvb::sizes);

#define ORV_TIMED(call)              \
    for (auto _ : s) {               \
        call;                        \
        benchmark::ClobberMemory();  \
    }

ORV_COLOR_BENCH(orvColorRGB888ToYCbCr420Planaru8, 6, 3,
                Plane src(3 * w, h), y(w, h), cb(w / 2, h / 2), cr(w / 2, h / 2);
                ORV_TIMED(orvColorRGB888ToYCbCr420Planaru8(src.data, w, h, src.stride, y.data, cb.data, cr.data,
                                                           y.stride, cb.stride, cr.stride)))
ORV_COLOR_BENCH(orvColorRGB888ToYCbCr420PseudoPlanaru8, 6, 3,
                Plane src(3 * w, h), y(w, h), c(w, h / 2);
                ORV_TIMED(orvColorRGB888ToYCbCr420PseudoPlanaru8(src.data, w, h, src.stride, y.data, c.data,
                                                                 y.stride, c.stride)))
ORV_COLOR_BENCH(orvColorYCbCr420PseudoPlanarToRGB888u8, 3, 6,
                Plane y(w, h), c(w, h / 2), dst(3 * w, h);
                ORV_TIMED(orvColorYCbCr420PseudoPlanarToRGB888u8(y.data, c.data, w, h, y.stride, c.stride, dst.data,
                                                                 dst.stride)))
ORV_COLOR_BENCH(orvColorYCbCr420PseudoPlanarToRGBA8888u8, 3, 8,
                Plane y(w, h), c(w, h / 2), dst(4 * w, h);
                ORV_TIMED(orvColorYCbCr420PseudoPlanarToRGBA8888u8(y.data, c.data, w, h, y.stride, c.stride,
                                                                   dst.data, dst.stride)))
ORV_COLOR_BENCH(orvColorRGB565ToRGB888u8, 4, 6, Plane src(2 * w, h), dst(3 * w, h);
                ORV_TIMED(orvColorRGB565ToRGB888u8(src.data, w, h, src.stride, dst.data, dst.stride)))
ORV_COLOR_BENCH(orvColorRGBA8888ToLABu8, 8, 8, Plane src(4 * w, h), dst(4 * w, h);
                ORV_TIMED(orvColorRGBA8888ToLABu8(src.data, w, h, src.stride, dst.data, dst.stride)))
ORV_COLOR_BENCH(orvColorYCbCr420PlanarToYCbCr444Planaru8, 3, 6,
                Plane y(w, h), cb(w / 2, h / 2), cr(w / 2, h / 2), dy(w, h), dcb(w, h), dcr(w, h);
                ORV_TIMED(orvColorYCbCr420PlanarToYCbCr444Planaru8(y.data, cb.data, cr.data, w, h, y.stride,
                                                                   cb.stride, cr.stride, dy.data, dcb.data, dcr.data,
                                                                   dy.stride, dcb.stride, dcr.stride)))

#if ORVIK_HAVE_OPENCV
// OpenCV's nearest conversion, with args {w, h, threads}.
#define ORV_CV_BENCH(subject, srcHalf, dstHalf, ...)                    \
    void BM_cv_##subject(benchmark::State& s) {                         \
        orvb::label(s, #subject, "opencv");                             \
        orvb::setThreads(int(s.range(2)));                              \
        const int w = int(W(s)), h = int(H(s));                         \
        __VA_ARGS__                                                     \
        orvb::setBytes(s, bytesOf(s, srcHalf, dstHalf));                \
    }                                                                   \
    BENCHMARK(BM_cv_##subject)->Apply(orvb::sizes);

ORV_CV_BENCH(orvColorRGB888ToYCbCr420Planaru8, 6, 3, cv::Mat src(h, w, CV_8UC3, cv::Scalar(1, 2, 3)), dst;
             ORV_TIMED(cv::cvtColor(src, dst, cv::COLOR_BGR2YUV_I420)))
ORV_CV_BENCH(orvColorRGB888ToYCbCr420PseudoPlanaru8, 6, 3, cv::Mat src(h, w, CV_8UC3, cv::Scalar(1, 2, 3)), dst;
             ORV_TIMED(cv::cvtColor(src, dst, cv::COLOR_BGR2YUV_I420)))
ORV_CV_BENCH(orvColorYCbCr420PseudoPlanarToRGB888u8, 3, 6, cv::Mat y(h, w, CV_8UC1, cv::Scalar(90)),
             c(h / 2, w / 2, CV_8UC2, cv::Scalar(100, 150)), dst;
             ORV_TIMED(cv::cvtColorTwoPlane(y, c, dst, cv::COLOR_YUV2RGB_NV12)))
ORV_CV_BENCH(orvColorYCbCr420PseudoPlanarToRGBA8888u8, 3, 8, cv::Mat y(h, w, CV_8UC1, cv::Scalar(90)),
             c(h / 2, w / 2, CV_8UC2, cv::Scalar(100, 150)), dst;
             ORV_TIMED(cv::cvtColorTwoPlane(y, c, dst, cv::COLOR_YUV2RGBA_NV12)))
ORV_CV_BENCH(orvColorRGB565ToRGB888u8, 4, 6, cv::Mat src(h, w, CV_8UC2, cv::Scalar(7, 200)), dst;
             ORV_TIMED(cv::cvtColor(src, dst, cv::COLOR_BGR5652BGR)))
ORV_CV_BENCH(orvColorRGBA8888ToLABu8, 8, 8, cv::Mat src(h, w, CV_8UC3, cv::Scalar(10, 120, 230)), dst;
             ORV_TIMED(cv::cvtColor(src, dst, cv::COLOR_BGR2Lab)))
ORV_CV_BENCH(orvColorYCbCr420PlanarToYCbCr444Planaru8, 3, 6, cv::Mat y(h, w, CV_8UC1), cb(h / 2, w / 2, CV_8UC1),
             cr(h / 2, w / 2, CV_8UC1), dy, dcb, dcr;
             ORV_TIMED((y.copyTo(dy), cv::resize(cb, dcb, cv::Size(w, h), 0, 0, cv::INTER_LINEAR),
                        cv::resize(cr, dcr, cv::Size(w, h), 0, 0, cv::INTER_LINEAR))))
#endif

}  // namespace

BENCHMARK_MAIN();
