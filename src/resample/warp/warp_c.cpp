// Warps: the row kernels of the scalar unit and the C forms.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "resample/warp/warp.h"

// Resamples 8-bit images in scalar code: each destination pixel gets a source position from a
// matrix or from start and step values, and becomes a nearest, bilinear or bicubic sample, or a
// fill value where the position is tested and lies outside. The perspective kernels pass through
// perspKernelRows, which prepares groups of row starts and offers them to the vector rows before
// the scalar ones. The perspective C forms instead walk pixels through floatRows, and the clipped
// affine path finds one inside run per row. The parameter block P carries state from one kernel
// call to the next, so bands that share a P must run from top to bottom.
ORV_LOG_FILE("orvikWarpZ");

namespace orv {
namespace {

// ---------------------------------------------------------------------------
// Perspective row kernels: positions in single precision, 16.16 sampling.

enum class PSample { Bilinear, Bilinear3, TwoPlanes, Nearest };

// One band of work. The dst pointers stand at the band's first row, so destination rows count from
// 0 here, while the src pointers stand at the top of the image. Both planes share one set of sizes
// and may differ just in their strides. The second plane's pointers may be null when one plane is
// sampled.
struct KernelPlanes {
    const uint8_t* src[2];
    uint32_t srcStride[2];
    uint8_t* dst[2];
    uint32_t dstStride[2];
    uint32_t srcWidth, srcHeight, dstWidth;
    uint8_t outside;
};

// Blends along x at 16 fraction bits, then along y in 64 bits, and rounds once at the end, halves
// up. With r0 = 10, 20, r1 = 30, 40, ax = 32768 and ay = 16384, top is 15 * 65536, bot is 35 *
// 65536 and the result is 20. Both weights stay below 65536, so top and bot cannot go negative and
// the casts to unsigned keep their values.
inline uint8_t bilinear16(const uint8_t* r0, const uint8_t* r1, uint32_t step, uint32_t ax, uint32_t ay) {
    const int32_t top = r0[0] * 65536 + (r0[step] - r0[0]) * int32_t(ax);
    const int32_t bot = r1[0] * 65536 + (r1[step] - r1[0]) * int32_t(ax);
    return uint8_t((uint64_t(uint32_t(top)) * (65536 - ay) + uint64_t(uint32_t(bot)) * ay + (1ull << 31)) >> 32);
}

// The rows of a group one pixel after the other: the C form of the vector
// rows.
template <PSample S>
void perspGroupC(const PerspRowArgs& a, float dX, float dY, float dW) {
    constexpr bool kNearest = S == PSample::Nearest;
    constexpr uint32_t kCh = S == PSample::Bilinear3 ? 3 : 1;
    constexpr uint32_t kPlanes = S == PSample::TwoPlanes ? 2 : 1;
    // The inside limits in 16.16 (the whole 2x2 neighbourhood for bilinear).
    const int64_t limX = (int64_t(a.srcWidth) - (kNearest ? 0 : 1)) * 65536;
    // The limits need 64 bits: a nearest source 32768 wide gives 2^31, one more than INT32_MAX.
    // For bilinear, srcWidth 4 gives 196608, so sx is at most 2 and the right neighbour at most
    // column 3. A zero size gives a limit no position can pass.
    const int64_t limY = (int64_t(a.srcHeight) - (kNearest ? 0 : 1)) * 65536;
    for (uint32_t i = 0; i < a.rows; ++i) {
        float X = a.X[i], Y = a.Y[i], W = a.W[i];
        uint8_t* const* out = a.dst[i];
        // The run of sampled pixels: after it ends the row is outside for as
        // long as W keeps the run's sign.
        bool seen = false, ended = false, runNegative = false;
        // The stepping sits in the loop header so that every continue below still advances X, Y
        // and W.
        for (uint32_t x = 0; x < a.dstWidth; ++x, X += dX, Y += dY, W += dW) {
            if (ended) {
                // While W keeps one sign, the row follows a straight line that crosses the image
                // rectangle at most once, so the pixels after the run need no division. A sign
                // change starts a new search, beginning with this very pixel.
                if (std::signbit(W) == runNegative || W == 0.f) {
                    for (uint32_t p = 0; p < kPlanes; ++p)
                        for (uint32_t c = 0; c < kCh; ++c) out[p][x * kCh + c] = a.outside;
                    continue;
                }
                ended = seen = false;
            }
            const float inv = 1.0f / W;
            float fx = X * inv, fy = Y * inv;
            if (kNearest) {
                // Half a pixel in 16.16 units, so that the truncation below rounds to the nearest
                // pixel. Position 2.5 is 163840; adding 32768 gives 196608, which is column 3.
                fx += 32768.0f;
                fy += 32768.0f;
            }
            const int32_t qx = truncSat(fx), qy = truncSat(fy);
            // The sign is tested on the floats because truncation turns a small negative position
            // into 0, which would pass. A NaN position, as from 0 / 0, fails the comparisons and
            // counts as outside.
            const bool inside = fx >= 0.f && fy >= 0.f && qx < limX && qy < limY;
            if (!inside) {
                for (uint32_t p = 0; p < kPlanes; ++p)
                    for (uint32_t c = 0; c < kCh; ++c) out[p][x * kCh + c] = a.outside;
                // Just the bilinear kinds end a run; nearest keeps testing each pixel to the end
                // of the row.
                if (!kNearest && seen) ended = true;
                continue;
            }
            if (!seen) runNegative = std::signbit(W);
            seen = true;
            const uint32_t sx = uint32_t(qx) >> 16, sy = uint32_t(qy) >> 16;
            for (uint32_t p = 0; p < kPlanes; ++p) {
                const uint8_t* r0 = rowAt(a.src[p], sy, a.srcStride[p]) + size_t(sx) * kCh;
                if (kNearest) {
                    out[p][x] = *r0;
                    continue;
                }
                // The row below exists because limY leaves out the last source row as a starting
                // row.
                const uint8_t* r1 = r0 + a.srcStride[p];
                for (uint32_t c = 0; c < kCh; ++c)
                    out[p][x * kCh + c] = bilinear16(r0 + c, r1 + c, kCh, uint32_t(qx) & 0xFFFF, uint32_t(qy) & 0xFFFF);
            }
        }
    }
}

// Rows of a kernel: each row's start from the parameter block P, which
// advances by a row per row; or, when M is given, from the row's own index
// (y0 + r) whatever the rows before it. Rows go to the vector unit in groups
// of kPerspRows.
template <PSample S>
void perspKernelRows(const KernelPlanes& k, uint32_t rows, float* P, const float* M = nullptr, uint32_t y0 = 0) {
    constexpr bool kNearest = S == PSample::Nearest;
    constexpr uint32_t kCh = S == PSample::Bilinear3 ? 3 : 1;
    constexpr uint32_t kPlanes = S == PSample::TwoPlanes ? 2 : 1;
    // Without M, each call hands out the current start and moves P on by one row, so it must be
    // called exactly once per row and in row order. With M, P is not touched and may be null.
    auto startOf = [&](uint32_t r, float* s) {
        if (M) {
            float Q[9];
            perspBlockParams(M, y0 + r, true, Q);
            // X and Y are scaled by 65536 and W is not, so X / W comes out directly in 16.16
            // units.
            s[0] = Q[2], s[1] = Q[5], s[2] = Q[8];
            return;
        }
        s[0] = P[2], s[1] = P[5], s[2] = P[8];
        P[2] += P[1];
        P[5] += P[4];
        P[8] += P[7];
    };
    // 40 rows are handled as groups of 16, 16 and 8.
    for (uint32_t r0 = 0; r0 < rows; r0 += kPerspRows) {
        // The last member is the kind code that perspRowVec and perspRowC choose their sampler by;
        // it has to agree with the switch in perspRowC.
        PerspRowArgs va{{k.src[0], k.src[1]}, {k.srcStride[0], k.srcStride[1]}, {}, {}, {}, {},
                        std::min(kPerspRows, rows - r0), k.srcWidth, k.srcHeight, k.dstWidth, k.outside,
                        kNearest ? 1u : kCh == 3 ? 2u : kPlanes == 2 ? 3u : 0u};
        for (uint32_t i = 0; i < va.rows; ++i) {
            float st[3];
            startOf(r0 + i, st);
            va.X[i] = st[0], va.Y[i] = st[1], va.W[i] = st[2];
            for (uint32_t p = 0; p < kPlanes; ++p) va.dst[i][p] = rowAt(k.dst[p], r0 + i, k.dstStride[p]);
        }
        // The steps from pixel to pixel need the same scaling as the starts: 65536 for X and Y,
        // none for W. A P supplied by the caller must already hold scaled values.
        const float dX = M ? M[0] * 65536.f : P[0], dY = M ? M[3] * 65536.f : P[3], dW = M ? M[6] : P[6];
        // A refused group has written nothing, so the scalar rows can take it whole. The starts
        // are already stored in va, so P advances once per row whichever of the two runs.
        if (!perspRowVec(va, dX, dY, dW)) perspGroupC<S>(va, dX, dY, dW);
    }
}

KernelPlanes onePlane(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dst,
                      uint32_t dstWidth, uint32_t dstStride, uint32_t outside) {
    // The outside value keeps its low 8 bits. Plane 1 stays null, as the one-plane samplers index
    // plane 0 alone.
    return KernelPlanes{{src, nullptr}, {srcStride, 0}, {dst, nullptr}, {dstStride, 0},
                        srcWidth, srcHeight, dstWidth, uint8_t(outside)};
}

// ---------------------------------------------------------------------------
// Perspective C forms: positions and interpolation in single precision.

// Bilinear in floats at position (fx, fy) whose floor is (ix, iy); r0 and r1
// the rows of the 2x2 neighbourhood at column ix; step between neighbours.
inline uint8_t bilinearFloat(const uint8_t* r0, const uint8_t* r1, uint32_t step, float ax, float ay) {
    const float p00 = r0[0], p01 = r0[step], p10 = r1[0], p11 = r1[step];
    const float top = std::fma(ax, p01 - p00, p00);
    const float bottom = std::fma(ax, p11 - p10, p10);
    // The result is truncated, unlike bilinear16, which rounds: halfway between 10 and 13 this
    // gives 11 where bilinear16 gives 12. The two are therefore not interchangeable byte for byte.
    return uint8_t(uint32_t(truncSat(std::fma(ay, bottom - top, top))));
}

// Walks the rows of a float path: row y from its start (accumulated from row
// 0, or from the row's own index when perRow), calling f(x, y, X, Y, inv).
template <class F>
void floatRows(const float* M, uint32_t y0, uint32_t rows, uint32_t width, bool perRow, F&& f) {
    // The start is computed for row y0 directly. When perRow is false, later rows add the row step
    // to it, so float rounding makes a row's start depend on which y0 the call began with. Work
    // split into bands needs perRow to get the same bytes for any split.
    const float fy0 = float(y0);
    float rx = std::fma(M[1], fy0, M[2]), ry = std::fma(fy0, M[4], M[5]), rw = std::fma(fy0, M[7], M[8]);
    for (uint32_t r = 0; r < rows; ++r) {
        if (perRow) {
            const float fy = float(y0 + r);
            rx = std::fma(M[1], fy, M[2]);
            ry = std::fma(fy, M[4], M[5]);
            rw = std::fma(fy, M[7], M[8]);
        }
        float X = rx, Y = ry, W = rw;
        // The callback receives r, counted from the first row of this call, not the image row. W
        // may be 0, so inv may be infinite and the callback has to reject positions that are not
        // finite.
        for (uint32_t x = 0; x < width; ++x, X += M[0], Y += M[3], W += M[6]) f(x, r, X, Y, 1.0f / W);
        rx += M[1];
        ry += M[4];
        rw += M[7];
    }
}

// The three-channel and two-plane float rows (truncated positions).
template <uint32_t Ch, uint32_t Planes>
void perspFloatMulti(const uint8_t* const* src, uint32_t srcWidth, uint32_t srcHeight, const uint32_t* srcStride,
                     uint8_t* const* dst, uint32_t dstWidth, uint32_t dstHeight, const uint32_t* dstStride,
                     const float* M) {
    // One position serves all planes and channels of a pixel, so the inside test is shared too.
    floatRows(M, 0, dstHeight, dstWidth, false, [&](uint32_t x, uint32_t r, float X, float Y, float inv) {
        const float fx = X * inv, fy = Y * inv;
        const int32_t ix = truncSat(fx), iy = truncSat(fy);
        // Both neighbours must exist, hence size - 1. The subtraction is done in 64 bits so that a
        // size of 0 gives -1 and rejects everything instead of wrapping to a huge limit.
        const bool in = fx >= 0.f && fy >= 0.f && int64_t(ix) < int64_t(srcWidth) - 1 &&
                        int64_t(iy) < int64_t(srcHeight) - 1;
        for (uint32_t p = 0; p < Planes; ++p) {
            uint8_t* out = rowAt(dst[p], r, dstStride[p]) + size_t(x) * Ch;
            if (!in) {
                for (uint32_t c = 0; c < Ch; ++c) out[c] = 0;
                continue;
            }
            const uint8_t* r0 = rowAt(src[p], uint32_t(iy), srcStride[p]) + size_t(ix) * Ch;
            for (uint32_t c = 0; c < Ch; ++c)
                out[c] = bilinearFloat(r0 + c, r0 + srcStride[p] + c, Ch, fx - float(ix), fy - float(iy));
        }
    });
}

// ---------------------------------------------------------------------------
// Clipped affine: 16.16 positions, one run per row.

struct ClipFixed {
    // All members are in 16.16 units: the step per column, the step per row, the position of pixel
    // (0, 0), the distance from the first column to the last, and the largest inside position.
    int32_t dx, dy, dxRow, dyRow, x0, y0, ox, oy, xLimit, yLimit;
};

ClipFixed clipFixed(const float* M, uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth) {
    ClipFixed f;
    f.dx = truncSat(M[0] * 65536.f);
    f.dy = truncSat(M[3] * 65536.f);
    f.dxRow = truncSat(M[1] * 65536.f);
    f.dyRow = truncSat(M[4] * 65536.f);
    f.x0 = truncSat(M[2] * 65536.f);
    f.y0 = truncSat(M[5] * 65536.f);
    // The distance to the last column is computed in one go, not as dx * (dstWidth - 1), so it
    // lacks the error that builds up from the truncated step. With M[0] = 0.3 and 101 columns, dx
    // is 19660 and 100 steps make 1966000, while ox is 1966080. Positions reached from the two row
    // ends can thus differ slightly, which is why clippedBlock clamps the span.
    f.ox = truncSat(M[0] * float(dstWidth - 1) * 65536.f);
    f.oy = truncSat(M[3] * float(dstWidth - 1) * 65536.f);
    // For srcWidth 640 this is 639 * 65536 = 41877504, the exact position of the last column.
    // Sources wider than 32768 saturate at INT32_MAX.
    f.xLimit = truncSat((float(srcWidth) - 1.f) * 65536.f);
    f.yLimit = truncSat((float(srcHeight) - 1.f) * 65536.f);
    return f;
}

// Positions wrap modulo 2^32 through unsigned arithmetic, since overflow of a signed int is
// undefined in C++. As all three helpers wrap alike, a row start found by wrapMul equals the one
// found by adding the row step r times.
inline int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t wrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t wrapMul(uint32_t k, int32_t a) { return int32_t(k * uint32_t(a)); }

// The first pixel of a run: neighbours with zero weight are not read.
uint8_t samplePixChecked(const uint8_t* src, uint32_t stride, int32_t x, int32_t y) {
    // The position must have passed the bilinear inside test. Then a position on the last column
    // or row has fraction 0 on that axis, and the early returns below keep the missing neighbour
    // from being read.
    const int32_t sx = x >> 16, sy = y >> 16, fx = x - (sx << 16), fy = y - (sy << 16);
    const uint8_t* r0 = rowAt(src, uint32_t(sy), stride) + sx;
    const int32_t p00 = r0[0];
    if (fx == 0 && fy == 0) return uint8_t(p00);
    if (fx == 0) return uint8_t(p00 + (((r0[stride] - p00) * fy + 32768) >> 16));
    if (fy == 0) return uint8_t(p00 + (((r0[1] - p00) * fx + 32768) >> 16));
    const int32_t p01 = r0[1], p10 = r0[stride], p11 = r0[stride + 1];
    // Seven fraction bits are kept after the x blend. The y difference is then at most 255 * 128 =
    // 32640, and 32640 * 65535 plus the rounding term still fits in 32 bits; an eighth bit would
    // overflow. Pixels 10 and 20 with fx = 32768 give 1920, which is 15 * 128.
    const int32_t top = (p00 << 7) + (((p01 - p00) * fx + 256) >> 9);
    const int32_t bottom = (p10 << 7) + (((p11 - p10) * fx + 256) >> 9);
    return uint8_t((top + 64 + (((bottom - top) * fy + 32768) >> 16)) >> 7);
}

// The bicubic weight of distance d (a = -0.75).
inline float cubicK(float d) {
    // d must not be negative; callers pass a fabs. The whole part selects the piece of the curve:
    // d = 0.5 weighs 0.59375 and d = 1.5 weighs -0.09375, so the four taps at a half position sum
    // to 1. From d = 2 on the weight is 0.
    const int32_t t = truncSat(d);
    if (t == 0) return std::fma(d, d * std::fma(d, 1.25f, -2.25f), 1.f);
    if (t == 1) return std::fma(d, std::fma(d, std::fma(d, -0.75f, 3.75f), -6.f), 3.f);
    return 0.f;
}

// One bicubic sample of three channels at a non-negative 16.16 position: the
// 4x4 taps (ix - 1 .. ix + 2, iy - 1 .. iy + 2) that lie in the source,
// normalised by their weight sum.
void samplePixBicubic3(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t stride, int32_t x,
                       int32_t y, uint8_t* out) {
    const int32_t ix = x >> 16, iy = y >> 16;
    const float tx = float(x - ix * 65536) * (1.f / 65536.f), ty = float(y - iy * 65536) * (1.f / 65536.f);
    int32_t S[3] = {0, 0, 0};
    float D = 0.f;
    for (int32_t u = -1; u <= 2; ++u) {
        const int64_t yy = int64_t(iy) + u;
        // Taps outside the source are dropped along with their weight, so the division by D
        // spreads the full weight over the taps that remain.
        if (yy < 0 || yy >= srcHeight) continue;
        const float kr = cubicK(std::fabs(float(u) - ty));
        const uint8_t* row = rowAt(src, uint32_t(yy), stride);
        for (int32_t t = -1; t <= 2; ++t) {
            const int64_t xx = int64_t(ix) + t;
            if (xx < 0 || xx >= srcWidth) continue;
            const float w = kr * cubicK(std::fabs(float(t) - tx));
            // Each product is truncated toward zero before it is added: 35.25 adds 35 and -5.57
            // adds -5. Summing in float and truncating once would give different bytes.
            for (int c = 0; c < 3; ++c) S[c] += truncSat(w * float(row[xx * 3 + c]));
            D += w;
        }
    }
    for (int c = 0; c < 3; ++c) {
        // Guards the division when the weights in reach cancel out or no tap lies in the source.
        if (D == 0.f) {
            out[c] = 0;
            continue;
        }
        const float v = float(S[c]) / D;
        // The negative outer weights can push a sample below 0 or above 255 next to a sharp edge,
        // so the value is clamped before it is narrowed.
        out[c] = v < 0.f ? 0 : truncSat(v) > 255 ? 255 : uint8_t(truncSat(v));
    }
}

inline int32_t clampPos(int32_t v, int32_t limit) { return v < 0 ? 0 : v > limit ? limit : v; }

}  // namespace

// ---- shared with the entries ----

// The one-channel float rows (interpolation 0, or bilinear with the
// inside range [lo, hi] of the floor position), outside value `outside`.
void perspFloatRows(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dst,
                    uint32_t dstWidth, uint32_t y0, uint32_t rows, uint32_t dstStride, const float* M,
                    bool nearest, bool padded, uint8_t outside, bool perRow) {
    // Bilinear reads the floor position and the next one. On a bare source the floor must lie in 0
    // .. size - 2; with the ring it may lie in -1 .. size - 1, reaching pixels -1 and size. A bare
    // source one pixel wide has no inside position.
    const int64_t lo = padded ? -1 : 0;
    const int64_t hiX = int64_t(srcWidth) - (padded ? 1 : 2), hiY = int64_t(srcHeight) - (padded ? 1 : 2);
    floatRows(M, y0, rows, dstWidth, perRow, [&](uint32_t x, uint32_t r, float X, float Y, float inv) {
        uint8_t* out = rowAt(dst, r, dstStride) + x;
        if (nearest) {
            // Adding 0.5 and taking the floor rounds halves up: 2.5 gives 3 and -0.5 gives 0,
            // which is still inside. NaN gives -1 and infinities saturate.
            const int32_t ix = floorSat(std::fma(X, inv, 0.5f)), iy = floorSat(std::fma(Y, inv, 0.5f));
            const bool in = ix >= 0 && iy >= 0 && int64_t(ix) < srcWidth && int64_t(iy) < srcHeight;
            *out = in ? rowAt(src, uint32_t(iy), srcStride)[ix] : outside;
            return;
        }
        const float fx = X * inv, fy = Y * inv;
        const int32_t ix = floorSat(fx), iy = floorSat(fy);
        // A non-finite position is outside (its floor alone may look inside).
        const bool in = std::isfinite(fx) && std::isfinite(fy) && ix >= lo && iy >= lo && ix <= hiX && iy <= hiY;
        if (!in) {
            *out = outside;
            return;
        }
        // Signed offsets are needed here: on a padded source, ix or iy may be -1 and must step
        // back from the interior pixel into the ring.
        const uint8_t* r0 = src + ptrdiff_t(iy) * ptrdiff_t(srcStride) + ix;
        *out = bilinearFloat(r0, r0 + srcStride, 1, fx - float(ix), fy - float(iy));
    });
}

// The padded copy: the source inside a one-pixel ring of borderValue.
const uint8_t* fillPadded(uint8_t* block, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                          uint32_t srcStride, uint8_t value) {
    // The block must hold (srcWidth + 2) * (srcHeight + 2) bytes. A 4 x 3 source takes 30 bytes in
    // rows of 6, and the returned pointer is block + 7, so that pixel (-1, -1) is byte 0. Since
    // the result points into the block, the caller has to keep block itself for freeing.
    const size_t stride = size_t(srcWidth) + 2;
    std::memset(block, value, stride);
    for (uint32_t y = 0; y < srcHeight; ++y) {
        uint8_t* row = block + size_t(y + 1) * stride;
        row[0] = value;
        std::memcpy(row + 1, rowAt(src, y, srcStride), srcWidth);
        row[srcWidth + 1] = value;
    }
    std::memset(block + size_t(srcHeight + 1) * stride, value, stride);
    return block + stride + 1;
}


// Fills three triples, for X, Y and W: the step per column, the step per row, and the start at row
// y0. The row start comes straight from y0 by a fused multiply-add, so it carries no error from
// earlier rows.
void perspBlockParams(const float* M, uint32_t y0, bool scaled, float* P) {
    const float s = scaled ? 65536.f : 1.f, fy = float(y0);
    P[0] = M[0] * s;
    P[1] = M[1] * s;
    P[2] = std::fma(M[1], fy, M[2]) * s;
    P[3] = M[3] * s;
    P[4] = M[4] * s;
    P[5] = std::fma(fy, M[4], M[5]) * s;
    // The W triple is left unscaled even when scaled is set, so that dividing by W keeps the 16.16
    // scale of X and Y.
    P[6] = M[6];
    P[7] = M[7];
    P[8] = std::fma(fy, M[7], M[8]);
}

void perspBlock(const PerspCall& c, uint32_t y0, uint32_t rows) {
    // srcWidth and srcHeight are the sizes without the ring, while srcStride[0] is the stride of
    // the padded rows. The row starts are computed per row here too, so bands give the same bytes
    // as one full pass.
    if (c.mode == 4) {
        perspFloatRows(c.src[0], c.srcWidth, c.srcHeight, c.srcStride[0], rowAt(c.dst[0], y0, c.dstStride[0]),
                       c.dstWidth, y0, rows, c.dstStride[0], c.M, false, true, uint8_t(c.borderValue), true);
        return;
    }
    // Every row starts from its own index, so its start is the same
    // whatever the bands.
    KernelPlanes k{{c.src[0], c.src[1]},
                   {c.srcStride[0], c.srcStride[1]},
                   {rowAt(c.dst[0], y0, c.dstStride[0]), c.twoPlanes ? rowAt(c.dst[1], y0, c.dstStride[1]) : nullptr},
                   {c.dstStride[0], c.dstStride[1]},
                   c.srcWidth,
                   c.srcHeight,
                   c.dstWidth,
                   uint8_t(c.borderValue)};
    // twoPlanes decides before mode does, so mode matters for two planes just when it is 4,
    // handled above. P may be null in these calls because M is given.
    if (c.twoPlanes)
        perspKernelRows<PSample::TwoPlanes>(k, rows, nullptr, c.M, y0);
    else if (c.mode == 3)
        perspKernelRows<PSample::Bilinear3>(k, rows, nullptr, c.M, y0);
    else if (c.mode == 2 || c.mode == 5)
        perspKernelRows<PSample::Nearest>(k, rows, nullptr, c.M, y0);
    else
        perspKernelRows<PSample::Bilinear>(k, rows, nullptr, c.M, y0);
}

// Maps the kind code back to the sampler that perspKernelRows picked it for.
void perspRowC(const PerspRowArgs& a, float dX, float dY, float dW) {
    switch (a.kind) {
        case 1: return perspGroupC<PSample::Nearest>(a, dX, dY, dW);
        case 2: return perspGroupC<PSample::Bilinear3>(a, dX, dY, dW);
        case 3: return perspGroupC<PSample::TwoPlanes>(a, dX, dY, dW);
        default: return perspGroupC<PSample::Bilinear>(a, dX, dY, dW);
    }
}

void clippedSpanBilinearC(const ClipSpan& s, int32_t x, int32_t y, int32_t dx, int32_t dy, uint8_t* out,
                          uint32_t count) {
    const uint32_t lastX = s.srcWidth - 1, lastY = s.srcHeight - 1;
    for (uint32_t k = 0; k < count; ++k, x = wrapAdd(x, dx), y = wrapAdd(y, dy)) {
        // The clamp works on copies, and x and y keep stepping unclamped. A position that strays
        // past an edge therefore does not shift the pixels after it.
        const int32_t cx = clampPos(x, s.xLimit), cy = clampPos(y, s.yLimit);
        const uint32_t sx = uint32_t(cx) >> 16, sy = uint32_t(cy) >> 16;
        const int32_t fx = cx & 0xFFFF, fy = cy & 0xFFFF;
        const uint8_t* r0 = rowAt(s.src, sy, s.srcStride);
        const uint8_t* r1 = rowAt(s.src, std::min(sy + 1, lastY), s.srcStride);
        // With the limits clippedBlock sets for sources up to 32768 wide, a position held at
        // xLimit has fraction 0. The repeated edge pixel then has no weight, and the min serves to
        // keep the read inside the row.
        const uint32_t sx1 = std::min(sx + 1, lastX);
        const int32_t p00 = r0[sx], p01 = r0[sx1], p10 = r1[sx], p11 = r1[sx1];
        const int32_t top = (p00 << 7) + (((p01 - p00) * fx + 256) >> 9);
        const int32_t bottom = (p10 << 7) + (((p11 - p10) * fx + 256) >> 9);
        out[k] = uint8_t((top + 64 + (((bottom - top) * fy + 32768) >> 16)) >> 7);
    }
}

void clippedBlock(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, const float* M,
                  uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride, uint32_t* dstBorder,
                  uint32_t interpolation, uint8_t fill, bool bicubic) {
    const ClipFixed f = clipFixed(M, srcWidth, srcHeight, dstWidth);
    const bool nearest = !bicubic && interpolation == 0;
    const uint32_t ch = bicubic ? 3 : 1;
    // Bilinear and bicubic accept positions from 0 to the last pixel exactly. Nearest accepts
    // whatever rounds to an existing pixel: with four columns, 3.4 rounds to 3 and is inside,
    // while 3.5 rounds to 4 and is not.
    auto inside = [&](int32_t x, int32_t y) {
        if (!nearest) return x >= 0 && x <= f.xLimit && y >= 0 && y <= f.yLimit;
        // Widened to 64 bits so that adding the half cannot overflow near INT32_MAX.
        const int64_t rx = int64_t(x) + 32768, ry = int64_t(y) + 32768;
        return rx >= 0 && ry >= 0 && (rx & ~int64_t(0xFFFF)) <= f.xLimit && (ry & ~int64_t(0xFFFF)) <= f.yLimit;
    };
    const uint32_t lastX = srcWidth - 1, lastY = srcHeight - 1;
    auto nearestAt = [&](int32_t x, int32_t y) {
        const int64_t nx = (int64_t(x) + 32768) >> 16, ny = (int64_t(y) + 32768) >> 16;
        // The clamp matters for the span pixels, whose forward positions are not tested one by
        // one; the first pixel of a run has already passed the inside test.
        const uint32_t cx = uint32_t(std::clamp<int64_t>(nx, 0, lastX));
        const uint32_t cy = uint32_t(std::clamp<int64_t>(ny, 0, lastY));
        return rowAt(src, cy, srcStride)[cx];
    };
    const ClipSpan span{src, srcWidth, srcHeight, srcStride, f.xLimit, f.yLimit};
    for (uint32_t r = 0; r < dstHeight; ++r) {
        uint8_t* out = rowAt(dst, r, dstStride);
        // dstBorder is optional and takes two values per row: the first sampled column and one
        // past the last.
        uint32_t* pair = dstBorder ? dstBorder + 2 * size_t(r) : nullptr;
        if (pair) pair[0] = pair[1] = 0;
        // The whole row is filled first, so the sampling below needs to write just the run.
        std::memset(out, fill, size_t(dstWidth) * ch);
        const int32_t xr = wrapAdd(f.x0, wrapMul(r, f.dxRow)), yr = wrapAdd(f.y0, wrapMul(r, f.dyRow));
        // Forward scan to the first inside column.
        uint32_t i = 0;
        int32_t x = xr, y = yr;
        while (i < dstWidth && !inside(x, y)) {
            ++i;
            x = wrapAdd(x, f.dx);
            y = wrapAdd(y, f.dy);
        }
        // No column is inside, so the fill stands and both border values become dstWidth, an empty
        // range. A dstWidth of 0 also leaves here, before the column count is reduced by 1.
        if (i == dstWidth) {
            if (pair) pair[0] = pair[1] = dstWidth;
            continue;
        }
        // The first pixel is at a tested position and is sampled on its own. samplePixChecked can
        // differ from the span code when one fraction is 0: pixels 0 and 1 with fx = 32767 and fy
        // = 0 give 0 there and 1 in the span, because the span rounds twice. Moving this pixel
        // into the span would change output.
        if (bicubic)
            samplePixBicubic3(src, srcWidth, srcHeight, srcStride, x, y, out + size_t(i) * 3);
        else
            out[i] = nearest ? nearestAt(x, y) : samplePixChecked(src, srcStride, x, y);
        // Backward scan to the last inside column.
        uint32_t j = dstWidth - 1;
        // The search starts from the separately computed last column and steps back. It stops at i
        // at the latest, so the run keeps its first pixel even if no backward position tests
        // inside.
        int32_t bx = wrapAdd(xr, f.ox), by = wrapAdd(yr, f.oy);
        while (j > i && !inside(bx, by)) {
            --j;
            bx = wrapSub(bx, f.dx);
            by = wrapSub(by, f.dy);
        }
        // The span i + 1 .. j at forward positions, held inside the source.
        const int32_t sx = wrapAdd(x, f.dx), sy = wrapAdd(y, f.dy);
        // The columns between are not tested: an affine row is a straight line, so everything
        // between two inside columns is inside, apart from the small rounding differences the
        // clamps absorb. n is 0 for a run of one pixel.
        const uint32_t n = j - i;
        if (n) {
            if (bicubic) {
                int32_t px = sx, py = sy;
                for (uint32_t k = 0; k < n; ++k, px = wrapAdd(px, f.dx), py = wrapAdd(py, f.dy))
                    samplePixBicubic3(src, srcWidth, srcHeight, srcStride, clampPos(px, f.xLimit),
                                      clampPos(py, f.yLimit), out + size_t(i + 1 + k) * 3);
            } else if (nearest) {
                int32_t px = sx, py = sy;
                for (uint32_t k = 0; k < n; ++k, px = wrapAdd(px, f.dx), py = wrapAdd(py, f.dy))
                    out[i + 1 + k] = nearestAt(px, py);
            } else if (!clippedSpanBilinearVec(span, sx, sy, f.dx, f.dy, out + i + 1, n)) {
                clippedSpanBilinearC(span, sx, sy, f.dx, f.dy, out + i + 1, n);
            }
        }
        if (pair) {
            // A run over columns 3 to 7 is stored as 3 and 8.
            pair[0] = i;
            pair[1] = j + 1;
        }
    }
}

void trnsAffineBounded(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, const int32_t* start,
                       uint32_t srcStride, uint8_t* dst, uint32_t width, uint32_t height, uint32_t dstStride,
                       const int32_t* step) {
    const int64_t lastX = int64_t(srcWidth) - 1, lastY = int64_t(srcHeight) - 1;
    // start holds x and y; step holds the x and y change per column, then the x and y change per
    // row, all in 16.16 units.
    int32_t rx = start[0], ry = start[1];
    for (uint32_t r = 0; r < height; ++r, rx = wrapAdd(rx, step[2]), ry = wrapAdd(ry, step[3])) {
        uint8_t* out = rowAt(dst, r, dstStride);
        int32_t x = rx, y = ry;
        for (uint32_t i = 0; i < width; ++i, x = wrapAdd(x, step[0]), y = wrapAdd(y, step[1])) {
            const int64_t sx = std::clamp<int64_t>(x >> 16, 0, lastX), sy = std::clamp<int64_t>(y >> 16, 0, lastY);
            const uint32_t fx = uint32_t(x) & 0xFFFF, fy = uint32_t(y) & 0xFFFF;
            const uint8_t* r0 = rowAt(src, uint32_t(sy), srcStride);
            const uint8_t* r1 = rowAt(src, uint32_t(std::min(sy + 1, lastY)), srcStride);
            const size_t sx1 = size_t(std::min(sx + 1, lastX));
            // The weights sum to 65535, not 65536, so the largest top is 255 * 65535.
            const uint32_t top = r0[sx] * (65535 - fx) + r0[sx1] * fx;
            const uint32_t bottom = r1[sx] * (65535 - fx) + r1[sx1] * fx;
            // One of fy and 65535 - fy is odd, so the halved weights sum to 32767. A flat area of
            // 255 comes to about 254.99 before rounding and still gives 255. The 64-bit products
            // are needed, as top alone takes up to 24 bits.
            out[i] = uint8_t((2 * (uint64_t(top) * ((65535 - fy) >> 1) + uint64_t(bottom) * (fy >> 1)) +
                              (1ull << 31)) >> 32);
        }
    }
}

}  // namespace orv

