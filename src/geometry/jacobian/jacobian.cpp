// SE(2) Jacobian: exact integer sums of the normal equations over the valid
// pixels, bands of centre rows on the pool.
#include <algorithm>
#include <cstdint>

#include "geometry/jacobian/jacobian.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orvik/geometry/jacobian.h"

// Accumulates the normal equations that align a warped 8-bit image with a target by a planar shift
// and a rotation about the image centre. The public entry hands out bands of centre rows; each row
// is clipped to its valid columns, summed by a pixel kernel into ten integers and added to the
// sums of the worker that ran the band. Those partial sums are merged and scaled to float once, at
// the end. A band also reads the row above and the row below its centre rows, so bands overlap in
// what they read but not in the pixels they count.
ORV_LOG_FILE("orvikTrnsZ");

namespace orv {
namespace {

// Heights up to this run on the caller's thread.
constexpr uint32_t kInlineHeight = 9;
// The pool has at most this many workers (its partial sums live on the stack).
constexpr uint32_t kMaxWorkers = 16;
// About 1 / 255², for sums of products of two values on the 0..255 scale: an integer sum of 65025
// comes out as about 1. The error sum holds single values and takes 1 / 255 instead.
constexpr float kInvSq255 = 1.5378700e-5f;
constexpr float kInv255 = 0.003921569f;

// jtj is the upper triangle of a symmetric 3x3 matrix, row by row (11, 12, 13, 22, 23, 33), over
// the derivatives gx, gy and jt; jte holds the error times each of them. The zero initialisers
// matter: unused worker slots are added to the total too.
struct Sums {
    int64_t jtj[6] = {};
    int64_t jte[3] = {};
    int64_t err = 0;
    uint32_t count = 0;

