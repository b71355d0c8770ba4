// Set elements: every form on every path (vector rows in place and staged,
// both vector lengths, scalar-unit kernels, lock failures, refused scratch
// and submissions) against a direct loop, with masks of every density and
// the mask rule; unselected pixels and every byte outside the rows keep
// their contents. The vector row kernels in the harness.
#include <bit>
#include <cstring>
#include <functional>
#include <vector>

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

#include "kernels.h"
#include "../filter/hostile.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// Gives the typed entry points one byte-based signature, so a single test body can drive them in a
// loop. pixel must supply pixelBytes bytes, at most 16 here; mask may be null.
struct Form {
    const char* name;
    uint32_t pixelBytes;
    uint32_t unit;  // element size
    std::function<void(uint8_t* dst, uint32_t w, uint32_t h, uint32_t stride, const uint8_t* pixel, const uint8_t* mask,
                       uint32_t maskStride)>
        call;
};

// Reads element i of T, not byte i, from the pixel bytes. The copy through memcpy avoids reading a
// byte array through a pointer to int32_t or float, which would break the aliasing and alignment
// rules.
template <class T>
T el(const uint8_t* p, int i) {
    T v;
    std::memcpy(&v, p + sizeof(T) * i, sizeof v);
    return v;
}

// The table is built on the first call and shared by reference afterwards. pixelBytes is the
// channel count times unit, for example 3 channels of 4 bytes make 12; tests size their rows from
// it, so the two must stay in step with the call.
const std::vector<Form>& forms() {
    static const std::vector<Form> v = {
        {"orvSetElementsu8", 1, 1,
         [](uint8_t* d, uint32_t w, uint32_t h, uint32_t s, const uint8_t* p, const uint8_t* m, uint32_t ms) {
             orvSetElementsu8(d, w, h, s, p[0], m, ms);
         }},
        {"orvSetElementss32", 4, 4,
         [](uint8_t* d, uint32_t w, uint32_t h, uint32_t s, const uint8_t* p, const uint8_t* m, uint32_t ms) {
             orvSetElementss32(reinterpret_cast<int32_t*>(d), w, h, s, el<int32_t>(p, 0), m, ms);
         }},
        {"orvSetElementsf32", 4, 4,
         [](uint8_t* d, uint32_t w, uint32_t h, uint32_t s, const uint8_t* p, const uint8_t* m, uint32_t ms) {
             // The value passes through a float here, while the expected image gets the raw pixel
             // bytes. The fill therefore has to keep the bit pattern, including the sign of a
             // zero.
             orvSetElementsf32(reinterpret_cast<float*>(d), w, h, s, el<float>(p, 0), m, ms);
         }},
        {"orvSetElementsc4u8", 4, 1,
         [](uint8_t* d, uint32_t w, uint32_t h, uint32_t s, const uint8_t* p, const uint8_t* m, uint32_t ms) {
             orvSetElementsc4u8(d, w, h, s, p[0], p[1], p[2], p[3], m, ms);
         }},
        {"orvSetElementsc4s32", 16, 4,
         [](uint8_t* d, uint32_t w, uint32_t h, uint32_t s, const uint8_t* p, const uint8_t* m, uint32_t ms) {
             orvSetElementsc4s32(reinterpret_cast<int32_t*>(d), w, h, s, el<int32_t>(p, 0), el<int32_t>(p, 1),
                                 el<int32_t>(p, 2), el<int32_t>(p, 3), m, ms);
         }},
        {"orvSetElementsc4f32", 16, 4,
         [](uint8_t* d, uint32_t w, uint32_t h, uint32_t s, const uint8_t* p, const uint8_t* m, uint32_t ms) {
             orvSetElementsc4f32(reinterpret_cast<float*>(d), w, h, s, el<float>(p, 0), el<float>(p, 1), el<float>(p, 2),
                                 el<float>(p, 3), m, ms);
         }},
        {"orvSetElementsc3u8", 3, 1,
         [](uint8_t* d, uint32_t w, uint32_t h, uint32_t s, const uint8_t* p, const uint8_t* m, uint32_t ms) {
             orvSetElementsc3u8(d, w, h, s, p[0], p[1], p[2], m, ms);
         }},
        {"orvSetElementsc3s32", 12, 4,
         [](uint8_t* d, uint32_t w, uint32_t h, uint32_t s, const uint8_t* p, const uint8_t* m, uint32_t ms) {
             orvSetElementsc3s32(reinterpret_cast<int32_t*>(d), w, h, s, el<int32_t>(p, 0), el<int32_t>(p, 1),
                                 el<int32_t>(p, 2), m, ms);
         }},
        {"orvSetElementsc3f32", 12, 4,
         [](uint8_t* d, uint32_t w, uint32_t h, uint32_t s, const uint8_t* p, const uint8_t* m, uint32_t ms) {
             orvSetElementsc3f32(reinterpret_cast<float*>(d), w, h, s, el<float>(p, 0), el<float>(p, 1), el<float>(p, 2), m,
                                 ms);
         }},
    };
    return v;
}

// Masks of a density: none set, all set, every other, sparse, random; set
// bytes 1, 0x80 or random non-zero.
void fillMask(GuardedImage& m, uint32_t w, int density, Rng& rng) {
    // Writes the first w bytes of the rows and leaves any stride padding alone, so the guard
    // checks on the mask still hold afterwards.
    for (uint32_t y = 0; y < m.height(); ++y)
        for (uint32_t x = 0; x < w; ++x) {
            bool on = false;
            switch (density) {
            case 0: on = false; break;
            case 1: on = true; break;
            // A checkerboard, not columns: the parity flips from row to row, so a kernel that
            // reuses the mask of the row before gives a visible error.
            case 2: on = (x + y) % 2; break;
            case 3: on = rng.range(0, 31) == 0; break;
            default: on = rng.range(0, 1); break;
            }
            // Any non-zero byte selects. These values have just the low bit, just the high bit,
            // all bits, or a mixture, so a kernel that tests one fixed bit or compares with 0xFF
            // or 1 fails.
            static const uint8_t kinds[] = {1, 0x80, 0xFF, 0x37};
            m.row(y)[x] = on ? kinds[rng.range(0, 3)] : 0;
        }
}

