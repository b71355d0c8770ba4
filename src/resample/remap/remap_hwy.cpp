// Remapping kernels dispatched per CPU: one row of the 8-bit nearest and
// bilinear sampling and of the RGBA8888 four-weight sampling, a vector of
// destination pixels at a time. Source pixels are picked from a window of
// rows in registers where the lanes' sources fit one, gathered elsewhere.
// Lanes whose 2x2 neighbourhood misses the image take the outside value;
// those whose neighbourhood straddles its edge (or whose 4-byte loads would
// pass its end) are sampled one by one by the shared rules of remap.h;
// targets without a fused vector multiply-add sample every pixel that way,
// so every target gives the same bytes.
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "resample/remap/remap_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "resample/remap/remap.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_NATIVE_FMA
// A non-negative sample rounded half up, exactly: trunc plus one when the
// fraction is at least one half.
template <class DF, class V>
HWY_INLINE hn::Vec<hn::RebindToSigned<DF>> RoundedOf(DF df, V v) {
    const hn::RebindToSigned<DF> di;
    const auto t = hn::ConvertTo(di, v);
    const auto up = hn::Ge(hn::Sub(v, hn::ConvertTo(df, t)), hn::Set(df, 0.5f));
    return hn::IfThenElse(hn::RebindMask(di, up), hn::Add(t, hn::Set(di, 1)), t);
}

// Smooth maps (rotations, scalings, lens corrections) send a vector of
// neighbouring destination pixels to a few neighbouring source rows: when
// the lanes' sources lie within kRows rows (and the row below them, for
// bilinear sampling) and one vector of bytes of each, the pixels are picked
// from those rows' bytes in registers, which costs far less than gathering
// them.
template <class DI>
struct RowWindow {
    using DU = hn::RebindToUnsigned<DI>;
    using VU = hn::Vec<DU>;
    static constexpr int32_t kRows = 4;
    const remap::Source& s;
    uint64_t total;  // bytes from the image's first pixel to one past its last
    RowWindow(const remap::Source& src, uint64_t bytes) : s(src), total(bytes) {}

    // The window of the lanes' sources (ix, iy), all inside the image, of
    // `pixelBytes` bytes a pixel: its first byte and the lanes' columns
    // (below `cols`) and rows (below kRows) in it; false when they do not
    // fit, or `rows` rows of `bytes` bytes of the window would pass the
    // image's end.
    template <class V>
    HWY_INLINE bool place(V ix, V iy, uint32_t pixelBytes, uint32_t cols, int32_t rows, uint64_t bytes,
                          const uint8_t*& w, VU& dx, VU& dy) const {
        const DI di;
        const DU du;
        const size_t N = hn::Lanes(di);
        const int32_t x0 = HWY_MIN(hn::GetLane(ix), hn::ExtractLane(ix, N - 1));
        const int32_t y0 = HWY_MIN(hn::GetLane(iy), hn::ExtractLane(iy, N - 1));
        const uint64_t first = uint64_t(y0) * s.stride + uint64_t(x0) * pixelBytes;
        if (first + uint64_t(rows - 1) * s.stride + bytes > total) return false;
        dx = hn::BitCast(du, hn::Sub(ix, hn::Set(di, x0)));
        dy = hn::BitCast(du, hn::Sub(iy, hn::Set(di, y0)));
        if (!hn::AllTrue(du, hn::And(hn::Lt(dx, hn::Set(du, cols)), hn::Lt(dy, hn::Set(du, uint32_t(kRows))))))
            return false;
        w = s.p + first;
        return true;
    }

    // Each lane's dword of row j of the window: the one of column dx with
    // the window's bytes from `skew` on.
    template <class Idx>
    HWY_INLINE VU dwords(const uint8_t* w, int32_t j, size_t skew, Idx idx) const {
        const hn::Repartition<uint8_t, DU> dbytes;
        return hn::TableLookupLanes(hn::BitCast(DU(), hn::LoadU(dbytes, w + size_t(j) * s.stride + skew)), idx);
    }

