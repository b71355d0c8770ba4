// Reference forms of the transposes and the kernels of the scalar paths.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "arith/transpose/transpose.h"
#include "orv_check.h"
#include "orv_elementwise.h"

namespace orv {
namespace {

// Element (x, y) of the source to element (y, x) of the destination, E bytes
// each, rows at the given byte strides.
template <uint32_t E>
void transposeElements(const void* src, uint32_t width, uint32_t height, uint32_t srcStride, void* dst,
                       uint32_t dstStride) {
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            std::memcpy(d + size_t(x) * dstStride + size_t(y) * E, s + size_t(y) * srcStride + size_t(x) * E, E);
}

template <uint32_t Bytes>
using Word = std::conditional_t<Bytes == 4, uint32_t, uint64_t>;

// Lanes of `bits` bits; keeps the groups of `group` lanes at even group
// positions.
template <class W>
constexpr W evenGroups(uint32_t bits, uint32_t group) {
    W m = 0;
    for (uint32_t l = 0; l < sizeof(W) * 8 / bits; ++l)
        if ((l / group) % 2 == 0) m |= ((W(1) << bits) - 1) << (l * bits);
    return m;
}

// kN x kN elements of T held as kN words (word r = row r); transposed in
// place so that word k becomes column k.
template <class T, uint32_t kN>
inline void transposeWords(Word<kN * sizeof(T)>* v) {
    using W = Word<kN * sizeof(T)>;
    constexpr uint32_t kBits = sizeof(T) * 8;
    for (uint32_t g = 1; g < kN; g *= 2) {
        const W keep = evenGroups<W>(kBits, g);
        const uint32_t shift = kBits * g;
        for (uint32_t i = 0; i < kN; ++i) {
            if (i & g) continue;
            const W x = v[i], y = v[i + g];
            v[i] = (x & keep) | ((y << shift) & ~keep);
            v[i + g] = ((x >> shift) & keep) | (y & ~keep);
        }
    }
}

// Word blocks of the scalar-path kernels: kN x kN blocks moved as words, the
// last width mod kN columns and height mod kN rows element by element. The
// blocks are taken down groups of source rows that fill a 64-byte line of
// each destination row, so every destination line is written whole while it
// is in the cache.
template <class T, uint32_t kN>
void transposeBlocks(const T* src, uint32_t width, uint32_t rows, uint32_t srcStride, T* dst, uint32_t dstStride) {
    using W = Word<kN * sizeof(T)>;
    constexpr size_t E = sizeof(T);
    constexpr uint32_t kGroup = 64 / E;
    const auto* s = reinterpret_cast<const uint8_t*>(src);
    auto* d = reinterpret_cast<uint8_t*>(dst);
    const uint32_t rowsN = rows / kN * kN, colsN = width / kN * kN;
    auto element = [&](uint32_t x, uint32_t y) {
        std::memcpy(d + size_t(x) * dstStride + y * E, s + size_t(y) * srcStride + x * E, E);
    };
    for (uint32_t y0 = 0; y0 < rowsN; y0 += kGroup) {
        const uint32_t y1 = std::min(rowsN, y0 + kGroup);
        for (uint32_t x = 0; x < colsN; x += kN) {
            for (uint32_t y = y0; y < y1; y += kN) {
                W v[kN];
                for (uint32_t r = 0; r < kN; ++r) v[r] = loadAt<W>(s + size_t(y + r) * srcStride + x * E);
                transposeWords<T, kN>(v);
                for (uint32_t k = 0; k < kN; ++k) storeAt<W>(d + size_t(x + k) * dstStride + y * E, v[k]);
            }
        }
        for (uint32_t x = colsN; x < width; ++x)
            for (uint32_t y = y0; y < y1; ++y) element(x, y);
    }
    for (uint32_t y = rowsN; y < rows; ++y)
        for (uint32_t x = 0; x < width; ++x) element(x, y);
}

// The kernels of the scalar paths: whole groups of 32 bytes' worth of rows
// by the vector blocks, the remaining columns and rows by the word blocks.
template <class T, uint32_t kN>
void transposeKernel(const T* src, uint32_t width, uint32_t rows, uint32_t srcStride, T* dst, uint32_t dstStride) {
    constexpr uint32_t E = sizeof(T), kGroupRows = 32 / E;
    const auto* s = reinterpret_cast<const uint8_t*>(src);
    auto* d = reinterpret_cast<uint8_t*>(dst);
    const uint32_t full = rows / kGroupRows * kGroupRows;
    const uint32_t cols = full ? transposeGroups(E, s, width, full / kGroupRows, srcStride, d, dstStride) : 0;
    if (cols < width)
        transposeBlocks<T, kN>(reinterpret_cast<const T*>(s + size_t(cols) * E), width - cols, full, srcStride,
                               reinterpret_cast<T*>(d + size_t(cols) * dstStride), dstStride);
    transposeBlocks<T, kN>(reinterpret_cast<const T*>(s + size_t(full) * srcStride), width, rows - full, srcStride,
                           reinterpret_cast<T*>(d + size_t(full) * E), dstStride);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// ---- reference forms ----

ORVIK_API void orvTransposeu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                               uint8_t* dst, uint32_t dstStride) {
    transposeElements<1>(src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API void orvTransposeu16C(const uint16_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                uint16_t* dst, uint32_t dstStride) {
    transposeElements<2>(src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API void orvTransposef32C(const float* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, float* dst,
                                uint32_t dstStride) {
    transposeElements<4>(src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API orvStatus orvTransposeRGB888u8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                          uint8_t* dst, uint32_t dstStride) {
    // The reference form takes its strides as given: 0 is no default here.
    ORV_CHECK(srcStride && dstStride, "orvTransposeRGB888u8C", ORV_BAD_ARGUMENT);
    if (!transposePlanes("orvTransposeRGB888u8C", src, srcWidth, srcHeight, srcStride, dst, dstStride, 3))
        return ORV_BAD_ARGUMENT;
    transposeElements<3>(src, srcWidth, srcHeight, srcStride, dst, dstStride);
    return ORV_SUCCESS;
}

// ---- scalar-unit kernels ----

ORVIK_API void transposeu8_asm(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                               uint32_t dstStride) {
    transposeKernel<uint8_t, 4>(src, width, rows, srcStride, dst, dstStride);
}

ORVIK_API void transposeu16_asm(const uint16_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint16_t* dst,
                                uint32_t dstStride) {
    transposeKernel<uint16_t, 4>(src, width, rows, srcStride, dst, dstStride);
}

ORVIK_API void transposef32_asm(const float* src, uint32_t width, uint32_t rows, uint32_t srcStride, float* dst,
                                uint32_t dstStride) {
    transposeKernel<uint32_t, 2>(reinterpret_cast<const uint32_t*>(src), width, rows, srcStride,
                                 reinterpret_cast<uint32_t*>(dst), dstStride);
}

ORVIK_API void transposeRGB888u8_asm(uint32_t srcStride, uint32_t dstStride, const uint8_t* src, uint32_t width,
                                     uint8_t* dst) {
    for (uint32_t x = 0; x + 4 <= width; x += 4) {
        uint8_t block[4][12];
        for (uint32_t r = 0; r < 4; ++r) std::memcpy(block[r], src + size_t(r) * srcStride + 3 * x, 12);
        for (uint32_t k = 0; k < 4; ++k) {
            uint8_t line[12];
            for (uint32_t r = 0; r < 4; ++r) std::memcpy(line + 3 * r, block[r] + 3 * k, 3);
            std::memcpy(dst + size_t(x + k) * dstStride, line, 12);
        }
    }
}

}  // extern "C"
