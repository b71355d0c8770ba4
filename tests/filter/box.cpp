// Box filters: every entry on every platform path and Highway target against
// the definition ((S * K + 32768) >> 16 with each border rule), sources
// against inaccessible pages, guard bytes around every destination;
// OpenCV's boxFilter; values of the definition, logs and bad arguments.
#include <functional>
#include <vector>

#include "filter/box/box.h"
#include "filter_refs.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using fref::Frame;
using orvt::GuardedImage;
using orvt::Rng;

struct Form {
    const char* name;
    int n;
    std::vector<int> types;
    uint32_t minSize;
    std::function<int(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, int, uint8_t)> fn;
};

const std::vector<Form>& forms() {
    static const std::vector<Form> f = {
        {"orvBoxFilter3x3u8", 3, {0}, 2,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int, uint8_t) {
             orvBoxFilter3x3u8(s, w, h, ss, d, ds);
             return 0;
         }},
        {"orvBoxFilter3x3u8_v2", 3, {0, 1, 2, 7}, 2,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int t, uint8_t v) {
             return int(orvBoxFilter3x3u8_v2(s, w, h, ss, d, ds, t, v));
         }},
        {"orvBoxFilter5x5u8", 5, {0}, 5,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int, uint8_t) {
             orvBoxFilter5x5u8(s, w, h, ss, d, ds);
             return 0;
         }},
        {"orvBoxFilter11x11u8", 11, {0}, 11,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int, uint8_t) {
             orvBoxFilter11x11u8(s, w, h, ss, d, ds);
             return 0;
         }},
        {"boxFilterC", 5, {0, 1, 2}, 1,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int t, uint8_t v) {
             orv::boxFilterC(5, s, w, h, ss, d, ds, t == 2 ? orv::Edge::Replicate : orv::Edge::Constant,
                             t == 1 ? v : 0);
             return 0;
         }},
    };
    return f;
}

Frame frameOf(int type) { return type == 1 ? Frame::Constant : type == 2 ? Frame::Replicate : Frame::Constant; }

HWY_BEFORE_TEST(BoxTargets);

TEST_P(BoxTargets, EveryPathEqualsDefinition) {
    Rng rng(0xb0c5);
    const char* target = hwy::TargetName(GetParam());
    const uint32_t heights[] = {1, 2, 4, 5, 11, 12, 19, 20, 21, 41, 59, 60, 61, 161};
    for (const Form& f : forms())
        for (int type : f.types)
            for (int i = 0; i < 4; ++i) {
                uint32_t w = rng.range(0, 2) ? uint32_t(rng.range(1, 300)) : uint32_t(rng.range(1, 2)) * 128 + 4 -
                                                                                 uint32_t(rng.range(0, 8));
                uint32_t h = heights[rng.range(0, 13)];
                w = std::max(w, f.minSize);
                h = std::max(h, f.minSize);
                const uint32_t ss = orvt::randomStride(rng, w), ds = orvt::randomStride(rng, w);
                const uint32_t so = orvt::randomOffset(rng), dso = orvt::randomOffset(rng);
                const uint8_t value = uint8_t(rng.u32());
                GuardedImage src(w, h, ss, so), want(w, h, ds, dso);
                src.fillRandom(rng);
                fref::box(src, want, w, h, f.n, frameOf(type), type == 1 ? value : 0);
                orvt::EdgePlane fenced(w, h, ss, i % 2 ? orvt::EdgePlane::kEndAtPage : orvt::EdgePlane::kStartAtPage);
                for (uint32_t y = 0; y < h; ++y) std::memcpy(fenced.row(y), src.row(y), w);
                for (const auto& path : orvt::pathsWithFailures()) {
                    GuardedImage got(w, h, ds, dso);
                    path.apply();
                    const int rc = f.fn(fenced.data(), w, h, ss, got.data(), ds, type, value);
                    platform_reset();
                    const auto ctx = ::testing::Message() << f.name << " " << target << " " << path.name
                                                          << " type=" << type << " w=" << w << " h=" << h;
                    ASSERT_EQ(rc, 0) << ctx;
                    ASSERT_TRUE(orvt::sameRows(want, got)) << ctx;
                    ASSERT_TRUE(orvt::intact(got)) << ctx;
                }
            }
}

class BoxValues : public orvt::PlatformTest {};

