// Integral images: the C forms (the reference of every other path; entries
// at any byte address), the tilted recurrence, and the row kernels over the
// vector prefix rows.
#include "arith/integral/integral.h"

namespace orv {
namespace {

// Strides here count bytes, not entries, so rows may carry padding of any size. The widening to
// size_t comes before the multiply, so a row offset past 4 GiB does not wrap in 32 bits.
inline uint8_t* bytesAt(void* p, uint32_t y, uint32_t stride) { return static_cast<uint8_t*>(p) + size_t(y) * stride; }
inline const uint8_t* bytesAt(const void* p, uint32_t y, uint32_t stride) {
    return static_cast<const uint8_t*>(p) + size_t(y) * stride;
}

// Zero-border integral of `height` rows of `width` pixels at src into rows of
// (width + 1) u32 entries, entry = entry above + running sum of the row; the
// squares (u32) beside them when sq is not null.
void zeroBorderC(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, void* dst,
                 uint32_t dstStride, void* sq, uint32_t sqStride) {
    // Row 0 has to be zero before the main loop, which reads it as the row above the first source
    // row. It holds width + 1 entries, hence x <= width.
    for (uint32_t x = 0; x <= width; ++x) {
        storeAt<uint32_t>(static_cast<uint8_t*>(dst) + 4 * size_t(x), 0);
        if (sq) storeAt<uint32_t>(static_cast<uint8_t*>(sq) + 4 * size_t(x), 0);
    }
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = bytesAt(src, y, srcStride);
        // Source row y lands in integral row y + 1, so dst needs height + 1 rows, and they must be
        // formed top down: each one reads the row finished just before it.
        const uint8_t* above = bytesAt(dst, y, dstStride);
        uint8_t* row = bytesAt(dst, y + 1, dstStride);
        const uint8_t* aboveQ = sq ? bytesAt(sq, y, sqStride) : nullptr;
        uint8_t* rowQ = sq ? bytesAt(sq, y + 1, sqStride) : nullptr;
        // Both running sums restart on each row; what lies above comes in through the entry above.
        // Pixel rows {1, 2} and {3, 4} give integral rows {0, 1, 3} and {0, 4, 10}, the 10 being 3
        // above plus 3 + 4.
        uint32_t sum = 0, sumQ = 0;
        storeAt<uint32_t>(row, 0);
        if (rowQ) storeAt<uint32_t>(rowQ, 0);
        for (uint32_t x = 0; x < width; ++x) {
            sum += s[x];
            storeAt<uint32_t>(row + 4 * size_t(x + 1), loadAt<uint32_t>(above + 4 * size_t(x + 1)) + sum);
            if (rowQ) {
                // A square is at most 65025, so 66052 pixels of value 255 take an entry past 2^32.
                // Entries then wrap, but the four-corner difference of a box is still exact modulo
                // 2^32 as long as the box's own sum fits 32 bits.
                sumQ += uint32_t(s[x]) * s[x];
                storeAt<uint32_t>(rowQ + 4 * size_t(x + 1), loadAt<uint32_t>(aboveQ + 4 * size_t(x + 1)) + sumQ);
            }
        }
    }
}

// Zero-border integral of every step-th byte (from byte `first`) of `count`
// samples per row.
void zeroBorderStridedC(const uint8_t* src, uint32_t first, uint32_t step, uint32_t count, uint32_t rows,
                        uint32_t srcStride, void* dst, uint32_t dstStride) {
    for (uint32_t x = 0; x <= count; ++x) storeAt<uint32_t>(static_cast<uint8_t*>(dst) + 4 * size_t(x), 0);
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* s = bytesAt(src, y, srcStride) + first;
        const uint8_t* above = bytesAt(dst, y, dstStride);
        uint8_t* row = bytesAt(dst, y + 1, dstStride);
        // The left and above-left values stay in locals, both 0 at the border column, so a step
        // loads one entry from the row above and nothing from the row being written.
        uint32_t left = 0, aboveLeft = 0;
        storeAt<uint32_t>(row, 0);
        for (uint32_t x = 0; x < count; ++x) {
            const uint32_t up = loadAt<uint32_t>(above + 4 * size_t(x + 1));
            // With pixel rows {1, 2} and {3, 4}, the second row gives 1 + 0 - 0 + 3 = 4, then 3 +
            // 4 - 1 + 4 = 10. The subtraction may wrap in the middle without harm, as the
            // arithmetic is unsigned.
            left = up + left - aboveLeft + s[size_t(x) * step];  // above + left - above-left + pixel
            aboveLeft = up;
            storeAt<uint32_t>(row + 4 * size_t(x + 1), left);
        }
    }
}

