// Robust homography fit by random sample consensus, and the normalised
// direct linear transform.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "homography.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/frame/numeric.h"
#include "orvik/geometry/svd.h"

ORV_LOG_FILE("orvikHomographyC");

namespace orv {

namespace {

constexpr int32_t kSeed = 200;
constexpr int32_t kFirstBound = 1500;
constexpr uint32_t kMaxDraws = 200;
constexpr uint32_t kSample = 4;
constexpr float kConfidence = 0.995f;
constexpr float kDefaultSqThreshold = 3.0f;

// A block size that must fit the allocator's 32 bits; 0 when it does not.
uint32_t blockBytes(size_t bytes) { return bytes <= UINT32_MAX ? uint32_t(bytes) : 0; }

// Centres the n points (x, y) on their centroid and scales them to a mean
// distance of sqrt 2; T receives the map.
void normalisePoints(float* x, float* y, uint32_t n, float T[9]) {
    const float nf = float(n);
    float sx = 0.0f, sy = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
        sx = sx + x[i];
        sy = sy + y[i];
    }
    const float cx = sx / nf, cy = sy / nf;
    float d = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
        x[i] = x[i] - cx;
        y[i] = y[i] - cy;
        d = d + std::sqrt(powiFloat(x[i], 2) + powiFloat(y[i], 2));
    }
    const float s = 1.4142135f / (d / nf);
    for (uint32_t i = 0; i < n; ++i) {
        x[i] = x[i] * s;
        y[i] = y[i] * s;
    }
    const float T0[9] = {s, 0.0f, cx * -s, 0.0f, s, cy * -s, 0.0f, 0.0f, 1.0f};
    std::memcpy(T, T0, sizeof(T0));
}

void mul3(const float* a, const float* b, float* c) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 3; ++k) s = s + a[3 * i + k] * b[3 * k + j];
            c[3 * i + j] = s;
        }
}

// The decomposition of the 2n x 9 system: for 2n >= 9 the right factor (all
// the fit reads) comes from the accumulated rotations, the same in the thin
// form as in the full one, so the thin form serves and the left factor's
// (2n)^2 completion is not built; below 9 rows the full form completes the
// ninth basis vector.
int fitDLT(const orvCorrespondences* corrs, float* homography) {
    const uint32_t n = corrs->numIndices;
    const size_t rows = size_t(2) * n;
    const bool full = rows < 9;
    const size_t M = full ? 9 : rows, leftCols = full ? rows : 9;
    const size_t floats = 4 * size_t(n) + rows * 9 + rows * leftCols + 81 + (full ? M * M : rows * 9) + 81;
    const uint32_t bytes = blockBytes(floats * sizeof(float));
    if (!bytes) return 5;
    ScopedBlock block(bytes, 16);
    if (!block) return 5;
    float* x1 = reinterpret_cast<float*>(block.get());
    float *y1 = x1 + n, *x2 = y1 + n, *y2 = x2 + n;
    float* A = y2 + n;                      // 2n x 9
    float* left = A + rows * 9;             // 2n x 2n or 2n x 9
    float* right = left + rows * leftCols;  // 9 x 9
    float* s1 = right + 81;
    float* s2 = s1 + (full ? M * M : rows * 9);  // at most 9 x 9
    for (uint32_t k = 0; k < n; ++k) {
        const size_t j = corrs->indices[k];
        x1[k] = corrs->from[j * corrs->fromStride];
        y1[k] = corrs->from[j * corrs->fromStride + 1];
        x2[k] = corrs->to[j * corrs->toStride];
        y2[k] = corrs->to[j * corrs->toStride + 1];
    }
    float T1[9], T2[9];
    normalisePoints(x1, y1, n, T1);
    normalisePoints(x2, y2, n, T2);
    std::memset(A, 0, sizeof(float) * rows * 9);
    for (uint32_t k = 0; k < n; ++k) {
        const float x = x1[k], y = y1[k], u = x2[k], v = y2[k];
        float* r0 = A + size_t(2 * k) * 9;
        float* r1 = r0 + 9;
        r0[3] = -x, r0[4] = -y, r0[5] = -1.0f, r0[6] = v * x, r0[7] = v * y, r0[8] = v;
        r1[0] = x, r1[1] = y, r1[2] = 1.0f, r1[6] = -(u * x), r1[7] = -(u * y), r1[8] = -u;
    }
    float w[9];
    SVD_decompose(A, uint32_t(rows), 9, w, left, right, s1, s2, full ? 1 : 0);
    const float* Hn = right + 8 * 9;
    const float adj[9] = {T2[4] * T2[8], 0.0f, -(T2[4] * T2[2]), 0.0f, T2[8] * T2[0], -(T2[0] * T2[5]),
                          0.0f,          0.0f, T2[4] * T2[0]};
    float HT[9], H[9];
    mul3(Hn, T1, HT);
    mul3(adj, HT, H);
    for (int i = 0; i < 8; ++i) homography[i] = H[i] / H[8];
    homography[8] = 1.0f;
    return 0;
}

// An identity set of `count` points packed at the caller's strides, in one
// block: the from points, the to points, then the list 0 .. count-1.
struct PackedSet {
    ScopedBlock block;
    orvCorrespondences set{};
    float *from = nullptr, *to = nullptr;

