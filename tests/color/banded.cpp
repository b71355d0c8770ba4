// The banded colour conversions (RGB888 to grey and YCrCb, the chroma swap)
// against a per-pixel model written here: random sizes, strides, offsets,
// worker counts and Highway targets with guard bytes around every plane;
// the band arithmetic; the vector rows in the kernel harness; the exact
// values, the strided note, refusals; OpenCV where it computes the same.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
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

// HSV on its own table of nearest reciprocals.
uint32_t nearestInverse(int i) { return i ? uint32_t(std::lround(65536.0 / i)) : 0; }
void hsvModel(const uint8_t* p, uint8_t* out) {
    const int r = p[0], g = p[1], b = p[2];
    const int mx = std::max({r, g, b}), d = mx - std::min({r, g, b});
    const int inv = int(nearestInverse(d));
    int h = r == mx ? (g - b) * inv + (g < b ? 6 * 65536 : 0) : g == mx ? (b - r) * inv + 2 * 65536 : (r - g) * inv + 4 * 65536;
    out[0] = uint8_t((((85 * h) >> 1) + 32768) >> 16);
    out[1] = uint8_t((255 * d * int(nearestInverse(mx)) + 32768) >> 16);
    out[2] = uint8_t(mx);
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
        {"orvColorRGB888ToHSV888u8", 3, 3, false,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) {
             orvColorRGB888ToHSV888u8(s, w, h, ss, d, ds);
         },
         hsvModel},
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

// The 4:2:0 frames beside NV21 (Cr first) to RGBA and NV12 (U first) to
// RGB, and HSV beside RGB2HSV_FULL: the pixels differing by more than one
// step counted (OpenCV's matrices and hue scale round differently).
TEST_F(ColorBanded, OpenCvFramesAndHsvClose) {
    Rng rng(10);
    const int w = 320, h = 240;
    cv::Mat frame(h * 3 / 2, w, CV_8UC1);
    rng.fill(frame.data, frame.total());
    cv::Mat rgba(h, w, CV_8UC4), w565(h, w, CV_16UC1), cvRgba, cvRgb;
    orvColorYUV420toRGB8888u8(frame.data, w, h, rgba.data);
    orvColorYUV420toRGB565u8(frame.data, w, h, w565.data);
    cv::cvtColor(frame, cvRgba, cv::COLOR_YUV2RGBA_NV21);
    cv::cvtColor(frame, cvRgb, cv::COLOR_YUV2RGB_NV12);
    size_t rgbaOff = 0, rgb565Off = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* a = rgba.ptr<uint8_t>(y) + 4 * x;
            const uint8_t* b = cvRgba.ptr<uint8_t>(y) + 4 * x;
            for (int c = 0; c < 3; ++c) rgbaOff += std::abs(a[c] - b[c]) > 1;
            // Below Y = 16 the RGB565 matrix goes on darkening (OpenCV clamps Y - 16 at 0).
            if (frame.ptr<uint8_t>(y)[x] < 16) continue;
            const int v = w565.ptr<uint16_t>(y)[x];
            const uint8_t* n = cvRgb.ptr<uint8_t>(y) + 3 * x;
            // Our word: B in the top bits, R in the low ones; one 5- or 6-bit step apart at most.
            rgb565Off += std::abs((v & 31) - (n[0] >> 3)) > 1;
            rgb565Off += std::abs(((v >> 5) & 63) - (n[1] >> 2)) > 1;
            rgb565Off += std::abs((v >> 11) - (n[2] >> 3)) > 1;
        }
    EXPECT_LT(rgbaOff, size_t(w) * h * 3 / 100) << "RGBA channels more than 1 apart";
    EXPECT_LT(rgb565Off, size_t(w) * h * 3 / 100) << "RGB565 channels more than one step apart";

    cv::Mat rgb(h, w, CV_8UC3), hsv(h, w, CV_8UC3), cvHsv;
    rng.fill(rgb.data, rgb.total() * 3);
    ASSERT_EQ(orvColorRGB888ToHSV888u8(rgb.data, w, h, uint32_t(rgb.step), hsv.data, uint32_t(hsv.step)), 0);
    cv::cvtColor(rgb, cvHsv, cv::COLOR_RGB2HSV_FULL);
    size_t hsvOff = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* a = hsv.ptr<uint8_t>(y) + 3 * x;
            const uint8_t* b = cvHsv.ptr<uint8_t>(y) + 3 * x;
            const int dh = std::abs(a[0] - b[0]);
            hsvOff += std::min(dh, 256 - dh) > 1 || std::abs(a[1] - b[1]) > 1 || a[2] != b[2];
        }
    EXPECT_LT(hsvOff, size_t(w) * h / 100) << "HSV pixels more than 1 apart";
}
#endif

// The exhaustive cases: every target in the release run, the best one only
// under the sanitizers.
void forExhaustiveTargets(const std::function<void(const char*)>& fn) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    fn("default");
#else
    orvt::forEachTarget(fn);
#endif
}

