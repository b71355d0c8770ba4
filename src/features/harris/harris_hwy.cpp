// Harris row kernels, dispatched per CPU: the products of halved central
// differences in 16-bit lanes, the 5x5 binomial smoothing with 32-bit sums,
// the integer response; the score map's f32 products, response and
// rescaling. Each row runs whole vectors, then its tail through the C form
// of the element.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
// Highway includes this path again for each target it compiles, so the define must precede
// foreach_target.h and the file must have no include guard.
#define HWY_TARGET_INCLUDE "features/harris/harris_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "features/harris/harris.h"

// Functions from here to HWY_AFTER_NAMESPACE are compiled with the current target's instruction
// set enabled. Lambdas that use vectors carry HWY_ATTR for the same reason.
HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void Products(const uint8_t* c, uint32_t stride, uint32_t width, int16_t* pxx, int16_t* pyy, int16_t* pxy) {
    const hn::ScalableTag<int16_t> d;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const size_t L = hn::Lanes(d);
    const uint8_t* up = c - stride;
    const uint8_t* dn = c + stride;
    uint32_t x = 1;
    // Bytes are zero-extended to 16 bits and then viewed as signed, so the subtractions below can
    // go negative and the shift keeps the sign.
    const auto load = [&](const uint8_t* p) HWY_ATTR { return hn::BitCast(d, hn::PromoteTo(hn::RebindToUnsigned<decltype(d)>(), hn::LoadU(d8, p))); };
    // The load at x + 1 reads up to column x + L, which must not pass width - 1.
    for (; x + L + 1 <= width; x += uint32_t(L)) {
        const auto dx = hn::ShiftRight<1>(hn::Sub(load(c + x + 1), load(c + x - 1)));
        const auto dy = hn::ShiftRight<1>(hn::Sub(load(dn + x), load(up + x)));
        // Mul keeps the low 16 bits, which is exact here because the halved differences lie in
        // -128 .. 127.
        hn::StoreU(hn::Mul(dx, dx), d, pxx + x);
        hn::StoreU(hn::Mul(dy, dy), d, pyy + x);
        hn::StoreU(hn::Mul(dx, dy), d, pxy + x);
    }
    // Finishes the columns that do not fill a vector, or the whole row when it is too narrow for
    // one.
    for (; x + 1 < width; ++x) {
        const int ddx = (int(c[x + 1]) - int(c[x - 1])) >> 1, ddy = (int(dn[x]) - int(up[x])) >> 1;
        pxx[x] = int16_t(ddx * ddx);
        pyy[x] = int16_t(ddy * ddy);
        pxy[x] = int16_t(ddx * ddy);
    }
}

void Blur(const int16_t* const* r, uint32_t width, int16_t* out) {
    const hn::ScalableTag<int32_t> d;
    const hn::Rebind<int16_t, decltype(d)> d16;
    const size_t L = hn::Lanes(d);
    const auto four = hn::Set(d, 4), six = hn::Set(d, 6);
    // The vertical sum of column x, 32-bit.
    const auto vsum = [&](uint32_t x) HWY_ATTR {
        const auto p0 = hn::PromoteTo(d, hn::LoadU(d16, r[0] + x)), p1 = hn::PromoteTo(d, hn::LoadU(d16, r[1] + x));
        const auto p2 = hn::PromoteTo(d, hn::LoadU(d16, r[2] + x)), p3 = hn::PromoteTo(d, hn::LoadU(d16, r[3] + x));
        const auto p4 = hn::PromoteTo(d, hn::LoadU(d16, r[4] + x));
        // Rows of equal weight are added first, so the 1, 4, 6, 4, 1 column takes two
        // multiplications.
        return hn::Add(hn::Add(hn::Add(p0, p4), hn::Mul(hn::Add(p1, p3), four)), hn::Mul(p2, six));
    };
    uint32_t x = 3;
    // The bound keeps the last output at column width - 4 or below; the widest load, at x + 2,
    // then ends at width - 2, the last column the products fill.
    for (; x + L + 3 <= width; x += uint32_t(L)) {
        const auto s = hn::Add(hn::Add(hn::Add(vsum(x - 2), vsum(x + 2)), hn::Mul(hn::Add(vsum(x - 1), vsum(x + 1)), four)),
                               hn::Mul(vsum(x), six));
        // DemoteTo saturates where the scalar cast would truncate. Both agree because a weighted
        // mean of 16-bit values is itself within 16 bits.
        hn::StoreU(hn::DemoteTo(d16, hn::ShiftRight<8>(s)), d16, out + x);
    }
    static constexpr int w[5] = {1, 4, 6, 4, 1};
    for (; x + 3 < width; ++x) {
        int32_t sum = 0;
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 5; ++i) sum += w[j] * w[i] * r[j][x - 2 + i];
        out[x] = int16_t(sum >> 8);
    }
}

