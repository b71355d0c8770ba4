// KD-tree of 36-element s8 descriptors in 64-bit fixed point: creation (the
// build), the best-bin-first search kernel, the query entry and destruction,
// all on the caller's thread.
#include <cmath>
#include <cstring>
#include <mutex>

#include "frame/orv_mem.h"
#include "geometry/dot/dot.h"
#include "orv_check.h"
#include "orv_log.h"
#include "orvik/geometry/kdtree.h"
#include "wrapheap.h"

// Finds approximate nearest neighbours among byte descriptors, ranking them by the angle between
// them. Creation converts the inverse lengths to fixed point, builds the nodes and enters the
// handle in a locked list. A query looks the handle up there, descends to a leaf, then resumes
// from the cheapest branch it passed until its budget is spent, and converts the sorted results to
// floats. The build borrows the search's stamp array as its vector order and the branch queue as
// its stack, so it must finish before the first search. Queries rewrite the tree's stamp, queue
// and results without a lock, so calls on one handle must not overlap.
ORV_LOG_FILE("orvikKDTree36s8f32Z");

namespace orv {
namespace {

constexpr int kDims = 36;
// Stands for 1.0 on the scale of distance(). It bounds the descent until the result list is full,
// and the query drops results that reach it.
constexpr int64_t kDistLimit = 1000000000000000000LL;  // 1e18
// Each search lowers the stamp first, so searches start at -1001 and go down. The build leaves
// vector indices, all non-negative, in the stamp array; a negative start keeps them from looking
// like visited marks.
constexpr int32_t kFirstStamp = -1000;
constexpr uint32_t kInitialResults = 8;
// A split's mean and variance use the vectors at positions lo … lo + 100.
constexpr int32_t kMaxSamples = 101;
// Must be at least kMaxSamples, since the build writes one row per sampled vector.
constexpr uint32_t kSampleRows = 110;

// Wrapping 64-bit arithmetic (the fixed point wraps modulo 2^64 by design).
inline int64_t wmul(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }
inline int64_t wadd(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
inline int64_t wsub(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }

// trunc(double(f32(invLen × 1e9f)) + 0.5); values outside the 64-bit range
// (and NaN) give INT64_MIN, as the hardware conversion does.
int64_t invLenFix(float invLen) {
    // Scales the inverse length by 1e9: 0.5 becomes 500000000.
    const float scaled = invLen * 1e9f;
    const double v = double(scaled) + 0.5;
    if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
    return int64_t(v);
}

// One component of the descriptor scaled to unit length, times 1e9; squared differences of such
// values are therefore on the 1e18 scale of the distances.
inline int64_t coord(const kdTree36s8Vec& v, int k) { return wmul(v.invLenFix, v.vector[k]); }

// d = 2·(2^60 − D·(invLenFix(v)·invLenFix(q))).
inline int64_t distance(const kdTree36s8Vec& q, const kdTree36s8Vec& v) {
    // The product with both inverse lengths is the cosine times 1e18, while the constant is 2^60,
    // about 1.1529e18. So d / 1e18 is 2 - 2 cos plus about 0.3058, an offset the query takes off
    // again. The largest dot product, 36 · 128 · 128 = 589824, fits easily in 32 bits.
    const int64_t D = int32_t(dotS8(q.vector, v.vector, kDims));
    return wmul(2, wsub(int64_t(1) << 60, wmul(D, wmul(v.invLenFix, q.invLenFix))));
}

// The tree object with the headers of its branch queue and node list.
struct TreeBlock {
    // Must stay the first member: destroyHandle casts the handle's tree pointer back to the whole
    // block.
    kdTree36s8Tree tree;
    kdTree36s8BranchQueue queue;
    kdTree36s8NodeList nodeList;
};

// A pending range of the build, kept in the branch queue's storage (idle
// during the build). The ranges on the list are disjoint and non-empty, so
// there are never more than numVectors of them.
struct Range {
    int32_t lo, hi;
    int32_t parent;  // -1: the root
    int32_t side;    // 0 left, 1 right
};
static_assert(sizeof(Range) <= sizeof(kdTree36s8Branch), "a range fits in a queue entry");

// ---- live handles ----

// The handle with the links of the list of live handles: the handles created
// and not yet destroyed. A query or destruction of any other pointer (a
// destroyed handle among them) is refused as a bad argument.
struct HandleBlock {
    // Must stay the first member, since destruction casts the handle back to its block.
    orvKDTree36s8f32 handle;
    HandleBlock* prev;
    HandleBlock* next;
};

// Guards gLive and the prev and next links of the blocks on it, not the contents of a tree.
std::mutex gLiveMutex;
HandleBlock* gLive = nullptr;

void addLive(HandleBlock* b) {
    std::lock_guard<std::mutex> lock(gLiveMutex);
    b->prev = nullptr;
    b->next = gLive;
    if (gLive) gLive->prev = b;
    gLive = b;
}
// Compares addresses without reading through h, so a pointer to a destroyed handle can be tested.
// The cost grows with the number of live handles.
bool isLive(const orvKDTree36s8f32* h) {
    std::lock_guard<std::mutex> lock(gLiveMutex);
    for (const HandleBlock* b = gLive; b; b = b->next)
        if (&b->handle == h) return true;
    return false;
}
// Unlinks the handle; false when it is not live.
bool removeLive(const orvKDTree36s8f32* h) {
    // Finding and unlinking happen under one lock, so of two calls destroying the same handle only
    // one gets true and goes on to free it.
    std::lock_guard<std::mutex> lock(gLiveMutex);
    for (HandleBlock* b = gLive; b; b = b->next)
        if (&b->handle == h) {
            (b->prev ? b->prev->next : gLive) = b->next;
            if (b->next) b->next->prev = b->prev;
            return true;
        }
    return false;
}

// The 8-aligned blocks of a tree; sizes beyond 32 bits are refused.
void* alloc8(uint64_t bytes) {
    // Callers compute the size in 64 bits, so a large vector count reaches this test instead of
    // wrapping to a small block.
    if (bytes > UINT32_MAX) {
        ORV_LOG(2, "%s => Allocation failed: %llu bytes, %d aligned", "_memAlign", (unsigned long long)bytes, 8);
        return nullptr;
    }
    // A request for zero bytes, as for a tree without vectors, asks for 8, so that null can be
    // read as failure.
    return _memAlign(uint32_t(bytes ? bytes : 8), 8);
}
// Clears the caller's pointer as well, so a second release does nothing: creation frees the
// build's scratch arrays, and destruction passes over the same fields again.
template <class T>
void release(T*& p) {
    if (p) _memAlignFree(p);
    p = nullptr;
}

// Splits ranges of the order array at the mean of the dimension with the largest variance until
// each holds one vector. An explicit stack replaces recursion, so a lopsided tree cannot exhaust
// the call stack.
void build(kdTree36s8Tree& t) {
    const kdTree36s8Vec* vecs = t.vecList->vecs;
    kdTree36s8Node* nodes = t.nodeList->nodes;
    int32_t* order = t.stamps;
    const int32_t n = int32_t(t.numVectors);
    for (int32_t i = 0; i < n; ++i) order[i] = i;
    // The swaps rotate the order by one: with n = 4, 0 1 2 3 becomes 1 2 3 0. This decides which
    // vectors a large range samples, so changing it changes the tree.
    for (int32_t k = n - 1; k >= 0; --k) {
        const int32_t tmp = order[k];
        order[k] = order[0];
        order[0] = tmp;
    }
    Range* stack = reinterpret_cast<Range*>(t.queue->heap);
    uint32_t top = 0;
    stack[top++] = {0, n - 1, -1, 0};
    int64_t* mean = t.means;
    int64_t* var = t.variances;
    int64_t* samples = t.samples;
    while (top > 0) {
        const Range r = stack[--top];
        // Nodes are numbered as they are popped, which makes the root 0. A child's number is not
        // known when its range is pushed, so the child writes itself into its parent here.
        const int32_t idx = int32_t(t.nodeList->count++);
        kdTree36s8Node& node = nodes[idx];
        if (r.parent < 0)
            t.root = idx;
        else if (r.side == 0)
            nodes[r.parent].left = idx;
        else
            nodes[r.parent].right = idx;
        // A leaf is marked by left = -1, which the search tests, and keeps the vector's index in
        // dimOrIndex. The index has to be copied out because the searches overwrite this array
        // with stamps.
        if (r.lo == r.hi) {
            node.split = 0;
            node.left = node.right = -1;
            node.dimOrIndex = order[r.hi];
            continue;
        }
        // A range of 500 vectors from lo = 0 samples positions 0 .. 100; one of 101 or fewer uses
        // all of them.
        const int32_t last = r.hi - r.lo > kMaxSamples - 1 ? r.lo + kMaxSamples - 1 : r.hi;
        const int32_t count = last - r.lo + 1;
        for (int k = 0; k < kDims; ++k) mean[k] = 0;
        for (int32_t s = 0; s < count; ++s) {
            const kdTree36s8Vec& v = vecs[order[r.lo + s]];
            int64_t* row = samples + size_t(s) * kDims;
            for (int k = 0; k < kDims; ++k) {
                row[k] = coord(v, k);
                mean[k] = wadd(mean[k], row[k]);
            }
        }
        for (int k = 0; k < kDims; ++k) {
            mean[k] /= count;
            var[k] = 0;
        }
        // A second pass because the deviations need the finished means. The sums are not divided
        // by count: it is the same for all dimensions and only their order matters.
        for (int32_t s = 0; s < count; ++s) {
            const int64_t* row = samples + size_t(s) * kDims;
            for (int k = 0; k < kDims; ++k) {
                const int64_t dv = wsub(row[k], mean[k]);
                var[k] = wadd(var[k], wmul(dv, dv));
            }
        }
        // On equal variances the lowest dimension wins, since only a strictly larger one replaces
        // it.
        int dim = 0;
        for (int k = 1; k < kDims; ++k)
            if (var[k] > var[dim]) dim = k;
        const int64_t split = mean[dim];
        node.split = split;
        node.dimOrIndex = dim;
        node.left = node.right = -1;
        // Partition: positions below l hold coordinates below split, those
        // above r the others.
        int32_t l = r.lo, h = r.hi;
        // order[l] is the entry under test: if below split it stays and l advances, otherwise it
        // is swapped to h and h retreats. With 5 1 7 2 and split 3, the steps give 2 1 7 5 and
        // stop at l = 2, the start of the right part.
        for (;;) {
            if (coord(vecs[order[l]], dim) < split) {
                const bool end = l >= h;
                ++l;
                if (end) break;
            } else {
                const int32_t tmp = order[l];
                order[l] = order[h];
                order[h] = tmp;
                if (h > l)
                    --h;
                else
                    break;
            }
        }
        int32_t m = l;
        // If all coordinates fell on one side, as with identical vectors, the range is halved by
        // position: lo = 4, hi = 7 gives m = 6. Both children are then non-empty, without which
        // the build would not end.
        if (m == r.lo || m == r.hi + 1) m = int32_t((int64_t(r.lo) + r.hi + 1) / 2);
        // The right part goes on the stack first, so the left one is popped next and its node
        // directly follows its parent.
        stack[top++] = {m, r.hi, idx, 1};
        stack[top++] = {r.lo, m - 1, idx, 0};
    }
}

// Also takes a partly built tree: creation zeroes the block, so blocks not yet allocated are null
// and skipped. The block itself goes last because it holds the other pointers.
void destroyTree(TreeBlock* b) {
    kdTree36s8Tree& t = b->tree;
    release(t.stamps);
    release(b->queue.heap);
    release(b->nodeList.nodes);
    release(t.means);
    release(t.variances);
    release(t.samples);
    // The results come from __wrap_malloc and may have been moved by __wrap_realloc, so they go
    // back through __wrap_free and not through release.
    if (t.results) __wrap_free(t.results);
    release(b);
}

// Does not touch the live list: the handle must already be unlinked, or not yet have been added,
// as when creation fails.
void destroyHandle(orvKDTree36s8f32* h) {
    if (h->tree) destroyTree(reinterpret_cast<TreeBlock*>(h->tree));
    if (h->vectors) {
        release(h->vectors->vecs);
        release(h->vectors);
    }
    HandleBlock* block = reinterpret_cast<HandleBlock*>(h);  // the handle is its block's first member
    release(block);
}

// Creation after the checks: 0, or 1 when a block was refused (everything
// released).
int32_t create(const int8_t* vectors, const float* invLengthsF, uint32_t n, orvKDTree36s8f32** out) {
    auto* block = static_cast<HandleBlock*>(alloc8(sizeof(HandleBlock)));
    if (!block) return 1;
    // The failure paths below call destroyHandle, which relies on null for whatever has not been
    // allocated yet.
    std::memset(block, 0, sizeof(*block));
    orvKDTree36s8f32* h = &block->handle;
    h->vectors = static_cast<kdTree36s8VecList*>(alloc8(sizeof(kdTree36s8VecList)));
    if (!h->vectors) return destroyHandle(h), 1;
    h->vectors->numVectors = n;
    h->vectors->vecs = static_cast<kdTree36s8Vec*>(alloc8(uint64_t(n) * sizeof(kdTree36s8Vec)));
    if (!h->vectors->vecs) return destroyHandle(h), 1;
    // Only a pointer to each descriptor is kept, so the caller's vectors must stay in place and
    // unchanged as long as the handle is used; the inverse lengths are converted and not needed
    // again.
    for (uint32_t i = 0; i < n; ++i) h->vectors->vecs[i] = {invLenFix(invLengthsF[i]), vectors + size_t(36) * i};

    auto* b = static_cast<TreeBlock*>(alloc8(sizeof(TreeBlock)));
    if (!b) return destroyHandle(h), 1;
    std::memset(b, 0, sizeof(*b));
    h->tree = &b->tree;
    kdTree36s8Tree& t = b->tree;
    t.distLimit = kDistLimit;
    t.stamp = kFirstStamp;
    t.numVectors = n;
    t.root = 0;
    t.queue = &b->queue;
    t.nodeList = &b->nodeList;
    t.vecList = h->vectors;
    // One entry more than there are vectors, because the search's heap starts at index 1 and holds
    // at most n branches.
    b->queue.capacity = n + 1;
    b->queue.heap = static_cast<kdTree36s8Branch*>(alloc8((uint64_t(n) + 1) * sizeof(kdTree36s8Branch)));
    if (!b->queue.heap) return destroyHandle(h), 1;
    // A tree with n leaves and two children at each inner node has 2n - 1 nodes, so 2n are enough.
    b->nodeList.nodes = static_cast<kdTree36s8Node*>(alloc8(2 * uint64_t(n) * sizeof(kdTree36s8Node)));
    if (!b->nodeList.nodes) return destroyHandle(h), 1;
    t.stamps = static_cast<int32_t*>(alloc8(uint64_t(n) * sizeof(int32_t)));
    if (!t.stamps) return destroyHandle(h), 1;
    t.means = static_cast<int64_t*>(alloc8(kDims * sizeof(int64_t)));
    if (!t.means) return destroyHandle(h), 1;
    t.variances = static_cast<int64_t*>(alloc8(kDims * sizeof(int64_t)));
    if (!t.variances) return destroyHandle(h), 1;
    t.samples = static_cast<int64_t*>(alloc8(uint64_t(kSampleRows) * kDims * sizeof(int64_t)));
    if (!t.samples) return destroyHandle(h), 1;
    t.results = static_cast<kdTree36s8Result*>(__wrap_malloc(kInitialResults * sizeof(kdTree36s8Result)));
    if (!t.results) return destroyHandle(h), 1;
    t.resultCapacity = kInitialResults;

    // An empty set has no range to split; the tree stays without nodes and queries return before
    // reading the root.
    if (n > 0) build(t);
    release(t.means);
    release(t.variances);
    release(t.samples);
    // Listed only when complete, so no failure path has to unlink it.
    addLive(block);
    *out = h;
    return 0;
}

// ---- the search ----

struct Search {
    // The state of one search. res[0 .. size - 1] is sorted by distance, then index, and holds
    // each vector at most once; the heap and the stamps live in the tree.
    kdTree36s8Tree& t;
    kdTree36s8Result* res;
    int32_t cap;    // maxNNs
    int32_t size;   // results held
    int32_t checks;
    int32_t maxChecks;
    const kdTree36s8Vec& q;
    int64_t qx[kDims];

    bool full() const { return size >= cap; }
    // Needs at least one result; callers ask only when the list is full, and cap is at least 1.
    int64_t worst() const { return res[size - 1].dist; }

    // Breaking ties by index makes the order of equal distances independent of the order of the
    // visits.
    static bool before(int64_t d, int32_t i, const kdTree36s8Result& r) {
        return d < r.dist || (d == r.dist && i < r.index);
    }

    // Min-heap with the root at 1 and the parent of pos at pos / 2. Larger parents move down until
    // the key fits. There is no capacity test here; descend makes it before the call.
    void push(int64_t key, int32_t node) {
        kdTree36s8BranchQueue& bq = *t.queue;
        kdTree36s8Branch* heap = bq.heap;
        uint32_t pos = ++bq.count;
        while (pos > 1 && heap[pos / 2].key > key) {
            heap[pos] = heap[pos / 2];
            pos /= 2;
        }
        heap[pos] = {key, node};
    }

    // Requires a non-empty queue. The last entry is taken out and sinks from the root, with the
    // smaller child moving up at each level.
    kdTree36s8Branch pop() {
        kdTree36s8BranchQueue& bq = *t.queue;
        kdTree36s8Branch* heap = bq.heap;
        const kdTree36s8Branch top = heap[1];
        const kdTree36s8Branch moved = heap[bq.count--];
        const uint32_t count = bq.count;
        uint32_t pos = 1;
        for (;;) {
            uint32_t c = 2 * pos;
            if (c > count) break;
            if (c + 1 <= count && heap[c + 1].key < heap[c].key) ++c;
            if (!(heap[c].key < moved.key)) break;
            heap[pos] = heap[c];
            pos = c;
        }
        // When the popped entry was the only one, there is nothing to put back.
        if (count >= 1) heap[pos] = moved;
        return top;
    }

    void leaf(int32_t v) {
        // The budget and the stamps apply only once the list is full; until then leaves are
        // evaluated even past maxChecks, so that the caller gets as many results as it asked for.
        if (full() && (t.stamps[v] == t.stamp || checks >= maxChecks)) return;
        ++checks;
        t.stamps[v] = t.stamp;
        // While the list is filling, the stamp test above is skipped, so this scan keeps a vector
        // from entering twice.
        for (int32_t i = 0; i < size; ++i)
            if (res[i].index == v) return;
        const int64_t d = distance(q, t.vecList->vecs[v]);
        int32_t pos;
        if (!full()) {
            pos = size++;
        } else {
            if (!before(d, v, res[size - 1])) return;
            // The worst result gives up its place; the loop below shifts larger entries over it.
            pos = size - 1;
        }
        while (pos > 0 && before(d, v, res[pos - 1])) {
            res[pos] = res[pos - 1];
            --pos;
        }
        res[pos] = {d, v};
    }

    // Follows the query's side down to one leaf and queues the other side of each split it passes.
    // b is the sum of the squared distances to the planes crossed so far.
    void descend(int32_t idx, int64_t b) {
        const kdTree36s8Node* nodes = t.nodeList->nodes;
        for (;;) {
            if (b > (full() ? worst() : t.distLimit)) return;
            const kdTree36s8Node& node = nodes[idx];
            if (node.left < 0) {
                leaf(node.dimOrIndex);
                return;
            }
            // Uses the build's rule, coordinates below split to the left, so a stored vector's own
            // coordinates lead toward its side.
            const int64_t diff = wsub(qx[node.dimOrIndex], node.split);
            const int32_t next = diff < 0 ? node.left : node.right;
            const int32_t other = diff < 0 ? node.right : node.left;
            // Crossing the plane costs its squared distance: a query coordinate of 3e8 against a
            // split at 1e8 adds 4e16, or 0.04 on the 1e18 scale.
            const int64_t key = wadd(b, wmul(diff, diff));
            // A branch that cannot beat the worst result is dropped, and so is one that finds
            // numVectors entries pending, which keeps the heap within its storage.
            if ((!full() || key < worst()) && t.queue->count < t.numVectors) {
                __builtin_prefetch(&nodes[other]);
                push(key, other);
            }
            idx = next;
        }
    }
};

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// The list points into the tree's own result buffer, so it is valid only until the next search or
// growth of that buffer. Results are in ascending order, with last as the index of the final one.
ORVIK_API void KDTrees36s8f32_getNeighborsZ(kdTree36s8Tree* tree, kdTree36s8ResultList* list, int32_t maxNNs,
                                            const kdTree36s8Vec* query, int32_t maxChecks) {
    // A new stamp (wrapping, so that it never overflows).
    tree->stamp = int32_t(uint32_t(tree->stamp) - 1);
    // A search stopped by its budget leaves branches behind, which must not leak into this one.
    tree->queue->count = 0;
    list->results = tree->results;
    list->capacity = maxNNs;
    list->last = -1;
    if (maxNNs < 1 || tree->numVectors == 0) return;
    // The list never holds more than numVectors distinct vectors (the same
    // neighbours with a list of that size), nor more than the buffer holds.
    int32_t cap = uint32_t(maxNNs) > tree->numVectors ? int32_t(tree->numVectors) : maxNNs;
    if (uint32_t(cap) > tree->resultCapacity) cap = int32_t(tree->resultCapacity);
    Search s{*tree, tree->results, cap, 0, 0, maxChecks, *query, {}};
    for (int k = 0; k < kDims; ++k) s.qx[k] = coord(*query, k);
    s.descend(tree->root, 0);
    while (tree->queue->count > 0) {
        const kdTree36s8Branch br = s.pop();
        // Stops only when the budget is spent and the list is full: with maxChecks = 0 and room
        // for 5, it goes on until 5 are found or no branch is left.
        if (!(s.checks < maxChecks || !s.full())) break;
        s.descend(br.node, br.key);
    }
    list->last = s.size - 1;
}

ORVIK_API int32_t orvKDTreeCreate36s8f32(const int8_t* vectors, const float* invLengthsF, int32_t numVectors,
                                         orvKDTree36s8f32** kdtreesF) {
    const char* name = "orvKDTreeCreate36s8f32";
    ORV_LOG_RT(1, "%s:vectors=%p, invLengthsF=%p, numVectors=%d, kdtreesF=%p", name, (const void*)vectors,
               (const void*)invLengthsF, (int)numVectors, (void*)kdtreesF);
    ORV_CHECK(vectors && invLengthsF && kdtreesF && numVectors >= 0, name, -1);
    return create(vectors, invLengthsF, uint32_t(numVectors), kdtreesF);
}

ORVIK_API int32_t orvKDTreeQuery36s8f32(orvKDTree36s8f32* kdtreesF, const int8_t* query, float queryInvLenF,
                                        int32_t maxNNs, float maxDist, int32_t maxChecks, const void* mask,
                                        uint32_t* numNNsFound, int32_t* NNInds, float* NNDistsF) {
    const char* name = "orvKDTreeQuery36s8f32";
    ORV_LOG_RT(1,
               "%s:kdtreesF=%p, query=%p, queryInvLenF=%f, maxNNs=%d, maxDist=%f, maxChecks=%d, mask=%p, "
               "numNNsFound=%p",
               name, (void*)kdtreesF, (const void*)query, double(queryInvLenF), (int)maxNNs, double(maxDist),
               (int)maxChecks, mask, (void*)numNNsFound);
    ORV_LOG_RT(1, "%s:NNInds=%p, NNDistsF=%p", name, (void*)NNInds, (void*)NNDistsF);
    ORV_CHECK(kdtreesF && query && numNNsFound && NNInds && NNDistsF, name, -1);
    // Comes before the first read through the handle.
    ORV_CHECK(isLive(kdtreesF), name, -1);
    *numNNsFound = 0;
    kdTree36s8Tree* t = kdtreesF->tree;
    if (maxNNs < 1 || t->numVectors == 0) return 0;
    const kdTree36s8Vec q = {invLenFix(queryInvLenF), query};
    // Room for at most numVectors results is enough (see the kernel).
    const int32_t cap = uint32_t(maxNNs) > t->numVectors ? int32_t(t->numVectors) : maxNNs;
    if (uint32_t(cap) > t->resultCapacity) {
        // The new pointer is held apart until it is known to be good: if growing fails, the old
        // buffer is still owned by the tree and later queries can use it.
        void* grown = __wrap_realloc(t->results, size_t(cap) * sizeof(kdTree36s8Result));
        if (!grown) {
            ORV_LOG(2, "%s => Allocation failed: %llu bytes", name,
                    (unsigned long long)(size_t(cap) * sizeof(kdTree36s8Result)));
            return 1;
        }
        t->results = static_cast<kdTree36s8Result*>(grown);
        t->resultCapacity = uint32_t(cap);
    }
    kdTree36s8ResultList list;
    KDTrees36s8f32_getNeighborsZ(t, &list, cap, &q, maxChecks);
    uint32_t found = 0;
    for (int32_t i = 0; i <= list.last; ++i) {
        const kdTree36s8Result& r = list.results[i];
        // The results are sorted, so the first one at the limit ends the loop. Such results do
        // occur, because a list that is not full takes a leaf at any distance.
        if (r.dist >= kDistLimit) break;
        NNInds[i] = r.index;
        // Takes off the offset from using 2^60 in place of 1e18, leaving 2 - 2 cos, the squared
        // distance of the unit vectors. For a cosine of 0.9, 0.505843 - 0.305843 = 0.2. Rounding
        // can push a perfect match just below zero, hence the clamp.
        const float d = float(r.dist) / 1e18f - 0.30584301f;
        NNDistsF[i] = d > 0.0f ? d : 0.0f;
        ++found;
    }
    *numNNsFound = found;
    return 0;
}

ORVIK_API int32_t orvKDTreeDestroy36s8f32(orvKDTree36s8f32* kdtreesF) {
    const char* name = "orvKDTreeDestroy36s8f32";
    ORV_LOG_RT(1, "%s:kdtreesF=%p", name, (void*)kdtreesF);
    ORV_CHECK(kdtreesF, name, -1);
    // Unlinked before anything is freed, so a repeated destroy or a later query no longer finds
    // the handle in the list.
    ORV_CHECK(removeLive(kdtreesF), name, -1);
    destroyHandle(kdtreesF);
    return 0;
}

}  // extern "C"
