// Warp kernels, dispatched per CPU: the perspective rows and the bilinear
// span of the clipped affine warp, one vector of 16.16 positions at a time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "resample/warp/warp_hwy.cpp"
#include <hwy/cache_control.h>
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "orv_transpose-inl.h"
#include "resample/warp/warp.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Per-lane loads of the neighbours, from the lanes' byte offsets o[] in
// memory. On x86 every lane's bytes go straight into vector registers, four
// lanes to a 128-bit block, by inserts from memory: on AVX2 they cost less
// than gathers (two 8-lane gathers of 32-bit words take about twice as long
// as the 16 inserts of the same words) and far less than scalar loads
// stored to memory and loaded as one vector, whose load waits for the
// stores. Elsewhere the lanes go through memory.
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_SSSE3 && HWY_TARGET != HWY_SCALAR
#define ORV_WARP_LANE_INSERTS 1
HWY_INLINE int Word(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
// Lanes i of the block: the word at base + o[i] (low half) and the word a
// row step further (high half).
HWY_INLINE __m128i WordPairs4(const uint8_t* base, const int32_t* o, size_t step) {
    // Two chains of inserts, lanes 0 1 and 2 3, joined at the end.
    __m128i lo = _mm_cvtsi32_si128(Word(base + o[0]));
    __m128i hi = _mm_cvtsi32_si128(Word(base + o[2]));
    lo = _mm_insert_epi16(lo, Word(base + o[0] + step), 1);
    hi = _mm_insert_epi16(hi, Word(base + o[2] + step), 1);
    lo = _mm_insert_epi16(lo, Word(base + o[1]), 2);
    hi = _mm_insert_epi16(hi, Word(base + o[3]), 2);
    lo = _mm_insert_epi16(lo, Word(base + o[1] + step), 3);
    hi = _mm_insert_epi16(hi, Word(base + o[3] + step), 3);
    return _mm_unpacklo_epi64(lo, hi);
}
// Lanes i of the block: the byte at base + o[i].
HWY_INLINE __m128i Bytes4(const uint8_t* base, const int32_t* o) {
    __m128i v = _mm_cvtsi32_si128(base[o[0]]);
    v = _mm_insert_epi16(v, base[o[1]], 2);
    v = _mm_insert_epi16(v, base[o[2]], 4);
    return _mm_insert_epi16(v, base[o[3]], 6);
}
#if HWY_TARGET <= HWY_SSE4
// Lanes i of the block: the 32-bit word at base + o[i].
HWY_INLINE __m128i DWords4(const uint8_t* base, const int32_t* o) {
    int32_t w[4];
    for (int i = 0; i < 4; ++i) std::memcpy(&w[i], base + o[i], 4);
    __m128i v = _mm_cvtsi32_si128(w[0]);
    v = _mm_insert_epi32(v, w[1], 1);
    v = _mm_insert_epi32(v, w[2], 2);
    return _mm_insert_epi32(v, w[3], 3);
}
#endif
// A vector of D from block(i), lanes 4 i .. 4 i + 3.
template <class D, class F>
HWY_INLINE hn::Vec<D> FromBlocks(D, F&& block) {
    constexpr size_t kBytes = sizeof(hn::Vec<D>{}.raw);
    static_assert(kBytes == 16 || kBytes == 32 || kBytes == 64, "whole 128-bit blocks of lanes");
    if constexpr (kBytes == 16) {
        return hn::Vec<D>{block(0)};
    }
#if HWY_TARGET <= HWY_AVX2
    else if constexpr (kBytes == 32) {
        return hn::Vec<D>{_mm256_inserti128_si256(_mm256_castsi128_si256(block(0)), block(1), 1)};
    }
#endif
#if HWY_TARGET <= HWY_AVX3
    else {
        const __m256i lo = _mm256_inserti128_si256(_mm256_castsi128_si256(block(0)), block(1), 1);
        const __m256i hi = _mm256_inserti128_si256(_mm256_castsi128_si256(block(2)), block(3), 1);
        return hn::Vec<D>{_mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1)};
    }
#endif
}
#endif  // x86 vector targets

// Per lane the 32-bit word at base + off.
template <class D>
HWY_INLINE hn::Vec<D> DWordsAt(D d, const uint8_t* base, hn::Vec<D> off) {
#if defined(ORV_WARP_LANE_INSERTS) && HWY_TARGET <= HWY_SSE4
    HWY_ALIGN int32_t o[hn::MaxLanes(d)];
    hn::Store(off, d, o);
    return FromBlocks(d, [&](size_t i) { return DWords4(base, o + 4 * i); });
#else
    return hn::GatherOffset(d, reinterpret_cast<const int32_t*>(base), off);
#endif
}

