// Background code-book model: update, diff and stale clearing over random
// frame sequences against a model of the rules written here (lists per
// pixel, most recent word first, a free list reused before the storage
// grows); the exact cases; refused blocks at every allocation; bad
// arguments; guard bytes.
#include <algorithm>
#include <cstring>
#include <list>
#include <vector>

#include "orvik.h"
#include "orvt.h"
#include "platform_control.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// One learned colour range of a pixel. The lmin..lmax range decides whether an update matches the
// word, while bmin..bmax, the values actually seen, decides what diff calls background. The field
// stale keeps the longest gap in updates since a match.
struct Word {
    uint32_t tLast;
    int32_t stale;
    uint8_t bmin[3], bmax[3], lmin[3], lmax[3];
};

struct RefModel {
    // Counts update calls, including those whose mask excludes every pixel; word ages are measured
    // against it.
    uint32_t w, h, t = 0;
    // Sequences that skip the configuration call compare against these values, so they must equal
    // the library's defaults.
    uint8_t bounds[3] = {10, 10, 10}, mmin[3] = {3, 1, 1}, mmax[3] = {10, 1, 1};
    std::vector<std::list<Word>> px;
    RefModel(uint32_t w_, uint32_t h_) : w(w_), h(h_), px(size_t(w_) * h_) {}
    void update(const GuardedImage& f, const GuardedImage* mask) {
        ++t;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // A masked-out pixel is left entirely alone, ages included. Its words catch up at
                // the next unmasked update, since the age comes from t - tLast rather than from a
                // per-call increment.
                if (mask && !mask->row(y)[x]) continue;
                const uint8_t* p = f.row(y) + 3 * x;
                uint8_t lo[3], hi[3];
                for (int k = 0; k < 3; ++k) {
                    // The arithmetic is done in int and clamped before narrowing: with a bound of
                    // 10, a value of 3 gives a low end of 0 and 250 gives a high end of 255.
                    lo[k] = uint8_t(std::max(0, p[k] - bounds[k]));
                    hi[k] = uint8_t(std::min(255, p[k] + bounds[k]));
                }
                auto& l = px[size_t(y) * w + x];
                bool matched = false;
                for (Word& c : l) {
                    // The first word in list order whose learning range holds all three channels
                    // takes the pixel. Later words that would also fit are not updated, so list
                    // order affects the result.
                    if (!matched && std::equal(p, p + 3, c.lmin, [](uint8_t a, uint8_t b) { return a >= b; }) &&
                        std::equal(p, p + 3, c.lmax, [](uint8_t a, uint8_t b) { return a <= b; })) {
                        matched = true;
                        c.tLast = t;
                        for (int k = 0; k < 3; ++k) {
                            c.bmin[k] = std::min(c.bmin[k], p[k]);
                            c.bmax[k] = std::max(c.bmax[k], p[k]);
                            // The learning range moves by at most one step per match, and only
                            // towards a wider range. Staying below hi, or above lo, also keeps the
                            // byte from wrapping.
                            if (c.lmax[k] < hi[k]) ++c.lmax[k];
                            if (c.lmin[k] > lo[k]) --c.lmin[k];
                        }
                    }
                    // Applies to matched and unmatched words alike. A word matched just now has an
                    // age of 0, but the maximum keeps its earlier longest gap, so a match does not
                    // reset stale.
                    c.stale = std::max<int32_t>(c.stale, int32_t(t - c.tLast));
                }
                if (!matched) {
                    Word c{t, 0, {p[0], p[1], p[2]}, {p[0], p[1], p[2]}, {lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}};
                    // Inserted after the loop, so the new word is not aged in this update and
                    // comes first in the next search.
                    l.push_front(c);
                }
            }
    }
    // Starts with every pixel as foreground and takes one off the count for each pixel that some
    // word explains. The model is not changed, and the return value is the number of foreground
    // pixels left.
    int32_t diff(const GuardedImage& f, std::vector<uint8_t>& mask) const {
        int32_t n = int32_t(w * h);
        mask.assign(size_t(w) * h, 255);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* p = f.row(y) + 3 * x;
                for (const Word& c : px[size_t(y) * w + x]) {
                    bool hit = true;
                    // The box is widened by the tolerances in int, so a low end below 0 or a high
                    // end above 255 does not wrap. Both ends are inclusive.
                    for (int k = 0; k < 3; ++k) hit &= int(c.bmin[k]) - mmin[k] <= p[k] && p[k] <= int(c.bmax[k]) + mmax[k];
                    if (hit) {
                        mask[size_t(y) * w + x] = 0;
                        --n;
                        break;
                    }
                }
            }
        return n;
    }
    void clearStale(int32_t thr, const GuardedImage* mask) {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                if (mask && !mask->row(y)[x]) continue;
                auto& l = px[size_t(y) * w + x];
                // A word whose stale equals the threshold stays. As stale is not negative, a
                // threshold of -1 empties the list.
                l.remove_if([&](const Word& c) { return c.stale > thr; });
                // Survivors start a new age from the current update, so gaps from before the
                // clearing no longer count against them.
                for (Word& c : l) c.tLast = t, c.stale = 0;
            }
    }
};

