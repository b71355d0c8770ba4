// The box filters' kernels, dispatched per CPU: the row kernel (the
// separable sums of the frame's row engine with unit taps and the rounded
// reciprocal), the band kernel of running 16-bit column sums, and the float
// column-sum updates.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter/box/box_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "filter/box/box.h"
#include "orv_nbhd_rows-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {

// Window sums stay below 2^16 (at most 121 x 255).
template <size_t R>
HWY_INLINE void BoxRowR(const BoxRow& b, const uint8_t* const* rows, uint8_t* dst) {
    const SepStage<R, uint8_t, uint16_t, uint8_t, kBoxTaps> st(SepFinish::Recip, 0, boxRecip(b.n));
    const uint32_t x1 = b.x1 < b.width ? b.x1 : b.width;
    if (b.x0 >= x1) return;
    WindowRow(st, rows, b.width, b.x0, x1, b.colEdge == Edge::Replicate, b.value, dst);
}

void Row(const BoxRow& b, const uint8_t* const* rows, uint8_t* dst) {
    switch (b.n) {
    case 3: return BoxRowR<1>(b, rows, dst);
    case 5: return BoxRowR<2>(b, rows, dst);
    default: return BoxRowR<5>(b, rows, dst);
    }
}

// ---- the band kernel ----

// Columns of a block of the band kernel: its column sums live on the stack.
inline constexpr size_t kBoxBlock = 2048;

