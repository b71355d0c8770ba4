// Canny kernels, dispatched per CPU: the 3x3 detector's blur,
// gradient, magnitude and direction code in one pass per row, and its
// non-maximum suppression; the exported WMU kernels built on them.
#include <cstddef>
#include <cstdint>
#include <cstring>

#undef HWY_TARGET_INCLUDE
// Provides the vector kernels for both Canny detectors, compiled once per CPU target and chosen at
// run time. For the 3x3 detector, a strip function blurs the first row and then calls the gradient
// kernel row by row, each call replacing the previous blurred row in tmp; suppression and tracing
// follow as separate passes. For the general detector, magnitude rows feed a suppression that
// writes a framed map and pushes strong pixels as map offsets. Kernels work in whole vectors, with
// an overlapping last vector or a scalar loop for the rest, and both must give equal values. The
// part under HWY_ONCE holds the dispatching wrappers and the exported strip kernels.
#define HWY_TARGET_INCLUDE "filter/canny/canny_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include "filter/canny/canny.h"

// Everything up to HWY_AFTER_NAMESPACE is compiled again for each target in its own namespace, so
// helpers here must stay inside it.
HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// f(i) for every true lane i of the mask, in lane order.
template <class D, class F>
HWY_INLINE void ForEachTrue(D d, hn::Mask<D> mask, F&& f) {
    uint8_t bits[HWY_MAX_BYTES / 8 + 8];
    const size_t bytes = hn::StoreMaskBits(d, mask, bits);
    // Clearing the lowest set bit each turn gives ascending lanes: 0b00100100 calls f(2), then
    // f(5). The tracing depends on this order.
    for (size_t i = 0; i < bytes; ++i)
        for (uint32_t b = bits[i]; b; b &= b - 1) f(8 * i + hwy::Num0BitsBelowLS1Bit_Nonzero32(b));
}

// ---- 3x3: blur and gradient ----

// The three source rows around a blurred row, and their vertical sums
// over the row's columns when a row of them is at hand (else null).
struct Rows3 {
    const uint8_t* r0;
    const uint8_t* r1;
    const uint8_t* r2;
    uint16_t* v = nullptr;

    // Vertical [1 2 1] sum at column c.
    HWY_INLINE int32_t V(size_t c) const { return int32_t(r0[c]) + 2 * int32_t(r1[c]) + int32_t(r2[c]); }
    // Blurred pixel at column c (1 <= c <= width-2), truncating.
    HWY_INLINE int32_t B(size_t c) const { return (V(c - 1) + 2 * V(c) + V(c + 1)) >> 4; }

    template <class D>
    HWY_INLINE hn::Vec<D> VecV(D d, size_t c) const {
        // A sum is at most 4 * 255 = 1020 and the full blur sum 4080, so signed 16-bit lanes hold
        // each step before the shift.
        const hn::Rebind<uint8_t, D> d8;
        const auto a = hn::PromoteTo(d, hn::LoadU(d8, r0 + c));
        const auto b = hn::PromoteTo(d, hn::LoadU(d8, r1 + c));
        const auto e = hn::PromoteTo(d, hn::LoadU(d8, r2 + c));
        return hn::Add(hn::Add(a, e), hn::Add(b, b));
    }
    // The vertical sums of columns 0 .. width-1 into v: each column's once.
    template <class D>
    HWY_INLINE void FillV(D d, size_t width) const {
        const hn::RebindToUnsigned<D> du;
        const size_t N = hn::Lanes(d);
        size_t c = 0;
        for (; c + N <= width; c += N) hn::StoreU(hn::BitCast(du, VecV(d, c)), du, v + c);
        for (; c < width; ++c) v[c] = uint16_t(V(c));
    }
    // Blurred columns c .. c+N-1 (cur) and c-1 .. c+N-2 (left); c >= 2.
    template <class D>
    HWY_INLINE void VecB(D d, size_t c, hn::Vec<D>& cur, hn::Vec<D>& left) const {
        hn::Vec<D> v2, v1, v0, vp;
        // Both branches give the same numbers. With v each vertical sum is computed once and
        // reloaded at shifted positions; without it the sums are formed anew for each of the four
        // positions.
        if (v) {
            const hn::RebindToUnsigned<D> du;
            v2 = hn::BitCast(d, hn::LoadU(du, v + c - 2));
            v1 = hn::BitCast(d, hn::LoadU(du, v + c - 1));
            v0 = hn::BitCast(d, hn::LoadU(du, v + c));
            vp = hn::BitCast(d, hn::LoadU(du, v + c + 1));
        } else {
            v2 = VecV(d, c - 2), v1 = VecV(d, c - 1), v0 = VecV(d, c), vp = VecV(d, c + 1);
        }
        cur = hn::ShiftRight<4>(hn::Add(hn::Add(v1, vp), hn::Add(v0, v0)));
        left = hn::ShiftRight<4>(hn::Add(hn::Add(v2, v0), hn::Add(v1, v1)));
    }
};

