// Image moments: entries, checks and the band plan. A region is summed in
// bands of 32 rows, each band's tiles from the left into the band's own
// sums; the bands' sums are then added in band order. Bands go to the pool's
// workers when the region is taller than one band; the order of the additions
// is the same whoever computes a band.
#include <algorithm>
#include <cstring>

#include "features/moments/moments.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_log.h"

ORV_LOG_FILE("orvikMeanShiftZ");

namespace orv::moments {
namespace {

// Bands whose sums one run of the pool keeps (on the caller's stack).
constexpr uint32_t kBandsPerRun = 256;
// Regions of fewer pixels run on the caller's thread: a hand-off to the pool
// costs more than their bands (a mean-shift window takes its moments every
// step).
constexpr uint64_t kPoolPixels = 1 << 16;

enum class Tiles : uint8_t { Plain, Kernel };

template <class T>
struct Region {
    const T* src;
    uint32_t width, height, stride;
    bool binary;
    Tiles tiles;
};

template <class T>
void tileOf(const Region<T>& r, const T* p, uint32_t tw, uint32_t th, float* t) {
    if constexpr (std::is_same_v<T, uint8_t>) {
        if (r.tiles == Tiles::Kernel)  // the vector tile takes any width and gives the plain tile's bits
            tileU8Vector(p, tw, th, r.stride, t, kTables.sq16, kTables.cu16, kTables.k16);
        else
            tileU8(p, tw, th, r.stride, t, kTables.sq16, kTables.cu16, kTables.k16);
    } else if constexpr (std::is_same_v<T, int32_t>) {
        tileS32(p, tw, th, r.stride, t, kTables.sq32, kTables.cu32);
    } else if (r.tiles == Tiles::Kernel) {
        tileF32Vector(p, tw, th, r.stride, t, kTables.sqf, kTables.cuf);
    } else {
        tileF32(p, tw, th, r.stride, t, kTables.sqf, kTables.cuf);
    }
}

// The ten sums of band b (rows 32 b ..), its tiles from the left, into acc
// (cleared first).
template <class T>
void bandSums(const Region<T>& r, uint32_t b, float* acc) {
    std::fill(acc, acc + 10, 0.f);
    const uint32_t y0 = b * kTile, th = std::min(kTile, r.height - y0);
    const auto* row = reinterpret_cast<const uint8_t*>(r.src) + size_t(y0) * r.stride;
    float t[10];
    for (uint32_t x0 = 0; x0 < r.width; x0 += kTile) {
        const uint32_t tw = std::min(kTile, r.width - x0);
        tileOf(r, reinterpret_cast<const T*>(row + size_t(x0) * sizeof(T)), tw, th, t);
        addShifted(acc, t, x0, y0, r.binary);
    }
}

template <class T>
void regionMoments(const Region<T>& r, orvMoments* out, bool pool) {
    orvMoments m{};
    float* sums = &m.m00;
    const uint32_t bands = uint32_t((uint64_t(r.height) + kTile - 1) / kTile);
    float acc[kBandsPerRun][10];
    for (uint32_t first = 0; first < bands; first += kBandsPerRun) {
        const uint32_t n = std::min(kBandsPerRun, bands - first);
        if (pool && r.height > kTile && uint64_t(r.width) * r.height >= kPoolPixels) {
            runBands(BandPlan::pool(kOrvLogFile, n, 1), [&](const Band& b) {
                for (uint32_t i = b.first; i < b.first + b.count; ++i) bandSums(r, first + i, acc[i]);
            });
        } else {
            for (uint32_t i = 0; i < n; ++i) bandSums(r, first + i, acc[i]);
        }
        for (uint32_t i = 0; i < n; ++i)
            for (int f = 0; f < 10; ++f) sums[f] += acc[i][f];
    }
    finish(&m);
    *out = m;
}

template <class T>
void entry(const char* name, const T* src, uint32_t width, uint32_t height, uint32_t stride, orvMoments* moments,
           uint8_t binary) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, moments=%p, binary=%d", name,
               static_cast<const void*>(src), (int)width, (int)height, (int)stride, static_cast<void*>(moments),
               (int)binary);
    ORV_CHECK(src != nullptr, name);
    ORV_CHECK(moments != nullptr, name);
    const uint64_t rowBytes = uint64_t(width) * sizeof(T);
    if (stride == 0) stride = rowBytes > UINT32_MAX ? 0 : uint32_t(rowBytes);
    ORV_CHECK(rowBytes <= stride, name);
    stride -= stride % sizeof(T);  // rows step by whole elements
    // Rows at any address take the vector tiles and the pool: they give the
    // caller's-thread form's bits.
    regionMoments(Region<T>{src, width, height, stride, binary != 0, Tiles::Kernel}, moments, true);
}

}  // namespace
}  // namespace orv::moments

using namespace orv::moments;

extern "C" {

ORVIK_API void orvImageMomentsu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                 orvMoments* moments, uint8_t binary) {
    entry("orvImageMomentsu8", src, srcWidth, srcHeight, srcStride, moments, binary);
}
ORVIK_API void orvImageMomentss32(const int32_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  orvMoments* moments, uint8_t binary) {
    entry("orvImageMomentss32", src, srcWidth, srcHeight, srcStride, moments, binary);
}
ORVIK_API void orvImageMomentsf32(const float* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  orvMoments* moments, uint8_t binary) {
    entry("orvImageMomentsf32", src, srcWidth, srcHeight, srcStride, moments, binary);
}
ORVIK_API void orvImageMomentsu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  orvMoments* moments, uint8_t binary) {
    regionMoments(Region<uint8_t>{src, srcWidth, srcHeight, srcStride, binary != 0, Tiles::Plain}, moments, false);
}

ORVIK_API void MomentsInTileu8Z_asm(const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride,
                                    float* out, const uint16_t* squares, const uint16_t* cubes,
                                    const uint16_t* identity) {
    tileU8Vector(src, width, height, stride, out, squares, cubes, identity);
}
ORVIK_API void MomentsInTiles32Z_asm(const int32_t* src, uint32_t width, uint32_t height, uint32_t stride,
                                     float* out, const uint32_t* squares, const uint32_t* cubes) {
    tileS32(src, width, height, stride, out, squares, cubes);
}
ORVIK_API void MomentsInTilef32Z_asm(const float* src, uint32_t width, uint32_t height, uint32_t stride, float* out,
                                     const float* squares, const float* cubes) {
    tileF32Vector(src, width, height, stride, out, squares, cubes);
}

}  // extern "C"
