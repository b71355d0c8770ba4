// Vector kernels of the transposes, dispatched per CPU.
//
// Source rows are cut into square blocks of one 128-bit block of L elements
// each way (L = 16 bytes / element size), which log2(L) rounds of
// interleaving the rows (j, j + L/2) transpose within each 128-bit block of a
// vector. Where vectors hold two or four blocks, block k of row vector j
// carries source row j + L (k mod 2) of column group k / 2, so that after
// the rounds two neighbouring blocks hold the 2L elements (32 bytes) that
// one destination row receives from a group of 2L source rows, and each
// destination row gets one 32-byte store per group.
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/transpose/transpose_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "arith/transpose/transpose.h"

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

// log2(L) rounds of interleaving rows (j, j + L/2): afterwards lane r of
// block k of v[i] is lane i of block k of input row r.
template <class D, class V>
HWY_INLINE void TransposeBlocks(D d, V* v) {
    constexpr size_t L = kBlockLanes<hn::TFromD<D> >;
    for (size_t n = L; n > 1; n /= 2) {
        V t[L];
        for (size_t j = 0; j < L / 2; ++j) {
            t[2 * j] = hn::InterleaveLower(v[j], v[j + L / 2]);
            t[2 * j + 1] = hn::InterleaveUpper(d, v[j], v[j + L / 2]);
        }
        for (size_t j = 0; j < L; ++j) v[j] = t[j];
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
