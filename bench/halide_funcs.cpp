// The functions with a Halide path (weighted sum, depth conversions) and the
// table lookup, beside OpenCV and memcpy of the same bytes. From 128 × 20 on
// the depth conversions and the weighted sum run their pipeline's strips on
// the caller's thread whatever the worker count; the lookup and the
// small-image paths use the pool. The *_pipelineOnPool rows measure what
// that rule costs: the same pipeline called on row bands by every pool
// worker.
#include <halide14/HalideRuntime.h>

#include <atomic>
#include <functional>

#include "bench_util.h"
#include "karvo.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// Times whole-image calls of orvik and OpenCV, and the same kind of pipelines run directly on
// bands of rows. Images reads width, height and worker count from the benchmark arguments and owns
// two sources and a destination; loop then times a callable on them. In the pool rows that
// callable is onPool, which shares the bands out among workers through a PoolBands job, and each
// band is described to the pipeline by Desc objects.
struct Images {
    // Must stay declared before the planes: members are initialised in declaration order, and the
    // plane widths are computed from w.
    uint32_t w, h;
    orvb::Plane a, b, d;
    Images(benchmark::State& s, uint32_t inBytes, uint32_t outBytes)
        : w(uint32_t(s.range(0))),
          h(uint32_t(s.range(1))),
          a(w * inBytes, h, 1),
          b(w * inBytes, h, 2),
          d(w * outBytes, h, 3) {
        orvb::setThreads(int(s.range(2)));
    }
};

// Callers pass the size of the destination image as bytes, so a 640x480 picture counts 307,200 for
// u8 output and 614,400 for s16.
template <class F>
void loop(benchmark::State& s, size_t bytes, F&& f) {
    for (auto _ : s) {
        f();
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytes);
}

void AddWeightedu8(benchmark::State& s) {
    Images im(s, 1, 1);
    loop(s, size_t(im.w) * im.h, [&] {
        orvAddWeightedu8(im.a.data, im.w, im.h, im.a.stride, im.b.data, im.b.stride, 0.7f, 0.3f, im.d.data,
                         im.d.stride);
    });
}
void ConvertDepthu8s16(benchmark::State& s) {
    Images im(s, 1, 2);
    loop(s, size_t(im.w) * im.h * 2, [&] {
        orvConvertDepthu8s16(im.a.data, im.w, im.h, im.a.stride, 4, reinterpret_cast<int16_t*>(im.d.data), im.d.stride);
    });
}
void ConvertDepths16u8(benchmark::State& s) {
    Images im(s, 2, 1);
    loop(s, size_t(im.w) * im.h, [&] {
        orvConvertDepths16u8(reinterpret_cast<const int16_t*>(im.a.data), im.w, im.h, im.a.stride, 4, 1, im.d.data,
                             im.d.stride);
    });
}
void TableLookupu8(benchmark::State& s) {
    Images im(s, 1, 1);
    alignas(256) static uint8_t lut[256];
    // The cast wraps modulo 256: entry 37 is 262 - 256 = 6. cv_LUT fills its table by the same
    // formula, and the two must stay equal.
    for (int i = 0; i < 256; ++i) lut[i] = uint8_t(i * 7 + 3);
    loop(s, size_t(im.w) * im.h,
         [&] { orvTableLookupu8(im.a.data, im.w, im.h, im.a.stride, lut, im.d.data, im.d.stride); });
}
BENCHMARK(AddWeightedu8)->Apply(orvb::sizes);
BENCHMARK(ConvertDepthu8s16)->Apply(orvb::sizes);
BENCHMARK(ConvertDepths16u8)->Apply(orvb::sizes);
BENCHMARK(TableLookupu8)->Apply(orvb::sizes);

// ---- the same pipelines on row bands of the pool ----

struct PoolBands {
    karvo_synctoken token;
    // Index of the next band to hand out, shared by the workers.
    std::atomic<uint32_t> next{0};
    uint32_t rows = 0, bandRows = 0;
    // Not owned; the function must live until onPool has finished waiting.
    const std::function<void(uint32_t first, uint32_t count)>* fn = nullptr;
};

