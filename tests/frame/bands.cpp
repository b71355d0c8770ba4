// The band runner: every row exactly once on every path, static ranges,
// lock requests, lock failures, scratch slices and refused submissions.
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "orv_job.h"
#include "orvt.h"

namespace {

using orv::Band;
using orv::BandPlan;
using orv::Lock;

struct Seen {
    std::vector<std::atomic<int>> rows;
    std::mutex m;
    std::vector<Band> bands;
    explicit Seen(uint32_t n) : rows(n) {}
    void operator()(const Band& b) {
        for (uint32_t y = b.first; y < b.first + b.count; ++y) rows[y]++;
        std::lock_guard<std::mutex> g(m);
        bands.push_back(b);
    }
    bool eachOnce() const {
        for (const auto& r : rows)
            if (r.load() != 1) return false;
        return true;
    }
};

class Bands : public orvt::PlatformTest {};

TEST_F(Bands, EveryRowOnceOnEveryPath) {
    orvt::Rng rng(3);
    for (const auto& path : orvt::standardPaths()) {
        for (int i = 0; i < 20; ++i) {
            path.apply();
            orv::WmuReservation res;
            BandPlan p;
            p.rows = uint32_t(rng.range(0, 500));
            p.chunk = uint32_t(rng.range(0, 3)) ? uint32_t(rng.range(1, 90)) : 0;
            p.jobs = res.jobs();
            p.info = &res.info;
            p.lock = Lock::Mode128Then64;
            p.skipWithoutLock = rng.range(0, 1);
            p.affinity = rng.range(0, 1);
            Seen seen(p.rows);
            const auto r = orv::runBands(p, [&](const Band& b) { seen(b); });
            ASSERT_TRUE(r.ran);
            ASSERT_TRUE(seen.eachOnce()) << path.name << " rows=" << p.rows << " chunk=" << p.chunk;
            for (const auto& b : seen.bands) {
                ASSERT_LE(b.worker, p.jobs);
                if (b.worker == p.jobs) {
                    ASSERT_LE(b.vlen, 0);  // the coordinator holds no context
                }
            }
        }
    }
}

// The coordinator takes chunks beside the workers: still every row once,
// its chunks marked with the leftovers' index, and refused submissions
// neither hang nor lose rows.
TEST_F(Bands, EveryRowOnceWhenTheCoordinatorHelps) {
    orvt::Rng rng(5);
    for (const auto& path : orvt::standardPaths()) {
        for (int i = 0; i < 20; ++i) {
            path.apply();
            if (i % 5 == 4) platform_refuse_submit(uint32_t(rng.range(1, 3)));
            BandPlan p;
            p.rows = uint32_t(rng.range(0, 700));
            p.chunk = uint32_t(rng.range(1, 90));
            p.jobs = uint32_t(rng.range(1, 16));
            p.coordinatorHelps = true;
            p.inlineOneJob = rng.range(0, 1);
            p.affinity = rng.range(0, 1);
            Seen seen(p.rows);
            const auto r = orv::runBands(p, [&](const Band& b) { seen(b); });
            ASSERT_TRUE(r.ran);
            ASSERT_TRUE(seen.eachOnce()) << path.name << " rows=" << p.rows << " chunk=" << p.chunk;
            for (const auto& b : seen.bands) {
                ASSERT_LE(b.worker, p.jobs);
                ASSERT_EQ(b.scratch, nullptr);
            }
        }
    }
}

TEST_F(Bands, StaticRangesGiveTheRemainderToTheLast) {
    platform_set_workers(4);
    BandPlan p;
    p.rows = 103;
    p.chunk = 0;
    p.jobs = 4;
    Seen seen(p.rows);
    orv::runBands(p, [&](const Band& b) { seen(b); });
    ASSERT_TRUE(seen.eachOnce());
    std::set<std::pair<uint32_t, uint32_t>> got;
    for (const auto& b : seen.bands) got.insert({b.first, b.count});
    EXPECT_EQ(got, (std::set<std::pair<uint32_t, uint32_t>>{{0, 25}, {25, 25}, {50, 25}, {75, 28}}));
}

TEST_F(Bands, OneJobTakesEveryChunkInOrder) {
    platform_set_workers(1);
    BandPlan p;
    p.rows = 95;
    p.chunk = 20;
    p.jobs = 1;
    Seen seen(p.rows);
    orv::runBands(p, [&](const Band& b) { seen(b); });
    ASSERT_EQ(seen.bands.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(seen.bands[i].first, 20 * i);
        EXPECT_EQ(seen.bands[i].worker, 0u);
    }
    EXPECT_EQ(seen.bands[4].count, 15u);
}

struct LockCase {
    const char* name;
    Lock lock;
    uint32_t grantedMode, failModes;
    int wantVlen;          // what every worker holds
    uint64_t req2, req1, req0, flagged;  // requests per worker
};

class BandLocks : public orvt::PlatformTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(BandLocks, RequestsAndGrants) {
    const LockCase c = GetParam();
    platform_set_workers(3);
    platform_set_granted_mode(c.grantedMode);
    platform_fail_lock_modes(c.failModes);
    orv::WmuReservation res;
    BandPlan p;
    p.rows = 60;
    p.jobs = res.jobs();
    p.info = &res.info;
    p.lock = c.lock;
    std::atomic<int> wrong{0};
    orv::runBands(p, [&](const Band& b) {
        if (b.worker < p.jobs && b.vlen != c.wantVlen) wrong++;
        if (b.vlen > 0 && platform_held_vlen() != b.vlen) wrong++;
    });
    EXPECT_EQ(wrong.load(), 0);
    const auto k = orvt::counts();
    EXPECT_EQ(k.lockRequests[2], 3 * c.req2);
    EXPECT_EQ(k.lockRequests[1], 3 * c.req1);
    EXPECT_EQ(k.lockRequests[0], 3 * c.req0);
    EXPECT_EQ(k.flaggedLocks, 3 * c.flagged);
}

INSTANTIATE_TEST_SUITE_P(
    All, BandLocks,
    ::testing::Values(LockCase{"Mode128Then64", Lock::Mode128Then64, 2, 0, 128, 1, 0, 0, 0},
                      LockCase{"Mode128Fails", Lock::Mode128Then64, 2, 1u << 2, 64, 1, 1, 0, 0},
                      LockCase{"BothFail", Lock::Mode128Then64, 2, 6, -1, 1, 1, 0, 0},
                      LockCase{"Mode128Only", Lock::Mode128, 2, 1u << 2, -1, 1, 0, 0, 0},
                      LockCase{"PreparedMode64", Lock::Prepared, 1, 0, 64, 0, 1, 0, 1},
                      LockCase{"PreparedMode128", Lock::Prepared, 2, 0, 128, 1, 0, 0, 1},
                      LockCase{"None", Lock::None, 2, 0, 0, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Bands, NoUnitsNoLocks) {
    platform_set_units(0);
    orv::WmuReservation res;
    EXPECT_FALSE(res.hasUnits());
    BandPlan p;
    p.rows = 100;
    p.jobs = res.jobs();
    p.info = &res.info;
    p.lock = Lock::Mode128Then64;
    Seen seen(p.rows);
    orv::runBands(p, [&](const Band& b) { seen(b); });
    EXPECT_TRUE(seen.eachOnce());
    EXPECT_EQ(orvt::counts().lockRequests[1] + orvt::counts().lockRequests[2], 0u);
}

// A worker without a context that takes no rows leaves them to the others,
// and the coordinator finishes whatever no worker took.
TEST_F(Bands, SkippedWorkLeftToOthersAndCoordinator) {
    for (uint32_t chunk : {0u, 7u}) {
        platform_reset();
        platform_set_workers(4);
        platform_fail_lock_threads(0xffffffffu);
        orv::WmuReservation res;
        BandPlan p;
        p.rows = 77;
        p.chunk = chunk;
        p.jobs = res.jobs();
        p.info = &res.info;
        p.lock = Lock::Mode128;
        p.skipWithoutLock = true;
        p.lockWarning = "lock failed %d units %d";
        orvt::LogCapture log;
        Seen seen(p.rows);
        const auto r = orv::runBands(p, [&](const Band& b) { seen(b); });
        EXPECT_TRUE(seen.eachOnce()) << chunk;
        EXPECT_EQ(r.workersWithoutLock, 4u);
        for (const auto& b : seen.bands) EXPECT_EQ(b.worker, 4u);
        EXPECT_EQ(log.count("lock failed -1 units 4", 3), 4u) << log.dump();
    }
}

TEST_F(Bands, ScratchSlicesAreDistinctAndAligned) {
    platform_set_workers(5);
    BandPlan p;
    p.rows = 200;
    p.jobs = 5;
    p.scratchPerWorker = 384;
    std::mutex m;
    std::set<std::pair<uint32_t, uint8_t*>> slices;
    orv::runBands(p, [&](const Band& b) {
        ASSERT_NE(b.scratch, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(b.scratch) % 128, 0u);
        std::memset(b.scratch, int(b.worker), p.scratchPerWorker);  // the whole slice is ours
        std::lock_guard<std::mutex> g(m);
        slices.insert({b.worker, b.scratch});
    });
    std::set<uint8_t*> distinct;
    for (const auto& s : slices) distinct.insert(s.second);
    EXPECT_EQ(distinct.size(), slices.size());

    platform_heap_refuse_nth(1);
    bool ran = false;
    EXPECT_FALSE(orv::runBands(p, [&](const Band&) { ran = true; }).ran);
    EXPECT_FALSE(ran);
}

TEST_F(Bands, RefusedSubmissionsNeitherHangNorLoseRows) {
    for (uint32_t nth : {1u, 2u, 4u}) {
        platform_reset();
        platform_set_workers(4);
        platform_refuse_submit(nth);
        BandPlan p;
        p.rows = 300;
        p.chunk = nth == 2 ? 0 : 20;
        p.jobs = 4;
        Seen seen(p.rows);
        const auto r = orv::runBands(p, [&](const Band& b) { seen(b); });
        EXPECT_EQ(r.refused, 1u);
        EXPECT_TRUE(seen.eachOnce()) << nth;
    }
}

// A pool job that itself runs bands on the pool and waits does not deadlock,
// even with one worker.
TEST_F(Bands, NestedUseOfThePool) {
    for (uint32_t workers : {1u, 4u}) {
        platform_set_workers(workers);
        BandPlan outer;
        outer.rows = 8;
        outer.chunk = 1;
        outer.jobs = workers;
        std::atomic<int> inner{0};
        orv::runBands(outer, [&](const Band&) {
            BandPlan p;
            p.rows = 50;
            p.jobs = workers;
            orv::runBands(p, [&](const Band& b) { inner += int(b.count); });
        });
        EXPECT_EQ(inner.load(), 8 * 50);
    }
}

}  // namespace

namespace {

// A pool that once had more workers serves a smaller count with its first
// threads only, so repeated calls meet the same threads.
TEST_F(Bands, SmallerWorkerCountUsesTheFirstThreads) {
    BandPlan p;
    p.rows = 400;
    p.chunk = 1;
    p.inlineOneJob = false;  // the one job on a pool thread
    platform_set_workers(4);
    p.jobs = 4;
    orv::runBands(p, [](const Band&) {});
    platform_set_workers(1);
    p.jobs = 1;
    std::atomic<int> elsewhere{0};
    for (int i = 0; i < 20; ++i)
        orv::runBands(p, [&](const Band& b) {
            if (b.worker < p.jobs && platform_pool_thread_index() != 0) elsewhere++;
        });
    EXPECT_EQ(elsewhere.load(), 0);
}

// Every job of a run is on its own pool thread at once (the jobs meet before
// any returns), whether the threads were asleep after a pause longer than
// their spin, parked under a smaller worker count, or busy a moment ago.
TEST_F(Bands, EveryWorkerServesAfterSleepingOrBeingParked) {
    using Clock = std::chrono::steady_clock;
    for (uint32_t workers : {4u, 16u, 2u, 16u, 1u, 8u}) {
        platform_set_workers(workers);
        for (int pause = 0; pause < 2; ++pause) {
            if (pause) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            BandPlan p;
            p.rows = workers;
            p.chunk = 0;  // one range per job
            p.jobs = workers;
            p.inlineOneJob = false;  // one job too on a pool thread
            std::atomic<uint32_t> arrived{0};
            std::atomic<uint32_t> threads{0};  // bit per pool thread seen
            std::atomic<bool> met{true};
            orv::runBands(p, [&](const Band&) {
                const int t = platform_pool_thread_index();
                if (t >= 0) threads.fetch_or(1u << t);
                arrived.fetch_add(1);
                const auto until = Clock::now() + std::chrono::seconds(10);
                while (arrived.load() < workers)
                    if (Clock::now() > until) {
                        met = false;
                        return;
                    }
            });
            EXPECT_TRUE(met.load()) << workers << " workers, pause " << pause;
            EXPECT_EQ(threads.load(), (1u << workers) - 1) << workers << " workers";
        }
    }
}

// Per-worker scratch is one block of jobs x bytes per worker. When that total
// does not fit the allocator's 32-bit size, the runner must not hand out
// slices of a smaller block (here 16 x (2^28 + 128) would wrap to 2048
// bytes): it reports that nothing ran. A total that fits is allocated.
TEST_F(Bands, ScratchTotalBeyond32BitsIsRefused) {
    struct Case {
        uint32_t perWorker, jobs;
        bool fits;
    } cases[] = {
        {(1u << 28) + 128, 16, false},
        {1u << 30, 4, false},
        {1u << 20, 4, true},
    };
    for (const Case& c : cases) {
        platform_reset();
        platform_set_workers(c.jobs);
        orv::BandPlan p;
        p.rows = 40;
        p.chunk = 20;
        p.jobs = c.jobs;
        p.scratchPerWorker = c.perWorker;
        std::atomic<int> calls{0};
        // The band touches nothing: a wrapped block must not be written here.
        const orv::BandResult r = orv::runBands(p, [&](const orv::Band&) { calls++; });
        EXPECT_EQ(r.ran, c.fits) << c.jobs << " x " << c.perWorker << " bytes";
        EXPECT_EQ(calls.load() > 0, c.fits) << c.jobs << " x " << c.perWorker << " bytes";
    }
}

}  // namespace

namespace {

// ---- the named plans ----

struct NamedPlanCase {
    const char* name;
    orv::BandPlan (*make)(const orv::WmuReservation& res);
    int32_t units;
    Lock lock;
    bool skip, perChunk, hasInfo;
};

BandPlan poolOf(const orv::WmuReservation&) { return BandPlan::pool("f.cpp", 90, 7); }
BandPlan wmuOf(const orv::WmuReservation& res) { return BandPlan::wmu("f.cpp", res, 90, 7, "w %d %d", 2); }
BandPlan skipOf(const orv::WmuReservation& res) { return BandPlan::wmuOrSkip("f.cpp", res, 90, 7, "w %d %d", 2); }
BandPlan perChunkOf(const orv::WmuReservation& res) { return BandPlan::wmuPerChunk("f.cpp", res, 90, 7, "w %d %d", 2); }

class NamedPlans : public orvt::PlatformTest, public ::testing::WithParamInterface<NamedPlanCase> {};

// What each plan sets, with and without units; and that every row is still
// computed once when every lock fails.
TEST_P(NamedPlans, FieldsAndEveryRowWhenLocksFail) {
    const NamedPlanCase c = GetParam();
    platform_set_workers(3);
    platform_set_threads(2);
    platform_set_units(c.units);
    orv::WmuReservation res;
    const BandPlan p = c.make(res);
    EXPECT_STREQ(p.file, "f.cpp");
    EXPECT_EQ(p.rows, 90u);
    EXPECT_EQ(p.chunk, 7u);
    EXPECT_EQ(p.jobs, c.hasInfo && c.units ? 2u : 3u);  // the reservation's threads when it has units
    EXPECT_EQ(p.lock, c.lock);
    EXPECT_EQ(p.info, c.hasInfo ? &res.info : nullptr);
    EXPECT_EQ(p.skipWithoutLock, c.skip);
    EXPECT_EQ(p.lockPerChunk, c.perChunk);
    EXPECT_TRUE(p.inlineOneJob);
    if (c.hasInfo) {
        EXPECT_STREQ(p.lockWarning, "w %d %d");
        EXPECT_EQ(p.lockWarningLevel, 2);
    }
    platform_fail_lock_modes(6);
    Seen seen(p.rows);
    orvt::LogCapture log;
    const auto r = orv::runBands(p, [&](const Band& b) { seen(b); });
    EXPECT_TRUE(seen.eachOnce());
    const uint64_t chunks = (90 + 6) / 7;
    const uint64_t refusals = !c.hasInfo || !c.units ? 0 : c.perChunk ? chunks : p.jobs;
    EXPECT_EQ(r.workersWithoutLock, refusals);
    EXPECT_EQ(log.count("w -1 " + std::to_string(c.units), 2), refusals) << log.dump();
    if (c.skip) {  // the jobs leave every chunk to the coordinator
        for (const auto& b : seen.bands) EXPECT_EQ(b.worker, p.jobs);
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, NamedPlans,
    ::testing::Values(NamedPlanCase{"Pool", poolOf, 4, Lock::None, false, false, false},
                      NamedPlanCase{"Wmu", wmuOf, 4, Lock::Mode128Then64, false, false, true},
                      NamedPlanCase{"WmuNoUnits", wmuOf, 0, Lock::Mode128Then64, false, false, true},
                      NamedPlanCase{"WmuOrSkip", skipOf, 4, Lock::Mode128Then64, true, false, true},
                      // Without units nothing is locked and no job skips.
                      NamedPlanCase{"WmuOrSkipNoUnits", skipOf, 0, Lock::Mode128Then64, false, false, true},
                      NamedPlanCase{"WmuPerChunk", perChunkOf, 4, Lock::Mode128Then64, false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Bands, PoolPlanIsThePoolConstructor) {
    platform_set_workers(5);
    const BandPlan a = orv::poolPlan("f.cpp", 33, 4), b = BandPlan::pool("f.cpp", 33, 4);
    EXPECT_EQ(a.jobs, 5u);
    EXPECT_EQ(a.jobs, b.jobs);
    EXPECT_EQ(a.rows, b.rows);
    EXPECT_EQ(a.chunk, b.chunk);
    EXPECT_EQ(a.lock, Lock::None);
}

// ---- the per-chunk lock ----

struct PerChunkCase {
    uint32_t workers;
    uint32_t failModes;  // platform_fail_lock_modes
    uint32_t refuseNth;  // platform_refuse_submit
    bool helps;          // the coordinator takes chunks beside the workers
};

class PerChunkLocks : public orvt::PlatformTest, public ::testing::WithParamInterface<PerChunkCase> {};

// One lock request (or two, when the 128-byte mode fails) per chunk wherever
// it runs, the workers' and the coordinator's alike, each released after its
// chunk; no lock is held between chunks, and every row is computed once.
TEST_P(PerChunkLocks, OneLockPerChunk) {
    const PerChunkCase c = GetParam();
    platform_set_workers(c.workers);
    platform_fail_lock_modes(c.failModes);
    if (c.refuseNth) platform_refuse_submit(c.refuseNth);
    orv::WmuReservation res;
    BandPlan p = BandPlan::wmuPerChunk("f.cpp", res, 95, 10, "chunk without lock %d %d");
    p.coordinatorHelps = c.helps;
    Seen seen(p.rows);
    std::atomic<int> wrong{0};
    orvt::LogCapture log;
    const auto r = orv::runBands(p, [&](const Band& b) {
        if (platform_held_vlen() != (b.vlen > 0 ? b.vlen : 0)) wrong++;
        seen(b);
    });
    EXPECT_TRUE(seen.eachOnce());
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(seen.bands.size(), 10u);
    const auto k = orvt::counts();
    const bool granted = c.failModes != 6;
    EXPECT_EQ(k.lockRequests[2], 10u);
    EXPECT_EQ(k.lockRequests[1], c.failModes & 4 ? 10u : 0u);
    EXPECT_EQ(k.locks, granted ? 10u : 0u);
    EXPECT_EQ(k.unlocks, k.locks);
    EXPECT_EQ(r.workersWithoutLock, granted ? 0u : 10u);
    EXPECT_EQ(log.count("chunk without lock -1 4", 3), granted ? 0u : 10u) << log.dump();
    for (const auto& b : seen.bands) EXPECT_EQ(b.vlen > 0, granted);
}

INSTANTIATE_TEST_SUITE_P(All, PerChunkLocks,
                         ::testing::Values(PerChunkCase{1, 0, 0, false}, PerChunkCase{3, 0, 0, false},
                                           PerChunkCase{3, 1u << 2, 0, false}, PerChunkCase{3, 6, 0, false},
                                           PerChunkCase{3, 0, 2, false}, PerChunkCase{3, 0, 0, true},
                                           PerChunkCase{1, 6, 0, false}, PerChunkCase{4, 6, 1, true}));

// ---- the runner's options ----

// The coordinator's help in a plan with a lock: with helpsBesideLocks it
// takes chunks without a context beside the workers (here the workers wait
// for one of its chunks, so it must take some); without it every chunk is a
// worker's.
TEST_F(Bands, HelpsBesideLocks) {
    using Clock = std::chrono::steady_clock;
    for (bool beside : {true, false}) {
        platform_reset();
        platform_set_workers(3);
        orv::WmuReservation res;
        BandPlan p = BandPlan::wmu("f.cpp", res, 300, 10);
        p.coordinatorHelps = true;
        p.helpsBesideLocks = beside;
        std::atomic<bool> coordinatorTook{false};
        Seen seen(p.rows);
        orv::runBands(p, [&](const Band& b) {
            if (b.worker == p.jobs) {
                coordinatorTook = true;
            } else if (beside) {
                const auto until = Clock::now() + std::chrono::seconds(10);
                while (!coordinatorTook.load() && Clock::now() < until) std::this_thread::yield();
            }
            seen(b);
        });
        EXPECT_TRUE(seen.eachOnce());
        EXPECT_EQ(coordinatorTook.load(), beside);
        for (const auto& b : seen.bands) {
            if (b.worker == p.jobs) {
                EXPECT_LE(b.vlen, 0);
            } else {
                EXPECT_EQ(b.vlen, 128);
            }
        }
    }
}

// The lock warning's arguments and path: (result, units) on the plain path,
// on the runtime path with lockWarningRuntime, or the worker's index with
// lockWarningIndex.
TEST_F(Bands, LockWarningArgumentsAndPath) {
    struct Case {
        const char* what;
        bool runtime, index;
        int level;
        std::vector<std::string> texts;  // one per job, in any order
        int via;                         // 2: the runtime path
    } cases[] = {
        {"plain", false, false, 3, {"lock -1 4", "lock -1 4", "lock -1 4"}, 1},
        {"runtime", true, false, 2, {"lock -1 4", "lock -1 4", "lock -1 4"}, 2},
        {"index", false, true, 3, {"lock 0", "lock 1", "lock 2"}, 1},
    };
    for (const Case& c : cases) {
        platform_reset();
        platform_set_workers(3);
        platform_fail_lock_threads(0xffffffffu);
        orv::WmuReservation res;
        BandPlan p = BandPlan::wmu("f.cpp", res, 60, 20, c.index ? "lock %d" : "lock %d %d", c.level);
        p.lockWarningRuntime = c.runtime;
        p.lockWarningIndex = c.index;
        orvt::LogCapture log;
        orv::runBands(p, [](const Band&) {});
        std::multiset<std::string> got, want(c.texts.begin(), c.texts.end());
        for (const auto& rec : log.records()) {
            if (std::string(rec.text).rfind("lock ", 0) != 0) continue;
            got.insert(rec.text);
            EXPECT_EQ(rec.level, c.level) << c.what;
            EXPECT_EQ(rec.via, c.via) << c.what;
            EXPECT_STREQ(rec.file, "f.cpp") << c.what;
        }
        EXPECT_EQ(got, want) << c.what << "\n" << log.dump();
    }
}

}  // namespace
