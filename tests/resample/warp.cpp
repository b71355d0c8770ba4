// Warps: the perspective, affine patch and clipped affine entries on every
// platform path and Highway target against definitions written here (16.16
// and float sampling, row runs, border rings, spans and their pairs), with
// guard bytes around every destination and sources against inaccessible
// pages; OpenCV where it computes nearly the same; values, logs and bad
// arguments.
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "kernels.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"
#include "resample/warp/warp.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// ---------------------------------------------------------------------------
// Definitions.

int32_t truncSat(float v) {
    // Converting a NaN or an out-of-range float to int is undefined in C++, so both are settled
    // before the cast: NaN gives 0, and values at or past 2^31 in size give the nearest limit.
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.f) return INT32_MAX;
    if (v <= -2147483648.f) return INT32_MIN;
    return int32_t(v);
}
// Truncation moves negative values towards zero, so the result steps down by one when it lies
// above v: -0.25 truncates to 0 and gives -1. A NaN gives -1, which nearest sampling then rejects
// as outside. The test against INT32_MIN keeps t - 1 from overflowing.
int32_t floorOf(float v) {
    if (std::isnan(v)) return -1;
    const int32_t t = truncSat(v);
    return float(t) > v && t > INT32_MIN ? t - 1 : t;
}

// A borrowed view of one source plane. x counts bytes, so callers with several channels pass
// column * channels + channel. Nothing is checked here; callers must keep positions inside. y is
// widened before the product so that it is not formed in 32 bits on 64-bit platforms.
struct Plane {
    const uint8_t* p;
    uint32_t stride;
    uint8_t at(int64_t x, int64_t y) const { return p[size_t(y) * stride + size_t(x)]; }
};

enum class Persp { Bilinear, Nearest, Three, TwoPlanes };

// The 16.16 kernels: every row from its own index, single-precision
// positions accumulated along the row, one sampled run per row while W
// keeps its sign.
void defPerspFixed(Persp kind, const Plane* src, uint32_t sw, uint32_t sh, GuardedImage* const* dst, uint32_t dw,
                   uint32_t dh, const float* M, uint8_t outside, bool accumulated = false) {
    const bool nn = kind == Persp::Nearest;
    const int ch = kind == Persp::Three ? 3 : 1, planes = kind == Persp::TwoPlanes ? 2 : 1;
    // Exclusive limits in 16.16. Bilinear sampling also reads the right and lower neighbours, so
    // its limit is one pixel lower: with sw = 64 the largest sx is 62, and sx + 1 = 63 is still in
    // the row. Nearest may use all 64 columns.
    const int64_t lx = (int64_t(sw) - (nn ? 0 : 1)) * 65536, ly = (int64_t(sh) - (nn ? 0 : 1)) * 65536;
    // The kernels' parameter block advances its row starts by additions.
    float rX = M[2] * 65536.f, rY = M[5] * 65536.f, rW = M[8];
    // The summed starts run alongside the per-row ones and are used only when accumulated is set.
    // Repeated addition rounds differently from one fma per row, so the two can part in the last
    // bits.
    for (uint32_t y = 0; y < dh; ++y, rX += M[1] * 65536.f, rY += M[4] * 65536.f, rW += M[7]) {
        const float fy = float(y);
        float X = std::fma(M[1], fy, M[2]) * 65536.f, Y = std::fma(fy, M[4], M[5]) * 65536.f,
              W = std::fma(fy, M[7], M[8]);
        if (accumulated) X = rX, Y = rY, W = rW;
        const float dX = M[0] * 65536.f, dY = M[3] * 65536.f;
        // State of the run along a row: seen is set by the first sampled pixel, neg keeps the sign
        // W had there, and ended is set by the first outside pixel after it.
        bool seen = false, ended = false, neg = false;
        for (uint32_t x = 0; x < dw; ++x, X += dX, Y += dY, W += M[6]) {
            auto out = [&](int p, int c) -> uint8_t& { return dst[p]->row(y)[x * ch + c]; };
            auto fill = [&] {
                for (int p = 0; p < planes; ++p)
                    for (int c = 0; c < ch; ++c) out(p, c) = outside;
            };
            // Once the run has ended, pixels are filled without testing their position, even where
            // it would be inside again. When W takes the other sign the state is cleared and this
            // same pixel goes on to the normal test, where it may open a new run. A W of exactly 0
            // counts as no change.
            if (ended) {
                if (std::signbit(W) == neg || W == 0.f) {
                    fill();
                    continue;
                }
                ended = seen = false;
            }
            // W = 0 yields an infinity or, multiplied by a zero X or Y, a NaN. No branch is
            // needed: the saturating conversion and, at the source sizes used here, the range test
            // below turn both into fill.
            const float inv = 1.0f / W;
            float fx = X * inv, fyy = Y * inv;
            // 32768 is half a pixel in 16.16, so the shift by 16 below rounds to the nearest
            // pixel: 2.5 becomes 3.0 and picks column 3.
            if (nn) fx += 32768.f, fyy += 32768.f;
            const int32_t qx = truncSat(fx), qy = truncSat(fyy);
            // Written as a negated conjunction so that a NaN, which fails the comparisons, is
            // filled. The sign is tested on the floats because truncation would turn -0.5 into 0
            // and let it pass.
            if (!(fx >= 0 && fyy >= 0 && qx < lx && qy < ly)) {
                fill();
                // Only the bilinear kinds end a run; nearest tests each pixel on its own.
                if (!nn && seen) ended = true;
                continue;
            }
            if (!seen) neg = std::signbit(W);
            seen = true;
            // The upper bits are the pixel, the lower 16 the fraction: qx = 163840 is 2.5, so sx =
            // 2 and ax = 32768.
            const int64_t sx = qx >> 16, sy = qy >> 16;
            const int64_t ax = qx & 0xFFFF, ay = qy & 0xFFFF;
            for (int p = 0; p < planes; ++p)
                for (int c = 0; c < ch; ++c) {
                    if (nn) {
                        out(p, c) = src[p].at(sx, sy);
                        continue;
                    }
                    const int64_t p00 = src[p].at(sx * ch + c, sy), p01 = src[p].at((sx + 1) * ch + c, sy);
                    const int64_t p10 = src[p].at(sx * ch + c, sy + 1), p11 = src[p].at((sx + 1) * ch + c, sy + 1);
                    // Both rows are blended exactly with 16 fraction bits; the vertical blend
                    // brings them to 32 and rounds once by adding 2^31. The sum can reach 255 *
                    // 2^32, hence 64 bits. For rows 10, 20 and 30, 40 with both fractions 32768,
                    // top is 15 * 65536, bot 35 * 65536 and the output 25.
                    const int64_t top = p00 * 65536 + (p01 - p00) * ax, bot = p10 * 65536 + (p11 - p10) * ax;
                    out(p, c) = uint8_t((uint64_t(top) * uint64_t(65536 - ay) + uint64_t(bot) * uint64_t(ay) +
                                         (1ull << 31)) >> 32);
                }
        }
    }
}

// Unlike the 16.16 form, the result is truncated and not rounded: halfway between 100 and 101
// gives 100.
uint8_t floatBilinear(float p00, float p01, float p10, float p11, float ax, float ay) {
    const float top = std::fma(ax, p01 - p00, p00), bottom = std::fma(ax, p11 - p10, p10);
    return uint8_t(uint32_t(truncSat(std::fma(ay, bottom - top, top))));
}

// The float forms: row starts accumulated from row 0 (or from each row's
// index), floor positions; `ring` samples the one-pixel ring of value around
// the source.
enum class FloatKind { Bilinear, Nearest, Ring, Truncated3, Truncated2 };
void defPerspFloat(FloatKind kind, const Plane* src, uint32_t sw, uint32_t sh, GuardedImage* const* dst, uint32_t dw,
                   uint32_t dh, const float* M, uint8_t outside, bool perRow) {
    // Row starts, advanced at the end of each row or, with perRow, replaced at its beginning.
    float rx = M[2], ry = M[5], rw = M[8];
    const int ch = kind == FloatKind::Truncated3 ? 3 : 1, planes = kind == FloatKind::Truncated2 ? 2 : 1;
    // Only Ring may ask for positions off the source, and it gets the border value there. The
    // other kinds read memory directly, so pix is called only after the range test below has
    // passed.
    auto pix = [&](int p, int64_t x, int64_t y, int c) -> float {
        if (kind == FloatKind::Ring && (x < 0 || y < 0 || x >= sw || y >= sh)) return outside;
        return src[p].at(x * ch + c, y);
    };
    for (uint32_t y = 0; y < dh; ++y) {
        if (perRow) {
            const float fy = float(y);
            rx = std::fma(M[1], fy, M[2]);
            ry = std::fma(fy, M[4], M[5]);
            rw = std::fma(fy, M[7], M[8]);
        }
        float X = rx, Y = ry, W = rw;
        for (uint32_t x = 0; x < dw; ++x, X += M[0], Y += M[3], W += M[6]) {
            const float inv = 1.0f / W;
            auto out = [&](int p, int c) -> uint8_t& { return dst[p]->row(y)[x * ch + c]; };
            if (kind == FloatKind::Nearest) {
                // The half is added inside the fma and floor follows, so -0.4 goes to column 0
                // while -0.6 goes to -1 and is outside. A NaN also becomes -1.
                const int32_t ix = floorOf(std::fma(X, inv, 0.5f)), iy = floorOf(std::fma(Y, inv, 0.5f));
                out(0, 0) = ix >= 0 && iy >= 0 && ix < int64_t(sw) && iy < int64_t(sh) ? src[0].at(ix, iy) : outside;
                continue;
            }
            const float fx = X * inv, fy = Y * inv;
            int64_t ix, iy;
            bool in;
            if (kind == FloatKind::Truncated3 || kind == FloatKind::Truncated2) {
                // Truncation equals floor from 0 upwards, and negative positions are refused on
                // the floats themselves.
                ix = truncSat(fx), iy = truncSat(fy);
                in = fx >= 0 && fy >= 0 && ix < int64_t(sw) - 1 && iy < int64_t(sh) - 1;
            } else {
                ix = floorOf(fx), iy = floorOf(fy);
                // Ring accepts one pixel more on each side. For sw = 10 its ix runs from -1 to 9,
                // with the right neighbour up to column 10 in the ring; the plain form takes 0 to
                // 8.
                const int64_t lo = kind == FloatKind::Ring ? -1 : 0, d = kind == FloatKind::Ring ? 1 : 2;
                in = std::isfinite(fx) && std::isfinite(fy) && ix >= lo && iy >= lo && ix <= int64_t(sw) - d &&
                     iy <= int64_t(sh) - d;
            }
            // The weights are distances from the floor, also left of the source: position -0.5 has
            // ix = -1 and weight 0.5, halfway between the ring and column 0.
            for (int p = 0; p < planes; ++p)
                for (int c = 0; c < ch; ++c)
                    out(p, c) = in ? floatBilinear(pix(p, ix, iy, c), pix(p, ix + 1, iy, c), pix(p, ix, iy + 1, c),
                                                   pix(p, ix + 1, iy + 1, c), fx - float(ix), fy - float(iy))
                                   : outside;
        }
        rx += M[1];
        ry += M[4];
        rw += M[7];
    }
}

