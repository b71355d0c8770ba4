// Staging buffers and the multithreaded 2-D copies.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orv_buffer.h"
#include "orvt.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// Smallest multiple of a that is not below v, by integer division: 100 with a = 128 gives 227 /
// 128 * 128 = 128, and 0 stays 0. a must not be 0, and v + a - 1 must fit in 32 bits.
uint32_t roundUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

TEST(Staging, ChunkRows) {
    // The expected values pin the rounding. In the first list 100 rows over 16 give 7, so a share
    // of 6.25 goes up, while 1000 over 4 give 83 and not 250, so a big share is cut further. In
    // the second list the results are even, and 5 rows over 4 still give 2.
    struct Case {
        uint32_t height, n, want;
    } copyCases[] = {{200, 4, 50}, {1000, 4, 83}, {20, 1, 20}, {80, 1, 80}, {160, 1, 80}, {100, 16, 7}, {321, 4, 81}},
      wmuCases[] = {{100, 4, 8}, {5, 4, 2}, {25, 4, 2}, {37, 4, 4}, {1000, 3, 112}, {20, 1, 6}, {21, 1, 6}};
    for (const Case& c : copyCases) EXPECT_EQ(orv::memcpy2DChunkRows(c.height, c.n), c.want) << c.height << "/" << c.n;
    for (const Case& c : wmuCases) EXPECT_EQ(orv::wmuCopyChunkRows(c.height, c.n), c.want) << c.height << "/" << c.n;
}

TEST(Staging, CopyOnTheCallersThreadBelow20Rows) {
    // 19 and 20 rows sit on either side of the limit: the first must submit nothing to the pool,
    // the second as many jobs as there are workers. Only the submissions are checked, so filling a
    // single source row is enough.
    for (uint32_t h : {19u, 20u}) {
        platform_reset();
        GuardedImage src(64, h), dst(64, h);
        memset(src.data(), 1, 64);
        orv::memcpy2D_MT(src.data(), dst.data(), 64, h, 64, 64);
        EXPECT_EQ(orvt::counts().submits, h < 20 ? 0u : platform_get_workers()) << h << " rows";
    }
}

using MtCopy = void (*)(const void*, uint32_t, uint32_t, uint32_t, void*, uint32_t);
// memcpy2D_MT takes both pointers first and both strides last; this adapter reorders the arguments
// to the signature of WMU_2Dmemcpy_MT, so the tests can call either copy through one pointer type.
void mtCopy(const void* s, uint32_t w, uint32_t h, uint32_t ss, void* d, uint32_t ds) {
    orv::memcpy2D_MT(s, d, w, h, ss, ds);
}
const struct {
    const char* name;
    MtCopy fn;
} kCopies[] = {{"memcpy2D_MT", mtCopy}, {"WMU_2Dmemcpy_MT", orv::WMU_2Dmemcpy_MT}};

