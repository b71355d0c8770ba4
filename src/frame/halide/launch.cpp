// Launchers of the Halide pipelines: one convention for all of them.
//
// launch() prepares the call's WMU job, describes every image in a
// halide_buffer_t on its stack (host = the caller's pointer), picks the
// aligned variant when every pointer and row stride is a multiple of 128,
// optionally notes the choice, runs the pipeline and releases the job.
// launchBands() does the same with the values computed by the caller's rows
// in bands on the pool instead of one pipeline call on the caller's thread.
// The named launchers first trace and validate their arguments under their
// own name.
#include <algorithm>
#include <array>
#include <cstdint>

#include "HalideRuntime.h"
#include "orv_check.h"
#include "orv_halide.h"
#include "orv_halide_entries.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"

ORV_LOG_FILE("orvikHalideLaunch");

namespace orv {
namespace {

constexpr uint32_t kAlignMask = 127;

// One image: the caller's pointer, its row stride in bytes and its
// elements. `type` stays zero for the launchers that leave it so.
struct Image {
    const void* host;
    uint32_t stride;
    uint8_t elemBytes;
    halide_type_t type;
};

constexpr halide_type_t kUntyped{};
constexpr halide_type_t kU8(halide_type_uint, 8), kU16(halide_type_uint, 16), kI16(halide_type_int, 16);

enum class Note : bool { None, Variant };

// Images beyond the pipelines' 32-bit element offsets (their callers take
// another path for them); `channels` > 1 makes the output, the last image,
// interleaved.
template <size_t N>
bool reachable(uint32_t width, uint32_t height, const std::array<Image, N>& images, uint32_t channels) {
    for (size_t i = 0; i < N; ++i)
        if (!halideReaches(width, height, {images[i].stride, images[i].elemBytes, i == N - 1 ? channels : 1}))
            return false;
    return true;
}

// Every pointer and row stride a multiple of 128: the aligned variant.
template <size_t N>
bool alignedImages(const std::array<Image, N>& images) {
    uintptr_t bits = 0;
    for (const Image& im : images) bits |= reinterpret_cast<uintptr_t>(im.host) | im.stride;
    return (bits & kAlignMask) == 0;
}

void noteVariant(Note note, bool aligned, uint32_t width, uint32_t height) {
    if (note != Note::Variant) return;
    if (aligned)
        ORV_LOG_RT(1, "Entering ALIGNED Halide WMU Implementation: %d x %d", width, height);
    else
        ORV_LOG_RT(1, "Entering UN-ALIGNED Halide WMU Implementation: %d x %d", width, height);
}

// Runs a pipeline over width × height: images are the inputs then the
// output, `channels` > 1 makes the output interleaved. run(aligned, bufs)
// calls the chosen variant with the descriptors in order. Images beyond the
// pipelines' reach are refused before anything is prepared.
template <size_t N, class Run>
int32_t launch(uint32_t width, uint32_t height, const std::array<Image, N>& images, uint32_t channels, Note note,
               Run run) {
    if (!reachable(width, height, images, channels)) return halide_error_code_buffer_extents_too_large;
    WmuReservation job;
    const bool aligned = alignedImages(images);

    std::array<halide_buffer_t, N> bufs{};
    std::array<std::array<halide_dimension_t, 3>, N> dims{};
    for (size_t i = 0; i < N; ++i) {
        const Image& im = images[i];
        const bool interleaved = i == N - 1 && channels > 1;
        bufs[i].host = static_cast<uint8_t*>(const_cast<void*>(im.host));
        bufs[i].type = im.type;
        bufs[i].dimensions = interleaved ? 3 : 2;
        bufs[i].dim = dims[i].data();
        dims[i][0] = {0, int32_t(width), int32_t(interleaved ? channels : 1), 0};
        dims[i][1] = {0, int32_t(height), int32_t(im.stride / im.elemBytes), 0};
        if (interleaved) dims[i][2] = {0, int32_t(channels), 1, 0};
    }
    noteVariant(note, aligned, width, height);

    std::array<halide_buffer_t*, N> ptrs;
    for (size_t i = 0; i < N; ++i) ptrs[i] = &bufs[i];
    return run(aligned, ptrs);
}

// Rows per band of launchBands.
constexpr uint32_t kBandRows = 20;

// As launch, with the pipeline's values computed by rows(first, count) in
// bands of rows on every job of the reservation, each job holding the WMU
// in 128-byte mode as a strip does (a job without it computes its bands all
// the same and the failure is logged as a strip's is); each thread first
// takes the bands it computed the last time. Result 0.
template <size_t N, class Rows>
int32_t launchBands(uint32_t width, uint32_t height, const std::array<Image, N>& images, Note note, Rows rows) {
    if (!reachable(width, height, images, 1)) return halide_error_code_buffer_extents_too_large;
    WmuReservation job;
    noteVariant(note, alignedImages(images), width, height);
    BandPlan plan = BandPlan::wmu(kOrvLogFile, job, height, kBandRows,
                                  "Halide error: WMU could not be locked in 128-byte mode: %d", 4);
    plan.lock = Lock::Mode128;
    plan.affinity = true;
    runBands(plan, [&](const Band& b) { rows(b.first, b.count); });
    return 0;
}

// The checks of the named launchers; a failure reports the launcher's name
// and the line of the check.
#define ORV_HALIDE_CHECK(cond, name) ORV_CHECK(cond, name, ORV_BAD_ARGUMENT)

// A zero stride takes the packed row (0 when that does not fit 32 bits, which
// then fails its check).
inline uint32_t orRow(uint32_t stride, uint32_t width, uint32_t pixelBytes) {
    return stride ? stride : rowBytes(width, pixelBytes);
}

// Both multiply launchers: the trace, the checks and the products in bands.
// The pipelines see the scale factor's low 8 bits, and so do the rows; a
// 16-bit destination steps by its stride rounded down to even.
template <class Out>
int32_t multiply(const char* name, Note note, bool policyAlways, const uint8_t* src1, uint32_t width, uint32_t height,
                 uint32_t src1Stride, const uint8_t* src2, uint32_t src2Stride, int32_t scaleFactor,
                 orvOverflowPolicy policy, Out* dst, uint32_t dstStride, MultiplyRows<Out> rows) {
    ORV_LOG_RT(1, "%s:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, src1Stride=%d, src2Stride=%d, dst=%p, dstStride=%d",
               name, src1, src2, width, height, src1Stride, src2Stride, dst, dstStride);
    src1Stride = orRow(src1Stride, width, 1);
    src2Stride = orRow(src2Stride, width, 1);
    dstStride = orRow(dstStride, width, sizeof(Out));
    ORV_HALIDE_CHECK(src1 && src2 && dst, name);
    ORV_HALIDE_CHECK(width && height, name);
    ORV_HALIDE_CHECK(src1Stride >= width && src2Stride >= width, name);
    ORV_HALIDE_CHECK(dstStride >= width * sizeof(Out), name);
    ORV_HALIDE_CHECK(!(policyAlways || scaleFactor <= 0) || policy == 0 || policy == 1, name);
    const uint32_t ds = dstStride / sizeof(Out) * sizeof(Out);
    const int32_t s = int8_t(scaleFactor);
    return launchBands<3>(
        width, height,
        {{{src1, src1Stride, 1, kUntyped}, {src2, src2Stride, 1, kUntyped}, {dst, dstStride, sizeof(Out), kUntyped}}},
        note, [&](uint32_t first, uint32_t count) {
            rows(rowAt(src1, first, src1Stride), src1Stride, rowAt(src2, first, src2Stride), src2Stride,
                 rowAt(dst, first, ds), ds, width, count, s, policy == 1);
        });
}

// Both depth launchers: the trace, the checks (the shift at most maxShift)
// and the pipeline call with (input, shift, policy..., output).
template <auto Aligned, auto UnAligned, class S, class D, class... Policy>
int32_t convertDepth(const char* name, uint32_t maxShift, const S* src, uint32_t srcWidth, uint32_t srcHeight,
                     uint32_t srcStride, uint32_t shift, D* dst, uint32_t dstStride, Policy... policy) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name, src, srcWidth,
               srcHeight, srcStride, dst, dstStride);
    dstStride = orRow(dstStride, srcWidth, sizeof(D));
    srcStride = orRow(srcStride, srcWidth, sizeof(S));
    ORV_HALIDE_CHECK(shift <= maxShift, name);
    ORV_HALIDE_CHECK(dstStride >= srcWidth * sizeof(D), name);
    ORV_HALIDE_CHECK(srcStride >= srcWidth * sizeof(S), name);
    ORV_HALIDE_CHECK(srcHeight, name);
    ORV_HALIDE_CHECK(srcWidth, name);
    ORV_HALIDE_CHECK(src, name);
    ORV_HALIDE_CHECK(dst, name);
    return launch<2>(
        srcWidth, srcHeight, {{{src, srcStride, sizeof(S), kUntyped}, {dst, dstStride, sizeof(D), kUntyped}}}, 1,
        Note::Variant,
        [&](bool aligned, auto b) { return (aligned ? Aligned : UnAligned)(b[0], uint8_t(shift), policy..., b[1]); });
}

}  // namespace

