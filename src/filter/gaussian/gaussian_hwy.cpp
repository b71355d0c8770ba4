// Gaussian row kernels, dispatched per CPU: the separable sums of the
// frame's row engine over the window's rows, and the exported WMU row
// kernels built on them.
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter/gaussian/gaussian_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "filter/gaussian/gaussian.h"
#include "orv_nbhd_rows-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {

template <size_t R>
constexpr const uint32_t* kTaps = R == 1 ? kGaussTaps3 : R == 2 ? kGaussTaps5 : kGaussTaps11;

template <size_t R, class In, class Acc, class Out>
HWY_INLINE void GaussianRow(const GaussRow& g, const uint8_t* const* rows, uint8_t* dst, uint32_t y) {
    SepStage<R, In, Acc, Out, kTaps<R>> st(g.finish, gaussShift(R), g.recip);
    if (g.renorm) st.Renormalise(g.width, g.height, y);
    const In* r[2 * R + 1];
    for (size_t k = 0; k < 2 * R + 1; ++k) r[k] = reinterpret_cast<const In*>(rows[k]);
    WindowRow(st, r, g.width, g.x0, g.x1, g.colEdge == Edge::Replicate, In(g.value), reinterpret_cast<Out*>(dst));
}

// 3x3 and 5x5 sums fit 16 bits (at most 255 x 256), 11x11 sums 32. The
// frame rows of a renormalising filter divide in 32-bit lanes.
void RowU8(const GaussRow& g, const uint8_t* const* rows, uint8_t* dst, uint32_t y) {
    const bool raw = g.finish == SepFinish::Raw;
    const bool divide = g.renorm && nearEdge(y, g.radius, g.height);
    switch (g.radius) {
    case 1:
        if (raw) GaussianRow<1, uint8_t, uint16_t, uint16_t>(g, rows, dst, y);
        else if (divide) GaussianRow<1, uint8_t, uint32_t, uint8_t>(g, rows, dst, y);
        else GaussianRow<1, uint8_t, uint16_t, uint8_t>(g, rows, dst, y);
        return;
    case 2:
        if (raw) GaussianRow<2, uint8_t, uint16_t, uint16_t>(g, rows, dst, y);
        else if (divide) GaussianRow<2, uint8_t, uint32_t, uint8_t>(g, rows, dst, y);
        else GaussianRow<2, uint8_t, uint16_t, uint8_t>(g, rows, dst, y);
        return;
    default:
        GaussianRow<5, uint8_t, uint32_t, uint8_t>(g, rows, dst, y);
        return;
    }
}

void RowS16(const GaussRow& g, const uint8_t* const* rows, uint8_t* dst, uint32_t y) {
    GaussianRow<2, int16_t, uint32_t, int16_t>(g, rows, dst, y);
}

