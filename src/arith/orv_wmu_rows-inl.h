// Row loops of the element-wise vector kernels, included once per Highway
// target by a kernel file (after <hwy/highway.h>, inside no namespace).
//
// A row is processed in whole native vectors, two per step, then one odd
// vector, then the last partial vector: its sources are copied into stack
// vectors and only its row bytes are stored, so a kernel reads and writes
// exactly the bytes of its rows, whatever their alignment and length, and a
// destination may be one of the sources.

// Per-target include guard.
#if defined(ORV_ARITH_WMU_ROWS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORV_ARITH_WMU_ROWS_INL_H_
#undef ORV_ARITH_WMU_ROWS_INL_H_
#else
#define ORV_ARITH_WMU_ROWS_INL_H_
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <class T>
HWY_INLINE const T* lanesAt(const uint8_t* p) { return reinterpret_cast<const T*>(p); }
template <class T>
HWY_INLINE T* lanesAt(uint8_t* p) { return reinterpret_cast<T*>(p); }

// out = op(d, a, b) over `bytes` bytes of lanes of type T (a row length that
// is not a multiple of the lane size still writes exactly `bytes` bytes).
template <class T, class Op>
HWY_INLINE void TwoSrcRow(const uint8_t* a, const uint8_t* b, size_t bytes, uint8_t* out, const Op& op) {
    const hn::ScalableTag<T> d;
    const size_t VB = hn::Lanes(d) * sizeof(T);
    const auto one = [&](const uint8_t* pa, const uint8_t* pb, uint8_t* pd) {
        hn::StoreU(op(d, hn::LoadU(d, lanesAt<T>(pa)), hn::LoadU(d, lanesAt<T>(pb))), d, lanesAt<T>(pd));
    };
    size_t x = 0;
    for (; x + 2 * VB <= bytes; x += 2 * VB) {
        one(a + x, b + x, out + x);
        one(a + x + VB, b + x + VB, out + x + VB);
    }
    if (x + VB <= bytes) {
        one(a + x, b + x, out + x);
        x += VB;
    }
    if (x < bytes) {
        const size_t rest = bytes - x;
        HWY_ALIGN uint8_t ta[HWY_MAX_BYTES] = {};
        HWY_ALIGN uint8_t tb[HWY_MAX_BYTES] = {};
        std::memcpy(ta, a + x, rest);
        std::memcpy(tb, b + x, rest);
        one(ta, tb, ta);
        std::memcpy(out + x, ta, rest);
    }
}

// out = a | b where the element's mask byte is non-zero, else 0, over
// `bytes` bytes of elements of type T (uint8_t or uint32_t), with one mask
// byte per element. Only the mask bytes of the row's elements are read:
// ceil(bytes / sizeof(T)).
template <class T>
HWY_INLINE void OrMaskedRow(const uint8_t* a, const uint8_t* b, const uint8_t* m, size_t bytes, uint8_t* out) {
    const hn::ScalableTag<T> d;
    const size_t N = hn::Lanes(d);
    const size_t VB = N * sizeof(T);
    const auto one = [&](const uint8_t* pa, const uint8_t* pb, const uint8_t* pm, uint8_t* pd) {
        const auto ab = hn::Or(hn::LoadU(d, lanesAt<T>(pa)), hn::LoadU(d, lanesAt<T>(pb)));
        auto mv = hn::Zero(d);
        if constexpr (sizeof(T) == 1) {
            mv = hn::LoadU(d, pm);
        } else {
            const hn::Rebind<uint8_t, decltype(d)> dm;
            mv = hn::PromoteTo(d, hn::LoadU(dm, pm));
        }
        hn::StoreU(hn::IfThenZeroElse(hn::Eq(mv, hn::Zero(d)), ab), d, lanesAt<T>(pd));
    };
    size_t x = 0, k = 0;  // bytes of the row, mask bytes
    for (; x + 2 * VB <= bytes; x += 2 * VB, k += 2 * N) {
        one(a + x, b + x, m + k, out + x);
        one(a + x + VB, b + x + VB, m + k + N, out + x + VB);
    }
    if (x + VB <= bytes) {
        one(a + x, b + x, m + k, out + x);
        x += VB;
        k += N;
    }
    if (x < bytes) {
        const size_t rest = bytes - x;
        HWY_ALIGN uint8_t ta[HWY_MAX_BYTES] = {};
        HWY_ALIGN uint8_t tb[HWY_MAX_BYTES] = {};
        HWY_ALIGN uint8_t tm[HWY_MAX_BYTES] = {};
        std::memcpy(ta, a + x, rest);
        std::memcpy(tb, b + x, rest);
        std::memcpy(tm, m + k, (rest + sizeof(T) - 1) / sizeof(T));
        one(ta, tb, tm, ta);
        std::memcpy(out + x, ta, rest);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#endif  // per-target include guard
