// Fuzz target of the frame area: each input is one call of one exported
// function of include/orvik/frame/ (control, copy, numeric), drawn by the
// adapter of its signature shape (fuzz/kit.h says what is checked around
// the call). An input selects its entry by index: new entries go at the end
// of the table.
#include <cstring>
#include <tuple>

#include "kit.h"
#include "orvik.h"

namespace fz {

// dspfloat operands as the arithmetic routines take them: normalised
// (|m| in [2^30, 2^31), or -2^31 for a negative power of two) or the zero
// {0, -2^29}; exponents mostly small, sometimes at the ends of their range.
template <>
struct Any<dspfloat> {
    using type = dspfloat;
    static dspfloat draw(Call& c) {
        const uint8_t k = c.in.byte();
        if (k < 16) return {0, -(1 << 29)};
        if (k < 24) return {INT32_MIN, int32_t(c.in.below(64)) - 32};
        int32_t m = int32_t((c.in.u32() & 0x3FFFFFFFu) | 0x40000000u);
        if (k & 1) m = -m;
        static const int32_t kEnds[] = {1 << 29, -(1 << 29), (1 << 29) - 1, -(1 << 29) + 1, 129, -126, 31, -31};
        const int32_t e = k < 200 ? int32_t(c.in.below(400)) - 200 : kEnds[c.in.below(8)];
        return {m, e};
    }
};

}  // namespace fz

namespace {

using namespace fz;

// ---- numerics ----

// F(values...) with each value drawn by its drawer.
template <class... D>
struct Scalars {
    template <auto F>
    static void call(Call& c) {
        std::apply([&](auto... v) { c.call(F, v...); }, fz::draw<D...>(c));
    }
};

// F with every argument drawn by the type's drawer.
template <auto F>
struct ByType;
template <class R, class... A, R (*F)(A...)>
struct ByType<F> {
    using type = Scalars<Any<A>...>;
};
struct Pure {
    template <auto F>
    static void call(Call& c) {
        ByType<F>::type::template call<F>(c);
    }
};

bool normal(const dspfloat& v) {
    if (v.m == 0) return v.e == -(1 << 29);
    return v.m == INT32_MIN || (v.m >= (1 << 30) || v.m <= -(1 << 30));
}

// A dspfloat routine whose results are normalised.
struct Normalised {
    template <auto F>
    static void call(Call& c) {
        auto args = [&]<class R, class... A>(R (*)(A...)) { return fz::draw<Any<A>...>(c); }(F);
        c.callWith([&] {
            const dspfloat r = std::apply(F, args);
            if (!normal(r)) fz::fail("result {m %d, e %d} is not normalised", r.m, r.e);
        });
    }
};

// dspfloat_less_asm: 0 or 1.
struct Comparison {
    template <auto F>
    static void call(Call& c) {
        const dspfloat a = Any<dspfloat>::draw(c), b = c.chance(4) ? a : Any<dspfloat>::draw(c);
        c.callWith([&] {
            const int32_t r = F(a, b);
            if (r != 0 && r != 1) fz::fail("returned %d", r);
        });
    }
};

// ---- control ----

// orvGetVersion(buffer, length): a buffer of exactly length bytes; the
// version text when it fits, else length zero bytes.
struct Version {
    template <auto F>
    static void call(Call& c) {
        const uint32_t length = c.chance(8) ? c.in.u32() % (1u << 20) : c.in.below(24);
        const bool null = c.chance(16);
        auto buf = c.array<char>(null ? 0 : length, true);
        c.callWith([&] {
            char* b = null ? nullptr : buf.p();
            F(b, length);
            if (!b) return;
            if (length >= 6) {
                if (std::memcmp(b, "1.7.1", 6) != 0) fz::fail("version text \"%.6s\"", b);
            } else {
                for (uint32_t i = 0; i < length; ++i)
                    if (b[i]) fz::fail("byte %u of a %u-byte buffer not zeroed", i, length);
            }
        });
    }
};

// orvMemAlloc(size, alignment) and orvMemFree of its block (or of null): the
// block holds size bytes at a multiple of a power-of-two alignment. (Sizes up
// to 16 MiB and alignments up to 64 KiB: larger ones exhaust the sanitizer's
// memory, not the library's.)
struct MemBlock {
    template <auto F>
    static void call(Call& c) {
        static const uint32_t kAlign[] = {0, 1, 2, 3, 8, 16, 100, 128, 4096, 65536, 65535};
        const uint32_t size = c.chance(8) ? c.in.u32() % (16u << 20) : c.size();
        const uint32_t align = c.chance(4) ? c.in.u32() % 4097 : kAlign[c.in.below(11)];
        const bool freeNull = c.chance(8);
        c.callWith([&] {
            if (freeNull) {
                orvMemFree(nullptr);
                return;
            }
            auto* p = static_cast<uint8_t*>(orvMemAlloc(size, align));
            if (!p) return;
            if (align && !(align & (align - 1)) && reinterpret_cast<uintptr_t>(p) % align)
                fz::fail("block %p of %u bytes not at a multiple of %u", static_cast<void*>(p), size, align);
            std::memset(p, 0x5A, size);
            orvMemFree(p);
        });
    }
};

// orv_err_printf(name, line): a name of up to 300 characters.
struct ErrorReport {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.in.below(300);
        auto name = c.array<char>(n + 1, false);
        const int line = c.value<s32>();
        c.callWith([&] {
            char* s = name.p();
            for (uint32_t i = 0; i < n; ++i)
                if (!s[i]) s[i] = '%';  // format characters in the name too
            s[n] = 0;
            F(s, line);
        });
    }
};

