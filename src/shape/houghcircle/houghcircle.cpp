// Hough circles: Canny edges and Sobel gradients in the caller's scratch,
// votes along the gradients (on the pool for taller images), local maxima
// as centre candidates visited from the most voted, a radius for each.
#include "shape/houghcircle/houghcircle.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "orv_check.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/filter/canny.h"
#include "orvik/filter/gradient.h"
#include "wrapheap.h"

ORV_LOG_FILE("orvikHoughCircleZ");

namespace orv::houghcircle {

namespace {

constexpr char kName[] = "orvHoughCircleu8";
constexpr uint32_t kVoteChunkRows = 20;    // voting on the pool above this height, in chunks of it
constexpr uint32_t kCentreChunkRows = 40;  // centre search likewise
constexpr char kLargerBuffer[] = "please allocate larger buffer";

inline int32_t roundAway(float v) { return int32_t(double(v) + (v >= 0.f ? 0.5 : -0.5)); }

struct Point {
    uint32_t x, y;
};

// The call's geometry and the areas of its scratch.
struct Frame {
    uint32_t w, h;
    uint64_t pitch;      // accumulator cells per row, w + 2
    int32_t* acc;
    uint8_t* edge;
    uint64_t edgeStride; // bytes
    int16_t* dx;
    int16_t* dy;
    uint64_t gradStride; // elements
    uint32_t rMin, rMax;
};

// One direction of an edge pixel's votes: position X0, Y0 (22.10) at rMin,
// the step, the number of steps inside the image (the walk ends at the first
// step outside) and the rows of its first and last cell.
struct Ray {
    int64_t x0, y0;
    int32_t sx, sy;
    uint32_t n;
    int32_t rowFirst, rowLast;
};

// Steps i >= 0 for which 0 <= p0 + i s < limit holds from i = 0 on: the first
// step outside, or UINT64_MAX when the coordinate never leaves.
inline uint64_t stepsInside(int64_t p0, int64_t s, int64_t limit) {
    if (p0 < 0 || p0 >= limit) return 0;
    if (s > 0) return uint64_t((limit - p0 + s - 1) / s);
    if (s < 0) return uint64_t(p0 / -s + 1);
    return UINT64_MAX;
}

Ray makeRay(uint32_t x, uint32_t y, int32_t sx, int32_t sy, const Frame& f) {
    Ray r;
    r.sx = sx;
    r.sy = sy;
    r.x0 = int64_t(x) * 1024 + int64_t(f.rMin) * sx;
    r.y0 = int64_t(y) * 1024 + int64_t(f.rMin) * sy;
    const uint64_t steps = f.rMin > f.rMax ? 0 : uint64_t(f.rMax) - f.rMin + 1;
    const uint64_t n = std::min({steps, stepsInside(r.x0, sx, int64_t(f.w) * 1024), stepsInside(r.y0, sy, int64_t(f.h) * 1024)});
    r.n = uint32_t(n);  // at most w + h steps stay inside
    r.rowFirst = int32_t(r.y0 >> 10);
    r.rowLast = int32_t((r.y0 + int64_t(n ? n - 1 : 0) * sy) >> 10);
    return r;
}

// The votes of one edge pixel with gradient direction (stepX, stepY) in
// 22.10 fixed point, both ways from rMin to rMax: each way's steps inside
// the image are counted first, so the walk itself checks nothing.
template <bool Atomic>
void houghCircleVote(int32_t stepX, int32_t stepY, uint32_t x, uint32_t y, const Frame& f) {
    for (int dir = 0; dir < 2; ++dir) {
        const Ray r = dir ? makeRay(x, y, -stepX, -stepY, f) : makeRay(x, y, stepX, stepY, f);
        int64_t X = r.x0, Y = r.y0;
        for (uint32_t i = 0; i < r.n; ++i, X += r.sx, Y += r.sy) {
            int32_t& cell = f.acc[uint64_t(Y >> 10) * f.pitch + uint64_t(X >> 10)];
            if constexpr (Atomic)
                std::atomic_ref<int32_t>(cell).fetch_add(1, std::memory_order_relaxed);
            else
                ++cell;
        }
    }
}

// The unit gradient of an edge pixel in 22.10 fixed point; false for a zero
// gradient.
inline bool unitStep(int32_t gx, int32_t gy, int32_t& sx, int32_t& sy) {
    if (!gx && !gy) return false;
    const float m = std::sqrt(float(gx * gx + gy * gy));
    sx = roundAway(float(gx) * 1024.f / m);
    sy = roundAway(float(gy) * 1024.f / m);
    return true;
}

// Eight edge-map bytes from a multiple of 8 are all zero.
inline bool eightClear(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v == 0;
}

// Votes of the edge pixels of rows [r0, r1); points are handed to `keep`.
template <bool Atomic, class Keep>
void voteRows(const Frame& f, uint32_t r0, uint32_t r1, Keep&& keep) {
    for (uint32_t y = r0; y < r1; ++y) {
        const uint8_t* e = f.edge + y * f.edgeStride;
        const int16_t* gxr = f.dx + y * f.gradStride;
        const int16_t* gyr = f.dy + y * f.gradStride;
        for (uint32_t x = 0; x < f.w; ++x) {
            if (!(x & 7) && x + 8 <= f.w && eightClear(e + x)) {
                x += 7;
                continue;
            }
            if (!e[x]) continue;
            int32_t sx, sy;
            if (!unitStep(gxr[x], gyr[x], sx, sy)) continue;
            houghCircleVote<Atomic>(sx, sy, x, y, f);
            keep(x, y);
        }
    }
}

// The edge pixels of the image in raster order: fn(x, y, stepX, stepY).
template <class Fn>
void forEachEdgePixel(const Frame& f, Fn&& fn) {
    for (uint32_t y = 0; y < f.h; ++y) {
        const uint8_t* e = f.edge + y * f.edgeStride;
        for (uint32_t x = 0; x < f.w; ++x) {
            if (!(x & 7) && x + 8 <= f.w && eightClear(e + x)) {
                x += 7;
                continue;
            }
            int32_t sx, sy;
            if (e[x] && unitStep(f.dx[y * f.gradStride + x], f.dy[y * f.gradStride + x], sx, sy)) fn(x, y, sx, sy);
        }
    }
}

// The votes of a ray that fall on rows [r0, r1): the steps whose row lies
// there form one range, as the rows of a ray are monotonic.
void voteRayRows(const Ray& r, uint32_t r0, uint32_t r1, const Frame& f) {
    const int64_t lo = int64_t(r0) * 1024, hi = int64_t(r1) * 1024;  // rows r0 .. r1-1: lo <= Y < hi
    int64_t i0 = 0, i1 = r.n;
    if (r.sy > 0) {
        if (lo > r.y0) i0 = (lo - r.y0 + r.sy - 1) / r.sy;
        i1 = std::min<int64_t>(i1, hi > r.y0 ? (hi - r.y0 + r.sy - 1) / r.sy : 0);
    } else if (r.sy < 0) {
        const int64_t s = -r.sy;
        if (r.y0 >= hi) i0 = (r.y0 - hi) / s + 1;
        i1 = std::min<int64_t>(i1, r.y0 >= lo ? (r.y0 - lo) / s + 1 : 0);
    } else if (r.y0 < lo || r.y0 >= hi) {
        return;
    }
    int64_t X = r.x0 + i0 * r.sx, Y = r.y0 + i0 * r.sy;
    for (int64_t i = i0; i < i1; ++i, X += r.sx, Y += r.sy) ++f.acc[uint64_t(Y >> 10) * f.pitch + uint64_t(X >> 10)];
}

// Single-threaded voting, the points pushed as they are met.
void populate_accumulatorZ(const Frame& f, MemSeq& points) {
    voteRows<false>(f, 0, f.h, [&](uint32_t x, uint32_t y) {
        const Point p{x, y};
        orvMemSeqPush(&points, &p);
    });
}

// Voting on the pool. Each job owns a band of accumulator rows and casts,
// for every edge pixel, the votes that fall on its rows: the counts are
// those of any order of voting and no cell is shared between jobs. When the
// rays cannot be had, the jobs take rows of edge pixels instead and vote
// everywhere with atomic increments. Either way the points are listed in
// raster order.
// zeroRows: the accumulator's rows 0 .. h-1 are not cleared yet (each job
// clears its band); the atomic path clears them all first.
void voteOnPool(const Frame& f, const BandPlan& plan, MemSeq& points, bool zeroRows) {
    uint64_t ne = 0;
    forEachEdgePixel(f, [&](uint32_t, uint32_t, int32_t, int32_t) { ++ne; });
    const uint64_t bytes = 2 * ne * sizeof(Ray);
    ScopedBlock block;
    if (ne && bytes <= UINT32_MAX) block = ScopedBlock(uint32_t(bytes), 8);
    if (block) {
        auto* rays = reinterpret_cast<Ray*>(block.get());
        uint64_t k = 0;
        forEachEdgePixel(f, [&](uint32_t x, uint32_t y, int32_t sx, int32_t sy) {
            rays[k++] = makeRay(x, y, sx, sy, f);
            rays[k++] = makeRay(x, y, -sx, -sy, f);
            const Point p{x, y};
            orvMemSeqPush(&points, &p);
        });
        // A few bands per job: each band reads every ray's extent.
        BandPlan bands = plan;
        bands.chunk = std::max<uint32_t>(kVoteChunkRows, (f.h + 2 * plan.jobs - 1) / (2 * plan.jobs));
        runBands(bands, [&](const Band& b) {
            if (zeroRows) std::memset(f.acc + b.first * f.pitch, 0, size_t(b.count) * f.pitch * sizeof(int32_t));
            const int32_t r0 = int32_t(b.first), r1 = int32_t(b.first + b.count);
            for (uint64_t i = 0; i < 2 * ne; ++i) {
                const Ray& r = rays[i];
                if (!r.n || std::max(r.rowFirst, r.rowLast) < r0 || std::min(r.rowFirst, r.rowLast) >= r1) continue;
                voteRayRows(r, b.first, b.first + b.count, f);
            }
        });
        return;
    }
    if (zeroRows) std::memset(f.acc, 0, size_t(f.h) * f.pitch * sizeof(int32_t));
    runBands(plan, [&](const Band& b) { voteRows<true>(f, b.first, b.first + b.count, [](uint32_t, uint32_t) {}); });
    forEachEdgePixel(f, [&](uint32_t x, uint32_t y, int32_t, int32_t) {
        const Point p{x, y};
        orvMemSeqPush(&points, &p);
    });
}

// Whether accumulator cell i is a centre candidate.
inline bool isCentre(const int32_t* acc, uint64_t i, uint64_t pitch, int32_t thr) {
    const int32_t v = acc[i];
    return v > thr && v > acc[i - 1] && v > acc[i + 1] && v > acc[i - pitch] && v > acc[i + pitch];
}

template <class Keep>
void centreRows(const Frame& f, uint32_t r0, uint32_t r1, int32_t thr, Keep&& keep) {
    for (uint32_t row = r0; row < r1; ++row) {
        const uint64_t base = row * f.pitch;
        const int32_t* cells = f.acc + base;
        for (uint32_t col = 1; col + 1 < f.w; ++col) {
            // Eight cells none of which exceeds the threshold are passed at once.
            if (col + 9 <= f.w) {
                int32_t top = cells[col];
                for (uint32_t j = 1; j < 8; ++j) top = std::max(top, cells[col + j]);
                if (top <= thr) {
                    col += 7;
                    continue;
                }
            }
            if (isCentre(f.acc, base + col, f.pitch, thr)) keep(uint32_t(base + col));
        }
    }
}

// Rows 1 .. h-2 on the caller's thread, in raster order.
void houghCircleFindCenters(const Frame& f, int32_t thr, MemSeq& centres) {
    if (f.h < 3) return;
    centreRows(f, 1, f.h - 1, thr, [&](uint32_t idx) { orvMemSeqPush(&centres, &idx); });
}

// The pool's centre search: each chunk of rows lists its candidates in its
// own slot of `area` (a row holds at most (w - 1) / 2 of them), and the
// slots are appended in chunk order, so the list is the raster-order one.
// false when the slots do not fit in areaBytes (nothing was searched).
bool findCentersPooled(const Frame& f, int32_t thr, uint8_t* area, uint64_t areaBytes, MemSeq& centres) {
    const uint32_t rows = f.h - 2;
    const uint32_t chunks = (rows + kCentreChunkRows - 1) / kCentreChunkRows;
    const uint64_t slot = uint64_t(kCentreChunkRows) * ((f.w - 1) / 2);
    if (uint64_t(chunks) * (1 + slot) * 4 > areaBytes) return false;
    auto* counts = reinterpret_cast<uint32_t*>(area);
    auto* lists = counts + chunks;
    std::fill(counts, counts + chunks, 0u);
    runBands(BandPlan::pool(kOrvLogFile, rows, kCentreChunkRows), [&](const Band& b) {
        for (uint32_t r = b.first; r < b.first + b.count; ++r) {
            const uint32_t c = r / kCentreChunkRows;
            uint32_t* list = lists + c * slot;
            centreRows(f, r + 1, r + 2, thr, [&](uint32_t idx) { list[counts[c]++] = idx; });
        }
    });
    for (uint32_t c = 0; c < chunks; ++c)
        for (uint32_t i = 0; i < counts[c]; ++i) orvMemSeqPush(&centres, &lists[c * slot + i]);
    return true;
}


// The radius best supported around (cx, cy) by the edge points, with its
// support; false when fewer than two points lie in the radius range.
bool bestRadius(const MemSeq& points, float cx, float cy, const Frame& f, uint32_t* idx, float* dist,
                float& radius, uint32_t& support) {
    const float rMin = float(f.rMin), rMax = float(f.rMax);
    const float lo = rMin * rMin, hi = rMax * rMax;
    uint32_t n = 0;
    uint64_t left = points.count;
    for (auto* b = static_cast<const BlockHeader*>(points.storage->firstBlock); b && left; b = b->next) {
        const auto* pts = reinterpret_cast<const Point*>(reinterpret_cast<const uint8_t*>(b) + points.headerSize);
        const uint64_t m = std::min<uint64_t>(left, points.elemsPerBlock);
        left -= m;
        // Squared distances a run at a time (a loop the compiler vectorises),
        // then the points in range picked from them.
        constexpr uint32_t kRun = 256;
        float d2[kRun];
        for (uint64_t i0 = 0; i0 < m; i0 += kRun) {
            const uint32_t cnt = uint32_t(std::min<uint64_t>(kRun, m - i0));
            const Point* run = pts + i0;
            for (uint32_t j = 0; j < cnt; ++j) {
                const float ey = cy - float(int32_t(run[j].y)), ex = cx - float(int32_t(run[j].x));
                d2[j] = ey * ey + ex * ex;
            }
            for (uint32_t j = 0; j < cnt; ++j)
                if (d2[j] >= lo && d2[j] <= hi) {
                    idx[n] = n;
                    dist[n] = std::sqrt(d2[j]);
                    ++n;
                }
        }
    }
    if (!n) return false;
    _houghSortDescent32s(idx, int32_t(n), reinterpret_cast<const int32_t*>(dist));
    if (n < 2) return false;
    uint32_t q = n - 1;
    float s = dist[idx[q]], best = 0.f;
    uint32_t k = 0;
    for (int64_t p = int64_t(n) - 2; p >= 0; --p) {
        const float d = dist[idx[p]];
        if (d > rMax) break;
        if (d - s <= 1.0f) continue;
        const uint32_t c = q - uint32_t(p);
        const float r = dist[idx[(q + uint32_t(p)) / 2]];
        if (best * float(c) >= r * float(k) || (best < 1.1920929e-7f && k <= c)) {
            best = r;
            k = c;
        }
        q = uint32_t(p);
        s = d;
    }
    radius = best;
    support = k;
    return true;
}

// Reads a sequence of u32 elements in order, block by block.
class SeqCursor {
public:
    explicit SeqCursor(const MemSeq& s)
        : b_(static_cast<const BlockHeader*>(s.storage->firstBlock)), left_(s.count), per_(s.elemsPerBlock),
          header_(s.headerSize) {}
    bool next(uint32_t& v) {
        if (!left_ || !b_) return false;
        if (i_ == per_) {
            b_ = b_->next;
            i_ = 0;
            if (!b_) return false;
        }
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(b_) + header_ + 4 * i_, 4);
        ++i_;
        --left_;
        return true;
    }

private:
    const BlockHeader* b_;
    uint64_t left_;
    uint32_t per_, header_, i_ = 0;
};

// ---- the descending sort ----

inline void swapIdx(uint32_t* v, int64_t a, int64_t b) { std::swap(v[a], v[b]); }
inline void swapRuns(uint32_t* v, int64_t a, int64_t b, int64_t n) {
    for (int64_t i = 0; i < n; ++i) swapIdx(v, a + i, b + i);
}
inline int64_t med3(const uint32_t* v, const int32_t* k, int64_t a, int64_t b, int64_t c) {
    const int32_t ka = k[v[a]], kb = k[v[b]], kc = k[v[c]];
    return ka < kb ? (kb < kc ? b : (ka < kc ? c : a)) : (kb > kc ? b : (ka < kc ? a : c));
}

struct Range {
    int64_t lo, n;
};
constexpr uint32_t kSortStack = 48;

}  // namespace

