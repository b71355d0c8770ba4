#ifndef ORVIK_GEOMETRY_LINSEARCH_H
#define ORVIK_GEOMETRY_LINSEARCH_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Linear search of 36-element s8 descriptors in a database divided into
 * ranges (dbLUT: {start, count} pairs). Source s is compared with every
 * record of range srcDescIdx[s] whose target identifier is not in
 * targetsToIgnore; with D > 0 the record's dot product with the source and
 * P = hi32(descDBInvLenQ38[d] × srcDescInvLenQ38[s]) × D (unsigned 64-bit),
 * dist = low 32 bits of (max(2^44 − P, 0) >> 12), about 2^31·|û − v̂|². The
 * eight closest records with dist <= maxDistanceQ31 (equal distances in
 * database order) are written source after source, until
 * maxNumCorrespondences are written; *numCorrespondencesFound = their count.
 * A source naming an entry beyond numDBLUT, or a range not inside the
 * numDescDB records, is skipped. A null pointer (targetsToIgnore only with
 * numTargetsToIgnore > 0) returns at once with nothing written. */
ORVIK_API void orvLinearSearch8x36s8(const uint32_t *dbLUT, uint32_t numDBLUT, const int8_t *descDB,
                                     const uint32_t *descDBInvLenQ38, const uint16_t *descDBTargetId,
                                     uint32_t numDescDB, const int8_t *srcDesc, const uint32_t *srcDescInvLenQ38,
                                     const uint32_t *srcDescIdx, uint32_t numSrcDesc, const uint16_t *targetsToIgnore,
                                     uint32_t numTargetsToIgnore, uint32_t maxDistanceQ31,
                                     uint32_t *correspondenceDBIdx, uint32_t *correspondencSrcDescIdx,
                                     uint32_t *correspondenceDistanceQ31, uint32_t maxNumCorrespondences,
                                     uint32_t *numCorrespondencesFound);
/* The scalar form (one traced orvDotProduct36x1s8 per record); same
 * arguments, checks and outputs. */
ORVIK_API void orvLinearSearch8x36s8C(const uint32_t *dbLUT, uint32_t numDBLUT, const int8_t *descDB,
                                      const uint32_t *descDBInvLenQ38, const uint16_t *descDBTargetId,
                                      uint32_t numDescDB, const int8_t *srcDesc, const uint32_t *srcDescInvLenQ38,
                                      const uint32_t *srcDescIdx, uint32_t numSrcDesc,
                                      const uint16_t *targetsToIgnore, uint32_t numTargetsToIgnore,
                                      uint32_t maxDistanceQ31, uint32_t *correspondenceDBIdx,
                                      uint32_t *correspondencSrcDescIdx, uint32_t *correspondenceDistanceQ31,
                                      uint32_t maxNumCorrespondences, uint32_t *numCorrespondencesFound);
/* Sorts the records of every range by ascending target identifier, each
 * record's descriptor, inverse length, identifier and idxLUT entry moving
 * together (a fixed quicksort, so equal identifiers always end in the same
 * order). Returns 0, or -1 at the first range not inside the numDescDB
 * records (earlier ranges sorted, later ones untouched). */
ORVIK_API int32_t orvLinearSearchPrepare8x36s8(const uint32_t *dbLUT, uint32_t numDBLUT, int8_t *descDB,
                                               uint32_t *descDBInvLenQ38, uint16_t *descDBTargetId, uint32_t *idxLUT,
                                               uint32_t numDescDB);
/* dst[36i + k] = f32(invLen[i] × reqNorm) × src[i·srcStride + k], packed;
 * nothing is written when numVecs is 0 or *stopBuild is non-zero. Returns 0. */
ORVIK_API int32_t orvVecNormalize36s8f32(const int8_t *src, uint32_t srcStride, const float *invLen, uint32_t numVecs,
                                         float reqNorm, float *dst, const int32_t *stopBuild);

ORVIK_EXTERN_C_END

#endif
