// ICP Jacobian and error over 640x480 points (307,200, one a pixel of a
// depth image) on 1 and 4 workers, with the library's best target and with
// its lowest (the C form), beside a striped memcpy of its bytes; no OpenCV
// peer. Items are points.
#include <cmath>
#include <vector>

#include <hwy/targets.h>

#include "bench_util.h"
#include "orvik.h"

namespace {

struct IcpScene {
    static constexpr uint32_t kW = 640, kH = 480, kN = kW * kH;
    std::vector<uint16_t> depth;
    std::vector<float> points, sq, err, jac;
    float pose[12] = {0.9998f, -0.0175f, 0.f, 0.01f, 0.0175f, 0.9998f, 0.f, -0.005f, 0.f, 0.f, 1.f, 0.02f};
    float camera[6] = {525.f, 525.f, 319.5f, 239.5f, 1.f / 525.f, 1.f / 525.f};
    IcpScene() : depth(kN), sq(kN), err(kN), jac(6 * size_t(kN)) {
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) {
                const float z = 1.5f + 0.2f * std::sin(0.01f * x) + 0.1f * std::cos(0.02f * y);
                depth[size_t(y) * kW + x] = (x * 7 + y * 3) % 97 ? uint16_t(z * 1000.f) : 0;
                const float px = (float(x) - camera[2]) * z / camera[0], py = (float(y) - camera[3]) * z / camera[1];
                points.insert(points.end(), {px, py, z, 0.f, 0.f, -1.f});
            }
    }
};

void ICPJacobianError(benchmark::State& s) {
    orvb::label(s, "orvICPJacobianErrorSE3f32", "orvik");
    orvb::setThreads(int(s.range(0)));
    static IcpScene sc;
    if (s.range(1)) hwy::SetSupportedTargetsForTest(hwy::SupportedAndGeneratedTargets().back());
    s.SetLabel(hwy::TargetName(hwy::SupportedAndGeneratedTargets().front()));
    for (auto _ : s) {
        orvICPJacobianErrorSE3f32(sc.depth.data(), IcpScene::kW, IcpScene::kH, 2 * IcpScene::kW, sc.points.data(),
                                  IcpScene::kN, sc.pose, sc.camera, 0.01f, sc.sq.data(), sc.err.data(), sc.jac.data());
        benchmark::DoNotOptimize(sc.jac.data());
    }
    hwy::SetSupportedTargetsForTest(0);
    s.SetItemsProcessed(int64_t(s.iterations()) * IcpScene::kN);
}
BENCHMARK(ICPJacobianError)->ArgNames({"workers", "lowest"})->Args({1, 0})->Args({4, 0})->Args({1, 1})->Args({4, 1})
    ->UseRealTime()->Unit(benchmark::kMicrosecond);

// The bandwidth reference: a striped memcpy of the bytes the call reads and
// writes (24-byte records and a depth sample a point; 32 bytes of results).
void memcpy_icp(benchmark::State& s) {
    orvb::label(s, "orvICPJacobianErrorSE3f32", "memcpy");
    const size_t bytes = size_t(IcpScene::kN) * (24 + 2 + 4 + 4 + 24);
    orvb::StripedCopy copy(bytes, int(s.range(0)));
    for (auto _ : s) {
        copy.run();
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytes);
}
BENCHMARK(memcpy_icp)->ArgNames({"workers"})->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