// The output is tightly packed: N + 1 entries per row, so a stride of 52 bytes for N = 12 and 76
// for N = 18, and N + 1 rows in dst. A null dst2 leaves out the squares.
template <uint32_t N>
int32_t fixedPatchC(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint32_t patchX,
                    uint32_t patchY, uint32_t* dst, uint32_t* dst2) {
    return integratePatchu8C(src, srcWidth, srcHeight, srcStride, patchX, patchY, N, N, dst, 4 * (N + 1), dst2,
                             4 * (N + 1));
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// dst takes srcHeight + 1 rows of srcWidth + 1 entries, with dstStride in bytes. The null squares
// pointer turns off the second output.
ORVIK_API void orvIntegrateImageu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint32_t* dst, uint32_t dstStride) {
    zeroBorderC(src, srcWidth, srcHeight, srcStride, dst, dstStride, nullptr, 0);
}

ORVIK_API void orvIntegrateImageYCbCr420PseudoPlanaru8C(const uint8_t* srcY, const uint8_t* srcC, uint32_t srcWidth,
                                                        uint32_t srcHeight, uint32_t srcYStride, uint32_t srcCStride,
                                                        uint32_t* integralY, uint32_t* integralCb,
                                                        uint32_t* integralCr, uint32_t integralYStride,
                                                        uint32_t integralCbStride, uint32_t integralCrStride) {
    zeroBorderStridedC(srcY, 0, 1, srcWidth, srcHeight, srcYStride, integralY, integralYStride);
    // The two chroma components alternate byte by byte, so both passes read the same rows with
    // step 2 and differ only in the starting byte. The halves round down: a width of 5 gives 2
    // chroma samples per row.
    zeroBorderStridedC(srcC, 0, 2, srcWidth / 2, srcHeight / 2, srcCStride, integralCb, integralCbStride);
    zeroBorderStridedC(srcC, 1, 2, srcWidth / 2, srcHeight / 2, srcCStride, integralCr, integralCrStride);
}

ORVIK_API int32_t integratePatchu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint32_t patchX, uint32_t patchY, uint32_t patchW, uint32_t patchH,
                                    uint32_t* intgrl, uint32_t dstStride1, uint32_t* intgrlSqrd, uint32_t dstStride2) {
    // The patch is read exactly as given, without clamping, so the caller keeps patchX + patchW
    // and patchY + patchH inside the source. The sums start from zero at the patch corner; pixels
    // to its left or above do not enter. intgrlSqrd may be null.
    zeroBorderC(src + size_t(patchY) * srcStride + patchX, patchW, patchH, srcStride, intgrl, dstStride1, intgrlSqrd,
                dstStride2);
    return 0;
}

ORVIK_API int32_t orvIntegratePatchu8_v3C(const uint8_t* imgSrc, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint32_t patchX, uint32_t patchY, uint32_t patchW,
                                          uint32_t patchH, uint32_t* intgrlImgOut, uint32_t dstStride1,
                                          uint32_t* intgrlSqrdImgOut, uint32_t dstStride2) {
    return integratePatchu8C(imgSrc, srcWidth, srcHeight, srcStride, patchX, patchY, patchW, patchH, intgrlImgOut,
                             dstStride1, intgrlSqrdImgOut, dstStride2);
}

ORVIK_API int32_t orvIntegratePatchu8_v2C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint32_t patchX, uint32_t patchY, uint32_t patchW,
                                          uint32_t patchH, uint32_t* dst, uint32_t* dst2) {
    // The stride is derived from the patch width, so the caller's buffers hold patchH + 1 packed
    // rows of patchW + 1 entries.
    return integratePatchu8C(src, srcWidth, srcHeight, srcStride, patchX, patchY, patchW, patchH, dst,
                             4 * (patchW + 1), dst2, 4 * (patchW + 1));
}

ORVIK_API int32_t orvIntegratePatch12x12u8_v2C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                               uint32_t srcStride, uint32_t patchX, uint32_t patchY, uint32_t* dst,
                                               uint32_t* dst2) {
    return fixedPatchC<12>(src, srcWidth, srcHeight, srcStride, patchX, patchY, dst, dst2);
}

