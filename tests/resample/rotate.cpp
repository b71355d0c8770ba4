// Rotation: both entries on every platform path (tiles through WMEM with
// 128- and 64-byte vectors, WMEM refused or too small, no units, locks
// failing, the heap refusing) against the definition and OpenCV, aligned
// and unaligned images with short and narrow tiles, guard bytes; the
// examples, identities, logs, release failures and bad arguments.
#include <cstring>
#include <functional>
#include <vector>

#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

using orvt::GuardedImage;
using orvt::Rng;

using RotateFn = int32_t (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, int32_t);

// dst(x, y) for code 1: src(y, H - 1 - x); 3: src(W - 1 - y, x); 2: src(W - 1 - x, H - 1 - y).
void defRotate(const GuardedImage& src, uint32_t w, uint32_t h, uint32_t bpp, int code, GuardedImage& dst) {
    // A quarter turn swaps the sides, so codes 1 and 3 turn a 3 x 2 source into a 2 x 3 result,
    // while code 2 keeps 3 x 2. The loops walk the destination and look up the source, so each
    // output pixel is written exactly once.
    const uint32_t dw = code == 2 ? w : h, dh = code == 2 ? h : w;
    for (uint32_t y = 0; y < dh; ++y)
        for (uint32_t x = 0; x < dw; ++x) {
            uint32_t sx, sy;
            // On the 3 x 2 image with rows abc and def, code 1 gives dst(0, 0) = src(0, 1) = d and
            // dst(1, 0) = src(0, 0) = a, so the first output row is "da".
            if (code == 1) sx = y, sy = h - 1 - x;
            else if (code == 3) sx = w - 1 - y, sy = x;
            else sx = w - 1 - x, sy = h - 1 - y;
            // The copy moves a whole pixel of bpp bytes, so the two bytes of an interleaved pixel
            // keep their order; a rotation done byte by byte would swap them under code 2.
            std::memcpy(dst.row(y) + x * bpp, src.row(sy) + sx * bpp, bpp);
        }
}

// One platform condition to run a rotation under. checkRotate calls apply just before the entry,
// and platform_reset clears the condition again after entries 1 and up.
struct Extra {
    const char* name;
    std::function<void()> apply;
    // Set where a return of 5 is acceptable for the form and codes that need heap memory. For the
    // other conditions a nonzero return is a test failure.
    bool heapRefused = false;
};

// The standard paths and the WMEM-specific ones.
std::vector<Extra> extras() {
    // The position matters: checkRotate runs entry 0, which changes nothing, on each standard
    // path, and the later entries only with the default setup. A new condition belongs after entry
    // 0.
    return {{"", [] {}},
            {"WMEM refused", [] { platform_wmem_refuse(1); }},
            {"WMEM for one worker", [] { platform_wmem_size(65536); }},
            {"no WMEM in the units word", [] { platform_wmem_size(1000); }},
            {"heap refused", [] { platform_heap_refuse_all(1); }, true},
            {"release fails", [] { platform_wmem_release_error(7); }}};
}

