// Generalised local binary patterns: tables, entries, checks, the band plan
// and the row kernels.
#include <algorithm>
#include <cstring>

#include "features/lbp/lbp.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orvik/features/lbp.h"

// Gives each pixel that lies at least a radius from the border a byte with one bit per neighbour
// on a circle, set when the interpolated sample reaches the centre pixel. tapsOf turns table
// angles into sample offsets and weights, and rows applies them to a range of output rows.
// orvGLBPu8 checks its arguments and may split the rows into bands, while orvGLBPu8C runs the
// scalar rule in one pass.
ORV_LOG_FILE("orvikLBPZ");

extern "C" {
// The run for n neighbours starts at n * (n - 1) / 2, so 5 neighbours use entries 10 to 14 of the
// two tables below.
constinit const uint16_t glbpRunStartTab[8] = {0, 1, 3, 6, 10, 15, 21, 28};
// Values are in Q15; 1.0 is held as 32767, the largest int16_t, while -1.0 is exact.
constinit const int16_t glbpSinTab[36] = {
    0,                                                      // 1
    0,      0,                                              // 2
    0,      28377,  -28378,                                 // 3
    0,      32767,  0,      -32768,                         // 4
    0,      31163,  19260,  -19261, -31164,                 // 5
    0,      28377,  28377,  0,      -28378, -28378,         // 6
    0,      25618,  31945,  14217,  -14218, -31946, -25619, // 7
    0,      23170,  32767,  23170,  0,      -23170, -32768, -23170,  // 8
};
constinit const int16_t glbpCosTab[36] = {
    32767,                                                   // 1
    32767,  -32768,                                          // 2
    32767,  -16384, -16384,                                  // 3
    32767,  0,      -32768, 0,                               // 4
    32767,  10126,  -26510, -26510, 10126,                   // 5
    32767,  16383,  -16384, -32768, -16384, 16383,           // 6
    32767,  20430,  -7292,  -29523, -29523, -7292,  20430,   // 7
    32767,  23170,  0,      -23170, -32768, -23170, 0,      23170,  // 8
};
}

namespace orv::lbp {

// Neighbour 0 lies below the centre and the next ones follow towards the left. With radius 1 and 8
// neighbours, k = 1 gives dx = -23170 and dy = 23170, so ix is -1 with fx = 9598, and iy is 0 with
// fy = 23170.
Taps tapsOf(uint32_t radius, uint32_t neighbors, uint32_t k) {
    const uint32_t e = glbpRunStartTab[neighbors - 1] + k;
    // Offsets in Q15, in 64 bits (radius may pass 2^16).
    const int64_t dx = -int64_t(radius) * glbpSinTab[e], dy = int64_t(radius) * glbpCosTab[e];
    Taps t;
    t.ix = dx >> 15;
    t.iy = dy >> 15;
    const uint32_t fx = uint32_t(dx - t.ix * 32768), fy = uint32_t(dy - t.iy * 32768);
    // On an exact offset the second tap repeats the first. Otherwise a neighbour exactly radius to
    // the right would read past the last column.
    t.dx1 = fx != 0;
    t.dy1 = fy != 0;
    // The shift brings the total from 2^30 to 2^24, so that 255 times it, plus the 1020 in rule,
    // still fits 32 bits.
    t.w00 = ((32768 - fx) * (32768 - fy)) >> 6;
    t.w01 = (fx * (32768 - fy)) >> 6;
    t.w10 = ((32768 - fx) * fy) >> 6;
    t.w11 = (fx * fy) >> 6;
    return t;
}

namespace {

struct Call {
    const uint8_t* src;
    uint32_t srcStride, radius, neighbors;
    uint8_t* dst;
    uint32_t dstStride, outW, outH;
    const uint8_t* at(int64_t row, int64_t col) const { return src + size_t(row) * srcStride + size_t(col); }
    uint8_t* out(uint32_t i) const { return dst + size_t(i) * dstStride; }
};

// Output rows first .. first + count - 1, each zeroed and then given its
// bits neighbour by neighbour.
template <bool Vector>
void rows(const Call& c, uint32_t first, uint32_t count) {
    Taps taps[8];
    for (uint32_t k = 0; k < c.neighbors; ++k) taps[k] = tapsOf(c.radius, c.neighbors, k);
    for (uint32_t i = first; i < first + count; ++i) {
        uint8_t* d = c.out(i);
        // The row is cleared before its samples are read, so src and dst must not overlap. Each k
        // then comes once, which lets the addition below act as setting a bit.
        std::memset(d, 0, c.outW);
        const int64_t row = int64_t(c.radius) + i, col = c.radius;
        const uint8_t* centre = c.at(row, col);
        for (uint32_t k = 0; k < c.neighbors; ++k) {
            const Taps& t = taps[k];
            const uint8_t* r0 = c.at(row + t.iy, col + t.ix);
            const uint8_t* r1 = c.at(row + t.iy + t.dy1, col + t.ix);
            if constexpr (Vector) {
                rowVector(centre, r0, r1, t, c.outW, k, d);
            } else {
                for (uint32_t x = 0; x < c.outW; ++x)
                    if (rule(t, centre[x], r0[x], r0[x + t.dx1], r1[x], r1[x + t.dx1])) d[x] = uint8_t(d[x] + (1u << k));
            }
        }
    }
}

// Sources with fewer rows than this run on the calling thread; the same number goes to the band
// plan.
constexpr uint32_t kChunkRows = 40;

}  // namespace
}  // namespace orv::lbp

