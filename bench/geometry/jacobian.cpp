// SE(2) Jacobian at 640x480 and 1920x1080 on 1 and 4 workers (no OpenCV
// peer), beside a striped memcpy of the bytes it reads.
#include <vector>

#include "bench_util.h"
#include "orvik.h"

namespace {

void JacobianSE2(benchmark::State& s) {
    orvb::label(s, "orvJacobianSE2f32", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane dx(2 * w, h, 3), dy(2 * w, h, 4);
    // One stride for all four: the 16-bit planes' rows are twice as long.
    std::vector<uint16_t> border(2 * size_t(h));
    for (uint32_t y = 0; y < h; ++y) border[2 * y] = uint16_t(4 + y % 5), border[2 * y + 1] = uint16_t(w - 3);
    const uint32_t stride = dx.stride / 2;
    std::vector<uint8_t> w8(size_t(stride) * h), t8(size_t(stride) * h);
    std::memcpy(w8.data(), dx.data, w8.size());
    std::memcpy(t8.data(), dy.data, t8.size());
    float jtj[9], jte[3], err;
    uint32_t n;
    for (auto _ : s) {
        orvJacobianSE2f32(w8.data(), border.data(), t8.data(), reinterpret_cast<const int16_t*>(dx.data),
                          reinterpret_cast<const int16_t*>(dy.data), w, h, stride, jtj, jte, &err, &n);
        benchmark::DoNotOptimize(jtj);
    }
    orvb::setBytes(s, orvb::callBytes(w, h, {1, 1, 2, 2}, 0));
}
BENCHMARK(JacobianSE2)->Apply(orvb::sizes);

void memcpy_jacobian(benchmark::State& s) {
    orvb::label(s, "orvJacobianSE2f32", "memcpy");
    orvb::memcpyReference(s, orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1, 1, 2, 2}, 0));
}
BENCHMARK(memcpy_jacobian)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
