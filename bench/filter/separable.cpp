// The generic separable filter engine (on the caller's thread, so the
// worker count changes nothing) beside OpenCV's sepFilter2D into CV_16S
// with the replicated border, for the 5x5 Sobel dx kernels (16-bit
// intermediate, exact row sums), the 7x7 ones (saturated row sums) and a
// general 7x7 pair (32-bit intermediate), and memcpy of the same bytes.
#include <vector>

#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// A filter pair shared by the engine's benchmark and its OpenCV peer, so both sides use the same
// coefficients. The type flags describe the symmetry of the taps and are set by hand: changing a
// tap means checking that its flag still holds.
struct Kernels {
    std::vector<int16_t> row, col;
    uint32_t rowType, colType;
};
// With 8-bit pixels the row sum stays within 3 * 255 = 765 either way. The column taps add up to
// 16, so the result stays within 12240 and fits an int16_t.
const Kernels kSobel5{{1, 2, 0, -2, -1}, {1, 4, 6, 4, 1}, ORV_SEP_ROW_ANTISYMMETRIC, ORV_SEP_COL_SYMMETRIC};
// Here the row sum reaches 10 * 255 = 2550 and the column taps add up to 64. The full product can
// reach 163200, far beyond the 32767 an int16_t holds.
const Kernels kSobel7{{1, 4, 5, 0, -5, -4, -1}, {1, 6, 15, 20, 15, 6, 1}, ORV_SEP_ROW_ANTISYMMETRIC,
                      ORV_SEP_COL_SYMMETRIC};
// The positive row taps add up to 48, so a row sum can reach 12240. The column taps add up to
// 1580, which takes the result past 19 million and needs a 32-bit intermediate.
const Kernels kWide7{{3, -7, 11, 20, 11, -7, 3}, {90, 200, 300, 400, 300, 200, 90}, ORV_SEP_ROW_SYMMETRIC,
                     ORV_SEP_COL_SYMMETRIC};

size_t bytesOf(benchmark::State& s) { return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 2); }

void run(benchmark::State& s, const char* subject, const Kernels& k) {
    orvb::label(s, subject, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    // Plane widths are in bytes, so the 16-bit destination asks for 2 * w.
    orvb::Plane a(w, h, 1), d(2 * w, h, 2);
    for (auto _ : s) {
        iorvFilterSeparableu8s16C(a.data, w, h, a.stride, k.row.data(), uint32_t(k.row.size()), k.rowType,
                                  k.col.data(), uint32_t(k.col.size()), k.colType, reinterpret_cast<int16_t*>(d.data),
                                  d.stride, ORV_BORDER_REPLICATE, 0, ORV_SEP_REGION_ALL);
        // Makes the compiler treat the written pixels as observed, so the stores of an iteration
        // can't be dropped.
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s));
}

void iorvFilterSeparableu8s16C_sobel5(benchmark::State& s) { run(s, "iorvFilterSeparableu8s16C sobel5", kSobel5); }
void iorvFilterSeparableu8s16C_sobel7(benchmark::State& s) { run(s, "iorvFilterSeparableu8s16C sobel7", kSobel7); }
void iorvFilterSeparableu8s16C_wide7(benchmark::State& s) { run(s, "iorvFilterSeparableu8s16C wide7", kWide7); }
BENCHMARK(iorvFilterSeparableu8s16C_sobel5)->Apply(orvb::sizes);
BENCHMARK(iorvFilterSeparableu8s16C_sobel7)->Apply(orvb::sizes);
BENCHMARK(iorvFilterSeparableu8s16C_wide7)->Apply(orvb::sizes);

void memcpy_separable(benchmark::State& s) {
    orvb::label(s, "iorvFilterSeparableu8s16C sobel5", "memcpy");
    orvb::memcpyReference(s, bytesOf(s));
}
BENCHMARK(memcpy_separable)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cvSep(benchmark::State& s, const char* subject, const Kernels& k) {
    orvb::label(s, subject, "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(uint32_t(w), uint32_t(h), 1), d(2 * uint32_t(w), uint32_t(h), 2);
    // The Mat headers wrap the planes without copying. Size and type already match what
    // sepFilter2D asks for, so it writes into d instead of allocating a new output.
    cv::Mat ma(h, w, CV_8U, a.data, a.stride), md(h, w, CV_16S, d.data, d.stride);
    // The engine convolves: OpenCV correlates with the kernels reversed.
    std::vector<float> kx(k.row.rbegin(), k.row.rend()), ky(k.col.rbegin(), k.col.rend());
    for (auto _ : s) {
        // The anchor (-1, -1) means the kernel centre and the delta is 0, so the filter sums are
        // stored without an offset.
        cv::sepFilter2D(ma, md, CV_16S, kx, ky, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s));
}
void cv_sepFilter2D_sobel5(benchmark::State& s) { cvSep(s, "iorvFilterSeparableu8s16C sobel5", kSobel5); }
void cv_sepFilter2D_sobel7(benchmark::State& s) { cvSep(s, "iorvFilterSeparableu8s16C sobel7", kSobel7); }
BENCHMARK(cv_sepFilter2D_sobel5)->Apply(orvb::sizes);
BENCHMARK(cv_sepFilter2D_sobel7)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
