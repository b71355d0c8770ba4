// Histograms of oriented gradients: the vote tables, the handle, the
// cell-aligned and single-precision block paths and the cell features.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "orv_check.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/features/hog.h"

// Turns two 16-bit images, gradient strength and orientation, into one vector of orientation
// histograms. The init entries check the parameters, give the vector's length and allocate a
// handle; the extract entries repeat the check and choose a path. Methods 0 and 1 vote through
// tables and go to cellAligned when the block step is a multiple of the cell side, else to
// floatBlocks, while method 2 goes to cellFeatures and needs no handle. An extraction may rewrite
// the tables in the handle, so two running at once need a handle each.
ORV_LOG_FILE("wrappers");

namespace {

constexpr uint32_t kAngles = 180;

// The handle: the vote tables of the last preparation (9 bins use the
// constant ones).
struct HogState {
    uint32_t ready;
    uint32_t numBins;
    uint8_t bin1[kAngles], bin2[kAngles], weight1[kAngles], weight2[kAngles];
};

struct Tables {
    const uint8_t *bin1, *bin2, *weight1, *weight2;
};

// The vote of angle a among B bins: its own bin, the neighbour on the side of
// the bin's half it lies in, and their weights of 32 (rounded for the
// constant 9-bin tables, truncated otherwise).
struct Vote {
    uint8_t b1, b2, w1, w2;
};
// With 9 bins the step is 20 angles and half is 10. Angle 25 lies in bin 1 at r = 5, so the
// neighbour is bin 0, d is 5, and the 32 parts split into 8 for bin 1 and 24 for bin 0.
constexpr Vote voteOf(uint32_t a, uint32_t bins, bool rounded) {
    // Rounding the step up keeps a / step below bins: 7 bins give 26, and angle 179 falls in bin
    // 6. The sum is taken in 64 bits so that a bin count near 2^32 doesn't wrap it.
    const uint32_t step = uint8_t((uint64_t(kAngles) + bins - 1) / bins), half = step / 2;  // 1 for B >= 180
    const uint32_t b = a / step, r = a - b * step;
    const int64_t n = r > half ? int64_t(b) + 1 : int64_t(b) - 1;
    // Bins don't wrap round the half circle. Where the first or last bin has no neighbour, its own
    // bin takes the whole 32, and the second vote goes to bin 0 with weight 0, which adds nothing.
    if (n < 0 || n >= int64_t(bins)) return {uint8_t(b), 0, 32, 0};
    const uint32_t d = r > half ? r - half : half - r;
    // The rounded form makes 1.6 into 2 for d = 1 and step 20, where the truncated one gives 1, so
    // the two aren't interchangeable.
    const uint32_t w1 = rounded ? (64 * d + step) / (2 * step) : 32 * d / step;
    return {uint8_t(b), uint8_t(n), uint8_t(w1), uint8_t(32 - w1)};
}
}  // namespace

