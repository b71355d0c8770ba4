// Version, operation mode, aligned memory.
#include <cstring>

#include "orvik.h"
#include "orvt.h"

namespace {

class Control : public orvt::PlatformTest {};

TEST_F(Control, Version) {
    char buf[16];
    std::memset(buf, 'x', sizeof buf);
    orvt::LogCapture log;
    orvGetVersion(buf, 16);
    EXPECT_STREQ(buf, "1.7.1");
    EXPECT_EQ(buf[6], 'x');
    std::memset(buf, 'x', sizeof buf);
    orvGetVersion(buf, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(buf[i], 0);
    EXPECT_EQ(buf[5], 'x');
    orvGetVersion(buf, 0);
    EXPECT_EQ(buf[0], 0);
    orvGetVersion(nullptr, 16);
    EXPECT_EQ(log.count("Orvik Version: 1.7.1\n", 2), 4u) << log.dump();
}

TEST_F(Control, OperationModeChangesNothing) {
    for (uint32_t m : {0u, 1u, 0x80000400u, 0xffffffffu}) EXPECT_EQ(orvSetOperationMode(m), 0);
    uint8_t a[40 * 40], b[40 * 40], d[40 * 40], want[40 * 40];
    orvt::Rng rng(1);
    rng.fill(a, sizeof a);
    rng.fill(b, sizeof b);
    orvAbsDiffu8C(a, b, 40, 40, 40, want, 40);
    orvAbsDiffu8(a, b, 40, 40, 0, d, 0);
    EXPECT_EQ(std::memcmp(d, want, sizeof d), 0);
}

TEST_F(Control, AlignedMemory) {
    void* p = orvMemAlloc(100, 128);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 128, 0u);
    EXPECT_EQ(platform_heap_live_blocks(), 1);
    orvMemFree(p);
    EXPECT_EQ(platform_heap_live_blocks(), 0);

    orvt::LogCapture log;
    platform_heap_refuse_nth(1);
    EXPECT_EQ(orvMemAlloc(100, 128), nullptr);
    EXPECT_EQ(log.count("_memAlign => Allocation failed: 100 bytes, 128 aligned", 2), 1u) << log.dump();
    EXPECT_STREQ(log.records()[0].file, "orvikMemZdsp6.cpp");
    orvMemFree(nullptr);
    EXPECT_EQ(log.count("ERROR: _memAlignFree => Attempting to free null ptr", 2), 1u) << log.dump();
    orvShowleak();
}

}  // namespace
