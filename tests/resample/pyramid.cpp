// Image pyramids: the allocators and releases field by field (sizes,
// strides, alignment, ownership, refused allocations), every builder's
// levels against the definition of the reduction on every platform path,
// the rounded-up and quarter-octave geometries written into the library's
// own buffers, the float reduction's exact values, logs and bad arguments.
#include <cmath>
#include <string>
#include <vector>

#include "filter/gaussian/gaussian.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"
#include "resample/pyramid/pyramid.h"
#include "resample_refs.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

class Pyramid : public orvt::PlatformTest {};

bool aligned(const void* p, uintptr_t a) { return reinterpret_cast<uintptr_t>(p) % a == 0; }

// The 5x5 reduction of a w x h plane by the definition, into a packed or
// strided plane.
std::vector<uint8_t> reduce(const uint8_t* src, uint32_t w, uint32_t h, uint32_t stride) {
    // Sizes round up, so an odd last column or row still gets an output pixel: 101 becomes 51.
    const uint32_t ow = (w + 1) / 2, oh = (h + 1) / 2;
    std::vector<uint8_t> out(size_t(ow) * oh);
    for (uint32_t y = 0; y < oh; ++y) {
        const uint8_t* rows[5];
        for (int j = 0; j < 5; ++j) {
            const int64_t r = 2 * int64_t(y) - 2 + j;
            // The five rows are centred on source row 2y. Those outside the plane are passed as
            // null instead of being replaced by an edge row; for y = 0 these are the first two.
            rows[j] = r < 0 || r >= int64_t(h) ? nullptr : src + size_t(r) * stride;
        }
        for (uint32_t x = 0; x < ow; ++x) out[size_t(y) * ow + x] = rref::gauss5(rows, w, x);
    }
    return out;
}

// Level i of a pyramid equals the reduction of level i - 1.
template <class L>
::testing::AssertionResult levelsReduce(const L* pyr, uint32_t numLevels, uint32_t bytesPerRow(const L&)) {
    // Each level is compared with one reduction of the stored level before it, so a mismatch
    // points at the step that caused it. Level 0 is only read. The row function hides the
    // difference between the two level types, one of which carries a stride.
    for (uint32_t i = 1; i < numLevels; ++i) {
        const L& p = pyr[i - 1];
        // The expected plane is packed at the rounded-up half width, so the index below is only
        // right if pyr[i].width has that value.
        const std::vector<uint8_t> want = reduce(p.ptr, p.width, p.height, bytesPerRow(p));
        for (uint32_t y = 0; y < pyr[i].height; ++y)
            for (uint32_t x = 0; x < pyr[i].width; ++x)
                if (pyr[i].ptr[size_t(y) * bytesPerRow(pyr[i]) + x] != want[size_t(y) * pyr[i].width + x])
                    return ::testing::AssertionFailure() << "level " << i << " (" << x << ", " << y << ")";
    }
    return ::testing::AssertionSuccess();
}
uint32_t packedRow(const orvPyrLevel& l) { return l.width; }
uint32_t strideRow(const orvPyrLevel_v2& l) { return l.stride; }