// The constant tables of 9 bins: voteOf(a, 9, rounded).
extern "C" {
constinit const uint8_t hogBin9Tab1[180] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};
// The first eleven and the last nine entries are mere valid indices, since hogWeight9Tab2 is 0 at
// those angles.
constinit const uint8_t hogBin9Tab2[180] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 8, 8, 8, 8, 8, 8, 8, 8, 8,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
constinit const uint8_t hogWeight9Tab1[180] = {
    32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 2, 3, 5, 6, 8, 10, 11, 13, 14,
    16, 14, 13, 11, 10, 8, 6, 5, 3, 2, 0, 2, 3, 5, 6, 8, 10, 11, 13, 14,
    16, 14, 13, 11, 10, 8, 6, 5, 3, 2, 0, 2, 3, 5, 6, 8, 10, 11, 13, 14,
    16, 14, 13, 11, 10, 8, 6, 5, 3, 2, 0, 2, 3, 5, 6, 8, 10, 11, 13, 14,
    16, 14, 13, 11, 10, 8, 6, 5, 3, 2, 0, 2, 3, 5, 6, 8, 10, 11, 13, 14,
    16, 14, 13, 11, 10, 8, 6, 5, 3, 2, 0, 2, 3, 5, 6, 8, 10, 11, 13, 14,
    16, 14, 13, 11, 10, 8, 6, 5, 3, 2, 0, 2, 3, 5, 6, 8, 10, 11, 13, 14,
    16, 14, 13, 11, 10, 8, 6, 5, 3, 2, 0, 2, 3, 5, 6, 8, 10, 11, 13, 14,
    16, 14, 13, 11, 10, 8, 6, 5, 3, 2, 0, 32, 32, 32, 32, 32, 32, 32, 32, 32,
};
// Entry for entry this is 32 minus hogWeight9Tab1, so the two have to change together.
constinit const uint8_t hogWeight9Tab2[180] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30, 29, 27, 26, 24, 22, 21, 19, 18,
    16, 18, 19, 21, 22, 24, 26, 27, 29, 30, 32, 30, 29, 27, 26, 24, 22, 21, 19, 18,
    16, 18, 19, 21, 22, 24, 26, 27, 29, 30, 32, 30, 29, 27, 26, 24, 22, 21, 19, 18,
    16, 18, 19, 21, 22, 24, 26, 27, 29, 30, 32, 30, 29, 27, 26, 24, 22, 21, 19, 18,
    16, 18, 19, 21, 22, 24, 26, 27, 29, 30, 32, 30, 29, 27, 26, 24, 22, 21, 19, 18,
    16, 18, 19, 21, 22, 24, 26, 27, 29, 30, 32, 30, 29, 27, 26, 24, 22, 21, 19, 18,
    16, 18, 19, 21, 22, 24, 26, 27, 29, 30, 32, 30, 29, 27, 26, 24, 22, 21, 19, 18,
    16, 18, 19, 21, 22, 24, 26, 27, 29, 30, 32, 30, 29, 27, 26, 24, 22, 21, 19, 18,
    16, 18, 19, 21, 22, 24, 26, 27, 29, 30, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
}

namespace {

// ---- parameters ----

struct Params {
    uint32_t width, height, cell, block, step, bins, method;
};

// Cells a side of method 2: the image's side over the cell side, rounded
// half away from zero in single precision (up to 2^32 for a side near 2^32).
uint64_t roundedCells(uint32_t side, uint32_t cell) { return uint64_t(std::round(float(side) / float(cell))); }

// The product of the factors when it fits 32 bits (0 when one factor is 0).
bool lengthProduct(std::initializer_list<uint64_t> factors, uint64_t& length) {
    length = 1;
    // Zeros are looked for first, or a factor past 32 bits standing before a zero would fail a
    // product that is really 0.
    for (uint64_t f : factors)
        if (f == 0) return length = 0, true;
    // Both operands are below 2^32 at each multiplication, so the 64-bit product can't wrap before
    // it is compared.
    for (uint64_t f : factors)
        if (f > UINT32_MAX || (length *= f) > UINT32_MAX) return false;
    return true;
}

// The feature length of valid parameters, or false.
bool lengthOf(const Params& p, uint64_t& length) {
    if (!p.width || !p.height || !p.cell || !p.bins || p.method > 2) return false;
    if (p.method == 2) {  // (no blocks)
        const uint64_t cx = roundedCells(p.width, p.cell), cy = roundedCells(p.height, p.cell);
        // Two cells on a side pass with a length of 0, because the outer ring of cells gives no
        // features.
        if (cx < 2 || cy < 2) return false;
        // A 64 by 128 image with cell 8 and 9 bins has 8 by 16 cells, so the length is 6 * 14 * 32
        // = 2688.
        return lengthProduct({cx - 2, cy - 2, 3 * uint64_t(p.bins) + 5}, length);
    }
    // This has to come before the subtractions below, which would wrap for a block larger than the
    // image, and before the division by the step.
    if (!p.block || !p.step || p.block > p.width || p.block > p.height) return false;
    const uint64_t nbx = (p.width - p.block) / p.step + 1, nby = (p.height - p.block) / p.step + 1;
    // Only whole cells of a block count. A 64 by 128 image with block 16, step 8, cell 8 and 9
    // bins gives 7 * 15 * 2 * 2 * 9 = 3780; a block smaller than a cell gives the accepted length
    // 0.
    const uint64_t c = p.block / p.cell;
    return lengthProduct({nbx, nby, c, c, p.bins}, length);
}

// ---- images ----

struct Images {
    const uint16_t *strength, *orientation;
    uint32_t sStride, oStride;
    uint32_t s(uint32_t x, uint32_t y) const { return rowOf(strength, sStride, y)[x]; }
    uint32_t o(uint32_t x, uint32_t y) const { return rowOf(orientation, oStride, y)[x]; }
    // Strides are in bytes, so the row is found through a byte pointer before it is read as 16-bit
    // values.
    static const uint16_t* rowOf(const uint16_t* p, uint32_t stride, uint32_t y) {
        return reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(p) + size_t(y) * stride);
    }
};

