// One level of the Haar and 5/3 wavelet transforms, forward and inverse,
// beside memcpy of the same bytes (OpenCV has no wavelets).
#include "bench_util.h"
#include "orvik.h"

namespace {

// Both element types are deduced from f, so a wrapper just names the library function. Input and
// output may differ in size, as in orvDWTHaaru8 with u8 in and s16 out.
template <class TS, class TD>
void wavelet(benchmark::State& s, void (*f)(const TS*, uint32_t, uint32_t, uint32_t, TD*, uint32_t)) {
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w * sizeof(TS), h, 1), d(w * sizeof(TD), h, 2);
    // Keeps the low nine bits, so each s16 input lies in 0 to 511: 0x1234 becomes 0x34, or 52, and
    // -1 becomes 511. It runs before the timed loop, and for u8 sources the branch is not compiled
    // in.
    if constexpr (sizeof(TS) == 2)  // coefficients of an image, not random words
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) reinterpret_cast<int16_t*>(a.data + size_t(y) * a.stride)[x] &= 0x1FF;
    for (auto _ : s) {
        f(reinterpret_cast<const TS*>(a.data), w, h, a.stride, reinterpret_cast<TD*>(d.data), d.stride);
        benchmark::ClobberMemory();
    }
    // Gives 1 + 2 = 3 bytes per pixel for u8 to s16 and 2 + 2 = 4 for s16 to s16, the same as the
    // two memcpy references below.
    orvb::setBytes(s, orvb::callBytes(w, h, {uint32_t(sizeof(TS))}, uint32_t(sizeof(TD))));
}

void orvDWTHaaru8_(benchmark::State& s) {
    orvb::label(s, "orvDWTHaaru8", "orvik");
    wavelet(s, orvDWTHaaru8);
}
void orvIDWTHaars16_(benchmark::State& s) {
    orvb::label(s, "orvIDWTHaars16", "orvik");
    wavelet(s, orvIDWTHaars16);
}
void orvDWT53Tabs16_(benchmark::State& s) {
    orvb::label(s, "orvDWT53Tabs16", "orvik");
    wavelet(s, orvDWT53Tabs16);
}
void orvIDWT53Tabs16_(benchmark::State& s) {
    orvb::label(s, "orvIDWT53Tabs16", "orvik");
    wavelet(s, orvIDWT53Tabs16);
}
// The trailing underscore keeps the wrapper's name apart from the library function it calls;
// Name() reports the benchmark without it.
BENCHMARK(orvDWTHaaru8_)->Name("orvDWTHaaru8")->Apply(orvb::sizes);
BENCHMARK(orvIDWTHaars16_)->Name("orvIDWTHaars16")->Apply(orvb::sizes);
BENCHMARK(orvDWT53Tabs16_)->Name("orvDWT53Tabs16")->Apply(orvb::sizes);
BENCHMARK(orvIDWT53Tabs16_)->Name("orvIDWT53Tabs16")->Apply(orvb::sizes);

void memcpy_u8_s16(benchmark::State& s) {
    orvb::label(s, "orvDWTHaaru8", "memcpy");
    orvb::memcpyReference(s, orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 2));
}
// The three transforms named in the label all read and write s16, so one copy of 4 bytes per pixel
// stands for them all.
void memcpy_s16_s16(benchmark::State& s) {
    orvb::label(s, "orvIDWTHaars16,orvDWT53Tabs16,orvIDWT53Tabs16", "memcpy");
    orvb::memcpyReference(s, orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {2}, 2));
}
BENCHMARK(memcpy_u8_s16)->Apply(orvb::sizes);
BENCHMARK(memcpy_s16_s16)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
