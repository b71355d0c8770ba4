// Absolute difference: entries, drivers, scalar-unit kernels and the vector
// row function.
#include "arith/absdiff/absdiff.h"

#include <type_traits>

#include "orv_check.h"
#include "orv_elementwise.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orvik/frame/copy.h"

ORV_LOG_FILE("orvikAbsDiffZ");

namespace orv {
namespace {

constexpr uint32_t kChunkRows = 20;     // rows per chunk of the u8 and s32 pool paths
constexpr uint32_t kMinRowsPool = 20;   // u8 and s32: fewer rows run on the caller's thread
constexpr uint32_t kMinRowsPoolF32 = 16;
constexpr uint32_t kChunkRowsVf32 = 80;

template <class T>
inline const T* rowAt(const T* base, uint32_t y, uint32_t stride) {
    return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(base) + size_t(y) * stride);
}
template <class T>
inline T* rowAt(T* base, uint32_t y, uint32_t stride) {
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(base) + size_t(y) * stride);
}

// Image-image kernel: the row function over `rows` rows.
template <class T, class RowFn>
void imageKernel(const T* a, const T* b, uint32_t n, uint32_t rows, uint32_t srcStride, T* d, uint32_t dstStride,
                 RowFn row) {
    for (uint32_t y = 0; y < rows; ++y) row(rowAt(a, y, srcStride), rowAt(b, y, srcStride), n, rowAt(d, y, dstStride));
}

// Value kernel over pixels of Ch channels: blocks of Step elements with the
// channel values continuing their pattern across blocks, then element by
// element.
template <class T, uint32_t Step, uint32_t Ch>
void valueKernel(const T* src, const T* values, uint32_t width, uint32_t rows, uint32_t srcStride, T* dst,
                 uint32_t dstStride) {
    constexpr uint32_t kPeriod = Step * Ch;
    T pattern[kPeriod];
    for (uint32_t i = 0; i < kPeriod; ++i) pattern[i] = values[i % Ch];
    const AbsDiffOp op;
    const uint32_t n = width * Ch;
    for (uint32_t y = 0; y < rows; ++y) {
        const T* s = rowAt(src, y, srcStride);
        T* d = rowAt(dst, y, dstStride);
        uint32_t x = 0, o = 0;
        for (; x + Step <= n; x += Step, o = o + Step == kPeriod ? 0 : o + Step)
            for (uint32_t k = 0; k < Step; ++k) d[x + k] = op(s[x + k], pattern[o + k]);
        for (; x < n; ++x) d[x] = op(s[x], values[x % Ch]);
    }
}


void absDiffu8Scalar(const uint8_t* s1, const uint8_t* s2, uint32_t w, uint32_t rows, uint32_t ss, uint8_t* d,
                     uint32_t ds) {
    if (w >= 32 && allAligned(8, s1, s2, d, ss, ds))
        AbsDiffu8ZAligned(s1, s2, w, rows, ss, d, ds);
    else
        orvAbsDiffu8C(s1, s2, w, rows, ss, d, ds);
}

void absDiffs32Scalar(const int32_t* s1, const int32_t* s2, uint32_t w, uint32_t rows, uint32_t ss, int32_t* d,
                      uint32_t ds) {
    if (w >= 4 && allAligned(8, s1, s2, d, ss, ds))
        AbsDiffs32ZAligned(s1, s2, w, rows, ss, d, ds);
    else
        orvAbsDiffs32C(s1, s2, w, rows, ss, d, ds);
}

// ---- value-form drivers ----

template <class T>
using ValueKernel = void (*)(const T* src, const T* values, uint32_t width, uint32_t rows, uint32_t srcStride,
                             T* dst, uint32_t dstStride);