// The direct loop: the mask rule, then pixel by pixel.
void reference(GuardedImage& d, uint32_t w, uint32_t pixelBytes, const uint8_t* pixel, const GuardedImage* m,
               uint32_t maskStride) {
    // The mask counts when it exists and its stride is at least the width. With w = 8, stride 8
    // applies it and stride 7 ignores it, which fills the whole rectangle. A mask stride of 0 is
    // not shorthand for packed rows: as w is at least 1 in these tests, it also means no mask.
    const bool applies = m && w <= maskStride;
    for (uint32_t y = 0; y < d.height(); ++y)
        for (uint32_t x = 0; x < w; ++x)
            if (!applies || m->data()[size_t(y) * maskStride + x]) std::memcpy(d.row(y) + size_t(x) * pixelBytes, pixel, pixelBytes);
}

// Highway's macro declares the fixture and instantiates it over the SIMD targets the machine
// supports, so the TEST_P bodies below are repeated for those targets.
HWY_BEFORE_TEST(SetElementsTargets);

TEST_P(SetElementsTargets, EveryFormEveryPath) {
    Rng rng(2201);
    // The log test below expects the multi-threaded note from 20 rows on, so 19, 20 and 21 sit
    // around that switch. 40 is two times 20, while 41 and 61 leave a single row beyond a multiple
    // of it.
    static const std::vector<uint32_t> heights = {1, 2, 19, 20, 21, 40, 41, 61};
    for (const auto& fp : orvt::pathsWithFailures()) {
        for (const Form& f : forms()) {
            for (int i = 0; i < 3; ++i) {
                // Plane 0 is the destination and plane 1 the mask; the strides and offsets taken
                // from g below follow that order.
                const orvt::Geometry g = orvt::randomGeometry(rng, {{f.pixelBytes, f.unit}, {1, 1}}, heights, 3);
                GuardedImage d = orvt::planeOf(g, 0, f.pixelBytes);
                d.fillRandom(rng);
                const int maskKind = int(rng.range(0, 7));  // 0..4 densities, 5 null, 6 short stride, 7 stride 0
                GuardedImage m(g.w, g.h, g.stride[1], g.offset[1]);
                // Kinds 5, 6 and 7 wrap round to densities 0, 1 and 2. Kind 7 thus holds a
                // checkerboard next to stride 0: a form that applied it anyway would leave pixels
                // unfilled and differ from the reference.
                fillMask(m, g.w, maskKind % 5, rng);
                const uint8_t* mask = maskKind == 5 ? nullptr : m.data();
                // One below the width is the largest stride that switches the mask off. A width of
                // 1 gives 0, the same as kind 7.
                const uint32_t ms = maskKind == 7 ? 0 : maskKind == 6 ? (g.w > 1 ? g.w - 1 : 0) : m.stride();
                uint8_t pixel[16];
                // Sixteen bytes serve the widest forms, four channels of 32 bits; narrower forms
                // read a prefix.
                rng.fill(pixel, sizeof pixel);
                // On a little-endian machine these bytes are 0x80000000 in the first element:
                // -0.0f for the float forms and the lowest int32_t for the integer ones. The
                // length is given as 4 because the literal contains zero bytes.
                if (rng.range(0, 3) == 0) std::memcpy(pixel, "\x00\x00\x00\x80", 4);  // -0.0f
                GuardedImage want(g.w * f.pixelBytes, g.h, d.stride(), 0);
                // Has to happen before the call, since the reference writes just the selected
                // pixels and the others must show the destination's earlier contents.
                want.copyRowsFrom(d);
                reference(want, g.w, f.pixelBytes, pixel, mask ? &m : nullptr, ms);
                // Applied after the images are set up, so that the configured path or failure is
                // in force for the call under test; the reset straight after the call comes before
                // any assertion can leave the test.
                fp.apply();
                // Stride 0 stands for packed rows, so it may replace the true stride only where
                // that equals w times pixelBytes. It is then passed in about one run of four.
                f.call(d.data(), g.w, g.h, rng.range(0, 3) == 0 && d.stride() == g.w * f.pixelBytes ? 0 : d.stride(),
                       pixel, mask, ms);
                platform_reset();
                const auto ctx = ::testing::Message()
                                 << f.name << " [" << fp.name << "] " << g.w << "x" << g.h << " stride " << d.stride()
                                 << " offset " << g.offset[0] << " mask kind " << maskKind << " maskStride " << ms;
                ASSERT_TRUE(orvt::sameRows(want, d, f.unit)) << ctx;
                // The row comparison does not see padding or borders, so the guard bytes are
                // checked as well, for the mask too, which the call has no business writing.
                ASSERT_TRUE(orvt::intact(d) && orvt::intact(m)) << ctx;
            }
        }
    }
}

