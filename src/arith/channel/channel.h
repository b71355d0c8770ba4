// Channel combine and extract: the plain form of the combination and the
// dispatched row functions behind the row kernels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvik/arith/channel.h"

namespace orv {

// Plain form of the combination of n planes over `rows` rows.
void combinePlanesC(uint32_t n, const uint8_t* const* src, const uint32_t* srcStride, uint8_t* dst,
                    uint32_t dstStride, uint32_t width, uint32_t rows);

// Dispatched row functions: exactly the row is read and written.
void combineRow(uint32_t n, const uint8_t* const* src, uint8_t* dst, uint32_t width);  // n = 2, 3 or 4
void extractRow(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t step);

// The strided extraction of orvChannelExtractu8: dst (width x height) from
// every step-th byte of src's rows; more than 80 rows share the pool.
void channelExtractStrided(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                           uint32_t dstStride, uint32_t step);

// combine3 and combine4: images of at least kCombinePoolPixels pixels take
// the vector rows on the pool, ahead of the Halide pipelines (which run on
// one thread); below it the pool's fixed cost outweighs what the other
// workers save.
inline constexpr uint64_t kCombinePoolPixels = 1u << 17;
inline bool combineLarge(uint32_t width, uint32_t height) { return uint64_t(width) * height >= kCombinePoolPixels; }

// Rows per chunk of the strided extraction on `workers` workers.
inline uint32_t extractChunkRows(uint32_t height, uint32_t workers) {
    const uint32_t jobs = height < 80 * workers ? workers : height / (80 * workers) * workers;
    const uint32_t rows = height / jobs;
    return rows ? rows : 1;
}

}  // namespace orv
