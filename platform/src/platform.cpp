// The platform stand-in: worker pool and tokens, WMU reservation and
// contexts, debug log, heap, WMEM, mutexes and barriers, cycle counter.
//
// Built three times: in full, without MUV_debug_runtime (PLATFORM_NO_RUNTIME_LOG)
// and without both formatted loggers (PLATFORM_NO_FORMATTED_LOG).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "karvo.h"
#include "muv.h"
#include "ostrel.h"
#include "platform_control.h"
#include "wrapheap.h"

#define PLATFORM_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kMaxWorkers = 16;

uint32_t workersFromEnvironment() {
    const char* v = std::getenv("KARVO_NUM_WORKERS");
    if (!v || !*v) return 4;
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    if (*end != '\0' || n < 1) return 4;
    return n > long(kMaxWorkers) ? kMaxWorkers : uint32_t(n);
}

// ---- controls and counters ----

// Read on every call, written by tests only.
struct Controls {
    std::atomic<int32_t> units{4};
    std::atomic<int32_t> threads{0};
    std::atomic<uint32_t> grantedMode{2};
    std::atomic<uint32_t> contexts{kMaxWorkers};
    std::atomic<uint32_t> failModes{0};
    std::atomic<uint32_t> failThreads{0};
    std::atomic<uint32_t> refuseSubmitAt{0};
    std::atomic<uint32_t> heapRefuseAt{0};
    std::atomic<int> heapRefuseAll{0};
    std::atomic<int> heapFill{0};
    std::atomic<int> logThreshold{3};
    std::atomic<uint32_t> wmemSize{256 * 1024};
    std::atomic<int> wmemRefuse{0};
    std::atomic<int> wmemReleaseError{0};
    std::atomic<uint64_t> wmemRequests{0};
};
Controls g_ctl;

// Written on every submission (and every heap request while a refusal is
// armed): apart from the controls the workers read.
struct alignas(64) Sequences {
    std::atomic<uint32_t> submit{0};
    std::atomic<uint32_t> heap{0};
};
Sequences g_seq;

thread_local int t_poolIndex = -1;
thread_local int t_heldVlen = 0;
thread_local int t_lockDepth = 0;

// One set of counters per pool thread and one for every other thread, each
// on lines of its own, so the workers of a call count their locks side by
// side; a read sums them.
struct alignas(64) Counts {
    std::atomic<uint64_t> prepares{0}, cleanups{0}, submits{0}, refused{0}, locks{0}, lockFails{0}, unlocks{0};
    std::atomic<uint64_t> lockRequests[3] = {0, 0, 0};
    std::atomic<uint64_t> flaggedLocks{0};
};
Counts g_counts[kMaxWorkers + 1];

Counts& counts() { return g_counts[t_poolIndex >= 0 ? uint32_t(t_poolIndex) : kMaxWorkers]; }

std::atomic<int64_t> g_liveBlocks{0};
std::atomic<int64_t> g_wmemLive{0};
alignas(64) std::atomic<uint32_t> g_heldContexts{0};

// ---- pool ----
//
// No lock lies on the way of a call. Jobs wait in a ring of cells that a
// push and a pop each claim with one compare-and-swap on a position of their
// own (producers and consumers do not meet on one line, and nobody waits for
// a preempted lock holder). Idle workers and waiting coordinators spin
// briefly before they sleep on a futex word: waking a sleeping thread costs
// tens of microseconds, more than a band of rows. Submissions and finished
// tokens wake sleepers only when there are any, through words of the pool,
// so a finished token's memory is last touched by the decrement that
// finishes it. Threads with an index at or above the active worker count are
// parked on the active count itself and take no jobs: a pool that once had
// more workers keeps its extra threads parked, so the same threads (and
// their caches) serve every call, and they are not woken by every
// submission.

struct Job {
    karvo_worker_fn fn;
    void* arg;
};

constexpr auto kSpin = std::chrono::microseconds(100);

inline void cpuRelax() { __builtin_ia32_pause(); }