ORVIK_API int32_t orvIntegratePatch18x18u8_v2C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                               uint32_t srcStride, uint32_t patchX, uint32_t patchY, uint32_t* dst,
                                               uint32_t* dst2) {
    return fixedPatchC<18>(src, srcWidth, srcHeight, srcStride, patchX, patchY, dst, dst2);
}

// Yields only the two totals of the line, not running sums; n = 0 stores zero in both.
ORVIK_API void orvIntegrateImageLineu8C(const uint8_t* src, uint32_t n, uint32_t* sum, uint32_t* sumSq) {
    uint32_t s = 0, q = 0;
    for (uint32_t i = 0; i < n; ++i) {
        s += src[i];
        q += uint32_t(src[i]) * src[i];
    }
    *sum = s;
    *sumSq = q;
}

ORVIK_API const uint8_t* orvIntegrateImageLine64u8C(const uint8_t* src, uint16_t* sum, uint32_t* sumSq) {
    uint32_t s, q;
    // 64 pixels sum to at most 64 * 255 = 16320, so the narrowing to 16 bits below loses nothing.
    orvIntegrateImageLineu8C(src, 64, &s, &q);
    *sum = uint16_t(s);
    *sumSq = q;
    // The pointer just past the line lets a caller go on with the next 64 pixels.
    return src + 64;
}

// The tilted recurrence. Entries are formed modulo 2^32 and stored as the
// signed 32-bit values they read as.
ORVIK_API void tiltedIntegralu8s32(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                   int32_t* dst, uint32_t dstStride, uint32_t* buf) {
    // Between rows, buf[x] holds the diagonal sum that starts at pixel x of the latest row and
    // runs up and to the right. buf needs width entries, and at least 2 when the width is 1.
    const uint32_t w = width;
    auto T = [&](uint32_t y) { return bytesAt(dst, y, dstStride); };
    auto get = [](const uint8_t* row, uint32_t x) { return loadAt<uint32_t>(row + 4 * size_t(x)); };
    auto put = [](uint8_t* row, uint32_t x, uint32_t v) { storeAt<uint32_t>(row + 4 * size_t(x), v); };
    uint8_t* row0 = T(0);
    for (uint32_t x = 0; x <= w; ++x) put(row0, x, 0);
    if (!height) return;
    if (!w) {  // no columns: the zero border column only, as the zero-border integrals
        for (uint32_t y = 0; y < height; ++y) put(T(y + 1), 0, 0);
        return;
    }
    uint8_t* row1 = T(1);
    put(row1, 0, 0);
    for (uint32_t x = 0; x < w; ++x) {
        buf[x] = src[x];
        put(row1, x + 1, src[x]);
    }
    // The first-column step below reads buf[1] at any width. With a single column there is no
    // diagonal to the right, so that entry has to be 0 and stays so.
    if (w == 1) buf[1] = 0;
    for (uint32_t y = 1; y < height; ++y) {
        const uint8_t* s = src + size_t(y) * srcStride;
        const uint8_t* P = T(y);
        uint8_t* R = T(y + 1);
        uint32_t t0 = s[0], t1;
        // Columns 0 and 1 have no full set of neighbours to the left, so they are built from entry
        // 1 of the row above. With pixel rows {1, 2, 3} and {4, 5, 6}, the second row starts with
        // 1 and then 1 + 4 + 2 = 7.
        put(R, 0, get(P, 1));
        put(R, 1, get(P, 1) + t0 + buf[1]);
        uint32_t x = 1;
        for (; x + 1 < w; ++x) {
            // One buffer serves both rows because the write to buf[x - 1] trails the reads: buf[x]
            // and buf[x + 1] still belong to the previous row. t0 enters as pixel x - 1 and must
            // be used before it is reloaded. In the same example x = 1 gives 2 + 3 + 5 + 1 = 11.
            t1 = buf[x];
            buf[x - 1] = t1 + t0;
            t0 = s[x];
            put(R, x + 1, t1 + buf[x + 1] + t0 + get(P, x));
        }
        // The last column has no diagonal to its right, so the buf[x + 1] term drops out: 6 + 3 +
        // 2 = 11 in the example. Its new diagonal is the pixel alone.
        if (w > 1) {
            t1 = buf[x];
            buf[x - 1] = t1 + t0;
            t0 = s[x];
            put(R, x + 1, t0 + t1 + get(P, x));
            buf[x] = t0;
        }
    }
}

