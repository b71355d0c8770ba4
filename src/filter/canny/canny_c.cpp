// Canny detectors: the C forms, pixel by pixel from the definition, and the
// scalar-unit kernels.
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "filter/canny/canny.h"
#include "filter/sobel/sobel.h"
#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"

// Finds edges in 8-bit images in two ways: a 3x3 detector whose thresholds scale with the largest
// gradient of the image, and a general detector on Sobel gradients of size 3, 5 or 7. Both go from
// gradient to magnitude to non-maximum suppression to tracing, and the 3x3 form must finish its
// gradient pass first because the maximum sets the thresholds. Its tracing walks straight lines
// from each strong pixel, while the general one grows through eight neighbours with a stack of map
// offsets. A byte map links suppression to tracing, and its zero border stops both kinds of
// tracing. The exported kernels run single stages on strips, so their caller keeps that order.
ORV_LOG_FILE("orvikEdgeC");

namespace orv {
namespace {

// ---- 3x3 reference ----

// Flags of the reference's direction map beside the code (bits 0-2).
constexpr uint8_t kRefMax = 16, kRefWeak = 32, kRefStrong = 64;

// B(y, 1 .. width-2) of the image row whose upper neighbour row is srcRow,
// into slot[1 .. width-2]: the middle row of the 3x3 binomial blur,
// computed here so that nothing outside the slot is written.
void iorvCanny3x3BlurRowC(const uint8_t* srcRow, uint32_t width, uint32_t srcStride, uint8_t* slot) {
    const uint8_t* r0 = srcRow;
    const uint8_t* r1 = srcRow + srcStride;
    const uint8_t* r2 = r1 + srcStride;
    static constexpr uint32_t g[3] = {1, 2, 1};
    // Columns 0 and width-1 of the slot stay unwritten, and the callers read from column 1 on.
    for (uint32_t x = 1; x + 1 < width; ++x) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < 3; ++i) sum += g[i] * (g[0] * r0[x - 1 + i] + g[1] * r1[x - 1 + i] + g[2] * r2[x - 1 + i]);
        // The weights add up to 16, so the shift gives the truncated mean: an all-255
        // neighbourhood sums to 4080 and yields 255. The vector kernels truncate as well, and
        // rounding here would make the two forms differ.
        slot[x] = uint8_t(sum >> 4);
    }
}

// Sorts a gradient into 0 (none), 1 (mostly horizontal), 2 (mostly vertical), 3 (diagonal, equal
// signs) or 4 (diagonal, opposite signs). The ratio test is strict: (5, 2) gives 1 because 5 > 4,
// but (4, 2) gives 3. A gradient with one zero component ends at an axis class, so the sign
// comparison sees two nonzero values.
uint8_t codeOf(int32_t dx, int32_t dy) {
    if (dx == 0 && dy == 0) return 0;
    const int32_t ax = std::abs(dx), ay = std::abs(dy);
    if (ax > 2 * ay) return 1;
    if (ay > 2 * ax) return 2;
    return (dx < 0) == (dy < 0) ? 3 : 4;
}

// Rows 2 .. height-3, columns 2 .. width-3: gradient, magnitude, code and,
// with planes, dx and dy. Returns the largest magnitude.
uint32_t iorvCanny3x3GradientRowsC(const uint8_t* src, uint32_t srcStride, uint32_t width, uint32_t height,
                                   uint8_t* ring, int32_t* mags, uint8_t* dirMap, int16_t* dx, int16_t* dy,
                                   uint32_t planePitch) {
    uint32_t M = 0;
    // The ring holds two blurred rows of width bytes. Row 1 has to be there before the loop
    // because the vertical difference of row 2 needs it.
    iorvCanny3x3BlurRowC(src, width, srcStride, ring);  // row 1 into slot 0
    uint32_t k = 1;
    // Toggling k makes the slot just filled the previous row of the next turn, and the older one
    // is overwritten.
    for (uint32_t y = 2; y + 2 < height; ++y, k ^= 1) {
        uint8_t* cur = ring + size_t(k) * width;
        const uint8_t* prev = ring + size_t(k ^ 1) * width;
        iorvCanny3x3BlurRowC(src + size_t(y - 1) * srcStride, width, srcStride, cur);
        for (uint32_t x = 2; x + 2 < width; ++x) {
            // Both differences are one-sided: the pixel minus its left neighbour, and minus the
            // pixel above. That is why the blur must be valid from column 1 and row 1 although the
            // gradients start at 2.
            const int32_t gx = int32_t(cur[x]) - cur[x - 1], gy = int32_t(cur[x]) - prev[x];
            const int32_t m = gx * gx + gy * gy;
            const size_t i = size_t(y) * width + x;
            mags[i] = m;
            if (dx) {
                dx[size_t(y) * planePitch + x] = int16_t(gx);
                dy[size_t(y) * planePitch + x] = int16_t(gy);
            }
            // The code is or-ed in, so the map has to arrive cleared. The untouched border then
            // keeps code 0 and also stops the tracing.
            dirMap[i] |= codeOf(gx, gy);
            if (uint32_t(m) > M) M = uint32_t(m);
        }
    }
    return M;
}

