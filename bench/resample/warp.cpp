// Warps beside OpenCV's warpPerspective and warpAffine (bilinear, the
// matrix mapping destination to source, constant border 0) at the same
// thread count, and memcpy of the same bytes (the source read and the
// destination written). The transform: a 10-degree rotation with a slight
// zoom about the centre, and for the perspective a mild tilt.
#include <cmath>

#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// elem is the bytes per pixel, counted once for the source and once for the destination of equal
// size.
size_t bytesOf(benchmark::State& s, uint32_t elem) {
    return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {elem}, elem);
}

// 3x3 destination-to-source matrix for a w x h image.
std::vector<float> matrixFor(uint32_t w, uint32_t h, bool tilt) {
    // The matrix maps destination to source, so a factor below 1 spreads a smaller source area
    // over the output, which enlarges the picture.
    const float a = 10.f * 3.14159265f / 180.f, s = 0.95f;
    const float m0 = s * std::cos(a), m1 = -s * std::sin(a), m3 = s * std::sin(a), m4 = s * std::cos(a);
    const float cx = float(w) / 2, cy = float(h) / 2;
    // Dividing by the width makes the tilt the same at every image size: g * cx is 0.05 whatever w
    // is.
    const float g = tilt ? 0.1f / float(w) : 0.f;
    // Row-major. The third entry of the first two rows cancels the rotation's shift of the centre,
    // so (cx, cy) maps to itself. The bottom row gives a divisor of 1 + g * (x - cx), running from
    // 0.95 at x = 0 through 1 at the centre to 1.05 at x = w. Without tilt it is 0, 0, 1 and the
    // map is affine.
    return {m0, m1, cx - (m0 * cx + m1 * cy), m3, m4, cy - (m3 * cx + m4 * cy), g, 0, 1.f - g * cx};
}

// f receives the matrix as a pointer into M, which is built once before the loop and outlives it.
// Plane widths are w * elem bytes, while w itself stays in pixels.
template <class F>
void run(benchmark::State& s, const char* subject, uint32_t elem, bool tilt, F&& f) {
    orvb::label(s, subject, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w * elem, h, 1), d(w * elem, h, 2);
    const auto M = matrixFor(w, h, tilt);
    for (auto _ : s) {
        f(a.data, w, h, a.stride, d.data, d.stride, M.data());
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s, elem));
}

// The warps here pass w and h twice, as the output has the source's size.
void orvWarpPerspectiveu8_v2_bilinear(benchmark::State& s) {
    run(s, "orvWarpPerspectiveu8_v2", 1, true,
        [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds, const float* M) {
            orvWarpPerspectiveu8_v2(a, w, h, as, d, w, h, ds, M);
        });
}
void orvWarpPerspectiveu8_v3_nearest(benchmark::State& s) {
    run(s, "orvWarpPerspectiveu8_v3 nearest", 1, true,
        [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds, const float* M) {
            orvWarpPerspectiveu8_v3(a, w, h, as, d, w, h, ds, M, ORV_INTERP_NEAREST);
        });
}
void orv3ChannelWarpPerspectiveu8_v2_bilinear(benchmark::State& s) {
    run(s, "orv3ChannelWarpPerspectiveu8_v2", 3, true,
        [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds, const float* M) {
            orv3ChannelWarpPerspectiveu8_v2(a, w, h, as, d, w, h, ds, M);
        });
}
// Tilt is off, so the first two rows of the matrix hold the whole transform. Note the argument
// order: here M comes before the destination, unlike in the perspective calls.
void orvTransformAffineClippedu8_bilinear(benchmark::State& s) {
    run(s, "orvTransformAffineClippedu8", 1, false,
        [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds, const float* M) {
            orvTransformAffineClippedu8(a, w, h, as, M, d, w, h, ds, nullptr);
        });
}
BENCHMARK(orvWarpPerspectiveu8_v2_bilinear)->Apply(orvb::sizes);
BENCHMARK(orvWarpPerspectiveu8_v3_nearest)->Apply(orvb::sizes);
BENCHMARK(orv3ChannelWarpPerspectiveu8_v2_bilinear)->Apply(orvb::sizes);
BENCHMARK(orvTransformAffineClippedu8_bilinear)->Apply(orvb::sizes);

void memcpyOf(benchmark::State& s, const char* subject, uint32_t elem) {
    orvb::label(s, subject, "memcpy");
    orvb::memcpyReference(s, bytesOf(s, elem));
}
// Also the figure for the nearest v3 row, which moves the same one byte per pixel each way.
void memcpy_warpPerspectiveu8(benchmark::State& s) { memcpyOf(s, "orvWarpPerspectiveu8_v2", 1); }
void memcpy_warp3Channel(benchmark::State& s) { memcpyOf(s, "orv3ChannelWarpPerspectiveu8_v2", 3); }
void memcpy_affineClipped(benchmark::State& s) { memcpyOf(s, "orvTransformAffineClippedu8", 1); }
BENCHMARK(memcpy_warpPerspectiveu8)->Apply(orvb::sizes);
BENCHMARK(memcpy_warp3Channel)->Apply(orvb::sizes);
BENCHMARK(memcpy_affineClipped)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// perspective does two jobs: it turns on the tilt in matrixFor and selects the OpenCV function.
// They must stay linked, since warpAffine takes no bottom row and would drop the tilt.
void cvWarp(benchmark::State& s, const char* subject, int type, uint32_t elem, bool perspective, int interp) {
    const auto M = matrixFor(uint32_t(s.range(0)), uint32_t(s.range(1)), perspective);
    orvb::opencvPeer(s, subject, type, elem, bytesOf(s, elem), [&](const cv::Mat& a, cv::Mat& d) {
        // Matx33f reads all nine floats and Matx23f the first six, which are the top two rows.
        // WARP_INVERSE_MAP tells OpenCV that the matrix already goes from destination to source;
        // without it OpenCV would invert the matrix first and warp the opposite way to the orvik
        // call.
        if (perspective)
            cv::warpPerspective(a, d, cv::Matx33f(M.data()), a.size(), interp | cv::WARP_INVERSE_MAP,
                                cv::BORDER_CONSTANT, 0);
        else
            cv::warpAffine(a, d, cv::Matx23f(M.data()), a.size(), interp | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                           0);
    });
}
void cv_warpPerspective_linear(benchmark::State& s) {
    cvWarp(s, "orvWarpPerspectiveu8_v2", CV_8U, 1, true, cv::INTER_LINEAR);
}
void cv_warpPerspective_nearest(benchmark::State& s) {
    cvWarp(s, "orvWarpPerspectiveu8_v3 nearest", CV_8U, 1, true, cv::INTER_NEAREST);
}
// The three bytes of CV_8UC3 match elem = 3, the value its orvik and memcpy counterparts use.
void cv_warpPerspective_linear_c3(benchmark::State& s) {
    cvWarp(s, "orv3ChannelWarpPerspectiveu8_v2", CV_8UC3, 3, true, cv::INTER_LINEAR);
}
void cv_warpAffine_linear(benchmark::State& s) { cvWarp(s, "orvTransformAffineClippedu8", CV_8U, 1, false, cv::INTER_LINEAR); }
BENCHMARK(cv_warpPerspective_linear)->Apply(orvb::sizes);
BENCHMARK(cv_warpPerspective_nearest)->Apply(orvb::sizes);
BENCHMARK(cv_warpPerspective_linear_c3)->Apply(orvb::sizes);
BENCHMARK(cv_warpAffine_linear)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
