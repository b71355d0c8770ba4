// Normalised cross-correlation search of an 8x8 patch on a circle or a
// square of offsets: the packed search (summed-area table, row runs of dot
// products, exact ratio comparisons) and the scalar search (patch integrals,
// the dot-product service, single-precision comparisons), their scores and
// the parabolic sub-pixel step.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "orv_buffer.h"
#include "orv_check.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/arith/integral.h"
#include "orvik/features/ncc.h"
#include "orvik/geometry/dot.h"
#include "ncc_internal.h"

ORV_LOG_FILE("orvikNCCPatchZ");

namespace {

// At the largest radius, 5, the windows span 2 * 5 + 8 = 18 pixels, and the zero border adds one
// entry: 19. A larger kMaxR needs a larger kRow and longer dots arrays.
constexpr uint32_t kRow = 19;        // entries per table row
constexpr uint32_t kMaxR = 5;
// Cross terms inside the shape are stored clamped to 0 or more, so a negative value cannot be
// mistaken for one of them.
constexpr int32_t kOutside = -128;   // cross term of an offset outside the circle

// Half-width of the circle's run of offsets on row dy: the largest e with
// e^2 <= r^2 - dy^2.
int32_t runHalf(int32_t r, int32_t dy, uint32_t shape) {
    // A square uses the full row. For a circle with r = 5, row dy = 3 leaves 25 - 9 = 16, so e = 4
    // and the run has 9 offsets; rows dy = -5 and 5 have the single offset 0.
    if (shape != 0) return r;
    int32_t e = 0;
    while ((e + 1) * (e + 1) <= r * r - dy * dy) ++e;
    return e;
}

// Window bound shared by both searches: every window inside the image with
// one column and one row to spare.
bool windowFits(uint32_t imgW, uint32_t imgH, uint32_t srchX, uint32_t srchY, uint32_t r) {
    // A window centred at c covers c - 4 to c + 3, so r + 4 is the reach to the left and one more
    // than the reach to the right. The 64-bit type keeps srchX + m from wrapping for large
    // coordinates. Passing this test is also what lets callers compute srchX - r - 4 unsigned.
    const uint64_t m = uint64_t(r) + 4;
    return m <= srchX && srchX + m < imgW && m <= srchY && srchY + m < imgH;
}

// Both sums fit 32 bits easily: at most 64 * 255 = 16320 and 64 * 65025 = 4161600.
void patchSums(const uint8_t* p, uint32_t* S, uint32_t* SS) {
    uint32_t s = 0, ss = 0;
    for (int i = 0; i < 64; ++i) {
        s += p[i];
        ss += uint32_t(p[i]) * p[i];
    }
    *S = s;
    *SS = ss;
}

// This is 64 times the variance of 64 pixels, in integers. A flat window of value 10 gives 6400 -
// 640 * 640 / 64 = 0. The square of the sum is at most 16320 * 16320, which fits 32 bits, and sum
// * sum <= 64 * sumSq keeps the subtraction from going below zero.
uint32_t spread(uint32_t sum, uint32_t sumSq) { return sumSq - (sum * sum) / 64; }

// ---- packed search ----

int32_t calcNCCScore(int32_t patchVar, int32_t cross, uint32_t var) {
    // The correlation coefficient scaled by 128: patchVar = var = cross = 100 gives 100 / 100 *
    // 128 = 128, a perfect match. The factor 64 carried by all three terms cancels.
    const float s = (1.f / std::sqrt(float(patchVar) * float(var))) * float(cross) * 128.f;
    // The cast truncates toward zero, so adding or subtracting one half first rounds to the
    // nearest integer on both sides of zero.
    const double t = s > 0 ? double(s) + 0.5 : double(s) - 0.5;
    return int32_t(t);
}

// Status values: 1 radius above 9, 2 windows do not fit the image, 3 no usable match, 4 patch
// spread under the filter, 5 best window's spread not above the filter, 6 no scratch memory. The
// position is written before statuses 3, 4 and 5 are decided, so with those it holds the search's
// offset and not zero.
int32_t NCCPatchSearch8x8u8(const uint8_t* patch, const uint8_t* img, uint32_t imgW, uint32_t imgH, uint32_t srchX,
                            uint32_t srchY, uint32_t r, uint32_t filterLowVariance, uint16_t* bestX,
                            uint16_t* bestY, int32_t* bestNCC, int32_t doSubPixel, float* subX, float* subY,
                            uint32_t shape) {
    if (!bestX || !bestY) {
        orv_err_printf("NCCPatchSearch8x8u8", __LINE__);
        return 0;
    }
    *bestX = *bestY = 0;
    if (r > 9) return 1;
    if (!windowFits(imgW, imgH, srchX, srchY, r)) return 2;
    if (r > kMaxR) {
        orv_err_printf("NCCPatchSearch8x8u8", __LINE__);
        return 0;
    }
    // Each entry is a pair of 32-bit values, pixel sum and sum of squares, so 19 * 19 * 8 = 2888
    // bytes. The candidate grid is allocated with the same size.
    constexpr uint32_t kTableBytes = kRow * kRow * 8;
    orv::ScopedBlock sat(kTableBytes, 8);
    if (!sat.get()) return 6;
    auto* table = reinterpret_cast<uint32_t*>(sat.get());
    // Top-left pixel of the window at offset (-r, -r); it becomes table entry (0, 0), so offset
    // (dx, dy) has its window corner at entry (dx + r, dy + r).
    const uint32_t x0 = srchX - r - 4, y0 = srchY - r - 4;
    BuildSummedAreaTables(img, imgW, x0, y0, srchX + r + 4, srchY + r + 4, table);
    orv::ScopedBlock cand;
    if (doSubPixel) cand = orv::ScopedBlock(kTableBytes, 8);
    if (doSubPixel && !cand.get()) return 6;
    auto* candidates = reinterpret_cast<NCCCandidate*>(cand.get());
    NCCSearchResult res;
    // Top-left pixel of the window at offset (0, 0); nccsrch moves from here by whole rows and
    // columns, in both directions.
    const uint8_t* imgAt = img + (uint64_t(srchY) - 4) * imgW + (srchX - 4);
    const uint32_t packed = nccsrch(patch, imgAt, imgW, r, table, &res, shape, candidates, doSubPixel);
    // Going through int16_t restores the signs: 0x0003FFFE unpacks to dx = -2, dy = 3.
    const int32_t dx = int16_t(packed & 0xFFFF), dy = int16_t(packed >> 16);
    *bestX = uint16_t(srchX + dx);
    *bestY = uint16_t(srchY + dy);
    // The squared cross term is 0 when no offset correlated positively and 1 when the best cross
    // term was 1; both count as no match.
    if (res.bestCross2 < 2) return 3;
    uint32_t S = 0, SS = 0;
    if (patch)
        patchSums(patch, &S, &SS);
    else
        orv_err_printf("BuildPatchSums", __LINE__);
    const uint32_t patchVar = spread(S, SS);
    if (filterLowVariance != 0) {
        // The two filter tests differ at equality: a patch whose spread equals the filter passes,
        // a best window whose spread equals it does not.
        if (filterLowVariance > patchVar) {
            *bestNCC = -127;
            return 4;
        }
        if (res.bestVar <= filterLowVariance) {
            *bestNCC = -127;
            return 5;
        }
    }
    const int32_t b = calcNCCScore(int32_t(patchVar), res.bestCross, res.bestVar);
    *bestNCC = b;
    if (doSubPixel) {
        const auto at = [&](int32_t x, int32_t y) -> const NCCCandidate& {
            // Rows are kRow entries apart whatever r is, the same layout nccsrch writes.
            return candidates[uint32_t(x + int32_t(r)) + kRow * uint32_t(y + int32_t(r))];
        };
        // Refinement reads the stored cross terms and computes scores for neighbours only on
        // demand. Outside the circle nccsrch writes just the cross marker, not var, so the cross
        // term has to be looked at before a score is asked for.
        orv::ncc::refine(int32_t(r), int32_t(r), dx, dy, b, [&](int32_t x, int32_t y) { return at(x, y).cross; },
               [&](int32_t x, int32_t y) { return calcNCCScore(int32_t(patchVar), at(x, y).cross, at(x, y).var); },
               subX, subY);
    }
    return 0;
}

// ---- scalar search ----

struct ScalarScratch {
    // sum and sq are read with a row length of 2r + 9, while cross uses the fixed kRow; the two
    // strides agree only at r = 5.
    uint32_t sum[kRow * kRow];
    uint32_t sq[kRow * kRow];
    int32_t cross[kRow * kRow];
};
// Three grids of 361 four-byte entries: 3 * 1444 = 4332.
static_assert(sizeof(ScalarScratch) == 4332);

// Sum and sum of squares of the 8x8 window at table position (x, y).
void calcSums(const uint32_t* I, const uint32_t* Q, uint32_t rowLen, uint32_t x, uint32_t y, uint32_t* s,
              uint32_t* ss) {
    *s = *ss = 0;
    // The far corner x + 8 must be an entry of the row. With rowLen = 2r + 9 the last offset, x =
    // 2r, reaches entry 2r + 8, which is the last one. A position beyond that is logged and leaves
    // both sums zero.
    if (x + 8 >= rowLen || y + 8 >= rowLen) {
        orv_err_printf("calcSums", __LINE__);
        return;
    }
    // Corners a top left, b top right, c bottom left, d bottom right; the window's sum is d + a -
    // b - c.
    const uint32_t a = y * rowLen + x, b = a + 8, c = a + 8 * rowLen, d = c + 8;
    // Adding the corners in pairs in 64 bits avoids wrapping and lets the next check see a
    // negative result as sp < sm.
    const uint64_t sp = uint64_t(I[d]) + I[a], sm = uint64_t(I[b]) + I[c];
    const uint64_t qp = uint64_t(Q[d]) + Q[a], qm = uint64_t(Q[b]) + Q[c];
    // The limits are the most a 19 by 19 block of pixels could add up to: 361 * 255 = 92055 and
    // 361 * 65025 = 23474025. A violation is only logged; the differences are still stored.
    if (sp < sm || qp < qm || I[d] > 92055u || Q[d] > 23474025u) orv_err_printf("calcSums", __LINE__);
    *s = uint32_t(sp - sm);
    *ss = uint32_t(qp - qm);
}

int32_t scalarScore(uint32_t patchVar, int32_t cross, uint32_t var) {
    return orv::ncc::singleScore(patchVar, cross, var, "calcNCC");
}

// r is the radius searched, while rLimit is the caller's own size, the radius for a circle and the
// width for a square. Status values match the packed search for 1 to 5, but a failed allocation or
// a radius above kMaxR gives -1. The position stays zero for every status except 0 and 5.
int32_t scalarSearch(const uint8_t* patch, const uint8_t* img, uint32_t imgW, uint32_t imgH, uint32_t srchX,
                     uint32_t srchY, uint32_t r, uint32_t rLimit, uint32_t filterLowVariance, uint16_t* bestX,
                     uint16_t* bestY, int32_t* bestNCC, int32_t doSubPixel, float* subX, float* subY,
                     uint32_t shape) {
    *bestX = *bestY = 0;
    *bestNCC = 0;
    // Sizes over these limits give 1; those under them whose radius still exceeds kMaxR, such as a
    // circle of radius 6, reach the check below and give -1.
    if (rLimit > (shape == 0 ? 9u : 19u)) return 1;
    if (!windowFits(imgW, imgH, srchX, srchY, r)) return 2;
    orv::ScopedBlock block(sizeof(ScalarScratch), 8);
    if (!block.get()) {
        orv_err_printf("NCCPatchSearch8x8u8C", __LINE__);
        return -1;
    }
    // The scratch grids have 19 entries a side and dots has 12, so a larger radius would write
    // past them.
    if (r > kMaxR) {
        orv_err_printf("NCCPatchSearch8x8u8C", __LINE__);
        return -1;
    }
    auto* sc = reinterpret_cast<ScalarScratch*>(block.get());
    // For r = 2 this gives 12 pixels and 13 entries a side, the extra entry being the zero border
    // that calcSums relies on.
    const uint32_t n = 2 * r + 8, rowLen = n + 1;
    const uint32_t px = srchX - r - 4, py = srchY - r - 4;
    // Sixteen bits are enough for the sum of 64 bytes, at most 16320.
    uint16_t S16 = 0;
    uint32_t SS = 0;
    if (shape == 0) {
        orvIntegratePatchu8_v2C(img, imgW, imgH, imgW, px, py, n, n, sc->sum, sc->sq);
        orvIntegrateImageLine64u8C(patch, &S16, &SS);
    } else {
        orvIntegratePatchu8(img, imgW, imgH, px, py, n, n, sc->sum, sc->sq);
        orvIntegrateImageLine64u8(patch, &S16, &SS);
    }
    const uint32_t S = S16, patchVar = spread(S, SS);
    // Tested before the search, so a rejected patch costs no search and leaves the position at
    // zero.
    if (filterLowVariance != 0 && filterLowVariance > patchVar) {
        *bestNCC = -127;
        return 4;
    }
    const int32_t ri = int32_t(r);
    float bestC2 = 0.f, bestV = 1.f;
    bool found = false;
    int32_t bdx = 0, bdy = 0, bestCross = 0;
    uint32_t bestVar = 0;
    // The longest run is 2 * 5 + 1 = 11 dot products.
    uint32_t dots[12];
    for (int32_t dy = -ri; dy <= ri; ++dy) {
        const int32_t e = runHalf(ri, dy, shape);
        int32_t* crossRow = sc->cross + kRow * uint32_t(dy + ri);
        // The whole row is marked as outside first; the loop over the run then overwrites the
        // offsets that belong to the shape.
        for (int32_t dx = -ri; dx <= ri; ++dx) crossRow[dx + ri] = kOutside;
        // The run starts at the window centre, without the 4-pixel step back that the packed
        // search puts into imgAt.
        const int32_t nX = int32_t(srchX) - e, nY = int32_t(srchY) + dy;
        if (shape == 0)
            orvDotProduct8x8u8C(patch, img, int32_t(imgW), int32_t(imgH), nX, nY, 2 * e + 1, dots);
        else
            orvDotProduct8x8u8(patch, img, int32_t(imgW), int32_t(imgH), nX, nY, 2 * e + 1, dots);
        for (int32_t dx = -e; dx <= e; ++dx) {
            uint32_t sw, ssw;
            calcSums(sc->sum, sc->sq, rowLen, uint32_t(dx + ri), uint32_t(dy + ri), &sw, &ssw);
            // This is 64 times the covariance of patch and window. A flat patch and window of
            // value 10 give 6400 - 640 * 640 / 64 = 0. dots is indexed from the start of the run,
            // hence dx + e and not dx + ri.
            const int32_t cross = int32_t(dots[dx + e]) - int32_t((S * sw) / 64);
            crossRow[dx + ri] = cross > 0 ? cross : 0;
            if (cross <= 0) continue;
            const uint32_t var = spread(sw, ssw);
            const float c = float(cross);
            // Compares cross * cross / var between offsets by multiplying out, so no division is
            // needed; the patch's own spread is the same for every offset and drops out. The
            // strict comparison keeps the earlier offset on a tie, in order of rows and then
            // columns. Products are rounded to single precision, so near ties may resolve
            // differently from the packed search.
            if (!found || (c * c) * bestV > bestC2 * float(var)) {
                found = true;
                bestC2 = c * c;
                bestV = float(var);
                bdx = dx;
                bdy = dy;
                bestCross = cross;
                bestVar = var;
            }
        }
    }
    // A best cross term of 1 is refused as in the packed search, where it appears as bestCross2 <
    // 2.
    if (!found || bestCross == 1) return 3;
    *bestX = uint16_t(srchX + bdx);
    *bestY = uint16_t(srchY + bdy);
    if (filterLowVariance != 0 && bestVar <= filterLowVariance) {
        *bestNCC = -127;
        return 5;
    }
    const int32_t b = scalarScore(patchVar, bestCross, bestVar);
    *bestNCC = b;
    if (doSubPixel) {
        const auto crossAt = [&](int32_t x, int32_t y) { return sc->cross[uint32_t(x + ri) + kRow * uint32_t(y + ri)]; };
        const auto scoreAt = [&](int32_t x, int32_t y) {
            uint32_t sw, ssw;
            // The scalar search keeps no spread per offset, so it is derived again from the
            // integrals for each neighbour that refinement asks about.
            calcSums(sc->sum, sc->sq, rowLen, uint32_t(x + ri), uint32_t(y + ri), &sw, &ssw);
            return scalarScore(patchVar, crossAt(x, y), spread(sw, ssw));
        };
        orv::ncc::refine(ri, ri, bdx, bdy, b, crossAt, scoreAt, subX, subY);
    }
    return 0;
}

// ---- path choice ----

using ScalarFn = int32_t (*)(const uint8_t*, const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                             uint32_t, uint16_t*, uint16_t*, int32_t*, int32_t, float*, float*);

struct NCCSearchDesc {
    uint8_t shape;  // 0 circle, 1 square
    // Kept in the caller's own unit because the scalar entry points take it that way: the square
    // one halves srchW itself, so handing it a radius would halve twice.
    uint32_t size;  // radius, or srchW
    ScalarFn scalar;
};

// The packed search needs the patch address and the row stride to be multiples of 8; the image
// address is not part of the condition.
bool packedPath(const uint8_t* patch, uint32_t imgW) { return orv::aligned(patch, 8) && orv::aligned(imgW, 8); }

// Three routes: the packed search on the caller's data when aligned, the packed search on aligned
// copies otherwise, and the scalar search when the copies cannot be allocated. r is the radius
// here; desc.size goes only to the scalar route.
int32_t NCCPatchSearchDispatch8x8u8(const uint8_t* patch, const uint8_t* img, uint32_t imgW, uint32_t imgH,
                                    uint32_t srchX, uint32_t srchY, uint32_t r, uint32_t filterLowVariance,
                                    uint16_t* bestX, uint16_t* bestY, int32_t* bestNCC, int32_t doSubPixel,
                                    float* subX, float* subY, const NCCSearchDesc& desc) {
    if (packedPath(patch, imgW))
        return NCCPatchSearch8x8u8(patch, img, imgW, imgH, srchX, srchY, r, filterLowVariance, bestX, bestY,
                                   bestNCC, doSubPixel, subX, subY, desc.shape);
    // Must come before the staging, whose unsigned x0 and y0 would wrap for a point too near the
    // left or top edge.
    if (!windowFits(imgW, imgH, srchX, srchY, r)) {
        *bestX = *bestY = 0;
        return 2;
    }
    // Stage the neighbourhood (and the patch) into aligned copies whose
    // stride is a multiple of 8, then run the packed search on them.
    const uint32_t x0 = srchX - r - 4, y0 = srchY - r - 4;
    // Inclusive ends, clamped to the image. The fit test guarantees at least srchX + r + 4, so the
    // copy has 2r + 9 or 2r + 10 columns and still has the spare column and row the packed search
    // checks for.
    const uint32_t x1 = std::min(srchX + r + 5, imgW - 1), y1 = std::min(srchY + r + 5, imgH - 1);
    // For r = 5 the width is 20, or 19 at the right edge, and the stride becomes 24.
    const uint32_t w = x1 - x0 + 1, h = y1 - y0 + 1, stride = orv::roundUp(w, 8);
    orv::ScopedBlock area(stride * h, 8);
    orv::ScopedBlock ptch(64, 8);
    if (!area.get() || !ptch.get())
        return desc.scalar(patch, img, imgW, imgH, srchX, srchY, desc.size, filterLowVariance, bestX, bestY,
                           bestNCC, doSubPixel, subX, subY);
    auto* copy = static_cast<uint8_t*>(area.get());
    orv::memcpy2D_MT(img + uint64_t(y0) * imgW + x0, copy, w, h, imgW, stride);
    std::memcpy(ptch.get(), patch, 64);
    // The stride stands in as image width, and the search point moves to (r + 4, r + 4) within the
    // copy.
    const int32_t st = NCCPatchSearch8x8u8(static_cast<const uint8_t*>(ptch.get()), copy, stride, h, srchX - x0,
                                           srchY - y0, r, filterLowVariance, bestX, bestY, bestNCC, doSubPixel,
                                           subX, subY, desc.shape);
    // Moves the position from the copy back to the image. Status 6 is returned with both
    // coordinates still zero, and they are left so.
    if (st != 6) {
        *bestX = uint16_t(*bestX + x0);
        *bestY = uint16_t(*bestY + y0);
    }
    return st;
}

}  // namespace

