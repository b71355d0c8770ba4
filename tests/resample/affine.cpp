// Affine 8x8 patches: the kernel and both entries against the definition
// (closed-form 16.16 points, 8-bit weights, truncation), the corner test at
// its edges, strides, logs and bad arguments; sources against inaccessible
// pages.
#include <algorithm>
#include <cstring>

#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// Patch pixel (i, j) at (x + i a0 + j a1 - 4 a0 - 4 a1, ...), neighbours
// past the last column or row the edge pixel; -1 when a corner is outside.
int defPatch(const uint8_t* src, uint32_t w, uint32_t h, uint32_t stride, const int32_t* pos, const int32_t* a,
             uint8_t* out, uint32_t outStride) {
    // The sum is formed in 64 bits and then cut to 32, so overflow wraps in a defined way. Pixel
    // (4, 4) falls on pos itself: an identity map at x = 10 starts its patch at 6.
    auto px = [&](int64_t i, int64_t j) { return int32_t(uint32_t(pos[0] + i * a[0] + j * a[1] - 4ll * a[0] - 4ll * a[1])); };
    auto py = [&](int64_t i, int64_t j) { return int32_t(uint32_t(pos[1] + i * a[2] + j * a[3] - 4ll * a[2] - 4ll * a[3])); };
    // Four corners suffice: the map is affine, so unless a coordinate wraps, the other 60 points
    // lie between them. The check finishes before the first write, so a refused patch leaves out
    // untouched.
    for (int j : {0, 7})
        for (int i : {0, 7})
            if (px(i, j) < 0 || py(i, j) < 0 || px(i, j) >= int64_t(w) * 65536 || py(i, j) >= int64_t(h) * 65536)
                return -1;
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
            const int32_t x = px(i, j), y = py(i, j);
            // The whole part is the pixel and the next 8 bits the weight; the lowest 8 bits are
            // dropped. 10.5 is 0xA8000, giving pixel 10 and weight 128.
            const uint32_t x0 = uint32_t(x >> 16), y0 = uint32_t(y >> 16), fx = (x >> 8) & 255, fy = (y >> 8) & 255;
            // A corner may lie beyond the last pixel's position, up to w or h exclusive. The pixel
            // is then blended with itself instead of reading outside the image.
            const uint32_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
            auto at = [&](uint32_t xx, uint32_t yy) { return uint32_t(src[size_t(yy) * stride + xx]); };
            // Each row is cut back to 8 bits before the vertical blend, so the two truncations add
            // up. Pixels 10 and 11 with weight 255 give 2815 >> 8 = 10, not 11.
            const uint32_t top = (at(x0, y0) * (256 - fx) + at(x1, y0) * fx) >> 8;
            const uint32_t bot = (at(x0, y1) * (256 - fx) + at(x1, y1) * fx) >> 8;
            out[j * outStride + i] = uint8_t((top * (256 - fy) + bot * fy) >> 8);
        }
    return 0;
}

