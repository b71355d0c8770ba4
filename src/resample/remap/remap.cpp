// Remapping: entries, checks and the choice between the row path (bands of
// 80 rows on the pool from 80 rows on) and the reference on the caller's
// thread. Both run the same sampling, so the choice changes no byte.
#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "resample/common/scalejob.h"
#include "resample/remap/remap.h"

// Fills each destination pixel from the source position that two float maps give for it. An entry
// traces its arguments, and a check step refuses bad ones and replaces zero strides by packed
// ones. The call is then packed into one remap::Rows, which runRows passes to remap::remapRows
// whole or in bands. The 8-bit entries return a status and the RGBA entries return nothing.
// Alignment and even widths affect only where the rows run.
ORV_LOG_FILE("orvikRemapZ");

namespace orv {
namespace {

constexpr uint32_t kRowsPerJob = 80;  // destinations of this many rows or more run on the pool

// Rows of a call: in 80-row bands on the pool, or all on the caller's thread.
void runRows(const remap::Rows& r, uint32_t dstHeight, bool rowPath) {
    // Both conditions are needed: 79 rows, or a call that does not qualify for the row path, go to
    // remapRows in one piece.
    if (rowPath && dstHeight >= kRowsPerJob) {
        runBands(poolPlan(kOrvLogFile, dstHeight, kRowsPerJob),
                 [&](const Band& b) { remap::remapRows(r, b.first, b.count); });
    } else {
        remap::remapRows(r, 0, dstHeight);
    }
}

// The map stride a call uses: 0 means packed maps.
inline uint32_t mapStrideOf(uint32_t mapStride, uint32_t dstWidth) {
    // Computed in 64 bits: a width of 640 gives 2560, while 2^30 gives 2^32, which does not fit
    // and becomes 0. The callers' stride checks then refuse that 0, as the width is not zero by
    // then.
    const uint64_t packed = 4ull * dstWidth;
    return mapStride ? mapStride : packed > UINT32_MAX ? 0 : uint32_t(packed);
}

// The checks of both 8-bit functions, in the order of orvRemapu8.
bool check8(const char* name, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t& srcStride,
            const uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t& dstStride, const float* mapX,
            const float* mapY, uint32_t& mapStride) {
    // The strides are references, so the caller goes on with the resolved values. Resolving comes
    // first because the comparisons below would refuse a stride of 0 for any real width.
    if (!dstStride) dstStride = dstWidth;
    if (!srcStride) srcStride = srcWidth;
    ORV_CHECK(dstWidth <= dstStride, name, false);
    ORV_CHECK(srcWidth <= srcStride, name, false);
    ORV_CHECK(dstHeight && dstWidth && srcHeight && srcWidth, name, false);
    ORV_CHECK(src && dst && mapX && mapY, name, false);
    mapStride = mapStrideOf(mapStride, dstWidth);
    // Maps hold floats, so the stride is cut to a multiple of 4 before the comparison, just as it
    // is when the rows are run. For 640 columns 2563 counts as 2560 and passes; 2559 counts as
    // 2556 and fails.
    ORV_CHECK(uint64_t(mapStride & ~3u) >= 4ull * dstWidth, name, false);
    return true;
}

orvStatus remap8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dst,
                 uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride, const float* mapX, const float* mapY,
                 uint32_t mapStride, orvInterpolationMode interpolation, orvBorderType borderType,
                 uint8_t borderValue) {
    // Area interpolation is refused only after the argument checks, so a call that is wrong in
    // both ways returns 3, not 6.
    if (interpolation == ORV_INTERP_AREA) return 6;
    // Decides only whether the pool may be used. A source 641 pixels wide is odd, so its rows stay
    // on the caller's thread whatever their number.
    const bool rowPath = allAligned(8, src, mapX, mapY) && allAligned(8, srcStride, dstStride, mapStride) &&
                         srcWidth % 2 == 0 && dstWidth % 2 == 0;
    // The caller's border value counts only for a constant border; every other type passes 0, and
    // only replicate sets the flag.
    const remap::Border b{borderType == ORV_BORDER_REPLICATE,
                          borderType == ORV_BORDER_CONSTANT ? borderValue : uint8_t(0)};
    // Every mode that gets here except nearest takes the same path as the bilinear RGBA call. The
    // final 1 is the number of bytes per pixel, against 4 in remapRGBA.
    const remap::Rows r{{src, srcWidth, srcHeight, srcStride}, dst, dstStride, dstWidth, mapX, mapY,
                        mapStride & ~3u, interpolation != ORV_INTERP_NEAREST, b, 1};
    runRows(r, dstHeight, rowPath);
    return 0;
}

// The RGBA8888 functions: checks in their order, then the rows.
void remapRGBA(const char* name, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
               uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride, const float* mapX,
               const float* mapY, uint32_t mapStride, bool bilinear) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstWidth=%d, dstHeight=%d, dstStride=%d",
               name, (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)dst, (int)dstWidth,
               (int)dstHeight, (int)dstStride);
    ORV_LOG_RT(1, "%s:mapX=%p, mapY=%p, mapStride=%d", name, (const void*)mapX, (const void*)mapY, (int)mapStride);
    // A failed check reports under the entry's name and returns before a destination byte is
    // written; there is no status to tell the caller.
    ORV_CHECK(src, name);
    ORV_CHECK(srcHeight && srcWidth && dstHeight && dstWidth, name);
    ORV_CHECK(dst, name);
    if (!srcStride) srcStride = rowBytes(srcWidth, 4);
    // The product is taken in 64 bits, since a width of 2^30 would wrap to 0 in 32 bits and pass
    // against any stride.
    ORV_CHECK(srcStride && 4ull * srcWidth <= srcStride, name);
    ORV_CHECK(mapY && mapX, name);
    if (!dstStride) dstStride = rowBytes(dstWidth, 4);
    ORV_CHECK(dstStride && 4ull * dstWidth <= dstStride, name);
    // The width is known to be non-zero here, so a map stride that could not be computed, returned
    // as 0, fails the next check.
    mapStride = mapStrideOf(mapStride, dstWidth);
    ORV_CHECK(4ull * dstWidth <= (mapStride & ~3u), name);
    // Bilinear calls need only a destination aligned to 4. Nearest calls also need an aligned
    // source, destination and maps aligned to 8, and an even width of at least 4, so widths of 2
    // or 641 are never split.
    const bool rowPath = bilinear ? allAligned(4, dst, dstStride)
                                  : allAligned(4, src, srcStride) && allAligned(8, dst, mapX, mapY) &&
                                        allAligned(8, dstStride, mapStride) && dstWidth % 2 == 0 && dstWidth >= 4;
    // The empty braces leave the border zeroed: no replicate flag and a value of 0. Source and
    // destination strides are in bytes while the widths count pixels of 4 bytes.
    const remap::Rows r{{src, srcWidth, srcHeight, srcStride}, dst, dstStride, dstWidth, mapX, mapY,
                        mapStride & ~3u, bilinear, {}, 4};
    runRows(r, dstHeight, rowPath);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API orvStatus orvRemapu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                               uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                               const float* mapX, const float* mapY, uint32_t mapStride,
                               orvInterpolationMode interpolation) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstWidth=%d, dstHeight=%d, dstStride=%d",
               "orvRemapu8", (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)dst,
               (int)dstWidth, (int)dstHeight, (int)dstStride);
    ORV_LOG_RT(1, "%s:mapX=%p, mapY=%p, mapStride=%d, interpolation=%d", "orvRemapu8", (const void*)mapX,
               (const void*)mapY, (int)mapStride, (int)interpolation);
    // Strides are passed by reference, so the remap8 call below receives the resolved ones.
    if (!check8("orvRemapu8", src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, mapX, mapY,
                mapStride))
        return 3;
    // Has no border arguments of its own: the undefined type leads to a border value of 0 without
    // replication, whatever the interpolation.
    return remap8(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, mapX, mapY, mapStride,
                  interpolation, ORV_BORDER_UNDEFINED, 0);
}