extern "C" {

// Entry (x, y) holds the sum and the sum of squares of the pixels above and to the left of it,
// interleaved. x1 and y1 are exclusive, and neither side may exceed kRow - 1 = 18 pixels.
ORVIK_API void BuildSummedAreaTables(const uint8_t* img, uint32_t stride, uint32_t x0, uint32_t y0, uint32_t x1,
                                     uint32_t y1, uint32_t* table) {
    const uint32_t w = x1 - x0, h = y1 - y0;
    // The zero top row, like the zero first column below, lets windows on the border use the same
    // four-corner formula as the rest.
    for (uint32_t x = 0; x <= w; ++x) table[2 * x] = table[2 * x + 1] = 0;
    for (uint32_t y = 1; y <= h; ++y) {
        const uint8_t* row = img + uint64_t(y0 + y - 1) * stride + x0;
        uint32_t* t = table + 2 * kRow * y;
        const uint32_t* above = t - 2 * kRow;
        t[0] = t[1] = 0;
        uint32_t s = 0, ss = 0;
        for (uint32_t x = 1; x <= w; ++x) {
            const uint32_t v = row[x - 1];
            s += v;
            ss += v * v;
            // The entry above covers all earlier rows and s covers this row up to x. For rows 1 2
            // and 3 4 the last entry is 3 + 7 = 10.
            t[2 * x] = above[2 * x] + s;
            t[2 * x + 1] = above[2 * x + 1] + ss;
        }
    }
}

// Writes count dot products of the patch with windows starting at imgRow, imgRow + 1 and so on;
// each is at most 64 * 65025 = 4161600.
ORVIK_API void corr8x8(const uint8_t* patch, const uint8_t* imgRow, uint32_t stride, uint32_t count,
                       uint32_t* out) {
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t acc = 0;
        for (uint32_t i = 0; i < 8; ++i) {
            const uint8_t* q = imgRow + uint64_t(i) * stride + k;
            const uint8_t* p = patch + 8 * i;
            for (uint32_t j = 0; j < 8; ++j) acc += uint32_t(p[j]) * q[j];
        }
        out[k] = acc;
    }
}

