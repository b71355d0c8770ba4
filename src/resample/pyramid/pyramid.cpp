// Image pyramids: the level allocators and releases, and the packed 8-bit
// builder.
#include <algorithm>

#include "orv_check.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/resample/by2and4.h"
#include "resample/pyramid/pyramid.h"

// Allocates, fills and frees arrays of image levels, each level half the size of the one before.
// The first allocator gives packed rows at 32-byte alignment, the _v2 one padded rows at 128.
// Level buffers come from _memAlign and go back through the matching delete function.
// orvPyramidCreateu8 allocates nothing: it borrows the caller's image as level 0 and fills buffers
// that must already be in the array. The start level of a release therefore decides whether level
// 0 is freed too.
ORV_LOG_FILE("orvikPyramidZ");

namespace orv {
namespace {

// A level buffer of `bytes` bytes, or null (also for more than 32 bits).
uint8_t* levelBuffer(uint64_t bytes, uint32_t alignment) {
    // Tested in 64 bits because the cast below would wrap: 65536 x 65536 one-byte pixels are 2^32
    // bytes, which would become a request for 0.
    if (bytes > UINT32_MAX) {
        ORV_LOG(2, "%s => Allocation failed: %d bytes, %d aligned", "_memAlign", -1, (int)alignment);
        return nullptr;
    }
    return static_cast<uint8_t*>(_memAlign(uint32_t(bytes), alignment));
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API int orvPyramidAllocate(orvPyrLevel* pyr, uint32_t baseWidth, uint32_t baseHeight, uint32_t bytesPerPixel,
                                 uint32_t numLevels, uint32_t allocateBase) {
    static constexpr const char kName[] = "orvPyramidAllocate";
    ORV_LOG_RT(1, "%s:pyr=%p, baseWidth=%d, baseHeight=%d, bytesPerPixel=%d, numLevels=%d, allocateBase=%d", kName,
               (void*)pyr, (int)baseWidth, (int)baseHeight, (int)bytesPerPixel, (int)numLevels, (int)allocateBase);
    ORV_CHECK(numLevels && numLevels <= kMaxHalvingLevels && pyr, kName, -1);
    uint32_t w = baseWidth, h = baseHeight;
    // Without allocateBase, entry 0 is left untouched and only the levels from 1 on are set up.
    if (allocateBase) {
        pyr[0].width = w;
        pyr[0].height = h;
        pyr[0].ptr = levelBuffer(uint64_t(w) * h * bytesPerPixel, 32);
        if (!pyr[0].ptr) return -1;
    }
    for (uint32_t i = 1; i < numLevels; ++i) {
        // Halving drops the remainder, so a width of 5 gives 2, the same sizes orvPyramidCreateu8
        // computes.
        w >>= 1;
        h >>= 1;
        pyr[i].ptr = levelBuffer(uint64_t(w) * h * bytesPerPixel, 32);
        if (!pyr[i].ptr) return -1;
        pyr[i].width = w;
        pyr[i].height = h;
    }
    return 0;
}

ORVIK_API void orvPyramidDelete(orvPyrLevel* pyr, uint32_t numLevels, uint32_t startLevel) {
    static constexpr const char kName[] = "orvPyramidDelete";
    ORV_LOG_RT(1, "%s:pyr=%p, numLevels=%d, startLevel=%d", kName, (void*)pyr, (int)numLevels, (int)startLevel);
    ORV_CHECK(startLevel <= numLevels && numLevels <= kMaxHalvingLevels, kName);
    if (startLevel == numLevels || !pyr) return;
    // A start level of 1 keeps level 0, which is needed when it points at the caller's own image.
    for (uint32_t i = startLevel; i < numLevels; ++i)
        if (pyr[i].ptr) _memAlignFree(pyr[i].ptr);
}

ORVIK_API int orvPyramidAllocate_v2(orvPyrLevel_v2* pyr, uint32_t baseWidth, uint32_t baseHeight,
                                    uint32_t baseStride, uint32_t bytesPerPixel, uint32_t numLevels,
                                    uint32_t allocateBase) {
    static constexpr const char kName[] = "orvPyramidAllocate_v2";
    ORV_LOG_RT(1, "%s:pyr=%p, baseWidth=%d, baseHeight=%d, baseStride=%d, bytesPerPixel=%d, numLevels=%d, allocateBase=%d",
               kName, (void*)pyr, (int)baseWidth, (int)baseHeight, (int)baseStride, (int)bytesPerPixel,
               (int)numLevels, (int)allocateBase);
    ORV_CHECK(pyr && numLevels <= kMaxHalvingLevels, kName, -1);
    if (!numLevels) return 0;
    // A product beyond 32 bits is held at the maximum instead of wrapping to a small stride.
    if (!baseStride) baseStride = uint32_t(std::min<uint64_t>(uint64_t(baseWidth) * bytesPerPixel, UINT32_MAX));
    pyr[0].width = baseWidth;
    pyr[0].height = baseHeight;
    // Size and stride of level 0 are recorded even when its buffer is not allocated; its pointer
    // is then null.
    pyr[0].stride = baseStride;
    pyr[0].ptr = nullptr;
    if (allocateBase) {
        pyr[0].ptr = levelBuffer(uint64_t(baseStride) * baseHeight, 128);
        if (!pyr[0].ptr) return -1;
    }
    // Recorded sizes halve with the remainder dropped; the buffers hold the
    // rounded-up halvings, and the quarter-octave levels whose rows fit.
    uint32_t w = baseWidth, h = baseHeight, cw = baseWidth, ch = baseHeight;
    LevelSize octave{baseWidth, baseHeight};
    for (uint32_t i = 1; i < numLevels; ++i) {
        w >>= 1;
        h >>= 1;
        // Halves rounding up without adding 1 first, which could overflow: 5 gives 2 + 1 = 3,
        // while w gets 2.
        cw = (cw >> 1) + (cw & 1);
        ch = (ch >> 1) + (ch & 1);
        // Must run for each level in turn, since every fourth call moves the octave base that
        // later levels scale from.
        const LevelSize q = quarterOctaveNext(i, octave);
        // Rounds the row up to a multiple of 128 bytes: 50 bytes give 128, 320 give 384.
        const uint64_t stride = (uint64_t(cw) * bytesPerPixel + 127) & ~uint64_t(127);
        uint64_t rows = ch;
        // For a 100 x 100 one-byte image, level 1 has a 128-byte stride and 50 rows; the
        // quarter-octave size is 85 x 85, its rows fit, so 85 rows are reserved.
        if (uint64_t(q.w) * bytesPerPixel <= stride) rows = std::max<uint64_t>(rows, q.h);
        pyr[i].ptr = stride > UINT32_MAX ? nullptr : levelBuffer(stride * rows, 128);
        if (!pyr[i].ptr) {
            // Frees the levels before i and spares entry 0 unless it was allocated here. At i = 1
            // without a base the range is empty and nothing is freed.
            orvPyramidDelete_v2(pyr, i, allocateBase ? 0 : 1);
            return -1;
        }
        pyr[i].stride = uint32_t(stride);
        pyr[i].width = w;
        pyr[i].height = h;
    }
    return 0;
}

ORVIK_API void orvPyramidDelete_v2(orvPyrLevel_v2* pyr, uint32_t numLevels, uint32_t startLevel) {
    ORV_LOG_RT(1, "%s:pyr=%p, numLevels=%d, startLevel=%d", "orvPyramidDelete_v2", (void*)pyr, (int)numLevels,
               (int)startLevel);
    // An empty range returns quietly before the limit is checked, which the allocator's clean-up
    // relies on.
    if (numLevels <= startLevel || !pyr) return;
    ORV_CHECK(numLevels <= kMaxHalvingLevels, "orvPyramidDelete_v2");
    for (uint32_t i = startLevel; i < numLevels; ++i)
        if (pyr[i].ptr) {
            _memAlignFree(pyr[i].ptr);
            // Cleared so that a second release of the same array skips this level.
            pyr[i].ptr = nullptr;
        }
}

ORVIK_API int orvPyramidCreateu8(const uint8_t* base, uint32_t baseWidth, uint32_t baseHeight, uint32_t numLevels,
                                 orvPyrLevel* pyramid) {
    static constexpr const char kName[] = "orvPyramidCreateu8";
    ORV_LOG_RT(1, "%s:base=%p, baseWidth=%d, baseHeight=%d, numLevels=%d, pyramid=%p", kName, (const void*)base,
               (int)baseWidth, (int)baseHeight, (int)numLevels, (void*)pyramid);
    ORV_CHECK(pyramid && baseWidth && baseHeight && base && numLevels, kName, -1);
    // Every halving must be exact. Four levels give the mask 7: 640 x 480 passes, a width of 100
    // leaves 4 and is refused.
    ORV_CHECK(((baseWidth | baseHeight) & levelMask(numLevels)) == 0, kName, -1);
    // Level 0 is the caller's image itself, not a copy, and replaces whatever pointer the entry
    // held.
    pyramid[0] = orvPyrLevel{const_cast<uint8_t*>(base), baseWidth, baseHeight};
    for (uint32_t i = 1; i < numLevels; ++i) {
        const orvPyrLevel& prev = pyramid[i - 1];
        pyramid[i].width = prev.width >> 1;
        pyramid[i].height = prev.height >> 1;
        // The size is written before this test, and levels already built stay filled when it
        // fails.
        if (!pyramid[i].ptr || !prev.ptr) return -1;
        // Reads the level just finished, so levels must be built in ascending order; rows are
        // packed on both sides.
        orvScaleDownBy2Gaussian5x5u8(prev.ptr, prev.width, prev.height, pyramid[i].ptr);
    }
    return 0;
}

}  // extern "C"
