// Squared Euclidean distances of unit-scaled descriptors (one dot product
// each: |u − w|² = 2 − 2·u·w), and the sort of eight scores, on the caller's
// thread: entries and kernels.
#include <cstring>
#include <type_traits>

#include "geometry/dot/dot.h"
#include "geometry/ssd/ssd.h"
#include "orv_check.h"
#include "orv_log.h"
#include "orvik/frame/copy.h"
#include "orvik/geometry/dot.h"
#include "orvik/geometry/ssd.h"

// Compares one descriptor with several others, turning each dot product and the two inverse
// lengths given by the caller into a squared distance. The 36-element s8 entries trace and check,
// then pick by pointer alignment between a Z form on the ssd36 kernel and a portable C form. The
// list's C form goes back through the four-descriptor entry, so alignment is decided again there
// for each group. The u8, s8 and f32 entries of free length share one template, and the score sort
// stands apart.
ORV_LOG_FILE("orvikSSDZ");

namespace orv {
namespace {

// Upper limit on the descriptors given to ssd36 in one call by the list kernel, and the step
// between its prefetches.
constexpr size_t kBlock = 2048;


// T selects the dot product at compile time. With numB = 0 nothing is written, though the pointers
// are still checked.
template <class T>
void anyLength(const char* name, const T* a, float invLenA, uint32_t length, const T* const* bList,
               const float* invLenB, uint32_t numB, float* distances) {
    ORV_LOG_RT(1, "%s:a=%p, invLenA=%f, length=%d, bList=%p, invLenB=%p, numB=%d, distances=%p", name,
               (const void*)a, double(invLenA), (int)length, (const void*)bList, (const void*)invLenB, (int)numB,
               (void*)distances);
    ORV_CHECK(a && bList && invLenB && distances, name);
    for (uint32_t j = 0; j < numB; ++j) {
        // Entry j is tested just before its use, so the distances ahead of a null entry are
        // already written by then.
        ORV_CHECK(bList[j], name);
        float D;
        // The conversion to float can round: 259 u8 products of 255 · 255 sum to 16841475, past
        // 2^24, where float stops holding every integer.
        if constexpr (std::is_same_v<T, uint8_t>)
            D = float(orvDotProductu8(a, bList[j], length));
        else if constexpr (std::is_same_v<T, int8_t>)
            D = float(orvDotProducts8(a, bList[j], length));
        else
            D = orvDotProductf32(a, bList[j], length);
        distances[j] = ssdDistance(D, invLenA, invLenB[j]);
    }
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvSumOfSquaredDiffs36x4s8(const int8_t* A, float invLenA, const int8_t* B, const int8_t* C,
                                          const int8_t* D, const int8_t* E, const float* invLenB, float* distances) {
    const char* name = "orvSumOfSquaredDiffs36x4s8";
    ORV_LOG_RT(1, "%s:A=%p, invLenA=%f, B=%p, C=%p, D=%p, E=%p, invLenB=%p, distances=%p", name, (const void*)A,
               double(invLenA), (const void*)B, (const void*)C, (const void*)D, (const void*)E, (const void*)invLenB,
               (void*)distances);
    ORV_CHECK(A && B && C && D && E, name);
    // The kernel needs descriptors on 4-byte and float arrays on 8-byte boundaries; one pointer
    // off its boundary sends all four distances to the C form.
    if (allAligned(4, A, B, C, D, E) && allAligned(8, invLenB, distances))
        SumOfSquaredDiffs36x4s8Z(A, invLenA, B, C, D, E, invLenB, distances);
    else
        orvSumOfSquaredDiffs36x4s8C(A, invLenA, B, C, D, E, invLenB, distances);
}

ORVIK_API void orvSumOfSquaredDiffs36x4s8C(const int8_t* A, float invLenA, const int8_t* B, const int8_t* C,
                                           const int8_t* D, const int8_t* E, const float* invLenB, float* distances) {
    const int8_t* b[4] = {B, C, D, E};
    int32_t s[4] = {0, 0, 0, 0};
    // Each sum stays within 36 · 128 · 128 = 589824, so int32_t cannot overflow and the later
    // conversion to float is exact.
    for (size_t i = 0; i < 36; ++i)
        for (size_t k = 0; k < 4; ++k) s[k] += int32_t(A[i]) * b[k][i];
    for (size_t k = 0; k < 4; ++k) distances[k] = ssdDistance(float(s[k]), invLenA, invLenB[k]);
}

ORVIK_API void SumOfSquaredDiffs36x4s8Z(const int8_t* A, float invLenA, const int8_t* B, const int8_t* C,
                                        const int8_t* D, const int8_t* E, const float* invLenB, float* distances) {
    // Gathers the four pointers into a list, so the kernel for lists serves this fixed count too.
    const int8_t* b[4] = {B, C, D, E};
    ssd36(A, invLenA, b, invLenB, 4, distances);
}

ORVIK_API void orvSumOfSquaredDiffs36xNs8(const int8_t* A, float invLenA, const int8_t* const* B, const float* invLenB,
                                          uint32_t numB, float* distances) {
    const char* name = "orvSumOfSquaredDiffs36xNs8";
    ORV_LOG_RT(1, "%s:A=%p, invLenA=%f, B=%p, invLenB=%p, numB=%d, distances=%p", name, (const void*)A,
               double(invLenA), (const void*)B, (const void*)invLenB, (int)numB, (void*)distances);
    ORV_CHECK(numB != 0, name);
    ORV_CHECK(A && B && invLenB && distances, name);
    bool aligned = allAligned(4, A) && allAligned(8, B, invLenB, distances);
    // Looks at pointer values without reading descriptors, and ends at the first misaligned one,
    // which moves the whole list to the C form.
    for (uint32_t j = 0; aligned && j < numB; ++j) aligned = allAligned(4, B[j]);
    if (aligned)
        SumOfSquaredDiffs36xNs8Z(A, invLenA, B, invLenB, numB, distances);
    else
        orvSumOfSquaredDiffs36xNs8C(A, invLenA, B, invLenB, numB, distances);
}

ORVIK_API void orvSumOfSquaredDiffs36xNs8C(const int8_t* A, float invLenA, const int8_t* const* B,
                                           const float* invLenB, uint32_t numB, float* distances) {
    uint32_t j = 0;
    // Groups of four use the checking entry, and the one to three left over take single dot
    // products: numB = 10 gives two groups, then entries 8 and 9. Stepping by four floats keeps
    // the 8-byte alignment of invLenB and distances.
    for (; j + 4 <= numB; j += 4)
        orvSumOfSquaredDiffs36x4s8(A, invLenA, B[j], B[j + 1], B[j + 2], B[j + 3], invLenB + j, distances + j);
    for (; j < numB; ++j) distances[j] = ssdDistance(float(orvDotProduct36x1s8(A, B[j])), invLenA, invLenB[j]);
}

ORVIK_API void SumOfSquaredDiffs36xNs8Z(const int8_t* A, float invLenA, const int8_t* const* B, const float* invLenB,
                                        uint32_t numB, float* distances) {
    // The whole 32-byte lines of the results but the last are about to be
    // overwritten: allocated with zeros instead of fetched.
    const uintptr_t begin = reinterpret_cast<uintptr_t>(distances);
    const uintptr_t lastLine = (begin + 4 * uint64_t(numB)) / 32 * 32;
    // Must run before the loop stores results, since it clears memory. The test keeps the unsigned
    // length from wrapping: with begin = 4096, 20 results end at 4176, lastLine is 4160 and the
    // length 32; with 4 results lastLine is 4096 and the call is skipped.
    if (lastLine >= begin + 32) dspcache_linear_dczeroa(distances, uint32_t(lastLine - 32 - begin));
    for (size_t j = 0; j < numB; j += kBlock) {
        // The prefetch is given just the block's first descriptor address; descriptors stored
        // elsewhere are still read through their own pointers.
        dspcache_linear_l2fetch(B[j], 65535);
        // The last block takes what remains: 5000 descriptors run as 2048, 2048 and 904.
        const size_t n = numB - j < kBlock ? numB - j : kBlock;
        ssd36(A, invLenA, B + j, invLenB + j, n, distances + j);
    }
}

ORVIK_API void orvSumOfSquaredDiffsu8(const uint8_t* a, float invLenA, uint32_t length, const uint8_t* const* bList,
                                      const float* invLenB, uint32_t numB, float* distances) {
    anyLength("orvSumOfSquaredDiffsu8", a, invLenA, length, bList, invLenB, numB, distances);
}
ORVIK_API void orvSumOfSquaredDiffss8(const int8_t* a, float invLenA, uint32_t length, const int8_t* const* bList,
                                      const float* invLenB, uint32_t numB, float* distances) {
    anyLength("orvSumOfSquaredDiffss8", a, invLenA, length, bList, invLenB, numB, distances);
}
ORVIK_API void orvSumOfSquaredDiffsf32(const float* a, float invLenA, uint32_t length, const float* const* bList,
                                       const float* invLenB, uint32_t numB, float* distances) {
    anyLength("orvSumOfSquaredDiffsf32", a, invLenA, length, bList, invLenB, numB, distances);
}

ORVIK_API void orvSort8Scoresf32(const float* finScores, float* foutScores) {
    ORV_LOG_RT(1, "%s:finScores=%p, foutScores=%p", "orvSort8Scoresf32", (const void*)finScores, (void*)foutScores);
    ORV_CHECK(finScores && foutScores, "orvSort8Scoresf32");
    ssd_sort8(finScores, foutScores);
}

// Sorts without trace or pointer checks, so callers must pass valid arrays of eight floats.
ORVIK_API void ssd_sort8(const float* finScores, float* foutScores) { sort8(finScores, foutScores); }

}  // extern "C"
