// Harris corners: the integer detectors on every platform path and Highway
// target against an independent definition of the response and the 5x5
// maximum rule, guard slots around every list; the row kernels against
// their C forms with rows against inaccessible pages and the values the
// definition fixes; the score map against its formula from the filter
// family's Sobel and box functions and against cv::cornerHarris (scaled).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "features/harris/harris.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::Rng;

// A grey image inside a larger byte buffer: rows lie stride bytes apart and the first pixel sits
// offset bytes in, so a test can hand over unaligned or padded rows. at() does no range check;
// callers keep x and y inside the image.
struct Image {
    uint32_t w = 0, h = 0, stride = 0, offset = 0;
    std::vector<uint8_t> buf;
    uint8_t* data() { return buf.data() + offset; }
    const uint8_t* data() const { return buf.data() + offset; }
    uint8_t at(int64_t x, int64_t y) const { return data()[size_t(y) * stride + size_t(x)]; }
    uint8_t& at(int64_t x, int64_t y) { return data()[size_t(y) * stride + size_t(x)]; }
};

// A stride of 0 means tightly packed rows. Padding bytes hold 0x5A rather than 0, so a detector
// that took padding for pixels would see a false edge at the end of a row.
Image makeImage(uint32_t w, uint32_t h, uint32_t stride = 0, uint32_t offset = 0) {
    Image im;
    im.w = w;
    im.h = h;
    im.stride = stride ? stride : w;
    im.offset = offset;
    im.buf.assign(size_t(im.stride) * h + offset + 1, 0x5A);
    return im;
}

// Soft-edged rectangles of their own levels over a gradient, with grain.
void paintScene(Image& im, Rng& rng, int grain = 4) {
    // The gradient runs from 40 to 89, which leaves room for rectangles both darker and brighter
    // than it.
    for (uint32_t y = 0; y < im.h; ++y)
        for (uint32_t x = 0; x < im.w; ++x) im.at(x, y) = uint8_t(40 + (x + 2 * y) % 50);
    // The number of rectangles grows with the area: 128 x 64 gives 3 + 8192 / 800 = 13. The loops
    // clip each rectangle to the image, so one that starts near the right or bottom edge is cut
    // short or vanishes.
    for (int k = 0; k < 3 + int(im.w * im.h / 800); ++k) {
        const int x0 = int(rng.range(0, im.w)), y0 = int(rng.range(0, im.h));
        const int x1 = x0 + int(rng.range(3, 30)), y1 = y0 + int(rng.range(3, 30)), v = int(rng.range(0, 255));
        for (int y = y0; y < std::min<int>(y1, im.h); ++y)
            for (int x = x0; x < std::min<int>(x1, im.w); ++x) im.at(x, y) = uint8_t(v);
    }
    // The clamp comes before the narrowing to a byte; without it 254 plus a grain of 4 would wrap
    // to 2 and make a lone dark speck.
    for (uint32_t y = 0; y < im.h; ++y)
        for (uint32_t x = 0; x < im.w; ++x)
            im.at(x, y) = uint8_t(std::clamp(int(im.at(x, y)) + int(rng.range(-grain, grain)), 0, 255));
}

// ---- the definition ----

struct XY {
    uint32_t x, y;
    bool operator==(const XY& o) const { return x == o.x && y == o.y; }
};

// A, B, C of every pixel with 3 <= x < w - 3, 3 <= y < h - 3 (others 0).
struct Smoothed {
    // Row-major planes of w * h entries without padding. Each entry is 64-bit, so the products
    // formed from them in responses() cannot overflow.
    std::vector<int64_t> A, B, C;
};
// Computes the definition in two passes: halved central differences and their three products, then
// a 5 x 5 binomial smoothing of each product plane. It is written plainly in 64-bit integers and
// shares no code with the detectors it judges.
Smoothed smoothed(const Image& im) {
    const int64_t w = im.w, h = im.h;
    std::vector<int64_t> pxx(w * h), pyy(w * h), pxy(w * h);
    Smoothed s{std::vector<int64_t>(w * h, 0), std::vector<int64_t>(w * h, 0), std::vector<int64_t>(w * h, 0)};
    // Integer division in C++ rounds towards zero, so negative differences need their own branch:
    // -3 gives -2 and -255 gives -128, while 255 gives 127. The squares of a step up and a step
    // down therefore differ.
    const auto half = [](int d) { return d >= 0 ? d / 2 : -((-d + 1) / 2); };  // floor(d / 2)
    // Differences need one neighbour on each side, so the outermost ring of the product planes
    // stays 0.
    for (int64_t y = 1; y + 1 < h; ++y)
        for (int64_t x = 1; x + 1 < w; ++x) {
            const int64_t dx = half(im.at(x + 1, y) - im.at(x - 1, y)), dy = half(im.at(x, y + 1) - im.at(x, y - 1));
            pxx[y * w + x] = dx * dx;
            pyy[y * w + x] = dy * dy;
            pxy[y * w + x] = dx * dy;
        }
    // The weights sum to 16 along one axis and to 256 over the window, which is the divisor in
    // smooth().
    const int64_t k[5] = {1, 4, 6, 4, 1};
    const auto smooth = [&](const std::vector<int64_t>& p, int64_t x, int64_t y) {
        int64_t sum = 0;
        for (int j = -2; j <= 2; ++j)
            for (int i = -2; i <= 2; ++i) sum += k[j + 2] * k[i + 2] * p[(y + j) * w + x + i];
        // floor matters for the mixed product, whose sum may be negative: -1 / 256 becomes -1, not
        // 0. The sum is at most 256 * 16384 = 2^22 in size, so the double holds it exactly.
        return int64_t(std::floor(double(sum) / 256.0));
    };
    // Smoothing reaches 2 pixels and the differences beneath it 1 more, hence the margin of 3
    // where the planes keep their 0.
    for (int64_t y = 3; y + 3 < h; ++y)
        for (int64_t x = 3; x + 3 < w; ++x) {
            s.A[y * w + x] = smooth(pxx, x, y);
            s.B[y * w + x] = smooth(pyy, x, y);
            s.C[y * w + x] = smooth(pxy, x, y);
        }
    return s;
}

// R of every pixel with 3 <= x < w - 3, 3 <= y < h - 3 (others 0).
std::vector<int64_t> responses(const Image& im) {
    // R is the determinant A B - C^2 less a sixteenth of the squared trace, rounded down. With A =
    // B = 1000 and C = 0 it is 1000000 - 4000000 / 16 = 750000, the value the kernel test below
    // also expects.
    const Smoothed s = smoothed(im);
    std::vector<int64_t> R(s.A.size(), 0);
    for (size_t i = 0; i < R.size(); ++i) {
        const int64_t A = s.A[i], B = s.B[i], C = s.C[i];
        R[i] = A * B - C * C - int64_t(std::floor(double((A + B) * (A + B)) / 16.0));
    }
    return R;
}

// One bit per pixel, the leftmost pixel in the highest bit, and rows padded to whole bytes. Column
// 10 is bit 0x20 of the second byte of its row. A set bit excludes the pixel from the corner list.
struct Mask {
    std::vector<uint8_t> bits;
    uint32_t w = 0, h = 0;
    bool get(uint32_t x, uint32_t y) const { return bits[size_t(y) * ((w + 7) / 8) + x / 8] >> (7 - x % 8) & 1; }
    void set(uint32_t x, uint32_t y) { bits[size_t(y) * ((w + 7) / 8) + x / 8] |= uint8_t(0x80 >> (x % 8)); }
};
// density is a percentage: 0 leaves the mask empty and 100 sets it completely, since the draw
// stays below 100. Padding bits at the end of a row remain 0.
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

// Lists the corners in raster order: R above the threshold, strictly greater than its 24
// neighbours, and not masked out. Tests compare against it element by element, so the scan order
// is part of the contract.
std::vector<XY> definition(const Image& im, uint32_t border, int32_t threshold, size_t max, const Mask* mask = nullptr) {
    const auto R = responses(im);
    // The border is raised to at least 5. With that, the 5 x 5 neighbourhood of a candidate begins
    // no lower than 3, where R is defined, and the zeros of the margin take no part in the maximum
    // rule.
    const int64_t w = im.w, h = im.h, b = std::max<int64_t>(border, 5);
    // 99 stands for "no scale fits" and lies outside the exponents tried below.
    int s = 99;
    if (mask)
        for (int c : {0, -1, 1, -2, 2, -3, 3}) {
            // The mask must match the image by the same power of two in width and height, between
            // 1/8 and 8 times its size. A 32 x 25 mask fits a 128 x 100 image with c = 2; a 16 x
            // 12 mask does not, because 12 * 8 = 96.
            const bool fits = c >= 0 ? (uint64_t(mask->w) << c) == uint64_t(w) && (uint64_t(mask->h) << c) == uint64_t(h)
                                     : mask->w == (uint64_t(w) << -c) && mask->h == (uint64_t(h) << -c);
            if (fits) {
                s = c;
                break;
            }
        }
    std::vector<XY> out;
    // A mask of unsuitable size gives an empty list, not an unmasked one.
    if (mask && s == 99) return out;
    for (int64_t y = b; y < h - b; ++y)
        for (int64_t x = b; x < w - b; ++x) {
            const int64_t v = R[y * w + x];
            if (v <= threshold) continue;
            // Equality is enough to reject, so two equal peaks within 2 pixels of each other
            // cancel out and a plateau yields no corner. A constant image is empty for this reason
            // even under a negative threshold.
            bool ok = true;
            for (int j = -2; j <= 2; ++j)
                for (int i = -2; i <= 2; ++i)
                    if ((i || j) && R[(y + j) * w + x + i] >= v) ok = false;
            if (!ok) continue;
            // For a smaller mask one bit covers a square of pixels: with s = 2 columns 12 to 15
            // read mask column 3. For a larger mask one bit of each square is sampled, its top
            // left: with s = -1 column 13 reads mask column 26.
            if (mask && (s >= 0 ? mask->get(uint32_t(x >> s), uint32_t(y >> s)) : mask->get(uint32_t(x << -s), uint32_t(y << -s))))
                continue;
            // Once the list is full later corners are dropped, so a cap keeps the first ones in
            // raster order rather than the strongest.
            if (out.size() < max) out.push_back({uint32_t(x), uint32_t(y)});
        }
    return out;
}

