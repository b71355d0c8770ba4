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

// ---- correlation and convolution ----

// An image of elements of P at a stride of whole elements (the functions
// use the strides of wider elements rounded down to them).
template <class P>
Image<const Elem<P>> inWhole(Call& c, uint32_t w, uint32_t h, Img o = {}) {
    const uint32_t s = c.stride(rowOf<P>(w)) & ~uint32_t(sizeof(Elem<P>) - 1);
    return {srcOf<P>(c, w, h, s, o), s};
}
template <class P>
Image<Elem<P>> outWhole(Call& c, uint32_t w, uint32_t h, Img o = {}) {
    const uint32_t s = c.stride(rowOf<P>(w)) & ~uint32_t(sizeof(Elem<P>) - 1);
    return {dstOf<P>(c, w, h, s, o), s};
}

// F(knl, N, shift, src, w, h, srcStride, dst, dstStride): the NxN correlations
// (the float one without a shift); N 0..12, images no larger than N rejected.
template <class K, class D, bool Shift>
struct CorrNxN {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = In<uint32_t, 0, 12, true>::draw(c), shift = c.chance(4) ? c.value<u32>() : c.in.below(12);
        auto k = c.array<K>(size_t(n) * n, false);
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        auto d = outWhole<D>(c, w, h);
        c.reject(n == 0 || w <= n || h <= n, "a kernel as large as the image");
        if constexpr (Shift) c.call(F, k, n, shift, s.img, w, h, s.stride, d.img, d.stride);
        else c.call(F, k, n, s.img, w, h, s.stride, d.img, d.stride);
    }
};

// F(kernel, M, N, shift, src, w, h, srcStride, dst, dstStride, borderType, borderValue).
template <class D>
struct ConvolveMxN {
    template <auto F>
    static void call(Call& c) {
        const uint32_t m = In<uint32_t, 0, 9, true>::draw(c), n = In<uint32_t, 0, 9, true>::draw(c);
        const int32_t shift = int32_t(c.in.below(40)) - 8;
        auto k = c.array<s16>(size_t(m) * n, false);
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        auto d = outWhole<D>(c, w, h);
        const int32_t bt = int32_t(c.in.below(4));
        const uint32_t bv = c.value<u32>();
        c.reject(m == 0 || n == 0, "an empty kernel");
        c.call(F, k, m, n, shift, s.img, w, h, s.stride, d.img, d.stride, bt, bv);
    }
};

// F(knl, knl_n, src, w, h, srcStride, tmp, dst, dstStride): the intermediate
// at the source's stride.
struct CorrSepNxN {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = In<uint32_t, 0, 19, true>::draw(c);
        auto k = c.array<s16>(n, false);
        const uint32_t w = c.width(), h = c.height();
        const uint32_t ss = c.stride(2ull * w) & ~1u;
        auto s = srcOf<s16>(c, w, h, ss);
        auto t = dstOf<s16>(c, w, h, ss);
        t.plane->exact = false;
        auto d = outWhole<s16>(c, w, h);
        c.reject(n == 0, "an empty kernel");
        c.call(F, k, n, s, w, h, ss, t, d.img, d.stride);
    }
};

// F(knl, src, w, h, srcStride, tmp, dst, dstStride) and the packed
// F(knl, src, w, h, tmp, dst): the fixed sizes.
template <uint32_t N, bool Packed>
struct CorrSepFixed {
    template <auto F>
    static void call(Call& c) {
        auto k = c.array<s16>(N, false);
        const uint32_t w = c.width(), h = c.height();
        const uint32_t ss = Packed ? 0 : c.stride(2ull * w) & ~1u;
        auto s = srcOf<s16>(c, w, h, ss, {.zero = int(Zero::Packed)});
        auto t = dstOf<s16>(c, w, h, ss, {.zero = int(Zero::Packed)});
        t.plane->exact = false;
        if constexpr (Packed) {
            auto d = dstOf<s16>(c, w, h, 0, {.zero = int(Zero::Packed)});
            c.call(F, k, s, w, h, t, d);
        } else {
            auto d = outWhole<s16>(c, w, h);
            c.call(F, k, s, w, h, ss, t, d.img, d.stride);
        }
    }
};

// F(knl, src, w, h, srcStride, dst, dstStride) and the packed F(mask, src, w, h, dst).
template <bool Packed>
struct Corr3x3 {
    template <auto F>
    static void call(Call& c) {
        auto k = c.array<s8>(9, false);
        const uint32_t w = c.width(), h = c.height();
        if constexpr (Packed) {
            auto s = srcOf<u8>(c, w, h, 0, {.zero = int(Zero::Packed)});
            auto d = dstOf<u8>(c, w, h, 0, {.zero = int(Zero::Packed)});
            c.call(F, k, s, w, h, d);
        } else {
            auto s = in<u8>(c, w, h);
            auto d = out<u8>(c, w, h);
            c.call(F, k, s.img, w, h, s.stride, d.img, d.stride);
        }
    }
};

// F(kx, nx, ky, ny, shift, src, w, h, srcStride, dst, dstStride): nx at most 32.
struct CorrSepMxN {
    template <auto F>
    static void call(Call& c) {
        const uint32_t nx = In<uint32_t, 0, 33, true>::draw(c), ny = In<uint32_t, 0, 40, true>::draw(c);
        const uint32_t shift = c.in.below(8);
        auto kx = c.array<s8>(nx, false);
        auto ky = c.array<s8>(ny, false);
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        auto d = out<u8>(c, w, h);
        c.reject(nx == 0 || nx > 32 || ny == 0, "a kernel length it rejects");
        c.call(F, kx, nx, ky, ny, shift, s.img, w, h, s.stride, d.img, d.stride);
    }
};

