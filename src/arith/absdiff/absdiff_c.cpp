// Reference forms of the absolute differences.
#include "arith/absdiff/absdiff.h"
#include "orv_elementwise.h"

using orv::AbsDiffOp;

extern "C" {

ORVIK_API void orvAbsDiffu8C(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t height,
                             uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    orv::binaryRows<uint8_t>(src1, src2, width, height, srcStride, srcStride, dst, dstStride, AbsDiffOp{});
}
ORVIK_API void orvAbsDiffs32C(const int32_t* src1, const int32_t* src2, uint32_t width, uint32_t height,
                              uint32_t srcStride, int32_t* dst, uint32_t dstStride) {
    orv::binaryRows<int32_t>(src1, src2, width, height, srcStride, srcStride, dst, dstStride, AbsDiffOp{});
}
ORVIK_API void orvAbsDifff32C(const float* src1, const float* src2, uint32_t width, uint32_t height,
                              uint32_t srcStride, float* dst, uint32_t dstStride) {
    orv::binaryRows<float>(src1, src2, width, height, srcStride, srcStride, dst, dstStride, AbsDiffOp{});
}

#define ORV_ABSDIFF_VALUE_C(name, T, ch, ...)                                                              \
    ORVIK_API void name(const T* src, __VA_ARGS__, uint32_t width, uint32_t height, uint32_t srcStride, T* dst, \
                        uint32_t dstStride)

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
