// Scaling by two and four: entries, path choice and the bands of the scaling
// job pattern.
#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orvik/frame/copy.h"
#include "resample/common/scalejob.h"
#include "resample/by2and4/by2and4.h"

// Halves, quarters or doubles 8-bit images, by plain block means or by Gaussian weights. The
// entries turn a zero stride into packed rows, check sizes and pointers, then pick vector rows,
// scalar-unit kernels or the C forms by the units reserved, the size and the alignment. Banded
// paths pass runBands a lambda that turns a band's first row into source and destination
// addresses; bands read shared source rows but write separate output rows, so they need no order
// among themselves. The Gaussian reductions compute their first and last output rows outside the
// bands, because those windows can reach past the image.
ORV_LOG_FILE("orvikScaleZ");

namespace orv {
namespace {

constexpr uint32_t kMinWidthHalfUnit = 16;      // down by 2, scalar-unit kernel
constexpr uint32_t kMinWidthQuarterUnit = 32;   // down by 4, scalar-unit kernel
constexpr uint32_t kQuarterBandRows = 80;       // down by 4, scalar-unit pool bands (source rows)
constexpr uint32_t kMinRowsQuarterPool = 81;    // ... from this many source rows
constexpr uint32_t kMinWidthWmuGauss = 128;     // Gaussian 5x5 vector paths
constexpr uint32_t kMinRowsGauss = 5;           // Gaussian 5x5 down, pool paths
constexpr uint32_t kMinWidthGauss3Unit = 8;     // Gaussian 3x3 scalar-unit kernels
constexpr uint32_t kGauss3BandRows = 40;        // Gaussian 3x3 pool bands (output rows)

// sn and dn are joined to the format as adjacent string literals, so a variable cannot be passed
// for them. The entries trace before they default the strides, so a stride passed as 0 is logged
// as 0.
#define ORV_SCALE_TRACE6(name, s, sn, w, h, ss, d, dn, ds)                                                     \
    ORV_LOG_RT(1, "%s:" sn "=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, " dn "=%p, dstStride=%d", name,    \
               (const void*)(s), (int)(w), (int)(h), (int)(ss), (const void*)(d), (int)(ds))

// The vector rows of the down-by-four bands: output rows of outW pixels.
void by4Rows(const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride, uint32_t outW, const Band& b) {
    // The band counts output rows here, so output row r reads source rows 4r to 4r + 3; r = 5
    // reads rows 20 to 23.
    for (uint32_t r = b.first; r < b.first + b.count; ++r) {
        const uint8_t* rows[4];
        for (uint32_t k = 0; k < 4; ++k) rows[k] = rowAt(src, 4 * r + k, srcStride);
        uint8_t* d = rowAt(dst, r, dstStride);
        // The path is chosen from the band, so one image may mix both kinds of row. The vector
        // kernel takes whole vectors and the rest separately: outW 300 with vlen 128 gives 2 and
        // 44. The false below selects the truncating mean, which is also what orvScaleDownBy4u8C
        // computes.
        if (choosePath(b) == Path::Vector)
            ScaleDownBy4u8_v2_wmu_asm(rows[0], rows[1], rows[2], rows[3], d, outW / uint32_t(b.vlen),
                                      outW % uint32_t(b.vlen), uint32_t(b.vlen));
        else
            down4RowUnit(rows, outW, d, false);
    }
}

// Down by four on the WMU: output rows in bands of the scaling job pattern.
// The workers read and write the caller's rows at any address, so nothing is
// staged. Without units at this second reservation the plain path computes
// the image.
void scaleDownBy4Wmu(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dst,
                     uint32_t dstStride) {
    ORV_LOG_RT(2, "orvScaleDownBy4u8 using WMU implementation: width = %d", (int)srcWidth);
    dspcache_box_l2fetch(src, srcWidth, 4, srcStride);
    WmuReservation res;
    if (!res.hasUnits()) {
        orvScaleDownBy4u8C(src, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    // Both sizes round down, so up to three trailing columns and rows are left out: 1023 x 10
    // gives 255 x 2. The caller has made sure both source sizes are at least 4, so neither result
    // is 0.
    const uint32_t outW = srcWidth >> 2, outH = srcHeight >> 2;
    runBands(scalePlan(kOrvLogFile, res, outH, scaleBandRows(outH, res.jobs())),
             [&](const Band& b) { by4Rows(src, srcStride, dst, dstStride, outW, b); });
}

// The checks of the box means by 2^shift: the default strides (the
// destination's the output width, the source's srcWidth), rows that fit
// them, a non-empty source of at least `minWidth` columns and pointers.
bool boxArgs(const char* name, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t& srcStride,
             const uint8_t* dst, uint32_t& dstStride, uint32_t shift, uint32_t usedWidth, uint32_t usedHeight) {
    // The strides are references: the defaults set here are what the caller goes on to use. They
    // must be filled in before the comparisons, since a stride of 0 would fail against any real
    // width.
    if (!dstStride) dstStride = srcWidth >> shift;
    ORV_CHECK((srcWidth >> shift) <= dstStride, name, false);
    if (!srcStride) srcStride = srcWidth;
    ORV_CHECK(usedWidth <= srcStride, name, false);
    // The used sizes are those the caller will read. Halving passes even sizes, so a width of 1
    // becomes 0 and is refused; quartering passes the full sizes, so a width of 3 is accepted and
    // ends in the C form, which writes nothing.
    ORV_CHECK(usedHeight && usedWidth && src && dst, name, false);
    return true;
}

// The five window rows of inner output row d of the 5x5 reduction.
inline void gauss5Window(const uint8_t* src, uint32_t stride, uint32_t d, const uint8_t* (&rows)[5]) {
    // Valid for d >= 1 only: at d = 0 the unsigned 2 * d - 2 + k would wrap for the first two
    // rows. Row d = 3 gets source rows 4 to 8.
    for (uint32_t k = 0; k < 5; ++k) rows[k] = rowAt(src, 2 * d - 2 + k, stride);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// ---- box averages ----

ORVIK_API orvStatus orvScaleDownBy2u8(const uint8_t* imgSrc, uint32_t width, uint32_t height, uint8_t* imgDst) {
    ORV_LOG_RT(1, "%s:imgSrc=%p, width=%d, height=%d, imgDst=%p", "orvScaleDownBy2u8", (const void*)imgSrc, (int)width,
               (int)height, (const void*)imgDst);
    return orvScaleDownBy2u8_v2(imgSrc, width, height, width, imgDst, width >> 1);
}

ORVIK_API orvStatus orvScaleDownBy2u8_v2(const uint8_t* imgSrc, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint8_t* imgDst, uint32_t dstStride) {
    static constexpr const char kName[] = "orvScaleDownBy2u8_v2";
    ORV_SCALE_TRACE6(kName, imgSrc, "imgSrc", srcWidth, srcHeight, srcStride, imgDst, "imgDst", dstStride);
    // The even sizes; rows of srcWidth pixels when packed.
    const uint32_t W = srcWidth & ~1u, H = srcHeight & ~1u;
    if (!boxArgs(kName, imgSrc, srcWidth, srcHeight, srcStride, imgDst, dstStride, 1, W, H)) return ORV_BAD_ARGUMENT;

    WmuReservation res;
    // Each thread takes the bands it took in the last call of as many bands:
    // a repeated call finds its rows in that core's cache.
    BandPlan plan = scalePlan(kOrvLogFile, res, H, scaleBandRows(H, res.jobs()));
    plan.affinity = true;
    auto rowsOf = [&](const Band& b, auto&& kernel) {
        // Bands count source rows here, unlike the quarter path on the WMU. A band has to start on
        // an even row for b.first / 2 to be its own output row; source row 40 lands on output row
        // 20.
        kernel(rowAt(imgSrc, b.first, srcStride), b.count, rowAt(imgDst, b.first / 2, dstStride));
    };
    if (!res.hasUnits()) {
        // Without units the banded kernel runs only on wide, aligned images; others go to the C
        // form in one call. Both truncate the sum of four pixels, so the choice does not alter the
        // result.
        if (W >= kMinWidthHalfUnit && allAligned(4, imgSrc, imgDst, dstStride) && aligned(srcStride, 8)) {
            runBands(plan, [&](const Band& b) {
                rowsOf(b, [&](const uint8_t* s, uint32_t rows, uint8_t* d) {
                    scale_DownSampleToHalf(s, W, rows, srcStride, d, dstStride);
                });
            });
        } else {
            orvScaleDownBy2u8C(imgSrc, W, H, srcStride, imgDst, dstStride);
        }
        return ORV_SUCCESS;
    }
    ORV_LOG_RT(2, "orvScaleDownBy2u8 using WMU implementation: width = %d", (int)W);
    runBands(plan, [&](const Band& b) {
        rowsOf(b, [&](const uint8_t* s, uint32_t rows, uint8_t* d) {
            if (choosePath(b) == Path::Vector)
                downby2_wmuAlgn(s, W, rows, srcStride, d, dstStride, uint32_t(b.vlen));
            else
                orvScaleDownBy2u8C(s, W, rows, srcStride, d, dstStride);
        });
    });
    return ORV_SUCCESS;
}

ORVIK_API orvStatus orvScaleDownBy4u8(const uint8_t* imgSrc, uint32_t width, uint32_t height, uint8_t* imgDst) {
    ORV_LOG_RT(1, "%s:imgSrc=%p, width=%d, height=%d, imgDst=%p", "orvScaleDownBy4u8", (const void*)imgSrc, (int)width,
               (int)height, (const void*)imgDst);
    return orvScaleDownBy4u8_v2(imgSrc, width, height, width, imgDst, width >> 2);
}

ORVIK_API orvStatus orvScaleDownBy4u8_v2(const uint8_t* imgSrc, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint8_t* imgDst, uint32_t dstStride) {
    static constexpr const char kName[] = "orvScaleDownBy4u8_v2";
    ORV_SCALE_TRACE6(kName, imgSrc, "imgSrc", srcWidth, srcHeight, srcStride, imgDst, "imgDst", dstStride);
    if (!boxArgs(kName, imgSrc, srcWidth, srcHeight, srcStride, imgDst, dstStride, 2, srcWidth, srcHeight))
        return ORV_BAD_ARGUMENT;

    // Only the answer is kept. The inner scope ends this reservation before scaleDownBy4Wmu makes
    // its own, which may come back without units; that function then falls back to the C form
    // itself.
    bool units;
    {
        WmuReservation res;
        units = res.hasUnits();
    }
    if (srcHeight >= 4 && srcWidth >= 4 && units) {
        scaleDownBy4Wmu(imgSrc, srcWidth, srcHeight, srcStride, imgDst, dstStride);
        return ORV_SUCCESS;
    }
    // The width must be a multiple of 8 because scale_DownSampleToQuarter makes two pixels per 8
    // columns and drops the rest. That kernel also rounds where the C form truncates: a block sum
    // of 24 gives (24 + 8) >> 4 = 2 there and 24 >> 4 = 1 here.
    if (srcWidth < kMinWidthQuarterUnit || !allAligned(8, imgSrc, srcWidth, srcStride, imgDst, dstStride) ||
        srcHeight % 4)
        return orvScaleDownBy4u8C(imgSrc, srcWidth, srcHeight, srcStride, imgDst, dstStride);
    // Up to 80 rows fit in one band, so the kernel is called directly. Above that, bands of 80
    // source rows make 20 output rows each, and the one starting at source row 80 writes from
    // output row 20.
    if (srcHeight >= kMinRowsQuarterPool) {
        runBands(scalePoolPlan(kOrvLogFile, srcHeight, kQuarterBandRows), [&](const Band& b) {
            scale_DownSampleToQuarter(rowAt(imgSrc, b.first, srcStride), srcWidth, b.count, srcStride,
                                      rowAt(imgDst, b.first / 4, dstStride), dstStride);
        });
    } else {
        scale_DownSampleToQuarter(imgSrc, srcWidth, srcHeight, srcStride, imgDst, dstStride);
    }
    return ORV_SUCCESS;
}

// ---- Gaussian 5x5 ----

ORVIK_API void orvScaleDownBy2Gaussian5x5u8(const uint8_t* srcImg, uint32_t width, uint32_t height, uint8_t* dstImg) {
    ORV_LOG_RT(1, "%s:srcImg=%p, width=%d, height=%d, dstImg=%p", "orvScaleDownBy2Gaussian5x5u8",
               (const void*)srcImg, (int)width, (int)height, (const void*)dstImg);
    orvScaleDownBy2Gaussian5x5u8_v2(srcImg, width, height, width, dstImg, (width >> 1) + (width & 1));
}

ORVIK_API void orvScaleDownBy2Gaussian5x5u8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                              uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    static constexpr const char kName[] = "orvScaleDownBy2Gaussian5x5u8_v2";
    ORV_SCALE_TRACE6(kName, src, "src", srcWidth, srcHeight, srcStride, dst, "dst", dstStride);
    // Rounded up, unlike the box means: an odd last column is still the centre of an output pixel,
    // so width 7 gives 4.
    const uint32_t dstW = (srcWidth >> 1) + (srcWidth & 1);
    if (!dstStride) dstStride = dstW;
    ORV_CHECK(dstW <= dstStride, kName);
    if (!srcStride) srcStride = srcWidth;
    ORV_CHECK(srcWidth <= srcStride, kName);
    ORV_CHECK(srcHeight && srcWidth && src && dst, kName);

    const uint32_t dstH = (srcHeight >> 1) + (srcHeight & 1);
    dspcache_box_l2fetch(src, srcWidth, 4, srcStride);
    WmuReservation res;
    // Even and at least 5 means at least 6 rows, hence at least 3 output rows and one inner row.
    // Evenness also fixes the last window: its centre is row srcHeight - 2, so exactly one of its
    // five rows is outside.
    const bool evenRows = srcHeight >= kMinRowsGauss && srcHeight % 2 == 0;
    const bool wmu = evenRows && srcWidth % 4 == 0 && srcWidth >= kMinWidthWmuGauss && res.hasUnits();
    // Both ways past this test need a width that is a multiple of 4, because the scalar-unit
    // kernels know the width only as 4 * count + 4. Any other shape goes to the C form, which
    // handles all borders itself.
    if (!wmu && !(evenRows && allAligned(4, src, srcWidth, srcStride))) {
        orvScaleDownBy2Gaussian5x5u8C(src, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    if (wmu) ORV_LOG_RT(2, "orvScaleDownBy2Gaussian5x5u8 using WMU implementation: width = %d", (int)srcWidth);

    // First and last output rows on the coordinator, the inner rows in bands.
    const uint32_t count = (dstW - 2) / 2;
    auto row = [&](uint32_t y) { return rowAt(src, y, srcStride); };
    const uint8_t* top[5] = {nullptr, nullptr, row(0), row(1), row(2)};
    // With 8 source rows the last output row is 3, centred on row 6: its window is rows 4 to 8 and
    // row 8 does not exist. The null tells the row routine to leave that tap out of the weights.
    const uint8_t* last[5] = {row(srcHeight - 4), row(srcHeight - 3), row(srcHeight - 2), row(srcHeight - 1), nullptr};
    if (wmu)
        gauss5DownRowVec(top, srcWidth, dst);
    else
        ScaleDownBy2Gaussian5x5u8_topRow_asm(top[2], top[3], top[4], dst, count);

    const uint32_t inner = dstH - 2;
    runBands(scalePlan(kOrvLogFile, res, inner, scaleBandRows(dstH, res.jobs())), [&](const Band& b) {
        // Band rows start at 0 while inner output rows start at 1, hence the offset. The last
        // inner row, dstH - 2, reads up to source row srcHeight - 2, so no pointer in its window
        // needs to be null.
        for (uint32_t d = 1 + b.first; d < 1 + b.first + b.count; ++d) {
            const uint8_t* rows[5];
            gauss5Window(src, srcStride, d, rows);
            dspcache_box_l2fetch(rows[4], srcWidth, 2, srcStride);
            uint8_t* out = rowAt(dst, d, dstStride);
            if (choosePath(b) == Path::Vector) {
                const uint32_t vlen = uint32_t(b.vlen);
                downby2gaussian5x5_wmuAlgn(rows[0], rows[1], rows[2], rows[3], rows[4], out, dstW / vlen, dstW % vlen,
                                           vlen / 2);
            } else {
                ScaleDownBy2Gaussian5x5u8_asm(rows[0], rows[1], rows[2], rows[3], rows[4], out, count);
            }
        }
    });

    uint8_t* lastOut = rowAt(dst, dstH - 1, dstStride);
    if (wmu)
        gauss5DownRowVec(last, srcWidth, lastOut);
    else
        ScaleDownBy2Gaussian5x5u8_lastRow_asm(last[0], last[1], last[2], last[3], lastOut, count);
}

ORVIK_API void orvScaleUpBy2Gaussian5x5u8(const uint8_t* srcImg, uint32_t width, uint32_t height, uint8_t* dstImg) {
    ORV_LOG_RT(1, "%s:srcImg=%p, width=%d, height=%d, dstImg=%p", "orvScaleUpBy2Gaussian5x5u8", (const void*)srcImg,
               (int)width, (int)height, (const void*)dstImg);
    orvScaleUpBy2Gaussian5x5u8_v2(srcImg, width, height, width, dstImg, rowBytes(width, 2));
}

ORVIK_API void orvScaleUpBy2Gaussian5x5u8_v2(const uint8_t* srcImg, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint8_t* dstImg, uint32_t dstStride) {
    static constexpr const char kName[] = "orvScaleUpBy2Gaussian5x5u8_v2";
    ORV_SCALE_TRACE6(kName, srcImg, "srcImg", srcWidth, srcHeight, srcStride, dstImg, "dstImg", dstStride);
    if (!dstStride) dstStride = rowBytes(srcWidth, 2);
    // Compared in 64 bits, since a width of 0x80000000 doubles to 0 in 32 bits and would pass for
    // any stride.
    ORV_CHECK(uint64_t(srcWidth) * 2 <= dstStride, kName);
    if (!srcStride) srcStride = srcWidth;
    ORV_CHECK(srcWidth <= srcStride, kName);
    ORV_CHECK(srcHeight && srcWidth && srcImg && dstImg, kName);
    ORV_CHECK(uint64_t(srcHeight) * 2 <= UINT32_MAX, kName);  // output rows are counted in 32 bits

    WmuReservation res;
    const bool wmu = srcWidth >= kMinWidthWmuGauss && res.hasUnits();
    if (!wmu && !(allAligned(4, srcImg, srcStride) && srcWidth % 8 == 0 && allAligned(8, dstImg, dstStride))) {
        orvScaleUpBy2Gaussian5x5u8C(srcImg, srcWidth, srcHeight, srcStride, dstImg, dstStride);
        return;
    }
    if (wmu) ORV_LOG_RT(2, "orvScaleUpBy2Gaussian5x5u8 using WMU implementation: width = %d", (int)srcWidth);
    runBands(scalePlan(kOrvLogFile, res, srcHeight, scaleBandRows(srcHeight, res.jobs())), [&](const Band& b) {
        // A source row i yields output rows 2i and 2i + 1, so bands share source rows at their
        // seams but no output row.
        for (uint32_t i = b.first; i < b.first + b.count; ++i) {
            // In an image of 4 rows, row 0 takes row 1 both above and below, and row 3 takes row 2
            // above and itself below.
            const uint32_t above = i ? i - 1 : upMirror(srcHeight), below = i + 1 < srcHeight ? i + 1 : srcHeight - 1;
            const uint8_t* prev = rowAt(srcImg, above, srcStride);
            const uint8_t* cur = rowAt(srcImg, i, srcStride);
            const uint8_t* next = rowAt(srcImg, below, srcStride);
            uint8_t* d0 = rowAt(dstImg, 2 * i, dstStride);
            uint8_t* d1 = rowAt(dstImg, 2 * i + 1, dstStride);
            if (choosePath(b) == Path::Vector) {
                const uint32_t vlen = uint32_t(b.vlen);
                scale_UpBy2Gaussian5x5_wmu(prev, cur, next, d0, d1, srcWidth / vlen, srcWidth % vlen, vlen);
            } else {
                ScaleUp1RowBy2(prev, cur, next, srcWidth, d0, d1);
            }
        }
    });
}

// ---- Gaussian 3x3 ----

ORVIK_API int orvScaleDownBy2Gaussian3x3u8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    static constexpr const char kName[] = "orvScaleDownBy2Gaussian3x3u8";
    ORV_SCALE_TRACE6(kName, src, "src", srcWidth, srcHeight, srcStride, dst, "dst", dstStride);
    const uint32_t dstW = (srcWidth >> 1) + (srcWidth & 1), dstH = (srcHeight >> 1) + (srcHeight & 1);
    if (!srcStride) srcStride = srcWidth;
    if (!dstStride) dstStride = dstW;
    ORV_CHECK(src && dst && srcWidth && srcHeight && srcWidth <= srcStride && dstW <= dstStride, kName,
              ORV_BAD_ARGUMENT);
    // These minimums keep the unsigned arithmetic below from wrapping: width 8 gives dstW 4, so
    // dstW - 4 is 0, and height 3 gives dstH 2, so there are no inner rows.
    if (!(allAligned(8, src, srcStride) && allAligned(4, dst, dstStride) && srcWidth >= kMinWidthGauss3Unit &&
          srcHeight >= 3))
        return orvScaleDownBy2Gaussian3x3u8C(src, srcWidth, srcHeight, srcStride, dst, dstStride);

    // The kernels get the width in pieces and rebuild it as 2 * (4 + 4 * groups + tail) - odd.
    // Width 13 gives dstW 7, groups 0, tail 3 and odd 1, and 2 * 7 - 1 is 13 again.
    const uint32_t groups = (dstW - 4) >> 2, tail = dstW % 4, odd = srcWidth & 1;
    auto row = [&](uint32_t y) { return rowAt(src, y, srcStride); };
    dspcache_box_l2fetch(src, srcWidth, 2, srcStride);
    ScaleDownBy2Gaussian3x3_top(row(0), row(1), dst, groups, tail, odd);
    runBands(scalePoolPlan(kOrvLogFile, dstH - 2, kGauss3BandRows), [&](const Band& b) {
        for (uint32_t d = 1 + b.first; d < 1 + b.first + b.count; ++d) {
            // Four rows from 2d - 1 cover this window and row 2d + 2, which the next output row
            // needs as its centre.
            dspcache_box_l2fetch(row(2 * d - 1), srcWidth, std::min<uint32_t>(4, srcHeight - (2 * d - 1)), srcStride);
            ScaleDownBy2Gaussian3x3_central(row(2 * d - 1), row(2 * d), row(2 * d + 1), rowAt(dst, d, dstStride),
                                            groups, tail, odd);
        }
    });
    uint8_t* lastOut = rowAt(dst, dstH - 1, dstStride);
    // The last centre row depends on the parity. With 5 rows it is row 4, which has nothing below,
    // and the top kernel serves because the taps are symmetric: it needs only the centre and its
    // one neighbour. With 6 rows it is also row 4, but row 5 exists and the full window applies.
    if (srcHeight & 1)
        ScaleDownBy2Gaussian3x3_top(row(srcHeight - 1), row(srcHeight - 2), lastOut, groups, tail, odd);
    else
        ScaleDownBy2Gaussian3x3_central(row(srcHeight - 3), row(srcHeight - 2), row(srcHeight - 1), lastOut, groups,
                                        tail, odd);
    return ORV_SUCCESS;
}

}  // extern "C"
