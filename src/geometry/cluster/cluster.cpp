// Euclidean clustering: one assignment-and-update step of k-means over f32
// points chosen through an index list (squared or unit-length distances) or
// over u8 points in order: entries, the assignment and the pool.
//
// From 30 points the nearest centres are found on the pool (chunks of
// entries, the centres transposed once for the vector form),
// each worker writing the bindings and distances of its own entries; the
// caller then adds the members up in list order. So every sum is formed in
// the same order whatever the number of workers, and no lock is needed.
#include <cmath>
#include <cstring>

#include "geometry/cluster/cluster.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/frame/control.h"
#include "orvik/geometry/cluster.h"

ORV_LOG_FILE("orvikEucldeanZ");

namespace orv {
namespace {

constexpr int32_t kPoolPoints = 30;
constexpr uint32_t kPoolChunk = 512;

template <class T>
T* rowAt(T* p, uint64_t stride, uint64_t r) {
    using B = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
    return reinterpret_cast<T*>(reinterpret_cast<B*>(p) + r * stride);
}

using SingleKernel = float (*)(float, const float*, const float*, uint32_t);
using PairKernel = float (*)(const float*, const float*, const float*, uint32_t, uint32_t*);

// One call's arrays and sizes.
struct ClusterCall {
    ClusterMetric metric;
    ClusterPoints pts;
    uint32_t dim, numClusters;
    const float* centres;
    uint64_t centreStride;
    float* newCentres;
    uint32_t* counts;
    uint32_t* bindings;
    float* sums;
};

// A call's record from its checked arguments (strides as unsigned offsets).
ClusterCall callOf(ClusterMetric metric, const uint8_t* points, int32_t pointStride, const uint32_t* indices,
                   int32_t dim, int32_t numClusters, const float* centres, int32_t centreStride, float* newCentres,
                   uint32_t* counts, uint32_t* bindings, float* sums) {
    return {metric,  {points, uint32_t(pointStride), indices}, uint32_t(dim), uint32_t(numClusters), centres,
            uint32_t(centreStride), newCentres, counts, bindings, sums};
}

// The nearest centre of entry n through the exported kernels: centre 0
// alone, then the pairs, then a last centre alone.
uint32_t nearestByKernels(const ClusterCall& k, uint32_t n, float* bestOut) {
    const uint8_t* row = k.pts.row(n);
    const float* c0 = k.centres;
    auto centre = [&](uint32_t c) { return rowAt(c0, k.centreStride, c); };
    float best;
    uint32_t bestIndex = 0;
    const uint32_t K = k.numClusters, dim = k.dim;
    if (k.metric == ClusterMetric::SquaredU8) {
        best = orvEuclideanDistanceu8f32_asm(0.f, row, centre(0), dim);
        for (uint32_t c = 1; c < K; c += 2) {
            float m;
            uint32_t which = 0;
            if (c + 1 < K)
                m = orvEuclideanDistanceu8f32_2_asm(row, centre(c), centre(c + 1), dim, &which);
            else
                m = orvEuclideanDistanceu8f32_asm(0.f, row, centre(c), dim);
            if (m < best) bestIndex = c + which, best = m;
        }
    } else {
        const bool normed = k.metric == ClusterMetric::Normed;
        const SingleKernel single = normed ? orvEuclideanDistanceNormedf32_asm : orvEuclideanDistancef32_asm;
        const PairKernel pair = normed ? orvEuclideanDistanceNormedf32_2_asm : orvEuclideanDistancef32_2_asm;
        const uint32_t singleLen = normed ? dim - 1 : dim;
        const float* p = reinterpret_cast<const float*>(row);
        best = single(0.f, p, centre(0), singleLen);
        for (uint32_t c = 1; c < K; c += 2) {
            float m;
            uint32_t which = 0;
            if (c + 1 < K)
                m = pair(p, centre(c), centre(c + 1), dim - 1, &which);
            else
                m = single(0.f, p, centre(c), singleLen);
            if (m < best) bestIndex = c + which, best = m;
        }
    }
    *bestOut = best;
    return bestIndex;
}

// Entry n's point joins cluster c at distance sqrtf(best) = dist.
void addMember(const ClusterCall& k, uint32_t n, uint32_t c, float dist) {
    k.counts[c] += 1;
    float* sum = rowAt(k.newCentres, k.centreStride, c);
    const uint8_t* row = k.pts.row(n);
    if (k.metric == ClusterMetric::SquaredU8) {
        for (uint32_t e = 0; e < k.dim; ++e) sum[e] += float(row[e]);
    } else {
        const float* p = reinterpret_cast<const float*>(row);
        for (uint32_t e = 0; e < k.dim; ++e) sum[e] += p[e];
    }
    k.sums[c] += dist;
}

// Entries 0 .. count − 1 on the caller's thread, one after the other.
void assignInline(const ClusterCall& k, uint32_t count) {
    for (uint32_t n = 0; n < count; ++n) {
        float best;
        const uint32_t c = nearestByKernels(k, n, &best);
        k.bindings[n] = c;
        addMember(k, n, c, sqrtf(best));
    }
}

// The working block of the pool path: the transposed centres, then one
// distance per entry. Null when refused (or past 32 bits).
struct PoolBlock {
    ScopedBlock block;
    float* centresT = nullptr;
    float* dist = nullptr;
    size_t padded = 0;
};

bool allocPool(const ClusterCall& k, uint32_t count, PoolBlock* b) {
    b->padded = (size_t(k.numClusters) + kCentreLanes - 1) / kCentreLanes * kCentreLanes;
    const uint64_t tElems = uint64_t(b->padded) * k.dim;
    const uint64_t bytes = 4 * (tElems + count);
    if (bytes > UINT32_MAX - 64) return false;
    b->block = ScopedBlock(uint32_t(bytes), 64);
    if (!b->block) return false;
    b->centresT = reinterpret_cast<float*>(b->block.get());
    b->dist = b->centresT + tElems;
    for (uint32_t e = 0; e < k.dim; ++e) {
        float* col = b->centresT + size_t(e) * b->padded;
        for (uint32_t c = 0; c < k.numClusters; ++c) col[c] = rowAt(k.centres, k.centreStride, c)[e];
        for (size_t c = k.numClusters; c < b->padded; ++c) col[c] = 0.f;
    }
    return true;
}

// The nearest centres of all entries on the pool, then the members added
// in list order.
void assignPool(const ClusterCall& k, uint32_t count, const PoolBlock& b) {
    // Chunks from a shared counter, the caller taking them beside the
    // workers: a slow worker holds no fixed share back.
    BandPlan plan = BandPlan::pool(kOrvLogFile, count, kPoolChunk);
    plan.coordinatorHelps = true;
    runBands(plan, [&](const Band& band) {
        if (assignVector(k.metric, k.pts, band.first, band.count, b.centresT, b.padded, k.numClusters, k.dim,
                         k.bindings, b.dist))
            return;
        for (uint32_t n = band.first; n < band.first + band.count; ++n) {
            float best;
            k.bindings[n] = nearestByKernels(k, n, &best);
            b.dist[n] = sqrtf(best);
        }
    });
    // The members on the caller's thread, in list order (the counts and
    // sums of neighbouring clusters share cache lines: workers adding to
    // them side by side would pass those lines to and fro).
    for (uint32_t n = 0; n < count; ++n) addMember(k, n, k.bindings[n], b.dist[n]);
}

void clearCounts(const ClusterCall& k) {
    std::memset(k.counts, 0, size_t(k.numClusters) * 4);
    std::memset(k.sums, 0, size_t(k.numClusters) * 4);
}

// The three f32 variants after their checks.
int clusterF32(ClusterCall& k, uint32_t numIndices) {
    clearCounts(k);
    // The rows of the new centres and the bytes between them.
    std::memset(k.newCentres, 0, size_t((uint64_t(k.numClusters) - 1) * k.centreStride + 4 * uint64_t(k.dim)));
    PoolBlock b;
    if (numIndices >= uint32_t(kPoolPoints) && allocPool(k, numIndices, &b))
        assignPool(k, numIndices, b);
    else
        assignInline(k, numIndices);
    if (k.metric != ClusterMetric::Normed) {
        orvEuclideanDistancef32_recompute_asm(k.counts, k.numClusters, k.newCentres, uint32_t(k.centreStride), k.dim);
        return 0;
    }
    for (uint32_t c = 0; c < k.numClusters; ++c) {
        if (k.counts[c] == 0) continue;
        float* row = rowAt(k.newCentres, k.centreStride, c);
        const float s = k.dim == 36 ? orvEuclideanNorm36f32_asm(row) : orvEuclideanNormf32_asm(row, k.dim);
        if (!(s > 0.001f)) continue;
        const float inv = 1.f / sqrtf(s);
        if (!(inv > 0.f)) continue;
        for (uint32_t e = 0; e < k.dim; ++e) row[e] = row[e] * inv;
    }
    return 0;
}

// Every listed row inside the points.
bool indicesValid(const uint32_t* indices, int32_t numIndices, int32_t numDescriptors) {
    for (int32_t n = 0; n < numIndices; ++n)
        if (numDescriptors <= 0 || indices[n] >= uint32_t(numDescriptors)) return false;
    return true;
}

// The f32 variants: fixed36 the 36 variant (its own trace lines, no test
// of numIndices against numDescriptors nor of dim).
int clusterList(const char* name, ClusterMetric metric, bool fixed36, const float* points, int32_t numDescriptors,
                int32_t dim, int32_t pointStride, const uint32_t* indices, int32_t numIndices, int32_t numClusters,
                const float* clusterCenters, int32_t clusterCenterStride, float* newClusterCenters,
                uint32_t* clusterMemberCounts, uint32_t* clusterBindings, float* sumOfClusterDistances) {
    if (fixed36) {
        ORV_LOG_RT(1,
                   "%s:points=%p, numDescriptors=%d, pointStride=%d, indices=%p, numIndices=%d, numClusters=%d, "
                   "clusterCenters=%p, clusterCenterStride=%d",
                   name, (const void*)points, numDescriptors, pointStride, (const void*)indices, numIndices,
                   numClusters, (const void*)clusterCenters, clusterCenterStride);
        ORV_LOG_RT(1,
                   "%s:newClusterCenters=%p, clusterMemberCounts=%p, clusterBindings=%p, sumOfClusterDistances=%p",
                   name, (void*)newClusterCenters, (void*)clusterMemberCounts, (void*)clusterBindings,
                   (void*)sumOfClusterDistances);
    } else {
        ORV_LOG_RT(1,
                   "%s:points=%p, numDescriptors=%d, dim=%d, pointStride=%d, indices=%p, numIndices=%d, "
                   "numClusters=%d, clusterCenters=%p",
                   name, (const void*)points, numDescriptors, dim, pointStride, (const void*)indices, numIndices,
                   numClusters, (const void*)clusterCenters);
        ORV_LOG_RT(1,
                   "%s:clusterCenterStride=%d, newClusterCenters=%p, clusterMemberCounts=%p, clusterBindings=%p, "
                   "sumOfClusterDistances=%p",
                   name, clusterCenterStride, (void*)newClusterCenters, (void*)clusterMemberCounts,
                   (void*)clusterBindings, (void*)sumOfClusterDistances);
        ORV_CHECK(numIndices <= numDescriptors, name, -1);
    }
    ORV_CHECK(numClusters > 0, name, -1);
    ORV_CHECK(numIndices > 0, name, -1);
    ORV_CHECK(dim > 0, name, -1);
    ORV_CHECK(points && indices && clusterCenters && newClusterCenters && clusterMemberCounts && clusterBindings &&
                  sumOfClusterDistances,
              name, -1);
    ORV_CHECK(indicesValid(indices, numIndices, numDescriptors), name, -1);
    ClusterCall k = callOf(metric, reinterpret_cast<const uint8_t*>(points), pointStride, indices, dim, numClusters,
                           clusterCenters, clusterCenterStride, newClusterCenters, clusterMemberCounts,
                           clusterBindings, sumOfClusterDistances);
    return clusterF32(k, uint32_t(numIndices));
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API int orvClusterEuclideanf32(const float* points, int32_t numDescriptors, int32_t dim, int32_t pointStride,
                                     const uint32_t* indices, int32_t numIndices, int32_t numClusters,
                                     const float* clusterCenters, int32_t clusterCenterStride,
                                     float* newClusterCenters, uint32_t* clusterMemberCounts,
                                     uint32_t* clusterBindings, float* sumOfClusterDistances) {
    return clusterList("orvClusterEuclideanf32", ClusterMetric::SquaredF32, false, points, numDescriptors, dim,
                          pointStride, indices, numIndices, numClusters, clusterCenters, clusterCenterStride,
                          newClusterCenters, clusterMemberCounts, clusterBindings, sumOfClusterDistances);
}

ORVIK_API int orvClusterEuclideanNormedf32(const float* points, int32_t numDescriptors, int32_t dim,
                                           int32_t pointStride, const uint32_t* indices, int32_t numIndices,
                                           int32_t numClusters, const float* clusterCenters,
                                           int32_t clusterCenterStride, float* newClusterCenters,
                                           uint32_t* clusterMemberCounts, uint32_t* clusterBindings,
                                           float* sumOfClusterDistances) {
    return clusterList("orvClusterEuclideanNormedf32", ClusterMetric::Normed, false, points, numDescriptors, dim,
                          pointStride, indices, numIndices, numClusters, clusterCenters, clusterCenterStride,
                          newClusterCenters, clusterMemberCounts, clusterBindings, sumOfClusterDistances);
}

ORVIK_API int orvClusterEuclideanNormed36f32(const float* points, int32_t numDescriptors, int32_t pointStride,
                                             const uint32_t* indices, int32_t numIndices, int32_t numClusters,
                                             const float* clusterCenters, int32_t clusterCenterStride,
                                             float* newClusterCenters, uint32_t* clusterMemberCounts,
                                             uint32_t* clusterBindings, float* sumOfClusterDistances) {
    return clusterList("orvClusterEuclideanNormed36f32", ClusterMetric::Normed, true, points, numDescriptors, 36,
                       pointStride, indices, numIndices, numClusters, clusterCenters, clusterCenterStride,
                       newClusterCenters, clusterMemberCounts, clusterBindings, sumOfClusterDistances);
}

ORVIK_API int orvClusterEuclideanu8(const uint8_t* points, int32_t numPoints, int32_t dim, int32_t pointStride,
                                    int32_t numPixels, int32_t numClusters, const float* clusterCenters,
                                    int32_t clusterCenterStride, float* newClusterCenters,
                                    uint32_t* clusterMemberCounts, uint32_t* clusterBindings,
                                    float* sumOfClusterDistances) {
    (void)numPoints;
    const char* name = "orvClusterEuclideanu8";
    ORV_LOG_RT(1,
               "%s:points=%p, dim=%d, pointStride=%d, numPixels=%d, numClusters=%d, clusterCenters=%p, "
               "clusterCenterStride=%d",
               name, (const void*)points, dim, pointStride, numPixels, numClusters, (const void*)clusterCenters,
               clusterCenterStride);
    ORV_LOG_RT(1, "%s:newClusterCenters=%p, clusterMemberCounts=%p, clusterBindings=%p, sumOfClusterDistances=%p",
               name, (void*)newClusterCenters, (void*)clusterMemberCounts, (void*)clusterBindings,
               (void*)sumOfClusterDistances);
    ORV_CHECK(numClusters > 0, name, -1);
    ORV_CHECK(numPixels > 0, name, -1);
    ORV_CHECK(dim > 0, name, -1);
    ORV_CHECK(points && clusterCenters && newClusterCenters && clusterMemberCounts && clusterBindings &&
                  sumOfClusterDistances,
              name, -1);
    const ClusterCall k = callOf(ClusterMetric::SquaredU8, points, pointStride, nullptr, dim, numClusters, clusterCenters,
                                 clusterCenterStride, newClusterCenters, clusterMemberCounts, clusterBindings,
                                 sumOfClusterDistances);
    const uint32_t count = uint32_t(numPixels);
    PoolBlock b;
    // The pool's working block comes first: refused, the outputs stay as they were.
    if (count >= uint32_t(kPoolPoints)) ORV_CHECK(allocPool(k, count, &b), name, -1);
    clearCounts(k);
    for (uint32_t c = 0; c < k.numClusters; ++c) std::memset(rowAt(k.newCentres, k.centreStride, c), 0, 4 * size_t(k.dim));
    if (b.centresT)
        assignPool(k, count, b);
    else
        assignInline(k, count);
    orvEuclideanDistancef32_recompute_asm(k.counts, k.numClusters, k.newCentres, uint32_t(k.centreStride), k.dim);
    return 0;
}

}  // extern "C"
