// Fuzz target of the filter area: each input is one call of one exported
// function of include/orvik/filter/, drawn by the adapter of its signature
// shape (fuzz/kit.h says what is checked around the call). An input selects
// its entry by index. While the area grows the table keeps a section per
// family, and an entry added inside it moves the later ones: the seed corpus
// is then written again (fuzz/make-corpus).
#include <cstdlib>
#include <vector>

#include "kit.h"
#include "orvik.h"

namespace {

using namespace fz;

constexpr uint32_t kOk3 = statuses({0, 3});
constexpr uint32_t kOk35 = statuses({0, 3, 5});

// ---- shapes shared by the families ----

// F(src, w, h, dst, X...): packed rows.
template <class T, class... X>
struct Packed {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = srcOf<T>(c, w, h, 0, {.zero = int(Zero::Packed)});
        auto d = dstOf<T>(c, w, h, 0, {.zero = int(Zero::Packed)});
        withValues<X...>(c, [&](auto... v) { c.call(F, s, w, h, d, v...); });
    }
};

// F(src, w, h, dst, srcStride, dstStride): strides in elements.
template <class T>
struct ElemStrides {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<T>(c, w, h, {.unit = sizeof(T)});
        auto d = out<T>(c, w, h, {.unit = sizeof(T)});
        c.call(F, s.img, w, h, d.img, s.stride, d.stride);
    }
};

// The rows a row kernel reads: `Above` rows above the row it is given and
// `Below` below, at a stride of whole vectors (the rows at multiples of the
// vector length, 128 or 64); its output one row of D, also aligned.
template <uint32_t Above, uint32_t Below, class D = u8>
struct Window {
    uint32_t w, vlen, stride;
    Ref<const u8> src;
    Ref<D> dst;
    static Window draw(Call& c) {
        Window k;
        k.w = c.width();
        k.vlen = c.vlen();
        k.stride = c.alignedStride(k.w, k.vlen);
        k.src = c.src<u8>(k.w, Above + 1 + Below, k.stride, {.align = k.vlen});
        k.dst = c.dst<D>(k.w, 1, 0, {.align = k.vlen});
        return k;
    }
    const u8* row() const { return src.p() + size_t(Above) * stride; }
};

// A border value and mode of the row kernels: any value, the mode 0..2
// (a kernel takes any other value as one of those).
struct Mode {
    using type = u8;
    static u8 draw(Call& c) { return c.chance(8) ? c.value<u8>() : u8(c.in.below(3)); }
};

// ---- gaussian ----

// F(row, w, stride, dst, vlen [, value, mode]): the 3x3 row kernels.
template <uint32_t Above, uint32_t Below, bool Framed>
struct Gauss3Row {
    template <auto F>
    static void call(Call& c) {
        const auto k = Window<Above, Below>::draw(c);
        const uint32_t value = c.value<u32>(), mode = Mode::draw(c);
        c.callWith([&] {
            if constexpr (Framed)
                F(k.row(), k.w, k.stride, k.dst.p(), k.vlen, value, mode);
            else
                F(k.row(), k.w, k.stride, k.dst.p(), k.vlen);
        });
    }
};

// F(row, stride, w, dst, vlen, w % vlen [, which]): the 5x5 row kernels.
// The frame rows read rows -2 .. 2 around theirs but those beyond the image:
// two for which 1, one for any other.
template <bool Top, class D>
struct Gauss5Frame {
    template <auto F>
    static void call(Call& c) {
        const bool outer = c.chance(2);
        const uint32_t which = outer ? 1 : c.chance(4) ? c.value<u32>() | 2 : 2;
        if (outer) {
            const auto k = Window<Top ? 0 : 2, Top ? 2 : 0, D>::draw(c);
            c.callWith([&] { F(k.row(), k.stride, k.w, k.dst.p(), k.vlen, k.w % k.vlen, which); });
        } else {
            const auto k = Window<Top ? 1 : 2, Top ? 2 : 1, D>::draw(c);
            c.callWith([&] { F(k.row(), k.stride, k.w, k.dst.p(), k.vlen, k.w % k.vlen, which); });
        }
    }
};
struct Gauss5Row {
    template <auto F>
    static void call(Call& c) {
        const auto k = Window<2, 2>::draw(c);
        c.callWith([&] { F(k.row(), k.stride, k.w, k.dst.p(), k.vlen, k.w % k.vlen); });
    }
};