constexpr uint32_t kSpanAhead = 128;

// Whole vectors of the span; returns the pixels written. The four
// neighbours come from two 4-byte words per lane, one per row, whose start
// is held at most 4 bytes before the row's end, so no load leaves the row.
uint32_t SpanBilinear(const ClipSpan& s, int32_t x, int32_t y, int32_t dx, int32_t dy, uint8_t* out,
                      uint32_t count) {
    const hn::ScalableTag<int32_t> d;
    const hn::RebindToUnsigned<decltype(d)> du;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const size_t N = hn::Lanes(d);
    const auto k = hn::Iota(d, 0);
    auto vx = hn::Add(hn::Set(d, x), hn::Mul(k, hn::Set(d, dx)));
    auto vy = hn::Add(hn::Set(d, y), hn::Mul(k, hn::Set(d, dy)));
    const auto stepX = hn::Set(d, int32_t(uint32_t(dx) * uint32_t(N)));
    const auto stepY = hn::Set(d, int32_t(uint32_t(dy) * uint32_t(N)));
    const auto zero = hn::Zero(d), xLim = hn::Set(d, s.xLimit), yLim = hn::Set(d, s.yLimit);
    const auto lastBase = hn::Set(d, int32_t(s.srcWidth - 4)), lastY = hn::Set(d, int32_t(s.srcHeight - 1));
    const auto stride = hn::Set(d, int32_t(s.srcStride)), lowMask = hn::Set(d, 0xFFFF);
    const auto byte = hn::Set(du, 0xFFu);
    const auto one = hn::Set(d, 1), three = hn::Set(d, 3);
    uint32_t i = 0;
    for (; i + N <= count; i += N) {
        {
            // The two rows at the position kSpanAhead pixels on, asked for
            // ahead: a span that crosses the rows leaves the lines of the
            // hardware prefetchers behind.
            const uint32_t j = i + kSpanAhead;
            const int32_t ax = std::clamp(int32_t(uint32_t(x) + j * uint32_t(dx)), 0, s.xLimit);
            const int32_t ay = std::clamp(int32_t(uint32_t(y) + j * uint32_t(dy)), 0, s.yLimit);
            const uint8_t* p = s.src + size_t(uint32_t(ay) >> 16) * s.srcStride + (uint32_t(ax) >> 16);
            hwy::Prefetch(p);
            if (uint32_t(ay) >> 16 < s.srcHeight - 1) hwy::Prefetch(p + s.srcStride);
        }
        const auto cx = hn::Min(hn::Max(vx, zero), xLim), cy = hn::Min(hn::Max(vy, zero), yLim);
        const auto sx = hn::ShiftRight<16>(cx), sy = hn::ShiftRight<16>(cy);
        const auto fx = hn::And(cx, lowMask), fy = hn::And(cy, lowMask);
        const auto b = hn::Min(sx, lastBase);
        const auto sh0 = hn::BitCast(du, hn::ShiftLeft<3>(hn::Sub(sx, b)));
        const auto sh1 = hn::BitCast(du, hn::ShiftLeft<3>(hn::Min(hn::Add(hn::Sub(sx, b), one), three)));
        const auto off0 = hn::Add(hn::Mul(sy, stride), b);
        const auto off1 = hn::Add(hn::Mul(hn::Min(hn::Add(sy, one), lastY), stride), b);
        const auto g0 = hn::BitCast(du, DWordsAt(d, s.src, off0));
        const auto g1 = hn::BitCast(du, DWordsAt(d, s.src, off1));
        const auto p00 = hn::BitCast(d, hn::And(hn::Shr(g0, sh0), byte));
        const auto p01 = hn::BitCast(d, hn::And(hn::Shr(g0, sh1), byte));
        const auto p10 = hn::BitCast(d, hn::And(hn::Shr(g1, sh0), byte));
        const auto p11 = hn::BitCast(d, hn::And(hn::Shr(g1, sh1), byte));
        const auto r256 = hn::Set(d, 256), r32k = hn::Set(d, 32768), r64 = hn::Set(d, 64);
        const auto top = hn::Add(hn::ShiftLeft<7>(p00), hn::ShiftRight<9>(hn::Add(hn::Mul(hn::Sub(p01, p00), fx), r256)));
        const auto bot = hn::Add(hn::ShiftLeft<7>(p10), hn::ShiftRight<9>(hn::Add(hn::Mul(hn::Sub(p11, p10), fx), r256)));
        const auto v = hn::ShiftRight<7>(
            hn::Add(hn::Add(top, r64), hn::ShiftRight<16>(hn::Add(hn::Mul(hn::Sub(bot, top), fy), r32k))));
        hn::StoreU(hn::DemoteTo(d8, v), d8, out + i);
        vx = hn::Add(vx, stepX);
        vy = hn::Add(vy, stepY);
    }
    return i;
}


