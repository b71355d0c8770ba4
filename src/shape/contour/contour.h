// Contour finding: the binarisation row of the preprocessing step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvik/shape/contour.h"

namespace orv {

// In place: every byte of the row becomes 1 where non-zero, else 0.
void contourBinariseRow(uint8_t* row, size_t n);
// Bit i of bits (LSB first) is set where row[first + i - 1] differs from
// row[first + i], for first + i < end; first >= 1.
void contourChangeBits(const uint8_t* row, uint32_t first, uint32_t end, uint8_t* bits);

}  // namespace orv

namespace orv {

// The contour handle: the neighbour offsets for one stride in the direction
// order E, NE, N, NW, W, SW, S, SE, doubled so that an index up to 15 needs
// no reduction, and the stride they were made for (a find call with another
// stride is refused).
struct ContourHandle {
    int32_t offsets[16];
    uint32_t stride;
};

}  // namespace orv