orvStatus halideReportAt(const char* file, int line, int32_t launcherResult) {
    ORV_LOG_RT_AT(file, line, 1, "Halide returned with status: %d", launcherResult);
    if (launcherResult == ORV_SUCCESS || launcherResult == ORV_BAD_ARGUMENT) return launcherResult;
    return ORV_FAILURE;
}

int32_t halideElementMultiplyu8(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                const uint8_t* src2, uint32_t src2Stride, int32_t scaleFactor, orvOverflowPolicy policy,
                                uint8_t* dst, uint32_t dstStride, MultiplyRows<uint8_t> rows) {
    return multiply<uint8_t>("halideElementMultiplyu8", Note::Variant, true, src1, width, height, src1Stride, src2,
                             src2Stride, scaleFactor, policy, dst, dstStride, rows);
}

int32_t halideElementMultiplyu8s16(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                   const uint8_t* src2, uint32_t src2Stride, int32_t scaleFactor,
                                   orvOverflowPolicy policy, int16_t* dst, uint32_t dstStride,
                                   MultiplyRows<int16_t> rows) {
    return multiply<int16_t>("halideElementMultiplyu8s16", Note::None, false, src1, width, height, src1Stride, src2,
                             src2Stride, scaleFactor, policy, dst, dstStride, rows);
}

