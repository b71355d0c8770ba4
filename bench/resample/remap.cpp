// Remapping beside OpenCV's remap (float maps, BORDER_CONSTANT) at the same
// thread count, and memcpy of the same bytes (source, both maps and the
// destination). The maps rotate the image by 10 degrees about its centre.
#include <cmath>

#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Per pixel: ch bytes of source, two 4-byte map entries and ch bytes of destination. That makes 10
// bytes for one channel and 16 for RGBA.
size_t bytesOf(benchmark::State& s, uint32_t ch) {
    return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {ch, 4, 4}, ch);
}

// For destination pixel (k, r), x and y hold the source position to sample. Subtracting the
// centre, rotating and adding it back leaves the centre fixed. Corners can fall outside the image:
// at 640x480 pixel (0, 0) maps to about (46.5, -51.9), so the border handling is part of what is
// timed.
struct Maps {
    orvb::Plane x, y;
    Maps(uint32_t w, uint32_t h) : x(4 * w, h), y(4 * w, h) {
        const float c = std::cos(0.1745f), sn = std::sin(0.1745f), cx = w / 2.f, cy = h / 2.f;
        for (uint32_t r = 0; r < h; ++r)
            for (uint32_t k = 0; k < w; ++k) {
                // The stride is in bytes, so the row is found on the byte pointer before the cast
                // to float. k and r become floats in the subtraction, so positions left of or
                // above the centre come out negative instead of wrapping.
                reinterpret_cast<float*>(x.data + size_t(r) * x.stride)[k] = c * (k - cx) - sn * (r - cy) + cx;
                reinterpret_cast<float*>(y.data + size_t(r) * y.stride)[k] = sn * (k - cx) + c * (r - cy) + cy;
            }
    }
};

// f gets a single map stride for both maps, which relies on x and y being planes of equal size.
// The maps are built before the loop, so their trigonometry and filling are not timed.
template <class F>
void run(benchmark::State& s, const char* subject, uint32_t ch, F&& f) {
    orvb::label(s, subject, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    // Plane widths are in bytes, hence w * ch, while f is given w in pixels.
    orvb::Plane a(w * ch, h, 1), d(w * ch, h, 2);
    Maps m(w, h);
    for (auto _ : s) {
        f(a.data, w, h, a.stride, d.data, d.stride, reinterpret_cast<const float*>(m.x.data),
          reinterpret_cast<const float*>(m.y.data), m.x.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s, ch));
}

// w and h are passed twice because the destination has the source's size. The last argument is 1
// for the bilinear row and 0 for the nearest one.
void orvRemapu8_bilinear(benchmark::State& s) {
    run(s, "orvRemapu8 bilinear", 1, [](auto a, auto w, auto h, auto as, auto d, auto ds, auto mx, auto my, auto ms) {
        orvRemapu8(a, w, h, as, d, w, h, ds, mx, my, ms, 1);
    });
}
void orvRemapu8_nearest(benchmark::State& s) {
    run(s, "orvRemapu8 nearest", 1, [](auto a, auto w, auto h, auto as, auto d, auto ds, auto mx, auto my, auto ms) {
        orvRemapu8(a, w, h, as, d, w, h, ds, mx, my, ms, 0);
    });
}
void orvRemapRGBA8888BLu8_(benchmark::State& s) {
    run(s, "orvRemapRGBA8888BLu8", 4, [](auto a, auto w, auto h, auto as, auto d, auto ds, auto mx, auto my, auto ms) {
        orvRemapRGBA8888BLu8(a, w, h, as, d, w, h, ds, mx, my, ms);
    });
}
BENCHMARK(orvRemapu8_bilinear)->Apply(orvb::sizes);
BENCHMARK(orvRemapu8_nearest)->Apply(orvb::sizes);
BENCHMARK(orvRemapRGBA8888BLu8_)->Apply(orvb::sizes);

void memcpy_remap(benchmark::State& s) {
    orvb::label(s, "orvRemapu8 bilinear", "memcpy");
    orvb::memcpyReference(s, bytesOf(s, 1));
}
BENCHMARK(memcpy_remap)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// type and ch must describe the same pixel, as ch sizes the planes that the Mats of that type lie
// over.
void cvRemap(benchmark::State& s, const char* subject, int type, uint32_t ch, int interp) {
    orvb::label(s, subject, "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(uint32_t(w) * ch, uint32_t(h), 1), d(uint32_t(w) * ch, uint32_t(h), 2);
    Maps m{uint32_t(w), uint32_t(h)};
    // These Mats are headers over the planes and own nothing. As md already has the size and type
    // remap needs, OpenCV writes into d instead of allocating.
    cv::Mat ma(h, w, type, a.data, a.stride), md(h, w, type, d.data, d.stride);
    cv::Mat mx(h, w, CV_32F, m.x.data, m.x.stride), my(h, w, CV_32F, m.y.data, m.y.stride);
    for (auto _ : s) {
        cv::remap(ma, md, mx, my, interp, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s, ch));
}
void cv_remap_linear(benchmark::State& s) { cvRemap(s, "orvRemapu8 bilinear", CV_8U, 1, cv::INTER_LINEAR); }
void cv_remap_nearest(benchmark::State& s) { cvRemap(s, "orvRemapu8 nearest", CV_8U, 1, cv::INTER_NEAREST); }
void cv_remap_rgba(benchmark::State& s) { cvRemap(s, "orvRemapRGBA8888BLu8", CV_8UC4, 4, cv::INTER_LINEAR); }
BENCHMARK(cv_remap_linear)->Apply(orvb::sizes);
BENCHMARK(cv_remap_nearest)->Apply(orvb::sizes);
BENCHMARK(cv_remap_rgba)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