// Adds flags to the codes in place. Neighbours are compared through mags alone, so the flags
// already set on earlier pixels don't influence later ones. Pixels next to the border compare
// against border magnitudes, which the caller has set to zero.
void iorvCanny3x3NonMaxSuppressC(uint8_t* dirMap, uint32_t width, uint32_t height, int32_t tLow, int32_t tHigh,
                                 const int32_t* mags) {
    for (uint32_t y = 2; y + 2 < height; ++y)
        for (uint32_t x = 2; x + 2 < width; ++x) {
            const size_t i = size_t(y) * width + x;
            const uint8_t code = dirMap[i] & 7;
            if (!code) continue;
            const ptrdiff_t w = ptrdiff_t(width);
            // Offset of the neighbour in the gradient's direction, to the right or in the row
            // below. The opposite neighbour is at minus f.
            const ptrdiff_t f = code == 1 ? 1 : code == 2 ? w : code == 3 ? w + 1 : w - 1;
            const int32_t m = mags[i];
            // The test is strict on one side only, so a tie leaves one pixel: with magnitudes 3,
            // 9, 9, 2 along code 1 the first 9 passes (9 >= 9, 9 > 3) and the second fails (9 > 9
            // is false).
            if (m >= mags[ptrdiff_t(i) + f] && m > mags[ptrdiff_t(i) - f]) dirMap[i] |= kRefMax;
            if (m >= tLow) dirMap[i] |= kRefWeak;
            if (m >= tHigh) dirMap[i] |= kRefStrong;
        }
}

// Starts at each pixel that is both a maximum and strong, and extends it in both directions along
// one straight line through weak maxima. The step comes from the seed's class and stays the same
// for the whole walk, whatever class the pixels on the way have. dst doubles as the visited mark,
// so it has to be cleared first.
void iorvCanny3x3HysteresisC(const uint8_t* dirMap, uint32_t width, uint32_t height, uint8_t* dst,
                             uint32_t dstStride) {
    struct Pending {
        size_t d, m;
    };
    for (uint32_t y = 2; y + 2 < height; ++y)
        for (uint32_t x = 2; x + 2 < width; ++x) {
            const size_t seedM = size_t(y) * width + x, seedD = size_t(y) * dstStride + x;
            const uint8_t v = dirMap[seedM];
            if ((v & (kRefMax | kRefStrong)) != (kRefMax | kRefStrong)) continue;
            dst[seedD] = 255;
            // The walk's step along the edge, perpendicular to the seed's class.
            const uint8_t code = v & 7;
            const ptrdiff_t sm = code == 1 ? ptrdiff_t(width) : code == 2 ? 1
                               : code == 3 ? ptrdiff_t(width) - 1 : ptrdiff_t(width) + 1;
            const ptrdiff_t sd = code == 1 ? ptrdiff_t(dstStride) : code == 2 ? 1
                               : code == 3 ? ptrdiff_t(dstStride) - 1 : ptrdiff_t(dstStride) + 1;
            // Five entries are enough. The seed pushes at most two pixels, and each of those
            // pushes at most the next one on its side, because the one behind it is already 255.
            Pending stack[5];
            int n = 0;
            stack[n++] = {seedD, seedM};
            while (n) {
                const Pending p = stack[--n];
                for (const int dirSign : {1, -1}) {
                    const size_t qm = size_t(ptrdiff_t(p.m) + dirSign * sm), qd = size_t(ptrdiff_t(p.d) + dirSign * sd);
                    // A pixel set by an earlier seed ends this walk even if weak maxima lie beyond
                    // it. The result can therefore depend on the seed order, and other forms have
                    // to visit seeds row by row, left to right, to match.
                    if (qm == seedM || (dirMap[qm] & (kRefMax | kRefWeak)) != (kRefMax | kRefWeak) || dst[qd] == 255)
                        continue;
                    dst[qd] = 255;
                    if (n < 5) stack[n++] = {qd, qm};
                }
            }
        }
}