// Spins until pred() holds or kSpin has passed; true when it holds.
template <class Pred>
bool spinFor(Pred&& pred) {
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (unsigned i = 0;; ++i) {
        if (pred()) return true;
        cpuRelax();
        if ((i & 63) == 63 && std::chrono::steady_clock::now() > until) return false;
    }
}

// A bounded queue of many producers and consumers (after D. Vyukov's): each
// cell holds the position it is ready for, a producer when it equals the
// push position, a consumer when it is one past the pop position; the one
// that wins the position's compare-and-swap fills or empties the cell and
// moves its mark on by one lap.
class JobQueue {
public:
    JobQueue() {
        for (size_t i = 0; i < kCells; ++i) cells_[i].ready.store(i, std::memory_order_relaxed);
    }

    // False when the ring is full.
    bool tryPush(const Job& j) {
        size_t pos = tail_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& c = cells_[pos % kCells];
            const intptr_t d = intptr_t(c.ready.load(std::memory_order_acquire) - pos);
            if (d == 0) {
                // Sequentially consistent: a sleeping worker's test of
                // pending() is ordered against it.
                if (tail_.compare_exchange_weak(pos, pos + 1)) {
                    c.job = j;
                    c.ready.store(pos + 1, std::memory_order_release);
                    return true;
                }
            } else if (d < 0) {
                return false;
            } else {
                pos = tail_.load(std::memory_order_relaxed);
            }
        }
    }

    // False when no job is ready.
    bool tryPop(Job& j) {
        size_t pos = head_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& c = cells_[pos % kCells];
            const intptr_t d = intptr_t(c.ready.load(std::memory_order_acquire) - (pos + 1));
            if (d == 0) {
                if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    j = c.job;
                    c.ready.store(pos + kCells, std::memory_order_release);
                    return true;
                }
            } else if (d < 0) {
                return false;
            } else {
                pos = head_.load(std::memory_order_relaxed);
            }
        }
    }

    // A job is queued or being pushed.
    bool pending() const { return tail_.load() != head_.load(); }

private:
    static constexpr size_t kCells = 1024;
    struct alignas(64) Cell {
        std::atomic<size_t> ready;
        Job job;
    };
    Cell cells_[kCells];
    alignas(64) std::atomic<size_t> tail_{0};
    alignas(64) std::atomic<size_t> head_{0};
};

// A word that sleepers wait on and wakers bump, with a count of its
// sleepers so that a waker makes no system call when nobody sleeps. The
// sequentially consistent order of (sleepers up, read the word, test the
// condition) against (make the condition true, read sleepers, bump) means a
// sleeper either sees the condition or is woken.
struct WakeWord {
    alignas(64) std::atomic<uint32_t> word{0};
    std::atomic<uint32_t> sleepers{0};

    template <class Pred>
    void sleepUnless(Pred&& pred) {
        sleepers.fetch_add(1);
        const uint32_t w = word.load();
        if (!pred()) word.wait(w);
        sleepers.fetch_sub(1);
    }
    void wakeAll() {
        if (sleepers.load() == 0) return;
        word.fetch_add(1);
        word.notify_all();
    }
};

struct Pool {
    JobQueue queue;
    WakeWord work;                         // idle active workers sleep here
    WakeWord done;                         // coordinators outside the pool sleep here
    alignas(64) std::atomic<uint32_t> active{0};  // threads below this index take jobs
    std::atomic<uint32_t> started{0};
    std::mutex startLock;                  // starting threads

    // Starts threads up to n and makes the first n the active ones.
    void serveWith(uint32_t n) {
        if (started.load(std::memory_order_acquire) < n) {
            std::lock_guard<std::mutex> g(startLock);
            for (uint32_t i = started.load(std::memory_order_relaxed); i < n; ++i)
                std::thread([this, i] { run(int(i)); }).detach();
            if (started.load(std::memory_order_relaxed) < n) started.store(n, std::memory_order_release);
        }
        if (active.load(std::memory_order_relaxed) != n) {
            active.store(n);
            active.notify_all();
        }
    }

    // A full ring (never met in practice: 1024 jobs in flight) is waited out;
    // a pool thread runs queued jobs meanwhile, so nested use cannot stall.
    void push(const Job& j) {
        while (!queue.tryPush(j)) {
            Job other;
            if (t_poolIndex >= 0 && queue.tryPop(other))
                other.fn(other.arg);
            else
                std::this_thread::yield();
        }
        work.wakeAll();
    }

