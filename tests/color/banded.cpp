// The banded colour conversions (RGB888 to grey and YCrCb, the chroma swap)
// against a per-pixel model written here: random sizes, strides, offsets,
// worker counts and Highway targets with guard bytes around every plane;
// the band arithmetic; the vector rows in the kernel harness; the exact
// values, the strided note, refusals; OpenCV where it computes the same.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "color/banded/banded.h"
#include "kernels.h"
#include "orvik.h"
#include "orvt.h"

#ifdef ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// ---- the model ----

uint8_t greyModel(const uint8_t* p) { return uint8_t((19595 * p[0] + 38469 * p[1] + 7471 * p[2] + 32768) >> 16); }
void yCrCbModel(const uint8_t* p, uint8_t* out) {
    const int r = p[0], g = p[1], b = p[2];
    out[0] = uint8_t((9798 * r + 19235 * g + 3736 * b + 16384) >> 15);
    out[1] = uint8_t(std::min(255, 128 + ((16384 * r - 13720 * g - 2664 * b + 16384) >> 15)));
    out[2] = uint8_t(std::min(255, 128 + ((-5529 * r - 10855 * g + 16384 * b + 16384) >> 15)));
}

// An entry: bytes per pixel of its planes, the call (strides as given, 0
// allowed unless `packedOnly`), and the model of one pixel.
struct Entry {
    const char* name;
    uint32_t srcPx, dstPx;
    bool packedOnly;  // takes no strides: rows packed in both images
    std::function<void(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t)> call;
    void (*model)(const uint8_t* s, uint8_t* d);
};

const std::vector<Entry>& entries() {
    static const std::vector<Entry> e = {
        {"orvColorRGB888ToGrayu8", 3, 1, false, orvColorRGB888ToGrayu8,
         [](const uint8_t* s, uint8_t* d) { d[0] = greyModel(s); }},
        {"orvColorRGB888toYCrCbu8_v2", 3, 3, false, orvColorRGB888toYCrCbu8_v2, yCrCbModel},
        {"orvColorRGB888toYCrCbu8", 3, 3, true,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t, uint8_t* d, uint32_t) { orvColorRGB888toYCrCbu8(s, w, h, d); },
         yCrCbModel},
        {"orvColorCbCrSwapu8", 2, 2, false, orvColorCbCrSwapu8,
         [](const uint8_t* s, uint8_t* d) {
             d[0] = s[1];
             d[1] = s[0];
         }},
        // The exported kernels and references, on the same model.
        {"ColorRGB888ToGrayu8Z", 3, 1, false, ColorRGB888ToGrayu8Z, [](const uint8_t* s, uint8_t* d) { d[0] = greyModel(s); }},
        {"orvColorRGB888ToGrayu8C", 3, 1, false, orvColorRGB888ToGrayu8C,
         [](const uint8_t* s, uint8_t* d) { d[0] = greyModel(s); }},
        {"RGB2YCbCr", 3, 3, true,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t, uint8_t* d, uint32_t) { RGB2YCbCr(s, w, h, d); }, yCrCbModel},
        {"orvColorRGB888toYCrCbu8C", 3, 3, false, orvColorRGB888toYCrCbu8C, yCrCbModel},
        {"orvColorCbCrSwapu8C", 2, 2, false, orvColorCbCrSwapu8C,
         [](const uint8_t* s, uint8_t* d) {
             d[0] = s[1];
             d[1] = s[0];
         }},
    };
    return e;
}

// One case: random planes (offsets from 128-byte alignment, strides packed,
// zero or padded), the call, every pixel against the model, every guard.
::testing::AssertionResult runCase(const Entry& e, uint32_t w, uint32_t h, Rng& rng) {
    const uint32_t srcRow = w * e.srcPx, dstRow = w * e.dstPx;
    uint32_t ss = 0, ds = 0;
    if (!e.packedOnly && rng.range(0, 3)) {
        ss = orvt::randomStride(rng, srcRow);
        ds = orvt::randomStride(rng, dstRow);
    }
    const uint32_t srcOff = e.packedOnly ? 4 * uint32_t(rng.range(0, 2)) : orvt::randomOffset(rng);
    const uint32_t dstOff = e.packedOnly ? 2 * uint32_t(rng.range(0, 3)) : orvt::randomOffset(rng);
    GuardedImage src(srcRow, h, ss ? ss : srcRow, srcOff), dst(dstRow, h, ds ? ds : dstRow, dstOff);
    src.fillRandom(rng);
    dst.fillRandom(rng);
    e.call(src.data(), w, h, ss, dst.data(), ds);
    uint8_t want[3];
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            e.model(src.row(y) + x * e.srcPx, want);
            if (std::memcmp(want, dst.row(y) + x * e.dstPx, e.dstPx))
                return ::testing::AssertionFailure()
                       << e.name << " " << w << "x" << h << " strides " << ss << "/" << ds << ": pixel " << x << ","
                       << y << " byte 0 want " << int(want[0]) << " got " << int(dst.row(y)[x * e.dstPx]);
        }
    if (!src.damage().empty() || !dst.damage().empty())
        return ::testing::AssertionFailure() << e.name << " " << w << "x" << h << ": " << src.damage() << dst.damage();
    return ::testing::AssertionSuccess();
}

