// Bitwise logic: the C forms (the reference of every path) and the
// scalar-unit block kernels.
#include <cstddef>
#include <cstdint>

#include "orv_check.h"
#include "orv_elementwise.h"
#include "orvik/arith/bitwise.h"

namespace orv {
namespace {

// ---- C forms ----

struct BitAndOp {
    uint8_t operator()(uint8_t a, uint8_t b) const { return a & b; }
};
struct BitXorOp {
    uint8_t operator()(uint8_t a, uint8_t b) const { return a ^ b; }
};
struct BitNotOp {  // of the first operand
    uint8_t operator()(uint8_t a, uint8_t) const { return uint8_t(~a); }
};
template <class T>
struct BitOrOp {
    T operator()(T a, T b) const { return a | b; }
};

// d = a | b where the element's mask byte is non-zero, else 0, over `rows`
// rows of `n` elements of T; both sources share one stride; a null mask
// selects every element. Strides in bytes.
template <class T>
void orMaskedRows(const void* a, const void* b, const uint8_t* mask, uint32_t n, uint32_t rows, uint32_t srcStride,
                  uint32_t maskStride, void* d, uint32_t dstStride) {
    if (!mask) {
        binaryRows<T>(a, b, n, rows, srcStride, srcStride, d, dstStride, BitOrOp<T>{});
        return;
    }
    const uint8_t* pa = bytes(a);
    const uint8_t* pb = bytes(b);
    uint8_t* pd = bytes(d);
    for (uint32_t y = 0; y < rows; ++y, pa += srcStride, pb += srcStride, pd += dstStride, mask += maskStride)
        for (uint32_t x = 0; x < n; ++x) {
            const T v = T(loadAt<T>(pa + x * sizeof(T)) | loadAt<T>(pb + x * sizeof(T)));
            storeAt<T>(pd + x * sizeof(T), T(v & T(0 - T(mask[x] != 0))));  // both loads unconditional
        }
}

// ---- scalar-unit rows ----
// The scalar unit works in 8-byte words: a row's whole words, then its last
// bytes (or elements) one at a time, so exactly the row is read and written
// and the destination may be the first source.

struct WordAnd {
    uint64_t operator()(uint64_t a, uint64_t b) const { return a & b; }
};
struct WordXor {
    uint64_t operator()(uint64_t a, uint64_t b) const { return a ^ b; }
};
struct WordOr {
    uint64_t operator()(uint64_t a, uint64_t b) const { return a | b; }
};
struct WordNot {  // of the first operand
    uint64_t operator()(uint64_t a, uint64_t) const { return ~a; }
};

template <class Op>
void wordRow(const uint8_t* a, const uint8_t* b, size_t n, uint8_t* d, Op op) {
    size_t x = 0;
    for (; x + 8 <= n; x += 8) storeAt<uint64_t>(d + x, op(loadAt<uint64_t>(a + x), loadAt<uint64_t>(b + x)));
    for (; x < n; ++x) d[x] = uint8_t(op(a[x], b[x]));
}

// All ones in every element of the word whose mask byte is not 0 (the word
// holds 8 / sizeof(T) elements).
template <class T>
uint64_t wordMask(const uint8_t* m) {
    if constexpr (sizeof(T) == 1) {
        constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
        const uint64_t w = loadAt<uint64_t>(m);
        const uint64_t top = ((w & kLow7) + kLow7) | w;  // each byte's top bit: byte != 0
        return (top >> 7 & 0x0101010101010101ull) * 0xFF;
    } else {
        return (m[0] ? 0x00000000FFFFFFFFull : 0) | (m[1] ? 0xFFFFFFFF00000000ull : 0);
    }
}

// d = a | b where the mask byte of the element is not 0, else 0, over n
// elements of T.
template <class T>
void orMaskedWordRow(const uint8_t* a, const uint8_t* b, const uint8_t* m, size_t n, uint8_t* d) {
    constexpr size_t kPerWord = 8 / sizeof(T);
    size_t x = 0;
    for (; x + kPerWord <= n; x += kPerWord) {
        const size_t at = x * sizeof(T);
        storeAt<uint64_t>(d + at, (loadAt<uint64_t>(a + at) | loadAt<uint64_t>(b + at)) & wordMask<T>(m + x));
    }
    for (; x < n; ++x) {
        const size_t at = x * sizeof(T);
        storeAt<T>(d + at, T((loadAt<T>(a + at) | loadAt<T>(b + at)) & T(0 - T(m[x] != 0))));
    }
}

// A block of rows of one row function; strides in bytes.
template <class Row>
void blockRows(uint32_t rows, const uint8_t* a, uint32_t aStride, const uint8_t* b, uint32_t bStride,
               const uint8_t* m, uint32_t mStride, uint8_t* d, uint32_t dStride, Row row) {
    for (uint32_t y = 0; y < rows; ++y, a += aStride, b += bStride, m += mStride, d += dStride) row(a, b, m, d);
}

template <class Op>
void wordBlock(uint32_t bytes, uint32_t rows, const void* a, uint32_t aStride, const void* b, uint32_t bStride,
               void* d, uint32_t dStride, Op op) {
    blockRows(rows, orv::bytes(a), aStride, orv::bytes(b), bStride, nullptr, 0, orv::bytes(d), dStride,
              [&](const uint8_t* ra, const uint8_t* rb, const uint8_t*, uint8_t* rd) {
                  wordRow(ra, rb, bytes, rd, op);
              });
}

template <class T>
void orMaskedBlock(uint32_t n, uint32_t rows, const void* a, const void* b, uint32_t srcStride, const uint8_t* mask,
                   uint32_t maskStride, void* d, uint32_t dstStride) {
    blockRows(rows, orv::bytes(a), srcStride, orv::bytes(b), srcStride, mask, maskStride, orv::bytes(d), dstStride,
              [&](const uint8_t* ra, const uint8_t* rb, const uint8_t* rm, uint8_t* rd) {
                  orMaskedWordRow<T>(ra, rb, rm, n, rd);
              });
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// ---- scalar-unit block kernels ----

ORVIK_API void BitWiseAnd(const uint8_t* src1, uint32_t width, uint32_t rows, uint32_t src1Stride,
                          const uint8_t* src2, uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
    wordBlock(width, rows, src1, src1Stride, src2, src2Stride, dst, dstStride, WordAnd{});
}

ORVIK_API void BitWiseXor(const uint8_t* src1, uint32_t width, uint32_t rows, uint32_t src1Stride,
                          const uint8_t* src2, uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
    wordBlock(width, rows, src1, src1Stride, src2, src2Stride, dst, dstStride, WordXor{});
}

ORVIK_API void BitWiseNot(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                          uint32_t dstStride) {
    wordBlock(width, rows, src, srcStride, src, srcStride, dst, dstStride, WordNot{});
}

ORVIK_API void BitwiseOru8ZNoMaskAligned(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t rows,
                                         uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    if (allAligned(8, src1, src2, dst, srcStride, dstStride))
        wordBlock(width, rows, src1, srcStride, src2, srcStride, dst, dstStride, WordOr{});
}

ORVIK_API void BitwiseOrs32ZNoMaskAligned(const int32_t* src1, const int32_t* src2, uint32_t width, uint32_t rows,
                                          uint32_t srcStride, int32_t* dst, uint32_t dstStride) {
    // A byte-wise OR is the 32-bit OR.
    if (allAligned(8, src1, src2, dst, srcStride, dstStride))
        wordBlock(4 * width, rows, src1, srcStride, src2, srcStride, dst, dstStride, WordOr{});
}

ORVIK_API void BitwiseOru8ZMaskAligned(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t rows,
                                       uint32_t srcStride, uint8_t* dst, uint32_t dstStride, const uint8_t* mask,
                                       uint32_t maskStride) {
    orMaskedBlock<uint8_t>(width, rows, src1, src2, srcStride, mask, maskStride, dst, dstStride);
}

ORVIK_API void BitwiseOrs32ZMaskAligned(const int32_t* src1, const int32_t* src2, uint32_t width, uint32_t rows,
                                        uint32_t srcStride, int32_t* dst, uint32_t dstStride, const uint8_t* mask,
                                        uint32_t maskStride) {
    orMaskedBlock<uint32_t>(width, rows, src1, src2, srcStride, mask, maskStride, dst, dstStride);
}

// ---- C forms ----

ORVIK_API void orvBitwiseAndu8C(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                const uint8_t* src2, uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
    binaryRows<uint8_t>(src1, src2, width, height, src1Stride, src2Stride, dst, dstStride, BitAndOp{});
}

ORVIK_API void orvBitwiseXoru8C(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                const uint8_t* src2, uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
    binaryRows<uint8_t>(src1, src2, width, height, src1Stride, src2Stride, dst, dstStride, BitXorOp{});
}

ORVIK_API void orvBitwiseNotu8C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                uint8_t* dst, uint32_t dstStride) {
    binaryRows<uint8_t>(src, src, width, height, srcStride, srcStride, dst, dstStride, BitNotOp{});
}

ORVIK_API void orvBitwiseOru8C(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t height,
                               uint32_t srcStride, uint8_t* dst, uint32_t dstStride, const uint8_t* mask,
                               uint32_t maskStride) {
    orMaskedRows<uint8_t>(src1, src2, mask, width, height, srcStride, maskStride, dst, dstStride);
}

ORVIK_API void orvBitwiseOrs32C(const int32_t* src1, const int32_t* src2, uint32_t width, uint32_t height,
                                uint32_t srcStride, int32_t* dst, uint32_t dstStride, const uint8_t* mask,
                                uint32_t maskStride) {
    orMaskedRows<uint32_t>(src1, src2, mask, width, height, srcStride, maskStride, dst, dstStride);
}

}  // extern "C"