// No path writes past the last pixel of the last row or reads the mask past
// its last row's width, whichever side the inaccessible page is on.
TEST_P(SetElementsTargets, StaysInsideTheRows) {
    Rng rng(5);
    orvt::forEachPath(
        [&](const orvt::PathConfig& path) {
            // 127 and 128 lie on either side of the width from which the u8 form logs its
            // multi-threaded path. The larger widths leave partial vectors: 131 is 128 + 3, and
            // 333 is 2 * 128 + 77.
            for (const Form& f : forms())
                for (uint32_t w : {127u, 128u, 131u, 200u, 333u})
                    for (auto side : {orvt::EdgePlane::kEndAtPage, orvt::EdgePlane::kStartAtPage})
                        for (bool masked : {false, true}) {
                            // One row more than the 20 from which work is split, so a last row
                            // remains beyond a multiple of 20.
                            const uint32_t h = 21;
                            // Both planes have packed rows, so the end of the last row can lie
                            // directly against the inaccessible page. An access past it faults
                            // instead of going unnoticed.
                            orvt::EdgePlane d(w * f.pixelBytes, h, 0, side), m(w, h, 0, side);
                            // Ordinary images with the same contents. The reference takes a
                            // GuardedImage for the mask, so mm is filled first and its rows are
                            // copied into the plane m that the call reads.
                            GuardedImage want(w * f.pixelBytes, h, w * f.pixelBytes, 0), mm(w, h, w, 0);
                            fillMask(mm, w, 4, rng);
                            for (uint32_t y = 0; y < h; ++y) {
                                rng.fill(d.row(y), d.rowBytes());
                                std::memcpy(want.row(y), d.row(y), d.rowBytes());
                                std::memcpy(m.row(y), mm.row(y), w);
                            }
                            uint8_t pixel[16];
                            rng.fill(pixel, sizeof pixel);
                            // The mask stride equals the width, the smallest value with which the
                            // mask still applies.
                            reference(want, w, f.pixelBytes, pixel, masked ? &mm : nullptr, w);
                            f.call(d.data(), w, h, 0, pixel, masked ? m.data() : nullptr, w);
                            for (uint32_t y = 0; y < h; ++y)
                                ASSERT_EQ(std::memcmp(want.row(y), d.row(y), d.rowBytes()), 0)
                                    << f.name << " [" << path.name << "] w=" << w << " masked=" << masked << " row " << y;
                        }
        },
        {orvt::k4Workers, orvt::k64ByteGrant, orvt::kAllLocksFail});
}

TEST(SetElementsValues, Documented) {
    // -0.0 keeps its sign bit; a mask whose stride is below the width is ignored.
    std::vector<float> f(8 * 30, 1.f);
    std::vector<uint8_t> mask(8 * 30, 0);
    // Stride 7 is below the width of 8, so the all-zero mask is ignored and the whole buffer is
    // filled. Were it applied, the ones would remain.
    orvSetElementsf32(f.data(), 8, 30, 0, -0.0f, mask.data(), 7);
    // Compared as bits because -0.0f == 0.0f holds for floats and would hide a lost sign.
    for (float v : f) EXPECT_EQ(std::bit_cast<uint32_t>(v), 0x80000000u);
    // Relies on the fill above: with stride 8 the zero mask selects nothing, so the -0.0 values
    // must survive and no 2.0 may appear.
    orvSetElementsf32(f.data(), 8, 30, 0, 2.f, mask.data(), 8);  // applies: nothing selected
    for (float v : f) EXPECT_EQ(std::bit_cast<uint32_t>(v), 0x80000000u);

    // c3u8 rows of 600 bytes: 4 whole 128-byte vectors and 88 bytes, or 9
    // whole 64-byte vectors and 24 bytes.
    for (uint32_t mode : {2u, 1u}) {
        platform_reset();
        platform_set_granted_mode(mode);
        // The argument is a bit set indexed by lock mode, so 1u << 2 fails mode 2 and leaves mode
        // 1 obtainable.
        if (mode == 1) platform_fail_lock_modes(1u << 2);
        std::vector<uint8_t> img(600 * 20, 0);
        orvSetElementsc3u8(img.data(), 200, 20, 0, 10, 20, 30, nullptr, 0);
        // A row is 600 bytes, a multiple of 3, so the channel follows from the index into the
        // whole image: byte 600 starts row 1 and is channel 0 again, value 10. Vector lengths are
        // not multiples of 3, so a wrong phase at a vector boundary shows here.
        for (size_t i = 0; i < img.size(); ++i) ASSERT_EQ(img[i], (i % 3 + 1) * 10) << "mode " << mode << " byte " << i;
        // Without this the loop above would also pass if the scalar code had done the work; a
        // counted lock shows that the vector path was tried.
        EXPECT_GT(orvt::counts().locks, 0u);
    }
}

