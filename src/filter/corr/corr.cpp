// Correlation and convolution: the entries (traces, checks, path choice and
// the kernel tables) and their pool drivers.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "filter/corr/corr.h"
#include "filter/separable/separable.h"
#include "karvo.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"

// Filters images by correlation and convolution with square, M by N and separable kernels, for
// several element types. The public entries check their arguments, then either call a C form or
// split the output rows into bands for the worker pool. Storage shared by the bands, such as
// padded or turned kernels, bordered copies and whole intermediates, is filled before the bands
// that read it start; smaller intermediates live in a worker's scratch. Separable filters run one
// pass into intermediate rows and the other from them, so the order of the two matters. Entries
// with a status return 3 for bad arguments and 5 for memory.
ORV_LOG_FILE("orvikFilterZ");

namespace orv {
namespace {

// The chunk sizes here are even, so bands of these sizes split wholly into the row pairs that the
// two-row kernels take.
constexpr uint32_t kCorrChunk = 80;   // output rows per chunk of the NxN correlation
constexpr uint32_t k3x3Chunk = 40;    // of the 3x3 s8 correlation
constexpr uint32_t kSepChunk = 40;    // rows (or columns) per chunk of the separable u8 passes
constexpr uint32_t kValidChunk = 80;  // output rows per chunk of the valid convolution

// A zero stride means packed rows (a row too long for 32 bits keeps 0); the
// strides of images of wider elements are used in whole elements, so every
// row starts on an element.
inline void defaultStride(uint32_t& stride, uint32_t width, uint32_t elem) {
    if (!stride) stride = rowBytes(width, elem);
    // elem must be a power of two, since the mask clears the low bits: a stride of 1283 bytes
    // becomes 1282 for 2-byte elements. The rounding comes before the callers' width checks, so
    // these judge the stride that is really used.
    stride &= ~(elem - 1);
}
// Rounds like defaultStride but leaves a zero stride at 0, for an entry that treats zero as an
// error and not as packed rows.
inline uint32_t wholeElements(uint32_t stride, uint32_t elem) { return stride & ~(elem - 1); }

// A plan over the pool's workers whose one job, when the pool has a single
// worker, runs on the caller's thread: no hand-off, and the rows stay in the
// caches that hold them.
inline BandPlan corrPlan(uint32_t rows, uint32_t chunk) {
    BandPlan p = poolPlan(kOrvLogFile, rows, chunk);
    p.inlineOneJob = true;
    return p;
}

// ---- NxN correlation ----

// The padded kernel of the grouped kernels: rows of 4*ceil(N/4) taps, zero
// tails, 4 spare bytes. Null when it cannot be had.
ScopedBlock paddedKernel(const int8_t* knl, uint32_t n) {
    // For n = 5, npad is 8 and the block takes 4 + 40 = 44 bytes. The size is formed in 64 bits so
    // that one past 32 bits is seen before it is narrowed for the allocation.
    const uint64_t npad = (uint64_t(n) + 3) / 4 * 4, bytes = 4 + npad * n;
    if (bytes > UINT32_MAX) return ScopedBlock();
    ScopedBlock b(uint32_t(bytes), 8);
    if (!b) return b;
    // Clearing the whole block provides the zero tail taps and the spare bytes; the copies below
    // fill just the first n bytes of each padded row.
    std::memset(b.get(), 0, size_t(bytes));
    for (uint32_t i = 0; i < n; ++i) std::memcpy(b.get() + size_t(i) * npad, knl + size_t(i) * n, n);
    return b;
}

// The pool path: chunks of 80 output rows, rows in pairs through the grouped
// kernels (the last 8 to 15 columns and single rows through the row kernels);
// the float form through its two-row kernel.
template <class T, class K>
void corrDriver(const K* knl, const int8_t* padded, uint32_t n, int32_t shift, const uint8_t* src, uint32_t w,
                uint32_t h, uint32_t srcStride, T* dst, uint32_t dstStride) {
    // Output covers the pixels whose whole window lies in the image, inside a frame n / 2 wide.
    // With n = 5, a 640 by 480 source gives 636 by 476 outputs. Callers must ensure h > n and w >
    // n, which keeps these unsigned differences from wrapping.
    const uint32_t half = n / 2, rows = h - 2 * half, cols = w - 2 * half;
    runBands(corrPlan(rows, kCorrChunk), [&](const Band& b) {
        for (uint32_t k = 0; k < b.count;) {
            // s points at the top left of the window and d0 at the pixel under tap row n / 2 and
            // tap column n / 2, hence the half added to y and to the destination column.
            const uint32_t y = half + b.first + k;
            const uint8_t* s = rowAt(src, y - half, srcStride);
            T* d0 = rowAt(dst, y, dstStride) + half;
            // Pairs are formed inside one band, so an odd last row falls to the single-row kernels
            // and a band does not write into its neighbour's rows.
            const bool pair = k + 1 < b.count;
            // Four-byte taps mean the float kernel, which has its own two-row routine and uses
            // neither padded nor shift.
            if constexpr (sizeof(K) == 4) {
                if (pair) FilterCorrNxNu8f32_asm(knl, n, s, srcStride, d0, rowAt(dst, y + 1, dstStride) + half, cols);
                else FilterCorrNxNu8f32_rem_asm(knl, n, s, srcStride, d0, cols);
            } else if (pair) {
                T* d1 = rowAt(dst, y + 1, dstStride) + half;
                // The row kernels finish the last 8 to 15 columns, taken
                // from up to 64 columns back so that they run on whole
                // vectors (the overlap rewritten with its own values).
                const uint32_t groups = cols / 8 - 1, done = std::min(8 * groups, cols > 64 ? cols - 64 : 0u);
                // With cols = 100, groups is 11, so the grouped kernel covers columns 0 to 87;
                // done is 36, and the row kernels redo 36 to 87 and finish 88 to 99. With cols =
                // 20, groups is 1, done is 0 and the row kernels go over the whole row. Fewer than
                // 8 columns would make cols / 8 - 1 wrap, so callers must rule that out.
                if constexpr (sizeof(T) == 1) {
                    FilterCorrNxNu8_asm(padded, n, s, groups, d0, d1, srcStride, shift);
                    FilterCorrNxNu8_rem_asm(knl, n, s + done, srcStride, d0 + done, shift, cols - done);
                    FilterCorrNxNu8_rem_asm(knl, n, s + srcStride + done, srcStride, d1 + done, shift, cols - done);
                } else {
                    FilterCorrNxNu8s16_asm(padded, n, s, groups, d0, d1, srcStride, shift);
                    FilterCorrNxNu8s16_rem_asm(knl, n, s + done, srcStride, d0 + done, shift, cols - done);
                    FilterCorrNxNu8s16_rem_asm(knl, n, s + srcStride + done, srcStride, d1 + done, shift, cols - done);
                }
            } else if constexpr (sizeof(T) == 1) {
                FilterCorrNxNu8_rem_asm(knl, n, s, srcStride, d0, shift, cols);
            } else {
                FilterCorrNxNu8s16_rem_asm(knl, n, s, srcStride, d0, shift, cols);
            }
            k += pair ? 2 : 1;
        }
    });
}

// The checks of the three NxN entries, after the stride defaults.
bool corrNxNChecks(const char* name, const void* knl, uint32_t n, const void* src, uint32_t w, uint32_t h,
                   uint32_t srcStride, const void* dst, uint32_t dstStride, uint32_t elem) {
    // The product is taken in 64 bits, so a very wide row of 2- or 4-byte elements cannot wrap and
    // pass.
    ORV_CHECK(uint64_t(dstStride) >= uint64_t(w) * elem, name, false);
    ORV_CHECK(srcStride >= w, name, false);
    // Strictly greater, because an even n costs n rows: h = 5 with n = 4 leaves one output row,
    // and h = 4 would leave none. The same holds for the width below.
    ORV_CHECK(h > n, name, false);
    ORV_CHECK(w > n, name, false);
    ORV_CHECK(n != 0, name, false);
    ORV_CHECK(knl, name, false);
    ORV_CHECK(h != 0, name, false);
    ORV_CHECK(w != 0, name, false);
    ORV_CHECK(src, name, false);
    ORV_CHECK(dst, name, false);
    return true;
}

// Pool path when at least 16 output columns remain beside the kernel and the
// source rows are 8-byte aligned; else the C form.
template <class T>
uint32_t corrNxNInt(const char* name, const int8_t* knl, uint32_t n, int32_t shift, const uint8_t* src, uint32_t w,
                    uint32_t h, uint32_t srcStride, T* dst, uint32_t dstStride) {
    // w - n relies on w > n. Sixteen spare columns also give corrDriver at least one group of 8,
    // since its cols is w - n or one more: w = 21 and n = 5 make cols 17 and groups 1. The
    // alignment of dst plays no part in the choice.
    if (w - n < 16 || !allAligned(8, src, srcStride)) {
        if constexpr (sizeof(T) == 1) return orvFilterCorrNxNu8C(knl, n, shift, src, w, h, srcStride, dst, dstStride);
        else return orvFilterCorrNxNu8s16C(knl, n, shift, src, w, h, srcStride, dst, dstStride);
    }
    // Must stay alive until corrDriver returns: the bands read the padded taps in the grouped
    // kernels, while the row kernels read the caller's knl.
    const ScopedBlock padded = paddedKernel(knl, n);
    if (!padded) {
        orv_err_printf(name, __LINE__);
        return 5;
    }
    corrDriver<T, int8_t>(knl, reinterpret_cast<const int8_t*>(padded.get()), n, shift, src, w, h, srcStride, dst,
                          dstStride);
    return 0;
}

// line is the public entry's own, for the traces. The stride defaults come before the checks, so a
// zero stride passes them as packed rows, and the checks come before corrNxNInt, which relies on
// them and has none itself.
template <class T>
orvStatus corrNxNEntry(const char* name, const int8_t* knl, uint32_t n, uint32_t shift, const uint8_t* src,
                       uint32_t w, uint32_t h, uint32_t srcStride, T* dst, uint32_t dstStride, int line) {
    ORV_LOG_RT_AT(kOrvLogFile, line, 1,
                  "%s:knl=%p, N=%d, shift=%d, srcImg=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dstImg=%p", name,
                  static_cast<const void*>(knl), n, shift, static_cast<const void*>(src), w, h, srcStride,
                  static_cast<const void*>(dst));
    ORV_LOG_RT_AT(kOrvLogFile, line, 1, "%s:dstStride=%d", name, dstStride);
    defaultStride(srcStride, w, 1);
    defaultStride(dstStride, w, sizeof(T));
    if (!corrNxNChecks(name, knl, n, src, w, h, srcStride, dst, dstStride, sizeof(T))) return 3;
    // The u8 form reports a failed allocation under the entry's name; the s16 form goes through
    // the internal function and reports it under that one's name. Either way the status is passed
    // on.
    if constexpr (sizeof(T) == 1) return orvStatus(corrNxNInt(name, knl, n, int32_t(shift), src, w, h, srcStride, dst, dstStride));
    else return orvStatus(orvFilterCorrNxNu8s16_internal(knl, n, int32_t(shift), src, w, h, srcStride, dst, dstStride));
}

// ---- MxN convolution ----

template <class T>
orvStatus convolveEntry(const char* name, const int16_t* kernel, uint32_t m, uint32_t n, int32_t shift,
                        const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, T* dst, uint32_t dstStride,
                        orvBorderType borderType, uint32_t borderValue, int line) {
    ORV_LOG_RT_AT(kOrvLogFile, line, 1,
                  "%s:kernel=%p, M=%d, N=%d, shift=%d, src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d", name,
                  static_cast<const void*>(kernel), m, n, shift, static_cast<const void*>(src), w, h, srcStride);
    ORV_LOG_RT_AT(kOrvLogFile, line, 1, "%s:dst=%p, dstStride=%d, borderType=%d, borderValue=%d", name,
                  static_cast<void*>(dst), dstStride, borderType, borderValue);
    defaultStride(srcStride, w, 1);
    defaultStride(dstStride, w, sizeof(T));
    if (!checkPlanes(name, w, h, {{src, &srcStride, 1}, {dst, &dstStride, uint32_t(sizeof(T))}})) return 3;
    ORV_CHECK(kernel, name, 3);
    ORV_CHECK(m != 0 && n != 0, name, 3);
    // The defaults above take part in this choice: with zero strides, a u8 image 104 wide has
    // strides of 104 and can go to the bands, while one 100 wide has strides of 100, no multiple
    // of 8, and takes the C form.
    if (!allAligned(8, srcStride, dstStride, static_cast<const void*>(dst)) || w % 4) {
        if constexpr (sizeof(T) == 1)
            return orvStatus(orvFilterConvolveMxNu8C(kernel, m, n, shift, src, w, h, srcStride, dst, dstStride,
                                                     borderType, borderValue));
        else
            return orvStatus(orvFilterConvolveMxNu8s16C(kernel, m, n, shift, src, w, h, srcStride, dst, dstStride,
                                                        borderType, borderValue));
    }
    // One block: the bordered image (its rows long enough for the padded
    // kernel's zero taps), then the rotated kernel, rows of 4*ceil(M/4) taps.
    const uint64_t kpad = (uint64_t(m) + 3) / 4 * 4;
    // The pitch is the larger of what the border asks for and what the padded taps read. For w =
    // 104 and M = 7 the second is 111 rounded up to 112; the last window starts at column 103 and
    // its 8 taps end at 110.
    const uint64_t pitch = std::max(borderPitch(w, m), (uint64_t(w) + kpad - 1 + 7) & ~uint64_t(7));
    // n / 2 border rows go above and as many below, so h = 480 with N = 5 gives 484 rows. The taps
    // are int16, hence 2 * kpad * n bytes behind the image.
    const uint64_t rows = uint64_t(h) + 2 * (n / 2), image = pitch * rows, bytes = image + 2 * kpad * n;
    if (bytes > UINT32_MAX) return 5;
    ScopedBlock block(uint32_t(bytes), 8);
    if (!block) return 5;
    uint8_t* bordered = block.get();
    auto* rotated = reinterpret_cast<int16_t*>(bordered + image);
    // The border is written once, before a band starts. From then on the bands just read the
    // block, so they need no order among themselves.
    FilterMakeBorderu8(src, w, h, srcStride, bordered, uint32_t(pitch), m, n, borderType, borderValue);
    std::memset(rotated, 0, size_t(2 * kpad * n));
    // Reads the kernel from its last tap backwards. For M = 3 and N = 2, row 0 becomes kernel[5],
    // kernel[4], kernel[3], 0 and row 1 kernel[2], kernel[1], kernel[0], 0. Without the turn the
    // result would be a correlation.
    for (uint32_t r = 0; r < n; ++r)
        for (uint32_t c = 0; c < m; ++c) rotated[r * kpad + c] = kernel[size_t(n - 1 - r) * m + (m - 1 - c)];
    // Row b.first of the bordered image is the top of the window for output row b.first, because
    // the border rows shift the source down by n / 2. No further offset belongs here.
    auto band = [&](const Band& b) {
        if constexpr (sizeof(T) == 1)
            convMxNu8(bordered + size_t(b.first) * pitch, w, rotated, uint32_t(kpad), n, rowAt(dst, b.first, dstStride),
                      shift, uint32_t(pitch), b.count, dstStride);
        else
            convMxNs16(bordered + size_t(b.first) * pitch, w, rotated, uint32_t(kpad), n,
                       rowAt(dst, b.first, dstStride), shift, uint32_t(pitch), b.count, dstStride);
    };
    if (h <= 59) {
        runInline(h, band);
    } else {
        const uint32_t workers = poolWorkers();
        // Jobs come in multiples of the worker count: 1000 rows on 4 workers give 4 * 3 = 12 jobs
        // and a chunk of 84 rows, with 76 left for the last band. When h is below 80 rows per
        // worker, there is one job per worker.
        const uint32_t jobs = 80 * workers <= h ? workers * (h / (80 * workers)) : workers;
        runBands(corrPlan(h, (h + jobs - 1) / jobs), band);
    }
    return 0;
}

// ---- separable 16-bit correlation ----

void corrSepNxNBody(const char* name, const int16_t* knl, uint32_t n, const int16_t* src, uint32_t w, uint32_t h,
                    uint32_t srcStride, int16_t* tmp, int16_t* dst, uint32_t dstStride) {
    // Strides are in bytes. srcStride serves as the stride of tmp too, so the caller's tmp needs
    // room for h rows that far apart, even where its rows could be packed tighter.
    defaultStride(dstStride, w, 2);
    defaultStride(srcStride, w, 2);
    ORV_CHECK(uint64_t(dstStride) >= 2ull * w, name);
    ORV_CHECK(uint64_t(srcStride) >= 2ull * w, name);
    ORV_CHECK(h != 0, name);
    ORV_CHECK(w != 0, name);
    ORV_CHECK(knl, name);
    ORV_CHECK(n != 0, name);
    ORV_CHECK(src, name);
    ORV_CHECK(tmp, name);
    ORV_CHECK(dst, name);
    // The bands take odd sizes from 7 up that fit the image both ways, with srcStride a multiple
    // of 8. This test precedes the alignment repair below, so the C form gets the caller's tmp as
    // it is.
    if (n % 2 == 0 || n < 7 || n > w || n > h || !aligned(srcStride, 8)) {
        orvFilterCorrSepNxNs16C(knl, n, src, w, h, srcStride, tmp, dst, dstStride);
        return;
    }
    // A misaligned intermediate is replaced by the call's own.
    ScopedBlock own;
    // The replacement keeps the layout of tmp: 480 rows of 1280 bytes take 614400. own is declared
    // outside this block because the storage must last through both passes.
    if (!aligned(tmp, 8)) {
        const uint64_t bytes = uint64_t(h) * srcStride;
        if (bytes <= UINT32_MAX) own = ScopedBlock(uint32_t(bytes), 8);
        if (!own) {
            orv_err_printf(name, __LINE__);
            return;
        }
        tmp = reinterpret_cast<int16_t*>(own.get());
    }
    // Columns first. A row of tmp is computed from source rows and from no other row of tmp, so
    // the bands can run in any order.
    runBands(corrPlan(h, kCorrChunk), [&](const Band& b) {
        for (uint32_t y = b.first; y < b.first + b.count; ++y)
            corrSepColumnRow(knl, n, src, w, h, srcStride, y, rowAt(tmp, y, srcStride), true);
    });
    // Each output row reads just its own row of tmp. This pass starts after the first runBands has
    // returned, so no dst row is written while source rows are still being read.
    runBands(corrPlan(h, kCorrChunk), [&](const Band& b) {
        for (uint32_t y = b.first; y < b.first + b.count; ++y)
            corrSepRowRow(knl, n, rowAt(tmp, y, srcStride), w, rowAt(dst, y, dstStride), true);
    });
}

// The fixed-size bodies: selector 1 17, 2 15, 3 13, 4 11, anything else 9 taps.
void corrSepFixedBody(uint32_t selector, const int16_t* knl, const int16_t* src, uint32_t w, uint32_t h,
                      uint32_t srcStride, int16_t* tmp, int16_t* dst, uint32_t dstStride, int line) {
    // kNames and kSizes share one index. Moving an entry in one means moving it in the other and
    // changing the selector that the public functions pass.
    static const char* const kNames[] = {"orvFilterCorrSep9x9s16_v2", "orvFilterCorrSep17x17s16_v2",
                                         "orvFilterCorrSep15x15s16_v2", "orvFilterCorrSep13x13s16_v2",
                                         "orvFilterCorrSep11x11s16_v2"};
    static const uint32_t kSizes[] = {9, 17, 15, 13, 11};
    const uint32_t i = selector >= 1 && selector <= 4 ? selector : 0;
    ORV_LOG_RT_AT(kOrvLogFile, line, 1,
                  "%s:knl=%p, srcimg=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, tmpimg=%p, dstimg=%p, dstStride=%d",
                  kNames[i], static_cast<const void*>(knl), static_cast<const void*>(src), w, h, srcStride,
                  static_cast<void*>(tmp), static_cast<void*>(dst), dstStride);
    // Goes through the public NxN entry, so the call is traced a second time and gets that entry's
    // stride defaults, checks and path choice.
    orvFilterCorrSepNxNs16(knl, kSizes[i], src, w, h, srcStride, tmp, dst, dstStride);
}

// Serves the entries without stride arguments. It traces the call under their name, then hands on
// to the _v2 body, which traces its own.
void corrSepFixedV1(const char* name, uint32_t selector, const int16_t* knl, const int16_t* src, uint32_t w,
                    uint32_t h, int16_t* tmp, int16_t* dst, int line) {
    ORV_LOG_RT_AT(kOrvLogFile, line, 1, "%s:knl=%p, srcimg=%p, w=%d, h=%d, tmpimg=%p, dstimg=%p", name,
                  static_cast<const void*>(knl), static_cast<const void*>(src), w, h, static_cast<void*>(tmp),
                  static_cast<void*>(dst));
    // One packed stride for source, tmp and destination. It is a multiple of 8 just when w is a
    // multiple of 4: w = 100 gives 200 bytes and can reach the bands, w = 101 gives 202 and ends
    // in the C form.
    const uint32_t stride = rowBytes(w, 2);
    corrSepFixedBody(selector, knl, src, w, h, stride, tmp, dst, stride, line);
}

// ---- separable u8 correlation ----

// Row y of the row pass into t (the intermediate's row): the positions whose
// taps all lie inside the row by the window sums, the others (zero border)
// one by one.
void sepRowPass(const int8_t* k, uint32_t n, const uint8_t* srcRow, uint32_t w, int32_t s1, int16_t* t) {
    // For n = 5 and w = 10, hx is 2, inner0 is 2 and inner1 is 8, so columns 0, 1, 8 and 9 go
    // through edge. With n = 9 and w = 3 both bounds are 3 and the whole row does. The max keeps
    // inner1 from falling below inner0, so no column is missed or done twice.
    const int64_t hx = n / 2;
    const uint32_t inner0 = uint32_t(std::min<int64_t>(hx, w));
    const uint32_t inner1 = uint32_t(std::max<int64_t>(inner0, int64_t(w) - (int64_t(n) - 1 - hx)));
    auto edge = [&](uint32_t x) {
        // Unsigned, so that the additions cannot overflow as signed ones would. Skipping a tap
        // outside the row equals reading a zero pixel there.
        uint32_t sum = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const int64_t xx = int64_t(x) - hx + i;
            if (xx >= 0 && xx < int64_t(w)) sum += uint32_t(int32_t(k[i])) * srcRow[xx];
        }
        t[x] = int16_t(corrShift(sum, s1));
    };
    for (uint32_t x = 0; x < inner0; ++x) edge(x);
    // The first window starts at srcRow[0]: whenever this range is not empty, inner0 equals hx,
    // and the window of column hx begins at column 0.
    if (inner1 > inner0) windowU8(k, 1, 0, 1, 1, n, srcRow, 0, inner1 - inner0, WinFinish::Wrap16, s1, t + inner0);
    for (uint32_t x = inner1; x < w; ++x) edge(x);
}

// The column taps of output row y whose row lies inside the image: [k0, k1).
inline void sepColTaps(uint32_t n, uint32_t h, uint32_t y, int64_t& k0, int64_t& k1) {
    // For n = 5 and h = 100, row 0 gets taps 2 to 4 and row 99 taps 0 to 2. Tap n / 2 falls on row
    // y itself, so the range is not empty for y below h. Signed 64-bit arithmetic lets hy - y go
    // below zero before the clamp.
    const int64_t hy = n / 2;
    k0 = std::max<int64_t>(0, hy - y);
    k1 = std::min<int64_t>(n, int64_t(h) - y + hy);
}

// Output row y of the column pass: taps [k0, k1) over the intermediate rows
// y - n/2 + k0 .. y - n/2 + k1 - 1, the first at `first`, tStride bytes apart,
// their values within +-bound (0: any).
void sepColPass(const int8_t* k, int64_t k0, int64_t k1, const int16_t* first, uint32_t tStride, uint32_t w,
                int32_t s2, uint32_t bound, uint8_t* out) {
    // With no taps the sum is zero, and the row is filled with that zero after the same shift and
    // saturation.
    if (k1 <= k0) {
        std::memset(out, satU8(corrShift(0, s2)), w);
        return;
    }
    // The taps advance by k0 to stay in step with the rows: the row at first belongs to tap k0.
    windowSums(k + k0, 1, 1, 0, uint32_t(k1 - k0), 1, first, 2, tStride, w, WinFinish::U8, s2, out, bound);
}

// ---- separable u8-to-s16 convolution ----

// The interior of the exact 16-bit path (every intermediate and every row
// sum within 16 bits): per pair of output rows, the column pass into two
// intermediate rows of the worker's scratch, then the row pass into the
// interior columns, on the reservation's jobs under WMU locks. False when
// the scratch cannot be had (nothing computed then).
bool convSepInterior(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, const int16_t* rowKernel,
                     const int16_t* colKernel, uint32_t n, int16_t* dst, uint32_t dstStride) {
    const uint32_t r = n / 2;
    // No window fits, so the interior is empty. The answer is still true, which lets the caller go
    // on to the frame.
    if (h < n || w < n) return true;
    // The kernels flipped into tap tables: the column taps' low byte in all
    // four bytes, the row taps in both halves.
    std::vector<int32_t> colTable(n), rowTable(n);
    // A column tap of -2 becomes 0xFEFEFEFE and a row tap of 3 becomes 0x00030003. Keeping just
    // the low byte of a column tap depends on the caller, which sends taps outside -128..127 down
    // the 32-bit path.
    for (uint32_t t = 0; t < n; ++t) {
        colTable[t] = int32_t(uint32_t(uint8_t(colKernel[n - 1 - t])) * 0x01010101u);
        const uint32_t tap = uint16_t(rowKernel[n - 1 - t]);
        rowTable[t] = int32_t(tap << 16 | tap);
    }
    // Two rows of w int16 values, 4 * w bytes, rounded up to a multiple of 128: w = 100 gives 512.
    const uint64_t vBytes = (4ull * w + 127) / 128 * 128;
    if (vBytes * 16 > UINT32_MAX) return false;
    const WmuReservation res;
    BandPlan plan = poolPlan(kOrvLogFile, h - 2 * r, 20);
    // plan.info points into res, so the reservation has to outlive runBands. Without units the
    // plan keeps the job count and lock setting that poolPlan gave it.
    if (res.hasUnits()) {
        plan.jobs = res.jobs();
        plan.lock = Lock::Mode128Then64;
        plan.info = &res.info;
        plan.skipWithoutLock = true;
        plan.lockWarning = "Warning - WMU could not be locked. Worker bailing! lockresult=%d dptr->wmuInfo->numUnits=%d";
    }
    plan.scratchPerWorker = uint32_t(vBytes);
    const BandResult br = runBands(plan, [&](const Band& b) {
        auto* v = reinterpret_cast<int16_t*>(b.scratch);
        const uint32_t vStride = 2 * w;
        // The two scratch rows are reused for each pair, so the row pass must finish a pair before
        // the next column pass overwrites it. An odd count ends with rows = 1. Source row y - r is
        // the top of the window for output row y.
        for (uint32_t k = 0; k < b.count; k += 2) {
            const uint32_t y = r + b.first + k, rows = std::min(2u, b.count - k);
            convByRow16Vec(rowAt(src, y - r, srcStride), w, srcStride, n, colTable.data(), v, vStride, rows);
            convByCol16Vec(v, rowTable.data(), rowAt(dst, y, dstStride), n, vStride, w, dstStride, rows);
        }
    });
    // False makes the caller run the general filter over the whole region it was asked for.
    return br.ran;
}

}  // namespace

