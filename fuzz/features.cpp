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

// ---- fast ----

// The most 32-bit words a corner list or suppression scratch of a call is
// given: larger maxima are drawn for the lists without suppression only,
// whose arrays hold no more corners than the image has pixels.
constexpr uint64_t kFastWords = 1ull << 22;

// F(im, w, h, stride, barrier, border, xy, [scores,] max, count, [mask, mw,
// mh,] [nms, tempBuf]): the list and scores hold the smaller of the maximum
// and the pixels; a mask of one of the seven scales mostly, of any size
// sometimes; suppression with scratch of 12 * max + 4 * (h - b) bytes.
template <bool Scores, bool Masked, bool Nms, bool MaskSizes = Masked>
struct FastCorners {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        const uint32_t barrier = c.chance(8) ? c.value<u32>() : c.in.below(64);
        const uint32_t border = c.chance(8) ? anySize(c) : c.in.below(12);
        const uint64_t b = std::max(border, 3u);
        c.reject(uint64_t(h) <= 2 * b || uint64_t(w) <= 2 * b, "an image within twice the border");
        const uint32_t nms = Nms && c.chance(2) ? (c.chance(4) ? c.value<u32>() | 1 : 1) : 0;
        uint32_t max = c.chance(4) ? c.in.below(4) : c.in.below(4096);
        if (!nms && c.chance(8)) max = anySize(c);
        // No more corners than scanned pixels are written.
        const bool inside = uint64_t(h) > 2 * b && uint64_t(w) > 2 * b;
        const uint64_t room = inside ? std::min<uint64_t>(max, (w - 2 * b) * (h - 2 * b)) : 0;
        auto xy = c.array<u32>(size_t(2 * room), true);
        auto scores = c.array<u32>(Scores ? size_t(room) : 0, true, 0, Scores);
        auto count = c.array<u32>(1, true);
        uint32_t mw = 0, mh = 0;
        if (Masked) {
            const int scale = int(c.in.below(7)) - 3;
            if (c.chance(6)) {
                mw = c.in.below(600);
                mh = c.in.below(600);
            } else {
                mw = uint32_t(scale >= 0 ? uint64_t(w) >> scale : std::min<uint64_t>(uint64_t(w) << -scale, 1u << 16));
                mh = uint32_t(scale >= 0 ? uint64_t(h) >> scale : std::min<uint64_t>(uint64_t(h) << -scale, 1u << 16));
            }
        }
        if (uint64_t((mw + 7) / 8) * mh > (1u << 24)) mw = mh = 1 + c.in.below(64);  // of no scale then
        c.reject(MaskSizes && (mw == 0 || mh == 0), "an empty mask");
        auto mask = c.array<u8>(Masked ? size_t((mw + 7) / 8) * mh : 0, false, 0, Masked);
        const uint64_t tempWords = nms ? 3ull * max + (h > b ? h - b : 0) : 0;
        auto temp = c.array<u32>(size_t(std::min(tempWords, kFastWords)), true, 0, nms != 0);
        const uint32_t st = s.stride;
        c.callWith([&] {
            if constexpr (Masked && Nms)
                return F(s.img.p(), w, h, st, barrier, border, xy.p(), scores.p(), max, count.p(), mask.p(), mw, mh, nms,
                         temp.p());
            else if constexpr (Masked && Scores)
                return F(s.img.p(), w, h, st, barrier, border, xy.p(), scores.p(), max, count.p(), mask.p(), mw, mh);
            else if constexpr (Masked)
                return F(s.img.p(), w, h, st, barrier, border, xy.p(), max, count.p(), mask.p(), mw, mh);
            else if constexpr (Nms)
                return F(s.img.p(), w, h, st, barrier, border, xy.p(), scores.p(), max, count.p(), nms, temp.p());
            else if constexpr (Scores)
                return F(s.img.p(), w, h, st, barrier, border, xy.p(), scores.p(), max, count.p());
            else
                return F(s.img.p(), w, h, st, barrier, border, xy.p(), max, count.p());
        });
    }
};

// F(rowPtr, width, stride, barrier, maskOut, b): seven rows of width
// pixels, the middle one's pixel at colStart passed; b from 3 to (w - 1) / 2.
struct FastRowKernel {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = std::max<uint32_t>(c.width() % 4096, 7);
        const uint32_t b = 3 + c.in.below((w - 1) / 2 - 2);
        const uint32_t stride = c.alignedStride(w, 1);
        auto s = c.src<u8>(w, 7, stride);
        const uint32_t colStart = (b - 3) & ~127u, groups = (w - b - 3 - colStart + 1023) / 1024;
        auto m = c.array<u8>(size_t(groups) * 128, true);
        const uint32_t barrier = c.value<u32>();
        c.callWith([&] { F(s.p() + size_t(3) * stride + colStart, w, stride, barrier, m.p(), b); });
    }
};

// fast_nonmax_suppression_list(xy, scores, n, rowStart, xyOut, scoresOut,
// count): a list in raster order of up to 600 corners on rows below 256.
struct FastSuppression {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.in.below(600);
        std::vector<u32> pairs(2 * size_t(n)), sc(n);
        uint32_t y = 0, x = 0;
        for (uint32_t i = 0; i < n; ++i) {
            if (c.chance(3)) y = std::min<uint32_t>(y + c.in.below(3), 255), x = 0;
            x += 1 + c.in.below(3);
            pairs[2 * i] = x;
            pairs[2 * i + 1] = y;
            sc[i] = c.in.below(8);
        }
        auto xy = c.array<u32>(pairs.size(), false);
        auto scores = c.array<u32>(n, false);
        auto rows = c.array<u32>(256, true);
        auto oxy = c.array<u32>(pairs.size(), true);
        auto osc = c.array<u32>(n, true);
        auto count = c.array<u32>(1, true);
        c.callWith([&] {
            std::copy(pairs.begin(), pairs.end(), xy.p());
            std::copy(sc.begin(), sc.end(), scores.p());
            F(xy.p(), scores.p(), n, rows.p(), oxy.p(), osc.p(), count.p());
        });
    }
};

