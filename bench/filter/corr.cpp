// Correlation and convolution beside OpenCV's filter2D and sepFilter2D at
// the same thread count (the same kernels; OpenCV rounds its u8 outputs and
// takes float kernels for s16 images, so only the work is alike), and
// memcpy of the same bytes (sources read and destination written).
#include <vector>

#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times orvik correlation and convolution calls on image planes, next to OpenCV calls and a plain
// memcpy. An orvik case picks its kernel and hands a lambda to run, which sets the thread count,
// makes the planes and times the call; peer does the same around cv::Mat views. The subject string
// ties an orvik row to its OpenCV row, so both must be spelled alike. Throughput on all sides
// rests on one byte count, taken from the image size and the element sizes and never from the
// kernel size.
size_t bytesOf(benchmark::State& s, uint32_t srcElem, uint32_t dstElem) {
    return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {srcElem}, dstElem);
}

// Fills the kernel with a repeatable mix of signs in -5..5. Since 7 and 11 share no factor, eleven
// consecutive entries hit each value once and sum to 0; n = 3 gives -5, 2, -2, 5, 1, -3, 4, 0, -4.
// The cast to int comes before the subtraction because i is unsigned.
std::vector<int8_t> kernelS8(uint32_t n) {
    std::vector<int8_t> k(size_t(n) * n);
    for (size_t i = 0; i < k.size(); ++i) k[i] = int8_t(int(i * 7 % 11) - 5);
    return k;
}
// Equal taps whose sum stays just under 32768 because the division truncates: n = 9 gives 3640 a
// tap and 32760 in total. n must be at least 2, as 32768 itself does not fit int16_t.
std::vector<int16_t> kernelQ15(uint32_t n) { return std::vector<int16_t>(n, int16_t(32768 / n)); }
const int16_t kSmooth5[5] = {1, 4, 6, 4, 1};

// Shared timing loop of the orvik cases. Widths passed to f are in pixels while strides come from
// the planes, whose rows are sized in bytes, so srcElem and dstElem must equal the element sizes
// that f casts to.
template <class F>
void run(benchmark::State& s, const char* subject, uint32_t srcElem, uint32_t dstElem, F&& f) {
    orvb::label(s, subject, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    // The planes are made before the loop, so their setup is not timed. t is scratch with two
    // bytes a pixel; only corrSepNxNs16 uses it, and the other lambdas leave that parameter
    // unnamed.
    orvb::Plane a(w * srcElem, h, 1), d(w * dstElem, h, 2), t(w * 2, h, 3);
    for (auto _ : s) {
        f(a.data, w, h, a.stride, d.data, d.stride, t.data);
        // Makes the compiler treat the output as read, so that the stores of an iteration cannot
        // be dropped.
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s, srcElem, dstElem));
}

// A macro and not a template, because the subject is built by stringising fn and n:
// orvFilterCorrNxNu8 with 3 becomes "orvFilterCorrNxNu8_3x3", the spelling in the table of
// cv_filter2D. n must therefore be a plain literal, and elem must be the size of out, since it
// sizes the destination that is cast to out.
#define CORR_NXN(fn, n, name, out, elem)                                                                  \
    void name(benchmark::State& s) {                                                                      \
        const auto k = kernelS8(n);                                                                       \
        run(s, #fn "_" #n "x" #n, 1, elem,                                                                \
            [&](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds, uint8_t*) {    \
                fn(k.data(), n, 3, a, w, h, as, reinterpret_cast<out*>(d), ds);                          \
            });                                                                                           \
    }
CORR_NXN(orvFilterCorrNxNu8, 3, corrNxNu8_3, uint8_t, 1)
CORR_NXN(orvFilterCorrNxNu8, 5, corrNxNu8_5, uint8_t, 1)
CORR_NXN(orvFilterCorrNxNu8, 11, corrNxNu8_11, uint8_t, 1)
CORR_NXN(orvFilterCorrNxNu8s16, 3, corrNxNu8s16_3, int16_t, 2)
CORR_NXN(orvFilterCorrNxNu8s16, 5, corrNxNu8s16_5, int16_t, 2)
CORR_NXN(orvFilterCorrNxNu8s16, 11, corrNxNu8s16_11, int16_t, 2)
#undef CORR_NXN