// ---- median ----

// F(src, w, numRows, srcStride, dst, dstStride, borderValue, borderMode):
// numRows output rows from numRows + 2 source rows.
struct MedianRows {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), rows = c.height();
        const uint32_t ss = c.stride(w), ds = c.stride(w);
        auto s = c.src<u8>(w, rows + 2, ss);
        auto d = c.dst<u8>(w, rows, ds);
        const u8 value = c.value<u8>(), mode = Mode::draw(c);
        c.call(F, s, w, int32_t(rows), ss, d, ds, value, mode);
    }
};

// F(src, w, rowSelect, srcStride, dst, dstStride, borderValue, borderMode):
// one output row from the two source rows at src.
struct MedianEdgeRow {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), ss = c.stride(w);
        auto s = c.src<u8>(w, 2, ss);
        auto d = c.dst<u8>(w, 1, 0);
        const uint32_t select = c.in.below(2);
        const u8 value = c.value<u8>(), mode = Mode::draw(c);
        c.call(F, s, w, select, ss, d, uint32_t(0), value, mode);
    }
};

// F(center, stride, w, dst, vlen, borderValue, borderMode): the WMU rows.
template <uint32_t Above, uint32_t Below>
struct MedianRow {
    template <auto F>
    static void call(Call& c) {
        const auto k = Window<Above, Below>::draw(c);
        const u8 value = c.value<u8>(), mode = Mode::draw(c);
        c.callWith([&] { F(k.row(), k.stride, k.w, k.dst.p(), k.vlen, value, mode); });
    }
};

// F(src, w, h, srcStride, M, N, dst, dstStride): odd windows of 3 .. 15,
// sometimes another size, which is rejected.
struct MedianMxN {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<s16>(c, w, h);
        auto d = out<s16>(c, w, h);
        auto side = [&] { return c.chance(10) ? c.in.below(18) : 3 + 2 * c.in.below(7); };
        const uint32_t m = side(), n = side();
        c.reject(m < 3 || n < 3 || m % 2 == 0 || n % 2 == 0, "a window of an even or small side");
        c.call(F, s.img, w, h, s.stride, m, n, d.img, d.stride);
    }
};

// ---- adaptive ----

// F(a, b, w, vlen, dst, thr, maxValue, mode): one row at a multiple of vlen.
struct AdaptiveRow {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), vlen = c.vlen();
        auto a = c.src<u8>(w, 1, 0, {.align = vlen});
        auto b = c.src<u8>(w, 1, 0, {.align = vlen});
        auto d = c.dst<u8>(w, 1, 0, {.align = vlen});
        const uint32_t thr = c.in.below(256), maxValue = c.value<u32>(), mode = c.in.below(2);
        c.call(F, a, b, w, vlen, d, thr, maxValue, mode);
    }
};

// F(a, b, w, numRows, aStride, dst, dstStride, bStride, thr, maxValue, mode).
struct AdaptiveRows {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto a = in<u8>(c, w, h);
        auto b = in<u8>(c, w, h);
        auto d = out<u8>(c, w, h);
        const uint32_t thr = c.in.below(256), maxValue = c.value<u32>(), mode = c.in.below(2);
        c.call(F, a.img, b.img, w, h, a.stride, d.img, d.stride, b.stride, thr, maxValue, mode);
    }
};

using Adaptive = OneSrc<u8, u8, Any<u32>, Any<u32>, Any<s32>>;

// ---- thresholds ----

// F(src, w, h, dst, threshold, srcStride, dstStride [, trueValue, falseValue]):
// the scalar-unit kernels, any width and alignment.
template <bool Values>
struct ThresholdRows {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        auto d = out<u8>(c, w, h);
        const uint32_t t = c.value<u32>(), tv = c.value<u32>(), fv = c.value<u32>();
        if constexpr (Values)
            c.call(F, s.img, w, h, d.img, t, s.stride, d.stride, tv, fv);
        else
            c.call(F, s.img, w, h, d.img, t, s.stride, d.stride);
    }
};

// F(src, w, h, srcStride) -> a level, not a status.
struct ThresholdLevel {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        c.callWith([&] { (void)F(s.img.p(), w, h, s.stride); });
    }
};

