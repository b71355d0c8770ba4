// Separable 16-bit correlation: the NxN entry, the fixed-size entries and
// the two passes on the pool.

#include "filter/corr/corr.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"

// Filters a 16-bit image with the same taps in both directions: a first pass fills an intermediate
// image from the source, and a second turns each intermediate row into the destination row of the
// same number. The fixed-size entries log the call, turn a selector into a tap count and forward
// to the NxN entry, so all of them end in one body. That body checks the arguments, then picks
// either the C form or two passes on the pool. The intermediate is the caller's buffer, with rows
// laid out at the source stride.
ORV_LOG_FILE("orvikFilterZ");

namespace orv {
namespace {

// Returns no status: a failed check or allocation ends the call before either pass has started.
void corrSepNxNBody(const char* name, const int16_t* knl, uint32_t n, const int16_t* src, uint32_t w, uint32_t h,
                    uint32_t srcStride, int16_t* tmp, int16_t* dst, uint32_t dstStride) {
    // Takes the strides by address because it can fill in defaults, so it must precede the stride
    // test and the size product below.
    if (!checkPlanes(name, w, h, {{src, &srcStride, 2}, {dst, &dstStride, 2}}, Strides::WholeElements)) return;
    ORV_CHECK(knl, name);
    ORV_CHECK(n != 0, name);
    // Required even when a block of the call's own would replace it; a null address would also
    // count as aligned below.
    ORV_CHECK(tmp, name);
    // The pool passes take odd sizes from 7 up that fit the image. With a stride divisible by 8
    // (200, not 202), an aligned first intermediate row makes all its rows aligned.
    if (n % 2 == 0 || n < 7 || n > w || n > h || !aligned(srcStride, 8)) {
        orvFilterCorrSepNxNs16C(knl, n, src, w, h, srcStride, tmp, dst, dstStride);
        return;
    }
    // A misaligned intermediate is replaced by the call's own.
    ScopedBlock own;
    if (!aligned(tmp, 8)) {
        // Multiplied in 64 bits: 65536 rows of 65536 bytes would wrap to 0 in 32. Too large a
        // product leaves own empty and ends like a failed allocation.
        const uint64_t bytes = uint64_t(h) * srcStride;
        if (bytes <= UINT32_MAX) own = ScopedBlock(uint32_t(bytes), 8);
        if (!own) {
            orv_err_printf(name, __LINE__);
            return;
        }
        tmp = reinterpret_cast<int16_t*>(own.get());
    }
    // Bands can run side by side, since each writes only its own intermediate rows and the source
    // is only read.
    runBands(BandPlan::pool(kOrvLogFile, h, kCorrChunk), [&](const Band& b) {
        for (uint32_t y = b.first; y < b.first + b.count; ++y)
            corrSepColumnRow(knl, n, src, w, h, srcStride, y, rowAt(tmp, y, srcStride), true);
    });
    runBands(BandPlan::pool(kOrvLogFile, h, kCorrChunk), [&](const Band& b) {
        for (uint32_t y = b.first; y < b.first + b.count; ++y)
            corrSepRowRow(knl, n, rowAt(tmp, y, srcStride), w, rowAt(dst, y, dstStride), true);
    });
}

// The fixed-size bodies: selector 1 17, 2 15, 3 13, 4 11, anything else 9 taps.
void corrSepFixedBody(uint32_t selector, const int16_t* knl, const int16_t* src, uint32_t w, uint32_t h,
                      uint32_t srcStride, int16_t* tmp, int16_t* dst, uint32_t dstStride, int line) {
    static const char* const kNames[] = {"orvFilterCorrSep9x9s16_v2", "orvFilterCorrSep17x17s16_v2",
                                         "orvFilterCorrSep15x15s16_v2", "orvFilterCorrSep13x13s16_v2",
                                         "orvFilterCorrSep11x11s16_v2"};
    static const uint32_t kSizes[] = {9, 17, 15, 13, 11};
    // Keeps the index inside both tables, whose orders must match: 4 gives 11 taps, 7 falls back
    // to slot 0 and 9 taps.
    const uint32_t i = selector >= 1 && selector <= 4 ? selector : 0;
    ORV_LOG_RT_AT(kOrvLogFile, line, 1,
                  "%s:knl=%p, srcimg=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, tmpimg=%p, dstimg=%p, dstStride=%d",
                  kNames[i], static_cast<const void*>(knl), static_cast<const void*>(src), w, h, srcStride,
                  static_cast<void*>(tmp), static_cast<void*>(dst), dstStride);
    orvFilterCorrSepNxNs16(knl, kSizes[i], src, w, h, srcStride, tmp, dst, dstStride);
}

void corrSepFixedV1(const char* name, uint32_t selector, const int16_t* knl, const int16_t* src, uint32_t w,
                    uint32_t h, int16_t* tmp, int16_t* dst, int line) {
    ORV_LOG_RT_AT(kOrvLogFile, line, 1, "%s:knl=%p, srcimg=%p, w=%d, h=%d, tmpimg=%p, dstimg=%p", name,
                  static_cast<const void*>(knl), static_cast<const void*>(src), w, h, static_cast<void*>(tmp),
                  static_cast<void*>(dst));
    // One stride serves source, intermediate and destination; a packed row of 100 pixels takes 200
    // bytes.
    const uint32_t stride = rowBytes(w, 2);
    corrSepFixedBody(selector, knl, src, w, h, stride, tmp, dst, stride, line);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvFilterCorrSepNxNs16(const int16_t* knl, uint32_t knl_n, const int16_t* srcimg, uint32_t w,
                                      uint32_t h, uint32_t srcStride, int16_t* tmpimg, int16_t* dstimg,
                                      uint32_t dstStride) {
    static const char kName[] = "orvFilterCorrSepNxNs16";
    ORV_LOG_RT(1, "%s:knl=%p, knl_n=%d, srcimg=%p, w=%d, h=%d, srcStride=%d, tmpimg=%p, dstimg=%p", kName,
               static_cast<const void*>(knl), knl_n, static_cast<const void*>(srcimg), w, h, srcStride,
               static_cast<void*>(tmpimg), static_cast<void*>(dstimg));
    ORV_LOG_RT(1, "%s:dstStride=%d", kName, dstStride);
    corrSepNxNBody(kName, knl, knl_n, srcimg, w, h, srcStride, tmpimg, dstimg, dstStride);
}

// The two entries of each fixed size: the form with strides, and the first
// one of packed rows; selector as corrSepFixedBody's.
#define ORV_CORR_SEP_FIXED(n, selector)                                                                             \
    ORVIK_API void orvFilterCorrSep##n##x##n##s16_v2(const int16_t* knl, const int16_t* srcimg, uint32_t srcWidth,    \
                                                     uint32_t srcHeight, uint32_t srcStride, int16_t* tmpimg,         \
                                                     int16_t* dstimg, uint32_t dstStride) {                           \
        corrSepFixedBody(selector, knl, srcimg, srcWidth, srcHeight, srcStride, tmpimg, dstimg, dstStride, __LINE__); \
    }                                                                                                                 \
    ORVIK_API void orvFilterCorrSep##n##x##n##s16(const int16_t* knl, const int16_t* srcimg, uint32_t w, uint32_t h,  \
                                                  int16_t* tmpimg, int16_t* dstimg) {                                 \
        corrSepFixedV1("orvFilterCorrSep" #n "x" #n "s16", selector, knl, srcimg, w, h, tmpimg, dstimg, __LINE__);    \
    }
// The size only forms the names, while the selector sets the taps, so each pair must agree with
// kSizes: 11 goes with 4 as kSizes[4] is 11.
ORV_CORR_SEP_FIXED(9, 0)
ORV_CORR_SEP_FIXED(11, 4)
ORV_CORR_SEP_FIXED(13, 3)
ORV_CORR_SEP_FIXED(15, 2)
ORV_CORR_SEP_FIXED(17, 1)
#undef ORV_CORR_SEP_FIXED

}  // extern "C"
