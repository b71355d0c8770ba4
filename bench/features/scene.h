// The grey test image of the corner benchmarks: shapes of their own levels
// over a gradient, soft edges and grain, like a photograph's structure.
#pragma once

#include <algorithm>
#include <random>
#include <vector>

#include "bench_util.h"

namespace orvb {

inline void scene(orvb::Plane& p, uint32_t w, uint32_t h) {
    std::mt19937 g(7);
    std::vector<int> v(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) v[size_t(y) * w + x] = 60 + int(80 * x / w) + int(50 * y / h);
    for (int k = 0; k < int(w * h / 2500); ++k) {
        const int cx = int(g() % w), cy = int(g() % h), rx = int(g() % 40) + 3, ry = int(g() % 40) + 3;
        const int val = int(g() % 256);
        for (int y = std::max(0, cy - ry); y < std::min(int(h), cy + ry); ++y)
            for (int x = std::max(0, cx - rx); x < std::min(int(w), cx + rx); ++x) {
                int& q = v[size_t(y) * w + x];
                q = (q + 3 * val) / 4;
            }
    }
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            int q = v[size_t(y) * w + x];
            if (x && y) q = (2 * q + v[size_t(y) * w + x - 1] + v[size_t(y - 1) * w + x]) / 4;
            p.data[size_t(y) * p.stride + x] = uint8_t(std::clamp(q + int(g() % 7) - 3, 0, 255));
        }
}

}  // namespace orvb
