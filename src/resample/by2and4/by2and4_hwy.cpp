// Scaling by two and four: the vector rows, dispatched per CPU, and the
// exported WMU row kernels built on them. Rows are read and written at any
// address and only within their bytes: whole vectors where they fit, a last
// vector overlapping its predecessor, and the scalar-unit rows for rows
// narrower than a vector.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "resample/by2and4/by2and4_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "orv_kit.h"
#include "resample/by2and4/by2and4.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D16 = hn::ScalableTag<uint16_t>;
using D8 = hn::Rebind<uint8_t, D16>;  // as many bytes as D16 has lanes
using DI16 = hn::RebindToSigned<D16>;

// f(x) for blocks of n outputs covering [begin, end): whole blocks, then one
// ending at `end` that overlaps its predecessor. Returns where the scalar
// rest starts: `end` when the range holds a block, else `begin`.
template <class F>
HWY_INLINE uint32_t Blocks(uint32_t begin, uint32_t end, uint32_t n, F&& f) {
    if (end < begin || end - begin < n) return begin;
    uint32_t x = begin;
    for (; x + n <= end; x += n) f(x);
    if (x < end) f(end - n);
    return end;
}

HWY_INLINE auto Load16(const uint8_t* p) { return hn::PromoteTo(D16(), hn::LoadU(D8(), p)); }
template <class V>
HWY_INLINE void Store8(V v, uint8_t* p) {
    hn::StoreU(hn::DemoteTo(D8(), hn::BitCast(DI16(), v)), D8(), p);
}

void Down2Row(const uint8_t* r0, const uint8_t* r1, uint32_t outW, uint8_t* dst) {
#if HWY_TARGET == HWY_SCALAR
    const D16 d16;
    const D8 d8;
    const uint32_t done = Blocks(0, outW, 1, [&](uint32_t x) {
        hn::VFromD<D8> e0, o0, e1, o1;
        hn::LoadInterleaved2(d8, r0 + 2 * size_t(x), e0, o0);
        hn::LoadInterleaved2(d8, r1 + 2 * size_t(x), e1, o1);
        const auto s = hn::Add(hn::Add(hn::PromoteTo(d16, e0), hn::PromoteTo(d16, o0)),
                               hn::Add(hn::PromoteTo(d16, e1), hn::PromoteTo(d16, o1)));
        Store8(hn::ShiftRight<2>(s), dst + x);
    });
#elif HWY_TARGET == HWY_AVX2
    // 32 outputs from 64 bytes of each row: the pair sums of a row by one
    // multiply-add of its bytes with ones, the two rows' sums added and
    // quartered, then packed to bytes in order.
    const __m256i ones = _mm256_set1_epi8(1);
    auto sums = [&](size_t at) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + at));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + at));
        return _mm256_srli_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(a, ones), _mm256_maddubs_epi16(b, ones)), 2);
    };
    const uint32_t done = Blocks(0, outW, 32, [&](uint32_t x) {
        const size_t at = 2 * size_t(x);
        const __m256i v = _mm256_permute4x64_epi64(_mm256_packus_epi16(sums(at), sums(at + 32)), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), v);
    });
#else
    // Whole vectors of bytes seen as 16-bit lanes: the low and the high byte
    // of a lane are the two pixels of a pair, so the pair sums of both rows
    // add up in the lane; the low bytes of two such vectors are the outputs
    // in order.
    const hn::ScalableTag<uint8_t> d8;
    const hn::Repartition<uint16_t, decltype(d8)> d16;
    const uint32_t n = uint32_t(hn::Lanes(d8));
    const auto low = hn::Set(d16, 0xFF);
    auto means = [&](size_t at) {
        const auto a = hn::BitCast(d16, hn::LoadU(d8, r0 + at)), b = hn::BitCast(d16, hn::LoadU(d8, r1 + at));
        const auto s = hn::Add(hn::Add(hn::And(a, low), hn::ShiftRight<8>(a)), hn::Add(hn::And(b, low), hn::ShiftRight<8>(b)));
        return hn::BitCast(d8, hn::ShiftRight<2>(s));
    };
    const uint32_t done = Blocks(0, outW, n, [&](uint32_t x) {
        const size_t at = 2 * size_t(x);
        hn::StoreU(hn::ConcatEven(d8, means(at + n), means(at)), d8, dst + x);
    });