// Finds the offset with the largest cross * cross / var among positive cross terms and returns it
// packed, dy in the high half and dx in the low half. With no positive cross term it returns
// offset 0 with bestCross2 = 0. candidates is touched only when doSubPixel is set.
ORVIK_API uint32_t nccsrch(const uint8_t* patch, const uint8_t* imgAt, uint32_t stride, uint32_t r,
                           const uint32_t* table, NCCSearchResult* result, uint32_t shape,
                           NCCCandidate* candidates, int32_t doSubPixel) {
    uint32_t S, SS;
    patchSums(patch, &S, &SS);
    const int32_t ri = int32_t(r);
    uint64_t bestC2 = 0;
    // Starting from 0 / 1, the first positive cross term wins the comparison below, so no separate
    // found flag is needed.
    uint32_t bestV = 1;
    int32_t bestCross = 0, bdx = 0, bdy = 0;
    uint32_t dots[12];
    const auto entry = [&](int32_t x, int32_t y) { return table + 2 * (uint32_t(x) + kRow * uint32_t(y)); };
    for (int32_t dy = -ri; dy <= ri; ++dy) {
        const int32_t e = runHalf(ri, dy, shape);
        NCCCandidate* crow = doSubPixel ? candidates + kRow * uint32_t(dy + ri) : nullptr;
        if (crow)
            for (int32_t dx = -ri; dx <= ri; ++dx)
                if (dx < -e || dx > e) crow[dx + ri].cross = kOutside;
        // The 64-bit product keeps a negative dy negative; multiplied as 32-bit unsigned it would
        // point far ahead.
        corr8x8(patch, imgAt + int64_t(dy) * stride - e, stride, uint32_t(2 * e + 1), dots);
        for (int32_t dx = -e; dx <= e; ++dx) {
            const int32_t x = dx + ri, y = dy + ri;
            const uint32_t* a = entry(x, y);
            const uint32_t* b = entry(x + 8, y);
            const uint32_t* c = entry(x, y + 8);
            const uint32_t* d = entry(x + 8, y + 8);
            // Partial results may wrap, but arithmetic modulo 2^32 still gives the right sum
            // because the final value fits.
            const uint32_t sw = d[0] - b[0] - c[0] + a[0], ssw = d[1] - b[1] - c[1] + a[1];
            const uint32_t var = spread(sw, ssw);
            const int32_t cross = int32_t(dots[dx + e]) - int32_t((S * sw) / 64);
            if (crow) crow[x] = {cross > 0 ? cross : 0, var};
            // Squaring would make an inverted match look as good as a true one, so cross terms of
            // zero or less are dropped first.
            if (cross <= 0) continue;
            const uint64_t c2 = uint64_t(cross) * uint64_t(cross);
            // Exact integer form of the ratio test. With a best of cross 10, var 50 and a
            // candidate of cross 12, var 80, 144 * 50 = 7200 is not above 100 * 80 = 8000, so the
            // best stays (2.0 against 1.8). On a tie the earlier offset is kept.
            if ((unsigned __int128)c2 * bestV > (unsigned __int128)bestC2 * var) {
                bestC2 = c2;
                bestV = var;
                bestCross = cross;
                bdx = dx;
                bdy = dy;
            }
        }
    }
    *result = {bestC2, bestCross, bestV};
    // The mask stops the sign bits of a negative dx from running into the half that holds dy.
    return (uint32_t(bdy) << 16) | (uint32_t(bdx) & 0xFFFFu);
}

