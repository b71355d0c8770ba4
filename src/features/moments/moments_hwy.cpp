// The u8 tile moments with vector row sums: each row of the tile (at most 32
// pixels, staged into a zero-padded block so that no byte past the row is
// read) is weighted by 1, k, k^2 and k^3 in 16-bit pair products summed into
// 32-bit lanes; the four sums are then added into the tile's moments exactly
// as the plain routine adds its own.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "features/moments/moments_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstring>

#include "features/moments/moments.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void TileU8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride, float* out, const uint16_t* sq,
            const uint16_t* cu, const uint16_t* k) {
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

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(TileU8);
namespace moments {
void tileU8Vector(const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride, float* out,
                  const uint16_t* sq, const uint16_t* cu, const uint16_t* k) {
    HWY_DYNAMIC_DISPATCH(TileU8)(src, width, height, stride, out, sq, cu, k);
}
}  // namespace moments
}  // namespace orv
#endif  // HWY_ONCE
