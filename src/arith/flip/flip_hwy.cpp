// Vector row kernels of the flips, dispatched per CPU: mirrored rows of 8-
// and 16-bit elements and the exchange of two rows.
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/flip/flip_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstring>

#include "arith/flip/flip.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The lanes of v in reverse order. Bytes: the 64-bit lanes reversed, then
// the bytes within each of them.
template <class D>
HWY_INLINE hn::Vec<D> ReverseLanes(D d, hn::Vec<D> v) {
    if constexpr (sizeof(hn::TFromD<D>) == 2) {
        return hn::Reverse(d, v);
    } else {
#if HWY_TARGET == HWY_SCALAR
        return v;
#else
        const hn::Repartition<uint64_t, D> d64;
        alignas(16) static constexpr uint8_t kBytes[16] = {7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8};
        return hn::TableLookupBytes(hn::BitCast(d, hn::Reverse(d64, hn::BitCast(d64, v))), hn::LoadDup128(d, kBytes));
#endif
    }
}

// dst element i = src element n - 1 - i. Whole vectors from the front of dst,
// then one last vector overlapping the previous ones (the row holds at least
// one vector) or, for shorter rows, element by element. Unaligned loads and
// stores cost nothing extra on aligned rows here, so one body serves the
// aligned and the unaligned kernels.
template <class T>
HWY_INLINE void MirrorRowT(const uint8_t* srcBytes, size_t n, uint8_t* dstBytes) {
    const T* src = reinterpret_cast<const T*>(srcBytes);
    T* dst = reinterpret_cast<T*>(dstBytes);
    const hn::ScalableTag<T> d;
    const size_t N = hn::Lanes(d);
    size_t i = 0;
    for (; i + N <= n; i += N) hn::StoreU(ReverseLanes(d, hn::LoadU(d, src + n - i - N)), d, dst + i);
    if (i == n) return;
    if (n >= N) {
        hn::StoreU(ReverseLanes(d, hn::LoadU(d, src)), d, dst + n - N);
        return;
    }
    // Rows of 16-bit elements may start at any byte: elements move as bytes.
    for (; i < n; ++i) std::memcpy(dstBytes + i * sizeof(T), srcBytes + (n - 1 - i) * sizeof(T), sizeof(T));
}

void MirrorRowU8(const uint8_t* src, size_t bytes, uint8_t* dst) { MirrorRowT<uint8_t>(src, bytes, dst); }
void MirrorRowU16(const uint8_t* src, size_t bytes, uint8_t* dst) { MirrorRowT<uint16_t>(src, bytes / 2, dst); }

void SwapRows(uint8_t* a, size_t bytes, uint8_t* b) {
    const hn::ScalableTag<uint8_t> d;
    const size_t N = hn::Lanes(d);
    size_t i = 0;
    for (; i + N <= bytes; i += N) {
        const auto va = hn::LoadU(d, a + i), vb = hn::LoadU(d, b + i);
        hn::StoreU(vb, d, a + i);
        hn::StoreU(va, d, b + i);
    }
    for (; i < bytes; ++i) {
        const uint8_t t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(MirrorRowU8);
HWY_EXPORT(MirrorRowU16);
HWY_EXPORT(SwapRows);
}  // namespace orv

extern "C" {

ORVIK_API void flipHorizu8_wmuAlign(const uint8_t* src, uint32_t widthBytes, uint8_t* dst, uint32_t vlen) {
    HWY_DYNAMIC_DISPATCH(orv::MirrorRowU8)(src, widthBytes, dst);
}
ORVIK_API void flipHorizu8_wmuUnalign(const uint8_t* src, uint32_t widthBytes, uint8_t* dst, uint32_t vlen) {
    HWY_DYNAMIC_DISPATCH(orv::MirrorRowU8)(src, widthBytes, dst);
}
ORVIK_API void flipHorizu16_wmuAlign(const uint8_t* src, uint32_t widthBytes, uint8_t* dst, uint32_t vlen) {
    HWY_DYNAMIC_DISPATCH(orv::MirrorRowU16)(src, widthBytes, dst);
}
ORVIK_API void flipHorizu16_wmuUnalign(const uint8_t* src, uint32_t widthBytes, uint8_t* dst, uint32_t vlen) {
    HWY_DYNAMIC_DISPATCH(orv::MirrorRowU16)(src, widthBytes, dst);
}
ORVIK_API void switchLine_wmuAlign(uint8_t* rowA, uint32_t widthBytes, uint8_t* rowB, uint32_t vlen) {
    HWY_DYNAMIC_DISPATCH(orv::SwapRows)(rowA, widthBytes, rowB);
}

}  // extern "C"
#endif
