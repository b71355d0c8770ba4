// Channel combine and extract: every path against the definition, the row
// kernels at every width, the channel value sets of every layout, the
// rejections and the pool, Halide and framework rules.
#include <functional>

#include "kernels.h"
#include "path_support.h"
#include "arith/channel/channel.h"
#include "orvik.h"
#include "orvt.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// ---- combine ----

orvStatus combine(uint32_t n, const GuardedImage* const* p, uint32_t w, uint32_t h, const uint32_t* strides, uint8_t* dst,
                  uint32_t dstStride) {
    // Anything other than 2 or 3 falls through to the four-plane call, which reads p[3] and
    // strides[3], so callers must keep n within 2 to 4 and supply that many entries.
    switch (n) {
    case 2: return orvChannelCombine2Planesu8(p[0]->data(), w, h, strides[0], p[1]->data(), strides[1], dst, dstStride);
    case 3:
        return orvChannelCombine3Planesu8(p[0]->data(), w, h, strides[0], p[1]->data(), strides[1], p[2]->data(),
                                          strides[2], dst, dstStride);
    default:
        return orvChannelCombine4Planesu8(p[0]->data(), w, h, strides[0], p[1]->data(), strides[1], p[2]->data(),
                                          strides[2], p[3]->data(), strides[3], dst, dstStride);
    }
}

// The definition: byte n*x + c of row y is plane c's (x, y).
void combineDefined(uint32_t n, const GuardedImage* const* p, uint32_t w, uint32_t h, GuardedImage& out) {
    // Rows are reached through row(), so strides and offsets play no part and the result can be
    // compared with an image of another stride. For n = 3, sample x = 2 of plane 1 lands at byte 3
    // * 2 + 1 = 7.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c = 0; c < n; ++c) out.row(y)[n * x + c] = p[c]->row(y)[x];
}

// Fixture for the TEST_F cases below, which run once; the comparisons that matter for each vector
// target use ChannelTargets instead.
class ChannelPaths : public orvt::PlatformTest {};

// Highway's macro declares the ChannelTargets fixture and instantiates it for each target the CPU
// supports, so the TEST_P bodies on it run once per target. That fixture does not derive from
// PlatformTest, which is why those bodies reset the platform themselves where they need it.
HWY_BEFORE_TEST(ChannelTargets);

// Every path (Halide aligned and unaligned, framework with and without the
// WMU and the row driver, the combine3 pool, the row kernels, the plain
// loops) on every target equals the definition; zero strides as packed.
TEST_P(ChannelTargets, CombineEqualsDefinition) {
    // The seed is fixed, so the sequence of sizes, strides and pixels does not depend on the run.
    Rng rng(55);
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        for (uint32_t n = 2; n <= 4; ++n) {
            for (int i = 0; i < 4; ++i) {
                // Entries 0 to 3 describe the source planes at one byte per pixel, and entry 4 the
                // interleaved destination at n bytes per pixel. Four plane entries are requested
                // even for n = 2 or 3; the extra ones are then unused.
                const orvt::Geometry g = orvt::randomGeometry(rng, {{1}, {1}, {1}, {1}, {n}});
                const uint32_t w = g.w, h = g.h;
                std::vector<GuardedImage> planes;
                uint32_t passed[4];
                for (uint32_t c = 0; c < n; ++c) {
                    // Zero stands for a packed stride, so it may replace the real one only where
                    // that equals w. The condition binds before the ?:, and the coin is tossed
                    // only for packed planes.
                    passed[c] = g.stride[c] == w && rng.range(0, 1) ? 0 : g.stride[c];
                    planes.push_back(orvt::planeOf(g, c, 1));
                    planes.back().fillRandom(rng);
                }
                const GuardedImage* p[4];
                // The pointers are taken after the vector is complete, because a push_back that
                // reallocates would move the images and leave earlier pointers dangling.
                for (uint32_t c = 0; c < n; ++c) p[c] = &planes[c];
                const uint32_t ds = g.stride[4], od = g.offset[4];
                GuardedImage want = orvt::planeOf(g, 4, n), got = orvt::planeOf(g, 4, n);
                combineDefined(n, p, w, h, want);
                // The destination stride gets the same treatment as the sources: 0 is passed about
                // half the time when the row is packed, that is when ds equals n * w.
                const orvStatus st = combine(n, p, w, h, passed, got.data(), ds == n * w && rng.range(0, 1) ? 0 : ds);
                const auto ctx = ::testing::Message() << "combine" << n << " " << path.name << " w=" << w << " h=" << h
                                                      << " ds=" << ds << " od=" << od;
                ASSERT_EQ(st, 0) << ctx;
                ASSERT_TRUE(orvt::sameRows(want, got)) << ctx;
                ASSERT_TRUE(orvt::intact(got)) << ctx;
                for (const auto& pl : planes) ASSERT_TRUE(orvt::intact(pl)) << ctx;
            }
        }
    });
}

