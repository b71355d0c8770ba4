// Rotation tile kernels, dispatched per CPU: blocks of 16 tile rows by 16
// bytes transposed in registers by four perfect shuffles (three for 2-byte
// pixels), the tile rows taken bottom-up for 90 degrees and the block's
// output rows bottom-up for 270.
#include <cstddef>
#include <cstdint>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "resample/rotate/rotate_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "resample/rotate/rotate.h"
#include "orv_transpose-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR

template <class T>
void TileT(uint8_t* out, uint32_t tileWidth, uint32_t dstStride, uint32_t vlen, uint32_t tail, const uint8_t* wmem,
           bool clockwise) {
    const hn::Full128<T> d;
    constexpr size_t K = 16 / sizeof(T);
    const uint8_t* tile = wmem + kGatherBytes;
    const uint32_t rows = (tail ? tail : vlen * sizeof(T)) / sizeof(T);
    const uint32_t cols = tileWidth / sizeof(T);
    for (uint32_t rb = 0; rb < rows; rb += K) {
        const uint32_t n = rows - rb < K ? rows - rb : uint32_t(K);
        for (uint32_t cb = 0; cb < cols; cb += K) {
            hn::Vec<decltype(d)> v[K];
            for (size_t k = 0; k < K; ++k) {
                // Tile rows beyond a short tile exist in WMEM; their lanes are dropped.
                const uint32_t r = rb + uint32_t(k) < vlen ? rb + uint32_t(k) : vlen - 1;
                const uint32_t tileRow = clockwise ? vlen - 1 - r : r;
                v[k] = hn::LoadU(d, reinterpret_cast<const T*>(tile + size_t(tileRow) * kTilePitch) + cb);
            }
            TransposeBlocks(d, v);
            for (size_t j = 0; j < K; ++j) {
                const uint32_t outRow = clockwise ? cb + uint32_t(j) : cols - 1 - cb - uint32_t(j);
                uint8_t* o = out + size_t(outRow) * dstStride + size_t(rb) * sizeof(T);
                if (n == K) {
                    hn::StoreU(v[j], d, reinterpret_cast<T*>(o));
                } else {
                    HWY_ALIGN T buf[K];
                    hn::Store(v[j], d, buf);
                    std::memcpy(o, buf, n * sizeof(T));
                }
            }
        }
    }
}

bool Tile(uint8_t* out, uint32_t tileWidth, uint32_t dstStride, uint32_t vlen, uint32_t tail, const uint8_t* wmem,
          uint32_t bpp, bool clockwise) {
    if (bpp == 2)
        TileT<uint16_t>(out, tileWidth, dstStride, vlen, tail, wmem, clockwise);
    else
        TileT<uint8_t>(out, tileWidth, dstStride, vlen, tail, wmem, clockwise);
    return true;
}

#else

bool Tile(uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t*, uint32_t, bool) { return false; }

#endif

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {

HWY_EXPORT(Tile);

bool rotateTileVec(uint8_t* out, uint32_t tileWidth, uint32_t dstStride, uint32_t vlen, uint32_t tail,
                   const uint8_t* wmem, uint32_t bpp, bool clockwise) {
    // Whole 16-byte blocks of the tile's width (64 or 128 bytes).
    if (tileWidth % 16 || vlen % 16) return false;
    return HWY_DYNAMIC_DISPATCH(Tile)(out, tileWidth, dstStride, vlen, tail, wmem, bpp, clockwise);
}

}  // namespace orv
#endif  // HWY_ONCE
