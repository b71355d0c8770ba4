// Fuzz target of the filter area: each input is one call of one exported
// function of include/orvik/filter/, drawn by the adapter of its signature
// shape (fuzz/kit.h says what is checked around the call). An input selects
// its entry by index. While the area grows the table keeps a section per
// family, and an entry added inside it moves the later ones: the seed corpus
// is then written again (fuzz/make-corpus).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "halide.h"
#include "kit.h"
#include "orvik.h"

namespace {

using namespace fz;

constexpr uint32_t kOk = statuses({0});
constexpr uint32_t kOk3 = statuses({0, 3});
constexpr uint32_t kOk35 = statuses({0, 3, 5});

// The most taps a drawn kernel holds; calls past it, or past kWorkPerCall
// multiply-adds (or window values), are left out, the fuzzer's time going to
// many calls instead.
constexpr uint32_t kMaxTaps = 1u << 20;
// The most window values of a 16-bit median: each is a traced comparison of
// the selection, some fifty times a multiply-add's time under coverage.
constexpr uint64_t kMedianWork = kWorkPerCall / 8;

// A kernel or window size: mostly Lo..Hi, sometimes anySize.
template <uint32_t Lo, uint32_t Hi>
uint32_t kernelSize(Call& c) {
    return c.chance(8) ? anySize(c) : Lo + c.in.below(Hi - Lo + 1);
}
// a * b > limit, without overflow.
inline bool over(uint64_t a, uint64_t b, uint64_t limit) { return a && b > limit / a; }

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
// sometimes another size below 18, which is rejected, or any 32-bit size (a
// window larger than the image copies it, needing no work buffer); calls
// with more window values than kMedianWork are left out.
struct MedianMxN {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<s16>(c, w, h);
        auto d = out<s16>(c, w, h);
        auto side = [&] { return c.chance(10) ? (c.chance(3) ? anySize(c) : c.in.below(18)) : 3 + 2 * c.in.below(7); };
        const uint32_t m = side(), n = side();
        const bool bad = m < 3 || n < 3 || m % 2 == 0 || n % 2 == 0;
        if (!bad && m <= w && n <= h && over(uint64_t(w - m + 1) * (h - n + 1), uint64_t(m) * n, kMedianWork))
            return;
        c.reject(bad, "a window of an even or small side");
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

// ---- gradients ----

// Rows of (w - 2) pairs of T: 2 (w - 2) elements, none for w < 3.
inline uint64_t pairCols(uint32_t w) { return w > 2 ? 2 * uint64_t(w - 2) : 0; }
inline uint32_t interiorRows(uint32_t h) { return h > 2 ? h - 2 : 0; }

// F(src, w, h, srcStride, gradients [, gradStride]): pairs of the interior
// of an 8-bit image; without a stride argument the rows are packed.
template <class T, bool Stride>
struct GradPairs {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        if constexpr (Stride) {
            const uint32_t gs = c.stride(pairCols(w) * sizeof(T));
            auto g = c.dst<T>(pairCols(w), interiorRows(h), gs);
            c.call(F, s.img, w, h, s.stride, g, gs);
        } else {
            auto g = c.dst<T>(pairCols(w), interiorRows(h), 0, {.zero = int(Zero::Packed)});
            c.call(F, s.img, w, h, s.stride, g);
        }
    }
};

// F(src, w, h, srcStride, dx, dy [, dxyStride]): two planes of T of the
// source's geometry at one stride; S the source's element.
template <class S, class T, bool Stride>
struct GradPlanes {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<S>(c, w, h);
        if constexpr (Stride) {
            const uint32_t ds = c.stride(uint64_t(w) * sizeof(T));
            auto dx = c.dst<T>(w, h, ds);
            auto dy = c.dst<T>(w, h, ds);
            c.call(F, s.img, w, h, s.stride, dx, dy, ds);
        } else {
            auto dx = c.dst<T>(w, h, 0, {.zero = int(Zero::Packed)});
            auto dy = c.dst<T>(w, h, 0, {.zero = int(Zero::Packed)});
            c.call(F, s.img, w, h, s.stride, dx, dy);
        }
    }
};

// F(src, w, numRows, srcStride, dst..., dstStride): numRows - 2 output rows
// of w elements of T from dst (Planes: dx and dy).
template <class T, bool Planes>
struct SobelRows {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        const uint32_t ds = c.stride(uint64_t(w) * sizeof(T));
        auto dx = c.dst<T>(w, interiorRows(h), ds);
        if constexpr (Planes) {
            auto dy = c.dst<T>(w, interiorRows(h), ds);
            c.call(F, s.img, w, h, s.stride, dx, dy, ds);
        } else {
            c.call(F, s.img, w, h, s.stride, dx, ds);
        }
    }
};