// Both copies over every pool path, random sizes, strides and offsets
// (aligned half of the time, so the vector path runs): every row copied,
// nothing else written.
TEST(Staging, CopiesOnEveryPath) {
    // A single generator runs on through all paths and copies, so each combination draws its own
    // sizes while the fixed seed keeps the whole sequence repeatable.
    Rng rng(0x2D2D);
    const uint32_t heights[] = {1, 19, 20, 21, 37, 100, 257};
    for (const orvt::PathConfig& cfg : orvt::standardPaths()) {
        for (const auto& c : kCopies) {
            for (int it = 0; it < 14; ++it) {
                // The reset comes first so that nothing set for the previous iteration carries
                // over; the path's own settings then go on top.
                platform_reset();
                cfg.apply();
                platform_log_threshold(5);  // the lock-failure paths warn by design
                // range includes both ends, so 6 is the last index of the seven heights and a
                // longer list needs a larger bound. 19, 20 and 21 surround the limit below which
                // memcpy2D_MT stays on the caller's thread.
                const uint32_t h = heights[rng.range(0, 6)];
                // Three draws in four give a plain width of 1 to 300. The fourth lands on a
                // multiple of 128 or one byte to either side, from 127 to 513, where whole vectors
                // and a leftover tail meet.
                const uint32_t w = uint32_t(rng.range(0, 3) ? rng.range(1, 300) : rng.range(1, 4) * 128 + rng.range(-1, 1));
                const bool al = rng.range(0, 1);
                // In the aligned half a width of 129 gives a source stride of 256 or 384, with
                // offsets of 0. In the other half strides and offsets are drawn freely, so they
                // may still be aligned by chance.
                const uint32_t ss = al ? roundUp(w, 128) + 128 * uint32_t(rng.range(0, 1)) : w + uint32_t(rng.range(0, 40));
                const uint32_t ds = al ? roundUp(w, 128) : w + uint32_t(rng.range(0, 40));
                const uint32_t so = al ? 0 : uint32_t(rng.range(0, 127)), dof = al ? 0 : uint32_t(rng.range(0, 127));
                GuardedImage src(w, h, ss, so), dst(w, h, ds, dof, 0x3C), want(w, h);
                src.fillRandom(rng);
                // The destination starts with random bytes of its own, so a row that was not
                // copied will almost surely differ from the source.
                dst.fillRandom(rng);
                want.copyRowsFrom(src);
                c.fn(src.data(), w, h, ss, dst.data(), ds);
                const std::string label = std::string(cfg.name) + " " + c.name + " w=" + std::to_string(w) +
                                          " h=" + std::to_string(h) + " ss=" + std::to_string(ss) +
                                          " ds=" + std::to_string(ds) + " so=" + std::to_string(so);
                ASSERT_TRUE(orvt::sameRows(want, dst)) << label;
                ASSERT_TRUE(orvt::intact(dst)) << label;
                // Locks must balance unlocks on every path, those with failing locks included, and
                // prepares must balance cleanups.
                const platform_counts k = orvt::counts();
                ASSERT_EQ(k.locks, k.unlocks) << label;
                ASSERT_EQ(k.prepares, k.cleanups) << label;
            }
        }
    }
}

// The vector copy locks only for aligned images with units reserved.
TEST(Staging, VectorCopyTakesTheWmuOnlyWhenAligned) {
    // The first case meets every condition and each other case breaks one: an offset of 64, a
    // stride of 320, which is 2.5 times 128, or no units. The destination stays aligned
    // throughout, so a missing lock comes from the changed value.
    struct Case {
        const char* what;
        uint32_t offset, stride;
        int32_t units;
        bool wantLocks;
    } cases[] = {
        {"aligned", 0, 256, 4, true},
        {"source off 128", 64, 256, 4, false},
        {"stride off 128", 0, 320, 4, false},
        {"no units", 0, 256, 0, false},
    };
    for (const Case& c : cases) {
        platform_reset();
        platform_set_units(c.units);
        GuardedImage src(200, 60, c.stride, c.offset), dst(200, 60, 256, 0);
        Rng rng(3);
        src.fillRandom(rng);
        orv::WMU_2Dmemcpy_MT(src.data(), 200, 60, c.stride, dst.data(), 256);
        const platform_counts k = orvt::counts();
        // Prepare and cleanup are expected once per call even where no lock is taken; they do not
        // depend on alignment or units.
        EXPECT_EQ(k.prepares, 1u) << c.what;
        EXPECT_EQ(k.cleanups, 1u) << c.what;
        EXPECT_EQ(k.locks > 0, c.wantLocks) << c.what;
        // Whichever way the rows are copied, the result must be whole. Only the 200 bytes of the
        // width are compared, not the rest of the stride.
        for (uint32_t y = 0; y < 60; ++y) ASSERT_EQ(0, memcmp(src.row(y), dst.row(y), 200)) << c.what << " row " << y;
    }
}

