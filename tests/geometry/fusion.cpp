// Depth fusion: every path (1 to 16 workers, fewer blocks than workers, a
// refused submission) and every CPU target against a voxel-by-voxel
// reference of the definition, bit for bit, over random blocks, depth images,
// strides and slot layouts (the whole voxel store compared: the ninth layers
// and the gaps between slots stay as they were); the documented voxel
// values; weights beyond the table; pixels outside the image never read.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "geometry/fusion/fusion.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::Rng;

struct Scene {
    uint32_t w = 1, h = 1, stride = 0;  // stride in bytes, 0 = packed
    std::vector<float> depth;           // h rows at the stride
    float K[4] = {};
    std::vector<orvDepthFusionBlock> blocks;
    uint32_t slotBytes = 2916;
    std::vector<int16_t> voxels;
    int16_t maxWeight = 99;

    size_t strideElems() const { return (stride ? stride : 4 * w) / 4; }
    float& at(uint32_t x, uint32_t y) { return depth[size_t(y) * strideElems() + x]; }
    void allocDepth() { depth.assign(size_t(h - 1) * strideElems() + w, 0.0f); }

    std::vector<int16_t> run() const {
        std::vector<int16_t> v = voxels;
        EXPECT_EQ(orvDepthFusion8x8x8xNs16(blocks.data(), v.data(), uint32_t(blocks.size()), slotBytes, depth.data(),
                                           w, h, stride, K, maxWeight),
                  0);
        return v;
    }
};

// The definition, voxel by voxel: positions accumulated from the origin
// (planes, then rows, then voxels), inverse depth interpolated from the
// reciprocals at voxels {0, 4, 8}^3 (a running quarter step within each half
// of a row), the pixel truncated toward zero, the ray-length factor, the
// table average.
std::vector<int16_t> reference(const Scene& s) {
    std::vector<int16_t> v = s.voxels;
    const int32_t maxW = std::min<int32_t>(s.maxWeight, 99);
    for (const orvDepthFusionBlock& b : s.blocks) {
        float G[3][3][3];
        for (int c = 0; c < 3; ++c)
            for (int bb = 0; bb < 3; ++bb)
                for (int aa = 0; aa < 3; ++aa)
                    G[c][bb][aa] = 1.0f / (b.originZ + float(4 * aa) * b.stepIZ + float(4 * bb) * b.stepJZ +
                                           float(4 * c) * b.stepKZ);
        auto mix = [](float lo, float hi, int n) {
            if (n % 4 == 0) return lo;
            const float t = 0.25f * float(n % 4);
            return (1.0f - t) * lo + t * hi;
        };
        const float invMu = 1.0f / b.truncation;
        for (int k = 0; k < 8; ++k)
            for (int j = 0; j < 8; ++j) {
                float row[3];
                for (int aa = 0; aa < 3; ++aa) {
                    const float lo = mix(G[k / 4][j / 4][aa], G[k / 4 + 1][j / 4][aa], k);
                    const float hi = j % 4 ? mix(G[k / 4][j / 4 + 1][aa], G[k / 4 + 1][j / 4 + 1][aa], k) : 0.0f;
                    row[aa] = mix(lo, hi, j);
                }
                for (int i = 0; i < 8; ++i) {
                    float x = b.originX, y = b.originY, z = b.originZ;
                    for (int n = 0; n < k; ++n) x += b.stepKX, y += b.stepKY, z += b.stepKZ;
                    for (int n = 0; n < j; ++n) x += b.stepJX, y += b.stepJY, z += b.stepJZ;
                    for (int n = 0; n < i; ++n) x += b.stepIX, y += b.stepIY, z += b.stepIZ;
                    const int half = i / 4;
                    const float q = (row[half + 1] - row[half]) * 0.25f;
                    float inv = row[half];
                    for (int n = 0; n < i % 4; ++n) inv += q;
                    const float xp = inv * x, yp = inv * y;
                    const double u = double(s.K[0] * xp + s.K[2]), vv = double(s.K[1] * yp + s.K[3]);
                    if (!(u > -1.0 && u < double(s.w) && vv > -1.0 && vv < double(s.h))) continue;
                    const float D = s.depth[size_t(std::trunc(vv)) * s.strideElems() + size_t(std::trunc(u))];
                    if (D == 0.0f) continue;
                    const float sdf = invMu * ((D - z) * (1.002838f + 0.4494898f * (xp * xp + yp * yp)));
                    if (!(sdf > -1.0f)) continue;
                    int16_t* vox = v.data() + size_t(b.slot) * (s.slotBytes / 2) + 2 * size_t(81 * k + 9 * j + i);
                    const int32_t m = int32_t(std::min(sdf, 1.0f) * 32766.0f);
                    const int32_t wt = std::clamp<int32_t>(vox[1], 0, 99);
                    const int64_t p = int64_t(m + wt * vox[0]) * int64_t(65536 / (wt + 1));
                    vox[0] = int16_t(p >> 16);
                    vox[1] = int16_t(maxW > wt ? wt + 1 : wt);
                }
            }
    }
    return v;
}

