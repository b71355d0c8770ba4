// Flood fill: the entries, the scanline fill over a queue of spans, the
// three-band driver with its border joins, and the merge pass.
#include <algorithm>
#include <cstring>

#include "shape/floodfill/floodfill.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orv_mem.h"

ORV_LOG_FILE("orvikFloodFillZ");

namespace orv {
namespace {

constexpr uint32_t kBandMinWidth = 120;   // the three-band path from this width
constexpr uint32_t kBandMinHeight = 80;   // and this height,
constexpr uint32_t kBandMinExtent = 60;   // for a vertical run through the seed of this many rows
constexpr uint32_t kMergeInlineRows = 40; // merge pass: one call up to this many rows per worker
constexpr uint32_t kMergeChunkRows = 80;  // and chunks of about this many rows per worker above
constexpr uint32_t kSpanBytes = 24;       // span records per byte of work memory
constexpr uint32_t kQueueBytesPerSide = 48;

// A filled run and the run of the record that found it.
struct Span {
    uint32_t row, l, r, pl, pr;
    int32_t dir;  // +1 or -1: the step from the parent's row to this row
};
static_assert(sizeof(Span) == kSpanBytes, "span records are six words");

// First in, first out, in the memory it was given; when that is full it
// moves the pending records to the front or to a block twice as large, so a
// record is never overwritten while pending. push fails only when such a
// block cannot be had.
class SpanQueue {
public:
    SpanQueue(void* mem, size_t bytes) : buf_(static_cast<Span*>(mem)), cap_(bytes / sizeof(Span)) {}
    bool push(const Span& s) {
        if (tail_ == cap_ && !makeRoom()) return false;
        buf_[tail_++] = s;
        return true;
    }
    bool empty() const { return head_ == tail_; }
    Span pop() { return buf_[head_++]; }
    void clear() { head_ = tail_ = 0; }

private:
    bool makeRoom() {
        const size_t live = tail_ - head_;
        if (head_ && head_ >= cap_ / 2) {
            std::memmove(buf_, buf_ + head_, live * sizeof(Span));
        } else {
            const uint64_t cap = std::max<uint64_t>(uint64_t(cap_) * 2, 64);
            if (cap * sizeof(Span) > UINT32_MAX) return false;
            ScopedBlock grown(uint32_t(cap * sizeof(Span)), 16);
            if (!grown) return false;
            std::memcpy(grown.get(), buf_ + head_, live * sizeof(Span));
            own_ = std::move(grown);
            buf_ = reinterpret_cast<Span*>(own_.get());
            cap_ = size_t(cap);
        }
        head_ = 0;
        tail_ = live;
        return true;
    }
    Span* buf_;
    size_t cap_, head_ = 0, tail_ = 0;
    ScopedBlock own_;
};

// Area and extremes of what a fill filled; every pixel has the seed's value.
struct FillStats {
    uint64_t area = 0;
    uint32_t minX = UINT32_MAX, minY = UINT32_MAX, maxX = 0, maxY = 0;
    void run(uint32_t row, uint32_t l, uint32_t r) {
        area += uint64_t(r) - l + 1;
        minX = std::min(minX, l);
        maxX = std::max(maxX, r);
        minY = std::min(minY, row);
        maxY = std::max(maxY, row);
    }
    void merge(const FillStats& o, uint32_t rowOffset) {
        if (!o.area) return;
        area += o.area;
        minX = std::min(minX, o.minX);
        maxX = std::max(maxX, o.maxX);
        minY = std::min(minY, o.minY + rowOffset);
        maxY = std::max(maxY, o.maxY + rowOffset);
    }
    // The record may lie at any address (callers pass it unaligned): it is
    // formed here and copied.
    void write(orvConnectedComponent* cc, uint8_t v) const {
        if (!cc) return;
        orvConnectedComponent r;
        r.area = uint32_t(area);
        r.mean = area ? v : 0;
        r.x = area ? minX : 0;
        r.y = area ? minY : 0;
        r.width = area ? maxX - minX + 1 : 0;
        r.height = area ? maxY - minY + 1 : 0;
        std::memcpy(static_cast<void*>(cc), &r, sizeof r);
    }
};

struct Plane {
    const uint8_t* src;
    size_t srcStride;
    uint8_t* dst;
    size_t dstStride;
    uint32_t w, h;
    const uint8_t* s(uint32_t y) const { return src + y * srcStride; }
    uint8_t* d(uint32_t y) const { return dst + y * dstStride; }
};

// Eight pixels are all v in the source and unfilled.
inline bool allToFill(const uint8_t* s, const uint8_t* d, uint8_t v) {
    uint64_t a, b;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, d, 8);
    return a == 0x0101010101010101ull * v && b == 0;
}

// Eight pixels hold none that is v in the source and unfilled.
inline bool noneToFill(const uint8_t* s, const uint8_t* d, uint8_t v) {
    uint64_t a, b;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, d, 8);
    const uint64_t ones = 0x0101010101010101ull;
    const uint64_t z = (a ^ (ones * v)) | b;  // a zero byte: v and unfilled
    return ((z - ones) & ~z & (ones << 7)) == 0;
}