ORVIK_API int32_t orvNCCPatchOnCircle8x8u8C(const uint8_t* patch, const uint8_t* img, uint32_t imgW, uint32_t imgH,
                                            uint32_t srchX, uint32_t srchY, uint32_t r, uint32_t filterLowVariance,
                                            uint16_t* bestX, uint16_t* bestY, int32_t* bestNCC, int32_t doSubPixel,
                                            float* subX, float* subY) {
    return scalarSearch(patch, img, imgW, imgH, srchX, srchY, r, r, filterLowVariance, bestX, bestY, bestNCC,
                        doSubPixel, subX, subY, 0);
}

ORVIK_API int32_t orvNCCPatchOnSquare8x8u8C(const uint8_t* patch, const uint8_t* img, uint32_t imgW,
                                            uint32_t imgH, uint32_t srchX, uint32_t srchY, uint32_t srchW,
                                            uint32_t filterLowVariance, uint16_t* bestX, uint16_t* bestY,
                                            int32_t* bestNCC, int32_t doSubPixel, float* subX, float* subY) {
    // Halving rounds down, so widths 10 and 11 both search radius 5, that is 11 offsets a side;
    // the unhalved width is passed as the limit.
    return scalarSearch(patch, img, imgW, imgH, srchX, srchY, srchW / 2, srchW, filterLowVariance, bestX, bestY,
                        bestNCC, doSubPixel, subX, subY, 1);
}

