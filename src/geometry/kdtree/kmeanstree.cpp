// Descent of a caller-built k-means (vocabulary) tree of 36-element s8
// centres, at most ten children a node, on the caller's thread.
#include "orv_check.h"
#include "orv_log.h"
#include "orvik/frame/copy.h"
#include "orvik/geometry/dot.h"
#include "orvik/geometry/kdtree.h"

// Walks from node 0 down to a leaf, at each node taking the child whose centre scores highest
// against the key. The score is the integer dot product times the child's inverse length, so no
// division or square root is needed. Child data lies in flat arrays, with slot j of node n at 10·n
// + j. The index entry of the chosen slot either names the next node or, when negative, ends the
// walk and carries the result.
ORV_LOG_FILE("orvikKMeansTreeSearchZ");

namespace {

constexpr uint32_t kSlots = 10;
constexpr uint32_t kNodeBytes = 36 * kSlots;

// A sum of 36 s8 products is at most 36·128·128 = 589824, below 2^20, so the product with a 32-bit
// factor is exact in 64 bits.
inline int64_t score(int32_t dot, uint32_t invLenQ32) { return int64_t(dot) * int64_t(invLenQ32); }

}  // namespace

extern "C" {

ORVIK_API int32_t orvKMeansTreeSearch36x10s8(const int8_t* nodeChildrenCenter, const uint32_t* nodeChildrenInvLenQ32,
                                             const int32_t* nodeChildrenIndex, const uint8_t* nodeNumChildren,
                                             uint32_t numNodes, const int8_t* key) {
    const char* name = "orvKMeansTreeSearch36x10s8";
    ORV_LOG_RT(1,
               "%s:nodeChildrenCenter=%p, nodeChildrenInvLenQ32=%p, nodeChildrenIndex=%p, nodeNumChildren=%p, "
               "numNodes=%d, key=%p",
               name, (const void*)nodeChildrenCenter, (const void*)nodeChildrenInvLenQ32,
               (const void*)nodeChildrenIndex, (const void*)nodeNumChildren, (int)numNodes, (const void*)key);
    ORV_CHECK(nodeChildrenCenter && nodeChildrenInvLenQ32 && nodeChildrenIndex && nodeNumChildren && key, name, -1);
    const uint64_t span = uint64_t(kNodeBytes) * numNodes;
    dspcache_linear_l2fetch(nodeChildrenCenter, span > UINT32_MAX ? UINT32_MAX : uint32_t(span));
    const bool pairs = orv::allAligned(4, nodeChildrenCenter, key);
    size_t n = 0;
    for (;;) {
        const size_t first = kSlots * n;
        const uint32_t c = nodeNumChildren[n];
        uint32_t best = 0;
        // Any score beats this start value; the strict comparison in judge then keeps the lower
        // slot on a tie.
        int64_t bestScore = INT64_MIN;
        const auto judge = [&](uint32_t j, int32_t dot) {
            const int64_t s = score(dot, nodeChildrenInvLenQ32[first + j]);
            if (s > bestScore) bestScore = s, best = j;
        };
        uint32_t j = 0;
        if (pairs)
            for (; j + 1 < c; j += 2) {
                int32_t d0, d1;
                dot_DotProduct36x2s8(key, nodeChildrenCenter + 36 * (first + j),
                                     nodeChildrenCenter + 36 * (first + j + 1), &d0, &d1);
                judge(j, d0);
                judge(j + 1, d1);
            }
        for (; j < c; ++j) judge(j, orvDotProduct36x1s8(key, nodeChildrenCenter + 36 * (first + j)));
        const int32_t i = nodeChildrenIndex[first + best];
        // Clearing the sign bit turns 0x80000005 into 5, so results are non-negative and -1 is
        // left for a null argument.
        if (i < 0) {
            dspcache_terminate_l2fetch();
            return i & 0x7FFFFFFF;
        }
        n = size_t(i);
    }
}

}  // extern "C"
