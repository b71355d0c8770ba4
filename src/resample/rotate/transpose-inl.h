// Square byte-block transposes in registers, included once per Highway
// target by the vector kernels that need them (after <hwy/highway.h>,
// inside no namespace).
#if defined(ORV_RESAMPLE_TRANSPOSE_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORV_RESAMPLE_TRANSPOSE_INL_H_
#undef ORV_RESAMPLE_TRANSPOSE_INL_H_
#else
#define ORV_RESAMPLE_TRANSPOSE_INL_H_
#endif

#include <hwy/highway.h>

#include <cstddef>

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {

#if HWY_TARGET != HWY_SCALAR

// Transposes K vectors of K lanes by log2(K) perfect shuffles: row k of the
// result holds lane k of every input.
template <class D, size_t K>
HWY_INLINE void Transpose(D d, hwy::HWY_NAMESPACE::Vec<D> (&v)[K]) {
    namespace hn = hwy::HWY_NAMESPACE;
    for (size_t round = 1; round < K; round *= 2) {
        hn::Vec<D> t[K];
        for (size_t i = 0; i < K / 2; ++i) {
            t[2 * i] = hn::InterleaveLower(d, v[i], v[i + K / 2]);
            t[2 * i + 1] = hn::InterleaveUpper(d, v[i], v[i + K / 2]);
        }
        for (size_t i = 0; i < K; ++i) v[i] = t[i];
    }
}

#endif

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#endif  // ORV_RESAMPLE_TRANSPOSE_INL_H_
