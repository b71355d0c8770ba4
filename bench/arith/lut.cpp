// The u8 table lookup beside OpenCV's LUT at the same thread count and a
// striped memcpy of the same bytes.
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

constexpr char kSubject[] = "orvTableLookupu8";

// Bytes of a lookup of w x h pixels: the source read and the destination written.
size_t lookupBytes(benchmark::State& s) {
    return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 1);
}

// A table that is no simple function of the index.
void fillTable(uint8_t* lut) {
    for (int i = 0; i < 256; ++i) lut[i] = uint8_t(i * 167 + 13);
}

void orvik_TableLookupu8(benchmark::State& s) {
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), d(w, h, 2);
    alignas(256) static uint8_t lut[256];
    fillTable(lut);
    for (auto _ : s) {
        orvTableLookupu8(a.data, w, h, a.stride, lut, d.data, d.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, lookupBytes(s));
    orvb::label(s, kSubject, "orvik");
}
BENCHMARK(orvik_TableLookupu8)->Apply(orvb::sizes);

void memcpy_TableLookupu8(benchmark::State& s) {
    orvb::memcpyReference(s, lookupBytes(s));
    orvb::label(s, kSubject, "memcpy");
}
BENCHMARK(memcpy_TableLookupu8)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cv_LUT(benchmark::State& s) {
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), d(w, h, 2);
    cv::Mat lut(1, 256, CV_8U);
    fillTable(lut.ptr<uint8_t>());
    cv::Mat ma(h, w, CV_8U, a.data, a.stride), md(h, w, CV_8U, d.data, d.stride);
    for (auto _ : s) {
        cv::LUT(ma, lut, md);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, lookupBytes(s));
    orvb::label(s, kSubject, "opencv");
}
BENCHMARK(cv_LUT)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
