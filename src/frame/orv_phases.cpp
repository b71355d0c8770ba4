#include "orv_phases.h"

namespace orv {

PhasedJobs::PhasedJobs(uint32_t workers) : n_(workers < 1 ? 1 : workers > kMaxWorkers ? kMaxWorkers : workers) {
    for (uint32_t i = 0; i < n_; ++i) records_[i] = Record{this, i};
}

void PhasedJobs::worker(void* arg) {
    const Record* r = static_cast<const Record*>(arg);
    PhasedJobs* self = r->owner;
    self->fn_(self->ctx_, r->index);
    karvo_worker_pool_synctoken_jobdone(&self->token_);
}

void PhasedJobs::runImpl(PhaseFn fn, void* ctx) {
    fn_ = fn;
    ctx_ = ctx;
    karvo_worker_pool_synctoken_init(&token_, n_);
    uint64_t refused = 0;
    for (uint32_t i = 0; i < n_; ++i)
        if (karvo_worker_pool_submit(worker, &records_[i]) != 0) {
            refused |= uint64_t(1) << i;
            karvo_worker_pool_synctoken_jobdone(&token_);  // the refused job will never signal
        }
    // The coordinator does the refused shares while the others run: each
    // index's share is disjoint from every other's within a phase.
    for (uint32_t i = 0; i < n_; ++i)
        if (refused >> i & 1) fn(ctx, i);
    karvo_worker_pool_synctoken_wait(&token_);
}

}  // namespace orv
