// Euclidean clustering: every variant against a reference built from the
// exported kernels in the documented comparison order, bit for bit, over
// random sizes, strides, offsets and special values, on every Highway target
// and with 1 to 16 workers and a refused submission, with guard bytes around
// every output; assignments against cv::batchDistance away from ties; the
// kernels' values and pair rule; ties, empty clusters, the normed rule;
// checks, refused blocks and traces.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "orvik.h"
#include "orvt.h"
#include "path_support.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// U8 is the odd one out: its points are bytes and it takes no index list, while the other three
// read floats through one. The switches below reach it by their default label.
enum class Variant { F32, Normed, Normed36, U8 };

const char* nameOf(Variant v) {
    switch (v) {
        case Variant::F32: return "orvClusterEuclideanf32";
        case Variant::Normed: return "orvClusterEuclideanNormedf32";
        case Variant::Normed36: return "orvClusterEuclideanNormed36f32";
        default: return "orvClusterEuclideanu8";
    }
}

// A block of bytes with canaries before and after [p, p + span).
struct Fenced {
    // The least guard wanted in front of p; what lies behind is whatever the extra 128 bytes leave
    // over.
    static constexpr size_t kGuard = 64;
    // The spare 128 bytes pay for the alignment step and the offset. With base at most 127, at
    // least 65 − offset guard bytes remain behind the span, so 53 at offset 12. intact() compares
    // with 0xA5, so it holds only for blocks built with the default fill.
    Fenced(size_t span, uint32_t offset, uint8_t fill = 0xA5) : span(span), mem(span + 2 * kGuard + 128, fill) {
        // Bytes to the next 128-byte boundary: an address with remainder 16 gives 112. The outer
        // modulo turns 128 into 0 when the block is already aligned.
        const size_t base = (128 - reinterpret_cast<uintptr_t>(mem.data()) % 128) % 128;
        // p sits 64 + offset bytes past a 128-byte boundary, so offset alone decides its alignment
        // and a run does not depend on where the heap put the block. Offset 4, for example, gives
        // a pointer aligned to 4 but not to 8.
        p = mem.data() + base + kGuard + offset;
    }
    // Scans both guards up to the exact ends of the span, so a single byte written before p or at
    // p + span is seen. Bytes inside the span are not looked at.
    bool intact() const {
        for (const uint8_t* q = mem.data(); q < p; ++q)
            if (*q != 0xA5) return false;
        for (const uint8_t* q = p + span; q < mem.data() + mem.size(); ++q)
            if (*q != 0xA5) return false;
        return true;
    }
    template <class T>
    T* as() const { return reinterpret_cast<T*>(p); }
    size_t span;
    std::vector<uint8_t> mem;
    // Points into mem's own storage, so a copied Fenced would still write to and check the block
    // of the original.
    uint8_t* p;
};

// One call's inputs.
struct Problem {
    Variant v;
    // Both strides are in bytes, while dim counts elements: a float row needs a stride of at least
    // 4 · dim, a u8 row at least dim.
    uint32_t dim, K, rows, entries, pStride, cStride;
    std::vector<uint8_t> points;  // rows · pStride bytes
    std::vector<uint8_t> centres; // K · cStride bytes (plus slack)
    std::vector<uint32_t> indices;

    // Entry n of the call, not row n of the points: the float variants go through the index list,
    // so several entries may give the same row. For u8 the entries are the rows themselves in
    // order.
    const uint8_t* row(uint32_t n) const {
        return points.data() + size_t(v == Variant::U8 ? n : indices[n]) * pStride;
    }
    const float* centre(uint32_t c) const { return reinterpret_cast<const float*>(centres.data() + size_t(c) * cStride); }
};

// The outputs of one call, fenced.
struct Outputs {
    // The span ends with the last centre's last element, without the padding of that row: K 3,
    // stride 24 and dim 5 give 2 · 24 + 20 = 68 bytes. A callee that clears padding after the last
    // centre therefore hits the guard. K must be at least 1, or K - 1 wraps.
    Outputs(const Problem& pb, uint32_t off)
        : span(size_t(pb.K - 1) * pb.cStride + 4 * size_t(pb.dim)), centres(span, off), counts(4 * pb.K, 4 * off % 8),
          bindings(4 * pb.entries, 0), sums(4 * pb.K, 4) {}
    // Must stay declared ahead of centres, whose initialiser reads it; members are initialised in
    // the order of declaration.
    size_t span;
    Fenced centres, counts, bindings, sums;
    bool intact() const { return centres.intact() && counts.intact() && bindings.intact() && sums.intact(); }
};

