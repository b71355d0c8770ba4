// Colour conversions that share a tall image's rows among the pool's
// workers in bands: the band driver and its selectors, the row handlers,
// and the vector and C rows they run.
#pragma once

#include <cstdint>

#include "orvik/color/banded.h"

namespace orv::color {

// The conversion a band-driver call runs on each band.
enum ColorBandSelector : uint8_t {
    kBandGrey = 0,           // ColorRGB888ToGray_rows
    kBandYCrCbStrided = 1,   // ColorRGB888toYCrCb_rows
    kBandYCrCbPacked = 2,    // RGB2YCbCr over each band's pixels
};

// Bands of a call: `jobs` bands (a multiple of the worker count), or as many
// as the height needs for bands of about `rowsPerWorkerBand` rows each.
uint32_t colorBandCount(uint32_t height, uint32_t rowsPerWorkerBand);

// Runs fn(first, rows) over bands of `rowsPerBand` rows (the last one
// shorter) on the pool's workers, which take them one at a time; returns
// when every band is done (a band no worker took is converted by the
// caller).
void runColorBands(const char* file, uint32_t height, uint32_t rowsPerBand, void (*fn)(void*, uint32_t, uint32_t),
                   void* ctx);
template <class F>
void runColorBands(const char* file, uint32_t height, uint32_t rowsPerBand, F&& f) {
    runColorBands(
        file, height, rowsPerBand, [](void* c, uint32_t first, uint32_t rows) { (*static_cast<F*>(c))(first, rows); },
        &f);
}

// The band driver: the selector's row handler over the whole image in
// bands of height / bands rows (bands from colorBandCount with 80 rows a
// worker band).
void Color_bandDriver(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint32_t srcCStride,
                      uint8_t* dst, uint32_t dstStride, ColorBandSelector selector);

// ---- row handlers ----

void ColorRGB888ToGray_rows(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                            uint32_t dstStride);
void ColorRGB888toYCrCb_rows(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                             uint32_t dstStride);
void CbCrSwap_rows(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                   uint32_t dstStride);

// ---- rows ----

// Per-pixel forms, shared by the references and the vector rows' tails.
inline uint8_t greyOf(int r, int g, int b) { return uint8_t((19595 * r + 38469 * g + 7471 * b + 32768) >> 16); }
inline uint8_t clampHigh255(int v) { return uint8_t(v > 255 ? 255 : v); }
inline void yCrCbOf(const uint8_t* s, uint8_t* d) {
    const int r = s[0], g = s[1], b = s[2];
    d[0] = uint8_t((9798 * r + 19235 * g + 3736 * b + 16384) >> 15);
    d[1] = clampHigh255(128 + ((16384 * r - 13720 * g - 2664 * b + 16384) >> 15));
    d[2] = clampHigh255(128 + ((-5529 * r - 10855 * g + 16384 * b + 16384) >> 15));
}

void greyRowC(const uint8_t* src, uint8_t* dst, uint32_t w);
void yCrCbRowC(const uint8_t* src, uint8_t* dst, uint32_t pixels);
void swapRowC(const uint8_t* src, uint8_t* dst, uint32_t pairs);

// The vector rows (dispatched per CPU); the same bytes as the C rows.
void greyRowFast(const uint8_t* src, uint8_t* dst, uint32_t w);
void yCrCbRowFast(const uint8_t* src, uint8_t* dst, uint32_t pixels);
void swapRowFast(const uint8_t* src, uint8_t* dst, uint32_t pairs);

}  // namespace orv::color
