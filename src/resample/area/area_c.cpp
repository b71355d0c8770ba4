// M x N area down-scaling: the row routine of every path, the exported
// table routines and the exported band and whole-image kernels (the same
// cells and rounded averages).
#include <cstring>

#include "orvik/frame/control.h"

#include "orv_colsums.h"
#include "orv_log.h"
#include "resample/area/area.h"

// Shrinks 8-bit images by averaging: each destination pixel is the rounded mean of a rectangular
// cell of source pixels. Each cell row is first added up into column sums, from which cellsOfRow
// forms the averages; only the pair-cell path skips the sums. areaRow does this for one row of a
// prepared Call, while the band kernels take their cell sizes from the caller's tables and the
// whole-image kernel works them out itself. The exported kernels that check their arguments report
// a bad call and return before writing anything.
ORV_LOG_FILE("orvikIppScaleZ");

namespace orv {
namespace area {

// Rows depend on nothing but the Call, as rowStart gives each its first source row, so they can
// run in any order or at once if each worker has its own sums. The pair-cell path never touches
// sums, which is why its callers may reserve no scratch.
void areaRow(const Call& c, uint32_t r, uint8_t* sums, bool vector) {
    const uint8_t* first = c.src + size_t(c.rowStart[r]) * c.srcStride;
    uint8_t* out = c.dst + size_t(r) * c.dstStride;
    if (c.pairCells) {  // no column sums needed
        pairCells(first, c.srcStride, c.rowCount[r], c.dstWidth, out);
        return;
    }
    // Reached when a cell row exceeds 16843009 rows, where 255 per pixel no longer fits 32 bits.
    // The sums then take 8 bytes each, as sumBytes reserves, and the vector flag has no effect.
    if (c.wideSums) {
        uint64_t* s = reinterpret_cast<uint64_t*>(sums);
        columnSumsC(first, c.srcStride, c.rowCount[r], c.srcRowBytes, s);
        cellsOfRow(s, c.colCount, c.dstWidth, c.rowCount[r], c.channels, out);
        return;
    }
    uint32_t* s = reinterpret_cast<uint32_t*>(sums);
    if (vector)
        columnSums(first, c.srcStride, c.rowCount[r], c.srcRowBytes, s);
    else
        columnSumsC(first, c.srcStride, c.rowCount[r], c.srcRowBytes, s);
    cellsOfRow(s, c.colCount, c.dstWidth, c.rowCount[r], c.channels, out);
}

namespace {

// The column counts of a kernel's record cover the source row exactly, each
// at least 1: so no cell reads past the row.
bool countsCover(const uint8_t* colCount, uint32_t dstWidth, uint32_t srcWidth) {
    // 64 bits wide, so that a long table cannot wrap round to a matching total. For srcWidth = 5,
    // counts 3, 2 pass and 3, 3 fail.
    uint64_t total = 0;
    for (uint32_t j = 0; j < dstWidth; ++j) {
        if (!colCount[j]) return false;
        total += colCount[j];
    }
    return total == srcWidth;
}

// The order matters: job is tested before its fields are read, and countsCover comes last because
// it walks colCounts for dstWidth entries. The row counts are not compared with an image height,
// so the caller must provide all the source rows they add up to.
bool bandRecordUsable(const ScaleDownMNBandJob* job, const uint8_t* src, const uint8_t* dst, uint32_t rows,
                      const uint16_t* rowCounts, uint32_t channels) {
    return job && src && dst && rowCounts && rows >= 1 && rows <= 32 && job->colCounts && job->srcWidth &&
           job->dstWidth && job->dstWidth <= job->srcWidth && uint64_t(job->srcWidth) * channels <= job->srcStride &&
           uint64_t(job->dstWidth) * channels <= job->dstStride &&
           countsCover(job->colCounts, job->dstWidth, job->srcWidth);
}

// The destination rows of a band kernel: for each of `rows` rows (row count
// rowCounts[i], 0 skips the row) its column sums, then its cells.
template <class Row>
void bandRows(const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride, uint32_t rows,
              const uint16_t* rowCounts, Row row) {
    for (uint32_t i = 0; i < rows; ++i) {
        const uint32_t count = rowCounts[i];
        // A skipped row keeps its place in the destination, which stays unwritten, and uses up no
        // source rows.
        if (!count) continue;
        row(src, count, dst + size_t(i) * dstStride);
        src += size_t(count) * srcStride;
    }
}

}  // namespace
}  // namespace area
}  // namespace orv