#endif
    down2RowUnit(r0 + 2 * size_t(done), r1 + 2 * size_t(done), outW - done, dst + done);
}

void Down4Row(const uint8_t* const* rows, uint32_t outW, uint8_t* dst) {
    const D16 d16;
    const D8 d8;
    const uint32_t done = Blocks(0, outW, uint32_t(hn::Lanes(d16)), [&](uint32_t x) {
        auto s = hn::Zero(d16);
        for (uint32_t k = 0; k < 4; ++k) {
            hn::VFromD<D8> a, b, c, e;
            hn::LoadInterleaved4(d8, rows[k] + 4 * size_t(x), a, b, c, e);
            s = hn::Add(s, hn::Add(hn::Add(hn::PromoteTo(d16, a), hn::PromoteTo(d16, b)),
                                   hn::Add(hn::PromoteTo(d16, c), hn::PromoteTo(d16, e))));
        }
        Store8(hn::ShiftRight<4>(s), dst + x);
    });
    const uint8_t* rest[4];
    for (uint32_t k = 0; k < 4; ++k) rest[k] = rows[k] + 4 * size_t(done);
    down4RowUnit(rest, outW - done, dst + done, false);
}

// ---- Gaussian reductions (5x5 and 3x3) ----

constexpr uint32_t kStrip = 512;  // outputs per strip of the column sums

template <uint32_t R>
struct Reduction;
template <>
struct Reduction<2> {
    static constexpr uint16_t kTaps[5] = {1, 4, 6, 4, 1};
    static constexpr uint32_t kInside = 16, kShift = 8;  // sum of the taps, log2 of its square
    static uint8_t pixel(const uint8_t* const* rows, uint32_t w, uint32_t x) { return gauss5DownPixel(rows, w, x); }
    static uint8_t divide(uint32_t sum, uint32_t W) { return uint8_t((2 * sum + W) / (2 * W)); }
};
template <>
struct Reduction<1> {
    static constexpr uint16_t kTaps[3] = {1, 2, 1};
    static constexpr uint32_t kInside = 4, kShift = 4;
    static uint8_t pixel(const uint8_t* const* rows, uint32_t w, uint32_t x) { return gauss3DownPixel(rows, w, x); }
    static uint8_t divide(uint32_t sum, uint32_t W) { return gauss3Divide(sum, W); }
};

// Outputs [xs, xs + n) of a reduction row whose taps all lie inside the row:
// the vertical sums of source columns 2xs - R .. 2(xs + n - 1) + R (with the
// row weights of the rows present), then the horizontal sums. With `sums`
// the 16-bit sums go there, else the rounded interior values to dst.
template <uint32_t R>
void ReduceStrip(const uint8_t* const* rows, uint32_t xs, uint32_t n, uint8_t* dst, uint16_t* sums) {
    using K = Reduction<R>;
    const D16 d16;
    const uint32_t lanes = uint32_t(hn::Lanes(d16));
    uint16_t v[2 * kStrip + 2 * R + 2];
    const size_t c0 = 2 * size_t(xs) - R;
    const uint32_t cnt = 2 * n + 2 * R - 1;
    uint32_t i = Blocks(0, cnt, lanes, [&](uint32_t i0) {
        auto s = hn::Zero(d16);
        for (uint32_t k = 0; k < 2 * R + 1; ++k)
            if (rows[k]) s = hn::Add(s, hn::Mul(Load16(rows[k] + c0 + i0), hn::Set(d16, K::kTaps[k])));
        hn::StoreU(s, d16, v + i0);
    });
    for (; i < cnt; ++i) {
        uint32_t s = 0;
        for (uint32_t k = 0; k < 2 * R + 1; ++k)
            if (rows[k]) s += K::kTaps[k] * rows[k][c0 + i];
        v[i] = uint16_t(s);
    }
    v[cnt] = 0;  // read by the last block's unused odd lanes

    auto horizontal = [&](uint32_t j0) {
        hn::VFromD<D16> e0, o0, e1, o1;
        hn::LoadInterleaved2(d16, v + 2 * j0, e0, o0);
        hn::LoadInterleaved2(d16, v + 2 * j0 + 2, e1, o1);
        if constexpr (R == 1) {
            return hn::Add(hn::Add(e0, e1), hn::Add(o0, o0));
        } else {
            hn::VFromD<D16> e2, o2;
            hn::LoadInterleaved2(d16, v + 2 * j0 + 4, e2, o2);
            return hn::Add(hn::Add(hn::Add(e0, e2), hn::Mul(hn::Set(d16, 6), e1)),
                           hn::Mul(hn::Set(d16, 4), hn::Add(o0, o1)));
        }
    };
    auto scalarSum = [&](uint32_t j) {
        uint32_t s = 0;
        for (uint32_t t = 0; t < 2 * R + 1; ++t) s += K::kTaps[t] * v[2 * j + t];
        return s;
    };
    uint32_t j;
    if (sums) {
        j = Blocks(0, n, lanes, [&](uint32_t j0) { hn::StoreU(horizontal(j0), d16, sums + j0); });
        for (; j < n; ++j) sums[j] = uint16_t(scalarSum(j));
    } else {
        constexpr uint32_t half = 1u << (K::kShift - 1);
        j = Blocks(0, n, lanes, [&](uint32_t j0) {
            Store8(hn::ShiftRight<K::kShift>(hn::Add(horizontal(j0), hn::Set(d16, half))), dst + j0);
        });
        for (; j < n; ++j) dst[j] = uint8_t((scalarSum(j) + half) >> K::kShift);
    }
}

