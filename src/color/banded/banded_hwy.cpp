// Vector rows of the banded colour conversions, dispatched per CPU: a row's
// whole vectors of pixels here, its last partial vector by the C row, so
// nothing outside the row is read or written. Products are exact integer
// sums (pairs of 16-bit products in 32-bit lanes, or 16-bit lanes where
// nothing leaves them) and give the C rows' bits (tests compare every
// triple of input bytes); narrowing to bytes saturates, which is the clamp.
// The rows use x86's in-block shuffles and packs: every target here is x86.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "color/banded/banded_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstring>

#include "color/banded/banded.h"
#include "orv_weight-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv::color {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using orv::HWY_NAMESPACE::Weight;

#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
// One lane, or emulated lanes without x86 intrinsics: the C rows.
void GreyRow(const uint8_t* src, uint8_t* dst, uint32_t w) { greyRowC(src, dst, w); }
void YCrCbRow(const uint8_t* src, uint8_t* dst, uint32_t pixels) { yCrCbRowC(src, dst, pixels); }
void SwapRow(const uint8_t* src, uint8_t* dst, uint32_t pairs) { swapRowC(src, dst, pairs); }
void Rgb565Row(const uint8_t* y, const uint8_t* c, uint8_t* dst, uint32_t w) { rgb565RowC(y, c, dst, w); }
void Rgba8888Row(const uint8_t* y, const uint8_t* c, uint8_t* dst, uint32_t w) { rgba8888RowC(y, c, dst, w); }
void HsvRow(const uint8_t* src, uint8_t* dst, uint32_t w) { hsvRowC(src, dst, w); }
void Rgb888From420Row(const uint8_t* y, const uint8_t* c, uint8_t* dst, uint32_t w) { rgb888From420RowC(y, c, dst, w); }
void JpegRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dst, uint32_t n) {
    jpegRowC(y, cb, cr, dst, n);
}
void JpegHalfRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dst, uint32_t n) {
    jpegHalfRowC(y, cb, cr, dst, n);
}
void JpegMcuRow(const uint8_t* y, const uint8_t* cb, uint32_t mcuBytes, uint8_t* dst, uint32_t n) {
    jpegMcuRowC(y, cb, mcuBytes, dst, n);
}
#else

// ---- rows of 128-bit blocks: at most 256-bit vectors, so that every x86
// target runs the code the AVX2 target runs (blocks are shuffled within
// themselves; a vector's blocks hold pixels `step` bytes apart).

using DB8 = hn::CappedTag<uint8_t, 32>;
constexpr uint8_t kZ = 0x80;  // a shuffle index that gives 0
// The 32-bit lanes of two blocks' first 12 bytes, side by side.
alignas(32) constexpr int32_t kCompact24[8] = {0, 1, 2, 4, 5, 6, 3, 7};

// x86's packing of two vectors of 16-bit lanes to bytes, unsigned-saturating,
// block by block (Highway has no two-vector form of it).
HWY_INLINE hn::Vec128<uint8_t> packBlocksU8(hn::Vec128<int16_t> a, hn::Vec128<int16_t> b) {
    return hn::Vec128<uint8_t>{_mm_packus_epi16(a.raw, b.raw)};
}
#if HWY_TARGET <= HWY_AVX2
HWY_INLINE hn::Vec256<uint8_t> packBlocksU8(hn::Vec256<int16_t> a, hn::Vec256<int16_t> b) {
    return hn::Vec256<uint8_t>{_mm256_packus_epi16(a.raw, b.raw)};
}
#endif

// x86's truncating conversion (Highway's ConvertTo also mends overflow,
// which a quotient below 2^17 never needs).
HWY_INLINE hn::Vec128<int32_t> truncToInt(hn::Vec128<float> v) { return hn::Vec128<int32_t>{_mm_cvttps_epi32(v.raw)}; }
#if HWY_TARGET <= HWY_AVX2
HWY_INLINE hn::Vec256<int32_t> truncToInt(hn::Vec256<float> v) {
    return hn::Vec256<int32_t>{_mm256_cvttps_epi32(v.raw)};
}
#endif

// The blocks of a vector, block j loaded from p + j * step.
template <class D>
HWY_INLINE hn::Vec<D> loadBlocks(D d, const uint8_t* p, size_t step) {
    if constexpr (hn::MaxLanes(D()) <= 16) {
        return hn::LoadU(d, p);
    } else {
        const hn::Half<D> dh;
        return hn::Combine(d, hn::LoadU(dh, p + step), hn::LoadU(dh, p));
    }
}

