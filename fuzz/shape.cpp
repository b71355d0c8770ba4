// Fuzz target of the shape area: each input is one call of one exported
// function of include/orvik/shape/, drawn by the adapter of its signature
// shape (fuzz/kit.h says what is checked around the call). An input selects
// its entry by index: new entries go at the end of the table.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kit.h"
#include "orvik.h"

namespace {

using namespace fz;

// ---- contour ----

enum class ContourMode { External, List, Ccomp, Tree };

// The find calls: the image in place, arrays of maxNumContours entries, a
// point buffer of pointBufferSize words, a handle made for the call's stride
// (sometimes for another stride, which is rejected).
template <ContourMode M>
struct FindContours {
    template <auto F>
    static void call(Call& c) {
        constexpr bool levelled = M == ContourMode::Ccomp || M == ContourMode::Tree;
        const uint32_t w = c.width(), h = c.height();
        auto img = out<u8>(c, w, h);
        const uint32_t maxC = c.chance(8) ? 127 + c.in.below(4) : c.in.below(140);
        if (levelled) c.reject(maxC > 126, "more than 126 contours");
        const uint32_t words = c.chance(4) ? c.in.below(8) : c.in.below(4096);
        const size_t cap = std::max<uint32_t>(maxC, 1);
        // Only the arrays a mode takes (the kit nulls one of them at times).
        auto count = c.array<u32>(1, true);
        Ref<u32> hole;
        if (levelled) hole = c.array<u32>(cap, true);
        auto pts = c.array<u32>(cap, true);
        auto starts = c.array<u32*>(cap, true);
        auto buf = c.array<u32>(std::max<uint32_t>(words, 1), true);
        Ref<orvContourHierarchy> hier;
        if (M != ContourMode::List) hier = c.array<orvContourHierarchy>(cap, true);
        const uint32_t stride = img.stride ? img.stride : w;
        const bool otherStride = c.chance(16);
        void* handle = orvFindContoursAllocate(otherStride ? stride + 1 : stride);
        if (!handle) return;
        c.reject(otherStride, "a handle of another stride");
        c.callWith([&] {
            if constexpr (M == ContourMode::External)
                F(img.img.p(), w, h, img.stride, maxC, count.p(), pts.p(), starts.p(), buf.p(), words, hier.p(),
                  handle);
            else if constexpr (M == ContourMode::List)
                F(img.img.p(), w, h, img.stride, maxC, count.p(), pts.p(), starts.p(), buf.p(), words, handle);
            else
                F(img.img.p(), w, h, img.stride, maxC, count.p(), hole.p(), pts.p(), starts.p(), buf.p(), words,
                  hier.p(), handle);
        });
        orvFindContoursDelete(handle);
    }
};

// The preprocessing kernel: an image of at least one row and column, in place.
struct Preprocess {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = std::max<uint32_t>(1, c.width() & 0x7FFFFFFF), h = std::max<uint32_t>(1, c.height());
        auto img = out<u8>(c, w, h);
        c.callWith([&] { F(img.img.p(), int32_t(w), h, img.stride ? img.stride : w); });
    }
};

// The handle pair: made and released in one call.
void handlePair(Call& c) {
    const uint32_t stride = c.value<u32>();
    c.callWith([&] { orvFindContoursDelete(orvFindContoursAllocate(stride)); });
}

// ---- boundrect ----

// F(xy, numPoints, x, y, w, h): the checked entry takes null pointers.
struct Bounds {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.chance(4) ? c.in.below(8) : c.in.below(5000);
        auto xy = c.array<const u32>(2 * size_t(std::max<uint32_t>(n, 1)), false, c.chance(2) ? 8 : 0);
        auto x = c.array<u32>(1, true), y = c.array<u32>(1, true);
        auto rw = c.array<u32>(1, true), rh = c.array<u32>(1, true);
        c.call(F, xy, n, x, y, rw, rh);
    }
};
// The kernel: at least 2 points, 8-byte aligned.
struct BoundsKernel {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = 2 + c.in.below(3000);
        auto xy = c.array<const u32>(2 * size_t(n), false, 8);
        auto x = c.array<u32>(1, true), y = c.array<u32>(1, true);
        auto rw = c.array<u32>(1, true), rh = c.array<u32>(1, true);
        c.call(F, xy, n, x, y, rw, rh);
    }
};

