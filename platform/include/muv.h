/* Platform access services: debug log, cycle counter, WMEM. */
#ifndef MUV_H
#define MUV_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Prints an already formatted text (at most 255 characters). */
int MUV_debug(const char *text, int level, const char *file, int line);

/* Formatted loggers; optional: a build of the platform may lack either, so
 * callers declare them weak and test their address before each use. */
int MUV_debug_v2(int level, const char *file, int line, const char *fmt, ...)
    __attribute__((weak, format(printf, 4, 5)));
int MUV_debug_runtime(int level, const char *file, int line, const char *fmt, ...)
    __attribute__((weak, format(printf, 4, 5)));

uint64_t MUV_perf_get_pcycles(void);

/* WMEM, the fast on-chip vector memory: returns null when refused (a size
 * of 0, or more than the units word's WMEM size, is refused). The release
 * returns 0, or an error code. */
void *MUV_request_WMEM(uint32_t size, uint32_t flags);
int MUV_release_WMEM(void *block);

#ifdef __cplusplus
}
#endif

#endif
