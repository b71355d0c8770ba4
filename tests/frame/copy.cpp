// 2-D copy kernels and cache control.
#include <cstring>
#include <vector>

#include "orvik/frame/copy.h"
#include "orvt.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

using Copy2D = void (*)(const void*, uint32_t, uint32_t, uint32_t, uint32_t, void*, uint32_t);

// memcpy2D_ST takes the destination second and has no vector length, so this adapter reorders the
// arguments and drops the fifth one. That gives the scalar copy the signature of the vector forms
// and lets one table drive them together.
void stCopy(const void* s, uint32_t w, uint32_t h, uint32_t ss, uint32_t, void* d, uint32_t ds) {
    memcpy2D_ST(s, d, w, h, ss, ds);
}

// The two flags state preconditions of the copy routine, not results. The test that walks the
// table must meet them by adjusting both the first row's offset and the stride.
struct CopyForm {
    const char* name;
    Copy2D fn;
    bool srcAligned;  // source rows must start at multiples of vlen
    bool dstAligned;  // destination rows must start at multiples of vlen
};

const CopyForm kForms[] = {
    {"memcpy2D_ST", stCopy, false, false},
    {"WMU_2Dmemcpy_from_aligned", WMU_2Dmemcpy_from_aligned, true, false},
    {"WMU_2Dmemcpy_from_aligned_no_prefetch", WMU_2Dmemcpy_from_aligned_no_prefetch, true, false},
    {"WMU_2Dmemcpy_to_aligned", WMU_2Dmemcpy_to_aligned, false, true},
    {"WMU_2Dmemcpy_to_aligned_no_prefetch", WMU_2Dmemcpy_to_aligned_no_prefetch, false, true},
};

// Mixes four ranges so that short rows, rows near a vector boundary and long rows all occur. Case
// 1 lands within 2 bytes of a multiple of 128, for example 3 * 128 - 1 = 383; the default case
// reaches 2100, which is 16 vectors of 128 bytes and 52 bytes more.
uint32_t pickWidth(Rng& rng) {
    switch (rng.range(0, 3)) {
    case 0: return uint32_t(rng.range(1, 300));
    case 1: return uint32_t(rng.range(1, 8) * 128 + rng.range(-2, 2));
    case 2: return uint32_t(rng.range(1, 40));
    default: return uint32_t(rng.range(1, 2100));
    }
}

// Exactly the rows' bytes change, to the source's bytes, for every form,
// over random widths, heights, strides and row offsets (aligned where the
// form requires it); the routines are leaves and allocate nothing.
TEST(Copy2D, RowsCopiedExactly) {
    // Taken before the first copy and compared after the last, so a heap block that a copy left
    // allocated would show up as a difference.
    const int64_t live = platform_heap_live_blocks();
    Rng rng(0xC0FE);
    for (const CopyForm& f : kForms) {
        for (int it = 0; it < 150; ++it) {
            const uint32_t vlen = rng.range(0, 1) ? 128 : 64;
            const uint32_t w = pickWidth(rng);
            const uint32_t h = uint32_t(rng.range(1, 9));
            uint32_t ss = w + uint32_t(rng.range(0, 200)), ds = w + uint32_t(rng.range(0, 200));
            uint32_t so = uint32_t(rng.range(0, 127)), dof = uint32_t(rng.range(0, 127));
            // The stride is rounded up so that it stays at least the width, and the offset is
            // rounded down. With vlen 128, ss = 200 becomes 256 and so = 100 becomes 0; with vlen
            // 64 the same offset becomes 64. Stride and offset must both be multiples, or the rows
            // after the first would lose the alignment.
            if (f.srcAligned) ss = (ss + vlen - 1) / vlen * vlen, so = so / vlen * vlen;
            if (f.dstAligned) ds = (ds + vlen - 1) / vlen * vlen, dof = dof / vlen * vlen;
            GuardedImage src(w, h, ss, so), dst(w, h, ds, dof, 0x5A), want(w, h);
            src.fillRandom(rng);
            // The destination starts with random bytes of its own, so a byte that the copy skips
            // will most likely differ from the expected row.
            dst.fillRandom(rng);
            want.copyRowsFrom(src);
            f.fn(src.data(), w, h, ss, vlen, dst.data(), ds);
            ASSERT_TRUE(orvt::sameRows(want, dst)) << f.name << " w=" << w << " h=" << h << " ss=" << ss
                                                   << " ds=" << ds << " so=" << so << " do=" << dof;
            ASSERT_TRUE(orvt::intact(dst)) << f.name << " w=" << w << " do=" << dof;
            ASSERT_TRUE(orvt::intact(src)) << f.name;
        }
    }
    EXPECT_EQ(platform_heap_live_blocks(), live);
}