TEST(Affine8x8, RandomMapsEqualDefinition) {
    Rng rng(0x88);
    for (int n = 0; n < 300; ++n) {
        const uint32_t w = uint32_t(rng.range(1, 70)), h = uint32_t(rng.range(1, 50));
        // The padding is a multiple of 7 that may be 0, in which case the entry without a stride
        // is tested as well.
        const uint32_t stride = w + uint32_t(rng.range(0, 3) * 7);
        // The plane ends at an inaccessible page, so fetching a neighbour below the last row would
        // fault instead of passing unnoticed.
        orvt::EdgePlane src(stride, h, stride, orvt::EdgePlane::kEndAtPage);
        rng.fill(src.data(), size_t(stride) * h);
        const float ang = rng.f32(-3.2f, 3.2f), sc = rng.f32(0.3f, 2.5f);
        // A rotation scaled by sc, in 16.16.
        const int32_t a[4] = {int32_t(std::cos(ang) * sc * 65536), int32_t(-std::sin(ang) * sc * 65536),
                              int32_t(std::sin(ang) * sc * 65536), int32_t(std::cos(ang) * sc * 65536)};
        // Centres reach two pixels outside the image, so both refused and accepted patches occur.
        const int32_t pos[2] = {int32_t(rng.range(-2 << 16, int64_t(w + 2) << 16)),
                                int32_t(rng.range(-2 << 16, int64_t(h + 2) << 16))};
        uint8_t want[16 * 8], got[16 * 8];
        // Both buffers start equal and are compared whole, which also checks the 8 unused bytes of
        // each row and that a refused patch writes nothing.
        std::memset(want, 0x5A, sizeof want);
        std::memcpy(got, want, sizeof got);
        const int d = defPatch(src.data(), w, h, stride, pos, a, want, 16);
        const int rc = orvTransformAffine8x8u8_v2(src.data(), w, h, stride, pos, a, got, 16);
        ASSERT_EQ(rc, d < 0 ? 1 : 0) << n;
        ASSERT_EQ(std::memcmp(want, got, sizeof got), 0) << n;
        if (stride == w) {
            uint8_t packed[64];
            ASSERT_EQ(orvTransformAffine8x8u8(src.data(), w, h, pos, a, packed), rc);
            // packed is filled only on success, so a refused patch skips the comparison.
            for (int j = 0; rc == 0 && j < 8; ++j) ASSERT_EQ(std::memcmp(packed + 8 * j, got + 16 * j, 8), 0);
        }
    }
}

TEST(Affine8x8, Values) {
    Rng rng(0x89);
    const uint32_t w = 32, h = 24;
    GuardedImage img(w, h);
    img.fillRandom(rng);
    const int32_t id[4] = {65536, 0, 0, 65536};
    uint8_t p[64];
    // Each call reuses p, so a patch has to be checked before the next call.
    auto call = [&](int32_t x, int32_t y) {
        const int32_t pos[2] = {x, y};
        return orvTransformAffine8x8u8(img.data(), w, h, pos, id, p);
    };
    // The centre at (4, 4): the image's top-left 8x8 block; (3, 4) is outside.
    ASSERT_EQ(call(4 << 16, 4 << 16), 0);
    for (int j = 0; j < 8; ++j) EXPECT_EQ(std::memcmp(p + 8 * j, img.row(j), 8), 0);
    EXPECT_EQ(call(3 << 16, 4 << 16), 1);
    // Half a pixel: (left + right) / 2 rounded down; fractions below 1/256 ignored.
    ASSERT_EQ(call((10 << 16) + 32768, 9 << 16), 0);
    // Weight 128 on both sides is (128a + 128b) >> 8. The first column is at 10.5 - 4 = 6.5 and
    // the row at 9 - 4 = 5.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], (img.row(5)[6 + i] + img.row(5)[7 + i]) / 2) << i;
    ASSERT_EQ(call((10 << 16) + 255, 9 << 16), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], img.row(5)[6 + i]);
    // The last corner at x = (w - 1) * 65536 is inside, at w * 65536 outside.
    EXPECT_EQ(call(int32_t(w - 4) << 16, 9 << 16), 0);
    EXPECT_EQ(call(int32_t(w - 3) << 16, 9 << 16), 1);
    // Stride 16 writes 8 bytes of each row and leaves the rest.
    uint8_t wide[128];
    std::memset(wide, 0xEE, sizeof wide);
    const int32_t pos[2] = {12 << 16, 12 << 16};
    // A source stride of 0 means packed rows. The centre (12, 12) puts the patch's first pixel at
    // (8, 8).
    ASSERT_EQ(orvTransformAffine8x8u8_v2(img.data(), w, h, 0, pos, id, wide, 16), 0);
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 16; ++i) ASSERT_EQ(wide[16 * j + i], i < 8 ? img.row(8 + j)[8 + i] : 0xEE);
    // Stride 0: a packed patch.
    uint8_t packed[64];
    ASSERT_EQ(orvTransformAffine8x8u8_v2(img.data(), w, h, 0, pos, id, packed, 0), 0);
    for (int j = 0; j < 8; ++j) EXPECT_EQ(std::memcmp(packed + 8 * j, wide + 16 * j, 8), 0);
    // The kernel with other sizes and N <= 0.
    uint8_t big[16 * 16];
    // The kernel returns 1 on success, where the entries return 0. For size 16 the centre is pixel
    // (8, 8), so the patch starts at 12 - 8 = 4.
    EXPECT_EQ(trns_AffineTransform8x8Fixed(img.data(), w, h, pos, id, big, 16, 16, w), 1);
    EXPECT_EQ(big[0], img.row(4)[4]);
    EXPECT_EQ(trns_AffineTransform8x8Fixed(img.data(), w, h, pos, id, big, 0, 16, w), 0);
}

