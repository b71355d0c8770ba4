// FAST corners: the scalar-unit detector (staging, band drivers, row
// detectors, pretest, mask and full-test kernels), the suppression kernels,
// the C forms of the vector kernels and the kernels no function calls.
#include <algorithm>
#include <cstring>
#include <vector>

#include "features/fast/fast.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "wrapheap.h"

// Finds FAST corners in 8-bit images and thins them by non-maximum suppression. fastScalarDetect
// stages the source into a form that splits into whole 8-column groups, and a band driver then
// runs detectRows, directly for low images and on the worker pool for taller ones. For a row,
// detectRows gathers candidate bits, clears border and masked columns and turns the bits left into
// records. The driver joins the records in band order, so corners come out by row and then by
// column, which is the order the suppression functions rely on. The remaining kernels work on
// single rows, some with bit layouts that are not in column order.
ORV_LOG_FILE("orvikFastZ");

namespace orv {

// Looks for the one power of two that relates mask and image exactly in both directions. A 160x120
// mask on a 640x480 image gives s = 2, a 1280x960 mask gives s = -1, and a 320-wide mask on a
// 641-wide image fits nothing. The shifts are done in 64 bits so that a large size cannot wrap
// into a false match; s is left alone on failure.
bool fastMaskScale(uint32_t width, uint32_t height, uint32_t maskWidth, uint32_t maskHeight, int32_t& s) {
    static constexpr int32_t kOrder[] = {0, -1, 1, -2, 2, -3, 3};
    for (int32_t c : kOrder) {
        const bool fits = c >= 0 ? (uint64_t(maskWidth) << c) == width && (uint64_t(maskHeight) << c) == height
                                 : uint64_t(maskWidth) == (uint64_t(width) << -c) &&
                                       uint64_t(maskHeight) == (uint64_t(height) << -c);
        if (fits) {
            s = c;
            return true;
        }
    }
    return false;
}

void fastCoarseRangeC(const uint8_t* rowPtr, uint32_t nCols, uint32_t stride, uint32_t barrier, uint8_t* maskOut,
                     uint32_t lo, uint32_t hi) {
    const int t = barrier & 0xFF;
    // Only whole groups of 8 columns are written, so a remainder of nCols % 8 columns gets no mask
    // byte.
    for (uint32_t k = 0; k < nCols / 8; ++k) {
        uint8_t byte = 0;
        for (uint32_t j = 0; j < 8; ++j) {
            const uint32_t col = 8 * k + j;
            // The range is tested before the pixel, so columns outside [lo, hi) read nothing from
            // the image and leave a 0 bit.
            if (col >= lo && col < hi) byte |= uint8_t(fastCoarsePixel(rowPtr + col, stride, t)) << j;
        }
        maskOut[k] = byte;
    }
}

// Writes one bit per centre in an interleaved layout: 1024 centres share 128 bytes, and centres
// 128 apart share a byte. Centre i = 1300 lands in byte 128 + 20 = 148, bit 2. fast9_coord
// reverses exactly this mapping, so the two must change together.
void fastDetectRowC(const uint8_t* rowPtr, uint32_t width, uint32_t stride, uint32_t barrier, uint8_t* maskOut,
                    uint32_t b, int n) {
    const uint32_t colStart = fastVectorColStart(b), span = width - b - 3 - colStart;
    const uint32_t groups = (span + 1023) / 1024;
    std::memset(maskOut, 0, size_t(groups) * 128);
    const int t = barrier & 0xFF;
    // The centre sits at rowPtr + 3 + i, so these bounds cover the offsets from b - colStart up
    // to, but not including, width - b - colStart. Bits outside them stay 0 from the clearing
    // above.
    for (uint32_t i = (b - 3) - colStart; i < span; ++i)
        if (fastIsCorner(rowPtr + 3 + i, stride, t, n)) maskOut[(i / 1024) * 128 + i % 128] |= uint8_t(1u << (i / 128 % 8));
}

namespace {

// The working record of the drivers inside the library: 32-bit coordinates,
// so images of any width and bands of any height keep their corners.
struct WideRec {
    uint32_t x, y, strength;
};

// Stores a corner in either record type. The fastCornerRec form keeps only the low 16 bits of the
// coordinates and the low 8 of the strength, which is why the band drivers use WideRec.
template <class Rec>
void putRec(Rec* r, uint32_t x, uint32_t y, int strength) {
    if constexpr (std::is_same_v<Rec, fastCornerRec>) {
        r->x = uint16_t(x);
        r->y = uint16_t(y);
        r->strength = uint8_t(strength);
    } else {
        r->x = x;
        r->y = y;
        r->strength = uint32_t(strength);
    }
}

// V5 takes a strength handed in by the caller or asks fastCornerStrength for it; Arcs computes the
// strength of each candidate itself and compares it with the barrier.
enum class Fine { V5, Arcs };

// Turns candidate bits into records, lowest column first, until the words or the room run out. The
// second result is the column to resume from, a multiple of 32 that can lie past nCols once all
// words are done. The caller passes bits, pixels and strengths advanced by that amount and calls
// again.
template <class Rec>
fastFineResult fineKernel(int n, Fine form, const uint8_t* rowPtr, uint32_t nCols, uint32_t stride,
                          uint32_t barrier, const uint32_t* bits, Rec* records, uint32_t room, uint32_t x0,
                          uint32_t y, const uint8_t* strengths = nullptr) {
    const int t = barrier & 0xFF;
    const uint32_t nWords = (nCols + 31) / 32;
    uint32_t written = 0, w = 0;
    for (; w < nWords; ++w) {
        uint32_t word = bits[w];
        // Bits past nCols in a partly used last word are not candidates: with nCols = 40, only the
        // low 8 bits of word 1 count.
        if (w == nWords - 1 && nCols % 32) word &= (1u << (nCols % 32)) - 1;
        if (!word) continue;
        // A word can yield 32 records, so room is checked before a word is started and no word is
        // ever split between two calls. A room of 33 or less therefore makes no progress on a
        // non-empty word.
        if (uint64_t(written) + 33 >= room) break;
        // word &= word - 1 drops the lowest set bit, so the loop runs once per candidate and in
        // ascending column order.
        for (; word; word &= word - 1) {
            const uint32_t col = 32 * w + uint32_t(__builtin_ctz(word));
            const uint8_t* p = rowPtr + col;
            bool corner;
            int strength;
            if (form == Fine::Arcs) {
                strength = fastStrength(p, stride, n);
                corner = strength > t;
            } else {
                // The 9-of-16 test, then (FAST-10) the strength for 10; the
                // row's strengths where the segment test gave them.
                strength = strengths ? strengths[col] : fastCornerStrength(p, stride, t, n);
                // For 9 a positive strength is enough because the barrier was already applied when
                // the strength or the bit was formed; for 10 the strength is compared with the
                // barrier here.
                corner = strength > 0 && (n == 9 || strength > t);
            }
            if (corner) putRec(records + written++, x0 + col, y, strength);
        }
    }
    return fastFineResult{written, 32 * w};
}

// Row detector of both tests; Rec is the record it collects.
template <class Rec>
Rec* detectRows(int n, const char* name, const uint8_t* mask, uint32_t maskRowBytes, int32_t s,
                const uint8_t* src, uint32_t paddedWidth, int32_t numRows, uint32_t stride, uint32_t barrier,
                uint32_t* count, uint32_t firstRow, uint32_t b, uint32_t bandStart, uint32_t extra) {
    // Both cuts are rounded down to whole 8-column groups, and the border columns left inside are
    // cleared bit by bit for each row. With width 637 padded to 640 (extra 3) and b = 3, colStart
    // and rightCut are 0 and nCols is 640. At least one column must remain, as the last word is
    // accessed unconditionally.
    const uint32_t colStart = b & ~7u, rightCut = (b + extra) & ~7u;
    const uint32_t nCols = paddedWidth - colStart - rightCut, nWords = (nCols + 31) / 32;
    const uint32_t width = paddedWidth - extra;
    // The candidate words, then the row's strengths.
    auto* words = static_cast<uint32_t*>(__wrap_malloc(size_t(nWords) * 4 + nCols));
    if (!words) {
        orv_err_printf(name, __LINE__);
        return nullptr;
    }
    size_t cap = 128;
    auto* recs = static_cast<Rec*>(__wrap_malloc(cap * sizeof(Rec)));
    if (!recs) {
        if (n == 9)
            ORV_LOG(4, "Malloc failure at %s Line No. %d while allocating %d bytes", name, __LINE__,
                    int(cap * sizeof(fastCornerRec)));
        else
            orv_err_printf(name, __LINE__);
        __wrap_free(words);
        return nullptr;
    }
    size_t total = 0;
    for (int32_t k = 0; k < numRows; ++k) {
        const uint32_t y = firstRow + uint32_t(k);
        const uint8_t* row = src + size_t(y) * stride;
        // The row kernel writes nCols / 8 bytes, which may not fill the last word. With nCols =
        // 624 that is 78 of 80 bytes, and the other two would keep whatever the block held.
        words[nWords - 1] = 0;
        // The candidates: the segment test on whole vectors (a pretest that
        // keeps exactly the corners, so the full test below runs on them
        // alone).
        uint8_t* strengths = reinterpret_cast<uint8_t*>(words + nWords);
        fastCornerBits(row + colStart, nCols, stride, barrier, reinterpret_cast<uint8_t*>(words), b - colStart,
                       width - b - colStart, n, strengths);
        // colStart was rounded down from b, so the first b % 8 columns still belong to the border.
        words[0] &= ~0u << (b % 8);
        // Clears the right border, the padding and the unused top of the last word in one shift.
        // For width 637, extra 3, b = 3 and nCols = 640 the shift is 6 - 640 + 640 = 6, which
        // drops columns 634 to 639 and keeps 633, the last one inside the border.
        words[nWords - 1] &= ~0u >> (((b + extra) % 8) - nCols + 32 * nWords);
        if (mask) {
            // The mask covers the whole image while y counts from the top of the band, so the
            // band's first image row is added before scaling.
            const uint32_t iy = bandStart + y;
            const uint64_t my = s >= 0 ? uint64_t(iy) >> s : uint64_t(iy) << -s;
            fast9_mask(words, nCols, colStart, mask + my * maskRowBytes, s);
        }
        for (uint32_t offset = 0; offset < nCols;) {
            // The kernel needs more than 33 free records to advance by a word, so the buffer is
            // doubled while 34 or fewer are left. Without this the loop over offset could stand
            // still.
            if (cap - total <= 34) {
                auto* grown = static_cast<Rec*>(__wrap_realloc(recs, 2 * cap * sizeof(Rec)));
                // A failed realloc leaves the old block allocated, so both buffers are released
                // here.
                if (!grown) {
                    orv_err_printf(name, __LINE__);
                    __wrap_free(words);
                    __wrap_free(recs);
                    return nullptr;
                }
                recs = grown;
                cap *= 2;
            }
            const fastFineResult r =
                fineKernel(n, Fine::V5, row + colStart + offset, nCols - offset, stride, barrier, words + offset / 32,
                           recs + total, uint32_t(std::min<size_t>(cap - total, UINT32_MAX)), colStart + offset, y,
                           strengths + offset);
            total += r.numRecords;
            // numCols is a multiple of 32, which keeps offset / 32 an exact word index on the next
            // pass.
            offset += r.numCols;
        }
    }
    *count = uint32_t(total);
    __wrap_free(words);
    return recs;
}

// The band driver of both tests.
void detectBands(int n, const uint8_t* src, uint32_t paddedWidth, uint32_t height, uint32_t barrier, uint32_t b,
                 uint32_t* xy, uint32_t* scores, uint32_t maxCorners, uint32_t* count, uint32_t stride,
                 const uint8_t* mask, uint32_t maskWidth, uint32_t maskHeight, uint32_t width, uint32_t extra) {
    const char* rowsName = n == 9 ? "fast9_detect_rows_in_mask" : "fast10_detect_rows_in_mask";
    int32_t s = 0;
    uint32_t maskRowBytes = 0;
    if (mask) {
        if (!fastMaskScale(width, height, maskWidth, maskHeight, s)) return;
        maskRowBytes = (maskWidth + 7) / 8;
    }
    // A stride of 0 stands for tightly packed rows.
    if (stride == 0) stride = paddedWidth;
    const auto emit = [&](const WideRec* recs, uint32_t nrec, uint32_t dy, uint32_t at) {
        for (uint32_t k = 0; k < nrec; ++k) {
            xy[2 * (at + k)] = recs[k].x;
            xy[2 * (at + k) + 1] = recs[k].y + dy;
            // The score is the highest barrier at which the pixel still passes, since a corner
            // needs strength > barrier: strength 21 gives 20. Recorded strengths are at least 1,
            // so the subtraction cannot wrap.
            if (scores) scores[at + k] = recs[k].strength - 1;
        }
    };
    if (height <= 80) {
        uint32_t nrec = 0;
        // The whole image is one band here, so the record rows are already image rows. For height
        // < 2 * b the row count turns negative and the row loop does not run.
        WideRec* recs = detectRows<WideRec>(n, rowsName, mask, maskRowBytes, s, src, paddedWidth,
                                            int32_t(height - 2 * b), stride, barrier, &nrec, b, b, 0, extra);
        if (!recs) {
            ORV_LOG(4, "Could not allocate memory for xyDst");
            return;
        }
        const uint32_t kept = std::min(nrec, maxCorners);
        emit(recs, kept, 0, 0);
        *count = kept;
        __wrap_free(recs);
        return;
    }
    // One band per pool worker, the slots sized by the bands.
    const uint32_t bands = poolWorkers(), r = (height + bands - 1) / bands;
    struct Slot {
        WideRec* recs = nullptr;
        uint32_t count = 0;
        bool ran = false;
    };
    std::vector<Slot> slot(bands);
    // Each band writes only its own slots, so the workers need no lock; the results are joined
    // after runBands.
    runBands(BandPlan::pool(kOrvLogFile, bands, 1), [&](const Band& band) {
        for (uint32_t i = band.first; i < band.first + band.count; ++i) {
            if (uint64_t(i) * r >= height) continue;
            const uint32_t top = i * r;
            // Bands overlap by 2 * b rows so that neither gaps nor duplicates arise at the seams.
            // With height 480, r = 120 and b = 3, band 0 tests rows 3 to 122, band 1 starts at 120
            // + 3 = 123, and band 3 has min(120, 126) - 6 = 114 rows, ending at 476.
            const int64_t numRows = int64_t(std::min<uint64_t>(height - top, uint64_t(r) + 2 * b)) - 2 * int64_t(b);
            slot[i].recs = detectRows<WideRec>(n, rowsName, mask, maskRowBytes, s, src + size_t(top) * stride,
                                               paddedWidth, int32_t(numRows), stride, barrier, &slot[i].count, b,
                                               b, top, extra);
            slot[i].ran = true;
        }
    });
    uint32_t total = 0;
    // Joining in band order keeps the corners sorted by row whichever worker finished first. If a
    // band has no buffer, the corners of the bands before it are still delivered.
    for (uint32_t i = 0; i < bands; ++i) {
        if (uint64_t(i) * r >= height) break;
        if (!slot[i].recs) {
            ORV_LOG(4, "Could not allocate memory for dptr.retCorners");
            break;
        }
        // total never exceeds maxCorners, so the difference cannot wrap; once the limit is reached
        // the later bands add 0.
        const uint32_t kept = std::min(slot[i].count, maxCorners - total);
        emit(slot[i].recs, kept, i * r, total);
        total += kept;
    }
    *count = total;
    for (auto& sl : slot)
        if (sl.recs) __wrap_free(sl.recs);
}

// True when o is one of the 8 neighbours of a and at least as strong. Equality counts, so two
// adjacent corners of equal strength remove each other. The position of a itself is excluded, or a
// corner would suppress itself.
bool suppressedBy(const fastCornerRec& a, const fastCornerRec& o) {
    const int dx = int(o.x) - int(a.x), dy = int(o.y) - int(a.y);
    return dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1 && (dx || dy) && o.strength >= a.strength;
}

}  // namespace

// Stages the image, runs the band driver and frees the staged copy. False means that staging
// failed; true says nothing about how many corners were found. The unpadded width goes along
// because the mask scale is derived from it.
bool fastScalarDetect(int n, const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride,
                      uint32_t barrier, uint32_t b, uint32_t* xy, uint32_t* scores, uint32_t maxCorners,
                      uint32_t* count, const uint8_t* mask, uint32_t maskWidth, uint32_t maskHeight) {
    uint32_t padded = 0, staged = 0, extra = 0;
    const uint8_t* img = fast_SrcBuf_Align(src, width, height, stride, &padded, &staged, &extra);
    if (!img) return false;
    detectBands(n, img, padded, height, barrier, b, xy, scores, maxCorners, count, staged, mask, maskWidth,
                maskHeight, width, extra);
    // A pointer different from src means a copy was made, which is owned here.
    if (img != src) _memAlignFree(const_cast<uint8_t*>(img));
    return true;
}

}  // namespace orv

