// M x N area down-scaling: both entries against the cell definition written
// here (membership floor(i * w / W), the rounded exact average) on every
// platform path (vector rows under the WMU lock, lock failures, no units,
// pool groups, the caller's thread, 1..16 workers, refused submissions) and
// every Highway target, with guard bytes; concurrent callers; OpenCV's
// INTER_AREA at half size; values, refusals. The exported band and
// whole-image kernels against the same definition, their scratch and tables
// fenced.
#include <algorithm>
#include <cstring>
#include <random>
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

namespace {

// The band kernels' record of a call, with its tables.
struct BandCall {
    std::vector<uint8_t> cols;
    std::vector<uint16_t> rows;
    std::vector<const uint8_t*> groups;
    ScaleDownMNBandJob job{};
    BandCall(const GuardedImage& s, uint32_t sw, uint32_t sh, GuardedImage& d, uint32_t dw, uint32_t dh)
        : cols(dw), rows(dh), groups(dh / 32 + 1) {
        scale_downMN_h_input_sizes(sw, dw, cols.data());
        scale_downMN_v_input_sizes(sh, dh, rows.data());
        scale_downMN_fill_src_array(dh / 32, 32, s.stride(), rows.data(), groups.data(), s.data());
        job.groupSrc = groups.data();
        job.srcWidth = sw;
        job.srcHeight = sh;
        job.srcStride = s.stride();
        job.dst = d.data();
        job.dstWidth = dw;
        job.dstHeight = dh;
        job.dstStride = d.stride();
        job.colCounts = cols.data();
        job.rowCounts = rows.data();
    }
    // The first source row of destination row r.
    const uint8_t* srcOf(const GuardedImage& s, uint32_t r) const {
        uint64_t y = 0;
        for (uint32_t i = 0; i < r; ++i) y += rows[i];
        return s.data() + y * s.stride();
    }
};

}  // namespace