// F(center, srcStride, w, dst, dstStride, vlen, x): two edge rows from the
// four rows around center; the stripe's x is its scratch slice.
template <bool Stripe>
struct SobelTwoRows {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), vlen = c.vlen();
        const uint32_t ss = Stripe ? c.stride(w) : c.alignedStride(w, vlen);
        const uint32_t ds = Stripe ? c.stride(w) : c.alignedStride(w, vlen);
        auto s = c.src<u8>(w, 4, ss, {.align = Stripe ? 0u : vlen});
        auto d = c.dst<u8>(w, 2, ds, {.align = Stripe ? 0u : vlen});
        if constexpr (Stripe) {
            auto slice = c.array<u8>(6 * ((uint64_t(w) + 127) / 128 * 128), true, 128);
            c.callWith([&] { F(s.p() + ss, ss, w, d.p(), ds, vlen, slice.p()); });
        } else {
            c.callWith([&] { F(s.p() + ss, ss, w, d.p(), ds, vlen, 0u); });
        }
    }
};

// F(rows, colTaps, rowTaps, dst, nVectors, tail): five rows of n + 4
// pixels, n = nVectors * 128 + tail pairs out.
struct Sobel5Row {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.width(), nv = n / 128, tail = n % 128;
        Ref<const u8> r[5];
        for (auto& x : r) x = c.src<u8>(uint64_t(n) + 4, 1, 0);
        auto ct = c.array<s8>(5, false);
        auto rt = c.array<s16>(5, false);
        auto d = c.array<s16>(2 * size_t(n), true);
        c.callWith([&] {
            const u8* rows[5] = {r[0].p(), r[1].p(), r[2].p(), r[3].p(), r[4].p()};
            F(rows, ct.p(), rt.p(), d.p(), nv, tail);
        });
    }
};

// F(map, w, h, stride, weight, limit, hl, hh, factor): in place.
struct EdgeWeighting {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto m = out<s16>(c, w, h);
        withValues<Any<s32>, Any<s32>, Any<s32>, Any<s32>, Any<s32>>(
            c, [&](auto... v) { c.call(F, m.img, w, h, m.stride, v...); });
    }
};

// P(im, output), P_argv({im, output}) or P_old_buffer_t(im, output): the
// Scharr pipeline on an output of (w - 2) pairs by h - 2 rows (mostly at
// least a group wide) and an input covering its pixels and their frame
// (sometimes not), rows at any stride or, for the aligned variant, mostly at
// multiples of 128 bytes.
template <Form K, bool Aligned>
struct ScharrPipeline {
    struct Side {
        halide_buffer_t buf{};
        halide_dimension_t dim[2]{};
        buffer_t legacy{};
        Ref<u8> mem;
    };
    static void draw(Call& c, Side& d, int32_t w, int32_t h, uint32_t elem, bool output) {
        const uint64_t rowElems = w > 0 ? uint64_t(w) : 0;
        const uint32_t unit = 128 / elem;
        int32_t yStride = int32_t((rowElems + unit - 1) / unit * unit);
        const uint8_t k = c.in.byte();
        if (k < 64) yStride = int32_t(rowElems);
        else if (k < 100) yStride = int32_t(rowElems + c.in.below(64));
        else if (k < 108) yStride = int32_t(c.in.below(uint32_t(rowElems) + 1));
        d.dim[0] = {0, w, c.chance(24) ? 2 : 1, 0};
        d.dim[1] = {0, h, yStride, 0};
        d.buf.type = elem == 1 ? halide_type_t(halide_type_uint, 8) : halide_type_t(halide_type_int, 16);
        d.buf.dimensions = c.chance(32) ? int32_t(c.in.below(4)) : 2;
        d.buf.dim = d.dim;
        const Img o{.unit = elem, .align = Aligned && !c.chance(8) ? 128u : elem, .zero = int(Zero::AsGiven)};
        const uint32_t rows = h > 0 ? uint32_t(h) : 0;
        d.mem = output ? c.dst<u8>(rowElems * elem, rows, uint32_t(yStride), o)
                       : Ref<u8>{c.src<u8>(rowElems * elem, rows, uint32_t(yStride), o).plane};
    }
    template <auto F>
    static void call(Call& c) {
        int32_t w = int32_t(c.chance(8) ? c.in.below(140) : 128 + c.in.below(300));
        int32_t h = int32_t(c.chance(8) ? c.in.below(20) : 20 + c.in.below(40));
        Side in, out;
        draw(c, out, w > 2 ? 2 * (w - 2) : 0, h > 2 ? h - 2 : 0, 2, true);
        if (c.chance(8)) w -= int32_t(c.in.below(3));
        if (c.chance(8)) h -= int32_t(c.in.below(3));
        draw(c, in, w, h, 1, false);
        const int missing = c.chance(24) ? int(c.in.below(2)) : -1;
        c.callWith([&] {
            in.buf.host = in.mem.p();
            out.buf.host = out.mem.p();
            halide_buffer_t* b[2] = {missing == 0 ? nullptr : &in.buf, missing == 1 ? nullptr : &out.buf};
            if constexpr (K == Form::Legacy) {
                toLegacy(in.legacy, in.buf, in.dim, 2, 1);
                toLegacy(out.legacy, out.buf, out.dim, 2, 2);
                return F(missing == 0 ? nullptr : &in.legacy, missing == 1 ? nullptr : &out.legacy);
            } else if constexpr (K == Form::Argv) {
                void* args[2] = {b[0], b[1]};
                return F(args);
            } else {
                return F(b[0], b[1]);
            }
        });
    }
};

// P_metadata(): two arguments, named.
struct ScharrMetadata {
    template <auto F>
    static void call(Call& c) {
        c.callWith([] {
            const halide_filter_metadata_t* m = F();
            if (!m || m->num_arguments != 2 || !m->name || !m->target) std::abort();
        });
    }
};

