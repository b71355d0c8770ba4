// The vector tracker: Q7 patches and derivatives in rows of 32 s16 values,
// its kernels (vector forms, their C forms, and the scalar fallbacks a
// worker without a WMU context runs) and its core.
#pragma once

#include <cstddef>
#include <cstdint>

#include "karvo.h"
#include "orvik/features/lkflow.h"

namespace orv {

// C forms of the vector kernels; pitch: values between rows (32 for the
// 128-byte forms, 16 for the 64-byte forms).
void lkSample16C(const uint8_t* level, int16_t* dst, uint32_t w, uint32_t h, uint32_t W, uint32_t H, int32_t cx,
                 int32_t cy, uint32_t stride, uint32_t pitch);
void lkIxIy16C(const int16_t* P, int16_t* Ix, int16_t* Iy, uint32_t winW, uint32_t pitch);
void lkSums16C(const int16_t* I, const int16_t* J, const int16_t* Ix, const int16_t* Iy, uint32_t w, uint32_t h,
               uint32_t pitch, bool all, int32_t* res);
// The same on the best Highway target.
void lkSample16Vector(const uint8_t* level, int16_t* dst, uint32_t w, uint32_t h, uint32_t W, uint32_t H, int32_t cx,
                      int32_t cy, uint32_t stride, uint32_t pitch);
void lkIxIy16Vector(const int16_t* P, int16_t* Ix, int16_t* Iy, uint32_t winW, uint32_t pitch);
void lkSums16Vector(const int16_t* I, const int16_t* J, const int16_t* Ix, const int16_t* Iy, uint32_t w, uint32_t h,
                    uint32_t pitch, bool all, int32_t* res);

// The scalar fallbacks (rows of 32 values): 15-bit weights; derivative
// terms rounded one by one; 64-bit sums scaled by 2^-8.
void lkSample16Scalar(const uint8_t* level, int16_t* dst, uint32_t w, uint32_t h, uint32_t W, uint32_t H, int32_t cx,
                      int32_t cy, uint32_t stride);
void lkIxIy16Scalar(const int16_t* P, int16_t* Ix, int16_t* Iy, uint32_t winW);
void lkSums16Scalar(const int16_t* I, const int16_t* J, const int16_t* Ix, const int16_t* Iy, uint32_t w, uint32_t h,
                    bool all, int32_t* res);

// Scratch bytes of one running core.
size_t lkWmuScratchBytes(int32_t windowHeight, int32_t levels);

// The vector tracker over features 0 .. count - 1 with the kernels of the
// granted vector length (<= 0: the scalar fallbacks).
void trackLK_wmuFeature(const uint8_t* levelZero1, const uint8_t* levelZero2, const orvPyrLevel_v2* records1,
                        const orvPyrLevel_v2* records2, const int32_t* in, int32_t* out, int32_t* status,
                        int32_t count, int32_t hw, int32_t hh, int32_t maxIterations, int32_t nPyramidLevels,
                        void* scratch, size_t scratchBytes, uint32_t rowP, uint32_t rowO, int32_t termCriteria,
                        float maxEpsilon, int32_t vectorLength);

// The vector tracker's entry (the arguments of orvTrackLKOpticalFlowu8_v3
// and the call's reservation).
int orvTrackLKOpticalFlowu8_v3_WMU(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t height,
                                   uint32_t stride, const orvPyrLevel_v2* src1Pyr, const orvPyrLevel_v2* src2Pyr,
                                   const float* featureXY, const float* featureXY_estimate, float* featureXY_out,
                                   int32_t* featureStatus, int32_t featureLen, int32_t windowWidth,
                                   int32_t windowHeight, int32_t nPyramidLevels, int32_t termCriteria,
                                   int32_t maxIterations, float maxEpsilon, int32_t use_initial_estimate,
                                   orvWmuInfo* info);

}  // namespace orv
