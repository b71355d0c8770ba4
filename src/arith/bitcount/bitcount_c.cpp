// Bit counts: the counting kernels of the scalar unit, the host's vectors
// counting the bulk of a run.
#include <cstring>

#include "bitcount.h"
#include "orvik/arith/bitcount.h"

namespace orv {
namespace {

// Set bits of n bytes gathered one by one into a word (n <= 8).
inline uint32_t countGathered(const uint8_t* p, size_t n) {
    uint64_t w = 0;
    for (size_t i = 0; i < n; ++i) w |= uint64_t(p[i]) << (8 * i);
    return uint32_t(__builtin_popcountll(w));
}

// Whole host vectors, then head bytes up to the first 8-byte boundary,
// aligned words and tail bytes of what is left.
uint32_t countBits(const uint8_t* p, size_t n) {
    uint64_t bulk = 0;
    const size_t done = countBitsVectors(p, n, &bulk);
    p += done;
    n -= done;
    size_t head = (8 - (reinterpret_cast<uintptr_t>(p) & 7)) & 7;
    if (head > n) head = n;
    uint64_t sum = bulk + countGathered(p, head);
    p += head;
    n -= head;
    sum += countBitWords(p, n / 8);
    sum += countGathered(p + (n & ~size_t(7)), n & 7);
    return uint32_t(sum);
}

}  // namespace
}  // namespace orv

extern "C" {

ORVIK_API uint32_t BitCountu8(const uint8_t* src, uint32_t len) { return orv::countBits(src, len); }

ORVIK_API uint32_t BitCountu32(const uint32_t* src, uint32_t len) {
    return orv::countBits(reinterpret_cast<const uint8_t*>(src), size_t(len) * 4);
}

}  // extern "C"