// ---- floodfill ----

// The seed, the new value and the connectivity of a fill: a seed outside the
// image and a new value of 0 are rejected.
struct FillArgs {
    uint32_t x, y, conn;
    uint8_t nv;
    static FillArgs draw(Call& c, uint32_t w, uint32_t h) {
        FillArgs a;
        a.x = c.chance(16) ? w + c.in.below(3) : w ? c.in.below(w) : 0;
        a.y = c.chance(16) ? h + c.in.below(3) : h ? c.in.below(h) : 0;
        a.nv = c.chance(16) ? 0 : uint8_t(1 + c.in.below(255));
        a.conn = c.chance(2) ? 8 : c.in.below(10);
        c.reject(a.x >= w || a.y >= h, "a seed outside the image");
        c.reject(a.nv == 0, "a new value of 0");
        return a;
    }
};

// F(src, w, h, srcStride, dst, dstStride, x, y, newVal, cc, connectivity,
// lineBuffer): the images mostly at multiples of 8 (the block path), the
// line buffer of 48 * max(w, h) bytes at 16 or not; cc sometimes null.
struct FillSimple {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        const bool al = c.chance(2);
        const Img im{.align = al ? 8u : 0u};
        auto s = in<u8>(c, w, h, im);
        auto d = out<u8>(c, w, h, im);
        const FillArgs a = FillArgs::draw(c, w, h);
        auto cc = c.array<orvConnectedComponent>(1, true, 0, false);
        const bool nullCc = c.chance(4);
        auto line = c.array<u8>(std::max<uint64_t>(48 * uint64_t(std::max(w, h)), 48), true, c.chance(4) ? 0 : 16);
        c.callWith([&] {
            F(s.img.p(), w, h, s.stride, d.img.p(), d.stride, a.x, a.y, a.nv, nullCc ? nullptr : cc.p(), a.conn,
              line.p());
        });
    }
};
struct FillMerged {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        const Img im{.align = c.chance(2) ? 8u : 0u};
        auto s = in<u8>(c, w, h, im);
        auto d = out<u8>(c, w, h, im);
        const FillArgs a = FillArgs::draw(c, w, h);
        auto cc = c.array<orvConnectedComponent>(1, true, 0, false);
        const bool nullCc = c.chance(4);
        c.callWith([&] {
            return F(s.img.p(), w, h, s.stride, d.img.p(), d.stride, a.x, a.y, a.nv, nullCc ? nullptr : cc.p(),
                     a.conn);
        });
    }
};
// The conditional copy kernel: widths of multiples of 8.
struct CondCopy {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = 8 * c.in.range(1, 64), h = c.in.range(1, 40);
        auto s = in<u8>(c, w, h);
        auto d = out<u8>(c, w, h);
        c.call(F, s.img, w, h, s.stride ? s.stride : w, d.img, d.stride ? d.stride : w, c.value<u8>());
    }
};

// ---- polygon ----

// Coordinates mostly near an image of up to 300 pixels, sometimes anywhere
// in the 32-bit range.
u32 coordinate(Call& c) { return c.chance(8) ? c.value<u32>() : c.in.below(340); }