// The code of a gradient: ratio 2 against the axes, then the signs.
HWY_INLINE uint8_t CodeOf(int32_t dx, int32_t dy) {
    if (!dx && !dy) return 0;
    const int32_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    if (ay > 2 * ax) return 2;
    if (ax > 2 * ay) return 1;
    return (dx ^ dy) < 0 ? 4 : 3;
}

// Region columns 2 .. last of a row of `width` in whole vectors of N; when
// their count is not a multiple of the lanes and at least one vector, the
// last vector overlaps its predecessor (at tail; the others end at mainEnd).
struct Region {
    size_t last, tail, mainEnd;
    bool overlap;
    // Needs width >= 5, or the region is empty. For width = 23 and N = 8: last = 20, count = 19,
    // so vectors cover 2..17 (mainEnd = 18) and the tail vector 13..20. For width = 20 the count
    // of 16 divides evenly and there is no tail. With fewer columns than lanes, overlap is false
    // and tail, which may have wrapped, goes unused.
    Region(size_t width, size_t N) : last(width - 3) {
        const size_t count = last - 1;
        overlap = count >= N && count % N != 0;
        tail = last + 1 - N;
        mainEnd = overlap ? 2 + count / N * N : last + 1;
    }
};

// Blurs columns 2 to width - 3 into tmp, the columns GradientRow later reads as the row above.
// vsum may be null; otherwise it must hold width elements.
void BlurRow(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint32_t width, uint8_t* tmp, uint16_t* vsum) {
    const hn::ScalableTag<int16_t> d;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const size_t N = hn::Lanes(d);
    const Region g(width, N);
    const Rows3 k{r0, r1, r2, vsum};
    if (k.v) k.FillV(d, width);
    size_t c = 2;
    auto blur = [&](size_t at) HWY_ATTR {
        hn::Vec<decltype(d)> cur, left;
        k.VecB(d, at, cur, left);
        hn::StoreU(hn::DemoteTo(d8, cur), d8, tmp + at);
    };
    for (; c + N <= g.last + 1; c += N) blur(c);
    // The overlap can simply be computed again here, since the blur reads the source rows and not
    // tmp.
    if (g.overlap) blur(g.tail);
    else
        for (; c <= g.last; ++c) tmp[c] = uint8_t(k.B(c));
}

// Computes one row of gradients and returns its largest magnitude. On entry tmp holds the blurred
// row above, on return the blur of this row, so calls have to follow the rows downwards. Map
// element c - 1 belongs to column c, while the planes are indexed by the column itself.
uint32_t GradientRow(const Canny3x3GradRow& s) {
    const hn::ScalableTag<int16_t> d;
    const hn::RebindToUnsigned<decltype(d)> du;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const size_t N = hn::Lanes(d);
    const size_t w = s.width;
    const Region g(w, N);
    const size_t last = g.last;
    const bool planes = s.dx && s.dy;

    auto maxv = hn::Zero(du);
    uint32_t maxs = 0;
    const auto k1 = hn::Set(d, 1), k2 = hn::Set(d, 2), k3 = hn::Set(d, 3), k4 = hn::Set(d, 4);
    const auto zero = hn::Zero(d);
    const Rows3 k{s.r0, s.r1, s.r2, s.vsum};
    if (k.v) k.FillV(d, w);
    uint8_t* dir = s.dir;
    uint16_t* mag = s.mag;
    int16_t* px = s.dx;
    int16_t* py = s.dy;
    // One vector of columns from c: maps, planes, maximum; returns the
    // blurred values for tmp.
    auto gradient = [&](size_t c) HWY_ATTR {
        hn::Vec<decltype(d)> cur, left;
        k.VecB(d, c, cur, left);
        const auto prev = hn::PromoteTo(d, hn::LoadU(d8, s.tmp + c));
        const auto gx = hn::Sub(cur, left), gy = hn::Sub(cur, prev);
        // A blur difference is at most 2040 / 16 = 127.5, and 128 after truncation, so each square
        // is at most 16384. The sum can reach 32768, which overflows a signed lane but is right
        // once the bits are read as unsigned.
        const auto m = hn::BitCast(du, hn::Add(hn::Mul(gx, gx), hn::Mul(gy, gy)));
        const auto ax = hn::Abs(gx), ay = hn::Abs(gy);
        // Later selections override earlier ones: first the diagonal by sign, then the two axis
        // classes, and last zero for a pixel without gradient.
        auto code = hn::IfThenElse(hn::Lt(hn::Xor(gx, gy), zero), k4, k3);
        code = hn::IfThenElse(hn::Gt(ax, hn::Add(ay, ay)), k1, code);
        code = hn::IfThenElse(hn::Gt(ay, hn::Add(ax, ax)), k2, code);
        code = hn::IfThenZeroElse(hn::Eq(hn::Or(gx, gy), zero), code);
        // The store at c - 1 puts column 2 at element 1 and leaves element 0 for column 1.
        hn::StoreU(hn::DemoteTo(d8, code), d8, dir + c - 1);
        hn::StoreU(m, du, mag + c - 1);
        maxv = hn::Max(maxv, m);
        if (planes) {
            hn::StoreU(gx, d, px + c);
            hn::StoreU(gy, d, py + c);
        }
        return hn::DemoteTo(d8, cur);
    };
    // The overlapping tail first: it reads the previous blurred row before
    // the main loop replaces it, and its own blurred values are stored after
    // the loop.
    size_t c = 2;
    if (g.overlap) {
        const auto tailB = gradient(g.tail);
        // Map elements under both vectors are written twice with the same values, because tmp
        // still holds the old row there when the main loop reads it. For width = 23 and N = 8
        // these are columns 13 to 17.
        for (; c < g.mainEnd; c += N) hn::StoreU(gradient(c), d8, s.tmp + c);
        hn::StoreU(tailB, d8, s.tmp + g.tail);
        c = last + 1;
    }
    for (; c + N <= last + 1; c += N) hn::StoreU(gradient(c), d8, s.tmp + c);
    for (; c <= last; ++c) {
        // Reads the old tmp[c] before the next statement replaces it. The left blur is recomputed
        // from the source because tmp doesn't hold column 1.
        const int32_t cur = k.B(c), gx = cur - k.B(c - 1), gy = cur - int32_t(s.tmp[c]);
        s.tmp[c] = uint8_t(cur);
        const uint32_t m = uint32_t(gx * gx + gy * gy);
        dir[c - 1] = CodeOf(gx, gy);
        mag[c - 1] = uint16_t(m);
        if (m > maxs) maxs = m;
        if (planes) {
            px[c] = int16_t(gx);
            py[c] = int16_t(gy);
        }
    }
    // Element 0 (column 1) and the elements from column width-2 on:
    // no gradient.
    dir[0] = 0;
    mag[0] = 0;
    // Clears up to the padded width W, not just the image width. Suppression reads neighbours
    // there, and leftovers would act as magnitudes.
    std::memset(dir + last, 0, s.W - (last));
    std::memset(mag + last, 0, 2 * size_t(s.W - last));
    if (planes) {
        px[0] = px[1] = py[0] = py[1] = 0;
        px[w - 2] = px[w - 1] = py[w - 2] = py[w - 1] = 0;
    }
    // The vectors and the scalar loop keep separate maxima, and either may be empty.
    const uint32_t mv = hn::GetLane(hn::MaxOfLanes(du, maxv));
    return mv > maxs ? mv : maxs;
}

