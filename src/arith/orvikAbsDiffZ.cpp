// Absolute difference: entries, drivers, scalar-unit kernels and the vector
// row function.
#include "orv_absdiff.h"

#include "orv_check.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orvik/frame/copy.h"

// Computes per-element absolute differences between two images, or between an image and one
// constant per channel, for u8, s32 and f32. An exported entry logs its arguments, has zero
// strides replaced by packed ones, has sizes and pointers checked, and picks a kernel by alignment
// and width. The rows are then split into bands that run on the pool, or go to the caller's thread
// when there are few. Strides are in bytes down to the kernels, except that the f32 value kernels
// take them in elements. The u8 image entry can also reserve vector units and falls back to scalar
// code, so its choice is made per band.
ORV_LOG_FILE("orvikAbsDiffZ");

namespace orv {
namespace {

constexpr uint32_t kChunkRows = 20;     // rows per chunk of the u8 and s32 pool paths
constexpr uint32_t kMinRowsPool = 20;   // u8 and s32: fewer rows run on the caller's thread
// Lower limit for the pool in both f32 forms, image-image and value: 15 rows run inline, 16 go to
// the pool.
constexpr uint32_t kMinRowsPoolF32 = 16;
// Applies to the f32 value forms; the f32 image form passes a chunk of one row instead.
constexpr uint32_t kChunkRowsVf32 = 80;

// Steps by bytes, not by elements, because strides are byte counts that may include padding.
template <class T>
inline const T* rowAt(const T* base, uint32_t y, uint32_t stride) {
    // The row index is widened before the multiplication. With a 64-bit size_t, row 70000 at
    // stride 70000 gives 4,900,000,000, which a 32-bit product would wrap.
    return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(base) + size_t(y) * stride);
}
template <class T>
inline T* rowAt(T* base, uint32_t y, uint32_t stride) {
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(base) + size_t(y) * stride);
}

// Image-image kernel: blocks of Step elements, then element by element.
template <class T, uint32_t Step>
void imageKernel(const T* a, const T* b, uint32_t n, uint32_t rows, uint32_t srcStride, T* d, uint32_t dstStride) {
    // One operator serves both loops below, so Step affects the shape of the loop and not the
    // result.
    const AbsDiffOp op;
    for (uint32_t y = 0; y < rows; ++y) {
        const T* pa = rowAt(a, y, srcStride);
        const T* pb = rowAt(b, y, srcStride);
        T* pd = rowAt(d, y, dstStride);
        uint32_t x = 0;
        // With n = 70 and Step = 32, blocks start at 0 and 32 and the last loop handles elements
        // 64 to 69. When n is below Step the whole row goes to that loop.
        for (; x + Step <= n; x += Step)
            for (uint32_t k = 0; k < Step; ++k) pd[x + k] = op(pa[x + k], pb[x + k]);
        for (; x < n; ++x) pd[x] = op(pa[x], pb[x]);
    }
}

// Value kernel over pixels of Ch channels: blocks of Step elements with the
// channel values continuing their pattern across blocks, then element by
// element.
template <class T, uint32_t Step, uint32_t Ch>
void valueKernel(const T* src, const T* values, uint32_t width, uint32_t rows, uint32_t srcStride, T* dst,
                 uint32_t dstStride) {
    // The smallest length that surely holds both whole blocks and whole pixels, so wrapping back
    // to offset 0 lands on channel 0 again.
    constexpr uint32_t kPeriod = Step * Ch;
    T pattern[kPeriod];
    for (uint32_t i = 0; i < kPeriod; ++i) pattern[i] = values[i % Ch];
    const AbsDiffOp op;
    // From here on widths count elements: 10 pixels of 3 channels are 30 elements.
    const uint32_t n = width * Ch;
    for (uint32_t y = 0; y < rows; ++y) {
        const T* s = rowAt(src, y, srcStride);
        T* d = rowAt(dst, y, dstStride);
        uint32_t x = 0, o = 0;
        // The offset o follows x modulo kPeriod. With Step 8 and Ch 3 the period is 24 and o runs
        // 0, 8, 16, 0; at x = 8, pattern[8] is values[2], which matches channel 8 % 3 = 2.
        for (; x + Step <= n; x += Step, o = o + Step == kPeriod ? 0 : o + Step)
            for (uint32_t k = 0; k < Step; ++k) d[x + k] = op(s[x + k], pattern[o + k]);
        // x counts from the start of the row, so x % Ch still names the right channel although the
        // block loop may have stopped in the middle of a pixel.
        for (; x < n; ++x) d[x] = op(s[x], values[x % Ch]);
    }
}

