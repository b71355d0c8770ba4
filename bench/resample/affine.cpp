// Affine 8x8 patches: 4096 patches per call sequence over the image, each
// rotated by 30 degrees about its centre (no OpenCV peer extracts patches);
// bytes counted are the patches written and their source neighbourhoods.
#include <cmath>

#include "bench_util.h"
#include "orvik.h"

namespace {

void orvTransformAffine8x8u8_patches(benchmark::State& s) {
    orvb::label(s, "orvTransformAffine8x8u8", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1);
    const int32_t A[4] = {int32_t(std::cos(0.5236) * 65536), int32_t(-std::sin(0.5236) * 65536),
                          int32_t(std::sin(0.5236) * 65536), int32_t(std::cos(0.5236) * 65536)};
    uint8_t patch[64];
    for (auto _ : s) {
        for (uint32_t k = 0; k < 4096; ++k) {
            const int32_t pos[2] = {int32_t((16 + (k * 37) % (w - 32)) << 16), int32_t((16 + (k * 53) % (h - 32)) << 16)};
            orvTransformAffine8x8u8_v2(a.data, w, h, a.stride, pos, A, patch, 8);
            benchmark::DoNotOptimize(patch);
        }
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, 4096 * 128);
}
BENCHMARK(orvTransformAffine8x8u8_patches)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
