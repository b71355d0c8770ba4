// Pieces shared by the 8x8 searches and the searches on rectangles.
#pragma once

#include <cmath>
#include <cstdint>

#include "orvik/frame/control.h"

namespace orv::ncc {

// The parabola through (sl, b, sr): the extremum's offset from b in (-1, 1),
// else 0 (a b that is no extremum, or an offset outside, is reported).
inline float interpolateParabolicExtremum(int16_t sl, int16_t b, int16_t sr) {
    if (!((sl <= b && sr <= b) || (sl >= b && sr >= b))) {
        orv_err_printf("interpolateParabolicExtremum", __LINE__);
        return 0.f;
    }
    const int16_t den = int16_t(4 * b - 2 * (sl + sr));
    if (den == 0) return 0.f;
    const float off = float(int16_t(sr - sl)) / float(den);
    if (!(off > -1.f && off < 1.f)) {
        orv_err_printf("interpolateParabolicExtremum", __LINE__);
        return 0.f;
    }
    return off;
}

// 128 cross / sqrt(patchVar var) in single precision, rounded half away
// from zero; a result outside -128..128 is reported as `name` and gives -1.
inline int32_t singleScore(uint32_t patchVar, int32_t cross, uint32_t var, const char* name) {
    float s = (float(cross) * 128.f) / std::sqrt(float(patchVar) * float(var));
    s += s > 0 ? 0.5f : -0.5f;
    const int32_t t = int32_t(s);
    if (t < -128 || t > 128) {
        orv_err_printf(name, __LINE__);
        return -1;
    }
    return t;
}

// Sub-pixel step along both axes about the best offset (dx, dy) of a
// search of half-sizes rx, ry: crossAt gives the stored cross term of an
// offset (-128 outside a circle), scoreAt the score of one whose cross term
// is positive. An axis is refined for -r < d < r when both neighbours have a
// positive cross term.
template <class CrossAt, class ScoreAt>
void refine(int32_t rx, int32_t ry, int32_t dx, int32_t dy, int32_t b, CrossAt crossAt, ScoreAt scoreAt,
            float* subX, float* subY) {
    *subX = 0.f;
    *subY = 0.f;
    const auto axis = [&](int32_t d, int32_t r, int32_t lx, int32_t ly, int32_t qx, int32_t qy, float* out) {
        if (!(-r < d && d < r)) return;
        if (crossAt(lx, ly) <= 0 || crossAt(qx, qy) <= 0) return;
        *out = interpolateParabolicExtremum(int16_t(scoreAt(lx, ly)), int16_t(b), int16_t(scoreAt(qx, qy)));
    };
    axis(dx, rx, dx - 1, dy, dx + 1, dy, subX);
    axis(dy, ry, dx, dy - 1, dx, dy + 1, subY);
}

}  // namespace orv::ncc