// The WMU row kernels: one row at a multiple of vlen (any address works).
// Kind 0: (src, w, dst, threshold, vlen); 1: with the two unused words and
// the values; 2: the range, (src, w, dst, vlen, low, high, _, _, tv, fv).
template <int Kind>
struct ThresholdRow {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), vlen = c.vlen();
        auto s = c.src<u8>(w, 1, 0, {.align = vlen});
        auto d = c.dst<u8>(w, 1, 0, {.align = vlen});
        const uint32_t a = c.value<u32>(), b = c.value<u32>(), tv = c.value<u32>(), fv = c.value<u32>();
        c.callWith([&] {
            if constexpr (Kind == 0)
                F(s.p(), w, d.p(), a, vlen);
            else if constexpr (Kind == 1)
                F(s.p(), w, d.p(), a, vlen, 0u, 0u, tv, fv);
            else
                F(s.p(), w, d.p(), vlen, a, b, 0u, 0u, tv, fv);
        });
    }
};

// ---- erosion and dilation ----

// A window side: mostly odd and up to 140 (the vector gate is 127), some
// even, sometimes any value.
struct Side {
    using type = u32;
    static u32 draw(Call& c) { return c.chance(12) ? c.value<u32>() : 1 + c.in.below(140); }
};

// F(src, srcStride, w, dst, dstStride, rows, borderValue): output rows 1 ..
// rows-2 of a band of rows >= 3.
struct MorphBand {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), rows = c.height() + 2;
        const uint32_t ss = c.stride(w), ds = c.stride(w);
        auto s = c.src<u8>(w, rows, ss);
        auto d = c.dst<u8>(w, rows, ds);
        const uint32_t b = c.in.below(256);
        c.call(F, s, ss, w, d, ds, rows, b);
    }
};

// F(center, srcStride, w, dst, dstStride, _, borderValue, vlen): Out output
// rows from the rows -1 .. Out around them, at multiples of vlen.
template <uint32_t Out>
struct MorphRows {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), vlen = c.vlen();
        const uint32_t stride = c.alignedStride(w, vlen);
        auto s = c.src<u8>(w, Out + 2, stride, {.align = vlen});
        auto d = c.dst<u8>(w, Out, stride, {.align = vlen});
        const uint32_t b = c.in.below(256);
        c.callWith([&] { F(s.p() + stride, stride, w, d.p(), stride, 0u, b, vlen); });
    }
};

// F(src, w, N, dst, vlen): N odd 1 .. min(vlen, 255); dst ceil(w / vlen)
// whole vectors.
struct MorphHoriz {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), vlen = c.vlen();
        const uint32_t n = 1 + 2 * c.in.below(vlen / 2);
        auto s = c.src<u8>(w, 1, 0);
        auto d = c.dst<u8>(uint64_t(w + vlen - 1) / vlen * vlen, 1, 0, {.align = vlen});
        c.callWith([&] { F(s.p(), w, n, d.p(), vlen); });
    }
};

// F(src, w, srcStride, rows, dst, vlen): rows >= 1 folded.
struct MorphVert {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), rows = c.height(), vlen = c.vlen();
        const uint32_t ss = c.stride(w);
        auto s = c.src<u8>(w, rows, ss);
        auto d = c.dst<u8>(w, 1, 0);
        c.call(F, s, w, ss, rows, d, vlen);
    }
};

// F(center, w, srcStride, dst, dstStride, r): rows -r .. r around the
// centre; one byte of each of the w rounded down to 8 destination rows.
struct MorphTransposed {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), r = 1 + c.in.below(8), ss = c.stride(w);
        const uint32_t ds = 1 + c.in.below(64);
        auto s = c.src<u8>(w, 2 * r + 1, ss);
        auto d = c.dst<u8>(1, w / 8 * 8, ds);
        c.callWith([&] { F(s.p() + size_t(r) * ss, w, ss, d.p(), ds, r); });
    }
};

