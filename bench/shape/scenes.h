// Synthetic scenes of the segment and edge benchmarks: bright bars at many
// angles on a dark ground, edges a pixel wide, a little noise.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "bench_util.h"

namespace orvb {

inline void barScene(Plane& p, uint32_t w, uint32_t h, int bars = 40) {
    struct Bar {
        float cx, cy, c, s, hw, hl;
    };
    std::mt19937 g(11);
    std::uniform_real_distribution<float> u(0.f, 1.f);
    std::vector<Bar> v;
    for (int i = 0; i < bars; ++i) {
        const float th = u(g) * 3.14159265f;
        v.push_back({u(g) * float(w), u(g) * float(h), std::cos(th), std::sin(th), 3.f + 10.f * u(g), 40.f + 200.f * u(g)});
    }
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            float cover = 0.f;
            for (const Bar& b : v) {
                const float dx = float(x) - b.cx, dy = float(y) - b.cy;
                const float a = std::fabs(dx * b.c + dy * b.s), n = std::fabs(-dx * b.s + dy * b.c);
                if (a > b.hl + 1.f || n > b.hw + 1.f) continue;
                cover = std::max(cover, std::clamp(b.hl - a + 0.5f, 0.f, 1.f) * std::clamp(b.hw - n + 0.5f, 0.f, 1.f));
            }
            const int noise = int(g() % 7) - 3;
            p.data[size_t(y) * p.stride + x] = uint8_t(std::clamp(40 + int(170.f * cover) + noise, 0, 255));
        }
}

}  // namespace orvb