    // Nearest sampling: the bytes (ix, iy) to out; false (nothing written)
    // when they do not fit one window.
    template <class V>
    HWY_INLINE bool pick(V ix, V iy, uint8_t* out) const {
        const DU du;
        const uint8_t* w;
        VU dx, dy;
        const uint32_t n = uint32_t(hn::Lanes(du));
        if (!place(ix, iy, 1, 4 * n, kRows, 4 * n, w, dx, dy)) return false;
        const auto idx = hn::IndicesFromVec(du, hn::ShiftRight<2>(dx));
        auto v = dwords(w, 0, 0, idx);
        for (int32_t j = 1; j < kRows; ++j) v = hn::IfThenElse(hn::Eq(dy, hn::Set(du, uint32_t(j))), dwords(w, j, 0, idx), v);
        v = hn::And(hn::Shr(v, hn::ShiftLeft<3>(hn::And(dx, hn::Set(du, 3u)))), hn::Set(du, 255u));
        const hn::Rebind<uint8_t, DI> d8;
        hn::StoreU(hn::DemoteTo(d8, hn::BitCast(DI(), v)), d8, out);
        return true;
    }

    // Bilinear sampling: the byte pairs (ix, iy), (ix + 1, iy) in the low
    // 16 bits of t and (ix, iy + 1), (ix + 1, iy + 1) of u; false when they
    // do not fit one window. A pair at byte 3 of a dword is read from the
    // window two bytes on, where it is at byte 1.
    template <class V>
    HWY_INLINE bool pairs(V ix, V iy, V& t, V& u) const {
        const DU du;
        const uint8_t* w;
        VU dx, dy;
        const uint32_t n = uint32_t(hn::Lanes(du));
        if (!place(ix, iy, 1, 4 * n, kRows + 1, 4 * n + 2, w, dx, dy)) return false;
        const auto idx = hn::IndicesFromVec(du, hn::ShiftRight<2>(dx));
        const auto at = hn::And(dx, hn::Set(du, 3u));
        const auto skewed = hn::Eq(at, hn::Set(du, 3u));
        auto row = [&](int32_t j) { return hn::IfThenElse(skewed, dwords(w, j, 2, idx), dwords(w, j, 0, idx)); };
        VU top = row(0), bottom = row(1);
        for (int32_t j = 1; j <= kRows; ++j) {
            const VU r = j == 1 ? bottom : row(j);
            top = hn::IfThenElse(hn::Eq(dy, hn::Set(du, uint32_t(j))), r, top);
            if (j > 1) bottom = hn::IfThenElse(hn::Eq(dy, hn::Set(du, uint32_t(j - 1))), r, bottom);
        }
        const auto shift = hn::ShiftLeft<3>(hn::IfThenElse(skewed, hn::Set(du, 1u), at));
        t = hn::BitCast(DI(), hn::Shr(top, shift));
        u = hn::BitCast(DI(), hn::Shr(bottom, shift));
        return true;
    }