    void add(const Sums& o) {
        for (int i = 0; i < 6; ++i) jtj[i] = wrapSum(jtj[i], o.jtj[i]);
        for (int i = 0; i < 3; ++i) jte[i] = wrapSum(jte[i], o.jte[i]);
        err = wrapSum(err, o.err);
        count += o.count;
    }
    // Adds as unsigned because signed overflow is undefined; the wrapped result is the same in
    // whatever order partial sums are merged.
    static int64_t wrapSum(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
};

}  // namespace

// acc + x * y modulo 2^64 (defined for any values: sums of images far beyond
// the ordinary ones wrap instead of overflowing).
inline void mulAdd(int64_t& acc, int64_t x, int64_t y) { acc = int64_t(uint64_t(acc) + uint64_t(x) * uint64_t(y)); }

void se2PixelsC(const uint8_t* w, const uint8_t* wu, const uint8_t* wd, const uint8_t* t, const int16_t* dx,
                const int16_t* dy, int64_t xs, int64_t xe, int64_t half, int64_t yc, int64_t* a) {
    for (int64_t x = xs; x < xe; ++x) {
        const int64_t e = int32_t(w[x]) - int32_t(t[x]);
        // The stored gradient plus the warped image's central difference is cut to 16 bits, as the
        // vector kernel does: 32767 + 255 - 0 = 33022 becomes -32514. Reading x - 1 and x + 1 is
        // why the range must stay within 1 .. width - 2.
        const int64_t gx = int16_t(uint16_t(dx[x] + w[x + 1] - w[x - 1]));
        const int64_t gy = int16_t(uint16_t(dy[x] + wd[x] - wu[x]));
        // The derivative for a rotation about the image centre: centred x times gy minus centred y
        // times gx.
        const int64_t jt = (x - half) * gy - yc * gx;
        mulAdd(a[0], gx, gx);
        mulAdd(a[1], gx, gy);
        mulAdd(a[2], gx, jt);
        mulAdd(a[3], gy, gy);
        mulAdd(a[4], gy, jt);
        mulAdd(a[5], jt, jt);
        mulAdd(a[6], e, gx);
        mulAdd(a[7], e, gy);
        mulAdd(a[8], e, jt);
        mulAdd(a[9], e < 0 ? -e : e, 1);
    }
}

namespace {

// One centre row: y is its index in the band's pointers, yc its centred
// absolute index.
void se2Row(const uint8_t* W, const uint16_t* border, const uint8_t* T, const int16_t* DX, const int16_t* DY,
            uint32_t width, size_t stride, uint32_t y, int64_t yc, Sums& s) {
    // Two entries per row, the first valid column and the one past the last. The rows above and
    // below are read at b[-2] .. b[3], so y needs a neighbour on both sides.
    const uint16_t* b = border + 2 * size_t(y);
    // A pixel counts only if its left, right, upper and lower neighbours are valid too. With width
    // 64, this row 10..50, the row above 12..48 and the one below 9..52, xs = max(11, 12, 9) = 12
    // and xe = min(49, 48, 52, 63) = 48, which is 36 pixels.
    const int64_t xs = std::max({int64_t(b[0]) + 1, int64_t(b[-2]), int64_t(b[2])});
    const int64_t xe = std::min({int64_t(b[1]) - 1, int64_t(b[-1]), int64_t(b[3]), int64_t(width) - 1});
    // Rows without valid pixels end here; past this point xe - xs is positive, as the kernels and
    // the unsigned count require.
    if (xe <= xs) return;
    const uint8_t* w = W + y * stride;
    const uint8_t* wu = w - stride;
    const uint8_t* wd = w + stride;
    const uint8_t* t = T + y * stride;
    const int16_t* dx = DX + y * stride;
    const int16_t* dy = DY + y * stride;
    const int64_t half = width / 2;
    int64_t a[10] = {};
    // jt fits 32 bits up to 65536 columns and rows.
    if (width <= 65536 && uint64_t(yc < 0 ? -yc : yc) < 32768)
        se2Pixels(w, wu, wd, t, dx, dy, xs, xe, half, yc, a);
    else
        se2PixelsC(w, wu, wd, t, dx, dy, xs, xe, half, yc, a);
    Sums row;
    for (int i = 0; i < 6; ++i) row.jtj[i] = a[i];
    for (int i = 0; i < 3; ++i) row.jte[i] = a[6 + i];
    row.err = a[9];
    row.count = uint32_t(xe - xs);
    s.add(row);
}

// Centre rows 1 .. rows-2 of a band.
Sums se2Band(const uint8_t* W, const uint16_t* border, const uint8_t* T, const int16_t* DX, const int16_t* DY,
             uint32_t width, uint32_t rows, uint32_t stride, uint32_t height, uint32_t firstRow) {
    Sums s;
    // Written as y + 1 < rows so that rows = 0 does not wrap. firstRow is the image row of the
    // band's row 1: with firstRow 1 and height 480, the first centred row is 1 - 240 = -239.
    for (uint32_t y = 1; y + 1 < rows; ++y)
        se2Row(W, border, T, DX, DY, width, stride, y, int64_t(firstRow) + (y - 1) - int64_t(height / 2), s);
    return s;
}

void writeOutputs(const Sums& s, float* sumJTJ, float* sumJTE, float* sumError, uint32_t* numPixels) {
    // Row-major 3x3 with only the upper triangle filled; the entries below the diagonal are
    // written as zero, so a reader must mirror them itself.
    const float m[9] = {float(s.jtj[0]), float(s.jtj[1]), float(s.jtj[2]), 0.0f, float(s.jtj[3]),
                        float(s.jtj[4]), 0.0f,            0.0f,            float(s.jtj[5])};
    for (int i = 0; i < 9; ++i) sumJTJ[i] = kInvSq255 * m[i];
    for (int i = 0; i < 3; ++i) sumJTE[i] = kInvSq255 * float(s.jte[i]);
    *sumError = kInv255 * float(s.err);
    *numPixels = s.count;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// Gives one band's unscaled integer sums, so that several bands can still be added exactly. The
// outputs are overwritten, not added to.
ORVIK_API void JacobianSE2f32Z(const uint8_t* warped, const uint16_t* border, const uint8_t* target, const int16_t* dx,
                               const int16_t* dy, uint32_t width, uint32_t rows, uint32_t stride, int64_t* jtj,
                               int64_t* jte, uint32_t* count, uint32_t height, int64_t* err, uint32_t firstRow) {
    const Sums s = se2Band(warped, border, target, dx, dy, width, rows, stride, height, firstRow);
    for (int i = 0; i < 6; ++i) jtj[i] = s.jtj[i];
    for (int i = 0; i < 3; ++i) jte[i] = s.jte[i];
    *err = s.err;
    *count = s.count;
}

ORVIK_API void orvJacobianSE2f32(const uint8_t* warpedImage, const uint16_t* warpedBorder, const uint8_t* targetImage,
                                 const int16_t* targetDX, const int16_t* targetDY, uint32_t width, uint32_t height,
                                 uint32_t stride, float* sumJTJ, float* sumJTE, float* sumError, uint32_t* numPixels) {
    static constexpr char kName[] = "orvJacobianSE2f32";
    ORV_LOG_RT(1,
               "%s:warpedImage=%p, warpedBorder=%p, targetImage=%p, targetDX=%p, targetDY=%p, width=%d, height=%d, "
               "stride=%d",
               kName, (const void*)warpedImage, (const void*)warpedBorder, (const void*)targetImage,
               (const void*)targetDX, (const void*)targetDY, (int)width, (int)height, (int)stride);
    ORV_LOG_RT(1, "%s:sumJTJ=%p, sumJTE=%p, sumError=%p, numPixels=%p", kName, (void*)sumJTJ, (void*)sumJTE,
               (void*)sumError, (void*)numPixels);
    ORV_CHECK(warpedImage, kName);
    ORV_CHECK(warpedBorder, kName);
    ORV_CHECK(targetImage, kName);
    ORV_CHECK(targetDX, kName);
    ORV_CHECK(targetDY, kName);
    ORV_CHECK(sumJTJ, kName);
    ORV_CHECK(sumJTE, kName);
    ORV_CHECK(sumError, kName);
    ORV_CHECK(numPixels, kName);
    // Odd sizes return with the outputs unwritten.
    if ((width & 1) || (height & 1)) return;
    // Integer sums: the bands' order, the worker count and the path do not
    // change them. Below 10 rows, or with misaligned buffers, one pass on the
    // caller's thread.
    const bool banded = height > kInlineHeight && aligned(warpedImage, 4) && aligned(targetImage, 4) &&
                        aligned(targetDX, 8) && aligned(targetDY, 8);
    Sums total;
    if (!banded) {
        // Row 1 of the pointers is image row 1 here; the first and last image rows serve only as
        // neighbours.
        total = se2Band(warpedImage, warpedBorder, targetImage, targetDX, targetDY, width, height, stride, height, 1);
    } else {
        // Only the height - 2 inner rows are shared out; banded implies at least 10 rows, so the
        // subtraction cannot wrap.
        BandPlan plan = BandPlan::pool(kOrvLogFile, height - 2, 0);
        // Clamped before the bands run because partial has a fixed size and is indexed by worker
        // number; slots 0 .. plan.jobs are merged below, so worker numbers must stay in that
        // range.
        plan.jobs = std::min(plan.jobs, kMaxWorkers);
        Sums partial[kMaxWorkers + 1];
        runBands(plan, [&](const Band& b) {
            // b.first counts centre rows from 0, so it is also the image row just above the band's
            // first centre row. A band with first 100 and count 50 gets rows 100 .. 151, sums 101
            // .. 150 and passes 101 as firstRow.
            const size_t off = size_t(b.first) * stride;
            // Adds instead of assigning, so a worker that runs several bands keeps the sums of all
            // of them.
            partial[b.worker].add(se2Band(warpedImage + off, warpedBorder + 2 * size_t(b.first), targetImage + off,
                                          targetDX + off, targetDY + off, width, b.count + 2, stride, height,
                                          b.first + 1));
        });
        for (uint32_t i = 0; i <= plan.jobs; ++i) total.add(partial[i]);
    }
    writeOutputs(total, sumJTJ, sumJTE, sumError, numPixels);
}

}  // extern "C"