void bandWorker(void* arg) {
    auto* job = static_cast<PoolBands*>(arg);
    // fetch_add gives each band to exactly one worker, and a worker stops at the first index past
    // the image. With 480 rows in bands of 120, indexes 0 to 3 start at rows 0, 120, 240 and 360,
    // and index 4 gives 480 and ends the loop.
    for (uint32_t b; (b = job->next.fetch_add(1)) * job->bandRows < job->rows;) {
        const uint32_t first = b * job->bandRows;
        (*job->fn)(first, std::min(job->bandRows, job->rows - first));
    }
    // Must be the last use of job: once all workers have signalled, onPool may return and its
    // stack object is gone.
    karvo_worker_pool_synctoken_jobdone(&job->token);
}

// Bands of at least 20 rows, about one per worker.
void onPool(uint32_t rows, const std::function<void(uint32_t, uint32_t)>& fn) {
    const uint32_t n = karvo_num_workers;
    PoolBands job;
    job.rows = rows;
    // Rounds the division up so that n bands cover the image. For 50 rows and 4 workers it gives
    // 13, raised to 20; the bands then have 20, 20 and 10 rows, and one worker may find nothing to
    // do.
    job.bandRows = std::max((rows + n - 1) / n, 20u);
    job.fn = &fn;
    // The token expects n signals, one from each job submitted below, so the two counts must
    // agree.
    karvo_worker_pool_synctoken_init(&job.token, n);
    for (uint32_t i = 0; i < n; ++i) karvo_worker_pool_submit(bandWorker, &job);
    // Job and the caller's function are used by the workers through pointers, so returning before
    // this wait ends would leave them dangling.
    karvo_worker_pool_synctoken_wait(&job.token);
}

// A two-dimensional Halide view of memory it does not own. buf.dim points at this object's own dim
// array, so a copy would still refer to the original's; build it in place and keep it alive during
// the call.
struct Desc {
    halide_buffer_t buf{};
    halide_dimension_t dim[2];
    Desc(uint8_t* host, uint32_t w, uint32_t rows, uint32_t strideBytes, uint32_t elem) {
        buf.host = host;
        buf.dimensions = 2;
        buf.dim = dim;
        dim[0] = {0, int32_t(w), 1};
        // Halide strides count elements, not bytes: an s16 row stride of 1280 bytes becomes 640.
        // The minimum is 0 for a band too, so the pipeline sees it as an image of its own.
        dim[1] = {0, int32_t(rows), int32_t(strideBytes / elem)};
    }
};

