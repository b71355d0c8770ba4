// The vector tracker's kernels in plain code: the C forms of the vector
// kernels and the scalar fallbacks.
#include <algorithm>
#include <cstring>

#include "features/lkflow/lkflow_wmu.h"

namespace orv {
namespace {

// Plain integer kernels for one tracking window, in two families. Sampling turns the 8-bit pixels
// around a Q16 centre into 16-bit values, 128 per grey level; the derivative step reads that patch
// including its one-value border; the sums then combine the difference of two patches with the
// derivatives. The families round at different points, and lkSums16C scales by 2^-6 where
// lkSums16Scalar scales by 2^-8, so their sums must not be mixed. No state is kept between calls.
inline int16_t sat16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }
inline int32_t sat32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Reads a pixel with both coordinates clamped, so a window hanging over an edge repeats the edge
// pixel: with w = 640, x = -3 reads column 0 and x = 700 reads column 639. Needs w and h of at
// least 1, which the samplers check first.
struct Px {
    const uint8_t* p;
    int64_t w, h;
    uint32_t stride;
    int32_t operator()(int64_t x, int64_t y) const {
        return p[size_t(std::clamp<int64_t>(y, 0, h - 1)) * stride + size_t(std::clamp<int64_t>(x, 0, w - 1))];
    }
};

}  // namespace

void lkSample16C(const uint8_t* level, int16_t* dst, uint32_t w, uint32_t h, uint32_t W, uint32_t H, int32_t cx,
                 int32_t cy, uint32_t stride, uint32_t pitch) {
    if (!level || !w || !h) return;
    const Px px{level, w, h, stride};
    // The shift floors, which matches the non-negative fraction taken below: cx = -32768 (-0.5)
    // gives column -1 and fx = 32768.
    const int64_t x0 = int64_t(cx >> 16) - W / 2, y0 = int64_t(cy >> 16) - H / 2;
    const uint32_t fx = uint32_t(cx) & 0xffff, fy = uint32_t(cy) & 0xffff;
    // With 65535 as the unit, each product fits 32 unsigned bits. At zero fraction w00 is 65534,
    // and a pixel of 100 gives (6553400 + 256) >> 9 = 12800 = 100 * 128.
    const int64_t w00 = int64_t((65535 - fx) * (65535 - fy) >> 16), w01 = int64_t(fx * (65535 - fy) >> 16);
    const int64_t w10 = int64_t((65535 - fx) * fy >> 16), w11 = int64_t(fx * fy >> 16);
    for (uint32_t r = 0; r < H; ++r)
        for (uint32_t c = 0; c < W; ++c) {
            const int64_t x = x0 + c, y = y0 + r;
            dst[size_t(r) * pitch + c] =
                sat16((w00 * px(x, y) + w01 * px(x + 1, y) + w10 * px(x, y + 1) + w11 * px(x + 1, y + 1) + 256) >> 9);
        }
}

// P must hold winW + 2 rows and columns; output (0, 0) belongs to patch position (1, 1). The
// weights 3, 10, 3 total 16 and the difference spans two pixels, hence the shift by 5: a ramp of
// 128 per column gives (16 * 256 + 16) >> 5 = 128.
void lkIxIy16C(const int16_t* P, int16_t* Ix, int16_t* Iy, uint32_t winW, uint32_t pitch) {
    auto p = [&](uint32_t k, uint32_t r) { return int32_t(P[size_t(r) * pitch + k]); };
    for (uint32_t r = 1; r <= winW; ++r)
        for (uint32_t k = 1; k <= winW; ++k) {
            auto vs = [&](uint32_t j) { return 3 * p(j, r - 1) + 10 * p(j, r) + 3 * p(j, r + 1); };
            auto hs = [&](uint32_t row) { return 3 * p(k - 1, row) + 10 * p(k, row) + 3 * p(k + 1, row); };
            Ix[size_t(r - 1) * pitch + k - 1] = sat16((vs(k + 1) - vs(k - 1) + 16) >> 5);
            Iy[size_t(r - 1) * pitch + k - 1] = sat16((hs(r + 1) - hs(r - 1) + 16) >> 5);
        }
}

void lkSums16C(const int16_t* I, const int16_t* J, const int16_t* Ix, const int16_t* Iy, uint32_t w, uint32_t h,
               uint32_t pitch, bool all, int32_t* res) {
    uint32_t acc[5] = {0, 0, 0, 0, 0};
    for (uint32_t r = 0; r < h; ++r) {
        const size_t o = size_t(r) * pitch;
        // Rounding is done once per pair of columns, so the pairing affects the result; with w =
        // 9, column 8 is paired with zeros.
        for (uint32_t c = 0; c < w; c += 2) {
            const bool two = c + 1 < w;
            const int64_t d0 = int16_t(I[o + c] - J[o + c]), d1 = two ? int16_t(I[o + c + 1] - J[o + c + 1]) : 0;
            const int64_t x0 = Ix[o + c], x1 = two ? Ix[o + c + 1] : 0;
            const int64_t y0 = Iy[o + c], y1 = two ? Iy[o + c + 1] : 0;
            const int64_t pairs[5] = {d0 * x0 + d1 * x1, d0 * y0 + d1 * y1, x0 * x0 + x1 * x1, x0 * y0 + x1 * y1,
                                      y0 * y0 + y1 * y1};
            // Saturation acts only when both products are -32768 squared, a sum of 2^31. The
            // unsigned accumulators let a large total wrap without undefined behaviour.
            for (int k = 0; k < (all ? 5 : 2); ++k) acc[k] += uint32_t((int64_t(sat32(pairs[k])) + 32) >> 6);
        }
    }
    for (int k = 0; k < (all ? 5 : 2); ++k) res[k] = int32_t(acc[k]);
}