using namespace orv;

extern "C" {

// Returns an image the row code can scan in groups of 8 columns: the source itself where its
// layout allows, otherwise a packed copy. The caller must release the result with _memAlignFree
// when it differs from src. On failure it returns null and leaves the three outputs unwritten.
ORVIK_API const uint8_t* fast_SrcBuf_Align(const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride,
                                           uint32_t* paddedWidth, uint32_t* stagedStride, uint32_t* extra) {
    if (aligned(src, 8) && aligned(width, 8) && aligned(stride, 8)) {
        *paddedWidth = width;
        *stagedStride = stride;
        *extra = 0;
        return src;
    }
    // Adds 1 to 8 columns: 637 becomes 640, and 640 becomes 648 when a copy is needed for another
    // reason.
    const uint32_t padded = (width + 8) & ~7u;
    // Only the width is uneven here, so no copy is needed: a stride that is a multiple of 8 and at
    // least width also holds the padded width. The extra columns are then bytes of the source's
    // own rows.
    if (aligned(src, 8) && aligned(stride, 8)) {
        *paddedWidth = padded;
        *stagedStride = stride;
        *extra = padded - width;
        return src;
    }
    const uint64_t bytes = uint64_t(padded) * height;
    // The size must fit the 32-bit argument of _memAlign, and padded < width catches a wrap of
    // width + 8.
    auto* copy = bytes <= UINT32_MAX && padded >= width ? static_cast<uint8_t*>(_memAlign(uint32_t(bytes), 8))
                                                         : nullptr;
    if (!copy) {
        ORV_LOG(4, "Remote heap allocation failure in fast_SrcBuf_Align");
        return nullptr;
    }
    // The padding columns are cleared: no column a corner is reported for
    // reads them, but every byte the scan touches is then defined.
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(copy + size_t(y) * padded, src + size_t(y) * stride, width);
        std::memset(copy + size_t(y) * padded + width, 0, padded - width);
    }
    *paddedWidth = padded;
    *stagedStride = padded;
    *extra = padded - width;
    return copy;
}

