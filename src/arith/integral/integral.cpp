// Integral images, patch and line integrals: entries, checks and paths. Large
// zero-border integrals run on the pool in passes of two phases (horizontal
// sums of whole rows, then vertical sums of column strips), the workers'
// shares fixed by the coordinator.
#include <algorithm>

#include "arith/integral/integral.h"
#include "orv_rowsum.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orv_phases.h"

ORV_LOG_FILE("orvikIntegrateImageZ");

namespace orv {

void pooledIntegral(uint32_t rows, uint32_t columns, uint32_t bytesPerCell, const IntegralPlane* planes,
                    uint32_t planeCount, IntegralLine line, const void* ctx) {
    PhasedJobs jobs(poolWorkers());
    const uint32_t n = jobs.workers();
    // Each pass is two pool round trips of tens of microseconds here, against
    // a few on the DSP: a pass takes 1 MiB of source and integrals, which the
    // workers' caches hold between its phases (the DSP's 32 KiB would make a
    // 1080-row image 270 passes).
    constexpr uint64_t kPassBytes = uint64_t(1) << 20;
    const uint64_t perRow = uint64_t(columns) * bytesPerCell * n;
    const uint64_t passRows = std::min<uint64_t>(std::max<uint64_t>(kPassBytes / perRow, 1) * n, rows);
    // Whole rows to each worker in the first phase and strips of whole
    // 64-byte groups of entries in the second, so that workers seldom share
    // a cache line.
    const uint64_t colW = ((uint64_t(columns) + n - 1) / n + 15) / 16 * 16;
    for (uint64_t start = 0; start < rows;) {
        const uint64_t pass = std::min<uint64_t>(passRows, rows - start);
        const uint64_t share = (pass + n - 1) / n;
        jobs.run([&](uint32_t j) {
            const uint64_t first = start + j * share, end = std::min(start + pass, first + share);
            for (uint64_t r = first; r < end; ++r) line(ctx, uint32_t(r));
        });
        jobs.run([&](uint32_t i) {
            const uint64_t c0 = i * colW;
            if (c0 >= columns) return;
            const int32_t count = int32_t(std::min<uint64_t>(colW, columns - c0));
            for (uint32_t p = 0; p < planeCount; ++p)
                IntegrateVertical(planes[p].row1 + size_t(start) * planes[p].strideElems + c0, count,
                                  planes[p].strideElems, uint32_t(pass));
        });
        start += pass;
    }
}

namespace {

// 4 * (entries) bytes when they fit 32 bits, else 0 (which fails every check).
inline uint32_t entryBytes(uint64_t entries, uint32_t size) {
    const uint64_t b = entries * size;
    return b > UINT32_MAX ? 0 : uint32_t(b);
}

void clearRow(uint32_t* row, uint32_t entries) {
    for (uint32_t x = 0; x < entries; ++x) storeAt<uint32_t>(row + x, 0);
}

struct ZeroBorderJob {
    const uint8_t* src;
    uint32_t width, srcStride;
    uint8_t* dst;
    uint32_t dstStride;
};

void zeroBorderLine(const void* ctx, uint32_t r) {
    const ZeroBorderJob& j = *static_cast<const ZeroBorderJob*>(ctx);
    const uint8_t* s = j.src + size_t(r) * j.srcStride;
    uint32_t* d = reinterpret_cast<uint32_t*>(j.dst + size_t(r + 1) * j.dstStride);
    if (aligned(s, 8) && aligned(d, 32))
        IntegrateHorizontal_align(s, j.width, d);
    else
        IntegrateHorizontal(s, j.width, d);
}

struct PatchJob {
    const uint8_t* origin;
    uint32_t width, srcStride;
    uint8_t* dst;
    uint32_t dstStride;
    uint8_t* dst2;
    uint32_t dst2Stride;
};

void patchLine(const void* ctx, uint32_t r) {
    const PatchJob& j = *static_cast<const PatchJob*>(ctx);
    iimgPatch_line(j.origin + size_t(r) * j.srcStride, j.width,
                   reinterpret_cast<uint32_t*>(j.dst + size_t(r + 1) * j.dstStride),
                   reinterpret_cast<uint32_t*>(j.dst2 + size_t(r + 1) * j.dst2Stride));
}

// The checks of the patch integrals: the planes and a patch inside the image.
bool patchArgsValid(const char* name, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                    uint32_t patchX, uint32_t patchY, uint32_t patchW, uint32_t patchH, const uint32_t* dst,
                    uint32_t dstStride1, const uint32_t* dst2, uint32_t dstStride2) {
    ORV_CHECK(src, name, false);
    ORV_CHECK(dst, name, false);
    ORV_CHECK(dst2, name, false);
    ORV_CHECK(srcWidth && srcHeight && patchW && patchH, name, false);
    ORV_CHECK(srcStride >= srcWidth, name, false);
    ORV_CHECK(uint64_t(patchX) + patchW <= srcWidth && uint64_t(patchY) + patchH <= srcHeight, name, false);
    const uint64_t rowBytes = 4 * (uint64_t(patchW) + 1);
    ORV_CHECK(dstStride1 >= rowBytes && dstStride2 >= rowBytes, name, false);
    return true;
}

void fixedPatch_v2(const char* name, uint32_t size, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                   uint32_t srcStride, uint32_t patchX, uint32_t patchY, uint32_t* dst, uint32_t* dst2) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, patchX=%d, patchY=%d, dst=%p, dst2=%p", name,
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (int)patchX, (int)patchY, (void*)dst,
               (void*)dst2);
    if (!srcStride) srcStride = srcWidth;  // packed rows
    if (srcStride == srcWidth) {
        (size == 12 ? orvIntegratePatch12x12u8 : orvIntegratePatch18x18u8)(src, srcWidth, srcHeight, patchX, patchY,
                                                                            dst, dst2);
        return;
    }
    if (!patchArgsValid(name, src, srcWidth, srcHeight, srcStride, patchX, patchY, size, size, dst, 4 * (size + 1),
                        dst2, 4 * (size + 1)))
        return;
    (size == 12 ? orvIntegratePatch12x12u8_v2C : orvIntegratePatch18x18u8_v2C)(src, srcWidth, srcHeight, srcStride,
                                                                                patchX, patchY, dst, dst2);
}