using namespace orv;

extern "C" {

// ---- perspective kernels ----

ORVIK_API void warp_perspective_flt(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint8_t* dst, uint32_t dstWidth, uint32_t rows, uint32_t dstStride, float* P,
                                    uint32_t borderValue) {
    // P is left at the start of the row after the last one, so a caller can continue with the next
    // band by passing the same P and an advanced dst.
    perspKernelRows<PSample::Bilinear>(onePlane(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstStride,
                                                borderValue),
                                       rows, P);
}

ORVIK_API void warp_perspectiveNN_flt(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                      uint8_t* dst, uint32_t dstWidth, uint32_t rows, uint32_t dstStride, float* P,
                                      uint32_t borderValue) {
    perspKernelRows<PSample::Nearest>(onePlane(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstStride,
                                               borderValue),
                                      rows, P);
}

ORVIK_API void warp_perspective_3chan_flt(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint8_t* dst, uint32_t dstWidth, uint32_t rows,
                                          uint32_t dstStride, float* P) {
    // This kernel takes no border value; pixels outside are written as 0 in all three channels.
    perspKernelRows<PSample::Bilinear3>(onePlane(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstStride, 0),
                                        rows, P);
}

ORVIK_API void warp_2plane_perspective_flt(const uint8_t* src1, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t src1Stride, uint8_t* dst1, uint32_t dstWidth, uint32_t rows,
                                           uint32_t dst1Stride, const uint8_t* src2, uint32_t src2Stride,
                                           uint8_t* dst2, uint32_t dst2Stride, float* P) {
    // The sizes are per plane and shared by both. Outside pixels are 0 in either plane.
    const KernelPlanes k{{src1, src2}, {src1Stride, src2Stride}, {dst1, dst2}, {dst1Stride, dst2Stride},
                         srcWidth, srcHeight, dstWidth, 0};
    perspKernelRows<PSample::TwoPlanes>(k, rows, P);
}

// ---- perspective C forms ----

ORVIK_API orvStatus orvWarpPerspectiveu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight,
                                          uint32_t dstStride, const float* warpmatrix,
                                          orvInterpolationMode interpolation, orvBorderType borderType,
                                          uint8_t borderValue) {
    // Modes 1 and 2 both take the bilinear path below.
    if (interpolation < 0 || interpolation > 2) return ORV_BAD_ARGUMENT;
    const bool border = borderType == ORV_BORDER_CONSTANT;
    // Nearest reads a single pixel and so needs no ring; outside pixels are simply written as the
    // border value, or as 0 for other border types.
    if (interpolation == ORV_INTERP_NEAREST) {
        perspFloatRows(src, srcWidth, srcHeight, srcStride, dst, dstWidth, 0, dstHeight, dstStride, warpmatrix, true,
                       false, border ? borderValue : 0, false);
        return ORV_SUCCESS;
    }
    if (!border) {
        perspFloatRows(src, srcWidth, srcHeight, srcStride, dst, dstWidth, 0, dstHeight, dstStride, warpmatrix, false,
                       false, 0, false);
        return ORV_SUCCESS;
    }
    // The size is computed in 64 bits because the allocator is given 32. A source of 65534 x 65534
    // needs exactly 2^32 bytes, which the cast would turn into 0.
    const uint64_t stride = uint64_t(srcWidth) + 2, bytes = stride * (uint64_t(srcHeight) + 2);
    if (bytes > UINT32_MAX) return ORV_OUT_OF_MEMORY;
    auto* block = static_cast<uint8_t*>(_memAlign(uint32_t(bytes), 8));
    if (!block) return ORV_OUT_OF_MEMORY;
    const uint8_t* padded = fillPadded(block, src, srcWidth, srcHeight, srcStride, borderValue);
    // Thanks to the ring, samples within one pixel of the edge blend into the border value instead
    // of switching to it abruptly.
    perspFloatRows(padded, srcWidth, srcHeight, uint32_t(stride), dst, dstWidth, 0, dstHeight, dstStride, warpmatrix,
                   false, true, borderValue, false);
    // padded points into block, so block is the pointer to free.
    _memAlignFree(block);
    return ORV_SUCCESS;
}