// f32 value kernels take strides in elements and the values last.
template <uint32_t Step, uint32_t Ch>
void valueKernelF32(const float* src, uint32_t width, uint32_t rows, uint32_t srcStride, float* dst,
                    uint32_t dstStride, const float* values) {
    // Turns element strides back into the byte strides that valueKernel expects, 4 being the size
    // of a float. It undoes the division by 4 in AbsDiffVcXf32.
    valueKernel<float, Step, Ch>(src, values, width, rows, srcStride * 4, dst, dstStride * 4);
}

// Picks the blocked kernel when a row holds at least one 32-byte block and the pointers and
// strides are multiples of 8; otherwise the reference form runs. Checking the strides as well as
// the pointers extends the alignment from the first row to the later ones.
void absDiffu8Scalar(const uint8_t* s1, const uint8_t* s2, uint32_t w, uint32_t rows, uint32_t ss, uint8_t* d,
                     uint32_t ds) {
    if (w >= 32 && allAligned(8, s1, s2, d, ss, ds))
        AbsDiffu8ZAligned(s1, s2, w, rows, ss, d, ds);
    else
        orvAbsDiffu8C(s1, s2, w, rows, ss, d, ds);
}

// Chooses as absDiffu8Scalar does, with a minimum of 4 elements. The alignment test must stay at
// least as strict as the one inside AbsDiffs32ZAligned, which returns without writing anything
// when its own test fails.
void absDiffs32Scalar(const int32_t* s1, const int32_t* s2, uint32_t w, uint32_t rows, uint32_t ss, int32_t* d,
                      uint32_t ds) {
    if (w >= 4 && allAligned(8, s1, s2, d, ss, ds))
        AbsDiffs32ZAligned(s1, s2, w, rows, ss, d, ds);
    else
        orvAbsDiffs32C(s1, s2, w, rows, ss, d, ds);
}

// Fills in what the pool paths have in common. Lock, scratch and reservation fields keep the
// defaults of BandPlan, and orvAbsDiffu8 overrides them along with the job count.
BandPlan poolPlan(uint32_t rows, uint32_t chunk) {
    BandPlan p;
    p.file = kOrvLogFile;
    p.rows = rows;
    p.chunk = chunk;
    p.jobs = poolWorkers();
    return p;
}

// ---- value-form drivers ----

template <class T>
using ValueKernel = void (*)(const T* src, const T* values, uint32_t width, uint32_t rows, uint32_t srcStride,
                             T* dst, uint32_t dstStride);

// Does checking, kernel choice and row splitting for the three u8 value entries, which validate
// nothing themselves. Width and minWidth are in pixels, while rowBytes covers all channels. The
// values array belongs to the calling entry and is read by the bands, so it has to outlive them.
void orvAbsDiffVcXu8_MT(const uint8_t* src, const uint8_t* values, uint32_t width, uint32_t height,
                        uint32_t srcStride, uint8_t* dst, uint32_t dstStride, ValueKernel<uint8_t> kernel,
                        ValueKernel<uint8_t> cform, uint32_t minWidth, uint32_t channels) {
    const uint32_t rowBytes = channels * width;
    // Zero means tightly packed rows. This has to come before the stride checks and the alignment
    // test, since a zero stride would fail the first and tell the second nothing.
    if (!srcStride) srcStride = rowBytes;
    if (!dstStride) dstStride = rowBytes;
    ORV_CHECK(dstStride >= rowBytes, "orvAbsDiffVcXu8_MT");
    ORV_CHECK(height, "orvAbsDiffVcXu8_MT");
    ORV_CHECK(width, "orvAbsDiffVcXu8_MT");
    ORV_CHECK(src, "orvAbsDiffVcXu8_MT");
    ORV_CHECK(dst, "orvAbsDiffVcXu8_MT");
    ORV_CHECK(srcStride >= rowBytes, "orvAbsDiffVcXu8_MT");
    // Decided once for the whole image. If the base pointer and the stride are both multiples of
    // 8, so is the start of each band, wherever the rows are split.
    const ValueKernel<uint8_t> fn = width >= minWidth && allAligned(8, src, dst, srcStride, dstStride) ? kernel : cform;
    // The band captures locals by reference, including the strides filled in above, so it may be
    // used only while this call is active.
    auto band = [&](const Band& b) {
        fn(rowAt(src, b.first, srcStride), values, width, b.count, srcStride, rowAt(dst, b.first, dstStride),
           dstStride);
    };
    if (height >= kMinRowsPool)
        runBands(poolPlan(height, kChunkRows), band);
    else
        runInline(height, band);
}