constexpr uint32_t kHalideResult = statuses({0}) | kNegative;

// ---- box ----

// F(row, w, stride, dst, vlen [, borderValue, borderType]): the 3x3 row kernels.
template <uint32_t Above, uint32_t Below, bool Framed>
struct Box3Row {
    template <auto F>
    static void call(Call& c) {
        const auto k = Window<Above, Below>::draw(c);
        const u8 value = c.value<u8>(), mode = Mode::draw(c);
        c.callWith([&] {
            if constexpr (Framed)
                F(k.row(), k.w, k.stride, k.dst.p(), k.vlen, value, mode);
            else
                F(k.row(), k.w, k.stride, k.dst.p(), k.vlen);
        });
    }
};

// F(row, stride, w, dst, vlen, w % vlen [, k]): the 5x5 and 11x11 row
// kernels; the edge rows as the first or last image row (k = 1), every row
// of the window beyond it outside.
template <uint32_t R, int Side>
struct BoxNRow {
    template <auto F>
    static void call(Call& c) {
        if constexpr (Side == 0) {
            const auto k = Window<R, R>::draw(c);
            c.callWith([&] { F(k.row(), k.stride, k.w, k.dst.p(), k.vlen, k.w % k.vlen); });
        } else {
            // The row nearest the edge: every row beyond the image on its side.
            const auto k = Window<Side < 0 ? 0 : R, Side < 0 ? R : 0>::draw(c);
            c.callWith([&] { F(k.row(), k.stride, k.w, k.dst.p(), k.vlen, k.w % k.vlen, 1u); });
        }
    }
};

// F(src, w, h, srcStride, dst, dstStride, scratch, firstBand, lastBand): a
// band that is the whole image.
struct BoxBandKernel {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        auto d = out<u8>(c, w, h);
        c.call(F, s.img, w, h, s.stride, d.img, d.stride, static_cast<u8*>(nullptr), 1u, 1u);
    }
};

// F(src, w, h, srcStride, N, dst, dstStride): the float filter; N from 1 to
// the smaller size, sometimes any; in place sometimes.
template <bool Checked>
struct BoxF32 {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<float>(c, w, h);
        const uint32_t n = c.chance(8) ? c.value<u32>() : 1 + c.in.below(16);
        if (Checked) c.reject(n == 0 || n > w || n > h, "a window larger than the image");
        const Image<float> d = outOrInPlace<float>(c, s, w, h, Checked);
        c.call(F, s.img, w, h, s.stride, n, d.img, d.stride);
    }
};

// The float filter's column sums and row kernel: rows of w floats.
struct BoxF32Sum {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), n = 1 + c.in.below(3);
        const uint32_t stride = c.alignedStride(uint64_t(w) * 4, 4);
        auto s = c.src<float>(w, n, stride);
        auto acc = c.dst<float>(w, 1, 0);
        c.call(F, s, acc, stride, w, n);
    }
};
struct BoxF32Diff {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width();
        auto a = c.src<float>(w, 1, 0);
        auto b = c.dst<float>(w, 1, 0);
        c.call(F, a, b, w);
    }
};
struct BoxF32Prep {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width();
        auto a = c.src<float>(w, 1, 0);
        auto b = c.src<float>(w, 1, 0);
        auto acc = c.dst<float>(w, 1, 0);
        c.call(F, a, b, acc, w);
    }
};
struct BoxF32Row {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width();
        const uint32_t r = 1 + c.in.below(8), k = c.in.below(r + 1);
        if (w < r + k + 1) return;
        auto acc = c.src<float>(w, 1, 0);
        auto d = c.dst<float>(w, 1, 0);
        c.call(F, acc, d, w, k, c.value<float>(), r);
    }
};

// ---- bilateral ----

// A sigma: mostly a usual one, sometimes any float.
struct Sigma {
    using type = float;
    static float draw(Call& c) { return c.chance(6) ? c.value<float>() : 0.05f + float(c.in.below(400)) / 8.0f; }
};
// Positive and finite, as the header asks (a sigma whose square underflows is taken).
inline bool goodSigma(float s) { return s > 0.0f && std::isfinite(s); }

// F(src, w, h, srcStride, dst, dstStride, sigmaColor, sigmaSpace): the
// windowed filters of radius R.
template <uint32_t R>
struct BilateralV2 {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        const Image<u8> d = outOrInPlace<u8>(c, s, w, h);
        const float sc = c.chance(3) ? 50.0f : Sigma::draw(c);
        const float ss = c.chance(3) ? (R == 2 ? 1.0f : R == 3 ? 1.5f : 2.0f) : Sigma::draw(c);
        const bool defaults = sc == 50.0f && ss == (R == 2 ? 1.0f : R == 3 ? 1.5f : 2.0f);
        c.reject(!defaults && !(goodSigma(sc) && goodSigma(ss)), "a sigma it refuses");
        c.call(F, s.img, w, h, s.stride, d.img, d.stride, sc, ss);
    }
};

