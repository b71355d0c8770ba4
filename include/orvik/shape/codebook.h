#ifndef ORVIK_SHAPE_CODEBOOK_H
#define ORVIK_SHAPE_CODEBOOK_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Block storage of variable-size lists: blocks of blockSize bytes, each
 * starting with a header {previous block, next block}; allocations climb
 * through the current block and are released only with the storage. */
typedef struct orvMemStorage {
    void *firstBlock;
    void *currentBlock;
    uint32_t blockSize;
    uint32_t freeSpace;
} orvMemStorage;

/* One colour box of a pixel's background list. */
typedef struct orvBGCodeWord {
    struct orvBGCodeWord *next;
    uint32_t tLastUpdate; /* frame counter at the last match */
    int32_t stale;        /* longest run of frames without a match */
    uint8_t boxMin[3], boxMax[3];     /* colours that matched */
    uint8_t learnMin[3], learnMax[3]; /* a colour inside it matches while learning */
} orvBGCodeWord;

/* Background code-book model of three-channel 8-bit frames (three
 * interleaved bytes per pixel).
 *
 * orvCreateBGCodeBookModel makes a model of srcWidth x srcHeight pixels
 * (learning bounds {10, 10, 10}, tolerances min {3, 1, 1}, max {10, 1, 1})
 * and returns its map of code-word lists (rows srcWidth entries apart), NULL
 * when a block is refused or a size is 0. orvReleaseBGCodeBookModel releases
 * it and sets *cbmodel to NULL (the map is invalid afterwards).
 *
 * Update learns a frame (pixels whose mask byte is 0 skipped, when fgMask
 * is not NULL) and writes the frame counter to *updateTime; Diff writes 255
 * for foreground and 0 for background pixels to fgMask and their number to
 * *numFgMask; ClearStale moves the code words stale for longer than
 * staleThresh frames (of the pixels whose mask byte is not 0) to the free
 * list. srcStride 0 means 3 * srcWidth, fgMaskStride 0 the width.
 *
 * Checks (logged; nothing written): a null model, map, source or output
 * pointer, a map not of this model, frame or mask sizes other than the
 * model's, short strides. Code words come from storage blocks of 1024 at a
 * time; when update cannot get more it is logged, *updateTime is not
 * written and the pixels from there on are not learnt. */
ORVIK_API orvBGCodeWord **orvCreateBGCodeBookModel(uint32_t srcWidth, uint32_t srcHeight, void **cbmodel);
ORVIK_API void orvReleaseBGCodeBookModel(void **cbmodel);
ORVIK_API void orvConfigBGCodeBookModel(void *cbmodel, const uint8_t *cbBound, const uint8_t *minMod,
                                        const uint8_t *maxMod);
ORVIK_API void orvBGCodeBookUpdateu8(void *cbmodel, const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                     uint32_t srcStride, const uint8_t *fgMask, uint32_t fgMaskStride,
                                     orvBGCodeWord **cbMap, int32_t *updateTime);
ORVIK_API void orvBGCodeBookDiffu8(void *cbmodel, const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                   uint32_t srcStride, uint8_t *fgMask, uint32_t fgMaskStride, orvBGCodeWord **cbMap,
                                   int32_t *numFgMask);
ORVIK_API void orvBGCodeBookClearStaleu8(void *cbmodel, int32_t staleThresh, const uint8_t *fgMask,
                                         uint32_t fgMaskWidth, uint32_t fgMaskHeight, uint32_t fgMaskStride,
                                         orvBGCodeWord **cbMap);

ORVIK_EXTERN_C_END

#endif
