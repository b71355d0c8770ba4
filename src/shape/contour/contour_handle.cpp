// The contour handle's entries.
#include "shape/contour/contour.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/frame/control.h"

ORV_LOG_FILE("wrappers");

extern "C" {

ORVIK_API void* orvFindContoursAllocate(uint32_t srcStride) {
    ORV_LOG_RT(1, "%s:srcStride=%d", "orvFindContoursAllocate", (int)srcStride);
    auto* h = static_cast<orv::ContourHandle*>(orv::_memAlign(sizeof(orv::ContourHandle), 16));
    if (!h) return nullptr;
    // Wrapping 32-bit arithmetic: the offsets of strides beyond 2^31 are not
    // representable, and the find calls use 64-bit offsets of their own.
    const uint32_t s = srcStride;
    const uint32_t off[8] = {1u, 1u - s, 0u - s, 0u - 1u - s, 0u - 1u, s - 1u, s, s + 1u};
    for (int i = 0; i < 16; ++i) h->offsets[i] = static_cast<int32_t>(off[i & 7]);
    h->stride = srcStride;
    return h;
}

ORVIK_API void orvFindContoursDelete(void* contourHandle) {
    ORV_LOG_RT(1, "%s:contourHandle=%p", "orvFindContoursDelete", contourHandle);
    orvMemFree(contourHandle);
}

}  // extern "C"