    bool serves(int index) const { return uint32_t(index) < active.load(); }

    void run(int index) {
        t_poolIndex = index;
        for (;;) {
            const uint32_t a = active.load();
            if (uint32_t(index) >= a) {  // parked until the active count changes
                active.wait(a);
                continue;
            }
            Job j;
            if (spinFor([&] { return serves(index) && queue.tryPop(j); })) {
                j.fn(j.arg);
                continue;
            }
            work.sleepUnless([&] { return !serves(index) || queue.pending(); });
        }
    }
};

Pool& pool() {
    static Pool* p = new Pool;  // lives for the process; its threads are never joined
    return *p;
}

struct Token {
    std::atomic<int64_t> remaining;
};
static_assert(sizeof(Token) <= sizeof(karvo_synctoken), "token layout");

Token* token(karvo_synctoken* t) { return reinterpret_cast<Token*>(t->opaque); }

// ---- log ----

struct LogStore {
    std::mutex m;
    std::atomic<bool> capture{false};  // written under m; read without it to filter
    std::vector<platform_log_record> records;
};
LogStore& logStore() {
    static LogStore* s = new LogStore;
    return *s;
}

void emit(int via, int level, const char* file, int line, const char* text) {
    LogStore& s = logStore();
    {
        std::lock_guard<std::mutex> g(s.m);
        if (s.capture) {
            platform_log_record r{};
            r.level = level;
            std::snprintf(r.file, sizeof r.file, "%s", file ? file : "");
            r.line = line;
            std::snprintf(r.text, sizeof r.text, "%s", text ? text : "");
            r.via = via;
            s.records.push_back(r);
        }
    }
    const int effective = level > 32 ? level - 32 : level;
    if (effective >= g_ctl.logThreshold.load(std::memory_order_relaxed))
        std::fprintf(stderr, "[orvik %d] %s:%d: %s\n", level, file ? file : "", line, text ? text : "");
}

void* poison(void* p, size_t n) {
    if (p && g_ctl.heapFill.load(std::memory_order_relaxed)) std::memset(p, 0xCD, n);
    return p;
}

bool heapRefuses() {
    if (g_ctl.heapRefuseAll.load()) return true;
    const uint32_t at = g_ctl.heapRefuseAt.load();
    if (!at) return false;
    const uint32_t seq = g_seq.heap.fetch_add(1) + 1;
    if (seq == at) {
        g_ctl.heapRefuseAt.store(0);
        return true;
    }
    return false;
}

struct Barrier {
    std::mutex m;
    std::condition_variable cv;
    uint32_t count, waiting, generation;
};
static_assert(sizeof(Barrier) <= sizeof(ostrel_barrier), "barrier layout");
static_assert(sizeof(std::mutex) <= sizeof(ostrel_mutex), "mutex layout");

}  // namespace

// ======================= karvo =======================

extern "C" {
__attribute__((visibility("default"))) uint32_t karvo_num_workers = workersFromEnvironment();

namespace {
// The worker count as the pool and the reservation read it: tests set it
// while other threads may read it.
uint32_t workers() { return __atomic_load_n(&karvo_num_workers, __ATOMIC_RELAXED); }
}  // namespace
}

PLATFORM_API int karvo_wmu_prepare_mt_job(orvWmuInfo* info) {
    counts().prepares++;
    if (!info) return -1;
    const int32_t units = g_ctl.units.load();
    uint32_t mode = info->mode & 0xff;
    if (mode != 1 && mode != 2) mode = g_ctl.grantedMode.load() == 1 ? 1 : 2;
    info->platform = 0x4b52564fu;
    info->numUnits = units > 0 ? units : 0;
    info->mode = (info->mode & ~0xffu) | mode;
    info->VLEN = units > 0 ? (mode == 1 ? 64 : 128) : 0;
    const int32_t threads = g_ctl.threads.load();
    info->numThreads = threads > 0 ? threads : int32_t(workers());
    return 0;
}

