// The Fourier transform of 8-bit images and its inverse: the entry points.
//
// Both run on staged planes (8-byte aligned pointers and strides). One row
// (H = 1) is transformed on the caller's thread by the scalar kernels.
// Larger images take two passes on the pool: forward, real transforms along
// the rows (a vector's worth of rows per unit of work), their bins 0..W/2
// kept as complex words at the start of the destination rows, then complex
// transforms down the columns 0..W/2 (a vector's worth of columns per unit),
// written as floats with the conjugate-symmetric columns above W/2; inverse,
// complex transforms of rows 0..H/2 into an intermediate, then half-length
// real inverses down every column. The wait between the passes orders every
// row write before every column read.
#include "arith/fft/fft.h"

#include <algorithm>

#include "orv_buffer.h"
#include "orv_check.h"
#include "orv_elementwise.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orv_numeric.h"

ORV_LOG_FILE("orvikTransformZ");

namespace orv {
namespace fft {
namespace {

constexpr uint32_t kMaxLength = 4096;  // the tables' length

#define ORV_FFT_TRACE(name, src, w, h, ss, dst, ds)                                                 \
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name, \
               (const void*)(src), (int)(w), (int)(h), (int)(ss), (const void*)(dst), (int)(ds))

// Frees the staging without copying a staged destination back: the caller's
// destination stays as it was.
void discardStaging(orvAlignedBuffer& buf, uint32_t w, uint32_t h, void* dst, uint32_t elem, uint32_t stride) {
    buf.dstStaged = 0;
    alignedBuffer_release(&buf, w, h, dst, elem, stride);
}

// Runs unit(u, count, work) over `items` items in units of lanes() on the
// pool, each worker on its own slot of `work` (slot `jobs` for what the
// caller computes after the wait; one job runs on the caller in slot 0).
template <class Unit>
void pass(uint32_t items, uint32_t jobs, uint8_t* work, uint64_t slot, Unit unit) {
    const uint32_t K = lanes();
    BandPlan plan = BandPlan::pool(kOrvLogFile, (items + K - 1) / K, 1);
    plan.jobs = jobs;
    runBands(plan, [&](const Band& b) {
        double* w = reinterpret_cast<double*>(work + b.worker * slot);
        for (uint32_t u = b.first; u < b.first + b.count; ++u) unit(u * K, std::min(K, items - u * K), w);
    });
}

// The scratch of a pooled call: `extra` bytes, then one work slot per job
// and one for the caller.
struct PoolScratch {
    ScopedBlock block;
    uint64_t extraBytes = 0, slot = 0;
    uint32_t jobs = 0;
    uint8_t* slots() const { return block.get() + extraBytes; }
};
// False when the scratch cannot be had.
bool poolScratch(PoolScratch& s, uint64_t extra, uint32_t maxLength) {
    s.jobs = poolWorkers();
    s.slot = workBytes(maxLength);
    s.extraBytes = (extra + 127) / 128 * 128;
    const uint64_t bytes = s.extraBytes + s.slot * (s.jobs + 1);
    if (bytes > UINT32_MAX) return false;
    s.block = ScopedBlock(uint32_t(bytes), 128);
    return bool(s.block);
}

}  // namespace
}  // namespace fft
}  // namespace orv

using namespace orv::fft;
using orv::orvAlignedBuffer;

extern "C" {

ORVIK_API orvStatus orvFFTu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, float* dst,
                             uint32_t dstStride) {
    static const char kName[] = "orvFFTu8";
    ORV_FFT_TRACE(kName, src, srcWidth, srcHeight, srcStride, dst, dstStride);
    const uint32_t W = srcWidth, H = srcHeight;
    if (!srcStride) srcStride = W;
    if (!dstStride && W <= UINT32_MAX / 8) dstStride = 8 * W;
    ORV_CHECK(uint64_t(dstStride) >= 8 * uint64_t(W), kName, 3);
    ORV_CHECK(srcStride >= W, kName, 3);
    ORV_CHECK(H != 0 && W != 0 && src != nullptr && dst != nullptr, kName, 3);
    ORV_CHECK(powerOfTwo(W) && W >= 8 && W <= kMaxLength, kName, 3);
    ORV_CHECK(powerOfTwo(H) && (H == 1 || H >= 8) && H <= kMaxLength, kName, 3);

    orvAlignedBuffer buf;
    ORV_CHECK(alignedBuffer_acquire(&buf, src, 1, W, H, srcStride, dst, 8, dstStride, 8, 1), kName, 5);
    const uint8_t* s8 = static_cast<const uint8_t*>(buf.src);
    uint8_t* d8 = static_cast<uint8_t*>(buf.dst);
    const uint32_t lw = log2of(W), lh = log2of(H);
    const int32_t s = std::min(23 - int32_t(lw + lh), 15);

    if (H == 1) {
        orv::ScopedBlock scratch(4 * W, 8);
        if (!scratch) {
            discardStaging(buf, W, H, dst, 8, dstStride);
            return 5;
        }
        int32_t* z = reinterpret_cast<int32_t*>(scratch.get());
        fft32x16_src_into_scratch(s8, W / 2, s, z);
        fft32x16_asm(z, W / 2, reinterpret_cast<int32_t*>(d8), 1);
        // Bins 0..W/2 to floats in place (rounding the scale away), then the
        // conjugates of bins 1..W/2-1 into W-1..W/2+1.
        for (uint32_t i = 0; i < W + 2; ++i)
            orv::storeAt<float>(d8 + 4 * i, float(orv::roundShift(orv::loadAt<int32_t>(d8 + 4 * i), s)));
        for (uint32_t k = 1; k < W / 2; ++k) {
            orv::storeAt<float>(d8 + 8 * (W - k), orv::loadAt<float>(d8 + 8 * k));
            orv::storeAt<float>(d8 + 8 * (W - k) + 4, -orv::loadAt<float>(d8 + 8 * k + 4));
        }
        alignedBuffer_release(&buf, W, H, dst, 8, dstStride);
        return 0;
    }

    PoolScratch ps;
    if (!poolScratch(ps, 0, std::max(W / 2 + 1, H))) {
        discardStaging(buf, W, H, dst, 8, dstStride);
        return 5;
    }
    // s < 0 (4096 x 4096): the rows take 2^(s + log2 H), the columns divide by H first.
    const int32_t rowShift = s >= 0 ? s : s + int32_t(lh);
    pass(H, ps.jobs, ps.slots(), ps.slot, [&](uint32_t r0, uint32_t n, double* work) {
        rowsForward(s8, buf.srcStride, W, r0, n, rowShift, d8, buf.dstStride, work);
    });
    pass(W / 2 + 1, ps.jobs, ps.slots(), ps.slot,
         [&](uint32_t c0, uint32_t n, double* work) { columnsForward(d8, buf.dstStride, W, H, c0, n, s, work); });
    alignedBuffer_release(&buf, W, H, dst, 8, dstStride);
    return 0;
}

