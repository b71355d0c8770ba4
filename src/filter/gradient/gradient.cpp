// Gradients: entries, path choice and the band schedule of the gradient
// kernels.
//
// Every gradient entry has three forms of one computation: its C form on
// the whole image; its kernel on the caller's thread, the last output rows
// from the C form; and the kernel in bands of about 60 rows on the pool's
// workers (no vector unit), the last band's last rows from the C form.
#include <algorithm>

#include "filter/gradient/gradient.h"
#include "frame/halide/orv_halide.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"

// Computes horizontal and vertical image gradients (central differences, Sobel and Scharr) as
// interleaved pairs or as two planes. An entry turns zero strides into tight ones and checks its
// arguments, then tests whether the layout suits the kernel, packs everything into a GradCall and
// hands it to runGradient, which picks the path. The strides have to be resolved before the layout
// test and before the GradCall is built, since both use the final values. Bands share one GradCall
// that they only read, and write separate output rows. Most unversioned entries forward to their
// version 2 form with a tight output stride.
ORV_LOG_FILE("orvikEdgeZ");

namespace orv {
namespace {

constexpr uint32_t kBandFrom = 30;        // rows from which the kernels run on the pool
constexpr uint32_t kBandFromSobelV3 = 20; // ... for the unnormalised Sobel planes
constexpr uint32_t kBandRows = 60;        // about this many rows per band

// One gradient call: its kind, the source, and where output row 1 goes
// (gradients, or the planes' row 1). A float source runs the float kernel.
struct GradCall {
    GradKind kind;
    // Held as bytes even when the pixels are floats, so that a row offset is just a row count
    // times a byte stride, with no scaling by element size.
    const uint8_t* src;
    uint32_t width, height, srcStride;
    uint8_t* dx;
    // Null for interleaved pairs, where dx alone receives both values of each pixel.
    uint8_t* dy;
    uint32_t stride;
    uint32_t lastRows = 1;  // output rows the C form writes after the kernel; 0: the kernel writes all
    // Makes bandRows round the band height up to an even number; a full band, which reads two rows
    // more than its height, then also covers an even number of source rows.
    bool evenBands = false;
    bool floatSrc = false;
};

// Source rows [first, first + rows) through the kernel or the C form.
void runRows(const GradCall& c, bool kernel, uint32_t first, uint32_t rows) {
    // A run of rows source rows yields rows - 2 output rows, because its first and last rows serve
    // only as neighbours. As dx and dy already point at output row 1, stepping down first strides
    // lands on output row first + 1. For example, first = 60 and rows = 62 fill output rows 61 to
    // 120.
    const uint8_t* s = c.src + size_t(first) * c.srcStride;
    uint8_t* dx = c.dx + size_t(first) * c.stride;
    // With pairs the null must stay null: adding an offset would turn it into a pointer that looks
    // like a real plane.
    uint8_t* dy = c.dy ? c.dy + size_t(first) * c.stride : nullptr;
    // The float routines are not given the kind, so a float source gets the same Sobel computation
    // whatever c.kind holds; the callers that set floatSrc pass kSobelPlanesF32 to match.
    if (c.floatSrc) {
        const float* f = reinterpret_cast<const float*>(s);
        float *fx = reinterpret_cast<float*>(dx), *fy = reinterpret_cast<float*>(dy);
        if (kernel) sobelRowsF32(f, c.width, rows, c.srcStride, fx, fy, c.stride);
        else sobelF32C(f, c.width, rows, c.srcStride, fx, fy, c.stride);
    } else if (kernel) {
        gradientRows(c.kind, s, c.width, rows, c.srcStride, dx, dy, c.stride);
    } else {
        gradientC(c.kind, s, c.width, rows, c.srcStride, dx, dy, c.stride);
    }
}

// Source rows [first, first + m) that reach the image's last row: the
// kernel on all but the last lastRows output rows, the C form on those.
void runLastRows(const GradCall& c, uint32_t first, uint32_t m) {
    const uint32_t L = c.lastRows;
    if (L == 0) {
        runRows(c, true, first, m);
        return;
    }
    // Of the m - 2 output rows the kernel takes m - 2 - L, for which it needs m - L source rows.
    // With m = 10 and L = 1 it reads 9 rows and writes 7, and the C form then reads the last 3 and
    // writes the eighth. When there are no more than L output rows the kernel is skipped. m must
    // be at least 3, as m - 2 is unsigned.
    if (m - 2 > L) runRows(c, true, first, m - L);
    // The two source rows on top of L are the neighbours above and below the rows written. The cap
    // at m covers short runs: with m = 3 and L = 2 the C form takes all 3 rows and writes one.
    const uint32_t k = std::min(m, L + 2);
    runRows(c, false, first + m - k, k);
}

// Rows per band: B bands, B = n when 60 n exceeds the height, else n times
// floor(height / 60 n); R = ceil(height / B), even when asked.
uint32_t bandRows(uint32_t height, uint32_t n, bool even) {
    // n must be at least 1, or the division has a zero divisor. For height 500 and 4 workers, 240
    // fits twice, so b = 8 and r = ceil(500 / 8) = 63, or 64 when even. For height 100, 240 does
    // not fit, so b = 4 and r = 25, or 26 when even. The products are 64-bit so that a large
    // worker count cannot wrap.
    const uint64_t b = uint64_t(kBandRows) * n > height ? n : uint64_t(n) * (height / (uint64_t(kBandRows) * n));
    uint64_t r = (height + b - 1) / b;
    if (even) r += r & 1;
    return uint32_t(r);
}

void runBandJob(const GradCall& c) {
    const uint32_t h = c.height;
    const uint32_t r = bandRows(h, poolWorkers(), c.evenBands);
    BandPlan plan = BandPlan::pool(kOrvLogFile, h, r);
    plan.affinity = true;
    // The body refers to c, h and r of this call, so runBands has to finish its bands before it
    // returns. No locking is needed between bands: each writes at most the r output rows from
    // first + 1 on, although neighbouring bands read some of the same source rows.
    runBands(plan, [&](const Band& b) {
        const uint32_t first = b.first;
        // A band reads two source rows beyond its own r, so that it can write r output rows and
        // leave no gap before the next band. The sum is formed in 64 bits to keep it from
        // wrapping.
        const uint32_t m = uint32_t(std::min<uint64_t>(h - first, uint64_t(r) + 2));
        // A band starting on one of the image's last two rows has no output row of its own; the
        // band before it has already written up to the last one.
        if (m < 3) return;
        // Fewer than r + 2 rows remaining means that the image's end cuts this band short, so
        // lastRows applies to it.
        if (uint64_t(r) + 2 > h - first) runLastRows(c, first, m);
        else runRows(c, true, first, m);
    });
}

// The call's path: the C form on the whole image unless the kernel fits,
// else the band job from bandFrom rows, else the kernel on the caller's
// thread.
void runGradient(const GradCall& c, bool kernelFits, uint32_t bandFrom = kBandFrom) {
    // A gradient needs a neighbour on each side, so a smaller image has no output and its buffers
    // stay untouched. The arguments were checked before this point, so bad ones are still rejected
    // for tiny images. The test also keeps the unsigned m - 2 in runLastRows from wrapping.
    if (c.width < 3 || c.height < 3) return;
    // The C form runs in one piece on the caller's thread however tall the image is; bandFrom
    // matters only when the kernel fits.
    if (!kernelFits) runRows(c, false, 0, c.height);
    else if (c.height >= bandFrom) runBandJob(c);
    else runLastRows(c, 0, c.height);
}

// Output row 1 of a plane (the plane itself for images without one).
template <class T>
uint8_t* row1(T* plane, uint32_t stride, uint32_t height) {
    // The planes cover the full image and their row 0 is not written, whereas the pairs buffer
    // begins directly with output row 1. Images under 3 rows keep the plain pointer, so no address
    // past a one-row plane is formed, and a null plane stays null.
    uint8_t* p = reinterpret_cast<uint8_t*>(plane);
    return p && height >= 3 ? p + stride : p;
}

// Bytes of a row of (width - 2) pairs of e-byte elements, 64-bit.
inline uint64_t pairRow(uint32_t width, uint32_t e) { return width > 2 ? uint64_t(width - 2) * 2 * e : 0; }
// A zero stride asks for tightly packed rows. A tight row too long for 32 bits yields 0, which the
// callers' check of stride against row then rejects. For example, 2^30 floats need 2^32 bytes, so
// the stride becomes 0 and fails. A row of 0 bytes, from pairs of an image at most 2 wide, passes
// with stride 0 and ends in runGradient without output.
inline uint32_t orRow(uint32_t stride, uint64_t row) { return stride ? stride : row > UINT32_MAX ? 0 : uint32_t(row); }

// The last value tells pairs from planes and has to agree with the builder used: true goes with
// pairsCall, false with planesCall. In 16 bits, the version 2 Sobel entries use the S16Shift3
// kinds and the version 3 entries the S16 kinds, so swapping them would change the values callers
// receive.
constexpr GradKind kSobelPairs16{GradOp::Sobel, GradOut::S16Shift3, true};
constexpr GradKind kSobelPairs16Raw{GradOp::Sobel, GradOut::S16, true};
constexpr GradKind kSobelPlanes16{GradOp::Sobel, GradOut::S16Shift3, false};
constexpr GradKind kSobelPlanes16Raw{GradOp::Sobel, GradOut::S16, false};
constexpr GradKind kSobelPlanes8{GradOp::Sobel, GradOut::S8Shift3, false};
constexpr GradKind kSobelPairsF32{GradOp::Sobel, GradOut::F32Eighth, true};
constexpr GradKind kSobelPlanesF32{GradOp::Sobel, GradOut::F32Eighth, false};
constexpr GradKind kScharrPairs{GradOp::Scharr, GradOut::S16, true};
constexpr GradKind kCentralPairs16{GradOp::Central, GradOut::S16, true};
constexpr GradKind kCentralPairsF32{GradOp::Central, GradOut::F32, true};
constexpr GradKind kCentralPlanes16{GradOp::Central, GradOut::S16, false};
constexpr GradKind kCentralPlanesF32{GradOp::Central, GradOut::F32, false};

// Output strides count whole elements on every path.
GradCall pairsCall(const GradKind& k, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, void* gradients,
                   uint32_t gradStride) {
    // Rounding down cannot make the stride too short: the row it was checked against is itself a
    // whole number of elements.
    const uint32_t gs = gradStride - gradStride % gradOutBytes(k.out);
    return GradCall{k, src, w, h, ss, static_cast<uint8_t*>(gradients), nullptr, gs};
}
template <class T>
GradCall planesCall(const GradKind& k, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, T* dx, T* dy,
                    uint32_t dxyStride) {
    // For int16_t a stride of 1281 becomes 1280, still enough for a row of 640 elements. The
    // rounded stride must also be the one that places row 1, or the first row would be out of step
    // with the rest.
    const uint32_t ds = dxyStride - dxyStride % sizeof(T);
    return GradCall{k, src, w, h, ss, row1(dx, ds, h), row1(dy, ds, h), ds};
}

// Used before the checks and before defaults are filled in, so a stride given as 0 is logged as 0
// and pointers are printed without being read. The casts match the variadic format; sizes above
// the int range show up as negative numbers.
#define ORV_TRACE_PAIRS(name, src, w, h, ss, g, gs)                                                            \
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, gradients=%p, gradStride=%d", name,   \
               (const void*)(src), (int)(w), (int)(h), (int)(ss), (const void*)(g), (int)(gs))
#define ORV_TRACE_PLANES(name, src, w, h, ss, dx, dy, ds)                                                       \
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dx=%p, dy=%p, dxyStride=%d", name,     \
               (const void*)(src), (int)(w), (int)(h), (int)(ss), (const void*)(dx), (const void*)(dy), (int)(ds))

// ---- the shared bodies ----

// Pairs with the checks: src, sizes, gradients, then the source stride,
// then the pair stride; the kernel needs an even height of at least 4
// (central differences: a width that is a multiple of 8), src and its
// stride multiples of 4 and the output multiples of 8.
template <class T>
void pairsEntry(const char* name, const GradKind& k, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss,
                T* gradients, uint32_t gs) {
    ORV_TRACE_PAIRS(name, src, w, h, ss, gradients, gs);
    const bool central = k.op == GradOp::Central;
    const uint64_t row = pairRow(w, sizeof(T));
    // The two branches make the same tests in a different order, which decides which one fails
    // first when several arguments are bad. Testing strides ahead of pointers is harmless, because
    // it is plain arithmetic and nothing is read through src or gradients.
    if (central) {
        gs = orRow(gs, row);
        ORV_CHECK(gs >= row, name);
        ss = ss ? ss : w;
        ORV_CHECK(w <= ss, name);
        ORV_CHECK(h && w && src && gradients, name);
    } else {
        ORV_CHECK(src && w && h && gradients, name);
        ss = ss ? ss : w;
        ORV_CHECK(w <= ss, name);
        gs = orRow(gs, row);
        ORV_CHECK(gs >= row, name);
    }
    // Uses ss and gs after their defaults are filled in. A tight int16_t pair stride is (w - 2) *
    // 4, so w = 640 gives 2552, a multiple of 8, while w = 642 gives 2560 but fails the width test
    // and takes the C form.
    const bool fits = h >= 4 && h % 2 == 0 && allAligned(4, src, ss) && allAligned(8, gradients, gs) &&
                      (central ? w % 8 == 0 : w % 4 == 0);
    GradCall c = pairsCall(k, src, w, h, ss, gradients, gs);
    // With central differences, two C rows and even bands keep the kernel's row count even. For h
    // = 500 and r = 64, full bands read 66 rows; the one starting at 448 has 52 left, of which the
    // kernel reads 50 and the C form the last 4.
    c.lastRows = central ? 2 : 1;
    c.evenBands = central;
    runGradient(c, fits);
}

// Planes whose checks run strides first: the output stride, the source
// stride, then the sizes and pointers.
template <class T>
bool planesChecksStridesFirst(const char* name, const uint8_t* src, uint32_t w, uint32_t h, uint32_t& ss, T* dx,
                              T* dy, uint32_t& ds) {
    // Planes are as wide as the image, so the row counts w elements, not the w - 2 of the pairs.
    // ss and ds are references: the defaults set here are what the caller's layout test and
    // planesCall use afterwards, so this has to run before them.
    const uint64_t row = uint64_t(w) * sizeof(T);
    ds = orRow(ds, row);
    ORV_CHECK(row <= ds, name, false);
    ss = ss ? ss : w;
    ORV_CHECK(w <= ss, name, false);
    // Zero sizes get this far because a width of 0 passes both stride checks with rows of 0 bytes.
    ORV_CHECK(h && w && src && dx && dy, name, false);
    return true;
}

// Planes whose checks run pointers and sizes first (srcBytes per source
// pixel).
template <class T>
bool planesChecksPointersFirst(const char* name, const void* src, uint32_t w, uint32_t h, uint32_t& ss, T* dx, T* dy,
                               uint32_t& ds, uint32_t srcBytes) {
    ORV_CHECK(src && w && h && dy && dx, name, false);
    const uint64_t srcRow = uint64_t(w) * srcBytes, row = uint64_t(w) * sizeof(T);
    // Source strides are in bytes too, so a float source of width 640 defaults to 2560. An
    // overlong row becomes stride 0 and fails the next check.
    ss = orRow(ss, srcRow);
    ORV_CHECK(srcRow <= ss, name, false);
    ds = orRow(ds, row);
    ORV_CHECK(row <= ds, name, false);
    return true;
}

// The 8-bit-image kernel's layout: src, its stride and the width multiples
// of 4, the planes and their stride multiples of 8.
inline bool planesFit(const uint8_t* src, uint32_t w, uint32_t ss, const void* dx, const void* dy, uint32_t ds) {
    // The width is tested as a plain number alongside the pointer and the stride. The height is
    // left to the callers, since only some kernels restrict it.
    return allAligned(4, src, ss, w) && allAligned(8, dx, dy, ds);
}

}  // namespace
}  // namespace orv