void fixedPatch(const char* name, uint32_t size, const uint8_t* src, uint32_t width, uint32_t height, uint32_t patchX,
                uint32_t patchY, uint32_t* dst, uint32_t* dst2) {
    ORV_LOG_RT(1, "%s:src=%p, width=%d, height=%d, patchX=%d, patchY=%d, dst=%p, dst2=%p", name, (const void*)src,
               (int)width, (int)height, (int)patchX, (int)patchY, (void*)dst, (void*)dst2);
    orvIntegratePatchu8(src, width, height, patchX, patchY, size, size, dst, dst2);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvIntegrateImageu8(const uint8_t* imageIn, uint32_t imageWidth, uint32_t imageHeight,
                                   uint32_t* integralImageOut) {
    ORV_LOG_RT(1, "%s:imageIn=%p, imageWidth=%d, imageHeight=%d, integralImageOut=%p", "orvIntegrateImageu8",
               (const void*)imageIn, (int)imageWidth, (int)imageHeight, (void*)integralImageOut);
    orvIntegrateImageu8_v2(imageIn, imageWidth, imageHeight, imageWidth, integralImageOut,
                           entryBytes(uint64_t(imageWidth) + 1, 4));
}

ORVIK_API void orvIntegrateImageu8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                      uint32_t* dst, uint32_t dstStride) {
    static const char* const name = "orvIntegrateImageu8_v2";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name, (const void*)src,
               (int)srcWidth, (int)srcHeight, (int)srcStride, (void*)dst, (int)dstStride);
    if (!srcStride) srcStride = srcWidth;
    ORV_CHECK(src && srcWidth && srcHeight && dst, name);
    ORV_CHECK(srcWidth <= srcStride, name);
    const uint32_t minStride = entryBytes(uint64_t(srcWidth) + 1, 4);
    if (!dstStride) dstStride = minStride;
    ORV_CHECK(minStride && dstStride >= minStride, name);

    // Entries away from whole words, or rows that do not keep them whole: the C form.
    if (!aligned(dst, 8) || !aligned(dstStride, 4)) {
        orvIntegrateImageu8C(src, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    clearRow(dst, srcWidth + 1);
    if (srcHeight < 33 || srcWidth < 33 || !aligned(dstStride, 8)) {
        iimg_intgImg(src, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    const ZeroBorderJob job{src, srcWidth, srcStride, reinterpret_cast<uint8_t*>(dst), dstStride};
    const IntegralPlane plane{rowAt(dst, 1, dstStride), dstStride / 4};
    pooledIntegral(srcHeight, srcWidth + 1, 5, &plane, 1, zeroBorderLine, &job);
}

ORVIK_API void orvIntegrateImageu8u64(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                      uint32_t* dst, uint64_t* dst2, uint32_t dstIntgrlStride,
                                      uint32_t dstIntgrlSqrdStride) {
    static const char* const name = "orvIntegrateImageu8u64";
    ORV_LOG_RT(1,
               "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dst2=%p, dstIntgrlStride=%d, "
               "dstIntgrlSqrdStride=%d",
               name, (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (void*)dst, (void*)dst2,
               (int)dstIntgrlStride, (int)dstIntgrlSqrdStride);
    if (!srcStride) srcStride = srcWidth;
    const uint32_t minI = entryBytes(srcWidth, 4), minQ = entryBytes(srcWidth, 8);
    if (!dstIntgrlStride) dstIntgrlStride = minI;
    if (!dstIntgrlSqrdStride) dstIntgrlSqrdStride = minQ;
    ORV_CHECK(srcWidth <= srcStride, name);
    ORV_CHECK(minI && dstIntgrlStride >= minI, name);
    ORV_CHECK(minQ && dstIntgrlSqrdStride >= minQ, name);
    ORV_CHECK(srcHeight && srcWidth && src && dst && dst2, name);

    const uint32_t stepI = dstIntgrlStride / 4, stepQ = dstIntgrlSqrdStride / 8;
    integratePatchu8u64_firstRow(src, srcWidth, dst, dst2);
    uint32_t y = 1;
    for (; y + 1 < srcHeight; y += 2)
        integratePatchu8u64_asm(src + size_t(y) * srcStride, srcWidth, dst + size_t(y) * stepI,
                                dst2 + size_t(y) * stepQ, srcStride, stepI, stepQ);
    if (y < srcHeight)
        integratePatchu8u64_lastRow(src + size_t(y) * srcStride, srcWidth - 1, dst + size_t(y) * stepI,
                                    dst2 + size_t(y) * stepQ, dst + size_t(y - 1) * stepI,
                                    dst2 + size_t(y - 1) * stepQ);
}

ORVIK_API void orvTiltedIntegralu8s32(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                      int32_t* dst, uint32_t dstStride) {
    static const char* const name = "orvTiltedIntegralu8s32";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name, (const void*)src,
               (int)srcWidth, (int)srcHeight, (int)srcStride, (void*)dst, (int)dstStride);
    if (!srcStride) srcStride = srcWidth;
    const uint32_t minStride = entryBytes(uint64_t(srcWidth) + 1, 4);
    if (!dstStride) dstStride = minStride;
    ORV_CHECK(minStride && dstStride >= minStride, name);
    ORV_CHECK(src && srcWidth && srcHeight && dst, name);
    ORV_CHECK(srcWidth <= srcStride, name);
    ScopedBlock scratch(minStride, 8);
    ORV_CHECK(scratch, name);
    tiltedIntegralu8s32(src, srcWidth, srcHeight, srcStride, dst, dstStride, reinterpret_cast<uint32_t*>(scratch.get()));
}

// ---- patch and line integrals ----

ORVIK_API int32_t orvIntegratePatchu8_v3(const uint8_t* imgSrc, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint32_t patchX, uint32_t patchY, uint32_t patchW,
                                         uint32_t patchH, uint32_t* intgrlImgOut, uint32_t dstStride1,
                                         uint32_t* intgrlSqrdImgOut, uint32_t dstStride2) {
    static const char* const name = "orvIntegratePatchu8_v3";
    ORV_LOG_RT(1, "%s:imgSrc=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, patchX=%d, patchY=%d, patchW=%d, patchH=%d",
               name, (const void*)imgSrc, (int)srcWidth, (int)srcHeight, (int)srcStride, (int)patchX, (int)patchY,
               (int)patchW, (int)patchH);
    ORV_LOG_RT(1, "%s:intgrlImgOut=%p, dstStride1=%d, intgrlSqrdImgOut=%p, dstStride2=%d", name, (void*)intgrlImgOut,
               (int)dstStride1, (void*)intgrlSqrdImgOut, (int)dstStride2);
    if (!srcStride) srcStride = srcWidth;
    const uint32_t packed = entryBytes(uint64_t(patchW) + 1, 4);
    if (!dstStride1) dstStride1 = packed;
    if (!dstStride2) dstStride2 = packed;
    if (!patchArgsValid(name, imgSrc, srcWidth, srcHeight, srcStride, patchX, patchY, patchW, patchH, intgrlImgOut,
                        dstStride1, intgrlSqrdImgOut, dstStride2))
        return 3;

    if (!aligned(intgrlImgOut, 4) || !aligned(intgrlSqrdImgOut, 4))
        return orvIntegratePatchu8_v3C(imgSrc, srcWidth, srcHeight, srcStride, patchX, patchY, patchW, patchH,
                                       intgrlImgOut, dstStride1, intgrlSqrdImgOut, dstStride2);
    const uint8_t* origin = imgSrc + size_t(patchY) * srcStride + patchX;
    clearRow(intgrlImgOut, patchW + 1);
    clearRow(intgrlSqrdImgOut, patchW + 1);
    uint32_t* row1 = rowAt(intgrlImgOut, 1, dstStride1);
    uint32_t* sqRow1 = rowAt(intgrlSqrdImgOut, 1, dstStride2);
    if (allAligned(8, intgrlImgOut, intgrlSqrdImgOut, dstStride1, dstStride2) && patchW >= 24 && patchH >= 30) {
        const PatchJob job{origin, patchW, srcStride, reinterpret_cast<uint8_t*>(intgrlImgOut), dstStride1,
                           reinterpret_cast<uint8_t*>(intgrlSqrdImgOut), dstStride2};
        const IntegralPlane planes[2] = {{row1, dstStride1 / 4}, {sqRow1, dstStride2 / 4}};
        pooledIntegral(patchH, patchW + 1, 9, planes, 2, patchLine, &job);
    } else {
        iimg_IntegratePatchAddBorder(origin, patchW, patchH, srcStride, row1, sqRow1, dstStride1, dstStride2);
    }
    return 0;
}

ORVIK_API int32_t orvIntegratePatchu8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint32_t patchX, uint32_t patchY, uint32_t patchW,
                                         uint32_t patchH, uint32_t* dst, uint32_t* dst2) {
    static const char* const name = "orvIntegratePatchu8_v2";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, patchX=%d, patchY=%d, patchW=%d, patchH=%d",
               name, (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (int)patchX, (int)patchY,
               (int)patchW, (int)patchH);
    ORV_LOG_RT(1, "%s:dst=%p, dst2=%p", name, (void*)dst, (void*)dst2);
    const uint32_t packed = entryBytes(uint64_t(patchW) + 1, 4);
    if (!packed) {  // no packed stride describes such rows
        orv_err_printf(name, __LINE__);
        return 3;
    }
    return orvIntegratePatchu8_v3(src, srcWidth, srcHeight, srcStride, patchX, patchY, patchW, patchH, dst, packed,
                                  dst2, packed);
}

ORVIK_API void orvIntegratePatchu8(const uint8_t* imageIn, uint32_t imageWidth, uint32_t imageHeight,
                                   uint32_t patchX, uint32_t patchY, uint32_t patchW, uint32_t patchH,
                                   uint32_t* intgrlImgOut, uint32_t* intgrlSqrdImgOut) {
    static const char* const name = "orvIntegratePatchu8";
    ORV_LOG_RT(1,
               "%s:imageIn=%p, imageWidth=%d, imageHeight=%d, patchX=%d, patchY=%d, patchW=%d, patchH=%d, "
               "intgrlImgOut=%p",
               name, (const void*)imageIn, (int)imageWidth, (int)imageHeight, (int)patchX, (int)patchY, (int)patchW,
               (int)patchH, (void*)intgrlImgOut);
    ORV_LOG_RT(1, "%s:intgrlSqrdImgOut=%p", name, (void*)intgrlSqrdImgOut);
    ORV_CHECK(patchH, name);
    ORV_CHECK(imageHeight, name);
    ORV_CHECK(imageWidth, name);
    ORV_CHECK(imageIn, name);
    ORV_CHECK(intgrlImgOut, name);
    ORV_CHECK(intgrlSqrdImgOut, name);
    const uint32_t packed = entryBytes(uint64_t(patchW) + 1, 4);
    ORV_CHECK(packed, name);
    orvIntegratePatchu8_v3(imageIn, imageWidth, imageHeight, imageWidth, patchX, patchY, patchW, patchH, intgrlImgOut,
                           packed, intgrlSqrdImgOut, packed);
}

ORVIK_API void orvIntegratePatch12x12u8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t patchX,
                                        uint32_t patchY, uint32_t* dst, uint32_t* dst2) {
    fixedPatch("orvIntegratePatch12x12u8", 12, src, width, height, patchX, patchY, dst, dst2);
}

ORVIK_API void orvIntegratePatch18x18u8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t patchX,
                                        uint32_t patchY, uint32_t* dst, uint32_t* dst2) {
    fixedPatch("orvIntegratePatch18x18u8", 18, src, width, height, patchX, patchY, dst, dst2);
}

