// The vector tracker's kernels on native vectors, dispatched per CPU:
// bilinear Q7 sampling of staged level rows, the Scharr derivatives and the
// five sums of pairwise products (16-bit multiplies widened in pairs).
#undef HWY_TARGET_INCLUDE
// Builds the sampling, derivative and summing kernels once per Highway target and picks one set at
// run time. foreach_target.h includes the file named here again for each target, so the path must
// keep naming this very file. Each kernel stages its input rows in local aligned buffers with room
// past the last column, computes on whole vectors, and hands back just the values asked for, so
// neither the level nor the caller's rows are touched outside their range. The public functions at
// the end are compiled a single time and go through the dispatch tables.
#define HWY_TARGET_INCLUDE "features/lkflow/lkflow_wmu_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cstring>

#include "features/lkflow/lkflow_wmu.h"

// Opens the region compiled with the current target's instruction set; the vector code has to stay
// between this and HWY_AFTER_NAMESPACE.
HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
// Targets without native vectors forward to the C forms. The three names and signatures must match
// those of the vector branch, because the export tables refer to them for every target.
void Sample16(const uint8_t* level, int16_t* dst, uint32_t w, uint32_t h, uint32_t W, uint32_t H, int32_t cx,
              int32_t cy, uint32_t stride, uint32_t pitch) {
    lkSample16C(level, dst, w, h, W, H, cx, cy, stride, pitch);
}
void IxIy16(const int16_t* P, int16_t* Ix, int16_t* Iy, uint32_t winW, uint32_t pitch) {
    lkIxIy16C(P, Ix, Iy, winW, pitch);
}
void Sums16(const int16_t* I, const int16_t* J, const int16_t* Ix, const int16_t* Iy, uint32_t w, uint32_t h,
            uint32_t pitch, bool all, int32_t* res) {
    lkSums16C(I, J, Ix, Iy, w, h, pitch, all, res);
}
#else
using D32 = hn::ScalableTag<int32_t>;
using D16 = hn::ScalableTag<int16_t>;

// Row y of the level from column x0, n + 1 pixels, columns and the row
// clamped to the level, into a staging row (read only within the level).
void stageRow(const uint8_t* level, uint32_t w, uint32_t h, uint32_t stride, int64_t x0, int64_t y, uint32_t n,
              uint8_t* row) {
    // The row is clamped once here, so a window above or below the level repeats its first or last
    // row.
    const uint8_t* src = level + size_t(std::clamp<int64_t>(y, 0, int64_t(h) - 1)) * stride;
    // The straight copy needs all n + 1 pixels inside the level: with w = 640 and n = 11, x0 = 628
    // ends at column 639 and is copied, while x0 = 629 takes the clamped loop and repeats column
    // 639.
    if (x0 >= 0 && x0 + n < int64_t(w)) {
        std::memcpy(row, src + x0, n + 1);
        return;
    }
    for (uint32_t c = 0; c <= n; ++c) row[c] = src[size_t(std::clamp<int64_t>(x0 + c, 0, int64_t(w) - 1))];
}

