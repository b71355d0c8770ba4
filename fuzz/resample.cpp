// Fuzz target of the resample area: each input is one call of one exported
// function of include/orvik/resample/, drawn by the adapter of its signature
// shape (fuzz/kit.h says what is checked around the call). An input selects
// its entry by index. While the area grows the table keeps a section per
// family, and an entry added inside it moves the later ones: the seed corpus
// is then written again (fuzz/make-corpus).
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "kit.h"
#include "orvik.h"

namespace {

using namespace fz;

// ---- shapes shared by the families ----

// ---- scaling by two and four, Gaussian scaling; up-sampling ----

// Output sizes of the resamplings by two and four.
struct Half { static uint64_t of(uint64_t v) { return v / 2; } };
// Rounds down, so sizes 1 to 3 give 0 and the destination is then empty; 7 gives 1.
struct Quarter { static uint64_t of(uint64_t v) { return v / 4; } };
// Rounds up, so an odd size keeps its last pixel: 5 gives 3 and 1 gives 1. The sum is taken in 64
// bits, so the largest 32-bit size does not wrap to 0.
struct HalfUp { static uint64_t of(uint64_t v) { return (v + 1) / 2; } };
// The result may need 33 bits: 0x80000000 gives 0x100000000. That is why these helpers return 64
// bits and leave it to the caller to bring the value back into range.
struct Twice { static uint64_t of(uint64_t v) { return 2 * v; } };
struct Same { static uint64_t of(uint64_t v) { return v; } };

// F(src, w, h, srcStride, dst, dstStride): an output of OW(w) x OH(h) pixels
// of P. Even: even widths only (the row kernels by two take even widths).
// Packed: F(src, w, h, dst).
template <class OW, class OH, class P = u8, bool Even = false, bool Packed = false>
struct Resized {
    // The function under test is a template argument, so each instantiation of call has the plain
    // signature void(Call&) and needs no state to know what to call.
    template <auto F>
    static void call(Call& c) {
        // The draws from c come in a fixed order, width before height before buffers. Changing the
        // order changes what an existing input means.
        uint32_t w = c.width();
        // Clears the lowest bit, so 7 becomes 6 and 1 becomes 0. The source and the output are
        // both sized from the reduced width, which keeps them consistent with each other.
        if constexpr (Even) w &= ~1u;
        const uint32_t h = c.height();
        const uint64_t oh = OH::of(h);
        // Clamps instead of casting. With Twice and h = 0x80000001 the output height is
        // 0x100000002, which a bare cast would turn into 2 rows, while the clamp keeps it at the
        // largest 32-bit count.
        const uint32_t rows = oh > UINT32_MAX ? UINT32_MAX : uint32_t(oh);
        if constexpr (Packed) {
            // The packed form takes no stride argument, so the buffers are described with stride 0
            // and the call below passes only the sizes.
            auto s = srcOf<P>(c, w, h, 0, {.zero = int(Zero::Packed)});
            auto d = c.dst<Elem<P>>(colsOf<P>(OW::of(w)), rows, 0, {.zero = int(Zero::Packed)});
            c.call(F, s, w, h, d);
        } else {
            auto s = in<P>(c, w, h);
            // The destination stride is drawn around the row size of the output, not of the
            // source: for Quarter and a width of 100 that is the row of 25 pixels. The same ds
            // goes to the buffer and to the function, so both agree on where the rows lie.
            const uint32_t ds = c.stride(rowOf<P>(OW::of(w)));
            auto d = c.dst<Elem<P>>(colsOf<P>(OW::of(w)), rows, ds);
            c.call(F, s.img, w, h, s.stride, d, ds);
        }
    }
};
// downby2_wmuAlgn: the same with the vector length last.
struct Down2Kernel {
    // Width and height are halved separately from the even width: 7 x 5 becomes a source of 6 x 5
    // and an output of 3 x 2. The last source row of an odd height has no output row of its own.
    template <auto F>
    static void call(Call& c) {
        // Only the width is made even. The vector length is drawn here too, ahead of the buffers,
        // although it is passed as the last argument.
        const uint32_t w = c.width() & ~1u, h = c.height(), vlen = c.vlen();
        auto s = in<u8>(c, w, h);
        const uint32_t ds = c.stride(w / 2);
        auto d = c.dst<u8>(w / 2, h / 2, ds);
        c.call(F, s.img, w, h, s.stride, d, ds, vlen);
    }
};
// One rule for both axes, for single-byte pixels with strides. Functions that scale the axes
// differently, such as the vertical and horizontal up-sampling, name Resized directly.
template <class O, bool Even = false>
using Scaled = Resized<O, O, u8, Even>;
// The same as Scaled but for signatures without stride arguments. Even comes before Packed in the
// parameter list of Resized, so it has to be passed on even where it is false.
template <class O, bool Even = false>
using ScaledPacked = Resized<O, O, u8, Even, true>;

// Shared by the table entries below that may answer with 0 or 3; the Gaussian functions by five
// use 0 in its place.
constexpr uint32_t kScaleOk3 = statuses({0, 3});

// A level count: mostly `small`, sometimes any 32-bit value (hostile ones
// among them). The pyramid functions refuse more than `limit` levels, so a
// count above it gets an array of 8 entries, all of which must stay as they
// were; any other count gets an array of that many.
struct Levels {
    // n is the count handed to the function and entries the size of the array behind it. They
    // differ only when beyond is set: a count of 0x80000000 comes with 8 entries, so code that
    // sizes or walks an array must use entries, or check beyond before it uses n.
    uint32_t n, entries;
    bool beyond;
};
// Under a limit of 32, a drawn 2 gives {2, 2, false}, 0 gives {0, 0, false} and 33 gives {33, 8,
// true}. Since entries can be 0, the callers that size an array from it raise it to at least 1.
inline Levels levelCount(Call& c, uint32_t small, uint32_t limit) {
    uint32_t n = small;
    if (c.chance(16)) {
        // The values sit on the edges: 33 and 130 are one more than the two limits below, and the
        // last three are the ends of the signed and unsigned ranges. Under the limit of 129, 33 is
        // an ordinary count and gets a full array of 33.
        static constexpr uint32_t kHostile[] = {0, 1, 2, 33, 130, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
        n = c.chance(2) ? kHostile[c.in.below(8)] : c.value<uint32_t>();
    }
    const bool beyond = n > limit;
    // Called for each count, with the condition as its argument, so a count within the limit
    // passes through here without being marked.
    c.reject(beyond, "more levels than a pyramid has");
    return {n, beyond ? 8u : n, beyond};
}
// Up to 32 levels the shifts by n - 1 or by a level index stay at 31 or less, which is what a
// 32-bit shift allows. Raising the first limit would break the shifts in PyrBuild.
constexpr uint32_t kHalvingLevels = 32, kQuarterLevels = 129;

// F(src, w, h, [srcStride,] numLevels, pyramid): a halving pyramid of 1..5
// levels over buffers of the halved sizes (packed rows); sizes that are not
// multiples of 2^(numLevels - 1) are rejected.
template <bool Strided, class P = u8>
struct PyrBuild {
    // Sizes, source and level buffers are drawn first, then the level array is filled in the
    // callback just before F runs. Level 0 gets no buffer from the adapter, and its pointer is
    // null when F is entered.
    template <auto F>
    static void call(Call& c) {
        const Levels lv = levelCount(c, 1 + c.in.below(5), kHalvingLevels);
        const uint32_t n = lv.n;
        uint32_t w = c.width(), h = c.height();
        // Rounds both sizes down to a multiple of 2^(n - 1), so that a good share of the inputs
        // gets past the size check: with n = 3, 301 becomes 300. A size below that multiple
        // becomes 0 and is rejected below. The draw stands first in the condition, so it is
        // consumed whatever the count is.
        if (c.chance(2) && !lv.beyond && n) w = w >> (n - 1) << (n - 1), h = h >> (n - 1) << (n - 1);
        // The low bits that must be clear: n = 3 gives 3, and n = 1 gives 0, so any size is fine
        // for a single level. A count of 0 or beyond the limit must not reach the shift, whose
        // distance would be out of range, and takes the full mask instead.
        const uint32_t mask = lv.beyond || !n ? UINT32_MAX : (1u << (n - 1)) - 1;
        // Joining the sizes tests both at once: 6 and 8 with n = 3 give 14 & 3 = 2, so 6 spoils
        // the pair. The tests for zero are needed because 0 passes any mask. A count beyond the
        // limit always ends up bad, as its full mask catches any size that is not zero.
        const bool bad = ((w | h) & mask) != 0 || !w || !h || !n;
        c.reject(bad, "sizes that do not halve exactly");
        // Both branches yield the same type, so the code below can read s.img in either case. The
        // stride of 0 in the packed branch is never passed on, because the call without strides
        // leaves it out.
        const auto s = Strided ? in<P>(c, w, h) : Image<const P>{srcOf<P>(c, w, h, 0, {.zero = int(Zero::Packed)}), 0};
        std::vector<Ref<P>> levels;
        // Runs to entries, not n, so a hostile count creates at most seven buffers. Level i is
        // stored at levels[i - 1], because level 0 has none.
        for (uint32_t i = 1; i < lv.entries; ++i)
            levels.push_back(c.dst<P>(w >> i, h >> i, 0, {.zero = int(Zero::Packed)}));
        using L = std::conditional_t<Strided, orvPyrLevel_v2, orvPyrLevel>;
        // At least one element even for a count of 0, so the array is never of length zero.
        auto pyr = c.array<L>(std::max(lv.entries, 1u), true, 0, false);
        // A callback is used because the pointers inside the array have to be written between
        // asking for its memory and calling F. A plain c.call has no place for that step.
        c.callWith([&] {
            L* p = pyr.p();
            if (!bad) {  // a rejected call finds the array as it was
                // Safe to size by n here: bad is false only for a count within the limit, and then
                // the array has n entries. Zeroing also leaves p[0].ptr null, as the loop below
                // starts at 1.
                std::memset(static_cast<void*>(p), 0, sizeof(L) * n);
                for (uint32_t i = 1; i < n; ++i) p[i].ptr = reinterpret_cast<uint8_t*>(levels[i - 1].p());
            }
            if constexpr (Strided)
                return F(s.img.p(), w, h, s.stride, n, p);
            else
                return F(s.img.p(), w, h, n, p);
        });
    }
};

// Sizes for the pyramid allocators: hostile ones, but none whose levels
// (each allocated when it fits 32 bits) would take more than 64 MiB of
// real memory.
inline void allocSizes(Call& c, uint32_t& w, uint32_t& h, uint32_t bpp) {
    // Adds up an upper bound over 32 halvings and cuts the sizes when it passes 64 MiB. At one
    // byte per pixel, 4096 x 4096 counts 32 MiB for level 0 and about 43 MiB in all, so it stays;
    // 8192 x 8192 counts 128 MiB for level 0 alone and is cut.
    w = c.width(), h = c.height();
    uint64_t total = 0;
    for (uint32_t i = 0; i < 32; ++i) {
        // rounded-up halvings and 128-byte rows bound what either allocator takes
        const uint64_t lw = (uint64_t(w) + (1ull << i) - 1) >> i, lh = (uint64_t(h) + (1ull << i) - 1) >> i;
        // A level too large for 32 bits adds nothing, but its smaller successors still do. At
        // 65536 x 65536 and one byte, level 0 is skipped while level 1 counts 2 GiB, so the sizes
        // are cut all the same.
        if (lw * bpp * lh <= UINT32_MAX) total += ((lw * bpp + 127) & ~127ull) * lh * 2;
    }
    // The minimum is taken per side, so a short side is kept: 100000 x 4000 becomes 2048 x 2048,
    // and 4000000 x 20 becomes 2048 x 20. At 2048 x 2048 and four bytes per pixel the bound is
    // about 43 MiB, so no second pass is needed.
    if (total > (64u << 20)) w = std::min(w, 2048u), h = std::min(h, 2048u);
}
// orvPyramidAllocate[_v2](pyr, w, h, [stride,] bpp, numLevels, allocateBase),
// then the matching delete of what it leaves allocated.
template <bool V2>
struct PyrAlloc {
    // Allocates and deletes within one callback, so nothing the allocator hands out outlives the
    // call. Only the status of the allocation is reported; the delete runs whatever that status
    // was.
    template <auto F>
    static void call(Call& c) {
        // The rarer branch draws counts up to 39, so values just above the limit of 32 also turn
        // up without the hostile list.
        const Levels lv = levelCount(c, c.chance(8) ? c.in.below(40) : 1 + c.in.below(6), kHalvingLevels);
        const uint32_t n = lv.n;
        const bool hugePixels = c.chance(8);  // only with sizes no allocation can hold
        // The remainder is below 0xFFF00000, so the sum runs from 0x100000 to 0xFFFFFFFF and
        // cannot wrap. The ordinary sizes are 1, 2 and 4 bytes.
        const uint32_t bpp = hugePixels ? 0x100000u + c.value<uint32_t>() % 0xFFF00000u : 1u << c.in.below(3);
        uint32_t w, h;
        // For huge pixels the bound is computed with 1 byte, since the sizes are raised again on
        // the next line. Ordinary pixels use their true size, so the bound covers the memory
        // really asked for.
        allocSizes(c, w, h, hugePixels ? 1 : bpp);
        // Must follow allocSizes, which may have cut the sides to 2048. With both sides at least
        // 2^16 and a pixel of at least 2^20 bytes, level 0 needs at least 2^52 bytes.
        if (hugePixels) w = std::max(w, 0x10000u), h = std::max(h, 0x10000u);
        const uint32_t base = c.in.below(2);
        // The stride runs from the row size up to 129 bytes more: w = 100 and bpp = 4 give 400 to
        // 529. Capping bpp at 4 keeps the product small for huge pixels, for which the stride then
        // falls short of the row size. The last minimum brings it back into 32 bits.
        uint32_t stride = c.chance(2) ? 0 : uint32_t(std::min<uint64_t>(uint64_t(w) * std::min(bpp, 4u) + c.in.below(130), UINT32_MAX));
        // allocSizes bounds rows derived from the width, not from this stride. A base level with a
        // drawn stride therefore needs its own limit of 64 MiB; without a base level the stride
        // allocates nothing here.
        if (base && uint64_t(stride) * h > (64u << 20)) stride = 0;
        using L = std::conditional_t<V2, orvPyrLevel_v2, orvPyrLevel>;
        auto pyr = c.array<L>(std::max(lv.entries, 1u), true);
        c.callWith([&] {
            L* p = pyr.p();
            // Clears what the delete below reads, so levels the allocator never reached are null
            // rather than leftover bytes. A count beyond the limit is left out because the array
            // has only 8 entries then.
            if (p && !lv.beyond) std::memset(static_cast<void*>(p), 0, sizeof(L) * std::max(n, 1u));
            int r;
            if constexpr (V2) {
                // The start level of the delete mirrors base: with a base level the release begins
                // at 0, without one at 1, as level 0 does not belong to the allocator then.
                r = F(p, w, h, stride, bpp, n, base);
                orvPyramidDelete_v2(p, n, base ? 0 : 1);
            } else {
                r = F(p, w, h, bpp, n, base);
                orvPyramidDelete(p, n, base ? 0 : 1);  // levels a refusal left allocated, too
            }
            // -1 (a refused allocation or argument) leaves the array written
            // by the adapter: it counts as a completed call. A count beyond
            // the limit must be refused (-2 is no status it documents).
            if (lv.beyond) return r == -1 ? 0 : -2;
            return r == -1 ? 0 : r;
        });
    }
};
// orvPyramidDelete[_v2](pyr, numLevels, startLevel) of null levels.
template <bool V2>
struct PyrDelete {
    template <auto F>
    static void call(Call& c) {
        // The limit here is 8, the fixed length of the array, so each count not marked as beyond
        // fits it. The start level goes up to 9 and may lie past the count and past the end of the
        // array, which covers the case of nothing to delete.
        const uint32_t n = levelCount(c, c.in.below(8), 8).n, start = c.in.below(10);
        using L = std::conditional_t<V2, orvPyrLevel_v2, orvPyrLevel>;
        auto pyr = c.array<L>(8, true);
        c.callWith([&] {
            L* p = pyr.p();
            // With all levels null the call has nothing of its own to release, so this adapter
            // exercises only the handling of the count and the start level.
            if (p) std::memset(static_cast<void*>(p), 0, sizeof(L) * 8);
            F(p, n, start);
        });
    }
};
// orvPyramidCreateu8_v3(src, w, h, srcStride, numLevels, scale, pyr) into the
// buffers of orvPyramidAllocate_v2, released again after the call.
struct PyrQuarter {
    // Runs three library functions in a row: allocate, create, delete. The pyramid lives only
    // inside the callback, and only the status of the create step decides the outcome.
    template <auto F>
    static void call(Call& c) {
        const Levels lv = levelCount(c, c.chance(8) ? c.in.below(12) : 1 + c.in.below(6), kQuarterLevels);
        const uint32_t n = lv.n;
        // About half of the inputs use 0, most of the rest 1, and a few any 32-bit value, negative
        // ones included.
        const int scale = c.chance(2) ? 0 : (c.chance(8) ? c.value<int32_t>() : 1);
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        // Decides whether level 0 gets a buffer from the allocator. The same flag has to steer the
        // allocation, the clearing of p[0].ptr and the start level of the delete.
        const bool ownBase = c.chance(2);
        auto pyr = c.array<orvPyrLevel_v2>(std::max(lv.entries, 1u), true, 0, false);
        c.callWith([&] {
            orvPyrLevel_v2* p = pyr.p();
            // A count beyond the limit has to be answered with 3. This test stands before the
            // memset, which would otherwise run over the 8 entries with a hostile n.
            if (lv.beyond) return F(s.img.p(), w, h, s.stride, n, scale, p) == 3 ? 0 : -2;
            std::memset(static_cast<void*>(p), 0, sizeof(orvPyrLevel_v2) * std::max(n, 1u));
            // The source's stride is passed on for the pyramid as well, with one byte per pixel.
            // When the allocation is refused the create function is not called, and the input
            // counts as completed.
            if (orvPyramidAllocate_v2(p, w, h, s.stride, 1, n, ownBase) != 0) return 0;
            // Comes after the allocation, which writes the array, so that the create function
            // surely meets a level 0 without a buffer.
            if (!ownBase) p[0].ptr = nullptr;
            const int r = F(s.img.p(), w, h, s.stride, n, scale, p);
            orvPyramidDelete_v2(p, n, ownBase ? 0 : 1);
            // The array is the adapter's work space: a documented failure
            // counts as a completed call.
            return r == 1 || r == 3 || r == 5 ? 0 : r;
        });
    }
};
// Gradient pyramids over a halving image pyramid of n levels: the image and
// both gradient pyramids in the allocator's buffers of B bytes per pixel.
template <uint32_t B>
struct PyrGradient {
    // Builds three pyramids of the same shape, fills the image one with known bytes, and calls F
    // once. In part of the runs one dx level has its pointer hidden during the call, to reach the
    // path for an absent buffer.
    template <auto F>
    static void call(Call& c) {
        const Levels lv = levelCount(c, 1 + c.in.below(5), kHalvingLevels);
        const uint32_t n = lv.n, entries = std::max(lv.entries, 1u);
        // Small sizes in place of c.width() and c.height(), since three complete pyramids are
        // allocated for each input and no other bound is applied.
        const uint32_t w = 1 + c.in.below(300), h = 1 + c.in.below(300);
        // The value n means that no level is missing: with n = 4, 0 to 3 name a level and 4 names
        // none. The test of n keeps below from being asked for a number out of an empty range.
        const uint32_t missing = c.chance(4) && n ? c.in.below(n) : n;  // a dx level without buffer
        auto img = c.array<orvPyrLevel>(entries, true, 0, false);
        auto dx = c.array<orvPyrLevel>(entries, true, 0, false);
        auto dy = c.array<orvPyrLevel>(entries, true, 0, false);
        c.callWith([&] {
            orvPyrLevel *pi = img.p(), *px = dx.p(), *py = dy.p();
            // Expects -1 for a count beyond the limit and 0 for an empty pyramid; any other answer
            // becomes -2. It returns before the arrays are cleared, so nothing is allocated and
            // nothing has to be deleted on this path.
            if (lv.beyond || !n) return F(pi, px, py, n) == (n ? -1 : 0) ? 0 : -2;
            // All three arrays are cleared before the first allocation, because the deletes at the
            // end run on each of them even when an earlier allocation failed.
            for (orvPyrLevel* q : {pi, px, py}) std::memset(static_cast<void*>(q), 0, sizeof(orvPyrLevel) * n);
            int r = 0;
            // The chain stops at the first refusal, so F runs only when all three pyramids are
            // complete. Otherwise r stays 0 and the call counts as completed.
            if (orvPyramidAllocate(pi, w, h, 1, n, 1) == 0 && orvPyramidAllocate(px, w, h, B, n, 1) == 0 &&
                orvPyramidAllocate(py, w, h, B, n, 1) == 0) {
                // Gives each level one constant value, so the gradients never read bytes nobody
                // wrote. memset uses the low byte: level 7 gets 259, that is 3. The length is
                // width times height because these levels have packed rows.
                for (uint32_t i = 0; i < n; ++i) std::memset(pi[i].ptr, int(i * 37), size_t(pi[i].width) * pi[i].height);
                uint8_t* held = nullptr;
                // Swapping rather than overwriting keeps the buffer's address in held, so that it
                // can be put back.
                if (missing < n) std::swap(held, px[missing].ptr);
                r = F(pi, px, py, n);
                // Has to happen before the deletes below: with the null pointer still in place the
                // hidden buffer would never be released.
                if (missing < n) std::swap(held, px[missing].ptr);
                // Accepted whether or not a level was hidden, so a refusal for another reason also
                // counts as completed.
                if (r == -1) r = 0;
            }
            // Start level 0, because all three were allocated with a base level.
            orvPyramidDelete(pi, n, 0), orvPyramidDelete(px, n, 0), orvPyramidDelete(py, n, 0);
            return r;
        });
    }
};
// F(src, sw, sh, dst, dw, dh): packed rows, a destination no larger than
// the source.
struct ResizeDownPacked {
    // The two sizes are drawn independently, so the larger destinations are frequent and exercise
    // the refusal. Equal sizes are allowed: only a strictly wider or taller destination is
    // rejected.
    template <auto F>
    static void call(Call& c) {
        const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
        c.reject(dw > sw || dh > sh, "a destination larger than the source");
        auto s = srcOf<u8>(c, sw, sh, 0, {.zero = int(Zero::Packed)});
        auto d = dstOf<u8>(c, dw, dh, 0, {.zero = int(Zero::Packed)});
        c.call(F, s, sw, sh, d, dw, dh);
    }
};
// F(src, sw, sh, srcStride, dst, dw, dh, dstStride, X...): two sizes of
// pixels of P. Down: a destination wider or taller than the source is
// rejected; Up: one narrower or lower; MaxRatio (when not 0): a source more
// than that many times wider or taller than the destination.
enum class Sizes { Any, Down, Up };
// The parameters hold what differs between functions of one signature: the pixel, the direction
// allowed, the greatest ratio and the trailing arguments. With X left empty the call ends at the
// destination stride.
template <class P, Sizes R, uint32_t MaxRatio, class... X>
struct Resize {
    // The rejections are declared after the buffers are drawn and before the call. More than one
    // can apply to an input, as the direction and the ratio are tested separately.
    template <auto F>
    static void call(Call& c) {
        const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
        auto s = in<P>(c, sw, sh);
        auto d = out<P>(c, dw, dh);
        if (R == Sizes::Down) c.reject(dw > sw || dh > sh, "a destination larger than the source");
        if (R == Sizes::Up) c.reject(dw < sw || dh < sh, "a destination smaller than the source");
        // With a limit of 20, a source 201 wide and a destination 10 wide are rejected (201 >
        // 200), while 200 is let through. The product is taken in 64 bits, so a large destination
        // cannot wrap into a small bound. An empty destination side with a nonempty source side is
        // rejected as well.
        if (MaxRatio) c.reject(sw > uint64_t(MaxRatio) * dw || sh > uint64_t(MaxRatio) * dh, "a ratio above its limit");
        // The drawn values arrive as a parameter pack, in the order of X, and are appended after
        // the fixed arguments.
        withValues<X...>(c, [&](auto... v) { c.call(F, s.img, sw, sh, s.stride, d.img, dw, dh, d.stride, v...); });
    }
};

// ---- general and arbitrary scaling ----

// F(src, w, h, srcStride, dst, dstStride): 2 floor(w / 3) x 2 floor(h / 3).
struct ThreeToTwo {
    // Works on whole blocks of three by three, each giving two by two pixels, and declares no size
    // as rejected.
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        // Dividing first matters: w = 8 gives 2 * 2 = 4, while 2 * w / 3 would give 5 and size the
        // output one column too wide. Sizes below 3 give an empty output.
        auto d = out<u8>(c, 2 * (w / 3), 2 * (h / 3));
        c.call(F, s.img, w, h, s.stride, d.img, d.stride);
    }
};

// ---- remapping ----

// F(src, sw, sh, srcStride, dst, dw, dh, dstStride, mapX, mapY, mapStride, X...):
// two float maps of the destination's size at one stride (0: packed).
template <class P, class... X>
struct Remap {
    // Source and destination sizes are independent, as the maps alone tie them together. The maps
    // have one element per destination pixel, so they are sized by dw and dh, never by the source.
    template <auto F>
    static void call(Call& c) {
        const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
        auto s = in<P>(c, sw, sh);
        auto d = out<P>(c, dw, dh);
        // The row size is in bytes, four per float, and is computed in 64 bits: a width of
        // 0x40000000 would give 0 in 32 bits. One stride is drawn for both maps because the
        // signature has only one.
        const uint32_t ms = c.stride(4ull * dw, 1);
        auto mx = c.src<f32>(dw, dh, ms, {.unit = 1, .align = 4});
        auto my = c.src<f32>(dw, dh, ms, {.unit = 1, .align = 4});
        withValues<X...>(c, [&](auto... v) { c.call(F, s.img, sw, sh, s.stride, d.img, dw, dh, d.stride, mx, my, ms, v...); });
    }
};

// Functions of one signature share an adapter and differ in its arguments: orvScaleDownBy2u8 and
// its _v2 use ScaledPacked<Half> and Scaled<Half>, the same sizes without and with strides.
// Signatures used once are written out as an Entry, where the unary plus turns the lambda into a
// plain function pointer; such a lambda cannot capture anything.
const std::vector<Entry> kEntries = {
    // ---- scaling by two and four, Gaussian scaling ----
    FZ_CHECKED(orvScaleDownBy2u8, kScaleOk3, ScaledPacked<Half>).window(2, 2),
    FZ_CHECKED(orvScaleDownBy2u8_v2, kScaleOk3, Scaled<Half>).window(2, 2),
    FZ_CHECKED(orvScaleDownBy4u8, kScaleOk3, ScaledPacked<Quarter>),
    FZ_CHECKED(orvScaleDownBy4u8_v2, kScaleOk3, Scaled<Quarter>),
    FZ_CHECKED(orvScaleDownBy2Gaussian5x5u8, 0, ScaledPacked<HalfUp>),
    FZ_CHECKED(orvScaleDownBy2Gaussian5x5u8_v2, 0, Scaled<HalfUp>),
    FZ_CHECKED(orvScaleUpBy2Gaussian5x5u8, 0, ScaledPacked<Twice>),
    FZ_CHECKED(orvScaleUpBy2Gaussian5x5u8_v2, 0, Scaled<Twice>),
    FZ_CHECKED(orvScaleDownBy2Gaussian3x3u8, kScaleOk3, Scaled<HalfUp>),
    FZ_PLAIN(downby2_wmuAlgn, Down2Kernel).need({.minWidth = 2, .minHeight = 2}),
    FZ_PLAIN(scale_DownSampleToHalf, Scaled<Half, true>).need({.align = 4, .minWidth = 16, .minHeight = 2}),
    FZ_PLAIN(scale_DownSampleToQuarter, Scaled<Quarter>).need({.align = 8, .minWidth = 32, .widthStep = 8, .minHeight = 4}),

    // ---- pyramids ----
    FZ_PLAIN(orvPyramidCreateu8, PyrBuild<false>).returns(kNegative | statuses({0})),
    FZ_PLAIN(orvPyramidCreateu8_v2, PyrBuild<true>).returns(kNegative | statuses({0})),
    FZ_PLAIN(orvPyramidCreatef32, PyrBuild<false, f32>).returns(kNegative | statuses({0})),
    FZ_PLAIN(orvPyramidCreatef32_v2, PyrBuild<true, f32>).returns(kNegative | statuses({0})),
    FZ_CHECKED(orvPyramidAllocate, statuses({0}), PyrAlloc<false>),
    FZ_CHECKED(orvPyramidAllocate_v2, statuses({0}), PyrAlloc<true>),
    FZ_CHECKED(orvPyramidDelete, 0, PyrDelete<false>),
    FZ_CHECKED(orvPyramidDelete_v2, 0, PyrDelete<true>),
    FZ_PLAIN(orvPyramidCreateu8_v3, PyrQuarter).returns(statuses({0})),
    FZ_PLAIN(orvPyramidSobelGradientCreatei16, PyrGradient<2>).returns(statuses({0})),
    FZ_PLAIN(orvPyramidSobelGradientCreatei8, PyrGradient<1>).returns(statuses({0})),
    FZ_PLAIN(orvPyramidSobelGradientCreatef32, PyrGradient<4>).returns(statuses({0})),

    // ---- up-sampling ----
    FZ_CHECKED(orvUpsampleVerticalu8, 0, Resized<Same, Twice>),
    FZ_CHECKED(orvUpsampleHorizontalu8, 0, Resized<Twice, Same>),
    FZ_CHECKED(orvUpsample2Du8, 0, Resized<Twice, Twice>),
    FZ_CHECKED(orvUpsampleVerticalInterleavedu8, 0, Resized<Same, Twice, Px<u8, 2>>),
    FZ_CHECKED(orvUpsampleHorizontalInterleavedu8, 0, Resized<Twice, Same, Px<u8, 2>>),
    FZ_CHECKED(orvUpsample2DInterleavedu8, 0, Resized<Twice, Twice, Px<u8, 2>>),

    // ---- general and arbitrary scaling ----
    FZ_CHECKED(orvScaleu8, statuses({0, 3, 5}), Resize<u8, Sizes::Any, 0, In<s32, 0, 2>>),
    FZ_CHECKED(orvScaleu8_v2, statuses({0, 3, 5}), Resize<u8, Sizes::Any, 0, In<s32, 0, 2>, In<s32, 0, 2>, Any<s32>>),
    FZ_CHECKED(orvScaleDownu8, 0, ResizeDownPacked),
    FZ_CHECKED(orvScaleDownu8_v2, 0, Resize<u8, Sizes::Down, 0>),
    FZ_CHECKED(orvScaleDownNNu8, statuses({0, 1, 2}), Resize<u8, Sizes::Any, 0>),
    FZ_CHECKED(orvScaleDownBLu8, 0, Resize<u8, Sizes::Any, 0>),
    FZ_CHECKED(orvScaleDown3To2u8, statuses({0, 1}), ThreeToTwo).window(3, 3),

    // ---- remapping ----
    FZ_CHECKED(orvRemapu8, statuses({0, 3, 6}), Remap<u8, In<s32, 0, 3>>),
    FZ_CHECKED(orvRemapu8_v2, statuses({0, 3, 6}), Remap<u8, In<s32, 0, 3>, In<s32, 0, 2, true>, Any<u8>>),
    FZ_CHECKED(orvRemapRGBA8888NNu8, 0, Remap<Px<u8, 4>>),
    FZ_CHECKED(orvRemapRGBA8888BLu8, 0, Remap<Px<u8, 4>>),
    FZ_PLAIN(orvRemapu8_v2C, Remap<u8, In<s32, 0, 3, true>, In<s32, 0, 2, true>, Any<u8>>)
        .returns(statuses({0, 6})).need({.minWidth = 1, .minHeight = 1}),
    FZ_PLAIN(orvRemapRGBA8888NNu8C, Remap<Px<u8, 4>>).need({.minWidth = 1, .minHeight = 1}),
    FZ_PLAIN(orvRemapRGBA8888BLu8C, Remap<Px<u8, 4>>).need({.minWidth = 1, .minHeight = 1}),

    // ---- area and polyphase scaling ----
    FZ_CHECKED(orvScaleDownMNu8, 0, Resize<u8, Sizes::Down, 0>),
    FZ_CHECKED(orvScaleDownMNInterleaveu8, 0, Resize<Px<u8, 2>, Sizes::Down, 20>),
    FZ_CHECKED(orvScaleUpPolyu8, 0, Resize<u8, Sizes::Up, 0>),
    FZ_CHECKED(orvScaleUpPolyInterleaveu8, 0, Resize<Px<u8, 2>, Sizes::Up, 0>),

    // ---- warps ----
    // A perspective or affine matrix of any floats (NaNs, infinities, zeros
    // included); destinations of their own size.
    Entry{"orvWarpPerspectiveu8", +[](Call& c) {
              // The source and destination sizes are drawn apart, so the destination may be
              // larger, smaller or empty relative to the source.
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              // This signature has no strides, so the width itself serves as the stride and the
              // rows follow each other without a gap.
              auto s = c.src<u8>(sw, sh, sw);
              auto d = c.dst<u8>(dw, dh, dw);
              // Nine floats make the 3 x 3 matrix of a perspective transform.
              c.call(orvWarpPerspectiveu8, s, sw, sh, d, dw, dh, c.array<f32>(9, false));
          }, Checks::Planes, 0, {}, Zero::Packed},
    Entry{"orvWarpPerspectiveu8_v2", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              // Here both images carry strides of their own, drawn separately for source and
              // destination.
              auto s = in<u8>(c, sw, sh);
              auto d = out<u8>(c, dw, dh);
              c.call(orvWarpPerspectiveu8_v2, s.img, sw, sh, s.stride, d.img, dw, dh, d.stride, c.array<f32>(9, false));
          }, Checks::Planes, 0, {}, Zero::Packed},
    Entry{"orvWarpPerspectiveu8_v3", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              auto s = in<u8>(c, sw, sh);
              auto d = out<u8>(c, dw, dh);
              // The draw reaches one past the last accepted value of 2, so the refusal of an
              // interpolation is exercised too. The test below covers negative values as well.
              const int32_t interp = In<int32_t, 0, 3>::draw(c);
              c.reject(interp < 0 || interp > 2, "an interpolation it rejects");
              c.call(orvWarpPerspectiveu8_v3, s.img, sw, sh, s.stride, d.img, dw, dh, d.stride, c.array<f32>(9, false),
                     interp);
          }, Checks::Planes, statuses({0, 3}), {}, Zero::Packed},
    Entry{"orvWarpPerspectiveu8_v4", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              auto s = in<u8>(c, sw, sh);
              auto d = out<u8>(c, dw, dh);
              // Two declarators are evaluated in order, so the interpolation is always drawn
              // before the border.
              const int32_t interp = In<int32_t, 0, 3>::draw(c), border = In<int32_t, 0, 2>::draw(c);
              // Only the interpolation is declared as rejected. For the border, the statuses of
              // this entry leave room for the answer, with no rejection announced.
              c.reject(interp < 0 || interp > 2, "an interpolation it rejects");
              c.call(orvWarpPerspectiveu8_v4, s.img, sw, sh, s.stride, d.img, dw, dh, d.stride, c.array<f32>(9, false),
                     interp, border, c.value<u8>());
          }, Checks::Planes, statuses({0, 3, 5}), {}, Zero::Packed},
    Entry{"orv3ChannelWarpPerspectiveu8", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              // The columns are bytes, not pixels: 100 pixels give 300 columns and a stride of
              // 300. The function itself is still given the width in pixels.
              auto s = c.src<u8>(3ull * sw, sh, 3 * sw);
              auto d = c.dst<u8>(3ull * dw, dh, 3 * dw);
              c.call(orv3ChannelWarpPerspectiveu8, s, sw, sh, d, dw, dh, c.array<f32>(9, false));
          }, Checks::Planes, 0, {}, Zero::Packed},
    Entry{"orv3ChannelWarpPerspectiveu8_v2", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              // With Px<u8, 3> the sizes stay in pixels and the pixel type carries the factor of
              // three, so no multiplication is written here as it is in the packed form.
              auto s = in<Px<u8, 3>>(c, sw, sh);
              auto d = out<Px<u8, 3>>(c, dw, dh);
              c.call(orv3ChannelWarpPerspectiveu8_v2, s.img, sw, sh, s.stride, d.img, dw, dh, d.stride,
                     c.array<f32>(9, false));
          }, Checks::Planes, 0, {}, Zero::Packed},
    Entry{"orv2PlaneWarpPerspectiveu8", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              // Both planes have the same size but draw their strides separately, so a mix-up of
              // the two strides inside the function can show.
              auto s1 = in<u8>(c, sw, sh);
              auto s2 = in<u8>(c, sw, sh);
              // The two outputs are separate buffers as well, each with its own stride; the call
              // lists images first and strides after, source before destination.
              auto d1 = out<u8>(c, dw, dh);
              auto d2 = out<u8>(c, dw, dh);
              c.call(orv2PlaneWarpPerspectiveu8, s1.img, s2.img, sw, sh, s1.stride, s2.stride, d1.img, d2.img, dw, dh,
                     d1.stride, d2.stride, c.array<f32>(9, false));
          }, Checks::Planes, statuses({0, 3}), {}, Zero::Packed},
    Entry{"orvWarpPerspectiveu8C", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), dh = c.height();
              auto s = in<u8>(c, sw, sh);
              auto d = out<u8>(c, dw, dh);
              // The range ends at 2 here, and no rejection is declared for this C form.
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
              // The last size is the number of rows to write, drawn independently of the source
              // height.
              const uint32_t sw = c.width(), sh = c.height(), dw = c.width(), rows = c.height();
              auto s = in<u8>(c, sw, sh);
              auto d = out<u8>(c, dw, rows);
              // The closing argument is any 32-bit value, drawn without a limit.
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
              // Buffers are drawn plane by plane, source then destination, which is also the order
              // in which this kernel takes them. orv2PlaneWarpPerspectiveu8 groups its arguments
              // differently, so the two calls are not interchangeable.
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
              // Two floats for the position and four for the 2 x 2 matrix, each in an array of its
              // own.
              auto pos = c.array<f32>(2, false), A = c.array<f32>(4, false);
              // The patch is packed: its width is also its stride.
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
              // Six floats, the 2 x 3 matrix of an affine map with its translation included,
              // unlike the patch functions above, which take the position separately.
              auto M = c.array<f32>(6, false);
              auto d = out<u8>(c, dw, dh);
              // Two values per destination row, so 100 rows need 200. The count is computed in 64
              // bits, because 2 * 0x80000000 would otherwise be 0.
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
              // The border is drawn after the interpolation and has no rejection of its own; the
              // statuses accepted here are 0 and 3 only.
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
              // The interpolation can still be 3 for this C form, but nothing is declared as
              // rejected: a status of 3 is simply among the accepted ones.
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
              // Position and matrix are 32-bit integers here, not floats as in the patches of free
              // size.
              auto pos = c.array<s32>(2, false), A = c.array<s32>(4, false);
              // The patch has a fixed size, so neither its sizes nor a stride appear in the call.
              auto d = c.dst<u8>(8, 8, 8);
              c.call(orvTransformAffine8x8u8, s, sw, sh, pos, A, d);
          }, Checks::Planes, kNegative | statuses({0, 1}), {}, Zero::Packed},
    Entry{"orvTransformAffine8x8u8_v2", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height();
              auto s = in<u8>(c, sw, sh);
              auto pos = c.array<s32>(2, false), A = c.array<s32>(4, false);
              const uint32_t ps = c.stride(8);
              // A drawn stride of 0 is passed to the function unchanged, but the buffer is then
              // laid out with the packed stride of 8. Any other stride is used for both.
              auto d = c.dst<u8>(8, 8, ps ? ps : 8);
              c.call(orvTransformAffine8x8u8_v2, s.img, sw, sh, s.stride, pos, A, d, ps);
          }, Checks::Planes, kNegative | statuses({0, 1}), {}, Zero::Packed},
    Entry{"trns_AffineTransform8x8Fixed", +[](Call& c) {
              const uint32_t sw = c.width(), sh = c.height();
              auto s = in<u8>(c, sw, sh);
              auto pos = c.array<s32>(2, false), A = c.array<s32>(4, false);
              // Gives a patch side from -1 to 15, so negative and empty sides occur along with the
              // usual 8.
              const int32_t n = int32_t(c.in.range(0, 16)) - 1;
              // The buffer follows the sign: -1 and 0 both give an empty output, so there is no
              // pixel the kernel may write, while n itself is passed on as drawn.
              const uint32_t rows = n > 0 ? uint32_t(n) : 0;
              auto d = out<u8>(c, rows, rows);
              // The destination stride comes before the source stride at the end of this
              // signature. Both are plain integers, so swapping them would compile without
              // complaint.
              c.call(trns_AffineTransform8x8Fixed, s.img, sw, sh, pos, A, d.img, n, d.stride, s.stride);
          }, Checks::None, statuses({0, 1})},

    // ---- rotation ----
    Entry{"orvRotateImageu8", +[](Call& c) {
              const uint32_t w = c.width(), h = c.height();
              // The code is drawn before the images because the shape of the destination depends
              // on it.
              const int32_t code = In<int32_t, 1, 3>::draw(c);
              c.reject(code < 1 || code > 3, "a rotation code it rejects");
              auto s = in<u8>(c, w, h);
              // Code 2 keeps the shape, codes 1 and 3 exchange the sides: a 640 x 480 source gives
              // 480 x 640. A rejected code also takes the exchanged shape, which is harmless as
              // long as the call is refused.
              auto d = code == 2 ? out<u8>(c, w, h) : out<u8>(c, h, w);
              c.call(orvRotateImageu8, s.img, w, h, s.stride, d.img, d.stride, code);
          }, Checks::Planes, statuses({0, 3}), {}, Zero::Packed},
    Entry{"orvRotateImageInterleavedu8", +[](Call& c) {
              const uint32_t w = c.width(), h = c.height();
              const int32_t code = In<int32_t, 1, 3>::draw(c);
              c.reject(code < 1 || code > 3, "a rotation code it rejects");
              auto s = in<Px<u8, 2>>(c, w, h);
              // The same choice of shape for pixels of two bytes: the sides are exchanged in
              // pixels, and each pair stays together.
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

    // scaling: C forms
    FZ_UNCHECKED(orvScaleDownu8C, Resize<u8, Sizes::Down, 0>),
    FZ_UNCHECKED(scale_DownSampleToAny, Resize<u8, Sizes::Down, 0>)
        .need({.align = 8, .minWidth = 4, .widthStep = 4, .minHeight = 1}),
};

// Known faults, left out until they are mended (fuzz/README.md lists them).
const Known kKnown[] = {
    {nullptr, 0},
};

}  // namespace

// C linkage keeps the name unmangled, which is how libFuzzer finds its entry point. It is called
// once for each input, in one process, after kEntries has been built by static initialization.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The table of known entries always has at least one row, since an array cannot be empty in
    // standard C++; while nothing is listed, the size passed is 1 and that row is the null one.
    return fz::runOne(kEntries.data(), kEntries.size(), kKnown, std::size(kKnown), data, size);
}