// Expands to two statements that use the caller's local names, among them patch and size, so each
// entry point must define those first. sizeName has to be a string literal because it is joined
// into the format.
#define NCC_TRACE_V1(name, sizeName)                                                                              \
    ORV_LOG_RT(1, "%s:ptch=%p, img=%p, imgW=%d, imgH=%d, srchX=%d, srchY=%d, " sizeName "=%d, bestX=%p", name,     \
               static_cast<const void*>(patch), static_cast<const void*>(img), int(imgW), int(imgH), int(srchX),   \
               int(srchY), int(size), static_cast<void*>(bestX));                                                 \
    ORV_LOG_RT(1, "%s:bestY=%p, bestNCC=%p, doSubPixel=%d, subX=%p", name, static_cast<void*>(bestY),              \
               static_cast<void*>(bestNCC), int(doSubPixel), static_cast<void*>(subX))

#define NCC_TRACE_V2(name, sizeName)                                                                              \
    ORV_LOG_RT(1, "%s:ptch8x8=%p, img=%p, imgW=%d, imgH=%d, srchX=%d, srchY=%d, " sizeName                        \
               "=%d, filterLowVariance=%d",                                                                       \
               name, static_cast<const void*>(patch), static_cast<const void*>(img), int(imgW), int(imgH),        \
               int(srchX), int(srchY), int(size), int(filterLowVariance));                                        \
    ORV_LOG_RT(1, "%s:bestX=%p, bestY=%p, bestNCC=%p, doSubPixel=%d, subX=%p, subY=%p", name,                     \
               static_cast<void*>(bestX), static_cast<void*>(bestY), static_cast<void*>(bestNCC), int(doSubPixel), \
               static_cast<void*>(subX), static_cast<void*>(subY))