// ---- 3x3: suppression ----

HWY_INLINE bool LocalMax(uint8_t code, const uint16_t* up, const uint16_t* cu, const uint16_t* dn, size_t j) {
    const uint32_t m = cu[j];
    uint32_t f, b;
    switch (code) {
    case 1: f = cu[j + 1], b = cu[j - 1]; break;
    case 2: f = dn[j], b = up[j]; break;
    case 3: f = dn[j + 1], b = up[j - 1]; break;
    case 4: f = dn[j - 1], b = up[j + 1]; break;
    default: return false;
    }
    return m >= f && m > b;
}

// Adds 8 to the code of a weak maximum and 16 to that of a strong one, in place. Code 3 becomes 11
// when only weak and 27 when both. The elements j0 - 1 and j1 must be readable in all three
// magnitude rows. With seeds, the row's bit set is cleared and then gets a bit for blocks of 64
// elements that may hold strong pixels.
void Suppress3x3Row(uint8_t* dir, const uint16_t* up, const uint16_t* cu, const uint16_t* dn, uint32_t j0,
                    uint32_t j1, int32_t tLow, int32_t tHigh, uint64_t* seeds, uint32_t words) {
    const hn::ScalableTag<uint16_t> d;
    const hn::RebindToSigned<decltype(d)> di;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const size_t N = hn::Lanes(d);
    // Magnitudes are at most 32768: a threshold above 65535 passes nothing,
    // like 65535 itself.
    const uint16_t tl = uint16_t(tLow < 0 ? 0 : tLow > 65535 ? 65535 : tLow);
    const uint16_t th = uint16_t(tHigh < 0 ? 0 : tHigh > 65535 ? 65535 : tHigh);
    // The two thresholds are tested independently, so a vector may be skipped only when it is
    // below the smaller one.
    const auto vtl = hn::Set(d, tl), vth = hn::Set(d, th), vmin = hn::Set(d, tl < th ? tl : th);
    const auto c1 = hn::Set(d, 1), c2 = hn::Set(d, 2), c3 = hn::Set(d, 3), c4 = hn::Set(d, 4);
    const auto f8 = hn::Set(d, 8), f16 = hn::Set(d, 16), zero = hn::Zero(d);
    if (seeds) std::memset(seeds, 0, 8 * size_t(words));
    // One bit per block of 64 elements, 64 blocks to a word: element 5000 lies in block 78, which
    // is word 1, bit 14. The row needs enough words for its last element.
    auto mark = [&](size_t j) { seeds[j / 4096] |= 1ull << (j / 64 % 64); };
    // Whole vectors; a last one overlapping its predecessor recomputes
    // the codes it has already flagged unchanged (a flagged code is
    // above 4, never a maximum).
    auto suppress = [&](size_t j) HWY_ATTR {
        const auto m = hn::LoadU(d, cu + j);
        // Nothing at or above either threshold: every code stays.
        if (hn::AllTrue(d, hn::Lt(m, vmin))) return;
        const auto code = hn::PromoteTo(d, hn::LoadU(d8, dir + j));
        const auto is1 = hn::Eq(code, c1), is2 = hn::Eq(code, c2), is3 = hn::Eq(code, c3);
        const auto f = hn::IfThenElse(
            is1, hn::LoadU(d, cu + j + 1),
            hn::IfThenElse(is2, hn::LoadU(d, dn + j),
                           hn::IfThenElse(is3, hn::LoadU(d, dn + j + 1), hn::LoadU(d, dn + j - 1))));
        const auto b = hn::IfThenElse(
            is1, hn::LoadU(d, cu + j - 1),
            hn::IfThenElse(is2, hn::LoadU(d, up + j),
                           hn::IfThenElse(is3, hn::LoadU(d, up + j - 1), hn::LoadU(d, up + j + 1))));
        // The limit to codes 1 to 4 makes a second pass over the same element harmless: a flagged
        // 11 is not a maximum, nothing is added, and 11 is stored again.
        const auto isMax = hn::And(hn::And(hn::Not(hn::Lt(m, f)), hn::Gt(m, b)),
                                   hn::And(hn::Gt(code, zero), hn::Not(hn::Gt(code, c4))));
        const auto weak = hn::And(isMax, hn::Not(hn::Lt(m, vtl)));
        const auto strong = hn::And(isMax, hn::Not(hn::Lt(m, vth)));
        const auto out = hn::Add(code, hn::Add(hn::IfThenElseZero(weak, f8), hn::IfThenElseZero(strong, f16)));
        hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di, out)), d8, dir + j);
        // The blocks of the vector's first and last element (N <= 64).
        if (seeds && !hn::AllFalse(d, strong)) {
            // A vector of at most 64 lanes touches at most two blocks, so marking both ends covers
            // it. A block may get marked without holding a strong pixel; that costs a scan but
            // doesn't change the result.
            mark(j);
            mark(j + N - 1);
        }
    };
    size_t j = j0;
    for (; j + N <= j1; j += N) suppress(j);
    // Repeats some elements to end exactly at j1. A range shorter than one vector can't do this
    // and goes to the scalar loop.
    if (j < j1 && j1 - j0 >= N) {
        suppress(j1 - N);
        j = j1;
    }
    for (; j < j1; ++j) {
        const uint8_t code = dir[j];
        if (!LocalMax(code, up, cu, dn, j)) continue;
        const uint32_t m = cu[j];
        dir[j] = uint8_t(code + (m >= tl ? 8 : 0) + (m >= th ? 16 : 0));
        if (seeds && m >= th) mark(j);
    }
}