TEST(SetElementsLog, PathsAndNotes) {
    std::vector<uint8_t> img(256 * 40);
    // Both limits must be met before work goes to the pool: 127 x 40 fails on width, 128 x 19 on
    // height, and 128 x 20 meets both and gives 4 submissions.
    for (auto [w, h, note, submits] : {std::tuple{127u, 40u, false, 0u}, std::tuple{128u, 19u, false, 0u},
                                        std::tuple{128u, 20u, true, 4u}}) {
        // Comes first in the loop so that the submission count read below belongs to this size
        // alone.
        platform_reset();
        orvt::LogCapture log;
        orvSetElementsu8(img.data(), w, h, 0, 3, nullptr, 0);
        EXPECT_EQ(log.has("Multi-threaded implementation of orvSetElementsu8", 2), note) << w << "x" << h;
        EXPECT_EQ(orvt::counts().submits, submits) << w << "x" << h;
    }
    // 128 x 20 without units: the note, then the caller's thread.
    platform_reset();
    // The note is expected although nothing is submitted, so the note by itself does not prove
    // that the pool ran; the submission count has to be checked with it.
    platform_set_units(0);
    {
        orvt::LogCapture log;
        orvSetElementsu8(img.data(), 128, 20, 0, 3, nullptr, 0);
        EXPECT_TRUE(log.has("Multi-threaded implementation of orvSetElementsu8", 2));
        EXPECT_EQ(orvt::counts().submits, 0u);
    }
    // f32 from 20 rows: its own trace and note, then those of s32.
    platform_reset();
    {
        std::vector<float> f(128 * 20);
        orvt::LogCapture log;
        orvSetElementsf32(f.data(), 128, 20, 0, 1.5f, nullptr, 0);
        // One trace of each function from a single call shows that f32 hands its work to s32 from
        // 20 rows. At 19 rows, below, no s32 trace may appear.
        EXPECT_EQ(log.count("orvSetElementsf32:dst=", 1), 1u);
        EXPECT_EQ(log.count("orvSetElementss32:dst=", 1), 1u);
        EXPECT_TRUE(log.has("Multi-threaded implementation of orvSetElementsf32", 2));
        // Empties the capture, otherwise the s32 trace of the 20-row call would still be counted
        // in the check for 19 rows.
        log.clear();
        orvSetElementsf32(f.data(), 128, 19, 0, 1.5f, nullptr, 0);
        EXPECT_EQ(log.count("orvSetElementss32:dst=", 1), 0u);
    }
    // c4 forms: bands of 20 rows on the pool from 20 rows, any width.
    platform_reset();
    {
        // 3 pixels of 4 channels and 20 rows make 240 bytes. The width is far below the 128 that
        // the u8 form needs, yet 4 submissions are expected.
        std::vector<uint8_t> c4(3 * 4 * 20);
        orvt::LogCapture log;
        orvSetElementsc4u8(c4.data(), 3, 20, 0, 1, 2, 3, 4, nullptr, 0);
        EXPECT_TRUE(log.has("Multi-threaded implementation of orvSetElementsc4u8", 2));
        EXPECT_EQ(orvt::counts().submits, 4u);
        EXPECT_EQ(orvt::counts().prepares, 0u);
        // How a null pointer prints depends on the C library: glibc writes (nil), others an
        // address such as 0x0. Adding the two counts accepts either form but still demands exactly
        // one trace.
        EXPECT_EQ(log.count(":mask=0x", 1) + log.count(":mask=(nil)", 1), 1u) << log.dump();
    }
    // Workers that cannot lock say so and fill with the scalar kernels.
    platform_reset();
    // 6 is binary 110, so lock modes 1 and 2 both fail and a worker has no vector length left to
    // fall back to.
    platform_fail_lock_modes(6);
    {
        orvt::LogCapture log;
        std::vector<uint8_t> c3(3 * 200 * 40, 0);
        orvSetElementsc3u8(c3.data(), 200, 40, 0, 1, 2, 3, nullptr, 0);
        EXPECT_TRUE(log.has("Warning - WMU could not be locked. Worker bailing! lockresult=", 3)) << log.dump();
        // The warning alone is not enough: the image must still be complete. Rows are 600 bytes,
        // so i % 3 is the channel throughout and the values are 1, 2, 3.
        for (size_t i = 0; i < c3.size(); ++i) ASSERT_EQ(c3[i], i % 3 + 1);
    }
    // The three-channel scratch refused: the warning, then the caller's thread.
    platform_reset();
    // Set before the vector below is created, which still succeeds: the refusal concerns the
    // platform's heap, not the C++ one.
    platform_heap_refuse_all(1);
    {
        orvt::LogCapture log;
        std::vector<int32_t> c3(3 * 200 * 40, 0);
        orvSetElementsc3s32(c3.data(), 200, 40, 0, 7, 8, 9, nullptr, 0);
        EXPECT_TRUE(log.has("Failed to allocate memory for scratch buffer for orvSetElementsc3s32. Falling back to "
                            "scalar implementation",
                            3))
            << log.dump();
        // The fallback must give the full result, 7, 8, 9 repeated. Rows are 600 elements, so the
        // channel again follows from i % 3.
        for (size_t i = 0; i < c3.size(); ++i) ASSERT_EQ(c3[i], int32_t(i % 3 + 7));
    }
    // Switched off by hand after the block, so that later tests get their scratch memory.
    platform_heap_refuse_all(0);
}

// Mask expansion: three vectors per VLEN mask bytes, byte j from mask byte
// j / 3 with the functions' controls; other controls are gathers.
TEST(SetElementsValues, MaskExpansion) {
    Rng rng(3);
    // The largest output is 300 mask bytes at 128: three input vectors become nine output vectors,
    // 1152 bytes or 3 * 384. The further 64 bytes leave room for the sentinel that is checked
    // after the output.
    alignas(128) uint8_t mask[300], out[3 * 384 + 64];
    rng.fill(mask, sizeof mask);
    for (uint32_t vlen : {128u, 64u})
        for (uint32_t count : {1u, 63u, 64u, 128u, 200u, 256u, 300u}) {
            std::memset(out, 0xEE, sizeof out);
            // The three control vectors lie one after another in the table, vlen bytes each, so
            // the pointers to the second and third are ctl + vlen and ctl + 2 * vlen.
            const uint8_t* ctl = vlen == 128 ? &setElementsc3ExpandCtl128[0][0] : &setElementsc3ExpandCtl64[0][0];
            setExpandedMaskc3_128B(mask, out, count, vlen, ctl, ctl + vlen, ctl + 2 * vlen);
            // The count is rounded up to whole vectors before tripling. For count 200 and vlen 128
            // that is 2 vectors, so 768 bytes are written.
            const uint32_t bytes = 3 * ((count + vlen - 1) / vlen) * vlen;
            // Past the count the output must be zero even where the mask array has more data. With
            // count 200, bytes 0 to 599 repeat mask bytes 0 to 199, and bytes 600 to 767 are 0, so
            // nothing is selected there.
            for (uint32_t j = 0; j < bytes; ++j) ASSERT_EQ(out[j], j / 3 < count ? mask[j / 3] : 0) << vlen << " " << count << " " << j;
            ASSERT_EQ(out[bytes], 0xEE) << "wrote past " << bytes;
        }
    EXPECT_EQ(3 * 2 * 128, 768);  // 256 mask bytes of 128-byte vectors
    // Controls that reverse each vector.
    uint8_t rev[3][64];
    for (uint32_t k = 0; k < 3; ++k)
        for (uint32_t i = 0; i < 64; ++i) rev[k][i] = uint8_t(63 - i);
    // With caller-made controls the output is whatever they gather, not a threefold repeat. Each
    // of the three output vectors is the same 64 mask bytes reversed, so bytes 0 and 64 both come
    // from mask[63].
    setExpandedMaskc3s32_64B(mask, out, 64, 64, rev[0], rev[1], rev[2]);
    for (uint32_t j = 0; j < 192; ++j) ASSERT_EQ(out[j], mask[63 - j % 64]);
}

