// Hamming distances with the host's vectors, dispatched per CPU: exclusive
// or, population count per byte (a nibble lookup where the CPU has no byte
// count), sums of eight bytes into 64-bit lanes.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometry/hamming/hamming_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "geometry/hamming/hamming.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D8 = hn::ScalableTag<uint8_t>;
using D64 = hn::Repartition<uint64_t, D8>;

HWY_INLINE hn::Vec<D8> XorCount(const uint8_t* a, const uint8_t* b) {
    const D8 d8;
    return hn::PopulationCount(hn::Xor(hn::LoadU(d8, a), hn::LoadU(d8, b)));
}

// Byte counts of up to 31 vectors summed in bytes (31 × 8 < 256) before one
// widening, so the bulk costs one xor, one count and one add per vector.
size_t HammingVectors(const uint8_t* a, const uint8_t* b, size_t n, uint64_t* sum) {
    const D8 d8;
    const D64 d64;
    const size_t N = hn::Lanes(d8);
    auto total = hn::Zero(d64);
    size_t x = 0;
    while (x + N <= n) {
        auto acc0 = hn::Zero(d8), acc1 = hn::Zero(d8);
        const size_t end = x + HWY_MIN((n - x) / N, size_t(30)) * N;
        for (; x + 2 * N <= end; x += 2 * N) {
            acc0 = hn::Add(acc0, XorCount(a + x, b + x));
            acc1 = hn::Add(acc1, XorCount(a + x + N, b + x + N));
        }
        if (x < end) {
            acc0 = hn::Add(acc0, XorCount(a + x, b + x));
            x += N;
        }
        total = hn::Add(total, hn::Add(hn::SumsOf8(acc0), hn::SumsOf8(acc1)));
    }
    *sum += hn::GetLane(hn::SumOfLanes(d64, total));
    return x;
}

// Four at once: the byte counts of up to 31 vectors summed in bytes before
// one widening per descriptor.
void HammingVectors4(const uint8_t* a, const uint8_t* const* b, size_t n, uint32_t* sums) {
    const hn::CappedTag<uint8_t, 32> d8;
    const hn::Repartition<uint64_t, decltype(d8)> d64;
    const size_t N = hn::Lanes(d8);
    const uint8_t *b0 = b[0], *b1 = b[1], *b2 = b[2], *b3 = b[3];
    auto t0 = hn::Zero(d64), t1 = t0, t2 = t0, t3 = t0;
    for (size_t x = 0; x < n;) {
        auto c0 = hn::Zero(d8), c1 = c0, c2 = c0, c3 = c0;
        const size_t end = x + HWY_MIN((n - x) / N, size_t(31)) * N;
        for (; x < end; x += N) {
            const auto va = hn::LoadU(d8, a + x);
            c0 = hn::Add(c0, hn::PopulationCount(hn::Xor(va, hn::LoadU(d8, b0 + x))));
            c1 = hn::Add(c1, hn::PopulationCount(hn::Xor(va, hn::LoadU(d8, b1 + x))));
            c2 = hn::Add(c2, hn::PopulationCount(hn::Xor(va, hn::LoadU(d8, b2 + x))));
            c3 = hn::Add(c3, hn::PopulationCount(hn::Xor(va, hn::LoadU(d8, b3 + x))));
        }
        t0 = hn::Add(t0, hn::SumsOf8(c0));
        t1 = hn::Add(t1, hn::SumsOf8(c1));
        t2 = hn::Add(t2, hn::SumsOf8(c2));
        t3 = hn::Add(t3, hn::SumsOf8(c3));
    }
    sums[0] += uint32_t(hn::GetLane(hn::SumOfLanes(d64, t0)));
    sums[1] += uint32_t(hn::GetLane(hn::SumOfLanes(d64, t1)));
    sums[2] += uint32_t(hn::GetLane(hn::SumOfLanes(d64, t2)));
    sums[3] += uint32_t(hn::GetLane(hn::SumOfLanes(d64, t3)));
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(HammingVectors);
HWY_EXPORT(HammingVectors4);

size_t hammingVectors(const uint8_t* a, const uint8_t* b, size_t n, uint64_t* sum) {
    return HWY_DYNAMIC_DISPATCH(HammingVectors)(a, b, n, sum);
}
void hammingVectors4(const uint8_t* a, const uint8_t* const* b, size_t n, uint32_t* sums) {
    HWY_DYNAMIC_DISPATCH(HammingVectors4)(a, b, n, sums);
}
}  // namespace orv
#endif