template <uint32_t N>
void corrNxNu8f32(benchmark::State& s) {
    // A box kernel whose weights sum to about 1; N = 5 gives 0.04 each.
    const std::vector<float> k(N * N, 1.f / (N * N));
    // Indexed by N itself, so the table has twelve slots and N = 11 is the last valid one. A new
    // size needs its own entry here and in cv_filter2D.
    const char* names[] = {"", "", "", "orvFilterCorrNxNu8f32_3x3", "", "orvFilterCorrNxNu8f32_5x5", "", "", "", "", "",
                           "orvFilterCorrNxNu8f32_11x11"};
    run(s, names[N], 1, 4, [&](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds, uint8_t*) {
        orvFilterCorrNxNu8f32(k.data(), N, a, w, h, as, reinterpret_cast<float*>(d), ds);
    });
}

void convolveMxNu8_5(benchmark::State& s) {
    // All 25 taps are equal, so turning the kernel round for convolution changes nothing and the
    // work matches a correlation of the same size.
    std::vector<int16_t> k(25, 3);
    run(s, "orvFilterConvolveMxNu8_5x5", 1, 1,
        [&](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds, uint8_t*) {
            orvFilterConvolveMxNu8(k.data(), 5, 5, 6, a, w, h, as, d, ds, ORV_BORDER_REPLICATE, 0);
        });
}

void corr3x3s8(benchmark::State& s) {
    // The call takes no kernel size, so the vector must hold exactly the nine coefficients of a
    // 3x3 window.
    const auto k = kernelS8(3);
    run(s, "orvFilterCorr3x3s8_v2", 1, 1, [&](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds, uint8_t*) {
        orvFilterCorr3x3s8_v2(k.data(), a, w, h, as, d, ds);
    });
}

template <uint32_t N>
void corrSepNxNs16(benchmark::State& s) {
    const auto k = kernelQ15(N);
    // Indexed by (N - 9) / 2: 9 maps to 0, 13 to 2 and 17 to 4. N must be odd and within 9..17; a
    // smaller N would wrap around, being unsigned.
    const char* names[] = {"orvFilterCorrSep9x9s16_v2", "orvFilterCorrSep11x11s16_v2", "orvFilterCorrSep13x13s16_v2",
                           "orvFilterCorrSep15x15s16_v2", "orvFilterCorrSep17x17s16_v2"};
    run(s, names[(N - 9) / 2], 2, 2, [&](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds, uint8_t* t) {
        // One kernel of N taps is passed for the whole separable filter, and t receives the
        // intermediate as int16_t, apart from source and destination.
        orvFilterCorrSepNxNs16(k.data(), N, reinterpret_cast<int16_t*>(a), w, h, as, reinterpret_cast<int16_t*>(t),
                               reinterpret_cast<int16_t*>(d), ds);
    });
}

void corrSepMxNu8(benchmark::State& s) {
    // The taps sum to 16 across and 64 down, a combined gain of 1024. The OpenCV peer divides the
    // same taps by these sums.
    const int8_t kx[5] = {1, 4, 6, 4, 1}, ky[7] = {1, 6, 15, 20, 15, 6, 1};
    run(s, "orvFilterCorrSepMxNu8_5x7", 1, 1, [&](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds, uint8_t*) {
        orvFilterCorrSepMxNu8(kx, 5, ky, 7, 4, a, w, h, as, d, ds);
    });
}

void convSepMxNs16(benchmark::State& s) {
    run(s, "orvFilterConvSepMxNs16_5x5", 1, 2, [&](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds, uint8_t*) {
        orvFilterConvSepMxNs16(a, w, h, as, kSmooth5, 5, 1, kSmooth5, 5, 3, reinterpret_cast<int16_t*>(d), ds,
                               ORV_BORDER_REPLICATE, 0, 0);
    });
}

