// Vector kernels of the transposes, dispatched per CPU.
//
// Source rows are cut into square blocks of one 128-bit block of L elements
// each way (L = 16 bytes / element size), which log2(L) rounds of
// interleaving the rows (j, j + L/2) transpose within each 128-bit block of a
// vector. Which source rows the blocks of a vector carry decides what one
// store gives a destination row:
//   groups (the scalar-path kernels and the WMU strip kernels): block k of
//     row vector j carries source row j + L (k mod 2) of column group k / 2,
//     so that two neighbouring blocks hold the 2L elements (32 bytes) that a
//     destination row receives from a group of 2L source rows: one 32-byte
//     store per destination row and group;
//   tiles (the u8 vector band routine): block b carries source row
//     j + L b, so that a vector of four blocks holds the 4L elements (64
//     bytes) that a destination row receives from a tile of 4L source rows:
//     one 64-byte store per destination row and tile.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/transpose/transpose_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "arith/transpose/transpose.h"
#include "orv_transpose-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Destination row of source column c: dst + c * dstStride rounded down to a
// multiple of lineMask + 1, plus an offset.
struct Lines {
    uint8_t* dst;
    size_t dstStride;
    uintptr_t lineMask;
    size_t offset;
    uint8_t* line(size_t c) const {
        const uintptr_t a = reinterpret_cast<uintptr_t>(dst) + c * dstStride;
        return reinterpret_cast<uint8_t*>((a & ~lineMask) + offset);
    }
};

template <class T>
constexpr size_t kBlockLanes = 16 / sizeof(T);

#if HWY_TARGET == HWY_SCALAR

template <class T>
constexpr size_t kGroupCols = 1;

template <class T>
void TransposeGroup(const uint8_t* src, size_t srcStride, size_t cols, const Lines& out) {
    constexpr size_t L = kBlockLanes<T>;
    for (size_t c = 0; c < cols; ++c) {
        uint8_t* d = out.line(c);
        for (size_t r = 0; r < 2 * L; ++r)
            for (size_t b = 0; b < sizeof(T); ++b) d[r * sizeof(T) + b] = src[r * srcStride + c * sizeof(T) + b];
    }
}

#else

// 128-bit blocks per vector used: 1, 2 or 4.
constexpr size_t kBlocks = HWY_MAX_BYTES / 16 >= 4 ? 4 : HWY_MAX_BYTES / 16;
// Source columns per step of a group.
template <class T>
constexpr size_t kGroupCols = kBlocks == 1 ? kBlockLanes<T> : kBlockLanes<T>* kBlocks / 2;

// Row vector j of the group at column c (see the top of the file).
template <class D>
HWY_INLINE hn::Vec<D> LoadRow(D d, const uint8_t* src, size_t srcStride, size_t j, size_t c) {
    using T = hn::TFromD<D>;
    constexpr size_t L = kBlockLanes<T>;
    const T* p = reinterpret_cast<const T*>(src + j * srcStride) + c;
    if constexpr (hn::MaxLanes(d) == L) {
        return hn::LoadU(d, p);
    } else if constexpr (hn::MaxLanes(d) == 2 * L) {
        const hn::Half<D> dh;
        return hn::Combine(d, hn::LoadU(dh, reinterpret_cast<const T*>(src + (j + L) * srcStride) + c),
                           hn::LoadU(dh, p));
    } else {
        const hn::Half<D> dh;
        return hn::Combine(d, LoadRow(dh, src, srcStride, j, c + L), LoadRow(dh, src, srcStride, j, c));
    }
}

// One group of 2L source rows over `cols` columns (a multiple of
// kGroupCols): 2L elements to each destination row.
template <class T>
void TransposeGroup(const uint8_t* src, size_t srcStride, size_t cols, const Lines& out) {
    constexpr size_t L = kBlockLanes<T>;
    const hn::FixedTag<T, L * kBlocks> d;
    using V = hn::Vec<decltype(d)>;
    // One block per vector takes the two row halves one after the other.
    constexpr size_t kPasses = kBlocks == 1 ? 2 : 1;
    for (size_t c = 0; c < cols; c += kGroupCols<T>) {
        for (size_t h = 0; h < kPasses; ++h) {
            V v[L];
            for (size_t j = 0; j < L; ++j) v[j] = LoadRow(d, src, srcStride, j + L * h, c);
            TransposeBlocks(d, v);
            for (size_t i = 0; i < L; ++i) {
                if constexpr (kBlocks == 1) {
                    hn::StoreU(v[i], d, reinterpret_cast<T*>(out.line(c + i) + 16 * h));
                } else if constexpr (kBlocks == 2) {
                    hn::StoreU(v[i], d, reinterpret_cast<T*>(out.line(c + i)));
                } else {
                    const hn::Half<decltype(d)> dh;
                    hn::StoreU(hn::LowerHalf(dh, v[i]), dh, reinterpret_cast<T*>(out.line(c + i)));
                    hn::StoreU(hn::UpperHalf(dh, v[i]), dh, reinterpret_cast<T*>(out.line(c + L + i)));
                }
            }
        }
    }
}