// Large images (from kCombinePoolPixels on) take the vector rows in pool
// chunks on every worker count (one worker: on the caller's thread), at any
// alignment and stride, also when a submission is refused, not the Halide
// pipeline; just below the threshold
// the pipeline still runs.
TEST_P(ChannelTargets, CombineLargeImagesOnThePool) {
    Rng rng(56);
    // These configurations add refused pool submissions to the path settings; the result must be
    // the same, and only the split between submits and refused may differ.
    for (const orvt::FailurePath& cfg : orvt::pathsWithFailures()) {
        const orvt::PathConfig& path = cfg.path;
        for (uint32_t n = 3; n <= 4; ++n) {
            const uint32_t w = uint32_t(rng.range(300, 700));
            // Rounded up, this is the smallest height whose pixel count reaches the threshold at
            // this width. One row fewer falls below it, which the assertion on combineLarge
            // confirms before either side is tested.
            const uint32_t minRows = uint32_t((orv::kCombinePoolPixels + w - 1) / w);
            const uint32_t h = minRows + uint32_t(rng.range(0, 50));
            ASSERT_TRUE(orv::combineLarge(w, h) && !orv::combineLarge(w, minRows - 1));
            std::vector<GuardedImage> planes;
            uint32_t strides[4];
            for (uint32_t c = 0; c < n; ++c) {
                strides[c] = orvt::randomStride(rng, w);
                planes.emplace_back(w, h, strides[c], orvt::randomOffset(rng));
                planes.back().fillRandom(rng);
            }
            const GuardedImage* p[4];
            for (uint32_t c = 0; c < n; ++c) p[c] = &planes[c];
            const uint32_t ds = orvt::randomStride(rng, n * w);
            // The two images differ in offset, which does not matter to the comparison by rows,
            // but it puts the written image at an arbitrary alignment.
            GuardedImage want(n * w, h, ds), got(n * w, h, ds, orvt::randomOffset(rng));
            combineDefined(n, p, w, h, want);
            // The reset comes before apply so that the counters read below belong to this call
            // alone and the configuration stays in force during it.
            platform_reset();
            cfg.apply();
            orvt::LogCapture log;
            const auto ctx = ::testing::Message() << "combine" << n << " " << cfg.name << " w=" << w << " h=" << h;
            ASSERT_EQ(combine(n, p, w, h, strides, got.data(), ds), 0) << ctx;
            ASSERT_TRUE(orvt::sameRows(want, got)) << ctx;
            ASSERT_TRUE(orvt::intact(got)) << ctx;
            // One worker: the caller takes every chunk, nothing is handed to the pool.
            EXPECT_EQ(orvt::counts().submits + orvt::counts().refused, path.workers > 1 ? path.workers : 0u) << ctx;
            // No pipeline was prepared and no Halide status was logged: two independent signs that
            // the size alone steered the call to the vector rows.
            EXPECT_EQ(orvt::counts().prepares, 0u) << ctx;
            EXPECT_FALSE(log.has("Halide returned with status")) << ctx;

            // One row fewer than the threshold: the pipeline.
            GuardedImage wantBelow(n * w, minRows - 1, ds), gotBelow(n * w, minRows - 1, ds, orvt::randomOffset(rng));
            // The same sources serve again: they have at least minRows rows, so the shorter call
            // reads a leading part of them and needs no new planes.
            combineDefined(n, p, w, minRows - 1, wantBelow);
            platform_reset();
            cfg.apply();
            // A separate capture keeps the pipeline's status line apart from the large call above,
            // so the count of one refers to this call.
            orvt::LogCapture below;
            ASSERT_EQ(combine(n, p, w, minRows - 1, strides, gotBelow.data(), ds), 0) << ctx;
            ASSERT_TRUE(orvt::sameRows(wantBelow, gotBelow)) << ctx;
            ASSERT_TRUE(orvt::intact(gotBelow)) << ctx;
            EXPECT_EQ(below.count("Halide returned with status: 0", 1), 1u) << ctx << below.dump();
        }
    }
    // Leaves the platform in its default state, so the last configuration applied does not carry
    // over into later tests.
    platform_reset();
}

// The row kernels against the plain forms in the kernel harness: the
// combinations (the scalar-unit kernels on rows at multiples of 8, the WMU
// kernel on rows at any address) and the strided row of every step, whose last
// sample is the last byte of its row (the last channel), so a read past it
// faults.
orvt::KernelEntry combineEntry(const char* name, uint32_t n, uint32_t align,
                             void (*row)(const uint8_t* const* s, uint8_t* d, uint32_t w)) {
    // Describes a kernel that reads n planes of one byte per pixel and writes n bytes per pixel.
    // The harness gets two functions of the same shape: the plain reference first, the kernel
    // under test second.
    std::vector<uint32_t> src(n, 1);
    return {name, src, n,
            [n](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                // The reference combines a single row, so the strides are never used to reach
                // another one; packed values are enough. The array has four entries whatever n is.
                const uint32_t strides[4] = {w, w, w, w};
                orv::combinePlanesC(n, s, strides, d, n * w, w, 1);
            },
            row, 1, 1, align};
}

// Both functions start at byte step - 1, the last channel. With step 3 and w = 4 they read bytes
// 2, 5, 8 and 11 of a 12-byte row, so the final sample is the final byte. Step 1 is a plain copy.
orvt::KernelEntry extractEntry(uint32_t step) {
    return {"iorvChannelExtract_N_row step " + std::to_string(step), {step}, 1,
            [step](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                for (uint32_t i = 0; i < w; ++i) d[i] = s[0][step - 1 + i * step];
            },
            [step](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                iorvChannelExtract_N_row(s[0] + step - 1, d, w, step);
            }};
}

// Nothing refers to this object again: its construction during static initialisation hands the
// entries to the harness. A new row kernel is covered by adding an entry here.
const orvt::KernelRegistrar kKernels({
    combineEntry("RowCombine2Planesu8", 2, 8,
                [](const uint8_t* const* s, uint8_t* d, uint32_t w) { RowCombine2Planesu8(s[0], s[1], d, w); }),
    combineEntry("RowCombine3Planesu8", 3, 8,
                [](const uint8_t* const* s, uint8_t* d, uint32_t w) { RowCombine3Planesu8(s[0], s[1], s[2], d, w); }),
    combineEntry("RowCombine4Planesu8", 4, 8,
                [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                    RowCombine4Planesu8(s[0], s[1], s[2], s[3], d, w);
                }),
    combineEntry("channelCombine2PlaneZAligned_wmu_asm", 2, 1,
                [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                    channelCombine2PlaneZAligned_wmu_asm(s[0], s[1], w, w, d, 128);
                }),
    extractEntry(1),
    extractEntry(2),
    extractEntry(3),
    extractEntry(4),
    extractEntry(5),
});

