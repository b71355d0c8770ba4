// The banded colour conversions beside OpenCV's cvtColor (mixChannels for
// the chroma swap) and memcpy of the same bytes. OpenCV has no conversion
// of block streams: those stand beside its nearest conversions of the same
// pixels, interleaved YCrCb (H1V1) and planar 4:2:0 (H2V2).
#include "color/color_bench.h"
#include "orvik.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvb::Plane;

// Times colour conversions over the sizes and worker counts that orvb::sizes supplies. A macro
// turns one entry into a benchmark plus its memcpy reference, and the buffers are built before
// ORV_TIMED, so their allocation is not timed. The two numbers are source and destination bytes
// per pixel, doubled, and must agree with the planes: RGB to grey has 6 and 2, so 640x480 counts
// 307200 * 8 / 2 = 1228800 bytes. Plane widths are in bytes, hence 3 * w for packed RGB. OpenCV
// entries repeat their subject's numbers, so rates compare per pixel even where the peer's format
// differs.
ORV_COLOR_BENCH(orvColorRGB888ToGrayu8, 6, 2, Plane src(3 * w, h), dst(w, h);
                ORV_TIMED(orvColorRGB888ToGrayu8(src.data, w, h, src.stride, dst.data, dst.stride)))
ORV_COLOR_BENCH(orvColorRGB888toYCrCbu8_v2, 6, 6, Plane src(3 * w, h), dst(3 * w, h);
                ORV_TIMED(orvColorRGB888toYCrCbu8_v2(src.data, w, h, src.stride, dst.data, dst.stride)))
ORV_COLOR_BENCH(orvColorRGB888toYCrCbu8, 6, 6, Plane src(3 * w, h), dst(3 * w, h);
                ORV_TIMED(orvColorRGB888toYCrCbu8(src.data, w, h, dst.data)))
ORV_COLOR_BENCH(orvColorCbCrSwapu8, 4, 4, Plane src(2 * w, h), dst(2 * w, h);
                ORV_TIMED(orvColorCbCrSwapu8(src.data, w, h, src.stride, dst.data, dst.stride)))
ORV_COLOR_BENCH(orvColorRGB888ToHSV888u8, 6, 6, Plane src(3 * w, h), dst(3 * w, h);
                ORV_TIMED(orvColorRGB888ToHSV888u8(src.data, w, h, src.stride, dst.data, dst.stride)))
ORV_COLOR_BENCH(orvColorYUV420toRGB565u8, 3, 4, Plane src(w, h * 3 / 2), dst(2 * w, h);
                ORV_TIMED(orvColorYUV420toRGB565u8(src.data, w, h, dst.data)))
ORV_COLOR_BENCH(orvColorYUV420toRGB8888u8, 3, 8, Plane src(w, h * 3 / 2), dst(4 * w, h);
                ORV_TIMED(orvColorYUV420toRGB8888u8(src.data, w, h, dst.data)))
ORV_COLOR_BENCH(orvColorYCrCbH2V2toRGB888u8, 3, 6, Plane src(w * 3 / 2, h), dst(3 * w, h);
                ORV_TIMED(orvColorYCrCbH2V2toRGB888u8(src.data, w, h, dst.data)))
ORV_COLOR_BENCH(orvColorYCrCbH1V1toRGB888u8, 6, 6, Plane src(3 * w, h), dst(3 * w, h);
                ORV_TIMED(orvColorYCrCbH1V1toRGB888u8(src.data, w, h, dst.data)))
ORV_COLOR_BENCH(orvColorYCrCb420PseudoPlanarToRGB8888u8, 3, 8, Plane src(w, h * 3 / 2), dst(4 * w, h);
                ORV_TIMED(orvColorYCrCb420PseudoPlanarToRGB8888u8(src.data, w, h, src.stride, src.stride, dst.data,
                                                                  dst.stride)))


