// The 5x5 and 7x7 Sobel filters without a bordered copy of the source: the
// frame by the border rule, the interior by the N x N correlation.
#include "filter/corr/corr.h"
#include "filter/sobel/sobel.h"

using namespace orv;

orvStatus iorvFilterSobelNxNu8s16NoPad(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       int16_t* dx, int16_t* dy, uint32_t dxyStride, uint32_t borderType,
                                       uint32_t borderValue, const int8_t* kernelX, const int8_t* kernelY, uint32_t n) {
    if (!dx && !dy) return ORV_FAILURE;
    if (n != 5 && n != 7) return ORV_BAD_ARGUMENT;
    if (borderType != ORV_BORDER_UNDEFINED && borderType != ORV_BORDER_CONSTANT && borderType != ORV_BORDER_REPLICATE)
        return ORV_BAD_ARGUMENT;
    // The frame of both planes, the rows and columns outside by the rule,
    // on the caller's thread.
    if (borderType != ORV_BORDER_UNDEFINED)
        sobelFrame(n, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride, borderType == ORV_BORDER_REPLICATE,
                   borderValue);
    // The interior by the N x N correlation of each plane's kernel.
    const uint32_t r = n / 2;
    if (srcWidth <= 2 * r || srcHeight <= 2 * r) return ORV_SUCCESS;
    for (int16_t* plane : {dx, dy}) {
        if (!plane) continue;
        const uint32_t st = orvFilterCorrNxNu8s16_internal(plane == dx ? kernelX : kernelY, n, 0, src, srcWidth,
                                                           srcHeight, srcStride, plane, dxyStride);
        if (st) return orvStatus(st);
    }
    return ORV_SUCCESS;
}