uint32_t randomWidth(Rng& rng) {
    switch (rng.range(0, 2)) {
    case 0: return uint32_t(rng.range(1, 9));
    case 1: return uint32_t(rng.range(10, 200));
    default: return 32 * uint32_t(rng.range(1, 8)) + uint32_t(rng.range(-2, 2));
    }
}

class ColorBanded : public orvt::PlatformTest {};

TEST_F(ColorBanded, EveryEntryMatchesItsDefinition) {
    Rng rng(1);
    orvt::forEachTarget([&](const char*) {
        for (const Entry& e : entries())
            for (int i = 0; i < 16; ++i) ASSERT_TRUE(runCase(e, randomWidth(rng), uint32_t(rng.range(1, 12)), rng));
    });
}

// Heights around every threshold (40 x workers, 29 rows of the swap) and
// well past them, at several worker counts: the pool's bands give the
// model's bytes, every row written once.
TEST_F(ColorBanded, TallImagesInBandsAtEveryWorkerCount) {
    Rng rng(2);
    for (uint32_t workers : {1u, 2u, 4u, 7u, 16u}) {
        platform_set_workers(workers);
        for (const Entry& e : entries())
            for (uint32_t h : {29u, 30u, 40 * workers, 40 * workers + 1, 80 * workers + 1, 1000u})
                ASSERT_TRUE(runCase(e, uint32_t(rng.range(1, 70)), h, rng)) << workers << " workers";
    }
}

// A refused submission: the caller converts the bands no worker took.
TEST_F(ColorBanded, RefusedSubmissionStillConvertsEveryRow) {
    Rng rng(3);
    for (const Entry& e : entries()) {
        platform_reset();
        platform_set_workers(4);
        platform_refuse_submit(2);
        ASSERT_TRUE(runCase(e, 64, 400, rng));
    }
}

TEST_F(ColorBanded, BandCounts) {
    platform_set_workers(4);
    // 1000 rows: 12 bands of 83 rows and one of 4; 80 x 4 rows: 4 of 80.
    EXPECT_EQ(orv::color::colorBandCount(1000, 80), 12u);
    EXPECT_EQ(orv::color::colorBandCount(320, 80), 4u);
    EXPECT_EQ(orv::color::colorBandCount(321, 80), 4u);
    EXPECT_EQ(orv::color::colorBandCount(319, 80), 4u);
    EXPECT_EQ(orv::color::colorBandCount(0xFFFFFFFFu, 80), 0xFFFFFFFFu / 320 * 4);
    platform_set_workers(1);
    EXPECT_EQ(orv::color::colorBandCount(41, 80), 1u);
    EXPECT_EQ(orv::color::colorBandCount(160, 80), 2u);
}

// The strided YCrCb rows take the reference and say so, once per band: 1000
// rows at 4 workers are 13 bands.
TEST_F(ColorBanded, StridedYCrCbNoteOncePerBand) {
    Rng rng(4);
    platform_set_workers(4);
    const uint32_t w = 16;
    for (auto [h, notes] : {std::pair{1000u, 13u}, std::pair{160u, 1u}}) {
        GuardedImage src(3 * w, h, 3 * w + 4), dst(3 * w, h, 3 * w + 4);
        src.fillRandom(rng);
        orvt::LogCapture log;
        orvColorRGB888toYCrCbu8_v2(src.data(), w, h, src.stride(), dst.data(), dst.stride());
        EXPECT_EQ(log.count("orvColorRGB888toYCrCbu8Z doesn't have a strided Z6 implementation. So, calling the "
                            "C-implementaion.",
                            2),
                  notes)
            << h << " rows";
        EXPECT_TRUE(log.has("orvColorRGB888toYCrCbu8_v2:src=", 1));
        // The packed rows of the same pixels say nothing.
        log.clear();
        GuardedImage packed(3 * w, h), out(3 * w, h);
        orvColorRGB888toYCrCbu8_v2(packed.data(), w, h, 0, out.data(), 0);
        EXPECT_FALSE(log.has("strided Z6"));
    }
}