// ---- row kernels over the vector prefix rows ----

ORVIK_API void IntegrateHorizontal(const uint8_t* srcRow, uint32_t width, uint32_t* dstRow) {
    // With no row above, the leading entry is 0 and the width entries after it are plain running
    // sums of this row.
    zeroBorderRow(srcRow, width, nullptr, dstRow);
}

ORVIK_API void IntegrateHorizontal_align(const uint8_t* srcRow, uint32_t width, uint32_t* dstRow) {
    zeroBorderRow(srcRow, width, nullptr, dstRow);
}

ORVIK_API void IntegrateVertical(uint32_t* row, int32_t columns, uint32_t strideElems, uint32_t rows) {
    // The test has to come before the cast, which would turn -1 into 4294967295 columns.
    if (columns <= 0) return;
    // Rows are added top down, so each takes in a row that is already accumulated; this turns
    // horizontal sums into a full integral. The row before the first must be readable, and the
    // stride counts entries, not bytes.
    for (uint32_t r = 0; r < rows; ++r, row += strideElems) addRow(row, row - strideElems, uint32_t(columns));
}

ORVIK_API void iimg_intgImg(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint32_t* dst,
                            uint32_t dstStride) {
    // Row 0 of dst is read but not cleared here: the caller supplies it, and its values, the
    // leading entry included, carry down into the rows below.
    for (uint32_t y = 0; y < height; ++y)
        zeroBorderRow(src + size_t(y) * srcStride, width, reinterpret_cast<const uint32_t*>(bytesAt(dst, y, dstStride)),
                      reinterpret_cast<uint32_t*>(bytesAt(dst, y + 1, dstStride)));
}

ORVIK_API void iimg_intgImg16(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint16_t* dst,
                              uint32_t dstStride) {
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = src + size_t(y) * srcStride;
        const uint8_t* above = bytesAt(dst, y, dstStride);
        uint8_t* row = bytesAt(dst, y + 1, dstStride);
        // Entries are kept modulo 2^16: 258 pixels of 255 sum to 65790 and store as 254. A box
        // difference taken modulo 2^16 is exact for boxes of up to 257 pixels, since 257 * 255 =
        // 65535.
        uint16_t sum = 0;
        storeAt<uint16_t>(row, loadAt<uint16_t>(above));
        for (uint32_t x = 0; x < width; ++x) {
            sum = uint16_t(sum + s[x]);
            storeAt<uint16_t>(row + 2 * size_t(x + 1), uint16_t(loadAt<uint16_t>(above + 2 * size_t(x + 1)) + sum));
        }
    }
}

ORVIK_API void iimg_IntegrateImageAddBorder(const uint8_t* src, uint32_t width, uint32_t height, uint32_t* dst) {
    // The border row must be zero before the call, which accumulates onto it. Source rows are
    // packed at width bytes and integral rows at width + 1 entries.
    for (uint32_t x = 0; x <= width; ++x) storeAt<uint32_t>(dst + x, 0);
    iimg_intgImg(src, width, height, width, dst, 4 * (width + 1));
}

}  // extern "C"

namespace {

void integrateTwoRows(const uint8_t* src, uint32_t widthAndFlag, uint32_t srcStride, uint32_t* dst,
                      uint32_t dstStrideElems, uint32_t* carry, bool accumulate) {
    // The low 24 bits are the width; a nonzero top byte asks for one row instead of two.
    // 0x01000040 means one row of 64 pixels, 0x40 two rows of 64.
    const uint32_t width = widthAndFlag & 0xFFFFFF;
    const uint32_t rows = widthAndFlag >> 24 ? 1 : 2;
    for (uint32_t r = 0; r < rows; ++r) {
        uint32_t* out = dst + size_t(r) * dstStrideElems;
        // When accumulating, the second row stands on the first one just written, and the first on
        // the row one stride before dst, which must already hold its integral.
        const uint32_t* above = accumulate ? out - dstStrideElems : nullptr;
        storeAt<uint32_t>(out, above ? loadAt<uint32_t>(above) : 0u);
        const uint32_t total = prefixRow(src + size_t(r) * srcStride, width, above ? above + 1 : nullptr, out + 1, 0);
        // The carry is the sum of the row's own pixels, without the row above, in both modes. A
        // one-row call leaves carry[1] untouched.
        if (carry) carry[r] = total;
    }
}

}  // namespace

