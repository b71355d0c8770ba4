/* Test controls of the platform stand-in. Nothing in the library includes
 * this header; tests and benchmarks use it to shape the platform. */
#ifndef PLATFORM_CONTROL_H
#define PLATFORM_CONTROL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Restores every control to its default: workers from KARVO_NUM_WORKERS or 4,
 * 16 WMU contexts, 4 units reserved per call, 128-byte mode, no injected
 * failure, no capture; counters cleared. The log threshold (3 at start)
 * is kept. */
void platform_reset(void);

/* Pool. Worker count 1..16 (clamped). */
void platform_set_workers(uint32_t n);
uint32_t platform_get_workers(void);
/* Refuse the n-th submission from now (1 = the next one); 0 disables. */
void platform_refuse_submit(uint32_t nth);

/* WMU reservation: units reported by each preparation (0 = no units), the
 * thread count it reports (0 = karvo_num_workers), and the mode granted when
 * the caller expressed no preference (1 = 64-byte, 2 = 128-byte). */
void platform_set_units(int32_t units);
void platform_set_threads(int32_t threads);
void platform_set_granted_mode(uint32_t mode);
/* Number of WMU contexts that can be locked at once (default 16). */
void platform_set_contexts(uint32_t n);
/* Make locks fail: bit 1 fails mode 1 (64-byte) requests, bit 2 fails mode 2
 * (128-byte) requests; 0 disables. */
void platform_fail_lock_modes(uint32_t modeMask);
/* Make every lock of the listed pool threads fail (bit i = pool thread i;
 * bit 31 = any thread that is not a pool thread, e.g. the caller's). */
void platform_fail_lock_threads(uint32_t threadMask);
/* Index of the calling pool thread, or -1 outside the pool. */
int platform_pool_thread_index(void);
/* Vector length held by the calling thread, 0 when it holds no context. */
int platform_held_vlen(void);

/* Counters since the last reset. */
typedef struct platform_counts {
    uint64_t prepares;
    uint64_t cleanups;
    uint64_t submits;   /* accepted submissions */
    uint64_t refused;   /* refused submissions */
    uint64_t locks;     /* successful locks */
    uint64_t lockFails; /* failed lock requests */
    uint64_t unlocks;
    uint64_t lockRequests[3]; /* requests by mode 0, 1, 2 */
    uint64_t flaggedLocks;    /* requests with a non-zero flag */
} platform_counts;
void platform_get_counts(platform_counts *out);

/* Heap. */
int64_t platform_heap_live_blocks(void);
/* Refuse the n-th request from now (1 = the next); 0 disables. */
void platform_heap_refuse_nth(uint32_t nth);
void platform_heap_refuse_all(int on);
/* Fill every block the heap hands out with 0xCD (off unless set; not changed
 * by platform_reset): tests and fuzzing set it so that a read of memory the
 * library never wrote shows in its results. */
void platform_heap_fill(int on);

/* Log. Messages at or above the threshold (levels above 32 count as their
 * level less 32) go to standard error. */
void platform_log_threshold(int level);
typedef struct platform_log_record {
    int level;
    char file[64];
    int line;
    char text[512];
    int via; /* 0 MUV_debug, 1 MUV_debug_v2, 2 MUV_debug_runtime */
} platform_log_record;
void platform_log_capture(int on);      /* starts (clearing) or stops capture */
size_t platform_log_count(void);
int platform_log_get(size_t i, platform_log_record *out); /* 0 when i is out of range */
void platform_log_clear(void);
/* Which formatted loggers this build of the platform has. */
int platform_has_debug_v2(void);
int platform_has_debug_runtime(void);

/* WMEM: size available (default 256 KiB) and refusal. */
void platform_wmem_size(uint32_t bytes);
void platform_wmem_refuse(int on);
int64_t platform_wmem_live(void);
/* The code every WMEM release returns (0 = success, the default). */
void platform_wmem_release_error(int code);
/* WMEM requests since the last reset, granted or refused. */
uint64_t platform_wmem_requests(void);

#ifdef __cplusplus
}
#endif

#endif
