// Average of 8-bit and 32-bit images: the stored float on every path against
// the exact sum, the documented values, chunking, sums beyond 32 bits, zero
// sizes, bad arguments and allocation failure.
#include <cmath>
#include <vector>

#include "../filter/hostile.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// The documented result: the exact sum and the element count, each rounded
// to float once, then one float division.
float want(int64_t sum, uint32_t w, uint32_t h) { return float(sum) / float(w * h); }

bool sameBits(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }

template <class T>
int64_t exactSum(const GuardedImage& img, uint32_t w, size_t rowStep) {
    int64_t s = 0;
    for (uint32_t y = 0; y < img.height(); ++y)
        for (uint32_t x = 0; x < w; ++x) {
            T v;
            std::memcpy(&v, img.data() + y * rowStep + size_t(x) * sizeof(T), sizeof v);
            s += v;
        }
    return s;
}

class AveragePaths : public orvt::PlatformTest {};

HWY_BEFORE_TEST(AverageTargets);

// Widths 1..300 (8, 16, 20 among them), heights around the 160-row pool
// threshold and its chunks, strides packed or padded, offsets that keep or
// break the kernels' 8-byte condition, every worker count.
TEST_P(AverageTargets, EveryPathEqualsExactSum) {
    Rng rng(160);
    static const uint32_t heights[] = {1, 2, 159, 160, 161, 319, 320, 321, 480};
    static const uint32_t widths[] = {1, 7, 8, 15, 16, 20, 24, 64, 100, 255, 300};
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        for (int i = 0; i < 6; ++i) {
            const uint32_t w = rng.range(0, 1) ? widths[rng.range(0, 10)] : uint32_t(rng.range(1, 300));
            const uint32_t h = heights[rng.range(0, 8)];
            const uint32_t off = rng.range(0, 1) ? 0 : uint32_t(4 * rng.range(1, 3));
            const uint32_t pad = uint32_t(rng.range(0, 2)) * 4 * uint32_t(rng.range(1, 4));
            {
                const uint32_t stride = rng.range(0, 2) ? w + pad : 0;
                GuardedImage img(w, h, stride ? stride : w, off);
                img.fillRandom(rng);
                float got = -1;
                orvAverageu8(img.data(), w, h, stride, &got);
                const float expect = want(exactSum<uint8_t>(img, w, img.stride()), w, h);
                ASSERT_TRUE(sameBits(got, expect)) << "u8 " << path.name << " w=" << w << " h=" << h
                                                   << " stride=" << stride << " got " << got << " want " << expect;
                float c = -1;
                orvAverageu8C(img.data(), w, h, img.stride(), &c);
                ASSERT_TRUE(sameBits(c, expect)) << "orvAverageu8C w=" << w << " h=" << h;
            }
            {
                const uint32_t stride = rng.range(0, 2) ? 4 * w + pad + uint32_t(rng.range(0, 3)) : 0;
                GuardedImage img(4 * w, h, stride ? stride : 4 * w, off);
                img.fillRandom(rng);
                float got = -1;
                orvAverages32(img.as<int32_t>(), w, h, stride, &got);
                const size_t rowStep = (stride ? stride : 4 * w) / 4 * 4;
                // Rows advance by whole elements: the reference reads the same rows.
                GuardedImage same(4 * w, h, uint32_t(rowStep), off);
                for (uint32_t y = 0; y < h; ++y) std::memcpy(same.row(y), img.data() + y * rowStep, 4 * w);
                const float expect = want(exactSum<int32_t>(same, w, rowStep), w, h);
                ASSERT_TRUE(sameBits(got, expect)) << "s32 " << path.name << " w=" << w << " h=" << h
                                                   << " stride=" << stride << " got " << got << " want " << expect;
            }
        }
    });
}

TEST_F(AveragePaths, DocumentedValues) {
    uint8_t ramp[16];
    for (int i = 0; i < 16; ++i) ramp[i] = uint8_t(i);
    float v = 0;
    orvAverageu8(ramp, 4, 4, 0, &v);
    EXPECT_EQ(v, 7.5f);

    const int32_t pair[2] = {-3, 1};
    orvAverages32(pair, 2, 1, 0, &v);
    EXPECT_EQ(v, -1.0f);

    for (uint32_t h : {10u, 200u}) {
        std::vector<uint8_t> white(333 * h, 255);
        orvAverageu8(white.data(), 333, h, 0, &v);
        EXPECT_EQ(v, 255.0f) << "h=" << h;
    }
}