extern "C" {

ORVIK_API void IntegrateRow(const uint8_t* src, uint32_t widthAndFlag, uint32_t srcStride, uint32_t* dst,
                            uint32_t dstStrideElems, uint32_t* carry) {
    integrateTwoRows(src, widthAndFlag, srcStride, dst, dstStrideElems, carry, false);
}

ORVIK_API void IntegrateRowAcc(const uint8_t* src, uint32_t widthAndFlag, uint32_t srcStride, uint32_t* dst,
                               uint32_t dstStrideElems, uint32_t* carry) {
    integrateTwoRows(src, widthAndFlag, srcStride, dst, dstStrideElems, carry, true);
}

ORVIK_API void integratePatchu8u64_firstRow(const uint8_t* src, uint32_t width, uint32_t* dst, uint64_t* dst2) {
    // There is no border column in this layout: dst[0] is already the first pixel and dst2[0] its
    // square, with width entries in each row.
    prefixRowSq(src, width, nullptr, dst, static_cast<const uint64_t*>(nullptr), dst2);
}

ORVIK_API void integratePatchu8u64_asm(const uint8_t* src, uint32_t width, uint32_t* dst, uint64_t* dst2,
                                       uint32_t srcStride, uint32_t dstStrideElems, uint32_t dst2StrideElems) {
    // Row 1 reads what row 0 has just stored, so the order matters. The rows one stride before dst
    // and dst2 must be filled in beforehand. srcStride counts bytes, while the other two strides
    // count entries.
    for (uint32_t r = 0; r < 2; ++r) {
        uint32_t* s = dst + size_t(r) * dstStrideElems;
        uint64_t* q = dst2 + size_t(r) * dst2StrideElems;
        prefixRowSq(src + size_t(r) * srcStride, width, s - dstStrideElems, s, q - dst2StrideElems, q);
    }
}

ORVIK_API void integratePatchu8u64_lastRow(const uint8_t* src, uint32_t widthMinus1, uint32_t* dst, uint64_t* dst2,
                                           const uint32_t* dstAbove, const uint64_t* dst2Above) {
    // The argument is one less than the pixel count, so 0 still handles one pixel. Widening before
    // the addition keeps the largest value from wrapping to 0.
    prefixRowSq(src, size_t(widthMinus1) + 1, dstAbove, dst, dst2Above, dst2);
}

ORVIK_API void iimgPatch_line(const uint8_t* srcRow, uint32_t patchW, uint32_t* dstRow, uint32_t* dstSqRow) {
    // The border entries are stored here because the prefix kernel starts at entry 1; both rows
    // hold patchW + 1 entries.
    storeAt<uint32_t>(dstRow, 0);
    storeAt<uint32_t>(dstSqRow, 0);
    prefixRowSq(srcRow, patchW, nullptr, dstRow + 1, static_cast<const uint32_t*>(nullptr), dstSqRow + 1);
}

ORVIK_API void iimg_IntegratePatchAddBorder(const uint8_t* patchOrigin, uint32_t patchW, uint32_t patchH,
                                            uint32_t srcStride, uint32_t* intgrlRow1, uint32_t* intgrlSqrdRow1,
                                            uint32_t dstStride1, uint32_t dstStride2) {
    for (uint32_t y = 0; y < patchH; ++y) {
        uint32_t* s = reinterpret_cast<uint32_t*>(bytesAt(intgrlRow1, y, dstStride1));
        uint32_t* q = reinterpret_cast<uint32_t*>(bytesAt(intgrlSqrdRow1, y, dstStride2));
        // The pointers passed in are the first rows below the border, so the border rows lie one
        // byte stride before them and must be set by the caller. Both outputs are required here,
        // squares included.
        const uint32_t* sa = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(s) - dstStride1);
        const uint32_t* qa = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(q) - dstStride2);
        // The left border is copied from the row above rather than zeroed, so the value in the
        // border row's first entry runs down the whole column.
        storeAt<uint32_t>(s, loadAt<uint32_t>(sa));
        storeAt<uint32_t>(q, loadAt<uint32_t>(qa));
        prefixRowSq(patchOrigin + size_t(y) * srcStride, patchW, sa + 1, s + 1, qa + 1, q + 1);
    }
}

}  // extern "C"
