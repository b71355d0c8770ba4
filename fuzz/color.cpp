// Fuzz target of the colour area: each input is one call of one exported
// function of include/orvik/color/, drawn by the adapter of its signature
// shape (fuzz/kit.h says what is checked around the call). An input selects
// its entry by index.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../src/color/convert/convert_list.h"
#include "kit.h"
#include "orvik.h"

namespace {

using namespace fz;

// The sampling of a YCbCr image: 0 4:4:4, 1 4:2:2, 2 4:2:0.
enum Smp { S444, S422, S420 };
constexpr uint64_t chromaCols(int smp, uint64_t w) { return smp == S444 ? w : (w + 1) / 2; }  // 64-bit: w may be 2^32 - 1
constexpr uint32_t chromaRows(int smp, uint32_t h) { return smp == S420 ? uint32_t((uint64_t(h) + 1) / 2) : h; }

// The planes of a YCbCr image: luma, and two chroma planes or one of pairs.
template <class T>
struct Ycc {
    Image<T> y, cb, cr;
};
template <int Smp, bool Pseudo, bool Out>
auto yccOf(Call& c, uint32_t w, uint32_t h) {
    using T = std::conditional_t<Out, u8, const u8>;
    Ycc<T> p;
    auto plane = [&](uint64_t cols, uint32_t rows) {
        const uint32_t s = c.stride(cols);
        if constexpr (Out)
            return Image<T>{c.dst<u8>(cols, rows, s), s};
        else
            return Image<T>{c.src<u8>(cols, rows, s), s};
    };
    p.y = plane(w, h);
    p.cb = plane(chromaCols(Smp, w) * (Pseudo ? 2 : 1), chromaRows(Smp, h));
    if constexpr (!Pseudo) p.cr = plane(chromaCols(Smp, w), chromaRows(Smp, h));
    return p;
}

// F(src, w, h, srcStride, <YCbCr planes and strides>).
template <uint32_t Bytes, int Smp, bool Pseudo>
struct RgbToYcc {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<Px<u8, Bytes>>(c, w, h);
        auto d = yccOf<Smp, Pseudo, true>(c, w, h);
        if constexpr (Pseudo)
            c.call(F, s.img, w, h, s.stride, d.y.img, d.cb.img, d.y.stride, d.cb.stride);
        else
            c.call(F, s.img, w, h, s.stride, d.y.img, d.cb.img, d.cr.img, d.y.stride, d.cb.stride, d.cr.stride);
    }
};

// F(<YCbCr planes>, w, h, <strides>, dst, dstStride).
template <int Smp, bool Pseudo, uint32_t Bytes>
struct YccToRgb {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = yccOf<Smp, Pseudo, false>(c, w, h);
        auto d = out<Px<u8, Bytes>>(c, w, h);
        if constexpr (Pseudo)
            c.call(F, s.y.img, s.cb.img, w, h, s.y.stride, s.cb.stride, d.img, d.stride);
        else
            c.call(F, s.y.img, s.cb.img, s.cr.img, w, h, s.y.stride, s.cb.stride, s.cr.stride, d.img, d.stride);
    }
};

// F(<source planes>, w, h, <source strides>, <destination planes>, <destination strides>).
template <int A, bool PA, int B, bool PB>
struct Layout {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = yccOf<A, PA, false>(c, w, h);
        auto d = yccOf<B, PB, true>(c, w, h);
        if constexpr (!PA && !PB)
            c.call(F, s.y.img, s.cb.img, s.cr.img, w, h, s.y.stride, s.cb.stride, s.cr.stride, d.y.img, d.cb.img,
                   d.cr.img, d.y.stride, d.cb.stride, d.cr.stride);
        else if constexpr (!PA)
            c.call(F, s.y.img, s.cb.img, s.cr.img, w, h, s.y.stride, s.cb.stride, s.cr.stride, d.y.img, d.cb.img,
                   d.y.stride, d.cb.stride);
        else if constexpr (PB)
            c.call(F, s.y.img, s.cb.img, w, h, s.y.stride, s.cb.stride, d.y.img, d.cb.img, d.y.stride, d.cb.stride);
        else
            c.call(F, s.y.img, s.cb.img, w, h, s.y.stride, s.cb.stride, d.y.img, d.cb.img, d.cr.img, d.y.stride,
                   d.cb.stride, d.cr.stride);
    }
};