// The vector rows split their sums in 16-bit lanes or take the HSV
// reciprocals from float divisions: every RGB triple gives the C rows'
// bytes, on every target.
TEST_F(ColorBanded, VectorRowsEqualTheCRowsOnEveryTriple) {
    constexpr uint32_t kAll = 1u << 24;
    std::vector<uint8_t> rgb(3 * size_t(kAll));
    for (uint32_t i = 0; i < kAll; ++i) {
        rgb[3 * size_t(i)] = uint8_t(i >> 16);
        rgb[3 * size_t(i) + 1] = uint8_t(i >> 8);
        rgb[3 * size_t(i) + 2] = uint8_t(i);
    }
    std::vector<uint8_t> grey(kAll), ycc(3 * size_t(kAll)), hsv(3 * size_t(kAll)), got(3 * size_t(kAll));
    orv::color::greyRowC(rgb.data(), grey.data(), kAll);
    orv::color::yCrCbRowC(rgb.data(), ycc.data(), kAll);
    orv::color::hsvRowC(rgb.data(), hsv.data(), kAll);
    forExhaustiveTargets([&](const char* target) {
        orv::color::greyRowFast(rgb.data(), got.data(), kAll);
        ASSERT_EQ(0, std::memcmp(grey.data(), got.data(), kAll)) << target << " grey";
        orv::color::yCrCbRowFast(rgb.data(), got.data(), kAll);
        ASSERT_EQ(0, std::memcmp(ycc.data(), got.data(), 3 * size_t(kAll))) << target << " YCrCb";
        orv::color::hsvRowFast(rgb.data(), got.data(), kAll);
        ASSERT_EQ(0, std::memcmp(hsv.data(), got.data(), 3 * size_t(kAll))) << target << " HSV";
    });
}

// Every (Y, Cr, Cb) through the 4:2:0 RGBA8888 row: each chroma pair with
// every luma value on one of its two pixels, on every target.
TEST_F(ColorBanded, RgbaRowEqualsTheCRowOnEveryTriple) {
    constexpr uint32_t kAll = 1u << 24;
    std::vector<uint8_t> luma(kAll), chroma(kAll);
    for (uint32_t i = 0; i < kAll; ++i) {
        luma[i] = uint8_t(i);
        chroma[i] = uint8_t(i & 1 ? i >> 8 : i >> 16);  // pair i / 2: Cr = i >> 16, Cb = (i >> 8) & 255
    }
    std::vector<uint8_t> want(4 * size_t(kAll)), got(4 * size_t(kAll));
    orv::color::rgba8888RowC(luma.data(), chroma.data(), want.data(), kAll);
    forExhaustiveTargets([&](const char* target) {
        orv::color::rgba8888RowFast(luma.data(), chroma.data(), got.data(), kAll);
        ASSERT_EQ(0, std::memcmp(want.data(), got.data(), want.size())) << target;
    });
}

// Every (Y, Cb, Cr) through the block-stream rows, chroma full and halved
// across (each chroma byte then serves a pixel pair), on every target.
TEST_F(ColorBanded, JpegRowsEqualTheCRowsOnEveryTriple) {
    constexpr uint32_t kAll = 1u << 24;
    std::vector<uint8_t> luma(kAll), cb(kAll), cr(kAll), cbHalf(kAll / 2), crHalf(kAll / 2);
    for (uint32_t i = 0; i < kAll; ++i) {
        luma[i] = uint8_t(i);
        cb[i] = uint8_t(i >> 8);
        cr[i] = uint8_t(i >> 16);
    }
    for (uint32_t p = 0; p < kAll / 2; ++p) {
        cbHalf[p] = uint8_t(2 * p >> 8);
        crHalf[p] = uint8_t(2 * p >> 16);
    }
    std::vector<uint8_t> want(3 * size_t(kAll)), wantHalf(3 * size_t(kAll)), got(3 * size_t(kAll));
    orv::color::jpegRowC(luma.data(), cb.data(), cr.data(), want.data(), kAll);
    orv::color::jpegHalfRowC(luma.data(), cbHalf.data(), crHalf.data(), wantHalf.data(), kAll);
    forExhaustiveTargets([&](const char* target) {
        orv::color::jpegRowFast(luma.data(), cb.data(), cr.data(), got.data(), kAll);
        ASSERT_EQ(0, std::memcmp(want.data(), got.data(), want.size())) << target;
        orv::color::jpegHalfRowFast(luma.data(), cbHalf.data(), crHalf.data(), got.data(), kAll);
        ASSERT_EQ(0, std::memcmp(wantHalf.data(), got.data(), wantHalf.size())) << target << " halved";
    });
}

