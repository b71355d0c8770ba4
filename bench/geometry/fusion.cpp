// Depth fusion of 2048 blocks (a realistic band of blocks along a surface
// seen in a 640x480 depth image, 1 cm voxels) on 1 and 4 workers, with the
// library's best target and with its lowest (no OpenCV peer).
#include <cmath>
#include <vector>

#include <hwy/targets.h>

#include "bench_util.h"
#include "orvik.h"

namespace {

struct FusionScene {
    static constexpr uint32_t kW = 640, kH = 480, kBlocks = 2048;
    std::vector<float> depth;
    std::vector<orvDepthFusionBlock> blocks;
    std::vector<int16_t> voxels;
    float K[4] = {525.f, 525.f, 319.5f, 239.5f};
    FusionScene() : depth(size_t(kW) * kH) {
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x)
                depth[size_t(y) * kW + x] = (x * 7 + y * 3) % 97 ? 1.5f + 0.2f * std::sin(0.01f * x) + 0.1f * std::cos(0.02f * y) : 0.f;
        // Blocks of 8 cm on a 64 x 32 grid two blocks deep around the surface.
        const float vs = 0.01f;
        for (uint32_t n = 0; n < kBlocks; ++n) {
            orvDepthFusionBlock b{};
            const uint32_t bx = n % 64, by = (n / 64) % 16, bz = n / 1024;
            b.flags = (bx == 0 || bx == 63 || by == 0 || by == 15) ? 1u : 0u;
            b.truncation = 0.04f;
            b.originZ = 1.42f + 0.08f * float(bz);
            b.originX = (float(bx) - 32.f) * 0.08f * b.originZ / 1.7f;
            b.originY = (float(by) - 8.f) * 0.08f * b.originZ / 1.7f;
            b.stepIX = b.stepJY = b.stepKZ = vs;
            b.slot = n;
            blocks.push_back(b);
        }
        voxels.assign(size_t(kBlocks) * 1458, 0);
    }
};

void DepthFusion(benchmark::State& s) {
    orvb::label(s, "orvDepthFusion8x8x8xNs16", "orvik");
    orvb::setThreads(int(s.range(0)));
    static FusionScene sc;
    if (s.range(1)) hwy::SetSupportedTargetsForTest(hwy::SupportedAndGeneratedTargets().back());
    s.SetLabel(hwy::TargetName(hwy::SupportedAndGeneratedTargets().front()));
    for (auto _ : s) {
        orvDepthFusion8x8x8xNs16(sc.blocks.data(), sc.voxels.data(), FusionScene::kBlocks, 2916, sc.depth.data(),
                                 FusionScene::kW, FusionScene::kH, 0, sc.K, 99);
        benchmark::DoNotOptimize(sc.voxels.data());
    }
    hwy::SetSupportedTargetsForTest(0);
    s.SetItemsProcessed(int64_t(s.iterations()) * FusionScene::kBlocks * 512);
}
BENCHMARK(DepthFusion)->ArgNames({"workers", "lowest"})->Args({1, 0})->Args({4, 0})->Args({1, 1})->Args({4, 1})
    ->UseRealTime()->Unit(benchmark::kMicrosecond);

// The bandwidth reference: a striped memcpy of the bytes the call reads and
// writes (every voxel read and written, the depth image read).
void memcpy_fusion(benchmark::State& s) {
    orvb::label(s, "orvDepthFusion8x8x8xNs16", "memcpy");
    const size_t bytes = size_t(FusionScene::kBlocks) * 512 * 4 * 2 + size_t(FusionScene::kW) * FusionScene::kH * 4;
    orvb::StripedCopy copy(bytes, int(s.range(0)));
    for (auto _ : s) {
        copy.run();
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytes);
}
BENCHMARK(memcpy_fusion)->ArgNames({"workers"})->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
