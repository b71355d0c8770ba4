// MSER: every entry against a slow flood written here from the definition
// (per-level stacks of std::vector, a visited map instead of edge bits,
// vectors for pixel lists and histories, the minus polarity as the plus
// one over the inverted image), region sets, order, pixel order and extra
// values compared exactly; a union-find over sorted pixels confirms the
// regions of nested structures as extremal regions; the definition's
// worked example; capacities, handle reuse and size adaptation, refused
// allocations and submissions, guard slots around every output array,
// creation limits and argument checks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "features/mser/mser.h"
#include "orvik.h"
#include "orvt.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/features2d.hpp>
#endif

namespace {

using orvt::Rng;

// ---- the reference ----

struct Params {
    uint32_t delta = 2, minArea = 5, maxArea = 3000;
    float maxVariation = 0.25f, minDiversity = 0.2f;
};

// variation is the ratio scaled by 10000, and id is the number of the component that was reported.
// counter is how many components the pass had created by then; like id, it starts afresh in each
// pass.
struct RefRegion {
    std::vector<uint32_t> pos;  // y * width + x, in list order
    uint32_t variation = 0, id = 0, counter = 0;
};

// overflow means that one region more than the capacity was found. The pass stops there and keeps
// the regions already stored, which the 8-connected limit test makes use of.
struct RefPass {
    std::vector<RefRegion> regions;
    uint32_t components = 0;
    bool overflow = false;
};

// A ratio of 3.0 becomes 30000, with the fraction cut off. Writing the test as !(d >= 0) sends NaN
// to 0 along with negative values, and large values saturate because converting them directly
// would be undefined.
uint32_t variationOf(float v) {
    const double d = double(v) * 10000.0;
    if (!(d >= 0)) return 0;
    return d >= 4294967295.0 ? UINT32_MAX : uint32_t(d);
}

// The plus pass (levels upwards) over `img`; the minus pass is this pass
// over the inverted image.
RefPass refPass(const std::vector<uint8_t>& img, uint32_t W, uint32_t H, const Params& P, bool nn8,
                uint32_t capacity) {
    const orvt::UncheckedByTsan unchecked;
    // The size a component had at an earlier level. The nodes form chains through prev, which
    // holds an index into hist and not a pointer, because hist reallocates as it grows; -1 ends a
    // chain.
    struct HNode {
        int level;
        uint32_t size;
        int prev;
    };
    // One entry on the component stack. pixels is in flood order, and lastStable is the size of
    // the largest region already reported inside the component. rising starts at 1, so the first
    // stability test of a component cannot report anything: a report needs a change from 0 to 1.
    struct Comp {
        explicit Comp(int l) : level(l) {}
        int level;
        uint32_t size = 0, lastStable = 0;
        std::vector<uint32_t> pixels;
        int history = -1;
        float variation = 0;
        uint32_t rising = 1, id = 0;
    };
    std::vector<HNode> hist;
    std::vector<Comp> comps;
    // One stack of waiting pixels for each grey level. Taking the latest entry first is part of
    // the contract, since the order of the points is compared exactly.
    std::vector<std::vector<uint32_t>> stacks(256);
    std::vector<uint8_t> reached(size_t(W) * H, 0);
    // The directions go right, down, left, up, and for 8 neighbours clockwise from the right with
    // the diagonals in between. The order decides which pixel is entered first, so changing it
    // changes the expected point lists.
    const int dx4[] = {1, 0, -1, 0}, dy4[] = {0, 1, 0, -1};
    const int dx8[] = {1, 1, 0, -1, -1, -1, 0, 1}, dy8[] = {0, 1, 1, 1, 0, -1, -1, -1};
    const int nd = nn8 ? 8 : 4;
    const int* dx = nn8 ? dx8 : dx4;
    const int* dy = nn8 ? dy8 : dy4;
    // The outermost pixel frame never takes part. In a 64 x 40 image x runs from 1 to 62 and y
    // from 1 to 38, which makes 62 * 38 = 2356 pixels.
    auto interior = [&](int x, int y) { return x >= 1 && y >= 1 && x <= int(W) - 2 && y <= int(H) - 2; };
    auto val = [&](uint32_t p) { return int(img[p]); };
    const uint32_t area = (W - 2) * (H - 2);
    RefPass out;
    uint32_t pops = 0, counter = 1;

    // A sentinel one above the highest grey level. It lies beneath the component of the seed, so
    // there is always a second entry to look at, and since no real level reaches 256 it never
    // takes part in a merge.
    comps.push_back(Comp{256});
    const uint32_t seed = W + 1;
    reached[seed] = 1;
    comps.push_back(Comp{val(seed)});
    comps.back().id = 0;

    // Floods from c at the level of the top component until no pixel waits at that level,
    // descending first whenever a darker neighbour appears. It returns the last pixel handled,
    // whose value tells the main loop where to look for the next higher level.
    auto flood = [&](uint32_t c) {
        while (pops < area) {
            const int x = int(c % W), y = int(c / W);
            int d = 0;
            // The search starts again from the first direction each time c is taken up. Neighbours
            // seen earlier are marked as reached, so a pixel resumed after a descent goes on with
            // those that remain.
            for (; d < nd; ++d)
                if (interior(x + dx[d], y + dy[d]) && !reached[size_t(y + dy[d]) * W + x + dx[d]]) break;
            if (d == nd) {
                // A pixel joins the list once it has no unreached neighbour left, not when it is
                // discovered, so a pixel that was put back during a descent comes after the darker
                // ones.
                Comp& T = comps.back();
                T.pixels.push_back(c);
                ++T.size;
                auto& s = stacks[val(c)];
                if (s.empty()) return c;
                c = s.back();
                s.pop_back();
                ++pops;
                continue;
            }
            const uint32_t q = uint32_t((y + dy[d]) * int(W) + x + dx[d]);
            // Marking at discovery keeps a pixel from being entered twice. Each discovery pushes
            // exactly one entry: the new pixel itself, or the pixel it was reached from when the
            // new one is darker.
            reached[q] = 1;
            // Darker neighbour: c goes back on its own stack to finish later, and a new component
            // starts at the lower level. The waiting c guarantees that the climb back up stops at
            // the level of the component beneath and cannot jump over it.
            if (val(q) < val(c)) {
                stacks[val(c)].push_back(c);
                Comp n{val(q)};
                n.id = counter++;
                comps.push_back(std::move(n));
                c = q;
            } else {
                stacks[val(q)].push_back(q);
            }
        }
        return c;
    };

    // Tests the component as it was at its newest history node, not as it is now: a region is
    // recognised once the next growth shows that its variation has begun to rise. Returns false
    // with T unchanged when there is nothing to compare.
    auto stable = [&](Comp& T, float& var) {
        if (T.history < 0) return false;
        const HNode h = hist[T.history];
        // Both bounds are exclusive: with minArea 5 a region of 5 pixels is skipped and one of 6
        // is considered.
        if (h.size <= P.minArea || h.size >= P.maxArea) return false;
        // The comparison size comes from at least delta levels below. At level 18 with delta 2 the
        // bound is 16, so from a newest node at 17 the walk goes back one step to 16. A chain that
        // ends sooner supplies its oldest node.
        const int bound = T.level - int(P.delta);
        int r;
        if (h.level <= bound && h.prev >= 0) {
            r = h.prev;
        } else {
            r = T.history;
            // A walk over levels that do not fall (a merge node at the
            // level of the grow after it) is refused, T unchanged.
            while (hist[r].level > bound && hist[r].prev >= 0) {
                if (hist[hist[r].prev].level >= hist[r].level) return false;
                r = hist[r].prev;
            }
        }
        // No growth since the compared node: leaving here keeps the stored variation and rising
        // flag, where a variation of 0 would make the next growth look like a rise.
        if (T.size == hist[r].size) return false;
        // Growth relative to the older size: from 36 to 144 pixels gives 108 / 36 = 3.0.
        var = float(T.size - hist[r].size) / float(hist[r].size);
        // The share of the candidate not covered by the last reported region: after a region of 49
        // pixels, one of 60 has 11 / 60 = 0.18 and fails a minimum of 0.2. lastStable never
        // exceeds h.size, in merged components too, so the unsigned difference cannot wrap.
        const float div = float(h.size - T.lastStable) / float(h.size);
        // A jump of more than one grey level counts as a rise even when the variation fell.
        const uint32_t rising = (var > T.variation || T.level > h.level + 1) ? 1 : 0;
        // The turn from falling to rising marks a minimum, so the limit applies to T.variation,
        // the value at the minimum, and not to var, which has already risen.
        const bool ok = rising && !T.rising && P.maxVariation > T.variation && div > P.minDiversity;
        // These two are stored after the decision because it compares with the old values. They
        // change even when the region is rejected; lastStable moves on acceptance alone.
        T.variation = var;
        T.rising = rising;
        if (ok) T.lastStable = h.size;
        return ok;
    };

    uint32_t c = flood(seed);
    for (;;) {
        if (pops >= area) break;
        // Climbs to the next level with waiting pixels. Empty levels are skipped without a history
        // node, so neighbouring nodes can lie many levels apart.
        int g = val(c) + 1;
        while (g <= 255 && stacks[g].empty()) ++g;
        if (g > 255) break;
        c = stacks[g].back();
        stacks[g].pop_back();
        Comp& T = comps.back();
        Comp& B = comps[comps.size() - 2];
        // The component beneath lies higher than g, so the top one grows alone. Its stability is
        // tested here and not on a merge, so a dark structure that meets its surroundings directly
        // is never tested.
        if (B.level > g) {
            float var;
            if (stable(T, var)) {
                // The check comes before the store: exactly capacity regions are fine, and the
                // next one ends the pass.
                if (out.regions.size() >= capacity) {
                    out.overflow = true;
                    break;
                }
                RefRegion r;
                // stable() has just set lastStable to the size of the tested node. Pixels are
                // appended and never reordered in front, so the first lastStable entries are
                // exactly the region as it was then.
                r.pos.assign(T.pixels.begin(), T.pixels.begin() + T.lastStable);
                // The reported figure is the risen variation at the test, not the minimum that
                // passed the limit. That is why a region with 0.96 at its minimum can carry 30000.
                r.variation = variationOf(var);
                r.id = T.id;
                r.counter = counter;
                out.regions.push_back(std::move(r));
            }
            // Records level and size before the growth; the level may change only after that.
            hist.push_back(HNode{T.level, T.size, T.history});
            T.history = int(hist.size()) - 1;
            T.level = g;
        } else {
            Comp top = std::move(comps.back());
            comps.pop_back();
            Comp& A = comps.back();
            // The larger part passes on its history. On a tie the top component wins, because the
            // comparison is strict.
            const bool aWins = A.size > top.size;
            if (aWins) {
                // Either way the pixels of the winner stay in front of the list, so that the sizes
                // in the inherited history still describe prefixes of it.
                hist.push_back(HNode{A.level, A.size, A.history});
                A.pixels.insert(A.pixels.end(), top.pixels.begin(), top.pixels.end());
            } else {
                hist.push_back(HNode{top.level, top.size, top.history});
                // When the top component wins, its variation and rising flag come along with its
                // history. The id stays that of the lower component in both cases.
                A.variation = top.variation;
                A.rising = top.rising;
                top.pixels.insert(top.pixels.end(), A.pixels.begin(), A.pixels.end());
                A.pixels = std::move(top.pixels);
            }
            A.history = int(hist.size()) - 1;
            // The larger of the two keeps diversity measured against the biggest region reported
            // in either part. The size is added after this, so the node recorded above holds the
            // size of the winner before the merge.
            A.lastStable = std::max(A.lastStable, top.lastStable);
            A.size += top.size;
            // Holds because a pixel of the lower component was left waiting at its level when the
            // top one was started, so the climb cannot have gone past it.
            EXPECT_EQ(A.level, g);
        }
        ++pops;
        c = flood(c);
    }
    out.components = counter;
    return out;
}

struct Ref {
    RefPass minus, plus;
};

Ref reference(const std::vector<uint8_t>& img, uint32_t W, uint32_t H, const Params& P, bool nn8, uint32_t capacity) {
    // Inverting turns bright regions into dark ones, so one flood serves both polarities. The
    // capacity applies to each pass by itself; whoever uses the result checks the total.
    std::vector<uint8_t> inv(img.size());
    for (size_t i = 0; i < img.size(); ++i) inv[i] = uint8_t(255 - img[i]);
    return Ref{refPass(inv, W, H, P, nn8, capacity), refPass(img, W, H, P, nn8, capacity)};
}

// ---- images ----

std::vector<uint8_t> randomImage(Rng& rng, uint32_t W, uint32_t H, int levels) {
    std::vector<uint8_t> v(size_t(W) * H);
    // Spreads the levels over the byte range: 4 levels give 0, 85, 170 and 255. The max keeps a
    // single level from dividing by zero.
    for (auto& p : v) p = uint8_t(rng.range(0, levels - 1) * (255 / std::max(1, levels - 1)));
    return v;
}

// Smooth blobs over a gradient, with texture: structure at several scales,
// as photographs have.
std::vector<uint8_t> sceneImage(Rng& rng, uint32_t W, uint32_t H, int blobs, int noise) {
    std::vector<float> f(size_t(W) * H);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) f[size_t(y) * W + x] = 60.f + 80.f * float(x) / float(W) + 40.f * float(y) / float(H);
    for (int b = 0; b < blobs; ++b) {
        const float cx = rng.f32(0, float(W)), cy = rng.f32(0, float(H)), r = rng.f32(2, float(std::min(W, H)) / 4);
        const float a = rng.f32(-120, 120);
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                const float d2 = ((float(x) - cx) * (float(x) - cx) + (float(y) - cy) * (float(y) - cy)) / (r * r);
                f[size_t(y) * W + x] += a * std::exp(-d2);
            }
    }
    // The noise is added after rounding, as whole grey levels, and the clamp keeps sums of several
    // blobs from wrapping when they are stored as bytes.
    std::vector<uint8_t> v(f.size());
    for (size_t i = 0; i < f.size(); ++i)
        v[i] = uint8_t(std::clamp(int(std::lround(f[i])) + int(rng.range(-noise, noise)), 0, 255));
    return v;
}