// One scanline fill: everything connected to its seeds through pixels of
// value v whose destination is still 0.
class Fill {
public:
    Fill(const Plane& p, uint8_t v, uint8_t nv, bool eight, SpanQueue& q, FillStats& st)
        : p_(p), v_(v), nv_(nv), eight_(eight), q_(q), st_(st) {}

    // From (x, y), which must be v and unfilled; false when the queue could
    // not take a record.
    bool from(uint32_t x, uint32_t y) {
        uint32_t l, r;
        fillRun(y, x, l, r);
        if (!q_.push({y, l, r, r + 1, r, 1})) return false;
        while (!q_.empty()) {
            const Span sp = q_.pop();
            const int64_t lo = eight_ && sp.l ? sp.l - 1 : sp.l;
            const int64_t hi = eight_ && sp.r + 1 < p_.w ? sp.r + 1 : sp.r;
            const int64_t ahead = int64_t(sp.row) + sp.dir, back = int64_t(sp.row) - sp.dir;
            if (ahead >= 0 && ahead < p_.h && !scan(uint32_t(ahead), lo, hi, sp.dir, sp)) return false;
            if (back >= 0 && back < p_.h) {
                if (!scan(uint32_t(back), lo, int64_t(sp.pl) - 1, -sp.dir, sp)) return false;
                if (!scan(uint32_t(back), int64_t(sp.pr) + 1, hi, -sp.dir, sp)) return false;
            }
        }
        return true;
    }

private:
    // Fills the run through (c, y) and returns its ends.
    void fillRun(uint32_t y, uint32_t c, uint32_t& l, uint32_t& r) {
        const uint8_t* s = p_.s(y);
        uint8_t* d = p_.d(y);
        l = c;
        while (l >= 8 && allToFill(s + l - 8, d + l - 8, v_)) l -= 8;
        while (l > 0 && s[l - 1] == v_ && !d[l - 1]) --l;
        r = c;
        while (r + 9 <= p_.w && allToFill(s + r + 1, d + r + 1, v_)) r += 8;
        while (r + 1 < p_.w && s[r + 1] == v_ && !d[r + 1]) ++r;
        std::memset(d + l, nv_, size_t(r) - l + 1);
        st_.run(y, l, r);
    }
    // Columns a..b of a row, left to right: each unfilled v pixel starts a
    // run, whose record is queued; the scan goes on after the run. Eight
    // pixels at a time are skipped while none of them is to be filled.
    bool scan(uint32_t y, int64_t a, int64_t b, int32_t dir, const Span& parent) {
        const uint8_t* s = p_.s(y);
        const uint8_t* d = p_.d(y);
        int64_t c = a;
        while (c <= b) {
            if (c + 8 <= b + 1 && noneToFill(s + c, d + c, v_)) {
                c += 8;
                continue;
            }
            if (s[c] == v_ && !d[c]) {
                uint32_t l, r;
                fillRun(y, uint32_t(c), l, r);
                if (!q_.push({y, l, r, parent.l, parent.r, dir})) return false;
                c = int64_t(r) + 1;
            } else {
                ++c;
            }
        }
        return true;
    }

    const Plane& p_;
    uint8_t v_, nv_;
    bool eight_;
    SpanQueue& q_;
    FillStats& st_;
};

