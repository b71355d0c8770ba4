// Fuzz target of the geometry area: each input is one call of one exported
// function of include/orvik/geometry/, drawn by the adapter of its signature
// shape (fuzz/kit.h says what is checked around the call). An input selects
// its entry by index: new entries go at the end of the table.
#include <cstdint>
#include <cstring>

#include "kit.h"
#include "orvik.h"

namespace {

using namespace fz;

// ---- dot ----

// A length: mostly short, sometimes up to a few thousand.
inline uint32_t vecLen(Call& c, uint32_t min = 0, uint32_t step = 1) {
    const uint32_t n = c.chance(4) ? c.in.below(5000) : c.in.below(300);
    return n < min ? min : n / step * step;
}

// F(a, b, n): two vectors of n elements at multiples of Align; NonZero: the
// checked form rejects n = 0.
template <class T, uint32_t Align = 0, uint32_t Min = 0, uint32_t Step = 1, bool NonZero = false>
struct VecDot {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = vecLen(c, Min, Step);
        if (NonZero) c.reject(c.checked() && n == 0, "an empty vector");
        auto a = c.array<const T>(n, false, Align), b = c.array<const T>(n, false, Align);
        c.call(F, a, b, n);
    }
};

// F(a, b): two vectors of N elements.
template <class T, uint32_t N, uint32_t Align = 0>
struct VecDotFixed {
    template <auto F>
    static void call(Call& c) {
        auto a = c.array<const T>(N, false, Align), b = c.array<const T>(N, false, Align);
        c.call(F, a, b);
    }
};

// F(a, b, c, d, e, out): five vectors of N elements, four results.
template <class T, class R, uint32_t N>
struct VecDotFour {
    template <auto F>
    static void call(Call& c) {
        auto a = c.array<const T>(N, false), b = c.array<const T>(N, false), cc = c.array<const T>(N, false);
        auto d = c.array<const T>(N, false), e = c.array<const T>(N, false);
        auto out = c.array<R>(4, true);
        c.call(F, a, b, cc, d, e, out);
    }
};

// F(a, b, c, d, e, out, N): the four-way kernels, N a multiple of 4 (>= 8),
// vectors at multiples of 4.
template <class T, class R>
struct VecDotFourN {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = 4 * c.in.range(2, 64);
        auto a = c.array<const T>(n, false, 4), b = c.array<const T>(n, false, 4);
        auto cc = c.array<const T>(n, false, 4), d = c.array<const T>(n, false, 4), e = c.array<const T>(n, false, 4);
        auto out = c.array<R>(4, true, 4);
        c.call(F, a, b, cc, d, e, out, n);
    }
};

// An inverse length: any float, sometimes +0 or -0 (rejected by the checked
// forms).
inline float invLength(Call& c) {
    if (c.chance(8)) {
        c.reject(c.checked(), "a zero inverse length");
        return c.chance(2) ? 0.f : -0.f;
    }
    const float v = c.value<f32>();
    if (v == 0.f) c.reject(c.checked(), "a zero inverse length");
    return v;
}

// F(A, invA, B0, B1, B2, B3, invB, out[, N]): WithN: the kernels, N of the
// kernel's lengths, vectors at multiples of Align.
template <class T, uint32_t N, bool WithN = false, uint32_t Align = 0>
struct VecDotNorm {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = WithN ? (Align == 8 ? 8 * c.in.range(1, 32) : 4 * c.in.range(2, 64)) : N;
        const float invA = invLength(c);
        auto a = c.array<const T>(n, false, Align), b0 = c.array<const T>(n, false, Align);
        auto b1 = c.array<const T>(n, false, Align), b2 = c.array<const T>(n, false, Align);
        auto b3 = c.array<const T>(n, false, Align);
        auto inv = c.array<const f32>(4, false), out = c.array<f32>(4, true);
        if constexpr (WithN)
            c.call(F, a, invA, b0, b1, b2, b3, inv, out, n);
        else
            c.call(F, a, invA, b0, b1, b2, b3, inv, out);
    }
};

// F(a, b, c, N): N 3-vectors each (checked: N = 0 rejected); Pairs: the
// kernel, M pairs at multiples of 8.
template <bool Pairs>
struct Cross {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = Pairs ? c.in.range(1, 64) : c.in.below(130);
        if (!Pairs) c.reject(c.checked() && n == 0, "no vectors");
        const size_t floats = Pairs ? 6 * size_t(n) : 3 * size_t(n);
        auto a = c.array<const f32>(floats, false, Pairs ? 8 : 0), b = c.array<const f32>(floats, false, Pairs ? 8 : 0);
        auto out = c.array<f32>(floats, true, Pairs ? 8 : 0);
        c.call(F, a, b, out, n);
    }
};

