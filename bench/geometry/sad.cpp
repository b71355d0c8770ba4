// SAD of an 8x8 patch at every position of a u8 image (640x480, 1920x1080;
// 1 and 4 workers), beside a memcpy of the bytes it reads and writes.
#include "bench_util.h"
#include "orvik.h"

namespace {

size_t sadBytes(const benchmark::State& s) {
    return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 2);
}

void SumOfAbsoluteDiffs8x8u8_v2(benchmark::State& s) {
    orvb::label(s, "orvSumOfAbsoluteDiffs8x8u8_v2", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane src(w, h, 1), dst(2 * w, h, 2), patch(8, 8, 3);
    for (auto _ : s) {
        orvSumOfAbsoluteDiffs8x8u8_v2(patch.data, patch.stride, src.data, w, h, src.stride,
                                      reinterpret_cast<uint16_t*>(dst.data), dst.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, sadBytes(s));
}

void SumOfAbsoluteDiffsCopy(benchmark::State& s) {
    orvb::label(s, "orvSumOfAbsoluteDiffs8x8u8_v2", "memcpy");
    orvb::memcpyReference(s, sadBytes(s));
}

BENCHMARK(SumOfAbsoluteDiffs8x8u8_v2)->Apply(orvb::sizes);
BENCHMARK(SumOfAbsoluteDiffsCopy)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
