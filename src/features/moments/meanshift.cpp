// Mean shift and adaptive mean-shift tracking on the moments of a window.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "orv_check.h"
#include "orv_log.h"
#include "orvik/features/moments.h"
#include "orvik/frame/numeric.h"

// Moves a window over a weight image towards the centroid of the weights under it, and for
// tracking also fits an oriented box around the place where it stops. The C entries log, check the
// arguments and settle the stride, then run meanShift, which shifts the window until the shift is
// small, the mass vanishes or the iterations run out. Tracking then enlarges the window, takes its
// moments once more and derives axes, angle and a new window from them. The window is both input
// and output, and no state is kept between calls.
ORV_LOG_FILE("orvikMeanShiftZ");

namespace {

// Masses of smaller magnitude count as empty, so the code stops before dividing by m00. finish()
// leaves the centroid at 0 by the same bound.
constexpr double kMinMass = 1.19209e-7;

// v rounded to the nearest integer, halves away from zero; NaN gives 0 and
// magnitudes past 2^62 are held there.
int64_t roundAway(double v) {
    if (!(v == v)) return 0;
    // The clamp comes before the cast because converting a double outside int64_t's range is
    // undefined.
    return int64_t(std::round(std::clamp(v, -0x1p62, 0x1p62)));
}
// floor(v + 0.5): the nearest integer, halves up (NaN gives 0).
int64_t roundUp(double v) {
    if (!(v == v)) return 0;
    return int64_t(std::floor(std::clamp(v, -0x1p62, 0x1p62) + 0.5));
}

// Calls the moments entry for T with binary 0, so the weights are not scaled. The stride must
// already be settled: a 0 here would be taken as the window's own row length, not the image's.
template <class T>
void momentsOf(const T* p, uint32_t w, uint32_t h, uint32_t stride, orvMoments* m) {
    if constexpr (std::is_same_v<T, uint8_t>)
        orvImageMomentsu8(p, w, h, stride, m, 0);
    else if constexpr (std::is_same_v<T, int32_t>)
        orvImageMomentss32(p, w, h, stride, m, 0);
    else
        orvImageMomentsf32(p, w, h, stride, m, 0);
}

template <class T>
const T* pixelAt(const T* src, int64_t x, int64_t y, uint32_t stride) {
    // The stride counts bytes, hence the byte pointer; widening y first keeps the product out of
    // 32-bit arithmetic.
    return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(src) + size_t(y) * stride +
                                      size_t(x) * sizeof(T));
}

// The stride default and check of a weight image.
template <class T>
bool strideHolds(uint32_t width, uint32_t& stride) {
    const uint64_t row = uint64_t(width) * sizeof(T);
    // A packed row too long for 32 bits leaves the stride 0, which the next test rejects.
    if (stride == 0) stride = row > UINT32_MAX ? 0 : uint32_t(row);
    if (row > stride) return false;
    // For 4-byte elements a stride of 43 becomes 40. It cannot fall below row, itself a multiple
    // of the element size.
    stride -= stride % sizeof(T);  // rows step by whole elements
    return true;
}

// A window held inside the image: its position clamped, its size cut at the
// borders (0 becomes 1).
struct Clamped {
    // 64 bits wide, so that sums such as x + w + 20 do not overflow.
    int64_t x, y;
    uint32_t w, h;
};
// A negative position moves the window without cropping it: in a width of 100, x = -5 with w = 20
// gives 0 and 20, while x = 95 gives w = 5. Both image sizes must be nonzero, or the clamp bounds
// would cross.
Clamped clampWindow(int64_t x, int64_t y, uint32_t w, uint32_t h, uint32_t srcWidth, uint32_t srcHeight) {
    x = std::clamp<int64_t>(x, 0, std::min<int64_t>(int64_t(srcWidth) - 1, INT32_MAX));
    y = std::clamp<int64_t>(y, 0, std::min<int64_t>(int64_t(srcHeight) - 1, INT32_MAX));
    w = std::max<uint32_t>(std::min<uint64_t>(w, uint64_t(srcWidth) - x), 1);
    h = std::max<uint32_t>(std::min<uint64_t>(h, uint64_t(srcHeight) - y), 1);
    return {x, y, w, h};
}