// The first 12 bytes of every block, side by side at p (nothing else written).
HWY_INLINE void storeBlocks12(hn::Vec<DB8> v, uint8_t* p) {
    const DB8 d8;
    const hn::Repartition<int32_t, DB8> d32;
    const hn::Half<DB8> d8h;
    if constexpr (hn::MaxLanes(DB8()) <= 16) {
        hn::StoreU(hn::LowerHalf(d8h, v), d8h, p);
        const uint32_t last = hn::ExtractLane(hn::BitCast(d32, v), 2);
        std::memcpy(p + 8, &last, 4);
    } else {
        const hn::Half<decltype(d8h)> d8q;
        v = hn::BitCast(d8, hn::TableLookupLanes(hn::BitCast(d32, v), hn::SetTableIndices(d32, kCompact24)));
        hn::StoreU(hn::LowerHalf(d8h, v), d8h, p);
        hn::StoreU(hn::LowerHalf(d8q, hn::UpperHalf(d8h, v)), d8q, p + 16);
    }
}

// Sums of pairs of 16-bit products in 32-bit lanes, exact: acc + a0 w0 + a1 w1.
template <class D32, class V16>
HWY_INLINE hn::Vec<D32> pairSums(D32 d32, V16 a, V16 w, hn::Vec<D32> acc) {
    hn::Vec<D32> other = hn::Zero(d32);
    acc = hn::ReorderWidenMulAccumulate(d32, a, w, acc, other);
    return hn::RearrangeToOddPlusEven(acc, other);
}
// A vector of 16-bit weight pairs (lo, hi).
template <class D16>
HWY_INLINE hn::Vec<D16> weightPairs(D16 d16, int32_t lo, int32_t hi) {
    const hn::Repartition<int32_t, D16> d32;
    return hn::BitCast(d16, Weight(d32, int32_t(uint32_t(uint16_t(lo)) | uint32_t(hi) << 16)));
}

// Grey: 4 pixels a block, their (R, G) and (B, G) pairs picked out into
// 16-bit lanes and summed as 19595 R + 19235 G and 7471 B + 19234 G in
// 32-bit lanes; the byte above the 16 fraction bits is the grey. Four such
// vectors make a vector of grey bytes (block j: pixels 16 j to 16 j + 15).
void GreyRow(const uint8_t* src, uint8_t* dst, uint32_t w) {
    const DB8 d8;
    const hn::Repartition<int16_t, DB8> d16;
    const hn::Repartition<int32_t, DB8> d32;
    const size_t n = hn::Lanes(d8), blockStep = 48;
    alignas(16) static constexpr uint8_t kRG[16] = {0, kZ, 1, kZ, 3, kZ, 4, kZ, 6, kZ, 7, kZ, 9, kZ, 10, kZ};
    alignas(16) static constexpr uint8_t kBG[16] = {2, kZ, 1, kZ, 5, kZ, 4, kZ, 8, kZ, 7, kZ, 11, kZ, 10, kZ};
    alignas(16) static constexpr uint8_t kOut[4][16] = {
        {2, 6, 10, 14, kZ, kZ, kZ, kZ, kZ, kZ, kZ, kZ, kZ, kZ, kZ, kZ},
        {kZ, kZ, kZ, kZ, 2, 6, 10, 14, kZ, kZ, kZ, kZ, kZ, kZ, kZ, kZ},
        {kZ, kZ, kZ, kZ, kZ, kZ, kZ, kZ, 2, 6, 10, 14, kZ, kZ, kZ, kZ},
        {kZ, kZ, kZ, kZ, kZ, kZ, kZ, kZ, kZ, kZ, kZ, kZ, 2, 6, 10, 14}};
    const auto rg = hn::LoadDup128(d8, kRG), bg = hn::LoadDup128(d8, kBG);
    const auto out0 = hn::LoadDup128(d8, kOut[0]), out1 = hn::LoadDup128(d8, kOut[1]);
    const auto out2 = hn::LoadDup128(d8, kOut[2]), out3 = hn::LoadDup128(d8, kOut[3]);
    const auto wRG = weightPairs(d16, 19595, 19235), wBG = weightPairs(d16, 7471, 19234);
    const auto half = hn::Set(d32, 32768);
    const auto greyBytes = [&](const uint8_t* p, hn::Vec<DB8> outIndex) {
        const auto v = loadBlocks(d8, p, blockStep);
        const auto sum = pairSums(d32, hn::BitCast(d16, hn::TableLookupBytesOr0(v, bg)), wBG,
                                  pairSums(d32, hn::BitCast(d16, hn::TableLookupBytesOr0(v, rg)), wRG, half));
        return hn::TableLookupBytesOr0(hn::BitCast(d8, sum), outIndex);
    };
    // A vector at pixel x reads 3 (x + n) + 4 bytes: 2 pixels to spare.
    const auto vectorAt = [&](uint32_t at) {
        const uint8_t* p = src + size_t(3) * at;
        const auto g = hn::Or(hn::Or(greyBytes(p, out0), greyBytes(p + 12, out1)),
                              hn::Or(greyBytes(p + 24, out2), greyBytes(p + 36, out3)));
        hn::StoreU(g, d8, dst + at);
    };
    uint32_t x = 0;
    for (; x + n + 2 <= w; x += uint32_t(n)) vectorAt(x);
    if (x < w && w >= n + 2) {  // the last whole vector overlaps the one before
        vectorAt(w - uint32_t(n) - 2);
        x = w - 2;
    }
    greyRowC(src + size_t(3) * x, dst + x, w - x);
}

