// 2-D copies beside OpenCV's copyTo and memcpy of the same bytes (bytes
// counted as the source read plus the destination written). The copy
// routines run on the caller's thread; the worker count only shapes OpenCV.
#include "bench_util.h"
#include "orvik.h"

namespace {

using Copy = void (*)(const uint8_t* src, uint8_t* dst, uint32_t w, uint32_t h, uint32_t ss, uint32_t ds);

// The destination starts 3 bytes past a 128-byte boundary, so row ends are
// partial vectors as in a staging copy-back.
void run(benchmark::State& s, const char* name, Copy copy) {
    orvb::label(s, name, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), d(w + 3, h, 2);
    for (auto _ : s) {
        copy(a.data, d.data + 3, w, h, a.stride, d.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, orvb::callBytes(w, h, {1}, 1));
}

void memcpy2D_ST_u8(benchmark::State& s) {
    run(s, "memcpy2D_ST", [](const uint8_t* a, uint8_t* d, uint32_t w, uint32_t h, uint32_t ss, uint32_t ds) {
        memcpy2D_ST(a, d, w, h, ss, ds);
    });
}
void WMU_2Dmemcpy_from_aligned_u8(benchmark::State& s) {
    run(s, "WMU_2Dmemcpy_from_aligned", [](const uint8_t* a, uint8_t* d, uint32_t w, uint32_t h, uint32_t ss,
                                           uint32_t ds) {
        WMU_2Dmemcpy_from_aligned(a, w, h, ss, 128, d, ds);
    });
}
BENCHMARK(memcpy2D_ST_u8)->Apply(orvb::sizes);
BENCHMARK(WMU_2Dmemcpy_from_aligned_u8)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cv_copyTo_u8(benchmark::State& s) {
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), d(w + 3, h, 2);
    orvb::label(s, "memcpy2D_ST", "opencv");
    cv::Mat ma(h, w, CV_8U, a.data, a.stride), md(h, w, CV_8U, d.data + 3, d.stride);
    for (auto _ : s) {
        ma.copyTo(md);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, orvb::callBytes(w, h, {1}, 1));
}
BENCHMARK(cv_copyTo_u8)->Apply(orvb::sizes);
#endif

// The bandwidth reference: memcpy of the bytes a copy reads and writes, one
// stripe per worker.
void memcpy_u8(benchmark::State& s) {
    orvb::label(s, "memcpy2D_ST", "memcpy");
    orvb::memcpyReference(s, orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 1));
}
BENCHMARK(memcpy_u8)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
