#include "orv_job.h"

#include <atomic>
#include <optional>

#include "orv_affinity.h"
#include "orv_log.h"
#include "orv_mem.h"

namespace orv {

uint32_t poolWorkers() {
    const uint32_t n = __atomic_load_n(&karvo_num_workers, __ATOMIC_RELAXED);  // a test may set it meanwhile
    return n ? n : 1;
}

WmuReservation::WmuReservation(uint8_t mode) : info{} {
    info.mode = mode;
    karvo_wmu_prepare_mt_job(&info);
}

WmuReservation::~WmuReservation() { karvo_wmu_cleanup_mt_job(&info); }

uint32_t WmuReservation::jobs() const {
    if (hasUnits() && info.numThreads > 0) return static_cast<uint32_t>(info.numThreads);
    return poolWorkers();
}

namespace {

struct BandRecord {
    karvo_synctoken* token;
    // The counters have a cache line of their own: workers take chunks
    // while the rest of the record is only read.
    alignas(64) std::atomic<uint32_t> workerIndex{0};
    std::atomic<uint32_t> nextChunk{0};
    alignas(64) char pad_[1];
    std::atomic<uint32_t> withoutLock{0};
    std::atomic<uint64_t> skippedRanges{0};  // static ranges left by workers without a context
    const BandPlan* plan;
    BandFn fn;
    void* ctx;
    uint8_t* scratch;
    uint32_t numChunks;
    ChunkAffinity* affinity = nullptr;
};

// Rows of chunk k: fixed chunks, or one static range per job.
inline bool chunkRows(const BandPlan& p, uint32_t k, uint32_t& first, uint32_t& count) {
    if (p.chunk) {
        const uint64_t f = uint64_t(k) * p.chunk;
        if (f >= p.rows) return false;
        first = static_cast<uint32_t>(f);
        count = p.rows - first < p.chunk ? p.rows - first : p.chunk;
        return true;
    }
    if (k >= p.jobs) return false;
    const uint32_t per = p.rows / p.jobs;
    first = k * per;
    count = k + 1 == p.jobs ? p.rows - first : per;
    return count != 0;
}

int lockContext(const BandPlan& p) {
    switch (p.lock) {
    case Lock::None:
        return 0;
    case Lock::Mode128Then64: {
        int r = karvo_wmu_lock(2, 0);
        return r > 0 ? r : karvo_wmu_lock(1, 0);
    }
    case Lock::Mode128:
        return karvo_wmu_lock(2, 0);
    case Lock::Prepared:
        return karvo_wmu_lock(static_cast<int>(p.info->mode & 0xff), 1);
    }
    return -1;
}

// The context of a job as the plan asks for it (0 when it asks for none);
// a refusal is counted and warned about as the plan says.
int jobContext(const BandPlan& p, uint32_t index, std::atomic<uint32_t>& withoutLock) {
    int vlen = 0;
    const bool wantLock = p.lock != Lock::None && p.info && p.info->numUnits > 0;
    if (wantLock) {
        vlen = lockContext(p);
        if (vlen <= 0) {
            withoutLock.fetch_add(1, std::memory_order_relaxed);
            if (p.lockWarning && p.lockWarningIndex) {
                ORV_LOG_AT(p.file, __LINE__, p.lockWarningLevel, p.lockWarning, int(index));
            } else if (p.lockWarning) {
                if (p.lockWarningRuntime)
                    ORV_LOG_RT_AT(p.file, __LINE__, p.lockWarningLevel, p.lockWarning, vlen, p.info->numUnits);
                else
                    ORV_LOG_AT(p.file, __LINE__, p.lockWarningLevel, p.lockWarning, vlen, p.info->numUnits);
            }
        }
    }
    return vlen;
}

// Calls fn on one chunk; a plan that locks per chunk asks for the chunk's
// context first (the band carries its result) and releases it after.
inline void callChunk(const BandPlan& p, BandFn fn, void* ctx, Band b, std::atomic<uint32_t>& withoutLock) {
    if (!p.lockPerChunk) {
        fn(ctx, b);
        return;
    }
    b.vlen = jobContext(p, b.worker, withoutLock);
    fn(ctx, b);
    if (b.vlen > 0) karvo_wmu_unlock();
}

// The rows of the next chunk a thread of the run takes, or false when none
// is left.
bool nextChunkRows(BandRecord& rec, uint32_t& first, uint32_t& count) {
    const BandPlan& p = *rec.plan;
    const uint32_t k = rec.nextChunk.fetch_add(1, std::memory_order_relaxed);
    if (!chunkRows(p, k, first, count)) return false;
    if (rec.affinity) chunkRows(p, rec.affinity->claim(k), first, count);
    return true;
}

void bandWorker(void* arg) {
    auto* rec = static_cast<BandRecord*>(arg);
    const BandPlan& p = *rec->plan;
    const uint32_t index = rec->workerIndex.fetch_add(1, std::memory_order_relaxed);
    uint8_t* slice = rec->scratch ? rec->scratch + size_t(index) * p.scratchPerWorker : nullptr;
    const int vlen = p.lockPerChunk ? 0 : jobContext(p, index, rec->withoutLock);

    if (vlen <= 0 && p.skipWithoutLock && !p.lockPerChunk) {
        if (!p.chunk && index < 64) rec->skippedRanges.fetch_or(uint64_t(1) << index, std::memory_order_relaxed);
    } else {
        if (p.chunk) {
            uint32_t first, count;
            while (nextChunkRows(*rec, first, count))
                callChunk(p, rec->fn, rec->ctx, Band{first, count, index, vlen, slice}, rec->withoutLock);
        } else {
            uint32_t first, count;
            if (chunkRows(p, index, first, count))
                callChunk(p, rec->fn, rec->ctx, Band{first, count, index, vlen, slice}, rec->withoutLock);
        }
    }

    if (vlen > 0) karvo_wmu_unlock();
    karvo_worker_pool_synctoken_jobdone(rec->token);
}

}  // namespace

BandResult runBandsImpl(const BandPlan& p, BandFn fn, void* ctx) {
    BandResult res;
    const uint32_t jobs = p.jobs ? p.jobs : 1;
    BandPlan plan = p;
    plan.jobs = jobs;

    ScopedBlock scratch;
    if (plan.scratchPerWorker) {
        const uint64_t bytes = uint64_t(plan.scratchPerWorker) * jobs;
        if (bytes > UINT32_MAX) return res;  // more than the allocator can describe
        scratch = ScopedBlock(uint32_t(bytes), 128);
        if (!scratch) return res;
    }

    if (plan.inlineOneJob && jobs == 1) {
        // The one job on the coordinator: its chunks in order, under the
        // plan's context (without one, the chunks are computed all the same).
        std::atomic<uint32_t> withoutLock{0};
        const int vlen = plan.lockPerChunk ? 0 : jobContext(plan, 0, withoutLock);
        uint32_t first, count;
        for (uint32_t k = 0; chunkRows(plan, k, first, count); ++k)
            callChunk(plan, fn, ctx, Band{first, count, 0, vlen > 0 ? vlen : 0, scratch.get()}, withoutLock);
        if (vlen > 0) karvo_wmu_unlock();
        res.ran = true;
        res.workersWithoutLock = withoutLock.load(std::memory_order_relaxed);
        return res;
    }

    // The token on lines of its own: every worker decrements it while the
    // coordinator polls it.
    alignas(64) karvo_synctoken token;
    karvo_worker_pool_synctoken_init(&token, jobs);
    BandRecord rec;
    rec.token = &token;
    rec.plan = &plan;
    rec.fn = fn;
    rec.ctx = ctx;
    rec.scratch = scratch.get();
    std::optional<ChunkAffinity> affinity;
    if (plan.affinity && plan.chunk) rec.affinity = &affinity.emplace(uint32_t((uint64_t(plan.rows) + plan.chunk - 1) / plan.chunk));
    for (uint32_t j = 0; j < jobs; ++j) {
        if (karvo_worker_pool_submit(bandWorker, &rec) != 0) {
            // The refused job will never signal: signal for it.
            ++res.refused;
            karvo_worker_pool_synctoken_jobdone(&token);
        }
    }
    if (plan.coordinatorHelps && plan.chunk &&
        (plan.lock == Lock::None || plan.helpsBesideLocks || plan.lockPerChunk) && !rec.scratch) {
        // The coordinator's chunks carry the leftovers' index.
        uint32_t first, count;
        while (nextChunkRows(rec, first, count))
            callChunk(plan, fn, ctx, Band{first, count, jobs, 0, nullptr}, rec.withoutLock);
    }
    karvo_worker_pool_synctoken_wait(&token);
    res.ran = true;

    // Work that no job took: refused submissions, or workers that took no
    // rows without a context. The coordinator computes it without a context
    // (or under the chunk's own, when the plan locks per chunk).
    uint8_t* slice = rec.scratch;
    if (plan.chunk) {
        uint32_t first, count;
        while (nextChunkRows(rec, first, count))
            callChunk(plan, fn, ctx, Band{first, count, jobs, 0, slice}, rec.withoutLock);
    } else {
        const uint64_t skipped = rec.skippedRanges.load(std::memory_order_relaxed);
        for (uint32_t k = 0; k < jobs; ++k) {
            const bool taken = k < rec.workerIndex.load(std::memory_order_relaxed);
            if (taken && !(k < 64 && (skipped >> k & 1))) continue;
            uint32_t first, count;
            if (chunkRows(plan, k, first, count))
                callChunk(plan, fn, ctx, Band{first, count, jobs, 0, slice}, rec.withoutLock);
        }
    }
    res.workersWithoutLock = rec.withoutLock.load(std::memory_order_relaxed);
    return res;
}

}  // namespace orv