TEST_F(BoxValues, ValuesOfTheDefinition) {
    const uint32_t w = 140, h = 30;
    GuardedImage src(w, h), got(w, h);
    // A uniform 90: 90 inside, 60 on the edges, 40 in the corners.
    src.fill(90);
    orvBoxFilter3x3u8(src.data(), w, h, 0, got.data(), 0);
    EXPECT_EQ(got.row(0)[0], 40);
    EXPECT_EQ(got.row(0)[5], 60);
    EXPECT_EQ(got.row(5)[0], 60);
    EXPECT_EQ(got.row(5)[5], 90);
    // Replicate leaves a uniform image as it is.
    EXPECT_EQ(orvBoxFilter3x3u8_v2(src.data(), w, h, 0, got.data(), 0, 2, 0), 0);
    EXPECT_TRUE(orvt::sameRows(src, got));
    // Constant 255 around zeros: 142 in the corners, 85 on the edges, 0 inside.
    src.fill(0);
    EXPECT_EQ(orvBoxFilter3x3u8_v2(src.data(), w, h, 0, got.data(), 0, 1, 255), 0);
    EXPECT_EQ(got.row(h - 1)[w - 1], 142);
    EXPECT_EQ(got.row(0)[70], 85);
    EXPECT_EQ(got.row(10)[70], 0);
    // The reciprocals: a 5x5 sum of 2988 gives 119, an 11x11 sum of 786 gives 7.
    GuardedImage five(5, 5), eleven(11, 11), out5(5, 5), out11(11, 11);
    five.fill(119);
    five.row(0)[0] = 119 + 13;  // 25 * 119 + 13 = 2988
    orvBoxFilter5x5u8(five.data(), 5, 5, 0, out5.data(), 0);
    EXPECT_EQ(out5.row(2)[2], 119);
    eleven.fill(6);
    for (uint32_t i = 0; i < 60; ++i) eleven.row(i / 11)[i % 11] = 7;  // 121 * 6 + 60 = 786
    orvBoxFilter11x11u8(eleven.data(), 11, 11, 0, out11.data(), 0);
    EXPECT_EQ(out11.row(5)[5], 7);
}

TEST_F(BoxValues, BadArguments) {
    GuardedImage src(64, 32), got(64, 32), untouched(64, 32);
    src.fill(1);
    got.fill(0x77);
    untouched.fill(0x77);
    orvt::LogCapture log;
    EXPECT_EQ(orvBoxFilter3x3u8_v2(src.data(), 1, 10, 0, got.data(), 0, 0, 0), 3);
    EXPECT_EQ(orvBoxFilter3x3u8_v2(src.data(), 10, 10, 9, got.data(), 0, 0, 0), 3);
    orvBoxFilter3x3u8(nullptr, 10, 10, 0, got.data(), 0);
    orvBoxFilter5x5u8(src.data(), 4, 32, 0, got.data(), 0);
    orvBoxFilter11x11u8(src.data(), 20, 10, 0, got.data(), 0);
    EXPECT_EQ(log.count("in: BoxFilter3x3u8_wrapper_WMU", 2), 2u) << log.dump();
    EXPECT_EQ(log.count("in: orvBoxFilter3x3u8", 2), 1u);
    EXPECT_EQ(log.count("in: orvBoxFilter5x5u8_v2", 2), 1u);
    EXPECT_EQ(log.count("in: orvBoxFilter11x11u8_wrapper", 2), 1u);
    EXPECT_TRUE(orvt::sameRows(untouched, got));
}

#if ORVIK_HAVE_OPENCV
// cv::boxFilter with the zero border (BORDER_CONSTANT) divides by 9 and
// rounds: the same as the 3x3 reciprocal for every sum. The 5x5 and 11x11
// reciprocals differ from a rounded division for some sums (2988, 786).
TEST_F(BoxValues, OpenCVBoxFilter3x3) {
    Rng rng(9);
    const int w = 233, h = 77;
    GuardedImage src(w, h), got(w, h);
    src.fillRandom(rng);
    const cv::Mat m(h, w, CV_8U, src.data(), src.stride());
    cv::Mat want;
    cv::boxFilter(m, want, -1, cv::Size(3, 3), cv::Point(-1, -1), true, cv::BORDER_CONSTANT);
    orvBoxFilter3x3u8(src.data(), w, h, 0, got.data(), 0);
    for (int y = 0; y < h; ++y) ASSERT_EQ(std::memcmp(want.ptr(y), got.row(y), w), 0) << "row " << y;
}
#endif

}  // namespace
