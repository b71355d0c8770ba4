// Fuzz target of the resample area: each input is one call of one exported
// function of include/orvik/resample/, drawn by the adapter of its signature
// shape (fuzz/kit.h says what is checked around the call). An input selects
// its entry by index. While the area grows the table keeps a section per
// family, and an entry added inside it moves the later ones: the seed corpus
// is then written again (fuzz/make-corpus).
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "kit.h"
#include "orvik.h"

namespace {

using namespace fz;

// ---- shapes shared by the families ----

// ---- scaling by two and four, Gaussian scaling; up-sampling ----

// Output sizes of the resamplings by two and four.
struct Half { static uint64_t of(uint64_t v) { return v / 2; } };
struct Quarter { static uint64_t of(uint64_t v) { return v / 4; } };
struct HalfUp { static uint64_t of(uint64_t v) { return (v + 1) / 2; } };
struct Twice { static uint64_t of(uint64_t v) { return 2 * v; } };
struct Same { static uint64_t of(uint64_t v) { return v; } };

// F(src, w, h, srcStride, dst, dstStride): an output of OW(w) x OH(h) pixels
// of P. Even: even widths only (the box mean by two reads w & ~1 columns and
// takes strides of that many bytes). Packed: F(src, w, h, dst).
template <class OW, class OH, class P = u8, bool Even = false, bool Packed = false>
struct Resized {
    template <auto F>
    static void call(Call& c) {
        uint32_t w = c.width();
        if constexpr (Even) w &= ~1u;
        const uint32_t h = c.height();
        const uint64_t oh = OH::of(h);
        const uint32_t rows = oh > UINT32_MAX ? UINT32_MAX : uint32_t(oh);
        if constexpr (Packed) {
            auto s = srcOf<P>(c, w, h, 0, {.zero = int(Zero::Packed)});
            auto d = c.dst<Elem<P>>(colsOf<P>(OW::of(w)), rows, 0, {.zero = int(Zero::Packed)});
            c.call(F, s, w, h, d);
        } else {
            auto s = in<P>(c, w, h);
            const uint32_t ds = c.stride(rowOf<P>(OW::of(w)));
            auto d = c.dst<Elem<P>>(colsOf<P>(OW::of(w)), rows, ds);
            c.call(F, s.img, w, h, s.stride, d, ds);
        }
    }
};
// downby2_wmuAlgn: the same with the vector length last.
struct Down2Kernel {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width() & ~1u, h = c.height(), vlen = c.vlen();
        auto s = in<u8>(c, w, h);
        const uint32_t ds = c.stride(w / 2);
        auto d = c.dst<u8>(w / 2, h / 2, ds);
        c.call(F, s.img, w, h, s.stride, d, ds, vlen);
    }
};
template <class O, bool Even = false>
using Scaled = Resized<O, O, u8, Even>;
template <class O, bool Even = false>
using ScaledPacked = Resized<O, O, u8, Even, true>;

constexpr uint32_t kScaleOk3 = statuses({0, 3});

