// Motion history: the update rule every path shares.
#pragma once

#include <cstdint>

namespace orv::motion {

// A history value h is cleared where it is below `floor` (timeStamp -
// maxHistory in 64 bits); clearAll when that lies above every int32.
struct Rule {
    int32_t stamp;
    int32_t floor;
    bool clearAll;
};
inline Rule ruleOf(int32_t timeStamp, int32_t maxHistory) {
    const int64_t f = int64_t(timeStamp) - maxHistory;
    if (f > INT32_MAX) return {timeStamp, INT32_MAX, true};
    return {timeStamp, f < INT32_MIN ? INT32_MIN : int32_t(f), false};
}
inline int32_t update(const Rule& r, uint8_t m, int32_t h) {
    if (m) return r.stamp;
    return r.clearAll || h < r.floor ? 0 : h;
}

// One row of n pixels by vectors.
void rowVector(const uint8_t* src, int32_t* dst, uint32_t n, const Rule& r);

}  // namespace orv::motion