void AddWeightedu8_pipelineOnPool(benchmark::State& s) {
    Images im(s, 1, 1);
    // Created once outside the timing; onPool keeps just a pointer to it. Bands cover separate
    // destination rows, so workers need no lock.
    const std::function<void(uint32_t, uint32_t)> band = [&](uint32_t first, uint32_t count) {
        Desc a(im.a.data + size_t(first) * im.a.stride, im.w, count, im.a.stride, 1),
            b(im.b.data + size_t(first) * im.b.stride, im.w, count, im.b.stride, 1),
            d(im.d.data + size_t(first) * im.d.stride, im.w, count, im.d.stride, 1);
        // The weights are integers here: 179 + 77 = 256, and 179/256 and 77/256 are about 0.699
        // and 0.301, close to the 0.7 and 0.3 of AddWeightedu8.
        orvikAddWeightedu8ZH_wmu128(&a.buf, &b.buf, 179, 77, &d.buf);
    };
    loop(s, size_t(im.w) * im.h, [&] { onPool(im.h, band); });
}
void ConvertDepthu8s16_pipelineOnPool(benchmark::State& s) {
    Images im(s, 1, 2);
    const std::function<void(uint32_t, uint32_t)> band = [&](uint32_t first, uint32_t count) {
        // The last argument is the element size, 1 for the u8 source and 2 for the s16
        // destination; it must match the type, or rows would be stepped wrongly.
        Desc a(im.a.data + size_t(first) * im.a.stride, im.w, count, im.a.stride, 1),
            d(im.d.data + size_t(first) * im.d.stride, im.w, count, im.d.stride, 2);
        orvikConvertDepthu8s16ZH_wmu128(&a.buf, 4, &d.buf);
    };
    loop(s, size_t(im.w) * im.h * 2, [&] { onPool(im.h, band); });
}
void ConvertDepths16u8_pipelineOnPool(benchmark::State& s) {
    Images im(s, 2, 1);
    const std::function<void(uint32_t, uint32_t)> band = [&](uint32_t first, uint32_t count) {
        Desc a(im.a.data + size_t(first) * im.a.stride, im.w, count, im.a.stride, 2),
            d(im.d.data + size_t(first) * im.d.stride, im.w, count, im.d.stride, 1);
        orvikConvertDepths16u8ZH_wmu128(&a.buf, 4, 1, &d.buf);
    };
    loop(s, size_t(im.w) * im.h, [&] { onPool(im.h, band); });
}
BENCHMARK(AddWeightedu8_pipelineOnPool)->Apply(orvb::sizes);
BENCHMARK(ConvertDepthu8s16_pipelineOnPool)->Apply(orvb::sizes);
BENCHMARK(ConvertDepths16u8_pipelineOnPool)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cv_addWeighted(benchmark::State& s) {
    Images im(s, 1, 1);
    const int w = int(im.w), h = int(im.h);
    // The headers wrap the planes. As d already has the result's size and type, OpenCV writes into
    // it and allocates nothing in the loop.
    cv::Mat a(h, w, CV_8U, im.a.data, im.a.stride), b(h, w, CV_8U, im.b.data, im.b.stride),
        d(h, w, CV_8U, im.d.data, im.d.stride);
    loop(s, size_t(w) * h, [&] { cv::addWeighted(a, 0.7, b, 0.3, 0.0, d); });
}
void cv_convertTo_u8s16(benchmark::State& s) {
    Images im(s, 1, 2);
    const int w = int(im.w), h = int(im.h);
    cv::Mat a(h, w, CV_8U, im.a.data, im.a.stride), d(h, w, CV_16S, im.d.data, im.d.stride);
    // A scale of 16.0 is 2 to the power 4, where the orvik row passes 4.
    loop(s, size_t(w) * h * 2, [&] { a.convertTo(d, CV_16S, 16.0); });
}
void cv_convertTo_s16u8(benchmark::State& s) {
    Images im(s, 2, 1);
    const int w = int(im.w), h = int(im.h);
    cv::Mat a(h, w, CV_16S, im.a.data, im.a.stride), d(h, w, CV_8U, im.d.data, im.d.stride);
    // convertTo rounds and saturates: 5000 / 16 = 312.5 is stored as 255.
    loop(s, size_t(w) * h, [&] { a.convertTo(d, CV_8U, 1.0 / 16); });
}
void cv_LUT(benchmark::State& s) {
    Images im(s, 1, 1);
    const int w = int(im.w), h = int(im.h);
    cv::Mat lut(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i) lut.at<uint8_t>(i) = uint8_t(i * 7 + 3);
    cv::Mat a(h, w, CV_8U, im.a.data, im.a.stride), d(h, w, CV_8U, im.d.data, im.d.stride);
    loop(s, size_t(w) * h, [&] { cv::LUT(a, lut, d); });
}
BENCHMARK(cv_addWeighted)->Apply(orvb::sizes);
BENCHMARK(cv_convertTo_u8s16)->Apply(orvb::sizes);
BENCHMARK(cv_convertTo_s16u8)->Apply(orvb::sizes);
BENCHMARK(cv_LUT)->Apply(orvb::sizes);
#endif

void memcpy_u8(benchmark::State& s) { orvb::memcpyPlane(s, 1); }
void memcpy_16bit(benchmark::State& s) { orvb::memcpyPlane(s, 2); }
BENCHMARK(memcpy_u8)->Apply(orvb::sizes);
BENCHMARK(memcpy_16bit)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