// Many workers on few rows: the band height stays at least one row.
TEST(SetElementsValues, ManyThreadsFewRows) {
    // Neither count divides the 20 rows: 7 threads give 2 rows each with 6 over, and 16 give 1
    // each with 4 over. The leftover rows have to be filled as well.
    for (uint32_t threads : {7u, 16u}) {
        platform_reset();
        platform_set_workers(16);
        platform_set_threads(int32_t(threads));
        std::vector<uint8_t> img(128 * 20, 0), c3(3 * 128 * 20, 0);
        orvSetElementsu8(img.data(), 128, 20, 0, 9, nullptr, 0);
        orvSetElementsc3u8(c3.data(), 128, 20, 0, 9, 9, 9, nullptr, 0);
        // The buffers start at zero and the three channels share the value 9, so counting that
        // value finds any row missed, whatever band it fell into.
        EXPECT_EQ(std::count(img.begin(), img.end(), 9), 128 * 20);
        EXPECT_EQ(std::count(c3.begin(), c3.end(), 9), 3 * 128 * 20);
    }
}

TEST(SetElementsErrors, BadArgumentsWriteNothing) {
    std::vector<uint8_t> img(64 * 64 * 16, 0x5A);
    // Zeros differ from the 0x5A the image is filled with, so a stray write lowers the count
    // checked below.
    const uint8_t px[16] = {};
    for (const Form& f : forms()) {
        struct Case {
            uint8_t* d;
            uint32_t w, h, s;
        };
        // The cases are a null destination, zero sizes, a stride one byte short of the row, and
        // sizes whose byte count overflows 32 bits. A width of 0x80000000 at 4 bytes a pixel wraps
        // to 0, which would pass a 32-bit stride check. One-byte pixels replace the last case by
        // width 0, because 0xFFFFFFFF bytes still fit in 32 bits.
        const Case cases[] = {{nullptr, 8, 8, 0},
                              {img.data(), 0, 8, 0},
                              {img.data(), 8, 0, 0},
                              {img.data(), 8, 8, 8 * f.pixelBytes - 1},
                              {img.data(), 0x80000000u, 2, 0x7FFFFFFFu},
                              // rows of more than 2^32 bytes, which no stride describes
                              {img.data(), f.pixelBytes > 1 ? 0xFFFFFFFFu : 0u, 1, 0}};
        for (const Case& c : cases) {
            orvt::LogCapture log;
            f.call(c.d, c.w, c.h, c.s, px, nullptr, 0);
            EXPECT_TRUE(log.has("Assert failure encountered at line no.", 2)) << f.name << " w=" << c.w;
            // Counts over the whole buffer, so a write outside the described rectangle is noticed
            // too.
            EXPECT_EQ(std::count(img.begin(), img.end(), 0x5A), ptrdiff_t(img.size())) << f.name;
        }
    }
}

#if ORVIK_HAVE_OPENCV
TEST(SetElementsOpenCV, MatchesSetTo) {
    Rng rng(4);
    const int w = 1920, h = 1080;
    GuardedImage a(w, h, 2048, 0), m(w, h, 2048, 0);
    a.fillRandom(rng);
    fillMask(m, w, 4, rng);
    // ma and mm are views of the guarded images, not copies, whereas the clone owns its pixels. It
    // must be taken before the fill below so that both sides start from the same contents.
    cv::Mat ma(h, w, CV_8U, a.data(), a.stride()), mm(h, w, CV_8U, m.data(), m.stride()), peer = ma.clone();
    peer.setTo(cv::Scalar(77), mm);
    orvSetElementsu8(a.data(), w, h, a.stride(), 77, m.data(), m.stride());
    // ma looks at the memory of a, so it shows the result of the call without another copy.
    EXPECT_EQ(cv::countNonZero(peer != ma), 0);
    GuardedImage c(3 * w, h, 3 * w + 64, 0);
    c.fillRandom(rng);
    cv::Mat mc(h, w, CV_8UC3, c.data(), c.stride()), pc = mc.clone();
    pc.setTo(cv::Scalar(1, 2, 3), mm);
    orvSetElementsc3u8(c.data(), w, h, c.stride(), 1, 2, 3, m.data(), m.stride());
    EXPECT_EQ(0, std::memcmp(pc.data, c.data(), 0) );
    // Compared row by row because the clone and c may have different strides; c has 64 bytes of
    // padding after its rows.
    for (int y = 0; y < h; ++y) ASSERT_EQ(std::memcmp(pc.ptr(y), c.row(y), 3 * w), 0) << y;
}
#endif

// ---- the vector row kernels in the harness: src[0] is the destination's
// previous contents, src[1] the mask ----