ORVIK_API void fast9_detect_bands(const uint8_t* src, uint32_t paddedWidth, uint32_t height, uint32_t barrier,
                                  uint32_t b, uint32_t* xy, uint32_t* scores, uint32_t maxCorners, uint32_t* count,
                                  uint32_t stride, const uint8_t* mask, uint32_t maskWidth, uint32_t maskHeight,
                                  uint32_t width, uint32_t extra) {
    detectBands(9, src, paddedWidth, height, barrier, b, xy, scores, maxCorners, count, stride, mask, maskWidth,
                maskHeight, width, extra);
}

ORVIK_API void fast10_detect_bands(const uint8_t* src, uint32_t paddedWidth, uint32_t height, uint32_t barrier,
                                   uint32_t b, uint32_t* xy, uint32_t* scores, uint32_t maxCorners,
                                   uint32_t* count, uint32_t stride, const uint8_t* mask, uint32_t maskWidth,
                                   uint32_t maskHeight, uint32_t width, uint32_t extra) {
    detectBands(10, src, paddedWidth, height, barrier, b, xy, scores, maxCorners, count, stride, mask, maskWidth,
                maskHeight, width, extra);
}

// Same row detector with the compact record: coordinates are cut to 16 bits, and y counts from
// src, so a caller working in bands adds the band's top itself. The buffer is freed with
// __wrap_free.
ORVIK_API fastCornerRec* fast9_detect_rows_in_mask(const uint8_t* mask, uint32_t maskRowBytes, int32_t s,
                                                   const uint8_t* src, uint32_t paddedWidth, int32_t numRows,
                                                   uint32_t stride, uint32_t barrier, uint32_t* count,
                                                   uint32_t firstRow, uint32_t b, uint32_t bandStart,
                                                   uint32_t extra) {
    return detectRows<fastCornerRec>(9, "fast9_detect_rows_in_mask", mask, maskRowBytes, s, src, paddedWidth,
                                     numRows, stride, barrier, count, firstRow, b, bandStart, extra);
}