// ---- calling the entries ----

enum Fn { kMser, kExt, kV2, kExtV2, kExtV3, kSplit, kNN8, kExtNN8, kFnCount };
// Indexed by Fn, so the names have to follow the order of the enumerators.
const char* const kFnName[] = {"orvMseru8",       "orvMserExtu8",      "orvMseru8_v2", "orvMserExtu8_v2",
                               "orvMserExtu8_v3", "orvMserSplitExtu8", "orvMserNN8u8", "orvMserExtNN8u8"};
bool isNN8(Fn f) { return f == kNN8 || f == kExtNN8; }
bool hasExtras(Fn f) { return f == kExt || f == kExtV2 || f == kExtV3 || f == kSplit || f == kExtNN8; }
bool hasRects(Fn f) { return f != kMser && f != kExt; }
// Regions per pass for maxContours.
uint32_t passLimit(Fn f, uint32_t maxContours) { return (f == kMser || f == kV2) ? maxContours : maxContours / 2; }

// Counted in elements, not bytes: 16 bytes on either side of an int8_t array, 64 for uint32_t.
constexpr uint32_t kGuard = 16;
// What a uint32_t holds after the 0xC5 fill. A count still equal to it was never written, which
// separates a refused call from one that reports 0 regions.
constexpr uint32_t kCanary = 0xC5C5C5C5u;

// An output array with guard slots on both sides.
template <class T>
struct Guarded {
    std::vector<T> v;
    uint32_t n;
    explicit Guarded(uint32_t count) : n(count) {
        // Only the middle count elements belong to the caller; get() and operator[] both skip the
        // front guard, so index 0 is the first usable slot.
        v.resize(size_t(count) + 2 * kGuard);
        std::memset(v.data(), 0xC5, v.size() * sizeof(T));
    }
    T* get() { return v.data() + kGuard; }
    T& operator[](size_t i) { return v[kGuard + i]; }
    bool intact() const {
        const auto* b = reinterpret_cast<const uint8_t*>(v.data());
        const size_t g = kGuard * sizeof(T), tail = (kGuard + size_t(n)) * sizeof(T);
        for (size_t i = 0; i < g; ++i)
            if (b[i] != 0xC5) return false;
        for (size_t i = tail; i < v.size() * sizeof(T); ++i)
            if (b[i] != 0xC5) return false;
        return true;
    }
};

// polarity holds UINT32_MAX for minus and 1 for plus, whatever type the entry itself uses. Entries
// without extra values leave it, the variation and both numbers at 0, and expected() does the
// same, so one comparison serves all entries.
struct Region {
    std::vector<std::pair<uint32_t, uint32_t>> pts;
    mserRect rect{};
    uint32_t variation = 0, polarity = 0, id = 0, counter = 0;
};

// ret stays -1 for the two entries that return nothing, so callers must check it for the others
// alone. regions stays empty when the count was not written or is larger than the arrays.
struct Outcome {
    int ret = -1;
    uint32_t count = 0, countPlus = 0;  // Split: minus count in `count`
    std::vector<Region> regions;        // output order
    bool guardsIntact = true;
};

