// Argument checks: a failed check reports the checking routine's name and
// the check's line through orv_err_printf, then returns the failure value.
#pragma once

#include "orvik/frame/control.h"

// ORV_CHECK(cond, "orvAbsDiffu8");         in functions returning nothing
// ORV_CHECK(cond, "orvAddu8", 3);          in functions returning a status
#define ORV_CHECK(cond, name, ...)          \
    do {                                    \
        if (!(cond)) {                      \
            orv_err_printf((name), __LINE__); \
            return __VA_ARGS__;             \
        }                                   \
    } while (0)

namespace orv {

inline bool aligned(const void* p, unsigned a) { return (reinterpret_cast<uintptr_t>(p) & (a - 1)) == 0; }
inline bool aligned(uint32_t v, unsigned a) { return (v & (a - 1)) == 0; }
inline bool aligned(int32_t v, unsigned a) { return (static_cast<uint32_t>(v) & (a - 1)) == 0; }

// All arguments multiples of a (pointers and strides alike).
template <typename... T>
inline bool allAligned(unsigned a, T... v) { return (aligned(v, a) && ...); }

inline constexpr uint32_t roundUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

}  // namespace orv