// ---- perspective rows ----

// The rows of a group lie side by side in the lanes, so one vector holds a
// column of the group and the positions of the next column are one vector
// addition away: each row's chain of single-precision additions is the
// definition's, one pixel after the other. Columns of bytes gather in a
// block of 16 rows by kPerspChunk columns that 16 x 16 transposes turn into
// the rows. The run of a row (a sampled pixel followed by an outside one
// ends it while W keeps its sign) is kept per lane across the columns.
constexpr uint32_t kPerspChunk = 128;

template <class D, class VI>
HWY_INLINE VI ByteAt(D d, VI g, VI shiftBits) {
    const hn::RebindToUnsigned<D> du;
    return hn::BitCast(d, hn::And(hn::Shr(hn::BitCast(du, g), hn::BitCast(du, shiftBits)), hn::Set(du, 0xFFu)));
}

// 16.16 bilinear of the four neighbours, the 64-bit rule
// (top (65536 - ay) + bottom ay + 2^31) >> 32 in 32-bit lanes: it equals
// (top + floor((bottom - top) ay / 2^16) + 2^15) >> 16, and with
// bottom - top = h 2^16 + l (0 <= l < 2^16) that floor is h ay + (l ay >> 16).
template <class D, class V>
HWY_INLINE V Bilinear16(D d, V p00, V p01, V p10, V p11, V ax, V ay) {
    const V top = hn::Add(hn::ShiftLeft<16>(p00), hn::Mul(hn::Sub(p01, p00), ax));
    const V bot = hn::Add(hn::ShiftLeft<16>(p10), hn::Mul(hn::Sub(p11, p10), ax));
    const V diff = hn::Sub(bot, top);
    const V low = hn::And(diff, hn::Set(d, 0xFFFF));
#if HWY_TARGET == HWY_SCALAR
    const hn::RebindToUnsigned<D> du;
    const V lowPart = hn::BitCast(d, hn::ShiftRight<16>(hn::Mul(hn::BitCast(du, low), hn::BitCast(du, ay))));
#else
    // Both halves' upper 16 bits are zero, so the 16-bit high product is the
    // 32-bit (l ay) >> 16.
    const hn::Repartition<uint16_t, D> d16;
    const V lowPart = hn::BitCast(d, hn::MulHigh(hn::BitCast(d16, low), hn::BitCast(d16, ay)));
#endif
    const V sum = hn::Add(hn::Add(top, hn::Mul(hn::ShiftRight<16>(diff), ay)), hn::Add(lowPart, hn::Set(d, 32768)));
    return hn::ShiftRight<16>(sum);
}

