// Multiple maxima along a line: the smoothed profile, its central
// differences and the local maxima whose image gradient points along the
// normal.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "orv_check.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/features/maxima.h"

// Looks for edges along a line through pos, from maxDistance steps before it to maxDistance steps
// after it in the direction of normal. search samples a smoothed profile, differences it, and
// keeps each local peak of the differences whose 2-D image gradient is aligned well enough with
// the normal. Results are signed step offsets from pos, in ascending order. Both exported
// functions share search; orvFindMultipleMaximau8 adds logging, argument checks and a default
// stride.
ORV_LOG_FILE("wrappers");

namespace {

// A view of the caller's pixels, which it does not own.
struct Image {
    const uint8_t* src;
    uint32_t width, height, stride;
    // The pixel at column c, row r; positions are held one pixel inside the
    // image, where single-precision steps along a long line could drift.
    int32_t at(int64_t c, int64_t r) const {
        return src[size_t(std::clamp<int64_t>(r, 0, height - 1)) * stride + size_t(std::clamp<int64_t>(c, 0, width - 1))];
    }
};

// Both coordinates of p within [lo, hi] (false for NaN).
bool inside(float v, int64_t lo, int64_t hi) { return v >= float(lo) && v <= float(hi); }

int32_t search(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, const float* pos,
               const float* normal, uint32_t maxDistance, uint32_t maxNumMaxima, int32_t minGradient,
               float maxAngleDiff, float* maxima, uint32_t* numMaxima) {
    const int64_t D = maxDistance;
    const float nx = normal[0], ny = normal[1], df = float(maxDistance);
    const float sx = pos[0] - nx * df, sy = pos[1] - ny * df;
    const float ex = pos[0] + nx * df, ey = pos[1] + ny * df;
    // Both ends of the line must keep D + 2 pixels from the borders: D = 10 and a width of 100
    // allow 12 to 88, and a width below 24 leaves no valid position.
    const int64_t lo = D + 2, hiX = int64_t(srcWidth) - 2 - D, hiY = int64_t(srcHeight) - 2 - D;
    if (hiX < lo || hiY < lo) return 1;
    // Negating the whole test makes a NaN coordinate fail it too.
    if (!(inside(sx, lo, hiX) && inside(ex, lo, hiX) && inside(sy, lo, hiY) && inside(ey, lo, hiY))) return 1;
    *numMaxima = 0;
    const uint64_t n = 2 * uint64_t(D) + 1;
    // The allocation size is passed as 32 bits, so a longer line is refused before the cast could
    // truncate it.
    if (n * 4 > UINT32_MAX) return 1;
    auto* profile = static_cast<uint16_t*>(orv::_memAlign(uint32_t(n * 4), 16));
    if (!profile) return 1;
    // One block holds both arrays: for D = 10, n is 21, the profile takes the first 42 bytes and
    // the differences the next 42. Freeing profile releases both.
    int16_t* diff = reinterpret_cast<int16_t*>(profile + n);
    const Image img{src, srcWidth, srcHeight, srcStride};

    // Adding 0.5 makes the integer conversion below round to the nearest pixel, as the coordinates
    // are positive.
    float X = sx + 0.5f, Y = sy + 0.5f;
    for (uint64_t i = 0; i < n; ++i, X += nx, Y += ny) {
        const int64_t c = int64_t(X), r = int64_t(Y);
        // Five pixels divided by 4 give a gain of 1.25: a flat 100 becomes 125, and the maximum is
        // 1275 >> 2 = 318, so the differences fit in int16_t.
        profile[i] = uint16_t((img.at(c - 1, r) + img.at(c, r) + img.at(c + 1, r) + img.at(c, r - 1) +
                               img.at(c, r + 1)) >> 2);
    }
    // With D = 0 there is one sample and no neighbour to difference; the call succeeds with a
    // count of 0.
    if (D > 0) {
        for (uint64_t i = 1; i + 1 < n; ++i) diff[i] = int16_t(profile[i + 1] - profile[i - 1]);
        // Copying the neighbours lets k = 1 pass the left comparison, while k = n - 2 always fails
        // the strict right one.
        diff[0] = diff[1];
        diff[n - 1] = diff[n - 2];
        // U and V start one step in to match k = 1, and advance in the loop header so that a
        // continue keeps them in step with k.
        float U = (sx + nx) + 0.5f, V = (sy + ny) + 0.5f;
        for (uint64_t k = 1; k + 1 < n && *numMaxima < maxNumMaxima; ++k, U += nx, V += ny) {
            // Using <= on the left and > on the right reports a plateau once, at its last sample:
            // 3, 7, 7, 2 yields the second 7. minGradient is in profile units, where a ramp of 10
            // per pixel along x gives 25.
            if (!(diff[k] >= minGradient && diff[k - 1] <= diff[k] && diff[k] > diff[k + 1])) continue;
            const int64_t c = int64_t(U), r = int64_t(V);
            const int32_t gx = (img.at(c + 1, r - 1) - img.at(c - 1, r - 1)) + 2 * (img.at(c + 1, r) - img.at(c - 1, r)) +
                               (img.at(c + 1, r + 1) - img.at(c - 1, r + 1));
            const int32_t gy = (img.at(c - 1, r + 1) - img.at(c - 1, r - 1)) + 2 * (img.at(c, r + 1) - img.at(c, r - 1)) +
                               (img.at(c + 1, r + 1) - img.at(c + 1, r - 1));
            const int32_t g2 = gx * gx + gy * gy;
            // Avoids dividing by zero below.
            if (g2 == 0) continue;
            const float t = std::fma(ny, float(gy), nx * float(gx));
            // For a unit normal this is the squared cosine of the angle between normal and
            // gradient, so maxAngleDiff acts as a lower bound and the gradient's sign is ignored.
            // Normal (1, 0) with gradient (30, 40) gives 900 / 2500 = 0.36, which a limit of 0.5
            // rejects.
            const float q = t * t / float(g2);
            if (maxAngleDiff > q) continue;
            maxima[*numMaxima] = float(int64_t(k) - D);
            ++*numMaxima;
        }
    }
    orv::_memAlignFree(profile);
    return 0;
}

}  // namespace

