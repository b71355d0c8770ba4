// Linear search of 36-element s8 descriptors over database ranges: the eight
// closest records of every source within a distance limit, on the caller's
// thread. The aligned form scores records four or two at a time; the scalar
// form one at a time through the traced single product; both judge the
// records in database order and give the same outputs.
#include "geometry/dot/dot.h"
#include "orv_check.h"
#include "orv_log.h"
#include "orvik/geometry/dot.h"
#include "orvik/geometry/linsearch.h"

// Finds, for each source descriptor, the nearest records within one range of the database. Both
// entries pack their arguments into Args, and search walks the sources: srcDescIdx picks a start
// and count from dbLUT, a scoring loop hands the dot products of records that are not ignored to
// Judge, and Judge turns them into distances for Best. The finished list is appended to three
// parallel output arrays under one running count. Both loops must keep the database order, because
// Best breaks ties by arrival.
ORV_LOG_FILE("orvikLinearSearchZ");

namespace orv {
namespace {

constexpr uint32_t kBest = 8;

struct Args {
    // Pairs of start and count: range i sits at 2·i and 2·i + 1, so the array holds 2·numDBLUT
    // values.
    const uint32_t* dbLUT;
    uint32_t numDBLUT;
    const int8_t* descDB;
    const uint32_t* descDBInvLenQ38;
    const uint16_t* descDBTargetId;
    uint32_t numDescDB;
    const int8_t* srcDesc;
    const uint32_t* srcDescInvLenQ38;
    // Gives for source s the number of the dbLUT range to search; a number past the table drops
    // that source.
    const uint32_t* srcDescIdx;
    uint32_t numSrcDesc;
    const uint16_t* targetsToIgnore;
    uint32_t numTargetsToIgnore;
    uint32_t maxDistanceQ31;
    uint32_t* correspondenceDBIdx;
    uint32_t* correspondencSrcDescIdx;
    uint32_t* correspondenceDistanceQ31;
    uint32_t maxNumCorrespondences;
    uint32_t* numCorrespondencesFound;