// ---- the banded conversions ----

// F(src, w, h, dst): w x h packed pixels of S bytes in, of D bytes out.
template <uint32_t S, uint32_t D>
struct PackedRun {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        const size_t n = size_t(w) * h;
        c.call(F, c.array<const u8>(n * S, false), w, h, c.array<u8>(n * D, true));
    }
};

// F(src, w, h, dst): a YUV 4:2:0 frame (luma, then ceil(h / 2) chroma rows
// of w bytes) to w x h pixels of D bytes; even widths, odd ones sometimes
// (refused).
template <uint32_t D>
struct Frame {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width() & (c.chance(8) ? ~0u : ~1u), h = c.height();
        c.call(F, c.array<const u8>(size_t(w) * (h + (h + 1) / 2), false), w, h, c.array<u8>(size_t(w) * h * D, true));
    }
};
// color_YUV420toRGB565(y, w, rows, dst, c).
struct FrameRows {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width() & ~1u, h = c.height();
        c.call(F, c.array<const u8>(size_t(w) * h, false), w, h, c.array<u8>(size_t(w) * h * 2, true),
               c.array<const u8>(size_t(w) * ((h + 1) / 2), false));
    }
};

// F(src, w, rows, dst): a block stream of MCUs of W x H pixels, B bytes.
template <uint32_t W, uint32_t H, uint32_t B>
struct Blocks {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        const size_t mcus = size_t((uint64_t(w) + W - 1) / W) * ((uint64_t(h) + H - 1) / H);
        c.call(F, c.array<const u8>(mcus * B, false), w, h, c.array<u8>(size_t(w) * h * 3, true));
    }
};
// F(yRow, cRow, w, count, dst): one pixel row in the first MCU row (row py).
template <uint32_t W, uint32_t B, uint32_t Cb, bool H2>
struct OddRow {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), py = c.in.below(16);
        const size_t mcus = (uint64_t(w) + W - 1) / W;
        auto s = c.array<const u8>(mcus * B, false);
        auto d = c.array<u8>(size_t(w) * 3, true);
        c.callWith([&] {
            const u8* base = s.p();
            const u8* yRow = base ? base + (H2 && py >= 8 ? 128 : 0) + 8 * (H2 ? py % 8 : py) : nullptr;
            const u8* cRow = base ? base + Cb + 8 * (py / 2) : nullptr;
            F(yRow, cRow, w, 1, d.p());
        });
    }
};

// F(src, w, h, ys, cs, dst, ds) (and the row kernel's form with the chroma
// pointer last): luma rows, then the chroma plane at src + ys x h.
template <bool Kernel>
struct Pseudo420 {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        const uint64_t pairs = 2 * ((uint64_t(w) + 1) / 2), out = 4 * uint64_t(w);
        const uint32_t ys = c.stride(w), cs = c.stride(pairs), ds = c.stride(out) & ~3u;
        const uint64_t eys = ys ? ys : w, ecs = cs ? cs : pairs <= UINT32_MAX ? pairs : 0,
                       eds = ds ? ds : out <= UINT32_MAX ? out : 0;
        const bool fits = w && h && eys >= w && ecs >= pairs && eds >= out;
        const uint64_t lumaBytes = fits ? eys * h : 0;
        const uint64_t srcBytes = fits ? lumaBytes + ecs * ((uint64_t(h) + 1) / 2 - 1) + pairs : 0;
        const uint64_t dstBytes = fits ? eds * (h - 1) + out : 0;
        if (srcBytes > (64u << 20) || dstBytes > (64u << 20)) return;  // no such buffers here
        c.reject(!fits, "planes its strides do not hold");
        auto s = c.array<const u8>(srcBytes, false);
        auto d = c.array<u8>(dstBytes, true);
        if constexpr (Kernel)
            c.callWith([&] { F(s.p(), w, h, ys, cs, d.p(), ds, s.p() ? s.p() + lumaBytes : nullptr); });
        else
            c.call(F, s, w, h, ys, cs, d, ds);
    }
};