// A source image at a chosen stride and offset from 32-byte alignment.
struct Source {
    std::vector<uint8_t> buf;
    const uint8_t* p = nullptr;
    uint32_t stride = 0;
    Source(const std::vector<uint8_t>& img, uint32_t W, uint32_t H, uint32_t stride_, uint32_t offset) {
        stride = stride_ ? stride_ : W;
        buf.assign(size_t(stride) * H + 64 + offset, 0x5A);
        // Rounds the start up to a multiple of 64 and adds the offset: an address 16 past a
        // multiple moves by 48. The 64 + offset spare bytes in the buffer pay for this.
        uint8_t* base = buf.data() + ((64 - reinterpret_cast<uintptr_t>(buf.data()) % 64) % 64) + offset;
        for (uint32_t y = 0; y < H; ++y) std::memcpy(base + size_t(y) * stride, img.data() + size_t(y) * W, W);
        p = base;
        // Rows were laid out with the width as stride, but a stride of 0 is handed on as 0, so the
        // entry's own reading of 0 gets exercised.
        stride = stride_;
    }
};

// Calls f and decodes what it wrote. pointsCap: u32 entries of the points
// array (0: enough for every point).
Outcome callFn(Fn f, orvMserHandle* h, const Source& s, uint32_t W, uint32_t H, uint32_t maxContours,
               uint32_t pointsCap = 0) {
    Outcome o;
    const uint32_t n = maxContours;
    // The default allows 16 entries per pixel. Nested regions repeat the pixels of the regions
    // inside them, so one entry per pixel would not do.
    const uint32_t pts = pointsCap ? pointsCap : 2 * W * H * 8;
    // All arrays are made for any f, including those the entry is not given, and their guards are
    // checked together at the end.
    Guarded<uint32_t> count(1), countPlus(1), numPts(n), numPtsPlus(n), var(n), varPlus(n), id(n), idPlus(n),
        cnt(n), cntPlus(n), starts(n), pol32(n), points(pts), pointsPlus(pts);
    Guarded<mserRect> rect(n), rectPlus(n);
    Guarded<int8_t> pol8(n);
    Guarded<uint16_t> path(4 * W * H);
    auto* countP = count.get();
    switch (f) {
        case kMser:
            orvMseru8(h, s.p, W, H, s.stride, n, countP, numPts.get(), pts, points.get());
            break;
        case kExt:
            // This entry takes points before pts, the reverse of orvMseru8, and writes its
            // polarity as int32_t where the later ones use int8_t.
            orvMserExtu8(h, s.p, W, H, s.stride, n, countP, numPts.get(), points.get(), pts, var.get(),
                         reinterpret_cast<int32_t*>(pol32.get()), id.get(), cnt.get());
            break;
        case kV2:
            o.ret = orvMseru8_v2(h, s.p, W, H, s.stride, n, countP, rect.get(), numPts.get(), pts, points.get());
            break;
        case kExtV2:
            o.ret = orvMserExtu8_v2(h, s.p, W, H, s.stride, n, countP, rect.get(), numPts.get(), pts, points.get(),
                                    var.get(), pol8.get(), id.get(), cnt.get());
            break;
        case kExtV3:
            o.ret = orvMserExtu8_v3(h, s.p, W, H, s.stride, n, countP, rect.get(), starts.get(), numPts.get(),
                                    4 * W * H, path.get(), var.get(), pol8.get(), id.get(), cnt.get());
            break;
        case kSplit:
            // Each polarity gets a full set of arrays of its own, minus first. The polarity needs
            // no output array, so the decoding below fills it in.
            o.ret = orvMserSplitExtu8(h, s.p, W, H, s.stride, n, points.get(), pointsPlus.get(), n / 2, countP,
                                      numPts.get(), rect.get(), var.get(), id.get(), cnt.get(), countPlus.get(),
                                      numPtsPlus.get(), rectPlus.get(), varPlus.get(), idPlus.get(), cntPlus.get());
            break;
        case kNN8:
            o.ret = orvMserNN8u8(h, s.p, W, H, s.stride, n, countP, rect.get(), numPts.get(), pts, points.get());
            break;
        case kExtNN8:
            o.ret = orvMserExtNN8u8(h, s.p, W, H, s.stride, n, countP, rect.get(), numPts.get(), pts, points.get(),
                                    var.get(), pol8.get(), id.get(), cnt.get());
            break;
        default:
            break;
    }
    o.guardsIntact = count.intact() && countPlus.intact() && numPts.intact() && numPtsPlus.intact() &&
                     var.intact() && varPlus.intact() && id.intact() && idPlus.intact() && cnt.intact() &&
                     cntPlus.intact() && starts.intact() && pol32.intact() && points.intact() &&
                     pointsPlus.intact() && rect.intact() && rectPlus.intact() && pol8.intact() && path.intact();
    o.count = count[0];
    o.countPlus = countPlus[0];
    if (o.count == kCanary) return o;
    // Decode, when the count is plausible.
    auto decodeList = [&](uint32_t k, Guarded<uint32_t>& np, Guarded<uint32_t>& pa, Guarded<mserRect>& rc,
                          uint64_t& at, bool packed) {
        Region r;
        // The entries store their points back to back with no start index, so the running position
        // at carries over from region to region. The bound on at keeps a wrong length from reading
        // far past the array.
        const uint32_t m = np[k];
        for (uint32_t i = 0; i < m && at < pa.n; ++i) {
            if (packed) {
                // Packed points hold x in the low and y in the high 16 bits: 0x00050003 is (3, 5).
                // The two oldest entries write x and y as separate words instead.
                const uint32_t v = pa[at++];
                r.pts.emplace_back(v & 0xFFFF, v >> 16);
            } else {
                r.pts.emplace_back(pa[at], pa[at + 1]);
                at += 2;
            }
        }
        if (hasRects(f)) r.rect = rc[k];
        return r;
    };
    // Decoding an implausible count would index past the arrays, so the outcome goes back without
    // regions and the caller sees the bad count.
    if (o.count > n || (f == kSplit && o.countPlus > n)) return o;
    if (f == kSplit) {
        uint64_t at = 0;
        for (uint32_t k = 0; k < o.count; ++k) {
            Region r = decodeList(k, numPts, points, rect, at, true);
            r.variation = var[k];
            r.polarity = UINT32_MAX;
            r.id = id[k];
            r.counter = cnt[k];
            o.regions.push_back(r);
        }
        // The plus points sit in their own array, so the position starts over.
        at = 0;
        for (uint32_t k = 0; k < o.countPlus; ++k) {
            Region r = decodeList(k, numPtsPlus, pointsPlus, rectPlus, at, true);
            r.variation = varPlus[k];
            r.polarity = 1;
            r.id = idPlus[k];
            r.counter = cntPlus[k];
            o.regions.push_back(r);
        }
        return o;
    }
    uint64_t at = 0;
    for (uint32_t k = 0; k < o.count; ++k) {
        Region r;
        if (f == kExtV3) {
            const uint32_t m = numPts[k];
            // Each polarity's path holds at most its interior's pixels:
            // nested regions point into the region that holds them.
            const uint64_t base = hasExtras(f) && int32_t(pol8[k]) == 1 ? 2ull * W * H : 0;
            // starts counts uint16_t units, two to a point. For 64 x 40 the minus paths must end
            // by 2 * 62 * 38 = 4712, and the plus paths lie between 5120 and 9832. A region
            // outside its half is reported through guardsIntact.
            if (uint64_t(starts[k]) < base || uint64_t(starts[k]) + 2ull * m > base + 2ull * (W - 2) * (H - 2))
                o.guardsIntact = false;
            for (uint32_t i = 0; i < m; ++i) {
                const uint64_t e = uint64_t(starts[k]) + 2 * i;
                if (e + 1 >= path.n) break;
                r.pts.emplace_back(path[e], path[e + 1]);
            }
            r.rect = rect[k];
        } else {
            r = decodeList(k, numPts, points, rect, at, f != kMser && f != kExt);
        }
        if (hasExtras(f)) {
            r.variation = var[k];
            // The int8_t goes through int32_t first, so that -1 is sign-extended and ends up as
            // UINT32_MAX like the 32-bit form.
            r.polarity = f == kExt ? pol32[k] : uint32_t(int32_t(pol8[k]));
            r.id = id[k];
            r.counter = cnt[k];
        }
        o.regions.push_back(r);
    }
    return o;
}