class CodeBookTest : public orvt::PlatformTest {};

TEST_F(CodeBookTest, FrameSequencesEqualTheRules) {
    Rng rng(3881);
    for (int seq = 0; seq < 6; ++seq) {
        const uint32_t w = uint32_t(rng.range(1, 40)), h = uint32_t(rng.range(1, 30));
        void* model = nullptr;
        orvBGCodeWord** map = orvCreateBGCodeBookModel(w, h, &model);
        ASSERT_NE(map, nullptr);
        RefModel ref(w, h);
        if (seq % 2) {
            const uint8_t b[3] = {uint8_t(rng.range(0, 30)), 5, 7}, mn[3] = {2, 0, 4}, mx[3] = {6, 3, 0};
            orvConfigBGCodeBookModel(model, b, mn, mx);
            std::memcpy(ref.bounds, b, 3), std::memcpy(ref.mmin, mn, 3), std::memcpy(ref.mmax, mx, 3);
        }
        // A background of a few colours with noise, sometimes objects.
        GuardedImage base(3 * w, h);
        base.fillRandom(rng);
        for (int f = 0; f < 40; ++f) {
            // The varying row padding checks that rows are found through the stride rather than
            // the width.
            GuardedImage frame(3 * w, h, 3 * w + uint32_t(rng.range(0, 5)));
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < 3 * w; ++x)
                    frame.row(y)[x] = uint8_t(std::clamp<int>(base.row(y)[x] + int(rng.range(-6, 6)), 0, 255));
            // Overwrites the top left quarter or so with one random byte value per row, which
            // forces new words next to the background ones.
            if (f % 7 == 6)
                for (uint32_t y = 0; y < h / 2; ++y) std::memset(frame.row(y), uint8_t(rng.range(0, 255)), 3 * w / 2);
            GuardedImage mask(w, h, w + 3);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) mask.row(y)[x] = rng.range(0, 3) ? 255 : 0;
            const bool useMask = f % 3 == 1;
            int32_t t = -1;
            orvBGCodeBookUpdateu8(model, frame.data(), w, h, frame.stride(), useMask ? mask.data() : nullptr,
                                  mask.stride(), map, &t);
            ref.update(frame, useMask ? &mask : nullptr);
            ASSERT_EQ(uint32_t(t), ref.t);
            GuardedImage out(w, h, w + 5);
            int32_t n = -1;
            orvBGCodeBookDiffu8(model, frame.data(), w, h, frame.stride(), out.data(), out.stride(), map, &n);
            std::vector<uint8_t> want;
            // The model has just learned this frame, so pixels that were updated lie inside some
            // word's box and are background. Foreground can come only from pixels the mask kept
            // out of the update.
            ASSERT_EQ(n, ref.diff(frame, want)) << seq << " frame " << f;
            for (uint32_t y = 0; y < h; ++y)
                ASSERT_EQ(0, std::memcmp(out.row(y), want.data() + size_t(y) * w, w)) << seq << " frame " << f;
            ASSERT_TRUE(out.damage().empty());
            if (f % 10 == 9) {
                // The range includes -1, which empties the lists, so later updates also run on
                // words returned to the free list.
                const int32_t thr = int32_t(rng.range(-1, 6));
                orvBGCodeBookClearStaleu8(model, thr, f % 20 == 19 ? mask.data() : nullptr, w, h, mask.stride(), map);
                ref.clearStale(thr, f % 20 == 19 ? &mask : nullptr);
            }
        }
        orvReleaseBGCodeBookModel(&model);
        EXPECT_EQ(model, nullptr);
    }
}