template <size_t R>
void BoxBandR(const BoxBand& b) {
    const hn::ScalableTag<uint16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const size_t L = hn::Lanes(d16);
    const size_t w = b.width;
    const uint16_t k = uint16_t(boxRecip(b.n));
    const uint16_t constCol = uint16_t((2 * R + 1) * b.value);  // a column outside the image
    HWY_ALIGN uint16_t buf[kBoxBlock + 2 * R];
    HWY_ALIGN uint16_t pairs[kBoxBlock + 2 * R];

    // Band row i, or null for a row of b.value.
    auto rowAt = [&](int64_t i) -> const uint8_t* {
        if (i < b.firstRow || i >= b.endRow) {
            if (b.edge == Edge::Constant) return nullptr;
            i = i < b.firstRow ? b.firstRow : b.endRow - 1;
        }
        return i >= 0 ? b.src + size_t(i) * b.srcStride : b.src - size_t(-i) * b.srcStride;
    };
    // sums[c] += in[c] - out[c] over n columns (null in: a row of value; null
    // out: nothing leaves).
    auto update = [&](uint16_t* sums, const uint8_t* in, const uint8_t* out, bool leaving, size_t n) {
        const auto vin = hn::Set(d16, b.value);
        size_t c = 0;
        for (; c + L <= n; c += L) {
            auto s = hn::LoadU(d16, sums + c);
            s = hn::Add(s, in ? hn::PromoteTo(d16, hn::LoadU(d8, in + c)) : vin);
            if (leaving) s = hn::Sub(s, out ? hn::PromoteTo(d16, hn::LoadU(d8, out + c)) : vin);
            hn::StoreU(s, d16, sums + c);
        }
        for (; c < n; ++c) {
            uint16_t s = uint16_t(sums[c] + (in ? in[c] : b.value));
            if (leaving) s = uint16_t(s - (out ? out[c] : b.value));
            sums[c] = s;
        }
    };

    for (size_t bx0 = 0; bx0 < w;) {
        const size_t bx1 = w - bx0 < kBoxBlock ? w : bx0 + kBoxBlock;
        // Image columns [a, e) of the block at buf[c + R - bx0].
        const size_t a = bx0 > R ? bx0 - R : 0;
        const size_t e = w - bx1 < R ? w : bx1 + R;
        uint16_t* sums = buf + (a + R - bx0);
        const size_t n = e - a;
        const size_t low = a + R - bx0, high = e + R - bx0, spanEnd = bx1 - bx0 + 2 * R;
        for (size_t i = 0; i < n; ++i) sums[i] = 0;
        for (int64_t i = -int64_t(R); i < int64_t(R); ++i) {
            const uint8_t* p = rowAt(i);
            update(sums, p ? p + a : nullptr, nullptr, false, n);
        }
        for (uint32_t y = 0; y < b.rows; ++y) {
            const uint8_t* in = rowAt(int64_t(y) + R);
            const uint8_t* out = y ? rowAt(int64_t(y) - R - 1) : nullptr;
            update(sums, in ? in + a : nullptr, out ? out + a : nullptr, y > 0, n);
            const uint16_t first = b.edge == Edge::Replicate ? buf[low] : constCol;
            const uint16_t last = b.edge == Edge::Replicate ? buf[high - 1] : constCol;
            for (size_t j = 0; j < low; ++j) buf[j] = first;
            for (size_t j = high; j < spanEnd; ++j) buf[j] = last;

            uint8_t* d = b.dst + size_t(y) * b.dstStride + bx0;
            const size_t cols = bx1 - bx0;
            const auto m = hn::Set(d16, k);
            const hn::RebindToSigned<decltype(d16)> di16;
            const auto halfK = hn::Set(di16, int16_t(k / 2));
            // Wider windows add sums of neighbouring pairs: pairs[i] = buf[i] + buf[i + 1].
            if constexpr (R > 1) {
                const size_t np = cols + 2 * R - 1;
                size_t i = 0;
                for (; i + L <= np; i += L)
                    hn::Store(hn::Add(hn::LoadU(d16, buf + i), hn::LoadU(d16, buf + i + 1)), d16, pairs + i);
                for (; i < np; ++i) pairs[i] = uint16_t(buf[i] + buf[i + 1]);
            }
            size_t x = 0;
            for (; x + L <= cols; x += L) {
                hn::Vec<decltype(d16)> s;
                if constexpr (R > 1) {
                    s = hn::LoadU(d16, buf + x + 2 * R);
                    for (size_t i = 0; i < R; ++i) s = hn::Add(s, hn::LoadU(d16, pairs + x + 2 * i));
                } else {
                    s = hn::LoadU(d16, buf + x);
                    for (size_t i = 1; i <= 2 * R; ++i) s = hn::Add(s, hn::LoadU(d16, buf + x + i));
                }
                hn::Vec<decltype(d16)> r;
                if (k % 2 == 0) {
                    // An even k: (s * k/2 + 2^14) >> 15 in one rounding
                    // fixed-point product (s < 2^15).
                    r = hn::BitCast(d16, hn::MulFixedPoint15(hn::BitCast(di16, s), halfK));
                } else {
                    // (s * k + 32768) >> 16: the high half plus the rounding carry.
                    r = hn::Add(hn::MulHigh(s, m), hn::ShiftRight<15>(hn::Mul(s, m)));
                }
                hn::StoreU(hn::TruncateTo(d8, r), d8, d + x);
            }
            for (; x < cols; ++x) {
                uint32_t s = 0;
                for (size_t i = 0; i <= 2 * R; ++i) s += buf[x + i];
                d[x] = uint8_t((s * k + 32768u) >> 16);
            }
        }
        bx0 = bx1;
    }
}

#if HWY_TARGET != HWY_SCALAR
// The band kernel on whole vectors of bytes read as 16-bit lanes: the low
// byte of each lane is an even column and the high byte the next odd one,
// so the column sums of both halves are kept apart (e: the even columns of
// the span, o: the odd ones) and updated in place, without widening. Two
// neighbouring outputs share all but one column of their windows:
//   out(2i) = C(i) + V(2i - R), out(2i + 1) = C(i) + V(2i + R + 1),
// C(i) the sum of the 2R columns between; the finished pairs are joined
// as the two bytes of each lane again.
//
// Span offset t of column c of a block at bx0 is c - bx0 + kSpanFront
// (V(t) in e[t / 2] or o[t / 2] by the parity of t); its vectors of
// columns start at offsets that are multiples of 64, whole lines of the
// sums. For an odd R the shared columns are whole pairs (an even column and
// the odd one after it), and each output vector is finished from registers
// as soon as the column vector after it has taken the row.
inline constexpr size_t kSplitBlock = 4096;  // output columns per block
inline constexpr size_t kSpanFront = 64;     // span offset of the block's first column