// Per lane the byte at base + o.
template <class D>
HWY_INLINE hn::Vec<D> BytesAt(D d, const uint8_t* base, const int32_t* o) {
#ifdef ORV_WARP_LANE_INSERTS
    return FromBlocks(d, [&](size_t i) { return Bytes4(base, o + 4 * i); });
#else
    HWY_ALIGN int32_t w[hn::MaxLanes(d)];
    for (size_t i = 0; i < hn::Lanes(d); ++i) w[i] = base[o[i]];
    return hn::Load(d, w);
#endif
}
// Per lane the two bytes at base + o (low half) and the two bytes a row
// step further (high half).
template <class D>
HWY_INLINE hn::Vec<D> PairsAt(D d, const uint8_t* base, const int32_t* o, size_t step) {
#ifdef ORV_WARP_LANE_INSERTS
    return FromBlocks(d, [&](size_t i) { return WordPairs4(base, o + 4 * i, step); });
#else
    HWY_ALIGN int32_t w[hn::MaxLanes(d)];
    for (size_t i = 0; i < hn::Lanes(d); ++i) {
        uint16_t top, bottom;
        std::memcpy(&top, base + o[i], 2);
        std::memcpy(&bottom, base + o[i] + step, 2);
        w[i] = int32_t(top | uint32_t(bottom) << 16);
    }
    return hn::Load(d, w);
#endif
}
// Three-channel neighbours per lane: the word at base + o (c0 c1 c2 of the
// pixel, c0 of its right neighbour) into top, the word a row step further
// into bottom, and the right neighbours' c1 c2 of both rows into right
// (upper row low).
template <class D>
HWY_INLINE void TriplesAt(D d, const uint8_t* base, const int32_t* o, size_t step, hn::Vec<D>& top,
                          hn::Vec<D>& bottom, hn::Vec<D>& right) {
#if defined(ORV_WARP_LANE_INSERTS) && HWY_TARGET <= HWY_SSE4
    top = FromBlocks(d, [&](size_t i) { return DWords4(base, o + 4 * i); });
    bottom = FromBlocks(d, [&](size_t i) { return DWords4(base + step, o + 4 * i); });
    right = FromBlocks(d, [&](size_t i) { return WordPairs4(base + 4, o + 4 * i, step); });
#else
    HWY_ALIGN int32_t t[hn::MaxLanes(d)], b[hn::MaxLanes(d)], r[hn::MaxLanes(d)];
    for (size_t i = 0; i < hn::Lanes(d); ++i) {
        const uint8_t* p = base + o[i];
        uint16_t r0, r1;
        std::memcpy(&t[i], p, 4);
        std::memcpy(&r0, p + 4, 2);
        std::memcpy(&b[i], p + step, 4);
        std::memcpy(&r1, p + step + 4, 2);
        r[i] = int32_t(r0 | uint32_t(r1) << 16);
    }
    top = hn::Load(d, t), bottom = hn::Load(d, b), right = hn::Load(d, r);
#endif
}

// Truncation of lanes known to lie in [0, 2^31): the plain conversion,
// without the fix-up of out-of-range lanes.
template <class DI, class VF>
HWY_INLINE hn::Vec<DI> TruncInRange(DI d, VF v) {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
    if constexpr (sizeof(v.raw) == 64) return hn::Vec<DI>{_mm512_cvttps_epi32(v.raw)};
#endif
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
    if constexpr (sizeof(v.raw) == 32) return hn::Vec<DI>{_mm256_cvttps_epi32(v.raw)};
#endif
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_SSSE3
    if constexpr (sizeof(v.raw) == 16) return hn::Vec<DI>{_mm_cvttps_epi32(v.raw)};
#endif
    return hn::ConvertTo(d, v);
}

// Kinds as in PerspRowArgs.
enum : uint32_t { kBilinear = 0, kNearest = 1, kThree = 2, kTwoPlanes = 3 };