alignas(128) uint8_t kValue[128];
// Phase k begins at channel k: the 32-bit phases start with bytes 1, 5 and 9. Which one a vector
// needs depends on where it starts: 128 bytes are 32 words and 32 % 3 is 2, so the second vector
// takes phase 2 and the third phase 1. With 64 bytes, 16 % 3 is 1 and the order is 0, 1, 2.
alignas(128) uint8_t kPhase[3][512];
// The same idea for 8-bit channels: phase 0 is 10, 20, 30, phase 1 is 20, 30, 10 and phase 2 is
// 30, 10, 20, each repeated over the vector.
alignas(128) uint8_t kPhase8[3][128];
// The flag exists so that its initialiser runs. Namespace-scope objects of one source file are
// initialised in order of definition, so the tables are filled before kKernels below is
// constructed.
const bool kTablesReady = [] {
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 128; ++i) kPhase8[k][i] = uint8_t(10 * ((i + k) % 3 + 1));
    for (int i = 0; i < 128; ++i) kValue[i] = 0xC3;
    const uint8_t px[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 512; i += 4) std::memcpy(kPhase[k] + i, px + 4 * ((i / 4 + k) % 3), 4);
    return true;
}();

// n and period are in bytes, while the mask has one byte per element. The value repeats every
// period bytes: with elem 4 and period 128, element 33 lies at byte 132 and takes the value from
// offset 4.
void maskedRef(const uint8_t* const* s, uint8_t* d, uint32_t n, uint32_t elem, const uint8_t* value, uint32_t period) {
    for (uint32_t e = 0; e < n / elem; ++e)
        std::memcpy(d + e * elem, s[1][e] ? value + (e * elem) % period : s[0] + e * elem, elem);
}

// Three 32-bit channels: whole vectors of vlen bytes only, cycling P0, P2,
// P1 (128 bytes) or P0, P1, P2 (64 bytes), where the mask selects (every
// word without one); past them the row keeps its contents. src[1] is the
// mask of the masked forms.
orvt::KernelEntry c3s32Entry(const char* name, uint32_t vlen, bool masked,
                             void (*kernel)(uint8_t* d, uint32_t n, const uint8_t* mask)) {
    // Words in a vector: 32 for 128 bytes and 16 for 64.
    const uint32_t perVector = vlen / 4;
    // The masked forms have two sources, 4-byte previous contents and a 1-byte mask; the others
    // have just the contents.
    return {name,
            masked ? std::vector<uint32_t>{4, 1} : std::vector<uint32_t>{4},
            4,
            [=](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                // The order of the operations matters, since the first division drops the partial
                // vector. With w = 40 and vlen 128, 160 / 128 is 1, so whole is 32 and the last 8
                // words keep their contents.
                const uint32_t whole = 4 * w / vlen * perVector;
                for (uint32_t e = 0; e < w; ++e) {
                    const uint8_t* v = kPhase[0] + 4 * (e % 3);
                    // masked is tested before s[1] is read, because the unmasked forms have no
                    // second source.
                    std::memcpy(d + 4 * e, e < whole && (!masked || s[1][e]) ? v : s[0] + 4 * e, 4);
                }
            },
            [=](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                // The kernel leaves unselected words and the partial vector alone, so the
                // destination must hold the previous contents before it runs.
                std::memcpy(d, s[0], 4 * size_t(w));
                kernel(d, 4 * w, masked ? s[1] : nullptr);
            },
            perVector,
            1,
            vlen};
}

