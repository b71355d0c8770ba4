// Local box normalisation: the references, the row and column kernels and
// the float integral rows.
#include <cstring>

#include "filter/normalize/normalize.h"
#include "orv_check.h"
#include "orv_elementwise.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/arith/integral.h"

// Subtracts from each pixel the mean of the box around it, clipped at the image edges, and on
// request divides by the box's standard deviation. The two full-image entries check their
// arguments, then run one template that builds padded integrals of the pixels and their squares,
// so that a box sum takes four reads whatever the patch size. Column spans and reciprocals are
// tabulated once, row spans found per row. The two border-column kernels at the end work instead
// on integrals and a reciprocal supplied by the caller.
ORV_LOG_FILE("orvikImageIntensityZ");

namespace orv {

// Column starts, ends and reciprocals of the boxes of columns first ..
// first + count - 1 (left and right columns of the patch around each).
void iorvBoxWindowColumns(uint32_t* colStart, uint32_t* colEnd, float* colInv, uint32_t first, uint32_t right,
                          uint32_t last, uint32_t count, uint32_t left) {
    // The tables are indexed by the absolute column x, not from first.
    for (uint32_t x = first; x < first + count; ++x) {
        colStart[x] = x > left ? x - left : 0;
        // Added in 64 bits so that a large right cannot wrap before the clamp to last.
        const uint64_t e = uint64_t(x) + right;
        colEnd[x] = e < last ? uint32_t(e) : last;
        // Both ends are inclusive, hence the + 1. With 5 columns and left = right = 1, column 0
        // spans 0..1 (1/2) and column 2 spans 1..3 (1/3).
        colInv[x] = 1.0f / float(colEnd[x] - colStart[x] + 1);
    }
}

// The inclusive float integral and squared integral of a float image: each
// row's running sums in double, converted to float when added to the row
// above. Strides in bytes.
void iorvIntegrateImagef32C(const float* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                            float* intgrl, float* intgrlSq, uint32_t intgrlStride, uint32_t intgrlSqStride) {
    for (uint32_t y = 0; y < srcHeight; ++y) {
        const uint8_t* s = reinterpret_cast<const uint8_t*>(src) + size_t(y) * srcStride;
        float* i = rowAt(intgrl, y, intgrlStride);
        float* q = rowAt(intgrlSq, y, intgrlSqStride);
        const float* ia = y ? rowAt(intgrl, y - 1, intgrlStride) : nullptr;
        const float* qa = y ? rowAt(intgrlSq, y - 1, intgrlSqStride) : nullptr;
        double sum = 0.0, sq = 0.0;
        for (uint32_t x = 0; x < srcWidth; ++x) {
            // The square of a float fits a double exactly, so only the additions to sq round.
            const double v = loadAt<float>(s + size_t(x) * 4);
            sum += v;
            sq += v * v;
            i[x] = ia ? ia[x] + float(sum) : float(sum);
            q[x] = qa ? qa[x] + float(sq) : float(sq);
        }
    }
}

namespace {

// The references: every box from the padded integrals, row and column
// reciprocals in float as the definition forms them.
template <bool kFloat>
orvStatus reference(const void* srcV, uint32_t w, uint32_t h, uint32_t ss, uint32_t pw, uint32_t ph, uint32_t dev,
                    void* dstV, uint32_t ds) {
    using Int = std::conditional_t<kFloat, float, uint32_t>;
    using Sq = std::conditional_t<kFloat, float, uint64_t>;
    const uint64_t entries = (uint64_t(w) + 1) * (uint64_t(h) + 1);
    const uint64_t intBytes = entries * sizeof(Int), sqBytes = entries * sizeof(Sq), colBytes = uint64_t(w) * 4;
    // ScopedBlock takes a 32-bit size, so each byte count is tested before it is narrowed.
    if (intBytes > UINT32_MAX || sqBytes > UINT32_MAX || colBytes > UINT32_MAX) return ORV_OUT_OF_MEMORY;
    // Each block is requested only if the one before it was obtained, so testing vb alone covers
    // all five.
    ScopedBlock ib(uint32_t(intBytes), 16), qb, sb, eb, vb;
    if (ib) qb = ScopedBlock(uint32_t(sqBytes), 16);
    if (qb) sb = ScopedBlock(uint32_t(colBytes), 16);
    if (sb) eb = ScopedBlock(uint32_t(colBytes), 16);
    if (eb) vb = ScopedBlock(uint32_t(colBytes), 16);
    if (!vb) return ORV_OUT_OF_MEMORY;
    Padded<Int> I{reinterpret_cast<Int*>(ib.get()), size_t(w) + 1};
    Padded<Sq> J{reinterpret_cast<Sq*>(qb.get()), size_t(w) + 1};
    // Row 0 and column 0 must be zero: boxes touching the top or left edge read them as their
    // upper or left corner.
    std::memset(I.base, 0, I.stride * sizeof(Int));
    std::memset(J.base, 0, J.stride * sizeof(Sq));
    for (uint32_t y = 1; y <= h; ++y) *I.at(y, 0) = 0, *J.at(y, 0) = 0;
    const uint32_t iStride = uint32_t(I.stride * sizeof(Int)), qStride = uint32_t(J.stride * sizeof(Sq));
    // Integration starts at (1, 1), so entry (y + 1, x + 1) holds the sum over rows 0..y and
    // columns 0..x.
    if constexpr (kFloat)
        iorvIntegrateImagef32C(static_cast<const float*>(srcV), w, h, ss, I.at(1, 1), J.at(1, 1), iStride, qStride);
    else
        orvIntegrateImageu8u64(static_cast<const uint8_t*>(srcV), w, h, ss, I.at(1, 1), J.at(1, 1), iStride, qStride);
    uint32_t* colStart = reinterpret_cast<uint32_t*>(sb.get());
    uint32_t* colEnd = reinterpret_cast<uint32_t*>(eb.get());
    float* colInv = reinterpret_cast<float*>(vb.get());
    // An even patch reaches one column further left than right: width 4 gives 2 left and 1 right,
    // width 3 gives 1 and 1.
    iorvBoxWindowColumns(colStart, colEnd, colInv, 0, pw - 1 - pw / 2, w - 1, w, pw / 2);

    for (uint32_t y = 0; y < h; ++y) {
        uint32_t r0, r1;
        boxSpan(y, ph, h, r0, r1);
        const float rInv = 1.0f / float(r1 - r0 + 1);
        for (uint32_t x = 0; x < w; ++x) {
            // n counts the pixels really inside the clipped box: a 3 x 3 patch at a corner of a
            // larger image has n = 4.
            const uint32_t c0 = colStart[x], k = colEnd[x] - c0 + 1, n = (r1 - r0 + 1) * k;
            const auto s = boxSum(I.at(r0, c0), I.at(r1 + 1, c0), k);
            const auto s2 = boxSum(J.at(r0, c0), J.at(r1 + 1, c0), k);
            const float fs = float(s), fs2 = float(s2);
            if constexpr (kFloat) {
                const float p = loadAt<float>(static_cast<const uint8_t*>(srcV) + size_t(y) * ss + size_t(x) * 4);
                float out;
                if (!dev) {
                    // The row product is rounded first, then the column product and the
                    // subtraction together; regrouping the factors can change the last bit.
                    out = std::fma(-colInv[x], rInv * fs, p);
                } else {
                    // e is the sum of squared deviations from the mean. For pixels 1, 2, 3: fs =
                    // 6, fs2 = 14, m = 2, e = 2 and kk = 2, so the scale is about 2 / sqrt(4) = 1,
                    // the reciprocal of the sample deviation.
                    const float m = (rInv * fs) * colInv[x], e = std::fma(-fs, m, fs2), kk = float(n - 1);
                    // A single pixel has no sample deviation, and a flat box, or one whose e
                    // rounds to zero or below, gives 0 instead of a meaningless scale.
                    out = n > 1 && e > 0.0f ? (fastInvSqrtf32(e * kk) * kk) * (p - m) : 0.0f;
                }
                storeAt<float>(static_cast<uint8_t*>(dstV) + size_t(y) * ds + size_t(x) * 4, out);
            } else {
                const uint8_t p = rowAt(static_cast<const uint8_t*>(srcV), y, ss)[x];
                int8_t& out = rowAt(static_cast<int8_t*>(dstV), y, ds)[x];
                if (!dev) {
                    const float m = colInv[x] * (rInv * fs);
                    // Adding 0.5 before the floor rounds halves upwards: p = 7 with m = 9.5 gives
                    // -2, not -3. Differences beyond the signed byte saturate.
                    out = sat8f(std::floor(float((double(p) + 0.5) - double(m))));
                } else {
                    const float m = (rInv * fs) * colInv[x], e = std::fma(-m, fs, fs2), kk = float(n - 1);
                    out = n > 1 && e > 0.0f ? sat8f(std::floor(std::fma(fastInvSqrtf32(e * kk) * kk, float(p) - m, 0.5f)))
                                            : 0;
                }
            }
        }
    }
    return ORV_SUCCESS;
}

bool referencePlanes(const char* name, const void* src, uint32_t w, uint32_t h, uint32_t& ss, uint32_t pw, uint32_t ph, const void* dst,
                     uint32_t& ds, uint32_t elem) {
    // A zero patch size is refused here because pw - 1 - pw / 2 in reference would wrap.
    return checkPlanes(name, w, h, {{src, &ss, elem}, {dst, &ds, elem}}) && pw && ph;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// Zero useStdDev gives the rounded difference from the mean; any other value gives the difference
// in standard deviations, rounded to whole units.
ORVIK_API orvStatus orvNormalizeLocalBoxu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint32_t patchWidth, uint32_t patchHeight,
                                            uint32_t useStdDev, int8_t* dst, uint32_t dstStride) {
    if (!referencePlanes("orvNormalizeLocalBoxu8C", src, srcWidth, srcHeight, srcStride, patchWidth, patchHeight, dst,
                         dstStride, 1))
        return ORV_BAD_ARGUMENT;
    return reference<false>(src, srcWidth, srcHeight, srcStride, patchWidth, patchHeight, useStdDev, dst, dstStride);
}

ORVIK_API orvStatus orvNormalizeLocalBoxf32C(const float* src, uint32_t srcWidth, uint32_t srcHeight,
                                             uint32_t srcStride, uint32_t patchWidth, uint32_t patchHeight,
                                             uint32_t useStdDev, float* dst, uint32_t dstStride) {
    if (!referencePlanes("orvNormalizeLocalBoxf32C", src, srcWidth, srcHeight, srcStride, patchWidth, patchHeight, dst,
                         dstStride, 4))
        return ORV_BAD_ARGUMENT;
    return reference<true>(src, srcWidth, srcHeight, srcStride, patchWidth, patchHeight, useStdDev, dst, dstStride);
}

// One k and one inv serve the whole column, so every row's box must have the same size. inv is the
// reciprocal scaled by 2^32: for 6 pixels 715827883, which turns a sum of 60 into a mean of 10.
// intgrlStride counts elements, while srcStride and dstStride count bytes.
ORVIK_API void NormalizeLocalBoxu8_border_col_asm(const uint32_t* top, const uint32_t* bottom, uint32_t count,
                                                  uint32_t k, const uint8_t* src, int8_t* dst, uint32_t inv,
                                                  uint32_t srcStride, uint32_t dstStride, uint32_t intgrlStride) {
    for (uint32_t y = 0; y < count; ++y)
        dst[size_t(y) * dstStride] =
            meanFixed(boxSum(top + size_t(y) * intgrlStride, bottom + size_t(y) * intgrlStride, k), inv,
                      src[size_t(y) * srcStride]);
}

// As the byte form, but inv is a plain float reciprocal and the result is neither rounded to an
// integer nor saturated. Here too intgrlStride is in elements and the image strides are in bytes.
ORVIK_API void NormalizeLocalBoxf32_border_col_asm(const float* top, const float* bottom, uint32_t count, uint32_t k,
                                                   const float* src, float* dst, float inv, uint32_t srcStride,
                                                   uint32_t dstStride, uint32_t intgrlStride) {
    for (uint32_t y = 0; y < count; ++y)
        rowAt(dst, y, dstStride)[0] = meanKernelF(
            boxSum(top + size_t(y) * intgrlStride, bottom + size_t(y) * intgrlStride, k), inv, rowAt(src, y, srcStride)[0]);
}

}  // extern "C"
