// Contour finding: the preprocessing step, the raster scan, border
// following and the hierarchy of the four retrieval modes.
#include <cstddef>
#include <cstring>

#include "shape/contour/contour.h"
#include "orv_check.h"
#include "orv_log.h"

// Finds the borders of the non-zero areas of a byte image and writes their points, and in most
// modes their nesting, to arrays of the caller. The public calls pack their arguments for
// findContours, which checks them, clears the image's rim and binarises the rest, then runs the
// scan. The scan goes row by row and hands each new border to follow, which stores the points and
// writes labels into the image itself. Those labels steer the rest of the scan, so the source is
// overwritten and the order of the steps matters.
ORV_LOG_FILE("orvikContourZ");

namespace orv {
namespace {

// External takes outer borders that are not inside another area, List takes all borders without
// relations, Ccomp puts holes under their outer border in two levels, and Tree keeps the full
// nesting.
enum class Mode { External, List, Ccomp, Tree };

// Labels 2 + index stay within a signed byte.
constexpr uint32_t kMaxLabelledContours = 126;

// Steps for the eight directions, with y growing downwards: 0 is east, 2 north, 4 west and 6
// south, so rising numbers turn counter-clockwise on the image. The opposite of d is d ^ 4. The
// order must match base in scan.
constexpr int8_t kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int8_t kDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// The caller's arrays together with the fill state that scan and follow share. The arrays with an
// entry per contour need room for maxContours of them.
struct Outputs {
    uint32_t maxContours;
    uint32_t* holeFlag;  // Ccomp, Tree
    uint32_t* numPoints;
    uint32_t** starts;
    uint32_t* buffer;
    uint32_t bufferSize;             // u32 words
    orvContourHierarchy* hierarchy;  // External, Ccomp, Tree
    uint32_t pos = 0;                // words stored
    uint32_t count = 0;              // contours completed
};

// Follows the border starting at p0 = (x, y) in start direction d0 and
// labels it with +-nbd; false when the point buffer cannot take a point.
bool follow(uint8_t* p0, uint32_t x, uint32_t y, unsigned d0, int8_t nbd, const ptrdiff_t* off, Outputs& o,
            uint32_t idx) {
    uint32_t n = 0;
    auto store = [&](uint32_t px, uint32_t py) {
        // A point takes two words. pos does not pass bufferSize, so the subtraction cannot wrap.
        if (o.bufferSize - o.pos < 2) return false;
        o.buffer[o.pos] = px;
        o.buffer[o.pos + 1] = py;
        o.pos += 2;
        // Written with each point, so the count is right as soon as the border closes.
        o.numPoints[idx] = ++n;
        return true;
    };
    const uint8_t neg = static_cast<uint8_t>(-nbd), pos = static_cast<uint8_t>(nbd);
    // Clockwise from d0 - 1 to d0 - 7 for the first neighbour.
    unsigned d = 8;
    // d0 itself is skipped, as the scan has found background there. An outer border (d0 = 4) is
    // searched from north-west over north and east round to south-west.
    for (unsigned k = 1; k <= 7; ++k) {
        const unsigned dir = (d0 + 8 - k) & 7;
        if (p0[off[dir]]) {
            d = dir;
            break;
        }
    }
    // A lone pixel has no neighbour to walk to; it becomes a one-point contour. Its negative label
    // says that its east side is background.
    if (d == 8) {
        *p0 = neg;
        return store(x, y);
    }
    // The walk below runs the other way round, so this neighbour is the last pixel it visits
    // before it is back at the start.
    const uint8_t* p1 = p0 + off[d];
    uint8_t* c = p0;
    unsigned b = d;
    for (;;) {
        // Counter-clockwise from b + 1; at b + 8 lies the pixel we came from.
        unsigned k = b + 1;
        while (!c[off[k]]) ++k;
        uint8_t* next = c + off[k];
        // Index 8 is east again after one turn, so k > 8 means east was passed over as zero. The
        // negative label wins over an earlier one and keeps the scan from starting a hole border
        // here, while a positive label is given just to pixels not yet labelled.
        if (k > 8)  // the east neighbour was examined and is background
            *c = neg;
        else if (*c == 1)
            *c = pos;
        if (!store(x, y)) return false;
        // Both conditions are needed, since a thin shape may pass its start pixel more than once.
        // For two pixels side by side, the walk stores the left one, then the right one, whose
        // next is the start, and ends with two points labelled nbd and -nbd.
        if (c == p1 && next == p0) return true;
        k &= 7;
        x += kDx[k];
        y += kDy[k];
        c = next;
        // Seen from the next pixel, the one just left lies in the opposite direction.
        b = k ^ 4;
    }
}

// Links idx at the end of its parent's children, so siblings stay in the order the scan found
// them. Contours without a parent form one chain that starts at contour 0.
void appendChild(orvContourHierarchy* h, int32_t parent, int32_t idx) {
    int32_t at;
    if (parent < 0) {
        if (idx == 0) return;
        at = 0;
    } else {
        at = h[parent].firstChild;
        if (at < 0) {
            h[parent].firstChild = idx;
            h[idx].prev = -1;
            return;
        }
    }
    while (h[at].next >= 0) at = h[at].next;
    h[at].next = idx;
    h[idx].prev = at;
}

// The raster scan of a preprocessed image.
template <Mode M>
void scan(uint8_t* src, uint32_t w, uint32_t h, uint32_t stride, Outputs& o) {
    constexpr bool kLabelled = M == Mode::Ccomp || M == Mode::Tree;
    const ptrdiff_t s = static_cast<ptrdiff_t>(stride);
    const ptrdiff_t base[8] = {1, 1 - s, -s, -1 - s, -1, s - 1, s, s + 1};
    ptrdiff_t off[16];
    // The eight offsets are stored twice, so follow can count on from b + 1 to b + 8 without
    // wrapping the index.
    for (int i = 0; i < 16; ++i) off[i] = base[i & 7];

    // A row is scanned in segments: the columns where a pixel differs from
    // its left neighbour, as bits, are the only ones that can start a
    // border; after a border is followed (which may relabel pixels of the
    // row to the right) the segment's bits are formed again.
    constexpr uint32_t kSegment = 2048;
    // The 8 extra bytes leave room for the 64-bit loads in next, which may begin at any of the
    // last bytes in use.
    uint8_t bits[kSegment / 8 + 8];
    // The first and last rows are zero after preprocessing, so the neighbours of a non-zero pixel
    // stay inside the image.
    for (uint32_t y = 1; y + 1 < h; ++y) {
        uint8_t* row = src + size_t(y) * stride;
        int32_t inside = 0;  // External: the last non-zero value met on the row
        uint8_t last = 0;    // Ccomp, Tree: the last border label met on the row
        // Starts at column 1 because each pixel is compared with its left neighbour. inside and
        // last live outside this loop and so carry over from one segment to the next.
        for (uint32_t seg = 1; seg < w; seg += kSegment) {
            const uint32_t end = w - seg > kSegment ? seg + kSegment : w;
            contourChangeBits(row, seg, end, bits);
            // The first change at or after column x, or end.
            const uint32_t n = end - seg;
            const auto next = [&](uint32_t x) {
                // Loads start on a whole byte, and bits before x are masked off. For x - seg = 13,
                // base is 8 and the lowest 5 bits are dropped; later rounds start at from = base
                // and drop none. Bits at or past n are removed as well.
                for (uint32_t base = (x - seg) & ~7u, from = x - seg; base < n; base += 64, from = base) {
                    uint64_t word;
                    std::memcpy(&word, bits + base / 8, 8);
                    if (n - base < 64) word &= (1ull << (n - base)) - 1;
                    word &= ~0ull << (from - base);
                    if (word) return seg + base + uint32_t(__builtin_ctzll(word));
                }
                return end;
            };
            for (uint32_t x = next(seg); x < end; x = next(x + 1)) {
                // Read as signed, so a label that marks background on its east side comes out
                // negative.
                const int8_t p = static_cast<int8_t>(row[x - 1]);
                const int8_t c = static_cast<int8_t>(row[x]);
                bool hole = false;
                // In External mode a 1 after a 0 is ignored while the last non-zero value was
                // positive, as it then lies within an area already entered. In a row of 2 0 1 0 -2
                // 0 1, the first 1 is skipped, and the second starts a contour because -2 closed
                // the area.
                if (p == 0 && c == 1 && !(M == Mode::External && inside > 0)) {
                } else if (M != Mode::External && p > 0 && c == 0) {
                    hole = true;
                    if (kLabelled && p > 1) last = static_cast<uint8_t>(p);
                } else {
                    if (M == Mode::External && c != 0) inside = c;
                    // The unsigned compare takes in negative labels too, as they are 128 or more
                    // as bytes. The plain value 1 carries no border and leaves last alone.
                    if (kLabelled && static_cast<uint8_t>(c) >= 2) last = static_cast<uint8_t>(c);
                    continue;
                }
                // With the table full the scan stops, and the contours found so far are kept.
                if (o.count >= o.maxContours) return;
                const uint32_t idx = o.count;
                o.starts[idx] = o.buffer + o.pos;
                o.numPoints[idx] = 0;
                if (M == Mode::External) {
                    o.hierarchy[idx] = {-1, idx ? int32_t(idx - 1) : -1, -1, -1};
                    if (idx) o.hierarchy[idx - 1].next = int32_t(idx);
                }
                if (kLabelled) {
                    int32_t parent = -1;
                    if (last) {
                        const int32_t label = static_cast<int8_t>(last);
                        // Turns the label back into the contour's index: 0xFD reads as -3, so b is
                        // 1.
                        const int32_t b = (label < 0 ? -label : label) - 2;
                        const bool bHole = o.holeFlag[b] != 0;
                        if (M == Mode::Ccomp)
                            parent = !hole ? -1 : bHole ? o.hierarchy[b].parent : b;
                        else
                            parent = hole == bHole ? o.hierarchy[b].parent : b;
                    }
                    o.hierarchy[idx] = {-1, -1, -1, parent};
                    o.holeFlag[idx] = hole ? 1 : 0;
                    appendChild(o.hierarchy, parent, int32_t(idx));
                }
                // Ccomp and Tree need a label of their own per contour to find parents; the limit
                // of 126 makes the largest 2 + 125 = 127. The other modes use just the sign, so 2
                // serves for all their contours.
                const int8_t nbd = kLabelled ? static_cast<int8_t>(2 + idx) : 2;
                // A hole border starts on the non-zero pixel left of the gap and has its
                // background to the east, hence x - 1 and direction 0.
                uint8_t* start = hole ? row + x - 1 : row + x;
                // If the point buffer runs out, the scan ends before count is raised, so the
                // unfinished contour is not counted.
                if (!follow(start, hole ? x - 1 : x, y, hole ? 0 : 4, nbd, off, o, idx)) return;
                ++o.count;
                // Following has relabelled the start pixel, so the state must be read again. A
                // lone pixel now holds -2, which tells External that the area is already closed.
                if (M == Mode::External) inside = static_cast<int8_t>(*start);
                if (kLabelled) last = *start;
                // Labels written further right create new changes: a run of 1 1 1 may now be 2 2
                // -2, and the step to -2 has to be seen to update the state.
                contourChangeBits(row, seg, end, bits);
            }
        }
    }
}

// Passed by value, so findContours can fill in a default stride without touching the caller's
// data.
struct FindArgs {
    const char* name;
    uint8_t* src;
    uint32_t w, h, stride, maxContours;
    uint32_t* numContours;
    uint32_t* holeFlag;
    uint32_t* numPoints;
    uint32_t** starts;
    uint32_t* buffer;
    uint32_t bufferSize;
    orvContourHierarchy* hierarchy;
    void* handle;
};

template <Mode M>
void findContours(FindArgs a) {
    constexpr bool kLabelled = M == Mode::Ccomp || M == Mode::Tree;
    // A stride of 0 means tightly packed rows. It has to be settled before it is compared with the
    // handle's stride.
    if (!a.stride) a.stride = a.w;
    ORV_CHECK(a.stride >= a.w, a.name);
    ORV_CHECK(a.h != 0, a.name);
    ORV_CHECK(a.w != 0, a.name);
    ORV_CHECK(a.src != nullptr, a.name);
    ORV_CHECK(a.numContours != nullptr, a.name);
    if (kLabelled) ORV_CHECK(a.holeFlag != nullptr, a.name);
    ORV_CHECK(a.numPoints != nullptr, a.name);
    ORV_CHECK(a.starts != nullptr, a.name);
    ORV_CHECK(a.buffer != nullptr, a.name);
    if (M != Mode::List) ORV_CHECK(a.hierarchy != nullptr, a.name);
    ORV_CHECK(a.handle != nullptr, a.name);
    if (kLabelled) ORV_CHECK(a.maxContours <= kMaxLabelledContours, a.name);
    // A handle made for another stride would step outside the rows.
    ORV_CHECK(static_cast<const ContourHandle*>(a.handle)->stride == a.stride, a.name);

    // Must come before the scan, which relies on a zero rim and on 1 as the mark of an unvisited
    // pixel.
    Contour_preprocessu8(a.src, static_cast<int32_t>(a.w), a.h, a.stride);
    Outputs o{a.maxContours, a.holeFlag, a.numPoints, a.starts, a.buffer, a.bufferSize, a.hierarchy};
    // Smaller images have no row or column to scan and report 0 contours.
    if (a.h >= 3 && a.w >= 2) scan<M>(a.src, a.w, a.h, a.stride, o);
    *a.numContours = o.count;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// Works in place and clears the outermost pixels, so shapes touching the image's edge lose that
// part and follow needs no bounds checks.
ORVIK_API void Contour_preprocessu8(uint8_t* src, int32_t srcWidth, uint32_t srcHeight, uint32_t srcStride) {
    if (srcWidth <= 0 || !srcHeight) return;
    const size_t w = static_cast<size_t>(srcWidth);
    std::memset(src, 0, w);
    for (uint32_t y = 1; y + 1 < srcHeight; ++y) {
        uint8_t* row = src + size_t(y) * srcStride;
        // A row of one or two pixels is all rim, so nothing is left to binarise.
        if (w > 2) contourBinariseRow(row + 1, w - 2);
        row[0] = 0;
        row[w - 1] = 0;
    }
    // With a single row the first memset has already done this.
    if (srcHeight > 1) std::memset(src + size_t(srcHeight - 1) * srcStride, 0, w);
}

ORVIK_API void orvFindContoursExternalu8(uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                         uint32_t maxNumContours, uint32_t* numContours, uint32_t* numContourPoints,
                                         uint32_t** contourStartPoints, uint32_t* pointBuffer,
                                         uint32_t pointBufferSize, orvContourHierarchy* hierarchy,
                                         void* contourHandle) {
    static const char kName[] = "orvFindContoursExternalu8";
    ORV_LOG_RT(1,
               "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, maxNumContours=%d, numContours=%p, "
               "numContourPoints=%p, contourStartPoints=%p",
               kName, (void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (int)maxNumContours,
               (void*)numContours, (void*)numContourPoints, (void*)contourStartPoints);
    ORV_LOG_RT(1, "%s:pointBuffer=%p, pointBufferSize=%d, hierarchy=%p, contourHandle=%p", kName, (void*)pointBuffer,
               (int)pointBufferSize, (void*)hierarchy, contourHandle);
    // No hole flags are passed, since this mode follows outer borders only; its hierarchy is a
    // plain chain of next and prev.
    findContours<Mode::External>({kName, src, srcWidth, srcHeight, srcStride, maxNumContours, numContours, nullptr,
                                  numContourPoints, contourStartPoints, pointBuffer, pointBufferSize, hierarchy,
                                  contourHandle});
}

ORVIK_API void orvFindContoursListu8(uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     uint32_t maxNumContours, uint32_t* numContours, uint32_t* numContourPoints,
                                     uint32_t** contourStartPoints, uint32_t* pointBuffer, uint32_t pointBufferSize,
                                     void* contourHandle) {
    static const char kName[] = "orvFindContoursListu8";
    ORV_LOG_RT(1,
               "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, maxNumContours=%d, numContours=%p, "
               "numContourPoints=%p, contourStartPoints=%p",
               kName, (void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (int)maxNumContours,
               (void*)numContours, (void*)numContourPoints, (void*)contourStartPoints);
    ORV_LOG_RT(1, "%s:pointBuffer=%p, pointBufferSize=%d, contourHandle=%p", kName, (void*)pointBuffer,
               (int)pointBufferSize, contourHandle);
    // Outer and hole borders come back together in scan order, with nothing to tell them apart, so
    // neither flags nor hierarchy are asked for.
    findContours<Mode::List>({kName, src, srcWidth, srcHeight, srcStride, maxNumContours, numContours, nullptr,
                              numContourPoints, contourStartPoints, pointBuffer, pointBufferSize, nullptr,
                              contourHandle});
}

}  // extern "C"

namespace orv {
namespace {

// The two levelled modes share their entry's traces.
template <Mode M>
void findLevelled(const char* name, uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                  uint32_t maxNumContours, uint32_t* numContours, uint32_t* holeFlag, uint32_t* numContourPoints,
                  uint32_t** contourStartPoints, uint32_t* pointBuffer, uint32_t pointBufferSize,
                  orvContourHierarchy* hierarchy, void* contourHandle) {
    ORV_LOG_RT(1,
               "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, maxNumContours=%d, numContours=%p, "
               "holeFlag=%p, numContourPoints=%p",
               name, (void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (int)maxNumContours,
               (void*)numContours, (void*)holeFlag, (void*)numContourPoints);
    ORV_LOG_RT(1, "%s:contourStartPoints=%p, pointBuffer=%p, pointBufferSize=%d, hierarchy=%p, contourHandle=%p",
               name, (void*)contourStartPoints, (void*)pointBuffer, (int)pointBufferSize, (void*)hierarchy,
               contourHandle);
    // The mode is settled at compile time, so the two callers differ just in how scan picks a
    // parent.
    findContours<M>({name, src, srcWidth, srcHeight, srcStride, maxNumContours, numContours, holeFlag,
                     numContourPoints, contourStartPoints, pointBuffer, pointBufferSize, hierarchy, contourHandle});
}

}  // namespace
}  // namespace orv

extern "C" {

ORVIK_API void orvFindContoursCcompu8(uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                      uint32_t maxNumContours, uint32_t* numContours, uint32_t* holeFlag,
                                      uint32_t* numContourPoints, uint32_t** contourStartPoints,
                                      uint32_t* pointBuffer, uint32_t pointBufferSize,
                                      orvContourHierarchy* hierarchy, void* contourHandle) {
    findLevelled<Mode::Ccomp>("orvFindContoursCcompu8", src, srcWidth, srcHeight, srcStride, maxNumContours,
                              numContours, holeFlag, numContourPoints, contourStartPoints, pointBuffer,
                              pointBufferSize, hierarchy, contourHandle);
}

ORVIK_API void orvFindContoursTreeu8(uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     uint32_t maxNumContours, uint32_t* numContours, uint32_t* holeFlag,
                                     uint32_t* numContourPoints, uint32_t** contourStartPoints,
                                     uint32_t* pointBuffer, uint32_t pointBufferSize, orvContourHierarchy* hierarchy,
                                     void* contourHandle) {
    findLevelled<Mode::Tree>("orvFindContoursTreeu8", src, srcWidth, srcHeight, srcStride, maxNumContours,
                             numContours, holeFlag, numContourPoints, contourStartPoints, pointBuffer,
                             pointBufferSize, hierarchy, contourHandle);
}

}  // extern "C"
