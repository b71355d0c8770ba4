// Bitwise logic: the dispatched vector rows behind the WMU row kernels and,
// on this host, the scalar-unit kernels.
#pragma once

#include <cstdint>

#include "orvik/arith/bitwise.h"

namespace orv {

// One row of n elements: exactly the row's elements (and mask bytes, one per
// element) are read and written; the destination may be the first source.
void andRow(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* d);
void xorRow(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* d);
void orRow(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* d);
void notRow(const uint8_t* a, uint32_t n, uint8_t* d);
// d = a | b where the element's mask byte is not 0, else 0.
void orMaskedRow(const uint8_t* a, const uint8_t* b, const uint8_t* m, uint32_t n, uint8_t* d);
void orMaskedRow(const uint32_t* a, const uint32_t* b, const uint8_t* m, uint32_t n, uint32_t* d);

}  // namespace orv
