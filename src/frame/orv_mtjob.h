// The generic multithreaded job: a descriptor that a function fills with its
// name, its argument block, the row function to run and a few policies, and
// a run that prepares the WMU reservation, shares the rows among pool
// workers in jobs of rowsPerJob rows (or runs them on the caller's thread),
// collects the workers' status and reports whether every worker held a WMU
// context.
//
//     orvMTjob job;
//     orvMTjobInit(&job, height);
//     orvMTjobSetName(&job, "orvAddu8");
//     job.args = &args;
//     job.fptr = addRows;
//     job.lockPolicy = 2;
//     job.needScratch = 1;
//     job.scratchBytesPerWorker = ...;   // a multiple of 128
//     job.userIsWMUoptimized = 1;
//     orvMTjobRun(&job);
//     return job.status;
//
// A row function (job, workerID) processes the rows that orvMTjobRows gives
// for its worker, with the vector length lockResult[workerID] (> 0 when the
// worker holds a context) and the scratch slice orvMTjobScratch, and writes 0
// or an orvStatus into workerStatus[workerID].
//
// Workers: the pool may run 1..16 workers and a reservation may ask for any
// thread count; a run submits at most ORV_MTJOB_MAX_WORKERS jobs, so every
// per-worker entry exists. The lock-failure mask keeps one byte per worker:
// workers 0..3 in lockFailMask, workers 4..15 in lockFailMaskUpper[0..2],
// four workers per word in the same packing.
#pragma once

#include <atomic>
#include <cstdint>

#include "karvo.h"

namespace orv {

inline constexpr uint32_t ORV_MTJOB_MAX_WORKERS = 16;
inline constexpr uint32_t ORV_MTJOB_NAME_LEN = 52;
inline constexpr uint8_t ORV_MTJOB_LOCK_FAILED = 0xFA;  // mask byte of a worker without a context

class ChunkAffinity;
struct orvMTjob;
using orvMTrowFn = void (*)(orvMTjob* job, uint32_t workerID);

struct orvMTjob {
    karvo_synctoken* token;                 // the run's token; null outside a run
    uint32_t totalRows;                     // rows of the image
    uint32_t rowsPerJob;                    // rows per job as the run decided
    // What the workers write as they take jobs, apart from what they only
    // read: the counters, numJobs beside them and the job of each worker.
    alignas(64) std::atomic<uint32_t> workerCounter;  // hands out worker IDs
    uint32_t numJobs;
    std::atomic<uint32_t> nextJob;          // hands out job indices
    uint32_t jobOfWorker[ORV_MTJOB_MAX_WORKERS];  // job each worker is processing
    alignas(64) orvWmuInfo* wmuInfo;        // the run's reservation; null outside a run
    uint32_t numLockModes;                  // 0, 1 or 2
    uint8_t lockMode[2];                    // modes to try in order: 1 64-byte, 2 128-byte, 0 none
    int32_t lockResult[ORV_MTJOB_MAX_WORKERS];    // lock result per worker (vector length when > 0; -1 untried)
    uint32_t lockFailMask;                  // WMU_lock_fail_workerID_mask: byte i = 0xFA when worker i (0..3) had no context
    uint8_t status;                         // the job's orvStatus
    uint8_t workerStatus[ORV_MTJOB_MAX_WORKERS];  // status each worker's row function reported
    void* args;                             // the calling function's argument block
    orvMTrowFn fptr;                        // run by every worker whatever its lock
    orvMTrowFn wmuFptr;                     // workers holding a context, when fptr is null
    orvMTrowFn scalarFptr;                  // the other workers, when fptr is null
    char name[ORV_MTJOB_NAME_LEN];          // the calling function's name for the log
    uint32_t forceSingleThread;
    uint32_t rowsPerJobRequest;             // 0 means 20
    uint32_t wholeImage;                    // non-zero: each worker calls its row function once
    uint32_t needScratch;
    uint32_t scratchBytesPerWorker;         // a multiple of 128
    void* scratch;                          // the run's scratch block
    uint32_t userIsWMUoptimized;            // the job has a vector path: reservation, locks, report
    uint8_t lockPolicy;                     // 1 {128}, 2 {128, 64}, 3 {64}, 4 {64, 128}, other {0}
    uint32_t bailOnLockFail;                // a worker without a context takes no jobs
    uint32_t lockFailMaskUpper[3];          // mask bytes of workers 4..15, four per word
    uint32_t inlineOneJob;                  // non-zero: a run of one worker runs on the caller's thread
    // Non-zero: the caller takes jobs beside the submitted workers until none
    // is left, without a context, as the worker after the last submitted one
    // (its status is collected with theirs; the report names only the
    // submitted workers). Taken only by a run of jobs (not wholeImage) of
    // fewer than ORV_MTJOB_MAX_WORKERS workers, without scratch and without
    // bailOnLockFail.
    uint32_t coordinatorHelps;
    // Non-zero: once the run shares the rows among workers (rowsPerJob
    // decides that), jobs of this many rows instead.
    uint32_t sharedRowsPerJob;
    // Non-zero: each thread first takes the jobs it processed in the last run
    // of as many jobs (their rows are still in its cache).
    uint32_t affinity;
    ChunkAffinity* jobAffinity;             // the run's; null outside a run or without affinity
};

// Sets totalRows; clears the lock modes, the mask, args, the row functions,
// every policy from forceSingleThread to lockPolicy, bailOnLockFail,
// inlineOneJob, coordinatorHelps, sharedRowsPerJob and affinity; names the job "Not-Set".
void orvMTjobInit(orvMTjob* job, uint32_t totalRows);

// Runs the job; its result is then in job->status.
void orvMTjobRun(orvMTjob* job);

// The pool callback (arg: the orvMTjob), one per job submitted.
void orvMTgenericWorker(void* job);

// Copies the caller's name (with its terminating NUL; cut to fit).
void orvMTjobSetName(orvMTjob* job, const char* name);

// Rows [first, end) of the job that worker workerID is processing (all rows
// when wholeImage is set).
inline void orvMTjobRows(const orvMTjob* job, uint32_t workerID, uint32_t* first, uint32_t* end) {
    if (job->wholeImage) {
        *first = 0;
        *end = job->totalRows;
        return;
    }
    const uint64_t f = uint64_t(job->jobOfWorker[workerID]) * job->rowsPerJob;
    const uint64_t e = f + job->rowsPerJob;
    *first = f < job->totalRows ? uint32_t(f) : job->totalRows;
    *end = e < job->totalRows ? uint32_t(e) : job->totalRows;
}

// The worker's scratch slice, or null when the run has no scratch.
inline uint8_t* orvMTjobScratch(const orvMTjob* job, uint32_t workerID) {
    return job->scratch ? static_cast<uint8_t*>(job->scratch) + size_t(workerID) * job->scratchBytesPerWorker
                        : nullptr;
}

// The lock-failure mask byte of a worker (0 or 0xFA).
inline uint8_t orvMTjobLockFailByte(const orvMTjob* job, uint32_t workerID) {
    const uint32_t word = workerID < 4 ? job->lockFailMask : job->lockFailMaskUpper[workerID / 4 - 1];
    return uint8_t(word >> (8 * (workerID % 4)));
}

}  // namespace orv
