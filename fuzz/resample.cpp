// Fuzz target of the resample area: each input is one call of one exported
// function of include/orvik/resample/, drawn by the adapter of its signature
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

// ---- shapes shared by the families ----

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

    // ---- pyramids ----

    // ---- up-sampling ----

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
