// Element-wise add and subtract and the scalar functions beside OpenCV and a
// memcpy of the same bytes.
#include "arith/call_planes.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

using orvb::CallPlanes;

// Times element-wise adds and subtracts, and image-with-scalar operations, for several pixel
// types. Functions that take an overflow policy share the signature below and one runner; the
// others differ in their argument lists, so they build their planes and call the function
// directly. A memcpy row can serve several functions when their per-pixel sizes agree, and then
// names them all in its label. OpenCV rows exist for the u8 and f32 two-plane forms.
template <class A, class B, class D>
using PolicyFn = orvStatus (*)(const A*, uint32_t, uint32_t, uint32_t, const B*, uint32_t, orvOverflowPolicy, D*,
                               uint32_t);

// The three pixel types are deduced from the function pointer, so callers name none and the plane
// sizes follow from the signature.
template <class A, class B, class D>
void withPolicy(benchmark::State& s, PolicyFn<A, B, D> fn, orvOverflowPolicy policy) {
    // sizeof yields size_t, yet the braces accept it as uint32_t because it is a constant that
    // fits.
    const CallPlanes p(s, {sizeof(A), sizeof(B)}, sizeof(D));
    orvb::timeCall(s, p, [&] {
        fn(p.src<A>(0), p.w, p.h, p.srcStride(0), p.src<B>(1), p.srcStride(1), policy, p.dst<D>(), p.dstStride());
    });
}

void Addu8_wrap(benchmark::State& s) {
    orvb::label(s, "orvAddu8 wrap", "orvik");
    withPolicy(s, orvAddu8, ORV_OVERFLOW_WRAP);
}
void Addu8_saturate(benchmark::State& s) {
    orvb::label(s, "orvAddu8 saturate", "orvik");
    withPolicy(s, orvAddu8, ORV_OVERFLOW_SATURATE);
}
void Subtractu8_wrap(benchmark::State& s) {
    orvb::label(s, "orvSubtractu8 wrap", "orvik");
    withPolicy(s, orvSubtractu8, ORV_OVERFLOW_WRAP);
}
void Subtractu8_saturate(benchmark::State& s) {
    orvb::label(s, "orvSubtractu8 saturate", "orvik");
    withPolicy(s, orvSubtractu8, ORV_OVERFLOW_SATURATE);
}
// The policy changes the arithmetic but not the bytes moved, so one row of 1 + 1 + 1 bytes per
// pixel covers all four.
void memcpy_u8(benchmark::State& s) {
    orvb::label(s, "orvAddu8 wrap,orvAddu8 saturate,orvSubtractu8 wrap,orvSubtractu8 saturate", "memcpy");
    orvb::memcpyCall(s, {1, 1}, 1);
}
BENCHMARK(Addu8_wrap)->Apply(orvb::sizes);
BENCHMARK(Addu8_saturate)->Apply(orvb::sizes);
BENCHMARK(Subtractu8_wrap)->Apply(orvb::sizes);
BENCHMARK(Subtractu8_saturate)->Apply(orvb::sizes);
BENCHMARK(memcpy_u8)->Apply(orvb::sizes);

void Adds16_saturate(benchmark::State& s) {
    orvb::label(s, "orvAdds16 saturate", "orvik");
    // The function called is the _v2 one, while the label keeps the plain name that memcpy_s16
    // also uses.
    withPolicy(s, orvAdds16_v2, ORV_OVERFLOW_SATURATE);
}
void Subtracts16_wrap(benchmark::State& s) {
    orvb::label(s, "orvSubtracts16 wrap", "orvik");
    withPolicy(s, orvSubtracts16, ORV_OVERFLOW_WRAP);
}
void memcpy_s16(benchmark::State& s) {
    orvb::label(s, "orvAdds16 saturate,orvSubtracts16 wrap", "memcpy");
    orvb::memcpyCall(s, {2, 2}, 2);
}
BENCHMARK(Adds16_saturate)->Apply(orvb::sizes);
BENCHMARK(Subtracts16_wrap)->Apply(orvb::sizes);
BENCHMARK(memcpy_s16)->Apply(orvb::sizes);

