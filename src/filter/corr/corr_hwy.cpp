// Correlation and convolution: the vector passes, dispatched per CPU, and
// the WMU row kernels built on them. Every pass reads only the pixels its
// outputs use; the last columns of a row that do not fill a vector are
// computed one by one with the same arithmetic.
#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <type_traits>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter/corr/corr_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "filter/corr/corr.h"
#include "orv_kit.h"
#include "orv_saturate-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void Corr3x3Rows(const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride, uint32_t width,
                 const int8_t* table, uint32_t rows) {
    if (width < 3) return;
    const hn::ScalableTag<int32_t> d32;
    const hn::Rebind<uint8_t, decltype(d32)> d8;
    const uint32_t n = uint32_t(hn::Lanes(d32));
    int32_t k[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) k[3 * r + c] = table[8 * r + c];
    for (uint32_t o = 0; o < rows; ++o) {
        const uint8_t* row[3];
        for (uint32_t r = 0; r < 3; ++r) row[r] = src + (int64_t(o) + r - 1) * int64_t(srcStride);
        uint8_t* out = dst + size_t(o) * dstStride;
        uint32_t x = 1;
        for (; x + n <= width - 1; x += n) {
            auto acc = hn::Zero(d32);
            for (uint32_t r = 0; r < 3; ++r)
                for (uint32_t c = 0; c < 3; ++c)
                    acc = hn::Add(acc, hn::Mul(hn::Set(d32, k[3 * r + c]), hn::PromoteTo(d32, hn::LoadU(d8, row[r] + x - 1 + c))));
            hn::StoreU(hn::DemoteTo(d8, hn::ShiftRight<4>(acc)), d8, out + x);
        }
        for (; x + 1 < width; ++x) {
            int32_t sum = 0;
            for (uint32_t r = 0; r < 3; ++r)
                for (uint32_t c = 0; c < 3; ++c) sum += k[3 * r + c] * row[r][x - 1 + c];
            out[x] = satU8(sum >> 4);
        }
    }
}

void ConvByRow16(const uint8_t* src, uint32_t width, uint32_t srcStride, uint32_t colTaps, const int32_t* table,
                 int16_t* dst, uint32_t dstStride, uint32_t rows) {
    const hn::ScalableTag<int16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const uint32_t n = uint32_t(hn::Lanes(d16));
    const bool two = rows > 1;
    int16_t* out1 = rowAt(dst, 1, dstStride);
    auto tap = [&](uint32_t k) { return int16_t(int8_t(uint32_t(table[k]) & 0xFF)); };
    // Source row j serves tap j of the first output row and tap j - 1 of the second.
    const uint32_t last = two ? colTaps : colTaps - 1;
    uint32_t x = 0;
    for (; x + n <= width && colTaps; x += n) {
        auto acc0 = hn::Zero(d16), acc1 = hn::Zero(d16);
        for (uint32_t j = 0; j <= last; ++j) {
            const auto v = hn::PromoteTo(d16, hn::LoadU(d8, src + size_t(j) * srcStride + x));
            if (j < colTaps) acc0 = hn::Add(acc0, hn::Mul(hn::Set(d16, tap(j)), v));
            if (two && j) acc1 = hn::Add(acc1, hn::Mul(hn::Set(d16, tap(j - 1)), v));
        }
        hn::StoreU(acc0, d16, dst + x);
        if (two) hn::StoreU(acc1, d16, out1 + x);
    }
    for (; x < width; ++x) {
        uint32_t s0 = 0, s1 = 0;
        for (uint32_t k = 0; k < colTaps; ++k) {
            s0 += uint32_t(int32_t(tap(k))) * src[size_t(k) * srcStride + x];
            if (two) s1 += uint32_t(int32_t(tap(k))) * src[size_t(k + 1) * srcStride + x];
        }
        dst[x] = int16_t(s0);
        if (two) out1[x] = int16_t(s1);
    }
}

