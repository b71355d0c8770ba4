// Shared pieces of the benchmarks: image buffers, worker counts, peers.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform_control.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace orvb {

// A 128-byte aligned plane filled with random bytes.
struct Plane {
    uint8_t* data = nullptr;
    uint32_t stride = 0;
    Plane(uint32_t rowBytes, uint32_t height, uint32_t seed = 1) {
        stride = (rowBytes + 127) / 128 * 128;
        data = static_cast<uint8_t*>(std::aligned_alloc(128, size_t(stride) * height + 128));
        std::mt19937 g(seed);
        for (size_t i = 0; i < size_t(stride) * height; ++i) data[i] = uint8_t(g() >> 24);
    }
    // Fills the rows with floats in [-1000, 1000] (random bytes would make
    // denormals and NaNs, which no image holds).
    void fillF32(uint32_t width, uint32_t height, uint32_t seed) {
        std::mt19937 g(seed);
        std::uniform_real_distribution<float> u(-1000.f, 1000.f);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) reinterpret_cast<float*>(data + size_t(y) * stride)[x] = u(g);
    }
    ~Plane() { std::free(data); }
    Plane(const Plane&) = delete;
    Plane& operator=(const Plane&) = delete;
};

// Sets the pool's workers (and OpenCV's threads) for one benchmark run.
inline void setThreads(int n) {
    platform_reset();
    platform_set_workers(uint32_t(n));
#if ORVIK_HAVE_OPENCV
    cv::setNumThreads(n);
#endif
}

// Arguments: {width, height, workers} for 640x480 and 1920x1080, 1 and 4 workers.
inline void sizes(benchmark::internal::Benchmark* b) {
    for (int w : {1, 4}) {
        b->Args({640, 480, w});
        b->Args({1920, 1080, w});
    }
    b->ArgNames({"w", "h", "workers"});
    b->UseRealTime();
}

inline void setBytes(benchmark::State& s, size_t bytesPerIteration) {
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(bytesPerIteration));
}

// The bandwidth reference: memcpy of one plane of w x h elements of
// elemBytes bytes (the bytes an element-wise function writes).
inline void memcpyPlane(benchmark::State& s, uint32_t elemBytes) {
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    Plane a(w * elemBytes, h, 1), d(w * elemBytes, h, 3);
    for (auto _ : s) {
        std::memcpy(d.data, a.data, size_t(a.stride) * h);
        benchmark::ClobberMemory();
    }
    setBytes(s, size_t(w) * h * elemBytes);
}

}  // namespace orvb
