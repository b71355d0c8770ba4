/*
 * Renders a printf-style message in a stack buffer, at most 255 characters plus the NUL, for
 * MUV_debug.
 */
#include "orv_log.h"

#include <cstdarg>
#include <cstdio>

namespace orv {

void logFallback(int level, const char* file, int line, const char* fmt, ...) {
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    MUV_debug(text, level, file, line);
}

}  // namespace orv
