// Rotation: the tile kernels' vector form.
#pragma once

#include <cstdint>

namespace orv {

// Bytes between tile rows in WMEM and the gather area ahead of the tile.
constexpr uint32_t kTilePitch = 130;
constexpr uint32_t kGatherBytes = 512;

// The tile kernels on the vector unit, 16 x 16-byte blocks at a time (8 x 8
// pixels of 2 bytes); false where the target has no 16-byte vectors, and
// then nothing is written.
bool rotateTileVec(uint8_t* out, uint32_t tileWidth, uint32_t dstStride, uint32_t vlen, uint32_t tail,
                   const uint8_t* wmem, uint32_t bpp, bool clockwise);

}  // namespace orv
