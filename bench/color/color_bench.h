// The colour benchmarks' shapes: a conversion and the memcpy of its bytes,
// and OpenCV's nearest conversion, each with args {w, h, workers}.
#pragma once

#include "bench_util.h"

namespace orvb::color {

inline uint32_t W(const benchmark::State& s) { return uint32_t(s.range(0)); }
inline uint32_t H(const benchmark::State& s) { return uint32_t(s.range(1)); }

// A conversion's bytes: its source planes read and destination planes
// written, in bytes per luma pixel times 2 (4:2:0 chroma is half a byte).
inline size_t bytesOf(const benchmark::State& s, uint32_t srcHalfBytes, uint32_t dstHalfBytes) {
    return size_t(W(s)) * H(s) * (srcHalfBytes + dstHalfBytes) / 2;
}

}  // namespace orvb::color

// One benchmark of a conversion, and its memcpy reference.
#define ORV_COLOR_BENCH(fn, srcHalf, dstHalf, ...)                               \
    void BM_##fn(benchmark::State& s) {                                           \
        orvb::label(s, #fn, "orvik");                                             \
        orvb::setThreads(int(s.range(2)));                                        \
        const uint32_t w = orvb::color::W(s), h = orvb::color::H(s);              \
        __VA_ARGS__                                                               \
        orvb::setBytes(s, orvb::color::bytesOf(s, srcHalf, dstHalf));             \
    }                                                                             \
    void BM_memcpy_##fn(benchmark::State& s) {                                    \
        orvb::label(s, #fn, "memcpy");                                            \
        orvb::memcpyReference(s, orvb::color::bytesOf(s, srcHalf, dstHalf));      \
    }                                                                             \
    BENCHMARK(BM_##fn)->Apply(orvb::sizes);                                       \
    BENCHMARK(BM_memcpy_##fn)->Apply(orvb::sizes);

// OpenCV's nearest conversion.
#define ORV_CV_BENCH(subject, srcHalf, dstHalf, ...)                             \
    void BM_cv_##subject(benchmark::State& s) {                                   \
        orvb::label(s, #subject, "opencv");                                       \
        orvb::setThreads(int(s.range(2)));                                        \
        const int w = int(orvb::color::W(s)), h = int(orvb::color::H(s));         \
        __VA_ARGS__                                                               \
        orvb::setBytes(s, orvb::color::bytesOf(s, srcHalf, dstHalf));             \
    }                                                                             \
    BENCHMARK(BM_cv_##subject)->Apply(orvb::sizes);

#define ORV_TIMED(call)              \
    for (auto _ : s) {               \
        call;                        \
        benchmark::ClobberMemory();  \
    }
