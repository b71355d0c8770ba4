// Local box normalisation: entries and the tiled path over the regions of
// the image (the interior, where the whole patch fits, and the bands and
// corners where it is clipped).
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "filter/normalize/normalize.h"
#include "orv_buffer.h"
#include "orv_check.h"
#include "orv_elementwise.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/arith/integral.h"

ORV_LOG_FILE("orvikImageIntensityZ");

namespace orv {
namespace {

template <bool kFloat>
struct Tiled {
    using Pix = std::conditional_t<kFloat, float, uint8_t>;
    using Out = std::conditional_t<kFloat, float, int8_t>;
    using Int = std::conditional_t<kFloat, float, uint32_t>;
    using Sq = std::conditional_t<kFloat, float, uint64_t>;
    const Pix* src;
    uint32_t w, h, ss, pw, ph;
    bool dev;
    Out* dst;
    uint32_t ds;
    Padded<Int> I;
    Padded<Sq> J;

    // Rows and columns of the interior, where the whole patch fits.
    // Row 0 and column 0 of both integrals.
    void clearBorders() const {
        std::memset(I.base, 0, I.stride * sizeof(Int));
        std::memset(J.base, 0, J.stride * sizeof(Sq));
        for (uint32_t y = 1; y <= h; ++y) *I.at(y, 0) = 0, *J.at(y, 0) = 0;
    }

    // Both integrals on the pool: each row's running sums (rowSums(y,
    // scratch) into integral row y + 1), then the rows above added down
    // strips of columns, the same additions as row after row. False when the
    // workers' scratch is refused.
    template <class RowSums>
    bool integrate(uint32_t scratchPerWorker, RowSums&& rowSums) const {
        BandPlan rows = poolPlan(kOrvLogFile, h, memcpy2DChunkRows(h, poolWorkers()));
        rows.scratchPerWorker = scratchPerWorker;
        rows.coordinatorHelps = !scratchPerWorker;
        const BandResult r = runBands(rows, [&](const Band& b) {
            for (uint32_t y = b.first; y < b.first + b.count; ++y) rowSums(y, b.scratch);
        });
        if (!r.ran) return false;
        constexpr uint32_t kStrip = 256;  // columns per strip
        BandPlan down = poolPlan(kOrvLogFile, uint32_t((uint64_t(w) + kStrip - 1) / kStrip), 1);
        down.coordinatorHelps = true;
        runBands(down, [&](const Band& b) {
            const uint32_t c0 = 1 + b.first * kStrip;
            const uint32_t n = uint32_t(std::min<uint64_t>(uint64_t(b.count) * kStrip, uint64_t(w) + 1 - c0));
            for (uint32_t y = 2; y <= h; ++y) {
                const Int* ia = I.at(y - 1, c0);
                const Sq* qa = J.at(y - 1, c0);
                Int* i = I.at(y, c0);
                Sq* q = J.at(y, c0);
                for (uint32_t x = 0; x < n; ++x) i[x] = ia[x] + i[x], q[x] = qa[x] + q[x];
            }
        });
        return true;
    }

    bool rowInside(uint32_t y) const { return y >= ph / 2 && y <= h - ph + ph / 2; }
    bool colInside(uint32_t x) const { return x >= pw / 2 && x <= w - pw + pw / 2; }

