// Canny detectors beside OpenCV's Canny (aperture 3, L1 and L2) at the same
// thread count, on a structured image (discs and rectangles with noise), and
// memcpy of the same bytes (the source read and the edge map written). The
// 3x3 detector has no OpenCV equivalent (its blur, backward differences and
// relative thresholds are its own): cv::Canny with aperture 3 is the
// nearest peer.
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times edge detection on a drawn image of discs, since edge following depends on content and
// needs real contours to work on. The orvik 3x3 detector, the orvik general detector with two
// norms and OpenCV's Canny each fill their source with the same drawing before the loop. All runs
// report the byte count computed here, source plus edge map; the gradient planes written by the
// general detector are left out of it.
size_t bytesOf(benchmark::State& s) { return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 1); }

// Discs of random levels over a gradient, with a little noise.
void structured(orvb::Plane& p, uint32_t w, uint32_t h) {
    // The fixed seed makes the image depend on the size alone, so the detectors compared at one
    // size see identical pixels.
    std::mt19937 g(5);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) p.data[size_t(y) * p.stride + x] = uint8_t((x + y) / 16);
    // Later discs paint over earlier ones. Radii run from 10 to 89, and centres may lie near the
    // border, so the loops below are clipped to the image and test the circle inside that box.
    for (int k = 0; k < 60; ++k) {
        const int cx = int(g() % w), cy = int(g() % h), r = int(g() % 80) + 10;
        const uint8_t v = uint8_t(g());
        for (int y = std::max(0, cy - r); y < std::min(int(h), cy + r); ++y)
            for (int x = std::max(0, cx - r); x < std::min(int(w), cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r) p.data[size_t(y) * p.stride + x] = v;
    }
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Adds -4 to 4 in int and clamps before the cast; without the clamp a dark pixel such
            // as 2 - 4 would wrap to 254 and create a false edge.
            uint8_t& b = p.data[size_t(y) * p.stride + x];
            b = uint8_t(std::clamp(int(b) + int(g() % 9) - 4, 0, 255));
        }
}

void orvFilterCanny3x3u8_v2_bench(benchmark::State& s) {
    orvb::label(s, "orvFilterCanny3x3u8_v2", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), d(w, h, 2);
    // This has to come before the timed loop, as it replaces whatever the plane held after
    // construction.
    structured(a, w, h);
    for (auto _ : s) {
        orvFilterCanny3x3u8_v2(a.data, w, h, a.stride, d.data, d.stride, 40, 100);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s));
}
BENCHMARK(orvFilterCanny3x3u8_v2_bench)->Apply(orvb::sizes);

// The norm value selects the thresholds as well as being passed on: 1 gives 50 and 120, any other
// value 80 and 200. The two callers pass 0 under the L1 label and 1 under the L2 label.
void runGeneral(benchmark::State& s, const char* subject, int norm) {
    orvb::label(s, subject, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    // The gradients are 16-bit, hence planes of 2 * w bytes per row. Both are built with the same
    // dimensions, which lets the call below pass gx.stride for the two of them.
    orvb::Plane a(w, h, 1), d(w, h, 2), gx(2 * w, h, 3), gy(2 * w, h, 4);
    structured(a, w, h);
    for (auto _ : s) {
        orvFilterCannyu8(a.data, w, h, a.stride, 3, norm == 1 ? 50 : 80, norm == 1 ? 120 : 200, norm, d.data, d.stride,
                         reinterpret_cast<int16_t*>(gx.data), reinterpret_cast<int16_t*>(gy.data), gx.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s));
}
void orvFilterCannyu8_3x3_L1(benchmark::State& s) { runGeneral(s, "orvFilterCannyu8 3x3 L1", 0); }
void orvFilterCannyu8_3x3_L2(benchmark::State& s) { runGeneral(s, "orvFilterCannyu8 3x3 L2", 1); }
BENCHMARK(orvFilterCannyu8_3x3_L1)->Apply(orvb::sizes);
BENCHMARK(orvFilterCannyu8_3x3_L2)->Apply(orvb::sizes);

void memcpy_canny(benchmark::State& s) {
    orvb::label(s, "orvFilterCannyu8 3x3 L1", "memcpy");
    orvb::memcpyReference(s, bytesOf(s));
}
BENCHMARK(memcpy_canny)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// Sets up its own planes so that structured() can fill the source before timing.
void cvCanny(benchmark::State& s, const char* subject, bool l2) {
    orvb::label(s, subject, "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(uint32_t(w), uint32_t(h), 1), d(uint32_t(w), uint32_t(h), 2);
    structured(a, uint32_t(w), uint32_t(h));
    // Both headers refer to the planes' memory. The destination already has the size and type
    // Canny produces, so OpenCV writes into d instead of allocating a new matrix.
    cv::Mat ma(h, w, CV_8U, a.data, a.stride), md(h, w, CV_8U, d.data, d.stride);
    for (auto _ : s) {
        // The threshold pairs repeat those in runGeneral, 50 and 120 for L2 and 80 and 200 for L1,
        // and must be changed together with them. The 3 is the Sobel aperture.
        cv::Canny(ma, md, l2 ? 50 : 80, l2 ? 120 : 200, 3, l2);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s));
}
void cv_Canny_3_L1(benchmark::State& s) { cvCanny(s, "orvFilterCannyu8 3x3 L1", false); }
void cv_Canny_3_L2(benchmark::State& s) { cvCanny(s, "orvFilterCannyu8 3x3 L2", true); }
// Repeats the L1 run with its 80 and 200 thresholds under the 3x3 detector's label. That detector
// is called with 40 and 100, so the two rows compare time and not equal edge maps.
void cv_Canny_3_L1_beside_3x3(benchmark::State& s) { cvCanny(s, "orvFilterCanny3x3u8_v2", false); }
BENCHMARK(cv_Canny_3_L1)->Apply(orvb::sizes);
BENCHMARK(cv_Canny_3_L2)->Apply(orvb::sizes);
BENCHMARK(cv_Canny_3_L1_beside_3x3)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
