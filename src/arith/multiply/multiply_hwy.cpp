// Vector row functions of the element-wise multiplies, dispatched per CPU.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/multiply/multiply_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "multiply.h"
#include "orv_kit.h"
#include "orv_rowloop-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// How a call forms q from the exact product p (see scaledProduct).
enum class Mode : uint8_t {
    Zero,    // every q is 0 (or wraps to 0)
    Down,    // s >= 1: q = ((p >> shift) + 1) >> 1, shift = s - 1
    UpWrap,  // s <= 0, wrapped: q = p << shift (the low bits are exact)
    UpSat,   // s <= 0, saturated: p above hi or below lo saturates, else p << shift
};

struct Scale {
    Mode mode;
    int shift;
    int32_t hi, lo;    // UpSat: the largest and smallest p that do not saturate
    int32_t max, min;  // UpSat: the values they saturate to
};

// Products held in `pBits`-bit lanes (16 for u8 sources, 32 for s16 ones; a
// quotient shift of pBits or more leaves 0) into a destination whose largest
// value is `max` and smallest `min`.
Scale scaleFor(int32_t s, bool saturate, int pBits, int32_t max, int32_t min) {
    s = std::clamp(s, -32, 32);
    if (s >= 1) {
        if (s - 1 >= pBits) return {Mode::Zero, 0, 0, 0, max, min};
        return {Mode::Down, s - 1, 0, 0, max, min};
    }
    const int k = -s;
    if (!saturate) return {k >= 16 ? Mode::Zero : Mode::UpWrap, k, 0, 0, max, min};
    // p << k stays within [min, max] exactly when p lies within these bounds.
    const int32_t hi = k >= 16 ? 0 : max >> k;
    const int32_t lo = k >= 16 ? 0 : -(-min >> k);
    return {Mode::UpSat, std::min(k, 15), hi, lo, max, min};
}

// u8 sources: the exact product in u16 lanes, then q, then the destination.
template <Mode M, class TD, bool kSat>
struct MulU8 {
    Scale sc;
    hn::ScalableTag<uint16_t> d16{};
    hn::Rebind<uint8_t, decltype(d16)> d8{};
    hn::RebindToSigned<decltype(d16)> di16{};
    size_t lanes() const { return hn::Lanes(d16); }
    HWY_INLINE void operator()(TD* d, const uint8_t* a, const uint8_t* b) const {
        const auto p = hn::Mul(hn::PromoteTo(d16, hn::LoadU(d8, a)), hn::PromoteTo(d16, hn::LoadU(d8, b)));
        auto q = hn::Zero(d16);
        if constexpr (M == Mode::Down) {
            q = hn::AverageRound(hn::ShiftRightSame(p, sc.shift), hn::Zero(d16));
        } else if constexpr (M == Mode::UpWrap) {
            q = hn::ShiftLeftSame(p, sc.shift);
        } else if constexpr (M == Mode::UpSat) {
            q = hn::IfThenElse(hn::Gt(p, hn::Set(d16, uint16_t(sc.hi))), hn::Set(d16, uint16_t(sc.max)),
                               hn::ShiftLeftSame(p, sc.shift));
        }
        if constexpr (sizeof(TD) == 1) {
            q = kSat ? hn::Min(q, hn::Set(d16, 255)) : hn::And(q, hn::Set(d16, 255));
            hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di16, q)), d8, d);
        } else {
            hn::StoreU(hn::BitCast(di16, q), di16, d);
        }
    }
};

// s16 sources: the exact product in i32 lanes.
template <Mode M, bool kSat>
struct MulS16 {
    Scale sc;
    hn::ScalableTag<int32_t> d32{};
    hn::Rebind<int16_t, decltype(d32)> d16{};
    size_t lanes() const { return hn::Lanes(d32); }
    HWY_INLINE void operator()(int16_t* d, const int16_t* a, const int16_t* b) const {
        const auto p = hn::Mul(hn::PromoteTo(d32, hn::LoadU(d16, a)), hn::PromoteTo(d32, hn::LoadU(d16, b)));
        auto q = hn::Zero(d32);
        if constexpr (M == Mode::Down) {
            q = hn::ShiftRight<1>(hn::Add(hn::ShiftRightSame(p, sc.shift), hn::Set(d32, 1)));
        } else if constexpr (M == Mode::UpWrap) {
            q = hn::ShiftLeftSame(p, sc.shift);
        } else if constexpr (M == Mode::UpSat) {
            q = hn::IfThenElse(hn::Gt(p, hn::Set(d32, sc.hi)), hn::Set(d32, sc.max),
                               hn::IfThenElse(hn::Lt(p, hn::Set(d32, sc.lo)), hn::Set(d32, sc.min),
                                              hn::ShiftLeftSame(p, sc.shift)));
        }
        if constexpr (!kSat) q = hn::ShiftRight<16>(hn::ShiftLeft<16>(q));  // the low 16 bits, sign-extended
        hn::StoreU(hn::DemoteTo(d16, q), d16, d);
    }
};