// Runs one form at one size through all three codes. The ASSERT macros return only from the
// function or lambda they stand in, so this function and its callers must test HasFatalFailure
// themselves to stop early.
void checkRotate(Rng& rng, RotateFn fn, uint32_t bpp, uint32_t w, uint32_t h, bool aligned, const char* what) {
    const uint32_t sRow = w * bpp;
    // Rounds the row up to the next multiple of 128: a row of 130 bytes gets a stride of (130 +
    // 127) / 128 * 128 = 256, and one of 128 stays at 128. The unaligned case takes a random
    // stride instead.
    const uint32_t sStride = aligned ? (sRow + 127) / 128 * 128 : orvt::randomStride(rng, sRow);
    GuardedImage src(sRow, h, sStride, aligned ? 0 : orvt::randomOffset(rng));
    src.fillRandom(rng);
    for (int code : {1, 2, 3}) {
        // Row length is counted in bytes and height in rows, so only the row carries the factor
        // bpp. A 100 x 65 image of two-byte pixels turns into 100 rows of 130 bytes.
        const uint32_t dRow = (code == 2 ? w : h) * bpp, dh = code == 2 ? h : w;
        const uint32_t dStride = aligned ? (dRow + 127) / 128 * 128 : orvt::randomStride(rng, dRow);
        // The expected image is built once per code and compared with the result of every path.
        // Only the tested image gets the random offset, since the reference is never handed to the
        // entry.
        GuardedImage want(dRow, dh, dStride), got(dRow, dh, dStride, aligned ? 0 : orvt::randomOffset(rng));
        defRotate(src, w, h, bpp, code, want);
        auto check = [&](const char* pathName, const Extra& e) {
            e.apply();
            // Refilling before each call matters because got is reused: without it, the correct
            // pixels of the previous path would hide a path that writes nothing.
            got.fill(0x3C);
            const int rc = fn(src.data(), w, h, src.stride(), got.data(), got.stride(), code);
            const std::string ctx = std::string(what) + " " + pathName + " " + e.name + " code " +
                                    std::to_string(code) + " " + std::to_string(w) + "x" + std::to_string(h);
            // Only the interleaved fallback needs the heap.
            if (bpp == 2 && code != 2 && e.heapRefused && rc == 5) return;
            ASSERT_EQ(rc, 0) << ctx;
            ASSERT_TRUE(orvt::sameRows(want, got, bpp)) << ctx;
            ASSERT_TRUE(orvt::intact(got)) << ctx;
            // No WMEM may stay held after a call that returned 0, and that includes the condition
            // in which the release itself reports an error.
            ASSERT_EQ(platform_wmem_live(), 0) << ctx;
        };
        // Every standard path; the WMEM and heap failures on the default one.
        const std::vector<Extra> ex = extras();
        orvt::forEachPath([&](const orvt::PathConfig& path) { check(path.name, ex[0]); });
        // Starts at 1 because entry 0 has already run on the standard paths. The loop also ends at
        // the first fatal failure, which the lambda cannot do by itself.
        for (size_t i = 1; i < ex.size() && !::testing::Test::HasFatalFailure(); ++i) {
            check("4 workers", ex[i]);
            // The refusals are global platform state, so each one is cleared before the next
            // condition is applied; otherwise a refused WMEM would still be in force when the heap
            // is refused.
            platform_reset();
        }
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Ties an entry to its name for messages and to its bytes per pixel, so that one test body can
// size buffers and strides for both forms.
struct Form {
    const char* name;
    RotateFn fn;
    uint32_t bpp;
};
const Form kForms[] = {{"orvRotateImageu8", orvRotateImageu8, 1},
                       {"orvRotateImageInterleavedu8", orvRotateImageInterleavedu8, 2}};

HWY_BEFORE_TEST(RotateTargets);

TEST_P(RotateTargets, EveryPathEqualsDefinition) {
    Rng rng(0x707);
    // Aligned images (whole and short tiles, 64-byte tiles), unaligned ones
    // with narrow last tile columns, and tiny ones.
    const uint32_t sizes[][3] = {{128, 128, 1}, {256, 200, 1}, {384, 65, 1}, {130, 129, 0}, {200, 77, 0},
                                 {1, 1, 0},     {3, 2, 0},     {64, 300, 1}, {67, 1, 0},   {1, 140, 0}};
    for (const Form& f : kForms)
        for (const auto& s : sizes) {
            // The third column of the table asks for aligned images. For two-byte pixels the width
            // is then halved so that the row keeps its byte length: 128 becomes 64 pixels, which
            // is again 128 bytes.
            const uint32_t w = f.bpp == 2 && s[2] ? s[0] / 2 : s[0];
            checkRotate(rng, f.fn, f.bpp, w, s[1], s[2], (std::string(f.name) + " " + hwy::TargetName(GetParam())).c_str());
            if (HasFatalFailure()) return;
        }
}

// The block kernels and the two-turn tile kernel on whole blocks.
TEST_P(RotateTargets, BlockKernels) {
    Rng rng(0x708);
    using BlockFn = void (*)(const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t);
    const struct {
        BlockFn fn;
        uint32_t bpp;
        int code;
    } kernels[] = {{rotate90_wmuAlgn, 1, 1}, {rotate270_wmuAlgn, 1, 3}, {rotateIntlv90_wmuAlgn, 2, 1},
                   {rotateIntlv270_wmuAlgn, 2, 3}};
    for (uint32_t v : {64u, 128u})
        for (const auto& k : kernels) {
            // The source block is v bytes wide and v rows high, which is v / bpp pixels across.
            // With v = 64 and two-byte pixels it is 32 x 64 pixels, and the turned block has 32
            // rows of 128 bytes.
            const uint32_t w = v / k.bpp;
            // The strides v + 3 and v * bpp + 5 differ from the row lengths, so a kernel that took
            // the rows for packed would read or write the wrong bytes.
            GuardedImage src(v, v, v + 3, 1), want(v * k.bpp, w), got(v * k.bpp, w, v * k.bpp + 5);
            src.fillRandom(rng);
            defRotate(src, w, v, k.bpp, k.code, want);
            k.fn(src.data(), src.stride(), got.data(), got.stride(), v);
            ASSERT_TRUE(orvt::sameRows(want, got, k.bpp)) << v << " " << k.code << " " << k.bpp;
            ASSERT_TRUE(orvt::intact(got));
        }
    // The two-turn kernel from a WMEM-shaped area.
    std::vector<uint8_t> area(512 + 130 * 128);
    rng.fill(area.data(), area.size());
    GuardedImage a(128, 128), b(128, 128);
    // Here the kernel that takes the code as an argument is compared with the single-turn kernels
    // on the same area. Their own agreement with the definition is the subject of TileKernels.
    for (int code : {1, 3}) {
        rotateImageu8_wmu(a.data(), 128, a.stride(), 128, 0, area.data(), code);
        (code == 1 ? rotateImageu8_90_wmu : rotateImageu8_270_wmu)(b.data(), 128, b.stride(), 128, 0, area.data());
        EXPECT_TRUE(orvt::sameRows(b, a));
    }
    // Code 2 is not a quarter turn, and the tile kernel must leave the destination alone for it;
    // the value 1 at a sample pixel shows that.
    b.fill(1);
    rotateImageu8_wmu(b.data(), 128, b.stride(), 128, 0, area.data(), 2);
    EXPECT_EQ(b.row(5)[5], 1);
}

// The tile kernels by name, from a WMEM-shaped area (512 bytes of gathers,
// then the tile's rows 130 bytes apart), whole and short tiles, against the
// definition of the block the tile holds.
TEST_P(RotateTargets, TileKernels) {
    Rng rng(0x709);
    using TileFn = void (*)(uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t*);
    const struct {
        TileFn fn;
        uint32_t bpp;
        int code;
    } kernels[] = {{rotateImageu8_90_wmu, 1, 1},
                   {rotateImageu8_270_wmu, 1, 3},
                   {rotateImageInterleavedu8_90_wmu, 2, 1},
                   {rotateImageInterleavedu8_270_wmu, 2, 3}};
    std::vector<uint8_t> area(512 + 130 * 128);
    for (uint32_t v : {64u, 128u})
        for (const auto& k : kernels)
            for (uint32_t tail : {0u, 2 * k.bpp, v * k.bpp - 2 * k.bpp}) {
                // The tails are 0 for a whole tile, two pixels, and all but two pixels. For v = 64
                // and two-byte pixels these are 0, 4 and 124 bytes of a 128-byte output row.
                rng.fill(area.data(), area.size());
                const uint32_t w = v / k.bpp;
                GuardedImage tile(v, v), want(v * k.bpp, w), got(v * k.bpp, w, v * k.bpp + 9, 3);
                // Copies the rows from their 130-byte spacing, behind the first 512 bytes, into an
                // ordinary image that defRotate can read. Row 1 starts at byte 642 of the area.
                for (uint32_t r = 0; r < v; ++r) std::memcpy(tile.row(r), area.data() + 512 + 130 * r, v);
                defRotate(tile, w, v, k.bpp, k.code, want);
                got.fill(0x3C);
                k.fn(got.data(), v, got.stride(), v, tail, area.data());
                // A short tile writes the first `tail` bytes of every output row.
                const uint32_t n = tail ? tail : v * k.bpp;
                // All bytes of the output row are checked, not just the tail: from byte n on, the
                // fill value 0x3C must still be there, since a neighbouring tile may own those
                // pixels.
                for (uint32_t y = 0; y < w; ++y)
                    for (uint32_t x = 0; x < v * k.bpp; ++x)
                        ASSERT_EQ(got.row(y)[x], x < n ? want.row(y)[x] : 0x3C)
                            << "vlen " << v << " code " << k.code << " bpp " << k.bpp << " tail " << tail << " at "
                            << x << "," << y;
                ASSERT_TRUE(orvt::intact(got));
            }
}

TEST(Rotate, GatherOffsetTables) {
    // Offsets step by 130, the row spacing of the tile area. The 90 tables run upwards from the
    // bottom row, from 127 * 130 = 16510; the 270 tables start at the last two bytes of a row, 126
    // = 128 - 2. The 64-byte tables use 32 entries, start at 62 = 64 - 2, and hold 0 in the rest.
    for (uint32_t i = 0; i < 64; ++i) {
        EXPECT_EQ(rotateOffsetsTab90H[i], (127 - i) * 130) << i;
        EXPECT_EQ(rotateOffsetsTab90L[i], (63 - i) * 130) << i;
        EXPECT_EQ(rotateOffsetsTab270L[i], 126 + 130 * i) << i;
        EXPECT_EQ(rotateOffsetsTab270H[i], 64 * 130 + 126 + 130 * i) << i;
        EXPECT_EQ(rotateOffsetsTab90H_64B[i], i < 32 ? (63 - i) * 130 : 0) << i;
        EXPECT_EQ(rotateOffsetsTab90L_64B[i], i < 32 ? (31 - i) * 130 : 0) << i;
        EXPECT_EQ(rotateOffsetsTab270L_64B[i], i < 32 ? 62 + 130 * i : 0) << i;
        EXPECT_EQ(rotateOffsetsTab270H_64B[i], i < 32 ? 32 * 130 + 62 + 130 * i : 0) << i;
    }
}

TEST(Rotate, ExamplesAndIdentities) {
    // Rows (a b c) and (d e f).
    GuardedImage src(3, 2), dst(2, 3), half(3, 2);
    const uint8_t rows[2][3] = {{'a', 'b', 'c'}, {'d', 'e', 'f'}};
    for (int y = 0; y < 2; ++y) std::memcpy(src.row(y), rows[y], 3);
    // Joins the rows into one string with a bar after each, so a failure prints the whole small
    // picture.
    auto rowsOf = [](const GuardedImage& g, uint32_t n) {
        std::string s;
        for (uint32_t y = 0; y < n; ++y) s += std::string(reinterpret_cast<const char*>(g.row(y)), g.rowBytes()) + "|";
        return s;
    };
    ASSERT_EQ(orvRotateImageu8(src.data(), 3, 2, 0, dst.data(), dst.stride(), 1), 0);
    EXPECT_EQ(rowsOf(dst, 3), "da|eb|fc|");
    ASSERT_EQ(orvRotateImageu8(src.data(), 3, 2, 0, dst.data(), dst.stride(), 3), 0);
    EXPECT_EQ(rowsOf(dst, 3), "cf|be|ad|");
    ASSERT_EQ(orvRotateImageu8(src.data(), 3, 2, 0, half.data(), 0, 2), 0);
    EXPECT_EQ(rowsOf(half, 2), "fed|cba|");
    // Code 1 then 3 returns the source; code 1 twice is code 2.
    Rng rng(9);
    // Neither side is a multiple of 128 (300 = 2 * 128 + 44 and 170 = 128 + 42), so the identities
    // also cover pixels at the right and bottom remainders.
    const uint32_t w = 300, h = 170;
    GuardedImage img(w, h), a(h, w), b(w, h), c(w, h);
    img.fillRandom(rng);
    ASSERT_EQ(orvRotateImageu8(img.data(), w, h, 0, a.data(), a.stride(), 1), 0);
    ASSERT_EQ(orvRotateImageu8(a.data(), h, w, a.stride(), b.data(), b.stride(), 3), 0);
    EXPECT_TRUE(orvt::sameRows(img, b));
    // Turns the kept first result once more into b, overwriting the restored source that was
    // checked just above. Two quarter turns must equal the single half turn in c.
    ASSERT_EQ(orvRotateImageu8(a.data(), h, w, a.stride(), b.data(), b.stride(), 1), 0);
    ASSERT_EQ(orvRotateImageu8(img.data(), w, h, 0, c.data(), c.stride(), 2), 0);
    EXPECT_TRUE(orvt::sameRows(c, b));
}

TEST(Rotate, LogsFailuresAndArguments) {
    Rng rng(11);
    const uint32_t w = 40, h = 30;
    // Sized for the two-byte form, 60 bytes by 40 rows after the turn, so the same buffers also
    // hold the one-byte form.
    GuardedImage src(2 * w, h), dst(2 * h, w);
    src.fillRandom(rng);
    dst.fill(0x77);
    orvt::LogCapture log;
    for (const Form& f : kForms) {
        // Codes 0 and 4 are the nearest values outside 1 to 3. The stride cases further down are
        // one byte short of the row: 39 or 79 for the source, 29 or 59 for the destination.
        EXPECT_EQ(f.fn(src.data(), w, h, 0, dst.data(), 0, 0), 3);
        EXPECT_EQ(f.fn(src.data(), w, h, 0, dst.data(), 0, 4), 3);
        EXPECT_EQ(f.fn(nullptr, w, h, 0, dst.data(), 0, 1), 3);
        EXPECT_EQ(f.fn(src.data(), 0, h, 0, dst.data(), 0, 1), 3);
        EXPECT_EQ(f.fn(src.data(), w, h, w * f.bpp - 1, dst.data(), 0, 1), 3);
        EXPECT_EQ(f.fn(src.data(), w, h, 0, dst.data(), h * f.bpp - 1, 3), 3);
    }
    // None of the refused calls may have touched the destination, so the arguments have to be
    // checked before the first write.
    for (uint32_t y = 0; y < w; ++y)
        for (uint32_t x = 0; x < 2 * h; ++x) ASSERT_EQ(dst.row(y)[x], 0x77);
    EXPECT_TRUE(log.has("Assert failure encountered at line no."));
    log.clear();
    // A refused WMEM is only logged, and the one-byte form still succeeds. With the heap refused
    // as well, the interleaved form has nowhere left to work and returns 5.
    platform_wmem_refuse(1);
    ASSERT_EQ(orvRotateImageu8(src.data(), w, h, 0, dst.data(), dst.stride(), 1), 0);
    EXPECT_TRUE(log.has("Memory Request to WMEM FAILED !!!", 3)) << log.dump();
    platform_heap_refuse_all(1);
    EXPECT_EQ(orvRotateImageInterleavedu8(src.data(), w, h, 0, dst.data(), dst.stride(), 1), 5);
    platform_heap_refuse_all(0);
    platform_wmem_refuse(0);
    log.clear();
    // A failing release does not change the return code, because the picture is already complete;
    // it shows up in the log alone.
    platform_wmem_release_error(7);
    ASSERT_EQ(orvRotateImageu8(src.data(), w, h, 0, dst.data(), dst.stride(), 3), 0);
    EXPECT_TRUE(log.has("Unable to release WMEM, error code 7", 3)) << log.dump();
    EXPECT_EQ(platform_wmem_live(), 0);
    platform_wmem_release_error(0);
    // Every lock failing: the tiles are still all written.
    platform_fail_lock_modes(6);
    log.clear();
    GuardedImage want(h, w), got(h, w);
    // The source rows are 80 bytes long but are read here as 40 one-byte pixels. The real stride
    // must therefore be passed, since 0 would mean rows of 40 bytes.
    defRotate(src, w, h, 1, 1, want);
    ASSERT_EQ(orvRotateImageu8(src.data(), w, h, src.stride(), got.data(), got.stride(), 1), 0);
    EXPECT_TRUE(orvt::sameRows(want, got));
    EXPECT_TRUE(log.has("Warning - WMU could not be locked. Worker bailing!", 3)) << log.dump();
    platform_fail_lock_modes(0);
    // The lowered threshold lets the argument messages through. It is put back to 3 at the end, as
    // it is global state like the refusals.
    platform_log_threshold(0);
    log.clear();
    ASSERT_EQ(orvRotateImageInterleavedu8(src.data(), w, h, 0, dst.data(), 0, 1), 0);
    EXPECT_TRUE(log.has("orvRotateImageInterleavedu8:src=")) << log.dump();
    EXPECT_TRUE(log.has(",dst=")) << log.dump();
    EXPECT_TRUE(log.has("orvRotateImageInterleavedu8:dstStride=0, degree=1")) << log.dump();
    EXPECT_TRUE(log.has("orvRotateImageInterleaveu8 using WMU implementation: width = 40")) << log.dump();
    platform_log_threshold(3);
}

#if ORVIK_HAVE_OPENCV
TEST(RotateOpenCV, SameAsRotate) {
    Rng rng(12);
    for (const Form& f : kForms)
        for (int n = 0; n < 4; ++n) {
            const uint32_t w = uint32_t(rng.range(1, 400)), h = uint32_t(rng.range(1, 300));
            GuardedImage src(w * f.bpp, h);
            src.fillRandom(rng);
            const cv::Mat s(int(h), int(w), f.bpp == 2 ? CV_8UC2 : CV_8UC1, src.data(), src.stride());
            // Ordered by code, so that flags[code - 1] is the matching turn: 1 is clockwise, 2 the
            // half turn and 3 counterclockwise.
            const int flags[] = {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
            for (int code = 1; code <= 3; ++code) {
                cv::Mat want;
                cv::rotate(s, want, flags[code - 1]);
                // Allocated with the shape and type OpenCV chose for its own result, which already
                // has the sides swapped where needed. The entry gets the matrix's own step as its
                // stride.
                cv::Mat got(want.rows, want.cols, want.type());
                ASSERT_EQ(f.fn(src.data(), w, h, src.stride(), got.data, uint32_t(got.step), code), 0);
                // The infinity norm of the difference is its largest absolute value, so 0 means
                // that every byte agrees.
                ASSERT_EQ(cv::norm(want, got, cv::NORM_INF), 0) << f.name << " " << w << "x" << h << " " << code;
            }
        }
}
#endif

}  // namespace
