// The fixed-point Lucas-Kanade tracker: 16.16 positions, Q16 patches and
// derivatives, 64-bit sums and divisions; its scalar-unit kernels, the
// level copies it reads and the position conversions of its entries.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "features/lkflow/lkflow.h"
#include "features/lkflow/lkflow_core.h"
#include "features/lkflow/lkflow_level.h"
#include "orv_check.h"
#include "orv_log.h"
#include "orv_mem.h"

ORV_LOG_FILE("orvikTrackZ");

namespace orv {
namespace {

inline int32_t sat32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
inline int32_t rnd16(int64_t a) { return sat32((a + 32768) >> 16); }
inline int32_t wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
inline int32_t clampIterations(int32_t m) { return m < 1 ? 1 : m > 100 ? 100 : m; }

// The level's pixel (x, y), coordinates clamped to the level.
struct Clamped {
    const uint8_t* p;
    int32_t w, h;
    uint32_t stride;
    uint32_t operator()(int64_t x, int64_t y) const {
        return p[size_t(std::clamp<int64_t>(y, 0, h - 1)) * stride + size_t(std::clamp<int64_t>(x, 0, w - 1))];
    }
};
// The same without clamping, for blocks inside the level.
struct Direct {
    const uint8_t* p;
    uint32_t stride;
    uint32_t operator()(int64_t x, int64_t y) const { return p[size_t(y) * stride + size_t(x)]; }
};

template <class Px>
void sampleQ16(const Px& px, int32_t* dst, int32_t n, int64_t ix, int64_t iy, uint32_t fx, uint32_t fy) {
    // The weights are halved here and the products doubled later, which drops the low bit of an
    // odd fraction: fx = 32769 gives 16383 and 16384, so with fy = 0 a flat 255 becomes 255 *
    // 65534, not 255 * 65536. The vector form does the same, and the two must stay equal.
    const int64_t wx1 = int64_t((65536 - fx) >> 1), wx2 = int64_t(fx >> 1);
    const int64_t wy1 = int64_t((65536 - fy) >> 1), wy2 = int64_t(fy >> 1);
    for (int32_t r = 0; r < n; ++r) {
        int32_t* out = dst + size_t(r) * (n + 1);
        const int64_t y = iy + r;
        for (int32_t c = 0; c < n; ++c) {
            const int64_t x = ix + c;
            // A zero fraction reads no neighbour on its axis. With fx = 0 the weights of fy are
            // not halved, so an odd fy keeps its low bit.
            if (fx == 0 && fy == 0) {
                out[c] = int32_t(px(x, y) << 16);
            } else if (fx == 0) {
                out[c] = int32_t((65536 - fy) * px(x, y) + fy * px(x, y + 1));
            } else {
                const int64_t h0 = 2 * (wx1 * px(x, y) + wx2 * px(x + 1, y));
                if (fy == 0) {
                    out[c] = int32_t(h0);
                } else {
                    const int64_t h1 = 2 * (wx1 * px(x, y + 1) + wx2 * px(x + 1, y + 1));
                    // Each product has 32 fraction bits and needs 64-bit arithmetic. The two are
                    // rounded separately before the addition; rounding their sum once could change
                    // the last bit and part from the vector form.
                    out[c] = wrap32(int64_t(rnd16(2 * h0 * wy1)) + rnd16(2 * h1 * wy2));
                }
            }
        }
    }
}

// bx, by (and Gxx, Gxy, Gyy when `all`) over h rows of w values.
void fixedSums(const int32_t* I, const int32_t* J, const int32_t* Ix, const int32_t* Iy, uint32_t w, uint32_t h,
               uint32_t strideI, uint32_t strideO, bool all, int32_t* res) {
    // 64-bit sums, modulo 2^64 for inputs no patch holds.
    uint64_t s[5] = {0, 0, 0, 0, 0};
    for (uint32_t r = 0; r < h; ++r) {
        const int32_t* a = I + size_t(r) * strideI;
        const int32_t* b = J + size_t(r) * strideO;
        const int32_t* gx = Ix + size_t(r) * strideO;
        const int32_t* gy = Iy + size_t(r) * strideO;
        for (uint32_t c = 0; c < w; ++c) {
            const int64_t d = int32_t(uint32_t(a[c]) - uint32_t(b[c]));
            s[0] += uint64_t(d * gx[c]);
            s[1] += uint64_t(d * gy[c]);
            if (all) {
                s[2] += uint64_t(int64_t(gx[c]) * gx[c]);
                s[3] += uint64_t(int64_t(gx[c]) * gy[c]);
                s[4] += uint64_t(int64_t(gy[c]) * gy[c]);
            }
        }
    }
    // Products of two 16.16 values have 32 fraction bits, and dropping 24 leaves 8: one pixel with
    // d = gx = 65536 adds 2^32 and gives 256, which is 1.0. Without all, entries 2 to 4 must stay
    // untouched, because lkTrackCore reuses them while the window part is unchanged.
    for (int k = 0; k < (all ? 5 : 2); ++k) res[k] = wrap32(int64_t(s[k] + (uint64_t(1) << 23)) >> 24);
}

}  // namespace

// ---- conversions, thresholds, windows ----

int32_t lkToFixed(float v) {
    const float y = v * 65536.0f;
    // Widened to double first, as a large float could not hold the added half. The final cast
    // truncates, so halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    const double z = y >= 0 ? double(y) + 0.5 : double(y) - 0.5;
    if (!(z == z)) return INT32_MIN;  // NaN: far outside every level
    if (z >= 2147483647.0) return INT32_MAX;
    if (z <= -2147483648.0) return INT32_MIN;
    return int32_t(z);
}

// lkTrackCore leaves a level when the squared step, with 32 fraction bits, is below threshold, or
// after cap passes. Criterion 0 ignores maxEpsilon, 1 ignores maxIterations, and other values use
// both.
LkStop lkFixedStop(int32_t termCriteria, int32_t maxIterations, float maxEpsilon) {
    LkStop s;
    if (termCriteria == 0) {
        s.threshold = 3865471;  // 0.0009 px^2 in Q32, rounded up
        s.cap = clampIterations(maxIterations);
        return s;
    }
    // An epsilon of 0 gives a threshold of 1, which only a zero step is below. Above 10 the
    // threshold is 0, so the step length never ends the loop.
    const float e = maxEpsilon > 0 ? maxEpsilon : 0.f;  // NaN: 0
    // The threshold is kept in 64 bits: every epsilon up to 10 px^2 is its own.
    s.threshold = e > 10.f ? 0 : int64_t(std::fma(e, 4294967296.0f, 1.0f));
    s.cap = termCriteria == 1 ? 30 : clampIterations(maxIterations);
    return s;
}

// Gives the part of the window on the level as half-open ranges, where column c is pixel (x >> 16)
// - hw + c. With hw = 3 and width 100, pixel 1 gives 2 to 7 and pixel 98 gives 0 to 5. A window
// off the level gives an end at or before its start, which callers must test.
void intersectWindow(int32_t x, int32_t y, int32_t hw, int32_t hh, int32_t levelWidth, int32_t levelHeight,
                     int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
    const int64_t fx = x >> 16, fy = y >> 16;
    *x0 = int32_t(std::max<int64_t>(hw - fx, 0));
    *y0 = int32_t(std::max<int64_t>(hh - fy, 0));
    *x1 = int32_t(std::max<int64_t>(std::min<int64_t>(2 * int64_t(hw) + 1, int64_t(levelWidth) - fx + hw), -1));
    *y1 = int32_t(std::max<int64_t>(std::min<int64_t>(2 * int64_t(hh) + 1, int64_t(levelHeight) - fy + hh), -1));
}

// ---- level copies ----

bool Alignbuf_v2(const orvPyrLevel_v2* src, orvPyrLevel_v2* aligned, int32_t levels) {
    for (int32_t i = 0; i < levels; ++i) {
        aligned[i] = src[i];
        // These levels keep the caller's own pointer. A stride of 0 passes here too and still
        // stands for the width.
        if (!src[i].ptr || src[i].stride % 8 == 0) continue;
        const uint64_t stride = (uint64_t(src[i].width) + 7) / 8 * 8;
        const uint64_t bytes = stride * src[i].height;
        void* copy = bytes && bytes <= UINT32_MAX ? _memAlign(uint32_t(bytes), 8) : nullptr;
        if (!copy) {
            aligned[i].ptr = nullptr;  // not a copy: Deletebuf_v2 leaves it
            Deletebuf_v2(src, aligned, i);
            return false;
        }
        auto* d = static_cast<uint8_t*>(copy);
        for (uint32_t y = 0; y < src[i].height; ++y)
            std::memcpy(d + size_t(y) * stride, src[i].ptr + size_t(y) * src[i].stride, src[i].width);
        aligned[i] = {d, src[i].width, src[i].height, uint32_t(stride)};
    }
    return true;
}

// A copy is known by a pointer that differs from the source's, so src must still hold the pointers
// Alignbuf_v2 saw. Freed entries become null, and a second call skips them.
void Deletebuf_v2(const orvPyrLevel_v2* src, orvPyrLevel_v2* aligned, int32_t levels) {
    ORV_CHECK(src && aligned, "Deletebuf_v2");
    // Every level copied, level 0 included: a copy is a pointer of its own.
    for (int32_t i = levels - 1; i >= 0; --i)
        if (aligned[i].ptr && aligned[i].ptr != src[i].ptr) {
            _memAlignFree(aligned[i].ptr);
            aligned[i].ptr = nullptr;
        }
}

// ---- the tracker ----

namespace {
// The Q16 kernels, for 7 x 7 and 9 x 9 windows.
template <uint32_t WinW>
struct FixedKernels {
    using T = int32_t;
    // getRectSubPix_asm writes n values in rows of n + 1. The first patch has a border pixel on
    // each side, so a 7-wide window has rows of 10 there and 8 elsewhere.
    static constexpr uint32_t kRowP = WinW + 3, kRowO = WinW + 1;
    void sample(const LkLevel& L, int32_t* dst, int32_t W, int32_t H, int32_t cx, int32_t cy) const {
        getRectSubPix_asm(L.ptr, dst, uint32_t(L.width), uint32_t(L.height), uint32_t(W), uint32_t(H), cx, cy,
                          L.stride);
    }
    void derivatives(const int32_t* P, int32_t* Ix, int32_t* Iy, int32_t winW, int32_t) const {
        calcIxIy_asm(P, Ix, Iy, uint32_t(winW));
    }
    void sums(const int32_t* I, const int32_t* J, const int32_t* Ix, const int32_t* Iy, uint32_t w, uint32_t h,
              bool all, int32_t* g) const {
        fixedSums(I, J, Ix, Iy, w, h, kRowP, kRowO, all, g);
    }
};
}  // namespace

// Must cover the layout trackLK_feature checks: two tables, winH + 2 rows of the first patch and
// three buffers of winH rows. An even height counts as the next odd one, 8 as 9.
size_t lkFixedWorkBytes(int32_t windowWidth, int32_t windowHeight, int32_t levels) {
    const size_t winH = 2 * size_t(std::max(windowHeight, 0) >> 1) + 1;
    return size_t(std::max(levels, 0)) * 2 * sizeof(LkLevel) +
           sizeof(int32_t) * ((winH + 2) * lkS16(windowWidth) + 3 * winH * lkS17(windowWidth));
}

// On entry out holds the starting positions, on return the tracked ones. Declined arguments leave
// out and status unchanged. With zero levels the starts come back as they are, with status 1.
void trackLK_feature(const uint8_t* levelZero1, const uint8_t* levelZero2, const orvPyrLevel_v2* records1,
                     const orvPyrLevel_v2* records2, const int32_t* in, int32_t* out, int32_t* status, int32_t count,
                     int32_t hw, int32_t hh, int32_t maxIterations, int32_t nPyramidLevels, void* work,
                     size_t workBytes, uint32_t s16, uint32_t s17, int32_t termCriteria, float maxEpsilon) {
    if (!work || !records1 || !records2 || !in || !out || !status || !levelZero1 || !levelZero2 || count <= 0 ||
        hh <= 1 || hw <= 1 || nPyramidLevels < 0)
        return;
    const int32_t winW = 2 * hw + 1, winH = 2 * hh + 1;
    // The kernels take square 7x7 and 9x9 windows with their row lengths.
    if (hw != hh || (winW != 7 && winW != 9) || s16 != uint32_t(winW + 3) || s17 != uint32_t(winW + 1)) return;
    const int32_t L = nPyramidLevels;
    const size_t need = size_t(L) * 2 * sizeof(LkLevel) + sizeof(int32_t) * ((winH + 2) * s16 + 3 * winH * s17);
    if (workBytes < need) return;
    // The tables come first because their pointers need the stricter alignment; work itself must
    // be aligned for LkLevel.
    auto* t1 = static_cast<LkLevel*>(work);
    LkLevel* t2 = t1 + L;
    auto* P = reinterpret_cast<int32_t*>(t2 + L);
    int32_t* J = P + size_t(winH + 2) * s16;
    int32_t* Ix = J + size_t(winH) * s17;
    int32_t* Iy = Ix + size_t(winH) * s17;
    lkLevelTable(levelZero1, records1, L, t1);
    lkLevelTable(levelZero2, records2, L, t2);
    // Must precede the core, which skips features whose status is 0 and never sets one back to 1.
    for (int32_t i = 0; i < count; ++i) status[i] = 1;
    const LkStop stop = lkFixedStop(termCriteria, maxIterations, maxEpsilon);
    if (winW == 7)
        lkTrackCore(FixedKernels<7>{}, t1, t2, in, out, status, count, hw, hh, L, stop, P, J, Ix, Iy);
    else
        lkTrackCore(FixedKernels<9>{}, t1, t2, in, out, status, count, hw, hh, L, stop, P, J, Ix, Iy);
}

}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void getRectSubPix_asm(const uint8_t* level, int32_t* dst, uint32_t levelWidth, uint32_t levelHeight,
                                 uint32_t patchWidth, uint32_t patchHeight, int32_t centreX, int32_t centreY,
                                 uint32_t levelStride) {
    (void)patchWidth;  // square patches: the height gives the size
    const int32_t n = int32_t(patchHeight);
    if ((n != 7 && n != 9 && n != 11) || !level || !levelWidth || !levelHeight) return;
    // From the centre to the top-left pixel: for n = 7 and a centre of 10.5, 688128 - 196608 =
    // 491520, so ix is 7 and fx 32768.
    const int64_t tx = int64_t(centreX) - int64_t((n - 1) / 2) * 65536;
    const int64_t ty = int64_t(centreY) - int64_t((n - 1) / 2) * 65536;
    const int64_t ix = tx >> 16, iy = ty >> 16;
    const uint32_t fx = uint32_t(tx & 0xffff), fy = uint32_t(ty & 0xffff);
    const int32_t w = int32_t(std::min<uint32_t>(levelWidth, INT32_MAX));
    const int32_t h = int32_t(std::min<uint32_t>(levelHeight, INT32_MAX));
    const uint32_t stride = levelStride ? levelStride : levelWidth;
    // Interpolation can read column ix + n and row iy + n, hence the strict comparisons. Blocks
    // that fail them repeat the level's edge pixels.
    if (ix >= 0 && iy >= 0 && ix + n < w && iy + n < h) {
        if (!lkSampleQ16Vector(level + size_t(iy) * stride + size_t(ix), stride, dst, n, fx, fy))
            sampleQ16(Direct{level, stride}, dst, n, ix, iy, fx, fy);
    } else
        sampleQ16(Clamped{level, w, h, stride}, dst, n, ix, iy, fx, fy);
}

