// Image moments: the tile routines every path shares and the per-band sums.
#pragma once

#include <cstdint>

#include "orvik/features/moments.h"

namespace orv::moments {

// Tiles are at most this many pixels on a side; bands are this many rows.
inline constexpr uint32_t kTile = 32;

// k, k^2, k^3 for k = 0..31 in the forms the tile routines read.
struct Tables {
    uint16_t k16[kTile], sq16[kTile], cu16[kTile];
    uint32_t sq32[kTile], cu32[kTile];
    float sqf[kTile], cuf[kTile];
};
extern const Tables kTables;

// The ten moments of one tile in its own coordinates, into out (cleared
// first): rows' integer sums (u8; s32 in 64 bits) or single-precision sums
// (f32), added row by row in single precision.
void tileU8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride, float* out, const uint16_t* sq,
            const uint16_t* cu, const uint16_t* k);
void tileS32(const int32_t* src, uint32_t width, uint32_t height, uint32_t stride, float* out, const uint32_t* sq,
             const uint32_t* cu);
void tileF32(const float* src, uint32_t width, uint32_t height, uint32_t stride, float* out, const float* sq,
             const float* cu);
// The u8 tile by vector row sums (the same bits as tileU8 for table entries
// of at most 32767).
void tileU8Vector(const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride, float* out,
                  const uint16_t* sq, const uint16_t* cu, const uint16_t* k);

// The f32 tile with rows in vector lanes (the same bits as tileF32).
void tileF32Vector(const float* src, uint32_t width, uint32_t height, uint32_t stride, float* out, const float* sq,
                   const float* cu);

// A tile's ten moments shifted from (x0, y0) and added into acc.
void addShifted(float* acc, const float* t, uint32_t x0, uint32_t y0, bool binary);

// The central moments and inv_sqrt_m00 from the raw ones.
void finish(orvMoments* m);

}  // namespace orv::moments