// F(src, w, h, [srcStride,] numLevels, pyramid): a halving pyramid of 1..5
// levels over buffers of the halved sizes (packed rows); sizes that are not
// multiples of 2^(numLevels - 1) are rejected.
template <bool Strided>
struct PyrBuild {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = 1 + c.in.below(5);
        uint32_t w = c.width(), h = c.height();
        if (c.chance(2)) w = w >> (n - 1) << (n - 1), h = h >> (n - 1) << (n - 1);
        const uint32_t mask = (1u << (n - 1)) - 1;
        const bool bad = ((w | h) & mask) != 0 || !w || !h;
        c.reject(bad, "sizes that do not halve exactly");
        const auto s = Strided ? in<u8>(c, w, h) : Image<const u8>{srcOf<u8>(c, w, h, 0, {.zero = int(Zero::Packed)}), w};
        std::vector<Ref<u8>> levels;
        for (uint32_t i = 1; i < n; ++i) levels.push_back(c.dst<u8>(w >> i, h >> i, 0, {.zero = int(Zero::Packed)}));
        using L = std::conditional_t<Strided, orvPyrLevel_v2, orvPyrLevel>;
        auto pyr = c.array<L>(n, true, 0, false);
        c.callWith([&] {
            L* p = pyr.p();
            if (!bad) {  // a rejected call finds the array as it was
                std::memset(static_cast<void*>(p), 0, sizeof(L) * n);
                for (uint32_t i = 1; i < n; ++i) p[i].ptr = levels[i - 1].p();
            }
            if constexpr (Strided)
                return F(s.img.p(), w, h, s.stride, n, p);
            else
                return F(s.img.p(), w, h, n, p);
        });
    }
};
// F(src, sw, sh, srcStride, dst, dw, dh, dstStride, X...): two sizes of
// pixels of P. Down: a destination wider or taller than the source is
// rejected; Up: one narrower or lower; MaxRatio (when not 0): a source more
// than that many times wider or taller than the destination.
enum class Sizes { Any, Down, Up };
template <class P, Sizes R, uint32_t MaxRatio, class... X>
struct Resize {
    template <auto F>
    static void call(Call& c) {
        const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
        auto s = in<P>(c, sw, sh);
        auto d = out<P>(c, dw, dh);
        if (R == Sizes::Down) c.reject(dw > sw || dh > sh, "a destination larger than the source");
        if (R == Sizes::Up) c.reject(dw < sw || dh < sh, "a destination smaller than the source");
        if (MaxRatio) c.reject(sw > uint64_t(MaxRatio) * dw || sh > uint64_t(MaxRatio) * dh, "a ratio above its limit");
        withValues<X...>(c, [&](auto... v) { c.call(F, s.img, sw, sh, s.stride, d.img, dw, dh, d.stride, v...); });
    }
};

// ---- general and arbitrary scaling ----

// F(src, w, h, srcStride, dst, dstStride): 2 floor(w / 3) x 2 floor(h / 3).
struct ThreeToTwo {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        auto d = out<u8>(c, 2 * (w / 3), 2 * (h / 3));
        c.call(F, s.img, w, h, s.stride, d.img, d.stride);
    }
};

// ---- remapping ----

// F(src, sw, sh, srcStride, dst, dw, dh, dstStride, mapX, mapY, mapStride, X...):
// two float maps of the destination's size at one stride (0: packed).
template <class P, class... X>
struct Remap {
    template <auto F>
    static void call(Call& c) {
        const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
        auto s = in<P>(c, sw, sh);
        auto d = out<P>(c, dw, dh);
        const uint32_t ms = c.stride(4ull * dw, 1);
        auto mx = c.src<f32>(dw, dh, ms, {.unit = 1, .align = 4});
        auto my = c.src<f32>(dw, dh, ms, {.unit = 1, .align = 4});
        withValues<X...>(c, [&](auto... v) { c.call(F, s.img, sw, sh, s.stride, d.img, dw, dh, d.stride, mx, my, ms, v...); });
    }
};