// Has no stride defaults and no checks. Callers must pass real strides, valid pointers and both
// image sides greater than N, since w - n is computed unsigned.
uint32_t orvFilterCorrNxNu8s16_internal(const int8_t* knl, uint32_t N, int32_t shift, const uint8_t* src,
                                        uint32_t width, uint32_t height, uint32_t srcStride, int16_t* dst,
                                        uint32_t dstStride) {
    return corrNxNInt("orvFilterCorrNxNu8s16_internal", knl, N, shift, src, width, height, srcStride, dst, dstStride);
}

}  // namespace orv

using namespace orv;

extern "C" {

// Square int8 kernel, u8 result. Both image sides must exceed N, otherwise the status is 3. shift
// arrives unsigned and is passed on as a signed value.
ORVIK_API orvStatus orvFilterCorrNxNu8(const int8_t* knl, uint32_t N, uint32_t shift, const uint8_t* srcImg,
                                       uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dstImg,
                                       uint32_t dstStride) {
    return corrNxNEntry("orvFilterCorrNxNu8", knl, N, shift, srcImg, srcWidth, srcHeight, srcStride, dstImg,
                        dstStride, __LINE__);
}

// The same for an int16 result. dstStride counts bytes, so zero becomes 2 * srcWidth and an odd
// stride is rounded down.
ORVIK_API orvStatus orvFilterCorrNxNu8s16(const int8_t* knl, uint32_t N, uint32_t shift, const uint8_t* srcImg,
                                          uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                          int16_t* dstImg, uint32_t dstStride) {
    return corrNxNEntry("orvFilterCorrNxNu8s16", knl, N, shift, srcImg, srcWidth, srcHeight, srcStride, dstImg,
                        dstStride, __LINE__);
}

// Has no C form to fall back on and allocates no kernel copy, so it sets no minimum of spare
// columns and no alignment; any size past the checks goes to the bands.
ORVIK_API orvStatus orvFilterCorrNxNu8f32(const float* knl, uint32_t N, const uint8_t* srcImg, uint32_t srcWidth,
                                          uint32_t srcHeight, uint32_t srcStride, float* dstImg, uint32_t dstStride) {
    static const char kName[] = "orvFilterCorrNxNu8f32";
    ORV_LOG_RT(1, "%s:knl=%p, N=%d, srcImg=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dstImg=%p, dstStride=%d",
               kName, static_cast<const void*>(knl), N, static_cast<const void*>(srcImg), srcWidth, srcHeight,
               srcStride, static_cast<void*>(dstImg), dstStride);
    defaultStride(srcStride, srcWidth, 1);
    defaultStride(dstStride, srcWidth, 4);
    if (!corrNxNChecks(kName, knl, N, srcImg, srcWidth, srcHeight, srcStride, dstImg, dstStride, 4)) return 3;
    // The float routines take the caller's taps directly, so there is no padded kernel to pass,
    // and the shift of 0 goes unused.
    corrDriver<float, float>(knl, nullptr, N, 0, srcImg, srcWidth, srcHeight, srcStride, dstImg, dstStride);
    return 0;
}

// The type of dst selects the u8 branch in convolveEntry and an element size of 1 for its strides.
ORVIK_API orvStatus orvFilterConvolveMxNu8(const int16_t* kernel, uint32_t M, uint32_t N, int32_t shift,
                                           const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                           orvBorderType borderType, uint32_t borderValue) {
    return convolveEntry("orvFilterConvolveMxNu8", kernel, M, N, shift, src, srcWidth, srcHeight, srcStride, dst,
                         dstStride, borderType, borderValue, __LINE__);
}

// An int16 dst selects the other branch. dstStride is in bytes, so 640 pixels need at least 1280.
ORVIK_API orvStatus orvFilterConvolveMxNu8s16(const int16_t* kernel, uint32_t M, uint32_t N, int32_t shift,
                                              const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                              uint32_t srcStride, int16_t* dst, uint32_t dstStride,
                                              orvBorderType borderType, uint32_t borderValue) {
    return convolveEntry("orvFilterConvolveMxNu8s16", kernel, M, N, shift, src, srcWidth, srcHeight, srcStride, dst,
                         dstStride, borderType, borderValue, __LINE__);
}

// Returns no status: after a failed check or allocation the call just ends, and the caller cannot
// tell this from its return.
ORVIK_API void orvFilterCorrSepNxNs16(const int16_t* knl, uint32_t knl_n, const int16_t* srcimg, uint32_t w,
                                      uint32_t h, uint32_t srcStride, int16_t* tmpimg, int16_t* dstimg,
                                      uint32_t dstStride) {
    static const char kName[] = "orvFilterCorrSepNxNs16";
    ORV_LOG_RT(1, "%s:knl=%p, knl_n=%d, srcimg=%p, w=%d, h=%d, srcStride=%d, tmpimg=%p, dstimg=%p", kName,
               static_cast<const void*>(knl), knl_n, static_cast<const void*>(srcimg), w, h, srcStride,
               static_cast<void*>(tmpimg), static_cast<void*>(dstimg));
    ORV_LOG_RT(1, "%s:dstStride=%d", kName, dstStride);
    corrSepNxNBody(kName, knl, knl_n, srcimg, w, h, srcStride, tmpimg, dstimg, dstStride);
}

// The first argument passed here and in the sizes below is an index into the tables of
// corrSepFixedBody, not a tap count: 0 is 9 taps, 4 is 11, 3 is 13, 2 is 15 and 1 is 17.
ORVIK_API void orvFilterCorrSep9x9s16_v2(const int16_t* knl, const int16_t* srcimg, uint32_t srcWidth,
                                         uint32_t srcHeight, uint32_t srcStride, int16_t* tmpimg, int16_t* dstimg,
                                         uint32_t dstStride) {
    corrSepFixedBody(0, knl, srcimg, srcWidth, srcHeight, srcStride, tmpimg, dstimg, dstStride, __LINE__);
}
ORVIK_API void orvFilterCorrSep11x11s16_v2(const int16_t* knl, const int16_t* srcimg, uint32_t srcWidth,
                                           uint32_t srcHeight, uint32_t srcStride, int16_t* tmpimg,
                                           int16_t* dstimg, uint32_t dstStride) {
    corrSepFixedBody(4, knl, srcimg, srcWidth, srcHeight, srcStride, tmpimg, dstimg, dstStride, __LINE__);
}
ORVIK_API void orvFilterCorrSep13x13s16_v2(const int16_t* knl, const int16_t* srcimg, uint32_t srcWidth,
                                           uint32_t srcHeight, uint32_t srcStride, int16_t* tmpimg,
                                           int16_t* dstimg, uint32_t dstStride) {
    corrSepFixedBody(3, knl, srcimg, srcWidth, srcHeight, srcStride, tmpimg, dstimg, dstStride, __LINE__);
}
ORVIK_API void orvFilterCorrSep15x15s16_v2(const int16_t* knl, const int16_t* srcimg, uint32_t srcWidth,
                                           uint32_t srcHeight, uint32_t srcStride, int16_t* tmpimg,
                                           int16_t* dstimg, uint32_t dstStride) {
    corrSepFixedBody(2, knl, srcimg, srcWidth, srcHeight, srcStride, tmpimg, dstimg, dstStride, __LINE__);
}
ORVIK_API void orvFilterCorrSep17x17s16_v2(const int16_t* knl, const int16_t* srcimg, uint32_t srcWidth,
                                           uint32_t srcHeight, uint32_t srcStride, int16_t* tmpimg,
                                           int16_t* dstimg, uint32_t dstStride) {
    corrSepFixedBody(1, knl, srcimg, srcWidth, srcHeight, srcStride, tmpimg, dstimg, dstStride, __LINE__);
}
// In this and the other forms without strides, rows are packed int16, so tmpimg needs 2 * w * h
// bytes.
ORVIK_API void orvFilterCorrSep9x9s16(const int16_t* knl, const int16_t* srcimg, uint32_t w, uint32_t h,
                                      int16_t* tmpimg, int16_t* dstimg) {
    corrSepFixedV1("orvFilterCorrSep9x9s16", 0, knl, srcimg, w, h, tmpimg, dstimg, __LINE__);
}
ORVIK_API void orvFilterCorrSep11x11s16(const int16_t* knl, const int16_t* srcimg, uint32_t w, uint32_t h,
                                        int16_t* tmpimg, int16_t* dstimg) {
    corrSepFixedV1("orvFilterCorrSep11x11s16", 4, knl, srcimg, w, h, tmpimg, dstimg, __LINE__);
}
ORVIK_API void orvFilterCorrSep13x13s16(const int16_t* knl, const int16_t* srcimg, uint32_t w, uint32_t h,
                                        int16_t* tmpimg, int16_t* dstimg) {
    corrSepFixedV1("orvFilterCorrSep13x13s16", 3, knl, srcimg, w, h, tmpimg, dstimg, __LINE__);
}
ORVIK_API void orvFilterCorrSep15x15s16(const int16_t* knl, const int16_t* srcimg, uint32_t w, uint32_t h,
                                        int16_t* tmpimg, int16_t* dstimg) {
    corrSepFixedV1("orvFilterCorrSep15x15s16", 2, knl, srcimg, w, h, tmpimg, dstimg, __LINE__);
}
ORVIK_API void orvFilterCorrSep17x17s16(const int16_t* knl, const int16_t* srcimg, uint32_t w, uint32_t h,
                                        int16_t* tmpimg, int16_t* dstimg) {
    corrSepFixedV1("orvFilterCorrSep17x17s16", 1, knl, srcimg, w, h, tmpimg, dstimg, __LINE__);
}

ORVIK_API void orvFilterCorr3x3s8(const int8_t* mask, const uint8_t* srcImg, uint32_t width, uint32_t height,
                                  uint8_t* dstImg) {
    static const char kName[] = "orvFilterCorr3x3s8";
    ORV_LOG_RT(1, "%s:mask=%p, srcImg=%p, width=%d, height=%d, dstImg=%p", kName, static_cast<const void*>(mask),
               static_cast<const void*>(srcImg), width, height, static_cast<void*>(dstImg));
    ORV_CHECK(height && width && mask && srcImg && dstImg, kName);
    // The width serves as both strides. The call repeats the checks and adds the one on a height
    // of at least 3.
    orvFilterCorr3x3s8_v2(mask, srcImg, width, height, width, dstImg, width);
}

ORVIK_API void orvFilterCorr3x3s8_v2(const int8_t* knl, const uint8_t* srcImg, uint32_t srcWidth,
                                     uint32_t srcHeight, uint32_t srcStride, uint8_t* dstImg, uint32_t dstStride) {
    static const char kName[] = "orvFilterCorr3x3s8_v2";
    ORV_LOG_RT(1, "%s:knl=%p, srcImg=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dstImg=%p, dstStride=%d", kName,
               static_cast<const void*>(knl), static_cast<const void*>(srcImg), srcWidth, srcHeight, srcStride,
               static_cast<void*>(dstImg), dstStride);
    defaultStride(srcStride, srcWidth, 1);
    defaultStride(dstStride, srcWidth, 1);
    ORV_CHECK(srcStride >= srcWidth, kName);
    ORV_CHECK(srcHeight != 0, kName);
    ORV_CHECK(srcWidth != 0, kName);
    ORV_CHECK(knl, kName);
    ORV_CHECK(srcImg, kName);
    ORV_CHECK(dstImg, kName);
    // Keeps srcHeight - 2 below at 1 or more; a smaller height would wrap or leave no row with
    // neighbours on both sides.
    ORV_CHECK(srcHeight >= 3, kName);
    ORV_CHECK(dstStride >= srcWidth, kName);
    // From 128 pixels up, any width and alignment goes to the bands. Below that, an even width
    // with srcImg and srcStride multiples of 4 does too, but on the scalar kernel, as the WMU is
    // reserved for the wider images.
    if (srcWidth < 128 && (srcWidth % 2 || !allAligned(4, srcImg, srcStride))) {
        orvFilterCorr3x3s8_v2C(knl, srcImg, srcWidth, srcHeight, srcStride, dstImg, dstStride);
        return;
    }
    // Each group of 8 holds one row of taps twice, at 0 to 2 and at 5 to 7: taps 1, 2, 3 become 1,
    // 2, 3, 0, 0, 1, 2, 3. The table lives on this stack frame, so the bands must be done before
    // the function returns.
    int8_t table[24];
    for (int r = 0; r < 3; ++r) {
        const int8_t* k = knl + 3 * r;
        const int8_t row[8] = {k[0], k[1], k[2], 0, 0, k[0], k[1], k[2]};
        std::memcpy(table + 8 * r, row, 8);
    }
    const WmuReservation res;
    const bool wmu = srcWidth >= 128 && res.hasUnits();
    const uint32_t rows = srcHeight - 2;
    BandPlan plan = poolPlan(kOrvLogFile, rows, k3x3Chunk);
    // Up to 40 output rows make a single job; above that the reservation sets the number. Without
    // the WMU the job count of poolPlan stands.
    if (wmu) plan.jobs = rows <= k3x3Chunk ? 1 : res.jobs();
    runBands(plan, [&](const Band& b) {
        // The WMU is locked and released per chunk; without it, the
        // scalar-unit kernel.
        int vlen = -1;
        if (wmu) {
            // The second request is made when the first fails. If both fail, this chunk alone
            // takes the scalar path, so chunks of one image may differ in the kernel that computes
            // them.
            vlen = karvo_wmu_lock(2, 0);
            if (vlen < 0) vlen = karvo_wmu_lock(1, 0);
            if (vlen < 0)
                ORV_LOG(3, "Warning - This thread with thread-ID = %d, couldn't lock WMU context! Using Scalar Code.",
                        b.worker);
        }
        // Band row 0 is image row 1, because rows 0 and srcHeight - 1 have no full 3x3 window.
        const uint32_t y0 = 1 + b.first;
        if (vlen > 0) {
            for (uint32_t k = 0; k < b.count; k += 2) {
                const uint32_t y = y0 + k, n = std::min(2u, b.count - k);
                corr3x3RowsVec(rowAt(srcImg, y, srcStride), srcStride, rowAt(dstImg, y, dstStride), dstStride, srcWidth,
                               table, n);
            }
            // Gives back the lock taken for this chunk. It has to come before the return, since
            // the next chunk locks afresh.
            karvo_wmu_unlock();
            return;
        }
        // corr_3x3 works on column pairs, with count one less than their number. For width 131,
        // count is 63, columns 1 to 128 are done and last is 129, which is below 130, so the tail
        // handles it as the middle of a 3-pixel strip starting at column 128. For width 130, last
        // is 129 as well, the image's edge column, and there is no tail.
        const uint32_t count = ((srcWidth - 2) >> 1) - 1, last = 2 * (count + 1) + 1;
        for (uint32_t y = y0; y < y0 + b.count; ++y) {
            uint8_t* d = rowAt(dstImg, y, dstStride);
            corr_3x3(rowAt(srcImg, y - 1, srcStride), rowAt(srcImg, y, srcStride), rowAt(srcImg, y + 1, srcStride),
                     d + 1, table, count);
            // An odd width leaves its last interior column to the vector pass's tail.
            if (last < srcWidth - 1)
                corr3x3RowsVec(rowAt(srcImg, y, srcStride) + last - 1, srcStride, d + last - 1, dstStride,
                               srcWidth - last + 1, table, 1);
        }
    });
}

ORVIK_API orvStatus orvFilterCorrSepMxNu8(const int8_t* kernelX_in, uint32_t knlSizeX_in, const int8_t* kernelY_in,
                                          uint32_t knlSizeY_in, uint32_t shift, const uint8_t* srcImg,
                                          uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                          uint8_t* dstImg, uint32_t dstStride) {
    static const char kName[] = "orvFilterCorrSepMxNu8";
    ORV_LOG_RT(1, "%s:kernelX_in=%p, knlSizeX_in=%d, kernelY_in=%p, knlSizeY_in=%d, shift=%d, srcImg=%p, "
                  "srcWidth=%d, srcHeight=%d",
               kName, static_cast<const void*>(kernelX_in), knlSizeX_in, static_cast<const void*>(kernelY_in),
               knlSizeY_in, shift, static_cast<const void*>(srcImg), srcWidth, srcHeight);
    ORV_LOG_RT(1, "%s:srcStride=%d, dstImg=%p, dstStride=%d", kName, srcStride, static_cast<void*>(dstImg), dstStride);
    if (!dstStride) dstStride = srcWidth;
    if (!srcStride) srcStride = srcWidth;
    ORV_CHECK(srcWidth <= dstStride, kName, 3);
    ORV_CHECK(srcWidth <= srcStride, kName, 3);
    // Caps s1 below at 5. The column kernel has no such limit, only the limit of memory.
    ORV_CHECK(knlSizeX_in <= 32, kName, 3);
    ORV_CHECK(knlSizeY_in != 0, kName, 3);
    ORV_CHECK(kernelY_in, kName, 3);
    ORV_CHECK(knlSizeX_in != 0, kName, 3);
    ORV_CHECK(kernelX_in, kName, 3);
    ORV_CHECK(srcHeight != 0, kName, 3);
    ORV_CHECK(srcWidth != 0, kName, 3);
    ORV_CHECK(srcImg, kName, 3);
    ORV_CHECK(dstImg, kName, 3);
    // s1 = ceil(log2 knlSizeX), s2 = 2*shift - s1.
    int32_t s1 = 0;
    while ((1u << s1) < knlSizeX_in) ++s1;
    // For 5 row taps and a shift of 6, s1 is 3 and s2 is 9, together twice the shift. There are at
    // most 2^s1 row taps, so a row sum after its shift stays within 255 * 128 = 32640 and fits the
    // 16-bit intermediate.
    const int32_t s2 = int32_t(2u * shift) - s1;
    // The kernels padded to whole words of taps (the zero taps change
    // nothing), and the 16-bit intermediate.
    const uint32_t px = (knlSizeX_in + 3) / 4 * 4;
    const uint64_t py = (uint64_t(knlSizeY_in) + 3) / 4 * 4, tBytes = 2ull * srcWidth * srcHeight;
    ScopedBlock kx(px, 4), ky(py <= UINT32_MAX ? uint32_t(py) : 0, 4), tb;
    // The size of the whole intermediate is tested before the path is chosen, so an image too
    // large for it is refused even where the ring would need far less.
    if (!kx || !ky || tBytes > UINT32_MAX) {
        orv_err_printf(kName, __LINE__);
        return 5;
    }
    auto* kX = reinterpret_cast<int8_t*>(kx.get());
    auto* kY = reinterpret_cast<int8_t*>(ky.get());
    std::memset(kX, 0, px);
    std::memset(kY, 0, size_t(py));
    std::memcpy(kX, kernelX_in, knlSizeX_in);
    std::memcpy(kY, kernelY_in, knlSizeY_in);
    const uint32_t tStride = 2 * srcWidth;
    const int64_t hy = knlSizeY_in / 2;
    // The intermediate's values lie within +-tBound: a row sum lies between
    // -255 times the negative row taps' magnitudes and 255 times the
    // positive ones, and the rounding shift keeps the order.
    int32_t pos = 0, neg = 0;
    // Taps -1, 2, 6, 2, -1 give pos = 10, neg = 2 and s1 = 3: the upper end is 2550 / 8, rounded
    // to 319, the lower one 510 / 8, rounded to 64, and tBound is 319. Widening before abs makes a
    // tap of -128 count as 128.
    for (uint32_t i = 0; i < knlSizeX_in; ++i) (kernelX_in[i] > 0 ? pos : neg) += std::abs(int32_t(kernelX_in[i]));
    const uint32_t tBound = uint32_t(std::max(corrShift(uint32_t(255 * pos), s1), -corrShift(uint32_t(-255 * neg), s1)));
    auto rowPass = [&](uint32_t y, int16_t* out) {
        sepRowPass(kX, knlSizeX_in, rowAt(srcImg, y, srcStride), srcWidth, s1, out);
    };
    const uint32_t jobs = poolWorkers();
    // For 1080 rows, 4 workers and 7 column taps, the rings hold 4 * 14 = 56 rows against 1080, so
    // the ring path is taken.
    if (srcHeight >= 40 && 2ull * jobs * knlSizeY_in <= srcHeight) {
        // Both passes per band: the intermediate rows the band's output rows
        // use, computed once each into a ring of N slots in the worker's
        // scratch, every row stored twice (slots r mod N and r mod N + N) so
        // that the N rows of any window lie at consecutive slots. Taken while
        // the workers' rings together are no larger than the whole
        // intermediate; past that, the two passes over the whole of it.
        const uint32_t slots = knlSizeY_in;
        // Two bands per worker: each computes N - 1 intermediate rows of its
        // neighbours' again.
        const uint32_t chunk = uint32_t((uint64_t(srcHeight) + 2 * jobs - 1) / (2 * jobs));
        // With 1080 rows and 4 workers, chunk is 135, which makes 8 bands. A single worker gets
        // the whole height as one band, so no intermediate row is computed twice.
        BandPlan plan = corrPlan(srcHeight, jobs == 1 ? srcHeight : std::max(kSepChunk, chunk));
        // Room for 2 * N intermediate rows, rounded up to 128 bytes: 7 taps at width 640 need 14 *
        // 1280 = 17920, already a multiple.
        plan.scratchPerWorker = uint32_t((2ull * slots * tStride + 127) / 128 * 128);
        const BandResult r = runBands(plan, [&](const Band& b) {
            auto* ring = reinterpret_cast<int16_t*>(b.scratch);
            // With N = 7, row 9 sits in slots 2 and 9. The window of rows 9 to 15 then lies in
            // slots 2 to 8, with rows 14 and 15 read from their second copies in slots 7 and 8.
            auto slot = [&](int64_t row, uint32_t copy) { return rowAt(ring, uint32_t(row % slots + copy * slots), tStride); };
            // The first intermediate row that the band's first output row uses, clipped at the top
            // of the image. A band starts with nothing in its ring, whatever band used the scratch
            // before.
            int64_t next = std::max<int64_t>(0, int64_t(b.first) - hy);
            for (uint32_t y = b.first; y < b.first + b.count; ++y) {
                int64_t k0, k1;
                sepColTaps(knlSizeY_in, srcHeight, y, k0, k1);
                // Fills the ring up to the last row the window needs: several rows for the band's
                // first output row, then one per output row, and none once the window passes the
                // bottom. A new row replaces the one N rows earlier, which has just left the
                // window.
                for (; next < int64_t(y) - hy + k1; ++next) {
                    rowPass(uint32_t(next), slot(next, 0));
                    std::memcpy(slot(next, 1), slot(next, 0), size_t(tStride));
                }
                // Starting in the first copy is enough: the slot is at most N - 1 and the window
                // has at most N rows, so it ends by slot 2 * N - 2.
                sepColPass(kY, k0, k1, slot(int64_t(y) - hy + k0, 0), tStride, srcWidth, s2, tBound,
                           rowAt(dstImg, y, dstStride));
            }
        });
        if (!r.ran) {
            orv_err_printf(kName, __LINE__);
            return 5;
        }
        return 0;
    }
    // Allocated this late so that the ring path does without it.
    tb = ScopedBlock(uint32_t(tBytes), 8);
    if (!tb) {
        orv_err_printf(kName, __LINE__);
        return 5;
    }
    auto* t = reinterpret_cast<int16_t*>(tb.get());
    auto rowBand = [&](const Band& b) {
        for (uint32_t y = b.first; y < b.first + b.count; ++y) rowPass(y, rowAt(t, y, tStride));
    };
    auto colBand = [&](const Band& b) {
        for (uint32_t y = b.first; y < b.first + b.count; ++y) {
            int64_t k0, k1;
            sepColTaps(knlSizeY_in, srcHeight, y, k0, k1);
            // The row index cannot be negative, because k0 grows by as many rows as are cut off at
            // the top: y = 1 with hy = 3 gives k0 = 2 and row 0.
            sepColPass(kY, k0, k1, rowAt(t, uint32_t(int64_t(y) - hy + k0), tStride), tStride,
                       srcWidth, s2, tBound, rowAt(dstImg, y, dstStride));
        }
    };
    // The column pass starts when the whole intermediate is written.
    if (srcHeight <= 39) {
        // Fewer than 40 rows would fill less than one chunk, so both passes run on the caller's
        // thread.
        runInline(srcHeight, rowBand);
        runInline(srcHeight, colBand);
    } else {
        runBands(corrPlan(srcHeight, kSepChunk), rowBand);
        runBands(corrPlan(srcHeight, kSepChunk), colBand);
    }
    return 0;
}

// Convolves src1 with src2 where src2 lies fully inside, giving exact products summed into 32
// bits, with no shift or saturation.
ORVIK_API void orvConvValids16(const int16_t* src1, uint32_t src1Width, uint32_t src1Height, uint32_t src1Stride,
                               const int16_t* src2, uint32_t src2Width, uint32_t src2Height, uint32_t src2Stride,
                               int32_t* dst, uint32_t dstStride) {
    static const char kName[] = "orvConvValids16";
    ORV_LOG_RT(1, "%s:src1=%p, src1Width=%d, src1Height=%d, src1Stride=%d, src2=%p, src2Width=%d, src2Height=%d, "
                  "src2Stride=%d",
               kName, static_cast<const void*>(src1), src1Width, src1Height, src1Stride, static_cast<const void*>(src2),
               src2Width, src2Height, src2Stride);
    ORV_LOG_RT(1, "%s:dst=%p, dstStride=%d", kName, static_cast<void*>(dst), dstStride);
    ORV_CHECK(src1, kName);
    ORV_CHECK(src1Width != 0, kName);
    ORV_CHECK(src1Height != 0, kName);
    ORV_CHECK(src2Width <= src1Width, kName);
    ORV_CHECK(src2Height != 0, kName);
    ORV_CHECK(src2Width != 0, kName);
    ORV_CHECK(src2, kName);
    defaultStride(src1Stride, src1Width, 2);
    ORV_CHECK(uint64_t(src1Stride) >= 2ull * src1Width, kName);
    defaultStride(src2Stride, src2Width, 2);
    ORV_CHECK(uint64_t(src2Stride) >= 2ull * src2Width, kName);
    ORV_CHECK(src2Height <= src1Height, kName);
    ORV_CHECK(dst, kName);
    // The size checks above keep both differences from wrapping: a 10 by 8 image with a 3 by 3
    // kernel gives 8 by 6. The default for dstStride depends on outW, so it has to wait until
    // here.
    const uint32_t outW = src1Width - src2Width + 1, outH = src1Height - src2Height + 1;
    defaultStride(dstStride, outW, 4);
    ORV_CHECK(uint64_t(dstStride) >= 4ull * outW, kName);
    // Plain loops: output rows [y0, y1) of columns [x0, outW).
    auto plain = [&](uint32_t y0, uint32_t y1, uint32_t x0) {
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < outW; ++x) {
                // Sums wrap modulo 2^32: four products of -32768 by -32768 add up to 2^32 and
                // leave 0. Unsigned arithmetic makes this well defined.
                uint32_t sum = 0;
                for (uint32_t i = 0; i < src2Height; ++i) {
                    const int16_t* a = rowAt(src1, y + i, src1Stride) + x;
                    // Kernel rows are taken from the last upwards and, in the loop below, columns
                    // from the last backwards, which makes this a convolution without a turned
                    // copy.
                    const int16_t* k = rowAt(src2, src2Height - 1 - i, src2Stride);
                    for (uint32_t j = 0; j < src2Width; ++j)
                        sum += uint32_t(int32_t(a[j])) * uint32_t(int32_t(k[src2Width - 1 - j]));
                }
                rowAt(dst, y, dstStride)[x] = int32_t(sum);
            }
    };
    // One row cannot form a pair for ConvValids16, so it is done here without the pool.
    if (outH == 1) {
        plain(0, 1, 0);
        return;
    }
    runBands(corrPlan(outH, kValidChunk), [&](const Band& b) {
        // With 5 rows and outW = 10, pairs is 4 and cols is 8: ConvValids16 takes the 4 rows, the
        // first plain call their columns 8 and 9, and the second the whole fifth row. Below 4
        // columns, cols is 0 and the plain loops do it all.
        const uint32_t pairs = b.count / 2 * 2, cols = outW >= 4 ? outW / 4 * 4 : 0;
        if (cols && pairs)
            ConvValids16(rowAt(src1, b.first, src1Stride), src1Width, src1Stride, src2, src2Width, src2Height,
                         src2Stride, rowAt(dst, b.first, dstStride), dstStride, outW, pairs);
        plain(b.first, b.first + pairs, cols);
        plain(b.first + pairs, b.first + b.count, 0);
    });
}

