// Lucas-Kanade trackers in plain code: the floating-point reference and the
// fixed-point tracker with its scalar-unit kernels.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "features/lkflow/lkflow.h"
#include "features/lkflow/lkflow_level.h"
#include "orv_check.h"
#include "orv_mem.h"

namespace orv {

// ---- levels ----

int32_t lkFloorToInt(float v) {
    // NaN and values beyond +-2^30 go far outside every level: any window
    // placed there is empty.
    if (!(v >= -1073741824.f)) return -(int32_t(1) << 30);
    // Converting a float outside the int32_t range is undefined, so large values are cut off
    // before the cast.
    if (v >= 1073741824.f) return int32_t(1) << 30;
    return int32_t(std::floor(v));
}

// Builds the tracker's view of one image. Level zero takes its pixels from levelZero but its size
// and stride from the record, so records[0] must describe that image.
void lkLevelTable(const uint8_t* levelZero, const orvPyrLevel_v2* records, int32_t levels, LkLevel* table) {
    for (int32_t l = 0; l < levels; ++l) {
        const orvPyrLevel_v2& r = records[l];
        LkLevel& t = table[l];
        t.ptr = l == 0 ? levelZero : r.ptr;
        // Sizes are unsigned in the record and signed in the table; the limit keeps a huge width
        // from turning negative.
        t.width = int32_t(std::min<uint32_t>(r.width, INT32_MAX));
        t.height = int32_t(std::min<uint32_t>(r.height, INT32_MAX));
        // A stride of zero means packed rows.
        t.stride = r.stride ? r.stride : r.width;
        if (!t.ptr) t.width = t.height = 0;  // a level without pixels loses every window
    }
}

namespace {

inline int32_t clampIterations(int32_t m) { return m < 1 ? 1 : m > 100 ? 100 : m; }

// The usable window columns lo .. hi - 1 of one axis for a window of half
// size h whose point lies in pixel f of a level of n pixels.
inline void windowAxis(int64_t f, int32_t h, int32_t n, int32_t* lo, int32_t* hi) {
    // Window column i covers level pixel f - h + i, so the first usable one is h - f. With h = 3
    // and f = 1 that is column 2, which lies on pixel 0.
    const int64_t a = std::max<int64_t>(h - f, 0);
    // The end is where that pixel reaches n. With h = 3, n = 100 and f = 98 it is min(7, 5) = 5,
    // so columns 0 to 4 cover pixels 95 to 99. A point far outside gives lo >= hi, which callers
    // read as empty.
    const int64_t b = std::min<int64_t>(2 * int64_t(h) + 1, int64_t(n) - f + h);
    *lo = int32_t(std::min<int64_t>(a, 2 * int64_t(h) + 2));
    *hi = int32_t(std::max<int64_t>(b, -1));
}

}  // namespace

// ---- floating-point tracker ----

void intersectWindowC(float x, float y, int32_t hw, int32_t hh, int32_t levelWidth, int32_t levelHeight, int32_t* x0,
                      int32_t* y0, int32_t* x1, int32_t* y1) {
    windowAxis(lkFloorToInt(x), hw, levelWidth, x0, x1);
    windowAxis(lkFloorToInt(y), hh, levelHeight, y0, y1);
}

int getRectSubPixC(const uint8_t* image, int32_t width, int32_t height, uint32_t stride, float* dst,
                   int32_t dstWidth, int32_t dstHeight, float centreX, float centreY) {
    if (dstWidth <= 0 || dstHeight < 1 || !image || width <= 0 || height <= 0) return -1;
    // The sample grid is centred: 7 samples around 10.25 start at 7.25, giving pixel 7 and
    // fraction 0.25.
    const float tx = centreX - float(dstWidth - 1) * 0.5f;
    const float ty = centreY - float(dstHeight - 1) * 0.5f;
    const int32_t ix = lkFloorToInt(tx), iy = lkFloorToInt(ty);
    // The horizontal fraction is kept at 0.0001 or more. Its partner weight is derived from the
    // raised value, so the weights still add up to 1.
    const float a = std::max(tx - std::floor(tx), 0.0001f);
    const float b = ty - std::floor(ty);
    const float a1 = 1.f - a, b1 = 1.f - b;
    // The comparison is strict because each sample also reads the next column and row. With width
    // 100 and 7 samples the last allowed ix is 92, whose reads end at column 99.
    const bool inside = ix >= 0 && iy >= 0 && int64_t(ix) + dstWidth < width && int64_t(iy) + dstHeight < height;
    for (int32_t r = 0; r < dstHeight; ++r) {
        const int64_t y = int64_t(iy) + r;
        // Rows are clamped in both branches; for an inside block this changes nothing.
        const uint8_t* p0 = image + size_t(std::clamp<int64_t>(y, 0, height - 1)) * stride;
        const uint8_t* p1 = image + size_t(std::clamp<int64_t>(y + 1, 0, height - 1)) * stride;
        float* out = dst + size_t(r) * dstWidth;
        if (inside) {
            for (int32_t c = 0; c < dstWidth; ++c) {
                const int32_t x = ix + c;
                out[c] = a1 * (b1 * p0[x] + b * p1[x]) + a * (b1 * p0[x + 1] + b * p1[x + 1]);
            }
        } else {
            // Each tap is clamped on its own, so samples beyond an edge repeat the edge pixel
            // instead of reading past the row.
            for (int32_t c = 0; c < dstWidth; ++c) {
                const int64_t x = int64_t(ix) + c;
                const size_t xa = size_t(std::clamp<int64_t>(x, 0, width - 1));
                const size_t xb = size_t(std::clamp<int64_t>(x + 1, 0, width - 1));
                out[c] = a1 * (b1 * p0[xa] + b * p1[xa]) + a * (b1 * p0[xb] + b * p1[xb]);
            }
        }
    }
    return 0;
}

// Applies a separable 3 x 3 derivative filter: a vertical pass fills vs (smoothed) and vd
// (difference), then a horizontal pass does the opposite operation on each. The weights 3/32,
// 10/32, 3/32 add up to 1/2 and the difference spans two pixels, so a ramp rising by 1 per pixel
// gives a derivative of 1.
void calcIxIyC(const float* patch, float* Ix, float* Iy, float* temp, int32_t patchWidth, int32_t patchHeight) {
    const int32_t W = patchWidth, ow = W - 2;
    float* vs = temp;
    float* vd = temp + W;
    for (int32_t r = 1; r + 1 < patchHeight; ++r) {
        const float* up = patch + size_t(r - 1) * W;
        const float* mid = up + W;
        const float* dn = mid + W;
        for (int32_t k = 0; k < W; ++k) {
            vs[k] = (up[k] + dn[k]) * 0.09375f + mid[k] * 0.3125f;
            vd[k] = dn[k] - up[k];
        }
        // The border row and column have no output, so patch row r lands in row r - 1.
        float* ox = Ix + size_t(r - 1) * ow;
        float* oy = Iy + size_t(r - 1) * ow;
        for (int32_t k = 1; k + 1 < W; ++k) {
            ox[k - 1] = vs[k + 1] - vs[k - 1];
            oy[k - 1] = (vd[k - 1] + vd[k + 1]) * 0.09375f + vd[k] * 0.3125f;
        }
    }
}

// Must match the layout trackLKPyramidC carves from the block. For half sizes of 3 the buffers
// need 9 * 9 + 3 * 49 = 228 floats, besides the level tables and scales.
size_t lkFloatWorkBytes(int32_t hw, int32_t hh, int32_t levels) {
    const size_t winW = 2 * size_t(std::max(hw, 0)) + 1, winH = 2 * size_t(std::max(hh, 0)) + 1;
    return size_t(std::max(levels, 0)) * (2 * sizeof(LkLevel) + sizeof(float)) +
           sizeof(float) * ((winW + 2) * (winH + 2) + 3 * winW * winH);
}

namespace {

// Settings and scratch of one tracker call. The buffers are overwritten for each feature and
// level, so one instance cannot serve two features at once.
struct FloatRun {
    const LkLevel* l1;
    const LkLevel* l2;
    const float* scale;
    float* patch;  // first image, with a one-pixel border
    float* A;      // second image; the derivative filter's rows
    float* Ix;
    float* Iy;
    int32_t hw, hh, cap;
    float eps;
};

// One feature at one level; the position v and status are the feature's.
// false when the feature failed before its iterations (its position is
// then not written).
bool trackLKFeatureC(const FloatRun& k, const LkLevel& L1, const LkLevel& L2, float ux, float uy, float& vx,
                     float& vy, int32_t& status) {
    const int32_t winW = 2 * k.hw + 1, winH = 2 * k.hh + 1;
    int32_t x0, y0, x1, y1;
    intersectWindowC(ux, uy, k.hw, k.hh, L1.width, L1.height, &x0, &y0, &x1, &y1);
    if (x1 - x0 < 1 || y1 - y0 < 1) {
        status = -4;
        return false;
    }
    // The patch is one pixel larger on each side than the usable window, which the derivative
    // filter uses up again; dw is therefore the usable width.
    const int32_t pw = x1 - x0 + 2, ph = y1 - y0 + 2, dw = pw - 2;
    // Shifts the centre to the middle of the usable columns. A full window of 7 gives (0 + 7 - 7 -
    // 1) / 2 = -0.5, as positions count from pixel corners and samples from pixel centres. With
    // columns 0 and 1 cut off it gives 0.5, one pixel further right.
    if (getRectSubPixC(L1.ptr, L1.width, L1.height, L1.stride, k.patch, pw, ph,
                       ux + float(x0 + x1 - winW - 1) / 2.f, uy + float(y0 + y1 - winH - 1) / 2.f) != 0) {
        status = -4;
        return false;
    }
    // k.A is free as filter scratch until the second image is sampled. The filter needs two patch
    // rows: at the smallest accepted half sizes of 2 that is 14 floats, and k.A holds 25.
    calcIxIyC(k.patch, k.Ix, k.Iy, k.A, pw, ph);

    // No real window has a start of -1, so the first iteration always computes the matrix.
    int32_t prev[4] = {-1, -1, -1, -1};
    float Gxx = 0, Gxy = 0, Gyy = 0, q = 0, dxPrev = 0, dyPrev = 0;
    for (int32_t j = 0; j < k.cap; ++j) {
        int32_t mx0, my0, mx1, my1;
        intersectWindowC(vx, vy, k.hw, k.hh, L2.width, L2.height, &mx0, &my0, &mx1, &my1);
        // Only pixels visible in both images are compared, so the moving window is cut to the
        // first image's.
        mx0 = std::max(mx0, x0);
        my0 = std::max(my0, y0);
        mx1 = std::min(mx1, x1);
        my1 = std::min(my1, y1);
        // Returning true keeps the steps made so far: the caller writes the position although the
        // feature is lost.
        if (mx1 - mx0 < 1 || my1 - my0 < 1) {
            status = -4;
            return true;
        }
        const int32_t jw = mx1 - mx0, jh = my1 - my0;
        if (getRectSubPixC(L2.ptr, L2.width, L2.height, L2.stride, k.A, jw, jh,
                           vx + float(mx0 + mx1 - winW - 1) / 2.f, vy + float(my0 + my1 - winH - 1) / 2.f) != 0) {
            status = -4;
            return true;
        }
        // The matrix depends only on first-image derivatives within the common window, so it and q
        // are reused while that window stays the same.
        const bool changed = mx0 != prev[0] || my0 != prev[1] || mx1 != prev[2] || my1 != prev[3];
        if (changed) Gxx = Gxy = Gyy = 0;
        float bx = 0, by = 0;
        for (int32_t r = my0; r < my1; ++r) {
            // The patch carries a border, hence the + 1 in row and column; the derivative planes
            // below have none.
            const float* I = k.patch + size_t(r - y0 + 1) * pw + (mx0 - x0 + 1);
            const float* gx = k.Ix + size_t(r - y0) * dw + (mx0 - x0);
            const float* gy = k.Iy + size_t(r - y0) * dw + (mx0 - x0);
            const float* J = k.A + size_t(r - my0) * jw;
            for (int32_t c = 0; c < jw; ++c) {
                const float d = I[c] - J[c];
                bx += d * gx[c];
                by += d * gy[c];
                if (changed) {
                    Gxx += gx[c] * gx[c];
                    Gxy += gx[c] * gy[c];
                    Gyy += gy[c] * gy[c];
                }
            }
        }
        if (changed) {
            const float D = Gxx * Gyy - Gxy * Gxy;
            // A determinant near zero means the window lacks texture in some direction, so the
            // step has no reliable solution.
            if (double(D) < 1e-7) {
                status = -2;
                return true;
            }
            q = 1.f / D;
            prev[0] = mx0, prev[1] = my0, prev[2] = mx1, prev[3] = my1;
        }
        // Solves the 2 x 2 system by Cramer's rule, with q as the inverse determinant.
        const float dx = (Gyy * bx - Gxy * by) * q;
        const float dy = (Gxx * by - Gxy * bx) * q;
        vx += dx;
        vy += dy;
        // eps is compared with the squared step length: 0.0009 stands for a step of 0.03 pixels.
        // With eps 0 this never stops the loop.
        if (k.eps > dx * dx + dy * dy) break;
        // A step that nearly undoes the previous one means the position is swinging between two
        // points. Half of it is taken back: after +0.2 and -0.2 the result lies midway. The first
        // iteration has no previous step to compare.
        if (j > 0 && std::fabs(dx + dxPrev) < 0.01f && std::fabs(dy + dyPrev) < 0.01f) {
            vx -= 0.5f * dx;
            vy -= 0.5f * dy;
            break;
        }
        dxPrev = dx;
        dyPrev = dy;
    }
    // Running into the iteration cap still counts as tracked.
    return true;
}

}  // namespace

// Refines all features level by level, from the coarsest to the finest. featureXY_out must hold
// the start positions on entry, and between levels it carries each tracked position in the
// coordinates of the level just finished.
void trackLKPyramidC(const uint8_t* src1, const uint8_t* src2, const orvPyrLevel_v2* levels1,
                     const orvPyrLevel_v2* levels2, const float* featureXY, float* featureXY_out,
                     int32_t* featureStatus, int32_t featureLen, int32_t hw, int32_t hh, int32_t maxIterations,
                     int32_t nPyramidLevels, void* work, size_t workBytes, int32_t termCriteria, float maxEpsilon) {
    if (!work || !levels1 || !levels2 || !featureXY_out || !featureXY || !src1 || !src2 || featureLen <= 0 ||
        hh <= 1 || hw <= 1 || nPyramidLevels < 0 || !featureStatus)
        return;
    if (workBytes < lkFloatWorkBytes(hw, hh, nPyramidLevels)) return;
    const int32_t L = nPyramidLevels;
    const size_t winW = 2 * size_t(hw) + 1, winH = 2 * size_t(hh) + 1;
    // The tables come first because they hold pointers and need the stricter alignment; the float
    // buffers follow without gaps.
    auto* t1 = static_cast<LkLevel*>(work);
    LkLevel* t2 = t1 + L;
    auto* scale = reinterpret_cast<float*>(t2 + L);
    FloatRun k;
    k.l1 = t1;
    k.l2 = t2;
    k.scale = scale;
    k.patch = scale + L;
    k.A = k.patch + (winW + 2) * (winH + 2);
    k.Ix = k.A + winW * winH;
    k.Iy = k.Ix + winW * winH;
    k.hw = hw;
    k.hh = hh;
    lkLevelTable(src1, levels1, L, t1);
    lkLevelTable(src2, levels2, L, t2);
    for (int32_t l = 0; l < L; ++l) scale[l] = l == 0 ? 1.f : scale[l - 1] * 0.5f;
    for (int32_t i = 0; i < featureLen; ++i) featureStatus[i] = 1;

    const float e = maxEpsilon > 0 ? std::min(maxEpsilon, 10.f) : 0.f;  // NaN: 0
    k.eps = termCriteria == 0 ? 0.0009f : e;
    // Criterion 1 ignores maxIterations and allows 30 steps; the others allow 1 to 100.
    k.cap = termCriteria == 1 ? 30 : clampIterations(maxIterations);

    for (int32_t l = L - 1; l >= 0; --l) {
        for (int32_t i = 0; i < featureLen; ++i) {
            float vx, vy;
            // Starts come in full-resolution pixels, so only the coarsest level scales them down;
            // later levels double the previous result. With 3 levels a start of 80 becomes 20,
            // then 40, then 80 if nothing moves.
            if (l == L - 1) {
                vx = featureXY_out[2 * i] * scale[l];
                vy = featureXY_out[2 * i + 1] * scale[l];
            } else {
                vx = 2.f * featureXY_out[2 * i];
                vy = 2.f * featureXY_out[2 * i + 1];
            }
            // A feature lost at a coarser level is not tried again, and its output keeps the value
            // last written.
            if (featureStatus[i] != 1) continue;
            const float ux = featureXY[2 * i] * scale[l], uy = featureXY[2 * i + 1] * scale[l];
            int32_t st = 1;
            const bool iterated = trackLKFeatureC(k, t1[l], t2[l], ux, uy, vx, vy, st);
            featureStatus[i] = st;
            if (!iterated) continue;  // the position stays as it was
            featureXY_out[2 * i] = vx;
            featureXY_out[2 * i + 1] = vy;
        }
    }
}

}  // namespace orv
