#ifndef ORVIK_FEATURES_MSER_H
#define ORVIK_FEATURES_MSER_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Maximally stable extremal regions of 8-bit images.
 *
 * A context (orvMserHandle) is created once for an image size and a set of
 * parameters and owns all working memory of the detector; extraction calls
 * take images of that size, or smaller in both dimensions (at least 3 x 3:
 * the handle then works at the image's size for the call, its maxArea scaled
 * by the ratio of the areas). The one-pixel frame of an image never belongs
 * to a region. A region must have more than minArea and fewer than maxArea
 * pixels, a variation below maxVariation and a diversity above minDiversity;
 * delta is the grey-level step of the stability test.
 *
 * orvMserInit makes a handle for 4-connected regions, orvMserNN8Init one for
 * 8-connected regions (which the 4-connected functions other than
 * orvMserSplitExtu8 accept too). Both return 1 and write *mserHandle, or 0
 * and leave it unchanged: a width or height above 65535, a width of 50 or
 * less or above 8160 (rounded up to 32), a height of 5 or less, delta outside
 * 1..255, minArea not below (width-2)*(height-2), maxArea below 2 or not above
 * minArea + 1, maxVariation not above 0, minDiversity not below 256, a null
 * mserHandle, or a refused allocation. orvMserRelease frees a handle (null:
 * nothing).
 *
 * Outputs list every region brighter than its surroundings first (the minus
 * polarity), then every darker one (plus), each polarity in the order it was
 * found; numPointsInContour holds each region's pixel count, the points follow
 * region after region. Points are (x, y) pairs of u32 (orvMseru8,
 * orvMserExtu8), or one u32 (y << 16) | x (the _v2, NN8 and Split forms);
 * pointsArraySize is the number of u32 entries pointsArray holds. A call whose
 * points do not fit writes no point and sets the region count to 0. The
 * Split form takes no size: each of its points arrays must hold every point
 * of its polarity's regions (at most maxContoursPerPolarity regions of at
 * most (srcWidth-2)*(srcHeight-2) points each). recArray gets one mserRect
 * per region (xMin, xMax, yMax, yMin).
 *
 * Region limits: maxContours for orvMseru8 and orvMseru8_v2; floor(maxContours
 * / 2) per polarity and in all for the Ext and NN8 forms; maxContoursPerPolarity
 * per polarity for orvMserSplitExtu8. Every array of per-region values holds
 * maxContours entries (maxContoursPerPolarity for the Split form). Too many
 * regions: the 4-connected forms fail (region count 0), the 8-connected ones
 * keep the regions found first in each polarity.
 *
 * Extra values of the Ext forms per region: the variation times 10000
 * (saturated to u32), the polarity (1 darker, -1 brighter; u32 entries for
 * orvMserExtu8, bytes 1 and 0xFF otherwise), the node id and node counter of
 * its component (unique over both polarities).
 *
 * orvMserExtu8_v3 writes the points as u16 (x, y) pairs into pathArray, the
 * brighter regions from element 0, the darker ones from element
 * pathArraySize / 2, which must equal 4 * srcWidth * srcHeight; a region that
 * lies inside one written later points into it: staPointsInPath gives each
 * region's first element.
 *
 * The functions with a result return 1 for success and 0 for failure; after
 * a failure past the argument checks every region count is 0. */

typedef struct orvMserHandle orvMserHandle;

typedef struct mserRect {
    uint16_t xMin;
    uint16_t xMax;
    uint16_t yMax;
    uint16_t yMin;
} mserRect;

ORVIK_API int orvMserInit(uint32_t width, uint32_t height, uint32_t delta, uint32_t minArea, uint32_t maxArea,
                          float maxVariation, float minDiversity, orvMserHandle **mserHandle);
ORVIK_API int orvMserNN8Init(uint32_t width, uint32_t height, uint32_t delta, uint32_t minArea, uint32_t maxArea,
                             float maxVariation, float minDiversity, orvMserHandle **mserHandle);
ORVIK_API void orvMserRelease(orvMserHandle *mserHandle);