// Rows of width elements of a plane cleared one by one (the bytes between
// rows are the caller's).
template <class T>
void clearRows(T* p, uint32_t width, uint32_t rows, uint32_t strideBytes) {
    // The stride counts bytes whatever T is, hence the step through a byte pointer.
    for (uint32_t y = 0; y < rows; ++y) std::memset(reinterpret_cast<uint8_t*>(p) + size_t(y) * strideBytes, 0,
                                                   size_t(width) * sizeof(T));
}

// Gives floor(a * a * M / 65536) when f is M / 256, with a the fraction clamped to 0..65535.
// Magnitudes are squared, so a = 256 stands for the maximum itself and a = 128 for half the
// gradient: with M = 1000, 16384 / 256 * 3.90625 = 250. For the largest M of 32768 and a = 65535
// the result stays just below 2^31, so the callers' cast to int32_t holds.
float refThreshold(int32_t fraction, float f) {
    const uint64_t a = fraction <= 0 ? 0 : fraction > 65535 ? 65535 : uint64_t(fraction);
    return std::floor((a ? float(a * a) * 0x1p-8f : 0.f) * f);
}

}  // namespace

// Draws the seed and both arms of its line, moving through map and dst in step. Each arm ends at
// the first map value of 7 or less, a bare code without a flag, or at a pixel already 255. There
// is no bounds check: the map needs unflagged values around the traced area, or the loop runs on.
void canny3x3Walks(const uint8_t* m, uint32_t mapPitch, uint8_t* seed, uint32_t dstStride) {
    *seed = 255;
    const uint8_t code = *m & 7;
    const ptrdiff_t sm = code == 1 ? ptrdiff_t(mapPitch) : code == 2 ? 1
                       : code == 3 ? ptrdiff_t(mapPitch) - 1 : ptrdiff_t(mapPitch) + 1;
    const ptrdiff_t sd = code == 1 ? ptrdiff_t(dstStride) : code == 2 ? 1
                       : code == 3 ? ptrdiff_t(dstStride) - 1 : ptrdiff_t(dstStride) + 1;
    for (const ptrdiff_t sign : {1, -1}) {
        const uint8_t* q = m;
        uint8_t* d = seed;
        for (;;) {
            q += sign * sm;
            d += sign * sd;
            if (*q <= 7 || *d == 255) break;
            *d = 255;
        }
    }
}

void canny3x3Trace(uint32_t W, uint32_t height, const uint8_t* map, uint32_t mapPitch, uint8_t* dst,
                   uint32_t dstStride) {
    if (W < 5 || height < 5) return;
    for (uint32_t y = 2; y + 2 < height; ++y) {
        const uint8_t* mrow = map + size_t(y) * mapPitch;
        for (uint32_t x = 2; x + 2 < W; ++x) {
            // Bit 4 marks a strong local maximum (a seed), whatever the
            // bits above it hold.
            if (x + 8 + 2 <= W) {
                // Looks at eight map bytes at once and skips them when none has bit 4. The load
                // stays within the traced columns: for W = 20 it is allowed at x = 10, covering
                // 10..17, and 17 is the last column traced.
                uint64_t eight;
                std::memcpy(&eight, mrow + x, 8);
                if (!(eight & 0x1010101010101010ull)) {
                    // The loop's own increment adds the eighth step.
                    x += 7;
                    continue;
                }
            }
            if (mrow[x] & 16) canny3x3Walks(mrow + x, mapPitch, dst + size_t(y) * dstStride + x, dstStride);
        }
    }
}

