// Hamming distances: the table loop, the word kernels of the scalar unit
// and the vector-length kernel.
#include <cstring>

#include "geometry/hamming/hamming.h"
#include "orvik/geometry/hamming.h"

namespace orv {
namespace {

// Entry v: the set bits of the byte value v.
constexpr struct BitTable {
    uint8_t n[256];
    constexpr BitTable() : n() {
        for (int v = 0; v < 256; ++v) n[v] = uint8_t((v & 1) + (v >> 1 & 1) + (v >> 2 & 1) + (v >> 3 & 1) +
                                                     (v >> 4 & 1) + (v >> 5 & 1) + (v >> 6 & 1) + (v >> 7 & 1));
    }
} kBits;

inline uint64_t word(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// The vectors, then whole words, then the last bytes gathered into one word.
uint64_t distance(const uint8_t* a, const uint8_t* b, size_t n) {
    uint64_t sum = 0;
    const size_t done = hammingVectors(a, b, n, &sum);
    size_t i = done;
    for (; i + 8 <= n; i += 8) sum += uint64_t(__builtin_popcountll(word(a + i) ^ word(b + i)));
    uint64_t x = 0;
    for (size_t k = 0; i + k < n; ++k) x |= uint64_t(a[i + k] ^ b[i + k]) << (8 * k);
    return sum + uint64_t(__builtin_popcountll(x));
}

}  // namespace

uint32_t hammingTable(const uint8_t* a, const uint8_t* b, size_t n) {
    uint32_t s = 0;
    for (size_t i = 0; i < n; ++i) s += kBits.n[a[i] ^ b[i]];
    return s;
}

}  // namespace orv

extern "C" {

ORVIK_API uint32_t HammingDistanceu8(const uint8_t* a, const uint8_t* b, uint32_t len) {
    return uint32_t(orv::distance(a, b, len));
}

ORVIK_API uint32_t HammingDistanceu8a4(const uint32_t* a, const uint32_t* b, uint32_t n) {
    return uint32_t(orv::distance(reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b),
                                  size_t(n) * 4));
}

ORVIK_API uint32_t HammingDistanceu8_WMU(const uint8_t* a, const uint8_t* b, uint32_t len, uint32_t V) {
    if (V == 0) return 0;
    return uint32_t(orv::distance(a, b, size_t(len / V) * V));
}

}  // extern "C"
