// Flood fill: the conditional copy row of the merged fill.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvik/shape/floodfill.h"

namespace orv {

// dst[i] stays where it equals value, else takes src[i]; n bytes, any
// alignment, with the host's vectors.
void condCopyRow(const uint8_t* src, uint8_t* dst, size_t n, uint8_t value);

}  // namespace orv