void ConvByCol16(const int16_t* src, const int32_t* table, int16_t* dst, uint32_t rowTaps, uint32_t srcStride,
                 uint32_t width, uint32_t dstStride, uint32_t rows) {
    const uint32_t r = rowTaps / 2;
    if (width < 2 * r + 1 || rowTaps == 0) return;
    const hn::ScalableTag<int32_t> d32;
    const hn::Rebind<int16_t, decltype(d32)> d16;
    const hn::Rebind<uint16_t, decltype(d32)> du16;
    const hn::RebindToUnsigned<decltype(d32)> du32;
    const uint32_t n = uint32_t(hn::Lanes(d32));
    auto tap = [&](uint32_t k) { return int32_t(int16_t(uint32_t(table[k]) & 0xFFFF)); };
    const uint32_t end = width - r;
    for (uint32_t o = 0; o < rows; ++o) {
        const int16_t* in = rowAt(src, o, srcStride);
        int16_t* out = rowAt(dst, o, dstStride);
        uint32_t x = r;
        for (; x + n <= end; x += n) {
            auto acc = hn::Zero(d32);
            for (uint32_t k = 0; k < rowTaps; ++k)
                acc = SatAdd32(d32, acc, hn::Mul(hn::Set(d32, tap(k)), hn::PromoteTo(d32, hn::LoadU(d16, in + x - r + k))));
            hn::StoreU(hn::BitCast(hn::Rebind<int16_t, decltype(d32)>(), hn::TruncateTo(du16, hn::BitCast(du32, acc))),
                       d16, out + x);
        }
        for (; x < end; ++x) {
            int32_t acc = 0;
            for (uint32_t k = 0; k < rowTaps; ++k) acc = satAdd32(acc, tap(k) * in[x - r + k]);
            out[x] = int16_t(acc);
        }
    }
}

// ---- window sums ----

// The finish of 32-bit sums into the output lanes at out.
template <WinFinish F, class D32, class O>
HWY_INLINE void Finish(D32 d32, hn::Vec<D32> acc, int sr, int sl, hn::Vec<D32> bias, O* out) {
    const hn::Rebind<O, D32> dout;
    const hn::RebindToUnsigned<D32> du;
    const hn::Rebind<uint16_t, D32> du16;
    if constexpr (F == WinFinish::Raw32) {
        hn::StoreU(acc, dout, out);
    } else if constexpr (F == WinFinish::Round15) {
        const auto v = hn::ShiftRight<15>(hn::Add(acc, hn::Set(d32, 16384)));
        hn::StoreU(hn::BitCast(dout, hn::TruncateTo(du16, hn::BitCast(du, v))), dout, out);
    } else {
        const auto v = sr ? hn::ShiftRightSame(hn::Add(acc, bias), sr) : hn::ShiftLeftSame(acc, sl);
        if constexpr (F == WinFinish::Wrap16) {
            hn::StoreU(hn::BitCast(dout, hn::TruncateTo(du16, hn::BitCast(du, v))), dout, out);
        } else {
            // Clamped first: the demotion then only narrows.
            const auto c = F == WinFinish::U8 ? ClampU8(d32, v) : ClampS16(d32, v);
            hn::StoreU(hn::DemoteTo(dout, c), dout, out);
        }
    }
}

template <WinFinish F, class S, class K, class O>
HWY_INLINE void WindowTail(const K* k, int64_t kRow, int64_t kCol, uint32_t rows, uint32_t cols, const S* src,
                           uint32_t srcStride, uint32_t x0, uint32_t count, int32_t shift, O* dst) {
    for (uint32_t x = x0; x < count; ++x) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < rows; ++i) {
            const S* row = rowAt(src, i, srcStride) + x;
            for (uint32_t j = 0; j < cols; ++j) sum += uint32_t(int32_t(k[i * kRow + j * kCol])) * uint32_t(int32_t(row[j]));
        }
        if constexpr (F == WinFinish::Raw32) dst[x] = O(int32_t(sum));
        else if constexpr (F == WinFinish::Wrap16) dst[x] = O(int16_t(corrShift(sum, shift)));
        else if constexpr (F == WinFinish::Round15) dst[x] = O(round15(sum));
        else dst[x] = satTo<O>(corrShift(sum, shift));
    }
}