// ---- 3x3: tracing ----

void Trace(uint32_t W, uint32_t height, const uint8_t* map, uint32_t mapPitch, uint8_t* dst, uint32_t dstStride,
           const uint64_t* seeds, uint32_t words) {
    if (W < 5 || height < 5) return;
    const hn::ScalableTag<uint8_t> d;
    const size_t N = hn::Lanes(d);
    const auto bit4 = hn::Set(d, 16);
    const size_t end = W - 2;
    for (uint32_t y = 2; y + 2 < height; ++y) {
        const uint8_t* mrow = map + size_t(y) * mapPitch;
        uint8_t* drow = dst + size_t(y) * dstStride;
        // Columns [x0, x1) in row order.
        auto scan = [&](size_t x, size_t x1) HWY_ATTR {
            for (; x + N <= x1; x += N) {
                // The mask comes from the map, which the walks don't change, so it stays valid
                // while they draw into dst.
                const auto found = hn::TestBit(hn::LoadU(d, mrow + x), bit4);
                if (hn::AllFalse(d, found)) continue;
                ForEachTrue(d, found, [&](size_t i) { canny3x3Walks(mrow + x + i, mapPitch, drow + x + i, dstStride); });
            }
            for (; x < x1; ++x)
                if (mrow[x] & 16) canny3x3Walks(mrow + x, mapPitch, drow + x, dstStride);
        };
        if (!seeds) {
            scan(2, end);
            continue;
        }
        // The seed blocks a few rows down are fetched while this row is
        // traced (the suppression left them in other cores' caches).
        constexpr uint32_t kAhead = 4;
        // Keeps the look-ahead within the rows that are traced.
        if (y + kAhead + 2 < height) {
            const uint64_t* ahead = seeds + size_t(y + kAhead) * words;
            for (uint32_t k = 0; k < words; ++k)
                for (uint64_t bits = ahead[k]; bits; bits &= bits - 1) {
                    // Block b covers map elements 64b to 64b + 63, and element j is column j + 1,
                    // hence the added 1.
                    const size_t col = 64 * (64 * size_t(k) + hwy::Num0BitsBelowLS1Bit_Nonzero64(bits)) + 1;
                    hwy::Prefetch(mrow + kAhead * size_t(mapPitch) + col);
                }
        }
        const uint64_t* row = seeds + size_t(y) * words;
        for (uint32_t k = 0; k < words; ++k)
            for (uint64_t bits = row[k]; bits; bits &= bits - 1) {
                const size_t first = 64 * (64 * size_t(k) + hwy::Num0BitsBelowLS1Bit_Nonzero64(bits)) + 1;
                // Block 0 begins at column 1, which has no gradient, so the scan starts at 2; the
                // end is cut to W - 2. Block 1 covers columns 65 to 128.
                scan(first < 2 ? 2 : first, first + 64 < end ? first + 64 : end);
            }
    }
}