using namespace orv;

// ---- central differences ----

ORVIK_API void orvImageGradientInterleaveds16_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                 uint32_t srcStride, int16_t* gradients, uint32_t gradStride) {
    pairsEntry("orvImageGradientInterleaveds16_v2", kCentralPairs16, src, srcWidth, srcHeight, srcStride, gradients,
               gradStride);
}

ORVIK_API void orvImageGradientInterleaveds16(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                              uint32_t srcStride, int16_t* gradients) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d", "orvImageGradientInterleaveds16",
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride);
    // If the tight row does not fit in 32 bits, orRow passes 0; version 2 works out the same row,
    // gets 0 again and rejects the call.
    orvImageGradientInterleaveds16_v2(src, srcWidth, srcHeight, srcStride, gradients,
                                      orRow(0, pairRow(srcWidth, 2)));
}

ORVIK_API void orvImageGradientInterleavedf32_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                 uint32_t srcStride, float* gradients, uint32_t gradStride) {
    pairsEntry("orvImageGradientInterleavedf32_v2", kCentralPairsF32, src, srcWidth, srcHeight, srcStride, gradients,
               gradStride);
}

ORVIK_API void orvImageGradientPlanars16_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, int16_t* dx, int16_t* dy, uint32_t dxyStride) {
    static constexpr const char kName[] = "orvImageGradientPlanars16_v2";
    ORV_TRACE_PLANES(kName, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride);
    if (!planesChecksStridesFirst(kName, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride)) return;
    // This kind has no kernel path here: the constant false sends every size through the C form on
    // the caller's thread.
    runGradient(planesCall(kCentralPlanes16, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride), false);
}

