// Fuzz target of the arith area: each input is one call of one exported
// function of include/orvik/arith/, drawn by the adapter of its signature
// shape (fuzz/kit.h says what is checked around the call). An input selects
// its entry by index: new entries go at the end of the table.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "halide.h"
#include "kit.h"
#include "orvik.h"

namespace {

using namespace fz;

using rgb = Px<u8, 3>;

// A direction: 1 to 3, sometimes another value. Mod256: the function takes
// the value modulo 256; either way another value is rejected.
template <bool Mod256>
struct Dir {
    using type = orvFlipDir;
    static orvFlipDir draw(Call& c) {
        static const int32_t kOther[] = {0, 4, -1, 257, 258, 0x103, 256, 0x7FFFFFFF};
        const int32_t d = c.chance(8) ? kOther[c.in.below(8)] : int32_t(c.in.range(1, 3));
        const int32_t v = Mod256 ? (d & 0xFF) : d;
        c.reject(v < 1 || v > 3);
        return d;
    }
};

// A 256-entry table (at a multiple of Align).
template <uint32_t Align = 0>
struct Lut {
    using type = Ref<const u8>;
    static type draw(Call& c) { return c.array<const u8>(256, false, Align); }
};

// ---- images ----

// F(src1, src2, w, h, srcStride, dst, dstStride): one stride for both
// sources; SU and DU bytes per unit of the source and destination strides.
template <class S, class D = S, unsigned SU = 1, unsigned DU = 1>
struct TwoSrcShared {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto a = in<S>(c, w, h, {.unit = SU});
        auto b = srcOf<S>(c, w, h, a.stride, {.unit = SU});
        auto d = out<D>(c, w, h, {.unit = DU});
        c.call(F, a.img, b, w, h, a.stride, d.img, d.stride);
    }
};

// F(src1, src2, w, h, srcStride, dst, dstStride, mask, maskStride): a u8 mask
// of the image's size, which the checked forms take null.
template <class T, bool NullMask = true>
struct TwoSrcSharedMask {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto a = in<T>(c, w, h);
        auto b = srcOf<T>(c, w, h, a.stride);
        auto d = out<T>(c, w, h);
        const uint32_t ms = c.stride(w);
        auto m = c.src<u8>(w, h, ms, {.optional = true, .null = NullMask && c.chance(3)});
        c.call(F, a.img, b, w, h, a.stride, d.img, d.stride, m, ms);
    }
};

// F(src1, w, h, src1Stride, src2, src2Stride, X..., dst, dstStride).
template <class S1, class S2, class D, class... X>
struct TwoSrcSep {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto a = in<S1>(c, w, h);
        auto b = in<S2>(c, w, h);
        auto d = out<D>(c, w, h);
        withValues<X...>(c, [&](auto... v) {
            c.call(F, a.img, w, h, a.stride, b.img, b.stride, v..., d.img, d.stride);
        });
    }
};

// F(src1, src2, w, h, dst): packed rows.
template <class T>
struct TwoSrcPacked {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto a = srcOf<T>(c, w, h, 0, {.zero = int(Zero::Packed)});
        auto b = srcOf<T>(c, w, h, 0, {.zero = int(Zero::Packed)});
        auto d = dstOf<T>(c, w, h, 0, {.zero = int(Zero::Packed)});
        c.call(F, a, b, w, h, d);
    }
};

// F(src, v1 .. vN, w, h, srcStride, dst, dstStride): N interleaved channels,
// one value each.
template <class T, unsigned N>
struct OneSrcValues {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<Px<T, N>>(c, w, h);
        auto d = out<Px<T, N>>(c, w, h);
        spread(drawEach<T, N>(c), [&](auto... v) { c.call(F, s.img, v..., w, h, s.stride, d.img, d.stride); });
    }
};

// F(src, w, h, srcStride, dst, dstStride): dst has w rows of h pixels of D.
template <class S, class D>
struct TransposedOut {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<S>(c, w, h);
        auto d = out<D>(c, h, w);
        c.call(F, s.img, w, h, s.stride, d.img, d.stride);
    }
};
template <class P>
using Transpose = TransposedOut<P, P>;

// F(srcStride, dstStride, src, width, dst): 4 rows of width RGB pixels into
// width rows of 4.
struct TransposeRGBBlocks {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width();
        const uint32_t ss = c.stride(rowOf<rgb>(w)), ds = c.stride(rowOf<rgb>(4));
        auto s = srcOf<rgb>(c, w, 4, ss);
        auto d = dstOf<rgb>(c, 4, w, ds);
        c.call(F, ss, ds, s, w, d);
    }
};

// F(src, width, srcStride, dst, dstStride, part): 32 rows of whole VL-byte
// column blocks; column x goes to part `part` (32 bytes) of the VL-byte line
// dst + x * dstStride.
template <uint32_t VL>
struct TransposeLines {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width();
        const uint32_t cols = w / VL * VL;
        const uint32_t ss = c.alignedStride(w, VL), ds = c.alignedStride(VL, VL);
        auto s = c.src<u8>(w, 32, ss, {.align = VL});
        auto d = c.dst<u8>(VL, cols, ds, {.align = VL});
        c.call(F, s, w, ss, d, ds, c.in.below(VL / 32));
    }
};

// ---- reductions ----

// F(src, w, h, srcStride, out...): one result of each type O.
template <class T, class... O>
struct Reduce {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<T>(c, w, h);
        const std::tuple<Ref<O>...> results{c.array<O>(1, true)...};
        std::apply([&](auto... r) { c.call(F, s.img, w, h, s.stride, r...); }, results);
    }
};
template <class T>
using Average = Reduce<T, f32>;
template <class T>
using Sum = Reduce<T>;
// minVal, maxVal, minX, minY, maxX, maxY
template <class T>
using MinMax = Reduce<T, T, T, u32, u32, u32, u32>;
template <class T>
using MinMaxKernel = Reduce<T, orvMinMaxKernelResult, orvMinMaxKernelResult>;

// F(data, rows, width, stride, laneIndexTable, partialOut): lanes of 128
// bytes, the table the lane numbers, 512 bytes of partial results.
template <class T, class I>
struct MinMaxLanes {
    template <auto F>
    static void call(Call& c) {
        constexpr uint32_t lanes = sizeof(T) <= 2 ? 64 : 32;
        const uint32_t w = c.width(), h = c.height();
        const uint32_t ss = c.alignedStride(rowOf<T>(w), 128);
        auto s = c.src<T>(w, h, ss, {.align = 128});
        auto table = c.array<I>(lanes, false);
        auto out = c.array<I>(512 / sizeof(I), true);
        c.callWith([&] {
            I* t = table.p();
            for (uint32_t i = 0; i < lanes; ++i) t[i] = I(i);
            F(s.p(), h, w, ss, table.p(), out.p());
        });
    }
};

// F(src, w, h, srcStride, minVal, maxVal, minX, minY, maxX, maxY, minCount,
// maxCount, nMin, nMax): location arrays of the capacities (null when 0).
// A capacity is mostly below 64, sometimes any 32-bit value: no more
// locations than there are elements are written, so the arrays hold the
// smaller of the two.
template <class T>
struct MinMaxCounts {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<T>(c, w, h);
        auto capacity = [&] { return c.chance(4) ? 0 : c.chance(8) ? anySize(c) : c.in.below(64); };
        const uint32_t nMin = capacity(), nMax = capacity();
        const uint64_t elements = uint64_t(w) * h;
        const size_t aMin = size_t(std::min<uint64_t>(nMin, elements)), aMax = size_t(std::min<uint64_t>(nMax, elements));
        auto lo = c.array<T>(1, true, 0, false), hi = c.array<T>(1, true, 0, false);
        auto x0 = c.array<u32>(aMin, true, 0, false), y0 = c.array<u32>(aMin, true, 0, false);
        auto x1 = c.array<u32>(aMax, true, 0, false), y1 = c.array<u32>(aMax, true, 0, false);
        auto n0 = c.array<u32>(1, true, 0, false), n1 = c.array<u32>(1, true, 0, false);
        const bool nullLocs = c.chance(2);
        c.callWith([&] {
            auto loc = [&](Ref<u32> r, uint32_t n) { return n || !nullLocs ? r.p() : nullptr; };
            return F(s.img.p(), w, h, s.stride, lo.p(), hi.p(), loc(x0, nMin), loc(y0, nMin), loc(x1, nMax),
                     loc(y1, nMax), n0.p(), n1.p(), nMin, nMax);
        });
    }
};

// F(src, len): len elements, any length with a null source.
template <class T>
struct Count {
    template <auto F>
    static void call(Call& c) {
        const uint32_t len = c.chance(16) ? c.in.u32() : c.size();
        const bool null = c.checked() && (len > (1u << 24) || c.chance(16));
        auto s = c.array<const T>(null ? 0 : len, false, 0, false);
        c.callWith([&] { return F(null ? nullptr : s.p(), len); });
    }
};

// F(vector) and F(A, B, C, D, count): vectors of N bytes, any alignment; the
// checked forms take null pointers.
template <uint32_t N>
struct BitVector {
    template <auto F>
    static void call(Call& c) {
        auto v = c.array<const u8>(N, false);
        c.call(F, v);
    }
};
template <uint32_t N>
struct BitVectors {
    template <auto F>
    static void call(Call& c) {
        auto a = c.array<const u8>(N, false), b = c.array<const u8>(N, false);
        auto cc = c.array<const u8>(N, false), d = c.array<const u8>(N, false);
        auto count = c.array<u32>(4, true);
        c.call(F, a, b, cc, d, count);
    }
};

// ---- row kernels ----

// F(src1, src2, len, stride, dst, vlen): one row of n elements at multiples
// of vlen; len is its bytes of src1 (LenBytes) or n; the stride is not read.
template <class S1, class S2, class D, bool LenBytes>
struct WmuRow {
    template <auto F>
    static void call(Call& c) {
        const uint32_t vl = c.vlen(), n = c.width();
        const Img al{.align = vl};
        auto a = srcOf<S1>(c, n, 1, 0, al);
        auto b = srcOf<S2>(c, n, 1, 0, al);
        auto d = dstOf<D>(c, n, 1, 0, al);
        const uint32_t len = LenBytes ? uint32_t(rowOf<S1>(n)) : n;
        c.call(F, a, b, len, c.value<u32>(), d, vl);
    }
};

// F(src, scalar, len, stride, dst, vlen): one row of len bytes.
template <class T, class X>
struct WmuRowScalar {
    template <auto F>
    static void call(Call& c) {
        const uint32_t vl = c.vlen(), n = c.width();
        auto s = c.src<T>(n, 1, 0, {.align = vl});
        auto d = c.dst<T>(n, 1, 0, {.align = vl});
        withValues<X>(c, [&](auto v) { c.call(F, s, v, uint32_t(n * sizeof(T)), c.value<u32>(), d, vl); });
    }
};

// F(src1, src2, width, mask, dst, vlen): width bytes of T, one mask byte per
// element.
template <class T>
struct WmuRowMask {
    template <auto F>
    static void call(Call& c) {
        const uint32_t vl = c.vlen(), n = c.width();
        const Img al{.align = vl};
        auto a = c.src<T>(n, 1, 0, al), b = c.src<T>(n, 1, 0, al);
        auto m = c.src<u8>(n, 1, 0, al);
        auto d = c.dst<T>(n, 1, 0, al);
        c.call(F, a, b, uint32_t(n * sizeof(T)), m, d, vl);
    }
};