// The vector-unit rows: nVec x VLEN + rem pixels of luma and (Cr, Cb) pairs.
template <uint32_t D, bool Perm>
struct Pseudo420Vectors {
    template <auto F>
    static void call(Call& c) {
        const uint32_t vlen = c.vlen(), nVec = c.in.below(4), rem = c.in.below(vlen) & ~1u;
        const size_t n = size_t(nVec) * vlen + rem;
        auto y = c.array<const u8>(n, false), ch = c.array<const u8>(n, false);
        auto d = c.array<u8>(n * D, true);
        if constexpr (Perm)
            c.call(F, y, ch, d, nVec, rem, vlen, c.array<const u8>(0, false), c.array<const u8>(0, false));
        else
            c.call(F, y, ch, d, nVec, rem, vlen);
    }
};

// F(src, dst, w): one row of w pixels of S bytes in, D bytes out.
template <uint32_t S, uint32_t D>
struct OneRow {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width();
        c.call(F, c.array<const u8>(size_t(w) * S, false), c.array<u8>(size_t(w) * D, true), w);
    }
};

// Bytes per pixel of the packings as the lists name them.
constexpr uint32_t kRGB565 = 2, kBGR565 = 2, kRGB888 = 3, kBGR888 = 3, kRGBA8888 = 4, kBGRA8888 = 4;

// The YCbCr conversions cost some 8 operations a pixel on their scalar
// paths (a refused pool or context): 2^24 pixels took 14 s a call under
// coverage, so images past 2^23 pixels are left out.
#define FZ_RGB_TO_PLANAR(name, src, smp) FZ_CHECKED(name, 0, RgbToYcc<src, smp, false>).costs(8),
#define FZ_RGB_TO_PSEUDO(name, src, smp) FZ_CHECKED(name, 0, RgbToYcc<src, smp, true>).costs(8),
#define FZ_PLANAR_TO_RGB(name, smp, out, row) FZ_CHECKED(name, 0, YccToRgb<smp, false, out>).costs(8),
#define FZ_PSEUDO_TO_RGB(name, smp, out, row) FZ_CHECKED(name, 0, YccToRgb<smp, true, out>).costs(8),
#define FZ_REPACK(name, src, dst) FZ_CHECKED(name, 0, OneSrc<Px<u8, src>, Px<u8, dst>>),
#define FZ_P2P(name, a, b) FZ_CHECKED(name, 0, Layout<a, false, b, false>),
#define FZ_P2Q(name, a, b) FZ_CHECKED(name, 0, Layout<a, false, b, true>),
#define FZ_Q2Q(name, a, b) FZ_CHECKED(name, 0, Layout<a, true, b, true>),
#define FZ_Q2P(name, a, b) FZ_CHECKED(name, 0, Layout<a, true, b, false>),

