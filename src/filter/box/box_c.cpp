// Box filters: the C forms, pixel by pixel from the definition; the float
// filter's row kernel, band driver and reference.
#include <cstddef>
#include <cstring>

#include "filter/box/box.h"
#include "orv_check.h"
#include "orv_elementwise.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"

ORV_LOG_FILE("orvikSmoothZ");

namespace orv {

void boxFilterC(uint32_t n, const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                uint32_t dstStride, Edge edge, uint8_t value) {
    const int64_t r = n / 2;
    const uint32_t k = boxRecip(n);
    // The window's sum is that of the column sums of its columns (a column
    // outside the image: n fill values); along a row the window slides by
    // one column entering and one leaving, whatever the edge rule maps them
    // to, so a pixel costs two column sums rather than n * n taps.
    const uint8_t* rows[kMaxBoxC];
    for (uint32_t y = 0; y < height; ++y) {
        uint32_t inside = 0, fill = 0;
        for (int64_t j = -r; j <= r; ++j) {
            const int64_t yy = edgeIndex(int64_t(y) + j, height, edge);
            if (yy < 0) fill += value;
            else rows[inside++] = src + size_t(yy) * srcStride;
        }
        auto column = [&](int64_t x) -> uint32_t {
            const int64_t xx = edgeIndex(x, width, edge);
            if (xx < 0) return n * uint32_t(value);
            uint32_t c = fill;
            for (uint32_t m = 0; m < inside; ++m) c += rows[m][xx];
            return c;
        };
        uint32_t s = 0;
        for (int64_t i = -r; i <= r; ++i) s += column(i);
        uint8_t* d = dst + size_t(y) * dstStride;
        for (uint32_t x = 0; x < width; ++x) {
            d[x] = uint8_t((s * k + 32768) >> 16);
            s += column(int64_t(x) + r + 1) - column(int64_t(x) - r);
        }
    }
}

namespace {

// M output rows at once from M rows of column sums (independent chains, one
// row's arithmetic exactly that of BoxFilterNxNf32_asm): the first window
// of columns 0 .. right as two interleaved partial sums, then the running
// sum, adding the entering column sum and taking away the leaving one.
template <int M>
void horizontalRows(const float* const* acc, float* const* out, uint32_t width, uint32_t right, float scale,
                    uint32_t left) {
    float s[M];
    for (int m = 0; m < M; ++m) {
        const float* a = acc[m];
        if (right == 0) {
            s[m] = a[0];
        } else {
            float even = a[0], odd = a[1];
            for (uint32_t i = 2; i <= right; ++i) (i & 1 ? odd : even) += a[i];
            s[m] = even + odd;
        }
        out[m][0] = s[m] * scale;
    }
    uint32_t x = 1;
    for (; x <= left; ++x)
        for (int m = 0; m < M; ++m) {
            s[m] += acc[m][x + right];
            out[m][x] = s[m] * scale;
        }
    for (; x + right < width; ++x)
        for (int m = 0; m < M; ++m) {
            s[m] += acc[m][x + right] - acc[m][x - left - 1];
            out[m][x] = s[m] * scale;
        }
    for (; x < width; ++x)
        for (int m = 0; m < M; ++m) {
            s[m] -= acc[m][x - left - 1];
            out[m][x] = s[m] * scale;
        }
}

inline const float* fRow(const float* base, int64_t y, uint32_t stride) { return rowAt(base, uint32_t(y), stride); }
inline float* fRow(float* base, int64_t y, uint32_t stride) { return rowAt(base, uint32_t(y), stride); }

// Rows of column sums held at once by boxFloatRows.
constexpr int kFloatRowsAtOnce = 4;

}  // namespace

void boxFloatRows(const float* src, uint32_t width, uint32_t height, uint32_t srcStride, uint32_t n, float* dst,
                  uint32_t dstStride, uint32_t first, uint32_t count, float* acc) {
    const uint32_t left = n / 2, right = n - 1 - left;
    const float scale = 1.0f / float(uint64_t(n) * n);
    const size_t len = boxColumnSumsLen(width);
    // The window of row `first`: its first row copied, the others added.
    const int64_t r0 = int64_t(first) - left < 0 ? 0 : int64_t(first) - left;
    const int64_t r1 = int64_t(first) + right >= int64_t(height) ? int64_t(height) - 1 : int64_t(first) + right;
    std::memcpy(acc, fRow(src, r0, srcStride), size_t(width) * sizeof(float));
    if (r1 > r0) box_NxNf32_tmp_sum(fRow(src, r0 + 1, srcStride), acc, srcStride, width, uint32_t(r1 - r0));
    for (uint32_t y = first; y < first + count;) {
        const int m = int(first + count - y < uint32_t(kFloatRowsAtOnce) ? first + count - y : kFloatRowsAtOnce);
        const float* rows[kFloatRowsAtOnce];
        float* outs[kFloatRowsAtOnce];
        for (int j = 0; j < m; ++j) {
            float* a = acc + size_t(j) * len;
            if (j) {
                // Row y + j's sums from row y + j - 1's.
                std::memcpy(a, a - len, size_t(width) * sizeof(float));
                const int64_t yy = int64_t(y) + j;
                const int64_t in = yy + right, out = yy - left - 1;
                const bool enters = in < int64_t(height), leaves = out >= 0;
                if (enters && leaves) box_NxNf32_tmp_prep(fRow(src, in, srcStride), fRow(src, out, srcStride), a, width);
                else if (enters) box_NxNf32_tmp_sum(fRow(src, in, srcStride), a, srcStride, width, 1);
                else if (leaves) box_NxNf32_tmp_diff(fRow(src, out, srcStride), a, width);
            }
            rows[j] = a;
            outs[j] = fRow(dst, y + j, dstStride);
        }
        switch (m) {
        case 4: horizontalRows<4>(rows, outs, width, right, scale, left); break;
        case 3: horizontalRows<3>(rows, outs, width, right, scale, left); break;
        case 2: horizontalRows<2>(rows, outs, width, right, scale, left); break;
        default: horizontalRows<1>(rows, outs, width, right, scale, left); break;
        }
        y += uint32_t(m);
        if (y < first + count) {
            // The next group continues from the last row's sums.
            float* last = acc + size_t(m - 1) * len;
            if (m > 1) std::memcpy(acc, last, size_t(width) * sizeof(float));
            const int64_t in = int64_t(y) + right, out = int64_t(y) - left - 1;
            const bool enters = in < int64_t(height), leaves = out >= 0;
            if (enters && leaves) box_NxNf32_tmp_prep(fRow(src, in, srcStride), fRow(src, out, srcStride), acc, width);
            else if (enters) box_NxNf32_tmp_sum(fRow(src, in, srcStride), acc, srcStride, width, 1);
            else if (leaves) box_NxNf32_tmp_diff(fRow(src, out, srcStride), acc, width);
        }
    }
}

}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void BoxFilterNxNf32_asm(const float* acc, float* dst, uint32_t width, uint32_t k, float scale, uint32_t r) {
    const float* a[1] = {acc};
    float* o[1] = {dst};
    horizontalRows<1>(a, o, width, k, scale, r);
}

}  // extern "C"

