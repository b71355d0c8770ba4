// Vector rows of the masks' pre-processing, dispatched per CPU: each
// interior cell's value and its lower flags, one vector of cells at a time.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each enabled CPU target, so the path
// must resolve from the include directories. Each pass compiles the namespace below for another
// target.
#define HWY_TARGET_INCLUDE "features/mser/mser_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "features/mser/mser.h"

HWY_BEFORE_NAMESPACE();
namespace orv::mser {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// One pass fills both polarities: plus flags the neighbours below the cell's value, minus those
// above it. Bits are 1 east, 2 south, 4 west, 8 north, and equal neighbours set none.
void MserMaskRow4(const uint8_t* up, const uint8_t* row, const uint8_t* down, uint32_t width, uint8_t* plus,
                  uint8_t* minus) {
    const hn::ScalableTag<uint8_t> d;
    const size_t N = hn::Lanes(d);
    const auto b0 = hn::Set(d, 1), b1 = hn::Set(d, 2), b2 = hn::Set(d, 4), b3 = hn::Set(d, 8);
    // Starts at 1 because the west load reads row + x - 1; cell 0 is not written by this loop.
    uint32_t x = 1;
    // Whole vectors whose east neighbours lie in the row (x + N <= width - 1).
    for (; x + N + 1 <= width; x += uint32_t(N)) {
        const auto v = hn::LoadU(d, row + x);
        const auto e = hn::LoadU(d, row + x + 1), w = hn::LoadU(d, row + x - 1);
        const auto s = hn::LoadU(d, down + x), n = hn::LoadU(d, up + x);
        const auto p = hn::Or(hn::Or(hn::IfThenElseZero(hn::Lt(e, v), b0), hn::IfThenElseZero(hn::Lt(s, v), b1)),
                              hn::Or(hn::IfThenElseZero(hn::Lt(w, v), b2), hn::IfThenElseZero(hn::Lt(n, v), b3)));
        const auto m = hn::Or(hn::Or(hn::IfThenElseZero(hn::Gt(e, v), b0), hn::IfThenElseZero(hn::Gt(s, v), b1)),
                              hn::Or(hn::IfThenElseZero(hn::Gt(w, v), b2), hn::IfThenElseZero(hn::Gt(n, v), b3)));
        // Each cell takes two bytes, value then flags, hence the offset 2 * x.
        hn::StoreInterleaved2(v, p, d, plus + 2 * size_t(x));
        hn::StoreInterleaved2(v, m, d, minus + 2 * size_t(x));
    }
    // The scalar row resumes at the x the loop stopped at. With N = 16 and width 18 one vector
    // covers cells 1 to 16 and x arrives as 17; a row too narrow for a vector arrives with x = 1.
    mserMaskRow4C(up, row, down, width, plus, minus, x);
}

void MserMaskRow8(const uint8_t* up, const uint8_t* row, const uint8_t* down, uint32_t width, bool minus,
                  uint32_t* cells) {
    const hn::ScalableTag<uint8_t> d;
    const size_t N = hn::Lanes(d);
    const auto zero = hn::Zero(d);
    uint32_t x = 1;
    for (; x + N + 1 <= width; x += uint32_t(N)) {
        const auto v = hn::LoadU(d, row + x);
        // The order here fixes the flag bits: entry k sets bit k, going from east (bit 0) through
        // down (bit 2), west (bit 4) and up (bit 6). Reordering it changes the mask format, which
        // mserMaskRow8C must share.
        const uint8_t* at[8] = {row + x + 1, down + x + 1, down + x, down + x - 1,
                                row + x - 1, up + x - 1,   up + x,   up + x + 1};
        auto lower = zero;
        for (uint32_t k = 0; k < 8; ++k) {
            const auto nb = hn::LoadU(d, at[k]);
            const auto m = minus ? hn::Gt(nb, v) : hn::Lt(nb, v);
            lower = hn::Or(lower, hn::IfThenElseZero(m, hn::Set(d, uint8_t(1u << k))));
        }
        // Each 32-bit cell gets the value in its first byte and the flags in its third, the other
        // two zero; on a little-endian CPU that is value | flags << 16.
        hn::StoreInterleaved4(v, zero, lower, zero, d, reinterpret_cast<uint8_t*>(cells + x));
    }
    mserMaskRow8C(up, row, down, width, minus, cells, x);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv::mser
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv::mser {
// Builds the table of per-target versions from which HWY_DYNAMIC_DISPATCH picks at run time. It
// must be compiled once only, hence the HWY_ONCE guard.
HWY_EXPORT(MserMaskRow4);
HWY_EXPORT(MserMaskRow8);

void mserMaskRow8(const uint8_t* up, const uint8_t* row, const uint8_t* down, uint32_t width, bool minus,
                  uint32_t* cells) {
    HWY_DYNAMIC_DISPATCH(MserMaskRow8)(up, row, down, width, minus, cells);
}

void mserMaskRow4(const uint8_t* up, const uint8_t* row, const uint8_t* down, uint32_t width, uint8_t* plus,
                  uint8_t* minus) {
    HWY_DYNAMIC_DISPATCH(MserMaskRow4)(up, row, down, width, plus, minus);
}
}  // namespace orv::mser
#endif