// Three-way quicksort (Bentley and McIlroy) on an explicit stack, insertion
// sort for short ranges. The larger part goes to the stack and the smaller
// one is sorted next, so the stack never holds more than log2(n) ranges.
void _houghSortDescent32s(uint32_t* v, int32_t count, const int32_t* key) {
    if (count < 2) return;
    ScopedBlock stackBlock(kSortStack * sizeof(Range), 8);
    if (!stackBlock) {
        orv_err_printf("_houghSortDescent32s", __LINE__);
        return;
    }
    auto* stack = reinterpret_cast<Range*>(stackBlock.get());
    uint32_t top = 0;
    stack[top++] = {0, count};
    auto K = [&](int64_t i) { return key[v[i]]; };
    while (top) {
        Range r = stack[--top];
        for (;;) {
            const int64_t lo = r.lo, n = r.n;
            if (n <= 7) {
                for (int64_t i = lo + 1; i < lo + n; ++i)
                    for (int64_t j = i; j > lo && K(j - 1) < K(j); --j) swapIdx(v, j, j - 1);
                break;
            }
            const int64_t hi = lo + n - 1;
            int64_t mid = lo + n / 2;
            if (n > 40) {
                const int64_t d = n / 8;
                const int64_t a = med3(v, key, lo, lo + d, lo + 2 * d);
                const int64_t m = med3(v, key, mid - d, mid, mid + d);
                const int64_t c = med3(v, key, hi - 2 * d, hi - d, hi);
                mid = med3(v, key, a, m, c);
            } else {
                mid = med3(v, key, lo, mid, hi);
            }
            swapIdx(v, lo, mid);
            const int32_t pv = K(lo);
            int64_t a = lo + 1, b = lo + 1, c = hi, d = hi;
            for (;;) {
                while (b <= c && K(b) >= pv) {
                    if (K(b) == pv) swapIdx(v, a++, b);
                    ++b;
                }
                while (c >= b && K(c) <= pv) {
                    if (K(c) == pv) swapIdx(v, c, d--);
                    --c;
                }
                if (b > c) break;
                swapIdx(v, b++, c--);
            }
            int64_t s = std::min(a - lo, b - a);
            swapRuns(v, lo, b - s, s);
            s = std::min(d - c, hi - d);
            swapRuns(v, b, hi - s + 1, s);
            const Range left{lo, b - a}, right{hi - (d - c) + 1, d - c};
            const Range& big = left.n >= right.n ? left : right;
            const Range& small = left.n >= right.n ? right : left;
            if (big.n > 1) stack[top++] = big;
            if (small.n <= 1) break;
            r = small;
        }
    }
}