// run reads range(0), range(1) and range(2) as width, height and threads, so the argument list
// applied here must supply at least these three.
BENCHMARK(corrNxNu8_3)->Apply(orvb::sizes);
BENCHMARK(corrNxNu8_5)->Apply(orvb::sizes);
BENCHMARK(corrNxNu8_11)->Apply(orvb::sizes);
BENCHMARK(corrNxNu8s16_3)->Apply(orvb::sizes);
BENCHMARK(corrNxNu8s16_5)->Apply(orvb::sizes);
BENCHMARK(corrNxNu8s16_11)->Apply(orvb::sizes);
BENCHMARK(corrNxNu8f32<3>)->Apply(orvb::sizes);
BENCHMARK(corrNxNu8f32<5>)->Apply(orvb::sizes);
BENCHMARK(corrNxNu8f32<11>)->Apply(orvb::sizes);
BENCHMARK(convolveMxNu8_5)->Apply(orvb::sizes);
BENCHMARK(corr3x3s8)->Apply(orvb::sizes);
BENCHMARK(corrSepNxNs16<9>)->Apply(orvb::sizes);
BENCHMARK(corrSepNxNs16<13>)->Apply(orvb::sizes);
BENCHMARK(corrSepNxNs16<17>)->Apply(orvb::sizes);
BENCHMARK(corrSepMxNu8)->Apply(orvb::sizes);
BENCHMARK(convSepMxNs16)->Apply(orvb::sizes);

