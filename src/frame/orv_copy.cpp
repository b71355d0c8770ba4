// 2-D copy kernels and cache control.
//
// On the DSP the copies move whole aligned vectors (masked at the row ends)
// and steer the caches around them. On this host a row copy is one call of
// the C library's copy, which already runs with the widest vectors the CPU
// has and reads and writes exactly the row's bytes, so every form below is
// the same row loop; prefetching is left to the hardware prefetchers.
#include <cstring>

#include "orvik/frame/copy.h"

namespace {

constexpr uintptr_t kLine = 32;  // cache line of zero-allocation and clean-and-invalidate

// height rows of widthBytes bytes; the caller has ruled out empty blocks.
inline void copyRows(const uint8_t* s, uint32_t widthBytes, uint32_t height, uint32_t srcStride, uint8_t* d,
                     uint32_t dstStride) {
    for (uint32_t y = 0; y < height; ++y, s += srcStride, d += dstStride) std::memmove(d, s, widthBytes);
}

inline void vectorCopy(const void* src, uint32_t widthBytes, uint32_t height, uint32_t srcStride, void* dst,
                       uint32_t dstStride) {
    if (!widthBytes || !height || src == dst) return;
    copyRows(static_cast<const uint8_t*>(src), widthBytes, height, srcStride, static_cast<uint8_t*>(dst),
             dstStride);
}

}  // namespace

extern "C" ORVIK_API void memcpy2D_ST(const void* src, void* dst, uint32_t widthBytes, uint32_t height,
                                      uint32_t srcStride, uint32_t dstStride) {
    if (widthBytes > srcStride || widthBytes > dstStride || !widthBytes || !height || src == dst) return;
    copyRows(static_cast<const uint8_t*>(src), widthBytes, height, srcStride, static_cast<uint8_t*>(dst),
             dstStride);
}

extern "C" ORVIK_API void WMU_2Dmemcpy_from_aligned(const void* src, uint32_t widthBytes, uint32_t height,
                                                    uint32_t srcStride, uint32_t, void* dst, uint32_t dstStride) {
    vectorCopy(src, widthBytes, height, srcStride, dst, dstStride);
}

extern "C" ORVIK_API void WMU_2Dmemcpy_to_aligned(const void* src, uint32_t widthBytes, uint32_t height,
                                                  uint32_t srcStride, uint32_t, void* dst, uint32_t dstStride) {
    vectorCopy(src, widthBytes, height, srcStride, dst, dstStride);
}

extern "C" ORVIK_API void WMU_2Dmemcpy_from_aligned_no_prefetch(const void* src, uint32_t widthBytes,
                                                                uint32_t height, uint32_t srcStride, uint32_t,
                                                                void* dst, uint32_t dstStride) {
    vectorCopy(src, widthBytes, height, srcStride, dst, dstStride);
}

extern "C" ORVIK_API void WMU_2Dmemcpy_to_aligned_no_prefetch(const void* src, uint32_t widthBytes, uint32_t height,
                                                              uint32_t srcStride, uint32_t, void* dst,
                                                              uint32_t dstStride) {
    vectorCopy(src, widthBytes, height, srcStride, dst, dstStride);
}

extern "C" ORVIK_API void WMU_2Dmemcpy_aligned_asm(const void* src, void* dst, uint32_t nVectors, uint32_t tailBytes,
                                                   uint32_t vlen) {
    const size_t bytes = size_t(nVectors) * vlen + tailBytes;
    if (bytes && src != dst) std::memmove(dst, src, bytes);
}

extern "C" ORVIK_API void dspcache_linear_l2fetch(const void*, uint32_t) {}

extern "C" ORVIK_API void dspcache_box_l2fetch(const void*, uint32_t, uint32_t, uint32_t) {}

extern "C" ORVIK_API int dspcache_terminate_l2fetch(void) { return 0; }

extern "C" ORVIK_API void dspcache_linear_dczeroa(void* addr, uint32_t lenBytes) {
    if (!addr) return;
    const uintptr_t a = reinterpret_cast<uintptr_t>(addr);
    const uintptr_t first = (a + kLine - 1) & ~(kLine - 1);
    const uintptr_t end = (a + lenBytes) & ~(kLine - 1);
    if (first < end) std::memset(reinterpret_cast<void*>(first), 0, end - first);
}

extern "C" ORVIK_API void dspcache_box_dczeroa(void* addr, uint32_t widthBytes, int32_t height, uint32_t stride) {
    if (!addr || height <= 0) return;
    auto* row = static_cast<uint8_t*>(addr);
    for (int32_t y = 0; y < height; ++y, row += stride) dspcache_linear_dczeroa(row, widthBytes);
}

extern "C" ORVIK_API void cacheInvalidate(const void*, uint32_t) {}