// Random blocks in front of a camera over a random depth image: some wholly
// inside, some crossing the image's edges or lying behind the camera (their
// flag bit 0 set), weights partly beyond the table.
Scene randomScene(Rng& rng, uint32_t numBlocks) {
    Scene s;
    s.w = uint32_t(rng.range(1, 90));
    s.h = uint32_t(rng.range(1, 70));
    s.stride = rng.range(0, 2) ? 0 : 4 * (s.w + uint32_t(rng.range(0, 9)));
    s.allocDepth();
    const float f = rng.f32(40.f, 120.f);
    s.K[0] = f, s.K[1] = f * rng.f32(0.9f, 1.1f), s.K[2] = 0.5f * float(s.w), s.K[3] = 0.5f * float(s.h);
    const float surface = rng.f32(0.8f, 2.5f);
    for (uint32_t y = 0; y < s.h; ++y)
        for (uint32_t x = 0; x < s.w; ++x) s.at(x, y) = rng.range(0, 9) ? surface + rng.f32(-0.1f, 0.1f) : 0.0f;
    s.slotBytes = 2916 + 2 * uint32_t(rng.range(0, 3)) + uint32_t(rng.range(0, 1));  // odd sizes round down
    std::vector<uint32_t> slots(numBlocks + numBlocks / 3 + 1);
    std::iota(slots.begin(), slots.end(), 0u);
    std::shuffle(slots.begin(), slots.end(), rng.engine());
    for (uint32_t n = 0; n < numBlocks; ++n) {
        orvDepthFusionBlock b{};
        const float vs = rng.f32(0.005f, 0.04f);
        const float a = rng.f32(-0.3f, 0.3f), c = std::cos(a), sn = std::sin(a);
        b.stepIX = vs * c, b.stepIZ = vs * sn, b.stepIY = vs * rng.f32(-0.1f, 0.1f);
        b.stepJX = vs * rng.f32(-0.1f, 0.1f), b.stepJY = vs, b.stepJZ = vs * rng.f32(-0.1f, 0.1f);
        b.stepKX = -vs * sn, b.stepKY = vs * rng.f32(-0.1f, 0.1f), b.stepKZ = vs * c;
        const float z = rng.range(0, 15) ? surface + rng.f32(-0.3f, 0.3f) : rng.f32(-0.2f, 0.1f);  // some at z = 0
        const float spread = rng.range(0, 3) ? 0.3f : 1.5f;  // some far beyond the image
        b.originX = z * rng.f32(-spread, spread) * float(s.w) / f, b.originY = z * rng.f32(-spread, spread) * float(s.h) / f;
        b.originZ = z;
        b.truncation = rng.f32(0.02f, 0.3f);
        b.flags = 1u | (rng.u32() & ~1u);
        b.slot = slots[n];
        s.blocks.push_back(b);
    }
    s.voxels.resize(size_t(slots.size()) * (s.slotBytes / 2) + 7);
    for (size_t e = 0; e + 1 < s.voxels.size(); e += 2) {
        s.voxels[e] = int16_t(rng.u32());
        s.voxels[e + 1] = int16_t(rng.range(0, 19) ? rng.range(0, 99) : rng.range(-40, 140));
    }
    s.maxWeight = int16_t(rng.range(0, 5) ? rng.range(1, 99) : rng.range(-3, 300));
    return s;
}

size_t diffAt(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return i;
    return a.size();
}