PLATFORM_API int karvo_wmu_cleanup_mt_job(orvWmuInfo* info) {
    counts().cleanups++;
    return info ? 0 : -1;
}

PLATFORM_API int karvo_wmu_lock(int mode, int flag) {
    if (mode >= 0 && mode <= 2) counts().lockRequests[mode]++;
    if (flag) counts().flaggedLocks++;
    if (t_lockDepth > 0) {  // a nested job on a thread that already holds a context
        ++t_lockDepth;
        counts().locks++;
        return t_heldVlen;
    }
    const int m = mode == 0 ? int(g_ctl.grantedMode.load() == 1 ? 1 : 2) : mode;
    const uint32_t threadBit = t_poolIndex >= 0 ? (1u << (t_poolIndex & 31)) : (1u << 31);
    const bool injected = (m != 1 && m != 2) || (g_ctl.failModes.load() & (1u << m)) ||
                          (g_ctl.failThreads.load() & threadBit);
    if (injected) {
        counts().lockFails++;
        return -1;
    }
    uint32_t held = g_heldContexts.load();
    do {
        if (held >= g_ctl.contexts.load()) {
            counts().lockFails++;
            return -2;
        }
    } while (!g_heldContexts.compare_exchange_weak(held, held + 1));
    t_heldVlen = m == 1 ? 64 : 128;
    t_lockDepth = 1;
    counts().locks++;
    return t_heldVlen;
}

PLATFORM_API int karvo_wmu_unlock(void) {
    if (t_lockDepth <= 0) return -1;
    counts().unlocks++;
    if (--t_lockDepth == 0) {
        t_heldVlen = 0;
        g_heldContexts.fetch_sub(1);
    }
    return 0;
}

PLATFORM_API int karvo_worker_pool_submit(karvo_worker_fn worker, void* arg) {
    const uint32_t seq = g_seq.submit.fetch_add(1) + 1;
    const uint32_t at = g_ctl.refuseSubmitAt.load();
    if (!worker || (at && seq == at)) {
        counts().refused++;
        return -1;
    }
    counts().submits++;
    Pool& p = pool();
    uint32_t want = workers();
    if (want < 1) want = 1;
    const int32_t threads = g_ctl.threads.load();
    if (threads > int32_t(want)) want = uint32_t(threads);
    p.serveWith(want);
    p.push(Job{worker, arg});
    return 0;
}

PLATFORM_API int karvo_worker_pool_available(void) { return 1; }

PLATFORM_API void karvo_worker_pool_synctoken_init(karvo_synctoken* t, uint32_t jobs) {
    new (t->opaque) Token;
    token(t)->remaining.store(jobs, std::memory_order_release);
}

PLATFORM_API void karvo_worker_pool_synctoken_jobdone(karvo_synctoken* t) {
    // The decrement is the last touch of the token: the coordinator may
    // return, and the token go, as soon as it sees the count reach zero.
    if (token(t)->remaining.fetch_sub(1) <= 1) pool().done.wakeAll();
}

PLATFORM_API void karvo_worker_pool_synctoken_wait(karvo_synctoken* t) {
    Pool& p = pool();
    Token* tk = token(t);
    auto finished = [&] { return tk->remaining.load() <= 0; };
    if (t_poolIndex >= 0) {
        // A pool worker that waits runs queued jobs meanwhile, so nested use
        // of the pool never deadlocks.
        while (!finished()) {
            Job j;
            if (p.queue.tryPop(j))
                j.fn(j.arg);
            else
                std::this_thread::yield();
        }
        return;
    }
    if (spinFor(finished)) return;
    while (!finished()) p.done.sleepUnless(finished);
}

// ======================= MUV =======================

PLATFORM_API int MUV_debug(const char* text, int level, const char* file, int line) {
    emit(0, level, file, line, text);
    return 0;
}

#if !defined(PLATFORM_NO_FORMATTED_LOG)
PLATFORM_API int MUV_debug_v2(int level, const char* file, int line, const char* fmt, ...) {
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    emit(1, level, file, line, text);
    return 0;
}
#if !defined(PLATFORM_NO_RUNTIME_LOG)
PLATFORM_API int MUV_debug_runtime(int level, const char* file, int line, const char* fmt, ...) {
    // Runtime messages are filtered before they are formatted.
    if (!logStore().capture.load() && level < g_ctl.logThreshold.load(std::memory_order_relaxed)) return 0;
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    emit(2, level, file, line, text);
    return 0;
}
#endif
#endif

