// Fuzz target of the resample area: each input is one call of one exported
// function of include/orvik/resample/, drawn by the adapter of its signature
// shape (fuzz/kit.h says what is checked around the call). An input selects
// its entry by index. While the area grows the table keeps a section per
// family, and an entry added inside it moves the later ones: the seed corpus
// is then written again (fuzz/make-corpus).
#include <cstdlib>
#include <vector>

#include "kit.h"
#include "orvik.h"

namespace {

using namespace fz;

// ---- shapes shared by the families ----

const std::vector<Entry> kEntries = {
    // ---- scaling by two and four, Gaussian scaling ----

    // ---- pyramids ----

    // ---- up-sampling ----

    // ---- general and arbitrary scaling ----

    // ---- remapping ----

    // ---- area and polyphase scaling ----

    // ---- warps ----
    // A perspective or affine matrix of any floats (NaNs, infinities, zeros
    // included); destinations of their own size.
    Entry{"orvWarpPerspectiveu8", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              auto s = c.src<u8>(sw, sh, sw);
              auto d = c.dst<u8>(dw, dh, dw);
              c.call(orvWarpPerspectiveu8, s, sw, sh, d, dw, dh, c.array<f32>(9, false));
          }, Checks::Planes, 0, {}, Zero::Packed},
    Entry{"orvWarpPerspectiveu8_v2", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              auto s = in<u8>(c, sw, sh);
              auto d = out<u8>(c, dw, dh);
              c.call(orvWarpPerspectiveu8_v2, s.img, sw, sh, s.stride, d.img, dw, dh, d.stride, c.array<f32>(9, false));
          }, Checks::Planes, 0, {}, Zero::Packed},
    Entry{"orvWarpPerspectiveu8_v3", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              auto s = in<u8>(c, sw, sh);
              auto d = out<u8>(c, dw, dh);
              const int32_t interp = In<int32_t, 0, 3>::draw(c);
              c.reject(interp < 0 || interp > 2, "an interpolation it rejects");
              c.call(orvWarpPerspectiveu8_v3, s.img, sw, sh, s.stride, d.img, dw, dh, d.stride, c.array<f32>(9, false),
                     interp);
          }, Checks::Planes, statuses({0, 3}), {}, Zero::Packed},
    Entry{"orvWarpPerspectiveu8_v4", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              auto s = in<u8>(c, sw, sh);
              auto d = out<u8>(c, dw, dh);
              const int32_t interp = In<int32_t, 0, 3>::draw(c), border = In<int32_t, 0, 2>::draw(c);
              c.reject(interp < 0 || interp > 2, "an interpolation it rejects");
              c.call(orvWarpPerspectiveu8_v4, s.img, sw, sh, s.stride, d.img, dw, dh, d.stride, c.array<f32>(9, false),
                     interp, border, c.value<u8>());
          }, Checks::Planes, statuses({0, 3, 5}), {}, Zero::Packed},
    Entry{"orv3ChannelWarpPerspectiveu8", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              auto s = c.src<u8>(3ull * sw, sh, 3 * sw);
              auto d = c.dst<u8>(3ull * dw, dh, 3 * dw);
              c.call(orv3ChannelWarpPerspectiveu8, s, sw, sh, d, dw, dh, c.array<f32>(9, false));
          }, Checks::Planes, 0, {}, Zero::Packed},
    Entry{"orv3ChannelWarpPerspectiveu8_v2", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              auto s = in<Px<u8, 3>>(c, sw, sh);
              auto d = out<Px<u8, 3>>(c, dw, dh);
              c.call(orv3ChannelWarpPerspectiveu8_v2, s.img, sw, sh, s.stride, d.img, dw, dh, d.stride,
                     c.array<f32>(9, false));
          }, Checks::Planes, 0, {}, Zero::Packed},
    Entry{"orv2PlaneWarpPerspectiveu8", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              auto s1 = in<u8>(c, sw, sh);
              auto s2 = in<u8>(c, sw, sh);
              auto d1 = out<u8>(c, dw, dh);
              auto d2 = out<u8>(c, dw, dh);
              c.call(orv2PlaneWarpPerspectiveu8, s1.img, s2.img, sw, sh, s1.stride, s2.stride, d1.img, d2.img, dw, dh,
                     d1.stride, d2.stride, c.array<f32>(9, false));
          }, Checks::Planes, statuses({0, 3}), {}, Zero::Packed},
    Entry{"orvWarpPerspectiveu8C", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              auto s = in<u8>(c, sw, sh);
              auto d = out<u8>(c, dw, dh);
              const int32_t interp = In<int32_t, 0, 2>::draw(c), border = In<int32_t, 0, 2>::draw(c);
              c.call(orvWarpPerspectiveu8C, s.img, sw, sh, s.stride, d.img, dw, dh, d.stride, c.array<f32>(9, false),
                     interp, border, c.value<u8>());
          }, Checks::None, statuses({0, 3, 5})},
    Entry{"orv3ChannelWarpPerspectiveu8C", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              auto s = in<Px<u8, 3>>(c, sw, sh);
              auto d = out<Px<u8, 3>>(c, dw, dh);
              c.call(orv3ChannelWarpPerspectiveu8C, s.img, sw, sh, s.stride, d.img, dw, dh, d.stride,
                     c.array<f32>(9, false));
          }},
    Entry{"orv2PlaneWarpPerspectiveu8C", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              auto s1 = in<u8>(c, sw, sh);
              auto s2 = in<u8>(c, sw, sh);
              auto d1 = out<u8>(c, dw, dh);
              auto d2 = out<u8>(c, dw, dh);
              c.call(orv2PlaneWarpPerspectiveu8C, s1.img, s2.img, sw, sh, s1.stride, s2.stride, d1.img, d2.img, dw, dh,
                     d1.stride, d2.stride, c.array<f32>(9, false));
          }, Checks::None, statuses({0})},
    // The row kernels: sources of at most 32768 pixels, `rows` rows written.
    Entry{"warp_perspective_flt", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), rows = c.height();
              auto s = in<u8>(c, sw, sh);
              auto d = out<u8>(c, dw, rows);
              c.call(warp_perspective_flt, s.img, sw, sh, s.stride, d.img, dw, rows, d.stride, c.array<f32>(9, true),
                     c.value<u32>());
          }},
    Entry{"warp_perspectiveNN_flt", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), rows = c.height();
              auto s = in<u8>(c, sw, sh);
              auto d = out<u8>(c, dw, rows);
              c.call(warp_perspectiveNN_flt, s.img, sw, sh, s.stride, d.img, dw, rows, d.stride, c.array<f32>(9, true),
                     c.value<u32>());
          }},
    Entry{"warp_perspective_3chan_flt", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), rows = c.height();
              auto s = in<Px<u8, 3>>(c, sw, sh);
              auto d = out<Px<u8, 3>>(c, dw, rows);
              c.call(warp_perspective_3chan_flt, s.img, sw, sh, s.stride, d.img, dw, rows, d.stride,
                     c.array<f32>(9, true));
          }},
    Entry{"warp_2plane_perspective_flt", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), rows = c.height();
              auto s1 = in<u8>(c, sw, sh);
              auto d1 = out<u8>(c, dw, rows);
              auto s2 = in<u8>(c, sw, sh);
              auto d2 = out<u8>(c, dw, rows);
              c.call(warp_2plane_perspective_flt, s1.img, sw, sh, s1.stride, d1.img, dw, rows, d1.stride, s2.img,
                     s2.stride, d2.img, d2.stride, c.array<f32>(9, true));
          }},
    // Affine patches: the centre and matrix of any floats.
    Entry{"orvTransformAffineu8", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), pw = c.width(), ph = c.height();
              auto s = c.src<u8>(sw, sh, sw);
              auto pos = c.array<f32>(2, false), A = c.array<f32>(4, false);
              auto d = c.dst<u8>(pw, ph, pw);
              c.call(orvTransformAffineu8, s, sw, sh, pos, A, d, pw, ph);
          }, Checks::Planes, kNegative | statuses({0, 1}), {}, Zero::Packed},
    Entry{"orvTransformAffineu8_v2", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), pw = c.width(), ph = c.height();
              auto s = in<u8>(c, sw, sh);
              auto pos = c.array<f32>(2, false), A = c.array<f32>(4, false);
              auto d = out<u8>(c, pw, ph);
              c.call(orvTransformAffineu8_v2, s.img, sw, sh, s.stride, pos, A, d.img, pw, ph, d.stride);
          }, Checks::Planes, kNegative | statuses({0, 1}), {}, Zero::Packed},
    // Clipped affine warps: one (first, end) pair per destination row.
    Entry{"orvTransformAffineClippedu8", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              auto s = in<u8>(c, sw, sh);
              auto M = c.array<f32>(6, false);
              auto d = out<u8>(c, dw, dh);
              auto pairs = c.array<u32>(2ull * dh, true, 0, false);
              c.call(orvTransformAffineClippedu8, s.img, sw, sh, s.stride, M, d.img, dw, dh, d.stride, pairs);
          }, Checks::Planes, 0, {}, Zero::Packed},
    Entry{"orvTransformAffineClippedu8_v2", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              auto s = in<u8>(c, sw, sh);
              auto M = c.array<f32>(6, false);
              auto d = out<u8>(c, dw, dh);
              auto pairs = c.array<u32>(2ull * dh, true, 0, false);
              const int32_t interp = In<int32_t, 0, 3>::draw(c);
              c.reject(interp < 0 || interp > 2, "an interpolation it rejects");
              c.call(orvTransformAffineClippedu8_v2, s.img, sw, sh, s.stride, M, d.img, dw, dh, d.stride, pairs, interp);
          }, Checks::Planes, statuses({0, 3}), {}, Zero::Packed},
    Entry{"orvTransformAffineClippedu8_v3", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              auto s = in<u8>(c, sw, sh);
              auto M = c.array<f32>(6, false);
              auto d = out<u8>(c, dw, dh);
              auto pairs = c.array<u32>(2ull * dh, true, 0, false);
              const int32_t interp = In<int32_t, 0, 3>::draw(c), border = In<int32_t, 0, 2>::draw(c);
              c.reject(interp < 0 || interp > 2, "an interpolation it rejects");
              c.call(orvTransformAffineClippedu8_v3, s.img, sw, sh, s.stride, M, d.img, dw, dh, d.stride, pairs, interp,
                     border, c.value<u8>());
          }, Checks::Planes, statuses({0, 3}), {}, Zero::Packed},
    Entry{"orv3ChannelTransformAffineClippedBCu8", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              auto s = in<Px<u8, 3>>(c, sw, sh);
              auto M = c.array<f32>(6, false);
              auto d = out<Px<u8, 3>>(c, dw, dh);
              auto pairs = c.array<u32>(2ull * dh, true);
              c.call(orv3ChannelTransformAffineClippedBCu8, s.img, sw, sh, s.stride, M, d.img, dw, dh, d.stride, pairs);
          }, Checks::Planes, 0, {}, Zero::Packed},
    Entry{"orvTransformAffineClippedu8C", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              auto s = in<u8>(c, sw, sh);
              auto M = c.array<f32>(6, false);
              auto d = out<u8>(c, dw, dh);
              auto pairs = c.array<u32>(2ull * dh, true);
              const int32_t interp = In<int32_t, 0, 3>::draw(c), border = In<int32_t, 0, 2>::draw(c);
              c.call(orvTransformAffineClippedu8C, s.img, sw, sh, s.stride, M, d.img, dw, dh, d.stride, pairs, interp,
                     border, c.value<u8>());
          }, Checks::None, statuses({0, 3})},
    Entry{"orv3ChannelTransformAffineClippedBCu8C", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              auto s = in<Px<u8, 3>>(c, sw, sh);
              auto M = c.array<f32>(6, false);
              auto d = out<Px<u8, 3>>(c, dw, dh);
              auto pairs = c.array<u32>(2ull * dh, true);
              c.call(orv3ChannelTransformAffineClippedBCu8C, s.img, sw, sh, s.stride, M, d.img, dw, dh, d.stride, pairs);
          }},

    // ---- affine 8x8 patches ----
    Entry{"orvTransformAffine8x8u8", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height();
              auto s = c.src<u8>(sw, sh, sw);
              auto pos = c.array<s32>(2, false), A = c.array<s32>(4, false);
              auto d = c.dst<u8>(8, 8, 8);
              c.call(orvTransformAffine8x8u8, s, sw, sh, pos, A, d);
          }, Checks::Planes, kNegative | statuses({0, 1}), {}, Zero::Packed},
    Entry{"orvTransformAffine8x8u8_v2", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height();
              auto s = in<u8>(c, sw, sh);
              auto pos = c.array<s32>(2, false), A = c.array<s32>(4, false);
              const uint32_t ps = c.stride(8);
              auto d = c.dst<u8>(8, 8, ps ? ps : 8);
              c.call(orvTransformAffine8x8u8_v2, s.img, sw, sh, s.stride, pos, A, d, ps);
          }, Checks::Planes, kNegative | statuses({0, 1}), {}, Zero::Packed},
    Entry{"trns_AffineTransform8x8Fixed", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height();
              auto s = in<u8>(c, sw, sh);
              auto pos = c.array<s32>(2, false), A = c.array<s32>(4, false);
              const int32_t n = int32_t(c.in.range(0, 16)) - 1;
              const uint32_t rows = n > 0 ? uint32_t(n) : 0;
              auto d = out<u8>(c, rows, rows);
              c.call(trns_AffineTransform8x8Fixed, s.img, sw, sh, pos, A, d.img, n, d.stride, s.stride);
          }, Checks::None, statuses({0, 1})},

    // ---- rotation ----
    Entry{"orvRotateImageu8", +[](Call& c) {
              const uint32_t w = c.width(), h = c.height();
              const int32_t code = In<int32_t, 1, 3>::draw(c);
              c.reject(code < 1 || code > 3, "a rotation code it rejects");
              auto s = in<u8>(c, w, h);
              auto d = code == 2 ? out<u8>(c, w, h) : out<u8>(c, h, w);
              c.call(orvRotateImageu8, s.img, w, h, s.stride, d.img, d.stride, code);
          }, Checks::Planes, statuses({0, 3}), {}, Zero::Packed},
    Entry{"orvRotateImageInterleavedu8", +[](Call& c) {
              const uint32_t w = c.width(), h = c.height();
              const int32_t code = In<int32_t, 1, 3>::draw(c);
              c.reject(code < 1 || code > 3, "a rotation code it rejects");
              auto s = in<Px<u8, 2>>(c, w, h);
              auto d = code == 2 ? out<Px<u8, 2>>(c, w, h) : out<Px<u8, 2>>(c, h, w);
              c.call(orvRotateImageInterleavedu8, s.img, w, h, s.stride, d.img, d.stride, code);
          }, Checks::Planes, statuses({0, 3, 5}), {}, Zero::Packed},