TEST_F(Pyramid, AllocateFieldByField) {
    orvPyrLevel p[4];
    // A visible pattern rather than zeros, so that the comparison of level 0 shows it was not
    // written at all.
    std::memset(p, 0x5A, sizeof p);
    const orvPyrLevel untouched = p[0];
    ASSERT_EQ(orvPyramidAllocate(p, 100, 60, 4, 4, 0), 0);
    EXPECT_EQ(std::memcmp(&p[0], &untouched, sizeof untouched), 0);
    // The allocator rounds halves down: 25 x 15 is followed by 12 x 7. The reduction used by the
    // builders rounds up.
    const uint32_t sizes[][2] = {{100, 60}, {50, 30}, {25, 15}, {12, 7}};
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(p[i].width, sizes[i][0]);
        EXPECT_EQ(p[i].height, sizes[i][1]);
        EXPECT_TRUE(aligned(p[i].ptr, 32));
        std::memset(p[i].ptr, 1, size_t(p[i].width) * p[i].height * 4);  // the whole level is ours
    }
    // The last argument is the first level to release. It is 1 here because level 0 was not
    // allocated and still holds the fill pattern, which is no heap pointer.
    orvPyramidDelete(p, 4, 1);
    EXPECT_NE(p[1].ptr, nullptr);  // left as they were

    orvPyrLevel_v2 q[3];
    std::memset(q, 0x5A, sizeof q);
    // In this version level 0 is filled in even when it is not allocated: its pointer becomes null
    // and its size and stride are recorded. The other strides are rounded up to a multiple of 128,
    // so 50 and 25 both become 128.
    ASSERT_EQ(orvPyramidAllocate_v2(q, 100, 60, 104, 1, 3, 0), 0);
    EXPECT_EQ(q[0].ptr, nullptr);
    EXPECT_EQ(q[0].width, 100u);
    EXPECT_EQ(q[0].height, 60u);
    EXPECT_EQ(q[0].stride, 104u);
    EXPECT_EQ(q[1].width, 50u);
    EXPECT_EQ(q[1].height, 30u);
    EXPECT_EQ(q[1].stride, 128u);
    EXPECT_EQ(q[2].width, 25u);
    EXPECT_EQ(q[2].height, 15u);
    EXPECT_EQ(q[2].stride, 128u);
    EXPECT_TRUE(aligned(q[1].ptr, 128) && aligned(q[2].ptr, 128));
    orvPyramidDelete_v2(q, 3, 1);
    // Unlike orvPyramidDelete, this release sets the pointers it frees to null.
    EXPECT_EQ(q[1].ptr, nullptr);
    EXPECT_EQ(q[2].ptr, nullptr);

    // Two bytes per pixel, with level 0 allocated as well. Its stride of 100 * 2 = 200 is not
    // rounded up, although the buffer itself is aligned to 128; level 1 needs 100 bytes per row
    // and gets 128.
    ASSERT_EQ(orvPyramidAllocate_v2(q, 100, 60, 0, 2, 2, 1), 0);
    EXPECT_EQ(q[0].stride, 200u);  // 0: packed rows
    EXPECT_EQ(q[1].stride, 128u);
    EXPECT_TRUE(aligned(q[0].ptr, 128));
    std::memset(q[0].ptr, 1, 200 * 60);
    orvPyramidDelete_v2(q, 2, 0);
    EXPECT_EQ(q[0].ptr, nullptr);
}

TEST_F(Pyramid, AllocateRefusedAndDeleteArguments) {
    orvPyrLevel p[4] = {};
    // Level 0 is not allocated, so the first request is for level 1 and the second for level 2.
    platform_heap_refuse_nth(2);  // level 2
    EXPECT_EQ(orvPyramidAllocate(p, 64, 64, 1, 4, 0), -1);
    platform_heap_refuse_nth(0);
    EXPECT_NE(p[1].ptr, nullptr);
    EXPECT_EQ(p[2].ptr, nullptr);
    EXPECT_EQ(p[3].ptr, nullptr);  // not written
    // The failed call leaves level 1 with the caller, who has to free it. A count of 2 starting at
    // level 1 releases just that one.
    orvPyramidDelete(p, 2, 1);

    orvPyrLevel_v2 q[4] = {};
    // With level 0 included there are four requests, one per level, so the loop makes each level
    // in turn the one that fails.
    for (uint32_t nth = 1; nth <= 4; ++nth) {
        platform_heap_refuse_nth(nth);
        EXPECT_EQ(orvPyramidAllocate_v2(q, 64, 64, 64, 1, 4, 1), -1) << nth;
        platform_heap_refuse_nth(0);
        for (const auto& l : q) EXPECT_EQ(l.ptr, nullptr) << nth;  // freed again by the allocator
    }

    orvt::LogCapture log;
    EXPECT_EQ(orvPyramidAllocate(p, 64, 64, 1, 0, 1), -1);
    EXPECT_EQ(log.count("in: orvPyramidAllocate", 2), 1u) << log.dump();
    // Zero levels count as success here, while the first allocator returns -1 for them and logs
    // it.
    EXPECT_EQ(orvPyramidAllocate_v2(q, 64, 64, 64, 1, 0, 1), 0);
    EXPECT_EQ(q[0].ptr, nullptr);  // no levels: nothing written
    log.clear();
    orvPyramidDelete(p, 2, 3);
    EXPECT_EQ(log.count("in: orvPyramidDelete", 2), 1u);
    log.clear();
    // A first level beyond the count is reported by orvPyramidDelete but passes without complaint
    // here; only the line that names the call is logged.
    orvPyramidDelete_v2(q, 2, 3);
    EXPECT_EQ(log.count("in: ", 2), 0u);
    EXPECT_TRUE(log.has("orvPyramidDelete_v2:pyr=", 1));
}