void orvAbsDiffVcXu8_MT(const uint8_t* src, const uint8_t* values, uint32_t width, uint32_t height,
                        uint32_t srcStride, uint8_t* dst, uint32_t dstStride, ValueKernel<uint8_t> kernel,
                        ValueKernel<uint8_t> cform, uint32_t minWidth, uint32_t channels) {
    const uint32_t rowBytes = channels * width;
    if (!srcStride) srcStride = rowBytes;
    if (!dstStride) dstStride = rowBytes;
    ORV_CHECK(dstStride >= rowBytes, "orvAbsDiffVcXu8_MT");
    ORV_CHECK(height, "orvAbsDiffVcXu8_MT");
    ORV_CHECK(width, "orvAbsDiffVcXu8_MT");
    ORV_CHECK(src, "orvAbsDiffVcXu8_MT");
    ORV_CHECK(dst, "orvAbsDiffVcXu8_MT");
    ORV_CHECK(srcStride >= rowBytes, "orvAbsDiffVcXu8_MT");
    const ValueKernel<uint8_t> fn = width >= minWidth && allAligned(8, src, dst, srcStride, dstStride) ? kernel : cform;
    auto band = [&](const Band& b) {
        fn(rowAt(src, b.first, srcStride), values, width, b.count, srcStride, rowAt(dst, b.first, dstStride),
           dstStride);
    };
    if (height >= kMinRowsPool)
        runBands(poolPlan(kOrvLogFile, height, kChunkRows), band);
    else
        runInline(height, band);
}

void orvAbsDiffVcXs32_MT(const int32_t* src, const int32_t* values, uint32_t width, uint32_t height,
                         uint32_t srcStride, int32_t* dst, uint32_t dstStride, ValueKernel<int32_t> kernel,
                         ValueKernel<int32_t> cform, uint32_t channels) {
    (void)channels;
    const ValueKernel<int32_t> fn = width >= 8 && allAligned(8, src, dst, srcStride, dstStride) ? kernel : cform;
    auto band = [&](const Band& b) {
        fn(rowAt(src, b.first, srcStride), values, width, b.count, srcStride, rowAt(dst, b.first, dstStride),
           dstStride);
    };
    if (height >= kMinRowsPool)
        runBands(poolPlan(kOrvLogFile, height, kChunkRows), band);
    else
        runInline(height, band);
}

using KernelF32 = void (*)(const float* src, uint32_t width, uint32_t rows, uint32_t srcStride, float* dst,
                           uint32_t dstStride, const float* values);

void AbsDiffVcXf32(const float* src, const float* values, uint32_t width, uint32_t height, uint32_t srcStride,
                   float* dst, uint32_t dstStride, uint32_t channels, KernelF32 kernel) {
    (void)channels;
    auto band = [&](const Band& b) {
        kernel(rowAt(src, b.first, srcStride), width, b.count, srcStride / 4, rowAt(dst, b.first, dstStride),
               dstStride / 4, values);
    };
    if (height >= kMinRowsPoolF32)
        runBands(poolPlan(kOrvLogFile, height, kChunkRowsVf32), band);
    else
        runInline(height, band);
}

// Checks shared by the s32 and f32 value forms, made before the choice
// between the driver and the reference form. Returns false on a failure
// (already reported).
template <class T>
bool valueChecks(const T* src, uint32_t width, uint32_t height, uint32_t& srcStride, T* dst, uint32_t& dstStride,
                 uint32_t channels, const char* name) {
    const uint32_t rowBytes = uint32_t(sizeof(T)) * channels * width;
    if (!srcStride) srcStride = rowBytes;
    if (!dstStride) dstStride = rowBytes;
    ORV_CHECK(dstStride >= rowBytes, name, false);
    ORV_CHECK(height, name, false);
    ORV_CHECK(width, name, false);
    ORV_CHECK(src, name, false);
    ORV_CHECK(dst, name, false);
    ORV_CHECK(srcStride >= rowBytes, name, false);
    return true;
}

template <class T>
bool imageChecks(const T* s1, const T* s2, uint32_t width, uint32_t height, uint32_t& srcStride, T* dst,
                 uint32_t& dstStride, const char* name) {
    const uint32_t rowBytes = uint32_t(sizeof(T)) * width;
    if (!srcStride) srcStride = rowBytes;
    if (!dstStride) dstStride = rowBytes;
    ORV_CHECK(dstStride >= rowBytes, name, false);
    ORV_CHECK(srcStride >= rowBytes, name, false);
    ORV_CHECK(height, name, false);
    ORV_CHECK(width, name, false);
    ORV_CHECK(s1, name, false);
    ORV_CHECK(s2, name, false);
    ORV_CHECK(dst, name, false);
    return true;
}

constexpr char kLockWarning[] =
    "Warning - WMU could not be locked. Worker bailing! lockresult=%d dptr->wmuInfo->numUnits=%d";

}  // namespace