// Baselines are named by element types and not by filter, because filters with the same types move
// the same bytes whatever their kernel size.
void memcpyOf(benchmark::State& s, const char* subject, uint32_t srcElem, uint32_t dstElem) {
    orvb::label(s, subject, "memcpy");
    orvb::memcpyReference(s, bytesOf(s, srcElem, dstElem));
}
void memcpy_u8u8(benchmark::State& s) { memcpyOf(s, "u8 to u8", 1, 1); }
void memcpy_u8s16(benchmark::State& s) { memcpyOf(s, "u8 to s16", 1, 2); }
void memcpy_u8f32(benchmark::State& s) { memcpyOf(s, "u8 to f32", 1, 4); }
void memcpy_s16s16(benchmark::State& s) { memcpyOf(s, "s16 to s16", 2, 2); }
BENCHMARK(memcpy_u8u8)->Apply(orvb::sizes);
BENCHMARK(memcpy_u8s16)->Apply(orvb::sizes);
BENCHMARK(memcpy_u8f32)->Apply(orvb::sizes);
BENCHMARK(memcpy_s16s16)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// A peer writing `dstType` from a source of `srcType`.
template <class Op>
void peer(benchmark::State& s, const char* subject, int srcType, uint32_t srcElem, int dstType, uint32_t dstElem, Op op) {
    orvb::label(s, subject, "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(uint32_t(w) * srcElem, uint32_t(h), 1), d(uint32_t(w) * dstElem, uint32_t(h), 2);
    // These are views on the planes' memory, with rows before columns and the stride in bytes.
    // OpenCV keeps a destination whose size and type already match, so the results land in d and
    // no allocation is timed.
    cv::Mat ma(h, w, srcType, a.data, a.stride), md(h, w, dstType, d.data, d.stride);
    for (auto _ : s) {
        op(ma, md);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s, srcElem, dstElem));
}
template <int N, int Depth, uint32_t Elem>
void cv_filter2D(benchmark::State& s) {
    // All ones, so the result is the plain sum of the window: a flat 100 under 3x3 gives 900,
    // which OpenCV saturates to 255 in 8 bits and keeps in 16-bit or float output.
    const cv::Mat k = cv::Mat::ones(N, N, CV_32F);
    const char* names[3][12] = {{"", "", "", "orvFilterCorrNxNu8_3x3", "", "orvFilterCorrNxNu8_5x5", "", "", "", "", "", "orvFilterCorrNxNu8_11x11"},
                                {"", "", "", "orvFilterCorrNxNu8s16_3x3", "", "orvFilterCorrNxNu8s16_5x5", "", "", "", "", "", "orvFilterCorrNxNu8s16_11x11"},
                                {"", "", "", "orvFilterCorrNxNu8f32_3x3", "", "orvFilterCorrNxNu8f32_5x5", "", "", "", "", "", "orvFilterCorrNxNu8f32_11x11"}};
    // The row follows Elem (1, 2, then 4 bytes) and the column is N. Depth and Elem are separate
    // template arguments and must describe the same type. The anchor (-1, -1) means the window
    // centre.
    peer(s, names[Elem == 1 ? 0 : Elem == 2 ? 1 : 2][N], CV_8U, 1, Depth, Elem, [&](const cv::Mat& a, cv::Mat& d) {
        cv::filter2D(a, d, Depth, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    });
}
void cv_filter2D_conv5(benchmark::State& s) {
    const cv::Mat k = cv::Mat::ones(5, 5, CV_32F);
    peer(s, "orvFilterConvolveMxNu8_5x5", CV_8U, 1, CV_8U, 1,
         [&](const cv::Mat& a, cv::Mat& d) { cv::filter2D(a, d, CV_8U, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE); });
}
void cv_filter2D_corr3x3s8(benchmark::State& s) {
    const cv::Mat k = cv::Mat::ones(3, 3, CV_32F);
    peer(s, "orvFilterCorr3x3s8_v2", CV_8U, 1, CV_8U, 1,
         [&](const cv::Mat& a, cv::Mat& d) { cv::filter2D(a, d, CV_8U, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE); });
}
template <int N>
void cv_sepFilter2D_s16(benchmark::State& s) {
    // Float taps of 1 / N used in both directions, so a flat image keeps its value away from the
    // border.
    const cv::Mat k = cv::Mat::ones(N, 1, CV_32F) / N;
    const char* names[] = {"orvFilterCorrSep9x9s16_v2", "orvFilterCorrSep11x11s16_v2", "orvFilterCorrSep13x13s16_v2",
                           "orvFilterCorrSep15x15s16_v2", "orvFilterCorrSep17x17s16_v2"};
    peer(s, names[(N - 9) / 2], CV_16S, 2, CV_16S, 2, [&](const cv::Mat& a, cv::Mat& d) {
        cv::sepFilter2D(a, d, CV_16S, k, k, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
    });
}
void cv_sepFilter2D_u8(benchmark::State& s) {
    // The parentheses close the comma list before the division, so all taps are scaled. Both
    // kernels then sum to 1.
    const cv::Mat kx = (cv::Mat_<float>(5, 1) << 1, 4, 6, 4, 1) / 16, ky = (cv::Mat_<float>(7, 1) << 1, 6, 15, 20, 15, 6, 1) / 64;
    peer(s, "orvFilterCorrSepMxNu8_5x7", CV_8U, 1, CV_8U, 1, [&](const cv::Mat& a, cv::Mat& d) {
        cv::sepFilter2D(a, d, CV_8U, kx, ky, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
    });
}
void cv_sepFilter2D_u8s16(benchmark::State& s) {
    // Left undivided, the taps have a gain of 16 in each direction, 256 together: a flat 100
    // becomes 25600, which still fits 16 bits.
    const cv::Mat k = (cv::Mat_<float>(5, 1) << 1, 4, 6, 4, 1);
    peer(s, "orvFilterConvSepMxNs16_5x5", CV_8U, 1, CV_16S, 2, [&](const cv::Mat& a, cv::Mat& d) {
        cv::sepFilter2D(a, d, CV_16S, k, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    });
}
BENCHMARK(cv_filter2D<3, CV_8U, 1>)->Apply(orvb::sizes);
BENCHMARK(cv_filter2D<5, CV_8U, 1>)->Apply(orvb::sizes);
BENCHMARK(cv_filter2D<11, CV_8U, 1>)->Apply(orvb::sizes);
BENCHMARK(cv_filter2D<3, CV_16S, 2>)->Apply(orvb::sizes);
BENCHMARK(cv_filter2D<5, CV_16S, 2>)->Apply(orvb::sizes);
BENCHMARK(cv_filter2D<11, CV_16S, 2>)->Apply(orvb::sizes);
BENCHMARK(cv_filter2D<3, CV_32F, 4>)->Apply(orvb::sizes);
BENCHMARK(cv_filter2D<5, CV_32F, 4>)->Apply(orvb::sizes);
BENCHMARK(cv_filter2D<11, CV_32F, 4>)->Apply(orvb::sizes);
BENCHMARK(cv_filter2D_conv5)->Apply(orvb::sizes);
BENCHMARK(cv_filter2D_corr3x3s8)->Apply(orvb::sizes);
BENCHMARK(cv_sepFilter2D_s16<9>)->Apply(orvb::sizes);
BENCHMARK(cv_sepFilter2D_s16<13>)->Apply(orvb::sizes);
BENCHMARK(cv_sepFilter2D_s16<17>)->Apply(orvb::sizes);
BENCHMARK(cv_sepFilter2D_u8)->Apply(orvb::sizes);
BENCHMARK(cv_sepFilter2D_u8s16)->Apply(orvb::sizes);
#endif

}  // namespace

// Supplies main; the BENCHMARK lines above register their cases during static initialisation,
// before it runs.
BENCHMARK_MAIN();
