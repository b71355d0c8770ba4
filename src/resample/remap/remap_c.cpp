// Remapping: the row kernels and the references, one sampling rule each
// (remap.h), so every path gives the same bytes.
#include "orv_log.h"
#include "resample/remap/remap.h"

// Turns the flat argument lists of the exported C functions into one Rows and runs it over the
// destination on the caller's thread. remapRows picks the sampling for each row from the channel
// count and the bilinear flag: three of the four cases go to a row kernel, RGBA nearest is looped
// here. RemapBL goes round it and samples pixel by pixel, because the one-channel bilinear case in
// Rows follows another rule. The row entries pass a single row, the image entries all of theirs.
ORV_LOG_FILE("orvikRemapZ");

namespace orv {
namespace remap {

// y is the absolute row in both the maps and the destination, and r is only read, so disjoint
// bands of one call can share the same Rows. first + count must not wrap 32 bits; a count of 0
// writes nothing.
void remapRows(const Rows& r, uint32_t first, uint32_t count) {
    for (uint32_t y = first; y < first + count; ++y) {
        const float* mx = r.mapRow(r.mapX, y);
        const float* my = r.mapRow(r.mapY, y);
        // Widened before the multiply: row 70000 at a stride of 70000 lies 4.9e9 bytes in, past 32
        // bits.
        uint8_t* d = r.dst + size_t(y) * r.dstStride;
        if (r.channels == 1) {
            if (r.bilinear)
                bilinear8Row(r.s, mx, my, r.dstWidth, r.border, d);
            else
                nearest8Row(r.s, mx, my, r.dstWidth, r.border, d);
        } else if (r.bilinear) {
            // No border is passed: outside corners add nothing, so edges fade towards 0. At x =
            // -0.5, y = 0 only the right corner counts, with weight 0.5, and a 200 there gives
            // 100.
            fourWeightRow(r.s, mx, my, r.dstWidth, d);
        } else {
            for (uint32_t c = 0; c < r.dstWidth; ++c) {
                // 2.5 picks column 3; -0.4 still picks 0, but -0.5 gives -1 and is outside, as is
                // a NaN.
                const int64_t x = nearestIndex(mx[c]), yy = nearestIndex(my[c]);
                uint8_t* o = d + 4 * size_t(c);
                if (r.s.inside(x, yy)) {
                    const uint8_t* q = r.s.at(x, yy, 4);
                    o[0] = q[0], o[1] = q[1], o[2] = q[2], o[3] = q[3];
                } else {
                    // Alpha is cleared too, so outside pixels are fully zero whatever r.border
                    // holds.
                    o[0] = o[1] = o[2] = o[3] = 0;
                }
            }
        }
    }
}

}  // namespace remap
}  // namespace orv

using namespace orv::remap;

namespace {

Rows rowsOf(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dst,
            uint32_t dstWidth, uint32_t dstStride, const float* mapX, const float* mapY, uint32_t mapStride,
            bool bilinear, uint32_t channels, Border border) {
    // Filled by position: dstStride goes before dstWidth here, the reverse of the parameters, and
    // a swap would compile silently. Clearing the low bits turns a mapStride of 4099 into 4096,
    // keeping map rows whole floats apart.
    return Rows{{src, srcWidth, srcHeight, srcStride}, dst, dstStride, dstWidth, mapX, mapY, mapStride & ~3u,
                bilinear, border, channels};
}

}  // namespace

extern "C" {

ORVIK_API void RemapNN(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                       uint8_t* dstRow, uint32_t dstWidth, const float* mapXRow, const float* mapYRow, uint8_t fill) {
    // Strides of 0 suffice, since only row 0 is addressed.
    remapRows(rowsOf(src, srcWidth, srcHeight, srcStride, dstRow, dstWidth, 0, mapXRow, mapYRow, 0, false, 1,
                     Border{false, fill}),
              0, 1);
}

ORVIK_API void RemapBL(const uint8_t* src, uint32_t dstWidth, const float* mapXRow, const float* mapYRow,
                       uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dstRow) {
    // Going through remapRows would select the interpolation form, which blends in a border value;
    // here missing corners add nothing and a NaN coordinate stores 0.
    const Source s{src, srcWidth, srcHeight, srcStride};
    for (uint32_t c = 0; c < dstWidth; ++c) sampleFourWeight(s, mapXRow[c], mapYRow[c], 1, dstRow + c);
}

ORVIK_API void RemapRGBA8888NNu8Z(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  uint8_t* dst, uint32_t dstWidth, uint32_t height, uint32_t dstStride,
                                  const float* mapX, const float* mapY, uint32_t mapStride) {
    remapRows(rowsOf(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstStride, mapX, mapY, mapStride, false, 4,
                     Border{}),
              0, height);
}

ORVIK_API void RemapRGBA8888BLu8Z(const uint8_t* src, uint32_t dstWidth, const float* mapXRow, const float* mapYRow,
                                  uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dstRow) {
    remapRows(rowsOf(src, srcWidth, srcHeight, srcStride, dstRow, dstWidth, 0, mapXRow, mapYRow, 0, true, 4,
                     Border{}),
              0, 1);
}

ORVIK_API orvStatus orvRemapu8_v2C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                   uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                   const float* mapX, const float* mapY, uint32_t mapStride,
                                   orvInterpolationMode interpolation, orvBorderType borderType,
                                   uint8_t borderValue) {
    // Refused before any destination byte is written.
    if (interpolation == ORV_INTERP_AREA) return 6;
    // borderValue counts only for the constant border; types other than constant and replicate
    // read 0 outside.
    const Border b{borderType == ORV_BORDER_REPLICATE, borderType == ORV_BORDER_CONSTANT ? borderValue : uint8_t(0)};
    // Every remaining mode except nearest runs as bilinear.
    remapRows(rowsOf(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstStride, mapX, mapY, mapStride,
                     interpolation != ORV_INTERP_NEAREST, 1, b),
              0, dstHeight);
    return 0;
}

ORVIK_API void orvRemapRGBA8888NNu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                     const float* mapX, const float* mapY, uint32_t mapStride) {
    RemapRGBA8888NNu8Z(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, mapX, mapY,
                       mapStride);
}

ORVIK_API void orvRemapRGBA8888BLu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                     const float* mapX, const float* mapY, uint32_t mapStride) {
    // RemapRGBA8888BLu8Z handles a single row, so the whole image goes to remapRows directly.
    remapRows(rowsOf(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstStride, mapX, mapY, mapStride, true, 4,
                     Border{}),
              0, dstHeight);
}

}  // extern "C"