// One output row of a reduction ((w + 1) >> 1 pixels): the columns whose
// taps lie inside the row in strips, the others pixel by pixel.
template <uint32_t R>
void ReduceRow(const uint8_t* const* rows, uint32_t w, uint8_t* dst) {
    using K = Reduction<R>;
    const uint32_t dstW = (w + 1) >> 1;
    // Outputs 1 .. innerEnd - 1 have all their columns inside the row.
    const uint32_t innerEnd = w >= 2 * R + 1 ? std::min(dstW, (w - 1 - R) / 2 + 1) : 1;
    uint32_t wv = 0;
    for (uint32_t k = 0; k < 2 * R + 1; ++k)
        if (rows[k]) wv += K::kTaps[k];
    dst[0] = K::pixel(rows, w, 0);
    uint16_t sums[kStrip];
    for (uint32_t xs = 1; xs < innerEnd; xs += kStrip) {
        const uint32_t n = std::min(kStrip, innerEnd - xs);
        if (wv == K::kInside) {
            ReduceStrip<R>(rows, xs, n, dst + xs, nullptr);
        } else {
            ReduceStrip<R>(rows, xs, n, nullptr, sums);
            for (uint32_t j = 0; j < n; ++j) dst[xs + j] = K::divide(sums[j], wv * K::kInside);
        }
    }
    for (uint32_t x = std::max(innerEnd, 1u); x < dstW; ++x) dst[x] = K::pixel(rows, w, x);
}

void Gauss5DownRow(const uint8_t* const* rows, uint32_t w, uint8_t* dst) { ReduceRow<2>(rows, w, dst); }
void Gauss3DownRow(const uint8_t* const* rows, uint32_t w, uint8_t* dst) { ReduceRow<1>(rows, w, dst); }

// ---- Gaussian 5x5 up-scaling ----