namespace {

// ---- the general detector's reference ----

// The class and local-maximum test of the definition at element e of the
// ring's rows (pixel x at element x + 1), m compared as signed.
bool generalLocalMax(int32_t gx, int32_t gy, const uint32_t* up, const uint32_t* cu, const uint32_t* dn, size_t e) {
    auto M = [](const uint32_t* row, size_t i) { return int32_t(row[i]); };
    const int32_t m = M(cu, e);
    // The products can pass 2^31, for example 79109 * 32768, so they are formed in 64 bits.
    const int64_t ax = std::abs(int64_t(gx)), ay = std::abs(int64_t(gy));
    if (13573 * ax > 32768 * ay) return m > M(cu, e - 1) && m >= M(cu, e + 1);
    if (32768 * ay > 79109 * ax) return m > M(up, e) && m >= M(dn, e);
    if (int64_t(gx) * gy >= 0) return m > M(up, e - 1) && m > M(dn, e + 1);
    return m > M(up, e + 1) && m > M(dn, e - 1);
}

orvStatus sobelReference(uint32_t kernelSize, const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                         int16_t* gx, int16_t* gy, uint32_t gradStride) {
    switch (kernelSize) {
    case 7: return orvFilterSobel7x7u8s16C(src, w, h, srcStride, gx, gy, gradStride, 2, 0);
    case 5: return orvFilterSobel5x5u8s16C(src, w, h, srcStride, gx, gy, gradStride, 2, 0);
    case 3: return orvFilterSobel3x3u8s16C(src, w, h, srcStride, gx, gy, gradStride, 2, 0);
    default: return ORV_BAD_ARGUMENT;
    }
}

// Grows the strong pixels of the stack into the candidates (128) around
// them whose map offsets lie in [lo, hi), neighbours in the given order;
// mark(offset) is told of each pixel made strong.
template <class Mark>
void cannyGrow(uint32_t* stackBase, uint32_t* top, uint8_t* map, const ptrdiff_t (&order)[8], uint32_t lo,
               uint32_t hi, Mark mark) {
    // A candidate turns 255 before it is pushed, so it enters the stack at most once. If each
    // strong pixel was also pushed once, one entry per pixel is enough room. The order of
    // neighbours changes the path but not the set of pixels reached.
    while (top > stackBase) {
        const uint32_t p = *--top;
        for (const ptrdiff_t o : order) {
            const uint32_t at = uint32_t(ptrdiff_t(p) + o);
            // One unsigned comparison covers both ends of the range: an offset below lo wraps to a
            // huge value and is rejected too.
            if (at - lo >= hi - lo || map[at] != 128) continue;
            map[at] = 255;
            mark(at);
            *top++ = at;
        }
    }
}

void cannyGrow(uint32_t* stackBase, uint32_t* top, uint8_t* map, const ptrdiff_t (&order)[8]) {
    cannyGrow(stackBase, top, map, order, 0, UINT32_MAX, [](uint32_t) {});
}

}  // namespace

// Grows within one band of the map, given as offsets lo to hi - 1. Candidates outside the band
// stay 128 even when they touch a strong pixel, so joining bands is left to the caller.
void cannyGrowWithin(uint32_t* stackBase, uint32_t* top, uint8_t* map, uint32_t mapPitch, uint32_t lo, uint32_t hi) {
    const ptrdiff_t p = ptrdiff_t(mapPitch);
    cannyGrow(stackBase, top, map, {-1, 1, -p, -p - 1, -p + 1, p, p - 1, p + 1}, lo, hi, [](uint32_t) {});
}

// Grows over the whole map and writes each newly reached pixel to dst as well. Pixels already on
// the stack at entry are not written, so their dst bytes have to be set before.
void cannyGrowInto(uint32_t* stackBase, uint32_t* top, uint8_t* map, uint32_t mapPitch, uint8_t* dst,
                   uint32_t dstStride) {
    const ptrdiff_t p = ptrdiff_t(mapPitch);
    cannyGrow(stackBase, top, map, {-1, 1, -p, -p - 1, -p + 1, p, p - 1, p + 1}, 0, UINT32_MAX, [&](uint32_t at) {
        // Turns a map offset back into a pixel, given one frame row above and eight frame columns
        // to the left. With mapPitch = 32, offset 109 is map row 3, column 13, hence pixel row 2,
        // column 5.
        dst[size_t(at / mapPitch - 1) * dstStride + at % mapPitch - 8] = 255;
    });
}

}  // namespace orv