// Runs the s32 value forms without checking anything: the entries must have called valueChecks
// first, which also replaces zero strides. Values hold one entry per channel.
void orvAbsDiffVcXs32_MT(const int32_t* src, const int32_t* values, uint32_t width, uint32_t height,
                         uint32_t srcStride, int32_t* dst, uint32_t dstStride, ValueKernel<int32_t> kernel,
                         ValueKernel<int32_t> cform, uint32_t channels) {
    (void)channels;
    // Eight pixels guarantee at least one block of 8 elements for any channel count. The 8-byte
    // test is stricter than the 4-byte one in the entries, so data aligned to 4 but not to 8 comes
    // this far and uses cform.
    const ValueKernel<int32_t> fn = width >= 8 && allAligned(8, src, dst, srcStride, dstStride) ? kernel : cform;
    auto band = [&](const Band& b) {
        fn(rowAt(src, b.first, srcStride), values, width, b.count, srcStride, rowAt(dst, b.first, dstStride),
           dstStride);
    };
    if (height >= kMinRowsPool)
        runBands(poolPlan(height, kChunkRows), band);
    else
        runInline(height, band);
}

using KernelF32 = void (*)(const float* src, uint32_t width, uint32_t rows, uint32_t srcStride, float* dst,
                           uint32_t dstStride, const float* values);

// Runs the f32 value forms with one kernel and no reference alternative. The entries have already
// sent away data that is not a multiple of 4 and have filled in zero strides.
void AbsDiffVcXf32(const float* src, const float* values, uint32_t width, uint32_t height, uint32_t srcStride,
                   float* dst, uint32_t dstStride, uint32_t channels, KernelF32 kernel) {
    (void)channels;
    auto band = [&](const Band& b) {
        // rowAt needs byte strides and the kernel element strides. The division loses nothing
        // because the entries require multiples of 4: a stride of 20 bytes becomes 5 elements, and
        // valueKernelF32 makes it 20 again.
        kernel(rowAt(src, b.first, srcStride), width, b.count, srcStride / 4, rowAt(dst, b.first, dstStride),
               dstStride / 4, values);
    };
    if (height >= kMinRowsPoolF32)
        runBands(poolPlan(height, kChunkRowsVf32), band);
    else
        runInline(height, band);
}

// Checks shared by the s32 and f32 value forms, made before the choice
// between the driver and the reference form. Returns false on a failure
// (already reported).
template <class T>
bool valueChecks(const T* src, uint32_t width, uint32_t height, uint32_t& srcStride, T* dst, uint32_t& dstStride,
                 uint32_t channels, const char* name) {
    // Bytes that one row really uses: 10 pixels of 3 channels with 4-byte elements need 120.
    const uint32_t rowBytes = uint32_t(sizeof(T)) * channels * width;
    // The strides are references, so the caller sees the packed value afterwards and can test its
    // alignment and pass it on.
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

// Counterpart of valueChecks for two source images of one channel. A single srcStride describes
// both sources, so they must share the same row layout. Zero strides are replaced in the caller's
// variables here too.
template <class T>
bool imageChecks(const T* s1, const T* s2, uint32_t width, uint32_t height, uint32_t& srcStride, T* dst,
                 uint32_t& dstStride, const char* name) {
    const uint32_t rowBytes = uint32_t(sizeof(T)) * width;
    if (!srcStride) srcStride = rowBytes;
    if (!dstStride) dstStride = rowBytes;
    // An explicit stride shorter than a row is rejected, as neighbouring rows would overlap.
    ORV_CHECK(dstStride >= rowBytes, name, false);
    ORV_CHECK(srcStride >= rowBytes, name, false);
    ORV_CHECK(height, name, false);
    ORV_CHECK(width, name, false);
    ORV_CHECK(s1, name, false);
    ORV_CHECK(s2, name, false);
    ORV_CHECK(dst, name, false);
    return true;
}

// Used as the lockWarning of the u8 image plan. The text holds two %d conversions, so whatever
// prints it has to supply two ints in that order.
constexpr char kLockWarning[] =
    "Warning - WMU could not be locked. Worker bailing! lockresult=%d dptr->wmuInfo->numUnits=%d";

}  // namespace

// ---- scalar-unit kernels ----

void AbsDiffu8ZAligned(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t rows, uint32_t srcStride,
                       uint8_t* dst, uint32_t dstStride) {
    // Has no alignment test of its own; absDiffu8Scalar makes the choice before calling. A width
    // under 32 would still be computed, element by element.
    imageKernel<uint8_t, 32>(src1, src2, width, rows, srcStride, dst, dstStride);
}