#if ORVIK_HAVE_OPENCV
ORV_CV_BENCH(orvColorRGB888ToGrayu8, 6, 2, cv::Mat src(h, w, CV_8UC3, cv::Scalar(10, 120, 230)), dst;
             ORV_TIMED(cv::cvtColor(src, dst, cv::COLOR_RGB2GRAY)))
ORV_CV_BENCH(orvColorRGB888toYCrCbu8_v2, 6, 6, cv::Mat src(h, w, CV_8UC3, cv::Scalar(10, 120, 230)), dst;
             ORV_TIMED(cv::cvtColor(src, dst, cv::COLOR_RGB2YCrCb)))
ORV_CV_BENCH(orvColorRGB888toYCrCbu8, 6, 6, cv::Mat src(h, w, CV_8UC3, cv::Scalar(10, 120, 230)), dst;
             ORV_TIMED(cv::cvtColor(src, dst, cv::COLOR_RGB2YCrCb)))
const int kSwap[] = {0, 1, 1, 0};
// kSwap holds pairs of source and destination channels, 0 to 1 and 1 to 0, and the final 2 is the
// number of pairs, so a pixel (7, 200) becomes (200, 7). mixChannels does not allocate its output,
// so dst needs its size and type here, while cvtColor in the other entries creates an empty dst on
// the first pass and reuses it afterwards.
ORV_CV_BENCH(orvColorCbCrSwapu8, 4, 4, cv::Mat src(h, w, CV_8UC2, cv::Scalar(7, 200)), dst(h, w, CV_8UC2);
             ORV_TIMED(cv::mixChannels(&src, 1, &dst, 1, kSwap, 2)))
ORV_CV_BENCH(orvColorRGB888ToHSV888u8, 6, 6, cv::Mat src(h, w, CV_8UC3, cv::Scalar(10, 120, 230)), dst;
             ORV_TIMED(cv::cvtColor(src, dst, cv::COLOR_RGB2HSV_FULL)))
ORV_CV_BENCH(orvColorYUV420toRGB565u8, 3, 4, cv::Mat src(h * 3 / 2, w, CV_8UC1, cv::Scalar(90)), rgb, dst;
             ORV_TIMED((cv::cvtColor(src, rgb, cv::COLOR_YUV2RGB_NV12), cv::cvtColor(rgb, dst, cv::COLOR_RGB2BGR565))))
ORV_CV_BENCH(orvColorYUV420toRGB8888u8, 3, 8, cv::Mat src(h * 3 / 2, w, CV_8UC1, cv::Scalar(90)), dst;
             ORV_TIMED(cv::cvtColor(src, dst, cv::COLOR_YUV2RGBA_NV21)))
ORV_CV_BENCH(orvColorYCrCbH1V1toRGB888u8, 6, 6, cv::Mat src(h, w, CV_8UC3, cv::Scalar(90, 120, 230)), dst;
             ORV_TIMED(cv::cvtColor(src, dst, cv::COLOR_YCrCb2RGB)))
ORV_CV_BENCH(orvColorYCrCbH2V2toRGB888u8, 3, 6, cv::Mat src(h * 3 / 2, w, CV_8UC1, cv::Scalar(90)), dst;
             ORV_TIMED(cv::cvtColor(src, dst, cv::COLOR_YUV2RGB_I420)))
ORV_CV_BENCH(orvColorYCrCb420PseudoPlanarToRGB8888u8, 3, 8, cv::Mat src(h * 3 / 2, w, CV_8UC1, cv::Scalar(90)), dst;
             ORV_TIMED(cv::cvtColor(src, dst, cv::COLOR_YUV2RGBA_NV21)))
#endif

}  // namespace

// Supplies the program's main, so an executable can link only one such file. The benchmarks above
// need no call here: static registration has listed them before main starts, the OpenCV ones only
// when ORVIK_HAVE_OPENCV is non-zero.
BENCHMARK_MAIN();
