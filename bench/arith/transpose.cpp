// Transposes beside OpenCV's transpose and memcpy of the same bytes.
// "packed" destinations have rows of exactly the row bytes, so a u8
// transpose of 1920x1080 writes rows of 1080 bytes, not at multiples of 128;
// the others have rows at multiples of 128.
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// Bytes of a transpose of w x h elements of elem bytes: the source read and
// the destination written.
size_t transposeBytes(benchmark::State& s, uint32_t elem) {
    // Every element is read once and written once, so f32 counts 4 + 4 = 8 bytes, or 2457600 for
    // 640x480. Row padding is not counted, which makes the figure the same for both destination
    // layouts.
    return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {elem}, elem);
}

// The summary table's subject of one element type and destination layout.
const char* subject(uint32_t elem, bool packed) {
    // Rows go by element type and columns by layout. The library, OpenCV and memcpy benchmarks all
    // take their label from here, so their subjects cannot drift apart.
    static const char* const names[3][2] = {{"orvTransposeu8 aligned dst", "orvTransposeu8 packed dst"},
                                            {"orvTransposeu16 aligned dst", "orvTransposeu16 packed dst"},
                                            {"orvTransposef32 aligned dst", "orvTransposef32 packed dst"}};
    // Sizes 1 and 2 pick the first two rows and anything else the f32 row, so a new element size
    // needs a row and a case of its own. The returned pointer is to a string literal and stays
    // valid.
    return names[elem == 1 ? 0 : elem == 2 ? 1 : 2][packed ? 1 : 0];
}

