// Bit counts: against a per-byte population count over random data at every
// alignment, with set bits around the range (counted only when read) and
// the range ending at the end of its allocation (a read past it is out of
// bounds); null pointers, the traces and the assertion reports.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <hwy/tests/hwy_gtest.h>

#include "kernels.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

// len bytes at offset off from an 8-byte boundary; every byte before them
// is 0xFF and the allocation ends right after them.
struct ByteRun {
    ByteRun(uint32_t off, uint32_t len, orvt::Rng& rng)
        : block(static_cast<uint8_t*>(::operator new(off + len + 8, std::align_val_t(8)))), off(off), len(len) {
        // The block is 8 + off + len bytes: 8 guard bytes set to 0xFF, then the run
        // (so the run ends at the block's end).
        std::memset(block, 0xFF, 8 + off);
        rng.fill(data(), len);
    }
    ~ByteRun() { ::operator delete(block, std::align_val_t(8)); }
    uint8_t* data() const { return block + 8 + off; }
    uint32_t reference() const {
        uint32_t n = 0;
        for (uint32_t i = 0; i < len; ++i) n += uint32_t(__builtin_popcount(data()[i]));
        return n;
    }
    uint8_t* block;
    uint32_t off, len;
};

// The counting kernels in the kernel harness, a count written as a row: the
// 32-bit count, then zeros (rows of width bytes or words against
// inaccessible pages, on every target).
uint32_t popcount(const uint8_t* p, size_t n) {
    uint32_t c = 0;
    for (size_t i = 0; i < n; ++i) c += uint32_t(__builtin_popcount(p[i]));
    return c;
}
void countRow(uint32_t count, uint8_t* d, uint32_t w) {
    std::memset(d, 0, size_t(w) * 4);
    std::memcpy(d, &count, 4);
}