ORVIK_API void orv3ChannelWarpPerspectiveu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                             uint32_t srcStride, uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight,
                                             uint32_t dstStride, const float* warpmatrix) {
    // A single plane is passed as arrays of length one by taking the addresses of the parameters.
    perspFloatMulti<3, 1>(&src, srcWidth, srcHeight, &srcStride, &dst, dstWidth, dstHeight, &dstStride, warpmatrix);
}

ORVIK_API orvStatus orv2PlaneWarpPerspectiveu8C(const uint8_t* src1, const uint8_t* src2, uint32_t srcWidth,
                                                uint32_t srcHeight, uint32_t src1Stride, uint32_t src2Stride,
                                                uint8_t* dst1, uint8_t* dst2, uint32_t dstWidth, uint32_t dstHeight,
                                                uint32_t dst1Stride, uint32_t dst2Stride, const float* warpmatrix) {
    const uint8_t* src[2] = {src1, src2};
    uint8_t* dst[2] = {dst1, dst2};
    const uint32_t ss[2] = {src1Stride, src2Stride}, ds[2] = {dst1Stride, dst2Stride};
    perspFloatMulti<1, 2>(src, srcWidth, srcHeight, ss, dst, dstWidth, dstHeight, ds, warpmatrix);
    return ORV_SUCCESS;
}