// A homography from destination to source: a rotation, scale and shift
// about the source centre, with perspective terms of up to `persp` over
// the destination size.
std::vector<float> randomHomography(Rng& rng, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh, float persp) {
    const float a = rng.f32(-0.6f, 0.6f), s = rng.f32(0.6f, 1.6f);
    const float m0 = s * std::cos(a), m1 = -s * std::sin(a), m3 = s * std::sin(a), m4 = s * std::cos(a);
    // Divided by the size, each term changes W by at most persp / 2 between the centre and an
    // edge. As W is 1 at the centre, it stays between 1 - persp and 1 + persp, so a persp below 1
    // keeps it positive.
    const float g = rng.f32(-persp, persp) / float(dw), h = rng.f32(-persp, persp) / float(dh);
    const float cx = float(dw) / 2, cy = float(dh) / 2;
    // Chosen so that the destination centre lands on the source centre, give or take a fifth of
    // the source size, which can push part of the destination outside.
    const float tx = float(sw) / 2 - (m0 * cx + m1 * cy) + rng.f32(-0.2f, 0.2f) * float(sw);
    const float ty = float(sh) / 2 - (m3 * cx + m4 * cy) + rng.f32(-0.2f, 0.2f) * float(sh);
    // Solves g * cx + h * cy + w = 1, so the shifts above need no division by W at the centre.
    const float w = 1.f - g * cx - h * cy;
    return {m0, m1, tx, m3, m4, ty, g, h, w};
}

// ---------------------------------------------------------------------------
// Perspective forms.

struct PerspForm {
    // One entry point paired with the definition it has to match. Both callables take arrays of
    // planes, of which the one-plane forms use element 0, and the same matrix and value, so
    // checkPersp can run them all alike.
    const char* name;
    Persp kind;
    uint32_t ch;
    // Calls the form; returns its status (0 for the functions that return nothing).
    std::function<int(const GuardedImage* const* s, uint32_t sw, uint32_t sh, GuardedImage* const* d, uint32_t dw,
                      uint32_t dh, const float* M, uint8_t v)>
        call;
    // Fills the definition's destinations.
    std::function<void(const Plane* s, uint32_t sw, uint32_t sh, GuardedImage* const* d, uint32_t dw, uint32_t dh,
                       const float* M, uint8_t v)>
        def;
};

// Where this holds, several forms below are compared with the 16.16 definition, otherwise with a
// float one that rounds differently. One odd width is enough for the float one, as in 33 to 40.
bool evenFixed(uint32_t sw, uint32_t dw) { return !(sw & 1) && !(dw & 1); }

const std::vector<PerspForm>& perspForms() {
    static const std::vector<PerspForm> forms = {
        {"orvWarpPerspectiveu8_v2", Persp::Bilinear, 1,
         [](auto s, auto sw, auto sh, auto d, auto dw, auto dh, auto M, uint8_t) {
             orvWarpPerspectiveu8_v2(s[0]->data(), sw, sh, s[0]->stride(), d[0]->data(), dw, dh, d[0]->stride(), M);
             return 0;
         },
         [](auto s, auto sw, auto sh, auto d, auto dw, auto dh, auto M, uint8_t) {
             if (evenFixed(sw, dw)) defPerspFixed(Persp::Bilinear, s, sw, sh, d, dw, dh, M, 0);
             else defPerspFloat(FloatKind::Bilinear, s, sw, sh, d, dw, dh, M, 0, false);
         }},
        {"orvWarpPerspectiveu8_v3 nearest", Persp::Nearest, 1,
         [](auto s, auto sw, auto sh, auto d, auto dw, auto dh, auto M, uint8_t) {
             return orvWarpPerspectiveu8_v3(s[0]->data(), sw, sh, s[0]->stride(), d[0]->data(), dw, dh,
                                            d[0]->stride(), M, 0);
         },
         [](auto s, auto sw, auto sh, auto d, auto dw, auto dh, auto M, uint8_t) {
             // The choice here rests on the source width alone: 18 is compared in 16.16, while 6
             // and 33 take the float definition.
             if (sw >= 17 && !(sw & 1)) defPerspFixed(Persp::Nearest, s, sw, sh, d, dw, dh, M, 0);
             else defPerspFloat(FloatKind::Nearest, s, sw, sh, d, dw, dh, M, 0, false);
         }},
        {"orvWarpPerspectiveu8_v3 float bilinear", Persp::Bilinear, 1,
         [](auto s, auto sw, auto sh, auto d, auto dw, auto dh, auto M, uint8_t) {
             return orvWarpPerspectiveu8_v3(s[0]->data(), sw, sh, s[0]->stride(), d[0]->data(), dw, dh,
                                            d[0]->stride(), M, 2);
         },
         [](auto s, auto sw, auto sh, auto d, auto dw, auto dh, auto M, uint8_t) {
             defPerspFloat(FloatKind::Bilinear, s, sw, sh, d, dw, dh, M, 0, false);
         }},
        {"orvWarpPerspectiveu8_v4 nearest", Persp::Nearest, 1,
         [](auto s, auto sw, auto sh, auto d, auto dw, auto dh, auto M, uint8_t v) {
             return orvWarpPerspectiveu8_v4(s[0]->data(), sw, sh, s[0]->stride(), d[0]->data(), dw, dh,
                                            d[0]->stride(), M, 0, 0, v);
         },
         [](auto s, auto sw, auto sh, auto d, auto dw, auto dh, auto M, uint8_t v) {
             // The value fills outside pixels here although the border type passed is 0.
             defPerspFixed(Persp::Nearest, s, sw, sh, d, dw, dh, M, v);
         }},
        {"orvWarpPerspectiveu8_v4 bilinear", Persp::Bilinear, 1,
         [](auto s, auto sw, auto sh, auto d, auto dw, auto dh, auto M, uint8_t v) {
             return orvWarpPerspectiveu8_v4(s[0]->data(), sw, sh, s[0]->stride(), d[0]->data(), dw, dh,
                                            d[0]->stride(), M, 1, 2, v);
         },
         [](auto s, auto sw, auto sh, auto d, auto dw, auto dh, auto M, uint8_t v) {
             defPerspFixed(Persp::Bilinear, s, sw, sh, d, dw, dh, M, v);
         }},
        {"orvWarpPerspectiveu8_v4 constant border", Persp::Bilinear, 1,
         [](auto s, auto sw, auto sh, auto d, auto dw, auto dh, auto M, uint8_t v) {
             return orvWarpPerspectiveu8_v4(s[0]->data(), sw, sh, s[0]->stride(), d[0]->data(), dw, dh,
                                            d[0]->stride(), M, 1, 1, v);
         },
         [](auto s, auto sw, auto sh, auto d, auto dw, auto dh, auto M, uint8_t v) {
             // Only this form blends with the border: a pixel half outside becomes a mix of value
             // and edge. Its row starts are computed afresh for each row, hence the last argument.
             defPerspFloat(FloatKind::Ring, s, sw, sh, d, dw, dh, M, v, true);
         }},
        {"orv3ChannelWarpPerspectiveu8_v2", Persp::Three, 3,
         [](auto s, auto sw, auto sh, auto d, auto dw, auto dh, auto M, uint8_t) {
             orv3ChannelWarpPerspectiveu8_v2(s[0]->data(), sw, sh, s[0]->stride(), d[0]->data(), dw, dh,
                                             d[0]->stride(), M);
             return 0;
         },
         [](auto s, auto sw, auto sh, auto d, auto dw, auto dh, auto M, uint8_t) {
             if (evenFixed(sw, dw)) defPerspFixed(Persp::Three, s, sw, sh, d, dw, dh, M, 0);
             else defPerspFloat(FloatKind::Truncated3, s, sw, sh, d, dw, dh, M, 0, false);
         }},
        // The C forms: single precision, the whole destination one block.
        {"orv3ChannelWarpPerspectiveu8C", Persp::Three, 3,
         [](auto s, auto sw, auto sh, auto d, auto dw, auto dh, auto M, uint8_t) {
             orv3ChannelWarpPerspectiveu8C(s[0]->data(), sw, sh, s[0]->stride(), d[0]->data(), dw, dh,
                                           d[0]->stride(), M);
             return 0;
         },
         [](auto s, auto sw, auto sh, auto d, auto dw, auto dh, auto M, uint8_t) {
             // The C form is held to the float definition at even widths as well.
             defPerspFloat(FloatKind::Truncated3, s, sw, sh, d, dw, dh, M, 0, false);
         }},
        {"orv2PlaneWarpPerspectiveu8C", Persp::TwoPlanes, 1,
         [](auto s, auto sw, auto sh, auto d, auto dw, auto dh, auto M, uint8_t) {
             return orv2PlaneWarpPerspectiveu8C(s[0]->data(), s[1]->data(), sw, sh, s[0]->stride(), s[1]->stride(),
                                                d[0]->data(), d[1]->data(), dw, dh, d[0]->stride(), d[1]->stride(), M);
         },
         [](auto s, auto sw, auto sh, auto d, auto dw, auto dh, auto M, uint8_t) {
             defPerspFloat(FloatKind::Truncated2, s, sw, sh, d, dw, dh, M, 0, false);
         }},
        {"orv2PlaneWarpPerspectiveu8", Persp::TwoPlanes, 1,
         [](auto s, auto sw, auto sh, auto d, auto dw, auto dh, auto M, uint8_t) {
             return orv2PlaneWarpPerspectiveu8(s[0]->data(), s[1]->data(), sw, sh, s[0]->stride(), s[1]->stride(),
                                               d[0]->data(), d[1]->data(), dw, dh, d[0]->stride(), d[1]->stride(), M);
         },
         [](auto s, auto sw, auto sh, auto d, auto dw, auto dh, auto M, uint8_t) {
             if (evenFixed(sw, dw)) defPerspFixed(Persp::TwoPlanes, s, sw, sh, d, dw, dh, M, 0);
             else defPerspFloat(FloatKind::Truncated2, s, sw, sh, d, dw, dh, M, 0, false);
         }},
    };
    return forms;
}

