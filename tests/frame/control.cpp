// Version, operation mode, aligned memory.
#include <cstring>

#include "orvik.h"
#include "wrappers/wrappers.h"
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

// "1.7.1" and its NUL need 6 bytes: from 6 on the text is copied (and
// nothing past it); below, exactly `length` bytes become 0.
TEST_F(Control, VersionBufferLengths) {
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
TEST_F(Control, WrappersAssertionsCompareUnsigned) {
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

}  // namespace
