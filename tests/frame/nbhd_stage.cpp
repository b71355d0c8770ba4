// The neighbourhood driver's row stage: every row a window uses staged once
// per band, the slots the row function sees (consecutive for the rows of a
// window inside the image when held twice), both border rules, any band
// split, and the run on a plan of the caller's.
#include <algorithm>
#include <cstring>
#include <vector>

#include "orv_nbhd.h"
#include "orvt.h"

namespace {

using orvt::Rng;

struct Ctx {
    const uint8_t* src;
    uint32_t srcStride, w, h, above, below;
    bool contiguous;
    mutable std::vector<uint32_t>* staged;  // times each row was staged (one band at a time)
    mutable bool apart;                     // the window's inside rows one slot apart
};

// The stage: the source row plus its index, so that a slot names its row.
void stage(const void* c, const uint8_t* src, uint32_t r, uint8_t* slot) {
    const auto& x = *static_cast<const Ctx*>(c);
    EXPECT_EQ(src, x.src + size_t(r) * x.srcStride);
    for (uint32_t i = 0; i < x.w; ++i) slot[i] = uint8_t(src[i] + r);
    if (x.staged) ++(*x.staged)[r];
}

// The row: a weighted sum of the window's slots (7 for a row outside).
void row(const void* c, const uint8_t* const* rows, uint8_t* dst, uint32_t) {
    const auto& x = *static_cast<const Ctx*>(c);
    const uint32_t k = x.above + x.below + 1;
    const uint8_t* prev = nullptr;
    for (uint32_t i = 0; i < k; ++i) {
        if (x.contiguous && prev && rows[i] && rows[i] != prev + orv::nbhdSlotBytes(x.w)) x.apart = false;
        prev = rows[i];
    }
    for (uint32_t p = 0; p < x.w; ++p) {
        uint32_t s = 0;
        for (uint32_t i = 0; i < k; ++i) s += (i + 1) * (rows[i] ? rows[i][p] : 7u);
        dst[p] = uint8_t(s);
    }
}

uint8_t want(const Ctx& x, orv::Edge e, uint32_t y, uint32_t p) {
    uint32_t s = 0;
    for (uint32_t i = 0; i < x.above + x.below + 1; ++i) {
        const int64_t r = orv::edgeIndex(int64_t(y) - x.above + i, x.h, e);
        s += (i + 1) * (r < 0 ? 7u : uint8_t(x.src[size_t(r) * x.srcStride + p] + r));
    }
    return uint8_t(s);
}

TEST(NbhdStage, EveryRowStagedOncePerBandAndTheWindowsOfTheDefinition) {
    Rng rng(0x57a6e);
    for (int iter = 0; iter < 40; ++iter) {
        const uint32_t w = uint32_t(rng.range(1, 200)), h = uint32_t(rng.range(1, 60));
        const uint32_t above = uint32_t(rng.range(0, 9)), below = uint32_t(rng.range(0, 9));
        const bool contiguous = rng.range(0, 1);
        const orv::Edge e = contiguous || rng.range(0, 1) ? orv::Edge::Constant : orv::Edge::Replicate;
        orvt::GuardedImage src(w, h, orvt::randomStride(rng, w, 1), orvt::randomOffset(rng));
        src.fillRandom(rng);
        orvt::GuardedImage dst(w, h, orvt::randomStride(rng, w, 1), orvt::randomOffset(rng));
        std::vector<uint32_t> staged(h);
        const Ctx x{src.data(), src.stride(), w, h, above, below, contiguous, &staged, true};
        orv::NbhdCall c = orv::NbhdCall::image(src.data(), src.stride(), dst.data(), dst.stride(), h, w, above, below, e);
        c.firstRow = uint32_t(rng.range(0, h - 1));
        c.endRow = h;
        c.row = row;
        c.ctx = &x;
        c.stage = stage;
        c.stageBytes = w;
        c.stageContiguous = contiguous;
        std::vector<uint8_t> ring(orv::nbhdScratchBytes(c));
        ASSERT_FALSE(ring.empty());
        // Bands of random sizes, each on a fresh ring.
        for (uint32_t first = 0; first < c.rows();) {
            const uint32_t count = std::min(c.rows() - first, uint32_t(rng.range(1, 12)));
            std::fill(staged.begin(), staged.end(), 0u);
            std::memset(ring.data(), 0xEE, ring.size());
            orv::nbhdBand(c, first, count, ring.data());
            for (uint32_t r = 0; r < h; ++r) ASSERT_LE(staged[r], 1u) << "row " << r << " staged twice";
            first += count;
        }
        EXPECT_TRUE(x.apart) << "a window's rows not at consecutive slots";
        for (uint32_t y = c.firstRow; y < h; ++y)
            for (uint32_t p = 0; p < w; ++p) ASSERT_EQ(want(x, e, y, p), dst.row(y)[p]) << y << "," << p;
        ASSERT_TRUE(orvt::intact(dst));
    }
}

TEST(NbhdStage, RunOnAPlanGivesEveryBandItsRing) {
    const uint32_t w = 300, h = 157;
    Rng rng(0x57a6f);
    orvt::GuardedImage src(w, h), dst(w, h);
    src.fillRandom(rng);
    const Ctx x{src.data(), src.stride(), w, h, 4, 3, true, nullptr, true};
    orv::NbhdCall c =
        orv::NbhdCall::image(src.data(), src.stride(), dst.data(), dst.stride(), h, w, 4, 3, orv::Edge::Constant);
    c.row = row;
    c.ctx = &x;
    c.stage = stage;
    c.stageBytes = w;
    c.stageContiguous = true;
    ASSERT_TRUE(orv::nbhdRunPlan(c, orv::BandPlan::pool("nbhd_stage", h, 10)).ran);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t p = 0; p < w; ++p) ASSERT_EQ(want(x, orv::Edge::Constant, y, p), dst.row(y)[p]) << y << "," << p;
    ASSERT_TRUE(orvt::intact(dst));
}

}  // namespace
