// Block-matching optical flow: the C forms of the block kernels and of the
// search.
#include <cstdlib>

#include "features/bmflow/bmflow.h"

namespace orv {

uint32_t bmBlockSumC(const uint8_t* block, uint32_t stride) {
    uint32_t s = 0;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) s += block[size_t(r) * stride + c];
    return s;
}

uint32_t bmZeroMeanSadC(const uint8_t* a, const uint8_t* b, uint32_t stride, int32_t m) {
    uint32_t s = 0;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            const int d = int(a[size_t(r) * stride + c]) - b[size_t(r) * stride + c] - m;
            s += uint32_t(std::abs(d));
        }
    return s;
}

uint32_t bmSadC(const uint8_t* a, const uint8_t* b, uint32_t strideA, uint32_t strideB) {
    uint32_t s = 0;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) s += uint32_t(std::abs(int(a[size_t(r) * strideA + c]) - b[size_t(r) * strideB + c]));
    return s;
}

namespace {
#include "features/bmflow/bmflow_search-inl.h"

struct CKernels {
    static uint32_t sum(const uint8_t* p, uint32_t s) { return bmBlockSumC(p, s); }
    static uint32_t zeroMeanSad(const uint8_t* a, const uint8_t* b, uint32_t s, int32_t m) { return bmZeroMeanSadC(a, b, s, m); }
    static uint32_t sad(const uint8_t* a, const uint8_t* b, uint32_t sa, uint32_t sb) { return bmSadC(a, b, sa, sb); }
};
}  // namespace

void bmBlocksC(const BmArgs& a, uint32_t first, uint32_t rows, BmOut& out) { bmBlocks<CKernels>(a, first, rows, out); }

}  // namespace orv
