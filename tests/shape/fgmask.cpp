// Foreground mask segmentation: masks of random blobs against OpenCV's
// external contours, filtered by their point count and drawn filled (equal
// up to one-pixel spikes, which the collinear edges of the drawing fold
// away); the exact cases; refused work blocks at every allocation; bad
// arguments; guard bytes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "orvik.h"
#include "orvt.h"
#include "platform_control.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::GuardedImage;
using orvt::Rng;

class FGMaskTest : public orvt::PlatformTest {};

// Both corners are inclusive, so (2, 2, 12, 12) paints 11x11 pixels. Nothing is clipped to the
// image.
void rect(GuardedImage& img, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint8_t v) {
    for (uint32_t y = y0; y <= y1; ++y)
        for (uint32_t x = x0; x <= x1; ++x) img.row(y)[x] = v;
}

TEST_F(FGMaskTest, ExactCases) {
    {  // all zero stays zero
        GuardedImage img(20, 10, 24);
        img.fill(0);
        orvSegmentFGMasku8(img.data(), 20, 10, 24, 0, 0);
        for (uint32_t y = 0; y < 10; ++y)
            for (uint32_t x = 0; x < 20; ++x) EXPECT_EQ(img.row(y)[x], 0);
        EXPECT_TRUE(img.damage().empty());
    }
    // A ring with a hole and an island in it, a short region, a region on
    // the frame.
    GuardedImage img(30, 20, 32, 5);
    // The regions carry different non-zero values, yet each kept one must come out as 255.
    img.fill(0);
    rect(img, 2, 2, 12, 12, 7);
    rect(img, 4, 4, 10, 10, 0);
    rect(img, 6, 6, 7, 7, 3);
    rect(img, 20, 3, 21, 4, 9);   // 4 border points
    rect(img, 24, 0, 29, 19, 5);  // touches the frame
    // The call works in place, so the input is kept for the second run.
    GuardedImage orig(30, 20);
    orig.copyRowsFrom(img);
    // With a limit of 5 the ring (40 border points) and the bar (42 once its frame pixels are
    // gone) are kept, and the 2x2 square with 4 is dropped.
    orvSegmentFGMasku8(img.data(), 30, 20, 32, 0, 5);
    EXPECT_TRUE(img.damage().empty());
    for (uint32_t y = 0; y < 20; ++y)
        for (uint32_t x = 0; x < 30; ++x) {
            uint8_t want = 0;
            if (x >= 2 && x <= 12 && y >= 2 && y <= 12) want = 255;           // hole and island filled
            if (x >= 24 && x <= 28 && y >= 1 && y <= 18) want = 255;          // less its frame pixels
            EXPECT_EQ(img.row(y)[x], want) << x << "," << y;
        }
    // Every region below perimScale: all zero.
    img.copyRowsFrom(orig);
    // The 40 and 42 points of the two larger regions both fall short of 1000.
    orvSegmentFGMasku8(img.data(), 30, 20, 32, 0, 1000);
    for (uint32_t y = 0; y < 20; ++y)
        for (uint32_t x = 0; x < 30; ++x) EXPECT_EQ(img.row(y)[x], 0);
}

TEST_F(FGMaskTest, RefusedBlocksAndBadArguments) {
    GuardedImage src(16, 12);
    src.fill(0);
    rect(src, 3, 3, 9, 8, 1);
    // Refuses one allocation per round. Refusals 1 to 8 must each be reported; the ninth need not
    // be, but if it is, the image must still be untouched.
    for (uint32_t nth = 1; nth <= 9; ++nth) {
        GuardedImage img(16, 12);
        img.copyRowsFrom(src);
        orvt::LogCapture log;
        platform_heap_refuse_nth(nth);
        orvSegmentFGMasku8(img.data(), 16, 12, 0, 0, 0);
        // Lifted right after the call, so that the refusal cannot reach the next round.
        platform_heap_refuse_all(0);
        const bool reported = log.has("orvSegmentFGMasku8C");
        if (nth <= 8) {
            EXPECT_TRUE(reported) << nth << log.dump();
        }
        if (reported) {
            // A reported failure must leave the in-place image exactly as it came in.
            for (uint32_t y = 0; y < 12; ++y) EXPECT_EQ(0, std::memcmp(img.row(y), src.row(y), 16)) << nth;
        }
    }
    orvt::LogCapture log;
    GuardedImage img(16, 12);
    img.copyRowsFrom(src);
    // Null image, zero width, zero height and a stride of 15 for 16 pixels: one message each, four
    // in all, with the image unchanged.
    orvSegmentFGMasku8(nullptr, 16, 12, 0, 0, 0);
    orvSegmentFGMasku8(img.data(), 0, 12, 0, 0, 0);
    orvSegmentFGMasku8(img.data(), 16, 0, 0, 0, 0);
    orvSegmentFGMasku8(img.data(), 16, 12, 15, 0, 0);
    EXPECT_EQ(log.count("Assert failure encountered"), 4u);
    for (uint32_t y = 0; y < 12; ++y) EXPECT_EQ(0, std::memcmp(img.row(y), src.row(y), 16));
}

