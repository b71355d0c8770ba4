// Two-class SVM prediction with the host's vectors, dispatched per CPU.
// A few input vectors at a time, chunk by chunk of support vectors: the
// kernel values with one support vector per lane (the chunk's support
// vectors transposed, element k of each side by side), each input vector's
// elements broadcast, so every lane forms its dot product (or squared
// distance) in the kernels' own order and the transforms are the same steps
// lane by lane; then each vector's weighted sum continues its fused chains
// over the chunk. Targets without a fused multiply-add take the values from
// the kernels.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometry/svm/svm_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cmath>

#include "geometry/svm/svm.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<float>;
constexpr size_t kLanes = kSvmChunk;  // the scratch row length

#if HWY_NATIVE_FMA && HWY_TARGET != HWY_SCALAR
HWY_INLINE hn::Vec<DF> FastExp(hn::Vec<DF> y) {
    const DF df;
    const hn::RebindToSigned<DF> di;
    const auto lo = hn::Set(df, -126.f), hi = hn::Set(df, 128.f);
    y = hn::IfThenElse(hn::Gt(y, lo), y, lo);
    y = hn::IfThenElse(hn::Lt(y, hi), y, hi);
    const auto t = hn::Mul(hn::Add(y, hn::Set(df, 126.942696f)), hn::Set(df, 8388608.f));
    return hn::BitCast(df, hn::ConvertTo(di, t));  // t lies in (0, 2^31)
}

HWY_INLINE hn::Vec<DF> Transform(const SvmCall& c, hn::Vec<DF> raw) {
    const DF df;
    switch (c.type) {
        case kSvmPoly: {
            auto x = hn::Add(hn::Mul(hn::Set(df, c.gamma), raw), hn::Set(df, c.coef0));
            auto r = hn::Set(df, 1.f);
            if (c.degree <= 0) return r;
            for (uint32_t d = uint32_t(c.degree); d; d >>= 1) {
                if (d & 1) r = hn::Mul(r, x);
                x = hn::Mul(x, x);
            }
            return r;
        }
        case kSvmRbf:
            return FastExp(hn::Mul(hn::Mul(raw, hn::Set(df, c.gamma)), hn::Set(df, -1.442695f)));
        case kSvmSigmoid: {
            const auto one = hn::Set(df, 1.f);
            const auto t = hn::Add(hn::Set(df, c.coef0), hn::Mul(raw, hn::Set(df, c.gamma)));
            const auto E = FastExp(hn::Mul(hn::Mul(t, hn::Set(df, -2.f)), hn::Set(df, 1.442695f)));
            return hn::Div(hn::Sub(one, E), hn::Add(one, E));
        }
        default: return raw;
    }
}

// The raw values of one vector v against the G·N support vectors of T from
// lane l0 on: squared distances, or dot products in one chain or two.
template <size_t G>
HWY_INLINE void RawBlock(const SvmCall& c, const float* v, const float* T, size_t l0, hn::Vec<DF>* s) {
    const DF df;
    const size_t N = hn::Lanes(df);
    const size_t len = c.svLen;
    const float* col = T + l0;
    for (size_t g = 0; g < G; ++g) s[g] = hn::Zero(df);
    if (c.type == kSvmRbf) {
        for (size_t k = 0; k < len; ++k, col += kLanes) {
            const auto x = hn::Set(df, v[k]);
            for (size_t g = 0; g < G; ++g) {
                const auto d = hn::Sub(x, hn::Load(df, col + g * N));
                s[g] = hn::Add(s[g], hn::Mul(d, d));
            }
        }
    } else if (c.pairs) {
        hn::Vec<DF> s1[G];
        for (size_t g = 0; g < G; ++g) s1[g] = hn::Zero(df);
        for (size_t k = 0; k + 2 <= len; k += 2, col += 2 * kLanes) {
            const auto x0 = hn::Set(df, v[k]), x1 = hn::Set(df, v[k + 1]);
            for (size_t g = 0; g < G; ++g) {
                s[g] = hn::MulAdd(x0, hn::Load(df, col + g * N), s[g]);
                s1[g] = hn::MulAdd(x1, hn::Load(df, col + kLanes + g * N), s1[g]);
            }
        }
        // (s0 + s1) + t, t = +0 for the even lengths of this order.
        for (size_t g = 0; g < G; ++g) s[g] = hn::Add(hn::Add(s[g], s1[g]), hn::Zero(df));
    } else {
        for (size_t k = 0; k < len; ++k, col += kLanes) {
            const auto x = hn::Set(df, v[k]);
            for (size_t g = 0; g < G; ++g) s[g] = hn::MulAdd(x, hn::Load(df, col + g * N), s[g]);
        }
    }
}