void zeroRows(uint8_t* dst, uint32_t w, uint32_t h, size_t stride) {
    for (uint32_t y = 0; y < h; ++y) std::memset(dst + y * stride, 0, w);
}

// floodFillCore: the single fill of the whole image, which it clears first.
bool floodFillCore(const Plane& p, uint32_t x, uint32_t y, uint8_t nv, bool eight, SpanQueue& q, FillStats& st) {
    zeroRows(p.dst, p.w, p.h, p.dstStride);
    return Fill(p, p.s(y)[x], nv, eight, q, st).from(x, y);
}

// orvFloodfillSimpleu8_block: one band as an image of its own.
bool floodFillBand(const Plane& p, uint32_t x, uint32_t y, uint8_t nv, bool eight, SpanQueue& q, FillStats& st) {
    static const char kName[] = "orvFloodfillSimpleu8_block";
    ORV_CHECK(p.src && p.dst && p.w && p.h, kName, true);
    ORV_CHECK(p.srcStride >= p.w && p.dstStride >= p.w && x < p.w && y < p.h, kName, true);
    return floodFillCore(p, x, y, nv, eight, q, st);
}

// floodFillBlockDriver: the single fill for small images and short
// regions; else three bands on the pool, each clearing and filling its own
// rows (so a band's rows stay in its worker's cache), joined at their borders by fills
// of the whole image from every pixel of the region that a band did not
// reach but a filled neighbour across a border touches, so the result is
// the single fill's. false when a queue could not grow.
bool floodFillBlockDriver(const Plane& p, uint32_t x, uint32_t y, uint8_t nv, bool eight, uint8_t* lineBuffer,
                          size_t lineBytes, FillStats& st) {
    const uint32_t w = p.w, h = p.h;
    SpanQueue whole(lineBuffer, lineBytes);
    if (w < kBandMinWidth || h < kBandMinHeight) return floodFillCore(p, x, y, nv, eight, whole, st);
    const uint8_t v = p.s(y)[x];
    uint32_t left = 0, right = w - 1;
    for (uint32_t c = x; c >= 1; --c)
        if (p.s(y)[c] != v) {
            left = c;
            break;
        }
    for (uint32_t c = x + 1; c < w; ++c)
        if (p.s(y)[c] != v) {
            right = c;
            break;
        }
    const uint32_t xc = (left + right) / 2;
    uint32_t top = 0, bottom;
    for (uint32_t r = y; r >= 2; --r)
        if (p.s(r - 1)[xc] != v) {
            top = r - 1;
            break;
        }
    if (y >= h - 2) {
        bottom = y + 1;
    } else {
        bottom = h - 1;
        for (uint32_t r = y + 1; r <= h - 2; ++r)
            if (p.s(r)[xc] != v) {
                bottom = r;
                break;
            }
    }
    const uint32_t ext = bottom - top;
    if (ext < kBandMinExtent) return floodFillCore(p, x, y, nv, eight, whole, st);

    const uint32_t t1 = top + ext / 3, t2 = top + 2 * ext / 3;
    const uint32_t first[4] = {0, t1, t2, h};
    const uint32_t seedRow[3] = {(top + t1) / 2, (t1 + t2) / 2, (t2 + bottom) / 2};
    const size_t part = lineBytes / 3;
    FillStats band[3];
    bool ok[3] = {true, true, true};
    BandPlan plan = BandPlan::pool(kOrvLogFile, 3, 1);
    plan.jobs = 3;
    plan.inlineOneJob = false;
    runBands(plan, [&](const Band& b) {
        for (uint32_t i = b.first; i < b.first + b.count; ++i) {
            const Plane bp{p.s(first[i]), p.srcStride, p.d(first[i]), p.dstStride, w, first[i + 1] - first[i]};
            SpanQueue q(lineBuffer + i * part, part);
            ok[i] = floodFillBand(bp, xc, seedRow[i] - first[i], nv, eight, q, band[i]);
        }
    });
    for (int i = 0; i < 3; ++i) {
        if (!ok[i]) return false;
        st.merge(band[i], first[i]);
    }
    // The joins: a filled pixel on one side of a border and an unfilled
    // v pixel beside it (straight across, or diagonally with 8-connectivity)
    // on the other start a fill of the whole image.
    Fill join(p, v, nv, eight, whole, st);
    auto reach = [&](uint32_t from, uint32_t to, uint32_t c) {
        if (!p.d(from)[c]) return true;
        const uint32_t lo = eight && c ? c - 1 : c, hi = eight && c + 1 < w ? c + 1 : c;
        for (uint32_t k = lo; k <= hi; ++k)
            if (p.s(to)[k] == v && !p.d(to)[k]) {
                whole.clear();
                if (!join.from(k, to)) return false;
            }
        return true;
    };
    for (uint32_t border : {t1, t2})
        for (uint32_t c = 0; c < w; ++c)
            if (!reach(border - 1, border, c) || !reach(border, border - 1, c)) return false;
    return true;
}

