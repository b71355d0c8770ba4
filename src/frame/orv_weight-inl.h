// Constant factors of the vector kernels' products, included once per
// Highway target by a kernel file (after <hwy/highway.h>, inside no
// namespace):
//
//   Weight(d, k)   a vector of k that the compiler does not see as a
//                  constant, so that a product by it stays one multiply
//                  (GCC otherwise turns products by most constants into
//                  chains of shifts and additions, several times slower)
#if defined(ORV_FRAME_WEIGHT_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORV_FRAME_WEIGHT_INL_H_
#undef ORV_FRAME_WEIGHT_INL_H_
#else
#define ORV_FRAME_WEIGHT_INL_H_
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {

template <class D>
HWY_INLINE hwy::HWY_NAMESPACE::Vec<D> Weight(D d, hwy::HWY_NAMESPACE::TFromD<D> k) {
    hwy::HWY_NAMESPACE::Vec<D> v = hwy::HWY_NAMESPACE::Set(d, k);
#if HWY_ARCH_X86 && HWY_TARGET != HWY_SCALAR && defined(__GNUC__) && !defined(__clang__)
    asm("" : "+v"(v.raw));  // clang's assembler takes no such operand: it keeps its products as they are
#endif
    return v;
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#endif