// Positions [x, count) by whole vectors of n (one(at) computes n outputs
// from at), the last one ending at count and overlapping the one before
// (the same values written twice); rows shorter than a vector one by one.
template <class One, class Tail>
HWY_INLINE void WindowRest(uint32_t x, uint32_t count, uint32_t n, One one, Tail tail) {
    for (; x + n <= count; x += n) one(x);
    if (x == count) return;
    if (count >= n) one(count - n);
    else tail(x);
}

// dst[x] = finish(sum over i < rows, j < cols of k[i*kRow + j*kCol] *
// src(i, x + j)), x < count, in 32-bit lanes (two vectors per step share
// each tap). Tail columns one by one with the same arithmetic.
template <WinFinish F, class S, class K, class O>
HWY_INLINE void Window(const K* k, int64_t kRow, int64_t kCol, uint32_t rows, uint32_t cols, const S* src,
                       uint32_t srcStride, uint32_t count, int32_t shift, O* dst) {
    const hn::ScalableTag<int32_t> d32;
    const hn::Rebind<S, decltype(d32)> ds;
    const uint32_t n = uint32_t(hn::Lanes(d32));
    const int sr = shift > 0 ? std::min(shift, 31) : 0, sl = shift > 0 ? 0 : std::min(-shift, 31);
    const auto bias = hn::Set(d32, sr ? int32_t(1u << (sr - 1)) : 0);
    uint32_t x = 0;
    for (; x + 2 * n <= count; x += 2 * n) {
        auto a0 = hn::Zero(d32), a1 = hn::Zero(d32);
        for (uint32_t i = 0; i < rows; ++i) {
            const S* row = rowAt(src, i, srcStride) + x;
            const K* kr = k + i * kRow;
            for (uint32_t j = 0; j < cols; ++j) {
                const auto t = hn::Set(d32, int32_t(kr[j * kCol]));
                a0 = hn::Add(a0, hn::Mul(t, hn::PromoteTo(d32, hn::LoadU(ds, row + j))));
                a1 = hn::Add(a1, hn::Mul(t, hn::PromoteTo(d32, hn::LoadU(ds, row + j + n))));
            }
        }
        Finish<F>(d32, a0, sr, sl, bias, dst + x);
        Finish<F>(d32, a1, sr, sl, bias, dst + x + n);
    }
    auto one = [&](uint32_t at) {
        auto a = hn::Zero(d32);
        for (uint32_t i = 0; i < rows; ++i) {
            const S* row = rowAt(src, i, srcStride) + at;
            for (uint32_t j = 0; j < cols; ++j)
                a = hn::Add(a, hn::Mul(hn::Set(d32, int32_t(k[i * kRow + j * kCol])), hn::PromoteTo(d32, hn::LoadU(ds, row + j))));
        }
        Finish<F>(d32, a, sr, sl, bias, dst + at);
    };
    WindowRest(x, count, n, one, [&](uint32_t x0) { WindowTail<F>(k, kRow, kCol, rows, cols, src, srcStride, x0, count, shift, dst); });
}

#if HWY_TARGET != HWY_SCALAR
// The same for sources within +-bound (255 for 8-bit ones) whose taps'
// magnitudes sum to at most kMaxSum16 / bound: every partial sum then fits
// 16 bits, so the products and sums are formed in 16-bit lanes (twice the
// pixels per step) and widened only to finish. Only the nonzero taps are
// applied (a zero tap adds nothing to any sum), at most kMaxTaps16 of them.
constexpr uint32_t kMaxSum16 = 32640, kMaxTaps16 = 512;