// YCrCb: 4 pixels a block, their (R, G) and (B, 0) pairs picked out into
// 16-bit lanes and summed in 32-bit lanes, the chroma's 128 folded into the
// start as 128 * 2^15:
// Y:  9798 R + 19235 G + 3736 B + 2^14, >> 15;
// Cr: 16384 R - 13720 G - 2664 B + 2^14 + 2^22, >> 15;
// Cb: -5529 R - 10855 G + 16384 B + 2^14 + 2^22, >> 15.
// Packing to bytes with saturation is the clamp to 255.
void YCrCbRow(const uint8_t* src, uint8_t* dst, uint32_t pixels) {
    const DB8 d8;
    const hn::Repartition<int16_t, DB8> d16;
    const hn::Repartition<int32_t, DB8> d32;
    const size_t n = hn::Lanes(d32);
    alignas(16) static constexpr uint8_t kRG[16] = {0, kZ, 1, kZ, 3, kZ, 4, kZ, 6, kZ, 7, kZ, 9, kZ, 10, kZ};
    alignas(16) static constexpr uint8_t kB[16] = {2, kZ, kZ, kZ, 5, kZ, kZ, kZ, 8, kZ, kZ, kZ, 11, kZ, kZ, kZ};
    // Bytes Y0..3 Cr0..3 Cb0..3 (Cb0..3) to pixels.
    alignas(16) static constexpr uint8_t kOut[16] = {0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, kZ, kZ, kZ, kZ};
    const auto rg = hn::LoadDup128(d8, kRG), bx = hn::LoadDup128(d8, kB), outIndex = hn::LoadDup128(d8, kOut);
    const auto wY = weightPairs(d16, 9798, 19235), wYb = weightPairs(d16, 3736, 0);
    const auto wCr = weightPairs(d16, 16384, -13720), wCrb = weightPairs(d16, -2664, 0);
    const auto wCb = weightPairs(d16, -5529, -10855), wCbb = weightPairs(d16, 16384, 0);
    const auto startY = hn::Set(d32, 16384), startC = hn::Set(d32, 16384 + (128 << 15));
    uint32_t x = 0;
    // A vector at pixel x reads 3 (x + n) + 4 bytes: 2 pixels to spare.
    for (; x + n + 2 <= pixels; x += uint32_t(n)) {
        const auto v = loadBlocks(d8, src + size_t(3) * x, 12);
        const auto a = hn::BitCast(d16, hn::TableLookupBytesOr0(v, rg));
        const auto b = hn::BitCast(d16, hn::TableLookupBytesOr0(v, bx));
        const auto y = hn::ShiftRight<15>(pairSums(d32, a, wY, pairSums(d32, b, wYb, startY)));
        const auto cr = hn::ShiftRight<15>(pairSums(d32, a, wCr, pairSums(d32, b, wCrb, startC)));
        const auto cb = hn::ShiftRight<15>(pairSums(d32, a, wCb, pairSums(d32, b, wCbb, startC)));
        const auto cbw = hn::ReorderDemote2To(d16, cb, cb);
        const auto bytes = packBlocksU8(hn::ReorderDemote2To(d16, y, cr), cbw);
        storeBlocks12(hn::TableLookupBytesOr0(bytes, outIndex), dst + size_t(3) * x);
    }
    yCrCbRowC(src + size_t(3) * x, dst + size_t(3) * x, pixels - x);
}

// A pair is a 16-bit lane: its bytes exchanged by two shifts.
void SwapRow(const uint8_t* src, uint8_t* dst, uint32_t pairs) {
    const hn::ScalableTag<uint16_t> d;
    const hn::Repartition<uint8_t, decltype(d)> d8;
    const size_t n = hn::Lanes(d);
    uint32_t i = 0;
    for (; i + n <= pairs; i += n) {
        const auto v = hn::BitCast(d, hn::LoadU(d8, src + size_t(2) * i));
        hn::StoreU(hn::BitCast(d8, hn::Or(hn::ShiftLeft<8>(v), hn::ShiftRight<8>(v))), d8, dst + size_t(2) * i);
    }
    swapRowC(src + size_t(2) * i, dst + size_t(2) * i, pairs - i);
}

