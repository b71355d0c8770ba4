// KD-tree and k-means tree: neighbours against brute force (the fixed-point
// order and the double-precision distance of the unit vectors) on random,
// clustered and duplicated descriptors at any address; the tree's shape on
// small fixtures; skewed sets whose build goes deep; every refused block of
// a creation and the refused growth of a query; checks and traces. The
// k-means descent against an exhaustive argmax on random trees, aligned and
// not, and its slot rules.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "orvik.h"
#include "orvt.h"
#include "platform_control.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/flann.hpp>
#endif

namespace {

using orvt::Rng;

// Descriptors at a chosen offset from a 64-byte boundary.
struct Set {
    Set(size_t n, uint32_t off) : n(n), mem(36 * n + 128), inv(std::max<size_t>(n, 1)) {
        p = reinterpret_cast<int8_t*>(mem.data() + (64 - reinterpret_cast<uintptr_t>(mem.data()) % 64) % 64 + off);
    }
    int8_t* at(size_t i) { return p + 36 * i; }
    void unitLengths() {
        for (size_t i = 0; i < n; ++i) inv[i] = invLength(at(i));
    }
    static float invLength(const int8_t* v) {
        double s = 0;
        for (int k = 0; k < 36; ++k) s += double(v[k]) * v[k];
        return s > 0 ? float(1.0 / std::sqrt(s)) : 0.0f;
    }
    size_t n;
    std::vector<uint8_t> mem;
    int8_t* p;
    std::vector<float> inv;
};

// Random descriptors; `clusters` > 0 draws them around that many centres,
// `dupEvery` > 0 repeats every dupEvery-th one.
void fillSet(Set& s, Rng& rng, int clusters, int dupEvery) {
    std::vector<int8_t> centres(36 * size_t(std::max(clusters, 1)));
    for (auto& c : centres) c = int8_t(rng.range(-100, 100));
    for (size_t i = 0; i < s.n; ++i) {
        int8_t* v = s.at(i);
        if (dupEvery > 0 && i > 0 && i % size_t(dupEvery) == 0) {
            std::memcpy(v, s.at(i - 1), 36);
            continue;
        }
        const int8_t* c = centres.data() + 36 * size_t(rng.range(0, std::max(clusters, 1) - 1));
        for (int k = 0; k < 36; ++k)
            v[k] = clusters > 0 ? int8_t(std::clamp<int>(c[k] + int(rng.range(-12, 12)), -128, 127))
                                : int8_t(rng.range(-128, 127));
    }
    s.unitLengths();
}

int64_t fix(float inv) { return int64_t(double(inv * 1e9f) + 0.5); }

struct Hit {
    int64_t d;
    int32_t i;
    bool operator<(const Hit& o) const { return d < o.d || (d == o.d && i < o.i); }
};

// Every descriptor's fixed-point distance to q, ascending by (dist, index).
std::vector<Hit> bruteForce(Set& s, const int8_t* q, float qInv) {
    std::vector<Hit> all;
    for (size_t i = 0; i < s.n; ++i) {
        int64_t D = 0;
        for (int k = 0; k < 36; ++k) D += int64_t(q[k]) * s.at(i)[k];
        const int64_t d = 2 * ((int64_t(1) << 60) - D * (fix(s.inv[i]) * fix(qInv)));
        all.push_back({d, int32_t(i)});
    }
    std::sort(all.begin(), all.end());
    return all;
}

double unitSqDist(const int8_t* a, const int8_t* b) {
    double aa = 0, bb = 0, ab = 0;
    for (int k = 0; k < 36; ++k) aa += double(a[k]) * a[k], bb += double(b[k]) * b[k], ab += double(a[k]) * b[k];
    return 2.0 - 2.0 * ab / std::sqrt(aa * bb);
}

struct Tree {
    Tree(Set& s) { EXPECT_EQ(0, orvKDTreeCreate36s8f32(s.p, s.inv.data(), int32_t(s.n), &h)); }
    ~Tree() {
        if (h) {
            EXPECT_EQ(0, orvKDTreeDestroy36s8f32(h));
        }
    }
    orvKDTree36s8f32* h = nullptr;
};

struct Answer {
    int32_t status;
    uint32_t found;
    std::vector<int32_t> idx;
    std::vector<float> dist;
};

// One query with guard slots around both outputs.
Answer query(orvKDTree36s8f32* h, const int8_t* q, float qInv, int32_t maxNNs, int32_t checks) {
    const size_t room = size_t(std::clamp(maxNNs, 0, 4096)) + 16;
    std::vector<int32_t> idx(room, -77);
    std::vector<float> dist(room, -77.0f);
    uint32_t found = 999;
    Answer a;
    a.status = orvKDTreeQuery36s8f32(h, q, qInv, maxNNs, 1.0f, checks, nullptr, &found, idx.data() + 8, dist.data() + 8);
    a.found = found;
    for (size_t i = 0; i < room; ++i) {
        const bool inside = i >= 8 && i < 8 + found;
        if (!inside) {
            EXPECT_EQ(idx[i], -77) << i;
            EXPECT_EQ(dist[i], -77.0f) << i;
        }
    }
    a.idx.assign(idx.begin() + 8, idx.begin() + 8 + std::min<size_t>(found, room - 8));
    a.dist.assign(dist.begin() + 8, dist.begin() + 8 + std::min<size_t>(found, room - 8));
    return a;
}

void expectExact(Set& s, orvKDTree36s8f32* h, const int8_t* q, float qInv, int32_t k) {
    const std::vector<Hit> ref = bruteForce(s, q, qInv);
    const Answer a = query(h, q, qInv, k, int32_t(s.n));
    ASSERT_EQ(a.status, 0);
    size_t want = 0;
    while (want < size_t(k) && want < ref.size() && ref[want].d < 1000000000000000000LL) ++want;
    ASSERT_EQ(a.found, want);
    for (size_t j = 0; j < want; ++j) {
        EXPECT_EQ(a.idx[j], ref[j].i) << j;
        EXPECT_NEAR(a.dist[j], unitSqDist(q, s.at(size_t(ref[j].i))), 2e-6) << j;
        EXPECT_GE(a.dist[j], 0.0f);
    }
}

class KDTreeTest : public orvt::PlatformTest {};

// With maxChecks at least the set size the search is exact.
TEST_F(KDTreeTest, ExactAgainstBruteForce) {
    struct Case {
        size_t n;
        int clusters, dupEvery;
        uint32_t off;
    } cases[] = {{1, 0, 0, 0}, {2, 0, 0, 1}, {3, 0, 0, 0},  {37, 0, 0, 2},   {200, 0, 0, 0},
                 {500, 6, 0, 3}, {700, 3, 2, 0}, {1000, 0, 3, 1}, {2500, 20, 0, 0}};
    Rng rng(4031);
    for (const Case& c : cases) {
        Set s(c.n, c.off);
        fillSet(s, rng, c.clusters, c.dupEvery);
        Tree t(s);
        ASSERT_NE(t.h, nullptr);
        for (int r = 0; r < 12; ++r) {
            int8_t qm[40];
            int8_t* q = qm + (r % 4);
            if (r % 3 == 0) {
                std::memcpy(q, s.at(size_t(rng.range(0, int64_t(c.n) - 1))), 36);  // a member
            } else {
                const int8_t* base = s.at(size_t(rng.range(0, int64_t(c.n) - 1)));
                for (int k = 0; k < 36; ++k) q[k] = int8_t(std::clamp<int>(base[k] + int(rng.range(-30, 30)), -128, 127));
            }
            for (int32_t k : {1, 2, 8, 12, 40})
                expectExact(s, t.h, q, Set::invLength(q), k);
        }
    }
}

// Fewer checks: the list is always filled; recall against brute force is
// reported, not asserted.
TEST_F(KDTreeTest, ApproximateSearchFillsTheList) {
    Rng rng(77);
    Set s(4000, 0);
    fillSet(s, rng, 40, 0);
    Tree t(s);
    for (int32_t checks : {0, 16, 64, 256}) {
        size_t hits = 0, total = 0;
        for (int r = 0; r < 50; ++r) {
            int8_t q[36];
            const int8_t* base = s.at(size_t(rng.range(0, 3999)));
            for (int k = 0; k < 36; ++k) q[k] = int8_t(std::clamp<int>(base[k] + int(rng.range(-8, 8)), -128, 127));
            const float qi = Set::invLength(q);
            const Answer a = query(t.h, q, qi, 8, checks);
            const std::vector<Hit> ref = bruteForce(s, q, qi);
            size_t want = 0;
            while (want < 8 && ref[want].d < 1000000000000000000LL) ++want;
            // The list is filled, but with whatever the search reached: some of
            // it may lie beyond the distance limit.
            EXPECT_LE(a.found, want) << checks;
            for (size_t j = 0; j < a.found; ++j) {
                if (j > 0) {
                    EXPECT_LE(a.dist[j - 1], a.dist[j]);
                }
                for (size_t m = 0; m < want; ++m) hits += a.idx[j] == ref[m].i;
            }
            total += want;
        }
        std::printf("checks %d: recall@8 %.3f\n", checks, total ? double(hits) / double(total) : 1.0);
    }
}

TEST_F(KDTreeTest, SmallFixtures) {
    // One vector; an exact match reports 0 (the squared distance, never
    // negative); a member at cosine 0.5 is beyond the distance limit.
    Set one(1, 0);
    for (int k = 0; k < 36; ++k) one.at(0)[k] = int8_t(k - 18);
    one.unitLengths();
    {
        Tree t(one);
        Answer a = query(t.h, one.at(0), one.inv[0], 1, 0);
        ASSERT_EQ(a.found, 1u);
        EXPECT_EQ(a.idx[0], 0);
        EXPECT_GE(a.dist[0], 0.0f);
        EXPECT_LT(a.dist[0], 1e-6f);
        int8_t q[36] = {};
        q[0] = 100;  // orthogonal-ish
        a = query(t.h, q, Set::invLength(q), 3, 10);
        EXPECT_EQ(a.found, 0u);
    }
    // Cosines either side of the limit (d = 1e18 at cos ≈ 0.6529).
    Set two(2, 0);
    std::memset(two.p, 0, 72);
    two.at(0)[0] = 100, two.at(0)[1] = 117;  // cos 0.6497 with e0
    two.at(1)[0] = 100, two.at(1)[1] = 115;  // cos 0.6561
    two.unitLengths();
    {
        Tree t(two);
        int8_t q[36] = {};
        q[0] = 1;
        const Answer a = query(t.h, q, 1.0f, 8, 100);
        ASSERT_EQ(a.found, 1u);
        EXPECT_EQ(a.idx[0], 1);
    }
    // Identical descriptors: ties in ascending index whatever the checks.
    Set same(9, 1);
    for (size_t i = 0; i < 9; ++i)
        for (int k = 0; k < 36; ++k) same.at(i)[k] = int8_t(3 * k - 50);
    same.unitLengths();
    {
        Tree t(same);
        for (int32_t checks : {0, 3, 100}) {
            const Answer a = query(t.h, same.at(4), same.inv[4], 5, checks);
            ASSERT_EQ(a.found, 5u);
            for (int32_t j = 0; j < 5; ++j) {
                if (checks >= 9) {
                    EXPECT_EQ(a.idx[size_t(j)], j);
                }
                if (j > 0) {
                    EXPECT_LT(a.idx[size_t(j) - 1], a.idx[size_t(j)]);
                }
            }
        }
        // Equal coordinates split every range in the middle: a balanced tree.
        const kdTree36s8NodeList& nl = *t.h->tree->nodeList;
        ASSERT_EQ(nl.count, 17u);
        std::vector<int> depth(nl.count, 0);
        int deepest = 0;
        for (uint32_t i = 0; i < nl.count; ++i)
            if (nl.nodes[i].left >= 0) {
                depth[size_t(nl.nodes[i].left)] = depth[size_t(nl.nodes[i].right)] = depth[i] + 1;
                deepest = std::max(deepest, depth[i] + 1);
            }
        EXPECT_EQ(deepest, 4);
    }
    // Three descriptors differing in element 5: root on dimension 5, the
    // left leaf vector 1, then vectors 2 and 0, numbered in pre-order.
    Set three(3, 0);
    for (size_t i = 0; i < 3; ++i)
        for (int k = 0; k < 36; ++k) three.at(i)[k] = 10;
    three.at(0)[5] = 50, three.at(1)[5] = -50, three.at(2)[5] = 0;
    three.unitLengths();
    {
        Tree t(three);
        const kdTree36s8Node* nd = t.h->tree->nodeList->nodes;
        ASSERT_EQ(t.h->tree->nodeList->count, 5u);
        EXPECT_EQ(nd[0].dimOrIndex, 5);
        EXPECT_EQ(nd[0].left, 1);
        EXPECT_EQ(nd[0].right, 2);
        EXPECT_EQ(nd[1].left, -1);
        EXPECT_EQ(nd[1].dimOrIndex, 1);
        EXPECT_EQ(nd[2].dimOrIndex, 5);
        EXPECT_EQ(nd[2].left, 3);
        EXPECT_EQ(nd[2].right, 4);
        EXPECT_EQ(nd[3].dimOrIndex, 2);
        EXPECT_EQ(nd[4].dimOrIndex, 0);
        EXPECT_EQ(t.h->tree->means, nullptr);
        EXPECT_EQ(t.h->tree->samples, nullptr);
    }
    // No vectors: a handle whose queries find nothing.
    Set none(0, 0);
    {
        Tree t(none);
        ASSERT_NE(t.h, nullptr);
        int8_t q[36] = {1};
        EXPECT_EQ(query(t.h, q, 1.0f, 4, 10).found, 0u);
        const kdTree36s8Vec qv = {1000000000, q};
        kdTree36s8ResultList list;
        KDTrees36s8f32_getNeighborsZ(t.h->tree, &list, 4, &qv, 10);
        EXPECT_EQ(list.last, -1);
    }
}

// The result buffer grows for a large maxNNs and keeps that size.
TEST_F(KDTreeTest, ResultBufferGrowsAndRefusalKeepsTheTree) {
    Rng rng(12);
    Set s(300, 0);
    fillSet(s, rng, 2, 0);
    Tree t(s);
    expectExact(s, t.h, s.at(7), s.inv[7], 12);
    EXPECT_EQ(t.h->tree->resultCapacity, 12u);
    expectExact(s, t.h, s.at(9), s.inv[9], 4);
    EXPECT_EQ(t.h->tree->resultCapacity, 12u);
    // A maxNNs above the set size needs no more room than the set.
    expectExact(s, t.h, s.at(9), s.inv[9], 0x7FFFFFFF - 16);
    EXPECT_EQ(t.h->tree->resultCapacity, 300u);

    Set s2(100, 0);
    fillSet(s2, rng, 0, 0);
    Tree t2(s2);
    const int64_t live = platform_heap_live_blocks();
    platform_heap_refuse_nth(1);
    const Answer a = query(t2.h, s2.at(3), s2.inv[3], 50, 100);
    platform_heap_refuse_all(0);
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(a.found, 0u);
    EXPECT_EQ(platform_heap_live_blocks(), live);
    EXPECT_EQ(t2.h->tree->resultCapacity, 8u);
    expectExact(s2, t2.h, s2.at(3), s2.inv[3], 8);
    expectExact(s2, t2.h, s2.at(3), s2.inv[3], 50);
}

// Every block of a creation refused in turn: status 1, the handle pointer
// unchanged, nothing left allocated; then a creation that succeeds.
TEST_F(KDTreeTest, EveryRefusedBlockOfACreation) {
    Rng rng(5);
    for (size_t n : {0, 1, 50}) {
        Set s(n, 0);
        fillSet(s, rng, 0, 0);
        uint32_t nth = 1;
        for (;; ++nth) {
            orvKDTree36s8f32* h = reinterpret_cast<orvKDTree36s8f32*>(uintptr_t(0x1234));
            const int64_t live = platform_heap_live_blocks();
            platform_heap_refuse_nth(nth);
            const int32_t r = orvKDTreeCreate36s8f32(s.p, s.inv.data(), int32_t(n), &h);
            platform_heap_refuse_all(0);
            platform_heap_refuse_nth(0);
            if (r == 0) {
                ASSERT_NE(h, nullptr);
                if (n) expectExact(s, h, s.at(0), s.inv[0], 3);
                EXPECT_EQ(orvKDTreeDestroy36s8f32(h), 0);
                EXPECT_EQ(platform_heap_live_blocks(), live);
                break;
            }
            EXPECT_EQ(r, 1) << nth;
            EXPECT_EQ(h, reinterpret_cast<orvKDTree36s8f32*>(uintptr_t(0x1234))) << nth;
            EXPECT_EQ(platform_heap_live_blocks(), live) << nth;
            ASSERT_LT(nth, 40u);
        }
        EXPECT_GE(nth, 10u) << n;  // every block was refused once
    }
}

// A set whose splits peel off one vector at a time: 72 bumped copies of one
// descriptor (the bump in element j % 36, 127 for the first 36 and 2 for the
// rest, so that a split on a large bump leaves the small one of its element
// below the mean), placed where each reaches the front of the range when the
// one before it is split off. The build goes more than 36 levels deep, with
// as many ranges pending; every vector ends in one leaf. (The inverse lengths
// are not the true ones, so the search is only required to answer.)
TEST_F(KDTreeTest, SkewedSetBuildsADeepTree) {
    const size_t n = 400, bumps = 72;
    Set s(n, 0);
    std::memset(s.p, 1, 36 * n);
    for (size_t j = 0; j < bumps; ++j) {
        // The order of the build starts 1, 2, …, n − 1, 0 and each split
        // moves the range's last vector to its front.
        const size_t v = j == 0 ? 1 : j == 1 ? 0 : n - j + 1;
        s.at(v)[j % 36] = j < 36 ? 127 : 2;
    }
    for (size_t i = 0; i < n; ++i) s.inv[i] = 1.0f / 6;
    Tree t(s);
    ASSERT_NE(t.h, nullptr);
    const kdTree36s8NodeList& nl = *t.h->tree->nodeList;
    ASSERT_EQ(nl.count, 2 * n - 1);
    std::vector<int> depth(nl.count, 0), seen(n, 0);
    int deepest = 0;
    for (uint32_t i = 0; i < nl.count; ++i) {
        const kdTree36s8Node& nd = nl.nodes[i];
        if (nd.left >= 0) {
            ASSERT_GT(uint32_t(nd.left), i);
            ASSERT_GT(uint32_t(nd.right), i);
            depth[size_t(nd.left)] = depth[size_t(nd.right)] = depth[i] + 1;
            deepest = std::max(deepest, depth[i] + 1);
        } else {
            ASSERT_LT(uint32_t(nd.dimOrIndex), n);
            ++seen[size_t(nd.dimOrIndex)];
        }
    }
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(seen[i], 1) << i;
    EXPECT_GT(deepest, 36);
    for (size_t i : {size_t(0), size_t(1), size_t(5), n - 1, n - 40}) {
        const Answer a = query(t.h, s.at(i), s.inv[i], 9, int32_t(n));
        EXPECT_EQ(a.status, 0);
        for (size_t j = 0; j < a.found; ++j) EXPECT_LT(uint32_t(a.idx[j]), n);
    }
}

TEST_F(KDTreeTest, ChecksAndTraces) {
    Set s(4, 0);
    Rng rng(1);
    fillSet(s, rng, 0, 0);
    orvKDTree36s8f32* h = nullptr;
    orvt::LogCapture log;
    EXPECT_EQ(orvKDTreeCreate36s8f32(nullptr, s.inv.data(), 4, &h), -1);
    EXPECT_EQ(orvKDTreeCreate36s8f32(s.p, nullptr, 4, &h), -1);
    EXPECT_EQ(orvKDTreeCreate36s8f32(s.p, s.inv.data(), 4, nullptr), -1);
    EXPECT_EQ(orvKDTreeCreate36s8f32(s.p, s.inv.data(), -1, &h), -1);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(log.count("Assert failure encountered"), 4u);
    EXPECT_TRUE(log.has("orvKDTreeCreate36s8f32:vectors="));
    ASSERT_EQ(orvKDTreeCreate36s8f32(s.p, s.inv.data(), 4, &h), 0);
    log.clear();
    uint32_t found = 55;
    int32_t idx[4] = {-5, -5, -5, -5};
    float dist[4] = {-5, -5, -5, -5};
    EXPECT_EQ(orvKDTreeQuery36s8f32(nullptr, s.p, 1, 4, 0, 4, nullptr, &found, idx, dist), -1);
    EXPECT_EQ(orvKDTreeQuery36s8f32(h, nullptr, 1, 4, 0, 4, nullptr, &found, idx, dist), -1);
    EXPECT_EQ(orvKDTreeQuery36s8f32(h, s.p, 1, 4, 0, 4, nullptr, nullptr, idx, dist), -1);
    EXPECT_EQ(orvKDTreeQuery36s8f32(h, s.p, 1, 4, 0, 4, nullptr, &found, nullptr, dist), -1);
    EXPECT_EQ(orvKDTreeQuery36s8f32(h, s.p, 1, 4, 0, 4, nullptr, &found, idx, nullptr), -1);
    EXPECT_EQ(found, 55u);
    EXPECT_EQ(idx[0], -5);
    EXPECT_EQ(log.count("Assert failure encountered"), 5u);
    EXPECT_EQ(log.count("orvKDTreeQuery36s8f32:NNInds="), 5u);
    EXPECT_EQ(orvKDTreeQuery36s8f32(h, s.p, s.inv[0], 0, 0, 4, nullptr, &found, idx, dist), 0);
    EXPECT_EQ(found, 0u);
    EXPECT_EQ(orvKDTreeQuery36s8f32(h, s.p, s.inv[0], -3, 0, 4, nullptr, &found, idx, dist), 0);
    EXPECT_EQ(found, 0u);
    // The kernel on its own: the tree's result buffer, the capacity, the last entry.
    const kdTree36s8Vec q = {fix(s.inv[2]), s.at(2)};
    kdTree36s8ResultList list;
    const int32_t stamp = h->tree->stamp;
    KDTrees36s8f32_getNeighborsZ(h->tree, &list, 3, &q, 10);
    EXPECT_EQ(h->tree->stamp, stamp - 1);
    EXPECT_EQ(list.results, h->tree->results);
    EXPECT_EQ(list.capacity, 3);
    EXPECT_EQ(list.last, 2);
    EXPECT_EQ(list.results[0].index, 2);
    // No room asked for, or more than the buffer holds: an empty list, or
    // one within the buffer.
    KDTrees36s8f32_getNeighborsZ(h->tree, &list, 0, &q, 10);
    EXPECT_EQ(list.last, -1);
    KDTrees36s8f32_getNeighborsZ(h->tree, &list, 1000, &q, 10);
    EXPECT_EQ(list.last, 3);
    EXPECT_EQ(list.results[0].index, 2);
    log.clear();
    EXPECT_EQ(orvKDTreeDestroy36s8f32(nullptr), -1);
    EXPECT_EQ(log.count("Assert failure encountered"), 1u);
    EXPECT_EQ(orvKDTreeDestroy36s8f32(h), 0);
    // A destroyed handle is refused by a second destruction and by queries.
    log.clear();
    EXPECT_EQ(orvKDTreeDestroy36s8f32(h), -1);
    EXPECT_EQ(orvKDTreeQuery36s8f32(h, s.p, 1, 4, 0, 4, nullptr, &found, idx, dist), -1);
    orvKDTree36s8f32 fake = {};
    EXPECT_EQ(orvKDTreeDestroy36s8f32(&fake), -1);
    EXPECT_EQ(log.count("Assert failure encountered"), 3u);
}

#if ORVIK_HAVE_OPENCV
// OpenCV's exhaustive index on the unit vectors as floats: the same
// neighbours (away from near-ties) and distances within the fixed point's
// rounding.
TEST_F(KDTreeTest, AgreesWithOpenCvLinearIndex) {
    Rng rng(515);
    Set s(3000, 0);
    fillSet(s, rng, 30, 0);
    cv::Mat m(3000, 36, CV_32F);
    for (int i = 0; i < 3000; ++i)
        for (int k = 0; k < 36; ++k) m.at<float>(i, k) = float(s.at(size_t(i))[k]) * s.inv[size_t(i)];
    cv::flann::Index index(m, cv::flann::LinearIndexParams());
    Tree t(s);
    size_t compared = 0;
    for (int r = 0; r < 60; ++r) {
        int8_t q[36];
        const int8_t* base = s.at(size_t(rng.range(0, 2999)));
        for (int k = 0; k < 36; ++k) q[k] = int8_t(std::clamp<int>(base[k] + int(rng.range(-10, 10)), -128, 127));
        const float qi = Set::invLength(q);
        cv::Mat qm(1, 36, CV_32F), idx, dist;
        for (int k = 0; k < 36; ++k) qm.at<float>(0, k) = float(q[k]) * qi;
        index.knnSearch(qm, idx, dist, 6, cv::flann::SearchParams(-1));
        const Answer a = query(t.h, q, qi, 6, 3000);
        for (size_t j = 0; j < a.found; ++j) {
            EXPECT_NEAR(a.dist[j], dist.at<float>(0, int(j)), 1e-5) << r << " " << j;
            const bool tie = j + 1 < 6 && std::fabs(dist.at<float>(0, int(j)) - dist.at<float>(0, int(j) + 1)) < 1e-5f;
            const bool tieBefore = j > 0 && std::fabs(dist.at<float>(0, int(j)) - dist.at<float>(0, int(j) - 1)) < 1e-5f;
            if (!tie && !tieBefore) {
                EXPECT_EQ(a.idx[j], idx.at<int>(0, int(j))) << r << " " << j;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 200u);
}
#endif

// ---- k-means tree ----

struct KTree {
    std::vector<uint8_t> centreMem;
    int8_t* centre;
    std::vector<uint32_t> inv;
    std::vector<int32_t> index;
    std::vector<uint8_t> num;
    uint32_t nodes;
    KTree(uint32_t nodes, uint32_t off)
        : centreMem(360 * size_t(nodes) + 128), inv(10 * size_t(nodes)), index(10 * size_t(nodes), -1),
          num(nodes), nodes(nodes) {
        centre = reinterpret_cast<int8_t*>(centreMem.data() +
                                           (64 - reinterpret_cast<uintptr_t>(centreMem.data()) % 64) % 64 + off);
    }
    int32_t search(const int8_t* key) const {
        return orvKMeansTreeSearch36x10s8(centre, inv.data(), index.data(), num.data(), nodes, key);
    }
    // The descent by an exhaustive argmax, first maximum winning.
    int32_t reference(const int8_t* key) const {
        size_t n = 0;
        for (;;) {
            size_t best = 0;
            long double bestScore = -1e300L;
            for (size_t j = 0; j < num[n]; ++j) {
                long double d = 0;
                for (int k = 0; k < 36; ++k) d += (long double)key[k] * centre[36 * (10 * n + j) + size_t(k)];
                const long double sc = d * inv[10 * n + j];
                if (sc > bestScore) bestScore = sc, best = j;
            }
            const int32_t i = index[10 * n + best];
            if (i < 0) return i & 0x7FFFFFFF;
            n = size_t(i);
        }
    }
};

// A random tree: node 0 with up to ten children, each inner child a node of
// its own, three levels, leaves numbered in order.
KTree randomKTree(Rng& rng, uint32_t off) {
    KTree t(1 + 10 + 100, off);
    uint32_t next = 1, leaf = 0;
    for (uint32_t n = 0; n < t.nodes; ++n) {
        const bool inner = n < 11;
        t.num[n] = uint8_t(rng.range(n == 0 ? 1 : 0, 10));
        for (uint32_t j = 0; j < 10; ++j) {
            for (int k = 0; k < 36; ++k) t.centre[36 * (10 * n + j) + k] = int8_t(rng.range(-128, 127));
            t.inv[10 * n + j] = uint32_t(rng.u32() | 0x10000000u);
            if (inner && next < t.nodes && j < t.num[n])
                t.index[10 * n + j] = int32_t(next++);
            else
                t.index[10 * n + j] = int32_t(0x80000000u | leaf++);
        }
    }
    return t;
}

TEST(KMeansTreeTest, DescentEqualsExhaustiveArgmax) {
    Rng rng(6060);
    for (uint32_t off : {0u, 1u, 2u, 4u}) {
        const KTree t = randomKTree(rng, off);
        for (int r = 0; r < 300; ++r) {
            int8_t km[40];
            int8_t* key = km + (r % 4);
            for (int k = 0; k < 36; ++k) key[k] = int8_t(rng.range(-128, 127));
            ASSERT_EQ(t.search(key), t.reference(key)) << off << " " << r;
        }
    }
}

TEST(KMeansTreeTest, SlotRules) {
    int8_t km[40] = {};
    for (uint32_t off : {0u, 1u}) {
        for (uint32_t koff : {0u, 3u}) {
            int8_t* key = km + koff;
            for (int k = 0; k < 36; ++k) key[k] = int8_t(k % 5 + 1);
            KTree t(3, off);
            std::memset(t.centre, 0, 360 * 3);
            // Root: slots 0 and 1 a negative and a positive product, slots 2
            // and 3 equal scores above both; slot 3 is never taken.
            for (int k = 0; k < 36; ++k) {
                t.centre[k] = int8_t(-key[k]);
                t.centre[36 + k] = key[k];
                t.centre[72 + k] = int8_t(2 * key[k]);
                t.centre[108 + k] = key[k];
            }
            t.inv[0] = 0xFFFFFFFFu, t.inv[1] = 1, t.inv[2] = 1000, t.inv[3] = 2000;
            t.num[0] = 4;
            t.index[0] = -1, t.index[1] = -1, t.index[2] = 1, t.index[3] = int32_t(0x80000009u);
            // Node 1: no children, slot 0 followed into node 2.
            t.num[1] = 0;
            t.index[10] = 2;
            // Node 2: one child, a leaf with value 5 under the top bit.
            t.num[2] = 1;
            for (int k = 0; k < 36; ++k) t.centre[720 + k] = 1;
            t.index[20] = int32_t(0x80000005u);
            EXPECT_EQ(t.search(key), 5) << off << koff;
            // A best slot holding -1 gives 0x7FFFFFFF; a lone negative
            // product still wins over nothing.
            t.num[0] = 1;
            EXPECT_EQ(t.search(key), 0x7FFFFFFF);
            t.num[0] = 2;
            EXPECT_EQ(t.search(key), 0x7FFFFFFF);
            t.index[1] = int32_t(0x80000003u);
            EXPECT_EQ(t.search(key), 3);
        }
    }
    orvt::LogCapture log;
    KTree t(1, 0);
    EXPECT_EQ(orvKMeansTreeSearch36x10s8(nullptr, t.inv.data(), t.index.data(), t.num.data(), 1, km), -1);
    EXPECT_EQ(orvKMeansTreeSearch36x10s8(t.centre, nullptr, t.index.data(), t.num.data(), 1, km), -1);
    EXPECT_EQ(orvKMeansTreeSearch36x10s8(t.centre, t.inv.data(), nullptr, t.num.data(), 1, km), -1);
    EXPECT_EQ(orvKMeansTreeSearch36x10s8(t.centre, t.inv.data(), t.index.data(), nullptr, 1, km), -1);
    EXPECT_EQ(orvKMeansTreeSearch36x10s8(t.centre, t.inv.data(), t.index.data(), t.num.data(), 1, nullptr), -1);
    EXPECT_EQ(log.count("Assert failure encountered"), 5u);
    EXPECT_EQ(log.count("orvKMeansTreeSearch36x10s8:nodeChildrenCenter="), 5u);
}

}  // namespace