extern "C" {

// A width of 5 shrunk to 3 gives the counts 2, 2, 1. Entries are bytes, so the caller must keep
// cells to 255 columns or fewer.
ORVIK_API void scale_downMN_h_input_sizes(uint32_t srcWidth, uint32_t dstWidth, uint8_t* table) {
    orv::area::cellCounts(srcWidth, dstWidth, table);
}

// The same rule with 16-bit entries, the type the band kernels take as rowCounts.
ORVIK_API void scale_downMN_v_input_sizes(uint32_t srcHeight, uint32_t dstHeight, uint16_t* table) {
    orv::area::cellCounts(srcHeight, dstHeight, table);
}

// scratch must hold srcWidth 32-bit sums and is used again for each row. A 16-bit row count keeps
// a sum at or below 65535 x 255, well within 32 bits.
ORVIK_API void scale_DownMN_callback_asm(const uint8_t* src, uint8_t* dst, uint32_t rows, void* scratch,
                                        const uint16_t* rowCounts, const ScaleDownMNBandJob* job) {
    using namespace orv::area;
    if (!bandRecordUsable(job, src, dst, rows, rowCounts, 1) || !scratch) {
        orv_err_printf("scale_DownMN_callback_asm", __LINE__);
        return;
    }
    uint32_t* sums = static_cast<uint32_t*>(scratch);
    bandRows(src, job->srcStride, dst, job->dstStride, rows, rowCounts,
             [&](const uint8_t* first, uint32_t count, uint8_t* out) {
                 orv::columnSums(first, job->srcStride, count, job->srcWidth, sums);
                 cellsOfRow(sums, job->colCounts, job->dstWidth, count, 1, out);
             });
}

// Widths count pixel pairs while strides count bytes. Each scratch buffer holds srcWidth 32-bit
// sums for one channel.
ORVIK_API void scale_DownMNInterleave(const uint8_t* src, uint8_t* dst, uint32_t rows, void* scratch, void* scratch2,
                                     const uint16_t* rowCounts, const ScaleDownMNBandJob* job) {
    using namespace orv::area;
    if (!bandRecordUsable(job, src, dst, rows, rowCounts, 2) || !scratch || !scratch2) {
        orv_err_printf("scale_DownMNInterleave", __LINE__);
        return;
    }
    // The two channels' column sums apart, each summed and divided alone.
    uint32_t* sums[2] = {static_cast<uint32_t*>(scratch), static_cast<uint32_t*>(scratch2)};
    const uint32_t w = job->srcWidth;
    bandRows(src, job->srcStride, dst, job->dstStride, rows, rowCounts,
             [&](const uint8_t* first, uint32_t count, uint8_t* out) {
                 // The first row is assigned rather than added, so the scratch needs no clearing;
                 // bandRows guarantees that this row exists by skipping zero counts.
                 for (uint32_t x = 0; x < w; ++x) sums[0][x] = first[2 * x], sums[1][x] = first[2 * x + 1];
                 for (uint32_t y = 1; y < count; ++y) {
                     const uint8_t* p = first + size_t(y) * job->srcStride;
                     for (uint32_t x = 0; x < w; ++x) sums[0][x] += p[2 * x], sums[1][x] += p[2 * x + 1];
                 }
                 // Each pass writes every second byte, starting at k, so the two passes together
                 // fill the interleaved row.
                 for (uint32_t k = 0; k < 2; ++k) cellsOfRow(sums[k], job->colCounts, job->dstWidth, count, 1, out + k, 2);
             });
}

// colCounts is output as well as working space: it receives dstWidth bytes. Each row buffer needs
// srcWidth 16-bit entries.
ORVIK_API void scale_DownMN(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dst,
                           uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride, uint8_t* colCounts,
                           uint16_t* rowBuffer0, uint16_t* rowBuffer1) {
    using namespace orv::area;
    static constexpr const char kName[] = "scale_DownMN";
    // Byte column counts and 16-bit column sums: cells at most 255 columns
    // wide and 257 rows high (257 x 255 < 2^16).
    const bool fits = src && dst && colCounts && rowBuffer0 && rowBuffer1 && srcWidth && srcHeight && dstWidth &&
                      dstHeight && dstWidth <= srcWidth && dstHeight <= srcHeight && srcWidth <= srcStride &&
                      dstWidth <= dstStride && (srcWidth + dstWidth - 1) / dstWidth <= 255 &&
                      (uint64_t(srcHeight) + dstHeight - 1) / dstHeight <= 257;
    if (!fits) {
        orv_err_printf(kName, __LINE__);
        return;
    }
    cellCounts(srcWidth, dstWidth, colCounts);
    // Two destination rows at a time, one in each row buffer.
    uint16_t* const buffers[2] = {rowBuffer0, rowBuffer1};
    // The running sum of cellCounts, applied as the rows go by, so no row table is needed. Height
    // 7 to 3 gives cells of 3, 2 and 2 rows.
    uint64_t sum = 0;
    uint32_t count = 0, r = 0;
    const uint8_t* first = src;
    for (uint32_t y = 0; y < srcHeight && r < dstHeight; ++y) {
        ++count;
        sum += dstHeight;
        if (sum < srcHeight) continue;
        uint16_t* sums = buffers[r & 1];
        orv::columnSums(first, srcStride, count, srcWidth, sums);
        cellsOfRow(sums, colCounts, dstWidth, count, 1, dst + size_t(r) * dstStride);
        first += size_t(count) * srcStride;
        // The remainder carries over into the next cell. Starting again from 0 would split 7 rows
        // as 3, 3 and an unfinished 1, and the third destination row would never be written.
        sum -= srcHeight;
        count = 0;
        ++r;
    }
}

// Fills groups + 1 entries: the start of each group's source rows, then the end of the last group.
// With two rows a group, counts 2, 1, 2, 1 and a stride of 100, the offsets are 0, 300 and 600.
ORVIK_API void scale_downMN_fill_src_array(uint32_t groups, uint32_t groupRows, uint32_t srcStride,
                                          const uint16_t* rowCounts, const uint8_t** table, const uint8_t* src) {
    if (!rowCounts || !table || !src || !groupRows) {
        orv_err_printf("scale_downMN_fill_src_array", __LINE__);
        return;
    }
    uint64_t rows = 0;
    for (uint32_t g = 0;; ++g) {
        table[g] = src + rows * srcStride;
        // Leaves after the end entry is stored but before counts past the last group are read;
        // with groups = 0 only src is stored.
        if (g == groups) break;
        for (uint32_t i = 0; i < groupRows; ++i) rows += rowCounts[size_t(g) * groupRows + i];
    }
}

}  // extern "C"
