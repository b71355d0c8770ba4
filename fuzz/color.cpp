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

// Bytes per pixel of the packings as the lists name them.
constexpr uint32_t kRGB565 = 2, kBGR565 = 2, kRGB888 = 3, kBGR888 = 3, kRGBA8888 = 4, kBGRA8888 = 4;

#define FZ_RGB_TO_PLANAR(name, src, smp) FZ_CHECKED(name, 0, RgbToYcc<src, smp, false>),
#define FZ_RGB_TO_PSEUDO(name, src, smp) FZ_CHECKED(name, 0, RgbToYcc<src, smp, true>),
#define FZ_PLANAR_TO_RGB(name, smp, out, row) FZ_CHECKED(name, 0, YccToRgb<smp, false, out>),
#define FZ_PSEUDO_TO_RGB(name, smp, out, row) FZ_CHECKED(name, 0, YccToRgb<smp, true, out>),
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
};

// Known faults, left out until they are mended (fuzz/README.md lists them).
const Known kKnown[] = {
    {nullptr, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fz::runOne(kEntries, std::size(kEntries), kKnown, std::size(kKnown), data, size);
}
