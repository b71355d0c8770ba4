// Box filters: the C form, pixel by pixel from the definition.
#include <cstddef>

#include "filter/box/box.h"

namespace orv {

void boxFilterC(uint32_t n, const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                uint32_t dstStride, Edge edge, uint8_t value) {
    const int64_t r = n / 2;
    const uint32_t k = boxRecip(n);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t s = 0;
            for (int64_t j = -r; j <= r; ++j)
                for (int64_t i = -r; i <= r; ++i) {
                    const int64_t yy = edgeIndex(int64_t(y) + j, height, edge);
                    const int64_t xx = edgeIndex(int64_t(x) + i, width, edge);
                    s += yy < 0 || xx < 0 ? value : src[size_t(yy) * srcStride + size_t(xx)];
                }
            dst[size_t(y) * dstStride + x] = uint8_t((s * k + 32768) >> 16);
        }
}

}  // namespace orv