// T fixes the element size for the planes, the stride, the label and the byte count; f must have
// the signature source, width, height, source stride, destination, destination stride.
template <class T>
void transpose(benchmark::State& s, void (*f)(const T*, uint32_t, uint32_t, uint32_t, T*, uint32_t), bool packed) {
    orvb::label(s, subject(sizeof(T), packed), "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    // The destination has the sides swapped: w rows of h elements. For u8 at 1920x1080 that is
    // 1920 rows of 1080 bytes, which Plane rounds up to a stride of 1152.
    orvb::Plane a(w * sizeof(T), h, 1), d(h * sizeof(T), w, 2);
    // Packing only narrows the stride within the same allocation, so the rows still fit: 1080
    // instead of 1152 for u8 at 1920x1080. For f32 at 640x480 a row is 480 * 4 = 1920 bytes,
    // already a multiple of 128, so both layouts have the same stride there.
    const uint32_t ds = packed ? uint32_t(h * sizeof(T)) : d.stride;
    for (auto _ : s) {
        f(reinterpret_cast<const T*>(a.data), w, h, a.stride, reinterpret_cast<T*>(d.data), ds);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, transposeBytes(s, sizeof(T)));
}

// The layout changes just the label: the copy depends on the byte count alone, so the aligned and
// packed references do the same work and each gives its subject a row to compare with.
void memcpyTranspose(benchmark::State& s, uint32_t elem, bool packed) {
    orvb::label(s, subject(elem, packed), "memcpy");
    orvb::memcpyReference(s, transposeBytes(s, elem));
}

// BENCHMARK registers a function that takes only the State, so each pairing of element type and
// layout gets a small wrapper. In the memcpy wrappers the number is the element size in bytes and
// must fit the type in the name.
void orvTransposeu8_aligned(benchmark::State& s) { transpose<uint8_t>(s, orvTransposeu8, false); }
void orvTransposeu8_packed(benchmark::State& s) { transpose<uint8_t>(s, orvTransposeu8, true); }
void memcpy_transposeu8_aligned(benchmark::State& s) { memcpyTranspose(s, 1, false); }
void memcpy_transposeu8_packed(benchmark::State& s) { memcpyTranspose(s, 1, true); }
void orvTransposeu16_aligned(benchmark::State& s) { transpose<uint16_t>(s, orvTransposeu16, false); }
void orvTransposeu16_packed(benchmark::State& s) { transpose<uint16_t>(s, orvTransposeu16, true); }
void memcpy_transposeu16_aligned(benchmark::State& s) { memcpyTranspose(s, 2, false); }
void memcpy_transposeu16_packed(benchmark::State& s) { memcpyTranspose(s, 2, true); }
void orvTransposef32_aligned(benchmark::State& s) { transpose<float>(s, orvTransposef32, false); }
void orvTransposef32_packed(benchmark::State& s) { transpose<float>(s, orvTransposef32, true); }
void memcpy_transposef32_aligned(benchmark::State& s) { memcpyTranspose(s, 4, false); }
void memcpy_transposef32_packed(benchmark::State& s) { memcpyTranspose(s, 4, true); }
// orvb::sizes gives each registration four runs, two image sizes with 1 and 4 workers, so these
// twelve make 48 runs.
BENCHMARK(orvTransposeu8_aligned)->Apply(orvb::sizes);
BENCHMARK(orvTransposeu8_packed)->Apply(orvb::sizes);
BENCHMARK(memcpy_transposeu8_aligned)->Apply(orvb::sizes);
BENCHMARK(memcpy_transposeu8_packed)->Apply(orvb::sizes);
BENCHMARK(orvTransposeu16_aligned)->Apply(orvb::sizes);
BENCHMARK(orvTransposeu16_packed)->Apply(orvb::sizes);
BENCHMARK(memcpy_transposeu16_aligned)->Apply(orvb::sizes);
BENCHMARK(memcpy_transposeu16_packed)->Apply(orvb::sizes);
BENCHMARK(orvTransposef32_aligned)->Apply(orvb::sizes);
BENCHMARK(orvTransposef32_packed)->Apply(orvb::sizes);
BENCHMARK(memcpy_transposef32_aligned)->Apply(orvb::sizes);
BENCHMARK(memcpy_transposef32_packed)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// type and elem describe the same element twice, for the headers and for the plane sizes, and have
// to agree: CV_16U goes with 2, CV_32F with 4.
void cvTranspose(benchmark::State& s, int type, uint32_t elem, bool packed) {
    orvb::label(s, subject(elem, packed), "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w * elem, h, 1), d(h * elem, w, 2);
    // Mat takes rows before columns, so md is (w, h) where ma is (h, w). Because md already has
    // the transposed size and type, cv::transpose keeps its memory and its step; otherwise it
    // would allocate a new matrix and the chosen layout would not be measured.
    cv::Mat ma(h, w, type, a.data, a.stride), md(w, h, type, d.data, packed ? size_t(h) * elem : d.stride);
    for (auto _ : s) {
        cv::transpose(ma, md);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, transposeBytes(s, elem));
}
void cv_transpose_u8_aligned(benchmark::State& s) { cvTranspose(s, CV_8U, 1, false); }
void cv_transpose_u8_packed(benchmark::State& s) { cvTranspose(s, CV_8U, 1, true); }
void cv_transpose_u16_aligned(benchmark::State& s) { cvTranspose(s, CV_16U, 2, false); }
void cv_transpose_u16_packed(benchmark::State& s) { cvTranspose(s, CV_16U, 2, true); }
void cv_transpose_f32_aligned(benchmark::State& s) { cvTranspose(s, CV_32F, 4, false); }
void cv_transpose_f32_packed(benchmark::State& s) { cvTranspose(s, CV_32F, 4, true); }
BENCHMARK(cv_transpose_u8_aligned)->Apply(orvb::sizes);
BENCHMARK(cv_transpose_u8_packed)->Apply(orvb::sizes);
BENCHMARK(cv_transpose_u16_aligned)->Apply(orvb::sizes);
BENCHMARK(cv_transpose_u16_packed)->Apply(orvb::sizes);
BENCHMARK(cv_transpose_f32_aligned)->Apply(orvb::sizes);
BENCHMARK(cv_transpose_f32_packed)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