// ---- end fast ----

// ---- harris ----

// F(src, w, h, stride, border, xy, max, count, threshold[, mask, mw, mh]):
// the list holds the smaller of the maximum and the pixels; a mask of one of
// the seven scales mostly.
template <bool Masked>
struct HarrisCorners {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        const uint32_t border = c.chance(8) ? anySize(c) : c.in.below(16);
        uint32_t max = c.chance(4) ? c.in.below(4) : c.in.below(4096);
        if (c.chance(8)) max = anySize(c);
        // Corners are strict maxima of 5 x 5 windows: at most one in 3 x 3 pixels.
        const uint64_t room = std::min<uint64_t>(max, (uint64_t(w) / 3 + 1) * (uint64_t(h) / 3 + 1));
        auto xy = c.array<u32>(size_t(2 * room), true);
        auto count = c.array<u32>(1, true);
        const int32_t threshold = c.chance(4) ? c.value<s32>() : int32_t(c.in.below(20000)) - 1000;
        uint32_t mw = 0, mh = 0;
        if (Masked) {
            const int scale = int(c.in.below(7)) - 3;
            if (c.chance(6)) {
                mw = c.in.below(600);
                mh = c.in.below(600);
            } else {
                mw = uint32_t(scale >= 0 ? uint64_t(w) >> scale : std::min<uint64_t>(uint64_t(w) << -scale, 1u << 16));
                mh = uint32_t(scale >= 0 ? uint64_t(h) >> scale : std::min<uint64_t>(uint64_t(h) << -scale, 1u << 16));
            }
            if (uint64_t((mw + 7) / 8) * mh > (1u << 24)) mw = mh = 1 + c.in.below(64);
        }
        auto mask = c.array<u8>(Masked ? size_t((mw + 7) / 8) * mh : 0, false, 0, Masked);
        const uint32_t st = s.stride;
        c.callWith([&] {
            if constexpr (Masked)
                return F(s.img.p(), w, h, st, border, xy.p(), max, count.p(), threshold, mask.p(), mw, mh);
            else
                return F(s.img.p(), w, h, st, border, xy.p(), max, count.p(), threshold);
        });
    }
};

// orvCornerHarrisScoreu8: the response map at a pitch of whole f32 (a
// stride drawn in units of 4 bytes), a window of up to 9.
struct HarrisScore {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h, {.zero = int(Zero::Bad)});
        const uint32_t rs = c.stride(uint64_t(w) * 4, 1);
        c.reject(rs % 4 != 0, "a response pitch of part of an element");
        c.reject(uint64_t(rs) < uint64_t(w) * 4, "a response pitch below its row");
        auto resp = c.dst<f32>(w, h, rs, {.exact = false, .zero = int(Zero::Bad)});
        const uint32_t max = c.chance(4) ? c.in.below(4) : c.in.below(2048);
        auto xy = c.array<u32>(2 * size_t(max), true);
        auto count = c.array<u32>(1, true);
        const uint32_t k = c.chance(8) ? c.value<u32>() : 3 + 2 * c.in.below(3);
        const uint32_t block = c.chance(8) ? c.in.below(3) : 1 + c.in.below(7);
        c.reject(block == 0, "a block of 0");
        c.refuse(k != 3 && k != 5 && k != 7 && !c.rejected(), 3, "a kernel size other than 3, 5, 7");
        const float thr = c.chance(4) ? c.value<f32>() : float(c.in.below(1000)) * 1e-4f;
        const float sens = c.chance(8) ? c.value<f32>() : 0.04f;
        // Any window on small images (its scan is the image per candidate).
        const float dist = uint64_t(w) * h <= 4096 && c.chance(8) ? c.value<f32>() : float(c.in.below(10));
        const uint32_t nms = c.in.below(2), norm = c.in.below(2);
        const uint32_t st = s.stride;
        c.callWith([&] {
            return F(s.img.p(), w, h, st, resp.p(), rs, xy.p(), max, count.p(), thr, sens, k, block, nms, dist, norm);
        });
    }
};

// orvGoodFeatureToTracku8: a stride of 0 rejected like a short one.
struct GoodFeatures {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h, {.zero = int(Zero::Bad)});
        const float dist = c.chance(4) ? c.value<f32>() : float(c.in.below(20));
        const uint32_t border = c.chance(8) ? anySize(c) : c.in.below(16);
        const float barrier = c.chance(4) ? c.value<f32>() : float(c.in.below(3000));
        uint32_t max = c.chance(4) ? c.in.below(4) : c.in.below(4096);
        if (c.chance(8)) max = anySize(c);
        // Corners are strict maxima of 5 x 5 windows: at most one in 3 x 3 pixels.
        const uint64_t room = std::min<uint64_t>(max, (uint64_t(w) / 3 + 1) * (uint64_t(h) / 3 + 1));
        auto xy = c.array<u32>(size_t(2 * room), true);
        auto count = c.array<u32>(1, true);
        const uint32_t st = s.stride;
        c.callWith([&] { return F(s.img.p(), w, h, st, dist, border, barrier, xy.p(), max, count.p()); });
    }
};

// orvLocalHarrisMaxu8: a centre mostly near the image (its 11 x 11 window
// inside or not); its 0/1 result is a value, not a status.
struct LocalHarris {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        const uint32_t px = c.chance(8) ? c.value<u32>() : c.in.below(std::max(w, 1u) + 6);
        const uint32_t py = c.chance(8) ? c.value<u32>() : c.in.below(std::max(h, 1u) + 6);
        auto mx = c.array<u32>(1, true), my = c.array<u32>(1, true);
        auto score = c.array<s32>(1, true);
        const uint32_t st = s.stride;
        c.callWith([&] { F(s.img.p(), w, h, st, px, py, mx.p(), my.p(), score.p()); });
    }
};