// The kRGB565 ... names of the lists are the byte counts above here.
const Entry kEntries[] = {
    ORV_COLOR_RGB_TO_PLANAR(FZ_RGB_TO_PLANAR)
    ORV_COLOR_RGB_TO_PSEUDO(FZ_RGB_TO_PSEUDO)
    ORV_COLOR_PLANAR_TO_RGB(FZ_PLANAR_TO_RGB)
    ORV_COLOR_PSEUDO_TO_RGB(FZ_PSEUDO_TO_RGB)
    ORV_COLOR_REPACK(FZ_REPACK)
    FZ_CHECKED(orvColorRGBA8888ToLABu8, 0, OneSrc<Px<u8, 4>, Px<u8, 4>>),
    ORV_COLOR_PLANAR_TO_PLANAR(FZ_P2P)
    ORV_COLOR_PLANAR_TO_PSEUDO(FZ_P2Q)
    ORV_COLOR_PSEUDO_TO_PSEUDO(FZ_Q2Q)
    ORV_COLOR_PSEUDO_TO_PLANAR(FZ_Q2P)
    FZ_CHECKED(orvColorRGB888ToGrayu8, 0, OneSrc<Px<u8, 3>, Px<u8, 1>>),
    FZ_CHECKED(orvColorRGB888toYCrCbu8_v2, 0, OneSrc<Px<u8, 3>, Px<u8, 3>>),
    FZ_CHECKED(ColorRGB888ToGrayu8Z, 0, OneSrc<Px<u8, 3>, Px<u8, 1>>),
    FZ_CHECKED(orvColorRGB888ToGrayu8C, 0, OneSrc<Px<u8, 3>, Px<u8, 1>>),
    FZ_CHECKED(orvColorRGB888toYCrCbu8C, 0, OneSrc<Px<u8, 3>, Px<u8, 3>>),
    FZ_CHECKED(orvColorCbCrSwapu8, 0, OneSrc<Px<u8, 2>, Px<u8, 2>>),
    FZ_CHECKED(orvColorCbCrSwapu8C, 0, OneSrc<Px<u8, 2>, Px<u8, 2>>),
    FZ_CHECKED(orvColorRGB888ToHSV888u8, statuses({0, 3}), OneSrc<Px<u8, 3>, Px<u8, 3>>),
    FZ_PLAIN(orvColorRGB888toYCrCbu8, PackedRun<3, 3>),
    FZ_PLAIN(RGB2YCbCr, PackedRun<3, 3>),
    FZ_PLAIN(CbCrSwap_asm, OneRow<2, 2>),
    FZ_PLAIN(rgb8882hsv_asm, OneRow<3, 3>),
    FZ_PLAIN(orvColorYUV420toRGB565u8, Frame<2>),
    FZ_PLAIN(orvColorYUV420toRGB565u8C, Frame<2>),
    FZ_PLAIN(orvColorYUV420toRGB8888u8, Frame<4>),
    FZ_PLAIN(color_YUV420toRGB8888, Frame<4>),
    FZ_PLAIN(color_YUV420toRGB565, FrameRows),
    FZ_CHECKED(orvColorYCrCb420PseudoPlanarToRGB8888u8, 0, Pseudo420<false>),
    FZ_CHECKED(orvColorYCrCb420PseudoPlanarToRGB8888u8C, 0, Pseudo420<false>),
    FZ_CHECKED(YCrCb420PseudoPlanarToRGB8888u8Z, 0, Pseudo420<true>),
    FZ_PLAIN(YCrCb420PseudoPlanarToRGB8888_wmu_asm, Pseudo420Vectors<4, false>),
    FZ_PLAIN(YCrCb420PseudoPlanarToRGB888_wmu_asm, Pseudo420Vectors<3, true>),
    FZ_PLAIN(orvColorYCrCbH1V1toRGB888u8, Blocks<8, 8, 192>),
    FZ_PLAIN(orvColorYCrCbH2V1toRGB888u8, Blocks<16, 8, 256>),
    FZ_PLAIN(orvColorYCrCbH1V2toRGB888u8, Blocks<8, 16, 256>),
    FZ_PLAIN(orvColorYCrCbH2V2toRGB888u8, Blocks<16, 16, 384>),
    FZ_PLAIN(ColorYCrCbH1V1toRGB888u8Z, Blocks<8, 8, 192>),
    FZ_PLAIN(ColorYCrCbH2V1toRGB888u8Z, Blocks<16, 8, 256>),
    FZ_PLAIN(ColorYCrCbH1V2toRGB888u8Z, Blocks<8, 16, 256>),
    FZ_PLAIN(ColorYCrCbH2V2toRGB888u8Z, Blocks<16, 16, 384>),
    FZ_PLAIN(orvColorYCrCbH1V1toRGB888u8C, Blocks<8, 8, 192>),
    FZ_PLAIN(orvColorYCrCbH2V1toRGB888u8_unhandled, Blocks<16, 8, 256>),
    FZ_PLAIN(orvColorYCrCbH1V2toRGB888u8_unhandled, Blocks<8, 16, 256>),
    FZ_PLAIN(orvColorYCrCbH2V2toRGB888u8_unhandled, Blocks<16, 16, 384>),
    FZ_PLAIN(orvColorYCrCbH1V2toRGB888u8_oddheight, OddRow<8, 256, 128, false>),
    FZ_PLAIN(orvColorYCrCbH2V2toRGB888u8_oddheight, OddRow<16, 384, 256, true>),
};

// Known faults, left out until they are mended (fuzz/README.md lists them).
const Known kKnown[] = {
    {nullptr, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fz::runOne(kEntries, std::size(kEntries), kKnown, std::size(kKnown), data, size);
}
