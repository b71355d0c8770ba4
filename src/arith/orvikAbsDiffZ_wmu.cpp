// Vector kernel of the 8-bit absolute difference, dispatched per CPU.
#include <cstring>

#undef HWY_TARGET_INCLUDE
// Computes absolute differences of single rows for u8, s32 and f32 with Highway, and picks the
// best compiled variant at run time. The include below compiles this source again for each CPU
// target, so this path must keep naming this very file. Code between the namespace macros exists
// once per target, while the HWY_ONCE part is built once and dispatches to it. The row functions
// process whole vectors and then a padded tail, using unaligned loads and stores on the caller's
// rows.
#define HWY_TARGET_INCLUDE "arith/orvikAbsDiffZ_wmu.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "orv_absdiff.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// One row: whole native vectors, then the tail through a stack vector so
// that nothing outside the row is read or written.
void AbsDiffRowU8(const uint8_t* a, const uint8_t* b, uint32_t width, uint8_t* d) {
    const hn::ScalableTag<uint8_t> du8;
    // Known only at run time on some targets, so loop bounds are written in terms of N.
    const size_t N = hn::Lanes(du8);
    size_t x = 0;
    // With N = 16 and width 120, this loop covers 96 bytes, the next one 16, and the tail the last
    // 8.
    for (; x + 2 * N <= width; x += 2 * N) {
        const auto a0 = hn::LoadU(du8, a + x), b0 = hn::LoadU(du8, b + x);
        const auto a1 = hn::LoadU(du8, a + x + N), b1 = hn::LoadU(du8, b + x + N);
        // Saturation makes one of the two differences zero, so OR yields the other. For 10 and 250
        // they are 0 and 240, giving 240 without widening to 16 bits.
        hn::StoreU(hn::Or(hn::SaturatedSub(a0, b0), hn::SaturatedSub(b0, a0)), du8, d + x);
        hn::StoreU(hn::Or(hn::SaturatedSub(a1, b1), hn::SaturatedSub(b1, a1)), du8, d + x + N);
    }
    for (; x + N <= width; x += N) {
        const auto va = hn::LoadU(du8, a + x), vb = hn::LoadU(du8, b + x);
        hn::StoreU(hn::Or(hn::SaturatedSub(va, vb), hn::SaturatedSub(vb, va)), du8, d + x);
    }
    if (x < width) {
        // HWY_MAX_BYTES is an upper bound for the vector size, so a full vector fits, and
        // HWY_ALIGN permits the aligned Load and Store. The zero padding yields zeros that are not
        // copied out.
        HWY_ALIGN uint8_t ta[HWY_MAX_BYTES] = {}, tb[HWY_MAX_BYTES] = {};
        const size_t n = width - x;
        std::memcpy(ta, a + x, n);
        std::memcpy(tb, b + x, n);
        const auto va = hn::Load(du8, ta), vb = hn::Load(du8, tb);
        hn::Store(hn::Or(hn::SaturatedSub(va, vb), hn::SaturatedSub(vb, va)), du8, ta);
        std::memcpy(d + x, ta, n);
    }
}