// ---- 4:2:0 rows, in 32-bit lanes: a vector of luma, and the bytes of its
// chroma pairs, each pair's first byte (even lanes) and second (odd lanes)
// spread over its two pixels.

using DI32 = hn::ScalableTag<int32_t>;
using D8q = hn::Rebind<uint8_t, DI32>;  // one byte per 32-bit lane
using VI32 = hn::Vec<DI32>;

template <class F>
HWY_INLINE void forChromaPairs(const uint8_t* y, const uint8_t* c, uint32_t w, uint32_t& x, F&& f) {
    const DI32 d;
    const D8q d8;
    const size_t n = hn::Lanes(d);
    for (; x + n <= w; x += uint32_t(n)) {
        const VI32 pairs = hn::PromoteTo(d, hn::LoadU(d8, c + x));
        f(hn::PromoteTo(d, hn::LoadU(d8, y + x)), hn::DupEven(pairs), hn::DupOdd(pairs));
    }
}
HWY_INLINE VI32 clampByte(VI32 v) {
    const DI32 d;
    return hn::Min(hn::Max(v, hn::Zero(d)), hn::Set(d, 255));
}
HWY_INLINE VI32 mulC(VI32 v, int32_t k) { return hn::Mul(v, Weight(DI32(), k)); }

void Rgb565Row(const uint8_t* y, const uint8_t* c, uint8_t* dst, uint32_t w) {
    const DI32 d;
    const hn::Rebind<uint16_t, DI32> d16;
    const VI32 k128 = hn::Set(d, 128);
    uint32_t x = 0;
    forChromaPairs(y, c, w, x, [&](VI32 luma, VI32 u, VI32 v) {
        const VI32 cc = mulC(hn::Sub(luma, hn::Set(d, 16)), 298), uu = hn::Sub(u, k128), vv = hn::Sub(v, k128);
        const VI32 r = clampByte(hn::ShiftRight<8>(hn::Add(cc, mulC(vv, 409))));
        const VI32 g = clampByte(hn::ShiftRight<8>(hn::Sub(hn::Sub(cc, mulC(uu, 100)), mulC(vv, 208))));
        const VI32 b = clampByte(hn::ShiftRight<8>(hn::Add(cc, mulC(uu, 517))));
        const VI32 word = hn::Or(hn::Or(hn::ShiftLeft<11>(hn::ShiftRight<3>(b)), hn::ShiftLeft<5>(hn::ShiftRight<2>(g))),
                                 hn::ShiftRight<3>(r));
        hn::StoreU(hn::DemoteTo(d16, word), d16, reinterpret_cast<uint16_t*>(dst + size_t(2) * x));
    });
    rgb565RowC(y + x, c + x, dst + size_t(2) * x, w - x);
}

// R, G, B of the RGBA8888 matrix from luma and the (Cr, Cb) pair bytes.
template <class F>
HWY_INLINE void rgbaChannels(VI32 luma, VI32 cr, VI32 cb, F&& f) {
    const DI32 d;
    const VI32 k128 = hn::Set(d, 128);
    const VI32 yy = mulC(hn::Max(hn::Sub(luma, hn::Set(d, 16)), hn::Zero(d)), 1192);
    const VI32 rr = hn::Sub(cr, k128), bb = hn::Sub(cb, k128);
    f(clampByte(hn::ShiftRight<10>(hn::Add(yy, mulC(rr, 1634)))),
      clampByte(hn::ShiftRight<10>(hn::Sub(hn::Sub(yy, mulC(rr, 833)), mulC(bb, 400)))),
      clampByte(hn::ShiftRight<10>(hn::Add(yy, mulC(bb, 2066)))));
}

