// Fuzz target of the features area: each input is one call of one exported
// function of include/orvik/features/, drawn by the adapter of its signature
// shape (fuzz/kit.h says what is checked around the call). An input selects
// its entry by index. The table keeps a section per family, and an entry
// added inside it moves the later ones: the seed corpus is then written
// again (fuzz/make-corpus).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kit.h"
#include "orvik.h"

namespace {

using namespace fz;

// ---- mser ----

// A context made, one extraction run and the context released inside the
// call (so that the heap balances around it): the context's size and
// parameters drawn mostly within the creation limits, the image mostly at
// that size, sometimes smaller (the handle adapts) or larger (refused);
// region limits small, points arrays of any size up to what the regions
// could fill (the functions check them; the Split form's arrays hold every
// point of the regions the limit allows).
enum class MserFn { Mser, Ext, V2, ExtV2, ExtV3, Split, NN8, ExtNN8 };

template <MserFn K>
struct MserCall {
    template <auto F>
    static void call(Call& c) {
        Input& in = c.in;
        const uint32_t hw = in.oneIn(16) ? in.range(40, 60) : in.range(51, 300);
        const uint32_t hh = in.oneIn(16) ? in.range(1, 8) : in.range(6, 90);
        uint32_t w = hw, h = hh;
        if (in.oneIn(4)) w = in.range(1, hw + 4), h = in.range(1, hh + 4);
        const uint32_t delta = in.oneIn(32) ? in.u16() : in.range(1, 8);
        const uint32_t minArea = in.oneIn(16) ? in.u32() : in.below(40);
        const uint32_t maxArea = in.oneIn(16) ? in.u32() : minArea + in.range(0, hw * hh);
        const float maxVar = in.oneIn(16) ? in.value<float>() : float(in.range(1, 300)) / 100.f;
        const float minDiv = in.oneIn(16) ? in.value<float>() : float(int(in.range(0, 150)) - 50) / 100.f;
        const bool nn8Handle = (K == MserFn::NN8 || K == MserFn::ExtNN8) ? !in.oneIn(8) : in.oneIn(4);
        const uint32_t maxContours = in.range(1, 40);
        const uint32_t perPolarity = in.range(1, 20);
        const uint64_t area = uint64_t(w > 2 ? w - 2 : 0) * (h > 2 ? h - 2 : 0);
        const uint32_t regions = K == MserFn::Split ? perPolarity : maxContours;
        const uint64_t full = uint64_t(regions) * area * 2;
        const uint32_t points = uint32_t(in.oneIn(3) ? full : in.below(uint32_t(full < 4096 ? full + 1 : 4096)));
        const uint32_t ss = c.stride(w);
        auto s = c.src<u8>(w, h, ss, {.align = 8});
        auto count = c.array<u32>(1, true, 8, false), countPlus = c.array<u32>(1, true, 8, false);
        auto numPts = c.array<u32>(regions, true, 8, false), numPtsPlus = c.array<u32>(regions, true, 8, false);
        auto rects = c.array<mserRect>(regions, true, 8, false), rectsPlus = c.array<mserRect>(regions, true, 8, false);
        auto var = c.array<u32>(regions, true, 8, false), varPlus = c.array<u32>(regions, true, 8, false);
        auto id = c.array<u32>(regions, true, 8, false), idPlus = c.array<u32>(regions, true, 8, false);
        auto cnt = c.array<u32>(regions, true, 8, false), cntPlus = c.array<u32>(regions, true, 8, false);
        auto pol32 = c.array<s32>(regions, true, 8, false);
        auto pol8 = c.array<s8>(regions, true, 8, false);
        auto starts = c.array<u32>(regions, true, 8, false);
        auto pts = c.array<u32>(K == MserFn::Split ? size_t(perPolarity * area) : points, true, 8, false);
        auto ptsPlus = c.array<u32>(K == MserFn::Split ? size_t(perPolarity * area) : 0, true, 8, false);
        const uint32_t pathSize = uint32_t(4 * uint64_t(w) * h) - (in.oneIn(16) ? 1 : 0);
        auto path = c.array<u16>(K == MserFn::ExtV3 ? pathSize : 0, true, 8, false);
        c.callWith([&] {
            orvMserHandle* m = nullptr;
            const int made = nn8Handle ? orvMserNN8Init(hw, hh, delta, minArea, maxArea, maxVar, minDiv, &m)
                                       : orvMserInit(hw, hh, delta, minArea, maxArea, maxVar, minDiv, &m);
            int r = 0;
            if (made) {
                if constexpr (K == MserFn::Mser) {
                    F(m, s.p(), w, h, ss, maxContours, count.p(), numPts.p(), points, pts.p());
                } else if constexpr (K == MserFn::Ext) {
                    F(m, s.p(), w, h, ss, maxContours, count.p(), numPts.p(), pts.p(), points, var.p(), pol32.p(),
                      id.p(), cnt.p());
                } else if constexpr (K == MserFn::V2 || K == MserFn::NN8) {
                    r = F(m, s.p(), w, h, ss, maxContours, count.p(), rects.p(), numPts.p(), points, pts.p());
                } else if constexpr (K == MserFn::ExtV2 || K == MserFn::ExtNN8) {
                    r = F(m, s.p(), w, h, ss, maxContours, count.p(), rects.p(), numPts.p(), points, pts.p(),
                          var.p(), pol8.p(), id.p(), cnt.p());
                } else if constexpr (K == MserFn::ExtV3) {
                    r = F(m, s.p(), w, h, ss, maxContours, count.p(), rects.p(), starts.p(), numPts.p(), pathSize,
                          path.p(), var.p(), pol8.p(), id.p(), cnt.p());
                } else {
                    r = F(m, s.p(), w, h, ss, maxContours, pts.p(), ptsPlus.p(), perPolarity, count.p(), numPts.p(),
                          rects.p(), var.p(), id.p(), cnt.p(), countPlus.p(), numPtsPlus.p(), rectsPlus.p(),
                          varPlus.p(), idPlus.p(), cntPlus.p());
                }
                const uint32_t limit = (K == MserFn::Mser || K == MserFn::V2) ? maxContours
                                       : K == MserFn::Split                  ? perPolarity
                                                                             : maxContours / 2;
                // A count never exceeds its limit (the caller's arrays hold that many).
                if (K != MserFn::Mser && K != MserFn::Ext && count.p()[0] > limit && r)
                    fail("%u regions above the limit %u", count.p()[0], limit);
                orvMserRelease(m);
            }
            return r;
        });
    }
};

// ---- end mser ----

const std::vector<Entry> kEntries = {
    // ---- mser ----
    FZ_PLAIN(orvMseru8, MserCall<MserFn::Mser>),
    FZ_PLAIN(orvMserExtu8, MserCall<MserFn::Ext>),
    FZ_PLAIN(orvMseru8_v2, MserCall<MserFn::V2>).returns(statuses({0, 1})),
    FZ_PLAIN(orvMserExtu8_v2, MserCall<MserFn::ExtV2>).returns(statuses({0, 1})),
    FZ_PLAIN(orvMserExtu8_v3, MserCall<MserFn::ExtV3>).returns(statuses({0, 1})),
    FZ_PLAIN(orvMserSplitExtu8, MserCall<MserFn::Split>).returns(statuses({0, 1})),
    FZ_PLAIN(orvMserNN8u8, MserCall<MserFn::NN8>).returns(statuses({0, 1})),
    FZ_PLAIN(orvMserExtNN8u8, MserCall<MserFn::ExtNN8>).returns(statuses({0, 1})),
    // ---- end mser ----
};

// Known faults, left out until they are mended (fuzz/README.md lists them).
const Known kKnown[] = {
    {nullptr, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fz::runOne(kEntries.data(), kEntries.size(), kKnown, std::size(kKnown), data, size);
}
