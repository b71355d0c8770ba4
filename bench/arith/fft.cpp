// The Fourier transform of 8-bit images and its inverse at 256 x 256 and
// at the largest size, 4096 x 4096, beside cv::dft of the same image (its
// conversion to floats included, as orvFFTu8 takes the 8-bit image) and
// memcpy of the same bytes.
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// Registers and times the forward transform from 8-bit pixels to a complex float spectrum and the
// inverse back to 8-bit pixels. fftSizes gives the rows their arguments, which the benchmarks read
// back by position as width, height and worker count. The inverse rows prepare a spectrum with one
// forward transform before the loop, so only the way back is timed. Forward and inverse share one
// byte total, because they move the same image and spectrum in opposite directions.
void fftSizes(benchmark::internal::Benchmark* b) {
    // Two worker counts times two image sizes give four rows per benchmark.
    for (int w : {1, 4}) {
        b->Args({256, 256, w});
        b->Args({4096, 4096, w});
    }
    // The names follow the order of Args; swapping them would mislabel what range(0) to range(2)
    // mean.
    b->ArgNames({"w", "h", "workers"});
    // Wall-clock time is needed because the default CPU time covers the calling thread and would
    // miss work done by pool threads.
    b->UseRealTime();
}

// Bytes: the 8-bit image read, the complex float spectrum written.
size_t spectrumBytes(benchmark::State& s) {
    return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 8);
}

void orvFFTu8_(benchmark::State& s) {
    orvb::label(s, "orvFFTu8", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    // A spectrum entry is two 4-byte floats, so a 4096-pixel row takes 32768 bytes.
    orvb::Plane a(w, h, 1), d(8 * w, h, 2);
    for (auto _ : s) {
        orvFFTu8(a.data, w, h, a.stride, reinterpret_cast<float*>(d.data), d.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, spectrumBytes(s));
}
BENCHMARK(orvFFTu8_)->Name("orvFFTu8")->Apply(fftSizes);

void orvIFFTf32_(benchmark::State& s) {
    orvb::label(s, "orvIFFTf32", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), spectrum(8 * w, h, 2), d(w, h, 3);
    orvFFTu8(a.data, w, h, a.stride, reinterpret_cast<float*>(spectrum.data), spectrum.stride);
    for (auto _ : s) {
        // The width is passed in floats, not complex entries: 256 pixels give 512.
        orvIFFTf32(reinterpret_cast<float*>(spectrum.data), 2 * w, h, spectrum.stride, d.data, d.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, spectrumBytes(s));
}
BENCHMARK(orvIFFTf32_)->Name("orvIFFTf32")->Apply(fftSizes);

void memcpy_spectrum(benchmark::State& s) {
    orvb::label(s, "orvFFTu8,orvIFFTf32", "memcpy");
    orvb::memcpyReference(s, spectrumBytes(s));
}
BENCHMARK(memcpy_spectrum)->Apply(fftSizes);

#if ORVIK_HAVE_OPENCV
void cv_dft(benchmark::State& s) {
    orvb::label(s, "orvFFTu8", "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1);
    cv::Mat m(h, w, CV_8U, a.data, a.stride), f, out;
    for (auto _ : s) {
        m.convertTo(f, CV_32F);
        // DFT_COMPLEX_OUTPUT asks for the full w x h complex array instead of OpenCV's packed real
        // format, which matches the 8 bytes per pixel in spectrumBytes.
        cv::dft(f, out, cv::DFT_COMPLEX_OUTPUT);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, spectrumBytes(s));
}
BENCHMARK(cv_dft)->Apply(fftSizes);

void cv_idft(benchmark::State& s) {
    orvb::label(s, "orvIFFTf32", "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1);
    cv::Mat m(h, w, CV_8U, a.data, a.stride), f, spectrum, back, out;
    m.convertTo(f, CV_32F);
    cv::dft(f, spectrum, cv::DFT_COMPLEX_OUTPUT);
    for (auto _ : s) {
        // The forward transform is unscaled, so DFT_SCALE divides by w x h, 65536 at 256 x 256;
        // without it the pixels would saturate. DFT_REAL_OUTPUT drops the imaginary half.
        cv::idft(spectrum, back, cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
        // The conversion to bytes is timed because orvIFFTf32 delivers 8-bit pixels too.
        back.convertTo(out, CV_8U);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, spectrumBytes(s));
}
BENCHMARK(cv_idft)->Apply(fftSizes);
#endif

}  // namespace

BENCHMARK_MAIN();
