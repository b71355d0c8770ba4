// The fixed cost of a pooled call: submitting and waiting for empty jobs on
// the platform's pool, and whole calls of an element-wise function on small
// images (640x480 and 64x20, the smallest image that takes the pool), with 1
// and 4 workers.
#include "bench_util.h"
#include "karvo.h"
#include "orvik.h"

namespace {

// {jobs, workers}: jobs empty jobs submitted, then the wait.
void PoolEmptyJobs(benchmark::State& s) {
    const uint32_t jobs = uint32_t(s.range(0));
    orvb::setThreads(int(s.range(1)));
    for (auto _ : s) {
        karvo_synctoken t;
        karvo_worker_pool_synctoken_init(&t, jobs);
        for (uint32_t j = 0; j < jobs; ++j)
            karvo_worker_pool_submit([](void* a) { karvo_worker_pool_synctoken_jobdone(static_cast<karvo_synctoken*>(a)); },
                                     &t);
        karvo_worker_pool_synctoken_wait(&t);
    }
}
BENCHMARK(PoolEmptyJobs)
    ->ArgsProduct({{1, 4}, {1, 4}})
    ->ArgNames({"jobs", "workers"})
    ->UseRealTime();

// {w, h, workers}
void smallSizes(benchmark::internal::Benchmark* b) {
    for (int w : {1, 4}) {
        b->Args({640, 480, w});
        b->Args({64, 20, w});
    }
    b->ArgNames({"w", "h", "workers"});
    b->UseRealTime();
}

template <class F>
void runCall(benchmark::State& s, uint32_t elem, F&& call) {
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w * elem, h, 1), b(w * elem, h, 2), d(w * elem, h, 3);
    for (auto _ : s) {
        call(w, h, a, b, d);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, orvb::callBytes(w, h, {elem, elem}, elem));
}

// The band runner.
void SmallAbsDiffu8(benchmark::State& s) {
    runCall(s, 1, [](uint32_t w, uint32_t h, orvb::Plane& a, orvb::Plane& b, orvb::Plane& d) {
        orvAbsDiffu8(a.data, b.data, w, h, a.stride, d.data, d.stride);
    });
}
// The generic job.
void SmallImageDiffs16(benchmark::State& s) {
    runCall(s, 2, [](uint32_t w, uint32_t h, orvb::Plane& a, orvb::Plane& b, orvb::Plane& d) {
        orvImageDiffs16(reinterpret_cast<const int16_t*>(a.data), reinterpret_cast<const int16_t*>(b.data), w, h,
                        a.stride, reinterpret_cast<int16_t*>(d.data), d.stride);
    });
}
BENCHMARK(SmallAbsDiffu8)->Apply(smallSizes);
BENCHMARK(SmallImageDiffs16)->Apply(smallSizes);

}  // namespace

BENCHMARK_MAIN();