// The 16-bit lanes of cur moved by S (-8 < S < 8) within prev, cur, next:
// lane i of the result is lane i + S of cur, counted on into next or back
// into prev. Whole vectors loaded at their alignment and moved in
// registers: a load across two cache lines costs two.
#if HWY_ARCH_X86
inline constexpr bool kShiftInRegisters = true;
template <int S, class D, class V>
HWY_INLINE V ShiftedLanes(D d, V prev, V cur, V next) {
    if constexpr (S == 0) return cur;
    else if constexpr (S > 0) return SlideLanes<S>(d, cur, next);
    else return SlideLanes<S>(d, prev, cur);
}

// Column 64 + 2i + U of output pair i, lane i of the result: the sums of
// the even (e) or odd (o) columns by the parity of U, moved by U / 2.
template <int U, class D, class V>
HWY_INLINE V Column(D d, V ePrev, V eCur, V eNext, V oPrev, V oCur, V oNext) {
    constexpr int S = U >= 0 ? U / 2 : -((1 - U) / 2);  // U / 2 rounded down
    if constexpr ((U & 1) == 0) return ShiftedLanes<S>(d, ePrev, eCur, eNext);
    return ShiftedLanes<S>(d, oPrev, oCur, oNext);
}

// The columns 64 + 2i + U, U in 1 - R .. R, that both outputs of pair i
// read, for an odd R: whole pairs of an even and an odd column (p = e + o),
// pair i + S (S within R / 2).
template <size_t R, class D, class V>
HWY_INLINE V SharedColumns(D d, V pPrev, V pCur, V pNext) {
    static_assert(R % 2 == 1, "the columns of an even R are not whole pairs");
    return [&]<int... S>(std::integer_sequence<int, S...>) {
        V c = pCur;
        ((c = S == int(R / 2) ? c : hn::Add(c, ShiftedLanes<S - int(R / 2)>(d, pPrev, pCur, pNext))), ...);
        return c;
    }(std::make_integer_sequence<int, int(R)>());
}
#else
inline constexpr bool kShiftInRegisters = false;
#endif