// ---- the general detector ----

HWY_INLINE uint32_t MagOf(int32_t gx, int32_t gy, bool l2) {
    return l2 ? uint32_t(gx * gx) + uint32_t(gy * gy) : uint32_t((gx < 0 ? -gx : gx) + (gy < 0 ? -gy : gy));
}

// Writes width + 3 elements: two zeros, the magnitudes from element 2 on, and a closing zero. The
// zeros beside the magnitudes are what SuppressRow reads as neighbours of the first and last
// pixel.
void MagRow(const int16_t* gx, const int16_t* gy, uint32_t width, bool l2, uint32_t* out) {
    const hn::ScalableTag<int32_t> d;
    const hn::RebindToUnsigned<decltype(d)> du;
    const hn::Rebind<int16_t, decltype(d)> dh;
    const size_t N = hn::Lanes(d);
    out[0] = out[1] = 0;
    uint32_t* o = out + 2;
    size_t x = 0;
    for (; x + N <= width; x += N) {
        const auto a = hn::PromoteTo(d, hn::LoadU(dh, gx + x)), b = hn::PromoteTo(d, hn::LoadU(dh, gy + x));
        const auto m = l2 ? hn::Add(hn::Mul(a, a), hn::Mul(b, b)) : hn::Add(hn::Abs(a), hn::Abs(b));
        hn::StoreU(hn::BitCast(du, m), du, o + x);
    }
    for (; x < width; ++x) o[x] = MagOf(gx[x], gy[x], l2);
    o[width] = 0;
}

// Pushes base + i for every true lane i of the mask, in lane order.
template <class D>
HWY_INLINE uint32_t* PushTrue(D d, hn::Mask<D> mask, uint32_t base, uint32_t* top) {
    ForEachTrue(d, mask, [&](size_t i) { *top++ = base + uint32_t(i); });
    return top;
}

// 13573 / 32768 and 79109 / 32768: tan 22.5 and tan 67.5 degrees.
constexpr uint32_t kTan22 = 13573, kTan67 = 79109;

// Scalar form of the test in SuppressRow, with wide products instead of exact 32-bit ones. The low
// threshold goes first, so most of the work is skipped for pixels that can't be kept.
HWY_INLINE uint8_t SuppressOne(int32_t gx, int32_t gy, const int32_t* up, const int32_t* cu, const int32_t* dn,
                               ptrdiff_t e, int32_t tLow, int32_t tHigh) {
    const int32_t m = cu[e];
    if (m <= tLow) return 0;
    const uint64_t ax = uint64_t(gx < 0 ? -int64_t(gx) : gx), ay = uint64_t(gy < 0 ? -int64_t(gy) : gy);
    bool isMax;
    if (ax * kTan22 > ay * 32768) isMax = m > cu[e - 1] && m >= cu[e + 1];
    else if (ay * 32768 > ax * kTan67) isMax = m > up[e] && m >= dn[e];
    else if (int32_t(gx) * gy >= 0) isMax = m > up[e - 1] && m > dn[e + 1];
    else isMax = m > up[e + 1] && m > dn[e - 1];
    if (!isMax) return 0;
    return m > tHigh ? 255 : 128;
}

