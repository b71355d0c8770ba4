// MSER: the context record, the node and region records, and the routines
// the entries, the passes and the outputs share.
#pragma once

#include <cstdint>

#include "orvik/features/mser.h"

// One pixel of a component's list.
struct mserPixelNode {
    uint32_t position;  // y * alignedWidth + x
    mserPixelNode* next;
};

// The size a component had at a level before it grew past it.
struct mserHistoryNode {
    int32_t level;
    uint32_t size;
    mserHistoryNode* prev;
};

// One open component of a pass.
struct mserComponentRec {
    int32_t level;
    uint32_t size;
    uint32_t lastStableSize;
    mserPixelNode* head;
    mserPixelNode* tail;
    mserHistoryNode* history;
    float variation;
    uint32_t rising;
    uint32_t id;
};

// A stable region: the first `size` nodes of the list at `head`.
struct mserRegionRec {
    uint32_t size;
    mserPixelNode* head;
};

// Boundary stacks hold cell indices; index 0 (a frame cell, never pushed)
// marks an empty stack.
struct orvMserHandle {
    uint32_t area;
    uint32_t alignedWidth;
    uint32_t minArea;
    uint32_t maxArea;
    float maxVariation;
    float minDiversity;
    mserPixelNode* pPositionPoolPlus;
    uint8_t* pMaskPlus;
    mserPixelNode* pPositionPoolMinus;
    uint8_t* pMaskMinus;
    mserHistoryNode* pHistoryPoolPlus;
    mserHistoryNode* pHistorypoolMinus;
    uint32_t width, height;
    uint32_t* ppBoundaryQueuePlus;
    uint32_t* ppBoundaryQueueMinus;
    uint32_t delta;
    uint32_t* pBoundaryTopPlus[256];
    uint32_t* pBoundaryTopMinus[256];
    mserComponentRec componentStackPlus[257];
    mserComponentRec componentStackMinus[257];
    uint32_t ownsImage;
    const uint8_t* pImage;
    mserRegionRec* pRegionsPlus;
    mserRegionRec* pRegionsMinus;
    uint32_t numRegionsPlus, numRegionsMinus;
    uint32_t regionCapacity;
    uint32_t extOutputs;
    uint32_t componentCountMinus, componentCountPlus;
    uint32_t* pVariationMinus;
    uint32_t* pVariationPlus;
    void* pPolarityMinus;  // u32 entries (4-connected passes) or bytes (8-connected)
    void* pPolarityPlus;
    uint32_t* pNodeIdMinus;
    uint32_t* pNodeIdPlus;
    uint32_t* pNodeCounterMinus;
    uint32_t* pNodeCounterPlus;
    uint32_t nn8;
    uint8_t* pNN8Table;
    // Bookkeeping of our own: the bytes of the image copy and of the region
    // arrays (records) held.
    uint8_t* pImageCopy;
    uint64_t imageCopyBytes;
    uint32_t regionArrayPlus, regionArrayMinus;
};

namespace orv::mser {

// Binds one image to the handle (the handle's current sizes); 1 or 0.
int MSER_fromORVapi(orvMserHandle* h, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                    uint32_t capacity);

// The drivers of the two extractions: 1 when both passes finished.
int MSER_Extract(orvMserHandle* h);
int MSER_NN8_Extract(orvMserHandle* h);

// The 256-entry action table of the 4-connected flood, and the direction
// table rule of the 8-connected one.
extern const uint8_t mserFloodJumpTab[256];
uint8_t mserNN8DirEntry(uint32_t index);

// One interior row of both 4-connected masks: for x = 1 .. width - 2 the
// cell's value and its lower flags (plus: neighbour smaller, minus: larger;
// east, south, west, north in bits 0-3), no explored bits; the C form from
// cell `from` on, and the vector form (dispatched per CPU).
void mserMaskRow4C(const uint8_t* up, const uint8_t* row, const uint8_t* down, uint32_t width, uint8_t* plus,
                   uint8_t* minus, uint32_t from = 1);
void mserMaskRow4(const uint8_t* up, const uint8_t* row, const uint8_t* down, uint32_t width, uint8_t* plus,
                  uint8_t* minus);

// One interior row of an 8-connected mask: for x = 1 .. width - 2 the cell
// value | lower << 16 (neighbours east, south-east, ..., north-east in bits
// 0-7; plus: smaller, minus: larger), no explored bits.
void mserMaskRow8C(const uint8_t* up, const uint8_t* row, const uint8_t* down, uint32_t width, bool minus,
                   uint32_t* cells, uint32_t from = 1);
void mserMaskRow8(const uint8_t* up, const uint8_t* row, const uint8_t* down, uint32_t width, bool minus,
                  uint32_t* cells);

// The variation as its u32 extra value: times 10000, saturated.
uint32_t variationValue(float var);

}  // namespace orv::mser
