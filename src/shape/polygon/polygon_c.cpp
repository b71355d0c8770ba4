// Polygons: the convex fill (clipped outline, then two edge walkers in
// 16.16 fixed point), the point test with its distance, and Melkman's hull.
// Products of coordinates are formed in 64 or 128 bits, so no coordinate
// of the 32-bit range overflows them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "shape/polygon/polygon.h"
#include "orv_log.h"
#include "orv_mem.h"

// Three separate routines over flat x, y arrays. The fill draws its outline with clippedLine and
// then fills rows between two walkers that leave the top vertex in opposite directions. The point
// test counts edge crossings and, on request, tracks the nearest edge. The hull routine thins the
// contour and then grows a closed chain at both ends of a deque. The fill takes a number of
// points, the other two a number of coordinates.
ORV_LOG_FILE("orvikPolygonC");

namespace orv {
namespace {

using i128 = __int128;

// The target image and its colour. put drops pixels outside the image, but span tests nothing, so
// its caller must clip the row and both ends.
struct Canvas {
    uint8_t* dst;
    size_t stride;
    uint32_t nch, w, h;
    const uint8_t* color;
    void put(int64_t x, int64_t y) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return;  // a clipped end that still misses the image
        uint8_t* p = dst + size_t(y) * stride + size_t(x) * nch;
        if (nch == 1)
            *p = color[0];
        else
            std::memcpy(p, color, nch);
    }
    // Pixels x0..x1 of row y: one pixel, then copies doubling in size.
    void span(int64_t y, int64_t x0, int64_t x1) const {
        uint8_t* p = dst + size_t(y) * stride + size_t(x0) * nch;
        const size_t bytes = size_t(x1 - x0 + 1) * nch;
        if (nch == 1) {
            std::memset(p, color[0], bytes);
            return;
        }
        std::memcpy(p, color, nch);
        // The finished part is the source of the next copy. Seven pixels of 3 channels, 21 bytes,
        // are written as 3, 3, 6 and 9 bytes.
        for (size_t done = nch; done < bytes;) {
            const size_t n = std::min(done, bytes - done);
            std::memcpy(p + done, p, n);
            done += n;
        }
    }
};

int outcode(int64_t x, int64_t y, int64_t w, int64_t h) {
    return (x < 0 ? 1 : 0) | (x > w - 1 ? 2 : 0) | (y < 0 ? 4 : 0) | (y > h - 1 ? 8 : 0);
}
int xBits(int64_t x, int64_t w) { return (x < 0 ? 1 : 0) | (x > w - 1 ? 2 : 0); }

// The clipped 8-connected line, both ends drawn.
void clippedLine(const Canvas& cv, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    const int64_t w = cv.w, h = cv.h;
    // The casts turn negative values into huge ones, so a single comparison checks both borders.
    const bool inside = uint32_t(x0) < cv.w && uint32_t(x1) < cv.w && uint32_t(y0) < cv.h && uint32_t(y1) < cv.h;
    if (!inside) {
        int c0 = outcode(x0, y0, w, h), c1 = outcode(x1, y1, w, h);
        // Both ends lie beyond the same border, so nothing of the segment can be visible.
        if (c0 & c1) return;
        if (c0 & 12) {
            const int64_t yn = c0 & 4 ? 0 : h - 1;
            // The ends lie on different sides of this border, so the divisor is not 0. A line from
            // (0, -10) to (20, 10) is cut at row 0 by adding 10 * 20 / 20 to x, giving (10, 0).
            // The second end is then cut against the already moved first one.
            x0 += int64_t(i128(yn - y0) * (x1 - x0) / (y1 - y0));
            y0 = yn;
            c0 = xBits(x0, w);
        }
        if (c1 & 12) {
            const int64_t yn = c1 & 4 ? 0 : h - 1;
            x1 += int64_t(i128(yn - y1) * (x0 - x1) / (y0 - y1));
            y1 = yn;
            c1 = xBits(x1, w);
        }
        if (!(c0 & c1) && (c0 | c1)) {
            if (c0 & 3) {
                const int64_t xn = c0 & 1 ? 0 : w - 1;
                y0 += int64_t(i128(xn - x0) * (y1 - y0) / (x1 - x0));
                x0 = xn;
                c0 = outcode(x0, y0, w, h);
            }
            if (c1 & 3) {
                const int64_t xn = c1 & 1 ? 0 : w - 1;
                y1 += int64_t(i128(xn - x1) * (y0 - y1) / (x0 - x1));
                x1 = xn;
                c1 = outcode(x1, y1, w, h);
            }
        }
        if ((c0 & c1) || x0 < 0 || y0 < 0 || x1 < 0 || y1 < 0) return;
        // An end still outside: the segment misses the image.
        if (outcode(x0, y0, w, h) | outcode(x1, y1, w, h)) return;
    }
    // Drawing from left to right leaves only y with a variable direction, and an edge gives the
    // same pixels whichever end comes first.
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const int64_t dx = x1 - x0, dy = y1 - y0, ady = dy < 0 ? -dy : dy, sy = dy < 0 ? -1 : 1;
    const bool xMajor = dx >= ady;
    const int64_t dmaj = xMajor ? dx : ady, dmin = xMajor ? ady : dx;
    // Integer error term, with a minor step when it drops below 0. For dx = 4 and dy = 1 it starts
    // at 2, and the five pixels get y offsets 0, 0, 0, 1, 1. Equal ends give one pixel.
    int64_t e = dmaj - 2 * dmin, x = x0, y = y0;
    for (int64_t i = 0; i <= dmaj; ++i) {
        cv.put(x, y);
        if (xMajor) {
            ++x;
            if (e < 0) y += sy, e += 2 * dmaj;
        } else {
            y += sy;
            if (e < 0) ++x, e += 2 * dmaj;
        }
        e -= 2 * dmin;
    }
}

}  // namespace