    // Four-byte pixels: (ix, iy), (ix + 1, iy), (ix, iy + 1), (ix + 1, iy + 1)
    // from a window two vectors wide; false when they do not fit one.
    template <class V>
    HWY_INLINE bool quads(V ix, V iy, V& g00, V& g01, V& g10, V& g11) const {
        const DU du;
        const uint32_t n = uint32_t(hn::Lanes(du));
        const uint8_t* w;
        VU dx, dy;
        if (!place(ix, iy, 4, 2 * n - 1, kRows + 1, 8 * n, w, dx, dy)) return false;
        const auto dx1 = hn::Add(dx, hn::Set(du, 1u)), lanes = hn::Set(du, n), last = hn::Set(du, n - 1);
        const auto idx0 = hn::IndicesFromVec(du, hn::And(dx, last)), idx1 = hn::IndicesFromVec(du, hn::And(dx1, last));
        const auto low0 = hn::Lt(dx, lanes), low1 = hn::Lt(dx1, lanes);
        VU l[kRows + 1], r[kRows + 1];
        for (int32_t j = 0; j <= kRows; ++j) {
            const VU a = dwords(w, j, 0, idx0), b = dwords(w, j, 4 * n, idx0);
            const VU c = dwords(w, j, 0, idx1), d = dwords(w, j, 4 * n, idx1);
            l[j] = hn::IfThenElse(low0, a, b);
            r[j] = hn::IfThenElse(low1, c, d);
        }
        VU a00 = l[0], a01 = r[0], a10 = l[1], a11 = r[1];
        for (int32_t j = 1; j <= kRows; ++j) {
            const auto here = hn::Eq(dy, hn::Set(du, uint32_t(j)));
            a00 = hn::IfThenElse(here, l[j], a00);
            a01 = hn::IfThenElse(here, r[j], a01);
            if (j + 1 <= kRows) {
                a10 = hn::IfThenElse(here, l[j + 1], a10);
                a11 = hn::IfThenElse(here, r[j + 1], a11);
            }
        }
        g00 = hn::BitCast(DI(), a00), g01 = hn::BitCast(DI(), a01);
        g10 = hn::BitCast(DI(), a10), g11 = hn::BitCast(DI(), a11);
        return true;
    }
};
#endif

void Bilinear8Row(const remap::Source& s, const float* mx, const float* my, uint32_t width, const remap::Border& b,
                  uint8_t* out) {
    uint32_t c = 0;
#if HWY_NATIVE_FMA
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const size_t N = hn::Lanes(df);
    // Offsets in 32 bits; images past 2^24 pixels a side stay scalar.
    // Lanes left out load at offset 0 (both rows): the image must hold them.
    const uint64_t total = uint64_t(s.h - 1) * s.stride + s.w;
    if (total < (uint64_t(1) << 31) && s.w < (1u << 24) && s.h < (1u << 24) && s.w >= 2 && s.h >= 2 &&
        total > 3ull + s.stride) {
        const auto zero = hn::Zero(df), minus1 = hn::Set(df, -1.f);
        const auto wLast = hn::Set(df, float(s.w - 1)), hLast = hn::Set(df, float(s.h - 1));
        const auto fill = hn::Set(di, int32_t(b.fill));
        const auto wm2 = hn::Set(df, float(s.w - 2)), hm2 = hn::Set(df, float(s.h - 2));
        const auto vstride = hn::Set(di, int32_t(s.stride));
        // Top-left offsets from which both rows' 4-byte loads stay in the image.
        const auto safeEnd = hn::Set(di, int32_t(int64_t(total) - 3 - int64_t(s.stride)));
        const int32_t* base = reinterpret_cast<const int32_t*>(s.p);
        const hn::Rebind<uint8_t, decltype(df)> d8;
        const RowWindow<decltype(di)> window(s, total);
        for (; c + N <= width; c += N) {
            auto x = hn::LoadU(df, mx + c), y = hn::LoadU(df, my + c);
            if (b.replicate) {
                x = hn::Min(hn::Max(hn::IfThenElseZero(hn::Eq(x, x), x), zero), wLast);
                y = hn::Min(hn::Max(hn::IfThenElseZero(hn::Eq(y, y), y), zero), hLast);
            }
            const auto fx0 = hn::Floor(x), fy0 = hn::Floor(y);
            // All four pixels inside: 0 <= ix <= w - 2, 0 <= iy <= h - 2.
            auto inner = hn::And(hn::And(hn::Ge(fx0, zero), hn::Le(fx0, wm2)), hn::And(hn::Ge(fy0, zero), hn::Le(fy0, hm2)));
            const auto ix = hn::ConvertTo(di, hn::IfThenElseZero(inner, fx0));
            const auto iy = hn::ConvertTo(di, hn::IfThenElseZero(inner, fy0));
            auto off = hn::Add(hn::Mul(iy, vstride), ix);
            const auto safe = hn::Lt(off, safeEnd);
            const auto use = hn::And(hn::RebindMask(di, inner), safe);
            off = hn::IfThenElseZero(use, off);
            hn::Vec<decltype(di)> t, u;
            if (!(hn::AllTrue(di, use) && window.pairs(ix, iy, t, u))) {
                t = hn::GatherOffset(di, base, off);
                u = hn::GatherOffset(di, base, hn::Add(off, vstride));
            }
            const auto m = hn::Set(di, 255);
            const auto p00 = hn::ConvertTo(df, hn::And(t, m)), p01 = hn::ConvertTo(df, hn::And(hn::ShiftRight<8>(t), m));
            const auto p10 = hn::ConvertTo(df, hn::And(u, m)), p11 = hn::ConvertTo(df, hn::And(hn::ShiftRight<8>(u), m));
            const auto fx = hn::Sub(x, fx0), fy = hn::Sub(y, fy0);
            const auto top = hn::MulAdd(fx, hn::Sub(p01, p00), p00);
            const auto bottom = hn::MulAdd(fx, hn::Sub(p11, p10), p10);
            const auto v = RoundedOf(df, hn::MulAdd(fy, hn::Sub(bottom, top), top));
            if (hn::AllTrue(di, use)) {
                hn::StoreU(hn::DemoteTo(d8, v), d8, out + c);
                continue;
            }
            // Lanes whose neighbourhood misses the image (NaN included) take
            // the outside value; those at its edges are sampled one by one.
            const auto near = hn::And(hn::And(hn::Ge(fx0, minus1), hn::Le(fx0, wLast)),
                                      hn::And(hn::Ge(fy0, minus1), hn::Le(fy0, hLast)));
            const auto edge = hn::AndNot(use, hn::RebindMask(di, near));
            hn::StoreU(hn::DemoteTo(d8, hn::IfThenElse(use, v, fill)), d8, out + c);
            if (hn::AllFalse(di, edge)) continue;
            uint8_t mb[8] = {};
            hn::StoreMaskBits(di, edge, mb);
            for (size_t k = 0; k < N; ++k)
                if (mb[k / 8] >> (k % 8) & 1) out[c + k] = remap::sampleBilinear8(s, mx[c + k], my[c + k], b);
        }
    }
#endif
    for (; c < width; ++c) out[c] = remap::sampleBilinear8(s, mx[c], my[c], b);
}

