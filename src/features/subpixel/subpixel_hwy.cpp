// Sub-pixel refinement kernels, dispatched per CPU: the bilinear patch, the
// horizontal derivative, the vertical difference and the per-pixel terms of
// the normal equations as whole vectors (each element rounded as in its
// scalar definition), the sums over the window in row-major order, one
// element at a time.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "features/subpixel/subpixel_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "features/subpixel/subpixel.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Row r of the patch: t_c = a·((1 − b)·r0[c + 1] + b·r1[c + 1]) and
// dst[c] = t_(c−1)·(1 − a)/a + t_c, with t_(−1)·(1 − a)/a replaced by
// (1 − a)·((1 − b)·r0[0] + b·r1[0]).
void Rect(const uint8_t* src, uint32_t stride, float* dst, uint32_t W, uint32_t H, float a, float oneMinusB, float b,
          float oneMinusAOverA) {
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const hn::Rebind<uint8_t, decltype(df)> d8;
    const size_t L = hn::Lanes(df);
    const float oneMinusA = 1 - a;
    const auto va = hn::Set(df, a), v1b = hn::Set(df, oneMinusB), vb = hn::Set(df, b), vr = hn::Set(df, oneMinusAOverA);
    const auto load = [&](const uint8_t* p) HWY_ATTR { return hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(d8, p))); };
    for (uint32_t r = 0; r < H; ++r) {
        const uint8_t* r0 = src + size_t(r) * stride;
        const uint8_t* r1 = r0 + stride;
        float* d = dst + size_t(r) * W;
        const float first = oneMinusA * (oneMinusB * float(r0[0]) + b * float(r1[0]));
        uint32_t c = 0;
        // t of columns c .. c + L − 1 and of c − 1 .. c + L − 2 (from c ≥ 1).
        if (W >= L + 1) {
            d[0] = first + a * (oneMinusB * float(r0[1]) + b * float(r1[1]));
            // The last vector ends at W, over columns already written
            // (each column's value depends on its inputs alone).
            for (c = 1; c < W; c += uint32_t(L)) {
                if (c + L > W) c = W - uint32_t(L);
                const auto t = hn::Mul(va, hn::Add(hn::Mul(v1b, load(r0 + c + 1)), hn::Mul(vb, load(r1 + c + 1))));
                const auto tp = hn::Mul(va, hn::Add(hn::Mul(v1b, load(r0 + c)), hn::Mul(vb, load(r1 + c))));
                hn::StoreU(hn::Add(hn::Mul(tp, vr), t), df, d + c);
            }
            continue;
        }
        float prev = first;
        for (; c < W; ++c) {
            const float t = a * (oneMinusB * float(r0[c + 1]) + b * float(r1[c + 1]));
            d[c] = prev + t;
            prev = t * oneMinusAOverA;
        }
    }
}

// d[x] = fma(s[x + 1], k1, fma(s[x + 2], k2, s[x]·k0)), fused on every target.
void Deriv3(const float* src, uint32_t srcStride, uint32_t n, uint32_t m, float* dst, const float* k,
            uint32_t dstStride) {
    const hn::ScalableTag<float> df;
    const size_t L = hn::Lanes(df);
    const auto k0 = hn::Set(df, k[0]), k1 = hn::Set(df, k[1]), k2 = hn::Set(df, k[2]);
    for (uint32_t r = 0; r < m; ++r) {
        const float* s = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(src) + size_t(r) * srcStride);
        float* d = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(dst) + size_t(r) * dstStride);
        uint32_t x = 0;
#if HWY_NATIVE_FMA
        if (n >= L) {
            for (; x < n; x += uint32_t(L)) {
                if (x + L > n) x = n - uint32_t(L);  // the last vector ends at n
                const auto inner = hn::MulAdd(hn::LoadU(df, s + x + 2), k2, hn::Mul(hn::LoadU(df, s + x), k0));
                hn::StoreU(hn::MulAdd(hn::LoadU(df, s + x + 1), k1, inner), df, d + x);
            }
            continue;
        }