void Gauss5UpRow(const uint8_t* prev, const uint8_t* cur, const uint8_t* next, uint32_t w, uint8_t* dst0,
                 uint8_t* dst1) {
    const D16 d16;
    const D8 d8;
    const auto six = hn::Set(d16, 6), four = hn::Set(d16, 4), half = hn::Set(d16, 32);
    // Source columns 1 .. w - 2 take both neighbours from the row.
    const uint32_t end = w >= 2 ? w - 1 : 1;
    const uint32_t done = Blocks(1, end, uint32_t(hn::Lanes(d16)), [&](uint32_t x) {
        const auto am = Load16(prev + x - 1), a0 = Load16(prev + x), ap = Load16(prev + x + 1);
        const auto bm = Load16(cur + x - 1), b0 = Load16(cur + x), bp = Load16(cur + x + 1);
        const auto cm = Load16(next + x - 1), c0 = Load16(next + x), cp = Load16(next + x + 1);
        const auto vm = hn::Add(hn::Add(am, cm), hn::Mul(six, bm));
        const auto v0 = hn::Add(hn::Add(a0, c0), hn::Mul(six, b0));
        const auto vp = hn::Add(hn::Add(ap, cp), hn::Mul(six, bp));
        const auto um = hn::Mul(four, hn::Add(bm, cm));
        const auto u0 = hn::Mul(four, hn::Add(b0, c0));
        const auto up = hn::Mul(four, hn::Add(bp, cp));
        auto fin = [&](hn::VFromD<D16> s) { return hn::DemoteTo(d8, hn::BitCast(DI16(), hn::ShiftRight<6>(hn::Add(s, half)))); };
        hn::StoreInterleaved2(fin(hn::Add(hn::Add(vm, vp), hn::Mul(six, v0))), fin(hn::Mul(four, hn::Add(v0, vp))), d8,
                              dst0 + 2 * size_t(x));
        hn::StoreInterleaved2(fin(hn::Add(hn::Add(um, up), hn::Mul(six, u0))), fin(hn::Mul(four, hn::Add(u0, up))), d8,
                              dst1 + 2 * size_t(x));
    });
    if (done == 1) {
        gauss5UpColumns(prev, cur, next, w, 0, w, dst0, dst1);
    } else {
        gauss5UpColumns(prev, cur, next, w, 0, 1, dst0, dst1);
        gauss5UpColumns(prev, cur, next, w, end, w, dst0, dst1);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(Down2Row);
HWY_EXPORT(Down4Row);
HWY_EXPORT(Gauss5DownRow);
HWY_EXPORT(Gauss5UpRow);
HWY_EXPORT(Gauss3DownRow);

void down2RowVec(const uint8_t* r0, const uint8_t* r1, uint32_t outW, uint8_t* dst) {
    HWY_DYNAMIC_DISPATCH(Down2Row)(r0, r1, outW, dst);
}
void down4RowVec(const uint8_t* const* rows, uint32_t outW, uint8_t* dst) {
    HWY_DYNAMIC_DISPATCH(Down4Row)(rows, outW, dst);
}
void gauss5DownRowVec(const uint8_t* const* rows, uint32_t w, uint8_t* dst) {
    HWY_DYNAMIC_DISPATCH(Gauss5DownRow)(rows, w, dst);
}
void gauss3DownRowVec(const uint8_t* const* rows, uint32_t w, uint8_t* dst) {
    HWY_DYNAMIC_DISPATCH(Gauss3DownRow)(rows, w, dst);
}
void gauss5UpRowVec(const uint8_t* prev, const uint8_t* cur, const uint8_t* next, uint32_t w, uint8_t* dst0,
                    uint8_t* dst1) {
    HWY_DYNAMIC_DISPATCH(Gauss5UpRow)(prev, cur, next, w, dst0, dst1);
}
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void downby2_wmuAlgn(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                               uint32_t dstStride, uint32_t) {
    for (uint32_t y = 0; y < height / 2; ++y)
        down2RowVec(rowAt(src, 2 * y, srcStride), rowAt(src, 2 * y + 1, srcStride), width / 2, rowAt(dst, y, dstStride));
}

ORVIK_API void ScaleDownBy4u8_v2_wmu_asm(const uint8_t* row0, const uint8_t* row1, const uint8_t* row2,
                                         const uint8_t* row3, uint8_t* dst, uint32_t numVectors, uint32_t remainder,
                                         uint32_t vlen) {
    const uint8_t* rows[4] = {row0, row1, row2, row3};
    down4RowVec(rows, uint32_t(uint64_t(numVectors) * vlen + remainder), dst);
}

ORVIK_API void downby2gaussian5x5_wmuAlgn(const uint8_t* row0, const uint8_t* row1, const uint8_t* row2,
                                          const uint8_t* row3, const uint8_t* row4, uint8_t* dst,
                                          uint32_t numVectors, uint32_t remainder, uint32_t halfVlen) {
    const uint8_t* rows[5] = {row0, row1, row2, row3, row4};
    const uint64_t dstW = uint64_t(numVectors) * 2 * halfVlen + remainder;
    gauss5DownRowVec(rows, uint32_t(2 * dstW), dst);
}

ORVIK_API void scale_UpBy2Gaussian5x5_wmu(const uint8_t* prev, const uint8_t* cur, const uint8_t* next, uint8_t* dst0,
                                          uint8_t* dst1, uint32_t numVectors, uint32_t remainder, uint32_t vlen) {
    gauss5UpRowVec(prev, cur, next, uint32_t(uint64_t(numVectors) * vlen + remainder), dst0, dst1);
}

}  // extern "C"
#endif  // HWY_ONCE
