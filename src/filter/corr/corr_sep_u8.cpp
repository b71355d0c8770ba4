// Separable MxN u8 correlation: the row and column passes, per band with a
// ring of intermediate rows or over a whole intermediate.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "filter/corr/corr.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orv_nbhd.h"

ORV_LOG_FILE("orvikFilterZ");

namespace orv {
namespace {

constexpr uint32_t kSepChunk = 40;  // rows per chunk of the separable passes

// Row y of the row pass into t (the intermediate's row): the positions whose
// taps all lie inside the row by the window sums, the others (zero border)
// one by one.
void sepRowPass(const int8_t* k, uint32_t n, const uint8_t* srcRow, uint32_t w, int32_t s1, int16_t* t) {
    const int64_t hx = n / 2;
    const uint32_t inner0 = uint32_t(std::min<int64_t>(hx, w));
    const uint32_t inner1 = uint32_t(std::max<int64_t>(inner0, int64_t(w) - (int64_t(n) - 1 - hx)));
    auto edge = [&](uint32_t x) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const int64_t xx = int64_t(x) - hx + i;
            if (xx >= 0 && xx < int64_t(w)) sum += uint32_t(int32_t(k[i])) * srcRow[xx];
        }
        t[x] = int16_t(corrShift(sum, s1));
    };
    for (uint32_t x = 0; x < inner0; ++x) edge(x);
    if (inner1 > inner0) windowU8(k, 1, 0, 1, 1, n, srcRow, 0, inner1 - inner0, WinFinish::Wrap16, s1, t + inner0);
    for (uint32_t x = inner1; x < w; ++x) edge(x);
}

// The column taps of output row y whose row lies inside the image: [k0, k1).
inline void sepColTaps(uint32_t n, uint32_t h, uint32_t y, int64_t& k0, int64_t& k1) {
    const int64_t hy = n / 2;
    k0 = std::max<int64_t>(0, hy - y);
    k1 = std::min<int64_t>(n, int64_t(h) - y + hy);
}

// Output row y of the column pass: taps [k0, k1) over the intermediate rows
// y - n/2 + k0 .. y - n/2 + k1 - 1, the first at `first`, tStride bytes apart,
// their values within +-bound (0: any).
void sepColPass(const int8_t* k, int64_t k0, int64_t k1, const int16_t* first, uint32_t tStride, uint32_t w,
                int32_t s2, uint32_t bound, uint8_t* out) {
    if (k1 <= k0) {
        std::memset(out, satU8(corrShift(0, s2)), w);
        return;
    }
    windowSums(k + k0, 1, 1, 0, uint32_t(k1 - k0), 1, first, 2, tStride, w, WinFinish::U8, s2, out, bound);
}

// The two passes as a neighbourhood call: the row pass as its row stage,
// the column pass over the staged rows of each window.
struct SepU8 {
    const int8_t *kX, *kY;
    uint32_t nX, nY, w, h;
    int32_t s1, s2;
    uint32_t tBound, slotStride;
};

void sepStageRow(const void* ctx, const uint8_t* src, uint32_t, uint8_t* slot) {
    const auto& p = *static_cast<const SepU8*>(ctx);
    sepRowPass(p.kX, p.nX, src, p.w, p.s1, reinterpret_cast<int16_t*>(slot));
}

void sepColumnRow(const void* ctx, const uint8_t* const* rows, uint8_t* dst, uint32_t y) {
    const auto& p = *static_cast<const SepU8*>(ctx);
    int64_t k0, k1;
    sepColTaps(p.nY, p.h, y, k0, k1);
    sepColPass(p.kY, k0, k1, reinterpret_cast<const int16_t*>(rows[k0]), p.slotStride, p.w, p.s2, p.tBound, dst);
}