ORVIK_API fastCornerRec* fast10_detect_rows_in_mask(const uint8_t* mask, uint32_t maskRowBytes, int32_t s,
                                                    const uint8_t* src, uint32_t paddedWidth, int32_t numRows,
                                                    uint32_t stride, uint32_t barrier, uint32_t* count,
                                                    uint32_t firstRow, uint32_t b, uint32_t bandStart,
                                                    uint32_t extra) {
    return detectRows<fastCornerRec>(10, "fast10_detect_rows_in_mask", mask, maskRowBytes, s, src, paddedWidth,
                                     numRows, stride, barrier, count, firstRow, b, bandStart, extra);
}

ORVIK_API void fast9_detect_coarse(const uint8_t* rowPtr, uint32_t nCols, uint32_t stride, uint32_t barrier,
                                   uint8_t* maskOut) {
    // The full range is tested, so 3 readable columns on both sides and 3 rows above and below are
    // required.
    fastCoarseRange(rowPtr, nCols, stride, barrier, maskOut, 0, nCols);
}

// Clears the candidates whose mask bit is set, so a set bit excludes a pixel. Mask bytes hold
// their leftmost pixel in the top bit, unlike the candidate words: x = 21 with s = 1 maps to mask
// column 10, which is byte 1, bit 5. The loop walks a copy of the word, so clearing bits does not
// disturb it.
ORVIK_API void fast9_mask(uint32_t* bits, uint32_t nCols, uint32_t colStart, const uint8_t* maskRow, int32_t s) {
    for (uint32_t w = 0; w < (nCols + 31) / 32; ++w)
        for (uint32_t word = bits[w]; word; word &= word - 1) {
            const uint32_t j = uint32_t(__builtin_ctz(word));
            const uint64_t x = uint64_t(colStart) + 32 * w + j;
            const uint64_t mx = s >= 0 ? x >> s : x << -s;
            if (maskRow[mx / 8] >> (7 - mx % 8) & 1) bits[w] &= ~(1u << j);
        }
}