void fillConvexPolyC(uint32_t nPts, const uint32_t* polygon, uint32_t nChannel, const uint8_t* color, uint8_t* dst,
                     uint32_t w, uint32_t h, uint32_t stride) {
    const Canvas cv{dst, stride, nChannel, w, h, color};
    auto X = [&](uint32_t i) { return int64_t(int32_t(polygon[2 * i])); };
    auto Y = [&](uint32_t i) { return int64_t(int32_t(polygon[2 * i + 1])); };
    int64_t xmin = INT32_MAX, xmax = INT32_MIN, ymin = INT32_MAX, ymax = INT32_MIN;
    uint32_t top = 0;
    bool large = false;
    for (uint32_t i = 0; i < nPts; ++i) {
        // The first vertex pairs with the last, which closes the outline; a single point pairs
        // with itself and draws one pixel.
        const uint32_t j = i ? i - 1 : nPts - 1;
        clippedLine(cv, X(j), Y(j), X(i), Y(i));
        large |= polygon[2 * i] >= 0x80000000u || polygon[2 * i + 1] >= 0x80000000u;
        if (Y(i) < ymin) ymin = Y(i), top = i;
        ymax = std::max(ymax, Y(i));
        xmin = std::min(xmin, X(i));
        xmax = std::max(xmax, X(i));
    }
    // With a coordinate of 0x80000000 or more, only the outline is drawn. Past this line ymin is
    // not negative, so each row handed to span lies in the image.
    if (nPts < 3 || large || ymin >= h || xmin >= w) return;

    // One side of the polygon: the vertex it is heading for, its x and step per row in 16.16, and
    // the row where its edge ends. Starting with end at ymin makes both sides load an edge on the
    // first row.
    struct Walker {
        uint32_t idx;
        int dir;
        int64_t x = 0, dx = 0, end;
    } wk[2] = {{top, 1, 0, 0, ymin}, {top, -1, 0, 0, ymin}};
    // Vertex steps shared by both walkers. It ends the search for a lower vertex when there is
    // none, as in a flat polygon.
    int64_t budget = nPts;
    const int64_t last = std::min<int64_t>(ymax, int64_t(h) - 1);
    for (int64_t y = ymin; y <= last; ++y) {
        // The last row keeps the edges it has: at ymax no vertex lies lower, and a search would
        // use up the budget and return before the row is drawn.
        if (y == ymin || y < last) {
            for (Walker& k : wk) {
                if (k.end > y) continue;
                uint32_t from;
                do {
                    if (budget-- <= 0) return;
                    from = k.idx;
                    // Adding nPts keeps the sum from going negative: from vertex 0 of 5, a step of
                    // -1 gives 4.
                    k.idx = uint32_t((int64_t(k.idx) + k.dir + nPts) % nPts);
                } while (Y(k.idx) <= y);
                const int64_t ny = Y(k.idx);
                k.x = X(from) * 65536;
                k.end = ny;
                // Doubling both parts and adding the divisor's half rounds the slope. Going from x
                // = 0 to 10 in 4 rows gives 163840, or 2.5 pixels a row.
                k.dx = (2 * ((X(k.idx) - X(from)) * 65536) + (ny - y)) / (2 * (ny - y));
            }
        }
        // The winding is not known, so left and right are decided anew for each row.
        const Walker& l = wk[0].x <= wk[1].x ? wk[0] : wk[1];
        const Walker& r = wk[0].x <= wk[1].x ? wk[1] : wk[0];
        int64_t xl = (l.x + 32768) >> 16, xr = (r.x + 32768) >> 16;
        if (xl < int64_t(w) && xr >= 0) cv.span(y, std::max<int64_t>(xl, 0), std::min<int64_t>(xr, int64_t(w) - 1));
        wk[0].x += wk[0].dx;
        wk[1].x += wk[1].dx;
    }
}