// RGBA8888 from 4:2:0: luma (less 16, saturated at 0) zipped with the
// chroma bytes, so that a block holds 8 pixels with their pairs; each group
// of 4 picked out as (Y', Cr) and (Y', Cb) pairs in 16-bit lanes, and R, G,
// B summed from pair products in 32-bit lanes, the chroma's 128 folded into
// the start. Packing to bytes with saturation is the clamp.
void Rgba8888Row(const uint8_t* y, const uint8_t* c, uint8_t* dst, uint32_t w) {
    const DB8 d8;
    const hn::Repartition<int16_t, DB8> d16;
    const hn::Repartition<int32_t, DB8> d32;
    const size_t n = hn::Lanes(d8);
    alignas(16) static constexpr uint8_t kYCr[2][16] = {{0, kZ, 1, kZ, 2, kZ, 1, kZ, 4, kZ, 5, kZ, 6, kZ, 5, kZ},
                                                        {8, kZ, 9, kZ, 10, kZ, 9, kZ, 12, kZ, 13, kZ, 14, kZ, 13, kZ}};
    alignas(16) static constexpr uint8_t kYCb[2][16] = {{0, kZ, 3, kZ, 2, kZ, 3, kZ, 4, kZ, 7, kZ, 6, kZ, 7, kZ},
                                                        {8, kZ, 11, kZ, 10, kZ, 11, kZ, 12, kZ, 15, kZ, 14, kZ, 15, kZ}};
    alignas(16) static constexpr uint8_t kRgba[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    const hn::Vec<DB8> yCr[2] = {hn::LoadDup128(d8, kYCr[0]), hn::LoadDup128(d8, kYCr[1])};
    const hn::Vec<DB8> yCb[2] = {hn::LoadDup128(d8, kYCb[0]), hn::LoadDup128(d8, kYCb[1])};
    const auto rgba = hn::LoadDup128(d8, kRgba);
    const auto wR = weightPairs(d16, 1192, 1634), wGr = weightPairs(d16, 1192, -833);
    const auto wGb = weightPairs(d16, 0, -400), wB = weightPairs(d16, 1192, 2066);
    const auto startR = hn::Set(d32, -1634 * 128), startG = hn::Set(d32, (833 + 400) * 128);
    const auto startB = hn::Set(d32, -2066 * 128), alpha = hn::Set(d32, 255);
    const auto k16 = hn::Set(d8, 16);
    // Block j of quad(z, q): pixels 8 q to 8 q + 3 of z's block j, as RGBA.
    const auto quad = [&](hn::Vec<DB8> z, size_t q) {
        const auto a = hn::BitCast(d16, hn::TableLookupBytesOr0(z, yCr[q]));
        const auto b = hn::BitCast(d16, hn::TableLookupBytesOr0(z, yCb[q]));
        const auto r = hn::ShiftRight<10>(pairSums(d32, a, wR, startR));
        const auto g = hn::ShiftRight<10>(pairSums(d32, b, wGb, pairSums(d32, a, wGr, startG)));
        const auto bl = hn::ShiftRight<10>(pairSums(d32, b, wB, startB));
        const auto bytes = packBlocksU8(hn::ReorderDemote2To(d16, r, g), hn::ReorderDemote2To(d16, bl, alpha));
        return hn::TableLookupBytes(bytes, rgba);
    };
    const auto vectorAt = [&](uint32_t at) {  // at is even: pairs start there
        const auto luma = hn::SaturatedSub(hn::LoadU(d8, y + at), k16), chroma = hn::LoadU(d8, c + at);
        const auto z0 = hn::InterleaveLower(d8, luma, chroma), z1 = hn::InterleaveUpper(d8, luma, chroma);
        // Block j of these: pixels 16 j + 4 m to 16 j + 4 m + 3, m = 0..3.
        const hn::Vec<DB8> v[4] = {quad(z0, 0), quad(z0, 1), quad(z1, 0), quad(z1, 1)};
        uint8_t* out = dst + size_t(4) * at;
        if constexpr (hn::MaxLanes(DB8()) <= 16) {
            for (size_t m = 0; m < 4; ++m) hn::StoreU(v[m], d8, out + 16 * m);
        } else {
            hn::StoreU(hn::ConcatLowerLower(d8, v[1], v[0]), d8, out);
            hn::StoreU(hn::ConcatLowerLower(d8, v[3], v[2]), d8, out + 32);
            hn::StoreU(hn::ConcatUpperUpper(d8, v[1], v[0]), d8, out + 64);
            hn::StoreU(hn::ConcatUpperUpper(d8, v[3], v[2]), d8, out + 96);
        }
    };
    uint32_t x = 0;
    for (; x + n <= w; x += uint32_t(n)) vectorAt(x);
    if (x < w && w > n) {  // the last whole vector, from an even pixel, overlaps the one before
        const uint32_t at = (w - uint32_t(n)) & ~1u;
        vectorAt(at);
        x = at + uint32_t(n);
    }
    rgba8888RowC(y + x, c + x, dst + size_t(4) * x, w - x);
}

void Rgb888From420Row(const uint8_t* y, const uint8_t* c, uint8_t* dst, uint32_t w) {
    const D8q d8;
    uint32_t x = 0;
    forChromaPairs(y, c, w, x, [&](VI32 luma, VI32 cr, VI32 cb) {
        rgbaChannels(luma, cr, cb, [&](VI32 r, VI32 g, VI32 b) {
            hn::StoreInterleaved3(hn::DemoteTo(d8, r), hn::DemoteTo(d8, g), hn::DemoteTo(d8, b), d8,
                                  dst + size_t(3) * x);
        });
    });
    rgb888From420RowC(y + x, c + x, dst + size_t(3) * x, w - x);
}

// ---- block-stream pixels from planar bytes

// In 16-bit lanes (at most 256-bit vectors): red and blue take one product
// each, rounded as MulFixedPoint15 rounds ((a b + 2^14) >> 15); green is a
// sum of pair products of (Cb, Cr) in 32-bit lanes, -11276 Cb - 23400 Cr
// + 4437574 (the -255 of cb2 and cr2 and the 2^14 folded in), before the
// shift. The pixels come from planar runs (kPlanar), the same with chroma
// halved across (kHalf: a chroma byte for every two pixels), or straight
// from the row's 8-pixel block rows in H1 MCUs of mcuBytes (kMcus: y at the
// first MCU's luma row, cb at its Cb row, Cr 64 bytes on).
enum JpegSource { kPlanar, kHalf, kMcus };
template <JpegSource kSrc>
HWY_INLINE void JpegRowOf(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dst, uint32_t n,
                          uint32_t mcuBytes = 0) {
    using DU16 = hn::CappedTag<uint16_t, 16>;
    using DI16 = hn::Repartition<int16_t, DU16>;
    using DQ8 = hn::Rebind<uint8_t, DU16>;  // one byte per 16-bit lane
    using VI16 = hn::Vec<DI16>;
    const DI16 d16;
    const hn::Repartition<int32_t, DI16> d32;
    const hn::Repartition<uint8_t, DU16> d8;
    const DQ8 dq;
    const size_t lanes = hn::Lanes(d16);
    const VI16 k255 = hn::Set(d16, 255);
    const auto wG = weightPairs(d16, -11276, -23400);
    const auto startG = hn::Set(d32, 4437574);
    const auto widen = [&](hn::Vec<DQ8> v) { return hn::BitCast(d16, hn::PromoteTo(DU16(), v)); };
    const auto pixels = [&](hn::Vec<DQ8> y8, hn::Vec<DQ8> cb8, hn::Vec<DQ8> cr8, hn::Vec<DQ8>& r8, hn::Vec<DQ8>& g8,
                            hn::Vec<DQ8>& b8) {
        const VI16 luma = widen(y8), cbw = widen(cb8), crw = widen(cr8);
        const VI16 cb2 = hn::Sub(hn::ShiftLeft<1>(cbw), k255), cr2 = hn::Sub(hn::ShiftLeft<1>(crw), k255);
        const VI16 r = hn::Add(luma, hn::MulFixedPoint15(cr2, Weight(d16, 22970)));
        const VI16 b = hn::Add(luma, hn::MulFixedPoint15(cb2, Weight(d16, 29032)));
        const auto gLo = hn::ShiftRight<15>(pairSums(d32, hn::InterleaveLower(d16, cbw, crw), wG, startG));
        const auto gHi = hn::ShiftRight<15>(pairSums(d32, hn::InterleaveUpper(d16, cbw, crw), wG, startG));
        const VI16 g = hn::Add(luma, hn::ReorderDemote2To(d16, gLo, gHi));  // block by block: the lanes' order
        r8 = hn::DemoteTo(dq, r);
        g8 = hn::DemoteTo(dq, g);
        b8 = hn::DemoteTo(dq, b);
    };
    // The block rows of the MCUs of pixels p to p + lanes - 1 (p a multiple of 8), from q's offset in the first MCU.
    const auto blockRows = [&](const uint8_t* q, size_t p) {
        q += p / 8 * size_t(mcuBytes);
        if constexpr (hn::MaxLanes(DQ8()) > 8) {
            const hn::Half<DQ8> d8x8;
            return hn::Combine(dq, hn::LoadU(d8x8, q + mcuBytes), hn::LoadU(d8x8, q));
        } else {
            return hn::LoadU(dq, q);
        }
    };
    uint32_t x = 0;
    for (; x + 2 * lanes <= n; x += uint32_t(2 * lanes)) {
        const auto at = [&](const uint8_t* p, size_t k) { return hn::LoadU(dq, p + x + k); };
        hn::Vec<DQ8> y0, y1, cb0, cb1, cr0, cr1;
        if constexpr (kSrc == kMcus) {
            y0 = blockRows(y, x);
            y1 = blockRows(y, x + lanes);
            cb0 = blockRows(cb, x);
            cb1 = blockRows(cb, x + lanes);
            cr0 = blockRows(cb + 64, x);
            cr1 = blockRows(cb + 64, x + lanes);
        } else if constexpr (kSrc == kHalf) {  // each chroma byte twice
            y0 = at(y, 0);
            y1 = at(y, lanes);
            const auto b = hn::LoadU(dq, cb + x / 2), r = hn::LoadU(dq, cr + x / 2);
            cb0 = hn::InterleaveLower(dq, b, b);
            cb1 = hn::InterleaveUpper(dq, b, b);
            cr0 = hn::InterleaveLower(dq, r, r);
            cr1 = hn::InterleaveUpper(dq, r, r);
        } else {
            y0 = at(y, 0);
            y1 = at(y, lanes);
            cb0 = at(cb, 0);
            cb1 = at(cb, lanes);
            cr0 = at(cr, 0);
            cr1 = at(cr, lanes);
        }
        hn::Vec<DQ8> r0, g0, b0, r1, g1, b1;
        pixels(y0, cb0, cr0, r0, g0, b0);
        pixels(y1, cb1, cr1, r1, g1, b1);
        hn::StoreInterleaved3(hn::Combine(d8, r1, r0), hn::Combine(d8, g1, g0), hn::Combine(d8, b1, b0), d8,
                              dst + size_t(3) * x);
    }
    if constexpr (kSrc == kMcus) {
        const size_t skip = x / 8 * size_t(mcuBytes);  // x is a multiple of 8
        jpegMcuRowC(y + skip, cb + skip, mcuBytes, dst + size_t(3) * x, n - x);
    } else if constexpr (kSrc == kHalf) {
        jpegHalfRowC(y + x, cb + x / 2, cr + x / 2, dst + size_t(3) * x, n - x);
    } else {
        jpegRowC(y + x, cb + x, cr + x, dst + size_t(3) * x, n - x);
    }
}
void JpegRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dst, uint32_t n) {
    JpegRowOf<kPlanar>(y, cb, cr, dst, n);
}
void JpegHalfRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dst, uint32_t n) {
    JpegRowOf<kHalf>(y, cb, cr, dst, n);
}
void JpegMcuRow(const uint8_t* y, const uint8_t* cb, uint32_t mcuBytes, uint8_t* dst, uint32_t n) {
    JpegRowOf<kMcus>(y, cb, nullptr, dst, n, mcuBytes);
}

