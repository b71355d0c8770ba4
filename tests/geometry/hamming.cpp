// Hamming distances: the counting kernels against a per-byte count in the
// kernel harness (every target, rows against inaccessible pages); every
// entry over random lengths and alignments; the WMU road of the general form
// (length threshold, granted modes, lock refusals, the unaligned road, the
// reservation around every call); checks and assertion reports.
#include <cstring>
#include <string>
#include <vector>

#include "geometry/hamming/hamming.h"
#include "kernels.h"
#include "orvik.h"
#include "orvt.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// Takes the XOR byte by byte, so neither pointer needs an alignment and no tail is left over. A
// byte adds at most 8: 0x0F against 0xF1 gives 0xFE, which counts 7.
uint32_t reference(const uint8_t* a, const uint8_t* b, size_t n) {
    uint32_t s = 0;
    for (size_t i = 0; i < n; ++i) s += uint32_t(__builtin_popcount(a[i] ^ b[i]));
    return s;
}
// A distance is a single number, while the harness works on rows, so the value goes into the first
// four bytes and the rest of the w * 4 bytes is zeroed. That gives the reference and the kernel
// the same bytes to write past the result. w must be at least 1, because the second copy writes
// four bytes whatever w is.
void resultRow(uint32_t v, uint8_t* d, uint32_t w) {
    std::memset(d, 0, size_t(w) * 4);
    std::memcpy(d, &v, 4);
}

