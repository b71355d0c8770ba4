// Absolute difference beside OpenCV and a memcpy of the same bytes.
#include "arith/two_source.h"
#include "orvik.h"

namespace {

// Times the absolute difference of two planes, and of a plane and a constant, against a memcpy
// and, for the two-plane form, OpenCV. Two-plane rows hand their function to shared runners, while
// the constant form has its own loop because it reads a single plane. Rows meant to be compared
// pass the same function name to label, so a renamed row needs its counterparts renamed too.
void AbsDiffu8(benchmark::State& s) {
    orvb::label(s, "orvAbsDiffu8", "orvik");
    orvb::twoSource<uint8_t>(s, orvAbsDiffu8);
}
void AbsDiffs32(benchmark::State& s) {
    orvb::label(s, "orvAbsDiffs32", "orvik");
    orvb::twoSource<int32_t>(s, orvAbsDiffs32);
}
void AbsDifff32(benchmark::State& s) {
    orvb::label(s, "orvAbsDifff32", "orvik");
    orvb::twoSource<float>(s, orvAbsDifff32);
}
void memcpy_AbsDiffu8(benchmark::State& s) {
    orvb::label(s, "orvAbsDiffu8", "memcpy");
    orvb::twoSourceMemcpy<uint8_t>(s);
}
// Stands for both 32-bit rows, since s32 and f32 move the same number of bytes; hence the two
// names in one label.
void memcpy_AbsDiff32bit(benchmark::State& s) {
    orvb::label(s, "orvAbsDiffs32,orvAbsDifff32", "memcpy");
    orvb::twoSourceMemcpy<int32_t>(s);
}
BENCHMARK(AbsDiffu8)->Apply(orvb::sizes);
BENCHMARK(memcpy_AbsDiffu8)->Apply(orvb::sizes);
BENCHMARK(AbsDiffs32)->Apply(orvb::sizes);
BENCHMARK(AbsDifff32)->Apply(orvb::sizes);
BENCHMARK(memcpy_AbsDiff32bit)->Apply(orvb::sizes);

// The value form: one source and a value.
size_t valueBytes(benchmark::State& s) { return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 1); }
void AbsDiffVu8(benchmark::State& s) {
    orvb::label(s, "orvAbsDiffVu8", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), d(w, h, 3);
    for (auto _ : s) {
        orvAbsDiffVu8(a.data, 77, w, h, a.stride, d.data, d.stride);
        benchmark::ClobberMemory();
    }
    // The same helper feeds the memcpy row, so both are measured over equal bytes: one read and
    // one written per pixel.
    orvb::setBytes(s, valueBytes(s));
}
void memcpy_AbsDiffVu8(benchmark::State& s) {
    orvb::label(s, "orvAbsDiffVu8", "memcpy");
    orvb::memcpyReference(s, valueBytes(s));
}
BENCHMARK(AbsDiffVu8)->Apply(orvb::sizes);
BENCHMARK(memcpy_AbsDiffVu8)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// cv::absdiff takes OpenCV's array proxy types; this wrapper gives it a plain Mat signature that
// can be passed on as the operation.
void cvAbsDiff(const cv::Mat& a, const cv::Mat& b, cv::Mat& d) { cv::absdiff(a, b, d); }
void cv_absdiff_u8(benchmark::State& s) {
    orvb::label(s, "orvAbsDiffu8", "opencv");
    orvb::twoSourceCv<uint8_t>(s, CV_8U, cvAbsDiff);
}
void cv_absdiff_s32(benchmark::State& s) {
    orvb::label(s, "orvAbsDiffs32", "opencv");
    orvb::twoSourceCv<int32_t>(s, CV_32S, cvAbsDiff);
}
void cv_absdiff_f32(benchmark::State& s) {
    orvb::label(s, "orvAbsDifff32", "opencv");
    orvb::twoSourceCv<float>(s, CV_32F, cvAbsDiff);
}
BENCHMARK(cv_absdiff_u8)->Apply(orvb::sizes);
BENCHMARK(cv_absdiff_s32)->Apply(orvb::sizes);
BENCHMARK(cv_absdiff_f32)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
