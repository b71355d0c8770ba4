// The generic multithreaded job (see orv_mtjob.h).
//
// Refused submissions: the token is signalled in the refused job's place, so
// the wait returns once every accepted job has finished; the coordinator then
// runs the refused workers itself, so every job of rows is still executed.
// Jobs that no worker executed (every worker bailed on a lock failure, or no
// row function was given) make the job's status 1 unless a worker reported a
// status of its own.

#include <cstdio>
#include <cstring>
#include <optional>

#include "orv_affinity.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orv_mtjob.h"
#include "orvik/types.h"

ORV_LOG_FILE("orvikUtilsMTfwkZ");

namespace orv {

namespace {

constexpr uint32_t kDefaultRowsPerJob = 20;

// Lock modes of a lock policy: 1 {128}, 2 {128, 64}, 3 {64}, 4 {64, 128},
// any other value {0}.
void setLockModes(orvMTjob* job) {
    static constexpr uint8_t kModes[5][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 0}, {1, 2}};
    const uint8_t p = job->lockPolicy;
    const bool known = p >= 1 && p <= 4;
    job->lockMode[0] = known ? kModes[p][0] : 0;
    job->lockMode[1] = known ? kModes[p][1] : 0;
    job->numLockModes = known && kModes[p][1] ? 2 : 1;
}

// Worker id's jobs, one after the other, until none is left.
void takeJobs(orvMTjob* job, uint32_t id, orvMTrowFn fn) {
    for (;;) {
        uint32_t j = job->nextJob.fetch_add(1, std::memory_order_relaxed);
        if (j >= job->numJobs) break;
        if (job->jobAffinity) j = job->jobAffinity->claim(j);
        job->jobOfWorker[id] = j;
        fn(job, id);
    }
}

// One worker's work; the caller signals the token afterwards where one waits.
void runWorker(orvMTjob* job) {
    const uint32_t id = job->workerCounter.fetch_add(1, std::memory_order_relaxed);
    if (id >= ORV_MTJOB_MAX_WORKERS) return;  // never submitted: the run caps its jobs

    int result = 0;
    if (job->userIsWMUoptimized && job->wmuInfo->numUnits > 0 && job->numLockModes != 0) {
        result = karvo_wmu_lock(job->lockMode[0], 0);
        if (result <= 0 && job->numLockModes == 2) result = karvo_wmu_lock(job->lockMode[1], 0);
        job->lockResult[id] = result;
        if (result <= 0) {
            if (job->bailOnLockFail) {
                ORV_LOG_RT(1, "Warning - in %s, WMU could not be locked. Worker bailing!", job->name);
                return;
            }
            ORV_LOG_RT(1,
                       "Warning - in %s, WMU could not be locked. User to take appropriate action for "
                       "workerID=%d. lockresult=%d numWmuUnits at reservation time =%d",
                       job->name, (int)id, result, job->wmuInfo->numUnits);
        }
    }

    orvMTrowFn fn = job->fptr;
    if (!fn) {
        if (result > 0) {
            fn = job->wmuFptr;
            if (!fn) {
                ORV_LOG_RT(1,
                           "Warning - WMU fptr is NULL. User is expected to set userIsWMUoptimized=0. "
                           "Trying out Scalar fptr...");
                fn = job->scalarFptr;
            }
        } else {
            fn = job->scalarFptr;
        }
    }

    if (fn) {
        if (job->wholeImage)
            fn(job, id);
        else
            takeJobs(job, id, fn);
    } else {
        ORV_LOG(3, "Error - User is expected to provide a fptr to execute. Bailing out !!!");
    }
    if (result > 0) karvo_wmu_unlock();
}

// The execution report: which workers ran without a WMU context.
void reportExecution(orvMTjob* job, uint32_t workers) {
    uint32_t failed = 0;
    uint32_t words[4] = {0, 0, 0, 0};
    for (uint32_t id = 0; id < workers; ++id) {
        if (job->lockResult[id] > 0) continue;
        words[id / 4] |= uint32_t(ORV_MTJOB_LOCK_FAILED) << (8 * (id % 4));
        ++failed;
    }
    job->lockFailMask = words[0];
    for (int w = 0; w < 3; ++w) job->lockFailMaskUpper[w] = words[w + 1];

    if (!failed) {
        ORV_LOG_RT(1, "%s fully executed on WMU using %d workers", job->name, (int)workers);
    } else if (workers <= 4) {
        ORV_LOG_RT(1,
                   "%s NOT fully executed on WMU; %d worker(s) failed out of total %d ; "
                   "WMU_lock_fail_workerID_mask = 0x%08x[packed byte order for workerID 3,2,1,0]",
                   job->name, (int)failed, (int)workers, job->lockFailMask);
    } else {
        // One byte per worker, the highest worker first.
        char hex[2 * ORV_MTJOB_MAX_WORKERS + 1];
        for (uint32_t i = 0; i < workers; ++i) {
            const uint32_t id = workers - 1 - i;
            std::snprintf(hex + 2 * i, 3, "%02x", (unsigned)uint8_t(words[id / 4] >> (8 * (id % 4))));
        }
        ORV_LOG_RT(1,
                   "%s NOT fully executed on WMU; %d worker(s) failed out of total %d ; "
                   "WMU_lock_fail_workerID_mask = 0x%s[packed byte order for workerID %d..0]",
                   job->name, (int)failed, (int)workers, hex, (int)workers - 1);
    }
}

}  // namespace