ORVIK_API fastFineResult fast9_detect_fine_v5(const uint8_t* rowPtr, uint32_t nCols, uint32_t stride,
                                              uint32_t barrier, const uint32_t* bits, fastCornerRec* records,
                                              uint32_t room, uint32_t x0, uint32_t y) {
    return fineKernel(9, Fine::V5, rowPtr, nCols, stride, barrier, bits, records, room, x0, y);
}

ORVIK_API fastFineResult fast10_detect_fine_v5(const uint8_t* rowPtr, uint32_t nCols, uint32_t stride,
                                               uint32_t barrier, const uint32_t* bits, fastCornerRec* records,
                                               uint32_t room, uint32_t x0, uint32_t y) {
    return fineKernel(10, Fine::V5, rowPtr, nCols, stride, barrier, bits, records, room, x0, y);
}

// Unlike the v5 forms, this one works out the arc strength of every candidate and applies the
// barrier to it; room and resume column follow the same rules.
ORVIK_API fastFineResult fast9_detect_fine(const uint8_t* rowPtr, uint32_t nCols, uint32_t stride,
                                           uint32_t barrier, const uint32_t* bits, fastCornerRec* records,
                                           uint32_t room, uint32_t x0, uint32_t y) {
    return fineKernel(9, Fine::Arcs, rowPtr, nCols, stride, barrier, bits, records, room, x0, y);
}

