// Dot products: the vector kernels against the C forms in the kernel harness
// (every target, rows against inaccessible pages); every entry against a
// 64-bit reference over random lengths, alignments and the extreme values;
// the floating-point orders bit for bit; the cross products' two rounding
// schemes; the patch windows; traces, checks and the assertion reports.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "geometry/dot/dot.h"
#include "kernels.h"
#include "orvik.h"
#include "orvt.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// Clears all w * 4 bytes of the destination row before storing the single 32-bit sum in its first
// four. The bytes after the sum are then equal in the C row and the vector row, so a comparison of
// whole rows depends on the sum alone. Needs w of at least 1.
void resultRow(uint32_t v, uint8_t* d, uint32_t w) {
    std::memset(d, 0, size_t(w) * 4);
    std::memcpy(d, &v, 4);
}
// Lets the signed kernels read the harness's unsigned source rows in place: byte 0x80 is seen as
// -128 when T is int8_t.
template <class T>
const T* as(const uint8_t* p) {
    return reinterpret_cast<const T*>(p);
}

// Windows of the harness: w source columns hold w - 7 windows.
void windowsRow(bool vec, const uint8_t* const* s, uint8_t* d, uint32_t w) {
    // The w - 7 results leave the last 28 bytes of the row unwritten, so the row is zeroed first
    // to keep both forms comparable.
    std::memset(d, 0, size_t(w) * 4);
    // The kernel gets one image pointer and steps down the eight rows itself, so this stride must
    // equal the spacing at which the harness lays out rows of w one-byte elements.
    const uint32_t stride = orvt::kernelRowStride(w, 1);
    // w is unsigned, so a width below 7 would wrap to a huge count. A width of 8 gives one window,
    // a width of 64 gives 57.
    std::vector<uint32_t> out(w - 7);
    (vec ? orv::windowDots8x8 : orv::windowDots8x8C)(s[1], s[0], stride, w - 7, out.data());
    // The results go through a vector of exactly w - 7 elements and are then copied as bytes, so
    // the kernel never sees the destination pointer and d needs no particular alignment here.
    std::memcpy(d, out.data(), out.size() * 4);
}

