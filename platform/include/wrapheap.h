/* Platform heap. A null result means the request was refused. */
#ifndef WRAPHEAP_H
#define WRAPHEAP_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void *__wrap_malloc(size_t size);
void *__wrap_realloc(void *block, size_t size);
void *__wrap_memalign(size_t alignment, size_t size);
void __wrap_free(void *block);

#ifdef __cplusplus
}
#endif

#endif