// The recursive filter: sigmas above 0 whose exponents are numbers.
template <bool Checked>
struct BilateralRecursive {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        const Image<u8> d = outOrInPlace<u8>(c, s, w, h, Checked);
        const float sc = Sigma::draw(c), ss = Sigma::draw(c);
        const bool good = sc > 0.0f && ss > 0.0f && std::isfinite(1.0f / (sc * 255.0f)) &&
                          std::isfinite(-1.4142f / (float(w) * ss)) && std::isfinite(-1.4142f / (float(h) * ss));
        if (Checked) c.reject(!good, "a sigma it refuses");
        else if (!good) return;
        c.call(F, s.img, w, h, s.stride, d.img, d.stride, sc, ss);
    }
};

// ---- local box normalisation ----

// F(src, w, h, srcStride, patchWidth, patchHeight, useStdDev, dst, dstStride).
template <class S, class D>
struct Normalize {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<S>(c, w, h);
        auto d = out<D>(c, w, h);
        const uint32_t pw = c.chance(10) ? c.value<u32>() : c.in.below(16);
        const uint32_t ph = c.chance(10) ? c.value<u32>() : c.in.below(16);
        c.reject(!pw || !ph, "an empty patch");
        c.call(F, s.img, w, h, s.stride, pw, ph, c.value<u32>() & 1, d.img, d.stride);
    }
};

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
// (the float one without a shift); N mostly 0..12, images no larger than N
// rejected (the kernel is then not read); larger kernels past kWorkPerCall left out.
template <class K, class D, bool Shift>
struct CorrNxN {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = kernelSize<0, 12>(c), shift = c.chance(4) ? c.value<u32>() : c.in.below(12);
        const uint32_t w = c.width(), h = c.height();
        if (n < w && n < h && over(uint64_t(w - n) * (h - n), uint64_t(n) * n, kWorkPerCall)) return;
        auto k = c.array<K>(n < w && n < h ? size_t(n) * n : 0, false);
        auto s = in<u8>(c, w, h);
        auto d = outWhole<D>(c, w, h);
        c.reject(n == 0 || w <= n || h <= n, "a kernel as large as the image");
        if constexpr (Shift) c.call(F, k, n, shift, s.img, w, h, s.stride, d.img, d.stride);
        else c.call(F, k, n, s.img, w, h, s.stride, d.img, d.stride);
    }
};

// F(kernel, M, N, shift, src, w, h, srcStride, dst, dstStride, borderType,
// borderValue): M and N mostly 0..9, sometimes any. Both paths refuse a
// bordered copy past 32 bits with 5 before the kernel is read (it then gets
// no taps); the smaller one, the C form's, is (w + (M & ~1)) x (h + (N & ~1)).
// Calls past kMaxTaps, kWorkPerCall or a 64 MiB copy are left out.
template <class D>
struct ConvolveMxN {
    template <auto F>
    static void call(Call& c) {
        const uint32_t m = kernelSize<0, 9>(c), n = kernelSize<0, 9>(c);
        const int32_t shift = int32_t(c.in.below(40)) - 8;
        const uint32_t w = c.width(), h = c.height();
        const uint64_t taps = uint64_t(m) * n, copy = (uint64_t(w) + (m & ~1u)) * (uint64_t(h) + (n & ~1u));
        const bool past = copy > UINT32_MAX;
        const bool large = taps > 81 && (taps > kMaxTaps || copy > (64u << 20));
        if (!past && (large || over(uint64_t(w) * h, taps, kWorkPerCall))) return;
        auto k = c.array<s16>(past ? 0 : size_t(taps), false);
        auto s = in<u8>(c, w, h);
        auto d = outWhole<D>(c, w, h);
        const int32_t bt = int32_t(c.in.below(4));
        const uint32_t bv = c.value<u32>();
        c.reject(m == 0 || n == 0, "an empty kernel");
        c.refuse(past, 5, "a bordered copy past 32 bits");
        c.call(F, k, m, n, shift, s.img, w, h, s.stride, d.img, d.stride, bt, bv);
    }
};

// iorvFilterPadBorderu8C(src, w, h, srcStride, buffer, M, N, borderType,
// borderValue): the padded copy, (w + (M & ~1)) x (h + (N & ~1)) packed.
struct PadBorder {
    template <auto F>
    static void call(Call& c) {
        const uint32_t m = kernelSize<1, 9>(c), n = kernelSize<1, 9>(c);
        const uint32_t w = c.width(), h = c.height();
        // The pitch is formed in 32 bits: a longer one is no call it takes.
        if (uint64_t(w) + (m & ~1u) > UINT32_MAX || m == 0 || n == 0) return;
        auto s = in<u8>(c, w, h);
        auto b = c.array<u8>((uint64_t(w) + (m & ~1u)) * (uint64_t(h) + (n & ~1u)), true);
        const int32_t bt = int32_t(c.in.below(3));
        c.call(F, s.img, w, h, s.stride, b, m, n, bt, c.value<u32>());
    }
};