struct PerspCase {
    uint32_t sw, sh, dw, dh;
    std::vector<float> M;
    uint8_t value;
};

// Runs a form on every path and compares every destination with the
// definition, guard bytes intact.
void checkPersp(Rng& rng, const PerspForm& f, const PerspCase& c, const char* target) {
    const uint32_t planes = f.kind == Persp::TwoPlanes ? 2 : 1;
    std::vector<GuardedImage> src, want, got;
    for (uint32_t p = 0; p < planes; ++p) {
        src.emplace_back(c.sw * f.ch, c.sh, orvt::randomStride(rng, c.sw * f.ch), orvt::randomOffset(rng));
        src.back().fillRandom(rng);
        want.emplace_back(c.dw * f.ch, c.dh, orvt::randomStride(rng, c.dw * f.ch), orvt::randomOffset(rng));
        got.emplace_back(c.dw * f.ch, c.dh, want.back().stride(), orvt::randomOffset(rng));
    }
    Plane sp[2];
    const GuardedImage* s[2];
    GuardedImage *w[2], *g[2];
    // Pointers are taken only after the vectors are full, since emplace_back may move the images.
    for (uint32_t p = 0; p < planes; ++p) {
        sp[p] = {src[p].data(), src[p].stride()};
        s[p] = &src[p];
        w[p] = &want[p];
        g[p] = &got[p];
    }
    f.def(sp, c.sw, c.sh, w, c.dw, c.dh, c.M.data(), c.value);
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        // Refilled for each path, so that pixels a path leaves unwritten fail instead of passing
        // on the output of the path before.
        for (uint32_t p = 0; p < planes; ++p) got[p].fill(0x3C);
        const int rc = f.call(s, c.sw, c.sh, g, c.dw, c.dh, c.M.data(), c.value);
        const std::string ctx = std::string(f.name) + " " + target + " " + path.name + " " + std::to_string(c.sw) +
                                "x" + std::to_string(c.sh) + " -> " + std::to_string(c.dw) + "x" +
                                std::to_string(c.dh);
        // A failed ASSERT leaves only the lambda; the callers look at HasFatalFailure to stop
        // their own loops.
        ASSERT_EQ(rc, 0) << ctx;
        for (uint32_t p = 0; p < planes; ++p) {
            ASSERT_TRUE(orvt::sameRows(want[p], got[p])) << ctx << " plane " << p;
            ASSERT_TRUE(orvt::intact(got[p])) << ctx;
        }
    });
}

HWY_BEFORE_TEST(WarpTargets);

// Random homographies (some mapping partly or wholly outside), sizes around
// the inline thresholds (40 rows per worker, 80-row jobs) and odd widths.
TEST_P(WarpTargets, PerspectiveEveryPathEqualsDefinition) {
    Rng rng(0x9e2a);
    const char* target = hwy::TargetName(GetParam());
    // Each row is source width and height, then destination width and height. The 4 x 1 source
    // leaves plain bilinear sampling no position inside, since it needs two rows.
    const uint32_t sizes[][4] = {{64, 48, 64, 48}, {130, 170, 120, 90}, {33, 29, 40, 37}, {200, 300, 96, 250},
                                 {18, 17, 26, 21}, {96, 161, 98, 330}, {4, 1, 300, 3}, {6, 2, 261, 5},
                                 {2, 3, 17, 4},    {1300, 8, 1290, 6}};
    for (const PerspForm& f : perspForms())
        for (const auto& sz : sizes) {
            // Strengths of 0, 0.15 and 0.3: one purely affine, and two that keep W positive over
            // the destination.
            const float persp = rng.range(0, 2) * 0.15f;
            checkPersp(rng, f, {sz[0], sz[1], sz[2], sz[3], randomHomography(rng, sz[0], sz[1], sz[2], sz[3], persp),
                                uint8_t(rng.u32())},
                       target);
            if (HasFatalFailure()) return;
        }
}

// The exported row kernels with a parameter block that they advance row by
// row: row starts accumulated from the block's first row.
TEST_P(WarpTargets, PerspectiveRowKernels) {
    Rng rng(0x9e2c);
    for (int n = 0; n < 6; ++n) {
        const uint32_t sw = 40 + 2 * uint32_t(rng.range(0, 60)), sh = 30 + uint32_t(rng.range(0, 50));
        const uint32_t dw = 1 + uint32_t(rng.range(0, 200)), dh = 1 + uint32_t(rng.range(0, 9));
        const auto M = randomHomography(rng, sw, sh, dw, dh, 0.2f);
        // The X and Y coefficients are scaled to 16.16 and those of W are not, so X / W comes out
        // in 16.16. defPerspFixed takes the plain matrix and does the same scaling itself.
        const float P0[9] = {M[0] * 65536.f, M[1] * 65536.f, M[2] * 65536.f, M[3] * 65536.f, M[4] * 65536.f,
                             M[5] * 65536.f, M[6], M[7], M[8]};
        for (Persp kind : {Persp::Bilinear, Persp::Nearest, Persp::Three, Persp::TwoPlanes}) {
            const uint32_t ch = kind == Persp::Three ? 3 : 1, planes = kind == Persp::TwoPlanes ? 2 : 1;
            std::vector<GuardedImage> src, want, got;
            Plane sp[2];
            GuardedImage* w[2];
            for (uint32_t p = 0; p < planes; ++p) {
                src.emplace_back(sw * ch, sh, sw * ch + 3);
                src.back().fillRandom(rng);
                want.emplace_back(dw * ch, dh);
                got.emplace_back(dw * ch, dh, dw * ch + 9);
            }
            for (uint32_t p = 0; p < planes; ++p) sp[p] = {src[p].data(), src[p].stride()}, w[p] = &want[p];
            // accumulated is set to follow the kernels' own additions. The fill of 5 matches the
            // argument of the first two kernels; the other two take no value, so their branches
            // compute the definition again with 0.
            defPerspFixed(kind, sp, sw, sh, w, dw, dh, M.data(), 5, true);
            float P[9];
            std::memcpy(P, P0, sizeof P);
            if (kind == Persp::Bilinear)
                warp_perspective_flt(src[0].data(), sw, sh, src[0].stride(), got[0].data(), dw, dh, got[0].stride(), P, 5);
            else if (kind == Persp::Nearest)
                warp_perspectiveNN_flt(src[0].data(), sw, sh, src[0].stride(), got[0].data(), dw, dh, got[0].stride(), P,
                                       5);
            else if (kind == Persp::Three)
                defPerspFixed(kind, sp, sw, sh, w, dw, dh, M.data(), 0, true),
                    warp_perspective_3chan_flt(src[0].data(), sw, sh, src[0].stride(), got[0].data(), dw, dh,
                                               got[0].stride(), P);
            else
                defPerspFixed(kind, sp, sw, sh, w, dw, dh, M.data(), 0, true),
                    warp_2plane_perspective_flt(src[0].data(), sw, sh, src[0].stride(), got[0].data(), dw, dh,
                                                got[0].stride(), src[1].data(), src[1].stride(), got[1].data(),
                                                got[1].stride(), P);
            for (uint32_t p = 0; p < planes; ++p) {
                ASSERT_TRUE(orvt::sameRows(want[p], got[p])) << int(kind) << " " << n;
                ASSERT_TRUE(orvt::intact(got[p]));
            }
            // The block advanced by dh rows.
            float Q[9];
            // The expected block is built with the same number of additions and not with dh *
            // step, because the comparison is bit for bit.
            std::memcpy(Q, P0, sizeof Q);
            for (uint32_t r = 0; r < dh; ++r) Q[2] += Q[1], Q[5] += Q[4], Q[8] += Q[7];
            ASSERT_EQ(std::memcmp(P, Q, sizeof P), 0);
        }
    }
}

// Matrices whose W changes sign inside rows, whose positions are not finite
// or that map everything outside.
TEST_P(WarpTargets, PerspectiveDegenerateMatrices) {
    Rng rng(0x9e2b);
    const char* target = hwy::TargetName(GetParam());
    // In the first matrix W reaches 0 at column 25. In row 0 of the last it does so at column 150,
    // which only the 300-wide destination passes: at column 250, X = -50, Y = -6 and W = -0.6,
    // source position (83.3, 10), inside the 280 x 60 source again.
    const std::vector<std::vector<float>> mats = {
        {1, 0, 0, 0, 1, 0, 0.02f, 0, -0.5f},          // W from -0.5 through 0 along each row
        {1, 0, 0, 0, 1, 0, -0.01f, 0.003f, 0.4f},     // W turns negative mid-row
        {0, 0, 0, 0, 0, 0, 0, 0, 0},                  // W = 0: every position non-finite
        {1, 0, 1e30f, 0, 1, 0, 0, 0, 1},              // everything far outside
        {1, 0, -500.f, 0, 1, 0, 0, 0, 1},
        {1, 0, 0, 0, 1, 0, 0, 0, 1},                  // identity
        {-1, 0, 200, -0.06f, 0.05f, 9, -0.006f, 0, 0.9f},  // W turning negative past column 128: sampled again
    };
    // The second size: rows longer than 256 pixels.
    const uint32_t sizes[][4] = {{70, 50, 70, 50}, {280, 60, 300, 37}};
    for (const PerspForm& f : perspForms())
        for (const auto& m : mats)
            for (const auto& sz : sizes) {
                checkPersp(rng, f, {sz[0], sz[1], sz[2], sz[3], m, 77}, target);
                if (HasFatalFailure()) return;
            }
}

// ---------------------------------------------------------------------------
// Clipped affine warps: the row procedure.

