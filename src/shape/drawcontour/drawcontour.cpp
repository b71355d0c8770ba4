// Contour drawing: the entries, their traces, stride defaults and checks.
#include "orvik/shape/drawcontour.h"
#include "orv_check.h"
#include "orv_log.h"

// Public entries for drawing contours into a grey, interleaved or planar image. Each one traces
// its arguments as passed, returns at once when there are no contours, replaces a zero stride by
// the tight row size, checks the arguments and hands over to the C body of its layout. The two
// colour entries share one path and differ only in a selector; the grey entry repeats the same
// steps itself. No pixel is written here.
ORV_LOG_FILE("wrappers");

namespace {

// The checks of every form: with contours, the arrays and the image.
bool drawable(const char* name, uint8_t* src, uint32_t w, uint32_t h, uint64_t stride, uint64_t row,
              uint32_t* numPoints, uint32_t** starts, orvContourHierarchy* hier) {
    // The hole flags are not checked because the bodies accept null there and then fill no holes;
    // the point buffer is not checked because the bodies leave it unused.
    ORV_CHECK(src && numPoints && starts && hier, name, false);
    // Both sizes arrive in 64 bits so that a row of 3 * w bytes is compared without wrapping.
    ORV_CHECK(w && h && stride >= row, name, false);
    return true;
}

// Runs before the stride default and the checks, so the trace shows a zero stride or a null
// pointer just as the caller gave it.
void traceFirst(const char* name, uint8_t* src, uint32_t w, uint32_t h, uint32_t stride, uint32_t n,
                uint32_t* holeFlag, uint32_t* numPoints, uint32_t** starts) {
    ORV_LOG_RT(1,
               "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, nContours=%d, holeFlag=%p, numContourPoints=%p, "
               "contourStartPoints=%p",
               name, (void*)src, (int)w, (int)h, (int)stride, (int)n, (void*)holeFlag, (void*)numPoints,
               (void*)starts);
}

// The two colour forms: selector 0 interleaved, 1 planar.
void drawColour(int selector, uint8_t* src, uint32_t w, uint32_t h, uint32_t stride, uint32_t n, uint32_t* holeFlag,
                uint32_t* numPoints, uint32_t** starts, uint32_t pbs, uint32_t* pb, orvContourHierarchy* hier,
                int32_t maxLevel, int32_t thickness, int32_t r, int32_t g, int32_t b, int32_t hr, int32_t hg,
                int32_t hb) {
    // The same name labels the traces and the failed checks, so it must follow the selector.
    const char* name = selector ? "orvDrawContourPlanaru8" : "orvDrawContourInterleavedu8";
    traceFirst(name, src, w, h, stride, n, holeFlag, numPoints, starts);
    ORV_LOG_RT(1,
               "%s:pointBufferSize=%d, pointBuffer=%p, hierarchy=%p, max_level=%d, thickness=%d, colorR=%d, "
               "colorG=%d, colorB=%d",
               name, (int)pbs, (void*)pb, (void*)hier, (int)maxLevel, (int)thickness, (int)r, (int)g, (int)b);
    ORV_LOG_RT(1, "%s:hole_colorR=%d, hole_colorG=%d, hole_colorB=%d", name, (int)hr, (int)hg, (int)hb);
    // Comes before the checks: a call without contours is a quiet no-op even with null arrays or
    // an empty image.
    if (!n) return;
    // The interleaved default is a 32-bit product and may wrap, but a wrapped value is below the
    // 64-bit row size and is refused: w = 2000000000 gives 1705032704 against 6000000000.
    if (!stride) stride = selector ? w : 3 * w;
    // Bytes of one row in one plane: w for planar, 3 * w for interleaved.
    const uint64_t row = selector ? uint64_t(w) : 3 * uint64_t(w);
    if (!drawable(name, src, w, h, stride, row, numPoints, starts, hier)) return;
    // Interleaved rows hold whole pixels.
    ORV_CHECK(selector || stride % 3 == 0, name);
    (selector ? orvDrawContourPlanaru8C : orvDrawContourInterleavedu8C)(
        src, w, h, stride, n, holeFlag, numPoints, starts, pbs, pb, hier, maxLevel, thickness, r, g, b, hr, hg, hb);
}

}  // namespace

