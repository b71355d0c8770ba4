// Vector row functions of channel combination and extraction, dispatched per
// CPU.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/channel/channel_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "arith/channel/channel.h"
#include "orv_rowloop-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// One interleaved pixel of kN bytes: the row loop steps the interleaved row
// by whole pixels while it steps the planes by bytes.
template <size_t kN>
struct Pixel {
    uint8_t c[kN];
};

// Lanes pixels of kN planes, interleaved.
template <size_t kN>
struct CombineOp {
    hn::ScalableTag<uint8_t> d;
    size_t lanes() const { return hn::Lanes(d); }
    template <class... P>
    HWY_INLINE void operator()(Pixel<kN>* out, const P*... in) const {
        uint8_t* o = out->c;
        if constexpr (kN == 2) {
            hn::StoreInterleaved2(hn::LoadU(d, in)..., d, o);
        } else if constexpr (kN == 3) {
            hn::StoreInterleaved3(hn::LoadU(d, in)..., d, o);
        } else {
            hn::StoreInterleaved4(hn::LoadU(d, in)..., d, o);
        }
    }
};

void CombineRow(uint32_t n, const uint8_t* const* s, uint8_t* dst, uint32_t width) {
    switch (n) {
    case 2: return RowLoop(width, CombineOp<2>{}, reinterpret_cast<Pixel<2>*>(dst), s[0], s[1]);
    case 3: return RowLoop(width, CombineOp<3>{}, reinterpret_cast<Pixel<3>*>(dst), s[0], s[1], s[2]);
    default: return RowLoop(width, CombineOp<4>{}, reinterpret_cast<Pixel<4>*>(dst), s[0], s[1], s[2], s[3]);
    }
}

// The first byte of each of Lanes pixels of kStep bytes.
template <size_t kStep>
struct EveryStepOp {
    hn::ScalableTag<uint8_t> d;
    size_t lanes() const { return hn::Lanes(d); }
    HWY_INLINE void operator()(uint8_t* out, const Pixel<kStep>* in) const {
        const uint8_t* p = in->c;
        hn::Vec<decltype(d)> v0, v1, v2, v3;
        if constexpr (kStep == 2) {
            hn::LoadInterleaved2(d, p, v0, v1);
        } else if constexpr (kStep == 3) {
            hn::LoadInterleaved3(d, p, v0, v1, v2);
        } else {
            hn::LoadInterleaved4(d, p, v0, v1, v2, v3);
        }
        hn::StoreU(v0, d, out);
    }
};

// The row's last sample is its last valid byte: the row loop takes the
// samples before it as whole pixels, the last one is copied alone.
template <size_t kStep>
void extractRowN(const uint8_t* src, uint8_t* dst, uint32_t width) {
    RowLoop(width - 1, EveryStepOp<kStep>{}, dst, reinterpret_cast<const Pixel<kStep>*>(src));
    dst[width - 1] = src[size_t(width - 1) * kStep];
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
    const uint8_t* src[] = {src1, src2};
    orv::combineRow(2, src, dst, width);
}
#endif