struct ClipFixed {
    // All in 16.16: dx, dy are the step per column and dxRow, dyRow per row; x0, y0 is the
    // position of pixel (0, 0); ox, oy leads from the first to the last column; xl, yl are the
    // last source column and row, inclusive.
    int32_t dx, dy, dxRow, dyRow, x0, y0, ox, oy, xl, yl;
};
// The offset to the last column is converted from the float product and not formed as (dw - 1) *
// dx. With M[0] = 0.3 and dw = 101, dx truncates to 19660 and a hundred steps make 1966000, while
// ox is about 1966080. Positions counted from the right can thus differ from those counted from
// the left.
ClipFixed clipFixed(const float* M, uint32_t sw, uint32_t sh, uint32_t dw) {
    return {truncSat(M[0] * 65536.f), truncSat(M[3] * 65536.f), truncSat(M[1] * 65536.f), truncSat(M[4] * 65536.f),
            truncSat(M[2] * 65536.f), truncSat(M[5] * 65536.f), truncSat(M[0] * float(dw - 1) * 65536.f),
            truncSat(M[3] * float(dw - 1) * 65536.f), truncSat((float(sw) - 1.f) * 65536.f),
            truncSat((float(sh) - 1.f) * 65536.f)};
}
// Positions wrap modulo 2^32; the sum is formed unsigned because signed overflow is undefined.
int32_t wadd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// The cubic convolution weight with parameter -0.75, for distances d >= 0. It is 1 at 0 and
// vanishes at 1 and from 2 on. At 0.5 it gives 0.59375 and at 1.5 -0.09375, so the four weights
// around a halfway point sum to 1.
float cubic(float d) {
    const int t = truncSat(d);
    if (t == 0) return std::fma(d, d * std::fma(d, 1.25f, -2.25f), 1.f);
    if (t == 1) return std::fma(d, std::fma(d, std::fma(d, -0.75f, 3.75f), -6.f), 3.f);
    return 0.f;
}

void bicubic3(const Plane& s, uint32_t sw, uint32_t sh, int32_t x, int32_t y, uint8_t* out) {
    const int32_t ix = x >> 16, iy = y >> 16;
    const float tx = float(x - ix * 65536) / 65536.f, ty = float(y - iy * 65536) / 65536.f;
    int32_t S[3] = {};
    float D = 0;
    for (int u = -1; u <= 2; ++u)
        for (int t = -1; t <= 2; ++t) {
            const int64_t xx = int64_t(ix) + t, yy = int64_t(iy) + u;
            // Neighbours off the source are left out of the sum and of D, so the division below
            // rescales the remaining weights instead of darkening the edge.
            if (xx < 0 || yy < 0 || xx >= sw || yy >= sh) continue;
            const float w = cubic(std::fabs(float(u) - ty)) * cubic(std::fabs(float(t) - tx));
            // Each product is truncated to an integer before it is added; summing floats and
            // truncating once can give other values.
            for (int c = 0; c < 3; ++c) S[c] += truncSat(w * float(s.at(xx * 3 + c, yy)));
            D += w;
        }
    for (int c = 0; c < 3; ++c) {
        // Negative weights can push the quotient below 0 or above 255, hence the clamp at both
        // ends. D = 0 is kept out of the division.
        const float v = D == 0 ? 0.f : float(S[c]) / D;
        out[c] = D == 0 || v < 0 ? 0 : truncSat(v) > 255 ? 255 : uint8_t(truncSat(v));
    }
}

// One block of rows of the clipped warp (interpolation 0 nearest, 1
// bilinear, 3 bicubic three channels); span positions held inside the
// source and neighbours past the last column or row the edge pixel.
void defClipped(const Plane& s, uint32_t sw, uint32_t sh, const float* M, GuardedImage& d, uint32_t y0, uint32_t dw,
                uint32_t dh, std::vector<uint32_t>* pairs, int interp, uint8_t fill) {
    // The matrix is truncated to 16.16 once per block, so a row's position depends on the block it
    // belongs to. r counts from the block's first row; y0 only offsets the destination row and the
    // pair index.
    const ClipFixed f = clipFixed(M, sw, sh, dw);
    const int ch = interp == 3 ? 3 : 1;
    auto inside = [&](int32_t x, int32_t y) {
        if (interp != 0) return x >= 0 && x <= f.xl && y >= 0 && y <= f.yl;
        // Nearest judges the rounded pixel. With 64 columns, -0.5 rounds to 0 and 63.49 to 63,
        // both inside, while 63.5 gives 64 and is outside. 64 bits keep the added half from
        // overflowing near INT32_MAX.
        const int64_t rx = int64_t(x) + 32768, ry = int64_t(y) + 32768;
        return rx >= 0 && ry >= 0 && (rx & ~0xFFFFll) <= f.xl && (ry & ~0xFFFFll) <= f.yl;
    };
    auto sample = [&](int32_t x, int32_t y, uint8_t* out, bool first) {
        if (interp == 3) return bicubic3(s, sw, sh, std::clamp(x, 0, f.xl), std::clamp(y, 0, f.yl), out);
        if (interp == 0) {
            // Only the ends of a run are tested with inside, so positions are clamped in case one
            // between them strays off the source.
            const int64_t nx = std::clamp<int64_t>((int64_t(x) + 32768) >> 16, 0, sw - 1);
            const int64_t ny = std::clamp<int64_t>((int64_t(y) + 32768) >> 16, 0, sh - 1);
            *out = s.at(nx, ny);
            return;
        }
        // The first pixel passed inside at exactly this position and needs no clamp; the later
        // ones were not tested one by one.
        if (!first) x = std::clamp(x, 0, f.xl), y = std::clamp(y, 0, f.yl);
        const int32_t sx = x >> 16, sy = y >> 16, fx = x & 0xFFFF, fy = y & 0xFFFF;
        const int64_t sx1 = std::min<int64_t>(sx + 1, sw - 1), sy1 = std::min<int64_t>(sy + 1, sh - 1);
        const int32_t p00 = s.at(sx, sy), p01 = s.at(sx1, sy), p10 = s.at(sx, sy1), p11 = s.at(sx1, sy1);
        // The first pixel of a run has shortcuts for zero fractions: a copy, or a blend along one
        // axis with a single rounding. Later pixels take the two-step form below even then.
        if (first && fx == 0 && fy == 0) *out = uint8_t(p00);
        else if (first && fx == 0) *out = uint8_t(p00 + (((p10 - p00) * fy + 32768) >> 16));
        else if (first && fy == 0) *out = uint8_t(p00 + (((p01 - p00) * fx + 32768) >> 16));
        else {
            // The horizontal blends keep 7 fraction bits: 10 and 20 at fx = 32768 give 1280 + 640
            // = 1920, that is 15 * 128. bot - top is then at most 255 * 128, and its product with
            // fy plus the rounding term still fits a signed 32-bit integer.
            const int32_t top = (p00 << 7) + (((p01 - p00) * fx + 256) >> 9);
            const int32_t bot = (p10 << 7) + (((p11 - p10) * fx + 256) >> 9);
            *out = uint8_t((top + 64 + (((bot - top) * fy + 32768) >> 16)) >> 7);
        }
    };
    for (uint32_t r = 0; r < dh; ++r) {
        uint8_t* out = d.row(y0 + r);
        std::memset(out, fill, dw * ch);
        const int32_t xr = wadd(f.x0, int32_t(r * uint32_t(f.dxRow))), yr = wadd(f.y0, int32_t(r * uint32_t(f.dyRow)));
        uint32_t i = 0;
        // Searches from the left for the first inside pixel; i = dw means the row is empty and
        // keeps the fill written above.
        for (; i < dw; ++i)
            if (inside(wadd(xr, int32_t(i * uint32_t(f.dx))), wadd(yr, int32_t(i * uint32_t(f.dy))))) break;
        uint32_t end = dw;
        if (i < dw) {
            // The right end is searched backwards from the last column's own position, xr + ox, in
            // steps of dx. These positions are rounded differently from the ones sampled, so j can
            // differ from what a search from the left would find. The search stops at i, so a run
            // has at least one pixel.
            uint32_t j = dw - 1;
            while (j > i && !inside(wadd(wadd(xr, f.ox), -int32_t((dw - 1 - j) * uint32_t(f.dx))),
                                    wadd(wadd(yr, f.oy), -int32_t((dw - 1 - j) * uint32_t(f.dy)))))
                --j;
            for (uint32_t k = i; k <= j; ++k)
                sample(wadd(xr, int32_t(k * uint32_t(f.dx))), wadd(yr, int32_t(k * uint32_t(f.dy))), out + k * ch,
                       k == i);
            end = j + 1;
        }
        // Two words per destination row: the first sampled column and the one past the last. An
        // empty row stores dw twice.
        if (pairs) {
            (*pairs)[2 * (y0 + r)] = i;
            (*pairs)[2 * (y0 + r) + 1] = i < dw ? end : dw;
        }
    }
}

// The whole destination in chunks of 20 rows, each chunk's translation
// recomputed from its first row.
void defClippedChunks(const Plane& s, uint32_t sw, uint32_t sh, const float* M, GuardedImage& d, uint32_t dw,
                      uint32_t dh, std::vector<uint32_t>* pairs, int interp, uint8_t fill, bool chunked) {
    if (!chunked) return defClipped(s, sw, sh, M, d, 0, dw, dh, pairs, interp, fill);
    const int32_t dxRow = truncSat(M[1] * 65536.f), dyRow = truncSat(M[4] * 65536.f);
    for (uint32_t first = 0; first < dh; first += 20) {
        float Mc[6];
        std::memcpy(Mc, M, sizeof Mc);
        // The way to the chunk's first row is taken in 16.16, turned back into a float and added
        // to the translation, which defClipped truncates again. With M[1] = 0.25 and first = 20,
        // 20 * 16384 = 327680 adds 5.0. For other entries a chunk can start at slightly different
        // positions than a single block.
        Mc[2] = std::fma(float(int32_t(first * uint32_t(dxRow))), 1.f / 65536.f, M[2]);
        Mc[5] = std::fma(float(int32_t(first * uint32_t(dyRow))), 1.f / 65536.f, M[5]);
        defClipped(s, sw, sh, Mc, d, first, dw, std::min(20u, dh - first), pairs, interp, fill);
    }
}

std::vector<float> randomAffine(Rng& rng, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh) {
    // With perspective 0 the last three entries are 0, 0 and 1, so the first six alone are the
    // affine matrix.
    auto h = randomHomography(rng, sw, sh, dw, dh, 0);
    h.resize(6);
    return h;
}