struct NoArgs {
    template <auto F>
    static void call(Call& c) {
        c.call(F);
    }
};

// ---- copies ----

// memcpy2D_ST(src, dst, widthBytes, height, srcStride, dstStride): does
// nothing unless both strides hold the row, the size is not empty and
// src != dst (in place).
struct Copy2D {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        const uint32_t ss = c.stride(w);
        auto s = c.src<u8>(w, h, ss);
        if (c.chance(12)) {
            c.reject();
            c.call(F, s, c.alias<u8>(s), w, h, ss, ss);
            return;
        }
        const uint32_t ds = c.stride(w);
        auto d = c.dst<u8>(w, h, ds);
        c.call(F, s, d, w, h, ss, ds);
    }
};

// WMU_2Dmemcpy_*(src, widthBytes, height, srcStride, vlen, dst, dstStride):
// the source rows (SrcAligned) or the destination rows at multiples of vlen.
template <bool SrcAligned>
struct Copy2DVector {
    template <auto F>
    static void call(Call& c) {
        const uint32_t vl = c.vlen(), w = c.width(), h = c.height();
        const uint32_t ss = SrcAligned ? c.alignedStride(w, vl) : c.stride(w);
        const uint32_t ds = SrcAligned ? c.stride(w) : c.alignedStride(w, vl);
        auto s = c.src<u8>(w, h, ss, {.align = SrcAligned ? vl : 0});
        auto d = c.dst<u8>(w, h, ds, {.align = SrcAligned ? 0 : vl});
        c.call(F, s, w, h, ss, vl, d, ds);
    }
};

// WMU_2Dmemcpy_aligned_asm(src, dst, nVectors, tailBytes, vlen): one row of
// nVectors * vlen + tailBytes bytes at multiples of vlen.
struct CopyVectors {
    template <auto F>
    static void call(Call& c) {
        const uint32_t vl = c.vlen(), n = c.in.below(40), tail = c.in.below(vl);
        const uint32_t bytes = n * vl + tail;
        auto s = c.src<u8>(bytes, 1, 0, {.align = vl});
        auto d = c.dst<u8>(bytes, 1, 0, {.align = vl});
        c.call(F, s, d, n, tail, vl);
    }
};

// The prefetches and the invalidation do nothing on this host: their
// address holds no accessible byte, whatever the length.
template <unsigned Args>
struct Steer {
    template <auto F>
    static void call(Call& c) {
        auto p = c.array<const u8>(0, false);
        const uint32_t a = c.chance(2) ? c.in.u32() : c.size(), b = c.size(), s = c.stride(a);
        callFirst<Args == 1 ? 2 : 4>(c, F, p, a, b, s);
    }
};

// Zero-allocation of the 32-byte lines wholly inside each row: those bytes
// become 0, every other byte stays. Box: height rows at the stride (height
// <= 0 or a null address: nothing).
template <bool Box>
struct ZeroLines {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width();
        const int32_t h = Box ? (c.chance(8) ? -int32_t(c.in.below(3)) : int32_t(c.height())) : 1;
        const uint32_t rows = h > 0 ? uint32_t(h) : 0;
        const uint32_t ss = Box ? c.stride(w) : 0;
        auto img = c.dst<u8>(w, rows, ss, {.exact = false});
        const bool null = c.chance(16);
        c.callWith([&] {
            uint8_t* base = img.p();
            const uint64_t step = ss ? ss : w;
            const uint64_t bytes = rows && w ? (rows - 1) * step + w : 0;
            std::vector<uint8_t> before(base, base + bytes);
            if constexpr (Box)
                F(null ? nullptr : base, w, h, ss);
            else
                F(null ? nullptr : base, w);
            std::vector<uint8_t> want = before;
            if (!null)
                for (uint32_t y = 0; y < rows; ++y) {
                    const uintptr_t row = reinterpret_cast<uintptr_t>(base + y * step);
                    const uintptr_t first = (row + 31) & ~uintptr_t(31), end = (row + w) & ~uintptr_t(31);
                    for (uintptr_t a = first; a < end; ++a) want[a - reinterpret_cast<uintptr_t>(base)] = 0;
                }
            for (uint64_t i = 0; i < bytes; ++i)
                if (base[i] != want[i])
                    fz::fail("byte %llu is %u, should be %u", (unsigned long long)i, base[i], want[i]);
        });
    }
};

