// Edge pixels: the entry, the row and column passes (on the caller's thread
// or as three band jobs), the band scanners with their node bookkeeping and
// the C form of the fast line scan.
#include <algorithm>
#include <cstring>

#include "shape/edgepixel/edgepixel.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orv_mem.h"

// Finds edge pixels along the rows and columns of a grid laid over an image region and appends
// their coordinates to a bounded list. The main entry checks its input, clears one mark per grid
// node and runs the row pass, then the column pass if room is left. In the plain scan, rows set
// the marks and columns read them, so a marked node is not reported twice; this needs the rows to
// come first. Tall regions use the fast scan, which takes no marks. A pass runs on the caller's
// thread or as three bands whose lists are joined in order.
ORV_LOG_FILE("orvikRectangleZ");

namespace orv {

// Appends to out from *count on, testing positions 0 to lastIndex inclusive. After a hit it jumps
// gridSize + 1 positions: with gridSize 4, a hit at 3 makes 8 the next one tested.
void edgeScanLineC(const int16_t* gxgy, const uint32_t* mag, uint32_t lastIndex, size_t srcStride, bool column,
                   uint32_t threshold, uint32_t maxPoints, uint32_t* count, orvPointu32* out, uint32_t fixedX,
                   uint32_t fixedY, uint32_t gridSize) {
    // Neighbours along a column are one stride apart in mag; gxgy holds two values per pixel,
    // hence the doubled offset below.
    const size_t step = column ? srcStride : 1;
    uint32_t c = *count;
    // The 64-bit index keeps the loop finite when lastIndex is the largest 32-bit value or the
    // jump passes it.
    for (uint64_t i = 0; i <= lastIndex && c < maxPoints;) {
        const size_t p = size_t(i) * step;
        if (edgeQualifiesFast(gxgy + 2 * p, mag + p, srcStride, threshold)) {
            out[c].x = column ? fixedX : uint32_t(fixedX + i);
            out[c].y = column ? uint32_t(fixedY + i) : fixedY;
            ++c;
            i += uint64_t(gridSize) + 1;
        } else {
            ++i;
        }
    }
    *count = c;
}

namespace {

constexpr uint32_t kMaxPoints = 256;       // points of one call at most
// The quotient is a whole number and the test is strict: with a grid of 20, height 419 gives 20
// and stays plain, 420 gives 21 and goes fast.
constexpr uint32_t kFastLinesPerStep = 20; // the fast scan above this many grid steps of height
constexpr uint32_t kPoolGrid = 20;         // the pool for grid steps above this
// With 4 workers the height must exceed 160 rows.
constexpr uint32_t kPoolRowsPerWorker = 40; // and heights above this many rows per worker

// The call's region and the node marks, shared by both passes.
struct Region {
    // Two values per pixel, so pixel p starts at index 2 * p.
    const int16_t* gxgy;
    const uint32_t* mag;
    // Counted in pixels and shared by gxgy and mag.
    size_t stride;
    uint32_t x0, y0, w, h, g;
    float threshold;
    // Borrowed from the caller: markRows() * markCols() bytes, all zero before the row pass.
    uint8_t* marks;