PLATFORM_API uint64_t MUV_perf_get_pcycles(void) {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

PLATFORM_API void* MUV_request_WMEM(uint32_t size, uint32_t flags) {
    (void)flags;
    g_ctl.wmemRequests++;
    if (g_ctl.wmemRefuse.load() || !size || size > g_ctl.wmemSize.load() || g_wmemLive.load() > 0) return nullptr;
    void* p = nullptr;
    if (posix_memalign(&p, 128, size ? size : 1) != 0) return nullptr;
    g_wmemLive++;
    return poison(p, size);
}

PLATFORM_API int MUV_release_WMEM(void* block) {
    if (!block) return -1;
    std::free(block);
    g_wmemLive--;
    return g_ctl.wmemReleaseError.load();
}

// ======================= heap =======================

namespace {

// Large blocks freed to the heap are kept for the next requests of about
// their size, as a DSP heap keeps its memory: the C library would hand
// blocks of this size back to the system on every free and fault them in
// again page by page on the next call that asks for its scratch. Builds
// under a sanitizer free every block, so that use after free is caught.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kKeepBlocks = false;
#else
constexpr bool kKeepBlocks = true;
#endif
constexpr size_t kKeptMin = size_t(128) << 10;  // smaller blocks come from the C library's own lists
constexpr size_t kKeptBytes = size_t(64) << 20;  // kept at the most, in all
constexpr size_t kKeptCount = 8;

struct KeptBlocks {
    std::mutex m;
    struct Block {
        void* p;
        size_t size;
    } blocks[kKeptCount];
    size_t count = 0, bytes = 0;

    // A kept block of at least `size` usable bytes (and no more than twice
    // that), aligned to `alignment`, or null.
    void* take(size_t size, size_t alignment) {
        std::lock_guard<std::mutex> lock(m);
        for (size_t i = count; i-- > 0;) {
            const Block b = blocks[i];
            if (b.size < size || b.size / 2 > size || reinterpret_cast<uintptr_t>(b.p) % alignment) continue;
            blocks[i] = blocks[--count];
            bytes -= b.size;
            return b.p;
        }
        return nullptr;
    }
    // Keeps p (size usable bytes), freeing the oldest blocks beyond the
    // budget; false when p is not kept.
    bool keep(void* p, size_t size) {
        if (size > kKeptBytes) return false;
        std::lock_guard<std::mutex> lock(m);
        while (count == kKeptCount || bytes + size > kKeptBytes) {
            std::free(blocks[0].p);
            bytes -= blocks[0].size;
            std::memmove(blocks, blocks + 1, --count * sizeof(Block));
        }
        blocks[count++] = {p, size};
        bytes += size;
        return true;
    }
};

KeptBlocks& keptBlocks() {
    static KeptBlocks* const k = new KeptBlocks;  // never destroyed: frees may come after static destructors
    return *k;
}

void* heapBlock(size_t alignment, size_t size) {
    if (kKeepBlocks && size >= kKeptMin)
        if (void* p = keptBlocks().take(size, alignment)) return p;
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size ? size : 1) != 0) return nullptr;
    return p;
}

}  // namespace

PLATFORM_API void* __wrap_malloc(size_t size) {
    if (heapRefuses()) return nullptr;
    void* p = size >= kKeptMin ? heapBlock(alignof(std::max_align_t), size) : std::malloc(size ? size : 1);
    if (p) g_liveBlocks++;
    return poison(p, size);
}

PLATFORM_API void* __wrap_realloc(void* block, size_t size) {
    if (!block) return __wrap_malloc(size);
    if (heapRefuses()) return nullptr;
    return std::realloc(block, size ? size : 1);
}