// F(patch, img, imgW, imgH, x, y, n, out): an image of imgW-byte rows with
// nNum windows of 8x8 inside it (imgW = 0 or imgH = 0 rejected); Aligned: a
// kernel's imgW and patch at multiples of 8.
template <bool Aligned>
struct Windows {
    template <auto F>
    static void call(Call& c) {
        int32_t imgW = int32_t(c.in.range(8, 200)), imgH = int32_t(c.in.range(8, 40));
        if (Aligned) imgW = imgW / 8 * 8;
        const int32_t nNum = c.chance(16) ? -int32_t(c.in.below(5)) : int32_t(c.in.below(uint32_t(imgW - 7) + 1));
        const int32_t nX = 4 + int32_t(c.in.below(uint32_t(imgW - 8 - (nNum > 0 ? nNum - 1 : 0)) + 1));
        const int32_t nY = 4 + int32_t(c.in.below(uint32_t(imgH - 8) + 1));
        auto patch = c.array<const u8>(64, false, Aligned ? 8 : 0);
        auto img = c.array<const u8>(size_t(imgW) * imgH, false);
        auto out = c.array<u32>(nNum > 0 ? size_t(nNum) : 0, true);
        const bool zeroW = c.checked() && c.chance(32), zeroH = c.checked() && c.chance(32);
        c.reject(zeroW || zeroH, "a zero image size");
        c.callWith([&] {
            F(patch.p(), img.p(), zeroW ? 0 : imgW, zeroH ? 0 : imgH, nX, nY, nNum, out.p());
        });
    }
};

// F(patch, img, imgW, imgH, x, y, out): the 11x12 grid inside the image.
template <bool Aligned>
struct Grid {
    template <auto F>
    static void call(Call& c) {
        const int32_t imgW = int32_t(c.in.range(19, 120)), imgH = int32_t(c.in.range(18, 40));
        const int32_t iX = 4 + int32_t(c.in.below(uint32_t(imgW - 19) + 1));
        const int32_t iY = 4 + int32_t(c.in.below(uint32_t(imgH - 18) + 1));
        auto patch = c.array<const u8>(64, false, Aligned ? 4 : 0);
        auto img = c.array<const u8>(size_t(imgW) * imgH, false);
        auto out = c.array<u32>(132, true);
        const bool zeroW = c.checked() && c.chance(32);
        c.reject(zeroW, "a zero image size");
        c.callWith([&] { F(patch.p(), img.p(), zeroW ? 0 : imgW, imgH, iX, iY, out.p()); });
    }
};

// F(a, b0, b1, out0, out1).
struct Dot36x2 {
    template <auto F>
    static void call(Call& c) {
        auto a = c.array<const s8>(36, false, 4), b0 = c.array<const s8>(36, false, 4);
        auto b1 = c.array<const s8>(36, false, 4);
        auto o0 = c.array<s32>(1, true), o1 = c.array<s32>(1, true);
        c.call(F, a, b0, b1, o0, o1);
    }
};

// F(a, invA, b, invB, N, out): N packed descriptors of 36.
struct Packed36 {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.in.range(1, 200);
        const uint32_t invA = c.in.u32();
        auto a = c.array<const s8>(36, false, 4), b = c.array<const s8>(36 * size_t(n), false, 4);
        auto inv = c.array<const u32>(n, false, 4);
        auto out = c.array<int64_t>(n, true, 8);
        c.call(F, a, invA, b, inv, n, out);
    }
};

// ---- end dot ----

// ---- hamming ----

// F(A, B, C, D, E, out): five descriptors of N bytes; A4: the checked a4
// forms reject a descriptor not 4-byte aligned.
template <uint32_t N, bool A4>
struct HammingFour {
    template <auto F>
    static void call(Call& c) {
        const bool misalign = A4 && c.chance(8);
        const uint32_t which = c.in.below(5);
        Ref<const u8> v[5];
        for (uint32_t i = 0; i < 5; ++i) v[i] = c.array<const u8>(N, false, A4 && !(misalign && i == which) ? 4 : 0);
        auto out = c.array<u32>(4, true);
        // A descriptor drawn at any alignment is 4-aligned now and then: only
        // one known to be misaligned is a rejection, decided once placed.
        c.callWith([&] {
            bool bad = false;
            for (auto& r : v) bad |= A4 && r.p() && reinterpret_cast<uintptr_t>(r.p()) % 4 != 0;
            if (bad) c.reject("a descriptor not 4-byte aligned");
            F(v[0].p(), v[1].p(), v[2].p(), v[3].p(), v[4].p(), out.p());
        });
    }
};

// F(a, b, len, V): the vector-length kernel, strings at multiples of V.
struct HammingWmu {
    template <auto F>
    static void call(Call& c) {
        const uint32_t V = c.vlen();
        const uint32_t n = V + c.in.below(2000);
        auto a = c.array<const u8>(n, false, V), b = c.array<const u8>(n, false, V);
        c.call(F, a, b, n, V);
    }
};

// ---- end hamming ----

}  // namespace

