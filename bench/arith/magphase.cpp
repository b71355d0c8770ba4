// Magnitude and phase of s16 vector planes beside memcpy of the same bytes.
#include "bench_util.h"
#include "orvik.h"

namespace {

uint32_t W(const benchmark::State& s) { return uint32_t(s.range(0)); }
uint32_t H(const benchmark::State& s) { return uint32_t(s.range(1)); }

// Two s16 planes read, one plane of dstElem bytes per element written.
size_t bytes(const benchmark::State& s, uint32_t dstElem) { return orvb::callBytes(W(s), H(s), {2, 2}, dstElem); }

template <class D>
void magPhase(benchmark::State& s,
              orvStatus (*fn)(const int16_t*, uint32_t, uint32_t, uint32_t, const int16_t*, uint32_t, D*, uint32_t)) {
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(2 * W(s), H(s), 1), b(2 * W(s), H(s), 2), d(uint32_t(sizeof(D)) * W(s), H(s), 3);
    for (auto _ : s) {
        fn(reinterpret_cast<const int16_t*>(a.data), W(s), H(s), a.stride, reinterpret_cast<const int16_t*>(b.data),
           b.stride, reinterpret_cast<D*>(d.data), d.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytes(s, sizeof(D)));
}

void BM_orvMagnitudes16(benchmark::State& s) { magPhase<int16_t>(s, orvMagnitudes16); }
void BM_memcpy_orvMagnitudes16(benchmark::State& s) { orvb::memcpyReference(s, bytes(s, 2)); }
void BM_orvPhases16(benchmark::State& s) { magPhase<uint8_t>(s, orvPhases16); }
void BM_memcpy_orvPhases16(benchmark::State& s) { orvb::memcpyReference(s, bytes(s, 1)); }
BENCHMARK(BM_orvMagnitudes16)->Apply(orvb::sizes);
BENCHMARK(BM_memcpy_orvMagnitudes16)->Apply(orvb::sizes);
BENCHMARK(BM_orvPhases16)->Apply(orvb::sizes);
BENCHMARK(BM_memcpy_orvPhases16)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
