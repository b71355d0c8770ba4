// Element-wise multiply, channel combine and extract, magnitude and phase,
// beside OpenCV's multiply, merge, extractChannel, magnitude and phase and a
// memcpy of the same bytes. Images of 1920x1080 and 640x480 take the Halide
// path where the function has one (u8 multiply, combine 3 and 4), which runs
// on the caller's thread whatever the worker count.
#include <memory>
#include <vector>

#include "bench_util.h"
#include "orvik.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

struct Size {
    uint32_t w, h;
    explicit Size(benchmark::State& s) : w(uint32_t(s.range(0))), h(uint32_t(s.range(1))) {
        orvb::setThreads(int(s.range(2)));
    }
};

// Times f, counting bytesPerPixel bytes read and written per pixel.
template <class F>
void timed(benchmark::State& s, const Size& z, size_t bytesPerPixel, F&& f) {
    for (auto _ : s) {
        f();
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesPerPixel * z.w * z.h);
}

template <class T>
T* as(const orvb::Plane& p) { return reinterpret_cast<T*>(p.data); }

// ---- multiply ----

void orvElementMultiplyu8_bench(benchmark::State& s) {
    const Size z(s);
    orvb::Plane a(z.w, z.h, 1), b(z.w, z.h, 2), d(z.w, z.h, 3);
    timed(s, z, 3, [&] { orvElementMultiplyu8(a.data, z.w, z.h, a.stride, b.data, b.stride, 1, 1, d.data, d.stride); });
}
BENCHMARK(orvElementMultiplyu8_bench)->Apply(orvb::sizes);

void orvElementMultiplys16_bench(benchmark::State& s) {
    const Size z(s);
    orvb::Plane a(2 * z.w, z.h, 1), b(2 * z.w, z.h, 2), d(2 * z.w, z.h, 3);
    timed(s, z, 6, [&] {
        orvElementMultiplys16(as<int16_t>(a), z.w, z.h, a.stride, as<int16_t>(b), b.stride, 1, 1, as<int16_t>(d), d.stride);
    });
}
BENCHMARK(orvElementMultiplys16_bench)->Apply(orvb::sizes);

void orvElementMultiplyf32_bench(benchmark::State& s) {
    const Size z(s);
    orvb::Plane a(4 * z.w, z.h, 1), b(4 * z.w, z.h, 2), d(4 * z.w, z.h, 3);
    timed(s, z, 12, [&] {
        orvElementMultiplyf32(as<float>(a), z.w, z.h, a.stride, as<float>(b), b.stride, as<float>(d), d.stride);
    });
}
BENCHMARK(orvElementMultiplyf32_bench)->Apply(orvb::sizes);

// ---- channels ----

void orvChannelCombine3Planesu8_bench(benchmark::State& s) {
    const Size z(s);
    orvb::Plane a(z.w, z.h, 1), b(z.w, z.h, 2), c(z.w, z.h, 3), d(3 * z.w, z.h, 4);
    timed(s, z, 6, [&] {
        orvChannelCombine3Planesu8(a.data, z.w, z.h, a.stride, b.data, b.stride, c.data, c.stride, d.data, d.stride);
    });
}
BENCHMARK(orvChannelCombine3Planesu8_bench)->Apply(orvb::sizes);

void orvChannelCombine4Planesu8_bench(benchmark::State& s) {
    const Size z(s);
    orvb::Plane a(z.w, z.h, 1), b(z.w, z.h, 2), c(z.w, z.h, 3), e(z.w, z.h, 4), d(4 * z.w, z.h, 5);
    timed(s, z, 8, [&] {
        orvChannelCombine4Planesu8(a.data, z.w, z.h, a.stride, b.data, b.stride, c.data, c.stride, e.data, e.stride,
                                   d.data, d.stride);
    });
}
BENCHMARK(orvChannelCombine4Planesu8_bench)->Apply(orvb::sizes);

// The second channel of an RGB image (the strided row copier on the pool).
void orvChannelExtractu8_bench(benchmark::State& s) {
    const Size z(s);
    orvb::Plane a(3 * z.w, z.h, 1), d(z.w, z.h, 2);
    timed(s, z, 4, [&] {
        orvChannelExtractu8(a.data, z.w, z.h, a.stride, nullptr, 0, nullptr, 0, 1, 0, d.data, d.stride);
    });
}
BENCHMARK(orvChannelExtractu8_bench)->Apply(orvb::sizes);

// ---- magnitude and phase ----

void orvMagnitudes16_bench(benchmark::State& s) {
    const Size z(s);
    orvb::Plane a(2 * z.w, z.h, 1), b(2 * z.w, z.h, 2), d(2 * z.w, z.h, 3);
    timed(s, z, 6, [&] {
        orvMagnitudes16(as<int16_t>(a), z.w, z.h, a.stride, as<int16_t>(b), b.stride, as<int16_t>(d), d.stride);
    });
}
BENCHMARK(orvMagnitudes16_bench)->Apply(orvb::sizes);