// F(nPts, polygon, nChannel, color, dst, w, h, stride): pixels of nChannel
// bytes; a polygon of nPts points (the checked entry takes a null one only
// without points, so none is passed).
struct FillPoly {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.in.below(24);
        auto poly = c.array<u32>(2 * size_t(std::max<uint32_t>(n, 1)), false, 0, false);
        const uint32_t nch = c.chance(16) ? 0 : c.in.range(1, 4);
        auto color = c.array<const u8>(std::max<uint32_t>(nch, 1), false);
        const uint32_t w = c.width(), h = c.height();
        const uint32_t stride = c.stride(uint64_t(w) * nch);
        auto d = c.dst<u8>(uint64_t(w) * nch, h, stride);
        std::vector<u32> pts(2 * size_t(n));
        for (u32& v : pts) v = coordinate(c);
        c.callWith([&] {
            if (!pts.empty()) std::memcpy(poly.p(), pts.data(), pts.size() * 4);
            F(n, poly.p(), nch, color.p(), d.p(), w, h, stride);
        });
    }
};
// F(nPts, polygon, px, py, distance, resultFlag): nPts words, a null distance
// sometimes.
struct PointTest {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.in.below(64);
        auto poly = c.array<const u32>(std::max<uint32_t>(n, 2), false, 0, false);
        const u32 px = coordinate(c), py = coordinate(c);
        auto dist = c.array<f32>(1, true, 0, false);
        auto flag = c.array<s16>(1, true);
        const bool noDist = c.chance(2);
        c.callWith([&] { F(n, poly.p(), px, py, noDist ? nullptr : dist.p(), flag.p()); });
    }
};
// F(polygon, nPtsContour, hull, nPtsHull, tmpBuff): the hull of room
// nPtsContour + 2 words, tmpBuff of 2 * nPtsContour.
struct Hull {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.in.below(400);
        auto poly = c.array<const u32>(std::max<uint32_t>(n, 1), false);
        auto hull = c.array<u32>(size_t(n) + 2, true);
        auto count = c.array<u32>(1, true);
        auto tmp = c.array<u32>(std::max<uint32_t>(2 * n, 1), true);
        c.call(F, poly, n, hull, count, tmp);
    }
};

// ---- drawcontour ----

enum class DrawLayout { Grey, Interleaved, Planar };

// F(src, w, h, stride, n, holeFlag, counts, starts, pointBufferSize,
// pointBuffer, hierarchy, max_level, thickness, colours...): 1..8 contours
// of up to 40 points each (near the image, sometimes anywhere), a
// hierarchy of any indices, hole flags sometimes null. Planar: three planes
// of h rows at the stride.
template <DrawLayout L>
struct Draw {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        const uint32_t px = L == DrawLayout::Interleaved ? 3 : 1;
        const uint32_t stride = c.stride(uint64_t(w) * px);
        auto img = c.dst<u8>(uint64_t(w) * px, L == DrawLayout::Planar ? 3 * uint64_t(h) > UINT32_MAX ? h : 3 * h : h,
                             stride);
        if (L == DrawLayout::Interleaved) c.reject(stride % 3 != 0, "rows of part pixels");
        const uint32_t n = c.in.range(1, 8);
        std::vector<std::vector<u32>> pts(n);
        std::vector<u32> counts(n), holes(n);
        std::vector<orvContourHierarchy> hier(n);
        for (uint32_t i = 0; i < n; ++i) {
            counts[i] = c.in.below(40);
            for (uint32_t k = 0; k < 2 * counts[i]; ++k) pts[i].push_back(coordinate(c));
            auto link = [&] { return int32_t(c.in.below(n + 2)) - 1; };
            hier[i] = {link(), link(), link(), link()};
            holes[i] = c.in.below(3) == 0;
        }
        const bool noHoles = c.chance(3);
        const int32_t thickness = int32_t(c.in.below(3));
        auto cnt = c.array<u32>(n, false);
        auto st = c.array<u32*>(n, false);
        auto hr = c.array<orvContourHierarchy>(n, false);
        auto hf = c.array<u32>(n, false, 0, false);
        c.callWith([&] {
            for (uint32_t i = 0; i < n; ++i) {  // (the kit may pass one of them null)
                if (cnt.p()) cnt.p()[i] = counts[i];
                if (st.p()) st.p()[i] = pts[i].empty() ? nullptr : pts[i].data();
                if (hr.p()) hr.p()[i] = hier[i];
                hf.p()[i] = holes[i];
            }
            u32* hole = noHoles ? nullptr : hf.p();
            if constexpr (L == DrawLayout::Grey)
                F(img.p(), w, h, stride, n, hole, cnt.p(), st.p(), 0, nullptr, hr.p(), 0, thickness, 200, 100);
            else
                F(img.p(), w, h, stride, n, hole, cnt.p(), st.p(), 0, nullptr, hr.p(), 0, thickness, 1, 2, 3, 4, 5, 6);
        });
    }
};

// The model's life in one call: create, configure, release.
void codeBookLife(Call& c) {
    const uint32_t w = c.in.below(300), h = c.in.below(100);
    const u8 b[3] = {c.value<u8>(), c.value<u8>(), c.value<u8>()};
    c.callWith([&] {
        void* model = nullptr;
        if (orvCreateBGCodeBookModel(w, h, &model)) {
            orvConfigBGCodeBookModel(model, b, b, b);
            orvReleaseBGCodeBookModel(&model);
        }
    });
}