// Workers that cannot lock warn and copy their chunks on the scalar unit:
// with every lock failing the copy is still complete.
TEST(Staging, VectorCopyCompleteWhenNoWorkerLocks) {
    // Bits 1 and 2 together make every lock attempt fail. The images are aligned, with a stride of
    // 384 = 3 * 128, so the workers do try to lock.
    platform_fail_lock_modes((1u << 1) | (1u << 2));
    orvt::LogCapture log;
    GuardedImage src(300, 100, 384, 0), dst(300, 100, 384, 0);
    Rng rng(11);
    src.fillRandom(rng);
    orv::WMU_2Dmemcpy_MT(src.data(), 300, 100, 384, dst.data(), 384);
    GuardedImage want(300, 100);
    want.copyRowsFrom(src);
    EXPECT_TRUE(orvt::sameRows(want, dst));
    // One warning per worker, not per chunk, however many chunks a worker goes on to copy.
    EXPECT_EQ(log.count("Warning - WMU could not be locked. Worker bailing!", 3), platform_get_workers()) << log.dump();
}

TEST(Staging, CopiesThatCopyNothing) {
    // Source and destination hold different values, so a single copied byte shows. Comparing all
    // 4096 bytes also covers those behind the 40 rows of 64.
    std::vector<uint8_t> src(4096, 1), dst(4096, 2);
    for (const auto& c : kCopies) {
        c.fn(src.data(), 0, 40, 64, dst.data(), 64);
        c.fn(src.data(), 64, 0, 64, dst.data(), 64);
        c.fn(src.data(), 65, 40, 64, dst.data(), 64);  // wider than the strides
        c.fn(dst.data(), 64, 40, 64, dst.data(), 64);  // onto itself
        EXPECT_EQ(dst, std::vector<uint8_t>(4096, 2)) << c.name;
    }
}

// ---- alignedBuffer ----

std::string warningText(uint32_t align, uint32_t widthAlign) {
    // The numbers are part of the text the log is searched for, so a warning that names another
    // alignment is not a match. The array becomes a string on return, so nothing refers to it
    // afterwards.
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "WARNING: Either the source and/or destination image(s) are not %u byte aligned, or the width is "
                  "not a multiple of %u.\n",
                  align, widthAlign);
    return buf;
}

TEST(AlignedBuffer, BadArgumentsFailWithoutAllocating) {
    alignas(128) static uint8_t a[4096], b[4096];
    // Each case departs from a valid call in one respect. For the strides, 17 elements of 4 bytes
    // need 68 bytes, just more than the 64 given.
    struct Case {
        const char* what;
        bool nullBuf;
        const void* src;
        uint32_t srcE, width, height, srcStride;
        void* dst;
        uint32_t dstE, dstStride, align, widthAlign;
    } cases[] = {
        {"null buffer", true, a, 1, 16, 4, 64, b, 1, 64, 8, 1},
        {"null source", false, nullptr, 1, 16, 4, 64, b, 1, 64, 8, 1},
        {"null destination", false, a, 1, 16, 4, 64, nullptr, 1, 64, 8, 1},
        {"width 0", false, a, 1, 0, 4, 64, b, 1, 64, 8, 1},
        {"height 0", false, a, 1, 16, 0, 64, b, 1, 64, 8, 1},
        {"source stride below the row", false, a, 4, 17, 4, 64, b, 1, 64, 8, 1},
        {"destination stride below the row", false, a, 1, 17, 4, 64, b, 4, 64, 8, 1},
        {"width alignment 0", false, a, 1, 16, 4, 64, b, 1, 64, 8, 0},
        {"alignment 0", false, a, 1, 16, 4, 64, b, 1, 64, 0, 1},
    };
    orvt::LogCapture log;
    const int64_t live = platform_heap_live_blocks();
    for (const Case& c : cases) {
        orv::orvAlignedBuffer buf{};
        EXPECT_EQ(orv::alignedBuffer_acquire(c.nullBuf ? nullptr : &buf, c.src, c.srcE, c.width, c.height,
                                             c.srcStride, c.dst, c.dstE, c.dstStride, c.align, c.widthAlign),
                  0)
            << c.what;
        // The count was taken before the loop, so no refused call may leave a block behind.
        EXPECT_EQ(platform_heap_live_blocks(), live) << c.what;
    }
    EXPECT_EQ(log.records().size(), 0u) << log.dump();
}

