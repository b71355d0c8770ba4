// Vector row functions of channel combination and extraction, dispatched per
// CPU.
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/channel/channel_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "arith/channel/channel.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// One group of Lanes pixels of kN planes, interleaved into kN * Lanes bytes.
template <size_t kN, class D>
HWY_INLINE void combineGroup(D d, const uint8_t* const* s, size_t x, uint8_t* out) {
    if constexpr (kN == 2) {
        hn::StoreInterleaved2(hn::LoadU(d, s[0] + x), hn::LoadU(d, s[1] + x), d, out);
    } else if constexpr (kN == 3) {
        hn::StoreInterleaved3(hn::LoadU(d, s[0] + x), hn::LoadU(d, s[1] + x), hn::LoadU(d, s[2] + x), d, out);
    } else {
        hn::StoreInterleaved4(hn::LoadU(d, s[0] + x), hn::LoadU(d, s[1] + x), hn::LoadU(d, s[2] + x),
                              hn::LoadU(d, s[3] + x), d, out);
    }
}

template <size_t kN>
void combineRowN(const uint8_t* const* s, uint8_t* dst, size_t width) {
    const hn::ScalableTag<uint8_t> d;
    const size_t n = hn::Lanes(d);
    size_t x = 0;
    for (; x + n <= width; x += n) combineGroup<kN>(d, s, x, dst + kN * x);
    if (x < width) {
        // The tail through zeroed stack rows: nothing outside the rows is touched.
        const size_t m = width - x;
        HWY_ALIGN uint8_t t[kN][HWY_MAX_BYTES] = {};
        HWY_ALIGN uint8_t out[kN * HWY_MAX_BYTES];
        const uint8_t* ts[kN];
        for (size_t c = 0; c < kN; ++c) {
            std::memcpy(t[c], s[c] + x, m);
            ts[c] = t[c];
        }
        combineGroup<kN>(d, ts, 0, out);
        std::memcpy(dst + kN * x, out, kN * m);
    }
}

void CombineRow(uint32_t n, const uint8_t* const* src, uint8_t* dst, uint32_t width) {
    switch (n) {
    case 2: return combineRowN<2>(src, dst, width);
    case 3: return combineRowN<3>(src, dst, width);
    default: return combineRowN<4>(src, dst, width);
    }
}

// Lanes samples, kStep bytes apart, from kStep * Lanes bytes.
template <size_t kStep, class D>
HWY_INLINE hn::Vec<D> everyStep(D d, const uint8_t* p) {
    hn::Vec<D> v0, v1, v2, v3;
    if constexpr (kStep == 2) {
        hn::LoadInterleaved2(d, p, v0, v1);
    } else if constexpr (kStep == 3) {
        hn::LoadInterleaved3(d, p, v0, v1, v2);
    } else {
        hn::LoadInterleaved4(d, p, v0, v1, v2, v3);
    }
    return v0;
}

template <size_t kStep>
void extractRowN(const uint8_t* src, uint8_t* dst, size_t width) {
    const hn::ScalableTag<uint8_t> d;
    const size_t n = hn::Lanes(d);
    // A group reads kStep * n bytes, but the row's last sample is its last
    // valid byte: whole groups stop short of it, the tail goes through a copy.
    size_t x = 0;
    for (; x + n < width; x += n) hn::StoreU(everyStep<kStep>(d, src + kStep * x), d, dst + x);
    const size_t m = width - x;
    HWY_ALIGN uint8_t t[kStep * HWY_MAX_BYTES] = {};
    HWY_ALIGN uint8_t out[HWY_MAX_BYTES];
    std::memcpy(t, src + kStep * x, kStep * (m - 1) + 1);
    hn::Store(everyStep<kStep>(d, t), d, out);
    std::memcpy(dst + x, out, m);
}

void ExtractRow(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t step) {
    if (!width) return;
    switch (step) {
    case 2: return extractRowN<2>(src, dst, width);
    case 3: return extractRowN<3>(src, dst, width);
    case 4: return extractRowN<4>(src, dst, width);
    default:
        for (uint32_t i = 0; i < width; ++i) dst[i] = src[size_t(i) * step];
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(CombineRow);
HWY_EXPORT(ExtractRow);

void combineRow(uint32_t n, const uint8_t* const* src, uint8_t* dst, uint32_t width) {
    HWY_DYNAMIC_DISPATCH(CombineRow)(n, src, dst, width);
}
void extractRow(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t step) {
    HWY_DYNAMIC_DISPATCH(ExtractRow)(src, dst, width, step);
}
}  // namespace orv

extern "C" ORVIK_API void channelCombine2PlaneZAligned_wmu_asm(const uint8_t* src1, const uint8_t* src2,
                                                              uint32_t width, uint32_t src1Stride, uint8_t* dst,
                                                              uint32_t VLEN) {
    (void)src1Stride;
    (void)VLEN;
    const uint8_t* src[] = {src1, src2};
    orv::combineRow(2, src, dst, width);
}
#endif
