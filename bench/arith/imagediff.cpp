// Image difference beside OpenCV's saturating subtraction and a memcpy of the
// same bytes.
#include "arith/two_source.h"
#include "orvik.h"

namespace {

void ImageDiffu8(benchmark::State& s) { orvb::twoSource<uint8_t>(s, orvImageDiffu8_v2); }
void ImageDiffs16(benchmark::State& s) { orvb::twoSource<int16_t>(s, orvImageDiffs16); }
void ImageDifff32(benchmark::State& s) { orvb::twoSource<float>(s, orvImageDifff32); }
void memcpy_ImageDiffu8(benchmark::State& s) { orvb::twoSourceMemcpy<uint8_t>(s); }
void memcpy_ImageDiffs16(benchmark::State& s) { orvb::twoSourceMemcpy<int16_t>(s); }
void memcpy_ImageDifff32(benchmark::State& s) { orvb::twoSourceMemcpy<float>(s); }
BENCHMARK(ImageDiffu8)->Apply(orvb::sizes);
BENCHMARK(memcpy_ImageDiffu8)->Apply(orvb::sizes);
BENCHMARK(ImageDiffs16)->Apply(orvb::sizes);
BENCHMARK(memcpy_ImageDiffs16)->Apply(orvb::sizes);
BENCHMARK(ImageDifff32)->Apply(orvb::sizes);
BENCHMARK(memcpy_ImageDifff32)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// cv::subtract saturates: negative u8 differences give 0, s16 saturates.
void cvSubtract(const cv::Mat& a, const cv::Mat& b, cv::Mat& d) { cv::subtract(a, b, d); }
void cv_subtract_u8(benchmark::State& s) { orvb::twoSourceCv<uint8_t>(s, CV_8U, cvSubtract); }
void cv_subtract_s16(benchmark::State& s) { orvb::twoSourceCv<int16_t>(s, CV_16S, cvSubtract); }
void cv_subtract_f32(benchmark::State& s) { orvb::twoSourceCv<float>(s, CV_32F, cvSubtract); }
BENCHMARK(cv_subtract_u8)->Apply(orvb::sizes);
BENCHMARK(cv_subtract_s16)->Apply(orvb::sizes);
BENCHMARK(cv_subtract_f32)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
