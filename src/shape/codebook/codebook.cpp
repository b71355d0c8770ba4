// Background code-book model: the block storage, the model's life, and the
// per-pixel update, classification and stale clearing.
#include <algorithm>
#include <cstring>

#include "orvik/shape/codebook.h"
#include "orv_check.h"
#include "orv_log.h"
#include "orv_mem.h"

// Keeps a linked list of colour boxes for each pixel of a three-channel byte image and uses it to
// tell background from foreground. A model is created first, then the update call feeds it frames,
// widening boxes or adding new ones. The diff call reads the same lists and writes a mask, and
// stale clearing takes old words out again. Code words are cut in batches from large blocks and
// move between the pixel lists and the model's free list, so their memory is freed only with the
// whole model.
ORV_LOG_FILE("orvikBGCodeBookC");

namespace orv {
namespace {

constexpr uint32_t kBlockSize = 65408;
// Upper limit of code words cut at once. With 8-byte pointers a block has 65408 - 16 = 65392 bytes
// for data, so the limit applies to words of up to 63 bytes; larger words get as many as fit in
// one block.
constexpr uint32_t kBatch = 1024;

// Sits at the start of a block and chains the blocks in the order they were taken, which is the
// order releaseStorage walks.
struct BlockHeader {
    BlockHeader* prev;
    BlockHeader* next;
};
// Rounded up to a multiple of 8, so the data after the header is as well aligned as the block
// itself.
constexpr uint32_t kHeaderBytes = (sizeof(BlockHeader) + 7) / 8 * 8;

// What the caller's void* handle points to. t counts the update calls that passed their checks;
// cbBounds is used for learning, modMin and modMax for the diff. cbMap holds width * height list
// heads in row order, and the words they lead to belong to storage, as do those on freeList.
struct Model {
    uint32_t width, height, t;
    uint8_t cbBounds[3], modMin[3], modMax[3];
    orvBGCodeWord** cbMap;
    orvMemStorage* storage;
    orvBGCodeWord* freeList;
    uint8_t* satLut;
};

// Takes no block yet: with freeSpace at 0, the first non-empty request makes allocateMemBlock
// fetch one.
orvMemStorage* createStorage() {
    auto* s = static_cast<orvMemStorage*>(_memAlign(sizeof(orvMemStorage), 8));
    if (!s) {
        ORV_LOG(2, "%s", "NULL storage pointer\n");
        return nullptr;
    }
    *s = {nullptr, nullptr, kBlockSize, 0};
    return s;
}

// allocateMemBlock: n bytes from the current block, or from a new one.
void* allocateMemBlock(orvMemStorage* s, uint32_t n) {
    // A request that even a fresh block could not hold is refused here; past this point freeSpace
    // - n cannot wrap below zero.
    if (n > s->blockSize - kHeaderBytes) return nullptr;
    // What is left of the current block is given up when it is too small, since allocation goes on
    // from the new block.
    if (n > s->freeSpace) {
        auto* b = static_cast<BlockHeader*>(_memAlign(s->blockSize, 8));
        if (!b) {
            ORV_LOG(2, "%s", "NULL storage pointer\n");
            return nullptr;
        }
        b->prev = static_cast<BlockHeader*>(s->currentBlock);
        b->next = nullptr;
        if (s->currentBlock)
            static_cast<BlockHeader*>(s->currentBlock)->next = b;
        else
            s->firstBlock = b;
        s->currentBlock = b;
        s->freeSpace = s->blockSize - kHeaderBytes;
    }
    // Free space lies at the end of the block, so the offset is the size less what is free: 65408
    // - 65392 = 16 in a new block, just past the header.
    uint8_t* p = static_cast<uint8_t*>(s->currentBlock) + s->blockSize - s->freeSpace;
    // Rounding down keeps the next piece on a 4-byte boundary. After n = 10 in a new block, 65382
    // becomes 65380, and the next piece starts at offset 28 instead of 26.
    s->freeSpace = (s->freeSpace - n) / 4 * 4;
    if ((s->freeSpace & 3) || !aligned(p, 4)) {
        orv_err_printf("allocateMemBlock", __LINE__);
        return nullptr;
    }
    return p;
}

void releaseStorage(orvMemStorage*& s) {
    if (!s) return;
    for (auto* b = static_cast<BlockHeader*>(s->firstBlock); b;) {
        // The link lives inside the block, so it must be read before the block is freed.
        BlockHeader* next = b->next;
        _memAlignFree(b);
        b = next;
    }
    *s = {nullptr, nullptr, 0, 0};
    _memAlignFree(s);
    s = nullptr;
}

// iorvBGCodeWordListAllocate: a batch of code words linked in address order.
orvBGCodeWord* codeWordListAllocate(orvMemStorage* s) {
    // Dividing by the word size first keeps the batch within one block, so allocateMemBlock does
    // not refuse it for its size.
    const uint32_t n = std::min<uint32_t>((s->blockSize - kHeaderBytes) / sizeof(orvBGCodeWord), kBatch);
    if (!n) {
        orv_err_printf("iorvBGCodeWordListAllocate", __LINE__);
        return nullptr;
    }
    auto* w = static_cast<orvBGCodeWord*>(allocateMemBlock(s, uint32_t(n * sizeof(orvBGCodeWord))));
    if (!w) return nullptr;
    // The last word ends the list with null, which is how the update sees that the batch is used
    // up.
    for (uint32_t i = 0; i < n; ++i) w[i].next = i + 1 < n ? &w[i + 1] : nullptr;
    return w;
}

// Also serves a half-built model: the create call sets the pointers to null first, and null ones
// are skipped here. The pixel lists need no walk, because their words go with the storage blocks.
void releaseModel(Model* m) {
    releaseStorage(m->storage);
    if (m->satLut) _memAlignFree(m->satLut);
    if (m->cbMap) _memAlignFree(m->cbMap);
    _memAlignFree(m);
}

inline bool inside(const uint8_t* p, const uint8_t* lo, const uint8_t* hi) {
    return p[0] >= lo[0] && p[0] <= hi[0] && p[1] >= lo[1] && p[1] <= hi[1] && p[2] >= lo[2] && p[2] <= hi[2];
}

// The checks of the frame calls; the model when they pass.
Model* frameModel(const char* name, void* cbmodel, orvBGCodeWord** cbMap, uint32_t w, uint32_t h) {
    // The caller has to hand back the same map pointer and size that the create call dealt with; a
    // null result tells the frame calls to stop.
    auto* m = static_cast<Model*>(cbmodel);
    ORV_CHECK(m && cbMap, name, nullptr);
    // The map's rows are the model's width apart: other sizes would step
    // outside it.
    ORV_CHECK(cbMap == m->cbMap && w == m->width && h == m->height, name, nullptr);
    return m;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// Returns the map and stores the handle in *cbmodel. On a failure whatever was built is released,
// null is returned and *cbmodel is left as it was.
ORVIK_API orvBGCodeWord** orvCreateBGCodeBookModel(uint32_t srcWidth, uint32_t srcHeight, void** cbmodel) {
    static const char kName[] = "orvCreateBGCodeBookModel";
    ORV_LOG_RT(1, "%s:srcWidth=%d, srcHeight=%d, cbmodel=%p", kName, (int)srcWidth, (int)srcHeight, (void*)cbmodel);
    ORV_CHECK(cbmodel && srcWidth && srcHeight, kName, nullptr);
    auto* m = static_cast<Model*>(_memAlign(sizeof(Model), 8));
    if (!m) {
        ORV_LOG(2, "%s", "NULL storage pointer\n");
        return nullptr;
    }
    *m = {srcWidth, srcHeight, 0, {10, 10, 10}, {3, 1, 1}, {10, 1, 1}, nullptr, nullptr, nullptr, nullptr};
    m->storage = createStorage();
    if (!m->storage) {
        releaseModel(m);
        return nullptr;
    }
    m->satLut = static_cast<uint8_t*>(_memAlign(768, 8));
    if (!m->satLut) {
        ORV_LOG(2, "%s", "NULL storage pointer\n");
        releaseModel(m);
        return nullptr;
    }
    // Clamping table for sums from -255 to 512, shifted by 255 so that the index is not negative:
    // entry 250 stands for -5 and gives 0, entry 270 gives 15, entry 515 stands for 260 and gives
    // 255. The update's indices run from 0 to 765, inside the 768 entries.
    for (int i = 0; i < 768; ++i) m->satLut[i] = uint8_t(std::min(std::max(i - 255, 0), 255));
    const uint64_t bytes = uint64_t(srcWidth) * srcHeight * sizeof(orvBGCodeWord*);
    m->cbMap = bytes > UINT32_MAX ? nullptr : static_cast<orvBGCodeWord**>(_memAlign(uint32_t(bytes), 8));
    if (!m->cbMap) {
        orv_err_printf("orvCreateBGCodeBookModelC", __LINE__);
        releaseModel(m);
        return nullptr;
    }
    // A null head means that the pixel has no code words yet; the list walks rely on it.
    std::memset(m->cbMap, 0, size_t(bytes));
    *cbmodel = m;
    return m->cbMap;
}

// Clears the caller's handle after the release, so a second call with the same variable does
// nothing. The map returned by the create call dies with the model.
ORVIK_API void orvReleaseBGCodeBookModel(void** cbmodel) {
    ORV_LOG_RT(1, "%s:cbmodel=%p", "orvReleaseBGCodeBookModel", (void*)cbmodel);
    if (!cbmodel || !*cbmodel) return;
    releaseModel(static_cast<Model*>(*cbmodel));
    *cbmodel = nullptr;
}

ORVIK_API void orvConfigBGCodeBookModel(void* cbmodel, const uint8_t* cbBound, const uint8_t* minMod,
                                        const uint8_t* maxMod) {
    static const char kName[] = "orvConfigBGCodeBookModel";
    ORV_LOG_RT(1, "%s:cbmodel=%p, cbBound=%p, minMod=%p, maxMod=%p", kName, cbmodel, (const void*)cbBound,
               (const void*)minMod, (const void*)maxMod);
    if (!cbmodel) return;
    ORV_CHECK(cbBound && minMod && maxMod, kName);
    auto* m = static_cast<Model*>(cbmodel);
    // Three bytes, one per channel. New bounds act from the next frame call on; boxes already
    // learnt are not recomputed.
    std::memcpy(m->cbBounds, cbBound, 3);
    std::memcpy(m->modMin, minMod, 3);
    std::memcpy(m->modMax, maxMod, 3);
}

}  // extern "C"

namespace orv {
namespace {

// Update (selector 0) and diff (1) share their entry.
void frameCall(int selector, void* cbmodel, const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
               uint8_t* mask, uint32_t maskStride, orvBGCodeWord** cbMap, int32_t* out) {
    const char* name = selector ? "orvBGCodeBookDiffu8" : "orvBGCodeBookUpdateu8";
    ORV_LOG_RT(1, "%s:cbmodel=%p, src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, fgMask=%p, fgMaskStride=%d, cbMap=%p",
               name, cbmodel, (const void*)src, (int)w, (int)h, (int)srcStride, (void*)mask, (int)maskStride,
               (void*)cbMap);
    ORV_LOG_RT(1, selector ? "%s:numFgMask=%p" : "%s:updateTime=%p", name, (void*)out);
    // A stride of 0 means tightly packed rows. The product is formed in 64 bits and capped, so a
    // width whose row does not fit 32 bits fails the stride check below instead of wrapping to a
    // small stride.
    if (!srcStride) srcStride = uint32_t(std::min<uint64_t>(3 * uint64_t(w), UINT32_MAX));
    if (!maskStride) maskStride = w;
    Model* m = frameModel(name, cbmodel, cbMap, w, h);
    if (!m) return;
    // The update may go without a mask and then visits all pixels; the diff needs one to write its
    // result to.
    ORV_CHECK(src && out && (mask || !selector), name);
    ORV_CHECK(srcStride >= 3 * uint64_t(w) && (!mask || maskStride >= w), name);
    const size_t ms = maskStride;
    if (selector) {
        // Starts with all pixels as foreground and drops by one for each that matches, so it ends
        // as the number of 255 entries in the mask. The diff changes nothing in the model.
        int32_t count = int32_t(uint64_t(w) * h);
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* p = src + size_t(y) * srcStride;
            uint8_t* mk = mask + y * ms;
            for (uint32_t x = 0; x < w; ++x, p += 3) {
                mk[x] = 255;
                for (const orvBGCodeWord* c = cbMap[size_t(y) * m->width + x]; c; c = c->next) {
                    // Compared as int, so the widened limits may leave the byte range without
                    // wrapping. With boxMin 100, modMin 3, boxMax 110 and modMax 10, values from
                    // 97 to 120 match; all three channels have to.
                    bool hit = true;
                    for (int k = 0; k < 3 && hit; ++k)
                        hit = int(c->boxMin[k]) - m->modMin[k] <= p[k] && p[k] <= int(c->boxMax[k]) + m->modMax[k];
                    if (hit) {
                        mk[x] = 0;
                        --count;
                        break;
                    }
                }
            }
        }
        *out = count;
        return;
    }
    // Advances once per accepted call, even if the mask then hides all pixels.
    const uint32_t t = ++m->t;
    const uint8_t* lut = m->satLut;
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* p = src + size_t(y) * srcStride;
        const uint8_t* mk = mask ? mask + y * ms : nullptr;
        for (uint32_t x = 0; x < w; ++x, p += 3) {
            if (mk && !mk[x]) continue;
            uint8_t lo[3], hi[3];
            for (int k = 0; k < 3; ++k) {
                // The range this pixel asks for, clamped to a byte: with a bound of 10, a value of
                // 5 gives lo 0 and hi 15.
                lo[k] = lut[255 - m->cbBounds[k] + p[k]];
                hi[k] = lut[255 + m->cbBounds[k] + p[k]];
            }
            // A reference into the map, so that assigning head further down puts the new word in
            // the pixel's list.
            orvBGCodeWord*& head = cbMap[size_t(y) * m->width + x];
            bool matched = false;
            for (orvBGCodeWord* c = head; c; c = c->next) {
                // Just the first word whose learning range holds the pixel is updated, but the
                // walk goes on so that the others still age.
                if (!matched && inside(p, c->learnMin, c->learnMax)) {
                    matched = true;
                    c->tLastUpdate = t;
                    for (int k = 0; k < 3; ++k) {
                        c->boxMin[k] = std::min(c->boxMin[k], p[k]);
                        c->boxMax[k] = std::max(c->boxMax[k], p[k]);
                        // The learning range moves by at most one step per update towards lo and
                        // hi and does not shrink. With learnMax 110, value 105 and bound 10, hi is
                        // 115 and learnMax becomes 111.
                        if (c->learnMax[k] < hi[k]) ++c->learnMax[k];
                        if (c->learnMin[k] > lo[k]) --c->learnMin[k];
                    }
                }
                // Keeps the longest gap seen since the last clearing. A word matched in this call
                // adds a gap of 0, so its earlier peak stays.
                c->stale = std::max<int32_t>(c->stale, int32_t(t - c->tLastUpdate));
            }
            if (matched) continue;
            if (!m->freeList) m->freeList = codeWordListAllocate(m->storage);
            // Without memory the call ends here: pixels already visited keep their changes and
            // *out is not written.
            if (!m->freeList) {
                orv_err_printf("orvBGCodeBookUpdateu8C", __LINE__);
                return;
            }
            orvBGCodeWord* c = m->freeList;
            // The free list must step on before c->next is overwritten with the pixel's old head
            // below.
            m->freeList = c->next;
            c->tLastUpdate = t;
            c->stale = 0;
            // The box starts as the single colour seen, while the learning range starts at its
            // full width around it.
            std::memcpy(c->boxMin, p, 3);
            std::memcpy(c->boxMax, p, 3);
            std::memcpy(c->learnMin, lo, 3);
            std::memcpy(c->learnMax, hi, 3);
            c->next = head;
            head = c;
        }
    }
    *out = int32_t(t);
}

}  // namespace
}  // namespace orv