    // At least 1, so a region smaller than one grid step still has a mark. The main entry sizes
    // its block by the same formula, so the two must change together.
    uint32_t markRows() const { return std::max<uint32_t>(h / g, 1); }
    uint32_t markCols() const { return std::max<uint32_t>(w / g, 1); }
    bool fast() const { return h / g > kFastLinesPerStep; }
    // The mark of the node (i, j) of the grid, or null where the array has none.
    uint8_t* mark(uint64_t i, uint64_t j) const {
        // The grid can have more lines than the array has marks: w = 100 and g = 30 give columns
        // at 0, 30, 60 and 90 but only 3 marks, so i = 3 yields null.
        return i < markCols() && j < markRows() ? marks + size_t(j) * markCols() + size_t(i) : nullptr;
    }
    size_t at(uint32_t x, uint32_t y) const { return size_t(x) + size_t(y) * stride; }
    // Counts the offsets 0, g, 2g and so on below h: with g = 30, h = 60 gives 2 lines and h = 61
    // gives 3. The zero test keeps h - 1 from wrapping.
    uint32_t rowLines() const { return h ? (h - 1) / g + 1 : 0; }
    uint32_t colLines() const { return w ? (w - 1) / g + 1 : 0; }
};

// Grid line `line` of a pass, plain scan with the node bookkeeping.
void plainLine(const Region& r, bool column, uint32_t line, uint32_t maxPoints, uint32_t* count, orvPointu32* out) {
    const uint32_t len = column ? r.h : r.w;
    // The fixed coordinate is the line number times the grid step; the other is where the scan
    // starts.
    const uint32_t fx = column ? r.x0 + line * r.g : r.x0, fy = column ? r.y0 : r.y0 + line * r.g;
    const size_t step = column ? r.stride : 1;
    const size_t base = r.at(fx, fy);
    uint32_t c = *count;
    for (uint64_t i = 0; i < len && c < maxPoints;) {
        const size_t p = base + size_t(i) * step;
        if (!edgeQualifiesPlain(r.gxgy + 2 * p, r.mag + p, r.stride, r.threshold)) {
            ++i;
            continue;
        }
        // Only multiples of g are nodes. The line number is the node's column index in a column
        // pass and its row index in a row pass, so the arguments swap.
        uint8_t* node = i % r.g == 0 ? (column ? r.mark(line, i / r.g) : r.mark(i / r.g, line)) : nullptr;
        // A marked node is passed by one pixel, not by the jump after a hit, so the pixel just
        // below it is still tested.
        if (column && node && *node) {
            ++i;  // found by its row already
            continue;
        }
        // A node the row jumped over stays unmarked, and the column pass can still report it: with
        // g = 30, a hit at 0 moves on to 31 and never tests 30.
        if (!column && node) *node = 1;
        out[c].x = column ? fx : uint32_t(fx + i);
        out[c].y = column ? uint32_t(fy + i) : fy;
        ++c;
        i += uint64_t(r.g) + 1;
    }
    *count = c;
}

// The choice of scan rests on the whole region, not on the band, so the bands and both passes
// agree on it.
void scanLines(const Region& r, bool column, uint32_t first, uint32_t lines, uint32_t maxPoints, uint32_t* count,
               orvPointu32* out) {
    const bool fast = r.fast();
    const uint32_t t = edgeFastThreshold(r.threshold);
    const uint32_t len = column ? r.h : r.w;
    // A region without width still has row lines, and len - 1 below would wrap.
    if (!len) return;
    // The fast column scan takes the whole band of lines in one call, while rows go one line at a
    // time.
    if (fast && column) {
        const size_t p = r.at(r.x0 + first * r.g, r.y0);
        edgeScanColumnsVec(r.gxgy + 2 * p, r.mag + p, lines, len, uint32_t(r.stride), t, maxPoints, count, out,
                           r.x0 + first * r.g, r.y0, r.g);
        return;
    }
    for (uint32_t k = first; k < first + lines && *count < maxPoints; ++k) {
        if (!fast) {
            plainLine(r, column, k, maxPoints, count, out);
            continue;
        }
        const uint32_t fy = r.y0 + k * r.g;
        const size_t p = r.at(r.x0, fy);
        // Takes the last index, not the length, and then the fixed row before the first column.
        horizontal_scanline(r.gxgy + 2 * p, r.mag + p, len - 1, uint32_t(r.stride), t, maxPoints, count, out, fy, r.x0,
                            r.g);
    }
}

// A pass: the caller's thread, or three consecutive bands of grid lines as
// pool jobs into lists of their own, appended in band order.
void runPass(const Region& r, bool column, uint32_t maxPoints, uint32_t* count, orvPointu32* out) {
    // A full list ends the pass before any memory is taken.
    if (*count >= maxPoints) return;
    const uint32_t lines = column ? r.colLines() : r.rowLines();
    // Both conditions must hold, and the height decides for columns as well as rows.
    if (!(r.g > kPoolGrid && uint64_t(r.h) > uint64_t(kPoolRowsPerWorker) * poolWorkers())) {
        scanLines(r, column, 0, lines, maxPoints, count, out);
        return;
    }
    const char* who = column ? "orvImageDetectEdgePixelsu8_vertical" : "orvImageDetectEdgePixelsu8_horizontal";
    // Three lists of up to maxPoints points each.
    ScopedBlock lists(uint32_t(3 * sizeof(orvPointu32) * maxPoints), 8);
    // The pass then adds nothing, and the points found before it stay in the list.
    if (!lists) {
        ORV_LOG(3, "%s - malloc failed. bailing out", who);
        return;
    }
    auto* band = reinterpret_cast<orvPointu32*>(lists.get());
    // Lines per band, rounded down; the last band takes the rest. For rows with h = 1000 and g =
    // 30, per is 333 / 30 = 11 and the bands start at 0, 11 and 22 and end at 34. In a narrow
    // region per can be 0, and the last band then takes every line.
    const uint32_t per = ((column ? r.w : r.h) / 3) / r.g;
    const uint32_t first[4] = {0, per, 2 * per, lines};
    uint32_t found[3] = {0, 0, 0};
    BandPlan plan = BandPlan::pool(kOrvLogFile, 3, 1);
    plan.jobs = 3;
    plan.inlineOneJob = false;
    plan.coordinatorHelps = true;  // the caller takes bands beside the workers
    // Each band writes only its own counter and its own part of the block, so the jobs share no
    // output and need no lock.
    runBands(plan, [&](const Band& b) {
        for (uint32_t i = b.first; i < b.first + b.count; ++i)
            scanLines(r, column, first[i], first[i + 1] - first[i], maxPoints, &found[i], band + size_t(i) * maxPoints);
    });
    // Joining by band number keeps the order independent of which job ends first. Bands do not
    // know how full the list already is, so the surplus is dropped here.
    uint32_t c = *count;
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t k = 0; k < found[i] && c < maxPoints; ++k) out[c++] = band[size_t(i) * maxPoints + k];
    *count = c;
}

// The values fill Region by position, so their order must match its fields.
Region regionOf(const int16_t* gxgy, const uint32_t* mag, uint32_t srcStride, uint32_t x0, uint32_t y0, uint32_t width,
                uint32_t height, uint32_t gridSize, float threshold, uint8_t* marks) {
    return Region{gxgy, mag, srcStride, x0, y0, width, height, gridSize, threshold, marks};
}

// Grid lines firstLine .. firstLine + numLines - 1 of a pass, those that exist.
void scanBand(const Region& r, bool column, uint32_t firstLine, uint32_t numLines, uint32_t maxPoints, uint32_t* count,
              orvPointu32* out) {
    const uint32_t lines = column ? r.colLines() : r.rowLines();
    // Testing firstLine first keeps the subtraction from wrapping, and clamping by the difference
    // avoids adding two caller values: 10 lines, firstLine 8 and numLines 5 scan 2 lines.
    if (firstLine < lines) scanLines(r, column, firstLine, std::min(numLines, lines - firstLine), maxPoints, count, out);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// Also the fast row path of scanLines, so a change here reaches both passes' shared entry.
ORVIK_API void horizontal_scanline(const int16_t* gxgy, const uint32_t* mag, uint32_t lastIndex, uint32_t srcStride,
                                   uint32_t threshold, uint32_t maxPoints, uint32_t* count, orvPointu32* out,
                                   uint32_t row, uint32_t firstCol, uint32_t gridSize) {
    edgeScanRowVec(gxgy, mag, lastIndex, srcStride, threshold, maxPoints, count, out, row, firstCol, gridSize);
}

// Same contract as the row form with the axes swapped: the fixed column comes first, then the
// first row.
ORVIK_API void vertical_scanline(const int16_t* gxgy, const uint32_t* mag, uint32_t lastIndex, uint32_t srcStride,
                                 uint32_t threshold, uint32_t maxPoints, uint32_t* count, orvPointu32* out,
                                 uint32_t col, uint32_t firstRow, uint32_t gridSize) {
    edgeScanColumnVec(gxgy, mag, lastIndex, srcStride, threshold, maxPoints, count, out, col, firstRow, gridSize);
}

// Scans on the caller's thread and leaves maxPoints uncapped, so out must have room for it.
// gridSize must not be 0, as it divides the region.
ORVIK_API void edgePixelsScanRows(const int16_t* gxgy, const uint32_t* mag, uint32_t srcStride, uint32_t x0,
                                  uint32_t y0, uint32_t width, uint32_t height, uint32_t gridSize, float threshold,
                                  uint32_t maxPoints, uint32_t* numEdgePixels, orvPointu32* coordEdgePixels,
                                  uint8_t* marks, uint32_t firstLine, uint32_t numLines) {
    scanBand(regionOf(gxgy, mag, srcStride, x0, y0, width, height, gridSize, threshold, marks), false, firstLine,
             numLines, maxPoints, numEdgePixels, coordEdgePixels);
}

// In the plain scan, marks must hold what the row scan of the same region and grid left there.
ORVIK_API void edgePixelsScanColumns(const int16_t* gxgy, const uint32_t* mag, uint32_t srcStride, uint32_t x0,
                                     uint32_t y0, uint32_t width, uint32_t height, uint32_t gridSize,
                                     float threshold, uint32_t maxPoints, uint32_t* numEdgePixels,
                                     orvPointu32* coordEdgePixels, uint8_t* marks, uint32_t firstLine,
                                     uint32_t numLines) {
    scanBand(regionOf(gxgy, mag, srcStride, x0, y0, width, height, gridSize, threshold, marks), true, firstLine,
             numLines, maxPoints, numEdgePixels, coordEdgePixels);
}

// Appends after *numEdgePixels without resetting it, so the caller must set it beforehand. The
// total is capped at 256 points.
ORVIK_API void orvImageDetectEdgePixelsu8_horizontal(const int16_t* gxgy, const uint32_t* mag, uint32_t srcStride,
                                                     uint32_t x0, uint32_t y0, uint32_t width, uint32_t height,
                                                     uint32_t gridSize, float threshold, uint32_t maxPoints,
                                                     uint32_t* numEdgePixels, orvPointu32* coordEdgePixels,
                                                     uint8_t* marks) {
    runPass(regionOf(gxgy, mag, srcStride, x0, y0, width, height, gridSize, threshold, marks), false,
            std::min(maxPoints, kMaxPoints), numEdgePixels, coordEdgePixels);
}

// Run it after the row pass with the same marks and count, so that it continues the list and skips
// marked nodes.
ORVIK_API void orvImageDetectEdgePixelsu8_vertical(const int16_t* gxgy, const uint32_t* mag, uint32_t srcStride,
                                                   uint32_t x0, uint32_t y0, uint32_t width, uint32_t height,
                                                   uint32_t gridSize, float threshold, uint32_t maxPoints,
                                                   uint32_t* numEdgePixels, orvPointu32* coordEdgePixels,
                                                   uint8_t* marks) {
    runPass(regionOf(gxgy, mag, srcStride, x0, y0, width, height, gridSize, threshold, marks), true,
            std::min(maxPoints, kMaxPoints), numEdgePixels, coordEdgePixels);
}

ORVIK_API void orvImageDetectEdgePixelsu8(const int16_t* gxgy, const uint32_t* mag, uint32_t srcStride,
                                          uint32_t topLeftX, uint32_t topLeftY, uint32_t width, uint32_t height,
                                          uint32_t gridSize, float threshold, uint32_t maxnumEdgePixels,
                                          uint32_t* numEdgePixels, orvPointu32* coordEdgePixels) {
    static const char kName[] = "orvImageDetectEdgePixelsu8";
    ORV_LOG_RT(1, "%s:gxgy=%p, mag=%p, srcStride=%d, topLeftX=%d, topLeftY=%d, width=%d, height=%d, gridSize=%d",
               kName, (const void*)gxgy, (const void*)mag, (int)srcStride, (int)topLeftX, (int)topLeftY, (int)width,
               (int)height, (int)gridSize);
    ORV_LOG_RT(1, "%s:threshold=%f, maxnumEdgePixels=%d, numEdgePixels=%p, coordEdgePixels=%p", kName,
               (double)threshold, (int)maxnumEdgePixels, (void*)numEdgePixels, (void*)coordEdgePixels);
    ORV_CHECK(gxgy && mag && numEdgePixels && coordEdgePixels, kName);
    // The stride is tested too, so every row starts with the same alignment as the first.
    ORV_CHECK(aligned(mag, 4) && aligned(gxgy, 4) && aligned(coordEdgePixels, 8) && aligned(srcStride, 4), kName);
    ORV_CHECK(gridSize != 0, kName);  // the grid divides the region
    // The origin is raised to 2 but the size is kept, so the region shifts: topLeftX 0 with width
    // 100 covers columns 2 to 101.
    const uint32_t x0 = std::max<uint32_t>(topLeftX, 2), y0 = std::max<uint32_t>(topLeftY, 2);
    // The right margin column inside the row stride, the bottom margin row
    // a 32-bit coordinate.
    ORV_CHECK(uint64_t(x0) + width < srcStride, kName);
    ORV_CHECK(uint64_t(y0) + height <= UINT32_MAX, kName);
    // The product is taken in 64 bits; a size beyond 32 bits asks for a block of 0 and is turned
    // away below.
    const uint64_t markBytes = uint64_t(std::max<uint32_t>(height / gridSize, 1)) * std::max<uint32_t>(width / gridSize, 1);
    ScopedBlock marks(markBytes <= UINT32_MAX ? uint32_t(markBytes) : 0, 8);
    if (markBytes > UINT32_MAX || !marks) {
        ORV_LOG_RT(1, "orvImageDetectEdgePixelsu8 - malloc failed. bailing out\n");
        return;
    }
    // The column pass reads marks that no row has written, so all must start at 0.
    std::memset(marks.get(), 0, size_t(markBytes));
    *numEdgePixels = 0;
    const uint32_t n = std::min(maxnumEdgePixels, kMaxPoints);
    const Region r = regionOf(gxgy, mag, srcStride, x0, y0, width, height, gridSize, threshold, marks.get());
    // Rows run first to set the marks that the columns consult; if they fill the list, the column
    // pass is left out.
    runPass(r, false, n, numEdgePixels, coordEdgePixels);
    if (*numEdgePixels < n) runPass(r, true, n, numEdgePixels, coordEdgePixels);
}

}  // extern "C"