HWY_BEFORE_TEST(AreaKernelTargets);
TEST_P(AreaKernelTargets, KernelsEqualTheCellAverage) {
    Rng rng(53);
    for (int round = 0; round < 30; ++round) {
        const uint32_t ch = round % 2 + 1;
        const uint32_t dw = uint32_t(rng.range(1, 90)), dh = uint32_t(rng.range(1, 100));
        uint32_t sw = uint32_t(rng.range(dw, dw * 6 + 5)), sh = uint32_t(rng.range(dh, dh * 6 + 5));
        if (round == 6) sw = dw * 40 + 7;  // wide cells
        if (round == 8) sh = dh * 50 + 3;  // tall cells
        GuardedImage src(sw * ch, sh, orvt::randomStride(rng, sw * ch), orvt::randomOffset(rng));
        src.fillRandom(rng);
        const auto e = reference(src, sw, sh, dw, dh, ch);
        GuardedImage dst(dw * ch, dh, orvt::randomStride(rng, dw * ch), orvt::randomOffset(rng));
        dst.fill(0x4C);
        BandCall b(src, sw, sh, dst, dw, dh);
        // The group table: the first source row of every group and one past.
        for (uint32_t g = 0; g <= dh / 32; ++g) ASSERT_EQ(b.groups[g], b.srcOf(src, 32 * g)) << "group " << g;
        // Scratch fenced: 4 bytes per source pixel, each channel its own.
        GuardedImage s0(4 * sw, 1, 0, 4 * uint32_t(rng.range(0, 3))), s1(4 * sw, 1, 0, 4 * uint32_t(rng.range(0, 3)));
        // Bands of 1 to 32 rows in any order.
        std::vector<std::pair<uint32_t, uint32_t>> bands;
        for (uint32_t r = 0; r < dh;) {
            const uint32_t n = std::min(dh - r, uint32_t(rng.range(1, 32)));
            bands.emplace_back(r, n);
            r += n;
        }
        std::shuffle(bands.begin(), bands.end(), std::mt19937(round));
        for (const auto& [r, n] : bands) {
            uint8_t* out = dst.row(r);
            if (ch == 1)
                scale_DownMN_callback_asm(b.srcOf(src, r), out, n, s0.data(), b.rows.data() + r, &b.job);
            else
                scale_DownMNInterleave(b.srcOf(src, r), out, n, s0.data(), s1.data(), b.rows.data() + r, &b.job);
        }
        ASSERT_TRUE(matches(e, dst, dw, dh, ch)) << ch << " channels " << sw << "x" << sh << " -> " << dw << "x" << dh;
        ASSERT_TRUE(orvt::intact(s0));
        ASSERT_TRUE(orvt::intact(s1));
        if (ch == 2 || (sw + dw - 1) / dw > 255 || (sh + dh - 1) / dh > 257) continue;
        // The whole image, and the entry on the caller's thread: the same bytes.
        GuardedImage whole(dw, dh, orvt::randomStride(rng, dw), orvt::randomOffset(rng)), counts(dw, 1);
        GuardedImage r0(2 * sw, 1, 0, 2 * uint32_t(rng.range(0, 3))), r1(2 * sw, 1, 0, 2 * uint32_t(rng.range(0, 3)));
        whole.fill(0x4C);
        scale_DownMN(src.data(), sw, sh, src.stride(), whole.data(), dw, dh, whole.stride(), counts.data(),
                     r0.as<uint16_t>(), r1.as<uint16_t>());
        ASSERT_TRUE(matches(e, whole, dw, dh, 1)) << "whole image " << sw << "x" << sh << " -> " << dw << "x" << dh;
        ASSERT_EQ(std::memcmp(counts.data(), b.cols.data(), dw), 0);
        ASSERT_TRUE(orvt::intact(counts));
        ASSERT_TRUE(orvt::intact(r0));
        ASSERT_TRUE(orvt::intact(r1));
        platform_set_units(0);
        GuardedImage entry(dw, dh, orvt::randomStride(rng, dw), orvt::randomOffset(rng));
        orvScaleDownMNu8(src.data(), sw, sh, src.stride(), entry.data(), dw, dh, entry.stride());
        platform_reset();
        ASSERT_TRUE(orvt::sameRows(entry, whole));
    }
}

