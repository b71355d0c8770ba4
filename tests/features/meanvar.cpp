// Sampled mean and variance of descriptors: against a double-precision
// reference, the same bits at every worker count and with refused
// submissions, the sample's limit, repeated indices, bad arguments.
#include <cmath>
#include <cstring>
#include <vector>

#include "orvik/features/meanvar.h"
#include "orvt.h"

namespace {

using orvt::Rng;

// Descriptors lie back to back in src, 36 floats apiece; vind lists which of them to sample and
// may name one more than once.
struct Sample {
    std::vector<float> src;
    std::vector<uint32_t> vind;
};
Sample sampleOf(Rng& rng, uint32_t descriptors, uint32_t indices) {
    Sample s;
    s.src.resize(size_t(descriptors) * 36);
    for (float& v : s.src) v = rng.f32(-50.f, 80.f);
    for (uint32_t i = 0; i < indices; ++i) s.vind.push_back(uint32_t(rng.range(0, descriptors - 1)));
    return s;
}

// The four-float gaps around the two results act as guards. With only float members there is no
// padding, so a write just outside either array lands in a gap.
struct Out {
    float front[4], means[36], mid[4], vars[36], back[4];
};

TEST(SampledMeanVar, MatchesDoubleAndEveryWorkerCount) {
    Rng rng(6);
    // Both ends are inclusive. The pairs cover a single index, short ranges, exactly 101 indices,
    // and 151 indices, which exceed the limit.
    for (auto [first, last] : {std::pair{0, 0}, {3, 9}, {10, 160}, {0, 100}, {5, 12}, {7, 7}}) {
        const Sample s = sampleOf(rng, 300, 200);
        Out ref;
        ASSERT_EQ(orvDescriptorSampledMeanAndVar36f32(s.src.data(), first, last, s.vind.data(), ref.means, ref.vars,
                                                      nullptr),
                  0);
        // At most 101 indices are used: for 10 to 160 this gives min(160, 110) - 10 + 1 = 101, and
        // the rest are ignored.
        const int n = std::min(last, first + 100) - first + 1;
        for (int k = 0; k < 36; ++k) {
            double m = 0, v = 0;
            for (int j = 0; j < n; ++j) m += s.src[size_t(s.vind[first + j]) * 36 + k];
            m /= n;
            for (int j = 0; j < n; ++j) {
                const double d = s.src[size_t(s.vind[first + j]) * 36 + k] - m;
                // The squared deviations are summed and not divided by n, and that sum is what
                // vars is compared with.
                v += d * d;
            }
            EXPECT_NEAR(ref.means[k], m, 1e-4 * (std::fabs(m) + 1));
            // The absolute 0.1 matters when the true value is 0, as with one index, where rounding
            // can leave a small remainder.
            EXPECT_NEAR(ref.vars[k], v, 1e-3 * v + 0.1);
        }
        for (uint32_t workers : {1u, 2u, 5u, 16u})
            for (uint32_t refuse : {0u, 1u, 2u}) {
                // The reset comes first so that a worker count or refusal from the previous round
                // does not carry over.
                platform_reset();
                platform_set_workers(workers);
                if (refuse) platform_refuse_submit(refuse);
                Out o;
                std::memset(&o, 0x5A, sizeof o);
                ASSERT_EQ(orvDescriptorSampledMeanAndVar36f32(s.src.data(), first, last, s.vind.data(), o.means,
                                                              o.vars, nullptr),
                          0);
                // Float sums depend on how the terms are grouped, so equal bits show that neither
                // the worker count nor a refused submission changes the result.
                EXPECT_EQ(std::memcmp(o.means, ref.means, sizeof o.means), 0) << workers;
                EXPECT_EQ(std::memcmp(o.vars, ref.vars, sizeof o.vars), 0) << workers;
                for (int i = 0; i < 4; ++i) {
                    uint32_t f, m, b;
                    // Copying the bytes into integers compares the fill pattern as bits, not as
                    // float values.
                    std::memcpy(&f, &o.front[i], 4), std::memcpy(&m, &o.mid[i], 4), std::memcpy(&b, &o.back[i], 4);
                    ASSERT_EQ(f, 0x5A5A5A5Au);
                    ASSERT_EQ(m, 0x5A5A5A5Au);
                    ASSERT_EQ(b, 0x5A5A5A5Au);
                }
            }
    }
}

TEST(SampledMeanVar, OneDescriptorAndRepeats) {
    Rng rng(1);
    Sample s = sampleOf(rng, 10, 4);
    s.vind = {4, 4, 7};
    float m[36], v[36];
    ASSERT_EQ(orvDescriptorSampledMeanAndVar36f32(s.src.data(), 0, 0, s.vind.data(), m, v, nullptr), 0);
    for (int k = 0; k < 36; ++k) {
        EXPECT_EQ(m[k], s.src[4 * 36 + k]);
        // The variance is the rounded square minus sum times mean, fused, so one descriptor leaves
        // the rounding error of its square: exactly 0 for 3, but not for values whose square is
        // inexact.
        EXPECT_EQ(v[k], std::fma(-s.src[4 * 36 + k], m[k], s.src[4 * 36 + k] * s.src[4 * 36 + k]));
    }
    // The index listed twice counts twice.
    ASSERT_EQ(orvDescriptorSampledMeanAndVar36f32(s.src.data(), 0, 2, s.vind.data(), m, v, nullptr), 0);
    // The divisor is the number of listed indices, three, not the number of distinct descriptors.
    for (int k = 0; k < 36; ++k)
        EXPECT_NEAR(m[k], (2.0 * s.src[4 * 36 + k] + s.src[7 * 36 + k]) / 3, 1e-4);
}

TEST(SampledMeanVar, BadArgumentsWriteNothing) {
    float src[36] = {}, m[36], v[36];
    std::fill(m, m + 36, 3.f);
    std::fill(v, v + 36, 3.f);
    const uint32_t vind[1] = {0};
    orvt::LogCapture log;
    // An empty range, with last below first, is refused instead of giving a zero mean.
    EXPECT_EQ(orvDescriptorSampledMeanAndVar36f32(src, 2, 1, vind, m, v, nullptr), -1);
    EXPECT_EQ(orvDescriptorSampledMeanAndVar36f32(src, -1, 1, vind, m, v, nullptr), -1);
    EXPECT_EQ(orvDescriptorSampledMeanAndVar36f32(src, 0, 0, vind, m, nullptr, nullptr), -1);
    EXPECT_EQ(orvDescriptorSampledMeanAndVar36f32(nullptr, 0, 0, vind, m, v, nullptr), -1);
    EXPECT_EQ(log.count("Assert failure"), 4u);
    // Both arrays were filled with 3, so an untouched pair adds up to 6.
    for (int k = 0; k < 36; ++k) EXPECT_EQ(m[k] + v[k], 6.f);
}

TEST(SampledMeanVar, KernelAddsSumsAndFusedSquares) {
    float d[36], s[36], q[36];
    Rng rng(2);
    for (int i = 0; i < 36; ++i) d[i] = rng.f32(-9, 9), s[i] = rng.f32(-9, 9), q[i] = rng.f32(0, 9);
    float s0[36], q0[36];
    std::memcpy(s0, s, sizeof s);
    std::memcpy(q0, q, sizeof q);
    // The sums are updated in place, hence the copies above. A count of 17 covers 34 floats, and
    // the last two must keep their values.
    DescriptorSampledMeanAndVar36f32(d, s, q, 17);
    for (int i = 0; i < 36; ++i) {
        EXPECT_EQ(s[i], i < 34 ? s0[i] + d[i] : s0[i]);
        // The expected square is added with a single rounding; a separate multiply and add could
        // differ in the last bit and fail the exact comparison.
        EXPECT_EQ(q[i], i < 34 ? std::fma(d[i], d[i], q0[i]) : q0[i]);
    }
}

}  // namespace