// Sums beyond 32 bits are exact on every path (a row of 110000 pixels of 255
// over 159 rows sums to more than 2^32).
TEST_F(AveragePaths, LargeSumsAreExact) {
    for (uint32_t h : {159u, 160u}) {
        const uint32_t w = 110000;
        std::vector<uint8_t> white(size_t(w) * h, 255);
        float v = 0;
        orvAverageu8(white.data(), w, h, 0, &v);
        EXPECT_EQ(v, 255.0f) << "h=" << h;
        orvAverageu8C(white.data(), w, h, w, &v);
        EXPECT_EQ(v, 255.0f) << "C form, h=" << h;
    }
    // s32: big values whose sum leaves the float mantissa, rounded once.
    for (uint32_t h : {3u, 170u}) {
        std::vector<int32_t> big(size_t(64) * h);
        Rng rng(h);
        int64_t sum = 0;
        for (auto& x : big) sum += (x = int32_t(rng.u32()));
        float v = 0;
        orvAverages32(big.data(), 64, h, 0, &v);
        EXPECT_TRUE(sameBits(v, want(sum, 64, h))) << "h=" << h;
    }
}

// 159 rows on the caller's thread; 160 rows one chunk on the pool; the
// multithreaded note for u8 only.
TEST_F(AveragePaths, PoolThresholdAndNote) {
    for (auto [h, submits] : {std::pair{159u, 0u}, std::pair{160u, 4u}, std::pair{161u, 4u}}) {
        std::vector<uint8_t> u(64 * h, 1);
        std::vector<int32_t> s(64 * h, 1);
        platform_reset();
        orvt::LogCapture log;
        float v = 0;
        orvAverageu8(u.data(), 64, h, 0, &v);
        EXPECT_EQ(v, 1.0f);
        EXPECT_EQ(orvt::counts().submits, submits) << "u8 h=" << h;
        EXPECT_EQ(log.count("Multi-threaded reference implementation of orvAverageu8: srcHeight = " +
                                std::to_string(h) + ", srcWidth",
                            2),
                  submits ? 1u : 0u)
            << log.dump();
        EXPECT_EQ(log.count("orvAverageu8:src=", 1), 1u);
        platform_reset();
        orvAverages32(s.data(), 64, h, 0, &v);
        EXPECT_EQ(v, 1.0f);
        EXPECT_EQ(orvt::counts().submits, submits) << "s32 h=" << h;
        EXPECT_EQ(orvt::counts().prepares, 0u) << "no WMU";
        EXPECT_EQ(orvt::counts().locks, 0u);
    }
}

TEST_F(AveragePaths, ZeroSizeStoresNaN) {
    uint8_t px[4] = {};
    int32_t wx[4] = {};
    for (auto [w, h] : {std::pair{0u, 3u}, std::pair{3u, 0u}, std::pair{0u, 200u}}) {
        float v = 1;
        orvAverageu8(px, w, h, w ? 0 : 4, &v);
        EXPECT_TRUE(std::isnan(v)) << w << "x" << h;
        v = 1;
        orvAverages32(wx, w, h, w ? 0 : 4, &v);
        EXPECT_TRUE(std::isnan(v)) << w << "x" << h;
    }
}

TEST_F(AveragePaths, BadArgumentsStoreNothing) {
    uint8_t px[64] = {};
    int32_t wx[64] = {};
    struct Case {
        const char* what;
        bool nullSrc, nullOut;
        uint32_t w, stride;
    } cases[] = {
        {"null src", true, false, 8, 0}, {"null output", false, true, 8, 0}, {"short stride", false, false, 8, 7}};
    for (const Case& c : cases) {
        orvt::LogCapture log;
        float v = 42;
        orvAverageu8(c.nullSrc ? nullptr : px, c.w, 2, c.stride, c.nullOut ? nullptr : &v);
        orvAverages32(c.nullSrc ? nullptr : wx, c.w, 2, c.stride ? 4 * c.w - 1 : 0, c.nullOut ? nullptr : &v);
        EXPECT_EQ(v, 42.0f) << c.what;
        EXPECT_EQ(log.count("in: orvAverageu8", 2), 1u) << c.what << log.dump();
        EXPECT_EQ(log.count("in: orvAverages32", 2), 1u) << c.what << log.dump();
    }
}