// acc[v] = the 16-bit sums over the taps of kt[t] * the source element at
// byte offset off[t] from element x + v*n + i of src, for V vectors of n lanes.
template <uint32_t V, class D16, class S>
HWY_INLINE void TapSums16(D16 d16, const int64_t* off, const int16_t* kt, uint32_t taps, const S* src, uint32_t x,
                          hn::Vec<D16>* acc) {
    const hn::Rebind<S, D16> ds;
    const size_t n = hn::Lanes(d16);
    const auto* base = reinterpret_cast<const uint8_t*>(src);
    for (uint32_t v = 0; v < V; ++v) acc[v] = hn::Zero(d16);
    for (uint32_t t = 0; t < taps; ++t) {
        const auto kv = hn::Set(d16, kt[t]);
        const S* p = reinterpret_cast<const S*>(base + off[t]) + x;
        for (uint32_t v = 0; v < V; ++v) {
            if constexpr (sizeof(S) == 1) acc[v] = hn::Add(acc[v], hn::Mul(kv, hn::PromoteTo(d16, hn::LoadU(ds, p + v * n))));
            else acc[v] = hn::Add(acc[v], hn::Mul(kv, hn::LoadU(d16, p + v * n)));
        }
    }
}

template <WinFinish F, class S, class K, class O>
HWY_INLINE void Window16(const K* k, int64_t kRow, int64_t kCol, uint32_t rows, uint32_t cols, const S* src,
                         uint32_t srcStride, uint32_t count, int32_t shift, O* dst) {
    const hn::ScalableTag<int16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const hn::Half<decltype(d16)> dh;
    const hn::Rebind<int32_t, decltype(dh)> d32;
    const uint32_t n = uint32_t(hn::Lanes(d16)), half = n / 2;
    const int sr = shift > 0 ? std::min(shift, 31) : 0, sl = shift > 0 ? 0 : std::min(-shift, 31);
    const auto bias = hn::Set(d32, sr ? int32_t(1u << (sr - 1)) : 0);
    int64_t off[kMaxTaps16];
    int16_t kt[kMaxTaps16];
    uint32_t taps = 0;
    for (uint32_t i = 0; i < rows; ++i)
        for (uint32_t j = 0; j < cols; ++j)
            if (const int16_t t = int16_t(k[i * kRow + j * kCol])) {
                off[taps] = int64_t(i) * srcStride + int64_t(j) * int64_t(sizeof(S));
                kt[taps++] = t;
            }
    using V16 = hn::Vec<decltype(d16)>;
    auto one = [&](V16 acc, uint32_t x) {
        Finish<F>(d32, hn::PromoteTo(d32, hn::LowerHalf(dh, acc)), sr, sl, bias, dst + x);
        Finish<F>(d32, hn::PromoteTo(d32, hn::UpperHalf(dh, acc)), sr, sl, bias, dst + x + half);
    };
    // A right shift of at most 7 (or none) finishes in the 16-bit lanes: a
    // sum within +-kMaxSum16 plus a bias of at most 64 cannot leave them, and the
    // shifted value is already within the 16-bit outputs' range.
    auto narrow = [&](V16 acc, uint32_t x) {
        const auto v = sr ? hn::ShiftRightSame(hn::Add(acc, hn::Set(d16, int16_t(1 << (sr - 1)))), sr) : acc;
        if constexpr (F == WinFinish::U8) hn::StoreU(hn::DemoteTo(d8, v), d8, dst + x);
        else hn::StoreU(v, d16, dst + x);
    };
    auto tail = [&](uint32_t x0) { WindowTail<F>(k, kRow, kCol, rows, cols, src, srcStride, x0, count, shift, dst); };
    // Blocks of kBlock vectors first: independent sums that share each
    // tap's broadcast and offset.
    constexpr uint32_t kBlock = 4;
    auto run = [&](auto finish) {
        uint32_t x = 0;
        for (; x + kBlock * n <= count; x += kBlock * n) {
            V16 acc[kBlock];
            TapSums16<kBlock>(d16, off, kt, taps, src, x, acc);
            for (uint32_t v = 0; v < kBlock; ++v) finish(acc[v], x + v * n);
        }
        WindowRest(x, count, n, [&](uint32_t at) {
            V16 acc[1];
            TapSums16<1>(d16, off, kt, taps, src, at, acc);
            finish(acc[0], at);
        }, tail);
    };
    if (shift >= 0 && shift <= 7) run(narrow);
    else run(one);
}