int32_t halideAddWeightedu8(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                            const uint8_t* src2, uint32_t src2Stride, int16_t A, int16_t B, uint8_t* dst,
                            uint32_t dstStride) {
    static constexpr const char kName[] = "halideAddWeightedu8";
    ORV_LOG_RT(1, "%s:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, src1Stride=%d, src2Stride=%d, dst=%p, dstStride=%d",
               kName, src1, src2, width, height, src1Stride, src2Stride, dst, dstStride);
    src1Stride = orRow(src1Stride, width, 1);
    src2Stride = orRow(src2Stride, width, 1);
    dstStride = orRow(dstStride, width, 1);
    ORV_HALIDE_CHECK(src1 && src2 && dst, kName);
    ORV_HALIDE_CHECK(width && height, kName);
    ORV_HALIDE_CHECK(src1Stride >= width && src2Stride >= width && dstStride >= width, kName);
    return launch<3>(
        width, height,
        {{{src1, src1Stride, 1, kUntyped}, {src2, src2Stride, 1, kUntyped}, {dst, dstStride, 1, kUntyped}}}, 1,
        Note::Variant, [&](bool aligned, auto b) {
            return (aligned ? orvikAddWeightedu8ZH_wmu128 : orvikAddWeightedu8ZH_UnAlign_wmu128)(b[0], b[1], A, B,
                                                                                                 b[2]);
        });
}

