// Reading correspondence sets: the one place that turns a list entry into
// point coordinates (the fits, evaluations and robust fit all read this way).
#pragma once

#include <cstddef>

#include "orvik/geometry/records.h"

namespace orv {

// The 2-D points of correspondence k: (x, y) from `from`, (u, v) from `to`.
struct PointPair {
    float x, y, u, v;
};
inline PointPair pairOf(const float* from, const float* to, uint32_t fromStride, uint32_t toStride,
                        const uint16_t* indices, uint32_t k) {
    const size_t j = indices[k];
    const float* f = from + j * fromStride;
    const float* t = to + j * toStride;
    return {f[0], f[1], t[0], t[1]};
}

}  // namespace orv
