#ifndef ORVIK_GEOMETRY_CLUSTER_H
#define ORVIK_GEOMETRY_CLUSTER_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* One assignment-and-update step of k-means clustering. Every listed point
 * (f32 variants: row indices[n] of points, rows pointStride bytes apart; u8:
 * row n, n < numPixels) goes to its nearest centre (centre c at byte offset
 * c·clusterCenterStride; on equal distances the lower centre wins):
 * clusterBindings[n] = that centre, and per cluster the member count, the sum
 * over its members of the square root of the distance, and the new centre
 * (the members' mean; the normed variants: the members' sum scaled to unit
 * length when its squared norm exceeds 0.001, else the raw sum; an empty
 * cluster gets a zero centre).
 *
 * Distances: squared Euclidean, or for points and centres of unit length
 * max(2 − 2·p·c, 0). Strides are in bytes, as unsigned 32-bit offsets, and
 * are not compared with the row size. The f32 variants clear the new centres'
 * rows and the bytes between them ((numClusters − 1)·stride + 4·dim bytes),
 * the u8 variant the first dim elements of every row.
 *
 * The results are the same for any number of pool workers: sums are formed
 * in list order. Result 0, or −1 after a failed check (numIndices above
 * numDescriptors except in the 36 variant, counts or dim not positive, a null
 * pointer, an index not below numDescriptors), nothing written; the u8
 * variant also returns −1, outputs untouched, when its working block for 30
 * or more points is refused. numPoints is not used. */
ORVIK_API int orvClusterEuclideanf32(const float *points, int32_t numDescriptors, int32_t dim, int32_t pointStride,
                                     const uint32_t *indices, int32_t numIndices, int32_t numClusters,
                                     const float *clusterCenters, int32_t clusterCenterStride,
                                     float *newClusterCenters, uint32_t *clusterMemberCounts,
                                     uint32_t *clusterBindings, float *sumOfClusterDistances);
ORVIK_API int orvClusterEuclideanNormedf32(const float *points, int32_t numDescriptors, int32_t dim,
                                           int32_t pointStride, const uint32_t *indices, int32_t numIndices,
                                           int32_t numClusters, const float *clusterCenters,
                                           int32_t clusterCenterStride, float *newClusterCenters,
                                           uint32_t *clusterMemberCounts, uint32_t *clusterBindings,
                                           float *sumOfClusterDistances);
ORVIK_API int orvClusterEuclideanNormed36f32(const float *points, int32_t numDescriptors, int32_t pointStride,
                                             const uint32_t *indices, int32_t numIndices, int32_t numClusters,
                                             const float *clusterCenters, int32_t clusterCenterStride,
                                             float *newClusterCenters, uint32_t *clusterMemberCounts,
                                             uint32_t *clusterBindings, float *sumOfClusterDistances);
ORVIK_API int orvClusterEuclideanu8(const uint8_t *points, int32_t numPoints, int32_t dim, int32_t pointStride,
                                    int32_t numPixels, int32_t numClusters, const float *clusterCenters,
                                    int32_t clusterCenterStride, float *newClusterCenters,
                                    uint32_t *clusterMemberCounts, uint32_t *clusterBindings,
                                    float *sumOfClusterDistances);

/* The kernels (no checks). Sums run element by element from the first, each
 * term rounded (no fused steps); the normed kernels take the dot product of
 * two fused chains over the even and the odd elements.
 *   orvEuclideanDistancef32_asm        acc + Σ_{k<n} (a[k] − b[k])²
 *   orvEuclideanDistancef32_2_asm      dA, dB over the n + 1 elements 0..n
 *                                      of p against a and b; returns the
 *                                      smaller, *which = 1 when dA > dB
 *                                      (else untouched)
 *   orvEuclideanDistanceu8f32_asm      acc + Σ_{k<n} (p[k] − c[k])²
 *   orvEuclideanDistanceu8f32_2_asm    the pair form over exactly n elements
 *   orvEuclideanDistanceNormedf32_asm  max(2 − 2·(acc + Σ_{k≤n} p[k]·c[k]), 0)
 *   orvEuclideanDistanceNormedf32_2_asm  the pair form over n + 1 elements:
 *                                      dB and *which = 1 when dB < dA, else dA
 *   orvEuclideanDistancef32_recompute_asm  centre c (stride bytes apart),
 *                                      elements k < dim, times 1/counts[c]
 *                                      where counts[c] > 0
 *   orvEuclideanNormf32_asm, orvEuclideanNorm36f32_asm  Σ v[k]² */
ORVIK_API float orvEuclideanDistancef32_asm(float acc, const float *a, const float *b, uint32_t n);
ORVIK_API float orvEuclideanDistancef32_2_asm(const float *p, const float *a, const float *b, uint32_t n,
                                              uint32_t *which);
ORVIK_API float orvEuclideanDistanceu8f32_asm(float acc, const uint8_t *p, const float *c, uint32_t n);
ORVIK_API float orvEuclideanDistanceu8f32_2_asm(const uint8_t *p, const float *a, const float *b, uint32_t n,
                                                uint32_t *which);
ORVIK_API float orvEuclideanDistanceNormedf32_asm(float acc, const float *p, const float *c, uint32_t n);
ORVIK_API float orvEuclideanDistanceNormedf32_2_asm(const float *p, const float *a, const float *b, uint32_t n,
                                                    uint32_t *which);
ORVIK_API void orvEuclideanDistancef32_recompute_asm(const uint32_t *counts, uint32_t numClusters, float *centres,
                                                     uint32_t stride, uint32_t dim);
ORVIK_API float orvEuclideanNormf32_asm(const float *v, uint32_t n);
ORVIK_API float orvEuclideanNorm36f32_asm(const float *v);

ORVIK_EXTERN_C_END

#endif
