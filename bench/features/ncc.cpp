// NCC search of 500 8x8 patches (radius 5 circle, 11 x 11 square) in a
// 640 x 480 image, beside cv::matchTemplate(TM_CCOEFF_NORMED) over each
// search's neighbourhood with the best offset taken by cv::minMaxLoc. Both
// run on the caller's thread.
#include <cmath>
#include <vector>

#include "bench_util.h"
#include "orvik.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times 500 patch searches per iteration against one shared synthetic image, for four orvik
// variants and for OpenCV's template matching. Scene cuts each patch from the image a few pixels
// away from the centre later given to the search, so an exact match lies within reach. The image
// and patches are built once on first use, before timing starts, and then read by each benchmark.
constexpr uint32_t kW = 640, kH = 480, kPatches = 500, kR = 5;

struct Scene {
    std::vector<uint8_t> img;
    std::vector<uint8_t> patches;  // 500 x 64, 8-byte aligned (vector storage)
    std::vector<uint32_t> cx, cy;
    Scene() : img(kW * kH), patches(kPatches * 64), cx(kPatches), cy(kPatches) {
        uint32_t seed = 12345;
        // A linear congruential generator modulo 2^32, relying on unsigned wrap-around. The shift
        // drops the low bits, which repeat with short periods in such a generator.
        const auto rnd = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
        // The waves swing by at most 60 and 30 and the noise by 8, so values stay between 30 and
        // 226 and the byte cast cannot wrap.
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x)
                img[y * kW + x] = uint8_t(128 + 60 * std::sin(0.21 * x) * std::cos(0.17 * y) +
                                          30 * std::sin(0.05 * (x + 2 * y)) + int(rnd() % 17) - 8);
        for (uint32_t i = 0; i < kPatches; ++i) {
            // Centres fall in 20 to 619 across and 20 to 459 down. This margin keeps both the
            // patch cut below and OpenCV's search rectangle inside the image, so a larger kR needs
            // it checked again.
            cx[i] = 20 + rnd() % (kW - 40);
            cy[i] = 20 + rnd() % (kH - 40);
            // Offsets run from -3 to 3 on each axis. The farthest, (3, 3), is about 4.24 pixels
            // away and so lies inside the radius 5 circle as well as the square.
            const int ox = int(rnd() % 7) - 3, oy = int(rnd() % 7) - 3;
            // Copies 8 x 8 pixels row by row, k / 8 being the row and k % 8 the column, from 4
            // before the shifted centre to 3 after it. The extreme columns are 20 - 3 - 4 = 13 and
            // 619 + 3 + 3 = 625.
            for (int k = 0; k < 64; ++k)
                patches[i * 64 + k] = img[(cy[i] + oy - 4 + k / 8) * kW + cx[i] + ox - 4 + k % 8];
        }
    }
};
const Scene& scene() {
    static const Scene s;
    return s;
}

// One body for four functions. Circle picks the shape and with it the size argument: the radius 5
// for the circle, the side 2 * 5 + 1 = 11 for the square.
template <bool Circle, bool V2>
void NCCPatch(benchmark::State& s) {
    orvb::label(s, Circle ? (V2 ? "orvNCCPatchOnCircle8x8u8_v2" : "orvNCCPatchOnCircle8x8u8")
                          : (V2 ? "orvNCCPatchOnSquare8x8u8_v2" : "orvNCCPatchOnSquare8x8u8"),
                "orvik");
    orvb::setThreads(1);
    const Scene& sc = scene();
    uint16_t bx, by;
    int32_t ncc;
    float sx, sy;
    for (auto _ : s) {
        for (uint32_t i = 0; i < kPatches; ++i) {
            const uint8_t* p = &sc.patches[i * 64];
            // The two generations take different argument lists, the older one with 16-bit centres
            // and without the extra 0, so each call sits in its own compile-time branch.
            if constexpr (V2)
                (Circle ? orvNCCPatchOnCircle8x8u8_v2 : orvNCCPatchOnSquare8x8u8_v2)(
                    p, sc.img.data(), kW, kH, sc.cx[i], sc.cy[i], Circle ? kR : 2 * kR + 1, 0, &bx, &by, &ncc, 1,
                    &sx, &sy);
            else
                (Circle ? orvNCCPatchOnCircle8x8u8 : orvNCCPatchOnSquare8x8u8)(
                    p, sc.img.data(), kW, kH, uint16_t(sc.cx[i]), uint16_t(sc.cy[i]), Circle ? kR : 2 * kR + 1, &bx,
                    &by, &ncc, 1, &sx, &sy);
        }
        benchmark::DoNotOptimize(ncc);
    }
}
BENCHMARK(NCCPatch<true, false>)->Name("NCCPatchOnCircle")->UseRealTime();
BENCHMARK(NCCPatch<false, false>)->Name("NCCPatchOnSquare")->UseRealTime();
BENCHMARK(NCCPatch<true, true>)->Name("NCCPatchOnCircle_v2")->UseRealTime();
BENCHMARK(NCCPatch<false, true>)->Name("NCCPatchOnSquare_v2")->UseRealTime();

#if ORVIK_HAVE_OPENCV
void cv_matchTemplate(benchmark::State& s) {
    orvb::label(s, "orvNCCPatchOnSquare8x8u8", "opencv");
    orvb::setThreads(1);
    const Scene& sc = scene();
    cv::Mat img(kH, kW, CV_8U, const_cast<uint8_t*>(sc.img.data())), res;
    double best = 0;
    cv::Point at;
    // An 18-pixel side leaves 18 - 8 + 1 = 11 template positions per axis, the same 11 x 11
    // offsets as the square search.
    const int n = 2 * kR + 8;
    for (auto _ : s) {
        for (uint32_t i = 0; i < kPatches; ++i) {
            const cv::Mat tpl(8, 8, CV_8U, const_cast<uint8_t*>(&sc.patches[i * 64]));
            // The rectangle begins 9 pixels before the centre, so result cell (5, 5) is the patch
            // placed with zero offset. Its corner is at least 20 - 9 = 11, and it ends at 619 - 9
            // + 18 = 628 at most. Indexing img this way makes a view without copying pixels.
            cv::matchTemplate(img(cv::Rect(int(sc.cx[i] - kR - 4), int(sc.cy[i] - kR - 4), n, n)), tpl, res,
                              cv::TM_CCOEFF_NORMED);
            cv::minMaxLoc(res, nullptr, &best, nullptr, &at);
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(cv_matchTemplate)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