// Taps in pairs: two sources' 16-bit elements interleaved and multiplied
// by a pair of taps with one widening multiply-add, for any 16-bit tap and
// 8- or 16-bit source (the products' sums modulo 2^32 as the 32-bit lanes
// form them). The interleaving puts the first and second halves of every
// 128-bit block apart; the saturating pack of the two halves puts them back.
constexpr uint32_t kMaxPairTaps = 512;

template <WinFinish F, class D32, class V>
HWY_INLINE V ForPack(D32 d32, V acc, int sr, int sl, V bias) {
    if constexpr (F == WinFinish::Round15) {
        const auto v = hn::ShiftRight<15>(hn::Add(acc, hn::Set(d32, 16384)));
        return hn::ShiftRight<16>(hn::ShiftLeft<16>(v));
    } else {
        const auto v = sr ? hn::ShiftRightSame(hn::Add(acc, bias), sr) : hn::ShiftLeftSame(acc, sl);
        if constexpr (F == WinFinish::Wrap16) return hn::ShiftRight<16>(hn::ShiftLeft<16>(v));
        return F == WinFinish::U8 ? ClampU8(d32, v) : ClampS16(d32, v);
    }
}

template <WinFinish F, class S, class K, class O>
HWY_INLINE void WindowPairs(const K* k, int64_t kRow, int64_t kCol, uint32_t rows, uint32_t cols, const S* src,
                            uint32_t srcStride, uint32_t count, int32_t shift, O* dst) {
    const hn::ScalableTag<int16_t> d16;
    const hn::Repartition<int32_t, decltype(d16)> d32;
    const hn::Rebind<S, decltype(d16)> ds;
    const uint32_t n = uint32_t(hn::Lanes(d16));
    // Byte offsets of the nonzero taps' sources (a zero tap adds nothing to
    // any sum) and those taps packed in pairs, an odd last one paired with a
    // zero tap on the same source; without any, one zero pair.
    int64_t off[kMaxPairTaps + 2];
    int16_t kt[kMaxPairTaps + 2];
    uint32_t taps = 0;
    for (uint32_t i = 0; i < rows; ++i)
        for (uint32_t j = 0; j < cols; ++j)
            if (const int16_t t = int16_t(k[i * kRow + j * kCol])) {
                off[taps] = int64_t(i) * srcStride + int64_t(j) * int64_t(sizeof(S));
                kt[taps++] = t;
            }
    if (!taps) {
        off[0] = 0;
        kt[0] = 0;
        taps = 1;
    }
    off[taps] = off[taps - 1];
    kt[taps] = 0;
    int32_t kp[kMaxPairTaps / 2 + 1];
    for (uint32_t t = 0; t < taps; t += 2) kp[t / 2] = int32_t(uint32_t(uint16_t(kt[t + 1])) << 16 | uint16_t(kt[t]));
    const int sr = shift > 0 ? std::min(shift, 31) : 0, sl = shift > 0 ? 0 : std::min(-shift, 31);
    const auto bias = hn::Set(d32, sr ? int32_t(1u << (sr - 1)) : 0);
    const auto* base = reinterpret_cast<const uint8_t*>(src);
    auto load = [&](int64_t o, uint32_t x) {
        const S* p = reinterpret_cast<const S*>(base + o) + x;
        if constexpr (sizeof(S) == 1) return hn::PromoteTo(d16, hn::LoadU(ds, p));
        else return hn::LoadU(d16, p);
    };
    auto one = [&](uint32_t x) {
        auto lo = hn::Zero(d32), hi = hn::Zero(d32), unused = hn::Zero(d32);
        for (uint32_t t = 0; t < taps; t += 2) {
            const auto v0 = load(off[t], x), v1 = load(off[t + 1], x);
            const auto kk = hn::BitCast(d16, hn::Set(d32, kp[t / 2]));
            lo = hn::ReorderWidenMulAccumulate(d32, hn::InterleaveLower(d16, v0, v1), kk, lo, unused);
            hi = hn::ReorderWidenMulAccumulate(d32, hn::InterleaveUpper(d16, v0, v1), kk, hi, unused);
        }
        const auto packed = hn::ReorderDemote2To(d16, ForPack<F>(d32, lo, sr, sl, bias), ForPack<F>(d32, hi, sr, sl, bias));
        if constexpr (sizeof(O) == 1) {
            const hn::Rebind<uint8_t, decltype(d16)> d8;
            hn::StoreU(hn::DemoteTo(d8, packed), d8, dst + x);
        } else {
            hn::StoreU(packed, d16, dst + x);
        }
    };
    WindowRest(0, count, n, one, [&](uint32_t x0) { WindowTail<F>(k, kRow, kCol, rows, cols, src, srcStride, x0, count, shift, dst); });
}
#endif

