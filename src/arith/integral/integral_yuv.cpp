// Zero-border integrals of a YCbCr 4:2:0 pseudo-planar image: the luma plane
// and the two interleaved chroma components.
#include <algorithm>

#include "arith/integral/integral.h"
#include "orv_check.h"
#include "orv_log.h"

// Builds three integral images, each with a zero top row and left column, from one luma plane and
// one plane of alternating Cb and Cr bytes. The public entry logs and checks its arguments, then
// picks either the banded kernel here or the C form. The kernel clears the three top rows, sizes
// the scratch regions and passes bandedIntegral two callbacks that share one read-only Yuv420Job.
// The first callback reduces a band to column totals; the second turns the totals of the bands
// above into starting rows, so that a band need not read its neighbour's output.
ORV_LOG_FILE("orvikIntegrateImageYuvZ");

namespace orv {
namespace {

// Strides count bytes, not entries, so the step is taken on a byte pointer; the row number is
// widened first to keep the product from wrapping at 32 bits.
inline uint32_t* integralRow(uint32_t* base, uint32_t y, uint32_t stride) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(base) + size_t(y) * stride);
}

// Rows y0 + 1 .. y1 of the integrals of the Cb (even) and Cr (odd) bytes of
// `pairs` pairs per chroma row, split in blocks on the stack; the first from
// aboveCb and aboveCr (null: rows y0 of the integrals).
void chromaIntegrals(const uint8_t* srcC, uint32_t pairs, uint32_t y0, uint32_t y1, uint32_t srcCStride, uint32_t* cb,
                     uint32_t cbStride, uint32_t* cr, uint32_t crStride, const uint32_t* aboveCb = nullptr,
                     const uint32_t* aboveCr = nullptr) {
    // Bounds the stack use whatever the width: 1300 pairs run as blocks of 512, 512 and 276.
    constexpr uint32_t kBlock = 512;
    uint8_t even[kBlock], odd[kBlock];
    for (uint32_t y = y0; y < y1; ++y) {
        const uint8_t* c = srcC + size_t(y) * srcCStride;
        // A supplied starting row serves only the first row. Each later one reads the integral row
        // just written, so rows must go in ascending order.
        if (y > y0 || !aboveCb) {
            aboveCb = integralRow(cb, y, cbStride);
            aboveCr = integralRow(cr, y, crStride);
        }
        uint32_t* rowCb = integralRow(cb, y + 1, cbStride);
        uint32_t* rowCr = integralRow(cr, y + 1, crStride);
        storeAt<uint32_t>(rowCb, 0);
        storeAt<uint32_t>(rowCr, 0);
        uint32_t carryCb = 0, carryCr = 0;
        for (uint32_t x0 = 0; x0 < pairs; x0 += kBlock) {
            const uint32_t m = std::min(kBlock, pairs - x0);
            for (uint32_t i = 0; i < m; ++i) {
                even[i] = c[2 * size_t(x0 + i)];
                odd[i] = c[2 * size_t(x0 + i) + 1];
            }
            // The + 1 skips the zero border entry in both rows alike. The returned carry is the
            // row's sum so far, without the row above, and lets the next block continue as if the
            // row had never been split.
            carryCb = prefixRow(even, m, aboveCb + 1 + x0, rowCb + 1 + x0, carryCb);
            carryCr = prefixRow(odd, m, aboveCr + 1 + x0, rowCr + 1 + x0, carryCr);
        }
    }
}

// The luma and chroma integrals in bands of whole chroma rows: a band of
// luma rows [r0, r1) holds chroma rows [r0 / 2, r1 / 2). Totals: the luma
// columns, then the chroma bytes (Cb and Cr interleaved). Carry: the luma
// row, the interleaved chroma sums, the Cb row and the Cr row.
struct Yuv420Job {
    const uint8_t* srcY;
    const uint8_t* srcC;
    uint32_t width, srcYStride, srcCStride;
    uint32_t* y;
    uint32_t* cb;
    uint32_t* cr;
    uint32_t yStride, cbStride, crStride;
    uint32_t lumaBytes, chromaBytes;  // each region's bytes, on whole 64-byte lines
    uint32_t lumaCarryBytes;          // the carried luma row with its border entry

