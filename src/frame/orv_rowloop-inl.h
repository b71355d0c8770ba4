// The row loop of the vector kernels, included once per Highway target by a
// kernel file (after <hwy/highway.h>, inside no namespace).
//
//   RowLoop(n, op, out, in...)
//
// runs op over the n elements of one row: op.lanes() elements per call,
// two calls per step while whole steps fit, then one, then the last partial
// step through zeroed stack copies of its sources, of which only the row's
// elements are stored. So a kernel reads and writes exactly the elements of
// its rows, whatever their alignment and length, and the destination may be
// the first source. op(out, in...) loads op.lanes() elements from each
// source pointer and stores op.lanes() to out (LoadU/StoreU); the element
// types of the sources and of out may differ (a widening or narrowing op),
// each advancing by the same element index.
//
//   RowLoop2(n, op, out0, out1, in...)
//
// is the same walk for an op with two outputs (a deinterleave writing two
// planes in one pass): op(out0, out1, in...) stores op.lanes() elements to
// each output; the last partial step goes through zeroed stack copies of the
// sources and stack outputs, of which only the row's elements are stored.
#if defined(ORV_FRAME_ROWLOOP_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORV_FRAME_ROWLOOP_INL_H_
#undef ORV_FRAME_ROWLOOP_INL_H_
#else
#define ORV_FRAME_ROWLOOP_INL_H_
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Bytes of one stack copy of the partial step: room for a step of the
// widest native vector on the widest element of a 4x widening op.
inline constexpr size_t kRowLoopTailBytes = 4 * HWY_MAX_BYTES;

namespace detail {

template <class Op, class TD, class... TS, size_t... I>
HWY_INLINE void RowLoopTail(size_t m, const Op& op, TD* out, std::index_sequence<I...>, const TS*... in) {
    HWY_ALIGN uint8_t src[sizeof...(TS)][kRowLoopTailBytes] = {};
    HWY_ALIGN uint8_t dst[kRowLoopTailBytes];
    ((std::memcpy(src[I], in, m * sizeof(TS))), ...);
    op(reinterpret_cast<TD*>(dst), reinterpret_cast<const TS*>(src[I])...);
    std::memcpy(out, dst, m * sizeof(TD));
}

}  // namespace detail

template <class Op, class TD, class... TS>
HWY_INLINE void RowLoop(size_t n, const Op& op, TD* out, const TS*... in) {
    const size_t L = op.lanes();
    size_t x = 0;
    for (; x + 2 * L <= n; x += 2 * L) {
        op(out + x, (in + x)...);
        op(out + x + L, (in + x + L)...);
    }
    if (x + L <= n) {
        op(out + x, (in + x)...);
        x += L;
    }
    if (x < n) detail::RowLoopTail(n - x, op, out + x, std::index_sequence_for<TS...>{}, (in + x)...);
}

namespace detail {

// The last m < op.lanes() elements of a two-output row.
template <class Op, class TD0, class TD1, class... TS, size_t... I>
HWY_INLINE void RowLoop2Tail(size_t m, const Op& op, TD0* out0, TD1* out1, std::index_sequence<I...>,
                             const TS*... in) {
    HWY_ALIGN uint8_t staged[sizeof...(TS) + 2][kRowLoopTailBytes] = {};
    ((std::memcpy(staged[2 + I], in, m * sizeof(TS))), ...);
    op(reinterpret_cast<TD0*>(staged[0]), reinterpret_cast<TD1*>(staged[1]),
       reinterpret_cast<const TS*>(staged[2 + I])...);
    std::memcpy(out0, staged[0], m * sizeof(TD0));
    std::memcpy(out1, staged[1], m * sizeof(TD1));
}

}  // namespace detail

template <class Op, class TD0, class TD1, class... TS>
HWY_INLINE void RowLoop2(size_t n, const Op& op, TD0* out0, TD1* out1, const TS*... in) {
    const size_t L = op.lanes();
    const size_t whole = n / L * L;
    for (size_t x = 0; x < whole; x += L) op(out0 + x, out1 + x, (in + x)...);
    if (whole < n)
        detail::RowLoop2Tail(n - whole, op, out0 + whole, out1 + whole, std::index_sequence_for<TS...>{},
                             (in + whole)...);
}

// The common op: out = f(d, a, b, ...) lane by lane, every stream of type T.
template <class T, class F>
struct LanewiseOp {
    F f;
    hn::ScalableTag<T> d;
    size_t lanes() const { return hn::Lanes(d); }
    template <class... P>
    HWY_INLINE void operator()(T* out, const P*... in) const {
        hn::StoreU(f(d, hn::LoadU(d, in)...), d, out);
    }
};

// RowLoop over lanes of one type: out[i] = f(d, in0[i], in1[i], ...).
template <class T, class F, class... P>
HWY_INLINE void LanewiseRow(size_t n, F f, T* out, const P*... in) {
    RowLoop(n, LanewiseOp<T, F>{f, {}}, out, in...);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#endif  // per-target include guard
