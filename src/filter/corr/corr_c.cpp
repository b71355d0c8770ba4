// Correlation and convolution: the C forms, pixel by pixel from the
// definitions, and the scalar-unit kernels. The kernels read exactly the
// pixels their outputs need (the zero taps of padded kernels are not
// applied to pixels beyond them) and write exactly their outputs.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "filter/corr/corr.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"

// Computes integer and float image correlations and convolutions, either by plain loops or by
// handing rows to the vector window sums. The plain loops mostly gather one output row in stack
// chunks of kChunk unsigned 32-bit sums, so overflow wraps modulo 2^32, and then finish each sum
// by a shift with saturation or by Q15 rounding. The convolutions first build a bordered copy of
// the image and run the kernel over it back to front; the separable filter runs a column pass into
// an intermediate image and then a row pass that leaves out taps beyond the edge. Several exported
// kernels handle two source rows at once and store the result transposed, the two rows side by
// side.
ORV_LOG_FILE("orvikFilterZ");

namespace orv {
namespace {

// Outputs accumulated at once on the stack.
constexpr uint32_t kChunk = 256;

// Destination steps are given in bytes, so an address need not be a multiple of sizeof(T); memcpy
// stores the value there without an aligned or type-punned write.
template <class T>
inline void storeAt(uint8_t* p, T v) { std::memcpy(p, &v, sizeof v); }
inline uint8_t* bytes(void* p) { return static_cast<uint8_t*>(p); }

// acc[p] += sum over i < rows, j < cols of k[i*kStride + j] * src(i, p + j),
// p < cnt: the window sums of cnt consecutive positions.
template <class K, class S>
void windowAcc(const K* k, uint32_t kStride, uint32_t rows, uint32_t cols, const S* src, uint32_t srcStride,
               uint32_t cnt, uint32_t* acc) {
    // Adds to acc without clearing it, so callers zero the first cnt entries. Each row is read
    // from src up to column cnt + cols - 2. With rows = 1 the strides play no part, which is why
    // the one-dimensional callers pass 0.
    for (uint32_t i = 0; i < rows; ++i) {
        const S* row = rowAt(src, i, srcStride);
        for (uint32_t j = 0; j < cols; ++j) {
            // Sign-extended first and then made unsigned, so the product wraps instead of
            // overflowing a signed type. A tap of -1 on a pixel of 2 adds 0xFFFFFFFE, which reads
            // back as -2.
            const uint32_t t = uint32_t(int32_t(k[size_t(i) * kStride + j]));
            const S* p = row + j;
            // The innermost loop runs over output positions, not taps: one tap is spread over the
            // whole chunk before the next is loaded.
            for (uint32_t q = 0; q < cnt; ++q) acc[q] += t * uint32_t(int32_t(p[q]));
        }
    }
}

// count outputs of one row of an integer NxN correlation: windows from src
// one column apart, kernel rows kStride apart, shifted and saturated.
template <class T>
void corrRowC(const int8_t* k, uint32_t kStride, uint32_t n, const uint8_t* src, uint32_t srcStride, T* dst,
              int32_t shift, uint32_t count) {
    uint32_t acc[kChunk];
    // A count of 600 is done as chunks of 256, 256 and 88. The chunk offset moves source and
    // destination together, so the split does not show in the result.
    for (uint32_t c0 = 0; c0 < count; c0 += kChunk) {
        const uint32_t cnt = std::min(kChunk, count - c0);
        std::fill(acc, acc + cnt, 0u);
        windowAcc(k, kStride, n, n, src + c0, srcStride, cnt, acc);
        // Rounding comes before the clamp: with shift 4 a sum of 40 gives (40 + 8) >> 4 = 3. A
        // negative shift multiplies instead, modulo 2^32, and the clamp sees only the wrapped
        // value.
        for (uint32_t q = 0; q < cnt; ++q) dst[c0 + q] = satTo<T>(corrShift(acc[q], shift));
    }
}

// The same by the vector window sums (the kernels).
template <class T>
void corrRow(const int8_t* k, uint32_t kStride, uint32_t n, const uint8_t* src, uint32_t srcStride, T* dst,
             int32_t shift, uint32_t count) {
    // The size of T picks the finish: one byte saturates to u8, otherwise to s16. Kernel rows are
    // kStride taps apart, but only the first n of each are applied, so padding taps are skipped.
    windowU8(k, 1, kStride, 1, n, n, src, srcStride, count, sizeof(T) == 1 ? WinFinish::U8 : WinFinish::S16, shift, dst);
}

// Integer NxN correlation over the interior only. The outer n/2 rows and columns of dst keep what
// they held, and an image without a single interior pixel is a success that writes nothing.
template <class T>
uint32_t corrNxNC(const int8_t* knl, uint32_t n, int32_t shift, const uint8_t* src, uint32_t w, uint32_t h,
                  uint32_t srcStride, T* dst, uint32_t dstStride) {
    const uint32_t r = n / 2;
    // Evaluated in 64 bits so that no sum wraps. Passing it also guarantees that h - r and w - 2 *
    // r below stay positive.
    if (uint64_t(w) < 2ull * r + 1 || uint64_t(h) < 2ull * r + 1) return 0;
    // The window for output (y, x) starts at (y - r, x - r). For n = 5 it is centred; for n = 4, r
    // is 2 and it covers rows y - 2 to y + 1, one fewer after the pixel than before it.
    for (uint32_t y = r; y < h - r; ++y)
        corrRowC(knl, n, n, rowAt(src, y - r, srcStride), srcStride, rowAt(dst, y, dstStride) + r, shift, w - 2 * r);
    return 0;
}

// Full-size convolution: every pixel of dst is written, since the border supplies what windows at
// the edge need. Returns 5, with dst untouched, when the bordered copy is too large or cannot be
// allocated, and 0 otherwise.
template <class T>
uint32_t convolveMxNC(const int16_t* kernel, uint32_t m, uint32_t n, int32_t shift, const uint8_t* src, uint32_t w,
                      uint32_t h, uint32_t srcStride, T* dst, uint32_t dstStride, orvBorderType borderType,
                      uint32_t borderValue) {
    // m & ~1u equals 2 * (m / 2), so both m = 4 and m = 5 add four columns. This pitch has to
    // match the one iorvFilterPadBorderu8C writes with, or the rows read below would be skewed.
    const uint64_t pitch = uint64_t(w) + (m & ~1u), rows = uint64_t(h) + (n & ~1u);
    // The block size is passed as 32 bits; a larger product would be truncated and the copy would
    // overrun the block.
    if (pitch * rows > UINT32_MAX) return 5;
    ScopedBlock pad(uint32_t(pitch * rows), 16);
    if (!pad) return 5;
    iorvFilterPadBorderu8C(src, w, h, srcStride, pad.get(), m, n, borderType, borderValue);
    // The reversed kernel, applied as a correlation.
    uint32_t acc[kChunk];
    for (uint32_t y = 0; y < h; ++y) {
        T* out = rowAt(dst, y, dstStride);
        for (uint32_t c0 = 0; c0 < w; c0 += kChunk) {
            const uint32_t cnt = std::min(kChunk, w - c0);
            std::fill(acc, acc + cnt, 0u);
            for (uint32_t i = 0; i < n; ++i) {
                // The image sits at row n / 2, column m / 2 of the copy, so a window starting at
                // padded row y, column c0 + q already surrounds output pixel (y, c0 + q) and no
                // offset has to be subtracted.
                const uint8_t* row = pad.get() + size_t(y + i) * pitch + c0;
                for (uint32_t j = 0; j < m; ++j) {
                    // Both indices run backwards: in a 3x3 kernel the window's top left pixel
                    // meets kernel[8] and its bottom right pixel kernel[0].
                    const uint32_t t = uint32_t(int32_t(kernel[size_t(n - 1 - i) * m + (m - 1 - j)]));
                    for (uint32_t q = 0; q < cnt; ++q) acc[q] += t * row[q + j];
                }
            }
            for (uint32_t q = 0; q < cnt; ++q) out[c0 + q] = satTo<T>(corrShift(acc[q], shift));
        }
    }
    return 0;
}

// Runs over an image that already has its border, src being the top left pixel of the first
// window. Taps are applied in stored order with npad per row, padding included, so a true
// convolution needs a kernel reversed by the caller. Only whole groups of four columns are
// written: width 10 gives 8. The rows read go n - 1 beyond the last output row.
template <class T>
void convMxN(const uint8_t* src, uint32_t width, const int16_t* kernel, uint32_t npad, uint32_t n, T* dst,
             int32_t shift, uint32_t srcStride, uint32_t height, uint32_t dstStride) {
    for (uint32_t y = 0; y < height; ++y)
        windowU8(kernel, 2, npad, 1, n, npad, rowAt(src, y, srcStride), srcStride, width / 4 * 4,
                 sizeof(T) == 1 ? WinFinish::U8 : WinFinish::S16, shift, rowAt(dst, y, dstStride));
}

// The 1-D correlations of the convBy kernels, stored transposed.
template <class S, bool Sat>
void convBy(const S* src, uint32_t count, uint32_t srcStride, uint32_t numTaps, int16_t* dst, uint32_t dstStep,
            const int16_t* kernel, uint32_t rows) {
    // Source row o becomes column o of the output and position p becomes its row, dstStep bytes
    // apart. Each row is read up to pixel count + numTaps - 2.
    for (uint32_t o = 0; o < rows; ++o) {
        const S* s = rowAt(src, o, srcStride);
        for (uint32_t p = 0; p < count; ++p) {
            uint32_t sum = 0;
            for (uint32_t t = 0; t < numTaps; ++t) sum += uint32_t(int32_t(kernel[t])) * uint32_t(int32_t(s[p + t]));
            // The whole 32-bit sum is formed first and narrowed once. A sum of 40000 becomes 32767
            // when saturating and -25536 when wrapping.
            const int16_t v = Sat ? satS16(int32_t(sum)) : int16_t(sum);
            storeAt(bytes(dst) + size_t(p) * dstStep + 2 * o, v);
        }
    }
}

// Two adjacent output rows of 8 * groups pixels each, the second from windows one source row
// lower. The kernel rows are padded to a multiple of four taps: n = 5 is stored 8 apart, of which
// 5 are applied.
template <class T>
void corrGrouped(const int8_t* pk, uint32_t n, const uint8_t* src, uint32_t groups, T* dst0, T* dst1,
                 uint32_t srcStride, int32_t shift) {
    const uint32_t npad = (n + 3) / 4 * 4;
    corrRow(pk, npad, n, src, srcStride, dst0, shift, 8 * groups);
    corrRow(pk, npad, n, src + srcStride, srcStride, dst1, shift, 8 * groups);
}

}  // namespace

// One output row of the column pass, with pixels above and below the image counting as zero. The
// vector and the plain path take the same tap range and the same rounding, so they must be changed
// together.
void corrSepColumnRow(const int16_t* knl, uint32_t knlN, const int16_t* src, uint32_t w, uint32_t h,
                      uint32_t srcStride, uint32_t y, int16_t* out, bool vec) {
    // The taps whose row lies inside the image.
    const int64_t r = knlN >> 1, n = knlN;
    // Tap k reads row y - r + k, and the limits keep that within 0 to h - 1. With 5 taps and h =
    // 10, row 1 uses taps 1 to 4 on rows 0 to 3, and row 9 uses taps 0 to 2 on rows 7 to 9.
    const int64_t k0 = std::max<int64_t>(0, r - y), k1 = std::min<int64_t>(int64_t(h) - y + r, n);
    if (vec) {
        // An empty kernel leaves no taps; the row is then zero, as the plain loop would also give.
        if (k1 > k0)
            windowS16(knl + k0, 1, 0, uint32_t(k1 - k0), 1, rowAt(src, uint32_t(y - r + k0), srcStride), srcStride, w,
                      WinFinish::Round15, out);
        else
            std::fill(out, out + w, int16_t(0));
        return;
    }
    // Sums the taps over a chunk of columns at a time, which reads the source along its rows
    // although the filter runs down the columns.
    uint32_t acc[kChunk];
    for (uint32_t c0 = 0; c0 < w; c0 += kChunk) {
        const uint32_t cnt = std::min(kChunk, w - c0);
        std::fill(acc, acc + cnt, 0u);
        for (int64_t k = k0; k < k1; ++k) {
            const int16_t* s = rowAt(src, uint32_t(y - r + k), srcStride) + c0;
            const uint32_t t = uint32_t(int32_t(knl[k]));
            for (uint32_t q = 0; q < cnt; ++q) acc[q] += t * uint32_t(int32_t(s[q]));
        }
        // Rounds to the nearest Q15 step and wraps to 16 bits: a tap of 16384 on a pixel of 3
        // gives 49152, and (49152 + 16384) >> 15 = 2.
        for (uint32_t q = 0; q < cnt; ++q) out[c0 + q] = round15(acc[q]);
    }
}

// One output row of the row pass, split into a left edge, an inner run where every tap has a
// pixel, and a right edge. out must not overlap t, because later columns still read earlier
// pixels.
void corrSepRowRow(const int16_t* knl, uint32_t knlN, const int16_t* t, uint32_t w, int16_t* out, bool vec) {
    // The taps whose column lies inside the row: every tap between the edges.
    const int64_t r = knlN >> 1, n = knlN;
    // Sums only the taps that fall inside the row, which equals a zero border. This works for any
    // column, even when the row is narrower than the kernel and taps are cut on both sides.
    auto edge = [&](uint32_t x) {
        const int64_t k0 = std::max<int64_t>(0, r - x), k1 = std::min<int64_t>(int64_t(w) - x + r, n);
        uint32_t sum = 0;
        for (int64_t k = k0; k < k1; ++k) sum += uint32_t(int32_t(knl[k])) * uint32_t(int32_t(t[x - r + k]));
        out[x] = round15(sum);
    };
    // With w = 10 and 5 taps the inner run is columns 2 to 7. With w = 3 both limits become 2, so
    // the inner run is empty and the edge loops cover columns 0, 1 and 2 once each.
    const int64_t inner0 = std::min<int64_t>(r, w), inner1 = std::max<int64_t>(inner0, int64_t(w) - (n - 1 - r));
    for (uint32_t x = 0; x < inner0; ++x) edge(x);
    if (vec && inner1 > inner0) {
        // The inner run is non-empty only when inner0 equals r, so the first window starts exactly
        // at t. There is a single source row, hence stride 0.
        windowS16(knl, 0, 1, 1, knlN, t + inner0 - r, 0, uint32_t(inner1 - inner0), WinFinish::Round15, out + inner0);
    } else {
        uint32_t acc[kChunk];
        for (int64_t c0 = inner0; c0 < inner1; c0 += kChunk) {
        const uint32_t cnt = uint32_t(std::min<int64_t>(kChunk, inner1 - c0));
        std::fill(acc, acc + cnt, 0u);
        windowAcc(knl, 0, 1, knlN, t + c0 - r, 0, cnt, acc);
        for (uint32_t q = 0; q < cnt; ++q) out[c0 + q] = round15(acc[q]);
        }
    }
    for (uint32_t x = uint32_t(inner1); x < w; ++x) edge(x);
}

// Fills whole pitch rows, so any room beyond the needed border on the right also gets defined
// bytes.
void FilterMakeBorderu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* buf,
                        uint32_t pitch, uint32_t M, uint32_t N, orvBorderType borderType, uint32_t borderValue) {
    const uint32_t hm = M / 2, hn = N / 2;
    // Takes up all of the pitch that is left: width 10 with M = 5 and pitch 16 has 2 bytes on the
    // left and 4 on the right. A pitch below srcWidth + hm would wrap this to a huge length.
    const uint32_t right = pitch - hm - srcWidth;
    auto prow = [&](uint64_t y) { return buf + size_t(y) * pitch; };
    // Must come before the replicate branch, which reads s[0] and s[srcWidth - 1]. The zeros apply
    // to a constant border too, whatever its value.
    if (!srcWidth || !srcHeight) {  // no pixel to repeat: the frame alone, of zeros
        std::memset(buf, 0, size_t(pitch) * (uint64_t(srcHeight) + 2 * hn));
        return;
    }
    if (borderType == ORV_BORDER_REPLICATE) {
        for (uint32_t y = 0; y < srcHeight; ++y) {
            const uint8_t* s = rowAt(src, y, srcStride);
            uint8_t* d = prow(hn + y);
            std::memset(d, s[0], hm);
            std::memcpy(d + hm, s, srcWidth);
            std::memset(d + hm + srcWidth, s[srcWidth - 1], right);
        }
        // Runs after the side columns are filled, because it copies complete padded rows; that is
        // how the corners receive the image's corner pixels.
        for (uint32_t y = 0; y < hn; ++y) {
            std::memcpy(prow(y), prow(hn), pitch);
            std::memcpy(prow(uint64_t(hn) + srcHeight + y), prow(uint64_t(hn) + srcHeight - 1), pitch);
        }
        return;
    }
    // Only the low byte counts: a borderValue of 0x1FF fills with 0xFF.
    const uint8_t v = borderType == ORV_BORDER_CONSTANT ? uint8_t(borderValue) : 0;
    for (uint32_t y = 0; y < hn; ++y) {
        std::memset(prow(y), v, pitch);
        std::memset(prow(uint64_t(hn) + srcHeight + y), v, pitch);
    }
    for (uint32_t y = 0; y < srcHeight; ++y) {
        uint8_t* d = prow(hn + y);
        std::memset(d, v, hm);
        std::memcpy(d + hm, rowAt(src, y, srcStride), srcWidth);
        std::memset(d + hm + srcWidth, v, right);
    }
}

}  // namespace orv

