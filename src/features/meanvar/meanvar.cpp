// Sampled mean and variance of 36-element descriptors: chunks of the sample
// on the pool, each into its own sums, added in chunk order.
#include <algorithm>
#include <cmath>

#include "orv_check.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orvik/features/meanvar.h"

// Computes per-element statistics over at most 101 descriptors, picked through an index list. Each
// chunk of 8 adds into its own row of sums, so the pool's workers share no output, and the rows
// are then combined in a fixed order, which keeps the floating-point result independent of how the
// chunks were scheduled.
ORV_LOG_FILE("orvikDescriptor2Z");

namespace {

constexpr uint32_t kLength = 36;
constexpr uint32_t kMaxSample = 101;
constexpr uint32_t kChunk = 8;  // descriptors per chunk
// (101 + 7) / 8 = 13 chunks, the last holding 5 descriptors.
constexpr uint32_t kMaxChunks = (kMaxSample + kChunk - 1) / kChunk;

}  // namespace

extern "C" {

// Adds to sums and squareSums without clearing them, so the caller must zero them first. It covers
// 2 * pairCount elements.
ORVIK_API void DescriptorSampledMeanAndVar36f32(const float* descriptor, float* sums, float* squareSums,
                                                uint32_t pairCount) {
    for (uint64_t i = 0; i < 2 * uint64_t(pairCount); ++i) {
        sums[i] = sums[i] + descriptor[i];
        squareSums[i] = std::fma(descriptor[i], descriptor[i], squareSums[i]);
    }
}

ORVIK_API int32_t orvDescriptorSampledMeanAndVar36f32(const float* src, int32_t first, int32_t last,
                                                      const uint32_t* vind, float* means, float* vars,
                                                      float* temp) {
    static constexpr char kName[] = "orvDescriptorSampledMeanAndVar36f32";
    ORV_LOG_RT(1, "%s:src=%p, first=%d, last=%d, vind=%p, means=%p, vars=%p, temp=%p", kName,
               static_cast<const void*>(src), (int)first, (int)last, static_cast<const void*>(vind),
               static_cast<void*>(means), static_cast<void*>(vars), static_cast<void*>(temp));
    ORV_CHECK(first <= last, kName, -1);
    ORV_CHECK(first >= 0 && last >= 0, kName, -1);
    ORV_CHECK(src && vind && means && vars, kName, -1);
    // The range is inclusive and cut to its first 101 entries: first = 10, last = 500 gives 110 -
    // 10 + 1 = 101. The 64-bit sum cannot overflow for a large first.
    const uint32_t n = uint32_t(std::min<int64_t>(last, int64_t(first) + kMaxSample - 1) - first + 1);
    const uint32_t chunks = (n + kChunk - 1) / kChunk;
    float sums[kMaxChunks][kLength] = {}, squares[kMaxChunks][kLength] = {};
    orv::runBands(orv::BandPlan::pool(kOrvLogFile, chunks, 1), [&](const orv::Band& b) {
        for (uint32_t c = b.first; c < b.first + b.count; ++c)
            for (uint32_t j = c * kChunk; j < std::min(n, c * kChunk + kChunk); ++j)
                DescriptorSampledMeanAndVar36f32(src + size_t(vind[size_t(first) + j]) * kLength, sums[c], squares[c],
                                                 kLength / 2);
    });
    float s[kLength] = {}, s2[kLength] = {};
    for (uint32_t c = 0; c < chunks; ++c)
        for (uint32_t k = 0; k < kLength; ++k) {
            s[k] = sums[c][k] + s[k];
            s2[k] = squares[c][k] + s2[k];
        }
    const float r = 1.f / float(n);
    for (uint32_t k = 0; k < kLength; ++k) {
        means[k] = r * s[k];
        // The result is the sum of squared deviations, not divided by n: values 1 and 3 give 10 -
        // 4 * 2 = 2.
        vars[k] = std::fma(-s[k], means[k], s2[k]);
    }
    return 0;
}

}  // extern "C"
