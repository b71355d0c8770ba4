// The 8x8 cosine transform: the inverse kernel's table, the factorised
// blocks of the C forms and the C forms.
#include <algorithm>
#include <cstddef>

#include "arith/dct/dct.h"
#include "orv_elementwise.h"

// Lists one sample position x across the eight frequencies, so the table below is the transpose of
// kBasis: entry 8 * x + u holds kBasis[u][x]. Entry 1 is kBasis[1][0] = 11363, while entry 8 is
// kBasis[0][1] = 8192. The inverse kernel indexes its table in this order.
#define ORV_DCT_COLUMN(x)                                                                           \
    orv::dct::kBasis[0][x], orv::dct::kBasis[1][x], orv::dct::kBasis[2][x], orv::dct::kBasis[3][x], \
        orv::dct::kBasis[4][x], orv::dct::kBasis[5][x], orv::dct::kBasis[6][x], orv::dct::kBasis[7][x]
extern "C" ORVIK_API const int16_t idct8x8BasisTab[64] = {ORV_DCT_COLUMN(0), ORV_DCT_COLUMN(1), ORV_DCT_COLUMN(2),
                                                          ORV_DCT_COLUMN(3), ORV_DCT_COLUMN(4), ORV_DCT_COLUMN(5),
                                                          ORV_DCT_COLUMN(6), ORV_DCT_COLUMN(7)};
#undef ORV_DCT_COLUMN

namespace orv {
namespace dct {
namespace {

// Divides by 2^n, rounding to nearest with halves going up: descale(3, 1) is 2 and descale(-3, 1)
// is -1. n must be at least 1, since the rounding term shifts by n - 1.
inline int64_t descale(int64_t v, int n) { return (v + (int64_t(1) << (n - 1))) >> n; }

// One forward 8-point transform (the accurate integer DCT of the JPEG
// reference software): the unscaled outputs, outputs 0 and 4 as plain sums.
void forward8(const int64_t* p, int64_t* out) {
    // Sums of mirrored samples feed the even outputs, differences the odd ones.
    const int64_t t0 = p[0] + p[7], t1 = p[1] + p[6], t2 = p[2] + p[5], t3 = p[3] + p[4];
    const int64_t t4 = p[3] - p[4], t5 = p[2] - p[5], t6 = p[1] - p[6], t7 = p[0] - p[7];
    const int64_t t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
    // These two lack the factor 8192 that the other six outputs carry, so callers must scale them
    // separately.
    out[0] = t10 + t11;
    out[4] = t10 - t11;
    const int64_t z = (t12 + t13) * 4433;
    out[2] = z + 6270 * t13;
    out[6] = z - 15137 * t12;
    // The shared products multiply out to the kBasis rows: t7 enters out[1] with 12299 - 7373 -
    // 3196 + 9633 = 11363. Changing one constant alters several outputs.
    const int64_t z1 = -7373 * (t4 + t7), z2 = -20995 * (t5 + t6), z3 = -16069 * (t4 + t6), z4 = -3196 * (t5 + t7),
                  z5 = 9633 * (t4 + t5 + t6 + t7);
    out[7] = 2446 * t4 + z1 + z3 + z5;
    out[5] = 16819 * t5 + z2 + z4 + z5;
    out[3] = 25172 * t6 + z2 + z3 + z5;
    out[1] = 12299 * t7 + z1 + z4 + z5;
}

// The matching inverse 8-point transform of F[0..7], unscaled.
void inverse8(const int64_t* F, int64_t* out) {
    const int64_t z = (F[2] + F[6]) * 4433, e2 = z - 15137 * F[6], e3 = z + 6270 * F[2];
    // Unlike forward8, the factor 8192 is applied here, so all eight outputs have one scale and
    // take one shift.
    const int64_t e0 = (F[0] + F[4]) * 8192, e1 = (F[0] - F[4]) * 8192;
    const int64_t a10 = e0 + e3, a13 = e0 - e3, a11 = e1 + e2, a12 = e1 - e2;
    const int64_t o0 = F[7], o1 = F[5], o2 = F[3], o3 = F[1];
    const int64_t z5 = 9633 * (o0 + o1 + o2 + o3), z1 = -7373 * (o0 + o3), z2 = -20995 * (o1 + o2);
    const int64_t z3 = -16069 * (o0 + o2) + z5, z4 = -3196 * (o1 + o3) + z5;
    const int64_t b0 = 2446 * o0 + z1 + z3, b1 = 16819 * o1 + z2 + z4, b2 = 25172 * o2 + z2 + z3,
                  b3 = 12299 * o3 + z1 + z4;
    // Mirrored samples share their even part and differ only in the sign of the odd part.
    const int64_t r[8] = {a10 + b3, a11 + b2, a12 + b1, a13 + b0, a13 - b0, a12 - b1, a11 - b2, a10 - b3};
    std::copy(r, r + 8, out);
}

}  // namespace

void fdct8x8C(const uint8_t* src, int16_t* dst, uint32_t srcStride, uint32_t dstStride) {
    int64_t rows[8][8], in[8], out[8];
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) in[x] = src[size_t(y) * srcStride + x];
        forward8(in, out);
        // Both branches leave the row results at 4 times their true size, two extra bits for the
        // column pass. A row of 255s gives 2040 * 4 = 8160, which fits int16.
        for (int u = 0; u < 8; ++u) rows[y][u] = int16_t(u % 4 == 0 ? out[u] * 4 : descale(out[u], 11));
    }
    for (int u = 0; u < 8; ++u) {
        for (int y = 0; y < 8; ++y) in[y] = rows[y][u];
        forward8(in, out);
        for (int v = 0; v < 8; ++v) {
            // Removes those two bits and a further factor of 8; the larger shift also removes
            // 2^13.
            int64_t f = v % 4 == 0 ? descale(out[v], 5) : descale(out[v], 18);
            // Equals subtracting 128 from each pixel beforehand: a flat block of 128 reaches 32768
            // >> 5 = 1024 here and ends at 0.
            if (u == 0 && v == 0) f -= 1024;
            storeAt<int16_t>(bytes(dst) + size_t(v) * dstStride + 2 * u, int16_t(f));
        }
    }
}