using namespace orv;

extern "C" {

// ---- C forms ----

ORVIK_API void orvFilterCorr3x3s8_v2C(const int8_t* knl, const uint8_t* srcImg, uint32_t srcWidth,
                                      uint32_t srcHeight, uint32_t srcStride, uint8_t* dstImg, uint32_t dstStride) {
    // Keeps srcWidth and srcHeight large enough for one full window; the outermost pixel frame of
    // dst is never written.
    if (srcWidth < 3 || srcHeight < 3) return;
    for (uint32_t y = 1; y + 1 < srcHeight; ++y) {
        uint8_t* out = rowAt(dstImg, y, dstStride);
        for (uint32_t x = 1; x + 1 < srcWidth; ++x) {
            int32_t sum = 0;
            for (uint32_t i = 0; i < 3; ++i)
                for (uint32_t j = 0; j < 3; ++j) sum += knl[3 * i + j] * rowAt(srcImg, y - 1 + i, srcStride)[x - 1 + j];
            // A fixed shift without rounding, unlike corrShift: a sum of 31 gives 1, not 2. The
            // sum itself cannot overflow, being at most 9 * 128 * 255 = 293760 in magnitude.
            out[x] = satU8(sum >> 4);
        }
    }
}

// tmpimg holds the column pass in h rows spaced by srcStride, not dstStride, and must be sized for
// that. The row pass starts only after the column pass has read all of srcimg.
ORVIK_API void orvFilterCorrSepNxNs16C(const int16_t* knl, uint32_t knl_n, const int16_t* srcimg, uint32_t w,
                                       uint32_t h, uint32_t srcStride, int16_t* tmpimg, int16_t* dstimg,
                                       uint32_t dstStride) {
    if (!srcimg || !tmpimg || !dstimg) return;
    for (uint32_t y = 0; y < h; ++y)
        corrSepColumnRow(knl, knl_n, srcimg, w, h, srcStride, y, rowAt(tmpimg, y, srcStride), false);
    for (uint32_t y = 0; y < h; ++y)
        corrSepRowRow(knl, knl_n, rowAt(tmpimg, y, srcStride), w, rowAt(dstimg, y, dstStride), false);
}

// The type of dstImg selects the u8 instance of corrNxNC, so results clamp to 0..255.
ORVIK_API uint32_t orvFilterCorrNxNu8C(const int8_t* knl, uint32_t N, int32_t shift, const uint8_t* srcImg,
                                       uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dstImg,
                                       uint32_t dstStride) {
    return corrNxNC(knl, N, shift, srcImg, srcWidth, srcHeight, srcStride, dstImg, dstStride);
}

// Same sums and shift as the u8 form, but clamped to the s16 range, so negative responses survive.
ORVIK_API uint32_t orvFilterCorrNxNu8s16C(const int8_t* knl, uint32_t N, int32_t shift, const uint8_t* srcImg,
                                          uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                          int16_t* dstImg, uint32_t dstStride) {
    return corrNxNC(knl, N, shift, srcImg, srcWidth, srcHeight, srcStride, dstImg, dstStride);
}

ORVIK_API uint32_t orvFilterConvolveMxNu8C(const int16_t* kernel, uint32_t M, uint32_t N, int32_t shift,
                                           const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                           orvBorderType borderType, uint32_t borderValue) {
    return convolveMxNC(kernel, M, N, shift, src, srcWidth, srcHeight, srcStride, dst, dstStride, borderType,
                        borderValue);
}

ORVIK_API uint32_t orvFilterConvolveMxNu8s16C(const int16_t* kernel, uint32_t M, uint32_t N, int32_t shift,
                                              const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                              uint32_t srcStride, int16_t* dst, uint32_t dstStride,
                                              orvBorderType borderType, uint32_t borderValue) {
    return convolveMxNC(kernel, M, N, shift, src, srcWidth, srcHeight, srcStride, dst, dstStride, borderType,
                        borderValue);
}

// Uses the tightest pitch, leaving exactly M / 2 border bytes on each side. The buffer needs
// srcWidth + 2 * (M / 2) bytes for each of srcHeight + 2 * (N / 2) rows.
ORVIK_API void iorvFilterPadBorderu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                      uint8_t* buffer, uint32_t M, uint32_t N, orvBorderType borderType,
                                      uint32_t borderValue) {
    FilterMakeBorderu8(src, srcWidth, srcHeight, srcStride, buffer, srcWidth + (M & ~1u), M, N, borderType,
                       borderValue);
}