TEST_F(ColorBanded, ExactValues) {
    const uint8_t px[][3] = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 128, 128}};
    const uint8_t grey[] = {255, 0, 76, 150, 29, 128};
    const uint8_t ycc[][3] = {{255, 128, 128}, {0, 128, 128}, {76, 255, 85}, {150, 21, 44}, {29, 107, 255}, {128, 128, 128}};
    uint8_t g[6], y[18], y2[18];
    orvColorRGB888ToGrayu8(&px[0][0], 6, 1, 0, g, 0);
    orvColorRGB888toYCrCbu8(&px[0][0], 6, 1, y);
    orvColorRGB888toYCrCbu8_v2(&px[0][0], 3, 2, 0, y2, 0);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(g[i], grey[i]) << i;
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(y[3 * i + c], ycc[i][c]) << i << "," << c;
            EXPECT_EQ(y2[3 * i + c], ycc[i][c]) << i << "," << c;
        }
    }
    const uint8_t pairs[] = {1, 2, 3, 4, 5, 6};
    uint8_t swapped[6], back[6];
    orvColorCbCrSwapu8(pairs, 3, 1, 0, swapped, 0);
    orvColorCbCrSwapu8(swapped, 3, 1, 0, back, 0);
    EXPECT_EQ(std::vector<uint8_t>(swapped, swapped + 6), (std::vector<uint8_t>{2, 1, 4, 3, 6, 5}));
    EXPECT_EQ(std::vector<uint8_t>(back, back + 6), std::vector<uint8_t>(pairs, pairs + 6));
}

// The packed YCrCb run writes exactly 3 x width x height bytes, an odd count
// of pixels included, at any alignment (the reference path below 4 bytes).
TEST_F(ColorBanded, PackedRunWritesExactlyItsPixels) {
    Rng rng(5);
    for (auto [w, h] : {std::pair{1u, 1u}, std::pair{3u, 3u}, std::pair{5u, 7u}, std::pair{33u, 1u}})
        for (uint32_t off : {0u, 1u, 2u, 3u}) {
            GuardedImage src(3 * w * h, 1, 0, off), dst(3 * w * h, 1, 0, (off + 1) % 4);
            src.fillRandom(rng);
            orvColorRGB888toYCrCbu8(src.data(), w, h, dst.data());
            uint8_t want[3];
            for (uint32_t i = 0; i < w * h; ++i) {
                yCrCbModel(src.data() + 3 * i, want);
                ASSERT_EQ(0, std::memcmp(want, dst.data() + 3 * i, 3)) << w << "x" << h << " pixel " << i;
            }
            ASSERT_TRUE(orvt::intact(dst));
        }
}

// Null planes, zero sizes and strides below their rows: one report naming
// the function, nothing written.
TEST_F(ColorBanded, RefusalsWriteNothing) {
    for (const Entry& e : entries()) {
        const uint32_t w = 9, h = 5;
        struct Case {
            uint32_t w, h, ss, ds;
            bool nullSrc, nullDst;
        };
        std::vector<Case> cases = {{0, h, 0, 0, false, false}, {w, 0, 0, 0, false, false}, {w, h, 0, 0, true, false},
                                   {w, h, 0, 0, false, true}};
        if (!e.packedOnly) {
            cases.push_back({w, h, w * e.srcPx - 1, 0, false, false});
            cases.push_back({w, h, 0, w * e.dstPx - 1, false, false});
            cases.push_back({w, h, 0xFFFFFFF0u, 1, false, false});
        }
        for (const Case& c : cases) {
            GuardedImage src(w * e.srcPx, h), dst(w * e.dstPx, h);
            dst.fill(0x5A);
            orvt::LogCapture log;
            e.call(c.nullSrc ? nullptr : src.data(), c.w, c.h, c.ss, c.nullDst ? nullptr : dst.data(), c.ds);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w * e.dstPx; ++x)
                    ASSERT_EQ(dst.row(y)[x], 0x5A) << e.name << " case w=" << c.w << " h=" << c.h << " ss=" << c.ss;
            ASSERT_TRUE(orvt::intact(dst));
            const bool reported = log.has(std::string("in: ") + e.name);
            const bool zeroSize = !c.w || !c.h;
            // The entries report a zero size; the kernels and references write nothing silently.
            const bool entry = std::string(e.name).rfind("orvColor", 0) == 0 && std::string(e.name).back() != 'C';
            EXPECT_EQ(reported, !zeroSize || entry) << e.name << " w=" << c.w << " h=" << c.h << "\n" << log.dump();
        }
    }
}