TEST_F(Pyramid, HalvingBuildersEqualTheReduction) {
    Rng rng(11);
    const uint32_t w = 640, h = 480;
    // A stride of 704 and an offset of 1 byte make the rows of the base image both padded and
    // unaligned.
    GuardedImage base(w, h, 704, 1);
    base.fillRandom(rng);
    orvPyrLevel p[5] = {};
    ASSERT_EQ(orvPyramidAllocate(p, w, h, 1, 5, 0), 0);
    orvPyrLevel_v2 q[5] = {};
    ASSERT_EQ(orvPyramidAllocate_v2(q, w, h, 704, 1, 5, 0), 0);
    // orvPyramidCreateu8 takes no stride, so it needs a copy of the base image without padding.
    std::vector<uint8_t> packed(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y) std::memcpy(&packed[size_t(y) * w], base.row(y), w);
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        ASSERT_EQ(orvPyramidCreateu8(packed.data(), w, h, 5, p), 0) << path.name;
        // Level 0 refers to the caller's image and is not a copy. The image must therefore outlive
        // the pyramid, and the releases below start at level 1.
        EXPECT_EQ(p[0].ptr, packed.data());
        const uint32_t sizes[][2] = {{640, 480}, {320, 240}, {160, 120}, {80, 60}, {40, 30}};
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(p[i].width == sizes[i][0] && p[i].height == sizes[i][1]) << i;
        EXPECT_TRUE(levelsReduce(p, 5, packedRow)) << path.name;

        ASSERT_EQ(orvPyramidCreateu8_v2(base.data(), w, h, base.stride(), 5, q), 0) << path.name;
        EXPECT_EQ(q[0].stride, base.stride());
        // The strides set by the allocator are overwritten: the builder packs each level at its
        // own width inside the larger buffer.
        for (int i = 1; i < 5; ++i) EXPECT_EQ(q[i].stride, q[i].width);
        EXPECT_TRUE(levelsReduce(q, 5, strideRow)) << path.name;
    });
    // 480 is not a multiple of 64.
    orvt::LogCapture log;
    // Seven levels mean six halvings, so both sides must divide by 64, and 480 / 64 is 7.5. The
    // five levels above only need multiples of 16, which 640 and 480 are.
    orvPyrLevel big[7] = {};
    EXPECT_EQ(orvPyramidCreateu8(packed.data(), w, h, 7, big), -1);
    EXPECT_EQ(log.count("in: orvPyramidCreateu8", 2), 1u);
    orvPyramidDelete(p, 5, 1);
    // Rebuilt from level 1 on into the library's strided buffers.
    for (int i = 1; i < 5; ++i) q[i].stride = 0;
    orvPyramidDelete_v2(q, 5, 1);
}

