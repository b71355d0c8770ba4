// Channel combine and extract: the plain forms and the dispatched row
// functions behind the row kernels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvik/arith/channel.h"

namespace orv {

// Plain form of the combination of n planes over `rows` rows.
inline void combinePlanesC(uint32_t n, const uint8_t* const* src, const uint32_t* srcStride, uint8_t* dst,
                           uint32_t dstStride, uint32_t width, uint32_t rows) {
    for (uint32_t y = 0; y < rows; ++y) {
        uint8_t* d = dst + size_t(y) * dstStride;
        for (uint32_t c = 0; c < n; ++c) {
            const uint8_t* s = src[c] + size_t(y) * srcStride[c];
            for (uint32_t x = 0; x < width; ++x) d[n * x + c] = s[x];
        }
    }
}

// Dispatched row functions: exactly the row is read and written.
void combineRow(uint32_t n, const uint8_t* const* src, uint8_t* dst, uint32_t width);  // n = 2, 3 or 4
void extractRow(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t step);

// The strided extraction of orvChannelExtractu8: dst (width x height) from
// every step-th byte of src's rows; more than 80 rows share the pool.
void channelExtractStrided(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                           uint32_t dstStride, uint32_t step);

// Rows per chunk of the strided extraction on `workers` workers.
inline uint32_t extractChunkRows(uint32_t height, uint32_t workers) {
    const uint32_t jobs = height < 80 * workers ? workers : height / (80 * workers) * workers;
    const uint32_t rows = height / jobs;
    return rows ? rows : 1;
}

}  // namespace orv