const std::vector<Entry> kEntries = {
    // ---- scaling by two and four, Gaussian scaling ----
    FZ_CHECKED(orvScaleDownBy2u8, kScaleOk3, ScaledPacked<Half, true>).window(2, 2),
    FZ_CHECKED(orvScaleDownBy2u8_v2, kScaleOk3, Scaled<Half, true>).window(2, 2),
    FZ_CHECKED(orvScaleDownBy4u8, kScaleOk3, ScaledPacked<Quarter>),
    FZ_CHECKED(orvScaleDownBy4u8_v2, kScaleOk3, Scaled<Quarter>),
    FZ_CHECKED(orvScaleDownBy2Gaussian5x5u8, 0, ScaledPacked<HalfUp>),
    FZ_CHECKED(orvScaleDownBy2Gaussian5x5u8_v2, 0, Scaled<HalfUp>),
    FZ_CHECKED(orvScaleUpBy2Gaussian5x5u8, 0, ScaledPacked<Twice>),
    FZ_CHECKED(orvScaleUpBy2Gaussian5x5u8_v2, 0, Scaled<Twice>),
    FZ_CHECKED(orvScaleDownBy2Gaussian3x3u8, kScaleOk3, Scaled<HalfUp>),
    FZ_PLAIN(downby2_wmuAlgn, Down2Kernel).need({.minWidth = 2, .minHeight = 2}),
    FZ_PLAIN(scale_DownSampleToHalf, Scaled<Half, true>).need({.align = 4, .minWidth = 16, .minHeight = 2}),
    FZ_PLAIN(scale_DownSampleToQuarter, Scaled<Quarter>).need({.align = 8, .minWidth = 32, .widthStep = 8, .minHeight = 4}),

    // ---- pyramids ----
    FZ_PLAIN(orvPyramidCreateu8, PyrBuild<false>).returns(kNegative | statuses({0})),
    FZ_PLAIN(orvPyramidCreateu8_v2, PyrBuild<true>).returns(kNegative | statuses({0})),

    // ---- up-sampling ----
    FZ_CHECKED(orvUpsampleVerticalu8, 0, Resized<Same, Twice>),
    FZ_CHECKED(orvUpsampleHorizontalu8, 0, Resized<Twice, Same>),
    FZ_CHECKED(orvUpsample2Du8, 0, Resized<Twice, Twice>),
    FZ_CHECKED(orvUpsampleVerticalInterleavedu8, 0, Resized<Same, Twice, Px<u8, 2>>),
    FZ_CHECKED(orvUpsampleHorizontalInterleavedu8, 0, Resized<Twice, Same, Px<u8, 2>>),
    FZ_CHECKED(orvUpsample2DInterleavedu8, 0, Resized<Twice, Twice, Px<u8, 2>>),

    // ---- general and arbitrary scaling ----
    FZ_CHECKED(orvScaleu8, statuses({0, 3, 5}), Resize<u8, Sizes::Any, 0, In<s32, 0, 2>>),
    FZ_CHECKED(orvScaleu8_v2, statuses({0, 3, 5}), Resize<u8, Sizes::Any, 0, In<s32, 0, 2>, In<s32, 0, 2>, Any<s32>>),
    FZ_CHECKED(orvScaleDownu8_v2, 0, Resize<u8, Sizes::Down, 0>),
    FZ_CHECKED(orvScaleDownNNu8, statuses({0, 1, 2}), Resize<u8, Sizes::Any, 0>),
    FZ_CHECKED(orvScaleDownBLu8, 0, Resize<u8, Sizes::Any, 0>),
    FZ_CHECKED(orvScaleDown3To2u8, statuses({0, 1}), ThreeToTwo).window(3, 3),

    // ---- remapping ----
    FZ_CHECKED(orvRemapu8, statuses({0, 3, 6}), Remap<u8, In<s32, 0, 3>>),
    FZ_CHECKED(orvRemapu8_v2, statuses({0, 3, 6}), Remap<u8, In<s32, 0, 3>, In<s32, 0, 2, true>, Any<u8>>),
    FZ_CHECKED(orvRemapRGBA8888NNu8, 0, Remap<Px<u8, 4>>),
    FZ_CHECKED(orvRemapRGBA8888BLu8, 0, Remap<Px<u8, 4>>),

    // ---- area and polyphase scaling ----
    FZ_CHECKED(orvScaleDownMNu8, 0, Resize<u8, Sizes::Down, 0>),
    FZ_CHECKED(orvScaleDownMNInterleaveu8, 0, Resize<Px<u8, 2>, Sizes::Down, 20>),
    FZ_CHECKED(orvScaleUpPolyu8, 0, Resize<u8, Sizes::Up, 0>),
    FZ_CHECKED(orvScaleUpPolyInterleaveu8, 0, Resize<Px<u8, 2>, Sizes::Up, 0>),

    // ---- warps ----

    // ---- affine 8x8 patches ----

    // ---- rotation ----
};

// Known faults, left out until they are mended (fuzz/README.md lists them).
const Known kKnown[] = {
    {nullptr, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fz::runOne(kEntries.data(), kEntries.size(), kKnown, std::size(kKnown), data, size);
}
