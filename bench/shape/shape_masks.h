// Masks of the shape benchmarks: random filled blobs, and their one-pixel
// edges (the kind of mask an edge detector gives), with a zero frame.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace orvb {

inline std::vector<uint8_t> blobMask(uint32_t w, uint32_t h, bool edges, uint32_t seed = 7) {
    std::vector<uint8_t> m(size_t(w) * h, 0);
    std::mt19937 g(seed);
    for (int k = 0; k < 400; ++k) {
        const int cx = int(g() % w), cy = int(g() % h), rx = 3 + int(g() % 60), ry = 3 + int(g() % 40);
        const uint8_t v = k % 5 == 4 ? 0 : 255;
        for (int y = std::max(cy - ry, 0); y <= std::min(cy + ry, int(h) - 1); ++y)
            for (int x = std::max(cx - rx, 0); x <= std::min(cx + rx, int(w) - 1); ++x) {
                const double a = double(x - cx) / rx, b = double(y - cy) / ry;
                if (a * a + b * b <= 1.0) m[size_t(y) * w + x] = v;
            }
    }
    if (edges) {
        std::vector<uint8_t> e(m.size(), 0);
        for (uint32_t y = 1; y + 1 < h; ++y)
            for (uint32_t x = 1; x + 1 < w; ++x) {
                const size_t i = size_t(y) * w + x;
                e[i] = m[i] && (!m[i - 1] || !m[i + 1] || !m[i - w] || !m[i + w]) ? 255 : 0;
            }
        m.swap(e);
    }
    for (uint32_t x = 0; x < w; ++x) m[x] = m[size_t(h - 1) * w + x] = 0;
    for (uint32_t y = 0; y < h; ++y) m[size_t(y) * w] = m[size_t(y) * w + w - 1] = 0;
    return m;
}

// {1920, 1080, workers} for 1 and 4 workers.
inline void hdSizes(benchmark::internal::Benchmark* b) {
    for (int n : {1, 4}) b->Args({1920, 1080, n});
    b->ArgNames({"w", "h", "workers"});
    b->UseRealTime();
}

}  // namespace orvb