// The entries pair a plain reference with a call of the kernel, and both get the same sources. The
// width w counts elements, so the 32-bit entries multiply it by 4 wherever a kernel takes bytes;
// the 32 near their end is one 128-byte vector in words.
const orvt::KernelRegistrar kKernels({
    {"SetElementsu8ZAligned_wmu_maskSet_asm 128", {1, 1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { maskedRef(s, d, w, 1, kValue, 128); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         std::memcpy(d, s[0], w);
         // The last argument is the number of whole vectors and must match the vector length
         // passed before it; the entry for 64 divides by 64 accordingly.
         SetElementsu8ZAligned_wmu_maskSet_asm(d, w, kValue, 128, s[1], w / 128);
     },
     128, 1, 128},
    {"SetElementsu8ZAligned_wmu_maskSet_asm 64", {1, 1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { maskedRef(s, d, w, 1, kValue, 128); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         std::memcpy(d, s[0], w);
         SetElementsu8ZAligned_wmu_maskSet_asm(d, w, kValue, 64, s[1], w / 64);
     },
     64, 1, 64},
    {"SetElementsu8ZAligned_wmu_maskUnSet_asm", {1}, 1,
     [](const uint8_t* const*, uint8_t* d, uint32_t w) { std::memset(d, 0xC3, w); },
     [](const uint8_t* const*, uint8_t* d, uint32_t w) { SetElementsu8ZAligned_wmu_maskUnSet_asm(d, w, kValue, 128, w / 128); },
     128, 1, 128},
    {"SetElementss32ZAligned_wmu_maskSet_asm", {4, 1}, 4,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { maskedRef(s, d, 4 * w, 4, kValue, 128); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // Here the data length is in bytes but the mask keeps one byte per 32-bit element, so w
         // words use w mask bytes.
         std::memcpy(d, s[0], 4 * size_t(w));
         SetElementss32ZAligned_wmu_maskSet_asm(d, 4 * w, kValue, 128, s[1], 4 * w / 128);
     },
     32, 1, 128},
    // Three 8-bit channels, the whole row from the phases handed over before.
    {"SetElementsc3u8ZAligned_wmu128B_maskUnSet_asm", {1}, 1,
     [](const uint8_t* const*, uint8_t* d, uint32_t w) {
         for (uint32_t i = 0; i < w; ++i) d[i] = uint8_t(10 * (i % 3 + 1));
     },
     [](const uint8_t* const*, uint8_t* d, uint32_t w) {
         // This kernel takes no phase pointers, so the phases have to be handed over by this call
         // first.
         setVDeltaRegisters(kPhase8[0], kPhase8[1], kPhase8[2]);
         const uint32_t nVec = w / 128;
         // The vectors are counted in groups of three, the period of the phases. The fourth
         // argument is the size of the last group, from 1 to 3, and the fifth is nVec / 3: 5
         // vectors give 2 and 1, 6 give 3 and 2. An exact multiple passes 3, not 0.
         SetElementsc3u8ZAligned_wmu128B_maskUnSet_asm(d, w, 128, nVec % 3 ? nVec % 3 : 3, nVec / 3);
     },
     128, 1, 128},
    {"SetElementsc3u8ZAligned_wmu64B_maskSet_asm", {1, 1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         const uint32_t whole = w / 64 * 64;
         // The mask has already been expanded to one byte per channel byte, so it is indexed by i
         // and not by i / 3, and the channels of a pixel may be selected separately.
         for (uint32_t i = 0; i < w; ++i) d[i] = i < whole && s[1][i] ? uint8_t(10 * (i % 3 + 1)) : s[0][i];
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         std::memcpy(d, s[0], w);
         SetElementsc3u8ZAligned_wmu64B_maskSet_asm(d, w, kPhase8[0], kPhase8[1], kPhase8[2], 64, s[1]);
     },
     64, 1, 64},
    c3s32Entry("SetElementsc3s32ZAligned_wmu128B_maskSet_asm", 128, true,
               [](uint8_t* d, uint32_t n, const uint8_t* m) {
                   // The phases are passed in the order 0, 1, 2 for both vector lengths. The
                   // different cycle at 128 bytes is the kernel's own doing, not the caller's.
                   SetElementsc3s32ZAligned_wmu128B_maskSet_asm(d, n, kPhase[0], kPhase[1], kPhase[2], 128, m);
               }),
    c3s32Entry("SetElementsc3s32ZAligned_wmu64B_maskSet_asm", 64, true,
               [](uint8_t* d, uint32_t n, const uint8_t* m) {
                   SetElementsc3s32ZAligned_wmu64B_maskSet_asm(d, n, kPhase[0], kPhase[1], kPhase[2], 64, m);
               }),
    {"SetElementss32ZAligned_wmu_maskUnSet_asm", {4}, 4,
     [](const uint8_t* const*, uint8_t* d, uint32_t w) { std::memset(d, 0xC3, 4 * size_t(w)); },
     [](const uint8_t* const*, uint8_t* d, uint32_t w) {
         SetElementss32ZAligned_wmu_maskUnSet_asm(d, 4 * w, kValue, 128, 4 * w / 128);
     },
     32, 1, 128},
    // Three 8-bit channels, whole vectors of 128 bytes cycling P0, P2, P1
    // where the expanded mask selects; past them the row keeps its contents.
    {"SetElementsc3u8ZAligned_wmu128B_maskSet_asm", {1, 1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         const uint32_t whole = w / 128 * 128;
         // Phase 0 read at i % 3 describes the whole row, as the cycling phases join up at the
         // vector boundaries: byte 128 is channel 2, value 30, which is the first byte of phase 2.
         for (uint32_t i = 0; i < w; ++i) d[i] = i < whole && s[1][i] ? uint8_t(10 * (i % 3 + 1)) : s[0][i];
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         std::memcpy(d, s[0], w);
         SetElementsc3u8ZAligned_wmu128B_maskSet_asm(d, w, kPhase8[0], kPhase8[1], kPhase8[2], s[1], 0);
     },
     128, 1, 128},
    {"SetElementsc3u8ZAligned_wmu64B_maskUnSet_asm", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         const uint32_t whole = w / 64 * 64;
         for (uint32_t i = 0; i < w; ++i) d[i] = i < whole ? uint8_t(10 * (i % 3 + 1)) : s[0][i];
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         // Needed although there is no mask, because bytes after the last whole 64-byte vector
         // must keep their contents.
         std::memcpy(d, s[0], w);
         SetElementsc3u8ZAligned_wmu64B_maskUnSet_asm(d, w, kPhase8[0], kPhase8[1], kPhase8[2], 64);
     },
     64, 1, 64},
    c3s32Entry("SetElementsc3s32ZAligned_wmu128B_maskUnSet_asm", 128, false,
               [](uint8_t* d, uint32_t n, const uint8_t*) {
                   SetElementsc3s32ZAligned_wmu128B_maskUnSet_asm(d, n, kPhase[0], kPhase[1], kPhase[2], 128);
               }),
    c3s32Entry("SetElementsc3s32ZAligned_wmu64B_maskUnSet_asm", 64, false,
               [](uint8_t* d, uint32_t n, const uint8_t*) {
                   SetElementsc3s32ZAligned_wmu64B_maskUnSet_asm(d, n, kPhase[0], kPhase[1], kPhase[2], 64);
               }),
});

// The tail kernels: the first r < VLEN bytes of one vector (the s32 forms
// whole words of them), from the value vector where the VLEN-aligned
// expanded mask selects them (one byte per byte, or per word) or all of
// them; nothing past them.
TEST(SetElementsKernels, TailPredicatesWriteTheFirstBytesOnly) {
    // Hides the struct Form of this file inside the test; the four values say whether a mask is
    // used and whether lengths go by bytes or words.
    enum Form { MaskedBytes, MaskedWords, AllBytes, AllWords };
    const struct {
        const char* name;
        Form form;
    } kernels[] = {{"SetElementsc3u8ZAligned_wmu_maskSet_asm_setPredicate", MaskedBytes},
                   {"SetElementsc3s32ZAligned_wmu_maskSet_asm_setPredicate", MaskedWords},
                   {"SetElementsc3u8ZAligned_wmu_maskUnSet_asm_setPredicate", AllBytes},
                   {"SetElementsc3s32ZAligned_wmu_maskUnSet_asm_setPredicate", AllWords}};
    Rng rng(41);
    alignas(128) uint8_t value[128], mask[128];
    for (const auto& k : kernels) {
        for (uint32_t vlen : {64u, 128u}) {
            // Starts at 0, where nothing may be written, and stops below vlen, since a full vector
            // is not a tail. The word forms step by 4 so that r stays a whole number of words.
            for (uint32_t r = 0; r < vlen; r += (k.form == MaskedWords || k.form == AllWords) ? 4 : 1) {
                rng.fill(value, sizeof value);
                for (auto& m : mask) m = rng.range(0, 1) ? 0xFF : 0;
                GuardedImage d(vlen, 1, vlen, 0), want(vlen, 1, vlen, 0);
                d.fillRandom(rng);
                std::memcpy(want.data(), d.data(), vlen);
                for (uint32_t i = 0; i < r; ++i) {
                    // In the word forms one mask byte decides over four data bytes, so bytes 4 to
                    // 7 follow mask[1].
                    const bool sel = k.form == MaskedBytes   ? mask[i] != 0
                                     : k.form == MaskedWords ? mask[i / 4] != 0
                                                             : true;
                    if (sel) want.data()[i] = value[i];
                }
                uint8_t* at = d.data();
                switch (k.form) {
                case MaskedBytes:
                    SetElementsc3u8ZAligned_wmu_maskSet_asm_setPredicate(at, r, value, vlen, mask);
                    break;
                case MaskedWords:
                    SetElementsc3s32ZAligned_wmu_maskSet_asm_setPredicate(at, r, value, vlen, mask);
                    break;
                case AllBytes:
                    SetElementsc3u8ZAligned_wmu_maskUnSet_asm_setPredicate(at, r, value);
                    break;
                case AllWords:
                    SetElementsc3s32ZAligned_wmu_maskUnSet_asm_setPredicate(at, r, value);
                    break;
                }
                // Covers the full vector, so bytes from r to vlen - 1 are shown to be unchanged;
                // the guard check after it covers what lies beyond.
                ASSERT_EQ(std::memcmp(d.data(), want.data(), vlen), 0) << k.name << " vlen=" << vlen << " r=" << r;
                ASSERT_TRUE(orvt::intact(d)) << k.name;
            }
        }
    }
}

}  // namespace