// The regions the reference expects in output order.
std::vector<Region> expected(const Ref& ref, uint32_t W, Fn f) {
    std::vector<Region> out;
    // Minus regions come first, then plus, in both cases in the order the pass found them.
    for (int polarity = 0; polarity < 2; ++polarity) {
        const RefPass& p = polarity ? ref.plus : ref.minus;
        for (const RefRegion& rr : p.regions) {
            Region r;
            uint32_t x0 = 0xFFFF, x1 = 0, y0 = 0xFFFF, y1 = 0;
            for (uint32_t q : rr.pos) {
                const uint32_t x = q % W, y = q / W;
                r.pts.emplace_back(x, y);
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
            // The bottom row comes before the top row in this initialiser: y1 is the largest y and
            // y0 the smallest.
            r.rect = mserRect{uint16_t(x0), uint16_t(x1), uint16_t(y1), uint16_t(y0)};
            if (hasExtras(f)) {
                r.variation = rr.variation;
                r.polarity = polarity ? 1u : UINT32_MAX;
                // Plus node ids and counters follow the minus pass's components.
                r.id = rr.id + (polarity ? ref.minus.components : 0);
                // If the minus pass created 12 components, the seed component of the plus pass
                // gets id 12, and its counters are likewise 12 higher.
                r.counter = rr.counter + (polarity ? ref.minus.components : 0);
            }
            out.push_back(std::move(r));
        }
    }
    return out;
}

::testing::AssertionResult sameRegions(const std::vector<Region>& want, const Outcome& got, Fn f) {
    if (got.regions.size() != want.size())
        return ::testing::AssertionFailure() << kFnName[f] << ": " << got.regions.size() << " regions, expected "
                                             << want.size();
    for (size_t k = 0; k < want.size(); ++k) {
        const Region &a = want[k], &b = got.regions[k];
        // Compared as sequences, so the right pixels in another order are a failure too.
        if (a.pts != b.pts) return ::testing::AssertionFailure() << kFnName[f] << ": points of region " << k << " differ";
        if (hasRects(f) && std::memcmp(&a.rect, &b.rect, sizeof(mserRect)) != 0)
            return ::testing::AssertionFailure() << kFnName[f] << ": rectangle of region " << k << " differs";
        if (a.variation != b.variation || a.polarity != b.polarity || a.id != b.id || a.counter != b.counter)
            return ::testing::AssertionFailure()
                   << kFnName[f] << ": extra values of region " << k << ": got " << b.variation << "/" << b.polarity
                   << "/" << b.id << "/" << b.counter << ", expected " << a.variation << "/" << a.polarity << "/"
                   << a.id << "/" << a.counter;
    }
    return ::testing::AssertionSuccess();
}

struct Handle {
    orvMserHandle* h = nullptr;
    Handle(uint32_t W, uint32_t H, const Params& P, bool nn8) {
        const int r = nn8 ? orvMserNN8Init(W, H, P.delta, P.minArea, P.maxArea, P.maxVariation, P.minDiversity, &h)
                          : orvMserInit(W, H, P.delta, P.minArea, P.maxArea, P.maxVariation, P.minDiversity, &h);
        // EXPECT and not ASSERT, because a constructor cannot return the way ASSERT needs. A
        // failed creation leaves h null and the test goes on.
        EXPECT_EQ(r, 1);
    }
    ~Handle() { orvMserRelease(h); }
};

// Runs f on the image and compares with the reference; the capacity is
// ample unless given.
void checkAgainstReference(Fn f, const std::vector<uint8_t>& img, uint32_t W, uint32_t H, const Params& P,
                           orvMserHandle* h, uint32_t stride, uint32_t offset, uint32_t maxContours = 4096) {
    // The reference gets the limit for one pass, which for most entries is half of maxContours.
    const Ref ref = reference(img, W, H, P, isNN8(f), passLimit(f, maxContours));
    const Source s(img, W, H, stride, offset);
    // The points array holds exactly the points.
    uint64_t pts = 0;
    for (auto* p : {&ref.minus, &ref.plus})
        for (auto& r : p->regions) pts += r.pos.size();
    // The array is sized to the last entry: two words per point for the two unpacked entries, one
    // for the rest. The max avoids 0, which callFn would take as a request for the default size.
    const Outcome o = callFn(f, h, s, W, H, maxContours, uint32_t(std::max<uint64_t>(1, pts * (f == kMser || f == kExt ? 2 : 1))));
    EXPECT_TRUE(o.guardsIntact) << kFnName[f];
    // If the reference overflowed, its regions would be a cut-off list and no basis for
    // comparison; the caller has to raise maxContours.
    ASSERT_FALSE(ref.minus.overflow || ref.plus.overflow);
    if (f != kMser && f != kExt) {
        EXPECT_EQ(o.ret, 1) << kFnName[f];
    }
    EXPECT_TRUE(sameRegions(expected(ref, W, f), o, f)) << W << "x" << H << " stride " << stride << " offset "
                                                       << offset;
}

class Mser : public orvt::PlatformTest {};

// ---- the worked example ----

std::vector<uint8_t> nestedSquares() {
    std::vector<uint8_t> v(40 * 40, 200);
    for (uint32_t y = 0; y < 40; ++y)
        for (uint32_t x = 0; x < 40; ++x) {
            const uint32_t m = std::max(x, y);
            // Along m the values are 11 to 17 for m = 1 to 7, then 18 for m = 8 to 12, then 19 to
            // 26 for m = 13 to 20. The square of level 10 + m has m * m interior pixels up to 49,
            // and level 18 jumps to 144.
            if (m >= 1 && m <= 20) v[y * 40 + x] = uint8_t(m < 8 ? 10 + m : m <= 12 ? 18 : 6 + m);
        }
    return v;
}

// A 40-pixel-wide example does not make a handle (width > 50): it sits in
// the corner of a 64 x 40 image whose other pixels are 200.
TEST_F(Mser, WorkedExampleGivesOneDarkRegion) {
    const uint32_t W = 64, H = 40;
    std::vector<uint8_t> img(W * H, 200);
    const auto sq = nestedSquares();
    for (uint32_t y = 0; y < 40; ++y) std::memcpy(&img[y * W], &sq[y * 40], 40);
    // At level 17 the variation is (49 - 25) / 25 = 0.96, its minimum. A limit of 1.0 lets the
    // region through and 0.9 does not, so the two runs bracket the value.
    for (float maxVar : {1.0f, 0.9f}) {
        const Params P{2, 5, 3000, maxVar, 0.2f};
        Handle hd(W, H, P, false);
        const Source s(img, W, H, 0, 0);
        const Outcome o = callFn(kExtV2, hd.h, s, W, H, 16);
        ASSERT_EQ(o.ret, 1);
        if (maxVar < 0.95f) {
            EXPECT_EQ(o.count, 0u);
            continue;
        }
        ASSERT_EQ(o.count, 1u);
        const Region& r = o.regions[0];
        // Seven by seven pixels. The square is reported when the component at level 18 grows
        // further: its variation is then (144 - 36) / 36 = 3.0, up from 0.96, and 3.0 is what
        // appears as 30000.
        EXPECT_EQ(r.pts.size(), 49u);
        EXPECT_EQ(r.variation, 30000u);
        EXPECT_EQ(r.polarity, 1u);
        // Follows from the stacks: (1, 1) pushes (2, 1) and then (1, 2), so (1, 2) comes off first
        // and pushes (2, 2). That one is taken before (2, 1), and (3, 1), the last pushed at the
        // next level, follows.
        const std::vector<std::pair<uint32_t, uint32_t>> first = {{1, 1}, {1, 2}, {2, 2}, {2, 1}, {3, 1}};
        EXPECT_TRUE(std::equal(first.begin(), first.end(), r.pts.begin()));
        for (auto [x, y] : r.pts) EXPECT_LE(std::max(x, y), 7u);
        EXPECT_EQ(r.rect.xMin, 1);
        EXPECT_EQ(r.rect.xMax, 7);
        EXPECT_EQ(r.rect.yMax, 7);
        EXPECT_EQ(r.rect.yMin, 1);
        checkAgainstReference(kExtV2, img, W, H, P, hd.h, 0, 0, 16);
    }
}

TEST_F(Mser, FlatImageAndAwayDarkSquareGiveNoRegion) {
    const uint32_t W = 64, H = 48;
    const Params P{2, 5, 3000, 1.0f, 0.2f};
    for (int dark : {0, 1}) {
        std::vector<uint8_t> img(W * H, 200);
        // The flood enters the square from the 200 background, and its component merges straight
        // back into that one without a growth of its own, so it is never tested. In the inverted
        // pass the background grows once, but has no history yet.
        if (dark)
            for (uint32_t y = 20; y < 30; ++y)
                for (uint32_t x = 30; x < 40; ++x) img[y * W + x] = 10;
        for (Fn f : {kExtV2, kExtNN8}) {
            Handle hd(W, H, P, isNN8(f));
            const Source s(img, W, H, 0, 0);
            const Outcome o = callFn(f, hd.h, s, W, H, 16);
            EXPECT_EQ(o.ret, 1);
            EXPECT_EQ(o.count, 0u) << kFnName[f] << " dark " << dark;
        }
    }
}

// A diagonal line of dark pixels is one 8-connected region; the
// 4-connected extraction sees separate pixels.
TEST_F(Mser, DiagonalLineIsOneEightConnectedRegion) {
    const uint32_t W = 64, H = 40;
    std::vector<uint8_t> img(W * H, 200);
    // Darkest at one end, so that the line grows one pixel per level, in
    // rings of 60 and 80 (8-neighbourhood distances 1 and 2): a region is
    // reported at the test after the one where it stopped changing, the
    // line's when its component grows from 60 to 80.
    // The line starts at the seed's corner: a structure the flood enters
    // from outside merges into the components it descended through.
    for (uint32_t y = 1; y < H - 1; ++y)
        for (uint32_t x = 1; x < W - 1; ++x) {
            int d = 99;
            // The distance to the line as the larger of the x and y differences, so ring 1 also
            // fills the corners beside the line and the rings join up in 4-connectivity as well.
            for (int i = 1; i <= 25; ++i) d = std::min(d, std::max(std::abs(int(x) - i), std::abs(int(y) - i)));
            if (d == 0) img[y * W + x] = uint8_t(20 + y - 1);
            if (d == 1) img[y * W + x] = 60;
            if (d == 2) img[y * W + x] = 80;
        }
    const Params P{2, 5, 3000, 1.0f, 0.2f};
    for (Fn f : {kV2, kNN8}) {
        Handle hd(W, H, P, isNN8(f));
        const Source s(img, W, H, 0, 0);
        const Outcome o = callFn(f, hd.h, s, W, H, 16);
        EXPECT_EQ(o.ret, 1);
        size_t diag = 0;
        for (const Region& r : o.regions)
            if (r.pts.size() == 25) ++diag;
        // With 8 neighbours the component has 25 pixels at level 44 with a variation of (25 - 23)
        // / 23, about 0.09, and the growth from 60 to 80 reports it. With 4 neighbours the line
        // pixels touch only through the ring, so no region of 25 forms.
        EXPECT_EQ(diag, isNN8(f) ? 1u : 0u) << kFnName[f];
        checkAgainstReference(f, img, W, H, P, hd.h, 0, 0, 16);
    }
}

// ---- the vector mask row ----

// On every Highway target, for widths 3 .. 300 and around the vector
// lengths, at any offset: the 4- and 8-connected cells equal the C forms',
// and nothing outside cells 1 .. width - 2 is written.
TEST_F(Mser, MaskRowKernelEqualsTheCForm) {
    Rng rng(13);
    orvt::forEachTarget([&](const char* target) {
        for (uint32_t W = 3; W <= 300; W += (W < 140 ? 1 : 7)) {
            const uint32_t off = uint32_t(rng.range(0, 7));
            // Three rows spaced 16 bytes wider than the image; the offset of at most 7 still fits
            // within that slack.
            std::vector<uint8_t> rows(3 * (W + 16));
            rng.fill(rows.data(), rows.size());
            // Half of the time the values are cut to 0, 1 and 2, because equal neighbours are rare
            // among random bytes and the comparisons must treat them the same way.
            if (rng.range(0, 1))
                for (auto& b : rows) b = uint8_t(b % 3);  // many equal neighbours
            const uint8_t* up = rows.data() + off;
            const uint8_t* r = up + W + 16;
            const uint8_t* dn = r + W + 16;
            std::vector<uint8_t> p0(2 * W + 64, 0xEE), m0(2 * W + 64, 0xEE), p1 = p0, m1 = m0;
            orv::mser::mserMaskRow4C(up, r, dn, W, p0.data() + 32, m0.data() + 32);
            orv::mser::mserMaskRow4(up, r, dn, W, p1.data() + 32, m1.data() + 32);
            // The whole buffers are compared, so a stray write by one form shows up here. The
            // loops below catch one that both forms would make.
            ASSERT_EQ(p0, p1) << target << " width " << W;
            ASSERT_EQ(m0, m1) << target << " width " << W;
            // Cells take two bytes: 32 guard bytes plus the cell of column 0. The loop after it
            // starts at the cell of the last column, which must stay unwritten too.
            for (size_t i = 0; i < 32 + 2; ++i) ASSERT_EQ(p1[i], 0xEE);
            for (size_t i = 32 + 2 * size_t(W - 1); i < p1.size(); ++i) ASSERT_EQ(p1[i], 0xEE) << W;
            for (bool minus : {false, true}) {
                // The 8-connected form uses one 32-bit cell per pixel, so cell 0 is at index 8 and
                // the last column at 8 + W - 1.
                std::vector<uint32_t> c0(W + 16, 0xEEEEEEEEu), c1 = c0;
                orv::mser::mserMaskRow8C(up, r, dn, W, minus, c0.data() + 8);
                orv::mser::mserMaskRow8(up, r, dn, W, minus, c1.data() + 8);
                ASSERT_EQ(c0, c1) << target << " width " << W << " minus " << minus;
                ASSERT_EQ(c1[8], 0xEEEEEEEEu);
                ASSERT_EQ(c1[8 + W - 1], 0xEEEEEEEEu);
            }
        }
    });
}

// ---- the reference on many images ----

struct Case {
    uint32_t W, H;
    std::vector<uint8_t> img;
    Params P;
};

std::vector<Case> cases(Rng& rng, int n) {
    std::vector<Case> out;
    for (int i = 0; i < n; ++i) {
        Case c;
        // 51 and 6 are the smallest width and height that creation accepts.
        c.W = uint32_t(rng.range(51, 140));
        c.H = uint32_t(rng.range(6, 70));
        switch (i % 4) {
            case 0: c.img = randomImage(rng, c.W, c.H, int(rng.range(2, 8))); break;
            case 1: c.img = randomImage(rng, c.W, c.H, 256); break;
            default: c.img = sceneImage(rng, c.W, c.H, int(rng.range(3, 20)), int(rng.range(0, 6))); break;
        }
        c.P.delta = uint32_t(rng.range(1, 6));
        c.P.minArea = uint32_t(rng.range(0, 20));
        // Creation needs maxArea to be at least minArea + 2, as the bounds are exclusive and one
        // size must fit between them.
        c.P.maxArea = c.P.minArea + 2 + uint32_t(rng.range(0, c.W * c.H));
        c.P.maxVariation = rng.f32(0.05f, 2.0f);
        // A negative minimum switches the diversity test off, because the diversity itself is
        // never below 0.
        c.P.minDiversity = rng.f32(-0.5f, 0.9f);
        out.push_back(std::move(c));
    }
    return out;
}

TEST_F(Mser, EveryEntryEqualsTheReference) {
    Rng rng(36);
    for (const Case& c : cases(rng, 40)) {
        for (int f = 0; f < kFnCount; ++f) {
            // Besides the 8-connected entries this gives an 8-connected handle to orvMseru8 and
            // orvMserExtu8_v2, which must still extract with 4 neighbours. The Split entry refuses
            // such a handle and is kept out.
            Handle hd(c.W, c.H, c.P, isNN8(Fn(f)) || (f % 3 == 0 && f != kSplit));
            const uint32_t stride = rng.range(0, 1) ? 0 : c.W + uint32_t(rng.range(0, 70));
            const uint32_t offset = uint32_t(rng.range(0, 1) * 8 * rng.range(0, 3));
            checkAgainstReference(Fn(f), c.img, c.W, c.H, c.P, hd.h, stride, offset);
        }
    }
}

TEST_F(Mser, WorkerCountsDoNotChangeTheRegions) {
    Rng rng(3636);
    const auto cs = cases(rng, 6);
    // The reference does not depend on the worker count, so matching it at each count also shows
    // that the counts agree with each other.
    for (uint32_t workers : {1u, 2u, 4u, 7u, 16u}) {
        platform_set_workers(workers);
        for (const Case& c : cs)
            for (Fn f : {kExtV2, kExtNN8, kExtV3}) {
                Handle hd(c.W, c.H, c.P, isNN8(f));
                checkAgainstReference(f, c.img, c.W, c.H, c.P, hd.h, 0, 0);
            }
    }
}

// Photograph-like scenes at 320 x 240 (every default parameter of the
// OpenCV detector: delta 5, areas 60 .. 14400, variation 0.25, diversity 0.2).
TEST_F(Mser, ScenesEqualTheReference) {
    ORVT_NOT_UNDER_TSAN("large single-threaded reference");
    Rng rng(7);
    const uint32_t W = 320, H = 240;
    const Params P{5, 60, 14400, 0.25f, 0.2f};
    for (int i = 0; i < 3; ++i) {
        const auto img = sceneImage(rng, W, H, 40, 3);
        for (Fn f : {kExtV2, kExtNN8}) {
            Handle hd(W, H, P, isNN8(f));
            // Both entries give half of maxContours to each pass, so 8192 leaves room for 4096
            // regions per polarity.
            checkAgainstReference(f, img, W, H, P, hd.h, 0, 0, 8192);
        }
    }
}

// ---- union-find: reported regions of nested structures are extremal ----

// The connected component of {v <= level} (plus) containing pixel p, by a
// union-find over the pixels sorted by value.
std::vector<uint32_t> extremalRegion(const std::vector<uint8_t>& img, uint32_t W, uint32_t H, uint32_t p, int level,
                                     bool nn8) {
    std::vector<uint32_t> parent(img.size());
    std::iota(parent.begin(), parent.end(), 0u);
    // Finds the root and points the visited pixels straight at it, which keeps the recursion
    // shallow on later calls.
    std::function<uint32_t(uint32_t)> find = [&](uint32_t a) { return parent[a] == a ? a : parent[a] = find(parent[a]); };
    std::vector<uint32_t> order;
    for (uint32_t y = 1; y + 1 < H; ++y)
        for (uint32_t x = 1; x + 1 < W; ++x)
            if (img[y * W + x] <= level) order.push_back(y * W + x);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return img[a] < img[b]; });
    std::vector<uint8_t> in(img.size(), 0);
    // Pixels join in order of value and link only to neighbours already in. Frame pixels are never
    // put in, so they join nothing, and a neighbour index of an interior pixel cannot leave the
    // image.
    for (uint32_t q : order) {
        in[q] = 1;
        const int x = int(q % W), y = int(q / W);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if (!dx && !dy) continue;
                if (!nn8 && dx && dy) continue;
                const uint32_t r = uint32_t((y + dy) * int(W) + x + dx);
                if (in[r]) parent[find(r)] = find(q);
            }
    }
    // The result is in order of value, not of position, so the caller sorts it before comparing.
    // If p is brighter than level, it is in no set and the result is empty.
    std::vector<uint32_t> out;
    for (uint32_t q : order)
        if (find(q) == find(p)) out.push_back(q);
    return out;
}