void lkSample16Scalar(const uint8_t* level, int16_t* dst, uint32_t w, uint32_t h, uint32_t W, uint32_t H, int32_t cx,
                      int32_t cy, uint32_t stride) {
    if (!level || !w || !h) return;
    const Px px{level, w, h, stride};
    // Moves from the centre to the first column in Q16: for W = 9 that is 4.5 - 0.5 = 4 pixels to
    // the left, which leaves the fraction of cx unchanged.
    const int64_t tx = int64_t(cx) + 32768 - (int64_t(W) << 15), ty = int64_t(cy) + 32768 - (int64_t(H) << 15);
    const int64_t ix = tx >> 16, iy = ty >> 16;
    const int64_t fx = tx & 0xffff, fy = ty & 0xffff;
    // Halving drops the low bit, so ax + bx is 32768 for an even fx but 32767 for an odd one.
    const int64_t ax = fx >> 1, bx = (65536 - fx) >> 1, ay = fy >> 1, by = (65536 - fy) >> 1;
    auto rnd16 = [](int64_t t) { return (t + 32768) >> 16; };
    for (uint32_t r = 0; r < H; ++r)
        for (uint32_t c = 0; c < W; ++c) {
            const int64_t x = ix + c, y = iy + r;
            int64_t v;
            if (x < 0 || x + 1 > int64_t(w) - 1) {
                // A column outside the level (or whose right neighbour is):
                // the edge column, interpolated down.
                v = ((by * px(x, y) + ay * px(x, y + 1)) * (bx + ax) + (int64_t(1) << 22)) >> 23;
            } else if (fx == 0 && fy == 0) {
                v = int64_t(px(x, y)) << 7;
            } else if (fy == 0) {
                v = (bx * px(x, y) + ax * px(x + 1, y)) >> 8;
            } else if (fx == 0) {
                v = (by * px(x, y) + ay * px(x, y + 1)) >> 8;
            } else {
                const int64_t top = bx * px(x, y) + ax * px(x + 1, y);
                const int64_t bot = bx * px(x, y + 1) + ax * px(x + 1, y + 1);
                // Each product carries 15 + 2 + 15 = 32 fraction bits; rnd16 leaves 16 and the
                // last shift 7, the same scale as the other branches.
                v = (rnd16(top * 4 * by) + rnd16(bot * 4 * ay)) >> 9;
            }
            dst[size_t(r) * 32 + c] = sat16(v);
        }
}

void lkIxIy16Scalar(const int16_t* P, int16_t* Ix, int16_t* Iy, uint32_t winW) {
    auto p = [&](uint32_t k, uint32_t r) { return int32_t(P[size_t(r) * 32 + k]); };
    // Each term is rounded alone, so results can differ from lkIxIy16C: a difference of 5 in all
    // three rows gives 0 + 2 + 0 = 2 here, but (80 + 16) >> 5 = 3 there.
    auto t3 = [](int32_t s) { return int16_t((3 * int32_t(int16_t(s)) + 16) >> 5); };
    auto t10 = [](int32_t m) { return int16_t((10 * int32_t(int16_t(m)) + 16) >> 5); };
    for (uint32_t r = 1; r <= winW; ++r)
        for (uint32_t k = 1; k <= winW; ++k) {
            const int16_t gx = int16_t(t3(p(k + 1, r - 1) - p(k - 1, r - 1)) + t10(p(k + 1, r) - p(k - 1, r)) +
                                       t3(p(k + 1, r + 1) - p(k - 1, r + 1)));
            const int16_t gy = int16_t(t3(p(k - 1, r + 1) - p(k - 1, r - 1)) + t10(p(k, r + 1) - p(k, r - 1)) +
                                       t3(p(k + 1, r + 1) - p(k + 1, r - 1)));
            Ix[size_t(r - 1) * 32 + k - 1] = gx;
            Iy[size_t(r - 1) * 32 + k - 1] = gy;
        }
}

void lkSums16Scalar(const int16_t* I, const int16_t* J, const int16_t* Ix, const int16_t* Iy, uint32_t w, uint32_t h,
                    bool all, int32_t* res) {
    int64_t s[5] = {0, 0, 0, 0, 0};
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < w; ++c) {
            const size_t o = size_t(r) * 32 + c;
            const int64_t d = int16_t(I[o] - J[o]), gx = Ix[o], gy = Iy[o];
            s[0] += d * gx, s[1] += d * gy;
            if (all) s[2] += gx * gx, s[3] += gx * gy, s[4] += gy * gy;
        }
    // Rounds once over the whole window and keeps the low 32 bits; without all, res[2] to res[4]
    // are left untouched.
    for (int k = 0; k < (all ? 5 : 2); ++k) res[k] = int32_t(uint32_t(uint64_t((s[k] + 128) >> 8)));
}

}  // namespace orv
