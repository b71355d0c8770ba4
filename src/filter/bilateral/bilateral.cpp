// Bilateral filters: entries, tables and the row plans of the windowed and
// the recursive filters.
#include <cmath>
#include <cstring>
#include <utility>

#include "filter/bilateral/bilateral.h"
#include "orv_buffer.h"
#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orv_nbhd.h"

// Smooths 8-bit planes while weighting neighbours by how close their values are, in a windowed and
// a recursive form. The windowed entries meet in bilateral, which checks the arguments, separates
// overlapping planes, builds the tables and lets the pool call windowedRow. The recursive form
// filters rows into H, runs down the columns from H into V, then runs back up and writes dst. Each
// of these stages reads what the one before has finished, so their order is fixed. Worker threads
// share the tables and write separate rows or column strips.
ORV_LOG_FILE("orvikSmoothZ");

namespace orv {
namespace {

constexpr uint32_t kBandRows = 80;      // rows per band of the recursive row passes
constexpr uint32_t kStripColumns = 128;  // columns per strip of the recursive column passes

// The ranges are half open, so planes that merely touch do not overlap. Two side-by-side regions
// of one buffer do count as overlapping when they have several rows, which costs a copy but no
// accuracy.
bool overlaps(const uint8_t* a, size_t aBytes, const uint8_t* b, size_t bBytes) { return a < b + bBytes && b < a + aBytes; }
// The last row counts its pixels without the padding: 10 bytes wide, 3 rows and stride 16 give 16
// * 2 + 10 = 42. The height must be at least 1, or h - 1 wraps.
size_t planeBytes(uint32_t rowBytes, uint32_t h, uint32_t stride) { return size_t(stride) * (h - 1) + rowBytes; }

// A source that shares memory with the destination is read from a packed
// copy; false when the copy cannot be had.
bool separateSource(const uint8_t*& src, uint32_t w, uint32_t h, uint32_t& ss, const uint8_t* dst, uint32_t ds,
                    ScopedBlock& copy) {
    if (!overlaps(src, planeBytes(w, h, ss), dst, planeBytes(w, h, ds))) return true;
    // The product is formed in 64 bits because the block's size is passed as 32 bits and would
    // otherwise be cut short.
    const uint64_t bytes = uint64_t(w) * h;
    if (bytes > UINT32_MAX) return false;
    // The caller owns the block and must keep it until filtering ends, since src points into it
    // from here on.
    copy = ScopedBlock(uint32_t(bytes), 16);
    if (!copy) return false;
    memcpy2D_MT(src, copy.get(), w, h, ss, w);
    // The source and its stride are replaced together, and only after the copy is made, so a
    // failure leaves both as they were.
    src = copy.get();
    ss = w;
    return true;
}

// One windowed filter past its checks: its tables and taps, and the image.
struct Windowed {
    // Serves the exact pixels along the borders, and its disc gives the radius.
    BilateralTables tb;
    // Built for one particular source stride, so it is valid only together with ss.
    DiscTaps taps;
    // Used only by rows that are given a ring of weights.
    SymTaps sym;
    const uint8_t* src;
    uint32_t w, h, ss;
};

// One row (its window in place): the r rows at the top and the bottom and
// the edge columns exact, the interior through the disc's symmetry with the
// thread's ring of weights, tap by tap without one.
void windowedRow(const void* ctx, const uint8_t* const* rows, uint8_t* d, uint32_t y, const NbhdRowStep& step) {
    const Windowed& f = *static_cast<const Windowed*>(ctx);
    const uint32_t r = f.tb.disc.r;
    // The subtraction cannot wrap because bilateral refuses images lower than 2 * r + 1.
    if (y < r || y >= f.h - r) {
        for (uint32_t x = 0; x < f.w; ++x) d[x] = bilateralExactPixel(f.tb, f.src, f.w, f.h, f.ss, x, y);
        return;
    }
    // One loop covers both edges: with r = 2 and width 10 it writes columns 0, 1 and 8, 9. The
    // width is at least 2 * r + 1, so the edges never meet and at least one interior column
    // remains.
    for (uint32_t x = 0; x < r; ++x) {
        d[x] = bilateralExactPixel(f.tb, f.src, f.w, f.h, f.ss, x, y);
        d[f.w - r + x] = bilateralExactPixel(f.tb, f.src, f.w, f.h, f.ss, f.w - r + x, y);
    }
    // The ring holds no weights yet on the first middle row of a band that
    // began among the top rows.
    if (step.work)
        bilateralSymRow(f.sym, f.taps, rows, f.w, y, step.fresh || y == r, d,
                        reinterpret_cast<uint16_t*>(step.work));
    else
        bilateralRows(f.taps, rows[r] + r, ptrdiff_t(f.ss), 1, f.w - 2 * r, d + r, 0);
}

// The windowed filter of radius r: checks under `name`, the tables, then
// bands of rows on the pool.
orvStatus bilateral(uint32_t r, const char* name, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss,
                    uint8_t* dst, uint32_t ds, float sigmaColor, float sigmaSpace) {
    const uint32_t n = 2 * r + 1;
    // The strides go in by address, so this call comes before any other use of them.
    if (!checkPlanes(name, w, h, {{src, &ss, 1}, {dst, &ds, 1}})) return ORV_BAD_ARGUMENT;
    ORV_CHECK(w >= n && h >= n, name, ORV_BAD_ARGUMENT);
    Windowed f;
    // Sigmas for which no tables can be built are reported as a bad argument.
    ORV_CHECK(bilateralTables(r, sigmaColor, sigmaSpace, f.tb), name, ORV_BAD_ARGUMENT);
    ScopedBlock copy;
    ORV_CHECK(separateSource(src, w, h, ss, dst, ds, copy), name, ORV_OUT_OF_MEMORY);
    // Has to follow separateSource, which may have changed the stride these taps are built from.
    interiorTaps(f.tb, ptrdiff_t(ss), f.taps);
    f.src = src;
    f.w = w;
    f.h = h;
    f.ss = ss;

    NbhdCall c;
    c.src = src;
    c.srcStride = ss;
    c.dst = dst;
    c.dstStride = ds;
    c.height = h;
    c.srcRowBytes = c.dstRowBytes = w;
    // Each row comes with r rows on either side, which makes rows[r] the current row in
    // windowedRow.
    c.above = c.below = r;
    c.firstRow = 0;
    c.endRow = h;
    c.workRow = windowedRow;
    // The context lives in this stack frame, as does the block that may hold the source, so all
    // bands must end before the function returns.
    c.ctx = &f;
    // The symmetric interior's ring of weights where the taps allow it.
    const uint64_t ring = symTaps(f.tb.disc, f.taps, f.sym) ? symRingBytes(f.sym, w) : 0;
    // A ring too large for the 32-bit field is dropped, and the interior then goes tap by tap.
    c.workBytes = ring <= UINT32_MAX ? uint32_t(ring) : 0;
    // Bands of about 80 rows, at least one per worker.
    nbhdRunPool(kOrvLogFile, c, bandRows80(c.rows(), poolWorkers()));
    return ORV_SUCCESS;
}

// Takes two names: messages from the checks here carry the name of the plain entry, those from
// within bilateral the _v2 name.
void bilateralPlain(uint32_t r, const char* name, const char* nameV2, const uint8_t* src, uint32_t w, uint32_t h,
                    uint32_t ss, uint8_t* dst, uint32_t ds) {
    if (r == 4)
        ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name,
                   (const void*)src, (int)w, (int)h, (int)ss, (const void*)dst, (int)ds);
    else
        ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p", name, (const void*)src, (int)w,
                   (int)h, (int)ss, (const void*)dst);
    // bilateral repeats these checks; making them here first reports a bad call under the name the
    // caller used.
    if (!checkPlanes(name, w, h, {{src, &ss, 1}, {dst, &ds, 1}})) return;
    ORV_CHECK(w >= 2 * r + 1 && h >= 2 * r + 1, name);
    // The spatial sigma is half the radius: 1.0, 1.5 and 2.0 for r = 2, 3 and 4.
    bilateral(r, nameV2, src, w, h, ss, dst, ds, 50.0f, r == 2 ? 1.0f : r == 3 ? 1.5f : 2.0f);
}