// ---- scalar-unit kernels ----

ORVIK_API void ConvValids16(const int16_t* src, uint32_t, uint32_t srcStride, const int16_t* kernel,
                            uint32_t kernelWidth, uint32_t kernelHeight, uint32_t kernelStride, int32_t* dst,
                            uint32_t dstStride, uint32_t dstWidth, uint32_t numRows) {
    // The kernel reversed: its last row and column first.
    const uint32_t cols = dstWidth / 4 * 4, rows = numRows / 2 * 2;
    // Has to precede the next line, where a height or width of 0 would wrap the subtraction and
    // point far outside the kernel.
    if (!kernelWidth || !kernelHeight) return;
    // Starting at the last tap and stepping by negative strides walks the kernel backwards without
    // copying it. kernelStride is in bytes and is halved below to count 16-bit taps. Output is cut
    // to whole groups of four columns and pairs of rows: 10 by 5 writes 8 by 4.
    const int16_t* last = rowAt(kernel, kernelHeight - 1, kernelStride) + (kernelWidth - 1);
    for (uint32_t r = 0; r < rows; ++r)
        windowS16(last, -int64_t(kernelStride / 2), -1, kernelHeight, kernelWidth, rowAt(src, r, srcStride), srcStride,
                  cols, WinFinish::Raw32, rowAt(dst, r, dstStride));
}