// subX and subY are required even when doSubPixel is 0.
#define NCC_CHECKS(name, sizeOk)                                                                           \
    ORV_CHECK(patch && img && imgW && imgH && bestNCC && bestY && bestX, name, -1);                        \
    ORV_CHECK(sizeOk, name, -1);                                                                           \
    ORV_CHECK(subX && subY, name, -1)

ORVIK_API int32_t orvNCCPatchOnCircle8x8u8(const uint8_t* patch, const uint8_t* img, uint16_t imgW, uint16_t imgH,
                                           uint16_t srchX, uint16_t srchY, uint16_t nRadius, uint16_t* bestX,
                                           uint16_t* bestY, int32_t* bestNCC, int32_t doSubPixel, float* subX,
                                           float* subY) {
    static constexpr char kName[] = "orvNCCPatchOnCircle8x8u8";
    const uint32_t size = nRadius;
    NCC_TRACE_V1(kName, "nRadius");
    NCC_CHECKS(kName, size <= kMaxR);
    // Unaligned input goes straight to the scalar search here; only the _v2 entry points stage
    // aligned copies. The filter argument is 0, which turns the variance tests off.
    if (packedPath(patch, imgW))
        return NCCPatchSearch8x8u8(patch, img, imgW, imgH, srchX, srchY, size, 0, bestX, bestY, bestNCC,
                                   doSubPixel, subX, subY, 0);
    return orvNCCPatchOnCircle8x8u8C(patch, img, imgW, imgH, srchX, srchY, size, 0, bestX, bestY, bestNCC,
                                     doSubPixel, subX, subY);
}

