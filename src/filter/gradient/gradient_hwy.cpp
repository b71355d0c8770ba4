// Gradient kernels, dispatched per CPU: the 3x3 derivative sums of three
// rows in 16-bit lanes, finished as each output wants, and the exported
// kernels built on them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#undef HWY_TARGET_INCLUDE
// Forms the derivatives a vector of pixels at a time with Highway and defines the exported kernels
// on top. foreach_target.h includes this source again for each CPU target, while the part under
// HWY_ONCE is built once and picks a target at run time. A call goes from an exported kernel
// through gradientRows to GradientRowsImpl, which turns operator, output and layout into template
// arguments; Rows then walks the interior, forming sums and storing them. Rows narrower than one
// vector fall back to gradientC. Float images take a separate path through SobelRowsF32Impl.
#define HWY_TARGET_INCLUDE "filter/gradient/gradient_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "filter/gradient/gradient.h"
#include "orvik/filter/sobel.h"  // the edge image's row kernels, defined here
#include "orv_elementwise.h"

// Code between this and HWY_AFTER_NAMESPACE is compiled with the instruction set of the current
// target. Vector code placed outside the two would lack it.
HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The 16-bit lanes the sums of an output are formed in: half vectors for
// float outputs, which widen each lane to 32 bits.
template <GradOut O>
using SumTag = std::conditional_t<O == GradOut::F32 || O == GradOut::F32Eighth, hn::Rebind<int16_t, hn::ScalableTag<float>>,
                       hn::ScalableTag<int16_t>>;

// Widens unsigned bytes to 16-bit lanes. It reads just Lanes(d) bytes, at any alignment, which the
// bounds in Rows depend on.
template <class D>
HWY_INLINE hn::Vec<D> Load8(D d, const uint8_t* p) {
    // Rebind keeps the lane count and changes the element type, so one byte is loaded for each
    // 16-bit lane.
    const hn::Rebind<uint8_t, D> d8;
    return hn::PromoteTo(d, hn::LoadU(d8, p));
}

// The sums of the Lanes(d) pixels from column x of the middle row m (rows
// t above and b below): columns x-1 .. x+Lanes(d) are read.
template <GradOp Op, class D>
HWY_INLINE void Sums(D d, const uint8_t* t, const uint8_t* m, const uint8_t* b, size_t x, hn::Vec<D>& gx,
                     hn::Vec<D>& gy) {
    if constexpr (Op == GradOp::Central) {
        // Widened bytes differ by at most 255, so the signed 16-bit lanes cannot overflow.
        gx = hn::Sub(Load8(d, m + x + 1), Load8(d, m + x - 1));
        gy = hn::Sub(Load8(d, b + x), Load8(d, t + x));
    } else {
        // The eight neighbours are loaded once and serve both sums. The centre pixel has weight
        // zero in both and is not needed.
        const auto tl = Load8(d, t + x - 1), tc = Load8(d, t + x), tr = Load8(d, t + x + 1);
        const auto bl = Load8(d, b + x - 1), bc = Load8(d, b + x), br = Load8(d, b + x + 1);
        const auto ml = Load8(d, m + x - 1), mr = Load8(d, m + x + 1);
        // Differences of below minus above, for the left, centre and right columns; only gy uses
        // them.
        const auto dl = hn::Sub(bl, tl), dc = hn::Sub(bc, tc), dr = hn::Sub(br, tr);
        if constexpr (Op == GradOp::Sobel) {
            // The column sums t + 2m + b right minus left; the row
            // differences weighted 1, 2, 1 across.
            gx = hn::Add(hn::Sub(hn::Add(tr, br), hn::Add(tl, bl)), hn::ShiftLeft<1>(hn::Sub(mr, ml)));
            gy = hn::Add(hn::Add(dl, dr), hn::ShiftLeft<1>(dc));
        } else {
            // The largest sum is 3 * 510 + 10 * 255 = 4080, so 16-bit products and additions lose
            // nothing.
            const auto three = hn::Set(d, 3), ten = hn::Set(d, 10);
            gx = hn::Add(hn::Mul(three, hn::Sub(hn::Add(tr, br), hn::Add(tl, bl))), hn::Mul(ten, hn::Sub(mr, ml)));
            gy = hn::Add(hn::Mul(three, hn::Add(dl, dr)), hn::Mul(ten, dc));
        }
    }
}