// ---- scalar-unit kernels ----

void AbsDiffu8ZAligned(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t rows, uint32_t srcStride,
                       uint8_t* dst, uint32_t dstStride) {
    imageKernel(src1, src2, width, rows, srcStride, dst, dstStride,
                [](const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* d) { AbsDiffu8ZAligned_wmu_asm(a, b, n, 0, d, 0); });
}

void AbsDiffs32ZAligned(const int32_t* src1, const int32_t* src2, uint32_t width, uint32_t rows, uint32_t srcStride,
                        int32_t* dst, uint32_t dstStride) {
    if (!allAligned(8, src1, src2, dst, srcStride, dstStride)) return;
    imageKernel(src1, src2, width, rows, srcStride, dst, dstStride, absDiffRowS32);
}

// The value kernels: the pattern kernel per type, block step and channels.
#define ORV_ABSDIFF_VALUE_KERNEL(name, T, step, ch)                                                       \
    void name(const T* s, const T* v, uint32_t w, uint32_t r, uint32_t ss, T* d, uint32_t ds) {          \
        valueKernel<T, step, ch>(s, v, w, r, ss, d, ds);                                                  \
    }
ORV_ABSDIFF_VALUE_KERNEL(AbsDiffVu8Aligned, uint8_t, 16, 1)
ORV_ABSDIFF_VALUE_KERNEL(AbsDiffVc4u8Aligned, uint8_t, 16, 4)
ORV_ABSDIFF_VALUE_KERNEL(AbsDiffVc3u8Aligned, uint8_t, 8, 3)
ORV_ABSDIFF_VALUE_KERNEL(AbsDiffVs32Aligned, int32_t, 8, 1)
ORV_ABSDIFF_VALUE_KERNEL(AbsDiffVc4s32Aligned, int32_t, 8, 4)
ORV_ABSDIFF_VALUE_KERNEL(AbsDiffVc3s32Aligned, int32_t, 8, 3)
#undef ORV_ABSDIFF_VALUE_KERNEL

// The f32 value kernels take strides in elements and the values last.
#define ORV_ABSDIFF_VALUE_KERNEL_F32(name, step, ch)                                                      \
    void name(const float* s, uint32_t w, uint32_t r, uint32_t ss, float* d, uint32_t ds, const float* v) { \
        valueKernel<float, step, ch>(s, v, w, r, ss * 4, d, ds * 4);                                      \
    }
ORV_ABSDIFF_VALUE_KERNEL_F32(AbsDiffVf32Aligned, 4, 1)
ORV_ABSDIFF_VALUE_KERNEL_F32(AbsDiffVc4f32Aligned, 4, 4)
ORV_ABSDIFF_VALUE_KERNEL_F32(AbsDiffVc3f32Aligned, 3, 3)
#undef ORV_ABSDIFF_VALUE_KERNEL_F32

// ---- vector row function ----

