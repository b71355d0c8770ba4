// MSER outputs: the regions of both passes copied into the caller's arrays
// as point pairs, packed points with rectangles, or one path per polarity in
// which nested regions share their points; eight pool jobs (two for the
// path), or the caller's thread without a pool.
#include <cstring>

#include "features/mser/mser_output.h"
#include "karvo.h"
#include "orv_check.h"
#include "orv_log.h"
#include "orv_mem.h"

ORV_LOG_FILE("orvikMserFxpZ");

namespace orv::mser {

namespace {

// Positions to coordinates: y = (p * recip) >> shift exactly for every
// p < 2^30 (positions stay below alignedWidth * 65535 < 2^29).
struct Reciprocal {
    uint64_t recip;
    uint32_t shift;
    uint32_t aw;
};

Reciprocal reciprocalOf(uint32_t aw) {
    uint32_t log2 = 0;
    while ((uint64_t(1) << log2) < aw) ++log2;
    const uint32_t shift = 30 + log2;
    const uint64_t pow = uint64_t(1) << shift;
    return Reciprocal{(pow + aw - 1) / aw, shift, aw};
}

struct CopyParams {
    Reciprocal r;
    uint32_t firstRegion;  // output index of the job's first region
    uint64_t firstPoint;   // output point of its first point
    mserRect* rects;       // null: no rectangles
    int32_t* map;          // path layout: position -> element, -1 none
    uint32_t* starts;      // path layout: start element per region
    uint64_t pathEnd;      // path layout: elements the job may use from firstPoint * 2
};

struct OutJob {
    karvo_synctoken* token;
    const mserRegionRec* regions;
    uint32_t count;
    void* points;
    CopyParams params;
    uint32_t* numPointsInContour;
    int version;  // 0 pairs, 1 packed, 2 path
    int result;
};

struct Box {
    uint32_t xMin = 0xFFFF, xMax = 0, yMin = 0xFFFF, yMax = 0;
    void add(uint32_t x, uint32_t y) {
        if (x < xMin) xMin = x;
        if (x > xMax) xMax = x;
        if (y < yMin) yMin = y;
        if (y > yMax) yMax = y;
    }
    mserRect rect() const { return mserRect{uint16_t(xMin), uint16_t(xMax), uint16_t(yMax), uint16_t(yMin)}; }
};

// Layouts 1 and 2.
template <bool Packed>
void copyOutput(const OutJob& j) {
    const CopyParams& p = j.params;
    uint64_t at = p.firstPoint;
    for (uint32_t i = 0; i < j.count; ++i) {
        const mserRegionRec& reg = j.regions[i];
        const mserPixelNode* n = reg.head;
        Box box;
        for (uint32_t k = 0; k < reg.size; ++k, n = n->next) {
            if (n->next) __builtin_prefetch(n->next);
            const uint32_t y = uint32_t((uint64_t(n->position) * p.r.recip) >> p.r.shift);
            const uint32_t x = n->position - y * p.r.aw;
            if (Packed) {
                static_cast<uint32_t*>(j.points)[at++] = y << 16 | x;
                box.add(x, y);
            } else {
                uint32_t* q = static_cast<uint32_t*>(j.points) + 2 * at++;
                q[0] = x;
                q[1] = y;
            }
        }
        j.numPointsInContour[p.firstRegion + i] = reg.size;
        if (Packed && p.rects) p.rects[p.firstRegion + i] = box.rect();
    }
}

// Layout 3: the regions from the last to the first, each outermost region
// written once, a nested one pointing into the region that holds it.
int copyOutputPath(const OutJob& j) {
    const CopyParams& p = j.params;
    uint16_t* path = static_cast<uint16_t*>(j.points);
    const uint64_t base = 2 * p.firstPoint;
    uint64_t at = base;
    for (uint32_t i = j.count; i-- > 0;) {
        const mserRegionRec& reg = j.regions[i];
        const uint64_t need = 2 * uint64_t(reg.size);
        Box box;
        const int32_t known = reg.size ? p.map[reg.head->position] : -1;
        uint64_t start;
        if (known >= 0) {
            start = uint64_t(known);
            if (start + need > at) return 0;  // not inside what was written
            for (uint64_t e = start; e < start + need; e += 2) box.add(path[e], path[e + 1]);
        } else {
            start = at;
            if (at + need > base + p.pathEnd || at + need > uint64_t(INT32_MAX)) return 0;
            const mserPixelNode* n = reg.head;
            for (uint32_t k = 0; k < reg.size; ++k, n = n->next) {
                if (n->next) __builtin_prefetch(n->next);
                const uint32_t y = uint32_t((uint64_t(n->position) * p.r.recip) >> p.r.shift);
                const uint32_t x = n->position - y * p.r.aw;
                p.map[n->position] = int32_t(at);
                path[at] = uint16_t(x);
                path[at + 1] = uint16_t(y);
                at += 2;
                box.add(x, y);
            }
        }
        p.starts[p.firstRegion + i] = uint32_t(start);
        j.numPointsInContour[p.firstRegion + i] = reg.size;
        if (p.rects) p.rects[p.firstRegion + i] = box.rect();
    }
    return 1;
}

void MSER_OutputThread(void* arg) {
    auto* j = static_cast<OutJob*>(arg);
    if (j->version == 0) copyOutput<false>(*j);
    else if (j->version == 1) copyOutput<true>(*j);
    else j->result = copyOutputPath(*j);
    if (j->token) karvo_worker_pool_synctoken_jobdone(j->token);
}

// Runs the jobs on the pool (a refused submission and every job after it
// run on the caller's thread, and the call waits for all), or in order on
// the caller's thread without a pool.
void runJobs(OutJob* jobs, uint32_t n) {
    if (!karvo_worker_pool_available()) {
        for (uint32_t k = 0; k < n; ++k) {
            jobs[k].token = nullptr;
            MSER_OutputThread(&jobs[k]);
        }
        return;
    }
    alignas(64) karvo_synctoken token;
    karvo_worker_pool_synctoken_init(&token, n);
    for (uint32_t k = 0; k < n; ++k) jobs[k].token = &token;
    uint32_t k = 0;
    for (; k < n; ++k) {
        const int rv = karvo_worker_pool_submit(MSER_OutputThread, &jobs[k]);
        if (rv != 0) {
            ORV_LOG_RT(2, "ERROR: couldn't submit MSER job! retval %d\n", rv);
            break;
        }
    }
    for (; k < n; ++k) MSER_OutputThread(&jobs[k]);
    karvo_worker_pool_synctoken_wait(&token);
}

uint64_t pointsOf(const mserRegionRec* r, uint32_t n) {
    uint64_t s = 0;
    for (uint32_t i = 0; i < n; ++i) s += r[i].size;
    return s;
}

// Jobs 4*half .. 4*half+3 over n regions: the first three floor(n / 4) each,
// the fourth the rest; output regions and points counted from firstRegion
// and firstPoint.
void splitJobs(OutJob* jobs, const mserRegionRec* regions, uint32_t n, uint32_t firstRegion, uint64_t firstPoint,
               const OutJob& proto) {
    const uint32_t q = n / 4;
    uint32_t at = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t cnt = k < 3 ? q : n - 3 * q;
        OutJob& j = jobs[k];
        j = proto;
        j.regions = regions + at;
        j.count = cnt;
        j.params.firstRegion = firstRegion + at;
        j.params.firstPoint = firstPoint;
        firstPoint += pointsOf(regions + at, cnt);
        at += cnt;
    }
}

}  // namespace