// A 130-byte row from an aligned source to offset 3 with 128-byte vectors:
// the bytes just before and after the row keep their values.
TEST(Copy2D, FromAlignedRowAtOffset3) {
    alignas(128) uint8_t src[256];
    alignas(128) uint8_t dst[256];
    for (int i = 0; i < 256; ++i) src[i] = uint8_t(i + 1);
    std::memset(dst, 0xEE, sizeof dst);
    // The row fills dst[3] to dst[132], crossing from the first 128-byte vector of dst into the
    // second. Its values run from 1 to 130, so none of them equals the 0xEE filler checked at
    // dst[2] and dst[133].
    WMU_2Dmemcpy_from_aligned(src, 130, 1, 256, 128, dst + 3, 256);
    EXPECT_EQ(dst[2], 0xEE);
    EXPECT_EQ(dst[133], 0xEE);
    EXPECT_EQ(0, std::memcmp(dst + 3, src, 130));
}

// Calls that must leave the destination as it was.
TEST(Copy2D, ScalarCopyRefusals) {
    struct Case {
        const char* what;
        uint32_t w, h, ss, ds;
        bool same;
    } cases[] = {
        {"width 0", 0, 4, 64, 64, false},
        {"height 0", 16, 0, 64, 64, false},
        {"width above the source stride", 65, 2, 64, 128, false},
        {"width above the destination stride", 65, 2, 128, 64, false},
        {"source is destination", 32, 4, 64, 64, true},
    };
    for (const Case& c : cases) {
        // 512 bytes hold the full box of each case, so a copy that wrongly ran would stay inside
        // the vectors and be reported by the comparison.
        std::vector<uint8_t> src(512, 0x11), dst(512, 0x22);
        memcpy2D_ST(src.data(), c.same ? src.data() : dst.data(), c.w, c.h, c.ss, c.ds);
        EXPECT_EQ(dst, std::vector<uint8_t>(512, 0x22)) << c.what;
        EXPECT_EQ(src, std::vector<uint8_t>(512, 0x11)) << c.what;
    }
}

// nVectors whole vectors and tailBytes of one more: that many bytes, no more.
TEST(Copy2D, AlignedVectorsAndTail) {
    struct Case {
        uint32_t n, tail, vlen;
    } cases[] = {{0, 0, 128}, {0, 1, 128}, {1, 0, 128}, {3, 127, 128}, {2, 5, 64}, {0, 63, 64}, {4, 0, 64}};
    for (const Case& c : cases) {
        alignas(128) uint8_t src[1024];
        alignas(128) uint8_t dst[1024];
        // The odd factor 7 gives 256 different byte values before the pattern repeats, so data
        // copied from a place fewer than 256 bytes off would not match.
        for (int i = 0; i < 1024; ++i) src[i] = uint8_t(i * 7 + 1);
        std::memset(dst, 0, sizeof dst);
        WMU_2Dmemcpy_aligned_asm(src, dst, c.n, c.tail, c.vlen);
        // The largest case is 3 * 128 + 127 = 511 bytes, which leaves at least half of the
        // 1024-byte buffer to show an overrun.
        const uint32_t bytes = c.n * c.vlen + c.tail;
        EXPECT_EQ(0, std::memcmp(dst, src, bytes)) << c.n << "," << c.tail << "," << c.vlen;
        for (uint32_t i = bytes; i < 1024; ++i) ASSERT_EQ(dst[i], 0) << "byte " << i << " of " << c.n << "," << c.tail;
    }
}

// Zero-allocation zeroes the 32-byte lines wholly inside each range.
TEST(CacheControl, ZeroAllocationWholeLines) {
    // The expected range is the start rounded up to 32 and the end rounded down to 32. For {31,
    // 66} the range [31, 97) gives 32 to 96. When the rounded start is not below the rounded end,
    // as for [97, 127), no line qualifies and the case uses 0, 0.
    struct Case {
        uint32_t start, len;
        uint32_t zeroFrom, zeroTo;  // expected zeroed bytes
    } cases[] = {
        {100, 100, 128, 192},  // [100, 200): the lines at 128 and 160
        {96, 32, 96, 128},     // exactly one line
        {97, 30, 0, 0},        // inside one line
        {0, 31, 0, 0},
        {64, 0, 0, 0},
        {31, 66, 32, 96},
        {0, 256, 0, 256},
    };
    for (const Case& c : cases) {
        // The alignment makes offsets into buf agree with cache line positions, which the expected
        // numbers rely on.
        alignas(128) uint8_t buf[256];
        std::memset(buf, 0xFF, sizeof buf);
        dspcache_linear_dczeroa(buf + c.start, c.len);
        for (uint32_t i = 0; i < 256; ++i)
            ASSERT_EQ(buf[i], i >= c.zeroFrom && i < c.zeroTo ? 0 : 0xFF)
                << "byte " << i << " for [" << c.start << ", " << c.start + c.len << ")";
    }
    dspcache_linear_dczeroa(nullptr, 4096);  // does nothing
}