// Blocks of two elements span 8 bytes, the same size as the alignment required here.
void AbsDiffs32ZAligned(const int32_t* src1, const int32_t* src2, uint32_t width, uint32_t rows, uint32_t srcStride,
                        int32_t* dst, uint32_t dstStride) {
    // On misaligned input dst is left untouched and nothing is reported, so callers have to choose
    // another path beforehand, as absDiffs32Scalar does.
    if (!allAligned(8, src1, src2, dst, srcStride, dstStride)) return;
    imageKernel<int32_t, 2>(src1, src2, width, rows, srcStride, dst, dstStride);
}

// With one channel the pattern is a single block of 16 equal bytes, and its offset stays 0.
void AbsDiffVu8Aligned(const uint8_t* s, const uint8_t* v, uint32_t w, uint32_t r, uint32_t ss, uint8_t* d,
                       uint32_t ds) {
    valueKernel<uint8_t, 16, 1>(s, v, w, r, ss, d, ds);
}
// A block of 16 covers four whole pixels, so each block begins at channel 0. A row of 5 pixels has
// 20 elements: one block, then 4 single elements.
void AbsDiffVc4u8Aligned(const uint8_t* s, const uint8_t* v, uint32_t w, uint32_t r, uint32_t ss, uint8_t* d,
                         uint32_t ds) {
    valueKernel<uint8_t, 16, 4>(s, v, w, r, ss, d, ds);
}
// Blocks of 8 do not divide into 3-channel pixels. They begin at channels 0, 2 and 1 in turn, and
// the pattern repeats after 24 elements.
void AbsDiffVc3u8Aligned(const uint8_t* s, const uint8_t* v, uint32_t w, uint32_t r, uint32_t ss, uint8_t* d,
                         uint32_t ds) {
    valueKernel<uint8_t, 8, 3>(s, v, w, r, ss, d, ds);
}
void AbsDiffVs32Aligned(const int32_t* s, const int32_t* v, uint32_t w, uint32_t r, uint32_t ss, int32_t* d,
                        uint32_t ds) {
    valueKernel<int32_t, 8, 1>(s, v, w, r, ss, d, ds);
}
// Each block of 8 elements is two whole pixels, so a row with an odd number of pixels leaves one
// pixel for the element loop.
void AbsDiffVc4s32Aligned(const int32_t* s, const int32_t* v, uint32_t w, uint32_t r, uint32_t ss, int32_t* d,
                          uint32_t ds) {
    valueKernel<int32_t, 8, 4>(s, v, w, r, ss, d, ds);
}
// Shares the 24-element period of the 3-channel u8 kernel; here that is 96 bytes of pattern.
void AbsDiffVc3s32Aligned(const int32_t* s, const int32_t* v, uint32_t w, uint32_t r, uint32_t ss, int32_t* d,
                          uint32_t ds) {
    valueKernel<int32_t, 8, 3>(s, v, w, r, ss, d, ds);
}
// Strides are in elements and the values come last, which is the KernelF32 signature and not the
// ValueKernel one; the two kinds cannot be swapped.
void AbsDiffVf32Aligned(const float* s, uint32_t w, uint32_t r, uint32_t ss, float* d, uint32_t ds, const float* v) {
    valueKernelF32<4, 1>(s, w, r, ss, d, ds, v);
}
// One block is one pixel, so a row ends exactly on a block and the element loop has nothing left
// to do.
void AbsDiffVc4f32Aligned(const float* s, uint32_t w, uint32_t r, uint32_t ss, float* d, uint32_t ds,
                          const float* v) {
    valueKernelF32<4, 4>(s, w, r, ss, d, ds, v);
}
// Step equals the channel count here as well, giving a pattern of 9 elements and no leftover
// elements at the end of a row.
void AbsDiffVc3f32Aligned(const float* s, uint32_t w, uint32_t r, uint32_t ss, float* d, uint32_t ds,
                          const float* v) {
    valueKernelF32<3, 3>(s, w, r, ss, d, ds, v);
}

// ---- vector row function ----