TEST(DepthFusion, EveryPathEqualsReference) {
    Rng rng(330);
    static const uint32_t counts[] = {0, 1, 2, 3, 5, 15, 17, 40, 161, 700};
    std::vector<Scene> scenes;
    for (int it = 0; it < 20; ++it) scenes.push_back(randomScene(rng, counts[it % 10]));
    std::vector<std::vector<int16_t>> want;
    size_t fused = 0;
    for (const Scene& s : scenes) {
        want.push_back(reference(s));
        fused += s.voxels.size() - std::inner_product(s.voxels.begin(), s.voxels.end(), want.back().begin(), size_t(0),
                                                      std::plus<>(), std::equal_to<>());
    }
    EXPECT_GT(fused, 100000u);  // the scenes fuse many voxels, not only skip them
    orvt::forEachPath(
        [&](const orvt::PathConfig& path) {
            for (size_t c = 0; c < scenes.size(); ++c) {
                platform_counts before, after;
                platform_get_counts(&before);
                const std::vector<int16_t> got = scenes[c].run();
                platform_get_counts(&after);
                const size_t at = diffAt(got, want[c]);
                EXPECT_EQ(at, got.size()) << path.name << " scene " << c << " blocks " << scenes[c].blocks.size()
                                          << " element " << at;
                // Always on the pool: exactly one submission a worker.
                EXPECT_EQ(after.submits - before.submits, platform_get_workers()) << path.name;
            }
        },
        {orvt::k4Workers, orvt::k1Worker, orvt::k2Workers, orvt::k7Workers, orvt::k16Workers});
}

// A refused submission: its chunks are fused by the caller after the wait.
TEST(DepthFusion, RefusedSubmissionsLoseNoBlock) {
    Rng rng(331);
    for (uint32_t nth : {1u, 2u, 4u}) {
        for (uint32_t blocks : {3u, 700u}) {
            const Scene s = randomScene(rng, blocks);
            platform_set_workers(4);
            platform_refuse_submit(nth);
            EXPECT_EQ(diffAt(s.run(), reference(s)), s.voxels.size()) << nth << " " << blocks;
            platform_reset();
        }
    }
}

TEST(DepthFusion, EveryTargetEqualsReference) {
    Rng rng(332);
    std::vector<Scene> scenes;
    for (int it = 0; it < 12; ++it) scenes.push_back(randomScene(rng, uint32_t(rng.range(1, 60))));
    std::vector<std::vector<int16_t>> want;
    for (const Scene& s : scenes) want.push_back(reference(s));
    orvt::forEachTarget([&](const char* target) {
        for (size_t c = 0; c < scenes.size(); ++c)
            EXPECT_EQ(diffAt(scenes[c].run(), want[c]), want[c].size()) << target << " scene " << c;
    });
}

// One block at (0, 0, 1) whose 512 voxels all coincide (zero steps), over a
// constant depth image: every voxel projects onto the principal point.
Scene pointBlock(float depth, float truncation, int16_t t0, int16_t w0, int16_t maxWeight) {
    Scene s;
    s.w = 4, s.h = 3;
    s.allocDepth();
    for (float& d : s.depth) d = depth;
    s.K[0] = s.K[1] = 100.f, s.K[2] = 1.f, s.K[3] = 1.f;
    orvDepthFusionBlock b{};
    b.truncation = truncation;
    b.originZ = 1.0f;
    s.blocks.push_back(b);
    s.voxels.assign(729 * 2, 0);
    for (size_t v = 0; v < 729; ++v) s.voxels[2 * v] = t0, s.voxels[2 * v + 1] = w0;
    s.maxWeight = maxWeight;
    return s;
}

// Every voxel of 0 .. 7 in each direction holds (t, w); the ninth layers
// keep (t0, w0).
void expectSlot(const std::vector<int16_t>& v, int16_t t, int16_t w, int16_t t0, int16_t w0) {
    for (int k = 0; k < 9; ++k)
        for (int j = 0; j < 9; ++j)
            for (int i = 0; i < 9; ++i) {
                const size_t e = 2 * size_t(81 * k + 9 * j + i);
                const bool inner = i < 8 && j < 8 && k < 8;
                ASSERT_EQ(v[e], inner ? t : t0) << i << " " << j << " " << k;
                ASSERT_EQ(v[e + 1], inner ? w : w0) << i << " " << j << " " << k;
            }
}

TEST(DepthFusion, DocumentedVoxelValues) {
    struct Case {
        float depth, truncation;
        int16_t t0, w0, maxWeight, t, w;
    } cases[] = {
        {1.0f, 0.1f, 0, 0, 10, 0, 1},           // on the surface
        {2.0f, 0.1f, 0, 0, 10, 32766, 1},       // far in front: sdf >= 1
        {1.5f, 0.1f, 100, 3, 10, 8266, 4},      // (32766 + 300) 16384 >> 16
        {1.0f, 0.1f, 1000, 5, 5, 833, 5},       // at maxWeight: averaged, weight kept
        {2.0f, 0.1f, 1000, 5, 5, 6293, 5},      // (32766 + 5000) 10922 >> 16
        {0.5f, 0.1f, 77, 4, 10, 77, 4},         // far behind the surface: untouched
        {0.0f, 0.1f, 77, 4, 10, 77, 4},         // no depth: untouched
        {2.0f, 0.1f, 1000, 150, 120, 1316, 99}, // weights beyond the table: 99, (32766 + 99000) 655 >> 16
        {2.0f, 0.1f, 1000, -3, 10, 32766, 1},   // a negative weight taken as 0
        {2.0f, 0.1f, 1000, 4, -2, 7353, 4},     // maxWeight below the weight: kept, (32766 + 4000) 13107 >> 16
    };
    for (const Case& c : cases) {
        Scene s = pointBlock(c.depth, c.truncation, c.t0, c.w0, c.maxWeight);
        const std::vector<int16_t> got = s.run();
        expectSlot(got, c.t, c.w, c.t0, c.w0);
        EXPECT_EQ(diffAt(got, reference(s)), got.size());
    }
}

