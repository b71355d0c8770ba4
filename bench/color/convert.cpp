// Colour conversions beside OpenCV's nearest conversion and memcpy of the
// same bytes.
#include "color/color_bench.h"
#include "orvik.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvb::Plane;

// Times conversions among RGB, 4:2:0, 4:4:4 and Lab buffers, each beside a memcpy of equal size
// and, where OpenCV is built in, a counterpart. A half count of 3 stands for 4:2:0, one luma byte
// plus half a chroma byte per pixel: at 640x480, 307200 bytes for y and 76800 each for cb and cr.
// The interleaved form keeps the same chroma bytes in one w by h / 2 plane, which OpenCV sees as w
// / 2 two-channel pixels per row. ORV_TIMED takes a single argument, so the copyTo and two resizes
// need extra parentheses to keep their commas from splitting it.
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

// Benchmarks run in the order they were registered: each conversion followed by its memcpy, then
// the OpenCV group. The three variants of a subject carry its name after BM_, BM_memcpy_ and
// BM_cv_, and the filter flag matches part of a name, so
// --benchmark_filter=orvColorRGB565ToRGB888u8 runs just that trio. A new conversion needs only its
// macro line above; reusing a function name would define the same BM_ function twice and fail to
// compile.
BENCHMARK_MAIN();