int outputRegions(orvMserHandle* h, const OutputArrays& o) {
    const uint32_t nM = h->numRegionsMinus, nP = h->numRegionsPlus;
    const uint32_t total = nM + nP;
    *o.numContours = total;
    if (total > h->regionCapacity) {
        ORV_LOG_RT(2, "ERROR: %i contours extracted. Exceeds the maximum allowed number of %i.\n", int(total),
                   int(h->regionCapacity));
        *o.numContours = 0;
        return 0;
    }
    const uint64_t pM = pointsOf(h->pRegionsMinus, nM);
    const uint64_t entries = (pM + pointsOf(h->pRegionsPlus, nP)) * (o.packed ? 1 : 2);
    if (entries > o.pointsArraySize) {
        ORV_LOG_RT(2, "ERROR: %llu point entries extracted. Exceeds the points array size of %u.\n",
                   static_cast<unsigned long long>(entries), o.pointsArraySize);
        *o.numContours = 0;
        return 0;
    }
    OutJob proto{};
    proto.points = o.points;
    proto.params.r = reciprocalOf(h->alignedWidth);
    proto.params.rects = o.rects;
    proto.numPointsInContour = o.numPointsInContour;
    proto.version = o.packed ? 1 : 0;
    OutJob jobs[8];
    splitJobs(jobs, h->pRegionsMinus, nM, 0, 0, proto);
    splitJobs(jobs + 4, h->pRegionsPlus, nP, nM, pM, proto);
    runJobs(jobs, 8);
    return 1;
}

int outputRegionsSplit(orvMserHandle* h, const SplitArrays& o) {
    *o.numContoursMinus = h->numRegionsMinus;
    *o.numContoursPlus = h->numRegionsPlus;
    OutJob proto{};
    proto.params.r = reciprocalOf(h->alignedWidth);
    proto.version = 1;
    OutJob jobs[8];
    proto.points = o.pointsMinus;
    proto.params.rects = o.rectsMinus;
    proto.numPointsInContour = o.numPointsMinus;
    splitJobs(jobs, h->pRegionsMinus, h->numRegionsMinus, 0, 0, proto);
    proto.points = o.pointsPlus;
    proto.params.rects = o.rectsPlus;
    proto.numPointsInContour = o.numPointsPlus;
    splitJobs(jobs + 4, h->pRegionsPlus, h->numRegionsPlus, 0, 0, proto);
    runJobs(jobs, 8);
    return 1;
}

int outputPath(orvMserHandle* h, const PathArrays& o) {
    const uint32_t nM = h->numRegionsMinus, nP = h->numRegionsPlus;
    const uint64_t cells = uint64_t(h->height) * h->alignedWidth;
    const uint64_t mapBytes = cells * 4;
    if (mapBytes > UINT32_MAX) return 0;
    ScopedBlock mapM(uint32_t(mapBytes), 8), mapP(uint32_t(mapBytes), 8);
    if (!mapM || !mapP) return 0;
    std::memset(mapM.get(), 0xFF, mapBytes);
    std::memset(mapP.get(), 0xFF, mapBytes);
    const uint64_t half = o.pathArraySize / 2;
    OutJob jobs[2]{};
    for (uint32_t k = 0; k < 2; ++k) {
        OutJob& j = jobs[k];
        j.regions = k ? h->pRegionsPlus : h->pRegionsMinus;
        j.count = k ? nP : nM;
        j.points = o.path;
        j.params.r = reciprocalOf(h->alignedWidth);
        j.params.firstRegion = k ? nM : 0;
        j.params.firstPoint = k ? half / 2 : 0;
        j.params.rects = o.rects;
        j.params.map = reinterpret_cast<int32_t*>(k ? mapP.get() : mapM.get());
        j.params.starts = o.starts;
        j.params.pathEnd = half;
        j.numPointsInContour = o.numPointsInContour;
        j.version = 2;
    }
    runJobs(jobs, 2);
    return jobs[0].result && jobs[1].result;
}

}  // namespace orv::mser
