// The iteration the fixed-point and vector trackers share: level order and
// scaling, guesses, window intersection and clipping, patch placement, the
// change test of the structure tensor, the lost rule (D < 1), the 64-bit
// step and the two stop rules. The kernels K brings sample the patches,
// differentiate the first one and form the five sums:
//   K::T                       buffer element;
//   K::kRowP, K::kRowO         row lengths of the first patch and of J, Ix, Iy;
//   k.sample(level, dst, W, H, cx, cy)   a W x H patch at a 16.16 centre;
//   k.derivatives(P, Ix, Iy, winW, winH);
//   k.sums(I, J, Ix, Iy, w, h, all, g)   bx, by (and Gxx, Gxy, Gyy when all).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "features/lkflow/lkflow.h"
#include "features/lkflow/lkflow_level.h"

namespace orv {

inline int32_t lkWrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

template <class K>
void lkTrackCore(const K& k, const LkLevel* t1, const LkLevel* t2, const int32_t* in, int32_t* out, int32_t* status,
                 int32_t count, int32_t hw, int32_t hh, int32_t L, const LkStop& stop, typename K::T* P,
                 typename K::T* J, typename K::T* Ix, typename K::T* Iy) {
    const int32_t winW = 2 * hw + 1, winH = 2 * hh + 1;
    for (int32_t l = L - 1; l >= 0; --l) {
        const int sh = std::min(l, 62);
        const int64_t rl = l ? int64_t(1) << (sh - 1) : 0;
        const LkLevel& L1 = t1[l];
        const LkLevel& L2 = t2[l];
        for (int32_t i = 0; i < count; ++i) {
            const int32_t ux = int32_t((int64_t(in[2 * i]) + rl) >> sh);
            const int32_t uy = int32_t((int64_t(in[2 * i + 1]) + rl) >> sh);
            int32_t vx, vy;
            if (l < L - 1) {
                vx = lkWrap32(int64_t(uint32_t(out[2 * i]) << 1));
                vy = lkWrap32(int64_t(uint32_t(out[2 * i + 1]) << 1));
            } else {
                vx = int32_t((int64_t(out[2 * i]) + rl) >> sh);
                vy = int32_t((int64_t(out[2 * i + 1]) + rl) >> sh);
            }
            if (status[i] == 0) continue;
            int32_t x0, y0, x1, y1;
            intersectWindow(ux, uy, hw, hh, L1.width, L1.height, &x0, &y0, &x1, &y1);
            if (x1 - x0 < 1 || y1 - y0 < 1) {
                status[i] = 0;
                continue;
            }
            k.sample(L1, P, winW + 2, winH + 2, lkWrap32(int64_t(ux) + ((x0 + x1 - 2 * hw - 2) * 32768)),
                     lkWrap32(int64_t(uy) + ((y0 + y1 - 2 * hh - 2) * 32768)));
            k.derivatives(P, Ix, Iy, winW, winH);

            int32_t prev[4] = {-1, -1, -1, -1};
            int32_t g[5] = {0, 0, 0, 0, 0};
            int64_t D = 1;
            int32_t dxPrev = 0, dyPrev = 0;
            bool lost = false;
            for (int32_t j = 0; j < stop.cap; ++j) {
                int32_t mx0, my0, mx1, my1;
                intersectWindow(vx, vy, hw, hh, L2.width, L2.height, &mx0, &my0, &mx1, &my1);
                mx0 = std::max(mx0, x0);
                my0 = std::max(my0, y0);
                mx1 = std::min(mx1, x1);
                my1 = std::min(my1, y1);
                if (mx1 - mx0 < 1 || my1 - my0 < 1) {
                    lost = true;
                    break;
                }
                k.sample(L2, J, winW, winH, lkWrap32(int64_t(vx) + ((mx0 + mx1 - winW - 1) * 32768)),
                         lkWrap32(int64_t(vy) + ((my0 + my1 - winH - 1) * 32768)));
                const uint32_t w = uint32_t(mx1 - mx0), h = uint32_t(my1 - my0);
                const size_t o = size_t(my0) * K::kRowO + mx0;
                const bool changed = mx0 != prev[0] || my0 != prev[1] || mx1 != prev[2] || my1 != prev[3];
                k.sums(P + size_t(my0 + 1) * K::kRowP + (mx0 + 1), J + o, Ix + o, Iy + o, w, h, changed, g);
                if (changed) {
                    prev[0] = mx0, prev[1] = my0, prev[2] = mx1, prev[3] = my1;
                    D = (int64_t(g[2]) * g[4] - int64_t(g[3]) * g[3] + 32768) >> 16;
                    if (D < 1) {
                        lost = true;
                        break;
                    }
                }
                const int32_t dx = lkWrap32((int64_t(g[4]) * g[0] - int64_t(g[3]) * g[1] + (D >> 1)) / D);
                const int32_t dy = lkWrap32((int64_t(g[2]) * g[1] - int64_t(g[3]) * g[0] + (D >> 1)) / D);
                vx = lkWrap32(int64_t(vx) + dx);
                vy = lkWrap32(int64_t(vy) + dy);
                const uint64_t len = uint64_t(int64_t(dx) * dx) + uint64_t(int64_t(dy) * dy);
                if (uint64_t(stop.threshold) > len) break;
                if (j > 0 && std::abs(int64_t(lkWrap32(int64_t(dx) + dxPrev))) <= 655 &&
                    std::abs(int64_t(lkWrap32(int64_t(dy) + dyPrev))) <= 655) {
                    vx = lkWrap32(int64_t(vx) - ((int64_t(dx) + 1) >> 1));
                    vy = lkWrap32(int64_t(vy) - ((int64_t(dy) + 1) >> 1));
                    break;
                }
                dxPrev = dx;
                dyPrev = dy;
            }
            if (lost) status[i] = 0;
            out[2 * i] = vx;
            out[2 * i + 1] = vy;
        }
    }
}

}  // namespace orv