ORVIK_API void convMxNu8(const uint8_t* src, uint32_t width, const int16_t* kernel, uint32_t Npad, uint32_t N,
                         uint8_t* dst, int32_t shift, uint32_t srcStride, uint32_t height, uint32_t dstStride) {
    convMxN(src, width, kernel, Npad, N, dst, shift, srcStride, height, dstStride);
}

ORVIK_API void convMxNs16(const uint8_t* src, uint32_t width, const int16_t* kernel, uint32_t Npad, uint32_t N,
                          int16_t* dst, int32_t shift, uint32_t srcStride, uint32_t height, uint32_t dstStride) {
    convMxN(src, width, kernel, Npad, N, dst, shift, srcStride, height, dstStride);
}

ORVIK_API void convByCols16Wrap_2R(const uint8_t* src, uint32_t count, uint32_t srcStride, uint32_t numTaps,
                                   int16_t* dst, uint32_t dstStep, const int16_t* kernel) {
    convBy<uint8_t, false>(src, count, srcStride, numTaps, dst, dstStep, kernel, 2);
}
ORVIK_API void convByCols16Sat_2R(const uint8_t* src, uint32_t count, uint32_t srcStride, uint32_t numTaps,
                                  int16_t* dst, uint32_t dstStep, const int16_t* kernel) {
    convBy<uint8_t, true>(src, count, srcStride, numTaps, dst, dstStep, kernel, 2);
}
ORVIK_API void convByRows16Wrap_2R(const int16_t* src, uint32_t count, uint32_t srcStride, uint32_t numTaps,
                                   int16_t* dst, uint32_t dstStep, const int16_t* kernel) {
    convBy<int16_t, false>(src, count, srcStride, numTaps, dst, dstStep, kernel, 2);
}
ORVIK_API void convByRows16Sat_2R(const int16_t* src, uint32_t count, uint32_t srcStride, uint32_t numTaps,
                                  int16_t* dst, uint32_t dstStep, const int16_t* kernel) {
    convBy<int16_t, true>(src, count, srcStride, numTaps, dst, dstStep, kernel, 2);
}
// With a single row there is no second one to reach, so the stride argument is ignored and 0 is
// passed on.
ORVIK_API void convByRows16Wrap_1R(const int16_t* src, uint32_t count, uint32_t, uint32_t numTaps, int16_t* dst,
                                   uint32_t dstStep, const int16_t* kernel) {
    convBy<int16_t, false>(src, count, 0, numTaps, dst, dstStep, kernel, 1);
}
ORVIK_API void convByRows16Sat_1R(const int16_t* src, uint32_t count, uint32_t, uint32_t numTaps, int16_t* dst,
                                  uint32_t dstStep, const int16_t* kernel) {
    convBy<int16_t, true>(src, count, 0, numTaps, dst, dstStep, kernel, 1);
}

