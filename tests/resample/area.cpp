// M x N area down-scaling: both entries against the cell definition written
// here (membership floor(i * w / W), the rounded exact average) on every
// platform path (vector rows under the WMU lock, lock failures, no units,
// pool groups, the caller's thread, 1..16 workers, refused submissions) and
// every Highway target, with guard bytes; concurrent callers; OpenCV's
// INTER_AREA at half size; values, refusals.
#include <thread>
#include <vector>

#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// The definition: every source pixel added to the cell of its destination
// pixel, then S / n rounded half up.
std::vector<uint8_t> reference(const GuardedImage& s, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh, uint32_t ch) {
    std::vector<uint64_t> sum(size_t(dw) * dh * ch), n(size_t(dw) * dh);
    for (uint32_t y = 0; y < sh; ++y)
        for (uint32_t x = 0; x < sw; ++x) {
            const size_t cell = size_t(uint64_t(y) * dh / sh) * dw + size_t(uint64_t(x) * dw / sw);
            ++n[cell];
            for (uint32_t k = 0; k < ch; ++k) sum[cell * ch + k] += s.row(y)[x * ch + k];
        }
    std::vector<uint8_t> o(sum.size());
    for (size_t i = 0; i < o.size(); ++i) o[i] = uint8_t((2 * sum[i] + n[i / ch]) / (2 * n[i / ch]));
    return o;
}

void call(uint32_t ch, const GuardedImage& s, uint32_t sw, uint32_t sh, GuardedImage& d, uint32_t dw, uint32_t dh) {
    if (ch == 1)
        orvScaleDownMNu8(s.data(), sw, sh, s.stride(), d.data(), dw, dh, d.stride());
    else
        orvScaleDownMNInterleaveu8(s.data(), sw, sh, s.stride(), d.data(), dw, dh, d.stride());
}

::testing::AssertionResult matches(const std::vector<uint8_t>& e, const GuardedImage& d, uint32_t dw, uint32_t dh,
                                   uint32_t ch) {
    for (uint32_t i = 0; i < dh; ++i)
        for (uint32_t j = 0; j < dw * ch; ++j)
            if (e[size_t(i) * dw * ch + j] != d.row(i)[j])
                return ::testing::AssertionFailure() << "at byte " << j << " of row " << i << ": expected "
                                                     << int(e[size_t(i) * dw * ch + j]) << ", got " << int(d.row(i)[j]);
    return orvt::intact(d);
}

HWY_BEFORE_TEST(AreaTargets);
TEST_P(AreaTargets, EqualsTheCellAverageOnEveryPath) {
    Rng rng(29);
    for (int round = 0; round < 24; ++round) {
        const uint32_t ch = round % 2 + 1;
        const uint32_t dw = uint32_t(rng.range(1, 70)), dh = uint32_t(rng.range(1, 70));
        const uint32_t lim = ch == 2 ? 20 : 24;
        uint32_t sw = uint32_t(std::min<int64_t>(dw * int64_t(lim), rng.range(dw, dw * 5 + 3)));
        uint32_t sh = uint32_t(std::min<int64_t>(dh * int64_t(lim), rng.range(dh, dh * 5 + 3)));
        if (round == 4) sw = dw * 19 + 3, sh = dh;  // wide cells
        if (round == 5) sw = dw * 3, sh = dh * 20;  // past the vector gate's area ratio
        const uint32_t unit = rng.u32() % 2 ? 8 : 1;
        GuardedImage src(sw * ch, sh, orvt::randomStride(rng, sw * ch, unit), orvt::randomOffset(rng, unit));
        src.fillRandom(rng);
        const auto e = reference(src, sw, sh, dw, dh, ch);
        for (const auto& p : orvt::pathsWithFailures()) {
            p.apply();
            const bool heapRefused = p.id == orvt::kScratchRefused;
            GuardedImage dst(dw * ch, dh, orvt::randomStride(rng, dw * ch, unit), orvt::randomOffset(rng, unit));
            dst.fill(0x6B);
            call(ch, src, sw, sh, dst, dw, dh);
            platform_reset();
            if (heapRefused) {
                for (uint32_t i = 0; i < dh; ++i)
                    for (uint32_t j = 0; j < dw * ch; ++j) ASSERT_EQ(dst.row(i)[j], 0x6B);
                ASSERT_TRUE(orvt::intact(dst));
                continue;
            }
            ASSERT_TRUE(matches(e, dst, dw, dh, ch))
                << ch << " channels " << sw << "x" << sh << " -> " << dw << "x" << dh << " path " << p.name;
        }
    }
}

class Area : public orvt::PlatformTest {};