extern "C" {

ORVIK_API void orvBGCodeBookUpdateu8(void* cbmodel, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                     uint32_t srcStride, const uint8_t* fgMask, uint32_t fgMaskStride,
                                     orvBGCodeWord** cbMap, int32_t* updateTime) {
    // The cast only serves the shared signature; with selector 0 the mask is read and not written.
    frameCall(0, cbmodel, src, srcWidth, srcHeight, srcStride, const_cast<uint8_t*>(fgMask), fgMaskStride, cbMap,
              updateTime);
}

ORVIK_API void orvBGCodeBookDiffu8(void* cbmodel, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                   uint32_t srcStride, uint8_t* fgMask, uint32_t fgMaskStride, orvBGCodeWord** cbMap,
                                   int32_t* numFgMask) {
    frameCall(1, cbmodel, src, srcWidth, srcHeight, srcStride, fgMask, fgMaskStride, cbMap, numFgMask);
}

// Moves words whose gap exceeds staleThresh to the free list for later updates to reuse. A word
// with a gap equal to the threshold stays, and a negative threshold empties the visited pixels.
// Pixels where the mask is 0 are left alone.
ORVIK_API void orvBGCodeBookClearStaleu8(void* cbmodel, int32_t staleThresh, const uint8_t* fgMask,
                                         uint32_t fgMaskWidth, uint32_t fgMaskHeight, uint32_t fgMaskStride,
                                         orvBGCodeWord** cbMap) {
    static const char kName[] = "orvBGCodeBookClearStaleu8";
    ORV_LOG_RT(1, "%s:cbmodel=%p, staleThresh=%d, fgMask=%p, fgMaskWidth=%d, fgMaskHeight=%d, fgMaskStride=%d, cbMap=%p",
               kName, cbmodel, (int)staleThresh, (const void*)fgMask, (int)fgMaskWidth, (int)fgMaskHeight,
               (int)fgMaskStride, (void*)cbMap);
    if (!fgMaskStride) fgMaskStride = fgMaskWidth;
    Model* m = frameModel(kName, cbmodel, cbMap, fgMaskWidth, fgMaskHeight);
    if (!m) return;
    ORV_CHECK(!fgMask || fgMaskStride >= fgMaskWidth, kName);
    for (uint32_t y = 0; y < fgMaskHeight; ++y)
        for (uint32_t x = 0; x < fgMaskWidth; ++x) {
            if (fgMask && !fgMask[size_t(y) * fgMaskStride + x]) continue;
            // Points at whichever pointer leads to the current word, the map's head or a previous
            // next, so removal is the same for both. After a removal it stays in place, because it
            // already leads to the following word.
            orvBGCodeWord** link = &cbMap[size_t(y) * m->width + x];
            while (orvBGCodeWord* c = *link) {
                if (c->stale > staleThresh) {
                    *link = c->next;
                    c->next = m->freeList;
                    m->freeList = c;
                } else {
                    // A kept word starts ageing afresh from the current update count.
                    c->tLastUpdate = m->t;
                    c->stale = 0;
                    link = &c->next;
                }
            }
        }
}

}  // extern "C"