void orvPhases16_bench(benchmark::State& s) {
    const Size z(s);
    orvb::Plane a(2 * z.w, z.h, 1), b(2 * z.w, z.h, 2), d(z.w, z.h, 3);
    timed(s, z, 5, [&] {
        orvPhases16(as<int16_t>(a), z.w, z.h, a.stride, as<int16_t>(b), b.stride, d.data, d.stride);
    });
}
BENCHMARK(orvPhases16_bench)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// ---- OpenCV at the same thread count ----

cv::Mat mat(const orvb::Plane& p, uint32_t w, uint32_t h, int type) {
    return cv::Mat(int(h), int(w), type, p.data, p.stride);
}

// cv::multiply of two planes of one type (u8 and s16 scaled by 1/2).
void cvMultiply(benchmark::State& s, int type, uint32_t elem, double scale) {
    const Size z(s);
    orvb::Plane a(elem * z.w, z.h, 1), b(elem * z.w, z.h, 2), d(elem * z.w, z.h, 3);
    cv::Mat ma = mat(a, z.w, z.h, type), mb = mat(b, z.w, z.h, type), md = mat(d, z.w, z.h, type);
    timed(s, z, 3 * elem, [&] { cv::multiply(ma, mb, md, scale); });
}
void cv_multiply_u8(benchmark::State& s) { cvMultiply(s, CV_8U, 1, 0.5); }
void cv_multiply_s16(benchmark::State& s) { cvMultiply(s, CV_16S, 2, 0.5); }
void cv_multiply_f32(benchmark::State& s) { cvMultiply(s, CV_32F, 4, 1.0); }
BENCHMARK(cv_multiply_u8)->Apply(orvb::sizes);
BENCHMARK(cv_multiply_s16)->Apply(orvb::sizes);
BENCHMARK(cv_multiply_f32)->Apply(orvb::sizes);

void cvMerge(benchmark::State& s, int n) {
    const Size z(s);
    std::vector<std::unique_ptr<orvb::Plane>> planes;
    std::vector<cv::Mat> mats;
    for (int c = 0; c < n; ++c) {
        planes.push_back(std::make_unique<orvb::Plane>(z.w, z.h, uint32_t(c + 1)));
        mats.push_back(mat(*planes.back(), z.w, z.h, CV_8U));
    }
    orvb::Plane d(uint32_t(n) * z.w, z.h, 9);
    cv::Mat md = mat(d, z.w, z.h, CV_8UC(n));
    timed(s, z, size_t(2 * n), [&] { cv::merge(mats, md); });
}
void cv_merge_3(benchmark::State& s) { cvMerge(s, 3); }
void cv_merge_4(benchmark::State& s) { cvMerge(s, 4); }
BENCHMARK(cv_merge_3)->Apply(orvb::sizes);
BENCHMARK(cv_merge_4)->Apply(orvb::sizes);

void cv_extractChannel(benchmark::State& s) {
    const Size z(s);
    orvb::Plane a(3 * z.w, z.h, 1), d(z.w, z.h, 2);
    cv::Mat ma = mat(a, z.w, z.h, CV_8UC3), md = mat(d, z.w, z.h, CV_8U);
    timed(s, z, 4, [&] { cv::extractChannel(ma, md, 1); });
}
BENCHMARK(cv_extractChannel)->Apply(orvb::sizes);

// OpenCV takes float planes: the s16 inputs are converted once, outside the
// timing; the bytes are counted as for the s16 functions.
void cvMagPhase(benchmark::State& s, bool magnitude) {
    const Size z(s);
    orvb::Plane a(2 * z.w, z.h, 1), b(2 * z.w, z.h, 2);
    cv::Mat fa, fb, out;
    mat(a, z.w, z.h, CV_16S).convertTo(fa, CV_32F);
    mat(b, z.w, z.h, CV_16S).convertTo(fb, CV_32F);
    timed(s, z, magnitude ? 6 : 5, [&] {
        if (magnitude)
            cv::magnitude(fa, fb, out);
        else
            cv::phase(fa, fb, out);
    });
}
void cv_magnitude(benchmark::State& s) { cvMagPhase(s, true); }
void cv_phase(benchmark::State& s) { cvMagPhase(s, false); }
BENCHMARK(cv_magnitude)->Apply(orvb::sizes);
BENCHMARK(cv_phase)->Apply(orvb::sizes);
#endif

// ---- the bandwidth reference: one flat copy of 2 * w * h bytes ----

void memcpy_2wh(benchmark::State& s) {
    const Size z(s);
    orvb::Plane a(2 * z.w, z.h, 1), d(2 * z.w, z.h, 2);
    timed(s, z, 4, [&] { std::memcpy(d.data, a.data, size_t(2) * z.w * z.h); });
}
BENCHMARK(memcpy_2wh)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
