// Contour drawing bodies: points to edges, the gathering of a top-level
// contour's subtree, the half-open even-odd scan-line fill, outlines and the
// line rule, for one grey plane, interleaved RGB and three planes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "orvik/shape/drawcontour.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/frame/control.h"

ORV_LOG_FILE("orvikSegmentMaskC");

namespace orv {
namespace {

struct Edge {
    int32_t x1, y1, x2, y2;
    float slope;  // -1: not yet computed
};
static_assert(sizeof(Edge) == 20, "edge records are five words");

// Where a pixel's bytes go, and which colour.
struct Painter {
    uint8_t* base;
    size_t stride, plane;  // plane: bytes between the planar form's planes
    uint32_t w, h, bytes;  // bytes: 1 grey, 3 interleaved or planar
    bool planar;
    uint8_t color[3];
    // Pixels x0..x1 (inside the row) of row y.
    void span(int64_t y, int64_t x0, int64_t x1) const {
        uint8_t* p = base + size_t(y) * stride;
        const size_t n = size_t(x1 - x0 + 1);
        if (bytes == 1) {
            std::memset(p + x0, color[0], n);
        } else if (planar) {
            for (int c = 0; c < 3; ++c) std::memset(p + size_t(c) * plane + x0, color[c], n);
        } else {
            for (int64_t x = x0; x <= x1; ++x) std::memcpy(p + 3 * size_t(x), color, 3);
        }
    }
    void put(int64_t x, int64_t y) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = base + size_t(y) * stride;
        if (bytes == 1) {
            p[x] = color[0];
        } else if (!planar) {
            std::memcpy(p + 3 * size_t(x), color, 3);
        } else {
            p[x] = color[0];
            p[x + plane] = color[1];
            p[x + 2 * plane] = color[2];
        }
    }
};

// The line rule: the end point is never set (a single pixel when both ends
// coincide). Only the steps whose major coordinate lies inside the image are
// walked; they set the same pixels as the whole walk.
void line(const Painter& pt, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    if (x1 == x2 && y1 == y2) {
        pt.put(x1, y1);
        return;
    }
    if (y1 == y2) {  // a row: x1 up to (not including) x2, clipped
        if (y1 < 0 || y1 >= pt.h) return;
        const int64_t lo = std::max<int64_t>(x2 > x1 ? x1 : x2 + 1, 0);
        const int64_t hi = std::min<int64_t>(x2 > x1 ? x2 - 1 : x1, int64_t(pt.w) - 1);
        if (lo <= hi) pt.span(y1, lo, hi);
        return;
    }
    const int64_t adx = x2 > x1 ? x2 - x1 : x1 - x2, ady = y2 > y1 ? y2 - y1 : y1 - y2;
    const bool xMajor = double(adx) > double(ady);
    const int64_t a1 = xMajor ? x1 : y1, a2 = xMajor ? x2 : y2, b1 = xMajor ? y1 : x1;
    const int64_t limit = xMajor ? int64_t(pt.w) - 1 : int64_t(pt.h) - 1;
    const double slope = double(xMajor ? y2 - y1 : x2 - x1) / double(xMajor ? adx : ady);
    int64_t from, to;  // the walked steps a1 .. a2 (exclusive) inside 0 .. limit
    const int64_t step = a2 > a1 ? 1 : -1;
    if (step > 0) {
        from = std::max<int64_t>(a1, 0);
        to = std::min<int64_t>(a2 - 1, limit);
    } else {
        from = std::min<int64_t>(a1, limit);
        to = std::max<int64_t>(a2 + 1, 0);
    }
    if ((to - from) * step < 0) return;
    for (int64_t a = from;; a += step) {
        const int64_t b = b1 + int64_t(slope * double(a > a1 ? a - a1 : a1 - a));
        if (xMajor)
            pt.put(a, b);
        else
            pt.put(b, a);
        if (a == to) break;
    }
}

// Edge records in a block of room for cap; what does not fit is dropped
// (the room is sized for every edge the points can give).
struct EdgeList {
    Edge* p;
    size_t cap, n = 0;
    void push_back(const Edge& e) {
        if (n < cap) p[n++] = e;
    }
    size_t size() const { return n; }
    Edge* data() const { return p; }
};

// Edges of n points appended to out; collinear runs merged, closed when the
// last point is 8-adjacent to the first.
void pointsToEdges(const uint32_t* p, uint32_t n, EdgeList& out) {
    if (!n) return;
    auto X = [&](uint32_t i) { return int32_t(p[2 * i]); };
    auto Y = [&](uint32_t i) { return int32_t(p[2 * i + 1]); };
    if (n == 1) {
        out.push_back({X(0), Y(0), X(0), Y(0), -1.f});
        return;
    }
    Edge e{X(0), Y(0), X(1), Y(1), -1.f};
    for (uint32_t k = 2; k < n; ++k) {
        const int64_t xk = X(k), yk = Y(k);
        if (__int128(yk - e.y1) * (int64_t(e.x2) - e.x1) == __int128(xk - e.x1) * (int64_t(e.y2) - e.y1)) {
            e.x2 = int32_t(xk);
            e.y2 = int32_t(yk);
        } else {
            out.push_back(e);
            e = {e.x2, e.y2, int32_t(xk), int32_t(yk), -1.f};
        }
    }
    out.push_back(e);
    if (std::abs(int64_t(e.x2) - X(0)) <= 1 && std::abs(int64_t(e.y2) - Y(0)) <= 1)
        out.push_back({e.x2, e.y2, X(0), Y(0), -1.f});
}

struct Active {
    Edge* e;
    int32_t x;
};

// dx / dy of an edge that is not a row, its differences taken in 64 bits
// (points anywhere in 32 bits).
inline float edgeSlope(const Edge& e) { return float(int64_t(e.x2) - e.x1) / float(int64_t(e.y2) - e.y1); }

// A crossing's column truncated to 32 bits, saturated where the points lie
// so far apart that it leaves them.
inline int32_t scanX(float x) {
    if (!(x > -2147483648.f)) return INT32_MIN;
    if (x >= 2147483648.f) return INT32_MAX;
    return int32_t(x);
}

// The even-odd scan-line fill of edges [first, first + m): normalises and
// sorts them in place. false: the active table could not be had.
bool fillEdges(const Painter& pt, Edge* edges, size_t m, const char* name) {
    if (m < 2) return true;
    for (size_t i = 0; i < m; ++i)
        if (edges[i].y1 > edges[i].y2) {
            std::swap(edges[i].x1, edges[i].x2);
            std::swap(edges[i].y1, edges[i].y2);
        }
    std::sort(edges, edges + m, [](const Edge& a, const Edge& b) { return a.y1 < b.y1; });
    const uint64_t bytes = uint64_t(m) * sizeof(Active);
    ScopedBlock table(bytes > UINT32_MAX ? 0 : uint32_t(bytes), 8);
    if (bytes > UINT32_MAX || !table) {
        orv_err_printf(name, __LINE__);
        return false;
    }
    auto* act = reinterpret_cast<Active*>(table.get());
    size_t na = 0, next = 0;
    int64_t yEnd = edges[0].y2;
    for (size_t i = 0; i < m; ++i) yEnd = std::max<int64_t>(yEnd, edges[i].y2);
    yEnd = std::min<int64_t>(yEnd, int64_t(pt.h) - 1);  // nothing is drawn below the image
    int64_t y = edges[0].y1;
    if (y < 0) {
        // Rows above the image draw nothing: the scan starts at row 0 with
        // the edges that cross it, at their positions there.
        while (next < m && edges[next].y1 < 0) {
            Edge& e = edges[next++];
            if (e.y2 < 0) continue;
            e.slope = edgeSlope(e);
            act[na++] = {&e, scanX(float(e.x2) - e.slope * float(e.y2))};
        }
        y = 0;
    }
    for (; y <= yEnd; ++y) {
        while (next < m && edges[next].y1 == y) {
            edges[next].slope = -1.f;
            act[na++] = {&edges[next], edges[next].x1};
            ++next;
        }
        for (size_t i = 0; i < na;) {
            Edge& e = *act[i].e;
            if (e.y2 != y) {
                ++i;
                continue;
            }
            if (e.y1 == y) line(pt, e.x1, y, e.x2, y);
            act[i] = act[--na];
        }
        std::sort(act, act + na, [](const Active& a, const Active& b) { return a.x < b.x; });
        for (size_t i = 0; i + 1 < na; i += 2) {
            line(pt, act[i].x, y, act[i + 1].x, y);
            for (size_t k = i; k < i + 2; ++k) {
                Edge& e = *act[k].e;
                if (e.slope == -1.f) e.slope = edgeSlope(e);
                act[k].x = scanX(float(e.x2) - e.slope * float(int64_t(e.y2) - (y + 1)));
            }
        }
    }
    return true;
}

struct Drawing {
    uint32_t n;
    const uint32_t* holeFlag;
    const uint32_t* numPoints;
    uint32_t* const* starts;
    const orvContourHierarchy* hier;
    bool fill;
    Painter color, hole;
    const char* bodyName;
    const char* fillName;
    std::vector<uint32_t> mark;  // the walk that last reached a contour
    uint32_t walk = 0;
};

// The contours of top-level contour c's subtree in gathering order
// (contour, its hole fill, its children, then - below the top - its
// siblings), each at most once, within nContours.
template <class F>
void walkSubtree(Drawing& d, int32_t c, F&& f) {
    std::vector<std::pair<int32_t, uint32_t>> stack{{c, 0}};
    const uint32_t walk = ++d.walk;
    while (!stack.empty()) {
        auto [k, depth] = stack.back();
        stack.pop_back();
        if (k < 0 || uint32_t(k) >= d.n || d.mark[size_t(k)] == walk || !d.starts[k]) continue;
        d.mark[size_t(k)] = walk;
        f(k);
        if (depth > 0) stack.push_back({d.hier[k].next, depth});
        stack.push_back({d.hier[k].firstChild, depth + 1});
    }
}

void draw(Drawing& d) {
    d.mark.assign(d.n, 0);
    std::vector<uint8_t> top(d.n, 0);
    for (int32_t c = 0; c >= 0 && uint32_t(c) < d.n && !top[size_t(c)]; c = d.hier[c].next) {
        top[size_t(c)] = 1;
        if (!d.starts[c]) continue;
        uint64_t points = 0;
        walkSubtree(d, c, [&](int32_t k) { points += d.numPoints[k]; });
        // The edge buffer of the subtree: at most one edge per point.
        const uint64_t bytes = std::max<uint64_t>(points, 1) * sizeof(Edge);
        ScopedBlock block(bytes > UINT32_MAX ? 0 : uint32_t(bytes), 8);
        if (bytes > UINT32_MAX || !block) {
            ORV_LOG(2, "%s", d.bodyName);
            return;
        }
        EdgeList edges{reinterpret_cast<Edge*>(block.get()), size_t(std::max<uint64_t>(points, 1))};
        walkSubtree(d, c, [&](int32_t k) {
            const size_t first = edges.size();
            pointsToEdges(d.starts[k], d.numPoints[k], edges);
            if (d.holeFlag && d.holeFlag[k]) fillEdges(d.hole, edges.data() + first, edges.size() - first, d.fillName);
        });
        if (d.fill)
            fillEdges(d.color, edges.data(), edges.size(), d.fillName);
        else
            for (size_t i = 0; i < edges.size(); ++i)
                line(d.color, edges.p[i].x1, edges.p[i].y1, edges.p[i].x2, edges.p[i].y2);
    }
}

enum class Layout { Grey, Interleaved, Planar };

void body(Layout L, uint8_t* src, uint32_t w, uint32_t h, uint32_t stride, uint32_t n, uint32_t* holeFlag,
          uint32_t* numPoints, uint32_t** starts, orvContourHierarchy* hier, int32_t thickness, const int32_t* color,
          const int32_t* hole) {
    if (!n) return;
    static const char* const kBody[] = {"orvDrawContouru8C - malloc failed\n",
                                        "orvDrawContourInterleavedu8C - malloc failed\n",
                                        "orvDrawContourPlanaru8C - malloc failed\n"};
    static const char* const kFill[] = {"iorvFillEgdeBuffer", "iorvFillEgdeBufferInterleaved",
                                        "iorvFillEgdeBufferPlanar"};
    const int li = int(L);
    Painter p{src, stride, size_t(stride) * h, w, h, L == Layout::Grey ? 1u : 3u, L == Layout::Planar, {}};
    Painter q = p;
    for (int i = 0; i < 3; ++i) {
        p.color[i] = uint8_t(color[L == Layout::Grey ? 0 : i]);
        q.color[i] = uint8_t(hole[L == Layout::Grey ? 0 : i]);
    }
    Drawing d{n, holeFlag, numPoints, starts, hier, thickness == 0, p, q, kBody[li], kFill[li], {}, 0};
    draw(d);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvDrawContouru8C(uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                 uint32_t nContours, uint32_t* holeFlag, uint32_t* numContourPoints,
                                 uint32_t** contourStartPoints, uint32_t, uint32_t*, orvContourHierarchy* hierarchy,
                                 int32_t, int32_t thickness, int32_t color, int32_t hole_color) {
    body(Layout::Grey, src, srcWidth, srcHeight, srcStride ? srcStride : srcWidth, nContours, holeFlag,
         numContourPoints, contourStartPoints, hierarchy, thickness, &color, &hole_color);
}

ORVIK_API void orvDrawContourInterleavedu8C(uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                            uint32_t nContours, uint32_t* holeFlag, uint32_t* numContourPoints,
                                            uint32_t** contourStartPoints, uint32_t, uint32_t*,
                                            orvContourHierarchy* hierarchy, int32_t, int32_t thickness,
                                            int32_t colorR, int32_t colorG, int32_t colorB, int32_t hole_colorR,
                                            int32_t hole_colorG, int32_t hole_colorB) {
    const int32_t c[3] = {colorR, colorG, colorB}, hc[3] = {hole_colorR, hole_colorG, hole_colorB};
    body(Layout::Interleaved, src, srcWidth, srcHeight, srcStride ? srcStride : 3 * srcWidth, nContours, holeFlag,
         numContourPoints, contourStartPoints, hierarchy, thickness, c, hc);
}

ORVIK_API void orvDrawContourPlanaru8C(uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       uint32_t nContours, uint32_t* holeFlag, uint32_t* numContourPoints,
                                       uint32_t** contourStartPoints, uint32_t, uint32_t*,
                                       orvContourHierarchy* hierarchy, int32_t, int32_t thickness, int32_t colorR,
                                       int32_t colorG, int32_t colorB, int32_t hole_colorR, int32_t hole_colorG,
                                       int32_t hole_colorB) {
    const int32_t c[3] = {colorR, colorG, colorB}, hc[3] = {hole_colorR, hole_colorG, hole_colorB};
    body(Layout::Planar, src, srcWidth, srcHeight, srcStride ? srcStride : srcWidth, nContours, holeFlag,
         numContourPoints, contourStartPoints, hierarchy, thickness, c, hc);
}

}  // extern "C"