// ---- fgmask ----

// F(src, w, h, stride, Polygonal, perimScale): the mask in place.
struct Mask {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto img = out<u8>(c, w, h);
        const uint32_t perim = c.chance(4) ? c.value<u32>() : c.in.below(64);
        c.call(F, img.img, w, h, img.stride, c.value<u32>(), perim);
    }
};

// ---- fgintegral ----

// F(bgY, bgCb, bgCr, fgY, fgCb, fgCr, w, h, yStride, cbStride, crStride,
// mask, outW, outH, maskStride, threshold): integrals of h + 1 rows of
// w + 1 entries (chroma: h / 2 + 1 rows of w / 2 + 1), one stride per
// plane for both frames.
struct FgIntegral {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        const uint64_t yw = uint64_t(w) + 1, cw = uint64_t(w / 2) + 1;
        const uint32_t yh = h + 1 ? h + 1 : h, chh = h / 2 + 1;
        const uint32_t ys = c.stride(4 * yw, 1), cbs = c.stride(4 * cw, 1), crs = c.stride(4 * cw, 1);
        c.reject(!ys || !cbs || !crs, "an integral stride of 0");
        auto by = c.src<u32>(yw, yh, ys), fy = c.src<u32>(yw, yh, ys);
        auto bcb = c.src<u32>(cw, chh, cbs), fcb = c.src<u32>(cw, chh, cbs);
        auto bcr = c.src<u32>(cw, chh, crs), fcr = c.src<u32>(cw, chh, crs);
        const uint32_t ow = c.chance(8) ? w + 1 : c.in.range(1, 40), oh = c.chance(8) ? h + 1 : c.in.range(1, 30);
        c.reject(!w || !h, "an empty image");
        c.reject(ow > w || oh > h, "an output larger than the image");
        auto m = out<u8>(c, ow, oh);
        c.reject(!m.stride, "a mask stride of 0");
        const float t = c.chance(8) ? c.value<f32>() : float(c.in.below(64)) / 8.f;
        c.call(F, by, bcb, bcr, fy, fcb, fcr, w, h, ys, cbs, crs, m.img, ow, oh, m.stride, t);
    }
};

// ---- regiongrow ----

// F(src, w, h, srcStride, numChannel, threshGrow, seeds, numSeed, mode,
// labels, labelStride): 1..4 channels of s16 (only 1 and 3 grow).
struct SeedGrow {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height(), nch = c.in.range(1, 4);
        auto s = in<s16>(c, uint32_t(std::min<uint64_t>(uint64_t(w) * nch, UINT32_MAX)), h);
        auto lab = out<u32>(c, w, h, {.unit = 1});
        const uint32_t seeds = c.in.range(1, 6);
        auto pts = c.array<u32>(2 * seeds, false);
        const uint32_t thr = c.chance(4) ? c.value<u32>() : c.in.below(40);
        c.callWith([&] {
            for (uint32_t i = 0; i < 2 * seeds && pts.p(); ++i) pts.p()[i] = c.in.below(330) - 5;
            return F(s.img.p(), w, h, s.stride, nch, thr, pts.p(), seeds, c.in.below(2), lab.img.p(), lab.stride);
        });
    }
};
// F(src, w, h, srcStride, numChannel, threshGrow, minRegionSize, labels,
// labelStride, workBuffer): the work buffer of the size the header gives.
struct WholeGrow {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height(), nch = c.chance(8) ? 2 : c.chance(2) ? 3 : 1;
        auto s = in<u8>(c, uint32_t(std::min<uint64_t>(uint64_t(w) * nch, UINT32_MAX)), h);
        auto lab = out<u32>(c, w, h, {.unit = 1});
        c.reject(nch == 2, "two channels");
        c.reject(w >= 32768 || h >= 32768, "a size of 32768 or more");
        const uint64_t ls = lab.stride ? lab.stride : 4 * uint64_t(w);
        auto work = c.array<u32>(size_t((ls * h + (10 + nch) * uint64_t(w) * h) / 4 + 1), true, 4);
        const int32_t thr = c.chance(4) ? c.value<s32>() : int32_t(c.in.below(400));
        c.call(F, s.img, w, h, s.stride, nch, thr, c.in.below(20), lab.img, lab.stride, work);
    }
};