ORVIK_API void orvImageGradientPlanars16(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, int16_t* dx, int16_t* dy) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dx=%p, dy=%p", "orvImageGradientPlanars16",
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)dx, (const void*)dy);
    orvImageGradientPlanars16_v2(src, srcWidth, srcHeight, srcStride, dx, dy, orRow(0, uint64_t(srcWidth) * 2));
}

ORVIK_API void orvImageGradientPlanarf32_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, float* dx, float* dy, uint32_t dxyStride) {
    static constexpr const char kName[] = "orvImageGradientPlanarf32_v2";
    ORV_TRACE_PLANES(kName, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride);
    if (!planesChecksPointersFirst(kName, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride, 1)) return;
    // Has to follow the checks, which replace zero strides; tested earlier, a stride of 0 would
    // count as aligned whatever the real one turned out to be.
    const bool fits = srcHeight >= 4 && srcHeight % 2 == 0 && allAligned(4, src, srcStride) &&
                      allAligned(8, dx, dy, dxyStride) && srcWidth % 8 == 0;
    GradCall c = planesCall(kCentralPlanesF32, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride);
    // The kernel writes this kind's last rows itself, so no rows are kept back for the C form.
    // Even bands together with an even height keep its row counts even.
    c.lastRows = 0;
    c.evenBands = true;
    runGradient(c, fits);
}

