// Euclidean clustering: the nearest-centre selection every path shares, and
// the vector assignment.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

// The distance of the variants.
enum class ClusterMetric : uint8_t { SquaredF32, SquaredU8, Normed };

// The nearest centre over distances fed in centre order, compared as the
// pair kernels compare: centre 0 first, then the pairs (1, 2), (3, 4), ...
// (the pair's smaller distance, the second only when strictly smaller), and
// a last centre alone when the count is even; a centre replaces the best only
// when strictly nearer.
struct NearestCentre {
    float best = 0.f;
    uint32_t index = 0;
    float pending = 0.f;  // the first distance of an open pair

    void feed(uint32_t c, float d, uint32_t numClusters) {
        if (c == 0) {
            best = d;
            index = 0;
        } else if (c & 1) {
            if (c + 1 < numClusters) {
                pending = d;
            } else if (d < best) {
                best = d;
                index = c;
            }
        } else {
            const bool second = d < pending;
            const float m = second ? d : pending;
            if (m < best) {
                best = m;
                index = second ? c : c - 1;
            }
        }
    }
};

// The same rule over the distances d[0 .. numClusters − 1] of one point at
// once, without branches on the distances.
inline void nearestOf(const float* d, uint32_t numClusters, float* bestOut, uint32_t* indexOut) {
    float best = d[0];
    uint32_t index = 0, c = 1;
    for (; c + 1 < numClusters; c += 2) {
        const float dA = d[c], dB = d[c + 1];
        const bool second = dB < dA;
        const float m = second ? dB : dA;
        const uint32_t mi = second ? c + 1 : c;
        const bool nearer = m < best;
        best = nearer ? m : best;
        index = nearer ? mi : index;
    }
    if (c < numClusters && d[c] < best) best = d[c], index = c;
    *bestOut = best;
    *indexOut = index;
}

// The centres for the vector assignment: element k of centre c at
// [k·padded + c], padded a multiple of kCentreLanes, the lanes past
// numClusters zero.
inline constexpr size_t kCentreLanes = 16;

// The points of a call: entry n is row indices[n] (row n without a list),
// rows stride bytes apart.
struct ClusterPoints {
    const uint8_t* base;
    uint64_t stride;
    const uint32_t* indices;
    const uint8_t* row(uint32_t n) const { return base + (indices ? indices[n] : n) * stride; }
};

// Entries first .. first + count − 1: bindings[n] the nearest centre and
// dist[n] = sqrtf(its distance), every distance as the metric's kernels
// compute it. False when this CPU has no vector form of the metric (the
// caller then uses the kernels).
bool assignVector(ClusterMetric metric, const ClusterPoints& pts, uint32_t first, uint32_t count,
                  const float* centresT, size_t padded, uint32_t numClusters, uint32_t dim, uint32_t* bindings,
                  float* dist);

}  // namespace orv