PLATFORM_API void* __wrap_memalign(size_t alignment, size_t size) {
    if (heapRefuses()) return nullptr;
    // Alignments that are not powers of two (or below a pointer) are raised
    // to the next power of two.
    size_t a = sizeof(void*);
    while (a < alignment) a <<= 1;
    void* p = heapBlock(a, size);
    if (!p) return nullptr;
    g_liveBlocks++;
    return poison(p, size);
}

PLATFORM_API void __wrap_free(void* block) {
    if (!block) return;
    const size_t size = kKeepBlocks ? malloc_usable_size(block) : 0;
    if (size < kKeptMin || !keptBlocks().keep(block, size)) std::free(block);
    g_liveBlocks--;
}

// ======================= ostrel =======================

PLATFORM_API int ostrel_mutex_init(ostrel_mutex* m) {
    new (m->opaque) std::mutex;
    return 0;
}
PLATFORM_API int ostrel_mutex_lock(ostrel_mutex* m) {
    reinterpret_cast<std::mutex*>(m->opaque)->lock();
    return 0;
}
PLATFORM_API int ostrel_mutex_unlock(ostrel_mutex* m) {
    reinterpret_cast<std::mutex*>(m->opaque)->unlock();
    return 0;
}
PLATFORM_API int ostrel_mutex_destroy(ostrel_mutex* m) {
    reinterpret_cast<std::mutex*>(m->opaque)->~mutex();
    return 0;
}

PLATFORM_API int ostrel_barrier_init(ostrel_barrier* b, uint32_t count) {
    auto* x = new (b->opaque) Barrier;
    x->count = count;
    x->waiting = 0;
    x->generation = 0;
    return 0;
}
PLATFORM_API int ostrel_barrier_wait(ostrel_barrier* b) {
    auto* x = reinterpret_cast<Barrier*>(b->opaque);
    std::unique_lock<std::mutex> lk(x->m);
    const uint32_t gen = x->generation;
    if (++x->waiting >= x->count) {
        x->waiting = 0;
        ++x->generation;
        x->cv.notify_all();
        return 1;
    }
    x->cv.wait(lk, [&] { return x->generation != gen; });
    return 0;
}
PLATFORM_API int ostrel_barrier_destroy(ostrel_barrier* b) {
    reinterpret_cast<Barrier*>(b->opaque)->~Barrier();
    return 0;
}

PLATFORM_API uint32_t ostrel_wmu_get_units(void) {
    if (g_ctl.units.load() <= 0) return 0;
    // bits 9..15: WMEM in 64 KiB blocks; bits 8..15 non-zero: 128-byte units present
    return (g_ctl.wmemSize.load() / 65536u & 127u) << 9 | 1u << 8;
}

PLATFORM_API int ostrel_wmu_lock(int mode) { return karvo_wmu_lock(mode, 0); }
PLATFORM_API void ostrel_wmu_unlock_as_destructor(void) { karvo_wmu_unlock(); }

// ======================= controls =======================

PLATFORM_API void platform_reset(void) {
    __atomic_store_n(&karvo_num_workers, workersFromEnvironment(), __ATOMIC_RELAXED);
    g_ctl.units = 4;
    g_ctl.threads = 0;
    g_ctl.grantedMode = 2;
    g_ctl.contexts = kMaxWorkers;
    g_ctl.failModes = 0;
    g_ctl.failThreads = 0;
    g_ctl.refuseSubmitAt = 0;
    g_seq.submit = 0;
    g_ctl.heapRefuseAt = 0;
    g_seq.heap = 0;
    g_ctl.heapRefuseAll = 0;
    g_ctl.wmemSize = 256 * 1024;
    g_ctl.wmemRefuse = 0;
    g_ctl.wmemReleaseError = 0;
    g_ctl.wmemRequests = 0;
    platform_log_capture(0);
    for (Counts& c : g_counts) {
        c.prepares = c.cleanups = c.submits = c.refused = 0;
        c.locks = c.lockFails = c.unlocks = 0;
        for (auto& r : c.lockRequests) r = 0;
        c.flaggedLocks = 0;
    }
}

