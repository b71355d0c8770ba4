// Wavelets: the entry points of the subband layout.
//
// The image is taken in pairs of rows along y: pair k makes low row k and
// high row ceil(H / 2) + k of the forward transforms, and rows 2k and 2k + 1
// of the inverses. Each pair transforms the rows it needs along x into int16
// rows of the worker's scratch (a small cache keyed by the row's index, so
// the 5/3 pair transforms each row once) and combines them lane by lane
// along y straight into the destination. The arithmetic is that of the two
// passes through a transposed intermediate, in the same order, so the
// results are the same bits; the rows stay in the cache. Images of 160 rows
// or more (161 for the forward 5/3) are shared among the pool workers in
// bands of 80 pairs, each band writing its own rows.
#include "arith/wavelet/wavelet.h"

#include <cstring>
#include <type_traits>

#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"

ORV_LOG_FILE("orvikIppTransformZ");

namespace orv {
namespace wavelet {
namespace {

constexpr uint32_t kBandPairs = 80;  // 160 image rows per band
constexpr uint32_t kSlots = 8;       // rows of the line cache

// Elements of one scratch row of W samples and the extension around it: a
// multiple of 16, so every row starts 32-byte aligned.
inline uint64_t rowElems(uint32_t w) { return (uint64_t(w) + 8 + 15) / 16 * 16; }

// Rows transformed along x, by their index along y. A step reads at most
// five consecutive (reflected) indices, so its rows never share a slot.
class LineCache {
public:
    LineCache(int16_t* slots, uint64_t elems) : slots_(slots), elems_(elems) {
        for (int64_t& t : tag_) t = -1;
    }
    template <class Fill>
    const int16_t* get(uint32_t i, Fill& fill) {
        int16_t* s = slots_ + size_t(i % kSlots) * elems_;
        if (tag_[i % kSlots] != int64_t(i)) {
            fill(i, s);
            tag_[i % kSlots] = i;
        }
        return s;
    }

private:
    int16_t* slots_;
    uint64_t elems_;
    int64_t tag_[kSlots];
};

// Runs band(firstPair, pairs, scratch) over the ceil(H / 2) pairs: on the
// caller's thread below poolFrom rows or with one worker, else in bands on
// the pool; every band has `scratchBytes` of scratch. A refused scratch is
// reported under `name` before anything is written.
template <class BandFn>
void runPairs(const char* name, uint32_t height, uint32_t poolFrom, uint64_t scratchBytes, BandFn band) {
    const uint32_t pairs = lows(height);
    const uint32_t slice = scratchSlice(scratchBytes);
    ORV_CHECK(slice || !scratchBytes, name);
    if (height < poolFrom) {
        ScopedBlock scratch(uint32_t(slice), 128);
        ORV_CHECK(scratch, name);
        band(0, pairs, scratch.get());
        return;
    }
    BandPlan plan = BandPlan::pool(kOrvLogFile, pairs, kBandPairs);
    plan.scratchPerWorker = uint32_t(slice);
    const BandResult r = runBands(plan, [&](const Band& b) { band(b.first, b.count, b.scratch); });
    ORV_CHECK(r.ran, name);
}

// The entry trace, the stride defaults and the plane checks.
template <class TS, class TD>
bool enter(const char* name, const TS* src, uint32_t w, uint32_t h, uint32_t& srcStride, const TD* dst,
           uint32_t& dstStride) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name, (const void*)src,
               (int)w, (int)h, (int)srcStride, (const void*)dst, (int)dstStride);
    return checkPlanes(name, w, h, {{src, &srcStride, sizeof(TS)}, {dst, &dstStride, sizeof(TD)}});
}

inline void step(Step s, const int16_t* const* rows, uint32_t n, int16_t* dst) { columnStep(s, rows, n, dst); }
inline void step(Step s, const int16_t* const* rows, uint32_t n, uint8_t* dst) { columnStepu8(s, rows, n, dst); }

// Haar, forward from 8-bit pixels (rows 2k, 2k + 1 -> rows k, L + k) or
// inverse from int16 coefficients (rows k, L + k -> rows 2k, 2k + 1): the
// two rows along x into the scratch, then their sum and difference along y;
// the lone last row of an odd height alone.
template <class TS, class TD>
void haar(const char* name, const TS* src, uint32_t W, uint32_t H, uint32_t srcStride, TD* dst, uint32_t dstStride) {
    constexpr bool inverse = std::is_same_v<TS, int16_t>;
    const uint32_t L = lows(H);
    const uint64_t e = rowElems(W);
    runPairs(name, H, 160, 2 * 2 * e, [&](uint32_t k0, uint32_t n, uint8_t* scratch) {
        int16_t* a = reinterpret_cast<int16_t*>(scratch);
        int16_t* b = a + e;
        const int16_t* rows[2] = {a, b};
        auto along = [&](uint32_t y, int16_t* out) {
            if constexpr (inverse)
                haarRowInverse(rowAt(src, y, srcStride), W, out);
            else
                haarRowForward(rowAt(src, y, srcStride), W, out);
        };
        for (uint32_t k = k0; k < k0 + n; ++k) {
            const uint32_t in1 = inverse ? L + k : 2 * k + 1, out0 = inverse ? 2 * k : k;
            const uint32_t out1 = inverse ? 2 * k + 1 : L + k;
            along(inverse ? k : 2 * k, a);
            if (2 * k + 1 == H) {
                step(inverse ? Step::InverseLone : Step::HaarLone, rows, W, rowAt(dst, out0, dstStride));
                continue;
            }
            along(in1, b);
            step(Step::HaarSum, rows, W, rowAt(dst, out0, dstStride));
            step(Step::HaarDiff, rows, W, rowAt(dst, out1, dstStride));
        }
    });
}

// 5/3, forward (x rows 2k - 2 .. 2k + 2 -> rows k, L + k) or inverse (d
// rows 2k - 1 .. 2k + 3 -> rows 2k, 2k + 1), each row along x once into the
// line cache; `fill(i, out, scratch)` transforms row i of the sequence along
// y. A one-row inverse is the lone-value rule.
template <class Fill>
void leGall(const char* name, bool inverse, uint32_t W, uint32_t H, int16_t* dst, uint32_t dstStride, uint32_t poolFrom,
            uint64_t extElems, Fill fill) {
    const uint32_t L = lows(H);
    const uint64_t e = rowElems(W);
    runPairs(name, H, poolFrom, 2 * (kSlots * e + extElems), [&](uint32_t k0, uint32_t n, uint8_t* scratch) {
        int16_t* slots = reinterpret_cast<int16_t*>(scratch);
        auto rowOf = [&](uint32_t i, int16_t* out) { fill(i, out, slots + kSlots * e); };
        LineCache cache(slots, e);
        for (uint32_t k = k0; k < k0 + n; ++k) {
            const int16_t* rows[5];
            for (int32_t j = 0; j < 5; ++j)
                rows[j] = cache.get(reflect(int64_t(2 * k) + j - (inverse ? 1 : 2), H), rowOf);
            if (inverse && H == 1) {
                step(Step::InverseLone, rows, W, dst);
                continue;
            }
            step(inverse ? Step::Even53 : Step::Low53, rows, W, rowAt(dst, inverse ? 2 * k : k, dstStride));
            if (2 * k + 1 < H)
                step(inverse ? Step::Odd53 : Step::High53, inverse ? rows : rows + 2, W,
                     rowAt(dst, inverse ? 2 * k + 1 : L + k, dstStride));
        }
    });
}

}  // namespace
}  // namespace wavelet
}  // namespace orv

