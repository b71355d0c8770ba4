// Hough lines: per-block voting and peaks (on the pool above two blocks),
// then the joining of peaks of neighbouring blocks into fitted lines.
#include "shape/houghline/houghline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "orv_check.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orv_mem.h"

ORV_LOG_FILE("orvikHoughLineZ");

namespace orv::houghline {

namespace {

constexpr char kName[] = "orvHoughLineu8";
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kAngleStep = 0.049087387f;  // pi / 64
constexpr double kAngleTol = 0.14726215563702155;   // 3 pi / 64
constexpr double kAngleWrap = 2.9943304979527716;   // 61 pi / 64
constexpr float kRhoTol = 4.0f;
constexpr float kReachTol = 4.0f;
constexpr uint32_t kMaxPieces = 256;

inline float peakTheta(uint32_t k) { return float(k) * kPi * 0.015625f; }

// The line under construction, and the scratch of one block's result.
struct LineRec {
    float x1, y1, x2, y2;
    float theta;
    float weight;
    float rho;
    float xs[2 * kMaxPieces];
    float ys[2 * kMaxPieces];
    uint32_t bx[2], by[2];  // blocks of the two ends
    uint16_t edge[2];
    uint16_t numPieces;
};

struct Grid {
    uint32_t nbx, nby, width, height;
    Peak* peaks;
    uint16_t* peakCount;
};

// A block as the joining stage sees it.
struct Cell {
    uint32_t w, h, bx, by;
};

Cell cellOf(const Grid& g, uint32_t bx, uint32_t by) {
    return {std::min(kBlock, g.width - kBlock * bx), std::min(kBlock, g.height - kBlock * by), bx, by};
}

// Side or corner of a block-local point: clockwise from the top-left corner (0).
uint16_t edgeCode(float x, float y, uint32_t w, uint32_t h) {
    const float wf = float(w), hf = float(h);
    if (x >= 0.5f && x <= wf - 0.5f) return y == 0.f ? 1 : 5;
    if (y >= 0.5f && y <= hf - 0.5f) return x < 0.5f ? 7 : 3;
    if (y < 0.5f) return x < 0.5f ? 0 : 2;
    return x < 0.5f ? 6 : 4;
}

// Normal angle in [0, pi) of the line through two points.
float lineAngle(float x1, float y1, float x2, float y2) {
    if (y1 == y2) return kHalfPi;
    float a = std::atan((x1 - x2) / (y2 - y1));
    if (a < 0.f) a += kPi;
    return a;
}

struct Ends {
    float ax, ay, bx, by;
};

// Least-squares line through n points, clipped to the box: fitted as
// y = m x + c for flat angles, x = m y + c for steep ones.
Ends fitAndClip(const float* xs, const float* ys, uint32_t n, float x0, float y0, float bw, float bh, float theta) {
    const bool flat = theta > 0.78539819f && theta < 2.3561945f;
    // u is the fitted variable's argument, v its value.
    const float* us = flat ? xs : ys;
    const float* vs = flat ? ys : xs;
    const float u0 = flat ? x0 : y0, u1 = flat ? x0 + bw : y0 + bh;
    const float v0 = flat ? y0 : x0, v1 = flat ? y0 + bh : x0 + bw;
    float su = 0.f, sv = 0.f, suu = 0.f, suv = 0.f;
    for (uint32_t i = 0; i < n; ++i) {
        su += us[i];
        sv += vs[i];
        suu += us[i] * us[i];
        suv += us[i] * vs[i];
    }
    const float nf = float(n);
    const float d = nf * suu - su * su;
    if (d == 0.f) {
        // All arguments equal: the piece across the box at their mean.
        const float mean = su / nf;
        if (flat) return {mean, v0, mean, v1};
        return {v0, mean, v1, mean};
    }
    float pu[2], pv[2];
    const float m = (nf * suv - su * sv) / d;
    const float c = (sv - m * su) / nf;
    pu[0] = u0;
    pu[1] = u1;
    for (int e = 0; e < 2; ++e) {
        pv[e] = m * pu[e] + c;
        if (pv[e] < v0 || pv[e] > v1) {
            const float lim = pv[e] < v0 ? v0 : v1;
            if (m != 0.f) pu[e] = (lim - c) / m;
            pv[e] = lim;
        }
    }
    if (flat) return {pu[0], pv[0], pu[1], pv[1]};
    return {pv[0], pu[0], pv[1], pu[1]};
}

// The piece of a peak's line inside its w x h block, block-local, end A on
// the side of the smaller edge code; codes in ca, cb.
Ends peakPiece(const Peak& p, uint32_t w, uint32_t h, uint16_t& ca, uint16_t& cb) {
    const float th = peakTheta(p.angle);
    const float c = std::cos(th), s = std::sin(th);
    const float rho = float(p.rho), wf = float(w), hf = float(h);
    const bool first = p.angle < kAngles / 2;
    const float fx = first ? rho * c : wf + rho * c, fy = rho * s;
    Ends e;
    if ((fx < 0.f || fx > wf) && (fy < 0.f || fy > hf)) {
        e = {-1.f, -1.f, -1.f, -1.f};
    } else if (first) {
        if (th == 0.f) {
            e = {rho, 0.f, rho, hf};
        } else {
            const float xt = rho / c;
            if (xt <= wf)
                e.ax = xt, e.ay = 0.f;
            else
                e.ax = wf, e.ay = (rho - wf * c) / s;
            const float xb = (rho - hf * s) / c;
            if (xb >= 0.f)
                e.bx = xb, e.by = hf;
            else
                e.bx = 0.f, e.by = rho / s;
        }
    } else {
        if (std::fabs(th - kHalfPi) < 0.00001f) {
            e = {0.f, rho, wf, rho};
        } else {
            const float xt = wf + rho / c;
            if (xt > 0.f)
                e.ax = xt, e.ay = 0.f;
            else
                e.ax = 0.f, e.ay = (rho + wf * c) / s;
            const float xb = wf + (rho - hf * s) / c;
            if (xb <= wf)
                e.bx = xb, e.by = hf;
            else
                e.bx = wf, e.by = rho / s;
        }
    }
    ca = edgeCode(e.ax, e.ay, w, h);
    cb = edgeCode(e.bx, e.by, w, h);
    if (ca > cb) {
        std::swap(e.ax, e.bx);
        std::swap(e.ay, e.by);
        std::swap(ca, cb);
    }
    return e;
}

// Matches a block's free peaks against the line; with ref, the distance is
// taken through the line's end at ref. Fills res (ends A and B in x1..y2)
// and the ranks of the matched peaks; false when none matched.
bool matchBlock(const Grid& g, const Cell& cell, const LineRec& line, const float* ref, LineRec& res,
                uint16_t (&matched)[kMaxPeaks]) {
    const uint32_t b = cell.by * g.nbx + cell.bx;
    Peak* peaks = g.peaks + size_t(b) * kMaxPeaks;
    const float x0 = float(kBlock * cell.bx), y0 = float(kBlock * cell.by), wf = float(cell.w);
    const bool lineFirst = line.theta < kHalfPi;
    const float lc = std::cos(line.theta), ls = std::sin(line.theta);
    float rhoRef = line.rho;
    if (ref) {
        const float xl = ref[0] - x0, yl = ref[1] - y0;
        rhoRef = lineFirst ? xl * lc + yl * ls : yl * ls - (wf - xl) * lc;
    }
    uint32_t m = 0;
    float votes = 0.f;
    for (uint16_t& r : matched) r = 0xFFFF;
    for (uint32_t i = 0; i < g.peakCount[b] && m < kMaxPeaks; ++i) {
        const Peak& p = peaks[i];
        if (p.used) continue;
        const float th = peakTheta(p.angle);
        const float dth = std::fabs(line.theta - th);
        if (!(double(dth) < kAngleTol || double(dth) > kAngleWrap)) continue;
        const bool peakFirst = p.angle < kAngles / 2;
        float rl = rhoRef, rp = float(p.rho);
        if (!ref) {
            const float pc = std::cos(th);
            if (!peakFirst && lineFirst) rp = std::fabs(rp + wf * pc);
            else if (peakFirst && !lineFirst) rp = std::fabs(rp - wf * pc);
        } else {
            if (lineFirst && !peakFirst) rl = std::fabs(rl - wf * lc);
            else if (!lineFirst && peakFirst) rl = std::fabs(rl + wf * lc);
        }
        if (!(std::fabs(rl - rp) < kRhoTol)) continue;
        uint16_t ca, cb;
        const Ends e = peakPiece(p, cell.w, cell.h, ca, cb);
        res.xs[2 * m] = e.ax + x0;
        res.ys[2 * m] = e.ay + y0;
        res.xs[2 * m + 1] = e.bx + x0;
        res.ys[2 * m + 1] = e.by + y0;
        votes += float(p.votes);
        res.rho = float(p.rho);
        matched[m++] = uint16_t(i);
    }
    if (!m) return false;
    const Ends f = fitAndClip(res.xs, res.ys, 2 * m, x0, y0, wf, float(cell.h), line.theta);
    res.x1 = f.ax;
    res.y1 = f.ay;
    res.x2 = f.bx;
    res.y2 = f.by;
    res.theta = lineAngle(f.ax, f.ay, f.bx, f.by);
    res.weight = votes / float(m);
    res.edge[0] = edgeCode(f.ax - x0, f.ay - y0, cell.w, cell.h);
    res.edge[1] = edgeCode(f.bx - x0, f.by - y0, cell.w, cell.h);
    return true;
}

void markUsed(const Grid& g, const Cell& cell, const uint16_t (&matched)[kMaxPeaks]) {
    Peak* peaks = g.peaks + size_t(cell.by * g.nbx + cell.bx) * kMaxPeaks;
    for (uint16_t r : matched)
        if (r != 0xFFFF) peaks[r].used = 1;
}

void appendPiece(LineRec& line, const LineRec& res) {
    if (line.numPieces >= kMaxPieces) return;
    const uint32_t j = 2u * line.numPieces++;
    line.xs[j] = res.x1;
    line.ys[j] = res.y1;
    line.xs[j + 1] = res.x2;
    line.ys[j + 1] = res.y2;
}

// Neighbour directions tried from an end of each edge code, and the block
// steps of the eight directions (clockwise from the top-left).
constexpr uint8_t kTry[8][3] = {{0, 7, 1}, {1, 0, 2}, {2, 3, 1}, {3, 2, 4},
                                {4, 3, 5}, {5, 4, 6}, {6, 7, 5}, {7, 0, 6}};
constexpr int8_t kStepX[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int8_t kStepY[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

// Moves end s one block on; false when no neighbour continues the line.
bool extendEnd(const Grid& g, LineRec& line, LineRec& res, int s) {
    const uint16_t e = line.edge[s];
    if (e > 7) return false;
    float ref[2] = {s ? line.x2 : line.x1, s ? line.y2 : line.y1};
    for (uint8_t d : kTry[e]) {
        if ((d == 0 || d == 4) && !(line.theta >= kHalfPi)) continue;
        if ((d == 2 || d == 6) && !(line.theta < kHalfPi)) continue;
        const int64_t nx = int64_t(line.bx[s]) + kStepX[d], ny = int64_t(line.by[s]) + kStepY[d];
        if (nx < 0 || ny < 0 || nx >= int64_t(g.nbx) || ny >= int64_t(g.nby)) continue;
        const Cell cell = cellOf(g, uint32_t(nx), uint32_t(ny));
        uint16_t matched[kMaxPeaks];
        if (!matchBlock(g, cell, line, ref, res, matched)) continue;
        const float dx = res.x2 - res.x1, dy = res.y2 - res.y1;
        const float len = std::sqrt(dx * dx + dy * dy);
        const float dist = len == 0.f ? -1.f
                                      : std::fabs((res.y1 - res.y2) * ref[0] + (res.x2 - res.x1) * ref[1] +
                                                  (res.x1 * res.y2 - res.x2 * res.y1)) /
                                            len;
        if (!(dist < kReachTol)) continue;
        line.weight += res.weight;
        const float da = (res.x1 - ref[0]) * (res.x1 - ref[0]) + (res.y1 - ref[1]) * (res.y1 - ref[1]);
        const float db = (res.x2 - ref[0]) * (res.x2 - ref[0]) + (res.y2 - ref[1]) * (res.y2 - ref[1]);
        const bool farB = db > da;
        const float ex = farB ? res.x2 : res.x1, ey = farB ? res.y2 : res.y1;
        if (s) line.x2 = ex, line.y2 = ey;
        else line.x1 = ex, line.y1 = ey;
        line.bx[s] = uint32_t(nx);
        line.by[s] = uint32_t(ny);
        line.edge[s] = res.edge[farB ? 1 : 0];
        line.theta = lineAngle(line.x1, line.y1, line.x2, line.y2);
        appendPiece(line, res);
        markUsed(g, cell, matched);
        return true;
    }
    return false;
}

// One line from the free peak i of a block; false when its scratch is refused.
bool buildLineFromSegments(const Grid& g, const Cell& cell, uint32_t i, LineRec& line) {
    ScopedBlock scratch(sizeof(LineRec), 8);
    if (!scratch) {
        orv_err_printf("buildLineFromSegments", __LINE__);
        return false;
    }
    LineRec& res = *reinterpret_cast<LineRec*>(scratch.get());
    const Peak& p = g.peaks[size_t(cell.by * g.nbx + cell.bx) * kMaxPeaks + i];
    line.theta = peakTheta(p.angle);
    line.rho = float(p.rho);
    line.weight = float(p.votes);
    line.bx[0] = line.bx[1] = cell.bx;
    line.by[0] = line.by[1] = cell.by;
    uint16_t matched[kMaxPeaks];
    matchBlock(g, cell, line, nullptr, res, matched);  // the starting peak matches itself
    line.theta = res.theta;
    line.weight = res.weight;
    line.x1 = res.x1;
    line.y1 = res.y1;
    line.x2 = res.x2;
    line.y2 = res.y2;
    line.edge[0] = res.edge[0];
    line.edge[1] = res.edge[1];
    line.numPieces = 0;
    appendPiece(line, res);
    markUsed(g, cell, matched);
    for (int s = 0; s < 2; ++s)
        while (extendEnd(g, line, res, s)) {
        }
    const uint32_t bxa = std::min(line.bx[0], line.bx[1]), bxb = std::max(line.bx[0], line.bx[1]);
    const uint32_t bya = std::min(line.by[0], line.by[1]), byb = std::max(line.by[0], line.by[1]);
    const uint32_t x0 = bxa * kBlock, y0 = bya * kBlock;
    const uint32_t xe = uint32_t(std::min<uint64_t>(uint64_t(bxb + 1) * kBlock, g.width));
    const uint32_t ye = uint32_t(std::min<uint64_t>(uint64_t(byb + 1) * kBlock, g.height));
    const Ends f = fitAndClip(line.xs, line.ys, 2u * line.numPieces, float(x0), float(y0), float(xe - x0),
                              float(ye - y0), line.theta);
    line.x1 = f.ax;
    line.y1 = f.ay;
    line.x2 = f.bx;
    line.y2 = f.by;
    line.theta = lineAngle(f.ax, f.ay, f.bx, f.by);
    return true;
}

void mergeLineSegments(const Grid& g, orvHoughLine* pLines, uint32_t* pNumLines, int32_t maxLines) {
    ScopedBlock rec(sizeof(LineRec), 8);
    if (!rec) {
        orv_err_printf("mergeLineSegments", __LINE__);
        return;
    }
    LineRec& line = *reinterpret_cast<LineRec*>(rec.get());
    for (uint32_t by = 0; by < g.nby; ++by)
        for (uint32_t bx = 0; bx < g.nbx; ++bx) {
            const uint32_t b = by * g.nbx + bx;
            for (uint32_t i = 0; i < g.peakCount[b]; ++i) {
                if (g.peaks[size_t(b) * kMaxPeaks + i].used) continue;
                if (!buildLineFromSegments(g, cellOf(g, bx, by), i, line)) continue;
                if (int64_t(*pNumLines) < int64_t(maxLines)) {
                    const orvHoughLine out{line.x1, line.y1, line.x2, line.y2};
                    std::memcpy(static_cast<void*>(pLines + *pNumLines), &out, sizeof out);
                    ++*pNumLines;
                }
            }
        }
}

// Votes and peaks of block b into its slots.
void processBlock(const uint8_t* src, uint64_t stride, const Grid& g, uint32_t b, uint16_t* votes,
                  const float* sinTab, const float* cosTab, int32_t voteThreshold) {
    const uint32_t bx = b % g.nbx, by = b / g.nbx;
    const Cell c = cellOf(g, bx, by);
    std::memset(votes, 0, kTableCells * sizeof(uint16_t));
    houghLineVoteBlock(src + uint64_t(kBlock) * by * stride + uint64_t(kBlock) * bx, stride, votes, c.w, c.h,
                       cosTab, sinTab);
    g.peakCount[b] = houghLinePeaks(votes, g.peaks + size_t(b) * kMaxPeaks, voteThreshold);
}

// (int)(8 t) + 8, the product in single precision, out-of-range products
// saturated and NaN taken as 0.
int32_t voteThresholdOf(float threshold) {
    const float p = threshold * 8.0f;
    int64_t t;
    if (std::isnan(p)) t = 0;
    else if (p >= 2147483648.f) t = INT32_MAX;
    else if (p <= -2147483648.f) t = INT32_MIN;
    else t = int32_t(p);
    return int32_t(std::clamp<int64_t>(t + 8, INT32_MIN, INT32_MAX));
}

}  // namespace

void angleTables(float* sinTab, float* cosTab) {
    float a = 0.f;
    for (uint32_t k = 0; k < kAngles; ++k) {
        sinTab[k] = std::sin(a);
        cosTab[k] = std::cos(a);
        a += kAngleStep;
    }
}

// Half away from zero without leaving single precision: the fraction of a
// float above its truncation is exact, so this is the truncated sum
// v +- 0.5 formed in double precision.
inline int32_t roundAwayExact(float v) {
    const float a = std::fabs(v);
    const int32_t t = int32_t(a);
    const int32_t r = t + int32_t(a - float(t) >= 0.5f);
    return v < 0.f ? -r : r;
}

// The 64 votes of one edge pixel (block-local x, y; xr = w - x).
inline void votePixel(uint16_t* votes, float xf, float yf, float xr, const float* cosTab, const float* sinTab) {
    constexpr uint32_t kHalf = kAngles / 2;
    float rho[kAngles];
    for (uint32_t k = 0; k < kHalf; ++k) rho[k] = cosTab[k] * xf + sinTab[k] * yf;
    for (uint32_t k = kHalf; k < kAngles; ++k) rho[k] = sinTab[k] * yf - cosTab[k] * xr;
    int32_t col[kAngles];
    for (uint32_t k = 0; k < kAngles; ++k) col[k] = roundAwayExact(rho[k]) + 1;
    for (uint32_t k = 0; k < kHalf; ++k) ++votes[(k + 1) * kCols + uint32_t(col[k])];
    for (uint32_t k = kHalf; k < kAngles; ++k) ++votes[(k + 2) * kCols + uint32_t(col[k])];
}

void houghLineVoteBlock(const uint8_t* src, uint64_t stride, uint16_t* votes, uint32_t w, uint32_t h,
                        const float* cosTab, const float* sinTab) {
    // Votes add up in any order: rows are read along memory, eight zero
    // bytes at a time where they can be.
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = src + y * stride;
        const float yf = float(y);
        for (uint32_t x = 0; x < w; ++x) {
            if (x + 8 <= w) {
                uint64_t eight;
                std::memcpy(&eight, row + x, 8);
                if (!eight) {
                    x += 7;
                    continue;
                }
            }
            if (row[x]) votePixel(votes, float(x), yf, float(w - x), cosTab, sinTab);
        }
    }
}

uint16_t houghLinePeaks(const uint16_t* votes, Peak* peaks, int32_t voteThreshold) {
    uint32_t keys[kMaxPeaks] = {0, 0, 0};
    for (uint32_t r = 1; r + 1 < kRows; ++r) {
        if (r == kAngles / 2 + 1) continue;  // the guard row between the halves
        const uint16_t* row = votes + r * kCols;
        uint16_t top = 0;
        for (uint32_t c = 1; c <= kRho; ++c) top = std::max(top, row[c]);
        if (int32_t(top) <= voteThreshold) continue;  // no cell of the row can be a peak
        const uint16_t* above = row - kCols;
        const uint16_t* below = row + kCols;
        for (uint32_t c = 1; c <= kRho; ++c) {
            const int32_t v = row[c];
            if (v <= voteThreshold || v <= above[c] || v <= row[c - 1] || v < below[c] || v < row[c + 1]) continue;
            uint32_t key = uint32_t(v) << 16 | (r * kCols + c);
            for (uint32_t& k : keys)
                if (key > k) std::swap(key, k);
        }
    }
    uint16_t n = 0;
    for (uint32_t key : keys) {
        if (!key) continue;
        const uint32_t cell = key & 0xFFFF, r = cell / kCols;
        peaks[n] = {uint16_t(r <= kAngles / 2 ? r - 1 : r - 2), uint16_t(cell % kCols - 1), uint16_t(key >> 16), 0,
                    n};
        ++n;
    }
    return n;
}

}  // namespace orv::houghline

using namespace orv;
using namespace orv::houghline;

void orvHoughLineu8(const uint8_t* srcImage, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                    float threshold, int32_t maxLines, uint32_t* pNumLines, orvHoughLine* pLines) {
    ORV_LOG_RT(1, "%s:srcImage=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, threshold=%f, maxLines=%d, pNumLines=%p, "
               "pLines=%p",
               kName, (const void*)srcImage, (int)srcWidth, (int)srcHeight, (int)srcStride, (double)threshold,
               (int)maxLines, (void*)pNumLines, (void*)pLines);
    ORV_CHECK(srcImage, kName);
    ORV_CHECK(srcWidth, kName);
    ORV_CHECK(srcHeight, kName);
    ORV_CHECK(pNumLines, kName);
    ORV_CHECK(pLines, kName);
    const uint64_t stride = srcStride ? srcStride : srcWidth;
    const uint32_t nbx = uint32_t(std::ceil(srcWidth * 0.03125)), nby = uint32_t(std::ceil(srcHeight * 0.03125));
    const uint64_t nb = uint64_t(nbx) * nby;
    // peakCount[nb], the peak records, sinTab and cosTab.
    const uint64_t countBytes = nb * sizeof(uint16_t), peakBytes = nb * kMaxPeaks * sizeof(Peak);
    const uint64_t wsBytes = countBytes + peakBytes + 2 * kAngles * sizeof(float);
    // A workspace beyond 32 bits is refused like one that cannot be had.
    ORV_CHECK(wsBytes <= UINT32_MAX, kName);
    ScopedBlock ws(uint32_t(wsBytes), 8);
    ORV_CHECK(ws, kName);
    auto* peakCount = reinterpret_cast<uint16_t*>(ws.get());
    auto* peaks = reinterpret_cast<Peak*>(ws.get() + countBytes);
    auto* sinTab = reinterpret_cast<float*>(ws.get() + countBytes + peakBytes);
    float* cosTab = sinTab + kAngles;
    const int32_t voteThreshold = voteThresholdOf(threshold);
    angleTables(sinTab, cosTab);
    const Grid g{nbx, nby, srcWidth, srcHeight, peaks, peakCount};
    constexpr uint32_t kTableBytes = kTableCells * sizeof(uint16_t);
    if (nb <= 2) {
        ScopedBlock table(kTableBytes, 8);
        ORV_CHECK(table, kName);
        auto* votes = reinterpret_cast<uint16_t*>(table.get());
        for (uint32_t b = 0; b < nb; ++b) processBlock(srcImage, stride, g, b, votes, sinTab, cosTab, voteThreshold);
    } else {
        BandPlan plan = BandPlan::pool(kOrvLogFile, uint32_t(nb), 1);
        // One table per job and one for the blocks the coordinator takes over.
        const uint64_t tablesBytes = uint64_t(plan.jobs + 1) * kTableBytes;
        ScopedBlock tables(uint32_t(tablesBytes), 8);
        ORV_CHECK(tables, kName);
        runBands(plan, [&](const Band& band) {
            auto* votes = reinterpret_cast<uint16_t*>(tables.get() + size_t(band.worker) * kTableBytes);
            for (uint32_t b = band.first; b < band.first + band.count; ++b)
                processBlock(srcImage, stride, g, b, votes, sinTab, cosTab, voteThreshold);
        });
    }
    *pNumLines = 0;
    mergeLineSegments(g, pLines, pNumLines, maxLines);
}