// The destination element of a finish.
template <WinFinish F>
using FinishOut = std::conditional_t<F == WinFinish::U8, uint8_t, std::conditional_t<F == WinFinish::Raw32, int32_t, int16_t>>;

// fn(std::integral_constant<WinFinish, F>) for the finish F = fin.
template <class Fn>
HWY_INLINE void WithFinish(WinFinish fin, Fn&& fn) {
    switch (fin) {
    case WinFinish::U8: return fn(std::integral_constant<WinFinish, WinFinish::U8>());
    case WinFinish::S16: return fn(std::integral_constant<WinFinish, WinFinish::S16>());
    case WinFinish::Wrap16: return fn(std::integral_constant<WinFinish, WinFinish::Wrap16>());
    case WinFinish::Round15: return fn(std::integral_constant<WinFinish, WinFinish::Round15>());
    case WinFinish::Raw32: return fn(std::integral_constant<WinFinish, WinFinish::Raw32>());
    }
}

template <class S, class K>
HWY_INLINE void WindowOf(const K* k, int64_t kRow, int64_t kCol, uint32_t rows, uint32_t cols, const S* src,
                         uint32_t srcStride, uint32_t count, WinFinish fin, int32_t shift, void* dst, uint32_t bound) {
#if HWY_TARGET != HWY_SCALAR
    if (sizeof(S) == 1) bound = 255;
    if (bound && fin != WinFinish::Round15 && fin != WinFinish::Raw32) {
        const uint32_t maxGain = kMaxSum16 / bound;
        uint32_t gain = 0, taps = 0;
        for (uint32_t i = 0; i < rows && gain <= maxGain; ++i)
            for (uint32_t j = 0; j < cols; ++j) {
                const uint32_t t = uint32_t(std::abs(int32_t(k[i * kRow + j * kCol])));
                gain += t;
                taps += t != 0;
            }
        if (gain <= maxGain && taps <= kMaxTaps16)
            return WithFinish(fin, [&](auto f) {
                constexpr WinFinish F = decltype(f)::value;
                if constexpr (F != WinFinish::Round15 && F != WinFinish::Raw32)
                    Window16<F>(k, kRow, kCol, rows, cols, src, srcStride, count, shift, static_cast<FinishOut<F>*>(dst));
            });
    }
    if (rows * uint64_t(cols) <= kMaxPairTaps && rows && cols && fin != WinFinish::Raw32)
        return WithFinish(fin, [&](auto f) {
            constexpr WinFinish F = decltype(f)::value;
            if constexpr (F != WinFinish::Raw32)
                WindowPairs<F>(k, kRow, kCol, rows, cols, src, srcStride, count, shift, static_cast<FinishOut<F>*>(dst));
        });
#endif
    WithFinish(fin, [&](auto f) {
        constexpr WinFinish F = decltype(f)::value;
        Window<F>(k, kRow, kCol, rows, cols, src, srcStride, count, shift, static_cast<FinishOut<F>*>(dst));
    });
}

