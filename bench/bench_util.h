// Shared pieces of the benchmarks: image buffers, worker counts, peers.
#pragma once

#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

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

// The Highway target the library's kernels dispatch to in this process: the
// best one this CPU supports. Every benchmark binary reports it in its
// context ("highway_target", in the console header and the JSON output),
// which scripts/bench-table prints above its table.
inline const char* highwayTarget() {
    const int64_t targets = hwy::SupportedTargets() & HWY_TARGETS;
    return hwy::TargetName(targets & -targets);
}
inline const bool kTargetInContext = [] {
    benchmark::AddCustomContext("highway_target", highwayTarget());
    return true;
}();

// What a benchmark measures, for the summary table of scripts/bench: the
// library function it stands beside (`subject`) and what runs — "orvik",
// "opencv" or "memcpy".
inline void label(benchmark::State& s, const char* subject, const char* impl) {
    s.SetLabel(std::string(subject) + "|" + impl);
}

// The one byte-counting rule of every benchmark: the bytes a call moves are
// those of every source it reads plus those of the destination it writes,
// for w x h pixels of the given bytes per pixel.
inline size_t callBytes(uint32_t w, uint32_t h, std::initializer_list<uint32_t> srcPixelBytes,
                        uint32_t dstPixelBytes) {
    size_t perPixel = dstPixelBytes;
    for (uint32_t b : srcPixelBytes) perPixel += b;
    return perPixel * w * h;
}

// The bandwidth reference: a memcpy of as many bytes as the call reads and
// writes together, in one stripe per worker, each stripe on its own thread
// (kept running across iterations, so only the copy is timed).
class StripedCopy {
public:
    StripedCopy(size_t bytes, int workers) : bytes_(bytes), n_(workers < 1 ? 1 : workers) {
        src_.reset(static_cast<uint8_t*>(std::aligned_alloc(128, (bytes + 127) / 128 * 128 + 128)));
        dst_.reset(static_cast<uint8_t*>(std::aligned_alloc(128, (bytes + 127) / 128 * 128 + 128)));
        std::memset(src_.get(), 1, bytes);
        std::memset(dst_.get(), 2, bytes);
        for (int i = 1; i < n_; ++i) threads_.emplace_back([this, i] { serve(i); });
    }
    ~StripedCopy() {
        stop_ = true;
        generation_.fetch_add(1);
        for (auto& t : threads_) t.join();
    }
    StripedCopy(const StripedCopy&) = delete;
    StripedCopy& operator=(const StripedCopy&) = delete;

    void run() {
        done_.store(0);
        generation_.fetch_add(1);
        stripe(0);
        while (done_.load() != n_ - 1) {
        }
    }

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    void stripe(int i) {
        const size_t per = (bytes_ / size_t(n_) + 127) / 128 * 128;
        const size_t first = std::min(bytes_, per * size_t(i)), end = std::min(bytes_, first + per);
        std::memcpy(dst_.get() + first, src_.get() + first, end - first);
    }
    void serve(int i) {
        uint64_t seen = 0;
        for (;;) {
            uint64_t g;
            while ((g = generation_.load()) == seen) {
            }
            seen = g;
            if (stop_) return;
            stripe(i);
            done_.fetch_add(1);
        }
    }
    size_t bytes_;
    int n_;
    std::unique_ptr<uint8_t, Free> src_, dst_;
    std::vector<std::thread> threads_;
    std::atomic<uint64_t> generation_{0};
    std::atomic<int> done_{0};
    std::atomic<bool> stop_{false};
};

// The memcpy reference of a benchmark with args {w, h, workers}: `bytes`
// bytes (callBytes of the function it stands beside) in stripes.
inline void memcpyReference(benchmark::State& s, size_t bytes) {
    StripedCopy copy(bytes, int(s.range(2)));
    for (auto _ : s) {
        copy.run();
        benchmark::ClobberMemory();
    }
    setBytes(s, bytes);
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

// A filter of one source plane with args {w, h, workers}: its bytes
// (callBytes of w x h elements of elemBytes, read and written), the call
// f(src, w, h, srcStride, dst, dstStride) on two planes (float planes
// filled with floats) labelled for `subject`, and its memcpy reference.
inline size_t planeFilterBytes(benchmark::State& s, uint32_t elemBytes) {
    return callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {elemBytes}, elemBytes);
}
template <class F>
inline void runPlaneFilter(benchmark::State& s, const char* subject, uint32_t elemBytes, F&& f) {
    label(s, subject, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    setThreads(int(s.range(2)));
    Plane a(w * elemBytes, h, 1), d(w * elemBytes, h, 2);
    if (elemBytes == 4) a.fillF32(w, h, 3);
    for (auto _ : s) {
        f(a.data, w, h, a.stride, d.data, d.stride);
        benchmark::ClobberMemory();
    }
    setBytes(s, planeFilterBytes(s, elemBytes));
}
inline void memcpyPlaneFilter(benchmark::State& s, const char* subject, uint32_t elemBytes) {
    label(s, subject, "memcpy");
    memcpyReference(s, planeFilterBytes(s, elemBytes));
}

#if ORVIK_HAVE_OPENCV
// An OpenCV peer with args {w, h, workers}: op(src, dst) on two planes of
// w x h elements of `type` (elemBytes bytes each), labelled for `subject`,
// `bytes` bytes counted per call.
template <class Op>
inline void opencvPeer(benchmark::State& s, const char* subject, int type, uint32_t elemBytes, size_t bytes, Op op) {
    label(s, subject, "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    setThreads(int(s.range(2)));
    Plane a(uint32_t(w) * elemBytes, uint32_t(h), 1), d(uint32_t(w) * elemBytes, uint32_t(h), 2);
    cv::Mat ma(h, w, type, a.data, a.stride), md(h, w, type, d.data, d.stride);
    for (auto _ : s) {
        op(ma, md);
        benchmark::ClobberMemory();
    }
    setBytes(s, bytes);
}
#endif

}  // namespace orvb
