#ifndef ORVIK_GEOMETRY_KDTREE_H
#define ORVIK_GEOMETRY_KDTREE_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* ---- KD-tree of 36-element s8 descriptors ----
 *
 * Nearest neighbours by the Euclidean distance of the unit-scaled
 * descriptors, in 64-bit fixed point: a descriptor v with inverse length
 * invLen has invLenFix = trunc(double(f32(invLen × 1e9f)) + 0.5) and
 * coordinates invLenFix × v[k]; the distance of query q and v is
 * d = 2·(2^60 − (q·v)·invLenFix(v)·invLenFix(q)) (wrapping 64-bit), in
 * units of 1e−18, reported only below 1e18.
 *
 * The tree keeps pointers into the caller's descriptors, which stay valid and
 * unchanged until the tree is destroyed. Queries on one tree must not overlap
 * (each writes the tree's stamps, branch queue and result buffer); different
 * trees are independent. */

typedef struct kdTree36s8Vec {
    int64_t invLenFix;
    const int8_t *vector; /* 36 values inside the caller's array */
} kdTree36s8Vec;

typedef struct kdTree36s8VecList {
    uint32_t numVectors;
    kdTree36s8Vec *vecs;
} kdTree36s8VecList;

typedef struct kdTree36s8Node {
    int64_t split;      /* not set in a leaf */
    int32_t left;       /* coordinates below split; -1 in a leaf */
    int32_t right;      /* coordinates at or above split; -1 in a leaf */
    int32_t dimOrIndex; /* split dimension, or the vector index of a leaf */
} kdTree36s8Node;

typedef struct kdTree36s8NodeList {
    uint32_t count;
    kdTree36s8Node *nodes; /* room for 2·numVectors */
} kdTree36s8NodeList;

typedef struct kdTree36s8Branch {
    int64_t key; /* the branch bound */
    int32_t node;
} kdTree36s8Branch;

/* A binary min-heap at positions 1 … capacity − 1. */
typedef struct kdTree36s8BranchQueue {
    kdTree36s8Branch *heap;
    uint32_t capacity; /* numVectors + 1 */
    uint32_t count;
} kdTree36s8BranchQueue;

typedef struct kdTree36s8Result {
    int64_t dist;
    int32_t index;
} kdTree36s8Result;

/* What the search kernel fills in: the tree's result buffer, the capacity
 * (maxNNs) and the index of the last valid entry (-1 when empty). */
typedef struct kdTree36s8ResultList {
    kdTree36s8Result *results;
    int32_t capacity;
    int32_t last;
} kdTree36s8ResultList;

typedef struct kdTree36s8Tree {
    int64_t distLimit;  /* 1e18 */
    int64_t *means;     /* build scratch: 36 values, null after the build */
    int64_t *variances; /* build scratch: 36 values, null after the build */
    int64_t *samples;   /* build scratch: 110 rows of 36, null after the build */
    int32_t *stamps;    /* per vector: the last query stamp that checked it */
    int32_t stamp;      /* -1000 at creation, decremented by every query */
    uint32_t numVectors;
    int32_t root; /* 0 */
    kdTree36s8BranchQueue *queue;
    kdTree36s8NodeList *nodeList;
    kdTree36s8VecList *vecList;
    kdTree36s8Result *results; /* from __wrap_malloc, grown by __wrap_realloc */
    uint32_t resultCapacity;   /* 8 at creation */
} kdTree36s8Tree;

/* The handle; callers treat it as opaque. */
typedef struct orvKDTree36s8f32 {
    kdTree36s8Tree *tree;
    kdTree36s8VecList *vectors;
} orvKDTree36s8f32;

/* Builds a tree over numVectors descriptors 36 bytes apart. Returns 0 (the
 * handle in *kdtreesF), 1 when memory ran out (everything released,
 * *kdtreesF unchanged) or -1 for a null pointer or a negative count.
 * numVectors 0 gives a tree whose queries find nothing. */
ORVIK_API int32_t orvKDTreeCreate36s8f32(const int8_t *vectors, const float *invLengthsF, int32_t numVectors,
                                         orvKDTree36s8f32 **kdtreesF);
/* Best-bin-first search for up to maxNNs neighbours, checking about
 * maxChecks descriptors (the result list is always filled first). Writes
 * *numNNsFound entries of NNInds and NNDistsF (ascending distance, ties by
 * index); NNDistsF = max(f32(d) / 1e18f − 0.30584301f, 0), the squared
 * distance 2 − 2·cos of the unit vectors. maxDist and mask are unused.
 * Returns 0; -1 for a null pointer (outputs untouched); 1 when the result
 * buffer could not be enlarged for maxNNs (*numNNsFound = 0, the tree
 * unchanged and usable). */
ORVIK_API int32_t orvKDTreeQuery36s8f32(orvKDTree36s8f32 *kdtreesF, const int8_t *query, float queryInvLenF,
                                        int32_t maxNNs, float maxDist, int32_t maxChecks, const void *mask,
                                        uint32_t *numNNsFound, int32_t *NNInds, float *NNDistsF);
/* Releases the tree (not the caller's descriptors). 0, or -1 for null or a
 * pointer that is not a live handle (one already destroyed, for instance);
 * queries refuse such pointers with -1 too. */
ORVIK_API int32_t orvKDTreeDestroy36s8f32(orvKDTree36s8f32 *kdtreesF);

/* The search kernel: fills *list with the tree's result buffer, sorted by
 * ascending (dist, index), the capacity maxNNs and the last valid entry. The
 * buffer holds maxNNs entries (the list is kept within resultCapacity
 * otherwise); maxNNs below 1 or an empty tree give an empty list. */
ORVIK_API void KDTrees36s8f32_getNeighborsZ(kdTree36s8Tree *tree, kdTree36s8ResultList *list, int32_t maxNNs,
                                            const kdTree36s8Vec *query, int32_t maxChecks);

/* ---- k-means (vocabulary) tree descent ----
 * Node n owns slots 10n … 10n + 9: centres of 36 s8 values (360 bytes a
 * node), unsigned Q32 inverse lengths, and child indices (>= 0 an inner
 * node, < 0 a leaf whose identifier is the value & 0x7FFFFFFF); the first
 * nodeNumChildren[n] slots are used. At every node the child with the
 * largest (key · centre) × invLenQ32 (exact, 64-bit) is followed, the first
 * of equal maxima winning (slot 0 when a node has no children). Returns the
 * leaf identifier, or -1 for a null pointer. The tree is trusted: indices
 * are followed unchecked; numNodes only sizes the cache prefetch. */
ORVIK_API int32_t orvKMeansTreeSearch36x10s8(const int8_t *nodeChildrenCenter, const uint32_t *nodeChildrenInvLenQ32,
                                             const int32_t *nodeChildrenIndex, const uint8_t *nodeNumChildren,
                                             uint32_t numNodes, const int8_t *key);

ORVIK_EXTERN_C_END

#endif
