// The table lookup's vector rows, dispatched per CPU. AVX-512 VBMI looks up
// a whole vector in the 256-byte table with two 128-byte permutes; other
// targets select among sixteen 16-byte shuffles by the index's high nibble.
//
// The VBMI target is built only on request, before any Highway header.
#ifndef HWY_WANT_AVX3_DL
#define HWY_WANT_AVX3_DL
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/depth/depth_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "orv_bytelut-inl.h"
#include "orv_rowloop-inl.h"
#include "orvik/arith/depth.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_AVX3_DL

// out = lut[in], 64 bytes per call: the table's two 128-byte halves each
// looked up by the low 7 bits of the index, bit 7 choosing between them.
struct LookupOp {
    hn::Full512<uint8_t> d;
    __m512i t0, t1, t2, t3;  // table bytes 0..63, 64..127, 128..191, 192..255
    explicit LookupOp(const uint8_t* lut)
        : t0(hn::LoadU(d, lut).raw), t1(hn::LoadU(d, lut + 64).raw), t2(hn::LoadU(d, lut + 128).raw),
          t3(hn::LoadU(d, lut + 192).raw) {}
    size_t lanes() const { return 64; }
    HWY_INLINE void operator()(uint8_t* out, const uint8_t* in) const {
        const __m512i idx = hn::LoadU(d, in).raw;
        const __m512i low = _mm512_permutex2var_epi8(t0, idx, t1);
        const __m512i high = _mm512_permutex2var_epi8(t2, idx, t3);
        const __m512i v = _mm512_mask_blend_epi8(_mm512_movepi8_mask(idx), low, high);
        hn::StoreU(hn::Vec512<uint8_t>{v}, d, out);
    }
};

#elif HWY_TARGET != HWY_SCALAR

// out = lut[in] through the frame's sixteen shuffles and tree of blends.
struct LookupOp {
    ByteTables<1> t;
    explicit LookupOp(const uint8_t* lut) : t(&lut) {}
    size_t lanes() const { return t.lanes(); }
    HWY_INLINE void operator()(uint8_t* out, const uint8_t* in) const {
        hn::Vec<ByteTables<1>::D> v[1];
        t.Lookup(hn::LoadU(t.d, in), v);
        hn::StoreU(v[0], t.d, out);
    }
};

#endif

void TableLookupRows(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                     const uint8_t* lut, uint32_t dstStride) {
#if HWY_TARGET == HWY_SCALAR
    orvTableLookupu8C(src, width, rows, srcStride, lut, dst, dstStride);
#else
    const LookupOp op(lut);
    for (uint32_t y = 0; y < rows; ++y)
        RowLoop(width, op, dst + size_t(y) * dstStride, src + size_t(y) * srcStride);
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(TableLookupRows);
}  // namespace orv

// Any width, any alignment: exactly the rows' bytes are read and written.
extern "C" ORVIK_API void TableLookup(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                      uint8_t* dst, const uint8_t* lut, uint32_t dstStride) {
    HWY_DYNAMIC_DISPATCH(orv::TableLookupRows)(src, width, height, srcStride, dst, lut, dstStride);
}
#endif  // HWY_ONCE
