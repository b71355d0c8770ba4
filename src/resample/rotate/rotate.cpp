// Rotation by quarter turns: tiles through WMEM on the WMU workers, the
// transpose-and-flip fallback, and the tile kernels.
#include <algorithm>
#include <cstring>

#include "muv.h"
#include "ostrel.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/arith/flip.h"
#include "orvik/arith/transpose.h"
#include "orvik/resample/rotate.h"
#include "resample/rotate/rotate.h"

ORV_LOG_FILE("orvikArithmZ");

namespace orv {
namespace {

constexpr uint32_t kStagePitch = 256;   // output staging rows of a narrow tile

// One worker's WMEM area for vector length v.
constexpr uint32_t areaBytes(uint32_t v) { return 2 * (kGatherBytes + kTilePitch * v); }

// The tile kernels: output row i of the tile from the offsets of the upper
// and lower halves of the tile rows (the order the gathers read them).
template <uint32_t Bpp, bool Clockwise>
void rotateTile(uint8_t* out, uint32_t tileWidth, uint32_t dstStride, uint32_t vlen, uint32_t tail,
                const uint8_t* wmem) {
    // Tiles of 64 or 128 rows, no wider than a vector; tails within a row.
    if ((vlen != 64 && vlen != 128) || tileWidth > vlen || tileWidth % (2 * Bpp) || tail > vlen * Bpp) return;
    if (rotateTileVec(out, tileWidth, dstStride, vlen, tail, wmem, Bpp, Clockwise)) return;
    const bool v64 = vlen == 64;
    const uint16_t* first = Clockwise ? (v64 ? rotateOffsetsTab90H_64B : rotateOffsetsTab90H)
                                      : (v64 ? rotateOffsetsTab270L_64B : rotateOffsetsTab270L);
    const uint16_t* second = Clockwise ? (v64 ? rotateOffsetsTab90L_64B : rotateOffsetsTab90L)
                                       : (v64 ? rotateOffsetsTab270H_64B : rotateOffsetsTab270H);
    const uint32_t half = vlen / 2, rows = (tail ? tail : vlen * Bpp) / Bpp;
    const uint8_t* tile = wmem + kGatherBytes;
    const uint32_t outRows = tileWidth / Bpp;
    for (uint32_t r = 0; r < rows; ++r) {
        const uint32_t off = r < half ? first[r] : second[r - half];
        // The 270-degree offsets name the row's last 2-byte element
        // (column tileWidth - 2); the 90-degree ones its first.
        const uint8_t* row = tile + off - (Clockwise ? 0 : tileWidth - 2);
        uint8_t* o = out + size_t(r) * Bpp;
        for (uint32_t i = 0; i < outRows; ++i, o += dstStride) {
            const uint32_t col = Clockwise ? i * Bpp : tileWidth - Bpp - i * Bpp;
            for (uint32_t b = 0; b < Bpp; ++b) o[b] = row[col + b];
        }
    }
}

// A block rotation through a tile of our own in place of WMEM.
template <uint32_t Bpp, bool Clockwise>
void rotateBlock(const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride, uint32_t vlen) {
    if (vlen != 64 && vlen != 128) return;
    alignas(128) uint8_t area[kGatherBytes + kTilePitch * 128];
    for (uint32_t r = 0; r < vlen; ++r)
        std::memcpy(area + kGatherBytes + size_t(r) * kTilePitch, rowAt(src, r, srcStride), vlen);
    rotateTile<Bpp, Clockwise>(dst, vlen, dstStride, vlen, 0, area);
}

struct RotateCall {
    const uint8_t* src;
    uint32_t srcWidth, srcHeight, srcStride;
    uint8_t* dst;
    uint32_t dstStride;
    bool clockwise;
    uint32_t bpp;
    uint32_t vlen, tileWidth, tileRows, tileCols;
    uint8_t* wmem;
    uint32_t areas;
};

// One tile k (tile columns first): copied into the worker's WMEM area and
// rotated into dst, through the staging rows when the tile column is narrow.
void rotateOneTile(const RotateCall& c, uint32_t k, uint32_t worker, uint8_t* stage) {
    const uint32_t V = c.vlen, T = c.tileWidth, bpp = c.bpp;
    const uint32_t cx = k / c.tileRows, ry = k % c.tileRows;
    const uint32_t rowBytes = c.srcWidth * bpp;
    const uint32_t b0 = cx * T, tw = std::min(rowBytes - b0, T);
    uint32_t y0, th;
    if (c.clockwise) {  // tile rows counted from the bottom
        const int64_t end = int64_t(c.srcHeight) - int64_t(ry) * V, start = std::max<int64_t>(0, end - V);
        y0 = uint32_t(start);
        th = uint32_t(end - start);
    } else {
        y0 = ry * V;
        th = std::min(c.srcHeight - y0, V);
    }
    uint8_t* area = c.wmem + size_t(worker < c.areas ? worker : 0) * areaBytes(V);
    uint8_t* tile = area + kGatherBytes;
    // A short tile of the clockwise turn fills the last tile rows, so tile
    // row V - 1 always holds the tile's bottom source row.
    const uint32_t r0 = c.clockwise ? V - th : 0;
    for (uint32_t r = 0; r < th; ++r)
        std::memcpy(tile + size_t(r0 + r) * kTilePitch, rowAt(c.src, y0 + r, c.srcStride) + b0, tw);
    const uint32_t tail = th == V ? 0 : th * bpp;
    const uint32_t outRows = T / bpp, validRows = tw / bpp;
    // Output rows of the tile and its byte column in them.
    const int64_t firstRow =
        c.clockwise ? int64_t(b0 / bpp) : int64_t(c.srcWidth) - int64_t((uint64_t(b0) + T) / bpp);
    const size_t byteCol = size_t(ry) * V * bpp;
    auto kernel = [&](uint8_t* out, uint32_t stride) {
        if (bpp == 1)
            (c.clockwise ? rotateImageu8_90_wmu : rotateImageu8_270_wmu)(out, T, stride, V, tail, area);
        else
            (c.clockwise ? rotateImageInterleavedu8_90_wmu : rotateImageInterleavedu8_270_wmu)(out, T, stride, V,
                                                                                                tail, area);
    };
    if (tw == T) {
        kernel(c.dst + size_t(firstRow) * c.dstStride + byteCol, c.dstStride);
        return;
    }
    // A narrow tile: its output rows from the empty part of the tile are
    // dropped (the first ones for 270 degrees, the last ones for 90).
    kernel(stage, kStagePitch);
    const uint32_t skip = c.clockwise ? 0 : outRows - validRows;
    const uint32_t bytes = th * bpp;
    for (uint32_t i = 0; i < validRows; ++i)
        std::memcpy(c.dst + size_t(firstRow + skip + i) * c.dstStride + byteCol, stage + size_t(skip + i) * kStagePitch,
                    bytes);
}

// The WMEM path; false when WMEM, the vector units or the staging rows
// cannot be had (nothing written then).
bool rotateDriver(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dst,
                  uint32_t dstStride, bool clockwise, uint32_t bpp) {
    const uint32_t units = ostrel_wmu_get_units();
    const uint32_t size = ((units >> 9) & 127) * 65536;
    uint8_t* wmem = size ? static_cast<uint8_t*>(MUV_request_WMEM(size, 1)) : nullptr;
    if (!wmem) {
        ORV_LOG(3, "Memory Request to WMEM FAILED !!!");
        return false;
    }
    bool done = false;
    {
        WmuReservation res;
        // One vector length for the whole call: the tile grid and the WMEM
        // areas follow it, whatever length each worker's lock grants.
        const uint32_t V = res.info.VLEN == 64 ? 64 : 128;
        // As many workers as WMEM holds areas for.
        const uint32_t areas = size / areaBytes(V);
        // Tiles are counted in 32 bits: images of more tiles take the fallback.
        const uint64_t tiles = (uint64_t(srcHeight) + V - 1) / V * ((uint64_t(srcWidth) * bpp + V - 1) / V);
        if (res.hasUnits() && areas > 0 && tiles <= UINT32_MAX) {
            ORV_LOG_RT(2, "orvRotateImage%su8 using WMU implementation: width = %d", bpp == 2 ? "Interleave" : "",
                       (int)srcWidth);
            const uint64_t rowBytes = uint64_t(srcWidth) * bpp;
            RotateCall c{src, srcWidth, srcHeight, srcStride, dst, dstStride, clockwise, bpp, V, V,
                         uint32_t((uint64_t(srcHeight) + V - 1) / V), uint32_t((rowBytes + V - 1) / V), wmem, areas};
            BandPlan plan = BandPlan::wmuOrSkip(kOrvLogFile, res, c.tileRows * c.tileCols, 1);
            plan.jobs = std::min(plan.jobs, areas);
            // Staging rows only where a tile column is narrow.
            if (rowBytes % V) plan.scratchPerWorker = (V / bpp) * kStagePitch;
            const BandResult r = runBands(plan, [&](const Band& b) {
                for (uint32_t k = b.first; k < b.first + b.count; ++k) rotateOneTile(c, k, b.worker, b.scratch);
            });
            if (!r.ran) ORV_LOG(3, "orvRotateImage out of memory");
            done = r.ran;
        }
    }
    const int rc = MUV_release_WMEM(wmem);
    if (rc) ORV_LOG(3, "Unable to release WMEM, error code %d", rc);
    return done;
}

#define ORV_ROTATE_TRACE(name, src, w, h, ss, dst, ds, degree)                                                   \
    do {                                                                                                          \
        ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d,dst=%p", name, (const void*)(src),      \
                   (int)(w), (int)(h), (int)(ss), (const void*)(dst));                                            \
        ORV_LOG_RT(1, "%s:dstStride=%d, degree=%d", name, (int)(ds), (int)(degree));                              \
    } while (0)

// Defaults the strides and checks the planes of a rotation; false after a
// report.
bool checkRotate(const char* name, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t& srcStride,
                 const uint8_t* dst, uint32_t& dstStride, int32_t degree, uint32_t bpp) {
    if (degree < 1 || degree > 3) return orv_err_printf(name, __LINE__), false;
    const uint64_t srcRow = uint64_t(srcWidth) * bpp;
    const uint64_t dstRow = uint64_t(degree == 2 ? srcWidth : srcHeight) * bpp;
    if (!srcStride && srcRow <= UINT32_MAX) srcStride = uint32_t(srcRow);
    if (!dstStride && dstRow <= UINT32_MAX) dstStride = uint32_t(dstRow);
    if (!src || !dst || !srcWidth || !srcHeight || srcRow > srcStride || dstRow > dstStride)
        return orv_err_printf(name, __LINE__), false;
    return true;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// Entry i of each table, for i = 0 .. 63.
#define ORV_ROT8(f, b) f(b), f(b + 1), f(b + 2), f(b + 3), f(b + 4), f(b + 5), f(b + 6), f(b + 7)
#define ORV_ROT64(f) \
    ORV_ROT8(f, 0), ORV_ROT8(f, 8), ORV_ROT8(f, 16), ORV_ROT8(f, 24), ORV_ROT8(f, 32), ORV_ROT8(f, 40), \
        ORV_ROT8(f, 48), ORV_ROT8(f, 56)
// Rows from `top` down (90 degrees) or from `row0` down the tile at column
// `col` (270 degrees), n entries then zeros.
#define ORV_ROT_DOWN(top, n, i) uint16_t((i) < (n) ? ((top) - (i)) * 130 : 0)
#define ORV_ROT_UP(row0, col, n, i) uint16_t((i) < (n) ? ((row0) + (i)) * 130 + (col) : 0)
#define ORV_T90H(i) ORV_ROT_DOWN(127, 64, i)
#define ORV_T90L(i) ORV_ROT_DOWN(63, 64, i)
#define ORV_T270L(i) ORV_ROT_UP(0, 126, 64, i)
#define ORV_T270H(i) ORV_ROT_UP(64, 126, 64, i)
#define ORV_T90H64(i) ORV_ROT_DOWN(63, 32, i)
#define ORV_T90L64(i) ORV_ROT_DOWN(31, 32, i)
#define ORV_T270L64(i) ORV_ROT_UP(0, 62, 32, i)
#define ORV_T270H64(i) ORV_ROT_UP(32, 62, 32, i)

ORVIK_API extern const uint16_t rotateOffsetsTab90H[64] = {ORV_ROT64(ORV_T90H)};
ORVIK_API extern const uint16_t rotateOffsetsTab90L[64] = {ORV_ROT64(ORV_T90L)};
ORVIK_API extern const uint16_t rotateOffsetsTab270L[64] = {ORV_ROT64(ORV_T270L)};
ORVIK_API extern const uint16_t rotateOffsetsTab270H[64] = {ORV_ROT64(ORV_T270H)};
ORVIK_API extern const uint16_t rotateOffsetsTab90H_64B[64] = {ORV_ROT64(ORV_T90H64)};
ORVIK_API extern const uint16_t rotateOffsetsTab90L_64B[64] = {ORV_ROT64(ORV_T90L64)};
ORVIK_API extern const uint16_t rotateOffsetsTab270L_64B[64] = {ORV_ROT64(ORV_T270L64)};
ORVIK_API extern const uint16_t rotateOffsetsTab270H_64B[64] = {ORV_ROT64(ORV_T270H64)};

ORVIK_API void rotateImageu8_90_wmu(uint8_t* out, uint32_t tileWidth, uint32_t dstStride, uint32_t vlen,
                                    uint32_t tail, const uint8_t* wmem) {
    rotateTile<1, true>(out, tileWidth, dstStride, vlen, tail, wmem);
}
ORVIK_API void rotateImageu8_270_wmu(uint8_t* out, uint32_t tileWidth, uint32_t dstStride, uint32_t vlen,
                                     uint32_t tail, const uint8_t* wmem) {
    rotateTile<1, false>(out, tileWidth, dstStride, vlen, tail, wmem);
}
ORVIK_API void rotateImageInterleavedu8_90_wmu(uint8_t* out, uint32_t tileWidth, uint32_t dstStride, uint32_t vlen,
                                               uint32_t tail, const uint8_t* wmem) {
    rotateTile<2, true>(out, tileWidth, dstStride, vlen, tail, wmem);
}
ORVIK_API void rotateImageInterleavedu8_270_wmu(uint8_t* out, uint32_t tileWidth, uint32_t dstStride,
                                                uint32_t vlen, uint32_t tail, const uint8_t* wmem) {
    rotateTile<2, false>(out, tileWidth, dstStride, vlen, tail, wmem);
}

ORVIK_API void rotateImageu8_wmu(uint8_t* out, uint32_t tileWidth, uint32_t dstStride, uint32_t vlen, uint32_t tail,
                                 const uint8_t* wmem, int32_t code) {
    if (code == 1) rotateTile<1, true>(out, tileWidth, dstStride, vlen, tail, wmem);
    if (code == 3) rotateTile<1, false>(out, tileWidth, dstStride, vlen, tail, wmem);
}

ORVIK_API void rotate90_wmuAlgn(const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride, uint32_t vlen) {
    rotateBlock<1, true>(src, srcStride, dst, dstStride, vlen);
}
ORVIK_API void rotate270_wmuAlgn(const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                 uint32_t vlen) {
    rotateBlock<1, false>(src, srcStride, dst, dstStride, vlen);
}
ORVIK_API void rotateIntlv90_wmuAlgn(const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                     uint32_t vlen) {
    rotateBlock<2, true>(src, srcStride, dst, dstStride, vlen);
}
ORVIK_API void rotateIntlv270_wmuAlgn(const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                      uint32_t vlen) {
    rotateBlock<2, false>(src, srcStride, dst, dstStride, vlen);
}

ORVIK_API int32_t orvRotateImageu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                   uint8_t* dst, uint32_t dstStride, int32_t degree) {
    static const char kName[] = "orvRotateImageu8";
    ORV_ROTATE_TRACE(kName, src, srcWidth, srcHeight, srcStride, dst, dstStride, degree);
    if (!checkRotate(kName, src, srcWidth, srcHeight, srcStride, dst, dstStride, degree, 1)) return ORV_BAD_ARGUMENT;
    if (degree == 2) {
        orvFlipu8(src, srcWidth, srcHeight, srcStride, dst, dstStride, ORV_FLIP_BOTH);
        return ORV_SUCCESS;
    }
    if (rotateDriver(src, srcWidth, srcHeight, srcStride, dst, dstStride, degree == 1, 1)) return ORV_SUCCESS;
    orvTransposeu8(src, srcWidth, srcHeight, srcStride, dst, dstStride);
    orvFlipu8(dst, srcHeight, srcWidth, dstStride, dst, dstStride, degree == 1 ? ORV_FLIP_HORIZ : ORV_FLIP_VERT);
    return ORV_SUCCESS;
}

ORVIK_API int32_t orvRotateImageInterleavedu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                              uint32_t srcStride, uint8_t* dst, uint32_t dstStride, int32_t degree) {
    static const char kName[] = "orvRotateImageInterleavedu8";
    ORV_ROTATE_TRACE(kName, src, srcWidth, srcHeight, srcStride, dst, dstStride, degree);
    if (!checkRotate(kName, src, srcWidth, srcHeight, srcStride, dst, dstStride, degree, 2)) return ORV_BAD_ARGUMENT;
    const auto* s16 = reinterpret_cast<const uint16_t*>(src);
    auto* d16 = reinterpret_cast<uint16_t*>(dst);
    if (degree == 2) {
        orvFlipu16(s16, srcWidth, srcHeight, srcStride, d16, dstStride, ORV_FLIP_BOTH);
        return ORV_SUCCESS;
    }
    if (rotateDriver(src, srcWidth, srcHeight, srcStride, dst, dstStride, degree == 1, 2)) return ORV_SUCCESS;
    const uint64_t bytes = uint64_t(dstStride) * srcWidth;
    if (bytes > UINT32_MAX) return ORV_OUT_OF_MEMORY;
    ScopedBlock tmp(uint32_t(bytes), 32);
    if (!tmp) return ORV_OUT_OF_MEMORY;
    auto* t16 = reinterpret_cast<uint16_t*>(tmp.get());
    orvTransposeu16(s16, srcWidth, srcHeight, srcStride, t16, dstStride);
    orvFlipu16(t16, srcHeight, srcWidth, dstStride, d16, dstStride, degree == 1 ? ORV_FLIP_HORIZ : ORV_FLIP_VERT);
    return ORV_SUCCESS;
}

}  // extern "C"