// ---- codebook ----

// A model of the call's size with room for a word per pixel in its free
// list (so a call takes no storage block of its own, which would stay with
// the model), made and released around the call; sometimes a frame of
// another size (rejected). Which: 0 update, 1 diff, 2 clear-stale.
template <int Which>
struct CodeBook {
    template <auto F>
    static void call(Call& c) {
        const uint32_t mw = c.in.range(1, 64), mh = c.in.range(1, 32);
        const bool other = c.chance(12);
        const uint32_t w = other ? mw + 1 : mw, h = mh;
        c.reject(other, "a frame of another size");
        Image<const u8> s{};
        if (Which != 2) s = in<Px<u8, 3>>(c, w, h);
        const bool noMask = Which != 1 && c.chance(3);
        Image<u8> m{};
        if (!noMask) m = out<u8>(c, w, h);
        auto res = c.array<s32>(1, true);
        const int32_t thr = int32_t(c.in.below(8)) - 1;
        void* model = nullptr;
        orvBGCodeWord** map = orvCreateBGCodeBookModel(mw, mh, &model);
        if (!map) return;
        // Two words per pixel learnt and freed, then one learnt again.
        std::vector<u8> seed(size_t(mw) * mh * 3), far(seed.size());
        for (size_t i = 0; i < seed.size(); ++i) seed[i] = u8(i * 37), far[i] = u8(seed[i] + 128);
        int32_t t;
        orvBGCodeBookUpdateu8(model, seed.data(), mw, mh, 0, nullptr, 0, map, &t);
        orvBGCodeBookUpdateu8(model, far.data(), mw, mh, 0, nullptr, 0, map, &t);
        orvBGCodeBookClearStaleu8(model, -1, nullptr, mw, mh, 0, map);
        orvBGCodeBookUpdateu8(model, seed.data(), mw, mh, 0, nullptr, 0, map, &t);
        c.callWith([&] {
            u8* mk = noMask ? nullptr : m.img.p();
            const u8* src = Which == 2 ? nullptr : s.img.p();
            if constexpr (Which == 0)
                F(model, src, w, h, s.stride, mk, m.stride, map, res.p());
            else if constexpr (Which == 1)
                F(model, src, w, h, s.stride, mk, m.stride, map, res.p());
            else
                F(model, thr, mk, w, h, m.stride, map);
        });
        orvReleaseBGCodeBookModel(&model);
    }
};

// ---- houghline ----

// F(src, w, h, stride, threshold, maxLines, pNumLines, pLines): sparse or
// dense edges from the fuzzer's bytes, thresholds from -2 to 4 (sometimes
// any float), capacities from negative to 64 records.
struct HoughLines {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        const float t = c.chance(16) ? c.value<float>() : float(int(c.in.below(25)) - 8) * 0.25f;
        const int32_t maxLines = c.chance(8) ? -int32_t(c.in.below(3)) : int32_t(c.in.below(65));
        auto count = c.array<u32>(1, true);
        auto lines = c.array<orvHoughLine>(std::max(maxLines, 1), true);
        c.callWith([&] { F(s.img.p(), w, h, s.stride, t, maxLines, count.p(), lines.p()); });
    }
};

// ---- houghcircle ----

// F(src, w, h, stride, circles, numCircle, maxCircle, minDist, canny, acc,
// minRadius, maxRadius, data): the scratch of 16 w h bytes the call
// assumes, parameters around their useful ranges.
struct HoughCircles {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        const uint32_t maxCircle = c.in.below(20), minDist = c.in.below(30), canny = c.in.below(300);
        const uint32_t acc = c.in.below(40), rMin = c.in.below(40), rMax = c.chance(4) ? 0 : c.in.below(80);
        auto circles = c.array<orvHoughCircle>(std::max<uint32_t>(maxCircle, 1), true);
        auto count = c.array<u32>(1, true);
        auto data = c.array<u8>(std::max<uint64_t>(16ull * w * h, 1), true);
        c.callWith([&] {
            F(s.img.p(), w, h, s.stride, circles.p(), count.p(), maxCircle, minDist, canny, acc, rMin, rMax,
              data.p());
        });
    }
};

// ---- edgepixel ----