// One row of two sources and a destination, the width where Order puts it:
// F(src1, width, src2, dst), F(src1, src2, dst, width, X...) or
// F(src1, src2, dst, X..., width).
enum class Order { WidthSecond, WidthAfterDst, WidthLast };
template <class S1, class S2, class D, Order O, class... X>
struct Row {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.width();
        auto a = srcOf<S1>(c, n, 1, 0);
        auto b = srcOf<S2>(c, n, 1, 0);
        auto d = dstOf<D>(c, n, 1, 0);
        withValues<X...>(c, [&](auto... v) {
            if constexpr (O == Order::WidthSecond)
                c.call(F, a, n, b, d);
            else if constexpr (O == Order::WidthAfterDst)
                c.call(F, a, b, d, n, v...);
            else
                c.call(F, a, b, d, v..., n);
        });
    }
};

// F(src1 .. srcN, dst, width): N planes into N-byte pixels.
template <unsigned N>
struct RowCombine {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.width();
        std::array<Ref<const u8>, N> s;
        for (auto& p : s) p = c.src<u8>(n, 1, 0);
        auto d = c.dst<u8>(uint64_t(n) * N, 1, 0);
        spread(s, [&](auto... p) { c.call(F, p..., d, n); });
    }
};

// F(src, groups, remainder, dst, X...): groups of G elements, then fewer than
// G single ones.
template <class T, uint32_t G, class... X>
struct Groups {
    template <auto F>
    static void call(Call& c) {
        const uint32_t groups = c.size() / G, rem = c.in.below(G);
        const uint32_t n = groups * G + rem;
        auto s = c.src<T>(n, 1, 0);
        auto d = c.dst<T>(n, 1, 0);
        withValues<X...>(c, [&](auto... v) { c.call(F, s, groups, rem, d, v...); });
    }
};

// F(src, vectors, remainingBytes, dst, scalar, shift): whole 128-byte
// vectors (the caller holds no context), then fewer than 128 bytes.
struct VectorsThenBytes {
    template <auto F>
    static void call(Call& c) {
        const uint32_t vectors = c.in.below(20), rem = c.in.below(64) * 2;
        const uint32_t n = (vectors * 128 + rem) / 2;
        auto s = c.src<s16>(n, 1, 0, {.align = 128});
        auto d = c.dst<s16>(n, 1, 0, {.align = 128});
        c.call(F, s, vectors, rem, d, c.value<s32>(), c.value<s32>());
    }
};

// ---- channels ----

// F(p1, w, h, p1Stride, .. pN, pNStride, dst, dstStride): N planes into
// N-byte pixels.
template <unsigned N>
struct CombinePlanes {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        std::array<uint32_t, N> ss;
        std::array<Ref<const u8>, N> s;
        for (unsigned i = 0; i < N; ++i) {
            ss[i] = c.stride(w);
            s[i] = c.src<u8>(w, h, ss[i]);
        }
        const uint32_t ds = c.stride(uint64_t(w) * N);
        auto d = c.dst<u8>(uint64_t(w) * N, h, ds);
        auto args = [&]<size_t... I>(std::index_sequence<I...>) {
            return std::tuple_cat(std::tuple(s[0], w, h, ss[0]), std::tuple(s[I + 1], ss[I + 1])...,
                                  std::tuple(d, ds));
        }(std::make_index_sequence<N - 1>{});
        std::apply([&](auto... a) { c.call(F, a...); }, args);
    }
};

// orvChannelExtractu8: the planes of the format; planes the channel does not
// read are non-null and hold no accessible byte.
struct ChannelExtract {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        int format = int(c.in.below(8));
        if (c.chance(20)) format = c.value<int32_t>();
        // The channels of each format: RGB, RGBA, the YUV layouts.
        static const uint8_t kChannels[3][8] = {
            {0, 1, 2, 4, 5, 6, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 8, 9, 10}};
        const bool rgb = format == 0 || format == 1;
        const uint8_t* valid = kChannels[rgb ? format : 2];
        const uint32_t count = format == 1 ? 8 : 6;
        int channel = valid[c.in.below(count)];
        if (c.chance(20)) channel = c.value<int32_t>();
        const bool bad = format < 0 || format > 7 || std::find(valid, valid + count, channel) == valid + count;
        const int plane = rgb || bad ? 0 : channel % 8;  // 0 luma, 1 and 2 chroma
        c.reject(bad);
        // Geometry of each plane: columns (bytes) and rows.
        uint64_t cols1 = w, cols2 = 0, cols3 = 0, outCols = w;
        uint32_t rows2 = 0, outRows = h;
        switch (bad ? -1 : format) {
        case 0: cols1 = 3 * uint64_t(w); break;
        case 1: cols1 = 4 * uint64_t(w); break;
        case 2:
        case 3:
            cols2 = 2 * uint64_t(w / 2), rows2 = h / 2;
            if (plane) outCols = w / 2, outRows = h / 2;
            break;
        case 4:
        case 5:
            cols1 = 2 * uint64_t(w);
            if (plane) outCols = w / 2;
            break;
        case 6:
            cols2 = cols3 = w / 2, rows2 = h / 2;
            if (plane) outCols = w / 2, outRows = h / 2;
            break;
        case 7: cols2 = cols3 = w, rows2 = h; break;
        default: break;
        }
        if (w && h && (!outCols || !outRows)) return;  // a chroma plane without pixels
        const uint32_t s1 = c.stride(cols1), s2 = c.stride(cols2), s3 = c.stride(cols3);
        const uint32_t ds = c.stride(outCols);
        const bool reads1 = rgb || plane == 0 || format == 4 || format == 5;
        const bool reads2 = !rgb && plane >= 1 && (format == 2 || format == 3 || format == 6 || format == 7) &&
                            (plane == 1 || format == 2 || format == 3);
        const bool reads3 = !rgb && plane == 2 && (format == 6 || format == 7);
        Ref<const u8> p1 = reads1 ? c.src<u8>(cols1, h, s1) : c.array<const u8>(0, false, 0, false);
        Ref<const u8> p2 = reads2 ? c.src<u8>(cols2, rows2, s2) : c.array<const u8>(0, false, 0, false);
        Ref<const u8> p3 = reads3 ? c.src<u8>(cols3, rows2, s3) : c.array<const u8>(0, false, 0, false);
        auto d = c.dst<u8>(outCols, outRows, ds, {.zero = int(Zero::Bad)});
        c.call(F, p1, w, h, s1, p2, s2, p3, s3, channel, format, d, ds);
    }
};

// F(src, dst, width, step): dst[i] = src[i * step].
struct EveryNth {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.width(), step = c.in.range(1, 8);
        auto s = c.src<u8>(n ? uint64_t(n - 1) * step + 1 : 0, 1, 0);
        auto d = c.dst<u8>(n, 1, 0);
        c.call(F, s, d, n, step);
    }
};

// F(src0, src1, w, h, src0Stride, src1Stride, dst, dstStride [, vlen]).
template <bool Vlen>
struct Interleave {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        const uint32_t s0 = c.stride(w), s1 = c.stride(w), ds = c.stride(2 * uint64_t(w));
        auto a = c.src<u8>(w, h, s0), b = c.src<u8>(w, h, s1);
        auto d = c.dst<u8>(2 * uint64_t(w), h, ds);
        if constexpr (Vlen)
            c.call(F, a, b, w, h, s0, s1, d, ds, c.vlen());
        else
            c.call(F, a, b, w, h, s0, s1, d, ds);
    }
};

// F(src, w, h, srcStride, dst0, dst0Stride, dst1, dst1Stride).
struct Deinterleave {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        const uint32_t ss = c.stride(2 * uint64_t(w)), d0s = c.stride(w), d1s = c.stride(w);
        auto s = c.src<u8>(2 * uint64_t(w), h, ss);
        auto a = c.dst<u8>(w, h, d0s), b = c.dst<u8>(w, h, d1s);
        c.call(F, s, w, h, ss, a, d0s, b, d1s);
    }
};

// F(src, n, dst0, dst1): one row of n pairs.
struct DeinterleaveRow {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.width();
        auto s = c.src<u8>(2 * uint64_t(n), 1, 0);
        auto a = c.dst<u8>(n, 1, 0), b = c.dst<u8>(n, 1, 0);
        c.call(F, s, n, a, b);
    }
};

// ---- flips ----

// flipRGBu8_asm(srcFront, srcBackLast, count, dstFront, dstBackLast) over a
// row of w >= count pixels, sometimes in place.
struct FlipRGBRow {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width();
        const uint32_t count = 8 + c.in.below((w - 8) / 4 + 1) * 4;
        auto s = c.src<u8>(3 * uint64_t(w), 1, 0);
        Ref<u8> d = c.chance(3) ? c.alias<u8>(s) : c.dst<u8>(3 * uint64_t(w), 1, 0);
        c.callWith([&] {
            const size_t last = 3 * size_t(w) - 4;
            F(s.p(), s.p() + last, count, d.p(), d.p() + last);
        });
    }
};

// flipHoriz_wmu / flipVert_wmu / flipBoth_wmu(src, widthBytes, rows,
// srcStride, dstStart, dstStride, vlen, inPlace, scratchRow, elementBits).
// Mirrored rows (not Horizontal) go upward from dstStart, the end of the
// destination.
template <bool Horizontal>
struct FlipRows {
    template <auto F>
    static void call(Call& c) {
        const uint32_t vl = c.vlen();
        const uint32_t bits = c.chance(2) ? 16 : 8;
        uint32_t wb = c.width();
        if (wb < vl) wb = vl;
        if (bits == 16) wb += wb & 1;
        const uint32_t rows = c.height();
        const uint32_t ss = c.stride(wb);
        auto s = c.src<u8>(wb, rows, ss);
        const bool inPlace = c.chance(3);
        const uint32_t ds = inPlace ? ss : c.stride(wb);
        Ref<u8> d = inPlace ? c.alias<u8>(s) : c.dst<u8>(wb, rows, ds);
        auto scratch = c.array<u8>(wb, true, vl);
        c.callWith([&] {
            uint8_t* start = Horizontal ? d.p() : d.p() + size_t(rows) * ds;
            F(s.p(), wb, rows, ss, start, ds, vl, uint32_t(inPlace), scratch.p(), bits);
        });
    }
};

// F(src, widthBytes, dst, vlen): one row; Aligned: src, dst and widthBytes
// multiples of vlen; E bytes per element.
template <bool Aligned, uint32_t E>
struct FlipRow {
    template <auto F>
    static void call(Call& c) {
        const uint32_t vl = c.vlen();
        uint32_t wb = c.width() * E;
        if (Aligned) wb = (wb + vl - 1) / vl * vl;
        const Img al{.align = Aligned ? vl : 0};
        auto s = c.src<u8>(wb, 1, 0, al);
        auto d = c.dst<u8>(wb, 1, 0, al);
        c.call(F, s, wb, d, vl);
    }
};

// switchLine_wmuAlign(rowA, widthBytes, rowB, vlen).
struct SwitchRows {
    template <auto F>
    static void call(Call& c) {
        const uint32_t vl = c.vlen();
        const uint32_t wb = (c.width() + vl - 1) / vl * vl;
        auto a = c.dst<u8>(wb, 1, 0, {.align = vl}), b = c.dst<u8>(wb, 1, 0, {.align = vl});
        c.call(F, a, wb, b, vl);
    }
};

// ---- lookups and differences ----

// TableLookup(src, w, h, srcStride, dst, lut, dstStride).
struct TableRows {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        const uint32_t ss = c.stride(w), ds = c.stride(w);
        auto s = c.src<u8>(w, h, ss);
        auto d = c.dst<u8>(w, h, ds);
        auto lut = c.array<const u8>(256, false, 256);
        c.call(F, s, w, h, ss, d, lut, ds);
    }
};

