// Pose evaluation, the robust Gauss-Newton step and the refinement loop.
#include "pose.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "orv_check.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/geometry/solve.h"

// Computes how well a 3x4 pose fits a list of correspondences and improves it by iterated robust
// steps. An evaluation fills an information block (projections, errors, inverse depths, squared
// errors), the step reads that block to solve for a small motion, and the motion is multiplied
// onto the pose from the left. The refinement alternates the two, so the block must always have
// been filled with the pose the next step starts from. Loops over correspondences are forwarded to
// the kernels declared in pose.h; what stays here is argument checking, the robust scale, the
// exponential map and the stopping rule.
ORV_LOG_FILE("orvikGeomZ");

namespace orv {

namespace {

// The scale needs a median and a positive 2n - 6: with fewer
// correspondences there is no step (an empty block has no median, and below
// three the scale would come out negative, at three infinite).
constexpr int kMinUpdate = 4;
// The refinement needs more correspondences than the six unknowns.
constexpr uint32_t kMinRefine = 6;
// Tukey's biweight constant: errors beyond this many sigmas get no weight, which keeps about 95%
// efficiency when the noise is Gaussian.
constexpr float kTukey = 4.6851f;
// Turns a median absolute deviation into the standard deviation of a normal distribution.
constexpr float kMad = 1.4826f;
// Smallest relative drop of the error that justifies another iteration: 2.0 to 1.8 gains 0.1 and
// goes on, 2.0 to 1.95 gains 0.025 and stops.
constexpr float kMinGain = 0.05f;

// c must not overlap a or b, because c[0] is written before a[0] and b[0] are read for the other
// components.
void cross(const float a[3], const float b[3], float c[3]) {
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

// The rotation goes through a unit quaternion (a, b, c; d) built from the half angle, and the
// translation is nu multiplied by the left Jacobian of the rotation. For w = (0, 0, π/2) and nu =
// (1, 0, 0), c = d = 0.7071, so D[0] = 0, D[1] = -1 and D[4] = 1, and the translation comes out as
// (0.6366, 0.6366, 0).
void poseExp(const float x[6], float D[12]) {
    const float* w = x;
    const float* nu = x + 3;
    const float theta = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    float a, b, c, d;
    if (theta > 0.0f) {
        const float h = theta * 0.5f;
        // Dividing by theta here folds the normalisation of the axis into the sine, so w is scaled
        // only once.
        const float s = std::sin(h) / theta;
        a = s * w[0], b = s * w[1], c = s * w[2];
        d = std::cos(h);
    } else {
        a = w[0], b = w[1], c = w[2];
        d = 1.0f;
    }
    // D is row-major with the rotation in columns 0 to 2; the translation goes into entries 3, 7
    // and 11 at the end.
    D[0] = std::fma(-2.0f, b * b + c * c, 1.0f);
    D[1] = 2.0f * (a * b - c * d);
    D[2] = 2.0f * (a * c + b * d);
    D[4] = 2.0f * (a * b + c * d);
    D[5] = std::fma(-2.0f, a * a + c * c, 1.0f);
    D[6] = 2.0f * (b * c - a * d);
    D[8] = 2.0f * (a * c - b * d);
    D[9] = 2.0f * (b * c + a * d);
    D[10] = std::fma(-2.0f, a * a + b * b, 1.0f);
    float t[3] = {nu[0], nu[1], nu[2]};
    // With no rotation the Jacobian is the identity and t stays nu; the branch also keeps 1 /
    // theta from dividing by zero.
    if (theta != 0.0f) {
        const float r = 1.0f / theta;
        // B = (1 - cos θ)/θ² weighs w × nu and C = (1 - sin θ/θ)/θ² weighs w × (w × nu).
        const float B = (r * r) * (1.0f - std::cos(theta));
        const float C = (r * r) * (1.0f - r * std::sin(theta));
        float wn[3], wwn[3];
        cross(w, nu, wn);
        cross(w, wn, wwn);
        for (int i = 0; i < 3; ++i) t[i] = nu[i] + B * wn[i] + C * wwn[i];
    }
    D[3] = t[0], D[7] = t[1], D[11] = t[2];
}

}  // namespace orv

using namespace orv;

extern "C" {

// Takes the fused kernel whatever the alignment of pose, and checks no pointer.
ORVIK_API int PoseEvalZ(const float* from, const float* to, uint32_t fromStride, uint32_t toStride, const float* pose,
                        const uint16_t* indices, uint32_t numIndices, float maxSquErr, uint16_t* inliers,
                        uint32_t* numInliers) {
    return poseEvalZ(from, to, fromStride, toStride, pose, indices, numIndices, maxSquErr, inliers, numInliers);
}

// Returns the plain sum of the squared errors; dividing by the count and taking the root is left
// to orvGeomPoseEvaluateErrorf32.
ORVIK_API float PoseEvalErrorZ(const float* from, const float* to, uint32_t fromStride, uint32_t toStride,
                               const float* pose, const uint16_t* indices, uint32_t numIndices,
                               float* corrInfoProjected, float* corrInfoReprojErr, float* corrInfoInvz,
                               float* corrInfoReprojVar) {
    return poseEvalErrorZ(from, to, fromStride, toStride, pose, indices, numIndices, corrInfoProjected,
                          corrInfoReprojErr, corrInfoInvz, corrInfoReprojVar);
}

ORVIK_API void Insertion_Sort_asm(int32_t* values, uint32_t n) {
    // Straight insertion for short runs; longer ones through the library
    // sort, which gives the same words in the same places (equal 32-bit
    // words cannot be told apart, so stability is not observable).
    if (n > 32) {
        std::sort(values, values + n);
        return;
    }
    // Before each round values[0..i) is ascending; larger words move up one place and v drops into
    // the gap. {3, 1, 2} becomes {1, 3, 2}, then {1, 2, 3}. Lists of 0 or 1 never enter the loop.
    for (uint32_t i = 1; i < n; ++i) {
        const int32_t v = values[i];
        uint32_t j = i;
        for (; j > 0 && values[j - 1] > v; --j) values[j] = values[j - 1];
        values[j] = v;
    }
}

// Adds onto what H and g already hold, so a caller that wants a fresh system clears them first.
ORVIK_API void PoseUpdate_PrepareJacobian(const float* corrInfoProjected, const float* corrInfoReprojErr,
                                          const float* corrInfoInvz, const float* corrInfoReprojVar, uint32_t n,
                                          float c2, float invC2, float* H, float* g) {
    poseJacobian(corrInfoProjected, corrInfoReprojErr, corrInfoInvz, corrInfoReprojVar, n, c2, invC2, H, g);
}

// Returns 0 when every listed correspondence is within the bound, which includes an empty list,
// and -1 as soon as one is not; the inliers and their number are written in both cases.
ORVIK_API int orvGeomPoseEvaluatef32(const orvCorrespondences* corrs, const orvPose3x4* pose, float maxSquErr,
                                     uint16_t* inliers, uint32_t* numInliers) {
    static constexpr char kName[] = "orvGeomPoseEvaluatef32";
    ORV_LOG_RT(1, "%s:corrs=%p, pose=%p, maxSquErr=%f, inliers=%p, numInliers=%p", kName, (const void*)corrs,
               (const void*)pose, (double)maxSquErr, (void*)inliers, (void*)numInliers);
    ORV_CHECK(inliers, kName, -1);
    ORV_CHECK(corrs, kName, -1);
    ORV_CHECK(pose, kName, -1);
    ORV_CHECK(numInliers, kName, -1);
    ORV_CHECK(corrs->from, kName, -1);
    ORV_CHECK(corrs->to, kName, -1);
    ORV_CHECK(corrs->indices, kName, -1);
    // The two forms round differently, so the same pose stored at another alignment may give
    // results that differ in the last bits.
    const auto run = aligned(pose, 8) ? poseEvalZ : poseEvalC;
    return run(corrs->from, corrs->to, corrs->fromStride, corrs->toStride, pose->m, corrs->indices, corrs->numIndices,
               maxSquErr, inliers, numInliers);
}

// Returns the root mean square reprojection error and leaves the block for the step. With n
// entries, the projected and error arrays need room for 2n floats, the other two for n.
ORVIK_API float orvGeomPoseEvaluateErrorf32(const orvCorrespondences* corrs, const orvPose3x4* pose,
                                            float* corrInfoProjected, float* corrInfoReprojErr, float* corrInfoInvz,
                                            float* corrInfoReprojVar) {
    static constexpr char kName[] = "orvGeomPoseEvaluateErrorf32";
    ORV_LOG_RT(1, "%s:corrs=%p, pose=%p, corrInfoProjected=%p, corrInfoReprojErr=%p, corrInfoInvz=%p, "
               "corrInfoReprojVar=%p",
               kName, (const void*)corrs, (const void*)pose, (void*)corrInfoProjected, (void*)corrInfoReprojErr,
               (void*)corrInfoInvz, (void*)corrInfoReprojVar);
    ORV_CHECK(corrs, kName, -1.0f);
    ORV_CHECK(pose, kName, -1.0f);
    ORV_CHECK(corrInfoProjected, kName, -1.0f);
    ORV_CHECK(corrInfoReprojErr, kName, -1.0f);
    ORV_CHECK(corrInfoInvz, kName, -1.0f);
    ORV_CHECK(corrInfoReprojVar, kName, -1.0f);
    ORV_CHECK(corrs->from, kName, -1.0f);
    ORV_CHECK(corrs->to, kName, -1.0f);
    ORV_CHECK(corrs->indices, kName, -1.0f);
    // An empty list would divide by zero in the mean below.
    ORV_CHECK(corrs->numIndices != 0, kName, -1.0f);
    const uint32_t n = corrs->numIndices;
    const auto run = aligned(pose, 8) ? poseEvalErrorZ : poseEvalErrorC;
    const float sum = run(corrs->from, corrs->to, corrs->fromStride, corrs->toStride, pose->m, corrs->indices, n,
                          corrInfoProjected, corrInfoReprojErr, corrInfoInvz, corrInfoReprojVar);
    // Squared errors 1 and 7 sum to 8, and over n = 2 give an error of 2.
    return std::sqrt(sum / float(n));
}

// Estimates the noise scale from the median squared error, builds the weighted normal equations
// and turns their solution into a 3x4 increment. A return of 1 means that no step was found, and
// diffPose is then not written.
ORVIK_API int orvGeomPoseUpdatef32(const float* corrInfoProjected, const float* corrInfoReprojErr,
                                   const float* corrInfoInvz, const float* corrInfoReprojVar, int numpts,
                                   float* diffPose) {
    static constexpr char kName[] = "orvGeomPoseUpdatef32";
    ORV_LOG_RT(1, "%s:corrInfoProjected=%p, corrInfoReprojErr=%p, corrInfoInvz=%p, corrInfoReprojVar=%p, numpts=%d, "
               "diffPose=%p",
               kName, (const void*)corrInfoProjected, (const void*)corrInfoReprojErr, (const void*)corrInfoInvz,
               (const void*)corrInfoReprojVar, numpts, (void*)diffPose);
    ORV_CHECK(corrInfoProjected, kName, -1);
    ORV_CHECK(corrInfoReprojErr, kName, -1);
    ORV_CHECK(corrInfoInvz, kName, -1);
    ORV_CHECK(corrInfoReprojVar, kName, -1);
    ORV_CHECK(diffPose, kName, -1);
    if (numpts < kMinUpdate) return 1;
    const uint32_t n = uint32_t(numpts);
    const size_t bytes = size_t(n) * 4;
    ScopedBlock block;
    // The block size is a 32-bit number, so a larger request is never made: it would wrap to a
    // small block. The empty block then takes the failure path below.
    if (bytes <= UINT32_MAX) block = ScopedBlock(uint32_t(bytes), 8);
    if (!block) {
        ORV_LOG(4, "Could not allocate memory for nErrorsSquared");
        return 1;
    }
    // Only the upper median of the ascending order is read: selecting it
    // gives the word the whole sort would put there.
    int32_t* sorted = reinterpret_cast<int32_t*>(block.get());
    // Squared errors carry no sign, and the bit patterns of such floats order as integers just as
    // the floats do, so the selection can compare integers.
    std::memcpy(sorted, corrInfoReprojVar, bytes);
    // For n = 4 this picks index 2, the third smallest.
    std::nth_element(sorted, sorted + n / 2, sorted + n);
    float m;
    std::memcpy(&m, sorted + n / 2, 4);
    // The median is already copied out; sorted must not be used after this.
    block = ScopedBlock();
    // Small-sample correction of the scale: n = 4 gives 1 + 5/2 = 3.5, n = 10 gives 1 + 5/14 =
    // 1.357, and it tends to 1 for long lists.
    const float f = 1.0f + 5.0f / (float(n) * 2.0f - 6.0f);
    // The median is of squared errors, hence the root before the scaling to a standard deviation.
    const float sigma = (f * kMad) * std::sqrt(m);
    const float c = sigma * kTukey;
    const float c2 = c * c;
    // A median of 0, when over half the correspondences fit exactly, leaves no scale to weight by
    // and would make invC2 infinite.
    if (0.0f >= c2) return 1;
    const float invC2 = 1.0f / c2;
    // The zeros matter: the kernel accumulates onto them and leaves some upper entries that are
    // zero by construction unwritten.
    float H[36] = {}, g[6] = {}, diag[6], x[6];
    PoseUpdate_PrepareJacobian(corrInfoProjected, corrInfoReprojErr, corrInfoInvz, corrInfoReprojVar, n, c2, invC2, H,
                               g);
    // A result of 0 from the solver counts as no step.
    if (orvSolveCholeskyf32(H, g, diag, 6, x) == 0) return 1;
    poseExp(x, diffPose);
    return 0;
}

// Replaces pose by D · pose, both taken as 4x4 matrices with an implied last row (0, 0, 0, 1). If
// the step fails, pose is left as it was.
ORVIK_API int orvGeomPoseOptimizeGNf32(const float* corrInfoProjected, const float* corrInfoReprojErr,
                                       const float* corrInfoInvz, const float* corrInfoReprojVar, int numpts,
                                       float* pose) {
    static constexpr char kName[] = "orvGeomPoseOptimizeGNf32";
    ORV_LOG_RT(1, "%s:corrInfoProjected=%p, corrInfoReprojErr=%p, corrInfoInvz=%p, corrInfoReprojVar=%p, numpts=%d, "
               "pose=%p",
               kName, (const void*)corrInfoProjected, (const void*)corrInfoReprojErr, (const void*)corrInfoInvz,
               (const void*)corrInfoReprojVar, numpts, (void*)pose);
    ORV_CHECK(corrInfoProjected, kName, -1);
    ORV_CHECK(corrInfoReprojErr, kName, -1);
    ORV_CHECK(corrInfoInvz, kName, -1);
    ORV_CHECK(corrInfoReprojVar, kName, -1);
    ORV_CHECK(pose, kName, -1);
    float D[12];
    if (orvGeomPoseUpdatef32(corrInfoProjected, corrInfoReprojErr, corrInfoInvz, corrInfoReprojVar, numpts, D) != 0)
        return 1;
    // Each new row needs all three old rows, so the product reads from a copy while pose is
    // overwritten.
    float old[12];
    std::memcpy(old, pose, sizeof old);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            float acc = 0.0f;
            for (int k = 0; k < 3; ++k) acc = std::fma(D[i * 4 + k], old[k * 4 + j], acc);
            pose[i * 4 + j] = acc;
        }
        // The implied 1 at the foot of the last column brings in D's own translation.
        pose[i * 4 + 3] = D[i * 4 + 3] + pose[i * 4 + 3];
    }
    return 0;
}

// Returns the lowest error met, with its pose in refinedpose. This need not be the last iterate,
// since a step may raise the error.
ORVIK_API float orvGeomPoseRefineGNf32(const orvCorrespondences* corrs, int minIterations, int maxIterations,
                                       float stopCriteria, const float* initpose, float* refinedpose) {
    static constexpr char kName[] = "orvGeomPoseRefineGNf32";
    ORV_LOG_RT(1, "%s:corrs=%p, minIterations=%d, maxIterations=%d, stopCriteria=%f, initpose=%p, refinedpose=%p",
               kName, (const void*)corrs, minIterations, maxIterations, (double)stopCriteria, (const void*)initpose,
               (void*)refinedpose);
    ORV_CHECK(corrs, kName, -1.0f);
    ORV_CHECK(initpose, kName, -1.0f);
    ORV_CHECK(refinedpose, kName, -1.0f);
    ORV_CHECK(corrs->from, kName, -1.0f);
    ORV_CHECK(corrs->to, kName, -1.0f);
    ORV_CHECK(corrs->indices, kName, -1.0f);
    ORV_CHECK(corrs->numIndices >= kMinRefine, kName, -1.0f);
    const uint32_t n = corrs->numIndices;
    // Six floats per correspondence: two each for projection and error, one each for inverse depth
    // and squared error.
    const size_t bytes = size_t(n) * 24;
    ScopedBlock block;
    if (bytes <= UINT32_MAX) block = ScopedBlock(uint32_t(bytes), 8);
    ORV_CHECK(block, kName, -1.0f);
    float* projected = reinterpret_cast<float*>(block.get());
    float* err = projected + 2 * size_t(n);
    float* invz = err + 2 * size_t(n);
    float* var = invz + n;
    // The numpts argument of the step is an int: lists beyond its range
    // cannot be stepped (the refinement then returns the initial error).
    const int numpts = n > uint32_t(INT32_MAX) ? 0 : int(n);
    // This first evaluation fills the block for the first step and sets the error to beat.
    float e = orvGeomPoseEvaluateErrorf32(corrs, reinterpret_cast<const orvPose3x4*>(initpose), projected, err, invz,
                                          var);
    float best[12];
    // memmove lets the caller pass the same or overlapping storage for both poses.
    std::memmove(refinedpose, initpose, sizeof best);
    std::memcpy(best, refinedpose, sizeof best);
    float bestErr = e, prev = e;
    for (int it = 0; it < maxIterations;) {
        // A failed step ends the loop without counting. This also covers a perfect fit: with all
        // squared errors 0 the median is 0 and the step fails, so the ratio below is not formed
        // from a zero prev.
        if (orvGeomPoseOptimizeGNf32(projected, err, invz, var, numpts, refinedpose) != 0) break;
        ++it;
        // Refills the block at the new pose, because the next step linearises there.
        e = orvGeomPoseEvaluateErrorf32(corrs, reinterpret_cast<const orvPose3x4*>(refinedpose), projected, err,
                                        invz, var);
        if (bestErr > e) {
            std::memcpy(best, refinedpose, sizeof best);
            bestErr = e;
        }
        // Progress is measured against the previous iterate, not the best one. A rise in error
        // gives a ratio above 1, a negative gain, and so also stops the loop once minIterations is
        // reached.
        const float ratio = e / prev;
        prev = e;
        if (it >= minIterations && 1.0f - ratio <= kMinGain) break;
    }
    std::memcpy(refinedpose, best, sizeof best);
    return bestErr;
}

}  // extern "C"
