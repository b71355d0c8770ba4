// The u8 flip in every direction, in place and not, beside OpenCV's flip and
// memcpy of the same bytes.
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// Bytes of a flip of w x h bytes: the source read and the destination written.
size_t flipBytes(benchmark::State& s) { return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 1); }

// dir: 1 horizontal, 2 vertical, 3 both.
void flip(benchmark::State& s, int dir, bool inPlace) {
    // The shared body of the six orvik rows. They differ in direction and destination alone, so
    // size, threads and byte count are handled once here.
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), d(w, h, 2);
    // In place means passing the source pointer as the destination. The choice is made before the
    // loop to keep it out of the timing.
    uint8_t* dst = inPlace ? a.data : d.data;
    for (auto _ : s) {
        // a and d are built with the same width and height, so a.stride serves either destination.
        // In place, successive iterations flip the image back and forth; the amount of work stays
        // the same.
        orvFlipu8(a.data, w, h, a.stride, dst, a.stride, dir);
        benchmark::ClobberMemory();
    }
    // In-place rows count reads and writes as well: 256 x 256 gives 65536 + 65536 = 131072 bytes,
    // the same as with a separate destination.
    orvb::setBytes(s, flipBytes(s));
}
void orvFlipu8_horiz(benchmark::State& s) {
    orvb::label(s, "orvFlipu8 horiz", "orvik");
    flip(s, 1, false);
}
void orvFlipu8_vert(benchmark::State& s) {
    orvb::label(s, "orvFlipu8 vert", "orvik");
    flip(s, 2, false);
}
void orvFlipu8_both(benchmark::State& s) {
    orvb::label(s, "orvFlipu8 both", "orvik");
    // Direction 3 combines horizontal and vertical, which amounts to a rotation by 180 degrees.
    flip(s, 3, false);
}
void orvFlipu8_horiz_inplace(benchmark::State& s) {
    orvb::label(s, "orvFlipu8 horiz in place", "orvik");
    flip(s, 1, true);
}
void orvFlipu8_vert_inplace(benchmark::State& s) {
    orvb::label(s, "orvFlipu8 vert in place", "orvik");
    flip(s, 2, true);
}
void orvFlipu8_both_inplace(benchmark::State& s) {
    orvb::label(s, "orvFlipu8 both in place", "orvik");
    flip(s, 3, true);
}
void memcpy_flipu8(benchmark::State& s) {
    // One memcpy row stands beside all six variants, as they share flipBytes. Its names repeat the
    // subjects used above, so a renamed subject has to be changed here too.
    orvb::label(s, "orvFlipu8 horiz,orvFlipu8 vert,orvFlipu8 both,orvFlipu8 horiz in place,orvFlipu8 vert in place,orvFlipu8 both in place", "memcpy");
    orvb::memcpyReference(s, flipBytes(s));
}
BENCHMARK(orvFlipu8_horiz)->Apply(orvb::sizes);
BENCHMARK(orvFlipu8_vert)->Apply(orvb::sizes);
BENCHMARK(orvFlipu8_both)->Apply(orvb::sizes);
BENCHMARK(orvFlipu8_horiz_inplace)->Apply(orvb::sizes);
BENCHMARK(orvFlipu8_vert_inplace)->Apply(orvb::sizes);
BENCHMARK(orvFlipu8_both_inplace)->Apply(orvb::sizes);
BENCHMARK(memcpy_flipu8)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// OpenCV's flip codes: 1 horizontal, 0 vertical, -1 both.
void cvFlip(benchmark::State& s, int code, bool inPlace) {
    // The counterpart of flip for OpenCV, with the same planes, threads and byte total. The code
    // argument uses OpenCV's numbering, not that of dir.
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), d(w, h, 2);
    cv::Mat ma(h, w, CV_8U, a.data, a.stride), md(h, w, CV_8U, d.data, d.stride);
    for (auto _ : s) {
        // md already has the source's size and type, so cv::flip fills the existing plane. Passing
        // ma twice makes it work in place.
        cv::flip(ma, inPlace ? ma : md, code);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, flipBytes(s));
}
void cv_flip_horiz(benchmark::State& s) {
    orvb::label(s, "orvFlipu8 horiz", "opencv");
    cvFlip(s, 1, false);
}
void cv_flip_vert(benchmark::State& s) {
    orvb::label(s, "orvFlipu8 vert", "opencv");
    // Vertical is 0 here but 2 in the orvik rows; passing 2 would flip horizontally, as OpenCV
    // takes any positive code that way.
    cvFlip(s, 0, false);
}
void cv_flip_both(benchmark::State& s) {
    orvb::label(s, "orvFlipu8 both", "opencv");
    cvFlip(s, -1, false);
}
void cv_flip_horiz_inplace(benchmark::State& s) {
    orvb::label(s, "orvFlipu8 horiz in place", "opencv");
    cvFlip(s, 1, true);
}
void cv_flip_vert_inplace(benchmark::State& s) {
    orvb::label(s, "orvFlipu8 vert in place", "opencv");
    cvFlip(s, 0, true);
}
void cv_flip_both_inplace(benchmark::State& s) {
    orvb::label(s, "orvFlipu8 both in place", "opencv");
    // Any negative code means both axes to OpenCV, the counterpart of direction 3.
    cvFlip(s, -1, true);
}
BENCHMARK(cv_flip_horiz)->Apply(orvb::sizes);
BENCHMARK(cv_flip_vert)->Apply(orvb::sizes);
BENCHMARK(cv_flip_both)->Apply(orvb::sizes);
BENCHMARK(cv_flip_horiz_inplace)->Apply(orvb::sizes);
BENCHMARK(cv_flip_vert_inplace)->Apply(orvb::sizes);
BENCHMARK(cv_flip_both_inplace)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