TEST_F(ColorBanded, HsvValuesAndStatus) {
    const uint8_t px[][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},     {255, 255, 0}, {0, 255, 255},
                             {255, 0, 255}, {255, 0, 1},   {255, 128, 0},   {255, 255, 255}, {0, 0, 0},
                             {128, 128, 128}, {1, 0, 0}, {10, 5, 5}};
    const uint8_t hsv[][3] = {{0, 255, 255},  {85, 255, 255},  {170, 255, 255}, {42, 255, 255}, {127, 255, 255},
                              {213, 255, 255}, {255, 255, 255}, {21, 255, 255},  {0, 0, 255},    {0, 0, 0},
                              {0, 0, 128},     {0, 255, 1},     {0, 128, 10}};
    constexpr uint32_t n = sizeof(px) / 3;
    uint8_t out[3 * n];
    ASSERT_EQ(orvColorRGB888ToHSV888u8(&px[0][0], n, 1, 0, out, 0), 0);
    for (uint32_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(out[3 * i + c], hsv[i][c]) << "pixel " << i << " byte " << c;
    for (int i = 0; i < 256; ++i) EXPECT_EQ(orv::color::orvHSVInvTable[i], nearestInverse(i)) << i;
    EXPECT_EQ(orvColorRGB888ToHSV888u8(&px[0][0], 4, 1, 11, out, 0), 3);
    EXPECT_EQ(orvColorRGB888ToHSV888u8(nullptr, 4, 1, 0, out, 0), 3);
    EXPECT_EQ(orvColorRGB888ToHSV888u8(&px[0][0], 0, 1, 0, out, 0), 3);
}

// ---- YUV 4:2:0 frames ----

// RGB565 from (Y, U, V); RGBA8888 from (Y, Cr, Cb).
void rgb565Model(int y, int u, int v, uint8_t* out) {
    const auto cl = [](int x) { return std::clamp(x, 0, 255); };
    const int c = 298 * (y - 16);
    const int r = cl((c + 409 * (v - 128)) >> 8), g = cl((c - 100 * (u - 128) - 208 * (v - 128)) >> 8),
              b = cl((c + 517 * (u - 128)) >> 8);
    const int word = (b >> 3) << 11 | (g >> 2) << 5 | (r >> 3);
    out[0] = uint8_t(word);
    out[1] = uint8_t(word >> 8);
}
void rgbaModel(int y, int cr, int cb, uint8_t* out) {
    const auto cl = [](int x) { return std::clamp(x, 0, 255); };
    const int yy = 1192 * std::max(y - 16, 0);
    out[0] = uint8_t(cl((yy + 1634 * (cr - 128)) >> 10));
    out[1] = uint8_t(cl((yy - 833 * (cr - 128) - 400 * (cb - 128)) >> 10));
    out[2] = uint8_t(cl((yy + 2066 * (cb - 128)) >> 10));
    out[3] = 255;
}

struct FrameEntry {
    const char* name;
    uint32_t dstPx;
    bool evenOnly;  // converts floor(h / 2) row pairs of floor(w / 2) pixel pairs
    std::function<void(const uint8_t*, uint32_t, uint32_t, uint8_t*)> call;
    void (*model)(int y, int first, int second, uint8_t* out);
};

const std::vector<FrameEntry>& frameEntries() {
    static const std::vector<FrameEntry> e = {
        {"orvColorYUV420toRGB565u8", 2, false, orvColorYUV420toRGB565u8, rgb565Model},
        {"orvColorYUV420toRGB565u8C", 2, false, orvColorYUV420toRGB565u8C, rgb565Model},
        {"color_YUV420toRGB565", 2, false,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint8_t* d) { color_YUV420toRGB565(s, w, h, d, s + size_t(w) * h); },
         rgb565Model},
        {"orvColorYUV420toRGB8888u8", 4, false, orvColorYUV420toRGB8888u8, rgbaModel},
        {"color_YUV420toRGB8888", 4, true, color_YUV420toRGB8888, rgbaModel},
    };
    return e;
}

// A frame of w x h luma and ceil(h / 2) chroma rows, packed, at `offset`
// past a 128-byte boundary; the destination packed.
::testing::AssertionResult runFrame(const FrameEntry& e, uint32_t w, uint32_t h, uint32_t offset, Rng& rng) {
    const uint32_t ch = (h + 1) / 2;
    GuardedImage src(w * (h + ch), 1, 0, offset), dst(w * e.dstPx * h, 1, 0, offset);
    src.fillRandom(rng);
    dst.fillRandom(rng);
    std::vector<uint8_t> want(dst.data(), dst.data() + size_t(w) * e.dstPx * h);
    const uint32_t rows = e.evenOnly ? h & ~1u : h, cols = e.evenOnly ? w & ~1u : w;
    const uint8_t* chroma = src.data() + size_t(w) * h;
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < cols; ++x) {
            const uint8_t* pair = chroma + size_t(y / 2) * w + (x & ~1u);
            e.model(src.data()[size_t(y) * w + x], pair[0], pair[1], &want[(size_t(y) * w + x) * e.dstPx]);
        }
    e.call(src.data(), w, h, dst.data());
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i] != dst.data()[i])
            return ::testing::AssertionFailure() << e.name << " " << w << "x" << h << " offset " << offset << ": byte "
                                                 << i << " (pixel " << i / e.dstPx << ") want " << int(want[i])
                                                 << " got " << int(dst.data()[i]);
    if (!src.damage().empty() || !dst.damage().empty())
        return ::testing::AssertionFailure() << e.name << ": " << src.damage() << dst.damage();
    return ::testing::AssertionSuccess();
}

