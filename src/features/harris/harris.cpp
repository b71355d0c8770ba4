// Harris corners: the integer detectors' entries (traces, checks, the band
// scheme on the pool and the WMU, the references) and the score map.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "features/fast/fast.h"
#include "features/harris/harris.h"
#include "filter/box/box.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/arith/minmax.h"
#include "orvik/filter/box.h"
#include "orvik/filter/gaussian.h"
#include "orvik/filter/sobel.h"
#include "orvik/features/goodfeatures.h"

// Turns 8-bit images into corner lists by scoring gradient products row by row. The integer
// detectors check their arguments, then either make one pass over the whole image or go through
// runScheme, which gives each band its own scratch and list and joins the lists in band order. The
// good-features entry uses the same scheme with a minimum-eigenvalue score in place of the Harris
// one. The score map works in whole-image stages (gradients, products, box means, response,
// optional normalisation, corner scan), each finished before the next reads its planes. The local
// search at the end handles one small window on the caller's thread.
ORV_LOG_FILE("orvikCornerHarrisZ");

namespace orv {
namespace {

constexpr char kHarrisCFile[] = "orvikHarrisC.cpp";
// Smaller borders are raised to this with std::max before any band runs, so a caller's border of 0
// acts as 5.
constexpr uint32_t kMinBorder = 5;
// The first two gate the WMU path by image size. The third is the height up to which the masked
// detector keeps to a single band.
constexpr uint32_t kWmuMinWidth = 128, kBandMinHeight = 64, kMaskPoolAbove = 64;
constexpr uint32_t kScoreChunk = 40;

// Takes the stride by pointer because a stride of 0 is replaced by the width, and the caller must
// go on with the replaced value. That has to come before the comparison with the width, which
// would otherwise refuse every default stride.
bool checkHarris(const char* name, const uint8_t* src, uint32_t w, uint32_t h, uint32_t* stride, const uint32_t* xy,
                 const uint32_t* count, bool hasMask, const uint8_t* mask) {
    if (*stride == 0) *stride = w;
    ORV_CHECK(w <= *stride, name, false);
    ORV_CHECK(src, name, false);
    ORV_CHECK(w, name, false);
    ORV_CHECK(h, name, false);
    ORV_CHECK(xy, name, false);
    ORV_CHECK(count, name, false);
    ORV_CHECK(!hasMask || mask, name, false);
    return true;
}

// The reference: the whole image on the caller's thread with the C forms.
void reference(const char* name, const uint8_t* src, uint32_t w, uint32_t h, uint32_t stride, uint32_t border,
               uint32_t* xy, uint32_t max, uint32_t* count, int32_t threshold, const uint8_t* mask, uint32_t mw,
               uint32_t mh) {
    *count = 0;
    // Without a mask the default-constructed HarrisMask is passed on as it is.
    HarrisMask m;
    if (mask) {
        // A mask size that cannot be scaled to the image ends the call with the count already at
        // 0, so the caller sees an empty list.
        if (!fastMaskScale(w, h, mw, mh, m.s)) return;
        m.bits = mask;
        // One bit per mask pixel, with rows padded to whole bytes: a mask 20 pixels wide takes (20
        // + 7) / 8 = 3 bytes a row.
        m.rowBytes = (mw + 7) / 8;
    }
    const uint64_t bytes = harrisBandScratch(w);
    // The size is worked out in 64 bits and replaced by 0 when it does not fit the allocator's
    // 32-bit argument, so a truncated size is never asked for. The test below then reports both
    // cases in the same way.
    ScopedBlock scratch(bytes <= UINT32_MAX ? uint32_t(bytes) : 0, 8);
    if (bytes > UINT32_MAX || !scratch) {
        orv_err_printf(name, __LINE__);
        return;
    }
    // The corners go straight into the caller's list, with no merge and no row offset, because the
    // one band starts at image row 0.
    harrisBand(kHarrisRowsC, src, w, h, stride, std::max(border, kMinBorder), xy, max, count, threshold, m,
               scratch.get());
}

// The band scheme: bands of R = ceil(h / jobs) rows with 2 b' rows of
// context, lists merged in band order.
struct BandScheme {
    // The band scheme's shared input, read by all bands at once and changed by none. b is the
    // border after it has been raised to the minimum; max is the capacity of the caller's list in
    // corners.
    const uint8_t* src;
    uint32_t w, h, stride, b, max;
    int32_t threshold;
    HarrisMask mask;
};

// Runs the bands on `plan` (its rows and chunk set here) with band(src,
// rows, list, capacity, count, scratch, first image row). Without scratch:
// reported under `name`, *count 0, 5. Without lists: lists(scratch)
// decides (Harris runs one band over the image instead).
template <class BandFn, class NoLists>
orvStatus runScheme(const char* name, BandPlan plan, const BandScheme& s, uint32_t* xy, uint32_t* count, BandFn band,
                    NoLists noLists) {
    // Rounding up makes jobs * R cover the height, at the price of bands that may start past the
    // end. With h = 10 and 8 jobs, R is 2 and bands 5 to 7 have no rows.
    const uint32_t jobs = std::max(plan.jobs, 1u), R = (s.h + jobs - 1) / jobs;
    const uint64_t scratchBytes = harrisBandScratch(s.w);
    // A band's list is capped by its share of the pixels as well as by the caller's maximum, so a
    // huge maximum does not inflate the allocation. For 640 x 480, 8 jobs and a maximum of
    // 1000000, each list holds 38400 corners and all of them take 38400 * 8 * 8 = 2457600 bytes.
    const uint64_t capacity = std::min<uint64_t>(uint64_t(s.w) * s.h / jobs, s.max);
    const uint64_t allScratch = scratchBytes * jobs, listBytes = capacity * jobs * 8;
    // One block serves all jobs; band i works in the scratchBytes that start at scratchBytes * i,
    // so the bands share no working memory.
    ScopedBlock scratch(allScratch <= UINT32_MAX ? uint32_t(allScratch) : 0, 128);
    if (allScratch > UINT32_MAX || !scratch) {
        orv_err_printf(name, __LINE__);
        *count = 0;
        return ORV_OUT_OF_MEMORY;
    }
    ScopedBlock lists(listBytes && listBytes <= UINT32_MAX ? uint32_t(listBytes) : 0, 8);
    // A list size of 0 (a maximum of 0, or fewer pixels than jobs) is no failure: the bands then
    // run with a capacity of 0. Only a list block that was needed and not obtained goes to
    // noLists, which can still use the scratch.
    if (listBytes && !lists) return noLists(scratch.get());
    // Starts at 0 so that bands skipped for lack of rows add nothing to the merge.
    std::vector<uint32_t> counts(jobs, 0);
    // The plan's rows are job numbers here, not image rows. With a chunk of 1 each job number
    // stands for one image band, one list and one piece of scratch.
    plan.rows = jobs;
    plan.chunk = 1;
    runBands(plan, [&](const Band& b) {
        for (uint32_t i = b.first; i < b.first + b.count; ++i) {
            // Bands past the last row are skipped, since s.h - top would wrap around for them. The
            // product is taken in 64 bits because i * R can pass the 32-bit range.
            if (uint64_t(i) * R >= s.h) continue;
            // A band that leaves out b rows at its top and bottom needs R + 2b rows to cover R of
            // them: image rows iR + b up to (i + 1)R + b, where the next band's begin. The min
            // cuts the last bands at the image end.
            const uint32_t top = i * R, rows = uint32_t(std::min<uint64_t>(s.h - top, uint64_t(R) + 2 * s.b));
            // Each corner is two 32-bit words, hence the offset of 2 * capacity * i words into the
            // shared list block.
            band(s.src + size_t(top) * s.stride, rows, reinterpret_cast<uint32_t*>(lists.get()) + 2 * capacity * i,
                 uint32_t(capacity), &counts[i], scratch.get() + scratchBytes * i, top);
        }
    });
    uint32_t total = 0;
    // Going through the lists by band number, not by order of completion, keeps the result
    // independent of thread timing. When the caller's list is full, later corners are dropped.
    for (uint32_t i = 0; i < jobs && total < s.max; ++i) {
        const uint32_t* list = reinterpret_cast<const uint32_t*>(lists.get()) + 2 * capacity * i;
        const uint32_t take = std::min(counts[i], s.max - total);
        for (uint32_t k = 0; k < take; ++k) {
            xy[2 * size_t(total + k)] = list[2 * k];
            // A band counts rows from its own top, so i * R brings y back to image rows; x needs
            // no change.
            xy[2 * size_t(total + k) + 1] = list[2 * k + 1] + i * R;
        }
        total += take;
    }
    *count = total;
    return ORV_SUCCESS;
}

// The integer Harris detector's bands.
orvStatus runHarris(const char* name, BandPlan plan, const BandScheme& s, uint32_t* xy, uint32_t* count) {
    return runScheme(
        name, plan, s, xy, count,
        [&](const uint8_t* src, uint32_t rows, uint32_t* list, uint32_t cap, uint32_t* n, uint8_t* scratch,
            uint32_t top) {
            // Each band takes its own copy of the mask because firstRow differs from band to band
            // and the bands may run at the same time.
            HarrisMask m = s.mask;
            m.firstRow = top;
            harrisBand(harrisRowsVector(), src, s.w, rows, s.stride, s.b, list, cap, n, s.threshold, m, scratch);
        },
        [&](uint8_t* scratch) {
            // No lists: one band over the whole image on the caller's thread.
            harrisBand(harrisRowsVector(), s.src, s.w, s.h, s.stride, s.b, xy, s.max, count, s.threshold, s.mask,
                       scratch);
            return ORV_SUCCESS;
        });
}

// ---- the score map ----

template <class F>
void poolRows(uint32_t rows, F f) {
    // f is called for different rows at the same time, so it may write only to what belongs to its
    // own row.
    runBands(BandPlan::pool(kOrvLogFile, rows, kScoreChunk), [&](const Band& b) {
        for (uint32_t y = b.first; y < b.first + b.count; ++y) f(y);
    });
}

inline int32_t saturatedI32(float v) {
    // A float outside the int32 range has no defined conversion, so NaN and both ends are settled
    // before the cast. The upper limit is compared with 2^31 because INT32_MAX itself has no exact
    // f32 form.
    if (v != v) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}

// Good features' scores: the fixed-point minimum eigenvalue of the vector
// path and the f32 one of the scalar path.
struct FixedScore {
    // disc and root are overwritten for each row, so every band needs its own FixedScore.
    std::vector<uint32_t> disc, root;
    uint32_t vlen;
};
void minEigenRowFixed(const void* ctx, const int16_t* a, const int16_t* b, const int16_t* c, uint32_t width,
                      int32_t* out) {
    // The context arrives as const, but its two row buffers are work space, which is why the const
    // is cast away.
    auto* f = static_cast<FixedScore*>(const_cast<void*>(ctx));
    // Scores columns 3 to width - 4 and leaves the three at each end unwritten. The width must be
    // above 6 or width - 6 wraps around; the caller takes this path only from 128 columns up. The
    // result is the eigenvalue times 65536: a = 10, b = 4, c = 4 give 14 * 32768 less half the
    // scaled root of 100, close to 2 * 65536.
    minEigenRow_wmu(a + 3, b + 3, c + 3, width - 6, f->disc.data(), f->root.data(), out + 3, f->vlen);
}
void minEigenRowFloat(const void*, const int16_t* A, const int16_t* B, const int16_t* C, uint32_t width, float* out) {
    // Written as x + 3 < width so that a width below 3 gives an empty loop instead of wrapping.
    for (uint32_t x = 3; x + 3 < width; ++x) {
        // Halving a and b first gives the smaller eigenvalue directly. With A = 10, B = 4, C = 4:
        // a = 5, b = 2, d = 3, and 7 - sqrt(9 + 16) = 2, the fixed-point score without its factor
        // of 65536.
        const float a = float(A[x]) * 0.5f, b = float(B[x]) * 0.5f, c = float(C[x]), d = a - b;
        out[x] = (a + b) - std::sqrt(std::fma(d, d, c * c));
    }
}

inline uint32_t saturatedU32(float v) {
    // The negated test also catches NaN, for which v > 0 is false.
    if (!(v > 0.f)) return 0;  // negative or NaN
    return v >= 4294967296.f ? UINT32_MAX : uint32_t(v);
}

}  // namespace
}  // namespace orv