void Sample16(const uint8_t* level, int16_t* dst, uint32_t w, uint32_t h, uint32_t W, uint32_t H, int32_t cx,
              int32_t cy, uint32_t stride, uint32_t pitch) {
    // The staging buffers are sized for 64 columns, so a wider window returns with dst unwritten.
    if (!level || !w || !h || W > 64) return;
    const D32 d32;
    const hn::Rebind<uint8_t, D32> d8;
    const hn::Rebind<int16_t, D32> d16;
    const size_t N = hn::Lanes(d32);
    const int64_t x0 = int64_t(cx >> 16) - W / 2, y0 = int64_t(cy >> 16) - H / 2;
    const uint32_t fx = uint32_t(cx) & 0xffff, fy = uint32_t(cy) & 0xffff;
    // The same truncated weights as lkSample16C. Together they stay below 65536, so the weighted
    // sum of four pixels is under 2^24 and fits a signed 32-bit lane.
    const auto w00 = hn::Set(d32, int32_t((65535 - fx) * (65535 - fy) >> 16));
    const auto w01 = hn::Set(d32, int32_t(fx * (65535 - fy) >> 16));
    const auto w10 = hn::Set(d32, int32_t((65535 - fx) * fy >> 16));
    const auto w11 = hn::Set(d32, int32_t(fx * fy >> 16));
    const auto rnd = hn::Set(d32, 256);
    // 64 columns, up to 64 lanes of overrun and the right neighbour. The zero fill gives the lanes
    // past the staged pixels defined bytes to read; their results are dropped.
    HWY_ALIGN uint8_t rows[2][64 + 64 + 1] = {};
    HWY_ALIGN int16_t out[64 + 64];
    stageRow(level, w, h, stride, x0, y0, W, rows[0]);
    // The two staging rows swap roles by the parity of r: the bottom row of one pass is the top
    // row of the next, so each pass stages a single new row. Row y0 has to be in rows[0] before
    // the loop starts.
    for (uint32_t r = 0; r < H; ++r) {
        const uint8_t* top = rows[r & 1];
        uint8_t* bot = rows[(r + 1) & 1];
        stageRow(level, w, h, stride, x0, y0 + r + 1, W, bot);
        for (size_t c = 0; c < W; c += N) {
            auto s = hn::Mul(w00, hn::PromoteTo(d32, hn::LoadU(d8, top + c)));
            s = hn::Add(s, hn::Mul(w01, hn::PromoteTo(d32, hn::LoadU(d8, top + c + 1))));
            s = hn::Add(s, hn::Mul(w10, hn::PromoteTo(d32, hn::LoadU(d8, bot + c))));
            s = hn::Add(s, hn::Mul(w11, hn::PromoteTo(d32, hn::LoadU(d8, bot + c + 1))));
            hn::StoreU(hn::DemoteTo(d16, hn::ShiftRight<9>(hn::Add(s, rnd))), d16, out + c);
        }
        // Copies W values only, because the last vector may have written more into out: W = 11
        // with 8 lanes fills 16.
        std::memcpy(dst + size_t(r) * pitch, out, sizeof(int16_t) * W);
    }
}

// Computes what lkIxIy16C does, several columns at a time. The buffers allow for winW up to 32,
// and P must supply winW + 2 rows and columns.
void IxIy16(const int16_t* P, int16_t* Ix, int16_t* Iy, uint32_t winW, uint32_t pitch) {
    const D32 d32;
    const hn::Rebind<int16_t, D32> d16;
    const size_t N = hn::Lanes(d32);
    const auto k3 = hn::Set(d32, 3), k10 = hn::Set(d32, 10), k16 = hn::Set(d32, 16);
    // Rows staged with room for whole vectors past the patch's columns.
    HWY_ALIGN int16_t rows[3][32 + 64 + 2] = {};
    HWY_ALIGN int16_t ox[32 + 64], oy[32 + 64];
    // Widening to 32 bits leaves room for the weights: 16 * 32768 would overflow a 16-bit lane.
    auto at = [&](int i, size_t k) { return hn::PromoteTo(d32, hn::LoadU(d16, rows[i] + k)); };
    for (uint32_t r = 1; r <= winW; ++r) {
        for (int i = 0; i < 3; ++i) std::memcpy(rows[i], P + size_t(r - 1 + i) * pitch, sizeof(int16_t) * (winW + 2));
        // k starts at 1 to skip the border column, while the stores go to k - 1, so the results
        // begin at column 0.
        for (size_t k = 1; k <= winW; k += N) {
            // vs at k - 1 and k + 1; hs of the rows above and below at k.
            const auto vsm = hn::Add(hn::Mul(k3, hn::Add(at(0, k - 1), at(2, k - 1))), hn::Mul(k10, at(1, k - 1)));
            const auto vsp = hn::Add(hn::Mul(k3, hn::Add(at(0, k + 1), at(2, k + 1))), hn::Mul(k10, at(1, k + 1)));
            const auto hsu = hn::Add(hn::Mul(k3, hn::Add(at(0, k - 1), at(0, k + 1))), hn::Mul(k10, at(0, k)));
            const auto hsd = hn::Add(hn::Mul(k3, hn::Add(at(2, k - 1), at(2, k + 1))), hn::Mul(k10, at(2, k)));
            // The narrowing saturates, as sat16 does in the C form.
            hn::StoreU(hn::DemoteTo(d16, hn::ShiftRight<5>(hn::Add(hn::Sub(vsp, vsm), k16))), d16, ox + k - 1);
            hn::StoreU(hn::DemoteTo(d16, hn::ShiftRight<5>(hn::Add(hn::Sub(hsd, hsu), k16))), d16, oy + k - 1);
        }
        // Trims the overrun of the last vector, leaving the values between winW and pitch as they
        // were.
        std::memcpy(Ix + size_t(r - 1) * pitch, ox, sizeof(int16_t) * winW);
        std::memcpy(Iy + size_t(r - 1) * pitch, oy, sizeof(int16_t) * winW);
    }
}

