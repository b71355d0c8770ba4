// Thresholds: one per-pixel rule serves every operation of the family, and
// one row kernel applies it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvik/filter/threshold.h"

namespace orv {

// dst = tv where lo <= src <= hi, else fv. Every threshold of the family is
// such a range of the 8-bit values (empty when lo > hi).
struct ThresholdRule {
    uint32_t lo = 0, hi = 255;
    uint8_t tv = 255, fv = 0;

    bool empty() const { return lo > hi; }
    bool inside(uint8_t s) const { return s >= lo && s <= hi; }

    // src >= t
    static ThresholdRule atLeast(uint32_t t, uint8_t tv = 255, uint8_t fv = 0) { return {t, 255, tv, fv}; }
    // src > t
    static ThresholdRule above(uint32_t t, uint8_t tv, uint8_t fv) {
        return t >= 255 ? ThresholdRule{1, 0, tv, fv} : ThresholdRule{t + 1, 255, tv, fv};
    }
    // src < t
    static ThresholdRule below(uint32_t t, uint8_t tv = 255, uint8_t fv = 0) {
        return t == 0 ? ThresholdRule{1, 0, tv, fv} : ThresholdRule{0, t > 256 ? 255 : t - 1, tv, fv};
    }
    // lo <= src <= hi on 32-bit values
    static ThresholdRule range(uint32_t lo, uint32_t hi, uint8_t tv, uint8_t fv) {
        return {lo, hi > 255 ? 255 : hi, tv, fv};
    }
};

// One row of n pixels with the host's vectors, at any alignment; dst may be
// src.
void thresholdRow(const ThresholdRule& r, const uint8_t* src, size_t n, uint8_t* dst);

// Rows of the rule with thresholdRow.
void thresholdRows(const ThresholdRule& r, const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                   uint8_t* dst, uint32_t dstStride);

// The Otsu level of a 256-bin histogram of `pixels` pixels: the first level
// of the largest between-class variance, 0 when none exceeds 0.
uint32_t otsuLevel(const uint32_t* hist, uint64_t pixels);

}  // namespace orv

// The inverted fixed threshold of the Otsu function (255 where src <
// threshold), with the checks and paths of orvFilterThresholdu8_v2.
extern "C" void orvFilterThresholdinvu8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint8_t* dst, uint32_t dstStride, uint32_t threshold);
