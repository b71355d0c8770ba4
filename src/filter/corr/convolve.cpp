// MxN convolution: the entries, the bordered copy with the rotated kernel,
// and its bands.
#include <algorithm>
#include <cstring>

#include "filter/corr/corr.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"

// Convolves a u8 image with an M by N int16 kernel into u8 or int16 output of the same size. Both
// C entries forward to one template, whose destination element type selects the kernels. It checks
// the arguments, hands layouts that the band kernels do not take to the C form, and otherwise
// fills one block with a bordered copy of the source and the kernel turned by 180 degrees. Bands
// of output rows then read that block and write separate rows of the destination.
ORV_LOG_FILE("orvikFilterZ");

namespace orv {
namespace {

// Returns 0 on success, 3 for arguments that fail a check and 5 when the working block is too
// large or cannot be had. The caller passes its own line so that the traces point at the public
// entry.
template <class T>
orvStatus convolveEntry(const char* name, const int16_t* kernel, uint32_t m, uint32_t n, int32_t shift,
                        const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, T* dst, uint32_t dstStride,
                        orvBorderType borderType, uint32_t borderValue, int line) {
    ORV_LOG_RT_AT(kOrvLogFile, line, 1,
                  "%s:kernel=%p, M=%d, N=%d, shift=%d, src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d", name,
                  static_cast<const void*>(kernel), m, n, shift, static_cast<const void*>(src), w, h, srcStride);
    ORV_LOG_RT_AT(kOrvLogFile, line, 1, "%s:dst=%p, dstStride=%d, borderType=%d, borderValue=%d", name,
                  static_cast<void*>(dst), dstStride, borderType, borderValue);
    if (!checkPlanes(name, w, h, {{src, &srcStride, 1}, {dst, &dstStride, uint32_t(sizeof(T))}},
                     Strides::WholeElements))
        return 3;
    ORV_CHECK(kernel, name, 3);
    ORV_CHECK(m != 0 && n != 0, name, 3);
    // The bands need both strides and dst to be multiples of 8 and the width a multiple of 4. The
    // address of src is not tested, as the bands read the bordered copy.
    if (!allAligned(8, srcStride, dstStride, static_cast<const void*>(dst)) || w % 4) {
        if constexpr (sizeof(T) == 1)
            return orvStatus(orvFilterConvolveMxNu8C(kernel, m, n, shift, src, w, h, srcStride, dst, dstStride,
                                                     borderType, borderValue));
        else
            return orvStatus(orvFilterConvolveMxNu8s16C(kernel, m, n, shift, src, w, h, srcStride, dst, dstStride,
                                                        borderType, borderValue));
    }
    // One block: the bordered image (its rows long enough for the padded
    // kernel's zero taps), then the rotated kernel, rows of 4*ceil(M/4) taps.
    const uint64_t kpad = (uint64_t(m) + 3) / 4 * 4;
    // For w = 640 and M = 5, kpad is 8 and the second term is 647 rounded up to 648 bytes, so the
    // last window, columns 639 to 646, still reads inside its row.
    const uint64_t pitch = std::max(borderPitch(w, m), (uint64_t(w) + kpad - 1 + 7) & ~uint64_t(7));
    const uint64_t rows = uint64_t(h) + 2 * (n / 2), image = pitch * rows, bytes = image + 2 * kpad * n;
    if (bytes > UINT32_MAX) return 5;
    ScopedBlock block(uint32_t(bytes), 8);
    if (!block) return 5;
    uint8_t* bordered = block.get();
    auto* rotated = reinterpret_cast<int16_t*>(bordered + image);
    FilterMakeBorderu8(src, w, h, srcStride, bordered, uint32_t(pitch), m, n, borderType, borderValue);
    std::memset(rotated, 0, size_t(2 * kpad * n));
    // The turn makes a sliding sum of products a convolution: for a 3x3 kernel the first padded
    // row becomes kernel[8], kernel[7], kernel[6], 0.
    for (uint32_t r = 0; r < n; ++r)
        for (uint32_t c = 0; c < m; ++c) rotated[r * kpad + c] = kernel[size_t(n - 1 - r) * m + (m - 1 - c)];
    auto band = [&](const Band& b) {
        if constexpr (sizeof(T) == 1)
            convMxNu8(bordered + size_t(b.first) * pitch, w, rotated, uint32_t(kpad), n, rowAt(dst, b.first, dstStride),
                      shift, uint32_t(pitch), b.count, dstStride);
        else
            convMxNs16(bordered + size_t(b.first) * pitch, w, rotated, uint32_t(kpad), n,
                       rowAt(dst, b.first, dstStride), shift, uint32_t(pitch), b.count, dstStride);
    };
    if (h <= 59) {
        runInline(h, band);
    } else {
        const uint32_t workers = poolWorkers();
        // With h = 1080 and 4 workers, 320 rows fit three times, giving 12 jobs of 90 rows; with h
        // = 240 there are 4 jobs of 60.
        const uint32_t jobs = 80 * workers <= h ? workers * (h / (80 * workers)) : workers;
        runBands(BandPlan::pool(kOrvLogFile, h, (h + jobs - 1) / jobs), band);
    }
    return 0;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API orvStatus orvFilterConvolveMxNu8(const int16_t* kernel, uint32_t M, uint32_t N, int32_t shift,
                                           const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                           orvBorderType borderType, uint32_t borderValue) {
    return convolveEntry("orvFilterConvolveMxNu8", kernel, M, N, shift, src, srcWidth, srcHeight, srcStride, dst,
                         dstStride, borderType, borderValue, __LINE__);
}

ORVIK_API orvStatus orvFilterConvolveMxNu8s16(const int16_t* kernel, uint32_t M, uint32_t N, int32_t shift,
                                              const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                              uint32_t srcStride, int16_t* dst, uint32_t dstStride,
                                              orvBorderType borderType, uint32_t borderValue) {
    return convolveEntry("orvFilterConvolveMxNu8s16", kernel, M, N, shift, src, srcWidth, srcHeight, srcStride, dst,
                         dstStride, borderType, borderValue, __LINE__);
}

}  // extern "C"