// A dspfloat made normal: |m| in [2^30, 2^31) (or -2^31), or the zero
// {0, -2^29}; the exponent within +-2^29.
inline void normalise(dspfloat& v) {
    if (v.m == 0) {
        v.e = -(1 << 29);
        return;
    }
    while (v.m > -(1 << 30) && v.m < (1 << 30)) v.m *= 2;
    v.e %= 1 << 29;
}

// ImageDifffV32Z_asm(src1, circ, w, rows, srcStride, dst, dstStride,
// circBytes, mask): strides in elements; circ holds circBytes / 8 numbers.
struct DiffCircular {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        const uint32_t ss = c.stride(4 * uint64_t(w), 4), ds = c.stride(4 * uint64_t(w), 4);
        const uint32_t circ = c.in.below(40) * 8 + (c.chance(4) ? c.in.below(8) : 0);
        auto s = c.src<f32>(w, h, ss, {.unit = 4});
        auto d = c.dst<u32>(w, h, ds, {.unit = 4});
        auto nums = c.array<dspfloat>(circ / 8, false);
        const u32 mask = c.value<u32>();
        c.callWith([&] {
            for (uint32_t i = 0; i < circ / 8; ++i) normalise(nums.p()[i]);
            F(s.p(), nums.p(), w, h, ss, d.p(), ds, circ, mask);
        });
    }
};

// ---- Halide pipelines ----

template <class... T>
struct List {};

template <class T>
constexpr halide_type_t halideType() {
    return halide_type_t(std::is_signed_v<T> ? halide_type_int : halide_type_uint, 8 * sizeof(T));
}

// One descriptor of a pipeline's call: an image of T, with Ch interleaved
// channels (a third dimension of stride 1) when Ch > 1.
struct Desc {
    halide_buffer_t buf{};
    halide_dimension_t dim[3]{};
    Ref<u8> mem;
    buffer_t legacy{};
};

struct Region {
    int32_t minX, minY, w, h;
};

// Draws the descriptor of an image covering `r` (sometimes not), declares
// its memory (as the descriptor describes it) and returns it.
template <class T>
void drawDesc(Call& c, Desc& d, const Region& r, unsigned ch, bool output, bool aligned) {
    const int dims = ch > 1 ? 3 : 2;
    int32_t minX = r.minX, minY = r.minY, w = r.w, h = r.h;
    if (!output) {
        if (c.chance(4)) minX -= int32_t(c.in.below(8)), w += r.minX - minX;
        if (c.chance(4)) minY -= int32_t(c.in.below(4)), h += r.minY - minY;
        if (c.chance(4)) w += int32_t(c.in.below(8));
        if (c.chance(16)) w -= int32_t(c.in.below(4));
        if (c.chance(16)) h -= int32_t(c.in.below(2));
    }
    const int32_t xStride = c.chance(24) ? int32_t(c.in.range(2, 4)) : int32_t(ch);
    const uint64_t rowElems = w > 0 ? uint64_t(w - 1) * xStride + ch : 0;
    const uint32_t unit = 128 / sizeof(T);
    int32_t yStride = int32_t((rowElems + unit - 1) / unit * unit);
    const uint8_t k = c.in.byte();
    if (k < 64) yStride = int32_t(rowElems);
    else if (k < 96) yStride = int32_t(rowElems + c.in.below(64));
    else if (k < 104) yStride = int32_t(c.in.below(uint32_t(rowElems) + 1));
    else if (k < 112) yStride += int32_t(unit * c.in.below(3));
    d.dim[0] = {minX, w, xStride, 0};
    d.dim[1] = {minY, h, yStride, 0};
    d.dim[2] = {0, int32_t(ch), 1, 0};
    if (c.chance(32)) d.dim[2].extent = int32_t(c.in.below(6));
    d.buf.type = halideType<T>();
    d.buf.dimensions = c.chance(32) ? int32_t(c.in.below(4)) : dims;
    d.buf.dim = d.dim;
    const uint32_t rows = h > 0 ? uint32_t(h) : 0;
    const uint64_t cols = rowElems + (dims == 3 && d.dim[2].extent > int32_t(ch) ? d.dim[2].extent - ch : 0);
    const Img o{.unit = sizeof(T), .align = aligned && !c.chance(8) ? 128u : uint32_t(sizeof(T)),
                .zero = int(Zero::AsGiven)};
    d.mem = output ? c.dst<u8>(cols * sizeof(T), rows, uint32_t(yStride), o)
                   : Ref<u8>{c.src<u8>(cols * sizeof(T), rows, uint32_t(yStride), o).plane};
}

// Points the descriptor at its memory (once the buffers are placed) and
// fills its legacy form.
inline void finish(Desc& d, unsigned elemBytes, bool wrongElem) {
    d.buf.host = d.mem.p();
    toLegacy(d.legacy, d.buf, d.dim, 3, int32_t(wrongElem ? elemBytes * 2 : elemBytes));
}

// A pipeline P(in..., scalar..., out): In and S are Lists; the output is of O
// with Ch interleaved channels. Aligned: the aligned variant.
template <Form K, bool Aligned, class In, class S, class O, unsigned Ch = 1>
struct Pipeline;
template <Form K, bool Aligned, class... In, class... S, class O, unsigned Ch>
struct Pipeline<K, Aligned, List<In...>, List<S...>, O, Ch> {
    template <auto F>
    static void call(Call& c) {
        constexpr size_t n = sizeof...(In);
        std::array<Desc, n + 1> d;
        Region r{0, 0, int32_t(c.size()), int32_t(c.in.range(0, 40))};
        if (c.in.byte() < 200) r.w = int32_t(128 * c.in.range(1, 8) + c.in.below(40));
        if (c.chance(4)) r.minX = int32_t(c.in.below(64)) - 32, r.minY = int32_t(c.in.below(8)) - 4;
        drawDesc<O>(c, d[n], r, Ch, true, Aligned);
        size_t i = 0;
        (drawDesc<In>(c, d[i++], r, 1, false, Aligned), ...);
        const std::tuple<S...> v{c.value<S>()...};
        const int missing = c.chance(24) ? int(c.in.below(n + 1 + sizeof...(S))) : -1;
        const bool wrongElem = c.chance(32);
        c.callWith([&] {
            size_t j = 0;
            ((finish(d[j], sizeof(In), wrongElem && j == 0), ++j), ...);
            finish(d[n], sizeof(O), false);
            return std::apply([&](auto... sv) { return invoke<F>(d, missing, sv...); }, v);
        });
    }

    template <auto F, class... V>
    static int invoke(std::array<Desc, sizeof...(In) + 1>& d, int missing, V... sv) {
        constexpr size_t n = sizeof...(In);
        return [&]<size_t... I>(std::index_sequence<I...>) {
            if constexpr (K == Form::Plain) {
                auto buf = [&](size_t i) { return int(i) == missing ? nullptr : &d[i].buf; };
                return F(buf(I)..., sv..., buf(n));
            } else if constexpr (K == Form::Legacy) {
                auto buf = [&](size_t i) { return int(i) == missing ? nullptr : &d[i].legacy; };
                return F(buf(I)..., sv..., buf(n));
            } else {
                void* args[] = {&d[I].buf..., &sv..., &d[n].buf};
                if (missing >= 0) args[missing] = nullptr;
                return F(args);
            }
        }(std::make_index_sequence<n>{});
    }
};

// P_metadata(): the description of the pipeline, read as the record of its
// version (0: arguments in the version 0 layout).
struct PipelineMetadata {
    template <auto F>
    static void call(Call& c) {
        c.callWith([] {
            const halide_filter_metadata_t* m = F();
            if (!m || !m->name || !m->target || m->num_arguments < 3 || m->version != 0) std::abort();
            const auto* args = reinterpret_cast<const halide_filter_argument_t_v0*>(m->arguments);
            for (int i = 0; i < m->num_arguments; ++i)
                if (!std::strlen(args[i].name)) std::abort();
        });
    }
};