const std::vector<Entry> kEntries = {
    // ---- gaussian ----
    FZ_CHECKED(orvFilterGaussian3x3u8, 0, Packed<u8, Any<u32>>).window(2, 2),
    FZ_CHECKED(orvFilterGaussian3x3u8_v2, 0, OneSrcTail<u8, u8, false, Any<u32>>).window(2, 2),
    FZ_CHECKED(orvFilterGaussian3x3u8_v3, kOk3, OneSrcTail<u8, u8, false, Any<s32>, Any<u8>>).window(2, 2),
    FZ_CHECKED(orvFilterGaussian5x5u8, 0, Packed<u8, Any<u32>>).window(5, 5),
    FZ_CHECKED(orvFilterGaussian5x5u8_v2, 0, OneSrcTail<u8, u8, false, Any<u32>>).window(5, 5),
    FZ_CHECKED(orvFilterGaussian11x11u8, 0, Packed<u8, Any<u32>>).window(11, 11),
    FZ_CHECKED(orvFilterGaussian11x11u8_v2, 0, OneSrcTail<u8, u8, false, Any<u32>>).window(11, 11),
    FZ_CHECKED(orvFilterGaussian5x5s16, 0, Packed<s16, Any<u32>>).window(5, 5),
    FZ_CHECKED(orvFilterGaussian5x5s16_v2, 0, OneSrcTail<s16, s16, false, Any<u32>>).window(5, 5),
    FZ_CHECKED(orvFilterGaussian5x5s32, 0, Packed<s32, Any<u32>>).window(5, 5),
    FZ_CHECKED(orvFilterGaussian5x5s32_v2, 0, OneSrcTail<s32, s32, false, Any<u32>>).window(5, 5),
    FZ_PLAIN(blur_3x3Gaussian, OneSrcTail<u8, u8, false>),
    FZ_PLAIN(blur_5x5Gaussian_v2, OneSrcTail<u8, u8, false>),
    FZ_PLAIN(blur_11x11Gaussian, OneSrcTail<u8, u8, false>),
    FZ_PLAIN(FilterGaussian5x5s16Z, ElemStrides<s16>).zeros(Zero::Packed),
    FZ_PLAIN(FilterGaussian5x5s32Z, ElemStrides<s32>).zeros(Zero::Packed),
    FZ_PLAIN(gaussian3x3PerRow_WMU, Gauss3Row<1, 1, false>).need({.minWidth = 1}),
    FZ_PLAIN(gaussian3x3TopRow_WMU, Gauss3Row<0, 1, true>).need({.minWidth = 1}),
    FZ_PLAIN(gaussian3x3BottomRow_WMU, Gauss3Row<1, 0, true>).need({.minWidth = 1}),
    FZ_PLAIN(Gaussian5x5u8PerRow_wmu, Gauss5Row).need({.minWidth = 5}),
    FZ_PLAIN(Gaussian5x5u8TopRowPerf_wmu, Gauss5Frame<true, u8>).need({.minWidth = 1}),
    FZ_PLAIN(Gaussian5x5u8BottomRowPerf_wmu, Gauss5Frame<false, u8>).need({.minWidth = 1}),
    FZ_PLAIN(Gaussian5x5u8TopRow_wmu, Gauss5Frame<true, u16>).need({.minWidth = 1}),
    FZ_PLAIN(Gaussian5x5u8BottomRow_wmu, Gauss5Frame<false, u16>).need({.minWidth = 1}),

    // ---- median ----
    FZ_CHECKED(orvFilterMedian3x3u8, 0, Packed<u8>),
    FZ_CHECKED(orvFilterMedian3x3u8_v2, 0, OneSrcTail<u8, u8, false>),
    FZ_CHECKED(orvFilterMedian3x3u8_v3, kOk35, OneSrcTail<u8, u8, false, Any<s32>, Any<u8>>),
    FZ_CHECKED(orvFilterMedianMxNs16, kOk35, MedianMxN),
    FZ_PLAIN(median3x3, MedianRows),
    FZ_PLAIN(median3x3Top, MedianEdgeRow).need({.minWidth = 1}),
    FZ_PLAIN(median3x3Bottom, MedianEdgeRow).need({.minWidth = 1}),
    FZ_PLAIN(median3x3PerRow, MedianRow<1, 1>).need({.minWidth = 1}),
    FZ_PLAIN(median3x3Top_WMU, MedianRow<0, 1>).need({.minWidth = 1}),
    FZ_PLAIN(median3x3Bottom_WMU, MedianRow<1, 0>).need({.minWidth = 1}),

    // ---- adaptive ----
    FZ_CHECKED(orvAdaptiveThresholdGaussian3x3u8, 0, Adaptive),
    FZ_CHECKED(orvAdaptiveThresholdGaussian5x5u8, 0, Adaptive),
    FZ_CHECKED(orvAdaptiveThresholdGaussian11x11u8, 0, Adaptive),
    FZ_CHECKED(orvAdaptiveThresholdMean3x3u8, 0, Adaptive),
    FZ_CHECKED(orvAdaptiveThresholdMean5x5u8, 0, Adaptive),
    FZ_CHECKED(orvAdaptiveThresholdMean11x11u8, 0, Adaptive),
    FZ_CHECKED(orvAdaptiveThresholdGaussian3x3u8C, 0, Adaptive),
    FZ_CHECKED(orvAdaptiveThresholdGaussian5x5u8C, 0, Adaptive),
    FZ_CHECKED(orvAdaptiveThresholdGaussian11x11u8C, 0, Adaptive),
    FZ_CHECKED(orvAdaptiveThresholdMean3x3u8C, 0, Adaptive),
    FZ_CHECKED(orvAdaptiveThresholdMean5x5u8C, 0, Adaptive),
    FZ_CHECKED(orvAdaptiveThresholdMean11x11u8C, 0, Adaptive),
    FZ_PLAIN(AdaptiveThresholdu8_wmu_asm, AdaptiveRow).need({.minWidth = 1}),
    FZ_PLAIN(AdaptiveThresholdu8Z_kernel_asm, AdaptiveRows),

    // ---- box ----
    FZ_CHECKED(orvBoxFilter3x3u8, 0, OneSrcTail<u8, u8, false>).window(2, 2),
    FZ_CHECKED(orvBoxFilter3x3u8_v2, kOk3, OneSrcTail<u8, u8, false, Any<s32>, Any<u8>>).window(2, 2),
    FZ_CHECKED(orvBoxFilter5x5u8, 0, OneSrcTail<u8, u8, false>).window(5, 5),
    FZ_CHECKED(orvBoxFilter11x11u8, 0, OneSrcTail<u8, u8, false>).window(11, 11),

    // ---- bilateral ----

    // ---- local box normalisation ----

    // ---- correlation and convolution ----

    // ---- separable filter engine ----

    // ---- gradients ----

    // ---- Sobel derivative filters ----

    // ---- Canny ----

    // ---- thresholds ----
    FZ_CHECKED(orvFilterThresholdu8, 0, Packed<u8, Any<u32>>),
    FZ_CHECKED(orvFilterThresholdu8_v2, 0, OneSrcTail<u8, u8, true, Any<u32>>),
    FZ_CHECKED(orvFilterThresholdu8_v3, kOk35, OneSrcTail<u8, u8, true, Any<u32>, Any<u32>, Any<u32>>),
    FZ_CHECKED(orvFilterThresholdRangeu8, kOk35, OneSrcTail<u8, u8, true, Any<u32>, Any<u32>>),
    FZ_CHECKED(orvFilterThresholdRangeu8_v2, kOk35,
               OneSrcTail<u8, u8, true, Any<u32>, Any<u32>, Any<u32>, Any<u32>>),
    FZ_CHECKED(orvFilterThresholdOtsuu8, 0, OneSrcTail<u8, u8, true, Any<u32>>),
    FZ_PLAIN(orvFilterThresholdu8_v2C, OneSrcTail<u8, u8, true, Any<u32>>),
    FZ_PLAIN(orvFilterThresholdinvu8_v2C, OneSrcTail<u8, u8, true, Any<u32>>),
    FZ_PLAIN(orvFilterThresholdu8_v3C, OneSrcTail<u8, u8, true, Any<u32>, Any<u32>, Any<u32>>)
        .returns(statuses({0})),
    FZ_PLAIN(orvFilterThresholdRangeu8_v2C, OneSrcTail<u8, u8, true, Any<u32>, Any<u32>, Any<u32>, Any<u32>>)
        .returns(statuses({0})),
    FZ_PLAIN(iorvComputeOtsuThresholdu8C, ThresholdLevel),
    FZ_PLAIN(orvOtsuThresholdu8C, ThresholdLevel),
    FZ_PLAIN(orvFilterThresholdOtsuu8C, OneSrcTail<u8, u8, true, Any<u32>>),
    FZ_PLAIN(FilterThresholdu8Z_v2, ThresholdRows<false>),
    FZ_PLAIN(FilterThresholdu8invZ_v2, ThresholdRows<false>),
    FZ_PLAIN(FilterThresholdu8Z_v3, ThresholdRows<true>),
    FZ_PLAIN(FilterThresholdu8invZ_v3, ThresholdRows<true>),
    FZ_PLAIN(thresholdRangeu8, OneSrcTail<u8, u8, true, Any<u32>, Any<u32>, Any<u32>, Any<u32>>),
    FZ_PLAIN(FilterThresholdu8Z_v2_wmuAlgn, ThresholdRow<0>).need({.minWidth = 1}),
    FZ_PLAIN(FilterThresholdinvu8Z_v2_wmuAlgn, ThresholdRow<0>).need({.minWidth = 1}),
    FZ_PLAIN(FilterThresholdu8Z_v3_wmuAlgn, ThresholdRow<1>).need({.minWidth = 1}),
    FZ_PLAIN(FilterThresholdRangeu8Z_v2_wmuAlgn, ThresholdRow<2>).need({.minWidth = 1}),

    // ---- erosion and dilation ----
    FZ_CHECKED(orvFilterErode3x3u8, kOk35, Packed<u8>),
    FZ_CHECKED(orvFilterDilate3x3u8, kOk35, Packed<u8>),
    FZ_CHECKED(orvFilterErode3x3u8_v2, kOk35, OneSrcTail<u8, u8, false>),
    FZ_CHECKED(orvFilterDilate3x3u8_v2, kOk35, OneSrcTail<u8, u8, false>),
    FZ_CHECKED(orvFilterErode3x3u8_v3, kOk35, OneSrcTail<u8, u8, false, Any<s32>, Any<u32>>),
    FZ_CHECKED(orvFilterDilate3x3u8_v3, kOk35, OneSrcTail<u8, u8, false, Any<s32>, Any<u32>>),
    FZ_CHECKED(orvFilterErodeNxNu8, kOk35, OneSrc<u8, u8, Side>),
    FZ_CHECKED(orvFilterDilateNxNu8, kOk35, OneSrc<u8, u8, Side>),
    FZ_PLAIN(orvFilterErode3x3u8_v3C, OneSrcTail<u8, u8, false, Any<s32>, Any<u32>>).returns(statuses({0})),
    FZ_PLAIN(orvFilterDilate3x3u8_v3C, OneSrcTail<u8, u8, false, Any<s32>, Any<u32>>).returns(statuses({0})),
    FZ_PLAIN(orvFilterErodeNxNu8C, OneSrc<u8, u8, In<u32, 1, 300, true>>).returns(statuses({0, 5})),
    FZ_PLAIN(orvFilterDilateNxNu8C, OneSrc<u8, u8, In<u32, 1, 300, true>>).returns(statuses({0, 5})),
    FZ_PLAIN(FilterDilate3x3u8Z, MorphBand),
    FZ_PLAIN(FilterErode3x3u8Z, MorphBand),
    FZ_PLAIN(FilterDilate3x3u8Z_wmuAlgn, MorphRows<4>).need({.minWidth = 1}),
    FZ_PLAIN(FilterDilate3x3u8Z_wmuAlgn2R, MorphRows<2>).need({.minWidth = 1}),
    FZ_PLAIN(FilterErode3x3u8Z_wmuAlgn, MorphRows<4>).need({.minWidth = 1}),
    FZ_PLAIN(FilterErode3x3u8Z_wmuAlgn2R, MorphRows<2>).need({.minWidth = 1}),
    FZ_PLAIN(DilateNxNHorizWMU, MorphHoriz).need({.minWidth = 1}),
    FZ_PLAIN(ErodeNxNHorizWMU, MorphHoriz).need({.minWidth = 1}),
    FZ_PLAIN(DilateNxNVertWMU, MorphVert).need({.minWidth = 1, .minHeight = 1}),
    FZ_PLAIN(ErodeNxNVertWMU, MorphVert).need({.minWidth = 1, .minHeight = 1}),
    FZ_PLAIN(FilterDilateNxNu8_process_rowZ, MorphTransposed).need({.minWidth = 8}),
    FZ_PLAIN(FilterErodeNxNu8_process_rowZ, MorphTransposed).need({.minWidth = 8}),
};

// Known faults, left out until they are mended (fuzz/README.md lists them).
const Known kKnown[] = {
    {nullptr, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fz::runOne(kEntries.data(), kEntries.size(), kKnown, std::size(kKnown), data, size);
}