TEST(AlignedBuffer, AlignedImagesAreUsedInPlace) {
    alignas(128) static uint8_t a[4096], b[4096];
    orvt::LogCapture log;
    const int64_t live = platform_heap_live_blocks();
    orv::orvAlignedBuffer buf{};
    // Both arrays and both strides are multiples of 128, and a width alignment of 1 needs no
    // padding, so the view must hold the caller's own pointers and strides with no block behind
    // them.
    ASSERT_EQ(orv::alignedBuffer_acquire(&buf, a, 1, 100, 10, 128, b, 2, 256, 128, 1), 1);
    EXPECT_EQ(buf.src, a);
    EXPECT_EQ(buf.dst, b);
    EXPECT_EQ(buf.srcStride, 128u);
    EXPECT_EQ(buf.dstStride, 256u);
    EXPECT_EQ(buf.pad, 0u);
    EXPECT_EQ(buf.paddedWidth, 100u);
    EXPECT_EQ(buf.block, nullptr);
    EXPECT_EQ(buf.dstStaged, 0);
    EXPECT_EQ(platform_heap_live_blocks(), live);
    EXPECT_EQ(log.records().size(), 0u) << log.dump();
    // Release is called even though nothing was staged; it has no block to free, and the live
    // count must not move.
    orv::alignedBuffer_release(&buf, 100, 10, b, 2, 256);
    EXPECT_EQ(platform_heap_live_blocks(), live);
}

// A caller's kernel on the staged view: every element of each padded row,
// from the source element of the same index. On an in-place image's last
// row it keeps to the width, as the caller must (those rows end the image).
void padKernel(const orv::orvAlignedBuffer& buf, const void* callerSrc, const void* callerDst, uint32_t width,
               uint32_t height, uint32_t srcE, uint32_t dstE) {
    for (uint32_t y = 0; y < height; ++y) {
        const bool last = y + 1 == height;
        // The read and write limits are separate because just one of the images may be staged.
        // With a width of 10 padded to 12, a last row read in place but written to a staged buffer
        // reads 10 elements and writes 12, the final two filled with 0xEE.
        const uint32_t readTo = last && buf.src == callerSrc ? width : buf.paddedWidth;
        const uint32_t writeTo = last && buf.dst == callerDst ? width : buf.paddedWidth;
        const uint8_t* s = static_cast<const uint8_t*>(buf.src) + size_t(y) * buf.srcStride;
        uint8_t* d = static_cast<uint8_t*>(buf.dst) + size_t(y) * buf.dstStride;
        // Byte k of an output element is byte k % srcE of the source element plus k + 1, so a
        // source byte of 10 widened to 8 bytes becomes 11 to 18. Mixed-up elements or bytes
        // therefore show in the result.
        for (uint32_t x = 0; x < writeTo; ++x)
            for (uint32_t k = 0; k < dstE; ++k)
                d[x * dstE + k] = x < readTo ? uint8_t(s[x * srcE + k % srcE] + k + 1) : uint8_t(0xEE);
    }
}

