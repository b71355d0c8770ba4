// Zero-border integrals of a YCbCr 4:2:0 pseudo-planar image: the luma plane
// and the two interleaved chroma components.
#include <algorithm>

#include "arith/integral/integral.h"
#include "orv_check.h"
#include "orv_log.h"

ORV_LOG_FILE("orvikIntegrateImageYuvZ");

namespace orv {
namespace {

inline uint32_t* integralRow(uint32_t* base, uint32_t y, uint32_t stride) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(base) + size_t(y) * stride);
}

// Rows 1 .. rows of the integrals of the Cb (even) and Cr (odd) bytes of
// `pairs` pairs per chroma row, split in blocks on the stack.
void chromaIntegrals(const uint8_t* srcC, uint32_t pairs, uint32_t rows, uint32_t srcCStride, uint32_t* cb,
                     uint32_t cbStride, uint32_t* cr, uint32_t crStride) {
    constexpr uint32_t kBlock = 512;
    uint8_t even[kBlock], odd[kBlock];
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* c = srcC + size_t(y) * srcCStride;
        const uint32_t* aboveCb = integralRow(cb, y, cbStride);
        const uint32_t* aboveCr = integralRow(cr, y, crStride);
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
            carryCb = prefixRow(even, m, aboveCb + 1 + x0, rowCb + 1 + x0, carryCb);
            carryCr = prefixRow(odd, m, aboveCr + 1 + x0, rowCr + 1 + x0, carryCr);
        }
    }
}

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
    clearRow(integralY, srcWidth + 1);
    clearRow(integralCb, srcWidth / 2 + 1);
    clearRow(integralCr, srcWidth / 2 + 1);
    iimg_intgImg(srcY, srcWidth, srcHeight, srcYStride, integralY, integralYStride);
    chromaIntegrals(srcC, srcWidth / 2, srcHeight / 2, srcCStride, integralCb, integralCbStride, integralCr,
                    integralCrStride);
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

    const bool kernel = allAligned(8, srcWidth, integralYStride, integralCbStride, integralCrStride) &&
                        allAligned(4, srcYStride, srcCStride, srcY, srcC) &&
                        allAligned(8, integralY, integralCb, integralCr) && srcWidth >= 8 && srcHeight >= 2;
    (kernel ? IntegrateImageYCbCr420PseudoPlanaru8Z : orvIntegrateImageYCbCr420PseudoPlanaru8C)(
        srcY, srcC, srcWidth, srcHeight, srcYStride, srcCStride, integralY, integralCb, integralCr, integralYStride,
        integralCbStride, integralCrStride);
}

}  // extern "C"
