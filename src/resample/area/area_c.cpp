// M x N area down-scaling: the row routine of every path and the exported
// table routines.
#include <cstring>
#include <thread>

#include "orv_colsums.h"
#include "orv_log.h"
#include "resample/area/area.h"

ORV_LOG_FILE("orvikIppScaleZ");

namespace orv {
namespace area {
namespace {

// The cells of one row from its column sums.
template <class Sum>
void cellAverages(const Call& c, uint32_t r, const Sum* sums) {
    uint8_t* out = c.dst + size_t(r) * c.dstStride;
    const uint32_t ch = c.channels;
    RoundDiv div;  // the divider of the last cell size met (a row has at most two)
    RoundDiv other;
    for (uint32_t j = 0; j < c.dstWidth; ++j) {
        const uint64_t n = uint64_t(c.colCount[j]) * c.rowCount[r];
        if (n != div.n) std::swap(div, other);
        if (n != div.n) div = RoundDiv(n);
        const Sum* s = sums + size_t(c.colStart[j]) * ch;
        for (uint32_t k = 0; k < ch; ++k) {
            uint64_t S = 0;
            for (uint32_t x = 0; x < c.colCount[j]; ++x) S += s[size_t(x) * ch + k];
            out[size_t(j) * ch + k] = div(S);
        }
    }
}

// The start column of every destination column, once per call: the first
// row to run builds it while the others wait.
void buildStarts(Call& c) {
    uint32_t state = c.built.load(std::memory_order_acquire);
    if (state == 2) return;
    uint32_t expected = 0;
    if (c.built.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
        uint32_t x = 0;
        for (uint32_t j = 0; j < c.dstWidth; ++j) {
            c.colStart[j] = x;
            x += c.colCount[j];
        }
        c.built.store(2, std::memory_order_release);
        return;
    }
    // The builder is running (it took the flag): a pass over the destination
    // columns, so the others yield until it is done.
    while (c.built.load(std::memory_order_acquire) != 2) std::this_thread::yield();
}

}  // namespace

void areaRow(Call& c, uint32_t r, uint8_t* sums, bool vector) {
    const uint8_t* first = c.src + size_t(c.rowStart[r]) * c.srcStride;
    if (c.pairCells) {  // no start columns needed
        pairCells(first, c.srcStride, c.rowCount[r], c.dstWidth, c.dst + size_t(r) * c.dstStride);
        return;
    }
    buildStarts(c);
    if (c.wideSums) {
        uint64_t* s = reinterpret_cast<uint64_t*>(sums);
        columnSumsC(first, c.srcStride, c.rowCount[r], c.srcRowBytes, s);
        cellAverages(c, r, s);
        return;
    }
    uint32_t* s = reinterpret_cast<uint32_t*>(sums);
    if (vector)
        columnSums(first, c.srcStride, c.rowCount[r], c.srcRowBytes, s);
    else
        columnSumsC(first, c.srcStride, c.rowCount[r], c.srcRowBytes, s);
    cellAverages(c, r, s);
}

}  // namespace area
}  // namespace orv

extern "C" {

ORVIK_API void scale_downMN_h_input_sizes(uint32_t srcWidth, uint32_t dstWidth, uint8_t* table) {
    orv::area::cellCounts(srcWidth, dstWidth, table);
}

ORVIK_API void scale_downMN_v_input_sizes(uint32_t srcHeight, uint32_t dstHeight, uint16_t* table) {
    orv::area::cellCounts(srcHeight, dstHeight, table);
}

}  // extern "C"