using namespace orv;

extern "C" {

void orvFilterCanny3x3u8_v3C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                             uint32_t dstStride, int16_t* dx, int16_t* dy, uint32_t dxyStride, int32_t low,
                             int32_t high) {
    // Sizes are computed in 64 bits and checked before they are narrowed for the allocator. The
    // magnitudes set the limit: 32768 x 32768 pixels need 2^32 bytes and are refused. On this path
    // and on a failed allocation dst is left untouched.
    const uint64_t pixels = uint64_t(width) * height;
    const uint64_t ringBytes = 2ull * width, magBytes = 4 * pixels;
    if (ringBytes > UINT32_MAX || pixels > UINT32_MAX || magBytes > UINT32_MAX) {
        orv_err_printf("orvFilterCanny3x3u8_v3C", __LINE__);
        return;
    }
    // Each block or the report.
    auto take = [](ScopedBlock& b, uint64_t bytes, uint32_t alignment) {
        b = ScopedBlock(uint32_t(bytes), alignment);
        if (!b) orv_err_printf("orvFilterCanny3x3u8_v3C", __LINE__);
        return bool(b);
    };
    ScopedBlock ring, dirMap, mags;
    if (!take(ring, ringBytes, 16) || !take(dirMap, pixels, 8) || !take(mags, magBytes, 8)) return;
    clearRows(dst, width, height, dstStride);
    std::memset(dirMap.get(), 0, size_t(pixels));
    // Zero magnitudes in the two outer rows and columns are real operands of the suppression, so
    // this clear is part of the result.
    std::memset(mags.get(), 0, size_t(magBytes));
    const bool planes = dx && dy;
    // Rounded down to whole int16_t elements, because the clearing steps in bytes and the gradient
    // pass in elements of planeBytes / 2.
    const uint32_t planeBytes = dxyStride & ~1u;
    if (planes) {
        clearRows(dx, width, height, planeBytes);
        clearRows(dy, width, height, planeBytes);
    }
    // Comes after the clearing, so an image too small for any gradient still gives empty outputs.
    if (width < 5 || height < 5) return;

    int32_t* m = reinterpret_cast<int32_t*>(mags.get());
    const uint32_t M = iorvCanny3x3GradientRowsC(src, srcStride, width, height, ring.get(), m, dirMap.get(),
                                                 planes ? dx : nullptr, planes ? dy : nullptr, planeBytes / 2);
    // On a flat image M is 0 and so are both thresholds, but then every code is 0 and the
    // suppression skips each pixel.
    const float f = float(M) * 0x1p-8f;
    const int32_t tLow = int32_t(refThreshold(low, f)), tHigh = int32_t(refThreshold(high, f));
    iorvCanny3x3NonMaxSuppressC(dirMap.get(), width, height, tLow, tHigh, m);
    iorvCanny3x3HysteresisC(dirMap.get(), width, height, dst, dstStride);
}

// ---- general reference ----

void iorvCannyMagnitudeL1RowC(const int16_t* gx, const int16_t* gy, uint32_t* out, uint32_t first, uint32_t end) {
    for (uint32_t i = first; i < end; ++i) out[i] = uint32_t(std::abs(int32_t(gx[i])) + std::abs(int32_t(gy[i])));
}

// Each square is at most 2^30 and fits int32_t; the sum can reach 2^31, so it is added as
// unsigned.
void iorvCannyMagnitudeL2RowC(const int16_t* gx, const int16_t* gy, uint32_t* out, uint32_t first, uint32_t end) {
    for (uint32_t i = first; i < end; ++i)
        out[i] = uint32_t(int32_t(gx[i]) * gx[i]) + uint32_t(int32_t(gy[i]) * gy[i]);
}