// The gradient planes of a region and its margin, at a stride (in pixels)
// that holds them, sometimes one that does not (rejected); grids of 0
// (rejected) to 40, thresholds anywhere (NaN included).
struct EdgePixels {
    template <auto F>
    static void call(Call& c) {
        const uint32_t tlx = c.in.below(6), tly = c.in.below(6);
        const uint32_t w = c.chance(8) ? c.in.below(4) : c.in.below(400), h = c.chance(8) ? c.in.below(4) : c.in.below(500);
        const uint32_t x0 = std::max(tlx, 2u), y0 = std::max(tly, 2u);
        const bool narrow = c.chance(16);
        const uint32_t stride = narrow ? (x0 + w) / 4 * 4 : (x0 + w + 1 + c.in.below(9) + 3) / 4 * 4;
        const uint32_t rows = y0 + h + 1;
        const uint32_t g = c.chance(16) ? 0 : 1 + c.in.below(40);
        c.reject(narrow, "a margin column beyond the stride");
        c.reject(g == 0, "a grid of 0");
        auto gxgy = c.array<const s16>(2 * size_t(std::max(stride, 4u)) * rows, false, 4);
        auto mag = c.array<const u32>(size_t(std::max(stride, 4u)) * rows, false, 4);
        auto count = c.array<u32>(1, true);
        auto pts = c.array<orvPointu32>(256, true, 8);
        const float t = c.chance(8) ? c.value<float>() : float(c.in.below(1u << 20)) + 0.5f * float(c.in.below(2));
        const uint32_t maxn = c.chance(4) ? c.value<u32>() : c.in.below(300);
        c.call(F, gxgy, mag, stride, tlx, tly, w, h, g, t, maxn, count, pts);
    }
};
// The line kernels: a line of lastIndex + 1 pixels with a pixel of margin
// on every side, rows at a stride; points from a count below the limit.
template <bool kColumn>
struct ScanLine {
    template <auto F>
    static void call(Call& c) {
        const uint32_t len = 1 + c.in.below(300), g = c.in.below(40);
        const uint32_t across = 1 + c.in.below(4);
        const uint32_t stride = kColumn ? 2 + across + c.in.below(4) : len + 2 + c.in.below(4);
        const uint32_t rows = kColumn ? len + 2 : 3;
        auto gxgy = c.array<const s16>(2 * size_t(stride) * rows, false, 4);
        auto mag = c.array<const u32>(size_t(stride) * rows, false, 4);
        const uint32_t maxn = c.in.below(300), start = maxn ? c.in.below(std::min(maxn, 4u)) : 0;
        auto count = c.array<u32>(1, true);
        auto pts = c.array<orvPointu32>(std::max(maxn, 1u), true, 8);
        const u32 t = c.value<u32>();
        c.callWith([&] {
            *count.p() = start;
            const size_t at = size_t(stride) + 1;
            F(gxgy.p() + 2 * at, mag.p() + at, len - 1, stride, t, maxn, count.p(), pts.p(), 1, 1, g);
        });
    }
};

// ---- linesegment ----