// Separable convolution of u8 into int16, with equal odd kernel sizes. It measures the kernels,
// picks the narrowest arithmetic that holds the values, and writes the interior, the frame or both
// as region says.
ORVIK_API orvStatus orvFilterConvSepMxNs16(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, const int16_t* rowKernel, uint32_t rowKernelSize,
                                           uint32_t rowMode, const int16_t* colKernel, uint32_t colKernelSize,
                                           uint32_t colMode, int16_t* dst, uint32_t dstStride,
                                           orvBorderType borderType, int32_t borderValue, uint32_t region) {
    static const char kName[] = "orvFilterConvSepMxNs16";
    ORV_CHECK(src, kName, 3);
    ORV_CHECK(srcWidth != 0, kName, 3);
    ORV_CHECK(srcHeight != 0, kName, 3);
    ORV_CHECK(colKernelSize == rowKernelSize, kName, 3);
    ORV_CHECK(rowKernelSize % 2 == 1, kName, 3);
    ORV_CHECK(srcWidth <= srcStride, kName, 3);
    ORV_CHECK(dst, kName, 3);
    // There are no packed defaults here: a zero stride fails the width checks, as the width is at
    // least 1.
    dstStride = wholeElements(dstStride, 2);
    ORV_CHECK(2ull * srcWidth <= dstStride, kName, 3);
    ORV_CHECK(rowKernel && colKernel, kName, 3);
    // An undefined border leaves the frame without values to compute, so a request for the frame
    // alone succeeds with dst untouched.
    if (borderType == ORV_BORDER_UNDEFINED && region == ORV_SEP_REGION_FRAME) return 0;
    if (region > ORV_SEP_REGION_INTERIOR) return 0;
    const SepGains g = sepGains(rowKernel, rowKernelSize, colKernel, colKernelSize);
    // A column tap outside -128..127 cannot take the 16-bit column pass's
    // 8-bit taps: the 32-bit path.
    bool byteTaps = true;
    for (uint32_t i = 0; i < colKernelSize; ++i) byteTaps = byteTaps && colKernel[i] >= -128 && colKernel[i] <= 127;
    // Three cases follow: exact 16-bit, 16-bit with a saturating row pass, and 32-bit. wide
    // implies saturate, so a column tap of 200 sets both.
    const bool wide = !sepIntermediate16(g) || !byteTaps, saturate = wide || !sepRowExact16(g);
    // What each path reads of the modes and when it looks at the border
    // type, checked before anything is written.
    const bool badBorder = borderType != ORV_BORDER_UNDEFINED && borderType != ORV_BORDER_CONSTANT &&
                           borderType != ORV_BORDER_REPLICATE;
    uint32_t rowType = rowMode, colType = colMode;
    // The 16-bit cases replace the caller's column mode by the general one, and the exact case the
    // row mode too, so sepCheckShapes does not refuse a mode that the chosen path ignores.
    if (!wide) {
        colType = ORV_SEP_GENERAL;
        if (!saturate) rowType = ORV_SEP_GENERAL;
        if (saturate && badBorder) return 3;
    }
    // Has to precede convSepInterior, which writes dst; a refusal after that would leave a
    // half-written image.
    if (sepCheckShapes(borderType, rowType, colType, region)) return 3;
    // The exact path's interior by the vector passes on the pool, then its
    // frame; the other paths (and the exact one without scratch) whole.
    if (!saturate && region != ORV_SEP_REGION_FRAME &&
        convSepInterior(src, srcWidth, srcHeight, srcStride, rowKernel, colKernel, colKernelSize, dst, dstStride)) {
        if (region == ORV_SEP_REGION_INTERIOR) return 0;
        // The interior is done, so the run below is narrowed to the frame. When convSepInterior
        // returned false, region is unchanged and the run below covers all of it.
        region = ORV_SEP_REGION_FRAME;
    }
    return orvStatus(sepFilterRun(src, srcWidth, srcHeight, srcStride, rowKernel, rowKernelSize, rowType, colKernel,
                                  colKernelSize, colType, dst, dstStride, borderType, uint32_t(borderValue), region,
                                  wide, saturate));
}

}  // extern "C"