// Gives the four entries one calling form, so that a test can loop over variants. The new centres
// share the stride of the input centres, and the return code is passed on unchanged for the caller
// to judge.
int run(const Problem& pb, Outputs& o) {
    const float* pf = reinterpret_cast<const float*>(pb.points.data());
    const float* c = pb.centre(0);
    float* nc = o.centres.as<float>();
    uint32_t* cnt = o.counts.as<uint32_t>();
    uint32_t* bind = o.bindings.as<uint32_t>();
    float* sums = o.sums.as<float>();
    switch (pb.v) {
        case Variant::F32:
            return orvClusterEuclideanf32(pf, int32_t(pb.rows), int32_t(pb.dim), int32_t(pb.pStride),
                                          pb.indices.data(), int32_t(pb.entries), int32_t(pb.K), c,
                                          int32_t(pb.cStride), nc, cnt, bind, sums);
        case Variant::Normed:
            return orvClusterEuclideanNormedf32(pf, int32_t(pb.rows), int32_t(pb.dim), int32_t(pb.pStride),
                                                pb.indices.data(), int32_t(pb.entries), int32_t(pb.K), c,
                                                int32_t(pb.cStride), nc, cnt, bind, sums);
        case Variant::Normed36:
            // This entry takes no dimension argument, so a Problem for it must be built with dim
            // 36.
            return orvClusterEuclideanNormed36f32(pf, int32_t(pb.rows), int32_t(pb.pStride), pb.indices.data(),
                                                  int32_t(pb.entries), int32_t(pb.K), c, int32_t(pb.cStride), nc,
                                                  cnt, bind, sums);
        default:
            // There is no index list here, and the second argument is 0; the listed cases pass 2
            // in that place and succeed as well.
            return orvClusterEuclideanu8(pb.points.data(), 0, int32_t(pb.dim), int32_t(pb.pStride),
                                         int32_t(pb.entries), int32_t(pb.K), c, int32_t(pb.cStride), nc, cnt, bind,
                                         sums);
    }
}

// The reference: the nearest centre through the exported kernels (centre 0,
// then the pairs, then a last centre alone; strictly nearer replaces), the
// members added in list order, then the mean or the unit-length rule.
struct Reference {
    std::vector<uint32_t> bind, counts;
    std::vector<float> sums, centres;  // centres packed, dim per row
};

// Mirrors the order of the float operations as well as the result, since the comparison is by
// bits. Adding members in another order or dividing in place of multiplying by a reciprocal could
// change the last bit of a sum or centre.
Reference reference(const Problem& pb) {
    const uint32_t K = pb.K, dim = pb.dim;
    // Counts, sums and centres start at zero, and that is also the expected output for a cluster
    // that gets no members.
    Reference r{std::vector<uint32_t>(pb.entries), std::vector<uint32_t>(K, 0), std::vector<float>(K, 0.f),
                std::vector<float>(size_t(K) * dim, 0.f)};
    const bool normed = pb.v == Variant::Normed || pb.v == Variant::Normed36;
    for (uint32_t n = 0; n < pb.entries; ++n) {
        const uint8_t* row = pb.row(n);
        // For u8 this pointer is formed but not read; the byte row is used in its place.
        const float* p = reinterpret_cast<const float*>(row);
        // The length argument differs between kernels: the normed one takes the index of the last
        // element, so dim 5 is passed as 4, while the other two take the number of elements.
        auto single = [&](uint32_t c) {
            if (pb.v == Variant::U8) return orvEuclideanDistanceu8f32_asm(0.f, row, pb.centre(c), dim);
            if (normed) return orvEuclideanDistanceNormedf32_asm(0.f, p, pb.centre(c), dim - 1);
            return orvEuclideanDistancef32_asm(0.f, p, pb.centre(c), dim);
        };
        // Here the plain float kernel also takes the last index, unlike its single form above;
        // only the u8 pair kernel takes the element count. Passing dim to the float kernels would
        // read one element past the row.
        auto pair = [&](uint32_t c, uint32_t* which) {
            if (pb.v == Variant::U8) return orvEuclideanDistanceu8f32_2_asm(row, pb.centre(c), pb.centre(c + 1), dim, which);
            if (normed) return orvEuclideanDistanceNormedf32_2_asm(p, pb.centre(c), pb.centre(c + 1), dim - 1, which);
            return orvEuclideanDistancef32_2_asm(p, pb.centre(c), pb.centre(c + 1), dim - 1, which);
        };
        float best = single(0);
        uint32_t bi = 0;
        // With K 4 the order is centre 0, the pair 1 and 2, then 3 alone; with K 5 it is centre 0
        // and the pairs 1, 2 and 3, 4. K 1 skips the loop.
        for (uint32_t c = 1; c < K; c += 2) {
            // Has to be cleared for each step: the pair kernel leaves it alone when the first
            // centre wins or ties, and the single kernel does not touch it.
            uint32_t which = 0;
            const float m = c + 1 < K ? pair(c, &which) : single(c);
            // A comparison with NaN is false, so a NaN distance never replaces the best, and a NaN
            // at centre 0 keeps the point at centre 0. Equal distances keep the earlier centre.
            if (m < best) best = m, bi = c + which;
        }
        r.bind[n] = bi;
        r.counts[bi] += 1;
        // Entries are added one after another in single precision, since float addition gives
        // different bits when regrouped. A row listed twice is added twice.
        for (uint32_t e = 0; e < dim; ++e)
            r.centres[size_t(bi) * dim + e] += pb.v == Variant::U8 ? float(row[e]) : p[e];
        // The kernels return squared distances; the root is taken for each point before adding, so
        // this is a sum of distances and not the root of a sum.
        r.sums[bi] += sqrtf(best);
    }
    for (uint32_t c = 0; c < K; ++c) {
        // Leaves an empty cluster's row at zero and avoids the division by a zero count.
        if (!r.counts[c]) continue;
        float* row = &r.centres[size_t(c) * dim];
        if (!normed) {
            // One reciprocal for the whole row, then products: x · (1/3) and x / 3 can differ in
            // the last bit.
            const float inv = 1.f / float(r.counts[c]);
            for (uint32_t e = 0; e < dim; ++e) row[e] = row[e] * inv;
            continue;
        }
        // This kernel takes the element count and returns the squared length, hence the root
        // below.
        const float s = orvEuclideanNormf32_asm(row, dim);
        // The second test fails for an infinite s, where 1/√s is 0, and the first fails for NaN;
        // in both cases the member sum stays unscaled. A squared length of 4 scales by 0.5, while
        // 0.0004 is left as it is.
        if (s > 0.001f && 1.f / sqrtf(s) > 0.f)
            for (uint32_t e = 0; e < dim; ++e) row[e] = row[e] * (1.f / sqrtf(s));
    }
    return r;
}