const fz::Entry kEntries[] = {
    // ---- dot ----
    FZ_PLAIN(orvDotProducts8, VecDot<s8>),
    FZ_CHECKED(orvDotProductu8, 0, VecDot<u8, 0, 0, 1, true>),
    FZ_CHECKED(orvDotProductf32, 0, VecDot<f32>),
    FZ_CHECKED(orvDotProduct36x1s8, 0, VecDotFixed<s8, 36>),
    FZ_CHECKED(orvDotProduct64x1s8, 0, VecDotFixed<s8, 64>),
    FZ_CHECKED(orvDotProduct128x1s8, 0, VecDotFixed<s8, 128>),
    FZ_CHECKED(orvDotProduct36x1u8, 0, VecDotFixed<u8, 36>),
    FZ_CHECKED(orvDotProduct64x1u8, 0, VecDotFixed<u8, 64>),
    FZ_CHECKED(orvDotProduct128x1u8, 0, VecDotFixed<u8, 128>),
    FZ_CHECKED(orvCrossProduct3x1f32, fz::statuses({0, 3}), Cross<false>),
    FZ_CHECKED(orvDotProduct36x4s8, 0, VecDotFour<s8, s32, 36>),
    FZ_CHECKED(orvDotProduct64x4s8, 0, VecDotFour<s8, s32, 64>),
    FZ_CHECKED(orvDotProduct128x4s8, 0, VecDotFour<s8, s32, 128>),
    FZ_CHECKED(orvDotProduct36x4u8, 0, VecDotFour<u8, u32, 36>),
    FZ_CHECKED(orvDotProduct64x4u8, 0, VecDotFour<u8, u32, 64>),
    FZ_CHECKED(orvDotProduct128x4u8, 0, VecDotFour<u8, u32, 128>),
    FZ_CHECKED(orvDotProductNorm36x4s8, 0, VecDotNorm<s8, 36>),
    FZ_CHECKED(orvDotProductNorm64x4s8, 0, VecDotNorm<s8, 64>),
    FZ_CHECKED(orvDotProductNorm128x4s8, 0, VecDotNorm<s8, 128>),
    FZ_CHECKED(orvDotProductNorm36x4u8, 0, VecDotNorm<u8, 36>),
    FZ_CHECKED(orvDotProductNorm64x4u8, 0, VecDotNorm<u8, 64>),
    FZ_CHECKED(orvDotProductNorm128x4u8, 0, VecDotNorm<u8, 128>),
    FZ_CHECKED(orvDotProduct8x8u8, 0, Windows<false>),
    FZ_UNCHECKED(orvDotProduct8x8u8C, Windows<false>),
    FZ_CHECKED(orvDotProduct11x12u8, 0, Grid<false>),
    FZ_PLAIN(dot_DotProducts8Z, VecDot<s8, 4, 1>),
    FZ_PLAIN(dot_DotProductu8Z, VecDot<u8, 8, 1>),
    FZ_PLAIN(dot_DotProductf32Z, VecDot<f32, 8, 2>),
    FZ_PLAIN(dot_DotProductNx1s8Z, VecDot<s8, 4, 8, 4>),
    FZ_PLAIN(dot_DotProductNx1u8Z, VecDot<u8, 4, 8, 4>),
    FZ_PLAIN(dot_DotProduct36x2s8, Dot36x2),
    FZ_PLAIN(crossProduct3x1f32, Cross<true>),
    FZ_PLAIN(dot_DotProductNx4s8Z, VecDotFourN<s8, s32>),
    FZ_PLAIN(dot_DotProductNx4u8Z, VecDotFourN<u8, u32>),
    FZ_PLAIN(dot_DotProductNormNx4s8Z, VecDotNorm<s8, 0, true, 4>),
    FZ_PLAIN(dot_DotProductNorm36x4u8Z, VecDotNorm<u8, 36, false, 8>),
    FZ_PLAIN(dot_DotProductNormNx4u8Z, VecDotNorm<u8, 0, true, 8>),
    FZ_PLAIN(dot_8x8DotProducts, Windows<true>),
    FZ_PLAIN(dot_11x12DotProducts, Grid<true>),
    FZ_PLAIN(dot_normPacked36xN, Packed36),
    // ---- end dot ----
    // ---- hamming ----
    FZ_CHECKED(orvHammingDistanceu8, 0, VecDot<u8>),
    FZ_CHECKED(orvHammingDistance32x1u8a4, 0, VecDotFixed<u8, 32>),
    FZ_CHECKED(orvHammingDistance64x1u8a4, 0, VecDotFixed<u8, 64>),
    FZ_CHECKED(orvHammingDistance32x1u8, 0, VecDotFixed<u8, 32>),
    FZ_CHECKED(orvHammingDistance64x1u8, 0, VecDotFixed<u8, 64>),
    FZ_CHECKED(orvHammingDistance32x4u8a4, 0, HammingFour<32, true>),
    FZ_CHECKED(orvHammingDistance64x4u8a4, 0, HammingFour<64, true>),
    FZ_CHECKED(orvHammingDistance64x4u8, 0, HammingFour<64, false>),
    FZ_PLAIN(HammingDistanceu8, VecDot<u8>),
    FZ_PLAIN(HammingDistanceu8a4, VecDot<u32, 4>),
    FZ_PLAIN(HammingDistanceu8_WMU, HammingWmu),
    // ---- end hamming ----
};

const fz::Known kKnown[] = {
    {nullptr, 0},
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fz::runOne(kEntries, kKnown, data, size);
}