PLATFORM_API void platform_set_workers(uint32_t n) {
    __atomic_store_n(&karvo_num_workers, n < 1 ? 1 : n > kMaxWorkers ? kMaxWorkers : n, __ATOMIC_RELAXED);
}
PLATFORM_API uint32_t platform_get_workers(void) { return workers(); }
PLATFORM_API void platform_refuse_submit(uint32_t nth) {
    g_seq.submit = 0;
    g_ctl.refuseSubmitAt = nth;
}
PLATFORM_API void platform_set_units(int32_t units) { g_ctl.units = units; }
PLATFORM_API void platform_set_threads(int32_t threads) {
    g_ctl.threads = threads < 0 ? 0 : threads > int32_t(kMaxWorkers) ? int32_t(kMaxWorkers) : threads;
}
PLATFORM_API void platform_set_granted_mode(uint32_t mode) { g_ctl.grantedMode = mode == 1 ? 1 : 2; }
PLATFORM_API void platform_set_contexts(uint32_t n) { g_ctl.contexts = n; }
PLATFORM_API void platform_fail_lock_modes(uint32_t mask) { g_ctl.failModes = mask; }
PLATFORM_API void platform_fail_lock_threads(uint32_t mask) { g_ctl.failThreads = mask; }
PLATFORM_API int platform_pool_thread_index(void) { return t_poolIndex; }
PLATFORM_API int platform_held_vlen(void) { return t_heldVlen; }

PLATFORM_API void platform_get_counts(platform_counts* out) {
    *out = platform_counts{};
    for (const Counts& c : g_counts) {
        out->prepares += c.prepares;
        out->cleanups += c.cleanups;
        out->submits += c.submits;
        out->refused += c.refused;
        out->locks += c.locks;
        out->lockFails += c.lockFails;
        out->unlocks += c.unlocks;
        for (int i = 0; i < 3; ++i) out->lockRequests[i] += c.lockRequests[i];
        out->flaggedLocks += c.flaggedLocks;
    }
}

PLATFORM_API int64_t platform_heap_live_blocks(void) { return g_liveBlocks.load(); }
PLATFORM_API void platform_heap_refuse_nth(uint32_t nth) {
    g_seq.heap = 0;
    g_ctl.heapRefuseAt = nth;
}
PLATFORM_API void platform_heap_refuse_all(int on) { g_ctl.heapRefuseAll = on; }

PLATFORM_API void platform_heap_fill(int on) { g_ctl.heapFill = on ? 1 : 0; }

PLATFORM_API void platform_log_threshold(int level) { g_ctl.logThreshold = level; }
PLATFORM_API void platform_log_capture(int on) {
    LogStore& s = logStore();
    std::lock_guard<std::mutex> g(s.m);
    s.capture = on != 0;
    s.records.clear();
}
PLATFORM_API size_t platform_log_count(void) {
    LogStore& s = logStore();
    std::lock_guard<std::mutex> g(s.m);
    return s.records.size();
}
PLATFORM_API int platform_log_get(size_t i, platform_log_record* out) {
    LogStore& s = logStore();
    std::lock_guard<std::mutex> g(s.m);
    if (i >= s.records.size()) return 0;
    *out = s.records[i];
    return 1;
}
PLATFORM_API void platform_log_clear(void) {
    LogStore& s = logStore();
    std::lock_guard<std::mutex> g(s.m);
    s.records.clear();
}
PLATFORM_API int platform_has_debug_v2(void) {
#if defined(PLATFORM_NO_FORMATTED_LOG)
    return 0;
#else
    return 1;
#endif
}
PLATFORM_API int platform_has_debug_runtime(void) {
#if defined(PLATFORM_NO_FORMATTED_LOG) || defined(PLATFORM_NO_RUNTIME_LOG)
    return 0;
#else
    return 1;
#endif
}

PLATFORM_API void platform_wmem_size(uint32_t bytes) { g_ctl.wmemSize = bytes; }
PLATFORM_API void platform_wmem_refuse(int on) { g_ctl.wmemRefuse = on; }
PLATFORM_API int64_t platform_wmem_live(void) { return g_wmemLive.load(); }
PLATFORM_API void platform_wmem_release_error(int code) { g_ctl.wmemReleaseError = code; }
PLATFORM_API uint64_t platform_wmem_requests(void) { return g_ctl.wmemRequests.load(); }