TEST(AlignedBuffer, StagedViewsComputeAndRestore) {
    // Widths are in elements, strides and offsets in bytes. In the case of 3 elements padded to 8,
    // a row of 4-byte elements grows from 12 to 32 bytes against a stride of 13; 10 padded to 20
    // exceeds its stride of 16.
    struct Case {
        const char* what;
        uint32_t srcOff, dstOff, width, height, srcE, dstE, srcStride, dstStride, align, widthAlign;
    } cases[] = {
        {"aligned, width 100 padded to 128: the 28 bytes behind each row kept", 0, 0, 100, 6, 1, 1, 128, 256, 128, 128},
        {"aligned, padded, 25 rows (pool copies)", 0, 0, 100, 25, 1, 1, 128, 256, 128, 128},
        {"source off", 3, 0, 77, 5, 1, 1, 80, 128, 8, 1},
        {"destination off", 0, 5, 77, 21, 1, 1, 80, 90, 8, 1},
        {"both off, padded", 1, 2, 13, 7, 1, 1, 20, 30, 8, 4},
        {"source off, padded: saved bytes behind the staged source", 3, 0, 13, 22, 1, 1, 17, 24, 8, 4},
        {"16-bit to 8-bit, 8-aligned, width multiple of 4", 0, 0, 10, 9, 2, 1, 24, 16, 8, 4},
        {"16-bit to 16-bit, both off", 2, 6, 33, 4, 2, 2, 70, 72, 8, 4},
        {"padded row wider than the aligned staged row", 1, 1, 3, 5, 4, 4, 13, 13, 8, 8},
        {"destination stride too short for the padded row", 0, 0, 10, 6, 1, 1, 16, 16, 8, 20},
        {"one padded row in place", 0, 0, 10, 1, 1, 1, 16, 16, 8, 4},
        {"8-bit to 64-bit, destination off", 0, 4, 9, 3, 1, 8, 16, 80, 8, 1},
    };
    Rng rng(77);
    for (const Case& c : cases) {
        platform_reset();
        orvt::LogCapture log;
        const int64_t live = platform_heap_live_blocks();
        GuardedImage src(c.width * c.srcE, c.height, c.srcStride, c.srcOff, 0x61);
        GuardedImage dst(c.width * c.dstE, c.height, c.dstStride, c.dstOff, 0x62);
        src.fillRandom(rng);
        dst.fillRandom(rng);
        GuardedImage srcCopy(c.width * c.srcE, c.height), want(c.width * c.dstE, c.height);
        srcCopy.copyRowsFrom(src);
        // The expected output comes straight from the caller's source by padKernel's formula, over
        // the true width and before anything is acquired, so staging and padding cannot influence
        // it.
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x)
                for (uint32_t k = 0; k < c.dstE; ++k)
                    want.row(y)[x * c.dstE + k] = uint8_t(src.row(y)[x * c.srcE + k % c.srcE] + k + 1);

        orv::orvAlignedBuffer buf{};
        ASSERT_EQ(orv::alignedBuffer_acquire(&buf, src.data(), c.srcE, c.width, c.height, c.srcStride, dst.data(),
                                             c.dstE, c.dstStride, c.align, c.widthAlign),
                  1)
            << c.what;
        EXPECT_EQ(buf.paddedWidth, roundUp(c.width, c.widthAlign)) << c.what;
        EXPECT_EQ(buf.pad, buf.paddedWidth - c.width) << c.what;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buf.src) % c.align, 0u) << c.what;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buf.dst) % c.align, 0u) << c.what;
        EXPECT_EQ(buf.srcStride % c.align, 0u) << c.what;
        EXPECT_EQ(buf.dstStride % c.align, 0u) << c.what;
        // A source used in place keeps the caller's stride, so room for the whole padded row is
        // required of a staged one only.
        if (buf.src != src.data()) {
            EXPECT_GE(buf.srcStride, buf.paddedWidth * c.srcE) << c.what;
        }
        // The kernel writes the padding too, so a destination row must not run into the next one,
        // staged or not. A single row has no next one.
        if (c.height > 1) {
            EXPECT_GE(buf.dstStride, buf.paddedWidth * c.dstE) << c.what;
        }
        EXPECT_EQ(buf.dstStaged != 0, buf.dst != dst.data()) << c.what;
        // An aligned image whose width is padded still expects the warning, and it comes once even
        // when both images are staged.
        const bool inPlace = buf.src == src.data() && buf.dst == dst.data() && buf.pad == 0;
        EXPECT_EQ(log.count(warningText(c.align, c.widthAlign), 2), inPlace ? 0u : 1u) << c.what << "\n" << log.dump();

        // The kernel writes through the view, padding included. The caller's destination is
        // complete, with the bytes behind its rows restored, only after release, so the
        // comparisons must follow it.
        padKernel(buf, src.data(), dst.data(), c.width, c.height, c.srcE, c.dstE);
        orv::alignedBuffer_release(&buf, c.width, c.height, dst.data(), c.dstE, c.dstStride);

        EXPECT_TRUE(orvt::sameRows(want, dst, c.dstE)) << c.what;
        EXPECT_TRUE(orvt::intact(dst)) << c.what;
        EXPECT_TRUE(orvt::sameRows(srcCopy, src)) << c.what;
        EXPECT_TRUE(orvt::intact(src)) << c.what;
        EXPECT_EQ(platform_heap_live_blocks(), live) << c.what;
    }
}