// op over `rows` rows of w elements, strides in bytes.
template <class Op, class TA, class TD>
HWY_INLINE void Rows(const Op& op, const TA* a, uint32_t as, const TA* b, uint32_t bs, TD* d, uint32_t ds, uint32_t w,
                     uint32_t rows) {
    for (uint32_t y = 0; y < rows; ++y) RowLoop(w, op, rowAt(d, y, ds), rowAt(a, y, as), rowAt(b, y, bs));
}

// Runs the call's mode of Op over the rows.
template <template <Mode> class Op, class TA, class TD>
HWY_INLINE void withMode(const Scale& sc, const TA* a, uint32_t as, const TA* b, uint32_t bs, TD* d, uint32_t ds,
                         uint32_t w, uint32_t rows) {
    switch (sc.mode) {
    case Mode::Zero: return Rows(Op<Mode::Zero>{sc}, a, as, b, bs, d, ds, w, rows);
    case Mode::Down: return Rows(Op<Mode::Down>{sc}, a, as, b, bs, d, ds, w, rows);
    case Mode::UpWrap: return Rows(Op<Mode::UpWrap>{sc}, a, as, b, bs, d, ds, w, rows);
    case Mode::UpSat: return Rows(Op<Mode::UpSat>{sc}, a, as, b, bs, d, ds, w, rows);
    }
}

template <Mode M>
using MulU8Wrap = MulU8<M, uint8_t, false>;
template <Mode M>
using MulU8Sat = MulU8<M, uint8_t, true>;
template <Mode M>
using MulU8S16 = MulU8<M, int16_t, false>;
template <Mode M>
using MulS16Wrap = MulS16<M, false>;
template <Mode M>
using MulS16Sat = MulS16<M, true>;

void MultiplyScaledRowsU8(const uint8_t* a, uint32_t as, const uint8_t* b, uint32_t bs, uint8_t* d, uint32_t ds,
                          uint32_t w, uint32_t rows, int32_t s, bool sat) {
    const Scale sc = scaleFor(s, sat, 16, 255, 0);
    if (sat)
        withMode<MulU8Sat>(sc, a, as, b, bs, d, ds, w, rows);
    else
        withMode<MulU8Wrap>(sc, a, as, b, bs, d, ds, w, rows);
}

void MultiplyScaledRowsU8S16(const uint8_t* a, uint32_t as, const uint8_t* b, uint32_t bs, int16_t* d, uint32_t ds,
                             uint32_t w, uint32_t rows, int32_t s, bool sat) {
    // Quotients (s >= 1) are at most 32513: saturation matters only when scaling up.
    withMode<MulU8S16>(scaleFor(s, sat, 16, 32767, 0), a, as, b, bs, d, ds, w, rows);
}

void MultiplyScaledRowsS16(const int16_t* a, uint32_t as, const int16_t* b, uint32_t bs, int16_t* d, uint32_t ds,
                           uint32_t w, uint32_t rows, int32_t s, bool sat) {
    const Scale sc = scaleFor(s, sat, 32, 32767, -32768);
    if (sat)
        withMode<MulS16Sat>(sc, a, as, b, bs, d, ds, w, rows);
    else
        withMode<MulS16Wrap>(sc, a, as, b, bs, d, ds, w, rows);
}

