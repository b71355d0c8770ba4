// Two-times up-sampling: the six entries and their bodies against a
// definition by sample positions (random sizes, strides and offsets,
// sources against inaccessible pages, guard bytes around every
// destination), the row kernels (odd interleaved lengths), OpenCV's exact
// bilinear resize, the values the definition gives, and bad arguments.
#include <functional>
#include <string>
#include <vector>

#include "orvik.h"
#include "orvt.h"
#include "path_support.h"
#include "resample/upsample/upsample.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// Along one axis of n source samples, output j: an edge copy (far < 0) or
// a 3:1 blend of source samples near and far.
struct Tap {
    // near carries weight 3 and far weight 1; far = -1 turns the blend into a plain copy.
    int64_t near, far;
};
// The centre of output j lies at (j + 0.5) / 2 - 0.5 on the source axis, a quarter of a sample
// from near. With n = 2, outputs 0 to 3 give {0, -1}, {0, 1}, {1, 0} and {1, -1}.
Tap tapOf(int64_t j, int64_t n) {
    if (j == 0) return {0, -1};
    // Tested before the blend, which would otherwise pair the last sample with far = n, one past
    // the axis. With n = 1 the two edge cases cover both outputs.
    if (j == 2 * n - 1) return {n - 1, -1};
    const int64_t i = (j - 1) / 2;
    return j % 2 ? Tap{i, i + 1} : Tap{i + 1, i};
}

// Output (X, Y) channel c of an up-sampling doubling the columns when
// `cols` and the rows when `rows`; C bytes per pixel.
uint8_t sampleAt(const GuardedImage& s, uint32_t w, uint32_t h, uint32_t C, bool cols, bool rows, int64_t X,
                 int64_t Y, uint32_t c) {
    // An axis that is not doubled maps to itself with far = -1, so one function serves all three
    // shapes.
    const Tap tx = cols ? tapOf(X, w) : Tap{X, -1};
    const Tap ty = rows ? tapOf(Y, h) : Tap{Y, -1};
    auto p = [&](int64_t x, int64_t y) { return int64_t(s.row(uint32_t(y))[C * x + c]); };
    if (tx.far < 0 && ty.far < 0) return uint8_t(p(tx.near, ty.near));
    // The weights sum to 4 and the added 2 rounds halves up: near 0 and far 255 give 257 >> 2 =
    // 64, the mirrored sample 767 >> 2 = 191.
    if (ty.far < 0) return uint8_t((3 * p(tx.near, ty.near) + p(tx.far, ty.near) + 2) >> 2);
    if (tx.far < 0) return uint8_t((3 * p(tx.near, ty.near) + p(tx.near, ty.far) + 2) >> 2);
    // The products of the two 3:1 blends sum to 16 and are rounded once. Rounding each axis in
    // turn can differ: with 0, 2 in the near row and 0, 0 in the far row this gives 14 >> 4 = 0,
    // two steps give 1.
    return uint8_t((9 * p(tx.near, ty.near) + 3 * p(tx.far, ty.near) + 3 * p(tx.near, ty.far) + p(tx.far, ty.far) + 8) >> 4);
}

using Fn = void (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);
struct Form {
    const char* name;
    uint32_t C;
    bool cols, rows;
    Fn fn;
};
const std::vector<Form>& forms() {
    static const std::vector<Form> f = {
        {"orvUpsampleVerticalu8", 1, false, true, orvUpsampleVerticalu8},
        {"orvUpsampleHorizontalu8", 1, true, false, orvUpsampleHorizontalu8},
        {"orvUpsample2Du8", 1, true, true, orvUpsample2Du8},
        {"orvUpsampleVerticalInterleavedu8", 2, false, true, orvUpsampleVerticalInterleavedu8},
        {"orvUpsampleHorizontalInterleavedu8", 2, true, false, orvUpsampleHorizontalInterleavedu8},
        {"orvUpsample2DInterleavedu8", 2, true, true, orvUpsample2DInterleavedu8},
        {"orvUpsampleVerticalu8C", 1, false, true, orvUpsampleVerticalu8C},
        {"orvUpsampleHorizontalu8C", 1, true, false, orvUpsampleHorizontalu8C},
        {"orvUpsample2Du8C", 1, true, true, orvUpsample2Du8C},
        {"orvUpsampleVerticalInterleavedu8C", 2, false, true, orvUpsampleVerticalInterleavedu8C},
        {"orvUpsampleHorizontalInterleavedu8C", 2, true, false, orvUpsampleHorizontalInterleavedu8C},
        {"orvUpsample2DInterleavedu8C", 2, true, true, orvUpsample2DInterleavedu8C},
    };
    return f;
}

class Upsample : public orvt::PlatformTest {};

HWY_BEFORE_TEST(UpsampleTargets);