TEST(Affine8x8, ArgumentsAndLogs) {
    const uint32_t w = 16, h = 16;
    GuardedImage img(w, h);
    const int32_t id[4] = {65536, 0, 0, 65536}, pos[2] = {8 << 16, 8 << 16};
    uint8_t p[128];
    platform_log_threshold(0);
    orvt::LogCapture log;
    EXPECT_EQ(orvTransformAffine8x8u8(nullptr, w, h, pos, id, p), -1);
    EXPECT_EQ(orvTransformAffine8x8u8(img.data(), 0, h, pos, id, p), -1);
    EXPECT_EQ(orvTransformAffine8x8u8_v2(img.data(), w, h, w - 1, pos, id, p, 0), -1);
    // A patch stride of 7 is below the 8 bytes of a row; 0 would be accepted as packed.
    EXPECT_EQ(orvTransformAffine8x8u8_v2(img.data(), w, h, 0, pos, id, p, 7), -1);
    EXPECT_EQ(orvTransformAffine8x8u8_v2(img.data(), w, h, 0, nullptr, id, p, 0), -1);
    EXPECT_TRUE(log.has("Assert failure encountered at line no."));
    log.clear();
    EXPECT_EQ(orvTransformAffine8x8u8(img.data(), w, h, pos, id, p), 0);
    EXPECT_TRUE(log.has("orvTransformAffine8x8u8Z start ")) << log.dump();
    EXPECT_TRUE(log.has("orvTransformAffine8x8u8Z  width = 16 height = 16")) << log.dump();
    EXPECT_EQ(orvTransformAffine8x8u8_v2(img.data(), w, h, 0, pos, id, p, 0), 0);
    // The trace shows the strides in effect, 16 and 8, not the zeros passed in.
    EXPECT_TRUE(log.has("orvTransformAffine8x8u8Z  srcWidth = 16 srcStride = 16 patchStride = 8 ")) << log.dump();
    // The checks above are EXPECTs, which do not return, so this line is reached even after a
    // failure.
    platform_log_threshold(3);
    // Wide strides and tall images are addressed in full.
    const uint32_t stride = 40000, rows = 3;
    std::vector<uint8_t> tall(size_t(stride) * rows);
    for (uint32_t y = 0; y < rows; ++y) std::memset(tall.data() + size_t(y) * stride, int(10 * y + 1), 16);
    const int32_t p2[2] = {8 << 16, (rows - 1) << 16};
    // With both y coefficients 0, the whole patch reads row 2, which is also the last row and so
    // its own lower neighbour. Its bytes are 10 · 2 + 1 = 21.
    const int32_t flat[4] = {65536, 0, 0, 0};
    ASSERT_EQ(orvTransformAffine8x8u8_v2(tall.data(), 16, rows, stride, p2, flat, p, 0), 0);
    EXPECT_EQ(p[0], 21);
}

}  // namespace