// ---- block storage and sequences ----

void* orvAllocateMemBlock(orvMemStorage* s, int32_t size) {
    if (!s) {
        ORV_LOG(4, "%s", "NULL storage pointer");
        return nullptr;
    }
    if (size < 0 || s->blockSize < kHeaderBytes || uint32_t(size) > (s->blockSize - kHeaderBytes) / 4 * 4) {
        ORV_LOG(4, "%s", "Too large memory block is requested");
        return nullptr;
    }
    if (s->blockSize & 3) {
        orv_err_printf("orvAllocateMemBlock", __LINE__);
        return nullptr;
    }
    auto* b = static_cast<BlockHeader*>(__wrap_malloc(s->blockSize));
    if (!b) {
        ORV_LOG(4, "%s", "NULL storage pointer");
        return nullptr;
    }
    uint8_t* data = reinterpret_cast<uint8_t*>(b) + kHeaderBytes;
    if (!aligned(data, 4)) {
        __wrap_free(b);
        orv_err_printf("orvAllocateMemBlock", __LINE__);
        return nullptr;
    }
    b->prev = static_cast<BlockHeader*>(s->currentBlock);
    b->next = nullptr;
    if (b->prev)
        b->prev->next = b;
    else
        s->firstBlock = b;
    s->currentBlock = b;
    s->freeSpace = (s->blockSize - kHeaderBytes - uint32_t(size)) / 4 * 4;
    return data;
}