ORVIK_API orvStatus orvRemapu8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                  const float* mapX, const float* mapY, uint32_t mapStride,
                                  orvInterpolationMode interpolation, orvBorderType borderType,
                                  uint8_t borderValue) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstWidth=%d", "orvRemapu8_v2",
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)dst, (int)dstWidth);
    ORV_LOG_RT(1, "%s:dstHeight=%d, dstStride=%d, mapX=%p, mapY=%p, mapStride=%d, interpolation=%d", "orvRemapu8_v2",
               (int)dstHeight, (int)dstStride, (const void*)mapX, (const void*)mapY, (int)mapStride,
               (int)interpolation);
    ORV_LOG_RT(1, "%s:borderType=%d, borderValue=%d", "orvRemapu8_v2", (int)borderType, (int)borderValue);
    if (!check8("orvRemapu8_v2", src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, mapX,
                mapY, mapStride))
        return 3;
    // The cast turns negative values into large ones, so a single comparison refuses both ends of
    // the range. It runs after the shared checks but returns the same 3.
    ORV_CHECK(uint32_t(borderType) <= ORV_BORDER_REPLICATE, "orvRemapu8_v2", 3);
    return remap8(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, mapX, mapY, mapStride,
                  interpolation, borderType, borderValue);
}

ORVIK_API void orvRemapRGBA8888NNu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                    const float* mapX, const float* mapY, uint32_t mapStride) {
    // The last argument picks nearest sampling here and bilinear in the entry below; it also
    // selects which alignment rule applies.
    remapRGBA("orvRemapRGBA8888NNu8", src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, mapX,
              mapY, mapStride, false);
}

ORVIK_API void orvRemapRGBA8888BLu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                    const float* mapX, const float* mapY, uint32_t mapStride) {
    remapRGBA("orvRemapRGBA8888BLu8", src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, mapX,
              mapY, mapStride, true);
}

}  // extern "C"
