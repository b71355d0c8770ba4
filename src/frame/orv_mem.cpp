/*
 * Wraps the heap's aligned allocation and release with failure logging, and exports both to C
 * callers as plain forwards.
 */
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/frame/control.h"
#include "wrapheap.h"

ORV_LOG_FILE("orvikMemZdsp6");

namespace orv {

void* _memAlign(uint32_t size, uint32_t alignment) {
    // The heap call takes the alignment first, the reverse of this function's order.
    void* p = __wrap_memalign(alignment, size);
    if (!p) ORV_LOG(2, "%s => Allocation failed: %d bytes, %d aligned", "_memAlign", (int)size, (int)alignment);
    return p;
}

void _memAlignFree(void* block) {
    if (!block) {
        ORV_LOG(2, "ERROR: %s => Attempting to free null ptr", "_memAlignFree");
        // A null block is only logged and never reaches the heap.
        return;
    }
    __wrap_free(block);
}

}  // namespace orv

extern "C" {

ORVIK_API void* orvMemAlloc(uint32_t size, uint32_t alignment) { return orv::_memAlign(size, alignment); }
ORVIK_API void orvMemFree(void* block) { orv::_memAlignFree(block); }
ORVIK_API void orvShowleak(void) {}

}