// The four entries of both variants of a pipeline.
#define HALIDE_ENTRIES(P, ...)                                                                                    \
    FZ_PLAIN(P##ZH_wmu128, Pipeline<Form::Plain, true, __VA_ARGS__>).returns(kHalide),                           \
        FZ_PLAIN(P##ZH_wmu128_argv, Pipeline<Form::Argv, true, __VA_ARGS__>).returns(kHalide),                   \
        FZ_PLAIN(P##ZH_wmu128_old_buffer_t, Pipeline<Form::Legacy, true, __VA_ARGS__>).returns(kHalide),         \
        FZ_PLAIN(P##ZH_wmu128_metadata, PipelineMetadata),                                                        \
        FZ_PLAIN(P##ZH_UnAlign_wmu128, Pipeline<Form::Plain, false, __VA_ARGS__>).returns(kHalide),              \
        FZ_PLAIN(P##ZH_UnAlign_wmu128_argv, Pipeline<Form::Argv, false, __VA_ARGS__>).returns(kHalide),          \
        FZ_PLAIN(P##ZH_UnAlign_wmu128_old_buffer_t, Pipeline<Form::Legacy, false, __VA_ARGS__>).returns(kHalide), \
        FZ_PLAIN(P##ZH_UnAlign_wmu128_metadata, PipelineMetadata)

template <class S1, class S2, class D>
using RowW = Row<S1, S2, D, Order::WidthSecond>;


// ---- transforms, integrals, statistics, histograms, set-elements ----

// OneSrc with extra rules. Stride8: the source stride (0: packed) must be a
// multiple of 8; Blocks: sizes multiples of 8.
template <class S, class D, bool Stride8, bool Blocks>
struct OneSrcRules {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<S>(c, w, h);
        auto d = out<D>(c, w, h);
        if constexpr (Stride8) c.reject(((s.stride ? uint64_t(s.stride) : rowOf<S>(w)) & 7) != 0, "a source stride not a multiple of 8");
        if constexpr (Blocks) c.reject(w % 8 != 0 || h % 8 != 0, "sizes not multiples of 8");
        c.call(F, s.img, w, h, s.stride, d.img, d.stride);
    }
};

// A transform length: mostly a power of two in [Min, 4096] (rows: sometimes
// 1), sometimes any size, which is rejected unless it is one of those.
inline uint32_t transformLength(Call& c, uint32_t min, bool rows) {
    uint32_t n = rows ? c.height() : c.width();
    if (!c.chance(4)) n = rows && c.chance(4) ? 1 : min << c.in.below(rows ? 5 : 6);
    return n;
}
inline bool transformLengthOk(uint64_t n, uint32_t min, bool rows) {
    return (n & (n - 1)) == 0 && ((n >= min && n <= 4096) || (rows && n == 1));
}

// orvFFTu8(src, W, H, srcStride, dst, dstStride): W x H pixels into W x H
// complex floats.
struct Fft {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = transformLength(c, 8, false), h = transformLength(c, 8, true);
        c.reject(!transformLengthOk(w, 8, false) || !transformLengthOk(h, 8, true), "a size outside the rules");
        auto s = in<u8>(c, w, h);
        auto d = out<Px<f32, 2>>(c, w, h);
        c.call(F, s.img, w, h, s.stride, d.img, d.stride);
    }
};
// orvIFFTf32(src, 2W, H, srcStride, dst, dstStride): the rows 0 .. H/2 of a
// W x H complex spectrum (srcWidth counts floats) into W x H pixels.
struct Ifft {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = transformLength(c, 8, false), h = transformLength(c, 8, true);
        const uint64_t fw = c.chance(8) ? uint64_t(w) * 2 + 1 : uint64_t(w) * 2;
        const uint32_t sw = uint32_t(std::min<uint64_t>(fw, UINT32_MAX));
        c.reject(!transformLengthOk(sw, 16, false) || sw / 2 > 4096 || !transformLengthOk(h, 8, true),
                 "a size outside the rules");
        auto s = in<f32>(c, sw, h);
        auto d = out<u8>(c, sw / 2, h);
        c.call(F, s.img, sw, h, s.stride, d.img, d.stride);
    }
};

// One 8x8 block: fdct_8x8_asm(src, dst, scratch, srcStride, dstStride) or,
// Inverse, idct_8x8_asm(src, dst, idct8x8BasisTab, scratch, srcStride, dstStride).
template <bool Inverse>
struct Block8 {
    template <auto F>
    static void call(Call& c) {
        using S = std::conditional_t<Inverse, s16, u8>;
        using D = std::conditional_t<Inverse, u8, s16>;
        auto s = in<S>(c, 8, 8);
        auto d = out<D>(c, 8, 8);
        if constexpr (Inverse)
            c.call(F, s.img, d.img, idct8x8BasisTab, c.array<s32>(64, true), s.stride, d.stride);
        else
            c.call(F, s.img, d.img, c.array<s16>(64, true), s.stride, d.stride);
    }
};
// The forward Haar scatter of n samples of S: L[k] at dst + k stride, H[k]
// at dst + (ceil(total / 2) + k) stride (Total: total in n .. n + 8, else n),
// stride 1 .. 4 elements.
template <class S, bool Total>
struct HaarScatter {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.width(), stride = 1 + c.in.below(4);
        const uint32_t total = Total ? n + c.in.below(9) : n;
        const uint64_t last = std::max<uint64_t>((n + 1) / 2, (total + 1) / 2 + n / 2);  // entries past the last
        auto src = c.array<const S>(n, false);
        auto dst = c.array<s16>(last ? (last - 1) * stride + 1 : 0, true);
        callFirst<Total ? 5 : 4>(c, F, dst, src, n, stride, total);
    }
};
// IntegrateRow / IntegrateRowAcc(src, widthAndFlag, srcStride, dst,
// dstStrideElems, carry): one or two rows (a top byte set: one); Acc reads
// the row above dst; carry sometimes null.
template <bool Acc>
struct RowPair {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width();
        const bool one = c.chance(3);
        const uint32_t rows = one ? 1 : 2, flag = one ? c.in.range(1, 255) << 24 : 0;
        auto s = in<u8>(c, w, rows);
        const uint32_t se = w + 1 + c.in.below(8);
        auto d = c.array<u32>(size_t(rows + Acc) * se, true);
        const bool carry = !c.chance(3);
        auto k = c.array<u32>(rows, true);
        c.callWith([&] {
            F(s.img.p(), w | flag, s.stride, d.p() + (Acc ? se : 0), se,
              carry ? k.p() : nullptr);
        });
    }
};
// F(src0, src1, n, dst): 2n interleaved elements of T.
template <class T>
struct Interleave2 {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.width();
        auto a = c.array<const T>(n, false);
        auto b = c.array<const T>(n, false);
        c.call(F, a, b, n, c.array<T>(2 * size_t(n), true));
    }
};

// F(dst, w, h, dstStride, v1 .. vN, mask, maskStride): N interleaved
// channels; the mask (w x h bytes) is sometimes null and applies only when
// w <= maskStride.
template <class T, unsigned N>
struct SetValues {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto d = out<Px<T, N>>(c, w, h);
        const std::array<T, N> values = drawEach<T, N>(c);
        const uint32_t ms = c.chance(3) ? c.value<uint32_t>() : c.alignedStride(w, 1);
        spread(values, [&](auto... v) {
            if (c.chance(3) || ms < w)  // no mask, or one the function ignores
                c.call(F, d.img, w, h, d.stride, v..., static_cast<const u8*>(nullptr), ms);
            else
                c.call(F, d.img, w, h, d.stride, v..., c.src<u8>(w, h, ms, {.optional = true}), ms);
        });
    }
};

// The scalar fills: F(dst, nBytes, h, dstStride, pattern of N bytes).
template <uint32_t N>
struct PatternFill {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto d = out<u8>(c, w, h);
        c.call(F, d.img, w, h, d.stride, c.array<const u8>(N, false));
    }
};
// The scalar masked fills: F(dst, w, h, dstStride, value, mask, maskStride)
// on pixels of P, value a V or, for Words, kPx<P> words.
struct Words {};
template <class P, class V>
struct MaskedFill {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto d = out<P>(c, w, h);
        const uint32_t ms = c.alignedStride(w, 1);
        auto m = c.src<u8>(w, h, ms);
        if constexpr (std::is_same_v<V, Words>)
            c.call(F, d.img, w, h, d.stride, c.array<const u32>(kPx<P>, false), m, ms);
        else
            c.call(F, d.img, w, h, d.stride, c.value<V>(), m, ms);
    }
};

// Integrals of w x h pixels into (w + B) x (h + B) entries of D: F(src, w,
// h, srcStride, dst, dstStride[, scratch of w + 1 words]).
template <class D, uint32_t B, bool Scratch = false>
struct Integral {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        const uint32_t ow = uint32_t(std::min<uint64_t>(uint64_t(w) + B, UINT32_MAX));
        const uint32_t oh = uint32_t(std::min<uint64_t>(uint64_t(h) + B, UINT32_MAX));
        auto d = out<D>(c, ow, oh);
        if constexpr (Scratch)
            c.call(F, s.img, w, h, s.stride, d.img, d.stride, c.array<u32>(uint64_t(w) + 1, true));
        else
            c.call(F, s.img, w, h, s.stride, d.img, d.stride);
    }
};
// F(srcY, srcC, w, h, srcYStride, srcCStride, intY, intCb, intCr, intYStride,
// intCbStride, intCrStride): luma w x h, chroma h / 2 rows of w / 2 (Cb, Cr)
// pairs (one row the function does not read when h is 1), zero-border
// integrals (w + 1) x (h + 1) and (w / 2 + 1) x (h / 2 + 1).
struct IntegralYCbCr {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto y = in<u8>(c, w, h);
        auto uv = in<u8>(c, w, h / 2 ? h / 2 : 1);
        const uint32_t oh = uint32_t(std::min<uint64_t>(uint64_t(h) + 1, UINT32_MAX));
        auto iy = out<u32>(c, uint32_t(std::min<uint64_t>(uint64_t(w) + 1, UINT32_MAX)), oh);
        auto icb = out<u32>(c, w / 2 + 1, h / 2 + 1);
        auto icr = out<u32>(c, w / 2 + 1, h / 2 + 1);
        c.call(F, y.img, uv.img, w, h, y.stride, uv.stride, iy.img, icb.img, icr.img, iy.stride, icb.stride,
               icr.stride);
    }
};
// Prefix rows: F(srcRow, w, out...), each output w + 1 entries of D.
template <class... D>
struct PrefixRow {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width();
        auto s = c.array<const u8>(w, false);
        const std::tuple outs{c.array<D>(uint64_t(w) + 1, true)...};  // declared in order
        std::apply([&](auto... d) { c.call(F, s, w, d...); }, outs);
    }
};
// Inclusive rows of sums (u32) and squares (u64): F(src, w, dst, dst2), or,
// Last, F(src, w - 1, dst, dst2, dstAbove, dst2Above) (w >= 1).
template <bool Last>
struct InclusiveRow {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = Last ? std::max(c.width(), 1u) : c.width();
        auto s = c.array<const u8>(w, false);
        auto d = c.array<u32>(w, true);
        auto q = c.array<uint64_t>(w, true);
        if constexpr (Last)
            c.call(F, s, w - 1, d, q, c.array<const u32>(w, false), c.array<const uint64_t>(w, false));
        else
            c.call(F, s, w, d, q);
    }
};
// IntegrateVertical(row, columns, strideElems, rows): rows + 1 rows of
// strideElems entries, row pointing to the second; sometimes columns <= 0.
struct VerticalSums {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        const uint32_t se = w + c.in.below(40);
        const int32_t cols = c.chance(8) ? -int32_t(c.in.below(3)) : int32_t(w);
        auto b = c.array<u32>((uint64_t(h) + 1) * se, true);
        c.callWith([&] { F(b.p() + se, cols, se, h); });
    }
};
// iimg_IntegratePatchAddBorder(origin, pw, ph, srcStride, sums1, squares1,
// stride1, stride2): rows 1 .. ph of both (pw + 1) x (ph + 1) integrals from
// their rows 0, sums1 and squares1 pointing to rows 1.
struct PatchRows {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        const uint64_t ow = (uint64_t(w) + 1) * 4;
        const uint32_t s1 = c.alignedStride(ow, 4), s2 = c.alignedStride(ow, 4);
        auto d = c.dst<u32>(uint64_t(w) + 1, h + 1, s1);
        auto q = c.dst<u32>(uint64_t(w) + 1, h + 1, s2);
        c.callWith([&] {
            F(s.img.p(), w, h, s.stride, d.p() + s1 / 4, q.p() + s2 / 4, s1, s2);
        });
    }
};
// orvIntegrateImageu8(src, w, h, dst): packed rows, (w + 1) x (h + 1).
struct IntegralPacked {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = srcOf<u8>(c, w, h, 0, {.zero = int(Zero::Packed)});
        const uint32_t oh = uint32_t(std::min<uint64_t>(uint64_t(h) + 1, UINT32_MAX));
        auto d = c.dst<u32>(uint64_t(w) + 1, oh, 0, {.zero = int(Zero::Packed)});
        c.call(F, s, w, h, d);
    }
};
// orvIntegrateImageu8u64(src, w, h, srcStride, dst, dst2, dstStride, dst2Stride).
struct IntegralSquares {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        auto d = out<u32>(c, w, h);
        auto q = out<uint64_t>(c, w, h);
        c.call(F, s.img, w, h, s.stride, d.img, q.img, d.stride, q.stride);
    }
};