// Even widths over random sizes and alignments, on every target; tall
// frames in bands at several worker counts (65 rows: the last band odd).
TEST_F(ColorBanded, FramesMatchTheirDefinition) {
    Rng rng(8);
    orvt::forEachTarget([&](const char*) {
        for (const FrameEntry& e : frameEntries())
            for (int i = 0; i < 12; ++i)
                ASSERT_TRUE(runFrame(e, 2 * uint32_t(rng.range(1, 60)), uint32_t(rng.range(1, 9)),
                                     uint32_t(rng.range(0, 3)) * 2, rng));
    });
    for (uint32_t workers : {1u, 3u, 4u, 16u}) {
        platform_set_workers(workers);
        for (const FrameEntry& e : frameEntries())
            for (uint32_t h : {64u, 65u, 66u, 301u})
                for (uint32_t offset : {0u, 2u}) ASSERT_TRUE(runFrame(e, 2 * uint32_t(rng.range(1, 40)), h, offset, rng));
    }
}

TEST_F(ColorBanded, FrameValues) {
    struct Case {
        uint8_t y, first, second;
        uint8_t rgb565[3];  // R, G, B before packing
        uint8_t rgba[3];
    };
    const Case cases[] = {
        {16, 128, 128, {0, 0, 0}, {0, 0, 0}},       {0, 128, 128, {0, 0, 0}, {0, 0, 0}},
        {128, 128, 128, {130, 130, 130}, {130, 130, 130}}, {235, 128, 128, {254, 254, 254}, {254, 254, 254}},
        {128, 255, 128, {130, 80, 255}, {255, 27, 130}},   {128, 128, 255, {255, 27, 130}, {130, 80, 255}},
        {255, 128, 128, {255, 255, 255}, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        // A 2 x 2 frame: four luma bytes of the same value and one pair.
        const uint8_t frame[6] = {c.y, c.y, c.y, c.y, c.first, c.second};
        uint16_t w565[4];
        uint8_t rgba[16];
        orvColorYUV420toRGB565u8(frame, 2, 2, reinterpret_cast<uint8_t*>(w565));
        orvColorYUV420toRGB8888u8(frame, 2, 2, rgba);
        const uint16_t want = uint16_t((c.rgb565[2] >> 3) << 11 | (c.rgb565[1] >> 2) << 5 | (c.rgb565[0] >> 3));
        EXPECT_EQ(w565[3], want) << int(c.y) << "," << int(c.first) << "," << int(c.second);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(rgba[12 + k], c.rgba[k]) << int(c.y) << " channel " << k;
        EXPECT_EQ(rgba[15], 255);
    }
    const uint8_t white[6] = {235, 235, 235, 235, 128, 128};
    uint16_t w565[4];
    orvColorYUV420toRGB565u8(white, 2, 2, reinterpret_cast<uint8_t*>(w565));
    EXPECT_EQ(w565[0], 0xFFFF);
}

// An odd width cannot be a frame (its chroma rows hold width / 2 pairs):
// reported, nothing written; so are zero sizes and null pointers.
TEST_F(ColorBanded, FrameRefusalsWriteNothing) {
    for (const FrameEntry& e : frameEntries()) {
        if (e.evenOnly) continue;
        for (auto [w, h, nullSrc] : {std::tuple{7u, 4u, false}, std::tuple{0u, 4u, false}, std::tuple{8u, 0u, false},
                                     std::tuple{8u, 4u, true}}) {
            GuardedImage src(8 * 6, 1), dst(8 * 4 * 4, 1);
            dst.fill(0x5A);
            orvt::LogCapture log;
            e.call(nullSrc ? nullptr : src.data(), w, h, dst.data());
            for (uint32_t i = 0; i < dst.rowBytes(); ++i) ASSERT_EQ(dst.data()[i], 0x5A) << e.name << " w=" << w;
            ASSERT_TRUE(orvt::intact(dst));
            if (w && h) {
                EXPECT_TRUE(log.has("Assert failure")) << e.name << " w=" << w << "\n" << log.dump();
            }
        }
    }
}

// The strided RGBA8888 reference: random strides, odd widths (the chroma
// rows hold ceil(w / 2) pairs), destination rows at the stride rounded down
// to 4; a chroma stride below 2 ceil(w / 2) refused.
TEST_F(ColorBanded, StridedRgbaReference) {
    Rng rng(9);
    for (int i = 0; i < 40; ++i) {
        const uint32_t w = uint32_t(rng.range(1, 90)), h = uint32_t(rng.range(1, 9));
        const uint32_t pairs = 2 * ((w + 1) / 2);
        const uint32_t ys = w + uint32_t(rng.range(0, 9)), cs = pairs + uint32_t(rng.range(0, 9));
        const uint32_t ds = 4 * w + uint32_t(rng.range(0, 9));
        // Luma rows, then the chroma plane right after height luma rows.
        GuardedImage src(ys * h + cs * ((h + 1) / 2), 1), dst(ds / 4 * 4 * (h - 1) + 4 * w, 1);
        src.fillRandom(rng);
        dst.fillRandom(rng);
        std::vector<uint8_t> want(dst.data(), dst.data() + dst.rowBytes());
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* pair = src.data() + size_t(ys) * h + size_t(y / 2) * cs + (x & ~1u);
                rgbaModel(src.data()[size_t(y) * ys + x], pair[0], pair[1], &want[size_t(y) * (ds / 4 * 4) + 4 * x]);
            }
        orvColorYCrCb420PseudoPlanarToRGB8888u8C(src.data(), w, h, ys, cs, dst.data(), ds);
        ASSERT_EQ(0, std::memcmp(want.data(), dst.data(), want.size())) << w << "x" << h;
        ASSERT_TRUE(orvt::intact(dst));
        const std::vector<uint8_t> before(dst.data(), dst.data() + dst.rowBytes());
        orvColorYCrCb420PseudoPlanarToRGB8888u8C(src.data(), w, h, ys, pairs - 1, dst.data(), ds);
        ASSERT_EQ(0, std::memcmp(before.data(), dst.data(), before.size()));
    }
}

