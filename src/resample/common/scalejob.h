// The scaling job pattern shared by the scaling functions: rows in bands of
// an even number of rows, about three bands per worker, handed out in order
// of request from one shared counter.
//
// With WMU units reserved the call submits the reservation's thread count of
// workers; each locks a context (128-byte mode, then 64-byte mode) and a
// worker that gets none logs the warning and takes no band. Without units it
// submits karvo_num_workers workers that take no lock. Bands that no worker
// took (every lock failed, a submission was refused) are computed by the
// coordinator after the wait without a context (Band::vlen <= 0), so a band
// function must handle both and every output row is always written.
//
//     WmuReservation res;
//     const BandPlan plan = scalePlan(kOrvLogFile, res, rows, scaleBandRows(rows, res.jobs()));
//     runBands(plan, [&](const Band& b) { ... b.first, b.count, b.vlen ... });
#pragma once

#include <cstdint>

#include "orv_job.h"

namespace orv {

// Rows per band: max(2, ceil(rows / (3n)) with bit 0 cleared).
inline uint32_t scaleBandRows(uint32_t rows, uint32_t n) {
    const uint64_t three = 3ull * (n ? n : 1);
    const uint64_t r = ((uint64_t(rows) + three - 1) / three) & ~uint64_t(1);
    return r < 2 ? 2 : uint32_t(r);
}

// The plan of the pattern over `rows` rows in bands of `bandRows`: locking
// workers of the reservation when it has units, lock-free pool workers
// otherwise. `file` is the source file the lock warning carries.
inline BandPlan scalePlan(const char* file, const WmuReservation& res, uint32_t rows, uint32_t bandRows) {
    return BandPlan::wmuOrSkip(file, res, rows, bandRows ? bandRows : 2);
}

// The pattern without a reservation's units: lock-free pool workers.
inline BandPlan scalePoolPlan(const char* file, uint32_t rows, uint32_t bandRows) {
    return poolPlan(file, rows, bandRows ? bandRows : 2);
}

}  // namespace orv
