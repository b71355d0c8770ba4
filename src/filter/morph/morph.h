// Erosion and dilation: the 3x3 row kernel on the neighbourhood frame, and
// the N x N bands whose cost per pixel barely grows with N.
#pragma once

#include <cstddef>
#include <cstdint>

#include "arith/transpose/transpose.h"
#include "orv_nbhd.h"
#include "orvik/filter/morph.h"

namespace orv {

// One output row of the 3x3 filter: rows[k] is source row y - 1 + k (null:
// a row of b), columns beyond the image b; writes width bytes.
struct Morph3x3 {
    bool dilate = false;
    uint32_t width = 0;
    uint8_t b = 0;
};
void morph3x3Row(const Morph3x3& m, const uint8_t* const* rows, uint8_t* dst);

// Output rows [y0, y1) of the 3x3 filter over an image of h rows, in place
// at any alignment; rows outside are rows of m.b.
void morph3x3Band(const Morph3x3& m, const uint8_t* src, size_t ss, uint8_t* dst, size_t ds, size_t h, size_t y0,
                  size_t y1);

// The 3x3 call over every row of an image of `height` rows; rows outside
// are rows of m.b.
NbhdCall morph3x3Call(const Morph3x3& m, const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                      uint32_t height);

// dst[x] = extremum over `count` >= 1 rows from src (stride apart), x < width.
void morphVertRows(bool dilate, const uint8_t* src, size_t stride, uint32_t count, size_t width, uint8_t* dst);

// Outputs x0 .. x0+count-1 of the horizontal window of radius r over a row
// of `width` pixels, columns outside the row neutral, into dst[0 .. count):
// log2(2r+1) + 1 operations a pixel, in a buffer of morphHorizBufBytes.
inline constexpr size_t kMorphHorizPad = 512;  // whole vectors past the span's windows
inline constexpr uint64_t morphHorizBufBytes(uint64_t count, uint64_t r) { return count + 4 * r + kMorphHorizPad; }
void morphHorizSpan(bool dilate, const uint8_t* src, size_t width, size_t x0, size_t count, size_t r, uint8_t* buf,
                    uint8_t* dst);

// Output rows [y0, y1), columns [x0, x0 + xn), of the window of radius rh
// across and rv down over an image of w x h pixels (outside neutral), both
// radii below the image's sizes. Each source row's span is filtered across
// once into a ring of rows in the scratch (morphNxNBandBytes of the span's
// width); the window down runs over the ring by running extrema around the
// pivot row of each chunk of 2rv+1 output rows, in groups of columns. A
// band whose every window down covers all h rows takes the extremum of each
// column instead.
//
// Windows across of up to kMorphTileRadius - 1, and spans whose tiles would
// pass kMorphTileBytes, are taken by doubling (morphHorizSpan) row by row.
// Wider ones filter kMorphGroupRows rows at a time through transposed
// tiles: the group's span becomes tile rows of kMorphGroupRows bytes (a
// byte per source row), the window runs down the tile rows as the window
// down runs over image rows, at a cost that does not grow with the radius,
// and the result is transposed back.
inline constexpr size_t kMorphDirectRows = 5;  // windows down of up to this many rows are taken straight
// Tiles pay from the radius at which doubling takes a third pass (windows
// of 256 columns or more); below it two passes cost less than the tiles'
// two transposes.
inline constexpr uint64_t kMorphTileRadius = 128;
// Windows across from this radius on take two doubling passes or tiles.
inline constexpr uint64_t kMorphWideRadius = 32;
inline constexpr uint64_t kMorphGroupRows = 64;
inline constexpr uint64_t kMorphTileBytes = 64 << 20;  // tiles of a span at the most (else doubling)
inline constexpr bool morphAcrossByTiles(uint64_t xn, uint64_t rh) {
    return rh >= kMorphTileRadius && (2 * xn + 4 * rh + 1) * kMorphGroupRows <= kMorphTileBytes;
}
inline constexpr uint64_t morphRowSlot(uint64_t w) { return (w + 127) / 128 * 128; }
inline constexpr uint64_t morphPtrBytes(uint64_t rv) { return (4 * (2 * rv + 1) * sizeof(void*) + 127) / 128 * 128; }
// Rows filtered across at a time, and the scratch of the pass across.
inline constexpr uint64_t morphAcrossRows(uint64_t xn, uint64_t rh) {
    return morphAcrossByTiles(xn, rh) ? kMorphGroupRows : 1;
}
inline constexpr uint64_t morphAcrossBytes(uint64_t xn, uint64_t rh) {
    if (!morphAcrossByTiles(xn, rh)) return morphHorizBufBytes(xn, rh);
    // The window's tile rows, a block's suffix rows, the outputs' tile rows,
    // the transposes' staging blocks.
    return (2 * xn + 4 * rh + 1) * kMorphGroupRows + kTransposeBlocksBytes;
}
// Rows of the ring: two chunks of the window down and a group filtered
// across ahead, whole groups.
inline constexpr uint64_t morphRingRows(uint64_t xn, uint64_t rh, uint64_t rv) {
    const uint64_t g = morphAcrossRows(xn, rh);
    return (2 * (2 * rv + 1) + g + g - 1) / g * g;
}
inline constexpr uint64_t morphNxNBandBytes(uint64_t xn, uint64_t rh, uint64_t rv, uint64_t h) {
    if (rv + 1 >= h) return (1 + morphAcrossRows(xn, rh)) * morphRowSlot(xn) + morphAcrossBytes(xn, rh);
    return (morphRingRows(xn, rh, rv) + 1) * morphRowSlot(xn) + morphPtrBytes(rv) + morphAcrossBytes(xn, rh);
}
void morphNxNBand(bool dilate, const uint8_t* src, size_t w, size_t h, size_t ss, size_t rh, size_t rv, size_t y0,
                  size_t y1, size_t x0, size_t xn, uint8_t* dst, size_t ds, uint8_t* scratch);

// The two passes of the N x N filter whose jobs share no work: the window
// down straight over the source, output rows [y0, y1) and columns [x0,
// x0 + xn) into dst (0 < rv < h; the suffix extrema of each chunk of 2rv+1
// rows in a scratch of morphVertStripBytes), then the window across in
// place over rows [y0, y1) of the result at their whole width w (0 < rh <
// w), in a scratch of morphAcrossInPlaceBytes.
inline constexpr uint64_t morphVertStripBytes(uint64_t xn, uint64_t rv) {
    return (2 * rv + 1) * morphRowSlot(xn) + morphPtrBytes(rv);
}
inline constexpr uint64_t morphAcrossInPlaceBytes(uint64_t w, uint64_t rh) {
    return morphRowSlot(w) + morphAcrossBytes(w, rh);
}
void morphVertStrip(bool dilate, const uint8_t* src, size_t ss, size_t h, size_t rv, size_t y0, size_t y1,
                    size_t x0, size_t xn, uint8_t* dst, size_t ds, uint8_t* scratch);
void morphAcrossInPlace(bool dilate, uint8_t* img, size_t w, size_t stride, size_t rh, size_t y0, size_t y1,
                        uint8_t* buf);

// One row of the horizontal window filter of odd width n (n <= 255): outLen
// outputs, the row's pixels from width on taken as neutral.
void morphHorizRow(bool dilate, const uint8_t* src, size_t width, uint32_t n, uint8_t* dst, size_t outLen);

}  // namespace orv
