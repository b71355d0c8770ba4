// Descriptor sets of the geometry benchmarks: n descriptors of `bytes`
// bytes packed one after another (128-byte aligned start), random.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace orvb {

struct Descriptors {
    Descriptors(size_t n, size_t bytes, uint32_t seed) : n(n), bytes(bytes) {
        data = static_cast<uint8_t*>(std::aligned_alloc(128, (n * bytes + 127) / 128 * 128 + 128));
        std::mt19937 g(seed);
        for (size_t i = 0; i < n * bytes; ++i) data[i] = uint8_t(g() >> 24);
    }
    ~Descriptors() { std::free(data); }
    Descriptors(const Descriptors&) = delete;
    Descriptors& operator=(const Descriptors&) = delete;
    const uint8_t* at(size_t i) const { return data + i * bytes; }
    size_t n, bytes;
    uint8_t* data;
};

// n floats uniform in [-1, 1).
inline std::vector<float> randomFloats(size_t n, uint32_t seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    std::vector<float> v(n);
    for (float& x : v) x = u(g);
    return v;
}

}  // namespace orvb
