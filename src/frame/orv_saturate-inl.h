// Saturating lane operations of the vector kernels, included once per
// Highway target by a kernel file (after <hwy/highway.h>, inside no
// namespace). The same rules as the scalar forms of orv_saturate.h:
//
//   SatAdd32(d, a, b)     a + b on int32 lanes, saturated
//   ClampS16(d, v)        int32 lanes clamped to -32768..32767 (kept 32-bit)
//   ClampU8(d, v)         int32 lanes clamped to 0..255 (kept 32-bit)
//   SatNarrow(dn, v)      int32 lanes to the narrower lanes of dn (int16 or
//                         uint8), saturated
#if defined(ORV_FRAME_SATURATE_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORV_FRAME_SATURATE_INL_H_
#undef ORV_FRAME_SATURATE_INL_H_
#else
#define ORV_FRAME_SATURATE_INL_H_
#endif

#include <cstdint>
#include <type_traits>

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {

template <class D, class V = hwy::HWY_NAMESPACE::Vec<D> >
HWY_INLINE V SatAdd32(D d, V a, V b) {
    namespace hn = hwy::HWY_NAMESPACE;
    const hn::RebindToUnsigned<D> du;
    const V r = hn::BitCast(d, hn::Add(hn::BitCast(du, a), hn::BitCast(du, b)));
    const auto overflow = hn::Lt(hn::AndNot(hn::Xor(a, b), hn::Xor(a, r)), hn::Zero(d));
    const V limit = hn::Xor(hn::ShiftRight<31>(a), hn::Set(d, 0x7FFFFFFF));
    return hn::IfThenElse(overflow, limit, r);
}

template <class D, class V = hwy::HWY_NAMESPACE::Vec<D> >
HWY_INLINE V ClampS16(D d, V v) {
    namespace hn = hwy::HWY_NAMESPACE;
    return hn::Min(hn::Max(v, hn::Set(d, -32768)), hn::Set(d, 32767));
}

template <class D, class V = hwy::HWY_NAMESPACE::Vec<D> >
HWY_INLINE V ClampU8(D d, V v) {
    namespace hn = hwy::HWY_NAMESPACE;
    return hn::Min(hn::Max(v, hn::Zero(d)), hn::Set(d, 255));
}

// (To 8 bits the lanes are clamped first: DemoteTo from 32 to 8 bits passes
// through 16-bit lanes on some targets.)
template <class DN, class V>
HWY_INLINE hwy::HWY_NAMESPACE::Vec<DN> SatNarrow(DN dn, V v) {
    namespace hn = hwy::HWY_NAMESPACE;
    using TN = hn::TFromD<DN>;
    static_assert(std::is_same_v<TN, int16_t> || std::is_same_v<TN, uint8_t>);
    if constexpr (std::is_same_v<TN, uint8_t>) {
        return hn::DemoteTo(dn, ClampU8(hn::Rebind<int32_t, DN>(), v));
    } else {
        return hn::DemoteTo(dn, v);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#endif  // ORV_FRAME_SATURATE_INL_H_