TEST_F(Mser, NestedRegionsAreExtremalRegions) {
    Rng rng(99);
    uint32_t found = 0;
    for (int i = 0; i < 6; ++i) {
        const uint32_t W = 96, H = 64;
        // Square rings around the seed's corner (a structure the flood
        // enters from outside merges into the components it descended
        // through and is never tested), each a random step of 0 to 3 above
        // the one inside it.
        std::vector<uint8_t> img(W * H, 230);
        int ringValue[64];
        ringValue[0] = 10;
        // A step of 0 puts two rings on the same level; they then enter the component together,
        // and the history gets one node for both.
        for (int d = 1; d < 64; ++d) ringValue[d] = std::min(200, ringValue[d - 1] + int(rng.range(0, 3)));
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                const uint32_t d = std::max(x, y);
                if (d < 50) img[y * W + x] = uint8_t(ringValue[d]);
            }
        const Params P{1, 3, 5000, 2.0f, 0.05f};
        for (Fn f : {kV2, kNN8}) {
            Handle hd(W, H, P, isNN8(f));
            const Source s(img, W, H, 0, 0);
            const Outcome o = callFn(f, hd.h, s, W, H, 64);
            ASSERT_EQ(o.ret, 1);
            found += o.count;
            for (const Region& r : o.regions) {
                // The brightest pixel of a region gives the level it was closed at. The component
                // at that level around any of its pixels must be the same set, with nothing
                // missing and nothing extra.
                int level = 0;
                for (auto [x, y] : r.pts) level = std::max(level, int(img[y * W + x]));
                auto want = extremalRegion(img, W, H, r.pts[0].second * W + r.pts[0].first, level, isNN8(f));
                std::vector<uint32_t> got;
                for (auto [x, y] : r.pts) got.push_back(y * W + x);
                std::sort(got.begin(), got.end());
                std::sort(want.begin(), want.end());
                EXPECT_EQ(got, want) << kFnName[f];
            }
            checkAgainstReference(f, img, W, H, P, hd.h, 0, 0, 64);
        }
    }
    // Without this the test would pass on no regions at all, since the loop above would then check
    // nothing.
    EXPECT_GT(found, 6u);
}