// Separable derivative with weights 3, 10 and 3 over 32, written as 6144 and 20480 over 65536. A
// ramp rising by 65536 per pixel has hd = 131072 and gives 24576 + 40960 = 65536, its slope per
// pixel. The patch needs winW + 2 rows and columns.
ORVIK_API void calcIxIy_asm(const int32_t* patch, int32_t* Ix, int32_t* Iy, uint32_t winW) {
    if (winW != 7 && winW != 9) return;
    const uint32_t sp = winW + 3, so = winW + 1, rows = winW + 2;
    int32_t hd[11][11], hs[11][11];  // per patch row, columns 1 .. winW
    for (uint32_t r = 0; r < rows; ++r) {
        const int32_t* p = patch + size_t(r) * sp;
        for (uint32_t k = 1; k <= winW; ++k) {
            hd[r][k] = wrap32(int64_t(p[k + 1]) - p[k - 1]);
            hs[r][k] = wrap32(int64_t(rnd16((int64_t(p[k - 1]) + p[k + 1]) * 6144)) + rnd16(int64_t(p[k]) * 20480));
        }
    }
    // Ix smooths the differences of three rows, while Iy subtracts rows already smoothed and
    // rounded. Changing that order could change the low bits.
    for (uint32_t r = 1; r <= winW; ++r)
        for (uint32_t k = 1; k <= winW; ++k) {
            Ix[size_t(r - 1) * so + k - 1] =
                wrap32(int64_t(rnd16((int64_t(hd[r - 1][k]) + hd[r + 1][k]) * 6144)) + rnd16(int64_t(hd[r][k]) * 20480));
            Iy[size_t(r - 1) * so + k - 1] = wrap32(int64_t(hs[r + 1][k]) - hs[r - 1][k]);
        }
}

// wm1 and hm1 are one less than the width and height. The five results overwrite the start of J,
// so they stay in res until the sums have read all of J.
ORVIK_API void calcbxbyGxGy_asm(const int32_t* I, int32_t* J, const int32_t* Ix, const int32_t* Iy, uint32_t wm1,
                                uint32_t hm1, uint32_t strideI, uint32_t strideO) {
    int32_t res[5];
    fixedSums(I, J, Ix, Iy, wm1 + 1, hm1 + 1, strideI, strideO, true, res);
    std::memcpy(J, res, sizeof res);
}

ORVIK_API void calcbxby_asm(const int32_t* I, int32_t* J, const int32_t* Ix, const int32_t* Iy, uint32_t wm1,
                            uint32_t hm1, uint32_t strideI, uint32_t strideO) {
    int32_t res[2];
    fixedSums(I, J, Ix, Iy, wm1 + 1, hm1 + 1, strideI, strideO, false, res);
    std::memcpy(J, res, sizeof res);
}

}  // extern "C"