// ---- Sobel, 16 and 8 bits ----

ORVIK_API void orvImageGradientSobelInterleaveds16_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                      uint32_t srcStride, int16_t* gradients, uint32_t gradStride) {
    pairsEntry("orvImageGradientSobelInterleaveds16_v2", kSobelPairs16, src, srcWidth, srcHeight, srcStride,
               gradients, gradStride);
}

ORVIK_API void orvImageGradientSobelInterleaveds16_v3(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                      uint32_t srcStride, int16_t* gradients, uint32_t gradStride) {
    pairsEntry("orvImageGradientSobelInterleaveds16_v3", kSobelPairs16Raw, src, srcWidth, srcHeight, srcStride,
               gradients, gradStride);
}

ORVIK_API void orvImageGradientSobelInterleaveds16(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                   uint32_t srcStride, int16_t* gradients) {
    ORV_LOG_RT(1, "%s:srcImgConst=%p, srcWidth=%d, srcHeight=%d, srcStride=%d", "orvImageGradientSobelInterleaveds16",
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride);
    orvImageGradientSobelInterleaveds16_v2(src, srcWidth, srcHeight, srcStride, gradients,
                                           orRow(0, pairRow(srcWidth, 2)));
}

ORVIK_API void orvImageGradientSobelPlanars16_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                 uint32_t srcStride, int16_t* dx, int16_t* dy, uint32_t dxyStride) {
    static constexpr const char kName[] = "orvImageGradientSobelPlanars16_v2";
    ORV_TRACE_PLANES(kName, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride);
    if (!planesChecksStridesFirst(kName, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride)) return;
    // The extra height condition belongs to this entry and the 8-bit one; an odd height such as
    // 481 goes to the C form even with perfect alignment.
    const bool fits = srcHeight >= 4 && srcHeight % 2 == 0 && planesFit(src, srcWidth, srcStride, dx, dy, dxyStride);
    runGradient(planesCall(kSobelPlanes16, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride), fits);
}