#endif

// ---- tiles: 64 bytes of each destination row per store ----
//
// A tile is kTileRows<T> source rows, whose elements fill 64 bytes of each
// destination row. A step takes kStepCols<T> columns of them: vector r holds
// in its 128-bit block b source row L (b + kBlocks p) + r of the step's
// columns, so that after the rounds vector i is the piece of destination row
// i that starts at byte 16 kBlocks p; with four blocks a vector (p = 0) it is
// the whole 64 bytes.

template <class T>
constexpr size_t kTileRows = 64 / sizeof(T);
// Columns of a step: the lanes of a block (one column on the scalar target).
template <class T>
constexpr size_t kStepCols = HWY_TARGET == HWY_SCALAR ? 1 : kBlockLanes<T>;

#if HWY_TARGET == HWY_SCALAR

// A tile is two groups of rows here.
template <class T, size_t kSrcStride = 0, size_t kDstStride = 0>
void TransposeTileSteps(const uint8_t* src, size_t srcStride, size_t cols, uint8_t* dst, size_t dstStride) {
    constexpr size_t kGroupRows = 2 * kBlockLanes<T>;
    for (size_t g = 0; g < kTileRows<T>; g += kGroupRows)
        TransposeGroup<T>(src + g * srcStride, srcStride, cols, Lines{dst + g * sizeof(T), dstStride, 0, 0});
}

#else

// Blocks b = 0, 1, ... of one vector from p + b * step.
template <class D>
HWY_INLINE hn::Vec<D> LoadBlocks(D d, const uint8_t* p, size_t step) {
    using T = hn::TFromD<D>;
    if constexpr (hn::MaxLanes(d) == kBlockLanes<T>) {
        return hn::LoadU(d, reinterpret_cast<const T*>(p));
    } else {
        const hn::Half<D> dh;
        const size_t half = hn::MaxLanes(dh) / kBlockLanes<T>;  // blocks per half
        return hn::Combine(d, LoadBlocks(dh, p + half * step, step), LoadBlocks(dh, p, step));
    }
}

// One tile of rows over `cols` columns (a multiple of kStepCols). Strides
// fixed at compile time (non-zero kSrcStride, kDstStride) replace the
// arguments, so that the rows are addressed by constants.
template <class T, size_t kSrcStride = 0, size_t kDstStride = 0>
void TransposeTileSteps(const uint8_t* src, size_t srcStride, size_t cols, uint8_t* dst, size_t dstStride) {
    if constexpr (kSrcStride != 0) srcStride = kSrcStride;
    if constexpr (kDstStride != 0) dstStride = kDstStride;
    constexpr size_t L = kBlockLanes<T>;
    const hn::FixedTag<T, L * kBlocks> d;
    using V = hn::Vec<decltype(d)>;
    constexpr size_t kPasses = 4 / kBlocks;
    for (size_t c = 0; c < cols; c += L) {
        for (size_t p = 0; p < kPasses; ++p) {
            const uint8_t* s = src + p * kBlocks * L * srcStride + c * sizeof(T);
            V v[L];
            for (size_t r = 0; r < L; ++r) v[r] = LoadBlocks(d, s + r * srcStride, L * srcStride);
            TransposeBlocks(d, v);
            for (size_t i = 0; i < L; ++i)
                hn::StoreU(v[i], d, reinterpret_cast<T*>(dst + (c + i) * dstStride + p * kBlocks * 16));
        }
    }
}

#endif

// A partial tile (rows <= kTileRows, cols <= 64 bytes' worth) through the
// two 64-byte-row blocks: the source part copied in, the block transposed,
// the destination part copied out.
template <class T>
void TransposeStagedTile(const uint8_t* src, size_t srcStride, size_t cols, size_t rows, uint8_t* dst,
                         size_t dstStride, uint8_t* blocks) {
    constexpr size_t E = sizeof(T);
    uint8_t* in = blocks;
    uint8_t* out = blocks + kTileRows<T> * 64;
    for (size_t r = 0; r < rows; ++r) std::memcpy(in + r * 64, src + r * srcStride, cols * E);
    TransposeTileSteps<T>(in, 64, (cols + kStepCols<T> - 1) / kStepCols<T> * kStepCols<T>, out, 64);
    for (size_t c = 0; c < cols; ++c) std::memcpy(dst + c * dstStride, out + c * 64, rows * E);
}