// orvCornerHarrisAdaptiveu8: images of at least 5 x 5 (smaller ones
// rejected); ties are all kept, so the list may hold every pixel.
struct HarrisAdaptive {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        c.reject(w < 5 || h < 5, "an image below 5 x 5");
        uint32_t max = c.chance(4) ? c.in.below(4) : c.in.below(4096);
        if (c.chance(8)) max = anySize(c);
        const uint64_t room = std::min<uint64_t>(max, uint64_t(w) * h);
        auto xy = c.array<f32>(size_t(2 * room), true);
        auto count = c.array<u32>(1, true);
        const int32_t thr = c.chance(4) ? c.value<s32>() : int32_t(c.in.below(200)) - 20;
        const uint32_t reserved = c.value<u32>(), st = s.stride;
        c.callWith([&] { F(s.img.p(), w, h, st, reserved, xy.p(), max, count.p(), thr); });
    }
};

// ---- end harris ----

// ---- subpixel ----

// orvCornerRefineSubPixu8: corners anywhere in the image (sometimes
// outside it: their windows replicate the edges), half-windows that fit.
struct SubPix {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        const uint32_t bw = c.chance(8) ? anySize(c) : c.in.below(12), bh = c.chance(8) ? anySize(c) : c.in.below(12);
        const uint32_t it = c.chance(8) ? c.in.below(3) : 1 + c.in.below(20);
        const float stop = c.chance(6) ? c.value<f32>() : float(c.in.below(100)) * 0.01f;
        // At least one corner: with none the function returns at once,
        // before any check.
        const uint32_t n = 1 + c.in.below(40);
        c.reject((uint64_t(bw) + 4 > w || uint64_t(bh) + 4 > h || it == 0 || bw == 0 || bh == 0 ||
                            !(stop > 0.0f)),
                 "a window, iteration count or stop distance it rejects");
        std::vector<u32> pts(2 * size_t(n));
        for (uint32_t i = 0; i < n; ++i) {
            pts[2 * i] = c.chance(8) ? c.value<u32>() : c.in.below(std::max(w, 1u));
            pts[2 * i + 1] = c.chance(8) ? c.value<u32>() : c.in.below(std::max(h, 1u));
        }
        auto in = c.array<u32>(pts.size(), false);
        auto out = c.array<f32>(pts.size(), true);
        const uint32_t st = s.stride;
        c.callWith([&] {
            if (in.p()) std::copy(pts.begin(), pts.end(), in.p());
            return F(s.img.p(), w, h, st, bw, bh, it, stop, in.p(), n, out.p());
        });
    }
};

// ---- end subpixel ----

// ---- moments, mean shift, motion history, multiple maxima, patterns, descriptors, HOG ----

// F(src, w, h, srcStride, moments, binary).
template <class T>
struct Moments {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<T>(c, w, h);
        auto m = c.array<orvMoments>(1, true);
        c.call(F, s.img, w, h, s.stride, m, c.value<u8>());
    }
};

// A tile kernel: widths a multiple of Step up to 32, heights up to 32, the
// tables of 32 entries.
template <class T, class Table, uint32_t Step, bool Identity>
struct Tile {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = Step * c.in.range(1, 32 / Step), h = c.in.range(1, 32);
        auto s = in<T>(c, w, h);
        auto out = c.array<f32>(10, true);
        auto sq = c.array<Table>(32, false), cu = c.array<Table>(32, false);
        if constexpr (Identity)
            c.call(F, s.img, w, h, s.stride, out, sq, cu, c.array<Table>(32, false));
        else
            c.call(F, s.img, w, h, s.stride, out, sq, cu);
    }
};

// The criteria of a call: few iterations (each is a pass over the window).
orvMeanShiftCriteria criteriaOf(Call& c) { return {c.in.below(24), c.value<f32>()}; }

// F(src, w, h, srcStride, window, criteria): the count is no status.
template <class T>
struct MeanShift {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<T>(c, w, h);
        auto win = c.array<orvWindowRect>(1, true);
        const orvMeanShiftCriteria k = criteriaOf(c);
        c.callWith([&] { F(s.img.p(), w, h, s.stride, win.p(), k); });
    }
};

// F(src, w, h, srcStride, window, criteria, circuBox).
template <class T>
struct Track {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<T>(c, w, h);
        auto win = c.array<orvWindowRect>(1, true);
        auto box = c.array<orvCircuBox>(1, true);
        const orvMeanShiftCriteria k = criteriaOf(c);
        c.callWith([&] { F(s.img.p(), w, h, s.stride, win.p(), k, box.p()); });
    }
};

// F(src, w, h, srcStride, dst, dstStride, timeStamp, maxHistory).
struct MotionHistory {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        auto d = out<s32>(c, w, h);
        c.call(F, s.img, w, h, s.stride, d.img, d.stride, c.value<s32>(), c.value<s32>());
    }
};

// Motion(src, w, h, dst, srcStride, dstStride in elements, timeStamp, maxHistory).
struct MotionKernel {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        auto d = out<s32>(c, w, h, Img{.unit = 4});
        c.call(F, s.img, w, h, d.img, s.stride, d.stride, c.value<s32>(), c.value<s32>());
    }
};

// F(src, w, h, srcStride, pos, normal, maxDistance, maxNumMaxima, minGradient, maxAngleDiff, maxima, numMaxima).
struct Maxima {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        auto pos = c.array<f32>(2, false), normal = c.array<f32>(2, false);
        // Distances within the image mostly, any value sometimes.
        const uint32_t d = c.chance(8) ? c.value<u32>() : c.in.below(64);
        const uint32_t cap = c.in.below(40);
        auto maxima = c.array<f32>(cap, true);
        auto count = c.array<u32>(1, true);
        c.call(F, s.img, w, h, s.stride, pos, normal, d, cap, c.value<s32>(), c.value<f32>(), maxima, count);
    }
};

