// Hostile arguments across the resampling entries: a stride one byte below
// its row, size arguments no buffer can back, and the heap refused at each of
// its requests in turn. A refusal leaves every destination byte (and the
// bytes around it) as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "orvik.h"
#include "orvt.h"
#include "platform_control.h"

namespace {

// A negative value, so that in the heap test, where positive statuses count as refusals, a void
// entry falls in the branch that judges it by its destination bytes alone.
constexpr int kVoid = INT32_MIN;  // the entry returns nothing
// Fills a whole destination block, margins included, before a call; any byte that differs
// afterwards counts as a write.
constexpr uint8_t kFill = 0xA5;

// One call shape: the source and destination row bytes and rows, and the
// call with the two strides. Void entries return kVoid.
struct Entry {
    const char* name;
    // Rows are in bytes, not pixels, so two-channel entries carry 2 * W. A dstRows of 0 marks an
    // entry with no destination plane: its destination stride is not tried and nothing is expected
    // to be written.
    uint32_t srcRow, srcRows, dstRow, dstRows;
    int refused;  // the status of a failed check (kVoid: none returned)
    // Takes source, source stride, destination, destination stride. The sizes are fixed inside the
    // callable, so the test varies only the strides.
    std::function<int(const uint8_t*, uint32_t, uint8_t*, uint32_t)> call;
};

// Lets void and status-returning entries share one std::function type. The branch has to be `if
// constexpr`: int(f()) does not compile when f returns void, and the branch not taken is dropped
// for each F.
template <class F>
int asInt(F&& f) {
    if constexpr (std::is_void_v<decltype(f())>) {
        f();
        return kVoid;
    } else {
        return int(f());
    }
}

// Width 37 (odd), height 21 (odd) sources; destinations per entry.
constexpr uint32_t W = 37, H = 21;

// Builds the table afresh on each call. The callables outlive this function, so the data they
// point at is static and the rest is captured by value.
std::vector<Entry> entries() {
    using I = orvInterpolationMode;
    std::vector<Entry> e;
    // Adds one row with srcRows fixed at H. The callable f is copied into the stored lambda, since
    // a reference would dangle once this function returns.
    auto sized = [&](const char* name, uint32_t sRow, uint32_t dRow, uint32_t dRows, int refused, auto f) {
        e.push_back({name, sRow, H, dRow, dRows, refused,
                     [f](const uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) { return asInt([&] { return f(s, ss, d, ds); }); }});
    };
    for (I m : {ORV_INTERP_NEAREST, ORV_INTERP_BILINEAR, ORV_INTERP_AREA}) {
        // From 37 x 21, this size shrinks both sides (23 x 9) and the _v2 size below enlarges both
        // (50 x 30), so each mode is tried in both directions.
        sized("orvScaleu8", W, 23, 9, 3, [m](auto s, auto ss, auto d, auto ds) { return orvScaleu8(s, W, H, ss, d, 23, 9, ds, m); });
        sized("orvScaleu8_v2", W, 50, 30, 3, [m](auto s, auto ss, auto d, auto ds) {
            return orvScaleu8_v2(s, W, H, ss, d, 50, 30, ds, m, ORV_BORDER_REPLICATE, 0);
        });
    }
    sized("orvScaleDownu8_v2", W, 12, 7, kVoid, [](auto s, auto ss, auto d, auto ds) { orvScaleDownu8_v2(s, W, H, ss, d, 12, 7, ds); });
    sized("orvScaleDownNNu8", W, 13, 8, 1, [](auto s, auto ss, auto d, auto ds) { return orvScaleDownNNu8(s, W, H, ss, d, 13, 8, ds); });
    sized("orvScaleDownBLu8", W, 13, 8, kVoid, [](auto s, auto ss, auto d, auto ds) { orvScaleDownBLu8(s, W, H, ss, d, 13, 8, ds); });
    // The entry takes no destination size, so the table states it: two output pixels for each
    // whole group of three, 37 / 3 * 2 = 24 across and 21 / 3 * 2 = 14 down.
    sized("orvScaleDown3To2u8", W, 24, 14, 1, [](auto s, auto ss, auto d, auto ds) { return orvScaleDown3To2u8(s, W, H, ss, d, ds); });
    sized("orvScaleDownMNu8", W, 11, 6, kVoid, [](auto s, auto ss, auto d, auto ds) { orvScaleDownMNu8(s, W, H, ss, d, 11, 6, ds); });
    // Two bytes per pixel: the row is 22 bytes for a width argument of 11. The stride is tested
    // against the bytes, the call is given the pixels.
    sized("orvScaleDownMNInterleaveu8", 2 * W, 22, 6, kVoid,
          [](auto s, auto ss, auto d, auto ds) { orvScaleDownMNInterleaveu8(s, W, H, ss, d, 11, 6, ds); });
    sized("orvScaleUpPolyu8", W, 50, 30, kVoid, [](auto s, auto ss, auto d, auto ds) { orvScaleUpPolyu8(s, W, H, ss, d, 50, 30, ds); });
    sized("orvScaleUpPolyInterleaveu8", 2 * W, 100, 30, kVoid,
          [](auto s, auto ss, auto d, auto ds) { orvScaleUpPolyInterleaveu8(s, W, H, ss, d, 50, 30, ds); });
    // The odd last column and row are dropped here: 37 x 21 gives 18 x 10. The by-four entry
    // likewise gives 9 x 5.
    sized("orvScaleDownBy2u8_v2", W, W / 2, H / 2, 3, [](auto s, auto ss, auto d, auto ds) { return orvScaleDownBy2u8_v2(s, W, H, ss, d, ds); });
    sized("orvScaleDownBy4u8_v2", W, W / 4, H / 4, 3, [](auto s, auto ss, auto d, auto ds) { return orvScaleDownBy4u8_v2(s, W, H, ss, d, ds); });
    // The Gaussian reductions round up instead: 37 x 21 gives 19 x 11. With the truncated size the
    // shortened stride would be 17 rather than one below the real row of 19.
    sized("orvScaleDownBy2Gaussian5x5u8_v2", W, (W + 1) / 2, (H + 1) / 2, kVoid,
          [](auto s, auto ss, auto d, auto ds) { orvScaleDownBy2Gaussian5x5u8_v2(s, W, H, ss, d, ds); });
    sized("orvScaleUpBy2Gaussian5x5u8_v2", W, 2 * W, 2 * H, kVoid,
          [](auto s, auto ss, auto d, auto ds) { orvScaleUpBy2Gaussian5x5u8_v2(s, W, H, ss, d, ds); });
    sized("orvScaleDownBy2Gaussian3x3u8", W, (W + 1) / 2, (H + 1) / 2, 3,
          [](auto s, auto ss, auto d, auto ds) { return orvScaleDownBy2Gaussian3x3u8(s, W, H, ss, d, ds); });
    sized("orvUpsampleVerticalu8", W, W, 2 * H, kVoid, [](auto s, auto ss, auto d, auto ds) { orvUpsampleVerticalu8(s, W, H, ss, d, ds); });
    sized("orvUpsampleHorizontalu8", W, 2 * W, H, kVoid,
          [](auto s, auto ss, auto d, auto ds) { orvUpsampleHorizontalu8(s, W, H, ss, d, ds); });
    sized("orvUpsample2Du8", W, 2 * W, 2 * H, kVoid, [](auto s, auto ss, auto d, auto ds) { orvUpsample2Du8(s, W, H, ss, d, ds); });
    sized("orvUpsampleVerticalInterleavedu8", 2 * W, 2 * W, 2 * H, kVoid,
          [](auto s, auto ss, auto d, auto ds) { orvUpsampleVerticalInterleavedu8(s, W, H, ss, d, ds); });
    // Two bytes per pixel and twice the width make 4 * W = 148 destination bytes per row, while
    // the height stays H.
    sized("orvUpsampleHorizontalInterleavedu8", 2 * W, 4 * W, H, kVoid,
          [](auto s, auto ss, auto d, auto ds) { orvUpsampleHorizontalInterleavedu8(s, W, H, ss, d, ds); });
    sized("orvUpsample2DInterleavedu8", 2 * W, 4 * W, 2 * H, kVoid,
          [](auto s, auto ss, auto d, auto ds) { orvUpsample2DInterleavedu8(s, W, H, ss, d, ds); });
    // Identity geometry: every destination pixel inside the source.
    static const float kWarp[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    static const float kAffine[6] = {1, 0, 0, 0, 1, 0};
    // Handed to the clipped affine entries as their border argument. The test does not look at its
    // contents, and all those entries share the one buffer.
    static std::vector<uint32_t> border(2 * 64);
    // Maps are 64 floats wide, hence the map stride of 4 * 64 = 256 bytes in the remap calls,
    // although only 30 x 17 entries are needed.
    static std::vector<float> mapX(64 * 64), mapY(64 * 64);
    // The remainders keep each map value inside the source (0 to 36 across, 0 to 20 down). Over
    // the 30 x 17 destination they change nothing, so the map is the identity there.
    for (uint32_t r = 0; r < 64; ++r)
        for (uint32_t c = 0; c < 64; ++c) mapX[r * 64 + c] = float(c % W), mapY[r * 64 + c] = float(r % H);
    // Both are smaller than the source (30 < 37, 17 < 21), which is what keeps identity warps
    // inside the image. Being constexpr, they can be used in the lambdas without a capture.
    constexpr uint32_t DW = 30, DH = 17;  // warp and remap destinations
    sized("orvWarpPerspectiveu8_v2", W, DW, DH, kVoid,
          [](auto s, auto ss, auto d, auto ds) { orvWarpPerspectiveu8_v2(s, W, H, ss, d, DW, DH, ds, kWarp); });
    for (int m = 0; m < 3; ++m) {
        // The loop counter is cast to the enum and captured by value, so each stored callable
        // keeps its own mode.
        const auto im = orvInterpolationMode(m);
        sized("orvWarpPerspectiveu8_v3", W, DW, DH, 3, [im](auto s, auto ss, auto d, auto ds) {
            return orvWarpPerspectiveu8_v3(s, W, H, ss, d, DW, DH, ds, kWarp, im);
        });
        sized("orvWarpPerspectiveu8_v4", W, DW, DH, 3, [im](auto s, auto ss, auto d, auto ds) {
            return orvWarpPerspectiveu8_v4(s, W, H, ss, d, DW, DH, ds, kWarp, im, ORV_BORDER_CONSTANT, 7);
        });
        sized("orvTransformAffineClippedu8_v2", W, DW, DH, 3, [im](auto s, auto ss, auto d, auto ds) {
            return orvTransformAffineClippedu8_v2(s, W, H, ss, kAffine, d, DW, DH, ds, border.data(), im);
        });
        sized("orvTransformAffineClippedu8_v3", W, DW, DH, 3, [im](auto s, auto ss, auto d, auto ds) {
            return orvTransformAffineClippedu8_v3(s, W, H, ss, kAffine, d, DW, DH, ds, border.data(), im,
                                                  ORV_BORDER_CONSTANT, 7);
        });
    }
    // Three bytes per pixel: 111 source and 90 destination bytes per row, against width arguments
    // of 37 and 30.
    sized("orv3ChannelWarpPerspectiveu8_v2", 3 * W, 3 * DW, DH, kVoid,
          [](auto s, auto ss, auto d, auto ds) { orv3ChannelWarpPerspectiveu8_v2(s, W, H, ss, d, DW, DH, ds, kWarp); });
    sized("orvTransformAffineClippedu8", W, DW, DH, kVoid, [](auto s, auto ss, auto d, auto ds) {
        orvTransformAffineClippedu8(s, W, H, ss, kAffine, d, DW, DH, ds, border.data());
    });
    sized("orv3ChannelTransformAffineClippedBCu8", 3 * W, 3 * DW, DH, kVoid, [](auto s, auto ss, auto d, auto ds) {
        orv3ChannelTransformAffineClippedBCu8(s, W, H, ss, kAffine, d, DW, DH, ds, border.data());
    });
    for (int32_t deg : {1, 2, 3}) {
        // Turns 1 and 3 swap the sides, so the destination is 21 x 37; turn 2 keeps 37 x 21. With
        // unswapped sides the short stride would be measured against the wrong row.
        const uint32_t ow = deg == 2 ? W : H, oh = deg == 2 ? H : W;
        sized("orvRotateImageu8", W, ow, oh, 3,
              [deg](auto s, auto ss, auto d, auto ds) { return orvRotateImageu8(s, W, H, ss, d, ds, deg); });
        sized("orvRotateImageInterleavedu8", 2 * W, 2 * ow, oh, 3,
              [deg](auto s, auto ss, auto d, auto ds) { return orvRotateImageInterleavedu8(s, W, H, ss, d, ds, deg); });
    }
    for (int m = 0; m < 2; ++m) {
        const auto im = orvInterpolationMode(m);
        sized("orvRemapu8", W, DW, DH, 3, [im](auto s, auto ss, auto d, auto ds) {
            return orvRemapu8(s, W, H, ss, d, DW, DH, ds, mapX.data(), mapY.data(), 4 * 64, im);
        });
        sized("orvRemapu8_v2", W, DW, DH, 3, [im](auto s, auto ss, auto d, auto ds) {
            return orvRemapu8_v2(s, W, H, ss, d, DW, DH, ds, mapX.data(), mapY.data(), 4 * 64, im, ORV_BORDER_REPLICATE, 0);
        });
    }
    // Four bytes per pixel, so the rows are 148 and 120 bytes. The maps still hold one float per
    // pixel.
    sized("orvRemapRGBA8888NNu8", 4 * W, 4 * DW, DH, kVoid, [](auto s, auto ss, auto d, auto ds) {
        orvRemapRGBA8888NNu8(s, W, H, ss, d, DW, DH, ds, mapX.data(), mapY.data(), 4 * 64);
    });
    sized("orvRemapRGBA8888BLu8", 4 * W, 4 * DW, DH, kVoid, [](auto s, auto ss, auto d, auto ds) {
        orvRemapRGBA8888BLu8(s, W, H, ss, d, DW, DH, ds, mapX.data(), mapY.data(), 4 * 64);
    });
    // The map stride as the plane: one byte below the map row (the
    // destination stride stands in for it).
    sized("orvRemapu8 mapStride", W, 4 * DW, DH, 3, [](auto s, auto ss, auto d, auto ds) {
        // Here ds goes to the map stride, and the image's own destination stride is 0. The map row
        // is 30 floats, 120 bytes, so the refused value is 119. At the full 120 the second row
        // starts at element 30 of the 64-wide map, which is still a coordinate inside the source.
        return orvRemapu8(s, W, H, ss, d, DW, DH, 0, mapX.data(), mapY.data(), ds, ORV_INTERP_BILINEAR);
    });
    sized("orvRemapRGBA8888BLu8 mapStride", 4 * W, 4 * DW, DH, kVoid, [](auto s, auto ss, auto d, auto ds) {
        orvRemapRGBA8888BLu8(s, W, H, ss, d, DW, DH, 0, mapX.data(), mapY.data(), ds);
    });
    // Patches: an 8 x 8 patch at the image's centre, identity maps.
    sized("orvTransformAffine8x8u8_v2", W, 8, 8, -1, [](auto s, auto ss, auto d, auto ds) {
        // Fixed point with 16 fraction bits: 18 << 16 is column 18 and 1 << 16 is a factor of one.
        // These are the same position and matrix as the float entry below.
        static const int32_t pos[2] = {18 << 16, 10 << 16}, a[4] = {1 << 16, 0, 0, 1 << 16};
        return orvTransformAffine8x8u8_v2(s, W, H, ss, pos, a, d, ds);
    });
    sized("orvTransformAffineu8_v2", W, 9, 7, -1, [](auto s, auto ss, auto d, auto ds) {
        // Column 18 and row 10 are the middle of 37 x 21, so a 9 x 7 patch around them stays clear
        // of the image edges.
        static const float pos[2] = {18, 10}, a[4] = {1, 0, 0, 1};
        return orvTransformAffineu8_v2(s, W, H, ss, pos, a, d, 9, 7, ds);
    });
    // Two planes warped alike: the first plane's strides (the second's as
    // given packed), then the second's.
    for (int plane = 0; plane < 2; ++plane)
        sized("orv2PlaneWarpPerspectiveu8", W, DW, DH, 3, [plane](auto s, auto ss, auto d, auto ds) {
            // The plane not under test: zeroed buffers of 4096 bytes, ample for 37 x 21 and 30 x
            // 17. They are static so that they outlive the call, and otherDst is not checked.
            static std::vector<uint8_t> other(64 * 64), otherDst(64 * 64);
            // For plane 1 the strides under test move to the second plane's arguments while the
            // first plane gets W and DW, so a refusal can only come from the second plane's
            // strides.
            return plane ? orv2PlaneWarpPerspectiveu8(other.data(), s, W, H, W, ss, otherDst.data(), d, DW, DH, DW, ds, kWarp)
                         : orv2PlaneWarpPerspectiveu8(s, other.data(), W, H, ss, W, d, otherDst.data(), DW, DH, ds, DW, kWarp);
        });
    // Float pyramids: the source stride in bytes, rows of 4 W.
    sized("orvPyramidCreatef32_v2", 4 * W, 0, 0, -1, [](auto s, auto ss, auto, auto) {
        // One zeroed level, made anew for each call. The row has no destination plane, so only the
        // returned status is checked.
        orvPyrLevel_v2 p[1] = {};
        return orvPyramidCreatef32_v2(reinterpret_cast<const float*>(s), W, H, ss, 1, p);
    });
    return e;
}

// A destination of `rows` rows at `stride` with room to spare: a call that
// writes rows at a stride below the row still lands inside the block.
struct Dst {
    std::vector<uint8_t> bytes;
    // For a row of 23 and 9 rows the block is 87 * 11 + 4096 = 5053 bytes, while the packed rows
    // take up only 207 of them.
    Dst(uint32_t row, uint32_t rows) : bytes(size_t(row + 64) * (rows + 2) + 4096, kFill) {}
    // Starts 1024 bytes in, so a write before the first row also lands in the block and is seen.
    uint8_t* p() { return bytes.data() + 1024; }
    // Scans the whole block, not just the image rows, so writes in the margins count too.
    bool untouched() const {
        for (uint8_t b : bytes)
            if (b != kFill) return false;
        return true;
    }
};

// Every stride one byte below its row, the source's and the destination's
// in turn, is refused with nothing written.
TEST(ResampleArgs, StrideBelowItsRowIsRefused) {
    orvt::Rng rng(0x26a);
    for (const Entry& en : entries()) {
        // Two spare rows and 4096 bytes beyond the image, so a call that reads somewhat too far
        // stays inside the vector.
        std::vector<uint8_t> src(size_t(en.srcRow) * (en.srcRows + 2) + 4096);
        rng.fill(src.data(), src.size());
        // Pass 0 shortens the source stride, pass 1 the destination stride; the other one stays at
        // its full row, so only one argument is wrong at a time.
        for (int which = 0; which < (en.dstRows ? 2 : 1); ++which) {
            const uint32_t ss = which == 0 ? en.srcRow - 1 : en.srcRow;
            const uint32_t ds = which == 1 ? en.dstRow - 1 : en.dstRow;
            // A new block for each call, so that one call's writes cannot be blamed on the next.
            Dst d(en.dstRow, en.dstRows);
            const int rc = en.call(src.data(), ss, d.p(), ds);
            const auto ctx = ::testing::Message() << en.name << (which ? " dstStride " : " srcStride ")
                                                  << (which ? ds : ss);
            // For void entries this is the whole check, as they have no status to compare.
            EXPECT_TRUE(d.untouched()) << ctx;
            if (en.refused != kVoid) {
                EXPECT_EQ(rc, en.refused) << ctx;
            }
        }
        // The same call at full strides is accepted (the table is right).
        Dst d(en.dstRow, en.dstRows);
        // Guards the refusals above: an entry with wrong sizes in the table might be refused for
        // another reason and seem to pass. It must return 0, or, if void, show by its writes that
        // it ran.
        const int rc = en.call(src.data(), en.srcRow, d.p(), en.dstRow);
        EXPECT_TRUE(en.refused == kVoid || rc == 0) << en.name;
        EXPECT_TRUE(!en.dstRows || !d.untouched()) << en.name << " wrote nothing at full strides";
    }
}


// A call of the heap test: source sizes, destination row bytes and rows.
struct Alloc {
    std::string name;
    // sw and sh are pixels; srcRow and dstRow are bytes, used only to size the buffers.
    uint32_t sw, sh, srcRow, dstRow, dstRows;
    // Takes no strides, since the callables fix their own, 0 in many of them.
    std::function<int(const uint8_t*, uint8_t*)> call;
};

std::vector<Alloc> allocating() {
    std::vector<Alloc> a;
    // Works out the row bytes from the pixel size and puts the sizes in the name, as in
    // "orvScaleDownu8 240x48->120x24". The callable is copied along with the sizes, as it is run
    // after this function returns.
    auto add = [&](std::string name, uint32_t sw, uint32_t sh, uint32_t bpp, uint32_t dw, uint32_t dh, auto f) {
        a.push_back({name + " " + std::to_string(sw) + "x" + std::to_string(sh) + "->" + std::to_string(dw) + "x" +
                         std::to_string(dh),
                     sw, sh, bpp * sw, bpp * dw, dh, [=](const uint8_t* s, uint8_t* d) {
                         return asInt([&] { return f(s, sw, sh, d, dw, dh); });
                     }});
    };
    // Halves and thirds on the packed-kernel path (aligned, srcWidth a
    // multiple of 4), in one image and in bands, and unaligned widths.
    for (uint32_t sh : {48u, 240u, 243u})
        for (uint32_t sw : {240u, 243u})
            for (uint32_t f : {2u, 3u, 5u}) {
                // The divisions truncate: 243 / 2 gives 121 and 243 / 5 gives 48, so some
                // destinations are not an exact fraction of their source.
                add("orvScaleDownu8_v2", sw, sh, 1, sw / f, sh / f, [](auto s, auto sw, auto sh, auto d, auto dw, auto dh) {
                    orvScaleDownu8_v2(s, sw, sh, 0, d, dw, dh, 0);
                });
                add("orvScaleDownu8", sw, sh, 1, sw / f, sh / f,
                    [](auto s, auto sw, auto sh, auto d, auto dw, auto dh) { orvScaleDownu8(s, sw, sh, d, dw, dh); });
            }
    for (orvInterpolationMode m : {ORV_INTERP_NEAREST, ORV_INTERP_BILINEAR, ORV_INTERP_AREA})
        for (uint32_t dw : {60u, 100u, 333u})
            add("orvScaleu8_v2/" + std::to_string(int(m)), 200, 150, 1, dw, 97,
                [m](auto s, auto sw, auto sh, auto d, auto dw, auto dh) {
                    return orvScaleu8_v2(s, sw, sh, 0, d, dw, dh, 0, m, ORV_BORDER_REPLICATE, 0);
                });
    for (uint32_t dw : {50u, 120u}) {
        add("orvScaleDownNNu8", 200, 150, 1, dw, 70,
            [](auto s, auto sw, auto sh, auto d, auto dw, auto dh) { return orvScaleDownNNu8(s, sw, sh, 0, d, dw, dh, 0); });
        add("orvScaleDownBLu8", 200, 150, 1, dw, 70,
            [](auto s, auto sw, auto sh, auto d, auto dw, auto dh) { orvScaleDownBLu8(s, sw, sh, 0, d, dw, dh, 0); });
        add("orvScaleDownMNu8", 200, 150, 1, dw, 70,
            [](auto s, auto sw, auto sh, auto d, auto dw, auto dh) { orvScaleDownMNu8(s, sw, sh, 0, d, dw, dh, 0); });
        add("orvScaleDownMNInterleaveu8", 200, 150, 2, dw, 70, [](auto s, auto sw, auto sh, auto d, auto dw, auto dh) {
            orvScaleDownMNInterleaveu8(s, sw, sh, 0, d, dw, dh, 0);
        });
    }
    add("orvScaleUpPolyu8", 64, 100, 1, 200, 230,
        [](auto s, auto sw, auto sh, auto d, auto dw, auto dh) { orvScaleUpPolyu8(s, sw, sh, 0, d, dw, dh, 0); });
    add("orvScaleUpPolyInterleaveu8", 64, 100, 2, 200, 230, [](auto s, auto sw, auto sh, auto d, auto dw, auto dh) {
        orvScaleUpPolyInterleaveu8(s, sw, sh, 0, d, dw, dh, 0);
    });
    for (uint32_t interp : {0u, 1u}) {
        // Unlike the table of strides, this is a true perspective: the last row is not 0, 0, 1, so
        // the divisor changes from pixel to pixel.
        static const float kWarp[9] = {0.9f, 0.1f, 3, -0.05f, 1.1f, 2, 0.0002f, 0.0001f, 1};
        add("orvWarpPerspectiveu8_v4/" + std::to_string(interp), 120, 90, 1, 100, 70,
            [interp](auto s, auto sw, auto sh, auto d, auto dw, auto dh) {
                return orvWarpPerspectiveu8_v4(s, sw, sh, 0, d, dw, dh, 0, kWarp, orvInterpolationMode(interp),
                                               ORV_BORDER_CONSTANT, 9);
            });
    }
    // Only the quarter turns that swap the sides: 200 x 130 becomes 130 x 200. The entries take no
    // destination size, so the callables leave those two arguments unnamed.
    for (int32_t deg : {1, 3}) {
        add("orvRotateImageu8/" + std::to_string(deg), 200, 130, 1, 130, 200,
            [deg](auto s, auto sw, auto sh, auto d, auto, auto) { return orvRotateImageu8(s, sw, sh, 0, d, 0, deg); });
        add("orvRotateImageInterleavedu8/" + std::to_string(deg), 200, 130, 2, 130, 200,
            [deg](auto s, auto sw, auto sh, auto d, auto, auto) {
                return orvRotateImageInterleavedu8(s, sw, sh, 0, d, 0, deg);
            });
    }
    // The pyramids into levels of one block (the destination), each level
    // srcHeight rows of its own: level 0 a copy of the source, then three.
    for (int scale : {0, 1})
        add("orvPyramidCreateu8_v3/" + std::to_string(scale), 64, 48, 1, 64, 4 * 48,
            [scale](auto s, auto sw, auto sh, auto d, auto, auto) {
                orvPyrLevel_v2 p[4] = {};
                p[0] = {d, sw, sh, sw};
                // Level k starts k * 3072 bytes in, level 3 at 9216, with a stride of 64. Bytes no
                // level fills keep the fill value in both blocks compared, so they do not upset
                // the result.
                for (uint32_t k = 1; k < 4; ++k) p[k] = {d + size_t(k) * sw * sh, 0, 0, sw};
                return orvPyramidCreateu8_v3(s, sw, sh, sw, 4, scale, p);
            });
    return a;
}

// With the heap refused at each of its requests in turn, on the pool and on
// the caller's thread, with and without vector units: every call gives its
// full result, or its refusal with the destination untouched.
TEST(ResampleArgs, EachAllocationRefused) {
    orvt::Rng rng(0x26b);
    for (const Alloc& c : allocating()) {
        std::vector<uint8_t> src(size_t(c.srcRow) * c.sh);
        rng.fill(src.data(), src.size());
        for (int32_t units : {0, 8})
            for (uint32_t workers : {1u, 4u}) {
                // The reference result, made with the same units and workers but no refusal, so a
                // difference later on comes from the refused request.
                Dst want(c.dstRow, c.dstRows);
                platform_set_workers(workers);
                platform_set_units(units);
                ASSERT_TRUE(c.call(src.data(), want.p()) <= 0) << c.name;
                platform_reset();
                // A call that makes fewer than nth requests meets no refusal and has to give its
                // full result, so the fixed bound suits calls with few requests.
                for (uint32_t nth = 1; nth <= 8; ++nth) {
                    Dst got(c.dstRow, c.dstRows);
                    // Set again for each attempt, because platform_reset follows each call.
                    platform_set_workers(workers);
                    platform_set_units(units);
                    // Armed last, after the destination is allocated, so the test's own requests
                    // do not come between it and the call.
                    platform_heap_refuse_nth(nth);
                    const int rc = c.call(src.data(), got.p());
                    // Comes before the message is built and the blocks are compared, so the checks
                    // do not run under the refusal settings.
                    platform_reset();
                    const auto ctx = ::testing::Message()
                                     << c.name << " units " << units << " workers " << workers << " refused #" << nth;
                    // A positive status is a refusal and allows no write at all. Otherwise the
                    // call may have succeeded, or be a void entry that gave up silently, so both
                    // an untouched and a complete destination pass, but nothing in between.
                    if (rc > 0)
                        EXPECT_TRUE(got.untouched()) << ctx << " status " << rc;
                    else
                        EXPECT_TRUE(got.untouched() || got.bytes == want.bytes) << ctx << " a partial result";
                }
            }
    }
}


// Level counts no array of levels can back: the pyramid functions take at
// most 32 halving levels (129 quarter-octave levels) and refuse more with
// every entry of the array as it was. Counts within the limits over an array
// of four entries are the control.
TEST(ResampleArgs, LevelCountsBeyondTheLimitAreRefused) {
    // More entries than the smallest refused count needs: 33 levels starting at p + 2 end at entry
    // 35, so writes by a call that wrongly went ahead with 33 would land in the array and be seen.
    constexpr uint32_t kEntries = 64;
    static uint8_t image[64 * 64];
    // 33 and 130 are one past the two limits; the others are the largest signed 32-bit value and
    // the one that reads as -1 when taken as signed.
    const uint32_t hostile[] = {33u, 130u, 0x7FFFFFFFu, 0xFFFFFFFFu};
    struct Fn {
        const char* name;
        uint32_t limit;
        // Receives both kinds of array so that one table serves both families; each callable uses
        // one and ignores the other.
        std::function<int(orvPyrLevel*, orvPyrLevel_v2*, uint32_t)> call;
    };
    const Fn fns[] = {
        {"orvPyramidAllocate", 32, [](orvPyrLevel* p, orvPyrLevel_v2*, uint32_t n) { return orvPyramidAllocate(p, 64, 64, 1, n, 1); }},
        {"orvPyramidAllocate_v2", 32,
         [](orvPyrLevel*, orvPyrLevel_v2* q, uint32_t n) { return orvPyramidAllocate_v2(q, 64, 64, 0, 1, n, 1); }},
        {"orvPyramidDelete", 32, [](orvPyrLevel* p, orvPyrLevel_v2*, uint32_t n) { return orvPyramidDelete(p, n, 0), kVoid; }},
        {"orvPyramidDelete_v2", 32, [](orvPyrLevel*, orvPyrLevel_v2* q, uint32_t n) { return orvPyramidDelete_v2(q, n, 0), kVoid; }},
        {"orvPyramidCreateu8", 32, [](orvPyrLevel* p, orvPyrLevel_v2*, uint32_t n) { return orvPyramidCreateu8(image, 64, 64, n, p); }},
        {"orvPyramidCreateu8_v2", 32,
         [](orvPyrLevel*, orvPyrLevel_v2* q, uint32_t n) { return orvPyramidCreateu8_v2(image, 64, 64, 64, n, q); }},
        {"orvPyramidCreatef32", 32,
         [](orvPyrLevel* p, orvPyrLevel_v2*, uint32_t n) { return orvPyramidCreatef32(reinterpret_cast<const float*>(image), 16, 16, n, p); }},
        {"orvPyramidCreatef32_v2", 32, [](orvPyrLevel*, orvPyrLevel_v2* q, uint32_t n) {
             return orvPyramidCreatef32_v2(reinterpret_cast<const float*>(image), 16, 16, 0, n, q);
         }},
        {"orvPyramidCreateu8_v3/0", 129,
         [](orvPyrLevel*, orvPyrLevel_v2* q, uint32_t n) { return orvPyramidCreateu8_v3(image, 64, 64, 64, n, 0, q); }},
        {"orvPyramidCreateu8_v3/1", 129,
         [](orvPyrLevel*, orvPyrLevel_v2* q, uint32_t n) { return orvPyramidCreateu8_v3(image, 64, 64, 64, n, 1, q); }},
        {"orvPyramidSobelGradientCreatei16", 32,
         [](orvPyrLevel* p, orvPyrLevel_v2*, uint32_t n) { return orvPyramidSobelGradientCreatei16(p, p + 1, p + 2, n); }},
        {"orvPyramidSobelGradientCreatei8", 32,
         [](orvPyrLevel* p, orvPyrLevel_v2*, uint32_t n) { return orvPyramidSobelGradientCreatei8(p, p + 1, p + 2, n); }},
        {"orvPyramidSobelGradientCreatef32", 32,
         [](orvPyrLevel* p, orvPyrLevel_v2*, uint32_t n) { return orvPyramidSobelGradientCreatef32(p, p + 1, p + 2, n); }},
    };
    for (const Fn& f : fns)
        for (uint32_t n : hostile) {
            // 33 is a valid count for the functions with a limit of 129, so it is left out for
            // them.
            if (n <= f.limit) continue;
            // Arrays of null levels with recognisable sizes: nothing may change.
            std::vector<orvPyrLevel> p(kEntries);
            std::vector<orvPyrLevel_v2> q(kEntries);
            // Entry 5 holds 1005, 2005 and 3005, so an overwritten, cleared or swapped entry
            // differs from the copy taken below. The null data pointers give the delete functions
            // no buffer to free.
            for (uint32_t i = 0; i < kEntries; ++i) p[i] = {nullptr, 1000 + i, 2000 + i}, q[i] = {nullptr, 1000 + i, 2000 + i, 3000 + i};
            const auto p0 = p;
            const auto q0 = q;
            // Created just before the call, so the reports counted at the end belong to this
            // function and this count.
            orvt::LogCapture log;
            const int rc = f.call(p.data(), q.data(), n);
            const auto ctx = ::testing::Message() << f.name << " numLevels " << n;
            if (rc != kVoid) {
                // The refusal status differs between functions, so any value but 0 is accepted.
                EXPECT_NE(rc, 0) << ctx;
            }
            EXPECT_EQ(std::memcmp(p.data(), p0.data(), sizeof(orvPyrLevel) * kEntries), 0) << ctx;
            EXPECT_EQ(std::memcmp(q.data(), q0.data(), sizeof(orvPyrLevel_v2) * kEntries), 0) << ctx;
            EXPECT_GT(log.count(""), 0u) << ctx << ": refused without a report";
        }
    // The control: 0, 1 and 2 levels behave as before (a halving pyramid of
    // two levels over the allocator's buffers).
    for (uint32_t n : {0u, 1u, 2u}) {
        orvPyrLevel_v2 q[4] = {};
        const int a = orvPyramidAllocate_v2(q, 64, 64, 0, 1, n, 0);
        EXPECT_EQ(a, 0) << n;
        // Zero levels are treated differently by the two: allocation succeeds with nothing to do,
        // creation returns -1.
        EXPECT_EQ(orvPyramidCreateu8_v2(image, 64, 64, 64, n, q), n ? 0 : -1) << n;
        // Runs after creation, which writes into the buffers the allocation provided, and with the
        // same count as the allocation.
        orvPyramidDelete_v2(q, n, 1);
    }
}

}  // namespace
