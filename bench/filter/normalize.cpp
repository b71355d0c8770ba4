// Local box normalisation (a 9 x 9 patch, the mean and the deviation mode,
// 8-bit and float) beside memcpy of the same bytes; OpenCV has no single
// peer (its boxFilter of the image and of its square would be one).
#include "bench_util.h"
#include "orvik.h"

namespace {

template <uint32_t Dev>
void orvNormalizeLocalBoxu8_9x9(benchmark::State& s) {
    orvb::runPlaneFilter(s, Dev ? "orvNormalizeLocalBoxu8 deviation" : "orvNormalizeLocalBoxu8 mean", 1,
        [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds) {
            orvNormalizeLocalBoxu8(a, w, h, as, 9, 9, Dev, reinterpret_cast<int8_t*>(d), ds);
        });
}
template <uint32_t Dev>
void orvNormalizeLocalBoxf32_9x9(benchmark::State& s) {
    orvb::runPlaneFilter(s, Dev ? "orvNormalizeLocalBoxf32 deviation" : "orvNormalizeLocalBoxf32 mean", 4,
        [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds) {
            orvNormalizeLocalBoxf32(reinterpret_cast<const float*>(a), w, h, as, 9, 9, Dev, reinterpret_cast<float*>(d), ds);
        });
}
BENCHMARK_TEMPLATE(orvNormalizeLocalBoxu8_9x9, 0)->Apply(orvb::sizes);
BENCHMARK_TEMPLATE(orvNormalizeLocalBoxu8_9x9, 1)->Apply(orvb::sizes);
BENCHMARK_TEMPLATE(orvNormalizeLocalBoxf32_9x9, 0)->Apply(orvb::sizes);
BENCHMARK_TEMPLATE(orvNormalizeLocalBoxf32_9x9, 1)->Apply(orvb::sizes);

void memcpy_normalize_u8(benchmark::State& s) { orvb::memcpyPlaneFilter(s, "orvNormalizeLocalBoxu8 mean", 1); }
void memcpy_normalize_f32(benchmark::State& s) { orvb::memcpyPlaneFilter(s, "orvNormalizeLocalBoxf32 mean", 4); }
BENCHMARK(memcpy_normalize_u8)->Apply(orvb::sizes);
BENCHMARK(memcpy_normalize_f32)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
