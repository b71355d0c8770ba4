// The planes of one benchmarked call, its timing loop and its memcpy
// reference, bytes counted by callBytes: sources read plus destination
// written.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

#include "bench_util.h"

namespace orvb {

// The planes of a call with args {w, h, workers}: a source per entry of
// srcPixelBytes, then the destination, each 128-byte aligned with a stride
// of whole 128-byte blocks. Float planes hold finite values (random bytes
// would make denormals and NaNs, which no image holds).
class CallPlanes {
public:
    CallPlanes(benchmark::State& s, std::initializer_list<uint32_t> srcPixelBytes, uint32_t dstPixelBytes,
               bool floats = false)
        : w(uint32_t(s.range(0))), h(uint32_t(s.range(1))), bytes_(callBytes(w, h, srcPixelBytes, dstPixelBytes)) {
        setThreads(int(s.range(2)));
        uint32_t seed = 1;
        for (uint32_t b : srcPixelBytes) {
            src_.push_back(std::make_unique<Plane>(w * b, h, seed++));
            if (floats) src_.back()->fillF32(w * b / 4, h, seed);
        }
        dst_ = std::make_unique<Plane>(w * dstPixelBytes, h, 9);
    }

    template <class T = uint8_t>
    T* src(size_t i) const {
        return reinterpret_cast<T*>(src_[i]->data);
    }
    uint32_t srcStride(size_t i) const { return src_[i]->stride; }
    template <class T = uint8_t>
    T* dst() const {
        return reinterpret_cast<T*>(dst_->data);
    }
    uint32_t dstStride() const { return dst_->stride; }
    size_t bytes() const { return bytes_; }

    const uint32_t w, h;

private:
    size_t bytes_;
    std::vector<std::unique_ptr<Plane>> src_;
    std::unique_ptr<Plane> dst_;
};

// Times call() on the planes.
template <class F>
void timeCall(benchmark::State& s, const CallPlanes& p, F&& call) {
    for (auto _ : s) {
        call();
        benchmark::ClobberMemory();
    }
    setBytes(s, p.bytes());
}

// The bandwidth reference of a call with these planes.
inline void memcpyCall(benchmark::State& s, std::initializer_list<uint32_t> srcPixelBytes, uint32_t dstPixelBytes) {
    memcpyReference(s, callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), srcPixelBytes, dstPixelBytes));
}

}  // namespace orvb