TEST(CacheControl, BoxZeroAllocation) {
    alignas(128) uint8_t buf[384];
    // Rows [10, 80), [110, 180), [210, 280): the whole lines inside them.
    const std::pair<uint32_t, uint32_t> lines[] = {{32, 64}, {128, 160}, {224, 256}};
    // Checks the whole buffer against the first `rows` entries of the list, so lines that belong
    // to later rows must still hold 0xFF.
    auto expectZeroed = [&](int rows) {
        for (uint32_t i = 0; i < sizeof buf; ++i) {
            bool zero = false;
            for (int r = 0; r < rows; ++r) zero |= i >= lines[r].first && i < lines[r].second;
            ASSERT_EQ(buf[i], zero ? 0 : 0xFF) << "byte " << i << " with " << rows << " rows";
        }
    };
    for (int rows : {3, 1}) {
        std::memset(buf, 0xFF, sizeof buf);
        dspcache_box_dczeroa(buf + 10, 70, rows, 100);
        expectZeroed(rows);
    }
    std::memset(buf, 0xFF, sizeof buf);
    // These three calls share one buffer and one check: a row count of zero, a negative one and a
    // null address must all leave it as filled.
    dspcache_box_dczeroa(buf + 10, 70, 0, 100);
    dspcache_box_dczeroa(buf + 10, 70, -3, 100);
    dspcache_box_dczeroa(nullptr, 70, 3, 100);
    expectZeroed(0);
}

// Prefetch, its cancellation and clean-and-invalidate change no byte.
TEST(CacheControl, PrefetchAndInvalidateLeaveMemory) {
    Rng rng(7);
    GuardedImage img(300, 5, 320, 17);
    img.fillRandom(rng);
    GuardedImage copy(300, 5);
    copy.copyRowsFrom(img);
    // The length of 1 MiB reaches far past the image, which spans 1600 bytes with its padding. The
    // box call further down likewise names a width and height of 70000 on the same small image.
    dspcache_linear_l2fetch(img.data(), 1u << 20);
    dspcache_box_l2fetch(img.data(), 300, 5, 320);
    dspcache_box_l2fetch(img.data(), 70000, 70000, 320);
    EXPECT_EQ(dspcache_terminate_l2fetch(), 0);
    // 1600 is 5 rows times the stride of 320, so the range covers the padding between the rows
    // too.
    cacheInvalidate(img.data(), 1600);
    EXPECT_TRUE(orvt::sameRows(copy, img));
    EXPECT_TRUE(orvt::intact(img));
}

class CopyEmpty : public orvt::PlatformTest {};

// Empty copies write nothing, on every form.
TEST_F(CopyEmpty, EmptyVectorCopiesWriteNothing) {
    using Copy = void (*)(const void*, uint32_t, uint32_t, uint32_t, uint32_t, void*, uint32_t);
    const Copy copies[] = {WMU_2Dmemcpy_from_aligned, WMU_2Dmemcpy_from_aligned_no_prefetch, WMU_2Dmemcpy_to_aligned,
                           WMU_2Dmemcpy_to_aligned_no_prefetch};
    // Zero width, zero height and both at once, because a loop over rows and a loop over vectors
    // can each go wrong on its own zero.
    const std::pair<uint32_t, uint32_t> shapes[] = {{0, 4}, {64, 0}, {0, 0}};
    for (Copy c : copies)
        for (const auto& [w, h] : shapes) {
            alignas(128) uint8_t src[512], dst[512];
            std::memset(src, 0x11, sizeof src);
            std::memset(dst, 0x22, sizeof dst);
            c(src, w, h, 128, 128, dst, 128);
            for (uint8_t v : dst) ASSERT_EQ(v, 0x22) << "w=" << w << " h=" << h;
        }
    alignas(128) uint8_t src[256], dst[256];
    std::memset(src, 0x11, sizeof src);
    std::memset(dst, 0x22, sizeof dst);
    WMU_2Dmemcpy_aligned_asm(src, dst, 0, 0, 128);
    for (uint8_t v : dst) ASSERT_EQ(v, 0x22);
}

}  // namespace