namespace {

// a/b < c/d for non-negative fractions in extended precision: exact while
// the products stay below 2^64.
bool fracLess(long double a, long double b, long double c, long double d) { return a * d < c * b; }

}  // namespace

// Even-odd test along a ray towards greater x. Without any edge the flag is -1, and the distance,
// if asked for, is about -3.04e9, the root of the starting value.
void pointPolygonTestC(uint32_t nPts, const uint32_t* poly, uint32_t px, uint32_t py, float* distance,
                       int16_t* resultFlag) {
    const uint32_t k = nPts / 2;
    auto at = [&](uint32_t i, int64_t& x, int64_t& y) {
        x = poly[2 * i];
        y = poly[2 * i + 1];
    };
    const int64_t X = px, Y = py;
    uint32_t count = 0;
    if (!distance) {
        for (uint32_t i = 1; i <= k; ++i) {
            int64_t ax, ay, bx, by;
            at(i - 1, ax, ay);
            at(i % k, bx, by);
            // These edges cannot cross the ray. A vertex exactly on row Y counts with the smaller
            // y values, so a crossing through a shared vertex is not counted twice.
            if ((ay <= Y && by <= Y) || (ay > Y && by > Y) || (ax < X && bx < X)) {
                // A skipped edge can still touch the point. Testing only end b is enough, since
                // each vertex is the b of one edge.
                if (by == Y && (bx == X || (ay == Y && ((ax <= X && X <= bx) || (bx <= X && X <= ax))))) {
                    *resultFlag = 0;
                    return;
                }
                continue;
            }
            // Zero means the point is on the edge. After the sign change for edges with falling y,
            // a positive value puts the edge at greater x: for (10, 0) to (10, 10) and the point
            // (5, 5) it is 50, which counts.
            i128 d = i128(Y - ay) * (bx - ax) - i128(X - ax) * (by - ay);
            if (d == 0) {
                *resultFlag = 0;
                return;
            }
            if (by < ay) d = -d;
            count += d > 0;
        }
        *resultFlag = count % 2 ? 1 : -1;
        return;
    }
    // The best squared distance is kept as a fraction, so edges are compared without dividing.
    long double bestNum = 9223372036854775807.0L, bestDen = 1;
    for (uint32_t i = 1; i <= k; ++i) {
        int64_t ax, ay, bx, by;
        at(i - 1, ax, ay);
        at(i % k, bx, by);
        const int64_t ex = bx - ax, ey = by - ay, ux = X - ax, uy = Y - ay, wx = X - bx, wy = Y - by;
        long double num, den = 1;
        if (i128(ex) * ux + i128(ey) * uy <= 0) {
            num = (long double)ux * ux + (long double)uy * uy;
        } else if (i128(ex) * wx + i128(ey) * wy >= 0) {
            num = (long double)wx * wx + (long double)wy * wy;
        } else {
            // Squared cross product over squared length is the squared distance to the line. For
            // the edge (0, 0) to (10, 0) and the point (5, 3) that is 900 / 100 = 9.
            const long double cr = (long double)(i128(ex) * uy - i128(ey) * ux);
            num = cr * cr;
            den = (long double)ex * ex + (long double)ey * ey;
        }
        if (fracLess(num, den, bestNum, bestDen)) bestNum = num, bestDen = den;
        // The point is on the contour; the distance is 0 whatever the crossing count, so the other
        // edges do not matter.
        if (num == 0) break;
        if ((ay <= Y && by <= Y) || (ay > Y && by > Y) || (ax < X && bx < X)) continue;
        i128 d = i128(Y - ay) * ex - i128(X - ax) * ey;
        if (by < ay) d = -d;
        count += d > 0;
    }
    float dist = bestNum == 0 ? 0.f : std::sqrt(float(bestNum / bestDen));
    if (dist != 0 && count % 2 == 0) dist = -dist;
    *distance = dist;
    *resultFlag = dist > 0 ? 1 : dist < 0 ? -1 : 0;
}