TEST_F(Pyramid, MissingLevelsAndBadArguments) {
    Rng rng(12);
    GuardedImage base(64, 32);
    base.fillRandom(rng);
    orvPyrLevel p[3] = {};
    ASSERT_EQ(orvPyramidAllocate(p, 64, 32, 1, 2, 0), 0);  // level 2 has no buffer
    orvt::LogCapture log;
    // The builder works level by level: it finishes level 1, writes the size of level 2, then
    // finds no buffer there and returns -1 without logging an argument error.
    EXPECT_EQ(orvPyramidCreateu8(base.data(), 64, 32, 3, p), -1);
    EXPECT_EQ(log.count("in: ", 2), 0u);
    EXPECT_TRUE(p[2].width == 16 && p[2].height == 8);  // sizes written before the test
    EXPECT_TRUE(levelsReduce(p, 2, packedRow));
    orvPyramidDelete(p, 2, 1);

    // One refused call: the name its log line must carry, the code it must return and the call
    // itself. The float builders log their name with a trailing C.
    struct Bad {
        const char* name;
        int rc;
        std::function<int()> call;
    };
    orvPyrLevel_v2 q[3] = {};
    // The unsigned byte and float builders refuse with -1, version 3 with 3. A height of 30 fails
    // with three levels because it is not a multiple of 4, as does a width of 6. In the last row
    // 0x40000000 floats take 2^32 bytes, a row size that wraps to 0 in 32 bits.
    const Bad bad[] = {
        {"orvPyramidCreateu8", -1, [&] { return orvPyramidCreateu8(nullptr, 64, 32, 2, p); }},
        {"orvPyramidCreateu8", -1, [&] { return orvPyramidCreateu8(base.data(), 64, 32, 0, p); }},
        {"orvPyramidCreateu8", -1, [&] { return orvPyramidCreateu8(base.data(), 64, 32, 40, p); }},
        {"orvPyramidCreateu8_v2", -1, [&] { return orvPyramidCreateu8_v2(base.data(), 64, 32, 0, 2, q); }},
        {"orvPyramidCreateu8_v2", -1, [&] { return orvPyramidCreateu8_v2(base.data(), 64, 32, 63, 2, q); }},
        {"orvPyramidCreateu8_v2", -1, [&] { return orvPyramidCreateu8_v2(base.data(), 64, 30, 64, 3, q); }},
        {"orvPyramidCreateu8_v2", -1, [&] { return orvPyramidCreateu8_v2(base.data(), 64, 32, 64, 2, nullptr); }},
        {"orvPyramidCreateu8_v3", 3, [&] { return orvPyramidCreateu8_v3(nullptr, 64, 32, 64, 2, 0, q); }},
        {"orvPyramidCreateu8_v3", 3, [&] { return orvPyramidCreateu8_v3(base.data(), 64, 32, 63, 2, 0, q); }},
        {"orvPyramidCreateu8_v3", 3, [&] { return orvPyramidCreateu8_v3(base.data(), 0, 32, 64, 2, 0, q); }},
        {"orvPyramidCreateu8_v3", 3, [&] { return orvPyramidCreateu8_v3(base.data(), 64, 32, 64, 0, 1, q); }},
        {"orvPyramidCreatef32C", -1, [&] { return orvPyramidCreatef32(nullptr, 64, 32, 2, p); }},
        {"orvPyramidCreatef32C", -1, [&] { return orvPyramidCreatef32(reinterpret_cast<const float*>(base.data()), 6, 32, 3, p); }},
        {"orvPyramidCreatef32_v2C", -1, [&] { return orvPyramidCreatef32_v2(reinterpret_cast<const float*>(base.data()), 16, 8, 0, 2, nullptr); }},
        {"orvPyramidCreatef32_v2C", -1, [&] { return orvPyramidCreatef32_v2(reinterpret_cast<const float*>(base.data()), 0x40000000u, 8, 0, 1, q); }},
    };
    for (const Bad& b : bad) {
        // A new capture for each case, so the count of 1 covers this call alone.
        orvt::LogCapture l;
        EXPECT_EQ(b.call(), b.rc) << b.name;
        EXPECT_EQ(l.count(std::string("in: ") + b.name, 2), 1u) << b.name << "\n" << l.dump();
    }
}

