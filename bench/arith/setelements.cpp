// Set elements, without and with a mask, beside cv::Mat::setTo.
#include "bench_util.h"
#include "orvik.h"

namespace {

// Half the mask bytes set, in runs, as a segmentation mask has them.
void maskOf(orvb::Plane& m, uint32_t w, uint32_t h) {
    // Makes a checkerboard of 16x16 blocks. At x = 20, y = 5 the sum is 1 + 0, odd, so the byte is
    // 255; at x = 20, y = 20 it is 1 + 1, even, so the byte is 0. Padding past w keeps its random
    // bytes.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) m.data[size_t(y) * m.stride + x] = (x / 16 + y / 16) % 2 ? 255 : 0;
}

// Times the one-channel or three-channel fill, with or without a mask. Channels sets the row size,
// the function called and the byte count; subject is only the label and has to be chosen to match.
template <int Channels>
void run(benchmark::State& s, const char* subject, bool masked) {
    orvb::label(s, subject, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    // The destination row has Channels bytes per pixel, 5760 for 1920 pixels of three, while the
    // mask has one byte per pixel whatever Channels is.
    orvb::Plane d(w * Channels, h, 1), m(w, h, 2);
    maskOf(m, w, h);
    // The mask plane is built in either case, but unmasked runs pass a null pointer in its place,
    // along with the stride.
    const uint8_t* mask = masked ? m.data : nullptr;
    for (auto _ : s) {
        // Channels is a compile-time constant, so the loop carries no real branch. Every value but
        // 1 takes the three-channel call.
        if (Channels == 1)
            orvSetElementsu8(d.data, w, h, d.stride, 77, mask, m.stride);
        else
            orvSetElementsc3u8(d.data, w, h, d.stride, 1, 2, 3, mask, m.stride);
        benchmark::ClobberMemory();
    }
    // A masked fill keeps the pixels whose mask is 0, so the destination counts as read and as
    // written, plus one mask byte: 1 + 3 + 3 = 7 bytes per pixel for three channels. Unmasked it
    // is only written, which gives 3.
    orvb::setBytes(s, masked ? orvb::callBytes(w, h, {1, Channels}, Channels) : orvb::callBytes(w, h, {}, Channels));
}
void SetElementsu8(benchmark::State& s) { run<1>(s, "orvSetElementsu8", false); }
void SetElementsu8Masked(benchmark::State& s) { run<1>(s, "orvSetElementsu8 mask", true); }
void SetElementsc3u8(benchmark::State& s) { run<3>(s, "orvSetElementsc3u8", false); }
void SetElementsc3u8Masked(benchmark::State& s) { run<3>(s, "orvSetElementsc3u8 mask", true); }
BENCHMARK(SetElementsu8)->Apply(orvb::sizes);
BENCHMARK(SetElementsu8Masked)->Apply(orvb::sizes);
BENCHMARK(SetElementsc3u8)->Apply(orvb::sizes);
BENCHMARK(SetElementsc3u8Masked)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
template <int Channels>
void cvSetTo(benchmark::State& s, const char* subject, bool masked) {
    orvb::label(s, subject, "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane d(w * Channels, h, 1), m(w, h, 2);
    maskOf(m, uint32_t(w), uint32_t(h));
    // The channel count is part of the type, so w stays in pixels and the one-channel mask matches
    // the image in size.
    cv::Mat md(h, w, CV_8UC(Channels), d.data, d.stride), mm(h, w, CV_8U, m.data, m.stride);
    // The same fill values as in run, so both sides write the same pixels.
    const cv::Scalar v = Channels == 1 ? cv::Scalar(77) : cv::Scalar(1, 2, 3);
    for (auto _ : s) {
        if (masked)
            md.setTo(v, mm);
        else
            md.setTo(v);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, masked ? orvb::callBytes(w, h, {1, Channels}, Channels) : orvb::callBytes(w, h, {}, Channels));
}
void cv_setTo_u8(benchmark::State& s) { cvSetTo<1>(s, "orvSetElementsu8", false); }
void cv_setTo_u8_mask(benchmark::State& s) { cvSetTo<1>(s, "orvSetElementsu8 mask", true); }
void cv_setTo_c3u8(benchmark::State& s) { cvSetTo<3>(s, "orvSetElementsc3u8", false); }
void cv_setTo_c3u8_mask(benchmark::State& s) { cvSetTo<3>(s, "orvSetElementsc3u8 mask", true); }
BENCHMARK(cv_setTo_u8)->Apply(orvb::sizes);
BENCHMARK(cv_setTo_u8_mask)->Apply(orvb::sizes);
BENCHMARK(cv_setTo_c3u8)->Apply(orvb::sizes);
BENCHMARK(cv_setTo_c3u8_mask)->Apply(orvb::sizes);
#endif

// Counts one written byte per pixel and nothing read, which matches the unmasked u8 fill alone;
// the masked and three-channel runs move more bytes per pixel.
void memcpy_set(benchmark::State& s) {
    orvb::label(s, "orvSetElementsu8", "memcpy");
    orvb::memcpyReference(s, orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {}, 1));
}
BENCHMARK(memcpy_set)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