void Response(const int16_t* a, const int16_t* b, const int16_t* c, uint32_t width, int32_t* out) {
    const hn::ScalableTag<int32_t> d;
    const hn::Rebind<int16_t, decltype(d)> d16;
    const size_t L = hn::Lanes(d);
    uint32_t x = 3;
    for (; x + L + 3 <= width; x += uint32_t(L)) {
        const auto va = hn::PromoteTo(d, hn::LoadU(d16, a + x)), vb = hn::PromoteTo(d, hn::LoadU(d16, b + x));
        const auto vc = hn::PromoteTo(d, hn::LoadU(d16, c + x));
        // The sum is taken in 16 bits before widening so that it wraps like the int16_t cast in
        // the tail: 20000 + 20000 becomes -25536 in both. Widening first would give different
        // responses for such inputs.
        const auto s = hn::PromoteTo(d, hn::Add(hn::LoadU(d16, a + x), hn::LoadU(d16, b + x)));
        hn::StoreU(hn::Sub(hn::Sub(hn::Mul(va, vb), hn::Mul(vc, vc)), hn::ShiftRight<4>(hn::Mul(s, s))), d, out + x);
    }
    for (; x + 3 < width; ++x) {
        const int32_t s = int16_t(a[x] + b[x]);
        out[x] = int32_t(a[x]) * b[x] - int32_t(c[x]) * c[x] - ((s * s) >> 4);
    }
}

// Works column by column without neighbours, so it covers the full width from column 0, unlike the
// integer kernels above.
void GradSq(const int16_t* dx, const int16_t* dy, uint32_t width, float s, float* pxx, float* pyy, float* pxy) {
    const hn::ScalableTag<float> df;
    const hn::Rebind<int32_t, decltype(df)> di;
    const hn::Rebind<int16_t, decltype(df)> d16;
    const size_t L = hn::Lanes(df);
    const auto vs = hn::Set(df, s);
    uint32_t x = 0;
    for (; x + L <= width; x += uint32_t(L)) {
        const auto a = hn::PromoteTo(di, hn::LoadU(d16, dx + x)), b = hn::PromoteTo(di, hn::LoadU(d16, dy + x));
        // dx^2 and dy^2 are below 2^31: their conversion as signed equals the unsigned one.
        hn::StoreU(hn::Mul(hn::ConvertTo(df, hn::Mul(a, a)), vs), df, pxx + x);
        hn::StoreU(hn::Mul(hn::ConvertTo(df, hn::Mul(b, b)), vs), df, pyy + x);
        // The cross product may be negative, so it is converted as signed here and in the tail.
        hn::StoreU(hn::Mul(hn::ConvertTo(df, hn::Mul(a, b)), vs), df, pxy + x);
    }
    for (; x < width; ++x) {
        const int32_t a = dx[x], b = dy[x];
        pxx[x] = float(uint32_t(a * a)) * s;
        pyy[x] = float(uint32_t(b * b)) * s;
        pxy[x] = float(a * b) * s;
    }
}

void ScoreResponse(const float* a, const float* b, const float* c, float* resp, float k, uint32_t width) {
    const hn::ScalableTag<float> df;
    const size_t L = hn::Lanes(df);
    const auto vk = hn::Set(df, k);
    uint32_t x = 0;
    for (; x + L <= width; x += uint32_t(L)) {
        const auto va = hn::LoadU(df, a + x), vb = hn::LoadU(df, b + x), vc = hn::LoadU(df, c + x);
        const auto s = hn::Add(va, vb);
        // For a = 4, b = 3, c = 1 and k = 0.04 this is 12 - 1 - 0.04 * 49, about 9.04. Unlike the
        // integer response, the weight of the squared sum is a parameter.
        hn::StoreU(hn::Sub(hn::Sub(hn::Mul(va, vb), hn::Mul(vc, vc)), hn::Mul(vk, hn::Mul(s, s))), df, resp + x);
    }
    for (; x < width; ++x) {
        const float s = a[x] + b[x];
        resp[x] = a[x] * b[x] - c[x] * c[x] - k * (s * s);
    }
}