TEST_F(Pyramid, Version3Geometries) {
    Rng rng(13);
    {
        // Halving with rounded-up sizes into the allocator's buffers, whose
        // recorded sizes drop the remainders.
        GuardedImage base(101, 75);
        base.fillRandom(rng);
        orvPyrLevel_v2 q[3] = {};
        // Going by its halving, the allocator records 50 x 37 for level 1, while the builder works
        // with 51 x 38. The builder has to replace the sizes but keep the stride of 128.
        ASSERT_EQ(orvPyramidAllocate_v2(q, 101, 75, 101, 1, 3, 0), 0);
        orvt::forEachPath([&](const orvt::PathConfig& path) {
            ASSERT_EQ(orvPyramidCreateu8_v3(base.data(), 101, 75, base.stride(), 3, 0, q), 0) << path.name;
            EXPECT_EQ(q[0].ptr, base.data());
            EXPECT_TRUE(q[1].width == 51 && q[1].height == 38 && q[1].stride == 128);
            EXPECT_TRUE(q[2].width == 26 && q[2].height == 19 && q[2].stride == 128);
            EXPECT_TRUE(levelsReduce(q, 3, strideRow)) << path.name;
            // The builder has stored the base pointer in level 0. If it stayed there, the next
            // path would take it for a level 0 buffer of the caller's own and copy the image into
            // it, as in the last block of this test.
            q[0].ptr = nullptr;  // level 0 back to "the caller's image"
        });
        orvPyramidDelete_v2(q, 3, 1);
    }
    {
        // Four levels per octave.
        GuardedImage base(640, 480);
        // A constant image needs no reference: filters whose weights sum to one must return 77
        // everywhere, including at the borders.
        base.fill(77);
        std::vector<std::vector<uint8_t>> bufs;
        orvPyrLevel_v2 q[6] = {};
        for (int i = 1; i < 6; ++i) {
            // Full-size buffers with a stride of 640 have room for any of the levels. The pointer
            // taken here stays valid when bufs grows, since moving a vector keeps its storage.
            bufs.emplace_back(640 * 480, 0);
            q[i].ptr = bufs.back().data();
            q[i].stride = 640;
        }
        ASSERT_EQ(orvPyramidCreateu8_v3(base.data(), 640, 480, 640, 6, 1, q), 0);
        // The sizes agree with the base size times 2^(-i/4), rounded up: 640 * 0.841 = 538.2 gives
        // 539 and 480 * 0.841 = 403.6 gives 404. Level 4 is exactly half, and level 5 is half of
        // level 1, rounded up.
        const uint32_t sizes[][2] = {{640, 480}, {539, 404}, {453, 340}, {381, 286}, {320, 240}, {270, 202}};
        for (int i = 0; i < 6; ++i) {
            EXPECT_TRUE(q[i].width == sizes[i][0] && q[i].height == sizes[i][1]) << i << ": " << q[i].width << "x" << q[i].height;
            for (uint32_t y = 0; y < q[i].height; ++y)
                for (uint32_t x = 0; x < q[i].width; ++x) ASSERT_EQ(q[i].ptr[size_t(y) * q[i].stride + x], 77) << i;
        }
        // The allocator's buffers hold the quarter-octave levels whose rows
        // fit their strides; those that do not fit are refused, nothing written.
        orvPyrLevel_v2 a[4] = {};
        GuardedImage small(100, 60);
        small.fillRandom(rng);
        // The allocator sizes level 1 for 50 pixels but gives it a stride of 128, which is enough
        // for the 85 that a quarter octave needs.
        ASSERT_EQ(orvPyramidAllocate_v2(a, 100, 60, 100, 1, 4, 0), 0);
        EXPECT_EQ(orvPyramidCreateu8_v3(small.data(), 100, 60, 100, 4, 1, a), 0);
        EXPECT_TRUE(a[1].width == 85 && a[1].height == 51 && a[1].stride == 128);
        orvPyramidDelete_v2(a, 4, 1);
        // Halving gives 320 pixels for level 1 and so a stride of 384, too short for a row of 539.
        ASSERT_EQ(orvPyramidAllocate_v2(a, 640, 480, 640, 1, 2, 0), 0);
        EXPECT_EQ(orvPyramidCreateu8_v3(base.data(), 640, 480, 640, 2, 1, a), 3);  // 539 > 384
        orvPyramidDelete_v2(a, 2, 1);
    }
    {
        // A level 0 of its own: sizes and stride must match; the image is copied.
        GuardedImage base(64, 16), own(64, 16, 80);
        base.fillRandom(rng);
        own.fill(0);
        orvPyrLevel_v2 q[2] = {};
        std::vector<uint8_t> l1(32 * 8);
        // A non-null level 0 pointer asks for a copy, and its stride has to equal the source
        // stride. With 96 against 64 the call returns 1 before it touches level 1, whose width is
        // still 0.
        q[0] = orvPyrLevel_v2{own.data(), 64, 16, 96};
        q[1].ptr = l1.data();
        EXPECT_EQ(orvPyramidCreateu8_v3(base.data(), 64, 16, 64, 2, 0, q), 1);
        EXPECT_EQ(q[1].width, 0u);
        // Now equal to the source stride. The rows therefore land 64 bytes apart in the buffer,
        // not at the 80 it was created with, which is why the comparison below steps by 64.
        q[0].stride = 64;
        EXPECT_EQ(orvPyramidCreateu8_v3(base.data(), 64, 16, 64, 2, 0, q), 0);
        for (uint32_t y = 0; y < 16; ++y) EXPECT_EQ(std::memcmp(own.data() + 64 * y, base.row(y), 64), 0);
        EXPECT_EQ(q[1].stride, 32u);  // no stride given: packed rows
        // A missing level buffer, and a refused work buffer.
        q[1].ptr = nullptr;
        EXPECT_EQ(orvPyramidCreateu8_v3(base.data(), 64, 16, 64, 2, 0, q), 5);
        // With a null pointer level 0 refers to the base image again, and level 1 has its buffer
        // back, so the refused heap is all that can fail in the next call.
        q[0].ptr = nullptr;
        q[1].ptr = l1.data();
        platform_heap_refuse_all(1);
        EXPECT_EQ(orvPyramidCreateu8_v3(base.data(), 64, 16, 64, 2, 1, q), 5);
        // Must be switched off again, or later allocations through the platform heap would fail as
        // well.
        platform_heap_refuse_all(0);
    }
}

// ---- float pyramids ----