// Truncation toward zero: u = -0.5 uses column 0, u = -1 lies outside. And a
// block projecting far outside the image, its flag bit 0 clear, reads no
// pixel: the depth image ends at an inaccessible page.
TEST(DepthFusion, PixelsOutsideNeverRead) {
    for (float c : {-0.5f, -1.0f}) {
        for (int axis = 0; axis < 2; ++axis) {
            Scene s = pointBlock(2.0f, 0.1f, 0, 0, 10);
            s.K[2 + axis] = c;
            expectSlot(s.run(), c == -0.5f ? 32766 : 0, c == -0.5f ? 1 : 0, 0, 0);
        }
    }
    Rng rng(333);
    Scene s = randomScene(rng, 40);
    for (auto& b : s.blocks) b.flags = 0, b.originX += 50.f * b.originZ, b.originY -= 30.f * b.originZ;
    orvt::PageFence fence(s.depth.size() * 4);
    float* d = reinterpret_cast<float*>(fence.end()) - s.depth.size();
    std::memcpy(d, s.depth.data(), s.depth.size() * 4);
    std::vector<int16_t> v = s.voxels;
    for (uint32_t workers : {1u, 4u}) {
        platform_set_workers(workers);
        EXPECT_EQ(orvDepthFusion8x8x8xNs16(s.blocks.data(), v.data(), uint32_t(s.blocks.size()), s.slotBytes, d, s.w,
                                           s.h, s.stride, s.K, s.maxWeight),
                  0);
        EXPECT_EQ(diffAt(v, reference(s)), v.size());
    }
    platform_reset();
}

TEST(DepthFusion, NothingToDoAndNullPointers) {
    Scene s = pointBlock(2.0f, 0.1f, 5, 5, 10);
    std::vector<int16_t> v = s.voxels;
    EXPECT_EQ(orvDepthFusion8x8x8xNs16(s.blocks.data(), v.data(), 0, s.slotBytes, s.depth.data(), s.w, s.h, 0, s.K, 10), 0);
    EXPECT_EQ(orvDepthFusion8x8x8xNs16(nullptr, nullptr, 0, 0, nullptr, 0, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(orvDepthFusion8x8x8xNs16(nullptr, v.data(), 1, s.slotBytes, s.depth.data(), s.w, s.h, 0, s.K, 10), 0);
    EXPECT_EQ(orvDepthFusion8x8x8xNs16(s.blocks.data(), v.data(), 1, s.slotBytes, nullptr, s.w, s.h, 0, s.K, 10), 0);
    EXPECT_EQ(orvDepthFusion8x8x8xNs16(s.blocks.data(), v.data(), 1, s.slotBytes, s.depth.data(), s.w, s.h, 0, nullptr, 10), 0);
    EXPECT_EQ(orvDepthFusion8x8x8xNs16(s.blocks.data(), v.data(), 1, s.slotBytes, s.depth.data(), 0, 0, 0, s.K, 10), 0);
    EXPECT_EQ(v, s.voxels);
}

// Chunks of blocks: about one a job below 160 blocks a job, else a whole
// multiple of the jobs; never 0 (fewer blocks than jobs would then loop for
// ever).
TEST(DepthFusion, ChunkSizes) {
    const struct {
        uint32_t blocks, workers, chunk;
    } cases[] = {{1000, 4, 250}, {1300, 4, 162}, {639, 4, 159}, {640, 4, 160}, {1279, 4, 319}, {1280, 4, 160},
                 {0, 4, 1},      {1, 4, 1},      {3, 16, 1},    {15, 16, 1},   {16, 16, 1},    {100, 1, 100},
                 {4000000000u, 16, 160}};
    for (const auto& c : cases)
        EXPECT_EQ(orv::fusionChunk(c.blocks, c.workers), c.chunk) << c.blocks << " blocks, " << c.workers << " workers";
}

}  // namespace