ORVIK_API void orvImageGradientSobelPlanars16_v3(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                 uint32_t srcStride, int16_t* dx, int16_t* dy, uint32_t dxyStride) {
    static constexpr const char kName[] = "orvImageGradientSobelPlanars16_v3";
    ORV_TRACE_PLANES(kName, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride);
    if (!planesChecksPointersFirst(kName, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride, 1)) return;
    // No height condition here: odd heights may use the kernel, and bands start at 20 rows. At
    // height 3 the only output row still comes from the C form, since runLastRows keeps one row
    // back for it.
    const bool fits = planesFit(src, srcWidth, srcStride, dx, dy, dxyStride);
    runGradient(planesCall(kSobelPlanes16Raw, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride), fits,
                kBandFromSobelV3);
}

ORVIK_API void orvImageGradientSobelPlanars16(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                              uint32_t srcStride, int16_t* dx, int16_t* dy) {
    ORV_LOG_RT(1, "%s:srcImgConst=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dx=%p, dy=%p",
               "orvImageGradientSobelPlanars16", (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride,
               (const void*)dx, (const void*)dy);
    orvImageGradientSobelPlanars16_v2(src, srcWidth, srcHeight, srcStride, dx, dy, orRow(0, uint64_t(srcWidth) * 2));
}

ORVIK_API void orvImageGradientSobelPlanars8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                uint32_t srcStride, int8_t* dx, int8_t* dy, uint32_t dxyStride) {
    static constexpr const char kName[] = "orvImageGradientSobelPlanars8_v2";
    ORV_TRACE_PLANES(kName, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride);
    if (!planesChecksStridesFirst(kName, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride)) return;
    const bool fits = srcHeight >= 4 && srcHeight % 2 == 0 && planesFit(src, srcWidth, srcStride, dx, dy, dxyStride);
    runGradient(planesCall(kSobelPlanes8, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride), fits);
}