int32_t halideAddSquaredu8u16(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                              const uint16_t* src2, uint32_t src2Stride, int32_t scaleFactor, uint16_t* dst,
                              uint32_t dstStride) {
    // The pipeline sees the low byte of the scale and its sign. Every scale
    // from 17 up gives the rounded square 0 and every one from -16 down
    // saturates it, so the scale clamped into that byte gives the same values.
    const int32_t s = std::clamp<int32_t>(scaleFactor, -255, 255);
    return launch<3>(width, height,
                     {{{src1, src1Stride, 1, kU8}, {src2, src2Stride, 2, kU16}, {dst, dstStride, 2, kU16}}}, 1,
                     Note::None, [&](bool aligned, auto b) {
                         return (aligned ? orvikAddSquaredu8u16ZH_wmu128 : orvikAddSquaredu8u16ZH_UnAlign_wmu128)(
                             b[0], b[1], uint8_t(s), uint8_t(s <= 0), b[2]);
                     });
}

int32_t halideConvertDepthu8s16(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                uint32_t shift, int16_t* dst, uint32_t dstStride) {
    return convertDepth<orvikConvertDepthu8s16ZH_wmu128, orvikConvertDepthu8s16ZH_UnAlign_wmu128>(
        "halideConvertDepthu8s16", 8, src, srcWidth, srcHeight, srcStride, shift, dst, dstStride);
}

int32_t halideConvertDepths16u8(const int16_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                uint32_t shift, orvOverflowPolicy policy, uint8_t* dst, uint32_t dstStride) {
    // Policy 0 wraps and every other value saturates, also those whose low
    // byte is 0.
    return convertDepth<orvikConvertDepths16u8ZH_wmu128, orvikConvertDepths16u8ZH_UnAlign_wmu128>(
        "halideConvertDepths16u8", 15, src, srcWidth, srcHeight, srcStride, shift, dst, dstStride,
        uint8_t(policy == 0 ? 0 : 1));
}

int32_t halideChannelCombine3Planesu8(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                      const uint8_t* src2, uint32_t src2Stride, const uint8_t* src3,
                                      uint32_t src3Stride, uint8_t* dst, uint32_t dstStride) {
    return launch<4>(width, height,
                     {{{src1, src1Stride, 1, kU8},
                       {src2, src2Stride, 1, kU8},
                       {src3, src3Stride, 1, kU8},
                       {dst, dstStride, 1, kU8}}},
                     3, Note::None, [&](bool aligned, auto b) {
                         return (aligned ? orvikChannelCombine3Planesu8ZH_wmu128
                                         : orvikChannelCombine3Planesu8ZH_UnAlign_wmu128)(b[0], b[1], b[2], b[3]);
                     });
}

int32_t halideChannelCombine4Planesu8(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                      const uint8_t* src2, uint32_t src2Stride, const uint8_t* src3,
                                      uint32_t src3Stride, const uint8_t* src4, uint32_t src4Stride, uint8_t* dst,
                                      uint32_t dstStride) {
    return launch<5>(width, height,
                     {{{src1, src1Stride, 1, kU8},
                       {src2, src2Stride, 1, kU8},
                       {src3, src3Stride, 1, kU8},
                       {src4, src4Stride, 1, kU8},
                       {dst, dstStride, 1, kU8}}},
                     4, Note::Variant, [&](bool aligned, auto b) {
                         return (aligned ? orvikChannelCombine4Planesu8ZH_wmu128
                                         : orvikChannelCombine4Planesu8ZH_UnAlign_wmu128)(b[0], b[1], b[2], b[3], b[4]);
                     });
}

}  // namespace orv
