// The kernel harness: the sweep over widths, offsets and fenced rows, one
// test case per Highway target, and the benchmark mode.
#include "kernels.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include <hwy/targets.h>
#include <hwy/tests/hwy_gtest.h>

#include "orvt.h"
#include "path_support.h"

namespace orvt {

std::vector<KernelEntry>& registry() {
    static std::vector<KernelEntry> r;
    return r;
}

void registerKernels(std::initializer_list<KernelEntry> entries) {
    for (const KernelEntry& s : entries) registry().push_back(s);
}

const std::vector<KernelEntry>& registeredKernels() { return registry(); }

namespace {

constexpr uint32_t kMaxSweepWidth = 1027;

// Widths of the sweep: 1..300 and k*128-3 .. k*128+3 up to 1027, those the
// kernel takes.
std::vector<uint32_t> sweepWidths(const KernelEntry& k) {
    std::vector<uint32_t> w;
    for (uint32_t x = 1; x <= 300; ++x) w.push_back(x);
    for (uint32_t m = 384; m <= 1024; m += 128)
        for (uint32_t x = m - 3; x <= m + 3; ++x) w.push_back(x);
    std::vector<uint32_t> out;
    for (uint32_t x : w)
        if (x >= k.minWidth && x % k.widthStep == 0) out.push_back(x);
    return out;
}

// Offsets from 128-byte alignment the kernel accepts.
std::vector<uint32_t> sweepOffsets(const KernelEntry& k) {
    std::vector<uint32_t> out;
    for (uint32_t o : {0u, 1u, 3u, 8u, 12u, 64u, 127u})
        if (o % k.align == 0) out.push_back(o);
    return out;
}

// A row placed against an inaccessible page: ending at most align - 1 bytes
// before the page after it (atEnd), or starting `offset` bytes after the page
// before it. Faults on any access beyond the row in every build.
class FencedRow {
public:
    explicit FencedRow(size_t maxBytes) : fence_(maxBytes + 256) {}