using namespace orv;
using namespace orv::lbp;

extern "C" {

ORVIK_API orvStatus orvGLBPu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                               uint32_t radius, uint32_t neighbors, uint8_t* dst, uint32_t dstStride) {
    // Nothing is checked or defaulted here: both sides must exceed twice the radius or the
    // subtractions wrap, neighbors must be 1 to 8, and strides are used as given.
    const Call c{src, srcStride, radius, neighbors, dst, dstStride, srcWidth - 2 * radius, srcHeight - 2 * radius};
    rows<false>(c, 0, c.outH);
    return 0;
}

ORVIK_API orvStatus orvGLBPu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                              uint32_t radius, uint32_t neighbors, uint8_t* dst, uint32_t dstStride) {
    static constexpr char kName[] = "orvGLBPu8";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, radius=%d, neighbors=%d, dst=%p, dstStride=%d",
               kName, static_cast<const void*>(src), (int)srcWidth, (int)srcHeight, (int)srcStride, (int)radius,
               (int)neighbors, static_cast<void*>(dst), (int)dstStride);
    // Doubled in 64 bits, since a radius of 2^31 would otherwise give 0 and pass the size checks.
    const uint64_t twice = 2 * uint64_t(radius);
    ORV_CHECK(srcWidth > twice, kName, 3);
    ORV_CHECK(radius != 0, kName, 3);
    ORV_CHECK(src != nullptr, kName, 3);
    ORV_CHECK(dst != nullptr, kName, 3);
    const uint32_t outW = uint32_t(srcWidth - twice);
    if (dstStride == 0) dstStride = outW;
    ORV_CHECK(dstStride >= outW, kName, 3);
    if (srcStride == 0) srcStride = srcWidth;
    ORV_CHECK(srcStride >= srcWidth, kName, 3);
    ORV_CHECK(srcHeight > twice, kName, 3);
    ORV_CHECK(neighbors != 0 && neighbors <= 8, kName, 3);
    const Call c{src, srcStride, radius, neighbors, dst, dstStride, outW, uint32_t(srcHeight - twice)};
    if (srcHeight < kChunkRows) {
        rows<true>(c, 0, c.outH);
        return 0;
    }
    runBands(BandPlan::pool(kOrvLogFile, c.outH, kChunkRows),
             [&](const Band& b) { rows<true>(c, b.first, b.count); });
    return 0;
}

ORVIK_API void RowGLBPNoInterpolation(const uint8_t* sampleRow, const uint8_t* centreRow, uint8_t* dstRow,
                                      uint32_t width, uint32_t k) {
    // Equal values set the bit. It is added, so bit k must be clear beforehand: adding 4 to a byte
    // that already holds 4 gives 8.
    for (uint32_t x = 0; x < width; ++x)
        if (sampleRow[x] >= centreRow[x]) dstRow[x] = uint8_t(dstRow[x] + (1u << k));
}

ORVIK_API void RowGLBPInterpolateX(const uint8_t* centreRow, const uint8_t* sampleRow, uint8_t* dstRow,
                                   uint32_t width, uint32_t weightA, uint32_t weightB, uint32_t k) {
    // Reads one sample beyond width. The weights should total 65536, as the shift truncates: with
    // 65535, a flat area of 100 gives 99 and loses its bit.
    for (uint32_t x = 0; x < width; ++x) {
        const uint64_t v = (uint64_t(sampleRow[x]) * weightA + uint64_t(sampleRow[x + 1]) * weightB) >> 16;
        if (v >= centreRow[x]) dstRow[x] = uint8_t(dstRow[x] + (1u << k));
    }
}

ORVIK_API void RowGLBPInterpolateY(const uint8_t* centreRow, const uint8_t* lowerRow, const uint8_t* upperRow,
                                   uint8_t* dstRow, uint32_t weightLower, uint32_t weightUpper, uint32_t width,
                                   uint32_t k) {
    for (uint32_t x = 0; x < width; ++x) {
        // Each row is paired with the weight of its own name. Samples 10 and 11 at 32768 each give
        // 10, which sets the bit for a centre of 10 but not 11.
        const uint64_t v = (uint64_t(upperRow[x]) * weightUpper + uint64_t(lowerRow[x]) * weightLower) >> 16;
        if (v >= centreRow[x]) dstRow[x] = uint8_t(dstRow[x] + (1u << k));
    }
}

}  // extern "C"