// Columns are transformed first, then rows. The intermediate stays in 64 bits, unlike the int16
// one of the forward block. With only F[0][0] = 1016, column 0 of w becomes 4064, and each pixel
// is 128 + 127 = 255.
void idct8x8C(const int16_t* src, uint8_t* dst, uint32_t srcStride, uint32_t dstStride) {
    int64_t w[8][8], in[8], out[8];
    for (int u = 0; u < 8; ++u) {
        for (int v = 0; v < 8; ++v) in[v] = loadAt<int16_t>(bytes(src) + size_t(v) * srcStride + 2 * u);
        inverse8(in, out);
        for (int y = 0; y < 8; ++y) w[y][u] = descale(out[y], 11);
    }
    for (int y = 0; y < 8; ++y) {
        inverse8(w[y], out);
        for (int x = 0; x < 8; ++x)
            dst[size_t(y) * dstStride + x] = uint8_t(std::clamp<int64_t>(128 + descale(out[x], 18), 0, 255));
    }
}

}  // namespace dct
}  // namespace orv

using orv::dct::fdct8x8C;
using orv::dct::idct8x8C;

extern "C" {

ORVIK_API void orvDCTu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, int16_t* dst,
                         uint32_t dstStride) {
    const uint32_t W = srcWidth, H = srcHeight;
    const uint64_t dstRow = 2 * uint64_t(W);
    // A zero stride means tightly packed rows, so defaults must be filled in before the stride
    // checks.
    if (!srcStride) srcStride = W;
    // When the row size exceeds 32 bits a zero stride stays zero, and the check below then rejects
    // the call.
    if (!dstStride && dstRow <= UINT32_MAX) dstStride = uint32_t(dstRow);
    if (!src || !dst || !W || !H || srcStride < W || dstStride < dstRow) return;
    for (uint32_t y0 = 0; y0 < H; y0 += 8)
        for (uint32_t x0 = 0; x0 < W; x0 += 8) {
            const uint8_t* s = src + size_t(y0) * srcStride + x0;
            uint8_t* d = orv::bytes(dst) + size_t(y0) * dstStride + 2 * size_t(x0);
            // Only a block wholly inside the image may be read and written in place.
            if (x0 + 8 <= W && y0 + 8 <= H) {
                fdct8x8C(s, reinterpret_cast<int16_t*>(d), srcStride, dstStride);
                continue;
            }
            // A partial block: the block that repeats its last column and
            // row, of which the coefficients inside the image are written.
            const uint32_t w = std::min(W - x0, 8u), h = std::min(H - y0, 8u);
            // With W = 10 the second block has w = 2, so its columns 2 to 7 repeat image column 9.
            uint8_t block[64];
            int16_t coef[64];
            for (uint32_t y = 0; y < 8; ++y)
                for (uint32_t x = 0; x < 8; ++x)
                    block[8 * y + x] = s[size_t(std::min(y, h - 1)) * srcStride + std::min(x, w - 1)];
            // Strides are in bytes: 8 pixels, and 8 coefficients of 2 bytes.
            fdct8x8C(block, coef, 8, 16);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    orv::storeAt<int16_t>(d + size_t(y) * dstStride + 2 * x, coef[8 * y + x]);
        }
}

ORVIK_API void orvIDCTs16C(const int16_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dst,
                           uint32_t dstStride) {
    const uint32_t W = srcWidth, H = srcHeight;
    const uint64_t srcRow = 2 * uint64_t(W);
    if (!srcStride && srcRow <= UINT32_MAX) srcStride = uint32_t(srcRow);
    if (!dstStride) dstStride = W;
    // Partial blocks are refused here, whereas the forward form pads them; nothing is written on
    // refusal.
    if (!src || !dst || !W || !H || W % 8 || H % 8 || srcStride < srcRow || dstStride < W) return;
    for (uint32_t y0 = 0; y0 < H; y0 += 8)
        for (uint32_t x0 = 0; x0 < W; x0 += 8)
            idct8x8C(reinterpret_cast<const int16_t*>(orv::bytes(src) + size_t(y0) * srcStride + 2 * size_t(x0)),
                     dst + size_t(y0) * dstStride + x0, srcStride, dstStride);
}

}  // extern "C"