// F(src, w, h, srcStride, radius, neighbors, dst, dstStride): the output
// (w - 2 radius) x (h - 2 radius).
struct Lbp {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        // Radii mostly within the image, any value sometimes; 1..8 neighbours mostly.
        const uint32_t r = c.chance(8) ? c.value<u32>() : c.in.range(c.checked() ? 0 : 1, 6);
        const uint32_t n = c.chance(8) ? c.value<u32>() : c.in.range(c.checked() ? 0 : 1, 8);
        auto s = in<u8>(c, w, h);
        const uint64_t ow = w > 2 * uint64_t(r) ? w - 2 * uint64_t(r) : 0, oh = h > 2 * uint64_t(r) ? h - 2 * uint64_t(r) : 0;
        if (!c.checked() && (!ow || !oh || r == 0 || n == 0 || n > 8)) return;  // outside the C form's contract
        c.reject(!ow || !oh || r == 0 || n == 0 || n > 8, "a radius or neighbour count it rejects");
        auto d = out<u8>(c, uint32_t(ow), uint32_t(oh));
        c.call(F, s.img, w, h, s.stride, r, n, d.img, d.stride);
    }
};

// A pattern row kernel over rows of width (+1 for the interpolated source).
template <int Kind>
struct LbpRow {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.in.range(1, 300), k = c.in.below(8);
        auto a = c.array<u8>(w + (Kind == 1), false), b = c.array<u8>(w, false), d = c.array<u8>(w, true);
        const uint32_t wa = c.in.range(0, 65536), wb = c.in.range(0, 65536);
        if constexpr (Kind == 0) c.call(F, a, b, d, w, k);
        if constexpr (Kind == 1) c.call(F, b, a, d, w, wa, wb, k);
        if constexpr (Kind == 2) c.call(F, b, a, c.array<u8>(w, false), d, wa, wb, w, k);
    }
};

// F(src, first, last, vind, means, vars, temp): the indices within the
// descriptors given, first and last around the index list.
struct MeanVar {
    template <auto F>
    static void call(Call& c) {
        const uint32_t descriptors = c.in.range(1, 200), indices = c.in.range(1, 160);
        const int32_t first = c.chance(10) ? c.value<s32>() : int32_t(c.in.below(indices));
        int32_t last = c.chance(10) ? c.value<s32>() : int32_t(std::min<int64_t>(int64_t(first) + c.in.below(150), INT32_MAX));
        if (first >= 0 && last >= first && int64_t(std::min<int64_t>(last, int64_t(first) + 100)) >= indices)
            last = int32_t(indices) - 1;  // the run stays within the list
        c.reject(first > last || first < 0 || last < 0, "a run it rejects");
        auto src = c.array<f32>(size_t(descriptors) * 36, false);
        auto vind = c.array<u32>(indices, false);
        auto means = c.array<f32>(36, true), vars = c.array<f32>(36, true);
        const uint32_t seed = c.value<u32>();
        c.callWith([&] {
            if (uint32_t* v = vind.p())
                for (uint32_t i = 0; i < indices; ++i) v[i] = (seed + i * 2654435761u) % descriptors;
            return F(src.p(), first, last, vind.p(), means.p(), vars.p(), nullptr);
        });
    }
};

// The kernel over one descriptor of 2 pairCount floats.
struct MeanVarKernel {
    template <auto F>
    static void call(Call& c) {
        const uint32_t pairs = c.in.range(1, 40);
        auto d = c.array<f32>(2 * pairs, false), s = c.array<f32>(2 * pairs, true), q = c.array<f32>(2 * pairs, true);
        c.call(F, d, s, q, pairs);
    }
};

// F(region, patch, nOri [, regionStride]): a 25 x 25 region and a 17 x 17 patch.
template <bool Stride>
struct Rotate {
    template <auto F>
    static void call(Call& c) {
        const int32_t ori = c.value<s32>();
        if constexpr (Stride) {
            const uint32_t stride = c.in.range(25, 400);
            auto region = c.array<u8>(size_t(24) * stride + 25, false);
            c.call(F, region, c.array<u8>(289, true), ori, int32_t(stride));
        } else {
            c.call(F, c.array<u8>(625, false), c.array<u8>(289, true), ori);
        }
    }
};

// crop25x25(src, stride, -, x, y, dst) on an image the window lies in.
struct Crop {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.in.range(25, 300), h = c.in.range(25, 100), stride = w + c.in.below(64);
        const int32_t x = int32_t(c.in.range(12, w - 13)), y = int32_t(c.in.range(12, h - 13));
        auto src = c.array<u8>(size_t(h - 1) * stride + w, false);
        c.call(F, src, stride, c.value<s32>(), x, y, c.array<u8>(625, true));
    }
};

// F(patch, descriptorChar, descriptorNormSq); the packed kernel's patch at a
// multiple of 4, its outputs at 8 and 4.
template <bool Kernel>
struct Describe {
    template <auto F>
    static void call(Call& c) {
        auto patch = c.array<u8>(289, false, Kernel ? 4 : 0);
        auto d = c.array<s8>(36, true, Kernel || c.chance(2) ? 8 : 0);
        c.call(F, patch, d, c.array<u32>(1, true));
    }
};