template <size_t R>
void BoxBandSplit(const BoxBand& b) {
    const hn::ScalableTag<uint16_t> d16;
    const hn::Repartition<uint8_t, decltype(d16)> d8;
    const hn::RebindToSigned<decltype(d16)> di16;
    const size_t L = hn::Lanes(d8), H = hn::Lanes(d16);
    const size_t w = b.width;
    constexpr uint16_t k = uint16_t(boxRecip(2 * R + 1));
    const uint16_t constCol = uint16_t((2 * R + 1) * b.value);  // a column outside the image
    constexpr size_t kVec16 = HWY_MAX_BYTES / 2;  // both halves start at whole vectors
    constexpr size_t kHalf = ((kSpanFront + kSplitBlock + 2 * R + 2) / 2 + 2 * kVec16 - 1) / kVec16 * kVec16;
    HWY_ALIGN uint16_t sums[2][kHalf];  // [parity][t / 2]
    auto V = [&](size_t t) -> uint16_t& { return sums[t & 1][t >> 1]; };

    auto rowAt = [&](int64_t i) -> const uint8_t* {
        if (i < b.firstRow || i >= b.endRow) {
            if (b.edge == Edge::Constant) return nullptr;
            i = i < b.firstRow ? b.firstRow : b.endRow - 1;
        }
        return i >= 0 ? b.src + size_t(i) * b.srcStride : b.src - size_t(-i) * b.srcStride;
    };
    const auto low = hn::Set(d16, 0x00FF);
    const auto m = hn::Set(d16, k);
    const auto halfK = hn::Set(di16, int16_t(k / 2));
    auto finish = [&](hn::Vec<decltype(d16)> s) {
        if constexpr (k % 2 == 0) {
            // An even k: (s * k/2 + 2^14) >> 15 in one rounding fixed-point
            // product (s < 2^15).
            return hn::BitCast(d16, hn::MulFixedPoint15(hn::BitCast(di16, s), halfK));
        }
        // (s * k + 32768) >> 16: the high half plus the rounding carry.
        return hn::Add(hn::MulHigh(s, m), hn::ShiftRight<15>(hn::Mul(s, m)));
    };

    using V16 = hn::Vec<decltype(d16)>;
    // Rows of a block's columns that are not the image's: a row of value
    // (a row outside) and a row of 0 (none leaving).
    constexpr size_t kRowBytes = kSpanFront + kSplitBlock + R;
    HWY_ALIGN uint8_t valueRow[kRowBytes];
    HWY_ALIGN uint8_t zeroRow[kRowBytes];
    // (As many bytes as the widest block reads: its columns [u0, e).)
    const size_t rowBytes = std::min<size_t>(kRowBytes, b.width);
    std::memset(valueRow, b.value, rowBytes);
    std::memset(zeroRow, 0, rowBytes);

    for (size_t bx0 = 0; bx0 < w;) {
        const size_t bx1 = w - bx0 < kSplitBlock ? w : bx0 + kSplitBlock;
        const size_t cols = bx1 - bx0;
        // Image columns [u0, e) are summed: from a whole vector before the
        // block (or the image's first column) to R past it.
        const size_t u0 = bx0 >= kSpanFront ? bx0 - kSpanFront : 0;
        const size_t e = w - bx1 < R ? w : bx1 + R;
        const size_t t0 = u0 + kSpanFront - bx0;  // 0 or kSpanFront
        const size_t tEnd = e + kSpanFront - bx0;
        const size_t spanEnd = cols + kSpanFront + R + 1;  // offsets [kSpanFront - R, spanEnd) are read
        const size_t nv = (e - u0) / L;
        uint16_t* const lo = &V(t0);  // even offsets from t0 (a multiple of 64)
        uint16_t* const hi = &V(t0 + 1);
        // The sums the block reads, whole vectors past its span.
        const size_t used = std::min(kHalf, (spanEnd + 1) / 2 + 2 * H);
        std::memset(sums[0], 0, used * sizeof(uint16_t));
        std::memset(sums[1], 0, used * sizeof(uint16_t));

        // Band row i from the block's first summed column (a row of value
        // outside).
        auto blockRow = [&](int64_t i) -> const uint8_t* {
            const uint8_t* r = rowAt(i);
            return r ? r + u0 : valueRow;
        };
        // Column vector v of the sums += in - out (rows from column u0); its
        // new halves in sl, sh.
        auto updateVector = [&](size_t v, const uint8_t* in, const uint8_t* out, V16& sl, V16& sh) {
            const auto x = hn::BitCast(d16, hn::LoadU(d8, in + v * L));
            const auto z = hn::BitCast(d16, hn::LoadU(d8, out + v * L));
            sl = hn::Sub(hn::Add(hn::Load(d16, lo + v * H), hn::And(x, low)), hn::And(z, low));
            sh = hn::Sub(hn::Add(hn::Load(d16, hi + v * H), hn::ShiftRight<8>(x)), hn::ShiftRight<8>(z));
            hn::Store(sl, d16, lo + v * H);
            hn::Store(sh, d16, hi + v * H);
        };
        // The same for the block's columns short of a vector.
        auto updateRest = [&](const uint8_t* in, const uint8_t* out) {
            for (size_t c = nv * L; c < e - u0; ++c) {
                uint16_t& s = V(t0 + c);
                s = uint16_t(s + in[c] - out[c]);
            }
        };
        auto update = [&](const uint8_t* in, const uint8_t* out) {
            V16 sl, sh;
            for (size_t v = 0; v < nv; ++v) updateVector(v, in, out, sl, sh);
            updateRest(in, out);
        };
        // The columns outside the image: a column of value, or the first or
        // last image column again (then after every row's update).
        const size_t frontOut = t0 > kSpanFront - R ? t0 : kSpanFront - R;  // offsets [kSpanFront - R, frontOut)
        auto border = [&]() {
            const uint16_t first = b.edge == Edge::Replicate ? V(t0) : constCol;
            const uint16_t last = b.edge == Edge::Replicate ? V(tEnd - 1) : constCol;
            for (size_t t = kSpanFront - R; t < frontOut && bx0 == 0; ++t) V(t) = first;
            for (size_t t = tEnd; t < spanEnd; ++t) V(t) = last;
        };

        for (int64_t i = -int64_t(R); i < int64_t(R); ++i) update(blockRow(i), zeroRow);
        if (b.edge == Edge::Constant) border();

        // Output vector m of whole pairs (odd R) from the column vectors
        // around lane 32 + mH of the sums, the previous, its own and the
        // next (p: their pairs e + o): column 64 + 2i + u (u in -R .. R + 1)
        // of pair i is lane u / 2 (rounded down) on from it, in e or o by
        // the parity of u.
        auto outVector = [&](uint8_t* d, size_t m, V16 ePrev, V16 eCur, V16 eNext, V16 oPrev, V16 oCur, V16 oNext,
                             V16 pPrev, V16 pCur, V16 pNext) {
            if constexpr (kShiftInRegisters && R % 2 == 1) {
                const auto c = SharedColumns<R>(d16, pPrev, pCur, pNext);
                const auto even = finish(hn::Add(c, Column<-int(R)>(d16, ePrev, eCur, eNext, oPrev, oCur, oNext)));
                const auto odd = finish(hn::Add(c, Column<int(R) + 1>(d16, ePrev, eCur, eNext, oPrev, oCur, oNext)));
                hn::StoreU(hn::BitCast(d8, hn::Or(even, hn::ShiftLeft<8>(odd))), d8, d + m * L);
            }
        };
        const size_t whole = cols / L;
        // Output vector m has its own column vector at m + lag.
        const size_t lag = (kSpanFront - t0) / 2 / H;
        // Outputs [mFirst, mEnd) are computed as the row's column vectors
        // are updated, each once its next column vector is: all whose next
        // column vector is one of them, but the first when its previous one
        // is the border that follows the row's first column.
        const size_t mFirst = b.edge == Edge::Replicate && t0 ? 1 : 0;
        const size_t mEnd = std::max(mFirst, std::min(whole, nv >= lag + 2 ? nv - 1 - lag : 0));

        for (uint32_t y = 0; y < b.rows; ++y) {
            const uint8_t* in = blockRow(int64_t(y) + R);
            const uint8_t* out = y ? blockRow(int64_t(y) - R - 1) : zeroRow;
            uint8_t* d = b.dst + size_t(y) * b.dstStride + bx0;
            size_t j = 0;
            if constexpr (kShiftInRegisters && R % 2 == 1) {
                // Column vectors v - 2, v - 1, v (before the first: the
                // border's, or none).
                V16 e0 = hn::Zero(d16), e1 = e0, e2 = e0, o0 = e0, o1 = e0, o2 = e0;
                if (t0) {
                    e2 = hn::Load(d16, lo - H);
                    o2 = hn::Load(d16, hi - H);
                }
                V16 p0 = e0, p1 = e0, p2 = hn::Add(e2, o2);
                auto next = [&](size_t v) {
                    e0 = e1, e1 = e2, o0 = o1, o1 = o2, p0 = p1, p1 = p2;
                    updateVector(v, in, out, e2, o2);
                    p2 = hn::Add(e2, o2);
                };
                const size_t vFrom = std::min(nv, mFirst + 1 + lag), vTo = mEnd > mFirst ? mEnd + 1 + lag : vFrom;
                size_t v = 0;
                for (; v < vFrom; ++v) next(v);
                for (; v < vTo; ++v) {
                    next(v);
                    outVector(d, v - 1 - lag, e0, e1, e2, o0, o1, o2, p0, p1, p2);
                }
                for (; v < nv; ++v) next(v);
                updateRest(in, out);
                if (b.edge == Edge::Replicate) border();
                // The others from the sums once the row is in.
                auto fromSums = [&](size_t m) {
                    const size_t a = kSpanFront / 2 + m * H;
                    const V16 ep = hn::Load(d16, sums[0] + a - H), ec = hn::Load(d16, sums[0] + a),
                              en = hn::Load(d16, sums[0] + a + H), op = hn::Load(d16, sums[1] + a - H),
                              oc = hn::Load(d16, sums[1] + a), on = hn::Load(d16, sums[1] + a + H);
                    outVector(d, m, ep, ec, en, op, oc, on, hn::Add(ep, op), hn::Add(ec, oc), hn::Add(en, on));
                };
                for (size_t m = 0; m < mFirst && m < whole; ++m) fromSums(m);
                for (size_t m = mEnd; m < whole; ++m) fromSums(m);
                j = whole * L;
            } else {
                update(in, out);
                if (b.edge == Edge::Replicate) border();
            }

            // Output pairs (2i, 2i + 1): offsets from kSpanFront - R + 2i.
            auto pairAt = [&](size_t i) {
                constexpr size_t f = kSpanFront - R;
                auto at = [&](size_t t) { return hn::LoadU(d16, &sums[t & 1][(t >> 1) + i]); };
                auto c = at(f + 1);
                for (size_t u = 2; u <= 2 * R; ++u) c = hn::Add(c, at(f + u));
                const auto even = finish(hn::Add(c, at(f)));
                const auto odd = finish(hn::Add(c, at(f + 2 * R + 1)));
                hn::StoreU(hn::BitCast(d8, hn::Or(even, hn::ShiftLeft<8>(odd))), d8, d + 2 * i);
            };
            for (; j + L <= cols; j += L) pairAt(j / 2);
            // A part short of a vector: the last even-started vector again,
            // then what it leaves, one by one.
            if (j < cols && cols >= L) {
                j = (cols - L) & ~size_t(1);
                pairAt(j / 2);
                j += L;
            }
            for (; j < cols; ++j) {
                uint32_t s = 0;
                for (size_t u = 0; u <= 2 * R; ++u) s += V(kSpanFront - R + j + u);
                d[j] = uint8_t((s * k + 32768u) >> 16);
            }
        }
        bx0 = bx1;
    }
}
#endif