void WindowSums(const void* k, uint32_t kBytes, int64_t kRow, int64_t kCol, uint32_t rows, uint32_t cols, const void* src,
                uint32_t srcBytes, uint32_t srcStride, uint32_t count, WinFinish fin, int32_t shift, void* dst,
                uint32_t srcBound) {
    auto bySource = [&](auto kp) {
        if (srcBytes == 1)
            WindowOf(kp, kRow, kCol, rows, cols, static_cast<const uint8_t*>(src), srcStride, count, fin, shift, dst, srcBound);
        else
            WindowOf(kp, kRow, kCol, rows, cols, static_cast<const int16_t*>(src), srcStride, count, fin, shift, dst, srcBound);
    };
    if (kBytes == 1) bySource(static_cast<const int8_t*>(k));
    else bySource(static_cast<const int16_t*>(k));
}

// The float correlation's fma chains: fused vector lanes where the target
// has them, std::fma one by one elsewhere (the same bits either way).
void WindowF32(const float* k, uint32_t n, const uint8_t* src, uint32_t srcStride, float* dst, uint32_t count) {
    uint32_t x = 0;
#if HWY_NATIVE_FMA
    const hn::ScalableTag<float> df;
    const hn::Rebind<int32_t, decltype(df)> d32;
    const hn::Rebind<uint8_t, decltype(df)> d8;
    const uint32_t lanes = uint32_t(hn::Lanes(df));
    for (; x + lanes <= count; x += lanes) {
        auto acc = hn::Zero(df);
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* row = src + size_t(i) * srcStride + x;
            for (uint32_t j = 0; j < n; ++j)
                acc = hn::MulAdd(hn::Set(df, k[i * n + j]), hn::ConvertTo(df, hn::PromoteTo(d32, hn::LoadU(d8, row + j))), acc);
        }
        hn::StoreU(acc, df, dst + x);
    }
#endif
    for (; x < count; ++x) {
        float acc = 0.f;
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < n; ++j) acc = std::fma(k[i * n + j], float(src[size_t(i) * srcStride + x + j]), acc);
        dst[x] = acc;
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(Corr3x3Rows);
HWY_EXPORT(ConvByRow16);
HWY_EXPORT(ConvByCol16);
HWY_EXPORT(WindowSums);
HWY_EXPORT(WindowF32);

void windowSums(const void* k, uint32_t kBytes, int64_t kRow, int64_t kCol, uint32_t rows, uint32_t cols,
                const void* src, uint32_t srcBytes, uint32_t srcStride, uint32_t count, WinFinish fin, int32_t shift,
                void* dst, uint32_t srcBound) {
    HWY_DYNAMIC_DISPATCH(WindowSums)(k, kBytes, kRow, kCol, rows, cols, src, srcBytes, srcStride, count, fin, shift, dst,
                                     srcBound);
}
void windowF32(const float* k, uint32_t n, const uint8_t* src, uint32_t srcStride, float* dst, uint32_t count) {
    HWY_DYNAMIC_DISPATCH(WindowF32)(k, n, src, srcStride, dst, count);
}

