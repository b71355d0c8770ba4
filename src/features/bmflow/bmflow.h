// Block-matching optical flow: the grid, the search and its kernels.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "orvik/features/bmflow.h"

namespace orv {

// One call's geometry: the block grid and the search window.
struct BmArgs {
    const uint8_t* src1;
    const uint8_t* src2;
    uint32_t stride, width, height;
    uint32_t xStart, xEnd, yStart, shift;  // grid columns xStart, xStart + shift, ... <= xEnd
    uint32_t searchWidth, searchHeight, searchStep;
};

// Where one band of grid rows appends its blocks.
struct BmOut {
    uint32_t* mvX;
    uint32_t* mvY;
    uint32_t* locX;
    uint32_t* locY;
    uint32_t count;
};

// The search with the C kernels, and with the vector kernels of the best
// target (Highway dispatch).
void bmBlocksC(const BmArgs& a, uint32_t first, uint32_t rows, BmOut& out);
void bmBlocksVector(const BmArgs& a, uint32_t first, uint32_t rows, BmOut& out);

// The kernels on the best target.
uint32_t bmBlockSumVector(const uint8_t* block, uint32_t stride);
uint32_t bmZeroMeanSadVector(const uint8_t* a, const uint8_t* b, uint32_t stride, int32_t m);
uint32_t bmSadVector(const uint8_t* a, const uint8_t* b, uint32_t strideA, uint32_t strideB);

// The C forms of the kernels.
uint32_t bmBlockSumC(const uint8_t* block, uint32_t stride);
uint32_t bmZeroMeanSadC(const uint8_t* a, const uint8_t* b, uint32_t stride, int32_t m);
uint32_t bmSadC(const uint8_t* a, const uint8_t* b, uint32_t strideA, uint32_t strideB);

}  // namespace orv
