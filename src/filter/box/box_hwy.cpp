// The box filters' row kernel, dispatched per CPU: the separable sums of
// the frame's row engine with unit taps and the rounded reciprocal.
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter/box/box_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "filter/box/box.h"
#include "orv_nbhd_rows-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {


// Window sums stay below 2^16 (at most 121 x 255).
template <size_t R>
HWY_INLINE void BoxRowR(const BoxRow& b, const uint8_t* const* rows, uint8_t* dst) {
    const SepStage<R, uint8_t, uint16_t, uint8_t, kBoxTaps> st(SepFinish::Recip, 0, boxRecip(b.n));
    WindowRow(st, rows, b.width, 0, b.width, b.colEdge == Edge::Replicate, b.value, dst);
}

void Row(const BoxRow& b, const uint8_t* const* rows, uint8_t* dst) {
    switch (b.n) {
    case 3: return BoxRowR<1>(b, rows, dst);
    case 5: return BoxRowR<2>(b, rows, dst);
    default: return BoxRowR<5>(b, rows, dst);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(Row);

void boxRow(const BoxRow& b, const uint8_t* const* rows, uint8_t* dst) { HWY_DYNAMIC_DISPATCH(Row)(b, rows, dst); }

NbhdCall boxCall(const BoxRow& b, const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                 uint32_t height) {
    NbhdCall c;
    c.src = src;
    c.srcStride = srcStride;
    c.dst = dst;
    c.dstStride = dstStride;
    c.height = height;
    c.srcRowBytes = c.dstRowBytes = b.width;
    c.above = c.below = b.n / 2;
    c.rowEdge = b.colEdge;
    c.firstRow = 0;
    c.endRow = height;
    c.row = [](const void* ctx, const uint8_t* const* rows, uint8_t* d, uint32_t) {
        boxRow(*static_cast<const BoxRow*>(ctx), rows, d);
    };
    c.ctx = &b;
    return c;
}

}  // namespace orv
#endif  // HWY_ONCE
