// Frame, a second look: version buffer lengths around the text's size, the
// unsigned comparisons of the wrappers' assertions, empty vector copies, and
// band-runner scratch whose total size does not fit 32 bits.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "orv_job.h"
#include "orvik.h"
#include "orvt.h"
#include "wrappers/wrappers.h"

namespace {

class FrameReview : public orvt::PlatformTest {};

// "1.7.1" and its NUL need 6 bytes: from 6 on the text is copied (and
// nothing past it); below, exactly `length` bytes become 0.
TEST_F(FrameReview, VersionBufferLengths) {
    struct Case {
        uint32_t length;
        const char* want;  // buffer contents over its 16 bytes ('x' untouched)
    } cases[] = {
        {0, "xxxxxxxxxxxxxxxx"},
        {1, "\0xxxxxxxxxxxxxxx"},
        {5, "\0\0\0\0\0xxxxxxxxxxx"},
        {6, "1.7.1\0xxxxxxxxxx"},
        {7, "1.7.1\0xxxxxxxxxx"},
        {0xFFFFFFFFu, "1.7.1\0xxxxxxxxxx"},
    };
    for (const Case& c : cases) {
        char buf[16];
        std::memset(buf, 'x', sizeof buf);
        orvt::LogCapture log;
        orvGetVersion(buf, c.length);
        EXPECT_EQ(std::memcmp(buf, c.want, sizeof buf), 0) << "length " << c.length;
        EXPECT_EQ(log.count("Orvik Version: 1.7.1\n", 2), 1u) << log.dump();
    }
}

// The assertions compare as unsigned numbers; the stride form lets 0 pass.
TEST_F(FrameReview, WrappersAssertionsCompareUnsigned) {
    struct Case {
        bool strideForm;
        uint32_t value, minimum;
        bool logs;
    } cases[] = {
        {true, 0, 16, false},          {true, 15, 16, true},          {true, 16, 16, false},
        {true, 17, 16, false},         {true, 0xFFFFFFFFu, 16, false}, {true, 1, 0xFFFFFFFFu, true},
        {false, 0, 16, true},          {false, 15, 16, true},          {false, 16, 16, false},
        {false, 0x80000000u, 16, false}, {false, 0, 0, false},
    };
    for (const Case& c : cases) {
        orvt::LogCapture log;
        if (c.strideForm)
            orv::wrappersAssertStride(c.value, c.minimum, 321, "v >= m");
        else
            orv::wrappersAssertAtLeast(c.value, c.minimum, 321, "v >= m");
        const auto recs = log.records();
        ASSERT_EQ(recs.size(), c.logs ? 1u : 0u)
            << (c.strideForm ? "stride" : "at-least") << " value=" << c.value << " minimum=" << c.minimum;
        if (c.logs) {
            EXPECT_EQ(recs[0].level, 2);
            EXPECT_EQ(recs[0].line, 321);
            const std::string t = recs[0].text;
            EXPECT_EQ(t.substr(t.size() - std::strlen("@321: v >= m\n")), "@321: v >= m\n") << t;
        }
    }
}

// Empty copies write nothing, on every form.
TEST_F(FrameReview, EmptyVectorCopiesWriteNothing) {
    using Copy = void (*)(const void*, uint32_t, uint32_t, uint32_t, uint32_t, void*, uint32_t);
    const Copy copies[] = {WMU_2Dmemcpy_from_aligned, WMU_2Dmemcpy_from_aligned_no_prefetch, WMU_2Dmemcpy_to_aligned,
                           WMU_2Dmemcpy_to_aligned_no_prefetch};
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

// Per-worker scratch is one block of jobs x bytes per worker. When that total
// does not fit the allocator's 32-bit size, the runner must not hand out
// slices of a smaller block (here 16 x (2^28 + 128) would wrap to 2048
// bytes): it reports that nothing ran. A total that fits is allocated.
TEST_F(FrameReview, ScratchTotalBeyond32BitsIsRefused) {
    struct Case {
        uint32_t perWorker, jobs;
        bool fits;
    } cases[] = {
        {(1u << 28) + 128, 16, false},
        {1u << 30, 4, false},
        {1u << 20, 4, true},
    };
    for (const Case& c : cases) {
        platform_reset();
        platform_set_workers(c.jobs);
        orv::BandPlan p;
        p.rows = 40;
        p.chunk = 20;
        p.jobs = c.jobs;
        p.scratchPerWorker = c.perWorker;
        std::atomic<int> calls{0};
        // The band touches nothing: a wrapped block must not be written here.
        const orv::BandResult r = orv::runBands(p, [&](const orv::Band&) { calls++; });
        EXPECT_EQ(r.ran, c.fits) << c.jobs << " x " << c.perWorker << " bytes";
        EXPECT_EQ(calls.load() > 0, c.fits) << c.jobs << " x " << c.perWorker << " bytes";
    }
}

}  // namespace