// In an entry the first lambda produces the expected row and the second runs the kernel on the
// same sources. The two WMU entries count only whole blocks, so their reference rounds w down too:
// with w = 300, the 128 entry covers 256 bytes and the 64 entry also 256, while w = 200 gives 128
// and 192.
const orvt::KernelRegistrar kKernels({
    {"HammingDistanceu8", {1, 1}, 4,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { resultRow(reference(s[0], s[1], w), d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { resultRow(HammingDistanceu8(s[0], s[1], w), d, w); }},
    {"hammingTable", {1, 1}, 4,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { resultRow(reference(s[0], s[1], w), d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { resultRow(orv::hammingTable(s[0], s[1], w), d, w); }},
    {"HammingDistanceu8a4", {4, 4}, 4,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { resultRow(reference(s[0], s[1], 4 * size_t(w)), d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // This kernel takes its length in 32-bit words, so w = 5 means 20 bytes, which is why the
         // reference above is given 4 * w.
         resultRow(HammingDistanceu8a4(reinterpret_cast<const uint32_t*>(s[0]), reinterpret_cast<const uint32_t*>(s[1]),
                                       w),
                   d, w);
     },
     1, 1, 4},
    {"HammingDistanceu8_WMU/128", {1, 1}, 4,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { resultRow(reference(s[0], s[1], w / 128 * 128), d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { resultRow(HammingDistanceu8_WMU(s[0], s[1], w, 128), d, w); },
     128, 1, 128},
    {"HammingDistanceu8_WMU/64", {1, 1}, 4,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { resultRow(reference(s[0], s[1], w / 64 * 64), d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { resultRow(HammingDistanceu8_WMU(s[0], s[1], w, 64), d, w); },
     64, 1, 64},
});

// A buffer whose p lies exactly off bytes past a 128-byte boundary. If mem starts at 16 modulo
// 128, the padding is 112; the outer % 128 turns a padding of 128 into 0 when mem is already
// aligned. Padding takes up to 127 bytes, so the 256 spare ones leave room for off up to 129.
// Moving keeps p valid because the vector hands over its storage; a copy's p would still point
// into the source.
struct Bytes {
    Bytes(size_t n, uint32_t off)
        : mem(n + 256), p(mem.data() + (128 - reinterpret_cast<uintptr_t>(mem.data()) % 128) % 128 + off) {}
    // Must stay declared before p: members are initialised in this order, and p is computed from
    // mem.data().
    std::vector<uint8_t> mem;
    uint8_t* p;
};

class Hamming : public orvt::PlatformTest {};

TEST_F(Hamming, GeneralFormOnEveryPath) {
    orvt::Rng rng(3201);
    for (const orvt::PathConfig& path : orvt::standardPaths({orvt::k4Workers, orvt::kNoUnits, orvt::k128ByteLocksFail,
                                                              orvt::kAllLocksFail, orvt::k64ByteGrant})) {
        for (int iter = 0; iter < 120; ++iter) {
            // The first ten lengths, 250 to 259, straddle the step from 256 to 257 where the WMU
            // road begins; the others are random.
            const uint32_t len = iter < 10 ? uint32_t(250 + iter) : uint32_t(rng.range(0, 3000));
            // Three alignment cases in turn: both strings at the same random offset, the first on
            // a 128-byte boundary with the second 64 past one, and both on a boundary.
            const uint32_t oa = iter % 3 ? 0 : uint32_t(rng.range(0, 127)), ob = iter % 3 == 1 ? 64 : oa;
            Bytes a(len, oa), b(len, ob);
            rng.fill(a.p, len);
            rng.fill(b.p, len);
            path.apply();
            ASSERT_EQ(orvHammingDistanceu8(a.p, b.p, len), reference(a.p, b.p, len))
                << path.name << " len " << len << " offsets " << oa << "," << ob;
        }
    }
}

TEST_F(Hamming, WmuRoad) {
    orvt::Rng rng(3202);
    Bytes a(1000, 0), b(1000, 0);
    rng.fill(a.p, 1000);
    rng.fill(b.p, 1000);
    // Counters are read as a snapshot by value, and the checks below compare differences, so
    // earlier calls don't disturb them.
    const auto locks = [] {
        platform_counts c;
        platform_get_counts(&c);
        return c;
    };
    {  // Below 257 bytes: no lock asked, the reservation made and released.
        orvt::LogCapture log;
        const platform_counts c0 = locks();
        EXPECT_EQ(orvHammingDistanceu8(a.p, b.p, 256), reference(a.p, b.p, 256));
        const platform_counts c1 = locks();
        EXPECT_EQ(c1.lockRequests[1] + c1.lockRequests[2], c0.lockRequests[1] + c0.lockRequests[2]);
        EXPECT_EQ(c1.prepares - c0.prepares, 1u);
        EXPECT_EQ(c1.cleanups - c0.cleanups, 1u);
        EXPECT_EQ(log.count("using WMU implementation"), 0u);
    }
    {  // 257 bytes, 128-aligned: the vector kernel and one scalar byte.
        orvt::LogCapture log;
        const platform_counts c0 = locks();
        EXPECT_EQ(orvHammingDistanceu8(a.p, b.p, 257), reference(a.p, b.p, 257));
        const platform_counts c1 = locks();
        EXPECT_EQ(c1.locks - c0.locks, 1u);
        EXPECT_EQ(c1.unlocks - c0.unlocks, 1u);
        EXPECT_EQ(log.count("orvHammingDistanceu8 using WMU implementation: length = 257", 2), 1u) << log.dump();
    }
    {  // Neither mode: the level-3 warning, the exact distance.
        // The refusal stays in force until it is set back to 0 at the end of this block. The
        // checks in between are EXPECTs, which don't leave the test, so the reset is reached even
        // when one fails.
        platform_fail_lock_modes(6);
        orvt::LogCapture log;
        EXPECT_EQ(orvHammingDistanceu8(a.p, b.p, 999), reference(a.p, b.p, 999));
        EXPECT_EQ(log.count("orvHammingDistanceu8: WMU could not be locked:Running scalar version", 3), 1u)
            << log.dump();
        platform_fail_lock_modes(0);
    }
    // Identical strings, and 0x00 against 0xFF.
    EXPECT_EQ(orvHammingDistanceu8(a.p, a.p, 1000), 0u);
    // All eight bits differ in 700 bytes, hence 5600. The same pointers with length 0 must then
    // give 0.
    std::vector<uint8_t> z(700, 0), f(700, 0xFF);
    EXPECT_EQ(orvHammingDistanceu8(z.data(), f.data(), 700), 5600u);
    EXPECT_EQ(orvHammingDistanceu8(z.data(), f.data(), 0), 0u);
}

TEST_F(Hamming, FixedForms) {
    orvt::Rng rng(3203);
    using One = uint32_t (*)(const uint8_t*, const uint8_t*);
    using Four = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint32_t*);
    const struct {
        One f;
        uint32_t n;
    } ones[] = {{orvHammingDistance32x1u8a4, 32}, {orvHammingDistance64x1u8a4, 64},
                {orvHammingDistance32x1u8, 32},   {orvHammingDistance64x1u8, 64}};
    // words marks the forms that must refuse pointers off a 4-byte boundary. The single-pair forms
    // have no such flag: even their a4 entries are held to the exact distance at odd offsets.
    const struct {
        Four f;
        uint32_t n;
        bool words;
    } fours[] = {{orvHammingDistance32x4u8a4, 32, true},
                 {orvHammingDistance64x4u8a4, 64, true},
                 {orvHammingDistance64x4u8, 64, false}};
    // A failing ASSERT inside the lambda returns from the lambda only, so it ends the work for
    // that target and not the whole test.
    orvt::forEachTarget([&](const char* target) {
        for (int iter = 0; iter < 200; ++iter) {
            std::vector<Bytes> v;
            for (int i = 0; i < 5; ++i) {
                // Odd iterations take arbitrary offsets, even ones multiples of 4. Growing the
                // vector moves the earlier elements, which leaves their p valid.
                v.emplace_back(64, uint32_t(iter % 2 ? rng.range(0, 15) : rng.range(0, 3) * 4));
                rng.fill(v.back().p, 64);
            }
            for (const auto& o : ones)
                ASSERT_EQ(o.f(v[0].p, v[1].p), reference(v[0].p, v[1].p, o.n)) << target << " " << o.n;
            // Worked out from the pointers and not from iter, since an odd iteration can draw five
            // word-aligned offsets by chance.
            bool wordAligned = true;
            for (const Bytes& x : v) wordAligned &= reinterpret_cast<uintptr_t>(x.p) % 4 == 0;
            for (const auto& fo : fours) {
                // The fifth slot is a guard: a form writes four results, and out[4] must still
                // hold 7 afterwards.
                uint32_t out[5] = {7, 7, 7, 7, 7};
                orvt::LogCapture log;
                fo.f(v[0].p, v[1].p, v[2].p, v[3].p, v[4].p, out);
                // A refused call reports one assertion and leaves the output as it was. The
                // capture is created anew for this form, so the count covers this call alone.
                if (fo.words && !wordAligned) {
                    EXPECT_EQ(log.count("Assert failure encountered", 2), 1u);
                    EXPECT_EQ(out[0], 7u);
                    continue;
                }
                for (int k = 0; k < 4; ++k) ASSERT_EQ(out[k], reference(v[0].p, v[k + 1].p, fo.n)) << target;
                ASSERT_EQ(out[4], 7u);
            }
        }
    });
}

TEST_F(Hamming, Checks) {
    uint8_t buf[64] = {};
    orvt::LogCapture log;
    platform_counts c0;
    platform_get_counts(&c0);
    // A failed check returns 0, the same value as for identical strings, so only the log tells the
    // two apart.
    EXPECT_EQ(orvHammingDistanceu8(nullptr, buf, 300), 0u);
    platform_counts c1;
    platform_get_counts(&c1);
    EXPECT_EQ(c1.prepares, c0.prepares);  // no reservation for a failed check
    EXPECT_EQ(orvHammingDistance64x1u8a4(buf, nullptr), 0u);
    EXPECT_EQ(orvHammingDistance32x1u8(nullptr, nullptr), 0u);
    for (const char* name : {"orvHammingDistanceu8", "orvHammingDistance64x1u8a4", "orvHammingDistance32x1u8"})
        EXPECT_EQ(log.count(std::string(" in: ") + name, 2), 1u) << name;
    uint32_t out[4] = {9, 9, 9, 9};
    orvHammingDistance64x4u8(buf, buf, nullptr, buf, buf, out);
    orvHammingDistance64x4u8a4(buf, buf, buf, buf, buf, nullptr);
    // buf and buf + 2 can't both be multiples of 4, so this call is misaligned wherever buf lies.
    orvHammingDistance32x4u8a4(buf, buf, buf, buf + 2, buf, out);
    EXPECT_EQ(out[0], 9u);
    // The name is also the beginning of orvHammingDistance64x4u8a4, so the two reports are one
    // from each of the 64-byte calls above.
    EXPECT_EQ(log.count(" in: orvHammingDistance64x4u8", 2), 2u);
    EXPECT_EQ(log.count(" in: orvHammingDistance32x4u8a4", 2), 1u);
    // The argument trace is written even though the call is refused.
    EXPECT_EQ(log.count("orvHammingDistance32x4u8a4:A=", 1), 1u) << log.dump();
}

#if ORVIK_HAVE_OPENCV
// OpenCV's Hamming norm as the oracle: random strings, all-zero against
// all-one.
TEST_F(Hamming, AgreesWithOpenCV) {
    orvt::Rng rng(3205);
    for (int iter = 0; iter < 200; ++iter) {
        const uint32_t len = uint32_t(rng.range(1, 3000));
        std::vector<uint8_t> a(len), b(len);
        rng.fill(a.data(), len);
        rng.fill(b.data(), len);
        // Every tenth round replaces the random bytes by the largest possible distance, 8 * len.
        if (iter % 10 == 0) std::fill(a.begin(), a.end(), 0), std::fill(b.begin(), b.end(), 0xFF);
        // The matrices are one-row headers over the vectors' own memory, so both libraries read
        // the same bytes. The norm comes back as a double, which holds these counts exactly.
        const cv::Mat ma(1, int(len), CV_8U, a.data()), mb(1, int(len), CV_8U, b.data());
        ASSERT_EQ(orvHammingDistanceu8(a.data(), b.data(), len), uint32_t(cv::norm(ma, mb, cv::NORM_HAMMING)));
    }
}
#endif

}  // namespace
