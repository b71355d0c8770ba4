// A Halide pipeline called on row bands by every pool worker: what the rule
// that runs a pipeline's strips on the caller's thread costs.
#pragma once

#include <halide14/HalideRuntime.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>

#include "karvo.h"

namespace orvb {

// A plane of `rows` rows as a pipeline sees it.
struct PipelinePlane {
    halide_buffer_t buf{};
    halide_dimension_t dim[2];
    PipelinePlane(uint8_t* host, uint32_t w, uint32_t rows, uint32_t strideBytes, uint32_t elem) {
        buf.host = host;
        buf.dimensions = 2;
        buf.dim = dim;
        dim[0] = {0, int32_t(w), 1};
        dim[1] = {0, int32_t(rows), int32_t(strideBytes / elem)};
    }
};

struct PoolBands {
    karvo_synctoken token;
    std::atomic<uint32_t> next{0};
    uint32_t rows = 0, bandRows = 0;
    const std::function<void(uint32_t first, uint32_t count)>* fn = nullptr;
};

inline void poolBandWorker(void* arg) {
    auto* job = static_cast<PoolBands*>(arg);
    for (uint32_t b; (b = job->next.fetch_add(1)) * job->bandRows < job->rows;) {
        const uint32_t first = b * job->bandRows;
        (*job->fn)(first, std::min(job->bandRows, job->rows - first));
    }
    karvo_worker_pool_synctoken_jobdone(&job->token);
}

// fn(first, count) over `rows` rows in bands of at least 20 rows, about one
// per pool worker.
inline void onPool(uint32_t rows, const std::function<void(uint32_t, uint32_t)>& fn) {
    const uint32_t n = karvo_num_workers;
    PoolBands job;
    job.rows = rows;
    job.bandRows = std::max((rows + n - 1) / n, 20u);
    job.fn = &fn;
    karvo_worker_pool_synctoken_init(&job.token, n);
    for (uint32_t i = 0; i < n; ++i) karvo_worker_pool_submit(poolBandWorker, &job);
    karvo_worker_pool_synctoken_wait(&job.token);
}

}  // namespace orvb
