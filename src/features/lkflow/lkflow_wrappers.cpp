// Lucas-Kanade optical flow: the entry that always takes the
// floating-point tracker.
#include "features/lkflow/lkflow_drivers.h"
#include "orv_log.h"

// Exports a C entry point that traces the call and passes it on without checking its arguments
// here; as it returns void, a caller has only the output arrays to look at.
ORV_LOG_FILE("wrappers");

using namespace orv;

extern "C" {

ORVIK_API void orvTrackLKOpticalFlowf32(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t height,
                                        const orvPyrLevel* src1Pyr, const orvPyrLevel* src2Pyr,
                                        const orvPyrLevel* dx1Pyr, const orvPyrLevel* dy1Pyr, const float* featureXY,
                                        float* featureXY_out, int32_t* featureStatus, int32_t featureLen,
                                        int32_t windowWidth, int32_t windowHeight, int32_t maxIterations,
                                        int32_t nPyramidLevels, float maxResidue, float minDisplacement,
                                        float minEigenvalue, int32_t lightingNormalized) {
    static constexpr const char kName[] = "orvTrackLKOpticalFlowf32";
    ORV_LK_V1_TRACE(kName);
    // The image size, the gradient pyramids, the residue, displacement and eigenvalue limits and
    // the lighting flag are not passed on, so changing them has no effect on this call.
    lkFloatPathV1(src1, src2, src1Pyr, src2Pyr, featureXY, featureXY_out, featureStatus, featureLen, windowWidth,
                  windowHeight, maxIterations, nPyramidLevels);
}

}  // extern "C"
