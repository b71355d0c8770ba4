// Foreground mask segmentation: outer borders found, short ones dropped,
// the rest redrawn filled on a cleared mask.
#include <cstring>
#include <initializer_list>

#include "orvik/shape/contour.h"
#include "orvik/shape/drawcontour.h"
#include "orvik/shape/fgmask.h"
#include "orv_check.h"
#include "orv_log.h"
#include "orv_mem.h"

// Cleans a foreground mask in place: it finds the outer contours, keeps those with enough points,
// clears the mask and redraws the kept ones in 255. The contour points live in a scratch block
// apart from the mask, so they survive the clearing and serve both the search and the drawing. The
// entry settles the stride and checks the arguments before the work starts.
ORV_LOG_FILE("wrappers");

namespace orv {
namespace {

// Capacity of every per-contour array below, and the limit given to the contour search.
constexpr uint32_t kMaxContours = 126;
constexpr uint32_t kPointWordsPerPixel = 8;  // room for every border point of External mode

void segmentFGMask(uint8_t* src, uint32_t w, uint32_t h, uint32_t stride, uint32_t perimScale) {
    static const char kBody[] = "orvSegmentFGMasku8C";
    ScopedBlock foundCounts(kMaxContours * 4, 8), foundStarts(kMaxContours * sizeof(uint32_t*), 8);
    ScopedBlock keptCounts(kMaxContours * 4, 8), keptStarts(kMaxContours * sizeof(uint32_t*), 8);
    ScopedBlock foundHier(kMaxContours * sizeof(orvContourHierarchy), 8);
    ScopedBlock keptHier(kMaxContours * sizeof(orvContourHierarchy), 8);
    if (!foundCounts || !foundStarts || !keptCounts || !keptStarts || !foundHier || !keptHier) {
        orv_err_printf(kBody, __LINE__);
        return;
    }
    const uint64_t words = uint64_t(w) * h * kPointWordsPerPixel;
    // The block size is a 32-bit byte count and each pixel takes 8 words, or 32 bytes: 1920x1080
    // needs 66,355,200 bytes.
    if (words * 4 > UINT32_MAX) {
        orv_err_printf(kBody, __LINE__);
        return;
    }
    ScopedBlock points(uint32_t(words * 4), 8);
    if (!points) {
        orv_err_printf(kBody, __LINE__);
        return;
    }
    // Acquired last, so none of the failure returns above has a handle to delete; they also leave
    // src untouched.
    void* handle = orvFindContoursAllocate(stride);
    if (!handle) {
        orv_err_printf(kBody, __LINE__);
        return;
    }
    auto* fc = reinterpret_cast<uint32_t*>(foundCounts.get());
    auto* fs = reinterpret_cast<uint32_t**>(foundStarts.get());
    auto* kc = reinterpret_cast<uint32_t*>(keptCounts.get());
    auto* ks = reinterpret_cast<uint32_t**>(keptStarts.get());
    auto* fh = reinterpret_cast<orvContourHierarchy*>(foundHier.get());
    auto* kh = reinterpret_cast<orvContourHierarchy*>(keptHier.get());
    uint32_t found = 0;
    orvFindContoursExternalu8(src, w, h, stride, kMaxContours, &found, fc, fs,
                              reinterpret_cast<uint32_t*>(points.get()), uint32_t(words), fh, handle);
    orvFindContoursDelete(handle);

    // The kept contours, in chain order, point into the found points.
    uint32_t kept = 0;
    // Follows the next links from contour 0 until a negative index; the bound keeps the walk
    // inside the entries that were filled.
    for (int32_t c = found ? 0 : -1; c >= 0 && uint32_t(c) < found; c = fh[c].next) {
        // Length is counted in contour points: with perimScale 50, a contour of 49 is dropped and
        // one of 50 stays.
        if (fc[c] < perimScale) continue;
        kc[kept] = fc[c];
        ks[kept] = fs[c];
        // Dropping contours shifts the indices, so the links are rebuilt as one flat chain. Three
        // kept contours get the forward links 1, 2 and, after the fix-up below, -1.
        kh[kept] = {int32_t(kept + 1), kept ? int32_t(kept - 1) : -1, -1, -1};
        ++kept;
    }
    if (kept) kh[kept - 1].next = -1;

    // Must come after the search, which reads src, and before the drawing. Bytes between w and
    // stride are not cleared here.
    for (uint32_t y = 0; y < h; ++y) std::memset(src + size_t(y) * stride, 0, w);
    // The fill leaves the right and bottom border pixels out; the outlines
    // put them back, so a kept region returns whole.
    for (int32_t thickness : {0, 1})
        orvDrawContouru8C(src, w, h, stride, kept, nullptr, kc, ks, uint32_t(words),
                          reinterpret_cast<uint32_t*>(points.get()), kh, 0, thickness, 255, 0);
}

}  // namespace
}  // namespace orv

extern "C" {

ORVIK_API void orvSegmentFGMasku8(uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  uint32_t Polygonal, uint32_t perimScale) {
    static const char kName[] = "orvSegmentFGMasku8";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, Polygonal=%d, perimScale=%d", kName,
               (void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (int)Polygonal, (int)perimScale);
    // A stride of 0 means tightly packed rows; it is replaced before the check that would
    // otherwise reject it.
    if (!srcStride) srcStride = srcWidth;
    ORV_CHECK(src && srcWidth && srcHeight && srcStride >= srcWidth, kName);
    orv::segmentFGMask(src, srcWidth, srcHeight, srcStride, perimScale);
}

}  // extern "C"
