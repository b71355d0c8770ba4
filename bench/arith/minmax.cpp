// Minimum and maximum with locations, interleave and deinterleave, average:
// orvik beside OpenCV and memcpy of the same bytes.
#include <vector>

#include "bench_util.h"
#include "orvik.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

using orvb::Plane;

uint32_t W(const benchmark::State& s) { return uint32_t(s.range(0)); }
uint32_t H(const benchmark::State& s) { return uint32_t(s.range(1)); }

// A plane of floats in [-1000, 1000).
void fillFloats(Plane& p, uint32_t w, uint32_t h) {
    std::mt19937 g(3);
    for (uint32_t y = 0; y < h; ++y) {
        float* row = reinterpret_cast<float*>(p.data + size_t(y) * p.stride);
        for (uint32_t x = 0; x < w; ++x) row[x] = float(int(g() % 2000000) - 1000000) / 1000.0f;
    }
}

// ---- minimum and maximum with locations ----

void BM_orvMinMaxLocu8(benchmark::State& s) {
    orvb::setThreads(int(s.range(2)));
    Plane src(W(s), H(s));
    uint8_t mn, mx;
    uint32_t a, b, c, d;
    for (auto _ : s) {
        orvMinMaxLocu8(src.data, W(s), H(s), src.stride, &mn, &mx, &a, &b, &c, &d);
        benchmark::DoNotOptimize(a);
    }
    orvb::setBytes(s, size_t(W(s)) * H(s));
}
BENCHMARK(BM_orvMinMaxLocu8)->Apply(orvb::sizes);

void BM_orvMinMaxLocf32(benchmark::State& s) {
    orvb::setThreads(int(s.range(2)));
    Plane src(4 * W(s), H(s));
    fillFloats(src, W(s), H(s));
    float mn, mx;
    uint32_t a, b, c, d;
    for (auto _ : s) {
        orvMinMaxLocf32(reinterpret_cast<const float*>(src.data), W(s), H(s), src.stride, &mn, &mx, &a, &b, &c, &d);
        benchmark::DoNotOptimize(a);
    }
    orvb::setBytes(s, size_t(4) * W(s) * H(s));
}
BENCHMARK(BM_orvMinMaxLocf32)->Apply(orvb::sizes);

// ---- interleave and deinterleave ----

void BM_orvInterleaveu8(benchmark::State& s) {
    orvb::setThreads(int(s.range(2)));
    Plane a(W(s), H(s), 1), b(W(s), H(s), 2), dst(2 * W(s), H(s));
    for (auto _ : s) {
        orvInterleaveu8(a.data, b.data, W(s), H(s), a.stride, b.stride, dst.data, dst.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, size_t(2) * W(s) * H(s));
}
BENCHMARK(BM_orvInterleaveu8)->Apply(orvb::sizes);

void BM_orvDeinterleaveu8(benchmark::State& s) {
    orvb::setThreads(int(s.range(2)));
    Plane src(2 * W(s), H(s)), d0(W(s), H(s)), d1(W(s), H(s));
    for (auto _ : s) {
        orvDeinterleaveu8(src.data, W(s), H(s), src.stride, d0.data, d0.stride, d1.data, d1.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, size_t(2) * W(s) * H(s));
}
BENCHMARK(BM_orvDeinterleaveu8)->Apply(orvb::sizes);

// ---- average ----

void BM_orvAverageu8(benchmark::State& s) {
    orvb::setThreads(int(s.range(2)));
    Plane src(W(s), H(s));
    float v;
    for (auto _ : s) {
        orvAverageu8(src.data, W(s), H(s), src.stride, &v);
        benchmark::DoNotOptimize(v);
    }
    orvb::setBytes(s, size_t(W(s)) * H(s));
}
BENCHMARK(BM_orvAverageu8)->Apply(orvb::sizes);

void BM_orvAverages32(benchmark::State& s) {
    orvb::setThreads(int(s.range(2)));
    Plane src(4 * W(s), H(s));
    float v;
    for (auto _ : s) {
        orvAverages32(reinterpret_cast<const int32_t*>(src.data), W(s), H(s), src.stride, &v);
        benchmark::DoNotOptimize(v);
    }
    orvb::setBytes(s, size_t(4) * W(s) * H(s));
}
BENCHMARK(BM_orvAverages32)->Apply(orvb::sizes);

// ---- bandwidth reference: memcpy of the bytes read ----

void BM_memcpy_u8Plane(benchmark::State& s) {
    orvb::setThreads(int(s.range(2)));
    std::vector<uint8_t> a(size_t(W(s)) * H(s), 1), b(a.size());
    for (auto _ : s) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, a.size());
}
BENCHMARK(BM_memcpy_u8Plane)->Apply(orvb::sizes);

void BM_memcpy_twoPlanes(benchmark::State& s) {
    orvb::setThreads(int(s.range(2)));
    std::vector<uint8_t> a(size_t(2) * W(s) * H(s), 1), b(a.size());
    for (auto _ : s) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, a.size());
}
BENCHMARK(BM_memcpy_twoPlanes)->Apply(orvb::sizes);

