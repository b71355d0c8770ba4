// Benchmarks of the element-wise functions of two sources (of one stride)
// and one destination of the same element type, of their OpenCV
// counterparts, and the memcpy of the same bytes.
#pragma once

#include <type_traits>

#include "bench_util.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace orvb {

// Bytes of one call: both sources read, the destination written.
template <class T>
size_t twoSourceBytes(benchmark::State& s) {
    return callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {sizeof(T), sizeof(T)}, sizeof(T));
}

// The planes of one call, float rows filled with finite values.
template <class T>
struct TwoSourcePlanes {
    uint32_t w, h;
    Plane a, b, d;
    explicit TwoSourcePlanes(benchmark::State& s)
        : w(uint32_t(s.range(0))), h(uint32_t(s.range(1))), a(w * sizeof(T), h, 1), b(w * sizeof(T), h, 2),
          d(w * sizeof(T), h, 3) {
        setThreads(int(s.range(2)));
        if (std::is_same_v<T, float>) {
            a.fillF32(w, h, 1);
            b.fillF32(w, h, 2);
        }
    }
};

template <class T>
void twoSource(benchmark::State& s, void (*fn)(const T*, const T*, uint32_t, uint32_t, uint32_t, T*, uint32_t)) {
    TwoSourcePlanes<T> p(s);
    for (auto _ : s) {
        fn(reinterpret_cast<const T*>(p.a.data), reinterpret_cast<const T*>(p.b.data), p.w, p.h, p.a.stride,
           reinterpret_cast<T*>(p.d.data), p.d.stride);
        benchmark::ClobberMemory();
    }
    setBytes(s, twoSourceBytes<T>(s));
}

template <class T>
void twoSourceMemcpy(benchmark::State& s) {
    memcpyReference(s, twoSourceBytes<T>(s));
}

#if ORVIK_HAVE_OPENCV
// op(a, b, d) on cv::Mat headers of the same planes.
template <class T, class Op>
void twoSourceCv(benchmark::State& s, int type, Op op) {
    TwoSourcePlanes<T> p(s);
    const int w = int(p.w), h = int(p.h);
    cv::Mat ma(h, w, type, p.a.data, p.a.stride), mb(h, w, type, p.b.data, p.b.stride),
        md(h, w, type, p.d.data, p.d.stride);
    for (auto _ : s) {
        op(ma, mb, md);
        benchmark::ClobberMemory();
    }
    setBytes(s, twoSourceBytes<T>(s));
}
#endif

}  // namespace orvb