// Table of kernel pairs, registered when this namespace-scope object is constructed. In each entry
// the first lambda runs the C form and the second the vector form. Both must fill the destination
// row in the same way, including the bytes that carry no result.
const orvt::KernelRegistrar kKernels({
    {"dotS8", {1, 1}, 4, [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         resultRow(orv::dotS8C(as<int8_t>(s[0]), as<int8_t>(s[1]), w), d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         resultRow(orv::dotS8(as<int8_t>(s[0]), as<int8_t>(s[1]), w), d, w); }},
    {"dotU8", {1, 1}, 4, [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         resultRow(orv::dotU8C(s[0], s[1], w), d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { resultRow(orv::dotU8(s[0], s[1], w), d, w); }},
    {"dotS8x4", {1, 1, 1, 1, 1}, 4, [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         std::memset(d, 0, size_t(w) * 4);
         uint32_t r[4];
         // The expected values come from four separate single products of source 0 with sources 1
         // to 4, which holds the four-way kernel to the same definition as the one-way kernel.
         for (int k = 0; k < 4; ++k) r[k] = orv::dotS8C(as<int8_t>(s[0]), as<int8_t>(s[k + 1]), w);
         // Four sums take 16 bytes, but the row has w * 4. At w = 1 just r[0] fits and at w = 3
         // the first three do; from w = 4 on all four are compared. Without the limit, narrow rows
         // would be overrun.
         std::memcpy(d, r, std::min<size_t>(16, size_t(w) * 4)); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         std::memset(d, 0, size_t(w) * 4);
         const int8_t* b[4] = {as<int8_t>(s[1]), as<int8_t>(s[2]), as<int8_t>(s[3]), as<int8_t>(s[4])};
         uint32_t r[4];
         orv::dotS8x4(as<int8_t>(s[0]), b, w, r);
         std::memcpy(d, r, std::min<size_t>(16, size_t(w) * 4)); }},
    {"dotU8x4", {1, 1, 1, 1, 1}, 4, [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         std::memset(d, 0, size_t(w) * 4);
         uint32_t r[4];
         for (int k = 0; k < 4; ++k) r[k] = orv::dotU8C(s[0], s[k + 1], w);
         std::memcpy(d, r, std::min<size_t>(16, size_t(w) * 4)); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         std::memset(d, 0, size_t(w) * 4);
         const uint8_t* b[4] = {s[1], s[2], s[3], s[4]};
         uint32_t r[4];
         orv::dotU8x4(s[0], b, w, r);
         std::memcpy(d, r, std::min<size_t>(16, size_t(w) * 4)); }},
    // Source 0: 8 image rows; source 1: the patch (its first 64 bytes).
    {"windowDots8x8", {1, 1}, 4, [](const uint8_t* const* s, uint8_t* d, uint32_t w) { windowsRow(false, s, d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { windowsRow(true, s, d, w); }, 64, 1, 1, false, 8},
});

// n bytes at `off` past a 128-byte boundary.
struct Bytes {
    // The padding to the next 128-byte boundary is 0 to 127 bytes: an address that is 48 mod 128
    // gets 80, and one already on a boundary gets 0 through the outer % 128. The 256 spare bytes
    // cover this padding plus offsets up to 129.
    Bytes(size_t n, uint32_t off) : mem(n + 256), p(mem.data() + (128 - reinterpret_cast<uintptr_t>(mem.data()) % 128) % 128 + off) {}
    // Must stay declared before p: members are initialised in declaration order, and p is computed
    // from mem.data().
    std::vector<uint8_t> mem;
    // Points into mem's heap buffer. Moving a Bytes, as a growing std::vector does, hands that
    // buffer over and keeps p valid; a copy would still point into the source object's buffer.
    uint8_t* p;
    template <class T>
    T* as() const { return reinterpret_cast<T*>(p); }
};

// Each product is formed in 64 bits and the sum never wraps at the lengths used here. Callers cut
// the result to 32 bits themselves, which makes the expected wrap-around explicit.
template <class T>
int64_t exactDot(const T* a, const T* b, size_t n) {
    int64_t s = 0;
    for (size_t i = 0; i < n; ++i) s += int64_t(a[i]) * b[i];
    return s;
}

// Random bytes, or all of one extreme value.
void fillBytes(uint8_t* p, size_t n, orvt::Rng& rng, int mode) {
    // Mode 1 fills with 0x80 (-128 signed, 128 unsigned), mode 2 with 0xFF (-1 or 255) and any
    // other nonzero mode with 0x7F (127 in both). Equal extremes in both operands give the largest
    // products, where a narrow intermediate sum would overflow first.
    if (mode == 0) rng.fill(p, n);
    else std::memset(p, mode == 1 ? 0x80 : mode == 2 ? 0xFF : 0x7F, n);
}

class Dot : public orvt::PlatformTest {};

TEST_F(Dot, GeneralLengthsAtEveryAlignment) {
    orvt::Rng rng(3101);
    orvt::forEachTarget([&](const char* target) {
        for (int iter = 0; iter < 400; ++iter) {
            // The first 40 iterations take the lengths 0 to 39 in turn, so short vectors and tails
            // are all met. Later ones are random up to 300, and one in ten goes up to 5000 to run
            // long loops.
            const uint32_t n = iter < 40 ? uint32_t(iter) : uint32_t(rng.range(0, iter % 10 ? 300 : 5000));
            const uint32_t oa = uint32_t(rng.range(0, 15)), ob = uint32_t(rng.range(0, 15));
            Bytes a(n, oa), b(n, ob);
            // Four of seven iterations use random bytes; remainders 4, 5 and 6 select the extreme
            // modes 1, 2 and 3.
            const int mode = int(iter % 7 < 4 ? 0 : iter % 7 - 3);
            fillBytes(a.p, n, rng, mode);
            fillBytes(b.p, n, rng, mode);
            SCOPED_TRACE(testing::Message() << target << " n " << n << " offsets " << oa << "," << ob);
            // The exact sum is reduced to its low 32 bits through uint32_t and then read as
            // signed, matching an accumulator that wraps.
            ASSERT_EQ(orvDotProducts8(a.as<int8_t>(), b.as<int8_t>(), n),
                      int32_t(uint32_t(exactDot(a.as<int8_t>(), b.as<int8_t>(), n))));
            // Length 0 is left out for the unsigned entry because it reports an assertion there,
            // as the Checks test expects; the signed entry is called with length 0 above.
            if (n) {
                ASSERT_EQ(orvDotProductu8(a.p, b.p, n), uint32_t(exactDot(a.p, b.p, n)));
            }
        }
    });
}

// Lengths whose exact sum needs 32 bits: all -128 over 2^17 - 1 elements is
// just below 2^31; 2^17 elements wrap to -2^31, the low word of 2^31.
TEST_F(Dot, LongestExactLengths) {
    ORVT_NOT_UNDER_TSAN("long single-threaded sums");
    std::vector<int8_t> a(1 << 17, -128);
    // 16384 * 131071 is 2147467264, which still fits in an int, so the expected value is computed
    // without overflow.
    EXPECT_EQ(orvDotProducts8(a.data(), a.data(), (1 << 17) - 1), int32_t(16384 * ((1 << 17) - 1)));
    EXPECT_EQ(orvDotProducts8(a.data(), a.data(), 1 << 17), INT32_MIN);
    std::vector<uint8_t> u(1 << 16, 255);
    // 65025 * 65536 is 4261478400, below 2^32 but above 2^31: the sum is right only if it is kept
    // as unsigned.
    EXPECT_EQ(orvDotProductu8(u.data(), u.data(), 1 << 16), 65025u * 65536u);
}

// Pointer to a fixed-length product of two vectors; the result is int32_t for a signed element
// type and uint32_t for an unsigned one.
template <class T>
using Fixed = std::conditional_t<std::is_signed_v<T>, int32_t, uint32_t> (*)(const T*, const T*);

TEST_F(Dot, FixedLengthsOneAndFour) {
    orvt::Rng rng(3102);
    const Fixed<int8_t> s1[] = {orvDotProduct36x1s8, orvDotProduct64x1s8, orvDotProduct128x1s8};
    const Fixed<uint8_t> u1[] = {orvDotProduct36x1u8, orvDotProduct64x1u8, orvDotProduct128x1u8};
    using S4 = void (*)(const int8_t*, const int8_t*, const int8_t*, const int8_t*, const int8_t*, int32_t*);
    using U4 = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint32_t*);
    const S4 s4[] = {orvDotProduct36x4s8, orvDotProduct64x4s8, orvDotProduct128x4s8};
    const U4 u4[] = {orvDotProduct36x4u8, orvDotProduct64x4u8, orvDotProduct128x4u8};
    // The function tables above are indexed in parallel with this one: li picks the same length in
    // all of them, so their order must match.
    const uint32_t lens[] = {36, 64, 128};
    orvt::forEachTarget([&](const char* target) {
        for (int iter = 0; iter < 120; ++iter) {
            const int li = iter % 3;
            const uint32_t n = lens[li];
            std::vector<Bytes> v;
            for (int i = 0; i < 5; ++i) {
                // Every fourth iteration uses offsets that are multiples of 4, up to 28; the
                // others take any offset from 0 to 8. Each of the five vectors draws its own, so
                // the operands are usually aligned differently from one another.
                v.emplace_back(n, uint32_t(iter % 4 == 0 ? rng.range(0, 7) * 4 : rng.range(0, 8)));
                fillBytes(v.back().p, n, rng, iter % 5 < 2 ? 0 : iter % 5 - 1);
            }
            SCOPED_TRACE(testing::Message() << target << " n " << n << " iter " << iter);
            ASSERT_EQ(s1[li](v[0].as<int8_t>(), v[1].as<int8_t>()),
                      int32_t(exactDot(v[0].as<int8_t>(), v[1].as<int8_t>(), n)));
            ASSERT_EQ(u1[li](v[0].p, v[1].p), uint32_t(exactDot(v[0].p, v[1].p, n)));
            // The first four elements start at a wrong value so that a skipped write is noticed.
            // The fifth is a guard that must still be 77 after the call.
            int32_t rs[5] = {1, 1, 1, 1, 77};
            uint32_t ru[5] = {1, 1, 1, 1, 77};
            s4[li](v[0].as<int8_t>(), v[1].as<int8_t>(), v[2].as<int8_t>(), v[3].as<int8_t>(), v[4].as<int8_t>(),
                   rs);
            u4[li](v[0].p, v[1].p, v[2].p, v[3].p, v[4].p, ru);
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(rs[k], int32_t(exactDot(v[0].as<int8_t>(), v[k + 1].as<int8_t>(), n))) << k;
                ASSERT_EQ(ru[k], uint32_t(exactDot(v[0].p, v[k + 1].p, n))) << k;
            }
            ASSERT_EQ(rs[4], 77);
            ASSERT_EQ(ru[4], 77u);
            int32_t p0 = 0, p1 = 0;
            // The two-way form exists for length 36 and returns its sums through separate
            // pointers. It is compared with rs[0] and rs[1], which the loop above has already
            // checked against the exact sums.
            if (n == 36) {
                dot_DotProduct36x2s8(v[0].as<int8_t>(), v[1].as<int8_t>(), v[2].as<int8_t>(), &p0, &p1);
                ASSERT_EQ(p0, rs[0]);
                ASSERT_EQ(p1, rs[1]);
            }
        }
    });
    std::vector<int8_t> m(128, -128);
    EXPECT_EQ(orvDotProduct36x1s8(m.data(), m.data()), 36 * 128 * 128);
    // One byte longer than the vector so that f.data() + 1 still has 128 readable elements for the
    // misaligned call.
    std::vector<uint8_t> f(129, 255);
    EXPECT_EQ(orvDotProduct128x1u8(f.data(), f.data()), 128u * 255 * 255);
    EXPECT_EQ(orvDotProduct128x1u8(f.data() + 1, f.data()), 128u * 255 * 255);
}

TEST_F(Dot, FloatOrdersByAlignment) {
    orvt::Rng rng(3103);
    for (int iter = 0; iter < 300; ++iter) {
        const uint32_t n = iter < 20 ? uint32_t(iter) : uint32_t(rng.range(0, 200));
        // Both vectors get the same offset of 0, 4, 8 or 12 bytes, so they are either both 8-byte
        // aligned or both 4 mod 8.
        const uint32_t off = uint32_t(rng.range(0, 3)) * 4;
        Bytes a(4 * n, off), b(4 * n, off);
        for (uint32_t i = 0; i < n; ++i) {
            a.as<float>()[i] = rng.f32(-10.f, 10.f);
            b.as<float>()[i] = rng.f32(-10.f, 10.f);
        }
        const float* x = a.as<float>();
        const float* y = b.as<float>();
        float chain = 0.f;
        // First order: one accumulator runs through the elements in sequence, with a single
        // rounding per step.
        for (uint32_t i = 0; i < n; ++i) chain = std::fma(x[i], y[i], chain);
        // Second order: even and odd elements have their own accumulators, which are added at the
        // end; an odd last element is then added as a separately rounded product. For n = 5, s0
        // takes elements 0 and 2, s1 takes 1 and 3, and element 4 comes last.
        float s0 = 0.f, s1 = 0.f;
        for (uint32_t j = 0; j < n / 2; ++j) {
            s0 = std::fma(x[2 * j], y[2 * j], s0);
            s1 = std::fma(x[2 * j + 1], y[2 * j + 1], s1);
        }
        const float pairs = (s0 + s1) + (n & 1 ? x[n - 1] * y[n - 1] : 0.f);
        // The paired order applies to 8-byte aligned vectors with at least two elements; a single
        // element or a 4 mod 8 address uses the chain.
        const bool kernel = off % 8 == 0 && n >= 2;
        const float want = kernel ? pairs : chain;
        const float got = orvDotProductf32(x, y, n);
        // Comparing the bytes rather than the values also tells +0 from -0 and leaves no tolerance
        // for a different summation order.
        ASSERT_EQ(std::memcmp(&got, &want, 4), 0) << "n " << n << " off " << off << " " << got << " " << want;
    }
    // N = 3 on 8-aligned and on 4-mod-8 vectors.
    alignas(16) float a[5] = {0, 1e8f, 1.f, -1e8f, 3.f}, b[5] = {0, 1.f, 1.f, 1.f, 1.f};
    const float k = orvDotProductf32(a + 1, b + 1, 3);  // 4 mod 8: one chain
    // Floats near 1e8 are 8 apart, so 1e8 + 1 rounds back to 1e8 and the chain ends at 0.
    EXPECT_EQ(k, std::fma(-1e8f, 1.f, std::fma(1.f, 1.f, std::fma(1e8f, 1.f, 0.f))));
    alignas(16) float c[3] = {1e8f, 1.f, -1e8f}, d[3] = {1.f, 1.f, 1.f};
    EXPECT_EQ(orvDotProductf32(c, d, 3), (std::fma(1e8f, 1.f, 0.f) + std::fma(1.f, 1.f, 0.f)) + -1e8f);
    EXPECT_EQ(orvDotProductf32(c, d, 0), 0.f);
}

TEST_F(Dot, CrossProducts) {
    orvt::Rng rng(3104);
    for (uint32_t n : {1u, 2u, 3u, 7u, 8u}) {
        for (uint32_t off : {0u, 4u}) {
            // The output has 8 bytes more than its n vectors of 12 bytes; they keep the 0xA5
            // pattern set below and reveal a store past the last vector.
            Bytes a(12 * n, off), b(12 * n, off), c(12 * n + 8, off);
            for (uint32_t i = 0; i < 3 * n; ++i) {
                a.as<float>()[i] = rng.f32(-100.f, 100.f);
                b.as<float>()[i] = rng.f32(-100.f, 100.f);
            }
            std::memset(c.p, 0xA5, 12 * n + 8);
            ASSERT_EQ(orvCrossProduct3x1f32(a.as<float>(), b.as<float>(), c.as<float>(), n), 0);
            // Aligned input with two or more vectors is handled in pairs, and an odd last vector
            // falls back to the single scheme. With n = 7, vectors 0 to 5 are paired and vector 6
            // is single.
            const bool pairs = off == 0 && n >= 2;
            for (uint32_t v = 0; v < n; ++v) {
                const float* x = a.as<float>() + 3 * v;
                const float* y = b.as<float>() + 3 * v;
                const bool pair = pairs && v < n / 2 * 2;
                // Both schemes compute the same difference of two products but round a different
                // one first. For the first component the pair scheme rounds x[1] * y[2] and fuses
                // the subtraction of x[2] * y[1]; the single scheme rounds x[2] * y[1] and fuses
                // x[1] * y[2]. The results can differ in the last bits.
                const float want[3] = {
                    pair ? std::fma(-x[2], y[1], x[1] * y[2]) : std::fma(x[1], y[2], -(x[2] * y[1])),
                    pair ? std::fma(-x[0], y[2], x[2] * y[0]) : std::fma(x[2], y[0], -(x[0] * y[2])),
                    pair ? std::fma(-x[1], y[0], x[0] * y[1]) : std::fma(x[0], y[1], -(x[1] * y[0]))};
                ASSERT_EQ(std::memcmp(c.as<float>() + 3 * v, want, 12), 0) << n << " " << off << " " << v;
            }
            for (uint32_t i = 12 * n; i < 12 * n + 8; ++i) ASSERT_EQ(c.p[i], 0xA5);
        }
    }
    alignas(8) float x[6] = {1, 0, 0, 1, 0, 0}, y[6] = {0, 1, 0, 0, 1, 0}, z[6];
    EXPECT_EQ(orvCrossProduct3x1f32(x, y, z, 2), 0);
    EXPECT_EQ(z[2], 1.f);
    EXPECT_EQ(z[5], 1.f);
    orvt::LogCapture log;
    // A count of zero is an error here: it returns 3 and leaves one report under the entry's name.
    EXPECT_EQ(orvCrossProduct3x1f32(x, y, z, 0), 3);
    EXPECT_EQ(log.count(" in: orvCrossProduct3x1f32", 2), 1u);
}

TEST_F(Dot, NormalisedScores) {
    orvt::Rng rng(3105);
    using SN = void (*)(const int8_t*, float, const int8_t*, const int8_t*, const int8_t*, const int8_t*,
                        const float*, float*);
    using UN = void (*)(const uint8_t*, float, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,
                        const float*, float*);
    const SN sn[] = {orvDotProductNorm36x4s8, orvDotProductNorm64x4s8, orvDotProductNorm128x4s8};
    const UN un[] = {orvDotProductNorm36x4u8, orvDotProductNorm64x4u8, orvDotProductNorm128x4u8};
    const uint32_t lens[] = {36, 64, 128};
    for (int iter = 0; iter < 150; ++iter) {
        const int li = iter % 3;
        const uint32_t n = lens[li];
        std::vector<Bytes> v;
        for (int i = 0; i < 5; ++i) {
            // Odd iterations use any byte offset from 0 to 15, even ones a multiple of 8 up to 24.
            v.emplace_back(n, uint32_t(iter % 2 ? rng.range(0, 15) : rng.range(0, 3) * 8));
            fillBytes(v.back().p, n, rng, iter % 6 < 3 ? 0 : iter % 6 - 2);
        }
        const float invA = rng.f32(1e-4f, 1.f);
        const float invB[4] = {rng.f32(1e-4f, 1.f), rng.f32(1e-4f, 1.f), rng.f32(1e-4f, 1.f), rng.f32(1e-4f, 1.f)};
        float gs[4], gu[4];
        sn[li](v[0].as<int8_t>(), invA, v[1].as<int8_t>(), v[2].as<int8_t>(), v[3].as<int8_t>(), v[4].as<int8_t>(),
               invB, gs);
        un[li](v[0].p, invA, v[1].p, v[2].p, v[3].p, v[4].p, invB, gu);
        for (int k = 0; k < 4; ++k) {
            // The order of the multiplications matters, since each one rounds. The conversion to
            // float is exact: the largest sum, 128 * 255 * 255 = 8323200, is below 2^24.
            const float ws = (float(exactDot(v[0].as<int8_t>(), v[k + 1].as<int8_t>(), n)) * invA) * invB[k];
            const float wu = (float(exactDot(v[0].p, v[k + 1].p, n)) * invA) * invB[k];
            ASSERT_EQ(std::memcmp(&gs[k], &ws, 4), 0) << iter << " " << k;
            ASSERT_EQ(std::memcmp(&gu[k], &wu, 4), 0) << iter << " " << k;
        }
    }
    std::vector<int8_t> m(64, -128);
    const float inv[4] = {1.f / 1024, 1.f / 1024, 1.f / 1024, 1.f / 1024};
    float out[4];
    orvDotProductNorm64x4s8(m.data(), 1.f / 1024, m.data(), m.data(), m.data(), m.data(), inv, out);
    // 64 * 128 * 128 is 2^20, and two factors of 2^-10 bring it to exactly 1.
    EXPECT_EQ(out[0], 1.f);
    // invLengthA 0 of either sign: the assertion, nothing written.
    for (float zero : {0.f, -0.f}) {
        float keep[4] = {5, 5, 5, 5};
        orvt::LogCapture log;
        std::vector<uint8_t> u(36, 1);
        orvDotProductNorm36x4u8(u.data(), zero, u.data(), u.data(), u.data(), u.data(), inv, keep);
        EXPECT_EQ(log.count(" in: orvDotProductNorm36x4u8", 2), 1u);
        EXPECT_EQ(log.count("orvDotProductNorm36x4u8:A=", 1), 1u);
        EXPECT_EQ(keep[0], 5.f);
    }
    std::vector<uint8_t> u(36, 3);
    const float ones[4] = {1, 1, 1, 1};
    orvDotProductNorm36x4u8(u.data(), 1.f, u.data(), u.data(), u.data(), u.data(), ones, out);
    // 36 products of 3 * 3 give 324, with unit factors leaving the sum unchanged.
    EXPECT_EQ(out[3], 324.f);
}

// The windows of a patch against a reference loop, at every misalignment of
// the image and with strides that are and are not multiples of 8.
TEST_F(Dot, PatchWindows) {
    orvt::Rng rng(3106);
    orvt::forEachTarget([&](const char* target) {
        for (int iter = 0; iter < 60; ++iter) {
            // Two of three images have a width that is a multiple of 8, from 40 to 96; the rest
            // take any width from 40 to 100.
            const int32_t imgW = int32_t(iter % 3 ? rng.range(5, 12) * 8 : rng.range(40, 100));
            const int32_t imgH = 40;
            Bytes img(size_t(imgW) * imgH, uint32_t(iter % 8));
            Bytes patch(64, iter % 5 ? 0 : 3);
            rng.fill(img.p, size_t(imgW) * imgH);
            rng.fill(patch.p, 64);
            if (iter % 7 == 0) std::memset(img.p, 255, size_t(imgW) * imgH), std::memset(patch.p, 255, 64);
            // The first eight iterations use the counts 0 to 7, so short remainders are all met.
            const int32_t nNum = iter < 8 ? iter : int32_t(rng.range(0, imgW - 8));
            // Window k covers columns nX - 4 + k to nX + 3 + k, so nX starts at 4 and its upper
            // limit shrinks with nNum. For imgW = 40 and nNum = 32, nX must be 4 and the last
            // window ends at column 38.
            const int32_t nX = 4 + int32_t(rng.range(0, imgW - 8 - nNum));
            const int32_t nY = 4 + int32_t(rng.range(0, imgH - 8));
            // The two extra elements hold the same pattern in both vectors, so comparing the whole
            // vectors also catches a write past nNum results.
            std::vector<uint32_t> got(nNum + 2, 0xA5A5A5A5u), ref(nNum + 2, 0xA5A5A5A5u);
            orvDotProduct8x8u8(patch.p, img.p, imgW, imgH, nX, nY, nNum, got.data());
            for (int32_t k = 0; k < nNum; ++k) {
                uint32_t s = 0;
                for (int r = 0; r < 8; ++r)
                    for (int c = 0; c < 8; ++c)
                        s += uint32_t(patch.p[8 * r + c]) * img.p[size_t(nY - 4 + r) * imgW + nX - 4 + k + c];
                ref[k] = s;
            }
            ASSERT_EQ(got, ref) << target << " iter " << iter << " imgW " << imgW << " nNum " << nNum;
            if (imgW >= 24) {
                const int32_t iX = 4 + int32_t(rng.range(0, imgW - 20)), iY = 4 + int32_t(rng.range(0, imgH - 19));
                // 11 rows of 12 sums fill 132 elements; the last one is a guard that must stay 7.
                // The expected rows come from the C form, called once for each row position.
                std::vector<uint32_t> g(133, 7), w(133, 7);
                orvDotProduct11x12u8(patch.p, img.p, imgW, imgH, iX, iY, g.data());
                for (int i = 0; i < 11; ++i)
                    orvDotProduct8x8u8C(patch.p, img.p, imgW, imgH, iX, iY + i, 12, w.data() + 12 * i);
                ASSERT_EQ(g, w) << target << " iter " << iter;
            }
        }
    });
}

TEST_F(Dot, PackedNormalised) {
    orvt::Rng rng(3107);
    const uint32_t N = 37;
    std::vector<int8_t> a(36), b(36 * N);
    rng.fill(a.data(), 36);
    rng.fill(b.data(), b.size());
    std::vector<uint32_t> inv(N);
    for (auto& v : inv) v = rng.u32();
    const uint32_t invA = rng.u32();
    std::vector<int64_t> out(N);
    dot_normPacked36xN(a.data(), invA, b.data(), inv.data(), N, out.data());
    for (uint32_t k = 0; k < N; ++k) {
        const int64_t d = exactDot(a.data(), b.data() + 36 * k, 36);
        // The scale is the high half of a 32 by 32 bit unsigned product and may use all 32 bits,
        // so it is widened to int64_t before it meets the signed sum. That sum is at most 589824
        // in magnitude, so the final product fits easily.
        const uint64_t scale = (uint64_t(invA) * inv[k]) >> 32;
        ASSERT_EQ(out[k], d * int64_t(scale)) << k;
    }
    // A negative sum times a scale of 2^31: hi32((2^32 - 1)(2^31 + 1)) = 2^31.
    std::vector<int8_t> neg(36, -128), pos(36, 127);
    int64_t r = 0;
    const uint32_t invB[1] = {0x80000001u};
    dot_normPacked36xN(neg.data(), 0xFFFFFFFFu, pos.data(), invB, 1, &r);
    // The sum is -585216. A scale of 2^31 has its top bit set, so code that read it as a signed
    // 32-bit value would return a positive result.
    EXPECT_EQ(r, int64_t(-36 * 128 * 127) * (int64_t(1) << 31));
}

// Null pointers and zero sizes: the assertion report under the entry's name,
// 0 or nothing written.
TEST_F(Dot, Checks) {
    uint8_t buf[128] = {};
    const int8_t* s = reinterpret_cast<const int8_t*>(buf);
    orvt::LogCapture log;
    EXPECT_EQ(orvDotProductu8(buf, buf, 0), 0u);
    EXPECT_EQ(orvDotProductu8(nullptr, buf, 4), 0u);
    EXPECT_EQ(orvDotProductf32(nullptr, nullptr, 4), 0.f);
    EXPECT_EQ(orvDotProduct64x1s8(s, nullptr), 0);
    EXPECT_EQ(orvDotProduct128x1u8(nullptr, buf), 0u);
    // One report is for the zero length and the other for the null pointer.
    EXPECT_EQ(log.count(" in: orvDotProductu8", 2), 2u);
    EXPECT_EQ(log.count(" in: orvDotProductf32", 2), 1u);
    EXPECT_EQ(log.count(" in: orvDotProduct64x1s8", 2), 1u);
    EXPECT_EQ(log.count(" in: orvDotProduct128x1u8", 2), 1u);
    EXPECT_EQ(log.count("orvDotProducts8:a="), 0u);
    EXPECT_EQ(orvDotProducts8(nullptr, nullptr, 0), 0);
    // This entry's report lists its arguments in a text of its own, and the count of 0 taken
    // before the call shows that none of the earlier calls produced it.
    EXPECT_EQ(log.count("orvDotProducts8:a=(nil), b=(nil), num=0", 1), 1u) << log.dump();
    int32_t out[4] = {9, 9, 9, 9};
    orvDotProduct36x4s8(s, s, s, nullptr, s, out);
    // One null vector among the four stops the whole call, so even the outputs for the valid
    // vectors stay unwritten.
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(log.count(" in: orvDotProduct36x4s8", 2), 1u);
    uint32_t w[4] = {9, 9, 9, 9};
    orvDotProduct8x8u8(buf, buf, 0, 8, 4, 4, 1, w);
    orvDotProduct8x8u8(buf, buf, 8, 8, 4, 4, 0, w);
    orvDotProduct8x8u8(buf, buf, 8, 8, 4, 4, -3, w);
    orvDotProduct11x12u8(buf, nullptr, 8, 8, 4, 4, w);
    EXPECT_EQ(w[0], 9u);
    // Of the three calls above just the one with image width 0 is reported; a window count of 0 or
    // -3 returns quietly without writing.
    EXPECT_EQ(log.count(" in: orvDotProduct8x8u8", 2), 1u);
    EXPECT_EQ(log.count(" in: orvDotProduct11x12u8", 2), 1u);
}

#if ORVIK_HAVE_OPENCV
// Mat::dot (double accumulation) as the oracle of the integer sums.
TEST_F(Dot, AgreesWithOpenCV) {
    orvt::Rng rng(3108);
    for (int iter = 0; iter < 100; ++iter) {
        // At most 5000 products of 255 * 255 add up to 325125000, so neither 32-bit sum wraps and
        // a double holds it exactly; equality is therefore the right comparison.
        const int n = int(rng.range(1, 5000));
        cv::Mat a(1, n, CV_8S), b(1, n, CV_8S), ua(1, n, CV_8U), ub(1, n, CV_8U);
        rng.fill(a.data, n);
        rng.fill(b.data, n);
        rng.fill(ua.data, n);
        rng.fill(ub.data, n);
        ASSERT_EQ(double(orvDotProducts8(a.ptr<int8_t>(), b.ptr<int8_t>(), uint32_t(n))), a.dot(b));
        ASSERT_EQ(double(orvDotProductu8(ua.ptr<uint8_t>(), ub.ptr<uint8_t>(), uint32_t(n))), ua.dot(ub));
    }
}
#endif

}  // namespace