// The mean-shift loop over checked arguments.
template <class T>
uint32_t meanShift(const T* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t stride, orvWindowRect* window,
                   orvMeanShiftCriteria criteria) {
    // Leaves the window untouched, even if it lies outside the image; trackEntry therefore clamps
    // it again.
    if (criteria.maxIterations == 0) return 0;
    // Positions stay representable in the window's 32-bit fields.
    const int64_t lastX = std::min<int64_t>(int64_t(srcWidth) - 1, INT32_MAX);
    const int64_t lastY = std::min<int64_t>(int64_t(srcHeight) - 1, INT32_MAX);
    // The squared epsilon rounded to a whole number, as the shifts are whole pixels. Epsilon 1
    // stops only on a zero shift; epsilon 2 gives 4, so a shift of (1, 1) stops and (2, 0) does
    // not. A square below 0.5 becomes 0, which no shift is under, leaving the iteration limit or
    // an empty window to end the loop.
    const double eps2 = std::trunc(double(criteria.epsilon * criteria.epsilon) + 0.5);
    int64_t x = window->x, y = window->y;
    uint32_t w = window->width, h = window->height;
    uint32_t count = 0;
    for (;;) {
        const Clamped c = clampWindow(x, y, w, h, srcWidth, srcHeight);
        x = c.x, y = c.y, w = c.w, h = c.h;
        orvMoments m;
        momentsOf(pixelAt(src, x, y, stride), w, h, stride, &m);
        if (std::fabs(double(m.m00)) < kMinMass) break;
        // The centroid is relative to the window, so its distance from the half width is the
        // shift: w = 10 with a centroid at 7.2 gives 2.
        const int64_t dx = roundAway(double(m.m10 / m.m00) - double(w) * 0.5);
        const int64_t dy = roundAway(double(m.m01 / m.m00) - double(h) * 0.5);
        x = std::clamp<int64_t>(x + dx, 0, lastX);
        y = std::clamp<int64_t>(y + dy, 0, lastY);
        // Tests the shift before clamping, so a window pressed against a border can go on
        // iterating without moving. Doubles are used because the square of a held shift would
        // overflow int64_t.
        if (double(dx) * double(dx) + double(dy) * double(dy) < eps2) break;
        // The step that meets epsilon has left the loop already and is not counted: converging on
        // the third step returns 2.
        if (++count >= criteria.maxIterations) break;
    }
    *window = orvWindowRect{int32_t(x), int32_t(y), w, h};
    return count;
}

template <class T>
uint32_t meanShiftEntry(const char* name, const T* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                        orvWindowRect* window, orvMeanShiftCriteria criteria) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, window=%p, criteria=%p", name,
               static_cast<const void*>(src), (int)srcWidth, (int)srcHeight, (int)srcStride,
               static_cast<void*>(window), static_cast<void*>(&criteria));
    ORV_CHECK(src != nullptr, name, UINT32_MAX);
    ORV_CHECK(srcWidth != 0, name, UINT32_MAX);
    ORV_CHECK(srcHeight != 0, name, UINT32_MAX);
    ORV_CHECK(window != nullptr, name, UINT32_MAX);
    // Also writes the settled stride back into srcStride, so it must run before meanShift.
    ORV_CHECK(strideHolds<T>(srcWidth, srcStride), name, UINT32_MAX);
    return meanShift(src, srcWidth, srcHeight, srcStride, window, criteria);
}

