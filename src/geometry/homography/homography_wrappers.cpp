// Robust fit and the fit with a choice of method: entries that trace the
// call and forward to their scalar bodies.
#include "homography.h"
#include "orv_log.h"

// Exposes the robust and selectable homography fits as C entries that log their arguments and
// return the body's status unchanged.
ORV_LOG_FILE("wrappers");

extern "C" {

// Mode 0 selects the normal-equation fit for the samples and the final refit. The threshold is a
// plain distance that the body squares; a negative one selects its default.
ORVIK_API int orvGeomHomographyRobustFitf32(const orvCorrespondences* corr, float* homography, float reprojThreshold) {
    ORV_LOG_RT(1, "%s:corr=%p, homography=%p, reprojThreshold=%f", "orvGeomHomographyRobustFitf32",
               (const void*)corr, (void*)homography, (double)reprojThreshold);
    return orv::homographyRobustFit(corr, homography, reprojThreshold, 0);
}

ORVIK_API int orvGeomHomographyRobustFitf32_v2(const orvCorrespondences* corr, float* homography,
                                               float reprojThreshold, int mode) {
    ORV_LOG_RT(1, "%s:corr=%p, homography=%p, reprojThreshold=%f, mode =%d", "orvGeomHomographyRobustFitf32_v2",
               (const void*)corr, (void*)homography, (double)reprojThreshold, mode);
    return orv::homographyRobustFit(corr, homography, reprojThreshold, mode);
}

// Any mode but 0 selects the direct linear transform. The robust fit also calls this entry for
// each sample it draws, so those calls are traced too.
ORVIK_API int orvGeomHomographyFitf32_v2(const orvCorrespondences* corrs, float* homography, int mode) {
    ORV_LOG_RT(1, "%s:corrs=%p, homography=%p, mode=%d", "orvGeomHomographyFitf32_v2", (const void*)corrs,
               (void*)homography, mode);
    return orv::homographyFitMode(corrs, homography, mode);
}

}  // extern "C"