// ---- HSV: four pixels a block, their bytes picked out into 32-bit lanes.
// The table's entries are divisions: floor((65536 + floor(i / 2)) / i),
// which a float division gives exactly (an inexact quotient lies at least
// 1 / i from an integer, and the division errs by less). The entry of 0 is
// never used: it multiplies 0.

template <class D32>
HWY_INLINE hn::Vec<D32> reciprocal16(D32 d32, hn::Vec<D32> i) {
    const hn::Repartition<float, D32> df;
    const auto num = hn::ConvertTo(df, hn::Add(hn::ShiftRight<1>(i), hn::Set(d32, 65536)));
    return truncToInt(hn::Div(num, hn::ConvertTo(df, i)));
}

void HsvRow(const uint8_t* src, uint8_t* dst, uint32_t w) {
    const DB8 d8;
    const hn::Repartition<int32_t, DB8> d32;
    const size_t n = hn::Lanes(d32);
    alignas(16) static constexpr uint8_t kPick[3][16] = {{0, kZ, kZ, kZ, 3, kZ, kZ, kZ, 6, kZ, kZ, kZ, 9, kZ, kZ, kZ},
                                                         {1, kZ, kZ, kZ, 4, kZ, kZ, kZ, 7, kZ, kZ, kZ, 10, kZ, kZ, kZ},
                                                         {2, kZ, kZ, kZ, 5, kZ, kZ, kZ, 8, kZ, kZ, kZ, 11, kZ, kZ, kZ}};
    alignas(16) static constexpr uint8_t kPut[3][16] = {{0, kZ, kZ, 4, kZ, kZ, 8, kZ, kZ, 12, kZ, kZ, kZ, kZ, kZ, kZ},
                                                        {kZ, 0, kZ, kZ, 4, kZ, kZ, 8, kZ, kZ, 12, kZ, kZ, kZ, kZ, kZ},
                                                        {kZ, kZ, 0, kZ, kZ, 4, kZ, kZ, 8, kZ, kZ, 12, kZ, kZ, kZ, kZ}};
    const hn::Vec<DB8> pick[3] = {hn::LoadDup128(d8, kPick[0]), hn::LoadDup128(d8, kPick[1]),
                                  hn::LoadDup128(d8, kPick[2])};
    const hn::Vec<DB8> put[3] = {hn::LoadDup128(d8, kPut[0]), hn::LoadDup128(d8, kPut[1]), hn::LoadDup128(d8, kPut[2])};
    const auto k6 = hn::Set(d32, 6 * 65536), k2 = hn::Set(d32, 2 * 65536), k4 = hn::Set(d32, 4 * 65536);
    const auto half = hn::Set(d32, 32768);
    uint32_t x = 0;
    // A vector at pixel x reads 3 (x + n) + 4 bytes: 2 pixels to spare.
    for (; x + n + 2 <= w; x += uint32_t(n)) {
        const auto v = loadBlocks(d8, src + size_t(3) * x, 12);
        const auto b0 = hn::BitCast(d32, hn::TableLookupBytesOr0(v, pick[0]));
        const auto b1 = hn::BitCast(d32, hn::TableLookupBytesOr0(v, pick[1]));
        const auto b2 = hn::BitCast(d32, hn::TableLookupBytesOr0(v, pick[2]));
        const auto mx = hn::Max(hn::Max(b0, b1), b2), dd = hn::Sub(mx, hn::Min(hn::Min(b0, b1), b2));
        const auto first = hn::Eq(b0, mx), second = hn::Eq(b1, mx);
        const auto diff = hn::IfThenElse(first, hn::Sub(b1, b2), hn::IfThenElse(second, hn::Sub(b2, b0), hn::Sub(b0, b1)));
        const auto base = hn::IfThenElse(first, hn::IfThenElseZero(hn::Lt(b1, b2), k6), hn::IfThenElse(second, k2, k4));
        const auto h = hn::Add(hn::Mul(diff, reciprocal16(d32, dd)), base);
        const auto hue = hn::ShiftRight<16>(hn::Add(hn::ShiftRight<1>(hn::Mul(h, Weight(d32, 85))), half));
        const auto sat =
            hn::ShiftRight<16>(hn::Add(hn::Mul(hn::Mul(dd, Weight(d32, 255)), reciprocal16(d32, mx)), half));
        // Block j's 12 bytes at 12 j: the low byte of each lane (the hue's as the C row casts it).
        auto out = hn::Or(hn::Or(hn::TableLookupBytesOr0(hn::BitCast(d8, hue), put[0]),
                                 hn::TableLookupBytesOr0(hn::BitCast(d8, sat), put[1])),
                          hn::TableLookupBytesOr0(hn::BitCast(d8, mx), put[2]));
        storeBlocks12(out, dst + size_t(3) * x);
    }
    hsvRowC(src + size_t(3) * x, dst + size_t(3) * x, w - x);
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace orv::color
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv::color {
HWY_EXPORT(GreyRow);
HWY_EXPORT(YCrCbRow);
HWY_EXPORT(SwapRow);
HWY_EXPORT(Rgb565Row);
HWY_EXPORT(Rgba8888Row);
HWY_EXPORT(HsvRow);
HWY_EXPORT(Rgb888From420Row);
HWY_EXPORT(JpegRow);
HWY_EXPORT(JpegHalfRow);
HWY_EXPORT(JpegMcuRow);

void greyRowFast(const uint8_t* src, uint8_t* dst, uint32_t w) { HWY_DYNAMIC_DISPATCH(GreyRow)(src, dst, w); }
void yCrCbRowFast(const uint8_t* src, uint8_t* dst, uint32_t pixels) {
    HWY_DYNAMIC_DISPATCH(YCrCbRow)(src, dst, pixels);
}
void swapRowFast(const uint8_t* src, uint8_t* dst, uint32_t pairs) { HWY_DYNAMIC_DISPATCH(SwapRow)(src, dst, pairs); }
void rgb565RowFast(const uint8_t* y, const uint8_t* c, uint8_t* dst, uint32_t w) {
    HWY_DYNAMIC_DISPATCH(Rgb565Row)(y, c, dst, w);
}
void rgba8888RowFast(const uint8_t* y, const uint8_t* c, uint8_t* dst, uint32_t w) {
    HWY_DYNAMIC_DISPATCH(Rgba8888Row)(y, c, dst, w);
}
void hsvRowFast(const uint8_t* src, uint8_t* dst, uint32_t w) { HWY_DYNAMIC_DISPATCH(HsvRow)(src, dst, w); }
void jpegRowFast(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dst, uint32_t n) {
    HWY_DYNAMIC_DISPATCH(JpegRow)(y, cb, cr, dst, n);
}
void jpegHalfRowFast(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dst, uint32_t n) {
    HWY_DYNAMIC_DISPATCH(JpegHalfRow)(y, cb, cr, dst, n);
}
void jpegMcuRowFast(const uint8_t* y, const uint8_t* cb, uint32_t mcuBytes, uint8_t* dst, uint32_t n) {
    HWY_DYNAMIC_DISPATCH(JpegMcuRow)(y, cb, mcuBytes, dst, n);
}
void rgb888From420RowFast(const uint8_t* y, const uint8_t* c, uint8_t* dst, uint32_t w) {
    HWY_DYNAMIC_DISPATCH(Rgb888From420Row)(y, c, dst, w);
}
}  // namespace orv::color
#endif
