// Polyphase up-scaling: the taps and the one-row routine every path runs,
// and the exported band kernel.
#include "orv_log.h"
#include "orvik/frame/control.h"
#include "resample/polyup/polyup.h"

// Produces single output rows by two four-tap passes: polyRow blends four source rows into a byte
// row, then blends four pixels of that row for each output pixel. Positions carry 17 fraction bits
// and are rounded to 32 phases, each selecting one set of weights. scale_polyUp runs the same
// routine over a caller's range of rows, with the caller's geometry, phases and work buffer, and
// builds the column taps anew on each call.
ORV_LOG_FILE("orvikIppScaleZ");

extern "C" {
// Each phase sums to 512, so flat areas keep their value: 100 gives 51200, >> 8 is 200, and (200 +
// 1) >> 1 is 100. Phase 32 - p is phase p reversed, for p from 1 to 31.
const int16_t polyCubicQ9[32][4] = {
    {0, 512, 0, 0},       {-7, 511, 8, 0},      {-14, 507, 19, 0},    {-19, 501, 32, -2},
    {-24, 493, 46, -3},   {-28, 483, 62, -5},   {-31, 472, 78, -7},   {-34, 459, 96, -9},
    {-36, 444, 116, -12}, {-37, 428, 135, -14}, {-37, 410, 156, -17}, {-37, 391, 177, -19},
    {-37, 372, 199, -22}, {-36, 352, 221, -25}, {-35, 331, 243, -27}, {-33, 309, 265, -29},
    {-32, 288, 288, -32}, {-29, 265, 309, -33}, {-27, 243, 331, -35}, {-25, 221, 352, -36},
    {-22, 199, 372, -37}, {-19, 177, 391, -37}, {-17, 156, 410, -37}, {-14, 135, 428, -37},
    {-12, 116, 444, -36}, {-9, 96, 459, -34},   {-7, 78, 472, -31},   {-5, 62, 483, -28},
    {-3, 46, 493, -24},   {-2, 32, 501, -19},   {0, 19, 507, -14},    {0, 8, 511, -7},
};
}

namespace orv {
namespace polyup {
namespace {

// Repeats the edge pixel or row outside the image; size must be at least 1.
inline int64_t clampIndex(int64_t i, uint32_t size) { return i < 0 ? 0 : i >= int64_t(size) ? size - 1 : i; }

}  // namespace

void polyRow(const Call& c, uint32_t y, uint8_t* inter) {
    const TapAt ty = tapAt(c.startY + int64_t(y) * c.stepY);
    const int16_t* w = c.phases[ty.phase];
    const uint8_t* r[4];
    // At startY 98304 row 0 has first tap -2, so rows -2, -1, 0, 1 become 0, 0, 0, 1.
    for (int i = 0; i < 4; ++i) r[i] = c.src + size_t(clampIndex(ty.first + i, c.srcHeight)) * c.srcStride;
    polyVertical(r, w, inter, c.srcWidth * c.channels);
    uint8_t* out = c.dst + size_t(y) * c.dstStride;
    if (c.channels == 1) {
        polyHorizontal(inter, c.srcWidth, c.cols, out, c.dstWidth);
        return;
    }
    for (uint32_t j = 0; j < c.dstWidth; ++j) {
        const TapAt& tx = c.cols.taps[j];
        const int16_t* v = c.phases[tx.phase];
        size_t col[4];
        for (int i = 0; i < 4; ++i) col[i] = size_t(clampIndex(tx.first + i, c.srcWidth)) * c.channels;
        // The negative weights can overshoot, hence the clamp in filtered: 0, 255, 255, 0 at phase
        // 16 gives 287, stored as 255.
        for (uint32_t k = 0; k < c.channels; ++k)
            out[size_t(j) * c.channels + k] = filtered(v[0] * inter[col[0] + k] + v[1] * inter[col[1] + k] +
                                                       v[2] * inter[col[2] + k] + v[3] * inter[col[3] + k]);
    }
}

}  // namespace polyup
}  // namespace orv

// The work buffer's size as the header states it.
static_assert(orv::polyup::columnBytes(1) == 33, "33 bytes of column taps per output column");

extern "C" {

// The buffer takes 33 * dstWidth + srcWidth bytes, 21440 for 320 to 640 pixels, and is
// overwritten, so concurrent calls need one each. An empty row range is accepted and writes no
// output.
ORVIK_API void scale_polyUp(const ScaleUpPolyJob* job, uint32_t firstRow, uint32_t endRow, const int16_t (*phases)[4],
                            uint32_t rightMargin, void* buffer) {
    using namespace orv::polyup;
    const scaleUpPolyGeometry* g = job ? job->geometry : nullptr;
    if (!g || !phases || !buffer || !job->src || !job->dst || !job->srcWidth || !job->srcHeight || !job->dstWidth ||
        job->srcWidth > job->srcStride || job->dstWidth > job->dstStride || firstRow > endRow ||
        endRow > job->dstHeight || (reinterpret_cast<uintptr_t>(buffer) & 7)) {
        orv_err_printf("scale_polyUp", __LINE__);
        return;
    }
    // The column taps, then the intermediate row, in the caller's buffer.
    uint8_t* b = static_cast<uint8_t*>(buffer);
    const Columns cols = buildColumns(b, job->dstWidth, g->startX, g->stepX, phases);
    const Call c{job->src, job->srcWidth, job->srcHeight, job->srcStride, job->dst, job->dstWidth, job->dstHeight,
                 job->dstStride, 1, g->startY, g->stepY, cols, phases};
    uint8_t* inter = b + columnBytes(job->dstWidth);
    for (uint32_t y = firstRow; y < endRow; ++y) polyRow(c, y, inter);
}

}  // extern "C"