void Nearest8Row(const remap::Source& s, const float* mx, const float* my, uint32_t width, const remap::Border& b,
                 uint8_t* out) {
    uint32_t c = 0;
#if HWY_NATIVE_FMA
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const hn::Rebind<uint8_t, decltype(df)> d8;
    const size_t N = hn::Lanes(df);
    // Lanes left out load at offset 0: the image must hold four bytes.
    const uint64_t total = uint64_t(s.h - 1) * s.stride + s.w;
    if (total < (uint64_t(1) << 31) && s.w < (1u << 24) && s.h < (1u << 24) && total > 3) {
        const auto zero = hn::Zero(df), half = hn::Set(df, 0.5f), one = hn::Set(df, 1.f), minus1 = hn::Set(df, -1.f);
        const auto wf = hn::Set(df, float(s.w)), hf = hn::Set(df, float(s.h));
        const auto wLast = hn::Set(df, float(s.w - 1)), hLast = hn::Set(df, float(s.h - 1));
        const auto vstride = hn::Set(di, int32_t(s.stride)), safeEnd = hn::Set(di, int32_t(int64_t(total) - 3));
        const auto fill = hn::Set(di, int32_t(b.fill)), m = hn::Set(di, 255);
        const int32_t* base = reinterpret_cast<const int32_t*>(s.p);
        HWY_ALIGN int32_t r32[hn::MaxLanes(di)];
        const RowWindow<decltype(di)> window(s, total);
        // Half away from zero, exactly: trunc(|v|) plus one for a fraction of
        // at least one half, with the sign of v; NaN -1.
        auto nearest = [&](decltype(zero) v) {
            const auto a = hn::Abs(v), t = hn::Trunc(a);
            const auto r = hn::IfThenElse(hn::Ge(hn::Sub(a, t), half), hn::Add(t, one), t);
            return hn::IfThenElse(hn::Eq(v, v), hn::IfThenElse(hn::Lt(v, zero), hn::Neg(r), r), minus1);
        };
        for (; c + N <= width; c += N) {
            auto cx = nearest(hn::LoadU(df, mx + c)), cy = nearest(hn::LoadU(df, my + c));
            if (b.replicate) {
                cx = hn::Min(hn::Max(cx, zero), wLast);
                cy = hn::Min(hn::Max(cy, zero), hLast);
            }
            const auto in = hn::RebindMask(di, hn::And(hn::And(hn::Ge(cx, zero), hn::Lt(cx, wf)),
                                                       hn::And(hn::Ge(cy, zero), hn::Lt(cy, hf))));
            if (hn::AllTrue(di, in) && window.pick(hn::ConvertTo(di, cx), hn::ConvertTo(di, cy), out + c)) continue;
            auto off = hn::Add(hn::Mul(hn::ConvertTo(di, hn::IfThenElseZero(hn::RebindMask(df, in), cy)), vstride),
                               hn::ConvertTo(di, hn::IfThenElseZero(hn::RebindMask(df, in), cx)));
            const auto safe = hn::Lt(off, safeEnd);
            off = hn::IfThenElseZero(hn::And(in, safe), off);
            const auto v = hn::IfThenElse(in, hn::And(hn::GatherOffset(di, base, off), m), fill);
            if (hn::AllTrue(di, hn::Or(hn::Not(in), safe))) {
                hn::StoreU(hn::DemoteTo(d8, v), d8, out + c);
                continue;
            }
            hn::Store(v, di, r32);
            for (size_t k = 0; k < N; ++k) out[c + k] = uint8_t(r32[k]);
            // Lanes whose 4-byte load would pass the image's end, one by one.
            uint8_t mb[8] = {};
            hn::StoreMaskBits(di, hn::AndNot(safe, in), mb);
            for (size_t k = 0; k < N; ++k)
                if (mb[k / 8] >> (k % 8) & 1) out[c + k] = remap::sampleNearest8(s, mx[c + k], my[c + k], b);
        }
    }
#endif
    for (; c < width; ++c) out[c] = remap::sampleNearest8(s, mx[c], my[c], b);
}

