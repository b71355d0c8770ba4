// Line segments: the gradient rows (on the pool for taller levels), chain
// growth from every candidate pixel, the move of level-1 chains to level 0,
// the line fit and end points, and the output lists.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "shape/linesegment/linesegment.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/filter/gaussian.h"

// Finds straight segments in an image and reports them in level-0 pixels. gradients fills a
// magnitude plane, an angle plane and an edge map whose value 2 marks a free candidate. A
// row-by-row scan seeds growChain at each candidate still free, and growth turns joined pixels to
// 1, so no pixel enters two chains. Kept chains sit in fixed slots of a single work block, which
// also holds the planes. A second pass moves level-1 chains to level 0, fits a line to each, cuts
// it to two end points and copies the survivors out.
ORV_LOG_FILE("orvikLineSegmentZ");

namespace orv {

// mag is written for each pixel, but map receives only 2s and angle only whole steps of four. The
// caller must therefore clear map first, and may read an angle only where map marks the pixel.
void gradientRowC(const uint8_t* A, const uint8_t* B, int16_t* angle, int32_t* mag, uint8_t* map, uint32_t begin,
                  uint32_t n, int32_t thr2) {
    for (uint32_t x0 = begin; x0 < n; x0 += 4) {
        const uint32_t end = std::min(x0 + 4, n);
        int32_t a[4];
        bool any = false;
        for (uint32_t x = x0; x < end; ++x) {
            // Right column minus left column of the 2x2 block, halved with a shift that rounds
            // down, so a sum of -3 gives -2. Columns of 10 and 20 give gx = 10, gy = 0 and a
            // squared magnitude of 100.
            const int32_t gx = (A[x + 1] - A[x] + B[x + 1] - B[x]) >> 1;
            const int32_t gy = (B[x] + B[x + 1] - A[x] - A[x + 1]) >> 1;
            const int32_t m = gx * gx + gy * gy;
            mag[x] = m;
            if (m >= thr2) {
                map[x] = 2;
                any = true;
            }
            a[x - x0] = gradientAngle(gx, gy);
        }
        // One pixel at the threshold stores the angles of its whole step. The vector row decides
        // per 128-bit block in the same way, which keeps the two outputs identical.
        if (any)
            for (uint32_t x = x0; x < end; ++x) angle[x] = int16_t(a[x - x0]);
    }
}

// Breadth-first growth in which points is both the result and the queue: i reads while n appends.
// The caller stores the seed in points[0..1] and marks it 1 in the map beforehand. The seed's own
// magnitude is not part of strength.
void growChain(const int32_t* mag, uint16_t* points, const int16_t* angle, uint8_t* map, uint32_t w, uint32_t h,
               int32_t tolerance, int32_t seedAngle, uint64_t capacity, uint32_t* count, uint32_t* strength) {
    static constexpr int kNeighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    uint64_t n = 1;
    int64_t sum = seedAngle;
    uint32_t s = 0;
    for (uint64_t i = 0; i < n && n < capacity; ++i) {
        const int64_t x = points[2 * i], y = points[2 * i + 1];
        // A point in the outer margin stays in the chain but is not expanded. Neighbours therefore
        // stay within rows 3 .. h - 4, the rows that gradients computes.
        if (x <= 3 || y <= 3 || x >= int64_t(w) - 4 || y >= int64_t(h) - 4) continue;
        for (const auto& o : kNeighbours) {
            const size_t q = size_t(y + o[1]) * w + size_t(x + o[0]);
            if (map[q] != 2) continue;
            const int64_t a = angle[q];
            // Tests the distance from the chain's mean angle without dividing. With three points
            // summing to 300 and a tolerance of 20, a candidate of 115 gives 345 - 300 = 45
            // against 60 and joins, while 121 gives 63 and is left.
            const int64_t dev = a * int64_t(n) - sum;
            if ((dev < 0 ? -dev : dev) > int64_t(tolerance) * int64_t(n)) continue;
            map[q] = 1;
            points[2 * n] = uint16_t(x + o[0]);
            points[2 * n + 1] = uint16_t(y + o[1]);
            ++n;
            sum += a;
            s += uint32_t(mag[q]);
            // Leaves only the neighbour loop; the outer condition then ends the growth, so points
            // never receives more than capacity entries.
            if (n >= capacity) break;
        }
    }
    *count = uint32_t(n);
    *strength = s;
}

namespace {

constexpr uint32_t kPoolRows = 30;       // gradient rows on the pool above this many
constexpr uint32_t kRowsPerJob = 40;     // rows a job takes per round at most
constexpr float kUnitsPerRadian = 4048.f;   // of the chain angles (the table's are 4096)
constexpr uint32_t kMaxLevelSide = 65535;  // the point lists' 16-bit coordinates

inline size_t round16(size_t v) { return (v + 15) & ~size_t(15); }

// Adding 0.5 before the cut rounds to the nearest unit: a cosine of 1 gives 0, and a cosine of 0
// gives 6359, a quarter turn.
int32_t toleranceOf(float angleCos) {
    const float t = std::acos(angleCos) * kUnitsPerRadian + 0.5f;
    return t >= 0.f ? int32_t(t) : 0;  // NaN (|angleCos| > 1) gives 0
}

struct Level {
    const uint8_t* p;
    uint32_t w, h;
    size_t stride;
};

// Rows 3 .. h - 4 of the level into the planes (packed rows of w).
void gradients(const Level& lv, uint8_t* map, int16_t* angle, int32_t* mag, int32_t thr2) {
    // Without this return, h - 6 would wrap for low levels, and a single column has no right
    // neighbour to subtract.
    if (lv.h <= 6 || lv.w < 2) return;
    const uint32_t rows = lv.h - 6;
    // A width of 10 gives 8 pixels and a width of 8 gives 7. The pixels left over keep the map's 0
    // and so never become candidates.
    const uint32_t n = std::min(lv.w / 4 * 4, lv.w - 1);  // pixels whose right neighbour lies in the row
    auto run = [&](uint32_t first, uint32_t count) {
        for (uint32_t r = first; r < first + count; ++r) {
            const uint32_t y = r + 3;
            const uint8_t* A = lv.p + size_t(y) * lv.stride;
            const size_t o = size_t(y) * lv.w;
            // The row functions never write a 0 to the map, so old contents of the work block
            // would otherwise pass for candidates.
            std::memset(map + o, 0, lv.w);
            gradientRowVec(A, A + lv.stride, angle + o, mag + o, map + o, n, thr2);
        }
    };
    if (rows <= kPoolRows) {
        run(0, rows);
        return;
    }
    // With 4 workers, 100 rows are split into bands of 25. For 320 rows the division 320 / 160
    // gives two rounds, and (319 + 4) / 8 makes bands of 40. Bands can run side by side because
    // each row writes only its own part of the planes.
    const uint32_t jobs = poolWorkers();
    uint32_t size;
    if (uint64_t(kRowsPerJob) * jobs > rows)
        size = (rows + jobs - 1) / jobs;
    else
        size = uint32_t((uint64_t(rows) - 1 + jobs) / (uint64_t(jobs) * (rows / (kRowsPerJob * jobs))));
    runBands(BandPlan::pool(kOrvLogFile, rows, std::max<uint32_t>(size, 1)),
             [&](const Band& b) { run(b.first, b.count); });
}

// The points with a * x + b * y + c = 0. a and b form a unit vector, so the expression gives a
// signed distance in pixels for other points.
struct Line {
    float a, b, c;
};

Line lineOfSlope(float s, float mx, float my) {
    const float norm = std::sqrt(s * s + 1.f);
    const float a = s / norm, b = -1.f / norm;
    return {a, b, -(a * mx + b * my)};
}

// The fitted line of n points (x, y pairs).
Line fitLine(const uint16_t* pts, uint32_t n) {
    // Integer sums stay exact: coordinates are below 65536, so each product is below 2^32 and 64
    // bits leave ample room for a chain.
    int64_t sx = 0, sy = 0, sxy = 0, sxx = 0, syy = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const int64_t x = pts[2 * i], y = pts[2 * i + 1];
        sx += x;
        sy += y;
        sxy += x * y;
        sxx += x * x;
        syy += y * y;
    }
    const float fn = float(n);
    const float mx = float(sx) / fn, my = float(sy) / fn;
    const float cxy = float(sxy) - float(sx) * my;
    const float vxx = float(sxx) - float(sx) * mx, vyy = float(syy) - float(sy) * my;
    Line c[2];
    const float t = (vxx - vyy) / cxy;
    // A vanishing covariance, which includes a chain of one point, means an axis-parallel line or
    // no direction at all. The horizontal and the vertical through the mean then compete. The
    // covariance test also catches the infinite or NaN t of a zero divisor.
    if (std::fabs(cxy / 64.f) < 0.001f || std::fabs(t) > 10000.f) {
        c[0] = {1.f, 0.f, -mx};
        c[1] = {0.f, 1.f, -my};
    } else {
        // The slopes of both principal axes solve m * m + t * m - 1 = 0, so their product is -1.
        // For (0,0), (1,1), (2,2) t is 0 and the slopes are -1 and 1; the second has no error and
        // wins below.
        const float m = (-t - std::sqrt(t * t + 4.f)) / 2.f;
        c[0] = lineOfSlope(m, mx, my);
        c[1] = lineOfSlope(-1.f / m, mx, my);
    }
    float e[2] = {0.f, 0.f};
    for (int k = 0; k < 2; ++k)
        for (uint32_t i = 0; i < n; ++i) e[k] += std::fabs(c[k].a * float(pts[2 * i]) + c[k].b * float(pts[2 * i + 1]) + c[k].c);
    // The smaller sum of absolute distances tells the long axis from the short one; a tie keeps
    // the first.
    return e[1] < e[0] ? c[1] : c[0];
}

// Point i projected onto the line when it lies within half a pixel of it
// and the projection within the image.
bool endPoint(const Line& l, const uint16_t* pts, uint32_t i, uint32_t w0, uint32_t h0, float& ex, float& ey) {
    const float x = float(pts[2 * i]), y = float(pts[2 * i + 1]);
    const float r = l.a * x + l.b * y + l.c;
    // Written as a negation so that a NaN distance is refused too.
    if (!(r * r < 0.25f)) return false;
    // Solves for the coordinate with the larger coefficient, at least about 0.7 in size, so the
    // division stays well conditioned. The other coordinate is taken from the point unchanged. ex
    // and ey are overwritten even when the result is false.
    if (l.a * l.a >= l.b * l.b) {
        ex = (-l.b * y - l.c) / l.a;
        ey = y;
    } else {
        ex = x;
        ey = (-l.a * x - l.c) / l.b;
    }
    return ex >= 0.f && ex <= float(w0 - 1) && ey >= 0.f && ey <= float(h0 - 1);
}

// The chain's end points; false when it has none.
bool endPoints(orvLineSegment& r, const uint16_t* pts, uint32_t w0, uint32_t h0) {
    const uint32_t n = r.numPoints;
    const Line l = fitLine(pts, n);
    uint32_t i = 0;
    for (; i < n; ++i)
        if (endPoint(l, pts, i, w0, h0, r.x1, r.y1)) break;
    if (i == n) return false;
    // Searches from the far end and stops before i, so the two ends come from different chain
    // entries and a chain of one point has none.
    for (uint32_t j = n - 1; j > i; --j)
        if (endPoint(l, pts, j, w0, h0, r.x2, r.y2)) return true;
    return false;
}

// The 3x3 Sobel magnitude test at (x, y) of level 0.
struct Refiner {
    const uint8_t* p;
    uint32_t w0, h0;
    size_t stride;

