// The separable filters' definition, independent of the library: both
// kernels flipped, the source extended by the border rule, the interior by
// the kernel shapes' formulas (the kernels mirrored), the frame by every
// tap; the intermediate and the row sums wrapped to 16 bits or the sums
// saturated as the arithmetic says.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "orvt.h"

namespace sepref {

using orvt::GuardedImage;

// Where a filter writes nothing.
constexpr int64_t kUnwritten = -1000000;

struct SepCase {
    std::vector<int16_t> row, col;
    uint32_t rowType = 0, colType = 0;
};

// The kernel the shape's formula applies: taps 0..r mirrored (symmetric),
// or 0..r-1 mirrored with opposite sign and no centre (antisymmetric).
inline std::vector<int64_t> shaped(const std::vector<int16_t>& k, uint32_t type) {
    const size_t n = k.size(), r = n / 2;
    std::vector<int64_t> s(n, 0);
    for (size_t j = 0; j < n; ++j) {
        const size_t m = std::min(j, n - 1 - j);
        if (type == 1 || type == 3) s[j] = m < r || j == r ? k[m] : 0;
        else if (type == 2 || type == 4) s[j] = m < r ? (j < r ? k[m] : -int64_t(k[m])) : 0;
        else s[j] = k[j];
    }
    if (type == 1 || type == 3) s[r] = k[r];
    return s;
}

// Expected result, kUnwritten where the engine writes nothing.
// The gains' choice: a 16-bit intermediate, and row sums kept to 16 bits.
struct SepArith {
    bool t16, exact16;
};
inline SepArith engineArith(const SepCase& c) {
    int64_t colPos = 0, colNeg = 0, rowAbs = 0;
    for (auto t : c.col) (t > 0 ? colPos : colNeg) += t > 0 ? t : -int64_t(t);
    for (auto t : c.row) rowAbs += t < 0 ? -int64_t(t) : t;
    const int64_t gain = std::max(colPos, colNeg);
    const bool t16 = 255 * gain <= 32767;
    return {t16, t16 && 255 * gain * rowAbs <= 32767};
}

inline std::vector<int64_t> reference(const GuardedImage& src, uint32_t w, uint32_t h, const SepCase& c, int bt, int bv,
                                      int region, SepArith ar) {
    const int64_t m = c.row.size(), n = c.col.size(), rr = m / 2, rc = n / 2;
    int64_t colPos = 0, colNeg = 0;
    for (auto t : c.col) (t > 0 ? colPos : colNeg) += t > 0 ? t : -int64_t(t);
    const bool t16 = ar.t16, exact16 = ar.exact16;
    const int64_t vb = bt ? bv : 0;
    auto S = [&](int64_t y, int64_t x) -> int64_t {
        if (y >= 0 && y < h && x >= 0 && x < w) return src.row(uint32_t(y))[x];
        if (bt == 2) return src.row(uint32_t(std::clamp<int64_t>(y, 0, h - 1)))[std::clamp<int64_t>(x, 0, w - 1)];
        return vb;
    };
    auto wrapT = [&](int64_t v) { return t16 ? int64_t(int16_t(uint16_t(uint64_t(v)))) : int64_t(int32_t(uint32_t(uint64_t(v)))); };
    const auto colShaped = shaped(c.col, c.colType), rowShaped = shaped(c.row, c.rowType);
    auto frameRow = [&](int64_t y) { return y < rc || y >= int64_t(h) - rc; };
    auto frameCol = [&](int64_t x) { return x < rr || x >= int64_t(w) - rr; };
    // T(y, x) as the engine forms it for the region.
    auto T = [&](int64_t y, int64_t x) -> int64_t {
        if (x < 0 || x >= w) {
            if (bt == 2) x = std::clamp<int64_t>(x, 0, w - 1);
            else return wrapT((colPos - colNeg) * vb);
        }
        const bool typed = !frameRow(y) && region != 1;
        int64_t s = 0;
        for (int64_t j = 0; j < n; ++j) s += (typed ? colShaped[j] : c.col[j]) * S(y + rc - j, x);
        return wrapT(s);
    };
    std::vector<int64_t> out(size_t(w) * h, kUnwritten);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const bool fr = frameRow(y), fc = frameCol(x);
            const bool frame = fr || fc;
            if (bt == 0 && frame) continue;
            if (region == 1 && !frame) continue;
            if (region == 2 && frame) continue;
            const bool typed = !fc && region != 1;
            int64_t s = 0;
            for (int64_t k = 0; k < m; ++k) s += (typed ? rowShaped[k] : c.row[k]) * T(y, x + rr - k);
            out[size_t(y) * w + x] = exact16 ? int64_t(int16_t(uint16_t(uint64_t(s))))
                                             : std::clamp<int64_t>(int32_t(uint32_t(uint64_t(s))), -32768, 32767);
        }
    return out;
}

inline std::vector<int64_t> reference(const GuardedImage& src, uint32_t w, uint32_t h, const SepCase& c, int bt, int bv,
                                      int region) {
    return reference(src, w, h, c, bt, bv, region, engineArith(c));
}

// Equal to the expectation where it is set (kUnwritten: the old value).
inline ::testing::AssertionResult matches(const std::vector<int64_t>& want, const GuardedImage& dst,
                                          const GuardedImage& before, uint32_t w, uint32_t h) {
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const int64_t got = dst.row<int16_t>(y)[x];
            const int64_t exp = want[size_t(y) * w + x] == kUnwritten ? before.row<int16_t>(y)[x] : want[size_t(y) * w + x];
            if (got != exp)
                return ::testing::AssertionFailure() << "at (" << x << ", " << y << ") expected " << exp << " got " << got;
        }
    return orvt::intact(dst);
}

}  // namespace sepref