// Tiles down the rows, steps along them, all in place: a last partial tile
// or step is taken where it ends at the last row or column, overlapping its
// predecessor (whose destination bytes it writes again, with the same
// values). Only an image lower than a tile or narrower than a step is
// staged, tile by tile.
template <class T>
void TransposeTilesT(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                     uint32_t dstStride, uint8_t* blocks) {
    constexpr size_t E = sizeof(T), kRows = kTileRows<T>, kStep = kStepCols<T>;
    const size_t ss = srcStride, ds = dstStride;
    if (rows >= kRows && width >= kStep) {
        const size_t inPlace = width / kStep * kStep, lastStep = width - kStep;
        for (size_t r0 = 0;; r0 += kRows) {
            r0 = std::min<size_t>(r0, rows - kRows);
            const uint8_t* s = src + r0 * ss;
            uint8_t* d = dst + r0 * E;
            TransposeTileSteps<T>(s, ss, inPlace, d, ds);
            if (inPlace < width) TransposeTileSteps<T>(s + lastStep * E, ss, kStep, d + lastStep * ds, ds);
            if (r0 + kRows == rows) return;
        }
    }
    // The source block's bytes outside a partial tile reach only destination
    // bytes that are not copied out; they are zeroed once, to be defined.
    std::memset(blocks, 0, kRows * 64);
    constexpr size_t kCols = 64 / E;
    for (size_t r0 = 0; r0 < rows; r0 += kRows)
        for (size_t c0 = 0; c0 < width; c0 += kCols)
            TransposeStagedTile<T>(src + r0 * ss + c0 * E, ss, std::min<size_t>(kCols, width - c0),
                                   std::min<size_t>(kRows, rows - r0), dst + c0 * ds + r0 * E, ds, blocks);
}

void TransposeTilesU8(const uint8_t* s, uint32_t w, uint32_t r, uint32_t ss, uint8_t* d, uint32_t ds, uint8_t* b) {
    TransposeTilesT<uint8_t>(s, w, r, ss, d, ds, b);
}

// Lanes: `rows` (<= 64) source rows of width >= 64 bytes become width rows
// of 64 bytes (byte r of row c from source row r, column c; bytes from
// `rows` on undefined), 64 columns at a time staged through a block of 64
// rows of 64 bytes, which the steps address by constants; a last partial
// block overlaps its predecessor.
void TransposeToLanesU8(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                        uint8_t* blocks) {
    for (size_t c0 = 0;; c0 += 64) {
        c0 = std::min<size_t>(c0, width - 64);
        for (size_t r = 0; r < rows; ++r) std::memcpy(blocks + r * 64, src + r * size_t(srcStride) + c0, 64);
        TransposeTileSteps<uint8_t, 64, 64>(blocks, 64, 64, dst + c0 * 64, 64);
        if (c0 + 64 == width) return;
    }
}

// And back: count >= 64 rows of 64 bytes become `rows` (a multiple of 16,
// <= 64) destination rows of count bytes, from the first `rows` bytes of
// each; a last partial tile overlaps its predecessor.
void TransposeFromLanesU8(const uint8_t* src, uint32_t count, uint32_t rows, uint8_t* dst, uint32_t dstStride) {
    for (size_t t0 = 0;; t0 += 64) {
        t0 = std::min<size_t>(t0, count - 64);
        TransposeTileSteps<uint8_t, 64>(src + t0 * 64, 64, rows, dst + t0, dstStride);
        if (t0 + 64 == count) return;
    }
}

// The strip kernels: 32 rows of bytes into lines of a vector length.
void TransposeStrip(const uint8_t* src, size_t srcStride, size_t cols, uint8_t* dst, size_t dstStride,
                    uintptr_t lineMask, size_t offset) {
    TransposeGroup<uint8_t>(src, srcStride, cols, Lines{dst, dstStride, lineMask, offset});
}

