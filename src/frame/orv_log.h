// Diagnostic log of the library: the plain and the runtime path.
//
// Every source file names itself once with ORV_LOG_FILE("orvikAbsDiffZ");
// its messages then carry that file name and the line of the statement that
// issues them. The platform's formatted loggers are optional: when
// MUV_debug_v2 is missing, a message is formatted here into 256 bytes and
// handed to MUV_debug (runtime messages then carry their level plus 32); when
// only MUV_debug_runtime is missing, runtime messages are dropped.
#pragma once

#include "muv.h"

namespace orv {

// The fallback formatter: vsnprintf into 256 bytes (longer text is cut),
// then MUV_debug with the level, file and line.
void logFallback(int level, const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace orv

#define ORV_LOG_FILE(stem) [[maybe_unused]] static constexpr const char kOrvLogFile[] = stem ".cpp"

// Plain path, for a given file and line.
#define ORV_LOG_AT(file, line, level, ...)                              \
    do {                                                                \
        if (MUV_debug_v2)                                               \
            MUV_debug_v2((level), (file), (line), __VA_ARGS__);         \
        else                                                            \
            ::orv::logFallback((level), (file), (line), __VA_ARGS__);   \
    } while (0)

// Runtime path, for a given file and line.
#define ORV_LOG_RT_AT(file, line, level, ...)                               \
    do {                                                                    \
        if (MUV_debug_v2) {                                                 \
            if (MUV_debug_runtime)                                          \
                MUV_debug_runtime((level), (file), (line), __VA_ARGS__);    \
        } else {                                                            \
            ::orv::logFallback((level) + 32, (file), (line), __VA_ARGS__);  \
        }                                                                   \
    } while (0)

// Plain path: warnings, errors, assertion reports.
#define ORV_LOG(level, ...) ORV_LOG_AT(kOrvLogFile, __LINE__, level, __VA_ARGS__)
// Runtime path: entry traces (level 1) and implementation notes (level 2).
#define ORV_LOG_RT(level, ...) ORV_LOG_RT_AT(kOrvLogFile, __LINE__, level, __VA_ARGS__)