// F(src, srcWidth, xBegin, yBegin, recWidth, recHeight, X...): a rectangle
// of a packed image of srcWidth columns and yBegin + recHeight rows.
inline uint32_t rectCoord(Call& c, uint32_t extent) {
    if (c.chance(16)) return c.value<uint32_t>();
    return extent ? c.in.below(extent) : 0;
}
template <class R>
struct Rect {
    template <auto F>
    static void call(Call& c) {
        const uint32_t sw = c.width(), rw = c.width(), rh = c.height();
        const uint32_t x = rectCoord(c, sw), y = rectCoord(c, 4);
        const uint64_t rows = uint64_t(y) + rh;
        c.reject(uint64_t(x) + rw > sw || rows > uint64_t(UINT32_MAX) + 1, "a rectangle outside the image");
        auto s = srcOf<u8>(c, sw, uint32_t(std::min<uint64_t>(rows, UINT32_MAX)), 0, {.zero = int(Zero::Packed)});
        R::template run<F>(c, s, sw, x, y, rw, rh);
    }
};
template <class... X>
struct HistOut {
    template <auto F>
    static void run(Call& c, Ref<const u8> s, uint32_t sw, uint32_t x, uint32_t y, uint32_t rw, uint32_t rh) {
        auto hist = c.array<u32>(256, true);
        c.reject(rw == 0, "an empty rectangle");
        withValues<X...>(c, [&](auto... v) { c.call(F, s, sw, x, y, rw, rh, hist, v...); });
    }
};
// Histogram kernels. F(start, w, h, stride, partials) (Partials 768
// entries) or, StrideFirst, F(start, stride, w, h, histogram, vlen).
template <bool StrideFirst>
struct BlockCounts {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        if constexpr (StrideFirst)
            c.call(F, s.img, s.stride, w, h, c.array<u32>(256, true), c.vlen());
        else
            c.call(F, s.img, w, h, s.stride, c.array<u32>(3 * 256, true));
    }
};
// F(in[256], X..., out[256]): the equalisation's tables.
template <class I, class O, class... X>
struct Tables256 {
    template <auto F>
    static void call(Call& c) {
        auto t = c.array<const I>(256, false);
        auto o = c.array<O>(256, true);
        withValues<X...>(c, [&](auto... v) { c.call(F, t, v..., o); });
    }
};
// ImageHistogramEqualizeu8_dst(srcRow, w, lut, dstRow).
struct LutRow {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width();
        auto s = c.array<const u8>(w, false);
        auto lut = c.array<const u8>(256, false);
        c.call(F, s, w, lut, c.array<u8>(w, true));
    }
};
// SumHistograms(partials, count, out): count 256-entry partials; count
// mostly 0..8, sometimes any (those past the fuzz call's memory left out).
struct HistSum {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.chance(8) ? anySize(c) : c.in.below(9);
        auto p = c.array<const u32>(size_t(n) * 256, false);
        c.call(F, p, n, c.array<u32>(256, true));
    }
};
// ImageSpatialHistogramu8_patch(row, n, hist, numPatterns) and, Scale,
// ImageSpatialHistogramu8_scale(hist, scale, n).
template <bool Scale>
struct PatternCounts {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.width();
        if constexpr (Scale) {
            auto h = c.array<f32>(n, true);
            c.call(F, h, c.value<f32>(), n);
        } else {
            // Mostly 1..256, sometimes any: values are below 256, so the
            // histogram holds the smaller of the count and 256.
            const uint32_t patterns = c.chance(8) ? anySize(c) : 1 + c.in.below(256);
            auto r = c.array<const u8>(n, false);
            c.call(F, r, n, c.array<f32>(std::min(patterns, 256u), true), patterns);
        }
    }
};
// imgintensity_stats(src, stride, w, h, sum, sumSq).
struct BlockStats {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        c.call(F, s.img, s.stride, w, h, c.array<u32>(1, true), c.array<uint64_t>(1, true));
    }
};
template <bool Estimator>
struct StatsOut {
    template <auto F>
    static void run(Call& c, Ref<const u8> s, uint32_t sw, uint32_t x, uint32_t y, uint32_t rw, uint32_t rh) {
        auto mean = c.array<f32>(1, true), var = c.array<f32>(1, true);
        if constexpr (Estimator)
            c.call(F, s, sw, x, y, rw, rh, mean, var, int32_t(c.in.below(3)) - 1);
        else
            c.call(F, s, sw, x, y, rw, rh, mean, var);
    }
};

// F(src, w, h, srcStride, numPatterns, gridX, gridY, histogram[, factor]):
// gridX x gridY cells of numPatterns floats.
template <bool Factor>
struct SpatialHist {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        // Any stride: one below the row is rejected (0 means packed).
        const auto s = in<u8>(c, w, h);
        const uint32_t n = c.chance(8) ? c.value<uint32_t>() : 1 + c.in.below(256);
        const uint32_t gx = c.chance(8) ? c.value<uint32_t>() : 1 + c.in.below(8);
        const uint32_t gy = c.chance(8) ? c.value<uint32_t>() : 1 + c.in.below(8);
        c.reject(!gx || !gy, "an empty grid");
        c.reject(uint64_t(gx) * gy > UINT32_MAX, "more cells than 32 bits count");
        // Any numPatterns: the caller sizes the output; counts larger than any
        // array are rejected (the others, huge ones, are left out).
        const unsigned __int128 values = (unsigned __int128)gx * gy * n;
        c.reject(values > uint64_t(PTRDIFF_MAX) / sizeof(f32), "counts larger than any array");
        auto hist = c.array<f32>(c.rejected() ? 0 : size_t(std::min<unsigned __int128>(values, 1u << 30)), true);
        if constexpr (Factor)
            c.call(F, s.img, w, h, s.stride, n, gx, gy, hist, c.value<f32>());
        else
            c.call(F, s.img, w, h, s.stride, n, gx, gy, hist);
    }
};


// Patch integrals: the (pw + 1) x (ph + 1) zero-border integrals (u32) of
// the pw x ph patch at (px, py) of a w x h image, which must lie inside it.
// Form: 3 (source and output strides), 2 (a source stride, packed
// outputs), 1 (all packed); Fixed: the patch size when not 0 (packed
// outputs, Strided: a source stride).
inline uint32_t patchCoord(Call& c, uint32_t extent) {
    if (c.chance(16)) return c.value<uint32_t>();
    return extent ? c.in.below(extent) : 0;
}
template <int Form, uint32_t Fixed = 0, bool Strided = false>
struct Patch {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        const uint32_t pw = Fixed ? Fixed : c.size(), ph = Fixed ? Fixed : c.size(0, 1, true);
        const uint32_t px = patchCoord(c, w), py = patchCoord(c, h);
        c.reject(uint64_t(px) + pw > w || uint64_t(py) + ph > h, "a patch outside the image");
        const uint64_t ow = uint64_t(pw) + 1;
        const uint32_t oh = uint32_t(std::min<uint64_t>(uint64_t(ph) + 1, UINT32_MAX));
        const bool strided = Form >= 2 || (Fixed && Strided);
        const auto s = strided ? in<u8>(c, w, h) : Image<const u8>{srcOf<u8>(c, w, h, 0, {.zero = int(Zero::Packed)}), w};
        if constexpr (Form == 3) {
            auto d = c.dst<u32>(ow, oh, c.stride(ow * 4));
            auto d2 = c.dst<u32>(ow, oh, c.stride(ow * 4));
            c.call(F, s.img, w, h, s.stride, px, py, pw, ph, d, d.plane->strideBytes, d2, d2.plane->strideBytes);
        } else {
            auto d = c.dst<u32>(ow, oh, 0, {.zero = int(Zero::Packed)});
            auto d2 = c.dst<u32>(ow, oh, 0, {.zero = int(Zero::Packed)});
            if constexpr (Fixed && Strided)
                c.call(F, s.img, w, h, s.stride, px, py, d, d2);
            else if constexpr (Fixed)
                c.call(F, s.img, w, h, px, py, d, d2);
            else if constexpr (Form == 2)
                c.call(F, s.img, w, h, s.stride, px, py, pw, ph, d, d2);
            else
                c.call(F, s.img, w, h, px, py, pw, ph, d, d2);
        }
    }
};
// orvIntegrateImageLineu8(src, n, sum, sumSq); orvIntegrateImageLine64u8(src, sum16, sumSq);
// Sum: the sum's type.
template <bool Fixed64, class Sum = u32>
struct LineSums {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = Fixed64 ? 64 : c.width();
        auto s = c.array<const u8>(n, false);
        auto q = c.array<u32>(1, true);
        if constexpr (Fixed64)
            c.call(F, s, c.array<uint16_t>(1, true), q);
        else
            c.call(F, s, n, c.array<Sum>(1, true), q);
    }
};

// ---- the table ----

constexpr uint32_t kOk = statuses({0});
constexpr uint32_t kOk3 = statuses({0, 3});
constexpr uint32_t kOk35 = statuses({0, 3, 5});
constexpr uint32_t kOk13 = statuses({0, 1, 3});
constexpr uint32_t kHalide = statuses({0}) | fz::kNegative;

// Scalar-unit kernels: pointers and strides at multiples of 8.
constexpr Req k8{.align = 8};

using Shift8 = In<u32, 0, 8>;
using StrictShift8 = In<u32, 0, 8, true>;

#define SAME3(T) T, T, T