// A single row with strides near 4 GiB (never stepped over): no staging
// scratch can be had for such strides, and the call still gives the plain
// result, on every path.
TEST_F(ChannelPaths, CombineSingleRowWithHugeStrides) {
    Rng rng(40);
    // The stride is 2^32 - 128, far beyond the 40 bytes each plane holds. With height 1 no second
    // row exists, so any step by the stride would leave the buffers.
    constexpr uint32_t kW = 40, kStride = 0xFFFFFF80u;
    std::vector<uint8_t> planes[4];
    for (auto& p : planes) {
        p.resize(kW);
        rng.fill(p.data(), kW);
    }
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        for (uint32_t n = 2; n <= 4; ++n) {
            std::vector<uint8_t> want(n * kW), got(n * kW, 0);
            // The expected row is built here because the planes are plain vectors of 40 bytes,
            // while combineDefined takes guarded images.
            for (uint32_t x = 0; x < kW; ++x)
                for (uint32_t c = 0; c < n; ++c) want[n * x + c] = planes[c][x];
            const uint8_t *p0 = planes[0].data(), *p1 = planes[1].data(), *p2 = planes[2].data(), *p3 = planes[3].data();
            orvStatus st = 0;
            // Exactly one of the three calls runs for each n. The destination stride is 0, that is
            // packed at n * 40 bytes, so only the sources carry the huge stride.
            if (n == 2) st = orvChannelCombine2Planesu8(p0, kW, 1, kStride, p1, kStride, got.data(), 0);
            if (n == 3) st = orvChannelCombine3Planesu8(p0, kW, 1, kStride, p1, kStride, p2, kStride, got.data(), 0);
            if (n == 4)
                st = orvChannelCombine4Planesu8(p0, kW, 1, kStride, p1, kStride, p2, kStride, p3, kStride, got.data(),
                                                0);
            EXPECT_EQ(st, 0) << n << " " << path.name;
            EXPECT_EQ(got, want) << n << " " << path.name;
        }
    });
}

// ---- extract ----

enum Format { RGB, RGBA, NV12, NV21, UYVY, YUYV, IYUV, YUV4 };

// The order must follow the Format enumerators, since the value is used directly as the index.
// There is no range check, so the rejection test must not call this for formats 8 and -1.
const char* routine(int format) {
    static const char* names[] = {"iorvChannelExtractFromRGB_Z",  "iorvChannelExtractFromRGBA_Z",
                                  "iorvChannelExtractFromNV12_Z", "iorvChannelExtractFromNV21_Z",
                                  "iorvChannelExtractFromUYVY_Z", "iorvChannelExtractFromYUYV_Z",
                                  "iorvChannelExtractFromIYUV_Z", "iorvChannelExtractFromYUV4_Z"};
    return names[format];
}

// The channel index a value selects in a layout, or -1 when it is rejected.
int channelIndex(int format, int value) {
    // The conversion to unsigned lets the upper bounds catch negative values too: -1 becomes
    // 0xFFFFFFFF and INT32_MIN becomes 0x80000000, both beyond every accepted range.
    const uint32_t v = uint32_t(value);
    // RGB takes 0 to 2 and the same channels again as 4 to 6, so 6 selects index 2 while 3 and 7
    // are rejected.
    if (format == RGB) return v <= 2 ? int(v) : v >= 4 && v <= 6 ? int(v - 4) : -1;
    // With four channels the two ranges meet, so 0 to 7 are all accepted and 7 selects index 3.
    if (format == RGBA) return v <= 7 ? int(v % 4) : -1;
    // The YUV layouts take 0 to 2 and 8 to 10: 9 selects index 1, while 3 to 7 and 11 are
    // rejected.
    return v <= 2 ? int(v) : v >= 8 && v <= 10 ? int(v - 8) : -1;
}

// An image of one layout: its planes and the plane the output comes from.
struct Layout {
    int format;
    uint32_t w, h;
    GuardedImage p1, p2, p3;
    // These are assigned inside the initializers of p1 to p3, which run earlier because the images
    // are declared first. An initializer of their own would run afterwards and overwrite the
    // strides the images were built with.
    uint32_t s1, s2, s3;

    // Bytes in one row of a plane, 0 when the layout has no such plane. At w = 64, RGB gives 192,
    // UYVY 128, and the second plane of NV12 gives 64, being 32 pairs of two bytes; planes 2 and 3
    // of IYUV give 32 each.
    static uint32_t planeBytes(int format, uint32_t w, int plane) {
        switch (format) {
        case RGB: return plane == 1 ? 3 * w : 0;
        case RGBA: return plane == 1 ? 4 * w : 0;
        case NV12:
        case NV21: return plane == 1 ? w : plane == 2 ? w : 0;
        case UYVY:
        case YUYV: return plane == 1 ? 2 * w : 0;
        case IYUV: return plane == 1 ? w : w / 2;
        default: return w;
        }
    }
    // The first plane has full height in every layout, as do all three of YUV4; the other planes
    // of IYUV, NV12 and NV21 have half. NV12 and NV21 also get h / 2 for plane 3, which their zero
    // planeBytes marks as absent.
    static uint32_t planeRows(int format, uint32_t h, int plane) {
        return plane == 1 || format == YUV4 ? h : format == IYUV || format == NV12 || format == NV21 ? h / 2 : 0;
    }

    // Planes a layout lacks are still built, at least one byte by one row, so call() has a valid
    // pointer and stride to pass for each. The initializers use the parameters for sizes, not the
    // members.
    Layout(Rng& rng, int f, uint32_t width, uint32_t height)
        : format(f), w(width), h(height),
          p1(planeBytes(f, width, 1), height, s1 = randomStride(rng, planeBytes(f, width, 1)), randomOffset(rng)),
          p2(std::max(1u, planeBytes(f, width, 2)), std::max(1u, planeRows(f, height, 2)),
             s2 = randomStride(rng, std::max(1u, planeBytes(f, width, 2))), randomOffset(rng)),
          p3(std::max(1u, planeBytes(f, width, 3)), std::max(1u, planeRows(f, height, 3)),
             s3 = randomStride(rng, std::max(1u, planeBytes(f, width, 3))), randomOffset(rng)) {
        p1.fillRandom(rng);
        p2.fillRandom(rng);
        p3.fillRandom(rng);
    }

    // Output size of channel index idx.
    uint32_t outWidth(int idx) const {
        // Index 0 is at full width in every layout. At w = 64, index 1 or 2 gives 32 samples for
        // NV12, NV21, IYUV, UYVY and YUYV, but 64 for YUV4.
        if (idx == 0 || format == RGB || format == RGBA || format == YUV4) return w;
        return w / 2;
    }
    // UYVY and YUYV halve the width alone, so a 64 by 64 image gives 32 by 64 for index 1, whereas
    // NV12 gives 32 by 32.
    uint32_t outHeight(int idx) const { return idx && (format == NV12 || format == NV21 || format == IYUV) ? h / 2 : h; }