// ---- capacities ----

TEST_F(Mser, RegionLimits) {
    Rng rng(5);
    const uint32_t W = 90, H = 60;
    const Params P{2, 3, 4000, 1.5f, 0.1f};
    const auto img = sceneImage(rng, W, H, 25, 2);
    for (int fi = 0; fi < kFnCount; ++fi) {
        const Fn f = Fn(fi);
        if (f == kSplit) continue;
        // The capacity is far above what the image can yield, so this run gives the true number of
        // regions.
        const Ref full = reference(img, W, H, P, isNN8(f), 1u << 20);
        const uint32_t total = uint32_t(full.minus.regions.size() + full.plus.regions.size());
        ASSERT_GT(total, 4u);
        Handle hd(W, H, P, isNN8(f));
        const Source s(img, W, H, 0, 0);
        // The per-pass limit that just fits both passes and the total, and
        // one region less.
        const uint32_t needPass = uint32_t(std::max(full.minus.regions.size(), full.plus.regions.size()));
        const uint32_t exact = std::max(needPass, total);
        for (uint32_t limit : {exact, exact - 1, 1u, 0u}) {
            // The entries that halve maxContours get 2 * limit + 1, which halves back to limit and
            // also covers the rounding down of an odd value. For the other two a limit of 0 would
            // be an invalid argument and is skipped.
            const uint32_t maxContours = (f == kMser || f == kV2) ? limit : 2 * limit + 1;
            if (!maxContours) continue;
            const Outcome o = callFn(f, hd.h, s, W, H, maxContours);
            EXPECT_TRUE(o.guardsIntact);
            if (limit == exact) {
                EXPECT_EQ(o.count, total) << kFnName[f];
                continue;
            }
            if (isNN8(f)) {
                // The passes keep the regions found first; the total is then checked.
                const Ref cut = reference(img, W, H, P, true, limit);
                const uint32_t t = uint32_t(cut.minus.regions.size() + cut.plus.regions.size());
                if (t <= limit) {
                    EXPECT_EQ(o.ret, 1);
                    EXPECT_TRUE(sameRegions(expected(cut, W, f), o, f));
                } else {
                    EXPECT_EQ(o.ret, 0);
                    EXPECT_EQ(o.count, 0u);
                }
            } else {
                // With 4 neighbours a pass over its limit fails the extraction as a whole; no
                // shortened list comes back.
                if (f != kMser && f != kExt) {
                    EXPECT_EQ(o.ret, 0) << kFnName[f] << " limit " << limit;
                }
                EXPECT_EQ(o.count, 0u) << kFnName[f] << " limit " << limit;
            }
        }
    }
}

// The messages of the two limits: a 4-connected pass that finds one region
// more than its limit, and both passes within it but more in all.
TEST_F(Mser, LimitMessages) {
    Rng rng(5);
    const uint32_t W = 90, H = 60;
    const Params P{2, 3, 4000, 1.5f, 0.1f};
    const auto img = sceneImage(rng, W, H, 25, 2);
    const Ref full = reference(img, W, H, P, false, 1u << 20);
    const uint32_t nM = uint32_t(full.minus.regions.size()), nP = uint32_t(full.plus.regions.size());
    ASSERT_GT(std::min(nM, nP), 1u);
    Handle hd(W, H, P, false);
    const Source s(img, W, H, 0, 0);
    {
        orvt::LogCapture log;
        // One less than the larger pass, so at least one of the two passes finds a region too
        // many.
        const Outcome o = callFn(kV2, hd.h, s, W, H, std::max(nM, nP) - 1);
        EXPECT_EQ(o.ret, 0);
        EXPECT_EQ(o.count, 0u);
        EXPECT_TRUE(log.has("ERROR: MSER_OutputComponent() failed.\n", 2)) << log.dump();
    }
    {
        orvt::LogCapture log;
        // Each pass fits by itself, but since both found more than one region their sum is above
        // the limit, and the check on the total has to refuse.
        const uint32_t limit = std::max(nM, nP);
        const Outcome o = callFn(kV2, hd.h, s, W, H, limit);
        EXPECT_EQ(o.ret, 0);
        EXPECT_EQ(o.count, 0u);
        EXPECT_TRUE(log.has("ERROR: " + std::to_string(nM + nP) + " contours extracted. Exceeds the maximum allowed number of " +
                            std::to_string(limit) + ".\n"))
            << log.dump();
    }
}

TEST_F(Mser, PointsArrayTooSmallWritesNoPoint) {
    Rng rng(6);
    const uint32_t W = 80, H = 50;
    const Params P{2, 3, 4000, 1.5f, 0.1f};
    const auto img = sceneImage(rng, W, H, 15, 2);
    for (Fn f : {kMser, kV2, kNN8}) {
        const Ref ref = reference(img, W, H, P, isNN8(f), 4096);
        uint64_t pts = 0;
        for (auto* p : {&ref.minus, &ref.plus})
            for (auto& r : p->regions) pts += r.pos.size();
        ASSERT_GT(pts, 0u);
        const uint32_t entries = uint32_t(pts * (f == kMser ? 2 : 1));
        Handle hd(W, H, P, isNN8(f));
        const Source s(img, W, H, 0, 0);
        const Outcome fit = callFn(f, hd.h, s, W, H, 4096, entries);
        EXPECT_TRUE(fit.guardsIntact);
        EXPECT_TRUE(sameRegions(expected(ref, W, f), fit, f));
        // One entry short of the exact size: the call has to report 0 regions, not the ones that
        // would still have fitted.
        const Outcome tight = callFn(f, hd.h, s, W, H, 4096, entries - 1);
        EXPECT_TRUE(tight.guardsIntact);
        EXPECT_EQ(tight.count, 0u);
        if (f != kMser) {
            EXPECT_EQ(tight.ret, 0);
        }
    }
}