// Classifies one row into 0, 128 (candidate) and 255 (strong), starting at mapRow + 8. Vectors
// read from one element before the first pixel to one past the last, the zeros MagRow put there.
// With top null nothing is pushed, and PushStrong can collect the strong pixels from the map
// afterwards.
uint32_t* SuppressRow(const int16_t* gx, const int16_t* gy, uint32_t width, const uint32_t* upU, const uint32_t* curU,
                      const uint32_t* dnU, int32_t tLow, int32_t tHigh, uint8_t* mapRow, uint32_t* top,
                      uint32_t rowOffset) {
    const hn::ScalableTag<int32_t> d;
    const hn::RebindToUnsigned<decltype(d)> du;
    const hn::Rebind<int16_t, decltype(d)> dh;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const size_t N = hn::Lanes(d);
    const int32_t* up = reinterpret_cast<const int32_t*>(upU) + 2;
    const int32_t* cu = reinterpret_cast<const int32_t*>(curU) + 2;
    const int32_t* dn = reinterpret_cast<const int32_t*>(dnU) + 2;
    uint8_t* out = mapRow + 8;
    const auto vtl = hn::Set(d, tLow), vth = hn::Set(d, tHigh);
    const auto t22 = hn::Set(du, kTan22), t67 = hn::Set(du, kTan67);
    const auto v128 = hn::Set(d, 128), v255 = hn::Set(d, 255), zero = hn::Zero(d);
    size_t x = 0;
    for (; x + N <= width; x += N) {
        const auto m = hn::LoadU(d, cu + x);
        // Nothing above the low threshold: nothing kept.
        if (hn::AllFalse(d, hn::Gt(m, vtl))) {
            hn::StoreU(hn::Zero(d8), d8, out + x);
            continue;
        }
        const auto a = hn::PromoteTo(d, hn::LoadU(dh, gx + x)), b = hn::PromoteTo(d, hn::LoadU(dh, gy + x));
        const auto ax = hn::BitCast(du, hn::Abs(a)), ay = hn::BitCast(du, hn::Abs(b));
        // ax * 13573 < 2^29, ay * 32768 <= 2^30, ax * 79109 < 2^32: exact
        // in unsigned 32-bit lanes.
        const auto ay15 = hn::ShiftLeft<15>(ay);
        const auto horiz = hn::RebindMask(d, hn::Gt(hn::Mul(ax, t22), ay15));
        const auto vert = hn::RebindMask(d, hn::Gt(ay15, hn::Mul(ax, t67)));
        // The sign of the xor differs from the sign of the product when one component is zero and
        // the other negative. That doesn't matter, since such a gradient has already met the
        // horizontal or vertical test.
        const auto pos = hn::Not(hn::Lt(hn::Xor(a, b), zero));
        const auto l = hn::LoadU(d, cu + x - 1), r = hn::LoadU(d, cu + x + 1);
        const auto u = hn::LoadU(d, up + x), dd = hn::LoadU(d, dn + x);
        const auto ul = hn::LoadU(d, up + x - 1), ur = hn::LoadU(d, up + x + 1);
        const auto dl = hn::LoadU(d, dn + x - 1), dr = hn::LoadU(d, dn + x + 1);
        // Not greater on the right means a tie still passes, as in the scalar form; the left side
        // is strict. The diagonals below are strict on both sides.
        const auto mh = hn::And(hn::Gt(m, l), hn::Not(hn::Gt(r, m)));
        const auto mv = hn::And(hn::Gt(m, u), hn::Not(hn::Gt(dd, m)));
        const auto mp = hn::And(hn::Gt(m, ul), hn::Gt(m, dr));
        const auto mn = hn::And(hn::Gt(m, ur), hn::Gt(m, dl));
        // Horizontal wins over vertical, and the sign decides just for what is left, in the order
        // of the scalar branches.
        const auto isMax = hn::IfThenElse(horiz, hn::VecFromMask(d, mh),
                                          hn::IfThenElse(vert, hn::VecFromMask(d, mv),
                                                         hn::IfThenElse(pos, hn::VecFromMask(d, mp),
                                                                        hn::VecFromMask(d, mn))));
        const auto keep = hn::And(hn::MaskFromVec(isMax), hn::Gt(m, vtl));
        const auto strong = hn::And(keep, hn::Gt(m, vth));
        const auto res = hn::IfThenElseZero(keep, hn::IfThenElse(strong, v255, v128));
        hn::StoreU(hn::DemoteTo(d8, res), d8, out + x);
        // The strong pixels, in row order.
        if (top) top = PushTrue(d, strong, rowOffset + uint32_t(x), top);
    }
    for (; x < width; ++x) {
        out[x] = SuppressOne(gx[x], gy[x], up, cu, dn, ptrdiff_t(x), tLow, tHigh);
        if (top && out[x] == 255) *top++ = rowOffset + uint32_t(x);
    }
    return top;
}