namespace orv {

bool boxMeansF32C(const float* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint32_t N, float* dst,
                  uint32_t dstStride) {
    if (!checkPlanes("orvBoxFilterNxNf32C", srcWidth, srcHeight, {{src, &srcStride, 4}, {dst, &dstStride, 4}}))
        return false;
    ORV_CHECK(N && srcHeight >= N && srcWidth >= N, "orvBoxFilterNxNf32C", false);
    const uint64_t bytes = uint64_t(srcWidth) * srcHeight * sizeof(float);
    ORV_CHECK(bytes <= UINT32_MAX, "orvBoxFilterNxNf32C", false);
    ScopedBlock block(uint32_t(bytes), 16);
    ORV_CHECK(block, "orvBoxFilterNxNf32C", false);
    float* t = reinterpret_cast<float*>(block.get());
    const uint32_t r = N / 2, k = N - 1 - r, w = srcWidth, h = srcHeight;
    const float scale = 1.0f / float(uint64_t(N) * N);
    // One line of `len` values at `step` apart: its window sums in four phases.
    auto line = [&](auto at, auto put, uint32_t len) {
        float s = 0.0f;
        for (uint32_t i = 0; i <= k && i < len; ++i) s = s + at(i);
        put(0, s);
        uint32_t x = 1;
        for (; x <= r && x < len; ++x) {
            if (x + k < len) s = s + at(x + k);
            put(x, s);
        }
        for (; x + k < len; ++x) {
            s = s + (at(x + k) - at(x - r - 1));
            put(x, s);
        }
        for (; x < len; ++x) {
            s = s - at(x - r - 1);
            put(x, s);
        }
    };
    // Rows of the caller's images may lie at any byte: elements are copied.
    const uint8_t* s8 = reinterpret_cast<const uint8_t*>(src);
    uint8_t* d8 = reinterpret_cast<uint8_t*>(dst);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = s8 + size_t(y) * srcStride;
        float* out = t + size_t(y) * w;
        line([&](uint32_t i) { return loadAt<float>(row + size_t(i) * 4); }, [&](uint32_t x, float s) { out[x] = s; },
             w);
    }
    for (uint32_t x = 0; x < w; ++x)
        line([&](uint32_t i) { return t[size_t(i) * w + x]; },
             [&](uint32_t y, float s) { storeAt<float>(d8 + size_t(y) * dstStride + size_t(x) * 4, scale * s); }, h);
    return true;
}

}  // namespace orv

extern "C" {

ORVIK_API void orvBoxFilterNxNf32C(const float* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                   uint32_t N, float* dst, uint32_t dstStride) {
    boxMeansF32C(src, srcWidth, srcHeight, srcStride, N, dst, dstStride);
}

}  // extern "C"
