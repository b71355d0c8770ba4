// The nearest centre of each point with the host's vectors, dispatched per
// CPU: one centre per lane (the centres transposed, element k of every
// centre side by side), each lane forming its distance in the kernels' own
// order (squared: element by element, unfused; normed: two fused chains over
// the even and the odd elements), so every distance has the kernels' bits.
// The normed form needs a fused multiply-add: targets without one use the
// kernels.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometry/cluster/cluster_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cmath>

#include "geometry/cluster/cluster.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<float>;

template <class P>
HWY_INLINE float elem(const uint8_t* row, size_t k) {
    return float(reinterpret_cast<const P*>(row)[k]);
}

// Squared distances of one point to the G·N centres from c0 on.
template <size_t G, class P>
HWY_INLINE void squaredBlock(const uint8_t* row, const float* CT, size_t padded, size_t c0, uint32_t dim,
                             float* out) {
    const DF df;
    const size_t N = hn::Lanes(df);
    hn::Vec<DF> s[G];
    for (size_t v = 0; v < G; ++v) s[v] = hn::Zero(df);
    const float* col = CT + c0;
    for (uint32_t k = 0; k < dim; ++k, col += padded) {
        const auto x = hn::Set(df, elem<P>(row, k));
        for (size_t v = 0; v < G; ++v) {
            const auto d = hn::Sub(x, hn::Load(df, col + v * N));
            s[v] = hn::Add(s[v], hn::Mul(d, d));
        }
    }
    for (size_t v = 0; v < G; ++v) hn::Store(s[v], df, out + v * N);
}

// max(2 − 2·(0 + p·c), 0) of one point to the G·N centres from c0 on.
template <size_t G>
HWY_INLINE void normedBlock(const uint8_t* row, const float* CT, size_t padded, size_t c0, uint32_t dim,
                            float* out) {
    const DF df;
    const size_t N = hn::Lanes(df);
    const float* p = reinterpret_cast<const float*>(row);
    hn::Vec<DF> s0[G], s1[G];
    for (size_t v = 0; v < G; ++v) s0[v] = s1[v] = hn::Zero(df);
    const float* col = CT + c0;
    uint32_t k = 0;
    for (; k + 2 <= dim; k += 2, col += 2 * padded) {
        const auto x0 = hn::Set(df, p[k]), x1 = hn::Set(df, p[k + 1]);
        for (size_t v = 0; v < G; ++v) {
            s0[v] = hn::MulAdd(x0, hn::Load(df, col + v * N), s0[v]);
            s1[v] = hn::MulAdd(x1, hn::Load(df, col + padded + v * N), s1[v]);
        }
    }
    const auto two = hn::Set(df, 2.f);
    for (size_t v = 0; v < G; ++v) {
        const auto t = k < dim ? hn::Mul(hn::Set(df, p[k]), hn::Load(df, col + v * N)) : hn::Zero(df);
        const auto dot = hn::Add(hn::Zero(df), hn::Add(hn::Add(s0[v], s1[v]), t));
        const auto r = hn::Sub(two, hn::Mul(two, dot));
        hn::Store(hn::IfThenElseZero(hn::Gt(r, hn::Zero(df)), r), df, out + v * N);
    }
}

template <size_t G>
HWY_INLINE void block(ClusterMetric metric, const uint8_t* row, const float* CT, size_t padded, size_t c0,
                      uint32_t dim, float* out) {
    switch (metric) {
        case ClusterMetric::SquaredF32: squaredBlock<G, float>(row, CT, padded, c0, dim, out); break;
        case ClusterMetric::SquaredU8: squaredBlock<G, uint8_t>(row, CT, padded, c0, dim, out); break;
        case ClusterMetric::Normed: normedBlock<(G + 1) / 2>(row, CT, padded, c0, dim, out); break;
    }
}

