// Minimum and maximum with locations: the plain C forms, single-location and
// multi-location, and the scalar-unit kernels.
#include <cstring>

#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "arith/minmax/minmax.h"

// Finds the smallest and largest element of a strided image and where they lie. The
// single-location forms go through cForm, which validates its arguments before handing the scan to
// scanMinMax. The multi-location forms run their own loop in minMaxLocV2C, where two LocList
// records collect the positions of the current extremes. The kernels in unitKernel scan with
// minMaxBand and pack each extreme into a pair of 32-bit words, value bits and index. The exported
// functions just fix the element type.
ORV_LOG_FILE("orvikArithmC");

namespace orv {
namespace {

template <class T>
orvStatus cForm(const char* name, ORV_MINMAX_PARAMS(T)) {
    // Rows advance by the stride in whole elements.
    if (!minMaxChecks(name, src, srcWidth, srcHeight, srcStride, Strides::WholeElements,
                      {minVal, maxVal, minLocX, minLocY, maxLocX, maxLocY}))
        return ORV_BAD_ARGUMENT;
    *minLocX = *minLocY = *maxLocX = *maxLocY = 0;
    const MinMaxFound<T> f = scanMinMax<T>(reinterpret_cast<const uint8_t*>(src), srcWidth, srcHeight, srcStride);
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
    // Positions seen since the last restart, which may exceed capacity: three equal elements with
    // capacity 2 leave two stored positions and a count of 3.
    uint32_t count = 0;
    // Old entries stay in the arrays until overwritten, so those past the final count are stale.
    void restart() { count = 0; }
    void append(uint32_t x, uint32_t y) {
        if (count < capacity) {
            xs[count] = x;
            ys[count] = y;
        }
        ++count;
    }
};

// Checks no pointers or strides itself. NaN matters for float: if the first element is NaN no
// comparison succeeds, so both values stay NaN and both counts 0.
template <class T>
orvStatus minMaxLocV2C(ORV_MINMAX_V2_PARAMS(T)) {
    constexpr uint32_t e = sizeof(T);
    LocList mins{minLocX, minLocY, nMinLocSize}, maxs{maxLocX, maxLocY, nMaxLocSize};
    *minCount = *maxCount = 0;
    // No element to read, and no location to write: the location arrays
    // need hold no more entries than there are elements.
    if (!srcWidth || !srcHeight) return ORV_SUCCESS;
    // Gives the first entry a defined position even when the loop appends nothing; a capacity of 0
    // must leave the arrays untouched.
    if (nMinLocSize) minLocX[0] = minLocY[0] = 0;
    if (nMaxLocSize) maxLocX[0] = maxLocY[0] = 0;

    const auto* base = reinterpret_cast<const uint8_t*>(src);
    // Rounds the stride down to whole elements: 10 bytes with a 4-byte type steps by 8.
    const size_t rowStep = size_t(srcStride / e) * e;
    // Seeding from the first element needs no special case, since the loop visits it again and
    // appends it as equal to itself.
    T mn = loadAt<T>(base), mx = mn;
    for (uint32_t y = 0; y < srcHeight; ++y) {
        const uint8_t* row = base + y * rowStep;
        for (uint32_t x = 0; x < srcWidth; ++x) {
            const T v = loadAt<T>(row + size_t(x) * e);
            if (v < mn) {
                mn = v;
                mins.restart();
            }
            // Must follow the update above, so that a new extreme records its own position after
            // the restart.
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

// ---- scalar-unit kernels ----

template <class T>
uint32_t resultBits(T v) {
    if constexpr (std::is_floating_point_v<T>) {
        uint32_t b;
        std::memcpy(&b, &v, 4);
        return b;
    } else if constexpr (std::is_signed_v<T>) {
        // Sign-extends narrow types: an int16_t of -1 becomes 0xFFFFFFFF.
        return uint32_t(int32_t(v));
    } else {
        return uint32_t(v);
    }
}

// The index unit depends on the type. For x = 3, y = 2, width 10 and stride 16, uint8_t gives 2 *
// 35 = 70, and uint16_t gives the byte offset 32 + 6 = 38. Float ignores the stride and counts
// packed elements: 4 * 23 = 92.
template <class T>
uint32_t resultIndex(uint32_t x, uint32_t y, uint32_t width, uint32_t stride) {
    if constexpr (std::is_floating_point_v<T>) return 4 * (y * width + x);
    if constexpr (sizeof(T) == 1) return 2 * (y * stride + x);
    return y * stride + uint32_t(sizeof(T)) * x;
}

template <class T>
void unitKernel(ORV_MINMAX_UNIT_PARAMS(T)) {
    const MinMaxFound<T> f = minMaxBand<T>(reinterpret_cast<const uint8_t*>(src), width, height, stride);
    *minResult = {resultBits(f.minV), resultIndex<T>(f.minX, f.minY, width, stride)};
    *maxResult = {resultBits(f.maxV), resultIndex<T>(f.maxX, f.maxY, width, stride)};
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API orvStatus orvMinMaxLocu8C(ORV_MINMAX_PARAMS(uint8_t)) { return cForm("orvMinMaxLocu8C", ORV_MINMAX_ARGS); }
ORVIK_API orvStatus orvMinMaxLocu16C(ORV_MINMAX_PARAMS(uint16_t)) { return cForm("orvMinMaxLocu16C", ORV_MINMAX_ARGS); }
ORVIK_API orvStatus orvMinMaxLocs16C(ORV_MINMAX_PARAMS(int16_t)) { return cForm("orvMinMaxLocs16C", ORV_MINMAX_ARGS); }
ORVIK_API orvStatus orvMinMaxLocu32C(ORV_MINMAX_PARAMS(uint32_t)) { return cForm("orvMinMaxLocu32C", ORV_MINMAX_ARGS); }
ORVIK_API orvStatus orvMinMaxLocs32C(ORV_MINMAX_PARAMS(int32_t)) { return cForm("orvMinMaxLocs32C", ORV_MINMAX_ARGS); }

// These call minMaxLocV2C directly, so the count pointers must be valid even for an empty image.
ORVIK_API orvStatus orvMinMaxLocf32_v2C(ORV_MINMAX_V2_PARAMS(float)) { return minMaxLocV2C(ORV_MINMAX_V2_ARGS); }
ORVIK_API orvStatus orvMinMaxLocu8_v2C(ORV_MINMAX_V2_PARAMS(uint8_t)) { return minMaxLocV2C(ORV_MINMAX_V2_ARGS); }
ORVIK_API orvStatus orvMinMaxLocu16_v2C(ORV_MINMAX_V2_PARAMS(uint16_t)) { return minMaxLocV2C(ORV_MINMAX_V2_ARGS); }
ORVIK_API orvStatus orvMinMaxLocs16_v2C(ORV_MINMAX_V2_PARAMS(int16_t)) { return minMaxLocV2C(ORV_MINMAX_V2_ARGS); }
ORVIK_API orvStatus orvMinMaxLocu32_v2C(ORV_MINMAX_V2_PARAMS(uint32_t)) { return minMaxLocV2C(ORV_MINMAX_V2_ARGS); }
ORVIK_API orvStatus orvMinMaxLocs32_v2C(ORV_MINMAX_V2_PARAMS(int32_t)) { return minMaxLocV2C(ORV_MINMAX_V2_ARGS); }

ORVIK_API void orvMinMaxLocu8_asm(ORV_MINMAX_UNIT_PARAMS(uint8_t)) { unitKernel(ORV_MINMAX_UNIT_ARGS); }
ORVIK_API void orvMinMaxLocu16_asm(ORV_MINMAX_UNIT_PARAMS(uint16_t)) { unitKernel(ORV_MINMAX_UNIT_ARGS); }
ORVIK_API void orvMinMaxLocs16_asm(ORV_MINMAX_UNIT_PARAMS(int16_t)) { unitKernel(ORV_MINMAX_UNIT_ARGS); }
ORVIK_API void orvMinMaxLocu32_asm(ORV_MINMAX_UNIT_PARAMS(uint32_t)) { unitKernel(ORV_MINMAX_UNIT_ARGS); }
ORVIK_API void orvMinMaxLocs32_asm(ORV_MINMAX_UNIT_PARAMS(int32_t)) { unitKernel(ORV_MINMAX_UNIT_ARGS); }
ORVIK_API void orvMinMaxLocf32_asm(ORV_MINMAX_UNIT_PARAMS(float)) { unitKernel(ORV_MINMAX_UNIT_ARGS); }

}  // extern "C"