    // Rounds down, so the last column of an odd width has luma but no chroma.
    uint32_t pairs() const { return width / 2; }
    static void totals(const void* ctx, uint32_t r0, uint32_t r1, uint8_t* t) {
        const Yuv420Job& j = *static_cast<const Yuv420Job*>(ctx);
        columnTotals(j.srcY + size_t(r0) * j.srcYStride, j.srcYStride, r1 - r0, j.width, reinterpret_cast<uint32_t*>(t));
        // Halving both ends keeps neighbouring bands from sharing a chroma row. With height 5, a
        // last band [4, 5) gets chroma rows [2, 2): none, and its chroma totals come out as zeros.
        columnTotals(j.srcC + size_t(r0 / 2) * j.srcCStride, j.srcCStride, r1 / 2 - r0 / 2, 2 * j.pairs(),
                     reinterpret_cast<uint32_t*>(t + j.lumaBytes));
    }
    static void band(const void* ctx, uint32_t r0, uint32_t r1, const uint8_t* totals, uint32_t bandsAbove,
                     uint8_t* carry) {
        const Yuv420Job& j = *static_cast<const Yuv420Job*>(ctx);
        // Entries that one band's luma and chroma totals take together; it must agree with the
        // region size given to bandedIntegral.
        const uint32_t n = j.pairs(), bandElems = (j.lumaBytes + j.chromaBytes) / 4;
        const uint32_t* aboveY = integralRow(j.y, r0, j.yStride);
        const uint32_t *aboveCb = nullptr, *aboveCr = nullptr;
        // With bands above, row r0 of the integrals belongs to another band and may not be written
        // yet, so it is rebuilt from the totals. With none, the rows are read from the integrals
        // themselves, where row 0 is already cleared.
        if (bandsAbove) {
            uint32_t* cy = reinterpret_cast<uint32_t*>(carry);
            uint32_t* cc = reinterpret_cast<uint32_t*>(carry + j.lumaCarryBytes);
            // The scratch holds the luma row, then 2 * n interleaved sums, then n + 1 entries each
            // for Cb and Cr; carryBytes in the kernel must follow the same layout.
            uint32_t* ccb = reinterpret_cast<uint32_t*>(carry + j.lumaCarryBytes + j.chromaBytes);
            uint32_t* ccr = ccb + n + 1;
            cy[0] = 0;
            carriedRow(reinterpret_cast<const uint32_t*>(totals), bandElems, bandsAbove, j.width, cy + 1);
            carriedRow(reinterpret_cast<const uint32_t*>(totals + j.lumaBytes), bandElems, bandsAbove, 2 * n, cc, 2);
            ccb[0] = ccr[0] = 0;
            // Splits the interleaved sums behind the border entry: for n = 2, cc[0] and cc[2] go
            // to ccb[1] and ccb[2], cc[1] and cc[3] to ccr[1] and ccr[2].
            for (uint32_t x = 0; x < n; ++x) ccb[x + 1] = cc[2 * x], ccr[x + 1] = cc[2 * x + 1];
            aboveY = cy;
            aboveCb = ccb;
            aboveCr = ccr;
        }
        for (uint32_t r = r0; r < r1; ++r) {
            uint32_t* out = integralRow(j.y, r + 1, j.yStride);
            zeroBorderRow(j.srcY + size_t(r) * j.srcYStride, j.width, aboveY, out);
            aboveY = out;
        }
        chromaIntegrals(j.srcC, n, r0 / 2, r1 / 2, j.srcCStride, j.cb, j.cbStride, j.cr, j.crStride, aboveCb, aboveCr);
    }
};