// ---- handles across image sizes ----

TEST_F(Mser, SmallerImagesAdaptTheHandleForOneCall) {
    Rng rng(8);
    const Params P{3, 10, 10000, 0.5f, 0.2f};
    const uint32_t W = 100, H = 64;
    for (Fn f : {kExtV2, kExtNN8, kMser}) {
        Handle hd(W, H, P, isNN8(f));
        // The full size comes back after smaller ones, so limits adapted for one call and then
        // left in the handle would show up as wrong regions.
        for (auto [w, h] : {std::pair{98u, 62u}, {100u, 64u}, {40u, 30u}, {100u, 20u}, {3u, 3u}, {100u, 64u}}) {
            const auto img = sceneImage(rng, w, h, 10, 2);
            Params Pa = P;
            // The area limit shrinks with the image: for 98 x 62 it is 10000 / 6400 * 98 * 62 =
            // 9493.75, cut to 9493. The order of the float operations matters, as another rounding
            // could move the cut by one.
            if (w != W || h != H) Pa.maxArea = uint32_t(float(P.maxArea) / float(W * H) * float(w) * float(h));
            // Unaligned and aligned (used in place) sources alternate.
            checkAgainstReference(f, img, w, h, Pa, hd.h, w % 2 ? 0 : ((w + 31) & ~31u), 0);
        }
        // Larger than the handle in either dimension: refused, counts 0.
        for (auto [w, h] : {std::pair{101u, 64u}, {120u, 30u}, {50u, 65u}, {2u, 10u}}) {
            // 120 x 30 has fewer pixels than the handle allows for but is too wide, so the sides
            // count and not the area. 2 x 10 fits inside the handle, yet has no interior column.
            const auto img = sceneImage(rng, w, h, 4, 1);
            const Source s(img, w, h, 0, 0);
            const Outcome o = callFn(f, hd.h, s, w, h, 64);
            if (f != kMser) {
                EXPECT_EQ(o.ret, 0);
            }
            EXPECT_EQ(o.count, 0u);
        }
    }
}

TEST_F(Mser, ImageUsedInPlaceOrCopied) {
    Rng rng(9);
    const Params P{2, 5, 3000, 0.5f, 0.2f};
    const uint32_t W = 96, H = 40;
    Handle hd(W, H, P, false);
    const auto img = sceneImage(rng, W, H, 10, 3);
    // Stride 0 with a 32-byte aligned source and a width that is a multiple
    // of 32: used in place (no copy buffer is allocated).
    const int64_t before = platform_heap_live_blocks();
    checkAgainstReference(kV2, img, W, H, P, hd.h, 0, 0);
    const int64_t inPlace = platform_heap_live_blocks();
    // The source now starts 8 bytes past an aligned address, so it has to be copied.
    checkAgainstReference(kV2, img, W, H, P, hd.h, 0, 8);
    EXPECT_EQ(platform_heap_live_blocks(), inPlace + 1);  // the copy buffer, held by the handle
    (void)before;
}

// ---- refusals ----

TEST_F(Mser, RefusedAllocationsFailCleanly) {
    Rng rng(10);
    const Params P{2, 5, 3000, 0.5f, 0.2f};
    const uint32_t W = 64, H = 32;
    const auto img = sceneImage(rng, W, H, 8, 2);
    // Creation: each allocation refused in turn.
    for (int nn8 = 0; nn8 < 2; ++nn8)
        for (uint32_t nth = 1; nth <= 12; ++nth) {
            // A marker that is no real handle: a refused creation must leave the caller's pointer
            // as it was, which a null start value could not show.
            orvMserHandle* h = reinterpret_cast<orvMserHandle*>(uintptr_t(0x1234));
            const int64_t live = platform_heap_live_blocks();
            platform_heap_refuse_nth(nth);
            const int r = nn8 ? orvMserNN8Init(W, H, 2, 5, 3000, 0.5f, 0.2f, &h)
                              : orvMserInit(W, H, 2, 5, 3000, 0.5f, 0.2f, &h);
            platform_heap_refuse_nth(0);
            // Once nth is past the number of allocations nothing is refused and creation succeeds,
            // so the handle has to be released here. On failure the block count must be back where
            // it was.
            if (r) {
                orvMserRelease(h);
            } else {
                EXPECT_EQ(h, reinterpret_cast<orvMserHandle*>(uintptr_t(0x1234)));
                EXPECT_EQ(platform_heap_live_blocks(), live);
            }
        }
    // Extraction: each allocation of the call refused in turn.
    for (Fn f : {kExtV2, kExtV3, kSplit, kNN8, kMser}) {
        for (uint32_t nth = 1; nth <= 8; ++nth) {
            // A new handle for each round, because buffers kept by a handle from an earlier call
            // would not be allocated again. The offset of 8 adds the image copy to the allocations
            // that can be refused.
            Handle hd(W, H, P, isNN8(f));
            const Source s(img, W, H, 0, 8);
            platform_heap_refuse_nth(nth);
            const Outcome o = callFn(f, hd.h, s, W, H, 64);
            platform_heap_refuse_nth(0);
            EXPECT_TRUE(o.guardsIntact);
            if (o.ret == 0 || (f == kMser && o.count == 0)) {
                EXPECT_EQ(o.count, 0u) << kFnName[f] << " " << nth;
            }
            // The handle stays usable.
            checkAgainstReference(f, img, W, H, P, hd.h, 0, 8);
        }
    }
}

TEST_F(Mser, RefusedSubmissions) {
    Rng rng(11);
    const Params P{2, 5, 3000, 1.0f, 0.1f};
    const uint32_t W = 80, H = 40;
    const auto img = sceneImage(rng, W, H, 12, 2);
    for (Fn f : {kExtV2, kExtNN8, kExtV3, kSplit}) {
        Handle hd(W, H, P, isNN8(f));
        const Source s(img, W, H, 0, 0);
        {
            // The pass job refused: the extraction fails.
            orvt::LogCapture log;
            // The first submission of the call is the pass job; the setting is cleared right after
            // the call so that it cannot reach the next one.
            platform_refuse_submit(1);
            const Outcome o = callFn(f, hd.h, s, W, H, 256);
            platform_refuse_submit(0);
            EXPECT_EQ(o.ret, 0);
            EXPECT_EQ(o.count, 0u);
            EXPECT_TRUE(log.has("ERROR: couldn't submit MSER job! retval"));
        }
        // An output job refused: the caller runs it and the rest, the output is whole.
        for (uint32_t nth : {2u, 3u, 9u}) {
            platform_refuse_submit(nth);
            // 128 is half of the 256 passed below, since these four entries split maxContours
            // between the passes.
            const Ref ref = reference(img, W, H, P, isNN8(f), 128);
            const Outcome o = callFn(f, hd.h, s, W, H, 256);
            platform_refuse_submit(0);
            EXPECT_EQ(o.ret, 1);
            EXPECT_TRUE(sameRegions(expected(ref, W, f), o, f)) << nth;
        }
    }
}

// ---- creation and arguments ----