// Every Highway target: widths below and above the vector blocks.
TEST_P(UpsampleTargets, EqualsDefinition) {
    Rng rng(0x0b5a);
    for (const Form& f : forms())
        for (int i = 0; i < 40; ++i) {
            // The first six rounds pin widths 1 to 3 at heights 1 and 2, where edge copies make up
            // much of the output; later rounds draw random sizes.
            const uint32_t w = uint32_t(i < 6 ? i % 3 + 1 : rng.range(1, 150)), h = uint32_t(i < 6 ? i / 3 + 1 : rng.range(1, 12));
            const uint32_t ow = f.cols ? 2 * w : w, oh = f.rows ? 2 * h : h;
            const bool packed = rng.range(0, 3) == 0;
            const uint32_t ss = packed ? 0 : orvt::randomStride(rng, f.C * w);
            const uint32_t ds = packed ? 0 : orvt::randomStride(rng, f.C * ow);
            GuardedImage src(f.C * w, h, ss, orvt::randomOffset(rng));
            src.fillRandom(rng);
            const auto side = rng.range(0, 1) ? orvt::EdgePlane::kEndAtPage : orvt::EdgePlane::kStartAtPage;
            // The function under test reads the fenced copy while sampleAt reads src, so both must
            // hold the same pixels. The side decides whether reads past the end or before the
            // start meet the page.
            const orvt::EdgePlane fenced = orvt::fencedCopy(src, side);
            GuardedImage got(f.C * ow, oh, ds, orvt::randomOffset(rng)), want(f.C * ow, oh, got.stride());
            for (uint32_t Y = 0; Y < oh; ++Y)
                for (uint32_t X = 0; X < ow; ++X)
                    for (uint32_t c = 0; c < f.C; ++c) want.row(Y)[f.C * X + c] = sampleAt(src, w, h, f.C, f.cols, f.rows, X, Y, c);
            // A final C in the name marks a body. Only an entry is handed the 0 strides of a
            // packed round; a body gets the real ones.
            const bool body = std::string(f.name).back() == 'C';
            f.fn(fenced.data(), w, h, body || !packed ? fenced.stride() : 0, got.data(), body || !packed ? got.stride() : 0);
            const auto ctx = ::testing::Message() << f.name << " w=" << w << " h=" << h << " ss=" << ss << " ds=" << ds;
            ASSERT_TRUE(orvt::sameRows(want, got)) << ctx;
            ASSERT_TRUE(orvt::intact(got)) << ctx;
        }
}

TEST_F(Upsample, Values) {
    // Vertical, three columns.
    const uint8_t v[6] = {10, 20, 30, 50, 60, 70};
    // In column 0, row 1 is (3 * 10 + 50 + 2) >> 2 = 20 and row 2 is (3 * 50 + 10 + 2) >> 2 = 40;
    // rows 0 and 3 are copies.
    uint8_t out[12];
    orvUpsampleVerticalu8(v, 3, 2, 0, out, 0);
    const uint8_t vw[12] = {10, 20, 30, 20, 30, 40, 40, 50, 60, 50, 60, 70};
    EXPECT_EQ(std::memcmp(out, vw, 12), 0);
    // Horizontal.
    const uint8_t h1[2] = {0, 255}, h2[2] = {7, 8};
    uint8_t o4[4];
    orvUpsampleHorizontalu8(h1, 2, 1, 0, o4, 0);
    EXPECT_EQ(std::vector<uint8_t>(o4, o4 + 4), (std::vector<uint8_t>{0, 64, 191, 255}));
    orvUpsampleHorizontalu8(h2, 2, 1, 0, o4, 0);
    EXPECT_EQ(std::vector<uint8_t>(o4, o4 + 4), (std::vector<uint8_t>{7, 7, 8, 8}));
    // Two dimensions.
    const uint8_t a[4] = {0, 0, 16, 16}, b[4] = {0, 16, 0, 16};
    uint8_t o16[16];
    // a changes only from row to row and b only from column to column, so swapped axes would show.
    // The inner values are (4 * 16 + 8) >> 4 = 4 and (12 * 16 + 8) >> 4 = 12.
    orvUpsample2Du8(a, 2, 2, 0, o16, 0);
    EXPECT_EQ(std::vector<uint8_t>(o16, o16 + 16),
              (std::vector<uint8_t>{0, 0, 0, 0, 4, 4, 4, 4, 12, 12, 12, 12, 16, 16, 16, 16}));
    orvUpsample2Du8(b, 2, 2, 0, o16, 0);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(std::vector<uint8_t>(o16 + 4 * r, o16 + 4 * r + 4), (std::vector<uint8_t>{0, 4, 12, 16}));
    // One row, one column: two equal rows, two equal samples.
    const uint8_t one[3] = {9, 200, 31};
    uint8_t o6[12];
    orvUpsample2Du8(one, 3, 1, 0, o6, 0);
    EXPECT_EQ(std::memcmp(o6, o6 + 6, 6), 0);
    orvUpsampleHorizontalu8(one, 1, 1, 0, o6, 0);
    EXPECT_TRUE(o6[0] == 9 && o6[1] == 9);
    // Interleaved rows of an odd byte count: the first nBytes pairs of the
    // up-sampling of ceil(nBytes / 2) pairs.
    const uint8_t pairs[6] = {0, 100, 40, 140, 80, 180};
    // The third pair lies beyond the two that either call covers, so the expected last pair (40,
    // 140) is an edge copy and not a blend with (80, 180).
    uint8_t full[12], part[12];
    // The marker shows where writing stopped: 3 pairs are 6 bytes, so byte 6 has to keep it.
    std::memset(part, 0xEE, sizeof part);
    upsampleRowHorizontalInterleavedu8(pairs, full, 4);  // pairs (0,100), (40,140) -> 4 pairs
    upsampleRowHorizontalInterleavedu8(pairs, part, 3);  // 3 pairs of those
    EXPECT_EQ(std::memcmp(full, part, 6), 0);
    EXPECT_EQ(part[6], 0xEE);
    EXPECT_EQ(std::vector<uint8_t>(full, full + 8), (std::vector<uint8_t>{0, 100, 10, 110, 30, 130, 40, 140}));
}