// Pretests the columns inside the border, and maskOut starts at the 8-column group holding the
// first of them. With width 100 and border 10 the groups are 1 to 11, so 11 bytes are written,
// byte 0 stands for columns 8 to 15, and the range passed on is [2, 82). Nothing is written when
// the border takes up the whole width.
ORVIK_API void fast9_detect_coarse_boundary(const uint8_t* rowPtr, uint32_t width, uint32_t stride,
                                            uint32_t barrier, uint8_t* maskOut, uint32_t border) {
    if (uint64_t(width) <= 2 * uint64_t(border)) return;
    const uint32_t g0 = border / 8, g1 = (width - border - 1) / 8;
    // The circle reaches 3 pixels to each side, so columns closer than that to an end are left out
    // even for a smaller border.
    const uint32_t lo = std::max(border, 3u), hi = std::min(width - border, width - 3);
    const uint32_t nCols = 8 * (g1 - g0 + 1);
    if (hi <= lo) {
        std::memset(maskOut, 0, nCols / 8);
        return;
    }
    fastCoarseRange(rowPtr + 8 * g0, nCols, stride, barrier, maskOut, lo - 8 * g0, hi - 8 * g0);
}

// Thins the candidates using the four diagonal circle pixels, which lie 4 steps apart on the
// circle. An arc of 9 must hold two neighbouring ones, hence one from each opposite pair. With c =
// 100 and t = 20, tl = 130 and tr = 125 both exceed 120 and the bit stays. Bits are only cleared,
// never set.
ORVIK_API void fast9_detect_coarse_refine(const uint8_t* rowPtr, uint32_t nCols, uint32_t stride,
                                          uint32_t barrier, uint32_t* bits) {
    const int t = barrier & 0xFF;
    const ptrdiff_t s2 = ptrdiff_t(2) * stride;
    for (uint32_t col = 0; col < nCols; ++col) {
        uint32_t& w = bits[col / 32];
        if (!(w >> (col % 32) & 1)) continue;
        const uint8_t* p = rowPtr + col;
        const int c = *p, up = c + t > 255 ? 255 : c + t, dn = c - t < 0 ? 0 : c - t;
        const int tl = p[-s2 - 2], tr = p[-s2 + 2], br = p[s2 + 2], bl = p[s2 - 2];
        const bool bright = (tl > up || br > up) && (tr > up || bl > up);
        const bool dark = (tl < dn || br < dn) && (tr < dn || bl < dn);
        if (!bright && !dark) w &= ~(1u << (col % 32));
    }
}

// Keeps the records that no neighbour matches or beats. Within the row only the adjacent list
// entries are checked, so x must ascend. Neighbours count even if they are dropped themselves:
// strengths 10, 20, 30 side by side leave only 30. out needs space for n records.
ORVIK_API uint32_t nonmax_suppression_row(const fastCornerRec* rowRecords, const fastCornerRec* rowAbove,
                                          const fastCornerRec* rowBelow, uint32_t n, uint32_t nAbove,
                                          uint32_t nBelow, fastCornerRec* out) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const fastCornerRec& a = rowRecords[i];
        bool drop = (i > 0 && suppressedBy(a, rowRecords[i - 1])) || (i + 1 < n && suppressedBy(a, rowRecords[i + 1]));
        for (uint32_t k = 0; k < nAbove && !drop; ++k) drop = suppressedBy(a, rowAbove[k]);
        for (uint32_t k = 0; k < nBelow && !drop; ++k) drop = suppressedBy(a, rowBelow[k]);
        if (!drop) out[kept++] = a;
    }
    return kept;
}

