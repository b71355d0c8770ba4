// Set elements: the vector rows every kernel is built from, and the row
// routines of the vector paths.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvik/arith/setelements.h"

namespace orv {

// out[i] = val[i] for i < n bytes; with a mask, only where mask[i] != 0.
void setBytes(uint8_t* out, size_t n, const uint8_t* val, const uint8_t* mask);
// The same per 32-bit word, one mask byte per word.
void setWords(uint8_t* out, size_t words, const uint8_t* val, const uint8_t* mask);

// `vectors` whole VLEN-byte vectors from dst, vector k taken from
// phase[order[k % 3]]; with a mask, maskStep mask bytes per vector and only
// the selected bytes (words) written.
// `rows` rows of rowBytes bytes, `stride` bytes apart: the pixel of
// pixelBytes bytes (3 or 12, a whole number of pixels per row) repeated from
// each row's first byte.
void fillPixelRows(uint8_t* dst, uint32_t rowBytes, uint32_t rows, uint32_t stride, const uint8_t* pixel,
                   uint32_t pixelBytes);

void setVectors(uint8_t* dst, uint32_t vectors, uint32_t VLEN, const uint8_t* const phase[3], const uint8_t order[3],
                const uint8_t* mask, bool words);

}  // namespace orv