struct MulU8U16 {
    hn::ScalableTag<uint16_t> d16;
    hn::Rebind<uint8_t, decltype(d16)> d8;
    size_t lanes() const { return hn::Lanes(d16); }
    HWY_INLINE void operator()(uint16_t* d, const uint8_t* a, const uint8_t* b) const {
        hn::StoreU(hn::Mul(hn::PromoteTo(d16, hn::LoadU(d8, a)), hn::PromoteTo(d16, hn::LoadU(d8, b))), d16, d);
    }
};

void MultiplyRowsU8U16(const uint8_t* a, uint32_t as, const uint8_t* b, uint32_t bs, uint16_t* d, uint32_t ds,
                       uint32_t w, uint32_t rows) {
    Rows(MulU8U16{}, a, as, b, bs, d, ds, w, rows);
}

// Streaming products of float rows: vectors of at most 256 bits, which
// keep more loads in flight than whole 512-bit vectors when the rows come
// from memory (about 10% here, with the same products).
struct MulF32 {
    hn::CappedTag<float, 8> df;
    size_t lanes() const { return hn::Lanes(df); }
    HWY_INLINE void operator()(float* d, const float* a, const float* b) const {
        hn::StoreU(hn::Mul(hn::LoadU(df, a), hn::LoadU(df, b)), df, d);
    }
};

void MultiplyRowsF32(const float* a, uint32_t as, const float* b, uint32_t bs, float* d, uint32_t ds, uint32_t w,
                     uint32_t rows) {
    Rows(MulF32{}, a, as, b, bs, d, ds, w, rows);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(MultiplyScaledRowsU8);
HWY_EXPORT(MultiplyScaledRowsU8S16);
HWY_EXPORT(MultiplyScaledRowsS16);
HWY_EXPORT(MultiplyRowsU8U16);
HWY_EXPORT(MultiplyRowsF32);

void multiplyScaledRowsu8(const uint8_t* a, uint32_t aStride, const uint8_t* b, uint32_t bStride, uint8_t* d,
                          uint32_t dStride, uint32_t width, uint32_t rows, int32_t scaleFactor, bool saturate) {
    HWY_DYNAMIC_DISPATCH(MultiplyScaledRowsU8)(a, aStride, b, bStride, d, dStride, width, rows, scaleFactor, saturate);
}
void multiplyScaledRowsu8s16(const uint8_t* a, uint32_t aStride, const uint8_t* b, uint32_t bStride, int16_t* d,
                             uint32_t dStride, uint32_t width, uint32_t rows, int32_t scaleFactor, bool saturate) {
    HWY_DYNAMIC_DISPATCH(MultiplyScaledRowsU8S16)(a, aStride, b, bStride, d, dStride, width, rows, scaleFactor,
                                                  saturate);
}
void multiplyScaledRowss16(const int16_t* a, uint32_t aStride, const int16_t* b, uint32_t bStride, int16_t* d,
                           uint32_t dStride, uint32_t width, uint32_t rows, int32_t scaleFactor, bool saturate) {
    HWY_DYNAMIC_DISPATCH(MultiplyScaledRowsS16)(a, aStride, b, bStride, d, dStride, width, rows, scaleFactor,
                                                saturate);
}
void multiplyRowsu8u16(const uint8_t* a, uint32_t aStride, const uint8_t* b, uint32_t bStride, uint16_t* d,
                       uint32_t dStride, uint32_t width, uint32_t rows) {
    HWY_DYNAMIC_DISPATCH(MultiplyRowsU8U16)(a, aStride, b, bStride, d, dStride, width, rows);
}
void multiplyRowsf32(const float* a, uint32_t aStride, const float* b, uint32_t bStride, float* d, uint32_t dStride,
                     uint32_t width, uint32_t rows) {
    HWY_DYNAMIC_DISPATCH(MultiplyRowsF32)(a, aStride, b, bStride, d, dStride, width, rows);
}
}  // namespace orv

// The WMU row kernel: one row of exact products (the row driver hands it
// vector-aligned rows; it reads and writes exactly the row).
extern "C" ORVIK_API void RowElementMultiplyu8u16_wmu_asm(const uint8_t* src1, const uint8_t* src2, uint32_t width,
                                                          uint32_t src1Stride, uint16_t* dst, uint32_t VLEN) {
    (void)src1Stride;
    (void)VLEN;
    orv::multiplyRowsu8u16(src1, 0, src2, 0, dst, 0, width, 1);
}
#endif
