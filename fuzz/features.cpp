// Fuzz target of the features area: each input is one call of one exported
// function of include/orvik/features/, drawn by the adapter of its signature
// shape (fuzz/kit.h says what is checked around the call). An input selects
// its entry by index.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kit.h"
#include "orvik.h"

namespace {

using namespace fz;

// ---- moments, mean shift, motion history, multiple maxima ----

// F(src, w, h, srcStride, moments, binary).
template <class T>
struct Moments {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<T>(c, w, h);
        auto m = c.array<orvMoments>(1, true);
        c.call(F, s.img, w, h, s.stride, m, c.value<u8>());
    }
};

// A tile kernel: widths a multiple of Step up to 32, heights up to 32, the
// tables of 32 entries.
template <class T, class Table, uint32_t Step, bool Identity>
struct Tile {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = Step * c.in.range(1, 32 / Step), h = c.in.range(1, 32);
        auto s = in<T>(c, w, h);
        auto out = c.array<f32>(10, true);
        auto sq = c.array<Table>(32, false), cu = c.array<Table>(32, false);
        if constexpr (Identity)
            c.call(F, s.img, w, h, s.stride, out, sq, cu, c.array<Table>(32, false));
        else
            c.call(F, s.img, w, h, s.stride, out, sq, cu);
    }
};

// The criteria of a call: few iterations (each is a pass over the window).
orvMeanShiftCriteria criteriaOf(Call& c) { return {c.in.below(24), c.value<f32>()}; }

// F(src, w, h, srcStride, window, criteria): the count is no status.
template <class T>
struct MeanShift {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<T>(c, w, h);
        auto win = c.array<orvWindowRect>(1, true);
        const orvMeanShiftCriteria k = criteriaOf(c);
        c.callWith([&] { F(s.img.p(), w, h, s.stride, win.p(), k); });
    }
};

// F(src, w, h, srcStride, window, criteria, circuBox).
template <class T>
struct Track {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<T>(c, w, h);
        auto win = c.array<orvWindowRect>(1, true);
        auto box = c.array<orvCircuBox>(1, true);
        const orvMeanShiftCriteria k = criteriaOf(c);
        c.callWith([&] { F(s.img.p(), w, h, s.stride, win.p(), k, box.p()); });
    }
};

// F(src, w, h, srcStride, dst, dstStride, timeStamp, maxHistory).
struct MotionHistory {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        auto d = out<s32>(c, w, h);
        c.call(F, s.img, w, h, s.stride, d.img, d.stride, c.value<s32>(), c.value<s32>());
    }
};

// Motion(src, w, h, dst, srcStride, dstStride in elements, timeStamp, maxHistory).
struct MotionKernel {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        auto d = out<s32>(c, w, h, Img{.unit = 4});
        c.call(F, s.img, w, h, d.img, s.stride, d.stride, c.value<s32>(), c.value<s32>());
    }
};

// F(src, w, h, srcStride, pos, normal, maxDistance, maxNumMaxima, minGradient, maxAngleDiff, maxima, numMaxima).
struct Maxima {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        auto pos = c.array<f32>(2, false), normal = c.array<f32>(2, false);
        // Distances within the image mostly, any value sometimes.
        const uint32_t d = c.chance(8) ? c.value<u32>() : c.in.below(64);
        const uint32_t cap = c.in.below(40);
        auto maxima = c.array<f32>(cap, true);
        auto count = c.array<u32>(1, true);
        c.call(F, s.img, w, h, s.stride, pos, normal, d, cap, c.value<s32>(), c.value<f32>(), maxima, count);
    }
};

// F(src, w, h, srcStride, radius, neighbors, dst, dstStride): the output
// (w - 2 radius) x (h - 2 radius).
struct Lbp {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        // Radii mostly within the image, any value sometimes; 1..8 neighbours mostly.
        const uint32_t r = c.chance(8) ? c.value<u32>() : c.in.range(c.checked() ? 0 : 1, 6);
        const uint32_t n = c.chance(8) ? c.value<u32>() : c.in.range(c.checked() ? 0 : 1, 8);
        auto s = in<u8>(c, w, h);
        const uint64_t ow = w > 2 * uint64_t(r) ? w - 2 * uint64_t(r) : 0, oh = h > 2 * uint64_t(r) ? h - 2 * uint64_t(r) : 0;
        if (!c.checked() && (!ow || !oh || r == 0 || n == 0 || n > 8)) return;  // outside the C form's contract
        c.reject(!ow || !oh || r == 0 || n == 0 || n > 8, "a radius or neighbour count it rejects");
        auto d = out<u8>(c, uint32_t(ow), uint32_t(oh));
        c.call(F, s.img, w, h, s.stride, r, n, d.img, d.stride);
    }
};