// F(knl, knl_n, src, w, h, srcStride, tmp, dst, dstStride): the intermediate
// at the source's stride; knl_n mostly 0..19, sometimes any: only the taps
// within max(w, h) - 1 of tap knl_n/2 are read, so the kernel buffer holds
// those and knl points knl_n/2 - first taps before it. Longer kernels past
// kWorkPerCall are left out.
struct CorrSepNxN {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = kernelSize<0, 19>(c);
        const uint32_t w = c.width(), h = c.height();
        const uint64_t reach = uint64_t(std::max(w, h)) - 1, r = n / 2, first = r > reach ? r - reach : 0,
                       last = std::min<uint64_t>(uint64_t(n), r + reach + 1);
        if (over(uint64_t(w) * h, 2 * (last - first), kWorkPerCall)) return;
        auto k = c.array<s16>(n ? size_t(last - first) : 0, false);
        const uint32_t ss = c.stride(2ull * w) & ~1u;
        auto s = srcOf<s16>(c, w, h, ss);
        auto t = dstOf<s16>(c, w, h, ss);
        t.plane->exact = false;
        auto d = outWhole<s16>(c, w, h);
        c.reject(n == 0, "an empty kernel");
        c.callWith([&] {
            const s16* knl = k.p() ? reinterpret_cast<const s16*>(reinterpret_cast<uintptr_t>(k.p()) -
                                                                  uintptr_t(first) * sizeof(s16))
                                   : nullptr;
            F(knl, n, s.p(), w, h, ss, t.p(), d.img.p(), d.stride);
        });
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

// F(kx, nx, ky, ny, shift, src, w, h, srcStride, dst, dstStride): nx at most
// 32 (mostly 0..33, sometimes any: a longer one is rejected unread); ny
// mostly 0..40, sometimes any: the column kernel is copied padded to whole
// words, and a copy past 32 bits is refused with 5 before it is read; a
// column kernel past kMaxTaps is left out.
struct CorrSepMxN {
    template <auto F>
    static void call(Call& c) {
        const uint32_t nx = kernelSize<0, 33>(c), ny = kernelSize<0, 40>(c);
        const uint32_t shift = c.in.below(8);
        const bool bad = nx == 0 || nx > 32 || ny == 0, past = (uint64_t(ny) + 3) / 4 * 4 > UINT32_MAX;
        if (!bad && !past && ny > kMaxTaps) return;
        auto kx = c.array<s8>(nx <= 32 ? nx : 0, false);
        auto ky = c.array<s8>(bad || past ? 0 : ny, false);
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        auto d = out<u8>(c, w, h);
        c.reject(bad, "a kernel length it rejects");
        c.refuse(past, 5, "a padded column kernel past 32 bits");
        c.call(F, kx, nx, ky, ny, shift, s.img, w, h, s.stride, d.img, d.stride);
    }
};

// F(src1, w1, h1, stride1, src2, w2, h2, stride2, dst, dstStride): the
// output (w1 - w2 + 1) x (h1 - h2 + 1); a kernel larger than the image
// rejected (its sides mostly 1..9, sometimes any); calls past kWorkPerCall left out.
struct ConvValid {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        const uint32_t kw = kernelSize<1, 9>(c), kh = kernelSize<1, 9>(c);
        const bool fits = kw <= w && kh <= h;
        const uint32_t ow = fits ? w - kw + 1 : 1, oh = fits ? h - kh + 1 : 1;
        if (fits && over(uint64_t(ow) * oh, uint64_t(kw) * kh, kWorkPerCall)) return;
        auto a = inWhole<s16>(c, w, h);
        auto k = inWhole<s16>(c, kw, kh);
        auto d = outWhole<s32>(c, ow, oh);
        c.reject(!fits, "a kernel larger than the image");
        c.call(F, a.img, w, h, a.stride, k.img, kw, kh, k.stride, d.img, d.stride);
    }
};