// A misaligned swap (pointer or stride not a multiple of 8) runs the
// reference on the caller's thread: the same bytes, and no pool submission.
TEST_F(ColorBanded, MisalignedSwapStaysOnTheCaller) {
    Rng rng(6);
    platform_set_workers(4);
    const uint32_t w = 40, h = 300;
    GuardedImage src(2 * w, h, 2 * w + 4), dst(2 * w, h, 2 * w + 8), ref(2 * w, h, 2 * w + 8);
    src.fillRandom(rng);
    const platform_counts before = orvt::counts();
    orvColorCbCrSwapu8(src.data(), w, h, src.stride(), dst.data(), dst.stride());
    const platform_counts after = orvt::counts();
    EXPECT_EQ(after.submits, before.submits);
    orvColorCbCrSwapu8C(src.data(), w, h, src.stride(), ref.data(), ref.stride());
    EXPECT_TRUE(orvt::sameRows(ref, dst));
    // Aligned, the same rows go to the pool.
    GuardedImage a(2 * w, h, 2 * w + 8), b(2 * w, h, 2 * w + 8);
    a.copyRowsFrom(dst);
    orvColorCbCrSwapu8(a.data(), w, h, a.stride(), b.data(), b.stride());
    EXPECT_GT(orvt::counts().submits, after.submits);
}

#ifdef ORVIK_HAVE_OPENCV
// OpenCV's RGB2GRAY and RGB2YCrCb within 1 (their weights round
// differently), the swap exactly as mixChannels.
TEST_F(ColorBanded, OpenCvAgrees) {
    Rng rng(7);
    const int w = 197, h = 61;
    cv::Mat rgb(h, w, CV_8UC3);
    rng.fill(rgb.data, rgb.total() * 3);
    cv::Mat grey(h, w, CV_8UC1), ycc(h, w, CV_8UC3), cvGrey, cvYcc;
    orvColorRGB888ToGrayu8(rgb.data, w, h, uint32_t(rgb.step), grey.data, uint32_t(grey.step));
    orvColorRGB888toYCrCbu8_v2(rgb.data, w, h, uint32_t(rgb.step), ycc.data, uint32_t(ycc.step));
    cv::cvtColor(rgb, cvGrey, cv::COLOR_RGB2GRAY);
    cv::cvtColor(rgb, cvYcc, cv::COLOR_RGB2YCrCb);
    cv::Mat dg, dy;
    cv::absdiff(grey, cvGrey, dg);
    cv::absdiff(ycc, cvYcc, dy);
    double maxG, maxY;
    cv::minMaxLoc(dg, nullptr, &maxG);
    cv::minMaxLoc(dy.reshape(1), nullptr, &maxY);
    EXPECT_LE(maxG, 1.0);
    EXPECT_LE(maxY, 1.0);
    cv::Mat pairs(h, w, CV_8UC2), swapped(h, w, CV_8UC2), cvSwapped(h, w, CV_8UC2);
    rng.fill(pairs.data, pairs.total() * 2);
    orvColorCbCrSwapu8(pairs.data, w, h, uint32_t(pairs.step), swapped.data, uint32_t(swapped.step));
    const int fromTo[] = {0, 1, 1, 0};
    cv::mixChannels(&pairs, 1, &cvSwapped, 1, fromTo, 2);
    EXPECT_EQ(cv::norm(swapped, cvSwapped, cv::NORM_INF), 0.0);
}
#endif

// The vector rows split their sums in 16-bit lanes: every RGB triple gives
// the C rows' bytes, on every target.
TEST_F(ColorBanded, VectorRowsEqualTheCRowsOnEveryTriple) {
    constexpr uint32_t kAll = 1u << 24;
    std::vector<uint8_t> rgb(3 * size_t(kAll));
    for (uint32_t i = 0; i < kAll; ++i) {
        rgb[3 * size_t(i)] = uint8_t(i >> 16);
        rgb[3 * size_t(i) + 1] = uint8_t(i >> 8);
        rgb[3 * size_t(i) + 2] = uint8_t(i);
    }
    std::vector<uint8_t> grey(kAll), ycc(3 * size_t(kAll)), got(3 * size_t(kAll));
    orv::color::greyRowC(rgb.data(), grey.data(), kAll);
    orv::color::yCrCbRowC(rgb.data(), ycc.data(), kAll);
    orvt::forEachTarget([&](const char* target) {
        orv::color::greyRowFast(rgb.data(), got.data(), kAll);
        ASSERT_EQ(0, std::memcmp(grey.data(), got.data(), kAll)) << target << " grey";
        orv::color::yCrCbRowFast(rgb.data(), got.data(), kAll);
        ASSERT_EQ(0, std::memcmp(ycc.data(), got.data(), 3 * size_t(kAll))) << target << " YCrCb";
    });
}

// ---- the vector rows in the kernel harness ----

const orvt::KernelRegistrar kRows{
    {"banded greyRow", {3}, 1, [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::greyRowC(s[0], d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::greyRowFast(s[0], d, w); }},
    {"banded yCrCbRow", {3}, 3, [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::yCrCbRowC(s[0], d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::yCrCbRowFast(s[0], d, w); }},
    {"banded swapRow", {2}, 2, [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::swapRowC(s[0], d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::swapRowFast(s[0], d, w); }},
};

}  // namespace