// 32-bit rows: s32 takes the difference modulo 2^32 and negates it when
// negative; f32 clears the sign bit of the difference. Tails go through a
// stack vector.
template <class D, class Op>
HWY_INLINE void rows32(D d, const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* out, Op op) {
    using T = hn::TFromD<D>;
    const size_t N = hn::Lanes(d);
    size_t x = 0;
    const T* pa = reinterpret_cast<const T*>(a);
    const T* pb = reinterpret_cast<const T*>(b);
    T* po = reinterpret_cast<T*>(out);
    // Four vectors are loaded before any is stored: the destination often
    // lies a multiple of 4 KiB from the sources.
    for (; x + 4 * N <= n; x += 4 * N) {
        const auto a0 = hn::LoadU(d, pa + x), a1 = hn::LoadU(d, pa + x + N);
        const auto a2 = hn::LoadU(d, pa + x + 2 * N), a3 = hn::LoadU(d, pa + x + 3 * N);
        const auto b0 = hn::LoadU(d, pb + x), b1 = hn::LoadU(d, pb + x + N);
        const auto b2 = hn::LoadU(d, pb + x + 2 * N), b3 = hn::LoadU(d, pb + x + 3 * N);
        hn::StoreU(op(a0, b0), d, po + x);
        hn::StoreU(op(a1, b1), d, po + x + N);
        hn::StoreU(op(a2, b2), d, po + x + 2 * N);
        hn::StoreU(op(a3, b3), d, po + x + 3 * N);
    }
    for (; x + N <= n; x += N) {
        const auto va = hn::LoadU(d, reinterpret_cast<const T*>(a) + x);
        const auto vb = hn::LoadU(d, reinterpret_cast<const T*>(b) + x);
        hn::StoreU(op(va, vb), d, reinterpret_cast<T*>(out) + x);
    }
    if (x < n) {
        HWY_ALIGN T ta[HWY_MAX_BYTES / sizeof(T)] = {}, tb[HWY_MAX_BYTES / sizeof(T)] = {};
        // Offsets and sizes are in bytes from here, since a, b and out are byte pointers while x
        // and n count elements.
        const size_t bytes = (n - x) * sizeof(T);
        std::memcpy(ta, a + x * sizeof(T), bytes);
        std::memcpy(tb, b + x * sizeof(T), bytes);
        hn::Store(op(hn::Load(d, ta), hn::Load(d, tb)), d, ta);
        std::memcpy(out + x * sizeof(T), ta, bytes);
    }
}

void AbsDiffRowS32(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* out) {
    const hn::ScalableTag<uint32_t> du;
    const hn::ScalableTag<int32_t> di;
    // Uses unsigned lanes for wrapping subtraction and a signed shift to spread the sign bit. For
    // 3 - 10, sign is all ones, the XOR gives 6 and subtracting sign gives 7. A difference of
    // 0x80000000 stays as it is, which reads as INT32_MIN.
    rows32(du, a, b, n, out, [&](auto va, auto vb) {
        const auto diff = hn::Sub(va, vb);
        const auto sign = hn::BitCast(du, hn::ShiftRight<31>(hn::BitCast(di, diff)));
        return hn::Sub(hn::Xor(diff, sign), sign);
    });
}

void AbsDiffRowF32(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* out) {
    const hn::ScalableTag<float> df;
    const hn::ScalableTag<uint32_t> du;
    rows32(df, a, b, n, out, [&](auto va, auto vb) {
        // Clearing the top bit also turns -0.0 into +0.0, and a NaN stays a NaN.
        return hn::BitCast(df, hn::And(hn::BitCast(du, hn::Sub(va, vb)), hn::Set(du, 0x7fffffffu)));
    });
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
// Builds the table of per-target variants that HWY_DYNAMIC_DISPATCH reads, so it must come before
// the calls below.
HWY_EXPORT(AbsDiffRowU8);
HWY_EXPORT(AbsDiffRowS32);
HWY_EXPORT(AbsDiffRowF32);

// Gives callers a typed signature; n counts elements, not bytes.
void absDiffRowS32(const int32_t* a, const int32_t* b, uint32_t n, int32_t* d) {
    HWY_DYNAMIC_DISPATCH(AbsDiffRowS32)(reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b), n,
                                        reinterpret_cast<uint8_t*>(d));
}
void absDiffRowF32(const float* a, const float* b, uint32_t n, float* d) {
    HWY_DYNAMIC_DISPATCH(AbsDiffRowF32)(reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b), n,
                                        reinterpret_cast<uint8_t*>(d));
}
}  // namespace orv

// Handles one row per call, so stride is not needed, and the vector length comes from the
// dispatched target instead of vlen.
extern "C" ORVIK_API void AbsDiffu8ZAligned_wmu_asm(const uint8_t* src1, const uint8_t* src2, uint32_t width,
                                                    uint32_t stride, uint8_t* dst, uint32_t vlen) {
    (void)stride;
    (void)vlen;
    HWY_DYNAMIC_DISPATCH(orv::AbsDiffRowU8)(src1, src2, width, dst);
}
#endif