TEST_F(Mser, CreationLimits) {
    struct C {
        uint32_t w, h, delta, minArea, maxArea;
        float maxVar, minDiv;
        int ok;
    };
    // Mostly pairs on either side of a limit. The interior of 100 x 10 is 98 * 8 = 784 pixels, and
    // minArea has to be below it. maxArea 7 is the smallest for minArea 5. A negative diversity is
    // allowed, NaN is not. In the last two rows the size would look valid if cut to 16 bits (65636
    // becomes 100), so the check must see the full value.
    const C table[] = {
        {51, 6, 2, 5, 100, 0.5f, 0.2f, 1},   {50, 6, 2, 5, 100, 0.5f, 0.2f, 0},
        {51, 5, 2, 5, 100, 0.5f, 0.2f, 0},   {8129, 6, 2, 5, 100, 0.5f, 0.2f, 1},
        {8161, 6, 2, 5, 100, 0.5f, 0.2f, 0}, {100, 10, 0, 5, 100, 0.5f, 0.2f, 0},
        {100, 10, 256, 5, 100, 0.5f, 0.2f, 0}, {100, 10, 1, 5, 100, 0.5f, 0.2f, 1},
        {100, 10, 255, 5, 100, 0.5f, 0.2f, 1}, {100, 10, 2, 98 * 8, 2000, 0.5f, 0.2f, 0},
        {100, 10, 2, 98 * 8 - 1, 2000, 0.5f, 0.2f, 1}, {100, 10, 2, 5, 6, 0.5f, 0.2f, 0},
        {100, 10, 2, 5, 7, 0.5f, 0.2f, 1},   {100, 10, 2, 0, 1, 0.5f, 0.2f, 0},
        {100, 10, 2, 5, 100, 0.0f, 0.2f, 0}, {100, 10, 2, 5, 100, 0.5f, 256.0f, 0},
        {100, 10, 2, 5, 100, 0.5f, 255.9f, 1}, {100, 10, 2, 5, 100, 0.5f, -3.0f, 1},
        {100, 10, 2, 5, 100, NAN, 0.2f, 0},  {100, 10, 2, 5, 100, 0.5f, NAN, 0},
        {65536 + 100, 10, 2, 5, 100, 0.5f, 0.2f, 0}, {100, 65536 + 10, 2, 5, 100, 0.5f, 0.2f, 0},
    };
    for (const C& c : table)
        for (int nn8 = 0; nn8 < 2; ++nn8) {
            orvMserHandle* h = nullptr;
            const int r = nn8 ? orvMserNN8Init(c.w, c.h, c.delta, c.minArea, c.maxArea, c.maxVar, c.minDiv, &h)
                              : orvMserInit(c.w, c.h, c.delta, c.minArea, c.maxArea, c.maxVar, c.minDiv, &h);
            EXPECT_EQ(r, c.ok) << c.w << "x" << c.h << " delta " << c.delta << " areas " << c.minArea << ".."
                               << c.maxArea;
            // A refused creation has to leave the pointer null; the release that follows then also
            // covers a null handle.
            EXPECT_EQ(h != nullptr, c.ok == 1);
            orvMserRelease(h);
        }
    {
        orvt::LogCapture log;
        orvMserHandle* h = nullptr;
        EXPECT_EQ(orvMserInit(50, 6, 2, 5, 100, 0.5f, 0.2f, &h), 0);
        EXPECT_TRUE(log.has("ERROR: image width must be greater than 50 for MSER.\n"));
        EXPECT_TRUE(log.has("Failed to initialize MSER handle!\n"));
        EXPECT_EQ(orvMserInit(60, 5, 2, 5, 100, 0.5f, 0.2f, &h), 0);
        EXPECT_TRUE(log.has("ERROR: image height must be greater than 5 for MSER.\n"));
        EXPECT_EQ(orvMserInit(60, 10, 2, 5, 100, 0.5f, 0.2f, nullptr), 0);
        orvMserRelease(nullptr);
    }
}

TEST_F(Mser, ArgumentChecksAndHandleKinds) {
    const Params P;
    Handle four(64, 32, P, false), eight(64, 32, P, true);
    std::vector<uint8_t> img(64 * 32, 100);
    const Source s(img, 64, 32, 0, 0);
    // One buffer is shared out between the output arrays by offsets. The alignment matters,
    // because cnt4 one word in must be a multiple of 4 and not of 8.
    alignas(8) uint32_t buf[1024];
    alignas(8) mserRect rects[16];
    uint32_t* cnt = buf;
    // numContours at a multiple of 4 that is not one of 8: accepted by
    // orvMseru8, refused by orvMserNN8u8.
    uint32_t* cnt4 = buf + 1;
    // 77 marks the count: after the call 0 means that it was written, and 77 that the arguments
    // were refused before any output.
    cnt4[0] = 77;
    orvMseru8(four.h, s.p, 64, 32, 0, 8, cnt4, buf + 8, 512, buf + 512);
    EXPECT_EQ(cnt4[0], 0u);
    cnt4[0] = 77;
    EXPECT_EQ(orvMserNN8u8(eight.h, s.p, 64, 32, 0, 8, cnt4, rects, buf + 8, 512, buf + 512), 0);
    EXPECT_EQ(cnt4[0], 77u);
    // An 8-connected function with a 4-connected handle: 0, the count untouched.
    cnt[0] = 77;
    EXPECT_EQ(orvMserNN8u8(four.h, s.p, 64, 32, 0, 8, cnt, rects, buf + 8, 512, buf + 512), 0);
    EXPECT_EQ(cnt[0], 77u);
    // A 4-connected function with an 8-connected handle works.
    EXPECT_EQ(orvMseru8_v2(eight.h, s.p, 64, 32, 0, 8, cnt, rects, buf + 8, 512, buf + 512), 1);
    EXPECT_EQ(cnt[0], 0u);
    // Nulls, zero sizes, short strides.
    EXPECT_EQ(orvMseru8_v2(nullptr, s.p, 64, 32, 0, 8, cnt, rects, buf + 8, 512, buf + 512), 0);
    // In turn: room for 0 regions, a stride one byte below the width, and a source at an odd
    // address with an odd stride.
    EXPECT_EQ(orvMseru8_v2(four.h, s.p, 64, 32, 0, 0, cnt, rects, buf + 8, 512, buf + 512), 0);
    EXPECT_EQ(orvMseru8_v2(four.h, s.p, 64, 32, 63, 8, cnt, rects, buf + 8, 512, buf + 512), 0);
    EXPECT_EQ(orvMseru8_v2(four.h, s.p + 1, 64, 32, 65, 8, cnt, rects, buf + 8, 512, buf + 512), 0);
    // The path size must be 4 * width * height exactly.
    std::vector<uint16_t> path(4 * 64 * 32);
    alignas(8) int8_t pol[16];
    // One element short is refused, and the exact size in the next call is accepted with the
    // arguments otherwise the same.
    EXPECT_EQ(orvMserExtu8_v3(four.h, s.p, 64, 32, 0, 8, cnt, rects, buf + 16, buf + 32, 4 * 64 * 32 - 1,
                              path.data(), buf + 48, pol, buf + 64, buf + 80),
              0);
    EXPECT_EQ(orvMserExtu8_v3(four.h, s.p, 64, 32, 0, 8, cnt, rects, buf + 16, buf + 32, 4 * 64 * 32, path.data(),
                              buf + 48, pol, buf + 64, buf + 80),
              1);
    // The Split form refuses an 8-connected handle.
    EXPECT_EQ(orvMserSplitExtu8(eight.h, s.p, 64, 32, 0, 8, buf + 512, buf + 768, 4, buf + 2, buf + 16, rects,
                                buf + 32, buf + 48, buf + 64, buf + 4, buf + 80, rects + 8, buf + 96, buf + 112,
                                buf + 128),
              0);
}

// ---- OpenCV's detector: a sanity peer ----

#if ORVIK_HAVE_OPENCV
// OpenCV's MSER shares the component-tree family but not the stability
// capture, the frame or the order (here a region is reported only when its
// component grows, never when it merges): the test reports how many of the
// regions here OpenCV also finds (overlap above one half) and asserts
// nothing about the sets.
TEST_F(Mser, OpenCvSanityReport) {
    ORVT_NOT_UNDER_TSAN("OpenCV's detector");
    Rng rng(12);
    const uint32_t W = 320, H = 240;
    const Params P{5, 60, 14400, 0.25f, 0.2f};
    for (int i = 0; i < 3; ++i) {
        const auto img = sceneImage(rng, W, H, 40, 3);
        Handle hd(W, H, P, false);
        const Source s(img, W, H, 0, 0);
        // The points array is given a size of about 2 million entries, as nested regions in a 320
        // x 240 scene repeat many pixels.
        const Outcome o = callFn(kV2, hd.h, s, W, H, 8192, 1u << 21);
        ASSERT_EQ(o.ret, 1);
        cv::Mat m(int(H), int(W), CV_8U, const_cast<uint8_t*>(img.data()));
        auto mser = cv::MSER::create(int(P.delta), int(P.minArea), int(P.maxArea), P.maxVariation, P.minDiversity);
        std::vector<std::vector<cv::Point>> regions;
        std::vector<cv::Rect> boxes;
        mser->detectRegions(m, regions, boxes);
        std::vector<std::vector<uint32_t>> cvSets;
        for (auto& r : regions) {
            std::vector<uint32_t> v;
            for (auto& q : r) v.push_back(uint32_t(q.y) * W + uint32_t(q.x));
            // set_intersection needs both lists sorted, and dropping duplicates keeps the sizes
            // used for the overlap honest.
            std::sort(v.begin(), v.end());
            v.erase(std::unique(v.begin(), v.end()), v.end());
            cvSets.push_back(std::move(v));
        }
        uint32_t matched = 0;
        for (const Region& r : o.regions) {
            std::vector<uint32_t> v;
            for (auto [x, y] : r.pts) v.push_back(y * W + x);
            std::sort(v.begin(), v.end());
            for (auto& c : cvSets) {
                std::vector<uint32_t> inter;
                std::set_intersection(v.begin(), v.end(), c.begin(), c.end(), std::back_inserter(inter));
                // More than half of the larger set must be shared: sets of 60 and 100 pixels match
                // from 51 common ones. Leaving the loop at the first match counts a region once,
                // though several may match the same OpenCV region.
                if (2 * inter.size() > std::max(v.size(), c.size())) {
                    ++matched;
                    break;
                }
            }
        }
        std::printf("scene %d: %u regions here, %zu from OpenCV, %u of these found by both\n", i, o.count,
                    regions.size(), matched);
    }
}
#endif

}  // namespace

