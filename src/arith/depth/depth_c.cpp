// Depth conversion and table lookup: the scalar-unit depth kernels and the
// plain lookup loop.
#include <algorithm>
#include <cstddef>

#include "orv_elementwise.h"
#include "orvik/arith/depth.h"

namespace orv {
namespace {

// d = op(s) over `rows` rows of `n` elements (any alignment).
template <class S, class D, class Op>
void unaryRows(const void* src, uint32_t n, uint32_t rows, uint32_t srcStride, void* dst, uint32_t dstStride, Op op) {
    // Strides count bytes, not elements, hence the byte pointers. Each element is loaded before
    // its result is stored, and bytes between the end of a row and the next stride are left alone.
    const uint8_t* ps = bytes(src);
    uint8_t* pd = bytes(dst);
    for (uint32_t y = 0; y < rows; ++y, ps += srcStride, pd += dstStride)
        for (uint32_t x = 0; x < n; ++x) storeAt<D>(pd + x * sizeof(D), op(loadAt<S>(ps + x * sizeof(S))));
}

// Shifts past these give the same values (saturation, or the sign).
inline uint32_t widenShift(uint32_t shift) { return std::min(shift, 16u); }
// An int16_t shifted right by 15 is already 0 or -1, so -300 >> 15 = -1 stands for any larger
// shift. The clamp also avoids shifts of 32 or more, which are undefined on int.
inline uint32_t narrowShift(uint32_t shift) { return std::min(shift, 15u); }

}  // namespace
}  // namespace orv

extern "C" ORVIK_API void ConvertDepthu8s16(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                            int16_t* dst, uint32_t dstStride, uint32_t shift) {
    const uint32_t k = orv::widenShift(shift);
    // The shift is done in 32 bits, where even 255 << 16 fits, and capped afterwards: 127 << 8 =
    // 32512 is kept, 128 << 8 = 32768 becomes 32767. Zero stays zero at every shift.
    orv::unaryRows<uint8_t, int16_t>(src, width, height, srcStride, dst, dstStride,
                                     [k](uint8_t x) { return int16_t(std::min(uint32_t(x) << k, 32767u)); });
}

extern "C" ORVIK_API void ConvertDepths16u8_sat(const int16_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                                uint8_t* dst, uint32_t dstStride, uint32_t shift) {
    const uint32_t k = orv::narrowShift(shift);
    // The clamp follows the shift: with k = 2, 1500 gives 375 and then 255, and -300 gives -75 and
    // then 0.
    orv::unaryRows<int16_t, uint8_t>(src, width, height, srcStride, dst, dstStride,
                                     [k](int16_t x) { return uint8_t(std::clamp(x >> k, 0, 255)); });
}

extern "C" ORVIK_API void ConvertDepths16u8_wrap(const int16_t* src, uint32_t width, uint32_t height,
                                                 uint32_t srcStride, uint8_t* dst, uint32_t dstStride, uint32_t shift) {
    const uint32_t k = orv::narrowShift(shift);
    // The cast keeps the value modulo 256: with k = 2, 1500 gives 375 and then 119, and -300 gives
    // -75 and then 181.
    orv::unaryRows<int16_t, uint8_t>(src, width, height, srcStride, dst, dstStride,
                                     [k](int16_t x) { return uint8_t(x >> k); });
}

// Looks up byte by byte without any checks, so strides must already be filled in; a zero source
// stride would read the first row again for each output row. The vector file calls it as the row
// loop of its scalar target.
extern "C" ORVIK_API orvStatus orvTableLookupu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                 uint32_t srcStride, const uint8_t* lut, uint8_t* dst,
                                                 uint32_t dstStride) {
    for (uint32_t y = 0; y < srcHeight; ++y) {
        const uint8_t* s = src + size_t(y) * srcStride;
        uint8_t* d = dst + size_t(y) * dstStride;
        for (uint32_t x = 0; x < srcWidth; ++x) d[x] = lut[s[x]];
    }
    return ORV_SUCCESS;
}
