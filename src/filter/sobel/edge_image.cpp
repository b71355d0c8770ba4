// The Sobel edge image: entries, the WMU bands with their staging stripe,
// the scalar-unit bands and the reference.
#include <algorithm>
#include <cstring>

#include "filter/gradient/gradient.h"
#include "orvik/filter/sobel.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"

// Forms an 8-bit edge image of the interior pixels, split into row bands that run in parallel. The
// main entry defaults and checks the strides, then picks the WMU, the scalar unit or the plain
// reference by width, alignment and height. A WMU band makes two output rows at a time from four
// source rows, passing through a scratch stripe when the image is not aligned to 128 bytes. The
// reference also takes over when the scratch would be too large or the bands could not run.
ORV_LOG_FILE("orvikEdgeZ");

namespace orv {
namespace {

constexpr uint32_t kMinWidthWmu = 128;
constexpr uint32_t kMinWidthScalar = 64;
constexpr uint32_t kBandRows = 80;
constexpr uint32_t kScratchRows = 6;  // four staged source rows, two staged output rows
constexpr GradKind kEdge{GradOp::Sobel, GradOut::EdgeU8, false};

// One output row from the three source rows around `center`.
void edgeRow(const uint8_t* center, uint32_t srcStride, uint32_t width, uint8_t* dst) {
    // The kernel takes the topmost of its three rows, so the pointer steps back one stride; the
    // second output plane is absent.
    gradientRows(kEdge, center - srcStride, width, 3, srcStride, dst, nullptr, 0);
}

// Rows per band: n bands when 80 n exceeds the height, else n times
// floor(height / 80 n); ceil(height / bands), rounded up to even.
uint32_t bandRows(uint32_t height, uint32_t n) {
    // n must not be 0. Height 1000 with n = 4 gives 4 * (1000 / 320) = 12 bands of 84 rows; height
    // 100 gives 4 bands of 25, rounded up to 26. The even size lets a full band be done wholly in
    // pairs.
    const uint64_t bands = uint64_t(kBandRows) * n > height ? n : uint64_t(n) * (height / (uint64_t(kBandRows) * n));
    uint64_t r = (height + bands - 1) / bands;
    return uint32_t(r + (r & 1));
}

}  // namespace
}  // namespace orv

using namespace orv;

ORVIK_API void orvFilterSobel3x3u8_v2C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                       uint8_t* dst, uint32_t dstStride) {
    // Strides are used as given, with no default for 0. An image under 3 in either direction
    // leaves dst untouched.
    if (!src || !dst || width < 3 || height < 3) return;
    gradientC(kEdge, src, width, height, srcStride, dst + dstStride, nullptr, dstStride);
}

// Makes the output rows of center and the row below it, reading from one row above center to two
// below. slice must hold 6 rows of the width rounded up to 128, and be 128-byte aligned itself,
// since it replaces pointers that are not.
ORVIK_API void Sobel3x3u8_wmuStripe(const uint8_t* center, uint32_t srcStride, uint32_t width, uint8_t* dst,
                                    uint32_t dstStride, uint32_t vlen, uint8_t* slice) {
    if (!center || !dst || !slice || width < 3) return;
    const size_t s = (size_t(width) + 127) / 128 * 128;
    const uint8_t* rows = center;
    uint32_t rowStride = srcStride;
    if (!allAligned(128, center, srcStride)) {
        // The signed offset lets k = 0 reach the row above center; center itself lands in the
        // second staged row.
        for (uint32_t k = 0; k < 4; ++k)
            std::memcpy(slice + size_t(k) * s, center + (int64_t(k) - 1) * int64_t(srcStride), width);
        rows = slice + s;
        rowStride = uint32_t(s);
    }
    if (allAligned(128, dst, dstStride)) {
        sobelPer2Row_Algn(rows, rowStride, width, dst, dstStride, vlen, 0);
        return;
    }
    // The output stage starts past the four source rows, so the kernel never writes over its own
    // input.
    uint8_t* out = slice + 4 * size_t(s);
    sobelPer2Row_Algn(rows, rowStride, width, out, uint32_t(s), vlen, 0);
    // Only the interior columns hold results.
    for (uint32_t k = 0; k < 2; ++k) std::memcpy(dst + size_t(k) * dstStride + 1, out + size_t(k) * s + 1, width - 2);
}