// A padded destination used in place whose buffer ends with its last row's
// width (a heap block of exactly that size, so the sanitizer build sees any
// access past it): the bytes behind every other row are kept.
TEST(AlignedBuffer, PaddedImageEndingWithItsLastRow) {
    const uint32_t width = 10, height = 3, stride = 16;
    // 16 * 2 + 10 = 42 bytes. The width of 10 is padded to 12, so the kernel overwrites bytes 10
    // and 11 of the first two rows and must stop at 10 in the last.
    const size_t bytes = size_t(stride) * (height - 1) + width;
    auto* src = static_cast<uint8_t*>(std::malloc(bytes));
    auto* dst = static_cast<uint8_t*>(std::malloc(bytes));
    // Use in place needs this alignment; without it the images would be staged and the case not
    // reached.
    ASSERT_EQ(reinterpret_cast<uintptr_t>(src) % 8, 0u);
    for (size_t i = 0; i < bytes; ++i) src[i] = uint8_t(i), dst[i] = uint8_t(0x80 + i);
    orv::orvAlignedBuffer buf{};
    ASSERT_EQ(orv::alignedBuffer_acquire(&buf, src, 1, width, height, stride, dst, 1, stride, 8, 4), 1);
    EXPECT_EQ(buf.dst, dst);
    EXPECT_EQ(buf.src, src);
    padKernel(buf, src, dst, width, height, 1, 1);
    orv::alignedBuffer_release(&buf, width, height, dst, 1, stride);
    // Byte 33 is column 1 of the third row and becomes 34; byte 10 lies behind the first row and
    // must still be 0x8A.
    for (size_t i = 0; i < bytes; ++i)
        ASSERT_EQ(dst[i], i % stride < width ? uint8_t(src[i] + 1) : uint8_t(0x80 + i)) << "byte " << i;
    std::free(src);
    std::free(dst);
}

TEST(AlignedBuffer, RefusedBlockFailsCleanly) {
    orvt::LogCapture log;
    const int64_t live = platform_heap_live_blocks();
    // The source offset of 3 breaks the 8-byte alignment, so acquire has to ask for a block. The
    // refusal is armed once the images exist, so it hits that request.
    GuardedImage src(50, 30, 64, 3), dst(50, 30, 64, 0);
    platform_heap_refuse_nth(1);
    orv::orvAlignedBuffer buf{};
    EXPECT_EQ(orv::alignedBuffer_acquire(&buf, src.data(), 1, 50, 30, 64, dst.data(), 1, 64, 8, 4), 0);
    EXPECT_EQ(platform_heap_live_blocks(), live);
    EXPECT_TRUE(log.has("_memAlign", 2)) << log.dump();
    EXPECT_EQ(buf.block, nullptr);
    orv::alignedBuffer_release(&buf, 50, 30, dst.data(), 1, 64);  // nothing to undo
    EXPECT_TRUE(orvt::intact(dst));
    EXPECT_EQ(platform_heap_live_blocks(), live);
}

}  // namespace
