// The generic multithreaded job: row sharing, thread choice, locks and their
// report, worker status, scratch, refused submissions.
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "orv_mtjob.h"
#include "orvik/types.h"
#include "orvt.h"

using namespace orv;

namespace {

// What the row functions saw.
struct Seen {
    explicit Seen(uint32_t rows) : rowHits(new std::atomic<uint32_t>[rows ? rows : 1]), rows(rows) {
        for (uint32_t i = 0; i < (rows ? rows : 1); ++i) rowHits[i] = 0;
    }
    std::unique_ptr<std::atomic<uint32_t>[]> rowHits;
    uint32_t rows;
    std::atomic<uint32_t> calls{0};
    std::atomic<uint32_t> onCaller{0};     // calls made outside the pool
    std::atomic<uint32_t> active{0};       // row functions running now
    std::atomic<uint32_t> errors{0};       // inconsistencies seen inside a row function
    std::atomic<uint32_t> wmuCalls{0}, scalarCalls{0};
    std::atomic<uint32_t> scratchCalls{0};
    uint8_t statusOf[ORV_MTJOB_MAX_WORKERS] = {};  // status each worker reports
    int threadOf[ORV_MTJOB_MAX_WORKERS] = {};      // pool thread of each worker
    uint32_t sleepMicros = 0;
    // Row functions wait until this many have started (so that each job of
    // a wholeImage run is on a pool thread of its own) ...
    uint32_t rendezvous = 0;
    std::atomic<uint32_t> arrived{0};
    // ... or until this many lock requests have failed.
    uint64_t waitLockFails = 0;

