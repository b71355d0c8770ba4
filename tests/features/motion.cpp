// Motion history: every path, target and worker count against a per-pixel
// model of the rule, the padding between rows untouched; OpenCV's update.
#include <cstring>
#include <vector>

#include "orvik/features/motion.h"
#include "orvt.h"
#include "path_support.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/optflow/motempl.hpp>
#endif

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// The rule for one pixel. The difference is formed in 64 bits because ts - mh can leave the 32-bit
// range, for example with mh = INT32_MIN. The comparison is strict: with ts = 1000 and mh = 200, a
// history of 800 stays and 799 becomes 0.
int32_t model(uint8_t m, int32_t h, int32_t ts, int32_t mh) {
    if (m) return ts;
    return int64_t(ts) - mh > h ? 0 : h;
}

struct Stamp {
    int32_t ts, mh;
};

void fillHistory(GuardedImage& d, uint32_t w, uint32_t h, Rng& rng, Stamp s) {
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Around the window's edge, and anywhere.
            const int64_t edge = int64_t(s.ts) - s.mh;
            // Three values in four fall within 3 of ts - mh, so both outcomes of the comparison
            // and the equal case turn up often; uniform 32-bit values would hardly ever land
            // there.
            const int64_t v = rng.u32() % 4 ? edge + rng.range(-3, 3) : int64_t(int32_t(rng.u32()));
            // The edge may lie outside int32_t: ts = INT32_MIN + 4 with mh = 100 puts it 96 below
            // the minimum, and the clamp then stores INT32_MIN.
            d.row<int32_t>(y)[x] = int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        }
}

TEST(MotionHistory, EveryPathGivesTheRule) {
    Rng rng(7);
    // The first two stamps have an ordinary edge, 800 and 5. The third and the last put it above
    // INT32_MAX, so any unset pixel is cleared; the fourth puts it below INT32_MIN, so nothing is
    // cleared. Arithmetic that wraps in 32 bits gets these wrong.
    const Stamp stamps[] = {{1000, 200}, {5, 0}, {INT32_MAX - 3, -10}, {INT32_MIN + 4, 100}, {-50, INT32_MIN},
                            {0x7FFFFF00, INT32_MIN + 5}};
    orvt::forEachTarget([&](const char* target) {
        for (int it = 0; it < 40; ++it) {
            const uint32_t w = uint32_t(rng.range(1, 150));
            const uint32_t h = orvt::thresholdHeights()[rng.u32() % orvt::thresholdHeights().size()] + uint32_t(rng.range(0, 200)) % 3;
            // Two rounds in three use strides that are multiples of 8 and a source offset of 0.
            // For w = 10 that gives a source stride of 16, 24 or 32 and a destination stride of
            // 40, 48 or 56. The remaining rounds shift the destination by 4 bytes and the source
            // by 0 to 7.
            const bool aligned = it % 3 != 0;
            const uint32_t ss = aligned ? (w + 7) / 8 * 8 + 8 * uint32_t(rng.range(0, 2)) : w + uint32_t(rng.range(0, 5));
            const uint32_t ds = aligned ? (4 * w + 7) / 8 * 8 + 8 * uint32_t(rng.range(0, 2)) : 4 * w + 4 * uint32_t(rng.range(0, 3));
            const uint32_t so = aligned ? 0 : uint32_t(rng.range(0, 7)), doff = aligned ? 8 * uint32_t(rng.range(0, 2)) : 4;
            GuardedImage src(w, h, ss, so);
            // About a third of the pixels are set, to arbitrary odd values, so code that tests for
            // 1 or 255 instead of nonzero fails.
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) src.row(y)[x] = rng.u32() % 3 == 0 ? uint8_t(rng.u32() | 1) : 0;
            const Stamp s = stamps[it % std::size(stamps)];
            GuardedImage start(4 * w, h, ds, doff);
            fillHistory(start, w, h, rng, s);
            GuardedImage want(4 * w, h, ds, doff);
            want.copyRowsFrom(start);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    want.row<int32_t>(y)[x] = model(src.row(y)[x], start.row<int32_t>(y)[x], s.ts, s.mh);
            orvt::forEachPath([&](const orvt::PathConfig& path) {
                // The update works in place, so each path needs its own copy of the starting
                // history; a second run on the same image would begin from already stamped pixels.
                GuardedImage d(4 * w, h, ds, doff);
                d.copyRowsFrom(start);
                orvUpdateMotionHistoryu8s32(src.data(), w, h, ss, d.as<int32_t>(), ds, s.ts, s.mh);
                ASSERT_TRUE(orvt::sameRows(want, d, 4)) << target << " " << path.name << " " << w << "x" << h;
                ASSERT_TRUE(orvt::intact(d));
            }, {orvt::k1Worker, orvt::k4Workers, orvt::k7Workers, orvt::k16Workers});
            GuardedImage c(4 * w, h, ds, doff);
            c.copyRowsFrom(start);
            orvUpdateMotionHistoryu8s32C(src.data(), w, h, ss, c.as<int32_t>(), ds, s.ts, s.mh);
            ASSERT_TRUE(orvt::sameRows(want, c, 4));
            c.copyRowsFrom(start);
            // The kernel is called directly in the aligned rounds alone. It takes the destination
            // stride in elements, ds / 4, where the public entries take bytes.
            if (aligned) {
                Motion(src.data(), w, h, c.as<int32_t>(), ss, ds / 4, s.ts, s.mh);
                ASSERT_TRUE(orvt::sameRows(want, c, 4));
                ASSERT_TRUE(orvt::intact(c));
            }
        }
    });
}

