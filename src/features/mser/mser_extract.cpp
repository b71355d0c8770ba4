// MSER extraction: the masks and boundary stacks, the flood over grey levels
// with its component stack, the stability test and the merge, for 4- and
// 8-connected regions in both polarities, and the drivers that run the
// minus pass as a pool job beside the plus pass.
#include <cmath>
#include <cstring>

#include "features/mser/mser.h"
#include "karvo.h"
#include "orv_check.h"
#include "orv_log.h"

ORV_LOG_FILE("orvikMserFxpZ");

namespace orv::mser {

namespace {

// Actions of a flood step, for D directions: 0 .. D-1 push neighbour d,
// D .. 2D-1 descend to neighbour d - D, 2D accumulate.
constexpr uint8_t jumpEntry4(uint32_t flags) {
    for (uint32_t d = 0; d < 4; ++d)
        if (!(flags >> (4 + d) & 1)) return uint8_t((flags >> d & 1) ? 4 + d : d);
    return 8;
}

struct JumpTab {
    uint8_t v[256];
    constexpr JumpTab() : v{} {
        for (uint32_t i = 0; i < 256; ++i) v[i] = jumpEntry4(i);
    }
};
constexpr JumpTab kJump{};

}  // namespace

const uint8_t mserFloodJumpTab[256] = {
#define J(i) kJump.v[i]
#define J8(i) J(i), J(i + 1), J(i + 2), J(i + 3), J(i + 4), J(i + 5), J(i + 6), J(i + 7)
#define J64(i) J8(i), J8(i + 8), J8(i + 16), J8(i + 24), J8(i + 32), J8(i + 40), J8(i + 48), J8(i + 56)
    J64(0), J64(64), J64(128), J64(192)
#undef J64
#undef J8
#undef J
};

uint8_t mserNN8DirEntry(uint32_t index) {
    for (uint32_t k = 0; k < 8; ++k)
        if (!(index >> (8 + k) & 1)) return uint8_t(k + 8 * (index >> k & 1));
    return 16;
}

void mserMaskRow4C(const uint8_t* up, const uint8_t* r, const uint8_t* dn, uint32_t W, uint8_t* mp, uint8_t* mm,
                   uint32_t from) {
    for (uint32_t x = from; x + 1 < W; ++x) {
        const uint8_t v = r[x];
        const uint8_t e = r[x + 1], s = dn[x], w = r[x - 1], n = up[x];
        mp[2 * x] = mm[2 * x] = v;
        mp[2 * x + 1] = uint8_t((e < v) | (s < v) << 1 | (w < v) << 2 | (n < v) << 3);
        mm[2 * x + 1] = uint8_t((e > v) | (s > v) << 1 | (w > v) << 2 | (n > v) << 3);
    }
}

void mserMaskRow8C(const uint8_t* up, const uint8_t* r, const uint8_t* dn, uint32_t W, bool minus, uint32_t* cells,
                   uint32_t from) {
    for (uint32_t x = from; x + 1 < W; ++x) {
        const uint8_t v = r[x];
        const uint8_t nb[8] = {r[x + 1], dn[x + 1], dn[x], dn[x - 1], r[x - 1], up[x - 1], up[x], up[x + 1]};
        uint32_t lower = 0;
        for (uint32_t d = 0; d < 8; ++d) lower |= uint32_t(minus ? nb[d] > v : nb[d] < v) << d;
        cells[x] = v | lower << 16;
    }
}

uint32_t variationValue(float var) {
    const double v = double(var) * 10000.0;
    if (!(v >= 0.0)) return 0;  // NaN (never negative)
    if (v >= 4294967295.0) return UINT32_MAX;
    return uint32_t(v);
}

namespace {

// ---- connectivity ----

// 4-connected cells: 2 bytes, the value then the flags (bits 0-3 lower,
// 4-7 explored; east, south, west, north).
struct Conn4 {
    static constexpr uint32_t kDirs = 4;
    static constexpr uint32_t kCell = 2;
    using Flags = uint8_t;
    static Flags& flags(uint8_t* mask, uint32_t c) { return mask[size_t(c) * 2 + 1]; }
    static void offsets(int64_t* off, uint32_t aw) {
        off[0] = 1;
        off[1] = aw;
        off[2] = -1;
        off[3] = -int64_t(aw);
    }
    static uint32_t action(const uint8_t*, Flags f) { return mserFloodJumpTab[f]; }
};

// 8-connected cells: 4 bytes, the value, a zero byte, then u16 flags (bits
// 0-7 lower, 8-15 explored; east, south-east, south, south-west, west,
// north-west, north, north-east).
struct Conn8 {
    static constexpr uint32_t kDirs = 8;
    static constexpr uint32_t kCell = 4;
    using Flags = uint16_t;
    static Flags& flags(uint8_t* mask, uint32_t c) { return *reinterpret_cast<uint16_t*>(mask + size_t(c) * 4 + 2); }
    static void offsets(int64_t* off, uint32_t aw) {
        const int64_t w = aw;
        off[0] = 1;
        off[1] = w + 1;
        off[2] = w;
        off[3] = w - 1;
        off[4] = -1;
        off[5] = -w - 1;
        off[6] = -w;
        off[7] = -w + 1;
    }
    static uint32_t action(const uint8_t* table, Flags f) { return table[f]; }
};

// ---- polarity ----

// The plus pass processes levels upwards (darker regions), the minus pass
// downwards.
template <bool Minus>
struct Pol {
    static constexpr int32_t kDummy = Minus ? -1 : 256;
    // Level a lies beyond level b in the pass's order.
    static bool beyond(int32_t a, int32_t b) { return Minus ? a < b : a > b; }
};

// What one pass works on.
struct Pass {
    orvMserHandle* h;
    uint8_t* mask;
    mserPixelNode* pool;
    mserHistoryNode* hist;
    uint32_t* queue;
    uint32_t** top;
    mserComponentRec* stack;
    mserRegionRec* regions;
    uint32_t* numRegions;
    uint32_t* componentCount;
    uint32_t* pVar;
    void* pPol;
    uint32_t* pId;
    uint32_t* pCnt;
    const char* name;
};

template <bool Minus>
Pass passOf(orvMserHandle* h, const char* plusName, const char* minusName) {
    if (Minus)
        return Pass{h,
                    h->pMaskMinus,
                    h->pPositionPoolMinus,
                    h->pHistorypoolMinus,
                    h->ppBoundaryQueueMinus,
                    h->pBoundaryTopMinus,
                    h->componentStackMinus,
                    h->pRegionsMinus,
                    &h->numRegionsMinus,
                    &h->componentCountMinus,
                    h->pVariationMinus,
                    h->pPolarityMinus,
                    h->pNodeIdMinus,
                    h->pNodeCounterMinus,
                    minusName};
    return Pass{h,
                h->pMaskPlus,
                h->pPositionPoolPlus,
                h->pHistoryPoolPlus,
                h->ppBoundaryQueuePlus,
                h->pBoundaryTopPlus,
                h->componentStackPlus,
                h->pRegionsPlus,
                &h->numRegionsPlus,
                &h->componentCountPlus,
                h->pVariationPlus,
                h->pPolarityPlus,
                h->pNodeIdPlus,
                h->pNodeCounterPlus,
                plusName};
}

// ---- pre-processing ----

// The boundary stacks of one pass laid out from the histogram of the
// interior: count(g) + 1 slots per level, the first one empty.
void layOutStacks(uint32_t* queue, uint32_t** top, const uint32_t* hist) {
    uint64_t at = 0;
    for (uint32_t g = 0; g < 256; ++g) {
        queue[at] = 0;
        top[g] = queue + at;
        at += uint64_t(hist[g]) + 1;
    }
}

// The interior values of one row counted into four partial histograms
// (equal neighbours do not wait on each other's increments).
void countRow(uint32_t (*hist)[256], const uint8_t* row, uint32_t width) {
    uint32_t x = 1;
    for (; x + 4 <= width - 1; x += 4) {
        ++hist[0][row[x]];
        ++hist[1][row[x + 1]];
        ++hist[2][row[x + 2]];
        ++hist[3][row[x + 3]];
    }
    for (; x < width - 1; ++x) ++hist[0][row[x]];
}

void sumHistograms(uint32_t (*hist)[256]) {
    for (uint32_t g = 0; g < 256; ++g) hist[0][g] += hist[1][g] + hist[2][g] + hist[3][g];
}

// Both 4-connected masks, the shared histogram and both sets of stacks.
void MSER_PreProcessZ(orvMserHandle* h) {
    const uint32_t W = h->width, H = h->height, aw = h->alignedWidth;
    const uint8_t* img = h->pImage;
    uint32_t hist[4][256] = {};
    for (uint32_t y = 1; y + 1 < H; ++y) {
        const uint8_t* r = img + size_t(y) * aw;
        uint8_t* mp = h->pMaskPlus + size_t(y) * aw * 2;
        uint8_t* mm = h->pMaskMinus + size_t(y) * aw * 2;
        mserMaskRow4(r - aw, r, r + aw, W, mp, mm);
        // Edges into the frame are preset as explored; the frame cells and
        // the cells beyond the width have every edge explored.
        if (y == 1 || y == H - 2) {
            const uint8_t rowPreset = uint8_t((y == 1 ? 0x80 : 0) | (y == H - 2 ? 0x20 : 0));
            for (uint32_t x = 1; x + 1 < W; ++x) {
                mp[2 * x + 1] |= rowPreset;
                mm[2 * x + 1] |= rowPreset;
            }
        }
        mp[3] |= 0x40;
        mm[3] |= 0x40;
        mp[2 * (W - 2) + 1] |= 0x10;
        mm[2 * (W - 2) + 1] |= 0x10;
        mp[0] = mm[0] = r[0];
        mp[1] = mm[1] = 0xF0;
        mp[2 * (W - 1)] = mm[2 * (W - 1)] = r[W - 1];
        mp[2 * (W - 1) + 1] = mm[2 * (W - 1) + 1] = 0xF0;
        for (uint32_t x = W; x < aw; ++x) {
            mp[2 * x] = mm[2 * x] = 0;
            mp[2 * x + 1] = mm[2 * x + 1] = 0xF0;
        }
        countRow(hist, r, W);
    }
    sumHistograms(hist);
    layOutStacks(h->ppBoundaryQueuePlus, h->pBoundaryTopPlus, hist[0]);
    layOutStacks(h->ppBoundaryQueueMinus, h->pBoundaryTopMinus, hist[0]);
}

// One 8-connected mask, its histogram and its stacks.
template <bool Minus>
void MSER_NN8_PreProcess(orvMserHandle* h) {
    const uint32_t W = h->width, H = h->height, aw = h->alignedWidth;
    const uint8_t* img = h->pImage;
    uint8_t* mask = Minus ? h->pMaskMinus : h->pMaskPlus;
    const uint32_t frame = (Minus ? 0u : 255u) | 0xFFFF0000u;
    auto cell = [&](uint32_t x, uint32_t y) { return reinterpret_cast<uint32_t*>(mask + (size_t(y) * aw + x) * 4); };
    for (uint32_t x = 0; x < W; ++x) *cell(x, 0) = *cell(x, H - 1) = frame;
    uint32_t hist[4][256] = {};
    for (uint32_t y = 1; y + 1 < H; ++y) {
        const uint8_t* r = img + size_t(y) * aw;
        *cell(0, y) = *cell(W - 1, y) = frame;
        mserMaskRow8(r - aw, r, r + aw, W, Minus, reinterpret_cast<uint32_t*>(mask + size_t(y) * aw * 4));
        // Edges into the frame are preset as explored.
        const uint32_t rowPreset = (y == 1 ? 0xE0u : 0u) | (y == H - 2 ? 0x0Eu : 0u);  // NW N NE ; SE S SW
        if (rowPreset)
            for (uint32_t x = 1; x + 1 < W; ++x) *cell(x, y) |= rowPreset << 24;
        *cell(1, y) |= 0x38u << 24;      // SW W NW
        *cell(W - 2, y) |= 0x83u << 24;  // NE E SE
        countRow(hist, r, W);
    }
    sumHistograms(hist);
    layOutStacks(Minus ? h->ppBoundaryQueueMinus : h->ppBoundaryQueuePlus,
                 Minus ? h->pBoundaryTopMinus : h->pBoundaryTopPlus, hist[0]);
}

// ---- stability and merging ----

// The region of T's newest history node, tested against the sizes, the
// variation over delta levels and the diversity from the last region
// reported from T; 1 when stable.
template <bool Minus>
int checkStable(const orvMserHandle* h, mserComponentRec* T, float* variation) {
    const char* name = Minus ? "MSER_CheckStableMinus" : "MSER_CheckStablePlus";
    const mserHistoryNode* hn = T->history;
    if (!hn || hn->size <= h->minArea || hn->size >= h->maxArea) return 0;
    const int32_t bound = Minus ? T->level + int32_t(h->delta) : T->level - int32_t(h->delta);
    const mserHistoryNode* r;
    if ((Minus ? hn->level >= bound : hn->level <= bound) && hn->prev) {
        r = hn->prev;
    } else {
        r = hn;
        while ((Minus ? r->level < bound : r->level > bound) && r->prev) {
            if (!Pol<Minus>::beyond(r->level, r->prev->level)) {
                orv_err_printf(name, __LINE__);
                return 0;
            }
            r = r->prev;
        }
    }
    if (T->size == r->size) {
        orv_err_printf(name, __LINE__);
        return 0;
    }
    const float var = float(T->size - r->size) / float(r->size);
    const float diversity = float(hn->size - T->lastStableSize) / float(hn->size);
    const bool jumped = Minus ? T->level < hn->level - 1 : T->level > hn->level + 1;
    const uint32_t rising = (var > T->variation || jumped) ? 1 : 0;
    const bool stable = rising == 1 && T->rising == 0 && h->maxVariation > T->variation && diversity > h->minDiversity;
    T->variation = var;
    T->rising = rising;
    if (!stable) return 0;
    T->lastStableSize = hn->size;
    *variation = var;
    return 1;
}

// Merges the upper component B into the lower record A.
void MSER_MergeComponents(mserComponentRec* A, const mserComponentRec* B, mserHistoryNode* n) {
    if (!B->size || !B->head || !B->tail || !n) {
        orv_err_printf("MSER_MergeComponents", __LINE__);
        return;
    }
    const mserComponentRec* winner;
    if (A->size > B->size) {
        A->tail->next = B->head;
        A->tail = B->tail;
        winner = A;
    } else {
        A->variation = B->variation;
        A->rising = B->rising;
        if (A->head) B->tail->next = A->head;
        else A->tail = B->tail;
        A->head = B->head;
        winner = B;
    }
    n->level = winner->level;
    n->size = winner->size;
    n->prev = winner->history;
    A->history = n;
    if (B->lastStableSize > A->lastStableSize) A->lastStableSize = B->lastStableSize;
    A->size += B->size;
}

// ---- the pass ----

// The flood state of a pass.
template <class C>
struct Flood {
    uint8_t* mask;
    const uint8_t* table;
    int64_t off[C::kDirs];
    uint32_t** top;
    mserComponentRec* T;
    uint32_t pops;
    uint32_t area;
    uint32_t counter;
    mserPixelNode* nextPixel;

