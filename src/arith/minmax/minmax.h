// Minimum and maximum with locations: the first-occurrence scan shared by
// the C forms and the scalar-unit kernels, and the per-lane state of the
// vector kernels.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "orv_elementwise.h"
#include "orvik/arith/minmax.h"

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

// ---- vector kernels ----

// Lanes of the vector kernels: lane i sees the columns c with c mod lanes = i.
template <class T>
inline constexpr uint32_t kMinMaxLanes = sizeof(T) <= 2 ? 64 : 32;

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

// Updates the lane state over `rows` rows of `width` elements at `stride`
// bytes (any alignment), in row-major order; dispatched to the best vector
// target of the CPU.
void minMaxLaneScan(const uint8_t* data, uint32_t rows, uint32_t width, uint32_t stride,
                    MinMaxLaneState<uint8_t>& state);
void minMaxLaneScan(const uint8_t* data, uint32_t rows, uint32_t width, uint32_t stride,
                    MinMaxLaneState<uint16_t>& state);
void minMaxLaneScan(const uint8_t* data, uint32_t rows, uint32_t width, uint32_t stride,
                    MinMaxLaneState<int16_t>& state);
void minMaxLaneScan(const uint8_t* data, uint32_t rows, uint32_t width, uint32_t stride,
                    MinMaxLaneState<uint32_t>& state);
void minMaxLaneScan(const uint8_t* data, uint32_t rows, uint32_t width, uint32_t stride,
                    MinMaxLaneState<int32_t>& state);
void minMaxLaneScan(const uint8_t* data, uint32_t rows, uint32_t width, uint32_t stride,
                    MinMaxLaneState<float>& state);

// The f32 scalar-unit kernel with element coordinates: the lane scan, then
// the lanes reduced to the first occurrence of each extreme.
MinMaxFound<float> minMaxBandf32(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t stride);

}  // namespace orv