// The vote tables of B bins into the handle (9 bins: the constant ones).
Tables buildTables(uint32_t bins, HogState* st) {
    // The returned pointers lead to the constant tables or into the handle, which must outlive
    // them. For other bin counts the tables are filled again on each call, so one handle can serve
    // calls with different counts.
    if (bins == 9) return {hogBin9Tab1, hogBin9Tab2, hogWeight9Tab1, hogWeight9Tab2};
    for (uint32_t a = 0; a < kAngles; ++a) {
        const Vote v = voteOf(a, bins, false);
        st->bin1[a] = v.b1, st->bin2[a] = v.b2, st->weight1[a] = v.w1, st->weight2[a] = v.w2;
    }
    st->ready = 1;
    st->numBins = bins;
    return {st->bin1, st->bin2, st->weight1, st->weight2};
}

// ---- methods 0 and 1 ----

// Adds the votes of the cell x 0..n-1, y 0..n-1 at (x0, y0) into h (B bins).
template <class T>
void cellVotes(const Images& im, const Tables& t, uint32_t x0, uint32_t y0, uint32_t n, T* h) {
    // The votes are added to what h holds, so the caller clears it first. With 9 bins, a pixel of
    // strength 100 at angle 25 adds 800 to bin 1 and 2400 to bin 0.
    for (uint32_t y = y0; y < y0 + n; ++y)
        for (uint32_t x = x0; x < x0 + n; ++x) {
            // Orientations from 180 up count as 179, which keeps the index inside the tables.
            const uint32_t s = im.s(x, y), o = std::min<uint32_t>(im.o(x, y), kAngles - 1);
            if constexpr (std::is_floating_point_v<T>) {
                // The product is at most 32 * 65535, below 2^24, so its conversion to float is
                // exact.
                h[t.bin1[o]] += T(uint32_t(t.weight1[o] * s));
                h[t.bin2[o]] += T(uint32_t(t.weight2[o] * s));
            } else {
                h[t.bin1[o]] += t.weight1[o] * s;
                h[t.bin2[o]] += t.weight2[o] * s;
            }
        }
}

