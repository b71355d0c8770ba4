// Minimum and maximum with locations: the first-occurrence scan shared by
// the C forms and the scalar-unit kernels, the per-lane state of the vector
// kernels, and the argument lists every entry of a type shares.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <type_traits>

#include "orv_check.h"
#include "orv_elementwise.h"
#include "orv_kit.h"
#include "orvik/arith/minmax.h"

// The arguments of the single-location functions and of their C forms.
#define ORV_MINMAX_PARAMS(T)                                                                                 \
    const T *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, T *minVal, T *maxVal,           \
        uint32_t *minLocX, uint32_t *minLocY, uint32_t *maxLocX, uint32_t *maxLocY
#define ORV_MINMAX_ARGS src, srcWidth, srcHeight, srcStride, minVal, maxVal, minLocX, minLocY, maxLocX, maxLocY

// The arguments of the multi-location functions and of their C forms.
#define ORV_MINMAX_V2_PARAMS(T)                                                                              \
    ORV_MINMAX_PARAMS(T), uint32_t *minCount, uint32_t *maxCount, uint32_t nMinLocSize, uint32_t nMaxLocSize
#define ORV_MINMAX_V2_ARGS ORV_MINMAX_ARGS, minCount, maxCount, nMinLocSize, nMaxLocSize

// The arguments of the scalar-unit kernels and of the vector kernels.
#define ORV_MINMAX_UNIT_PARAMS(T)                                                                            \
    const T *src, uint32_t width, uint32_t height, uint32_t stride, orvMinMaxKernelResult *minResult,        \
        orvMinMaxKernelResult *maxResult
#define ORV_MINMAX_UNIT_ARGS src, width, height, stride, minResult, maxResult
#define ORV_MINMAX_VECTOR_PARAMS(T)                                                                          \
    const T *data, uint32_t rows, uint32_t width, uint32_t stride, const orv::MinMaxIdx<T> *laneIndexTable,  \
        orv::MinMaxIdx<T> *partialOut
#define ORV_MINMAX_VECTOR_ARGS data, rows, width, stride, laneIndexTable, partialOut

namespace orv {

// The extremes of a block of rows and their element coordinates.
template <class T>
struct MinMaxFound {
    T minV, maxV;
    uint32_t minX, minY, maxX, maxY;
};

// Row-major scan of `rows` rows of `width` (>= 1) elements, rows rowStep
// bytes apart, starting from the first element and replacing an extreme only
// on a strictly smaller (larger) element: the first occurrence of each.
template <class T>
MinMaxFound<T> scanMinMax(const uint8_t* src, uint32_t width, uint32_t rows, size_t rowStep) {
    MinMaxFound<T> r{};
    r.minV = r.maxV = loadAt<T>(src);
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* row = src + y * rowStep;
        for (uint32_t x = 0; x < width; ++x) {
            const T v = loadAt<T>(row + size_t(x) * sizeof(T));
            if (v < r.minV) {
                r.minV = v;
                r.minX = x;
                r.minY = y;
            } else if (v > r.maxV) {
                r.maxV = v;
                r.maxX = x;
                r.maxY = y;
            }
        }
    }
    return r;
}

// Whether candidate a beats the current extreme b (strictly smaller for
// the minimum, larger for the maximum); a NaN never beats anything and is
// beaten by any number.
template <class T>
inline bool beatsMin(T a, T b) {
    if constexpr (std::is_floating_point_v<T>)
        return !std::isnan(a) && (std::isnan(b) || a < b);
    else
        return a < b;
}
template <class T>
inline bool beatsMax(T a, T b) {
    if constexpr (std::is_floating_point_v<T>)
        return !std::isnan(a) && (std::isnan(b) || a > b);
    else
        return a > b;
}

// The checks of the single-location functions and of their C forms,
// reported under `name`: the source plane (its stride defaulted and kept as
// `strides` says), then every output pointer.
template <class T>
bool minMaxChecks(const char* name, const T* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t& srcStride,
                  Strides strides, std::initializer_list<const void*> outputs) {
    if (!checkPlanes(name, srcWidth, srcHeight, {{src, &srcStride, uint32_t(sizeof(T))}}, strides)) return false;
    for (const void* p : outputs) ORV_CHECK(p, name, false);
    return true;
}

// ---- vector kernels ----

// Lanes of the vector kernels: lane i sees the columns c with c mod lanes = i.
template <class T>
inline constexpr uint32_t kMinMaxLanes = sizeof(T) <= 2 ? 64 : 32;

// Entries of the lane index table and of the partial results: 16-bit for
// 8- and 16-bit data, 32-bit for 32-bit data.
template <class T>
using MinMaxIdx = std::conditional_t<sizeof(T) <= 2, uint16_t, uint32_t>;

// Per lane: the lane's extremes so far and the position (column, row) of
// their first occurrence. Integer lanes start at the type's largest
// (smallest) value at their first position; a float lane starts empty (NaN)
// and holds only numbers: NaN elements are skipped.
template <class T>
struct MinMaxLaneState {
    static constexpr uint32_t L = kMinMaxLanes<T>;
    T minV[L], maxV[L];
    uint32_t minCol[L], minRow[L], maxCol[L], maxRow[L];

    template <class Idx>
    void init(const Idx* laneIndex) {
        for (uint32_t i = 0; i < L; ++i) {
            if constexpr (std::is_floating_point_v<T>) {
                minV[i] = maxV[i] = std::numeric_limits<T>::quiet_NaN();
            } else {
                minV[i] = std::numeric_limits<T>::max();
                maxV[i] = std::numeric_limits<T>::lowest();
            }
            minCol[i] = maxCol[i] = uint32_t(laneIndex[i]);
            minRow[i] = maxRow[i] = 0;
        }
    }
};

// The f32 scalar-unit kernel with element coordinates: the lane scan, then
// the lanes reduced to the first occurrence of each extreme.
MinMaxFound<float> minMaxBandf32(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t stride);

// The scalar-unit kernel of a type with element coordinates: `rows` rows of
// `width` (>= 1) elements at `stride` bytes.
template <class T>
MinMaxFound<T> minMaxBand(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t stride) {
    if constexpr (std::is_floating_point_v<T>)
        return minMaxBandf32(src, width, rows, stride);
    else
        return scanMinMax<T>(src, width, rows, stride);
}

}  // namespace orv
