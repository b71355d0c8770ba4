// The separable engine's inner loops, dispatched per CPU: the column sums
// of an interior row and the row sums of its interior columns on the
// frame's run-time tap stage (the same sums modulo 2^32, kept to the
// intermediate's width, as the engine's C loops).
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#undef HWY_TARGET_INCLUDE
// Turns a tap count known at run time into loops whose radius is a compile-time constant, built
// once per CPU target. foreach_target.h includes the file named here again for the targets, so the
// code between the HWY namespace macros is compiled for each of them and the HWY_ONCE part a
// single time. A call enters through sepColumnsVec or sepRowsVec, is dispatched to the running
// CPU's version of the S16 or S32 function, and ends in TapColumns or TapRows.
#define HWY_TARGET_INCLUDE "filter/separable/separable_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "filter/separable/separable.h"
#include "orv_nbhd_rows-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {

// fn(std::integral_constant<size_t, r>) for a radius r < kSepVecRadii.
template <class Fn, size_t... Rs>
HWY_INLINE void ByRadius(size_t r, Fn&& fn, std::index_sequence<Rs...>) {
    (void)((r == Rs ? (fn(std::integral_constant<size_t, Rs>()), true) : false) || ...);
}
template <class Fn>
HWY_INLINE void ByRadius(size_t r, Fn&& fn) {
    // Makes instances for the radii 0 to kSepVecTaps / 2. A larger r matches none of them: fn is
    // then not called and the caller's output stays unwritten.
    ByRadius(r, fn, std::make_index_sequence<kSepVecTaps / 2 + 1>());
}

// Fills the taps argument of the direction whose radius is 0.
constexpr int32_t kNoTaps[1] = {0};

template <class T>
HWY_INLINE void ColumnsOf(const uint8_t* const* rows, const int32_t* taps, uint32_t n, uint32_t width, T* out) {
    // The radius is n / 2, so n has to be odd: 5 taps give 2, but so would 4.
    ByRadius(n / 2, [&](auto r) HWY_ATTR {
        const TapStage<decltype(r)::value, 0, uint8_t, T, T, int16_t> st(taps, kNoTaps);
        TapColumns(st, rows, width, out);
    });
}
void ColumnsS16(const uint8_t* const* rows, const int32_t* taps, uint32_t n, uint32_t width, int16_t* out) {
    ColumnsOf(rows, taps, n, width, out);
}
void ColumnsS32(const uint8_t* const* rows, const int32_t* taps, uint32_t n, uint32_t width, int32_t* out) {
    ColumnsOf(rows, taps, n, width, out);
}

template <class T, class Row, TapFinish F>
HWY_INLINE void RowsOf(const T* t, const int32_t* taps, uint32_t m, uint32_t count, int16_t* out) {
    ByRadius(m / 2, [&](auto r) HWY_ATTR {
        const TapStage<0, decltype(r)::value, uint8_t, T, Row, int16_t> st(kNoTaps, taps, F);
        TapRows(st, t, count, out);
    });
}
void RowsS16(const int16_t* t, const int32_t* taps, uint32_t m, uint32_t count, bool saturate, int16_t* out) {
    // Saturation needs the 32-bit row sum: 40000 clamps to 32767, where a 16-bit sum would already
    // have wrapped to -25536.
    if (saturate) RowsOf<int16_t, int32_t, TapFinish::Saturate>(t, taps, m, count, out);
    else RowsOf<int16_t, int16_t, TapFinish::Wrap>(t, taps, m, count, out);
}
void RowsS32(const int32_t* t, const int32_t* taps, uint32_t m, uint32_t count, int16_t* out) {
    RowsOf<int32_t, int32_t, TapFinish::Saturate>(t, taps, m, count, out);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(ColumnsS16);
HWY_EXPORT(ColumnsS32);
HWY_EXPORT(RowsS16);
HWY_EXPORT(RowsS32);

void sepColumnsVec(const uint8_t* const* rows, const int32_t* taps, uint32_t n, uint32_t width, int16_t* out) {
    HWY_DYNAMIC_DISPATCH(ColumnsS16)(rows, taps, n, width, out);
}
void sepColumnsVec(const uint8_t* const* rows, const int32_t* taps, uint32_t n, uint32_t width, int32_t* out) {
    HWY_DYNAMIC_DISPATCH(ColumnsS32)(rows, taps, n, width, out);
}
void sepRowsVec(const int16_t* t, const int32_t* taps, uint32_t m, uint32_t count, bool saturate, int16_t* out) {
    HWY_DYNAMIC_DISPATCH(RowsS16)(t, taps, m, count, saturate, out);
}
// The flag is ignored here, since rows over 32-bit column sums are formed with saturation either
// way.
void sepRowsVec(const int32_t* t, const int32_t* taps, uint32_t m, uint32_t count, bool, int16_t* out) {
    HWY_DYNAMIC_DISPATCH(RowsS32)(t, taps, m, count, out);
}

}  // namespace orv
#endif  // HWY_ONCE
