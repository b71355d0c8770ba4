// Vector kernels of the 8x8 cosine transform, dispatched per CPU. A block's
// lanes are its frequencies (forward) or samples (inverse) along x, at most
// eight at a time: each pass is a sum of eight lane-wise products of one
// row of the block or the table with a broadcast value.
//
// Forward, in 32-bit lanes (8-bit pixels keep every sum inside 32 bits):
// the row pass broadcasts each pixel against the table's column, the column
// pass each table entry against the rows of the row pass. Inverse, in
// double lanes, so that any coefficients and any table give exact sums.
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/dct/dct_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "arith/dct/dct.h"
#include "orv_elementwise.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D32 = hn::CappedTag<int32_t, 8>;
using D16 = hn::Rebind<int16_t, D32>;
using DF = hn::CappedTag<double, 8>;

// Y[y][u] = (sum_x T[u][x] p[y][x] + 1024) >> 11 into Y (64 int16), then
// F[v][u] = (sum_y T[v][y] Y[y][u] + 16384) >> 18; F[0][0] -= 1024.
HWY_INLINE void FdctBlock(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, int16_t* Y) {
    const D32 d;
    const D16 d16;
    const size_t N = hn::Lanes(d);
    const auto& byX = dct::kBasisByX.v;
    for (size_t y = 0; y < 8; ++y) {
        const uint8_t* p = src + y * srcStride;
        for (size_t u = 0; u < 8; u += N) {
            auto acc = hn::Set(d, 1024);
            for (size_t x = 0; x < 8; ++x) acc = hn::Add(acc, hn::Mul(hn::Set(d, p[x]), hn::Load(d, &byX[x][u])));
            hn::StoreU(hn::DemoteTo(d16, hn::ShiftRight<11>(acc)), d16, Y + 8 * y + u);
        }
    }
    for (size_t v = 0; v < 8; ++v)
        for (size_t u = 0; u < 8; u += N) {
            auto acc = hn::Set(d, 16384);
            for (size_t y = 0; y < 8; ++y)
                acc = hn::Add(acc,
                              hn::Mul(hn::Set(d, dct::kBasis[v][y]), hn::PromoteTo(d, hn::LoadU(d16, Y + 8 * y + u))));
            hn::StoreU(hn::DemoteTo(d16, hn::ShiftRight<18>(acc)), d16,
                       reinterpret_cast<int16_t*>(dst + v * dstStride) + u);
        }
    storeAt<int16_t>(dst, int16_t(loadAt<int16_t>(dst) - 1024));
}

// w[y][u] = floor((sum_v tab[8y + v] F[v][u] + 1024) / 2048) into w (64
// int32), then out[y][x] = clamp(128 + floor((sum_u tab[8x + u] w[y][u] +
// 131072) / 2^18), 0, 255); byU[u][x] = tab[8x + u].
HWY_INLINE void IdctBlock(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, const int16_t* tab,
                          const double (*byU)[8], int32_t* w) {
    const DF df;
    const hn::Rebind<int32_t, DF> di;
    const hn::Rebind<int16_t, DF> d16;
    const hn::Rebind<uint8_t, DF> d8;
    const size_t N = hn::Lanes(df);
    for (size_t y = 0; y < 8; ++y)
        for (size_t u = 0; u < 8; u += N) {
            auto acc = hn::Set(df, 1024.0);
            for (size_t v = 0; v < 8; ++v) {
                const auto f16 = hn::LoadU(d16, reinterpret_cast<const int16_t*>(src + v * srcStride) + u);
                const auto f = hn::PromoteTo(df, hn::PromoteTo(di, f16));
                acc = hn::Add(acc, hn::Mul(hn::Set(df, double(tab[8 * y + v])), f));
            }
            hn::StoreU(hn::DemoteTo(di, hn::Floor(hn::Mul(acc, hn::Set(df, 1.0 / 2048)))), di, w + 8 * y + u);
        }
    for (size_t y = 0; y < 8; ++y)
        for (size_t x = 0; x < 8; x += N) {
            auto acc = hn::Set(df, 131072.0);
            for (size_t u = 0; u < 8; ++u)
                acc = hn::Add(acc, hn::Mul(hn::Set(df, double(w[8 * y + u])), hn::LoadU(df, &byU[u][x])));
            auto px = hn::Add(hn::Floor(hn::Mul(acc, hn::Set(df, 1.0 / 262144))), hn::Set(df, 128.0));
            px = hn::Min(hn::Max(px, hn::Zero(df)), hn::Set(df, 255.0));
            hn::StoreU(hn::DemoteTo(d8, hn::DemoteTo(di, px)), d8, dst + y * dstStride + x);
        }
}

// Byte offset of block b of a run: column 8 (b mod blocksPerRow), row
// 8 (b div blocksPerRow), of elements of `elem` bytes.
HWY_INLINE size_t BlockOffset(size_t stride, size_t elem, uint32_t blocksPerRow, uint32_t b) {
    return size_t(b / blocksPerRow) * 8 * stride + size_t(b % blocksPerRow) * 8 * elem;
}

void FdctBlocks(const uint8_t* src, uint32_t srcStride, int16_t* dst, uint32_t dstStride, uint32_t blocksPerRow,
                uint32_t first, uint32_t count, int16_t* scratch) {
    for (uint32_t b = first; b < first + count; ++b)
        FdctBlock(src + BlockOffset(srcStride, 1, blocksPerRow, b), srcStride,
                  bytes(dst) + BlockOffset(dstStride, 2, blocksPerRow, b), dstStride, scratch);
}

void IdctBlocks(const int16_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride, const int16_t* table,
                uint32_t blocksPerRow, uint32_t first, uint32_t count, int32_t* scratch) {
    HWY_ALIGN double byU[8][8];
    for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 8; ++x) byU[u][x] = table[8 * x + u];
    for (uint32_t b = first; b < first + count; ++b)
        IdctBlock(bytes(src) + BlockOffset(srcStride, 2, blocksPerRow, b), srcStride,
                  dst + BlockOffset(dstStride, 1, blocksPerRow, b), dstStride, table, byU, scratch);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
namespace dct {

HWY_EXPORT(FdctBlocks);
HWY_EXPORT(IdctBlocks);

void fdctBlocks(const uint8_t* src, uint32_t srcStride, int16_t* dst, uint32_t dstStride, uint32_t blocksPerRow,
                uint32_t first, uint32_t count, int16_t* scratch) {
    HWY_DYNAMIC_DISPATCH(FdctBlocks)(src, srcStride, dst, dstStride, blocksPerRow, first, count, scratch);
}

void idctBlocks(const int16_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride, const int16_t* table,
                uint32_t blocksPerRow, uint32_t first, uint32_t count, int32_t* scratch) {
    HWY_DYNAMIC_DISPATCH(IdctBlocks)(src, srcStride, dst, dstStride, table, blocksPerRow, first, count, scratch);
}

}  // namespace dct
}  // namespace orv

extern "C" {

ORVIK_API void fdct_8x8_asm(const uint8_t* src, int16_t* dst, int16_t* scratch, uint32_t srcStride,
                            uint32_t dstStride) {
    orv::dct::fdctBlocks(src, srcStride, dst, dstStride, 1, 0, 1, scratch);
}

ORVIK_API void idct_8x8_asm(const int16_t* src, uint8_t* dst, const int16_t* table, int32_t* scratch,
                            uint32_t srcStride, uint32_t dstStride) {
    orv::dct::idctBlocks(src, srcStride, dst, dstStride, table, 1, 0, 1, scratch);
}

}  // extern "C"
#endif  // HWY_ONCE