    // The definition of output sample (x, y) of channel index idx.
    uint8_t defined(int idx, uint32_t x, uint32_t y) const {
        switch (format) {
        case RGB: return p1.row(y)[3 * x + idx];
        case RGBA: return p1.row(y)[4 * x + idx];
        case NV12: return idx == 0 ? p1.row(y)[x] : p2.row(y)[2 * x + (idx - 1)];
        // The two bytes of a pair are swapped against NV12: index 1 is the second byte and index 2
        // the first, hence 2 - idx in place of idx - 1.
        case NV21: return idx == 0 ? p1.row(y)[x] : p2.row(y)[2 * x + (2 - idx)];
        // Four bytes hold two samples of index 0, at the odd bytes, and one each of indices 1 and
        // 2, at bytes 0 and 2. For idx = 2 and x = 3 the offset is 4 * 3 + 2 = 14.
        case UYVY: return idx == 0 ? p1.row(y)[2 * x + 1] : p1.row(y)[4 * x + 2 * (idx - 1)];
        // The same groups with even and odd bytes exchanged: idx = 2 and x = 3 now gives 15, and
        // index 0 at x = 3 gives 6.
        case YUYV: return idx == 0 ? p1.row(y)[2 * x] : p1.row(y)[4 * x + 2 * (idx - 1) + 1];
        // IYUV and YUV4 keep each channel in its own plane; they differ in plane size alone, which
        // outWidth and outHeight account for.
        default: return (idx == 0 ? p1 : idx == 1 ? p2 : p3).row(y)[x];
        }
    }

    orvStatus call(int channel, uint8_t* dst, uint32_t dstStride, bool zeroStrides = false) const {
        // Zero means packed, so it may replace a stride only when that equals the row bytes; a
        // padded plane keeps its real stride even with zeroStrides set. The destination stride is
        // passed through unchanged.
        const auto st = [&](uint32_t s, uint32_t packed) { return zeroStrides && s == packed ? 0u : s; };
        return orvChannelExtractu8(p1.data(), w, h, st(s1, p1.rowBytes()), p2.data(), st(s2, p2.rowBytes()), p3.data(),
                                   st(s3, p3.rowBytes()), channel, format, dst, dstStride);
    }
};

// Every layout, every channel value 0..11 (and beyond): accepted values give
// the defined samples on every path, the others are rejected with 3 and one
// report naming the layout's routine, nothing written.
TEST_P(ChannelTargets, ExtractChannelValueSetsAndSamples) {
    // All heights are even because NV12, NV21, IYUV and YUV4 refuse odd ones. The values 80 and 82
    // lie on either side of the height above which strided extraction goes to the pool.
    static const uint32_t heights[] = {2, 4, 20, 80, 82, 162, 240};
    static const int extra[] = {-1, 12, 16, 255, INT32_MIN};
    Rng rng(31);
    size_t pathIndex = 0;
    const auto& paths = orvt::standardPaths();
    for (int f = RGB; f <= YUV4; ++f)
        for (int v = -5; v <= 11; ++v) {
            // Negative loop values index the extra list: v = -1 gives extra[0], which is -1, and v
            // = -5 gives extra[4], which is INT32_MIN. Every layout rejects all five.
            const int value = v < 0 ? extra[-v - 1] : v;
            const int idx = channelIndex(f, value);
            // An even width from 2 to 300, since the layouts with shared chroma and YUV4 refuse
            // odd ones.
            const uint32_t w = 2 * uint32_t(rng.range(1, 150)), h = heights[rng.range(0, 6)];
            Layout img(rng, f, w, h);
            // A rejected value has index -1. It is sized as index 0, so a destination of full size
            // exists in which to check that nothing was written.
            const uint32_t ow = img.outWidth(std::max(idx, 0)), oh = img.outHeight(std::max(idx, 0));
            const uint32_t ds = randomStride(rng, ow);
            GuardedImage got(ow, oh, ds, randomOffset(rng));
            got.fill(0x5A);
            // Each pair of format and value takes the next path in turn, 8 * 17 = 136 cases in
            // all, instead of running every pair on every path.
            const auto& path = paths[pathIndex++ % paths.size()];
            path.apply();
            orvt::LogCapture log;
            const orvStatus st = img.call(value, got.data(), ds, rng.range(0, 1));
            const auto ctx = ::testing::Message() << path.name << " format=" << f << " channel=" << value
                                                  << " w=" << w << " h=" << h << " ds=" << ds;
            const size_t reports = log.count(std::string("in: ") + routine(f), 2);
            const std::string dump = log.dump();
            // The counts and the dump are saved and the platform is reset before the first
            // assertion, because a failing ASSERT returns at once and would leave the path applied
            // for later tests.
            platform_reset();
            ASSERT_TRUE(orvt::intact(got)) << ctx;
            if (idx < 0) {
                ASSERT_EQ(st, 3) << ctx;
                ASSERT_EQ(reports, 1u) << ctx << dump;
                // The 0x5A filled in before the call must survive in every sample, so a rejection
                // that had begun writing would show up here.
                for (uint32_t y = 0; y < oh; ++y)
                    for (uint32_t x = 0; x < ow; ++x) ASSERT_EQ(got.row(y)[x], 0x5A) << ctx;
                continue;
            }
            ASSERT_EQ(st, 0) << ctx << dump;
            for (uint32_t y = 0; y < oh; ++y)
                for (uint32_t x = 0; x < ow; ++x)
                    ASSERT_EQ(got.row(y)[x], img.defined(idx, x, y)) << ctx << " at (" << x << "," << y << ")";
            ASSERT_TRUE(orvt::intact(img.p1) && orvt::intact(img.p2) && orvt::intact(img.p3)) << ctx;
        }
}

