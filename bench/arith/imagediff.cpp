// Image difference beside OpenCV and memcpy of the same bytes (both sources
// read, the destination written).
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// Times subtracting two images of equal type for four combinations of source and destination
// element. The run templates own the common steps: they build three planes from the element sizes,
// set the threads, loop over a passed-in call and report the bytes. The small benchmark functions
// supply just the sizes and a lambda. Both sources have the same element size, so it is counted
// twice here: 8-bit sources with a float result come to 1 + 1 + 4 = 6 bytes per pixel.
size_t bytesOf(const benchmark::State& s, uint32_t srcElem, uint32_t dstElem) {
    return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {srcElem, srcElem}, dstElem);
}

// call(w, h, a, b, d) on two sources of srcElem bytes per pixel and a
// destination of dstElem.
template <class F>
void run(benchmark::State& s, uint32_t srcElem, uint32_t dstElem, F&& call) {
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    // Widths are scaled to bytes by the element size, which therefore has to match the pointer
    // type the lambda uses.
    orvb::Plane a(w * srcElem, h, 1), b(w * srcElem, h, 2), d(w * dstElem, h, 3);
    for (auto _ : s) {
        // The lambda is a template parameter rather than a std::function, so the compiler can
        // inline it into the loop.
        call(w, h, a, b, d);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s, srcElem, dstElem));
}
using orvb::Plane;
// Views a plane's raw bytes as typed pixels for the library's signatures. T must have the element
// size the plane was built with.
template <class T>
const T* in(const Plane& p) { return reinterpret_cast<const T*>(p.data); }
// The writable twin of in, for destinations.
template <class T>
T* out(Plane& p) { return reinterpret_cast<T*>(p.data); }

// ---- orvik ----

void ImageDiffu8(benchmark::State& s) {
    orvb::label(s, "orvImageDiffu8", "orvik");
    run(s, 1, 1, [](uint32_t w, uint32_t h, Plane& a, Plane& b, Plane& d) {
        // One stride covers both sources, here and in the calls below; run builds a and b with the
        // same width.
        orvImageDiffu8_v2(a.data, b.data, w, h, a.stride, d.data, d.stride);
    });
}
void ImageDiffs16(benchmark::State& s) {
    orvb::label(s, "orvImageDiffs16", "orvik");
    run(s, 2, 2, [](uint32_t w, uint32_t h, Plane& a, Plane& b, Plane& d) {
        orvImageDiffs16(in<int16_t>(a), in<int16_t>(b), w, h, a.stride, out<int16_t>(d), d.stride);
    });
}
void ImageDifff32(benchmark::State& s) {
    orvb::label(s, "orvImageDifff32", "orvik");
    run(s, 4, 4, [](uint32_t w, uint32_t h, Plane& a, Plane& b, Plane& d) {
        // Strides stay in bytes even though the pointers are typed.
        orvImageDifff32(in<float>(a), in<float>(b), w, h, a.stride, out<float>(d), d.stride);
    });
}
void ImageDiffu8f32(benchmark::State& s) {
    orvb::label(s, "orvImageDiffu8f32", "orvik");
    run(s, 1, 4, [](uint32_t w, uint32_t h, Plane& a, Plane& b, Plane& d) {
        orvImageDiffu8f32(a.data, b.data, w, h, a.stride, out<float>(d), d.stride);
    });
}
BENCHMARK(ImageDiffu8)->Apply(orvb::sizes);
BENCHMARK(ImageDiffs16)->Apply(orvb::sizes);
BENCHMARK(ImageDifff32)->Apply(orvb::sizes);
BENCHMARK(ImageDiffu8f32)->Apply(orvb::sizes);

// ---- OpenCV ----

