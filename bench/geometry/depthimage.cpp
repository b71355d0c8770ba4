// Depth images at 640x480 on 1 and 4 workers: the point cloud beside a plain
// loop of the same back-projection (the linked OpenCV has no depth-to-3-D
// module) and a striped memcpy of its bytes; the registration beside a
// striped memcpy; the disparity correction beside a striped memcpy.
#include <random>
#include <vector>

#include "bench_util.h"
#include "orvik.h"

namespace {

// A depth image of a slanted plane with holes (about 1 in 20 pixels 0).
std::vector<float> depthImage(uint32_t w, uint32_t h) {
    // The fixed seed puts the holes in the same pixels on each call, so the library and the plain
    // loop work on the same image.
    std::mt19937 g(9);
    std::vector<float> d(size_t(w) * h);
    // One generator draw per pixel decides on a hole. Otherwise the depth grows from 1.0 at the
    // top left corner to about 2.76 at (639, 479).
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) d[size_t(y) * w + x] = g() % 20 ? 1.0f + 0.002f * x + 0.001f * y : 0.0f;
    return d;
}

// The row-major inverse of a camera matrix with focal length 525 and centre (319.5, 239.5).
// Applied to (x, y, 1), it gives ((x - 319.5) / 525, (y - 239.5) / 525, 1).
const float kKdinv[9] = {1.0f / 525, 0, -319.5f / 525, 0, 1.0f / 525, -239.5f / 525, 0, 0, 1};

void PointCloud(benchmark::State& s) {
    orvb::label(s, "orvConvertDepthImageToPointCloudf32", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    const std::vector<float> d = depthImage(w, h);
    // Three packed floats per pixel, allocated before the loop so that the allocation is not
    // timed.
    std::vector<float> cloud(3 * size_t(w) * h);
    for (auto _ : s) {
        orvConvertDepthImageToPointCloudf32(d.data(), w, h, 0, kKdinv, cloud.data(), 0);
        benchmark::DoNotOptimize(cloud.data());
    }
    // 4 bytes of depth read and 12 bytes of point written per pixel. The plain loop and the memcpy
    // use the same count.
    orvb::setBytes(s, orvb::callBytes(w, h, {4}, 12));
}
BENCHMARK(PointCloud)->Apply(orvb::sizes);

// The peer: the same back-projection as a plain loop on the caller's thread
// (invalid pixels as NaN, as a depth-to-3-D module writes them).
void plain_PointCloud(benchmark::State& s) {
    // The worker count is not applied here, since the loop runs on the caller's thread. The runs
    // for 1 and 4 workers do the same work.
    orvb::label(s, "orvConvertDepthImageToPointCloudf32", "plain");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    const std::vector<float> d = depthImage(w, h);
    std::vector<float> cloud(3 * size_t(w) * h);
    for (auto _ : s) {
        // The output pointer moves on in the inner loop's header, so the continue for a hole still
        // skips a full triple and point i keeps belonging to pixel i.
        float* o = cloud.data();
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x, o += 3) {
                const float z = d[size_t(y) * w + x];
                // Catches holes and negative depths. A NaN depth fails this comparison, but still
                // ends up as NaN through the multiplication below.
                if (z <= 0) {
                    o[0] = o[1] = o[2] = NAN;
                    continue;
                }
                // Scales the pixel's viewing ray by its depth. Pixel (0, 0) at z = 1 gives about
                // (-0.609, -0.456, 1), and the last row of kKdinv makes o[2] equal to z.
                for (int i = 0; i < 3; ++i) o[i] = z * (kKdinv[3 * i] * x + kKdinv[3 * i + 1] * y + kKdinv[3 * i + 2]);
            }
        benchmark::DoNotOptimize(cloud.data());
    }
    orvb::setBytes(s, orvb::callBytes(w, h, {4}, 12));
}
BENCHMARK(plain_PointCloud)->Apply(orvb::sizes);

void memcpy_PointCloud(benchmark::State& s) {
    orvb::label(s, "orvConvertDepthImageToPointCloudf32", "memcpy");
    orvb::memcpyReference(s, orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {4}, 12));
}
BENCHMARK(memcpy_PointCloud)->Apply(orvb::sizes);

void Register(benchmark::State& s) {
    orvb::label(s, "orvRegisterDepthImagef32", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    const std::vector<float> d = depthImage(w, h);
    std::vector<float> out(size_t(w) * h);
    // The second camera has focal length 520 and centre (320, 240). It is turned by about 0.02 rad
    // around y and shifted by 0.025 along x, so pixels land on slightly different positions.
    const float Kc[9] = {520, 0, 320, 0, 520, 240, 0, 0, 1};
    const float R[9] = {0.9998f, 0, 0.0200f, 0, 1, 0, -0.0200f, 0, 0.9998f};
    const float T[3] = {0.025f, 0, 0};
    for (auto _ : s) {
        orvRegisterDepthImagef32(d.data(), w, h, 0, kKdinv, Kc, R, T, out.data(), 0);
        benchmark::DoNotOptimize(out.data());
    }
    orvb::setBytes(s, orvb::callBytes(w, h, {4}, 4));
}
BENCHMARK(Register)->Apply(orvb::sizes);

void memcpy_Register(benchmark::State& s) {
    orvb::label(s, "orvRegisterDepthImagef32", "memcpy");
    orvb::memcpyReference(s, orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {4}, 4));
}
BENCHMARK(memcpy_Register)->Apply(orvb::sizes);

void Disparity(benchmark::State& s) {
    orvb::label(s, "orvUndistortDisparityConvertDepthf32", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    std::vector<float> d = depthImage(w, h), dist(size_t(w) * h, 0.3f), out(size_t(w) * h);
    // Turns the depths into larger input values, from 600 to about 1654. The holes stay 0.
    for (float& v : d) v *= 600.0f;
    // A mask of ones leaves no pixel masked out, and the offsets in dist are the same 0.3
    // throughout.
    std::vector<uint8_t> mask(size_t(w) * h, 1);
    const float id[2] = {1.5f, 0.004f}, dp[2] = {-0.0028f, 3.1f};
    for (auto _ : s) {
        orvUndistortDisparityConvertDepthf32(d.data(), w, h, 0, mask.data(), 0, dist.data(), 0, 1, id, dp,
                                             out.data(), 0);
        benchmark::DoNotOptimize(out.data());
    }
    // Three inputs are read per pixel, depth (4), mask (1) and offset (4), and 4 bytes are
    // written: 13 in total.
    orvb::setBytes(s, orvb::callBytes(w, h, {4, 1, 4}, 4));
}
BENCHMARK(Disparity)->Apply(orvb::sizes);

void memcpy_Disparity(benchmark::State& s) {
    orvb::label(s, "orvUndistortDisparityConvertDepthf32", "memcpy");
    orvb::memcpyReference(s, orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {4, 1, 4}, 4));
}
BENCHMARK(memcpy_Disparity)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