ORVIK_API void orvMseru8(orvMserHandle *mserHandle, const uint8_t *srcPtr, uint32_t srcWidth, uint32_t srcHeight,
                         uint32_t srcStride, uint32_t maxContours, uint32_t *numContours,
                         uint32_t *numPointsInContour, uint32_t pointsArraySize, uint32_t *pointsArray);

ORVIK_API void orvMserExtu8(orvMserHandle *mserHandle, const uint8_t *srcPtr, uint32_t srcWidth, uint32_t srcHeight,
                            uint32_t srcStride, uint32_t maxContours, uint32_t *numContours,
                            uint32_t *numPointsInContour, uint32_t *pointsArray, uint32_t pointsArraySize,
                            uint32_t *contourVariation, int32_t *contourPolarity, uint32_t *contourNodeId,
                            uint32_t *contourNodeCounter);

ORVIK_API int orvMseru8_v2(orvMserHandle *mserHandle, const uint8_t *srcPtr, uint32_t srcWidth, uint32_t srcHeight,
                           uint32_t srcStride, uint32_t maxContours, uint32_t *numContours, mserRect *recArray,
                           uint32_t *numPointsInContour, uint32_t pointsArraySize, uint32_t *pointsArray);

ORVIK_API int orvMserExtu8_v2(orvMserHandle *mserHandle, const uint8_t *srcPtr, uint32_t srcWidth,
                              uint32_t srcHeight, uint32_t srcStride, uint32_t maxContours, uint32_t *numContours,
                              mserRect *recArray, uint32_t *numPointsInContour, uint32_t pointsArraySize,
                              uint32_t *pointsArray, uint32_t *contourVariation, int8_t *contourPolarity,
                              uint32_t *contourNodeId, uint32_t *contourNodeCounter);

ORVIK_API int orvMserExtu8_v3(orvMserHandle *mserHandle, const uint8_t *srcPtr, uint32_t srcWidth,
                              uint32_t srcHeight, uint32_t srcStride, uint32_t maxContours, uint32_t *numContours,
                              mserRect *recArray, uint32_t *staPointsInPath, uint32_t *numPointsInContour,
                              uint32_t pathArraySize, uint16_t *pathArray, uint32_t *contourVariation,
                              int8_t *contourPolarity, uint32_t *contourNodeId, uint32_t *contourNodeCounter);

ORVIK_API int orvMserSplitExtu8(orvMserHandle *mserHandle, const uint8_t *srcPtr, uint32_t srcWidth,
                                uint32_t srcHeight, uint32_t srcStride, uint32_t maxContours,
                                uint32_t *pointsArrayMinus, uint32_t *pointsArrayPlus,
                                uint32_t maxContoursPerPolarity, uint32_t *numContoursMinus,
                                uint32_t *numPointsInContourMinus, mserRect *recArrayMinus,
                                uint32_t *contourVariationMinus, uint32_t *contourNodeIdMinus,
                                uint32_t *contourNodeCounterMinus, uint32_t *numContoursPlus,
                                uint32_t *numPointsInContourPlus, mserRect *recArrayPlus,
                                uint32_t *contourVariationPlus, uint32_t *contourNodeIdPlus,
                                uint32_t *contourNodeCounterPlus);

ORVIK_API int orvMserNN8u8(orvMserHandle *mserHandle, const uint8_t *srcPtr, uint32_t srcWidth, uint32_t srcHeight,
                           uint32_t srcStride, uint32_t maxContours, uint32_t *numContours, mserRect *recArray,
                           uint32_t *numPointsInContour, uint32_t pointsArraySize, uint32_t *pointsArray);

ORVIK_API int orvMserExtNN8u8(orvMserHandle *mserHandle, const uint8_t *srcPtr, uint32_t srcWidth,
                              uint32_t srcHeight, uint32_t srcStride, uint32_t maxContours, uint32_t *numContours,
                              mserRect *recArray, uint32_t *numPointsInContour, uint32_t pointsArraySize,
                              uint32_t *pointsArray, uint32_t *contourVariation, int8_t *contourPolarity,
                              uint32_t *contourNodeId, uint32_t *contourNodeCounter);

ORVIK_EXTERN_C_END

#endif
