// Launchers of the Halide pipelines.
//
// An exported function whose image is at least kHalideMinWidth columns and
// kHalideMinHeight rows, and whose every image the pipelines can address
// (halidePath), hands it to its launcher; other images take the function's
// own paths. The launcher
// prepares the call's WMU job, describes every image in a halide_buffer_t
// (host = the caller's pointer, never staged), calls the aligned pipeline
// variant when every pointer and row stride is a multiple of 128 and the
// UnAlign variant otherwise, releases the job and returns the pipeline's
// result. The pipelines run their row strips one after another on the
// caller's thread, each under the WMU lock in 128-byte mode. The multiply
// launchers instead share the rows among the pool (see below).
//
// The named launchers (halide...) log their own entry trace and validate
// their arguments (zero strides take the row size) under their own name,
// returning ORV_BAD_ARGUMENT without preparing anything when a check fails.
// The others (halideAddSquaredu8u16, halideChannelCombine3/4Planesu8) trust
// their caller, which has traced and checked already.
//
// The calling function then logs the result with ORV_HALIDE_REPORT, which also
// gives the function's status: ORV_BAD_ARGUMENT when the launcher rejected
// the arguments, ORV_FAILURE when the pipeline failed, else ORV_SUCCESS.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "orvik/types.h"

namespace orv {

inline constexpr uint32_t kHalideMinWidth = 128;
inline constexpr uint32_t kHalideMinHeight = 20;

// The size gate of the Halide path (unsigned comparisons).
inline constexpr bool halideGate(uint32_t width, uint32_t height) {
    return width >= kHalideMinWidth && height >= kHalideMinHeight;
}

// One image of a call as its pipeline sees it: the row stride in bytes (0:
// packed rows), the element size and the elements of a pixel (interleaved
// channels).
struct HalideImage {
    uint32_t stride;
    uint32_t elemBytes;
    uint32_t channels = 1;
};

// The pipelines address an image through 32-bit signed element offsets: it
// fits when the offset past its last element, (height - 1) rows of
// stride / elemBytes elements plus width pixels, does.
inline bool halideReaches(uint32_t width, uint32_t height, const HalideImage& im) {
    const uint64_t pixel = uint64_t(im.elemBytes) * im.channels;
    const uint64_t rowElems = (im.stride ? im.stride : width * pixel) / im.elemBytes;
    const uint64_t rows = height ? height - 1u : 0u;
    return rows * rowElems + uint64_t(width) * im.channels <= uint64_t(INT32_MAX);
}

// The Halide path: the size gate, and every image within the pipelines'
// reach (rows 2^31 bytes or more apart, say, take the function's own paths).
inline bool halidePath(uint32_t width, uint32_t height, std::initializer_list<HalideImage> images) {
    if (!halideGate(width, height)) return false;
    for (const HalideImage& im : images)
        if (!halideReaches(width, height, im)) return false;
    return true;
}

// Logs "Halide returned with status: %d" with the launcher's result at
// runtime level 1, with the calling file's name and line, and returns the
// calling function's status for that result.
orvStatus halideReportAt(const char* file, int line, int32_t launcherResult);
#define ORV_HALIDE_REPORT(result) ::orv::halideReportAt(kOrvLogFile, __LINE__, (result))

// ---- named launchers: trace and validate ----

// The multiply launchers compute what their pipelines would, with p =
// src1 × src2 and s the scale factor's low 8 bits as a signed value: s >= 1
// gives p / 2^s rounded half upward (0 once 2^s exceeds twice the product),
// s <= 0 gives p × 2^-s; policy 0 keeps the low bits, policy 1 saturates.
// The values come from the caller's rows (the family's vector kernel, twice
// as fast a thread as the generated code), called on bands of rows on every
// pool job, each job under the WMU lock in 128-byte mode: rows(a, aStride,
// b, bStride, d, dStride, width, count, s, policy == 1), strides in bytes.
template <class Out>
using MultiplyRows = void (*)(const uint8_t* a, uint32_t aStride, const uint8_t* b, uint32_t bStride, Out* d,
                              uint32_t dStride, uint32_t width, uint32_t rows, int32_t scaleFactor, bool saturate);

// u8 destination; policy must be 0 or 1.
int32_t halideElementMultiplyu8(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                const uint8_t* src2, uint32_t src2Stride, int32_t scaleFactor, orvOverflowPolicy policy,
                                uint8_t* dst, uint32_t dstStride, MultiplyRows<uint8_t> rows);

// s16 destination (dstStride in bytes). With scaleFactor >= 1 the rounded
// quotient (at most 32513) is written whatever the policy, which is then
// not checked.
int32_t halideElementMultiplyu8s16(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                   const uint8_t* src2, uint32_t src2Stride, int32_t scaleFactor,
                                   orvOverflowPolicy policy, int16_t* dst, uint32_t dstStride,
                                   MultiplyRows<int16_t> rows);

// dst = clamp((A·src1 + B·src2 + 128) >> 8, 0, 255) with Q8 weights A, B.
int32_t halideAddWeightedu8(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                            const uint8_t* src2, uint32_t src2Stride, int16_t A, int16_t B, uint8_t* dst,
                            uint32_t dstStride);

// dst = min(src << shift, 32767); shift at most 8.
int32_t halideConvertDepthu8s16(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                uint32_t shift, int16_t* dst, uint32_t dstStride);

// t = src >> shift; policy 0 keeps the low 8 bits, any other clamps to 0..255;
// shift at most 15.
int32_t halideConvertDepths16u8(const int16_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                uint32_t shift, orvOverflowPolicy policy, uint8_t* dst, uint32_t dstStride);

// ---- unnamed launchers: no trace, no checks (strides already defaulted) ----

// dst = min(src2 + v, 65535), v the square of src1 scaled by 2^-scaleFactor.
int32_t halideAddSquaredu8u16(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                              const uint16_t* src2, uint32_t src2Stride, int32_t scaleFactor, uint16_t* dst,
                              uint32_t dstStride);

// dst row y, byte 3x + c = plane c (x, y).
int32_t halideChannelCombine3Planesu8(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                      const uint8_t* src2, uint32_t src2Stride, const uint8_t* src3,
                                      uint32_t src3Stride, uint8_t* dst, uint32_t dstStride);

// dst row y, byte 4x + c = plane c (x, y).
int32_t halideChannelCombine4Planesu8(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                      const uint8_t* src2, uint32_t src2Stride, const uint8_t* src3,
                                      uint32_t src3Stride, const uint8_t* src4, uint32_t src4Stride, uint8_t* dst,
                                      uint32_t dstStride);

}  // namespace orv