#if ORVIK_HAVE_OPENCV
// OpenCV's exact bilinear resize to twice the size computes the same.
TEST_F(Upsample, OpenCV) {
    Rng rng(77);
    for (uint32_t C : {1u, 2u})
        for (uint32_t w : {5u, 33u, 100u}) {
            const uint32_t h = 7 + w % 5;
            GuardedImage src(C * w, h), got(4 * C * w, 2 * h);
            src.fillRandom(rng);
            (C == 1 ? orvUpsample2Du8 : orvUpsample2DInterleavedu8)(src.data(), w, h, src.stride(), got.data(), got.stride());
            // The Mat is a view of src's memory; its width counts pixels and the type carries C.
            const cv::Mat s(int(h), int(w), C == 1 ? CV_8UC1 : CV_8UC2, src.data(), src.stride());
            cv::Mat r;
            cv::resize(s, r, cv::Size(int(2 * w), int(2 * h)), 0, 0, cv::INTER_LINEAR_EXACT);
            for (uint32_t y = 0; y < 2 * h; ++y)
                ASSERT_EQ(std::memcmp(r.ptr(int(y)), got.row(y), 2 * C * w), 0) << "C=" << C << " w=" << w << " y=" << y;
        }
}
#endif

TEST_F(Upsample, BadArguments) {
    GuardedImage src(16, 4), got(64, 8), untouched(64, 8);
    src.fill(3);
    got.fill(0x77);
    untouched.fill(0x77);
    for (const Form& f : forms()) {
        if (std::string(f.name).back() == 'C') continue;
        struct Bad {
            const uint8_t* s;
            uint32_t w, h, ss;
            uint8_t* d;
            uint32_t ds;
        };
        // Each case spoils one argument and keeps the others valid; the bad strides are one byte
        // below a packed row.
        const Bad bad[] = {{nullptr, 8, 4, 0, got.data(), 0},
                           {src.data(), 8, 4, 0, nullptr, 0},
                           {src.data(), 0, 4, 0, got.data(), 0},
                           {src.data(), 8, 0, 0, got.data(), 0},
                           {src.data(), 8, 4, 8 * f.C - 1, got.data(), 0},
                           {src.data(), 8, 4, 0, got.data(), (f.cols ? 16 : 8) * f.C - 1},
                           {src.data(), 0x80000000u, 4, 0, got.data(), 0}};  // a row past 32 bits
        for (const Bad& b : bad) {
            // With one channel and columns not doubled the row is 2^31 bytes, which 32 bits hold,
            // so this is no error there. For the other forms it reaches 2^32 or more.
            if (b.w == 0x80000000u && (f.cols ? 2 : 1) * f.C < 2) continue;
            orvt::LogCapture log;
            f.fn(b.s, b.w, b.h, b.ss, b.d, b.ds);
            EXPECT_EQ(log.count(std::string("in: ") + f.name, 2), 1u) << f.name << "\n" << log.dump();
            EXPECT_TRUE(orvt::sameRows(untouched, got)) << f.name;
        }
    }
    // The trace carries the defaulted strides.
    orvt::LogCapture log;
    // Four pixels of two bytes make 8 bytes a source row and, with the columns doubled, 16 a
    // destination row.
    orvUpsampleHorizontalInterleavedu8(src.data(), 4, 4, 0, got.data(), 0);
    EXPECT_TRUE(log.has("orvUpsampleHorizontalInterleavedu8:src=", 1));
    EXPECT_TRUE(log.has("srcStride=8, dst=", 1) && log.has("dstStride=16", 1)) << log.dump();
}

}  // namespace
