// Region growing: the seeded form over 16-bit images and the whole-image
// form with its merge passes, both over breadth-first queues.
#include <algorithm>
#include <cstring>

#include "orvik/shape/regiongrow.h"
#include "orv_check.h"
#include "orv_log.h"
#include "orv_mem.h"

ORV_LOG_FILE("wrappers");

namespace orv {
namespace {

constexpr int kDx[4] = {-1, 1, 0, 0};  // W, E, N, S
constexpr int kDy[4] = {0, 0, -1, 1};

// Label rows are stride / 4 words apart.
struct Labels {
    // The stride is rounded down to whole words so that every row keeps the alignment of base. A
    // stride of 23 bytes becomes 20, which still holds five labels, because both entry points
    // require at least 4 * w.
    Labels(uint8_t* b, uint64_t strideBytes) : base(b), stride(size_t(strideBytes / 4 * 4)) {}
    uint8_t* base;
    size_t stride;
    uint32_t& at(uint32_t x, uint32_t y) const { return reinterpret_cast<uint32_t*>(base + y * stride)[x]; }
    void clear(uint32_t w, uint32_t h) const {
        for (uint32_t y = 0; y < h; ++y) std::memset(base + y * stride, 0, size_t(w) * 4);
    }
};

// u32 entries of a work area at any byte offset.
struct Words {
    uint8_t* p;
    uint32_t get(size_t i) const {
        uint32_t v;
        std::memcpy(&v, p + 4 * i, 4);
        return v;
    }
    void set(size_t i, uint32_t v) const { std::memcpy(p + 4 * i, &v, 4); }
};

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API orvStatus orvImageSegmentationSeedRegionGrows16(const int16_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                          uint32_t srcStride, uint32_t numChannel,
                                                          uint32_t threshGrow, const uint32_t* pointVector,
                                                          uint32_t numSeed, uint32_t mode, uint32_t* segLabel,
                                                          uint32_t segLabelStride) {
    static const char kName[] = "orvImageSegmentationSeedRegionGrows16";
    ORV_LOG_RT(1,
               "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, numChannel=%d, threshGrow=%d, pointVector=%p, "
               "numSeed=%d",
               kName, (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (int)numChannel,
               (int)threshGrow, (const void*)pointVector, (int)numSeed);
    ORV_LOG_RT(1, "%s:mode=%d, segLabel=%p, segLabelStride=%d", kName, (int)mode, (void*)segLabel,
               (int)segLabelStride);
    const uint32_t w = srcWidth, h = srcHeight;
    const uint64_t row = 2 * uint64_t(numChannel) * w;
    // Short strides would read and write outside the rows: refused.
    if ((srcStride && srcStride < uint64_t(w) * numChannel) || (segLabelStride && segLabelStride < 4 * uint64_t(w))) {
        ORV_LOG(2, "%s@%d: %s\n", "wrappers", __LINE__,
                "(srcStride==0 || srcStride>=(srcWidth*numChannel)) && (segLabelStride==0 || "
                "segLabelStride>=(srcWidth*4))");
        return ORV_BAD_ARGUMENT;
    }
    ORV_CHECK(src && segLabel && (pointVector || !numSeed) && w && h, kName, ORV_BAD_ARGUMENT);
    const uint64_t ss = srcStride ? srcStride : row, ls = segLabelStride ? segLabelStride : 4 * uint64_t(w);
    // Strides are in bytes and a sample takes two, so with 10 pixels of one channel a stride of 15
    // gets past the check above but is refused here.
    ORV_CHECK(ss >= row && ss <= UINT32_MAX && ls <= UINT32_MAX, kName, ORV_BAD_ARGUMENT);
    const Labels lab(reinterpret_cast<uint8_t*>(segLabel), ls);
    // Cleared ahead of the later exits: when memory runs out, the channel count is neither 1 nor
    // 3, or there are no seeds, the caller finds every label at 0.
    lab.clear(w, h);
    const uint64_t pixels = uint64_t(w) * h;
    if (pixels * 8 > UINT32_MAX) return ORV_OUT_OF_MEMORY;
    // Two coordinate arrays with one u32 per pixel each. That is enough because a pixel is
    // labelled before it is queued, so it enters the queue at most once.
    ScopedBlock queue(uint32_t(pixels * 8), 16);
    if (!queue) return ORV_OUT_OF_MEMORY;
    if ((numChannel != 1 && numChannel != 3) || !numSeed) return ORV_SUCCESS;
    auto* qx = reinterpret_cast<uint32_t*>(queue.get());
    uint32_t* qy = qx + pixels;
    const auto* bytes = reinterpret_cast<const uint8_t*>(src);
    // Copied bytewise because an odd stride puts rows off the 2-byte boundary. The 64-bit result
    // matters to close: three channels that each differ by 65535 sum to 12884508675.
    auto px = [&](uint32_t x, uint32_t y, uint32_t c) {
        int16_t v;
        std::memcpy(&v, bytes + y * ss + (size_t(x) * numChannel + c) * 2, 2);
        return int64_t(v);
    };
    // One channel compares the absolute difference, three the sum of squares, both strictly.
    // Differences of 3, 4 and 0 give 25, which joins at a threshold of 26 but not at 25; a
    // threshold of 0 joins nothing.
    auto close = [&](uint32_t ax, uint32_t ay, uint32_t bx, uint32_t by) {
        if (numChannel == 1) {
            const int64_t d = px(ax, ay, 0) - px(bx, by, 0);
            return uint64_t(d < 0 ? -d : d) < threshGrow;
        }
        uint64_t s = 0;
        for (uint32_t c = 0; c < 3; ++c) {
            const int64_t d = px(ax, ay, c) - px(bx, by, c);
            s += uint64_t(d * d);
        }
        return s < threshGrow;
    };
    uint32_t label = 0;
    for (uint32_t i = 0; i < numSeed; ++i) {
        // Read as signed, so a seed at -1 is not dropped: its 3x3 block still reaches row or
        // column 0.
        const int64_t sx = int32_t(pointVector[2 * i]), sy = int32_t(pointVector[2 * i + 1]);
        // Each position of the block that is inside the image and still unlabelled starts a region
        // of its own, without being compared to the seed. Positions absorbed by an earlier region
        // are skipped, so one seed uses from zero to nine labels.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int64_t x0 = sx + dx, y0 = sy + dy;
                if (x0 < 0 || y0 < 0 || x0 >= w || y0 >= h || lab.at(uint32_t(x0), uint32_t(y0))) continue;
                lab.at(uint32_t(x0), uint32_t(y0)) = ++label;
                size_t head = 0, tail = 0;
                qx[tail] = uint32_t(x0), qy[tail++] = uint32_t(y0);
                while (head < tail) {
                    const uint32_t cx = qx[head], cy = qy[head++];
                    for (int k = 0; k < 4; ++k) {
                        const int64_t nx = int64_t(cx) + kDx[k], ny = int64_t(cy) + kDy[k];
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h || lab.at(uint32_t(nx), uint32_t(ny))) continue;
                        // Mode 0 compares with the pixel the flood came from, so values may drift;
                        // other modes compare with the seed pixel. From a seed of 10 in a row 10,
                        // 13, 16 with threshold 4, mode 0 takes all three and the others stop
                        // before 16. In those modes a seed outside the image leaves regions of one
                        // pixel.
                        const bool join = mode == 0 ? close(uint32_t(nx), uint32_t(ny), cx, cy)
                                                    : (sx >= 0 && sy >= 0 && sx < w && sy < h &&
                                                       close(uint32_t(nx), uint32_t(ny), uint32_t(sx), uint32_t(sy)));
                        if (!join) continue;
                        lab.at(uint32_t(nx), uint32_t(ny)) = label;
                        qx[tail] = uint32_t(nx), qy[tail++] = uint32_t(ny);
                    }
                }
            }
    }
    return ORV_SUCCESS;
}

ORVIK_API orvStatus orvImageSegmentationRegionGrow(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                   uint32_t srcStride, uint32_t numChannel, int32_t threshGrow,
                                                   uint32_t minRegionSize, uint32_t* segLabel,
                                                   uint32_t segLabelStride, uint32_t* workBuffer) {
    static const char kName[] = "orvImageSegmentationRegionGrow";
    ORV_CHECK(aligned(workBuffer, 4), kName, ORV_FAILURE);
    const uint32_t w = srcWidth, h = srcHeight, nch = numChannel;
    ORV_CHECK(h && w && src && segLabel && workBuffer, kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(nch == 1 || nch == 3, kName, ORV_BAD_ARGUMENT);
    // The queue holds 16-bit coordinates.
    ORV_CHECK(w < 32768 && h < 32768, kName, ORV_BAD_ARGUMENT);
    if (!srcStride) srcStride = nch * w;
    if (!segLabelStride) segLabelStride = 4 * w;
    ORV_CHECK(srcStride >= nch * w && segLabelStride >= 4 * uint64_t(w), kName, ORV_BAD_ARGUMENT);

    const size_t n = size_t(w) * h;
    auto* wb = reinterpret_cast<uint8_t*>(workBuffer);
    // The work buffer is carved up in this order: old labels, targets, both queue halves, means
    // and two flag arrays, in all segLabelStride * h + (10 + nch) * n bytes. A 4x2 image of one
    // channel with a stride of 16 takes 32 + 88 = 120. Arrays indexed by region fit because there
    // are never more regions than pixels.
    const Labels old(wb, segLabelStride);
    const Labels out(reinterpret_cast<uint8_t*>(segLabel), segLabelStride);
    uint8_t* p = wb + size_t(segLabelStride) * h;
    const Words target{p};
    p += 4 * n;
    uint8_t* qxBytes = p;  // i16 coordinates, at any byte offset
    p += 2 * n;
    uint8_t* qyBytes = p;
    p += 2 * n;
    uint8_t* means = p;
    p += size_t(nch) * n;
    uint8_t* linkS = p;  // then the small flags
    p += n;
    uint8_t* linkW = p;  // then the merge flags
    auto push = [&](size_t i, uint32_t x, uint32_t y) {
        const int16_t a = int16_t(x), b = int16_t(y);
        std::memcpy(qxBytes + 2 * i, &a, 2);
        std::memcpy(qyBytes + 2 * i, &b, 2);
    };
    auto pop = [&](size_t i, uint32_t& x, uint32_t& y) {
        int16_t a, b;
        std::memcpy(&a, qxBytes + 2 * i, 2);
        std::memcpy(&b, qyBytes + 2 * i, 2);
        x = uint32_t(a), y = uint32_t(b);
    };
    auto pix = [&](uint32_t x, uint32_t y) { return src + size_t(y) * srcStride + size_t(x) * nch; };
    auto dist = [&](const uint8_t* a, const uint8_t* b) {
        int64_t s = 0;
        for (uint32_t c = 0; c < nch; ++c) {
            const int64_t d = int64_t(a[c]) - b[c];
            s += nch == 1 ? (d < 0 ? -d : d) : d * d;
        }
        return s;
    };

    // Links and the first labelling.
    old.clear(w, h);
    std::memset(means, 0, size_t(nch) * n);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Each link is stored once, at the eastern or northern pixel of its pair. The position
            // tests come first so that no pixel outside the image is read.
            linkW[size_t(y) * w + x] = x > 0 && dist(pix(x, y), pix(x - 1, y)) < threshGrow;
            linkS[size_t(y) * w + x] = y + 1 < h && dist(pix(x, y), pix(x, y + 1)) < threshGrow;
        }
    // A region from (x0, y0) through the rule join(c, n); its label written
    // to lab, its mean to means, its pixel count returned.
    auto grow = [&](const Labels& lab, uint32_t x0, uint32_t y0, uint32_t label, auto&& join) {
        uint64_t sum[3] = {0, 0, 0}, count = 0;
        size_t head = 0, tail = 0;
        lab.at(x0, y0) = label;
        push(tail++, x0, y0);
        while (head < tail) {
            uint32_t cx, cy;
            pop(head++, cx, cy);
            ++count;
            for (uint32_t c = 0; c < nch; ++c) sum[c] += pix(cx, cy)[c];
            for (int k = 0; k < 4; ++k) {
                const int64_t nx = int64_t(cx) + kDx[k], ny = int64_t(cy) + kDy[k];
                if (nx < 0 || ny < 0 || nx >= w || ny >= h || lab.at(uint32_t(nx), uint32_t(ny))) continue;
                if (!join(cx, cy, uint32_t(nx), uint32_t(ny), k)) continue;
                lab.at(uint32_t(nx), uint32_t(ny)) = label;
                push(tail++, uint32_t(nx), uint32_t(ny));
            }
        }
        // count is at least 1, since the start pixel is queued. The mean is taken from the source
        // pixels and truncated: 10 and 11 give 10.
        for (uint32_t c = 0; c < nch; ++c) means[size_t(label - 1) * nch + c] = uint8_t(sum[c] / count);
        return count;
    };
    // East and north look the link up at the neighbour, which is where it is stored.
    auto linked = [&](uint32_t cx, uint32_t cy, uint32_t nx, uint32_t ny, int k) {
        switch (k) {
        case 0: return linkW[size_t(cy) * w + cx] != 0;  // W
        case 1: return linkW[size_t(ny) * w + nx] != 0;  // E
        case 2: return linkS[size_t(ny) * w + nx] != 0;  // N
        default: return linkS[size_t(cy) * w + cx] != 0; // S
        }
    };
    uint32_t regions = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            if (!old.at(x, y)) target.set(regions, uint32_t(grow(old, x, y, regions + 1, linked))), ++regions;
    // Small flags from the counts (kept in the targets meanwhile).
    uint8_t* small = linkS;
    uint8_t* merge = linkW;
    for (uint32_t r = 0; r < regions; ++r) small[r] = target.get(r) < minRegionSize;

    for (;;) {
        for (uint32_t r = 0; r < regions; ++r) target.set(r, 0), merge[r] = 0;
        // Only interior pixels look for targets, so an image under 3 pixels on a side keeps its
        // first regions and leaves the loop after one pass.
        if (w >= 3 && h >= 3)
            for (uint32_t y = 1; y + 1 < h; ++y)
                for (uint32_t x = 1; x + 1 < w; ++x) {
                    const uint32_t L = old.at(x, y);
                    // best restarts for each pixel, so a region's target is the last one set in
                    // scan order, not the nearest along its whole border. If one pixel meets a
                    // region at distance 30 and a later one meets another at 50, the second stays.
                    // Distances of 2000 or more are never chosen.
                    int64_t best = 2000;
                    const uint32_t nb[4] = {old.at(x, y - 1), old.at(x, y + 1), old.at(x - 1, y), old.at(x + 1, y)};
                    for (uint32_t X : nb) {
                        if (X == L || X == target.get(L - 1)) continue;
                        const int64_t d = dist(means + size_t(L - 1) * nch, means + size_t(X - 1) * nch);
                        if (d < best) best = d, target.set(L - 1, X);
                    }
                    // The flag holds for the rest of the pass, even if a later pixel moves the
                    // target.
                    if (best < threshGrow) merge[L - 1] = 1;
                }
        // One willing side is enough, and chains collapse: if A targets B and B targets C, all
        // three can become one region. Small regions join even at or above threshGrow. A target of
        // 0 matches nothing because labels start at 1.
        auto joins = [&](uint32_t cx, uint32_t cy, uint32_t nx, uint32_t ny, int) {
            const uint32_t a = old.at(cx, cy), b = old.at(nx, ny);
            return a == b || (target.get(b - 1) == a && (small[b - 1] || merge[b - 1])) ||
                   (target.get(a - 1) == b && (small[a - 1] || merge[a - 1]));
        };
        out.clear(w, h);
        uint32_t after = 0;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                if (!out.at(x, y)) grow(out, x, y, ++after, joins);
        // New counts and small flags; the new labels become the old ones.
        for (uint32_t r = 0; r < after; ++r) target.set(r, 0);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t l = out.at(x, y);
                target.set(l - 1, target.get(l - 1) + 1);
                // Replaced only after the whole relabelling, because joins reads the old labels
                // throughout.
                old.at(x, y) = l;
            }
        for (uint32_t r = 0; r < after; ++r) small[r] = target.get(r) < minRegionSize;
        const uint32_t before = regions;
        regions = after;
        // Stops once a pass removes less than 5% of the regions: 100 falling to 96 ends the loop,
        // 100 falling to 90 runs another pass. Old regions are joined but never split, so the
        // subtraction cannot wrap.
        if (0.05 * double(float(before)) > double(float(before - after))) break;
    }
    return ORV_SUCCESS;
}

}  // extern "C"