using namespace orv;

#define HARRIS_TRACE "%s:srcImg=%p, width=%d, height=%d, stride=%d, border=%d, xy=%p, maxnumcorners=%d, numcorners=%p"

extern "C" {

ORVIK_API void orvCornerHarrisu8C(const uint8_t* srcImg, uint32_t width, uint32_t height, uint32_t stride,
                                  uint32_t border, uint32_t* xy, uint32_t maxnumcorners, uint32_t* numcorners,
                                  int32_t threshold) {
    static const char kName[] = "orvCornerHarrisu8C";
    if (!checkHarris(kName, srcImg, width, height, &stride, xy, numcorners, false, nullptr)) return;
    reference(kName, srcImg, width, height, stride, border, xy, maxnumcorners, numcorners, threshold, nullptr, 0, 0);
}

ORVIK_API void orvCornerHarrisInMasku8C(const uint8_t* srcImg, uint32_t width, uint32_t height, uint32_t stride,
                                        uint32_t border, uint32_t* xy, uint32_t maxnumcorners, uint32_t* numcorners,
                                        int32_t threshold, const uint8_t* bitMask, uint32_t maskWidth,
                                        uint32_t maskHeight) {
    static const char kName[] = "orvCornerHarrisInMasku8C";
    if (!checkHarris(kName, srcImg, width, height, &stride, xy, numcorners, true, bitMask)) return;
    reference(kName, srcImg, width, height, stride, border, xy, maxnumcorners, numcorners, threshold, bitMask,
              maskWidth, maskHeight);
}

ORVIK_API void orvCornerHarrisu8(const uint8_t* srcImg, uint32_t width, uint32_t height, uint32_t stride,
                                 uint32_t border, uint32_t* xy, uint32_t maxnumcorners, uint32_t* numcorners,
                                 int32_t threshold) {
    static const char kName[] = "orvCornerHarrisu8";
    ORV_LOG_RT(1, HARRIS_TRACE, kName, srcImg, width, height, stride, border, xy, maxnumcorners, numcorners);
    ORV_LOG_RT(1, "%s:threshold=%d", kName, threshold);
    if (!checkHarris(kName, srcImg, width, height, &stride, xy, numcorners, false, nullptr)) return;
    WmuReservation res;
    const uint32_t b = std::max(border, kMinBorder);
    const int32_t vlen = res.info.VLEN;
    // vlen is tested before it is used as a divisor. The width must be a whole number of vectors:
    // with a VLEN of 128, 640 columns qualify and 700 go to the reference.
    if (width >= kWmuMinWidth && res.hasUnits() && vlen > 0 && width % uint32_t(vlen) == 0) {
        ORV_LOG_RT(2, "orvCornerHarrisu8 using WMU implementation: width = %d", width);
        // An image of fewer rows falls through to the single-pass reference below.
        if (height >= kBandMinHeight) {
            BandPlan plan = BandPlan::wmuOrSkip(kOrvLogFile, res, 0, 1,
                                                "Warning - WMU could not be locked in the expected mode. Worker bailing!");
            plan.lock = Lock::Prepared;
            // The status is dropped because this entry returns nothing; if the scratch cannot be
            // had, runScheme has set the count to 0.
            runHarris(kName, plan, {srcImg, width, height, stride, b, maxnumcorners, threshold, {}}, xy, numcorners);
            return;
        }
    }
    reference("orvCornerHarrisu8C", srcImg, width, height, stride, border, xy, maxnumcorners, numcorners, threshold,
              nullptr, 0, 0);
}

ORVIK_API void orvCornerHarrisInMasku8(const uint8_t* srcImg, uint32_t width, uint32_t height, uint32_t stride,
                                       uint32_t border, uint32_t* xy, uint32_t maxnumcorners, uint32_t* numcorners,
                                       int32_t threshold, const uint8_t* bitMask, uint32_t maskWidth,
                                       uint32_t maskHeight) {
    static const char kName[] = "orvCornerHarrisInMasku8";
    ORV_LOG_RT(1, HARRIS_TRACE, kName, srcImg, width, height, stride, border, xy, maxnumcorners, numcorners);
    ORV_LOG_RT(1, "%s:threshold=%d, bitMask=%p, maskWidth=%d, maskHeight=%d", kName, threshold, bitMask, maskWidth,
               maskHeight);
    if (!checkHarris(kName, srcImg, width, height, &stride, xy, numcorners, true, bitMask)) return;
    // The banded path is taken only when the source address and stride are multiples of 4 and the
    // width is a multiple of 8; other images get the same arguments handed to the single-pass
    // reference.
    if (!aligned(srcImg, 4) || !aligned(width, 8) || !aligned(stride, 4)) {
        reference("orvCornerHarrisInMasku8C", srcImg, width, height, stride, border, xy, maxnumcorners, numcorners,
                  threshold, bitMask, maskWidth, maskHeight);
        return;
    }
    BandScheme s{srcImg, width, height, stride, std::max(border, kMinBorder), maxnumcorners, threshold, {}};
    // The scale is worked out once for the whole image, before the bands copy the mask.
    if (!fastMaskScale(width, height, maskWidth, maskHeight, s.mask.s)) {
        *numcorners = 0;
        return;
    }
    s.mask.bits = bitMask;
    s.mask.rowBytes = (maskWidth + 7) / 8;
    BandPlan plan = BandPlan::pool(kOrvLogFile, 0, 1);
    // With one job R equals the height, so runScheme makes a single band that starts at row 0 and
    // needs no context from a neighbour.
    if (height <= kMaskPoolAbove) plan.jobs = 1;  // one band on the caller's thread
    runHarris(kName, plan, s, xy, numcorners);
}

ORVIK_API void gradSq_asm(const int16_t* dx, const int16_t* dy, uint32_t width, float s, float* pxx, float* pyy,
                          float* pxy, uint32_t rows, uint32_t pitch) {
    for (uint32_t y = 0; y < rows; ++y) {
        // The pitch counts elements, not bytes, so one offset serves both the s16 gradients and
        // the f32 products.
        const size_t o = size_t(y) * pitch;
        harrisGradSq(dx + o, dy + o, width, s, pxx + o, pyy + o, pxy + o);
    }
}

ORVIK_API void computeHarrisResponse_asm(const float* a, const float* b, const float* c, float* resp, float k,
                                         uint32_t width, uint32_t rows, uint32_t planePitch, uint32_t respPitch) {
    for (uint32_t y = 0; y < rows; ++y) {
        // The three input planes share a pitch and the response has its own, both in f32 elements.
        const size_t o = size_t(y) * planePitch;
        harrisScoreResponse(a + o, b + o, c + o, resp + size_t(y) * respPitch, k, width);
    }
}

ORVIK_API void normResponse_asm(float* resp, uint32_t width, uint32_t rows, uint32_t pitch, float g, float offset) {
    // Each row is rewritten in place, so a second call would scale values that are already scaled.
    for (uint32_t y = 0; y < rows; ++y) harrisNormRow(resp + size_t(y) * pitch, width, g, offset);
}

ORVIK_API orvStatus orvCornerHarrisScoreu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, float* harrisResp, uint32_t respStride, uint32_t* xy,
                                           uint32_t nCornersMax, uint32_t* nCorners, float threshold,
                                           float sensitivity, uint32_t kernelSize, uint32_t blockSize,
                                           uint32_t nmsEnabled, float minDistance, uint32_t normalize) {
    static const char kName[] = "orvCornerHarrisScoreu8";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, harrisResp=%p, respStride=%d, xy=%p, nCornersMax=%d, nCorners=%p",
               kName, src, srcWidth, srcHeight, srcStride, harrisResp, respStride, xy, nCornersMax, nCorners);
    ORV_LOG_RT(1, "%s:threshold=%f, sensitivity=%f, kernelSize=%d, blockSize=%d, nmsEnabled=%d, minDistance=%f", kName,
               double(threshold), double(sensitivity), kernelSize, blockSize, nmsEnabled, double(minDistance));
    // The checks of the library's other detectors: nothing is written on a
    // refusal.
    ORV_CHECK(src && harrisResp && xy && nCorners, kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(srcWidth && srcHeight && blockSize, kName, ORV_BAD_ARGUMENT);
    // The box means take windows that fit the image.
    ORV_CHECK(blockSize <= srcWidth && blockSize <= srcHeight, kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(srcStride >= srcWidth, kName, ORV_BAD_ARGUMENT);
    // The response stride is in bytes: it must be a whole number of floats and hold a full row.
    ORV_CHECK(respStride % 4 == 0 && uint64_t(respStride) >= 4 * uint64_t(srcWidth), kName, ORV_BAD_ARGUMENT);
    decltype(&orvFilterSobel3x3u8s16) sobel = kernelSize == 3   ? orvFilterSobel3x3u8s16
                                              : kernelSize == 5 ? orvFilterSobel5x5u8s16
                                              : kernelSize == 7 ? orvFilterSobel7x7u8s16
                                                                : nullptr;
    if (!sobel) return ORV_BAD_ARGUMENT;  // before any work is asked for
    const uint32_t w = srcWidth, h = srcHeight, aw = roundUp(w, 8);
    // planeBytes is used as an element count. Two s16 planes and three f32 planes take 2 * 2 + 3 *
    // 4 = 16 bytes per element: 100 x 50 gives aw = 104, 5200 elements and 83200 bytes.
    const uint64_t planeBytes = uint64_t(aw) * h, bytes = 16 * planeBytes;
    ScopedBlock block(bytes <= UINT32_MAX ? uint32_t(bytes) : 0, 16);
    if (bytes > UINT32_MAX || !block) return ORV_OUT_OF_MEMORY;
    auto* dx = reinterpret_cast<int16_t*>(block.get());
    int16_t* dy = dx + planeBytes;
    auto* pxx = reinterpret_cast<float*>(dy + planeBytes);
    float* pyy = pxx + planeBytes;
    float* pxy = pyy + planeBytes;
    const orvStatus st = sobel(src, w, h, srcStride, dx, dy, 2 * aw, 2, 0);
    if (st != ORV_SUCCESS) return st;
    // The factor falls as the block and the kernel grow, which offsets the larger sums they
    // produce. Kernel 3 with block 2 gives 1 / (2 * 4 * 255) = 1 / 2040; kernels 5 and 7 put 16
    // and 64 in place of the 4.
    const float s = 1.0f / (float(blockSize) * float(1u << (kernelSize - 1)) * 255.0f);
    poolRows(h, [&](uint32_t y) {
        const size_t o = size_t(y) * aw;
        harrisGradSq(dx + o, dy + o, w, s, pxx + o, pyy + o, pxy + o);
    });
    // The means overwrite the products in place, so all products must be finished first. The
    // strides passed here are in bytes, four per element of aw.
    for (float* p : {pxx, pyy, pxy})
        if (!boxMeansF32(p, w, h, 4 * aw, blockSize, p, 4 * aw)) return ORV_OUT_OF_MEMORY;
    const uint32_t rp = respStride / 4;
    poolRows(h, [&](uint32_t y) {
        const size_t o = size_t(y) * aw;
        harrisScoreResponse(pxx + o, pyy + o, pxy + o, harrisResp + size_t(y) * rp, sensitivity, w);
    });
    if (normalize) {
        float m = 0, M = 0;
        uint32_t lx, ly, hx, hy;
        const orvStatus mst = orvMinMaxLocf32(harrisResp, w, h, respStride, &m, &M, &lx, &ly, &hx, &hy);
        if (mst != ORV_SUCCESS) return mst;
        // Gain and offset that take the minimum to 0 and the maximum to 255. For m = -1 and M = 4,
        // g = 51 and off = 51, so -1 * 51 + 51 = 0 and 4 * 51 + 51 = 255. A nearly flat map gets a
        // gain of 0 instead of a division by almost nothing.
        const float g = double(M - m) > 1.19209e-07 ? 255.0f / (M - m) : 0.0f, off = -m * g;
        // The scan below reads the map after this step, so with normalize set the threshold
        // applies to the 0 to 255 scale.
        poolRows(h, [&](uint32_t y) { harrisNormRow(harrisResp + size_t(y) * rp, w, g, off); });
    }
    // Corners: static bands, each list capped at the maximum and merged in
    // band order, so the list is the first corners in raster order.
    const uint32_t n = poolWorkers(), per = h / n;
    // Half the distance is the window radius: 5 gives r = 2 and a 5 x 5 window, 1 gives r = 0 and
    // the pixel alone. Negative and NaN distances also give 0.
    const uint32_t r = saturatedU32(minDistance) >> 1;
    std::vector<std::vector<uint32_t>> lists(n);
    // Windows of up to 17 x 17 take a separable maximum (NaNs take no part):
    // a centre is the maximum of its window when no response there is above
    // it; wider ones scan each candidate's window until one above it.
    constexpr uint32_t kSeparableRadius = 8;
    const bool separable = nmsEnabled && r <= kSeparableRadius;
    runBands(BandPlan::pool(kOrvLogFile, n, 1), [&](const Band& band) {
        std::vector<float> hmax;
        // One bit per pixel of a row, reused for each row of the band.
        std::vector<uint8_t> keep((size_t(w) + 7) / 8);
        for (uint32_t i = band.first; i < band.first + band.count; ++i) {
            const uint32_t y0 = i * per, y1 = i + 1 == n ? h : y0 + per;
            // Rows the band's windows can reach, cut at the image edges. They overlap the
            // neighbouring bands' rows, which is harmless as the response is only read here. The
            // sum is 64-bit because r can be very large.
            const uint32_t hy0 = y0 > r ? y0 - r : 0, hy1 = uint32_t(std::min<uint64_t>(uint64_t(y1) + r, h));
            if (separable && y1 > y0) {
                // Row maxima are computed once per row and shared by all windows that cross it,
                // leaving only a maximum over rows for each pixel. Row hy0 of the image is row 0
                // of hmax.
                hmax.resize(size_t(hy1 - hy0) * w);
                for (uint32_t yy = hy0; yy < hy1; ++yy)
                    harrisRowMax(harrisResp + size_t(yy) * rp, w, r, hmax.data() + size_t(yy - hy0) * w);
            }
            auto& list = lists[i];
            // The limit is 2 * nCornersMax because the list holds two numbers per corner. Every
            // band may collect the full maximum, since it cannot know how many corners the earlier
            // bands will find.
            for (uint32_t y = y0; y < y1 && list.size() < 2 * size_t(nCornersMax); ++y) {
                const float* row = harrisResp + size_t(y) * rp;
                // Unlike hy1, wy1 is the last row included, so the window has wy1 - wy0 + 1 rows.
                const uint32_t wy0 = y > r ? y - r : 0, wy1 = uint32_t(std::min<uint64_t>(uint64_t(y) + r, h - 1));
                // With the separable maximum, v is kept when it equals the
                // maximum of 0 and its window: v >= 0 and no response of the
                // window above it (NaNs take no part in the maximum).
                const bool sep = nmsEnabled && separable;
                harrisKeepBits(row, sep ? hmax.data() + size_t(wy0 - hy0) * w : nullptr, w, sep ? wy1 - wy0 + 1 : 0, w,
                               threshold, sep, keep.data());
                for (uint32_t g = 0; g < keep.size() && list.size() < 2 * size_t(nCornersMax); ++g)
                    for (uint32_t bitsLeft = keep[g]; bitsLeft && list.size() < 2 * size_t(nCornersMax);
                         bitsLeft &= bitsLeft - 1) {
                        // The lowest set bit is taken first and then cleared, so x rises within
                        // the row. With g = 2 and bits 2 and 4 set, the candidates are x = 18 and
                        // x = 20.
                        const uint32_t x = 8 * g + uint32_t(__builtin_ctz(bitsLeft));
                        if (nmsEnabled && !separable) {
                            const float v = row[x];
                            // A negative or NaN centre is refused at once, matching the separable
                            // path.
                            bool top = v >= 0.0f;
                            const uint32_t wx0 = x > r ? x - r : 0, wx1 = uint32_t(std::min<uint64_t>(uint64_t(x) + r, w - 1));
                            for (uint32_t yy = wy0; yy <= wy1 && top; ++yy) {
                                const float* wrow = harrisResp + size_t(yy) * rp;
                                // Only a strictly larger response rules the centre out, so equal
                                // neighbours can both be kept and a NaN neighbour has no effect.
                                for (uint32_t xx = wx0; xx <= wx1; ++xx)
                                    if (wrow[xx] > v) {
                                        top = false;
                                        break;
                                    }
                            }
                            if (!top) continue;
                        }
                        list.push_back(x);
                        list.push_back(y);
                    }
            }
        }
    });
    // Bands cover the rows from top to bottom, so appending their lists in turn and stopping at
    // the maximum keeps the earliest corners.
    uint32_t total = 0;
    for (const auto& list : lists)
        for (size_t k = 0; k < list.size() && total < nCornersMax; k += 2, ++total) {
            xy[2 * size_t(total)] = list[k];
            xy[2 * size_t(total) + 1] = list[k + 1];
        }
    *nCorners = total;
    return ORV_SUCCESS;
}


ORVIK_API orvStatus orvGoodFeatureToTracku8(const uint8_t* srcImg, uint32_t width, uint32_t height,
                                            uint32_t srcStride, float distanceMin, uint32_t border, float barrier,
                                            uint32_t* xy, uint32_t maxnumcorners, uint32_t* numcorners) {
    static const char kName[] = "orvGoodFeatureToTracku8";
    ORV_LOG_RT(1, "%s:srcImg=%p, width=%d, height=%d, srcStride=%d, distanceMin=%f, border=%d, barrier=%f, xy=%p", kName,
               srcImg, width, height, srcStride, double(distanceMin), border, double(barrier), xy);
    ORV_LOG_RT(1, "%s:maxnumcorners=%d, numcorners=%p", kName, maxnumcorners, numcorners);
    // The checks of the Harris detectors (a stride of 0 is no default here).
    ORV_CHECK(srcImg && xy && numcorners, kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(width && height && srcStride >= width, kName, ORV_BAD_ARGUMENT);
    *numcorners = 0;
    WmuReservation res;
    if (width >= kWmuMinWidth && res.hasUnits()) {
        ORV_LOG_RT(1, "orvGoodFeatureToTracku8 using WMU implementation!!!, width = %d, WMU numUnits = %d, VLEN = %d",
                   width, res.info.numUnits, res.info.VLEN);
        BandPlan plan = BandPlan::wmuOrSkip(kOrvLogFile, res, 0, 1,
                                            "Warning - WMU could not be locked in the expected mode. Worker bailing!");
        plan.lock = Lock::Prepared;
        // The threshold field is left at 0 because the band function below uses its own
        // fixed-point threshold.
        const BandScheme s{srcImg, width, height, srcStride, std::max(border, kMinBorder), maxnumcorners, 0, {}};
        // The barrier is put on the fixed-point score's scale of 65536, so 0.5 becomes 32768.
        // Barriers above 1000 count as 1000, which keeps the product within int32.
        const int32_t threshold = saturatedI32(std::min(barrier, 1000.0f) * 65536.0f);
        // The distance loses its fraction on this path: 7.9 becomes 7 and is squared to 49, while
        // the scalar path squares 7.9 itself. The square is 64-bit because d can reach INT32_MAX.
        const int32_t d = saturatedI32(distanceMin);
        Spacing spacing;
        spacing.on = d > 1;
        spacing.d2 = int64_t(d) * d;
        return runScheme(
            kName, plan, s, xy, numcorners,
            [&](const uint8_t* src, uint32_t rows, uint32_t* list, uint32_t cap, uint32_t* n, uint8_t* scratch,
                uint32_t) {
                // The band's discriminant and root rows.
                FixedScore fixedRows{std::vector<uint32_t>(width), std::vector<uint32_t>(width), uint32_t(res.info.VLEN)};
                const ScoreRow<int32_t> score{minEigenRowFixed, &fixedRows};
                cornerBand<int32_t>(harrisRowsVector(), score, src, width, rows, srcStride, s.b, list, cap, n,
                                    threshold, HarrisMask{}, scratch, spacing);
            },
            [&](uint8_t*) {
                // There is no single-band fallback here as there is for Harris; the count was set
                // to 0 at the start and stays so.
                ORV_LOG(2, "xyBuffer Allocation Failed: Returning!!!");
                return ORV_OUT_OF_MEMORY;
            });
    }
    ORV_LOG_RT(1, "WMU couldnot be Reserved: %d OR width<128: %d, fallback to Scalar MT implementation",
               res.info.numUnits, width);
    return goodFeatureToTrackScalarMT(srcImg, width, height, srcStride, distanceMin, border, barrier, xy,
                                      maxnumcorners, numcorners);
}

// The arguments are used as they come, without checks, so a direct caller must meet the conditions
// that orvGoodFeatureToTracku8 tests, a stride of at least the width among them.
ORVIK_API orvStatus goodFeatureToTrackScalarMT(const uint8_t* srcImg, uint32_t width, uint32_t height,
                                               uint32_t srcStride, float distanceMin, uint32_t border, float barrier,
                                               uint32_t* xy, uint32_t maxnumcorners, uint32_t* numcorners) {
    *numcorners = 0;
    const uint64_t bytes = harrisBandScratch(width);
    ScopedBlock scratch(bytes <= UINT32_MAX ? uint32_t(bytes) : 0, 16);
    if (bytes > UINT32_MAX || !scratch) {
        ORV_LOG_RT(1, "Memory Allocation Failed: Returning!!!");
        return ORV_OUT_OF_MEMORY;
    }
    Spacing spacing;
    // Spacing is compared in f32 here, using the square of the distance so that no root is needed.
    // Distances of 1 or less, and NaN, switch it off.
    spacing.on = distanceMin > 1.0f;
    spacing.isFloat = true;
    spacing.d2f = distanceMin * distanceMin;
    const ScoreRow<float> score{minEigenRowFloat, nullptr};
    // One pass on the caller's thread: the rows' products, smoothing and
    // scores are each a few microseconds, less than the pool's round trips.
    cornerBand<float>(kHarrisRowsC, score, srcImg, width, height, srcStride, std::max(border, kMinBorder), xy,
                      maxnumcorners, numcorners, barrier, HarrisMask{}, scratch.get(), spacing);
    return ORV_SUCCESS;
}


ORVIK_API void LocalHarris_grad(const uint8_t* window, int16_t* pxx, int16_t* pxy, int16_t* pyy) {
    // The three planes and the 88 bytes after them: 23 lines of 32 bytes.
    std::memset(pxx, 0, 23 * 32);
    // Only the inner 9 x 9 pixels of the 11 x 11 window have neighbours on all four sides. Their
    // products land in rows of 12, starting at element 0.
    for (uint32_t r = 1; r <= 9; ++r)
        for (uint32_t c = 1; c <= 9; ++c) {
            const uint8_t* p = window + r * 12 + c;
            // Halving keeps each difference within -128 to 127, so no product exceeds 16384 and
            // all fit in s16. Both differences subtract in the same direction, which leaves the
            // products' signs as they would be with both reversed.
            const int dx = (int(p[-1]) - int(p[1])) >> 1, dy = (int(p[-12]) - int(p[12])) >> 1;
            const size_t e = size_t(r - 1) * 12 + (c - 1);
            pxx[e] = int16_t(dx * dx);
            pyy[e] = int16_t(dy * dy);
            pxy[e] = int16_t(dx * dy);
        }
}

// score and index are read as well as written: the caller sets the score to beat, and index
// changes only when a position exceeds it.
ORVIK_API void LocalHarris_cornerscore(const int16_t* a, const int16_t* b, const int16_t* c, int32_t* index,
                                       int32_t* score) {
    for (int32_t i = 0; i < 25; ++i) {
        const size_t e = size_t(i / 5) * 12 + size_t(i % 5);
        const int32_t s = int16_t(a[e] + b[e]);
        // Determinant less a sixteenth of the squared trace: a = 100, b = 60, c = 20 give 6000 -
        // 400 - (25600 >> 4) = 4000.
        const int32_t R = int32_t(a[e]) * b[e] - int32_t(c[e]) * c[e] - ((s * s) >> 4);
        // The strict comparison keeps the first of equal scores in row order.
        if (R > *score) {
            *score = R;
            *index = i;
        }
    }
}

ORVIK_API uint32_t orvLocalHarrisMaxu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       uint32_t posX, uint32_t posY, uint32_t* maxX, uint32_t* maxY,
                                       int32_t* maxScore) {
    static const char kName[] = "orvLocalHarrisMaxu8";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, posX=%d, posY=%d, maxX=%p, maxY=%p", kName, src,
               srcWidth, srcHeight, srcStride, posX, posY, maxX, maxY);
    ORV_LOG_RT(1, "%s:maxScore=%p", kName, maxScore);
    if (srcStride == 0) srcStride = srcWidth;
    ORV_CHECK(srcWidth <= srcStride, kName, 0);
    ORV_CHECK(src, kName, 0);
    ORV_CHECK(srcWidth, kName, 0);
    ORV_CHECK(srcHeight, kName, 0);
    ORV_CHECK(maxX && maxY && maxScore, kName, 0);
    // The 11 x 11 window reaches 5 pixels each way and must lie inside the image. Nearer the edge
    // the answer is 0 and the outputs are left untouched.
    if (posX < 5 || posY < 5 || uint64_t(posX) + 5 >= srcWidth || uint64_t(posY) + 5 >= srcHeight) return 0;
    // The window (11 rows of 12 bytes), then from a 32-byte boundary at
    // least 163 bytes in the six planes of 216 bytes: room for them wherever
    // that boundary falls.
    constexpr uint32_t kPlane = 216, kBytes = 163 + 31 + 6 * kPlane;
    ScopedBlock scratch(kBytes, 8);
    if (!scratch) {
        orv_err_printf(kName, __LINE__);
        return 0;
    }
    uint8_t* window = scratch.get();
    // Copying into 12-byte rows gives the gradient step a fixed pitch whatever the source stride;
    // the twelfth byte is cleared because the copy does not fill it.
    for (uint32_t r = 0; r < 11; ++r) {
        std::memcpy(window + r * 12, src + size_t(posY - 5 + r) * srcStride + (posX - 5), 11);
        window[r * 12 + 11] = 0;
    }
    // Adding 31 before masking rounds up, so the planes begin 163 to 194 bytes after the window's
    // start, which the extra 31 bytes in kBytes allow for.
    auto* planes = reinterpret_cast<int16_t*>((reinterpret_cast<uintptr_t>(window) + 163 + 31) & ~uintptr_t(31));
    int16_t *pxx = planes, *pxy = pxx + kPlane / 2, *pyy = pxy + kPlane / 2;
    // C lies between A and B in memory, so the planes must be addressed by these pointers and not
    // by assumed order.
    int16_t *A = pyy + kPlane / 2, *C = A + kPlane / 2, *B = C + kPlane / 2;
    LocalHarris_grad(window, pxx, pxy, pyy);
    FilterGaussian5x5s16Z(pxx, 12, 9, A, 12, 12);
    FilterGaussian5x5s16Z(pyy, 12, 9, B, 12, 12);
    FilterGaussian5x5s16Z(pxy, 12, 9, C, 12, 12);
    // Starting at -1 lets a score of 0 win but no negative one.
    int32_t index = -1, score = -1;
    // The offset of two rows and two columns selects the middle 5 x 5 of the 9 x 9 results, where
    // the 5 x 5 filter needs no values from outside. Index 12 is its centre and maps back to posX,
    // posY; index 7 is one row above, at posY - 1.
    LocalHarris_cornerscore(A + 2 * 12 + 2, B + 2 * 12 + 2, C + 2 * 12 + 2, &index, &score);
    // No position scored 0 or more, so nothing is written to the outputs.
    if (index < 0) return 0;
    *maxScore = score;
    *maxX = posX - 2 + uint32_t(index % 5);
    *maxY = posY - 2 + uint32_t(index / 5);
    return 1;
}

}  // extern "C"