ORVIK_API int32_t orvNCCPatchOnSquare8x8u8(const uint8_t* patch, const uint8_t* img, uint16_t imgW, uint16_t imgH,
                                           uint16_t srchX, uint16_t srchY, uint16_t srchW, uint16_t* bestX,
                                           uint16_t* bestY, int32_t* bestNCC, int32_t doSubPixel, float* subX,
                                           float* subY) {
    static constexpr char kName[] = "orvNCCPatchOnSquare8x8u8";
    const uint32_t size = srchW;
    NCC_TRACE_V1(kName, "srchW");
    // The largest width is 2 * 5 + 1 = 11, which halves to radius 5.
    NCC_CHECKS(kName, size <= 2 * kMaxR + 1);
    if (packedPath(patch, imgW))
        return NCCPatchSearch8x8u8(patch, img, imgW, imgH, srchX, srchY, size / 2, 0, bestX, bestY, bestNCC,
                                   doSubPixel, subX, subY, 1);
    return orvNCCPatchOnSquare8x8u8C(patch, img, imgW, imgH, srchX, srchY, size, 0, bestX, bestY, bestNCC,
                                     doSubPixel, subX, subY);
}

ORVIK_API int32_t orvNCCPatchOnCircle8x8u8_v2(const uint8_t* ptch8x8, const uint8_t* img, uint32_t imgW,
                                              uint32_t imgH, uint32_t srchX, uint32_t srchY, uint32_t srchR,
                                              uint32_t filterLowVariance, uint16_t* bestX, uint16_t* bestY,
                                              int32_t* bestNCC, int32_t doSubPixel, float* subX, float* subY) {
    static constexpr char kName[] = "orvNCCPatchOnCircle8x8u8_v2";
    // Gives the parameter the name that the trace and check macros expect.
    const uint8_t* patch = ptch8x8;
    const uint32_t size = srchR;
    NCC_TRACE_V2(kName, "srchR");
    NCC_CHECKS(kName, size <= kMaxR);
    const NCCSearchDesc desc{0, size, &orvNCCPatchOnCircle8x8u8C};
    return NCCPatchSearchDispatch8x8u8(patch, img, imgW, imgH, srchX, srchY, size, filterLowVariance, bestX, bestY,
                                       bestNCC, doSubPixel, subX, subY, desc);
}

ORVIK_API int32_t orvNCCPatchOnSquare8x8u8_v2(const uint8_t* ptch8x8, const uint8_t* img, uint32_t imgW,
                                              uint32_t imgH, uint32_t srchX, uint32_t srchY, uint32_t srchW,
                                              uint32_t filterLowVariance, uint16_t* bestX, uint16_t* bestY,
                                              int32_t* bestNCC, int32_t doSubPixel, float* subX, float* subY) {
    static constexpr char kName[] = "orvNCCPatchOnSquare8x8u8_v2";
    const uint8_t* patch = ptch8x8;
    const uint32_t size = srchW;
    NCC_TRACE_V2(kName, "srchW");
    NCC_CHECKS(kName, size <= 2 * kMaxR + 1);
    const NCCSearchDesc desc{1, size, &orvNCCPatchOnSquare8x8u8C};
    // The radius drives the packed search, while desc carries the full width for the scalar
    // fallback.
    return NCCPatchSearchDispatch8x8u8(patch, img, imgW, imgH, srchX, srchY, size / 2, filterLowVariance, bestX,
                                       bestY, bestNCC, doSubPixel, subX, subY, desc);
}

}  // extern "C"
