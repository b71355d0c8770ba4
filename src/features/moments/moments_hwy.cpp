// The u8 tile moments with vector row sums: each row of the tile (at most 32
// pixels, staged into a zero-padded block so that no byte past the row is
// read) is weighted by 1, k, k^2 and k^3 in 16-bit pair products summed into
// 32-bit lanes; the four sums are then added into the tile's moments exactly
// as the plain routine adds its own.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "features/moments/moments_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "features/moments/moments.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
// The rows' multipliers of the ten terms for y = 0..31 (the library's
// tables): {1, 1, y, 1, y, y^2, 1, y} and {y^2, y^3, 0, ...}.
struct RowWeights {
    alignas(32) int32_t first[32][8];
    alignas(32) int32_t second[32][8];
};
constexpr RowWeights makeRowWeights() {
    RowWeights w{};
    for (int32_t y = 0; y < 32; ++y) {
        const int32_t f[8] = {1, 1, y, 1, y, y * y, 1, y}, g[8] = {y * y, y * y * y, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 8; ++i) w.first[y][i] = f[i], w.second[y][i] = g[i];
    }
    return w;
}
alignas(32) constexpr RowWeights kRowWeights = makeRowWeights();

// Whole rows of 32 pixels with the library's tables: a row's four sums come
// from 16-bit pair products reduced by horizontal additions; its ten terms
// (every one below 2^31) are formed in 32-bit lanes and added, lane by lane,
// into two single-precision accumulators, the same additions in the same
// order as the plain routine.
HWY_ATTR bool Tile32(const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride, float* out,
                     const uint16_t* sq, const uint16_t* cu, const uint16_t* k) {
    const auto& t = moments::kTables;
    if (std::memcmp(k, t.k16, sizeof t.k16) || std::memcmp(sq, t.sq16, sizeof t.sq16) ||
        std::memcmp(cu, t.cu16, sizeof t.cu16))
        return false;
    alignas(32) uint8_t row[32] = {};
    const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi16(1);
    const __m256i k1lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(k)),
                  k1hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(k + 16));
    const __m256i k2lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sq)),
                  k2hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sq + 16));
    const __m256i k3lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cu)),
                  k3hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cu + 16));
    // The pixels widened in the order of the weights: the unpacks work within
    // 128-bit halves, so the weights are taken through the same permutation.
    const auto order = [](__m256i lo, __m256i hi) {
        // lo holds weights 0..15, hi 16..31; unpacklo of bytes p gives pixels
        // 0..7 and 16..23, unpackhi 8..15 and 24..31.
        return std::pair{_mm256_permute2x128_si256(lo, hi, 0x20), _mm256_permute2x128_si256(lo, hi, 0x31)};
    };
    const auto [w1a, w1b] = order(k1lo, k1hi);
    const auto [w2a, w2b] = order(k2lo, k2hi);
    const auto [w3a, w3b] = order(k3lo, k3hi);
    const __m256i pick1 = _mm256_setr_epi32(0, 1, 0, 2, 1, 0, 3, 2), pick2 = _mm256_setr_epi32(1, 0, 0, 0, 0, 0, 0, 0);
    __m256 acc1 = _mm256_setzero_ps(), acc2 = _mm256_setzero_ps();
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* r = src + size_t(y) * stride;
        if (width < 32) {
            std::memcpy(row, r, width);
            r = row;
        }
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r));
        const __m256i a = _mm256_unpacklo_epi8(p, zero), b = _mm256_unpackhi_epi8(p, zero);
        const __m256i s0 = _mm256_add_epi32(_mm256_madd_epi16(a, ones), _mm256_madd_epi16(b, ones));
        const __m256i s1 = _mm256_add_epi32(_mm256_madd_epi16(a, w1a), _mm256_madd_epi16(b, w1b));
        const __m256i s2 = _mm256_add_epi32(_mm256_madd_epi16(a, w2a), _mm256_madd_epi16(b, w2b));
        const __m256i s3 = _mm256_add_epi32(_mm256_madd_epi16(a, w3a), _mm256_madd_epi16(b, w3b));
        const __m256i h = _mm256_hadd_epi32(_mm256_hadd_epi32(s0, s1), _mm256_hadd_epi32(s2, s3));
        const __m128i sums = _mm_add_epi32(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
        const __m256i sv = _mm256_castsi128_si256(sums);
        const __m256i t1 = _mm256_mullo_epi32(_mm256_permutevar8x32_epi32(sv, pick1),
                                              _mm256_load_si256(reinterpret_cast<const __m256i*>(kRowWeights.first[y])));
        const __m256i t2 = _mm256_mullo_epi32(_mm256_permutevar8x32_epi32(sv, pick2),
                                              _mm256_load_si256(reinterpret_cast<const __m256i*>(kRowWeights.second[y])));
        acc1 = _mm256_add_ps(acc1, _mm256_cvtepi32_ps(t1));
        acc2 = _mm256_add_ps(acc2, _mm256_cvtepi32_ps(t2));
    }
    alignas(32) float a1[8], a2[8];
    _mm256_store_ps(a1, acc1);
    _mm256_store_ps(a2, acc2);
    for (int i = 0; i < 8; ++i) out[i] = a1[i];
    out[8] = a2[0];
    out[9] = a2[1];
    return true;
}
#endif

