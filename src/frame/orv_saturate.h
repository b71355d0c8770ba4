// Saturating conversions of the scalar forms: a value outside the range of
// the destination type becomes the nearer bound of that range.
//
//   satTo<T>(v)       v clamped to T's range (any integer types)
//   satU8(v)          int32 -> 0..255
//   satS16(v)         int32 -> -32768..32767
//   sat32(v)          int64 -> INT32_MIN..INT32_MAX
//   satAdd32(a, b)    a + b of int32, saturated
//
// The vector forms of the same rules are in orv_saturate-inl.h.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace orv {

template <class T, class V>
constexpr T satTo(V v) {
    static_assert(std::is_integral_v<T> && std::is_integral_v<V>);
    using L = std::numeric_limits<T>;
    if constexpr (std::in_range<V>(L::min()) && std::in_range<V>(L::max())) {
        // T's range within V's (int32 to int16 or uint8): a clamp in V.
        constexpr V lo = V(L::min()), hi = V(L::max());
        return static_cast<T>(v < lo ? lo : v > hi ? hi : v);
    } else {
        if (std::cmp_less(v, L::min())) return L::min();
        if (std::cmp_greater(v, L::max())) return L::max();
        return static_cast<T>(v);
    }
}

constexpr uint8_t satU8(int32_t v) { return satTo<uint8_t>(v); }
constexpr int16_t satS16(int32_t v) { return satTo<int16_t>(v); }
constexpr int32_t sat32(int64_t v) { return satTo<int32_t>(v); }
constexpr int32_t satAdd32(int32_t a, int32_t b) { return sat32(int64_t(a) + b); }

}  // namespace orv
