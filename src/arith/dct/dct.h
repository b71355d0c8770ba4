// The 8x8 cosine transform: basis tables, block kernels and C blocks.
#pragma once

#include <cstdint>

#include "orvik/arith/dct.h"

namespace orv {
namespace dct {

// The basis table T[u][x] (frequency u, sample x): 8192 sqrt 2
// cos((2x + 1) u pi / 16) rounded, but for sixteen entries one unit away
// (row 1 columns 2, 5; row 3 columns 1, 2, 5, 6; row 5 columns 0, 1, 2, 5,
// 6, 7; row 6 columns 1, 2, 5, 6), and 8192 times the signs
// (+ - - + + - - +) in rows 0 and 4. T[u][7 - x] = (-1)^u T[u][x].
inline constexpr int16_t kBasis[8][8] = {
    {8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192},         {11363, 9633, 6437, 2260, -2260, -6437, -9633, -11363},
    {10703, 4433, -4433, -10703, -10703, -4433, 4433, 10703}, {9633, -2259, -11362, -6436, 6436, 11362, 2259, -9633},
    {8192, -8192, -8192, 8192, 8192, -8192, -8192, 8192},     {6437, -11362, 2261, 9633, -9633, -2261, 11362, -6437},
    {4433, -10704, 10704, -4433, -4433, 10704, -10704, 4433}, {2260, -6436, 9633, -11363, 11363, -9633, 6436, -2260},
};
// The table as 32-bit lanes: T[u][x] at [u][x] (byX false) or at [x][u].
struct Basis32 {
    alignas(64) int32_t v[8][8];
};
constexpr Basis32 widened(bool byX) {
    Basis32 b{};
    for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 8; ++x) b.v[byX ? x : u][byX ? u : x] = kBasis[u][x];
    return b;
}
inline constexpr Basis32 kBasisByU = widened(false), kBasisByX = widened(true);

// The kernels over `count` blocks from block `first`, block b at column
// 8 (b mod blocksPerRow) and row 8 (b div blocksPerRow); scratch as each
// kernel takes it.
void fdctBlocks(const uint8_t* src, uint32_t srcStride, int16_t* dst, uint32_t dstStride, uint32_t blocksPerRow,
                uint32_t first, uint32_t count, int16_t* scratch);
void idctBlocks(const int16_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride, const int16_t* table,
                uint32_t blocksPerRow, uint32_t first, uint32_t count, int32_t* scratch);

// The factorised blocks of the C forms (strides in bytes).
void fdct8x8C(const uint8_t* src, int16_t* dst, uint32_t srcStride, uint32_t dstStride);
void idct8x8C(const int16_t* src, uint8_t* dst, uint32_t srcStride, uint32_t dstStride);

}  // namespace dct
}  // namespace orv