extern "C" {

// Grey form. Only the low 8 bits of each colour reach the image, so 300 is drawn as 44.
ORVIK_API void orvDrawContouru8(uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                uint32_t nContours, uint32_t* holeFlag, uint32_t* numContourPoints,
                                uint32_t** contourStartPoints, uint32_t pointBufferSize, uint32_t* pointBuffer,
                                orvContourHierarchy* hierarchy, int32_t max_level, int32_t thickness, int32_t color,
                                int32_t hole_color) {
    static const char kName[] = "orvDrawContouru8";
    traceFirst(kName, src, srcWidth, srcHeight, srcStride, nContours, holeFlag, numContourPoints, contourStartPoints);
    ORV_LOG_RT(1,
               "%s:pointBufferSize=%d, pointBuffer=%p, hierarchy=%p, max_level=%d, thickness=%d, color=%d, "
               "hole_color=%d",
               kName, (int)pointBufferSize, (void*)pointBuffer, (void*)hierarchy, (int)max_level, (int)thickness,
               (int)color, (int)hole_color);
    if (!nContours) return;
    // Must precede the check, which would refuse a zero stride for a non-empty row.
    if (!srcStride) srcStride = srcWidth;
    if (!drawable(kName, src, srcWidth, srcHeight, srcStride, srcWidth, numContourPoints, contourStartPoints,
                  hierarchy))
        return;
    // The body ignores the point buffer, its size and max_level. A thickness of 0 fills the
    // contours; other values draw outlines one pixel wide.
    orvDrawContouru8C(src, srcWidth, srcHeight, srcStride, nContours, holeFlag, numContourPoints, contourStartPoints,
                      pointBufferSize, pointBuffer, hierarchy, max_level, thickness, color, hole_color);
}

// Three bytes per pixel in one plane, so the stride counts bytes and has to be a multiple of 3.
ORVIK_API void orvDrawContourInterleavedu8(uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                           uint32_t nContours, uint32_t* holeFlag, uint32_t* numContourPoints,
                                           uint32_t** contourStartPoints, uint32_t pointBufferSize,
                                           uint32_t* pointBuffer, orvContourHierarchy* hierarchy, int32_t max_level,
                                           int32_t thickness, int32_t colorR, int32_t colorG, int32_t colorB,
                                           int32_t hole_colorR, int32_t hole_colorG, int32_t hole_colorB) {
    drawColour(0, src, srcWidth, srcHeight, srcStride, nContours, holeFlag, numContourPoints, contourStartPoints,
               pointBufferSize, pointBuffer, hierarchy, max_level, thickness, colorR, colorG, colorB, hole_colorR,
               hole_colorG, hole_colorB);
}

// Three planes lie one after another, srcStride * srcHeight bytes apart, so src must hold three
// times that size. The stride is that of a single plane.
ORVIK_API void orvDrawContourPlanaru8(uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                      uint32_t nContours, uint32_t* holeFlag, uint32_t* numContourPoints,
                                      uint32_t** contourStartPoints, uint32_t pointBufferSize, uint32_t* pointBuffer,
                                      orvContourHierarchy* hierarchy, int32_t max_level, int32_t thickness,
                                      int32_t colorR, int32_t colorG, int32_t colorB, int32_t hole_colorR,
                                      int32_t hole_colorG, int32_t hole_colorB) {
    drawColour(1, src, srcWidth, srcHeight, srcStride, nContours, holeFlag, numContourPoints, contourStartPoints,
               pointBufferSize, pointBuffer, hierarchy, max_level, thickness, colorR, colorG, colorB, hole_colorR,
               hole_colorG, hole_colorB);
}

}  // extern "C"
