// Non-fatal assertions of the entry points that only forward to scalar code.
// Their log lines carry this file's path as the build records it
// (src/wrappers/wrappers.cpp), so it stays in its own folder.
#pragma once

#include <cstdint>

namespace orv {

// Logs "<source path>@<line>: <expression>" when value is non-zero and below
// minimum; a zero value means "no stride given" and passes.
void wrappersAssertStride(uint32_t value, uint32_t minimum, int line, const char* expression);
// The same without the exception for zero.
void wrappersAssertAtLeast(uint32_t value, uint32_t minimum, int line, const char* expression);

}  // namespace orv

#define ORV_WRAPPERS_ASSERT_STRIDE(value, minimum) \
    ::orv::wrappersAssertStride((value), (minimum), __LINE__, #value " >= " #minimum)
#define ORV_WRAPPERS_ASSERT_AT_LEAST(value, minimum) \
    ::orv::wrappersAssertAtLeast((value), (minimum), __LINE__, #value " >= " #minimum)
