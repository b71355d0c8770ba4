// Set elements: the scalar-unit fills and masked kernels (any alignment).
#include <cstring>

#include "arith/setelements/setelements.h"

namespace orv {
namespace {

// nBytes of each row from a P-byte pattern anchored at the row's first byte:
// the pattern repeated four times, copied a block at a time.
template <uint32_t P>
void patternFill(uint8_t* dst, uint32_t nBytes, uint32_t height, uint32_t dstStride, const uint8_t* pattern) {
    // Four copies make blocks of 64 or 48 bytes, so the main copy has a size fixed at compile
    // time.
    uint8_t block[4 * P];
    for (uint32_t i = 0; i < 4; ++i) std::memcpy(block + i * P, pattern, P);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = dst + size_t(y) * dstStride;
        uint32_t x = 0;
        for (; x + 4 * P <= nBytes; x += 4 * P) std::memcpy(row + x, block, 4 * P);
        // x is a multiple of P here, so the rest restarts at the pattern's first byte. With P = 12
        // and nBytes = 600, twelve blocks cover 576 bytes and 24 remain. nBytes need not be a
        // multiple of P, and a rest of 0 copies nothing.
        std::memcpy(row + x, block, nBytes - x);
    }
}

// The B bytes of each selected pixel from `pixel`.
template <uint32_t B>
void maskedPixels(uint8_t* dst, uint32_t width, uint32_t height, uint32_t dstStride, const uint8_t* pixel,
                  const uint8_t* mask, uint32_t maskStride) {
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = dst + size_t(y) * dstStride;
        const uint8_t* m = mask + size_t(y) * maskStride;
        // A non-zero mask byte selects the whole pixel; an unselected pixel is neither read nor
        // written. memcpy asks for no alignment, so dst may start anywhere.
        for (uint32_t x = 0; x < width; ++x)
            if (m[x]) std::memcpy(row + size_t(x) * B, pixel, B);
    }
}

// B is 3 or 4 in the calls below. The channels arrive packed in one 32-bit word, and with 3 its
// top byte is dropped.
template <uint32_t B>
void maskedWord(void* dst, uint32_t width, uint32_t height, uint32_t dstStride, uint32_t value, const uint8_t* mask,
                uint32_t maskStride) {
    uint8_t px[4];
    std::memcpy(px, &value, 4);  // little-endian: channel 0 first
    maskedPixels<B>(static_cast<uint8_t*>(dst), width, height, dstStride, px, mask, maskStride);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// nBytes is the row length in bytes, not pixels. Callers with smaller pixels repeat them to fill
// the 16 pattern bytes.
ORVIK_API void set_elem_16byte(uint8_t* dst, uint32_t nBytes, uint32_t height, uint32_t dstStride,
                               const uint8_t* pattern) {
    patternFill<16>(dst, nBytes, height, dstStride, pattern);
}

// FillPixelRows also falls back to this kernel when its vectors cannot hold whole pixels.
ORVIK_API void set_elem_12byte(uint8_t* dst, uint32_t nBytes, uint32_t height, uint32_t dstStride,
                               const uint8_t* pattern) {
    patternFill<12>(dst, nBytes, height, dstStride, pattern);
}

ORVIK_API void set_elem_masked_1byte(uint8_t* dst, uint32_t width, uint32_t height, uint32_t dstStride,
                                     uint8_t value, const uint8_t* mask, uint32_t maskStride) {
    maskedPixels<1>(dst, width, height, dstStride, &value, mask, maskStride);
}

ORVIK_API void set_elem_masked_3bytes(uint8_t* dst, uint32_t width, uint32_t height, uint32_t dstStride,
                                      uint32_t value, const uint8_t* mask, uint32_t maskStride) {
    maskedWord<3>(dst, width, height, dstStride, value, mask, maskStride);
}

ORVIK_API void set_elem_masked_4bytes(uint8_t* dst, uint32_t width, uint32_t height, uint32_t dstStride,
                                      uint32_t value, const uint8_t* mask, uint32_t maskStride) {
    maskedWord<4>(dst, width, height, dstStride, value, mask, maskStride);
}

// The same operation as set_elem_masked_4bytes; dstStride counts bytes although dst points to
// words.
ORVIK_API void set_elem_masked_1word(uint32_t* dst, uint32_t width, uint32_t height, uint32_t dstStride,
                                     uint32_t value, const uint8_t* mask, uint32_t maskStride) {
    maskedWord<4>(dst, width, height, dstStride, value, mask, maskStride);
}

// words must point to three 32-bit values, copied as 12 raw bytes into each selected pixel.
ORVIK_API void set_elem_masked_3words(uint32_t* dst, uint32_t width, uint32_t height, uint32_t dstStride,
                                      const uint32_t* words, const uint8_t* mask, uint32_t maskStride) {
    maskedPixels<12>(reinterpret_cast<uint8_t*>(dst), width, height, dstStride,
                     reinterpret_cast<const uint8_t*>(words), mask, maskStride);
}

// As above with four values and 16 bytes; the mask still has one byte per pixel, not per channel.
ORVIK_API void set_elem_masked_4words(uint32_t* dst, uint32_t width, uint32_t height, uint32_t dstStride,
                                      const uint32_t* words, const uint8_t* mask, uint32_t maskStride) {
    maskedPixels<16>(reinterpret_cast<uint8_t*>(dst), width, height, dstStride,
                     reinterpret_cast<const uint8_t*>(words), mask, maskStride);
}

}  // extern "C"