// F(src, w, h, srcStride, rowKernel, N, rowMode, colKernel, N', colMode, dst,
// dstStride, borderType, borderValue, region): the sizes equal and odd, the
// kernels not null; strides without a default. N mostly 0..11, sometimes
// any: unequal or even sizes are rejected before a tap is read (the kernels
// then get none); every tap of the others is read, so those past kMaxTaps
// or kWorkPerCall are left out.
struct ConvSep {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = kernelSize<0, 11>(c), n2 = c.chance(8) ? c.in.below(12) : n;
        const uint32_t w = c.width(), h = c.height();
        const bool bad = n != n2 || n % 2 == 0;
        if (!bad && (n > kMaxTaps || over(uint64_t(w) * h, 2ull * n, kWorkPerCall))) return;
        auto rk = c.array<s16>(bad ? 0 : n, false);
        auto ck = c.array<s16>(bad ? 0 : n2, false);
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
// dstStride, borderType, borderValue, region): sizes mostly 1..9, sometimes
// any, even or larger than the image: a zero size is refused with 3 before
// anything is read, every tap of the others is read (those past kMaxTaps or
// kWorkPerCall left out); the strides hold their rows. ColumnPass: the engine's
// column pass F(src, w, h, srcStride, colKernel, N, colType, tmp, tmpStride,
// borderType, borderValue, region, M) into dst as its tmp; its M only
// bounds the frame's columns (no kernel of it is read).
template <bool ColumnPass = false>
struct SepEngine {
    template <auto F>
    static void call(Call& c) {
        const uint32_t m = c.chance(8) ? anySize(c) : 1 + c.in.below(9);
        const uint32_t n = c.chance(8) ? anySize(c) : 1 + c.in.below(9);
        const uint32_t w = c.width(), h = c.height();
        const uint64_t rowTaps = ColumnPass ? 0 : m;
        const bool zero = n == 0 || (!ColumnPass && m == 0);
        if (!zero && (rowTaps > kMaxTaps || n > kMaxTaps) && (rowTaps > 9 || n > 9)) return;
        if (!zero && over(uint64_t(w) * h, rowTaps + n, kWorkPerCall)) return;
        auto rk = c.array<s16>(zero ? 0 : rowTaps, false);
        auto ck = c.array<s16>(zero ? 0 : n, false);
        auto s = in<u8>(c, w, h);
        const uint32_t ds = c.alignedStride(2ull * w, 2);
        auto d = dstOf<s16>(c, w, h, ds);
        const uint32_t rt = c.in.below(4), ct = c.in.below(6), region = c.in.below(4), bt = c.in.below(4);
        const uint32_t bv = c.in.below(256);
        c.refuse(zero, 3, "a zero kernel size");
        if constexpr (ColumnPass)
            c.call(F, s.img, w, h, s.stride, ck, n, ct, d, ds, int32_t(bt), bv, region, m);
        else
            c.call(F, s.img, w, h, s.stride, rk, m, rt, ck, n, ct, d, ds, int32_t(bt), bv, region);
    }
};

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
    FZ_CHECKED(orvBoxFilterNxNf32, 0, BoxF32<true>),
    FZ_PLAIN(orvBoxFilterNxNf32C, BoxF32<false>),
    FZ_PLAIN(box_NxNf32_tmp_sum, BoxF32Sum),
    FZ_PLAIN(box_NxNf32_tmp_diff, BoxF32Diff),
    FZ_PLAIN(box_NxNf32_tmp_prep, BoxF32Prep),
    FZ_PLAIN(BoxFilterNxNf32_asm, BoxF32Row),
    FZ_PLAIN(box_3x3_asm, BoxBandKernel),
    FZ_PLAIN(box_5x5_asm, BoxBandKernel),
    FZ_PLAIN(box_11x11_asm, BoxBandKernel),
    FZ_PLAIN(box3x3PerRow_WMU, Box3Row<1, 1, false>).need({.minWidth = 1}),
    FZ_PLAIN(box3x3TopRow_WMU, Box3Row<0, 1, true>).need({.minWidth = 1}),
    FZ_PLAIN(box3x3BottomRow_WMU, Box3Row<1, 0, true>).need({.minWidth = 1}),
    FZ_PLAIN(box5x5u8PerRow_wmu, BoxNRow<2, 0>).need({.minWidth = 1}),
    FZ_PLAIN(box5x5u8TopRow_wmu, BoxNRow<2, -1>).need({.minWidth = 1}),
    FZ_PLAIN(box5x5u8BottomRow_wmu, BoxNRow<2, 1>).need({.minWidth = 1}),
    FZ_PLAIN(box11x11u8PerRow_wmu, BoxNRow<5, 0>).need({.minWidth = 1}),
    FZ_PLAIN(box11x11u8TopRow_wmu, BoxNRow<5, -1>).need({.minWidth = 1}),
    FZ_PLAIN(box11x11u8BottomRow_wmu, BoxNRow<5, 1>).need({.minWidth = 1}),

    // ---- bilateral ----
    FZ_CHECKED(orvBilateralFilter5x5u8, 0, OneSrcTail<u8, u8, true>).window(5, 5).costs(25),
    FZ_CHECKED(orvBilateralFilter7x7u8, 0, OneSrcTail<u8, u8, true>).window(7, 7).costs(49),
    FZ_CHECKED(orvBilateralFilter9x9u8, 0, OneSrcTail<u8, u8, true>).window(9, 9).costs(81),
    FZ_CHECKED(orvBilateralFilter5x5u8_v2, kOk35, BilateralV2<2>).window(5, 5).costs(25),
    FZ_CHECKED(orvBilateralFilter7x7u8_v2, kOk35, BilateralV2<3>).window(7, 7).costs(49),
    FZ_CHECKED(orvBilateralFilter9x9u8_v2, kOk35, BilateralV2<4>).window(9, 9).costs(81),
    FZ_CHECKED(orvBilateralFilterRecursiveu8, kOk35, BilateralRecursive<true>),
    FZ_PLAIN(orvBilateralFilterRecursiveu8C, BilateralRecursive<false>).returns(kOk35),

    // ---- local box normalisation ----
    FZ_CHECKED(orvNormalizeLocalBoxu8, kOk35, Normalize<u8, s8>),
    FZ_CHECKED(orvNormalizeLocalBoxf32, kOk35, Normalize<float, float>),
    FZ_CHECKED(orvNormalizeLocalBoxu8C, kOk35, Normalize<u8, s8>),
    FZ_CHECKED(orvNormalizeLocalBoxf32C, kOk35, Normalize<float, float>),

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
    FZ_PLAIN(iorvFilterSeparableu8s16C, SepEngine<>).returns(kOk35),