// Levels 0 and 1 of a pyramid (level 1 of half the size, or of any size up
// to level 0's), the arrays of maxLines records and indices; any angle,
// threshold and minimum length.
struct LineSegments {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w0 = c.in.below(200), h0 = c.in.below(160);
        const uint32_t w1 = c.chance(4) ? c.in.below(w0 + 1) : w0 / 2, h1 = c.chance(4) ? c.in.below(h0 + 1) : h0 / 2;
        auto l0 = in<u8>(c, w0, h0);
        auto l1 = in<u8>(c, w1, h1);
        const uint32_t s0 = l0.stride ? l0.stride : w0, s1 = l1.stride ? l1.stride : w1;
        const uint32_t level = c.in.below(4), blur = c.in.below(3);
        const float angleCos = c.chance(8) ? c.value<float>() : float(c.in.below(1001)) / 1000.f;
        const uint32_t minLength = c.chance(8) ? c.value<u32>() : c.in.below(40);
        const uint32_t grad = c.chance(8) ? c.value<u32>() : c.in.below(60);
        const uint32_t maxLines = c.in.below(40);
        const bool withIndices = !c.chance(4);
        auto lines = c.array<orvLineSegment>(std::max(maxLines, 1u), true);
        auto idx = c.array<u32>(std::max<size_t>(size_t(maxLines) * (w0 + h0), 1), true);
        auto count = c.array<u32>(1, true);
        c.callWith([&] {
            const orvPyrLevel_v2 pyr[2] = {{const_cast<u8*>(l0.img.p()), w0, h0, s0},
                                           {const_cast<u8*>(l1.img.p()), w1, h1, s1}};
            return F(pyr, level, blur, angleCos, minLength, grad, maxLines, withIndices ? idx.p() : nullptr,
                     lines.p(), count.p());
        });
    }
};
// The gradient kernel: rows of ⌊width / 4⌋ · 4 + 1 pixels.
struct GradientRow {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.in.below(400), n = w / 4 * 4;
        auto a = c.array<const u8>(n + 1, false), b = c.array<const u8>(n + 1, false);
        auto angle = c.array<s16>(std::max(n, 1u), true);
        auto mag = c.array<s32>(std::max(n, 1u), true);
        auto map = c.array<u8>(std::max(n, 1u), true);
        c.call(F, a, b, angle, mag, map, w, c.value<s32>());
    }
};
// Chain growth over w x h planes of any content, from a seed anywhere.
struct Growth {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.in.below(60), h = c.in.below(60);
        const size_t n = std::max<size_t>(size_t(w) * h, 1);
        auto mag = c.array<const s32>(n, false);
        auto angle = c.array<const s16>(n, false);
        auto map = c.array<u8>(n, true);
        auto pts = c.array<u16>(2 * std::max<size_t>(size_t(w) + h, 1), true);
        auto count = c.array<u32>(1, true), strength = c.array<u32>(1, true);
        const s32 tol = c.chance(4) ? c.value<s32>() : s32(c.in.below(3000));
        const s32 seed = s32(c.value<s16>());
        c.callWith([&] {
            if (w && h) {
                pts.p()[0] = u16(c.in.below(w));
                pts.p()[1] = u16(c.in.below(h));
            }
            F(mag.p(), pts.p(), angle.p(), map.p(), w, h, tol, seed, count.p(), strength.p());
        });
    }
};

