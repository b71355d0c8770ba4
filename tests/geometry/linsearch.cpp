// Linear search, its preparation and the descriptor normalisation: the
// aligned and the scalar search against an exhaustive stable ranking and
// against the double-precision distance of the unit vectors, over random
// ranges, ignore lists and addresses, with guard slots around every output;
// the best-eight, tie, limit and stop rules on small fixtures; out-of-table
// sources and ranges; the preparation's order and range checks; the
// normalisation's values, stride and stop flag; checks and traces.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "orvik.h"
#include "orvt.h"

namespace {

using orvt::Rng;

constexpr uint32_t kMark = 0xA5A5A5A5u;

struct Db {
    Db(uint32_t n, uint32_t off) : n(n), off(off), mem(36 * size_t(n) + 128), inv(n), id(n) {
        desc = reinterpret_cast<int8_t*>(mem.data() + (64 - reinterpret_cast<uintptr_t>(mem.data()) % 64) % 64 + off);
    }
    Db(const Db& o) : Db(o.n, o.off) {
        std::memcpy(desc, o.desc, 36 * size_t(n));
        inv = o.inv;
        id = o.id;
    }
    Db& operator=(const Db& o) {
        Db t(o);
        std::swap(n, t.n);
        std::swap(off, t.off);
        mem.swap(t.mem);
        std::swap(desc, t.desc);
        inv.swap(t.inv);
        id.swap(t.id);
        return *this;
    }
    int8_t* at(uint32_t i) { return desc + 36 * size_t(i); }
    const int8_t* at(uint32_t i) const { return desc + 36 * size_t(i); }
    uint32_t n, off;
    std::vector<uint8_t> mem;
    int8_t* desc;
    std::vector<uint32_t> inv;
    std::vector<uint16_t> id;
};

uint32_t q38(const int8_t* v) {
    double s = 0;
    for (int k = 0; k < 36; ++k) s += double(v[k]) * v[k];
    return uint32_t(std::min(std::ldexp(1.0, 38) / std::sqrt(s), 4294967295.0));
}

void randomDesc(Rng& rng, int8_t* v) {
    for (int k = 0; k < 36; ++k) v[k] = int8_t(rng.range(-128, 127));
}

struct Problem {
    Db db, src;
    std::vector<uint32_t> lut;  // {start, count} pairs
    std::vector<uint32_t> srcIdx;
    std::vector<uint16_t> ignore;
    uint32_t maxDist = 0xFFFFFFFFu;
    uint32_t maxCorr = 1u << 20;
    Problem(uint32_t nDb, uint32_t nSrc, uint32_t dbOff, uint32_t srcOff)
        : db(nDb, dbOff), src(nSrc, srcOff), srcIdx(nSrc) {}
};

struct Output {
    std::vector<uint32_t> db, s, dist;
    uint32_t found = kMark;
    bool operator==(const Output& o) const { return db == o.db && s == o.s && dist == o.dist && found == o.found; }
};

enum class Form { Entry, C };

// One search with eight guard slots before and after every output.
Output run(Problem& p, Form form) {
    const size_t room = std::min<size_t>(p.maxCorr, 8 * size_t(p.src.n) + 8) + 16;
    std::vector<uint32_t> a(room, kMark), b(room, kMark), c(room, kMark);
    uint32_t found = kMark;
    auto* fn = form == Form::Entry ? orvLinearSearch8x36s8 : orvLinearSearch8x36s8C;
    fn(p.lut.data(), uint32_t(p.lut.size() / 2), p.db.desc, p.db.inv.data(), p.db.id.data(), p.db.n, p.src.desc,
       p.src.inv.data(), p.srcIdx.data(), p.src.n, p.ignore.empty() ? nullptr : p.ignore.data(),
       uint32_t(p.ignore.size()), p.maxDist, a.data() + 8, b.data() + 8, c.data() + 8, p.maxCorr, &found);
    Output o;
    o.found = found;
    const size_t used = found == kMark ? 0 : found;
    for (size_t i = 0; i < room; ++i)
        if (i < 8 || i >= 8 + used) {
            EXPECT_EQ(a[i], kMark) << i;
            EXPECT_EQ(b[i], kMark) << i;
            EXPECT_EQ(c[i], kMark) << i;
        }
    o.db.assign(a.begin() + 8, a.begin() + 8 + std::min(used, room - 8));
    o.s.assign(b.begin() + 8, b.begin() + 8 + std::min(used, room - 8));
    o.dist.assign(c.begin() + 8, c.begin() + 8 + std::min(used, room - 8));
    return o;
}

// Every admissible record of every source ranked by a stable sort.
Output expected(Problem& p) {
    Output o;
    uint32_t n = 0;
    for (uint32_t s = 0; s < p.src.n && n < p.maxCorr; ++s) {
        if (p.srcIdx[s] >= p.lut.size() / 2) continue;
        const uint64_t start = p.lut[2 * p.srcIdx[s]], end = start + p.lut[2 * p.srcIdx[s] + 1];
        if (end > p.db.n) continue;
        std::vector<std::pair<uint32_t, uint32_t>> hits;
        for (uint64_t d = start; d < end; ++d) {
            if (std::find(p.ignore.begin(), p.ignore.end(), p.db.id[d]) != p.ignore.end()) continue;
            int64_t D = 0;
            for (int k = 0; k < 36; ++k) D += int64_t(p.src.at(s)[k]) * p.db.at(uint32_t(d))[k];
            if (D <= 0) continue;
            const uint64_t P = ((uint64_t(p.db.inv[d]) * p.src.inv[s]) >> 32) * uint64_t(D);
            const int64_t t = std::max<int64_t>((int64_t(1) << 44) - int64_t(P), 0);
            const uint32_t dist = uint32_t(t >> 12);
            if (dist <= p.maxDist) hits.push_back({dist, uint32_t(d)});
        }
        std::stable_sort(hits.begin(), hits.end(), [](auto& x, auto& y) { return x.first < y.first; });
        for (size_t k = 0; k < hits.size() && k < 8 && n < p.maxCorr; ++k, ++n) {
            o.db.push_back(hits[k].second);
            o.s.push_back(s);
            o.dist.push_back(hits[k].first);
        }
    }
    o.found = n;
    return o;
}

double unitSqDist(const int8_t* a, const int8_t* b) {
    double aa = 0, bb = 0, ab = 0;
    for (int k = 0; k < 36; ++k) aa += double(a[k]) * a[k], bb += double(b[k]) * b[k], ab += double(a[k]) * b[k];
    return 2.0 - 2.0 * ab / std::sqrt(aa * bb);
}

// A random problem: ranges of 0 … 40 records, a few target identifiers, sources
// near database records, some ignored targets.
Problem randomProblem(Rng& rng, uint32_t dbOff, uint32_t srcOff) {
    const uint32_t nDb = uint32_t(rng.range(1, 400)), nSrc = uint32_t(rng.range(0, 60));
    Problem p(nDb, nSrc, dbOff, srcOff);
    for (uint32_t i = 0; i < nDb; ++i) {
        randomDesc(rng, p.db.at(i));
        p.db.inv[i] = q38(p.db.at(i));
        p.db.id[i] = uint16_t(rng.range(0, 6) * 1000);
    }
    if (rng.range(0, 3) == 0) std::memcpy(p.db.at(1 % nDb), p.db.at(0), 36), p.db.inv[1 % nDb] = p.db.inv[0];
    for (uint32_t start = 0; start < nDb;) {
        const uint32_t count = std::min(uint32_t(rng.range(0, 40)), nDb - start);
        p.lut.push_back(start);
        p.lut.push_back(count);
        start += count ? count : 1;
    }
    for (uint32_t s = 0; s < nSrc; ++s) {
        const int8_t* base = p.db.at(uint32_t(rng.range(0, nDb - 1)));
        for (int k = 0; k < 36; ++k)
            p.src.at(s)[k] = int8_t(std::clamp<int>(base[k] + int(rng.range(-60, 60)), -128, 127));
        p.src.inv[s] = q38(p.src.at(s));
        p.srcIdx[s] = uint32_t(rng.range(0, int64_t(p.lut.size() / 2) - 1));
    }
    for (int k = int(rng.range(0, 3)); k > 0; --k) p.ignore.push_back(uint16_t(rng.range(0, 6) * 1000));
    if (rng.range(0, 2) == 0) p.maxDist = uint32_t(rng.range(0, 1u << 31));
    if (rng.range(0, 4) == 0) p.maxCorr = uint32_t(rng.range(0, 30));
    return p;
}

class LinearSearchTest : public orvt::PlatformTest {};

TEST_F(LinearSearchTest, EveryPathEqualsTheRanking) {
    Rng rng(2024);
    size_t total = 0;
    for (int iter = 0; iter < 120; ++iter) {
        const uint32_t dbOff = uint32_t(iter % 4 == 1 ? rng.range(1, 3) : 0);
        const uint32_t srcOff = uint32_t(iter % 4 == 2 ? rng.range(1, 3) : 0);
        Problem p = randomProblem(rng, dbOff, srcOff);
        const Output want = expected(p);
        const Output entry = run(p, Form::Entry), scalar = run(p, Form::C);
        ASSERT_TRUE(entry == want) << iter;
        ASSERT_TRUE(scalar == want) << iter;
        total += want.found;
        for (size_t k = 0; k < want.db.size(); ++k) {
            const double ref = std::ldexp(unitSqDist(p.src.at(want.s[k]), p.db.at(want.db[k])), 31);
            EXPECT_NEAR(double(want.dist[k]), ref, 200.0 + 1e-6 * ref) << iter;
        }
    }
    EXPECT_GT(total, 1000u);  // the problems are not empty
}

// One source against a range of records; d[i] gives record i.
struct Small {
    Problem p;
    explicit Small(uint32_t n, uint32_t off = 0) : p(n, 1, off, off) {
        p.lut = {0, n};
        p.srcIdx = {0};
        for (int k = 0; k < 36; ++k) p.src.at(0)[k] = int8_t(k % 2 ? 90 : -40);
        p.src.inv[0] = q38(p.src.at(0));
    }
    // Record i: the source with element i % 36 moved by `by`.
    void near(uint32_t i, int by) {
        std::memcpy(p.db.at(i), p.src.at(0), 36);
        p.db.at(i)[i % 36] = int8_t(p.db.at(i)[i % 36] + by);
        p.db.inv[i] = q38(p.db.at(i));
    }
};

TEST_F(LinearSearchTest, BestEightTiesLimitsAndStops) {
    for (uint32_t off : {0u, 1u}) {
        // Ten records within the limit: the eight closest in ascending
        // distance; the identical record first, near 0; equal distances in
        // database order; an orthogonal record never, whatever the limit.
        Small m(12, off);
        const int by[12] = {9, 0, 30, 20, 9, 5, 25, 15, 12, 9, 40, 0};
        for (uint32_t i = 0; i < 12; ++i) m.near(i, by[i]);
        std::memset(m.p.db.at(11), 0, 36);
        m.p.db.at(11)[0] = 90;  // dot product -3600 … 0 direction
        m.p.db.at(11)[1] = 40;  // 90·(-40) + 40·90 = 0: orthogonal
        m.p.db.inv[11] = q38(m.p.db.at(11));
        Output o = run(m.p, Form::Entry);
        ASSERT_EQ(o.found, 8u);
        EXPECT_EQ(o.db[0], 1u);
        EXPECT_LT(o.dist[0], 64u);
        for (size_t k = 1; k < 8; ++k) EXPECT_LE(o.dist[k - 1], o.dist[k]);
        const auto at0 = std::find(o.db.begin(), o.db.end(), 0u);
        ASSERT_NE(at0, o.db.end());
        ASSERT_NE(at0 + 1, o.db.end());
        EXPECT_EQ(at0[1], 4u);  // records 0 and 4 tie
        EXPECT_EQ(std::count(o.db.begin(), o.db.end(), 11u), 0);
        EXPECT_TRUE(o == expected(m.p));
        EXPECT_TRUE(run(m.p, Form::C) == o);
        // A limit between two distances cuts the list there.
        m.p.maxDist = o.dist[4];
        o = run(m.p, Form::Entry);
        EXPECT_EQ(o.found, 5u);
        // maxNumCorrespondences 3 with two sources: three of source 0, and
        // source 1 not searched.
        m.p.maxDist = 0xFFFFFFFFu;
        Problem two(12, 2, off, off);
        two.db = m.p.db;
        two.lut = {0, 12};
        two.srcIdx = {0, 0};
        std::memcpy(two.src.at(0), m.p.src.at(0), 36);
        std::memcpy(two.src.at(1), m.p.src.at(0), 36);
        two.src.inv = {m.p.src.inv[0], m.p.src.inv[0]};
        two.maxCorr = 3;
        o = run(two, Form::Entry);
        ASSERT_EQ(o.found, 3u);
        EXPECT_EQ(o.s, std::vector<uint32_t>(3, 0u));
        two.maxCorr = 0;
        EXPECT_EQ(run(two, Form::Entry).found, 0u);
    }
}

// An ignored record is never reported: first or second of a pair, last of
// an odd range, on the aligned and the scalar path.
TEST_F(LinearSearchTest, IgnoredTargets) {
    for (uint32_t off : {0u, 2u})
        for (uint32_t n : {5u, 6u, 7u, 8u})
            for (uint32_t ig = 0; ig < n; ++ig) {
                Small m(n, off);
                for (uint32_t i = 0; i < n; ++i) m.near(i, int(i));
                m.p.db.id[ig] = 77;
                m.p.ignore = {5, 77};
                const Output o = run(m.p, Form::Entry);
                EXPECT_EQ(o.found, n - 1);
                EXPECT_EQ(std::count(o.db.begin(), o.db.end(), ig), 0);
                EXPECT_TRUE(o == expected(m.p));
                EXPECT_TRUE(run(m.p, Form::C) == o);
            }
}

// Sources and ranges outside the tables are skipped; null pointers return
// with nothing written.
TEST_F(LinearSearchTest, OutOfTableSourcesAndBadArguments) {
    Small m(6);
    for (uint32_t i = 0; i < 6; ++i) m.near(i, int(i));
    const Output good = run(m.p, Form::Entry);
    ASSERT_EQ(good.found, 6u);
    const std::vector<std::vector<uint32_t>> badLuts = {
        {0, 7}, {6, 1}, {1, 0xFFFFFFFFu}, {0xFFFFFFF0u, 0x20}, {7, 0}};
    for (const auto& lut : badLuts) {
        m.p.lut = lut;
        EXPECT_EQ(run(m.p, Form::Entry).found, 0u);
        EXPECT_EQ(run(m.p, Form::C).found, 0u);
    }
    m.p.lut = {0, 6};
    m.p.srcIdx = {1};
    EXPECT_EQ(run(m.p, Form::Entry).found, 0u);
    m.p.srcIdx = {0};
    // numTargetsToIgnore 0 with a null list is fine; 1 with a null list is not.
    EXPECT_EQ(run(m.p, Form::Entry).found, 6u);
    uint32_t a[8], b[8], c[8], found = kMark;
    Problem& p = m.p;
    orvt::LogCapture log;
    orvLinearSearch8x36s8(p.lut.data(), 1, p.db.desc, p.db.inv.data(), p.db.id.data(), 6, p.src.desc,
                          p.src.inv.data(), p.srcIdx.data(), 1, nullptr, 1, ~0u, a, b, c, 8, &found);
    EXPECT_EQ(found, kMark);
    const void* ptrs[11] = {p.lut.data(), p.db.desc, p.db.inv.data(), p.db.id.data(), p.src.desc, p.src.inv.data(),
                            p.srcIdx.data(), a, b, c, &found};
    for (int k = 0; k < 11; ++k) {
        const void* q[11];
        std::copy(ptrs, ptrs + 11, q);
        q[k] = nullptr;
        for (Form f : {Form::Entry, Form::C}) {
            auto* fn = f == Form::Entry ? orvLinearSearch8x36s8 : orvLinearSearch8x36s8C;
            fn((const uint32_t*)q[0], 1, (const int8_t*)q[1], (const uint32_t*)q[2], (const uint16_t*)q[3], 6,
               (const int8_t*)q[4], (const uint32_t*)q[5], (const uint32_t*)q[6], 1, nullptr, 0, ~0u, (uint32_t*)q[7],
               (uint32_t*)q[8], (uint32_t*)q[9], 8, (uint32_t*)q[10]);
        }
        EXPECT_EQ(found, kMark) << k;
    }
    EXPECT_EQ(log.count("Assert failure"), 0u);
    EXPECT_EQ(log.count("orvLinearSearch8x36s8:maxNumCorrespondences="), 12u);
}

TEST_F(LinearSearchTest, TracesOfTheScoringCalls) {
    // Scalar: one traced single product per record not ignored; aligned: only
    // for the pairs holding an ignored record and the last of an odd range.
    for (uint32_t off : {0u, 1u}) {
        Small m(7, off);
        for (uint32_t i = 0; i < 7; ++i) m.near(i, int(i));
        m.p.db.id[2] = 9;
        m.p.ignore = {9};
        orvt::LogCapture log;
        run(m.p, Form::Entry);
        EXPECT_EQ(log.count("orvLinearSearch8x36s8:dbLUT="), 1u);
        EXPECT_EQ(log.count("orvLinearSearch8x36s8:srcDescIdx="), 1u);
        EXPECT_EQ(log.count("orvDotProduct36x1s8:"), off ? 6u : 2u);
    }
}

// ---- preparation ----

struct Prep {
    Db db;
    std::vector<uint32_t> idx;
    explicit Prep(uint32_t n, Rng& rng, int ids) : db(n, 0), idx(n) {
        for (uint32_t i = 0; i < n; ++i) {
            randomDesc(rng, db.at(i));
            db.inv[i] = rng.u32();
            db.id[i] = uint16_t(rng.range(0, ids - 1));
            idx[i] = i;
        }
    }
    int32_t run(const std::vector<uint32_t>& lut) {
        return orvLinearSearchPrepare8x36s8(lut.data(), uint32_t(lut.size() / 2), db.desc, db.inv.data(),
                                            db.id.data(), idx.data(), db.n);
    }
};

TEST_F(LinearSearchTest, PreparationSortsRangesWithTheirRecords) {
    Rng rng(31);
    // Identifiers 3, 1, 3, 2 of records A, B, C, D end as B, D, C, A.
    Prep four(4, rng, 1);
    four.db.id = {3, 1, 3, 2};
    EXPECT_EQ(four.run({0, 4}), 0);
    EXPECT_EQ(four.idx, (std::vector<uint32_t>{1, 3, 2, 0}));
    for (uint32_t n : {1u, 2u, 17u, 300u, 5000u}) {
        for (int ids : {1, 3, 60000}) {
            Prep p(n, rng, ids);
            const Db orig = p.db;
            std::vector<uint32_t> lut;
            for (uint32_t s = 0; s < n;) {
                const uint32_t c = std::min(uint32_t(rng.range(0, 2 * n / 3 + 1)), n - s);
                lut.insert(lut.end(), {s, c});
                s += c ? c : 1;
            }
            ASSERT_EQ(p.run(lut), 0);
            for (size_t r = 0; r < lut.size(); r += 2)
                for (uint32_t i = lut[r]; i < lut[r] + lut[r + 1]; ++i) {
                    if (i > lut[r]) {
                        ASSERT_LE(p.db.id[i - 1], p.db.id[i]);
                    }
                    const uint32_t o = p.idx[i];
                    ASSERT_TRUE(o >= lut[r] && o < lut[r] + lut[r + 1]);  // stays in its range
                    ASSERT_EQ(p.db.id[i], orig.id[o]);
                    ASSERT_EQ(p.db.inv[i], orig.inv[o]);
                    ASSERT_EQ(0, std::memcmp(p.db.at(i), orig.at(o), 36));
                }
            // The same input always gives the same order of equal identifiers.
            Prep again = p;
            again.db = orig;
            std::iota(again.idx.begin(), again.idx.end(), 0u);
            again.run(lut);
            ASSERT_EQ(again.idx, p.idx);
        }
    }
}

TEST_F(LinearSearchTest, PreparationRangeChecks) {
    Rng rng(8);
    Prep p(10, rng, 4);
    const std::vector<uint32_t> ids0 = std::vector<uint32_t>(p.idx);
    // {5, 0} sorts nothing and succeeds; {0, 10} is the whole database.
    EXPECT_EQ(p.run({5, 0, 10, 0}), 0);
    EXPECT_EQ(p.idx, ids0);
    const Db before = p.db;
    // A range one past the end, and one whose end wraps in 32 bits: -1, the
    // earlier range sorted, the later one untouched.
    for (const std::vector<uint32_t>& bad :
         {std::vector<uint32_t>{6, 5}, std::vector<uint32_t>{2, 0xFFFFFFFFu}, std::vector<uint32_t>{11, 0}}) {
        Prep q = p;
        std::vector<uint32_t> lut = {0, 5};
        lut.insert(lut.end(), bad.begin(), bad.end());
        lut.insert(lut.end(), {5, 5});
        EXPECT_EQ(q.run(lut), -1);
        for (uint32_t i = 1; i < 5; ++i) EXPECT_LE(q.db.id[i - 1], q.db.id[i]);
        for (uint32_t i = 5; i < 10; ++i) EXPECT_EQ(q.idx[i], i);
    }
    EXPECT_EQ(p.run({}), 0);
}

// ---- normalisation ----

TEST_F(LinearSearchTest, Normalisation) {
    std::vector<int8_t> src(1 + 4 * 43 + 36);  // five descriptors at the widest stride
    for (size_t i = 0; i < src.size(); ++i) src[i] = int8_t(int(i * 37 % 256) - 128);
    const float inv[5] = {0.01f, 1.0f / 3, -2.5f, 0.0f, 1e-30f};
    const int32_t go = 0, stop = 1;
    for (uint32_t stride : {36u, 43u, 0u}) {
        std::vector<float> dst(36 * 5 + 16, -9.0f);
        EXPECT_EQ(orvVecNormalize36s8f32(src.data() + 1, stride, inv, 5, 3.0f, dst.data() + 8, &go), 0);
        for (size_t i = 0; i < 5; ++i)
            for (size_t k = 0; k < 36; ++k) {
                const float c = inv[i] * 3.0f;
                ASSERT_EQ(dst[8 + 36 * i + k], c * float(src[1 + i * stride + k])) << stride << " " << i;
            }
        for (size_t g = 0; g < 8; ++g) EXPECT_EQ(dst[g] + dst[8 + 180 + g], -18.0f);
    }
    std::vector<float> dst(36, -9.0f);
    EXPECT_EQ(orvVecNormalize36s8f32(src.data(), 36, inv, 1, 1.0f, dst.data(), &stop), 0);
    EXPECT_EQ(orvVecNormalize36s8f32(nullptr, 36, nullptr, 0, 1.0f, nullptr, &go), 0);
    EXPECT_EQ(dst, std::vector<float>(36, -9.0f));
}

}  // namespace
