// Flood fill from a seed whose region covers half of a 1920x1080 image
// (the left half, one grey value; the right half noise), both entries,
// beside OpenCV's floodFill (mask only) at the same thread count.
#include <cstring>
#include <random>
#include <vector>

#include "bench_util.h"
#include "orvik.h"
#include "shape_masks.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times a flood fill whose region is known exactly. The left half is 0 and the noise on the right
// is 1 + g() % 255, so from 1 to 255 and not 0, which stops the fill at the middle column: 960 x
// 1080 = 1,036,800 pixels. The seed, at a quarter of the width and half the height, lies inside
// that region. The source is built once before timing and the result goes to a separate plane or
// mask.
void halfImage(orvb::Plane& p, uint32_t w, uint32_t h) {
    std::mt19937 g(3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) p.data[size_t(y) * p.stride + x] = x < w / 2 ? 0 : uint8_t(1 + g() % 255);
}

template <bool Merged>
void orvik_flood(benchmark::State& s) {
    orvb::label(s, Merged ? "orvFloodfillMergedu8" : "orvFloodfillSimpleu8", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane src(w, h), dst(w, h);
    halfImage(src, w, h);
    // 48 bytes for each pixel of the longer side, plus 128 spare for the alignment below: 48 x
    // 1920 + 128 = 92,288.
    std::vector<uint8_t> line(48 * size_t(std::max(w, h)) + 128);
    // Rounds the address up to a multiple of 128. A remainder of 5 skips 123 bytes; a remainder of
    // 0 skips none, thanks to the outer modulo. At most 127 are skipped, so the 48-byte share
    // stays whole.
    void* lb = line.data() + (128 - reinterpret_cast<uintptr_t>(line.data()) % 128) % 128;
    orvConnectedComponent cc;
    for (auto _ : s) {
        if (Merged)
            orvFloodfillMergedu8(src.data, w, h, src.stride, dst.data, dst.stride, w / 4, h / 2, 255, &cc, 4);
        else
            orvFloodfillSimpleu8(src.data, w, h, src.stride, dst.data, dst.stride, w / 4, h / 2, 255, &cc, 4, lb);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, 2 * size_t(w) * h);
}
BENCHMARK(orvik_flood<false>)->Name("orvik_floodSimple_half")->Apply(orvb::hdSizes);
BENCHMARK(orvik_flood<true>)->Name("orvik_floodMerged_half")->Apply(orvb::hdSizes);

#if ORVIK_HAVE_OPENCV
void cv_flood(benchmark::State& s) {
    orvb::label(s, "orvFloodfillSimpleu8", "opencv");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane src(w, h);
    halfImage(src, w, h);
    cv::Mat img(int(h), int(w), CV_8UC1, src.data, src.stride);
    // OpenCV requires a mask with a one-pixel border on each side of the image.
    cv::Mat mask(int(h) + 2, int(w) + 2, CV_8UC1);
    cv::Rect r;
    for (auto _ : s) {
        // floodFill does not enter non-zero mask pixels, so without this reset the second
        // iteration would find its seed filled and do no work.
        mask.setTo(0);
        // The flags combine 4-connectivity with the mask value 255 in bits 8 to 15. With MASK_ONLY
        // the image stays unchanged and the new colour, 0, is ignored.
        cv::floodFill(img, mask, cv::Point(int(w / 4), int(h / 2)), 0, &r, 0, 0,
                      4 | cv::FLOODFILL_MASK_ONLY | (255 << 8));
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, 2 * size_t(w) * h);
}
BENCHMARK(cv_flood)->Name("cv_flood_half")->Apply(orvb::hdSizes);
#endif

}  // namespace

BENCHMARK_MAIN();