// Votes each cell once and lets overlapping blocks reuse the sums, which works because here each
// block starts on a cell border.
orvStatus cellAligned(const Params& p, const Images& im, const Tables& t, uint16_t* out, uint32_t outLength) {
    const uint32_t cx = p.width / p.cell, cy = p.height / p.cell, B = p.bins;
    const uint64_t cells = uint64_t(cx) * cy, words = cells * B;
    // The byte counts must fit the 32-bit sizes passed below; a grid too large for that returns 5,
    // as a failed allocation does.
    if (words * 4 > UINT32_MAX || cells * 8 > UINT32_MAX) return 5;
    // The minimum avoids asking for 0 bytes when the cell is larger than an image side and the
    // grid is empty.
    auto* hist = static_cast<uint32_t*>(orv::_memAlign(uint32_t(std::max<uint64_t>(words * 4, 4)), 16));
    if (!hist) return 5;
    auto* energy = static_cast<uint64_t*>(orv::_memAlign(uint32_t(std::max<uint64_t>(cells * 8, 8)), 16));
    if (!energy) {
        orv::_memAlignFree(hist);
        return 5;
    }
    std::memset(hist, 0, size_t(words) * 4);
    // k is the block step in cells and c the cells on a block's side. As a block ends inside the
    // image, bx * k + i stays below cx.
    const uint32_t k = p.step / p.cell, c = p.block / p.cell;
    const uint32_t nbx = (p.width - p.block) / p.step + 1, nby = (p.height - p.block) / p.step + 1;
    std::memset(out, 0, size_t(outLength) * 2);
    for (uint32_t j = 0; j < cy; ++j)
        for (uint32_t i = 0; i < cx; ++i) {
            uint32_t* h = hist + (size_t(j) * cx + i) * B;
            cellVotes(im, t, i * p.cell, j * p.cell, p.cell, h);
            uint64_t e = 0;  // 64 bits: a cell's squared bins pass 2^32 from a strength of about 512
            for (uint32_t b = 0; b < B; ++b) {
                // Of the 5 bits that the weights add, one is kept: 3200 becomes 200 for a strength
                // of 100. The energy has to be summed from the shifted bins, because those are
                // what it later normalises.
                h[b] >>= 4;
                e += uint64_t(h[b]) * h[b];
            }
            energy[size_t(j) * cx + i] = e;
        }
    // Method 1 caps a bin at a fifth of the block's norm, and 635 is 127 / 0.2, so that cap falls
    // at 127.
    const float scale = p.method == 0 ? 127.f : 635.f;
    size_t pos = 0;
    // Blocks run column by column, and so do the cells within a block. floatBlocks writes in the
    // same order, so the layout doesn't depend on the path taken.
    for (uint32_t bx = 0; bx < nbx; ++bx)
        for (uint32_t by = 0; by < nby; ++by) {
            uint64_t e = 0;
            for (uint32_t i = 0; i < c; ++i)
                for (uint32_t j = 0; j < c; ++j) e += energy[size_t(by * k + j) * cx + bx * k + i];
            // An empty block gives zeros (its bins are all 0).
            const uint32_t f = e ? uint32_t(int32_t(scale / std::sqrt(float(e)) * 65536.f)) : 0;
            for (uint32_t i = 0; i < c; ++i)
                for (uint32_t j = 0; j < c; ++j) {
                    const uint32_t* h = hist + (size_t(by * k + j) * cx + bx * k + i) * B;
                    for (uint32_t b = 0; b < B; ++b) {
                        // A bin is no larger than its block's norm, so the product stays near 635
                        // * 65536 at most and fits 32 bits. With method 0, a lone bin of 100 gives
                        // f = 83230 and ends as 126, not 127, because both steps truncate.
                        const uint32_t v = (h[b] * f) >> 16;
                        out[pos++] = uint16_t(p.method == 0 ? v : std::min<uint32_t>(v, 127));
                    }
                }
        }
    orv::_memAlignFree(energy);
    orv::_memAlignFree(hist);
    return 0;
}

// Votes the cells afresh for each block, because with this step the blocks don't share one cell
// grid. buf and out run in parallel: value pos of one becomes value pos of the other.
orvStatus floatBlocks(const Params& p, const Images& im, const Tables& t, uint16_t* out, uint32_t length,
                      uint32_t outLength) {
    auto* buf = static_cast<float*>(orv::_memAlign(uint32_t(std::max<uint64_t>(uint64_t(length) * 4, 4)), 16));
    if (!buf) return 5;
    std::memset(buf, 0, size_t(length) * 4);
    std::memset(out, 0, size_t(outLength) * 2);
    const uint32_t c = p.block / p.cell, B = p.bins;
    const uint32_t nbx = (p.width - p.block) / p.step + 1, nby = (p.height - p.block) / p.step + 1;
    size_t pos = 0;
    for (uint32_t bx = 0; bx < nbx; ++bx)
        for (uint32_t by = 0; by < nby; ++by) {
            const size_t first = pos;
            float energy = 0.f;
            for (uint32_t i = 0; i < c; ++i)
                for (uint32_t j = 0; j < c; ++j) {
                    float* h = buf + pos;
                    cellVotes(im, t, bx * p.step + i * p.cell, by * p.step + j * p.cell, p.cell, h);
                    for (uint32_t b = 0; b < B; ++b) energy = std::fma(h[b], h[b], energy);
                    pos += B;
                }
            // The small term keeps an empty block from dividing 0 by 0, so its values come out as
            // 0. The votes' factor of 32 cancels in the division.
            const float norm = std::sqrt(energy + 1e-12f);
            for (size_t q = first; q < pos; ++q) {
                if (p.method == 1) {
                    float v = buf[q] / norm;
                    // The test v == v fails just for NaN, which then takes the cap. The cap is
                    // stored as 127.
                    v = v == v ? std::min(v, 0.2f) : 0.2f;
                    out[q] = uint16_t(v / 0.2f * 127);
                } else {
                    out[q] = uint16_t(buf[q] * 127 / norm);
                }
            }
        }
    orv::_memAlignFree(buf);
    return 0;
}