// Writes 2 * (count + 1) pixels, dst[q] coming from the window whose left column is q; the caller
// therefore passes dst one pixel in. For a width of 10, corr3x3s8 passes count = 3, giving the 8
// interior columns.
ORVIK_API void corr_3x3(const uint8_t* row0, const uint8_t* row1, const uint8_t* row2, uint8_t* dst,
                        const int8_t* table, uint32_t count) {
    const uint8_t* rows[3] = {row0, row1, row2};
    for (uint32_t q = 0; q < 2 * (count + 1); ++q) {
        int32_t sum = 0;
        // Table rows are 8 bytes apart, and only the first three entries of each are used here.
        for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t c = 0; c < 3; ++c) sum += table[8 * r + c] * rows[r][q + c];
        dst[q] = satU8(sum >> 4);
    }
}

// First pass of a separable filter on two rows of u8 pixels. Storing the result transposed lets
// the second pass run along rows as well. Values are shifted and then wrapped to 16 bits, not
// saturated.
ORVIK_API void FilterCorrSepMxNu8_row_filtering(const uint8_t* src, int16_t* dst, uint32_t width, const int8_t* kernel,
                                                uint32_t numTaps, uint32_t srcStride, int32_t shift,
                                                uint32_t dstStep) {
    // Rounded down to groups of eight, and zero when the row is no wider than the taps: width 30
    // with 5 taps gives 24 outputs, within the 26 positions that fit.
    const uint32_t count = width > numTaps ? (width - numTaps) / 8 * 8 : 0;
    uint32_t acc[kChunk];
    for (uint32_t o = 0; o < 2; ++o)
        for (uint32_t c0 = 0; c0 < count; c0 += kChunk) {
            const uint32_t cnt = std::min(kChunk, count - c0);
            std::fill(acc, acc + cnt, 0u);
            windowAcc(kernel, 0, 1, numTaps, src + size_t(o) * srcStride + c0, 0, cnt, acc);
            for (uint32_t q = 0; q < cnt; ++q)
                storeAt(bytes(dst) + size_t(c0 + q) * dstStep + 2 * o, int16_t(corrShift(acc[q], shift)));
        }
}

