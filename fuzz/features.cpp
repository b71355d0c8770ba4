// Fuzz target of the features area: each input is one call of one exported
// function of include/orvik/features/, drawn by the adapter of its signature
// shape (fuzz/kit.h says what is checked around the call). An input selects
// its entry by index. The table keeps a section per family, and an entry
// added inside it moves the later ones: the seed corpus is then written
// again (fuzz/make-corpus).
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "kit.h"
#include "orvik.h"

namespace {

using namespace fz;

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

const std::vector<Entry> kEntries = {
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
    FZ_CHECKED(orvCornerHarrisAdaptiveu8, 0, HarrisAdaptive),
    // ---- end harris ----
    // ---- subpixel ----
    FZ_CHECKED(orvCornerRefineSubPixu8, statuses({0, 3, 5}), SubPix),
    // ---- end subpixel ----
};

// Known faults, left out until they are mended (fuzz/README.md lists them).
const Known kKnown[] = {
    {nullptr, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fz::runOne(kEntries.data(), kEntries.size(), kKnown, std::size(kKnown), data, size);
}