    // Moves the point to the best of three positions along the normal;
    // true when one qualified.
    bool refine(uint16_t* pt, float cosT, float sinT) const {
        // Level-1 pixel x becomes 2x + 1. The new position is stored before any test, so points
        // that fail to refine still enter the fit in level-0 coordinates.
        const uint32_t X = 2u * pt[0] + 1, Y = 2u * pt[1] + 1;
        pt[0] = uint16_t(X);
        pt[1] = uint16_t(Y);
        if (X >= w0 || Y >= h0) return false;
        // Scales the normal so that its larger part is one pixel. For cosine 0.8 and sine 0.6 the
        // step is (1, 0.75), and the point (21, 11) gets the candidates (20, 10), (21, 11) and
        // (22, 12).
        const float mx = std::max(std::fabs(cosT), std::fabs(sinT));
        const float dx = cosT / mx, dy = sinT / mx;
        const int64_t cand[3][2] = {{int64_t(std::floor(float(X) - dx + 0.5f)), int64_t(std::floor(float(Y) - dy + 0.5f))},
                                    {X, Y},
                                    {int64_t(std::floor(float(X) + dx + 0.5f)), int64_t(std::floor(float(Y) + dy + 0.5f))}};
        int64_t best = 0;
        int bestK = -1;
        for (int k = 0; k < 3; ++k) {
            const int64_t cx = cand[k][0], cy = cand[k][1];
            if (cx < 1 || cy < 1 || cx > int64_t(w0) - 2 || cy > int64_t(h0) - 2) continue;
            const uint8_t* u = p + size_t(cy - 1) * stride + size_t(cx);
            const uint8_t* m = u + stride;
            const uint8_t* d = m + stride;
            const int32_t gx = (u[1] + 2 * m[1] + d[1]) - (u[-1] + 2 * m[-1] + d[-1]);
            const int32_t gy = (d[-1] + 2 * d[0] + d[1]) - (u[-1] + 2 * u[0] + u[1]);
            const int32_t g2 = gx * gx + gy * gy;
            const float along = cosT * float(gx) + sinT * float(gy);
            // The gradient must lie within about 39 degrees of the chain's normal, in either
            // sense. The strict comparison refuses a zero gradient and lets the earlier candidate
            // win a tie.
            if (g2 > best && along * along > 0.6f * float(g2)) {
                best = g2;
                bestK = k;
            }
        }
        if (bestK < 0) return false;
        pt[0] = uint16_t(cand[bestK][0]);
        pt[1] = uint16_t(cand[bestK][1]);
        return true;
    }
};

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// Handles width rounded down to a multiple of four and leaves the remaining pixels untouched. One
// pixel beyond the last handled one is read, so a width of 8 needs rows of 9 pixels.
ORVIK_API void ImageGradient2x2_fixed_asm(const uint8_t* rowA, const uint8_t* rowB, int16_t* angleOut,
                                          int32_t* magOut, uint8_t* mapOut, uint32_t width, int32_t magThreshold2) {
    gradientRowVec(rowA, rowB, angleOut, magOut, mapOut, width / 4 * 4, magThreshold2);
}

// points must have room for w + h pairs, with the seed already in the first one.
ORVIK_API void followEdge_core_asm(const int32_t* mag, uint16_t* points, const int16_t* angle, uint8_t* map,
                                   uint32_t w, uint32_t h, int32_t angleTolerance, int32_t seedAngle,
                                   uint32_t* count, uint32_t* strength) {
    growChain(mag, points, angle, map, w, h, angleTolerance, seedAngle, uint64_t(w) + h, count, strength);
}

// Returns 1, leaving the outputs untouched, when a side is too long or the work block is too large
// or refused. Otherwise it returns 0, also when no line was found.
ORVIK_API int32_t orvImageDetectLineSegmentsu8(const orvPyrLevel_v2* pyr, uint32_t pyrLevel, uint32_t doBlur,
                                               float angleCos, uint32_t minLength, uint32_t gradThreshold,
                                               uint32_t maxLines, uint32_t* pointIndices, orvLineSegment* lines,
                                               uint32_t* numLines) {
    const bool up = pyrLevel > 1;
    const orvPyrLevel_v2& L = pyr[up ? 1 : 0];
    const uint32_t w0 = pyr[0].width, h0 = pyr[0].height, w = L.width, h = L.height;
    // Level-1 sides are held to half the limit because refinement stores 2x + 1 in 16 bits.
    const uint32_t side = up ? kMaxLevelSide / 2 : kMaxLevelSide;
    if (w0 > kMaxLevelSide || h0 > kMaxLevelSide || w > side || h > side) return 1;
    const uint64_t px = uint64_t(w) * h, slot = uint64_t(w0) + h0;
    // Each plane starts on a multiple of 16, which suits its element type. For 100 pixels the
    // angles start at 112, the magnitudes at 320 and the points at 720.
    const uint64_t oAngle = round16(px), oMag = oAngle + round16(2 * px), oPts = oMag + round16(4 * px);
    const uint64_t oRec = oPts + round16(4 * slot * maxLines);
    const uint64_t oBlur = oRec + round16(sizeof(orvLineSegment) * uint64_t(maxLines));
    // A stride of 0 means packed rows, as for the library's filters.
    const uint32_t stride = L.stride ? L.stride : w, stride0 = pyr[0].stride ? pyr[0].stride : w0;
    const uint32_t blurStride = std::max(stride, w);  // rows of the blurred copy
    const uint64_t bytes = oBlur + (doBlur == 1 ? uint64_t(h) * blurStride : 0);
    if (bytes > UINT32_MAX) return 1;
    ScopedBlock work(uint32_t(std::max<uint64_t>(bytes, 16)), 16);
    if (!work) return 1;
    uint8_t* base = work.get();
    // Only the edge map needs clearing: the gradient jobs clear the rows
    // they compute, the other rows are cleared here; the other planes are
    // read only where the map marks a computed pixel.
    uint8_t* map = base;
    // This condition must match the early return in gradients, which clears nothing in that case.
    if (h <= 6 || w < 2) {
        std::memset(map, 0, size_t(px));
    } else {
        std::memset(map, 0, size_t(3) * w);
        std::memset(map + size_t(h - 3) * w, 0, size_t(3) * w);
    }
    int16_t* angle = reinterpret_cast<int16_t*>(base + oAngle);
    int32_t* mag = reinterpret_cast<int32_t*>(base + oMag);
    uint16_t* pts = reinterpret_cast<uint16_t*>(base + oPts);
    orvLineSegment* rec = reinterpret_cast<orvLineSegment*>(base + oRec);

    Level lv{L.ptr, w, h, stride};
    if (doBlur == 1) {
        uint8_t* blur = base + oBlur;
        // A level the filter refuses (fewer than 2 rows or columns, rows
        // closer than their width) gives a flat copy.
        if (orvFilterGaussian3x3u8_v3(L.ptr, w, h, stride, blur, blurStride, 0, 0) != 0)
            std::memset(blur, 0, size_t(h) * blurStride);
        lv.p = blur;
        lv.stride = blurStride;
    }
    // Squared in 64 bits and then capped: 50000 squares to 2.5e9, beyond int32_t, and the cap is
    // still far above what a gradient of 8-bit pixels can reach. A threshold of 0 marks each
    // computed pixel.
    const uint64_t t2 = uint64_t(gradThreshold) * gradThreshold;
    gradients(lv, map, angle, mag, int32_t(std::min<uint64_t>(t2, INT32_MAX)));

    // Chains, each in its record and its slot of `slot` points.
    const uint64_t minLen2 = uint64_t(minLength) * minLength;
    uint32_t kept = 0;
    // Keeps w - 5, h - 5 and maxLines - 2 from wrapping. The scan stops once maxLines - 1 chains
    // are kept, so a limit of 10 yields at most 9.
    if (w > 8 && h > 8 && maxLines >= 2) {
        const int32_t tol = toleranceOf(angleCos);
        // The smaller bound keeps a chain inside its slot even if the level's sides add up to more
        // than those of level 0.
        const uint64_t cap = std::min<uint64_t>(uint64_t(w) + h, slot);
        for (uint32_t y = 4; y <= h - 5 && kept <= maxLines - 2; ++y)
            for (uint32_t x = 4; x <= w - 5 && kept <= maxLines - 2; ++x) {
                // The next candidate of the row.
                const uint8_t* row = map + size_t(y) * w;
                const void* c = std::memchr(row + x, 2, w - 4 - x);
                if (!c) break;
                x = uint32_t(static_cast<const uint8_t*>(c) - row);
                const size_t q = size_t(y) * w + x;
                orvLineSegment& r = rec[kept];
                // The record and slot of a rejected chain are used again, so the old values must
                // go.
                r = orvLineSegment{};
                uint16_t* sp = pts + size_t(kept) * 2 * slot;
                sp[0] = uint16_t(x);
                sp[1] = uint16_t(y);
                map[q] = 1;
                const int32_t a = angle[q];
                growChain(mag, sp, angle, map, w, h, tol, a, cap, &r.numPoints, &r.strength);
                r.cosTheta = std::cos(float(a) / kUnitsPerRadian);
                r.sinTheta = std::sin(float(a) / kUnitsPerRadian);
                // Measures from the seed to the point added last. The comparison is strict: with a
                // minimum of 5, an offset of (3, 4) is rejected here, whereas the later test on
                // the fitted ends accepts exactly 5. Pixels of a rejected chain stay marked 1 and
                // seed nothing again.
                const int64_t dx = int64_t(sp[2 * (r.numPoints - 1)]) - sp[0];
                const int64_t dy = int64_t(sp[2 * (r.numPoints - 1) + 1]) - sp[1];
                if (uint64_t(dx * dx + dy * dy) > minLen2) {
                    r.pointOffset = int32_t(uint64_t(kept) * 2 * slot);
                    ++kept;
                }
            }
    }

    // Refinement, fit and end points; survivors keep their order.
    const Refiner ref{pyr[0].ptr, w0, h0, stride0};
    const float minLenF = float(minLen2);
    uint32_t out = 0;
    size_t written = 0;
    for (uint32_t k = 0; k < kept; ++k) {
        orvLineSegment& r = rec[k];
        uint16_t* sp = pts + size_t(k) * 2 * slot;
        if (up) {
            uint32_t refined = 0;
            for (uint32_t i = 0; i < r.numPoints; ++i) refined += ref.refine(sp + 2 * i, r.cosTheta, r.sinTheta);
            // At least a fifth of the points must have refined: of 20 points, 4 are enough and 3
            // are not.
            if (uint64_t(r.numPoints) > 5ull * refined) continue;
        }
        if (!endPoints(r, sp, w0, h0)) continue;
        const float ddx = r.x1 - r.x2, ddy = r.y1 - r.y2;
        if (ddx * ddx + ddy * ddy < minLenF) continue;
        // out never passes k, so the output needs no bound check of its own.
        orvLineSegment& o = lines[out++];
        o = r;
        if (pointIndices) {
            o.pointOffset = int32_t(written);
            for (uint32_t i = 0; i < r.numPoints; ++i) pointIndices[written++] = sp[2 * i] + w0 * uint32_t(sp[2 * i + 1]);
        } else {
            o.pointOffset = -1;
        }
    }
    // The rest of the index list cleared (all of it when nothing was written).
    if (pointIndices) std::memset(pointIndices + written, 0, (size_t(maxLines) * slot - written) * 4);
    *numLines = out;
    return 0;
}

}  // extern "C"