const Entry kEntries[] = {
    // ---- contour ----
    FZ_CHECKED(orvFindContoursExternalu8, 0, FindContours<ContourMode::External>),
    FZ_CHECKED(orvFindContoursListu8, 0, FindContours<ContourMode::List>),
    FZ_CHECKED(orvFindContoursCcompu8, 0, FindContours<ContourMode::Ccomp>),
    FZ_CHECKED(orvFindContoursTreeu8, 0, FindContours<ContourMode::Tree>),
    FZ_PLAIN(Contour_preprocessu8, Preprocess),
    Entry{"orvFindContoursAllocate", &handlePair},
    // ---- boundrect ----
    Entry{"orvBoundingRectangle", &Bounds::call<&orvBoundingRectangle>, Checks::Planes},
    FZ_PLAIN(BoundingRectAligned, BoundsKernel),
    FZ_PLAIN(orvBoundingRectangleC, Bounds),
    // ---- floodfill ----
    Entry{"orvFloodfillSimpleu8", &FillSimple::call<&orvFloodfillSimpleu8>, Checks::Planes, 0, {}, Zero::Packed},
    Entry{"orvFloodfillMergedu8", &FillMerged::call<&orvFloodfillMergedu8>, Checks::Planes, statuses({0, 1, 3, 5}),
          {}, Zero::Packed},
    FZ_PLAIN(CondCopy2D, CondCopy),
    // ---- polygon ----
    Entry{"orvFillConvexPolyu8", &FillPoly::call<&orvFillConvexPolyu8>, Checks::Planes, 0, {}, Zero::Packed},
    Entry{"orvPointPolygonTest", &PointTest::call<&orvPointPolygonTest>, Checks::Planes},
    Entry{"orvFindConvexHull", &Hull::call<&orvFindConvexHull>, Checks::Planes},
    // ---- drawcontour ----
    Entry{"orvDrawContouru8", &Draw<DrawLayout::Grey>::call<&orvDrawContouru8>, Checks::Planes, 0, {}, Zero::Packed},
    Entry{"orvDrawContourInterleavedu8", &Draw<DrawLayout::Interleaved>::call<&orvDrawContourInterleavedu8>,
          Checks::Planes, 0, {}, Zero::Packed},
    Entry{"orvDrawContourPlanaru8", &Draw<DrawLayout::Planar>::call<&orvDrawContourPlanaru8>, Checks::Planes, 0, {},
          Zero::Packed},
    FZ_UNCHECKED(orvDrawContouru8C, Draw<DrawLayout::Grey>),
    FZ_UNCHECKED(orvDrawContourInterleavedu8C, Draw<DrawLayout::Interleaved>),
    FZ_UNCHECKED(orvDrawContourPlanaru8C, Draw<DrawLayout::Planar>),
    // ---- fgintegral ----
    Entry{"orvFindForegroundIntegrateImageYCbCr420u32",
          &FgIntegral::call<&orvFindForegroundIntegrateImageYCbCr420u32>, Checks::Planes, 0, {}, Zero::Avoid},
    Entry{"orvFindForegroundIntegrateImageYCbCr420u32C",
          &FgIntegral::call<&orvFindForegroundIntegrateImageYCbCr420u32C>, Checks::Planes, 0, {}, Zero::Avoid},
    // ---- regiongrow ----
    Entry{"orvImageSegmentationSeedRegionGrows16", &SeedGrow::call<&orvImageSegmentationSeedRegionGrows16>,
          Checks::Planes, statuses({0, 3, 5}), {}, Zero::Packed},
    Entry{"orvImageSegmentationRegionGrow", &WholeGrow::call<&orvImageSegmentationRegionGrow>, Checks::Planes,
          statuses({0, 3}), {}, Zero::Packed},
    // ---- codebook ----
    // (their mask may be null: the kit nulls nothing of theirs)
    Entry{"orvBGCodeBookUpdateu8", &CodeBook<0>::call<&orvBGCodeBookUpdateu8>, Checks::Planes, 0, {}, Zero::Packed}
        .noNulls(),
    Entry{"orvBGCodeBookDiffu8", &CodeBook<1>::call<&orvBGCodeBookDiffu8>, Checks::Planes, 0, {}, Zero::Packed},
    Entry{"orvBGCodeBookClearStaleu8", &CodeBook<2>::call<&orvBGCodeBookClearStaleu8>, Checks::Planes, 0, {},
          Zero::Packed}
        .noNulls(),
    Entry{"orvCreateBGCodeBookModel", &codeBookLife},
    // ---- fgmask ----
    Entry{"orvSegmentFGMasku8", &Mask::call<&orvSegmentFGMasku8>, Checks::Planes, 0, {}, Zero::Packed},
    // ---- floodfill, one band ----
    Entry{"orvFloodfillSimpleu8_block", &FillSimple::call<&orvFloodfillSimpleu8_block>, Checks::Planes, 0, {},
          Zero::Packed},
    // ---- houghline ----
    // (the stride is not compared with the width: only rows that hold the width are drawn)
    // On noise nearly every pixel votes for every angle (lines) or radius
    // (circles, each centre then sorting its edge points): images past 2^17
    // and 2^15 pixels are left out.
    Entry{"orvHoughLineu8", &HoughLines::call<&orvHoughLineu8>, Checks::Skip, 0, {}, Zero::Packed}.costs(512),
    // ---- houghcircle ----
    Entry{"orvHoughCircleu8", &HoughCircles::call<&orvHoughCircleu8>, Checks::Skip, 0, {}, Zero::Packed}.costs(2048),
    // ---- edgepixel ----
    Entry{"orvImageDetectEdgePixelsu8", &EdgePixels::call<&orvImageDetectEdgePixelsu8>, Checks::Planes},
    FZ_PLAIN(horizontal_scanline, ScanLine<false>),
    FZ_PLAIN(vertical_scanline, ScanLine<true>),
    // ---- linesegment ----
    Entry{"orvImageDetectLineSegmentsu8", &LineSegments::call<&orvImageDetectLineSegmentsu8>, Checks::None,
          statuses({0, 1})},
    FZ_PLAIN(ImageGradient2x2_fixed_asm, GradientRow),
    FZ_PLAIN(followEdge_core_asm, Growth),
};

// Known faults, left out until they are mended (fuzz/README.md lists them).
const Known kKnown[] = {
    {nullptr, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fz::runOne(kEntries, kKnown, data, size);
}