// The sources differ in pixel size: at width 100 their rows hold 200 and 100 bytes, so the strides
// can differ and each source must be passed with its own.
void Addu16u8u16_saturate(benchmark::State& s) {
    orvb::label(s, "orvAddu16u8u16 saturate", "orvik");
    withPolicy(s, orvAddu16u8u16, ORV_OVERFLOW_SATURATE);
}
void memcpy_u16u8u16(benchmark::State& s) {
    orvb::label(s, "orvAddu16u8u16 saturate", "memcpy");
    orvb::memcpyCall(s, {2, 1}, 2);
}
BENCHMARK(Addu16u8u16_saturate)->Apply(orvb::sizes);
BENCHMARK(memcpy_u16u8u16)->Apply(orvb::sizes);

// No policy is needed: a difference of two u8 values lies between -255 and 255, which int16_t
// holds. That is why the destination has 2 bytes per pixel.
void Subtractu8s16(benchmark::State& s) {
    orvb::label(s, "orvSubtractu8s16", "orvik");
    const CallPlanes p(s, {1, 1}, 2);
    orvb::timeCall(s, p, [&] {
        orvSubtractu8s16(p.src(0), p.w, p.h, p.srcStride(0), p.src(1), p.srcStride(1), p.dst<int16_t>(),
                         p.dstStride());
    });
}
// Widening again leaves no overflow to handle, as 255 + 255 = 510 fits in uint16_t.
void Addu8u16(benchmark::State& s) {
    orvb::label(s, "orvAddu8u16", "orvik");
    const CallPlanes p(s, {1, 1}, 2);
    orvb::timeCall(s, p, [&] {
        orvAddu8u16(p.src(0), p.w, p.h, p.srcStride(0), p.src(1), p.srcStride(1), p.dst<uint16_t>(), p.dstStride());
    });
}
// Signed or unsigned, both destinations have 2-byte pixels, so the two functions share this row at
// 1 + 1 + 2 bytes per pixel.
void memcpy_u8u8u16(benchmark::State& s) {
    orvb::label(s, "orvSubtractu8s16,orvAddu8u16", "memcpy");
    orvb::memcpyCall(s, {1, 1}, 2);
}
BENCHMARK(Subtractu8s16)->Apply(orvb::sizes);
BENCHMARK(Addu8u16)->Apply(orvb::sizes);
BENCHMARK(memcpy_u8u8u16)->Apply(orvb::sizes);

void Addf32(benchmark::State& s) {
    orvb::label(s, "orvAddf32", "orvik");
    // The last argument asks for finite float sources; the memcpy row can leave it out, since a
    // copy does not interpret the bits.
    const CallPlanes p(s, {4, 4}, 4, true);
    orvb::timeCall(s, p, [&] {
        orvAddf32(p.src<float>(0), p.w, p.h, p.srcStride(0), p.src<float>(1), p.srcStride(1), p.dst<float>(),
                  p.dstStride());
    });
}
void memcpy_f32(benchmark::State& s) {
    orvb::label(s, "orvAddf32", "memcpy");
    orvb::memcpyCall(s, {4, 4}, 4);
}
BENCHMARK(Addf32)->Apply(orvb::sizes);
BENCHMARK(memcpy_f32)->Apply(orvb::sizes);

// ---- an image and a scalar ----

void AddScalars16(benchmark::State& s) {
    orvb::label(s, "orvAddScalars16", "orvik");
    // A single source entry: the scalar goes in as an argument and adds nothing to the byte count,
    // leaving 2 read and 2 written per pixel.
    const CallPlanes p(s, {2}, 2);
    orvb::timeCall(s, p, [&] {
        orvAddScalars16(p.src<int16_t>(0), p.w, p.h, p.srcStride(0), -1234, p.dst<int16_t>(), p.dstStride());
    });
}
void MultiplyScalars16(benchmark::State& s) {
    orvb::label(s, "orvMultiplyScalars16", "orvik");
    const CallPlanes p(s, {2}, 2);
    orvb::timeCall(s, p, [&] {
        orvMultiplyScalars16(p.src<int16_t>(0), p.w, p.h, p.srcStride(0), -77, 3, p.dst<int16_t>(), p.dstStride());
    });
}
void memcpy_scalar_s16(benchmark::State& s) {
    orvb::label(s, "orvAddScalars16,orvMultiplyScalars16", "memcpy");
    orvb::memcpyCall(s, {2}, 2);
}
BENCHMARK(AddScalars16)->Apply(orvb::sizes);
BENCHMARK(MultiplyScalars16)->Apply(orvb::sizes);
BENCHMARK(memcpy_scalar_s16)->Apply(orvb::sizes);