void TileU8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride, float* out, const uint16_t* sq,
            const uint16_t* cu, const uint16_t* k) {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
    if (Tile32(src, width, height, stride, out, sq, cu, k)) return;
#endif

    using moments::kTile;
    const hn::ScalableTag<int16_t> d16;
    const hn::Repartition<int32_t, decltype(d16)> d32;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const hn::RebindToUnsigned<decltype(d16)> du16;
    constexpr size_t kMaxLanes = HWY_MAX_BYTES / 2;
    const size_t n = hn::Lanes(d16);
    const size_t span = (width + n - 1) / n * n;  // pixels the vectors cover, at most 32 + lanes
    alignas(64) uint8_t row[kTile + kMaxLanes] = {};
    alignas(64) int16_t w1[kTile + kMaxLanes] = {}, w2[kTile + kMaxLanes] = {}, w3[kTile + kMaxLanes] = {};
    for (uint32_t x = 0; x < width; ++x) {
        w1[x] = int16_t(k[x]);
        w2[x] = int16_t(sq[x]);
        w3[x] = int16_t(cu[x]);
    }
    const auto one = hn::Set(d16, 1);
    for (int i = 0; i < 10; ++i) out[i] = 0.f;
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(row, src + size_t(y) * stride, width);
        auto s0 = hn::Zero(d32), s1 = s0, s2 = s0, s3 = s0, u0 = s0, u1 = s0, u2 = s0, u3 = s0;
        for (size_t x = 0; x < span; x += n) {
            const auto v = hn::BitCast(d16, hn::PromoteTo(du16, hn::LoadU(d8, row + x)));
            s0 = hn::ReorderWidenMulAccumulate(d32, v, one, s0, u0);
            s1 = hn::ReorderWidenMulAccumulate(d32, v, hn::Load(d16, w1 + x), s1, u1);
            s2 = hn::ReorderWidenMulAccumulate(d32, v, hn::Load(d16, w2 + x), s2, u2);
            s3 = hn::ReorderWidenMulAccumulate(d32, v, hn::Load(d16, w3 + x), s3, u3);
        }
        const uint64_t r0 = uint32_t(hn::GetLane(hn::SumOfLanes(d32, hn::Add(s0, u0))));
        const uint64_t r1 = uint32_t(hn::GetLane(hn::SumOfLanes(d32, hn::Add(s1, u1))));
        const uint64_t r2 = uint32_t(hn::GetLane(hn::SumOfLanes(d32, hn::Add(s2, u2))));
        const uint64_t r3 = uint32_t(hn::GetLane(hn::SumOfLanes(d32, hn::Add(s3, u3))));
        const uint64_t y1 = k[y], y2 = sq[y], y3 = cu[y];
        out[0] += float(r0);
        out[1] += float(r1);
        out[2] += float(r0 * y1);
        out[3] += float(r2);
        out[4] += float(r1 * y1);
        out[5] += float(r0 * y2);
        out[6] += float(r3);
        out[7] += float(r2 * y1);
        out[8] += float(r1 * y2);
        out[9] += float(r0 * y3);
    }
}

// The f32 tile with rows side by side: a group of rows is laid out by
// columns, so that each lane sums one row's pixels in column order (the
// plain routine's order); the rows' terms are then added in row order.
void TileF32(const float* src, uint32_t width, uint32_t height, uint32_t stride, float* out, const float* sq,
             const float* cu) {
    using moments::kTile;
    const hn::ScalableTag<float> d;
    constexpr size_t kMaxLanes = HWY_MAX_BYTES / 4;
    const size_t n = std::min<size_t>(hn::Lanes(d), kTile);
    alignas(64) float cols[kTile][kMaxLanes];
    alignas(64) float r0[kMaxLanes], r1[kMaxLanes], r2[kMaxLanes], r3[kMaxLanes];
    for (int i = 0; i < 10; ++i) out[i] = 0.f;
    for (uint32_t y0 = 0; y0 < height; y0 += uint32_t(n)) {
        const uint32_t rows = std::min<uint32_t>(uint32_t(n), height - y0);
        for (uint32_t x = 0; x < width; ++x)
            for (size_t j = 0; j < hn::Lanes(d); ++j)
                cols[x][j] = j < rows ? reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(src) +
                                                                        size_t(y0 + j) * stride)[x]
                                      : 0.f;
        auto s0 = hn::Zero(d), s1 = s0, s2 = s0, s3 = s0;
        for (uint32_t x = 0; x < width; ++x) {
            const auto v = hn::Load(d, cols[x]);
            s0 = hn::Add(s0, v);
            s1 = hn::Add(s1, hn::Mul(hn::Set(d, float(x)), v));
            s2 = hn::Add(s2, hn::Mul(hn::Set(d, sq[x]), v));
            s3 = hn::Add(s3, hn::Mul(hn::Set(d, cu[x]), v));
        }
        hn::Store(s0, d, r0);
        hn::Store(s1, d, r1);
        hn::Store(s2, d, r2);
        hn::Store(s3, d, r3);
        for (uint32_t j = 0; j < rows; ++j) {
            const uint32_t y = y0 + j;
            const float fy = float(y), y2 = sq[y], y3 = cu[y];
            out[0] += r0[j];
            out[1] += r1[j];
            out[2] += r0[j] * fy;
            out[3] += r2[j];
            out[4] += r1[j] * fy;
            out[5] += r0[j] * y2;
            out[6] += r3[j];
            out[7] += r2[j] * fy;
            out[8] += r1[j] * y2;
            out[9] += r0[j] * y3;
        }
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(TileU8);
HWY_EXPORT(TileF32);
namespace moments {
void tileF32Vector(const float* src, uint32_t width, uint32_t height, uint32_t stride, float* out, const float* sq,
                   const float* cu) {
    HWY_DYNAMIC_DISPATCH(TileF32)(src, width, height, stride, out, sq, cu);
}
void tileU8Vector(const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride, float* out,
                  const uint16_t* sq, const uint16_t* cu, const uint16_t* k) {
    HWY_DYNAMIC_DISPATCH(TileU8)(src, width, height, stride, out, sq, cu, k);
}
}  // namespace moments
}  // namespace orv
#endif  // HWY_ONCE
