// Bitwise logic and image difference beside OpenCV and memcpy of the same
// bytes. Bytes per iteration: both sources read and the destination written.
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

struct Images {
    uint32_t w, h;
    orvb::Plane a, b, m, d;
    Images(benchmark::State& s, uint32_t srcElem, uint32_t dstElem)
        : w(uint32_t(s.range(0))), h(uint32_t(s.range(1))), a(w * srcElem, h, 1), b(w * srcElem, h, 2),
          m(w, h, 4), d(w * dstElem, h, 3) {
        orvb::setThreads(int(s.range(2)));
    }
};

template <class F>
void run(benchmark::State& s, uint32_t srcElem, uint32_t dstElem, F&& call) {
    Images im(s, srcElem, dstElem);
    for (auto _ : s) {
        call(im);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, size_t(im.w) * im.h * (2 * srcElem + dstElem));
}

// ---- orvik ----

void BitwiseAndu8(benchmark::State& s) {
    run(s, 1, 1, [](Images& i) { orvBitwiseAndu8(i.a.data, i.w, i.h, i.a.stride, i.b.data, i.b.stride, i.d.data, i.d.stride); });
}
void BitwiseXoru8(benchmark::State& s) {
    run(s, 1, 1, [](Images& i) { orvBitwiseXoru8(i.a.data, i.w, i.h, i.a.stride, i.b.data, i.b.stride, i.d.data, i.d.stride); });
}
void BitwiseOru8(benchmark::State& s) {
    run(s, 1, 1, [](Images& i) {
        orvBitwiseOru8(i.a.data, i.b.data, i.w, i.h, i.a.stride, i.d.data, i.d.stride, nullptr, 0);
    });
}
void BitwiseOru8Mask(benchmark::State& s) {
    run(s, 1, 1, [](Images& i) {
        orvBitwiseOru8(i.a.data, i.b.data, i.w, i.h, i.a.stride, i.d.data, i.d.stride, i.m.data, i.m.stride);
    });
}
void ImageDiffu8(benchmark::State& s) {
    run(s, 1, 1, [](Images& i) { orvImageDiffu8_v2(i.a.data, i.b.data, i.w, i.h, i.a.stride, i.d.data, i.d.stride); });
}
void ImageDiffs16(benchmark::State& s) {
    run(s, 2, 2, [](Images& i) {
        orvImageDiffs16(reinterpret_cast<const int16_t*>(i.a.data), reinterpret_cast<const int16_t*>(i.b.data), i.w,
                        i.h, i.a.stride, reinterpret_cast<int16_t*>(i.d.data), i.d.stride);
    });
}
void ImageDifff32(benchmark::State& s) {
    run(s, 4, 4, [](Images& i) {
        orvImageDifff32(reinterpret_cast<const float*>(i.a.data), reinterpret_cast<const float*>(i.b.data), i.w, i.h,
                        i.a.stride, reinterpret_cast<float*>(i.d.data), i.d.stride);
    });
}
void ImageDiffu8f32(benchmark::State& s) {
    run(s, 1, 4, [](Images& i) {
        orvImageDiffu8f32(i.a.data, i.b.data, i.w, i.h, i.a.stride, reinterpret_cast<float*>(i.d.data), i.d.stride);
    });
}
BENCHMARK(BitwiseAndu8)->Apply(orvb::sizes);
BENCHMARK(BitwiseXoru8)->Apply(orvb::sizes);
BENCHMARK(BitwiseOru8)->Apply(orvb::sizes);
BENCHMARK(BitwiseOru8Mask)->Apply(orvb::sizes);
BENCHMARK(ImageDiffu8)->Apply(orvb::sizes);
BENCHMARK(ImageDiffs16)->Apply(orvb::sizes);
BENCHMARK(ImageDifff32)->Apply(orvb::sizes);
BENCHMARK(ImageDiffu8f32)->Apply(orvb::sizes);

// ---- OpenCV ----