// The float reduction by the definition's operation order.
float tapRef(const std::function<float(int64_t)>& at, int64_t c, int64_t n, int& w) {
    float s = std::fma(2.0f, at(c), 4.0f * at(c));
    w = 6;
    if (c >= 1) { s = std::fma(4.0f, at(c - 1), s); w += 4; }
    if (c + 1 < n) { s = std::fma(4.0f, at(c + 1), s); w += 4; }
    if (c >= 2) { s += at(c - 2); w += 1; }
    if (c + 2 < n) { s += at(c + 2); w += 1; }
    return s;
}
float reduceF32(const float* src, uint32_t w, uint32_t h, uint32_t strideFloats, uint32_t j, uint32_t i) {
    int wv = 0, wh = 0;
    // The vertical sum of one source column. wv is rewritten for each column but always with the
    // same value, as it depends on the output row alone.
    auto col = [&](int64_t c) {
        return tapRef([&](int64_t r) { return src[size_t(r) * strideFloats + size_t(c)]; }, 2 * int64_t(i), h, wv);
    };
    const float s = tapRef(col, 2 * int64_t(j), w, wh);
    // The total weight is the product of the two directions, such as 11 * 11 = 121 in a corner and
    // 16 * 16 = 256 inside.
    const int W = wv * wh;
    // The reciprocals are rounded decimals and not exact quotients, and the product is formed in
    // double before it is rounded to float. Using 1.0 / W throughout would change the last bit of
    // some border pixels. For 256 the factor is exact, so plain float arithmetic is enough.
    const double k = W == 121 ? 0.0082644625 : W == 176 ? 0.0056818184 : W == 165 ? 0.0060606059
                   : W == 240 ? 0.0041666669 : W == 225 ? 0.0044444446 : W == 110 ? 0.0090909088
                   : W == 160 ? 0.0062500001 : W == 150 ? 0.0066666668 : 1.0 / W;
    return W == 256 ? s * 0.00390625f : float(double(s) * k);
}

