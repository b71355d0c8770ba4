// Warp kernels, dispatched per CPU: the perspective rows and the bilinear
// span of the clipped affine warp, one vector of 16.16 positions at a time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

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


// ---- perspective rows ----

// Positions are accumulated along the row in single precision, one pixel
// after the other, as the definition adds them; the divisions, the samples
// and the interpolation then run a vector of pixels at a time. The row's
// run (a sampled pixel followed by an outside one ends it while W keeps its
// sign) is applied afterwards from the per-pixel flags.
constexpr uint32_t kPerspChunk = 256;
enum : uint8_t { kInside = 1, kNegative = 2, kZeroW = 4 };

template <class D, class VI>
HWY_INLINE VI ByteAt(D d, VI g, VI shiftBits) {
    const hn::RebindToUnsigned<D> du;
    return hn::BitCast(d, hn::And(hn::Shr(hn::BitCast(du, g), hn::BitCast(du, shiftBits)), hn::Set(du, 0xFFu)));
}

// 16.16 bilinear of the four neighbours: the 64-bit rule
// (top (65536 - ay) + bottom ay + 2^31) >> 32 in 32-bit lanes, splitting
// top and bottom at bit 16.
template <class D, class V>
HWY_INLINE V Bilinear16(D d, V p00, V p01, V p10, V p11, V ax, V ay) {
    const hn::RebindToUnsigned<D> du;
    const V top = hn::Add(hn::ShiftLeft<16>(p00), hn::Mul(hn::Sub(p01, p00), ax));
    const V bot = hn::Add(hn::ShiftLeft<16>(p10), hn::Mul(hn::Sub(p11, p10), ax));
    const V ay1 = hn::Sub(hn::Set(d, 65536), ay);
    const V hiSum = hn::Add(hn::Mul(hn::ShiftRight<16>(top), ay1), hn::Mul(hn::ShiftRight<16>(bot), ay));
    const auto mask = hn::Set(du, 0xFFFFu);
    const auto lo = hn::Add(hn::Mul(hn::And(hn::BitCast(du, top), mask), hn::BitCast(du, ay1)),
                            hn::Mul(hn::And(hn::BitCast(du, bot), mask), hn::BitCast(du, ay)));
    return hn::ShiftRight<16>(hn::Add(hn::Add(hiSum, hn::BitCast(d, hn::ShiftRight<16>(lo))), hn::Set(d, 32768)));
}

