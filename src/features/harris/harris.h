// Harris corners: the integer response's row kernels (the C forms and the
// ones dispatched per CPU), the band engine both paths share, and the score
// map's row kernels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvik/features/harris.h"

namespace orv {

// Row kernels of the integer response (columns as in the public header).
struct HarrisRows {
    void (*products)(const uint8_t* centre, uint32_t stride, uint32_t width, int16_t* pxx, int16_t* pyy,
                     int16_t* pxy);
    void (*blur)(const int16_t* const* rows, uint32_t width, int16_t* out);
    void (*response)(const int16_t* a, const int16_t* b, const int16_t* c, uint32_t width, int32_t* out);
};
extern const HarrisRows kHarrisRowsC;
const HarrisRows& harrisRowsVector();  // the CPU's

void harrisProductsC(const uint8_t* centre, uint32_t stride, uint32_t width, int16_t* pxx, int16_t* pyy,
                     int16_t* pxy);
void harrisBlurC(const int16_t* const* rows, uint32_t width, int16_t* out);
void harrisResponseC(const int16_t* a, const int16_t* b, const int16_t* c, uint32_t width, int32_t* out);

// Scratch bytes of one band of `width` columns.
uint64_t harrisBandScratch(uint32_t width);

// The mask of a band: null for none.
struct HarrisMask {
    const uint8_t* bits = nullptr;
    int32_t s = 0;
    uint32_t rowBytes = 0;
    uint32_t firstRow = 0;  // image row of the band's row 0
};

// A score row from the smoothed rows A, B, C (columns 3 .. width - 4).
template <class S>
struct ScoreRow {
    void (*fn)(const void* ctx, const int16_t* a, const int16_t* b, const int16_t* c, uint32_t width, S* out);
    const void* ctx;
    void operator()(const int16_t* a, const int16_t* b, const int16_t* c, uint32_t width, S* out) const {
        fn(ctx, a, b, c, width, out);
    }
};

// The distance rule of good features: a corner closer than d to one already
// in the band's list is dropped (squared distances, integer or f32).
struct Spacing {
    bool on = false;
    bool isFloat = false;
    int64_t d2 = 0;
    float d2f = 0;
};

// One band's corners by a score: > threshold, strictly above its 24
// neighbours, the mask, the distance rule.
template <class S>
void cornerBand(const HarrisRows& k, const ScoreRow<S>& score, const uint8_t* src, uint32_t width, uint32_t rows,
                uint32_t stride, uint32_t b, uint32_t* xy, uint32_t max, uint32_t* count, S threshold,
                const HarrisMask& mask, uint8_t* scratch, const Spacing& spacing);

// One band of `rows` rows from `src`: appends (x, y) pairs, y relative to
// src, of the corners of rows b .. rows - b - 1 to xy until *count reaches
// max; *count starts at 0.
void harrisBand(const HarrisRows& k, const uint8_t* src, uint32_t width, uint32_t rows, uint32_t stride,
                uint32_t b, uint32_t* xy, uint32_t max, uint32_t* count, int32_t threshold, const HarrisMask& mask,
                uint8_t* scratch);

// The score map's kernels: dispatched per CPU.
void harrisGradSq(const int16_t* dx, const int16_t* dy, uint32_t width, float s, float* pxx, float* pyy, float* pxy);
void harrisScoreResponse(const float* a, const float* b, const float* c, float* resp, float k, uint32_t width);
void harrisNormRow(float* resp, uint32_t width, float g, float offset);
// The score map's suppression rows: the largest non-NaN response within r
// columns (−inf where none), and the bits of the row's kept responses
// (above threshold; with nms also >= 0 and no hmax of the nr rows from
// hmax, hstride apart, above it).
void harrisRowMax(const float* row, uint32_t w, uint32_t r, float* out);
void harrisKeepBits(const float* row, const float* hmax, size_t hstride, uint32_t nr, uint32_t w, float threshold,
                    bool nms, uint8_t* bits);

}  // namespace orv