void corr3x3RowsVec(const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride, uint32_t width,
                    const int8_t* table, uint32_t rows) {
    HWY_DYNAMIC_DISPATCH(Corr3x3Rows)(src, srcStride, dst, dstStride, width, table, rows);
}
void convByRow16Vec(const uint8_t* src, uint32_t width, uint32_t srcStride, uint32_t colTaps, const int32_t* table,
                    int16_t* dst, uint32_t dstStride, uint32_t rows) {
    HWY_DYNAMIC_DISPATCH(ConvByRow16)(src, width, srcStride, colTaps, table, dst, dstStride, rows);
}
void convByCol16Vec(const int16_t* src, const int32_t* table, int16_t* dst, uint32_t rowTaps, uint32_t srcStride,
                    uint32_t width, uint32_t dstStride, uint32_t rows) {
    HWY_DYNAMIC_DISPATCH(ConvByCol16)(src, table, dst, rowTaps, srcStride, width, dstStride, rows);
}

}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void corr_3x3_wmu_2row(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t stride,
                                 const int8_t* table, uint32_t) {
    corr3x3RowsVec(src, stride, dst, stride, width, table, 2);
}
ORVIK_API void corr_3x3_wmu_1row(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t stride,
                                 const int8_t* table, uint32_t) {
    corr3x3RowsVec(src, stride, dst, stride, width, table, 1);
}

ORVIK_API void sobelConvByRow16(const uint8_t* src, uint32_t numVectors, uint32_t srcStride, uint32_t colTaps,
                                const int32_t* colKernelTable, int16_t* dst, uint32_t dstStride) {
    convByRow16Vec(src, uint32_t(std::min<uint64_t>(uint64_t(numVectors) * 128, UINT32_MAX)), srcStride, colTaps,
                   colKernelTable, dst, dstStride, 2);
}
ORVIK_API void sobelConvByCol16(const int16_t* src, const int32_t* rowKernelTable, int16_t* dst, uint32_t rowTaps,
                                uint32_t srcStride, uint32_t numVectors, uint32_t dstStride) {
    convByCol16Vec(src, rowKernelTable, dst, rowTaps, srcStride,
                   uint32_t(std::min<uint64_t>(uint64_t(numVectors) * 64, UINT32_MAX)), dstStride, 2);
}

ORVIK_API void ConvByRowCol16(const uint8_t* src, uint32_t count, uint32_t srcStride, uint32_t colTaps,
                              const int32_t* colKernelTable, int16_t* tmp, int16_t*, const int32_t* rowKernelTable,
                              int16_t* dst, uint32_t rowTaps, uint32_t tmpStride, uint32_t, uint32_t dstStride) {
    // The intermediate of a strip of columns (with the row kernel's reach on
    // each side) lives in a buffer of two rows on the stack.
    constexpr uint32_t kStrip = 512, kMaxReach = 256;
    const uint64_t width64 = (uint64_t(count) + 2) * 128;
    if (width64 > UINT32_MAX || rowTaps == 0) return;
    const uint32_t width = uint32_t(width64), r = std::min(rowTaps / 2, kMaxReach);
    if (rowTaps / 2 > kMaxReach) return;
    int16_t v[2][kStrip + 2 * kMaxReach];
    const uint32_t vStride = uint32_t(sizeof v[0]);
    for (uint32_t x0 = 0; x0 < width; x0 += kStrip) {
        const uint32_t a = x0 > r ? x0 - r : 0, b = std::min<uint64_t>(uint64_t(x0) + kStrip + r, width);
        convByRow16Vec(src + a, b - a, srcStride, colTaps, colKernelTable, v[0], vStride, 2);
        // Output columns of the strip whose reach lies inside the row.
        const uint32_t o0 = std::max(x0, r), o1 = std::min<uint64_t>(uint64_t(x0) + kStrip, width - r);
        if (o1 > o0) {
            // ConvByCol16 writes columns r .. span-1-r of the span it reads.
            const uint32_t span = o1 - o0 + 2 * r;
            convByCol16Vec(v[0] + (o0 - r - a), rowKernelTable, dst + (o0 - r), rowTaps, vStride, span, dstStride, 2);
        }
        for (uint32_t o = 0; o < 2; ++o) {
            int16_t* t = rowAt(tmp, o, tmpStride);
            for (uint32_t x = std::max(a, x0); x < b && x < x0 + kStrip; ++x)
                if (x < 64 || x >= width - 64) t[x] = v[o][x - a];
        }
    }
}

}  // extern "C"
#endif  // HWY_ONCE
