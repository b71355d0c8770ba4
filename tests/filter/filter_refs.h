// Independent definitions of the neighbourhood filters, pixel by pixel in
// 64-bit arithmetic, for the filter tests: the binomial Gaussians with their
// frames, the box means with their fixed-point reciprocals and the 3x3
// median. Nothing here shares code with the library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "orvt.h"

namespace fref {

// What a filter writes in its frame (the pixels whose window reaches
// outside the image).
enum class Frame {
    Untouched,  // nothing
    Renorm,     // the sum over the taps inside, divided by their weights (truncating)
    Constant,   // the window with every pixel outside the image `value`
    Replicate,  // the window with coordinates clamped into the image
};

inline std::vector<int64_t> binomial(int r) {
    std::vector<int64_t> t(1, 1);
    for (int n = 0; n < 2 * r; ++n) {
        std::vector<int64_t> u(t.size() + 1, 0);
        for (size_t i = 0; i < t.size(); ++i) {
            u[i] += t[i];
            u[i + 1] += t[i];
        }
        t = u;
    }
    return t;
}

template <class T>
inline int64_t px(const orvt::GuardedImage& img, int64_t x, int64_t y) {
    T v;
    std::memcpy(&v, img.row(uint32_t(y)) + size_t(x) * sizeof(T), sizeof v);
    return int64_t(v);
}

template <class T>
inline void put(orvt::GuardedImage& img, uint32_t x, uint32_t y, int64_t v) {
    const T t = T(v);
    std::memcpy(img.row(y) + size_t(x) * sizeof(T), &t, sizeof t);
}

// A 32-bit image's sums are taken modulo 2^32.
template <class T>
inline int64_t wrapSum(int64_t s) {
    return sizeof(T) == 4 ? int64_t(int32_t(uint32_t(uint64_t(s)))) : s;
}

inline bool inFrame(int64_t x, int64_t y, int r, uint32_t w, uint32_t h) {
    return x < r || y < r || x + r >= int64_t(w) || y + r >= int64_t(h);
}

// The binomial blur of radius r into dst (pixels not written keep theirs):
// the interior (when `interior`) as the weighted sum >> 4r (floor), the
// frame by `frame`.
template <class T>
void gaussian(const orvt::GuardedImage& src, orvt::GuardedImage& dst, uint32_t w, uint32_t h, int r, bool interior,
              Frame frame, int64_t value = 0) {
    const std::vector<int64_t> t = binomial(r);
    const int shift = 4 * r;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const bool edge = inFrame(x, y, r, w, h);
            if (edge ? frame == Frame::Untouched : !interior) continue;
            int64_t s = 0, wsum = 0;
            for (int j = -r; j <= r; ++j)
                for (int i = -r; i <= r; ++i) {
                    int64_t xx = int64_t(x) + i, yy = int64_t(y) + j;
                    const int64_t wt = t[j + r] * t[i + r];
                    const bool inside = xx >= 0 && yy >= 0 && xx < w && yy < h;
                    if (edge && frame == Frame::Renorm) {
                        if (!inside) continue;
                        wsum += wt;
                    }
                    if (!inside && frame == Frame::Constant) {
                        s += wt * value;
                        continue;
                    }
                    xx = std::clamp<int64_t>(xx, 0, w - 1);
                    yy = std::clamp<int64_t>(yy, 0, h - 1);
                    s += wt * px<T>(src, xx, yy);
                }
            s = wrapSum<T>(s);
            put<T>(dst, x, y, edge && frame == Frame::Renorm ? s / wsum : s >> shift);
        }
}

// The box mean of an N x N window: (S * K + 32768) >> 16 of its sum S, the
// pixels outside the image 0 (Renorm is not a box rule), `value`, or
// replicated.
inline void box(const orvt::GuardedImage& src, orvt::GuardedImage& dst, uint32_t w, uint32_t h, int n, Frame frame,
                int64_t value = 0) {
    const int r = n / 2;
    const int64_t k = n == 3 ? 7282 : n == 5 ? 2621 : 542;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            int64_t s = 0;
            for (int j = -r; j <= r; ++j)
                for (int i = -r; i <= r; ++i) {
                    const int64_t xx = int64_t(x) + i, yy = int64_t(y) + j;
                    if (xx >= 0 && yy >= 0 && xx < w && yy < h) s += px<uint8_t>(src, xx, yy);
                    else if (frame == Frame::Constant) s += value;
                    else if (frame == Frame::Replicate)
                        s += px<uint8_t>(src, std::clamp<int64_t>(xx, 0, w - 1), std::clamp<int64_t>(yy, 0, h - 1));
                }
            put<uint8_t>(dst, x, y, (s * k + 32768) >> 16);
        }
}

// The 3x3 median: the fifth of the nine sorted window values; the interior
// always, the frame by `frame` (Constant or Replicate, or Untouched).
inline void median3x3(const orvt::GuardedImage& src, orvt::GuardedImage& dst, uint32_t w, uint32_t h, Frame frame,
                      int64_t value = 0, bool interior = true) {
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const bool edge = inFrame(x, y, 1, w, h);
            if (edge ? frame == Frame::Untouched : !interior) continue;
            int64_t v[9];
            int n = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    const int64_t xx = int64_t(x) + i, yy = int64_t(y) + j;
                    const bool inside = xx >= 0 && yy >= 0 && xx < w && yy < h;
                    v[n++] = !inside && frame == Frame::Constant
                                 ? value
                                 : px<uint8_t>(src, std::clamp<int64_t>(xx, 0, w - 1), std::clamp<int64_t>(yy, 0, h - 1));
                }
            std::sort(v, v + 9);
            put<uint8_t>(dst, x, y, v[4]);
        }
}

}  // namespace fref
