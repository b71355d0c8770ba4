// Fuzz target of the features area: each input is one call of one exported
// function of include/orvik/features/, drawn by the adapter of its signature
// shape (fuzz/kit.h says what is checked around the call). An input selects
// its entry by index. The table keeps a section per family, and an entry
// added inside it moves the later ones: the seed corpus is then written
// again (fuzz/make-corpus).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "kit.h"
#include "orvik.h"

namespace {

using namespace fz;

// ---- lkflow ----

// A feature position: mostly inside or near a w x h image, sometimes any
// float (NaN, infinities and huge values among them).
float lkPosition(Call& c, uint32_t extent) {
    if (c.chance(12)) return c.value<float>();
    return float(int32_t(c.in.below(extent + 40)) - 20) + float(c.in.byte()) / 256.f;
}

// The trackers: F(src1, src2, w, h, [stride,] pyr1, pyr2, ...) over a
// pyramid of 0..3 levels of halved sizes (level 0 the images themselves,
// every level its own fenced plane), up to 12 features, windows -1..31,
// iteration caps, criteria and epsilons hostile at times. Form 1: the first
// version and the f32 entry (packed levels); 2: _v2; 3: _v3. Half the calls
// get 128-byte aligned images and strides (the fixed-point and vector paths).
template <int Form>
struct LkTrack {
    template <auto F>
    static void call(Call& c) {
        const bool v1 = Form == 1;
        const bool al = c.chance(2);
        const uint32_t w = 1 + c.in.below(al ? 160 : 200), h = 1 + c.in.below(120);
        const uint32_t stride = v1 ? (al ? (w + 7) / 8 * 8 : w) : al ? (w + 127) / 128 * 128 : w + c.in.below(9);
        const Img io{.align = al ? 128u : 0u};
        auto s1 = c.src<u8>(w, h, stride, io);
        auto s2 = c.src<u8>(w, h, stride, io);
        uint32_t L = c.in.below(4);
        while (L > 1 && ((w >> (L - 1)) == 0 || (h >> (L - 1)) == 0)) --L;
        std::vector<Ref<const u8>> lv1, lv2;
        std::vector<uint32_t> lst;
        for (uint32_t l = 1; l < L; ++l) {
            const uint32_t lw = w >> l, lh = h >> l;
            const uint32_t ls = v1 ? lw : lw + (c.chance(3) ? c.in.below(9) : 0);
            lst.push_back(ls);
            lv1.push_back(c.src<u8>(lw, lh, ls));
            lv2.push_back(c.src<u8>(lw, lh, ls));
        }
        const uint32_t n = c.in.below(13);
        std::vector<float> xy(2 * size_t(n)), est(2 * size_t(n));
        for (uint32_t i = 0; i < n; ++i) {
            xy[2 * i] = lkPosition(c, w), xy[2 * i + 1] = lkPosition(c, h);
            est[2 * i] = xy[2 * i] + float(int32_t(c.in.below(9)) - 4);
            est[2 * i + 1] = xy[2 * i + 1] + float(int32_t(c.in.below(9)) - 4);
        }
        auto fxy = c.array<f32>(2 * size_t(n), false);
        auto fest = c.array<f32>(2 * size_t(n), false);
        auto fout = c.array<f32>(2 * size_t(n), true);
        auto fst = c.array<s32>(n, true);
        const int32_t ww = int32_t(c.in.below(33)) - 1;
        const int32_t wh = c.chance(4) ? int32_t(c.in.below(33)) - 1 : ww;
        const int32_t iters = c.chance(8) ? c.value<int32_t>() : int32_t(c.in.below(40)) - 2;
        const int32_t crit = c.chance(8) ? c.value<int32_t>() : int32_t(c.in.below(4));
        const float eps = c.chance(4) ? c.value<float>() : float(c.in.below(24)) / 2.f;
        const int32_t useEst = int32_t(c.in.below(2));
        c.callWith([&] {
            if (n) {
                std::memcpy(fxy.p(), xy.data(), sizeof(float) * xy.size());
                std::memcpy(fest.p(), est.data(), sizeof(float) * est.size());
            }
            if constexpr (v1) {
                std::vector<orvPyrLevel> p1(L), p2(L);
                if (L) p1[0] = {const_cast<u8*>(s1.p()), w, h}, p2[0] = {const_cast<u8*>(s2.p()), w, h};
                for (uint32_t l = 1; l < L; ++l) {
                    p1[l] = {const_cast<u8*>(lv1[l - 1].p()), w >> l, h >> l};
                    p2[l] = {const_cast<u8*>(lv2[l - 1].p()), w >> l, h >> l};
                }
                F(s1.p(), s2.p(), w, h, p1.data(), p2.data(), nullptr, nullptr, fxy.p(), fout.p(), fst.p(),
                  int32_t(n), ww, wh, iters, int32_t(L), 0.f, 0.f, 0.f, 0);
            } else {
                std::vector<orvPyrLevel_v2> p1(L), p2(L);
                if (L) p1[0] = {const_cast<u8*>(s1.p()), w, h, stride}, p2[0] = {const_cast<u8*>(s2.p()), w, h, stride};
                for (uint32_t l = 1; l < L; ++l) {
                    p1[l] = {const_cast<u8*>(lv1[l - 1].p()), w >> l, h >> l, lst[l - 1]};
                    p2[l] = {const_cast<u8*>(lv2[l - 1].p()), w >> l, h >> l, lst[l - 1]};
                }
                if constexpr (Form == 2)
                    return F(s1.p(), s2.p(), w, h, stride, p1.data(), p2.data(), fxy.p(), fout.p(), fst.p(),
                             int32_t(n), ww, wh, iters, int32_t(L));
                else
                    return F(s1.p(), s2.p(), w, h, stride, p1.data(), p2.data(), fxy.p(),
                             useEst ? fest.p() : nullptr, fout.p(), fst.p(), int32_t(n), ww, wh, int32_t(L), crit,
                             iters, eps, useEst);
            }
        });
    }
};

// getRectSubPix_asm(level, dst, w, h, n, n, cx, cy, stride): patches of 7, 9
// and 11 anywhere around a level of at least one pixel.
struct LkSubPix {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = 1 + c.in.below(64), h = 1 + c.in.below(48);
        const uint32_t st = w + c.in.below(9);
        auto lv = c.src<u8>(w, h, st);
        const uint32_t n = 7 + 2 * c.in.below(3);
        auto d = c.array<s32>(size_t(n) * (n + 1), true);
        const int32_t cx = c.chance(4) ? c.value<int32_t>() : int32_t(c.in.below((w + 30) << 16)) - (15 << 16);
        const int32_t cy = c.chance(4) ? c.value<int32_t>() : int32_t(c.in.below((h + 30) << 16)) - (15 << 16);
        c.call(F, lv, d, w, h, n, n, cx, cy, st);
    }
};
// calcIxIy_asm(patch, Ix, Iy, winW), winW 7 or 9.
struct LkDerivatives {
    template <auto F>
    static void call(Call& c) {
        const uint32_t win = c.chance(2) ? 7 : 9;
        auto p = c.array<s32>(size_t(win + 2) * (win + 3), false);
        auto ix = c.array<s32>(size_t(win) * (win + 1), true);
        auto iy = c.array<s32>(size_t(win) * (win + 1), true);
        c.call(F, p, ix, iy, win);
    }
};
// calcbxbyGxGy_asm / calcbxby_asm over up to 9 x 9 values.
struct LkSums {
    template <auto F>
    static void call(Call& c) {
        const uint32_t wm1 = c.in.below(9), hm1 = c.in.below(9);
        const uint32_t si = wm1 + 1 + c.in.below(4), so = wm1 + 1 + c.in.below(4);
        const size_t rowsO = size_t(hm1) * so + wm1 + 1;
        auto I = c.array<s32>(size_t(hm1) * si + wm1 + 1, false);
        auto J = c.array<s32>(std::max<size_t>(rowsO, 5), true);
        auto ix = c.array<s32>(rowsO, false);
        auto iy = c.array<s32>(rowsO, false);
        c.call(F, I, J, ix, iy, wm1, hm1, si, so);
    }
};

