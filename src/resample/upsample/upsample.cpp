// Two-times up-sampling: the entries, which default the strides, log, check
// and forward to the scalar bodies on the caller's thread.
#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "resample/upsample/upsample.h"

// Six exported entries differ only in a constant shape record, and one shared routine does the
// work for them all. It turns the pixel width into row bytes, fills in strides given as 0, and
// hands the scalar body strides that are already settled. The bodies do no argument checks of
// their own, so a new entry should go through the same routine. Nothing is kept between calls.
ORV_LOG_FILE("wrappers");

namespace orv {
namespace {

using Body = void (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);

// One entry's shape: bytes of a source pixel, destination row bytes per
// source pixel, destination rows per source row.
struct UpsampleShape {
    const char* name;
    uint32_t srcBytes, dstBytes, rows;
    // Takes the width in source pixels, not bytes, so an interleaved body does its own doubling.
    Body body;
};

void upsampleEntry(const UpsampleShape& e, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                   uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    // Held in 64 bits so that a wide row of byte pairs cannot wrap before it is compared with the
    // stride.
    const uint64_t srcRow = uint64_t(srcWidth) * e.srcBytes, dstRow = uint64_t(srcWidth) * e.dstBytes;
    // A row too long for 32 bits leaves the stride at 0, which the stride check below rejects:
    // 3000000000 pairs need 6000000000 bytes.
    if (!srcStride) srcStride = srcRow > UINT32_MAX ? 0 : uint32_t(srcRow);
    if (!dstStride) dstStride = dstRow > UINT32_MAX ? 0 : uint32_t(dstRow);
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", e.name,
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)dst, (int)dstStride);
    // The bodies compute h - 1 and 2 * w - 1 unsigned, so a zero size would wrap to a huge index.
    ORV_CHECK(src && dst && srcWidth && srcHeight, e.name);
    ORV_CHECK(srcStride && srcStride >= srcRow && dstStride && dstStride >= dstRow, e.name);
    // Output row numbers are 32-bit in the bodies: with two rows per source row, a height of
    // 2147483648 fails here.
    ORV_CHECK(uint64_t(srcHeight) * e.rows <= UINT32_MAX, e.name);
    e.body(src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvUpsampleVerticalu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     uint8_t* dst, uint32_t dstStride) {
    static constexpr UpsampleShape e{"orvUpsampleVerticalu8", 1, 1, 2, orvUpsampleVerticalu8C};
    upsampleEntry(e, src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API void orvUpsampleHorizontalu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       uint8_t* dst, uint32_t dstStride) {
    // Rows stay one to one, so only the row bytes double.
    static constexpr UpsampleShape e{"orvUpsampleHorizontalu8", 1, 2, 1, orvUpsampleHorizontalu8C};
    upsampleEntry(e, src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API void orvUpsample2Du8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                               uint8_t* dst, uint32_t dstStride) {
    static constexpr UpsampleShape e{"orvUpsample2Du8", 1, 2, 2, orvUpsample2Du8C};
    upsampleEntry(e, src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API void orvUpsampleVerticalInterleavedu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    static constexpr UpsampleShape e{"orvUpsampleVerticalInterleavedu8", 2, 2, 2, orvUpsampleVerticalInterleavedu8C};
    upsampleEntry(e, src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API void orvUpsampleHorizontalInterleavedu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                  uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    static constexpr UpsampleShape e{"orvUpsampleHorizontalInterleavedu8", 2, 4, 1,
                                     orvUpsampleHorizontalInterleavedu8C};
    upsampleEntry(e, src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API void orvUpsample2DInterleavedu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    // A 3 x 2 image of pairs gets default strides of 6 and 12 bytes and fills 4 output rows.
    static constexpr UpsampleShape e{"orvUpsample2DInterleavedu8", 2, 4, 2, orvUpsample2DInterleavedu8C};
    upsampleEntry(e, src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

}  // extern "C"