TEST_F(AveragePaths, PartialSumAllocationFailureStoresNothing) {
    std::vector<uint8_t> u(32 * 400, 3);
    float v = 42;
    orvt::LogCapture log;
    platform_heap_refuse_nth(1);
    orvAverageu8(u.data(), 32, 400, 0, &v);
    EXPECT_EQ(v, 42.0f);
    EXPECT_EQ(log.count("in: orvAverageu8", 2), 1u) << log.dump();
    EXPECT_EQ(log.count("Allocation failed: 24 bytes, 8 aligned", 2), 1u) << "three chunks of 8 bytes";
}

// The scalar-unit kernels under their own conditions.
TEST_P(AverageTargets, KernelSumsOfAlignedRows) {
    Rng rng(2);
    for (uint32_t w : {16u, 24u, 40u, 1000u}) {
        GuardedImage img(w, 5, (w + 15) / 8 * 8);
        img.fillRandom(rng);
        EXPECT_EQ(SumPixelsu8Z(img.data(), w, 5, img.stride()), uint32_t(exactSum<uint8_t>(img, w, img.stride())));
        GuardedImage s(4 * w, 3, 4 * w + 8);
        s.fillRandom(rng);
        EXPECT_EQ(SumPixelss32Z(s.as<int32_t>(), w, 3, s.stride()), exactSum<int32_t>(s, w, s.stride()));
    }
    // The u8 kernel's result is the sum modulo 2^32.
    const uint32_t w = 1u << 20, h = 17;
    std::vector<uint8_t> white(size_t(w) * h, 255);
    EXPECT_EQ(SumPixelsu8Z(white.data(), w, h, w), uint32_t(uint64_t(255) * w * h));
}

// Widths whose s32 rows need more than 32 bits of bytes, with a zero stride
// and with the stride a caller computing 4 * width in 32 bits passes (from
// 1 row up to the pool's): reported, nothing read, nothing stored. (u8 rows
// always fit.)
TEST_F(AveragePaths, HostileWidthsAreRefused) {
    const orvt::EdgePlane src(64, 1, 0, orvt::EdgePlane::kEndAtPage);
    const auto* s = reinterpret_cast<const int32_t*>(src.data());
    for (const uint32_t w : {0x40000000u, 0x55555556u, 0x80000001u, 0xFFFFFFFFu})
        for (const uint32_t h : {1u, 40u})
            for (const uint32_t stride : {0u, 4 * w}) {
                orvt::LogCapture log;
                float v = 42;
                orvAverages32(s, w, h, stride, &v);
                EXPECT_EQ(v, 42.0f) << "w=" << w << " h=" << h << " stride=" << stride;
                EXPECT_EQ(log.count("in: orvAverages32", 2), 1u) << log.dump();
            }
    EXPECT_EQ(orvt::counts().submits, 0u);
}

}  // namespace

namespace {

using orvt::hostile::Entry;

// The mean is the one written plane, placed by the source's stride argument.
std::vector<Entry> averageEntries(uint32_t w, uint32_t h) {
    return {Entry{"orvAverageu8", {{w, h, 0, false}, {4, 1, 0, true}}, [=](uint8_t* const* p, const uint32_t* s) {
                      orvAverageu8(p[0], w, h, s[0], reinterpret_cast<float*>(p[1]));
                      return -1;
                  }},
            Entry{"orvAverages32", {{4 * w, h, 0, false}, {4, 1, 0, true}}, [=](uint8_t* const* p, const uint32_t* s) {
                      orvAverages32(reinterpret_cast<const int32_t*>(p[0]), w, h, s[0], reinterpret_cast<float*>(p[1]));
                      return -1;
                  }}};
}

}  // namespace

TEST(AverageHostile, StrideBelowItsRowRefused) {
    orvt::LogCapture log;
    orvt::hostile::expectStrideBelowRowRefused(averageEntries(21, 300));
}

TEST(AverageHostile, EachAllocationRefusedWholeOrUntouched) {
    orvt::LogCapture log;
    orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(averageEntries(21, 300));
}