TEST_F(Area, Values) {
    // 7 -> 3 columns: cells of 3, 2, 2.
    const uint8_t row[7] = {3, 6, 9, 10, 20, 100, 200};
    uint8_t d[4] = {0, 0, 0, 0x55};
    orvScaleDownMNu8(row, 7, 1, 0, d, 3, 1, 0);
    EXPECT_EQ(d[0], 6);
    EXPECT_EQ(d[1], 15);
    EXPECT_EQ(d[2], 150);
    EXPECT_EQ(d[3], 0x55);
    uint8_t counts[3];
    scale_downMN_h_input_sizes(7, 3, counts);
    EXPECT_EQ(counts[0], 3);
    EXPECT_EQ(counts[1], 2);
    EXPECT_EQ(counts[2], 2);
    uint16_t rows[2];
    scale_downMN_v_input_sizes(5, 2, rows);
    EXPECT_EQ(rows[0], 3);
    EXPECT_EQ(rows[1], 2);
    // Identity keeps every pixel; a uniform 255 over 3 stays 255.
    uint8_t s[12], o[12];
    for (int i = 0; i < 12; ++i) s[i] = uint8_t(i * 21 + 1);
    orvScaleDownMNu8(s, 4, 3, 0, o, 4, 3, 0);
    EXPECT_EQ(std::memcmp(s, o, 12), 0);
    const uint8_t w[3] = {255, 255, 255};
    orvScaleDownMNu8(w, 3, 1, 0, o, 1, 1, 0);
    EXPECT_EQ(o[0], 255);
    // Two channels of a 2 x 2 cell: 0, 0, 0, 1 and 2, 2, 2, 3.
    const uint8_t c2[8] = {0, 2, 0, 2, 0, 2, 1, 3};
    orvScaleDownMNInterleaveu8(c2, 2, 2, 0, o, 1, 1, 0);
    EXPECT_EQ(o[0], 0);
    EXPECT_EQ(o[1], 2);
}

TEST_F(Area, Refusals) {
    uint8_t s[64] = {}, d[64];
    std::memset(d, 0x19, sizeof d);
    orvt::LogCapture log;
    orvScaleDownMNu8(s, 4, 4, 4, d, 5, 4, 5);        // wider destination
    orvScaleDownMNu8(s, 4, 4, 4, d, 4, 5, 4);        // taller destination
    orvScaleDownMNu8(nullptr, 4, 4, 4, d, 2, 2, 2);
    orvScaleDownMNu8(s, 4, 4, 3, d, 2, 2, 2);
    orvScaleDownMNu8(s, 4, 4, 4, d, 0, 2, 2);
    orvScaleDownMNInterleaveu8(s, 21, 1, 0, d, 1, 1, 0);  // ratio above 20
    orvScaleDownMNInterleaveu8(s, 2, 2, 0, d, 3, 2, 0);   // wider destination
    orvScaleDownMNInterleaveu8(s, 4, 4, 7, d, 2, 2, 4);   // stride below the row
    EXPECT_EQ(log.count("Assert failure encountered"), 8u) << log.dump();
    for (uint8_t v : d) ASSERT_EQ(v, 0x19);
}

// Callers on several threads at once, on a small pool: every call finishes
// with its own result.
TEST_F(Area, ConcurrentCallers) {
    platform_set_workers(2);
    Rng rng(4);
    GuardedImage src(300, 200);
    src.fillRandom(rng);
    const auto e = reference(src, 300, 200, 70, 45, 1);
    std::vector<std::thread> ts;
    std::atomic<int> bad{0};
    for (int t = 0; t < 6; ++t)
        ts.emplace_back([&] {
            for (int k = 0; k < 20; ++k) {
                GuardedImage d(70, 45);
                orvScaleDownMNu8(src.data(), 300, 200, src.stride(), d.data(), 70, 45, d.stride());
                if (!matches(e, d, 70, 45, 1)) ++bad;
            }
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(bad.load(), 0);
}

#if ORVIK_HAVE_OPENCV
TEST_F(Area, HalfSizeAgreesWithOpenCV) {
    Rng rng(8);
    for (int round = 0; round < 10; ++round) {
        const uint32_t dw = uint32_t(rng.range(1, 200)), dh = uint32_t(rng.range(1, 90));
        GuardedImage src(2 * dw, 2 * dh), dst(dw, dh);
        src.fillRandom(rng);
        orvScaleDownMNu8(src.data(), 2 * dw, 2 * dh, src.stride(), dst.data(), dw, dh, dst.stride());
        cv::Mat s(int(2 * dh), int(2 * dw), CV_8U, src.data(), src.stride()), e;
        cv::resize(s, e, cv::Size(int(dw), int(dh)), 0, 0, cv::INTER_AREA);
        for (uint32_t i = 0; i < dh; ++i) ASSERT_EQ(std::memcmp(dst.row(i), e.ptr(int(i)), dw), 0) << "row " << i;
    }
}
#endif

}  // namespace

namespace {

// Workers that cannot lock warn and take no rows; the rows are still written.
TEST_F(Area, LockFailureWarnsAndStillWrites) {
    Rng rng(2);
    GuardedImage src(90, 40), dst(30, 20);
    src.fillRandom(rng);
    const auto e = reference(src, 90, 40, 30, 20, 1);
    platform_fail_lock_modes(6);
    orvt::LogCapture log;
    orvScaleDownMNu8(src.data(), 90, 40, src.stride(), dst.data(), 30, 20, dst.stride());
    EXPECT_TRUE(log.has("Warning - WMU could not be locked. Worker bailing!", 3)) << log.dump();
    EXPECT_TRUE(matches(e, dst, 30, 20, 1));
}

}  // namespace
