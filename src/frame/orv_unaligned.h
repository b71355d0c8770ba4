// Elements of rows that callers place at any byte address: read and written
// through memcpy, which compiles to one plain load or store.
#pragma once

#include <cstring>

namespace orv {

template <class T>
inline T loadAt(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
inline void storeAt(void* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

}  // namespace orv
