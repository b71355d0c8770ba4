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

// Large blocks freed to the stand-in's heap serve the next requests of
// about their size (sanitizer builds free every block): aligned as asked,
// filled again when the fill is on, refused when the heap refuses, and
// counted as live only while held.
TEST_F(Control, LargeBlocksAreKeptForTheNextRequest) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr bool kKept = false;
#else
    constexpr bool kKept = true;
#endif
    constexpr uint32_t kSize = 1u << 20;
    uint8_t* p = static_cast<uint8_t*>(orvMemAlloc(kSize, 128));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5A, kSize);
    orvMemFree(p);
    EXPECT_EQ(platform_heap_live_blocks(), 0);

    platform_heap_refuse_nth(1);
    EXPECT_EQ(orvMemAlloc(kSize, 128), nullptr);  // refused although a block is kept

    uint8_t* q = static_cast<uint8_t*>(orvMemAlloc(kSize - 1000, 128));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 128, 0u);
    if (kKept) {
        EXPECT_EQ(q, p);
    }
    EXPECT_EQ(platform_heap_live_blocks(), 1);
    // Neither a much smaller request nor a larger one takes a kept block.
    orvMemFree(q);
    uint8_t* small = static_cast<uint8_t*>(orvMemAlloc(kSize / 4, 128));
    uint8_t* large = static_cast<uint8_t*>(orvMemAlloc(2 * kSize, 4096));
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    if (kKept) {
        EXPECT_NE(small, q);
        EXPECT_NE(large, q);
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 4096, 0u);
    orvMemFree(small);
    orvMemFree(large);

    platform_heap_fill(1);
    uint8_t* r = static_cast<uint8_t*>(orvMemAlloc(kSize, 128));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[0], 0xCD);
    EXPECT_EQ(r[kSize - 1], 0xCD);
    orvMemFree(r);
    platform_heap_fill(0);
    EXPECT_EQ(platform_heap_live_blocks(), 0);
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