// ---- pseudo-planar 4:2:0 to RGBA8888 ----

// A frame at strides: height luma rows at ys, the chroma plane right after
// them at cs; the destination rows at ds rounded down to 4.
struct Pseudo420Case {
    uint32_t w, h, ys, cs, ds, srcOff, dstOff;
};

::testing::AssertionResult runPseudo420(const Pseudo420Case& c, Rng& rng, bool expectWritten = true) {
    const uint32_t pairs = 2 * ((c.w + 1) / 2);
    const uint32_t ys = c.ys ? c.ys : c.w, cs = c.cs ? c.cs : pairs, step = (c.ds ? c.ds : 4 * c.w) / 4 * 4;
    GuardedImage src(ys * c.h + cs * ((c.h + 1) / 2), 1, 0, c.srcOff), dst(4 * c.w, c.h, step, c.dstOff);
    src.fillRandom(rng);
    dst.fillRandom(rng);
    std::vector<uint8_t> want(size_t(4) * c.w * c.h), before(want.size());
    for (uint32_t y = 0; y < c.h; ++y) {
        std::memcpy(&before[size_t(y) * 4 * c.w], dst.row(y), 4 * c.w);
        for (uint32_t x = 0; x < c.w; ++x) {
            const uint8_t* pair = src.data() + size_t(ys) * c.h + size_t(y / 2) * cs + (x & ~1u);
            rgbaModel(src.data()[size_t(y) * ys + x], pair[0], pair[1], &want[(size_t(y) * c.w + x) * 4]);
        }
    }
    orvColorYCrCb420PseudoPlanarToRGB8888u8(src.data(), c.w, c.h, c.ys, c.cs, dst.data(), c.ds);
    const std::vector<uint8_t>& expect = expectWritten ? want : before;
    for (uint32_t y = 0; y < c.h; ++y)
        if (std::memcmp(&expect[size_t(y) * 4 * c.w], dst.row(y), 4 * c.w))
            return ::testing::AssertionFailure() << c.w << "x" << c.h << " ys " << c.ys << " cs " << c.cs << " ds "
                                                 << c.ds << " offsets " << c.srcOff << "/" << c.dstOff << ": row " << y;
    if (!src.damage().empty() || !dst.damage().empty())
        return ::testing::AssertionFailure() << c.w << "x" << c.h << ": " << src.damage() << dst.damage();
    return ::testing::AssertionSuccess();
}

Pseudo420Case randomPseudo420(Rng& rng, uint32_t h) {
    const uint32_t w = uint32_t(rng.range(0, 3)) ? uint32_t(rng.range(1, 300)) : 128 * uint32_t(rng.range(1, 3));
    Pseudo420Case c{w, h, 0, 0, 0, 0, 0};
    if (rng.range(0, 2)) {
        c.ys = orvt::randomStride(rng, w);
        c.cs = orvt::randomStride(rng, 2 * ((w + 1) / 2));
        c.ds = orvt::randomStride(rng, 4 * w, 4) + uint32_t(rng.range(0, 3));  // not always a multiple of 4
        c.srcOff = orvt::randomOffset(rng);
        c.dstOff = orvt::randomOffset(rng, 4);
    }
    return c;
}

// Every path: the WMU bands (128- and 64-byte contexts, contexts refused,
// fewer contexts than workers), the scalar rows and the band driver without
// units, the reference; aligned and staged planes, odd widths and heights.
TEST_F(ColorBanded, Pseudo420OnEveryPath) {
    Rng rng(11);
    for (const orvt::FailurePath& path : orvt::pathsWithFailures(orvt::kEveryPath - orvt::PathSet{orvt::kScratchRefused})) {
        for (uint32_t h : {1u, 2u, 3u, 8u, 41u, 204u, 330u}) {
            path.apply();
            ASSERT_TRUE(runPseudo420(randomPseudo420(rng, h), rng)) << path.name;
        }
        // Every plane aligned: no staging.
        path.apply();
        ASSERT_TRUE(runPseudo420({256, 50, 256, 256, 1024, 0, 0}, rng)) << path.name;
    }
}

