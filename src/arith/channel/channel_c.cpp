// Channel combine and extract: the plain form of the combination and the
// exported row kernels of the scalar unit (on this host the dispatched
// vector rows).
#include "channel.h"

namespace orv {

void combinePlanesC(uint32_t n, const uint8_t* const* src, const uint32_t* srcStride, uint8_t* dst,
                    uint32_t dstStride, uint32_t width, uint32_t rows) {
    for (uint32_t y = 0; y < rows; ++y) {
        uint8_t* d = dst + size_t(y) * dstStride;
        for (uint32_t c = 0; c < n; ++c) {
            const uint8_t* s = src[c] + size_t(y) * srcStride[c];
            for (uint32_t x = 0; x < width; ++x) d[n * x + c] = s[x];
        }
    }
}

}  // namespace orv

extern "C" {

ORVIK_API void RowCombine2Planesu8(const uint8_t* src1, const uint8_t* src2, uint8_t* dst, uint32_t width) {
    const uint8_t* src[] = {src1, src2};
    orv::combineRow(2, src, dst, width);
}

ORVIK_API void RowCombine3Planesu8(const uint8_t* src1, const uint8_t* src2, const uint8_t* src3, uint8_t* dst,
                                   uint32_t width) {
    const uint8_t* src[] = {src1, src2, src3};
    orv::combineRow(3, src, dst, width);
}

ORVIK_API void RowCombine4Planesu8(const uint8_t* src1, const uint8_t* src2, const uint8_t* src3,
                                   const uint8_t* src4, uint8_t* dst, uint32_t width) {
    const uint8_t* src[] = {src1, src2, src3, src4};
    orv::combineRow(4, src, dst, width);
}

ORVIK_API void iorvChannelExtract_N_row(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t step) {
    orv::extractRow(src, dst, width, step);
}

}  // extern "C"