// orvExtractHOGu16 (and its C form) with a handle made for the drawn
// parameters, or none; the vector as long as they need (or one drawn).
struct Hog {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u16>(c, w, h);
        auto o = in<u16>(c, w, h);
        const uint32_t cell = c.chance(16) ? c.value<u32>() : c.in.range(0, 12);
        const uint32_t block = c.chance(16) ? c.value<u32>() : cell * c.in.range(0, 3) + c.in.below(3);
        const uint32_t step = c.chance(16) ? c.value<u32>() : c.in.range(0, 20);
        const uint32_t bins = c.chance(16) ? c.value<u32>() : c.in.range(0, 18);
        const uint32_t method = c.in.below(4);
        uint32_t length = 0;
        void* handle = nullptr;
        if (orvHOGInitC(w, h, cell, block, step, bins, method, &length, &handle) != 0) length = c.in.below(64);
        if (c.chance(8)) length = length ? length - 1 : 0;  // one short: refused
        if (length > (1u << 20)) {
            orvHOGDeInit(handle);
            return;
        }
        auto v = c.array<u16>(length, true);
        void* given = c.chance(8) ? nullptr : handle;
        c.call(F, s.img, w, h, s.stride, o.img, o.stride, cell, block, step, bins, method, v, length, given);
        if (handle) orvHOGDeInit(handle);
    }
};

// orvHOGInit: the length and a handle, released after the call.
struct HogInit {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.value<u32>() % 4096, h = c.value<u32>() % 4096;
        const uint32_t cell = c.in.range(0, 16), block = c.value<u32>() % 64, step = c.in.range(0, 16);
        auto length = c.array<u32>(1, true);
        auto handle = c.array<void*>(1, true);
        c.callWith([&] {
            const orvStatus r = F(w, h, cell, block, step, c.in.range(0, 20), c.in.below(4), length.p(), handle.p());
            if (r == 0 && handle.p()) orvHOGDeInit(*handle.p());
            return r;
        });
    }
};

// ---- mser ----

// A context made, one extraction run and the context released inside the
// call (so that the heap balances around it): the context's size and
// parameters drawn mostly within the creation limits, the image mostly at
// that size, sometimes smaller (the handle adapts) or larger (refused);
// region limits small, points arrays of any size up to what the regions
// could fill (the functions check them; the Split form's arrays hold every
// point of the regions the limit allows).
enum class MserFn { Mser, Ext, V2, ExtV2, ExtV3, Split, NN8, ExtNN8 };

template <MserFn K>
struct MserCall {
    template <auto F>
    static void call(Call& c) {
        Input& in = c.in;
        const uint32_t hw = in.oneIn(16) ? in.range(40, 60) : in.range(51, 300);
        const uint32_t hh = in.oneIn(16) ? in.range(1, 8) : in.range(6, 90);
        uint32_t w = hw, h = hh;
        if (in.oneIn(4)) w = in.range(1, hw + 4), h = in.range(1, hh + 4);
        const uint32_t delta = in.oneIn(32) ? in.u16() : in.range(1, 8);
        const uint32_t minArea = in.oneIn(16) ? in.u32() : in.below(40);
        const uint32_t maxArea = in.oneIn(16) ? in.u32() : minArea + in.range(0, hw * hh);
        const float maxVar = in.oneIn(16) ? in.value<float>() : float(in.range(1, 300)) / 100.f;
        const float minDiv = in.oneIn(16) ? in.value<float>() : float(int(in.range(0, 150)) - 50) / 100.f;
        const bool nn8Handle = (K == MserFn::NN8 || K == MserFn::ExtNN8) ? !in.oneIn(8) : in.oneIn(4);
        const uint32_t maxContours = in.range(1, 40);
        const uint32_t perPolarity = in.range(1, 20);
        const uint64_t area = uint64_t(w > 2 ? w - 2 : 0) * (h > 2 ? h - 2 : 0);
        const uint32_t regions = K == MserFn::Split ? perPolarity : maxContours;
        const uint64_t full = uint64_t(regions) * area * 2;
        const uint32_t points = uint32_t(in.oneIn(3) ? full : in.below(uint32_t(full < 4096 ? full + 1 : 4096)));
        const uint32_t ss = c.stride(w);
        auto s = c.src<u8>(w, h, ss, {.align = 8});
        auto count = c.array<u32>(1, true, 8, false), countPlus = c.array<u32>(1, true, 8, false);
        auto numPts = c.array<u32>(regions, true, 8, false), numPtsPlus = c.array<u32>(regions, true, 8, false);
        auto rects = c.array<mserRect>(regions, true, 8, false), rectsPlus = c.array<mserRect>(regions, true, 8, false);
        auto var = c.array<u32>(regions, true, 8, false), varPlus = c.array<u32>(regions, true, 8, false);
        auto id = c.array<u32>(regions, true, 8, false), idPlus = c.array<u32>(regions, true, 8, false);
        auto cnt = c.array<u32>(regions, true, 8, false), cntPlus = c.array<u32>(regions, true, 8, false);
        auto pol32 = c.array<s32>(regions, true, 8, false);
        auto pol8 = c.array<s8>(regions, true, 8, false);
        auto starts = c.array<u32>(regions, true, 8, false);
        auto pts = c.array<u32>(K == MserFn::Split ? size_t(perPolarity * area) : points, true, 8, false);
        auto ptsPlus = c.array<u32>(K == MserFn::Split ? size_t(perPolarity * area) : 0, true, 8, false);
        const uint32_t pathSize = uint32_t(4 * uint64_t(w) * h) - (in.oneIn(16) ? 1 : 0);
        auto path = c.array<u16>(K == MserFn::ExtV3 ? pathSize : 0, true, 8, false);
        c.callWith([&] {
            orvMserHandle* m = nullptr;
            const int made = nn8Handle ? orvMserNN8Init(hw, hh, delta, minArea, maxArea, maxVar, minDiv, &m)
                                       : orvMserInit(hw, hh, delta, minArea, maxArea, maxVar, minDiv, &m);
            int r = 0;
            if (made) {
                if constexpr (K == MserFn::Mser) {
                    F(m, s.p(), w, h, ss, maxContours, count.p(), numPts.p(), points, pts.p());
                } else if constexpr (K == MserFn::Ext) {
                    F(m, s.p(), w, h, ss, maxContours, count.p(), numPts.p(), pts.p(), points, var.p(), pol32.p(),
                      id.p(), cnt.p());
                } else if constexpr (K == MserFn::V2 || K == MserFn::NN8) {
                    r = F(m, s.p(), w, h, ss, maxContours, count.p(), rects.p(), numPts.p(), points, pts.p());
                } else if constexpr (K == MserFn::ExtV2 || K == MserFn::ExtNN8) {
                    r = F(m, s.p(), w, h, ss, maxContours, count.p(), rects.p(), numPts.p(), points, pts.p(),
                          var.p(), pol8.p(), id.p(), cnt.p());
                } else if constexpr (K == MserFn::ExtV3) {
                    r = F(m, s.p(), w, h, ss, maxContours, count.p(), rects.p(), starts.p(), numPts.p(), pathSize,
                          path.p(), var.p(), pol8.p(), id.p(), cnt.p());
                } else {
                    r = F(m, s.p(), w, h, ss, maxContours, pts.p(), ptsPlus.p(), perPolarity, count.p(), numPts.p(),
                          rects.p(), var.p(), id.p(), cnt.p(), countPlus.p(), numPtsPlus.p(), rectsPlus.p(),
                          varPlus.p(), idPlus.p(), cntPlus.p());
                }
                const uint32_t limit = (K == MserFn::Mser || K == MserFn::V2) ? maxContours
                                       : K == MserFn::Split                  ? perPolarity
                                                                             : maxContours / 2;
                // A count never exceeds its limit (the caller's arrays hold that many).
                if (K != MserFn::Mser && K != MserFn::Ext && count.p()[0] > limit && r)
                    fail("%u regions above the limit %u", count.p()[0], limit);
                orvMserRelease(m);
            }
            return r;
        });
    }
};

