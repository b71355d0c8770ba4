// The conditional copy row of the merged flood fill, dispatched per CPU.
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "shape/floodfill/floodfill_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "shape/floodfill/floodfill.h"
#include "orv_rowloop-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {

void CondCopyRow(const uint8_t* src, uint8_t* dst, size_t n, uint8_t value) {
    LanewiseRow<uint8_t>(
        n,
        [value](auto d, auto dv, auto sv) HWY_ATTR { return hn::IfThenElse(hn::Eq(dv, hn::Set(d, value)), dv, sv); },
        dst, static_cast<const uint8_t*>(dst), src);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(CondCopyRow);

void condCopyRow(const uint8_t* src, uint8_t* dst, size_t n, uint8_t value) {
    HWY_DYNAMIC_DISPATCH(CondCopyRow)(src, dst, n, value);
}

}  // namespace orv
#endif  // HWY_ONCE
