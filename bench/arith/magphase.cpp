// Magnitude and phase beside OpenCV's magnitude and phase and a memcpy of the
// same bytes.
#include "arith/call_planes.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

using orvb::CallPlanes;

// The sizes {2, 2} and 2 are bytes per pixel of the two s16 sources and the s16 destination, so by
// the counting rule of callBytes a pixel moves 2 + 2 + 2 = 6 bytes.
void Magnitudes16(benchmark::State& s) {
    orvb::label(s, "orvMagnitudes16", "orvik");
    const CallPlanes p(s, {2, 2}, 2);
    orvb::timeCall(s, p, [&] {
        orvMagnitudes16(p.src<int16_t>(0), p.w, p.h, p.srcStride(0), p.src<int16_t>(1), p.srcStride(1),
                        p.dst<int16_t>(), p.dstStride());
    });
}
void memcpy_magnitude(benchmark::State& s) {
    orvb::label(s, "orvMagnitudes16", "memcpy");
    orvb::memcpyCall(s, {2, 2}, 2);
}
BENCHMARK(Magnitudes16)->Apply(orvb::sizes);
BENCHMARK(memcpy_magnitude)->Apply(orvb::sizes);

void Phases16(benchmark::State& s) {
    orvb::label(s, "orvPhases16", "orvik");
    // The phase is written as one byte per pixel, so a pixel counts 5 bytes here against 6 for the
    // magnitude; memcpy_phase must use the same sizes to stay comparable.
    const CallPlanes p(s, {2, 2}, 1);
    orvb::timeCall(s, p, [&] {
        orvPhases16(p.src<int16_t>(0), p.w, p.h, p.srcStride(0), p.src<int16_t>(1), p.srcStride(1), p.dst(),
                    p.dstStride());
    });
}
void memcpy_phase(benchmark::State& s) {
    orvb::label(s, "orvPhases16", "memcpy");
    orvb::memcpyCall(s, {2, 2}, 1);
}
BENCHMARK(Phases16)->Apply(orvb::sizes);
BENCHMARK(memcpy_phase)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// OpenCV takes float planes: the s16 inputs are converted once, outside the
// timing; the bytes are counted as for the s16 functions.
void cvMagPhase(benchmark::State& s, bool magnitude) {
    // The planes hold the s16 inputs; OpenCV's result goes to out, not to the destination plane of
    // p.
    const CallPlanes p(s, {2, 2}, magnitude ? 2 : 1);
    // out starts empty: OpenCV allocates it in the first call and reuses it afterwards, since size
    // and type stay the same.
    cv::Mat fa, fb, out;
    // The Mat is only a header over the plane, while convertTo gives fa storage of its own. Both
    // conversions must come before timeCall, whose lambda reads fa and fb.
    cv::Mat(int(p.h), int(p.w), CV_16S, p.src(0), p.srcStride(0)).convertTo(fa, CV_32F);
    cv::Mat(int(p.h), int(p.w), CV_16S, p.src(1), p.srcStride(1)).convertTo(fb, CV_32F);
    orvb::timeCall(s, p, [&] {
        // The test runs once per image, not per pixel, so it adds next to nothing to the time.
        if (magnitude)
            cv::magnitude(fa, fb, out);
        else
            cv::phase(fa, fb, out);
    });
}
void cv_magnitude(benchmark::State& s) {
    orvb::label(s, "orvMagnitudes16", "opencv");
    cvMagPhase(s, true);
}
void cv_phase(benchmark::State& s) {
    orvb::label(s, "orvPhases16", "opencv");
    cvMagPhase(s, false);
}
BENCHMARK(cv_magnitude)->Apply(orvb::sizes);
BENCHMARK(cv_phase)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