// Strided layouts of odd sizes where the layout allows them (RGB, RGBA any
// size; UYVY and YUYV any height), sources ending against a page.
TEST_F(ChannelPaths, ExtractOddSizesReadNothingPastTheImage) {
    // The heights used below include 81 and 163, above the 80 rows up to which extraction stays
    // off the pool, so both ways of running are tried against the page edge.
    Rng rng(4);
    struct Case { int format, channel; uint32_t bpp; };
    for (const Case c : {Case{RGB, 2, 3}, Case{RGB, 6, 3}, Case{RGBA, 3, 4}, Case{UYVY, 0, 2}, Case{UYVY, 10, 2},
                         Case{YUYV, 0, 2}, Case{YUYV, 2, 2}})
        for (uint32_t w : {1u, 2u, 7u, 63u, 130u})
            for (uint32_t h : {1u, 3u, 81u, 163u}) {
                // Packed YUV needs an even width, so of the five widths only 2 and 130 are tried
                // for it.
                if ((c.format == UYVY || c.format == YUYV) && w % 2) continue;
                orvt::EdgePlane src(c.bpp * w, h, 0, orvt::EdgePlane::kEndAtPage);
                for (uint32_t y = 0; y < h; ++y) rng.fill(src.row(y), src.rowBytes());
                const int idx = channelIndex(c.format, c.channel);
                const uint32_t ow = (c.format == UYVY || c.format == YUYV) && idx ? w / 2 : w;
                GuardedImage got(ow, h);
                // Stride 0 keeps the rows packed, so the last row ends where the plane ends. These
                // layouts have a single plane, so null is accepted for the other two.
                ASSERT_EQ(orvChannelExtractu8(src.data(), w, h, 0, nullptr, 0, nullptr, 0, c.channel, c.format, got.data(), ow), 0);
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < ow; ++x) {
                        // The offsets repeat those of Layout::defined, since the source here is an
                        // EdgePlane and not a Layout; a change to one must be made in the other.
                        // RGB channel 6 has idx 2, so x = 1 reads byte 5.
                        uint32_t off = c.bpp * x + idx;
                        if (c.format == UYVY) off = idx ? 4 * x + 2 * (idx - 1) : 2 * x + 1;
                        if (c.format == YUYV) off = idx ? 4 * x + 2 * (idx - 1) + 1 : 2 * x;
                        ASSERT_EQ(got.row(y)[x], src.row(y)[off]) << c.format << " w=" << w << " h=" << h;
                    }
                ASSERT_TRUE(orvt::intact(got));
            }
}

// ---- extract rejections ----

struct ExtractBad {
    const char* label;
    int format, channel;
    uint32_t w, h;
    // Zero means packed here as well, so the table spells out only the source stride that is
    // wrong.
    uint32_t s1, s2, s3, ds;
    int nullArg;  // 1 src1, 2 src2, 3 src3, 4 dst
    bool report;  // srcFormat above 7 reports nothing
};

class ChannelExtractRejections : public orvt::PlatformTest, public ::testing::WithParamInterface<ExtractBad> {};

TEST_P(ChannelExtractRejections, ThreeAndNothingWritten) {
    const ExtractBad& r = GetParam();
    // One image stands in for all three sources. Its 256-byte rows hold the widest case, RGBA at
    // 64 pixels.
    GuardedImage src(4 * 64, 64), dst(4 * 64, 64);
    dst.fill(0x5A);
    orvt::LogCapture log;
    const orvStatus st =
        orvChannelExtractu8(r.nullArg == 1 ? nullptr : src.data(), r.w, r.h, r.s1, r.nullArg == 2 ? nullptr : src.data(),
                            r.s2, r.nullArg == 3 ? nullptr : src.data(), r.s3, r.channel, r.format,
                            r.nullArg == 4 ? nullptr : dst.data(), r.ds);
    EXPECT_EQ(st, 3);
    // This also guards routine(), whose table has no entry for the formats that report nothing.
    if (r.report) {
        EXPECT_EQ(log.count("Assert failure encountered", 2), 1u) << log.dump();
        EXPECT_EQ(log.count(std::string("in: ") + routine(r.format), 2), 1u) << log.dump();
    } else {
        EXPECT_EQ(log.records().size(), 2u) << log.dump();  // the two entry traces only
    }
    // The whole image is checked, beyond the output area of the call, so a stray write further
    // along a row is caught too.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 256; ++x) ASSERT_EQ(dst.row(y)[x], 0x5A);
    EXPECT_EQ(orvt::counts().submits, 0u);
}