void Band(const BoxBand& b) {
#if HWY_TARGET != HWY_SCALAR
    switch (b.n) {
    case 3: return BoxBandSplit<1>(b);
    case 5: return BoxBandSplit<2>(b);
    default: return BoxBandSplit<5>(b);
    }
#else
    switch (b.n) {
    case 3: return BoxBandR<1>(b);
    case 5: return BoxBandR<2>(b);
    default: return BoxBandR<5>(b);
    }
#endif
}

// ---- float column sums ----

void TmpSum(const float* src, float* acc, uint32_t strideBytes, uint32_t width, uint32_t nRows) {
    const hn::ScalableTag<float> df;
    const size_t L = hn::Lanes(df);
    const uint8_t* row = reinterpret_cast<const uint8_t*>(src);
    uint32_t r = 0;
    for (; r + 1 < nRows; r += 2) {
        const float* a = reinterpret_cast<const float*>(row + size_t(r) * strideBytes);
        const float* c = reinterpret_cast<const float*>(row + size_t(r + 1) * strideBytes);
        size_t x = 0;
        for (; x + L <= width; x += L)
            hn::StoreU(hn::Add(hn::LoadU(df, acc + x), hn::Add(hn::LoadU(df, a + x), hn::LoadU(df, c + x))), df,
                       acc + x);
        for (; x < width; ++x) acc[x] = acc[x] + (a[x] + c[x]);
    }
    if (r < nRows) {
        const float* a = reinterpret_cast<const float*>(row + size_t(r) * strideBytes);
        size_t x = 0;
        for (; x + L <= width; x += L) hn::StoreU(hn::Add(hn::LoadU(df, acc + x), hn::LoadU(df, a + x)), df, acc + x);
        for (; x < width; ++x) acc[x] = acc[x] + a[x];
    }
}