// nearestOf over the pairs N at a time: each lane keeps the first strictly
// nearest of its own pairs (starting from centre 0), the lanes are merged
// (the nearest, the lowest centre among equals), and the pairs past the
// last whole vector and a last single centre follow one by one. A NaN
// distance of centre 0 is never replaced.
HWY_INLINE void NearestLanes(const float* d, uint32_t numClusters, float* bestOut, uint32_t* indexOut) {
#if HWY_TARGET == HWY_SCALAR
    nearestOf(d, numClusters, bestOut, indexOut);
#else
    const DF df;
    const hn::RebindToSigned<DF> di;
    const size_t N = hn::Lanes(df);
    const uint32_t pairs = (numClusters - 1) / 2;
    float best = d[0];
    uint32_t index = 0, p = 0;
    if (pairs >= N && !std::isnan(best)) {
        auto vb = hn::Set(df, best);
        auto vi = hn::Zero(di);
        for (; p + N <= pairs; p += N) {
            const auto lo = hn::LoadU(df, d + 1 + 2 * p), hi = hn::LoadU(df, d + 1 + 2 * p + N);
            const auto dA = hn::ConcatEven(df, hi, lo), dB = hn::ConcatOdd(df, hi, lo);
            const auto second = hn::Lt(dB, dA);
            const auto m = hn::IfThenElse(second, dB, dA);
            const auto first = hn::Add(hn::ShiftLeft<1>(hn::Iota(di, int32_t(p))), hn::Set(di, 1));
            const auto idx = hn::IfThenElse(hn::RebindMask(di, second), hn::Add(first, hn::Set(di, 1)), first);
            const auto nearer = hn::Lt(m, vb);
            vb = hn::IfThenElse(nearer, m, vb);
            vi = hn::IfThenElse(hn::RebindMask(di, nearer), idx, vi);
        }
        HWY_ALIGN float lb[HWY_MAX_BYTES / sizeof(float)];
        HWY_ALIGN int32_t li[HWY_MAX_BYTES / sizeof(float)];
        hn::Store(vb, df, lb);
        hn::Store(vi, di, li);
        for (size_t l = 0; l < N; ++l)
            if (lb[l] < best || (lb[l] == best && uint32_t(li[l]) < index)) best = lb[l], index = uint32_t(li[l]);
    }
    for (uint32_t c = 2 * p + 1; c + 1 < numClusters; c += 2) {
        const float dA = d[c], dB = d[c + 1];
        const bool second = dB < dA;
        const float m = second ? dB : dA;
        if (m < best) best = m, index = second ? c + 1 : c;
    }
    if (numClusters % 2 == 0 && numClusters > 1 && d[numClusters - 1] < best)
        best = d[numClusters - 1], index = numClusters - 1;
    *bestOut = best;
    *indexOut = index;
#endif
}

bool AssignVector(ClusterMetric metric, const ClusterPoints& pts, uint32_t first, uint32_t count,
                  const float* centresT, size_t padded, uint32_t numClusters, uint32_t dim, uint32_t* bindings,
                  float* dist) {
#if !HWY_NATIVE_FMA || HWY_TARGET == HWY_SCALAR
    if (metric == ClusterMetric::Normed) return false;
#endif
    const DF df;
    const size_t N = hn::Lanes(df);
    // Centres in passes of up to 8 vectors (the normed chains: 4).
    const size_t G = metric == ClusterMetric::Normed ? 4 : 8;
    // Up to kWhole centres: every distance of a point first, then the
    // selection; more: the selection fed pass by pass.
    constexpr size_t kWhole = 1024;
    HWY_ALIGN float d[kWhole + 8 * HWY_MAX_BYTES / sizeof(float)];
    const bool whole = numClusters <= kWhole;
    for (uint32_t n = first; n < first + count; ++n) {
        const uint8_t* row = pts.row(n);
        NearestCentre near;
        for (size_t c0 = 0; c0 < numClusters; c0 += G * N) {
            float* out = whole ? d + c0 : d;
            const size_t vecs = std::min(G, (numClusters - c0 + N - 1) / N);
            switch (metric == ClusterMetric::Normed ? vecs * 2 : vecs) {
                case 1: block<1>(metric, row, centresT, padded, c0, dim, out); break;
                case 2: block<2>(metric, row, centresT, padded, c0, dim, out); break;
                case 3: block<3>(metric, row, centresT, padded, c0, dim, out); break;
                case 4: block<4>(metric, row, centresT, padded, c0, dim, out); break;
                case 5: block<5>(metric, row, centresT, padded, c0, dim, out); break;
                case 6: block<6>(metric, row, centresT, padded, c0, dim, out); break;
                case 7: block<7>(metric, row, centresT, padded, c0, dim, out); break;
                default: block<8>(metric, row, centresT, padded, c0, dim, out); break;
            }
            if (whole) continue;
            const size_t end = std::min<size_t>(numClusters, c0 + G * N);
            for (size_t c = c0; c < end; ++c) near.feed(uint32_t(c), d[c - c0], numClusters);
        }
        if (whole) NearestLanes(d, numClusters, &near.best, &near.index);
        bindings[n] = near.index;
        dist[n] = sqrtf(near.best);
    }
    return true;
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(AssignVector);

bool assignVector(ClusterMetric metric, const ClusterPoints& pts, uint32_t first, uint32_t count,
                  const float* centresT, size_t padded, uint32_t numClusters, uint32_t dim, uint32_t* bindings,
                  float* dist) {
    return HWY_DYNAMIC_DISPATCH(AssignVector)(metric, pts, first, count, centresT, padded, numClusters, dim,
                                              bindings, dist);
}
}  // namespace orv
#endif
