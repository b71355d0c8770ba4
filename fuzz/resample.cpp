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

    // ---- up-sampling ----
    FZ_CHECKED(orvUpsampleVerticalu8, 0, Resized<Same, Twice>),
    FZ_CHECKED(orvUpsampleHorizontalu8, 0, Resized<Twice, Same>),
    FZ_CHECKED(orvUpsample2Du8, 0, Resized<Twice, Twice>),
    FZ_CHECKED(orvUpsampleVerticalInterleavedu8, 0, Resized<Same, Twice, Px<u8, 2>>),
    FZ_CHECKED(orvUpsampleHorizontalInterleavedu8, 0, Resized<Twice, Same, Px<u8, 2>>),
    FZ_CHECKED(orvUpsample2DInterleavedu8, 0, Resized<Twice, Twice, Px<u8, 2>>),

    // ---- general and arbitrary scaling ----

    // ---- remapping ----

    // ---- area and polyphase scaling ----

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
