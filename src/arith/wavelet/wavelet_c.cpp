// Wavelets: the plain C forms (two passes through an int16 intermediate) and
// the one-line scalar-unit kernels.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "arith/interleave/interleave.h"
#include "arith/wavelet/wavelet.h"
#include "orv_check.h"
#include "orv_elementwise.h"
#include "orv_log.h"
#include "orv_mem.h"

ORV_LOG_FILE("orvikIppTransformZ");

namespace orv {
namespace wavelet {
namespace {

// Margins of a line buffer: two samples before and after the line.
constexpr uint32_t kMargin = 2;

// Fills the margins x[-2], x[-1], x[n], x[n + 1] by symmetric extension.
void extend(int32_t* x, uint32_t n) {
    for (int64_t i : {int64_t(-2), int64_t(-1), int64_t(n), int64_t(n) + 1}) x[i] = x[reflect(i, n)];
}

// One line forward: x[0 .. n) with its margins filled -> y = L then H.
void lineForward(Filter f, const int32_t* x, uint32_t n, int32_t* y) {
    const uint32_t L = lows(n);
    if (f == Filter::Haar) {
        for (uint32_t k = 0; k < n / 2; ++k) {
            y[k] = haarSum(x[2 * k], x[2 * k + 1]);
            y[L + k] = haarDiff(x[2 * k], x[2 * k + 1]);
        }
        if (n & 1) y[L - 1] = haarLone(x[n - 1]);
        return;
    }
    for (uint32_t k = 0; k < L; ++k) {
        const int32_t* c = x + 2 * int64_t(k);
        y[k] = low53(c[-2], c[-1], c[0], c[1], c[2]);
    }
    for (uint32_t k = 0; k < n / 2; ++k) y[L + k] = high53(x[2 * k], x[2 * k + 1], x[2 * k + 2]);
}

// One line inverse: the interleaved d[0 .. n) with its margins filled -> x.
void lineInverse(Filter f, const int32_t* d, uint32_t n, int32_t* x) {
    if (f == Filter::Haar) {
        for (uint32_t k = 0; k < n / 2; ++k) {
            x[2 * k] = haarSum(d[2 * k], d[2 * k + 1]);
            x[2 * k + 1] = haarDiff(d[2 * k], d[2 * k + 1]);
        }
        if (n & 1) x[n - 1] = inverseLone(d[n - 1]);
        return;
    }
    if (n == 1) {
        x[0] = inverseLone(d[0]);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t* c = d + i;
        x[i] = i & 1 ? odd53(c[-2], c[-1], c[0], c[1], c[2]) : even53(c[-1], c[0], c[1]);
    }
}

// A line of n elements `step` bytes apart into the int32 line buffer x,
// interleaving an inverse line's halves on the way (interleaveRows16 over the
// pairs, the lone last low value of an odd length last).
void readLine(bool inverse, const uint8_t* p, bool is8, size_t step, uint32_t n, int16_t* pairs, int32_t* x) {
    auto at = [&](uint32_t i) -> int32_t { return is8 ? p[i * step] : loadAt<int16_t>(p + i * step); };
    if (!inverse) {
        for (uint32_t i = 0; i < n; ++i) x[i] = at(i);
    } else {
        // Inverse lines are int16 rows of an array: gather, then interleave.
        int16_t* low = pairs + n;
        for (uint32_t i = 0; i < n; ++i) low[i] = int16_t(at(i));
        const uint32_t L = lows(n);
        interleaveRows16(low, low + L, n / 2, pairs);
        if (n & 1) pairs[n - 1] = low[L - 1];
        for (uint32_t i = 0; i < n; ++i) x[i] = pairs[i];
    }
    extend(x, n);
}

}  // namespace

void extendRow53(int16_t* ext, uint32_t n) {
    int16_t* x = ext + 2;
    for (int64_t i : {int64_t(-2), int64_t(-1), int64_t(n), int64_t(n) + 1, int64_t(n) + 2, int64_t(n) + 3})
        x[i] = x[reflect(i, n)];
}

void splitRow53(const int16_t* coef, uint32_t n, int16_t* lowExt, int16_t* highExt) {
    const uint32_t L = lows(n);
    std::memcpy(lowExt + 1, coef, size_t(L) * 2);
    std::memcpy(highExt + 1, coef + L, size_t(n - L) * 2);
    // Value j of the interleaved sequence L[0], H[0], L[1], ...
    auto at = [&](uint32_t j) -> int16_t& { return j & 1 ? highExt[1 + j / 2] : lowExt[1 + j / 2]; };
    highExt[0] = at(reflect(-1, n));
    for (uint32_t j : {n, n + 1}) at(j) = at(reflect(j, n));
}

void twoPassC(const char* name, Filter f, bool inverse, const uint8_t* src8, const int16_t* src16, uint32_t len,
              uint32_t lines, uint32_t srcStride, uint8_t* dst8, int16_t* dst16, uint32_t dstStride, bool down) {
    const uint8_t* src = src8 ? src8 : bytes(src16);
    uint8_t* dst = dst8 ? dst8 : bytes(dst16);
    const uint32_t inElem = src8 ? 1 : 2, outElem = dst8 ? 1 : 2;
    const uint64_t srcRow = uint64_t(len) * inElem, dstRow = uint64_t(down ? len : lines) * outElem;
    if (!srcStride) srcStride = srcRow > UINT32_MAX ? 0 : uint32_t(srcRow);
    if (!dstStride) dstStride = dstRow > UINT32_MAX ? 0 : uint32_t(dstRow);
    ORV_CHECK(src != nullptr, name);
    ORV_CHECK(dst != nullptr, name);
    ORV_CHECK(len != 0, name);
    ORV_CHECK(lines != 0, name);
    ORV_CHECK(srcStride != 0 && srcStride >= srcRow, name);
    ORV_CHECK(dstStride != 0 && dstStride >= dstRow, name);

    // Work: the intermediate (len rows of `lines`), then an int16 line of
    // 2 * longest for the interleave and two int32 lines with margins.
    const uint64_t longest = std::max(len, lines), interBytes = 2 * uint64_t(len) * lines;
    const uint64_t lineElems = longest + 2 * kMargin;
    const uint64_t bytesNeeded = interBytes + 4 * longest + 2 * 4 * lineElems + 16;
    ORV_CHECK(bytesNeeded <= UINT32_MAX, name);
    ScopedBlock work(uint32_t(bytesNeeded), 8);
    ORV_CHECK(work, name);
    int16_t* inter = reinterpret_cast<int16_t*>(work.get());
    int16_t* pairs = inter + size_t(len) * lines;
    int32_t* x = reinterpret_cast<int32_t*>(work.get() + ((interBytes + 4 * longest + 7) & ~uint64_t(7))) + kMargin;
    int32_t* y = x + lineElems;

    // Pass 1: input line i -> intermediate column i.
    for (uint32_t i = 0; i < lines; ++i) {
        readLine(inverse, src + size_t(i) * srcStride, src8 != nullptr, inElem, len, pairs, x);
        (inverse ? lineInverse : lineForward)(f, x, len, y);
        for (uint32_t c = 0; c < len; ++c) inter[size_t(c) * lines + i] = wrap16(y[c]);
    }
    // Pass 2: intermediate row c -> down column c, or along row c, of dst.
    for (uint32_t c = 0; c < len; ++c) {
        readLine(inverse, bytes(inter + size_t(c) * lines), false, 2, lines, pairs, x);
        (inverse ? lineInverse : lineForward)(f, x, lines, y);
        for (uint32_t j = 0; j < lines; ++j) {
            uint8_t* out = down ? dst + size_t(j) * dstStride + size_t(c) * outElem
                                : dst + size_t(c) * dstStride + size_t(j) * outElem;
            if (dst8)
                *out = satU8(y[j]);
            else
                storeAt<int16_t>(out, wrap16(y[j]));
        }
    }
}

}  // namespace wavelet
}  // namespace orv

