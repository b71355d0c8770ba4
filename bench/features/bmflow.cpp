// Block-matching flow: 16x16 blocks on a 16-pixel grid with a +-16 search in
// steps of 1, over 640x480 and 1920x1080, 1 and 4 workers. OpenCV has no
// block-matching flow; the peer is a memcpy of the two images.
#include <vector>

#include "bench_util.h"
#include "orvik.h"

namespace {

void orvTrackBMOpticalFlow16x16u8_search16(benchmark::State& s) {
    orvb::label(s, "orvTrackBMOpticalFlow16x16u8", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), b(w, h, 2);
    // The second image: the first moved by (3, 2) with a little noise.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            b.data[size_t(y) * b.stride + x] =
                uint8_t(a.data[size_t(y >= 2 ? y - 2 : 0) * a.stride + (x >= 3 ? x - 3 : 0)] ^ (x * y & 1));
    const size_t cap = size_t(w / 16 + 1) * (h / 16 + 1);
    std::vector<uint32_t> lx(cap), ly(cap), mx(cap), my(cap);
    uint32_t n = 0;
    for (auto _ : s) {
        orvTrackBMOpticalFlow16x16u8(a.data, b.data, w, h, a.stride, 0, 0, w, h, 16, 16, 16, 1, 0, &n, lx.data(),
                                     ly.data(), mx.data(), my.data());
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, orvb::callBytes(w, h, {1, 1}, 0));
}
BENCHMARK(orvTrackBMOpticalFlow16x16u8_search16)->Apply(orvb::sizes);

void memcpy_bmflow(benchmark::State& s) {
    orvb::label(s, "orvTrackBMOpticalFlow16x16u8", "memcpy");
    orvb::memcpyReference(s, orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1, 1}, 0));
}
BENCHMARK(memcpy_bmflow)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