ORVIK_API void orvImageGradientSobelPlanars8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                             uint32_t srcStride, int8_t* dx, int8_t* dy) {
    ORV_LOG_RT(1, "%s:srcImgConst=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dx=%p, dy=%p",
               "orvImageGradientSobelPlanars8", (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride,
               (const void*)dx, (const void*)dy);
    // Elements are one byte wide, so the width is already the tight stride and cannot overflow.
    orvImageGradientSobelPlanars8_v2(src, srcWidth, srcHeight, srcStride, dx, dy, srcWidth);
}

// ---- Sobel, floating point ----

ORVIK_API void orvImageGradientSobelInterleavedf32_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                      uint32_t srcStride, float* gradients, uint32_t gradStride) {
    pairsEntry("orvImageGradientSobelInterleavedf32_v2", kSobelPairsF32, src, srcWidth, srcHeight, srcStride,
               gradients, gradStride);
}

// The unversioned float entries take their version 2 form or the reference
// by their own gate; both check the arguments.
ORVIK_API void orvImageGradientSobelInterleavedf32(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                   uint32_t srcStride, float* gradients) {
    static constexpr const char kName[] = "orvImageGradientSobelInterleavedf32";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, gradients=%p", kName, (const void*)src,
               (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)gradients);
    // Filled in before the gate because the reference path below compares the width with the
    // stride and has no default of its own.
    srcStride = srcStride ? srcStride : srcWidth;
    const uint32_t gs = orRow(0, pairRow(srcWidth, 4));
    // Passing the gate does not guarantee the kernel: version 2 also wants an even height of at
    // least 4 and a source stride that is a multiple of 4, and otherwise uses the C form. The pair
    // stride needs no test, as (srcWidth - 2) * 8 is a multiple of 8 for any width that gets
    // through with output.
    if (srcHeight >= 3 && srcWidth % 4 == 0 && aligned(src, 4) && aligned(gradients, 8)) {
        orvImageGradientSobelInterleavedf32_v2(src, srcWidth, srcHeight, srcStride, gradients, gs);
        return;
    }
    ORV_CHECK(src && srcWidth && srcHeight && gradients && srcWidth <= srcStride, kName);
    // Fails only when the tight row exceeded 32 bits and orRow returned 0.
    ORV_CHECK(gs >= pairRow(srcWidth, 4), kName);
    runGradient(pairsCall(kSobelPairsF32, src, srcWidth, srcHeight, srcStride, gradients, gs), false);
}

