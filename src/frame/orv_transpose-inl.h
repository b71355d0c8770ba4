// In-register transpose of square blocks, included once per Highway target
// by the vector kernels that need it (after <hwy/highway.h>, inside no
// namespace).
//
//   TransposeBlocks(d, v)
//
// takes K vectors v[0 .. K-1] of d, K being the lanes of one 128-bit block
// (16 bytes / lane size), and transposes each 128-bit block position on its
// own by log2(K) rounds of interleaving the rows (j, j + K/2): afterwards
// lane r of block b of v[i] is lane i of block b of the input v[r].
#if defined(ORV_FRAME_TRANSPOSE_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORV_FRAME_TRANSPOSE_INL_H_
#undef ORV_FRAME_TRANSPOSE_INL_H_
#else
#define ORV_FRAME_TRANSPOSE_INL_H_
#endif

#include <cstddef>

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {

#if HWY_TARGET != HWY_SCALAR

template <class D, size_t K>
HWY_INLINE void TransposeBlocks(D d, hwy::HWY_NAMESPACE::Vec<D> (&v)[K]) {
    namespace hn = hwy::HWY_NAMESPACE;
    static_assert(K * sizeof(hn::TFromD<D>) == 16, "one row per lane of a 128-bit block");
    for (size_t n = K; n > 1; n /= 2) {
        hn::Vec<D> t[K];
        for (size_t j = 0; j < K / 2; ++j) {
            t[2 * j] = hn::InterleaveLower(d, v[j], v[j + K / 2]);
            t[2 * j + 1] = hn::InterleaveUpper(d, v[j], v[j + K / 2]);
        }
        for (size_t j = 0; j < K; ++j) v[j] = t[j];
    }
}

#endif

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#endif  // ORV_FRAME_TRANSPOSE_INL_H_