// ---- method 2 ----

// A position's cell below and its weights of 256 for that cell (w0) and the
// next (w1).
struct Split {
    int64_t i;
    uint32_t w0, w1;
};
// Positions are measured between cell centres. With cell 8, pixel 12 gives 1.0625: cell 1 with
// weight 240 and cell 2 with 16. Pixel 1 gives -0.3125, so i is -1 and the caller must drop that
// share.
Split splitOf(uint32_t v, uint32_t cell) {
    const float pos = (float(v) + 0.5f) / float(cell) - 0.5f;
    const float fl = std::floor(pos), f = pos - fl;
    return {int64_t(fl), uint32_t((1 - f) * 256), uint32_t(f * 256)};
}

// Shares each pixel among up to four cells by bilinear weights, then scales each inner cell by the
// norms of the four 2 by 2 squares that contain it.
orvStatus cellFeatures(const Params& p, const Images& im, uint16_t* out) {
    const uint32_t cx = roundedCells(p.width, p.cell), cy = roundedCells(p.height, p.cell), B = p.bins;
    const uint64_t cells = uint64_t(cx) * cy, bytes = cells * (8 * uint64_t(B) + 8);
    if (bytes > UINT32_MAX) return 5;
    auto* work = static_cast<uint8_t*>(orv::_memAlign(uint32_t(bytes), 16));
    if (!work) return 5;
    std::memset(work, 0, size_t(bytes));
    // Orientations cover the full circle here: with 9 bins, 20 goes to counter 1 and 200 to
    // counter 10, while 350 rounds to 18 and wraps to 0.
    auto* hist = reinterpret_cast<uint32_t*>(work);                // 2B bins a cell
    auto* energy = reinterpret_cast<float*>(work + cells * 8 * B);  // one a cell
    float* norm = energy + cells;                                   // one a cell
    const auto cellAt = [&](int64_t j, int64_t i) { return hist + (size_t(j) * cx + size_t(i)) * 2 * B; };
    // The covered area can differ from the image: with cell 8, a width of 20 gives 3 cells or 24
    // pixels, and 19 gives 2 cells or 16 pixels.
    const uint32_t W = cx * p.cell, H = cy * p.cell;
    for (uint32_t y = 1; y + 2 <= H; ++y) {
        const Split sy = splitOf(y, p.cell);
        for (uint32_t x = 1; x + 2 <= W; ++x) {
            // Pixels of the covered area past the image count 0.
            if (x >= p.width || y >= p.height) continue;
            const Split sx = splitOf(x, p.cell);
            const uint32_t s = im.s(x, y);
            // Orientations wrap within the 2B bins.
            const uint32_t ob = uint32_t(std::round(float(B) * float(im.o(x, y)) / 180.f)) % (2 * B);
            // The largest product, 65535 * 256 * 256, still fits 32 bits. The tests drop the
            // shares of cells outside the grid.
            if (sy.i >= 0 && sx.i >= 0) cellAt(sy.i, sx.i)[ob] += (s * sy.w0 * sx.w0) >> 7;
            if (sy.i >= 0 && sx.i + 1 < cx) cellAt(sy.i, sx.i + 1)[ob] += (s * sy.w0 * sx.w1) >> 7;
            if (sy.i + 1 < cy && sx.i >= 0) cellAt(sy.i + 1, sx.i)[ob] += (s * sy.w1 * sx.w0) >> 7;
            if (sy.i + 1 < cy && sx.i + 1 < cx) cellAt(sy.i + 1, sx.i + 1)[ob] += (s * sy.w1 * sx.w1) >> 7;
        }
    }
    for (uint64_t c = 0; c < cells; ++c) {
        const uint32_t* h = hist + c * 2 * B;
        float e = 0.f;
        for (uint32_t o = 0; o < B; ++o) {
            // Counters o and o + B hold opposite directions and are joined before squaring. The
            // factor 2^-32 is the square of the 2^-16 applied to the features below, so both stay
            // on one scale.
            const uint64_t v = uint32_t(h[o] + h[o + B]);
            e += float(double(v * v) * 0x1p-32);
        }
        energy[c] = e;
    }
    // An entry belongs to the square whose top left cell is (j, i), so the last row and column
    // have none. An empty square gives 1 / sqrt(1e-4) = 100 instead of infinity.
    for (uint32_t j = 0; j + 1 < cy; ++j)
        for (uint32_t i = 0; i + 1 < cx; ++i) {
            const float* e = energy + size_t(j) * cx + i;
            norm[size_t(j) * cx + i] = 1.f / std::sqrt(e[0] + e[1] + e[cx] + e[cx + 1] + 1e-4f);
        }
    const size_t P = size_t(cx - 2) * (cy - 2);
    const auto T = [](float v) { return std::min(v, 0.2f); };
    // Values are stored in planes, one feature after another, each with P inner cells row by row.
    // Adding 0.5 rounds to nearest: the largest result of four(), 0.4, is stored as 410.
    const auto put = [&](uint32_t f, uint32_t j, uint32_t i, float v) {
        out[f * P + size_t(j - 1) * (cx - 2) + (i - 1)] = uint16_t(std::min(std::fma(v, 1024.f, 0.5f), 65535.f));
    };
    for (uint32_t j = 1; j + 1 < cy; ++j)
        for (uint32_t i = 1; i + 1 < cx; ++i) {
            const uint32_t* h = cellAt(j, i);
            const float nUL = norm[size_t(j - 1) * cx + i - 1], nUR = norm[size_t(j - 1) * cx + i];
            const float nLL = norm[size_t(j) * cx + i - 1], nLR = norm[size_t(j) * cx + i];
            float tLR = 0, tLL = 0, tUR = 0, tUL = 0;
            const auto four = [&](float v) { return 0.5f * (T(nLR * v) + T(nLL * v) + T(nUR * v) + T(nUL * v)); };
            for (uint32_t o = 0; o < B; ++o) {
                const float h1 = float(h[o]) * 0x1p-16f, h2 = float(h[o + B]) * 0x1p-16f;
                put(o, j, i, four(h1));
                put(o + B, j, i, four(h2));
                put(o + 2 * B, j, i, four(h1 + h2));
                tLR += T(nLR * h1) + T(nLR * h2);
                tLL += T(nLL * h1) + T(nLL * h2);
                tUR += T(nUR * h1) + T(nUR * h2);
                tUL += T(nUL * h1) + T(nUL * h2);
            }
            put(3 * B, j, i, 0.2357f * tLR);
            put(3 * B + 1, j, i, 0.2357f * tLL);
            put(3 * B + 2, j, i, 0.2357f * tUR);
            put(3 * B + 3, j, i, 0.2357f * tUL);
            // This path doesn't clear out beforehand, so the zero plane has to be written.
            put(3 * B + 4, j, i, 0.f);
        }
    orv::_memAlignFree(work);
    return 0;
}