namespace {

TEST_F(Area, KernelValues) {
    // A uniform 255 over three pixels stays 255; 255, 7, 255 gives 517 / 3
    // rounded half up, 172.
    GuardedImage src(9, 2), dst(3, 3);
    src.fill(255);
    src.row(1)[4] = 7;
    dst.fill(0x11);
    BandCall b(src, 9, 2, dst, 3, 2);
    uint32_t scratch[9], scratch2[9];
    scale_DownMN_callback_asm(src.data(), dst.data(), 2, scratch, b.rows.data(), &b.job);
    EXPECT_EQ(dst.row(0)[0], 255);
    EXPECT_EQ(dst.row(0)[2], 255);
    EXPECT_EQ(dst.row(1)[1], 172);
    // A row count of 0 is skipped: neither read nor written.
    const uint16_t skip[3] = {1, 0, 1};
    dst.fill(0x11);
    scale_DownMN_callback_asm(src.data(), dst.data(), 3, scratch, skip, &b.job);
    EXPECT_EQ(dst.row(0)[1], 255);
    EXPECT_EQ(dst.row(1)[1], 0x11);
    EXPECT_EQ(dst.row(2)[1], 172);
    // Two channels: a 2 x 2 cell of 0, 0, 0, 1 and 2, 2, 2, 3.
    const uint8_t c2[8] = {0, 2, 0, 2, 0, 2, 1, 3};
    uint8_t o[2] = {};
    const uint8_t one[1] = {2};
    const uint16_t two[1] = {2};
    ScaleDownMNBandJob j{};
    j.srcWidth = 2, j.srcStride = 4, j.dstWidth = 1, j.dstStride = 2, j.colCounts = one;
    scale_DownMNInterleave(c2, o, 1, scratch, scratch2, two, &j);
    EXPECT_EQ(o[0], 0);
    EXPECT_EQ(o[1], 2);
    // The whole image: identity keeps every pixel, 255 over 3 stays 255.
    uint8_t s[12], d[12], counts[4];
    uint16_t r0[4], r1[4];
    for (int i = 0; i < 12; ++i) s[i] = uint8_t(i * 21 + 1);
    scale_DownMN(s, 4, 3, 4, d, 4, 3, 4, counts, r0, r1);
    EXPECT_EQ(std::memcmp(s, d, 12), 0);
    const uint8_t w[3] = {255, 255, 255};
    scale_DownMN(w, 3, 1, 3, d, 1, 1, 1, counts, r0, r1);
    EXPECT_EQ(d[0], 255);
}

TEST_F(Area, KernelRefusals) {
    GuardedImage src(300, 300), dst(4, 2);
    dst.fill(0x27);
    BandCall b(src, 9, 2, dst, 3, 2);
    std::vector<uint32_t> scratch(600), scratch2(600);
    std::vector<uint16_t> r0(300), r1(300);
    uint8_t counts[4];
    orvt::LogCapture log;
    const uint8_t gap[3] = {3, 3, 2};  // 8 of the 9 source columns
    b.job.colCounts = gap;
    scale_DownMN_callback_asm(src.data(), dst.data(), 2, scratch.data(), b.rows.data(), &b.job);
    const uint8_t over[3] = {3, 3, 4};  // one past the row
    b.job.colCounts = over;
    scale_DownMNInterleave(src.data(), dst.data(), 2, scratch.data(), scratch2.data(), b.rows.data(), &b.job);
    b.job.colCounts = b.cols.data();
    scale_DownMN_callback_asm(src.data(), dst.data(), 0, scratch.data(), b.rows.data(), &b.job);
    scale_DownMN_callback_asm(src.data(), dst.data(), 33, scratch.data(), b.rows.data(), &b.job);
    scale_DownMN_callback_asm(src.data(), dst.data(), 2, nullptr, b.rows.data(), &b.job);
    scale_DownMNInterleave(src.data(), dst.data(), 2, scratch.data(), nullptr, b.rows.data(), &b.job);
    scale_DownMN_callback_asm(src.data(), dst.data(), 2, scratch.data(), b.rows.data(), nullptr);
    // Cells wider than 255 columns or higher than 257 rows, a larger
    // destination, a stride below the row.
    scale_DownMN(src.data(), 256, 1, src.stride(), dst.data(), 1, 1, 4, counts, r0.data(), r1.data());
    scale_DownMN(src.data(), 1, 258, src.stride(), dst.data(), 1, 1, 4, counts, r0.data(), r1.data());
    scale_DownMN(src.data(), 4, 2, src.stride(), dst.data(), 4, 3, 4, counts, r0.data(), r1.data());
    scale_DownMN(src.data(), 4, 2, 3, dst.data(), 2, 2, 4, counts, r0.data(), r1.data());
    scale_DownMN(src.data(), 4, 2, src.stride(), dst.data(), 2, 2, 4, counts, nullptr, r1.data());
    EXPECT_EQ(log.count("Assert failure encountered"), 12u) << log.dump();
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x) ASSERT_EQ(dst.row(y)[x], 0x27);
    ASSERT_TRUE(orvt::intact(dst));
    // 255 columns wide and 257 rows high still fit: the column sums of 257
    // rows of 255 are 65535.
    src.fill(255);
    scale_DownMN(src.data(), 255, 257, src.stride(), dst.data(), 1, 1, 4, counts, r0.data(), r1.data());
    EXPECT_EQ(log.count("Assert failure encountered"), 12u) << log.dump();
    EXPECT_EQ(dst.row(0)[0], 255);
}

}  // namespace
