// Sums of absolute differences of an 8x8 patch: the row kernel against the C
// form in the kernel harness; both entries against a per-window reference on
// every path (caller's thread below 80 rows, 1 to 16 workers, a refused
// submission), over random sizes, strides, offsets and patch layouts, with
// every result element outside the scored region left as it was; the exact
// values, the defaults, checks and traces.
#include <cstring>
#include <string>
#include <vector>

#include "geometry/sad/sad.h"
#include "kernels.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// Runs one form of the row kernel on the harness's byte rows. A row of w pixels holds w - 7 window
// positions, so w = 8 gives one score; a w below 7 would wrap the unsigned size.
void sadHarnessRow(bool vec, const uint8_t* const* s, uint8_t* d, uint32_t w) {
    // The harness row holds w scores of two bytes but only w - 7 are produced; clearing the last
    // 14 bytes keeps them equal for both forms.
    std::memset(d, 0, size_t(w) * 2);
    const uint32_t stride = orvt::kernelRowStride(w, 1);
    std::vector<uint16_t> out(w - 7);
    // Only the C form takes a patch stride; 8 means packed rows, the layout the other form has to
    // assume.
    if (vec)
        orv::sadRow8x8(s[0], stride, s[1], out.data(), w - 7);
    else
        orv::sadRow8x8C(s[0], stride, s[1], 8, out.data(), w - 7);
    // Copying bytes from a uint16_t vector means d needs no 2-byte alignment.
    std::memcpy(d, out.data(), out.size() * 2);
}

