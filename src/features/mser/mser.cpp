// MSER entries: the context's creation and release, the binding of an image
// to it (with the handle's temporary adaptation to a smaller image), and the
// eight extraction functions around the passes and the outputs.
#include <cstring>

#include "features/mser/mser.h"
#include "features/mser/mser_output.h"
#include "orv_check.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/frame/copy.h"

// Finds regions in 8-bit images through a handle that owns the work memory and carries state
// between the stages of a call. An init entry checks the parameters and allocates for the largest
// image. An extraction entry checks its arguments, packs them into a Call and hands it to run,
// which fits the handle to the image size, binds the pixels, runs the passes and writes the
// results. Except in the split form, both passes share the caller's extra arrays, minus from entry
// 0 and plus from entry limit, and the halves are joined afterwards. Calls rewrite the handle, so
// one handle cannot serve two calls at once.
ORV_LOG_FILE("orvikMserFxpZ");

namespace orv::mser {

namespace {

// A block of `count` records of `size` bytes, or null when the bytes do not
// fit the allocator's 32 bits or the heap refuses.
void* allocRecords(uint64_t count, uint64_t size, uint32_t alignment) {
    // The product is formed in 64 bits so that an oversized request is seen and refused instead of
    // wrapping to a small block.
    const uint64_t bytes = count * size;
    if (bytes > UINT32_MAX) return nullptr;
    // A request for zero bytes becomes one byte, so null from this function means failure and not
    // an empty block.
    return _memAlign(uint32_t(bytes ? bytes : 1), alignment);
}

// Skipping null lets the release code run on a handle whose buffers were only partly allocated.
void freeIf(void* p) {
    if (p) _memAlignFree(p);
}

// Frees what the handle owns. pImage is left out because it points either at the caller's pixels
// or at pImageCopy, which is freed here. The extra-output pointers are left out too: they point
// into the caller's arrays or into blocks that run holds. The freed pointers are not cleared, so
// the handle must be wiped or dropped next.
void releaseBuffers(orvMserHandle* h) {
    freeIf(h->pMaskPlus);
    freeIf(h->pMaskMinus);
    freeIf(h->pPositionPoolPlus);
    freeIf(h->pPositionPoolMinus);
    freeIf(h->ppBoundaryQueuePlus);
    freeIf(h->ppBoundaryQueueMinus);
    freeIf(h->pHistoryPoolPlus);
    freeIf(h->pHistorypoolMinus);
    freeIf(h->pImageCopy);
    freeIf(h->pRegionsPlus);
    freeIf(h->pRegionsMinus);
    freeIf(h->pNN8Table);
}

// Works at any stage of construction, provided the handle was zeroed after its allocation: buffers
// not yet reached are then null and are skipped.
void destroy(orvMserHandle* h) {
    releaseBuffers(h);
    // Has to follow releaseBuffers, which still reads the pointers that this wipes.
    std::memset(static_cast<void*>(h), 0, sizeof(*h));
    _memAlignFree(h);
}

// Builds a handle or returns null; each failure after the first allocation goes through destroy,
// so nothing is left behind. The buffers are sized for width by height, the largest image the
// handle can take later, since smaller images reuse them through SizeAdaptation.
orvMserHandle* MSER_Initialize(uint32_t width, uint32_t height, uint32_t alignedWidth, uint32_t delta,
                               uint32_t minArea, uint32_t maxArea, float maxVariation, float minDiversity,
                               uint32_t nn8) {
    auto* h = static_cast<orvMserHandle*>(_memAlign(sizeof(orvMserHandle), 8));
    if (!h) {
        ORV_LOG_RT(2, "ERROR: Cannot allocate pHandle.\n");
        return nullptr;
    }
    // Zeroing comes before any check because the failure paths below call destroy, which frees
    // each pointer that is not null.
    std::memset(static_cast<void*>(h), 0, sizeof(*h));
    // Counts interior pixels, without the one-pixel border: 640 by 480 gives 638 * 478 = 304964.
    // For a width or height below 2 the subtraction wraps, but the size checks below reject such a
    // handle before area is used.
    h->area = (width - 2) * (height - 2);
    h->alignedWidth = alignedWidth;
    h->minArea = minArea;
    h->maxArea = maxArea;
    h->maxVariation = maxVariation;
    h->minDiversity = minDiversity;
    h->width = width;
    h->height = height;
    h->delta = delta;
    h->nn8 = nn8;

    if (width <= 50) {
        ORV_LOG_RT(2, "ERROR: image width must be greater than 50 for MSER.\n");
        destroy(h);
        return nullptr;
    }
    if (height <= 5) {
        ORV_LOG_RT(2, "ERROR: image height must be greater than 5 for MSER.\n");
        destroy(h);
        return nullptr;
    }
    // The checks sit in a lambda so that a failing one leaves only the lambda with false;
    // returning straight from the function would skip destroy and leak the handle.
    const bool ok = [&] {
        ORV_CHECK((alignedWidth & 31) == 0, "MSER_Initialize", false);
        // This bounds the rounded width, so 8160 is also the widest image: 8161 would round up to
        // 8192 and be refused.
        ORV_CHECK(alignedWidth <= 8160, "MSER_Initialize", false);
        ORV_CHECK(delta >= 1 && delta <= 255, "MSER_Initialize", false);
        // Tested before the comparison with maxArea: once minArea is known to be below area,
        // minArea + 1 cannot wrap there.
        ORV_CHECK(minArea < h->area, "MSER_Initialize", false);
        ORV_CHECK(maxArea >= 2, "MSER_Initialize", false);
        // Leaves at least one whole value strictly between the two limits: with minArea 60,
        // maxArea must be 62 or more.
        ORV_CHECK(maxArea > minArea + 1, "MSER_Initialize", false);
        // Written as a positive comparison, so a NaN fails it; the same holds for minDiversity
        // below. A negative minDiversity passes.
        ORV_CHECK(maxVariation > 0.0f, "MSER_Initialize", false);
        ORV_CHECK(minDiversity < 256.0f, "MSER_Initialize", false);
        return true;
    }();
    if (!ok) {
        destroy(h);
        return nullptr;
    }

    // Each pass has its own mask of two bytes per aligned pixel, or four for nn8. At 640 by 480
    // that is 614400 or 1228800 bytes.
    const uint64_t maskBytes = uint64_t(alignedWidth) * height * (nn8 ? 4 : 2);
    h->pMaskPlus = static_cast<uint8_t*>(allocRecords(maskBytes, 1, 32));
    if (!h->pMaskPlus) {
        ORV_LOG_RT(2, "ERROR: Cannot allocate pHandle->pMaskPlus.\n");
        destroy(h);
        return nullptr;
    }
    h->pMaskMinus = static_cast<uint8_t*>(allocRecords(maskBytes, 1, 32));
    if (!h->pMaskMinus) {
        ORV_LOG_RT(2, "ERROR: Cannot allocate pHandle->pMaskMinus.\n");
        destroy(h);
        return nullptr;
    }
    // The masks start at zero, unlike the pools and queues below. maskBytes fits 32 bits here,
    // because allocRecords would have returned null otherwise.
    std::memset(h->pMaskPlus, 0, maskBytes);
    std::memset(h->pMaskMinus, 0, maskBytes);
    // The table has one byte for each 16-bit index and is filled once per handle. Without nn8 it
    // stays null, which is why the NN8 entries look at the handle's flag before they run.
    if (nn8) {
        h->pNN8Table = static_cast<uint8_t*>(_memAlign(65536, 8));
        if (!h->pNN8Table) {
            destroy(h);
            return nullptr;
        }
        for (uint32_t i = 0; i < 65536; ++i) h->pNN8Table[i] = mserNN8DirEntry(i);
    }
    // Widened to 64 bits so that adding 256 to a large area cannot wrap before allocRecords checks
    // the byte size.
    const uint64_t area = h->area, slots = 256 + area;
    h->pPositionPoolPlus = static_cast<mserPixelNode*>(allocRecords(area, sizeof(mserPixelNode), 8));
    h->pPositionPoolMinus = static_cast<mserPixelNode*>(allocRecords(area, sizeof(mserPixelNode), 8));
    h->ppBoundaryQueuePlus = static_cast<uint32_t*>(allocRecords(slots, sizeof(uint32_t), 8));
    h->ppBoundaryQueueMinus = static_cast<uint32_t*>(allocRecords(slots, sizeof(uint32_t), 8));
    h->pHistoryPoolPlus = static_cast<mserHistoryNode*>(allocRecords(area, sizeof(mserHistoryNode), 8));
    h->pHistorypoolMinus = static_cast<mserHistoryNode*>(allocRecords(area, sizeof(mserHistoryNode), 8));
    // All six blocks are requested before the test, so the log names each one that failed. destroy
    // then frees those that succeeded.
    if (!h->pPositionPoolPlus || !h->pPositionPoolMinus || !h->ppBoundaryQueuePlus || !h->ppBoundaryQueueMinus ||
        !h->pHistoryPoolPlus || !h->pHistorypoolMinus) {
        if (!h->pPositionPoolPlus) ORV_LOG_RT(2, "ERROR: Cannot allocate pHandle->pPositionPoolPlus.\n");
        if (!h->pPositionPoolMinus) ORV_LOG_RT(2, "ERROR: Cannot allocate pHandle->pPositionPoolMinus.\n");
        if (!h->ppBoundaryQueuePlus) ORV_LOG_RT(2, "ERROR: Cannot allocate pHandle->ppBoundaryQueuePlus.\n");
        if (!h->ppBoundaryQueueMinus) ORV_LOG_RT(2, "ERROR: Cannot allocate pHandle->ppBoundaryQueueMinus.\n");
        if (!h->pHistoryPoolPlus) ORV_LOG_RT(2, "ERROR: Cannot allocate pHandle->pHistoryPoolPlus.\n");
        if (!h->pHistorypoolMinus) ORV_LOG_RT(2, "ERROR: Cannot allocate pHandle->pHistorypoolMinus.\n");
        destroy(h);
        return nullptr;
    }
    // Every call rewrites what it reads of the pools and queues: they are not zeroed.
    return h;
}

// Shared body of the two init entries; nn8 is the only thing they choose. Returns 1 with the new
// handle in *mserHandle, or 0 with *mserHandle left as it was, so a caller must go by the return
// value and not by the pointer.
int initHandle(const char* name, uint32_t width, uint32_t height, uint32_t delta, uint32_t minArea,
               uint32_t maxArea, float maxVariation, float minDiversity, orvMserHandle** mserHandle, uint32_t nn8) {
    ORV_LOG_RT(1,
               "%s:width=%d, height=%d, delta=%d, minArea=%d, maxArea=%d, maxVariation=%f, minDiversity=%f, "
               "mserHandle=%p",
               name, int(width), int(height), int(delta), int(minArea), int(maxArea), double(maxVariation),
               double(minDiversity), static_cast<void*>(mserHandle));
    orvMserHandle* h = nullptr;
    // Sizes beyond 16 bits are refused, not reduced to their low bits.
    if (mserHandle && width <= 0xFFFF && height <= 0xFFFF)
        h = MSER_Initialize(width, height, (width + 31) & ~31u, delta, minArea, maxArea, maxVariation, minDiversity,
                            nn8);
    if (!h) {
        ORV_LOG_RT(2, "Failed to initialize MSER handle!\n");
        return 0;
    }
    *mserHandle = h;
    return 1;
}

// The handle at the size of a smaller image for one call: width, height,
// alignedWidth, area and maxArea replaced, and put back when the call ends.
// Only an image that fits the handle in both dimensions (and has an
// interior) is adapted to; any other size fails the binding.
class SizeAdaptation {
public:
    // Declining an image is silent: the handle keeps its size, and MSER_fromORVapi then fails on
    // the mismatch. With a 640 by 480 handle, 320 by 240 is adapted to, while 800 by 240 is not
    // because it is too wide.
    SizeAdaptation(orvMserHandle* h, uint32_t w, uint32_t hgt) : h_(h) {
        // Neither dimension is smaller than the handle's, so the size is equal, which needs no
        // change, or larger, which the binding refuses.
        if (!(h->height > hgt || h->width > w)) return;
        // One dimension being smaller is not enough; the other must fit as well, since the buffers
        // were sized for the handle's own dimensions. Below 3 pixels there would be no interior
        // and area would be zero or wrap.
        if (w > h->width || hgt > h->height || w < 3 || hgt < 3) return;
        // Set only after the last early return, so the destructor restores nothing unless the old
        // values were really saved.
        active_ = true;
        width_ = h->width;
        height_ = h->height;
        alignedWidth_ = h->alignedWidth;
        area_ = h->area;
        maxArea_ = h->maxArea;
        // maxArea keeps its share of the whole image, borders included. A limit of 30000 on 640 by
        // 480 becomes 30000 / 307200 * 320 * 240 = 7500 for 320 by 240. It has to be computed
        // before width and height are replaced. minArea is an absolute count and is not scaled.
        const float scaled = float(h->maxArea) / float(h->width * h->height) * float(w) * float(hgt);
        h->width = w;
        h->height = hgt;
        // Follows the same rounding as initHandle. It must track the new width, because the
        // binding compares it with the source stride and uses it as the row length of the copy.
        h->alignedWidth = (w + 31) & ~31u;
        h->area = (hgt - 2) * (w - 2);
        h->maxArea = uint32_t(scaled);
    }
    // Runs on every way out of run. Without it the handle would stay at the smaller size, and
    // later images of its full size would be refused.
    ~SizeAdaptation() {
        if (!active_) return;
        h_->width = width_;
        h_->height = height_;
        h_->alignedWidth = alignedWidth_;
        h_->area = area_;
        h_->maxArea = maxArea_;
    }
    // A copy would put the sizes back a second time, perhaps over those of a later call.
    SizeAdaptation(const SizeAdaptation&) = delete;
    SizeAdaptation& operator=(const SizeAdaptation&) = delete;

private:
    // Borrowed from the caller; the handle must outlive this object, whose destructor writes to
    // it.
    orvMserHandle* h_;
    bool active_ = false;
    uint32_t width_ = 0, height_ = 0, alignedWidth_ = 0, area_ = 0, maxArea_ = 0;
};

// A pass finds at most one region per history node, that is per interior
// pixel: the arrays hold min(capacity, area) records.
uint32_t recordsFor(uint32_t capacity, uint32_t area) {
    // Never returns 0, even for capacity 0, which a maxContours of 1 gives after halving. A
    // capacity of 1000000 on an area of 304964 is cut to 304964.
    const uint32_t n = capacity < area ? capacity : area;
    return n ? n : 1;
}

// Makes sure that array has room for the records of this call and keeps held in step with it. A
// large enough block is reused: with 1000 held, a request for 400 changes nothing, and one for
// 2000 replaces it. Old records are not carried over, so the contents are unspecified after a
// replacement.
bool regionArray(mserRegionRec*& array, uint32_t& held, uint32_t capacity, uint32_t area) {
    capacity = recordsFor(capacity, area);
    if (array && capacity <= held) return true;
    // The old block is freed before the new one is requested, which keeps peak memory low. Pointer
    // and held are reset at once, so a failed allocation leaves a matching null and 0, and the
    // next call allocates again.
    freeIf(array);
    array = nullptr;
    held = 0;
    const uint64_t bytes = uint64_t(capacity) * sizeof(mserRegionRec);
    array = static_cast<mserRegionRec*>(allocRecords(capacity, sizeof(mserRegionRec), 8));
    if (!array) {
        // The size is clamped because the format prints a signed int.
        ORV_LOG_RT(2, "ERROR: Failed to allocate memory of %i bytes.\n", int(bytes > INT32_MAX ? INT32_MAX : bytes));
        return false;
    }
    held = capacity;
    return true;
}

}  // namespace

// Points the handle at the pixels of one image and readies its per-call state; 1 on success, 0 on
// failure. It reads h->width, alignedWidth and area, so a smaller image needs a live
// SizeAdaptation before this call.
int MSER_fromORVapi(orvMserHandle* h, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                    uint32_t capacity) {
    if (!h) return 0;
    // An exact match is required here. It is also what turns away an image that SizeAdaptation
    // declined.
    ORV_CHECK(srcHeight == h->height, "MSER_fromORVapi", 0);
    ORV_CHECK(srcWidth == h->width, "MSER_fromORVapi", 0);
    ORV_CHECK(srcWidth <= srcStride, "MSER_fromORVapi", 0);
    // The arrays persist in the handle between calls and grow only when a call needs more records
    // than they hold.
    if (!regionArray(h->pRegionsPlus, h->regionArrayPlus, capacity, h->area)) return 0;
    if (!regionArray(h->pRegionsMinus, h->regionArrayMinus, capacity, h->area)) return 0;
    // Drops the mark that an earlier Ext call left, together with its by now outdated output
    // pointers; run sets it again after the binding when this call wants extras.
    h->extOutputs = 0;
    // Keeps the caller's limit uncut, though the arrays may be shorter: the path form later
    // compares the total of both passes with it.
    h->regionCapacity = capacity;
    // Rows already laid out as the handle expects are used in place. A 640-wide image qualifies
    // with a stride of 640 and a 32-byte aligned start; a 641-wide one needs a stride of 672.
    if (srcStride == h->alignedWidth && aligned(src, 32)) {
        freeIf(h->pImageCopy);
        h->pImageCopy = nullptr;
        h->imageCopyBytes = 0;
        h->ownsImage = 0;
        // Borrowed, not copied: the caller's pixels must stay valid and unchanged until the
        // extraction ends.
        h->pImage = src;
        return 1;
    }
    // The fetch covers at most the first 200 columns and 200 rows, not the whole image.
    dspcache_box_l2fetch(src, srcWidth < 200 ? srcWidth : 200, srcHeight < 200 ? srcHeight : 200, srcStride);
    // The copy buffer is replaced when it is too small for this image (an
    // earlier call may have been at an adapted, smaller size).
    const uint64_t bytes = uint64_t(h->alignedWidth) * srcHeight;
    if (!h->pImageCopy || h->imageCopyBytes < bytes) {
        freeIf(h->pImageCopy);
        h->pImageCopy = nullptr;
        h->imageCopyBytes = 0;
        h->pImageCopy = static_cast<uint8_t*>(allocRecords(bytes, 1, 32));
        if (!h->pImageCopy) {
            ORV_LOG_RT(2, "ERROR: Failed to allocate memory of %i bytes.\n", int(bytes > INT32_MAX ? INT32_MAX : bytes));
            dspcache_terminate_l2fetch();
            // Leaves no pointer to the copy that was just freed or to an image of an earlier call.
            h->ownsImage = 0;
            h->pImage = nullptr;
            return 0;
        }
        h->imageCopyBytes = bytes;
    }
    // Respaces the rows from the source stride to alignedWidth: a 100-wide image lands in rows of
    // 128 bytes. Only srcWidth bytes a row are written, so the padding holds whatever was there
    // before.
    for (uint32_t y = 0; y < srcHeight; ++y)
        std::memcpy(h->pImageCopy + size_t(y) * h->alignedWidth, src + size_t(y) * srcStride, srcWidth);
    h->ownsImage = 1;
    h->pImage = h->pImageCopy;
    return 1;
}

// ---- the extraction calls ----

namespace {

// Selects how run writes its results. Pairs and Packed both go through outputRegions, told apart
// by a flag; Path writes 16-bit path data with start positions; Split keeps the minus and plus
// results in separate arrays.
enum class Layout { Pairs, Packed, Path, Split };

// One extraction call after its traces and argument checks.
struct Call {
    // The entries create a Call with empty braces and set only what their form uses, so a field
    // left out reads as null, 0 or false.
    orvMserHandle* h;
    const uint8_t* src;
    uint32_t width, height, stride;
    uint32_t limit;  // regions per pass (and in all, but for Split)
    bool nn8;
    Layout layout;
    bool ext;
    bool bytePolarity;      // u8 polarity entries in the caller's array
    bool bufferPolarity;    // the passes write u32 polarities into buffers of the call
    // outputs
    uint32_t* numContours;
    // Left null by the split form, whose counts, points and rectangles travel in the split member
    // instead.
    uint32_t* numPointsInContour;
    uint32_t pointsArraySize;
    uint32_t* points;
    mserRect* rects;
    uint32_t* starts;
    uint16_t* path;
    uint32_t pathArraySize;
    // Outside Split, this array and the node arrays serve both passes and need room for 2 * limit
    // entries. In Split they are the minus arrays.
    uint32_t* variation;
    // Untyped because the entry size varies: bytes when bytePolarity or bufferPolarity is set,
    // 32-bit values otherwise. Null for Split, which reports no polarity.
    void* polarity;
    uint32_t* nodeId;
    uint32_t* nodeCounter;
    // Split
    SplitArrays split;
    // These three are set for Split only; in the other forms the plus pass writes into the second
    // half of the shared arrays.
    uint32_t* variationPlus;
    uint32_t* nodeIdPlus;
    uint32_t* nodeCounterPlus;
};

// Resets only the counts; the other outputs may already hold partial results, which a caller must
// ignore when the count is 0.
void zeroCounts(const Call& c) {
    if (c.layout == Layout::Split) {
        *c.split.numContoursMinus = 0;
        *c.split.numContoursPlus = 0;
    } else {
        *c.numContours = 0;
    }
}

// The extra values moved into output order: the plus pass's from entry
// floor(limit) (the pass's half) down to entry numRegionsMinus, node ids and
// counters shifted by the minus pass's component count.
void assembleExtras(const Call& c, const uint32_t* polMinus, const uint32_t* polPlus) {
    orvMserHandle* h = c.h;
    // With limit 50, 30 minus regions and 20 plus regions, the plus values lie at entries 50 to 69
    // and move to 30 to 49.
    const uint32_t nM = h->numRegionsMinus, nP = h->numRegionsPlus, half = c.limit, shift = h->componentCountMinus;
    // Separate arrays leave no gap to close, so only the numbering is shifted, in place. Node ids
    // then stay distinct across the two outputs.
    if (c.layout == Layout::Split) {
        for (uint32_t k = 0; k < nP; ++k) {
            c.nodeIdPlus[k] += shift;
            c.nodeCounterPlus[k] += shift;
        }
        return;
    }
    // Source and target can overlap, hence memmove: with 30 minus and 25 plus regions at limit 50,
    // entries 50 to 74 move to 30 to 54.
    std::memmove(c.variation + nM, c.variation + half, size_t(nP) * 4);
    if (c.bufferPolarity) {
        auto* out = static_cast<uint8_t*>(c.polarity);
        // The 32-bit values are narrowed to the caller's bytes, minus first. The plus values come
        // from their own buffer, so nothing has to be moved within the caller's array.
        for (uint32_t i = 0; i < nM; ++i) out[i] = uint8_t(polMinus[i]);
        for (uint32_t k = 0; k < nP; ++k) out[nM + k] = uint8_t(polPlus[k]);
    } else if (c.bytePolarity) {
        // Byte entries, so nP is already the size in bytes; the other branch multiplies by 4.
        std::memmove(static_cast<uint8_t*>(c.polarity) + nM, static_cast<uint8_t*>(c.polarity) + half, nP);
    } else {
        std::memmove(static_cast<uint32_t*>(c.polarity) + nM, static_cast<uint32_t*>(c.polarity) + half,
                     size_t(nP) * 4);
    }
    // Moves and renumbers in one loop: with 12 minus components, plus id 3 becomes 15. It must run
    // upwards and relies on nM not exceeding half, so that no entry is overwritten before it has
    // been read.
    for (uint32_t k = 0; k < nP; ++k) {
        c.nodeId[nM + k] = c.nodeId[half + k] + shift;
        c.nodeCounter[nM + k] = c.nodeCounter[half + k] + shift;
    }
}

// The common flow; 1 or 0. Every failure after the binding leaves the
// region counts 0.
int run(const Call& c) {
    orvMserHandle* h = c.h;
    // Must come before the binding, which accepts only the handle's current size, and must live to
    // the end of the function, since the passes and the output work with the adapted sizes.
    SizeAdaptation adapt(h, c.width, c.height);
    if (!MSER_fromORVapi(h, c.src, c.width, c.height, c.stride, c.limit)) {
        zeroCounts(c);
        return 0;
    }
    // Declared at function level because assembleExtras reads them at the very end. The handle
    // keeps pointers into them that mean nothing once run returns; the next Ext call sets them
    // anew.
    ScopedBlock polMinus, polPlus;
    if (c.ext) {
        h->componentCountMinus = h->componentCountPlus = 0;
        // Has to follow the binding, which clears this mark.
        h->extOutputs = 1;
        if (c.layout == Layout::Split) {
            h->pVariationMinus = c.variation;
            h->pNodeIdMinus = c.nodeId;
            h->pNodeCounterMinus = c.nodeCounter;
            h->pVariationPlus = c.variationPlus;
            h->pNodeIdPlus = c.nodeIdPlus;
            h->pNodeCounterPlus = c.nodeCounterPlus;
        } else {
            // Both passes share one array, split at limit: with maxContours 100 and limit 50, the
            // plus pass starts at entry 50. The gap behind the minus values is closed later by
            // assembleExtras.
            h->pVariationMinus = c.variation;
            h->pVariationPlus = c.variation + c.limit;
            h->pNodeIdMinus = c.nodeId;
            h->pNodeIdPlus = c.nodeId + c.limit;
            h->pNodeCounterMinus = c.nodeCounter;
            h->pNodeCounterPlus = c.nodeCounter + c.limit;
        }
        // The split form has no polarity output, yet it also gets buffers, so that the passes have
        // somewhere to write; their contents are then dropped.
        if (c.bufferPolarity || c.layout == Layout::Split) {
            // Each buffer serves one pass, so it is sized like a single region array, with at
            // least one entry.
            const uint32_t entries = recordsFor(c.limit, h->area);  // < 2^30: the bytes fit
            polMinus = ScopedBlock(entries * 4, 8);
            polPlus = ScopedBlock(entries * 4, 8);
            if (!polMinus || !polPlus) {
                zeroCounts(c);
                return 0;
            }
            h->pPolarityMinus = polMinus.get();
            h->pPolarityPlus = polPlus.get();
        } else if (c.bytePolarity) {
            h->pPolarityMinus = c.polarity;
            // The cast fixes the unit of the offset: limit bytes here, limit 32-bit entries in the
            // branch below.
            h->pPolarityPlus = static_cast<uint8_t*>(c.polarity) + c.limit;
        } else {
            h->pPolarityMinus = c.polarity;
            h->pPolarityPlus = static_cast<uint32_t*>(c.polarity) + c.limit;
        }
    }
    // The call's flag decides, not the handle's. The NN8 entries have already made sure that the
    // handle carries the table; the plain packed, pairs and path entries accept either kind of
    // handle.
    if (!(c.nn8 ? MSER_NN8_Extract(h) : MSER_Extract(h))) {
        zeroCounts(c);
        return 0;
    }
    int ok = 1;
    switch (c.layout) {
        case Layout::Pairs:
        case Layout::Packed:
            // Only the flag tells the two layouts apart; rects stays null for Pairs, as those
            // entries take no rectangles.
            ok = outputRegions(h, OutputArrays{c.numContours, c.numPointsInContour, c.pointsArraySize, c.points,
                                               c.rects, c.layout == Layout::Packed});
            break;
        case Layout::Split:
            ok = outputRegionsSplit(h, c.split);
            break;
        case Layout::Path: {
            // The path form checks the total here, before outputPath is called.
            const uint32_t total = h->numRegionsPlus + h->numRegionsMinus;
            *c.numContours = total;
            // regionCapacity is half of maxContours and bounds both passes together: with
            // maxContours 100, 30 minus and 25 plus regions make 55, which is over 50, and the
            // call fails.
            if (total > h->regionCapacity) {
                ORV_LOG_RT(2, "ERROR: %i contours extracted. Exceeds the maximum allowed number of %i.\n", int(total),
                           int(h->regionCapacity));
                *c.numContours = 0;
                // Leaves before assembleExtras, so the extra arrays stay in their two unjoined
                // halves.
                return 0;
            }
            ok = outputPath(h, PathArrays{c.numPointsInContour, c.starts, c.path, c.pathArraySize, c.rects});
            if (!ok) *c.numContours = 0;
            break;
        }
    }
    // orvMserExtu8 assembles its extra values whatever its output did.
    if (!ok && !(c.ext && c.layout == Layout::Pairs)) return 0;
    // Comes after the output step and needs the region and component counts that the passes left
    // in the handle. Without bufferPolarity both blocks go unread here.
    if (c.ext)
        assembleExtras(c, reinterpret_cast<const uint32_t*>(polMinus.get()),
                       reinterpret_cast<const uint32_t*>(polPlus.get()));
    // Can still be 0 after the extras were assembled, in the one case let through above.
    return ok;
}

// Stride 0 means srcWidth.
uint32_t strideOf(uint32_t stride, uint32_t width) { return stride ? stride : width; }

}  // namespace

}  // namespace orv::mser