// Groups of 2L rows over the columns that fill whole steps; returns the
// number of columns done.
template <class T>
uint32_t TransposeGroupsT(const uint8_t* src, uint32_t width, uint32_t groups, uint32_t srcStride, uint8_t* dst,
                          uint32_t dstStride) {
    const size_t cols = width / kGroupCols<T> * kGroupCols<T>;
    if (!cols) return 0;
    constexpr size_t kRows = 2 * kBlockLanes<T>;
    for (size_t g = 0; g < groups; ++g)
        TransposeGroup<T>(src + g * kRows * srcStride, srcStride, cols,
                          Lines{dst + g * kRows * sizeof(T), dstStride, 0, 0});
    return uint32_t(cols);
}

uint32_t TransposeGroupsU8(const uint8_t* s, uint32_t w, uint32_t g, uint32_t ss, uint8_t* d, uint32_t ds) {
    return TransposeGroupsT<uint8_t>(s, w, g, ss, d, ds);
}
uint32_t TransposeGroupsU16(const uint8_t* s, uint32_t w, uint32_t g, uint32_t ss, uint8_t* d, uint32_t ds) {
    return TransposeGroupsT<uint16_t>(s, w, g, ss, d, ds);
}
uint32_t TransposeGroupsU32(const uint8_t* s, uint32_t w, uint32_t g, uint32_t ss, uint8_t* d, uint32_t ds) {
    return TransposeGroupsT<uint32_t>(s, w, g, ss, d, ds);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(TransposeStrip);
HWY_EXPORT(TransposeTilesU8);
HWY_EXPORT(TransposeToLanesU8);
HWY_EXPORT(TransposeFromLanesU8);
HWY_EXPORT(TransposeGroupsU8);
HWY_EXPORT(TransposeGroupsU16);
HWY_EXPORT(TransposeGroupsU32);

uint32_t transposeGroups(uint32_t elemBytes, const uint8_t* src, uint32_t width, uint32_t groups, uint32_t srcStride,
                         uint8_t* dst, uint32_t dstStride) {
    switch (elemBytes) {
    case 1: return HWY_DYNAMIC_DISPATCH(TransposeGroupsU8)(src, width, groups, srcStride, dst, dstStride);
    case 2: return HWY_DYNAMIC_DISPATCH(TransposeGroupsU16)(src, width, groups, srcStride, dst, dstStride);
    default: return HWY_DYNAMIC_DISPATCH(TransposeGroupsU32)(src, width, groups, srcStride, dst, dstStride);
    }
}

void transposeTilesu8(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                      uint32_t dstStride, uint8_t* blocks) {
    HWY_DYNAMIC_DISPATCH(TransposeTilesU8)(src, width, rows, srcStride, dst, dstStride, blocks);
}

void transposeToLanesu8(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                        uint8_t* blocks) {
    if (width >= 64) return HWY_DYNAMIC_DISPATCH(TransposeToLanesU8)(src, width, rows, srcStride, dst, blocks);
    transposeTilesu8(src, width, rows, srcStride, dst, 64, blocks);
}

void transposeFromLanesu8(const uint8_t* src, uint32_t count, uint32_t rows, uint8_t* dst, uint32_t dstStride,
                          uint8_t* blocks) {
    if (count >= 64 && rows % 16 == 0)
        return HWY_DYNAMIC_DISPATCH(TransposeFromLanesU8)(src, count, rows, dst, dstStride);
    transposeTilesu8(src, rows, count, 64, dst, dstStride, blocks);
}

namespace {
// The strip kernel of one vector length: whole vectors of columns, one
// kTransposeStrip-byte part of each vector-aligned destination line.
void stripKernel(const uint8_t* src, uint32_t width, uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                 uint32_t vlen, uint32_t part) {
    const uint32_t cols = width / vlen * vlen;
    if (!cols) return;
    const uint32_t parts = vlen / kTransposeStrip;
    HWY_DYNAMIC_DISPATCH(TransposeStrip)
    (src, srcStride, cols, dst, dstStride, vlen - 1, size_t(part % parts) * kTransposeStrip);
}
}  // namespace
}  // namespace orv

extern "C" ORVIK_API void transposeu8_wmuAlgn128(const uint8_t* src, uint32_t width, uint32_t srcStride, uint8_t* dst,
                                                 uint32_t dstStride, uint32_t quarter) {
    orv::stripKernel(src, width, srcStride, dst, dstStride, 128, quarter);
}

extern "C" ORVIK_API void transposeu8_wmuAlgn(const uint8_t* src, uint32_t width, uint32_t srcStride, uint8_t* dst,
                                              uint32_t dstStride, uint32_t half) {
    orv::stripKernel(src, width, srcStride, dst, dstStride, 64, half);
}
#endif
