// Depth conversions and the table lookup beside OpenCV and a memcpy of the
// same bytes. From 128 x 20 on the conversions run their pipeline's strips
// on the caller's thread whatever the worker count; the lookup uses the
// pool. The *_pipelineOnPool rows measure what that rule costs: the same
// pipeline called on row bands by every pool worker.
#include "arith/call_planes.h"
#include "arith/pipeline_bands.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

using orvb::CallPlanes;

// Times 8-bit to 16-bit conversion, its reverse and a 256-entry lookup through one pattern:
// CallPlanes holds the buffers for the given element sizes, and timeCall runs a lambda over them.
// The conversions come in two forms, the public call and the pipeline function run on row bands
// through onPool. The OpenCV rows wrap the same kind of planes in cv::Mat headers and use matching
// scale factors or table contents, so that they do comparable work.
void ConvertDepthu8s16(benchmark::State& s) {
    orvb::label(s, "orvConvertDepthu8s16", "orvik");
    const CallPlanes p(s, {1}, 2);
    orvb::timeCall(s, p, [&] {
        orvConvertDepthu8s16(p.src(0), p.w, p.h, p.srcStride(0), 4, p.dst<int16_t>(), p.dstStride());
    });
}
void ConvertDepthu8s16_pipelineOnPool(benchmark::State& s) {
    orvb::label(s, "orvConvertDepthu8s16 (pipeline on pool)", "orvik");
    const CallPlanes p(s, {1}, 2);
    // The std::function is built once, outside the timed lambda, so its construction isn't
    // measured. It captures p by reference and must not outlive it.
    const std::function<void(uint32_t, uint32_t)> band = [&](uint32_t first, uint32_t count) {
        // Both planes start at the band's first row and are count rows high. Strides are in bytes,
        // and the size_t cast makes the offset a size_t product: row 2048 at a stride of 4096
        // starts at byte 8388608.
        orvb::PipelinePlane a(p.src(0) + size_t(first) * p.srcStride(0), p.w, count, p.srcStride(0), 1),
            d(p.dst() + size_t(first) * p.dstStride(), p.w, count, p.dstStride(), 2);
        // The same shift of 4 as in the public call, so both rows compute the same conversion.
        orvikConvertDepthu8s16ZH_wmu128(&a.buf, 4, &d.buf);
    };
    orvb::timeCall(s, p, [&] { orvb::onPool(p.h, band); });
}
void memcpy_u8s16(benchmark::State& s) {
    // The subject lists both orvik variants, since they move the same bytes: one read and two
    // written per pixel.
    orvb::label(s, "orvConvertDepthu8s16,orvConvertDepthu8s16 (pipeline on pool)", "memcpy");
    orvb::memcpyCall(s, {1}, 2);
}
BENCHMARK(ConvertDepthu8s16)->Apply(orvb::sizes);
BENCHMARK(ConvertDepthu8s16_pipelineOnPool)->Apply(orvb::sizes);
BENCHMARK(memcpy_u8s16)->Apply(orvb::sizes);

void ConvertDepths16u8(benchmark::State& s) {
    orvb::label(s, "orvConvertDepths16u8", "orvik");
    // Element sizes are swapped against the widening case: two bytes read, one written.
    const CallPlanes p(s, {2}, 1);
    orvb::timeCall(s, p, [&] {
        orvConvertDepths16u8(p.src<int16_t>(0), p.w, p.h, p.srcStride(0), 4, 1, p.dst(), p.dstStride());
    });
}
void ConvertDepths16u8_pipelineOnPool(benchmark::State& s) {
    orvb::label(s, "orvConvertDepths16u8 (pipeline on pool)", "orvik");
    const CallPlanes p(s, {2}, 1);
    const std::function<void(uint32_t, uint32_t)> band = [&](uint32_t first, uint32_t count) {
        // The source offset is also a byte offset, although the elements are 16-bit, because the
        // stride already includes the element size.
        orvb::PipelinePlane a(p.src(0) + size_t(first) * p.srcStride(0), p.w, count, p.srcStride(0), 2),
            d(p.dst() + size_t(first) * p.dstStride(), p.w, count, p.dstStride(), 1);
        // The arguments 4 and 1 repeat those of orvConvertDepths16u8 above; change them together
        // or the two rows stop being comparable.
        orvikConvertDepths16u8ZH_wmu128(&a.buf, 4, 1, &d.buf);
    };
    orvb::timeCall(s, p, [&] { orvb::onPool(p.h, band); });
}
void memcpy_s16u8(benchmark::State& s) {
    orvb::label(s, "orvConvertDepths16u8,orvConvertDepths16u8 (pipeline on pool)", "memcpy");
    orvb::memcpyCall(s, {2}, 1);
}
BENCHMARK(ConvertDepths16u8)->Apply(orvb::sizes);
BENCHMARK(ConvertDepths16u8_pipelineOnPool)->Apply(orvb::sizes);
BENCHMARK(memcpy_s16u8)->Apply(orvb::sizes);

