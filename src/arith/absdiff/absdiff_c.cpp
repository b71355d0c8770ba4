// Absolute difference: the reference forms and the scalar-unit row kernels.
#include "arith/absdiff/absdiff.h"
#include "orv_elementwise.h"

using orv::AbsDiffOp;

extern "C" {

// Computes per-element absolute differences of two images, or of an image and one constant per
// channel, by two routes that share AbsDiffOp's results. The exported C functions walk whole
// images through binaryRows or valueRows and do no checks or tracing of their own. The row kernels
// below handle a single row; the RowOp tables in absdiff.cpp hold them next to a C form, so both
// must give equal results for the same pixels. Kernels read the width, and the constants where
// there are any, from RowArgs.
ORVIK_API void orvAbsDiffu8C(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t height,
                             uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    orv::binaryRows<uint8_t>(src1, src2, width, height, srcStride, srcStride, dst, dstStride, AbsDiffOp{});
}
// Differences wrap modulo 2^32 instead of saturating: 2000000000 against -2000000000 leaves
// -294967296 in 32 bits, so the result is 294967296. The single srcStride serves both sources.
ORVIK_API void orvAbsDiffs32C(const int32_t* src1, const int32_t* src2, uint32_t width, uint32_t height,
                              uint32_t srcStride, int32_t* dst, uint32_t dstStride) {
    orv::binaryRows<int32_t>(src1, src2, width, height, srcStride, srcStride, dst, dstStride, AbsDiffOp{});
}
// The sign bit of a - b is cleared rather than compared, so a NaN difference stays NaN.
ORVIK_API void orvAbsDifff32C(const float* src1, const float* src2, uint32_t width, uint32_t height,
                              uint32_t srcStride, float* dst, uint32_t dstStride) {
    orv::binaryRows<float>(src1, src2, width, height, srcStride, srcStride, dst, dstStride, AbsDiffOp{});
}

// The channel values are the variadic part because their number differs per function. Bodies
// depend on the parameter names spelled here, such as src, width and dstStride, so renaming one
// breaks every use.
#define ORV_ABSDIFF_VALUE_C(name, T, ch, ...)                                                              \
    ORVIK_API void name(const T* src, __VA_ARGS__, uint32_t width, uint32_t height, uint32_t srcStride, T* dst, \
                        uint32_t dstStride)

// The value is put in an array because valueRows takes a pointer to one value per channel, here
// with a channel count of 1.
ORV_ABSDIFF_VALUE_C(orvAbsDiffVu8C, uint8_t, 1, uint8_t v1) {
    const uint8_t v[] = {v1};
    orv::valueRows<uint8_t>(src, v, 1, width, height, srcStride, dst, dstStride, AbsDiffOp{});
}
ORV_ABSDIFF_VALUE_C(orvAbsDiffVs32C, int32_t, 1, int32_t v1) {
    const int32_t v[] = {v1};
    orv::valueRows<int32_t>(src, v, 1, width, height, srcStride, dst, dstStride, AbsDiffOp{});
}
ORV_ABSDIFF_VALUE_C(orvAbsDiffVf32C, float, 1, float v1) {
    const float v[] = {v1};
    orv::valueRows<float>(src, v, 1, width, height, srcStride, dst, dstStride, AbsDiffOp{});
}
// The array order is the channel order: v1 meets the first element of each pixel and v4 the last.
// The count passed to valueRows must equal the array's length.
ORV_ABSDIFF_VALUE_C(orvAbsDiffVc4u8C, uint8_t, 4, uint8_t v1, uint8_t v2, uint8_t v3, uint8_t v4) {
    const uint8_t v[] = {v1, v2, v3, v4};
    orv::valueRows<uint8_t>(src, v, 4, width, height, srcStride, dst, dstStride, AbsDiffOp{});
}
ORV_ABSDIFF_VALUE_C(orvAbsDiffVc4s32C, int32_t, 4, int32_t v1, int32_t v2, int32_t v3, int32_t v4) {
    const int32_t v[] = {v1, v2, v3, v4};
    orv::valueRows<int32_t>(src, v, 4, width, height, srcStride, dst, dstStride, AbsDiffOp{});
}
ORV_ABSDIFF_VALUE_C(orvAbsDiffVc4f32C, float, 4, float v1, float v2, float v3, float v4) {
    const float v[] = {v1, v2, v3, v4};
    orv::valueRows<float>(src, v, 4, width, height, srcStride, dst, dstStride, AbsDiffOp{});
}
ORV_ABSDIFF_VALUE_C(orvAbsDiffVc3u8C, uint8_t, 3, uint8_t v1, uint8_t v2, uint8_t v3) {
    const uint8_t v[] = {v1, v2, v3};
    orv::valueRows<uint8_t>(src, v, 3, width, height, srcStride, dst, dstStride, AbsDiffOp{});
}
ORV_ABSDIFF_VALUE_C(orvAbsDiffVc3s32C, int32_t, 3, int32_t v1, int32_t v2, int32_t v3) {
    const int32_t v[] = {v1, v2, v3};
    orv::valueRows<int32_t>(src, v, 3, width, height, srcStride, dst, dstStride, AbsDiffOp{});
}
ORV_ABSDIFF_VALUE_C(orvAbsDiffVc3f32C, float, 3, float v1, float v2, float v3) {
    const float v[] = {v1, v2, v3};
    orv::valueRows<float>(src, v, 3, width, height, srcStride, dst, dstStride, AbsDiffOp{});
}

}