// The vector tracker's kernels, rows Pitch values apart: patches of up to
// Pitch - 1 columns anywhere around a level; derivatives of windows up to
// Pitch - 3; sums over up to Pitch - 1 columns of any 16-bit values.
template <uint32_t Pitch>
struct LkSubPix16 {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = 1 + c.in.below(64), h = 1 + c.in.below(48), st = w + c.in.below(9);
        auto lv = c.src<u8>(w, h, st);
        const uint32_t W = 1 + c.in.below(Pitch - 1), H = 1 + c.in.below(31);
        auto d = c.array<s16>(size_t(H - 1) * Pitch + W, true);
        const int32_t cx = c.chance(4) ? c.value<int32_t>() : int32_t(c.in.below((w + 30) << 16)) - (15 << 16);
        const int32_t cy = c.chance(4) ? c.value<int32_t>() : int32_t(c.in.below((h + 30) << 16)) - (15 << 16);
        c.call(F, lv, d, w, h, W, H, cx, cy, st);
    }
};
template <uint32_t Pitch>
struct LkDerivatives16 {
    template <auto F>
    static void call(Call& c) {
        const uint32_t win = 1 + c.in.below(Pitch - 3);
        auto p = c.array<s16>(size_t(win + 1) * Pitch + win + 2, false);
        auto ix = c.array<s16>(size_t(win - 1) * Pitch + win, true);
        auto iy = c.array<s16>(size_t(win - 1) * Pitch + win, true);
        c.call(F, p, ix, iy, win);
    }
};
template <uint32_t Pitch, int Results>
struct LkSums16 {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = 1 + c.in.below(Pitch - 1), h = 1 + c.in.below(31);
        const size_t n = size_t(h - 1) * Pitch + w;
        auto I = c.array<s16>(n, false);
        auto J = c.array<s16>(n, false);
        auto ix = c.array<s16>(n, false);
        auto iy = c.array<s16>(n, false);
        auto r = c.array<s32>(Results, true);
        c.call(F, I, J, ix, iy, w, h, r);
    }
};