void TableLookupu8(benchmark::State& s) {
    orvb::label(s, "orvTableLookupu8", "orvik");
    const CallPlanes p(s, {1}, 1);
    alignas(256) static uint8_t lut[256];
    // The cast wraps modulo 256: entry 36 is 255, entry 37 is 262 - 256 = 6. As 7 is odd, the 256
    // entries are all different.
    for (int i = 0; i < 256; ++i) lut[i] = uint8_t(i * 7 + 3);
    orvb::timeCall(s, p, [&] { orvTableLookupu8(p.src(0), p.w, p.h, p.srcStride(0), lut, p.dst(), p.dstStride()); });
}
void memcpy_lookup(benchmark::State& s) {
    orvb::label(s, "orvTableLookupu8", "memcpy");
    orvb::memcpyCall(s, {1}, 1);
}
BENCHMARK(TableLookupu8)->Apply(orvb::sizes);
BENCHMARK(memcpy_lookup)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cv_convertTo_u8s16(benchmark::State& s) {
    orvb::label(s, "orvConvertDepthu8s16,orvConvertDepthu8s16 (pipeline on pool)", "opencv");
    const CallPlanes p(s, {1}, 2);
    // The headers borrow the planes' memory, so p has to stay alive while they are in use.
    cv::Mat a(int(p.h), int(p.w), CV_8U, p.src(0), p.srcStride(0)),
        d(int(p.h), int(p.w), CV_16S, p.dst(), p.dstStride());
    // The factor 16 is 2 to the power 4, the counterpart of the shift of 4: 255 becomes 4080. d
    // already has the right size and type, so convertTo writes into the plane without
    // reallocating.
    orvb::timeCall(s, p, [&] { a.convertTo(d, CV_16S, 16.0); });
}
void cv_convertTo_s16u8(benchmark::State& s) {
    orvb::label(s, "orvConvertDepths16u8,orvConvertDepths16u8 (pipeline on pool)", "opencv");
    const CallPlanes p(s, {2}, 1);
    cv::Mat a(int(p.h), int(p.w), CV_16S, p.src(0), p.srcStride(0)),
        d(int(p.h), int(p.w), CV_8U, p.dst(), p.dstStride());
    // Undoes the widening factor: 4080 / 16 = 255. OpenCV rounds and saturates results to 0..255.
    orvb::timeCall(s, p, [&] { a.convertTo(d, CV_8U, 1.0 / 16); });
}
void cv_LUT(benchmark::State& s) {
    orvb::label(s, "orvTableLookupu8", "opencv");
    const CallPlanes p(s, {1}, 1);
    cv::Mat lut(1, 256, CV_8U);
    // The same formula as in TableLookupu8, so both lookups use identical tables.
    for (int i = 0; i < 256; ++i) lut.at<uint8_t>(i) = uint8_t(i * 7 + 3);
    cv::Mat a(int(p.h), int(p.w), CV_8U, p.src(0), p.srcStride(0)), d(int(p.h), int(p.w), CV_8U, p.dst(), p.dstStride());
    orvb::timeCall(s, p, [&] { cv::LUT(a, lut, d); });
}
BENCHMARK(cv_convertTo_u8s16)->Apply(orvb::sizes);
BENCHMARK(cv_convertTo_s16u8)->Apply(orvb::sizes);
BENCHMARK(cv_LUT)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
