// Valid s16 convolution: bands of output row pairs through the block kernel,
// the rest by plain loops.

#include "filter/corr/corr.h"
#include "orv_kit.h"
#include "orv_log.h"

ORV_LOG_FILE("orvikFilterZ");

namespace orv {
namespace {

constexpr uint32_t kValidChunk = 80;  // output rows per chunk

// The checks and the bands of the valid convolution: pairs of output rows
// through the block kernel on whole groups of 4 columns, the rest by plain
// loops; one output row on the caller's thread.
void convValids16(const char* name, const int16_t* src1, uint32_t src1Width, uint32_t src1Height, uint32_t src1Stride,
                  const int16_t* src2, uint32_t src2Width, uint32_t src2Height, uint32_t src2Stride, int32_t* dst,
                  uint32_t dstStride) {
    // Each plane at its own size: the image, the kernel, then the output.
    if (!checkPlanes(name, src1Width, src1Height, {{src1, &src1Stride, 2}}, Strides::WholeElements)) return;
    ORV_CHECK(src2Width <= src1Width, name);
    if (!checkPlanes(name, src2Width, src2Height, {{src2, &src2Stride, 2}}, Strides::WholeElements)) return;
    ORV_CHECK(src2Height <= src1Height, name);
    const uint32_t outW = src1Width - src2Width + 1, outH = src1Height - src2Height + 1;
    if (!checkPlanes(name, outW, outH, {{dst, &dstStride, 4}}, Strides::WholeElements)) return;
    // Plain loops: output rows [y0, y1) of columns [x0, outW).
    auto plain = [&](uint32_t y0, uint32_t y1, uint32_t x0) {
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < outW; ++x) {
                uint32_t sum = 0;
                for (uint32_t i = 0; i < src2Height; ++i) {
                    const int16_t* a = rowAt(src1, y + i, src1Stride) + x;
                    const int16_t* k = rowAt(src2, src2Height - 1 - i, src2Stride);
                    for (uint32_t j = 0; j < src2Width; ++j)
                        sum += uint32_t(int32_t(a[j])) * uint32_t(int32_t(k[src2Width - 1 - j]));
                }
                rowAt(dst, y, dstStride)[x] = int32_t(sum);
            }
    };
    if (outH == 1) {
        plain(0, 1, 0);
        return;
    }
    runBands(BandPlan::pool(kOrvLogFile, outH, kValidChunk), [&](const Band& b) {
        const uint32_t pairs = b.count / 2 * 2, cols = outW >= 4 ? outW / 4 * 4 : 0;
        if (cols && pairs)
            ConvValids16(rowAt(src1, b.first, src1Stride), src1Width, src1Stride, src2, src2Width, src2Height,
                         src2Stride, rowAt(dst, b.first, dstStride), dstStride, outW, pairs);
        plain(b.first, b.first + pairs, cols);
        plain(b.first + pairs, b.first + b.count, 0);
    });
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvConvValids16(const int16_t* src1, uint32_t src1Width, uint32_t src1Height, uint32_t src1Stride,
                               const int16_t* src2, uint32_t src2Width, uint32_t src2Height, uint32_t src2Stride,
                               int32_t* dst, uint32_t dstStride) {
    static const char kName[] = "orvConvValids16";
    ORV_LOG_RT(1, "%s:src1=%p, src1Width=%d, src1Height=%d, src1Stride=%d, src2=%p, src2Width=%d, src2Height=%d, "
                  "src2Stride=%d",
               kName, static_cast<const void*>(src1), src1Width, src1Height, src1Stride, static_cast<const void*>(src2),
               src2Width, src2Height, src2Stride);
    ORV_LOG_RT(1, "%s:dst=%p, dstStride=%d", kName, static_cast<void*>(dst), dstStride);
    convValids16(kName, src1, src1Width, src1Height, src1Stride, src2, src2Width, src2Height, src2Stride, dst,
                 dstStride);
}

}  // extern "C"
