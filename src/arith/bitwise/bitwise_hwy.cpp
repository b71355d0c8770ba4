// Vector row kernels of the bitwise logic, dispatched per CPU.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/bitwise/bitwise_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "arith/orv_wmu_rows-inl.h"
#include "arith/bitwise/bitwise.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

struct AndV {
    template <class D, class V>
    HWY_INLINE V operator()(D, V a, V b) const { return hn::And(a, b); }
};
struct XorV {
    template <class D, class V>
    HWY_INLINE V operator()(D, V a, V b) const { return hn::Xor(a, b); }
};
struct OrV {
    template <class D, class V>
    HWY_INLINE V operator()(D, V a, V b) const { return hn::Or(a, b); }
};
struct NotV {  // of the first operand
    template <class D, class V>
    HWY_INLINE V operator()(D, V a, V) const { return hn::Not(a); }
};

void AndRow(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* d) { TwoSrcRow<uint8_t>(a, b, n, d, AndV()); }
void XorRow(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* d) { TwoSrcRow<uint8_t>(a, b, n, d, XorV()); }
void OrRow(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* d) { TwoSrcRow<uint8_t>(a, b, n, d, OrV()); }
void NotRow(const uint8_t* a, uint32_t n, uint8_t* d) { TwoSrcRow<uint8_t>(a, a, n, d, NotV()); }
void OrMaskedU8Row(const uint8_t* a, const uint8_t* b, const uint8_t* m, uint32_t n, uint8_t* d) {
    OrMaskedRow<uint8_t>(a, b, m, n, d);
}
void OrMaskedS32Row(const uint8_t* a, const uint8_t* b, const uint8_t* m, uint32_t n, uint8_t* d) {
    OrMaskedRow<uint32_t>(a, b, m, n, d);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(AndRow);
HWY_EXPORT(XorRow);
HWY_EXPORT(OrRow);
HWY_EXPORT(NotRow);
HWY_EXPORT(OrMaskedU8Row);
HWY_EXPORT(OrMaskedS32Row);
}  // namespace orv

using orv::bytes;

extern "C" {

ORVIK_API void BitwiseAndu8ZAligned_wmu_asm(const uint8_t* src1, const uint8_t* src2, uint32_t width,
                                            uint32_t src1Stride, uint8_t* dst, uint32_t vlen) {
    HWY_DYNAMIC_DISPATCH(orv::AndRow)(src1, src2, width, dst);
}

ORVIK_API void BitwiseXoru8ZAligned_wmu_asm(const uint8_t* src1, const uint8_t* src2, uint32_t width,
                                            uint32_t src1Stride, uint8_t* dst, uint32_t vlen) {
    HWY_DYNAMIC_DISPATCH(orv::XorRow)(src1, src2, width, dst);
}

ORVIK_API void BitwiseNotu8ZAligned_wmu_asm(const uint8_t* src, const uint8_t* srcAgain, uint32_t width,
                                            uint32_t srcStride, uint8_t* dst, uint32_t vlen) {
    HWY_DYNAMIC_DISPATCH(orv::NotRow)(src, width, dst);
}

ORVIK_API void BitwiseOru8ZAligned_wmu_asm(const uint8_t* src1, const uint8_t* src2, uint32_t width,
                                           uint32_t src1Stride, uint8_t* dst, uint32_t vlen) {
    HWY_DYNAMIC_DISPATCH(orv::OrRow)(src1, src2, width, dst);
}

ORVIK_API void BitwiseOru8withMaskZAligned_wmu_asm(const uint8_t* src1, const uint8_t* src2, uint32_t width,
                                                   const uint8_t* mask, uint8_t* dst, uint32_t vlen) {
    HWY_DYNAMIC_DISPATCH(orv::OrMaskedU8Row)(src1, src2, mask, width, dst);
}

ORVIK_API void BitwiseOrs32withMaskZAligned_wmu_asm(const int32_t* src1, const int32_t* src2, uint32_t width,
                                                    const uint8_t* mask, int32_t* dst, uint32_t vlen) {
    HWY_DYNAMIC_DISPATCH(orv::OrMaskedS32Row)(bytes(src1), bytes(src2), mask, width, bytes(dst));
}

}  // extern "C"
#endif  // HWY_ONCE