ORVIK_API void orvImageGradientSobelPlanarf32_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                 uint32_t srcStride, float* dx, float* dy, uint32_t dxyStride) {
    static constexpr const char kName[] = "orvImageGradientSobelPlanarf32_v2";
    ORV_TRACE_PLANES(kName, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride);
    if (!planesChecksStridesFirst(kName, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride)) return;
    const bool fits = planesFit(src, srcWidth, srcStride, dx, dy, dxyStride);
    runGradient(planesCall(kSobelPlanesF32, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride), fits);
}

ORVIK_API void orvImageGradientSobelPlanarf32(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                              uint32_t srcStride, float* dx, float* dy) {
    static constexpr const char kName[] = "orvImageGradientSobelPlanarf32";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dx=%p, dy=%p", kName, (const void*)src,
               (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)dx, (const void*)dy);
    srcStride = srcStride ? srcStride : srcWidth;
    uint32_t ds = orRow(0, uint64_t(srcWidth) * 4);
    // With a width that is a multiple of 4 the tight plane stride is a multiple of 16, so the
    // 8-byte rule holds without a test. The source stride is not tested, and version 2 falls back
    // to the C form if it is not a multiple of 4.
    if (srcHeight >= 3 && srcWidth % 4 == 0 && aligned(src, 4) && allAligned(8, dx, dy)) {
        orvImageGradientSobelPlanarf32_v2(src, srcWidth, srcHeight, srcStride, dx, dy, ds);
        return;
    }
    // ds is passed by reference, but a nonzero value comes back unchanged; a 0 left by an overlong
    // row is worked out again as 0 and rejected.
    if (!planesChecksStridesFirst(kName, src, srcWidth, srcHeight, srcStride, dx, dy, ds)) return;
    runGradient(planesCall(kSobelPlanesF32, src, srcWidth, srcHeight, srcStride, dx, dy, ds), false);
}