template <class T>
int trackEntry(const char* name, const T* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
               orvWindowRect* window, orvMeanShiftCriteria criteria, orvCircuBox* box) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, window=%p, criteria=%p, circuBox=%p", name,
               static_cast<const void*>(src), (int)srcWidth, (int)srcHeight, (int)srcStride,
               static_cast<void*>(window), static_cast<void*>(&criteria), static_cast<void*>(box));
    ORV_CHECK(strideHolds<T>(srcWidth, srcStride), name, -1);
    ORV_CHECK(window != nullptr, name, -1);
    ORV_CHECK(src != nullptr, name, -1);
    ORV_CHECK(srcWidth != 0, name, -1);
    ORV_CHECK(srcHeight != 0, name, -1);
    ORV_CHECK(box != nullptr, name, -1);
    const int n = int(meanShift(src, srcWidth, srcHeight, srcStride, window, criteria));

    // The converged window (held inside the image: with no iteration allowed
    // it is the caller's), 10 pixels larger on each side within the image.
    const Clamped cw = clampWindow(window->x, window->y, window->width, window->height, srcWidth, srcHeight);
    const int64_t W = srcWidth, H = srcHeight;
    const int64_t x = cw.x > 10 ? cw.x - 10 : 0;
    const int64_t y = cw.y > 10 ? cw.y - 10 : 0;
    // The growth is 20 even when the left side was cut: x = 4, w = 30 becomes 0 and 50. At the
    // right border it is trimmed: in a width of 100, x = 80, w = 15 becomes 70 and 30.
    const int64_t w = x + int64_t(cw.w) + 20 > W ? W - x : int64_t(cw.w) + 20;
    const int64_t h = y + int64_t(cw.h) + 20 > H ? H - y : int64_t(cw.h) + 20;
    *window = orvWindowRect{int32_t(x), int32_t(y), uint32_t(w), uint32_t(h)};
    orvMoments m;
    momentsOf(pixelAt(src, x, y, srcStride), uint32_t(w), uint32_t(h), srcStride, &m);
    // The enlarged window has already been stored at this point, while box is still unwritten.
    if (std::fabs(double(m.m00)) < kMinMass) return -1;

    const float inv = 1.f / m.m00;
    const float cx = float(x) + m.m10 * inv, cy = float(y) + m.m01 * inv;
    // (Weights of both signs can put the centroid anywhere: held within 2^33.)
    const int64_t cxi = std::clamp<int64_t>(roundAway(cx), -0x200000000, 0x200000000);
    const int64_t cyi = std::clamp<int64_t>(roundAway(cy), -0x200000000, 0x200000000);
    // The covariance matrix [a b; b d] of the weights about their centroid.
    const float a = m.mu20 * inv, b = m.mu11 * inv, d = m.mu02 * inv;
    const float root = std::sqrt(powiFloat(a - d, 2) + 4 * b * b);
    // Half-angle form of the main axis direction: a = 4, b = 2, d = 1 gives root 5 and atan2(4,
    // 8), about 26.6 degrees. With b = 0 and a < d both arguments are 0 and theta is 0, although
    // the long axis is vertical; the swap below handles that case.
    const float theta = std::atan2(2 * b, (a - d) + root);
    const float c = std::cos(theta), s = std::sin(theta);
    const float l1 = c * c * m.mu20 + 2 * c * s * m.mu11 + s * s * m.mu02;
    const float l2 = s * s * m.mu20 - 2 * c * s * m.mu11 + c * c * m.mu02;
    // Four standard deviations, the full axis length of a uniformly filled ellipse: a variance of
    // 25 gives 20.
    const float len1 = 4 * std::sqrt(l1 / m.m00), len2 = 4 * std::sqrt(l2 / m.m00);
    constexpr float kPi = 3.14159265358979f;
    float major = len1, minor = len2, u = c, v = s, angle = theta;
    // For a = 1, b = 0, d = 4 the lengths are 4 and 8, so the axes trade places and the angle
    // becomes 90 degrees.
    if (len2 > len1) {
        major = len2;
        minor = len1;
        u = s;
        v = c;
        angle = kPi / 2 - theta;
    }
    // The larger horizontal extent of the two axes plus 2, capped so that half of it does not pass
    // the right border: W = 100 and cxi = 90 allow at most 20.
    const int64_t newW = std::min(std::max(roundUp(std::fabs(major * u)), roundUp(std::fabs(minor * v))) + 2,
                                  2 * (W - cxi));
    const int64_t newH = std::min(std::max(roundUp(std::fabs(major * v)), roundUp(std::fabs(minor * u))) + 2,
                                  2 * (H - cyi));
    const int64_t nx = std::max<int64_t>(cxi - newW / 2, 0), ny = std::max<int64_t>(cyi - newH / 2, 0);
    // A centroid outside the image (weights of both signs) leaves an empty window.
    const int64_t nw = std::max<int64_t>(std::min(W - nx, newW), 0), nh = std::max<int64_t>(std::min(H - ny, newH), 0);
    *window = orvWindowRect{int32_t(nx), int32_t(ny), uint32_t(nw), uint32_t(nh)};
    // Turned by 90 degrees and folded into 0..179: a horizontal major axis gives 90, a vertical
    // one 180 and hence 0.
    int64_t deg = roundAway((angle + kPi / 2) * 180 / kPi);
    if (deg < 0) deg += 360;
    if (deg > 179) deg -= 180;
    *box = orvCircuBox{int32_t(nx + nw / 2), int32_t(ny + nh / 2), int32_t(roundAway(minor)),
                       int32_t(roundAway(major)), int32_t(deg)};
    return n;
}

}  // namespace

extern "C" {

// The type of src selects T and with it the moments routine; the name serves the log and the
// checks.
ORVIK_API uint32_t orvMeanShiftu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  orvWindowRect* window, orvMeanShiftCriteria criteria) {
    return meanShiftEntry("orvMeanShiftu8", src, srcWidth, srcHeight, srcStride, window, criteria);
}
ORVIK_API uint32_t orvMeanShifts32(const int32_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                   orvWindowRect* window, orvMeanShiftCriteria criteria) {
    return meanShiftEntry("orvMeanShifts32", src, srcWidth, srcHeight, srcStride, window, criteria);
}
ORVIK_API uint32_t orvMeanShiftf32(const float* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                   orvWindowRect* window, orvMeanShiftCriteria criteria) {
    return meanShiftEntry("orvMeanShiftf32", src, srcWidth, srcHeight, srcStride, window, criteria);
}
// A result of -1 can mean a failed check or an enlarged window without mass; otherwise it is
// meanShift's count.
ORVIK_API int orvConAdaTracku8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                               orvWindowRect* window, orvMeanShiftCriteria criteria, orvCircuBox* circuBox) {
    return trackEntry("orvConAdaTracku8", src, srcWidth, srcHeight, srcStride, window, criteria, circuBox);
}
ORVIK_API int orvConAdaTracks32(const int32_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                orvWindowRect* window, orvMeanShiftCriteria criteria, orvCircuBox* circuBox) {
    return trackEntry("orvConAdaTracks32", src, srcWidth, srcHeight, srcStride, window, criteria, circuBox);
}
ORVIK_API int orvConAdaTrackf32(const float* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                orvWindowRect* window, orvMeanShiftCriteria criteria, orvCircuBox* circuBox) {
    return trackEntry("orvConAdaTrackf32", src, srcWidth, srcHeight, srcStride, window, criteria, circuBox);
}

}  // extern "C"