// Scans finished map rows for 255 and pushes the same offsets SuppressRow would have pushed. map
// points at the first pixel of the first row, past the left frame. The stack needs room for each
// strong pixel, as nothing is checked here.
uint32_t* PushStrong(const uint8_t* map, uint32_t mapPitch, uint32_t width, uint32_t rows, const uint8_t* mapBase,
                     uint32_t* top) {
    const hn::ScalableTag<uint8_t> d;
    const size_t N = hn::Lanes(d);
    const auto v255 = hn::Set(d, 255);
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* m = map + size_t(y) * mapPitch;
        const uint32_t base = uint32_t(m - mapBase);
        size_t x = 0;
        for (; x + N <= width; x += N) {
            const auto strong = hn::Eq(hn::LoadU(d, m + x), v255);
            // Strong pixels tend to be sparse, and an empty vector skips unpacking the mask.
            if (!hn::AllFalse(d, strong)) top = PushTrue(d, strong, base + uint32_t(x), top);
        }
        for (; x < width; ++x)
            if (m[x] == 255) *top++ = base + uint32_t(x);
    }
    return top;
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
// Each export builds a table with the kernel's version for each compiled target, which
// HWY_DYNAMIC_DISPATCH reads at the call.
HWY_EXPORT(BlurRow);
HWY_EXPORT(GradientRow);
HWY_EXPORT(Suppress3x3Row);
HWY_EXPORT(MagRow);
HWY_EXPORT(SuppressRow);
HWY_EXPORT(PushStrong);
HWY_EXPORT(Trace);

void canny3x3TraceVector(uint32_t W, uint32_t height, const uint8_t* map, uint32_t mapPitch, uint8_t* dst,
                         uint32_t dstStride, const uint64_t* seeds, uint32_t words) {
    HWY_DYNAMIC_DISPATCH(Trace)(W, height, map, mapPitch, dst, dstStride, seeds, words);
}

uint32_t* cannyPushStrong(const uint8_t* map, uint32_t mapPitch, uint32_t width, uint32_t rows,
                          const uint8_t* mapBase, uint32_t* top) {
    return HWY_DYNAMIC_DISPATCH(PushStrong)(map, mapPitch, width, rows, mapBase, top);
}

void cannyMagRow(const int16_t* gx, const int16_t* gy, uint32_t width, bool l2, uint32_t* out) {
    HWY_DYNAMIC_DISPATCH(MagRow)(gx, gy, width, l2, out);
}

// Suppresses one row and clears the frame beside it: eight map columns to the left and one to the
// right. The growth relies on these zeros to stay inside the map. The frame rows above and below
// the image are not touched here.
uint32_t* cannySuppressRow(const int16_t* gx, const int16_t* gy, uint32_t width, const uint32_t* up,
                           const uint32_t* cur, const uint32_t* dn, int32_t tLow, int32_t tHigh, uint8_t* mapRow,
                           uint32_t* top, const uint8_t* mapBase) {
    std::memset(mapRow, 0, 8);
    mapRow[8 + size_t(width)] = 0;
    return HWY_DYNAMIC_DISPATCH(SuppressRow)(gx, gy, width, up, cur, dn, tLow, tHigh, mapRow, top,
                                             uint32_t(mapRow + 8 - mapBase));
}

void canny3x3BlurRow(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint32_t width, uint8_t* tmp,
                     uint16_t* vsum) {
    HWY_DYNAMIC_DISPATCH(BlurRow)(r0, r1, r2, width, tmp, vsum);
}

uint32_t canny3x3GradientRow(const Canny3x3GradRow& g) { return HWY_DYNAMIC_DISPATCH(GradientRow)(g); }

// Hands out direct pointers so that a caller with many rows can pay for the dispatch once.
Canny3x3RowKernels canny3x3RowKernels() {
    // The CPU's targets chosen as the first dispatch would choose them.
    hwy::ChosenTarget& chosen = hwy::GetChosenTarget();
    // Until a target is chosen, the table leads to Highway's first-call chooser, and the pointers
    // returned would be to that instead of the kernels.
    if (!chosen.IsInitialized()) chosen.Update(hwy::SupportedTargets());
    return {&HWY_DYNAMIC_DISPATCH(GradientRow), &HWY_DYNAMIC_DISPATCH(Suppress3x3Row)};
}

// Runs the gradient kernel over rows 2 to rows - 3 of a strip, in order, since tmp carries the
// blur from row to row. A strip of 5 rows gives one gradient row; the two rows at either end are
// context. The return value is the strip's maximum, so an image cut into strips needs the largest
// of all of them.
uint32_t canny3x3GradientStrip(const Canny3x3GradStrip& s) {
    auto srcRow = [&](uint32_t y) { return s.src + size_t(y) * s.srcStride; };
    // The kernel's first vertical difference is row 2 minus row 1, so tmp has to start with the
    // blur of row 1.
    canny3x3BlurRow(srcRow(0), srcRow(1), srcRow(2), s.width, s.tmp, s.vsum);
    const bool planes = s.dx && s.dy;
    Canny3x3GradRow g;
    g.width = s.width;
    g.W = s.W;
    g.tmp = s.tmp;
    g.vsum = s.vsum;
    uint32_t M = 0;
    for (uint32_t r = 2; r + 2 < s.rows; ++r) {
        g.r0 = srcRow(r - 1);
        g.r1 = srcRow(r);
        g.r2 = srcRow(r + 1);
        // The strip's pointers have different origins: map row 0 is image row 1, while plane row 0
        // is image row 2.
        g.dir = s.dir + size_t(r - 1) * s.pitch;
        g.mag = s.mag + size_t(r - 1) * s.pitch;
        g.dx = planes ? s.dx + size_t(r - 2) * s.planePitch : nullptr;
        g.dy = planes ? s.dy + size_t(r - 2) * s.planePitch : nullptr;
        const uint32_t m = canny3x3GradientRow(g);
        if (m > M) M = m;
    }
    return M;
}