struct ClipForm {
    const char* name;
    int interp;          // 3: bicubic
    bool cForm = false;  // the C form: the whole destination one block
    // Picks the entry from the fields. The bicubic ones take neither border type nor value. Of the
    // other non-C forms, a border type of 0 or more selects version 3, bilinear with v = 0 the
    // entry without an interpolation argument, and the rest version 2.
    int call(const GuardedImage& s, uint32_t sw, uint32_t sh, const float* M, GuardedImage& d, uint32_t dw,
             uint32_t dh, uint32_t* pairs, uint8_t v, int borderType) const {
        if (cForm && interp == 3) {
            orv3ChannelTransformAffineClippedBCu8C(s.data(), sw, sh, s.stride(), M, d.data(), dw, dh, d.stride(),
                                                   pairs);
            return 0;
        }
        if (cForm)
            return orvTransformAffineClippedu8C(s.data(), sw, sh, s.stride(), M, d.data(), dw, dh, d.stride(), pairs,
                                                orvInterpolationMode(interp),
                                                orvBorderType(borderType >= 0 ? borderType : ORV_BORDER_UNDEFINED), v);
        if (interp == 3) {
            orv3ChannelTransformAffineClippedBCu8(s.data(), sw, sh, s.stride(), M, d.data(), dw, dh, d.stride(),
                                                  pairs);
            return 0;
        }
        if (borderType >= 0)
            return orvTransformAffineClippedu8_v3(s.data(), sw, sh, s.stride(), M, d.data(), dw, dh, d.stride(),
                                                  pairs, interp, borderType, v);
        if (interp == 1 && !v) {
            orvTransformAffineClippedu8(s.data(), sw, sh, s.stride(), M, d.data(), dw, dh, d.stride(), pairs);
            return 0;
        }
        return orvTransformAffineClippedu8_v2(s.data(), sw, sh, s.stride(), M, d.data(), dw, dh, d.stride(), pairs,
                                              interp);
    }
};

void checkClipped(Rng& rng, const ClipForm& f, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh,
                  const std::vector<float>& M, int borderType, const char* target) {
    const uint32_t ch = f.interp == 3 ? 3 : 1;
    GuardedImage src(sw * ch, sh, orvt::randomStride(rng, sw * ch), orvt::randomOffset(rng));
    src.fillRandom(rng);
    GuardedImage want(dw * ch, dh, orvt::randomStride(rng, dw * ch)), got(dw * ch, dh, want.stride(), 1);
    // The lowest bit is set so that the border value cannot be 0 and be mistaken for the default
    // fill.
    const uint8_t v = uint8_t(rng.u32() | 1);
    // Only border type 1 fills with the value. v is still passed for types 0 and 2, whose outside
    // pixels have to be 0.
    const uint8_t fill = borderType == 1 ? v : 0;
    std::vector<uint32_t> wantPairs(2 * dh), gotPairs(2 * dh + 2);
    // Interpolation 2 is held to the bilinear definition. Chunks apply to destinations of 20 rows
    // or more called without a border type; the C forms and the calls with one are a single block.
    defClippedChunks({src.data(), src.stride()}, sw, sh, M.data(), want, dw, dh, &wantPairs, f.interp == 2 ? 1 : f.interp,
                     fill, borderType < 0 && dh >= 20 && !f.cForm);
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        got.fill(0x3C);
        std::fill(gotPairs.begin(), gotPairs.end(), 0xDEADBEEF);
        const int rc = f.call(src, sw, sh, M.data(), got, dw, dh, gotPairs.data(), borderType >= 0 ? v : 0, borderType);
        const std::string ctx = std::string(f.name) + " " + target + " " + path.name + " " + std::to_string(sw) + "x" +
                                std::to_string(sh) + " -> " + std::to_string(dw) + "x" + std::to_string(dh);
        ASSERT_EQ(rc, 0) << ctx;
        ASSERT_TRUE(orvt::sameRows(want, got)) << ctx;
        ASSERT_TRUE(orvt::intact(got)) << ctx;
        for (uint32_t i = 0; i < 2 * dh; ++i) ASSERT_EQ(gotPairs[i], wantPairs[i]) << ctx << " pair word " << i;
        ASSERT_EQ(gotPairs[2 * dh], 0xDEADBEEF) << ctx;
    });
}

const ClipForm kClipForms[] = {{"clipped bilinear", 1},
                               {"clipped nearest", 0},
                               {"clipped area as bilinear", 2},
                               {"clipped bicubic", 3},
                               {"orvTransformAffineClippedu8C bilinear", 1, true},
                               {"orvTransformAffineClippedu8C nearest", 0, true},
                               {"orv3ChannelTransformAffineClippedBCu8C", 3, true}};

TEST_P(WarpTargets, ClippedEveryPathEqualsDefinition) {
    Rng rng(0xc11b);
    const char* target = hwy::TargetName(GetParam());
    // The heights sit around the chunk of 20 rows: 19 stays one block, 20 is exactly one chunk,
    // and 41 leaves a last chunk of a single row.
    const uint32_t sizes[][4] = {{64, 48, 64, 48}, {130, 70, 150, 61}, {5, 4, 33, 19}, {200, 90, 97, 20},
                                 {3, 3, 7, 41},    {300, 41, 301, 45}};
    for (const ClipForm& f : kClipForms)
        for (const auto& sz : sizes) {
            checkClipped(rng, f, sz[0], sz[1], sz[2], sz[3], randomAffine(rng, sz[0], sz[1], sz[2], sz[3]), -1, target);
            if (HasFatalFailure()) return;
        }
    // Version 3 on the caller's thread with its border types.
    for (int bt : {0, 1, 2})
        for (int interp : {0, 1}) {
            for (bool cForm : {false, true}) {
                const ClipForm f{cForm ? "orvTransformAffineClippedu8C" : "orvTransformAffineClippedu8_v3", interp,
                                 cForm};
                checkClipped(rng, f, 90, 60, 100, 50, randomAffine(rng, 90, 60, 100, 50), bt, target);
                if (HasFatalFailure()) return;
            }
        }
}

// Edge cases of the run: identity, half a pixel right, everything outside,
// only the last column inside, steps along source rows.
TEST_P(WarpTargets, ClippedRuns) {
    Rng rng(0xc11c);
    const char* target = hwy::TargetName(GetParam());
    // In a 64 x 40 source, the shift by -63 leaves only destination column 63 inside, at source
    // column 0. The shift by 0.5 puts column 63 at 63.5, past the edge. The last matrix is a half
    // turn, so runs go from source column 63 down to 0.
    const std::vector<std::vector<float>> mats = {
        {1, 0, 0, 0, 1, 0},         {1, 0, 0.5f, 0, 1, 0},      {1, 0, 1000, 0, 1, 0},
        {1, 0, -63, 0, 1, 0},       {0.5f, 0, 3, 0, 1, 2},      {1, 0.25f, -10, -0.25f, 1, 5},
        {2.f, 0, 0, 0, 2.f, 0},     {-1, 0, 63.0f, 0, -1, 39.0f},
    };
    for (const ClipForm& f : kClipForms)
        for (const auto& m : mats) {
            checkClipped(rng, f, 64, 40, 64, 40, m, -1, target);
            if (HasFatalFailure()) return;
        }
}

TEST(Warp, ClippedIdentityAndPairs) {
    Rng rng(5);
    const uint32_t w = 64, h = 30;
    GuardedImage src(w, h), dst(w, h);
    src.fillRandom(rng);
    std::vector<uint32_t> pairs(2 * h);
    const float id[6] = {1, 0, 0, 0, 1, 0}, half[6] = {1, 0, 0.5f, 0, 1, 0}, out[6] = {1, 0, 500, 0, 1, 0};
    orvTransformAffineClippedu8(src.data(), w, h, src.stride(), id, dst.data(), w, h, dst.stride(), pairs.data());
    EXPECT_TRUE(orvt::sameRows(src, dst));
    for (uint32_t y = 0; y < h; ++y) EXPECT_TRUE(pairs[2 * y] == 0 && pairs[2 * y + 1] == w) << y;
    orvTransformAffineClippedu8(src.data(), w, h, src.stride(), half, dst.data(), w, h, dst.stride(), pairs.data());
    for (uint32_t y = 0; y < h; ++y) {
        // Column 63 maps to 63.5, past the last source column, so each row ends one pixel early
        // and keeps 0 there.
        EXPECT_TRUE(pairs[2 * y] == 0 && pairs[2 * y + 1] == w - 1) << y;
        EXPECT_EQ(dst.row(y)[w - 1], 0);
        EXPECT_EQ(dst.row(y)[3], (src.row(y)[3] + src.row(y)[4] + 1) / 2);
    }
    EXPECT_EQ(orvTransformAffineClippedu8_v3(src.data(), w, h, 0, out, dst.data(), w, h, 0, pairs.data(), 1, 1, 9), 0);
    for (uint32_t y = 0; y < h; ++y) {
        EXPECT_TRUE(pairs[2 * y] == w && pairs[2 * y + 1] == w);
        for (uint32_t x = 0; x < w; ++x) ASSERT_EQ(dst.row(y)[x], 9);
    }
    // Bicubic at exact pixel positions reproduces all three channels.
    GuardedImage src3(3 * w, h), dst3(3 * w, h);
    src3.fillRandom(rng);
    // At whole positions the cubic weight is 1 for the pixel itself and 0 for its neighbours, so
    // nothing is rounded.
    orv3ChannelTransformAffineClippedBCu8(src3.data(), w, h, 0, id, dst3.data(), w, h, 0, pairs.data());
    EXPECT_TRUE(orvt::sameRows(src3, dst3));
}

// Sources whose last row ends at an inaccessible page: samples on the last
// column and row (exact, drifting past it, nearest rounding up) read nothing
// beyond the image.
TEST_P(WarpTargets, SourcesAgainstPages) {
    Rng rng(0xfe11);
    const uint32_t sizes[][2] = {{64, 40}, {61, 23}, {3, 2}, {128, 20}};
    for (const auto& sz : sizes) {
        const uint32_t w = sz[0], h = sz[1];
        // This test compares nothing with a definition: a read beyond a plane faults on the page
        // next to it. src2 starts at a page, so reads before the image are caught as well.
        orvt::EdgePlane src(w, h, w, orvt::EdgePlane::kEndAtPage), src3(3 * w, h, 3 * w, orvt::EdgePlane::kEndAtPage);
        orvt::EdgePlane src2(w, h, w, orvt::EdgePlane::kStartAtPage);
        // Three bytes for each of w + 2 columns, and h + 3 rows, so the destination runs past the
        // source on both axes.
        GuardedImage dst(3 * w + 6, h + 3);
        std::vector<uint32_t> pairs(2 * (h + 3));
        // The shift of 0.9999 puts the right neighbour of column w - 2 on the last source column;
        // the scale of 1.0001 drifts by about 0.006 over 64 columns; 0.49 stays just below the
        // point where nearest rounds up.
        const float shifts[][6] = {{1, 0, 0.9999f, 0, 1, 0.9999f}, {1.0001f, 0, 0, 0, 1.0001f, 0},
                                   {1, 0, 0.49f, 0, 1, 0.49f},      {0.9999f, 0.0001f, 0.5f, 0.0001f, 0.9999f, 0.5f}};
        for (const auto& m : shifts)
            for (int interp : {0, 1}) {
                orvTransformAffineClippedu8_v2(src.data(), w, h, w, m, dst.data(), w + 2, h + 3, dst.stride(),
                                               pairs.data(), interp);
                const float p[9] = {m[0], m[1], m[2], m[3], m[4], m[5], 0, 0, 1};
                orvWarpPerspectiveu8_v4(src.data(), w, h, w, dst.data(), w + 2, h + 3, dst.stride(), p, interp, 1, 7);
                orvWarpPerspectiveu8_v3(src.data(), w, h, w, dst.data(), w + 2, h + 3, dst.stride(), p, interp);
                orv2PlaneWarpPerspectiveu8(src.data(), src2.data(), w, h, w, w, dst.data(), dst.data() + 1, w + 2,
                                           h + 3, dst.stride(), dst.stride(), p);
                orv3ChannelWarpPerspectiveu8_v2(src3.data(), w, h, 3 * w, dst.data(), w + 2, h + 3, dst.stride(), p);
            }
        orv3ChannelTransformAffineClippedBCu8(src3.data(), w, h, 3 * w, shifts[0], dst.data(), w + 2, h + 3,
                                              dst.stride(), pairs.data());
        EXPECT_TRUE(orvt::intact(dst));
        (void)rng;
    }
}

