// Harris corners: the C forms of the integer row kernels and the band engine.
#include <cstring>

#include "features/fast/fast.h"
#include "features/harris/harris.h"

namespace orv {

// Needs readable rows directly above and below the centre; columns 0 and width - 1 stay unwritten.
// The shift rounds down, so 10 - 13 = -3 gives -2. Halved differences lie in -128 .. 127, so
// products reach at most 16384 and fit 16 bits.
void harrisProductsC(const uint8_t* c, uint32_t stride, uint32_t width, int16_t* pxx, int16_t* pyy, int16_t* pxy) {
    const uint8_t* up = c - stride;
    const uint8_t* dn = c + stride;
    for (uint32_t x = 1; x + 1 < width; ++x) {
        const int dx = (int(c[x + 1]) - int(c[x - 1])) >> 1, dy = (int(dn[x]) - int(up[x])) >> 1;
        pxx[x] = int16_t(dx * dx);
        pyy[x] = int16_t(dy * dy);
        pxy[x] = int16_t(dx * dy);
    }
}

// Starts at column 3 because x - 2 must not go below column 1, the first one the products fill.
// The weights sum to 256, so the shift by 8 gives a weighted mean, which fits int16_t again.
void harrisBlurC(const int16_t* const* r, uint32_t width, int16_t* out) {
    static constexpr int w[5] = {1, 4, 6, 4, 1};
    for (uint32_t x = 3; x + 3 < width; ++x) {
        int32_t sum = 0;
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 5; ++i) sum += w[j] * w[i] * r[j][x - 2 + i];
        out[x] = int16_t(sum >> 8);
    }
}

void harrisResponseC(const int16_t* a, const int16_t* b, const int16_t* c, uint32_t width, int32_t* out) {
    for (uint32_t x = 3; x + 3 < width; ++x) {
        // With a and b at most 16384, only the sum 32768 wraps, to -32768, and its square is the
        // same. For a = 100, b = 80, c = 20 the result is 8000 - 400 - 2025 = 5575.
        const int32_t s = int16_t(a[x] + b[x]);
        out[x] = int32_t(a[x]) * b[x] - int32_t(c[x]) * c[x] - ((s * s) >> 4);
    }
}

const HarrisRows kHarrisRowsC = {harrisProductsC, harrisBlurC, harrisResponseC};

uint64_t harrisBandScratch(uint32_t width) {
    // Five product rows of three planes, the smoothed row's three planes and
    // five response rows, each row padded to whole 64-byte lines.
    const uint64_t s16Row = (uint64_t(width) * 2 + 63) / 64 * 64, s32Row = (uint64_t(width) * 4 + 63) / 64 * 64;
    // For width 100 the rows take 256 and 448 bytes: 18 * 256 + 5 * 448 = 6848.
    return 18 * s16Row + 5 * s32Row;
}