// One group of rows in vectors of D's lanes, ceil(rows / lanes) of them per
// column. Each vector of rows takes a chunk in two passes: the positions of
// its columns (the chains of additions and the runs) to the lanes' byte
// offsets, weights and sampled flags, then the samples from them. The
// second pass's columns do not depend on each other, so their loads and
// arithmetic overlap from column to column.
template <uint32_t K, class DF>
void PerspGroup(DF df, const PerspRowArgs& a, float dX, float dY, float dW) {
    const hn::RebindToSigned<DF> d;
    const hn::RebindToUnsigned<decltype(d)> du;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    using VF = hn::Vec<DF>;
    using VI = hn::Vec<decltype(d)>;
    constexpr bool kNN = K == kNearest;
    constexpr uint32_t kOut = K == kThree ? 3 : K == kTwoPlanes ? 2 : 1;  // byte planes of the block
    constexpr uint32_t kPlanes = K == kTwoPlanes ? 2 : 1;
    constexpr size_t kLanes = hn::MaxLanes(d);
    const size_t L = hn::Lanes(d);
    const uint32_t vecs = uint32_t((a.rows + L - 1) / L);
    const float lx = float((int64_t(a.srcWidth) - (kNN ? 0 : 1)) * 65536);
    const float ly = float((int64_t(a.srcHeight) - (kNN ? 0 : 1)) * 65536);
    const VF vlx = hn::Set(df, lx), vly = hn::Set(df, ly), fzero = hn::Zero(df), one = hn::Set(df, 1.f);
    const VF stepX = hn::Set(df, dX), stepY = hn::Set(df, dY), stepW = hn::Set(df, dW);
    const VI lowMask = hn::Set(d, 0xFFFF), outside = hn::Set(d, a.outside);
    // Per lane: the positions, and the run's state as all-ones lanes.
    HWY_ALIGN float X[kPerspRows], Y[kPerspRows], W[kPerspRows];
    HWY_ALIGN int32_t seen[kPerspRows] = {}, ended[kPerspRows] = {}, neg[kPerspRows] = {};
    for (uint32_t r = 0; r < kPerspRows; ++r) {
        // Lanes past the group's rows sample pixel (0, 0) and are dropped.
        const bool row = r < a.rows;
        X[r] = row ? a.X[r] : 0.f, Y[r] = row ? a.Y[r] : 0.f, W[r] = row ? a.W[r] : 1.f;
    }
    // Lanes past the vectors' rows are transposed but never stored; they are
    // cleared so that nothing indeterminate is read.
    HWY_ALIGN uint8_t block[kOut][kPerspChunk][kPerspRows];
    if (vecs * L < kPerspRows) std::memset(block, 0, sizeof block);
    // The first pass's results for one vector of rows: per column, the
    // lanes' byte offsets per plane, 16.16 fractions (x low, y high) and
    // sampled flags (all ones).
    HWY_ALIGN int32_t offs[kPlanes][kPerspChunk][kLanes];
    HWY_ALIGN int32_t fracs[kNN ? 1 : kPerspChunk][kLanes];
    HWY_ALIGN int32_t takes[kPerspChunk][kLanes];
    for (uint32_t x0 = 0; x0 < a.dstWidth; x0 += kPerspChunk) {
        const uint32_t n = std::min(kPerspChunk, a.dstWidth - x0), cols = hwy::RoundUpTo(n, kPerspRows);
        for (uint32_t v = 0; v < vecs; ++v) {
            const size_t lane = v * L;
            VF vx = hn::Load(df, X + lane), vy = hn::Load(df, Y + lane), vw = hn::Load(df, W + lane);
            VI runSeen = hn::Load(d, seen + lane), runEnded = hn::Load(d, ended + lane), runNeg = hn::Load(d, neg + lane);
            for (uint32_t c = 0; c < cols; ++c) {
                const VF inv = hn::Div(one, vw);
                VF fx = hn::Mul(vx, inv), fy = hn::Mul(vy, inv);
                if (kNN) {
                    const VF half = hn::Set(df, 32768.f);
                    fx = hn::Add(fx, half);
                    fy = hn::Add(fy, half);
                }
                const auto in = hn::And(hn::And(hn::Ge(fx, fzero), hn::Ge(fy, fzero)),
                                        hn::And(hn::Lt(fx, vlx), hn::Lt(fy, vly)));
                const VI qx = TruncInRange(d, hn::IfThenElseZero(in, fx));
                const VI qy = TruncInRange(d, hn::IfThenElseZero(in, fy));
                const VI sx = hn::ShiftRight<16>(qx), sy = hn::ShiftRight<16>(qy);
                VI take = hn::VecFromMask(d, hn::RebindMask(d, in));
                if (!kNN) {
                    // The run: once ended, pixels stay outside while W keeps
                    // the run's sign (or is zero).
                    const VI inV = take;
                    const VI negW = hn::BroadcastSignBit(hn::BitCast(d, vw));
                    const VI zeroW = hn::VecFromMask(d, hn::RebindMask(d, hn::Eq(vw, fzero)));
                    const VI keep = hn::And(runEnded, hn::Or(hn::Not(hn::Xor(negW, runNeg)), zeroW));
                    const VI seen1 = hn::AndNot(runEnded, runSeen);
                    const VI first = hn::AndNot(keep, hn::AndNot(seen1, inV));
                    runNeg = hn::IfVecThenElse(first, negW, runNeg);
                    runSeen = hn::IfVecThenElse(keep, runSeen, hn::Or(inV, seen1));
                    runEnded = hn::Or(keep, hn::AndNot(inV, seen1));
                    take = hn::AndNot(keep, inV);
                    hn::Store(hn::Or(hn::And(qx, lowMask), hn::ShiftLeft<16>(qy)), d, fracs[c]);
                }
                hn::Store(take, d, takes[c]);
                for (uint32_t p = 0; p < kPlanes; ++p) {
                    const VI row0 = hn::Mul(sy, hn::Set(d, int32_t(a.srcStride[p])));
                    hn::Store(hn::Add(row0, K == kThree ? hn::Add(hn::Add(sx, sx), sx) : sx), d, offs[p][c]);
                    // The lanes' lines, asked for a pass before the samples
                    // read them: rows that the lanes reach after a turn of
                    // the image lie beyond what the hardware prefetchers
                    // follow. Every fourth column's upper rows suffice: the
                    // lower rows are the upper rows of the next lanes.
                    if (!(c & 3))
                        for (size_t i = 0; i < L; ++i) hwy::Prefetch(a.src[p] + offs[p][c][i]);
                }
                vx = hn::Add(vx, stepX);
                vy = hn::Add(vy, stepY);
                vw = hn::Add(vw, stepW);
            }
            hn::Store(vx, df, X + lane), hn::Store(vy, df, Y + lane), hn::Store(vw, df, W + lane);
            hn::Store(runSeen, d, seen + lane), hn::Store(runEnded, d, ended + lane), hn::Store(runNeg, d, neg + lane);

            for (uint32_t c = 0; c < cols; ++c) {
                const auto take = hn::MaskFromVec(hn::Load(d, takes[c]));
                VI val[kOut];
                const VI byte = hn::Set(d, 0xFF);
                auto at = [&](VI v, int shift) { return hn::And(hn::ShiftRightSame(v, shift), byte); };
                auto high = [&](VI v) { return hn::BitCast(d, hn::ShiftRight<24>(hn::BitCast(du, v))); };
                VI ax, ay;
                if (!kNN) {
                    const VI f = hn::Load(d, fracs[c]);
                    ax = hn::And(f, lowMask);
                    ay = hn::BitCast(d, hn::ShiftRight<16>(hn::BitCast(du, f)));
                }
                for (uint32_t p = 0; p < kPlanes; ++p) {
                    const uint8_t* src = a.src[p];
                    if (K == kThree) {
                        VI t, b, r;
                        TriplesAt(d, src, offs[p][c], a.srcStride[p], t, b, r);
                        const VI p00[3] = {hn::And(t, byte), at(t, 8), at(t, 16)};
                        const VI p01[3] = {high(t), hn::And(r, byte), at(r, 8)};
                        const VI p10[3] = {hn::And(b, byte), at(b, 8), at(b, 16)};
                        const VI p11[3] = {high(b), at(r, 16), high(r)};
                        for (uint32_t ch = 0; ch < 3; ++ch)
                            val[ch] = Bilinear16(d, p00[ch], p01[ch], p10[ch], p11[ch], ax, ay);
                    } else if (kNN) {
                        val[p] = BytesAt(d, src, offs[p][c]);
                    } else {
                        const VI w = PairsAt(d, src, offs[p][c], a.srcStride[p]);
                        val[p] = Bilinear16(d, hn::And(w, byte), at(w, 8), at(w, 16), high(w), ax, ay);
                    }
                }
                for (uint32_t o = 0; o < kOut; ++o)
                    hn::StoreU(hn::TruncateTo(d8, hn::BitCast(du, hn::IfThenElse(take, val[o], outside))), d8,
                               &block[o][c][lane]);
            }
        }
        // Columns to rows, 16 x 16 bytes at a time; whole blocks straight to
        // the rows, the last one through a row of scratch.
        for (uint32_t c0 = 0; c0 < n; c0 += kPerspRows) {
            const uint32_t count = std::min(kPerspRows, n - c0);
#if HWY_TARGET == HWY_SCALAR
            HWY_ALIGN uint8_t rowsOf[kOut][kPerspRows][kPerspRows];
            for (uint32_t o = 0; o < kOut; ++o)
                for (uint32_t r = 0; r < kPerspRows; ++r)
                    for (uint32_t c = 0; c < kPerspRows; ++c) rowsOf[o][r][c] = block[o][c0 + c][r];
            for (uint32_t r = 0; r < a.rows; ++r) {
                if (K == kThree) {
                    uint8_t* out = a.dst[r][0] + size_t(x0 + c0) * 3;
                    for (uint32_t c = 0; c < count; ++c, out += 3)
                        out[0] = rowsOf[0][r][c], out[1] = rowsOf[1][r][c], out[2] = rowsOf[2][r][c];
                    continue;
                }
                for (uint32_t p = 0; p < kPlanes; ++p) std::memcpy(a.dst[r][p] + x0 + c0, rowsOf[p][r], count);
            }
#else
            const hn::Full128<uint8_t> d16;
            hn::Vec<decltype(d16)> t[kOut][kPerspRows];
            for (uint32_t o = 0; o < kOut; ++o) {
                for (uint32_t c = 0; c < kPerspRows; ++c) t[o][c] = hn::Load(d16, block[o][c0 + c]);
                TransposeBlocks(d16, t[o]);
            }
            HWY_ALIGN uint8_t part[3 * kPerspRows];
            for (uint32_t r = 0; r < a.rows; ++r) {
                if (K == kThree) {
                    uint8_t* out = a.dst[r][0] + size_t(x0 + c0) * 3;
                    hn::StoreInterleaved3(t[0][r], t[1][r], t[2][r], d16, count == kPerspRows ? out : part);
                    if (count < kPerspRows) std::memcpy(out, part, size_t(count) * 3);
                    continue;
                }
                for (uint32_t p = 0; p < kPlanes; ++p) {
                    uint8_t* out = a.dst[r][p] + x0 + c0;
                    if (count == kPerspRows) {
                        hn::StoreU(t[p][r], d16, out);
                        continue;
                    }
                    hn::Store(t[p][r], d16, part);
                    std::memcpy(out, part, count);
                }
            }
#endif
        }
    }
}

