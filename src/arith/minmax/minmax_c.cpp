// Minimum and maximum with locations: the plain C forms, single-location and
// multi-location.
#include "orv_check.h"
#include "orv_log.h"
#include "arith/minmax/minmax.h"

ORV_LOG_FILE("orvikArithmC");

namespace orv {
namespace {

template <class T>
orvStatus minMaxLocC(const char* name, const T* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                     T* minVal, T* maxVal, uint32_t* minLocX, uint32_t* minLocY, uint32_t* maxLocX,
                     uint32_t* maxLocY) {
    constexpr uint32_t e = sizeof(T);
    if (!srcStride) srcStride = e * srcWidth;
    ORV_CHECK(uint64_t(srcStride) >= uint64_t(e) * srcWidth, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(src, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(srcWidth, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(srcHeight, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(minVal, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(maxVal, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(minLocX, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(minLocY, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(maxLocX, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(maxLocY, name, ORV_BAD_ARGUMENT);
    *minLocX = *minLocY = *maxLocX = *maxLocY = 0;
    // Rows advance by the stride in whole elements.
    const MinMaxFound<T> f =
        scanMinMax<T>(reinterpret_cast<const uint8_t*>(src), srcWidth, srcHeight, size_t(srcStride / e) * e);
    *minVal = f.minV;
    *maxVal = f.maxV;
    *minLocX = f.minX;
    *minLocY = f.minY;
    *maxLocX = f.maxX;
    *maxLocY = f.maxY;
    return ORV_SUCCESS;
}

// Counts every element equal to the final extreme and keeps the first
// `capacity` positions: a strictly better element restarts the list.
struct LocList {
    uint32_t* xs;
    uint32_t* ys;
    uint32_t capacity;
    uint32_t count = 0;
    void restart() { count = 0; }
    void append(uint32_t x, uint32_t y) {
        if (count < capacity) {
            xs[count] = x;
            ys[count] = y;
        }
        ++count;
    }
};

template <class T>
orvStatus minMaxLocV2C(const T* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, T* minVal, T* maxVal,
                       uint32_t* minLocX, uint32_t* minLocY, uint32_t* maxLocX, uint32_t* maxLocY,
                       uint32_t* minCount, uint32_t* maxCount, uint32_t nMinLocSize, uint32_t nMaxLocSize) {
    constexpr uint32_t e = sizeof(T);
    LocList mins{minLocX, minLocY, nMinLocSize}, maxs{maxLocX, maxLocY, nMaxLocSize};
    if (nMinLocSize) minLocX[0] = minLocY[0] = 0;
    if (nMaxLocSize) maxLocX[0] = maxLocY[0] = 0;
    *minCount = *maxCount = 0;
    if (!srcWidth || !srcHeight) return ORV_SUCCESS;  // no element to read

    const auto* base = reinterpret_cast<const uint8_t*>(src);
    const size_t rowStep = size_t(srcStride / e) * e;
    T mn = loadAt<T>(base), mx = mn;
    for (uint32_t y = 0; y < srcHeight; ++y) {
        const uint8_t* row = base + y * rowStep;
        for (uint32_t x = 0; x < srcWidth; ++x) {
            const T v = loadAt<T>(row + size_t(x) * e);
            if (v < mn) {
                mn = v;
                mins.restart();
            }
            if (v == mn) mins.append(x, y);
            if (v > mx) {
                mx = v;
                maxs.restart();
            }
            if (v == mx) maxs.append(x, y);
        }
    }
    *minVal = mn;
    *maxVal = mx;
    *minCount = mins.count;
    *maxCount = maxs.count;
    return ORV_SUCCESS;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// One exported reference form per integer type, all on the shared body.
#define ORV_MINMAX_C(suffix, T)                                                                                  \
    ORVIK_API orvStatus orvMinMaxLoc##suffix##C(const T* src, uint32_t srcWidth, uint32_t srcHeight,            \
                                                uint32_t srcStride, T* minVal, T* maxVal, uint32_t* minLocX,     \
                                                uint32_t* minLocY, uint32_t* maxLocX, uint32_t* maxLocY) {       \
        return minMaxLocC("orvMinMaxLoc" #suffix "C", src, srcWidth, srcHeight, srcStride, minVal, maxVal,       \
                          minLocX, minLocY, maxLocX, maxLocY);                                                   \
    }
ORV_MINMAX_C(u8, uint8_t)
ORV_MINMAX_C(u16, uint16_t)
ORV_MINMAX_C(s16, int16_t)
ORV_MINMAX_C(u32, uint32_t)
ORV_MINMAX_C(s32, int32_t)
#undef ORV_MINMAX_C

#define ORV_MINMAXLOC_V2C(Name, T)                                                                                \
    ORVIK_API orvStatus Name(const T* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, T* minVal,   \
                             T* maxVal, uint32_t* minLocX, uint32_t* minLocY, uint32_t* maxLocX, uint32_t* maxLocY, \
                             uint32_t* minCount, uint32_t* maxCount, uint32_t nMinLocSize, uint32_t nMaxLocSize) {  \
        return minMaxLocV2C(src, srcWidth, srcHeight, srcStride, minVal, maxVal, minLocX, minLocY, maxLocX,        \
                            maxLocY, minCount, maxCount, nMinLocSize, nMaxLocSize);                                \
    }
ORV_MINMAXLOC_V2C(orvMinMaxLocf32_v2C, float)
ORV_MINMAXLOC_V2C(orvMinMaxLocu8_v2C, uint8_t)
ORV_MINMAXLOC_V2C(orvMinMaxLocu16_v2C, uint16_t)
ORV_MINMAXLOC_V2C(orvMinMaxLocs16_v2C, int16_t)
ORV_MINMAXLOC_V2C(orvMinMaxLocu32_v2C, uint32_t)
ORV_MINMAXLOC_V2C(orvMinMaxLocs32_v2C, int32_t)
#undef ORV_MINMAXLOC_V2C

}  // extern "C"
