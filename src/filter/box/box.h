// Box filters: the row kernel (dispatched per CPU) and the C form.
#pragma once

#include <cstdint>

#include "orv_nbhd.h"
#include "orvik/filter/box.h"

namespace orv {

// Unit taps of every window size.
inline constexpr uint32_t kBoxTaps[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// The reciprocal of N * N of each window size.
inline uint32_t boxRecip(uint32_t n) { return n == 3 ? 7282 : n == 5 ? 2621 : 542; }

// One output row of an N x N box filter.
struct BoxRow {
    uint32_t n = 3;  // 3, 5 or 11
    uint32_t width = 0;
    Edge colEdge = Edge::Constant;
    uint8_t value = 0;  // the constant of rows and columns outside
};

// Output row y from the window's rows (rows[k] is source row y - n/2 + k;
// null: a row of b.value).
void boxRow(const BoxRow& b, const uint8_t* const* rows, uint8_t* dst);

// The call of b over every row of an image of `height` rows; rows outside
// by the same rule as the columns.
NbhdCall boxCall(const BoxRow& b, const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                 uint32_t height);

// The C form, pixel by pixel from the definition, for any size.
void boxFilterC(uint32_t n, const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                uint32_t dstStride, Edge edge, uint8_t value);

}  // namespace orv