void orvReleaseMemStorage(orvMemStorage* s) {
    if (!s) {
        ORV_LOG(4, "%s", "NULL storage pointer");
        return;
    }
    for (auto* b = static_cast<BlockHeader*>(s->firstBlock); b;) {
        BlockHeader* next = b->next;
        __wrap_free(b);
        b = next;
    }
    s->firstBlock = s->currentBlock = nullptr;
    s->freeSpace = 0;
}

void orvMemSeqPush(MemSeq* seq, const void* elem) {
    if (seq->writePtr == seq->blockEnd) {
        const uint32_t bytes = seq->elemSize * seq->elemsPerBlock;
        auto* p = static_cast<uint8_t*>(orvAllocateMemBlock(seq->storage, int32_t(bytes)));
        if (!p) {
            ORV_LOG(4, "%s", "cannot allocate new block");
            return;
        }
        seq->writePtr = p;
        seq->blockEnd = p + bytes;
    }
    std::memcpy(seq->writePtr, elem, seq->elemSize);
    seq->writePtr += seq->elemSize;
    ++seq->count;
}

void seqCopyOut(const MemSeq& seq, void* dst) {
    auto* out = static_cast<uint8_t*>(dst);
    uint64_t left = seq.count;
    for (auto* b = static_cast<const BlockHeader*>(seq.storage->firstBlock); b && left; b = b->next) {
        const uint64_t n = std::min<uint64_t>(left, seq.elemsPerBlock);
        std::memcpy(out, reinterpret_cast<const uint8_t*>(b) + seq.headerSize, n * seq.elemSize);
        out += n * seq.elemSize;
        left -= n;
    }
}

}  // namespace orv::houghcircle