// Second pass over the intermediate rows. It transposes again, which restores the image's
// orientation, and only here are values clamped to u8.
ORVIK_API void FilterCorrSepMxNu8_column_filtering(const int16_t* src, uint8_t* dst, uint32_t width,
                                                   const int8_t* kernel, uint32_t numTaps, uint32_t srcStride,
                                                   int32_t shift, uint32_t dstStep, uint32_t tapsForCount) {
    // The output count follows tapsForCount while the sums use numTaps, so the two may differ; the
    // row must hold count + numTaps - 1 values. Width 27 with tapsForCount 5 gives 20.
    const uint32_t count = width > tapsForCount ? (width - tapsForCount) / 4 * 4 : 0;
    uint32_t acc[kChunk];
    for (uint32_t o = 0; o < 2; ++o)
        for (uint32_t c0 = 0; c0 < count; c0 += kChunk) {
            const uint32_t cnt = std::min(kChunk, count - c0);
            std::fill(acc, acc + cnt, 0u);
            windowAcc(kernel, 0, 1, numTaps, rowAt(src, o, srcStride) + c0, 0, cnt, acc);
            for (uint32_t q = 0; q < cnt; ++q) dst[size_t(c0 + q) * dstStep + o] = satU8(corrShift(acc[q], shift));
        }
}