void AddScalarf32(benchmark::State& s) {
    orvb::label(s, "orvAddScalarf32", "orvik");
    const CallPlanes p(s, {4}, 4, true);
    orvb::timeCall(s, p, [&] {
        orvAddScalarf32(p.src<float>(0), p.w, p.h, p.srcStride(0), 0.25f, p.dst<float>(), p.dstStride());
    });
}
void MultiplyScalarf32(benchmark::State& s) {
    orvb::label(s, "orvMultiplyScalarf32", "orvik");
    const CallPlanes p(s, {4}, 4, true);
    orvb::timeCall(s, p, [&] {
        orvMultiplyScalarf32(p.src<float>(0), p.w, p.h, p.srcStride(0), -3.5f, p.dst<float>(), p.dstStride());
    });
}
// Covers the f32 add and multiply alike, as both read 4 bytes and write 4 per pixel.
void memcpy_scalar_f32(benchmark::State& s) {
    orvb::label(s, "orvAddScalarf32,orvMultiplyScalarf32", "memcpy");
    orvb::memcpyCall(s, {4}, 4);
}
BENCHMARK(AddScalarf32)->Apply(orvb::sizes);
BENCHMARK(MultiplyScalarf32)->Apply(orvb::sizes);
BENCHMARK(memcpy_scalar_f32)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// Both sources and the destination share one pixel size, so type and elem must agree, as CV_32F
// does with 4. elem is uint32_t because a size_t variable in the braces below would be a narrowing
// error.
template <class Op>
void cvBinary(benchmark::State& s, int type, uint32_t elem, Op op) {
    // Float planes get the same finite fill and seeds as in Addf32, so both libraries work on like
    // data.
    const CallPlanes p(s, {elem, elem}, elem, type == CV_32F);
    const int w = int(p.w), h = int(p.h);
    // The headers only point into p. md already fits the result, so OpenCV writes to the plane
    // rather than to a fresh allocation.
    cv::Mat ma(h, w, type, p.src(0), p.srcStride(0)), mb(h, w, type, p.src(1), p.srcStride(1)),
        md(h, w, type, p.dst(), p.dstStride());
    orvb::timeCall(s, p, [&] { op(ma, mb, md); });
}
// Labelled as the saturating form because cv::add clamps u8 results; the wrapping rows have no
// OpenCV counterpart here.
void cv_add_u8(benchmark::State& s) {
    orvb::label(s, "orvAddu8 saturate", "opencv");
    cvBinary(s, CV_8U, 1, [](const cv::Mat& a, const cv::Mat& b, cv::Mat& d) { cv::add(a, b, d); });
}
void cv_subtract_u8(benchmark::State& s) {
    orvb::label(s, "orvSubtractu8 saturate", "opencv");
    cvBinary(s, CV_8U, 1, [](const cv::Mat& a, const cv::Mat& b, cv::Mat& d) { cv::subtract(a, b, d); });
}
void cv_add_f32(benchmark::State& s) {
    orvb::label(s, "orvAddf32", "opencv");
    cvBinary(s, CV_32F, 4, [](const cv::Mat& a, const cv::Mat& b, cv::Mat& d) { cv::add(a, b, d); });
}
BENCHMARK(cv_add_u8)->Apply(orvb::sizes);
BENCHMARK(cv_subtract_u8)->Apply(orvb::sizes);
BENCHMARK(cv_add_f32)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