// ---- end mser ----

// ---- ncc ----

// The NCC searches' 3 is a result with outputs written (the rectangles' 3
// zeroes the searches' outputs before refusing), not a bad argument.
constexpr int32_t kWritten3 = 7;
// The scalar searches zero their outputs before refusing a radius above 5
// or failing their scratch with -1.
constexpr int32_t kWrittenNegative = 8;

// The NCC searches: F(patch, img, imgW, imgH, srchX, srchY, size,
// [filterLowVariance,] bestX, bestY, bestNCC, doSubPixel, subX, subY) over a
// packed image, centres near and past its borders, sizes mostly within the
// accepted ones, patches at aligned and odd addresses. V: 1 the first
// forms (16-bit sizes), 2 the _v2 and C forms. Limit: the largest size the
// entry accepts; past its interface checks an entry's -1 comes from the
// scalar search (its scratch refused), which has zeroed the outputs.
template <int V, bool ScalarForm = false, uint32_t Limit = 0>
struct NccSearch {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.in.range(1, 80), h = c.in.range(1, 60);
        auto img = c.array<u8>(size_t(w) * h, false);
        auto patch = c.array<u8>(64, false, c.chance(2) ? 8 : 0);
        const uint32_t cx = c.in.below(w + 4), cy = c.in.below(h + 4);
        const uint32_t size = c.chance(8) ? c.in.below(40) : c.in.below(12);
        const uint32_t filter = c.chance(3) ? c.in.below(20000) : 0;
        const int32_t sub = int32_t(c.in.below(2));
        auto bx = c.array<u16>(1, true), by = c.array<u16>(1, true);
        auto ncc = c.array<s32>(1, true);
        auto sx = c.array<f32>(1, true), sy = c.array<f32>(1, true);
        // A 3 of these searches (no correlated window) writes its outputs:
        // it is no refusal, and reaches the kit as kWritten3.
        c.callWith([&] {
            int32_t st;
            if constexpr (V == 1)
                st = F(patch.p(), img.p(), uint16_t(w), uint16_t(h), uint16_t(cx), uint16_t(cy), uint16_t(size),
                       bx.p(), by.p(), ncc.p(), sub, sx.p(), sy.p());
            else
                st = F(patch.p(), img.p(), w, h, cx, cy, size, filter, bx.p(), by.p(), ncc.p(), sub, sx.p(), sy.p());
            if ((ScalarForm || size <= Limit) && st < 0) return kWrittenNegative;
            return st == 3 ? kWritten3 : st;
        });
    }
};

// corr8x8(patch, imgRow, stride, count, out): rows that end at the last
// byte a window reads.
struct NccCorr {
    template <auto F>
    static void call(Call& c) {
        const uint32_t count = c.in.range(1, 12), stride = c.in.range(count + 7, 100);
        auto img = c.array<u8>(size_t(7) * stride + count + 7, false);
        auto patch = c.array<u8>(64, false);
        auto out = c.array<u32>(count, true);
        c.call(F, patch, img, stride, count, out);
    }
};

// BuildSummedAreaTables(img, stride, x0, y0, x1, y1, table) for up to 18 x
// 18 pixels.
struct NccTable {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.in.below(19), h = c.in.below(19), x0 = c.in.below(6), y0 = c.in.below(6);
        const uint32_t stride = x0 + w + c.in.below(5);
        auto img = c.array<u8>(std::max<size_t>(1, size_t(stride) * (y0 + h)), false);
        auto table = c.array<u32>(19 * 19 * 2, true);
        c.call(F, img, stride, x0, y0, x0 + w, y0 + h, table);
    }
};

// nccsrch over a neighbourhood of (2r + 8) rows, its table built first.
struct NccLoop {
    template <auto F>
    static void call(Call& c) {
        const uint32_t r = c.in.below(6), n = 2 * r + 8, stride = c.in.range(n, 64);
        const int32_t shape = int32_t(c.in.below(2)), sub = int32_t(c.in.below(2));
        auto img = c.array<u8>(size_t(stride) * n, false);
        auto patch = c.array<u8>(64, false);
        auto cand = c.array<u32>(19 * 19 * 2, true);
        auto res = c.array<u8>(sizeof(NCCSearchResult), true);
        c.callWith([&] {
            std::vector<uint32_t> table(19 * 19 * 2);
            BuildSummedAreaTables(img.p(), stride, 0, 0, n, n, table.data());
            NCCSearchResult out;
            F(patch.p(), img.p() + size_t(r) * stride + r,
              stride, r, table.data(), &out, shape, reinterpret_cast<NCCCandidate*>(cand.p()), sub);
            std::memcpy(res.p(), &out, sizeof out);
        });
    }
};