ORVIK_API void orvIntegratePatch12x12u8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint32_t patchX, uint32_t patchY, uint32_t* dst,
                                           uint32_t* dst2) {
    fixedPatch_v2("orvIntegratePatch12x12u8_v2", 12, src, srcWidth, srcHeight, srcStride, patchX, patchY, dst, dst2);
}

ORVIK_API void orvIntegratePatch18x18u8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint32_t patchX, uint32_t patchY, uint32_t* dst,
                                           uint32_t* dst2) {
    fixedPatch_v2("orvIntegratePatch18x18u8_v2", 18, src, srcWidth, srcHeight, srcStride, patchX, patchY, dst, dst2);
}

ORVIK_API uint32_t integrateImageLineu8asm(const uint8_t* src, uint32_t n, uint32_t* sum, uint32_t* sumSq) {
    uint64_t s, q;
    sumSqRowsu8(src, 0, n - n % 8, 1, &s, &q);
    *sum = uint32_t(s);
    *sumSq = uint32_t(q);
    return n % 8;
}

ORVIK_API void integrateImageLine_asm(const uint8_t* src, uint32_t n, uint16_t* sum, uint32_t* sumSq) {
    uint64_t s, q;
    sumSqRowsu8(src, 0, n, 1, &s, &q);
    *sum = uint16_t(s);
    *sumSq = uint32_t(q);
}