    uint8_t value(uint32_t c) const { return mask[size_t(c) * C::kCell]; }
    void push(uint32_t c) { *++top[value(c)] = c; }
    // The cell q reached: every neighbour's edge pointing at q explored.
    void reach(uint32_t q) {
        for (uint32_t d = 0; d < C::kDirs; ++d)
            C::flags(mask, uint32_t(q + off[d])) |= typename C::Flags(1u << (C::kDirs + (d + C::kDirs / 2) % C::kDirs));
    }

    // From cell c until the stack of c's level is empty; returns the last
    // cell accumulated.
    uint32_t run(uint32_t c) {
        while (pops < area) {
            const uint32_t a = C::action(table, C::flags(mask, c));
            if (a < C::kDirs) {
                const uint32_t q = uint32_t(c + off[a]);
                reach(q);
                push(q);
            } else if (a < 2 * C::kDirs) {
                const uint32_t d = a - C::kDirs;
                const uint32_t q = uint32_t(c + off[d]);
                push(c);
                reach(q);
                mserComponentRec* n = ++T;
                *n = mserComponentRec{value(q), 0, 0, nullptr, nullptr, nullptr, 0.0f, 1, counter++};
                c = q;
            } else {
                mserPixelNode* node = nextPixel++;
                node->position = c;
                node->next = nullptr;
                if (T->tail) T->tail->next = node;
                else T->head = node;
                T->tail = node;
                ++T->size;
                uint32_t*& t = top[value(c)];
                const uint32_t next = *t;
                if (!next) return c;
                --t;
                c = next;
                ++pops;
            }
        }
        return c;
    }
};

// One pass over the bound image; 1 done, 0 failed, 2 region array full
// (8-connected passes only).
template <class C, bool Minus>
int extractPass(const Pass& p) {
    orvMserHandle* h = p.h;
    const bool nn8 = C::kDirs == 8;
    Flood<C> f;
    f.mask = p.mask;
    f.table = h->pNN8Table;
    C::offsets(f.off, h->alignedWidth);
    f.top = p.top;
    f.pops = 0;
    f.area = h->area;
    f.nextPixel = p.pool;
    mserHistoryNode* nextHist = p.hist;

    const uint32_t seed = h->alignedWidth + 1;
    f.reach(seed);
    mserComponentRec* stack = p.stack;
    stack[0] = mserComponentRec{Pol<Minus>::kDummy, 0, 0, nullptr, nullptr, nullptr, 0.0f, 1, *p.componentCount};
    stack[1] = mserComponentRec{f.value(seed), 0, 0, nullptr, nullptr, nullptr, 0.0f, 1, 0};
    f.T = stack + 1;
    f.counter = 1;
    *p.numRegions = 0;

    uint32_t c = f.run(seed);
    int result = 1;
    for (;;) {
        if (f.pops >= f.area) break;
        int32_t g = f.value(c);
        uint32_t next = 0;
        if (Minus) {
            while (--g >= 0 && !(next = *f.top[g])) {}
        } else {
            while (++g <= 255 && !(next = *f.top[g])) {}
        }
        if (!next) break;
        --f.top[g];
        c = next;
        mserComponentRec* T = f.T;
        if (Pol<Minus>::beyond(T[-1].level, g)) {
            float var;
            if (checkStable<Minus>(h, T, &var)) {
                const uint32_t k = *p.numRegions;
                if (k >= h->regionCapacity) {
                    if (nn8) {
                        result = 2;
                        break;
                    }
                    ORV_LOG_RT(2, "ERROR: MSER_OutputComponent() failed.\n");
                    result = 0;
                    break;
                }
                p.regions[k] = mserRegionRec{T->lastStableSize, T->head};
                if (h->extOutputs) {
                    p.pVar[k] = variationValue(var);
                    if (nn8) static_cast<uint8_t*>(p.pPol)[k] = Minus ? 0xFF : 1;
                    else static_cast<uint32_t*>(p.pPol)[k] = Minus ? UINT32_MAX : 1;
                    p.pId[k] = T->id;
                    p.pCnt[k] = f.counter;
                }
                *p.numRegions = k + 1;
            }
            mserHistoryNode* n = nextHist++;
            *n = mserHistoryNode{T->level, T->size, T->history};
            T->history = n;
            T->level = g;
        } else {
            f.T = T - 1;
            MSER_MergeComponents(f.T, T, nextHist++);
            if (f.T->level != g) {
                orv_err_printf(p.name, __LINE__);
                result = 0;
                break;
            }
        }
        ++f.pops;
        c = f.run(c);
    }
    *p.componentCount = f.counter;
    return result;
}

int MSER_ExtractPlusZ(orvMserHandle* h) {
    return extractPass<Conn4, false>(passOf<false>(h, "MSER_ExtractPlusZ", "MSER_ExtractMinusZ"));
}
int MSER_ExtractMinusZ(orvMserHandle* h) {
    return extractPass<Conn4, true>(passOf<true>(h, "MSER_ExtractPlusZ", "MSER_ExtractMinusZ"));
}
int MSER_NN8_ThreadPlus(orvMserHandle* h) {
    MSER_NN8_PreProcess<false>(h);
    return extractPass<Conn8, false>(passOf<false>(h, "MSER_NN8_ExtractPlusZ", "MSER_NN8_ExtractMinusZ"));
}
int MSER_NN8_ThreadMinus(orvMserHandle* h) {
    MSER_NN8_PreProcess<true>(h);
    return extractPass<Conn8, true>(passOf<true>(h, "MSER_NN8_ExtractPlusZ", "MSER_NN8_ExtractMinusZ"));
}

// ---- the drivers ----

using PassFn = int (*)(orvMserHandle*);

struct ThreadRecord {
    karvo_synctoken* token;
    PassFn pass;
    orvMserHandle* handle;
    int result;
};

void MSER_Thread(void* arg) {
    auto* rec = static_cast<ThreadRecord*>(arg);
    if (!rec->handle) {
        orv_err_printf("MSER_Thread", __LINE__);
        rec->result = 0;
    } else {
        rec->result = rec->pass(rec->handle);
    }
    karvo_worker_pool_synctoken_jobdone(rec->token);
}

// The minus pass on a pool job beside the plus pass on the caller's thread
// when the pool is there (a refused job fails the extraction before either
// pass runs); else one after the other, `first` then the other.
int runPasses(orvMserHandle* h, PassFn plus, PassFn minus, bool minusFirst) {
    if (karvo_worker_pool_available()) {
        alignas(64) karvo_synctoken token;
        karvo_worker_pool_synctoken_init(&token, 1);
        ThreadRecord rec{&token, minus, h, 0};
        const int rv = karvo_worker_pool_submit(MSER_Thread, &rec);
        if (rv != 0) {
            ORV_LOG_RT(2, "ERROR: couldn't submit MSER job! retval %d\n", rv);
            return 0;
        }
        const int rp = plus(h);
        karvo_worker_pool_synctoken_wait(&token);
        return rp != 0 && rec.result != 0;
    }
    const PassFn a = minusFirst ? minus : plus, b = minusFirst ? plus : minus;
    if (!a(h)) return 0;
    return b(h) != 0;
}

}  // namespace

int MSER_Extract(orvMserHandle* h) {
    MSER_PreProcessZ(h);
    return runPasses(h, MSER_ExtractPlusZ, MSER_ExtractMinusZ, false);
}

int MSER_NN8_Extract(orvMserHandle* h) {
    return runPasses(h, MSER_NN8_ThreadPlus, MSER_NN8_ThreadMinus, true);
}

}  // namespace orv::mser