void canny3x3SuppressRow(uint8_t* dir, const uint16_t* up, const uint16_t* cu, const uint16_t* dn, uint32_t j0,
                         uint32_t j1, int32_t tLow, int32_t tHigh, uint64_t* seeds, uint32_t words) {
    if (j1 > j0) HWY_DYNAMIC_DISPATCH(Suppress3x3Row)(dir, up, cu, dn, j0, j1, tLow, tHigh, seeds, words);
}

// Row 2 compares with map row 0 and the last row with the one after it, neither written by the
// gradient pass of the same strip. They must hold zeros at the image's edge or the neighbouring
// strip's magnitudes, so suppression waits until those are done. The thresholds come from the
// maximum and need the whole image as well.
void canny3x3SuppressStrip(uint8_t* dir, const uint16_t* mag, uint32_t pitch, uint32_t rows, uint32_t j0,
                           uint32_t j1, int32_t tLow, int32_t tHigh, uint64_t* seeds, uint32_t words) {
    for (uint32_t r = 2; r + 2 < rows; ++r) {
        const uint16_t* cu = mag + size_t(r - 1) * pitch;
        // Seed bits of strip row r go to row r - 1 of seeds, in line with the maps, whereas Trace
        // looks up image row y at row y. The pointer passed here has to allow for that one-row
        // shift.
        canny3x3SuppressRow(dir + size_t(r - 1) * pitch, cu - pitch, cu, cu + pitch, j0, j1, tLow, tHigh,
                            seeds ? seeds + size_t(r - 1) * words : nullptr, words);
    }
}

}  // namespace orv

using namespace orv;

extern "C" {

// The WMU kernels take the strip's row 0 of the maps and planes; W is the
// image width (a multiple of the vector length on this path).

namespace {

// The strip of a WMU gradient kernel: the maps from the strip's row 1 on.
Canny3x3GradStrip wmuGradStrip(const uint8_t* src, uint32_t W, uint32_t rows, uint8_t* tmp, uint8_t* dir,
                               uint16_t* mag, uint32_t srcStride, uint32_t dstStride) {
    Canny3x3GradStrip s;
    s.src = src;
    s.srcStride = srcStride;
    s.width = s.W = W;
    s.rows = rows;
    s.tmp = tmp;
    // These kernels receive the maps from row 0, but the strip counts from row 1, so one pitch is
    // added.
    s.dir = dir + dstStride;
    s.mag = mag + dstStride;
    s.pitch = dstStride;
    return s;
}

}  // namespace

ORVIK_API uint32_t ComputeGradientMag_wmu(const uint8_t* src, uint32_t W, uint32_t rows, uint8_t* tmp, uint8_t* dir,
                                          uint16_t* mag, uint32_t srcStride, uint32_t dstStride, uint32_t) {
    // Returns 0 for a strip without a gradient row, which leaves a maximum taken over several
    // strips unchanged.
    if (W < 5 || rows < 5) return 0;
    return canny3x3GradientStrip(wmuGradStrip(src, W, rows, tmp, dir, mag, srcStride, dstStride));
}

ORVIK_API uint32_t ComputeGradientMag_wmu_v3(const uint8_t* src, uint32_t W, uint32_t rows, uint8_t* tmp,
                                             uint8_t* dir, uint16_t* mag, uint32_t srcStride, uint32_t dstStride,
                                             uint32_t, uint32_t dxyStride2, int16_t* dx, int16_t* dy) {
    if (W < 5 || rows < 5) return 0;
    Canny3x3GradStrip s = wmuGradStrip(src, W, rows, tmp, dir, mag, srcStride, dstStride);
    // Moves from plane row 0 to row 2, where the strip's first gradients belong. The pitch counts
    // int16_t elements, not bytes.
    s.dx = dx + 2 * size_t(dxyStride2);
    s.dy = dy + 2 * size_t(dxyStride2);
    s.planePitch = dxyStride2;
    return canny3x3GradientStrip(s);
}

ORVIK_API void NonMaxSuppression_wmu(int32_t tLow, int32_t tHigh, uint32_t W, uint32_t rows, uint8_t* dir,
                                     const uint16_t* mag, uint32_t dstStride, uint32_t) {
    if (W < 3 || rows < 5) return;
    // Skips the first and last element of each map row, since each comparison reads one element to
    // either side. The maps move on by one row, as in the gradient kernels, so both stages address
    // the same elements.
    canny3x3SuppressStrip(dir + dstStride, mag + dstStride, dstStride, rows, 1, W - 1, tLow, tHigh);
}

}  // extern "C"
#endif  // HWY_ONCE