    uint8_t* place(size_t rowBytes, uint32_t offset, uint32_t align, bool atEnd) const {
        if (!atEnd) return fence_.begin() + offset;
        uintptr_t p = reinterpret_cast<uintptr_t>(fence_.end() - rowBytes);
        while (p % 128 != offset % 128 || p % align) --p;  // at most 127 steps
        return reinterpret_cast<uint8_t*>(p);
    }

private:
    PageFence fence_;
};

// Source bytes: random, or drawn from the values that matter at the edges of
// every element type. One draw of rng seeds a SplitMix64 sequence, eight
// bytes a step.
void fillSource(uint8_t* p, size_t n, Rng& rng, bool edges) {
    static const auto kEdge = [] {
        static const uint8_t values[] = {0x00, 0xFF, 0x80, 0x7F, 0x01, 0xFE};
        std::array<uint8_t, 256> t{};
        for (size_t i = 0; i < t.size(); ++i) t[i] = values[i % 6];
        return t;
    }();
    uint64_t state = rng.u64();
    for (size_t i = 0; i < n; i += 8) {
        uint64_t r = (state += 0x9E3779B97F4A7C15ull);
        r = (r ^ (r >> 30)) * 0xBF58476D1CE4E5B9ull;
        r = (r ^ (r >> 27)) * 0x94D049BB133111EBull;
        r ^= r >> 31;
        const size_t m = std::min<size_t>(8, n - i);
        if (!edges) {
            std::memcpy(p + i, &r, m);
            continue;
        }
        for (size_t j = 0; j < m; ++j, r >>= 8) p[i + j] = kEdge[r & 0xFF];
    }
}

std::string hexAt(const uint8_t* p, uint32_t bytes) {
    std::string s = "0x";
    char b[3];
    for (uint32_t i = bytes; i-- > 0;) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

uint64_t hashOf(const uint8_t* p, size_t n) {
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(p), n));
}

// The references of a kernel's sweep, case by case in sweep order, as hashes
// of the expected rows: the sources of a case are the same on every target
// (the kernel's seed and draws do not depend on it), so the first target to
// reach a case computes its reference and the others compare with it. A
// mismatch computes the reference again, to name the first element that
// differs.
struct SweepReferences {
    std::vector<uint64_t> hashes;
};

SweepReferences& referencesOf(size_t kernel) {
    static std::vector<SweepReferences> refs;
    if (refs.size() <= kernel) refs.resize(registeredKernels().size());
    return refs[kernel];
}

// One kernel over the whole sweep; stops at its first failure.
void sweep(const KernelEntry& k, SweepReferences& refs) {
    const size_t nSrc = k.srcBytes.size();
    const uint32_t maxUnit = std::max(k.dstBytes, *std::max_element(k.srcBytes.begin(), k.srcBytes.end()));
    const size_t maxRow = size_t(kMaxSweepWidth) * maxUnit;
    const size_t maxBlock = (maxRow + k.align) * k.rows;
    std::vector<std::unique_ptr<FencedRow>> srcMem;
    for (size_t i = 0; i < nSrc; ++i) srcMem.push_back(std::make_unique<FencedRow>(maxBlock));
    FencedRow dstMem(maxRow);
    std::vector<uint8_t> expect(maxRow), saved(maxRow);
    Rng rng(0x6b65726eull ^ std::hash<std::string>{}(k.name));

    size_t index = 0;
    for (uint32_t w : sweepWidths(k))
        for (uint32_t off : sweepOffsets(k))
            for (int variant = 0; variant < 4; ++variant, ++index) {
                const bool atEnd = variant & 1, edges = variant & 2;
                const bool inPlace = k.inPlace && variant == 3;
                std::vector<uint8_t*> src(nSrc);
                for (size_t i = 0; i < nSrc; ++i) {
                    const size_t n = size_t(w) * k.srcBytes[i];
                    const size_t block = size_t(kernelRowStride(uint32_t(n), k.align)) * (k.rows - 1) + n;
                    src[i] = srcMem[i]->place(block, (off + 37 * uint32_t(i)) % 128 / k.align * k.align, k.align,
                                              atEnd != (i % 2 == 1));
                    fillSource(src[i], block, rng, edges);
                }
                const size_t dBytes = size_t(w) * k.dstBytes;
                // The destination: 128 canary bytes before the row and 32
                // after it, inside the fence.
                uint8_t* d = inPlace ? src[0] : dstMem.place(dBytes + 160, off, k.align, atEnd) + 128;
                if (!inPlace) std::memset(d - 128, 0xA5, dBytes + 160);
                const size_t srcRow = size_t(w) * k.srcBytes[0];
                std::vector<const uint8_t*> csrc(src.begin(), src.end());
                // The reference, unless an earlier target has computed it.
                auto reference = [&] {
                    if (inPlace) std::memcpy(saved.data(), src[0], srcRow);
                    k.ref(csrc.data(), expect.data(), w);
                    if (inPlace) std::memcpy(src[0], saved.data(), srcRow);
                };
                const bool known = index < refs.hashes.size();
                if (!known) {
                    reference();
                    refs.hashes.push_back(hashOf(expect.data(), dBytes));
                }
                const uint64_t want = refs.hashes[index];
                if (inPlace) std::memcpy(saved.data(), src[0], srcRow);
                k.impl(csrc.data(), d, w);

                const char* where = inPlace ? "in place" : atEnd ? "rows at page ends" : "rows at page starts";
                if (hashOf(d, dBytes) != want) {
                    if (known) {
                        // The sources as the kernel found them.
                        std::vector<uint8_t> got(d, d + dBytes);
                        if (inPlace) std::memcpy(src[0], saved.data(), srcRow);
                        reference();
                        std::memcpy(d, got.data(), dBytes);
                    }
                    for (size_t x = 0; x < dBytes; x += k.dstBytes)
                        if (std::memcmp(expect.data() + x, d + x, k.dstBytes)) {
                            ADD_FAILURE() << k.name << ": width " << w << ", offset " << off << ", " << where
                                          << (edges ? ", edge values" : ", random values") << ": element "
                                          << x / k.dstBytes << " expected " << hexAt(expect.data() + x, k.dstBytes)
                                          << ", got " << hexAt(d + x, k.dstBytes);
                            return;
                        }
                    ADD_FAILURE() << k.name << ": width " << w << ", offset " << off << ", " << where
                                  << ": differs from the reference computed before";
                    return;
                }
                if (!inPlace) {
                    const uint8_t* before = d - 128;
                    const uint8_t* after = d + dBytes;
                    for (size_t x = 0; x < 128; ++x)
                        if (before[x] != 0xA5 || (x < 32 && after[x] != 0xA5)) {
                            ADD_FAILURE() << k.name << ": width " << w << ", offset " << off << ", " << where
                                          << ": wrote outside the row";
                            return;
                        }
                }
            }
}

// One case per Highway target. Unlike hwy::TestWithParamTarget it does not
// require the case to have dispatched: a family may register kernels that
// are plain C (scalar-unit kernels) beside its vector ones.
class KernelSweep : public ::testing::TestWithParam<int64_t> {
protected:
    void SetUp() override { hwy::SetSupportedTargetsForTest(GetParam()); }
    void TearDown() override { hwy::SetSupportedTargetsForTest(0); }
};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(KernelSweep);

TEST_P(KernelSweep, EveryKernelEqualsItsReference) {
    // A row kernel runs on the calling thread alone: ThreadSanitizer has no
    // race to find in the sweep, which the release build runs on every
    // target and AddressSanitizer checks on every target.
    ORVT_NOT_UNDER_TSAN("row kernels run on one thread");
    for (size_t i = 0; i < registeredKernels().size(); ++i) {
        const KernelEntry& k = registeredKernels()[i];
        SCOPED_TRACE(k.name);
        sweep(k, referencesOf(i));
    }
}

double secondsPerCall(const KernelRow& fn, const std::vector<const uint8_t*>& src, uint8_t* dst, uint32_t w,
                      uint32_t rows) {
    using Clock = std::chrono::steady_clock;
    double best = 1e30;
    for (int rep = 0; rep < 7; ++rep) {
        const auto t0 = Clock::now();
        for (uint32_t y = 0; y < rows; ++y) fn(src.data(), dst, w);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best / rows;
}

}  // namespace

int runKernelBench() {
    constexpr uint32_t kWidth = 1920, kRows = 1080;
    std::printf("%-44s %-10s %12s %12s %8s\n", "kernel", "target", "kernel GB/s", "C GB/s", "ratio");
    for (const KernelEntry& k : registeredKernels()) {
        const uint32_t w = kWidth / k.widthStep * k.widthStep;
        std::vector<std::vector<uint8_t>> mem;
        std::vector<const uint8_t*> src;
        Rng rng(1);
        uint64_t bytes = uint64_t(w) * k.dstBytes;
        for (uint32_t b : k.srcBytes) {
            const size_t block = size_t(kernelRowStride(w * b, k.align)) * (k.rows - 1) + size_t(w) * b;
            mem.emplace_back(block + 128);
            uint8_t* p = mem.back().data() + (128 - reinterpret_cast<uintptr_t>(mem.back().data()) % 128) % 128;
            rng.fill(p, block);
            src.push_back(p);
            bytes += uint64_t(w) * b;
        }
        std::vector<uint8_t> dmem(size_t(w) * k.dstBytes + 128);
        uint8_t* d = dmem.data() + (128 - reinterpret_cast<uintptr_t>(dmem.data()) % 128) % 128;
        const double ref = secondsPerCall(k.ref, src, d, w, kRows);
        for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
            hwy::SetSupportedTargetsForTest(target);
            const double t = secondsPerCall(k.impl, src, d, w, kRows);
            std::printf("%-44s %-10s %12.2f %12.2f %8.2f\n", k.name.c_str(), hwy::TargetName(target), bytes / t / 1e9,
                        bytes / ref / 1e9, ref / t);
        }
        hwy::SetSupportedTargetsForTest(0);
    }
    return 0;
}

}  // namespace orvt