    uint32_t rowsHit(uint32_t times) const {
        uint32_t n = 0;
        for (uint32_t i = 0; i < rows; ++i) n += rowHits[i].load() == times;
        return n;
    }
};

// Checks what a worker is given and marks its rows.
void rowCommon(orvMTjob* job, uint32_t id) {
    auto* s = static_cast<Seen*>(job->args);
    s->active++;
    s->calls++;
    if (platform_pool_thread_index() < 0) s->onCaller++;
    if (id < ORV_MTJOB_MAX_WORKERS) s->threadOf[id] = platform_pool_thread_index();
    const int held = platform_held_vlen();
    const int32_t lr = job->lockResult[id];
    if ((lr > 0 && held != lr) || (lr <= 0 && held != 0)) s->errors++;
    if (id >= ORV_MTJOB_MAX_WORKERS) s->errors++;
    if (!job->wholeImage && job->jobOfWorker[id] >= job->numJobs) s->errors++;
    uint32_t first, end;
    orvMTjobRows(job, id, &first, &end);
    if (first > end || end > job->totalRows) s->errors++;
    for (uint32_t r = first; r < end; ++r) s->rowHits[r]++;
    if (uint8_t* slice = orvMTjobScratch(job, id)) {
        s->scratchCalls++;
        if (reinterpret_cast<uintptr_t>(slice) % 128) s->errors++;
        // A slice of its own: what the worker writes stays until it returns.
        std::memset(slice, int(id + 1), job->scratchBytesPerWorker);
        std::this_thread::yield();
        for (uint32_t i = 0; i < job->scratchBytesPerWorker; ++i)
            if (slice[i] != uint8_t(id + 1)) { s->errors++; break; }
    }
    s->arrived++;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((s->arrived.load() < s->rendezvous || orvt::counts().lockFails < s->waitLockFails) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    if (std::chrono::steady_clock::now() >= deadline) s->errors++;
    if (s->sleepMicros) std::this_thread::sleep_for(std::chrono::microseconds(s->sleepMicros));
    job->workerStatus[id] = s->statusOf[id];
    s->active--;
}
void rowWmu(orvMTjob* job, uint32_t id) {
    static_cast<Seen*>(job->args)->wmuCalls++;
    rowCommon(job, id);
}
void rowScalar(orvMTjob* job, uint32_t id) {
    static_cast<Seen*>(job->args)->scalarCalls++;
    rowCommon(job, id);
}

// A job as the library's users fill it.
void fillUser(orvMTjob& job, Seen& seen, const char* name, uint32_t scratchPerWorker = 0) {
    orvMTjobInit(&job, seen.rows);
    orvMTjobSetName(&job, name);
    job.args = &seen;
    job.fptr = rowCommon;
    job.lockPolicy = 2;
    job.needScratch = scratchPerWorker ? 1 : 0;
    job.scratchBytesPerWorker = scratchPerWorker;
    job.userIsWMUoptimized = 1;
}

// The platform as it starts, with four pool workers.
void reset4() {
    platform_reset();
    platform_set_workers(4);
}

uint8_t maskByte(const orvMTjob& job, uint32_t id) { return orvMTjobLockFailByte(&job, id); }

class MTjob : public orvt::PlatformTest {
protected:
    void SetUp() override {
        orvt::PlatformTest::SetUp();
        platform_set_workers(4);
    }
};

}  // namespace

TEST_F(MTjob, InitClearsPoliciesAndNamesTheJob) {
    orvMTjob job;
    std::memset(job.name, 'x', sizeof job.name);
    job.numLockModes = 2;
    job.lockFailMask = 0xFAFAFAFA;
    job.lockFailMaskUpper[1] = 7;
    job.args = &job;
    job.fptr = job.wmuFptr = job.scalarFptr = rowCommon;
    job.forceSingleThread = job.rowsPerJobRequest = job.wholeImage = job.needScratch = 9;
    job.scratchBytesPerWorker = 128;
    job.scratch = &job;
    job.userIsWMUoptimized = 1;
    job.lockPolicy = 4;
    job.bailOnLockFail = 1;
    orvMTjobInit(&job, 77);
    EXPECT_EQ(job.totalRows, 77u);
    EXPECT_STREQ(job.name, "Not-Set");
    EXPECT_EQ(job.numLockModes, 0u);
    EXPECT_EQ(job.lockFailMask, 0u);
    EXPECT_EQ(job.lockFailMaskUpper[1], 0u);
    EXPECT_EQ(job.args, nullptr);
    EXPECT_EQ(job.fptr, nullptr);
    EXPECT_EQ(job.wmuFptr, nullptr);
    EXPECT_EQ(job.scalarFptr, nullptr);
    EXPECT_EQ(job.forceSingleThread | job.rowsPerJobRequest | job.wholeImage | job.needScratch |
                  job.scratchBytesPerWorker | job.userIsWMUoptimized | job.lockPolicy | job.bailOnLockFail,
              0u);
    EXPECT_EQ(job.scratch, nullptr);

    // A name longer than the field is cut, still terminated.
    const std::string longName(80, 'n');
    orvMTjobSetName(&job, longName.c_str());
    EXPECT_EQ(std::string(job.name), longName.substr(0, ORV_MTJOB_NAME_LEN - 1));
}

// Which thread runs, how many jobs there are, and that every row is done once.
TEST_F(MTjob, RowsAreSharedInJobsOrRunOnTheCaller) {
    struct Case {
        uint32_t rows, request, force;
        bool caller;
        uint32_t numJobs;
    } cases[] = {
        {19, 0, 0, true, 1},   {20, 0, 0, false, 1},  {21, 0, 0, false, 2}, {41, 0, 0, false, 3},
        {0, 0, 0, true, 0},    {1, 0, 0, true, 1},    {100, 0, 1, true, 1}, {39, 40, 0, true, 1},
        {40, 40, 0, false, 1}, {81, 40, 0, false, 3}, {7, 1, 0, false, 7},  {1000, 0, 0, false, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rows " + std::to_string(c.rows) + " request " + std::to_string(c.request));
        reset4();
        orvt::LogCapture log;
        Seen seen(c.rows);
        orvMTjob job;
        fillUser(job, seen, "orvTestRows");
        job.rowsPerJobRequest = c.request;
        job.forceSingleThread = c.force;
        orvMTjobRun(&job);
        EXPECT_EQ(job.status, 0);
        EXPECT_EQ(job.numJobs, c.numJobs);
        EXPECT_EQ(seen.rowsHit(1), c.rows);
        EXPECT_EQ(seen.errors.load(), 0u);
        EXPECT_EQ(seen.calls.load(), c.numJobs);
        const platform_counts n = orvt::counts();
        EXPECT_EQ(n.prepares, 1u);
        EXPECT_EQ(n.cleanups, 1u);
        if (c.caller) {
            EXPECT_EQ(seen.onCaller.load(), seen.calls.load());
            EXPECT_EQ(n.submits, 0u);
            EXPECT_EQ(job.rowsPerJob, c.rows + 1);
            EXPECT_EQ(log.count("orvTestRows fully executed on WMU using 1 workers", 1), 1u) << log.dump();
        } else {
            EXPECT_EQ(seen.onCaller.load(), 0u);
            EXPECT_EQ(n.submits, 4u);
            EXPECT_EQ(log.count("orvTestRows fully executed on WMU using 4 workers", 1), 1u) << log.dump();
        }
        EXPECT_EQ(job.token, nullptr);
        EXPECT_EQ(job.wmuInfo, nullptr);
        EXPECT_EQ(job.scratch, nullptr);
    }
}

// Every pool size and reservation thread count, random heights and job
// sizes, with scratch: every row once, each worker on its own slice.
TEST_F(MTjob, AnyWorkerAndThreadCount) {
    orvt::Rng rng(105);
    for (uint32_t workers = 1; workers <= 16; ++workers) {
        for (int32_t threads : {0, 3, 16}) {
            platform_reset();
            platform_set_workers(workers);
            platform_set_threads(threads);
            const uint32_t rows = uint32_t(rng.range(0, 400));
            Seen seen(rows);
            orvMTjob job;
            fillUser(job, seen, "orvTestAny", 128 * uint32_t(rng.range(1, 3)));
            job.rowsPerJobRequest = uint32_t(rng.range(0, 25));
            {
                orvt::LogCapture log;
                orvMTjobRun(&job);
                const uint32_t jobs = threads ? uint32_t(threads) : workers;
                const bool single = job.rowsPerJob > rows;
                const std::string want = "orvTestAny fully executed on WMU using " +
                                         std::to_string(single ? 1 : jobs) + " workers";
                EXPECT_EQ(log.count(want, 1), 1u) << log.dump();
            }
            SCOPED_TRACE("workers " + std::to_string(workers) + " threads " + std::to_string(threads));
            EXPECT_EQ(job.status, 0);
            EXPECT_EQ(seen.rowsHit(1), rows);
            EXPECT_EQ(seen.errors.load(), 0u);
            EXPECT_EQ(seen.scratchCalls.load(), seen.calls.load());
            EXPECT_EQ(job.lockFailMask, 0u);
        }
    }
}

// The lock modes of each policy, and what a worker holds when one fails.
TEST_F(MTjob, LockPolicies) {
    struct Case {
        uint8_t policy;
        uint32_t failModes;         // bit 1: 64-byte fails, bit 2: 128-byte fails
        uint64_t requests[3];       // lock requests by mode, per worker
        int32_t result;             // each worker's lock result
    } cases[] = {
        {1, 0, {0, 0, 1}, 128},      {1, 4, {0, 0, 1}, -1},      {2, 0, {0, 0, 1}, 128},
        {2, 4, {0, 1, 1}, 64},       {2, 6, {0, 1, 1}, -1},      {3, 0, {0, 1, 0}, 64},
        {3, 2, {0, 1, 0}, -1},       {4, 0, {0, 1, 0}, 64},      {4, 2, {0, 1, 1}, 128},
        {0, 0, {1, 0, 0}, 128},      {9, 0, {1, 0, 0}, 128},     {9, 4, {1, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("policy " + std::to_string(c.policy) + " failModes " + std::to_string(c.failModes));
        reset4();
        platform_fail_lock_modes(c.failModes);
        orvt::LogCapture log;
        Seen seen(80);
        orvMTjob job;
        fillUser(job, seen, "orvTestLock");
        job.lockPolicy = c.policy;
        job.rowsPerJobRequest = 20;
        job.wholeImage = 1;  // every worker calls its row function
        orvMTjobRun(&job);
        const platform_counts n = orvt::counts();
        for (int m = 0; m < 3; ++m) EXPECT_EQ(n.lockRequests[m], 4 * c.requests[m]) << "mode " << m;
        EXPECT_EQ(n.flaggedLocks, 0u);
        for (uint32_t id = 0; id < 4; ++id) EXPECT_EQ(job.lockResult[id], c.result) << "worker " << id;
        EXPECT_EQ(seen.errors.load(), 0u);
        EXPECT_EQ(seen.rowsHit(4), 80u);
        if (c.result > 0) {
            EXPECT_EQ(log.count("orvTestLock fully executed on WMU using 4 workers", 1), 1u) << log.dump();
            EXPECT_EQ(job.lockFailMask, 0u);
        } else {
            EXPECT_EQ(log.count("orvTestLock NOT fully executed on WMU; 4 worker(s) failed out of total 4 ; "
                                "WMU_lock_fail_workerID_mask = 0xfafafafa[packed byte order for workerID 3,2,1,0]",
                                1),
                      1u)
                << log.dump();
            EXPECT_EQ(job.lockFailMask, 0xFAFAFAFAu);
            EXPECT_EQ(log.count("Warning - in orvTestLock, WMU could not be locked. User to take appropriate "
                                "action for workerID=",
                                1),
                      4u);
            EXPECT_EQ(log.count("lockresult=-1 numWmuUnits at reservation time =4", 1), 4u);
        }
    }
}

// The execution report for every way a run can lose its contexts.
TEST_F(MTjob, ExecutionReport) {
    struct Case {
        const char* what;
        uint32_t workers;
        int32_t units;
        uint32_t failThreads;
        uint32_t rows;
        const char* text;  // the report, after the name
        uint32_t failed;   // workers reported as failed
    } cases[] = {
        {"no units", 4, 0, 0, 100,
         " NOT fully executed on WMU; 4 worker(s) failed out of total 4 ; WMU_lock_fail_workerID_mask = "
         "0xfafafafa[packed byte order for workerID 3,2,1,0]",
         4},
        {"no units, 2 workers", 2, 0, 0, 100,
         " NOT fully executed on WMU; 2 worker(s) failed out of total 2 ; WMU_lock_fail_workerID_mask = "
         "0x0000fafa[packed byte order for workerID 3,2,1,0]",
         2},
        {"no units, caller's thread", 4, 0, 0, 5,
         " NOT fully executed on WMU; 1 worker(s) failed out of total 1 ; WMU_lock_fail_workerID_mask = "
         "0x000000fa[packed byte order for workerID 3,2,1,0]",
         1},
        {"no units, 7 workers", 7, 0, 0, 100,
         " NOT fully executed on WMU; 7 worker(s) failed out of total 7 ; WMU_lock_fail_workerID_mask = "
         "0xfafafafafafafa[packed byte order for workerID 6..0]",
         7},
        {"no units, 16 workers", 16, 0, 0, 400,
         " NOT fully executed on WMU; 16 worker(s) failed out of total 16 ; WMU_lock_fail_workerID_mask = "
         "0xfafafafafafafafafafafafafafafafa[packed byte order for workerID 15..0]",
         16},
        {"16 workers", 16, 4, 0, 400, " fully executed on WMU using 16 workers", 0},
        {"caller's thread cannot lock", 4, 4, 1u << 31, 19,
         " NOT fully executed on WMU; 1 worker(s) failed out of total 1 ; WMU_lock_fail_workerID_mask = "
         "0x000000fa[packed byte order for workerID 3,2,1,0]",
         1},
        {"caller's thread", 4, 4, 0xFFFF, 19, " fully executed on WMU using 1 workers", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform_reset();
        platform_set_workers(c.workers);
        platform_set_units(c.units);
        platform_fail_lock_threads(c.failThreads);
        orvt::LogCapture log;
        Seen seen(c.rows);
        orvMTjob job;
        fillUser(job, seen, "orvTestReport");
        job.wholeImage = 1;
        orvMTjobRun(&job);
        EXPECT_EQ(seen.errors.load(), 0u);
        EXPECT_EQ(job.status, 0);
        const auto recs = log.records();
        size_t reports = 0;
        for (const auto& r : recs) {
            if (std::strstr(r.text, "executed on WMU") == nullptr) continue;
            ++reports;
            EXPECT_EQ(std::string(r.text), std::string("orvTestReport") + c.text);
            EXPECT_EQ(r.level, 1);
            EXPECT_EQ(r.via, 2);
            EXPECT_STREQ(r.file, "orvikUtilsMTfwkZ.cpp");
        }
        EXPECT_EQ(reports, 1u) << log.dump();
        uint32_t failed = 0;
        for (uint32_t id = 0; id < ORV_MTJOB_MAX_WORKERS; ++id) {
            const uint8_t b = maskByte(job, id);
            EXPECT_TRUE(b == 0 || b == ORV_MTJOB_LOCK_FAILED);
            failed += b != 0;
        }
        EXPECT_EQ(failed, c.failed);
        // No lock is tried without units; the run's no-unit workers keep -1.
        if (c.units == 0) {
            EXPECT_EQ(orvt::counts().lockRequests[0] + orvt::counts().lockRequests[1] + orvt::counts().lockRequests[2], 0u);
            for (uint32_t id = 0; id < ORV_MTJOB_MAX_WORKERS; ++id) EXPECT_EQ(job.lockResult[id], -1);
        }
    }
}

// Some pool threads cannot lock: the mask names exactly the workers whose
// lock failed, and the others' rows run with a context.
TEST_F(MTjob, MaskNamesTheWorkersWithoutContext) {
    for (uint32_t workers : {3u, 4u, 5u, 9u, 16u}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        platform_reset();
        platform_set_workers(workers);
        platform_fail_lock_threads(0xA5A5);
        Seen seen(500);
        orvMTjob job;
        fillUser(job, seen, "orvTestMask");
        job.wholeImage = 1;
        seen.rendezvous = workers;
        orvMTjobRun(&job);
        EXPECT_EQ(seen.errors.load(), 0u);
        EXPECT_EQ(seen.calls.load(), workers);
        for (uint32_t id = 0; id < ORV_MTJOB_MAX_WORKERS; ++id) {
            const bool noContext = id < workers && (0xA5A5 >> seen.threadOf[id] & 1);
            EXPECT_EQ(id < workers && job.lockResult[id] < 0, noContext) << "worker " << id;
            EXPECT_EQ(maskByte(job, id), noContext ? ORV_MTJOB_LOCK_FAILED : 0) << "worker " << id;
        }
    }
}

// wmuFptr for workers holding a context, scalarFptr for the others; fptr
// wins over both; a missing wmuFptr falls back to scalarFptr with a warning.
TEST_F(MTjob, RowFunctionChoice) {
    struct Case {
        const char* what;
        bool fptr, wmu, scalar;
        uint32_t contexts;
        int32_t units;
        uint32_t wmuCalls, scalarCalls;
        bool nullWarning;
    } cases[] = {
        {"fptr wins", true, true, true, 16, 4, 0, 0, false},
        {"with context", false, true, true, 16, 4, 4, 0, false},
        {"without units", false, true, true, 16, 0, 0, 4, false},
        {"two contexts for four workers", false, true, true, 2, 4, 2, 2, false},
        {"no wmu fptr", false, false, true, 16, 4, 0, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset4();
        platform_set_units(c.units);
        platform_set_contexts(c.contexts);
        orvt::LogCapture log;
        Seen seen(16);
        orvMTjob job;
        fillUser(job, seen, "orvTestChoice");
        job.fptr = c.fptr ? rowCommon : nullptr;
        job.wmuFptr = c.wmu ? rowWmu : nullptr;
        job.scalarFptr = c.scalar ? rowScalar : nullptr;
        job.wholeImage = 1;
        job.forceSingleThread = 0;
        job.rowsPerJobRequest = 4;
        seen.rendezvous = 4;
        orvMTjobRun(&job);
        EXPECT_EQ(seen.errors.load(), 0u);  // includes: a context exactly when lockResult > 0
        EXPECT_EQ(seen.calls.load(), 4u);
        EXPECT_EQ(seen.wmuCalls.load(), c.wmuCalls);
        EXPECT_EQ(seen.scalarCalls.load(), c.scalarCalls);
        EXPECT_EQ(log.count("Warning - WMU fptr is NULL. User is expected to set userIsWMUoptimized=0. Trying out "
                            "Scalar fptr...",
                            1) > 0,
                  c.nullWarning);
    }
}

// No row function at all: an error per worker, no rows, a failed job, the
// locks still released.
TEST_F(MTjob, NoRowFunction) {
    orvt::LogCapture log;
    Seen seen(100);
    orvMTjob job;
    fillUser(job, seen, "orvTestNone");
    job.fptr = nullptr;
    orvMTjobRun(&job);
    EXPECT_EQ(log.count("Error - User is expected to provide a fptr to execute. Bailing out !!!", 3), 4u);
    EXPECT_EQ(seen.calls.load(), 0u);
    EXPECT_EQ(job.status, ORV_FAILURE);
}

// The first non-zero worker status in ID order becomes the job's, with one
// "fishy" line naming that worker.
TEST_F(MTjob, FirstWorkerStatusInIdOrder) {
    struct Case {
        uint8_t st[4];
        uint8_t want;
        int fishy;  // worker named, -1 none
    } cases[] = {
        {{0, 3, 5, 0}, 3, 1}, {{0, 0, 5, 0}, 5, 2}, {{0, 0, 0, 0}, 0, -1}, {{1, 3, 0, 6}, 1, 0}, {{0, 0, 0, 6}, 6, 3},
    };
    for (const Case& c : cases) {
        reset4();
        orvt::LogCapture log;
        Seen seen(100);
        std::memcpy(seen.statusOf, c.st, 4);
        orvMTjob job;
        fillUser(job, seen, "orvTestStatus");
        job.wholeImage = 1;
        orvMTjobRun(&job);
        EXPECT_EQ(job.status, c.want);
        EXPECT_EQ(log.count("is fishy!"), c.fishy < 0 ? 0u : 1u) << log.dump();
        if (c.fishy >= 0) {
            EXPECT_EQ(log.count("orvTestStatus: orvStatus of workerID=" + std::to_string(c.fishy) + " is fishy!", 3),
                      1u);
        }
    }
}

// A worker that cannot lock and is told to bail takes no rows; the others
// take them all. When every worker bails, no row is done and the job fails.
TEST_F(MTjob, BailOnLockFail) {
    for (bool all : {false, true}) {
        SCOPED_TRACE(all ? "no worker can lock" : "two contexts for four workers");
        reset4();
        orvt::LogCapture log;
        Seen seen(300);
        if (all) {
            platform_fail_lock_modes(6);
        } else {
            // The two workers that hold the contexts wait until the other
            // two have failed to lock.
            platform_set_contexts(2);
            seen.waitLockFails = 2;
        }
        orvMTjob job;
        fillUser(job, seen, "orvTestBail");
        job.lockPolicy = 1;
        job.bailOnLockFail = 1;
        orvMTjobRun(&job);
        EXPECT_EQ(log.count("Warning - in orvTestBail, WMU could not be locked. Worker bailing!", 1), all ? 4u : 2u)
            << log.dump();
        EXPECT_EQ(log.count("User to take appropriate action"), 0u);
        EXPECT_EQ(seen.errors.load(), 0u);
        EXPECT_EQ(log.count(all ? "orvTestBail NOT fully executed on WMU; 4 worker(s) failed out of total 4 ;"
                                : "orvTestBail NOT fully executed on WMU; 2 worker(s) failed out of total 4 ;",
                            1),
                  1u);
        if (all) {
            EXPECT_EQ(seen.calls.load(), 0u);
            EXPECT_EQ(job.status, ORV_FAILURE);
            EXPECT_EQ(job.lockFailMask, 0xFAFAFAFAu);
        } else {
            EXPECT_EQ(seen.rowsHit(1), 300u);
            EXPECT_EQ(job.status, 0);
        }
    }
}

// Scratch: per-worker slices of the requested size; a refused allocation
// is logged once and the job runs without scratch.
TEST_F(MTjob, Scratch) {
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refused" : "granted");
        reset4();
        if (refuse) platform_heap_refuse_nth(1);
        orvt::LogCapture log;
        Seen seen(200);
        orvMTjob job;
        fillUser(job, seen, "orvTestScratch", 384);
        orvMTjobRun(&job);
        EXPECT_EQ(job.status, 0);
        EXPECT_EQ(seen.rowsHit(1), 200u);
        EXPECT_EQ(seen.errors.load(), 0u);
        EXPECT_EQ(seen.scratchCalls.load(), refuse ? 0u : seen.calls.load());
        EXPECT_EQ(log.count("Failed to allocate memory for scratch buffer for orvTestScratch", 3), refuse ? 1u : 0u);
        EXPECT_EQ(job.scratch, nullptr);
    }
    // needScratch without a size, or a size without needScratch: none.
    for (auto [need, bytes] : {std::pair{1u, 0u}, std::pair{0u, 256u}}) {
        reset4();
        Seen seen(100);
        orvMTjob job;
        fillUser(job, seen, "orvTestScratch");
        job.needScratch = need;
        job.scratchBytesPerWorker = bytes;
        orvMTjobRun(&job);
        EXPECT_EQ(seen.scratchCalls.load(), 0u);
        EXPECT_EQ(seen.rowsHit(1), 100u);
    }
}

// A job without a vector path prepares, locks and reports nothing and runs
// on karvo_num_workers workers.
TEST_F(MTjob, WithoutVectorPath) {
    for (uint32_t workers : {1u, 4u, 11u}) {
        platform_reset();
        platform_set_workers(workers);
        platform_set_threads(2);  // not consulted
        orvt::LogCapture log;
        Seen seen(333);
        orvMTjob job;
        fillUser(job, seen, "orvTestPlain");
        job.userIsWMUoptimized = 0;
        orvMTjobRun(&job);
        const platform_counts n = orvt::counts();
        EXPECT_EQ(n.prepares, 0u);
        EXPECT_EQ(n.lockRequests[0] + n.lockRequests[1] + n.lockRequests[2], 0u);
        EXPECT_EQ(n.submits, workers);
        EXPECT_EQ(log.count("executed on WMU"), 0u);
        EXPECT_EQ(seen.rowsHit(1), 333u);
        EXPECT_EQ(seen.errors.load(), 0u);
        EXPECT_EQ(job.lockFailMask, 0u);
    }
}

// A refused submission neither hangs the run nor lets it return while jobs
// still run, and its share of the rows is still done.
TEST_F(MTjob, RefusedSubmission) {
    for (uint32_t workers : {1u, 4u, 7u}) {
        for (uint32_t nth = 1; nth <= workers; ++nth) {
            SCOPED_TRACE("workers " + std::to_string(workers) + " refused " + std::to_string(nth));
            platform_reset();
            platform_set_workers(workers);
            platform_refuse_submit(nth);
            Seen seen(120);
            seen.sleepMicros = 300;
            orvMTjob job;
            fillUser(job, seen, "orvTestRefused", 128);
            orvMTjobRun(&job);
            EXPECT_EQ(seen.active.load(), 0u);
            const uint32_t calls = seen.calls.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            EXPECT_EQ(seen.calls.load(), calls);
            EXPECT_EQ(seen.rowsHit(1), 120u);
            EXPECT_EQ(seen.errors.load(), 0u);
            EXPECT_EQ(job.status, 0);
            EXPECT_EQ(orvt::counts().refused, 1u);
        }
    }
}

// The lock warning of a worker that goes on without a context, with its
// lock result and the reserved units.
TEST_F(MTjob, LockWarningText) {
    platform_set_workers(1);
    platform_set_units(3);
    platform_fail_lock_modes(6);
    orvt::LogCapture log;
    Seen seen(40);
    orvMTjob job;
    fillUser(job, seen, "orvTestWarn");
    orvMTjobRun(&job);
    EXPECT_EQ(log.count("Warning - in orvTestWarn, WMU could not be locked. User to take appropriate action for "
                        "workerID=0. lockresult=-1 numWmuUnits at reservation time =3",
                        1),
              1u)
        << log.dump();
    EXPECT_EQ(seen.rowsHit(1), 40u);
}
