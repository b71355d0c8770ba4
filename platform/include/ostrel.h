/* Real-time OS services: mutexes, barriers, WMU units and lock. */
#ifndef OSTREL_H
#define OSTREL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ostrel_mutex {
    unsigned char opaque[64] __attribute__((aligned(16)));
} ostrel_mutex;

typedef struct ostrel_barrier {
    unsigned char opaque[128] __attribute__((aligned(16)));
} ostrel_barrier;

int ostrel_mutex_init(ostrel_mutex *m);
int ostrel_mutex_lock(ostrel_mutex *m);
int ostrel_mutex_unlock(ostrel_mutex *m);
int ostrel_mutex_destroy(ostrel_mutex *m);

int ostrel_barrier_init(ostrel_barrier *b, uint32_t count);
int ostrel_barrier_wait(ostrel_barrier *b);
int ostrel_barrier_destroy(ostrel_barrier *b);

/* Bits 8..15: number of 128-byte WMU units; bits 16..22 (>> 9 & 127 of the
 * word): WMEM size in 64 KiB blocks. */
uint32_t ostrel_wmu_get_units(void);

/* WMU lock of the calling thread, as karvo_wmu_lock. */
int ostrel_wmu_lock(int mode);
void ostrel_wmu_unlock_as_destructor(void);

#ifdef __cplusplus
}
#endif

#endif