using namespace orv;
using namespace orv::mser;

extern "C" {

// Creates a handle with two-byte masks and no direction table; the NN8 extraction entries refuse
// it.
ORVIK_API int orvMserInit(uint32_t width, uint32_t height, uint32_t delta, uint32_t minArea, uint32_t maxArea,
                          float maxVariation, float minDiversity, orvMserHandle** mserHandle) {
    return initHandle("orvMserInit", width, height, delta, minArea, maxArea, maxVariation, minDiversity, mserHandle,
                      0);
}

// Creates a handle with the table and masks twice as large, as the NN8 extraction entries need;
// orvMserSplitExtu8 refuses it.
ORVIK_API int orvMserNN8Init(uint32_t width, uint32_t height, uint32_t delta, uint32_t minArea, uint32_t maxArea,
                             float maxVariation, float minDiversity, orvMserHandle** mserHandle) {
    return initHandle("orvMserNN8Init", width, height, delta, minArea, maxArea, maxVariation, minDiversity,
                      mserHandle, 1);
}

// Null is logged and ignored. The handle and its buffers are gone afterwards, so no call may still
// be using it and it must not be released twice.
ORVIK_API void orvMserRelease(orvMserHandle* mserHandle) {
    ORV_LOG_RT(1, "%s:mserHandle=%p", "orvMserRelease", static_cast<void*>(mserHandle));
    if (!mserHandle) return;
    destroy(mserHandle);
}

// Picks up the entry's parameters by name, so an entry using it must call them mserHandle, srcPtr,
// srcWidth and so on. It logs before any check, hence prints pointers without following them.
#define MSER_TRACE_V1(name)                                                                                          \
    ORV_LOG_RT(1,                                                                                                    \
               "%s:mserHandle=%p, srcPtr=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, maxContours=%d, "              \
               "numContours=%p, numPointsInContour=%p",                                                              \
               name, static_cast<void*>(mserHandle), static_cast<const void*>(srcPtr), int(srcWidth),                \
               int(srcHeight), int(srcStride), int(maxContours), static_cast<void*>(numContours),                    \
               static_cast<void*>(numPointsInContour))
// As above, but for the entries with rectangles: recArray takes the place of numPointsInContour,
// which they log separately.
#define MSER_TRACE_V2(name)                                                                                          \
    ORV_LOG_RT(1,                                                                                                    \
               "%s:mserHandle=%p, srcPtr=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, maxContours=%d, "              \
               "numContours=%p, recArray=%p",                                                                        \
               name, static_cast<void*>(mserHandle), static_cast<const void*>(srcPtr), int(srcWidth),                \
               int(srcHeight), int(srcStride), int(maxContours), static_cast<void*>(numContours),                    \
               static_cast<void*>(recArray))

// The plain form without rectangles or extras. It returns nothing, so a failure in run shows only
// as *numContours being 0; a failed argument check leaves even that untouched.
ORVIK_API void orvMseru8(orvMserHandle* mserHandle, const uint8_t* srcPtr, uint32_t srcWidth, uint32_t srcHeight,
                         uint32_t srcStride, uint32_t maxContours, uint32_t* numContours,
                         uint32_t* numPointsInContour, uint32_t pointsArraySize, uint32_t* pointsArray) {
    static constexpr const char* name = "orvMseru8";
    MSER_TRACE_V1(name);
    ORV_LOG_RT(1, "%s:pointsArraySize=%d", name, int(pointsArraySize));
    ORV_CHECK(mserHandle && srcPtr && srcWidth && srcHeight && pointsArray && pointsArraySize &&
                  numPointsInContour && numContours && maxContours,
              name);
    // The stride is settled after the zero checks and before the comparison with the width, so a 0
    // passes as tightly packed rows.
    srcStride = strideOf(srcStride, srcWidth);
    ORV_CHECK(srcStride >= srcWidth, name);
    ORV_CHECK(aligned(srcPtr, 8) && aligned(numContours, 4) && aligned(numPointsInContour, 8) &&
                  aligned(pointsArray, 8),
              name);
    Call c{};
    c.h = mserHandle;
    c.src = srcPtr;
    c.width = srcWidth;
    c.height = srcHeight;
    c.stride = srcStride;
    // The whole of maxContours goes to each pass, as there are no shared extra arrays to divide.
    c.limit = maxContours;
    c.layout = Layout::Pairs;
    c.numContours = numContours;
    c.numPointsInContour = numPointsInContour;
    c.pointsArraySize = pointsArraySize;
    c.points = pointsArray;
    run(c);
}

// Adds variation, polarity and node values to orvMseru8. Note the order of the points arguments,
// array before size, the reverse of orvMseru8. Polarity entries are 32-bit here, while the later
// Ext forms take bytes.
ORVIK_API void orvMserExtu8(orvMserHandle* mserHandle, const uint8_t* srcPtr, uint32_t srcWidth, uint32_t srcHeight,
                            uint32_t srcStride, uint32_t maxContours, uint32_t* numContours,
                            uint32_t* numPointsInContour, uint32_t* pointsArray, uint32_t pointsArraySize,
                            uint32_t* contourVariation, int32_t* contourPolarity, uint32_t* contourNodeId,
                            uint32_t* contourNodeCounter) {
    static constexpr const char* name = "orvMserExtu8";
    MSER_TRACE_V1(name);
    ORV_LOG_RT(1, "%s:pointsArray=%p, pointsArraySize=%d, contourVariation=%p, contourPolarity=%p, contourNodeId=%p",
               name, static_cast<void*>(pointsArray), int(pointsArraySize), static_cast<void*>(contourVariation),
               static_cast<void*>(contourPolarity), static_cast<void*>(contourNodeId));
    ORV_CHECK(mserHandle && srcPtr && srcWidth && srcHeight && contourNodeCounter && contourNodeId &&
                  contourPolarity && contourVariation && pointsArray && numPointsInContour && numContours &&
                  maxContours,
              name);
    srcStride = strideOf(srcStride, srcWidth);
    ORV_CHECK(srcStride >= srcWidth, name);
    ORV_CHECK(pointsArraySize, name);
    ORV_CHECK(aligned(srcPtr, 8) && aligned(numContours, 4) && aligned(numPointsInContour, 8) &&
                  aligned(pointsArray, 8) && aligned(contourVariation, 8) && aligned(contourPolarity, 8) &&
                  aligned(contourNodeId, 8) && aligned(contourNodeCounter, 8),
              name);
    Call c{};
    c.h = mserHandle;
    c.src = srcPtr;
    c.width = srcWidth;
    c.height = srcHeight;
    c.stride = srcStride;
    // Each pass gets half of the extra arrays. An odd count rounds down: 101 gives 50 per pass,
    // and one entry stays unused.
    c.limit = maxContours / 2;
    c.layout = Layout::Pairs;
    c.ext = true;
    c.numContours = numContours;
    c.numPointsInContour = numPointsInContour;
    c.pointsArraySize = pointsArraySize;
    c.points = pointsArray;
    c.variation = contourVariation;
    // Neither polarity flag is set, so the passes write 32-bit values straight into this array and
    // assembleExtras moves them as such.
    c.polarity = contourPolarity;
    c.nodeId = contourNodeId;
    c.nodeCounter = contourNodeCounter;
    run(c);
}

namespace {

// The packed forms with rectangles: orvMseru8_v2, orvMserNN8u8 and their Ext
// forms (bytePolarity: the caller's array, else buffers).
int packedCall(orvMserHandle* mserHandle, const uint8_t* srcPtr, uint32_t srcWidth, uint32_t srcHeight,
               uint32_t srcStride, uint32_t maxContours, uint32_t* numContours, mserRect* recArray,
               uint32_t* numPointsInContour, uint32_t pointsArraySize, uint32_t* pointsArray, uint32_t* variation,
               int8_t* polarity, uint32_t* nodeId, uint32_t* nodeCounter, bool nn8) {
    Call c{};
    c.h = mserHandle;
    c.src = srcPtr;
    c.width = srcWidth;
    c.height = srcHeight;
    c.stride = srcStride;
    c.nn8 = nn8;
    // A non-null variation array marks an Ext form; the plain entries pass null for all four extra
    // arrays.
    c.ext = variation != nullptr;
    // Only orvMseru8_v2 gets the full count. The NN8 form is halved even without extras:
    // maxContours 100 allows 50 regions there and 100 in orvMseru8_v2.
    c.limit = (c.ext || nn8) ? maxContours / 2 : maxContours;
    c.layout = Layout::Packed;
    // Matters only together with ext: plain NN8 calls set it too, but run looks at polarity for
    // Ext calls alone.
    c.bytePolarity = nn8;
    c.bufferPolarity = c.ext && !nn8;
    c.numContours = numContours;
    c.rects = recArray;
    c.numPointsInContour = numPointsInContour;
    c.pointsArraySize = pointsArraySize;
    c.points = pointsArray;
    c.variation = variation;
    c.polarity = polarity;
    c.nodeId = nodeId;
    c.nodeCounter = nodeCounter;
    return run(c);
}

}  // namespace

// Like orvMseru8, but with a rectangle array, the packed layout and a result of 1 or 0.
ORVIK_API int orvMseru8_v2(orvMserHandle* mserHandle, const uint8_t* srcPtr, uint32_t srcWidth, uint32_t srcHeight,
                           uint32_t srcStride, uint32_t maxContours, uint32_t* numContours, mserRect* recArray,
                           uint32_t* numPointsInContour, uint32_t pointsArraySize, uint32_t* pointsArray) {
    static constexpr const char* name = "orvMseru8_v2";
    MSER_TRACE_V2(name);
    ORV_LOG_RT(1, "%s:numPointsInContour=%p, pointsArraySize=%d, pointsArray=%p", name,
               static_cast<void*>(numPointsInContour), int(pointsArraySize), static_cast<void*>(pointsArray));
    ORV_CHECK(mserHandle && srcPtr && srcWidth && srcHeight && pointsArray && pointsArraySize &&
                  numPointsInContour && recArray && numContours && maxContours,
              name, 0);
    srcStride = strideOf(srcStride, srcWidth);
    ORV_CHECK(srcStride >= srcWidth, name, 0);
    ORV_CHECK(aligned(srcPtr, 8) && aligned(numContours, 4) && aligned(numPointsInContour, 8) &&
                  aligned(pointsArray, 8) && aligned(recArray, 8),
              name, 0);
    return packedCall(mserHandle, srcPtr, srcWidth, srcHeight, srcStride, maxContours, numContours, recArray,
                      numPointsInContour, pointsArraySize, pointsArray, nullptr, nullptr, nullptr, nullptr, false);
}

ORVIK_API int orvMserNN8u8(orvMserHandle* mserHandle, const uint8_t* srcPtr, uint32_t srcWidth, uint32_t srcHeight,
                           uint32_t srcStride, uint32_t maxContours, uint32_t* numContours, mserRect* recArray,
                           uint32_t* numPointsInContour, uint32_t pointsArraySize, uint32_t* pointsArray) {
    static constexpr const char* name = "orvMserNN8u8";
    MSER_TRACE_V2(name);
    ORV_LOG_RT(1, "%s:numPointsInContour=%p, pointsArraySize=%d, pointsArray=%p", name,
               static_cast<void*>(numPointsInContour), int(pointsArraySize), static_cast<void*>(pointsArray));
    ORV_CHECK(mserHandle && srcPtr && srcWidth && srcHeight && pointsArray && pointsArraySize &&
                  numPointsInContour && recArray && numContours && maxContours,
              name, 0);
    srcStride = strideOf(srcStride, srcWidth);
    ORV_CHECK(srcStride >= srcWidth, name, 0);
    // numContours must be 8-byte aligned here, whereas orvMseru8_v2 and the Ext forms checked by
    // MSER_CHECK_EXT2 ask for 4.
    ORV_CHECK(aligned(srcPtr, 8) && aligned(numContours, 8) && aligned(numPointsInContour, 8) &&
                  aligned(pointsArray, 8) && aligned(recArray, 8),
              name, 0);
    // A handle from orvMserInit has no table and only half the mask size. This return comes before
    // the count is cleared, so *numContours keeps its old value.
    if (!mserHandle->nn8) return 0;
    *numContours = 0;
    return packedCall(mserHandle, srcPtr, srcWidth, srcHeight, srcStride, maxContours, numContours, recArray,
                      numPointsInContour, pointsArraySize, pointsArray, nullptr, nullptr, nullptr, nullptr, true);
}

// Logs the arguments that MSER_TRACE_V2 leaves out, so the two are used together.
#define MSER_TRACE_EXT2(name)                                                                                        \
    ORV_LOG_RT(1,                                                                                                    \
               "%s:numPointsInContour=%p, pointsArraySize=%d, pointsArray=%p, contourVariation=%p, "                 \
               "contourPolarity=%p, contourNodeId=%p, contourNodeCounter=%p",                                        \
               name, static_cast<void*>(numPointsInContour), int(pointsArraySize), static_cast<void*>(pointsArray),  \
               static_cast<void*>(contourVariation), static_cast<void*>(contourPolarity),                            \
               static_cast<void*>(contourNodeId), static_cast<void*>(contourNodeCounter))
// Expands to several statements, replaces srcStride and can return 0. It therefore belongs at the
// top level of an entry that returns int, not under an if without braces, and before srcStride is
// used.
#define MSER_CHECK_EXT2(name)                                                                                        \
    ORV_CHECK(mserHandle && srcPtr && srcWidth && srcHeight && contourNodeCounter && contourNodeId &&               \
                  contourPolarity && contourVariation && pointsArray && pointsArraySize && numPointsInContour &&     \
                  recArray && numContours && maxContours,                                                            \
              name, 0);                                                                                              \
    srcStride = strideOf(srcStride, srcWidth);                                                                       \
    ORV_CHECK(srcStride >= srcWidth, name, 0);                                                                       \
    ORV_CHECK(aligned(srcPtr, 8) && aligned(numContours, 4) && aligned(recArray, 8) &&                              \
                  aligned(numPointsInContour, 8) && aligned(pointsArray, 8) && aligned(contourVariation, 8) &&       \
                  aligned(contourPolarity, 8) && aligned(contourNodeId, 8) && aligned(contourNodeCounter, 8),        \
              name, 0)

// The passes write 32-bit polarities into buffers of the call, and assembleExtras narrows them
// into the caller's byte array.
ORVIK_API int orvMserExtu8_v2(orvMserHandle* mserHandle, const uint8_t* srcPtr, uint32_t srcWidth,
                              uint32_t srcHeight, uint32_t srcStride, uint32_t maxContours, uint32_t* numContours,
                              mserRect* recArray, uint32_t* numPointsInContour, uint32_t pointsArraySize,
                              uint32_t* pointsArray, uint32_t* contourVariation, int8_t* contourPolarity,
                              uint32_t* contourNodeId, uint32_t* contourNodeCounter) {
    static constexpr const char* name = "orvMserExtu8_v2";
    MSER_TRACE_V2(name);
    MSER_TRACE_EXT2(name);
    MSER_CHECK_EXT2(name);
    return packedCall(mserHandle, srcPtr, srcWidth, srcHeight, srcStride, maxContours, numContours, recArray,
                      numPointsInContour, pointsArraySize, pointsArray, contourVariation, contourPolarity,
                      contourNodeId, contourNodeCounter, false);
}

// Unlike orvMserExtu8_v2, the passes write byte polarities directly into the caller's array, at
// entry 0 and at entry maxContours / 2, and the plus half is then moved up.
ORVIK_API int orvMserExtNN8u8(orvMserHandle* mserHandle, const uint8_t* srcPtr, uint32_t srcWidth,
                              uint32_t srcHeight, uint32_t srcStride, uint32_t maxContours, uint32_t* numContours,
                              mserRect* recArray, uint32_t* numPointsInContour, uint32_t pointsArraySize,
                              uint32_t* pointsArray, uint32_t* contourVariation, int8_t* contourPolarity,
                              uint32_t* contourNodeId, uint32_t* contourNodeCounter) {
    static constexpr const char* name = "orvMserExtNN8u8";
    MSER_TRACE_V2(name);
    MSER_TRACE_EXT2(name);
    MSER_CHECK_EXT2(name);
    if (!mserHandle->nn8) return 0;
    *numContours = 0;
    return packedCall(mserHandle, srcPtr, srcWidth, srcHeight, srcStride, maxContours, numContours, recArray,
                      numPointsInContour, pointsArraySize, pointsArray, contourVariation, contourPolarity,
                      contourNodeId, contourNodeCounter, true);
}

// Writes paths in place of packed points: staPointsInPath takes the starts and pathArray the
// 16-bit path data. The regions of both passes together may not exceed maxContours / 2.
ORVIK_API int orvMserExtu8_v3(orvMserHandle* mserHandle, const uint8_t* srcPtr, uint32_t srcWidth,
                              uint32_t srcHeight, uint32_t srcStride, uint32_t maxContours, uint32_t* numContours,
                              mserRect* recArray, uint32_t* staPointsInPath, uint32_t* numPointsInContour,
                              uint32_t pathArraySize, uint16_t* pathArray, uint32_t* contourVariation,
                              int8_t* contourPolarity, uint32_t* contourNodeId, uint32_t* contourNodeCounter) {
    static constexpr const char* name = "orvMserExtu8_v3";
    MSER_TRACE_V2(name);
    ORV_LOG_RT(1,
               "%s:staPointsInPath=%p, numPointsInContour=%p, pathArraySize=%d, pathArray=%p, contourVariation=%p, "
               "contourPolarity=%p, contourNodeId=%p, contourNodeCounter=%p",
               name, static_cast<void*>(staPointsInPath), static_cast<void*>(numPointsInContour), int(pathArraySize),
               static_cast<void*>(pathArray), static_cast<void*>(contourVariation),
               static_cast<void*>(contourPolarity), static_cast<void*>(contourNodeId),
               static_cast<void*>(contourNodeCounter));
    ORV_CHECK(mserHandle && srcPtr && srcWidth && srcHeight && contourNodeCounter && contourNodeId &&
                  contourPolarity && contourVariation && pathArray && pathArraySize && numPointsInContour &&
                  staPointsInPath && recArray && numContours && maxContours,
              name, 0);
    srcStride = strideOf(srcStride, srcWidth);
    ORV_CHECK(srcStride >= srcWidth, name, 0);
    ORV_CHECK(aligned(srcPtr, 8) && aligned(numContours, 4) && aligned(numPointsInContour, 8) &&
                  aligned(pathArray, 8) && aligned(staPointsInPath, 8) && aligned(recArray, 8) &&
                  aligned(contourVariation, 8) && aligned(contourPolarity, 8) && aligned(contourNodeId, 8) &&
                  aligned(contourNodeCounter, 8),
              name, 0);
    // The size must match exactly; a larger array is refused as well. For 640 by 480 it is 4 * 640
    // * 480 = 1228800. The width counts, not the stride, and the product is 64-bit so that it
    // cannot wrap into a match.
    if (uint64_t(pathArraySize) != 4 * uint64_t(srcWidth) * srcHeight) return 0;
    Call c{};
    c.h = mserHandle;
    c.src = srcPtr;
    c.width = srcWidth;
    c.height = srcHeight;
    c.stride = srcStride;
    c.limit = maxContours / 2;
    c.layout = Layout::Path;
    c.ext = true;
    // Gives the passes 32-bit buffers, because the caller's polarity array holds bytes.
    c.bufferPolarity = true;
    c.numContours = numContours;
    c.rects = recArray;
    c.starts = staPointsInPath;
    c.numPointsInContour = numPointsInContour;
    c.path = pathArray;
    c.pathArraySize = pathArraySize;
    c.variation = contourVariation;
    c.polarity = contourPolarity;
    c.nodeId = contourNodeId;
    c.nodeCounter = contourNodeCounter;
    return run(c);
}

// Delivers the minus and plus results in separate arrays with separate counts, and without
// polarities. Unlike the other extraction entries, it does not trace its arguments.
ORVIK_API int orvMserSplitExtu8(orvMserHandle* mserHandle, const uint8_t* srcPtr, uint32_t srcWidth,
                                uint32_t srcHeight, uint32_t srcStride, uint32_t maxContours,
                                uint32_t* pointsArrayMinus, uint32_t* pointsArrayPlus,
                                uint32_t maxContoursPerPolarity, uint32_t* numContoursMinus,
                                uint32_t* numPointsInContourMinus, mserRect* recArrayMinus,
                                uint32_t* contourVariationMinus, uint32_t* contourNodeIdMinus,
                                uint32_t* contourNodeCounterMinus, uint32_t* numContoursPlus,
                                uint32_t* numPointsInContourPlus, mserRect* recArrayPlus,
                                uint32_t* contourVariationPlus, uint32_t* contourNodeIdPlus,
                                uint32_t* contourNodeCounterPlus) {
    static constexpr const char* name = "orvMserSplitExtu8";
    ORV_CHECK(mserHandle && srcPtr && srcWidth && srcHeight && contourNodeCounterPlus && contourNodeIdPlus &&
                  contourVariationPlus && recArrayPlus && numPointsInContourPlus && numContoursPlus &&
                  contourNodeCounterMinus && contourNodeIdMinus && contourVariationMinus && recArrayMinus &&
                  numPointsInContourMinus && numContoursMinus && maxContoursPerPolarity && pointsArrayPlus &&
                  pointsArrayMinus && maxContours,
              name, 0);
    srcStride = strideOf(srcStride, srcWidth);
    ORV_CHECK(srcStride >= srcWidth, name, 0);
    ORV_CHECK(aligned(srcPtr, 8) && aligned(pointsArrayMinus, 8) && aligned(pointsArrayPlus, 8) &&
                  aligned(numContoursMinus, 4) && aligned(numPointsInContourMinus, 8) && aligned(recArrayMinus, 8) &&
                  aligned(contourVariationMinus, 8) && aligned(contourNodeIdMinus, 8) &&
                  aligned(contourNodeCounterMinus, 8) && aligned(numContoursPlus, 8) &&
                  aligned(numPointsInContourPlus, 8) && aligned(recArrayPlus, 8) && aligned(contourVariationPlus, 8) &&
                  aligned(contourNodeIdPlus, 8) && aligned(contourNodeCounterPlus, 8),
              name, 0);
    // Returns before either count is written, so both keep their old values.
    if (mserHandle->nn8) return 0;
    Call c{};
    c.h = mserHandle;
    c.src = srcPtr;
    c.width = srcWidth;
    c.height = srcHeight;
    c.stride = srcStride;
    // The limit applies to each polarity on its own and is not halved. maxContours is only checked
    // for being nonzero and has no further effect.
    c.limit = maxContoursPerPolarity;
    c.layout = Layout::Split;
    c.ext = true;
    // Filled by position, with minus before plus for each kind of array. Pairs share a type, so a
    // swap would compile and silently exchange the two outputs.
    c.split = SplitArrays{numContoursMinus,        numContoursPlus,  numPointsInContourMinus, numPointsInContourPlus,
                          pointsArrayMinus,        pointsArrayPlus,  recArrayMinus,           recArrayPlus};
    // The shared fields carry the minus arrays here; run reads them that way only because the
    // layout is Split.
    c.variation = contourVariationMinus;
    c.nodeId = contourNodeIdMinus;
    c.nodeCounter = contourNodeCounterMinus;
    c.variationPlus = contourVariationPlus;
    c.nodeIdPlus = contourNodeIdPlus;
    c.nodeCounterPlus = contourNodeCounterPlus;
    // The plus node ids and counters come back shifted by the number of minus components, although
    // they have arrays of their own.
    return run(c);
}

}  // extern "C"