// condCopy: dst keeps newVal, takes src elsewhere.
void condCopy(const uint8_t* src, uint32_t w, uint32_t h, size_t ss, uint8_t* dst, size_t ds, uint8_t value) {
    for (uint32_t y = 0; y < h; ++y) condCopyRow(src + y * ss, dst + y * ds, w, value);
}

// floodFillMergePass: row chunks on the pool above 40 rows per worker.
void floodFillMergePass(const Plane& p, uint8_t nv) {
    const uint32_t n = poolWorkers(), h = p.h;
    if (h <= kMergeInlineRows * n) {
        condCopy(p.src, p.w, h, p.srcStride, p.dst, p.dstStride, nv);
        return;
    }
    const uint64_t per = uint64_t(kMergeChunkRows) * n;
    const uint32_t chunks = h < per ? n : uint32_t(h / per * n);
    BandPlan plan = BandPlan::pool(kOrvLogFile, h, std::max<uint32_t>(h / chunks, 1));
    runBands(plan, [&](const Band& b) {
        condCopy(p.s(b.first), p.w, b.count, p.srcStride, p.d(b.first), p.dstStride, nv);
    });
}

uint64_t queueBytes(uint32_t w, uint32_t h) { return std::max<uint64_t>(uint64_t(kQueueBytesPerSide) * std::max(w, h), 48); }
// A band's share of the line buffer.
uint64_t bandQueueBytes(uint32_t w, uint32_t h) { return queueBytes(w, h) / 3; }

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void CondCopy2D(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                          uint32_t dstStride, uint8_t value) {
    condCopy(src, width, height, srcStride, dst, dstStride, value);
}

ORVIK_API void orvFloodfillSimpleu8_block(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                          uint32_t dstStride, uint32_t x, uint32_t y, uint8_t newVal,
                                          orvConnectedComponent* cc, uint32_t connectivity, void* queue) {
    static const char kName[] = "orvFloodfillSimpleu8_block";
    if (!srcStride) srcStride = w;
    if (!dstStride) dstStride = w;
    ORV_CHECK(src && dst && queue && w && h, kName);
    ORV_CHECK(srcStride >= w && dstStride >= w && x < w && y < h, kName);
    ORV_CHECK(newVal != 0 && aligned(queue, 4), kName);
    const Plane p{src, srcStride, dst, dstStride, w, h};
    SpanQueue q(queue, size_t(bandQueueBytes(w, h)));
    FillStats st;
    if (!floodFillBand(p, x, y, newVal, connectivity == 8, q, st)) {
        zeroRows(dst, w, h, dstStride);
        return;
    }
    st.write(cc, src[size_t(y) * srcStride + x]);
}