// Inner part of a Q15 row pass, where all n taps have pixels. The two source rows come as separate
// pointers and need not be adjacent.
ORVIK_API void FilterCorrNxN_central(const int16_t* kernel, uint32_t n, const int16_t* src0, const int16_t* src1,
                                     int16_t* dst, uint32_t dstStep, uint32_t groups) {
    const uint32_t count = 4 * groups;
    const int16_t* srcs[2] = {src0, src1};
    uint32_t acc[kChunk];
    for (uint32_t o = 0; o < 2; ++o)
        for (uint32_t c0 = 0; c0 < count; c0 += kChunk) {
            const uint32_t cnt = std::min(kChunk, count - c0);
            std::fill(acc, acc + cnt, 0u);
            windowAcc(kernel, 0, 1, n, srcs[o] + c0, 0, cnt, acc);
            for (uint32_t q = 0; q < cnt; ++q) storeAt(bytes(dst) + size_t(c0 + q) * dstStep + 2 * o, round15(acc[q]));
        }
}

// Left edge of a Q15 row pass: output q uses firstTaps + q taps, always starting at pixel 0.
ORVIK_API void FilterCorrNxN_start(const int16_t* kernel, uint32_t firstTaps, const int16_t* src0,
                                   const int16_t* src1, int16_t* dst, uint32_t dstStep, uint32_t count) {
    const int16_t* srcs[2] = {src0, src1};
    for (uint32_t q = 0; q < count; ++q)
        for (uint32_t o = 0; o < 2; ++o) {
            uint32_t sum = 0;
            // kernel points at the tap that meets pixel 0 for the first output, and each further
            // output begins one tap earlier, so count - 1 taps before it must be readable. For 5
            // taps, firstTaps = 3 and kernel at tap 2, output 1 uses taps 1 to 4 on pixels 0 to 3.
            // The 64-bit index lets j - q go negative.
            for (uint32_t j = 0; j < firstTaps + q; ++j)
                sum += uint32_t(int32_t(kernel[int64_t(j) - q])) * uint32_t(int32_t(srcs[o][j]));
            storeAt(bytes(dst) + size_t(q) * dstStep + 2 * o, round15(sum));
        }
}