void NormRow(float* resp, uint32_t width, float g, float offset) {
    const hn::ScalableTag<float> df;
    const size_t L = hn::Lanes(df);
    const auto vg = hn::Set(df, g), vo = hn::Set(df, offset);
    uint32_t x = 0;
    // A fused multiply-add on every target (std::fma where the target has
    // no fused instruction).
#if HWY_NATIVE_FMA
    for (; x + L <= width; x += uint32_t(L)) hn::StoreU(hn::MulAdd(hn::LoadU(df, resp + x), vg, vo), df, resp + x);
#else
    (void)L;
    (void)vg;
    (void)vo;
#endif
    // Without native FMA the vector loop is not compiled, x is still 0, and this loop handles the
    // whole row. Both forms round once, so a row gets the same values either way; a separate
    // multiply and add could differ in the last bit.
    for (; x < width; ++x) resp[x] = __builtin_fmaf(resp[x], g, offset);
}

// out[x] = the largest response of row[max(x − r, 0) .. min(x + r, w − 1)]
// that is not NaN (−inf where all are NaN).
void RowMax(const float* row, uint32_t w, uint32_t r, float* out) {
    const hn::ScalableTag<float> df;
    const size_t L = hn::Lanes(df);
    const auto ninf = hn::Set(df, -INFINITY);
    // Replacing NaN by −inf keeps it from winning or spoiling the maximum, and matches the scalar
    // form, where a comparison with NaN is false.
    const auto clean = [&](const float* p) HWY_ATTR {
        const auto v = hn::LoadU(df, p);
        return hn::IfThenElse(hn::IsNaN(v), ninf, v);
    };
    const auto one = [&](uint32_t x) {
        float m = -INFINITY;
        // The window is clipped to the row: with w = 10 and r = 3, column 1 looks at 0 .. 4 and
        // column 8 at 5 .. 9. The 64-bit sum keeps x + r from wrapping for a large r.
        const uint32_t x0 = x > r ? x - r : 0, x1 = uint32_t(std::min<uint64_t>(uint64_t(x) + r, w - 1));
        for (uint32_t xx = x0; xx <= x1; ++xx)
            if (row[xx] > m) m = row[xx];
        out[x] = m;
    };
    uint32_t x = 0;
    // The first r columns have windows cut off at the left edge, and the vector loop would read
    // before the row there.
    for (; x < w && x < r; ++x) one(x);
    // Runs while the windows of all L lanes end inside the row; the last lane reads up to column x
    // + L - 1 + r.
    for (; uint64_t(x) + r + L <= w; x += uint32_t(L)) {
        auto m = clean(row + x - r);
        // Each step shifts the load by one column, so lane i gathers its own 2r + 1 values.
        for (uint32_t j = 1; j <= 2 * r; ++j) m = hn::Max(m, clean(row + x - r + j));
        hn::StoreU(m, df, out + x);
    }
    for (; x < w; ++x) one(x);
}