// A pattern row kernel over rows of width (+1 for the interpolated source).
template <int Kind>
struct LbpRow {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.in.range(1, 300), k = c.in.below(8);
        auto a = c.array<u8>(w + (Kind == 1), false), b = c.array<u8>(w, false), d = c.array<u8>(w, true);
        const uint32_t wa = c.in.range(0, 65536), wb = c.in.range(0, 65536);
        if constexpr (Kind == 0) c.call(F, a, b, d, w, k);
        if constexpr (Kind == 1) c.call(F, b, a, d, w, wa, wb, k);
        if constexpr (Kind == 2) c.call(F, b, a, c.array<u8>(w, false), d, wa, wb, w, k);
    }
};

// F(src, first, last, vind, means, vars, temp): the indices within the
// descriptors given, first and last around the index list.
struct MeanVar {
    template <auto F>
    static void call(Call& c) {
        const uint32_t descriptors = c.in.range(1, 200), indices = c.in.range(1, 160);
        const int32_t first = c.chance(10) ? c.value<s32>() : int32_t(c.in.below(indices));
        int32_t last = c.chance(10) ? c.value<s32>() : first + int32_t(c.in.below(150));
        if (first >= 0 && last >= first && int64_t(std::min<int64_t>(last, int64_t(first) + 100)) >= indices)
            last = int32_t(indices) - 1;  // the run stays within the list
        c.reject(first > last || first < 0 || last < 0, "a run it rejects");
        auto src = c.array<f32>(size_t(descriptors) * 36, false);
        auto vind = c.array<u32>(indices, false);
        auto means = c.array<f32>(36, true), vars = c.array<f32>(36, true);
        const uint32_t seed = c.value<u32>();
        c.callWith([&] {
            if (uint32_t* v = vind.p())
                for (uint32_t i = 0; i < indices; ++i) v[i] = (seed + i * 2654435761u) % descriptors;
            return F(src.p(), first, last, vind.p(), means.p(), vars.p(), nullptr);
        });
    }
};

// The kernel over one descriptor of 2 pairCount floats.
struct MeanVarKernel {
    template <auto F>
    static void call(Call& c) {
        const uint32_t pairs = c.in.range(1, 40);
        auto d = c.array<f32>(2 * pairs, false), s = c.array<f32>(2 * pairs, true), q = c.array<f32>(2 * pairs, true);
        c.call(F, d, s, q, pairs);
    }
};

// F(region, patch, nOri [, regionStride]): a 25 x 25 region and a 17 x 17 patch.
template <bool Stride>
struct Rotate {
    template <auto F>
    static void call(Call& c) {
        const int32_t ori = c.value<s32>();
        if constexpr (Stride) {
            const uint32_t stride = c.in.range(25, 400);
            auto region = c.array<u8>(size_t(24) * stride + 25, false);
            c.call(F, region, c.array<u8>(289, true), ori, int32_t(stride));
        } else {
            c.call(F, c.array<u8>(625, false), c.array<u8>(289, true), ori);
        }
    }
};

// crop25x25(src, stride, -, x, y, dst) on an image the window lies in.
struct Crop {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.in.range(25, 300), h = c.in.range(25, 100), stride = w + c.in.below(64);
        const int32_t x = int32_t(c.in.range(12, w - 13)), y = int32_t(c.in.range(12, h - 13));
        auto src = c.array<u8>(size_t(h - 1) * stride + w, false);
        c.call(F, src, stride, c.value<s32>(), x, y, c.array<u8>(625, true));
    }
};

// F(patch, descriptorChar, descriptorNormSq); the packed kernel's patch at a
// multiple of 4, its outputs at 8 and 4.
template <bool Kernel>
struct Describe {
    template <auto F>
    static void call(Call& c) {
        auto patch = c.array<u8>(289, false, Kernel ? 4 : 0);
        auto d = c.array<s8>(36, true, Kernel || c.chance(2) ? 8 : 0);
        c.call(F, patch, d, c.array<u32>(1, true));
    }
};

// orvExtractHOGu16 (and its C form) with a handle made for the drawn
// parameters, or none; the vector as long as they need (or one drawn).
struct Hog {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u16>(c, w, h);
        auto o = in<u16>(c, w, h);
        const uint32_t cell = c.chance(16) ? c.value<u32>() : c.in.range(0, 12);
        const uint32_t block = c.chance(16) ? c.value<u32>() : cell * c.in.range(0, 3) + c.in.below(3);
        const uint32_t step = c.chance(16) ? c.value<u32>() : c.in.range(0, 20);
        const uint32_t bins = c.chance(16) ? c.value<u32>() : c.in.range(0, 18);
        const uint32_t method = c.in.below(4);
        uint32_t length = 0;
        void* handle = nullptr;
        if (orvHOGInitC(w, h, cell, block, step, bins, method, &length, &handle) != 0) length = c.in.below(64);
        if (c.chance(8)) length = length ? length - 1 : 0;  // one short: refused
        if (length > (1u << 20)) {
            orvHOGDeInit(handle);
            return;
        }
        auto v = c.array<u16>(length, true);
        void* given = c.chance(8) ? nullptr : handle;
        c.call(F, s.img, w, h, s.stride, o.img, o.stride, cell, block, step, bins, method, v, length, given);
        if (handle) orvHOGDeInit(handle);
    }
};