// Reference for kernel sizes 3, 5 and 7. gx and gy are real outputs filled first, and stay filled
// if a later allocation fails. The map has a frame of one pixel, so the growth can look at all
// eight neighbours without bounds checks.
orvStatus orvFilterCannyu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                            uint32_t kernelSize, int32_t lowThresh, int32_t highThresh, int32_t normType, uint8_t* dst,
                            uint32_t dstStride, int16_t* gx, int16_t* gy, uint32_t gradStride) {
    if (kernelSize != 3 && kernelSize != 5 && kernelSize != 7) return ORV_BAD_ARGUMENT;
    const orvStatus st = sobelReference(kernelSize, src, srcWidth, srcHeight, srcStride, gx, gy, gradStride);
    if (st) return st;
    const uint32_t w = srcWidth, h = srcHeight;
    const uint64_t pitch = uint64_t(w) + 2, mapBytes = pitch * (uint64_t(h) + 2), stackBytes = 4ull * w * h,
                   ringBytes = 12 * pitch;
    // Keeping the map below 2^32 bytes also guarantees that each offset fits the 32-bit stack
    // entries.
    if (mapBytes > UINT32_MAX || stackBytes > UINT32_MAX || ringBytes > UINT32_MAX) return ORV_OUT_OF_MEMORY;
    ScopedBlock mapBlock(uint32_t(mapBytes), 8), stackBlock(uint32_t(stackBytes), 8), ringBlock(uint32_t(ringBytes), 8);
    if (!mapBlock || !stackBlock || !ringBlock) return ORV_OUT_OF_MEMORY;
    uint8_t* map = mapBlock.get();
    uint32_t* stack = reinterpret_cast<uint32_t*>(stackBlock.get());
    uint32_t* ring = reinterpret_cast<uint32_t*>(ringBlock.get());
    std::memset(map, 0, size_t(pitch));
    std::memset(map + size_t(h + 1) * pitch, 0, size_t(pitch));
    for (uint32_t y = 1; y <= h; ++y) map[size_t(y) * pitch] = map[size_t(y) * pitch + w + 1] = 0;
    const bool l2 = normType == 1;
    const int32_t tLow = cannyThreshold(lowThresh, l2), tHigh = cannyThreshold(highThresh, l2);
    auto magnitudes = l2 ? iorvCannyMagnitudeL2RowC : iorvCannyMagnitudeL1RowC;
    const size_t gp = gradStride / 2;
    uint32_t* above = ring;
    uint32_t* cur = ring + pitch;
    uint32_t* below = ring + 2 * pitch;
    // Stands for the row above the image. Element 0 and element w + 1 of each ring row are zero
    // for the same reason, at the left and right edge.
    std::memset(above, 0, size_t(4 * pitch));
    cur[0] = cur[w + 1] = 0;
    magnitudes(gx, gy, cur + 1, 0, w);
    uint32_t* top = stack;
    for (uint32_t y = 0; y < h; ++y) {
        // The buffer is reused from two rows back, so it is cleared in full. In the last turn
        // nothing is written over it and it serves as the row below the image.
        std::memset(below, 0, size_t(4 * pitch));
        if (y + 1 < h) magnitudes(gx + (y + 1) * gp, gy + (y + 1) * gp, below + 1, 0, w);
        uint8_t* mrow = map + size_t(y + 1) * pitch + 1;
        for (uint32_t x = 0; x < w; ++x) {
            const int32_t m = int32_t(cur[x + 1]);
            uint8_t v = 0;
            // Both thresholds are strict: with tLow = 50 and tHigh = 100, a magnitude of 50 is
            // dropped, 100 becomes a candidate (128) and 101 is strong (255).
            if (m > tLow && generalLocalMax(gx[y * gp + x], gy[y * gp + x], above, cur, below, x + 1))
                v = m > tHigh ? 255 : 128;
            mrow[x] = v;
            if (v == 255) *top++ = uint32_t(mrow + x - map);
        }
        uint32_t* old = above;
        above = cur;
        cur = below;
        below = old;
    }
    const ptrdiff_t p = ptrdiff_t(pitch);
    cannyGrow(stack, top, map, {1, -1, -p - 1, -p, -p + 1, p - 1, p, p + 1});
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            dst[size_t(y) * dstStride + x] = map[size_t(y + 1) * pitch + x + 1] >= 129 ? 255 : 0;
    return ORV_SUCCESS;
}

// ---- general row kernels ----

ORVIK_API void cannyu8_mag_L1(uint32_t width, uint32_t rows, const int16_t* gx, const int16_t* gy, uint32_t gradStride,
                              uint32_t magRowBytes, uint32_t* dst) {
    // cannyMagRow writes width + 3 elements per row, two zeros before the magnitudes and one
    // after, so each dst row needs that much room.
    for (uint32_t k = 0; k < rows; ++k)
        cannyMagRow(rowAt(gx, k, gradStride), rowAt(gy, k, gradStride), width, false, rowAt(dst, k, magRowBytes));
}