void clearRow(uint32_t* row, uint32_t entries) {
    for (uint32_t x = 0; x < entries; ++x) storeAt<uint32_t>(row + x, 0);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void IntegrateImageYCbCr420PseudoPlanaru8Z(const uint8_t* srcY, const uint8_t* srcC, uint32_t srcWidth,
                                                     uint32_t srcHeight, uint32_t srcYStride, uint32_t srcCStride,
                                                     uint32_t* integralY, uint32_t* integralCb, uint32_t* integralCr,
                                                     uint32_t integralYStride, uint32_t integralCbStride,
                                                     uint32_t integralCrStride) {
    // The top rows must be zero before any band runs, since a band with none above it reads them
    // as its starting rows.
    clearRow(integralY, srcWidth + 1);
    clearRow(integralCb, srcWidth / 2 + 1);
    clearRow(integralCr, srcWidth / 2 + 1);
    // Sizes are worked out in 64 bits, as 4 * width would wrap from 2^30 on, and rounded up to 64.
    // For width 16 the luma totals take 64 bytes, but the carried row with its border entry needs
    // 68 and so takes 128.
    const uint64_t lumaBytes = (4 * uint64_t(srcWidth) + 63) / 64 * 64;
    const uint64_t chromaBytes = (8 * uint64_t(srcWidth / 2) + 63) / 64 * 64;
    const uint64_t lumaCarryBytes = (4 * (uint64_t(srcWidth) + 1) + 63) / 64 * 64;
    const uint64_t carryBytes = lumaCarryBytes + chromaBytes + 8 * (uint64_t(srcWidth / 2) + 1);
    const Yuv420Job job{srcY,        srcC,      srcWidth,         srcYStride,        srcCStride,
                        integralY,   integralCb, integralCr,      integralYStride,   integralCbStride,
                        integralCrStride, uint32_t(std::min<uint64_t>(lumaBytes, UINT32_MAX)),
                        uint32_t(std::min<uint64_t>(chromaBytes, UINT32_MAX)),
                        uint32_t(std::min<uint64_t>(lumaCarryBytes, UINT32_MAX))};
    bandedIntegral(IntegralBands{srcHeight, 2, uint32_t(std::min<uint64_t>(lumaBytes + chromaBytes, UINT32_MAX)),
                                 uint32_t(std::min<uint64_t>(carryBytes, UINT32_MAX)), 11 * uint64_t(srcWidth)},
                   Yuv420Job::totals, Yuv420Job::band, &job);
}

ORVIK_API void orvIntegrateImageYCbCr420PseudoPlanaru8(const uint8_t* srcY, const uint8_t* srcC, uint32_t srcWidth,
                                                       uint32_t srcHeight, uint32_t srcYStride, uint32_t srcCStride,
                                                       uint32_t* integralY, uint32_t* integralCb,
                                                       uint32_t* integralCr, uint32_t integralYStride,
                                                       uint32_t integralCbStride, uint32_t integralCrStride) {
    static const char* const name = "orvIntegrateImageYCbCr420PseudoPlanaru8";
    ORV_LOG_RT(1,
               "%s:srcY=%p, srcC=%p, srcWidth=%d, srcHeight=%d, srcYStride=%d, srcCStride=%d, integralY=%p, "
               "integralCb=%p",
               name, (const void*)srcY, (const void*)srcC, (int)srcWidth, (int)srcHeight, (int)srcYStride,
               (int)srcCStride, (void*)integralY, (void*)integralCb);
    ORV_LOG_RT(1, "%s:integralCr=%p, integralYStride=%d, integralCbStride=%d, integralCrStride=%d", name,
               (void*)integralCr, (int)integralYStride, (int)integralCbStride, (int)integralCrStride);
    // Smallest strides that hold the border entry too: width 8 needs 36 bytes for luma and 20 for
    // each chroma row. Widening before the + 1 keeps the largest width from wrapping to 0.
    const uint64_t lumaRow = 4 * (uint64_t(srcWidth) + 1), chromaRow = 4 * (uint64_t(srcWidth / 2) + 1);
    ORV_CHECK(integralYStride >= lumaRow, name);
    ORV_CHECK(srcCStride >= srcWidth, name);
    ORV_CHECK(srcYStride >= srcWidth, name);
    ORV_CHECK(srcHeight, name);
    ORV_CHECK(srcWidth, name);
    ORV_CHECK(srcY, name);
    ORV_CHECK(srcC, name);
    ORV_CHECK(integralY, name);
    ORV_CHECK(integralCb, name);
    ORV_CHECK(integralCbStride >= chromaRow, name);
    ORV_CHECK(integralCr, name);
    ORV_CHECK(integralCrStride >= chromaRow, name);

    // The kernel needs a width in multiples of 8, so pairs are always whole there, and two rows,
    // so at least one chroma row exists. Width 12, for example, takes the C form.
    const bool kernel = allAligned(8, srcWidth, integralYStride, integralCbStride, integralCrStride) &&
                        allAligned(4, srcYStride, srcCStride, srcY, srcC) &&
                        allAligned(8, integralY, integralCb, integralCr) && srcWidth >= 8 && srcHeight >= 2;
    (kernel ? IntegrateImageYCbCr420PseudoPlanaru8Z : orvIntegrateImageYCbCr420PseudoPlanaru8C)(
        srcY, srcC, srcWidth, srcHeight, srcYStride, srcCStride, integralY, integralCb, integralCr, integralYStride,
        integralCbStride, integralCrStride);
}

}  // extern "C"