void Sums16(const int16_t* I, const int16_t* J, const int16_t* Ix, const int16_t* Iy, uint32_t w, uint32_t h,
            uint32_t pitch, bool all, int32_t* res) {
    const D16 d16;
    const hn::Repartition<int32_t, D16> d32;
    const size_t N = hn::Lanes(d16);
    const auto k32 = hn::Set(d32, 32);
    auto acc0 = hn::Zero(d32), acc1 = acc0, acc2 = acc0, acc3 = acc0, acc4 = acc0;
    // Each row staged into whole vectors, zero past its w values: the pairs
    // are the row's columns (0, 1), (2, 3), ...
    HWY_ALIGN int16_t a[4][64 + 64];
    for (uint32_t r = 0; r < h; ++r) {
        const size_t o = size_t(r) * pitch;
        // Rounds w up to whole vectors: w = 9 with 16 lanes gives 16, and columns 9 to 15 are
        // zeroed. Zero products add (0 + 32) >> 6 = 0, so the padding brings in no rounding bias.
        const size_t span = (w + N - 1) / N * N;
        for (int i = 0; i < 4; ++i) std::memset(a[i] + w, 0, sizeof(int16_t) * (span - w));
        std::memcpy(a[0], I + o, sizeof(int16_t) * w);
        std::memcpy(a[1], J + o, sizeof(int16_t) * w);
        std::memcpy(a[2], Ix + o, sizeof(int16_t) * w);
        std::memcpy(a[3], Iy + o, sizeof(int16_t) * w);
        for (size_t c = 0; c < w; c += N) {
            // The subtraction wraps at 16 bits, like the int16_t cast in lkSums16C. The aligned
            // loads rely on a being aligned and c advancing by whole vectors.
            const auto d = hn::Sub(hn::Load(d16, a[0] + c), hn::Load(d16, a[1] + c));
            const auto gx = hn::Load(d16, a[2] + c), gy = hn::Load(d16, a[3] + c);
            // Lanes are rounded and scaled by 2^-6 before they are accumulated, and moving the
            // shift to the end would change results: two lanes of 100 add 2 + 2 = 4, but (200 +
            // 32) >> 6 = 3.
            auto pair = [&](decltype(d) x, decltype(d) y) {
                auto unused = hn::Zero(d32);
                return hn::ShiftRight<6>(hn::Add(hn::ReorderWidenMulAccumulate(d32, x, y, hn::Zero(d32), unused), k32));
            };
            acc0 = hn::Add(acc0, pair(d, gx));
            acc1 = hn::Add(acc1, pair(d, gy));
            if (all) {
                acc2 = hn::Add(acc2, pair(gx, gx));
                acc3 = hn::Add(acc3, pair(gx, gy));
                acc4 = hn::Add(acc4, pair(gy, gy));
            }
        }
    }
    // Lane addition wraps modulo 2^32, so the order in which the lanes are added does not affect
    // the total.
    auto total = [&](decltype(acc0) v) { return hn::GetLane(hn::SumOfLanes(d32, v)); };
    res[0] = total(acc0);
    res[1] = total(acc1);
    if (all) {
        res[2] = total(acc2);
        res[3] = total(acc3);
        res[4] = total(acc4);
    }
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace orv
// Closes the region opened by HWY_BEFORE_NAMESPACE; the dispatch code below must not be built for
// one particular target.
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
// The tables hold one entry per compiled target and belong under HWY_ONCE, since a second pass
// would define them again.
HWY_EXPORT(Sample16);
HWY_EXPORT(IxIy16);
HWY_EXPORT(Sums16);

// Selects the table entry that suits the running CPU, so callers need no knowledge of the
// instruction sets.
void lkSample16Vector(const uint8_t* level, int16_t* dst, uint32_t w, uint32_t h, uint32_t W, uint32_t H, int32_t cx,
                      int32_t cy, uint32_t stride, uint32_t pitch) {
    HWY_DYNAMIC_DISPATCH(Sample16)(level, dst, w, h, W, H, cx, cy, stride, pitch);
}
void lkIxIy16Vector(const int16_t* P, int16_t* Ix, int16_t* Iy, uint32_t winW, uint32_t pitch) {
    HWY_DYNAMIC_DISPATCH(IxIy16)(P, Ix, Iy, winW, pitch);
}
void lkSums16Vector(const int16_t* I, const int16_t* J, const int16_t* Ix, const int16_t* Iy, uint32_t w, uint32_t h,
                    uint32_t pitch, bool all, int32_t* res) {
    HWY_DYNAMIC_DISPATCH(Sums16)(I, J, Ix, Iy, w, h, pitch, all, res);
}
}  // namespace orv
#endif
