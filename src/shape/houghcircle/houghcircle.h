// Hough circles: the growable sequences over block storage and the
// descending index sort the detector uses.
#pragma once

#include <cstdint>

#include "orvik/shape/codebook.h"
#include "orvik/shape/houghcircle.h"

namespace orv::houghcircle {

// Header of a storage block: the blocks of one storage form a chain.
struct BlockHeader {
    BlockHeader* prev;
    BlockHeader* next;
};
inline constexpr uint32_t kHeaderBytes = sizeof(BlockHeader);
// A block holds the element area of one sequence block exactly: 8175 edge
// points of 8 bytes or 16350 centres of 4 bytes.
inline constexpr uint32_t kElemAreaBytes = 65400;
inline constexpr uint32_t kStorageBlockSize = kHeaderBytes + kElemAreaBytes;
inline constexpr uint32_t kPointsPerBlock = 8175;
inline constexpr uint32_t kCentresPerBlock = 16350;

// A growable sequence of fixed-size elements.
struct MemSeq {
    uint32_t count;
    uint32_t elemSize;
    uint8_t* blockEnd;
    uint8_t* writePtr;
    uint32_t elemsPerBlock;
    uint32_t headerSize;
    orvMemStorage* storage;
};

inline MemSeq makeSeq(orvMemStorage* storage, uint32_t elemSize, uint32_t elemsPerBlock) {
    return {0, elemSize, nullptr, nullptr, elemsPerBlock, kHeaderBytes, storage};
}

// A whole block's element area appended to the storage, or null (logged).
void* orvAllocateMemBlock(orvMemStorage* storage, int32_t size);
// Frees every block and clears the chain (the block size stays).
void orvReleaseMemStorage(orvMemStorage* storage);
// Appends one element; dropped (logged) when no block can be had.
void orvMemSeqPush(MemSeq* seq, const void* elem);
// Copies the sequence's elements in order to dst.
void seqCopyOut(const MemSeq& seq, void* dst);

// Sorts idx[0 .. n) so that keys[idx[i]] do not increase.
void _houghSortDescent32s(uint32_t* idx, int32_t n, const int32_t* keys);

}  // namespace orv::houghcircle