    // ---- gradients ----
    FZ_CHECKED(orvImageGradientInterleaveds16, 0, GradPairs<s16, false>),
    FZ_CHECKED(orvImageGradientInterleaveds16_v2, 0, GradPairs<s16, true>),
    FZ_CHECKED(orvImageGradientInterleavedf32, 0, GradPairs<f32, false>),
    FZ_CHECKED(orvImageGradientInterleavedf32_v2, 0, GradPairs<f32, true>),
    FZ_CHECKED(orvImageGradientPlanars16, 0, GradPlanes<u8, s16, false>),
    FZ_CHECKED(orvImageGradientPlanars16_v2, 0, GradPlanes<u8, s16, true>),
    FZ_CHECKED(orvImageGradientPlanarf32, 0, GradPlanes<u8, f32, false>),
    FZ_CHECKED(orvImageGradientPlanarf32_v2, 0, GradPlanes<u8, f32, true>),
    FZ_CHECKED(orvImageGradientSobelInterleaveds16, 0, GradPairs<s16, false>),
    FZ_CHECKED(orvImageGradientSobelInterleaveds16_v2, 0, GradPairs<s16, true>),
    FZ_CHECKED(orvImageGradientSobelInterleaveds16_v3, 0, GradPairs<s16, true>),
    FZ_CHECKED(orvImageGradientSobelPlanars16, 0, GradPlanes<u8, s16, false>),
    FZ_CHECKED(orvImageGradientSobelPlanars16_v2, 0, GradPlanes<u8, s16, true>),
    FZ_CHECKED(orvImageGradientSobelPlanars16_v3, 0, GradPlanes<u8, s16, true>),
    FZ_CHECKED(orvImageGradientSobelPlanars8, 0, GradPlanes<u8, s8, false>),
    FZ_CHECKED(orvImageGradientSobelPlanars8_v2, 0, GradPlanes<u8, s8, true>),
    FZ_CHECKED(orvImageGradientSobelInterleavedf32, 0, GradPairs<f32, false>),
    FZ_CHECKED(orvImageGradientSobelInterleavedf32_v2, 0, GradPairs<f32, true>),
    FZ_CHECKED(orvImageGradientSobelPlanarf32, 0, GradPlanes<u8, f32, false>),
    FZ_CHECKED(orvImageGradientSobelPlanarf32_v2, 0, GradPlanes<u8, f32, true>),
    FZ_CHECKED(orvImageGradientSobelPlanarf32f32, 0, GradPlanes<f32, f32, false>),
    FZ_CHECKED(orvImageGradientSobelPlanarf32f32_v2, 0, GradPlanes<f32, f32, true>),
    FZ_CHECKED(orvImageGradientScharrInterleaveds16, 0, GradPairs<s16, true>),
    FZ_PLAIN(orvImageGradientInterleaveds16C, GradPairs<s16, true>),
    FZ_PLAIN(orvImageGradientInterleavedf32C, GradPairs<f32, true>),
    FZ_PLAIN(orvImageGradientPlanars16C, GradPlanes<u8, s16, true>),
    FZ_PLAIN(orvImageGradientPlanarf32C, GradPlanes<u8, f32, true>),
    FZ_PLAIN(orvImageGradientSobelInterleaveds16_v2C, GradPairs<s16, true>),
    FZ_PLAIN(orvImageGradientSobelInterleaveds16_v3C, GradPairs<s16, true>),
    FZ_PLAIN(orvImageGradientSobelPlanars16_v2C, GradPlanes<u8, s16, true>),
    FZ_PLAIN(orvImageGradientSobelPlanars16_v3C, GradPlanes<u8, s16, true>),
    FZ_PLAIN(orvImageGradientSobelPlanars8_v2C, GradPlanes<u8, s8, true>),
    FZ_PLAIN(orvImageGradientSobelInterleavedf32C, GradPairs<f32, true>),
    FZ_PLAIN(orvImageGradientSobelPlanarf32C, GradPlanes<u8, f32, true>),
    FZ_PLAIN(orvImageGradientSobelPlanarf32f32C, GradPlanes<f32, f32, true>),
    FZ_PLAIN(orvImageGradientScharrInterleaveds16C, GradPairs<s16, true>),
    FZ_PLAIN(iorvSobelPlanars16C, GradPlanes<u8, s16, true>).returns(statuses({0})),
    FZ_PLAIN(GradientSobelInterleaveds16Z, GradPairs<s16, true>),
    FZ_PLAIN(GradientSobelInterleaveds16_v3Z, GradPairs<s16, true>),
    FZ_PLAIN(GradientScharrInterleaveds16Z, GradPairs<s16, true>),
    FZ_PLAIN(GradientSobelPlanars16Z, GradPlanes<u8, s16, true>),
    FZ_PLAIN(GradientSobelPlanars16_v3Z, GradPlanes<u8, s16, true>),
    FZ_PLAIN(GradientSobelPlanars8Z, GradPlanes<u8, s8, true>),
    FZ_PLAIN(GradientSobelInterleavedf32Z, GradPairs<f32, true>),
    FZ_PLAIN(GradientSobelPlanarf32Z, GradPlanes<u8, f32, true>),
    FZ_PLAIN(GradientSobelPlanarf32f32Z, GradPlanes<f32, f32, true>),
    FZ_PLAIN(ImageGradientInterleaveds16Z, GradPairs<s16, true>),
    FZ_PLAIN(ImageGradientInterleavedf32Z, GradPairs<f32, true>),
    FZ_PLAIN(ImageGradientPlanarf32Z, GradPlanes<u8, f32, true>),
    FZ_PLAIN(ImageGradientPlanars16Z, GradPlanes<u8, s16, true>),
    FZ_CHECKED(orvFilterSobel3x3u8, 0, Packed<u8>),
    FZ_CHECKED(orvFilterSobel3x3u8_v2, 0, OneSrcTail<u8, u8, false>),
    FZ_PLAIN(orvFilterSobel3x3u8_v2C, OneSrcTail<u8, u8, false>),
    FZ_PLAIN(sobel_v2, SobelRows<u8, false>),
    FZ_PLAIN(sobel3x3s16, SobelRows<s16, true>),
    FZ_PLAIN(sobel3x3s16_dx, SobelRows<s16, true>),
    FZ_PLAIN(sobel3x3s16_dy, SobelRows<s16, true>),
    FZ_PLAIN(sobelPer2Row_Algn, SobelTwoRows<false>).need({.minWidth = 1}),
    FZ_PLAIN(Sobel3x3u8_wmuStripe, SobelTwoRows<true>).need({.minWidth = 1}),
    FZ_PLAIN(sobel5x5_wmu_asm_gx, Sobel5Row),
    FZ_PLAIN(sobel5x5_wmu_asm_gy, Sobel5Row),
    FZ_CHECKED(orvEdgeWeightings16, 0, EdgeWeighting),
    FZ_PLAIN(orvEdgeWeightings16C, EdgeWeighting),
    FZ_PLAIN(orvikFilterScharrInterleavedZH_wmu128, ScharrPipeline<Form::Plain, true>).returns(kHalideResult),
    FZ_PLAIN(orvikFilterScharrInterleavedZH_wmu128_argv, ScharrPipeline<Form::Argv, true>).returns(kHalideResult),
    FZ_PLAIN(orvikFilterScharrInterleavedZH_wmu128_metadata, ScharrMetadata),
    FZ_PLAIN(orvikFilterScharrInterleavedZH_UnAlign_wmu128, ScharrPipeline<Form::Plain, false>).returns(kHalideResult),
    FZ_PLAIN(orvikFilterScharrInterleavedZH_UnAlign_wmu128_argv, ScharrPipeline<Form::Argv, false>).returns(kHalideResult),
    FZ_PLAIN(orvikFilterScharrInterleavedZH_UnAlign_wmu128_metadata, ScharrMetadata),

