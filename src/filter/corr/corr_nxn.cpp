// NxN correlation: the entries, the checks, the padded kernel and the pool
// driver of the grouped and row kernels.
#include <algorithm>
#include <cstring>

#include "filter/corr/corr.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"

ORV_LOG_FILE("orvikFilterZ");

namespace orv {
namespace {

// The padded kernel of the grouped kernels: rows of 4*ceil(N/4) taps, zero
// tails, 4 spare bytes. Null when it cannot be had.
ScopedBlock paddedKernel(const int8_t* knl, uint32_t n) {
    const uint64_t npad = (uint64_t(n) + 3) / 4 * 4, bytes = 4 + npad * n;
    if (bytes > UINT32_MAX) return ScopedBlock();
    ScopedBlock b(uint32_t(bytes), 8);
    if (!b) return b;
    std::memset(b.get(), 0, size_t(bytes));
    for (uint32_t i = 0; i < n; ++i) std::memcpy(b.get() + size_t(i) * npad, knl + size_t(i) * n, n);
    return b;
}

// The pool path: chunks of 80 output rows, rows in pairs through the grouped
// kernels (the last 8 to 15 columns and single rows through the row kernels);
// the float form through its two-row kernel.
template <class T, class K>
void corrDriver(const K* knl, const int8_t* padded, uint32_t n, int32_t shift, const uint8_t* src, uint32_t w,
                uint32_t h, uint32_t srcStride, T* dst, uint32_t dstStride) {
    const uint32_t half = n / 2, rows = h - 2 * half, cols = w - 2 * half;
    runBands(BandPlan::pool(kOrvLogFile, rows, kCorrChunk), [&](const Band& b) {
        for (uint32_t k = 0; k < b.count;) {
            const uint32_t y = half + b.first + k;
            const uint8_t* s = rowAt(src, y - half, srcStride);
            T* d0 = rowAt(dst, y, dstStride) + half;
            const bool pair = k + 1 < b.count;
            if constexpr (sizeof(K) == 4) {
                if (pair) FilterCorrNxNu8f32_asm(knl, n, s, srcStride, d0, rowAt(dst, y + 1, dstStride) + half, cols);
                else FilterCorrNxNu8f32_rem_asm(knl, n, s, srcStride, d0, cols);
            } else if (pair) {
                T* d1 = rowAt(dst, y + 1, dstStride) + half;
                // The row kernels finish the last 8 to 15 columns, taken
                // from up to 64 columns back so that they run on whole
                // vectors (the overlap rewritten with its own values).
                const uint32_t groups = cols / 8 - 1, done = std::min(8 * groups, cols > 64 ? cols - 64 : 0u);
                if constexpr (sizeof(T) == 1) {
                    FilterCorrNxNu8_asm(padded, n, s, groups, d0, d1, srcStride, shift);
                    FilterCorrNxNu8_rem_asm(knl, n, s + done, srcStride, d0 + done, shift, cols - done);
                    FilterCorrNxNu8_rem_asm(knl, n, s + srcStride + done, srcStride, d1 + done, shift, cols - done);
                } else {
                    FilterCorrNxNu8s16_asm(padded, n, s, groups, d0, d1, srcStride, shift);
                    FilterCorrNxNu8s16_rem_asm(knl, n, s + done, srcStride, d0 + done, shift, cols - done);
                    FilterCorrNxNu8s16_rem_asm(knl, n, s + srcStride + done, srcStride, d1 + done, shift, cols - done);
                }
            } else if constexpr (sizeof(T) == 1) {
                FilterCorrNxNu8_rem_asm(knl, n, s, srcStride, d0, shift, cols);
            } else {
                FilterCorrNxNu8s16_rem_asm(knl, n, s, srcStride, d0, shift, cols);
            }
            k += pair ? 2 : 1;
        }
    });
}

// The stride defaults and checks of the three NxN entries (destination
// strides in whole elements).
bool corrNxNChecks(const char* name, const void* knl, uint32_t n, const void* src, uint32_t w, uint32_t h,
                   uint32_t& srcStride, const void* dst, uint32_t& dstStride, uint32_t elem) {
    if (!checkPlanes(name, w, h, {{src, &srcStride, 1}, {dst, &dstStride, elem}}, Strides::WholeElements))
        return false;
    ORV_CHECK(h > n, name, false);
    ORV_CHECK(w > n, name, false);
    ORV_CHECK(n != 0, name, false);
    ORV_CHECK(knl, name, false);
    return true;
}

// Pool path when at least 16 output columns remain beside the kernel and the
// source rows are 8-byte aligned; else the C form.
template <class T>
uint32_t corrNxNInt(const char* name, const int8_t* knl, uint32_t n, int32_t shift, const uint8_t* src, uint32_t w,
                    uint32_t h, uint32_t srcStride, T* dst, uint32_t dstStride) {
    if (w - n < 16 || !allAligned(8, src, srcStride)) {
        if constexpr (sizeof(T) == 1) return orvFilterCorrNxNu8C(knl, n, shift, src, w, h, srcStride, dst, dstStride);
        else return orvFilterCorrNxNu8s16C(knl, n, shift, src, w, h, srcStride, dst, dstStride);
    }
    const ScopedBlock padded = paddedKernel(knl, n);
    if (!padded) {
        orv_err_printf(name, __LINE__);
        return 5;
    }
    corrDriver<T, int8_t>(knl, reinterpret_cast<const int8_t*>(padded.get()), n, shift, src, w, h, srcStride, dst,
                          dstStride);
    return 0;
}

template <class T>
orvStatus corrNxNEntry(const char* name, const int8_t* knl, uint32_t n, uint32_t shift, const uint8_t* src,
                       uint32_t w, uint32_t h, uint32_t srcStride, T* dst, uint32_t dstStride, int line) {
    ORV_LOG_RT_AT(kOrvLogFile, line, 1,
                  "%s:knl=%p, N=%d, shift=%d, srcImg=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dstImg=%p", name,
                  static_cast<const void*>(knl), n, shift, static_cast<const void*>(src), w, h, srcStride,
                  static_cast<const void*>(dst));
    ORV_LOG_RT_AT(kOrvLogFile, line, 1, "%s:dstStride=%d", name, dstStride);
    if (!corrNxNChecks(name, knl, n, src, w, h, srcStride, dst, dstStride, sizeof(T))) return 3;
    if constexpr (sizeof(T) == 1) return orvStatus(corrNxNInt(name, knl, n, int32_t(shift), src, w, h, srcStride, dst, dstStride));
    else return orvStatus(orvFilterCorrNxNu8s16_internal(knl, n, int32_t(shift), src, w, h, srcStride, dst, dstStride));
}

}  // namespace

uint32_t orvFilterCorrNxNu8s16_internal(const int8_t* knl, uint32_t N, int32_t shift, const uint8_t* src,
                                        uint32_t width, uint32_t height, uint32_t srcStride, int16_t* dst,
                                        uint32_t dstStride) {
    return corrNxNInt("orvFilterCorrNxNu8s16_internal", knl, N, shift, src, width, height, srcStride, dst, dstStride);
}

}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API orvStatus orvFilterCorrNxNu8(const int8_t* knl, uint32_t N, uint32_t shift, const uint8_t* srcImg,
                                       uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dstImg,
                                       uint32_t dstStride) {
    return corrNxNEntry("orvFilterCorrNxNu8", knl, N, shift, srcImg, srcWidth, srcHeight, srcStride, dstImg,
                        dstStride, __LINE__);
}

