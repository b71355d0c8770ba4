// Vector kernels of the minimum and maximum with locations, dispatched per
// CPU.
//
// Each lane i keeps the first occurrence of the extremes among the columns
// c with c mod L = i. A row is first folded with vector minima and maxima
// into one candidate per lane; only where a candidate strictly beats the
// lane's record is the row searched for the candidate's first column, so the
// work per element is a load, a minimum and a maximum.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/minmax/minmax_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "arith/minmax/minmax.h"

// The lane scan of every element type: its per-target name and the type.
#define ORV_LANE_SCANS(X)                                                                   \
    X(LaneScanU8, uint8_t) X(LaneScanU16, uint16_t) X(LaneScanS16, int16_t) X(LaneScanU32, uint32_t) \
    X(LaneScanS32, int32_t) X(LaneScanF32, float)

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <class T>
HWY_INLINE T minIdentity() {
    if constexpr (std::is_floating_point_v<T>) return std::numeric_limits<T>::infinity();
    return std::numeric_limits<T>::max();
}
template <class T>
HWY_INLINE T maxIdentity() {
    if constexpr (std::is_floating_point_v<T>) return -std::numeric_limits<T>::infinity();
    return std::numeric_limits<T>::lowest();
}

// First column c = lane, lane + L, ... of the row holding v, or -1 (a float
// candidate that only stands for skipped NaN elements).
template <class T>
HWY_INLINE int64_t firstColumn(const uint8_t* row, uint32_t width, uint32_t lane, T v) {
    constexpr uint32_t L = kMinMaxLanes<T>;
    for (uint32_t c = lane; c < width; c += L)
        if (loadAt<T>(row + size_t(c) * sizeof(T)) == v) return c;
    return -1;
}

// a < b, except that a float record b that is still empty (NaN) is beaten
// by any candidate a: !(a >= b). Candidates are never NaN.
template <class V>
HWY_INLINE auto lessOrEmpty(V a, V b) {
    if constexpr (std::is_floating_point_v<hn::TFromV<V>>)
        return hn::Not(hn::Ge(a, b));
    else
        return hn::Lt(a, b);
}
template <class T>
HWY_INLINE bool lessOrEmptyLane(T a, T b) {
    return !(a >= b);
}

template <class T>
void LaneScan(const uint8_t* data, uint32_t rows, uint32_t width, uint32_t stride, MinMaxLaneState<T>& s) {
    constexpr uint32_t L = kMinMaxLanes<T>;
    constexpr bool kFloat = std::is_floating_point_v<T>;
    const hn::ScalableTag<T> d;
    constexpr size_t N = hn::MaxLanes(d);
    constexpr size_t K = L / N;  // vectors per group of L columns
    static_assert(K * N == L, "a group of lanes is whole vectors");
    using V = decltype(hn::Zero(d));

    const V vMinId = hn::Set(d, minIdentity<T>());
    const V vMaxId = hn::Set(d, maxIdentity<T>());
    HWY_ALIGN T rowMin[L];
    HWY_ALIGN T rowMax[L];

    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* row = data + size_t(y) * stride;
        V mn[K], mx[K];
        for (size_t k = 0; k < K; ++k) {
            mn[k] = vMinId;
            mx[k] = vMaxId;
        }
        uint32_t x = 0;
        for (; x + L <= width; x += L) {
            const T* p = reinterpret_cast<const T*>(row + size_t(x) * sizeof(T));
            for (size_t k = 0; k < K; ++k) {
                const V v = hn::LoadU(d, p + k * N);
                if constexpr (kFloat) {
                    const auto nan = hn::IsNaN(v);
                    mn[k] = hn::Min(mn[k], hn::IfThenElse(nan, vMinId, v));
                    mx[k] = hn::Max(mx[k], hn::IfThenElse(nan, vMaxId, v));
                } else {
                    mn[k] = hn::Min(mn[k], v);
                    mx[k] = hn::Max(mx[k], v);
                }
            }
        }
        for (size_t k = 0; k < K; ++k) {
            hn::Store(mn[k], d, rowMin + k * N);
            hn::Store(mx[k], d, rowMax + k * N);
        }
        // The last partial group, element by element.
        for (uint32_t j = 0; x + j < width; ++j) {
            const T v = loadAt<T>(row + size_t(x + j) * sizeof(T));
            if constexpr (kFloat) {
                if (std::isnan(v)) continue;
            }
            if (v < rowMin[j]) rowMin[j] = v;
            if (v > rowMax[j]) rowMax[j] = v;
        }
        // Lanes whose candidate beats the record: find its first column.
        for (size_t k = 0; k < K; ++k) {
            const V cMin = hn::Load(d, rowMin + k * N), cMax = hn::Load(d, rowMax + k * N);
            const V rMin = hn::LoadU(d, s.minV + k * N), rMax = hn::LoadU(d, s.maxV + k * N);
            if (hn::AllFalse(d, hn::Or(lessOrEmpty(cMin, rMin), lessOrEmpty(rMax, cMax)))) continue;
            for (size_t i = k * N; i < (k + 1) * N; ++i) {
                if (lessOrEmptyLane(rowMin[i], s.minV[i])) {
                    const int64_t c = firstColumn<T>(row, width, uint32_t(i), rowMin[i]);
                    if (c >= 0) {
                        s.minV[i] = rowMin[i];
                        s.minCol[i] = uint32_t(c);
                        s.minRow[i] = y;
                    }
                }
                if (lessOrEmptyLane(s.maxV[i], rowMax[i])) {
                    const int64_t c = firstColumn<T>(row, width, uint32_t(i), rowMax[i]);
                    if (c >= 0) {
                        s.maxV[i] = rowMax[i];
                        s.maxCol[i] = uint32_t(c);
                        s.maxRow[i] = y;
                    }
                }
            }
        }
    }
}