// ---- bmflow ----

// orvTrackBMOpticalFlow16x16u8: images of 1..200 x 1..160 at one stride, a
// region mostly valid (sometimes inverted, too small or outside), shifts
// 0..33, searches up to +-24 in steps 0..4; the arrays hold one entry per
// grid block. The refused geometries must return 2 untouched.
struct BmTrack {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = 1 + c.in.below(200), h = 1 + c.in.below(160);
        const uint32_t st = w + (c.chance(2) ? c.in.below(40) : 0);
        auto a = c.src<u8>(w, h, st);
        auto b = c.src<u8>(w, h, st);
        uint32_t l = c.in.below(w + 4), r = c.in.below(w + 4), t = c.in.below(h + 4), bt = c.in.below(h + 4);
        if (c.chance(2)) l = std::min(l, w), r = std::max(r, std::min(l + 16, w));
        if (c.chance(2)) t = std::min(t, h), bt = std::max(bt, std::min(t + 16, h));
        const uint32_t shift = c.chance(16) ? 0 : 1 + c.in.below(33);
        const uint32_t sw = c.in.below(25), sh = c.in.below(25), step = c.in.below(5);
        const bool bad = r < l || r - l < 16 || w < 16 || h < 16 || r > w || bt > h || bt < t || bt - t < 16 ||
                         shift == 0 || step == 0;
        c.refuse(bad, 2, "a geometry it refuses");
        const size_t cap = shift ? size_t(w / shift + 2) * (h / shift + 2) : 1;
        auto n = c.array<u32>(1, true);
        auto lx = c.array<u32>(cap, true);
        auto ly = c.array<u32>(cap, true);
        auto mx = c.array<u32>(cap, true);
        auto my = c.array<u32>(cap, true);
        c.call(F, a, b, w, h, st, l, t, r, bt, shift, sw, sh, step, int32_t(c.in.below(3)), n, lx, ly, mx, my);
    }
};
// The block kernels: 16 x 16 blocks at any address and stride.
struct BmSum {
    template <auto F>
    static void call(Call& c) {
        const uint32_t st = 16 + c.in.below(40);
        c.call(F, c.src<u8>(16, 16, st), st);
    }
};
struct BmZeroMean {
    template <auto F>
    static void call(Call& c) {
        const uint32_t st = 16 + c.in.below(40);
        auto a = c.src<u8>(16, 16, st);
        auto b = c.src<u8>(16, 16, st);
        c.call(F, a, b, st, int32_t(c.in.below(511)) - 255);
    }
};
struct BmSad {
    template <auto F>
    static void call(Call& c) {
        const uint32_t sa = 16 + c.in.below(40), sb = 16 + c.in.below(40);
        auto a = c.src<u8>(16, 16, sa);
        auto b = c.src<u8>(16, 16, sb);
        c.call(F, a, b, sa, sb);
    }
};

