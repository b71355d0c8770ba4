// Staging buffers and multithreaded 2-D copies.
#include <cstddef>

#include "orv_buffer.h"
#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/frame/copy.h"

ORV_LOG_FILE("orvikbufferUtils");

namespace orv {
namespace {

constexpr uint32_t kMinRowsPool = 20;  // fewer rows are copied on the caller's thread

inline const uint8_t* at(const void* p, size_t offset) { return static_cast<const uint8_t*>(p) + offset; }
inline uint8_t* at(void* p, size_t offset) { return static_cast<uint8_t*>(p) + offset; }

// Bytes behind each destination row that a padded row overwrites: saved
// from, or restored to, the rows that have bytes there. The last row ends
// the caller's image, so its padded elements are never the caller's bytes.
inline uint32_t padRows(uint32_t height) { return height - 1; }

}  // namespace

uint32_t memcpy2DChunkRows(uint32_t height, uint32_t workers) {
    const uint64_t h = height, n = workers ? workers : 1;
    if (80 * n > h) return static_cast<uint32_t>((h + n - 1) / n);
    return static_cast<uint32_t>((h + n - 1) / (n * (h / (80 * n))));
}

uint32_t wmuCopyChunkRows(uint32_t height, uint32_t jobs) {
    const uint64_t per = 3 * uint64_t(jobs ? jobs : 1);
    const uint32_t rows = static_cast<uint32_t>((height + per - 1) / per) & ~1u;
    return rows < 2 ? 2 : rows;
}

void memcpy2D_MT(const void* src, void* dst, uint32_t widthBytes, uint32_t height, uint32_t srcStride,
                 uint32_t dstStride) {
    if (height < kMinRowsPool) {
        memcpy2D_ST(src, dst, widthBytes, height, srcStride, dstStride);
        return;
    }
    if (widthBytes > srcStride || widthBytes > dstStride || !widthBytes || src == dst) return;  // copies nothing
    BandPlan plan = poolPlan(kOrvLogFile, height, memcpy2DChunkRows(height, poolWorkers()));
    runBands(plan, [&](const Band& b) {
        memcpy2D_ST(at(src, size_t(b.first) * srcStride), at(dst, size_t(b.first) * dstStride), widthBytes, b.count,
                    srcStride, dstStride);
    });
}

void WMU_2Dmemcpy_MT(const void* src, uint32_t widthBytes, uint32_t height, uint32_t srcStride, void* dst,
                     uint32_t dstStride) {
    {
        WmuReservation res;
        if (res.hasUnits() && allAligned(128, src, dst, srcStride, dstStride)) {
            const BandPlan plan = BandPlan::wmu(kOrvLogFile, res, height, wmuCopyChunkRows(height, res.jobs()));
            runBands(plan, [&](const Band& b) {
                const uint8_t* s = at(src, size_t(b.first) * srcStride);
                uint8_t* d = at(dst, size_t(b.first) * dstStride);
                if (choosePath(b) != Path::Vector) {
                    // Without a context the chunk is copied on the scalar unit,
                    // so the copy is complete whatever the locks gave.
                    memcpy2D_ST(s, d, widthBytes, b.count, srcStride, dstStride);
                    return;
                }
                const uint32_t v = static_cast<uint32_t>(b.vlen);
                for (uint32_t y = 0; y < b.count; ++y, s += srcStride, d += dstStride)
                    WMU_2Dmemcpy_aligned_asm(s, d, widthBytes / v, widthBytes % v, v);
            });
            return;
        }
    }
    memcpy2D_MT(src, dst, widthBytes, height, srcStride, dstStride);
}

int alignedBuffer_acquire(orvAlignedBuffer* buf, const void* src, uint32_t srcElemSize, uint32_t width,
                          uint32_t height, uint32_t srcStride, void* dst, uint32_t dstElemSize, uint32_t dstStride,
                          uint32_t align, uint32_t widthAlign) {
    if (!buf || !src || !dst || !width || !height || !srcElemSize || !dstElemSize || !widthAlign) return 0;
    if (!align || (align & (align - 1))) return 0;
    if (uint64_t(width) * srcElemSize > srcStride || uint64_t(width) * dstElemSize > dstStride) return 0;

    const uint32_t pad = (widthAlign - width % widthAlign) % widthAlign;
    const uint64_t paddedWidth = uint64_t(width) + pad;
    if (paddedWidth > UINT32_MAX) return 0;
    const uint64_t srcRowBytes = paddedWidth * srcElemSize, dstRowBytes = paddedWidth * dstElemSize;

    // The kernels read and write padded rows: a destination is used in place
    // only when it is aligned and its rows have room for the padded bytes
    // before the next row starts.
    const bool srcAligned = aligned(src, align) && aligned(srcStride, align);
    const bool dstInPlace = aligned(dst, align) && aligned(dstStride, align) && (!pad || dstRowBytes <= dstStride);

    *buf = orvAlignedBuffer{src, dst, srcStride, dstStride, nullptr, nullptr, pad, uint32_t(paddedWidth),
                            uint8_t(!dstInPlace)};
    if (!pad && srcAligned && dstInPlace) return 1;

    ORV_LOG_RT(2,
               "WARNING: Either the source and/or destination image(s) are not %d byte aligned, or the width is not "
               "a multiple of %d.\n",
               (int)align, (int)widthAlign);

    // Staged rows hold a whole padded row.
    const uint64_t srcStaged = (srcRowBytes + align - 1) / align * align;
    const uint64_t dstStaged = (dstRowBytes + align - 1) / align * align;
    const uint64_t srcPart = srcAligned ? 0 : srcStaged * height;
    const uint64_t dstPart = dstInPlace ? 0 : dstStaged * height;
    const uint32_t padBytes = pad * dstElemSize;
    const uint64_t savePart = dstInPlace && pad ? uint64_t(padBytes) * padRows(height) : 0;
    const uint64_t total = srcPart + dstPart + savePart;
    if (total > UINT32_MAX) {
        buf->dstStaged = 0;
        return 0;
    }
    if (!total) return 1;  // a one-row padded image in place: nothing to stage or save

    uint8_t* block = static_cast<uint8_t*>(_memAlign(static_cast<uint32_t>(total), align));
    if (!block) {
        buf->dstStaged = 0;
        return 0;
    }
    buf->block = block;
    if (!srcAligned) {
        memcpy2D_MT(src, block, width * srcElemSize, height, srcStride, static_cast<uint32_t>(srcStaged));
        buf->src = block;
        buf->srcStride = static_cast<uint32_t>(srcStaged);
    }
    if (!dstInPlace) {
        buf->dst = block + srcPart;
        buf->dstStride = static_cast<uint32_t>(dstStaged);
    }
    if (savePart) {
        buf->padSave = block + srcPart;
        memcpy2D_MT(at(dst, size_t(width) * dstElemSize), buf->padSave, padBytes, padRows(height), dstStride,
                    padBytes);
    }
    return 1;
}

void alignedBuffer_release(orvAlignedBuffer* buf, uint32_t width, uint32_t height, void* dst, uint32_t dstElemSize,
                           uint32_t dstStride) {
    if (!buf) return;
    if (buf->pad && buf->padSave && height) {
        const uint32_t padBytes = buf->pad * dstElemSize;
        memcpy2D_MT(buf->padSave, at(dst, size_t(width) * dstElemSize), padBytes, padRows(height), padBytes,
                    dstStride);
    }
    if (buf->dstStaged) memcpy2D_MT(buf->dst, dst, width * dstElemSize, height, buf->dstStride, dstStride);
    if (buf->block) _memAlignFree(buf->block);
    buf->block = nullptr;
    buf->padSave = nullptr;
    buf->dstStaged = 0;
}

}  // namespace orv