ORVIK_API orvStatus orvFilterCorrNxNu8s16(const int8_t* knl, uint32_t N, uint32_t shift, const uint8_t* srcImg,
                                          uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                          int16_t* dstImg, uint32_t dstStride) {
    return corrNxNEntry("orvFilterCorrNxNu8s16", knl, N, shift, srcImg, srcWidth, srcHeight, srcStride, dstImg,
                        dstStride, __LINE__);
}

ORVIK_API orvStatus orvFilterCorrNxNu8f32(const float* knl, uint32_t N, const uint8_t* srcImg, uint32_t srcWidth,
                                          uint32_t srcHeight, uint32_t srcStride, float* dstImg, uint32_t dstStride) {
    static const char kName[] = "orvFilterCorrNxNu8f32";
    ORV_LOG_RT(1, "%s:knl=%p, N=%d, srcImg=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dstImg=%p, dstStride=%d",
               kName, static_cast<const void*>(knl), N, static_cast<const void*>(srcImg), srcWidth, srcHeight,
               srcStride, static_cast<void*>(dstImg), dstStride);
    if (!corrNxNChecks(kName, knl, N, srcImg, srcWidth, srcHeight, srcStride, dstImg, dstStride, 4)) return 3;
    corrDriver<float, float>(knl, nullptr, N, 0, srcImg, srcWidth, srcHeight, srcStride, dstImg, dstStride);
    return 0;
}

}  // extern "C"