template <class S>
void cornerBand(const HarrisRows& k, const ScoreRow<S>& score, const uint8_t* src, uint32_t width, uint32_t rows,
                uint32_t stride, uint32_t b, uint32_t* xy, uint32_t max, uint32_t* count, S threshold,
                const HarrisMask& mask, uint8_t* scratch, const Spacing& spacing) {
    *count = 0;
    if (rows < 7 || width < 7 || max == 0) return;
    // The same padded rows as in harrisBandScratch, counted in elements; the two must change
    // together or the planes overrun the scratch.
    const size_t s16Row = (size_t(width) * 2 + 63) / 64 * 64 / 2, s32Row = (size_t(width) * 4 + 63) / 64 * 64 / 4;
    auto* prod = reinterpret_cast<int16_t*>(scratch);     // [5 slots][3 planes] rows
    int16_t* abc = prod + 15 * s16Row;                    // A, B, C
    auto* resp = reinterpret_cast<S*>(abc + 3 * s16Row);  // [5 slots] of 32-bit scores
    // Five slots are reused in turn: row r overwrites row r - 5, which no later step reads.
    const auto plane = [&](uint32_t row, int p) { return prod + (size_t(row % 5) * 3 + p) * s16Row; };
    const auto respRow = [&](uint32_t row) { return resp + size_t(row % 5) * s32Row; };
    // Product rows 1 .. rows - 2; the score of row r once products r - 2 ..
    // r + 2 exist; the test of row y once scores y - 2 .. y + 2 exist.
    for (uint32_t r = 1; r + 1 < rows; ++r) {
        k.products(src + size_t(r) * stride, stride, width, plane(r, 0), plane(r, 1), plane(r, 2));
        // The first smoothing is centred on row 3 and needs product rows 1 .. 5.
        if (r < 5) continue;
        const uint32_t c = r - 2;  // centre of the smoothing
        for (int p = 0; p < 3; ++p) {
            const int16_t* five[5] = {plane(c - 2, p), plane(c - 1, p), plane(c, p), plane(c + 1, p), plane(c + 2, p)};
            k.blur(five, width, abc + size_t(p) * s16Row);
        }
        score(abc, abc + s16Row, abc + 2 * s16Row, width, respRow(c));
        // Scores start at row 3, so the first testable row is y = 5, reached when c = 7. The last
        // is rows - 6.
        if (c < 7) continue;
        const uint32_t y = c - 2;
        if (y < b || uint64_t(y) + b >= rows) continue;
        const S* R[5] = {respRow(y - 2), respRow(y - 1), respRow(y), respRow(y + 1), respRow(y + 2)};
        // b must be at least 5 so that x - 2 .. x + 2 stays within columns 3 .. width - 4, the
        // ones the score fills.
        for (uint32_t x = b; uint64_t(x) + b < width; ++x) {
            const S v = R[2][x];
            // Written as a negated comparison so that a NaN float score is skipped too.
            if (!(v > threshold)) continue;
            bool max5 = true;
            // A tie with a neighbour also rejects, so two equal adjacent peaks yield no corner.
            for (int j = 0; j < 5 && max5; ++j)
                for (int i = -2; i <= 2; ++i)
                    if ((j != 2 || i != 0) && !(v > R[j][x + i])) {
                        max5 = false;
                        break;
                    }
            if (!max5) continue;
            if (mask.bits && fastMasked(mask.bits, mask.rowBytes, mask.s, x, mask.firstRow + y)) continue;
            if (spacing.on) {
                bool close = false;
                // Corners found earlier in scan order win, whatever their score. With d2 = 25, an
                // offset of (3, 4) is kept and (2, 4), at 20, is dropped.
                for (uint32_t q = 0; q < *count && !close; ++q) {
                    const int64_t dx = int64_t(xy[2 * size_t(q)]) - x, dy = int64_t(xy[2 * size_t(q) + 1]) - y;
                    close = spacing.isFloat ? float(dx * dx + dy * dy) < spacing.d2f : dx * dx + dy * dy < spacing.d2;
                }
                if (close) continue;
            }
            xy[2 * size_t(*count)] = x;
            xy[2 * size_t(*count) + 1] = y;
            // Stops at the first max corners in scan order, not the strongest ones.
            if (++*count == max) return;
        }
    }
}

// The template body lives in this source file, so these two instantiations are what other files
// link against.
template void cornerBand<int32_t>(const HarrisRows&, const ScoreRow<int32_t>&, const uint8_t*, uint32_t, uint32_t,
                                  uint32_t, uint32_t, uint32_t*, uint32_t, uint32_t*, int32_t, const HarrisMask&,
                                  uint8_t*, const Spacing&);
template void cornerBand<float>(const HarrisRows&, const ScoreRow<float>&, const uint8_t*, uint32_t, uint32_t,
                                uint32_t, uint32_t, uint32_t*, uint32_t, uint32_t*, float, const HarrisMask&, uint8_t*,
                                const Spacing&);

void harrisBand(const HarrisRows& k, const uint8_t* src, uint32_t width, uint32_t rows, uint32_t stride,
                uint32_t b, uint32_t* xy, uint32_t max, uint32_t* count, int32_t threshold, const HarrisMask& mask,
                uint8_t* scratch) {
    // The lambda captures nothing, so it converts to a plain function pointer; the kernel table
    // travels through ctx.
    const ScoreRow<int32_t> response{[](const void* ctx, const int16_t* a, const int16_t* b2, const int16_t* c,
                                        uint32_t w, int32_t* out) {
                                         static_cast<const HarrisRows*>(ctx)->response(a, b2, c, w, out);
                                     },
                                     &k};
    cornerBand<int32_t>(k, response, src, width, rows, stride, b, xy, max, count, threshold,
                        mask, scratch, Spacing{});
}

}  // namespace orv
