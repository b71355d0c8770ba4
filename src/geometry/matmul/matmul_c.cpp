// Matrix products: packing the second matrix into column panels.
#include <cstring>

#include "geometry/matmul/matmul.h"

namespace orv {

// Both packers lay the second matrix out as panels of 16 columns, one panel after another, so that
// a kernel can read a panel front to back with a fixed step. The last panel is filled up with
// zeros, so the output needs room for whole panels: N2 = 20 takes two, the second with 4 real
// columns.
void packPanelsF32(const float* src2, size_t K, size_t N2, size_t strideBytes, float* panels) {
    const size_t nPanels = (N2 + kPanelCols - 1) / kPanelCols;
    for (size_t p = 0; p < nPanels; ++p) {
        float* out = panels + p * K * kPanelCols;
        const size_t j0 = p * kPanelCols, cols = N2 - j0 < kPanelCols ? N2 - j0 : kPanelCols;
        for (size_t k = 0; k < K; ++k, out += kPanelCols) {
            const float* row = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(src2) + k * strideBytes);
            std::memcpy(out, row + j0, cols * 4);
            for (size_t j = cols; j < kPanelCols; ++j) out[j] = 0.f;
        }
    }
}

void packPanelsS8(const int8_t* src2, size_t K, size_t N2, size_t strideBytes, int16_t* panels) {
    const size_t nPanels = (N2 + kPanelCols - 1) / kPanelCols, pairs = (K + 1) / 2;
    for (size_t p = 0; p < nPanels; ++p) {
        int16_t* out = panels + p * pairs * 2 * kPanelCols;
        const size_t j0 = p * kPanelCols, cols = N2 - j0 < kPanelCols ? N2 - j0 : kPanelCols;
        for (size_t i = 0; i < pairs; ++i, out += 2 * kPanelCols) {
            const int8_t* r0 = src2 + 2 * i * strideBytes;
            // For odd K the last pair has no second row, and none is read: K = 5 gives 3 pairs,
            // and r1 is null at i = 2.
            const int8_t* r1 = 2 * i + 1 < K ? r0 + strideBytes : nullptr;
            for (size_t j = 0; j < kPanelCols; ++j) {
                out[2 * j] = j < cols ? r0[j0 + j] : 0;
                out[2 * j + 1] = j < cols && r1 ? r1[j0 + j] : 0;
            }
        }
    }
}

}  // namespace orv