using namespace orv::wavelet;
using orv::rowAt;

extern "C" {

ORVIK_API void orvDWTHaaru8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, int16_t* dst,
                            uint32_t dstStride) {
    if (enter("orvDWTHaaru8", src, srcWidth, srcHeight, srcStride, dst, dstStride))
        haar("orvDWTHaaru8", src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API void orvIDWTHaars16(const int16_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                              uint8_t* dst, uint32_t dstStride) {
    if (enter("orvIDWTHaars16", src, srcWidth, srcHeight, srcStride, dst, dstStride))
        haar("orvIDWTHaars16", src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API void orvDWT53Tabs16(const int16_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                              int16_t* dst, uint32_t dstStride) {
    static const char kName[] = "orvDWT53Tabs16";
    if (!enter(kName, src, srcWidth, srcHeight, srcStride, dst, dstStride)) return;
    ORV_CHECK(orv::aligned(srcStride, 8), kName);
    const uint32_t W = srcWidth;
    // Scratch beyond the cache: the row with its extension.
    leGall(kName, false, W, srcHeight, dst, dstStride, 161, rowElems(W), [&](uint32_t y, int16_t* out, int16_t* ext) {
        std::memcpy(ext + 2, rowAt(src, y, srcStride), size_t(W) * 2);
        extendRow53(ext, W);
        row53Forward(ext, W, out);
    });
}

ORVIK_API void orvIDWT53Tabs16(const int16_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                               int16_t* dst, uint32_t dstStride) {
    static const char kName[] = "orvIDWT53Tabs16";
    if (!enter(kName, src, srcWidth, srcHeight, srcStride, dst, dstStride)) return;
    const uint32_t W = srcWidth, L = lows(srcHeight);
    const uint64_t e = rowElems(W);
    // Scratch beyond the cache: the low and the high part of a row with their
    // extensions. Row i of the sequence along y: low rows, then high rows.
    leGall(kName, true, W, srcHeight, dst, dstStride, 160, 2 * e, [&](uint32_t i, int16_t* out, int16_t* ext) {
        splitRow53(rowAt(src, i & 1 ? L + i / 2 : i / 2, srcStride), W, ext, ext + e);
        row53Inverse(ext, ext + e, W, out);
    });
}

}  // extern "C"