    void row(uint32_t y) const {
        uint32_t r0, r1;
        boxSpan(y, ph, h, r0, r1);
        const uint32_t rows = r1 - r0 + 1;
        const bool rowIn = rowInside(y);
        // Rows may lie at any byte: elements are copied in and out.
        const uint8_t* srow = reinterpret_cast<const uint8_t*>(src) + size_t(y) * ss;
        uint8_t* drow = reinterpret_cast<uint8_t*>(dst) + size_t(y) * ds;
        auto p = [&](uint32_t x) { return loadAt<Pix>(srow + size_t(x) * sizeof(Pix)); };
        auto put = [&](uint32_t x, Out v) { storeAt<Out>(drow + size_t(x) * sizeof(Out), v); };
        const Int* top = I.at(r0, 0);
        const Int* bottom = I.at(r1 + 1, 0);
        const Sq* topQ = J.at(r0, 0);
        const Sq* bottomQ = J.at(r1 + 1, 0);
        // The reciprocals of the interior columns' boxes (all of one size).
        const uint32_t nIn = rows * pw;
        const uint64_t recipIn = meanRecip(nIn);
        const float invIn = 1.0f / float(nIn), invIn1 = 1.0f / float(nIn - 1);
        // Pixel x of box columns c0 .. c0 + k - 1; colIn: an interior column
        // (k = patchWidth).
        auto pixel = [&](uint32_t x, uint32_t c0, uint32_t k, bool colIn) {
            const uint32_t n = rows * k;
            const Int sum = boxSum(top + c0, bottom + c0, k);
            if constexpr (kFloat) {
                if (!dev) {
                    // The bands use the kernels' reciprocal, the corners the plain form.
                    put(x, rowIn || colIn ? meanKernelF(sum, colIn ? invIn : 1.0f / float(n), p(x))
                                          : meanPlainF(sum, n, p(x)));
                } else {
                    const Sq sq = boxSum(topQ + c0, bottomQ + c0, k);
                    put(x, colIn ? devKernelF(sum, sq, invIn, float(nIn), p(x)) : devPlainF(sum, sq, n, p(x)));
                }
            } else {
                if (!dev) {
                    put(x, rowIn || colIn ? meanFixed(sum, colIn ? recipIn : meanRecip(n), p(x)) : meanCorner(sum, n, p(x)));
                } else {
                    const Sq sq = boxSum(topQ + c0, bottomQ + c0, k);
                    put(x, rowIn && colIn ? devKernel(sum, sq, invIn, invIn1, p(x)) : devPlain(sum, sq, n, p(x)));
                }
            }
        };
        // Left band, interior columns (whole patches), right band.
        const uint32_t hW = pw / 2, xb = w - pw + hW;
        auto clipped = [&](uint32_t x) {
            uint32_t c0, c1;
            boxSpan(x, pw, w, c0, c1);
            pixel(x, c0, c1 - c0 + 1, false);
        };
        for (uint32_t x = 0; x < hW; ++x) clipped(x);
        // Interior columns: the middle-row kernels, where their forms apply.
        uint32_t x = hW;
        const uint32_t inner = xb - hW + 1;
        const uint8_t* sIn = srow + size_t(hW) * sizeof(Pix);
        uint8_t* dIn = drow + size_t(hW) * sizeof(Out);
        if constexpr (kFloat) {
            if (!dev) normalizeMeanRowF32(top, bottom, sIn, dIn, inner, pw, invIn);
            else normalizeDevRowF32(top, bottom, topQ, bottomQ, sIn, dIn, inner, pw, invIn, float(nIn));
            x = xb + 1;
        } else if (!dev && recipIn <= UINT32_MAX) {
            NormalizeLocalBoxu8_middle_row_asm(top, bottom, sIn, reinterpret_cast<int8_t*>(dIn), inner, pw,
                                               uint32_t(recipIn));
            x = xb + 1;
        } else if (dev && rowIn) {
            NormalizeLocalBoxu8_middle_row_useStdDev_asm(top, bottom, topQ, bottomQ, sIn, reinterpret_cast<int8_t*>(dIn),
                                                         inner, pw, invIn, invIn1);
            x = xb + 1;
        }
        for (; x <= xb; ++x) pixel(x, x - hW, pw, true);
        for (uint32_t x = xb + 1; x < w; ++x) clipped(x);
    }
};

template <bool kFloat>
orvStatus normalize(const char* name, const void* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t pw, uint32_t ph,
                    uint32_t useStdDev, void* dst, uint32_t ds) {
    using T = Tiled<kFloat>;
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, patchWidth=%d, patchHeight=%d, useStdDev=%d, dst=%p",
               name, src, (int)w, (int)h, (int)ss, (int)pw, (int)ph, (int)useStdDev, dst);
    ORV_LOG_RT(1, "%s:dstStride=%d", name, (int)ds);
    const uint32_t elem = kFloat ? 4 : 1;
    if (!checkPlanes(name, w, h, {{src, &ss, elem}, {dst, &ds, elem}})) return ORV_BAD_ARGUMENT;
    ORV_CHECK(pw && ph, name, ORV_BAD_ARGUMENT);
    if (!(w > pw && h > ph)) {
        if constexpr (kFloat)
            return orvNormalizeLocalBoxf32C(static_cast<const float*>(src), w, h, ss, pw, ph, useStdDev,
                                            static_cast<float*>(dst), ds);
        else
            return orvNormalizeLocalBoxu8C(static_cast<const uint8_t*>(src), w, h, ss, pw, ph, useStdDev,
                                           static_cast<int8_t*>(dst), ds);
    }
    // Integral rows of an even number of entries (whole 8-byte pairs, which
    // the pooled 8-bit integral wants); the 8-bit mean needs no squares.
    const bool squares = kFloat || useStdDev;
    const uint64_t iStride = kFloat ? uint64_t(w) + 1 : (uint64_t(w) + 2) & ~uint64_t(1);
    const uint64_t intBytes = iStride * (uint64_t(h) + 1) * sizeof(typename T::Int);
    const uint64_t sqBytes = squares ? (uint64_t(w) + 1) * (uint64_t(h) + 1) * sizeof(typename T::Sq) : 0;
    if (intBytes > UINT32_MAX || sqBytes > UINT32_MAX) return ORV_OUT_OF_MEMORY;
    ScopedBlock ib(uint32_t(intBytes), 16), qb;
    if (!ib) return ORV_OUT_OF_MEMORY;
    if (squares) {
        qb = ScopedBlock(uint32_t(sqBytes), 16);
        if (!qb) return ORV_OUT_OF_MEMORY;
    }
    T t{static_cast<const typename T::Pix*>(src), w, h, ss, pw, ph, useStdDev != 0, static_cast<typename T::Out*>(dst),
        ds, {reinterpret_cast<typename T::Int*>(ib.get()), size_t(iStride)},
        {reinterpret_cast<typename T::Sq*>(qb.get()), squares ? size_t(w) + 1 : 0}};
    if constexpr (kFloat) {
        t.clearBorders();
        // Float rows may lie at any byte: each goes through the worker's
        // aligned copy.
        const uint32_t copyBytes = scratchSlice(uint64_t(w) * 4);
        if (!copyBytes) return ORV_OUT_OF_MEMORY;
        const bool ran = t.integrate(copyBytes, [&](uint32_t y, uint8_t* scratch) {
            float* row = reinterpret_cast<float*>(scratch);
            std::memcpy(row, reinterpret_cast<const uint8_t*>(t.src) + size_t(y) * ss, size_t(w) * 4);
            orvIntegratePatchf32_firstrow_asm(row, t.I.at(y + 1, 1), t.J.at(y + 1, 1), w);
        });
        if (!ran) return ORV_OUT_OF_MEMORY;
    } else if (!squares) {
        orvIntegrateImageu8_v2(t.src, w, h, ss, t.I.base, uint32_t(t.I.stride * 4));
    } else {
        t.clearBorders();
        // One worker: the row after row integral, in one pass.
        if (poolWorkers() == 1)
            orvIntegrateImageu8u64(t.src, w, h, ss, t.I.at(1, 1), t.J.at(1, 1), uint32_t(t.I.stride * 4),
                                   uint32_t(t.J.stride * 8));
        else
            t.integrate(0, [&](uint32_t y, uint8_t*) {
                integratePatchu8u64_firstRow(t.src + size_t(y) * ss, w, t.I.at(y + 1, 1), t.J.at(y + 1, 1));
            });
    }
    BandPlan plan = poolPlan(kOrvLogFile, h, memcpy2DChunkRows(h, poolWorkers()));
    plan.coordinatorHelps = true;
    runBands(plan, [&](const Band& b) {
        for (uint32_t y = b.first; y < b.first + b.count; ++y) t.row(y);
    });
    return ORV_SUCCESS;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API orvStatus orvNormalizeLocalBoxu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint32_t patchWidth, uint32_t patchHeight,
                                           uint32_t useStdDev, int8_t* dst, uint32_t dstStride) {
    return normalize<false>("orvNormalizeLocalBoxu8", src, srcWidth, srcHeight, srcStride, patchWidth, patchHeight,
                            useStdDev, dst, dstStride);
}

ORVIK_API orvStatus orvNormalizeLocalBoxf32(const float* src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint32_t patchWidth, uint32_t patchHeight,
                                            uint32_t useStdDev, float* dst, uint32_t dstStride) {
    return normalize<true>("orvNormalizeLocalBoxf32", src, srcWidth, srcHeight, srcStride, patchWidth, patchHeight,
                           useStdDev, dst, dstStride);
}

}  // extern "C"
