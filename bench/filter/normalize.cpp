// Local box normalisation (a 9 x 9 patch, the mean and the deviation mode,
// 8-bit and float) beside memcpy of the same bytes; OpenCV has no single
// peer (its boxFilter of the image and of its square would be one).
#include "bench_util.h"
#include "orvik.h"

namespace {

size_t bytesOf(benchmark::State& s, uint32_t elem) {
    return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {elem}, elem);
}

template <class F>
void run(benchmark::State& s, const char* subject, uint32_t elem, F&& f) {
    orvb::label(s, subject, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w * elem, h, 1), d(w * elem, h, 2);
    if (elem == 4) a.fillF32(w, h, 3);
    for (auto _ : s) {
        f(a.data, w, h, a.stride, d.data, d.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s, elem));
}

template <uint32_t Dev>
void orvNormalizeLocalBoxu8_9x9(benchmark::State& s) {
    run(s, Dev ? "orvNormalizeLocalBoxu8 deviation" : "orvNormalizeLocalBoxu8 mean", 1,
        [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds) {
            orvNormalizeLocalBoxu8(a, w, h, as, 9, 9, Dev, reinterpret_cast<int8_t*>(d), ds);
        });
}
template <uint32_t Dev>
void orvNormalizeLocalBoxf32_9x9(benchmark::State& s) {
    run(s, Dev ? "orvNormalizeLocalBoxf32 deviation" : "orvNormalizeLocalBoxf32 mean", 4,
        [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds) {
            orvNormalizeLocalBoxf32(reinterpret_cast<const float*>(a), w, h, as, 9, 9, Dev, reinterpret_cast<float*>(d), ds);
        });
}
BENCHMARK_TEMPLATE(orvNormalizeLocalBoxu8_9x9, 0)->Apply(orvb::sizes);
BENCHMARK_TEMPLATE(orvNormalizeLocalBoxu8_9x9, 1)->Apply(orvb::sizes);
BENCHMARK_TEMPLATE(orvNormalizeLocalBoxf32_9x9, 0)->Apply(orvb::sizes);
BENCHMARK_TEMPLATE(orvNormalizeLocalBoxf32_9x9, 1)->Apply(orvb::sizes);

void memcpy_normalize_u8(benchmark::State& s) {
    orvb::label(s, "orvNormalizeLocalBoxu8 mean", "memcpy");
    orvb::memcpyReference(s, bytesOf(s, 1));
}
void memcpy_normalize_f32(benchmark::State& s) {
    orvb::label(s, "orvNormalizeLocalBoxf32 mean", "memcpy");
    orvb::memcpyReference(s, bytesOf(s, 4));
}
BENCHMARK(memcpy_normalize_u8)->Apply(orvb::sizes);
BENCHMARK(memcpy_normalize_f32)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