template <GradOut O, class D, class DF>
HWY_INLINE hn::Vec<DF> ToFloat(D /*d*/, DF df, hn::Vec<D> v) {
    // Each 16-bit lane is sign-extended to 32 bits for the conversion. That is why the float
    // outputs form their sums in half vectors: one of those fills one float vector.
    const hn::Rebind<int32_t, DF> d32;
    const auto f = hn::ConvertTo(df, hn::PromoteTo(d32, v));
    // Both the small integers and the factor are exact in a float, so the values equal those of
    // the C form.
    if constexpr (O == GradOut::F32Eighth) return hn::Mul(f, hn::Set(df, 0.125f));
    return f;
}

// Stores the Lanes(d) pixels from column x: pairs from out + 2 (x - 1)
// elements, or elements x of the planes (a null plane is not written).
template <GradOut O, bool Interleaved, class D>
HWY_INLINE void Store(D d, hn::Vec<D> gx, hn::Vec<D> gy, size_t x, uint8_t* dx, uint8_t* dy) {
    if constexpr (O == GradOut::EdgeU8) {
        const hn::Rebind<uint8_t, D> d8;
        // |gx| + |gy| is at most 2040 for Sobel and fits the lane. DemoteTo saturates, which does
        // the work of the C form's minimum with 255: 200 + 100 is stored as 255.
        hn::StoreU(hn::DemoteTo(d8, hn::Add(hn::Abs(gx), hn::Abs(gy))), d8, dx + x);
    } else if constexpr (O == GradOut::F32 || O == GradOut::F32Eighth) {
        const hn::Rebind<float, D> df;
        const auto fx = ToFloat<O>(d, df, gx), fy = ToFloat<O>(d, df, gy);
        if constexpr (Interleaved) {
            // Column 1 maps to element 0, so the pairs have no border gap. One call writes 2 *
            // Lanes(d) floats, dx before dy.
            hn::StoreInterleaved2(fx, fy, df, reinterpret_cast<float*>(dx) + 2 * (x - 1));
        } else {
            if (dx) hn::StoreU(fx, df, reinterpret_cast<float*>(dx) + x);
            if (dy) hn::StoreU(fy, df, reinterpret_cast<float*>(dy) + x);
        }
    } else {
        if constexpr (O == GradOut::S16Shift3 || O == GradOut::S8Shift3) {
            // On signed lanes this shift is arithmetic, as in the C form: -1020 becomes -128.
            gx = hn::ShiftRight<3>(gx);
            gy = hn::ShiftRight<3>(gy);
        }
        if constexpr (O == GradOut::S8Shift3) {
            const hn::Rebind<int8_t, D> d8;
            // Sobel values lie in -128 .. 127 after the shift, so the saturation of DemoteTo
            // changes nothing and the bytes equal the C form's plain cast.
            if (dx) hn::StoreU(hn::DemoteTo(d8, gx), d8, reinterpret_cast<int8_t*>(dx) + x);
            if (dy) hn::StoreU(hn::DemoteTo(d8, gy), d8, reinterpret_cast<int8_t*>(dy) + x);
        } else if constexpr (Interleaved) {
            hn::StoreInterleaved2(gx, gy, d, reinterpret_cast<int16_t*>(dx) + 2 * (x - 1));
        } else {
            if (dx) hn::StoreU(gx, d, reinterpret_cast<int16_t*>(dx) + x);
            if (dy) hn::StoreU(gy, d, reinterpret_cast<int16_t*>(dy) + x);
        }
    }
}

