// Column sums of a block of rows: sums[x] = the sum of byte x of each of
// `rows` rows of `bytes` bytes (rows at `stride`), in lanes of the sum type.
// The caller keeps every sum inside its lane (at most 257 rows of 255 for
// 16-bit lanes). The vector forms are dispatched per CPU and read whole
// vectors inside the rows, the tail byte by byte: nothing past a row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

void columnSums(const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t bytes, uint32_t* sums);
void columnSums(const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t bytes, uint16_t* sums);

// The C form (rows >= 1).
template <class Sum>
void columnSumsC(const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t bytes, Sum* sums) {
    for (uint32_t x = 0; x < bytes; ++x) sums[x] = src[x];
    for (uint32_t y = 1; y < rows; ++y) {
        const uint8_t* r = src + size_t(y) * stride;
        for (uint32_t x = 0; x < bytes; ++x) sums[x] += r[x];
    }
}

}  // namespace orv