void TmpDiff(const float* a, float* b, uint32_t width) {
    const hn::ScalableTag<float> df;
    const size_t L = hn::Lanes(df);
    size_t x = 0;
    for (; x + L <= width; x += L) hn::StoreU(hn::Sub(hn::LoadU(df, b + x), hn::LoadU(df, a + x)), df, b + x);
    for (; x < width; ++x) b[x] = b[x] - a[x];
}

void TmpPrep(const float* a, const float* b, float* acc, uint32_t width) {
    const hn::ScalableTag<float> df;
    const size_t L = hn::Lanes(df);
    size_t x = 0;
    for (; x + L <= width; x += L)
        hn::StoreU(hn::Add(hn::LoadU(df, acc + x), hn::Sub(hn::LoadU(df, a + x), hn::LoadU(df, b + x))), df, acc + x);
    for (; x < width; ++x) acc[x] = acc[x] + (a[x] - b[x]);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(Row);
HWY_EXPORT(Band);
HWY_EXPORT(TmpSum);
HWY_EXPORT(TmpDiff);
HWY_EXPORT(TmpPrep);

void boxRow(const BoxRow& b, const uint8_t* const* rows, uint8_t* dst) { HWY_DYNAMIC_DISPATCH(Row)(b, rows, dst); }

void boxBand(const BoxBand& b) {
    if (b.width && b.rows) HWY_DYNAMIC_DISPATCH(Band)(b);
}

namespace {

// Output rows [y, y + n) of the call: one band of running column sums.
void boxStage(const void* ctx, const NbhdCall& c, uint32_t y, uint32_t n, int32_t, uint8_t*) {
    BoxBand b = *static_cast<const BoxBand*>(ctx);
    b.src = c.src + size_t(y) * c.srcStride;
    b.srcStride = c.srcStride;
    b.dst = c.dst + size_t(y) * c.dstStride;
    b.dstStride = c.dstStride;
    b.rows = n;
    b.firstRow = -int64_t(y);
    b.endRow = int64_t(c.height) - int64_t(y);
    boxBand(b);
}

}  // namespace

NbhdCall boxCall(const BoxBand& b, const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                 uint32_t height) {
    NbhdCall c = NbhdCall::image(src, srcStride, dst, dstStride, height, b.width, b.n / 2, b.n / 2, b.edge);
    c.band = boxStage;
    c.ctx = &b;
    c.stageRows = false;
    return c;
}

}  // namespace orv