void FourWeightRow(const remap::Source& s, const float* mx, const float* my, uint32_t width, uint8_t* out) {
    uint32_t c = 0;
#if HWY_NATIVE_FMA
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const size_t N = hn::Lanes(df);
    const uint64_t total = uint64_t(s.h - 1) * s.stride + 4ull * s.w;
    if (total < (uint64_t(1) << 31) && s.w < (1u << 22) && s.h < (1u << 24)) {
        const auto zero = hn::Zero(df), one = hn::Set(df, 1.f), minus1 = hn::Set(df, -1.f);
        const auto wf = hn::Set(df, float(s.w)), hf = hn::Set(df, float(s.h));
        const auto wm1 = hn::Set(df, float(s.w) - 1.f), hm1 = hn::Set(df, float(s.h) - 1.f);
        const auto vstride = hn::Set(di, int32_t(s.stride)), four = hn::Set(di, 4), m = hn::Set(di, 255);
        const int32_t* base = reinterpret_cast<const int32_t*>(s.p);
        const RowWindow<decltype(di)> window(s, total);
        for (; c + N <= width; c += N) {
            const auto x = hn::LoadU(df, mx + c), y = hn::LoadU(df, my + c);
            const auto fx0 = hn::Floor(x), fy0 = hn::Floor(y);
            // Columns ix and ix + 1, rows iy and iy + 1 inside (NaN: none).
            const auto cx0 = hn::And(hn::Ge(fx0, zero), hn::Lt(fx0, wf)), cx1 = hn::And(hn::Ge(fx0, minus1), hn::Lt(fx0, wm1));
            const auto cy0 = hn::And(hn::Ge(fy0, zero), hn::Lt(fy0, hf)), cy1 = hn::And(hn::Ge(fy0, minus1), hn::Lt(fy0, hm1));
            const auto any = hn::And(hn::Or(cx0, cx1), hn::Or(cy0, cy1));
            const auto ix = hn::ConvertTo(di, hn::IfThenElseZero(any, fx0)), iy = hn::ConvertTo(di, hn::IfThenElseZero(any, fy0));
            const auto off = hn::Add(hn::Mul(iy, vstride), hn::Mul(ix, four));
            auto gather = [&](decltype(cx0) in, decltype(off) o) {
                return hn::GatherOffset(di, base, hn::IfThenElseZero(hn::RebindMask(di, in), o));
            };
            const auto in00 = hn::And(cx0, cy0), in01 = hn::And(cx1, cy0), in10 = hn::And(cx0, cy1), in11 = hn::And(cx1, cy1);
            hn::Vec<decltype(di)> g00, g01, g10, g11;
            if (!(hn::AllTrue(df, hn::And(in00, in11)) && window.quads(ix, iy, g00, g01, g10, g11))) {
                g00 = gather(in00, off), g01 = gather(in01, hn::Add(off, four));
                g10 = gather(in10, hn::Add(off, vstride)), g11 = gather(in11, hn::Add(hn::Add(off, vstride), four));
            }
            const auto fx = hn::Sub(x, fx0), fy = hn::Sub(y, fy0);
            const auto w00 = hn::Mul(hn::Sub(one, fx), hn::Sub(one, fy)), w01 = hn::Mul(fx, hn::Sub(one, fy));
            const auto w10 = hn::Mul(hn::Sub(one, fx), fy), w11 = hn::Mul(fx, fy);
            auto packed = hn::Zero(di);
            for (int k = 0; k < 4; ++k) {
                auto chan = [&](decltype(g00) g) { return hn::ConvertTo(df, hn::And(hn::ShiftRightSame(g, 8 * k), m)); };
                auto a = hn::IfThenElseZero(in00, hn::Mul(chan(g00), w00));
                a = hn::IfThenElse(in01, hn::MulAdd(chan(g01), w01, a), a);
                a = hn::IfThenElse(in10, hn::MulAdd(chan(g10), w10, a), a);
                a = hn::IfThenElse(in11, hn::MulAdd(chan(g11), w11, a), a);
                packed = hn::Or(packed, hn::ShiftLeftSame(hn::And(RoundedOf(df, a), m), 8 * k));
            }
            hn::StoreU(hn::BitCast(di, packed), di, reinterpret_cast<int32_t*>(out + 4 * size_t(c)));
        }
    }
#endif
    for (; c < width; ++c) remap::sampleFourWeight(s, mx[c], my[c], 4, out + 4 * size_t(c));
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(Bilinear8Row);
HWY_EXPORT(FourWeightRow);
HWY_EXPORT(Nearest8Row);
void remap::nearest8Row(const Source& s, const float* mx, const float* my, uint32_t width, const Border& b,
                        uint8_t* out) {
    HWY_DYNAMIC_DISPATCH(Nearest8Row)(s, mx, my, width, b, out);
}
void remap::bilinear8Row(const Source& s, const float* mx, const float* my, uint32_t width, const Border& b,
                         uint8_t* out) {
    HWY_DYNAMIC_DISPATCH(Bilinear8Row)(s, mx, my, width, b, out);
}
void remap::fourWeightRow(const Source& s, const float* mx, const float* my, uint32_t width, uint8_t* out) {
    HWY_DYNAMIC_DISPATCH(FourWeightRow)(s, mx, my, width, out);
}
}  // namespace orv
#endif  // HWY_ONCE