template <size_t G>
HWY_INLINE void Columns(const SvmCall& c, const float* v, const float* T, size_t l0, size_t count, float* Krow) {
    const DF df;
    const size_t N = hn::Lanes(df);
    hn::Vec<DF> s[G];
    RawBlock<G>(c, v, T, l0, s);
    for (size_t g = 0; g < G; ++g) {
        const auto k = Transform(c, s[g]);
        const size_t at = l0 + g * N;
        if (at + N <= count) {
            hn::StoreU(k, df, Krow + at);
        } else {
            HWY_ALIGN float lanes[HWY_MAX_BYTES / sizeof(float)];
            hn::Store(k, df, lanes);
            for (size_t l = 0; at + l < count; ++l) Krow[at + l] = lanes[l];
        }
    }
}
#endif

// The kernel values of one vector v with the count support vectors of one
// chunk (T its transposed support vectors), into Krow.
HWY_INLINE void ChunkValues(const SvmCall& c, const float* v, const float* T, size_t first, size_t count,
                            float* Krow) {
#if !HWY_NATIVE_FMA || HWY_TARGET == HWY_SCALAR
    (void)T;
    for (size_t l = 0; l < count; ++l) {
        const float* s = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(c.sv) + (first + l) * c.svStride);
        Krow[l] = svmTransform(c, svmRaw(c, v, s));
    }
#else
    (void)first;
    const size_t N = hn::Lanes(DF());
    const size_t vecs = (count + N - 1) / N;
    // Ten accumulators a pass: ten vectors of one chain, five of two.
    const size_t G = c.pairs && c.type != kSvmRbf ? 5 : 10;
    for (size_t g0 = 0; g0 < vecs; g0 += G) {
        const size_t l0 = g0 * N;
        switch (std::min(G, vecs - g0)) {
            case 1: Columns<1>(c, v, T, l0, count, Krow); break;
            case 2: Columns<2>(c, v, T, l0, count, Krow); break;
            case 3: Columns<3>(c, v, T, l0, count, Krow); break;
            case 4: Columns<4>(c, v, T, l0, count, Krow); break;
            case 5: Columns<5>(c, v, T, l0, count, Krow); break;
            case 6: Columns<6>(c, v, T, l0, count, Krow); break;
            case 7: Columns<7>(c, v, T, l0, count, Krow); break;
            case 8: Columns<8>(c, v, T, l0, count, Krow); break;
            case 9: Columns<9>(c, v, T, l0, count, Krow); break;
            default: Columns<10>(c, v, T, l0, count, Krow); break;
        }
    }
#endif
}

// R vectors from j on: chunk by chunk, their kernel values, then each
// vector's one or two fused chains over them (a chunk's length is even
// whenever svNum is, so no pair spans two chunks).
template <size_t R, bool Pairs>
HWY_INLINE void Decisions(const SvmCall& c, const float* T, const float* coef, float rho, size_t j, float* out) {
    HWY_ALIGN float kv[R][kSvmChunk];
    float s0[R], s1[R];
    for (size_t r = 0; r < R; ++r) s0[r] = s1[r] = 0.f;
    for (size_t k = 0; k * kSvmChunk < c.svNum; ++k) {
        const size_t len = svmChunkLength(c.svNum, k), first = k * kSvmChunk;
        for (size_t r = 0; r < R; ++r)
            ChunkValues(c, reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(c.vec) + (j + r) * c.vecStride),
                        T + first * c.svLen, first, len, kv[r]);
        const float* w = coef + first;
        if constexpr (Pairs) {
            for (size_t l = 0; l + 2 <= len; l += 2)
                for (size_t r = 0; r < R; ++r) {
                    s0[r] = std::fma(w[l], kv[r][l], s0[r]);
                    s1[r] = std::fma(w[l + 1], kv[r][l + 1], s1[r]);
                }
        } else {
            for (size_t l = 0; l < len; ++l)
                for (size_t r = 0; r < R; ++r) s0[r] = std::fma(w[l], kv[r][l], s0[r]);
        }
    }
    for (size_t r = 0; r < R; ++r) out[j + r] = (Pairs ? (s0[r] + s1[r]) + 0.f : s0[r]) - rho;
}

void SvmDecisions(const SvmCall& c, const float* T, const float* coef, bool pairs, float rho, size_t first,
                  size_t count, float* confidence) {
    size_t j = first;
    const size_t end = first + count;
    if (pairs) {
        for (; j + 4 <= end; j += 4) Decisions<4, true>(c, T, coef, rho, j, confidence);
        for (; j < end; ++j) Decisions<1, true>(c, T, coef, rho, j, confidence);
    } else {
        for (; j + 4 <= end; j += 4) Decisions<4, false>(c, T, coef, rho, j, confidence);
        for (; j < end; ++j) Decisions<1, false>(c, T, coef, rho, j, confidence);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(SvmDecisions);

void svmDecisions(const SvmCall& c, const float* T, const float* coef, bool pairs, float rho, size_t first,
                  size_t count, float* confidence) {
    HWY_DYNAMIC_DISPATCH(SvmDecisions)(c, T, coef, pairs, rho, first, count, confidence);
}
}  // namespace orv
#endif
