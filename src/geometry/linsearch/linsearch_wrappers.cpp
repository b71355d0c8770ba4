// The search preparation (records of every range sorted by target) and the
// descriptor normalisation: traced entries with scalar bodies.
#include <cstring>
#include <utility>

#include "orv_log.h"
#include "orvik/geometry/linsearch.h"

ORV_LOG_FILE("wrappers");

namespace {

// The four parallel record arrays of the database.
struct Records {
    int8_t* desc;
    uint32_t* invLen;
    uint16_t* id;
    uint32_t* lut;

    void exchange(int64_t i, int64_t j) const {
        int8_t t[36];
        std::memcpy(t, desc + 36 * i, 36);
        std::memcpy(desc + 36 * i, desc + 36 * j, 36);
        std::memcpy(desc + 36 * j, t, 36);
        std::swap(invLen[i], invLen[j]);
        std::swap(id[i], id[j]);
        std::swap(lut[i], lut[j]);
    }

    // Quicksort by identifier with the middle record as pivot. The two parts
    // of a partition are disjoint, so sorting the smaller one first (by
    // recursion, depth at most log2 n) and the larger one in the loop makes
    // the same exchanges in any order.
    void sort(int64_t lo, int64_t hi) const {
        while (lo < hi) {
            const int64_t mid = (lo + hi) / 2;
            exchange(mid, hi);
            const uint16_t pivot = id[hi];
            int64_t s = lo;
            for (int64_t i = lo; i < hi; ++i)
                if (id[i] < pivot) {
                    if (i != s) exchange(i, s);
                    ++s;
                }
            if (s != hi) exchange(s, hi);
            if (s - lo < hi - s) {
                sort(lo, s - 1);
                lo = s + 1;
            } else {
                sort(s + 1, hi);
                hi = s - 1;
            }
        }
    }
};

}  // namespace

extern "C" {

ORVIK_API int32_t orvLinearSearchPrepare8x36s8(const uint32_t* dbLUT, uint32_t numDBLUT, int8_t* descDB,
                                               uint32_t* descDBInvLenQ38, uint16_t* descDBTargetId, uint32_t* idxLUT,
                                               uint32_t numDescDB) {
    ORV_LOG_RT(1, "%s:dbLUT=%p, numDBLUT=%d, descDB=%p, descDBInvLenQ38=%p, descDBTargetId=%p, idxLUT=%p, numDescDB=%d",
               "orvLinearSearchPrepare8x36s8", (const void*)dbLUT, (int)numDBLUT, (void*)descDB,
               (void*)descDBInvLenQ38, (void*)descDBTargetId, (void*)idxLUT, (int)numDescDB);
    const Records r{descDB, descDBInvLenQ38, descDBTargetId, idxLUT};
    for (uint32_t i = 0; i < numDBLUT; ++i) {
        const uint32_t start = dbLUT[2 * size_t(i)], count = dbLUT[2 * size_t(i) + 1];
        if (start > numDescDB || count > numDescDB - start) return -1;
        r.sort(int64_t(start), int64_t(start) + count - 1);
    }
    return 0;
}

ORVIK_API int32_t orvVecNormalize36s8f32(const int8_t* src, uint32_t srcStride, const float* invLen, uint32_t numVecs,
                                         float reqNorm, float* dst, const int32_t* stopBuild) {
    ORV_LOG_RT(1, "%s:src=%p, srcStride=%d, invLen=%p, numVecs=%d, reqNorm=%f, dst=%p, stopBuild=%p",
               "orvVecNormalize36s8f32", (const void*)src, (int)srcStride, (const void*)invLen, (int)numVecs,
               double(reqNorm), (void*)dst, (const void*)stopBuild);
    if (numVecs == 0 || *stopBuild != 0) return 0;
    for (uint32_t i = 0; i < numVecs; ++i) {
        const float c = invLen[i] * reqNorm;
        const int8_t* v = src + size_t(i) * srcStride;
        float* out = dst + size_t(36) * i;
        for (int k = 0; k < 36; ++k) out[k] = c * float(v[k]);
    }
    return 0;
}

}  // extern "C"