const orvt::KernelRegistrar kKernels({
    {"BitCountu8", {1}, 4, [](const uint8_t* const* s, uint8_t* d, uint32_t w) { countRow(popcount(s[0], w), d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { countRow(BitCountu8(s[0], w), d, w); }},
    {"BitCountu32", {4}, 4,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { countRow(popcount(s[0], 4 * size_t(w)), d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         countRow(BitCountu32(reinterpret_cast<const uint32_t*>(s[0]), w), d, w);
     },
     1, 1, 4},
});

class BitCount : public orvt::PlatformTest {};

}  // namespace

HWY_BEFORE_TEST(BitCountTargets);

TEST_P(BitCountTargets, BytesAtEveryAlignment) {
    orvt::Rng rng(119);
    for (uint32_t off = 0; off < 16; ++off) {
        for (uint32_t len :
             {0u, 1u, 2u, 7u, 8u, 9u, 13u, 15u, 16u, 17u, 31u, 63u, 64u, 65u, 127u, 128u, 129u, 255u, 1000u}) {
            ByteRun r(off, len, rng);
            ASSERT_EQ(orvBitCountu8(r.data(), len), r.reference()) << "offset " << off << " len " << len;
            ASSERT_EQ(BitCountu8(r.data(), len), r.reference());
        }
    }
    for (int k = 0; k < 200; ++k) {
        ByteRun r(uint32_t(rng.range(0, 7)), uint32_t(rng.range(0, 5000)), rng);
        ASSERT_EQ(orvBitCountu8(r.data(), r.len), r.reference()) << r.off << " " << r.len;
    }
    ByteRun big(3, 1 << 20, rng);
    EXPECT_EQ(BitCountu8(big.data(), big.len), big.reference());
}

TEST_F(BitCount, Edges) {
    orvt::Rng rng(1191);
    ByteRun one(1, 1, rng);
    one.data()[0] = 0xFF;
    EXPECT_EQ(orvBitCountu8(one.data(), 1), 8u);
    ByteRun thirteen(5, 13, rng);  // 3 head bytes, one word, 2 tail bytes
    std::memset(thirteen.data(), 0xFF, 13);
    EXPECT_EQ(orvBitCountu8(thirteen.data(), 13), 104u);
    for (uint32_t off = 0; off < 8; ++off) {
        EXPECT_EQ(orvBitCountu8(one.block + off, 0), 0u);
    }

    uint8_t ones[64];
    std::memset(ones, 0xFF, sizeof ones);
    EXPECT_EQ(orvBitCount64x1u8(ones), 512u);
    EXPECT_EQ(orvBitCount32x1u8(ones), 256u);
}

TEST_F(BitCount, Words) {
    orvt::Rng rng(1192);
    for (uint32_t off : {0u, 4u}) {
        for (uint32_t words = 0; words < 40; ++words) {
            ByteRun r(off, 4 * words, rng);
            ASSERT_EQ(orvBitCountu32(reinterpret_cast<const uint32_t*>(r.data()), words), r.reference())
                << off << " " << words;
        }
    }
    // 3 words at 4 mod 8: the first alone, then a pair.
    ByteRun three(4, 12, rng);
    const uint32_t w[3] = {0xFFFFFFFFu, 0x1u, 0x80000000u};
    std::memcpy(three.data(), w, 12);
    EXPECT_EQ(BitCountu32(reinterpret_cast<const uint32_t*>(three.data()), 3), 34u);
}

TEST_F(BitCount, FourVectors) {
    orvt::Rng rng(1193);
    for (uint32_t bytes : {32u, 64u}) {
        SCOPED_TRACE(bytes);
        std::vector<std::unique_ptr<ByteRun>> v;
        for (int i = 0; i < 4; ++i) v.push_back(std::make_unique<ByteRun>(uint32_t(i * 3), bytes, rng));
        uint32_t count[4] = {7, 7, 7, 7};
        orvt::LogCapture log;
        (bytes == 32 ? orvBitCount32x4u8 : orvBitCount64x4u8)(v[0]->data(), v[1]->data(), v[2]->data(),
                                                              v[3]->data(), count);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(count[i], v[i]->reference()) << i;
        }
        const std::string four = bytes == 32 ? "orvBitCount32x4u8:A=" : "orvBitCount64x4u8:A=";
        const std::string one = bytes == 32 ? "orvBitCount32x1u8:src=" : "orvBitCount64x1u8:src=";
        EXPECT_EQ(log.count(four, 1), 1u);
        EXPECT_EQ(log.count(one, 1), 4u);
        EXPECT_EQ(log.records().size(), 5u) << log.dump();
    }
}

// Null pointers: the assertion report with the function's name; 0, or count
// left untouched.
TEST_F(BitCount, NullPointers) {
    uint8_t buf[64] = {1};
    const std::string report = "Assert failure encountered at line no. ";
    {
        orvt::LogCapture log;
        EXPECT_EQ(orvBitCountu8(nullptr, 10), 0u);
        EXPECT_EQ(orvBitCountu32(nullptr, 10), 0u);
        EXPECT_EQ(orvBitCount32x1u8(nullptr), 0u);
        EXPECT_EQ(orvBitCount64x1u8(nullptr), 0u);
        EXPECT_EQ(log.count(report, 2), 4u);
        for (const char* name : {"orvBitCountu8", "orvBitCountu32", "orvBitCount32x1u8", "orvBitCount64x1u8"}) {
            EXPECT_EQ(log.count(std::string(" in: ") + name, 2), 1u) << name;
        }
        EXPECT_EQ(log.count("orvBitCountu8:src=(nil), len=10", 1), 1u) << log.dump();
        EXPECT_EQ(log.count("orvBitCountu32:src=(nil), len=10", 1), 1u);
    }
    for (int missing = 0; missing < 5; ++missing) {
        for (bool wide : {false, true}) {
            const uint8_t* p[4] = {buf, buf, buf, buf};
            uint32_t count[4] = {9, 9, 9, 9};
            uint32_t* c = missing == 4 ? nullptr : count;
            if (missing < 4) p[missing] = nullptr;
            orvt::LogCapture log;
            (wide ? orvBitCount64x4u8 : orvBitCount32x4u8)(p[0], p[1], p[2], p[3], c);
            EXPECT_EQ(log.count(std::string(" in: ") + (wide ? "orvBitCount64x4u8" : "orvBitCount32x4u8"), 2), 1u)
                << log.dump();
            EXPECT_EQ(log.count("x1u8"), 0u);  // no vector was counted
            for (uint32_t v : count) {
                EXPECT_EQ(v, 9u);
            }
        }
    }
}

// Runs whose byte counts reach 2^32 and beyond (2^30 + 1 words is 2^32 + 4
// bytes, which a count kept in 32 bits takes for 4): every byte up to the
// run's end is counted and none after it is read (the run ends against an
// inaccessible page). A bit at the start and bits at the end, zeros between.
TEST_F(BitCount, RunsOfFourGiBAndMore) {
    ORVT_NOT_UNDER_TSAN("8 GiB read on one thread");
    const struct {
        const char* name;
        uint32_t len;
        uint64_t bytes;
        uint32_t (*count)(const uint8_t*, uint32_t);
    } runs[] = {
        {"orvBitCountu32", 0x40000001u, 4 * uint64_t(0x40000001u),
         [](const uint8_t* p, uint32_t n) { return orvBitCountu32(reinterpret_cast<const uint32_t*>(p), n); }},
        {"orvBitCountu8", 0xFFFFFFFFu, 0xFFFFFFFFu, [](const uint8_t* p, uint32_t n) { return orvBitCountu8(p, n); }},
    };
    for (const auto& r : runs) {
        const orvt::PageFence fence(r.bytes);
        uint8_t* p = fence.end() - r.bytes;
        p[0] = 0x01;
        p[r.bytes - 1] = 0xF0;
        EXPECT_EQ(r.count(p, r.len), 5u) << r.name;
    }
}