// Splits the records into runs of equal y and thins each against its neighbouring runs, so records
// must be sorted by row. The caller frees the result; on null, count is not written.
ORVIK_API fastCornerRec* nonmax_suppression(const fastCornerRec* records, uint32_t n, uint32_t* count) {
    // At least one record is requested, so empty input does not depend on what a zero-sized
    // allocation returns.
    auto* out = static_cast<fastCornerRec*>(__wrap_malloc(std::max<size_t>(n, 1) * sizeof(fastCornerRec)));
    if (!out) return nullptr;
    uint32_t kept = 0, prevStart = 0, prevEnd = 0;
    for (uint32_t i = 0; i < n;) {
        uint32_t end = i;
        while (end < n && records[end].y == records[i].y) ++end;
        uint32_t nextEnd = end;
        while (nextEnd < n && records[nextEnd].y == records[end].y) ++nextEnd;
        // The previous run may lie several rows higher; it is passed with length 0 unless it is
        // exactly one row above. The same holds for the run below.
        const bool aboveAdj = prevEnd > prevStart && records[prevStart].y + 1 == records[i].y;
        const bool belowAdj = nextEnd > end && records[end].y == records[i].y + 1;
        kept += nonmax_suppression_row(records + i, records + prevStart, records + end, end - i,
                                       aboveAdj ? prevEnd - prevStart : 0, belowAdj ? nextEnd - end : 0,
                                       out + kept);
        prevStart = i;
        prevEnd = end;
        i = end;
    }
    *count = kept;
    return out;
}

// Applies the same suppression to separate coordinate and score arrays, which must be sorted by y
// and then x. rowStart is scratch space with one entry for each row up to the largest y, and the
// outputs need space for n corners.
ORVIK_API void fast_nonmax_suppression_list(const uint32_t* xy, const uint32_t* scores, uint32_t n,
                                            uint32_t* rowStart, uint32_t* xyOut, uint32_t* scoresOut,
                                            uint32_t* count) {
    if (n == 0) {
        *count = 0;
        return;
    }
    uint32_t yLast = 0;
    for (uint32_t i = 0; i < n; ++i) yLast = std::max(yLast, xy[2 * i + 1]);
    std::fill(rowStart, rowStart + size_t(yLast) + 1, ~0u);
    // Records the first index of each row; ~0u marks a row without corners.
    for (uint32_t i = 0; i < n; ++i)
        if (rowStart[xy[2 * i + 1]] == ~0u) rowStart[xy[2 * i + 1]] = i;
    // Whether corner i has a neighbour in row ry with a score at least its
    // own; the row's cursor moves forward only.
    const auto rowBeats = [&](uint32_t i, uint64_t ry, uint32_t& cursor, uint64_t& cursorRow) {
        if (ry > yLast || rowStart[ry] == ~0u) return false;
        if (cursorRow != ry) {
            cursorRow = ry;
            cursor = rowStart[ry];
        }
        const int64_t x = xy[2 * i];
        while (cursor < n && xy[2 * cursor + 1] == ry && int64_t(xy[2 * cursor]) < x - 1) ++cursor;
        for (uint32_t k = cursor; k < n && xy[2 * k + 1] == ry && int64_t(xy[2 * k]) <= x + 1; ++k)
            if (scores[k] >= scores[i]) return true;
        return false;
    };
    uint32_t upCursor = 0, downCursor = 0, kept = 0;
    // No 32-bit row equals ~0ull, so the first lookup always loads its cursor from rowStart.
    uint64_t upRow = ~0ull, downRow = ~0ull;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t x = xy[2 * i], y = xy[2 * i + 1];
        // The neighbour column is formed in 64 bits so that x + 1 cannot wrap to 0.
        bool drop = (i > 0 && xy[2 * i - 1] == y && uint64_t(xy[2 * i - 2]) + 1 == x && scores[i - 1] >= scores[i]) ||
                    (i + 1 < n && xy[2 * i + 3] == y && xy[2 * i + 2] == uint64_t(x) + 1 && scores[i + 1] >= scores[i]);
        if (!drop && y > 0) drop = rowBeats(i, uint64_t(y) - 1, upCursor, upRow);
        if (!drop) drop = rowBeats(i, uint64_t(y) + 1, downCursor, downRow);
        if (!drop) {
            xyOut[2 * kept] = x;
            xyOut[2 * kept + 1] = y;
            scoresOut[kept++] = scores[i];
        }
    }
    *count = kept;
}

