// M x N area down-scaling: the cells of a call and the one row routine
// every path runs (column sums of a cell row, then each cell's rounded
// average).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "orvik/resample/area.h"

namespace orv {
namespace area {

// Cell sizes of one axis by the running-sum rule: source index i belongs to
// destination index floor(i * dst / src) (dst <= src).
template <class T>
void cellCounts(uint32_t src, uint32_t dst, T* counts) {
    uint64_t sum = 0;
    uint32_t k = 0, count = 0;
    for (uint32_t i = 0; i < src && k < dst; ++i) {
        ++count;
        sum += dst;
        if (sum >= src) {
            counts[k++] = T(count);
            sum -= src;
            count = 0;
        }
    }
}

// floor((2 S + n) / (2 n)): S / n rounded half up. For n below 2050 a
// multiply by ceil(2^32 / 2n) and a shift give it exactly for every cell sum
// of 8-bit pixels (S <= 255 n).
struct RoundDiv {
    uint64_t n = 1, m = 0;
    explicit RoundDiv(uint64_t cell = 1) : n(cell ? cell : 1) {
        if (n < 2050) m = ((uint64_t(1) << 32) + 2 * n - 1) / (2 * n);
    }
    uint8_t operator()(uint64_t s) const {
        const uint64_t x = 2 * s + n;
        const uint64_t q = m ? (x * m) >> 32 : x / (2 * n);
        return q > 255 ? 255 : uint8_t(q);
    }
};

// The cells of one destination row from the column sums of its source rows
// (`rowCount` rows): for each destination column j (colCount[j] source
// columns, from the running start) and channel k of `channels`,
// out[j * channels + k] is the rounded average of its cell.
// `outStep` (default: channels) is the distance of the outputs of two
// destination columns.
template <class Sum, class Count>
void cellsOfRow(const Sum* sums, const Count* colCount, uint32_t dstWidth, uint32_t rowCount, uint32_t channels,
                uint8_t* out, uint32_t outStep = 0) {
    if (!outStep) outStep = channels;
    RoundDiv div;  // the divider of the last cell size met (a row has at most two)
    RoundDiv other;
    size_t start = 0;
    for (uint32_t j = 0; j < dstWidth; ++j) {
        const uint32_t cols = colCount[j];
        const uint64_t n = uint64_t(cols) * rowCount;
        if (n != div.n) std::swap(div, other);
        if (n != div.n) div = RoundDiv(n);
        const Sum* s = sums + start * channels;
        for (uint32_t k = 0; k < channels; ++k) {
            uint64_t S = 0;
            for (uint32_t x = 0; x < cols; ++x) S += s[size_t(x) * channels + k];
            out[size_t(j) * outStep + k] = div(S);
        }
        start += cols;
    }
}

// One call: the planes and the cell tables.
struct Call {
    const uint8_t* src;
    uint32_t srcStride;
    uint8_t* dst;
    uint32_t dstStride;
    uint32_t channels;   // bytes per pixel, 1 or 2
    uint32_t srcRowBytes, dstWidth, dstHeight;
    uint32_t* colCount;  // per destination column
    uint32_t* rowCount;  // per destination row
    uint64_t* rowStart;  // per destination row: its first source row
    bool wideSums;       // cell rows too tall for 32-bit column sums
    bool pairCells;      // one channel, every cell 2 wide and 2^k (<= 128) high
};

// Bytes of column sums one row needs.
inline uint64_t sumBytes(const Call& c) { return uint64_t(c.srcRowBytes) * (c.wideSums ? 8 : 4); }

// Destination row r into its row of the destination; `sums` holds
// sumBytes(c) bytes. `vector` takes the vector kernel for the column sums.
void areaRow(const Call& c, uint32_t r, uint8_t* sums, bool vector);

// Cells two pixels wide and `rows` high (a power of two up to 128): out[j] =
// (sum of pixels 2j and 2j + 1 of the rows + rows) >> log2(2 rows), the
// rounded average; the vector kernel.
void pairCells(const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t dstWidth, uint8_t* out);

}  // namespace area
}  // namespace orv