    // False when the block is refused or its size would not fit 32 bits
    // (tooLarge then says which).
    bool allocate(uint32_t count, uint32_t fromStride, uint32_t toStride, size_t bytes, bool& tooLarge) {
        tooLarge = bytes > UINT32_MAX;
        if (tooLarge) return false;
        block = ScopedBlock(uint32_t(bytes), 16);
        if (!block) return false;
        from = reinterpret_cast<float*>(block.get());
        to = from + size_t(count) * fromStride;
        auto* list = reinterpret_cast<uint16_t*>(to + size_t(count) * toStride);
        for (uint32_t i = 0; i < count; ++i) list[i] = uint16_t(i);
        set = orvCorrespondences{from, to, fromStride, toStride, count, list, count};
        return true;
    }
    void copyPair(uint32_t slot, const orvCorrespondences* src, size_t pair) {
        std::memcpy(from + size_t(slot) * set.fromStride, src->from + pair * src->fromStride,
                    sizeof(float) * set.fromStride);
        std::memcpy(to + size_t(slot) * set.toStride, src->to + pair * src->toStride, sizeof(float) * set.toStride);
    }
};

}  // namespace

int32_t ParkMiller::operator()(int32_t n) {
    if (n > 0) {
        s_ = n;
        return 0;
    }
    const int32_t hi = s_ / 127773, lo = s_ - 127773 * hi;
    const int32_t t = 16807 * lo - 2836 * hi;
    s_ = t > 0 ? t : t + 2147483647;
    return s_;
}

int32_t iterationBound(float p, float eps, int32_t m, int32_t N) {
    const float e = std::fmin(std::fmax(eps, 0.0f), 1.0f);
    const float d = 1.0f - powiFloat(e, m);
    if (d < FLT_EPSILON) return 0;
    const float num = std::log(std::fmax(1.0f - std::fmin(std::fmax(p, 0.0f), 1.0f), FLT_EPSILON));
    const float den = std::log(d);
    if (den * float(N) > num) return N;
    const double q = double(num / den);
    return int32_t(q + (q >= 0 ? 0.5 : -0.5));
}

int homographyFitMode(const orvCorrespondences* corrs, float* homography, int mode) {
    for (int i = 0; i < 9; ++i) homography[i] = 0.0f;
    if (corrs->numIndices < 4) return 3;
    if (mode == 0) {
        orvGeomHomographyFitf32(corrs, homography);
        return 0;
    }
    return fitDLT(corrs, homography);
}

int homographyRobustFit(const orvCorrespondences* corr, float* homography, float reprojThreshold, int mode) {
    const uint32_t n = corr->numIndices;
    if (n == 0) return 0;
    const uint32_t workBytes = blockBytes(36 + size_t(4) * n);
    if (!workBytes) return 5;
    ScopedBlock work(workBytes, 16);
    if (!work) return 5;
    float* candidate = reinterpret_cast<float*>(work.get());
    uint16_t* best = reinterpret_cast<uint16_t*>(candidate + 9);
    uint16_t* current = best + n;

    // Fits into the candidate first: a refused fit leaves the homography as
    // it was.
    auto fitInto = [&](const orvCorrespondences* set) {
        const int r = orvGeomHomographyFitf32_v2(set, candidate, mode);
        if (r == 0) std::memcpy(homography, candidate, sizeof(float) * 9);
        return r;
    };
    if (n == kSample) return fitInto(corr);
    // Nothing to draw four distinct pairs from (and no modulo by zero).
    if (corr->numCorrespondences < kSample) return 3;

    PackedSet sample;
    bool tooLarge = false;
    if (!sample.allocate(kSample, corr->fromStride, corr->toStride,
                         16 * (size_t(corr->fromStride) + corr->toStride) + 8, tooLarge)) {
        if (tooLarge) return 5;
        ORV_LOG(2, "%s", " malloc failed for modelCorrsFrom \n");
        return 1;
    }
    const float T = reprojThreshold >= 0.0f ? reprojThreshold * reprojThreshold : kDefaultSqThreshold;
    ParkMiller random;
    random(kSeed);
    int32_t bound = kFirstBound;
    uint32_t bestCount = 0;
    for (int32_t trial = 0; trial < bound; ++trial) {
        ScopedBlock draws(16, 16);
        if (!draws) {
            ORV_LOG(2, "%s", "getSubCorres - malloc failed\n");
            break;
        }
        auto* drawn = reinterpret_cast<uint32_t*>(draws.get());
        uint32_t accepted = 0;
        for (uint32_t d = 0; d < kMaxDraws && accepted < kSample; ++d) {
            const uint32_t r = uint32_t(random(0)) % corr->numCorrespondences;
            bool seen = false;
            for (uint32_t a = 0; a < accepted; ++a) seen = seen || drawn[a] == r;
            if (seen) continue;
            drawn[accepted] = r;
            sample.copyPair(accepted++, corr, r);
        }
        draws = ScopedBlock();
        if (accepted < kSample) break;
        orvGeomHomographyFitf32_v2(&sample.set, candidate, mode);
        uint32_t count = 0;
        orvGeomHomographyEvaluatef32(corr, candidate, T, current, &count);
        if (count > (bestCount > 3 ? bestCount : 3)) {
            std::memcpy(best, current, sizeof(uint16_t) * count);
            std::memcpy(homography, candidate, sizeof(float) * 9);
            bestCount = count;
            bound = iterationBound(kConfidence, float(count) / float(n), int32_t(kSample), bound);
        }
    }
    sample = PackedSet();
    if (bestCount <= 3) return 3;

    PackedSet inliers;
    if (!inliers.allocate(bestCount, corr->fromStride, corr->toStride,
                          4 * size_t(bestCount) * (size_t(corr->fromStride) + corr->toStride) + 2 * size_t(bestCount),
                          tooLarge)) {
        if (tooLarge) return 5;
        ORV_LOG(2, "%s", " malloc failed for inlierFrom \n");
        return 1;
    }
    for (uint32_t k = 0; k < bestCount; ++k) inliers.copyPair(k, corr, best[k]);
    return fitInto(&inliers.set);
}

}  // namespace orv