TEST_F(CodeBookTest, ExactCases) {
    void* model = nullptr;
    orvBGCodeWord** map = orvCreateBGCodeBookModel(2, 1, &model);
    ASSERT_NE(map, nullptr);
    // The second pixel sits near both ends of the byte range: 3 - 10 clamps to 0 and 250 + 10 to
    // 255, as checked below.
    uint8_t px[6] = {100, 50, 200, 3, 0, 250};
    int32_t t = 0;
    orvBGCodeBookUpdateu8(model, px, 2, 1, 0, nullptr, 0, map, &t);
    EXPECT_EQ(t, 1);
    const orvBGCodeWord* c = map[0];
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->next, nullptr);
    const uint8_t bmin[3] = {100, 50, 200}, lmin[3] = {90, 40, 190}, lmax[3] = {110, 60, 210};
    EXPECT_EQ(0, std::memcmp(c->boxMin, bmin, 3));
    EXPECT_EQ(0, std::memcmp(c->boxMax, bmin, 3));
    EXPECT_EQ(0, std::memcmp(c->learnMin, lmin, 3));
    EXPECT_EQ(0, std::memcmp(c->learnMax, lmax, 3));
    EXPECT_EQ(map[1]->learnMin[0], 0);
    EXPECT_EQ(map[1]->learnMax[2], 255);
    // 105 lies within 90..110, so the word matches. Its target range is 95..115: learnMax steps
    // from 110 to 111, and learnMin stays at 90 because 95 is not lower.
    px[0] = 105;
    orvBGCodeBookUpdateu8(model, px, 2, 1, 0, nullptr, 0, map, &t);
    EXPECT_EQ(map[0]->boxMax[0], 105);
    EXPECT_EQ(map[0]->learnMax[0], 111);
    EXPECT_EQ(map[0]->learnMin[0], 90);
    // A mask of zeros: only t moves.
    const uint8_t zeros[2] = {0, 0};
    orvBGCodeBookUpdateu8(model, px, 2, 1, 0, zeros, 0, map, &t);
    EXPECT_EQ(t, 3);
    EXPECT_EQ(map[0]->tLastUpdate, 2u);
    // Diff against a fresh word: the default tolerances.
    void* m2 = nullptr;
    orvBGCodeWord** map2 = orvCreateBGCodeBookModel(1, 1, &m2);
    uint8_t p[3] = {100, 50, 200};
    orvBGCodeBookUpdateu8(m2, p, 1, 1, 0, nullptr, 0, map2, &t);
    // The box is the single colour 100, 50, 200, so the first channel accepts 97..110 and the
    // second 49..51. Thus 98 and 110 are background, while 96 and a second channel of 52 are
    // foreground.
    const struct {
        uint8_t c[3];
        uint8_t fg;
    } cases[] = {{{98, 50, 200}, 0}, {{96, 50, 200}, 255}, {{110, 50, 200}, 0}, {{100, 52, 200}, 255}};
    for (const auto& k : cases) {
        uint8_t mask = 7;
        int32_t n = -1;
        orvBGCodeBookDiffu8(m2, k.c, 1, 1, 0, &mask, 0, map2, &n);
        EXPECT_EQ(mask, k.fg);
        EXPECT_EQ(n, k.fg ? 1 : 0);
    }
    // Clear-stale with -1 empties the lists; the next update reuses words.
    orvBGCodeBookClearStaleu8(m2, -1, nullptr, 1, 1, 0, map2);
    EXPECT_EQ(map2[0], nullptr);
    // Taken after the clearing, so an unchanged count after the next update shows that the new
    // word came from the free list and not from a new block.
    const int64_t blocks = platform_heap_live_blocks();
    orvBGCodeBookUpdateu8(m2, p, 1, 1, 0, nullptr, 0, map2, &t);
    EXPECT_NE(map2[0], nullptr);
    EXPECT_EQ(platform_heap_live_blocks(), blocks);
    orvReleaseBGCodeBookModel(&m2);
    orvReleaseBGCodeBookModel(&model);
    orvReleaseBGCodeBookModel(&model);  // a null model: nothing
    orvReleaseBGCodeBookModel(nullptr);
}

