// Vector kernels of the two-channel interleave and deinterleave, dispatched
// per CPU, on the frame's row loop (whole vectors, then a staged tail), so
// nothing outside the rows is read or written. On this host the scalar-unit
// kernels and the shared row routines run the same code: it needs no
// alignment.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/interleave/interleave_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "arith/interleave/interleave.h"
#include "orv_rowloop-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// One pixel pair of the interleaved row: the row loop's element type on the
// interleaved side, so both sides advance by the same pixel index.
template <class T>
struct Pair {
    T v[2];
};

// out pixel i = (a[i], b[i]).
template <class T>
struct InterleaveOp {
    hn::ScalableTag<T> d;
    size_t lanes() const { return hn::Lanes(d); }
    HWY_INLINE void operator()(Pair<T>* out, const T* a, const T* b) const {
        hn::StoreInterleaved2(hn::LoadU(d, a), hn::LoadU(d, b), d, reinterpret_cast<T*>(out));
    }
};

// out0[i], out1[i] = the two channels of pixel i.
struct DeinterleaveOp {
    hn::ScalableTag<uint8_t> d;
    size_t lanes() const { return hn::Lanes(d); }
    HWY_INLINE void operator()(uint8_t* out0, uint8_t* out1, const Pair<uint8_t>* in) const {
        hn::Vec<decltype(d)> c0, c1;
        hn::LoadInterleaved2(d, reinterpret_cast<const uint8_t*>(in), c0, c1);
        hn::StoreU(c0, d, out0);
        hn::StoreU(c1, d, out1);
    }
};

template <class T>
HWY_INLINE void InterleaveRow(const T* a, const T* b, size_t n, T* out) {
    RowLoop(n, InterleaveOp<T>{}, reinterpret_cast<Pair<T>*>(out), a, b);
}

void InterleaveRowU8(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* out) { InterleaveRow(a, b, n, out); }
void InterleaveRowS16(const int16_t* a, const int16_t* b, uint32_t n, int16_t* out) { InterleaveRow(a, b, n, out); }

void InterleaveRows(const uint8_t* src0, const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src0Stride,
                    uint32_t src1Stride, uint8_t* dst, uint32_t dstStride) {
    for (uint32_t y = 0; y < height; ++y)
        InterleaveRow(src0 + size_t(y) * src0Stride, src1 + size_t(y) * src1Stride, width, dst + size_t(y) * dstStride);
}

// One pass writing both planes.
void DeinterleaveRow(const uint8_t* src, uint32_t n, uint8_t* dst0, uint8_t* dst1) {
    RowLoop2(n, DeinterleaveOp{}, dst0, dst1, reinterpret_cast<const Pair<uint8_t>*>(src));
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {

HWY_EXPORT(InterleaveRowU8);
HWY_EXPORT(InterleaveRowS16);
HWY_EXPORT(InterleaveRows);
HWY_EXPORT(DeinterleaveRow);

void interleaveRowu8(uint8_t* dst, uint32_t n, const uint8_t* src0, const uint8_t* src1) {
    HWY_DYNAMIC_DISPATCH(InterleaveRowU8)(src0, src1, n, dst);
}

void deinterleaveRowu8(const uint8_t* src, uint32_t n, uint8_t* dst0, uint8_t* dst1) {
    HWY_DYNAMIC_DISPATCH(DeinterleaveRow)(src, n, dst0, dst1);
}

void interleaveRows16(const int16_t* even, const int16_t* odd, uint32_t n, int16_t* dst) {
    HWY_DYNAMIC_DISPATCH(InterleaveRowS16)(even, odd, n, dst);
}

}  // namespace orv

extern "C" {

ORVIK_API void Interleaveu8_wmu(const uint8_t* src0, const uint8_t* src1, uint32_t width, uint32_t height,
                                uint32_t src0Stride, uint32_t src1Stride, uint8_t* dst, uint32_t dstStride,
                                uint32_t vlen) {
    (void)vlen;  // native vectors whatever the held length
    HWY_DYNAMIC_DISPATCH(orv::InterleaveRows)(src0, src1, width, height, src0Stride, src1Stride, dst, dstStride);
}

ORVIK_API void Interleaveu8C(const uint8_t* src0, const uint8_t* src1, uint32_t width, uint32_t height,
                             uint32_t src0Stride, uint32_t src1Stride, uint8_t* dst, uint32_t dstStride) {
    HWY_DYNAMIC_DISPATCH(orv::InterleaveRows)(src0, src1, width, height, src0Stride, src1Stride, dst, dstStride);
}

ORVIK_API void Deinterleaveu8_wmu(const uint8_t* src, uint32_t n, uint8_t* dst0, uint8_t* dst1) {
    HWY_DYNAMIC_DISPATCH(orv::DeinterleaveRow)(src, n, dst0, dst1);
}

ORVIK_API void Deinterleaveu8(const uint8_t* src, uint32_t n, uint8_t* dst0, uint8_t* dst1) {
    HWY_DYNAMIC_DISPATCH(orv::DeinterleaveRow)(src, n, dst0, dst1);
}

}  // extern "C"
#endif  // HWY_ONCE
