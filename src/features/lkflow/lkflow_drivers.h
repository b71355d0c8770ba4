// What the Lucas-Kanade entries share: traces, the floating-point path of
// the first version, and the fixed-point driver's arrays and run.
#pragma once

#include <cstdint>

#include "features/lkflow/lkflow.h"

#define ORV_LK_V1_TRACE(name)                                                                                       \
    do {                                                                                                             \
        ORV_LOG_RT(1, "%s:src1=%p, src2=%p, width=%d, height=%d, src1Pyr=%p, src2Pyr=%p, dx1Pyr=%p, dy1Pyr=%p",    \
                   name, (const void*)src1, (const void*)src2, (int)width, (int)height, (const void*)src1Pyr,       \
                   (const void*)src2Pyr, (const void*)dx1Pyr, (const void*)dy1Pyr);                                 \
        ORV_LOG_RT(1,                                                                                                \
                   "%s:featureXY=%p, featureXY_out=%p, featureStatus=%p, featureLen=%d, windowWidth=%d, "            \
                   "windowHeight=%d, maxIterations=%d, nPyramidLevels=%d",                                           \
                   name, (const void*)featureXY, (void*)featureXY_out, (void*)featureStatus, (int)featureLen,       \
                   (int)windowWidth, (int)windowHeight, (int)maxIterations, (int)nPyramidLevels);                    \
        ORV_LOG_RT(1, "%s:maxResidue=%f, minDisplacement=%f, minEigenvalue=%f, lightingNormalized=%d", name,         \
                   (double)maxResidue, (double)minDisplacement, (double)minEigenvalue, (int)lightingNormalized);    \
    } while (0)

#define ORV_LK_V3_TRACE(name)                                                                                       \
    do {                                                                                                             \
        ORV_LOG_RT(1, "%s:src1=%p, src2=%p, width=%d, height=%d, stride=%d, src1Pyr=%p, src2Pyr=%p, featureXY=%p",  \
                   name, (const void*)src1, (const void*)src2, (int)width, (int)height, (int)stride,                \
                   (const void*)src1Pyr, (const void*)src2Pyr, (const void*)featureXY);                              \
        ORV_LOG_RT(1,                                                                                                \
                   "%s:featureXY_estimate=%p, featureXY_out=%p, featureStatus=%p, featureLen=%d, windowWidth=%d, "   \
                   "windowHeight=%d, nPyramidLevels=%d",                                                             \
                   name, (const void*)featureXY_estimate, (void*)featureXY_out, (void*)featureStatus,               \
                   (int)featureLen, (int)windowWidth, (int)windowHeight, (int)nPyramidLevels);                       \
        ORV_LOG_RT(1, "%s:termCriteria=%d, maxIterations=%d, maxEpsilon=%f, use_initial_estimate=%d", name,          \
                   (int)termCriteria, (int)maxIterations, (double)maxEpsilon, (int)use_initial_estimate);           \
    } while (0)

namespace orv {

// The floating-point path of the first version (no checks).
void lkFloatPathV1(const uint8_t* src1, const uint8_t* src2, const orvPyrLevel* src1Pyr, const orvPyrLevel* src2Pyr,
                   const float* featureXY, float* featureXY_out, int32_t* featureStatus, int32_t featureLen,
                   int32_t windowWidth, int32_t windowHeight, int32_t maxIterations, int32_t nPyramidLevels);

// The fixed-point driver's arrays: 16.16 features and positions, and the
// level records the kernels read (copies where a stride needs one).
struct LkFixedArrays {
    int32_t* in = nullptr;
    int32_t* out = nullptr;
    orvPyrLevel_v2* aligned = nullptr;  // levels records of each image
    const orvPyrLevel_v2* src1 = nullptr;
    const orvPyrLevel_v2* src2 = nullptr;
    int32_t levels = 0, len = 0;
    int32_t requested = 0;  // the caller's level count (a negative one declines)
    int32_t copied1 = 0, copied2 = 0;  // levels whose copies Alignbuf_v2 made
    void* raw = nullptr;

    LkFixedArrays() = default;
    LkFixedArrays(const LkFixedArrays&) = delete;
    LkFixedArrays& operator=(const LkFixedArrays&) = delete;
    ~LkFixedArrays() { release(); }
    // Allocates and fills; a refusal logs mallocMessage and gives 5.
    int prepare(const char* mallocMessage, const orvPyrLevel_v2* s1, const orvPyrLevel_v2* s2,
                const float* featureXY, const float* starts, int32_t featureLen, int32_t nLevels);
    void release();
    void results(float* featureXY_out) const;
};

// trackLK_feature over every feature: on the caller's thread, or (pool, at
// least five features per pool worker) in chunks on the pool. 0, or 5 after
// logging mallocMessage when the working memory is refused.
int lkRunFixed(const char* mallocMessage, const LkFixedArrays& a, int32_t* featureStatus, int32_t windowWidth,
               int32_t windowHeight, int32_t maxIterations, int32_t termCriteria, float maxEpsilon, bool pool);

}  // namespace orv
