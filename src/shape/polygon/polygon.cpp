// Polygons: the entries, their traces and checks.
#include "shape/polygon/polygon.h"
#include "orv_check.h"
#include "orv_log.h"

// Exported entries that trace their arguments, check them and pass them on to the implementations.
// They do no geometry themselves; the fill entry also settles the row stride first.
ORV_LOG_FILE("wrappers");

using namespace orv;

extern "C" {

ORVIK_API void orvFillConvexPolyu8(uint32_t nPts, const uint32_t* polygon, uint32_t nChannel, const uint8_t* color,
                                   uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride) {
    static const char kName[] = "orvFillConvexPolyu8";
    ORV_LOG_RT(1, "%s:nPts=%d, polygon=%p, nChannel=%d, color=%p, dst=%p, dstWidth=%d, dstHeight=%d, dstStride=%d",
               kName, (int)nPts, (const void*)polygon, (int)nChannel, (const void*)color, (void*)dst, (int)dstWidth,
               (int)dstHeight, (int)dstStride);
    const uint64_t row = uint64_t(dstWidth) * nChannel;
    ORV_CHECK(polygon || !nPts, kName);
    ORV_CHECK(color && dst && nChannel && dstWidth && dstHeight, kName);
    // A stride of 0 means packed rows. A row too long for 32 bits leaves the stride at 0, which
    // the next check catches.
    if (!dstStride) dstStride = row > UINT32_MAX ? 0 : uint32_t(row);
    ORV_CHECK(dstStride && dstStride >= row, kName);
    fillConvexPolyC(nPts, polygon, nChannel, color, dst, dstWidth, dstHeight, dstStride);
}

ORVIK_API void orvPointPolygonTest(uint32_t nPts, const uint32_t* polygonContour, uint32_t px, uint32_t py,
                                   float* distance, int16_t* resultFlag) {
    static const char kName[] = "orvPointPolygonTest";
    ORV_LOG_RT(1, "%s:nPts=%d, polygonContour=%p, px=%d, py=%d, distance=%p, resultFlag=%p", kName, (int)nPts,
               (const void*)polygonContour, (int)px, (int)py, (void*)distance, (void*)resultFlag);
    // nPts counts coordinates here, two per point, whereas the fill counts points. Below 2 there
    // is no edge to read, so the contour may be null. A null distance selects the variant that
    // computes only the flag.
    ORV_CHECK(resultFlag && (polygonContour || nPts < 2), kName);
    pointPolygonTestC(nPts, polygonContour, px, py, distance, resultFlag);
}

ORVIK_API void orvFindConvexHull(const uint32_t* polygonContour, uint32_t nPtsContour, uint32_t* convexHull,
                                 uint32_t* nPtsHull, uint32_t* tmpBuff) {
    static const char kName[] = "orvFindConvexHull";
    ORV_LOG_RT(1, "%s:polygonContour=%p, nPtsContour=%d, convexHull=%p, nPtsHull=%p, tmpBuff=%p", kName,
               (const void*)polygonContour, (int)nPtsContour, (void*)convexHull, (void*)nPtsHull, (void*)tmpBuff);
    // The result of findConvexHullC is not passed on; a refused work block shows as a hull count
    // of 0.
    ORV_CHECK(polygonContour && convexHull && nPtsHull && tmpBuff, kName);
    findConvexHullC(polygonContour, nPtsContour, convexHull, nPtsHull, tmpBuff);
}

}  // extern "C"
