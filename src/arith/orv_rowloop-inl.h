// Per-target row loop of the vector kernels over two sources and one
// destination. Include inside a Highway target (after <hwy/highway.h>, in a
// file compiled through <hwy/foreach_target.h>).
#if defined(ORV_ROWLOOP_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORV_ROWLOOP_INL_H_
#undef ORV_ROWLOOP_INL_H_
#else
#define ORV_ROWLOOP_INL_H_
#endif

#include <cstring>

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {

// Runs op over `rows` rows of `width` elements (strides in bytes):
// op(a, b, d) computes op.lanes() elements from and to the given pointers.
// The tail of a row goes through zeroed stack copies, so nothing outside the
// rows is read or written.
template <class TA, class TD, class Op>
HWY_INLINE void binaryRows(const TA* a, uint32_t aStride, const TA* b, uint32_t bStride, TD* d, uint32_t dStride,
                           uint32_t width, uint32_t rows, const Op& op) {
    const size_t n = op.lanes();
    for (uint32_t y = 0; y < rows; ++y) {
        const TA* pa = reinterpret_cast<const TA*>(reinterpret_cast<const uint8_t*>(a) + size_t(y) * aStride);
        const TA* pb = reinterpret_cast<const TA*>(reinterpret_cast<const uint8_t*>(b) + size_t(y) * bStride);
        TD* pd = reinterpret_cast<TD*>(reinterpret_cast<uint8_t*>(d) + size_t(y) * dStride);
        size_t x = 0;
        for (; x + 2 * n <= width; x += 2 * n) {
            op(pa + x, pb + x, pd + x);
            op(pa + x + n, pb + x + n, pd + x + n);
        }
        for (; x + n <= width; x += n) op(pa + x, pb + x, pd + x);
        if (x < width) {
            const size_t m = width - x;
            HWY_ALIGN TA ta[HWY_MAX_BYTES] = {}, tb[HWY_MAX_BYTES] = {};
            HWY_ALIGN TD td[HWY_MAX_BYTES];
            std::memcpy(ta, pa + x, m * sizeof(TA));
            std::memcpy(tb, pb + x, m * sizeof(TA));
            op(ta, tb, td);
            std::memcpy(pd + x, td, m * sizeof(TD));
        }
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#endif
