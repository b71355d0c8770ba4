// Bit count of a byte run with the host's vectors, dispatched per CPU.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/bitcount/bitcount_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstring>

#include "arith/bitcount/bitcount.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Counts the bits of the whole vectors at the start of [p, p + n); returns
// the bytes it consumed (a multiple of the vector size).
size_t CountBitsVectors(const uint8_t* p, size_t n, uint64_t* sum) {
    const hn::ScalableTag<uint8_t> d8;
    const hn::ScalableTag<uint64_t> d64;
    const size_t N = hn::Lanes(d8);
    auto acc0 = hn::Zero(d64), acc1 = hn::Zero(d64);
    size_t x = 0;
    for (; x + 2 * N <= n; x += 2 * N) {
        acc0 = hn::Add(acc0, hn::SumsOf8(hn::PopulationCount(hn::LoadU(d8, p + x))));
        acc1 = hn::Add(acc1, hn::SumsOf8(hn::PopulationCount(hn::LoadU(d8, p + x + N))));
    }
    for (; x + N <= n; x += N) acc0 = hn::Add(acc0, hn::SumsOf8(hn::PopulationCount(hn::LoadU(d8, p + x))));
    *sum += hn::GetLane(hn::SumOfLanes(d64, hn::Add(acc0, acc1)));
    return x;
}

// The aligned middle: whole 8-byte words, prefetching 32 bytes ahead. Each
// target counts with its own instructions (POPCNT from SSE4 on).
uint64_t CountBitWords(const uint8_t* p, size_t words) {
    uint64_t sum = 0;
    for (size_t i = 0; i < words; ++i, p += 8) {
        __builtin_prefetch(p + 32);
        uint64_t w;
        std::memcpy(&w, p, 8);
        sum += uint64_t(__builtin_popcountll(w));
    }
    return sum;
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(CountBitsVectors);
HWY_EXPORT(CountBitWords);

uint64_t countBitWords(const uint8_t* p, size_t words) { return HWY_DYNAMIC_DISPATCH(CountBitWords)(p, words); }

size_t countBitsVectors(const uint8_t* p, size_t n, uint64_t* sum) {
    return HWY_DYNAMIC_DISPATCH(CountBitsVectors)(p, n, sum);
}
}  // namespace orv
#endif