// The checks, the kernels padded to whole words and the two passes: per
// band with a ring of intermediate rows, or over a whole intermediate.
orvStatus corrSepMxNu8(const char* name, const int8_t* kernelX_in, uint32_t knlSizeX_in, const int8_t* kernelY_in,
                       uint32_t knlSizeY_in, uint32_t shift, const uint8_t* srcImg, uint32_t srcWidth,
                       uint32_t srcHeight, uint32_t srcStride, uint8_t* dstImg, uint32_t dstStride) {
    if (!checkPlanes(name, srcWidth, srcHeight, {{srcImg, &srcStride, 1}, {dstImg, &dstStride, 1}})) return 3;
    ORV_CHECK(knlSizeX_in <= 32, name, 3);
    ORV_CHECK(knlSizeY_in != 0, name, 3);
    ORV_CHECK(kernelY_in, name, 3);
    ORV_CHECK(knlSizeX_in != 0, name, 3);
    ORV_CHECK(kernelX_in, name, 3);
    // s1 = ceil(log2 knlSizeX), s2 = 2*shift - s1.
    int32_t s1 = 0;
    while ((1u << s1) < knlSizeX_in) ++s1;
    const int32_t s2 = int32_t(2u * shift) - s1;
    // The kernels padded to whole words of taps (the zero taps change
    // nothing), and the 16-bit intermediate.
    const uint32_t px = (knlSizeX_in + 3) / 4 * 4;
    // A padded column kernel or an intermediate past 32 bits is memory no
    // request can have: refused before either kernel is read.
    const uint64_t py = (uint64_t(knlSizeY_in) + 3) / 4 * 4, tBytes = 2ull * srcWidth * srcHeight;
    if (py > UINT32_MAX || tBytes > UINT32_MAX) {
        orv_err_printf(name, __LINE__);
        return 5;
    }
    ScopedBlock kx(px, 4), ky(uint32_t(py), 4), tb;
    if (!kx || !ky) {
        orv_err_printf(name, __LINE__);
        return 5;
    }
    auto* kX = reinterpret_cast<int8_t*>(kx.get());
    auto* kY = reinterpret_cast<int8_t*>(ky.get());
    std::memset(kX, 0, px);
    std::memset(kY, 0, size_t(py));
    std::memcpy(kX, kernelX_in, knlSizeX_in);
    std::memcpy(kY, kernelY_in, knlSizeY_in);
    const uint32_t tStride = 2 * srcWidth;
    const int64_t hy = knlSizeY_in / 2;
    // The intermediate's values lie within +-tBound: a row sum lies between
    // -255 times the negative row taps' magnitudes and 255 times the
    // positive ones, and the rounding shift keeps the order.
    int32_t pos = 0, neg = 0;
    for (uint32_t i = 0; i < knlSizeX_in; ++i) (kernelX_in[i] > 0 ? pos : neg) += std::abs(int32_t(kernelX_in[i]));
    const uint32_t tBound = uint32_t(std::max(corrShift(uint32_t(255 * pos), s1), -corrShift(uint32_t(-255 * neg), s1)));
    auto rowPass = [&](uint32_t y, int16_t* out) {
        sepRowPass(kX, knlSizeX_in, rowAt(srcImg, y, srcStride), srcWidth, s1, out);
    };
    const uint32_t jobs = poolWorkers();
    if (srcHeight >= 40 && 2ull * jobs * knlSizeY_in <= srcHeight && knlSizeY_in <= kNbhdMaxStagedRows) {
        // Both passes per band on the neighbourhood driver: the intermediate
        // rows the band's output rows use, each computed once by the row
        // stage into the worker's ring, where the N rows of any window lie at
        // consecutive slots. Taken while the workers' rings together are no
        // larger than the whole intermediate; past that, the two passes over
        // the whole of it.
        const SepU8 p{kX, kY, knlSizeX_in, knlSizeY_in, srcWidth, srcHeight, s1, s2, tBound,
                      uint32_t(nbhdSlotBytes(tStride))};
        NbhdCall c = NbhdCall::image(srcImg, srcStride, dstImg, dstStride, srcHeight, srcWidth, uint32_t(hy),
                                     knlSizeY_in - 1 - uint32_t(hy), Edge::Constant);
        c.row = sepColumnRow;
        c.ctx = &p;
        c.stage = sepStageRow;
        c.stageBytes = tStride;
        c.stageContiguous = true;
        // Two bands per worker: each computes N - 1 intermediate rows of its
        // neighbours' again.
        const uint32_t chunk = uint32_t((uint64_t(srcHeight) + 2 * jobs - 1) / (2 * jobs));
        const BandResult r = nbhdRunPlan(
            c, BandPlan::pool(kOrvLogFile, srcHeight, jobs == 1 ? srcHeight : std::max(kSepChunk, chunk)));
        if (!r.ran) {
            orv_err_printf(name, __LINE__);
            return 5;
        }
        return 0;
    }
    tb = ScopedBlock(uint32_t(tBytes), 8);
    if (!tb) {
        orv_err_printf(name, __LINE__);
        return 5;
    }
    auto* t = reinterpret_cast<int16_t*>(tb.get());
    auto rowBand = [&](const Band& b) {
        for (uint32_t y = b.first; y < b.first + b.count; ++y) rowPass(y, rowAt(t, y, tStride));
    };
    auto colBand = [&](const Band& b) {
        for (uint32_t y = b.first; y < b.first + b.count; ++y) {
            int64_t k0, k1;
            sepColTaps(knlSizeY_in, srcHeight, y, k0, k1);
            sepColPass(kY, k0, k1, rowAt(t, uint32_t(int64_t(y) - hy + k0), tStride), tStride,
                       srcWidth, s2, tBound, rowAt(dstImg, y, dstStride));
        }
    };
    // The column pass starts when the whole intermediate is written.
    if (srcHeight <= 39) {
        runInline(srcHeight, rowBand);
        runInline(srcHeight, colBand);
    } else {
        runBands(BandPlan::pool(kOrvLogFile, srcHeight, kSepChunk), rowBand);
        runBands(BandPlan::pool(kOrvLogFile, srcHeight, kSepChunk), colBand);
    }
    return 0;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API orvStatus orvFilterCorrSepMxNu8(const int8_t* kernelX_in, uint32_t knlSizeX_in, const int8_t* kernelY_in,
                                          uint32_t knlSizeY_in, uint32_t shift, const uint8_t* srcImg,
                                          uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                          uint8_t* dstImg, uint32_t dstStride) {
    static const char kName[] = "orvFilterCorrSepMxNu8";
    ORV_LOG_RT(1, "%s:kernelX_in=%p, knlSizeX_in=%d, kernelY_in=%p, knlSizeY_in=%d, shift=%d, srcImg=%p, "
                  "srcWidth=%d, srcHeight=%d",
               kName, static_cast<const void*>(kernelX_in), knlSizeX_in, static_cast<const void*>(kernelY_in),
               knlSizeY_in, shift, static_cast<const void*>(srcImg), srcWidth, srcHeight);
    ORV_LOG_RT(1, "%s:srcStride=%d, dstImg=%p, dstStride=%d", kName, srcStride, static_cast<void*>(dstImg), dstStride);
    return corrSepMxNu8(kName, kernelX_in, knlSizeX_in, kernelY_in, knlSizeY_in, shift, srcImg, srcWidth, srcHeight,
                        srcStride, dstImg, dstStride);
}

}  // extern "C"