void PerspRow(const PerspRowArgs& a, float dX, float dY, float dW) {
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> d;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const size_t N = hn::Lanes(d);
    const bool nearest = a.kind == 1;
    const uint32_t ch = a.kind == 2 ? 3 : 1, planes = a.kind == 3 ? 2 : 1, R = a.rows;
    const float lx = float((int64_t(a.srcWidth) - (nearest ? 0 : 1)) * 65536);
    const float ly = float((int64_t(a.srcHeight) - (nearest ? 0 : 1)) * 65536);
    const auto vlx = hn::Set(df, lx), vly = hn::Set(df, ly), fzero = hn::Zero(df), one = hn::Set(df, 1.f);
    const auto half = hn::Set(df, 32768.f);
    const auto lastBase = hn::Set(d, int32_t(a.srcWidth) - 4), lowMask = hn::Set(d, 0xFFFF);
    const auto outside = hn::Set(d, a.outside);
    // Two buffers of positions per row: the chains of additions of the next
    // chunk (of both rows, side by side) run beside the vector work of this one.
    HWY_ALIGN float pos[2][2][3][kPerspChunk];
    HWY_ALIGN uint8_t flags[kPerspChunk];
    HWY_ALIGN uint8_t vals[3][kPerspChunk];
    float X[2] = {a.X[0], a.X[1]}, Y[2] = {a.Y[0], a.Y[1]}, W[2] = {a.W[0], a.W[1]};
    bool seen[2] = {}, ended[2] = {}, neg[2] = {};
    auto chain = [&](uint32_t buf, uint32_t from, uint32_t to) {
        if (R == 2) {
            for (uint32_t i = from; i < to; ++i) {
                pos[buf][0][0][i] = X[0], pos[buf][0][1][i] = Y[0], pos[buf][0][2][i] = W[0];
                pos[buf][1][0][i] = X[1], pos[buf][1][1][i] = Y[1], pos[buf][1][2][i] = W[1];
                X[0] += dX, Y[0] += dY, W[0] += dW;
                X[1] += dX, Y[1] += dY, W[1] += dW;
            }
            return;
        }
        for (uint32_t i = from; i < to; ++i, X[0] += dX, Y[0] += dY, W[0] += dW)
            pos[buf][0][0][i] = X[0], pos[buf][0][1][i] = Y[0], pos[buf][0][2][i] = W[0];
    };
    chain(0, 0, uint32_t(std::min<uint64_t>(kPerspChunk, a.dstWidth)));
    for (uint64_t x0 = 0, cur = 0; x0 < a.dstWidth; x0 += kPerspChunk, cur ^= 1) {
        const uint32_t n = uint32_t(std::min<uint64_t>(kPerspChunk, a.dstWidth - x0));
        const uint32_t next = x0 + n < a.dstWidth ? uint32_t(std::min<uint64_t>(kPerspChunk, a.dstWidth - x0 - n)) : 0;
        uint32_t chained = 0;  // positions of the next chunk in the other buffer
        for (uint32_t r = 0; r < R; ++r) {
            float *xs = pos[cur][r][0], *ys = pos[cur][r][1], *ws = pos[cur][r][2];
            for (uint32_t i = n; i < hwy::RoundUpTo(n, N); ++i) xs[i] = ys[i] = ws[i] = -1.f;
            for (uint32_t i = 0; i < n; i += uint32_t(N)) {
                const uint32_t upTo = std::min(next, (r * n + i) / R + uint32_t(N));
                if (chained < upTo) {
                    chain(uint32_t(cur ^ 1), chained, upTo);
                    chained = upTo;
                }
                const auto w = hn::Load(df, ws + i);
                const auto inv = hn::Div(one, w);
                auto fx = hn::Mul(hn::Load(df, xs + i), inv), fy = hn::Mul(hn::Load(df, ys + i), inv);
                if (nearest) {
                    fx = hn::Add(fx, half);
                    fy = hn::Add(fy, half);
                }
                const auto in = hn::And(hn::And(hn::Ge(fx, fzero), hn::Ge(fy, fzero)),
                                        hn::And(hn::Lt(fx, vlx), hn::Lt(fy, vly)));
                const auto qx = hn::ConvertTo(d, hn::IfThenElseZero(in, fx));
                const auto qy = hn::ConvertTo(d, hn::IfThenElseZero(in, fy));
                const auto sx = hn::ShiftRight<16>(qx), sy = hn::ShiftRight<16>(qy);
                const auto ax = hn::And(qx, lowMask), ay = hn::And(qy, lowMask);
                const auto inI = hn::RebindMask(d, in);
                auto f = hn::IfThenElseZero(inI, hn::Set(d, kInside));
                f = hn::Or(f, hn::IfThenElseZero(hn::Lt(hn::BitCast(d, w), hn::Zero(d)), hn::Set(d, kNegative)));
                f = hn::Or(f, hn::IfThenElseZero(hn::RebindMask(d, hn::Eq(w, fzero)), hn::Set(d, kZeroW)));
                hn::Store(hn::DemoteTo(d8, f), d8, flags + i);
                for (uint32_t p = 0; p < planes; ++p) {
                    const int32_t* base = reinterpret_cast<const int32_t*>(a.src[p]);
                    const auto stride = hn::Set(d, int32_t(a.srcStride[p]));
                    const auto row0 = hn::Mul(sy, stride);
                    if (ch == 3) {
                        // Word A at the pixel holds c0 c1 c2 and the right
                        // neighbour's c0; word B two bytes on its c1 c2.
                        const auto off = hn::Add(row0, hn::Add(hn::Add(sx, sx), sx));
                        const auto two = hn::Set(d, 2);
                        const auto a0 = hn::GatherOffset(d, base, off);
                        const auto b0 = hn::GatherOffset(d, base, hn::Add(off, two));
                        const auto off1 = hn::Add(off, stride);
                        const auto a1 = hn::GatherOffset(d, base, off1);
                        const auto b1 = hn::GatherOffset(d, base, hn::Add(off1, two));
                        const auto s8 = hn::Set(d, 8), s16 = hn::Set(d, 16), s24 = hn::Set(d, 24), s0 = hn::Zero(d);
                        const hn::Vec<decltype(d)> p00[3] = {ByteAt(d, a0, s0), ByteAt(d, a0, s8), ByteAt(d, a0, s16)};
                        const hn::Vec<decltype(d)> p01[3] = {ByteAt(d, a0, s24), ByteAt(d, b0, s16), ByteAt(d, b0, s24)};
                        const hn::Vec<decltype(d)> p10[3] = {ByteAt(d, a1, s0), ByteAt(d, a1, s8), ByteAt(d, a1, s16)};
                        const hn::Vec<decltype(d)> p11[3] = {ByteAt(d, a1, s24), ByteAt(d, b1, s16), ByteAt(d, b1, s24)};
                        for (uint32_t c = 0; c < 3; ++c) {
                            const auto v = Bilinear16(d, p00[c], p01[c], p10[c], p11[c], ax, ay);
                            hn::Store(hn::DemoteTo(d8, hn::IfThenElse(inI, v, outside)), d8, vals[c] + i);
                        }
                        continue;
                    }
                    // The word starts at most 4 bytes before the row's end.
                    const auto b = hn::Min(sx, lastBase);
                    const auto sh0 = hn::ShiftLeft<3>(hn::Sub(sx, b));
                    const auto off = hn::Add(row0, b);
                    const auto g0 = hn::GatherOffset(d, base, off);
                    hn::Vec<decltype(d)> v;
                    if (nearest) {
                        v = ByteAt(d, g0, sh0);
                    } else {
                        const auto sh1 = hn::Add(sh0, hn::Set(d, 8));
                        const auto g1 = hn::GatherOffset(d, base, hn::Add(off, stride));
                        v = Bilinear16(d, ByteAt(d, g0, sh0), ByteAt(d, g0, sh1), ByteAt(d, g1, sh0),
                                       ByteAt(d, g1, sh1), ax, ay);
                    }
                    hn::Store(hn::DemoteTo(d8, hn::IfThenElse(inI, v, outside)), d8, vals[p] + i);
                }
            }
            // The row's run, then the bytes.
            if (!nearest) {
                for (uint32_t i = 0; i < n; ++i) {
                    const uint8_t fl = flags[i];
                    if (ended[r]) {
                        if (bool(fl & kNegative) == neg[r] || (fl & kZeroW)) {
                            if (fl & kInside)
                                for (uint32_t k = 0; k < planes * ch; ++k) vals[k][i] = a.outside;
                            continue;
                        }
                        ended[r] = seen[r] = false;
                    }
                    if (!(fl & kInside)) {
                        ended[r] = seen[r];
                        continue;
                    }
                    if (!seen[r]) neg[r] = fl & kNegative;
                    seen[r] = true;
                }
            }
            if (ch == 3) {
                uint8_t* o = a.dst[r][0] + size_t(x0) * 3;
                for (uint32_t i = 0; i < n; ++i, o += 3) {
                    o[0] = vals[0][i];
                    o[1] = vals[1][i];
                    o[2] = vals[2][i];
                }
            } else {
                for (uint32_t p = 0; p < planes; ++p) std::memcpy(a.dst[r][p] + x0, vals[p], n);
            }
        }
        chain(uint32_t(cur ^ 1), chained, next);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {

HWY_EXPORT(SpanBilinear);
HWY_EXPORT(PerspRow);

bool perspRowVec(const PerspRowArgs& a, float dX, float dY, float dW) {
    // Byte offsets of the gathers are 32-bit lanes; one-channel rows read
    // words that start at most 4 bytes before the row's end.
    const uint32_t ch = a.kind == 2 ? 3 : 1, planes = a.kind == 3 ? 2 : 1;
    if (a.srcWidth < 4 || a.srcWidth > kMaxFixedSource || a.srcHeight > kMaxFixedSource) return false;
    if (a.kind != 1 && a.srcHeight < 2) return false;  // nothing inside; the lower row does not exist
    for (uint32_t p = 0; p < planes; ++p)
        if (uint64_t(a.srcHeight - 1) * a.srcStride[p] + uint64_t(a.srcWidth) * ch > uint64_t(INT32_MAX)) return false;
    HWY_DYNAMIC_DISPATCH(PerspRow)(a, dX, dY, dW);
    return true;
}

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
