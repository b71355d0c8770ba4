// Warp kernels, dispatched per CPU: the bilinear span of the clipped affine
// warp, one vector of 16.16 positions at a time.
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "resample/warp/warp_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "resample/warp/warp.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Whole vectors of the span; returns the pixels written. The four
// neighbours come from two 4-byte gathers per row whose start is held at
// most 4 bytes before the row's end, so no load leaves the row.
uint32_t SpanBilinear(const ClipSpan& s, int32_t x, int32_t y, int32_t dx, int32_t dy, uint8_t* out,
                      uint32_t count) {
    const hn::ScalableTag<int32_t> d;
    const hn::RebindToUnsigned<decltype(d)> du;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const size_t N = hn::Lanes(d);
    const auto k = hn::Iota(d, 0);
    auto vx = hn::Add(hn::Set(d, x), hn::Mul(k, hn::Set(d, dx)));
    auto vy = hn::Add(hn::Set(d, y), hn::Mul(k, hn::Set(d, dy)));
    const auto stepX = hn::Set(d, int32_t(uint32_t(dx) * uint32_t(N)));
    const auto stepY = hn::Set(d, int32_t(uint32_t(dy) * uint32_t(N)));
    const auto zero = hn::Zero(d), xLim = hn::Set(d, s.xLimit), yLim = hn::Set(d, s.yLimit);
    const auto lastBase = hn::Set(d, int32_t(s.srcWidth - 4)), lastY = hn::Set(d, int32_t(s.srcHeight - 1));
    const auto stride = hn::Set(d, int32_t(s.srcStride)), lowMask = hn::Set(d, 0xFFFF);
    const auto byte = hn::Set(du, 0xFFu);
    const auto one = hn::Set(d, 1), three = hn::Set(d, 3);
    const int32_t* base = reinterpret_cast<const int32_t*>(s.src);
    uint32_t i = 0;
    for (; i + N <= count; i += N) {
        const auto cx = hn::Min(hn::Max(vx, zero), xLim), cy = hn::Min(hn::Max(vy, zero), yLim);
        const auto sx = hn::ShiftRight<16>(cx), sy = hn::ShiftRight<16>(cy);
        const auto fx = hn::And(cx, lowMask), fy = hn::And(cy, lowMask);
        const auto b = hn::Min(sx, lastBase);
        const auto sh0 = hn::BitCast(du, hn::ShiftLeft<3>(hn::Sub(sx, b)));
        const auto sh1 = hn::BitCast(du, hn::ShiftLeft<3>(hn::Min(hn::Add(hn::Sub(sx, b), one), three)));
        const auto off0 = hn::Add(hn::Mul(sy, stride), b);
        const auto off1 = hn::Add(hn::Mul(hn::Min(hn::Add(sy, one), lastY), stride), b);
        const auto g0 = hn::BitCast(du, hn::GatherOffset(d, base, off0));
        const auto g1 = hn::BitCast(du, hn::GatherOffset(d, base, off1));
        const auto p00 = hn::BitCast(d, hn::And(hn::Shr(g0, sh0), byte));
        const auto p01 = hn::BitCast(d, hn::And(hn::Shr(g0, sh1), byte));
        const auto p10 = hn::BitCast(d, hn::And(hn::Shr(g1, sh0), byte));
        const auto p11 = hn::BitCast(d, hn::And(hn::Shr(g1, sh1), byte));
        const auto r256 = hn::Set(d, 256), r32k = hn::Set(d, 32768), r64 = hn::Set(d, 64);
        const auto top = hn::Add(hn::ShiftLeft<7>(p00), hn::ShiftRight<9>(hn::Add(hn::Mul(hn::Sub(p01, p00), fx), r256)));
        const auto bot = hn::Add(hn::ShiftLeft<7>(p10), hn::ShiftRight<9>(hn::Add(hn::Mul(hn::Sub(p11, p10), fx), r256)));
        const auto v = hn::ShiftRight<7>(
            hn::Add(hn::Add(top, r64), hn::ShiftRight<16>(hn::Add(hn::Mul(hn::Sub(bot, top), fy), r32k))));
        hn::StoreU(hn::DemoteTo(d8, v), d8, out + i);
        vx = hn::Add(vx, stepX);
        vy = hn::Add(vy, stepY);
    }
    return i;
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {

HWY_EXPORT(SpanBilinear);

bool clippedSpanBilinearVec(const ClipSpan& s, int32_t x, int32_t y, int32_t dx, int32_t dy, uint8_t* out,
                            uint32_t count) {
    // Byte offsets of the gathers are 32-bit lanes.
    if (s.srcWidth < 4 || uint64_t(s.srcHeight - 1) * s.srcStride + s.srcWidth > uint64_t(INT32_MAX)) return false;
    const uint32_t done = HWY_DYNAMIC_DISPATCH(SpanBilinear)(s, x, y, dx, dy, out, count);
    if (done < count)
        clippedSpanBilinearC(s, int32_t(uint32_t(x) + done * uint32_t(dx)), int32_t(uint32_t(y) + done * uint32_t(dy)),
                             dx, dy, out + done, count - done);
    return true;
}

}  // namespace orv
#endif  // HWY_ONCE