void orvMTjobInit(orvMTjob* job, uint32_t totalRows) {
    job->totalRows = totalRows;
    job->numLockModes = 0;
    job->lockFailMask = 0;
    for (uint32_t& w : job->lockFailMaskUpper) w = 0;
    job->args = nullptr;
    job->fptr = nullptr;
    job->wmuFptr = nullptr;
    job->scalarFptr = nullptr;
    job->forceSingleThread = 0;
    job->rowsPerJobRequest = 0;
    job->wholeImage = 0;
    job->needScratch = 0;
    job->scratchBytesPerWorker = 0;
    job->scratch = nullptr;
    job->userIsWMUoptimized = 0;
    job->lockPolicy = 0;
    job->bailOnLockFail = 0;
    job->inlineOneJob = 0;
    job->coordinatorHelps = 0;
    job->sharedRowsPerJob = 0;
    job->affinity = 0;
    job->jobAffinity = nullptr;
    orvMTjobSetName(job, "Not-Set");
}

void orvMTjobSetName(orvMTjob* job, const char* name) {
    const size_t n = name ? strnlen(name, sizeof job->name - 1) : 0;
    if (n) std::memcpy(job->name, name, n);
    job->name[n] = '\0';
}

void orvMTgenericWorker(void* arg) {
    auto* job = static_cast<orvMTjob*>(arg);
    karvo_synctoken* token = job->token;
    runWorker(job);
    karvo_worker_pool_synctoken_jobdone(token);  // last touch of the job
}

void orvMTjobRun(orvMTjob* job) {
    // The reservation, when the job has a vector path.
    orvWmuInfo noUnits{};
    std::optional<WmuReservation> reservation;
    uint32_t jobs;
    if (job->userIsWMUoptimized) {
        setLockModes(job);
        reservation.emplace(job->lockMode[0]);
        jobs = reservation->jobs();
    } else {
        jobs = poolWorkers();
    }
    if (jobs > ORV_MTJOB_MAX_WORKERS) jobs = ORV_MTJOB_MAX_WORKERS;

    for (uint32_t id = 0; id < ORV_MTJOB_MAX_WORKERS; ++id) {
        job->lockResult[id] = -1;
        job->workerStatus[id] = 0;
        job->jobOfWorker[id] = 0;
    }

    alignas(64) karvo_synctoken token;  // on lines of its own: every worker decrements it
    karvo_worker_pool_synctoken_init(&token, jobs);
    job->token = &token;
    job->wmuInfo = reservation ? &reservation->info : &noUnits;

    job->rowsPerJob = job->rowsPerJobRequest ? job->rowsPerJobRequest : kDefaultRowsPerJob;
    job->numJobs = uint32_t((uint64_t(job->totalRows) + job->rowsPerJob - 1) / job->rowsPerJob);
    job->nextJob.store(0, std::memory_order_relaxed);
    job->workerCounter.store(0, std::memory_order_relaxed);
    job->status = 0;
    job->scratch = nullptr;

    const bool single = job->rowsPerJob > job->totalRows || job->forceSingleThread;
    if (single) {
        job->rowsPerJob = job->totalRows + 1;
        job->numJobs = job->totalRows ? 1 : 0;
    }
    const uint32_t workers = single ? 1 : jobs;
    if (!single && workers > 1 && job->sharedRowsPerJob > job->rowsPerJob) {
        job->rowsPerJob = job->sharedRowsPerJob;
        job->numJobs = uint32_t((uint64_t(job->totalRows) + job->rowsPerJob - 1) / job->rowsPerJob);
    }

    if (job->needScratch && job->scratchBytesPerWorker) {
        const uint64_t bytes = uint64_t(job->scratchBytesPerWorker) * workers;
        if (bytes <= UINT32_MAX) job->scratch = _memAlign(uint32_t(bytes), 128);
        if (!job->scratch) ORV_LOG(3, "Failed to allocate memory for scratch buffer for %s", job->name);
    }

    // The caller's help: as worker `workers`, without a context (its
    // lockResult stays -1) or scratch, on the row function of a worker
    // without a context.
    const bool onCaller = single || (job->inlineOneJob && jobs == 1);
    const orvMTrowFn helpFn = job->fptr ? job->fptr : job->scalarFptr;
    const bool helps = job->coordinatorHelps && !onCaller && !job->wholeImage && !job->bailOnLockFail &&
                       !job->scratch && workers < ORV_MTJOB_MAX_WORKERS && helpFn;
    std::optional<ChunkAffinity> affinity;
    job->jobAffinity = job->affinity && !onCaller && !job->wholeImage ? &affinity.emplace(job->numJobs) : nullptr;

    if (onCaller) {
        // One worker: the caller runs it, in the jobs the run decided.
        runWorker(job);
    } else {
        uint32_t refused = 0;
        for (uint32_t j = 0; j < jobs; ++j) {
            if (karvo_worker_pool_submit(orvMTgenericWorker, job) != 0) {
                ++refused;
                karvo_worker_pool_synctoken_jobdone(&token);  // the refused job never signals
            }
        }
        if (helps) takeJobs(job, workers, helpFn);
        karvo_worker_pool_synctoken_wait(&token);
        // The refused workers run here, one after the other.
        while (refused--) runWorker(job);
    }

    if (job->scratch) _memAlignFree(job->scratch);
    job->scratch = nullptr;

    const uint32_t ran = workers;  // every worker of the run has taken its ID by now
    for (uint32_t id = 0; id < ran + (helps ? 1 : 0); ++id) {
        if (job->workerStatus[id]) {
            job->status = job->workerStatus[id];
            ORV_LOG(3, "%s: orvStatus of workerID=%d is fishy!", job->name, (int)id);
            break;
        }
    }
    if (!job->status && !job->wholeImage && job->nextJob.load(std::memory_order_relaxed) < job->numJobs)
        job->status = ORV_FAILURE;

    if (reservation) {
        reservation.reset();
        reportExecution(job, ran);
    }

    job->token = nullptr;
    job->wmuInfo = nullptr;
    job->jobAffinity = nullptr;
}

}  // namespace orv
