// Transposes and flips beside OpenCV's transpose and flip and memcpy of the
// same bytes. "packed" destinations have rows of exactly the row bytes, so
// a u8 transpose of 1920x1080 writes rows of 1080 bytes, not at multiples of
// 128; the others have rows at multiples of 128.
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

template <class T>
T* as(uint8_t* p) {
    return reinterpret_cast<T*>(p);
}

template <class T>
void transpose(benchmark::State& s, void (*f)(const T*, uint32_t, uint32_t, uint32_t, T*, uint32_t), bool packed) {
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w * sizeof(T), h, 1), d(h * sizeof(T), w, 2);
    const uint32_t ds = packed ? uint32_t(h * sizeof(T)) : d.stride;
    for (auto _ : s) {
        f(as<T>(a.data), w, h, a.stride, as<T>(d.data), ds);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, size_t(2) * w * h * sizeof(T));
}

void orvTransposeu8_aligned(benchmark::State& s) { transpose<uint8_t>(s, orvTransposeu8, false); }
void orvTransposeu8_packed(benchmark::State& s) { transpose<uint8_t>(s, orvTransposeu8, true); }
void orvTransposef32_aligned(benchmark::State& s) { transpose<float>(s, orvTransposef32, false); }
void orvTransposef32_packed(benchmark::State& s) { transpose<float>(s, orvTransposef32, true); }
BENCHMARK(orvTransposeu8_aligned)->Apply(orvb::sizes);
BENCHMARK(orvTransposeu8_packed)->Apply(orvb::sizes);
BENCHMARK(orvTransposef32_aligned)->Apply(orvb::sizes);
BENCHMARK(orvTransposef32_packed)->Apply(orvb::sizes);

// dir: 1 horizontal, 2 vertical, 3 both.
void flip(benchmark::State& s, int dir, bool inPlace) {
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), d(w, h, 2);
    uint8_t* dst = inPlace ? a.data : d.data;
    for (auto _ : s) {
        orvFlipu8(a.data, w, h, a.stride, dst, a.stride, dir);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, size_t(2) * w * h);
}
void orvFlipu8_horiz(benchmark::State& s) { flip(s, 1, false); }
void orvFlipu8_vert(benchmark::State& s) { flip(s, 2, false); }
void orvFlipu8_both(benchmark::State& s) { flip(s, 3, false); }
void orvFlipu8_horiz_inplace(benchmark::State& s) { flip(s, 1, true); }
void orvFlipu8_vert_inplace(benchmark::State& s) { flip(s, 2, true); }
void orvFlipu8_both_inplace(benchmark::State& s) { flip(s, 3, true); }
BENCHMARK(orvFlipu8_horiz)->Apply(orvb::sizes);
BENCHMARK(orvFlipu8_vert)->Apply(orvb::sizes);
BENCHMARK(orvFlipu8_both)->Apply(orvb::sizes);
BENCHMARK(orvFlipu8_horiz_inplace)->Apply(orvb::sizes);
BENCHMARK(orvFlipu8_vert_inplace)->Apply(orvb::sizes);
BENCHMARK(orvFlipu8_both_inplace)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cvTranspose(benchmark::State& s, int type, uint32_t elem, bool packed) {
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w * elem, h, 1), d(h * elem, w, 2);
    cv::Mat ma(h, w, type, a.data, a.stride), md(w, h, type, d.data, packed ? size_t(h) * elem : d.stride);
    for (auto _ : s) {
        cv::transpose(ma, md);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, size_t(2) * w * h * elem);
}
void cv_transpose_u8_aligned(benchmark::State& s) { cvTranspose(s, CV_8U, 1, false); }
void cv_transpose_u8_packed(benchmark::State& s) { cvTranspose(s, CV_8U, 1, true); }
void cv_transpose_f32_aligned(benchmark::State& s) { cvTranspose(s, CV_32F, 4, false); }
void cv_transpose_f32_packed(benchmark::State& s) { cvTranspose(s, CV_32F, 4, true); }
BENCHMARK(cv_transpose_u8_aligned)->Apply(orvb::sizes);
BENCHMARK(cv_transpose_u8_packed)->Apply(orvb::sizes);
BENCHMARK(cv_transpose_f32_aligned)->Apply(orvb::sizes);
BENCHMARK(cv_transpose_f32_packed)->Apply(orvb::sizes);

// OpenCV's flip codes: 1 horizontal, 0 vertical, -1 both.
void cvFlip(benchmark::State& s, int code, bool inPlace) {
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), d(w, h, 2);
    cv::Mat ma(h, w, CV_8U, a.data, a.stride), md(h, w, CV_8U, d.data, d.stride);
    for (auto _ : s) {
        cv::flip(ma, inPlace ? ma : md, code);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, size_t(2) * w * h);
}
void cv_flip_horiz(benchmark::State& s) { cvFlip(s, 1, false); }
void cv_flip_vert(benchmark::State& s) { cvFlip(s, 0, false); }
void cv_flip_both(benchmark::State& s) { cvFlip(s, -1, false); }
void cv_flip_horiz_inplace(benchmark::State& s) { cvFlip(s, 1, true); }
void cv_flip_vert_inplace(benchmark::State& s) { cvFlip(s, 0, true); }
void cv_flip_both_inplace(benchmark::State& s) { cvFlip(s, -1, true); }
BENCHMARK(cv_flip_horiz)->Apply(orvb::sizes);
BENCHMARK(cv_flip_vert)->Apply(orvb::sizes);
BENCHMARK(cv_flip_both)->Apply(orvb::sizes);
BENCHMARK(cv_flip_horiz_inplace)->Apply(orvb::sizes);
BENCHMARK(cv_flip_vert_inplace)->Apply(orvb::sizes);
BENCHMARK(cv_flip_both_inplace)->Apply(orvb::sizes);
#endif

// One flat copy of the same number of bytes.
void memcpy_u8(benchmark::State& s) {
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::Plane a(w, h, 1), d(w, h, 2);
    for (auto _ : s) {
        std::memcpy(d.data, a.data, size_t(w) * h);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, size_t(2) * w * h);
}
BENCHMARK(memcpy_u8)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