// ---- OpenCV peers ----
#if ORVIK_HAVE_OPENCV

void BM_cv_minMaxLoc_u8(benchmark::State& s) {
    orvb::setThreads(int(s.range(2)));
    Plane src(W(s), H(s));
    cv::Mat m(int(H(s)), int(W(s)), CV_8UC1, src.data, src.stride);
    double mn, mx;
    cv::Point a, b;
    for (auto _ : s) {
        cv::minMaxLoc(m, &mn, &mx, &a, &b);
        benchmark::DoNotOptimize(a);
    }
    orvb::setBytes(s, size_t(W(s)) * H(s));
}
BENCHMARK(BM_cv_minMaxLoc_u8)->Apply(orvb::sizes);

void BM_cv_minMaxLoc_f32(benchmark::State& s) {
    orvb::setThreads(int(s.range(2)));
    Plane src(4 * W(s), H(s));
    fillFloats(src, W(s), H(s));
    cv::Mat m(int(H(s)), int(W(s)), CV_32FC1, src.data, src.stride);
    double mn, mx;
    cv::Point a, b;
    for (auto _ : s) {
        cv::minMaxLoc(m, &mn, &mx, &a, &b);
        benchmark::DoNotOptimize(a);
    }
    orvb::setBytes(s, size_t(4) * W(s) * H(s));
}
BENCHMARK(BM_cv_minMaxLoc_f32)->Apply(orvb::sizes);

void BM_cv_merge(benchmark::State& s) {
    orvb::setThreads(int(s.range(2)));
    Plane a(W(s), H(s), 1), b(W(s), H(s), 2), dst(2 * W(s), H(s));
    const int h = int(H(s)), w = int(W(s));
    cv::Mat planes[2] = {cv::Mat(h, w, CV_8UC1, a.data, a.stride), cv::Mat(h, w, CV_8UC1, b.data, b.stride)};
    cv::Mat out(h, w, CV_8UC2, dst.data, dst.stride);
    for (auto _ : s) {
        cv::merge(planes, 2, out);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, size_t(2) * W(s) * H(s));
}
BENCHMARK(BM_cv_merge)->Apply(orvb::sizes);

void BM_cv_split(benchmark::State& s) {
    orvb::setThreads(int(s.range(2)));
    Plane src(2 * W(s), H(s)), d0(W(s), H(s)), d1(W(s), H(s));
    const int h = int(H(s)), w = int(W(s));
    cv::Mat in(h, w, CV_8UC2, src.data, src.stride);
    cv::Mat planes[2] = {cv::Mat(h, w, CV_8UC1, d0.data, d0.stride), cv::Mat(h, w, CV_8UC1, d1.data, d1.stride)};
    for (auto _ : s) {
        cv::split(in, planes);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, size_t(2) * W(s) * H(s));
}
BENCHMARK(BM_cv_split)->Apply(orvb::sizes);

void BM_cv_mean_u8(benchmark::State& s) {
    orvb::setThreads(int(s.range(2)));
    Plane src(W(s), H(s));
    cv::Mat m(int(H(s)), int(W(s)), CV_8UC1, src.data, src.stride);
    for (auto _ : s) benchmark::DoNotOptimize(cv::mean(m));
    orvb::setBytes(s, size_t(W(s)) * H(s));
}
BENCHMARK(BM_cv_mean_u8)->Apply(orvb::sizes);

void BM_cv_mean_s32(benchmark::State& s) {
    orvb::setThreads(int(s.range(2)));
    Plane src(4 * W(s), H(s));
    cv::Mat m(int(H(s)), int(W(s)), CV_32SC1, src.data, src.stride);
    for (auto _ : s) benchmark::DoNotOptimize(cv::mean(m));
    orvb::setBytes(s, size_t(4) * W(s) * H(s));
}
BENCHMARK(BM_cv_mean_s32)->Apply(orvb::sizes);

#endif

}  // namespace

BENCHMARK_MAIN();