// Source 0: 8 image rows; source 1: the patch (its first 64 bytes).
const orvt::KernelRegistrar kKernels({
    {"sadRow8x8", {1, 1}, 2, [](const uint8_t* const* s, uint8_t* d, uint32_t w) { sadHarnessRow(false, s, d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { sadHarnessRow(true, s, d, w); }, 64, 1, 1, false, 8},
});

// The expected result: the caller's bytes, with the scores in place.
void expectedScores(const uint8_t* patch, uint32_t patchStride, const orvt::GuardedImage& src, uint32_t w, uint32_t h,
                    orvt::GuardedImage& dst) {
    // Written as y + 8 <= h because h - 8 would wrap for images under 8 rows; those expect no
    // score at all.
    for (uint32_t y = 0; y + 8 <= h; ++y)
        for (uint32_t x = 0; x + 8 <= w; ++x) {
            uint32_t s = 0;
            for (uint32_t r = 0; r < 8; ++r)
                for (uint32_t c = 0; c < 8; ++c) {
                    const int d = int(patch[r * patchStride + c]) - int(src.row(y + r)[x + c]);
                    s += uint32_t(d < 0 ? -d : d);
                }
            // The score of the window at (x, y) lands at (x + 4, y + 4), leaving four rows and
            // columns unscored at the top and left and three at the bottom and right. The largest
            // sum, 64 * 255 = 16320, fits 16 bits.
            reinterpret_cast<uint16_t*>(dst.row(y + 4))[x + 4] = uint16_t(s);
        }
}

class Sad : public orvt::PlatformTest {};

TEST_F(Sad, EveryPathEqualsTheDefinition) {
    orvt::Rng rng(3301);
    orvt::forEachPath(
        [&](const orvt::PathConfig& path) {
            for (int iter = 0; iter < 24; ++iter) {
                // The first four widths, 8 to 11, give one to four scores per row; later ones may
                // fall below 8, where the destination must stay as it was.
                const uint32_t w = iter < 4 ? 8 + iter : uint32_t(rng.range(1, 300));
                const uint32_t h = iter % 4 == 0 ? uint32_t(rng.range(78, 170)) : uint32_t(rng.range(1, 100));
                const bool aligned = iter % 3 != 0;
                // Aligned strides are multiples of 8: w = 13 gives 16, 24 or 32 here, and 2 * 13 =
                // 26 bytes gives 32 for the destination.
                const uint32_t srcStride = aligned ? (w + 7) / 8 * 8 + 8 * uint32_t(rng.range(0, 2))
                                                   : orvt::randomStride(rng, w);
                const uint32_t dstStride = aligned ? (2 * w + 7) / 8 * 8 : orvt::randomStride(rng, 2 * w, 2);
                orvt::GuardedImage src(w, h, srcStride, aligned ? 0 : orvt::randomOffset(rng));
                orvt::GuardedImage dst(2 * w, h, dstStride, aligned ? 8 * uint32_t(rng.range(0, 2)) : 2);
                orvt::GuardedImage want(2 * w, h, dstStride, 0);
                src.fillRandom(rng);
                if (iter % 5 == 0) src.fill(0);
                dst.fillRandom(rng);
                // want starts with dst's random bytes, so a stray write outside the scored region
                // shows up as a difference.
                want.copyRowsFrom(dst);
                const uint32_t patchStride = iter % 2 ? 8 : uint32_t(rng.range(8, 20));
                std::vector<uint8_t> pmem(8 * patchStride + 16);
                // The shifted start coincides with odd iterations, so it tests a packed patch at
                // an odd offset; the 16 spare bytes cover the shift.
                uint8_t* patch = pmem.data() + (iter % 4 == 1 ? 3 : 0);
                // The gaps between patch rows are random too, so reading them as pixels would
                // change the scores.
                rng.fill(patch, 8 * patchStride);
                // Together with the zero image of the same iterations this makes every score the
                // maximum, 16320.
                if (iter % 5 == 0) std::memset(patch, 255, 8 * patchStride);
                expectedScores(patch, patchStride, src, w, h, want);
                orvSumOfAbsoluteDiffs8x8u8_v2(patch, patchStride, src.data(), w, h, src.stride(), dst.as<uint16_t>(),
                                              dst.stride());
                ASSERT_TRUE(orvt::sameRows(want, dst, 2)) << path.name << " " << w << "x" << h << " strides "
                                                         << srcStride << "," << dstStride << " iter " << iter;
                ASSERT_TRUE(orvt::intact(dst));
            }
        },
        {orvt::k4Workers, orvt::k1Worker, orvt::k2Workers, orvt::k7Workers, orvt::k16Workers});
}

TEST_F(Sad, RefusedSubmissionStillScoresEveryRow) {
    orvt::Rng rng(3302);
    for (const orvt::FailurePath& path : orvt::pathsWithFailures({orvt::kSecondSubmissionRefused, orvt::k4Workers})) {
        const uint32_t w = 64, h = 243;
        orvt::GuardedImage src(w, h, 64), dst(2 * w, h, 128), want(2 * w, h, 128);
        src.fillRandom(rng);
        std::vector<uint8_t> patch(64);
        rng.fill(patch.data(), 64);
        // The reference is computed before path.apply(), so only the library call runs between
        // arming the path and comparing.
        expectedScores(patch.data(), 8, src, w, h, want);
        path.apply();
        orvSumOfAbsoluteDiffs8x8u8_v2(patch.data(), 8, src.data(), w, h, 64, dst.as<uint16_t>(), 128);
        ASSERT_TRUE(orvt::sameRows(want, dst, 2)) << path.name;
    }
}

TEST_F(Sad, ExactValuesAndPackedForm) {
    std::vector<uint8_t> img(16 * 16, 0), patch(64, 255);
    // 0xBEEF is 48879, above any possible score, so an untouched element cannot pass for a scored
    // one.
    std::vector<uint16_t> dst(16 * 16, 0xBEEF);
    orvt::LogCapture log;
    orvSumOfAbsoluteDiffs8x8u8(patch.data(), img.data(), 16, 16, 16, dst.data());
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            // Windows start at 0 to 16 - 8 = 8, which puts their centres at 4 to 12.
            const bool scored = y >= 4 && y <= 12 && x >= 4 && x <= 12;
            ASSERT_EQ(dst[16 * y + x], scored ? 16320 : 0xBEEF) << x << "," << y;
        }
    // One trace from each entry shows that the packed form goes through the _v2 form.
    EXPECT_EQ(log.count("orvSumOfAbsoluteDiffs8x8u8:patch=", 1), 1u);
    EXPECT_EQ(log.count("orvSumOfAbsoluteDiffs8x8u8_v2:patch=", 1), 1u);
    // 8x8 gives one score at (4, 4); 9x8 two.
    std::vector<uint16_t> one(9 * 8, 7);
    std::vector<uint8_t> small(9 * 8, 255);
    // The destination stride is in bytes: 9 elements take 18. Patch and image are both 255, so the
    // two scores are 0 against the fill of 7.
    orvSumOfAbsoluteDiffs8x8u8_v2(patch.data(), 8, small.data(), 9, 8, 9, one.data(), 18);
    for (uint32_t i = 0; i < 72; ++i) EXPECT_EQ(one[i], i == 4 * 9 + 4 || i == 4 * 9 + 5 ? 0 : 7) << i;
}

TEST_F(Sad, Checks) {
    std::vector<uint8_t> img(64 * 16, 1), patch(64, 2);
    std::vector<uint16_t> dst(64 * 16, 5);
    // Each row breaks one argument: source stride under the width, zero height, zero width, null
    // destination, patch stride under 8, result stride under 2 * 16 = 32 bytes.
    const struct {
        uint32_t patchStride, w, h, srcStride, dstStride;
        bool nullDst;
    } bad[] = {{8, 16, 16, 15, 32, false}, {8, 16, 0, 16, 32, false}, {8, 0, 16, 16, 32, false},
               {8, 16, 16, 16, 32, true},  {7, 16, 16, 16, 32, false}, {8, 16, 16, 16, 31, false}};
    for (const auto& b : bad) {
        orvt::LogCapture log;
        orvSumOfAbsoluteDiffs8x8u8_v2(patch.data(), b.patchStride, img.data(), b.w, b.h, b.srcStride,
                                      b.nullDst ? nullptr : dst.data(), b.dstStride);
        EXPECT_EQ(log.count(" in: orvSumOfAbsoluteDiffs8x8u8_v2", 2), 1u);
        for (uint16_t v : dst) ASSERT_EQ(v, 5);
    }
    // Zero strides select the defaults: 16, 8 and 32.
    orvt::LogCapture log;
    orvSumOfAbsoluteDiffs8x8u8_v2(patch.data(), 0, img.data(), 16, 16, 0, dst.data(), 0);
    EXPECT_EQ(log.count("Assert failure"), 0u);
    // Each of the 64 pixels differs by 2 - 1 = 1; finding the score at element 4 * 16 + 4 also
    // confirms the default result stride of 32 bytes.
    EXPECT_EQ(dst[4 * 16 + 4], 64);
    // A width whose packed result row does not fit 32 bits is refused.
    orvSumOfAbsoluteDiffs8x8u8(patch.data(), img.data(), 0x80000000u, 1, 0, dst.data());
    // Twice 0x80000000 is 0 in 32 bits, and a stride of 0 selects the default, so a wrapped stride
    // would hide the bad width. The log is shared with the zero-stride call above, which must not
    // add a refusal.
    EXPECT_EQ(log.count(" in: orvSumOfAbsoluteDiffs8x8u8_v2", 2), 1u);
}

#if ORVIK_HAVE_OPENCV
// OpenCV's L1 norm of each window against the patch as the oracle.
TEST_F(Sad, AgreesWithOpenCV) {
    orvt::Rng rng(3303);
    const uint32_t w = 45, h = 30;
    std::vector<uint8_t> img(w * h), patch(64);
    rng.fill(img.data(), img.size());
    rng.fill(patch.data(), 64);
    std::vector<uint16_t> dst(w * h, 0);
    orvSumOfAbsoluteDiffs8x8u8(patch.data(), img.data(), w, h, w, dst.data());
    // Both matrices wrap the vectors without copying, and the 8x8 window is a view into the image.
    // The norm comes back as a double, but these integer sums are exact in it.
    const cv::Mat mi(int(h), int(w), CV_8U, img.data()), mp(8, 8, CV_8U, patch.data());
    for (uint32_t y = 0; y + 8 <= h; ++y)
        for (uint32_t x = 0; x + 8 <= w; ++x)
            ASSERT_EQ(dst[(y + 4) * w + x + 4], uint16_t(cv::norm(mp, mi(cv::Rect(int(x), int(y), 8, 8)), cv::NORM_L1)))
                << x << "," << y;
}
#endif

}  // namespace
