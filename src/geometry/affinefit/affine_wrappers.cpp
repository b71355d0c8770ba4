// Affine inversion: an entry that traces the call and forwards to its
// scalar body.
#include <cmath>

#include "orv_log.h"
#include "orvik/geometry/affinefit.h"

// Inverts the affine map in the first two rows of a 3x3 row-major matrix and always returns 0,
// even for a singular one.
ORV_LOG_FILE("wrappers");

namespace {

void invertAffine(const float* M, float* inv) {
    const float D = std::fma(M[0], M[4], -(M[1] * M[3]));
    // A zero determinant gives r = 0 and so, for finite input, a zero linear part and translation
    // instead of a division by zero.
    const float r = D == 0.0f ? 0.0f : 1.0f / D;
    const float i0 = M[4] * r, i4 = M[0] * r;
    inv[0] = i0;
    inv[1] = -(M[1] * r);
    inv[2] = std::fma(M[5], M[1] * r, -(M[2] * i0));
    inv[3] = -(M[3] * r);
    inv[4] = i4;
    inv[5] = std::fma(M[2], M[3] * r, -(M[5] * i4));
    inv[6] = 0.0f;
    inv[7] = 0.0f;
    inv[8] = 1.0f;
}

}  // namespace

extern "C" ORVIK_API int orvInvertAffineTransformf32(const float* M, float* invAffineMat) {
    ORV_LOG_RT(1, "%s:M=%p, invAffineMat=%p", "orvInvertAffineTransformf32", (const void*)M, (void*)invAffineMat);
    invertAffine(M, invAffineMat);
    return 0;
}