template <GradOp Op, GradOut O, bool Interleaved>
void Rows(const GradKind& k, const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dx,
          uint8_t* dy, uint32_t stride) {
    // The tag decides how many pixels a step covers: with 128-bit vectors, 8 for integer outputs
    // and 4 for float ones.
    const SumTag<O> d;
    const size_t n = hn::Lanes(d);
    // Rows narrower than one vector of pixels: the C form.
    if (width - 2 < n) {
        // Widths below 3 have been turned away by GradientRowsImpl, so the unsigned width - 2 did
        // not wrap. The arguments go on unchanged, since gradientC places rows and columns in the
        // same way.
        gradientC(k, src, width, rows, srcStride, dx, dy, stride);
        return;
    }
    const size_t end = width - 1;  // one past the last interior pixel
    for (uint32_t y = 1; y + 1 < rows; ++y) {
        const uint8_t* m = src + size_t(y) * srcStride;
        // The rows above and below exist because y runs from 1 to rows - 2.
        const uint8_t* t = m - srcStride;
        const uint8_t* b = m + srcStride;
        // A null plane has to stay null for every row. With an offset added it would pass the test
        // in Store and be written to.
        uint8_t* ox = dx ? dx + size_t(y - 1) * stride : nullptr;
        // Pairs go out through dx alone, so dy is ignored for them.
        uint8_t* oy = !Interleaved && dy ? dy + size_t(y - 1) * stride : nullptr;
        hn::Vec<SumTag<O>> gx, gy;
        size_t x = 1;
        // With width 20 and n = 8, end is 19 and full vectors start at 1 and 9, covering columns 1
        // .. 16. The condition also keeps the read of column x + n at or before the last column,
        // width - 1.
        for (; x + n <= end; x += n) {
            Sums<Op>(d, t, m, b, x, gx, gy);
            Store<O, Interleaved>(d, gx, gy, x, ox, oy);
        }
        // The last vector ends at the last interior pixel, overlapping the
        // previous one.
        if (x < end) {
            // In that example the final vector starts at 11 and covers 11 .. 18. Columns stored
            // twice get the same value, as both come from the source; an output overlapping the
            // source would break this.
            Sums<Op>(d, t, m, b, end - n, gx, gy);
            Store<O, Interleaved>(d, gx, gy, end - n, ox, oy);
        }
    }
}

template <GradOp Op, GradOut O>
void RowsLayout(const GradKind& k, const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride,
                uint8_t* dx, uint8_t* dy, uint32_t stride) {
    // The edge image and the s8 output have no pair form, so they go to the planar kernel whatever
    // the flag says, just as in gradientC.
    if (k.interleaved && O != GradOut::EdgeU8 && O != GradOut::S8Shift3)
        Rows<Op, O, true>(k, src, width, rows, srcStride, dx, dy, stride);
    else
        Rows<Op, O, false>(k, src, width, rows, srcStride, dx, dy, stride);
}

template <GradOp Op>
void RowsOp(const GradKind& k, const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dx,
            uint8_t* dy, uint32_t stride) {
    // Each case selects a separately compiled kernel, so the inner loops carry no test of the
    // output kind. An output without a case here would write nothing.
    switch (k.out) {
    case GradOut::S16: return RowsLayout<Op, GradOut::S16>(k, src, width, rows, srcStride, dx, dy, stride);
    case GradOut::S16Shift3: return RowsLayout<Op, GradOut::S16Shift3>(k, src, width, rows, srcStride, dx, dy, stride);
    case GradOut::S8Shift3: return RowsLayout<Op, GradOut::S8Shift3>(k, src, width, rows, srcStride, dx, dy, stride);
    case GradOut::F32: return RowsLayout<Op, GradOut::F32>(k, src, width, rows, srcStride, dx, dy, stride);
    case GradOut::F32Eighth: return RowsLayout<Op, GradOut::F32Eighth>(k, src, width, rows, srcStride, dx, dy, stride);
    case GradOut::EdgeU8: return RowsLayout<Op, GradOut::EdgeU8>(k, src, width, rows, srcStride, dx, dy, stride);
    }
}

void GradientRowsImpl(const GradKind& k, const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride,
                      uint8_t* dx, uint8_t* dy, uint32_t stride) {
    // This check must come before Rows, which subtracts 2 from the width in unsigned arithmetic.
    if (width < 3 || rows < 3) return;
    // Rounding here covers all the kernels below. Callers that have already rounded the stride
    // lose nothing, as a second rounding changes nothing.
    stride -= stride % gradOutBytes(k.out);
    switch (k.op) {
    case GradOp::Central: return RowsOp<GradOp::Central>(k, src, width, rows, srcStride, dx, dy, stride);
    case GradOp::Sobel: return RowsOp<GradOp::Sobel>(k, src, width, rows, srcStride, dx, dy, stride);
    case GradOp::Scharr: return RowsOp<GradOp::Scharr>(k, src, width, rows, srcStride, dx, dy, stride);
    }
}

// ---- Sobel of a float image ----

inline float At(const uint8_t* row, size_t x) { return loadAt<float>(row + 4 * x); }