// ---- affine patch kernels ----

ORVIK_API void trns_affine(const uint8_t* src, const int32_t* start, uint32_t srcStride, uint8_t* dst, uint32_t width,
                           uint32_t height, uint32_t dstStride, const int32_t* step) {
    // The caller keeps every 2x2 neighbourhood inside the image, so the
    // bounded form with unbounded limits computes the same samples.
    trnsAffineBounded(src, UINT32_MAX, UINT32_MAX, start, srcStride, dst, width, height, dstStride, step);
}

ORVIK_API void trns_affine_flt(const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                               uint32_t width, uint32_t height, const float* step, const float* start) {
    // Floats here are in pixels, with start and step laid out as in trns_affine. Rows and columns
    // accumulate by addition, so a pixel's exact position depends on the order of these sums.
    float rx = start[0], ry = start[1];
    for (uint32_t r = 0; r < height; ++r, rx += step[2], ry += step[3]) {
        uint8_t* out = rowAt(dst, r, dstStride);
        float x = rx, y = ry;
        for (uint32_t i = 0; i < width; ++i, x += step[0], y += step[1]) {
            // Nothing is tested against the image, whose size is not passed in: the caller has to
            // keep x and y non-negative and each 2x2 neighbourhood inside the source.
            const int32_t ix = truncSat(x), iy = truncSat(y);
            const uint8_t* r0 = rowAt(src, uint32_t(iy), srcStride) + ix;
            out[i] = bilinearFloat(r0, r0 + srcStride, 1, x - float(ix), y - float(iy));
        }
    }
}

