// Phased pool jobs: work split statically among a fixed number of workers
// whose indices the coordinator assigns, run in phases that follow one
// another on one completion token, re-armed between them.
//
// Phase p's job i runs fn(i) on a pool worker; the coordinator waits for all
// of them before the next phase starts, so phase p + 1 may read everything
// phase p wrote. A job the pool refuses is run by the coordinator itself
// after the others have been submitted (its index is fixed, so nobody else
// would do its share). No WMU context is taken.
#pragma once

#include <cstdint>
#include <type_traits>

#include "karvo.h"

namespace orv {

class PhasedJobs {
public:
    static constexpr uint32_t kMaxWorkers = 64;

    // workers is clamped to 1..kMaxWorkers.
    explicit PhasedJobs(uint32_t workers);
    PhasedJobs(const PhasedJobs&) = delete;
    PhasedJobs& operator=(const PhasedJobs&) = delete;

    uint32_t workers() const { return n_; }

    // Runs fn(i) for i = 0 .. workers() - 1, one job per index, and waits.
    template <class F>
    void run(F&& f) {
        using Fn = std::remove_reference_t<F>;
        runImpl([](void* c, uint32_t i) { (*static_cast<Fn*>(c))(i); }, const_cast<void*>(static_cast<const void*>(&f)));
    }

private:
    using PhaseFn = void (*)(void* ctx, uint32_t worker);
    struct Record {
        PhasedJobs* owner;
        uint32_t index;
    };
    static void worker(void* arg);
    void runImpl(PhaseFn fn, void* ctx);

    karvo_synctoken token_;
    uint32_t n_;
    PhaseFn fn_ = nullptr;
    void* ctx_ = nullptr;
    Record records_[kMaxWorkers];
};

}  // namespace orv