using namespace orv;

namespace {

// An exported band kernel: rows above and below the band read unless the
// band is the first or the last; zero outside.
void bandKernel(uint32_t n, const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                uint32_t dstStride, uint32_t firstBand, uint32_t lastBand) {
    BoxBand b;
    b.n = n;
    b.src = src;
    b.srcStride = srcStride;
    b.dst = dst;
    b.dstStride = dstStride;
    b.width = width;
    b.rows = height;
    b.firstRow = firstBand ? 0 : -int64_t(n / 2);
    b.endRow = lastBand ? int64_t(height) : int64_t(height) + n / 2;
    boxBand(b);
}

const uint8_t* rowBy(const uint8_t* row, uint32_t stride, int k) {
    return k >= 0 ? row + size_t(k) * stride : row - size_t(-k) * stride;
}

// One output row of an exported row kernel: the farthest `above` of the window's rows
// above and `below` below the centre row are rows of `value`; columns
// [x0, x1) written.
void rowKernel(uint32_t n, const uint8_t* src, uint32_t srcStride, uint32_t width, uint8_t* dst, uint32_t x0,
               uint32_t x1, uint32_t above, uint32_t below, uint8_t value, bool replicateRows) {
    BoxRow b;
    b.n = n;
    b.width = width;
    b.x0 = x0;
    b.x1 = x1;
    const int r = int(n / 2);
    const uint8_t* rows[11];
    for (int k = -r; k <= r; ++k) {
        const bool outside = (k < 0 && -k > r - int(above)) || (k > 0 && k > r - int(below));
        rows[k + r] = !outside ? rowBy(src, srcStride, k) : replicateRows ? src : nullptr;
    }
    b.value = value;
    boxRow(b, rows, dst);
}

// Rows outside the image of an edge-row kernel of the given size and row k
// (1: the first or last image row, up to r).
uint32_t rowsOutside(uint32_t n, uint32_t k) {
    const uint32_t r = n / 2;
    if (k < 1) k = 1;
    return k > r ? 0 : r + 1 - k;
}

}  // namespace