#if ORVIK_HAVE_OPENCV
TEST_F(FGMaskTest, EqualsOpenCvUpToSpikes) {
    Rng rng(3851);
    for (int iter = 0; iter < 80; ++iter) {
        const uint32_t w = uint32_t(rng.range(8, 200)), h = uint32_t(rng.range(8, 120));
        cv::Mat mask = cv::Mat::zeros(int(h), int(w), CV_8UC1);
        // Each ellipse with k divisible by 4 is drawn with 0 and cuts holes or notches into the
        // earlier ones.
        for (int k = int(rng.range(1, 25)); k > 0; --k)
            cv::ellipse(mask, cv::Point(int(rng.range(0, w)), int(rng.range(0, h))),
                        cv::Size(int(rng.range(1, 25)), int(rng.range(1, 20))), double(rng.range(0, 180)), 0, 360,
                        cv::Scalar(k % 4 ? 200 : 0), -1);
        const uint32_t perim = uint32_t(rng.range(0, 60));
        // The frame pixels are cleared for OpenCV only; the call under test gets the unframed mask
        // and has to drop them itself.
        cv::Mat framed = mask.clone();
        framed.row(0).setTo(0), framed.row(int(h) - 1).setTo(0), framed.col(0).setTo(0),
            framed.col(int(w) - 1).setTo(0);
        std::vector<std::vector<cv::Point>> cvc, kept;
        // CHAIN_APPROX_NONE stores each border point, so the size of a contour is the count to
        // compare with perim. RETR_EXTERNAL leaves out holes and the islands in them, which the
        // filled drawing covers anyway.
        cv::findContours(framed, cvc, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        // Masks with more than 126 outer contours are not compared.
        if (cvc.size() > 126) continue;
        std::vector<std::pair<int, int>> border;
        for (auto& c : cvc)
            if (c.size() >= perim) kept.push_back(c);
        cv::Mat ref = cv::Mat::zeros(int(h), int(w), CV_8UC1);
        cv::drawContours(ref, kept, -1, cv::Scalar(255), cv::FILLED, cv::LINE_8);
        // One-pixel outline of the kept contours: the only place where the two results may differ.
        cv::Mat outline = cv::Mat::zeros(int(h), int(w), CV_8UC1);
        cv::drawContours(outline, kept, -1, cv::Scalar(255), 1, cv::LINE_8);
        const uint32_t stride = w + uint32_t(rng.range(0, 9));
        GuardedImage img(w, h, stride, uint32_t(rng.range(0, 7)));
        for (uint32_t y = 0; y < h; ++y) std::memcpy(img.row(y), mask.ptr(int(y)), w);
        orvSegmentFGMasku8(img.data(), w, h, stride, 0, perim);
        ASSERT_TRUE(img.damage().empty());
        uint32_t differ = 0;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // The result must lie within OpenCV's fill, and a pixel it lacks must be on the
                // outline.
                const uint8_t ours = img.row(y)[x], theirs = ref.at<uint8_t>(int(y), int(x));
                ASSERT_TRUE(ours == 0 || ours == 255);
                ASSERT_FALSE(ours && !theirs) << iter << " (" << x << ", " << y << ") beyond OpenCV";
                if (theirs && !ours) {
                    ASSERT_TRUE(outline.at<uint8_t>(int(y), int(x))) << iter << " (" << x << ", " << y << ") inside";
                    ++differ;
                }
            }
        // About 2 percent of the image plus 4: 5 pixels for 8x8, 484 for 200x120.
        EXPECT_LE(differ, w * h / 50 + 4) << iter << ": more than a few spike pixels";
    }
}
#endif

}  // namespace