// Compares more strictly than == in that 0 and −0 differ, and less strictly for NaN, whose sign
// and payload are folded into one pattern.
uint32_t bitsOf(float f) {
    if (std::isnan(f)) return 0x7FC00000u;  // one NaN
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Every output equal to the reference bit for bit (NaNs as one), the new
// centres' padding zero, the canaries intact.
::testing::AssertionResult matches(const Problem& pb, const Outputs& o, const Reference& r) {
    const bool f32 = pb.v != Variant::U8;
    for (uint32_t n = 0; n < pb.entries; ++n)
        if (o.bindings.as<uint32_t>()[n] != r.bind[n])
            return ::testing::AssertionFailure() << "binding " << n << ": " << o.bindings.as<uint32_t>()[n]
                                                 << " want " << r.bind[n];
    for (uint32_t c = 0; c < pb.K; ++c) {
        if (o.counts.as<uint32_t>()[c] != r.counts[c]) return ::testing::AssertionFailure() << "count " << c;
        if (bitsOf(o.sums.as<float>()[c]) != bitsOf(r.sums[c]))
            return ::testing::AssertionFailure() << "sum " << c << ": " << o.sums.as<float>()[c] << " want " << r.sums[c];
        // The output rows are cStride bytes apart, while the reference rows are packed at dim
        // floats, so the two are indexed differently.
        const float* row = reinterpret_cast<const float*>(o.centres.p + size_t(c) * pb.cStride);
        for (uint32_t e = 0; e < pb.dim; ++e)
            if (bitsOf(row[e]) != bitsOf(r.centres[size_t(c) * pb.dim + e]))
                return ::testing::AssertionFailure() << "centre " << c << " element " << e << ": " << row[e]
                                                     << " want " << r.centres[size_t(c) * pb.dim + e];
        // The last centre is left out because its padding lies outside the fenced span, where the
        // canary check covers it. The u8 variant's padding is not compared.
        if (f32 && c + 1 < pb.K)
            for (size_t b = 4 * size_t(pb.dim); b < pb.cStride; ++b)
                if (o.centres.p[size_t(c) * pb.cStride + b] != 0)
                    return ::testing::AssertionFailure() << "padding after centre " << c << " not cleared";
    }
    if (!o.intact()) return ::testing::AssertionFailure() << "a canary changed";
    return ::testing::AssertionSuccess();
}

// Works in double so that the length is accurate before rounding back to float. A zero vector is
// left alone, which avoids dividing by zero.
void normalise(float* v, uint32_t dim) {
    double s = 0;
    for (uint32_t e = 0; e < dim; ++e) s += double(v[e]) * v[e];
    if (s > 0)
        for (uint32_t e = 0; e < dim; ++e) v[e] = float(v[e] / std::sqrt(s));
}

// Random points and centres; some centres repeated (ties), some points
// equal to centres, now and then special values.
Problem randomProblem(orvt::Rng& rng, Variant v, uint32_t entries, uint32_t K, uint32_t dim, bool specials) {
    Problem pb{v, dim, K, 0, entries, 0, 0, {}, {}, {}};
    const uint32_t elem = v == Variant::U8 ? 1 : 4;
    // The 36 variant takes more entries than rows: rows listed again.
    pb.rows = v == Variant::U8         ? entries
              : v == Variant::Normed36 ? std::max<uint32_t>(1, entries / 2 + uint32_t(rng.range(0, 20)))
                                       : entries + uint32_t(rng.range(0, 20));
    // Pads the row by 0 to 3 elements, or by five times that: a float row of dim 3 with factor 2 ·
    // 5 has a stride of 12 + 40 = 52 bytes.
    pb.pStride = elem * dim + elem * uint32_t(rng.range(0, 3)) * (rng.range(0, 1) ? 1 : 5);
    pb.cStride = 4 * dim + 4 * uint32_t(rng.range(0, 4));
    // Zero fill gives the padding and the 64 bytes of slack a known value, so repeated runs see
    // the same input.
    pb.points.assign(size_t(pb.rows) * pb.pStride + 64, 0);
    pb.centres.assign(size_t(K) * pb.cStride + 64, 0);
    const bool normed = v == Variant::Normed || v == Variant::Normed36;
    for (uint32_t c = 0; c < K; ++c) {
        float* row = reinterpret_cast<float*>(pb.centres.data() + size_t(c) * pb.cStride);
        // Centre 0 has no earlier row to copy, hence the test of c. A copy of an earlier centre
        // makes ties between centres in different pairs as well as inside one.
        if (c && rng.range(0, 5) == 0) {
            std::memcpy(row, pb.centre(uint32_t(rng.range(0, c - 1))), 4 * size_t(dim));
            continue;
        }
        // The u8 centres are whole numbers from 0 to 255, so a point made by converting centre 0
        // to bytes below equals it exactly.
        for (uint32_t e = 0; e < dim; ++e) row[e] = v == Variant::U8 ? float(rng.range(0, 255)) : rng.f32(-1.f, 1.f);
        // The normed kernels work from the dot product, which gives a distance only between
        // vectors of unit length.
        if (normed) normalise(row, dim);
    }
    for (uint32_t r = 0; r < pb.rows; ++r) {
        uint8_t* row = pb.points.data() + size_t(r) * pb.pStride;
        if (v == Variant::U8) {
            rng.fill(row, dim);
            if (rng.range(0, 7) == 0)
                for (uint32_t e = 0; e < dim; ++e) row[e] = uint8_t(pb.centre(0)[e]);
            continue;
        }
        float* f = reinterpret_cast<float*>(row);
        if (rng.range(0, 7) == 0) {
            std::memcpy(f, pb.centre(uint32_t(rng.range(0, K - 1))), 4 * size_t(dim));
        } else {
            for (uint32_t e = 0; e < dim; ++e) f[e] = rng.f32(-1.f, 1.f);
            if (normed) normalise(f, dim);
        }
        // Applied after the normalising, so such a row of a normed problem need not have unit
        // length. u8 rows have already left the loop.
        if (specials && rng.range(0, 9) == 0) {
            // Covers NaN, both infinities, negative zero, a subnormal, and a value whose square
            // overflows a float to infinity.
            static const float kSpecial[] = {NAN, INFINITY, -INFINITY, -0.f, 1e-40f, 3e38f};
            f[rng.range(0, dim - 1)] = kSpecial[rng.range(0, 5)];
        }
    }
    pb.indices.resize(entries);
    // Drawn independently, so rows repeat, come out of order or are not used at all. The list is
    // filled for u8 too, where row() ignores it.
    for (uint32_t& i : pb.indices) i = uint32_t(rng.range(0, pb.rows - 1));
    return pb;
}

class Cluster : public orvt::PlatformTest {};

TEST_F(Cluster, EveryVariantTargetAndWorkerCountAgainstTheKernels) {
    orvt::Rng rng(6401);
    const Variant variants[] = {Variant::F32, Variant::Normed, Variant::Normed36, Variant::U8};
    static const uint32_t kEntries[] = {1, 29, 30, 31, 37, 200};
    static const uint32_t kCentres[] = {1, 2, 3, 4, 17, 33, 64, 70};
    orvt::forEachTarget([&](const char* target) {
        for (const orvt::FailurePath& path : orvt::pathsWithFailures(
                 {orvt::k4Workers, orvt::k1Worker, orvt::k2Workers, orvt::k7Workers, orvt::k16Workers,
                  orvt::kSecondSubmissionRefused})) {
            for (int iter = 0; iter < 8; ++iter) {
                for (Variant v : variants) {
                    // The first six rounds walk the fixed sizes, from a single entry through 29,
                    // 30 and 31 to 200; the last two draw a size.
                    const uint32_t entries = iter < 6 ? kEntries[iter] : uint32_t(rng.range(30, 400));
                    const uint32_t K = kCentres[rng.range(0, 7)];
                    // Odd rounds keep to short vectors of at most 9 elements, and even rounds go
                    // up to 70, so short tails and long bodies both occur.
                    const uint32_t dim = v == Variant::Normed36 ? 36 : uint32_t(rng.range(1, iter % 2 ? 9 : 70));
                    // Special values go in at rounds 2 and 5 only, so the other rounds compare
                    // ordinary numbers.
                    const Problem pb = randomProblem(rng, v, entries, K, dim, iter % 3 == 2);
                    // Computed inside the target loop and before the path is applied, so the
                    // kernels run on the same target as the call and the refused submission cannot
                    // touch the reference.
                    const Reference want = reference(pb);
                    // Byte offsets 0, 4, 8 or 12: still aligned for a float but not for a whole
                    // vector.
                    Outputs o(pb, 4 * uint32_t(rng.range(0, 3)));
                    path.apply();
                    const int rc = run(pb, o);
                    // Restored before the assertions, because a failed ASSERT returns at once and
                    // would leave the worker setup in place for later tests.
                    platform_reset();
                    ASSERT_EQ(rc, 0);
                    ASSERT_TRUE(matches(pb, o, want)) << target << " " << path.name << " " << nameOf(v)
                                                      << " entries " << entries << " K " << K << " dim " << dim;
                }
            }
        }
    });
}

// More centres than the selection holds at once: distances fed pass by pass.
TEST_F(Cluster, ManyCentres) {
    orvt::Rng rng(6404);
    orvt::forEachTarget([&](const char* target) {
        for (Variant v : {Variant::F32, Variant::Normed, Variant::U8}) {
            const uint32_t K = uint32_t(rng.range(1025, 1300));
            // With 60 entries and at least 1025 centres, no fewer than 965 clusters stay empty and
            // must come out as zeros.
            const Problem pb = randomProblem(rng, v, 60, K, uint32_t(rng.range(1, 5)), false);
            const Reference want = reference(pb);
            Outputs o(pb, 0);
            ASSERT_EQ(run(pb, o), 0);
            ASSERT_TRUE(matches(pb, o, want)) << target << " " << nameOf(v) << " K " << K;
        }
    });
}

TEST_F(Cluster, RefusedBlocks) {
    orvt::Rng rng(6402);
    // f32: the same results without the working block (the caller's thread).
    for (Variant v : {Variant::F32, Variant::Normed, Variant::Normed36}) {
        const Problem pb = randomProblem(rng, v, 100, 9, v == Variant::Normed36 ? 36 : 13, false);
        Outputs o(pb, 0);
        // The refusal spans the call alone; the problem and the fenced outputs exist before it,
        // and the reference is built after it is lifted.
        platform_heap_refuse_all(1);
        const int rc = run(pb, o);
        platform_heap_refuse_all(0);
        EXPECT_EQ(rc, 0);
        EXPECT_TRUE(matches(pb, o, reference(pb))) << nameOf(v);
    }
    // u8: −1 and the outputs as they were.
    const Problem pb = randomProblem(rng, Variant::U8, 100, 9, 5, false);
    Outputs o(pb, 0);
    // Copies the whole block with its guards, so the comparison below notices a write anywhere in
    // it.
    std::vector<uint8_t> before(o.centres.mem);
    orvt::LogCapture log;
    platform_heap_refuse_all(1);
    EXPECT_EQ(run(pb, o), -1);
    platform_heap_refuse_all(0);
    EXPECT_EQ(o.centres.mem, before);
    // The untouched 0xA5 fill read as one 32-bit count.
    EXPECT_EQ(o.counts.as<uint32_t>()[0], 0xA5A5A5A5u);
    EXPECT_EQ(log.count(" in: orvClusterEuclideanu8", 2), 1u) << log.dump();
    EXPECT_EQ(log.count("Allocation failed"), 1u);
    // 29 points need no block.
    const Problem small = randomProblem(rng, Variant::U8, 29, 9, 5, false);
    Outputs os(small, 0);
    platform_heap_refuse_all(1);
    EXPECT_EQ(run(small, os), 0);
    platform_heap_refuse_all(0);
    EXPECT_TRUE(matches(small, os, reference(small)));
}

#if ORVIK_HAVE_OPENCV
// The nearest centre of every point as cv::batchDistance finds it (away
// from near ties), the counts, and the sums and means within rounding.
TEST_F(Cluster, AgainstBatchDistance) {
    orvt::Rng rng(6403);
    for (int iter = 0; iter < 6; ++iter) {
        const uint32_t n = uint32_t(rng.range(30, 3000)), K = uint32_t(rng.range(1, 80)), dim = uint32_t(rng.range(1, 96));
        // A newly created Mat has no gaps between rows, which is why the calls below can pass 4 ·
        // dim as the stride.
        cv::Mat pts(int(n), int(dim), CV_32F), ctr(int(K), int(dim), CV_32F);
        cv::randu(pts, -10.f, 10.f);
        cv::randu(ctr, -10.f, 10.f);
        std::vector<uint32_t> idx(n);
        // The identity list, so entry i is row i and the bindings line up with OpenCV's result
        // rows.
        for (uint32_t i = 0; i < n; ++i) idx[i] = i;
        std::vector<float> nc(size_t(K) * dim), sums(K);
        std::vector<uint32_t> counts(K), bind(n);
        ASSERT_EQ(orvClusterEuclideanf32(pts.ptr<float>(), int32_t(n), int32_t(dim), int32_t(4 * dim), idx.data(),
                                         int32_t(n), int32_t(K), ctr.ptr<float>(), int32_t(4 * dim), nc.data(),
                                         counts.data(), bind.data(), sums.data()),
                  0);
        cv::Mat dist, nidx;
        // Asks for the one nearest centre with its squared distance; the root is taken below to
        // match the sums.
        cv::batchDistance(pts, ctr, dist, CV_32F, nidx, cv::NORM_L2SQR, 1);
        std::vector<uint32_t> cvCounts(K, 0);
        std::vector<double> cvSums(K, 0.0), cvMean(size_t(K) * dim, 0.0);
        uint32_t compared = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const int c = nidx.at<int>(int(i));
            cvCounts[c] += 1;
            cvSums[c] += std::sqrt(double(dist.at<float>(int(i))));
            for (uint32_t e = 0; e < dim; ++e) cvMean[size_t(c) * dim + e] += pts.at<float>(int(i), int(e));
            // The second-nearest distance in double: compare away from ties.
            double d1 = 1e300, d2 = 1e300;
            // Keeps the two smallest distances: 5, 3, 4 leave d1 = 3 and d2 = 4. With a single
            // centre d2 stays at 1e300, so the point counts as free of ties.
            for (uint32_t k = 0; k < K; ++k) {
                double s = 0;
                for (uint32_t e = 0; e < dim; ++e) {
                    const double d = double(pts.at<float>(int(i), int(e))) - ctr.at<float>(int(k), int(e));
                    s += d * d;
                }
                if (s < d1) d2 = d1, d1 = s; else if (s < d2) d2 = s;
            }
            // The gap must exceed rounding in either library: at d1 = 100 the runner-up has to lie
            // beyond 100.010001, otherwise both answers are acceptable.
            if (d2 - d1 > 1e-4 * d1 + 1e-6) {
                ASSERT_EQ(bind[i], uint32_t(c)) << "point " << i;
                ++compared;
            }
        }
        // Guards against a test that skips its own checks; for n = 30 at least 28 points must have
        // been compared.
        EXPECT_GT(compared, n * 9 / 10);
        // With no near tie every count and sum follow.
        if (compared == n)
            for (uint32_t c = 0; c < K; ++c) {
                ASSERT_EQ(counts[c], cvCounts[c]);
                EXPECT_NEAR(sums[c], cvSums[c], 1e-4 * cvSums[c] + 1e-4);
                // The count in the condition skips empty clusters, whose mean would divide by
                // zero.
                for (uint32_t e = 0; e < dim && counts[c]; ++e)
                    EXPECT_NEAR(nc[size_t(c) * dim + e], cvMean[size_t(c) * dim + e] / counts[c], 1e-4);
            }
    }
}
#endif