using namespace orv;
using namespace orv::houghcircle;

namespace {

// The work of one call after the checks and the layout; the storages are
// released by the caller.
void detect(const uint8_t* src, uint64_t S, Frame& f, uint8_t* data, uint64_t dataBytes, orvHoughCircle* circles,
            uint32_t* numCircle, uint32_t maxCircle, uint32_t minDist, uint32_t cannyThreshold, uint32_t accThreshold,
            MemSeq& points, MemSeq& centres) {
    const uint32_t w = f.w, h = f.h;
    const auto clampS32 = [](uint32_t v) { return int32_t(std::min<uint32_t>(v, INT32_MAX)); };
    orvFilterCanny3x3u8_v2(src, w, h, uint32_t(S), f.edge, uint32_t(f.edgeStride),
                           std::max(clampS32(cannyThreshold >> 1), 1), clampS32(cannyThreshold));
    orvImageGradientSobelPlanars16_v3(src, w, h, uint32_t(S), f.dx, f.dy, uint32_t(f.gradStride * 2));

    // Voting.
    if (h <= kVoteChunkRows) {
        std::memset(f.acc, 0, size_t(h) * f.pitch * sizeof(int32_t));
        populate_accumulatorZ(f, points);
    } else {
        const BandPlan plan = BandPlan::pool(kOrvLogFile, h, kVoteChunkRows);
        if (plan.jobs == 1) {
            std::memset(f.acc, 0, size_t(h) * f.pitch * sizeof(int32_t));
            populate_accumulatorZ(f, points);  // one job: the caller's thread, in the same order
        } else {
            voteOnPool(f, plan, points, true);
        }
    }
    if (!points.count) return;

    // Centre candidates; the edge map and the gradients are free from here.
    const int32_t thr = int32_t(accThreshold);
    const uint64_t areaBytes = dataBytes - uint64_t(f.edge - data);
    if (!(int32_t(h) > int32_t(kCentreChunkRows) && findCentersPooled(f, thr, f.edge, areaBytes, centres)))
        houghCircleFindCenters(f, thr, centres);
    const uint32_t nc = centres.count;
    if (!nc) return;

    // Ordering: gathered, sorted by votes, stored back in order.
    auto* sorted = reinterpret_cast<uint32_t*>(f.edge);
    seqCopyOut(centres, sorted);
    _houghSortDescent32s(sorted, int32_t(nc), f.acc);
    orvReleaseMemStorage(centres.storage);
    centres = makeSeq(centres.storage, 4, kCentresPerBlock);
    for (uint32_t i = 0; i < nc; ++i) orvMemSeqPush(&centres, &sorted[i]);

    // The per-centre arrays after the edge points' copy.
    const uint32_t ne = points.count;
    const uint64_t need = uint64_t(f.edge - data) + 4ull * std::max(nc, ne) + 4ull * ne;
    if (need > dataBytes) {
        ORV_LOG(4, "%s", kLargerBuffer);
        return;
    }
    auto* idx = reinterpret_cast<uint32_t*>(f.edge);
    auto* dist = reinterpret_cast<float*>(f.edge + 4ull * std::max(nc, ne));

    const float D = minDist <= 1 ? 1.0f : float(uint64_t(minDist) * minDist);
    uint32_t found = 0;
    SeqCursor cursor(centres);
    for (uint32_t c; found < maxCircle && cursor.next(c);) {
        const float cx = float(c % f.pitch) + 0.5f, cy = float(c / f.pitch) + 0.5f;
        bool near = false;
        for (uint32_t j = 0; j < found && !near; ++j) {
            const float ddx = float(circles[j].x) - cx, ddy = float(circles[j].y) - cy;
            near = ddx * ddx + ddy * ddy < D;
        }
        if (near) continue;
        float radius;
        uint32_t support;
        if (!bestRadius(points, cx, cy, f, idx, dist, radius, support)) continue;
        if (support > accThreshold) circles[found++] = {int32_t(cx), int32_t(cy), roundAway(radius)};
    }
    *numCircle = found;
}

}  // namespace