// One pixel in the kernel's rounding order.
inline void SobelF32Pixel(const uint8_t* t, const uint8_t* m, const uint8_t* b, size_t x, float* ox, float* oy) {
    // s smooths column c down the three rows and d is its difference below minus above. For 1, 2,
    // 3 from top to bottom, s = 8 and d = 2.
    auto s = [&](size_t c) { return std::fma(At(m, c), 2.0f, At(t, c)) + At(b, c); };
    auto d = [&](size_t c) { return At(b, c) - At(t, c); };
    // Columns are smoothed first and subtracted afterwards, whereas sobelF32C subtracts first, so
    // dx can differ between the two in its last bits.
    storeAt<float>(reinterpret_cast<uint8_t*>(ox + x), (s(x + 1) - s(x - 1)) * 0.125f);
    storeAt<float>(reinterpret_cast<uint8_t*>(oy + x), (std::fma(d(x), 2.0f, d(x - 1)) + d(x + 1)) * 0.125f);
}

void SobelRowsF32Impl(const float* src, uint32_t width, uint32_t rows, uint32_t srcStride, float* dx, float* dy,
                      uint32_t stride) {
    if (width < 3 || rows < 3) return;
    // Strides are in bytes. Cutting them to whole floats lets the row pointers be used as float
    // pointers below.
    srcStride -= srcStride % 4;
    stride -= stride % 4;
    const size_t end = width - 1;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(src);
    for (uint32_t y = 1; y + 1 < rows; ++y) {
        const uint8_t* m = base + size_t(y) * srcStride;
        const uint8_t* t = m - srcStride;
        const uint8_t* b = m + srcStride;
        // Output row 0 holds source row 1; the exported caller has already moved the planes on by
        // one stride.
        float* ox = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(dx) + size_t(y - 1) * stride);
        float* oy = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(dy) + size_t(y - 1) * stride);
        size_t x = 1;
#if HWY_NATIVE_FMA
        // Targets without native fused multiply-add skip this block and compute each pixel with
        // std::fma further down.
        const hn::ScalableTag<float> d;
        const size_t n = hn::Lanes(d);
        // Fused multiply-adds on every lane, as std::fma gives them.
        const float* tf = reinterpret_cast<const float*>(t);
        const float* mf = reinterpret_cast<const float*>(m);
        const float* bf = reinterpret_cast<const float*>(b);
        const auto two = hn::Set(d, 2.0f), eighth = hn::Set(d, 0.125f);
        // Handles the n pixels from column c and reads columns c - 1 .. c + n, so c + n must not
        // pass width - 1.
        auto pixels = [&](size_t c) {
            auto s = [&](size_t o) { return hn::Add(hn::MulAdd(hn::LoadU(d, mf + o), two, hn::LoadU(d, tf + o)), hn::LoadU(d, bf + o)); };
            auto dd = [&](size_t o) { return hn::Sub(hn::LoadU(d, bf + o), hn::LoadU(d, tf + o)); };
            // The order of operations is that of SobelF32Pixel, lane by lane. The two must change
            // together, or results would depend on row width and CPU.
            hn::StoreU(hn::Mul(hn::Sub(s(c + 1), s(c - 1)), eighth), d, ox + c);
            hn::StoreU(hn::Mul(hn::Add(hn::MulAdd(dd(c), two, dd(c - 1)), dd(c + 1)), eighth), d, oy + c);
        };
        // end - 1 is the number of interior pixels; a row with fewer than n is left to the scalar
        // loop.
        if (end - 1 >= n) {
            for (; x + n <= end; x += n) pixels(x);
            // With width 12 and n = 8, end is 11: the first vector covers columns 1 .. 8 and this
            // one starts at 3 to finish at 10, overlapping instead of reading past the row.
            if (x < end) pixels(end - n);
            // Marks the row as finished, so that the scalar loop has nothing left to do.
            x = end;
        }
#endif
        // Takes whole rows only: those shorter than a vector, or every row on a target without
        // native fused multiply-add.
        for (; x < end; ++x) SobelF32Pixel(t, m, b, x, ox, oy);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
// Builds the table of per-target versions that HWY_DYNAMIC_DISPATCH looks up, so it stands in the
// namespace around HWY_NAMESPACE and is compiled once.
HWY_EXPORT(GradientRowsImpl);
HWY_EXPORT(SobelRowsF32Impl);

