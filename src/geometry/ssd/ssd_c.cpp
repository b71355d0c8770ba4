// Sums of squared differences: the distance formula and the sort network.
#include <cmath>
#include <cstring>

#include "geometry/ssd/ssd.h"

namespace orv {

float ssdDistance(float D, float invA, float invB) {
    const float p = (2.f * invA) * invB;
    float d = std::fma(-p, D, 2.f);
    uint32_t bits;
    std::memcpy(&bits, &d, 4);
    bits &= 0x7FFFFFFFu;
    std::memcpy(&d, &bits, 4);
    return d;
}

void sort8(const float* in, float* out) {
    uint32_t v[8];
    std::memcpy(v, in, sizeof v);
    const auto cx = [&](int i, int j) {
        const uint32_t lo = v[i] < v[j] ? v[i] : v[j], hi = v[i] < v[j] ? v[j] : v[i];
        v[i] = lo;
        v[j] = hi;
    };
    // Each half sorted by five steps.
    for (int h = 0; h < 8; h += 4) {
        cx(h + 0, h + 1);
        cx(h + 2, h + 3);
        cx(h + 0, h + 2);
        cx(h + 1, h + 3);
        cx(h + 1, h + 2);
    }
    // Batcher's odd-even merge of the two halves, nine steps.
    cx(0, 4);
    cx(1, 5);
    cx(2, 6);
    cx(3, 7);
    cx(2, 4);
    cx(3, 5);
    cx(1, 2);
    cx(3, 4);
    cx(5, 6);
    std::memcpy(out, v, sizeof v);
}

}  // namespace orv