TEST_F(Pyramid, FloatReduction) {
    {
        float one[16], out[4];
        std::fill(one, one + 16, 1.0f);
        orvPyrLevel p[2] = {};
        p[1].ptr = reinterpret_cast<uint8_t*>(out);
        ASSERT_EQ(orvPyramidCreatef32(one, 4, 4, 2, p), 0);
        // In the corner the weight is 121, and 121 * 0.0082644625 = 0.99999996 rounds to the float
        // just below 1. Output 1 has weight 165, whose product is close enough to 1 to round up to
        // it.
        EXPECT_EQ(out[0], 0.99999994f);
        EXPECT_EQ(out[1], 1.0f);
        EXPECT_EQ(out[2], 1.0f);
        EXPECT_EQ(out[3], 1.0f);
        // With two rows the vertical weight drops to 10. The corner then uses 110 * 0.0090909088,
        // which again rounds to the float below 1, and its neighbour has weight 150.
        ASSERT_EQ(orvPyramidCreatef32(one, 4, 2, 2, p), 0);
        EXPECT_EQ(out[0], 0.99999994f);
        EXPECT_EQ(out[1], 1.0f);
    }
    Rng rng(14);
    const uint32_t w = 96, h = 40, n = 4;
    // Three extra floats per row, filled with random values too, so reading past the row width
    // would change the result.
    std::vector<float> src(size_t(w + 3) * h);
    for (float& v : src) v = rng.f32(-500, 500);
    orvPyrLevel_v2 q[n] = {};
    ASSERT_EQ(orvPyramidAllocate_v2(q, w, h, 0, 4, n, 0), 0);
    orvPyrLevel p[n] = {};
    ASSERT_EQ(orvPyramidAllocate(p, w, h, 4, n, 0), 0);
    std::vector<float> packed(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y) std::memcpy(&packed[size_t(y) * w], &src[size_t(y) * (w + 3)], 4 * w);
    ASSERT_EQ(orvPyramidCreatef32(packed.data(), w, h, n, p), 0);
    orvt::LogCapture log;
    ASSERT_EQ(orvPyramidCreatef32_v2(src.data(), w, h, 4 * (w + 3), n, q), 0);
    EXPECT_EQ(log.count("in: ", 2), 0u);
    for (uint32_t l = 1; l < n; ++l) {
        EXPECT_EQ(q[l].stride, 4 * q[l].width);
        // Level 1 is checked against the source with its padded rows, later levels against the
        // stored level before them, which is packed.
        const float* prev = l == 1 ? src.data() : reinterpret_cast<const float*>(q[l - 1].ptr);
        const uint32_t ps = l == 1 ? w + 3 : q[l - 1].width;
        for (uint32_t i = 0; i < q[l].height; ++i)
            for (uint32_t j = 0; j < q[l].width; ++j) {
                const float want = reduceF32(prev, q[l - 1].width, q[l - 1].height, ps, j, i);
                ASSERT_EQ(reinterpret_cast<const float*>(q[l].ptr)[i * q[l].width + j], want) << l << " " << j << "," << i;
                // The builder without a stride works from the packed copy and must agree to the
                // last bit.
                ASSERT_EQ(reinterpret_cast<const float*>(p[l].ptr)[i * p[l].width + j], want) << l;
            }
    }
    // A stride short of the row (by a float or a byte) is logged and refused,
    // the levels untouched.
    for (uint32_t shortBy : {4u, 1u}) {
        log.clear();
        const orvPyrLevel_v2 before = q[0];
        // A copy of the level's bytes, since the refused call is given the same buffer and must
        // leave it alone.
        const std::vector<uint8_t> level1(q[1].ptr, q[1].ptr + size_t(q[1].stride) * q[1].height);
        EXPECT_EQ(orvPyramidCreatef32_v2(src.data(), w, h, 4 * w - shortBy, 2, q), -1);
        EXPECT_TRUE(log.has("srcStride==0 || srcStride>=(srcWidth*sizeof(float32_t))", 2)) << log.dump();
        EXPECT_TRUE(log.has("orvPyramidCreatef32_v2C")) << log.dump();
        EXPECT_EQ(q[0].ptr, before.ptr);
        EXPECT_EQ(q[0].stride, before.stride);
        EXPECT_TRUE(std::equal(level1.begin(), level1.end(), q[1].ptr));
    }
    // A stride in bytes that is not a multiple of a float: rows at any byte.
    {
        // 387 bytes per row, so most rows start at an address that is not aligned for a float.
        // That is why they are filled with memcpy here.
        const uint32_t stride = 4 * w + 3;
        std::vector<uint8_t> odd(size_t(stride) * h);
        for (uint32_t y = 0; y < h; ++y) std::memcpy(&odd[size_t(y) * stride], &packed[size_t(y) * w], 4 * w);
        ASSERT_EQ(orvPyramidCreatef32_v2(reinterpret_cast<const float*>(odd.data()), w, h, stride, 2, q), 0);
        for (uint32_t i = 0; i < q[1].height; ++i)
            for (uint32_t j = 0; j < q[1].width; ++j)
                ASSERT_EQ(reinterpret_cast<const float*>(q[1].ptr)[i * q[1].width + j],
                          reinterpret_cast<const float*>(p[1].ptr)[i * p[1].width + j]) << j << "," << i;
    }
    log.clear();
    // Zero stands for packed rows in this builder and is recorded as 384 bytes, whereas
    // orvPyramidCreateu8_v2 refuses a stride of 0.
    EXPECT_EQ(orvPyramidCreatef32_v2(packed.data(), w, h, 0, 2, q), 0);
    EXPECT_EQ(q[0].stride, 4 * w);
    EXPECT_TRUE(log.has("orvPyramidCreatef32_v2:src=", 1));
    orvPyramidDelete(p, n, 1);
    orvPyramidDelete_v2(q, n, 1);
}

// ---- gradient pyramids ----

