/* Compute-support services: worker pool, completion tokens, WMU reservation
 * and per-thread WMU contexts. */
#ifndef KARVO_H
#define KARVO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The per-call WMU reservation. The caller zeroes it (optionally sets the
 * requested mode byte), the preparation fills it, the clean-up releases it. */
typedef struct orvWmuInfo {
    int32_t numUnits;   /* WMU units reserved for the call; > 0 selects the vector path */
    uint32_t platform;  /* owned by the platform */
    uint32_t mode;      /* low byte: 0 no preference, 1 64-byte, 2 128-byte; granted mode after preparation */
    int32_t VLEN;       /* vector length in bytes granted to the call */
    int32_t numThreads; /* worker jobs the call should submit */
} orvWmuInfo;

/* Completion token: opaque, lives on the coordinator's stack. */
typedef struct karvo_synctoken {
    unsigned char opaque[64] __attribute__((aligned(16)));
} karvo_synctoken;

typedef void (*karvo_worker_fn)(void *arg);

/* Number of pool workers: 1..16, constant during a call. */
extern uint32_t karvo_num_workers;

int karvo_wmu_prepare_mt_job(orvWmuInfo *info);
int karvo_wmu_cleanup_mt_job(orvWmuInfo *info);

/* Locks a WMU context for the calling thread: mode 2 asks for 128-byte
 * vectors, mode 1 for 64-byte ones, mode 0 for the mode of the thread's
 * reservation. Returns the granted vector length (> 0) or a negative value;
 * never blocks. */
int karvo_wmu_lock(int mode, int flag);
int karvo_wmu_unlock(void);

int karvo_worker_pool_submit(karvo_worker_fn worker, void *arg);
int karvo_worker_pool_available(void);

void karvo_worker_pool_synctoken_init(karvo_synctoken *token, uint32_t jobs);
void karvo_worker_pool_synctoken_jobdone(karvo_synctoken *token);
void karvo_worker_pool_synctoken_wait(karvo_synctoken *token);

#ifdef __cplusplus
}
#endif

#endif