extern "C" {

// Goes straight to search: pointers must be valid, srcStride is used as given, and numMaxima keeps
// its old value if the line is rejected for its position.
ORVIK_API int32_t orvFindMultipleMaximau8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, const float* pos, const float* normal,
                                           uint32_t maxDistance, uint32_t maxNumMaxima, int32_t minGradient,
                                           float maxAngleDiff, float* maxima, uint32_t* numMaxima) {
    return search(src, srcWidth, srcHeight, srcStride, pos, normal, maxDistance, maxNumMaxima, minGradient,
                  maxAngleDiff, maxima, numMaxima);
}

ORVIK_API int32_t orvFindMultipleMaximau8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, const float* pos, const float* normal,
                                          uint32_t maxDistance, uint32_t maxNumMaxima, int32_t minGradient,
                                          float maxAngleDiff, float* maxima, uint32_t* numMaxima) {
    static constexpr char kName[] = "orvFindMultipleMaximau8";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, pos=%p, normal=%p, maxDistance=%d, maxNumMaxima=%d",
               kName, static_cast<const void*>(src), (int)srcWidth, (int)srcHeight, (int)srcStride,
               static_cast<const void*>(pos), static_cast<const void*>(normal), (int)maxDistance, (int)maxNumMaxima);
    ORV_LOG_RT(1, "%s:minGradient=%d, maxAngleDiff=%f, maxima=%p, numMaxima=%p", kName, (int)minGradient,
               double(maxAngleDiff), static_cast<void*>(maxima), static_cast<void*>(numMaxima));
    ORV_CHECK(numMaxima != nullptr, kName, 1);
    ORV_CHECK(src != nullptr && pos != nullptr && normal != nullptr, kName, 1);
    ORV_CHECK(maxima != nullptr || maxNumMaxima == 0, kName, 1);
    ORV_CHECK(srcWidth != 0 && srcHeight != 0, kName, 1);
    // A stride of 0 means tightly packed rows; it is replaced first because the next check would
    // refuse it.
    if (srcStride == 0) srcStride = srcWidth;
    ORV_CHECK(srcStride >= srcWidth, kName, 1);
    *numMaxima = 0;
    return search(src, srcWidth, srcHeight, srcStride, pos, normal, maxDistance, maxNumMaxima, minGradient,
                  maxAngleDiff, maxima, numMaxima);
}

}  // extern "C"
