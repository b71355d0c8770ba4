// Integral images beside cv::integral: the zero-border sum, the sum with the
// sum of squares, and the tilted sum.
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Sets up and times integral images in four orvik rows and their OpenCV peers. Image gathers what
// these rows share: the size, the 8-bit source, result tables with one extra row and column for
// the zero border, and the thread count, which its constructor sets before any timed call. The
// benchmarks then run the library call on these buffers in the loop. Byte totals are based on w x
// h pixels and leave the border out.
struct Image {
    // Must stay declared before the other members: initialisation follows declaration order, and
    // src, sum and sq are sized from w and h.
    uint32_t w, h;
    orvb::Plane src;
    // At 256 x 256 this holds 257 x 257 = 66049 entries. IntegralPooled enlarges it and Tilted
    // views it as signed.
    std::vector<uint32_t> sum;
    std::vector<uint64_t> sq;
    explicit Image(benchmark::State& s)
        : w(uint32_t(s.range(0))), h(uint32_t(s.range(1))), src(w, h, 1), sum(size_t(w + 1) * (h + 1)),
          sq(size_t(w + 1) * (h + 1)) {
        orvb::setThreads(int(s.range(2)));
    }
};

void Integral(benchmark::State& s) {
    orvb::label(s, "orvIntegrateImageu8_v2", "orvik");
    Image im(s);
    for (auto _ : s) {
        // The stride 0 goes with tightly packed rows of w + 1 entries, the layout sum is sized
        // for.
        orvIntegrateImageu8_v2(im.src.data, im.w, im.h, im.src.stride, im.sum.data(), 0);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, orvb::callBytes(im.w, im.h, {1}, 4));
}
// Integral rows whose stride is a multiple of 8 bytes: the pooled passes.
void IntegralPooled(benchmark::State& s) {
    orvb::label(s, "orvIntegrateImageu8_v2 8-byte rows", "orvik");
    Image im(s);
    // Rounds the row up to a multiple of 8 bytes: for w = 256, 4 x 257 = 1028 becomes 1032. An odd
    // w needs no padding, as 4 x 256 = 1024 for w = 255.
    const uint32_t stride = (4 * (im.w + 1) + 7) / 8 * 8;
    // The padded rows need more room than the constructor gave: 1032 / 4 = 258 entries in each of
    // 257 rows. Without the resize the last rows would run past the end.
    im.sum.resize(size_t(stride / 4) * (im.h + 1));
    for (auto _ : s) {
        orvIntegrateImageu8_v2(im.src.data, im.w, im.h, im.src.stride, im.sum.data(), stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, orvb::callBytes(im.w, im.h, {1}, 4));
}
void IntegralSquares(benchmark::State& s) {
    orvb::label(s, "orvIntegrateImageu8u64", "orvik");
    Image im(s);
    for (auto _ : s) {
        orvIntegrateImageu8u64(im.src.data, im.w, im.h, im.src.stride, im.sum.data(), im.sq.data(), 0, 0);
        benchmark::ClobberMemory();
    }
    // 12 bytes written per pixel: a 4-byte sum and an 8-byte sum of squares.
    orvb::setBytes(s, orvb::callBytes(im.w, im.h, {1}, 12));
}
void Tilted(benchmark::State& s) {
    orvb::label(s, "orvTiltedIntegralu8s32", "orvik");
    Image im(s);
    for (auto _ : s) {
        orvTiltedIntegralu8s32(im.src.data, im.w, im.h, im.src.stride, reinterpret_cast<int32_t*>(im.sum.data()), 0);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, orvb::callBytes(im.w, im.h, {1}, 4));
}
BENCHMARK(Integral)->Apply(orvb::sizes);
BENCHMARK(IntegralPooled)->Apply(orvb::sizes);
BENCHMARK(IntegralSquares)->Apply(orvb::sizes);
BENCHMARK(Tilted)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
enum class Kind { Sum, Squares, Tilted };
void cvIntegral(benchmark::State& s, const char* subject, Kind kind) {
    orvb::label(s, subject, "opencv");
    Image im(s);
    // The result matrices start empty; the first iteration allocates them and later ones reuse the
    // memory.
    cv::Mat m(int(im.h), int(im.w), CV_8U, im.src.data, im.src.stride), sum, sq, tilted;
    for (auto _ : s) {
        // The sums are requested as 32-bit integers and the squares as doubles, which have the
        // element sizes of Image's tables. OpenCV's tilted overload also fills sum and sq.
        if (kind == Kind::Sum)
            cv::integral(m, sum, CV_32S);
        else if (kind == Kind::Squares)
            cv::integral(m, sum, sq, CV_32S, CV_64F);
        else
            cv::integral(m, sum, sq, tilted, CV_32S, CV_64F);
        benchmark::ClobberMemory();
    }
    // The tilted case counts 4 bytes for its one result of interest, the same total as the Tilted
    // row reports.
    orvb::setBytes(s, orvb::callBytes(im.w, im.h, {1}, kind == Kind::Squares ? 12 : 4));
}
void cv_integral(benchmark::State& s) { cvIntegral(s, "orvIntegrateImageu8_v2", Kind::Sum); }
// Does the same work as cv_integral; just the subject differs, to stand beside IntegralPooled.
void cv_integral_rows8(benchmark::State& s) { cvIntegral(s, "orvIntegrateImageu8_v2 8-byte rows", Kind::Sum); }
void cv_integral_sqsum(benchmark::State& s) { cvIntegral(s, "orvIntegrateImageu8u64", Kind::Squares); }
void cv_integral_tilted(benchmark::State& s) { cvIntegral(s, "orvTiltedIntegralu8s32", Kind::Tilted); }
BENCHMARK(cv_integral)->Apply(orvb::sizes);
BENCHMARK(cv_integral_rows8)->Apply(orvb::sizes);
BENCHMARK(cv_integral_sqsum)->Apply(orvb::sizes);
BENCHMARK(cv_integral_tilted)->Apply(orvb::sizes);
#endif

void memcpy_integral(benchmark::State& s) {
    orvb::label(s, "orvIntegrateImageu8_v2", "memcpy");
    // 1 byte read and 4 written per pixel: 256 x 256 gives 327680.
    orvb::memcpyReference(s, orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 4));
}
BENCHMARK(memcpy_integral)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