void AbsDiffu8_wmuRows(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t rows, uint32_t srcStride,
                       uint8_t* dst, uint32_t dstStride, uint32_t vlen, uint8_t* scratch) {
    // Rounding keeps the three scratch rows at multiples of 128 from its start. A stride of 200
    // gives 256, placing the rows at offsets 0, 256 and 512, so scratch must have room for a
    // destination row after the two source rows.
    const uint32_t staged = roundUp(srcStride, 128);
    // If both bases and the stride are multiples of 128, so is each source row, and the tests per
    // row can be skipped.
    const bool stageSources = !allAligned(128, src1, src2, srcStride);
    uint8_t* const s1Row = scratch;
    uint8_t* const s2Row = scratch + staged;
    uint8_t* const dRow = scratch + 2 * staged;
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* a = src1 + size_t(y) * srcStride;
        const uint8_t* b = src2 + size_t(y) * srcStride;
        uint8_t* d = dst + size_t(y) * dstStride;
        if (stageSources) {
            // Tested per row because the stride itself may be unaligned: with an aligned base and
            // a stride of 64, even rows are aligned and odd rows are not.
            if (!aligned(a, 128)) {
                WMU_2Dmemcpy_to_aligned_no_prefetch(a, width, 1, srcStride, vlen, s1Row, staged);
                a = s1Row;
            }
            if (!aligned(b, 128)) {
                WMU_2Dmemcpy_to_aligned_no_prefetch(b, width, 1, srcStride, vlen, s2Row, staged);
                b = s2Row;
            }
        }
        if (aligned(d, 128)) {
            AbsDiffu8ZAligned_wmu_asm(a, b, width, srcStride, d, vlen);
        } else {
            // The result is built in the third scratch row and then copied out, so the kernel is
            // never handed the unaligned destination.
            AbsDiffu8ZAligned_wmu_asm(a, b, width, srcStride, dRow, vlen);
            WMU_2Dmemcpy_from_aligned_no_prefetch(dRow, width, 1, staged, vlen, d, dstStride);
        }
    }
}

}  // namespace orv

using namespace orv;