ORVIK_API orvStatus orvIFFTf32(const float* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                               uint8_t* dst, uint32_t dstStride) {
    static const char kName[] = "orvIFFTf32";
    ORV_FFT_TRACE(kName, src, srcWidth, srcHeight, srcStride, dst, dstStride);
    const uint32_t W = srcWidth / 2, H = srcHeight;
    if (!srcStride && srcWidth <= UINT32_MAX / 4) srcStride = 4 * srcWidth;
    if (!dstStride) dstStride = W;
    ORV_CHECK(uint64_t(srcStride) >= 4 * uint64_t(srcWidth), kName, 3);
    ORV_CHECK(H != 0 && srcWidth != 0 && src != nullptr && dst != nullptr, kName, 3);
    ORV_CHECK(dstStride >= W, kName, 3);
    ORV_CHECK(powerOfTwo(srcWidth) && srcWidth >= 16 && W <= kMaxLength, kName, 3);
    ORV_CHECK(powerOfTwo(H) && (H == 1 || H >= 8) && H <= kMaxLength, kName, 3);

    orvAlignedBuffer buf;
    ORV_CHECK(alignedBuffer_acquire(&buf, src, 8, W, H, srcStride, dst, 1, dstStride, 8, 1), kName, 5);
    const uint8_t* s8 = static_cast<const uint8_t*>(buf.src);
    uint8_t* d8 = static_cast<uint8_t*>(buf.dst);
    const uint32_t lw = log2of(W), lh = log2of(H);
    // The scale that leaves 21 fraction bits at the output: the row and the
    // half-length column transforms multiply by W H / 2, the output divides
    // by 2^21, so the result is the normalised inverse.
    const int32_t s = 22 - int32_t(lw + lh);

    if (H == 1) {
        orv::ScopedBlock scratch(16 * W, 8);
        if (!scratch) {
            discardStaging(buf, W, H, dst, 1, dstStride);
            return 5;
        }
        int32_t* z = reinterpret_cast<int32_t*>(scratch.get());
        fft32x16_src_into_scratch_with_swap(reinterpret_cast<const float*>(s8), W / 2 + 2, s, z);
        fft32x16_ifft_first_butterfly(z, W);
        fft32x16_asm(z, W / 2, z + 2 * W, 0);
        fft32x16_into_pixels(z + 2 * W, d8, W, 1);
        alignedBuffer_release(&buf, W, H, dst, 1, dstStride);
        return 0;
    }

    // Scratch: the intermediate (rows 0..H/2 of W words), then the slots.
    const uint64_t interBytes = 8 * uint64_t(W) * (H / 2 + 1);
    PoolScratch ps;
    if (!poolScratch(ps, interBytes, std::max(W, H / 2 + 1))) {
        discardStaging(buf, W, H, dst, 1, dstStride);
        return 5;
    }
    int32_t* inter = reinterpret_cast<int32_t*>(ps.block.get());
    pass(H / 2 + 1, ps.jobs, ps.slots(), ps.slot,
         [&](uint32_t r0, uint32_t n, double* work) { rowsInverse(s8, buf.srcStride, W, r0, n, s, inter, work); });
    pass(W, ps.jobs, ps.slots(), ps.slot,
         [&](uint32_t c0, uint32_t n, double* work) { columnsInverse(inter, W, H, c0, n, d8, buf.dstStride, work); });
    alignedBuffer_release(&buf, W, H, dst, 1, dstStride);
    return 0;
}

}  // extern "C"
