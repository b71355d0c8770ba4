// Generalised local binary patterns (radius 1, 8 neighbours; radius 2, 4)
// and the memcpy of their bytes (no OpenCV peer).
#include "bench_util.h"
#include "orvik.h"

namespace {

// Times the local binary pattern filter, with radius and neighbour count as template arguments so
// that each pair registers as its own benchmark. Source and destination are separate planes,
// allocated before the loop.
template <uint32_t Radius, uint32_t Neighbors>
void GLBP(benchmark::State& s) {
    orvb::label(s, "orvGLBPu8", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), d(w, h, 2);
    for (auto _ : s) {
        orvGLBPu8(a.data, w, h, a.stride, Radius, Neighbors, d.data, d.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, orvb::callBytes(w, h, {1}, 1));
}
BENCHMARK(GLBP<1, 8>)->Apply(orvb::sizes);
BENCHMARK(GLBP<2, 4>)->Apply(orvb::sizes);

// Passes callBytes the same arguments as the filter runs, so one reference serves both radius
// settings.
void memcpy_glbp(benchmark::State& s) {
    orvb::label(s, "orvGLBPu8", "memcpy");
    orvb::memcpyReference(s, orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 1));
}
BENCHMARK(memcpy_glbp)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
