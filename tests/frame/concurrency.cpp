// Concurrent callers: eight application threads calling library functions at
// once, on pools of 1, 4 and 16 workers, give the results of the same calls
// made one after another.
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "orvik.h"
#include "orvt.h"

namespace {

// Runs a fixed table of library calls one after another to record each output and status, then
// repeats them from eight threads at once and compares. The threads share one read-only set of
// random inputs and the recorded results, while each writes to its own output buffer and failure
// slot. The reference comes from the same functions at the same pool size, so the test shows
// agreement between sequential and concurrent runs, not that the pixels are right.
constexpr uint32_t kW = 333, kH = 61;  // odd sizes: staged rows, partial chunks

struct Inputs {
    std::vector<uint8_t> a, b, c;
    std::vector<uint8_t> lut;
    // Four bytes per pixel leave room for calls that start late or use a wider stride: the flip
    // reads up to byte 3 + 60 * 336 + 332, beyond the 333 * 61 of a tight plane. b and c take
    // their size from a, so a must stay declared first.
    Inputs() : a(size_t(kW) * kH * 4), b(a.size()), c(a.size()), lut(256) {
        orvt::Rng rng(11);
        rng.fill(a.data(), a.size());
        rng.fill(b.data(), b.size());
        rng.fill(c.data(), c.size());
        rng.fill(lut.data(), lut.size());
    }
};

// One call: writes its result into out (sized here) and returns its status.
using Call = std::function<int(const Inputs& in, std::vector<uint8_t>& out)>;

struct NamedCall {
    const char* name;
    Call call;
};

const std::vector<NamedCall>& calls() {
    // Built once, on the first call, and shared by all threads afterwards; the lambdas capture
    // nothing, so running one concurrently shares no state through the table.
    static const std::vector<NamedCall> c = {
        {"orvAbsDiffu8",
         [](const Inputs& in, std::vector<uint8_t>& out) {
             // Resizing and zeroing on every call matters because the threads reuse one buffer for
             // different calls; no bytes of an earlier result can reach the comparison.
             out.assign(size_t(kW) * kH, 0);
             orvAbsDiffu8(in.a.data(), in.b.data(), kW, kH, kW, out.data(), kW);
             return 0;
         }},
        {"orvAddu8",
         [](const Inputs& in, std::vector<uint8_t>& out) {
             out.assign(size_t(kW) * kH, 0);
             return int(orvAddu8(in.a.data() + 1, kW, kH, kW + 1, in.b.data(), kW, ORV_OVERFLOW_SATURATE, out.data(), kW));
         }},
        {"orvBitwiseXoru8",
         [](const Inputs& in, std::vector<uint8_t>& out) {
             out.assign(size_t(kW) * kH, 0);
             return int(orvBitwiseXoru8(in.a.data(), kW, kH, kW, in.b.data(), kW, out.data(), kW));
         }},
        {"orvElementMultiplyu8",
         [](const Inputs& in, std::vector<uint8_t>& out) {
             out.assign(size_t(kW) * kH, 0);
             return int(orvElementMultiplyu8(in.a.data(), kW, kH, kW, in.b.data(), kW, 3, ORV_OVERFLOW_SATURATE, out.data(),
                                             kW));
         }},
        {"orvChannelCombine3Planesu8",
         [](const Inputs& in, std::vector<uint8_t>& out) {
             out.assign(size_t(kW) * kH * 3, 0);
             return int(orvChannelCombine3Planesu8(in.a.data(), kW, kH, kW, in.b.data(), kW, in.c.data(), kW,
                                                   out.data(), 3 * kW));
         }},
        {"orvFlipu8",
         [](const Inputs& in, std::vector<uint8_t>& out) {
             out.assign(size_t(kW) * kH, 0);
             orvFlipu8(in.a.data() + 3, kW, kH, kW + 3, out.data(), kW, ORV_FLIP_BOTH);
             return 0;
         }},
        {"orvTransposeu8",
         [](const Inputs& in, std::vector<uint8_t>& out) {
             out.assign(size_t(kW) * kH, 0);
             // The output has kH bytes per row and kW rows, hence the stride of kH.
             orvTransposeu8(in.a.data(), kW, kH, kW, out.data(), kH);
             return 0;
         }},
        {"orvTableLookupu8",
         [](const Inputs& in, std::vector<uint8_t>& out) {
             out.assign(size_t(kW) * kH, 0);
             return int(orvTableLookupu8(in.a.data(), kW, kH, kW, in.lut.data(), out.data(), kW));
         }},
        {"orvMinMaxLocu8",
         [](const Inputs& in, std::vector<uint8_t>& out) {
             uint8_t mn = 0, mx = 0;
             uint32_t loc[4] = {};
             const int st = int(orvMinMaxLocu8(in.a.data(), kW, kH, kW, &mn, &mx, &loc[0], &loc[1], &loc[2], &loc[3]));
             // Values and positions are packed into 18 bytes so the common comparison covers them
             // too. An extreme value may occur at several pixels, so the reported position must
             // also not vary between runs.
             out.assign(2 + sizeof loc, 0);
             out[0] = mn, out[1] = mx;
             std::memcpy(out.data() + 2, loc, sizeof loc);
             return st;
         }},
        {"orvInterleaveu8",
         [](const Inputs& in, std::vector<uint8_t>& out) {
             out.assign(size_t(kW) * kH * 2, 0);
             orvInterleaveu8(in.a.data(), in.b.data(), kW, kH, kW, kW, out.data(), 2 * kW);
             return 0;
         }},
    };
    return c;
}

class Concurrency : public orvt::PlatformTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(Concurrency, EightCallersGetTheSequentialResults) {
    platform_set_workers(GetParam());
    const Inputs in;
    const auto& cs = calls();
    std::vector<std::vector<uint8_t>> want(cs.size());
    std::vector<int> wantStatus(cs.size());
    for (size_t i = 0; i < cs.size(); ++i) wantStatus[i] = cs[i].call(in, want[i]);

    constexpr int kThreads = 8, kRounds = 6;
    // One slot per thread, never resized while they run, so no mutex is needed.
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<uint8_t> got;
            for (int r = 0; r < kRounds; ++r)
                for (size_t k = 0; k < cs.size(); ++k) {
                    // Thread 2 in round 1 starts at (0 + 6 + 1) % 10 = 7, the table lookup. With
                    // ten calls, the eight threads start a given round number at different
                    // entries, and each round still covers the whole table.
                    const size_t i = (k + size_t(t) * 3 + size_t(r)) % cs.size();  // every thread in its own order
                    const int st = cs[i].call(in, got);
                    // Only a thread's first mismatch is kept.
                    if ((st != wantStatus[i] || got != want[i]) && failures[t].empty())
                        failures[t] = std::string(cs[i].name) + " differs in thread " + std::to_string(t);
                }
        });
    // The threads use locals of this test by reference, and the failure strings may be read only
    // after they finish.
    for (auto& th : threads) th.join();
    for (const std::string& f : failures) EXPECT_TRUE(f.empty()) << f;
}

INSTANTIATE_TEST_SUITE_P(Workers, Concurrency, ::testing::Values(1u, 4u, 16u));

}  // namespace