ORVIK_API void orvFloodfillSimpleu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint8_t* dst, uint32_t dstStride, uint32_t xBegin, uint32_t yBegin,
                                    uint8_t newVal, orvConnectedComponent* cc, uint32_t connectivity,
                                    void* lineBuffer) {
    static const char kName[] = "orvFloodfillSimpleu8";
    ORV_LOG_RT(1,
               "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d, xBegin=%d, yBegin=%d",
               kName, (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (void*)dst, (int)dstStride,
               (int)xBegin, (int)yBegin);
    ORV_LOG_RT(1, "%s:newVal=%d, cc=%p, connectivity=%d, lineBuffer=%p", kName, (int)newVal, (void*)cc,
               (int)connectivity, lineBuffer);
    if (!dstStride) dstStride = srcWidth;
    if (!srcStride) srcStride = srcWidth;
    ORV_CHECK(dstStride >= srcWidth, kName);
    ORV_CHECK(srcStride >= srcWidth, kName);
    ORV_CHECK(src && srcWidth && srcHeight && dst && lineBuffer, kName);
    // A seed outside the image, and a value that cannot mark a pixel filled.
    ORV_CHECK(xBegin < srcWidth && yBegin < srcHeight, kName);
    ORV_CHECK(newVal != 0, kName);

    const Plane p{src, srcStride, dst, dstStride, srcWidth, srcHeight};
    const bool eight = connectivity == 8;
    const uint64_t bytes = queueBytes(srcWidth, srcHeight);
    FillStats st;
    bool ok;
    if (allAligned(8, src, dst, srcStride, dstStride) && aligned(cc, 4) && aligned(lineBuffer, 16)) {
        ok = floodFillBlockDriver(p, xBegin, yBegin, newVal, eight, static_cast<uint8_t*>(lineBuffer), size_t(bytes),
                                  st);
    } else {
        if (bytes > UINT32_MAX) {
            ORV_LOG(2, "%s => Allocation failed: %llu bytes, %d aligned", "_memAlign", (unsigned long long)bytes, 16);
            return;
        }
        ScopedBlock queue(uint32_t(bytes), 16);
        if (!queue) return;
        SpanQueue q(queue.get(), size_t(bytes));
        ok = floodFillCore(p, xBegin, yBegin, newVal, eight, q, st);
    }
    if (!ok) {
        zeroRows(dst, srcWidth, srcHeight, dstStride);
        return;
    }
    st.write(cc, src[size_t(yBegin) * srcStride + xBegin]);
}

ORVIK_API orvStatus orvFloodfillMergedu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint8_t* dst, uint32_t dstStride, uint32_t xBegin,
                                         uint32_t yBegin, uint8_t newVal, orvConnectedComponent* cc,
                                         uint32_t connectivity) {
    static const char kName[] = "orvFloodfillMergedu8";
    ORV_LOG_RT(1,
               "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d, xBegin=%d, yBegin=%d",
               kName, (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (void*)dst, (int)dstStride,
               (int)xBegin, (int)yBegin);
    ORV_LOG_RT(1, "%s:newVal=%d, cc=%p, connectivity=%d", kName, (int)newVal, (void*)cc, (int)connectivity);
    ORV_CHECK(src && srcWidth && srcHeight && dst, kName, ORV_BAD_ARGUMENT);
    if (!srcStride) srcStride = srcWidth;
    if (!dstStride) dstStride = srcWidth;
    ORV_CHECK(srcStride >= srcWidth, kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(dstStride >= srcWidth, kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(xBegin < srcWidth && yBegin < srcHeight, kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(newVal != 0, kName, ORV_BAD_ARGUMENT);

    const Plane p{src, srcStride, dst, dstStride, srcWidth, srcHeight};
    const bool eight = connectivity == 8;
    const uint64_t bytes = queueBytes(srcWidth, srcHeight);
    if (bytes > UINT32_MAX) {
        ORV_LOG(2, "%s => Allocation failed: %llu bytes, %d aligned", "_memAlign", (unsigned long long)bytes, 16);
        return ORV_OUT_OF_MEMORY;
    }
    ScopedBlock queue(uint32_t(bytes), 16);
    if (!queue) return ORV_OUT_OF_MEMORY;
    FillStats st;
    const bool block = allAligned(8, src, dst, srcStride, dstStride) && aligned(cc, 4);
    bool ok;
    if (block) {
        ok = floodFillBlockDriver(p, xBegin, yBegin, newVal, eight, queue.get(), size_t(bytes), st);
    } else {
        SpanQueue q(queue.get(), size_t(bytes));
        ok = floodFillCore(p, xBegin, yBegin, newVal, eight, q, st);
    }
    if (!ok) {
        zeroRows(dst, srcWidth, srcHeight, dstStride);
        return ORV_OUT_OF_MEMORY;
    }
    if (block)
        floodFillMergePass(p, newVal);
    else
        condCopy(src, srcWidth, srcHeight, srcStride, dst, dstStride, newVal);
    st.write(cc, src[size_t(yBegin) * srcStride + xBegin]);
    return cc ? ORV_SUCCESS : ORV_FAILURE;
}

}  // extern "C"