// Bit x of bits: row[x] > threshold and, with nms, row[x] >= 0 and no
// hmax[k · hstride + x] (k < nr) above it.
void KeepBits(const float* row, const float* hmax, size_t hstride, uint32_t nr, uint32_t w, float threshold,
              bool nms, uint8_t* bits) {
    const hn::ScalableTag<float> df;
    const size_t L = hn::Lanes(df);
    const auto thr = hn::Set(df, threshold), zero = hn::Zero(df);
    // Clearing first matters because the scalar loop only sets bits; the unused high bits of the
    // last byte stay zero.
    std::memset(bits, 0, (size_t(w) + 7) / 8);
    uint32_t x = 0;
    // StoreMaskBits writes whole bytes. With at least 8 lanes each vector starts on a byte
    // boundary, while with 4 lanes the store for x = 4 would overwrite the bits of columns 0 .. 3.
    // Narrower vectors therefore leave the row to the scalar loop.
    if (L >= 8) {
        for (; x + L <= w; x += uint32_t(L)) {
            const auto v = hn::LoadU(df, row + x);
            auto keep = hn::Gt(v, thr);
            // The neighbour maxima are not loaded when no lane passes the threshold.
            if (nms && !hn::AllFalse(df, keep)) {
                keep = hn::And(keep, hn::Ge(v, zero));
                // Only a strictly larger maximum removes a response. A window that contains v has
                // a maximum of at least v, so rejecting equality would drop true peaks; equal
                // neighbours are thus all kept, unlike in cornerBand.
                for (uint32_t k = 0; k < nr; ++k) keep = hn::AndNot(hn::Gt(hn::LoadU(df, hmax + k * hstride + x), v), keep);
            }
            hn::StoreMaskBits(df, keep, bits + x / 8);
        }
    }
    for (; x < w; ++x) {
        const float v = row[x];
        bool keep = v > threshold;
        if (nms) {
            keep = keep && v >= 0.0f;
            for (uint32_t k = 0; k < nr && keep; ++k) keep = !(hmax[k * hstride + x] > v);
        }
        // Lowest bit first, the order StoreMaskBits uses: column 10 is bit 2 of byte 1.
        if (keep) bits[x / 8] |= uint8_t(1u << (x % 8));
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
// The exports build the tables of per-target versions, so they belong in the HWY_ONCE part, which
// is compiled a single time.
HWY_EXPORT(Products);
HWY_EXPORT(Blur);
HWY_EXPORT(Response);
HWY_EXPORT(GradSq);
HWY_EXPORT(ScoreResponse);
HWY_EXPORT(NormRow);
HWY_EXPORT(RowMax);
HWY_EXPORT(KeepBits);

namespace {
// Ordinary functions around the dispatch, so that their addresses can fill a HarrisRows table; the
// target is chosen inside the call.
void products(const uint8_t* c, uint32_t s, uint32_t w, int16_t* a, int16_t* b, int16_t* d) {
    HWY_DYNAMIC_DISPATCH(Products)(c, s, w, a, b, d);
}
void blur(const int16_t* const* r, uint32_t w, int16_t* o) { HWY_DYNAMIC_DISPATCH(Blur)(r, w, o); }
void response(const int16_t* a, const int16_t* b, const int16_t* c, uint32_t w, int32_t* o) {
    HWY_DYNAMIC_DISPATCH(Response)(a, b, c, w, o);
}
// The order must follow the fields of HarrisRows.
const HarrisRows kVector = {products, blur, response};
}  // namespace

// The table is static, so the reference stays valid for callers such as harrisBand that keep its
// address during a band.
const HarrisRows& harrisRowsVector() { return kVector; }

void harrisGradSq(const int16_t* dx, const int16_t* dy, uint32_t width, float s, float* pxx, float* pyy, float* pxy) {
    HWY_DYNAMIC_DISPATCH(GradSq)(dx, dy, width, s, pxx, pyy, pxy);
}
void harrisScoreResponse(const float* a, const float* b, const float* c, float* resp, float k, uint32_t width) {
    HWY_DYNAMIC_DISPATCH(ScoreResponse)(a, b, c, resp, k, width);
}
void harrisNormRow(float* resp, uint32_t width, float g, float offset) {
    HWY_DYNAMIC_DISPATCH(NormRow)(resp, width, g, offset);
}
void harrisRowMax(const float* row, uint32_t w, uint32_t r, float* out) {
    HWY_DYNAMIC_DISPATCH(RowMax)(row, w, r, out);
}
void harrisKeepBits(const float* row, const float* hmax, size_t hstride, uint32_t nr, uint32_t w, float threshold,
                    bool nms, uint8_t* bits) {
    HWY_DYNAMIC_DISPATCH(KeepBits)(row, hmax, hstride, nr, w, threshold, nms, bits);
}

}  // namespace orv

extern "C" {

// C entry points to the same dispatched kernels, with the same demands: this one reads the rows
// above and below centre and writes columns 1 .. width - 2.
ORVIK_API void gradients_wmu(const uint8_t* centre, uint32_t stride, uint32_t width, int16_t* pxx, int16_t* pyy,
                             int16_t* pxy) {
    orv::products(centre, stride, width, pxx, pyy, pxy);
}
// Takes five row pointers, top to bottom, and writes columns 3 .. width - 4; the others keep their
// old contents.
ORVIK_API void blur5x5s16Row_wmu(const int16_t* const* rows, uint32_t width, int16_t* out) { orv::blur(rows, width, out); }
ORVIK_API void corner_response_wmu(const int16_t* a, const int16_t* b, const int16_t* c, uint32_t width, int32_t* out) {
    orv::response(a, b, c, width, out);
}

}  // extern "C"
#endif  // HWY_ONCE