    // The ignore list may be null only when its count is zero, since ignored then never reads it.
    // Other counts of zero are accepted and simply lead to no matches.
    bool valid() const {
        return dbLUT && descDB && descDBInvLenQ38 && descDBTargetId && srcDesc && srcDescInvLenQ38 && srcDescIdx &&
               correspondenceDBIdx && correspondencSrcDescIdx && correspondenceDistanceQ31 &&
               numCorrespondencesFound && (targetsToIgnore || numTargetsToIgnore == 0);
    }
    bool ignored(uint32_t d) const {
        const uint16_t id = descDBTargetId[d];
        for (uint32_t k = 0; k < numTargetsToIgnore; ++k)
            if (targetsToIgnore[k] == id) return true;
        return false;
    }
    // Widened before multiplying, as 36·d no longer fits 32 bits from d = 119304648 on.
    const int8_t* record(uint32_t d) const { return descDB + size_t(36) * d; }
};

// The best eight of one source, ascending, equal distances in arrival order.
// A distance enters when it is below `bound`: the limit plus one while fewer
// than eight are held, then the eighth distance.
struct Best {
    uint32_t dist[kBest], idx[kBest];
    uint32_t size = 0;
    // A limit of 0xFFFFFFFF plus one is 2^32; in 32 bits it would wrap to 0 and admit nothing.
    uint64_t bound;
    explicit Best(uint32_t maxDist) : bound(uint64_t(maxDist) + 1) {}
    // Inserts from the back; the caller has already tested dd against bound. With eight held, the
    // last slot is overwritten and the farthest record drops out. Entering 20 into 10, 20, 30
    // moves only the 30 and gives 10, 20, 20, 30, with the new record after the older equal one.
    void enter(uint32_t dd, uint32_t d) {
        uint32_t pos = size < kBest ? size++ : kBest - 1;
        while (pos > 0 && dist[pos - 1] > dd) {
            dist[pos] = dist[pos - 1];
            idx[pos] = idx[pos - 1];
            --pos;
        }
        dist[pos] = dd;
        idx[pos] = d;
        // From now on a record must be strictly nearer than the eighth, so a later equal distance
        // never displaces an earlier record.
        if (size == kBest) bound = dist[kBest - 1];
    }
};

// One record judged: D > 0, then the Q31 distance against the limit and the
// list (one branch, rarely taken once the list is full).
struct Judge {
    const Args& a;
    uint32_t srcInv;
    Best& best;
    void operator()(uint32_t d, int32_t D) const {
        // With both inverse lengths scaled by 2^38 the product has scale 2^76; dropping 32 bits
        // leaves 2^44, which stands for 1.0 in the steps below. Times D it is the cosine of the
        // two descriptors.
        const uint64_t hi = (uint64_t(a.descDBInvLenQ38[d]) * srcInv) >> 32;
        const uint64_t P = hi * uint64_t(uint32_t(D));
        // For a cosine of 0.5, P and t are both 2^43 and dist is 2^31, which is 1.0 in Q31. The
        // measure is therefore 2 − 2·cos, the squared distance between the two vectors at unit
        // length.
        int64_t t = (int64_t(1) << 44) - int64_t(P);
        // Rounding in the inverse lengths can lift P of nearly parallel vectors above 2^44; a
        // negative t would become a huge distance after the unsigned shift.
        t = t < 0 ? 0 : t;
        const uint32_t dist = uint32_t(uint64_t(t) >> 12);
        // The sign test also covers the cast of D above: a negative D turns into a huge factor
        // there, and whatever distance results is discarded here.
        if ((D > 0) & (dist < best.bound)) best.enter(dist, d);
    }
};

// The records start … end − 1 of one source in the aligned form: pairs of
// records without an ignored one through the pair product (two such pairs
// in a row through the four-way product), the others one by one.
void scoreAligned(const Args& a, const int8_t* src, uint32_t start, uint32_t end, const Judge& judge) {
    uint32_t d = start;
    while (d < end) {
        // Seven records with none ignored are scored as 4, 2 and 1; this branch takes the odd last
        // one.
        if (end - d == 1) {
            if (!a.ignored(d)) judge(d, orvDotProduct36x1s8(src, a.record(d)));
            break;
        }
        // At least two records remain here, so d + 1 is still inside the range.
        const bool ig0 = a.ignored(d), ig1 = a.ignored(d + 1);
        if (ig0 || ig1) {
            if (!ig0) judge(d, orvDotProduct36x1s8(src, a.record(d)));
            if (!ig1) judge(d + 1, orvDotProduct36x1s8(src, a.record(d + 1)));
            d += 2;
            continue;
        }
        // The length test comes first so that d + 2 and d + 3 are looked up only inside the range.
        // If either is ignored, the pair at d takes the two-way product below and the next round
        // starts at d + 2.
        if (end - d >= 4 && !a.ignored(d + 2) && !a.ignored(d + 3)) {
            const int8_t* b[4] = {a.record(d), a.record(d + 1), a.record(d + 2), a.record(d + 3)};
            uint32_t D[4];
            dotS8x4(src, b, 36, D);
            // The sums come back unsigned; the cast restores the sign that Judge tests.
            for (uint32_t k = 0; k < 4; ++k) judge(d + k, int32_t(D[k]));
            d += 4;
            continue;
        }
        int32_t D0, D1;
        dot_DotProduct36x2s8(src, a.record(d), a.record(d + 1), &D0, &D1);
        judge(d, D0);
        judge(d + 1, D1);
        d += 2;
    }
}

// Visits the records in the same ascending order as the aligned form, which the tie rule of Best
// depends on.
void scoreScalar(const Args& a, const int8_t* src, uint32_t start, uint32_t end, const Judge& judge) {
    for (uint32_t d = start; d < end; ++d)
        if (!a.ignored(d)) judge(d, orvDotProduct36x1s8(src, a.record(d)));
}

// The scoring loop is picked at compile time, so both forms share the range checks and the output
// code.
template <bool Aligned>
void search(const Args& a) {
    uint32_t n = 0;
    for (uint32_t s = 0; s < a.numSrcDesc && n < a.maxNumCorrespondences; ++s) {
        const uint32_t lut = a.srcDescIdx[s];
        if (lut >= a.numDBLUT) continue;
        const uint32_t start = a.dbLUT[2 * size_t(lut)], count = a.dbLUT[2 * size_t(lut) + 1];
        // When the last test runs, start is below numDescDB, so the subtraction cannot wrap, and
        // passing it keeps start + count within the database. With 100 records, a start of 90 and
        // a count of 11 is skipped as a whole, not shortened.
        if (count == 0 || start >= a.numDescDB || count > a.numDescDB - start) continue;
        Best best(a.maxDistanceQ31);
        const Judge judge{a, a.srcDescInvLenQ38[s], best};
        const int8_t* src = a.srcDesc + size_t(36) * s;
        if constexpr (Aligned)
            scoreAligned(a, src, start, start + count, judge);
        else
            scoreScalar(a, src, start, start + count, judge);
        // Output is grouped by ascending source, nearest record first. With room for 10 and eight
        // hits for each source, the second source delivers only its two nearest, and the outer
        // loop then stops.
        for (uint32_t k = 0; k < best.size && n < a.maxNumCorrespondences; ++k, ++n) {
            a.correspondenceDBIdx[n] = best.idx[k];
            a.correspondencSrcDescIdx[n] = s;
            a.correspondenceDistanceQ31[n] = best.dist[k];
        }
    }
    *a.numCorrespondencesFound = n;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvLinearSearch8x36s8(const uint32_t* dbLUT, uint32_t numDBLUT, const int8_t* descDB,
                                     const uint32_t* descDBInvLenQ38, const uint16_t* descDBTargetId,
                                     uint32_t numDescDB, const int8_t* srcDesc, const uint32_t* srcDescInvLenQ38,
                                     const uint32_t* srcDescIdx, uint32_t numSrcDesc, const uint16_t* targetsToIgnore,
                                     uint32_t numTargetsToIgnore, uint32_t maxDistanceQ31,
                                     uint32_t* correspondenceDBIdx, uint32_t* correspondencSrcDescIdx,
                                     uint32_t* correspondenceDistanceQ31, uint32_t maxNumCorrespondences,
                                     uint32_t* numCorrespondencesFound) {
    const char* name = "orvLinearSearch8x36s8";
    ORV_LOG_RT(1,
               "%s:dbLUT=%p, numDBLUT=%d, descDB=%p, descDBInvLenQ38=%p, descDBTargetId=%p, numDescDB=%d, "
               "srcDesc=%p, srcDescInvLenQ38=%p",
               name, (const void*)dbLUT, (int)numDBLUT, (const void*)descDB, (const void*)descDBInvLenQ38,
               (const void*)descDBTargetId, (int)numDescDB, (const void*)srcDesc, (const void*)srcDescInvLenQ38);
    ORV_LOG_RT(1,
               "%s:srcDescIdx=%p, numSrcDesc=%d, targetsToIgnore=%p, numTargetsToIgnore=%d, maxDistanceQ31=%d, "
               "correspondenceDBIdx=%p, correspondencSrcDescIdx=%p, correspondenceDistanceQ31=%p",
               name, (const void*)srcDescIdx, (int)numSrcDesc, (const void*)targetsToIgnore, (int)numTargetsToIgnore,
               (int)maxDistanceQ31, (void*)correspondenceDBIdx, (void*)correspondencSrcDescIdx,
               (void*)correspondenceDistanceQ31);
    ORV_LOG_RT(1, "%s:maxNumCorrespondences=%d", name, (int)maxNumCorrespondences);
    const Args a{dbLUT, numDBLUT, descDB, descDBInvLenQ38, descDBTargetId, numDescDB,
                 srcDesc, srcDescInvLenQ38, srcDescIdx, numSrcDesc, targetsToIgnore, numTargetsToIgnore,
                 maxDistanceQ31, correspondenceDBIdx, correspondencSrcDescIdx, correspondenceDistanceQ31,
                 maxNumCorrespondences, numCorrespondencesFound};
    // On a refused argument nothing is written, so the found count keeps whatever value the caller
    // left in it.
    if (!a.valid()) return;
    // A descriptor takes 36 bytes, a multiple of 4, so two aligned base pointers make every record
    // and source aligned.
    if (allAligned(4, srcDesc, descDB))
        search<true>(a);
    else
        search<false>(a);
}

// Runs the scalar loop whatever the alignment of the pointers; a refused argument leaves the
// outputs untouched here too.
ORVIK_API void orvLinearSearch8x36s8C(const uint32_t* dbLUT, uint32_t numDBLUT, const int8_t* descDB,
                                      const uint32_t* descDBInvLenQ38, const uint16_t* descDBTargetId,
                                      uint32_t numDescDB, const int8_t* srcDesc, const uint32_t* srcDescInvLenQ38,
                                      const uint32_t* srcDescIdx, uint32_t numSrcDesc,
                                      const uint16_t* targetsToIgnore, uint32_t numTargetsToIgnore,
                                      uint32_t maxDistanceQ31, uint32_t* correspondenceDBIdx,
                                      uint32_t* correspondencSrcDescIdx, uint32_t* correspondenceDistanceQ31,
                                      uint32_t maxNumCorrespondences, uint32_t* numCorrespondencesFound) {
    const Args a{dbLUT, numDBLUT, descDB, descDBInvLenQ38, descDBTargetId, numDescDB,
                 srcDesc, srcDescInvLenQ38, srcDescIdx, numSrcDesc, targetsToIgnore, numTargetsToIgnore,
                 maxDistanceQ31, correspondenceDBIdx, correspondencSrcDescIdx, correspondenceDistanceQ31,
                 maxNumCorrespondences, numCorrespondencesFound};
    if (a.valid()) search<false>(a);
}

}  // extern "C"