TEST_F(Cluster, Kernels) {
    const float p[5] = {1, 2, 3, 4, 5}, a[5] = {1, 2, 3, 4, 6}, b[5] = {0, 2, 3, 4, 5};
    // The first argument is a starting value that the squared differences are added to. Only the
    // last elements differ here, by 1.
    EXPECT_EQ(orvEuclideanDistancef32_asm(0.f, p, a, 5), 1.f);
    // With 4 elements the differing fifth is left out, so the starting value comes back as it was.
    EXPECT_EQ(orvEuclideanDistancef32_asm(2.5f, p, a, 4), 2.5f);
    uint32_t which = 7;
    // n + 1 elements; equal distances keep the first centre and leave which.
    EXPECT_EQ(orvEuclideanDistancef32_2_asm(p, a, b, 4, &which), 1.f);
    EXPECT_EQ(which, 7u);
    const float c[5] = {1, 2, 3, 4, 5.5f};
    which = 0;
    EXPECT_EQ(orvEuclideanDistancef32_2_asm(p, a, c, 4, &which), 0.25f);
    EXPECT_EQ(which, 1u);
    const uint8_t q[3] = {0, 255, 10};
    const float u[3] = {0.f, 250.f, 10.5f}, w[3] = {1.f, 255.f, 10.f};
    // The bytes are compared as floats: differences of 0, 5 and −0.5 add 0, 25 and 0.25 to the
    // start of 1.
    EXPECT_EQ(orvEuclideanDistanceu8f32_asm(1.f, q, u, 3), 1.f + 25.f + 0.25f);
    which = 0;
    EXPECT_EQ(orvEuclideanDistanceu8f32_2_asm(q, u, w, 3, &which), 1.f);
    EXPECT_EQ(which, 1u);
    which = 0;
    EXPECT_EQ(orvEuclideanDistanceu8f32_2_asm(q, u, w, 2, &which), 1.f);  // exactly n elements: 25 against 1
    EXPECT_EQ(which, 1u);
    // Unit vectors: 2 − 2·cos, never below 0.
    const float x[2] = {1, 0}, y[2] = {0, 1}, z[2] = {-1, 0};
    EXPECT_EQ(orvEuclideanDistanceNormedf32_asm(0.f, x, y, 1), 2.f);
    EXPECT_EQ(orvEuclideanDistanceNormedf32_asm(0.f, x, z, 1), 4.f);
    // The starting value joins the dot product and not the distance: 2 − 2 · (0.5 + 1) is −1,
    // which is raised to 0.
    EXPECT_EQ(orvEuclideanDistanceNormedf32_asm(0.5f, x, x, 1), 0.f);
    // A length of 0 still covers element 0, whose product of 1 gives distance 0; an empty dot
    // product would give 2.
    EXPECT_EQ(orvEuclideanDistanceNormedf32_asm(0.f, x, x, 0), 0.f);
    which = 0;
    EXPECT_EQ(orvEuclideanDistanceNormedf32_2_asm(x, z, y, 1, &which), 2.f);
    EXPECT_EQ(which, 1u);
    which = 0;
    // Both centres are the same vector, so the tie leaves which at 0.
    EXPECT_EQ(orvEuclideanDistanceNormedf32_2_asm(x, y, y, 1, &which), 2.f);
    EXPECT_EQ(which, 0u);
    float v[40];
    // Small whole numbers from −3 to 3 keep every partial sum exact, so the order of addition
    // cannot matter. The first 36 squares add up to 5 · 28 + 9 = 149, and the last four elements
    // would show a read too far.
    for (int i = 0; i < 40; ++i) v[i] = float(i % 7) - 3.f;
    double s = 0;
    for (int i = 0; i < 36; ++i) s += double(v[i]) * v[i];
    EXPECT_EQ(orvEuclideanNorm36f32_asm(v), float(s));
    EXPECT_EQ(orvEuclideanNormf32_asm(v, 36), float(s));
    // The mean: element times 1/count, only where a count is not zero.
    float m[2][3] = {{3, 6, 9}, {5, 5, 5}};
    const uint32_t counts[2] = {3, 0};
    // The last argument is an element count here: with 2, the third element of the first row keeps
    // its 9. The stride of 12 bytes is one row of three floats.
    orvEuclideanDistancef32_recompute_asm(counts, 2, &m[0][0], 12, 2);
    EXPECT_EQ(m[0][0], 3.f * (1.f / 3.f));
    EXPECT_EQ(m[0][2], 9.f);
    EXPECT_EQ(m[1][0], 5.f);
}