#else
        (void)L, (void)k0, (void)k1, (void)k2;
#endif
        for (; x < n; ++x) d[x] = __builtin_fmaf(s[x + 1], k[1], __builtin_fmaf(s[x + 2], k[2], s[x] * k[0]));
    }
}

// A (W x H) patch whose top-left sample is at (left, top), bilinear, the
// horizontal weight at least 0.0001, edges replicated.
void SamplePatch(const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride, float* dst, uint32_t W,
                 uint32_t H, float left, float top) {
    const float fx = std::floor(left), fy = std::floor(top);
    const float a = std::max(left - fx, 0.0001f), b = top - fy;
    const int64_t ix = int64_t(fx), iy = int64_t(fy);
    if (ix >= 0 && iy >= 0 && ix + W < width && iy + H < height) {
        Rect(src + size_t(iy) * stride + size_t(ix), stride, dst, W, H, a, 1 - b, b, (1 - a) / a);
        return;
    }
    const auto clampX = [&](int64_t x) { return size_t(std::clamp<int64_t>(x, 0, int64_t(width) - 1)); };
    const auto clampY = [&](int64_t y) { return size_t(std::clamp<int64_t>(y, 0, int64_t(height) - 1)); };
    const float ra = (1 - a) / a;
    for (uint32_t r = 0; r < H; ++r) {
        const uint8_t* r0 = src + clampY(iy + r) * stride;
        const uint8_t* r1 = src + clampY(iy + r + 1) * stride;
        const auto col = [&](int64_t x) { return (1 - b) * float(r0[clampX(x)]) + b * float(r1[clampX(x)]); };
        float prev = (1 - a) * col(ix);
        for (uint32_t c = 0; c < W; ++c) {
            const float t = a * col(ix + c + 1);
            dst[size_t(r) * W + c] = prev + t;
            prev = t * ra;
        }
    }
}

// The per-pixel terms of window pixel i: m·gx·gx, m·gx·gy, m·gy·gy and
// gxx·px + gxy·py, gxy·px + gyy·py, where (px, py) is the pixel's offset
// from the window centre.
void Terms(const SubPixWindow& w, const float* patch, const float* ix, float* iy, const float* pxs, float* gxx,
           float* gxy, float* gyy, float* tu, float* tv) {
    const hn::ScalableTag<float> df;
    const size_t L = hn::Lanes(df);
    const uint32_t pw = w.winW + 2;
    for (uint32_t r = 0; r < w.winH; ++r) {
        const float py = float(int64_t(r) - int64_t(w.bh));
        const auto vpy = hn::Set(df, py);
        const size_t o = size_t(r) * w.winW;
        const float* up = patch + size_t(r) * pw + 1;
        const float* dn = patch + size_t(r + 2) * pw + 1;
        uint32_t c = 0;
        for (; w.winW >= L && c < w.winW; c += uint32_t(L)) {
            if (c + L > w.winW) c = w.winW - uint32_t(L);  // the last vector ends at the row's end
            const auto m = hn::LoadU(df, w.mask + o + c), gx = hn::LoadU(df, ix + o + c);
            const auto gy = hn::Sub(hn::LoadU(df, dn + c), hn::LoadU(df, up + c));
            const auto px = hn::LoadU(df, pxs + c);
            const auto xx = hn::Mul(hn::Mul(m, gx), gx), xy = hn::Mul(hn::Mul(m, gx), gy);
            const auto yy = hn::Mul(hn::Mul(m, gy), gy);
            hn::StoreU(gy, df, iy + o + c);
            hn::StoreU(xx, df, gxx + o + c);
            hn::StoreU(xy, df, gxy + o + c);
            hn::StoreU(yy, df, gyy + o + c);
            hn::StoreU(hn::Add(hn::Mul(xx, px), hn::Mul(xy, vpy)), df, tu + o + c);
            hn::StoreU(hn::Add(hn::Mul(xy, px), hn::Mul(yy, vpy)), df, tv + o + c);
        }
        for (; c < w.winW; ++c) {
            const size_t i = o + c;
            const float m = w.mask[i], gx = ix[i], gy = dn[c] - up[c], px = pxs[c];
            iy[i] = gy;
            gxx[i] = m * gx * gx;
            gxy[i] = m * gx * gy;
            gyy[i] = m * gy * gy;
            tu[i] = gxx[i] * px + gxy[i] * py;
            tv[i] = gxy[i] * px + gyy[i] * py;
        }
    }
}