namespace {

// Unsigned 32-bit coordinates are widened here so that differences keep their sign.
struct P {
    int64_t x, y;
};

// t(p, q, r) > 0: r lies to one side of the line p -> q (exact in 128 bits).
i128 turn(const P& p, const P& q, const P& r) { return i128(r.x - q.x) * (q.y - p.y) - i128(r.y - q.y) * (q.x - p.x); }

}  // namespace

// Counts are in coordinates, two per point. The hull comes out closed, its first point repeated at
// the end, so a triangle gives 8 values and hull needs room for one point more than the contour.
// With fewer than three usable points the count is 0 and the result still true.
bool findConvexHullC(const uint32_t* polygon, uint32_t nPtsContour, uint32_t* hull, uint32_t* nPtsHull,
                     uint32_t* tmpBuff) {
    const uint32_t k = nPtsContour / 2;
    *nPtsHull = 0;
    if (k < 3) return true;
    ScopedBlock copy(k * 8u, 8), flags(k, 8);
    if (!copy || !flags) {
        ORV_LOG(2, "orvFindConvexHullC - malloc failed\n");
        return false;
    }
    // Collinear inner points dropped, in the input order.
    auto* q = reinterpret_cast<uint32_t*>(copy.get());
    uint8_t* keep = flags.get();
    auto pt = [&](uint32_t i) { return P{int64_t(polygon[2 * i]), int64_t(polygon[2 * i + 1])}; };
    for (uint32_t i = 0; i < k; ++i) {
        keep[i] = 1;
        if (i == 0 || i + 1 == k) continue;
        const P a = pt(i - 1), b = pt(i), c = pt(i + 1);
        // Compares the slopes to both neighbours of the original contour by cross-multiplying. A
        // point equal to a neighbour makes both sides 0 and is dropped as well.
        keep[i] = i128(b.y - a.y) * (c.x - b.x) != i128(c.y - b.y) * (b.x - a.x);
    }
    uint32_t m = 0;
    for (uint32_t i = 0; i < k; ++i)
        if (keep[i]) q[2 * m] = polygon[2 * i], q[2 * m + 1] = polygon[2 * i + 1], ++m;
    if (m < 3) return true;
    auto Q = [&](uint32_t i) { return P{int64_t(q[2 * i]), int64_t(q[2 * i + 1])}; };

    // The deque in tmpBuff: 2k points, bottom and top moving apart from the
    // middle by at most one point per input point.
    uint32_t* t = tmpBuff;
    auto get = [&](int64_t i) { return P{int64_t(t[2 * i]), int64_t(t[2 * i + 1])}; };
    auto set = [&](int64_t i, const P& p) {
        t[2 * i] = uint32_t(p.x);
        t[2 * i + 1] = uint32_t(p.y);
    };
    // For k = 5 the ends start at 4 and 7. The two remaining points can move them to 2 and 9 at
    // most, inside the ten points of the buffer.
    int64_t bot = int64_t(k) - 1, top = bot + 3;
    const P q0 = Q(0), q1 = Q(1), q2 = Q(2);
    set(bot, q2);
    set(bot + 1, turn(q0, q1, q2) > 0 ? q0 : q1);
    set(bot + 2, turn(q0, q1, q2) > 0 ? q1 : q0);
    set(top, q2);
    for (uint32_t i = 3; i < m; ++i) {
        const P v = Q(i);
        // The point is strictly inside both edges that meet at the newest hull vertex, so it
        // cannot change the hull.
        if (turn(get(bot), get(bot + 1), v) > 0 && turn(get(top - 1), get(top), v) > 0) continue;
        // (the guards hold for chains that are not simple)
        while (top - bot > 1 && turn(get(top - 1), get(top), v) <= 0) --top;
        set(++top, v);
        while (top - bot > 1 && turn(get(bot), get(bot + 1), v) <= 0) ++bot;
        set(--bot, v);
    }
    const uint32_t words = uint32_t(2 * (top - bot + 1));
    std::memcpy(hull, t + 2 * bot, size_t(words) * 4);
    *nPtsHull = words;
    return true;
}

}  // namespace orv