using orv::wavelet::Filter;
using orv::wavelet::twoPassC;

namespace {
// p as a plane of W for the C driver, or null when its elements are another type.
template <class W, class T>
auto planeAs(T* p) {
    using R = std::conditional_t<std::is_const_v<T>, const W, W>*;
    if constexpr (std::is_same_v<std::remove_const_t<T>, W>)
        return R(p);
    else
        return R(nullptr);
}
}  // namespace

extern "C" {

// ---- plain C forms ----

#define ORV_WAVELET_C_FORM(Name, TS, TD, filter, inverse, down)                                                     \
    ORVIK_API void Name(const TS* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, TD* dst,          \
                        uint32_t dstStride) {                                                                       \
        twoPassC(#Name, Filter::filter, inverse, planeAs<uint8_t>(src), planeAs<int16_t>(src), srcWidth, srcHeight, \
                 srcStride, planeAs<uint8_t>(dst), planeAs<int16_t>(dst), dstStride, down);                         \
    }

ORV_WAVELET_C_FORM(orvDWTHaaru8C, uint8_t, int16_t, Haar, false, true)
ORV_WAVELET_C_FORM(orvIDWTHaars16C, int16_t, uint8_t, Haar, true, true)
ORV_WAVELET_C_FORM(orvIDWT53Tabs16C, int16_t, int16_t, LeGall53, true, true)
ORV_WAVELET_C_FORM(orvDWTHaarTransposeu8C, uint8_t, int16_t, Haar, false, false)
ORV_WAVELET_C_FORM(orvDWT53TabTransposes16C, int16_t, int16_t, LeGall53, false, false)
ORV_WAVELET_C_FORM(orvIDWTHaarTransposes16C, int16_t, uint8_t, Haar, true, false)
ORV_WAVELET_C_FORM(orvIDWT53TabTransposes16C, int16_t, int16_t, LeGall53, true, false)

#undef ORV_WAVELET_C_FORM

// ---- one-line kernels ----

}  // extern "C"