ORVIK_API void orvFilterSobel3x3u8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                      uint8_t* dst, uint32_t dstStride) {
    static constexpr const char kName[] = "orvFilterSobel3x3u8_v2";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", kName,
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)dst, (int)dstStride);
    // Defaulting comes before the checks, which a stride of 0 would otherwise fail.
    dstStride = dstStride ? dstStride : srcWidth;
    ORV_CHECK(srcWidth <= dstStride, kName);
    srcStride = srcStride ? srcStride : srcWidth;
    ORV_CHECK(srcWidth <= srcStride, kName);
    ORV_CHECK(srcHeight && srcWidth && src && dst, kName);

    WmuReservation res;
    const bool wmu = srcWidth >= kMinWidthWmu && res.hasUnits();
    const uint32_t workers = poolWorkers();
    // Needs at least four rows per worker: with 8 workers, images under 32 rows go to the
    // reference.
    const bool scalarUnit = !wmu && allAligned(8, src, srcStride, dst, dstStride) && srcWidth >= kMinWidthScalar &&
                            uint64_t(srcHeight) >= 4ull * workers;
    if ((!wmu && !scalarUnit) || srcHeight < 3) {
        orvFilterSobel3x3u8_v2C(src, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    if (wmu) ORV_LOG_RT(2, "orvFilterSobel3x3u8_v2 using WMU implementation: width = %d", (int)srcWidth);
    const bool aligned = allAligned(128, src, srcStride, dst, dstStride);
    const uint32_t n = wmu ? res.jobs() : workers;
    const uint32_t r = bandRows(srcHeight, n);
    // Width 1000 rounds up to 1024, so a worker gets 6 * 1024 = 6144 bytes. The limit below keeps
    // the later narrowing to 32 bits exact.
    const uint64_t scratch = wmu ? kScratchRows * ((uint64_t(srcWidth) + 127) / 128 * 128) : 0;
    if (scratch > UINT32_MAX / 16) {
        orvFilterSobel3x3u8_v2C(src, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }

    BandPlan plan = BandPlan::wmuOrSkip(kOrvLogFile, res, srcHeight, r);
    plan.jobs = n;  // the pool's workers on the scalar-unit path
    plan.scratchPerWorker = uint32_t(scratch);
    const uint32_t h = srcHeight;
    const BandResult result = runBands(plan, [&](const Band& b) {
        const uint32_t first = b.first;
        // A band reads two rows more than its r output rows, as the first and last output rows
        // need a neighbour outside them. With height 241 and r = 62, the band at 186 has 55 rows
        // and writes output rows 187 to 239.
        const uint32_t m = uint32_t(std::min<uint64_t>(h - first, uint64_t(r) + 2));
        // Such a tail has no interior row left; the band before it has already written up to the
        // last one.
        if (m < 3) return;
        const uint8_t* s = src + size_t(first) * srcStride;
        uint8_t* d = dst + size_t(first + 1) * dstStride;
        if (!wmu || b.vlen <= 0 || !b.scratch) {
            sobel_v2(s, srcWidth, m, srcStride, d, dstStride);
            return;
        }
        // Output rows in pairs from four source rows; an odd last row alone.
        uint32_t i = 0;
        // The pair reads band rows i to i + 3, and the bound keeps i + 3 within m - 1.
        for (; i + 2 <= m - 2; i += 2) {
            const uint8_t* c = s + size_t(i + 1) * srcStride;
            uint8_t* o = d + size_t(i) * dstStride;
            // Aligned base pointers and strides keep each row aligned, so one test for the whole
            // image is enough.
            if (aligned) sobelPer2Row_Algn(c, srcStride, srcWidth, o, dstStride, uint32_t(b.vlen), 0);
            else Sobel3x3u8_wmuStripe(c, srcStride, srcWidth, o, dstStride, uint32_t(b.vlen), b.scratch);
        }
        if (i < m - 2) edgeRow(s + size_t(i + 1) * srcStride, srcStride, srcWidth, d + size_t(i) * dstStride);
    });
    // The reference redoes the whole interior, so it does not depend on anything the bands wrote.
    if (!result.ran) {
        ORV_LOG(3, "Failed to allocate scratch. bailing.");
        orvFilterSobel3x3u8_v2C(src, srcWidth, srcHeight, srcStride, dst, dstStride);
    }
}

// Rows are packed with no padding, so a width that is not a multiple of 128 takes the staged path
// on the WMU.
ORVIK_API void orvFilterSobel3x3u8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint8_t* dst) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d", "orvFilterSobel3x3u8", (const void*)src, (int)srcWidth,
               (int)srcHeight);
    orvFilterSobel3x3u8_v2(src, srcWidth, srcHeight, srcWidth, dst, srcWidth);
}