void AbsDiffu8_wmuRows(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t rows, uint32_t srcStride,
                       uint8_t* dst, uint32_t dstStride, uint32_t vlen, uint8_t* scratch) {
    const size_t staged = (size_t(srcStride) + 127) & ~size_t(127);
    const bool stageSources = !allAligned(128, src1, src2, srcStride);
    uint8_t* const s1Row = scratch;
    uint8_t* const s2Row = scratch + staged;
    uint8_t* const dRow = scratch + 2 * staged;
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* a = src1 + size_t(y) * srcStride;
        const uint8_t* b = src2 + size_t(y) * srcStride;
        uint8_t* d = dst + size_t(y) * dstStride;
        if (stageSources) {
            if (!aligned(a, 128)) {
                WMU_2Dmemcpy_to_aligned_no_prefetch(a, width, 1, srcStride, vlen, s1Row, width);
                a = s1Row;
            }
            if (!aligned(b, 128)) {
                WMU_2Dmemcpy_to_aligned_no_prefetch(b, width, 1, srcStride, vlen, s2Row, width);
                b = s2Row;
            }
        }
        if (aligned(d, 128)) {
            AbsDiffu8ZAligned_wmu_asm(a, b, width, srcStride, d, vlen);
        } else {
            AbsDiffu8ZAligned_wmu_asm(a, b, width, srcStride, dRow, vlen);
            WMU_2Dmemcpy_from_aligned_no_prefetch(dRow, width, 1, width, vlen, d, dstStride);
        }
    }
}

}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvAbsDiffu8(const uint8_t* src1, const uint8_t* src2, uint32_t srcWidth, uint32_t srcHeight,
                            uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d",
               "orvAbsDiffu8", (const void*)src1, (const void*)src2, (int)srcWidth, (int)srcHeight, (int)srcStride,
               (void*)dst, (int)dstStride);
    if (!imageChecks(src1, src2, srcWidth, srcHeight, srcStride, dst, dstStride, "orvAbsDiffu8")) return;

    WmuReservation res;
    if (srcHeight < kMinRowsPool) {
        absDiffu8Scalar(src1, src2, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    const bool vector = res.hasUnits();
    // A worker runs the vector kernel in place when src1, dst and both
    // strides are at multiples of 128; an unaligned src2 is staged.
    const bool vectorRows = vector && allAligned(128, src1, srcStride, dst, dstStride);
    BandPlan plan = poolPlan(kOrvLogFile, srcHeight, kChunkRows);
    plan.jobs = res.jobs();
    plan.info = &res.info;
    plan.lock = vector ? Lock::Mode128Then64 : Lock::None;
    plan.lockWarning = kLockWarning;
    const bool staging = vector && !allAligned(128, src1, src2, dst, srcStride, dstStride);
    plan.scratchPerWorker = staging ? absDiffScratchBytes(srcStride, dstStride) : 0;
    auto band = [&](const Band& b) {
        const size_t so = size_t(b.first) * srcStride, dof = size_t(b.first) * dstStride;
        if (vectorRows && b.vlen > 0)
            AbsDiffu8_wmuRows(src1 + so, src2 + so, srcWidth, b.count, srcStride, dst + dof, dstStride,
                              uint32_t(b.vlen), b.scratch);
        else
            absDiffu8Scalar(src1 + so, src2 + so, srcWidth, b.count, srcStride, dst + dof, dstStride);
    };
    if ((staging && !plan.scratchPerWorker) || !runBands(plan, band).ran) {
        // Without scratch the rows are still computed, on the scalar path.
        ORV_LOG(3, "Failed to allocate memory for scratch buffer for orvAbsDiffU8");
        plan.scratchPerWorker = 0;
        plan.lock = Lock::None;
        runBands(plan, [&](const Band& b) {
            const size_t so = size_t(b.first) * srcStride;
            absDiffu8Scalar(src1 + so, src2 + so, srcWidth, b.count, srcStride, dst + size_t(b.first) * dstStride,
                            dstStride);
        });
    }
}

ORVIK_API void orvAbsDiffs32(const int32_t* src1, const int32_t* src2, uint32_t srcWidth, uint32_t srcHeight,
                             uint32_t srcStride, int32_t* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d",
               "orvAbsDiffs32", (const void*)src1, (const void*)src2, (int)srcWidth, (int)srcHeight, (int)srcStride,
               (void*)dst, (int)dstStride);
    if (!imageChecks(src1, src2, srcWidth, srcHeight, srcStride, dst, dstStride, "orvAbsDiffs32")) return;
    auto band = [&](const Band& b) {
        absDiffs32Scalar(rowAt(src1, b.first, srcStride), rowAt(src2, b.first, srcStride), srcWidth, b.count,
                         srcStride, rowAt(dst, b.first, dstStride), dstStride);
    };
    if (srcHeight >= kMinRowsPool)
        runBands(poolPlan(kOrvLogFile, srcHeight, kChunkRows), band);
    else
        runInline(srcHeight, band);
}

