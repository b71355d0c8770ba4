// Multiple maxima along 1000 lines of 2 x 40 + 1 samples across a striped
// image (no OpenCV peer).
#include <cmath>
#include <vector>

#include "bench_util.h"
#include "orvik.h"

namespace {

// Times 1000 line searches per iteration over a sine and cosine pattern, with the start point and
// direction derived from i. The angle runs from 0 to about 6.29, roughly a full turn. Centres stay
// within x 320 to 369 and y 211 to 240, so 40 samples either way remain inside the image.
void MultipleMaxima(benchmark::State& s) {
    orvb::label(s, "orvFindMultipleMaximau8", "orvik");
    const uint32_t w = 640, h = 480;
    std::vector<uint8_t> img(w * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) img[y * w + x] = uint8_t(128 + 100 * std::sin(x * 0.3) * std::cos(y * 0.2));
    float maxima[64];
    uint32_t n = 0;
    for (auto _ : s) {
        for (int i = 0; i < 1000; ++i) {
            const float a = float(i) * 0.0063f, pos[2] = {320.f + float(i % 50), 240.f - float(i % 30)};
            const float normal[2] = {std::cos(a), std::sin(a)};
            orvFindMultipleMaximau8(img.data(), w, h, w, pos, normal, 40, 64, 4, 0.3f, maxima, &n);
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(MultipleMaxima)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
