// Depth fusion's blocks with the rows of a plane in vector lanes, dispatched
// per CPU: each lane keeps one row's running position and inverse depth,
// which take the same additions in the same order as the C form, so every
// voxel gets the same bits. The voxels of a slot at a 4-byte boundary are
// updated in lanes too (read as words of distance and weight, written back
// where the lane fuses); those of other slots one by one.
#include <cstddef>
#include <cstdint>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometry/fusion/fusion_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "geometry/fusion/fusion.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void FuseBlocks(const FusionArgs& a, const orvDepthFusionBlock* blocks, uint32_t count) {
#if HWY_TARGET == HWY_SCALAR
    fuseBlocksC(a, blocks, count);
#else
    // Pixel offsets are 32-bit lanes.
    if (a.width > 0x7FFFFFFFu || a.height > 0x7FFFFFFFu ||
        (a.height && (uint64_t(a.height) - 1) * a.strideElems + a.width > 0x7FFFFFFFu)) {
        fuseBlocksC(a, blocks, count);
        return;
    }
    const hn::CappedTag<float, 8> df;
    const hn::RebindToSigned<decltype(df)> di;
    using VF = hn::Vec<decltype(df)>;
    constexpr size_t kMax = 8;
    const size_t N = hn::Lanes(df);
    const VF fx = hn::Set(df, a.fx), fy = hn::Set(df, a.fy), cx = hn::Set(df, a.cx), cy = hn::Set(df, a.cy);
    const VF minusOne = hn::Set(df, -1.0f), limit = hn::Set(df, 2147483648.0f), one = hn::Set(df, 1.0f);
    const VF ray0 = hn::Set(df, 1.002838f), ray1 = hn::Set(df, 0.4494898f), scale = hn::Set(df, 32766.0f);
    const auto wi = hn::Set(di, int32_t(a.width)), hi = hn::Set(di, int32_t(a.height));
    const auto stride = hn::Set(di, int32_t(a.strideElems > 0x7FFFFFFFu ? 0x7FFFFFFFu : a.strideElems));
    HWY_ALIGN float rs[3][kMax], r[3][kMax], q[2][kMax];
    // Voxel words 9 apart: one a row.
    const auto rowIdx = hn::Mul(hn::Iota(di, 0), hn::Set(di, 9));
    const auto zeroI = hn::Zero(di), top = hn::Set(di, kFusionMaxWeight), oneI = hn::Set(di, 1);
    const auto maxW = hn::Set(di, a.maxWeight), low = hn::Set(di, 0xFFFF);
    const VF k65536 = hn::Set(df, 65536.0f);
    // fuseVoxel on words of (t, w): the weight clamped to the table, the
    // distance averaged (the product stays below 2^31), the weight raised
    // while below maxWeight.
    auto updateWords = [&](hn::Vec<decltype(di)> words, hn::Vec<decltype(di)> mv) HWY_ATTR {
        const auto t = hn::ShiftRight<16>(hn::ShiftLeft<16>(words));
        const auto w = hn::Min(hn::Max(hn::ShiftRight<16>(words), zeroI), top);
        // floor(65536 / (w + 1)): the rounded quotient lies within 2^-8 of the
        // exact one, whose fraction is 0 or at least 1/100, so it truncates alike.
        const auto rw = hn::ConvertTo(di, hn::Div(k65536, hn::ConvertTo(df, hn::Add(w, oneI))));
        const auto p = hn::Mul(hn::Add(mv, hn::Mul(w, t)), rw);
        const auto nw = hn::IfThenElse(hn::Gt(maxW, w), hn::Add(w, oneI), w);
        return hn::Or(hn::And(hn::ShiftRight<16>(p), low), hn::ShiftLeft<16>(nw));
    };
    HWY_ALIGN int32_t m[kMax];
    for (uint32_t n = 0; n < count; ++n) {
        const orvDepthFusionBlock& b = blocks[n];
        float g[3][3][3];
        fusionGrid(b, g);
        const VF invMu = hn::Set(df, 1.0f / b.truncation);
        const VF sx = hn::Set(df, b.stepIX), sy = hn::Set(df, b.stepIY), sz = hn::Set(df, b.stepIZ);
        int16_t* slot = a.voxels + size_t(b.slot) * a.slotElems;
        // A slot at a 4-byte boundary is read as words, a lane a voxel.
        const int32_t* wordSlot =
            reinterpret_cast<uintptr_t>(slot) % 4 ? nullptr : reinterpret_cast<const int32_t*>(static_cast<void*>(slot));
        float px = b.originX, py = b.originY, pz = b.originZ;
        for (uint32_t k = 0; k < 8; ++k, px += b.stepKX, py += b.stepKY, pz += b.stepKZ) {
            float plane[3][3];
            fusionPlane(g, k, plane);
            float rx = px, ry = py, rz = pz;
            for (uint32_t j = 0; j < 8; ++j, rx += b.stepJX, ry += b.stepJY, rz += b.stepJZ) {
                rs[0][j] = rx, rs[1][j] = ry, rs[2][j] = rz;
                float row[3];
                fusionRow(plane, j, row);
                for (int e = 0; e < 3; ++e) r[e][j] = row[e];
                q[0][j] = (row[1] - row[0]) * 0.25f;
                q[1][j] = (row[2] - row[1]) * 0.25f;
            }
            for (size_t j0 = 0; j0 < 8; j0 += N) {
                VF x = hn::Load(df, rs[0] + j0), y = hn::Load(df, rs[1] + j0), z = hn::Load(df, rs[2] + j0);
                VF w = hn::Load(df, r[0] + j0), step = hn::Load(df, q[0] + j0);
                for (uint32_t i = 0; i < 8; ++i, x = hn::Add(x, sx), y = hn::Add(y, sy), z = hn::Add(z, sz),
                              w = hn::Add(w, step)) {
                    if (i == 4) w = hn::Load(df, r[1] + j0), step = hn::Load(df, q[1] + j0);
                    const VF xp = hn::Mul(w, x), yp = hn::Mul(w, y);
                    const VF u = hn::Add(hn::Mul(fx, xp), cx), v = hn::Add(hn::Mul(fy, yp), cy);
                    auto in = hn::And(hn::And(hn::Gt(u, minusOne), hn::Lt(u, limit)),
                                      hn::And(hn::Gt(v, minusOne), hn::Lt(v, limit)));
                    const auto iu = hn::ConvertTo(di, hn::IfThenElseZero(in, u));
                    const auto iv = hn::ConvertTo(di, hn::IfThenElseZero(in, v));
                    in = hn::And(in, hn::RebindMask(df, hn::And(hn::Lt(iu, wi), hn::Lt(iv, hi))));
                    if (hn::AllFalse(df, in)) continue;
                    const auto idx = hn::IfThenElseZero(hn::RebindMask(di, in), hn::Add(hn::Mul(iv, stride), iu));
                    const VF D = hn::GatherIndex(df, a.depth, idx);
                    const VF r2 = hn::Add(hn::Mul(xp, xp), hn::Mul(yp, yp));
                    const VF sdf = hn::Mul(invMu, hn::Mul(hn::Sub(D, z), hn::Add(ray0, hn::Mul(ray1, r2))));
                    in = hn::And(in, hn::And(hn::Ne(D, hn::Zero(df)), hn::Gt(sdf, minusOne)));
                    if (hn::AllFalse(df, in)) continue;
                    const auto mv = hn::ConvertTo(di, hn::Mul(hn::IfThenElseZero(in, hn::Min(sdf, one)), scale));
                    uint8_t bits[8] = {};
                    hn::StoreMaskBits(df, in, bits);
                    const uint32_t first = 81 * k + 9 * uint32_t(j0) + i;
                    if (wordSlot) {
                        // The voxels as 32-bit words (distance low, weight high).
                        const auto words = hn::GatherIndex(di, wordSlot, hn::Add(rowIdx, hn::Set(di, int32_t(first))));
                        hn::Store(updateWords(words, mv), di, m);
                        for (size_t l = 0; l < N; ++l)
                            if (bits[0] >> l & 1) std::memcpy(slot + 2 * (first + 9 * l), &m[l], 4);
                    } else {
                        hn::Store(mv, di, m);
                        for (size_t l = 0; l < N; ++l)
                            if (bits[0] >> l & 1) fuseVoxel(slot + 2 * (first + 9 * l), m[l], a.maxWeight);
                    }
                }
            }
        }
    }
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {

HWY_EXPORT(FuseBlocks);

void fuseBlocks(const FusionArgs& a, const orvDepthFusionBlock* blocks, uint32_t count) {
    HWY_DYNAMIC_DISPATCH(FuseBlocks)(a, blocks, count);
}

}  // namespace orv
#endif
