// Bitwise logic: the C forms (the reference of every path) and the
// scalar-unit block kernels.
#include <cstdint>

#include "bitwise.h"
#include "orv_check.h"
#include "orv_elementwise.h"

namespace orv {
namespace {

// ---- C forms ----

struct BitAndOp {
    // Both bytes promote to int and the result narrows back on return. The AND of two bytes fits a
    // byte, so nothing is lost: 0xF0 & 0x3C gives 0x30.
    uint8_t operator()(uint8_t a, uint8_t b) const { return a & b; }
};
struct BitXorOp {
    uint8_t operator()(uint8_t a, uint8_t b) const { return a ^ b; }
};
struct BitNotOp {  // of the first operand
    // The complement is taken on the promoted int, so the cast has to drop the upper bits: 0x0F
    // becomes 0xFFFFFFF0 and then 0xF0. The unnamed second operand lets the functor fit the
    // two-source binaryRows.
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
    // Without a mask the work is a plain two-source OR. Returning here keeps the loop below from
    // reading mask[x] through a null pointer; maskStride then plays no part.
    if (!mask) {
        binaryRows<T>(a, b, n, rows, srcStride, srcStride, d, dstStride, BitOrOp<T>{});
        return;
    }
    // Strides are in bytes, so the rows are walked with byte pointers whatever T is.
    const uint8_t* pa = bytes(a);
    const uint8_t* pb = bytes(b);
    uint8_t* pd = bytes(d);
    // The mask moves by its own stride because it holds one byte per element: a row of 10 uint32_t
    // elements has 40 source bytes but 10 mask bytes.
    for (uint32_t y = 0; y < rows; ++y, pa += srcStride, pb += srcStride, pd += dstStride, mask += maskStride)
        for (uint32_t x = 0; x < n; ++x) {
            // The element index becomes a byte offset, so element 3 of a uint32_t row is read at
            // byte 12.
            const T v = T(loadAt<T>(pa + x * sizeof(T)) | loadAt<T>(pb + x * sizeof(T)));
            // The mask byte becomes a full-width bit mask without a branch. A mask byte of 2
            // compares as 1, and T(0 - 1) is all ones, which keeps v; a byte of 0 gives 0 and
            // clears it. The comparison is needed so that every non-zero byte selects the whole
            // element rather than some of its bits.
            storeAt<T>(pd + x * sizeof(T), T(v & T(0 - T(mask[x] != 0))));  // both loads unconditional
        }
}

// ---- scalar-unit block kernels ----

// A block of rows of one row function; strides in bytes (a null mask keeps
// its null row).
template <class Row>
void blockRows(uint32_t rows, const void* a, uint32_t aStride, const void* b, uint32_t bStride, const uint8_t* m,
               uint32_t mStride, void* d, uint32_t dStride, Row row) {
    const uint8_t* pa = bytes(a);
    const uint8_t* pb = bytes(b);
    uint8_t* pd = bytes(d);
    // The row pointers advance by their own strides after each call. A null mask is passed on as
    // null for each row, since adding a stride to it would make it look like a real one. With rows
    // at 0 the row function is not called.
    for (uint32_t y = 0; y < rows; ++y, pa += aStride, pb += bStride, pd += dStride, m = m ? m + mStride : m)
        row(pa, pb, m, pd);
}

// These casts select the uint32_t overload of orMaskedRow for data that blockRows carries as
// bytes.
const uint32_t* as32(const uint8_t* p) { return reinterpret_cast<const uint32_t*>(p); }
uint32_t* as32(uint8_t* p) { return reinterpret_cast<uint32_t*>(p); }

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// ---- scalar-unit block kernels ----
// On this host the scalar unit runs the dispatched vector rows.

ORVIK_API void BitWiseAnd(const uint8_t* src1, uint32_t width, uint32_t rows, uint32_t src1Stride,
                          const uint8_t* src2, uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
    // No mask is used, so a null one with stride 0 goes in and the lambda ignores that argument.
    // The lambda holds width by reference, which works because blockRows makes its calls before it
    // returns.
    blockRows(rows, src1, src1Stride, src2, src2Stride, nullptr, 0, dst, dstStride,
              [&](const uint8_t* a, const uint8_t* b, const uint8_t*, uint8_t* d) { andRow(a, b, width, d); });
}

ORVIK_API void BitWiseXor(const uint8_t* src1, uint32_t width, uint32_t rows, uint32_t src1Stride,
                          const uint8_t* src2, uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
    blockRows(rows, src1, src1Stride, src2, src2Stride, nullptr, 0, dst, dstStride,
              [&](const uint8_t* a, const uint8_t* b, const uint8_t*, uint8_t* d) { xorRow(a, b, width, d); });
}

ORVIK_API void BitWiseNot(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                          uint32_t dstStride) {
    // The source is passed twice to give blockRows a valid second pointer to advance; the lambda
    // ignores it.
    blockRows(rows, src, srcStride, src, srcStride, nullptr, 0, dst, dstStride,
              [&](const uint8_t* a, const uint8_t*, const uint8_t*, uint8_t* d) { notRow(a, width, d); });
}

// A byte-wise OR is the 32-bit OR: the s32 kernel ORs 4 * width bytes.
ORVIK_API void BitwiseOru8ZNoMaskAligned(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t rows,
                                         uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    // An unaligned pointer or stride ends the call with dst unwritten, and the void return carries
    // no sign of it.
    if (!allAligned(8, src1, src2, dst, srcStride, dstStride)) return;
    blockRows(rows, src1, srcStride, src2, srcStride, nullptr, 0, dst, dstStride,
              [&](const uint8_t* a, const uint8_t* b, const uint8_t*, uint8_t* d) { orRow(a, b, width, d); });
}

ORVIK_API void BitwiseOrs32ZNoMaskAligned(const int32_t* src1, const int32_t* src2, uint32_t width, uint32_t rows,
                                          uint32_t srcStride, int32_t* dst, uint32_t dstStride) {
    if (!allAligned(8, src1, src2, dst, srcStride, dstStride)) return;
    // width counts 32-bit elements here while orRow counts bytes: 3 elements are 12 bytes. The
    // product is 32-bit, so width has to stay below 2^30.
    blockRows(rows, src1, srcStride, src2, srcStride, nullptr, 0, dst, dstStride,
              [&](const uint8_t* a, const uint8_t* b, const uint8_t*, uint8_t* d) { orRow(a, b, 4 * width, d); });
}

ORVIK_API void BitwiseOru8ZMaskAligned(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t rows,
                                       uint32_t srcStride, uint8_t* dst, uint32_t dstStride, const uint8_t* mask,
                                       uint32_t maskStride) {
    // The mask has to be a real one here, because the vector row loads it without a null test; the
    // C form orvBitwiseOru8C is the one that accepts null.
    blockRows(rows, src1, srcStride, src2, srcStride, mask, maskStride, dst, dstStride,
              [&](const uint8_t* a, const uint8_t* b, const uint8_t* m, uint8_t* d) { orMaskedRow(a, b, m, width, d); });
}

ORVIK_API void BitwiseOrs32ZMaskAligned(const int32_t* src1, const int32_t* src2, uint32_t width, uint32_t rows,
                                        uint32_t srcStride, int32_t* dst, uint32_t dstStride, const uint8_t* mask,
                                        uint32_t maskStride) {
    blockRows(rows, src1, srcStride, src2, srcStride, mask, maskStride, dst, dstStride,
              [&](const uint8_t* a, const uint8_t* b, const uint8_t* m, uint8_t* d) {
                  // width stays an element count in the masked form, since orMaskedRow takes
                  // elements and reads one mask byte for each.
                  orMaskedRow(as32(a), as32(b), m, width, as32(d));
              });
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
    // The int32_t data is processed as uint32_t: OR gives the same bits, and the all-ones mask is
    // then built in unsigned arithmetic, where 0 - 1 wraps by definition.
    orMaskedRows<uint32_t>(src1, src2, mask, width, height, srcStride, maskStride, dst, dstStride);
}

}  // extern "C"
