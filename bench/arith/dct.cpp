// The 8x8 cosine transform over whole images, beside cv::dct of each 8x8
// block (on the level-shifted float image, converted once per call as
// orvDCTu8 takes the 8-bit image) and memcpy of the same bytes.
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// Times the forward and inverse block transform on images sized by the first two arguments, with
// the third setting the thread count. Planes are built before the timing loop, so allocation stays
// out of the measurement. The inverse needs coefficients as input and gets them from one untimed
// forward call. The orvik, OpenCV and memcpy rows report the same total, one 8-bit sample and one
// 16-bit coefficient per pixel, which the inverse merely reads and writes the other way round.
size_t dctBytes(benchmark::State& s) { return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 2); }

void orvDCTu8_(benchmark::State& s) {
    orvb::label(s, "orvDCTu8", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    // Plane widths are in bytes: a coefficient takes two, so a 256-pixel row needs 512.
    orvb::Plane a(w, h, 1), d(2 * w, h, 2);
    for (auto _ : s) {
        orvDCTu8(a.data, w, h, a.stride, reinterpret_cast<int16_t*>(d.data), d.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, dctBytes(s));
}
// Name drops the underscore that keeps this function apart from the library call it times.
BENCHMARK(orvDCTu8_)->Name("orvDCTu8")->Apply(orvb::sizes);

void orvIDCTs16_(benchmark::State& s) {
    orvb::label(s, "orvIDCTs16", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), c(2 * w, h, 2), d(w, h, 3);
    orvDCTu8(a.data, w, h, a.stride, reinterpret_cast<int16_t*>(c.data), c.stride);
    for (auto _ : s) {
        orvIDCTs16(reinterpret_cast<int16_t*>(c.data), w, h, c.stride, d.data, d.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, dctBytes(s));
}
BENCHMARK(orvIDCTs16_)->Name("orvIDCTs16")->Apply(orvb::sizes);

void memcpy_dct(benchmark::State& s) {
    orvb::label(s, "orvDCTu8,orvIDCTs16", "memcpy");
    orvb::memcpyReference(s, dctBytes(s));
}
BENCHMARK(memcpy_dct)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cv_dct_blocks(benchmark::State& s) {
    orvb::label(s, "orvDCTu8", "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1);
    // m wraps the plane without copying. out is allocated here, so the blocks below have somewhere
    // to land.
    cv::Mat m(h, w, CV_8U, a.data, a.stride), f, out(h, w, CV_32F);
    for (auto _ : s) {
        m.convertTo(f, CV_32F, 1.0, -128.0);
        // Only whole blocks are visited: a height of 20 would give y = 0 and 8 and leave rows 16
        // to 19 out.
        for (int y = 0; y + 8 <= h; y += 8)
            for (int x = 0; x + 8 <= w; x += 8) {
                // dst is a view into out with the size and type cv::dct produces, so the result is
                // written straight into out.
                cv::Mat dst = out(cv::Rect(x, y, 8, 8));
                cv::dct(f(cv::Rect(x, y, 8, 8)), dst);
            }
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, dctBytes(s));
}
BENCHMARK(cv_dct_blocks)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