#define ORV_LANE_SCAN(Name, T)                                                                \
    void Name(const uint8_t* p, uint32_t rows, uint32_t w, uint32_t stride, MinMaxLaneState<T>& s) { \
        LaneScan<T>(p, rows, w, stride, s);                                                     \
    }
ORV_LANE_SCANS(ORV_LANE_SCAN)
#undef ORV_LANE_SCAN

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {

// Updates the lane state over `rows` rows of `width` elements at `stride`
// bytes (any alignment), in row-major order, on the best vector target of
// the CPU: one specialization per element type.
template <class T>
void minMaxLaneScan(const uint8_t* data, uint32_t rows, uint32_t width, uint32_t stride, MinMaxLaneState<T>& state);
#define ORV_LANE_SCAN_EXPORT(Name, T)                                                                \
    HWY_EXPORT(Name);                                                                                \
    template <>                                                                                      \
    void minMaxLaneScan<T>(const uint8_t* p, uint32_t rows, uint32_t w, uint32_t stride, MinMaxLaneState<T>& s) { \
        HWY_DYNAMIC_DISPATCH(Name)(p, rows, w, stride, s);                                           \
    }
ORV_LANE_SCANS(ORV_LANE_SCAN_EXPORT)
#undef ORV_LANE_SCAN_EXPORT

namespace {

// A vector kernel: the lane scan from the index table's positions, then the
// four position arrays.
template <class T>
void vectorKernel(ORV_MINMAX_VECTOR_PARAMS(T)) {
    constexpr uint32_t L = kMinMaxLanes<T>;
    MinMaxLaneState<T> s;
    s.init(laneIndexTable);
    minMaxLaneScan(reinterpret_cast<const uint8_t*>(data), rows, width, stride, s);
    for (uint32_t i = 0; i < L; ++i) {
        partialOut[i] = MinMaxIdx<T>(s.minCol[i]);
        partialOut[L + i] = MinMaxIdx<T>(s.minRow[i]);
        partialOut[2 * L + i] = MinMaxIdx<T>(s.maxCol[i]);
        partialOut[3 * L + i] = MinMaxIdx<T>(s.maxRow[i]);
    }
}

}  // namespace

MinMaxFound<float> minMaxBandf32(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t stride) {
    constexpr uint32_t L = kMinMaxLanes<float>;
    static constexpr uint32_t kFirstColumns[L] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                                  16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    MinMaxLaneState<float> s;
    s.init(kFirstColumns);
    minMaxLaneScan(src, rows, width, stride, s);

    // Lanes that saw a number; among equal values the earlier position wins.
    auto at = [&](uint32_t col, uint32_t row) { return loadAt<float>(src + size_t(row) * stride + size_t(col) * 4); };
    auto earlier = [](uint32_t r0, uint32_t c0, uint32_t r1, uint32_t c1) { return r0 < r1 || (r0 == r1 && c0 < c1); };
    MinMaxFound<float> r{};
    bool any = false;
    for (uint32_t i = 0; i < L; ++i) {
        if (std::isnan(s.minV[i])) continue;  // the lane saw no number
        if (!any || s.minV[i] < r.minV ||
            (s.minV[i] == r.minV && earlier(s.minRow[i], s.minCol[i], r.minY, r.minX))) {
            r.minV = s.minV[i];
            r.minX = s.minCol[i];
            r.minY = s.minRow[i];
        }
        if (!any || s.maxV[i] > r.maxV ||
            (s.maxV[i] == r.maxV && earlier(s.maxRow[i], s.maxCol[i], r.maxY, r.maxX))) {
            r.maxV = s.maxV[i];
            r.maxX = s.maxCol[i];
            r.maxY = s.maxRow[i];
        }
        any = true;
    }
    if (!any) return MinMaxFound<float>{at(0, 0), at(0, 0), 0, 0, 0, 0};
    // The values as stored at the positions (a -0 and a +0 compare equal).
    r.minV = at(r.minX, r.minY);
    r.maxV = at(r.maxX, r.maxY);
    return r;
}

}  // namespace orv

using orv::vectorKernel;

extern "C" {

ORVIK_API void minmaxlocu8_wmu_asm(ORV_MINMAX_VECTOR_PARAMS(uint8_t)) { vectorKernel(ORV_MINMAX_VECTOR_ARGS); }
ORVIK_API void minmaxlocu16_wmu_asm(ORV_MINMAX_VECTOR_PARAMS(uint16_t)) { vectorKernel(ORV_MINMAX_VECTOR_ARGS); }
ORVIK_API void minmaxlocs16_wmu_asm(ORV_MINMAX_VECTOR_PARAMS(int16_t)) { vectorKernel(ORV_MINMAX_VECTOR_ARGS); }
ORVIK_API void minmaxlocu32_wmu_asm(ORV_MINMAX_VECTOR_PARAMS(uint32_t)) { vectorKernel(ORV_MINMAX_VECTOR_ARGS); }
ORVIK_API void minmaxlocs32_wmu_asm(ORV_MINMAX_VECTOR_PARAMS(int32_t)) { vectorKernel(ORV_MINMAX_VECTOR_ARGS); }

}  // extern "C"

#endif  // HWY_ONCE