extern "C" {

// Checks first, then tries for vector units, and takes the scalar path for few rows, for
// unsuitable alignment or for bands without a vector length.
ORVIK_API void orvAbsDiffu8(const uint8_t* src1, const uint8_t* src2, uint32_t srcWidth, uint32_t srcHeight,
                            uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    // Logged as received, before zero strides are replaced, so a packed call shows a stride of 0.
    // The casts to int match %d.
    ORV_LOG_RT(1, "%s:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d",
               "orvAbsDiffu8", (const void*)src1, (const void*)src2, (int)srcWidth, (int)srcHeight, (int)srcStride,
               (void*)dst, (int)dstStride);
    if (!imageChecks(src1, src2, srcWidth, srcHeight, srcStride, dst, dstStride, "orvAbsDiffu8")) return;

    // Declared at function scope because plan.info points into it: the reservation must last
    // through both runBands calls below.
    WmuReservation res;
    if (srcHeight < kMinRowsPool) {
        absDiffu8Scalar(src1, src2, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    // The answer settles both which kernel is possible and whether workers are asked to take a
    // lock.
    const bool vector = res.hasUnits();
    // A worker runs the vector kernel in place when src1, dst and both
    // strides are at multiples of 128; an unaligned src2 is staged.
    const bool vectorRows = vector && allAligned(128, src1, srcStride, dst, dstStride);
    BandPlan plan = poolPlan(srcHeight, kChunkRows);
    // Replaces the count set by poolPlan, so that the number of workers agrees with the
    // reservation.
    plan.jobs = res.jobs();
    plan.info = &res.info;
    plan.lock = vector ? Lock::Mode128Then64 : Lock::None;
    plan.lockWarning = kLockWarning;
    // Includes src2, the one operand that vectorRows allows to be unaligned. When all are aligned
    // no row is staged and no scratch is requested.
    plan.scratchPerWorker =
        vector && !allAligned(128, src1, src2, dst, srcStride, dstStride) ? absDiffScratchBytes(srcStride, dstStride)
                                                                          : 0;
    // Offsets are computed in size_t for the same reason as in rowAt.
    auto band = [&](const Band& b) {
        const size_t so = size_t(b.first) * srcStride, dof = size_t(b.first) * dstStride;
        // Both conditions matter: vectorRows holds for the whole image, while b.vlen is known per
        // band. A band without a positive length still computes its rows, with the scalar kernel.
        if (vectorRows && b.vlen > 0)
            AbsDiffu8_wmuRows(src1 + so, src2 + so, srcWidth, b.count, srcStride, dst + dof, dstStride,
                              uint32_t(b.vlen), b.scratch);
        else
            absDiffu8Scalar(src1 + so, src2 + so, srcWidth, b.count, srcStride, dst + dof, dstStride);
    };
    if (!runBands(plan, band).ran) {
        // Without scratch the rows are still computed, on the scalar path.
        ORV_LOG(3, "Failed to allocate memory for scratch buffer for orvAbsDiffU8");
        // The retry asks for no scratch, which was what failed, and no lock, since its band never
        // calls the vector kernel. It covers the full height again.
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
    // The kernel is chosen again in each band, but the outcome is the same throughout: a stride
    // that is a multiple of 8 keeps the alignment of the base, and any other stride selects the
    // reference form.
    auto band = [&](const Band& b) {
        absDiffs32Scalar(rowAt(src1, b.first, srcStride), rowAt(src2, b.first, srcStride), srcWidth, b.count,
                         srcStride, rowAt(dst, b.first, dstStride), dstStride);
    };
    if (srcHeight >= kMinRowsPool)
        runBands(poolPlan(srcHeight, kChunkRows), band);
    else
        runInline(srcHeight, band);
}

ORVIK_API void orvAbsDifff32(const float* src1, const float* src2, uint32_t srcWidth, uint32_t srcHeight,
                             uint32_t srcStride, float* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d",
               "orvAbsDifff32", (const void*)src1, (const void*)src2, (int)srcWidth, (int)srcHeight, (int)srcStride,
               (void*)dst, (int)dstStride);
    if (!imageChecks(src1, src2, srcWidth, srcHeight, srcStride, dst, dstStride, "orvAbsDifff32")) return;
    // Data not aligned to 4 bytes is processed in one call on the caller's thread, whatever its
    // height. The row pointers formed below are therefore properly aligned for float.
    if (!allAligned(4, src1, src2, dst, srcStride, dstStride)) {
        orvAbsDifff32C(src1, src2, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    // Inline and pool runs use the same function, so the split decides where rows are computed and
    // not how.
    auto band = [&](const Band& b) {
        orvAbsDifff32C(rowAt(src1, b.first, srcStride), rowAt(src2, b.first, srcStride), srcWidth, b.count,
                       srcStride, rowAt(dst, b.first, dstStride), dstStride);
    };
    if (srcHeight >= kMinRowsPoolF32) {
        ORV_LOG_RT(2, "orvAbsDifff32 Multi threaded implemenation ");
        // One row per chunk, in contrast to the 20 or 80 rows of the other pool paths.
        runBands(poolPlan(srcHeight, 1), band);
    } else {
        runInline(srcHeight, band);
    }
}

// ---- u8 value forms ----

ORVIK_API void orvAbsDiffVu8(const uint8_t* src, uint8_t value, uint32_t srcWidth, uint32_t srcHeight,
                             uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src=%p, value=%d, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d",
               "orvAbsDiffVu8", (const void*)src, (int)value, (int)srcWidth, (int)srcHeight, (int)srcStride,
               (void*)dst, (int)dstStride);
    // The driver takes an array with one value per channel, so the single value is wrapped. It
    // lives on this stack frame for the length of the call.
    const uint8_t v[] = {value};
    // The lambda captures nothing and so converts to a plain function pointer; it unpacks the
    // array into the separate arguments of the reference form. The minimum width of 16 pixels is
    // one block of AbsDiffVu8Aligned.
    orvAbsDiffVcXu8_MT(src, v, srcWidth, srcHeight, srcStride, dst, dstStride, AbsDiffVu8Aligned,
                       [](const uint8_t* s, const uint8_t* vv, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d,
                          uint32_t ds) { orvAbsDiffVu8C(s, vv[0], w, h, ss, d, ds); },
                       16, 1);
}

ORVIK_API void orvAbsDiffVc4u8(const uint8_t* src, uint8_t value1, uint8_t value2, uint8_t value3, uint8_t value4,
                               uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dst,
                               uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src=%p, value1=%d, value2=%d, value3=%d, value4=%d, srcWidth=%d, srcHeight=%d, srcStride=%d",
               "orvAbsDiffVc4u8", (const void*)src, (int)value1, (int)value2, (int)value3, (int)value4,
               (int)srcWidth, (int)srcHeight, (int)srcStride);
    ORV_LOG_RT(1, "%s:dst=%p, dstStride=%d", "orvAbsDiffVc4u8", (void*)dst, (int)dstStride);
    // The order fixes the channels: element x of a row is compared with v[x % 4].
    const uint8_t v[] = {value1, value2, value3, value4};
    // The minimum of 4 pixels is 16 elements, again one full block.
    orvAbsDiffVcXu8_MT(src, v, srcWidth, srcHeight, srcStride, dst, dstStride, AbsDiffVc4u8Aligned,
                       [](const uint8_t* s, const uint8_t* vv, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d,
                          uint32_t ds) { orvAbsDiffVc4u8C(s, vv[0], vv[1], vv[2], vv[3], w, h, ss, d, ds); },
                       4, 4);
}

ORVIK_API void orvAbsDiffVc3u8(const uint8_t* src, uint8_t value1, uint8_t value2, uint8_t value3, uint32_t srcWidth,
                               uint32_t srcHeight, uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src=%p, value1=%d, value2=%d, value3=%d, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p",
               "orvAbsDiffVc3u8", (const void*)src, (int)value1, (int)value2, (int)value3, (int)srcWidth,
               (int)srcHeight, (int)srcStride, (void*)dst);
    ORV_LOG_RT(1, "%s:dstStride=%d", "orvAbsDiffVc3u8", (int)dstStride);
    const uint8_t v[] = {value1, value2, value3};
    // Eight pixels make 24 elements, which is one full period of the 3-channel pattern, or three
    // blocks.
    orvAbsDiffVcXu8_MT(src, v, srcWidth, srcHeight, srcStride, dst, dstStride, AbsDiffVc3u8Aligned,
                       [](const uint8_t* s, const uint8_t* vv, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d,
                          uint32_t ds) { orvAbsDiffVc3u8C(s, vv[0], vv[1], vv[2], w, h, ss, d, ds); },
                       8, 3);
}

// ---- s32 value forms ----

ORVIK_API void orvAbsDiffVs32(const int32_t* src, int32_t value, uint32_t srcWidth, uint32_t srcHeight,
                              uint32_t srcStride, int32_t* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src=%p, value=%d, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d",
               "orvAbsDiffVs32", (const void*)src, (int)value, (int)srcWidth, (int)srcHeight, (int)srcStride,
               (void*)dst, (int)dstStride);
    // Must precede the alignment test, because it turns a zero stride into the real one. A packed
    // row of 5 elements gets 20 bytes: a multiple of 4, so the driver is used, but not of 8, so it
    // chooses the reference form. Failures are reported under the driver's name.
    if (!valueChecks(src, srcWidth, srcHeight, srcStride, dst, dstStride, 1, "orvAbsDiffVcXs32_MT")) return;
    // Unaligned data goes to the reference form as a whole, without the pool.
    if (!allAligned(4, src, dst, srcStride, dstStride)) {
        orvAbsDiffVs32C(src, value, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    const int32_t v[] = {value};
    orvAbsDiffVcXs32_MT(src, v, srcWidth, srcHeight, srcStride, dst, dstStride, AbsDiffVs32Aligned,
                        [](const int32_t* s, const int32_t* vv, uint32_t w, uint32_t h, uint32_t ss, int32_t* d,
                           uint32_t ds) { orvAbsDiffVs32C(s, vv[0], w, h, ss, d, ds); },
                        1);
}

ORVIK_API void orvAbsDiffVc4s32(const int32_t* src, int32_t value1, int32_t value2, int32_t value3, int32_t value4,
                                uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, int32_t* dst,
                                uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src=%p, value1=%d, value2=%d, value3=%d, value4=%d, srcWidth=%d, srcHeight=%d, srcStride=%d",
               "orvAbsDiffVc4s32", (const void*)src, (int)value1, (int)value2, (int)value3, (int)value4,
               (int)srcWidth, (int)srcHeight, (int)srcStride);
    ORV_LOG_RT(1, "%s:dst=%p, dstStride=%d", "orvAbsDiffVc4s32", (void*)dst, (int)dstStride);
    // Passing 4 channels makes the packed stride 16 bytes per pixel, so packed strides always meet
    // the 8-byte rule of the driver.
    if (!valueChecks(src, srcWidth, srcHeight, srcStride, dst, dstStride, 4, "orvAbsDiffVcXs32_MT")) return;
    if (!allAligned(4, src, dst, srcStride, dstStride)) {
        orvAbsDiffVc4s32C(src, value1, value2, value3, value4, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    const int32_t v[] = {value1, value2, value3, value4};
    orvAbsDiffVcXs32_MT(src, v, srcWidth, srcHeight, srcStride, dst, dstStride, AbsDiffVc4s32Aligned,
                        [](const int32_t* s, const int32_t* vv, uint32_t w, uint32_t h, uint32_t ss, int32_t* d,
                           uint32_t ds) { orvAbsDiffVc4s32C(s, vv[0], vv[1], vv[2], vv[3], w, h, ss, d, ds); },
                        4);
}

ORVIK_API void orvAbsDiffVc3s32(const int32_t* src, int32_t value1, int32_t value2, int32_t value3,
                                uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, int32_t* dst,
                                uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src=%p, value1=%d, value2=%d, value3=%d, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p",
               "orvAbsDiffVc3s32", (const void*)src, (int)value1, (int)value2, (int)value3, (int)srcWidth,
               (int)srcHeight, (int)srcStride, (void*)dst);
    ORV_LOG_RT(1, "%s:dstStride=%d", "orvAbsDiffVc3s32", (int)dstStride);
    // With 3 channels a pixel takes 12 bytes, so packed strides are multiples of 8 for even widths
    // only: 10 pixels give 120 bytes, 9 give 108 and so end up in the reference form.
    if (!valueChecks(src, srcWidth, srcHeight, srcStride, dst, dstStride, 3, "orvAbsDiffVcXs32_MT")) return;
    if (!allAligned(4, src, dst, srcStride, dstStride)) {
        orvAbsDiffVc3s32C(src, value1, value2, value3, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    const int32_t v[] = {value1, value2, value3};
    orvAbsDiffVcXs32_MT(src, v, srcWidth, srcHeight, srcStride, dst, dstStride, AbsDiffVc3s32Aligned,
                        [](const int32_t* s, const int32_t* vv, uint32_t w, uint32_t h, uint32_t ss, int32_t* d,
                           uint32_t ds) { orvAbsDiffVc3s32C(s, vv[0], vv[1], vv[2], w, h, ss, d, ds); },
                        3);
}

// ---- f32 value forms ----

ORVIK_API void orvAbsDiffVf32(const float* src, float value, uint32_t srcWidth, uint32_t srcHeight,
                              uint32_t srcStride, float* dst, uint32_t dstStride) {
    // The value is cast to double because that is what %f reads.
    ORV_LOG_RT(1, "%s:src=%p, value=%f, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d",
               "orvAbsDiffVf32", (const void*)src, (double)value, (int)srcWidth, (int)srcHeight, (int)srcStride,
               (void*)dst, (int)dstStride);
    if (!valueChecks(src, srcWidth, srcHeight, srcStride, dst, dstStride, 1, "AbsDiffVcXf32")) return;
    // Besides float alignment this protects the driver, which divides the strides by 4 and would
    // lose a remainder.
    if (!allAligned(4, src, dst, srcStride, dstStride)) {
        orvAbsDiffVf32C(src, value, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    const float v[] = {value};
    AbsDiffVcXf32(src, v, srcWidth, srcHeight, srcStride, dst, dstStride, 1, AbsDiffVf32Aligned);
}

ORVIK_API void orvAbsDiffVc4f32(const float* src, float value1, float value2, float value3, float value4,
                                uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, float* dst,
                                uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src=%p, value1=%f, value2=%f, value3=%f, value4=%f, srcWidth=%d, srcHeight=%d, srcStride=%d",
               "orvAbsDiffVc4f32", (const void*)src, (double)value1, (double)value2, (double)value3, (double)value4,
               (int)srcWidth, (int)srcHeight, (int)srcStride);
    ORV_LOG_RT(1, "%s:dst=%p, dstStride=%d", "orvAbsDiffVc4f32", (void*)dst, (int)dstStride);
    if (!valueChecks(src, srcWidth, srcHeight, srcStride, dst, dstStride, 4, "AbsDiffVcXf32")) return;
    if (!allAligned(4, src, dst, srcStride, dstStride)) {
        orvAbsDiffVc4f32C(src, value1, value2, value3, value4, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    // Stays alive until the driver returns; the bands read it through a pointer.
    const float v[] = {value1, value2, value3, value4};
    AbsDiffVcXf32(src, v, srcWidth, srcHeight, srcStride, dst, dstStride, 4, AbsDiffVc4f32Aligned);
}

ORVIK_API void orvAbsDiffVc3f32(const float* src, float value1, float value2, float value3, uint32_t srcWidth,
                                uint32_t srcHeight, uint32_t srcStride, float* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src=%p, value1=%f, value2=%f, value3=%f, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p",
               "orvAbsDiffVc3f32", (const void*)src, (double)value1, (double)value2, (double)value3, (int)srcWidth,
               (int)srcHeight, (int)srcStride, (void*)dst);
    ORV_LOG_RT(1, "%s:dstStride=%d", "orvAbsDiffVc3f32", (int)dstStride);
    if (!valueChecks(src, srcWidth, srcHeight, srcStride, dst, dstStride, 3, "AbsDiffVcXf32")) return;
    if (!allAligned(4, src, dst, srcStride, dstStride)) {
        orvAbsDiffVc3f32C(src, value1, value2, value3, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    // Three values for three channels: AbsDiffVc3f32Aligned reads exactly this many, so array and
    // kernel must be changed together.
    const float v[] = {value1, value2, value3};
    AbsDiffVcXf32(src, v, srcWidth, srcHeight, srcStride, dst, dstStride, 3, AbsDiffVc3f32Aligned);
}

}
