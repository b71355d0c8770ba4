// Gradients beside OpenCV at the same thread count: cv::Sobel (dx and dy,
// 16-bit or float), cv::spatialGradient (both 16-bit planes in one call),
// cv::Scharr (dx and dy) and the Sobel edge image as two cv::Sobel calls
// with their combination; and memcpy of the same bytes (the source read and
// every output written).
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Bytes of a call: the 8-bit source and `outBytes` per pixel written.
size_t bytesOf(benchmark::State& s, uint32_t outBytes) {
    // The source counts one byte a pixel whatever the output is. The orvik, memcpy and OpenCV
    // cases all take their volume from here, so equal outBytes means comparable throughput.
    return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, outBytes);
}

// f(src, w, h, srcStride, out0, out1, outStride) with two outputs of
// outBytes / 2 bytes per pixel (or one of outBytes).
template <class F>
void run(benchmark::State& s, const char* subject, uint32_t outBytes, bool twoPlanes, F&& f) {
    orvb::label(s, subject, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    // outBytes covers all outputs together: 4 with two planes gives 2 bytes a pixel in each,
    // enough for int16_t, while 4 with one plane holds an interleaved pair.
    const uint32_t planeBytes = twoPlanes ? outBytes / 2 : outBytes;
    // d1 is made even when a filter writes one output, so f has the same signature in both cases.
    // The two planes have equal row widths, which is why the stride of d0 is passed for both.
    orvb::Plane a(w, h, 1), d0(w * planeBytes, h, 2), d1(w * planeBytes, h, 3);
    for (auto _ : s) {
        f(a.data, w, h, a.stride, d0.data, d1.data, d0.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s, outBytes));
}

// Reinterprets plane bytes as T without converting them. The lambdas call their source stride as_
// because a parameter named as would hide this helper.
template <class T>
T* as(uint8_t* p) {
    return reinterpret_cast<T*>(p);
}

// The benchmark has the name of the library function it times. Inside this namespace the plain
// name finds the benchmark, so the call needs the leading :: to reach the library. The same holds
// for the other orvik cases here.
void orvImageGradientSobelPlanars16_v3(benchmark::State& s) {
    run(s, "orvImageGradientSobelPlanars16_v3", 4, true,
        [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as_, uint8_t* x, uint8_t* y, uint32_t ds) {
            ::orvImageGradientSobelPlanars16_v3(a, w, h, as_, as<int16_t>(x), as<int16_t>(y), ds);
        });
}
void orvImageGradientSobelPlanars16_v2(benchmark::State& s) {
    run(s, "orvImageGradientSobelPlanars16_v2", 4, true,
        [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as_, uint8_t* x, uint8_t* y, uint32_t ds) {
            ::orvImageGradientSobelPlanars16_v2(a, w, h, as_, as<int16_t>(x), as<int16_t>(y), ds);
        });
}
// Both gradients share one plane of 4 bytes a pixel, so twoPlanes is false and the second output
// pointer stays unnamed. The total volume equals that of the planar 16-bit cases.
void orvImageGradientSobelInterleaveds16_v3(benchmark::State& s) {
    run(s, "orvImageGradientSobelInterleaveds16_v3", 4, false,
        [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as_, uint8_t* x, uint8_t*, uint32_t ds) {
            ::orvImageGradientSobelInterleaveds16_v3(a, w, h, as_, as<int16_t>(x), ds);
        });
}
// Two float planes make 8 output bytes a pixel, 4 in each.
void orvImageGradientSobelPlanarf32_v2(benchmark::State& s) {
    run(s, "orvImageGradientSobelPlanarf32_v2", 8, true,
        [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as_, uint8_t* x, uint8_t* y, uint32_t ds) {
            ::orvImageGradientSobelPlanarf32_v2(a, w, h, as_, as<float>(x), as<float>(y), ds);
        });
}
void orvImageGradientScharrInterleaveds16(benchmark::State& s) {
    run(s, "orvImageGradientScharrInterleaveds16", 4, false,
        [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as_, uint8_t* x, uint8_t*, uint32_t ds) {
            ::orvImageGradientScharrInterleaveds16(a, w, h, as_, as<int16_t>(x), ds);
        });
}
void orvImageGradientInterleaveds16_v2(benchmark::State& s) {
    run(s, "orvImageGradientInterleaveds16_v2", 4, false,
        [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as_, uint8_t* x, uint8_t*, uint32_t ds) {
            ::orvImageGradientInterleaveds16_v2(a, w, h, as_, as<int16_t>(x), ds);
        });
}
// A single 8-bit result, so outBytes is 1 and the pointer needs no cast.
void orvFilterSobel3x3u8_v2(benchmark::State& s) {
    run(s, "orvFilterSobel3x3u8_v2", 1, false,
        [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as_, uint8_t* x, uint8_t*, uint32_t ds) {
            ::orvFilterSobel3x3u8_v2(a, w, h, as_, x, ds);
        });
}
BENCHMARK(orvImageGradientSobelPlanars16_v3)->Apply(orvb::sizes);
BENCHMARK(orvImageGradientSobelPlanars16_v2)->Apply(orvb::sizes);
BENCHMARK(orvImageGradientSobelInterleaveds16_v3)->Apply(orvb::sizes);
BENCHMARK(orvImageGradientSobelPlanarf32_v2)->Apply(orvb::sizes);
BENCHMARK(orvImageGradientScharrInterleaveds16)->Apply(orvb::sizes);
BENCHMARK(orvImageGradientInterleaveds16_v2)->Apply(orvb::sizes);
BENCHMARK(orvFilterSobel3x3u8_v2)->Apply(orvb::sizes);

// outBytes has to repeat the figure given to run for the same subject, as nothing links the two.
void memcpyOf(benchmark::State& s, const char* subject, uint32_t outBytes) {
    orvb::label(s, subject, "memcpy");
    orvb::memcpyReference(s, bytesOf(s, outBytes));
}
void memcpy_sobel_s16(benchmark::State& s) { memcpyOf(s, "orvImageGradientSobelPlanars16_v3", 4); }
void memcpy_sobel_f32(benchmark::State& s) { memcpyOf(s, "orvImageGradientSobelPlanarf32_v2", 8); }
void memcpy_sobel_u8(benchmark::State& s) { memcpyOf(s, "orvFilterSobel3x3u8_v2", 1); }
BENCHMARK(memcpy_sobel_s16)->Apply(orvb::sizes);
BENCHMARK(memcpy_sobel_f32)->Apply(orvb::sizes);
BENCHMARK(memcpy_sobel_u8)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// op(src, dx, dy) on an 8-bit source and two outputs of `type`.
template <class Op>
void cvPair(benchmark::State& s, const char* subject, int type, uint32_t outBytes, Op op) {
    orvb::label(s, subject, "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(uint32_t(w), uint32_t(h), 1);
    // ma is a view on the plane, while dx and dy own their memory. They are allocated here with
    // the type op will ask for, so OpenCV reuses them on each iteration.
    cv::Mat ma(h, w, CV_8U, a.data, a.stride), dx(h, w, type), dy(h, w, type);
    for (auto _ : s) {
        op(ma, dx, dy);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s, outBytes));
}
void cv_Sobel_dxdy_s16(benchmark::State& s) {
    cvPair(s, "orvImageGradientSobelPlanars16_v3", CV_16S, 4, [](const cv::Mat& a, cv::Mat& x, cv::Mat& y) {
        // The pair 1, 0 asks for the x derivative and 0, 1 for y. The 3x3 weights on one side sum
        // to 4, so an 8-bit source stays within 4 * 255 = 1020 and fits 16 bits.
        cv::Sobel(a, x, CV_16S, 1, 0, 3);
        cv::Sobel(a, y, CV_16S, 0, 1, 3);
    });
}
void cv_spatialGradient(benchmark::State& s) {
    cvPair(s, "orvImageGradientSobelPlanars16_v3", CV_16S, 4,
           [](const cv::Mat& a, cv::Mat& x, cv::Mat& y) { cv::spatialGradient(a, x, y, 3); });
}
void cv_Sobel_dxdy_f32(benchmark::State& s) {
    cvPair(s, "orvImageGradientSobelPlanarf32_v2", CV_32F, 8, [](const cv::Mat& a, cv::Mat& x, cv::Mat& y) {
        // The scale 0.125 undoes the kernel's gain of 8: a ramp rising by 1 a pixel differs by 2
        // across the window, times 4 is 8, and the result is 1.
        cv::Sobel(a, x, CV_32F, 1, 0, 3, 0.125);
        cv::Sobel(a, y, CV_32F, 0, 1, 3, 0.125);
    });
}
void cv_Scharr_dxdy(benchmark::State& s) {
    cvPair(s, "orvImageGradientScharrInterleaveds16", CV_16S, 4, [](const cv::Mat& a, cv::Mat& x, cv::Mat& y) {
        // Scharr weights 3, 10, 3 sum to 16 on one side, so results reach at most 16 * 255 = 4080
        // and still fit 16 bits.
        cv::Scharr(a, x, CV_16S, 1, 0);
        cv::Scharr(a, y, CV_16S, 0, 1);
    });
}
void cv_Sobel_edge(benchmark::State& s) {
    cvPair(s, "orvFilterSobel3x3u8_v2", CV_16S, 1, [](const cv::Mat& a, cv::Mat& x, cv::Mat& y) {
        cv::Sobel(a, x, CV_16S, 1, 0, 3);
        cv::Sobel(a, y, CV_16S, 0, 1, 3);
        cv::Mat e;
        // Adds the magnitudes with saturation: dx = 200 and dy = -100 give 300, stored as 255. The
        // explicit CV_8U is needed because the output would otherwise take the 16-bit type of its
        // inputs.
        cv::add(cv::abs(x), cv::abs(y), e, cv::noArray(), CV_8U);
        // e is local to the call, so its allocation is part of the timed work; this keeps its data
        // pointer alive for the optimiser.
        benchmark::DoNotOptimize(e.data);
    });
}
BENCHMARK(cv_Sobel_dxdy_s16)->Apply(orvb::sizes);
BENCHMARK(cv_spatialGradient)->Apply(orvb::sizes);
BENCHMARK(cv_Sobel_dxdy_f32)->Apply(orvb::sizes);
BENCHMARK(cv_Scharr_dxdy)->Apply(orvb::sizes);
BENCHMARK(cv_Sobel_edge)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
