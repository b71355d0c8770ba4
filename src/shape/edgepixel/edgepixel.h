// Edge pixels: the detection rule at one pixel in its two forms, the C form
// of the fast line scan every vector path equals, and the vector scans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "orvik/shape/edgepixel.h"

namespace orv {

// One pixel's gradient pair and magnitude, at mag[0] / gxgy[0..1].
inline bool edgeHorizontalDominant(const int16_t* gxgy) {
    const int gx = gxgy[0], gy = gxgy[1];
    return (gx < 0 ? -gx : gx) > (gy < 0 ? -gy : gy);
}

// The fast rule: the integer threshold, neighbours compared signed.
inline bool edgeQualifiesFast(const int16_t* gxgy, const uint32_t* mag, size_t stride, uint32_t threshold) {
    const uint32_t m = mag[0];
    if (m < threshold) return false;
    const bool h = edgeHorizontalDominant(gxgy);
    const int32_t a = int32_t(h ? mag[-1] : *(mag - stride)), b = int32_t(h ? mag[1] : mag[stride]);
    return int32_t(m) > a && int32_t(m) > b;
}

// The plain rule: the magnitude as f32 against the threshold, neighbours
// compared unsigned.
inline bool edgeQualifiesPlain(const int16_t* gxgy, const uint32_t* mag, size_t stride, float threshold) {
    const uint32_t m = mag[0];
    if (!(float(m) >= threshold)) return false;
    const bool h = edgeHorizontalDominant(gxgy);
    const uint32_t a = h ? mag[-1] : *(mag - stride), b = h ? mag[1] : mag[stride];
    return m > a && m > b;
}

// The fast rule's integer threshold: truncated, saturated (NaN and negative
// values give 0).
inline uint32_t edgeFastThreshold(float t) {
    if (!(t > 0.f)) return 0;
    if (t >= 4294967296.f) return UINT32_MAX;
    return uint32_t(t);
}

// The fast scan of lastIndex + 1 pixels spaced `step` elements apart from
// gxgy / mag (a row: step 1; a column: step srcStride); point k is
// (fixedX + k, fixedY) for a row and (fixedX, fixedY + k) for a column.
void edgeScanLineC(const int16_t* gxgy, const uint32_t* mag, uint32_t lastIndex, size_t srcStride, bool column,
                   uint32_t threshold, uint32_t maxPoints, uint32_t* count, orvPointu32* out, uint32_t fixedX,
                   uint32_t fixedY, uint32_t gridSize);

// The same scans with the host's vectors.
void edgeScanRowVec(const int16_t* gxgy, const uint32_t* mag, uint32_t lastIndex, uint32_t srcStride,
                    uint32_t threshold, uint32_t maxPoints, uint32_t* count, orvPointu32* out, uint32_t row,
                    uint32_t firstCol, uint32_t gridSize);
void edgeScanColumnVec(const int16_t* gxgy, const uint32_t* mag, uint32_t lastIndex, uint32_t srcStride,
                       uint32_t threshold, uint32_t maxPoints, uint32_t* count, orvPointu32* out, uint32_t col,
                       uint32_t firstRow, uint32_t gridSize);

// The fast scans of `cols` grid columns x, x + g, ... of `rows` rows from
// the pixel at (x, firstRow), column after column: the result of
// vertical_scanline on each in turn.
void edgeScanColumnsVec(const int16_t* gxgy, const uint32_t* mag, uint32_t cols, uint32_t rows, uint32_t srcStride,
                        uint32_t threshold, uint32_t maxPoints, uint32_t* count, orvPointu32* out, uint32_t x,
                        uint32_t firstRow, uint32_t gridSize);

}  // namespace orv