void RowS32(const GaussRow& g, const uint8_t* const* rows, uint8_t* dst, uint32_t y) {
    GaussianRow<2, int32_t, uint32_t, int32_t>(g, rows, dst, y);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(RowU8);
HWY_EXPORT(RowS16);
HWY_EXPORT(RowS32);

void gaussianRowU8(const GaussRow& g, const uint8_t* const* rows, uint8_t* dst, uint32_t y) {
    HWY_DYNAMIC_DISPATCH(RowU8)(g, rows, dst, y);
}
void gaussianRowS16(const GaussRow& g, const uint8_t* const* rows, uint8_t* dst, uint32_t y) {
    HWY_DYNAMIC_DISPATCH(RowS16)(g, rows, dst, y);
}
void gaussianRowS32(const GaussRow& g, const uint8_t* const* rows, uint8_t* dst, uint32_t y) {
    HWY_DYNAMIC_DISPATCH(RowS32)(g, rows, dst, y);
}

NbhdRowFn gaussianRowFn(uint32_t elemBytes) {
    switch (elemBytes) {
    case 1:
        return [](const void* ctx, const uint8_t* const* rows, uint8_t* dst, uint32_t y) {
            gaussianRowU8(*static_cast<const GaussRow*>(ctx), rows, dst, y);
        };
    case 2:
        return [](const void* ctx, const uint8_t* const* rows, uint8_t* dst, uint32_t y) {
            gaussianRowS16(*static_cast<const GaussRow*>(ctx), rows, dst, y);
        };
    default:
        return [](const void* ctx, const uint8_t* const* rows, uint8_t* dst, uint32_t y) {
            gaussianRowS32(*static_cast<const GaussRow*>(ctx), rows, dst, y);
        };
    }
}

namespace {

// Row srcRow + k * stride.
inline const uint8_t* rowBy(const uint8_t* srcRow, uint32_t stride, int k) {
    return k < 0 ? srcRow - size_t(-k) * stride : srcRow + size_t(k) * stride;
}

// A 3x3 frame row: the row beyond is srcRow repeated (mode 2) or the value.
void gaussian3x3EdgeRow(const uint8_t* srcRow, uint32_t width, uint32_t srcStride, uint8_t* dstRow, uint32_t value,
                        uint32_t mode, bool top) {
    GaussRow g;
    g.width = width;
    g.x1 = width;
    g.colEdge = mode == 2 ? Edge::Replicate : Edge::Constant;
    g.value = uint8_t(value);
    const uint8_t* beyond = mode == 2 ? srcRow : nullptr;
    const uint8_t* rows[3] = {top ? beyond : rowBy(srcRow, srcStride, -1), srcRow,
                              top ? rowBy(srcRow, srcStride, 1) : beyond};
    gaussianRowU8(g, rows, dstRow, 0);
}

// The 5x5 frame rows: row 0 or height-1 (which 1) or row 1 or height-2
// (which 2) from srcRow, rows outside the image 0.
void gaussian5x5FrameRow(const uint8_t* srcRow, uint32_t srcStride, uint32_t width, uint8_t* dstRow, uint32_t which,
                         bool top, GaussRow& g) {
    g.radius = 2;
    g.width = width;
    const uint8_t* rows[5];
    const int outside = which == 1 ? 2 : 1;
    for (int k = 0; k < 5; ++k) {
        const bool beyond = top ? k < outside : k >= 5 - outside;
        rows[k] = beyond ? nullptr : rowBy(srcRow, srcStride, k - 2);
    }
    gaussianRowU8(g, rows, dstRow, 0);
}

void gaussian5x5PerfRow(const uint8_t* srcRow, uint32_t srcStride, uint32_t width, uint8_t* dstRow, uint32_t which,
                        bool top) {
    if (width < 5) return;
    GaussRow g;
    g.x0 = 2;
    g.x1 = width - 2;
    g.finish = SepFinish::Recip;
    g.recip = which == 1 ? 372 : 273;
    gaussian5x5FrameRow(srcRow, srcStride, width, dstRow, which, top, g);
}

void gaussian5x5RawRow(const uint8_t* srcRow, uint32_t srcStride, uint32_t width, uint16_t* dstRow, uint32_t which,
                       bool top) {
    GaussRow g;
    g.x1 = width;
    g.finish = SepFinish::Raw;
    gaussian5x5FrameRow(srcRow, srcStride, width, reinterpret_cast<uint8_t*>(dstRow), which, top, g);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void gaussian3x3PerRow_WMU(const uint8_t* srcRow, uint32_t width, uint32_t srcStride, uint8_t* dstRow,
                                     uint32_t) {
    GaussRow g;
    g.width = width;
    g.x1 = width;
    g.colEdge = Edge::Replicate;
    const uint8_t* rows[3] = {rowBy(srcRow, srcStride, -1), srcRow, rowBy(srcRow, srcStride, 1)};
    gaussianRowU8(g, rows, dstRow, 0);
}

ORVIK_API void gaussian3x3TopRow_WMU(const uint8_t* srcRow, uint32_t width, uint32_t srcStride, uint8_t* dstRow,
                                     uint32_t, uint32_t value, uint32_t mode) {
    gaussian3x3EdgeRow(srcRow, width, srcStride, dstRow, value, mode, true);
}

ORVIK_API void gaussian3x3BottomRow_WMU(const uint8_t* srcRow, uint32_t width, uint32_t srcStride, uint8_t* dstRow,
                                        uint32_t, uint32_t value, uint32_t mode) {
    gaussian3x3EdgeRow(srcRow, width, srcStride, dstRow, value, mode, false);
}

ORVIK_API void Gaussian5x5u8PerRow_wmu(const uint8_t* srcRow, uint32_t srcStride, uint32_t width, uint8_t* dstRow,
                                       uint32_t, uint32_t) {
    if (width < 5) return;
    GaussRow g;
    g.radius = 2;
    g.width = width;
    g.x0 = 2;
    g.x1 = width - 2;
    const uint8_t* rows[5];
    for (int k = 0; k < 5; ++k) rows[k] = rowBy(srcRow, srcStride, k - 2);
    gaussianRowU8(g, rows, dstRow, 0);
}

ORVIK_API void Gaussian5x5u8TopRowPerf_wmu(const uint8_t* srcRow, uint32_t srcStride, uint32_t width,
                                           uint8_t* dstRow, uint32_t, uint32_t, uint32_t which) {
    gaussian5x5PerfRow(srcRow, srcStride, width, dstRow, which, true);
}

ORVIK_API void Gaussian5x5u8BottomRowPerf_wmu(const uint8_t* srcRow, uint32_t srcStride, uint32_t width,
                                              uint8_t* dstRow, uint32_t, uint32_t, uint32_t which) {
    gaussian5x5PerfRow(srcRow, srcStride, width, dstRow, which, false);
}

ORVIK_API void Gaussian5x5u8TopRow_wmu(const uint8_t* srcRow, uint32_t srcStride, uint32_t width, uint16_t* dstRow,
                                       uint32_t, uint32_t, uint32_t which) {
    gaussian5x5RawRow(srcRow, srcStride, width, dstRow, which, true);
}

ORVIK_API void Gaussian5x5u8BottomRow_wmu(const uint8_t* srcRow, uint32_t srcStride, uint32_t width,
                                          uint16_t* dstRow, uint32_t, uint32_t, uint32_t which) {
    gaussian5x5RawRow(srcRow, srcStride, width, dstRow, which, false);
}

}  // extern "C"
#endif  // HWY_ONCE