// ---- the table ----

constexpr uint32_t kOk = statuses({0});

const fz::Entry kEntries[] = {
    // control
    FZ_PLAIN(orvGetVersion, Version),
    FZ_PLAIN(orvSetOperationMode, Pure).returns(kOk),
    FZ_PLAIN(orvSetOperationModeExt, Pure).returns(statuses({0, 1})),
    FZ_PLAIN(orvCleanUp, NoArgs),
    FZ_PLAIN(orvMemAlloc, MemBlock),
    FZ_PLAIN(orvMemFree, MemBlock),
    FZ_PLAIN(orvShowleak, NoArgs),
    FZ_PLAIN(orv_err_printf, ErrorReport),

    // copies and cache control
    FZ_CHECKED(memcpy2D_ST, 0, Copy2D).zeros(Zero::Bad).noNulls(),
    FZ_PLAIN(WMU_2Dmemcpy_from_aligned, Copy2DVector<true>),
    FZ_PLAIN(WMU_2Dmemcpy_to_aligned, Copy2DVector<false>),
    FZ_PLAIN(WMU_2Dmemcpy_from_aligned_no_prefetch, Copy2DVector<true>),
    FZ_PLAIN(WMU_2Dmemcpy_to_aligned_no_prefetch, Copy2DVector<false>),
    FZ_PLAIN(WMU_2Dmemcpy_aligned_asm, CopyVectors),
    FZ_PLAIN(dspcache_linear_l2fetch, Steer<1>),
    FZ_PLAIN(dspcache_box_l2fetch, Steer<3>),
    FZ_PLAIN(dspcache_terminate_l2fetch, NoArgs).returns(kOk),
    FZ_PLAIN(dspcache_linear_dczeroa, ZeroLines<false>),
    FZ_PLAIN(dspcache_box_dczeroa, ZeroLines<true>),
    FZ_PLAIN(cacheInvalidate, Steer<1>),

    // dspfloat
    FZ_PLAIN(float_to_dspfloat_asm, Normalised),
    FZ_PLAIN(int_to_dspfloat_asm, Normalised),
    FZ_PLAIN(dspfloat_to_float_asm, Pure),
    FZ_PLAIN(dspfloat_to_int_asm, Pure),
    FZ_PLAIN(dspfloat_add_asm, Normalised),
    FZ_PLAIN(dspfloat_sub_asm, Normalised),
    FZ_PLAIN(dspfloat_mpy_asm, Normalised),
    FZ_PLAIN(dspfloat_mac_asm, Normalised),
    FZ_PLAIN(dspfloat_less_asm, Comparison),
    FZ_PLAIN(dspfloat_abs_asm, Normalised),
    FZ_PLAIN(dspfloat_negate_asm, Normalised),
    FZ_PLAIN(dspfloat_recipsqrt_asm, Normalised),
    FZ_PLAIN(dspfloat_uinv_newt, Pure),

    // float helpers, reciprocals, decibels
    FZ_PLAIN(fastInvSqrtf32, Pure),
    FZ_PLAIN(powiFloat, Pure),
    FZ_PLAIN(approx_uinv_newt, Scalars<Any<u32>, In<u32, 0, 31, true>>),
    FZ_PLAIN(approx_uinv_linlut8, Pure),
    FZ_PLAIN(approx_uinv_cubelut8, Pure),
    FZ_PLAIN(approx_uinv_tylr, Pure),
    FZ_PLAIN(approx_dB_to_ulin_linlut8, Pure),
    FZ_PLAIN(approx_dB_to_ulin_cubefit, Pure),
    FZ_PLAIN(approx_dB_to_ulin_quadlut8, Pure),
    FZ_PLAIN(approx_ulin_to_dB_linlut8, Pure),
    FZ_PLAIN(approx_ulin_to_dB_cubelut8, Pure),

    // angles and signed fixed point
    FZ_PLAIN(approx_atan2_poly7, Pure),
    FZ_PLAIN(dsplib_sin, Pure),
    FZ_PLAIN(dsplib_cos, Pure),
    FZ_PLAIN(dsplib_atan, Scalars<In<s32, -32768, 32768, true>>),
    FZ_PLAIN(dsplib_log10, Pure),
    FZ_PLAIN(dsplib_approx_invert, Pure),
    FZ_PLAIN(dsplib_approx_invert_simple, Pure),
    FZ_PLAIN(dsplib_approx_divide, Pure),
    FZ_PLAIN(dsplib_invert, Pure),
    FZ_PLAIN(dsplib_newtons_invert, Pure),
    FZ_PLAIN(dsplib_sqrt_lut, Pure),
    FZ_PLAIN(dsplib_inv_sqrt_lut, Pure),
    FZ_PLAIN(dsplib_exp10, Pure),
};

// Known faults, left out until they are mended (fuzz/README.md lists them).
const fz::Known kKnown[] = {
    {nullptr, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fz::runOne(kEntries, kKnown, data, size);
}
