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

// ---- Sobel derivative filters and Canny ----

// A border type: 0..2, sometimes another value.
struct BorderType {
    using type = uint32_t;
    static uint32_t draw(Call& c) { return c.chance(6) ? c.value<uint32_t>() : c.in.below(3); }
};

// F(src, w, h, srcStride, dx, dy, dxyStride, borderType, borderValue):
// either plane may be null (not both).
struct SobelPlanes {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        const uint32_t ps = c.stride(uint64_t(w) * 2);
        const uint32_t which = c.in.below(3);  // 0 both, 1 dx only, 2 dy only
        auto dx = c.dst<s16>(w, h, ps, {.optional = true, .null = which == 2});
        auto dy = c.dst<s16>(w, h, ps, {.optional = true, .null = which == 1});
        const uint32_t type = BorderType::draw(c), value = c.value<uint32_t>();
        c.call(F, s.img, w, h, s.stride, dx, dy, ps, type, value);
    }
};

// F(src, w, h, srcStride, dst, dstStride, dx, dy, dxyStride, low, high):
// the planes optional (written only when both are given).
struct Canny3x3Planes {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        auto d = out<u8>(c, w, h);
        const uint32_t ps = c.stride(uint64_t(w) * 2);
        const uint32_t which = c.in.below(4);  // 0 both, 1 dx only, 2 dy only, 3 neither
        auto dx = c.dst<s16>(w, h, ps, {.optional = true, .null = which == 2 || which == 3});
        auto dy = c.dst<s16>(w, h, ps, {.optional = true, .null = which == 1 || which == 3});
        const int32_t low = c.value<int32_t>(), high = c.value<int32_t>();
        c.call(F, s.img, w, h, s.stride, d.img, d.stride, dx, dy, ps, low, high);
    }
};

// F(src, w, h, srcStride, kernelSize, low, high, normType, dst, dstStride,
// gx, gy, gradStride): the kernel size mostly 3, 5 or 7.
struct CannyGeneral {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        const uint32_t k = c.chance(8) ? c.value<uint32_t>() : 3 + 2 * c.in.below(3);
        const int32_t low = c.value<int32_t>(), high = c.value<int32_t>(), norm = int32_t(c.in.below(3));
        auto d = out<u8>(c, w, h);
        const uint32_t gs = c.stride(uint64_t(w) * 2);
        auto gx = c.dst<s16>(w, h, gs);
        auto gy = c.dst<s16>(w, h, gs);
        c.call(F, s.img, w, h, s.stride, k, low, high, norm, d.img, d.stride, gx, gy, gs);
    }
};

// F(rows, out, colTaps, rowTaps, nVectors, tail, vlen): count outputs from
// five rows of count + 4 bytes; the tables the Sobel ones (null) or any.
struct FiveTapRow {
    template <auto F>
    static void call(Call& c) {
        const uint32_t count = c.size(1), vlen = c.vlen();
        const uint32_t stride = c.alignedStride(count + 4, 1);
        auto src = c.src<u8>(count + 4, 5, stride);
        auto out = c.dst<s16>(count, 1, 0);
        const bool own = c.chance(2);
        auto colTaps = c.array<int8_t>(5, false, 0, false);
        auto rowTaps = c.array<int8_t>(5, false, 0, false);
        c.callWith([&] {
            const uint8_t* rows[5];
            for (uint32_t j = 0; j < 5; ++j) rows[j] = src.p() + size_t(j) * stride;
            F(rows, out.p(), own ? colTaps.p() : nullptr, own ? rowTaps.p() : nullptr, count / vlen, count % vlen,
              vlen);
        });
    }
};

// F(src, width, height, dst, stride): rows 1 .. height-2 of dst from the
// rows around them, reading columns 0 .. width+1.
struct BlurRows3 {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        const uint32_t stride = c.alignedStride(uint64_t(w) + 2, 1);
        auto s = c.src<u8>(uint64_t(w) + 2, h, stride);
        auto d = c.dst<u8>(w, h, stride);
        c.call(F, s, w, h, d, stride);
    }
};