namespace orv {
namespace {

// Row pointers travel as bytes so that kernels of all element types share one signature; the cast
// back needs a row address suitably aligned for T.
template <class T>
const T* elems(const uint8_t* p) { return reinterpret_cast<const T*>(p); }
template <class T>
T* elems(uint8_t* p) { return reinterpret_cast<T*>(p); }

// One row of pixels of Ch channels against the values: blocks of Step
// elements with the channel values continuing their pattern across blocks,
// then element by element.
template <class T, uint32_t Step, uint32_t Ch>
void valueRow(const RowArgs& a, const uint8_t* const* src, uint8_t* dst) {
    const T* values = static_cast<const T*>(a.params);
    // Step * Ch elements is a length that both the block size and the channel count divide, so the
    // pattern can wrap there without losing its channel phase.
    constexpr uint32_t kPeriod = Step * Ch;
    T pattern[kPeriod];
    for (uint32_t i = 0; i < kPeriod; ++i) pattern[i] = values[i % Ch];
    const AbsDiffOp op;
    const T* s = elems<T>(src[0]);
    T* d = elems<T>(dst);
    // Counts elements, not pixels: 9 pixels of 3 channels give n = 27.
    const uint32_t n = a.width * Ch;
    uint32_t x = 0;
    // The offset o keeps constants in step with channels when Step is no multiple of Ch. With Step
    // 8 and Ch 3 it runs 0, 8, 16, 0: element 8 is channel 2, and pattern[8] is values[2].
    // Restarting at 0 for each block would pair it with values[0].
    for (uint32_t o = 0; x + Step <= n; x += Step, o = o + Step == kPeriod ? 0 : o + Step)
        for (uint32_t k = 0; k < Step; ++k) d[x + k] = op(s[x + k], pattern[o + k]);
    // Takes what is left after the last full block, or the whole row if n is below Step. Since x
    // counts from the row start, x % Ch is still the channel: for n = 27 and Step 8, elements 24
    // to 26 use values 0, 1 and 2.
    for (; x < n; ++x) d[x] = op(s[x], values[x % Ch]);
}

// One channel: the host's vector row against the value.
template <class T>
void valueRow1(const RowArgs& a, const uint8_t* const* src, uint8_t* dst) {
    absDiffValueRow(elems<T>(src[0]), *static_cast<const T*>(a.params), a.width, elems<T>(dst));
}

}  // namespace

void AbsDiffu8ZAligned(const RowArgs& a, const uint8_t* const* src, uint8_t* dst) {
    // Stride and vector length are passed as 0 because the routine handles one row and reads
    // neither.
    AbsDiffu8ZAligned_wmu_asm(src[0], src[1], a.width, 0, dst, 0);
}
void AbsDiffs32ZAligned(const RowArgs& a, const uint8_t* const* src, uint8_t* dst) {
    absDiffRowS32(elems<int32_t>(src[0]), elems<int32_t>(src[1]), a.width, elems<int32_t>(dst));
}
void AbsDifff32Row(const RowArgs& a, const uint8_t* const* src, uint8_t* dst) {
    absDiffRowF32(elems<float>(src[0]), elems<float>(src[1]), a.width, elems<float>(dst));
}

// The value kernels: one channel on the host's vector row, more on the
// pattern row per type, block step and channels.
void AbsDiffVu8Aligned(const RowArgs& a, const uint8_t* const* s, uint8_t* d) { valueRow1<uint8_t>(a, s, d); }
void AbsDiffVc3u8Aligned(const RowArgs& a, const uint8_t* const* s, uint8_t* d) { valueRow<uint8_t, 8, 3>(a, s, d); }
void AbsDiffVc4u8Aligned(const RowArgs& a, const uint8_t* const* s, uint8_t* d) { valueRow<uint8_t, 16, 4>(a, s, d); }
void AbsDiffVs32Aligned(const RowArgs& a, const uint8_t* const* s, uint8_t* d) { valueRow1<int32_t>(a, s, d); }
void AbsDiffVc3s32Aligned(const RowArgs& a, const uint8_t* const* s, uint8_t* d) { valueRow<int32_t, 8, 3>(a, s, d); }
void AbsDiffVc4s32Aligned(const RowArgs& a, const uint8_t* const* s, uint8_t* d) { valueRow<int32_t, 8, 4>(a, s, d); }
void AbsDiffVf32Aligned(const RowArgs& a, const uint8_t* const* s, uint8_t* d) { valueRow1<float>(a, s, d); }
// Step equals Ch here and in the four-channel float kernel, so each block is one pixel and the
// tail loop has nothing to do.
void AbsDiffVc3f32Aligned(const RowArgs& a, const uint8_t* const* s, uint8_t* d) { valueRow<float, 3, 3>(a, s, d); }
void AbsDiffVc4f32Aligned(const RowArgs& a, const uint8_t* const* s, uint8_t* d) { valueRow<float, 4, 4>(a, s, d); }

}  // namespace orv