const fz::Entry kEntries[] = {
    // absdiff
    FZ_CHECKED(orvAbsDiffu8, 0, TwoSrcShared<u8>),
    FZ_CHECKED(orvAbsDiffs32, 0, TwoSrcShared<s32>),
    FZ_CHECKED(orvAbsDifff32, 0, TwoSrcShared<f32>),
    FZ_CHECKED(orvAbsDiffVu8, 0, OneSrcValues<u8, 1>),
    FZ_CHECKED(orvAbsDiffVc4u8, 0, OneSrcValues<u8, 4>),
    FZ_CHECKED(orvAbsDiffVc3u8, 0, OneSrcValues<u8, 3>),
    FZ_CHECKED(orvAbsDiffVs32, 0, OneSrcValues<s32, 1>),
    FZ_CHECKED(orvAbsDiffVc4s32, 0, OneSrcValues<s32, 4>),
    FZ_CHECKED(orvAbsDiffVc3s32, 0, OneSrcValues<s32, 3>),
    FZ_CHECKED(orvAbsDiffVf32, 0, OneSrcValues<f32, 1>),
    FZ_CHECKED(orvAbsDiffVc4f32, 0, OneSrcValues<f32, 4>),
    FZ_CHECKED(orvAbsDiffVc3f32, 0, OneSrcValues<f32, 3>),
    FZ_PLAIN(orvAbsDiffu8C, TwoSrcShared<u8>),
    FZ_PLAIN(orvAbsDiffs32C, TwoSrcShared<s32>),
    FZ_PLAIN(orvAbsDifff32C, TwoSrcShared<f32>),
    FZ_PLAIN(orvAbsDiffVu8C, OneSrcValues<u8, 1>),
    FZ_PLAIN(orvAbsDiffVs32C, OneSrcValues<s32, 1>),
    FZ_PLAIN(orvAbsDiffVf32C, OneSrcValues<f32, 1>),
    FZ_PLAIN(orvAbsDiffVc4u8C, OneSrcValues<u8, 4>),
    FZ_PLAIN(orvAbsDiffVc4s32C, OneSrcValues<s32, 4>),
    FZ_PLAIN(orvAbsDiffVc4f32C, OneSrcValues<f32, 4>),
    FZ_PLAIN(orvAbsDiffVc3u8C, OneSrcValues<u8, 3>),
    FZ_PLAIN(orvAbsDiffVc3s32C, OneSrcValues<s32, 3>),
    FZ_PLAIN(orvAbsDiffVc3f32C, OneSrcValues<f32, 3>),
    FZ_PLAIN(AbsDiffu8ZAligned_wmu_asm, WmuRow<u8, u8, u8, true>),

    // accumulate
    FZ_CHECKED(orvAddWeightedu8, kOk3, TwoSrcSep<SAME3(u8), Any<f32>, Any<f32>>),
    FZ_CHECKED(orvAddSquaredu8u16, kOk3, TwoSrcSep<u8, u16, u16, Any<s32>>),
    FZ_PLAIN(AddWeightedu8_asm, Row<SAME3(u8), Order::WidthAfterDst, Any<s32>, Any<s32>>)
        .need({.align = 4, .minWidth = 8}),
    FZ_PLAIN(RowAddSquaredu8u16SRight, Row<u8, u16, u16, Order::WidthLast, Any<s32>>).need(k8),
    FZ_PLAIN(RowAddSquaredu8u16SLeft, Row<u8, u16, u16, Order::WidthLast, Any<s32>>).need(k8),

    // add and subtract
    FZ_CHECKED(orvAddu8, kOk3, TwoSrcSep<SAME3(u8), Policy>),
    FZ_CHECKED(orvSubtractu8, kOk3, TwoSrcSep<SAME3(u8), Policy>),
    FZ_CHECKED(orvAdds16_v2, kOk3, TwoSrcSep<SAME3(s16), Policy>),
    FZ_CHECKED(orvSubtracts16, kOk3, TwoSrcSep<SAME3(s16), Policy>),
    FZ_CHECKED(orvAdds16, kOk3, TwoSrcSep<SAME3(s16)>),
    FZ_CHECKED(orvAddu16u8u16, kOk3, TwoSrcSep<u16, u8, u16, Policy>),
    FZ_CHECKED(orvSubtractu8s16, kOk3, TwoSrcSep<u8, u8, s16>),
    FZ_CHECKED(orvAddu8u16, 0, TwoSrcSep<u8, u8, u16>),
    FZ_CHECKED(orvAddf32, 0, TwoSrcSep<SAME3(f32)>),
    FZ_PLAIN(addWrapu8ZAligned_wmu_asm, WmuRow<SAME3(u8), true>),
    FZ_PLAIN(addSaturateu8ZAligned_wmu_asm, WmuRow<SAME3(u8), true>),
    FZ_PLAIN(subtractWrapu8ZAligned_wmu_asm, WmuRow<SAME3(u8), true>),
    FZ_PLAIN(subtractSaturateu8ZAligned_wmu_asm, WmuRow<SAME3(u8), true>),
    FZ_PLAIN(addWraps16ZAligned_wmu_asm, WmuRow<SAME3(s16), true>),
    FZ_PLAIN(addSaturates16ZAligned_wmu_asm, WmuRow<SAME3(s16), true>),
    FZ_PLAIN(subtractWraps16ZAligned_wmu_asm, WmuRow<SAME3(s16), true>),
    FZ_PLAIN(subtractSaturates16ZAligned_wmu_asm, WmuRow<SAME3(s16), true>),
    FZ_PLAIN(addWrapu16u8u16ZAligned_wmu_asm, WmuRow<u16, u8, u16, true>),
    FZ_PLAIN(addSaturateu16u8u16ZAligned_wmu_asm, WmuRow<u16, u8, u16, true>),
    FZ_PLAIN(subtractu8s16ZAligned_wmu_asm, WmuRow<u8, u8, s16, false>),
    FZ_PLAIN(Addu8u16ZAligned_wmu_asm, WmuRow<u8, u8, u16, false>),
    FZ_PLAIN(RowAddu8u16_asm, RowW<u8, u8, u16>).need(k8),
    FZ_PLAIN(RowAddf32_asm, RowW<SAME3(f32)>).need(k8),
    FZ_PLAIN(RowAdds16_asm, RowW<SAME3(s16)>).need(k8),

    // scalar operations
    FZ_CHECKED(orvAddScalars16, kOk3, OneSrc<s16, s16, Any<s16>>),
    FZ_CHECKED(orvAddScalarf32, kOk3, OneSrc<f32, f32, Any<f32>>),
    FZ_CHECKED(orvMultiplyScalarf32, kOk3, OneSrc<f32, f32, Any<f32>>),
    FZ_CHECKED(orvMultiplyScalars16, kOk13, OneSrc<s16, s16, Any<s8>, Any<s8>>),
    FZ_PLAIN(addScalars16ZAligned_wmu_asm, WmuRowScalar<s16, Any<s32>>),
    FZ_PLAIN(multiplyscalars16_asm_wmu, VectorsThenBytes),
    FZ_PLAIN(addscalars16_asm, Groups<s16, 8, Any<s32>>).need(k8),
    FZ_PLAIN(addscalarf32_asm, Groups<f32, 4, Any<f32>>).need(k8),
    FZ_PLAIN(multiplyscalarf32_asm, Groups<f32, 4, Any<f32>>).need(k8),
    FZ_PLAIN(multiplyscalars16_asm, Groups<s16, 4, Any<s32>, Any<s32>>).need(k8),

    // element-wise multiply
    // (documented: 0 or 3; they also return 5 when the heap refuses their scratch)
    FZ_CHECKED(orvElementMultiplyu8, kOk35, TwoSrcSep<SAME3(u8), Any<s32>, Policy>),
    FZ_CHECKED(orvElementMultiplyu8s16, kOk35, TwoSrcSep<u8, u8, s16, Any<s32>, AnyPolicy>),
    FZ_CHECKED(orvElementMultiplys16, kOk35, TwoSrcSep<SAME3(s16), Any<s32>, Policy>),
    FZ_CHECKED(orvElementMultiplyu8u16, 0, TwoSrcSep<u8, u8, u16>),
    FZ_CHECKED(orvElementMultiplyf32, 0, TwoSrcSep<SAME3(f32)>),
    FZ_PLAIN(orvElementMultiplyu8C, TwoSrcSep<SAME3(u8), Any<s32>, Policy>).returns(kOk3),
    FZ_PLAIN(orvElementMultiplys16C, TwoSrcSep<SAME3(s16), Any<s32>, Policy>).returns(kOk3),
    FZ_PLAIN(orvElementMultiplyu8u16C, TwoSrcSep<u8, u8, u16>),
    FZ_PLAIN(orvElementMultiplyf32C, TwoSrcSep<SAME3(f32)>),
    FZ_PLAIN(elementMultiplyu8_wrap_asm, TwoSrcSep<SAME3(u8), Any<s8>>).need(k8),
    FZ_PLAIN(elementMultiplyu8_sat_scaleDown_asm, TwoSrcSep<SAME3(u8), Any<s8>>).need(k8),
    FZ_PLAIN(elementMultiplyu8_sat_scaleUp_asm, TwoSrcSep<SAME3(u8), Any<s8>>).need(k8),
    FZ_PLAIN(elementMultiplyu8s16_wrap_asm, TwoSrcSep<u8, u8, s16, Any<s8>>).need(k8),
    FZ_PLAIN(elementMultiplyu8s16_sat_scaleUp_asm, TwoSrcSep<u8, u8, s16, Any<s8>>).need(k8),
    FZ_PLAIN(elementMultiplys16_wrap_asm, TwoSrcSep<SAME3(s16), Any<s8>>).need(k8),
    FZ_PLAIN(elementMultiplys16_sat_asm, TwoSrcSep<SAME3(s16), Any<s8>>).need(k8),
    FZ_PLAIN(RowElementMultiplyu8u16_asm, RowW<u8, u8, u16>),
    FZ_PLAIN(RowElementMultiplyu8u16_wmu_asm, WmuRow<u8, u8, u16, false>),
    FZ_PLAIN(RowElementMultiplyf32_asm, RowW<SAME3(f32)>),

    // Halide pipelines
    HALIDE_ENTRIES(orvikElementMultiplyu8, List<u8, u8>, List<s8, u8>, u8),
    HALIDE_ENTRIES(orvikElementMultiplyu8s16, List<u8, u8>, List<s8, u8>, s16),
    HALIDE_ENTRIES(orvikElementMultiplys16, List<s16, s16>, List<s8, u8>, s16),
    HALIDE_ENTRIES(orvikAddWeightedu8, List<u8, u8>, List<s16, s16>, u8),
    HALIDE_ENTRIES(orvikAddSquaredu8u16, List<u8, u16>, List<u8, u8>, u16),
    HALIDE_ENTRIES(orvikConvertDepths16u8, List<s16>, List<u8, u8>, u8),
    HALIDE_ENTRIES(orvikConvertDepthu8s16, List<u8>, List<u8>, s16),
    HALIDE_ENTRIES(orvikChannelCombine3Planesu8, List<u8, u8, u8>, List<>, u8, 3),
    HALIDE_ENTRIES(orvikChannelCombine4Planesu8, List<u8, u8, u8, u8>, List<>, u8, 4),

    // transpose
    FZ_CHECKED(orvTransposeu8, 0, Transpose<u8>),
    FZ_CHECKED(orvTransposeu16, 0, Transpose<u16>),
    FZ_CHECKED(orvTransposef32, 0, Transpose<f32>),
    FZ_CHECKED(orvTransposeRGB888u8, kOk3, Transpose<rgb>),
    FZ_PLAIN(orvTransposeu8C, Transpose<u8>),
    FZ_PLAIN(orvTransposeu16C, Transpose<u16>),
    FZ_PLAIN(orvTransposef32C, Transpose<f32>),
    FZ_CHECKED(orvTransposeRGB888u8C, kOk3, Transpose<rgb>).zeros(Zero::Bad),
    FZ_PLAIN(transposeu8_asm, Transpose<u8>),
    FZ_PLAIN(transposeu16_asm, Transpose<u16>),
    FZ_PLAIN(transposef32_asm, Transpose<f32>),
    FZ_PLAIN(transposeRGB888u8_asm, TransposeRGBBlocks).need({.widthStep = 4}),
    FZ_PLAIN(transposeu8_wmuAlgn128, TransposeLines<128>),
    FZ_PLAIN(transposeu8_wmuAlgn, TransposeLines<64>),

    // flip
    FZ_CHECKED(orvFlipu8, 0, OneSrcTail<u8, u8, true, Dir<true>>),
    FZ_CHECKED(orvFlipu16, 0, OneSrcTail<u16, u16, true, Dir<true>>),
    FZ_CHECKED(orvFlipRGB888u8, kOk3, OneSrcTail<rgb, rgb, true, Dir<false>>),
    FZ_CHECKED(orvFlipRGB888u8C, kOk3, OneSrcTail<rgb, rgb, true, Dir<false>>).zeros(Zero::Bad),
    FZ_PLAIN(flipRGBu8_asm, FlipRGBRow).need({.minWidth = 8}),
    FZ_PLAIN(flipHoriz_wmu, FlipRows<true>),
    FZ_PLAIN(flipVert_wmu, FlipRows<false>),
    FZ_PLAIN(flipBoth_wmu, FlipRows<false>),
    FZ_PLAIN(flipHorizu8_wmuAlign, FlipRow<true, 1>),
    FZ_PLAIN(flipHorizu8_wmuUnalign, FlipRow<false, 1>),
    FZ_PLAIN(flipHorizu16_wmuAlign, FlipRow<true, 2>),
    FZ_PLAIN(flipHorizu16_wmuUnalign, FlipRow<false, 2>),
    FZ_PLAIN(switchLine_wmuAlign, SwitchRows),

    // minimum and maximum
    FZ_CHECKED(orvMinMaxLocu8, kOk3, MinMax<u8>),
    FZ_CHECKED(orvMinMaxLocu16, kOk3, MinMax<u16>),
    FZ_CHECKED(orvMinMaxLocs16, kOk3, MinMax<s16>),
    FZ_CHECKED(orvMinMaxLocu32, kOk3, MinMax<u32>),
    FZ_CHECKED(orvMinMaxLocs32, kOk3, MinMax<s32>),
    FZ_CHECKED(orvMinMaxLocf32, kOk3, MinMax<f32>),
    FZ_CHECKED(orvMinMaxLocu8C, kOk3, MinMax<u8>),
    FZ_CHECKED(orvMinMaxLocu16C, kOk3, MinMax<u16>),
    FZ_CHECKED(orvMinMaxLocs16C, kOk3, MinMax<s16>),
    FZ_CHECKED(orvMinMaxLocu32C, kOk3, MinMax<u32>),
    FZ_CHECKED(orvMinMaxLocs32C, kOk3, MinMax<s32>),
    FZ_PLAIN(orvMinMaxLocu8_asm, MinMaxKernel<u8>).need({.align = 4, .minWidth = 1, .minHeight = 1}),
    FZ_PLAIN(orvMinMaxLocu16_asm, MinMaxKernel<u16>).need({.align = 8, .minWidth = 1, .minHeight = 1}),
    FZ_PLAIN(orvMinMaxLocs16_asm, MinMaxKernel<s16>).need({.align = 8, .minWidth = 1, .minHeight = 1}),
    FZ_PLAIN(orvMinMaxLocu32_asm, MinMaxKernel<u32>).need({.align = 8, .minWidth = 1, .minHeight = 1}),
    FZ_PLAIN(orvMinMaxLocs32_asm, MinMaxKernel<s32>).need({.align = 8, .minWidth = 1, .minHeight = 1}),
    FZ_PLAIN(orvMinMaxLocf32_asm, MinMaxKernel<f32>).need({.align = 8, .minWidth = 1, .minHeight = 1}),
    FZ_PLAIN(minmaxlocu8_wmu_asm, MinMaxLanes<u8, u16>).need({.minWidth = 128, .minHeight = 1}),
    FZ_PLAIN(minmaxlocu16_wmu_asm, MinMaxLanes<u16, u16>).need({.minWidth = 64, .minHeight = 1}),
    FZ_PLAIN(minmaxlocs16_wmu_asm, MinMaxLanes<s16, u16>).need({.minWidth = 64, .minHeight = 1}),
    FZ_PLAIN(minmaxlocu32_wmu_asm, MinMaxLanes<u32, u32>).need({.minWidth = 32, .minHeight = 1}),
    FZ_PLAIN(minmaxlocs32_wmu_asm, MinMaxLanes<s32, u32>).need({.minWidth = 32, .minHeight = 1}),
    FZ_CHECKED(orvMinMaxLocf32_v2, kOk3, MinMaxCounts<f32>).noNulls(),
    FZ_CHECKED(orvMinMaxLocu8_v2, kOk3, MinMaxCounts<u8>).noNulls(),
    FZ_CHECKED(orvMinMaxLocu16_v2, kOk3, MinMaxCounts<u16>).noNulls(),
    FZ_CHECKED(orvMinMaxLocs16_v2, kOk3, MinMaxCounts<s16>).noNulls(),
    FZ_CHECKED(orvMinMaxLocu32_v2, kOk3, MinMaxCounts<u32>).noNulls(),
    FZ_CHECKED(orvMinMaxLocs32_v2, kOk3, MinMaxCounts<s32>).noNulls(),
    FZ_PLAIN(orvMinMaxLocf32_v2C, MinMaxCounts<f32>).returns(kOk).zeros(Zero::AsGiven),
    FZ_PLAIN(orvMinMaxLocu8_v2C, MinMaxCounts<u8>).returns(kOk).zeros(Zero::AsGiven),
    FZ_PLAIN(orvMinMaxLocu16_v2C, MinMaxCounts<u16>).returns(kOk).zeros(Zero::AsGiven),
    FZ_PLAIN(orvMinMaxLocs16_v2C, MinMaxCounts<s16>).returns(kOk).zeros(Zero::AsGiven),
    FZ_PLAIN(orvMinMaxLocu32_v2C, MinMaxCounts<u32>).returns(kOk).zeros(Zero::AsGiven),
    FZ_PLAIN(orvMinMaxLocs32_v2C, MinMaxCounts<s32>).returns(kOk).zeros(Zero::AsGiven),

    // interleave
    FZ_PLAIN(orvInterleaveu8, Interleave<false>).zeros(Zero::Packed),
    FZ_PLAIN(orvDeinterleaveu8, Deinterleave).zeros(Zero::Packed),
    FZ_PLAIN(orvInterleaveu8C, Interleave<false>),
    FZ_PLAIN(orvDeinterleaveu8C, Deinterleave).zeros(Zero::Packed),
    FZ_PLAIN(Interleaveu8C, Interleave<false>).need(k8),
    FZ_PLAIN(Interleaveu8_wmu, Interleave<true>).need({.align = 128}),
    FZ_PLAIN(Deinterleaveu8, DeinterleaveRow).need({.align = 8, .minWidth = 4}),
    FZ_PLAIN(Deinterleaveu8_wmu, DeinterleaveRow).need({.widthStep = 128}),

    // average
    FZ_CHECKED(orvAverageu8, 0, Average<u8>),
    FZ_CHECKED(orvAverages32, 0, Average<s32>),
    FZ_PLAIN(orvAverageu8C, Average<u8>),
    FZ_PLAIN(SumPixelsu8Z, Sum<u8>).need({.align = 8, .minWidth = 16, .widthStep = 8, .minHeight = 1}),
    FZ_PLAIN(SumPixelss32Z, Sum<s32>).need({.align = 8, .minWidth = 2, .widthStep = 2, .minHeight = 1}),

    // image difference
    FZ_CHECKED(orvImageDiffu8, 0, TwoSrcPacked<u8>),
    FZ_CHECKED(orvImageDiffu8_v2, 0, TwoSrcShared<u8>),
    FZ_CHECKED(orvImageDiffs16, 0, TwoSrcShared<s16>),
    FZ_CHECKED(orvImageDiffu8s8, 0, TwoSrcShared<u8, s8>),
    FZ_CHECKED(orvImageDifff32, 0, TwoSrcShared<f32>),
    FZ_CHECKED(orvImageDiffu8f32, 0, TwoSrcShared<u8, f32>),
    FZ_PLAIN(orvImageDiffu8C, TwoSrcShared<u8>),
    FZ_PLAIN(orvImageDiffs16C, TwoSrcShared<s16>),
    FZ_PLAIN(orvImageDiffu8s8C, TwoSrcShared<u8, s8>),
    FZ_PLAIN(orvImageDifff32C, TwoSrcShared<f32>),
    FZ_PLAIN(orvImageDiffu8f32C, TwoSrcShared<u8, f32>),
    FZ_PLAIN(ImageDiffu8ZAligned_wmu_asm, WmuRow<SAME3(u8), true>),
    FZ_PLAIN(ImageDiffs16ZAligned_wmu_asm, WmuRow<SAME3(s16), true>),
    FZ_PLAIN(ImageDiffu8s8ZAligned_wmu_asm, WmuRow<u8, u8, s8, true>),
    FZ_PLAIN(imageDiffu8Z, TwoSrcShared<u8>),
    FZ_PLAIN(imageDiffs16Z, TwoSrcShared<s16>),
    FZ_PLAIN(imageDiffu8s8Z, TwoSrcShared<u8, s8>),
    FZ_PLAIN(ImageDifff32Z_asm, TwoSrcShared<f32, f32, 4, 4>),
    FZ_PLAIN(ImageDiffu8f32Z_asm, TwoSrcShared<u8, f32, 1, 4>),
    FZ_PLAIN(ImageDifffV32Z_asm, DiffCircular),

    // channels
    FZ_CHECKED(orvChannelCombine2Planesu8, kOk13, TwoSrcSep<u8, u8, Px<u8, 2>>),
    FZ_CHECKED(orvChannelCombine3Planesu8, kOk13, CombinePlanes<3>),
    FZ_CHECKED(orvChannelCombine4Planesu8, kOk13, CombinePlanes<4>),
    FZ_CHECKED(orvChannelExtractu8, kOk3, ChannelExtract),
    FZ_PLAIN(RowCombine2Planesu8, RowCombine<2>),
    FZ_PLAIN(RowCombine3Planesu8, RowCombine<3>),
    FZ_PLAIN(RowCombine4Planesu8, RowCombine<4>),
    FZ_PLAIN(iorvChannelExtract_N_row, EveryNth),
    FZ_PLAIN(channelCombine2PlaneZAligned_wmu_asm, WmuRow<u8, u8, Px<u8, 2>, false>),

    // bit counts
    FZ_CHECKED(orvBitCountu8, 0, Count<u8>).noNulls(),
    FZ_CHECKED(orvBitCountu32, 0, Count<u32>).noNulls(),
    FZ_CHECKED(orvBitCount32x1u8, 0, BitVector<32>),
    FZ_CHECKED(orvBitCount64x1u8, 0, BitVector<64>),
    FZ_CHECKED(orvBitCount32x4u8, 0, BitVectors<32>),
    FZ_CHECKED(orvBitCount64x4u8, 0, BitVectors<64>),
    FZ_PLAIN(BitCountu8, Count<u8>),
    FZ_PLAIN(BitCountu32, Count<u32>),

    // bitwise
    FZ_CHECKED(orvBitwiseAndu8, kOk3, TwoSrcSep<SAME3(u8)>),
    FZ_CHECKED(orvBitwiseXoru8, kOk3, TwoSrcSep<SAME3(u8)>),
    FZ_CHECKED(orvBitwiseNotu8, kOk3, OneSrc<u8, u8>),
    FZ_CHECKED(orvBitwiseOru8, 0, TwoSrcSharedMask<u8>),
    FZ_CHECKED(orvBitwiseOrs32, 0, TwoSrcSharedMask<s32>),
    FZ_PLAIN(orvBitwiseAndu8C, TwoSrcSep<SAME3(u8)>),
    FZ_PLAIN(orvBitwiseXoru8C, TwoSrcSep<SAME3(u8)>),
    FZ_PLAIN(orvBitwiseNotu8C, OneSrc<u8, u8>),
    FZ_PLAIN(orvBitwiseOru8C, TwoSrcSharedMask<u8>),
    FZ_PLAIN(orvBitwiseOrs32C, TwoSrcSharedMask<s32>),
    FZ_PLAIN(BitwiseAndu8ZAligned_wmu_asm, WmuRow<SAME3(u8), true>),
    FZ_PLAIN(BitwiseXoru8ZAligned_wmu_asm, WmuRow<SAME3(u8), true>),
    FZ_PLAIN(BitwiseNotu8ZAligned_wmu_asm, WmuRow<SAME3(u8), true>),
    FZ_PLAIN(BitwiseOru8ZAligned_wmu_asm, WmuRow<SAME3(u8), true>),
    FZ_PLAIN(BitwiseOru8withMaskZAligned_wmu_asm, WmuRowMask<u8>),
    FZ_PLAIN(BitwiseOrs32withMaskZAligned_wmu_asm, WmuRowMask<s32>),
    FZ_PLAIN(BitWiseAnd, TwoSrcSep<SAME3(u8)>).need({.align = 8, .widthStep = 8}),
    FZ_PLAIN(BitWiseXor, TwoSrcSep<SAME3(u8)>).need({.align = 8, .widthStep = 8}),
    FZ_PLAIN(BitWiseNot, OneSrc<u8, u8>).need({.align = 8, .widthStep = 8}),
    FZ_PLAIN(BitwiseOru8ZNoMaskAligned, TwoSrcShared<u8>),
    FZ_PLAIN(BitwiseOrs32ZNoMaskAligned, TwoSrcShared<s32>),
    FZ_PLAIN(BitwiseOru8ZMaskAligned, TwoSrcSharedMask<u8, false>).need(k8),
    FZ_PLAIN(BitwiseOrs32ZMaskAligned, TwoSrcSharedMask<s32, false>).need(k8),

    // depth conversion and lookup
    FZ_CHECKED(orvConvertDepthu8s16, kOk35, OneSrc<u8, s16, Shift8>),
    FZ_CHECKED(orvConvertDepths16u8, kOk35, OneSrc<s16, u8, In<u32, 0, 15>, AnyPolicy>),
    FZ_CHECKED(orvTableLookupu8, kOk3, OneSrc<u8, u8, Lut<>>),
    FZ_PLAIN(orvTableLookupu8C, OneSrc<u8, u8, Lut<>>).returns(kOk),
    FZ_PLAIN(ConvertDepthu8s16, OneSrcTail<u8, s16, false, StrictShift8>).need(k8),
    FZ_PLAIN(ConvertDepths16u8_sat, OneSrcTail<s16, u8, false, StrictShift8>).need(k8),
    FZ_PLAIN(ConvertDepths16u8_wrap, OneSrcTail<s16, u8, false, StrictShift8>).need(k8),
    FZ_PLAIN(TableLookup, TableRows).need({.align = 8, .minWidth = 32, .widthStep = 16}),

    // magnitude and phase
    FZ_CHECKED(orvMagnitudes16, kOk35, TwoSrcSep<SAME3(s16)>),
    FZ_CHECKED(orvPhases16, kOk35, TwoSrcSep<s16, s16, u8>),
    FZ_PLAIN(Magnitudes16, TwoSrcSep<SAME3(s16)>),
    FZ_PLAIN(Phases16, TwoSrcSep<s16, s16, u8>),

    // wavelets (subband layout, transposed layout, C forms)
    FZ_CHECKED(orvDWTHaaru8, 0, OneSrc<u8, s16>),
    FZ_CHECKED(orvIDWTHaars16, 0, OneSrc<s16, u8>),
    FZ_CHECKED(orvDWT53Tabs16, 0, OneSrcRules<s16, s16, true, false>),
    FZ_CHECKED(orvIDWT53Tabs16, 0, OneSrc<s16, s16>),
    FZ_CHECKED(orvDWTHaarTransposeu8, 0, TransposedOut<u8, s16>),
    FZ_CHECKED(orvDWTHarrTransposeu8, 0, TransposedOut<u8, s16>),
    FZ_CHECKED(orvIDWTHaarTransposes16, 0, TransposedOut<s16, u8>),
    FZ_CHECKED(orvIDWTHarrTransposes16, 0, TransposedOut<s16, u8>),
    FZ_CHECKED(orvDWT53TabTransposes16, 0, TransposedOut<s16, s16>),
    FZ_CHECKED(orvIDWT53TabTransposes16, 0, TransposedOut<s16, s16>),
    FZ_CHECKED(orvDWTHaaru8C, 0, OneSrc<u8, s16>),
    FZ_CHECKED(orvIDWTHaars16C, 0, OneSrc<s16, u8>),
    FZ_CHECKED(orvIDWT53Tabs16C, 0, OneSrc<s16, s16>),
    FZ_CHECKED(orvDWTHaarTransposeu8C, 0, TransposedOut<u8, s16>),
    FZ_CHECKED(orvDWT53TabTransposes16C, 0, TransposedOut<s16, s16>),
    FZ_CHECKED(orvIDWTHaarTransposes16C, 0, TransposedOut<s16, u8>),
    FZ_CHECKED(orvIDWT53TabTransposes16C, 0, TransposedOut<s16, s16>),

    // cosine transform and Fourier transform
    FZ_CHECKED(orvDCTu8, 0, OneSrc<u8, s16>),
    FZ_CHECKED(orvIDCTs16, 0, OneSrcRules<s16, u8, false, true>),
    FZ_CHECKED(orvFFTu8, kOk35, Fft),
    FZ_CHECKED(orvIFFTf32, kOk35, Ifft),

    // set-elements
    FZ_CHECKED(orvSetElementsu8, 0, SetValues<u8, 1>),
    FZ_CHECKED(orvSetElementss32, 0, SetValues<s32, 1>),
    FZ_CHECKED(orvSetElementsf32, 0, SetValues<f32, 1>),
    FZ_CHECKED(orvSetElementsc4u8, 0, SetValues<u8, 4>),
    FZ_CHECKED(orvSetElementsc4s32, 0, SetValues<s32, 4>),
    FZ_CHECKED(orvSetElementsc4f32, 0, SetValues<f32, 4>),
    FZ_CHECKED(orvSetElementsc3u8, 0, SetValues<u8, 3>),
    FZ_CHECKED(orvSetElementsc3s32, 0, SetValues<s32, 3>),
    FZ_CHECKED(orvSetElementsc3f32, 0, SetValues<f32, 3>),

    // integrals
    FZ_CHECKED(orvIntegrateImageu8, 0, IntegralPacked),
    FZ_CHECKED(orvIntegrateImageu8_v2, 0, Integral<u32, 1>),
    FZ_CHECKED(orvIntegrateImageu8u64, 0, IntegralSquares),
    FZ_CHECKED(orvTiltedIntegralu8s32, 0, Integral<s32, 1>),

    // statistics and histograms
    FZ_CHECKED(orvImageIntensityStats, 0, Rect<StatsOut<false>>),
    FZ_CHECKED(orvImageIntensityStats_v2, kOk3, Rect<StatsOut<true>>),
    FZ_CHECKED(orvImageIntensityHistogram, 0, Rect<HistOut<>>),
    FZ_CHECKED(orvImageHistogramEqualizeu8, 0, OneSrc<u8, u8>),
    FZ_CHECKED(orvImageSpatialHistogramu8, kOk3, SpatialHist<false>),
    FZ_CHECKED(orvImageSpatialHistogramu8_v2, kOk3, SpatialHist<true>),

    // patch and line integrals
    FZ_CHECKED(orvIntegratePatchu8_v3, kOk3, Patch<3>),
    FZ_CHECKED(orvIntegratePatchu8_v2, kOk3, Patch<2>),
    FZ_CHECKED(orvIntegratePatchu8, 0, Patch<1>),
    FZ_CHECKED(orvIntegratePatch12x12u8, 0, Patch<1, 12>),
    FZ_CHECKED(orvIntegratePatch18x18u8, 0, Patch<1, 18>),
    FZ_CHECKED(orvIntegratePatch12x12u8_v2, 0, Patch<1, 12, true>),
    FZ_CHECKED(orvIntegratePatch18x18u8_v2, 0, Patch<1, 18, true>),
    FZ_CHECKED(orvIntegrateImageLineu8, 0, LineSums<false>),
    FZ_CHECKED(orvIntegrateImageLine64u8, 0, LineSums<true>),

    // integrals: the YCbCr entry, C forms and kernels
    FZ_CHECKED(orvIntegrateImageYCbCr420PseudoPlanaru8, 0, IntegralYCbCr).zeros(Zero::Bad),
    FZ_UNCHECKED(orvIntegrateImageYCbCr420PseudoPlanaru8C, IntegralYCbCr),
    FZ_PLAIN(IntegrateImageYCbCr420PseudoPlanaru8Z, IntegralYCbCr).need({.align = 8, .minWidth = 8, .widthStep = 8, .minHeight = 2}),
    FZ_UNCHECKED(orvIntegrateImageu8C, Integral<u32, 1>),
    FZ_PLAIN(iimg_intgImg, Integral<u32, 1>).need({.align = 4}),
    FZ_PLAIN(iimg_intgImg16, Integral<u16, 1>),
    FZ_PLAIN(iimg_IntegrateImageAddBorder, IntegralPacked),
    FZ_PLAIN(tiltedIntegralu8s32, Integral<s32, 1, true>).need({.minWidth = 1}),
    FZ_PLAIN(IntegrateHorizontal, PrefixRow<u32>),
    FZ_PLAIN(IntegrateHorizontal_align, PrefixRow<u32>),
    FZ_PLAIN(IntegrateVertical, VerticalSums),
    FZ_PLAIN(integratePatchu8u64_firstRow, InclusiveRow<false>),
    FZ_PLAIN(integratePatchu8u64_lastRow, InclusiveRow<true>),

    // patch and line integrals: C forms and kernels
    FZ_UNCHECKED(integratePatchu8C, Patch<3>).returns(kOk),
    FZ_UNCHECKED(orvIntegratePatchu8_v3C, Patch<3>).returns(kOk),
    FZ_UNCHECKED(orvIntegratePatchu8_v2C, Patch<2>).returns(kOk),
    FZ_UNCHECKED(orvIntegratePatch12x12u8_v2C, Patch<1, 12, true>).returns(kOk),
    FZ_UNCHECKED(orvIntegratePatch18x18u8_v2C, Patch<1, 18, true>).returns(kOk),
    FZ_UNCHECKED(orvIntegrateImageLineu8C, LineSums<false>),
    FZ_UNCHECKED(orvIntegrateImageLine64u8C, LineSums<true>),
    FZ_PLAIN(integrateImageLineu8asm, LineSums<false>),
    FZ_PLAIN(integrateImageLine_asm, LineSums<false, uint16_t>),
    FZ_PLAIN(iimgPatch_line, PrefixRow<u32, u32>),
    FZ_PLAIN(iimg_IntegratePatchAddBorder, PatchRows),

    // statistics and histograms: C forms and kernels
    FZ_UNCHECKED(orvImageIntensityHistogramC, Rect<HistOut<>>),
    FZ_UNCHECKED(orvImageHistogramEqualizeu8C, OneSrc<u8, u8>),
    FZ_UNCHECKED(imageIntensityHistogram_scalar, Rect<HistOut<>>),
    FZ_UNCHECKED(Histogram_WMU, Rect<HistOut<Any<u32>>>),
    FZ_PLAIN(imgintensity_stats, BlockStats),

    // transforms: C forms
    FZ_CHECKED(orvDCTu8C, 0, OneSrc<u8, s16>),
    FZ_CHECKED(orvIDCTs16C, 0, OneSrcRules<s16, u8, false, true>),

    // histogram kernels
    FZ_PLAIN(ImageIntensityHistogramZ, BlockCounts<false>),
    FZ_PLAIN(histogramPerBlockWMU, BlockCounts<true>),
    FZ_PLAIN(SumHistograms, HistSum),
    FZ_PLAIN(ImageHistogramEqualizeu8_scale, Tables256<u32, f32>),
    FZ_PLAIN(ImageHistogramEqualizeu8_scaleHist, Tables256<f32, u8, Any<f32>>),
    FZ_PLAIN(ImageHistogramEqualizeu8_dst, LutRow),
    FZ_PLAIN(ImageSpatialHistogramu8_patch, PatternCounts<false>),
    FZ_PLAIN(ImageSpatialHistogramu8_scale, PatternCounts<true>),

    // set-elements: the scalar fills (width and height at least 1)
    FZ_PLAIN(set_elem_16byte, PatternFill<16>).need({.minWidth = 1, .minHeight = 1}),
    FZ_PLAIN(set_elem_12byte, PatternFill<12>).need({.minWidth = 1, .minHeight = 1}),
    FZ_PLAIN(set_elem_masked_1byte, MaskedFill<u8, u8>).need({.minWidth = 1, .minHeight = 1}),
    FZ_PLAIN(set_elem_masked_3bytes, MaskedFill<rgb, u32>).need({.minWidth = 1, .minHeight = 1}),
    FZ_PLAIN(set_elem_masked_4bytes, MaskedFill<Px<u8, 4>, u32>).need({.minWidth = 1, .minHeight = 1}),
    FZ_PLAIN(set_elem_masked_1word, MaskedFill<u32, u32>).need({.align = 4, .minWidth = 1, .minHeight = 1}),
    FZ_PLAIN(set_elem_masked_3words, MaskedFill<Px<u32, 3>, Words>).need({.align = 4, .minWidth = 1, .minHeight = 1}),
    FZ_PLAIN(set_elem_masked_4words, MaskedFill<Px<u32, 4>, Words>).need({.align = 4, .minWidth = 1, .minHeight = 1}),

    // transform kernels
    FZ_PLAIN(fdct_8x8_asm, Block8<false>),
    FZ_PLAIN(idct_8x8_asm, Block8<true>),
    FZ_PLAIN(interleaves16_asm, Interleave2<s16>),
    FZ_PLAIN(interleaves16_asm_dstalgn, Interleave2<s16>),
    FZ_PLAIN(dwt_haar_uint8_randomwrite_asm, HaarScatter<u8, false>),
    FZ_PLAIN(dwt_haar_int16_randomwrite_asm, HaarScatter<s16, true>),
    FZ_PLAIN(IntegrateRow, RowPair<false>),
    FZ_PLAIN(IntegrateRowAcc, RowPair<true>),
};

// Known faults, left out until they are mended (fuzz/README.md lists them).
const fz::Known kKnown[] = {
    {nullptr, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fz::runOne(kEntries, kKnown, data, size);
}