void gradientRows(const GradKind& k, const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride,
                  uint8_t* dx, uint8_t* dy, uint32_t stride) {
    // Calls the version for the best target that this CPU supports among those compiled.
    HWY_DYNAMIC_DISPATCH(GradientRowsImpl)(k, src, width, rows, srcStride, dx, dy, stride);
}

void sobelRowsF32(const float* src, uint32_t width, uint32_t rows, uint32_t srcStride, float* dx, float* dy,
                  uint32_t stride) {
    HWY_DYNAMIC_DISPATCH(SobelRowsF32Impl)(src, width, rows, srcStride, dx, dy, stride);
}

namespace {

// An exported kernel over `rows` source rows: pairs at out (output row 1),
// or planes whose row 1 is one stride past their start. The kernels with
// integer outputs take a source stride of 0 as the width, the float ones
// use it as given.
inline uint32_t kernelSrcStride(const GradKind& k, uint32_t ss, uint32_t w) {
    // The conditional applies to the whole chain of ors: a stride of 0 with width 640 becomes 640
    // for an s16 output but stays 0 for a float one.
    return ss || k.out == GradOut::F32 || k.out == GradOut::F32Eighth ? ss : w;
}
void pairsKernel(const GradKind& k, const uint8_t* src, uint32_t w, uint32_t rows, uint32_t ss, void* out,
                 uint32_t stride) {
    if (!src || !out || w < 3 || rows < 3) return;
    // dy is null because both derivatives go to out, and no stride is added because pairs begin
    // with output row 1.
    gradientRows(k, src, w, rows, kernelSrcStride(k, ss, w), static_cast<uint8_t*>(out), nullptr, stride);
}
void planesKernel(const GradKind& k, const uint8_t* src, uint32_t w, uint32_t rows, uint32_t ss, void* dx, void* dy,
                  uint32_t stride) {
    if (!src || !dx || !dy || w < 3 || rows < 3) return;
    // Rounding comes before the offset, so the skipped row is as long as the others: a stride of
    // 1003 with float elements puts row y at y * 1000.
    stride -= stride % gradOutBytes(k.out);
    // The row kernel writes source row 1 at the pointer it gets, so one stride is added to line
    // plane rows up with source rows. Row 0 is not written.
    gradientRows(k, src, w, rows, kernelSrcStride(k, ss, w), static_cast<uint8_t*>(dx) + stride,
                 static_cast<uint8_t*>(dy) + stride, stride);
}

constexpr GradKind kEdge{GradOp::Sobel, GradOut::EdgeU8, false};
constexpr GradKind kSobelRaw{GradOp::Sobel, GradOut::S16, false};

// The unnormalised Sobel planes of `rows` rows: both, or the one given.
void sobelRawRows(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, int16_t* dx, int16_t* dy,
                  uint32_t dstStride) {
    // Here dx and dy point at the output of source row 1, with no stride added, unlike in
    // planesKernel. The sums are neither shifted nor scaled and stay within 1020 in magnitude.
    gradientRows(kSobelRaw, src, width, rows, srcStride, reinterpret_cast<uint8_t*>(dx),
                 reinterpret_cast<uint8_t*>(dy), dstStride);
}

}  // namespace
}  // namespace orv

using orv::GradKind;
using orv::GradOp;
using orv::GradOut;

// The exported kernels of one output (pairs) or two planes: name, element
// type, operator and output. The float-output kernels use srcStride as
// given.
#define ORV_PAIRS_KERNEL(name, T, op, out)                                                                  \
    ORVIK_API void name(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, T* gradients, \
                        uint32_t gradStride) {                                                              \
        orv::pairsKernel({GradOp::op, GradOut::out, true}, src, width, height, srcStride, gradients, gradStride); \
    }
// T must be the element type that out stands for. The planes pass on as void pointers and the
// element size comes from out alone, so a mismatch would still compile and write elements of the
// wrong size.
#define ORV_PLANES_KERNEL(name, T, op, out)                                                                     \
    ORVIK_API void name(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, T* dx, T* dy,    \
                        uint32_t dxyStride) {                                                                   \
        orv::planesKernel({GradOp::op, GradOut::out, false}, src, width, height, srcStride, dx, dy, dxyStride); \
    }