namespace {

using orvt::hostile::Entry;

// Each set-elements entry without a mask: the one plane written.
template <class T, class F>
Entry setEntry(const char* name, uint32_t w, uint32_t h, uint32_t channels, F f) {
    // Describes one written plane by its row size in bytes and its row count, and takes the stride
    // from s[0], so the harness can choose it. w, h and f are captured by value because the entry
    // outlives this call. The wrapped functions return no status, hence the -1.
    return Entry{name, {{w * channels * uint32_t(sizeof(T)), h, 0, true}}, [=](uint8_t* const* p, const uint32_t* s) {
                     f(reinterpret_cast<T*>(p[0]), w, h, s[0]);
                     return -1;
                 }};
}

std::vector<Entry> setEntries(uint32_t w, uint32_t h) {
    return {
        setEntry<uint8_t>("orvSetElementsu8", w, h, 1, [](uint8_t* d, uint32_t w, uint32_t h, uint32_t s) { orvSetElementsu8(d, w, h, s, 9, nullptr, 0); }),
        setEntry<int32_t>("orvSetElementss32", w, h, 1, [](int32_t* d, uint32_t w, uint32_t h, uint32_t s) { orvSetElementss32(d, w, h, s, -9, nullptr, 0); }),
        setEntry<float>("orvSetElementsf32", w, h, 1, [](float* d, uint32_t w, uint32_t h, uint32_t s) { orvSetElementsf32(d, w, h, s, 0.5f, nullptr, 0); }),
        setEntry<uint8_t>("orvSetElementsc4u8", w, h, 4, [](uint8_t* d, uint32_t w, uint32_t h, uint32_t s) { orvSetElementsc4u8(d, w, h, s, 1, 2, 3, 4, nullptr, 0); }),
        setEntry<int32_t>("orvSetElementsc4s32", w, h, 4, [](int32_t* d, uint32_t w, uint32_t h, uint32_t s) { orvSetElementsc4s32(d, w, h, s, 1, 2, 3, 4, nullptr, 0); }),
        setEntry<float>("orvSetElementsc4f32", w, h, 4, [](float* d, uint32_t w, uint32_t h, uint32_t s) { orvSetElementsc4f32(d, w, h, s, 1, 2, 3, 4, nullptr, 0); }),
        setEntry<uint8_t>("orvSetElementsc3u8", w, h, 3, [](uint8_t* d, uint32_t w, uint32_t h, uint32_t s) { orvSetElementsc3u8(d, w, h, s, 1, 2, 3, nullptr, 0); }),
        setEntry<int32_t>("orvSetElementsc3s32", w, h, 3, [](int32_t* d, uint32_t w, uint32_t h, uint32_t s) { orvSetElementsc3s32(d, w, h, s, 1, 2, 3, nullptr, 0); }),
        setEntry<float>("orvSetElementsc3f32", w, h, 3, [](float* d, uint32_t w, uint32_t h, uint32_t s) { orvSetElementsc3f32(d, w, h, s, 1, 2, 3, nullptr, 0); }),
    };
}

}  // namespace

TEST(SetElementsHostile, StrideBelowItsRowRefused) {
    orvt::LogCapture log;
    // 21 lies below and 300 above the 128 pixels at which the u8 form turns to the pool, and 40
    // rows are enough for it, so both kinds of path see the bad stride.
    for (uint32_t w : {21u, 300u}) orvt::hostile::expectStrideBelowRowRefused(setEntries(w, 40));
}

TEST(SetElementsHostile, EachAllocationRefusedWholeOrUntouched) {
    orvt::LogCapture log;
    // The same two widths matter here because allocations depend on the path taken: a small image
    // may need none at all.
    for (uint32_t w : {21u, 300u}) orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(setEntries(w, 40));
}