// kGuard counts (x, y) slots, so a guard is 12 words long. The canary is far larger than any
// coordinate in these tests, so a stray corner cannot pass for it.
constexpr uint32_t kGuard = 6, kCanary = 0xBADC0DE5;

// Calls a detector into a list with guard slots; false when a slot outside
// the list changed.
::testing::AssertionResult call(bool masked, bool reference, const Image& im, uint32_t border, int32_t thr,
                                uint32_t max, const Mask* mask, std::vector<XY>& out, uint32_t stride = 0) {
    // The list handed to the detector begins after the leading guard, and the same number of slots
    // follows its capacity. With max = 0 the pointer is still a valid one, between two guards.
    std::vector<uint32_t> xy(2 * (size_t(max) + 2 * kGuard), kCanary);
    // The largest value as a start makes a detector that leaves the count unset fail the n > max
    // check below.
    uint32_t n = 0xFFFFFFFF;
    const uint32_t s = stride ? stride : im.stride;
    if (masked)
        (reference ? orvCornerHarrisInMasku8C : orvCornerHarrisInMasku8)(im.data(), im.w, im.h, s, border,
                                                                         xy.data() + 2 * kGuard, max, &n, thr,
                                                                         mask->bits.data(), mask->w, mask->h);
    else
        (reference ? orvCornerHarrisu8C : orvCornerHarrisu8)(im.data(), im.w, im.h, s, border, xy.data() + 2 * kGuard,
                                                             max, &n, thr);
    // The count must be checked before it is used, since the reads below index xy by n.
    if (n > max) return ::testing::AssertionFailure() << "count " << n;
    // The slots between n and max count as outside too: a detector may not use the free part of
    // the list as scratch.
    for (size_t i = 0; i < xy.size(); ++i)
        if ((i < 2 * kGuard || i >= 2 * (kGuard + n)) && xy[i] != kCanary)
            return ::testing::AssertionFailure() << "slot " << i << " written";
    out.clear();
    for (uint32_t i = 0; i < n; ++i) out.push_back({xy[2 * (kGuard + i)], xy[2 * (kGuard + i) + 1]});
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameList(const std::vector<XY>& want, const std::vector<XY>& got) {
    // The common prefix is compared before the lengths, so a failure names the first differing
    // corner, which tells more than two unequal counts.
    for (size_t i = 0; i < std::min(want.size(), got.size()); ++i)
        if (!(want[i] == got[i]))
            return ::testing::AssertionFailure() << "corner " << i << ": want (" << want[i].x << "," << want[i].y
                                                 << "), got (" << got[i].x << "," << got[i].y << ")";
    if (want.size() != got.size()) return ::testing::AssertionFailure() << "want " << want.size() << ", got " << got.size();
    return ::testing::AssertionSuccess();
}

class HarrisTest : public orvt::PlatformTest {};

TEST_F(HarrisTest, EveryPathMatchesTheDefinition) {
    Rng rng(34101);
    struct Shape {
        uint32_t w, h, stride, offset;
    };
    // The band scheme from 128 columns (a multiple of the vector) and 64
    // rows; the masked pool above 64 rows for widths of 8 columns; the
    // references otherwise.
    const Shape shapes[] = {{128, 64, 128, 0}, {256, 100, 300, 3}, {128, 63, 128, 0}, {136, 100, 136, 0},
                            {96, 64, 96, 0},   {96, 65, 100, 0},   {100, 90, 100, 0}, {384, 131, 384, 0}};
    struct Case {
        Image im;
        uint32_t border;
        int32_t thr;
        Mask mask;
        std::vector<XY> plain, masked;
    };
    // The expected lists are worked out once per image, before the loops, because the definition
    // is slow and does not depend on target or platform path.
    std::vector<Case> cases;
    for (const Shape& s : shapes) {
        Case c;
        c.im = makeImage(s.w, s.h, s.stride, s.offset);
        paintScene(c.im, rng);
        // Borders below 5 come up here as well, which covers the raising of small borders to 5.
        c.border = uint32_t(rng.range(0, 9));
        c.thr = int32_t(rng.range(-1000, 20000));
        // Shifting may lose a remainder: 90 rows at scale 2 give 22 mask rows, and 22 * 4 = 88
        // does not match. In such a case the masked list to expect is empty.
        const int scale = int(rng.range(0, 2));
        c.mask = randomMask(rng, s.w >> scale, s.h >> scale, 25);
        c.plain = definition(c.im, c.border, c.thr, SIZE_MAX);
        c.masked = definition(c.im, c.border, c.thr, SIZE_MAX, &c.mask);
        // An empty list would match a detector that finds nothing, so a scene without corners
        // fails the test at once.
        ASSERT_FALSE(c.plain.empty());
        cases.push_back(std::move(c));
    }
    // An ASSERT inside the lambdas returns from the lambda alone, not from the test body.
    orvt::forEachTarget([&](const char* target) {
        orvt::forEachPath([&](const orvt::PathConfig& path) {
            for (const Case& c : cases) {
                std::vector<XY> got;
                // A capacity of 100000 is more than the pixels of the largest shape here, 384 *
                // 131 = 50304, so this call runs uncapped.
                ASSERT_TRUE(call(false, false, c.im, c.border, c.thr, 100000, nullptr, got));
                ASSERT_TRUE(sameList(c.plain, got)) << target << " " << path.name << " " << c.im.w << "x" << c.im.h;
                ASSERT_TRUE(call(true, false, c.im, c.border, c.thr, 100000, &c.mask, got));
                ASSERT_TRUE(sameList(c.masked, got)) << target << " " << path.name << " masked " << c.im.w << "x" << c.im.h;
                // The cap: the first corners in raster order on every path.
                for (uint32_t max : {0u, 1u, uint32_t(c.plain.size() / 2), uint32_t(c.plain.size())}) {
                    // The caps cover an empty list, a single slot, a cut in the middle of the
                    // scan, and a list that is filled exactly.
                    ASSERT_TRUE(call(false, false, c.im, c.border, c.thr, max, nullptr, got));
                    ASSERT_TRUE(sameList(std::vector<XY>(c.plain.begin(), c.plain.begin() + max), got)) << max;
                }
            }
        });
    });
}

TEST_F(HarrisTest, ReferencesBordersAndSmallImages) {
    Rng rng(34102);
    Image im = makeImage(60, 50);
    paintScene(im, rng);
    std::vector<XY> got;
    // Borders 0 and 3 act like 5. On 50 rows a border of 24 leaves rows 24 and 25, and 25 leaves
    // none, so the last two values test the smallest and the empty region.
    for (uint32_t border : {0u, 3u, 5u, 8u, 24u, 25u}) {
        ASSERT_TRUE(call(false, true, im, border, 0, 1000, nullptr, got));
        EXPECT_TRUE(sameList(definition(im, border, 0, 1000), got)) << border;
    }
    // Images within twice the border, and a constant image: no corners.
    for (uint32_t w : {1u, 7u, 10u, 11u})
        for (uint32_t h : {1u, 7u, 10u, 11u}) {
            // At 10 pixels the border of 5 on both sides leaves nothing; at 11 x 11 a single
            // candidate, (5, 5), remains. The small sizes also check that w - 2 * border does not
            // wrap around in unsigned arithmetic.
            Image s = makeImage(w, h);
            paintScene(s, rng, 60);
            ASSERT_TRUE(call(false, false, s, 0, -100, 100, nullptr, got));
            EXPECT_TRUE(sameList(definition(s, 0, -100, 100), got)) << w << "x" << h;
        }
    Image flat = makeImage(256, 80);
    // R is 0 throughout and above the threshold of -5, so here it is the strict maximum rule that
    // must keep the list empty.
    std::fill(flat.buf.begin(), flat.buf.end(), 9);
    ASSERT_TRUE(call(false, false, flat, 0, -5, 100, nullptr, got));
    EXPECT_TRUE(got.empty());
}

TEST_F(HarrisTest, MasksAndBandBoundaries) {
    Rng rng(34103);
    Image im = makeImage(128, 100);
    paintScene(im, rng);
    const auto plain = definition(im, 5, 100, SIZE_MAX);
    // The mask at three times the image size has no bit set, yet the expected list is empty
    // because 3 is not a power of two.
    Mask all = randomMask(rng, 128, 100, 100), none = randomMask(rng, 128, 100, 0), thrice = randomMask(rng, 384, 300, 0);
    std::vector<XY> got;
    for (bool ref : {false, true}) {
        ASSERT_TRUE(call(true, ref, im, 5, 100, 10000, &all, got));
        EXPECT_TRUE(got.empty());
        ASSERT_TRUE(call(true, ref, im, 5, 100, 10000, &none, got));
        // A mask with no bits set must give the same list as the unmasked detector, for the
        // reference form as well.
        EXPECT_TRUE(sameList(plain, got));
        ASSERT_TRUE(call(true, ref, im, 5, 100, 10000, &thrice, got));
        EXPECT_TRUE(got.empty());
        for (int s : {1, 2, 3, -1, -2, -3}) {
            // Positive s makes masks smaller than the image and negative s larger ones, up to 1024
            // x 800 for s = -3, so both ways of looking up a bit are used.
            Mask m = randomMask(rng, s > 0 ? 128 >> s : 128 << -s, s > 0 ? 100 >> s : 100 << -s, 30);
            if (s == 3) m = randomMask(rng, 16, 12, 30);  // 100 >> 3 does not scale back: no corners
            ASSERT_TRUE(call(true, ref, im, 5, 100, 10000, &m, got));
            EXPECT_TRUE(sameList(definition(im, 5, 100, SIZE_MAX, &m), got)) << s;
        }
    }
    // Four jobs over 100 rows: every corner once.
    platform_set_workers(4);
    ASSERT_TRUE(call(false, false, im, 5, 100, 10000, nullptr, got));
    EXPECT_TRUE(sameList(plain, got));
}

TEST_F(HarrisTest, WorkersWithoutTheirContextWarnAndLoseNothing) {
    Rng rng(34104);
    Image im = makeImage(256, 120);
    paintScene(im, rng);
    const auto want = definition(im, 0, 50, SIZE_MAX);
    for (uint32_t modes : {4u, 6u}) {
        // The lock failure is set before the detector runs, and the log capture must exist by then
        // to see the warnings.
        platform_fail_lock_modes(modes);
        orvt::LogCapture log;
        std::vector<XY> got;
        ASSERT_TRUE(call(false, false, im, 0, 50, 100000, nullptr, got));
        // A worker that gives up must not cost a band: the full list in raster order is expected
        // beside the warnings.
        EXPECT_TRUE(sameList(want, got));
        EXPECT_TRUE(log.has("Warning - WMU could not be locked in the expected mode. Worker bailing!", 3)) << log.dump();
        EXPECT_TRUE(log.has("orvCornerHarrisu8 using WMU implementation: width = 256", 2));
        platform_reset();
    }
}

TEST_F(HarrisTest, BadArgumentsAndFailures) {
    Image im = makeImage(64, 64);
    // 8 bytes for each of 64 rows, one bit per pixel, matching the 64 x 64 mask size passed below.
    std::vector<uint8_t> mask(8 * 64, 0);
    uint32_t xy[8] = {}, n = 77;
    struct Bad {
        const uint8_t* src;
        uint32_t w, h, stride;
        uint32_t* xy;
        uint32_t* n;
        const uint8_t* mask;
    };
    // Each row spoils a single argument: a stride of 63 under a width of 64, a null source, zero
    // width, zero height, a null list, a null count, a null mask.
    const Bad bads[] = {{im.data(), 64, 64, 63, xy, &n, mask.data()}, {nullptr, 64, 64, 64, xy, &n, mask.data()},
                        {im.data(), 0, 64, 64, xy, &n, mask.data()},  {im.data(), 64, 0, 64, xy, &n, mask.data()},
                        {im.data(), 64, 64, 64, nullptr, &n, mask.data()}, {im.data(), 64, 64, 64, xy, nullptr, mask.data()},
                        {im.data(), 64, 64, 64, xy, &n, nullptr}};
    for (size_t i = 0; i < std::size(bads); ++i) {
        const Bad& b = bads[i];
        orvt::LogCapture log;
        // The last row is valid for the unmasked detector, which has no mask argument; calling it
        // would run normally and change n, so it is skipped.
        if (b.mask) orvCornerHarrisu8(b.src, b.w, b.h, b.stride, 0, b.xy, 4, b.n, 0);
        orvCornerHarrisInMasku8(b.src, b.w, b.h, b.stride, 0, b.xy, 4, b.n, 0, b.mask, 64, 64);
        // A rejected call leaves the count as it was, in contrast to the refused allocation below,
        // which sets it to 0.
        EXPECT_EQ(n, 77u) << i;
        EXPECT_TRUE(log.has("Assert failure encountered", 2)) << i;
    }
    // Scratch refused: no corners, the count 0.
    Rng rng(34105);
    Image big = makeImage(256, 100);
    paintScene(big, rng);
    platform_heap_refuse_all(1);
    orvCornerHarrisu8(big.data(), 256, 100, 256, 0, xy, 4, &n, 0);
    platform_heap_refuse_all(0);
    EXPECT_EQ(n, 0u);
}

// ---- kernels ----

TEST_F(HarrisTest, RowKernelsMatchTheirCFormsOnEveryTarget) {
    Rng rng(34106);
    orvt::forEachTarget([&](const char* target) {
        // Widths begin at 3, the least that has an interior column for a central difference, and
        // grow in small random steps so that many different vector remainders occur.
        for (uint32_t w = 3; w <= 300; w += uint32_t(rng.range(1, 7)))
            for (auto side : {orvt::EdgePlane::kEndAtPage, orvt::EdgePlane::kStartAtPage}) {
                // Three rows are needed because the vertical difference at the middle row reads
                // the rows above and below it.
                orvt::EdgePlane img(w, 3, w + uint32_t(rng.range(0, 9)), side);
                for (uint32_t y = 0; y < 3; ++y) rng.fill(img.row(y), w);
                // Both buffers have 8 spare elements with the same pattern. Comparing the whole
                // vectors covers the edge columns and also shows a write past the planes by one of
                // the two forms.
                std::vector<int16_t> want(3 * w + 8, 0x1234), got(3 * w + 8, 0x1234);
                orv::harrisProductsC(img.row(1), img.stride(), w, want.data(), want.data() + w, want.data() + 2 * w);
                gradients_wmu(img.row(1), img.stride(), w, got.data(), got.data() + w, got.data() + 2 * w);
                ASSERT_EQ(want, got) << target << " products " << w;
                // Smoothing and response on planes against page ends.
                orvt::PageFence fence(5 * 2 * size_t(w) + 3 * 2 * size_t(w));
                // The five rows are packed against fence.end(), so the last one ends exactly there
                // and a kernel that loads beyond the width runs off it.
                auto* planes = reinterpret_cast<int16_t*>(fence.end()) - 5 * size_t(w);
                const int16_t* rows[5];
                for (int j = 0; j < 5; ++j) {
                    rows[j] = planes + size_t(j) * w;
                    // 16384 = (-128)^2 is the largest product the halved differences can give, so
                    // this range covers what the smoothing kernel meets in use.
                    for (uint32_t x = 0; x < w; ++x) planes[size_t(j) * w + x] = int16_t(rng.range(-16384, 16384));
                }
                std::vector<int16_t> bw(w + 4, 7), bg(w + 4, 7);
                orv::harrisBlurC(rows, w, bw.data());
                blur5x5s16Row_wmu(rows, w, bg.data());
                ASSERT_EQ(bw, bg) << target << " blur " << w;
                std::vector<int16_t> abc(3 * size_t(w));
                // A and B are smoothed squares and cannot be negative, whereas C takes either
                // sign. Within these bounds (A + B)^2 is at most 32766^2 = 1073610756, which fits
                // a signed 32-bit integer.
                for (uint32_t x = 0; x < w; ++x) {
                    abc[x] = int16_t(rng.range(0, 16383));
                    abc[w + x] = int16_t(rng.range(0, 16383));
                    abc[2 * w + x] = int16_t(rng.range(-16383, 16383));
                }
                std::vector<int32_t> rw(w + 4, 9), rg(w + 4, 9);
                orv::harrisResponseC(abc.data(), abc.data() + w, abc.data() + 2 * w, w, rw.data());
                corner_response_wmu(abc.data(), abc.data() + w, abc.data() + 2 * w, w, rg.data());
                ASSERT_EQ(rw, rg) << target << " response " << w;
            }
    });
}

TEST_F(HarrisTest, KernelValues) {
    // A vertical step between columns 9 and 10, the same in all three rows, so the vertical
    // difference is 0 and the horizontal one alone shows. The kernel is given the middle row.
    std::vector<uint8_t> rows(3 * 32, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 10; x < 32; ++x) rows[y * 32 + x] = 255;
    std::vector<int16_t> p(3 * 32);
    gradients_wmu(rows.data() + 32, 32, 32, p.data(), p.data() + 32, p.data() + 64);
    EXPECT_EQ(p[10], 16129);  // dx = 127
    // Inverting the image turns the step around, which brings out the rounding down of the halved
    // difference: 255 halves to 127 but -255 to -128.
    for (auto& v : rows) v = uint8_t(255 - v);
    gradients_wmu(rows.data() + 32, 32, 32, p.data(), p.data() + 32, p.data() + 64);
    EXPECT_EQ(p[10], 16384);  // dx = -128
    EXPECT_EQ(p[64 + 10], 0);
    std::vector<int16_t> plane(5 * 32, 0), out(32, 0);
    // A single 256 cancels the divisor, so the output shows the products of the weights: 6 * 6 =
    // 36 at the centre, 6 * 4 = 24 beside it and 6 * 1 = 6 two columns away.
    plane[2 * 32 + 10] = 256;
    const int16_t* r5[5] = {&plane[0], &plane[32], &plane[64], &plane[96], &plane[128]};
    blur5x5s16Row_wmu(r5, 32, out.data());
    EXPECT_EQ(out[10], 36);
    EXPECT_EQ(out[9], 24);
    EXPECT_EQ(out[11], 24);
    EXPECT_EQ(out[8], 6);
    EXPECT_EQ(out[12], 6);
    // A constant plane must come back unchanged, since the weights sum to 256. The edge columns
    // are left out of this check.
    std::fill(plane.begin(), plane.end(), int16_t(333));
    blur5x5s16Row_wmu(r5, 32, out.data());
    for (uint32_t x = 3; x + 3 < 32; ++x) EXPECT_EQ(out[x], 333);
    // 1000 * 1000 - 0 - 2000 * 2000 / 16 = 1000000 - 250000 = 750000.
    std::vector<int16_t> a(16, 1000), b(16, 1000), c(16, 0);
    std::vector<int32_t> r(16);
    corner_response_wmu(a.data(), b.data(), c.data(), 16, r.data());
    EXPECT_EQ(r[5], 750000);
}

// ---- the score map ----

struct ScoreCase {
    // k is the side of the Sobel kernel and block that of the averaging window. The threshold
    // applies to the finished map, so with normalize set it is on the 0 to 255 scale.
    uint32_t w, h, k, block;
    float sensitivity, threshold, minDistance;
    uint32_t nms, normalize;
};

// The map by its formula from the filter family's functions, in f32.
std::vector<float> scoreMap(const Image& im, const ScoreCase& c) {
    // Follows the formula step by step: derivatives, scaled products, box means, response,
    // optional normalisation. The test compares floats for exact equality, so the order of
    // operations and the use of fma are part of the expectation and must not be rearranged.
    const uint32_t w = c.w, h = c.h;
    std::vector<int16_t> dx(size_t(w) * h), dy(size_t(w) * h);
    auto sobel = c.k == 3 ? orvFilterSobel3x3u8s16 : c.k == 5 ? orvFilterSobel5x5u8s16 : orvFilterSobel7x7u8s16;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. The derivative planes have a pitch of 2 * w bytes.
    EXPECT_EQ(sobel(im.data(), w, h, im.stride, dx.data(), dy.data(), 2 * w, 2, 0), ORV_SUCCESS);
    // The factor is applied once to each product, not to each derivative. For k = 3 and block = 3
    // it is 1 / (3 * 4 * 255) = 1 / 3060.
    const float s = 1.0f / (float(c.block) * float(1 << (c.k - 1)) * 255.0f);
    std::vector<float> a(size_t(w) * h), b(a.size()), cc(a.size()), r(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = float(uint32_t(dx[i] * dx[i])) * s;
        b[i] = float(uint32_t(dy[i] * dy[i])) * s;
        cc[i] = float(int32_t(dx[i] * dy[i])) * s;
    }
    // The box filter's sums depend on its path, which its stride chooses:
    // the planes at the detector's pitch, the width rounded up to 8.
    const uint32_t aw = (w + 7) / 8 * 8;
    for (auto* p : {&a, &b, &cc}) {
        // The columns added to reach the pitch are 0. The filter then runs in place, with the same
        // plane as source and destination.
        std::vector<float> padded(size_t(aw) * h);
        for (uint32_t y = 0; y < h; ++y) std::copy_n(p->data() + size_t(y) * w, w, padded.data() + size_t(y) * aw);
        orvBoxFilterNxNf32(padded.data(), w, h, 4 * aw, c.block, padded.data(), 4 * aw);
        for (uint32_t y = 0; y < h; ++y) std::copy_n(padded.data() + size_t(y) * aw, w, p->data() + size_t(y) * w);
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // The squared trace is formed from a single rounded sum t; expanding it would round
        // differently and break the exact comparison.
        const float t = a[i] + b[i];
        r[i] = a[i] * b[i] - cc[i] * cc[i] - c.sensitivity * (t * t);
    }
    if (c.normalize) {
        // Stretches the map so that its minimum goes to 0 and its maximum to 255. When the range
        // is next to nothing the gain is 0 instead of a division by zero, and a constant map
        // becomes 0 throughout.
        const float m = *std::min_element(r.begin(), r.end()), M = *std::max_element(r.begin(), r.end());
        const float g = double(M - m) > 1.19209e-07 ? 255.0f / (M - m) : 0.0f;
        for (float& v : r) v = std::fma(v, g, -m * g);
    }
    return r;
}

// Lists the map's corners in raster order. Unlike definition() there is no border, and suppression
// is optional and looks at a window set by minDistance.
std::vector<XY> scoreCorners(const std::vector<float>& r, const ScoreCase& c, size_t max) {
    std::vector<XY> out;
    // The distance is truncated and then halved: 5 gives a radius of 2, 3 gives 1, and 1 gives 0,
    // which compares the pixel with nothing but itself.
    const int64_t rad = int64_t(uint32_t(c.minDistance) >> 1);
    for (int64_t y = 0; y < c.h; ++y)
        for (int64_t x = 0; x < c.w; ++x) {
            const float v = r[size_t(y) * c.w + x];
            if (!(v > c.threshold)) continue;
            if (c.nms) {
                // Starting from 0 means a negative response cannot survive suppression, even when
                // it is the largest in its window. Equal maxima are both kept, in contrast to the
                // strict rule of definition().
                float best = 0;
                for (int64_t yy = std::max<int64_t>(0, y - rad); yy <= std::min<int64_t>(c.h - 1, y + rad); ++yy)
                    for (int64_t xx = std::max<int64_t>(0, x - rad); xx <= std::min<int64_t>(c.w - 1, x + rad); ++xx)
                        best = std::max(best, r[size_t(yy) * c.w + xx]);
                if (v != best) continue;
            }
            if (out.size() < max) out.push_back({uint32_t(x), uint32_t(y)});
        }
    return out;
}

TEST_F(HarrisTest, ScoreMapMatchesItsFormulaOnEveryPath) {
    Rng rng(34107);
    // Thresholds of 100 and 10 belong to normalised maps, the tiny ones to raw maps. The table
    // mixes odd and even block sizes, widths that are not multiples of 8, and an image just 7 rows
    // high.
    const ScoreCase cases[] = {{64, 48, 3, 3, 0.04f, 1e-6f, 5, 1, 0},  {97, 81, 5, 5, 0.06f, 1e-7f, 3, 0, 0},
                               {120, 90, 7, 2, 0.04f, 100.f, 6, 1, 1}, {33, 130, 3, 4, 0.05f, 10.f, 1, 1, 1},
                               {50, 7, 5, 3, 0.04f, 0.f, 0, 0, 1}};
    for (const ScoreCase& c : cases) {
        Image im = makeImage(c.w, c.h, c.w + 5, 2);
        paintScene(im, rng, 10);
        orvt::forEachTarget([&](const char* target) {
            orvt::forEachPath([&](const orvt::PathConfig& path) {
                // The box filter's sums depend on its bands: the formula
                // under the same platform.
                const auto map = scoreMap(im, c);
                const auto corners = scoreCorners(map, c, SIZE_MAX);
                for (uint32_t max : {100000u, 0u, 1u, uint32_t(corners.size() / 2)}) {
                    // The response pitch is in bytes and leaves three floats of padding after each
                    // row; they are preset to -7 so that a write past the row shows.
                    const uint32_t rs = 4 * c.w + 12;
                    std::vector<float> resp(size_t(rs / 4) * c.h, -7.f);
                    // There is a guard behind the list but none in front of it.
                    std::vector<uint32_t> xy(2 * (size_t(max) + kGuard), kCanary);
                    uint32_t n = 0xFFFFFFFF;
                    ASSERT_EQ(orvCornerHarrisScoreu8(im.data(), c.w, c.h, im.stride, resp.data(), rs, xy.data(), max, &n,
                                                     c.threshold, c.sensitivity, c.k, c.block, c.nms, c.minDistance,
                                                     c.normalize),
                              ORV_SUCCESS);
                    for (uint32_t y = 0; y < c.h; ++y) {
                        // The whole map is required for each cap, including max = 0: the list
                        // length must not shorten the work on the map.
                        for (uint32_t x = 0; x < c.w; ++x)
                            ASSERT_EQ(map[size_t(y) * c.w + x], resp[size_t(y) * rs / 4 + x])
                                << target << " " << path.name << " (" << x << "," << y << ")";
                        ASSERT_EQ(resp[size_t(y) * rs / 4 + c.w], -7.f);
                    }
                    ASSERT_LE(n, max);
                    std::vector<XY> got;
                    for (uint32_t i = 0; i < n; ++i) got.push_back({xy[2 * i], xy[2 * i + 1]});
                    // From the count onwards the slots must be untouched, both the free ones of
                    // the list and the guard.
                    for (size_t i = 2 * n; i < xy.size(); ++i) ASSERT_EQ(xy[i], kCanary);
                    const auto want = std::vector<XY>(corners.begin(), corners.begin() + std::min<size_t>(max, corners.size()));
                    ASSERT_TRUE(sameList(want, got)) << target << " " << path.name << " max " << max;
                }
            });
        });
    }
}

TEST_F(HarrisTest, ScoreMapStatusesAndValues) {
    Image im = makeImage(40, 30);
    std::fill(im.buf.begin(), im.buf.end(), 50);
    std::vector<float> resp(40 * 30, 1.f);
    uint32_t xy[8], n = 5;
    // The kernel size of 4 is the one unacceptable argument here; 3, 5 and 7 are the sizes used
    // with success above.
    EXPECT_EQ(orvCornerHarrisScoreu8(im.data(), 40, 30, 40, resp.data(), 160, xy, 4, &n, 0.f, 0.04f, 4, 3, 0, 0, 0),
              ORV_BAD_ARGUMENT);
    // A bad kernel is refused before the work planes are asked for (an
    // image no buffer could hold: 5 were the planes sized first).
    EXPECT_EQ(orvCornerHarrisScoreu8(im.data(), 40, 1u << 30, 40, resp.data(), 160, xy, 4, &n, 0.f, 0.04f, 4, 3, 0, 0, 0),
              ORV_BAD_ARGUMENT);
    // Checked after both refused calls, so neither of them may have written the count.
    EXPECT_EQ(n, 5u);
    // The variants are a null source, a width of 0, an image stride of 39 under a width of 40, and
    // a response stride of 158 bytes where a row of 40 floats takes 160.
    for (auto bad : {0, 1, 2, 3}) {
        orvt::LogCapture log;
        const orvStatus st = orvCornerHarrisScoreu8(bad == 0 ? nullptr : im.data(), bad == 1 ? 0 : 40, 30, bad == 2 ? 39 : 40,
                                                    resp.data(), bad == 3 ? 158 : 160, xy, 4, &n, 0.f, 0.04f, 3, 3, 0, 0, 0);
        EXPECT_EQ(st, ORV_BAD_ARGUMENT) << bad;
        EXPECT_EQ(n, 5u);
    }
    // A constant image: R = 0 everywhere, also normalised; no corner at a threshold of 0.
    EXPECT_EQ(orvCornerHarrisScoreu8(im.data(), 40, 30, 40, resp.data(), 160, xy, 4, &n, 0.f, 0.04f, 3, 3, 1, 4, 1),
              ORV_SUCCESS);
    EXPECT_EQ(n, 0u);
    for (float v : resp) EXPECT_EQ(v, 0.f);
    // Normalised map of a scene: 0 .. 255.
    Rng rng(34108);
    Image sc = makeImage(80, 60);
    paintScene(sc, rng);
    std::vector<float> r2(80 * 60);
    // A threshold of 1e9 is out of reach for a map that ends at 255, so the call is about the map
    // alone. The ends are compared with a small tolerance because the stretch rounds.
    EXPECT_EQ(orvCornerHarrisScoreu8(sc.data(), 80, 60, 80, r2.data(), 320, xy, 4, &n, 1e9f, 0.04f, 3, 3, 0, 0, 1),
              ORV_SUCCESS);
    EXPECT_NEAR(*std::min_element(r2.begin(), r2.end()), 0.f, 1e-3f);
    EXPECT_NEAR(*std::max_element(r2.begin(), r2.end()), 255.f, 1e-3f);
    platform_heap_refuse_all(1);
    EXPECT_EQ(orvCornerHarrisScoreu8(sc.data(), 80, 60, 80, r2.data(), 320, xy, 4, &n, 0.f, 0.04f, 3, 3, 0, 0, 0),
              ORV_OUT_OF_MEMORY);
    platform_heap_refuse_all(0);
    // Windows past the image are refused, not skipped.
    for (uint32_t block : {81u, 61u}) {  // past the width, past the height
        n = 7;
        // The map is preset before the call, which lets the loop below prove that a refused call
        // did not touch it.
        std::fill(r2.begin(), r2.end(), -3.f);
        EXPECT_EQ(orvCornerHarrisScoreu8(sc.data(), 80, 60, 80, r2.data(), 320, xy, 4, &n, 0.f, 0.04f, 3, block, 0, 0, 0),
                  ORV_BAD_ARGUMENT);
        EXPECT_EQ(n, 7u);
        for (float v : r2) ASSERT_EQ(v, -3.f);
    }
    // Every allocation refused in turn, the box means' own among them: a
    // refusal gives 5 with nothing written, or the call did not need it.
    std::vector<float> whole(80 * 60);
    // The result of an undisturbed call, for comparison when an injected refusal turns out not to
    // matter.
    ASSERT_EQ(orvCornerHarrisScoreu8(sc.data(), 80, 60, 80, whole.data(), 320, xy, 4, &n, 0.f, 0.04f, 3, 3, 0, 0, 0),
              ORV_SUCCESS);
    // Once nth exceeds the allocations the call makes, nothing is refused and the call succeeds;
    // the loop therefore accepts either outcome but no half-written result.
    for (uint32_t nth = 1; nth <= 12; ++nth) {
        std::fill(r2.begin(), r2.end(), -3.f);
        n = 7;
        platform_heap_refuse_nth(nth);
        const orvStatus st =
            orvCornerHarrisScoreu8(sc.data(), 80, 60, 80, r2.data(), 320, xy, 4, &n, 0.f, 0.04f, 3, 3, 0, 0, 0);
        platform_heap_refuse_all(0);
        if (st == ORV_SUCCESS) {
            EXPECT_EQ(r2, whole) << nth;
            continue;
        }
        EXPECT_EQ(st, ORV_OUT_OF_MEMORY) << nth;
        EXPECT_EQ(n, 7u) << nth;
        for (float v : r2) ASSERT_EQ(v, -3.f) << nth;
    }
}

#if ORVIK_HAVE_OPENCV
// cv::cornerHarris (replicated border) scaled by (2^(k-1) * 255 / blockSize)^2,
// interior pixels (the box filter's border is its own); Sobel sizes 3 and 5
// (the 7 x 7 derivative of the filter family is not OpenCV's).
TEST_F(HarrisTest, ScoreMapAgreesWithOpenCVScaled) {
    Rng rng(34109);
    for (uint32_t k : {3u, 5u})
        for (uint32_t block : {2u, 3u, 5u}) {
            Image im = makeImage(90, 70);
            paintScene(im, rng, 6);
            std::vector<float> resp(90 * 70);
            uint32_t xy[2], n;
            // With a capacity of 0 the call delivers just the map, which is what gets compared
            // here.
            ASSERT_EQ(orvCornerHarrisScoreu8(im.data(), 90, 70, 90, resp.data(), 360, xy, 0, &n, 0.f, 0.04f, k, block, 0,
                                             0, 0),
                      ORV_SUCCESS);
            cv::Mat src(70, 90, CV_8U, im.data()), dst;
            cv::cornerHarris(src, dst, int(block), int(k), 0.04, cv::BORDER_REPLICATE);
            // OpenCV scales each derivative and sums over the block, while this map scales a
            // product once and takes the mean. A smoothed product thus differs by 2^(k-1) * 255 /
            // block, and R, being quadratic in the products, by its square: for k = 3 and block =
            // 2 that is 510^2 = 260100.
            const double scale = std::pow(double(1 << (k - 1)) * 255.0 / block, 2.0);
            double peak = 0;
            // The tolerance is tied to the map's peak because R is a difference of large terms, so
            // near 0 an error relative to R itself would be too strict.
            for (float v : resp) peak = std::max(peak, double(std::fabs(v)));
            // Larger than the reach of both windows together, k / 2 + block / 2, so the differing
            // border treatment does not enter the comparison.
            const uint32_t m = block + k;
            for (uint32_t y = m; y + m < 70; ++y)
                for (uint32_t x = m; x + m < 90; ++x) {
                    const double want = double(dst.at<float>(int(y), int(x))) * scale;
                    EXPECT_NEAR(resp[size_t(y) * 90 + x], want, 1e-4 * peak + 1e-3 * std::fabs(want)) << k << " " << block;
                }
        }
}
#endif


// ---- good features to track ----

// 65536 sqrt(x) of the 24-segment table, by its definition in doubles.
TEST_F(HarrisTest, SegmentSquareRoot) {
    Rng rng(34110);
    // 5 << 28 is the largest discriminant the feature score can form: with A - B and C at 16384 it
    // is 2^28 + 4 * 2^28.
    std::vector<uint32_t> in = {0, 1, 2, 3, 4, 15, 16, 1u << 19, (1u << 21) - 1, 1u << 30, 0x7FFFFFFFu, 5u << 28};
    // Shifting by a random count spreads the inputs over the magnitudes; unshifted 32-bit values
    // would nearly always be large.
    for (int k = 0; k < 2000; ++k) in.push_back(rng.u32() >> rng.range(0, 31));
    std::vector<uint32_t> out(in.size());
    wmusqrt(in.data(), uint32_t(in.size()), out.data(), 128);
    for (size_t i = 0; i < in.size(); ++i) {
        // The relative bound allows for the table's own error: its first start is off by 5 /
        // 16384, about 3.1e-4, just below the 4e-4 permitted.
        const double want = 65536.0 * std::sqrt(double(in[i]));
        EXPECT_NEAR(double(out[i]), want, 4e-4 * want + 1.0) << in[i];  // the table's first start is 16389, not 16384
    }
    EXPECT_EQ(out[0], 0u);
    // The segment starts: x = i 2^16 (i = 8 .. 31, already normalised) gives
    // the start value times 2^(11 - 9).
    const uint16_t starts[24] = {16389, 17382, 18322, 19215, 20069, 20888, 21676, 22437, 23172, 23885, 24578, 25251,
                                 25907, 26546, 27171, 27782, 28379, 28964, 29538, 30100, 30652, 31195, 31728, 32253};
    for (uint32_t i = 8; i < 32; ++i) {
        // For i = 8 the input is 2^18, whose root is 512, so the exact result would be 512 * 65536
        // = 16384 << 11. The table answers 16389 << 11, and the test requires that value exactly.
        uint32_t x = (i << 16) >> 1, r = 0;  // x 2^1 in [2^19, 2^21): e = 1, k = 0
        wmusqrt(&x, 1, &r, 64);
        EXPECT_EQ(r, uint32_t(starts[i - 8]) << 11) << i;
    }
}

struct GfttCase {
    // barrier is the score a corner must exceed and distanceMin the least spacing between corners,
    // both in pixel-scale units; gfttDefinition() converts them for the fixed-point path.
    float distanceMin, barrier;
    uint32_t border, max;
};

// The selection by its definition: the vector path's fixed-point score or
// the f32 one; the distance rule against the corners of the same band of
// R rows (R = 0: the whole image).
std::vector<XY> gfttDefinition(const Image& im, const GfttCase& g, bool fixed, uint32_t R = 0) {
    // The score is the smaller eigenvalue of the matrix (A C; C B), that is (A + B) / 2 - sqrt((A
    // - B)^2 + 4 C^2) / 2, on the same smoothed planes as the Harris response.
    const Smoothed s = smoothed(im);
    const int64_t w = im.w, h = im.h, b = std::max<int64_t>(g.border, 5);
    std::vector<double> S(s.A.size(), 0);
    for (int64_t y = 3; y + 3 < h; ++y)
        for (int64_t x = 3; x + 3 < w; ++x) {
            const size_t i = size_t(y * w + x);
            // The fixed-point score is the eigenvalue times 65536. With A = 100, B = 40 and C = 0
            // the discriminant is 3600, the root 60 and the score (140 << 15) - 60 * 32768 = 40 *
            // 65536, apart from the table's error.
            if (fixed) {
                const uint32_t disc = uint32_t((s.A[i] - s.B[i]) * (s.A[i] - s.B[i]) + 4 * s.C[i] * s.C[i]);
                uint32_t q = 0;
                // Uses the library's own root so that the table's error enters the expected score
                // as well; SegmentSquareRoot checks that function by itself.
                wmusqrt(&disc, 1, &q, 128);
                S[i] = double(((s.A[i] + s.B[i]) << 15) - int64_t(q >> 1));
            } else {
                // Halving A and B first makes the root sqrt(d^2 + C^2) without the factor 4. The
                // fused operation affects the last bits and so can decide between nearly equal
                // neighbours.
                const float a = float(s.A[i]) * 0.5f, bb = float(s.B[i]) * 0.5f, c = float(s.C[i]), d = a - bb;
                S[i] = double((a + bb) - std::sqrt(std::fma(d, d, c * c)));
            }
        }
    // On the fixed-point path the barrier is capped at 1000, which keeps 1000 * 65536 within 32
    // bits. A barrier of 2000 therefore acts as 1000 there and as 2000 on the f32 path.
    const double thr = fixed ? double(int32_t(std::min(g.barrier, 1000.0f) * 65536.0f)) : double(g.barrier);
    // The fixed-point path cuts the distance to an integer: 25.5 becomes 25 with a square of 625,
    // where the f32 path compares against 650.25. Distances of 1 or less switch the rule off.
    const bool spacing = fixed ? int32_t(g.distanceMin) > 1 : g.distanceMin > 1.0f;
    const int64_t d2 = int64_t(g.distanceMin) * int64_t(g.distanceMin);
    const float d2f = g.distanceMin * g.distanceMin;
    std::vector<XY> out;
    for (int64_t y = b; y < h - b; ++y)
        for (int64_t x = b; x < w - b; ++x) {
            const double v = S[size_t(y * w + x)];
            if (!(v > thr)) continue;
            // As in definition(), a neighbour of equal score rejects the pixel, so two corners
            // cannot be within 2 pixels in both directions.
            bool ok = true;
            for (int j = -2; j <= 2; ++j)
                for (int i = -2; i <= 2; ++i)
                    if ((i || j) && !(v > S[size_t((y + j) * w + x + i)])) ok = false;
            if (!ok) continue;
            // Candidates are measured against corners already accepted, so the earlier one in
            // raster order wins, whatever the scores. With R = 25 and b = 5 rows 29 and 30 lie in
            // different bands, and corners there may be closer than the distance.
            if (spacing)
                for (const XY& p : out) {
                    // Band i reports rows b + i R .. b + i R + R - 1.
                    if (R && (int64_t(p.y) - b) / R != (y - b) / R) continue;
                    const int64_t dx = int64_t(p.x) - x, dy = int64_t(p.y) - y;
                    // The comparison is strict: a corner exactly at the minimum distance stays.
                    if (fixed ? dx * dx + dy * dy < d2 : float(dx * dx + dy * dy) < d2f) ok = false;
                }
            if (ok && out.size() < g.max) out.push_back({uint32_t(x), uint32_t(y)});
        }
    return out;
}

::testing::AssertionResult gftt(const Image& im, const GfttCase& g, std::vector<XY>& out) {
    // As in call(), but with a guard behind the list alone. A status other than success is
    // reported as a failure, so tests of refused arguments call the function directly.
    std::vector<uint32_t> xy(2 * (size_t(g.max) + kGuard), kCanary);
    uint32_t n = 0xFFFFFFFF;
    const orvStatus st = orvGoodFeatureToTracku8(im.data(), im.w, im.h, im.stride, g.distanceMin, g.border, g.barrier,
                                                 xy.data(), g.max, &n);
    if (st != ORV_SUCCESS) return ::testing::AssertionFailure() << "status " << st;
    if (n > g.max) return ::testing::AssertionFailure() << "count " << n;
    for (size_t i = 2 * size_t(n); i < xy.size(); ++i)
        if (xy[i] != kCanary) return ::testing::AssertionFailure() << "slot " << i << " written";
    out.clear();
    for (uint32_t i = 0; i < n; ++i) out.push_back({xy[2 * i], xy[2 * i + 1]});
    return ::testing::AssertionSuccess();
}

TEST_F(HarrisTest, GoodFeaturesOnEveryPath) {
    Rng rng(34111);
    struct Shape {
        uint32_t w, h, stride;
    };
    const Shape shapes[] = {{128, 40, 128}, {200, 90, 230}, {127, 60, 127}, {64, 30, 70}, {300, 12, 300}};
    for (const Shape& sh : shapes) {
        Image im = makeImage(sh.w, sh.h, sh.stride, 1);
        paintScene(im, rng);
        // Distances the 5 x 5 maximum already keeps (the bands do not matter
        // then), and f32 distances on the scalar path.
        const GfttCase cases[] = {{0.f, 2.f, 0, 100000}, {2.9f, 0.5f, 6, 100000}, {1.f, 2000.f, 0, 100000},
                                  {0.f, 3.f, 0, 7}};
        orvt::forEachTarget([&](const char* target) {
            orvt::forEachPath([&](const orvt::PathConfig& path) {
                // The fixed-point score applies from a width of 128 with at least one vector unit.
                // The shapes of width 127 and 64 stay on the f32 score on every path.
                const bool fixed = sh.w >= 128 && path.units > 0;
                // With distance 1 the rule is off, and a strict 5 x 5 maximum already keeps
                // corners at least 3 apart, beyond 2.9. The last case cuts the list at 7 corners.
                for (const GfttCase& g : cases) {
                    std::vector<XY> got;
                    ASSERT_TRUE(gftt(im, g, got));
                    ASSERT_TRUE(sameList(gfttDefinition(im, g, fixed), got))
                        << target << " " << path.name << " " << sh.w << "x" << sh.h << " d " << g.distanceMin;
                }
            });
        });
    }
}

TEST_F(HarrisTest, GoodFeaturesDistanceRule) {
    Rng rng(34112);
    Image im = makeImage(160, 100);
    paintScene(im, rng);
    // 25.5 has a fraction on purpose, since the two paths treat it differently.
    for (float d : {4.f, 10.f, 25.5f}) {
        const GfttCase g{d, 1.f, 0, 100000};
        std::vector<XY> got;
        // The f32 path: every corner kept so far.
        platform_set_units(0);
        ASSERT_TRUE(gftt(im, g, got));
        EXPECT_TRUE(sameList(gfttDefinition(im, g, false), got)) << d;
        // The vector path with four jobs: the corners of the same band.
        platform_reset();
        platform_set_workers(4);
        ASSERT_TRUE(gftt(im, g, got));
        EXPECT_TRUE(sameList(gfttDefinition(im, g, true, 25), got)) << d;
        platform_reset();
    }
}

TEST_F(HarrisTest, GoodFeaturesEdges) {
    Image flat = makeImage(200, 50);
    // The score of 0 exceeds the barrier of -1, so the empty list comes from the strict maximum
    // rule.
    std::fill(flat.buf.begin(), flat.buf.end(), 3);
    std::vector<XY> got;
    ASSERT_TRUE(gftt(flat, {0.f, -1.f, 0, 100}, got));
    EXPECT_TRUE(got.empty());
    Rng rng(34113);
    // Six rows are fewer than the two borders of 5, so no row is left to report; the call must
    // still succeed.
    Image six = makeImage(200, 6);
    paintScene(six, rng);
    ASSERT_TRUE(gftt(six, {0.f, -1.f, 0, 100}, got));
    EXPECT_TRUE(got.empty());
    uint32_t xy[2], n = 9;
    EXPECT_EQ(orvGoodFeatureToTracku8(nullptr, 200, 50, 200, 0, 0, 0, xy, 1, &n), ORV_BAD_ARGUMENT);
    EXPECT_EQ(orvGoodFeatureToTracku8(flat.data(), 200, 50, 0, 0, 0, 0, xy, 1, &n), ORV_BAD_ARGUMENT);
    EXPECT_EQ(n, 9u);
    orvt::LogCapture log;
    Image im = makeImage(128, 64);
    paintScene(im, rng);
    // A capacity of 0 is a valid request: success with a count of 0, and the vector path still
    // logs its choice.
    ASSERT_TRUE(gftt(im, {0.f, 1.f, 0, 0}, got));
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(log.has("orvGoodFeatureToTracku8 using WMU implementation!!!, width = 128", 1)) << log.dump();
    platform_set_units(0);
    ASSERT_TRUE(gftt(im, {0.f, 1.f, 0, 10}, got));
    EXPECT_TRUE(log.has("fallback to Scalar MT implementation", 1));
    platform_reset();
    platform_heap_refuse_all(1);
    EXPECT_EQ(orvGoodFeatureToTracku8(im.data(), 128, 64, 128, 0, 0, 0, xy, 1, &n), ORV_OUT_OF_MEMORY);
    // The refusal is still in force, so this second call checks the out-of-memory status on the
    // scalar path too.
    platform_set_units(0);
    EXPECT_EQ(orvGoodFeatureToTracku8(im.data(), 128, 64, 128, 0, 0, 0, xy, 1, &n), ORV_OUT_OF_MEMORY);
    platform_heap_refuse_all(0);
}


// ---- local maximum ----

// The largest response of the 5 x 5 pixels around (px, py), by its
// definition (differences in the other sense); -1: none above -1.
struct LocalMax {
    // Starting at -1 lets a response of 0 count as found while negative ones are passed over.
    int64_t x = -1, y = -1, score = -1;
};
LocalMax localDefinition(const Image& im, uint32_t px, uint32_t py) {
    // The operands are swapped compared with smoothed(), and rounding down makes that visible: a
    // rise of 1 gives -1 here but 0 there. Responses from the two definitions are therefore not
    // interchangeable.
    const auto half = [](int d) { return d >= 0 ? d / 2 : -((-d + 1) / 2); };
    const auto P = [&](int64_t x, int64_t y, int k) {
        const int64_t dx = half(im.at(x - 1, y) - im.at(x + 1, y)), dy = half(im.at(x, y - 1) - im.at(x, y + 1));
        return k == 0 ? dx * dx : k == 1 ? dy * dy : dx * dy;
    };
    const int64_t g[5] = {1, 4, 6, 4, 1};
    LocalMax best;
    // The reads reach 5 pixels from (px, py): 2 for the search, 2 for the smoothing, 1 for the
    // difference. The caller must make sure that they stay inside the image.
    for (int64_t y = int64_t(py) - 2; y <= int64_t(py) + 2; ++y)
        for (int64_t x = int64_t(px) - 2; x <= int64_t(px) + 2; ++x) {
            int64_t s[3] = {};
            for (int k = 0; k < 3; ++k) {
                for (int j = -2; j <= 2; ++j)
                    for (int i = -2; i <= 2; ++i) s[k] += g[j + 2] * g[i + 2] * P(x + i, y + j, k);
                s[k] = int64_t(std::floor(double(s[k]) / 256.0));
            }
            const int64_t R = s[0] * s[1] - s[2] * s[2] - int64_t(std::floor(double((s[0] + s[1]) * (s[0] + s[1])) / 16.0));
            // A strict comparison in raster order keeps the first of several equal maxima.
            if (R > best.score) best = {x, y, R};
        }
    return best;
}

TEST_F(HarrisTest, LocalMaximum) {
    Rng rng(34114);
    for (int iter = 0; iter < 200; ++iter) {
        const uint32_t w = uint32_t(rng.range(11, 60)), h = uint32_t(rng.range(11, 50));
        Image im = makeImage(w, h, w + uint32_t(rng.range(0, 5)));
        paintScene(im, rng, int(rng.range(0, 40)));
        // Positions begin at 3 and run close to the far edges, so some of them are too near the
        // border and test the refusal.
        const uint32_t px = uint32_t(rng.range(3, w - 3)), py = uint32_t(rng.range(3, h - 3));
        // The sentinels show whether a call without a result left its outputs alone.
        uint32_t mx = 999, my = 999;
        int32_t sc = 999;
        const uint32_t found = orvLocalHarrisMaxu8(im.data(), w, h, im.stride, px, py, &mx, &my, &sc);
        // Five pixels are needed on each side, so px = 5 is the first valid column and px = w - 6
        // the last.
        const bool fits = px >= 5 && py >= 5 && px + 5 < w && py + 5 < h;
        if (!fits) {
            EXPECT_EQ(found, 0u);
            EXPECT_EQ(mx, 999u);
            continue;
        }
        const LocalMax want = localDefinition(im, px, py);
        ASSERT_EQ(found, want.x >= 0 ? 1u : 0u) << iter;
        if (!found) continue;
        EXPECT_EQ(mx, uint32_t(want.x));
        EXPECT_EQ(my, uint32_t(want.y));
        EXPECT_EQ(sc, int32_t(want.score));
    }
    // A constant 11 x 11 image: the first of the equal zeros.
    Image flat = makeImage(11, 11, 16);
    // All 25 responses are 0, above the start of -1, so the first pixel searched, (5 - 2, 5 - 2) =
    // (3, 3), is the answer.
    std::fill(flat.buf.begin(), flat.buf.end(), 40);
    uint32_t mx = 0, my = 0;
    int32_t sc = 7;
    EXPECT_EQ(orvLocalHarrisMaxu8(flat.data(), 11, 11, 16, 5, 5, &mx, &my, &sc), 1u);
    EXPECT_EQ(mx, 3u);
    EXPECT_EQ(my, 3u);
    EXPECT_EQ(sc, 0);
    EXPECT_EQ(orvLocalHarrisMaxu8(flat.data(), 11, 11, 16, 6, 5, &mx, &my, &sc), 0u);  // posX + 5 = width
    EXPECT_EQ(orvLocalHarrisMaxu8(flat.data(), 11, 11, 16, 4, 5, &mx, &my, &sc), 0u);
    // A ramp: every response -625, none taken.
    Image ramp = makeImage(20, 20);
    // The horizontal difference is -20, halved to -10, so A = 100 and B = C = 0, which gives R =
    // -(100 * 100) / 16 = -625. The largest pixel is 190, so the ramp does not wrap.
    for (uint32_t y = 0; y < 20; ++y)
        for (uint32_t x = 0; x < 20; ++x) ramp.at(x, y) = uint8_t(10 * x);
    sc = 7;
    EXPECT_EQ(orvLocalHarrisMaxu8(ramp.data(), 20, 20, 20, 10, 10, &mx, &my, &sc), 0u);
    EXPECT_EQ(sc, 7);
    orvt::LogCapture log;
    // A stride of 19 under a width of 20, then a null output; both must return 0 and leave one log
    // entry each.
    EXPECT_EQ(orvLocalHarrisMaxu8(ramp.data(), 20, 20, 19, 10, 10, &mx, &my, &sc), 0u);
    EXPECT_EQ(orvLocalHarrisMaxu8(ramp.data(), 20, 20, 20, 10, 10, nullptr, &my, &sc), 0u);
    EXPECT_EQ(log.count("in: orvLocalHarrisMaxu8"), 2u);
    platform_heap_refuse_all(1);
    EXPECT_EQ(orvLocalHarrisMaxu8(flat.data(), 11, 11, 16, 5, 5, &mx, &my, &sc), 0u);
    platform_heap_refuse_all(0);
}


// ---- adaptive Harris ----

struct Adaptive {
    // x and y alternate, two floats per corner, so the number of corners is half the size.
    std::vector<float> xy;
};

// The detector by its definition, in 64-bit integers with the stated
// 16- and 32-bit wrap-arounds.
Adaptive adaptiveDefinition(const Image& im, int32_t threshold, size_t max) {
    // The image is set into a frame of 12 zero pixels on each side. The frame takes part in
    // gradients and smoothing, so corners near the image edge are influenced by it.
    const int64_t W = im.w + 24, H = im.h + 24;
    std::vector<int64_t> img(W * H, 0);
    for (uint32_t y = 0; y < im.h; ++y)
        for (uint32_t x = 0; x < im.w; ++x) img[(y + 12) * W + x + 12] = im.at(x, y);
    // kd is the derivative and ks the smoothing weights. Applied as ks down and kd across they
    // give the horizontal gradient, and the other way round the vertical one; its sign is left
    // minus right, or top minus bottom.
    const int64_t kd[5] = {112, 283, 0, -283, -112}, ks[5] = {39, 255, 437, 255, 39};
    // Keeps the low 16 bits as a signed value. A gradient of 16384 squares to 2^28, and divided by
    // 8192 that is 32768, which becomes -32768; strong edges really do reach this.
    const auto low16 = [](int64_t v) { return int64_t(int16_t(uint16_t(uint64_t(v)))); };
    std::vector<int64_t> pxx(W * H, 0), pyy(W * H, 0), pxy(W * H, 0);
    for (int64_t y = 2; y < H - 2; ++y)
        for (int64_t x = 2; x < W - 2; ++x) {
            int64_t ix = 0, iy = 0;
            for (int j = 0; j < 5; ++j)
                for (int i = 0; i < 5; ++i) {
                    const int64_t p = img[(y - 2 + j) * W + x - 2 + i];
                    ix += ks[j] * kd[i] * p;
                    iy += kd[j] * ks[i] * p;
                }
            // Adding half the divisor before rounding down rounds to the nearest integer, with
            // halves going up.
            const int64_t gx = int64_t(std::floor((double(ix) + 2048) / 4096)), gy = int64_t(std::floor((double(iy) + 2048) / 4096));
            pxy[y * W + x] = low16(int64_t(std::floor((double(gx * gy) + 4096) / 8192)));
            pxx[y * W + x] = low16(int64_t(std::floor((double(gx * gx) + 4096) / 8192)));
            pyy[y * W + x] = low16(int64_t(std::floor((double(gy * gy) + 4096) / 8192)));
        }
    // Weights exp(-d^2 s), scaled to a sum near 32768 and rounded. s = 1/8 corresponds to a
    // standard deviation of 2 and s = 1/32 to 4. The sum is built in f32, and its order can affect
    // the rounded weights.
    const auto gauss = [](int n, double s) {
        std::vector<int64_t> k(n);
        std::vector<float> w(n);
        float sum = 0;
        for (int i = 0; i < n; ++i) {
            const float d = float(i - n / 2);
            w[i] = std::exp(-(d * d) * float(s));
            sum += w[i];
        }
        for (int i = 0; i < n; ++i) k[i] = int64_t(int16_t(int32_t(double((32768.0f / sum) * w[i]) + 0.5)));
        return k;
    };
    // Separable smoothing, columns first and rows second. Samples outside the plane count as 0,
    // and the result is rounded back to 16 bits after the first pass already, so swapping the
    // passes could change the values.
    const auto corr = [&](const std::vector<int64_t>& p, const std::vector<int64_t>& k) {
        const int64_t n = int64_t(k.size()), c = n / 2;
        std::vector<int64_t> t(W * H), o(W * H);
        for (int64_t y = 0; y < H; ++y)
            for (int64_t x = 0; x < W; ++x) {
                int64_t sum = 0;
                for (int64_t i = 0; i < n; ++i)
                    if (y + i - c >= 0 && y + i - c < H) sum += k[i] * p[(y + i - c) * W + x];
                t[y * W + x] = low16(int64_t(int32_t(uint32_t(uint64_t(sum + 16384)))) >> 15);
            }
        for (int64_t y = 0; y < H; ++y)
            for (int64_t x = 0; x < W; ++x) {
                int64_t sum = 0;
                for (int64_t i = 0; i < n; ++i)
                    if (x + i - c >= 0 && x + i - c < W) sum += k[i] * t[y * W + x + i - c];
                o[y * W + x] = low16(int64_t(int32_t(uint32_t(uint64_t(sum + 16384)))) >> 15);
            }
        return o;
    };
    const auto g13 = gauss(13, 0.125), g25 = gauss(25, 1.0 / 32);
    // The narrow window feeds the corner measure, the wide one the local energy that the measure
    // is divided by.
    const auto A = corr(pxx, g13), B = corr(pyy, g13), C = corr(pxy, g13), c = corr(pxx, g25), d = corr(pyy, g25);
    const auto wrap = [](int64_t v) { return int64_t(int32_t(uint32_t(uint64_t(v)))); };
    std::vector<int64_t> R(W * H, 0);
    for (int64_t y = 12; y < H - 12; ++y)
        for (int64_t x = 12; x < W - 12; ++x) {
            const int64_t e = y * W + x;
            // The squares wrap at 32 bits: a sum of 46341 already exceeds the signed range when
            // squared and turns negative.
            const int64_t s2 = wrap((A[e] + B[e]) * (A[e] + B[e])), q2 = wrap((c[e] + d[e]) * (c[e] + d[e]));
            const int64_t r = wrap(wrap(A[e] * B[e] - C[e] * C[e]) - int64_t(std::floor(double(s2) / 25)));
            // The divisor is kept at 1 or more, which covers flat regions and a wrapped, negative
            // q2.
            const int64_t n = std::max<int64_t>(int64_t(std::floor(double(q2) / 40000)), 1);
            // This division rounds towards zero, unlike the floors around it, so small negative
            // responses become 0.
            R[e] = r / n;
        }
    Adaptive out;
    // Columns form the outer loop, so corners come out column by column, not in raster order.
    // Starting 2 pixels inside the image leaves a single candidate for a 5 x 5 one.
    for (int64_t x = 14; x < W - 14; ++x)
        for (int64_t y = 14; y < H - 14; ++y) {
            const int64_t v = R[y * W + x];
            bool ok = float(v) > float(threshold);
            for (int j = -2; j <= 2 && ok; ++j)
                for (int i = -2; i <= 2; ++i)
                    if (R[(y + j) * W + x + i] > v) ok = false;
            if (!ok || out.xy.size() >= 2 * max) continue;
            // Moves the corner to the peak of a parabola through three responses, in steps of
            // 1/128 pixel. For f0 = 100, fm = 80 and fp = 90, h = 5 and q = -15, so the shift is
            // -640 / -30, cut to 21, or about 0.16 pixel towards fp. Subtracting 12 removes the
            // frame.
            const auto refine = [](int64_t f0, int64_t fm, int64_t fp, int64_t pos) {
                // The limit of 2^22 keeps h * 128 within 2^29.
                const int64_t h = std::clamp<int64_t>(int64_t(std::floor(double(fp - fm) / 2)), -4194304, 4194304);
                const int64_t q = int64_t(std::floor(double(fp + fm) / 2)) - f0;
                // With q = 0 the divisor becomes 2, which avoids a division by zero.
                const double dd = double(-(h * 128)) / double(q ? 2 * q : 2);
                return float(128 * pos + int64_t(std::trunc(dd))) * (1.0f / 128) - 12.0f;
            };
            out.xy.push_back(refine(v, R[y * W + x - 1], R[y * W + x + 1], x));
            out.xy.push_back(refine(v, R[(y - 1) * W + x], R[(y + 1) * W + x], y));
        }
    return out;
}

TEST_F(HarrisTest, AdaptiveMatchesItsDefinition) {
    ORVT_NOT_UNDER_TSAN("the definition's correlations of every plane");
    Rng rng(34115);
    const struct {
        uint32_t w, h;
    } shapes[] = {{5, 5}, {6, 9}, {40, 30}, {61, 47}, {33, 70}};
    size_t total = 0;
    for (const auto& sh : shapes) {
        Image im = makeImage(sh.w, sh.h, sh.w + 3, 1);
        paintScene(im, rng, 20);
        for (int32_t thr : {-5, 0, 3, 50}) {
            const Adaptive want = adaptiveDefinition(im, thr, SIZE_MAX);
            total += want.xy.size() / 2;
            orvt::forEachPath(
                [&](const orvt::PathConfig& path) {
                    // The list holds two floats per corner, so a quarter of its size is a cap at
                    // half the corners.
                    for (uint32_t max : {100000u, 0u, 1u, uint32_t(want.xy.size() / 4)}) {
                        std::vector<float> xy(2 * size_t(max) + 4, -99.f);
                        uint32_t n = 0xFFFFFFFF;
                        // The definition has no counterpart to the fifth argument, so the odd
                        // value 0xDEAD checks that it does not influence the result.
                        orvCornerHarrisAdaptiveu8(im.data(), sh.w, sh.h, im.stride, 0xDEAD, xy.data(), max, &n, thr);
                        const size_t count = std::min<size_t>(max, want.xy.size() / 2);
                        ASSERT_EQ(n, count) << path.name << " " << sh.w << "x" << sh.h << " t " << thr;
                        for (size_t i = 0; i < 2 * count; ++i) ASSERT_EQ(xy[i], want.xy[i]) << path.name << " " << i;
                        for (size_t i = 2 * count; i < xy.size(); ++i) ASSERT_EQ(xy[i], -99.f);
                    }
                },
                {orvt::k1Worker, orvt::k4Workers, orvt::k7Workers});
        }
    }
    // Makes sure that the comparisons above covered a fair number of corners and not mostly empty
    // lists.
    EXPECT_GT(total, 20u);
    // Checks: sizes below 5, nulls, a short stride; nothing written.
    Image im = makeImage(10, 10);
    float xy[4];
    uint32_t n = 77;
    orvt::LogCapture log;
    orvCornerHarrisAdaptiveu8(im.data(), 4, 10, 10, 0, xy, 2, &n, 0);
    orvCornerHarrisAdaptiveu8(im.data(), 10, 4, 10, 0, xy, 2, &n, 0);
    orvCornerHarrisAdaptiveu8(im.data(), 10, 10, 9, 0, xy, 2, &n, 0);
    orvCornerHarrisAdaptiveu8(nullptr, 10, 10, 10, 0, xy, 2, &n, 0);
    EXPECT_EQ(log.count("in: orvCornerHarrisAdaptiveu8"), 4u);
    EXPECT_EQ(n, 77u);
    // Refused scratch memory leaves the count unchanged here, whereas orvCornerHarrisu8 sets it to
    // 0 in the same situation.
    platform_heap_refuse_all(1);
    orvCornerHarrisAdaptiveu8(im.data(), 10, 10, 10, 0, xy, 2, &n, 0);
    platform_heap_refuse_all(0);
    EXPECT_EQ(n, 77u);
}

}  // namespace