#if ORVIK_HAVE_OPENCV
template <class F>
void runCv(benchmark::State& s, int srcType, uint32_t srcElem, int dstType, uint32_t dstElem, F&& call) {
    Images im(s, srcElem, dstElem);
    const int w = int(im.w), h = int(im.h);
    cv::Mat a(h, w, srcType, im.a.data, im.a.stride), b(h, w, srcType, im.b.data, im.b.stride),
        m(h, w, CV_8U, im.m.data, im.m.stride), d(h, w, dstType, im.d.data, im.d.stride);
    for (auto _ : s) {
        call(a, b, m, d);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, size_t(im.w) * im.h * (2 * srcElem + dstElem));
}
void cv_bitwise_and(benchmark::State& s) {
    runCv(s, CV_8U, 1, CV_8U, 1, [](cv::Mat& a, cv::Mat& b, cv::Mat&, cv::Mat& d) { cv::bitwise_and(a, b, d); });
}
void cv_bitwise_xor(benchmark::State& s) {
    runCv(s, CV_8U, 1, CV_8U, 1, [](cv::Mat& a, cv::Mat& b, cv::Mat&, cv::Mat& d) { cv::bitwise_xor(a, b, d); });
}
void cv_bitwise_or(benchmark::State& s) {
    runCv(s, CV_8U, 1, CV_8U, 1, [](cv::Mat& a, cv::Mat& b, cv::Mat&, cv::Mat& d) { cv::bitwise_or(a, b, d); });
}
// OpenCV keeps the destination where the mask is 0 (orvik writes 0 there).
void cv_bitwise_or_mask(benchmark::State& s) {
    runCv(s, CV_8U, 1, CV_8U, 1, [](cv::Mat& a, cv::Mat& b, cv::Mat& m, cv::Mat& d) { cv::bitwise_or(a, b, d, m); });
}
void cv_subtract_u8(benchmark::State& s) {
    runCv(s, CV_8U, 1, CV_8U, 1, [](cv::Mat& a, cv::Mat& b, cv::Mat&, cv::Mat& d) { cv::subtract(a, b, d); });
}
void cv_absdiff_u8(benchmark::State& s) {
    runCv(s, CV_8U, 1, CV_8U, 1, [](cv::Mat& a, cv::Mat& b, cv::Mat&, cv::Mat& d) { cv::absdiff(a, b, d); });
}
void cv_subtract_s16(benchmark::State& s) {
    runCv(s, CV_16S, 2, CV_16S, 2, [](cv::Mat& a, cv::Mat& b, cv::Mat&, cv::Mat& d) { cv::subtract(a, b, d); });
}
void cv_subtract_f32(benchmark::State& s) {
    runCv(s, CV_32F, 4, CV_32F, 4, [](cv::Mat& a, cv::Mat& b, cv::Mat&, cv::Mat& d) { cv::subtract(a, b, d); });
}
void cv_subtract_u8f32(benchmark::State& s) {
    runCv(s, CV_8U, 1, CV_32F, 4,
          [](cv::Mat& a, cv::Mat& b, cv::Mat&, cv::Mat& d) { cv::subtract(a, b, d, cv::noArray(), CV_32F); });
}
BENCHMARK(cv_bitwise_and)->Apply(orvb::sizes);
BENCHMARK(cv_bitwise_xor)->Apply(orvb::sizes);
BENCHMARK(cv_bitwise_or)->Apply(orvb::sizes);
BENCHMARK(cv_bitwise_or_mask)->Apply(orvb::sizes);
BENCHMARK(cv_subtract_u8)->Apply(orvb::sizes);
BENCHMARK(cv_absdiff_u8)->Apply(orvb::sizes);
BENCHMARK(cv_subtract_s16)->Apply(orvb::sizes);
BENCHMARK(cv_subtract_f32)->Apply(orvb::sizes);
BENCHMARK(cv_subtract_u8f32)->Apply(orvb::sizes);
#endif

// ---- memcpy of the destination's bytes (one source plane copied) ----

void memcpy_plane(benchmark::State& s, uint32_t elem) {
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::Plane a(w * elem, h, 1), d(w * elem, h, 3);
    for (auto _ : s) {
        std::memcpy(d.data, a.data, size_t(a.stride) * h);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, size_t(2) * w * h * elem);
}
void memcpy_u8(benchmark::State& s) { memcpy_plane(s, 1); }
void memcpy_s16(benchmark::State& s) { memcpy_plane(s, 2); }
void memcpy_f32(benchmark::State& s) { memcpy_plane(s, 4); }
BENCHMARK(memcpy_u8)->Apply(orvb::sizes);
BENCHMARK(memcpy_s16)->Apply(orvb::sizes);
BENCHMARK(memcpy_f32)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