// The tile kernels: a WMEM-shaped area of vlen rows 130 bytes apart after
// 512 bytes; tileWidth / bpp output rows of the tail or vlen * bpp bytes.
#define FZ_ROTATE_TILE(F, BPP, ...)                                                                              \
    Entry {                                                                                                      \
        #F, +[](Call& c) {                                                                                       \
            const uint32_t v = c.vlen(), tail = c.chance(3) ? c.in.range(1, v - 1) * (BPP) : 0;                  \
            auto area = c.array<u8>(512 + 130 * v, false);                                                       \
            auto o = out<u8>(c, tail ? tail : v * (BPP), v / (BPP));                                             \
            c.call(F, o.img, v, o.stride, v, tail, area __VA_ARGS__);                                            \
        }                                                                                                        \
    }
// The block kernels: vlen rows of vlen bytes into vlen / bpp rows of vlen * bpp bytes.
#define FZ_ROTATE_BLOCK(F, BPP)                                                                                  \
    Entry {                                                                                                      \
        #F, +[](Call& c) {                                                                                       \
            const uint32_t v = c.vlen();                                                                         \
            auto s = in<u8>(c, v, v);                                                                            \
            auto o = out<u8>(c, v * (BPP), v / (BPP));                                                           \
            c.call(F, s.img, s.stride, o.img, o.stride, v);                                                      \
        }                                                                                                        \
    }
    FZ_ROTATE_TILE(rotateImageu8_90_wmu, 1),
    FZ_ROTATE_TILE(rotateImageu8_270_wmu, 1),
    FZ_ROTATE_TILE(rotateImageInterleavedu8_90_wmu, 2),
    FZ_ROTATE_TILE(rotateImageInterleavedu8_270_wmu, 2),
    FZ_ROTATE_TILE(rotateImageu8_wmu, 1, , int32_t(In<int32_t, 1, 3>::draw(c))),
    FZ_ROTATE_BLOCK(rotate90_wmuAlgn, 1),
    FZ_ROTATE_BLOCK(rotate270_wmuAlgn, 1),
    FZ_ROTATE_BLOCK(rotateIntlv90_wmuAlgn, 2),
    FZ_ROTATE_BLOCK(rotateIntlv270_wmuAlgn, 2),
#undef FZ_ROTATE_TILE
#undef FZ_ROTATE_BLOCK
};

// Known faults, left out until they are mended (fuzz/README.md lists them).
const Known kKnown[] = {
    {nullptr, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fz::runOne(kEntries.data(), kEntries.size(), kKnown, std::size(kKnown), data, size);
}
