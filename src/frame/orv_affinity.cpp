#include "orv_affinity.h"

namespace orv {
namespace {

std::atomic<uint64_t> g_runs{0};

// Per thread and chunk count: the chunks taken in the run being built and
// in the one before it.
struct Taken {
    uint64_t run = 0, now = 0, before = 0;
};
thread_local Taken t_taken[ChunkAffinity::kMaxChunks + 1];

}  // namespace

ChunkAffinity::ChunkAffinity(uint32_t chunks)
    : chunks_(chunks), run_(chunks <= kMaxChunks ? g_runs.fetch_add(1, std::memory_order_relaxed) + 1 : 0) {}

uint32_t ChunkAffinity::claim(uint32_t handed) {
    if (!run_) return handed;
    Taken& t = t_taken[chunks_];
    if (t.run != run_) {
        t.run = run_;
        t.before = t.now;
        t.now = 0;
    }
    const uint64_t all = chunks_ == 64 ? ~uint64_t(0) : (uint64_t(1) << chunks_) - 1;
    for (uint64_t want = t.before;;) {
        want &= all & ~taken_.load(std::memory_order_relaxed);
        if (!want) want = all & ~taken_.load(std::memory_order_relaxed);
        if (!want) return handed;  // never: a run makes no more calls than it has chunks
        const uint64_t bit = want & (0 - want);
        if (!(taken_.fetch_or(bit, std::memory_order_relaxed) & bit)) {
            t.now |= bit;
            return uint32_t(__builtin_ctzll(bit));
        }
    }
}

}  // namespace orv