// With WMU units, a call with any plane off a multiple of 128 needs its
// scratch: refused, nothing is written; a call with every plane aligned
// needs none. Without units nothing is allocated.
TEST_F(ColorBanded, Pseudo420Scratch) {
    Rng rng(12);
    platform_heap_refuse_all(1);
    EXPECT_TRUE(runPseudo420({256, 50, 256, 256, 1024, 0, 0}, rng));
    EXPECT_TRUE(runPseudo420({200, 50, 0, 0, 0, 4, 0}, rng, false));
    platform_heap_refuse_all(0);
    platform_set_units(0);
    platform_heap_refuse_all(1);
    EXPECT_TRUE(runPseudo420({200, 50, 0, 0, 0, 4, 0}, rng));
    platform_heap_refuse_all(0);
}

TEST_F(ColorBanded, Pseudo420RefusalsAndKernels) {
    std::vector<uint8_t> buf(4096, 0x5A), out(4096, 0x5A);
    // A chroma stride below ceil(w / 2) pairs, a luma stride below the
    // width, a destination stride below 4 w (after rounding down to 4).
    for (auto [w, ys, cs, ds] : {std::tuple{9u, 9u, 9u, 36u}, std::tuple{8u, 7u, 8u, 32u}, std::tuple{9u, 9u, 10u, 35u}}) {
        orvt::LogCapture log;
        orvColorYCrCb420PseudoPlanarToRGB8888u8(buf.data(), w, 4, ys, cs, out.data(), ds);
        EXPECT_TRUE(log.has("in: orvColorYCrCb420PseudoPlanarToRGB8888u8")) << w << "," << ys << "," << cs << "," << ds;
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 0x5A; }));
    }
    // The WMU kernels: nVec vectors and rem pixels, exactly their bytes.
    Rng rng(13);
    GuardedImage y(300, 1), c(300, 1), rgba(1200, 1), rgb(900, 1);
    y.fillRandom(rng);
    c.fillRandom(rng);
    YCrCb420PseudoPlanarToRGB8888_wmu_asm(y.data(), c.data(), rgba.data(), 2, 44, 128);
    YCrCb420PseudoPlanarToRGB888_wmu_asm(y.data(), c.data(), rgb.data(), 4, 44, 64, nullptr, nullptr);
    for (uint32_t x = 0; x < 300; ++x) {
        uint8_t want[4];
        rgbaModel(y.data()[x], c.data()[x & ~1u], c.data()[x | 1u], want);
        ASSERT_EQ(0, std::memcmp(want, rgba.data() + 4 * x, 4)) << x;
        ASSERT_EQ(0, std::memcmp(want, rgb.data() + 3 * x, 3)) << x;
    }
    EXPECT_EQ(rgba.damage(), "");
    EXPECT_EQ(rgb.damage(), "");
}

// ---- block streams ----

// An arrangement: MCU pixels, bytes, Cb and Cr block offsets, chroma halving.
struct McuForm {
    const char* name;
    uint32_t w, h, bytes, cb, cr;
    bool h2, v2;
};
const McuForm kForms[] = {{"H1V1", 8, 8, 192, 64, 128, false, false},
                          {"H2V1", 16, 8, 256, 128, 192, true, false},
                          {"H1V2", 8, 16, 256, 128, 192, false, true},
                          {"H2V2", 16, 16, 384, 256, 320, true, true}};

// Stream offsets of pixel (x, y)'s luma, Cb and Cr bytes.
struct McuBytes {
    size_t y, cb, cr;
};
McuBytes mcuBytesOf(const McuForm& f, uint32_t width, uint32_t x, uint32_t y) {
    const size_t m = (width + f.w - 1) / f.w;
    const size_t base = f.bytes * ((y / f.h) * m + x / f.w);
    const uint32_t px = x % f.w, py = y % f.h;
    size_t block = 0;
    if (f.h2 && f.v2)
        block = (py < 8 ? 0 : 128) + (px < 8 ? 0 : 64);
    else if (f.h2)
        block = px < 8 ? 0 : 64;
    else if (f.v2)
        block = py < 8 ? 0 : 64;
    const uint32_t cx = f.h2 ? px / 2 : px, cy = f.v2 ? py / 2 : py;
    return {base + block + 8 * (py % 8) + px % 8, base + f.cb + 8 * cy + cx, base + f.cr + 8 * cy + cx};
}
void jpegModel(int y, int cb, int cr, uint8_t* out) {
    const auto cl = [](int v) { return uint8_t(std::clamp(v, 0, 255)); };
    const int cb2 = 2 * cb - 255, cr2 = 2 * cr - 255;
    out[0] = cl(y + ((22970 * cr2 + 16384) >> 15));
    out[1] = cl(y + ((-5638 * cb2 - 11700 * cr2 + 16384) >> 15));
    out[2] = cl(y + ((29032 * cb2 + 16384) >> 15));
}