// The listed cases: one cluster, ties to the lower index, an empty cluster,
// duplicate rows, the normed rule's threshold, the u8 extremes.
TEST_F(Cluster, ListedCases) {
    {  // One cluster: the mean of all points; ties between 1 and 2, 0 and 1.
        const float pts[4][2] = {{0, 0}, {2, 0}, {1, 1}, {5, 5}};
        const uint32_t idx[4] = {0, 1, 2, 3};
        const float one[2] = {9, 9};
        float nc[2];
        uint32_t cnt, bind[4];
        float sum;
        ASSERT_EQ(orvClusterEuclideanf32(&pts[0][0], 4, 2, 8, idx, 4, 1, one, 8, nc, &cnt, bind, &sum), 0);
        EXPECT_EQ(cnt, 4u);
        // The x values 0, 2, 1 and 5 average to 2, and the y values 0, 0, 1 and 5 to 1.5.
        EXPECT_EQ(nc[0], 2.f);
        EXPECT_EQ(nc[1], 1.5f);
        // Centres 0 (-1,0), 1 (1,0), 2 (1,2): point (0,0) is as far from 0 as from 1;
        // point (1,1) as far from 1 as from 2; centre 3 far away stays empty.
        const float ctr[4][2] = {{-1, 0}, {1, 0}, {1, 2}, {100, 100}};
        float nc4[4][2];
        uint32_t cnt4[4];
        float sum4[4];
        const uint32_t idx2[3] = {0, 2, 0};  // row 0 twice
        ASSERT_EQ(orvClusterEuclideanf32(&pts[0][0], 4, 2, 8, idx2, 3, 4, &ctr[0][0], 8, &nc4[0][0], cnt4, bind, sum4), 0);
        EXPECT_EQ(bind[0], 0u);
        EXPECT_EQ(bind[1], 1u);
        EXPECT_EQ(bind[2], 0u);
        EXPECT_EQ(cnt4[0], 2u);
        EXPECT_EQ(cnt4[3], 0u);
        // Row 0 is listed twice at distance 1 from centre 0, so it counts twice in the sum as it
        // does in the count.
        EXPECT_EQ(sum4[0], 2.f);
        EXPECT_EQ(sum4[3], 0.f);
        EXPECT_EQ(nc4[3][0], 0.f);
        EXPECT_EQ(nc4[3][1], 0.f);
        // Centre 2 lost its only tie to centre 1, so it is empty and is zeroed rather than keeping
        // its old position.
        EXPECT_EQ(nc4[2][0], 0.f);
    }
    {  // Normed: a member sum of squared norm at most 0.001 stays as it is.
        const float pts[2][2] = {{0.6f, 0.8f}, {-0.6f, -0.78f}};
        const uint32_t idx[2] = {0, 1};
        const float ctr[2] = {1, 0};
        float nc[2], sum;
        uint32_t cnt, bind[2];
        ASSERT_EQ(orvClusterEuclideanNormedf32(&pts[0][0], 2, 2, 8, idx, 2, 1, ctr, 8, nc, &cnt, bind, &sum), 0);
        // The member sum is about (0, 0.02), with a squared length near 0.0004, below the
        // threshold. The expected values repeat the float additions to get the same rounding.
        EXPECT_EQ(nc[0], 0.6f + -0.6f);
        EXPECT_EQ(nc[1], 0.8f + -0.78f);
        // Only the first entry is used now, so the sum has length about 1 and the scaling leaves
        // it almost unchanged.
        ASSERT_EQ(orvClusterEuclideanNormedf32(&pts[0][0], 2, 2, 8, idx, 1, 1, ctr, 8, nc, &cnt, bind, &sum), 0);
        EXPECT_NEAR(nc[0], 0.6f, 1e-7);
        EXPECT_NEAR(nc[1], 0.8f, 1e-7);
    }
    {  // u8: 0 and 255 against centres 0 and 255.
        const uint8_t pts[2] = {0, 255};
        const float ctr[2] = {0.f, 255.f};
        float nc[2], sums[2];
        uint32_t cnt[2], bind[2];
        ASSERT_EQ(orvClusterEuclideanu8(pts, 2, 1, 1, 2, 2, ctr, 4, nc, cnt, bind, sums), 0);
        EXPECT_EQ(bind[0], 0u);
        EXPECT_EQ(bind[1], 1u);
        EXPECT_EQ(sums[0], 0.f);
        EXPECT_EQ(sums[1], 0.f);
        EXPECT_EQ(nc[1], 255.f);
    }
}