ORVIK_API void orvImageGradientSobelPlanarf32f32_v2(const float* src, uint32_t srcWidth, uint32_t srcHeight,
                                                    uint32_t srcStride, float* dx, float* dy, uint32_t dxyStride) {
    static constexpr const char kName[] = "orvImageGradientSobelPlanarf32f32_v2";
    ORV_TRACE_PLANES(kName, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride);
    if (!planesChecksPointersFirst(kName, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride, 4)) return;
    // Looser than the 8-bit-source entries: the pointers' alignment and the height play no part,
    // only the width and the two strides, which must hold whole floats.
    const bool fits = srcWidth % 4 == 0 && allAligned(4, srcStride, dxyStride);
    GradCall c = planesCall(kSobelPlanesF32, reinterpret_cast<const uint8_t*>(src), srcWidth, srcHeight, srcStride,
                            dx, dy, dxyStride);
    // planesCall took the source as bytes; this flag makes runRows turn it back into floats.
    // Without it the float data would be processed as 8-bit pixels.
    c.floatSrc = true;
    // Rows must start on whole floats. A stride of 2563 for width 640 becomes 2560, which still
    // holds the row, because the checked row length is itself a multiple of 4. When the kernel
    // fits, this changes nothing.
    c.srcStride -= c.srcStride % 4;
    runGradient(c, fits);
}

ORVIK_API void orvImageGradientSobelPlanarf32f32(const float* src, uint32_t srcWidth, uint32_t srcHeight,
                                                 uint32_t srcStride, float* dx, float* dy) {
    static constexpr const char kName[] = "orvImageGradientSobelPlanarf32f32";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dx=%p, dy=%p", kName, (const void*)src,
               (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)dx, (const void*)dy);
    uint32_t ds = orRow(0, uint64_t(srcWidth) * 4);
    // The source stride may still be 0 here; version 2 fills it in, and the other path leaves that
    // to planesChecksPointersFirst. Images under 3 rows take the path below, where they are
    // checked and then produce no output.
    if (srcHeight >= 3 && srcWidth % 4 == 0) {
        orvImageGradientSobelPlanarf32f32_v2(src, srcWidth, srcHeight, srcStride, dx, dy, ds);
        return;
    }
    if (!planesChecksPointersFirst(kName, src, srcWidth, srcHeight, srcStride, dx, dy, ds, 4)) return;
    GradCall c = planesCall(kSobelPlanesF32, reinterpret_cast<const uint8_t*>(src), srcWidth, srcHeight, srcStride,
                            dx, dy, ds);
    c.floatSrc = true;
    c.srcStride -= c.srcStride % 4;
    runGradient(c, false);
}

// ---- Scharr ----

ORVIK_API void orvImageGradientScharrInterleaveds16(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                    uint32_t srcStride, int16_t* gradients, uint32_t gradStride) {
    static constexpr const char kName[] = "orvImageGradientScharrInterleaveds16";
    ORV_CHECK(src && srcWidth && srcHeight && gradients, kName);
    srcStride = srcStride ? srcStride : srcWidth;
    ORV_CHECK(srcWidth <= srcStride, kName);
    const uint64_t row = pairRow(srcWidth, 2);
    gradStride = orRow(gradStride, row);
    ORV_CHECK(gradStride >= row, kName);
    // Asked only after the checks, with the final strides. Once this path is chosen the call ends
    // with it: the result code goes to the report and the code below is not tried.
    if (scharrHalidePath(srcWidth, srcHeight, srcStride, gradStride)) {
        const int32_t r =
            halideImageGradientScharrInterleaveds16(src, srcWidth, srcHeight, srcStride, gradients, gradStride);
        ORV_HALIDE_REPORT(r);
        return;
    }
    // planesFit expects two planes, so the single pairs buffer is given twice. Neither an even
    // height nor a minimum is required; lastRows stays at 1, so the C form still writes the final
    // row on the caller's thread.
    const bool fits = planesFit(src, srcWidth, srcStride, gradients, gradients, gradStride);
    runGradient(pairsCall(kScharrPairs, src, srcWidth, srcHeight, srcStride, gradients, gradStride), fits);
}
