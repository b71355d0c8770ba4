// Polyphase up-scaling kernels dispatched per CPU: the row pass over the
// source bytes and the column pass of one channel.
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each CPU target it enables, so the string has to
// name this very file and has to be set before that include.
#define HWY_TARGET_INCLUDE "resample/polyup/polyup_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "resample/polyup/polyup.h"

// Computes four-tap weighted sums for up-scaling, compiled once per CPU target and picked at run
// time by the polyup:: functions at the end. The vertical kernel applies one set of four weights
// to four whole rows, while the horizontal one reads taps and weights per column. Both take whole
// vector groups first and leave the remaining pixels to polyup::filtered, so the two roundings
// must agree.
HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// ((sum >> 8) + 1) >> 1 clamped to bytes, in 32-bit lanes.
template <class D, class V>
HWY_INLINE hn::Vec<hn::Rebind<uint8_t, D>> Filtered(D di, V s) {
    // A sum of 256 gives (1 + 1) >> 1 = 1 and 255 gives (0 + 1) >> 1 = 0. The shifts keep the
    // sign, so negative sums reach the clamp as negatives.
    const auto v = hn::ShiftRight<1>(hn::Add(hn::ShiftRight<8>(s), hn::Set(di, 1)));
    return hn::DemoteTo(hn::Rebind<uint8_t, D>(), hn::Min(hn::Max(v, hn::Zero(di)), hn::Set(di, 255)));
}

void PolyVertical(const uint8_t* const* rows, const int16_t* w, uint8_t* out, uint32_t n) {
    size_t x = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<int32_t> di;
    const hn::Rebind<uint8_t, decltype(di)> d8;
    const size_t N = hn::Lanes(di);
    const auto w0 = hn::Set(di, w[0]), w1 = hn::Set(di, w[1]), w2 = hn::Set(di, w[2]), w3 = hn::Set(di, w[3]);
    for (; x + N <= n; x += N) {
        auto s = hn::Mul(w0, hn::PromoteTo(di, hn::LoadU(d8, rows[0] + x)));
        s = hn::Add(s, hn::Mul(w1, hn::PromoteTo(di, hn::LoadU(d8, rows[1] + x))));
        s = hn::Add(s, hn::Mul(w2, hn::PromoteTo(di, hn::LoadU(d8, rows[2] + x))));
        s = hn::Add(s, hn::Mul(w3, hn::PromoteTo(di, hn::LoadU(d8, rows[3] + x))));
        hn::StoreU(Filtered(di, s), d8, out + x);
    }
#endif
    // Continues from x, or does the whole row on the scalar target.
    for (; x < n; ++x)
        out[x] = polyup::filtered(w[0] * rows[0][x] + w[1] * rows[1][x] + w[2] * rows[2][x] + w[3] * rows[3][x]);
}

// Blocks of 16 columns whose four taps lie inside the row and within 32
// bytes of the block's first tap are picked by byte from two 16-byte loads;
// the others one by one.
void PolyHorizontal(const uint8_t* inter, uint32_t width, const polyup::Columns& cols, uint8_t* out, uint32_t n) {
    auto one = [&](size_t j) {
        const polyup::TapAt& t = cols.taps[j];
        int32_t s = 0;
        for (int i = 0; i < 4; ++i) {
            // Taps past either end repeat the edge pixel: with width 10, column -1 reads 0 and
            // column 11 reads 9.
            const int64_t c = t.first + i < 0 ? 0 : t.first + i >= int64_t(width) ? width - 1 : t.first + i;
            s += cols.w[i][j] * inter[c];
        }
        out[j] = polyup::filtered(s);
    };
    size_t j = 0;
#if HWY_TARGET != HWY_SCALAR
    // Fixed at 16 bytes because the table lookup indexes within 128-bit blocks; the weighted sums
    // use the wider di.
    const hn::Full128<uint8_t> d;
    const hn::ScalableTag<int32_t> di;
    const hn::Rebind<uint8_t, decltype(di)> d8;
    const size_t N = hn::Lanes(di);
    const auto high = hn::Set(d, 0xF0), none = hn::Set(d, 0x80), sixteen = hn::Set(d, 16);
    HWY_ALIGN uint8_t p[4][16];
    for (; j + 16 <= n; j += 16) {
        const int64_t base = cols.taps[j].first;
        // Only the block's first and last columns are tested, so the taps between must lie within
        // their span. With base 10 and a last tap start of 20, 20 + 3 - 10 = 13 passes, and the
        // width must be at least 42 for both loads.
        if (base < 0 || cols.taps[j + 15].first + 3 - base >= 32 || base + 32 > int64_t(width)) {
            for (size_t k = j; k < j + 16; ++k) one(k);
            continue;
        }
        const auto v0 = hn::LoadU(d, inter + base), v1 = hn::LoadU(d, inter + base + 16);
        const auto r = hn::LoadU(d, cols.rel + j);
        for (int i = 0; i < 4; ++i) {
            const auto ri = hn::Add(r, hn::Set(d, uint8_t(i)));
            const auto low = hn::Eq(hn::And(ri, high), hn::Zero(d));  // ri < 16
            // An index with its top bit set yields 0, so the OR keeps the one real byte: index 5
            // comes from v0, index 20 from v1 at 4.
            hn::Store(hn::Or(hn::TableLookupBytesOr0(v0, hn::IfThenElse(low, ri, none)),
                             hn::TableLookupBytesOr0(v1, hn::IfThenElse(low, none, hn::Sub(ri, sixteen)))),
                      d, p[i]);
        }
        for (size_t k = 0; k < 16; k += N) {
            auto s = hn::Mul(hn::LoadU(di, cols.w[0] + j + k), hn::PromoteTo(di, hn::LoadU(d8, p[0] + k)));
            for (int i = 1; i < 4; ++i)
                s = hn::Add(s, hn::Mul(hn::LoadU(di, cols.w[i] + j + k), hn::PromoteTo(di, hn::LoadU(d8, p[i] + k))));
            hn::StoreU(Filtered(di, s), d8, out + j + k);
        }
    }
#endif
    for (; j < n; ++j) one(j);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
// The dispatch tables are built once, after every target's kernels exist.
HWY_EXPORT(PolyVertical);
HWY_EXPORT(PolyHorizontal);
void polyup::polyVertical(const uint8_t* const* rows, const int16_t* w, uint8_t* out, uint32_t n) {
    HWY_DYNAMIC_DISPATCH(PolyVertical)(rows, w, out, n);
}
void polyup::polyHorizontal(const uint8_t* inter, uint32_t width, const Columns& cols, uint8_t* out, uint32_t n) {
    HWY_DYNAMIC_DISPATCH(PolyHorizontal)(inter, width, cols, out, n);
}
}  // namespace orv
#endif  // HWY_ONCE