ORVIK_API void orvAbsDifff32(const float* src1, const float* src2, uint32_t srcWidth, uint32_t srcHeight,
                             uint32_t srcStride, float* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d",
               "orvAbsDifff32", (const void*)src1, (const void*)src2, (int)srcWidth, (int)srcHeight, (int)srcStride,
               (void*)dst, (int)dstStride);
    if (!imageChecks(src1, src2, srcWidth, srcHeight, srcStride, dst, dstStride, "orvAbsDifff32")) return;
    if (!allAligned(4, src1, src2, dst, srcStride, dstStride)) {
        orvAbsDifff32C(src1, src2, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    // Pointers and strides are multiples of 4 from here on.
    auto band = [&](const Band& b) {
        imageKernel(rowAt(src1, b.first, srcStride), rowAt(src2, b.first, srcStride), srcWidth, b.count, srcStride,
                    rowAt(dst, b.first, dstStride), dstStride, absDiffRowF32);
    };
    if (srcHeight >= kMinRowsPoolF32) {
        ORV_LOG_RT(2, "orvAbsDifff32 Multi threaded implemenation ");
        runBands(poolPlan(kOrvLogFile, srcHeight, 1), band);
    } else {
        runInline(srcHeight, band);
    }
}

// ---- value forms: one entry per type and channel count ----

}

namespace orv {
namespace {

template <class T, uint32_t Ch>
void cformFromArray(const T* s, const T* v, uint32_t w, uint32_t h, uint32_t ss, T* d, uint32_t ds) {
    valueRows<T>(s, v, Ch, w, h, ss, d, ds, AbsDiffOp{});
}

template <class T>
void valueForm(const T* src, const T* values, uint32_t channels, uint32_t w, uint32_t h, uint32_t ss, T* d,
               uint32_t ds);

template <>
void valueForm<uint8_t>(const uint8_t* src, const uint8_t* v, uint32_t ch, uint32_t w, uint32_t h, uint32_t ss,
                        uint8_t* d, uint32_t ds) {
    struct Entry {
        ValueKernel<uint8_t> kernel, cform;
        uint32_t minWidth;
    };
    static const Entry entries[] = {{AbsDiffVu8Aligned, cformFromArray<uint8_t, 1>, 16},
                                    {AbsDiffVc3u8Aligned, cformFromArray<uint8_t, 3>, 8},
                                    {AbsDiffVc4u8Aligned, cformFromArray<uint8_t, 4>, 4}};
    const Entry& e = entries[ch == 1 ? 0 : ch == 3 ? 1 : 2];
    orvAbsDiffVcXu8_MT(src, v, w, h, ss, d, ds, e.kernel, e.cform, e.minWidth, ch);
}

template <>
void valueForm<int32_t>(const int32_t* src, const int32_t* v, uint32_t ch, uint32_t w, uint32_t h, uint32_t ss,
                        int32_t* d, uint32_t ds) {
    static const ValueKernel<int32_t> kernels[] = {AbsDiffVs32Aligned, AbsDiffVc3s32Aligned, AbsDiffVc4s32Aligned};
    static const ValueKernel<int32_t> cforms[] = {cformFromArray<int32_t, 1>, cformFromArray<int32_t, 3>,
                                                  cformFromArray<int32_t, 4>};
    const int k = ch == 1 ? 0 : ch == 3 ? 1 : 2;
    if (!valueChecks(src, w, h, ss, d, ds, ch, "orvAbsDiffVcXs32_MT")) return;
    if (!allAligned(4, src, d, ss, ds))
        cforms[k](src, v, w, h, ss, d, ds);
    else
        orvAbsDiffVcXs32_MT(src, v, w, h, ss, d, ds, kernels[k], cforms[k], ch);
}

template <>
void valueForm<float>(const float* src, const float* v, uint32_t ch, uint32_t w, uint32_t h, uint32_t ss, float* d,
                      uint32_t ds) {
    static const KernelF32 kernels[] = {AbsDiffVf32Aligned, AbsDiffVc3f32Aligned, AbsDiffVc4f32Aligned};
    static const ValueKernel<float> cforms[] = {cformFromArray<float, 1>, cformFromArray<float, 3>,
                                                cformFromArray<float, 4>};
    const int k = ch == 1 ? 0 : ch == 3 ? 1 : 2;
    if (!valueChecks(src, w, h, ss, d, ds, ch, "AbsDiffVcXf32")) return;
    if (!allAligned(4, src, d, ss, ds))
        cforms[k](src, v, w, h, ss, d, ds);
    else
        AbsDiffVcXf32(src, v, w, h, ss, d, ds, ch, kernels[k]);
}

// Entry traces of the value forms: "%d" for integer values, "%f" for floats.
template <class T>
constexpr const char* traceV() {
    return std::is_same_v<T, float>
               ? "%s:src=%p, value=%f, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d"
               : "%s:src=%p, value=%d, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d";
}
template <class T>
constexpr const char* traceVc4() {
    return std::is_same_v<T, float>
               ? "%s:src=%p, value1=%f, value2=%f, value3=%f, value4=%f, srcWidth=%d, srcHeight=%d, srcStride=%d"
               : "%s:src=%p, value1=%d, value2=%d, value3=%d, value4=%d, srcWidth=%d, srcHeight=%d, srcStride=%d";
}
template <class T>
constexpr const char* traceVc3() {
    return std::is_same_v<T, float>
               ? "%s:src=%p, value1=%f, value2=%f, value3=%f, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p"
               : "%s:src=%p, value1=%d, value2=%d, value3=%d, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p";
}
// Values as printf takes them.
inline int traceArg(uint8_t v) { return v; }
inline int traceArg(int32_t v) { return v; }
inline double traceArg(float v) { return v; }

template <class T>
void absDiffV(const char* name, const T* src, T value, uint32_t w, uint32_t h, uint32_t ss, T* dst, uint32_t ds) {
    ORV_LOG_RT(1, traceV<T>(), name, (const void*)src, traceArg(value), (int)w, (int)h, (int)ss, (void*)dst,
               (int)ds);
    const T v[] = {value};
    valueForm<T>(src, v, 1, w, h, ss, dst, ds);
}

template <class T>
void absDiffVc4(const char* name, const T* src, T v1, T v2, T v3, T v4, uint32_t w, uint32_t h, uint32_t ss,
                T* dst, uint32_t ds) {
    ORV_LOG_RT(1, traceVc4<T>(), name, (const void*)src, traceArg(v1), traceArg(v2), traceArg(v3), traceArg(v4),
               (int)w, (int)h, (int)ss);
    ORV_LOG_RT(1, "%s:dst=%p, dstStride=%d", name, (void*)dst, (int)ds);
    const T v[] = {v1, v2, v3, v4};
    valueForm<T>(src, v, 4, w, h, ss, dst, ds);
}

template <class T>
void absDiffVc3(const char* name, const T* src, T v1, T v2, T v3, uint32_t w, uint32_t h, uint32_t ss, T* dst,
                uint32_t ds) {
    ORV_LOG_RT(1, traceVc3<T>(), name, (const void*)src, traceArg(v1), traceArg(v2), traceArg(v3), (int)w, (int)h,
               (int)ss, (void*)dst);
    ORV_LOG_RT(1, "%s:dstStride=%d", name, (int)ds);
    const T v[] = {v1, v2, v3};
    valueForm<T>(src, v, 3, w, h, ss, dst, ds);
}

}  // namespace
}  // namespace orv