namespace {

using namespace orv::wavelet;
using orv::bytes;
using orv::loadAt;
using orv::storeAt;
using orv::satS16;
using orv::satU8;

// Forward Haar of n samples: L[k] at k * stride, H[k] at (highAt + k) * stride.
template <class T>
void haarLine(int16_t* dst, const T* src, uint32_t n, uint32_t stride, uint32_t highAt) {
    uint8_t* d = bytes(dst);
    for (uint32_t k = 0; k < n / 2; ++k) {
        const int32_t a = src[2 * k], b = src[2 * k + 1];
        storeAt<int16_t>(d + size_t(k) * stride, satS16(haarSum(a, b)));
        storeAt<int16_t>(d + size_t(highAt + k) * stride, satS16(haarDiff(a, b)));
    }
    if (n & 1) storeAt<int16_t>(d + size_t(n / 2) * stride, satS16(haarLone(src[n - 1])));
}

// Inverse Haar of n interleaved values: sample 2k at k * stride2, sample
// 2k + 1 at stride2 / 2 + k * stride2.
template <class T, class Store>
void inverseHaarLine(T* dst, const int16_t* src, uint32_t n, uint32_t stride2, Store store) {
    uint8_t* d = bytes(dst);
    const size_t odd = stride2 / 2;
    for (uint32_t k = 0; k < n / 2; ++k) {
        const int32_t l = src[2 * k], h = src[2 * k + 1];
        storeAt<T>(d + size_t(k) * stride2, store(haarSum(l, h)));
        storeAt<T>(d + odd + size_t(k) * stride2, store(haarDiff(l, h)));
    }
    if (n & 1) storeAt<T>(d + size_t(n / 2) * stride2, store(inverseLone(src[n - 1])));
}

}  // namespace

extern "C" {

ORVIK_API void dwt_haar_uint8_randomwrite_asm(int16_t* dst, const uint8_t* src, uint32_t n, uint32_t stride) {
    haarLine(dst, src, n, stride, lows(n));
}

ORVIK_API void dwt_haar_int16_randomwrite_asm(int16_t* dst, const int16_t* src, uint32_t n, uint32_t stride,
                                              uint32_t total) {
    haarLine(dst, src, n, stride, lows(total));
}

ORVIK_API void wavelet_transform_inverse_1d_int16_haar_asm(int16_t* dst, const int16_t* src, uint32_t n,
                                                           uint32_t stride2) {
    inverseHaarLine(dst, src, n, stride2, satS16);
}

ORVIK_API void idwt_haar_uint8_randomwrite_asm(uint8_t* dst, const int16_t* src, uint32_t n, uint32_t stride2) {
    inverseHaarLine(dst, src, n, stride2, satU8);
}

ORVIK_API void dwt_53tab_int16_randomwrite_asm(const int16_t* src, int16_t* lowDst, int16_t* highDst, uint32_t n,
                                               uint32_t stride) {
    const int16_t* x = src + 2;
    for (uint32_t k = 0; k < n / 2; ++k) {
        const int16_t* c = x + 2 * size_t(k);
        storeAt<int16_t>(bytes(lowDst) + size_t(k) * stride, wrap16(low53(c[-2], c[-1], c[0], c[1], c[2])));
        storeAt<int16_t>(bytes(highDst) + size_t(k) * stride, wrap16(high53(c[0], c[1], c[2])));
    }
}

ORVIK_API void wavelet_transform_inverse_1d_int16_asm(int16_t* buf, int16_t* dst, uint32_t n, uint32_t stride2,
                                                      uint32_t top, uint32_t bottom) {
    if (n < top + bottom + 1) return;
    const uint32_t own = n - top - bottom;
    int16_t* d = buf + 2;
    uint8_t* out = bytes(dst);
    const size_t odd = stride2 / 2;
    if (own == 1 && top == 0 && bottom == 0) {
        storeAt<int16_t>(out, wrap16(inverseLone(d[0])));
        return;
    }
    // The ends without a neighbour extend symmetrically about their end
    // sample; the left end first, so that a two-value row finds d[-1] set.
    if (top == 0) d[-1] = d[1];
    if (bottom == 0) {
        d[own] = d[int64_t(own) - 2];
        d[own + 1] = d[int64_t(own) - 3];
    }
    for (uint32_t i = 0; i < own; ++i) {
        const int16_t* c = d + i;
        const int32_t v = i & 1 ? odd53(c[-2], c[-1], c[0], c[1], c[2]) : even53(c[-1], c[0], c[1]);
        storeAt<int16_t>(out + (i & 1 ? odd : 0) + size_t(i / 2) * stride2, wrap16(v));
    }
}

ORVIK_API void interleaves16_asm(const int16_t* src0, const int16_t* src1, uint32_t n, int16_t* dst) {
    orv::interleaveRows16(src0, src1, n, dst);
}

ORVIK_API void interleaves16_asm_dstalgn(const int16_t* src0, const int16_t* src1, uint32_t n, int16_t* dst) {
    orv::interleaveRows16(src0, src1, n, dst);
}

}  // extern "C"