#if ORVIK_HAVE_OPENCV
template <class F>
void runCv(benchmark::State& s, int srcType, uint32_t srcElem, int dstType, uint32_t dstElem, F&& call) {
    // The OpenCV twin of run. The type and the element size are passed separately and must agree,
    // such as CV_16S with 2 or CV_32F with 4; otherwise the headers would describe rows that don't
    // fit the planes.
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    Plane pa(w * srcElem, h, 1), pb(w * srcElem, h, 2), pd(w * dstElem, h, 3);
    // Headers over the planes' memory, with rows before columns. d has its final size and type, so
    // the calls write into pd.
    cv::Mat a(h, w, srcType, pa.data, pa.stride), b(h, w, srcType, pb.data, pb.stride),
        d(h, w, dstType, pd.data, pd.stride);
    for (auto _ : s) {
        call(a, b, d);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s, srcElem, dstElem));
}
void cv_subtract_u8(benchmark::State& s) {
    orvb::label(s, "orvImageDiffu8", "opencv");
    // cv::subtract saturates for 8-bit output: 10 - 20 gives 0.
    runCv(s, CV_8U, 1, CV_8U, 1, [](cv::Mat& a, cv::Mat& b, cv::Mat& d) { cv::subtract(a, b, d); });
}
void cv_absdiff_u8(benchmark::State& s) {
    // A subject of its own, because absdiff computes something else: 10 and 20 give 10, where
    // subtract gives 0.
    orvb::label(s, "orvImageDiffu8 (absdiff peer)", "opencv");
    runCv(s, CV_8U, 1, CV_8U, 1, [](cv::Mat& a, cv::Mat& b, cv::Mat& d) { cv::absdiff(a, b, d); });
}
void cv_subtract_s16(benchmark::State& s) {
    orvb::label(s, "orvImageDiffs16", "opencv");
    // Saturates as well: 30000 - (-10000) gives 32767.
    runCv(s, CV_16S, 2, CV_16S, 2, [](cv::Mat& a, cv::Mat& b, cv::Mat& d) { cv::subtract(a, b, d); });
}
void cv_subtract_f32(benchmark::State& s) {
    orvb::label(s, "orvImageDifff32", "opencv");
    runCv(s, CV_32F, 4, CV_32F, 4, [](cv::Mat& a, cv::Mat& b, cv::Mat& d) { cv::subtract(a, b, d); });
}
void cv_subtract_u8f32(benchmark::State& s) {
    orvb::label(s, "orvImageDiffu8f32", "opencv");
    // The explicit CV_32F keeps negative differences, so 10 - 20 gives -10. Without it the output
    // would take the sources' 8-bit type and clamp to 0. noArray fills the mask position.
    runCv(s, CV_8U, 1, CV_32F, 4,
          [](cv::Mat& a, cv::Mat& b, cv::Mat& d) { cv::subtract(a, b, d, cv::noArray(), CV_32F); });
}
BENCHMARK(cv_subtract_u8)->Apply(orvb::sizes);
BENCHMARK(cv_absdiff_u8)->Apply(orvb::sizes);
BENCHMARK(cv_subtract_s16)->Apply(orvb::sizes);
BENCHMARK(cv_subtract_f32)->Apply(orvb::sizes);
BENCHMARK(cv_subtract_u8f32)->Apply(orvb::sizes);
#endif

// ---- memcpy of the same bytes, beside each function ----

void memcpy_ImageDiffu8(benchmark::State& s) {
    orvb::label(s, "orvImageDiffu8", "memcpy");
    // The element sizes passed here and in the memcpy rows below repeat those of the matching run
    // call, so the totals agree: 3 bytes per pixel in this case.
    orvb::memcpyReference(s, bytesOf(s, 1, 1));
}
void memcpy_ImageDiffs16(benchmark::State& s) {
    orvb::label(s, "orvImageDiffs16", "memcpy");
    orvb::memcpyReference(s, bytesOf(s, 2, 2));
}
void memcpy_ImageDifff32(benchmark::State& s) {
    orvb::label(s, "orvImageDifff32", "memcpy");
    orvb::memcpyReference(s, bytesOf(s, 4, 4));
}
void memcpy_ImageDiffu8f32(benchmark::State& s) {
    orvb::label(s, "orvImageDiffu8f32", "memcpy");
    // 6 bytes per pixel, most of them the float result.
    orvb::memcpyReference(s, bytesOf(s, 1, 4));
}
BENCHMARK(memcpy_ImageDiffu8)->Apply(orvb::sizes);
BENCHMARK(memcpy_ImageDiffs16)->Apply(orvb::sizes);
BENCHMARK(memcpy_ImageDifff32)->Apply(orvb::sizes);
BENCHMARK(memcpy_ImageDiffu8f32)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
