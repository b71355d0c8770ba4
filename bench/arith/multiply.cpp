// Element-wise multiply beside OpenCV's multiply and a memcpy of the same
// bytes. Images of 1920x1080 and 640x480 take the u8 and u8s16 functions'
// path above the size gate (the launchers' bands on every pool job).
#include "arith/call_planes.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

using orvb::CallPlanes;

void ElementMultiplyu8(benchmark::State& s) {
    orvb::label(s, "orvElementMultiplyu8", "orvik");
    // Each of the three planes has one byte per pixel, 3 bytes per pixel in all, or 921600 bytes
    // for 640x480. memcpy_u8 repeats these sizes so that its bandwidth refers to the same amount.
    const CallPlanes p(s, {1, 1}, 1);
    // The lambda holds p by reference, which works because p lives until timeCall has returned.
    orvb::timeCall(s, p, [&] {
        orvElementMultiplyu8(p.src(0), p.w, p.h, p.srcStride(0), p.src(1), p.srcStride(1), 1, 1, p.dst(),
                             p.dstStride());
    });
}
void memcpy_u8(benchmark::State& s) {
    orvb::label(s, "orvElementMultiplyu8", "memcpy");
    orvb::memcpyCall(s, {1, 1}, 1);
}
BENCHMARK(ElementMultiplyu8)->Apply(orvb::sizes);
BENCHMARK(memcpy_u8)->Apply(orvb::sizes);

void ElementMultiplyu8s16(benchmark::State& s) {
    orvb::label(s, "orvElementMultiplyu8s16", "orvik");
    // The product is stored in 16 bits, so the destination has 2 bytes per pixel while the sources
    // have 1: together 4.
    const CallPlanes p(s, {1, 1}, 2);
    orvb::timeCall(s, p, [&] {
        orvElementMultiplyu8s16(p.src(0), p.w, p.h, p.srcStride(0), p.src(1), p.srcStride(1), -1, 1,
                                p.dst<int16_t>(), p.dstStride());
    });
}
void ElementMultiplyu8u16(benchmark::State& s) {
    orvb::label(s, "orvElementMultiplyu8u16", "orvik");
    const CallPlanes p(s, {1, 1}, 2);
    orvb::timeCall(s, p, [&] {
        orvElementMultiplyu8u16(p.src(0), p.w, p.h, p.srcStride(0), p.src(1), p.srcStride(1), p.dst<uint16_t>(),
                                p.dstStride());
    });
}
// One reference serves two functions, since both read 1 + 1 bytes and write 2 per pixel. The comma
// in the label separates the two subjects; a change to the plane sizes of either function would
// need a reference of its own.
void memcpy_u8u8u16(benchmark::State& s) {
    orvb::label(s, "orvElementMultiplyu8s16,orvElementMultiplyu8u16", "memcpy");
    orvb::memcpyCall(s, {1, 1}, 2);
}
BENCHMARK(ElementMultiplyu8s16)->Apply(orvb::sizes);
BENCHMARK(ElementMultiplyu8u16)->Apply(orvb::sizes);
BENCHMARK(memcpy_u8u8u16)->Apply(orvb::sizes);

void ElementMultiplys16(benchmark::State& s) {
    orvb::label(s, "orvElementMultiplys16", "orvik");
    // Sizes are in bytes, not elements: the 2 matches the int16_t that src and dst are asked for
    // below.
    const CallPlanes p(s, {2, 2}, 2);
    orvb::timeCall(s, p, [&] {
        orvElementMultiplys16(p.src<int16_t>(0), p.w, p.h, p.srcStride(0), p.src<int16_t>(1), p.srcStride(1), 1, 1,
                              p.dst<int16_t>(), p.dstStride());
    });
}
void memcpy_s16(benchmark::State& s) {
    orvb::label(s, "orvElementMultiplys16", "memcpy");
    orvb::memcpyCall(s, {2, 2}, 2);
}
BENCHMARK(ElementMultiplys16)->Apply(orvb::sizes);
BENCHMARK(memcpy_s16)->Apply(orvb::sizes);

void ElementMultiplyf32(benchmark::State& s) {
    orvb::label(s, "orvElementMultiplyf32", "orvik");
    // The last argument is true just for float data, here and in cvMultiply, so the library and
    // OpenCV get their planes built in the same way.
    const CallPlanes p(s, {4, 4}, 4, true);
    orvb::timeCall(s, p, [&] {
        orvElementMultiplyf32(p.src<float>(0), p.w, p.h, p.srcStride(0), p.src<float>(1), p.srcStride(1),
                              p.dst<float>(), p.dstStride());
    });
}
void memcpy_f32(benchmark::State& s) {
    orvb::label(s, "orvElementMultiplyf32", "memcpy");
    // No float flag is needed here, as the time of a memcpy does not depend on the values copied.
    orvb::memcpyCall(s, {4, 4}, 4);
}
BENCHMARK(ElementMultiplyf32)->Apply(orvb::sizes);
BENCHMARK(memcpy_f32)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// cv::multiply of two planes of one type (u8 and s16 scaled by 1/2).
void cvMultiply(benchmark::State& s, int type, uint32_t elem, double scale) {
    // elem must be the byte size of type: the planes are sized by elem, but the headers below step
    // through them by type. CV_32F with an elem of 2 would describe rows twice as long as those
    // counted.
    const CallPlanes p(s, {elem, elem}, elem, type == CV_32F);
    const int w = int(p.w), h = int(p.h);
    // All three are headers over p's memory. md already has the size and type of the result, so
    // cv::multiply writes into the destination plane instead of allocating a matrix.
    cv::Mat ma(h, w, type, p.src(0), p.srcStride(0)), mb(h, w, type, p.src(1), p.srcStride(1)),
        md(h, w, type, p.dst(), p.dstStride());
    orvb::timeCall(s, p, [&] { cv::multiply(ma, mb, md, scale); });
}
void cv_multiply_u8(benchmark::State& s) {
    orvb::label(s, "orvElementMultiplyu8", "opencv");
    // With a scale of 0.5 the pixels 10 and 20 give 100, while 200 and 200 give 20000, which
    // OpenCV saturates to 255.
    cvMultiply(s, CV_8U, 1, 0.5);
}
void cv_multiply_s16(benchmark::State& s) {
    orvb::label(s, "orvElementMultiplys16", "opencv");
    cvMultiply(s, CV_16S, 2, 0.5);
}
void cv_multiply_f32(benchmark::State& s) {
    orvb::label(s, "orvElementMultiplyf32", "opencv");
    // A scale of 1.0 leaves the plain product, as orvElementMultiplyf32 is given no scale
    // argument.
    cvMultiply(s, CV_32F, 4, 1.0);
}
BENCHMARK(cv_multiply_u8)->Apply(orvb::sizes);
BENCHMARK(cv_multiply_s16)->Apply(orvb::sizes);
BENCHMARK(cv_multiply_f32)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