// F(src1, w1, h1, stride1, src2, w2, h2, stride2, dst, dstStride): the
// output (w1 - w2 + 1) x (h1 - h2 + 1); a kernel larger than the image rejected.
struct ConvValid {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        const uint32_t kw = In<uint32_t, 1, 9, true>::draw(c), kh = In<uint32_t, 1, 9, true>::draw(c);
        auto a = inWhole<s16>(c, w, h);
        auto k = inWhole<s16>(c, kw, kh);
        const bool fits = kw <= w && kh <= h;
        const uint32_t ow = fits ? w - kw + 1 : 1, oh = fits ? h - kh + 1 : 1;
        auto d = outWhole<s32>(c, ow, oh);
        c.reject(!fits, "a kernel larger than the image");
        c.call(F, a.img, w, h, a.stride, k.img, kw, kh, k.stride, d.img, d.stride);
    }
};

// F(src, w, h, srcStride, rowKernel, N, rowMode, colKernel, N', colMode, dst,
// dstStride, borderType, borderValue, region): the sizes equal and odd, the
// kernels not null; strides without a default.
struct ConvSep {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = In<uint32_t, 0, 11, true>::draw(c), n2 = c.chance(8) ? c.in.below(12) : n;
        auto rk = c.array<s16>(n, false);
        auto ck = c.array<s16>(n2, false);
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h, {.zero = int(Zero::Bad)});
        auto d = outWhole<s16>(c, w, h, {.zero = int(Zero::Bad)});
        const uint32_t rowMode = c.in.below(4), colMode = c.in.below(6), region = c.in.below(4);
        const int32_t bt = int32_t(c.in.below(4)), bv = int32_t(c.in.below(256));
        c.reject(n != n2 || n % 2 == 0, "kernel sizes it rejects");
        c.call(F, s.img, w, h, s.stride, rk, n, rowMode, ck, n2, colMode, d.img, d.stride, bt, bv, region);
    }
};

// ---- separable filter engine ----

// F(src, w, h, srcStride, rowKernel, M, rowType, colKernel, N, colType, dst,
// dstStride, borderType, borderValue, region): any sizes of at least 1, even
// or larger than the image; the strides hold their rows.
struct SepEngine {
    template <auto F>
    static void call(Call& c) {
        const uint32_t m = 1 + c.in.below(9), n = 1 + c.in.below(9);
        auto rk = c.array<s16>(m, false);
        auto ck = c.array<s16>(n, false);
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        const uint32_t ds = c.alignedStride(2ull * w, 2);
        auto d = dstOf<s16>(c, w, h, ds);
        const uint32_t rt = c.in.below(4), ct = c.in.below(6), region = c.in.below(4), bt = c.in.below(4);
        const uint32_t bv = c.in.below(256);
        c.call(F, s.img, w, h, s.stride, rk, m, rt, ck, n, ct, d, ds, int32_t(bt), bv, region);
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
    FZ_CHECKED(orvFilterCorrNxNu8, kOk35, CorrNxN<s8, u8, true>),
    FZ_CHECKED(orvFilterCorrNxNu8s16, kOk35, CorrNxN<s8, s16, true>),
    FZ_CHECKED(orvFilterCorrNxNu8f32, kOk3, CorrNxN<float, float, false>),
    FZ_CHECKED(orvFilterConvolveMxNu8, kOk35, ConvolveMxN<u8>),
    FZ_CHECKED(orvFilterConvolveMxNu8s16, kOk35, ConvolveMxN<s16>),
    FZ_CHECKED(orvFilterCorrSepNxNs16, 0, CorrSepNxN),
    FZ_CHECKED(orvFilterCorrSep9x9s16_v2, 0, CorrSepFixed<9, false>),
    FZ_CHECKED(orvFilterCorrSep11x11s16_v2, 0, CorrSepFixed<11, false>),
    FZ_CHECKED(orvFilterCorrSep13x13s16_v2, 0, CorrSepFixed<13, false>),
    FZ_CHECKED(orvFilterCorrSep15x15s16_v2, 0, CorrSepFixed<15, false>),
    FZ_CHECKED(orvFilterCorrSep17x17s16_v2, 0, CorrSepFixed<17, false>),
    FZ_CHECKED(orvFilterCorrSep9x9s16, 0, CorrSepFixed<9, true>),
    FZ_CHECKED(orvFilterCorrSep11x11s16, 0, CorrSepFixed<11, true>),
    FZ_CHECKED(orvFilterCorrSep13x13s16, 0, CorrSepFixed<13, true>),
    FZ_CHECKED(orvFilterCorrSep15x15s16, 0, CorrSepFixed<15, true>),
    FZ_CHECKED(orvFilterCorrSep17x17s16, 0, CorrSepFixed<17, true>),
    FZ_CHECKED(orvFilterCorr3x3s8, 0, Corr3x3<true>).window(1, 3),
    FZ_CHECKED(orvFilterCorr3x3s8_v2, 0, Corr3x3<false>).window(1, 3),
    FZ_CHECKED(orvFilterCorrSepMxNu8, kOk35, CorrSepMxN),
    FZ_CHECKED(orvConvValids16, 0, ConvValid),
    FZ_CHECKED(orvFilterConvSepMxNs16, kOk35, ConvSep).zeros(Zero::Bad),

    // ---- separable filter engine ----
    FZ_PLAIN(iorvFilterSeparableu8s16C, SepEngine).returns(kOk35),

    // ---- gradients ----

    // ---- Sobel derivative filters ----

    // ---- Canny ----

    // ---- thresholds ----

    // ---- erosion and dilation ----
};

// Known faults, left out until they are mended (fuzz/README.md lists them).
const Known kKnown[] = {
    {nullptr, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fz::runOne(kEntries.data(), kEntries.size(), kKnown, std::size(kKnown), data, size);
}