// Each row breaks a single rule, so the refusal can be pinned to it. Short strides are one below
// the minimum: 191 against 3 * 64 = 192, 127 against 128, 31 against 32. IyuvNullSrc3 and
// Yuv4NullSrc2 ask for channel 0, showing that a missing plane is refused even when the requested
// channel does not come from it.
INSTANTIATE_TEST_SUITE_P(
    All, ChannelExtractRejections,
    ::testing::Values(
        ExtractBad{"Format8", 8, 0, 64, 64, 0, 0, 0, 64, 0, false},
        ExtractBad{"FormatNegative", -1, 0, 64, 64, 0, 0, 0, 64, 0, false},
        ExtractBad{"RgbChannel3", RGB, 3, 64, 64, 0, 0, 0, 64, 0, true},
        ExtractBad{"RgbChannel7", RGB, 7, 64, 64, 0, 0, 0, 64, 0, true},
        ExtractBad{"RgbShortStride", RGB, 0, 64, 64, 191, 0, 0, 64, 0, true},
        ExtractBad{"RgbShortDstStride", RGB, 1, 64, 64, 0, 0, 0, 63, 0, true},
        ExtractBad{"RgbNullSrc", RGB, 1, 64, 64, 0, 0, 0, 64, 1, true},
        ExtractBad{"RgbaChannel8", RGBA, 8, 64, 64, 0, 0, 0, 64, 0, true},
        ExtractBad{"RgbaNullDst", RGBA, 1, 64, 64, 0, 0, 0, 64, 4, true},
        ExtractBad{"Nv12OddWidth", NV12, 0, 63, 64, 0, 0, 0, 64, 0, true},
        ExtractBad{"Nv12OddHeight", NV12, 9, 64, 63, 0, 0, 0, 64, 0, true},
        ExtractBad{"Nv12Channel3", NV12, 3, 64, 64, 0, 0, 0, 64, 0, true},
        ExtractBad{"Nv12NullChroma", NV12, 9, 64, 64, 0, 0, 0, 64, 2, true},
        ExtractBad{"Nv12NullLuma", NV12, 0, 64, 64, 0, 0, 0, 64, 1, true},
        ExtractBad{"Nv12ShortLumaDstStride", NV12, 0, 64, 64, 0, 0, 0, 63, 0, true},
        ExtractBad{"Nv12ShortChromaDstStride", NV12, 10, 64, 64, 0, 0, 0, 31, 0, true},
        ExtractBad{"Nv21ShortChromaStride", NV21, 1, 64, 64, 0, 63, 0, 64, 0, true},
        ExtractBad{"UyvyOddWidth", UYVY, 0, 63, 64, 0, 0, 0, 64, 0, true},
        ExtractBad{"UyvyChannel11", UYVY, 11, 64, 64, 0, 0, 0, 64, 0, true},
        ExtractBad{"YuyvShortStride", YUYV, 0, 64, 64, 127, 0, 0, 64, 0, true},
        ExtractBad{"YuyvNullDst", YUYV, 8, 64, 64, 0, 0, 0, 64, 4, true},
        ExtractBad{"IyuvNullSrc3", IYUV, 0, 64, 64, 0, 0, 0, 64, 3, true},
        ExtractBad{"IyuvShortChromaStride", IYUV, 1, 64, 64, 0, 31, 0, 64, 0, true},
        ExtractBad{"IyuvShortDstStride", IYUV, 2, 64, 64, 0, 0, 0, 31, 0, true},
        ExtractBad{"Yuv4OddWidth", YUV4, 1, 63, 64, 0, 0, 0, 64, 0, true},
        ExtractBad{"Yuv4OddHeight", YUV4, 1, 64, 63, 0, 0, 0, 64, 0, true},
        ExtractBad{"Yuv4ShortChromaStride", YUV4, 2, 64, 64, 0, 0, 63, 64, 0, true},
        ExtractBad{"Yuv4NullSrc2", YUV4, 0, 64, 64, 0, 0, 0, 64, 2, true}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- rows wider than 32 bits ----

// Widths whose interleaved rows need more than 32 bits of bytes, with zero
// strides and with the strides a caller computing n * width in 32 bits
// passes: refused with 3 and a report, nothing read or written. Packed YUV
// takes the width rounded down to even; the layouts of byte planes (NV12,
// NV21, IYUV, YUV 4:4:4) have rows that always fit.
TEST_F(ChannelPaths, HostileWidthsAreRefused) {
    // Each buffer is 64 bytes ending against a page, while the widths passed are a billion pixels
    // and more, so a call that began processing would soon run off the end.
    const orvt::EdgePlane a(64, 1, 0, orvt::EdgePlane::kEndAtPage), b(64, 1, 0, orvt::EdgePlane::kEndAtPage),
        c(64, 1, 0, orvt::EdgePlane::kEndAtPage), e(64, 1, 0, orvt::EdgePlane::kEndAtPage),
        out(64, 1, 0, orvt::EdgePlane::kEndAtPage);
    uint8_t *p = a.data(), *q = b.data(), *r = c.data(), *t = e.data(), *d = out.data();
    // fn(width, height, stride of the interleaved image); the planes take the width.
    struct Call {
        const char* name;
        uint32_t n;
        // std::function gives the differing lambdas one type, so combine and extract calls can
        // share the table. The third argument is the destination stride for combine and the source
        // stride for extract.
        std::function<orvStatus(uint32_t, uint32_t, uint32_t)> fn;
    };
    auto extract = [&](int format, int channel) {
        const bool packedYuv = format == UYVY || format == YUYV;
        // Captured by value, because format, channel and packedYuv are gone once the outer lambda
        // has returned.
        return [=](uint32_t w, uint32_t h, uint32_t s) {
            // An odd width would be refused for being odd; rounding it down leaves the row size as
            // the reason for the refusal.
            if (packedYuv) w &= ~1u;
            return orvChannelExtractu8(p, w, h, s, nullptr, 0, nullptr, 0, channel, format, d,
                                       packedYuv && channelIndex(format, channel) ? w / 2 : w);
        };
    };
    const Call calls[] = {
        {"orvChannelCombine2Planesu8", 2,
         [&](uint32_t w, uint32_t h, uint32_t s) { return orvChannelCombine2Planesu8(p, w, h, w, q, w, d, s); }},
        {"orvChannelCombine3Planesu8", 3,
         [&](uint32_t w, uint32_t h, uint32_t s) { return orvChannelCombine3Planesu8(p, w, h, w, q, w, r, w, d, s); }},
        {"orvChannelCombine4Planesu8", 4,
         [&](uint32_t w, uint32_t h, uint32_t s) {
             return orvChannelCombine4Planesu8(p, w, h, w, q, w, r, w, t, w, d, s);
         }},
        {routine(RGB), 3, extract(RGB, 2)},   {routine(RGB), 3, extract(RGB, 4)},
        {routine(RGBA), 4, extract(RGBA, 3)}, {routine(UYVY), 2, extract(UYVY, 0)},
        {routine(UYVY), 2, extract(UYVY, 10)}, {routine(YUYV), 2, extract(YUYV, 8)},
        {routine(YUYV), 2, extract(YUYV, 1)},
    };
    for (const Call& call : calls)
        for (const uint32_t w : {0x40000000u, 0x55555556u, 0x80000001u, 0xFFFFFFFFu}) {
            // Two-byte layouts are judged by the even width: 0x80000001 becomes 0x80000000, whose
            // doubled row of 2^32 bytes is still too large.
            const uint32_t wide = call.n == 2 ? w & ~1u : w;
            // The product is taken in 64 bits. For n = 3, 0x40000000 gives 0xC0000000 and is
            // skipped, while 0x55555556 gives 0x100000002 and is kept.
            if (uint64_t(call.n) * wide <= UINT32_MAX) continue;  // a row that fits: a call with real rows
            // The second stride wraps in 32 bits: 3 * 0x55555556 becomes 2, and 4 * 0x40000000
            // becomes 0. A stride check done in 32 bits would accept such values, so the refusal
            // must come from the wider product.
            for (const uint32_t h : {1u, 21u})
                for (const uint32_t s : {0u, call.n * wide}) {
                    orvt::LogCapture log;
                    EXPECT_EQ(call.fn(w, h, s), 3) << call.name << " w=" << w << " h=" << h << " s=" << s;
                    EXPECT_EQ(log.count(std::string("in: ") + call.name, 2), 1u) << log.dump();
                }
        }
    // Nothing in this test fills the planes, so the check rests on EdgePlane starting out filled
    // with 0x5A.
    for (const orvt::EdgePlane* plane : {&a, &b, &c, &e, &out})
        for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(plane->row(0)[x], 0x5A) << x;
    EXPECT_EQ(orvt::counts().prepares, 0u);
    EXPECT_EQ(orvt::counts().submits, 0u);
}

TEST_F(ChannelPaths, ExtractLayoutNotes) {
    GuardedImage src(128, 64), dst(128, 64);
    struct Note { int format, channel; const char* text; };
    // Channel 8 of NV21 is index 0 and so gets the Y wording. The first three layouts word index 0
    // separately, while IYUV channel 2 and YUV4 channel 1 expect the general text.
    for (const Note n : {Note{NV12, 0, "orvChannelExtractFromNV12 using WMU implementation for Y channel: width = 64"},
                         Note{NV21, 8, "orvChannelExtractFromNV21 using WMU implementation for Y channel: width = 64"},
                         Note{IYUV, 0, "orvChannelExtractFromIYUV using WMU implementation for Y channel: width = 64"},
                         Note{IYUV, 2, "orvChannelExtractFromIYUV using WMU implementation: width = 64"},
                         Note{YUV4, 1, "orvChannelExtractFromYUV4 using WMU implementation: width = 64"}}) {
        orvt::LogCapture log;
        ASSERT_EQ(orvChannelExtractu8(src.data(), 64, 64, 128, src.data(), 128, src.data(), 128, n.channel, n.format,
                                      dst.data(), 128),
                  0);
        EXPECT_EQ(log.count(n.text, 2), 1u) << log.dump();
        // The file name of the first record is part of the expected log output, so the call must
        // log under that name before anything else.
        EXPECT_STREQ(log.records()[0].file, "orvikChannelZ.cpp");
    }
}

TEST_F(ChannelPaths, StridedExtractionPool) {
    GuardedImage src(3 * 64, 81), dst(64, 81);
    for (uint32_t h : {80u, 81u}) {
        platform_reset();
        ASSERT_EQ(orvChannelExtractu8(src.data(), 64, h, 0, nullptr, 0, nullptr, 0, 1, RGB, dst.data(), 64), 0);
        // Eighty rows stay on the caller's thread; one more row brings four submissions, one for
        // each worker the platform has after a reset.
        EXPECT_EQ(orvt::counts().submits, h > 80 ? 4u : 0u) << h;
    }
    // 81 / 4 rounds down to 20, so four chunks cover 80 rows and a fifth takes the one left over.
    EXPECT_EQ(orv::extractChunkRows(81, 4), 20u);    // chunks 0..4, the last of one row
    // 1000 / 12 rounds down to 83, so twelve chunks cover 996 rows and 4 remain.
    EXPECT_EQ(orv::extractChunkRows(1000, 4), 83u);  // 12 planned chunks
    // 81 / 16 rounds down to 5, which covers 80 rows in sixteen chunks and again leaves one.
    EXPECT_EQ(orv::extractChunkRows(81, 16), 5u);
}

// ---- combine rules ----

struct CombineBad {
    const char* label;
    // srcStride is applied to every plane of the call; 0 means packed for both strides.
    uint32_t n, w, h, srcStride, dstStride;
    int nullArg;  // 1..n a plane, 5 dst
};

class ChannelCombineRejections : public orvt::PlatformTest, public ::testing::WithParamInterface<CombineBad> {};

TEST_P(ChannelCombineRejections, ThreeWithOneReport) {
    const CombineBad& r = GetParam();
    // The destination rows of 1024 bytes are four times the 256-byte sources, enough for the
    // widest ordinary case of 4 * 200 = 800 bytes.
    GuardedImage a(256, 40), b(256, 40), c(256, 40), e(256, 40), dst(1024, 40);
    dst.fill(0x5A);
    const GuardedImage* p[] = {&a, &b, &c, &e};
    uint32_t strides[] = {r.srcStride, r.srcStride, r.srcStride, r.srcStride};
    const uint8_t* ptr[4];
    for (int i = 0; i < 4; ++i) ptr[i] = r.nullArg == i + 1 ? nullptr : p[i]->data();
    uint8_t* d = r.nullArg == 5 ? nullptr : dst.data();
    orvt::LogCapture log;
    // Starts at a value that is neither success nor the expected 3, so the check cannot pass
    // without a call having set it.
    orvStatus st = -1;
    const char* name = "";
    if (r.n == 2) {
        name = "in: orvChannelCombine2Planesu8";
        st = orvChannelCombine2Planesu8(ptr[0], r.w, r.h, strides[0], ptr[1], strides[1], d, r.dstStride);
    } else if (r.n == 3) {
        name = "in: orvChannelCombine3Planesu8";
        st = orvChannelCombine3Planesu8(ptr[0], r.w, r.h, strides[0], ptr[1], strides[1], ptr[2], strides[2], d, r.dstStride);
    } else {
        name = "in: orvChannelCombine4Planesu8";
        st = orvChannelCombine4Planesu8(ptr[0], r.w, r.h, strides[0], ptr[1], strides[1], ptr[2], strides[2], ptr[3],
                                        strides[3], d, r.dstStride);
    }
    EXPECT_EQ(st, 3);
    EXPECT_EQ(log.count("Assert failure encountered", 2), 1u) << log.dump();
    EXPECT_EQ(log.count(name, 2), 1u) << log.dump();
    for (uint32_t y = 0; y < 40; ++y)
        for (uint32_t x = 0; x < 1024; ++x) ASSERT_EQ(dst.row(y)[x], 0x5A);
    // Holds for the 200 by 40 cases too: the arguments are refused before a pipeline is prepared
    // or work is submitted.
    EXPECT_EQ(orvt::counts().prepares, 0u);
    EXPECT_EQ(orvt::counts().submits, 0u);
}

// Short strides miss by one byte: 127 against 2 * 64, 599 against 3 * 200, 199 against 200. In the
// last two rows the size wraps to a small number in 32 bits, 2 * 0x80000001 to 2 and 4 *
// 0x40000001 to 4, so a 32-bit product would look acceptable.
INSTANTIATE_TEST_SUITE_P(All, ChannelCombineRejections,
                         ::testing::Values(CombineBad{"c2ZeroWidth", 2, 0, 40, 0, 0, 0},
                                           CombineBad{"c2ShortDstStride", 2, 64, 40, 0, 127, 0},
                                           CombineBad{"c2NullSrc2", 2, 64, 40, 0, 0, 2},
                                           CombineBad{"c3ZeroHeight", 3, 64, 0, 0, 0, 0},
                                           CombineBad{"c3ShortSrcStride", 3, 64, 40, 63, 0, 0},
                                           CombineBad{"c3HalideSizeNullSrc3", 3, 200, 40, 0, 0, 3},
                                           CombineBad{"c3HalideSizeShortDstStride", 3, 200, 40, 0, 599, 0},
                                           CombineBad{"c4NullDst", 4, 64, 40, 0, 0, 5},
                                           CombineBad{"c4NullSrc4", 4, 64, 40, 0, 0, 4},
                                           CombineBad{"c4HalideSizeShortSrcStride", 4, 200, 40, 199, 0, 0},
                                           // n * width beyond 32 bits: no stride can hold the row.
                                           CombineBad{"c2RowBeyond4GiB", 2, 0x80000001u, 1, 0, 0, 0},
                                           CombineBad{"c4RowBeyond4GiB", 4, 0x40000001u, 1, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ChannelPaths, Combine3ThresholdsAndHalideGate) {
    GuardedImage a(256, 40), d(768, 40);
    // The cases sit one step on either side of each limit: 39 and 40 rows for the pool, 127 and
    // 128 columns and 19 and 20 rows for Halide. The pipeline needs both of its limits met, so 127
    // by 20 and 128 by 19 stay plain.
    struct Case { uint32_t w, h, submits, prepares; bool halide; };
    for (const Case c : {Case{64, 39, 0, 0, false}, Case{64, 40, 3, 0, false}, Case{127, 20, 0, 0, false},
                         Case{128, 19, 0, 0, false}, Case{128, 20, 0, 1, true}}) {
        platform_reset();
        // Set after the reset, which would otherwise put the default count back; the expected 3
        // submissions follow from this number.
        platform_set_workers(3);
        orvt::LogCapture log;
        // One image serves as all three planes, since this test looks at which path was taken and
        // not at the samples.
        ASSERT_EQ(orvChannelCombine3Planesu8(a.data(), c.w, c.h, 256, a.data(), 256, a.data(), 256, d.data(), 768), 0);
        EXPECT_EQ(orvt::counts().submits, c.submits) << c.w << "x" << c.h;
        EXPECT_EQ(orvt::counts().prepares, c.prepares) << c.w << "x" << c.h;
        EXPECT_EQ(log.count("Halide returned with status: 0", 1), c.halide ? 1u : 0u) << log.dump();
    }
}

TEST_F(ChannelPaths, Combine4FrameworkWithoutWmu) {
    Rng rng(2);
    GuardedImage a(100, 50), b(100, 50), c(100, 50), e(100, 50), want(400, 50), got(400, 50);
    for (GuardedImage* img : {&a, &b, &c, &e}) img->fillRandom(rng);
    const GuardedImage* p[] = {&a, &b, &c, &e};
    combineDefined(4, p, 100, 50, want);
    {
        orvt::LogCapture log;
        ASSERT_EQ(orvChannelCombine4Planesu8(a.data(), 100, 50, 0, b.data(), 0, c.data(), 0, e.data(), 0, got.data(), 0), 0);
        EXPECT_TRUE(orvt::sameRows(want, got));
        // Fifty rows make jobs of 20, 20 and 10, hence three messages.
        EXPECT_EQ(log.count("channelCombine4Plane_slice, ", 1), 3u) << log.dump();  // one per job of 20 rows
        EXPECT_EQ(orvt::counts().prepares, 0u);
        EXPECT_EQ(orvt::counts().lockRequests[1] + orvt::counts().lockRequests[2], 0u);
    }
    // Without its (unused) scratch the job says so and still writes every row.
    got.fill(0);
    // A single allocation is refused, so one job reports the failure while the others run as
    // before.
    platform_heap_refuse_nth(1);
    orvt::LogCapture log;
    ASSERT_EQ(orvChannelCombine4Planesu8(a.data(), 100, 50, 0, b.data(), 0, c.data(), 0, e.data(), 0, got.data(), 0), 0);
    EXPECT_TRUE(orvt::sameRows(want, got));
    EXPECT_EQ(log.count("Failed to allocate memory for scratch buffer for Not-Set", 3), 1u) << log.dump();
}

TEST_F(ChannelPaths, Combine2FrameworkReportAndOneColumn) {
    // One column with a destination stride of 3 against a 2-byte row: the smallest width, at an
    // odd stride and an odd offset.
    GuardedImage a(1, 60), b(1, 60), got(2, 60, 3, 1);
    a.fill(7);
    b.fill(9);
    orvt::LogCapture log;
    ASSERT_EQ(orvChannelCombine2Planesu8(a.data(), 1, 60, 0, b.data(), 0, got.data(), 3), 0);
    for (uint32_t y = 0; y < 60; ++y) ASSERT_TRUE(got.row(y)[0] == 7 && got.row(y)[1] == 9) << y;
    EXPECT_TRUE(orvt::intact(got));
    // The platform's default of four workers is in force, as no count is set in this test.
    EXPECT_EQ(log.count("orvChannelCombine2Planesu8 fully executed on WMU using 4 workers", 1), 1u) << log.dump();
}

// The row driver steps a wide destination by its stride rounded down to
// even: with an odd destination stride the vector path must not be taken
// that way, and every row still lands at its stride.
TEST_F(ChannelPaths, Combine2OddDestinationStride) {
    Rng rng(12);
    // Rows of 400 bytes at a stride of 401. Stepping by the even 400 would put row y y bytes too
    // early, 59 bytes for the last row, so the comparison would fail from row 1 on.
    GuardedImage a(200, 60), b(200, 60), want(400, 60, 401), got(400, 60, 401);
    a.fillRandom(rng);
    b.fillRandom(rng);
    const GuardedImage* p[] = {&a, &b};
    combineDefined(2, p, 200, 60, want);
    ASSERT_EQ(orvChannelCombine2Planesu8(a.data(), 200, 60, 0, b.data(), 0, got.data(), 401), 0);
    EXPECT_TRUE(orvt::sameRows(want, got));
    EXPECT_TRUE(orvt::intact(got));
}

}  // namespace