// The narrowest vectors that hold the group's rows in one column, or the
// widest ones.
template <uint32_t K>
void PerspRowsOf(const PerspRowArgs& a, float dX, float dY, float dW) {
    const hn::ScalableTag<float> df;
    const hn::CappedTag<float, 4> d4;
    const hn::CappedTag<float, 8> d8;
    if (a.rows <= 4 && hn::Lanes(df) > 4) return PerspGroup<K>(d4, a, dX, dY, dW);
    if (a.rows <= 8 && hn::Lanes(df) > 8) return PerspGroup<K>(d8, a, dX, dY, dW);
    PerspGroup<K>(df, a, dX, dY, dW);
}

void PerspRow(const PerspRowArgs& a, float dX, float dY, float dW) {
    switch (a.kind) {
        case kNearest: return PerspRowsOf<kNearest>(a, dX, dY, dW);
        case kThree: return PerspRowsOf<kThree>(a, dX, dY, dW);
        case kTwoPlanes: return PerspRowsOf<kTwoPlanes>(a, dX, dY, dW);
        default: return PerspRowsOf<kBilinear>(a, dX, dY, dW);
    }
}

#undef ORV_WARP_LANE_INSERTS

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {

HWY_EXPORT(SpanBilinear);
HWY_EXPORT(PerspRow);

bool perspRowVec(const PerspRowArgs& a, float dX, float dY, float dW) {
    // Byte offsets of the gathers are 32-bit lanes; one-channel rows read
    // words that start at most 4 bytes before the row's end.
    const uint32_t ch = a.kind == 2 ? 3 : 1, planes = a.kind == 3 ? 2 : 1;
    if (a.srcWidth < 4 || a.srcWidth > kMaxFixedSource || a.srcHeight > kMaxFixedSource) return false;
    if (a.kind != 1 && a.srcHeight < 2) return false;  // nothing inside; the lower row does not exist
    for (uint32_t p = 0; p < planes; ++p)
        if (uint64_t(a.srcHeight - 1) * a.srcStride[p] + uint64_t(a.srcWidth) * ch > uint64_t(INT32_MAX)) return false;
    HWY_DYNAMIC_DISPATCH(PerspRow)(a, dX, dY, dW);
    return true;
}

bool clippedSpanBilinearVec(const ClipSpan& s, int32_t x, int32_t y, int32_t dx, int32_t dy, uint8_t* out,
                            uint32_t count) {
    // Byte offsets of the gathers are 32-bit lanes.
    if (s.srcWidth < 4 || uint64_t(s.srcHeight - 1) * s.srcStride + s.srcWidth > uint64_t(INT32_MAX)) return false;
    const uint32_t done = HWY_DYNAMIC_DISPATCH(SpanBilinear)(s, x, y, dx, dy, out, count);
    if (done < count)
        clippedSpanBilinearC(s, int32_t(uint32_t(x) + done * uint32_t(dx)), int32_t(uint32_t(y) + done * uint32_t(dy)),
                             dx, dy, out + done, count - done);
    return true;
}

}  // namespace orv
#endif  // HWY_ONCE