ORVIK_API void cannyu8_mag_L2(uint32_t width, uint32_t rows, const int16_t* gx, const int16_t* gy, uint32_t gradStride,
                              uint32_t magRowBytes, uint32_t* dst) {
    for (uint32_t k = 0; k < rows; ++k)
        cannyMagRow(rowAt(gx, k, gradStride), rowAt(gy, k, gradStride), width, true, rowAt(dst, k, magRowBytes));
}

namespace {

// Suppresses rows while running one gradient row ahead: turn k computes the magnitudes of row k of
// gxNext and then suppresses the row above it. At entry, the first two ring rows must already hold
// the magnitudes of the two rows before gxNext. One gradient row above gxNext must be readable
// too.
uint32_t* nonmaxRows(bool l2, uint32_t width, uint32_t rows, const int16_t* gxNext, const int16_t* gyNext,
                     uint32_t gradStride, uint32_t magRowBytes, uint32_t* top, uint8_t* mapRow, int32_t tLow,
                     int32_t tHigh, uint32_t* ring0, uint32_t mapPitch, uint32_t** ringOut, const uint8_t* mapBase) {
    uint32_t* above = ring0;
    uint32_t* cur = rowAt(ring0, 1, magRowBytes);
    // This row starts on the closing zero of cur. Both rows write 0 to that element, so sharing it
    // changes neither.
    uint32_t* below = cur + width + 2;
    for (uint32_t k = 0; k < rows; ++k) {
        const int16_t* gxRow = rowAt(gxNext, k, gradStride);
        const int16_t* gyRow = rowAt(gyNext, k, gradStride);
        cannyMagRow(gxRow, gyRow, width, l2, below);
        // The gradients of the row being suppressed: one row above.
        top = cannySuppressRow(reinterpret_cast<const int16_t*>(reinterpret_cast<const uint8_t*>(gxRow) - gradStride),
                               reinterpret_cast<const int16_t*>(reinterpret_cast<const uint8_t*>(gyRow) - gradStride),
                               width, above, cur, below, tLow, tHigh, rowAt(mapRow, k, mapPitch), top, mapBase);
        uint32_t* old = above;
        above = cur;
        cur = below;
        below = old;
    }
    // Hands the rotation back. ringOut[1] is the newest row, computed but not yet suppressed,
    // ringOut[0] the row above it, and ringOut[2] an old buffer to be filled next.
    ringOut[0] = above;
    ringOut[1] = cur;
    ringOut[2] = below;
    return top;
}

}  // namespace

// The returned pointer is the new top of the stack and has to go into the next call, or the strong
// pixels found here are overwritten.
ORVIK_API uint32_t* cannyu8_nonmax_surpression_L1(uint32_t width, uint32_t rows, const int16_t* gxNext,
                                                  const int16_t* gyNext, uint32_t gradStride, uint32_t magRowBytes,
                                                  uint32_t* stackTop, uint8_t* mapRow, int32_t tLow, int32_t tHigh,
                                                  uint32_t* ring0, uint32_t mapPitch, uint32_t** ringOut,
                                                  const uint8_t* mapBase) {
    return nonmaxRows(false, width, rows, gxNext, gyNext, gradStride, magRowBytes, stackTop, mapRow, tLow, tHigh,
                      ring0, mapPitch, ringOut, mapBase);
}

ORVIK_API uint32_t* cannyu8_nonmax_surpression_L2(uint32_t width, uint32_t rows, const int16_t* gxNext,
                                                  const int16_t* gyNext, uint32_t gradStride, uint32_t magRowBytes,
                                                  uint32_t* stackTop, uint8_t* mapRow, int32_t tLow, int32_t tHigh,
                                                  uint32_t* ring0, uint32_t mapPitch, uint32_t** ringOut,
                                                  const uint8_t* mapBase) {
    return nonmaxRows(true, width, rows, gxNext, gyNext, gradStride, magRowBytes, stackTop, mapRow, tLow, tHigh,
                      ring0, mapPitch, ringOut, mapBase);
}