// Among the 16-bit Sobel kernels, those with _v3 in the name store the raw sums and the others
// store them shifted right by 3.
ORV_PAIRS_KERNEL(GradientSobelInterleaveds16Z, int16_t, Sobel, S16Shift3)
ORV_PAIRS_KERNEL(GradientSobelInterleaveds16_v3Z, int16_t, Sobel, S16)
ORV_PAIRS_KERNEL(GradientScharrInterleaveds16Z, int16_t, Scharr, S16)
ORV_PAIRS_KERNEL(GradientSobelInterleavedf32Z, float, Sobel, F32Eighth)
ORV_PAIRS_KERNEL(ImageGradientInterleaveds16Z, int16_t, Central, S16)
ORV_PAIRS_KERNEL(ImageGradientInterleavedf32Z, float, Central, F32)
ORV_PLANES_KERNEL(GradientSobelPlanars16Z, int16_t, Sobel, S16Shift3)
ORV_PLANES_KERNEL(GradientSobelPlanars16_v3Z, int16_t, Sobel, S16)
ORV_PLANES_KERNEL(GradientSobelPlanars8Z, int8_t, Sobel, S8Shift3)
ORV_PLANES_KERNEL(GradientSobelPlanarf32Z, float, Sobel, F32Eighth)
ORV_PLANES_KERNEL(ImageGradientPlanarf32Z, float, Central, F32)
ORV_PLANES_KERNEL(ImageGradientPlanars16Z, int16_t, Central, S16)

ORVIK_API void GradientSobelPlanarf32f32Z(const float* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                          float* dx, float* dy, uint32_t dxyStride) {
    if (!src || !dx || !dy || width < 3 || height < 3) return;
    // Start offset and row step both use this rounded stride, so plane row y lines up with source
    // row y.
    const uint32_t ds = dxyStride - dxyStride % 4;
    orv::sobelRowsF32(src, width, height, srcStride, reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(dx) + ds),
                      reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(dy) + ds), ds);
}

// ---- the Sobel edge image's row kernels ----

ORVIK_API void sobelPer2Row_Algn(const uint8_t* center, uint32_t srcStride, uint32_t width, uint8_t* dst,
                                 uint32_t dstStride, uint32_t /*vlen*/, uint32_t /*unused*/) {
    if (!center || !dst || width < 3) return;
    // center is the second of four source rows, so the window starts one row earlier. The call
    // writes two rows: the one for center at dst and the next one dstStride further on.
    orv::gradientRows(orv::kEdge, center - srcStride, width, 4, srcStride, dst, nullptr, dstStride);
}
ORVIK_API void sobel_v2(const uint8_t* src, uint32_t width, uint32_t numSrcRows, uint32_t srcStride, uint8_t* dst,
                        uint32_t dstStride) {
    if (!src || !dst) return;
    // numSrcRows rows give numSrcRows - 2 edge rows from dst on. Widths and row counts below 3 are
    // turned away in GradientRowsImpl.
    orv::gradientRows(orv::kEdge, src, width, numSrcRows, srcStride, dst, nullptr, dstStride);
}
ORVIK_API void sobel3x3s16(const uint8_t* src, uint32_t width, uint32_t numSrcRows, uint32_t srcStride, int16_t* dx,
                           int16_t* dy, uint32_t dstStride) {
    // Both planes are required here; the two variants below each compute one.
    if (src && dx && dy) orv::sobelRawRows(src, width, numSrcRows, srcStride, dx, dy, dstStride);
}
ORVIK_API void sobel3x3s16_dx(const uint8_t* src, uint32_t width, uint32_t numSrcRows, uint32_t srcStride,
                              int16_t* dx, int16_t* /*dy*/, uint32_t dstStride) {
    // The null dy keeps that plane from being stored; its argument is accepted but ignored.
    if (src && dx) orv::sobelRawRows(src, width, numSrcRows, srcStride, dx, nullptr, dstStride);
}
ORVIK_API void sobel3x3s16_dy(const uint8_t* src, uint32_t width, uint32_t numSrcRows, uint32_t srcStride,
                              int16_t* /*dx*/, int16_t* dy, uint32_t dstStride) {
    // dx is ignored even when it is given, and only dy is tested and written.
    if (src && dy) orv::sobelRawRows(src, width, numSrcRows, srcStride, nullptr, dy, dstStride);
}
#endif