using BlockFn = void (*)(const uint8_t*, uint32_t, uint32_t, uint8_t*);
struct BlockEntry {
    const char* name;
    int form;
    BlockFn fn;
};
const BlockEntry kBlockEntries[] = {
    {"orvColorYCrCbH1V1toRGB888u8", 0, orvColorYCrCbH1V1toRGB888u8},
    {"orvColorYCrCbH2V1toRGB888u8", 1, orvColorYCrCbH2V1toRGB888u8},
    {"orvColorYCrCbH1V2toRGB888u8", 2, orvColorYCrCbH1V2toRGB888u8},
    {"orvColorYCrCbH2V2toRGB888u8", 3, orvColorYCrCbH2V2toRGB888u8},
    {"ColorYCrCbH1V1toRGB888u8Z", 0, ColorYCrCbH1V1toRGB888u8Z},
    {"ColorYCrCbH2V1toRGB888u8Z", 1, ColorYCrCbH2V1toRGB888u8Z},
    {"ColorYCrCbH1V2toRGB888u8Z", 2, ColorYCrCbH1V2toRGB888u8Z},
    {"ColorYCrCbH2V2toRGB888u8Z", 3, ColorYCrCbH2V2toRGB888u8Z},
    {"orvColorYCrCbH1V1toRGB888u8C", 0, orvColorYCrCbH1V1toRGB888u8C},
    {"orvColorYCrCbH2V1toRGB888u8_unhandled", 1, orvColorYCrCbH2V1toRGB888u8_unhandled},
    {"orvColorYCrCbH1V2toRGB888u8_unhandled", 2, orvColorYCrCbH1V2toRGB888u8_unhandled},
    {"orvColorYCrCbH2V2toRGB888u8_unhandled", 3, orvColorYCrCbH2V2toRGB888u8_unhandled},
};

// A stream of exactly ceil(h / MCU height) MCU rows at `offset`, the
// destination packed: every pixel against the model, guards intact.
::testing::AssertionResult runBlocks(const BlockEntry& e, uint32_t w, uint32_t h, uint32_t srcOff, uint32_t dstOff,
                                     Rng& rng) {
    const McuForm& f = kForms[e.form];
    const size_t bytes = size_t(f.bytes) * ((w + f.w - 1) / f.w) * ((h + f.h - 1) / f.h);
    GuardedImage src(uint32_t(bytes), 1, 0, srcOff), dst(3 * w * h, 1, 0, dstOff);
    src.fillRandom(rng);
    dst.fillRandom(rng);
    e.fn(src.data(), w, h, dst.data());
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const McuBytes b = mcuBytesOf(f, w, x, y);
            uint8_t want[3];
            jpegModel(src.data()[b.y], src.data()[b.cb], src.data()[b.cr], want);
            if (std::memcmp(want, dst.data() + 3 * (size_t(y) * w + x), 3))
                return ::testing::AssertionFailure() << e.name << " " << w << "x" << h << " offsets " << srcOff << "/"
                                                     << dstOff << ": pixel " << x << "," << y;
        }
    if (!src.damage().empty() || !dst.damage().empty())
        return ::testing::AssertionFailure() << e.name << " " << w << "x" << h << ": " << src.damage() << dst.damage();
    return ::testing::AssertionSuccess();
}

TEST_F(ColorBanded, BlockAddressingFollowsTheLayout) {
    // H2V2, width 32: pixel (20, 9) is in MCU (1, 0), its bottom-left block.
    const McuBytes b = mcuBytesOf(kForms[3], 32, 20, 9);
    EXPECT_EQ(b.y, 524u);
    EXPECT_EQ(b.cb, 674u);
    EXPECT_EQ(b.cr, 738u);
}

// Every routine over widths that are and are not multiples of the MCU
// width (25: a pixel alone at the end), odd heights, every alignment, every
// target; the entries also in bands (81, 200 rows) at several worker counts.
TEST_F(ColorBanded, BlockStreamsMatchTheirDefinition) {
    Rng rng(14);
    orvt::forEachTarget([&](const char*) {
        for (const BlockEntry& e : kBlockEntries)
            for (int i = 0; i < 10; ++i) {
                // Widths past one run of 512 columns, too (i = 1, 2).
                const uint32_t w = i == 0   ? 25
                                   : i < 3  ? uint32_t(rng.range(513, 1100))
                                   : uint32_t(rng.range(1, 3)) == 1 ? 16 * uint32_t(rng.range(1, 6))
                                                                    : uint32_t(rng.range(1, 100));
                ASSERT_TRUE(runBlocks(e, w, uint32_t(rng.range(1, 40)), uint32_t(rng.range(0, 4)),
                                      uint32_t(rng.range(0, 8)), rng));
            }
    });
    for (uint32_t workers : {1u, 3u, 4u, 16u}) {
        platform_set_workers(workers);
        for (int i = 0; i < 4; ++i)
            for (uint32_t h : {80u, 81u, 161u, 200u})
                for (uint32_t off : {0u, 2u})
                    ASSERT_TRUE(runBlocks(kBlockEntries[i], 16 * uint32_t(rng.range(1, 8)) + (off ? 8 : 0), h, off, off,
                                          rng));
    }
}