const std::vector<Entry> kEntries = {
    // ---- lkflow ----
    FZ_PLAIN(orvTrackLKOpticalFlowu8, LkTrack<1>),
    FZ_PLAIN(orvTrackLKOpticalFlowf32, LkTrack<1>),
    FZ_PLAIN(orvTrackLKOpticalFlowu8_v2, LkTrack<2>).returns(statuses({0, 3, 5})),
    FZ_PLAIN(orvTrackLKOpticalFlowu8_v3, LkTrack<3>).returns(statuses({0, 3, 5})),
    FZ_PLAIN(getRectSubPix_asm, LkSubPix),
    FZ_PLAIN(calcIxIy_asm, LkDerivatives),
    FZ_PLAIN(calcbxbyGxGy_asm, LkSums),
    FZ_PLAIN(calcbxby_asm, LkSums),
    FZ_PLAIN(getRectSubPix16_asm_64, LkSubPix16<16>),
    FZ_PLAIN(getRectSubPix16_asm_128, LkSubPix16<32>),
    FZ_PLAIN(calcIxIy16_asm_64, LkDerivatives16<16>),
    FZ_PLAIN(calcIxIy16_asm_128, LkDerivatives16<32>),
    FZ_PLAIN(calcbxbyGxGy16_asm_64, LkSums16<16, 5>),
    FZ_PLAIN(calcbxbyGxGy16_asm_128, LkSums16<32, 5>),
    FZ_PLAIN(calcbxby16_asm_64, LkSums16<16, 2>),
    FZ_PLAIN(calcbxby16_asm_128, LkSums16<32, 2>),

    // ---- bmflow ----
    FZ_PLAIN(orvTrackBMOpticalFlow16x16u8, BmTrack).returns(statuses({0, 2})),
    FZ_PLAIN(track_bm_blksum_16x16_asm, BmSum),
    FZ_PLAIN(track_bm_blksum_16x16_aligned_asm, BmSum),
    FZ_PLAIN(track_bm_blksum_16x16_unaligned_asm, BmSum),
    FZ_PLAIN(track_bm_sad_zero_mean_16x16_asm, BmZeroMean),
    FZ_PLAIN(track_bm_sad_zero_mean_16x16_aligned_asm, BmZeroMean),
    FZ_PLAIN(track_bm_sad_zero_mean_16x16_unaligned_asm, BmZeroMean),
    FZ_PLAIN(sad_16x16, BmSad),
    FZ_PLAIN(sad_16x16_aligned_asm, BmSad),
    FZ_PLAIN(sad_16x16_unaligned_asm, BmSad),
};

// Known faults, left out until they are mended (fuzz/README.md lists them).
const Known kKnown[] = {
    {nullptr, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fz::runOne(kEntries.data(), kEntries.size(), kKnown, std::size(kKnown), data, size);
}
