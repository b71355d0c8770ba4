// Quarter-turn rotation beside OpenCV's rotate at the same thread count, and
// memcpy of the same bytes (the source read and the destination written).
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// bpp bytes are read and bpp written per pixel: 1920x1080 at 2 bytes counts 8294400.
size_t bytesOf(benchmark::State& s, uint32_t bpp) {
    return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {bpp}, bpp);
}

// Both orvik functions take the same arguments, so one conditional picks the callee. The code goes
// through unchanged: the wrappers pass 1 for 90 degrees and 3 for 270.
void run(benchmark::State& s, const char* subject, uint32_t bpp, int code, bool interleaved) {
    orvb::label(s, subject, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    // A quarter turn swaps the axes, so the destination has h pixels per row and w rows: a
    // 1920x1080 image of 2-byte pixels needs 1920 rows of 2160 bytes. A code that kept the
    // orientation would not fit this shape.
    orvb::Plane a(w * bpp, h, 1), d(h * bpp, w, 2);
    for (auto _ : s) {
        (interleaved ? orvRotateImageInterleavedu8 : orvRotateImageu8)(a.data, w, h, a.stride, d.data, d.stride, code);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s, bpp));
}

void orvRotateImageu8_90(benchmark::State& s) { run(s, "orvRotateImageu8 90", 1, 1, false); }
void orvRotateImageu8_270(benchmark::State& s) { run(s, "orvRotateImageu8 270", 1, 3, false); }
void orvRotateImageInterleavedu8_90(benchmark::State& s) { run(s, "orvRotateImageInterleavedu8 90", 2, 1, true); }
BENCHMARK(orvRotateImageu8_90)->Apply(orvb::sizes);
BENCHMARK(orvRotateImageu8_270)->Apply(orvb::sizes);
BENCHMARK(orvRotateImageInterleavedu8_90)->Apply(orvb::sizes);

// bpp must equal that of the orvik row named by subject, or the two rates would rest on different
// byte counts.
void memcpyOf(benchmark::State& s, const char* subject, uint32_t bpp) {
    orvb::label(s, subject, "memcpy");
    orvb::memcpyReference(s, bytesOf(s, bpp));
}
void memcpy_rotate90(benchmark::State& s) { memcpyOf(s, "orvRotateImageu8 90", 1); }
void memcpy_rotate270(benchmark::State& s) { memcpyOf(s, "orvRotateImageu8 270", 1); }
void memcpy_rotateInterleaved(benchmark::State& s) { memcpyOf(s, "orvRotateImageInterleavedu8 90", 2); }
BENCHMARK(memcpy_rotate90)->Apply(orvb::sizes);
BENCHMARK(memcpy_rotate270)->Apply(orvb::sizes);
BENCHMARK(memcpy_rotateInterleaved)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// type and bpp go together: CV_8U with 1, CV_8UC2 with 2.
void cvRotate(benchmark::State& s, const char* subject, int type, uint32_t bpp, int flag) {
    orvb::label(s, subject, "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(uint32_t(w) * bpp, uint32_t(h), 1), d(uint32_t(h) * bpp, uint32_t(w), 2);
    // cv::Mat takes rows before columns, so md(w, h) is the turned shape. It matches what
    // cv::rotate asks for, which lets the result land in d without an allocation.
    cv::Mat ma(h, w, type, a.data, a.stride), md(w, h, type, d.data, d.stride);
    for (auto _ : s) {
        cv::rotate(ma, md, flag);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s, bpp));
}
void cv_rotate_90(benchmark::State& s) { cvRotate(s, "orvRotateImageu8 90", CV_8U, 1, cv::ROTATE_90_CLOCKWISE); }
// Three quarter turns clockwise equal one counterclockwise, hence this flag for the 270 row.
void cv_rotate_270(benchmark::State& s) {
    cvRotate(s, "orvRotateImageu8 270", CV_8U, 1, cv::ROTATE_90_COUNTERCLOCKWISE);
}
void cv_rotate_90_c2(benchmark::State& s) {
    cvRotate(s, "orvRotateImageInterleavedu8 90", CV_8UC2, 2, cv::ROTATE_90_CLOCKWISE);
}
BENCHMARK(cv_rotate_90)->Apply(orvb::sizes);
BENCHMARK(cv_rotate_270)->Apply(orvb::sizes);
BENCHMARK(cv_rotate_90_c2)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