// ---- clipped affine C forms ----

ORVIK_API orvStatus orvTransformAffineClippedu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                 uint32_t srcStride, const float* affineMatrix, uint8_t* dst,
                                                 uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                                 uint32_t* dstBorder, orvInterpolationMode interpolation,
                                                 orvBorderType borderType, uint8_t borderValue) {
    // Modes 1 and 2 are both bilinear here, as clippedBlock compares the mode with 0 alone.
    if (interpolation < 0 || interpolation > 2) return ORV_BAD_ARGUMENT;
    // For border types other than constant, the pixels outside the run are still written, with 0;
    // dstBorder tells a caller which columns were sampled.
    clippedBlock(src, srcWidth, srcHeight, srcStride, affineMatrix, dst, dstWidth, dstHeight, dstStride, dstBorder,
                 uint32_t(interpolation), borderType == ORV_BORDER_CONSTANT ? borderValue : 0, false);
    return ORV_SUCCESS;
}

ORVIK_API void orv3ChannelTransformAffineClippedBCu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                     uint32_t srcStride, const float* affineMatrix, uint8_t* dst,
                                                     uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                                     uint32_t* dstBorder) {
    // The interpolation value 1 has no effect here, because the bicubic flag takes precedence over
    // it.
    clippedBlock(src, srcWidth, srcHeight, srcStride, affineMatrix, dst, dstWidth, dstHeight, dstStride, dstBorder, 1,
                 0, true);
}

}  // extern "C"