// orvNCCPatchesOnRectu8 within its contract (it checks nothing): patches
// and search sizes up to 12, up to 8 searches whose centres mostly fit.
struct NccRect {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.in.range(1, 70), h = c.in.range(1, 50), stride = w + c.in.below(9);
        const uint32_t pw = c.in.range(1, 12), ph = c.in.range(1, 12), sw = c.in.below(12), sh = c.in.below(12);
        const uint32_t n = c.in.below(9);
        auto img = c.array<u8>(size_t(stride) * (h - 1) + w, false);
        auto patches = c.array<u8>(std::max<size_t>(1, size_t(n) * pw * ph), false);
        auto cx = c.array<u32>(std::max(n, 1u), false), cy = c.array<u32>(std::max(n, 1u), false);
        auto bx = c.array<u32>(std::max(n, 1u), true), by = c.array<u32>(std::max(n, 1u), true);
        auto ncc = c.array<s32>(std::max(n, 1u), true);
        auto sx = c.array<f32>(std::max(n, 1u), true), sy = c.array<f32>(std::max(n, 1u), true);
        const uint32_t filter = c.chance(3) ? c.in.below(5000) : 0;
        const int32_t sub = int32_t(c.in.below(2));
        std::vector<uint32_t> xs(n), ys(n);
        for (uint32_t i = 0; i < n; ++i) xs[i] = c.in.below(w + 2), ys[i] = c.in.below(h + 2);
        c.callWith([&] {
            std::copy(xs.begin(), xs.end(), cx.p());
            std::copy(ys.begin(), ys.end(), cy.p());
            const int32_t st = F(patches.p(), pw, ph, img.p(), w, h, stride, cx.p(), cy.p(), sw, sh, filter, bx.p(),
                                 by.p(), ncc.p(), sub, sx.p(), sy.p(), n);
            return st == 3 ? kWritten3 : st;
        });
    }
};

// dotProductN_asm(a, b, n, acc, count): b holds n + count - 1 bytes.
struct NccDotN {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.in.range(1, 80), count = c.in.range(1, 40);
        auto a = c.array<u8>(n, false), b = c.array<u8>(n + count - 1, false);
        auto acc = c.array<u32>(count, true);
        c.call(F, a, b, n, acc, count);
    }
};

