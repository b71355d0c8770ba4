// The per-call job convention: a WMU reservation for the call, and one band
// runner that shares an image's rows among pool workers.
//
// The coordinator (the caller's thread) prepares the reservation, describes
// the work in a BandPlan and hands a band function to runBands. Each worker
// takes its index, locks a WMU context as the plan asks, takes chunks of rows
// from a shared counter and calls the band function on each with the vector
// length it holds (> 0) or none (<= 0) and its scratch slice. Chunks that no
// worker took (a refused submission) are computed by the coordinator after
// the wait, without a context, so every row is always written. A plan of one
// job runs on the caller's thread unless it turns inlineOneJob off; a plan may
// also lock per chunk instead of per job (lockPerChunk).
//
// The common plans have names: BandPlan::pool (workers without a context),
// BandPlan::wmu (the reservation's jobs under WMU locks, a refusal warned
// about), BandPlan::wmuOrSkip (the same, a job without a context leaving its
// chunks to the others) and BandPlan::wmuPerChunk.
#pragma once

#include <cstdint>
#include <type_traits>

#include "karvo.h"

namespace orv {

// karvo_num_workers, never below 1.
uint32_t poolWorkers();

// The call's WMU reservation: prepared on construction, released on
// destruction.
class WmuReservation {
public:
    explicit WmuReservation(uint8_t mode = 0);
    ~WmuReservation();
    WmuReservation(const WmuReservation&) = delete;
    WmuReservation& operator=(const WmuReservation&) = delete;

    bool hasUnits() const { return info.numUnits > 0; }
    // Jobs to submit: the reservation's thread count when units were
    // reserved, else the pool's worker count (at least 1 either way).
    uint32_t jobs() const;

    orvWmuInfo info;
};

// How a worker asks for its WMU context.
enum class Lock : uint8_t {
    None,          // no context
    Mode128Then64, // karvo_wmu_lock(2, 0), then karvo_wmu_lock(1, 0)
    Mode128,       // karvo_wmu_lock(2, 0) only
    Prepared,      // karvo_wmu_lock(mode byte of the reservation, 1)
};

// One chunk of rows as a band function sees it.
struct Band {
    uint32_t first;    // first row
    uint32_t count;    // number of rows
    uint32_t worker;   // worker index, 0 .. jobs - 1 (jobs for the coordinator's leftovers)
    int32_t vlen;      // vector length of the held context; <= 0 without one
    uint8_t* scratch;  // the worker's scratch slice, or null
};

// The lock-failure warning of a plan whose workers leave their rows to the
// others when they hold no context.
inline constexpr char kLockBailing[] = "Warning - WMU could not be locked. Worker bailing!";

struct BandPlan {
    const char* file = "";          // source file the runner's messages carry
    uint32_t rows = 0;              // rows (or other units) to share
    uint32_t chunk = 20;            // rows per chunk; 0: one static range per job
                                    // (rows / jobs each, the remainder to the last)
    uint32_t jobs = 1;              // jobs to submit
    Lock lock = Lock::None;
    const orvWmuInfo* info = nullptr;  // locks are asked only when it has units
    bool skipWithoutLock = false;   // a worker without a context takes no chunks
    const char* lockWarning = nullptr;  // format of the lock-failure warning;
                                        // its arguments are (lock result, numUnits)
    bool lockWarningIndex = false;      // ... or (worker index; jobs for the coordinator)
    int lockWarningLevel = 3;
    bool lockWarningRuntime = false;    // through the runtime path instead of the plain one
    uint32_t scratchPerWorker = 0;  // bytes per worker (multiple of 128); 0: none
    bool inlineOneJob = true;       // one job: the coordinator runs it itself, under the
                                    // plan's lock, instead of handing it to a worker
                                    // (false: the one job is submitted to the pool)
    bool coordinatorHelps = false;  // chunks without a lock or scratch: the jobs are
                                    // submitted all the same, and the coordinator takes
                                    // chunks beside the workers until none is left
    bool helpsBesideLocks = false;  // the coordinator's help also in a plan with a lock
                                    // (without scratch): its chunks without a context
    bool affinity = false;          // each thread first takes the chunks it computed in
                                    // the last run of as many chunks (their rows are still
                                    // in its cache); the function sees the chunk's rows
    bool lockPerChunk = false;      // the lock is asked before each chunk and released
                                    // after it, wherever the chunk runs (the coordinator's
                                    // chunks too), instead of once per job; a refused chunk
                                    // runs without a context (skipWithoutLock does not apply)
                                    // and each refusal warns and counts in workersWithoutLock

    // ---- the common plans ----

    // The pool's workers without a WMU context, rows in chunks of `chunk`.
    static BandPlan pool(const char* file, uint32_t rows, uint32_t chunk) {
        BandPlan p;
        p.file = file;
        p.rows = rows;
        p.chunk = chunk;
        p.jobs = poolWorkers();
        return p;
    }
    // The reservation's jobs, each under a WMU context (the 128-byte mode,
    // then the 64-byte one) when the reservation has units; a job refused its
    // context warns with `warning` (arguments: lock result, units) at `level`
    // and computes its chunks without one. Without units nothing is locked.
    static BandPlan wmu(const char* file, const WmuReservation& res, uint32_t rows, uint32_t chunk,
                        const char* warning = kLockBailing, int level = 3) {
        BandPlan p;
        p.file = file;
        p.rows = rows;
        p.chunk = chunk;
        p.jobs = res.jobs();
        p.lock = Lock::Mode128Then64;
        p.info = &res.info;
        p.lockWarning = warning;
        p.lockWarningLevel = level;
        return p;
    }
    // wmu(), but a job refused its context takes no chunks: the others take
    // them, and the coordinator computes what is left after the wait. Without
    // units every job computes its chunks without a context.
    static BandPlan wmuOrSkip(const char* file, const WmuReservation& res, uint32_t rows, uint32_t chunk,
                              const char* warning = kLockBailing, int level = 3) {
        BandPlan p = wmu(file, res, rows, chunk, warning, level);
        p.skipWithoutLock = res.hasUnits();
        return p;
    }
    // wmu(), the context locked for each chunk and released after it.
    static BandPlan wmuPerChunk(const char* file, const WmuReservation& res, uint32_t rows, uint32_t chunk,
                                const char* warning = kLockBailing, int level = 3) {
        BandPlan p = wmu(file, res, rows, chunk, warning, level);
        p.lockPerChunk = true;
        return p;
    }
};

struct BandResult {
    bool ran = false;         // false: the scratch could not be allocated, nothing ran
    uint32_t refused = 0;     // submissions the pool refused
    uint32_t workersWithoutLock = 0;  // jobs (per-chunk locks: chunks) refused a context
};

// BandPlan::pool.
inline BandPlan poolPlan(const char* file, uint32_t rows, uint32_t chunk) { return BandPlan::pool(file, rows, chunk); }

using BandFn = void (*)(void* ctx, const Band& band);

BandResult runBandsImpl(const BandPlan& plan, BandFn fn, void* ctx);

template <class F>
BandResult runBands(const BandPlan& plan, F&& f) {
    using Fn = std::remove_reference_t<F>;
    return runBandsImpl(
        plan, [](void* c, const Band& b) { (*static_cast<Fn*>(c))(b); }, const_cast<void*>(static_cast<const void*>(&f)));
}

// Runs fn on the caller's thread over all rows as one band without a context.
template <class F>
void runInline(uint32_t rows, F&& f) {
    if (rows) f(Band{0, rows, 0, 0, nullptr});
}

}  // namespace orv