// ---------------------------------------------------------------------------
// Perspective values, logs and arguments.

TEST(Warp, PerspectiveIdentity) {
    Rng rng(7);
    const uint32_t w = 96, h = 50;
    GuardedImage src(w, h), dst(w, h);
    src.fillRandom(rng);
    const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    orvWarpPerspectiveu8(src.data(), w, h, dst.data(), w, h, id);
    // Bilinear needs a right and a lower neighbour, so even under the identity the last column and
    // row count as outside and are 0. Nearest, checked next, copies the whole picture.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            ASSERT_EQ(dst.row(y)[x], x == w - 1 || y == h - 1 ? 0 : src.row(y)[x]) << x << "," << y;
    EXPECT_EQ(orvWarpPerspectiveu8_v3(src.data(), w, h, 0, dst.data(), w, h, 0, id, 0), 0);
    EXPECT_TRUE(orvt::sameRows(src, dst));
    EXPECT_EQ(orvWarpPerspectiveu8_v4(src.data(), w, h, 0, dst.data(), w, h, 0, id, 0, 0, 200), 0);
    EXPECT_TRUE(orvt::sameRows(src, dst));
    // Half a pixel left of column 0 with the constant border: the mean of
    // the border value and column 0, truncated.
    const float left[9] = {1, 0, -0.5f, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(orvWarpPerspectiveu8_v4(src.data(), w, h, 0, dst.data(), w, h, 0, left, 1, 1, 101), 0);
    for (uint32_t y = 0; y + 1 < h; ++y) ASSERT_EQ(dst.row(y)[0], (101 + src.row(y)[0]) / 2) << y;
    // Three pixels left is beyond the ring, which reaches only to -1, so the plain value appears.
    const float far[9] = {1, 0, -3.f, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(orvWarpPerspectiveu8_v4(src.data(), w, h, 0, dst.data(), w, h, 0, far, 1, 1, 101), 0);
    EXPECT_EQ(dst.row(5)[0], 101);
}

// Version 1 of the three-channel warp is version 2 on packed rows.
TEST(Warp, ThreeChannelVersion1IsVersion2OnPackedRows) {
    // Version 1 has no stride parameters, so the images are built without padding for both calls
    // to see the same rows.
    Rng rng(17);
    // The first size has even widths and the second an odd source width, so both outcomes of
    // evenFixed are met.
    for (const auto& z : {std::array<uint32_t, 4>{40, 30, 52, 33}, std::array<uint32_t, 4>{97, 61, 64, 90}}) {
        const uint32_t sw = z[0], sh = z[1], dw = z[2], dh = z[3];
        GuardedImage src(3 * sw, sh, 3 * sw), want(3 * dw, dh, 3 * dw), got(3 * dw, dh, 3 * dw);
        src.fillRandom(rng);
        const auto M = randomHomography(rng, sw, sh, dw, dh, 0.15f);
        orv3ChannelWarpPerspectiveu8_v2(src.data(), sw, sh, 3 * sw, want.data(), dw, dh, 3 * dw, M.data());
        got.fill(0x3C);
        orv3ChannelWarpPerspectiveu8(src.data(), sw, sh, got.data(), dw, dh, M.data());
        ASSERT_TRUE(orvt::sameRows(want, got)) << sw << "x" << sh << " -> " << dw << "x" << dh;
        ASSERT_TRUE(orvt::intact(got));
    }
}

TEST(Warp, PerspectiveArgumentsAndFailures) {
    const uint32_t w = 40, h = 30;
    GuardedImage src(w, h), dst(w, h);
    const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    dst.fill(0x11);
    orvt::LogCapture log;
    EXPECT_EQ(orvWarpPerspectiveu8_v3(nullptr, w, h, 0, dst.data(), w, h, 0, id, 1), 3);
    EXPECT_EQ(orvWarpPerspectiveu8_v3(src.data(), w, h, w - 1, dst.data(), w, h, 0, id, 1), 3);
    EXPECT_EQ(orvWarpPerspectiveu8_v3(src.data(), w, h, 0, dst.data(), w, h, 0, nullptr, 1), 3);
    EXPECT_EQ(orvWarpPerspectiveu8_v3(src.data(), w, h, 0, dst.data(), w, h, 0, id, 3), 3);
    EXPECT_EQ(orvWarpPerspectiveu8_v4(src.data(), w, h, 0, dst.data(), 0, h, 0, id, 1, 0, 0), 3);
    EXPECT_EQ(orvWarpPerspectiveu8_v4(src.data(), w, h, 0, dst.data(), w, h, 0, id, 3, 1, 0), 3);
    EXPECT_EQ(orvWarpPerspectiveu8_v4(src.data(), w, h, 0xFFFFFFF0u, nullptr, w, h, 0, id, 1, 1, 0), 3);
    EXPECT_EQ(orv2PlaneWarpPerspectiveu8(src.data(), nullptr, w, h, 0, 0, dst.data(), dst.data(), w, h, 0, 0, id), 3);
    // Rows of more than 2^32 bytes cannot be described by a stride.
    orv3ChannelWarpPerspectiveu8_v2(src.data(), 0x60000000u, h, 0, dst.data(), w, h, 0, id);
    // 0x60000000 pixels of three bytes are 4831838208 bytes, past 2^32 = 4294967296. The entry
    // returns nothing, so its refusal is looked up in the log.
    EXPECT_TRUE(log.has("Assert failure encountered at line no."));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) ASSERT_EQ(dst.row(y)[x], 0x11);
    // The padded copy refused: 5, nothing written.
    platform_heap_refuse_all(1);
    // A refused allocation returns 5, which sets it apart from the 3 of bad arguments. The refusal
    // is switched off again right after the two calls, as it would hit later allocations too.
    EXPECT_EQ(orvWarpPerspectiveu8_v4(src.data(), w, h, 0, dst.data(), w, h, 0, id, 1, 1, 0), 5);
    EXPECT_EQ(orvWarpPerspectiveu8C(src.data(), w, h, 0 + w, dst.data(), w, h, w, id, 1, 1, 0), 5);
    platform_heap_refuse_all(0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) ASSERT_EQ(dst.row(y)[x], 0x11);
    EXPECT_TRUE(orvt::intact(dst));
}

TEST(Warp, PerspectiveTraces) {
    const uint32_t w = 20, h = 10;
    GuardedImage src(w, h), dst(w, h);
    const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Lowered so that the traces reach the capture. The setting outlives the test, so it is set to
    // 3 at the end.
    platform_log_threshold(0);
    orvt::LogCapture log;
    orvWarpPerspectiveu8(src.data(), w, h, dst.data(), w, h, id);
    EXPECT_TRUE(log.has("orvWarpPerspectiveu8:src=")) << log.dump();
    EXPECT_TRUE(log.has("kernel=")) << log.dump();
    // Version 1 has to leave a trace under the name of version 2 as well.
    EXPECT_TRUE(log.has("orvWarpPerspectiveu8_v2:warpmatrix=")) << log.dump();
    log.clear();
    orv2PlaneWarpPerspectiveu8(src.data(), src.data(), w, h, 0, 0, dst.data(), dst.data(), w, h, 0, 0, id);
    EXPECT_TRUE(log.has("orv2PlaneWarpPerspectiveu8:dst1Stride=")) << log.dump();
    platform_log_threshold(3);
}

#if ORVIK_HAVE_OPENCV
// OpenCV samples with 5-bit tables and rounds: pixels whose whole
// neighbourhood lies at least a pixel inside the source agree within 2.
TEST(WarpOpenCV, PerspectiveAndAffineClose) {
    Rng rng(0x0c5);
    for (int i = 0; i < 6; ++i) {
        const uint32_t sw = 160 + 2 * uint32_t(rng.range(0, 40)), sh = 120, dw = 150, dh = 110;
        GuardedImage src(sw, sh), dst(dw, dh);
        src.fillRandom(rng);
        // A smooth source: the rounding of both libraries stays small.
        for (uint32_t y = 0; y < sh; ++y)
            for (uint32_t x = 0; x < sw; ++x) src.row(y)[x] = uint8_t(20 + x / 2 + y + (src.row(y)[x] & 3));
        // Odd rounds have perspective; in even ones the last matrix row is 0, 0, 1, so the affine
        // entry can be compared using the same matrix.
        const auto M = randomHomography(rng, sw, sh, dw, dh, i & 1 ? 0.2f : 0.f);
        const cv::Mat s(int(sh), int(sw), CV_8U, src.data(), src.stride());
        cv::Mat want;
        const cv::Matx33f m(M.data());
        // WARP_INVERSE_MAP tells OpenCV that the matrix already maps destination to source;
        // without it OpenCV would invert the matrix first.
        cv::warpPerspective(s, want, m, cv::Size(int(dw), int(dh)), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                            cv::BORDER_CONSTANT, 0);
        orvWarpPerspectiveu8_v2(src.data(), sw, sh, 0, dst.data(), dw, dh, dst.stride(), M.data());
        GuardedImage clip(dw, dh);
        cv::Mat wantAffine;
        // The first six entries are the full map only in even rounds; in odd ones the affine
        // result is computed but not compared below.
        cv::warpAffine(s, wantAffine, cv::Matx23f(M.data()), cv::Size(int(dw), int(dh)),
                       cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, 0);
        orvTransformAffineClippedu8(src.data(), sw, sh, 0, M.data(), clip.data(), dw, dh, clip.stride(), nullptr);
        int compared = 0;
        for (uint32_t y = 0; y < dh; ++y)
            for (uint32_t x = 0; x < dw; ++x) {
                // Positions are recomputed in double to select the pixels to compare; the margins
                // keep border handling out of the comparison.
                const double W = M[6] * x + M[7] * y + M[8];
                const double fx = (M[0] * x + M[1] * y + M[2]) / W, fy = (M[3] * x + M[4] * y + M[5]) / W;
                if (fx > 1 && fy > 1 && fx < sw - 3 && fy < sh - 3) {
                    ASSERT_NEAR(dst.row(y)[x], want.at<uint8_t>(int(y), int(x)), 2) << x << "," << y;
                    ++compared;
                }
                if (i & 1) continue;
                if (fx > 1 && fy > 1 && fx < sw - 3 && fy < sh - 3) {
                    ASSERT_NEAR(clip.row(y)[x], wantAffine.at<uint8_t>(int(y), int(x)), 2) << x << "," << y;
                }
            }
        // Guards against passing with next to nothing compared: more than 1000 of the 16500 pixels
        // must have qualified.
        EXPECT_GT(compared, 1000);
    }
}
#endif

// ---------------------------------------------------------------------------
// Affine patch warps.

// The patch definition for matrices whose entries times 2^s are integers
// (so the dspfloat rounding is exact) and whose corners lie inside.
void defPatch(const Plane& s, uint32_t sw, uint32_t sh, const float* pos, const float* A, GuardedImage& d, uint32_t pw,
              uint32_t ph) {
    // n, the largest entry rounded up, sets how many fraction bits the matrix keeps: 14 for n = 1,
    // 13 for 2 and 3, 12 from 4 to 7. A matrix of zeros has no logarithm and must not be passed.
    float mx = 0;
    for (int k = 0; k < 4; ++k) mx = std::max(mx, std::fabs(A[k]));
    const int n = int(std::ceil(mx));
    const int s2 = 14 - int(std::floor(std::log2(double(n))));
    int32_t a[4];
    // Rounded to s2 fraction bits, then shifted to 16.16: 0.75 with s2 = 14 is 12288, and 12288 <<
    // 2 = 49152.
    for (int k = 0; k < 4; ++k) a[k] = int32_t(std::floor(double(A[k]) * (1 << s2) + 0.5)) << (16 - s2);
    const int64_t px = int64_t(std::floor(double(pos[0]) * 65536 + 0.5)), py = int64_t(std::floor(double(pos[1]) * 65536 + 0.5));
    for (uint32_t j = 0; j < ph; ++j)
        for (uint32_t i = 0; i < pw; ++i) {
            // (i - pw / 2) exactly: the corner formula halves pw in fixed point.
            const int64_t x = px + ((2 * int64_t(i) - pw) * a[0] + (2 * int64_t(j) - ph) * a[1]) / 2;
            const int64_t y = py + ((2 * int64_t(i) - pw) * a[2] + (2 * int64_t(j) - ph) * a[3]) / 2;
            const int64_t sx = x >> 16, sy = y >> 16, fx = x & 0xFFFF, fy = y & 0xFFFF;
            const int64_t sx1 = std::min<int64_t>(sx + 1, sw - 1), sy1 = std::min<int64_t>(sy + 1, sh - 1);
            // Each pair of horizontal weights adds up to 65535, not 65536, and the halved vertical
            // ones to 32767. The rounding term covers the loss: a flat area of 255 gives 255 *
            // 65535 * 65534 + 2^31, which still shifts down to 255.
            const int64_t top = s.at(sx, sy) * (65535 - fx) + s.at(sx1, sy) * fx;
            const int64_t bot = s.at(sx, sy1) * (65535 - fx) + s.at(sx1, sy1) * fx;
            d.row(j)[i] = uint8_t((2 * (top * ((65535 - fy) >> 1) + bot * (fy >> 1)) + (1ll << 31)) >> 32);
        }
}

TEST(WarpPatch, EveryPathEqualsDefinition) {
    Rng rng(0xaff1);
    const uint32_t sw = 120, sh = 90;
    GuardedImage src(sw, sh, 131, 3);
    src.fillRandom(rng);
    const Plane sp{src.data(), src.stride()};
    // The largest entries round up to 1, 2 or 3, so the matrix keeps 14 or 13 fraction bits. The
    // sizes go down to one column and three rows.
    struct C {
        float A[4];
        uint32_t pw, ph;
    } cases[] = {{{1, 0, 0, 1}, 16, 16},        {{0, -1, 1, 0}, 21, 30},      {{0.75f, 0.25f, -0.25f, 0.75f}, 32, 31},
                 {{1.5f, 0, 0.125f, 2.f}, 9, 40}, {{-0.5f, 0.5f, 0.5f, 0.5f}, 1, 45}, {{2.25f, -1, 1, 1.5f}, 10, 3}};
    for (const C& c : cases) {
        const float pos[2] = {60.25f + float(rng.range(-5, 5)), 45.5f + float(rng.range(-5, 5))};
        GuardedImage want(c.pw, c.ph), got(c.pw, c.ph, c.pw + 7, 1);
        defPatch(sp, sw, sh, pos, c.A, want, c.pw, c.ph);
        orvt::forEachPath([&](const orvt::PathConfig& path) {
            got.fill(0x3C);
            ASSERT_EQ(orvTransformAffineu8_v2(src.data(), sw, sh, src.stride(), pos, c.A, got.data(), c.pw, c.ph,
                                              got.stride()),
                      0)
                << path.name;
            ASSERT_TRUE(orvt::sameRows(want, got)) << path.name << " " << c.pw << "x" << c.ph;
            ASSERT_TRUE(orvt::intact(got));
        });
    }
}

TEST(WarpPatch, ValuesLogsAndArguments) {
    Rng rng(0xaff2);
    const uint32_t sw = 64, sh = 48;
    GuardedImage src(sw, sh), patch(16, 16);
    src.fillRandom(rng);
    // big steps 40000 source pixels per column. The entry refuses zero and big without reaching
    // the message about the corners, as the EXPECT_FALSE below checks.
    const float id[4] = {1, 0, 0, 1}, zero[4] = {0, 0, 0, 0}, big[4] = {40000, 0, 0, 1};
    const float pos[2] = {20, 10};
    // Identity at an integral centre: the rectangle from centre - size / 2.
    ASSERT_EQ(orvTransformAffineu8(src.data(), sw, sh, pos, id, patch.data(), 16, 16), 0);
    // Centre (20, 10) less half of 16 is (12, 2), the source pixel of patch pixel (0, 0).
    for (uint32_t j = 0; j < 16; ++j)
        for (uint32_t i = 0; i < 16; ++i) ASSERT_EQ(patch.data()[j * 16 + i], src.row(2 + j)[12 + i]);
    orvt::LogCapture log;
    EXPECT_EQ(orvTransformAffineu8(src.data(), sw, sh, pos, zero, patch.data(), 16, 16), 1);
    EXPECT_EQ(orvTransformAffineu8(src.data(), sw, sh, pos, big, patch.data(), 16, 16), 1);
    EXPECT_FALSE(log.has("NOT inside"));
    // A corner on the last column is inside; one 1/65536 left of 0 is not.
    const float edge[2] = {float(sw - 8), 10};
    // Centre 56 spans columns 48 to 63, the last one; centre 57 below would need column 64.
    EXPECT_EQ(orvTransformAffineu8(src.data(), sw, sh, edge, id, patch.data(), 16, 16), 0);
    const float over[2] = {float(sw) - 7.f, 10};
    EXPECT_EQ(orvTransformAffineu8(src.data(), sw, sh, over, id, patch.data(), 16, 16), 1);
    const float left[2] = {8.f - 1.f / 65536.f, 10};
    EXPECT_EQ(orvTransformAffineu8(src.data(), sw, sh, left, id, patch.data(), 16, 16), 1);
    EXPECT_TRUE(log.has(" Coordinates of the warped square are NOT inside the image !!!", 3)) << log.dump();
    // Bad arguments return -1, while a matrix or position that cannot be sampled returns 1. The
    // stride of 15 is one short of the patch width.
    EXPECT_EQ(orvTransformAffineu8_v2(src.data(), sw, sh, 0, pos, id, patch.data(), 16, 16, 15), -1);
    EXPECT_EQ(orvTransformAffineu8_v2(nullptr, sw, sh, 0, pos, id, patch.data(), 16, 16, 0), -1);
    EXPECT_EQ(orvTransformAffineu8_v2(src.data(), sw, sh, 0, nullptr, id, patch.data(), 16, 16, 0), -1);
    EXPECT_EQ(orvTransformAffineu8_v2(src.data(), sw, sh, sw - 1, pos, id, patch.data(), 16, 16, 0), -1);
    EXPECT_TRUE(orvt::intact(patch));
}

// The exported kernels: trns_affine from a start and steps equals the
// entry's patch; trns_affine_flt at integral steps copies.
TEST(WarpPatch, Kernels) {
    Rng rng(0xaff3);
    const uint32_t sw = 80, sh = 60;
    GuardedImage src(sw, sh, 96);
    src.fillRandom(rng);
    const float A[4] = {0.75f, 0.5f, -0.25f, 1.25f}, pos[2] = {40.3f, 30.7f};
    GuardedImage want(12, 9), got(12, 9);
    defPatch({src.data(), src.stride()}, sw, sh, pos, A, want, 12, 9);
    // s = 14 for n = 2 (the largest entry 1.25 rounded up): steps of A * 2^16.
    const int32_t step[4] = {49152, -16384, 32768, 81920};
    // Pixel (0, 0) lies at pos - A (12 / 2, 9 / 2).
    const int64_t px = int64_t(std::floor(double(pos[0]) * 65536 + 0.5));
    const int64_t py = int64_t(std::floor(double(pos[1]) * 65536 + 0.5));
    // step holds x and y per column, then x and y per row, that is A[0], A[2], A[1], A[3] times
    // 65536. The height of 9 is odd, so the product comes before the halving: 9 * 32768 / 2 =
    // 147456. The y start adds 6 * 16384 because A[2] is negative.
    const int32_t start[2] = {int32_t(px - 6 * 49152 - 9 * 32768 / 2), int32_t(py + 6 * 16384 - 9 * 81920 / 2)};
    trns_affine(src.data(), start, src.stride(), got.data(), 12, 9, got.stride(), step);
    EXPECT_TRUE(orvt::sameRows(want, got));
    EXPECT_TRUE(orvt::intact(got));
    const float fstep[4] = {1, 0, 0, 1}, fstart[2] = {5, 7};
    GuardedImage copy(20, 10);
    trns_affine_flt(src.data(), src.stride(), copy.data(), copy.stride(), 20, 10, fstep, fstart);
    for (uint32_t y = 0; y < 10; ++y)
        for (uint32_t x = 0; x < 20; ++x) ASSERT_EQ(copy.row(y)[x], src.row(7 + y)[5 + x]);
}

// Samples in the last column and row of an image against an inaccessible
// page: the missing neighbours are the edge pixels.
TEST(WarpPatch, LastColumnAndRowStayInside) {
    const uint32_t w = 40, h = 40;
    orvt::EdgePlane src(w, h, w, orvt::EdgePlane::kEndAtPage);
    Rng rng(3);
    rng.fill(src.data(), size_t(w) * h);
    const float A[4] = {1.f, 0, 0, 1.f};
    // The last patch pixel lies at (38.5, 39.25): its right neighbour is the last column, 39, and
    // the row below is missing, so row 39 serves twice.
    const float pos[2] = {float(w) - 4.5f, float(h) - 3.75f};
    GuardedImage want(8, 8), got(8, 8);
    defPatch({src.data(), w}, w, h, pos, A, want, 8, 8);
    for (uint32_t ph : {8u, 31u}) {
        GuardedImage tall(8, ph);
        // The centre moves up by half of the added height, which keeps the last patch row at
        // 39.25: for 31 rows it is 36.25 - 11.5 = 24.75, and 24.75 + 14.5 = 39.25.
        const float p2[2] = {pos[0], pos[1] - float(ph - 8) / 2};
        GuardedImage wantTall(8, ph);
        defPatch({src.data(), w}, w, h, p2, A, wantTall, 8, ph);
        ASSERT_EQ(orvTransformAffineu8_v2(src.data(), w, h, w, p2, A, tall.data(), 8, ph, tall.stride()), 0);
        EXPECT_TRUE(orvt::sameRows(wantTall, tall));
    }
    ASSERT_EQ(orvTransformAffineu8_v2(src.data(), w, h, w, pos, A, got.data(), 8, 8, got.stride()), 0);
    EXPECT_TRUE(orvt::sameRows(want, got));
}

// ---------------------------------------------------------------------------
// The row kernels in the kernel harness: each vector kernel against its C
// form over every width, with sources against inaccessible pages.

// Source rows of the perspective row groups and the clipped span.
constexpr uint32_t kGroupSrcRows = 24;

constexpr uint32_t kPerspRowsOf = orv::kPerspRows;
// Start positions and steps of one group, filled in for all kPerspRowsOf rows even when rows is
// smaller. X, Y and their steps are in 16.16, W is plain.
struct PerspRowCase {
    PerspRowCase(uint32_t w, uint32_t salt);
    float X[kPerspRowsOf], Y[kPerspRowsOf], W[kPerspRowsOf];
    float dX, dY, dW;
    uint32_t rows;
    uint8_t outside;
};

// A row group's start positions and steps for a source of w x kGroupSrcRows
// pixels and w destination columns, drawn from w alone (the sweep computes
// the C form once for every target): rotations with some perspective (some
// strong enough that W changes sign in a row), zooms out that leave the
// source quickly, and shifts that sample the last column and row.
PerspRowCase::PerspRowCase(uint32_t w, uint32_t salt) {
    // Seeded from w and salt, so the C run and the vector run, which each build their own case,
    // get the same numbers.
    Rng rng(uint64_t(w) * 0x9E3779B97F4A7C15ull + salt);
    const uint32_t sh = kGroupSrcRows;
    std::vector<float> M;
    switch (w % 5) {
        case 0: M = randomHomography(rng, w, sh, w, kPerspRowsOf, 0.1f); break;
        case 1: M = randomHomography(rng, w, sh, w, kPerspRowsOf, 0.8f); break;
        // With a strength of 3, W can range from -2 to 4 over the group; the 0.8 above keeps it
        // positive.
        case 2: M = randomHomography(rng, w, sh, w, kPerspRowsOf, 3.f); break;
        case 3:
            M = randomHomography(rng, w, sh, w, kPerspRowsOf, 0.3f);
            // The shifts stay as they were, so the destination centre no longer lands near the
            // source centre, and the steps are two to six times as long.
            for (int k : {0, 1, 3, 4}) M[k] *= rng.f32(2.f, 6.f);
            break;
        // The last row of a full group lands at most one row above the source's last row, so its
        // lower neighbour is as a rule that last row.
        default:
            // Rows ending at the source's last row, columns at its last
            // column and past it.
            M = {1.f, 0.f, rng.f32(-2.f, 2.f), 0.f, 1.f, float(sh) - float(kPerspRowsOf) - rng.f32(0.f, 1.f),
                 0.f, 0.f, 1.f};
            break;
    }
    rows = 1 + uint32_t(rng.range(0, kPerspRowsOf - 1));
    for (uint32_t r = 0; r < kPerspRowsOf; ++r) {
        const float y = float(r);
        X[r] = std::fma(M[1], y, M[2]) * 65536.f;
        Y[r] = std::fma(y, M[4], M[5]) * 65536.f;
        W[r] = std::fma(y, M[7], M[8]);
    }
    dX = M[0] * 65536.f, dY = M[3] * 65536.f, dW = M[6];
    outside = uint8_t(rng.u32());
}

// The harness row of a group: source rows w * ch bytes apart, the
// destination's rows (all kPerspRowsOf of them, those past the group's
// cleared) one after the other, the second plane's after the first's.
template <uint32_t Kind>
void perspGroupRow(const uint8_t* const* s, uint8_t* d, uint32_t w, bool vec) {
    const uint32_t ch = Kind == 2 ? 3 : 1, planes = Kind == 3 ? 2 : 1;
    const PerspRowCase c(w, Kind);
    orv::PerspRowArgs a{};
    for (uint32_t p = 0; p < planes; ++p) a.src[p] = s[p], a.srcStride[p] = w * ch;
    // Clearing the whole output makes the rows past the group compare equal in both runs.
    std::memset(d, 0, size_t(w) * ch * kPerspRowsOf * planes);
    // Row r of plane p starts at (p * kPerspRowsOf + r) * w * ch, so plane 1 begins at the same
    // place whatever c.rows is.
    for (uint32_t r = 0; r < c.rows; ++r)
        for (uint32_t p = 0; p < planes; ++p) a.dst[r][p] = d + (size_t(p) * kPerspRowsOf + r) * w * ch;
    std::memcpy(a.X, c.X, sizeof a.X), std::memcpy(a.Y, c.Y, sizeof a.Y), std::memcpy(a.W, c.W, sizeof a.W);
    a.rows = c.rows, a.srcWidth = w, a.srcHeight = kGroupSrcRows, a.dstWidth = w, a.outside = c.outside;
    a.kind = Kind;
    // When perspRowVec returns false the C form does the group, so the output is complete either
    // way.
    if (!vec || !orv::perspRowVec(a, c.dX, c.dY, c.dW)) orv::perspRowC(a, c.dX, c.dY, c.dW);
}
template <uint32_t Kind>
orvt::KernelEntry perspGroupEntry(const char* name) {
    const uint32_t ch = Kind == 2 ? 3 : 1, planes = Kind == 3 ? 2 : 1;
    // One source of ch bytes per pixel for each plane, and ch * kPerspRowsOf * planes output bytes
    // per column: the harness sees the whole group as one long row.
    orvt::KernelEntry e{name,
                        std::vector<uint32_t>(planes, ch),
                        ch * kPerspRowsOf * planes,
                        [](const uint8_t* const* s, uint8_t* d, uint32_t w) { perspGroupRow<Kind>(s, d, w, false); },
                        [](const uint8_t* const* s, uint8_t* d, uint32_t w) { perspGroupRow<Kind>(s, d, w, true); }};
    e.rows = kGroupSrcRows;
    return e;
}

// The clipped affine warp's bilinear span: count = w pixels from a start and
// step drawn from w, held inside the source (starts and steps past its edges
// included).
void clippedSpanRow(const uint8_t* const* s, uint8_t* d, uint32_t w, bool vec) {
    Rng rng(uint64_t(w) * 0x2545F4914F6CDD1Dull);
    const orv::ClipSpan span{s[0], w, kGroupSrcRows, w, int32_t((w - 1) << 16), int32_t((kGroupSrcRows - 1) << 16)};
    const float a = rng.f32(-3.2f, 3.2f), scale = rng.f32(0.3f, 3.f);
    // The angle covers slightly more than a full turn, so the span can run in any direction, with
    // steps of 0.3 to 3 pixels.
    const int32_t dx = int32_t(std::cos(a) * scale * 65536.f), dy = int32_t(std::sin(a) * scale * 65536.f);
    // From half a width left of the source's first column to two widths right of it, in 16.16: w
    // << 15 is w / 2 pixels and w << 17 is 2 * w.
    const int32_t x = int32_t(rng.range(-int64_t(w) << 15, int64_t(w) << 17));
    const int32_t y = int32_t(rng.range(-int64_t(kGroupSrcRows) << 15, int64_t(kGroupSrcRows) << 17));
    if (!vec || !orv::clippedSpanBilinearVec(span, x, y, dx, dy, d, w)) orv::clippedSpanBilinearC(span, x, y, dx, dy, d, w);
}

// A namespace-scope object, so its constructor receives the entries during static initialisation.
// The last entry comes from a lambda called on the spot, because rows is set after construction.
const orvt::KernelRegistrar kWarpKernels({
    perspGroupEntry<0>("perspective row group, bilinear"),
    perspGroupEntry<1>("perspective row group, nearest"),
    perspGroupEntry<2>("perspective row group, three channels"),
    perspGroupEntry<3>("perspective row group, two planes"),
    [] {
        orvt::KernelEntry e{"clipped affine bilinear span", {1}, 1,
                            [](const uint8_t* const* s, uint8_t* d, uint32_t w) { clippedSpanRow(s, d, w, false); },
                            [](const uint8_t* const* s, uint8_t* d, uint32_t w) { clippedSpanRow(s, d, w, true); }};
        e.rows = kGroupSrcRows;
        return e;
    }(),
});

}  // namespace