// Suppresses one row whose three magnitude rows are ready, in the order above, own, below. After a
// strip, this can finish the pending row in ringOut[1] once ring[2] has been filled.
ORVIK_API uint32_t* cannyu8_stack(const int16_t* gxRow, const int16_t* gyRow, uint32_t width, uint32_t* const* ring,
                                  int32_t tLow, int32_t tHigh, uint32_t* stackTop, uint8_t* mapRow,
                                  const uint8_t* mapBase) {
    return cannySuppressRow(gxRow, gyRow, width, ring[0], ring[1], ring[2], tLow, tHigh, mapRow, stackTop, mapBase);
}

// Leaves the result in the map alone, as 255. The stack entries are offsets from mapBase, and the
// map needs a border without candidates.
ORVIK_API void cannyu8_hysteris_process(uint32_t* stackBase, uint32_t* stackTop, uint32_t mapPitch, uint8_t* mapBase) {
    const ptrdiff_t p = ptrdiff_t(mapPitch);
    cannyGrow(stackBase, stackTop, mapBase, {-1, 1, -p, -p - 1, -p + 1, p, p - 1, p + 1});
}

// ---- 3x3 scalar-unit kernels ----

ORVIK_API void blur_3x3Gaussian2(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst, uint32_t stride) {
    if (width <= 2 || height <= 2) return;
    for (uint32_t y = 0; y + 2 < height; ++y) {
        const uint8_t* r0 = src + size_t(y) * stride;
        const uint8_t* r1 = r0 + stride;
        const uint8_t* r2 = r1 + stride;
        uint8_t* out = dst + size_t(y + 1) * stride;
        for (uint32_t j = 0; j < width; ++j) {
            const uint32_t a = r0[j] + 2u * r1[j] + r2[j], b = r0[j + 1] + 2u * r1[j + 1] + r2[j + 1],
                           c = r0[j + 2] + 2u * r1[j + 2] + r2[j + 2];
            // Element j holds the blur centred on column j + 1, so each output row lies one column
            // to the left of its source.
            out[j] = uint8_t((a + 2 * b + c) >> 4);
        }
    }
}

ORVIK_API uint32_t FilterCanny3x3u8_mag3(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* tmp,
                                         uint8_t* dir, uint16_t* mag, uint32_t srcStride, uint32_t dstStride) {
    return FilterCanny3x3u8_mag3_dxy(src, width, height, tmp, dir, mag, srcStride, dstStride, nullptr, nullptr, 0);
}

ORVIK_API uint32_t FilterCanny3x3u8_mag3_dxy(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* tmp,
                                             uint8_t* dir, uint16_t* mag, uint32_t srcStride, uint32_t dstStride,
                                             int16_t* dx, int16_t* dy, uint32_t dxyStride2) {
    if (width < 5 || height < 5) return 0;
    Canny3x3GradStrip s;
    s.src = src;
    s.srcStride = srcStride;
    s.width = width;
    // The maps are cleared up to this rounded width, so each map row needs at least that many
    // elements.
    s.W = roundUp(width, 8);
    s.rows = height;
    s.tmp = tmp;
    s.dir = dir;
    s.mag = mag;
    s.pitch = dstStride;
    // The row kernel stores column c at element c of the plane, so the caller's pointer stands for
    // column 1. The element before it is written as well, since the kernel zeroes column 0.
    s.dx = dx ? dx - 1 : nullptr;
    s.dy = dy ? dy - 1 : nullptr;
    s.planePitch = dxyStride2;
    return canny3x3GradientStrip(s);
}

ORVIK_API void FilterCanny3x3u8_dir3(uint32_t height, uint32_t W, uint8_t* dir, const uint16_t* mag, int32_t tLow,
                                     int32_t tHigh, uint32_t dstStride) {
    if (W < 3 || height < 5) return;
    // Element j of a map row is column j + 1. The first and last elements are left out because the
    // comparison reads one element to either side.
    canny3x3SuppressStrip(dir, mag, dstStride, height, 1, W - 1, tLow, tHigh);
}

ORVIK_API void HysteresisProcessing(uint32_t W, uint32_t height, const uint8_t* map, uint8_t* dst, uint32_t stride) {
    // One stride serves both map and dst, so the two must have the same pitch.
    canny3x3Trace(W, height, map, stride, dst, stride);
}

}  // extern "C"