// ---- recursive ----

struct Recursive {
    const uint8_t* src;
    uint32_t w, h, ss;
    uint8_t* dst;
    uint32_t ds;
    // Result of the row passes, packed at w floats per row whatever the image strides are.
    float* H;
    // Result of the downward column pass, in the same packed layout as H.
    float* V;
    float* rows[2];  // the anti-causal column recursion's previous and current rows
    // Weight for each absolute difference of two 8-bit values, indexed 0 to 255.
    float range[256];
    float* hRow(uint32_t y) const { return H + size_t(y) * w; }
    float* vRow(uint32_t y) const { return V + size_t(y) * w; }
    const uint8_t* sRow(uint32_t y) const { return src + size_t(y) * ss; }
    uint8_t* dRow(uint32_t y) const { return dst + size_t(y) * ds; }
};

orvStatus recursive(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds,
                    float sigmaColor, float sigmaSpace) {
    static const char* const name = "orvBilateralFilterRecursiveu8";
    if (!checkPlanes(name, w, h, {{src, &ss, 1}, {dst, &ds, 1}})) return ORV_BAD_ARGUMENT;
    ORV_CHECK(sigmaSpace > 0.0f && sigmaColor > 0.0f, name, ORV_BAD_ARGUMENT);
    // The spatial sigma is a fraction of the image side: width 100 and sigma 0.1 give the exponent
    // -1.4142 / 10 = -0.14142. Columns use the height in the same way.
    const float alphaH = bilateralFastExp(-1.4142f / (float(w) * sigmaSpace));
    const float alphaV = bilateralFastExp(-1.4142f / (float(h) * sigmaSpace));
    // The colour sigma is a fraction of 255: with 0.1, inv is 1 / 25.5 and a difference of 51 gets
    // the exponent -2.
    const float inv = 1.0f / (sigmaColor * 255.0f);
    // Sigmas so small that the exponents are no longer numbers are refused.
    ORV_CHECK(std::isfinite(inv) && std::isfinite(-1.4142f / (float(w) * sigmaSpace)) &&
                  std::isfinite(-1.4142f / (float(h) * sigmaSpace)),
              name, ORV_BAD_ARGUMENT);
    // A source whose address or stride is not a multiple of 8 goes to the C form, before any
    // memory is taken here.
    if (!allAligned(8, src, ss)) return orvBilateralFilterRecursiveu8C(src, w, h, ss, dst, ds, sigmaColor, sigmaSpace);

    ScopedBlock copy;
    // The upward pass reads source row y + 1 after output row y + 1 has been written, so the
    // planes must not share memory.
    ORV_CHECK(separateSource(src, w, h, ss, dst, ds, copy), name, ORV_OUT_OF_MEMORY);
    // Two planes of w * h floats and two single rows: 1920 x 1080 needs 4151040 floats, or
    // 16604160 bytes.
    const uint64_t bytes = (2 * uint64_t(w) * h + 2 * uint64_t(w)) * sizeof(float);
    ORV_CHECK(bytes <= UINT32_MAX, name, ORV_OUT_OF_MEMORY);
    ScopedBlock work(uint32_t(bytes), 16);
    ORV_CHECK(work, name, ORV_OUT_OF_MEMORY);
    Recursive c{src, w, h, ss, dst, ds, nullptr, nullptr, {nullptr, nullptr}, {}};
    // The one block is divided in the order H, V, rows[0], rows[1], matching the sum above.
    c.H = reinterpret_cast<float*>(work.get());
    c.V = c.H + size_t(w) * h;
    c.rows[0] = c.V + size_t(w) * h;
    c.rows[1] = c.rows[0] + w;
    for (int k = 0; k < 256; ++k) c.range[k] = bilateralFastExp(inv * float(-k));

    // Row passes: causal into H, then anti-causal averaged into it.
    runBands(BandPlan::pool(kOrvLogFile, h, kBandRows), [&](const Band& b) {
        // Rows go in groups of four, and the last group of a band may be shorter: 10 rows run as
        // 4, 4 and 2. Only the first n pointers are set.
        for (uint32_t y = b.first; y < b.first + b.count; y += 4) {
            const uint32_t n = b.first + b.count - y < 4 ? b.first + b.count - y : 4;
            const uint8_t* s[4];
            float* o[4];
            for (uint32_t m = 0; m < n; ++m) s[m] = c.sRow(y + m), o[m] = c.hRow(y + m);
            recursiveRowPasses(s, c.range, o, alphaH, w, n);
        }
    });
    // The downward recursion starts from the first row of H unchanged, which is why its loop
    // begins at y = 1.
    std::memcpy(c.V, c.H, size_t(w) * sizeof(float));
    // The upward recursion starts from the last row of H, which each strip first reads as its
    // previous row.
    std::memcpy(c.rows[1], c.hRow(h - 1), size_t(w) * sizeof(float));
    // Rounds up, so width 300 makes 3 strips, the last one 44 columns wide. The sum is in 64 bits
    // so that a huge width cannot wrap.
    const uint32_t strips = uint32_t((uint64_t(w) + kStripColumns - 1) / kStripColumns);
    // Causal column pass, strips of columns.
    runBands(BandPlan::pool(kOrvLogFile, strips, 1), [&](const Band& b) {
        for (uint32_t s = b.first; s < b.first + b.count; ++s) {
            const uint32_t x0 = s * kStripColumns, n = w - x0 < kStripColumns ? w - x0 : kStripColumns;
            // Row y needs row y - 1 of V, so a strip runs strictly downwards; strips can run side
            // by side because each touches only its own columns.
            for (uint32_t y = 1; y < h; ++y)
                BilateralRecursive_vert_top_asm(c.sRow(y - 1) + x0, c.sRow(y) + x0, c.hRow(y) + x0,
                                                c.vRow(y - 1) + x0, c.vRow(y) + x0, c.range, alphaV, n);
        }
    });
    // Anti-causal column pass with the output, strips of columns.
    runBands(BandPlan::pool(kOrvLogFile, strips, 1), [&](const Band& b) {
        for (uint32_t s = b.first; s < b.first + b.count; ++s) {
            const uint32_t x0 = s * kStripColumns, n = w - x0 < kStripColumns ? w - x0 : kStripColumns;
            // The bottom row has no row below it, so its output is formed from V and the starting
            // row alone.
            BilateralRecursive_vert_bot_asm_1(c.vRow(h - 1) + x0, c.rows[1] + x0, c.dRow(h - 1) + x0, n);
            // The two pointers are local and start afresh for each strip. Strips share the buffers
            // but stay within their own columns, so one strip's swaps do not disturb another's.
            float* prev = c.rows[1];
            float* cur = c.rows[0];
            // Counts down from h - 2 to 0: height 4 visits rows 2, 1 and 0, and height 1 visits
            // none.
            for (uint32_t y = h - 1; y-- > 0;) {
                BilateralRecursive_vert_bot_asm_2(c.sRow(y + 1) + x0, c.sRow(y) + x0, c.hRow(y) + x0, prev + x0,
                                                  cur + x0, c.range, c.vRow(y) + x0, c.dRow(y) + x0, alphaV, n);
                // The row just computed becomes the previous one for the row above, so two rows
                // are enough for any height.
                std::swap(prev, cur);
            }
        }
    });
    return ORV_SUCCESS;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// The plain entries return nothing and use fixed sigmas; callers that need a status or their own
// sigmas use the _v2 forms.
ORVIK_API void orvBilateralFilter5x5u8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       uint8_t* dst, uint32_t dstStride) {
    bilateralPlain(2, "orvBilateralFilter5x5u8", "orvBilateralFilter5x5u8_v2", src, srcWidth, srcHeight, srcStride,
                   dst, dstStride);
}
ORVIK_API void orvBilateralFilter7x7u8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       uint8_t* dst, uint32_t dstStride) {
    bilateralPlain(3, "orvBilateralFilter7x7u8", "orvBilateralFilter7x7u8_v2", src, srcWidth, srcHeight, srcStride,
                   dst, dstStride);
}
ORVIK_API void orvBilateralFilter9x9u8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       uint8_t* dst, uint32_t dstStride) {
    bilateralPlain(4, "orvBilateralFilter9x9u8", "orvBilateralFilter9x9u8_v2", src, srcWidth, srcHeight, srcStride,
                   dst, dstStride);
}

ORVIK_API orvStatus orvBilateralFilter5x5u8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                               uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                               float sigmaColor, float sigmaSpace) {
    return bilateral(2, "orvBilateralFilter5x5u8_v2", src, srcWidth, srcHeight, srcStride, dst, dstStride,
                     sigmaColor, sigmaSpace);
}
ORVIK_API orvStatus orvBilateralFilter7x7u8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                               uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                               float sigmaColor, float sigmaSpace) {
    return bilateral(3, "orvBilateralFilter7x7u8_v2", src, srcWidth, srcHeight, srcStride, dst, dstStride,
                     sigmaColor, sigmaSpace);
}
ORVIK_API orvStatus orvBilateralFilter9x9u8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                               uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                               float sigmaColor, float sigmaSpace) {
    return bilateral(4, "orvBilateralFilter9x9u8_v2", src, srcWidth, srcHeight, srcStride, dst, dstStride,
                     sigmaColor, sigmaSpace);
}

ORVIK_API orvStatus orvBilateralFilterRecursiveu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                  uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                                  float sigmaColor, float sigmaSpace) {
    return recursive(src, srcWidth, srcHeight, srcStride, dst, dstStride, sigmaColor, sigmaSpace);
}

}  // extern "C"