TEST_F(CodeBookTest, StorageGrowsAndRefusals) {
    // 2000 distinct pixels learn 2000 words: the storage grows past a batch.
    void* model = nullptr;
    orvBGCodeWord** map = orvCreateBGCodeBookModel(2000, 1, &model);
    std::vector<uint8_t> f(6000, 9);
    int32_t t = 0;
    const int64_t before = platform_heap_live_blocks();
    orvBGCodeBookUpdateu8(model, f.data(), 2000, 1, 0, nullptr, 0, map, &t);
    EXPECT_GE(platform_heap_live_blocks() - before, 2);
    // Growth refused: logged, *updateTime not written.
    f.assign(6000, 200);
    platform_heap_refuse_all(1);
    orvt::LogCapture log;
    t = -5;
    orvBGCodeBookUpdateu8(model, f.data(), 2000, 1, 0, nullptr, 0, map, &t);
    platform_heap_refuse_all(0);
    EXPECT_EQ(t, -5);
    EXPECT_TRUE(log.has("orvBGCodeBookUpdateu8C")) << log.dump();
    orvReleaseBGCodeBookModel(&model);
    // Create refused at each of its blocks: NULL, *cbmodel untouched.
    for (uint32_t nth = 1; nth <= 4; ++nth) {
        // A marker that is compared but not dereferenced; it shows that a failed creation leaves
        // the caller's pointer as it was.
        void* m = reinterpret_cast<void*>(0x1);
        platform_heap_refuse_nth(nth);
        EXPECT_EQ(orvCreateBGCodeBookModel(4, 4, &m), nullptr) << nth;
        platform_heap_refuse_all(0);
        EXPECT_EQ(m, reinterpret_cast<void*>(0x1));
    }
}

TEST_F(CodeBookTest, BadArguments) {
    void* model = nullptr;
    orvBGCodeWord** map = orvCreateBGCodeBookModel(4, 3, &model);
    void* other = nullptr;
    orvBGCodeWord** otherMap = orvCreateBGCodeBookModel(4, 3, &other);
    std::vector<uint8_t> f(36, 1), mask(12, 77);
    int32_t out = 55;
    orvt::LogCapture log;
    orvBGCodeBookUpdateu8(model, f.data(), 5, 3, 0, nullptr, 0, map, &out);   // another width
    orvBGCodeBookUpdateu8(model, f.data(), 4, 4, 0, nullptr, 0, map, &out);   // another height
    // The map has the right size but belongs to the other model, so matching dimensions alone are
    // not enough.
    orvBGCodeBookUpdateu8(model, f.data(), 4, 3, 0, nullptr, 0, otherMap, &out);
    orvBGCodeBookUpdateu8(nullptr, f.data(), 4, 3, 0, nullptr, 0, map, &out);
    orvBGCodeBookUpdateu8(model, nullptr, 4, 3, 0, nullptr, 0, map, &out);
    // A row of 4 pixels takes 12 bytes, so a step of 11 is too short; the mask step of 3 below
    // fails likewise against a width of 4.
    orvBGCodeBookUpdateu8(model, f.data(), 4, 3, 11, nullptr, 0, map, &out);
    orvBGCodeBookDiffu8(model, f.data(), 4, 3, 0, nullptr, 0, map, &out);
    orvBGCodeBookDiffu8(model, f.data(), 4, 3, 0, mask.data(), 3, map, &out);
    orvBGCodeBookClearStaleu8(model, 0, nullptr, 4, 2, 0, map);
    // Nine bad calls, one logged assertion for each. The checks that follow confirm that the
    // counter output, the mask and the word lists were left untouched.
    EXPECT_EQ(log.count("Assert failure encountered"), 9u) << log.dump();
    EXPECT_EQ(out, 55);
    for (uint8_t v : mask) EXPECT_EQ(v, 77);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(map[i], nullptr);
    orvReleaseBGCodeBookModel(&model);
    orvReleaseBGCodeBookModel(&other);
}

}  // namespace