// ---- end ncc ----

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
    // ---- fast ----
    FZ_CHECKED(orvCornerFast9u8, 0, FastCorners<false, false, false>),
    FZ_CHECKED(orvCornerFast9Scoreu8, 0, FastCorners<true, false, false>),
    FZ_CHECKED(orvCornerFast9Scoreu8_v2, 0, FastCorners<true, false, true>),
    FZ_CHECKED(orvCornerFast9InMasku8, 0, FastCorners<false, true, false>),
    FZ_CHECKED(orvCornerFast9InMaskScoreu8, 0, FastCorners<true, true, false>),
    FZ_CHECKED(orvCornerFast9InMaskScoreu8_v2, 0, FastCorners<true, true, true>),
    FZ_CHECKED(orvCornerFast10u8, 0, FastCorners<false, false, false>),
    FZ_CHECKED(orvCornerFast10Scoreu8, 0, FastCorners<true, false, true>),
    FZ_CHECKED(orvCornerFast10InMasku8, 0, FastCorners<false, true, false, false>),
    FZ_CHECKED(orvCornerFast10InMaskScoreu8, 0, FastCorners<true, true, true>),
    FZ_PLAIN(fast9_detect, FastRowKernel),
    FZ_PLAIN(fast10_detect, FastRowKernel),
    FZ_PLAIN(fast_nonmax_suppression_list, FastSuppression),
    // ---- end fast ----
    // ---- harris ----
    FZ_CHECKED(orvCornerHarrisu8, 0, HarrisCorners<false>),
    FZ_CHECKED(orvCornerHarrisInMasku8, 0, HarrisCorners<true>),
    FZ_CHECKED(orvCornerHarrisu8C, 0, HarrisCorners<false>),
    FZ_CHECKED(orvCornerHarrisInMasku8C, 0, HarrisCorners<true>),
    FZ_CHECKED(orvCornerHarrisScoreu8, statuses({0, 3, 5}), HarrisScore).zeros(Zero::Bad),
    FZ_CHECKED(orvGoodFeatureToTracku8, statuses({0, 3, 5}), GoodFeatures).zeros(Zero::Bad),
    FZ_CHECKED(orvLocalHarrisMaxu8, 0, LocalHarris),
    // Some 256 operations a pixel: images past 2^18 pixels are left out.
    FZ_CHECKED(orvCornerHarrisAdaptiveu8, 0, HarrisAdaptive).costs(256),
    // ---- end harris ----
    // ---- subpixel ----
    FZ_CHECKED(orvCornerRefineSubPixu8, statuses({0, 3, 5}), SubPix),
    // ---- end subpixel ----
    // ---- moments, mean shift, motion history, multiple maxima, patterns, descriptors, HOG ----
    FZ_CHECKED(orvImageMomentsu8, 0, Moments<u8>).need({0, 1, 1, 1}),
    FZ_CHECKED(orvImageMomentss32, 0, Moments<s32>).need({0, 1, 1, 1}),
    FZ_CHECKED(orvImageMomentsf32, 0, Moments<f32>).need({0, 1, 1, 1}),
    FZ_UNCHECKED(orvImageMomentsu8C, Moments<u8>).need({0, 1, 1, 1}),
    FZ_PLAIN(MomentsInTileu8Z_asm, Tile<u8, u16, 4, true>),
    FZ_PLAIN(MomentsInTiles32Z_asm, Tile<s32, u32, 2, false>).need({4}),
    FZ_PLAIN(MomentsInTilef32Z_asm, Tile<f32, f32, 2, false>).need({4}),
    FZ_CHECKED(orvMeanShiftu8, 0, MeanShift<u8>),
    FZ_CHECKED(orvMeanShifts32, 0, MeanShift<s32>),
    FZ_CHECKED(orvMeanShiftf32, 0, MeanShift<f32>),
    FZ_CHECKED(orvConAdaTracku8, 0, Track<u8>),
    FZ_CHECKED(orvConAdaTracks32, 0, Track<s32>),
    FZ_CHECKED(orvConAdaTrackf32, 0, Track<f32>),
    FZ_CHECKED(orvUpdateMotionHistoryu8s32, 0, MotionHistory),
    FZ_UNCHECKED(orvUpdateMotionHistoryu8s32C, MotionHistory),
    FZ_PLAIN(Motion, MotionKernel),
    FZ_CHECKED(orvFindMultipleMaximau8, statuses({0, 1}), Maxima),
    FZ_UNCHECKED(orvFindMultipleMaximau8C, Maxima),
    FZ_CHECKED(orvGLBPu8, statuses({0, 3}), Lbp),
    FZ_UNCHECKED(orvGLBPu8C, Lbp),
    FZ_PLAIN(RowGLBPNoInterpolation, LbpRow<0>),
    FZ_PLAIN(RowGLBPInterpolateX, LbpRow<1>),
    FZ_PLAIN(RowGLBPInterpolateY, LbpRow<2>),
    FZ_CHECKED(orvDescriptorSampledMeanAndVar36f32, kNegative | statuses({0}), MeanVar),
    FZ_PLAIN(DescriptorSampledMeanAndVar36f32, MeanVarKernel),
    FZ_CHECKED(orvCopyRotated17x17u8, 0, Rotate<false>),
    FZ_PLAIN(CopyRotated17x17u8, Rotate<false>),
    FZ_PLAIN(rotate17x17, Rotate<false>),
    FZ_PLAIN(rotate_patch, Rotate<true>),
    FZ_PLAIN(crop25x25, Crop),
    FZ_CHECKED(orvDescriptor17x17u8To36s8, kNegative | statuses({0}), Describe<false>),
    FZ_PLAIN(nft4_CreateDescriptors, Describe<true>).returns(kNegative | statuses({0})),
    FZ_CHECKED(orvExtractHOGu16, statuses({0, 3, 5}), Hog),
    FZ_UNCHECKED(orvExtractHOGu16C, Hog).returns(statuses({0, 3, 5})),
    FZ_PLAIN(orvHOGInit, HogInit).returns(statuses({0, 3, 5})),
    FZ_PLAIN(orvHOGInitC, HogInit).returns(statuses({0, 3, 5})),
    // ---- mser ----
    FZ_PLAIN(orvMseru8, MserCall<MserFn::Mser>),
    FZ_PLAIN(orvMserExtu8, MserCall<MserFn::Ext>),
    FZ_PLAIN(orvMseru8_v2, MserCall<MserFn::V2>).returns(statuses({0, 1})),
    FZ_PLAIN(orvMserExtu8_v2, MserCall<MserFn::ExtV2>).returns(statuses({0, 1})),
    FZ_PLAIN(orvMserExtu8_v3, MserCall<MserFn::ExtV3>).returns(statuses({0, 1})),
    FZ_PLAIN(orvMserSplitExtu8, MserCall<MserFn::Split>).returns(statuses({0, 1})),
    FZ_PLAIN(orvMserNN8u8, MserCall<MserFn::NN8>).returns(statuses({0, 1})),
    FZ_PLAIN(orvMserExtNN8u8, MserCall<MserFn::ExtNN8>).returns(statuses({0, 1})),
    // ---- end mser ----
    // ---- ncc ----
    FZ_PLAIN(orvNCCPatchOnCircle8x8u8, NccSearch<1, false, 5>)
        .returns(kNegative | statuses({0, 2, kWritten3, 6, kWrittenNegative})),
    FZ_PLAIN(orvNCCPatchOnSquare8x8u8, NccSearch<1, false, 11>)
        .returns(kNegative | statuses({0, 2, kWritten3, 6, kWrittenNegative})),
    FZ_PLAIN(orvNCCPatchOnCircle8x8u8_v2, NccSearch<2, false, 5>)
        .returns(kNegative | statuses({0, 2, kWritten3, 4, 5, 6, kWrittenNegative})),
    FZ_PLAIN(orvNCCPatchOnSquare8x8u8_v2, NccSearch<2, false, 11>)
        .returns(kNegative | statuses({0, 2, kWritten3, 4, 5, 6, kWrittenNegative})),
    FZ_PLAIN(orvNCCPatchOnCircle8x8u8C, NccSearch<2, true>).returns(statuses({0, 1, 2, kWritten3, 4, 5, kWrittenNegative})),
    FZ_PLAIN(orvNCCPatchOnSquare8x8u8C, NccSearch<2, true>).returns(statuses({0, 1, 2, kWritten3, 4, 5, kWrittenNegative})),
    FZ_PLAIN(corr8x8, NccCorr),
    FZ_PLAIN(BuildSummedAreaTables, NccTable),
    FZ_PLAIN(nccsrch, NccLoop),
    FZ_PLAIN(orvNCCPatchesOnRectu8, NccRect).returns(statuses({0, 1, kWritten3, 5})),
    FZ_PLAIN(dotProductN_asm, NccDotN),
    // ---- end ncc ----
};

// Known faults, left out until they are mended (fuzz/README.md lists them).
const Known kKnown[] = {
    {nullptr, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fz::runOne(kEntries.data(), kEntries.size(), kKnown, std::size(kKnown), data, size);
}