TEST_F(ColorBanded, BlockValuesTracesAndRefusals) {
    struct Case {
        uint8_t y, cb, cr, r, g, b;
    };
    const Case cases[] = {{128, 128, 128, 129, 127, 129}, {0, 128, 128, 1, 0, 1},  {255, 128, 128, 255, 254, 255},
                          {128, 127, 127, 127, 129, 127}, {0, 0, 0, 0, 135, 0},    {255, 255, 255, 255, 120, 255}};
    for (const Case& c : cases) {
        std::vector<uint8_t> mcu(192);
        std::fill(mcu.begin(), mcu.begin() + 64, c.y);
        std::fill(mcu.begin() + 64, mcu.begin() + 128, c.cb);
        std::fill(mcu.begin() + 128, mcu.end(), c.cr);
        uint8_t out[3 * 64];
        orvColorYCrCbH1V1toRGB888u8(mcu.data(), 8, 8, out);
        EXPECT_EQ(out[0], c.r) << int(c.y);
        EXPECT_EQ(out[1], c.g) << int(c.y);
        EXPECT_EQ(out[2], c.b) << int(c.y);
    }
    // Only the two vertical forms trace their calls; every routine reports a
    // zero size or null pointer under its own name and writes nothing.
    std::vector<uint8_t> buf(4096), out(4096, 0x5A);
    for (const BlockEntry& e : kBlockEntries) {
        orvt::LogCapture log;
        e.fn(buf.data(), 16, 0, out.data());
        e.fn(nullptr, 16, 4, out.data());
        EXPECT_EQ(log.count(std::string("in: ") + e.name), 2u) << e.name << "\n" << log.dump();
        const bool traced = std::string(e.name).find("V2toRGB888u8") != std::string::npos &&
                            std::string(e.name).rfind("orv", 0) == 0 && std::string(e.name).find('_') == std::string::npos;
        EXPECT_EQ(log.has(std::string(e.name) + ":pYCrCbconst="), traced) << e.name;
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 0x5A; })) << e.name;
    }
}

// The odd-height routines convert the one row whose luma and Cb rows they
// are given, as the whole conversion converts it.
TEST_F(ColorBanded, BlockOddHeightRow) {
    Rng rng(15);
    for (int form : {2, 3}) {
        const McuForm& f = kForms[form];
        const uint32_t w = 40, h = 17, r = 16;
        const size_t m = (w + f.w - 1) / f.w;
        std::vector<uint8_t> src(f.bytes * m * 2), whole(3 * w * h), row(3 * w);
        rng.fill(src.data(), src.size());
        kBlockEntries[form + 8].fn(src.data(), w, h, whole.data());
        const uint8_t* mcu = src.data() + f.bytes * m * (r / f.h);
        const uint32_t py = r % f.h;
        const uint8_t* yRow = mcu + (f.h2 && py >= 8 ? 128 : 0) + 8 * (f.h2 ? py % 8 : py);
        const uint8_t* cRow = mcu + f.cb + 8 * (py / 2);
        (form == 2 ? orvColorYCrCbH1V2toRGB888u8_oddheight : orvColorYCrCbH2V2toRGB888u8_oddheight)(yRow, cRow, w, 1,
                                                                                                     row.data());
        EXPECT_EQ(0, std::memcmp(row.data(), whole.data() + 3 * w * r, 3 * w)) << f.name;
    }
}

// ---- the vector rows in the kernel harness ----

const orvt::KernelRegistrar kRows{
    {"banded greyRow", {3}, 1, [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::greyRowC(s[0], d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::greyRowFast(s[0], d, w); }},
    {"banded yCrCbRow", {3}, 3, [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::yCrCbRowC(s[0], d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::yCrCbRowFast(s[0], d, w); }},
    {"banded rgb565Row", {1, 1}, 2,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::rgb565RowC(s[0], s[1], d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::rgb565RowFast(s[0], s[1], d, w); }, 2, 2},
    {"banded rgba8888Row", {1, 1}, 4,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::rgba8888RowC(s[0], s[1], d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::rgba8888RowFast(s[0], s[1], d, w); }, 2, 2},
    {"banded rgb888From420Row", {1, 1}, 3,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::rgb888From420RowC(s[0], s[1], d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::rgb888From420RowFast(s[0], s[1], d, w); }, 2, 2},
    {"banded jpegRow", {1, 1, 1}, 3,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::jpegRowC(s[0], s[1], s[2], d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::jpegRowFast(s[0], s[1], s[2], d, w); }},
    {"banded jpegHalfRow", {1, 1, 1}, 3,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::jpegHalfRowC(s[0], s[1], s[2], d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::jpegHalfRowFast(s[0], s[1], s[2], d, w); }},
    {"banded hsvRow", {3}, 3, [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::hsvRowC(s[0], d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::hsvRowFast(s[0], d, w); }},
    {"banded swapRow", {2}, 2, [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::swapRowC(s[0], d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::color::swapRowFast(s[0], d, w); }},
};

}  // namespace