    // ---- Sobel derivative filters ----
    FZ_CHECKED(orvFilterSobel3x3u8s16, kOk35, SobelPlanes),
    FZ_CHECKED(orvFilterSobel5x5u8s16, kOk35, SobelPlanes),
    FZ_CHECKED(orvFilterSobel7x7u8s16, kOk35, SobelPlanes),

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
        .returns(statuses({0, 3})),
    FZ_PLAIN(orvFilterThresholdRangeu8_v2C, OneSrcTail<u8, u8, true, Any<u32>, Any<u32>, Any<u32>, Any<u32>>)
        .returns(statuses({0, 3})),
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
    FZ_PLAIN(orvFilterErode3x3u8_v3C, OneSrcTail<u8, u8, false, Any<s32>, Any<u32>>).returns(statuses({0, 3})),
    FZ_PLAIN(orvFilterDilate3x3u8_v3C, OneSrcTail<u8, u8, false, Any<s32>, Any<u32>>).returns(statuses({0, 3})),
    FZ_CHECKED(orvFilterErodeNxNu8C, kOk35, OneSrc<u8, u8, Side>),
    FZ_CHECKED(orvFilterDilateNxNu8C, kOk35, OneSrc<u8, u8, Side>),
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

    // correlation and convolution: C forms
    FZ_UNCHECKED(orvFilterCorrNxNu8C, CorrNxN<s8, u8, true>).returns(kOk),
    FZ_UNCHECKED(orvFilterCorrNxNu8s16C, CorrNxN<s8, s16, true>).returns(kOk),
    FZ_UNCHECKED(orvFilterConvolveMxNu8C, ConvolveMxN<u8>).returns(statuses({0, 5})),
    FZ_UNCHECKED(orvFilterConvolveMxNu8s16C, ConvolveMxN<s16>).returns(statuses({0, 5})),
    FZ_UNCHECKED(orvFilterCorrSepNxNs16C, CorrSepNxN),
    FZ_UNCHECKED(orvFilterCorr3x3s8_v2C, Corr3x3<false>),
    FZ_UNCHECKED(iorvFilterPadBorderu8C, PadBorder),

    // the Scharr pipeline's legacy forms
    FZ_PLAIN(orvikFilterScharrInterleavedZH_wmu128_old_buffer_t, ScharrPipeline<Form::Legacy, true>)
        .returns(kHalideResult),
    FZ_PLAIN(orvikFilterScharrInterleavedZH_UnAlign_wmu128_old_buffer_t, ScharrPipeline<Form::Legacy, false>)
        .returns(kHalideResult),

    // the separable engine's column pass
    FZ_PLAIN(iorvFilterSeparableColumnPass16C, SepEngine<true>).returns(kOk35),
};

// Known faults, left out until they are mended (fuzz/README.md lists them).
const Known kKnown[] = {
    {nullptr, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fz::runOne(kEntries.data(), kEntries.size(), kKnown, std::size(kKnown), data, size);
}