void RefineOne(const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride, const SubPixWindow& w,
               float* work, uint32_t cx, uint32_t cy, float* out) {
    const float x0 = float(cx), y0 = float(cy);
    float x = x0, y = y0;
    const uint32_t pw = w.winW + 2, ph = w.winH + 2;
    const size_t n = size_t(w.winW) * w.winH;
    float* patch = work;
    float* ix = patch + size_t(pw) * ph;
    float* iy = ix + n;
    float* gxx = iy + n;
    float* gxy = gxx + n;
    float* gyy = gxy + n;
    float* tu = gyy + n;
    float* tv = tu + n;
    float* pxs = tv + n;  // the column offsets from the centre
    static const float kDiff[3] = {-1.f, 0.f, 1.f};
    for (uint32_t c = 0; c < w.winW; ++c) pxs[c] = float(int64_t(c) - int64_t(w.bw));
    for (uint32_t k = 0;;) {
        SamplePatch(src, width, height, stride, patch, pw, ph, x - float((w.winW + 1) / 2), y - float((w.winH + 1) / 2));
        // Window pixel (c, r) is patch pixel (c + 1, r + 1).
        Deriv3(patch + pw, pw * 4, w.winW, w.winH, ix, kDiff, w.winW * 4);
        Terms(w, patch, ix, iy, pxs, gxx, gxy, gyy, tu, tv);
        float A = 0, B = 0, C = 0, U = 0, V = 0;
        for (size_t i = 0; i < n; ++i) {
            A += gxx[i];
            B += gxy[i];
            C += gyy[i];
            U += tu[i];
            V += tv[i];
        }
        const float D = A * C - B * B;
        if (std::fabs(D) > 1.4210855e-14f) {
            const float q = 1.0f / D;
            const float nx = x + C * q * U - B * q * V;
            y = y - B * q * U + A * q * V;
            x = nx;
        }
        if (++k >= w.maxIterations) break;
        const float dx = x - x0, dy = y - y0;
        if (!(dx * dx + dy * dy > w.eps)) break;
    }
    const bool near = std::fabs(x - x0) <= float(w.bw) && std::fabs(y - y0) <= float(w.bh);
    out[0] = near ? x : x0;
    out[1] = near ? y : y0;
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(RefineOne);
HWY_EXPORT(Rect);
HWY_EXPORT(Deriv3);

void subPixRefineOne(const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride, const SubPixWindow& w,
                     float* work, uint32_t cx, uint32_t cy, float* out) {
    HWY_DYNAMIC_DISPATCH(RefineOne)(src, width, height, stride, w, work, cx, cy, out);
}
void subPixRect(const uint8_t* src, uint32_t stride, float* dst, uint32_t W, uint32_t H, float a, float oneMinusB,
                float b, float oneMinusAOverA) {
    HWY_DYNAMIC_DISPATCH(Rect)(src, stride, dst, W, H, a, oneMinusB, b, oneMinusAOverA);
}
void subPixDeriv3(const float* src, uint32_t srcStride, uint32_t n, uint32_t m, float* dst, const float* k,
                  uint32_t dstStride) {
    HWY_DYNAMIC_DISPATCH(Deriv3)(src, srcStride, n, m, dst, k, dstStride);
}
}  // namespace orv
#endif