// The 3x3 strip kernels: a strip of at least 5 rows of a width of at least
// 5; maps of W elements per row (W = the width rounded up to 8, or the
// width itself for the WMU kernels) at a pitch of at least W.
template <bool Wmu, bool Planes>
struct Canny3x3Gradient {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.size(5), rows = c.size(5, 1, true);
        const uint32_t W = Wmu ? w : (w + 7) / 8 * 8;
        const uint32_t ss = c.alignedStride(w, 1), pitch = c.alignedStride(W, 1);
        auto s = c.src<u8>(w, rows, ss);
        auto tmp = c.array<u8>(w, true, 0, false);
        // The maps from the strip's row 1 (scalar-unit) or row 0 (WMU).
        const uint32_t mapRows = Wmu ? rows : rows - 1;
        auto dir = c.dst<u8>(W, mapRows, pitch);
        auto mag = c.dst<u16>(W, mapRows, pitch, {.unit = 2});
        const uint32_t planeRows = Wmu ? rows : rows - 2;
        const uint32_t pp = c.alignedStride(uint64_t(w) * 2, 2) / 2;
        // The planes from column 0 (the scalar-unit kernel takes column 1).
        auto dx = c.dst<s16>(w, planeRows, pp, {.unit = 2});
        auto dy = c.dst<s16>(w, planeRows, pp, {.unit = 2});
        c.callWith([&] {
            if constexpr (Wmu && Planes)
                return F(s.p(), w, rows, tmp.p(), dir.p(), mag.p(), ss, pitch, 128, pp, dx.p(), dy.p());
            else if constexpr (Wmu)
                return F(s.p(), w, rows, tmp.p(), dir.p(), mag.p(), ss, pitch, 128);
            else if constexpr (Planes)
                return F(s.p(), w, rows, tmp.p(), dir.p(), mag.p(), ss, pitch, dx.p() + 1, dy.p() + 1, pp);
            else
                return F(s.p(), w, rows, tmp.p(), dir.p(), mag.p(), ss, pitch);
        });
    }
};

// cannyu8_mag_L1/L2(width, rows, gx, gy, gradStride, magRowBytes, dst).
struct CannyMagRows {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), rows = c.height();
        const uint32_t gs = c.alignedStride(uint64_t(w) * 2, 2);
        const uint32_t mb = c.alignedStride(4 * (uint64_t(w) + 3), 8);
        auto gx = c.src<s16>(w, rows, gs);
        auto gy = c.src<s16>(w, rows, gs);
        auto d = c.dst<u32>(uint64_t(w) + 3, rows, mb);
        c.call(F, w, rows, gx, gy, gs, mb, d);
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
    FZ_CHECKED(orvFilterSobel3x3u8s16, kOk35, SobelPlanes),
    FZ_CHECKED(orvFilterSobel5x5u8s16, kOk35, SobelPlanes),
    FZ_CHECKED(orvFilterSobel7x7u8s16, kOk35, SobelPlanes),
    FZ_PLAIN(sobel5x5_wmu_asm_gx, FiveTapRow),
    FZ_PLAIN(sobel5x5_wmu_asm_gy, FiveTapRow),

    // ---- Canny ----
    FZ_CHECKED(orvFilterCanny3x3u8, 0, Packed<u8, Any<s32>, Any<s32>>),
    FZ_CHECKED(orvFilterCanny3x3u8_v2, 0, OneSrcTail<u8, u8, false, Any<s32>, Any<s32>>),
    FZ_CHECKED(orvFilterCanny3x3u8_v3, 0, Canny3x3Planes),
    FZ_CHECKED(orvFilterCannyu8, kOk35, CannyGeneral),
    FZ_PLAIN(blur_3x3Gaussian2, BlurRows3),
    FZ_PLAIN(FilterCanny3x3u8_mag3, Canny3x3Gradient<false, false>),
    FZ_PLAIN(FilterCanny3x3u8_mag3_dxy, Canny3x3Gradient<false, true>),
    FZ_PLAIN(ComputeGradientMag_wmu, Canny3x3Gradient<true, false>),
    FZ_PLAIN(ComputeGradientMag_wmu_v3, Canny3x3Gradient<true, true>),
    FZ_PLAIN(cannyu8_mag_L1, CannyMagRows),
    FZ_PLAIN(cannyu8_mag_L2, CannyMagRows),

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
