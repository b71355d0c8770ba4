// FAST corners: every entry on every platform path and Highway target
// against an independent definition (the strength of the best arc), the
// row kernels against their C form with rows against inaccessible pages,
// guard slots around every output list; cv::FAST where installed; the
// suppression, the masks, the capacity, the kernels without callers, logs
// and bad arguments.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "features/fast/fast.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"
#include "wrapheap.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/features2d.hpp>
#endif

namespace {

using orvt::Rng;

// ---- images ----

struct Image {
    uint32_t w = 0, h = 0, stride = 0;
    std::vector<uint8_t> buf;  // stride * h + offset bytes
    // Moves the first pixel away from the buffer's start, so tests can hand over addresses that
    // are not multiples of 8.
    uint32_t offset = 0;
    uint8_t* data() { return buf.data() + offset; }
    const uint8_t* data() const { return buf.data() + offset; }
    uint8_t& at(uint32_t x, uint32_t y) { return data()[size_t(y) * stride + x]; }
    uint8_t at(uint32_t x, uint32_t y) const { return data()[size_t(y) * stride + x]; }
};

Image makeImage(uint32_t w, uint32_t h, uint32_t stride = 0, uint32_t offset = 0) {
    Image im;
    im.w = w;
    im.h = h;
    // A stride of 0 means rows without padding. Padding and offset bytes keep the fill 0x5A unless
    // a test overwrites them.
    im.stride = stride ? stride : w;
    im.offset = offset;
    im.buf.assign(size_t(im.stride) * h + offset + 1, 0x5A);
    return im;
}

// A photograph-like scene: a smooth background, overlapping shapes of
// their own brightness, soft edges and grain.
void paintScene(Image& im, Rng& rng, int grain = 6) {
    // The scene is built in int, so blending and grain can leave the range of a byte and are
    // clamped only once, at the end.
    std::vector<int> v(size_t(im.w) * im.h);
    const int gx = int(rng.range(-60, 60)), gy = int(rng.range(-60, 60)), base = int(rng.range(60, 190));
    for (uint32_t y = 0; y < im.h; ++y)
        for (uint32_t x = 0; x < im.w; ++x)
            v[size_t(y) * im.w + x] = base + gx * int(x) / int(im.w + 1) + gy * int(y) / int(im.h + 1);
    // At least four shapes, plus one for each 3000 pixels: 300 x 120 gets 4 + 12 = 16.
    const int shapes = 4 + int(im.w * im.h / 3000);
    for (int s = 0; s < shapes; ++s) {
        const int cx = int(rng.range(0, im.w)), cy = int(rng.range(0, im.h));
        const int rx = int(rng.range(2, 40)), ry = int(rng.range(2, 40)), val = int(rng.range(0, 255));
        const bool ellipse = rng.range(0, 1);
        for (int y = std::max(0, cy - ry); y < std::min<int>(im.h, cy + ry); ++y)
            for (int x = std::max(0, cx - rx); x < std::min<int>(im.w, cx + rx); ++x) {
                const double dx = double(x - cx) / rx, dy = double(y - cy) / ry;
                if (ellipse && dx * dx + dy * dy > 1) continue;
                int& p = v[size_t(y) * im.w + x];
                // A shape covers three quarters and lets a quarter of what lies beneath show
                // through: 100 under 200 becomes 175. Overlaps thus give many different contrasts.
                p = (p + 3 * val) / 4;
            }
    }
    for (uint32_t y = 0; y < im.h; ++y)
        for (uint32_t x = 0; x < im.w; ++x) {
            int p = v[size_t(y) * im.w + x];
            // Softens edges with the left and upper neighbours. They are read from v, which this
            // loop does not change, so the result does not depend on pixels already written. The
            // first row and column lack such neighbours and stay sharp.
            if (x > 0 && y > 0) p = (2 * p + v[size_t(y) * im.w + x - 1] + v[size_t(y - 1) * im.w + x]) / 4;
            p += int(rng.range(-grain, grain));
            im.at(x, y) = uint8_t(std::clamp(p, 0, 255));
        }
}

// ---- the definition ----

struct Corner {
    // Equality includes the score. Lists from calls that report no scores carry 0 there, so they
    // have to be compared with lists passed through withoutScores().
    uint32_t x, y, score;
    bool operator==(const Corner& o) const { return x == o.x && y == o.y && score == o.score; }
};

// The largest margin by which some run of n neighbouring circle pixels is brighter than the centre
// throughout, or darker throughout. A pixel is a corner at threshold t exactly when this exceeds
// t. The caller keeps x and y at least 3 pixels from each edge, as nothing is checked here.
int strengthOf(const Image& im, uint32_t x, uint32_t y, int n) {
    // The 16 circle pixels in order, clockwise from the top. An arc is a run in this order, taken
    // modulo 16, so the sequence matters and not just the set.
    static const int dx[16] = {0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1};
    static const int dy[16] = {-3, -3, -2, -1, 0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3};
    const int c = im.at(x, y);
    // Starts at 0, so a pixel without a uniformly brighter or darker arc has strength 0 and passes
    // no threshold.
    int best = 0;
    for (int s = 0; s < 16; ++s) {
        int mn = 256, mx = -1;
        for (int k = 0; k < n; ++k) {
            const int p = im.at(x + dx[(s + k) % 16], y + dy[(s + k) % 16]);
            mn = std::min(mn, p);
            mx = std::max(mx, p);
        }
        // The weakest pixel of the arc decides: mn - c is the bright margin and c - mx the dark
        // one, and one of them at least is not positive. Centre 100 with nine pixels at 200 gives
        // 100.
        best = std::max({best, mn - c, c - mx});
    }
    return best;
}

// One bit per pixel with the leftmost in the highest bit, rows padded to whole bytes: x = 10 is
// bit 0x20 of byte 1. A set bit excludes the pixel.
struct Mask {
    std::vector<uint8_t> bits;
    uint32_t w = 0, h = 0;
    bool get(uint32_t x, uint32_t y) const { return bits[size_t(y) * ((w + 7) / 8) + x / 8] >> (7 - x % 8) & 1; }
    void set(uint32_t x, uint32_t y) { bits[size_t(y) * ((w + 7) / 8) + x / 8] |= uint8_t(0x80 >> (x % 8)); }
};

// density is a percentage: 0 leaves the mask clear and 100 sets each bit, because the draw runs
// from 0 to 99.
Mask randomMask(Rng& rng, uint32_t w, uint32_t h, int density) {
    Mask m;
    m.w = w;
    m.h = h;
    m.bits.assign(size_t((w + 7) / 8) * h, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            if (rng.range(0, 99) < density) m.set(x, y);
    return m;
}

// Excluded by the mask at the one power-of-two scale its size has; a mask of
// no such size excludes everything.
bool excluded(const Mask* m, uint32_t w, uint32_t h, uint32_t x, uint32_t y) {
    if (!m) return false;
    // A positive s means a mask smaller by 2^s, a negative one a larger mask, and width and height
    // must agree on the same s. For a 96 x 64 image a 48 x 32 mask gives s = 1, and x = 5 reads
    // column 2. A mask of twice the size is sampled at column 10.
    for (int s : {0, -1, 1, -2, 2, -3, 3}) {
        const bool fits = s >= 0 ? (uint64_t(m->w) << s) == w && (uint64_t(m->h) << s) == h
                                 : m->w == (uint64_t(w) << -s) && m->h == (uint64_t(h) << -s);
        if (fits) return s >= 0 ? m->get(x >> s, y >> s) : m->get(x << -s, y << -s);
    }
    return true;
}

std::vector<Corner> definition(const Image& im, uint32_t barrier, uint32_t border, int n, const Mask* mask = nullptr,
                               size_t max = SIZE_MAX) {
    // The circle has radius 3, so smaller borders act as 3.
    const uint32_t b = std::max(border, 3u);
    // Only the low eight bits of the barrier count: 256 behaves as 0.
    const int t = int(barrier & 255);
    std::vector<Corner> out;
    // Written as y + b < h, because h - b is unsigned and would wrap for an image smaller than the
    // border.
    for (uint32_t y = b; y + b < im.h; ++y)
        for (uint32_t x = b; x + b < im.w; ++x) {
            const int s = strengthOf(im, x, y, n);
            // The score is strength - 1, the highest threshold at which the pixel is still a
            // corner. The cap keeps the first corners in row order, after the mask has removed its
            // share.
            if (s > t && !excluded(mask, im.w, im.h, x, y) && out.size() < max) out.push_back({x, y, uint32_t(s - 1)});
        }
    return out;
}

// 3x3 suppression of a list: survivors have no neighbour in it of a score
// at least their own.
std::vector<Corner> suppressed(const std::vector<Corner>& in) {
    std::vector<Corner> out;
    for (const Corner& c : in) {
        bool keep = true;
        // Each corner is compared with the whole input, including corners that are themselves
        // dropped. Scores 5, 6, 7 side by side leave only the 7: the 5 falls to the 6 although the
        // 6 does not survive.
        for (const Corner& o : in)
            if (&o != &c && std::max(o.x, c.x) - std::min(o.x, c.x) <= 1 && std::max(o.y, c.y) - std::min(o.y, c.y) <= 1 &&
                o.score >= c.score)
                keep = false;
        if (keep) out.push_back(c);
    }
    return out;
}

// ---- calls with guard slots ----

constexpr uint32_t kGuard = 8, kCanary = 0xC0FFEE11;

// Owns the output lists of one call, with guard slots filled with a canary on both sides. For max
// 10 the xy list has 52 words and starts at word 16, while scores has 26 and starts at word 8.
struct Outputs {
    std::vector<uint32_t> xy, scores;
    // A count no call here can give, which tells a call that wrote nothing from one that wrote 0.
    uint32_t count = 0xFFFFFFFF;
    explicit Outputs(uint32_t max) : xy(2 * (max + 2 * kGuard), kCanary), scores(max + 2 * kGuard, kCanary) {}
    uint32_t* xyp() { return xy.data() + 2 * kGuard; }
    uint32_t* sp() { return scores.data() + kGuard; }
    // The list as corners (scores 0 when the call writes none); the slots
    // around it and past the count untouched.
    // Nothing written at all.
    ::testing::AssertionResult untouched() const {
        if (count != 0xFFFFFFFF) return ::testing::AssertionFailure() << "count written";
        for (uint32_t v : xy)
            if (v != kCanary) return ::testing::AssertionFailure() << "xy written";
        for (uint32_t v : scores)
            if (v != kCanary) return ::testing::AssertionFailure() << "scores written";
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult read(std::vector<Corner>& out, bool withScores, uint32_t max) const {
        // The count is checked first, since the index ranges below are worked out from it.
        if (count > max) return ::testing::AssertionFailure() << "count " << count << " above " << max;
        for (size_t i = 0; i < xy.size(); ++i) {
            // Slots between the count and max count as outside as well, so a call that writes more
            // corners than it reports fails here, not just one that leaves the list.
            const bool inside = i >= 2 * kGuard && i < 2 * (kGuard + count);
            if (!inside && xy[i] != kCanary) return ::testing::AssertionFailure() << "xy slot " << i << " written";
        }
        for (size_t i = 0; i < scores.size(); ++i) {
            // Without scores no index is inside, so the whole score array has to be untouched.
            const bool inside = withScores && i >= kGuard && i < kGuard + count;
            if (!inside && scores[i] != kCanary) return ::testing::AssertionFailure() << "score slot " << i << " written";
        }
        out.clear();
        for (uint32_t i = 0; i < count; ++i)
            out.push_back({xy[2 * (kGuard + i)], xy[2 * (kGuard + i) + 1], withScores ? scores[kGuard + i] : 0});
        return ::testing::AssertionSuccess();
    }
};

std::vector<Corner> withoutScores(std::vector<Corner> v) {
    for (auto& c : v) c.score = 0;
    return v;
}

::testing::AssertionResult sameList(const std::vector<Corner>& want, const std::vector<Corner>& got) {
    // The first differing corner is reported before a difference in length, as it usually shows
    // where one list lost or gained an entry.
    for (size_t i = 0; i < std::min(want.size(), got.size()); ++i)
        if (!(want[i] == got[i]))
            return ::testing::AssertionFailure() << "corner " << i << ": want (" << want[i].x << "," << want[i].y << ") "
                                                 << want[i].score << ", got (" << got[i].x << "," << got[i].y << ") "
                                                 << got[i].score;
    if (want.size() != got.size())
        return ::testing::AssertionFailure() << "want " << want.size() << " corners, got " << got.size();
    return ::testing::AssertionSuccess();
}

// Every entry in one signature: (image, barrier, border, max, mask, nms)
// -> the list it writes (scores where it has them).
enum class Form {
    F9, F9Score, F9ScoreV2, F9Mask, F9MaskScore, F9MaskScoreV2, F10, F10Score, F10Mask, F10MaskScore
};
// n is the arc length. nms marks the forms that take a suppression flag and a temporary buffer,
// not those that suppress in each call: expected() also asks for the flag in the arguments.
struct FormInfo {
    Form form;
    const char* name;
    int n;
    bool scores, mask, nms;
};
// Tests pick rows by position, such as kForms[0], [1], [2], [6] and [7], so inserting or
// reordering rows changes what they run.
constexpr FormInfo kForms[] = {
    {Form::F9, "orvCornerFast9u8", 9, false, false, false},
    {Form::F9Score, "orvCornerFast9Scoreu8", 9, true, false, false},
    {Form::F9ScoreV2, "orvCornerFast9Scoreu8_v2", 9, true, false, true},
    {Form::F9Mask, "orvCornerFast9InMasku8", 9, false, true, false},
    {Form::F9MaskScore, "orvCornerFast9InMaskScoreu8", 9, true, true, false},
    {Form::F9MaskScoreV2, "orvCornerFast9InMaskScoreu8_v2", 9, true, true, true},
    {Form::F10, "orvCornerFast10u8", 10, false, false, false},
    {Form::F10Score, "orvCornerFast10Scoreu8", 10, true, false, true},
    {Form::F10Mask, "orvCornerFast10InMasku8", 10, false, true, false},
    {Form::F10MaskScore, "orvCornerFast10InMaskScoreu8", 10, true, true, true},
};

// The defaults give a plain call: border 3, no mask, no suppression, and a maximum larger than the
// corner counts of the small images here.
struct CallArgs {
    uint32_t barrier = 20, border = 3, max = 100000;
    const Mask* mask = nullptr;
    uint32_t nms = 0;
    uint32_t stride = 0;  // 0: the image's
};

// Three words for each corner that may be listed, one per image row and eight spare.
uint32_t tempWords(const Image& im, const CallArgs& a) { return 3 * a.max + im.h + 8; }

void invoke(const FormInfo& f, const Image& im, const CallArgs& a, Outputs& o, uint32_t* temp) {
    const uint8_t* p = im.data();
    // A stride of 0 in the arguments stands for the image's own.
    const uint32_t s = a.stride ? a.stride : im.stride;
    // A form with a mask and none given: a clear mask of the image's size.
    Mask clear;
    clear.w = im.w;
    clear.h = im.h;
    clear.bits.assign(size_t((im.w + 7) / 8) * im.h, 0);
    const Mask* m = a.mask ? a.mask : &clear;
    const uint8_t* mb = m->bits.data();
    const uint32_t mw = m->w, mh = m->h;
    // Each case passes the same arguments in the order of its entry. Forms without scores leave
    // o's score array alone, and forms without nms ignore temp, so callers may pass null for them.
    switch (f.form) {
        case Form::F9: orvCornerFast9u8(p, im.w, im.h, s, a.barrier, a.border, o.xyp(), a.max, &o.count); break;
        case Form::F9Score:
            orvCornerFast9Scoreu8(p, im.w, im.h, s, a.barrier, a.border, o.xyp(), o.sp(), a.max, &o.count);
            break;
        case Form::F9ScoreV2:
            orvCornerFast9Scoreu8_v2(p, im.w, im.h, s, a.barrier, a.border, o.xyp(), o.sp(), a.max, &o.count, a.nms, temp);
            break;
        case Form::F9Mask:
            orvCornerFast9InMasku8(p, im.w, im.h, s, a.barrier, a.border, o.xyp(), a.max, &o.count, mb, mw, mh);
            break;
        case Form::F9MaskScore:
            orvCornerFast9InMaskScoreu8(p, im.w, im.h, s, a.barrier, a.border, o.xyp(), o.sp(), a.max, &o.count, mb, mw,
                                        mh);
            break;
        case Form::F9MaskScoreV2:
            orvCornerFast9InMaskScoreu8_v2(p, im.w, im.h, s, a.barrier, a.border, o.xyp(), o.sp(), a.max, &o.count, mb,
                                           mw, mh, a.nms, temp);
            break;
        case Form::F10: orvCornerFast10u8(p, im.w, im.h, s, a.barrier, a.border, o.xyp(), a.max, &o.count); break;
        case Form::F10Score:
            orvCornerFast10Scoreu8(p, im.w, im.h, s, a.barrier, a.border, o.xyp(), o.sp(), a.max, &o.count, a.nms, temp);
            break;
        case Form::F10Mask:
            orvCornerFast10InMasku8(p, im.w, im.h, s, a.barrier, a.border, o.xyp(), a.max, &o.count, mb, mw, mh);
            break;
        case Form::F10MaskScore:
            orvCornerFast10InMaskScoreu8(p, im.w, im.h, s, a.barrier, a.border, o.xyp(), o.sp(), a.max, &o.count, mb, mw,
                                         mh, a.nms, temp);
            break;
    }
}

// Calls a form and reads its list back; fails on damaged guard slots.
::testing::AssertionResult run(const FormInfo& f, const Image& im, const CallArgs& a, std::vector<Corner>& got) {
    // Fresh buffers for each call, so a result left from an earlier call cannot pass for a new
    // one.
    Outputs o(a.max);
    std::vector<uint32_t> temp(tempWords(im, a));
    invoke(f, im, a, o, temp.data());
    if (o.count == 0xFFFFFFFF) return ::testing::AssertionFailure() << f.name << " wrote no count";
    return o.read(got, f.scores, a.max);
}

// What a form must give: the definition, its mask, its cap, suppressed when
// it suppresses.
std::vector<Corner> expected(const FormInfo& f, const Image& im, const CallArgs& a) {
    // The order matters: mask first, then the cap, then suppression. Suppression sees only the
    // corners that fitted into the list, so one cut off by the cap cannot remove a neighbour that
    // was kept.
    auto want = definition(im, a.barrier, a.border, f.n, f.mask ? a.mask : nullptr, a.max);
    if (f.nms && a.nms) want = suppressed(want);
    return f.scores ? want : withoutScores(want);
}

class FastTest : public orvt::PlatformTest {};

// ---- the entries on every path ----

TEST_F(FastTest, EveryFormOnEveryPathMatchesTheDefinition) {
    Rng rng(34001);
    struct Shape {
        uint32_t w, h;
    };
    // Wide enough for the vector path (scanned width 128 and more) and not;
    // heights on both sides of the single-pass limits (9 and 80 rows).
    const Shape shapes[] = {{140, 9}, {134, 10}, {200, 81}, {133, 40}, {300, 120}, {1030, 30}, {37, 7}, {16, 90}};
    std::vector<Image> images;
    std::vector<CallArgs> args;
    std::vector<Mask> masks;
    // args holds pointers to elements of masks. Without the reserve a growing vector would move
    // them and leave those pointers dangling.
    masks.reserve(std::size(shapes));
    for (const Shape& s : shapes) {
        const uint32_t stride = rng.range(0, 1) ? s.w : s.w + uint32_t(rng.range(1, 140));
        Image im = makeImage(s.w, s.h, stride, uint32_t(rng.range(0, 9)));
        paintScene(im, rng);
        CallArgs a;
        a.barrier = uint32_t(rng.range(1, 40));
        // The limit (min - 1) / 2 keeps at least one row and column to scan: the 37 x 7 image
        // allows a border of 3, and 3 + 1 + 3 rows are just enough.
        a.border = std::min<uint32_t>(uint32_t(rng.range(0, 5)), (std::min(s.w, s.h) - 1) / 2);
        a.nms = 1;
        masks.push_back(randomMask(rng, s.w, s.h, 20));
        a.mask = &masks.back();
        images.push_back(std::move(im));
        args.push_back(a);
    }
    // Indexed by image, then by form. The slow definition runs once here, and each target and pool
    // path is compared with the same lists.
    std::vector<std::vector<std::vector<Corner>>> want(images.size());
    for (size_t i = 0; i < images.size(); ++i)
        for (const FormInfo& f : kForms) want[i].push_back(expected(f, images[i], args[i]));
    orvt::forEachTarget([&](const char* target) {
        orvt::forEachPath([&](const orvt::PathConfig& path) {
            for (size_t i = 0; i < images.size(); ++i)
                for (size_t k = 0; k < std::size(kForms); ++k) {
                    std::vector<Corner> got;
                    ASSERT_TRUE(run(kForms[k], images[i], args[i], got))
                        << target << " " << path.name << " " << kForms[k].name;
                    ASSERT_TRUE(sameList(want[i][k], got)) << target << " " << path.name << " " << kForms[k].name
                                                           << " " << images[i].w << "x" << images[i].h;
                }
        });
    });
}

TEST_F(FastTest, FailuresAfterTheStandardPathsKeepTheList) {
    Rng rng(34002);
    Image im = makeImage(260, 100, 300, 3);
    paintScene(im, rng);
    CallArgs a;
    for (const auto& p : orvt::pathsWithFailures({orvt::kScratchRefused, orvt::kSecondSubmissionRefused})) {
        // None of these three forms takes a temporary buffer, which is why invoke() gets null
        // below.
        for (const FormInfo& f : {kForms[0], kForms[6], kForms[1]}) {
            p.apply();
            std::vector<Corner> got;
            Outputs o(a.max);
            invoke(f, im, a, o, nullptr);
            // The failure is lifted before the checks, so the comparison and the next form start
            // on a working platform.
            platform_reset();
            if (p.id == orvt::kScratchRefused) {
                // The heap refuses every block: no corners, the count set to 0
                // by the plain detectors, left alone by the others.
                EXPECT_EQ(o.count, f.form == Form::F9Score ? 0xFFFFFFFFu : 0u) << p.name << " " << f.name;
                continue;
            }
            ASSERT_TRUE(o.read(got, f.scores, a.max));
            EXPECT_TRUE(sameList(expected(f, im, a), got)) << p.name << " " << f.name;
        }
    }
}

// ---- kernels ----

// The row kernels against their C form on every target: rows against
// inaccessible pages on both sides (the last circle row at the end of the
// mapping, the first at its start), every width class and border.
TEST_F(FastTest, RowKernelsMatchTheirCFormOnEveryTarget) {
    Rng rng(34003);
    std::vector<uint32_t> widths;
    for (uint32_t w = 7; w <= 300; w += uint32_t(rng.range(1, 9))) widths.push_back(w);
    // A second set of widths sits around multiples of 128 plus 6. With border 3 the scanned width
    // is w - 6, so these fall just below, on and just above whole vectors.
    for (uint32_t m = 128; m <= 2176; m += 128)
        for (int d = -2; d <= 3; ++d) widths.push_back(m + 6 + d);
    orvt::forEachTarget([&](const char* target) {
        for (uint32_t w : widths)
            for (auto side : {orvt::EdgePlane::kEndAtPage, orvt::EdgePlane::kStartAtPage}) {
                // The upper limit leaves at least one column between the two borders, also for the
                // narrowest row of 7.
                const uint32_t b = std::min<uint32_t>(uint32_t(rng.range(3, 140)), (w - 1) / 2);
                // When either draw is 0 the rows are packed without padding, so both kinds of
                // stride occur.
                const uint32_t stride = w + uint32_t(rng.range(0, 3)) * uint32_t(rng.range(0, 50));
                orvt::EdgePlane plane(w, 7, stride, side);
                for (uint32_t y = 0; y < 7; ++y) {
                    // Half the rows near a level, so corners and non-corners
                    // at every threshold appear.
                    for (uint32_t x = 0; x < w; ++x)
                        plane.row(y)[x] = uint8_t(y == 3 && x % 3 ? 128 + rng.range(-6, 6) : rng.u32());
                }
                // The pretest: columns [lo, hi) of the row, whole groups of 8.
                if (w >= 16) {
                    // The range is drawn freely inside the columns whose circle fits. In narrow
                    // rows lo can pass hi (width 16 allows lo 12 and hi 8), and both forms must
                    // treat that as empty.
                    const uint32_t nCols = w & ~7u, lo = 3 + uint32_t(rng.range(0, 9));
                    const uint32_t hi = std::min(nCols, w - 3) - uint32_t(rng.range(0, 5));
                    // Values above 255 are drawn on purpose: the kernels take the barrier as it
                    // is, and the definition below uses its low eight bits.
                    const uint32_t bar = uint32_t(rng.range(0, 300));
                    // The eight spare bytes are compared along with the rest, so a write past the
                    // last group shows up as a difference.
                    std::vector<uint8_t> want(nCols / 8 + 8, 0xEE), got(nCols / 8 + 8, 0xEE);
                    orv::fastCoarseRangeC(plane.row(3), nCols, stride, bar, want.data(), lo, hi);
                    orv::fastCoarseRange(plane.row(3), nCols, stride, bar, got.data(), lo, hi);
                    ASSERT_EQ(want, got) << target << " pretest width " << w;
                    // The segment test's bits and strengths against the
                    // per-pixel definitions, the range ends included.
                    for (int n : {9, 10}) {
                        std::vector<uint8_t> bits(nCols / 8 + 8, 0xEE), st(nCols, 0);
                        orv::fastCornerBits(plane.row(3), nCols, stride, bar, bits.data(), lo, hi, n, st.data());
                        for (uint32_t x = 0; x < nCols; ++x) {
                            const uint8_t* p = plane.row(3) + x;
                            // Outside lo .. hi the bit must be clear, even where the pixel would
                            // be a corner. The range test comes first, so the circle is not read
                            // for columns too close to the row's ends.
                            const bool corner = x >= lo && x < hi && orv::fastIsCorner(p, stride, bar & 255, n);
                            ASSERT_EQ(bool(bits[x / 8] >> (x % 8) & 1), corner) << target << " n " << n << " x " << x;
                            if (corner) {
                                ASSERT_EQ(st[x], orv::fastStrength(p, stride, n)) << target << " x " << x;
                            }
                        }
                    }
                }
                const uint32_t groups = orv::fastVectorGroups(w, b);
                const uint32_t barrier = uint32_t(rng.range(0, 300));
                // Both forms get the row already moved to the start of the vector columns, while w
                // still gives the full width.
                const uint8_t* row = plane.row(3) + orv::fastVectorColStart(b);
                for (int n : {9, 10}) {
                    std::vector<uint8_t> want(groups * 128 + 64, 0xEE), got(groups * 128 + 64, 0xEE);
                    orv::fastDetectRowC(row, w, stride, barrier, want.data(), b, n);
                    (n == 9 ? fast9_detect : fast10_detect)(row, w, stride, barrier, got.data(), b);
                    ASSERT_EQ(want, got) << target << " FAST-" << n << " width " << w << " b " << b;
                    // The C form sets the bit of every tested corner and no other.
                    for (uint32_t x = 3; x + 3 < w; ++x) {
                        // Position i in the scan lies in group i / 1024, byte i % 128, bit i / 128
                        // % 8: i = 300 is byte 44, bit 2. For columns left of the start the
                        // subtraction wraps, but tested is false there and the index goes unused.
                        const uint32_t i = x - orv::fastVectorColStart(b) - 3;
                        const bool tested = x >= b && x + b < w && x >= orv::fastVectorColStart(b) + 3;
                        const bool bit = tested && (want[(i / 1024) * 128 + i % 128] >> (i / 128 % 8) & 1);
                        Image im = makeImage(w, 7, stride);
                        if (!tested) continue;
                        // Copies six full strides and then just w bytes, because the last row may
                        // end right at an inaccessible page and its padding cannot be read.
                        std::memcpy(im.buf.data(), plane.row(0), size_t(stride) * 6 + w);
                        ASSERT_EQ(bit, strengthOf(im, x, 3, n) > int(barrier & 255)) << "x " << x;
                        break;  // one pixel per row is enough for the definition
                    }
                }
            }
    });
}

TEST_F(FastTest, CoordinatesAndSort) {
    std::vector<uint32_t> mask(64, 0);
    mask[0] = 1u | 1u << 1 | 1u << 8;  // p 0, 1, 8: x 0, 128, 1
    mask[33] = 1u << 2;                // p 1058: group 1, r 2, q 4: 1024 + 256 + 4
    uint16_t xs[8];
    // Each group of 128 mask bytes covers 1024 columns: the byte gives the column within a vector,
    // the bit the vector. The border 3 is added to each, so word 33, bit 2 becomes 1284 + 3 =
    // 1287.
    ASSERT_EQ(fast9_coord(mask.data(), 64, 3, xs), 4u);
    EXPECT_EQ(std::vector<uint16_t>(xs, xs + 4), (std::vector<uint16_t>{3, 131, 4, 1287}));
    // The coordinates come out in mask order, where 131 stands before 4, and sorting restores the
    // column order that the corner lists need.
    fast_sortRowX(xs, 4);
    EXPECT_EQ(std::vector<uint16_t>(xs, xs + 4), (std::vector<uint16_t>{3, 4, 131, 1287}));
    uint16_t one = 9;
    fast_sortRowX(&one, 1);
    EXPECT_EQ(one, 9);
}

// A block of rows with a crafted centre at (cx, 3): circle pixels given by
// `ring` (16 values), the rest `fill`.
Image craftedCorner(uint32_t w, uint8_t centre, const std::vector<int>& ring, uint8_t fill) {
    static const int dx[16] = {0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1};
    static const int dy[16] = {-3, -3, -2, -1, 0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3};
    Image im = makeImage(w, 7);
    std::fill(im.buf.begin(), im.buf.end(), fill);
    im.at(w / 2, 3) = centre;
    // The ring is written after the fill and the centre. For all 16 pixels to lie inside, w / 2
    // must be at least 3 and at most w - 4.
    for (int k = 0; k < 16; ++k) im.at(w / 2 + dx[k], 3 + dy[k]) = uint8_t(ring[k]);
    return im;
}

TEST_F(FastTest, SegmentTestAndStrengthCases) {
    const uint8_t c = 100;
    // The run starts at circle position 5, with the rest equal to the centre. A run of 9 covers 5
    // to 13, and one of 16 wraps round and fills the circle.
    const auto ringWith = [&](int run, int v) {
        std::vector<int> r(16, c);
        for (int k = 0; k < run; ++k) r[(5 + k) % 16] = v;
        return r;
    };
    struct Case {
        std::vector<int> ring;
        uint32_t barrier;
        bool fast9, fast10;
        int strength9;
    };
    std::vector<int> allUp(16, c + 30), oneLow = allUp, oneHigh = allUp;
    // One pixel differs from the uniform ring. The other 15 still hold arcs of 9 and of 10 with a
    // margin of 30, so neither a lower nor a higher single value may change the result.
    oneLow[4] = c + 29;
    oneHigh[4] = c + 90;
    // Each barrier is chosen next to a strength: 89 and 90 around a dark arc of 90, or 29 below a
    // ring of 30, so a test that used >= in place of > would fail.
    const Case cases[] = {
        {ringWith(8, 200), 20, false, false, 0},  // 8 contiguous bright: no corner
        {ringWith(9, 200), 20, true, false, 100},
        {ringWith(10, 200), 20, true, true, 100},
        {ringWith(9, 10), 89, true, false, 90},   // dark, strength 90 > 89
        {ringWith(9, 10), 90, false, false, 90},
        {allUp, 29, true, true, 30},              // all circle pixels c + 30: strength 30
        {oneHigh, 29, true, true, 30},
        {oneLow, 29, true, true, 30},             // an arc of 9 avoids the lower one
        {ringWith(16, 255), 255, false, false, 155},
        {ringWith(9, 101), 256, true, false, 1},  // 256 acts as 0
    };
    for (const Case& k : cases) {
        Image im = craftedCorner(40, c, k.ring, c);
        const uint32_t x = 20;
        EXPECT_EQ(strengthOf(im, x, 3, 9), k.strength9);
        EXPECT_EQ(orv::fastIsCorner(&im.at(x, 3), im.stride, int(k.barrier & 255), 9), k.fast9);
        EXPECT_EQ(orv::fastIsCorner(&im.at(x, 3), im.stride, int(k.barrier & 255), 10), k.fast10);
        EXPECT_EQ(orv::fastStrength(&im.at(x, 3), im.stride, 9), k.strength9);
        // The scored entry reports it with strength - 1.
        Outputs o(16);
        // The stride 0 passed here stands for the width, which equals this image's stride.
        orvCornerFast9Scoreu8(im.data(), im.w, im.h, 0, k.barrier, 3, o.xyp(), o.sp(), 16, &o.count);
        std::vector<Corner> got;
        ASSERT_TRUE(o.read(got, true, 16));
        EXPECT_TRUE(sameList(definition(im, k.barrier, 3, 9), got));
        // Ring pixels can be corners themselves, so the whole list is compared with the definition
        // above, and this search then asks for the crafted centre alone.
        const bool listed = std::any_of(got.begin(), got.end(), [&](const Corner& q) {
            return q.x == x && q.y == 3 && q.score == uint32_t(k.strength9 - 1);
        });
        EXPECT_EQ(listed, k.fast9);
    }
}

// The scalar kernels against the definition on random rows.
TEST_F(FastTest, ScalarKernels) {
    Rng rng(34004);
    for (int iter = 0; iter < 40; ++iter) {
        // Rounded down to a multiple of 8, since the pretest fills its result in whole bytes of
        // eight columns.
        const uint32_t w = uint32_t(rng.range(16, 200)) & ~7u;
        Image im = makeImage(w, 7);
        for (auto& v : im.buf) v = uint8_t(rng.range(0, 1) ? 120 + rng.range(-4, 4) : rng.u32());
        const uint32_t barrier = uint32_t(rng.range(0, 60));
        const int t = int(barrier);
        const uint8_t* row = &im.at(0, 3);
        // Pretest of the interior columns: never removes a corner.
        std::vector<uint8_t> coarse(w / 8 + 4, 0);
        // The call starts at column 8, so bit j of the result belongs to column 8 + j. At width 16
        // no columns are left and the loop below does not run.
        fast9_detect_coarse(row + 8, w - 16, im.stride, barrier, coarse.data());
        for (uint32_t x = 8; x + 8 < w; ++x) {
            const bool cand = coarse[(x - 8) / 8] >> ((x - 8) % 8) & 1;
            if (strengthOf(im, x, 3, 9) > t) {
                EXPECT_TRUE(cand) << x;
            }
            // Beyond keeping all true corners, the pretest must also agree with its own per-pixel
            // definition, so a kernel that simply passes more candidates fails.
            EXPECT_EQ(cand, orv::fastCoarsePixel(row + x, im.stride, t));
        }
        // The boundary pretest: only border .. w - border - 1.
        const uint32_t border = uint32_t(rng.range(3, 8));
        std::vector<uint8_t> bnd(w / 8 + 2, 0xEE);
        fast9_detect_coarse_boundary(row, w, im.stride, barrier, bnd.data(), border);
        // The kernel's first output byte is the one holding the column `border`, so indexes are
        // taken relative to border / 8. The loop runs to the end of the last byte to see that bits
        // past the right border are clear.
        for (uint32_t x = 8 * (border / 8); x <= (w - border - 1) / 8 * 8 + 7; ++x) {
            const bool bit = bnd[x / 8 - border / 8] >> (x % 8) & 1;
            const bool inside = x >= border && x + border < w;
            EXPECT_EQ(bit, inside && orv::fastCoarsePixel(row + x, im.stride, t)) << x;
        }
        // Fine kernels: records of the corners among all-ones candidates of
        // the interior, in column order, with the strength.
        std::vector<uint32_t> bits((w + 31) / 32, 0);
        // Bit x % 32 of word x / 32, lowest bit first. Columns within 3 of an end stay clear
        // because their circles would leave the row.
        for (uint32_t x = 3; x + 3 < w; ++x) bits[x / 32] |= 1u << (x % 32);
        for (int form = 0; form < 3; ++form) {
            const int n = form == 1 ? 10 : 9;
            // The kernel may be offered 40 records at any point of the list, so the buffer has 40
            // more than the row has columns.
            std::vector<fastCornerRec> recs(w + 40);
            auto fn = form == 0 ? fast9_detect_fine_v5 : form == 1 ? fast10_detect_fine_v5 : fast9_detect_fine;
            uint32_t total = 0, offset = 0;
            while (offset < w) {
                // The kernel can stop early when its room runs low, and the loop resumes where it
                // stopped. 7 + offset is the x given to its first column, so the records count on
                // across calls; the 7 and the row 5 show that both are taken from the arguments.
                const fastFineResult r = fn(row + offset, w - offset, im.stride, barrier, bits.data() + offset / 32,
                                            recs.data() + total, 40, 7 + offset, 5);
                // Progress in whole words keeps bits + offset / 32 in step with row + offset on
                // the next call.
                EXPECT_EQ(r.numCols % 32, 0u);
                // With room 40 a word is begun with at most 6 records written and adds at most 32,
                // so 38 is the most that can be reached.
                EXPECT_LE(r.numRecords, 40u - 33u + 32u);
                total += r.numRecords;
                offset += r.numCols;
            }
            uint32_t k = 0;
            for (uint32_t x = 3; x + 3 < w; ++x) {
                const int s = strengthOf(im, x, 3, n);
                if (s <= t) continue;
                // Fatal, so that recs[k] below is not compared beyond the records the kernel
                // wrote.
                ASSERT_LT(k, total);
                EXPECT_EQ(recs[k].x, 7 + x);
                EXPECT_EQ(recs[k].y, 5);
                EXPECT_EQ(recs[k].strength, s);
                ++k;
            }
            EXPECT_EQ(k, total);
        }
        // The diagonal refine keeps every corner of the candidates.
        std::vector<uint32_t> refined = bits;
        fast9_detect_coarse_refine(row, w, im.stride, barrier, refined.data());
        for (uint32_t x = 3; x + 3 < w; ++x) {
            if (strengthOf(im, x, 3, 9) > t) {
                EXPECT_TRUE(refined[x / 32] >> (x % 32) & 1) << x;
            }
            // The refinement works in place and may clear candidates but not add any.
            if (refined[x / 32] >> (x % 32) & 1) {
                EXPECT_TRUE(bits[x / 32] >> (x % 32) & 1);
            }
        }
    }
}

TEST_F(FastTest, FineKernelRoomRule) {
    // Every column a candidate: the kernel stops before a non-zero word once
    // room - 33 records are written, and so never passes the room.
    Rng rng(34012);
    Image im = makeImage(400, 7);
    for (auto& v : im.buf) v = uint8_t(rng.range(0, 1) ? 100 : rng.u32());
    // 13 words hold 416 bits, enough for the 400 columns. The candidates again leave out 3 columns
    // at each end.
    std::vector<uint32_t> bits(13, 0);
    for (uint32_t x = 3; x < 397; ++x) bits[x / 32] |= 1u << (x % 32);
    // With room 33 the rule stops before the first word and nothing is written. With 35 the kernel
    // stops once two records exist, so the first word that holds corners is often the last one
    // read.
    for (uint32_t room : {33u, 35u, 40u, 60u, 100u}) {
        std::vector<fastCornerRec> recs(room + 8);
        const fastFineResult r = fast9_detect_fine_v5(&im.at(0, 3), 400, im.stride, 0, bits.data(), recs.data(), room, 0, 3);
        uint32_t written = 0, words = 0;
        for (; words < 13; ++words) {
            // Models the rule one word at a time. The check stands before the word, so a word that
            // has been begun is finished, and 32 further records still fit.
            if (written + 33 >= room) break;
            for (uint32_t j = 0; j < 32; ++j) {
                const uint32_t x = 32 * words + j;
                if (x >= 3 && x < 397 && strengthOf(im, x, 3, 9) > 0) ++written;
            }
        }
        EXPECT_EQ(r.numRecords, written) << room;
        EXPECT_EQ(r.numCols, 32 * words) << room;
        EXPECT_LE(r.numRecords, room);
    }
}

TEST_F(FastTest, MaskKernel) {
    std::vector<uint8_t> maskRow = {0x80, 0x01, 0xFF, 0x00, 0x5A, 0x00, 0x00, 0x81};
    for (int s : {0, 1, -1}) {
        std::vector<uint32_t> bits = {0xFFFFFFFFu};
        fast9_mask(bits.data(), 32, 0, maskRow.data(), s);
        for (uint32_t x = 0; x < 32; ++x) {
            // For s = 1 two columns share a mask bit (x = 5 reads bit 2); for s = -1 every second
            // mask bit is read (x = 5 reads bit 10). The last column then needs bit 62, which is
            // why the row has 8 bytes.
            const uint32_t mx = s >= 0 ? x >> s : x << -s;
            // The mask counts from the highest bit of each byte and the candidate word from its
            // lowest, so the kernel has to reverse the order as well as clear the bits.
            const bool set = maskRow[mx / 8] >> (7 - mx % 8) & 1;
            EXPECT_EQ(bits[0] >> x & 1, set ? 0u : 1u) << s << " " << x;
        }
    }
}

TEST_F(FastTest, WmuKernelsWithoutCallers) {
    Rng rng(34005);
    Image im = makeImage(300, 7);
    for (auto& v : im.buf) v = uint8_t(rng.range(0, 1) ? 90 + rng.range(-3, 3) : rng.u32());
    const uint32_t barrier = 25;
    const uint8_t* row = &im.at(0, 3);
    // fast9_row_wmu: centres 3 .. 3 + (300 / 64 - 1) * 64 - 1.
    std::vector<uint32_t> xy(2 * 300 + 4, kCanary);
    // The list already holds one pair and count starts at 1, which makes the kernel prove that it
    // appends and does not overwrite.
    xy[0] = 77;
    xy[1] = 78;
    uint32_t count = 1;
    std::vector<uint8_t> scratch(300);
    fast9_row_wmu(row, im.stride, 300, xy.data(), &count, 64, barrier, scratch.data(), 3);
    std::vector<uint32_t> want = {77, 78};
    for (uint32_t x = 3; x < 3 + 3 * 64; ++x) {
        const int s = strengthOf(im, x, 3, 9);
        // The scratch row gets how far the strength exceeds the barrier, or 0: strength 40 with
        // barrier 25 leaves 15.
        EXPECT_EQ(scratch[x - 3], uint8_t(std::max(s - 25, 0)));
        if (s > 25) want.insert(want.end(), {x, 3});
    }
    ASSERT_EQ(count, want.size() / 2);
    EXPECT_EQ(std::vector<uint32_t>(xy.begin(), xy.begin() + want.size()), want);
    EXPECT_EQ(xy[want.size()], kCanary);
    // fast9_detect_coarse_wmu: pixels 16 .. 16 + 64 * 4 - 1 in one group.
    std::vector<uint8_t> edges(128, 0xFF), mask(64, 0xEE);
    edges[5] = 0xFE;  // drops pixel 16 + 5 of vector 0
    fast9_detect_coarse_wmu(row, 4, im.stride, barrier, mask.data(), 16, edges.data());
    for (uint32_t v = 0; v < 4; ++v)
        for (uint32_t q = 0; q < 64; ++q) {
            // Byte q holds lane q and bit v the vector, so the column is 16 + 64 * v + q. Clearing
            // the lowest bit of edges[5] therefore drops column 21 alone.
            const bool bit = mask[q] >> v & 1;
            const bool want = !(v == 0 && q == 5) && orv::fastCoarsePixel(row + 16 + 64 * v + q, im.stride, 25);
            EXPECT_EQ(bit, want) << v << " " << q;
        }
    // fast9_detect_fine_wmu: every candidate of 64 lanes x 4 vectors.
    std::vector<uint32_t> cand(16, 0);
    for (uint32_t q = 0; q < 64; ++q)
        for (uint32_t v = 0; v < 4; ++v) {
            // Eight bits are set aside per lane and only the lower four used, one for each vector.
            const uint32_t p = 8 * q + v;
            cand[p / 32] |= 1u << (p % 32);
        }
    std::vector<uint16_t> xs(512);
    const uint32_t k = fast9_detect_fine_wmu(row, 16, im.stride, barrier, cand.data(), xs.data(), 8);
    std::vector<uint16_t> got(xs.begin(), xs.begin() + k), exp;
    // The expected order runs over lanes first and vectors second, so columns come as 8, 72, 136,
    // 200, 9 and so on. The kernel's list is compared unsorted.
    for (uint32_t q = 0; q < 64; ++q)
        for (uint32_t v = 0; v < 4; ++v)
            if (strengthOf(im, 8 + 64 * v + q, 3, 9) > 25) exp.push_back(uint16_t(8 + 64 * v + q));
    EXPECT_EQ(got, exp);
}

// ---- suppression ----

TEST_F(FastTest, SuppressionCases) {
    struct Case {
        std::vector<Corner> in, out;
    };
    // In the fifth list (4, 2) loses to its diagonal neighbour (3, 3), and (10, 3) with score 0
    // loses to both (9, 2) and (9, 4). Those two stay, being two rows apart and so not neighbours.
    const Case cases[] = {
        {{{10, 5, 5}, {11, 5, 7}}, {{11, 5, 7}}},                // horizontal neighbours: the higher
        {{{10, 5, 6}, {11, 5, 6}}, {}},                          // equal: neither
        {{{10, 5, 9}, {11, 6, 4}}, {{10, 5, 9}}},                // diagonal, lower: survives
        {{{10, 5, 3}}, {{10, 5, 3}}},                            // isolated
        {{{4, 2, 1}, {9, 2, 1}, {3, 3, 2}, {10, 3, 0}, {9, 4, 5}}, {{9, 2, 1}, {3, 3, 2}, {9, 4, 5}}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> xy, sc;
        for (const Corner& k : c.in) xy.insert(xy.end(), {k.x, k.y}), sc.push_back(k.score);
        std::vector<uint32_t> rowStart(16, kCanary), oxy(2 * c.in.size() + 2, kCanary), osc(c.in.size() + 1, kCanary);
        // Preset to a wrong number, so that the empty list also has to write its count of 0.
        uint32_t count = 99;
        fast_nonmax_suppression_list(xy.data(), sc.data(), uint32_t(c.in.size()), rowStart.data(), oxy.data(),
                                     osc.data(), &count);
        std::vector<Corner> got;
        for (uint32_t i = 0; i < count; ++i) got.push_back({oxy[2 * i], oxy[2 * i + 1], osc[i]});
        EXPECT_TRUE(sameList(c.out, got));
        EXPECT_TRUE(sameList(suppressed(c.in), got));
        // The record form agrees.
        std::vector<fastCornerRec> recs;
        // Records carry the strength, which is the score plus 1. Both forms add the same amount to
        // each corner, so the comparisons between neighbours come out alike.
        for (const Corner& k : c.in) recs.push_back({uint16_t(k.x), uint16_t(k.y), uint8_t(k.score + 1), 0});
        uint32_t n = 99;
        fastCornerRec* kept = nonmax_suppression(recs.data(), uint32_t(recs.size()), &n);
        ASSERT_TRUE(kept);
        std::vector<uint32_t> keptX;
        for (uint32_t i = 0; i < n; ++i) keptX.push_back(kept[i].x);
        // The returned list is a block of its own that the caller releases, through the wrapped
        // heap's free.
        __wrap_free(kept);
        std::vector<uint32_t> wantX;
        for (const Corner& k : c.out) wantX.push_back(k.x);
        EXPECT_EQ(keptX, wantX);
    }
}

TEST_F(FastTest, SuppressionOfDenseListsMatchesTheDefinition) {
    Rng rng(34006);
    for (int iter = 0; iter < 30; ++iter) {
        Image im = makeImage(uint32_t(rng.range(20, 90)), uint32_t(rng.range(8, 90)));
        // Grain of 30 makes corners stand close together, which gives suppression many neighbours
        // and ties to decide.
        paintScene(im, rng, 30);
        CallArgs a;
        a.barrier = uint32_t(rng.range(1, 30));
        a.nms = 1;
        a.max = rng.range(0, 3) ? 100000 : uint32_t(rng.range(0, 40));  // suppression of a truncated list too
        // These are the two forms that suppress and take no mask.
        for (const FormInfo& f : {kForms[2], kForms[7]}) {
            std::vector<Corner> got;
            ASSERT_TRUE(run(f, im, a, got));
            ASSERT_TRUE(sameList(expected(f, im, a), got)) << f.name;
        }
    }
}

// ---- edge cases of the interface ----

TEST_F(FastTest, BordersBarriersAndSizes) {
    Rng rng(34007);
    Image im = makeImage(150, 30);
    paintScene(im, rng, 20);
    for (const FormInfo& f : kForms) {
        CallArgs a;
        a.barrier = 10;
        std::vector<Corner> b3, got;
        a.border = 3;
        ASSERT_TRUE(run(f, im, a, b3));
        for (uint32_t border : {0u, 1u, 2u}) {
            a.border = border;
            ASSERT_TRUE(run(f, im, a, got));
            EXPECT_TRUE(sameList(b3, got)) << f.name << " border " << border;
        }
        a.border = 3;
        // The first run uses 256 and the second 0. Both lists must match, because just the low
        // eight bits of the barrier count.
        a.barrier = 256;
        std::vector<Corner> b0;
        ASSERT_TRUE(run(f, im, a, got));
        a.barrier = 0;
        ASSERT_TRUE(run(f, im, a, b0));
        EXPECT_TRUE(sameList(b0, got)) << f.name;
        EXPECT_TRUE(sameList(expected(f, im, a), b0)) << f.name;
        // Maximum 0, 1 and exactly the number of corners.
        for (uint32_t max : {0u, 1u, uint32_t(b0.size()), uint32_t(b0.size()) - 1}) {
            // A maximum equal to the number of corners must give the whole list, and one less must
            // drop the last corner, so an error of one in the capacity check shows on either side.
            a.max = max;
            ASSERT_TRUE(run(f, im, a, got));
            EXPECT_TRUE(sameList(expected(f, im, a), got)) << f.name << " max " << max;
        }
    }
    // A flat image: no corners on any path.
    Image flat = makeImage(200, 20);
    std::fill(flat.buf.begin(), flat.buf.end(), 77);
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        for (const FormInfo& f : kForms) {
            std::vector<Corner> got;
            CallArgs a;
            // The lowest threshold there is: even so a strength of 0 does not exceed it, and a
            // flat image gives nothing.
            a.barrier = 0;
            ASSERT_TRUE(run(f, flat, a, got));
            EXPECT_TRUE(got.empty()) << path.name << " " << f.name;
        }
    });
    // Images of 7 rows and columns (the smallest for b = 3) up to 1-6: the
    // smallest accepted height 2b + 1 scans one row.
    for (uint32_t w = 1; w <= 9; ++w)
        for (uint32_t h = 1; h <= 9; ++h) {
            Image small = makeImage(w, h);
            paintScene(small, rng, 60);
            for (const FormInfo& f : kForms) {
                orvt::LogCapture log;
                Outputs o(64);
                CallArgs a;
                a.barrier = 5;
                // The temporary vector lives until the end of this whole statement, so its pointer
                // stays valid during the call.
                invoke(f, small, a, o, std::vector<uint32_t>(tempWords(small, a)).data());
                // Border 3 needs 3 + 1 + 3 = 7 rows and columns. Anything smaller must log an
                // assert and leave the count unwritten.
                const bool accepted = w >= 7 && h >= 7;
                EXPECT_EQ(log.has("Assert failure encountered"), !accepted) << f.name << " " << w << "x" << h;
                if (!accepted) {
                    EXPECT_EQ(o.count, 0xFFFFFFFFu);
                    continue;
                }
                std::vector<Corner> got;
                ASSERT_TRUE(o.read(got, f.scores, 64));
                EXPECT_TRUE(sameList(expected(f, small, a), got)) << f.name << " " << w << "x" << h;
            }
        }
}

TEST_F(FastTest, VectorPathFromAScannedWidthOf128) {
    Rng rng(34008);
    // With border 3 the widths 133 and 134 scan 127 and 128 columns, one on each side of the
    // vector limit. 1028, 1030 and 1033 do the same around 1024 scanned columns.
    for (uint32_t w : {133u, 134u, 140u, 1028u, 1030u, 1033u}) {
        for (uint32_t border : {3u, 4u, 131u}) {
            // Skips pairs that leave at most one column to scan, so border 131 is tried with the
            // widths above 1000 alone.
            if (w <= 2 * border + 1) continue;
            Image im = makeImage(w, 300);
            paintScene(im, rng, 25);
            for (const FormInfo& f : {kForms[0], kForms[6]}) {
                orvt::LogCapture log;
                CallArgs a;
                a.barrier = 12;
                a.border = border;
                std::vector<Corner> got;
                ASSERT_TRUE(run(f, im, a, got));
                EXPECT_TRUE(sameList(expected(f, im, a), got)) << w << " " << border;
                const bool vector = w - 2 * border >= 128;
                if (f.n == 9) {
                    EXPECT_EQ(log.has("orvCornerFast9u8 using WMU implementation: width = " + std::to_string(w), 2),
                              vector)
                        << w << " " << border;
                }
                // The lock count shows which path ran, also for the FAST-10 form, whose log is not
                // checked. The reset below brings the count back to zero for the next pair.
                EXPECT_EQ(orvt::counts().locks > 0, vector) << w << " " << border;
                platform_reset();
            }
        }
    }
}

TEST_F(FastTest, LockFailuresWarnAndKeepEveryCorner) {
    Rng rng(34009);
    Image im = makeImage(400, 60);
    paintScene(im, rng);
    // One height within the single-pass limit of 9 rows and one above it, because the expected
    // warning depends on it.
    for (uint32_t h : {8u, 60u}) {
        Image part = makeImage(400, h);
        // Both images are 400 wide without padding, so the first bytes of im are exactly its first
        // h rows.
        std::memcpy(part.buf.data(), im.buf.data(), part.buf.size());
        for (const FormInfo& f : {kForms[0], kForms[6]}) {
            platform_fail_lock_modes(4);  // 128-byte locks refused
            orvt::LogCapture log;
            CallArgs a;
            std::vector<Corner> got;
            ASSERT_TRUE(run(f, part, a, got));
            EXPECT_TRUE(sameList(expected(f, part, a), got));
            // The FAST-9 form warns under its own name at both heights. The FAST-10 form does so
            // for the low image and gives the general text for the high one.
            const char* warning = h <= 9 || f.n == 9 ? (f.n == 9 ? "orvCornerFast9u8: WMU could not be locked"
                                                                 : "orvCornerFast10u8: WMU could not be locked")
                                                     : "Warning - WMU could not be locked.";
            EXPECT_TRUE(log.has(warning, 3)) << log.dump();
            platform_reset();
        }
    }
}

TEST_F(FastTest, Masks) {
    Rng rng(34010);
    Image im = makeImage(96, 64);
    paintScene(im, rng, 25);
    for (const FormInfo& f : kForms) {
        if (!f.mask) continue;
        CallArgs a;
        a.barrier = 8;
        std::vector<Corner> plain, got;
        // The list without a mask, taken from the scored form of the same arc length. nms is 0 at
        // this point, so nothing is suppressed.
        ASSERT_TRUE(run(kForms[f.n == 9 ? 1 : 7], im, a, plain));
        // Full density sets each bit and so excludes the whole image; zero density excludes
        // nothing and must give the list of the unmasked form.
        Mask all = randomMask(rng, 96, 64, 100), none = randomMask(rng, 96, 64, 0);
        a.mask = &all;
        ASSERT_TRUE(run(f, im, a, got));
        EXPECT_TRUE(got.empty()) << f.name;
        a.mask = &none;
        ASSERT_TRUE(run(f, im, a, got));
        EXPECT_TRUE(sameList(f.scores ? plain : withoutScores(plain), got)) << f.name;
        // Every scale, a half-size mask with one bit set among them.
        for (int s : {0, 1, 2, 3, -1, -2, -3}) {
            // The sizes run from 12 x 8 (s = 3) to 768 x 512 (s = -3), and both sides of the image
            // divide evenly by 8.
            const uint32_t mw = s >= 0 ? 96 >> s : 96 << -s, mh = s >= 0 ? 64 >> s : 64 << -s;
            Mask m = randomMask(rng, mw, mh, 30);
            a.mask = &m;
            ASSERT_TRUE(run(f, im, a, got));
            EXPECT_TRUE(sameList(expected(f, im, a), got)) << f.name << " scale " << s;
        }
        Mask half = randomMask(rng, 48, 32, 0);
        if (!plain.empty()) {
            const Corner c = plain[plain.size() / 2];
            // A single bit of the half-size mask covers a 2 x 2 block of the image, so up to four
            // corners disappear, not just the chosen one.
            half.set(c.x / 2, c.y / 2);
            a.mask = &half;
            ASSERT_TRUE(run(f, im, a, got));
            for (const Corner& k : got) EXPECT_FALSE(k.x / 2 == c.x / 2 && k.y / 2 == c.y / 2);
            EXPECT_TRUE(sameList(expected(f, im, a), got));
        }
        // A mask one column too narrow for any scale: no corners, no message.
        Mask narrow = randomMask(rng, 95, 64, 0);
        a.mask = &narrow;
        orvt::LogCapture log;
        Outputs o(a.max);
        std::vector<uint32_t> temp(tempWords(im, a));
        invoke(f, im, a, o, temp.data());
        // Some forms write a count of 0 for such a mask and others leave it alone; both are
        // accepted, as long as no corner is reported.
        EXPECT_TRUE(o.count == 0 || o.count == 0xFFFFFFFFu) << f.name;
        EXPECT_FALSE(log.has("Assert")) << f.name;
    }
}

TEST_F(FastTest, BadArgumentsWriteNothing) {
    Image im = makeImage(64, 32);
    std::vector<uint8_t> mask(8 * 32, 0);
    for (const FormInfo& f : kForms) {
        struct Bad {
            const char* what;
            std::function<void(Outputs&)> call;
        };
        uint32_t* nullTemp = nullptr;
        const uint8_t* p = im.data();
        // Builds a call that can run later for the current form. Barrier 5 and maximum 10 are
        // fixed, and the arguments vary the one thing that is wrong in each row.
        const auto withImage = [&](const uint8_t* img, uint32_t w, uint32_t h, uint32_t s, uint32_t border,
                                   const uint8_t* m, uint32_t mw, uint32_t mh, bool nullScores, uint32_t nms,
                                   uint32_t* temp) {
            // The parameters are copied, as they are gone by the time the call runs. f is held by
            // reference, which is valid because the calls run inside the same turn of the loop.
            return [=, &f](Outputs& o) {
                uint32_t* sc = nullScores ? nullptr : o.sp();
                switch (f.form) {
                    case Form::F9: orvCornerFast9u8(img, w, h, s, 5, border, o.xyp(), 10, &o.count); break;
                    case Form::F9Score: orvCornerFast9Scoreu8(img, w, h, s, 5, border, o.xyp(), sc, 10, &o.count); break;
                    case Form::F9ScoreV2:
                        orvCornerFast9Scoreu8_v2(img, w, h, s, 5, border, o.xyp(), sc, 10, &o.count, nms, temp);
                        break;
                    case Form::F9Mask: orvCornerFast9InMasku8(img, w, h, s, 5, border, o.xyp(), 10, &o.count, m, mw, mh); break;
                    case Form::F9MaskScore:
                        orvCornerFast9InMaskScoreu8(img, w, h, s, 5, border, o.xyp(), sc, 10, &o.count, m, mw, mh);
                        break;
                    case Form::F9MaskScoreV2:
                        orvCornerFast9InMaskScoreu8_v2(img, w, h, s, 5, border, o.xyp(), sc, 10, &o.count, m, mw, mh, nms,
                                                       temp);
                        break;
                    case Form::F10: orvCornerFast10u8(img, w, h, s, 5, border, o.xyp(), 10, &o.count); break;
                    case Form::F10Score:
                        orvCornerFast10Scoreu8(img, w, h, s, 5, border, o.xyp(), sc, 10, &o.count, nms, temp);
                        break;
                    case Form::F10Mask: orvCornerFast10InMasku8(img, w, h, s, 5, border, o.xyp(), 10, &o.count, m, mw, mh); break;
                    case Form::F10MaskScore:
                        orvCornerFast10InMaskScoreu8(img, w, h, s, 5, border, o.xyp(), sc, 10, &o.count, m, mw, mh, nms, temp);
                        break;
                }
            };
        };
        // Each row breaks one condition. Border 16 leaves no row of 32, and 40 leaves no column of
        // 64. Twice 0x80000000 wraps to 0 in 32 bits, so a check of the doubled border alone would
        // let that row pass.
        std::vector<Bad> bads = {
            {"null image", withImage(nullptr, 64, 32, 64, 3, mask.data(), 64, 32, false, 0, nullptr)},
            {"zero width", withImage(p, 0, 32, 64, 3, mask.data(), 64, 32, false, 0, nullptr)},
            {"zero height", withImage(p, 64, 0, 64, 3, mask.data(), 64, 32, false, 0, nullptr)},
            {"short stride", withImage(p, 64, 32, 63, 3, mask.data(), 64, 32, false, 0, nullptr)},
            {"height 2b", withImage(p, 64, 32, 64, 16, mask.data(), 64, 32, false, 0, nullptr)},
            {"width 2b", withImage(p, 64, 32, 0, 40, mask.data(), 64, 32, false, 0, nullptr)},
            {"huge border", withImage(p, 64, 32, 0, 0x80000000u, mask.data(), 64, 32, false, 0, nullptr)},
        };
        if (f.scores) bads.push_back({"null scores", withImage(p, 64, 32, 0, 3, mask.data(), 64, 32, true, 0, nullptr)});
        if (f.mask) bads.push_back({"null mask", withImage(p, 64, 32, 0, 3, nullptr, 64, 32, false, 0, nullptr)});
        if (f.mask && f.form != Form::F10Mask)
            bads.push_back({"zero mask width", withImage(p, 64, 32, 0, 3, mask.data(), 0, 32, false, 0, nullptr)});
        // A null temporary buffer counts as an error only with suppression on. The other rows pass
        // null with nms 0, so the buffer is not what they are refused for.
        if (f.nms) bads.push_back({"null tempBuf", withImage(p, 64, 32, 0, 3, mask.data(), 64, 32, false, 1, nullTemp)});
        for (const Bad& b : bads) {
            orvt::LogCapture log;
            Outputs o(10);
            b.call(o);
            EXPECT_TRUE(log.has(std::string("Assert failure encountered at line no. "), 2)) << f.name << " " << b.what;
            // The message has to name the entry that was called, not a helper shared between
            // several of them.
            EXPECT_TRUE(log.has(std::string("in: ") + f.name)) << f.name << " " << b.what << log.dump();
            EXPECT_TRUE(o.untouched()) << f.name << " " << b.what;
        }
    }
}

TEST_F(FastTest, TracesAndStagingFailure) {
    Image im = makeImage(61, 20, 70, 1);  // a pointer and stride not multiples of 8: staged
    {
        orvt::LogCapture log;
        Outputs o(10);
        // No suppression is asked for, so null is allowed as the temporary buffer. The two traces
        // checked below show that this entry runs through orvCornerFast9Scoreu8.
        orvCornerFast9Scoreu8_v2(im.data(), 61, 20, 70, 5, 3, o.xyp(), o.sp(), 10, &o.count, 0, nullptr);
        EXPECT_TRUE(log.has("orvCornerFast9Scoreu8_v2:maxnumcorners=10", 1)) << log.dump();
        EXPECT_TRUE(log.has("orvCornerFast9Scoreu8:maxnumcorners=10", 1)) << log.dump();
    }
    for (const FormInfo& f : kForms) {
        // The two forms skipped here are the _v2 ones. The traces above show the first of them
        // working through another entry, so a failure would not have to carry f.name.
        if (f.form == Form::F9ScoreV2 || f.form == Form::F9MaskScoreV2) continue;
        orvt::LogCapture log;
        Outputs o(10);
        CallArgs a;
        Rng mrng(1);
        Mask m = randomMask(mrng, 61, 20, 0);
        a.mask = &m;
        std::vector<uint32_t> temp(tempWords(im, a));
        platform_set_units(0);
        platform_heap_refuse_all(1);
        invoke(f, im, a, o, temp.data());
        // The heap is opened again before the log is examined, so only the call under test runs
        // into the refusal.
        platform_heap_refuse_all(0);
        EXPECT_TRUE(log.has("Remote heap allocation failure in fast_SrcBuf_Align", 4)) << log.dump();
        EXPECT_TRUE(log.has(std::string("Memory allocation failure in ") + f.name, 4)) << log.dump();
        platform_reset();
    }
}

#if ORVIK_HAVE_OPENCV
// cv::FAST(TYPE_9_16): the same corners in the same order with the same
// scores (response = strength - 1) for b = 3, barriers 1..255, with and
// without suppression.
TEST_F(FastTest, AgreesWithOpenCV) {
    Rng rng(34011);
    for (int iter = 0; iter < 24; ++iter) {
        const uint32_t w = uint32_t(rng.range(20, 700)), h = uint32_t(rng.range(20, 300));
        Image im = makeImage(w, h);
        paintScene(im, rng, int(rng.range(0, 30)));
        // Three of four rounds stay at barriers up to 40, where corners are plentiful, and each
        // fourth may go up to 255.
        const uint32_t barrier = uint32_t(rng.range(1, iter % 4 ? 40 : 255));
        // The matrix only wraps im's pixels, so both detectors read the same memory and im has to
        // outlive it.
        const cv::Mat mat(int(h), int(w), CV_8UC1, im.data(), im.stride);
        for (bool nms : {false, true}) {
            std::vector<cv::KeyPoint> kps;
            cv::FAST(mat, kps, int(barrier), nms, cv::FastFeatureDetector::TYPE_9_16);
            std::vector<Corner> want;
            // Without suppression cv::FAST computes no score (response 0).
            for (const auto& k : kps) want.push_back({uint32_t(k.pt.x), uint32_t(k.pt.y), uint32_t(k.response)});
            // Sorted by row and then column, the order in which the library writes its list.
            std::sort(want.begin(), want.end(), [](const Corner& a, const Corner& b) {
                return a.y != b.y ? a.y < b.y : a.x < b.x;
            });
            CallArgs a;
            a.barrier = barrier;
            a.nms = nms;
            std::vector<Corner> got;
            // The same entry serves both rounds and nms switches its suppression on or off, so a
            // difference between them comes from that step.
            ASSERT_TRUE(run(kForms[2], im, a, got));
            if (!nms) {
                // Positions, and the scores against the definition.
                ASSERT_TRUE(sameList(want, withoutScores(got))) << w << "x" << h << " t " << barrier;
                ASSERT_TRUE(sameList(definition(im, barrier, 3, 9), got));
                // The form without scores is compared too; its list carries zeros, just as the
                // unsuppressed OpenCV list does.
                ASSERT_TRUE(run(kForms[0], im, a, got));
                ASSERT_TRUE(sameList(want, got));
            } else {
                ASSERT_TRUE(sameList(want, got)) << w << "x" << h << " t " << barrier << " nms";
            }
        }
    }
}
#endif

}  // namespace