// orvHOGInit: the length and a handle, released after the call.
struct HogInit {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.value<u32>() % 4096, h = c.value<u32>() % 4096;
        const uint32_t cell = c.in.range(0, 16), block = c.value<u32>() % 64, step = c.in.range(0, 16);
        auto length = c.array<u32>(1, true);
        auto handle = c.array<void*>(1, true);
        c.callWith([&] {
            const orvStatus r = F(w, h, cell, block, step, c.in.range(0, 20), c.in.below(4), length.p(), handle.p());
            if (r == 0 && handle.p()) orvHOGDeInit(*handle.p());
            return r;
        });
    }
};

// ---- the table ----

const Entry kEntries[] = {
    // ---- moments, mean shift, motion history, multiple maxima ----
    FZ_CHECKED(orvImageMomentsu8, 0, Moments<u8>).need({0, 1, 1, 1}),
    FZ_CHECKED(orvImageMomentss32, 0, Moments<s32>).need({0, 1, 1, 1}),
    FZ_CHECKED(orvImageMomentsf32, 0, Moments<f32>).need({0, 1, 1, 1}),
    FZ_UNCHECKED(orvImageMomentsu8C, Moments<u8>).need({0, 1, 1, 1}),
    FZ_PLAIN(MomentsInTileu8Z_asm, Tile<u8, u16, 4, true>),
    FZ_PLAIN(MomentsInTiles32Z_asm, Tile<s32, u32, 2, false>).need({4}),
    FZ_PLAIN(MomentsInTilef32Z_asm, Tile<f32, f32, 2, false>).need({4}),
    FZ_CHECKED(orvMeanShiftu8, 0, MeanShift<u8>),
    FZ_CHECKED(orvMeanShifts32, 0, MeanShift<s32>),
    FZ_CHECKED(orvMeanShiftf32, 0, MeanShift<f32>),
    FZ_CHECKED(orvConAdaTracku8, 0, Track<u8>),
    FZ_CHECKED(orvConAdaTracks32, 0, Track<s32>),
    FZ_CHECKED(orvConAdaTrackf32, 0, Track<f32>),
    FZ_CHECKED(orvUpdateMotionHistoryu8s32, 0, MotionHistory),
    FZ_UNCHECKED(orvUpdateMotionHistoryu8s32C, MotionHistory),
    FZ_PLAIN(Motion, MotionKernel),
    FZ_CHECKED(orvFindMultipleMaximau8, statuses({0, 1}), Maxima),
    FZ_UNCHECKED(orvFindMultipleMaximau8C, Maxima),
    FZ_CHECKED(orvGLBPu8, statuses({0, 3}), Lbp),
    FZ_UNCHECKED(orvGLBPu8C, Lbp),
    FZ_PLAIN(RowGLBPNoInterpolation, LbpRow<0>),
    FZ_PLAIN(RowGLBPInterpolateX, LbpRow<1>),
    FZ_PLAIN(RowGLBPInterpolateY, LbpRow<2>),
    FZ_CHECKED(orvDescriptorSampledMeanAndVar36f32, kNegative | statuses({0}), MeanVar),
    FZ_PLAIN(DescriptorSampledMeanAndVar36f32, MeanVarKernel),
    FZ_CHECKED(orvCopyRotated17x17u8, 0, Rotate<false>),
    FZ_PLAIN(CopyRotated17x17u8, Rotate<false>),
    FZ_PLAIN(rotate17x17, Rotate<false>),
    FZ_PLAIN(rotate_patch, Rotate<true>),
    FZ_PLAIN(crop25x25, Crop),
    FZ_CHECKED(orvDescriptor17x17u8To36s8, kNegative | statuses({0}), Describe<false>),
    FZ_PLAIN(nft4_CreateDescriptors, Describe<true>).returns(kNegative | statuses({0})),
    FZ_CHECKED(orvExtractHOGu16, statuses({0, 3, 5}), Hog),
    FZ_UNCHECKED(orvExtractHOGu16C, Hog).returns(statuses({0, 3, 5})),
    FZ_PLAIN(orvHOGInit, HogInit).returns(statuses({0, 3, 5})),
    FZ_PLAIN(orvHOGInitC, HogInit).returns(statuses({0, 3, 5})),
};

// Known faults, left out until they are mended (fuzz/README.md lists them).
const Known kKnown[] = {
    {nullptr, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fz::runOne(kEntries, std::size(kEntries), kKnown, std::size(kKnown), data, size);
}