TEST(MotionHistory, PoolTakesTallImagesAndSubmissionRefusals) {
    Rng rng(2);
    const uint32_t w = 64;
    for (uint32_t workers : {1u, 4u, 16u})
        for (uint32_t refuse : {0u, 1u, 3u}) {
            // The height grows with the worker count, to 41, 161 and 641 rows, and the extra row
            // keeps it from dividing evenly among the workers.
            const uint32_t h = 40 * workers + 1;
            GuardedImage src(w, h);
            src.fillRandom(rng);
            GuardedImage d(4 * w, h), want(4 * w, h);
            d.fillRandom(rng);
            want.copyRowsFrom(d);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    want.row<int32_t>(y)[x] = model(src.row(y)[x], want.row<int32_t>(y)[x], 77, 9);
            // The reset comes first, so that the worker count and the refusal set after it are the
            // ones in force during the call.
            platform_reset();
            platform_set_workers(workers);
            if (refuse) platform_refuse_submit(refuse);
            orvUpdateMotionHistoryu8s32(src.data(), w, h, 0, d.as<int32_t>(), 0, 77, 9);
            // A refused submission must not show in the result: the rows of that job still have to
            // be updated, and updated once.
            EXPECT_TRUE(orvt::sameRows(want, d, 4)) << workers << " workers, refusal " << refuse;
        }
}

TEST(MotionHistory, BoundariesAndBadArguments) {
    // h = ts - mh kept, h = ts - mh - 1 cleared, a set silhouette stamps whatever h was.
    alignas(8) uint8_t m[8] = {0, 0, 1, 0, 0, 0, 0, 0};
    alignas(8) int32_t h[8] = {800, 799, -5, 1000, 0, 801, INT32_MIN, INT32_MAX};
    orvUpdateMotionHistoryu8s32(m, 8, 1, 8, h, 32, 1000, 200);
    const int32_t want[8] = {800, 0, 1000, 1000, 0, 801, 0, INT32_MAX};
    EXPECT_EQ(std::memcmp(h, want, sizeof h), 0);

    orvt::LogCapture log;
    int32_t d[16];
    std::fill(d, d + 16, 5);
    uint8_t s[16] = {1, 1, 1, 1};
    orvUpdateMotionHistoryu8s32(s, 4, 2, 4, d, 12, 9, 1);    // dstStride 4 w - 4
    orvUpdateMotionHistoryu8s32(s, 4, 2, 3, d, 16, 9, 1);    // srcStride below its row
    orvUpdateMotionHistoryu8s32(nullptr, 4, 2, 4, d, 16, 9, 1);
    orvUpdateMotionHistoryu8s32(s, 0, 2, 4, d, 16, 9, 1);
    // Four bytes times 2^30 is 2^32, which is 0 in 32 bits, so a wrapped row size would slip past
    // a stride check.
    orvUpdateMotionHistoryu8s32(s, 0x40000000u, 1, 0, d, 0, 9, 1);  // 4 w past 32 bits
    for (int i = 0; i < 16; ++i) EXPECT_EQ(d[i], 5);
    EXPECT_EQ(log.count("Assert failure"), 5u) << log.dump();
}

#if ORVIK_HAVE_OPENCV
TEST(MotionHistory, MatchesOpenCV) {
    Rng rng(4);
    const uint32_t w = 173, h = 91;
    GuardedImage src(w, h), d(4 * w, h);
    cv::Mat mhi(h, w, CV_32F);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Whole numbers up to a little over 1000 are exact in float, so OpenCV's float history
            // can be compared with the integer one for equality.
            const int32_t v = int32_t(rng.range(0, 1000));
            d.row<int32_t>(y)[x] = v;
            mhi.at<float>(y, x) = float(v);
        }
    // Both histories carry over from step to step. The edge climbs from 850 to 998, so old random
    // values expire gradually while the stamps of step 0, at 1000, survive to the end.
    for (int step = 0; step < 5; ++step) {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) src.row(y)[x] = rng.u32() % 5 == 0 ? 255 : 0;
        const int32_t ts = 1000 + 37 * step, dur = 150;
        orvUpdateMotionHistoryu8s32(src.data(), w, h, src.stride(), d.as<int32_t>(), d.stride(), ts, dur);
        cv::Mat sil(h, w, CV_8U, src.data(), src.stride());
        cv::motempl::updateMotionHistory(sil, mhi, double(ts), double(dur));
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                ASSERT_EQ(float(d.row<int32_t>(y)[x]), mhi.at<float>(y, x)) << x << "," << y << " step " << step;
    }
}
#endif

}  // namespace