constexpr char kStrideAssert[] = "strengthStride>=(width*2) && orientationStride>=(width*2)";

}  // namespace

extern "C" {

ORVIK_API orvStatus orvHOGInitC(uint32_t width, uint32_t height, uint32_t cellSize, uint32_t blockSize,
                                uint32_t blockStep, uint32_t binSize, uint32_t normMethod, uint32_t* featureLength,
                                void** hogHandle) {
    uint64_t length = 0;
    if (!featureLength || !hogHandle ||
        !lengthOf({width, height, cellSize, blockSize, blockStep, binSize, normMethod}, length))
        return 3;
    *featureLength = uint32_t(length);
    // The length is already stored at this point, so a return of 5 leaves it set and the handle
    // pointer unchanged. The caller releases the handle with orvHOGDeInit.
    auto* st = static_cast<HogState*>(orv::_memAlign(sizeof(HogState), 8));
    if (!st) return 5;
    std::memset(st, 0, sizeof *st);
    *hogHandle = st;
    return 0;
}

ORVIK_API orvStatus orvHOGInit(uint32_t width, uint32_t height, uint32_t cellSize, uint32_t blockSize,
                               uint32_t blockStep, uint32_t binSize, uint32_t normMethod, uint32_t* featureLength,
                               void** hogHandle) {
    static constexpr char kName[] = "orvHOGInit";
    uint64_t length = 0;
    ORV_CHECK(featureLength && hogHandle, kName, 3);
    ORV_CHECK(lengthOf({width, height, cellSize, blockSize, blockStep, binSize, normMethod}, length), kName, 3);
    return orvHOGInitC(width, height, cellSize, blockSize, blockStep, binSize, normMethod, featureLength, hogHandle);
}

ORVIK_API void orvHOGDeInit(void* hogHandle) { orv::_memAlignFree(hogHandle); }

ORVIK_API orvStatus orvExtractHOGu16C(const uint16_t* strength, uint32_t width, uint32_t height,
                                      uint32_t strengthStride, const uint16_t* orientation, uint32_t orientationStride,
                                      uint32_t cellSize, uint32_t blockSize, uint32_t blockStep, uint32_t binSize,
                                      uint32_t normMethod, uint16_t* hogVector, uint32_t featureLength,
                                      void* hogHandle) {
    const Params p{width, height, cellSize, blockSize, blockStep, binSize, normMethod};
    uint64_t length = 0;
    // A vector longer than needed is accepted. Pointers to the images aren't tested here and a
    // stride of 0 isn't replaced; orvExtractHOGu16 does both.
    if (!lengthOf(p, length) || featureLength < length) return 3;
    // The low bit of each stride is dropped so that rows of 16-bit values keep even offsets.
    const Images im{strength, orientation, strengthStride & ~1u, orientationStride & ~1u};
    if (normMethod == 2) return cellFeatures(p, im, hogVector);
    // The handle is required even for 9 bins, where nothing is stored in it.
    if (!hogHandle) return 5;
    const Tables t = buildTables(binSize, static_cast<HogState*>(hogHandle));
    // The caller's whole vector is cleared, then the blocks written.
    if (blockStep % cellSize == 0) return cellAligned(p, im, t, hogVector, featureLength);
    return floatBlocks(p, im, t, hogVector, uint32_t(length), featureLength);
}

ORVIK_API orvStatus orvExtractHOGu16(const uint16_t* strength, uint32_t width, uint32_t height, uint32_t strengthStride,
                                     const uint16_t* orientation, uint32_t orientationStride, uint32_t cellSize,
                                     uint32_t blockSize, uint32_t blockStep, uint32_t binSize, uint32_t normMethod,
                                     uint16_t* hogVector, uint32_t featureLength, void* hogHandle) {
    static constexpr char kName[] = "orvExtractHOGu16";
    ORV_CHECK(strength && orientation && hogVector, kName, 3);
    const uint64_t row = 2 * uint64_t(width);
    // A row of more than 32 bits makes packed 0, which the stride test below then rejects.
    const uint32_t packed = row > UINT32_MAX ? 0 : uint32_t(row);
    if (strengthStride == 0) strengthStride = packed;
    if (orientationStride == 0) orientationStride = packed;
    // Strides are compared as they will be used, without the low bit: width 5 needs 10 bytes, so
    // 11 passes as 10 and 9 fails as 8.
    if ((strengthStride & ~1u) < row || (orientationStride & ~1u) < row) {
        ORV_LOG(2, "%s@%d: %s\n", kOrvLogFile, __LINE__, kStrideAssert);
        return 3;
    }
    uint64_t length = 0;
    ORV_CHECK(lengthOf({width, height, cellSize, blockSize, blockStep, binSize, normMethod}, length), kName, 3);
    ORV_CHECK(featureLength >= length, kName, 3);
    return orvExtractHOGu16C(strength, width, height, strengthStride, orientation, orientationStride, cellSize,
                             blockSize, blockStep, binSize, normMethod, hogVector, featureLength, hogHandle);
}

}  // extern "C"