extern "C" {

ORVIK_API void box_3x3_asm(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                           uint32_t dstStride, uint8_t*, uint32_t firstBand, uint32_t lastBand) {
    bandKernel(3, src, width, height, srcStride, dst, dstStride, firstBand, lastBand);
}
ORVIK_API void box_5x5_asm(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                           uint32_t dstStride, uint8_t*, uint32_t firstBand, uint32_t lastBand) {
    bandKernel(5, src, width, height, srcStride, dst, dstStride, firstBand, lastBand);
}
ORVIK_API void box_11x11_asm(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                             uint32_t dstStride, uint8_t*, uint32_t firstBand, uint32_t lastBand) {
    bandKernel(11, src, width, height, srcStride, dst, dstStride, firstBand, lastBand);
}

ORVIK_API void box3x3PerRow_WMU(const uint8_t* src, uint32_t width, uint32_t srcStride, uint8_t* dst, uint32_t) {
    rowKernel(3, src, srcStride, width, dst, 1, width - 1, 0, 0, 0, false);
}
ORVIK_API void box3x3TopRow_WMU(const uint8_t* src, uint32_t width, uint32_t srcStride, uint8_t* dst, uint32_t,
                                uint8_t borderValue, uint8_t borderType) {
    rowKernel(3, src, srcStride, width, dst, 1, width - 1, 1, 0, borderType == 0 ? 0 : borderValue, borderType == 2);
}
ORVIK_API void box3x3BottomRow_WMU(const uint8_t* src, uint32_t width, uint32_t srcStride, uint8_t* dst, uint32_t,
                                   uint8_t borderValue, uint8_t borderType) {
    rowKernel(3, src, srcStride, width, dst, 1, width - 1, 0, 1, borderType == 0 ? 0 : borderValue, borderType == 2);
}

ORVIK_API void box5x5u8PerRow_wmu(const uint8_t* src, uint32_t srcStride, uint32_t width, uint8_t* dst, uint32_t,
                                  uint32_t) {
    rowKernel(5, src, srcStride, width, dst, 2, width - 2, 0, 0, 0, false);
}
ORVIK_API void box5x5u8TopRow_wmu(const uint8_t* src, uint32_t srcStride, uint32_t width, uint8_t* dst, uint32_t,
                                  uint32_t, uint32_t k) {
    rowKernel(5, src, srcStride, width, dst, 2, width - 2, rowsOutside(5, k), 0, 0, false);
}
ORVIK_API void box5x5u8BottomRow_wmu(const uint8_t* src, uint32_t srcStride, uint32_t width, uint8_t* dst, uint32_t,
                                     uint32_t, uint32_t k) {
    rowKernel(5, src, srcStride, width, dst, 2, width - 2, 0, rowsOutside(5, k), 0, false);
}

ORVIK_API void box11x11u8PerRow_wmu(const uint8_t* src, uint32_t srcStride, uint32_t width, uint8_t* dst, uint32_t,
                                    uint32_t) {
    rowKernel(11, src, srcStride, width, dst, 0, width, 0, 0, 0, false);
}
ORVIK_API void box11x11u8TopRow_wmu(const uint8_t* src, uint32_t srcStride, uint32_t width, uint8_t* dst, uint32_t,
                                    uint32_t, uint32_t k) {
    rowKernel(11, src, srcStride, width, dst, 0, width, rowsOutside(11, k), 0, 0, false);
}
ORVIK_API void box11x11u8BottomRow_wmu(const uint8_t* src, uint32_t srcStride, uint32_t width, uint8_t* dst, uint32_t,
                                       uint32_t, uint32_t k) {
    rowKernel(11, src, srcStride, width, dst, 0, width, 0, rowsOutside(11, k), 0, false);
}

ORVIK_API void box_NxNf32_tmp_sum(const float* src, float* acc, uint32_t srcStride, uint32_t width, uint32_t nRows) {
    HWY_DYNAMIC_DISPATCH(TmpSum)(src, acc, srcStride, width, nRows);
}
ORVIK_API void box_NxNf32_tmp_diff(const float* a, float* b, uint32_t width) {
    HWY_DYNAMIC_DISPATCH(TmpDiff)(a, b, width);
}
ORVIK_API void box_NxNf32_tmp_prep(const float* a, const float* b, float* acc, uint32_t width) {
    HWY_DYNAMIC_DISPATCH(TmpPrep)(a, b, acc, width);
}

}  // extern "C"
#endif  // HWY_ONCE
