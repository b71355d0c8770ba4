// Sums of squared differences and the score sort: the 36-element kernel
// against the C form in the kernel harness; every entry against the distance
// formula bit for bit over random and extreme descriptors, aligned and not;
// the scalar road's calls through the four-way entry; the general lengths
// with their dot products' checks; the sort network; checks and traces.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "geometry/dot/dot.h"
#include "geometry/ssd/ssd.h"
#include "kernels.h"
#include "orvik.h"
#include "orvt.h"

namespace {

template <class T>
const T* as(const uint8_t* p) {
    return reinterpret_cast<const T*>(p);
}

// Source 0: the query (its first 36 bytes); source 1: w packed descriptors;
// source 2: w inverse lengths; one distance per descriptor.
void ssdRow(bool vec, const uint8_t* const* s, uint8_t* d, uint32_t w) {
    // The descriptors lie back to back, so entry j starts at byte 36 * j: entry 2 begins at byte
    // 72. The function under test takes a pointer per descriptor, not a stride.
    std::vector<const int8_t*> b(w);
    for (uint32_t j = 0; j < w; ++j) b[j] = as<int8_t>(s[1]) + 36 * size_t(j);
    std::vector<float> inv(w), out(w);
    // Copied with memcpy because the source is a plain byte pointer, so nothing is assumed about
    // its alignment for float.
    std::memcpy(inv.data(), s[2], 4 * size_t(w));
    for (float& v : inv) v = std::isfinite(v) ? v : 0.5f;  // one NaN payload rule for every path
    if (vec) {
        // 0.03125 is 2^-5, so doubling it in the distance formula is exact. Both paths must be
        // given the same value, or their rows would differ for a reason unrelated to the kernel.
        orv::ssd36(as<int8_t>(s[0]), 0.03125f, b.data(), inv.data(), w, out.data());
    } else {
        for (uint32_t j = 0; j < w; ++j)
            out[j] = orv::ssdDistance(float(int32_t(orv::dotS8C(as<int8_t>(s[0]), b[j], 36))), 0.03125f, inv[j]);
    }
    std::memcpy(d, out.data(), 4 * size_t(w));
}

// The two sources hold w pairs and give a single float, while the row has room for w of them.
// Clearing the whole row first keeps the unused slots equal on both paths.
void pairsRow(bool vec, const uint8_t* const* s, uint8_t* d, uint32_t w) {
    std::memset(d, 0, 4 * size_t(w));
    float r = (vec ? orv::dotF32PairsVec : orv::dotF32Pairs)(as<float>(s[0]), as<float>(s[1]), w);
    // Any NaN is replaced by one fixed NaN, because its sign and payload may depend on operand
    // order and would break a comparison by bytes.
    if (std::isnan(r)) r = NAN;
    std::memcpy(d, &r, 4);
}

// Each entry lists the plain C path first (vec false) and the vector path second (vec true). Both
// go through the same row function, so they share the input preparation and differ only in the
// routine called.
const orvt::KernelRegistrar kKernels({
    {"ssd36", {1, 36, 4}, 4, [](const uint8_t* const* s, uint8_t* d, uint32_t w) { ssdRow(false, s, d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { ssdRow(true, s, d, w); }, 36},
    {"dotF32Pairs", {4, 4}, 4, [](const uint8_t* const* s, uint8_t* d, uint32_t w) { pairsRow(false, s, d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { pairsRow(true, s, d, w); }, 2, 1, 4},
});

// A byte buffer with a chosen misalignment: p sits exactly off bytes past a 128-byte boundary. If
// the vector starts at address 16 modulo 128, the shift is 112; if it is already on a boundary,
// the outer modulo turns 128 into 0. The shift is at most 127, so the 256 spare bytes leave room
// for offsets up to 129.
struct Bytes {
    Bytes(size_t n, uint32_t off)
        : mem(n + 256), p(mem.data() + (128 - reinterpret_cast<uintptr_t>(mem.data()) % 128) % 128 + off) {}
    // Must stay declared before p, whose initializer reads mem.data(); members are initialized in
    // declaration order.
    std::vector<uint8_t> mem;
    uint8_t* p;
    template <class T>
    T* as() const { return reinterpret_cast<T*>(p); }
};

// Squared distance of two normalized vectors, 2 - 2 * cos. The product p is rounded to float
// first, then the fma rounds once. Parallel vectors give 2 - 2 = 0 and opposite ones 2 + 2 = 4.
// The fabs turns a slightly negative rounding result positive, so no result is below zero.
float formula(double D, float invA, float invB) {
    const float p = (2.f * invA) * invB;
    return std::fabs(std::fma(-p, float(D), 2.f));
}

// Sums in 64-bit integers, so no length used here can overflow. For 36 signed bytes the largest
// sum is 36 * 128 * 128 = 589824, below 2^24, so the later conversion to float is exact too.
template <class T>
double exactDot(const T* a, const T* b, size_t n) {
    int64_t s = 0;
    for (size_t i = 0; i < n; ++i) s += int64_t(a[i]) * b[i];
    return double(s);
}

class Ssd : public orvt::PlatformTest {};

TEST_F(Ssd, DescriptorsOf36) {
    orvt::Rng rng(3401);
    orvt::forEachTarget([&](const char* target) {
        for (int iter = 0; iter < 80; ++iter) {
            // The first ten rounds use 1 to 10 descriptors, which covers every remainder of a
            // division by four; later rounds draw larger counts.
            const uint32_t numB = iter < 10 ? uint32_t(iter + 1) : uint32_t(rng.range(1, 5000));
            const bool aligned = iter % 3 != 0;
            // The eight extra pool bytes leave room for the one-byte shift that single descriptors
            // may get below.
            Bytes query(36, aligned ? 4 : 1), pool(36 * size_t(numB) + 8, aligned ? 0 : uint32_t(rng.range(0, 7)));
            rng.fill(query.p, 36);
            rng.fill(pool.p, 36 * size_t(numB) + 8);
            // Every byte becomes -128, whose products reach the largest possible sum, 589824. The
            // comma keeps both memsets under the if.
            if (iter % 7 == 0) std::memset(pool.p, 0x80, 36 * size_t(numB)), std::memset(query.p, 0x80, 36);
            std::vector<const int8_t*> b(numB);
            for (uint32_t j = 0; j < numB; ++j)
                b[j] = pool.as<int8_t>() + 36 * size_t(j) + (aligned ? 0 : size_t(rng.range(0, 1)));
            std::vector<float> inv(numB + 2);
            for (float& v : inv) v = rng.f32(1e-3f, 0.2f);
            // A zero inverse length makes the product p zero, so the distance must be exactly 2
            // whatever the dot product is.
            const float invA = iter % 11 == 0 ? 0.f : rng.f32(1e-3f, 0.2f);
            // -1 marks slots not written. It cannot be a real result, since the formula ends in
            // fabs.
            std::vector<float> out(numB + 2, -1.f);
            orvSumOfSquaredDiffs36xNs8(query.as<int8_t>(), invA, b.data(), inv.data(), numB, out.data());
            for (uint32_t j = 0; j < numB; ++j) {
                const float want = formula(exactDot(query.as<int8_t>(), b[j], 36), invA, inv[j]);
                // Compared by bytes, not by value, so that even -0 against +0 counts as a
                // difference.
                ASSERT_EQ(std::memcmp(&out[j], &want, 4), 0)
                    << target << " iter " << iter << " j " << j << " " << out[j] << " " << want;
                if (invA == 0.f) {
                    ASSERT_EQ(out[j], 2.f);
                }
            }
            ASSERT_EQ(out[numB], -1.f);
            // The four-way entry must give the same bits as the first four results of the general
            // one and leave the fifth slot alone.
            if (numB >= 4) {
                float four[5] = {0, 0, 0, 0, -1};
                orvSumOfSquaredDiffs36x4s8(query.as<int8_t>(), invA, b[0], b[1], b[2], b[3], inv.data(), four);
                ASSERT_EQ(std::memcmp(four, out.data(), 16), 0);
                ASSERT_EQ(four[4], -1.f);
            }
        }
    });
}

TEST_F(Ssd, ScalarRoadCallsTheFourWayEntry) {
    orvt::Rng rng(3402);
    Bytes pool(36 * 6 + 1, 1);
    rng.fill(pool.p, 36 * 6);
    std::vector<const int8_t*> b;
    for (int j = 0; j < 6; ++j) b.push_back(pool.as<int8_t>() + 36 * j);
    alignas(8) int8_t a[36];
    rng.fill(a, 36);
    alignas(8) float inv[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, out[6];
    orvt::LogCapture log;
    orvSumOfSquaredDiffs36xNs8(a, 0.05f, b.data(), inv, 6, out);
    // Six descriptors split into one group of four and two left over, which the trace shows as one
    // four-way call and two single dot products.
    EXPECT_EQ(log.count("orvSumOfSquaredDiffs36x4s8:A=", 1), 1u) << log.dump();
    EXPECT_EQ(log.count("orvDotProduct36x1s8:a=", 1), 2u);
    for (int j = 0; j < 6; ++j) {
        const float want = formula(exactDot(a, b[j], 36), 0.05f, inv[j]);
        EXPECT_EQ(std::memcmp(&out[j], &want, 4), 0) << j;
    }
    // A descriptor with itself at its exact inverse length: about 0; its
    // opposite about 4.
    alignas(8) int8_t v[36], w[36];
    double n2 = 0;
    // The range stops at 100 so that -v always fits in int8_t; the negation of -128 would not.
    for (int i = 0; i < 36; ++i) v[i] = int8_t(rng.range(-100, 100)), w[i] = int8_t(-v[i]), n2 += v[i] * v[i];
    const float il = float(1 / std::sqrt(n2));
    alignas(8) float ils[4] = {il, il, il, il}, d[4];
    orvSumOfSquaredDiffs36x4s8(v, il, v, w, v, w, ils, d);
    EXPECT_LE(d[0], 1e-5f);
    EXPECT_GE(d[0], 0.f);
    EXPECT_NEAR(d[1], 4.f, 1e-5f);
    // EXPECT_GE accepts -0, so the sign bit needs its own check.
    EXPECT_EQ(std::signbit(d[0]), false);
}

TEST_F(Ssd, GeneralLengths) {
    orvt::Rng rng(3403);
    for (int iter = 0; iter < 60; ++iter) {
        const uint32_t len = uint32_t(rng.range(0, 200)), numB = uint32_t(rng.range(0, 9));
        // Each descriptor has a slot of len + 1 bytes, so the shift by one in odd rounds stays
        // inside its own slot.
        std::vector<uint8_t> a(len + 1), pool(size_t(len + 1) * (numB + 1));
        rng.fill(a.data(), a.size());
        rng.fill(pool.data(), pool.size());
        std::vector<const uint8_t*> bu;
        std::vector<const int8_t*> bs;
        for (uint32_t j = 0; j < numB; ++j) {
            bu.push_back(pool.data() + j * (len + 1) + iter % 2);
            bs.push_back(reinterpret_cast<const int8_t*>(bu.back()));
        }
        std::vector<float> inv(numB + 1, 0.0123f), ou(numB + 1, -1.f), os(numB + 1, -1.f);
        orvSumOfSquaredDiffsu8(a.data(), 0.07f, len, bu.data(), inv.data(), numB, ou.data());
        orvSumOfSquaredDiffss8(reinterpret_cast<const int8_t*>(a.data()), 0.07f, len, bs.data(), inv.data(), numB,
                               os.data());
        for (uint32_t j = 0; j < numB; ++j) {
            // At most 200 * 255 * 255 = 13005000, still below 2^24, so the integer sum converts to
            // float without rounding.
            const float wu = formula(float(uint32_t(exactDot(a.data(), bu[j], len))), 0.07f, inv[j]);
            const float ws =
                formula(float(int32_t(exactDot(reinterpret_cast<const int8_t*>(a.data()), bs[j], len))), 0.07f, inv[j]);
            ASSERT_EQ(std::memcmp(&ou[j], &wu, 4), 0) << iter << " " << j;
            ASSERT_EQ(std::memcmp(&os[j], &ws, 4), 0) << iter << " " << j;
        }
        ASSERT_EQ(ou[numB], -1.f);
    }
    // f32: the dot product's own order; length 0 gives 2.
    alignas(8) float x[5] = {1, 2, 3, 4, 5}, y[5] = {5, 4, 3, 2, 1};
    const float* bl[2] = {y, y};
    float inv[2] = {0.1f, 0.2f}, out[2];
    orvSumOfSquaredDiffsf32(x, 0.3f, 5, bl, inv, 2, out);
    // The dot product is 5 + 8 + 9 + 8 + 5 = 35 and p is 0.6 * 0.2 = 0.12, so 2 - 4.2 = -2.2 and
    // the result is about 2.2. These inputs are not normalized, which makes the fabs matter.
    EXPECT_EQ(out[1], formula(orvDotProductf32(x, y, 5), 0.3f, 0.2f));
    orvSumOfSquaredDiffsf32(x, 0.3f, 0, bl, inv, 2, out);
    EXPECT_EQ(out[0], 2.f);
    orvt::LogCapture log;
    const uint8_t* ub[2] = {reinterpret_cast<const uint8_t*>(x), reinterpret_cast<const uint8_t*>(y)};
    orvSumOfSquaredDiffsu8(reinterpret_cast<const uint8_t*>(x), 0.3f, 0, ub, inv, 2, out);
    EXPECT_EQ(out[1], 2.f);
    // With length 0 the dot product reports once per descriptor, yet the distance is still written
    // as 2.
    EXPECT_EQ(log.count(" in: orvDotProductu8", 2), 2u);
    // A null descriptor stops the loop: the ones before it written.
    const uint8_t* withNull[4] = {ub[0], ub[1], nullptr, ub[0]};
    float keep[4] = {-1, -1, -1, -1};
    orvSumOfSquaredDiffsu8(ub[0], 0.3f, 4, withNull, inv, 4, keep);
    EXPECT_NE(keep[1], -1.f);
    EXPECT_EQ(keep[2], -1.f);
    EXPECT_EQ(keep[3], -1.f);
    // The null descriptor is the only report under this name; the zero-length call above reported
    // through the dot product instead.
    EXPECT_EQ(log.count(" in: orvSumOfSquaredDiffsu8", 2), 1u);
}

TEST_F(Ssd, SortEight) {
    const float in[8] = {0.5f, 0.f, 3.f, 1.f, 2.f, 0.25f, 7.f, 1.f};
    float out[8];
    orvSort8Scoresf32(in, out);
    const float want[8] = {0.f, 0.25f, 0.5f, 1.f, 1.f, 2.f, 3.f, 7.f};
    EXPECT_EQ(std::memcmp(out, want, sizeof want), 0);
    orvt::Rng rng(3404);
    for (int iter = 0; iter < 2000; ++iter) {
        float v[8];
        // Every third round draws whole numbers from a tiny range, so ties are frequent; the
        // others draw spread-out scores.
        for (float& x : v) x = iter % 3 ? rng.f32(0.f, 4.f) : float(rng.range(0, 3));
        if (iter % 50 == 0) v[iter % 8] = INFINITY;
        float ref[8];
        std::memcpy(ref, v, sizeof v);
        std::sort(ref, ref + 8);
        orvSort8Scoresf32(v, v);  // in place
        ASSERT_EQ(std::memcmp(v, ref, sizeof v), 0) << iter;
    }
}

TEST_F(Ssd, Checks) {
    alignas(8) int8_t a[36] = {};
    const int8_t* b[1] = {a};
    float inv[4] = {1, 1, 1, 1}, out[4] = {9, 9, 9, 9};
    orvt::LogCapture log;
    orvSumOfSquaredDiffs36x4s8(a, 1.f, a, nullptr, a, a, inv, out);
    // A count of 0 is reported by this entry, unlike the general-length one at the end of this
    // test.
    orvSumOfSquaredDiffs36xNs8(a, 1.f, b, inv, 0, out);
    orvSumOfSquaredDiffs36xNs8(a, 1.f, nullptr, inv, 1, out);
    orvSumOfSquaredDiffss8(a, 1.f, 36, b, nullptr, 1, out);
    orvSort8Scoresf32(inv, nullptr);
    EXPECT_EQ(out[0], 9.f);
    EXPECT_EQ(log.count(" in: orvSumOfSquaredDiffs36x4s8", 2), 1u);
    EXPECT_EQ(log.count(" in: orvSumOfSquaredDiffs36xNs8", 2), 2u);
    EXPECT_EQ(log.count(" in: orvSumOfSquaredDiffss8", 2), 1u);
    EXPECT_EQ(log.count(" in: orvSort8Scoresf32", 2), 1u);
    // Both refused calls still leave their trace line, so tracing comes independently of the
    // argument checks.
    EXPECT_EQ(log.count("orvSumOfSquaredDiffs36xNs8:A=", 1), 2u) << log.dump();
    orvSumOfSquaredDiffss8(a, 1.f, 36, b, inv, 0, out);  // numB 0: nothing, no report
    EXPECT_EQ(log.count(" in: orvSumOfSquaredDiffss8", 2), 1u);
}

}  // namespace