TEST_F(Pyramid, SobelGradientPyramids) {
    Rng rng(15);
    const uint32_t w = 640, h = 480, n = 3;
    std::vector<uint8_t> base(size_t(w) * h);
    rng.fill(base.data(), base.size());
    orvPyrLevel img[n] = {};
    ASSERT_EQ(orvPyramidAllocate(img, w, h, 1, n, 0), 0);
    ASSERT_EQ(orvPyramidCreateu8(base.data(), w, h, n, img), 0);
    img[1].width = img[2].height = 1;  // the gradient sizes come from level 0
    // Pairs a pyramid builder with the single-image gradient of the same element type. The wrapper
    // casts the byte buffers, so one loop can compare all the types bytewise.
    struct Type {
        const char* name;
        uint32_t bytes;
        int (*pyramid)(const orvPyrLevel*, orvPyrLevel*, orvPyrLevel*, uint32_t);
        std::function<void(const uint8_t*, uint32_t, uint32_t, uint8_t*, uint8_t*)> direct;
    };
    const Type types[] = {
        {"i16", 2, orvPyramidSobelGradientCreatei16,
         [](const uint8_t* s, uint32_t lw, uint32_t lh, uint8_t* dx, uint8_t* dy) {
             orvImageGradientSobelPlanars16(s, lw, lh, 0, reinterpret_cast<int16_t*>(dx), reinterpret_cast<int16_t*>(dy));
         }},
        {"i8", 1, orvPyramidSobelGradientCreatei8,
         [](const uint8_t* s, uint32_t lw, uint32_t lh, uint8_t* dx, uint8_t* dy) {
             orvImageGradientSobelPlanars8(s, lw, lh, 0, reinterpret_cast<int8_t*>(dx), reinterpret_cast<int8_t*>(dy));
         }},
        {"f32", 4, orvPyramidSobelGradientCreatef32,
         [](const uint8_t* s, uint32_t lw, uint32_t lh, uint8_t* dx, uint8_t* dy) {
             orvImageGradientSobelPlanarf32(s, lw, lh, 0, reinterpret_cast<float*>(dx), reinterpret_cast<float*>(dy));
         }},
    };
    for (const Type& t : types) {
        orvPyrLevel dx[n] = {}, dy[n] = {};
        ASSERT_EQ(orvPyramidAllocate(dx, w, h, t.bytes, n, 1), 0);
        ASSERT_EQ(orvPyramidAllocate(dy, w, h, t.bytes, n, 1), 0);
        // Both the levels and the expected buffers start at zero, so bytes that the gradient does
        // not write still compare equal.
        for (uint32_t i = 0; i < n; ++i) {
            std::memset(dx[i].ptr, 0, size_t(dx[i].width) * dx[i].height * t.bytes);
            std::memset(dy[i].ptr, 0, size_t(dy[i].width) * dy[i].height * t.bytes);
        }
        orvt::LogCapture log;
        ASSERT_EQ(t.pyramid(img, dx, dy, n), 0) << t.name;
        EXPECT_TRUE(log.has(std::string("orvPyramidSobelGradientCreate") + t.name + ":imgPyr=", 1)) << log.dump();
        for (uint32_t i = 0; i < n; ++i) {
            // The sizes must be those of level 0 shifted by i, despite the wrong width and height
            // planted in img. The direct call below uses the shifted sizes for the same reason.
            EXPECT_TRUE(dx[i].width == w >> i && dx[i].height == h >> i && dy[i].width == w >> i) << t.name << i;
            const size_t bytes = size_t(w >> i) * (h >> i) * t.bytes;
            std::vector<uint8_t> wx(bytes, 0), wy(bytes, 0);
            t.direct(img[i].ptr, w >> i, h >> i, wx.data(), wy.data());
            EXPECT_EQ(std::memcmp(wx.data(), dx[i].ptr, bytes), 0) << t.name << " level " << i;
            EXPECT_EQ(std::memcmp(wy.data(), dy[i].ptr, bytes), 0) << t.name << " level " << i;
        }
        // A missing dy buffer at level 1: level 0 written, level 1 sized, level 2 untouched.
        uint8_t* kept = dy[1].ptr;
        dy[1].ptr = nullptr;
        // A marker: if the builder went on past the failing level, it would replace the 7 with
        // 160.
        dx[2].width = 7;
        EXPECT_EQ(t.pyramid(img, dx, dy, n), -1);
        EXPECT_TRUE(dy[1].width == w / 2 && dx[2].width == 7);
        // Put back so that the release below frees the buffer.
        dy[1].ptr = kept;
        EXPECT_EQ(t.pyramid(img, dx, dy, 0), 0);
        orvPyramidDelete(dx, n, 0);
        orvPyramidDelete(dy, n, 0);
    }
    // One value of the definition: a vertical edge of 8 gives dx = (8 * 4) >> 3 = 4.
    std::vector<uint8_t> edge(16 * 8, 0);
    // Columns 8 to 15 hold 8 and the rest 0. At x = 8 the right neighbour is 8 and the left one 0,
    // and the column weights 1, 2, 1 supply the factor 4. All rows are alike, so dy is 0.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 8; x < 16; ++x) edge[y * 16 + x] = 8;
    orvPyrLevel e[1] = {{edge.data(), 16, 8}};
    int16_t gx[16 * 8] = {}, gy[16 * 8] = {};
    // Only the pointers are given; the builder fills in the sizes.
    orvPyrLevel ex[1] = {{reinterpret_cast<uint8_t*>(gx), 0, 0}}, ey[1] = {{reinterpret_cast<uint8_t*>(gy), 0, 0}};
    ASSERT_EQ(orvPyramidSobelGradientCreatei16(e, ex, ey, 1), 0);
    EXPECT_EQ(gx[3 * 16 + 8], 4);
    EXPECT_EQ(gy[3 * 16 + 8], 0);
    // Starts at level 1 because level 0 is the storage of the vector base.
    orvPyramidDelete(img, n, 1);
}

}  // namespace