ORVIK_API void orvIntegrateImageLineu8(const uint8_t* imageIn, uint32_t numPxls, uint32_t* intgrl,
                                       uint32_t* intgrlSqrd) {
    static const char* const name = "orvIntegrateImageLineu8";
    ORV_LOG_RT(1, "%s:imageIn=%p, numPxls=%d, intgrl=%p, intgrlSqrd=%p", name, (const void*)imageIn, (int)numPxls,
               (void*)intgrl, (void*)intgrlSqrd);
    ORV_CHECK(imageIn && intgrl && intgrlSqrd, name);
    if (!aligned(imageIn, 4)) {
        orvIntegrateImageLineu8C(imageIn, numPxls, intgrl, intgrlSqrd);
        return;
    }
    uint32_t s, q;
    const uint32_t rest = integrateImageLineu8asm(imageIn, numPxls, &s, &q);
    for (uint32_t i = numPxls - rest; i < numPxls; ++i) {
        s += imageIn[i];
        q += uint32_t(imageIn[i]) * imageIn[i];
    }
    *intgrl = s;
    *intgrlSqrd = q;
}

ORVIK_API void orvIntegrateImageLine64u8(const uint8_t* imageIn, uint16_t* intgrl, uint32_t* intgrlSqrd) {
    static const char* const name = "orvIntegrateImageLine64u8";
    ORV_LOG_RT(1, "%s:imageIn=%p, intgrl=%p, intgrlSqrd=%p", name, (const void*)imageIn, (void*)intgrl,
               (void*)intgrlSqrd);
    ORV_CHECK(imageIn && intgrl && intgrlSqrd, name);
    if (!aligned(imageIn, 4)) {
        orvIntegrateImageLine64u8C(imageIn, intgrl, intgrlSqrd);
        return;
    }
    uint32_t s;
    integrateImageLineu8asm(imageIn, 64, &s, intgrlSqrd);
    *intgrl = uint16_t(s);
}

}  // extern "C"
