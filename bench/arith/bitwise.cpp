// Bitwise logic beside OpenCV and memcpy of the same bytes (the sources and
// the mask read, the destination written).
#include <string>

#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// Times bitwise operations from a table instead of one hand-written function per row. Each entry
// gives a name, a pixel size, the planes it reads and a call on the shared set of images. A static
// initializer walks the table before main and registers two benchmarks per entry, the operation
// and a memcpy of as many bytes. The OpenCV rows reuse the images but are written out by hand, for
// u8 alone.
struct Images {
    // Declared ahead of the planes because members are initialized in this order and the plane
    // sizes use w and h.
    uint32_t w, h;
    orvb::Plane a, b, m, d;
    // All four planes are built even if an entry uses fewer. The mask has one byte per pixel
    // whatever elem is: at width 100 and elem 4, image rows hold 400 bytes and mask rows 100.
    Images(benchmark::State& s, uint32_t elem)
        : w(uint32_t(s.range(0))), h(uint32_t(s.range(1))), a(w * elem, h, 1), b(w * elem, h, 2), m(w, h, 4),
          d(w * elem, h, 3) {
        orvb::setThreads(int(s.range(2)));
    }
};

int32_t* s32(orvb::Plane& p) { return reinterpret_cast<int32_t*>(p.data); }

// One function: its element size, its sources (a second one, a mask) and the call.
struct Function {
    const char* name;
    uint32_t elem;
    // These feed the byte count alone; the lambda decides which planes are really passed, so the
    // two must be kept in step.
    bool second, mask;
    // A plain function pointer, so the table's lambdas cannot capture and get their planes through
    // the argument.
    void (*call)(Images&);
};

const Function kFunctions[] = {
    {"BitwiseAndu8", 1, true, false,
     [](Images& i) { orvBitwiseAndu8(i.a.data, i.w, i.h, i.a.stride, i.b.data, i.b.stride, i.d.data, i.d.stride); }},
    {"BitwiseXoru8", 1, true, false,
     [](Images& i) { orvBitwiseXoru8(i.a.data, i.w, i.h, i.a.stride, i.b.data, i.b.stride, i.d.data, i.d.stride); }},
    {"BitwiseNotu8", 1, false, false,
     [](Images& i) { orvBitwiseNotu8(i.a.data, i.w, i.h, i.a.stride, i.d.data, i.d.stride); }},
    {"BitwiseOru8", 1, true, false,
     [](Images& i) { orvBitwiseOru8(i.a.data, i.b.data, i.w, i.h, i.a.stride, i.d.data, i.d.stride, nullptr, 0); }},
    {"BitwiseOru8Mask", 1, true, true,
     [](Images& i) {
         orvBitwiseOru8(i.a.data, i.b.data, i.w, i.h, i.a.stride, i.d.data, i.d.stride, i.m.data, i.m.stride);
     }},
    {"BitwiseOrs32", 4, true, false,
     [](Images& i) { orvBitwiseOrs32(s32(i.a), s32(i.b), i.w, i.h, i.a.stride, s32(i.d), i.d.stride, nullptr, 0); }},
    {"BitwiseOrs32Mask", 4, true, true,
     [](Images& i) {
         orvBitwiseOrs32(s32(i.a), s32(i.b), i.w, i.h, i.a.stride, s32(i.d), i.d.stride, i.m.data, i.m.stride);
     }},
};

// An unused source or mask counts as 0. BitwiseOrs32Mask comes to 4 + 4 + 1 read and 4 written, 13
// bytes per pixel; BitwiseNotu8 to 1 + 1 = 2.
size_t bytesOf(const Function& f, const benchmark::State& s) {
    return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)),
                           {f.elem, f.second ? f.elem : 0u, f.mask ? 1u : 0u}, f.elem);
}

void run(benchmark::State& s, const Function& f) {
    Images im(s, f.elem);
    for (auto _ : s) {
        f.call(im);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(f, s));
}

// Each function, then memcpy of its bytes.
const bool kRegistered = [] {
    for (const Function& f : kFunctions) {
        // The lambda runs long after this loop has ended, but f refers to an element of the static
        // table, so the captured reference stays valid.
        benchmark::RegisterBenchmark(f.name, [&f](benchmark::State& s) {
            orvb::label(s, (std::string("orv") + f.name).c_str(), "orvik");
            run(s, f);
        })->Apply(orvb::sizes);
        benchmark::RegisterBenchmark((std::string("memcpy_") + f.name).c_str(), [&f](benchmark::State& s) {
            orvb::label(s, (std::string("orv") + f.name).c_str(), "memcpy");
            orvb::memcpyReference(s, bytesOf(f, s));
        })->Apply(orvb::sizes);
    }
    // The value has no meaning; it gives the static constant something to hold so that the loop
    // runs at start-up.
    return true;
}();

// ---- OpenCV ----

#if ORVIK_HAVE_OPENCV
template <class F>
void runCv(benchmark::State& s, bool mask, F&& call) {
    Images im(s, 1);
    const int w = int(im.w), h = int(im.h);
    cv::Mat a(h, w, CV_8U, im.a.data, im.a.stride), b(h, w, CV_8U, im.b.data, im.b.stride),
        m(h, w, CV_8U, im.m.data, im.m.stride), d(h, w, CV_8U, im.d.data, im.d.stride);
    for (auto _ : s) {
        call(a, b, m, d);
        benchmark::ClobberMemory();
    }
    // Two sources are assumed, so a one-source operation such as NOT would need a different count.
    orvb::setBytes(s, orvb::callBytes(im.w, im.h, {1, 1, mask ? 1u : 0u}, 1));
}
void cv_bitwise_and(benchmark::State& s) {
    orvb::label(s, "orvBitwiseAndu8", "opencv");
    runCv(s, false, [](cv::Mat& a, cv::Mat& b, cv::Mat&, cv::Mat& d) { cv::bitwise_and(a, b, d); });
}
void cv_bitwise_xor(benchmark::State& s) {
    orvb::label(s, "orvBitwiseXoru8", "opencv");
    runCv(s, false, [](cv::Mat& a, cv::Mat& b, cv::Mat&, cv::Mat& d) { cv::bitwise_xor(a, b, d); });
}
void cv_bitwise_or(benchmark::State& s) {
    orvb::label(s, "orvBitwiseOru8", "opencv");
    runCv(s, false, [](cv::Mat& a, cv::Mat& b, cv::Mat&, cv::Mat& d) { cv::bitwise_or(a, b, d); });
}
// OpenCV keeps the destination where the mask is 0 (orvik writes 0 there).
void cv_bitwise_or_mask(benchmark::State& s) {
    orvb::label(s, "orvBitwiseOru8Mask", "opencv");
    runCv(s, true, [](cv::Mat& a, cv::Mat& b, cv::Mat& m, cv::Mat& d) { cv::bitwise_or(a, b, d, m); });
}
BENCHMARK(cv_bitwise_and)->Apply(orvb::sizes);
BENCHMARK(cv_bitwise_xor)->Apply(orvb::sizes);
BENCHMARK(cv_bitwise_or)->Apply(orvb::sizes);
BENCHMARK(cv_bitwise_or_mask)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