// Right edge of a Q15 row pass: each output starts one pixel later and drops one more tap from the
// end.
ORVIK_API void FilterCorrNxN_end(const int16_t* kernel, uint32_t firstTaps, const int16_t* src0,
                                 const int16_t* src1, int16_t* dst, uint32_t dstStep, uint32_t count) {
    const int16_t* srcs[2] = {src0, src1};
    for (uint32_t q = 0; q < count; ++q)
        for (uint32_t o = 0; o < 2; ++o) {
            uint32_t sum = 0;
            // Pixels at firstTaps and beyond are never read. With firstTaps = 4, output 0 uses
            // pixels 0 to 3 and output 1 applies taps 0 to 2 to pixels 1 to 3; once q reaches
            // firstTaps the sum is empty and 0 is stored.
            for (uint32_t k = 0; k + q < firstTaps; ++k)
                sum += uint32_t(int32_t(kernel[k])) * uint32_t(int32_t(srcs[o][q + k]));
            storeAt(bytes(dst) + size_t(q) * dstStep + 2 * o, round15(sum));
        }
}

ORVIK_API void FilterCorrNxNu8_asm(const int8_t* paddedKernel, uint32_t N, const uint8_t* src, uint32_t groups,
                                   uint8_t* dst0, uint8_t* dst1, uint32_t srcStride, int32_t shift) {
    corrGrouped(paddedKernel, N, src, groups, dst0, dst1, srcStride, shift);
}
ORVIK_API void FilterCorrNxNu8s16_asm(const int8_t* paddedKernel, uint32_t N, const uint8_t* src, uint32_t groups,
                                      int16_t* dst0, int16_t* dst1, uint32_t srcStride, int32_t shift) {
    corrGrouped(paddedKernel, N, src, groups, dst0, dst1, srcStride, shift);
}
// Takes the kernel unpadded, N taps per row, and any count, so it can finish columns that do not
// fill a group of eight.
ORVIK_API void FilterCorrNxNu8_rem_asm(const int8_t* kernel, uint32_t N, const uint8_t* src, uint32_t srcStride,
                                       uint8_t* dst, int32_t shift, uint32_t count) {
    corrRow(kernel, N, N, src, srcStride, dst, shift, count);
}
ORVIK_API void FilterCorrNxNu8s16_rem_asm(const int8_t* kernel, uint32_t N, const uint8_t* src, uint32_t srcStride,
                                          int16_t* dst, int32_t shift, uint32_t count) {
    corrRow(kernel, N, N, src, srcStride, dst, shift, count);
}
// Two output rows from windows one source row apart. The sums stay float, with neither shift nor
// saturation, and the kernel is stored unpadded.
ORVIK_API void FilterCorrNxNu8f32_asm(const float* kernel, uint32_t N, const uint8_t* src, uint32_t srcStride,
                                      float* dst0, float* dst1, uint32_t count) {
    windowF32(kernel, N, src, srcStride, dst0, count);
    windowF32(kernel, N, src + srcStride, srcStride, dst1, count);
}
ORVIK_API void FilterCorrNxNu8f32_rem_asm(const float* kernel, uint32_t N, const uint8_t* src, uint32_t srcStride,
                                          float* dst, uint32_t count) {
    windowF32(kernel, N, src, srcStride, dst, count);
}

}  // extern "C"