TEST_F(Cluster, ChecksAndTraces) {
    const float pts[4] = {1, 2, 3, 4}, ctr[2] = {0, 0};
    const uint32_t idx[2] = {0, 1}, bad[2] = {0, 2};
    // The 7s mark the outputs, so a refused call that wrote to them would show. bind has room for
    // three entries because the 36 variant is called with three below.
    float nc[2] = {7, 7}, sum[1] = {7};
    uint32_t cnt[1] = {7}, bind[3] = {7, 7, 7};
    orvt::LogCapture log;
    struct Case {
        const float* p;
        int32_t rows, dim, entries, K;
        const uint32_t* idx;
        float* nc;
    };
    const Case cases[] = {
        {pts, 1, 2, 2, 1, idx, nc},      // more entries than rows
        {pts, 2, 2, 2, 0, idx, nc},      // no cluster
        {pts, 2, 2, 0, 1, idx, nc},      // no entry
        {pts, 2, 0, 2, 1, idx, nc},      // no dimension
        {nullptr, 2, 2, 2, 1, idx, nc},  // null points
        {pts, 2, 2, 2, 1, nullptr, nc},  // null list
        {pts, 2, 2, 2, 1, idx, nullptr}, // null output
        {pts, 2, 2, 2, 1, bad, nc},      // a row past the points
    };
    // Each case breaks one condition and is run through both entries, which accounts for the eight
    // log lines expected of each.
    for (const Case& c : cases) {
        EXPECT_EQ(orvClusterEuclideanf32(c.p, c.rows, c.dim, 8, c.idx, c.entries, c.K, ctr, 8, c.nc, cnt, bind, sum), -1);
        EXPECT_EQ(orvClusterEuclideanNormedf32(c.p, c.rows, c.dim, 8, c.idx, c.entries, c.K, ctr, 8, c.nc, cnt, bind,
                                               sum),
                  -1);
    }
    EXPECT_EQ(log.count(" in: orvClusterEuclideanf32", 2), 8u);
    EXPECT_EQ(log.count(" in: orvClusterEuclideanNormedf32", 2), 8u);
    // Checked after all the refused calls together, so one write by one of them would be enough to
    // fail.
    EXPECT_EQ(nc[0], 7.f);
    EXPECT_EQ(cnt[0], 7u);
    EXPECT_EQ(bind[0], 7u);
    // The 36 variant takes more entries than rows, but no row past them.
    std::vector<float> p36(72, 0.f), c36(36, 0.f), n36(36);
    p36[0] = 1.f;
    const uint32_t rep[3] = {0, 1, 1};
    log.clear();
    // Two rows of 144 bytes, 36 floats each, with three entries listing row 1 twice: the repeated
    // row is accepted and counted.
    EXPECT_EQ(orvClusterEuclideanNormed36f32(p36.data(), 2, 144, rep, 3, 1, c36.data(), 144, n36.data(), cnt, bind, sum), 0);
    EXPECT_EQ(cnt[0], 3u);
    // The same list with only one row declared makes index 1 out of range, although the memory
    // behind it exists.
    EXPECT_EQ(orvClusterEuclideanNormed36f32(p36.data(), 1, 144, rep, 3, 1, c36.data(), 144, n36.data(), cnt, bind, sum), -1);
    EXPECT_EQ(orvClusterEuclideanNormed36f32(p36.data(), 2, 144, rep, 3, 0, c36.data(), 144, n36.data(), cnt, bind, sum), -1);
    EXPECT_EQ(log.count(" in: orvClusterEuclideanNormed36f32", 2), 2u);
    // u8 checks.
    const uint8_t q[2] = {1, 2};
    // The four refusals in turn are no cluster, no entry, no dimension and null bindings.
    EXPECT_EQ(orvClusterEuclideanu8(q, 0, 1, 1, 2, 0, ctr, 4, nc, cnt, bind, sum), -1);
    EXPECT_EQ(orvClusterEuclideanu8(q, 0, 1, 1, 0, 1, ctr, 4, nc, cnt, bind, sum), -1);
    EXPECT_EQ(orvClusterEuclideanu8(q, 0, 0, 1, 2, 1, ctr, 4, nc, cnt, bind, sum), -1);
    EXPECT_EQ(orvClusterEuclideanu8(q, 0, 1, 1, 2, 1, ctr, 4, nc, cnt, nullptr, sum), -1);
    EXPECT_EQ(log.count(" in: orvClusterEuclideanu8", 2), 4u);
    // The two trace lines of each entry.
    log.clear();
    orvClusterEuclideanf32(pts, 2, 2, 8, idx, 2, 1, ctr, 8, nc, cnt, bind, sum);
    orvClusterEuclideanu8(q, 0, 1, 1, 2, 1, ctr, 4, nc, cnt, bind, sum);
    EXPECT_EQ(log.count("orvClusterEuclideanf32:points=", 1), 1u) << log.dump();
    EXPECT_EQ(log.count("orvClusterEuclideanf32:clusterCenterStride=8, newClusterCenters=", 1), 1u);
    EXPECT_EQ(log.count("orvClusterEuclideanu8:points=", 1), 1u);
    EXPECT_EQ(log.count("numPixels=2, numClusters=1", 1), 1u);
    EXPECT_EQ(log.count("orvClusterEuclideanu8:newClusterCenters=", 1), 1u);
}

}  // namespace