// Decodes the interleaved layout of the row detectors into columns. Bit p = 1186 is byte 148, bit
// 2, and gives 1024 + 256 + 20 = 1300 plus xOffset. Columns come out in byte order, such as 0,
// 128, 1, so they need sorting before any step that expects ascending x.
ORVIK_API uint32_t fast9_coord(const uint32_t* mask, uint32_t nWords, uint32_t xOffset, uint16_t* xOut) {
    uint32_t k = 0;
    for (uint32_t w = 0; w < nWords; ++w)
        for (uint32_t word = mask[w]; word; word &= word - 1) {
            const uint32_t p = 32 * w + uint32_t(__builtin_ctz(word));
            xOut[k++] = uint16_t(xOffset + (p & ~1023u) + 128 * (p & 7) + ((p >> 3) & 127));
        }
    return k;
}

ORVIK_API void fast_sortRowX(uint16_t* values, uint32_t n) {
    if (n >= 2) std::sort(values, values + n);
}

// Appends the corners of one row to xy. count is both input and output and must be set before the
// first row. The last whole vector is held back: width 700 with vectors of 128 gives (5 - 1) * 128
// = 512 centres, columns 3 to 514. scratch needs one byte per centre.
ORVIK_API void fast9_row_wmu(const uint8_t* rowPtr, uint32_t stride, uint32_t width, uint32_t* xy,
                             uint32_t* count, uint32_t vectorLength, uint32_t barrier, uint8_t* scratch,
                             uint32_t y) {
    if (vectorLength == 0 || width / vectorLength < 1) return;
    const uint32_t n = (width / vectorLength - 1) * vectorLength;
    const int t = barrier & 0xFF;
    for (uint32_t i = 0; i < n; ++i) {
        const int v = fastStrength(rowPtr + 3 + i, stride, 9) - t;
        scratch[i] = uint8_t(v > 0 ? v : 0);
    }
    uint32_t c = *count;
    for (uint32_t i = 0; i < n; ++i)
        if (scratch[i]) {
            xy[2 * c] = 3 + i;
            xy[2 * c + 1] = y;
            ++c;
        }
    *count = c;
}

// Pretests vectors of 64 columns, eight vectors sharing 64 bytes with one bit each. Vector 9, lane
// 5 goes to byte 69, bit 1. Columns below 3 are skipped because the pretest reads 3 pixels to the
// left.
ORVIK_API void fast9_detect_coarse_wmu(const uint8_t* rowPtr, uint32_t nVectors, uint32_t stride,
                                       uint32_t barrier, uint8_t* maskOut, uint32_t offset,
                                       const uint8_t* edgeMasks) {
    const uint32_t groups = (nVectors + 7) / 8;
    if (!groups) return;
    std::memset(maskOut, 0, size_t(groups) * 64);
    const int t = barrier & 0xFF;
    for (uint32_t v = 0; v < nVectors; ++v)
        for (uint32_t q = 0; q < 64; ++q) {
            const uint64_t x = uint64_t(offset) + 64 * v + q;
            if (x >= 3 && fastCoarsePixel(rowPtr + x, stride, t))
                maskOut[(v / 8) * 64 + q] |= uint8_t(1u << (v % 8));
        }
    // The first 64 edge bytes trim the first group and the next 64 the last one; with a single
    // group both apply to it.
    for (uint32_t q = 0; q < 64; ++q) maskOut[q] &= edgeMasks[q];
    for (uint32_t q = 0; q < 64; ++q) maskOut[(groups - 1) * 64 + q] &= edgeMasks[64 + q];
}

// Runs the full 9-pixel test on the candidates of the 64-column layout. Byte 69, bit 1 is p = 553,
// which gives x = 512 + 64 + 5 = 581, matching vector 9, lane 5. The columns found are not in
// ascending order.
ORVIK_API uint32_t fast9_detect_fine_wmu(const uint8_t* rowPtr, uint32_t nWords, uint32_t stride,
                                         uint32_t barrier, const uint32_t* candidates, uint16_t* xOut,
                                         uint32_t xOffset) {
    const int t = barrier & 0xFF;
    uint32_t k = 0;
    for (uint32_t w = 0; w < nWords; ++w)
        for (uint32_t word = candidates[w]; word; word &= word - 1) {
            const uint32_t p = 32 * w + uint32_t(__builtin_ctz(word));
            const uint32_t x = (p & ~511u) + 64 * (p & 7) + ((p >> 3) & 63);
            if (fastIsCorner(rowPtr + xOffset + x, stride, t, 9)) xOut[k++] = uint16_t(xOffset + x);
        }
    return k;
}

}  // extern "C"