extern "C" {

#define ORV_ABSDIFF_V(suffix, T)                                                                                   \
    ORVIK_API void orvAbsDiffV##suffix(const T* src, T value, uint32_t srcWidth, uint32_t srcHeight,               \
                                       uint32_t srcStride, T* dst, uint32_t dstStride) {                           \
        absDiffV<T>("orvAbsDiffV" #suffix, src, value, srcWidth, srcHeight, srcStride, dst, dstStride);           \
    }                                                                                                              \
    ORVIK_API void orvAbsDiffVc4##suffix(const T* src, T value1, T value2, T value3, T value4, uint32_t srcWidth,  \
                                         uint32_t srcHeight, uint32_t srcStride, T* dst, uint32_t dstStride) {     \
        absDiffVc4<T>("orvAbsDiffVc4" #suffix, src, value1, value2, value3, value4, srcWidth, srcHeight,          \
                      srcStride, dst, dstStride);                                                                  \
    }                                                                                                              \
    ORVIK_API void orvAbsDiffVc3##suffix(const T* src, T value1, T value2, T value3, uint32_t srcWidth,           \
                                         uint32_t srcHeight, uint32_t srcStride, T* dst, uint32_t dstStride) {     \
        absDiffVc3<T>("orvAbsDiffVc3" #suffix, src, value1, value2, value3, srcWidth, srcHeight, srcStride, dst,  \
                      dstStride);                                                                                  \
    }

ORV_ABSDIFF_V(u8, uint8_t)
ORV_ABSDIFF_V(s32, int32_t)
ORV_ABSDIFF_V(f32, float)

}