void orvHoughCircleu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                      orvHoughCircle* circles, uint32_t* numCircle, uint32_t maxCircle, uint32_t minDist,
                      uint32_t cannyThreshold, uint32_t accThreshold, uint32_t minRadius, uint32_t maxRadius,
                      void* data) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, circles=%p, numCircle=%p, maxCircle=%d, "
               "minDist=%d",
               kName, (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (void*)circles,
               (void*)numCircle, (int)maxCircle, (int)minDist);
    ORV_LOG_RT(1, "%s:cannyThreshold=%d, accThreshold=%d, minRadius=%d, maxRadius=%d, data=%p", kName,
               (int)cannyThreshold, (int)accThreshold, (int)minRadius, (int)maxRadius, data);
    ORV_CHECK(src, kName);
    ORV_CHECK(srcWidth, kName);
    ORV_CHECK(srcHeight, kName);
    ORV_CHECK(circles, kName);
    ORV_CHECK(numCircle, kName);
    ORV_CHECK(data, kName);
    const uint32_t w = srcWidth, h = srcHeight;
    const uint64_t S = srcStride ? srcStride : srcWidth;
    const uint64_t E = (S + 15) / 16 * 16, G = (2 * S + 15) / 16 * 16;
    // The layout, checked against the 16 w h bytes the caller provides
    // before anything is written: the accumulator from the first 4-byte
    // boundary, the edge map from the next 16-byte one, then dx and dy.
    auto* base = static_cast<uint8_t*>(data);
    const uint64_t dataBytes = 16ull * w * h;
    const uint64_t accAt = (4 - (reinterpret_cast<uintptr_t>(base) & 3)) & 3;
    const uint64_t pitch = uint64_t(w) + 2;
    const uint64_t accEnd = accAt + 4 * pitch * (uint64_t(h) + 2);
    const uint64_t edgeAt = accEnd + ((16 - ((reinterpret_cast<uintptr_t>(base) + accEnd) & 15)) & 15);
    const uint64_t dxAt = edgeAt + h * E, dyAt = dxAt + h * G, end = dyAt + h * G;
    *numCircle = 0;
    if (end > dataBytes || S > UINT32_MAX || 2 * S > UINT32_MAX) {
        ORV_LOG(4, "%s", kLargerBuffer);
        return;
    }
    Frame f;
    f.w = w;
    f.h = h;
    f.pitch = pitch;
    f.acc = reinterpret_cast<int32_t*>(base + accAt);
    f.edge = base + edgeAt;
    f.edgeStride = E;
    f.dx = reinterpret_cast<int16_t*>(base + dxAt);
    f.dy = reinterpret_cast<int16_t*>(base + dyAt);
    f.gradStride = G / 2;
    f.rMin = minRadius;
    f.rMax = maxRadius > minRadius ? maxRadius : maxRadius ? minRadius + 2 : std::max(w, h);
    if (maxRadius && maxRadius <= minRadius && minRadius > UINT32_MAX - 2) f.rMax = UINT32_MAX;
    // Rows h and h + 1 here; rows 0 .. h-1 where the votes are cast.
    std::memset(f.acc + uint64_t(h) * pitch, 0, size_t(2 * pitch * sizeof(int32_t)));
    // What the edge and gradient functions leave alone (the gradients' frame;
    // everything after a refusal) stays zero.
    std::memset(f.edge, 0, size_t(dxAt - edgeAt));
    for (int16_t* g : {f.dx, f.dy}) {
        std::memset(g, 0, size_t(G));
        std::memset(g + (h - 1) * f.gradStride, 0, size_t(G));
        for (uint32_t y = 0; y < h; ++y) g[y * f.gradStride] = g[y * f.gradStride + w - 1] = 0;
    }

    orvMemStorage pointStore{nullptr, nullptr, kStorageBlockSize, 0};
    orvMemStorage centreStore{nullptr, nullptr, kStorageBlockSize, 0};
    MemSeq points = makeSeq(&pointStore, sizeof(Point), kPointsPerBlock);
    MemSeq centres = makeSeq(&centreStore, 4, kCentresPerBlock);
    detect(src, S, f, base, dataBytes, circles, numCircle, maxCircle, minDist, cannyThreshold, accThreshold, points,
           centres);
    orvReleaseMemStorage(&pointStore);
    orvReleaseMemStorage(&centreStore);
}
