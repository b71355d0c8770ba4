// Test main: resets the platform before every test and requires, after each,
// that the heap, the reservations and the WMU locks balance (the one balance
// check of every test). With --kernel-bench it times the registered kernels
// instead of running the tests. Under ThreadSanitizer the tests run on the
// best Highway target alone (see narrowTargetsUnderTsan).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <hwy/targets.h>

#include "orvt.h"

// The harness's benchmark mode, linked into the binaries that register
// kernels (a weak reference pulls nothing in).
namespace orvt {
int runKernelBench() __attribute__((weak));
}

namespace {

bool g_imbalance = false;

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer looks for races between threads; what differs between
// Highway targets is single-threaded row code, which the release build
// compares with its C form on every target (and AddressSanitizer checks on
// every target). So a ThreadSanitizer binary runs its per-target suites on
// the best target this CPU has: every other one is disabled before any
// static initialiser of a test reads the target list.
// ORVT_EVERY_TARGET=1 keeps them all.
__attribute__((constructor(101))) void narrowTargetsUnderTsan() {
    const char* every = std::getenv("ORVT_EVERY_TARGET");
    if (every && std::strcmp(every, "0") != 0) return;
    const int64_t targets = hwy::SupportedTargets() & HWY_TARGETS;
    hwy::DisableTargets(targets & ~(targets & -targets));
}
#endif

class PlatformBalance : public ::testing::EmptyTestEventListener {
    int64_t live_ = 0;
    void OnTestStart(const ::testing::TestInfo&) override {
        platform_reset();
        platform_log_threshold(5);  // tests read the log through capture
        live_ = platform_heap_live_blocks();
    }
    void OnTestEnd(const ::testing::TestInfo& info) override {
        const platform_counts c = orvt::counts();
        const int64_t live = platform_heap_live_blocks();
        if (live != live_ || c.prepares != c.cleanups || c.locks != c.unlocks) {
            std::fprintf(stderr, "%s.%s: platform imbalance: heap %lld -> %lld, prepares %llu cleanups %llu, locks %llu unlocks %llu\n",
                         info.test_suite_name(), info.name(), (long long)live_, (long long)live,
                         (unsigned long long)c.prepares, (unsigned long long)c.cleanups, (unsigned long long)c.locks,
                         (unsigned long long)c.unlocks);
            std::fprintf(stderr, "[  FAILED  ] %s.%s (platform imbalance)\n", info.test_suite_name(), info.name());
            g_imbalance = true;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--kernel-bench")) return orvt::runKernelBench ? orvt::runKernelBench() : 0;
    platform_heap_fill(1);  // reads of memory never written show in the results
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PlatformBalance);
    const int rc = RUN_ALL_TESTS();
    return rc != 0 ? rc : (g_imbalance ? 1 : 0);
}
